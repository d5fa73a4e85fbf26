/*
 * Shows the rows of a data view's first pipeline in a read-only grid and steps through them by
 * number. Setting a view opens it, then binds its data source: the count is taken or left open,
 * the cursor goes to record 1 and the grid is attached. The buttons and the record box all end in
 * one relative move, which keeps the dataset's cursor, the current number and the box's text in
 * step. The count is read as late as possible, so that a long query answer does not delay the
 * first rows.
 */
#include "report/designer/data/preview_data_dialog.h"

#include "report/model/db_pipeline.h"
#include "report/model/data_pipeline.h"
#include "report/page/resource_manager.h"

#include "platform/db/data_source.h"
#include "platform/db/gui/db_grid.h"
#include "platform/db/sql/query_component.h"
#include "platform/db/table.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The widest a column grows to show its texts: a long memo is cut rather than making its
/// column wider than the dialog.
constexpr int kMaxColumnWidthPx = 240;

/// Leaving the record box (focus going elsewhere or Enter) takes its number.
class RecordBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> OnExit;

protected:
    void focusOutEvent(QFocusEvent* e) override {
        // The base class finishes its own focus handling first, because the callback may rewrite
        // the text or open a message.
        QLineEdit::focusOutEvent(e);
        if (OnExit) OnExit();
    }
};

QToolButton* navButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon) {
    auto* b = ui::Make<QToolButton>(parent, name);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(true);
    return b;
}

}  // namespace

TdaPreviewDataDialog::TdaPreviewDataDialog(QObject* aOwner) : TppForm(aOwner) {
    setObjectName(QStringLiteral("daPreviewDataDialog"));
    resize(559, 429);
    grdData = ui::Make<db::gui::DBGrid>(this, "grdData");
    grdData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdData->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdData->setSelectionMode(QAbstractItemView::SingleSelection);
    grdData->horizontalHeader()->setSectionsMovable(false);
    grdData->setTabKeyNavigation(true);
    auto* panel = ui::Make<QWidget>(this, "pnlBottom");
    panel->setFixedHeight(34);
    lblRecord = ui::Make<QLabel>(panel, "lblRecord");
    auto* box = new RecordBox(panel);
    box->setObjectName(QStringLiteral("edtRecordNo"));
    edtRecordNo = box;
    edtRecordNo->setFixedWidth(60);
    lblRecordCount = ui::Make<QLabel>(panel, "lblRecordCount");
    btnFirst = navButton(panel, "btnFirst", QStyle::SP_MediaSkipBackward);
    btnPrior = navButton(panel, "btnPrior", QStyle::SP_MediaSeekBackward);
    btnNext = navButton(panel, "btnNext", QStyle::SP_MediaSeekForward);
    btnLast = navButton(panel, "btnLast", QStyle::SP_MediaSkipForward);
    btnOK = ui::Make<QPushButton>(panel, "btnOK");
    btnOK->setDefault(true);

    auto* bottom = new QHBoxLayout(panel);
    bottom->setContentsMargins(6, 2, 6, 2);
    bottom->addWidget(lblRecord);
    bottom->addWidget(edtRecordNo);
    bottom->addWidget(lblRecordCount);
    bottom->addSpacing(12);
    for (QToolButton* b : {btnFirst, btnPrior, btnNext, btnLast}) bottom->addWidget(b);
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(grdData, 1);
    main->addWidget(panel);

    // The callback is set through `box`, since the member `edtRecordNo` is a plain QLineEdit
    // without OnExit.
    box->OnExit = [this] { ui::RunGuarded(this, [&] { edtRecordNoExit(); }); };
    connect(edtRecordNo, &QLineEdit::returnPressed, this, [this] { ui::RunGuarded(this, [&] { edtRecordNoExit(); }); });
    // The last record needs the count (a first move beyond record 1 reads it).
    connect(btnFirst, &QToolButton::clicked, this, [this] { ui::RunGuarded(this, [&] { MoveBy(-(m_recordCount + 1)); }); });
    connect(btnPrior, &QToolButton::clicked, this, [this] { ui::RunGuarded(this, [&] { MoveBy(-1); }); });
    connect(btnNext, &QToolButton::clicked, this, [this] { ui::RunGuarded(this, [&] { MoveBy(1); }); });
    // The count is read before the distance is formed: an unknown count of -1 would give 0 and
    // stay on the first record. With 25 records the distance is 26, past the end from any record.
    connect(btnLast, &QToolButton::clicked, this, [this] { ui::RunGuarded(this, [&] { MoveBy(countRecords() + 1); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrOk); });
    // Comes last because it writes to the button and label created above.
    LanguageChanged();
}

TdaPreviewDataDialog::~TdaPreviewDataDialog() = default;

void TdaPreviewDataDialog::LanguageChanged() {
    QString caption = ppGetMessageText(808);
    if (DataView()) caption += QStringLiteral(" - ") + DataView()->Description();
    setWindowTitle(caption);
    btnOK->setText(ppGetMessageText(17));
    lblRecord->setText(ppGetMessageText(812));
}

namespace {
/// The first pipeline's data source of a view (none without one).
db::DataSource* firstDataSource(TdaCustomDataView* aDataView) {
    if (!aDataView || aDataView->DataPipelineCount() == 0) return nullptr;
    // A pipeline of another class gives null here, and the dialog then shows an empty grid and a
    // count of 0.
    auto* pipeline = qobject_cast<TppDBPipeline*>(aDataView->DataPipelines(0));
    return pipeline ? pipeline->DataSource() : nullptr;
}
}  // namespace

void TdaPreviewDataDialog::SetDataView(TdaCustomDataView* aDataView) {
    TdaCustomPreviewDataDialog::SetDataView(aDataView);
    if (aDataView) {
        // A query that opens here shows its first rows before the rest of its answer is read;
        // the count follows once it is.
        db::DataSource* before = firstDataSource(aDataView);
        auto* query = before ? qobject_cast<db::sql::Query*>(before->DataSet()) : nullptr;
        // The query's own setting is kept and put back after opening, so that later opens are not
        // affected. A query that is already active is not switched.
        const bool inSteps = query && query->ReadInSteps();
        if (query && !query->Active()) query->SetReadInSteps(true);
        aDataView->SetActive(true);
        if (query) query->SetReadInSteps(inSteps);
    }
    // A null view arrives here as a null source, which clears the dataset, the count and the
    // grid's source.
    AttachDataSource(firstDataSource(aDataView));
    LanguageChanged();
}

void TdaPreviewDataDialog::AttachDataSource(db::DataSource* aSource) {
    // Drops the signal of the query shown before, so that its late answer cannot trigger a count
    // for the new dataset.
    if (m_query) disconnect(m_query, nullptr, this, nullptr);
    m_dataSet = aSource ? aSource->DataSet() : nullptr;
    m_query = qobject_cast<db::sql::Query*>(m_dataSet);
    if (!m_dataSet || !m_dataSet->Active()) {
        m_recordCount = 0;
    } else if (!m_dataSet->AllRowsRead()) {
        m_recordCount = -1;  // known once the rest of the answer is read
        // If a move has already read the count by then, countRecords finds it known and does
        // nothing. A dataset that is not a query sends no such signal, so its count waits for a
        // move that needs it.
        if (m_query) connect(m_query, &db::sql::Query::AnswerRead, this, [this] { ui::RunGuarded(this, [&] { countRecords(); }); });
    } else {
        m_recordCount = m_dataSet->RecordCount();
    }
    showRecordCount();
    // From 0 a move by 1 has the target 1, which goes to the first record without reading the
    // count.
    m_recordNo = 0;
    MoveBy(1);
    grdData->SetDataSource(aSource);
    // Columns as wide as their titles and the first page of rows (all the grid has read).
    grdData->FitColumnsToContents(kMaxColumnWidthPx);
}

void TdaPreviewDataDialog::showRecordCount() {
    lblRecordCount->setText(m_recordCount == -1 ? QString()
                                                : ppGetMessageText(800) + QLatin1Char(' ') + QString::number(m_recordCount));
}

int TdaPreviewDataDialog::countRecords() {
    // Reads only while the count is -1, so the number is kept until another source is attached.
    if (m_recordCount == -1 && m_dataSet && m_dataSet->Active()) {
        m_recordCount = m_dataSet->RecordCount();
        showRecordCount();
    }
    return m_recordCount;
}

void TdaPreviewDataDialog::MoveBy(int aDistance) {
    if (!m_dataSet || !m_dataSet->Active()) return;
    const int target = m_recordNo + aDistance;
    // Must come before the comparison below: against -1 no target would be smaller, and every move
    // forward would count as past the end.
    if (target > 1) countRecords();
    if (target > 1) {
        if (target < m_recordCount) {
            m_dataSet->MoveBy(aDistance);
            m_recordNo = target;
        } else {
            // From record 1 of 25, entering 30 gives the distance 29 and the target 30, so the
            // number becomes 25. A target equal to the count also comes here.
            m_recordNo = m_recordCount;
            m_dataSet->Last();
        }
    } else {
        m_recordNo = 1;
        m_dataSet->First();
    }
    edtRecordNo->setText(QString::number(m_recordNo));
}

void TdaPreviewDataDialog::edtRecordNoExit() {
    bool ok = false;
    const int n = edtRecordNo->text().trimmed().toInt(&ok);
    if (!ok) {
        ui::Message(ppGetMessageText(332), ui::MessageKind::Error, ui::Button::Ok);
        edtRecordNo->setText(QString::number(m_recordNo));
        return;
    }
    // The box takes an absolute number, turned here into a distance: 12 typed at record 1 moves by
    // 11. An unchanged number is only written back, which tidies entries such as " 07".
    if (n != m_recordNo) MoveBy(n - m_recordNo);
    else edtRecordNo->setText(QString::number(m_recordNo));
}
