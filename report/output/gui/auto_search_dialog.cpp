#include "report/output/gui/auto_search_dialog.h"

#include "report/model/auto_search_field.h"
#include "report/model/custom_report.h"
#include "report/model/data_view.h"
#include "report/model/text_layout.h"
#include "report/output/output_texts.h"
#include "report/page/resource_manager.h"

#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

/// The mark of a tab holding a wrong value: a red bullet.
QIcon errorBullet() {
    QPixmap bullet(5, 5);
    bullet.fill(Qt::transparent);
    QPainter painter(&bullet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawEllipse(0, 0, 5, 5);
    return QIcon(bullet);
}

/// A column of panels in a borderless scroll box; answers the box.
QScrollArea* makeColumn(QWidget* aParent, const char* aName, QVBoxLayout*& aColumn) {
    auto* box = ui::Make<QScrollArea>(aParent, aName);
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(true);
    auto* column = new QWidget;
    aColumn = new QVBoxLayout(column);
    aColumn->setContentsMargins(0, 0, 0, 0);
    aColumn->addStretch(1);
    box->setWidget(column);
    return box;
}

QString viewName(const QObject* aView) {
    const auto* view = qobject_cast<const TdaDataView*>(aView);
    return view ? view->Name() : QString();
}

QDate readDate(const QString& aText) {
    for (const QString& format : {QStringLiteral("yyyy-MM-dd"), QLocale().dateFormat(QLocale::ShortFormat),
                                  QStringLiteral("M/d/yyyy"), QStringLiteral("d.M.yyyy")}) {
        const QDate date = QDate::fromString(aText.trimmed(), format);
        if (date.isValid()) return date;
    }
    return {};
}

}  // namespace

// Panel -------------------------------------------------------------------------------------

TppAutoSearchPanel::TppAutoSearchPanel(TppAutoSearchField* aField, bool aFirst, QWidget* aParent)
    : QFrame(aParent), m_field(aField) {
    setObjectName(QStringLiteral("pnl%1").arg(aField->FieldAlias().isEmpty() ? aField->FieldName() : aField->FieldAlias())
                      .remove(QLatin1Char(' ')));
    setFrameShape(QFrame::StyledPanel);
    switch (aField->SearchOperator()) {
    case TppSearchOperatorType::soBetween:
    case TppSearchOperatorType::soNotBetween: m_kind = Between; break;
    case TppSearchOperatorType::soInList:
    case TppSearchOperatorType::soNotInList: m_kind = InList; break;
    case TppSearchOperatorType::soBlank:
    case TppSearchOperatorType::soNotBlank: m_kind = Blank; break;
    default: m_kind = Simple;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(4);

    auto* sentence = new QHBoxLayout;
    auto* opening = ui::Make<QLabel>(this, "lblOpening");
    opening->setText(ppGetMessageText(aFirst ? 54 : 55));
    auto* field = ui::Make<QLabel>(this, "lblField");
    field->setText(aField->FieldAlias());
    field->setStyleSheet(QStringLiteral("color: blue"));
    QString operatorText;
    aField->GetOperatorText(operatorText);
    if (m_kind == Blank) operatorText += QLatin1Char('.');
    if (m_kind == InList) operatorText += QLatin1Char(':');
    auto* op = ui::Make<QLabel>(this, "lblOperator");
    op->setText(operatorText);
    sentence->addWidget(opening);
    sentence->addWidget(field);
    sentence->addWidget(op);
    if (m_kind == Simple || m_kind == Between) {
        edtValue = ui::Make<QLineEdit>(this, "edtValue");
        edtValue->setFixedWidth(m_kind == Simple ? 273 : 150);
        sentence->addWidget(edtValue);
    }
    if (m_kind == Between) {
        sentence->addWidget(ui::Make<QLabel>(this, "lblAnd"));
        findChild<QLabel*>(QStringLiteral("lblAnd"))->setText(ppGetMessageText(62));
        edtValue2 = ui::Make<QLineEdit>(this, "edtValue2");
        edtValue2->setFixedWidth(150);
        sentence->addWidget(edtValue2);
        QStringList values;
        ppValueTextToList(aField->SearchExpression(), values);
        edtValue->setText(values.value(0));
        edtValue2->setText(values.value(1));
    } else if (m_kind == Simple) {
        edtValue->setText(aField->SearchExpression());
    }
    if (aField->Mandatory()) {
        auto* marker = ui::Make<QLabel>(this, "lblMandatoryMarker");
        marker->setText(QStringLiteral("\u25CF"));
        sentence->addWidget(marker);
    }
    sentence->addStretch(1);
    layout->addLayout(sentence);

    if (m_kind == InList) {
        auto* row = new QHBoxLayout;
        edtValue = ui::Make<QLineEdit>(this, "edtValue");
        edtValue->setFixedWidth(200);
        auto* buttons = new QVBoxLayout;
        auto* add = ui::Make<QPushButton>(this, "btnAdd");
        add->setText(ppGetMessageText(63));
        auto* remove = ui::Make<QPushButton>(this, "btnRemove");
        remove->setText(ppGetMessageText(64));
        for (QPushButton* b : {add, remove}) {
            b->setAutoDefault(false);
            b->setMinimumWidth(95);
        }
        buttons->addWidget(edtValue);
        buttons->addWidget(add);
        buttons->addWidget(remove);
        buttons->addStretch(1);
        lstValues = ui::Make<QListWidget>(this, "lstValues");
        lstValues->setFixedSize(200, 131);
        QStringList values;
        ppValueTextToList(aField->SearchExpression(), values);
        lstValues->addItems(values);
        row->addLayout(buttons);
        row->addWidget(lstValues);
        row->addStretch(1);
        layout->addLayout(row);
        connect(add, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { addToList(); }); });
        connect(remove, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { removeFromList(); }); });
    }

    chkShowAll = ui::Make<QCheckBox>(this, "chkShowAll");
    chkShowAll->setText(report::MessageText(1033, {aField->FieldAlias()}));
    chkShowAll->setChecked(aField->ShowAllValues());
    chkShowAll->setVisible(!aField->Mandatory());
    layout->addWidget(chkShowAll);
    lblError = ui::Make<QLabel>(this, "lblError");
    lblError->setStyleSheet(QStringLiteral("color: red"));
    lblError->hide();
    layout->addWidget(lblError);

    connect(chkShowAll, &QCheckBox::toggled, this, [this] { updateEnabled(); });
    if (edtValue && m_kind == Simple)
        connect(edtValue, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (!chkShowAll->isHidden()) chkShowAll->setChecked(text.isEmpty());
        });
    updateEnabled();
}

void TppAutoSearchPanel::updateEnabled() {
    const bool off = !chkShowAll->isHidden() && chkShowAll->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{edtValue, edtValue2, lstValues})
        if (w) w->setEnabled(!off);
}

QString TppAutoSearchPanel::CheckValue(const TppAutoSearchField& aField, const QString& aValue) {
    const QString value = aValue.trimmed();
    if (value.isEmpty()) return {};
    const QString separator = QLocale().groupSeparator();
    QString number = value;
    number.remove(separator);
    bool ok = true;
    switch (aField.DataType()) {
    case TppDataType::dtBoolean:
        if (!QStringLiteral("01FNTY").contains(value.at(0).toUpper())) return ppGetMessageText(60);
        return {};
    case TppDataType::dtDate: ok = readDate(value).isValid(); return ok ? QString() : value + QLatin1Char(' ') + ppGetMessageText(56);
    case TppDataType::dtTime:
        ok = QTime::fromString(value, QStringLiteral("H:mm")).isValid() || QTime::fromString(value, QStringLiteral("H:mm:ss")).isValid();
        return ok ? QString() : value + QLatin1Char(' ') + ppGetMessageText(57);
    case TppDataType::dtDateTime:
        ok = QDateTime::fromString(value, Qt::ISODate).isValid() || readDate(value).isValid();
        return ok ? QString() : value + QLatin1Char(' ') + ppGetMessageText(58);
    case TppDataType::dtInteger:
    case TppDataType::dtLongint: number.toLongLong(&ok); break;
    case TppDataType::dtSingle:
    case TppDataType::dtDouble:
    case TppDataType::dtExtended:
    case TppDataType::dtCurrency: QLocale().toDouble(number, &ok); if (!ok) number.toDouble(&ok); break;
    default: return {};
    }
    return ok ? QString() : value + QLatin1Char(' ') + ppGetMessageText(59);
}

bool TppAutoSearchPanel::fail(const QString& aText) {
    lblError->setText(aText);
    lblError->setVisible(!aText.isEmpty());
    return aText.isEmpty();
}

bool TppAutoSearchPanel::Apply() {
    const bool showAll = !chkShowAll->isHidden() && chkShowAll->isChecked();
    auto checked = [&](QLineEdit* aEdit) -> QString {
        if (m_field->Mandatory() && aEdit->text().trimmed().isEmpty()) return ppGetMessageText(61);
        return CheckValue(*m_field, aEdit->text());
    };
    switch (m_kind) {
    case Simple:
        if (!showAll && !fail(checked(edtValue))) return false;
        m_field->SetSearchExpression(edtValue->text());
        break;
    case Between:
        if (!showAll) {
            QString error = checked(edtValue);
            if (error.isEmpty()) error = checked(edtValue2);
            if (!fail(error)) return false;
        }
        m_field->SetSearchExpression(edtValue->text().isEmpty() || edtValue2->text().isEmpty()
                                         ? QString()
                                         : ppValueListToText({edtValue->text(), edtValue2->text()}));
        break;
    case InList: {
        if (m_field->Mandatory() && lstValues->count() == 0) return fail(ppGetMessageText(61));
        QStringList items;
        for (int i = 0; i < lstValues->count(); ++i) items << lstValues->item(i)->text();
        m_field->SetSearchExpression(ppValueListToText(items));
        break;
    }
    case Blank: break;
    }
    fail(QString());
    m_field->SetShowAllValues(showAll);
    return true;
}

void TppAutoSearchPanel::addToList() {
    const QString text = edtValue->text().trimmed();
    if (!fail(CheckValue(*m_field, text))) return;
    if (!text.isEmpty() && lstValues->findItems(text, Qt::MatchExactly).isEmpty()) {
        lstValues->addItem(text);
        lstValues->setCurrentRow(lstValues->count() - 1);
    }
    edtValue->clear();
    edtValue->setFocus();
}

void TppAutoSearchPanel::removeFromList() {
    const int row = lstValues->currentRow();
    if (row < 0) return;
    delete lstValues->takeItem(row);
    lstValues->setCurrentRow(std::min(row, lstValues->count() - 1));
    lstValues->setFocus();
}

// Dialog ------------------------------------------------------------------------------------

TppAutoSearchDialog::TppAutoSearchDialog(QObject* aOwner) : TppForm(aOwner) {
    report::DeclareOutputTexts();
    setObjectName(QStringLiteral("ppAutoSearchDialog"));
    resize(532, 500);
    auto* layout = new QVBoxLayout(this);
    ScrollBox = makeColumn(this, "ScrollBox", m_column);
    layout->addWidget(ScrollBox, 1);

    auto* bottom = new QHBoxLayout;
    lblMandatory = ui::Make<QLabel>(this, "lblMandatory");
    lblMandatory->hide();
    bottom->addWidget(lblMandatory);
    bottom->addStretch(1);
    btnOK = ui::Make<QPushButton>(this, "btnOK");
    btnOK->setDefault(true);
    btnCancel = ui::Make<QPushButton>(this, "btnCancel");
    btnCancel->setAutoDefault(false);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    connect(btnOK, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { okClicked(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrCancel); });
    LanguageChanged();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TppAutoSearchDialog::~TppAutoSearchDialog() = default;

void TppAutoSearchDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(65));
    lblMandatory->setText(QStringLiteral("\u25CF ") + ppGetMessageText(66));
    btnOK->setText(ppGetMessageText(17));
    btnCancel->setText(ppGetMessageText(5));
}

void TppAutoSearchDialog::makeContainers() {
    // The distinct data views of the criteria, by name, in their tab order.
    std::vector<QObject*> views;
    for (TppAutoSearchField* field : Criteria) {
        if (!field || !field->DataView()) continue;
        const QString name = viewName(field->DataView()).toLower();
        if (std::none_of(views.begin(), views.end(), [&](QObject* v) { return viewName(v).toLower() == name; }))
            views.push_back(field->DataView());
    }
    if (views.size() < 2) return;
    std::stable_sort(views.begin(), views.end(), [](QObject* a, QObject* b) {
        return qobject_cast<TdaDataView*>(a)->AutoSearchTabOrder() < qobject_cast<TdaDataView*>(b)->AutoSearchTabOrder();
    });
    ScrollBox->hide();
    PageControl = ui::Make<QTabWidget>(this, "PageControl");
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, PageControl, 1);
    for (QObject* v : views) {
        auto* view = qobject_cast<TdaDataView*>(v);
        QVBoxLayout* column = nullptr;
        QScrollArea* box = makeColumn(PageControl, "", column);
        box->setObjectName(QStringLiteral("ScrollBox%1").arg(m_tabColumns.size() + 1));
        const int index = PageControl->addTab(box, view->Name());
        if (view->AutoSearchTabOrder() != index) view->SetAutoSearchTabOrder(index);
        m_tabColumns.emplace_back(view->Name().toLower(), column);
        m_tabViews.push_back(view);
        m_tabMarks.push_back(false);
    }
    // While the report is designed its tabs can be moved.
    const TppCustomReport* report = qobject_cast<TdaDataView*>(views.front())->Report();
    if (report && (report->State() & ppsDesignControl)) {
        QTabBar* bar = PageControl->tabBar();
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& aPos) {
            const int index = bar->tabAt(aPos);
            if (QMenu* menu = TabMenu(index >= 0 ? index : PageControl->currentIndex())) menu->popup(bar->mapToGlobal(aPos));
        });
    }
}

QVBoxLayout* TppAutoSearchDialog::columnOf(const TppAutoSearchField* aField) const {
    if (!PageControl) return m_column;
    const QString name = aField->DataView() ? viewName(aField->DataView()).toLower() : QString();
    for (const auto& [view, column] : m_tabColumns)
        if (view == name) return column;
    return m_tabColumns.front().second;
}

int TppAutoSearchDialog::TabOf(const TppAutoSearchPanel* aPanel) const {
    if (!PageControl || !aPanel) return -1;
    for (int i = 0; i < PageControl->count(); ++i)
        if (PageControl->widget(i)->isAncestorOf(aPanel)) return i;
    return -1;
}

bool TppAutoSearchDialog::TabMarked(int aIndex) const {
    return aIndex >= 0 && size_t(aIndex) < m_tabMarks.size() && m_tabMarks[size_t(aIndex)];
}

void TppAutoSearchDialog::markTab(int aIndex, bool aMarked) {
    if (!PageControl || aIndex < 0 || size_t(aIndex) >= m_tabMarks.size()) return;
    m_tabMarks[size_t(aIndex)] = aMarked;
    PageControl->setTabIcon(aIndex, aMarked ? errorBullet() : QIcon());
}

QMenu* TppAutoSearchDialog::TabMenu(int aIndex) {
    if (!PageControl || PageControl->tabBar()->contextMenuPolicy() != Qt::CustomContextMenu || aIndex < 0 ||
        aIndex >= PageControl->count())
        return nullptr;
    PageControl->setCurrentIndex(aIndex);
    if (!m_tabMenu) {
        m_tabMenu = new QMenu(this);
        m_tabMenu->setObjectName(QStringLiteral("TabMenu"));
        QAction* left = m_tabMenu->addAction(ppGetMessageText(1025));
        left->setObjectName(QStringLiteral("mniMoveTabLeft"));
        QAction* right = m_tabMenu->addAction(ppGetMessageText(1026));
        right->setObjectName(QStringLiteral("mniMoveTabRight"));
        connect(left, &QAction::triggered, this, [this] { MoveTab(PageControl->currentIndex(), -1); });
        connect(right, &QAction::triggered, this, [this] { MoveTab(PageControl->currentIndex(), 1); });
    }
    const QList<QAction*> actions = m_tabMenu->actions();
    actions.at(0)->setEnabled(aIndex > 0);
    actions.at(1)->setEnabled(aIndex < PageControl->count() - 1);
    return m_tabMenu;
}

void TppAutoSearchDialog::MoveTab(int aIndex, int aDirection) {
    const int other = aIndex + aDirection;
    if (!PageControl || aIndex < 0 || other < 0 || aIndex >= PageControl->count() || other >= PageControl->count()) return;
    PageControl->tabBar()->moveTab(aIndex, other);
    std::swap(m_tabColumns[size_t(aIndex)], m_tabColumns[size_t(other)]);
    std::swap(m_tabViews[size_t(aIndex)], m_tabViews[size_t(other)]);
    const bool mark = m_tabMarks[size_t(aIndex)];
    m_tabMarks[size_t(aIndex)] = m_tabMarks[size_t(other)];
    m_tabMarks[size_t(other)] = mark;
    for (const int i : {aIndex, other})
        if (auto* view = qobject_cast<TdaDataView*>(m_tabViews[size_t(i)])) view->SetAutoSearchTabOrder(i);
}

void TppAutoSearchDialog::Init() {
    if (m_initialized) return;
    m_initialized = true;
    makeContainers();
    bool anyMandatory = false;
    std::map<QVBoxLayout*, int> placed;
    for (TppAutoSearchField* field : Criteria) {
        if (!field) continue;
        QVBoxLayout* column = columnOf(field);
        const bool first = placed[column]++ == 0;
        PanelMaker maker;
        GetPanelClass(field, maker);
        QWidget* parent = column->parentWidget();
        TppAutoSearchPanel* panel = maker ? maker(field, first, parent) : nullptr;
        if (!panel) panel = new TppAutoSearchPanel(field, first, parent);
        // On a tab the panels have no frame of their own: a line parts them.
        if (PageControl) panel->setFrameShape(QFrame::NoFrame);
        if (PageControl && !first) {
            auto* line = new QFrame(parent);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            column->insertWidget(column->count() - 1, line);
        }
        column->insertWidget(column->count() - 1, panel);
        m_panels.push_back(panel);
        PanelCreated(field, panel);
        anyMandatory = anyMandatory || field->Mandatory();
    }
    lblMandatory->setVisible(anyMandatory);
    // As high as the panels need, within the form's height.
    int neededHeight = 0, neededWidth = 0;
    if (PageControl) {
        for (int i = 0; i < PageControl->count(); ++i) {
            const QSize hint = static_cast<QScrollArea*>(PageControl->widget(i))->widget()->sizeHint();
            neededHeight = std::max(neededHeight, hint.height());
            neededWidth = std::max(neededWidth, hint.width());
        }
        neededHeight += PageControl->tabBar()->sizeHint().height() + 20;
        neededWidth += 20;
    } else {
        neededHeight = ScrollBox->widget()->sizeHint().height();
        neededWidth = ScrollBox->widget()->sizeHint().width();
    }
    const int needed = neededHeight + 60;
    if (needed < height()) resize(std::max(width(), neededWidth + 30), needed);
}

void TppAutoSearchDialog::okClicked() {
    ExitActiveEdit();
    bool all = true;
    std::vector<bool> examined(m_tabMarks.size(), false);
    for (TppAutoSearchPanel* panel : m_panels) {
        const int tab = TabOf(panel);
        if (tab >= 0 && !examined[size_t(tab)]) {
            examined[size_t(tab)] = true;
            markTab(tab, false);
        }
        // Until a value fails, each panel's tab is shown: the dialog ends on the first wrong one.
        if (all && tab >= 0) PageControl->setCurrentIndex(tab);
        const bool ok = panel->Apply();
        if (!ok) {
            markTab(tab, true);
            if (all) {
                if (tab >= 0)
                    static_cast<QScrollArea*>(PageControl->widget(tab))->ensureWidgetVisible(panel);
                else
                    ScrollBox->ensureWidgetVisible(panel);
            }
        }
        all = all && ok;
    }
    if (all) EndModal(report::ModalResult::mrOk);
}
