/*
 * Lets the user edit the groups of a report on working copies, which reach the report only when OK
 * is pressed. On the first show, FormActivate copies each group into a TppGroupOptions entry;
 * m_entries owns the entries, and each list row carries a plain pointer to its own. ShowEntry
 * fills the controls from the selected entry, and the click handlers write single fields back to
 * it. The order of the rows is the order of the groups, so adding, inserting, deleting and
 * dragging change the list first and then call Renumber. btnOKClick walks the rows, creates what
 * is new, moves each group to its row and deletes the rest.
 */
#include "report/designer/gui/group_dialog.h"

#include "report/designer/gui/position_dialogs.h"
#include "report/model/band_classes.h"
#include "report/model/component_services.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/group.h"
#include "report/model/report_names.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace {

// The static local runs the lambda on the first call only, so opening further dialogs does not
// declare the texts again.
void declareGroupTexts() {
    static const bool declared = [] {
        report::DeclareTexts({
            {5, "Cancel"},
            {17, "OK"},
            {124, "&Delete"},
            {201, "Break On"},
            {202, "Custom Field"},
            {203, "Data Field"},
            {204, "Groups"},
            {205, "New page when less than"},
            {206, "On Group Change"},
            {208, "Reprint group headers on subsequent pages"},
            {209, "Reset page number"},
            {210, "Start new page"},
            {260, "&Add"},
            {265, "&Insert"},
            {329, "There are no data fields on which to group."},
            {330, "There are no custom fields on which to group."},
            {331, "Group"},
            {332, "Invalid Number."},
            {420, "Start new column"},
            {421, "New column when less than"},
            {422, "Reprint group headers on subsequent columns"},
            {506, "Keep group together"},
        });
        return true;
    }();
    (void)declared;
}

// Seven significant digits hide the noise of widening a float to double: 0.1 shows as 0.1, not
// 0.1000000015. The decimal separator is a point in any locale, which is also what toFloat in
// edtThresholdExit expects.
QString numberText(float aValue) { return QString::number(double(aValue), 'g', 7); }

}  // namespace

// The order matters at the end: LanguageChanged sets texts and widths on widgets that must exist
// by then, and arrange keeps those widths while it stacks the rows.
TppGroupDialog::TppGroupDialog(QObject* aOwner) : TppForm(aOwner) {
    declareGroupTexts();
    setObjectName(QStringLiteral("ppGroupDialog"));

    lblGroups = ui::Make<QLabel>(this, "lblGroups");
    lblGroups->setGeometry(8, 12, 60, 18);
    cbxBreakDescriptions = ui::Make<QComboBox>(this, "cbxBreakDescriptions");
    cbxBreakDescriptions->setGeometry(48, 8, 232, 24);
    lstGroups = ui::Make<QListWidget>(this, "lstGroups");
    lstGroups->setGeometry(8, 40, 272, 112);
    lstGroups->setDragEnabled(true);
    lstGroups->setAcceptDrops(true);
    lstGroups->setDragDropMode(QAbstractItemView::DragDrop);
    lstGroups->setDefaultDropAction(Qt::MoveAction);
    // Drag events reach the viewport of a scroll area, not the list widget itself, so the filter
    // has to sit there.
    lstGroups->viewport()->installEventFilter(this);
    btnAdd = ui::Make<QPushButton>(this, "btnAdd");
    btnAdd->setGeometry(290, 8, 80, 26);
    btnInsert = ui::Make<QPushButton>(this, "btnInsert");
    btnInsert->setGeometry(290, 40, 80, 26);
    btnDelete = ui::Make<QPushButton>(this, "btnDelete");
    btnDelete->setGeometry(290, 72, 80, 26);
    gbxBreakOn = ui::Make<QGroupBox>(this, "gbxBreakOn");
    gbxBreakOn->setGeometry(8, 158, 362, 50);
    rdbDataField = ui::Make<QRadioButton>(gbxBreakOn, "rdbDataField");
    rdbDataField->setGeometry(12, 22, 110, 20);
    rdbCustomField = ui::Make<QRadioButton>(gbxBreakOn, "rdbCustomField");
    rdbCustomField->setGeometry(140, 22, 120, 20);

    gbxOnGroupBreak = ui::Make<QGroupBox>(this, "gbxOnGroupBreak");
    gbxOnGroupBreak->setGeometry(8, 214, 362, 230);
    cbxNewPage = ui::Make<QCheckBox>(gbxOnGroupBreak, "cbxNewPage");
    cbxResetPageNo = ui::Make<QCheckBox>(gbxOnGroupBreak, "cbxResetPageNo");
    lblNewPageThreshold = ui::Make<QLabel>(gbxOnGroupBreak, "lblNewPageThreshold");
    edtNewPageThreshold = ui::Make<QLineEdit>(gbxOnGroupBreak, "edtNewPageThreshold");
    cbxNewColumn = ui::Make<QCheckBox>(gbxOnGroupBreak, "cbxNewColumn");
    lblNewColumnThreshold = ui::Make<QLabel>(gbxOnGroupBreak, "lblNewColumnThreshold");
    edtNewColumnThreshold = ui::Make<QLineEdit>(gbxOnGroupBreak, "edtNewColumnThreshold");
    cbxKeepTogether = ui::Make<QCheckBox>(this, "cbxKeepTogether");
    cbxReprintOnPage = ui::Make<QCheckBox>(this, "cbxReprintOnPage");
    cbxReprintOnColumn = ui::Make<QCheckBox>(this, "cbxReprintOnColumn");

    btnOK = ui::Make<QPushButton>(this, "btnOK");
    btnOK->setDefault(true);
    btnCancel = ui::Make<QPushButton>(this, "btnCancel");
    btnCancel->setAutoDefault(false);

    // The activated signal comes only from a choice by the user, so filling the box or setting its
    // index from code does not write to an entry.
    connect(cbxBreakDescriptions, &QComboBox::activated, this, [this] { cbxBreakDescriptionsChange(); });
    // The row signal follows mouse and keyboard selection as well as setCurrentRow; m_showing
    // keeps it from starting a second fill while ShowEntry is at work.
    connect(lstGroups, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_showing) ShowEntry(row);
    });
    // From here on the buttons and boxes use clicked, which setChecked does not emit. ShowEntry
    // can therefore set them without its values being written back as if the user had changed
    // them.
    connect(rdbDataField, &QRadioButton::clicked, this, [this] { rdbDataFieldClick(); });
    connect(rdbCustomField, &QRadioButton::clicked, this, [this] { rdbCustomFieldClick(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnInsert, &QPushButton::clicked, this, [this] { btnInsertClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(cbxNewPage, &QCheckBox::clicked, this, [this] { cbxNewPageClick(); });
    connect(cbxNewColumn, &QCheckBox::clicked, this, [this] { cbxNewColumnClick(); });
    connect(cbxKeepTogether, &QCheckBox::clicked, this, [this] { cbxKeepTogetherClick(); });
    // Serves the boxes that do nothing but copy their state into one field. The entry is looked up
    // at the time of the click, so the box follows the selection, and with no entry selected the
    // click changes only the box.
    auto copyBox = [this](QCheckBox* box, bool TppGroupOptions::*field) {
        connect(box, &QCheckBox::clicked, this, [this, box, field] {
            if (TppGroupOptions* e = Selected()) e->*field = box->isChecked();
        });
    };
    copyBox(cbxResetPageNo, &TppGroupOptions::ResetPageNo);
    copyBox(cbxReprintOnPage, &TppGroupOptions::ReprintOnSubsequentPage);
    copyBox(cbxReprintOnColumn, &TppGroupOptions::ReprintOnSubsequentColumn);
    for (QLineEdit* edit : {edtNewPageThreshold, edtNewColumnThreshold}) report::ReadOnEnter(edit);
    for (QLineEdit* edit : {edtNewPageThreshold, edtNewColumnThreshold})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            // Leaving for Cancel does not read the entry.
            if (QApplication::focusWidget() == btnCancel) return;
            edtThresholdExit(edit);
        });
    connect(btnOK, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrCancel); });

    LanguageChanged();
    arrange();
}

TppGroupDialog::~TppGroupDialog() = default;

void TppGroupDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(204));
    lblGroups->setText(ppGetMessageText(204));
    btnAdd->setText(ppGetMessageText(260));
    btnInsert->setText(ppGetMessageText(265));
    btnDelete->setText(ppGetMessageText(124));
    gbxBreakOn->setTitle(ppGetMessageText(201));
    rdbDataField->setText(ppGetMessageText(203));
    rdbCustomField->setText(ppGetMessageText(202));
    gbxOnGroupBreak->setTitle(ppGetMessageText(206));
    cbxNewPage->setText(ppGetMessageText(210));
    cbxResetPageNo->setText(ppGetMessageText(209));
    cbxNewColumn->setText(ppGetMessageText(420));
    lblNewPageThreshold->setText(ppGetMessageText(205));
    lblNewColumnThreshold->setText(ppGetMessageText(421));
    cbxKeepTogether->setText(ppGetMessageText(506));
    cbxReprintOnPage->setText(ppGetMessageText(208));
    cbxReprintOnColumn->setText(ppGetMessageText(422));
    btnOK->setText(ppGetMessageText(17));
    btnCancel->setText(ppGetMessageText(5));

    // The break box follows the label; the radio buttons take their texts' widths.
    const QFontMetrics fm(font());
    // The label starts at 8 and the box normally at 48. A label 60 wide pushes the box by 60 - 34
    // = 26 to 74 and leaves it 280 - 74 = 206 wide, so its right edge stays in line with the list
    // at 280.
    const int labelWidth = fm.horizontalAdvance(lblGroups->text());
    lblGroups->setFixedWidth(labelWidth + 4);
    cbxBreakDescriptions->move(48 + std::max(0, labelWidth - 34), cbxBreakDescriptions->y());
    cbxBreakDescriptions->setFixedWidth(280 - cbxBreakDescriptions->x());
    // The second button moves by whatever the first one needs beyond 71. At a width of 101 it goes
    // from 140 to 170, which keeps the distance of 57 between them.
    const int dataWidth = fm.horizontalAdvance(rdbDataField->text()) + 27;
    rdbDataField->setFixedWidth(dataWidth);
    rdbCustomField->setFixedWidth(fm.horizontalAdvance(rdbCustomField->text()) + 27);
    rdbCustomField->move(140 + std::max(0, dataWidth - 71), rdbCustomField->y());
    // At 96 pixels per inch the gap is 12.8, rounded to 13.
    const int gap = int(std::lround(report::ScreenPixelsPerInch() * 0.1333));
    // Both threshold labels take the width of the longer text, so the two edits start at the same
    // x whatever the language.
    const int labels = std::max(fm.horizontalAdvance(lblNewPageThreshold->text()), fm.horizontalAdvance(lblNewColumnThreshold->text()));
    for (QLabel* l : {lblNewPageThreshold, lblNewColumnThreshold}) l->setFixedWidth(labels + 4);
    for (QLineEdit* e : {edtNewPageThreshold, edtNewColumnThreshold}) e->move(16 + labels + gap, e->y());
    for (QCheckBox* c : {cbxNewPage, cbxResetPageNo, cbxNewColumn, cbxKeepTogether, cbxReprintOnPage, cbxReprintOnColumn})
        c->setFixedWidth(fm.horizontalAdvance(c->text()) + 30);
}

// Without a report the dialog counts as single-column. The column controls depend on this, so the
// rows have to be laid out again.
void TppGroupDialog::ReportAssigned() {
    auto* report = qobject_cast<TppCustomReport*>(Report());
    m_singleColumn = !report || report->Columns() <= 1;
    arrange();
}

// Stacks the rows from top to bottom and sizes the dialog to fit. Widths and the x of the
// threshold edits are taken over from LanguageChanged, so that has to have run before. Hidden
// column controls take up no height.
void TppGroupDialog::arrange() {
    // Elements are spaced by the screen-pixel equivalent of 2381 thousandths of a millimetre.
    const int space = std::max(4, ppWholePixels(ppFromMMThousandths(2381, TppUnitType::utScreenPixels, report::kVertical, nullptr)));
    for (QWidget* w : {static_cast<QWidget*>(lblNewColumnThreshold), static_cast<QWidget*>(edtNewColumnThreshold),
                       static_cast<QWidget*>(cbxNewColumn), static_cast<QWidget*>(cbxReprintOnColumn)})
        w->setVisible(!m_singleColumn);
    // Inside the group box y counts from the top of the box. With a space of 9 and one column it
    // runs 22, 46, 70 and ends at 103, the height of the box.
    int y = 22;
    cbxNewPage->setGeometry(12, y, cbxNewPage->width(), 20);
    y += 20 + space / 2;
    cbxResetPageNo->setGeometry(32, y, cbxResetPageNo->width(), 20);
    y += 20 + space / 2;
    lblNewPageThreshold->setGeometry(16, y + 3, lblNewPageThreshold->width(), 18);
    edtNewPageThreshold->setGeometry(edtNewPageThreshold->x(), y, 80, 24);
    y += 24 + space;
    if (!m_singleColumn) {
        cbxNewColumn->setGeometry(12, y, cbxNewColumn->width(), 20);
        y += 20 + space / 2;
        lblNewColumnThreshold->setGeometry(16, y + 3, lblNewColumnThreshold->width(), 18);
        edtNewColumnThreshold->setGeometry(edtNewColumnThreshold->x(), y, 80, 24);
        y += 24 + space;
    }
    gbxOnGroupBreak->setFixedHeight(y);
    // From here y is in dialog coordinates. Continuing the single-column case, 214 + 103 + 9 = 326
    // places the first box, 355 the second and 388 the buttons, and the dialog becomes 388 + 26 +
    // 9 + 4 = 427 high.
    y = gbxOnGroupBreak->y() + y + space;
    cbxKeepTogether->setGeometry(12, y, cbxKeepTogether->width(), 20);
    y += 20 + space;
    cbxReprintOnPage->setGeometry(12, y, cbxReprintOnPage->width(), 20);
    y += 20 + space / 2;
    if (!m_singleColumn) {
        cbxReprintOnColumn->setGeometry(12, y, cbxReprintOnColumn->width(), 20);
        y += 20 + space / 2;
    }
    y += space;
    btnOK->setGeometry(206, y, 80, 26);
    btnCancel->setGeometry(290, y, 80, 26);
    setFixedSize(378, y + 26 + space + 4);
}

// FormActivate appends an entry for each group, so it may run only once; a second show of the same
// dialog would otherwise list the groups twice and lose track of the edits.
void TppGroupDialog::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
}

// Builds parallel lists in which one index stands for the same field: the name stored in a group,
// the description shown to the user and, for data fields, the pipeline. BreakDescription and
// SetEntryBreak translate between them by index, so the lists must be filled together and never
// sorted on their own.
void TppGroupDialog::FillLists() {
    auto* report = qobject_cast<TppCustomReport*>(Report());
    m_textNames.clear();
    m_textDescriptions.clear();
    m_fieldNames.clear();
    m_fieldDescriptions.clear();
    m_fieldPipelines.clear();
    ppGetReportTextNames(report, m_textNames, false);
    ppGetReportTextNames(report, m_textDescriptions, true);
    if (m_groupsSupplied) {
        for (const QString& description : m_groups) {
            // The description doubles as the name, with no pipeline, unless DoGetFieldAlias
            // changes either of them.
            QString name = description;
            QObject* pipeline = nullptr;
            DoGetFieldAlias(description, name, pipeline);
            m_fieldNames << name;
            m_fieldDescriptions << description;
            m_fieldPipelines << qobject_cast<TppDataPipeline*>(pipeline);
        }
        return;
    }
    QList<TppReportFieldName> plain, qualified;
    ppGetReportFieldNames(report, plain, false);
    ppGetReportFieldNames(report, qualified, true);
    // The plain and the qualified names are paired by position, which relies on both calls
    // returning the same fields in the same order.
    for (int i = 0; i < plain.size(); ++i) {
        m_fieldNames << plain.at(i).Name;
        m_fieldDescriptions << qualified.at(i).Name;
        m_fieldPipelines << plain.at(i).DataPipeline;
    }
    m_groups = m_fieldDescriptions;
}

// The name lists come first, because Renumber and ShowEntry look descriptions up in them. The
// groups are then copied field by field, and a report without groups gets an empty form ready for
// Add.
void TppGroupDialog::FormActivate() {
    FillLists();
    cbxBreakDescriptions->setInsertPolicy(QComboBox::NoInsert);
    auto* report = qobject_cast<TppCustomReport*>(Report());
    if (report)
        for (int i = 0; i < report->GroupCount(); ++i) {
            TppGroup* g = report->Groups(i);
            auto e = std::make_unique<TppGroupOptions>();
            e->BreakName = g->BreakName();
            e->BreakType = g->BreakType();
            e->DataPipeline = g->DataPipeline();
            // Remembering the group tells btnOKClick to update it instead of creating a new one.
            e->Group = g;
            e->KeepTogether = g->KeepTogether();
            e->NewColumn = g->NewColumn();
            e->NewColumnThreshold = g->NewColumnThreshold();
            e->NewPage = g->NewPage();
            e->NewPageThreshold = g->NewPageThreshold();
            e->ReprintOnSubsequentColumn = g->ReprintOnSubsequentColumn();
            e->ReprintOnSubsequentPage = g->ReprintOnSubsequentPage();
            e->ResetPageNo = g->ResetPageNo();
            insertEntry(EntryCount(), std::move(e));
        }
    Renumber();
    if (EntryCount() == 0) {
        // Starts with data fields when there are any, else with custom fields, so that the box has
        // something to offer where possible.
        const TppBreakType type = m_fieldNames.isEmpty() ? TppBreakType::btCustomField : TppBreakType::btDataField;
        rdbDataField->setChecked(type == TppBreakType::btDataField);
        rdbCustomField->setChecked(type == TppBreakType::btCustomField);
        FillBreakBox(type);
        cbxBreakDescriptions->setCurrentIndex(cbxBreakDescriptions->count() > 0 ? 0 : -1);
        // These values only dress the empty form. NewEntry reads the break controls alone, and the
        // ShowEntry after Add replaces the rest with the new entry's own values.
        cbxReprintOnPage->setChecked(true);
        cbxReprintOnColumn->setChecked(true);
        cbxKeepTogether->setChecked(true);
        edtNewPageThreshold->setText(QStringLiteral("0"));
        edtNewColumnThreshold->setText(QStringLiteral("0"));
    } else {
        lstGroups->setCurrentRow(0);
        // Called directly as well, since setCurrentRow sends no signal when row 0 is already
        // current.
        ShowEntry(0);
    }
}

int TppGroupDialog::EntryCount() const { return lstGroups->count(); }

// An index out of range gives null. That includes the -1 which the list reports when nothing is
// selected, so callers can pass currentRow() unchecked and test the result.
TppGroupOptions* TppGroupDialog::Entry(int aIndex) const {
    if (aIndex < 0 || aIndex >= lstGroups->count()) return nullptr;
    return reinterpret_cast<TppGroupOptions*>(lstGroups->item(aIndex)->data(Qt::UserRole).value<quintptr>());
}

TppGroupOptions* TppGroupDialog::Selected() const { return Entry(lstGroups->currentRow()); }

// The row gets the plain address and m_entries the ownership. Moving the unique_ptr does not move
// the object, so the address stays valid when the container grows. m_entries is in order of
// creation, not of rows, so go through Entry() wherever the order counts. The row has no text
// until Renumber runs.
void TppGroupDialog::insertEntry(int aRow, std::unique_ptr<TppGroupOptions> aEntry) {
    auto* item = new QListWidgetItem;
    item->setData(Qt::UserRole, QVariant::fromValue(quintptr(aEntry.get())));
    // Inserting above the current row shifts it, and the signal for that would make ShowEntry run
    // in the middle of the change.
    const QSignalBlocker block(lstGroups);
    lstGroups->insertItem(aRow, item);
    m_entries.push_back(std::move(aEntry));
}

// Turns the stored name into the text listed in the break box, the reverse of SetEntryBreak. A
// name that is not listed is returned as it is, so a group whose field is gone still has a
// caption.
QString TppGroupDialog::BreakDescription(const TppGroupOptions& aEntry) const {
    if (aEntry.BreakType == TppBreakType::btCustomField) {
        const int i = m_textNames.indexOf(aEntry.BreakName);
        return i >= 0 && i < m_textDescriptions.size() ? m_textDescriptions.at(i) : aEntry.BreakName;
    }
    if (aEntry.DataPipeline) {
        // The qualified form is tried first because two pipelines may have a field of the same
        // name. For Id in a pipeline called Items, the plain search could stop at Orders.Id, while
        // Items.Id is exact.
        const QString qualified = aEntry.DataPipeline->UserName() + QLatin1Char('.') + aEntry.BreakName;
        if (m_fieldDescriptions.contains(qualified)) return qualified;
    }
    const int i = m_fieldNames.indexOf(aEntry.BreakName);
    return i >= 0 && i < m_fieldDescriptions.size() ? m_fieldDescriptions.at(i) : aEntry.BreakName;
}

// Captions are built from the row and the description, such as "Group[0]:Orders.Id", counting from
// 0. Each change of the order has to be followed by this call.
void TppGroupDialog::Renumber() {
    for (int i = 0; i < lstGroups->count(); ++i)
        lstGroups->item(i)->setText(ppGetMessageText(331) + QStringLiteral("[%1]:").arg(i) + BreakDescription(*Entry(i)));
}

void TppGroupDialog::FillBreakBox(TppBreakType aType) {
    const QSignalBlocker block(cbxBreakDescriptions);
    cbxBreakDescriptions->clear();
    // A copy is sorted here, not the member, whose order has to keep matching the list of names.
    QStringList items = aType == TppBreakType::btDataField ? m_fieldDescriptions : m_textDescriptions;
    // Supplied entries keep their order; the report's own are sorted.
    if (!m_groupsSupplied || aType == TppBreakType::btCustomField) items.sort(Qt::CaseInsensitive);
    cbxBreakDescriptions->addItems(items);
}

// Loads the controls from an entry and sets which of them are available, by the same rules as
// cbxNewPageClick and cbxNewColumnClick. A row without an entry leaves the form as it was.
void TppGroupDialog::ShowEntry(int aIndex) {
    TppGroupOptions* e = Entry(aIndex);
    if (!e) return;
    m_showing = true;
    rdbDataField->setChecked(e->BreakType == TppBreakType::btDataField);
    rdbCustomField->setChecked(e->BreakType == TppBreakType::btCustomField);
    FillBreakBox(e->BreakType);
    // A description that is not in the box gives -1 and so a blank choice; the entry keeps its
    // name.
    cbxBreakDescriptions->setCurrentIndex(cbxBreakDescriptions->findText(BreakDescription(*e)));
    cbxNewPage->setChecked(e->NewPage);
    cbxResetPageNo->setChecked(e->ResetPageNo);
    cbxNewColumn->setChecked(e->NewColumn);
    cbxKeepTogether->setChecked(e->KeepTogether);
    cbxReprintOnPage->setChecked(e->ReprintOnSubsequentPage);
    cbxReprintOnColumn->setChecked(e->ReprintOnSubsequentColumn);
    edtNewPageThreshold->setText(numberText(e->NewPageThreshold));
    edtNewColumnThreshold->setText(numberText(e->NewColumnThreshold));
    cbxResetPageNo->setEnabled(e->NewPage);
    cbxKeepTogether->setEnabled(!e->NewPage);
    edtNewPageThreshold->setEnabled(!e->NewPage);
    lblNewPageThreshold->setEnabled(!e->NewPage);
    edtNewColumnThreshold->setEnabled(!e->NewColumn);
    lblNewColumnThreshold->setEnabled(!e->NewColumn);
    m_showing = false;
}

// Sets the name and pipeline for a chosen description. BreakType has to be set beforehand, as it
// decides which lists are searched. An unknown custom description is taken as the name itself,
// while an unknown data field leaves the entry unchanged, since no pipeline could be found for it.
void TppGroupDialog::SetEntryBreak(TppGroupOptions& aEntry, const QString& aDescription) const {
    if (aEntry.BreakType == TppBreakType::btCustomField) {
        const int i = m_textDescriptions.indexOf(aDescription);
        aEntry.BreakName = i >= 0 ? m_textNames.at(i) : aDescription;
        aEntry.DataPipeline = nullptr;
        return;
    }
    const int i = m_fieldDescriptions.indexOf(aDescription);
    if (i < 0) return;
    aEntry.BreakName = m_fieldNames.at(i);
    aEntry.DataPipeline = m_fieldPipelines.at(i);
}

// Null means that no field is chosen, and callers have to test for it. Apart from the break, the
// entry keeps the defaults of TppGroupOptions.
std::unique_ptr<TppGroupOptions> TppGroupDialog::NewEntry() const {
    if (cbxBreakDescriptions->currentIndex() < 0) return nullptr;
    auto e = std::make_unique<TppGroupOptions>();
    e->BreakType = rdbCustomField->isChecked() ? TppBreakType::btCustomField : TppBreakType::btDataField;
    SetEntryBreak(*e, cbxBreakDescriptions->currentText());
    return e;
}

void TppGroupDialog::cbxBreakDescriptionsChange() {
    TppGroupOptions* e = Selected();
    if (!e) return;
    SetEntryBreak(*e, cbxBreakDescriptions->currentText());
    QListWidgetItem* item = lstGroups->currentItem();
    const QString text = item->text();
    // Keeps everything up to the first colon. In "Group[2]:Orders.Id" the colon is at 8, so the
    // first 9 characters stay and the new description follows; a colon within the description does
    // no harm.
    item->setText(text.left(text.indexOf(QLatin1Char(':')) + 1) + cbxBreakDescriptions->currentText());
}

void TppGroupDialog::rdbDataFieldClick() {
    FillBreakBox(TppBreakType::btDataField);
    cbxBreakDescriptions->setCurrentIndex(cbxBreakDescriptions->count() > 0 ? 0 : -1);
    TppGroupOptions* e = Selected();
    if (!e || e->BreakType == TppBreakType::btDataField || cbxBreakDescriptions->count() == 0) return;
    // The type changes before SetEntryBreak, which would otherwise search the custom fields for a
    // data field.
    e->BreakType = TppBreakType::btDataField;
    SetEntryBreak(*e, cbxBreakDescriptions->currentText());
    Renumber();
}

void TppGroupDialog::rdbCustomFieldClick() {
    FillBreakBox(TppBreakType::btCustomField);
    cbxBreakDescriptions->setCurrentIndex(cbxBreakDescriptions->count() > 0 ? 0 : -1);
    TppGroupOptions* e = Selected();
    if (!e || e->BreakType == TppBreakType::btCustomField || cbxBreakDescriptions->count() == 0) return;
    // Here too the type goes first; SetEntryBreak then clears the pipeline, which a custom field
    // does not use.
    e->BreakType = TppBreakType::btCustomField;
    SetEntryBreak(*e, cbxBreakDescriptions->currentText());
    Renumber();
}

void TppGroupDialog::btnAddClick() {
    std::unique_ptr<TppGroupOptions> e = NewEntry();
    if (!e) {
        ui::Message(ppGetMessageText(rdbCustomField->isChecked() ? 330 : 329), ui::MessageKind::Information, ui::Button::Ok);
        return;
    }
    // The count before the insertion is the row of the new entry: with three entries it becomes
    // row 3.
    const int row = EntryCount();
    insertEntry(row, std::move(e));
    Renumber();
    lstGroups->setCurrentRow(row);
    ShowEntry(row);
}

// Places the new entry before the selected one. With row 1 selected, the new entry becomes row 1
// and the old one row 2, so setCurrentRow is needed to bring the selection back up. Without a
// selection or a chosen field nothing happens.
void TppGroupDialog::btnInsertClick() {
    const int row = lstGroups->currentRow();
    if (row < 0) return;
    std::unique_ptr<TppGroupOptions> e = NewEntry();
    if (!e) return;
    insertEntry(row, std::move(e));
    Renumber();
    lstGroups->setCurrentRow(row);
    ShowEntry(row);
}

void TppGroupDialog::btnDeleteClick() {
    const int row = lstGroups->currentRow();
    TppGroupOptions* e = Entry(row);
    if (!e) return;
    {
        // Taking the row changes the current one, and its signal would refill the form before the
        // deletion is complete.
        const QSignalBlocker block(lstGroups);
        delete lstGroups->takeItem(row);
    }
    // The row goes before the entry it points to, so no row is left with a dangling pointer when
    // Renumber reads them. The report's group is not touched until OK.
    std::erase_if(m_entries, [e](const std::unique_ptr<TppGroupOptions>& p) { return p.get() == e; });
    Renumber();
    // The entry after the next one when there is one, else the last, else none.
    int next = row + 1 < EntryCount() ? row + 1 : EntryCount() - 1;
    const QSignalBlocker block(lstGroups);
    lstGroups->setCurrentRow(next);
    if (next >= 0) ShowEntry(next);
}

// Moves the selected row so that it ends up at aTarget. From A, B, C, D, moving row 0 to 2 gives
// B, C, A, D, and moving row 2 to 0 gives C, A, B, D. The item carries its entry pointer along. A
// drop outside the rows arrives as -1 and is ignored.
void TppGroupDialog::lstGroupsDragDrop(int aTarget) {
    const int from = lstGroups->currentRow();
    if (from < 0 || aTarget < 0 || aTarget >= EntryCount() || aTarget == from) return;
    {
        const QSignalBlocker block(lstGroups);
        QListWidgetItem* item = lstGroups->takeItem(from);
        lstGroups->insertItem(aTarget, item);
        lstGroups->setCurrentRow(aTarget);
    }
    Renumber();
    ShowEntry(aTarget);
}

// Replaces the list's own drag handling: returning true keeps these events from the view, which
// would otherwise insert a row of its own on a drop.
bool TppGroupDialog::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == lstGroups->viewport()) {
        if (aEvent->type() == QEvent::DragMove || aEvent->type() == QEvent::DragEnter) {
            auto* e = static_cast<QDragMoveEvent*>(aEvent);
            const int row = lstGroups->indexAt(e->position().toPoint()).row();
            // Only drags from this list are taken. Entering is accepted even over the dragged row,
            // because after a refused enter event no further moves would arrive; later moves over
            // that row are refused.
            if (e->source() == lstGroups && (row != lstGroups->currentRow() || aEvent->type() == QEvent::DragEnter)) e->acceptProposedAction();
            else e->ignore();
            return true;
        }
        if (aEvent->type() == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(aEvent);
            lstGroupsDragDrop(lstGroups->indexAt(e->position().toPoint()).row());
            // After a drag that ends as a move, the view removes the dragged row, which here would
            // take away the entry just placed.
            e->setDropAction(Qt::CopyAction);  // the list moved the entry itself
            e->accept();
            return true;
        }
    }
    return TppForm::eventFilter(aWatched, aEvent);
}

// A forced new page makes the threshold and keeping together pointless, so those are disabled and
// the threshold becomes 0, while resetting the page number makes sense only with it. KeepTogether
// keeps its stored value and is merely disabled.
void TppGroupDialog::cbxNewPageClick() {
    const bool on = cbxNewPage->isChecked();
    cbxResetPageNo->setEnabled(on);
    if (!on) cbxResetPageNo->setChecked(false);
    cbxKeepTogether->setEnabled(!on);
    lblNewPageThreshold->setEnabled(!on);
    edtNewPageThreshold->setEnabled(!on);
    if (on) edtNewPageThreshold->setText(QStringLiteral("0"));
    if (TppGroupOptions* e = Selected()) {
        e->NewPage = on;
        // Setting the text of the edit does not emit editingFinished, so the entry needs the zero
        // as well.
        if (on) e->NewPageThreshold = 0;
        if (!on) e->ResetPageNo = false;
    }
}

void TppGroupDialog::cbxNewColumnClick() {
    const bool on = cbxNewColumn->isChecked();
    lblNewColumnThreshold->setEnabled(!on);
    edtNewColumnThreshold->setEnabled(!on);
    if (on) edtNewColumnThreshold->setText(QStringLiteral("0"));
    if (TppGroupOptions* e = Selected()) {
        e->NewColumn = on;
        if (on) e->NewColumnThreshold = 0;
    }
}

// Row 0 is the outermost group. Clicking the box for row 2 sets entry 2 and clears entries 0 and
// 1; those further in keep their setting.
void TppGroupDialog::cbxKeepTogetherClick() {
    const int row = lstGroups->currentRow();
    TppGroupOptions* e = Entry(row);
    if (!e) return;
    e->KeepTogether = cbxKeepTogether->isChecked();
    // The outer groups lose it, whether the box was switched on or off.
    for (int i = 0; i < row; ++i) Entry(i)->KeepTogether = false;
}

// Stores the typed number in the field that belongs to the edit. Text that is no number, such as
// an empty string or 1,5, gives a warning, brings back the stored value and returns the focus.
// m_thresholdFailed passes the failure on to btnOKClick.
void TppGroupDialog::edtThresholdExit(QLineEdit* aEdit) {
    m_thresholdFailed = false;
    TppGroupOptions* e = Selected();
    if (!e) return;
    float& value = aEdit == edtNewPageThreshold ? e->NewPageThreshold : e->NewColumnThreshold;
    bool ok = false;
    const float typed = aEdit->text().trimmed().toFloat(&ok);
    if (!ok) {
        m_thresholdFailed = true;
        ShowWarning(ppGetMessageText(332));
        aEdit->setText(numberText(value));
        aEdit->setFocus();
        aEdit->selectAll();
        return;
    }
    value = typed;
}

// An edit that still has the focus has to be read before anything is written. The flag is cleared
// first, so that an earlier failure does not block OK, and a new one keeps the dialog open.
void TppGroupDialog::btnOKClick() {
    m_thresholdFailed = false;
    ExitActiveEdit();
    if (m_thresholdFailed) return;
    auto* report = qobject_cast<TppCustomReport*>(Report());
    if (!report) {
        EndModal(report::ModalResult::mrOk);
        return;
    }
    const int count = EntryCount();
    for (int i = 0; i < count; ++i) {
        TppGroupOptions* e = Entry(i);
        TppGroup* group = e->Group;
        if (!group) {
            group = qobject_cast<TppGroup*>(ppCreateComponent(report, &TppGroup::staticMetaObject));
            if (!group) continue;
            group->SetReport(report);
            group->SetBreakType(e->BreakType);
            group->SetBreakName(e->BreakName);
            group->SetDataPipeline(e->DataPipeline);
            auto* header = qobject_cast<TppGroupHeaderBand*>(ppCreateComponent(report, &TppGroupHeaderBand::staticMetaObject));
            auto* footer = qobject_cast<TppGroupFooterBand*>(ppCreateComponent(report, &TppGroupFooterBand::staticMetaObject));
            if (header) group->SetHeaderBand(header);
            if (footer) group->SetFooterBand(footer);
            e->Group = group;
        }
        // Each kept group is moved to its row in turn, which pushes those without an entry to the
        // back. With groups A, B, C and the rows C, A, the report becomes C, A, B, and the loop at
        // the end deletes index 2.
        report->MoveGroup(group, i);
        group->SetBreakName(e->BreakName);
        group->SetBreakType(e->BreakType);
        group->SetDataPipeline(e->DataPipeline);
        group->SetKeepTogether(e->KeepTogether);
        group->SetNewColumn(e->NewColumn);
        group->SetNewColumnThreshold(e->NewColumnThreshold);
        group->SetNewPage(e->NewPage);
        group->SetNewPageThreshold(e->NewPageThreshold);
        group->SetReprintOnSubsequentColumn(e->ReprintOnSubsequentColumn);
        group->SetReprintOnSubsequentPage(e->ReprintOnSubsequentPage);
        group->SetResetPageNo(e->ResetPageNo);
    }
    // The groups whose entries were deleted are now last.
    for (int i = report->GroupCount() - 1; i >= count; --i) delete report->Groups(i);
    EndModal(report::ModalResult::mrOk);
}

namespace report {

// The form is registered under TppCustomGroupDialog, so undoing it needs that type alone.
void RegisterGroupDialog() { RegisterForm<TppCustomGroupDialog, TppGroupDialog>(); }

void UnRegisterGroupDialog() { UnRegisterForm<TppCustomGroupDialog>(); }

}  // namespace report
