/*
 * Builds the search dialog from a list of criteria and hands the typed values back to them. Init
 * creates the notebook, whose Build makes the containers first, then a panel per criterion, then
 * adds up the room they need, from which Init sizes the window. OK runs the notebook's Apply and
 * closes the dialog only when every panel accepts its value. A null PageControl means "no tabs"
 * throughout; with tabs, m_tabViews and m_tabMarks run parallel to the tab positions and have to
 * change together with them.
 */
#include "report/output/gui/auto_search_dialog.h"

#include "report/model/auto_search_field.h"
#include "report/model/custom_report.h"
#include "report/model/data_view.h"
#include "report/output/output_texts.h"
#include "report/page/resource_manager.h"

#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

/// The mark of a tab holding a wrong value: a red bullet, 5 by 5.
QIcon errorBullet() {
    QPixmap bullet(5, 5);
    // A new pixmap has undefined content, so it is cleared before the circle is drawn. The 5 by 5
    // size matches the icon size that buildContainers sets on the tabs.
    bullet.fill(Qt::transparent);
    QPainter painter(&bullet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawEllipse(0, 0, 5, 5);
    return QIcon(bullet);
}

/// A borderless scroll box whose column holds panels from the top down.
QScrollArea* makeScrollBox(QWidget* aParent, const QString& aName) {
    auto* box = new QScrollArea(aParent);
    box->setObjectName(aName);
    box->setFrameShape(QFrame::NoFrame);
    // The column follows the width of the box, so a panel needs only a minimum width to fill it.
    box->setWidgetResizable(true);
    auto* column = new QWidget;
    column->setObjectName(aName + QStringLiteral("Column"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch stays the last item of the column and takes up the spare height. placePanel
    // relies on it being there when it inserts a panel just before the end.
    layout->addStretch(1);
    box->setWidget(column);
    return box;
}

// Null when the criterion has no data view or one of another class; callers check for it.
TdaDataView* viewOf(const TppAutoSearchField* aField) { return qobject_cast<TdaDataView*>(aField->DataView()); }

// Each page was added by buildContainers as a scroll area, so the cast succeeds for a valid index;
// an index out of range gives null.
QScrollArea* scrollBoxOf(const QTabWidget* aPages, int aIndex) { return qobject_cast<QScrollArea*>(aPages->widget(aIndex)); }

}  // namespace

// TppAutoSearchNotebook ---------------------------------------------------------------------

TppAutoSearchNotebook::TppAutoSearchNotebook(QWidget* aDialog, const QList<TppAutoSearchField*>& aCriteria)
    : QObject(aDialog), Criteria(aCriteria), Dialog(aDialog) {
    // Null entries are kept too; a QPointer turns null by itself when its field is deleted, which
    // the destructor depends on.
    for (TppAutoSearchField* field : aCriteria) m_watched.emplace_back(field);
}

TppAutoSearchNotebook::~TppAutoSearchNotebook() {
    for (const QPointer<TppAutoSearchField>& field : m_watched)
        if (field) {
            // The panels and containers belong to the dialog and go with it, so a criterion that
            // lives longer must not keep pointers to them.
            field->SetPanel(nullptr);
            field->SetContainer(nullptr);
        }
}

TppAutoSearchPanelClass TppAutoSearchNotebook::PanelClassFor(const TppAutoSearchField& aField) {
    switch (aField.SearchOperator()) {
    case TppSearchOperatorType::soBetween:
    case TppSearchOperatorType::soNotBetween: return &TppBetweenSearchPanel::staticMetaObject;
    case TppSearchOperatorType::soInList:
    case TppSearchOperatorType::soNotInList: return &TppInListSearchPanel::staticMetaObject;
    default: return &TppSimpleSearchPanel::staticMetaObject;
    }
}

void TppAutoSearchNotebook::Build() {
    // The containers come first because placePanel reads the one stored in each field, and
    // measuring comes last because it asks the placed panels for their sizes. A second call would
    // add a second set of panels; Init prevents that.
    buildContainers();
    for (TppAutoSearchField* field : Criteria) {
        if (!field) continue;
        TppAutoSearchPanel* panel = createPanel(field);
        placePanel(panel, field);
        AnyMandatory = AnyMandatory || field->Mandatory();
    }
    measure();
}

namespace {

/// The caption of a data view's tab: the view's name; a view without a component name (one
/// made in the data workspace, or read from a report that stored none) by its description,
/// the name the data workspace shows it under; else its user name.
QString tabCaption(const TdaDataView& aView) {
    // A description of blanks alone counts as empty, but one with any other character is returned
    // as it is, with its outer blanks.
    if (!aView.Name().isEmpty()) return aView.Name();
    if (!aView.Description().trimmed().isEmpty()) return aView.Description();
    return aView.UserName();
}

}  // namespace

void TppAutoSearchNotebook::buildContainers() {
    // The distinct data views of the criteria, by name. A view stored without a component
    // name (as reports written before views were named are) is told apart from another by
    // itself, never merged with every other unnamed view.
    const auto sameView = [](const TdaDataView* a, const TdaDataView* b) {
        // Two different view objects count as one when their names match without regard to case:
        // "Orders" and "orders" share a tab. The test for an empty name keeps two unnamed views
        // apart.
        return a == b || (!a->Name().isEmpty() && a->Name().compare(b->Name(), Qt::CaseInsensitive) == 0);
    };
    std::vector<TdaDataView*> views;
    for (TppAutoSearchField* field : Criteria) {
        TdaDataView* view = field ? viewOf(field) : nullptr;
        if (!view) continue;
        if (std::none_of(views.begin(), views.end(), [&](TdaDataView* v) { return sameView(v, view); }))
            views.push_back(view);
    }
    // Criteria without a data view are not counted, so one view plus some criteria without any
    // still gives the single column. PageControl stays null and the tab vectors stay empty on this
    // path.
    if (views.size() < 2) {
        ScrollBox = makeScrollBox(Dialog, QStringLiteral("ScrollBox"));
        QWidget* column = ScrollBox->widget();
        for (TppAutoSearchField* field : Criteria)
            if (field) field->SetContainer(column);
        return;
    }
    // The sort is stable, so views with equal tab orders keep the order in which the criteria
    // first named them.
    std::stable_sort(views.begin(), views.end(),
                     [](TdaDataView* a, TdaDataView* b) { return a->AutoSearchTabOrder() < b->AutoSearchTabOrder(); });
    PageControl = ui::Make<QTabWidget>(Dialog, "PageControl");
    PageControl->setIconSize(QSize(5, 5));
    for (TdaDataView* view : views) {
        QScrollArea* box = makeScrollBox(PageControl, QStringLiteral("ScrollBox%1").arg(PageControl->count() + 1));
        const int index = PageControl->addTab(box, tabCaption(*view));
        // The stored orders are closed up to the real positions: views with 5, 5 and 2 become tabs
        // 1, 2 and 0, and take those numbers. MoveTab can then work with plain neighbouring
        // positions.
        if (view->AutoSearchTabOrder() != index) view->SetAutoSearchTabOrder(index);
        m_tabViews.push_back(view);
        m_tabMarks.push_back(false);
    }
    for (TppAutoSearchField* field : Criteria) {
        if (!field) continue;
        // A criterion without a data view goes to the first tab. Views are compared with sameView,
        // not by pointer, since a field's view may be a namesake of the one that got the tab.
        int tab = 0;
        if (const TdaDataView* view = viewOf(field))
            for (int i = 0; i < int(m_tabViews.size()); ++i)
                if (auto* tabView = qobject_cast<TdaDataView*>(m_tabViews[size_t(i)]); tabView && sameView(tabView, view))
                    tab = i;
        field->SetContainer(scrollBoxOf(PageControl, tab)->widget());
    }
    // The menu is connected only here, so TabsMovable has to be set before Build.
    if (TabsMovable) {
        QTabBar* bar = PageControl->tabBar();
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& aPos) {
            // tabAt answers -1 for a click beside the tabs; the menu then serves the current tab.
            const int index = bar->tabAt(aPos);
            if (QMenu* menu = TabMenu(index >= 0 ? index : PageControl->currentIndex()))
                menu->popup(bar->mapToGlobal(aPos));
        });
    }
}

TppAutoSearchPanel* TppAutoSearchNotebook::createPanel(TppAutoSearchField* aField) {
    TppAutoSearchPanelClass panelClass = PanelClassFor(*aField);
    // The handler receives the class by reference and may replace it, even with null; the check
    // after the construction covers both a null and an unsuitable class.
    if (OnGetPanelClass) OnGetPanelClass(aField, panelClass);
    // newInstance finds only a constructor marked Q_INVOKABLE that takes a QWidget*, and answers
    // null when there is none. The dialog is just the first parent; placePanel moves the panel
    // into its container.
    QObject* made = panelClass ? panelClass->newInstance(Q_ARG(QWidget*, Dialog)) : nullptr;
    auto* panel = qobject_cast<TppAutoSearchPanel*>(made);
    if (!panel) {
        // A class that is no search panel (or cannot be made): the panel of the operator.
        delete made;
        panel = qobject_cast<TppAutoSearchPanel*>(PanelClassFor(*aField)->newInstance(Q_ARG(QWidget*, Dialog)));
    }
    aField->SetPanel(panel);
    m_panels.push_back(panel);
    // The field already knows its panel here, but the panel has not yet been given its field, its
    // container or its Build. A handler that needs the finished controls is too early.
    if (OnPanelCreated) OnPanelCreated(aField, panel);
    return panel;
}

void TppAutoSearchNotebook::placePanel(TppAutoSearchPanel* aPanel, TppAutoSearchField* aField) {
    auto* container = qobject_cast<QWidget*>(aField->Container());
    // Changing the parent hides a widget, hence the show at the end. The field is set before
    // Build, and the height and width are asked for only after it.
    aPanel->setParent(container);
    aPanel->SetAutoSearchField(aField);
    aPanel->Build();
    aPanel->UpdateEnabled();
    // Under the panel before it, as wide as the container.
    aPanel->setFixedHeight(aPanel->GetPanelHeight());
    aPanel->setMinimumWidth(aPanel->GetPanelWidth());
    auto* column = static_cast<QVBoxLayout*>(container->layout());
    // Inserting at count - 1 puts the panel before the stretch: with two panels the count is 3, so
    // the new one takes index 2, below both.
    column->insertWidget(column->count() - 1, aPanel);
    aPanel->show();
}

void TppAutoSearchNotebook::measure() {
    auto measureColumn = [](QScrollArea* aBox, int& aWidth, int& aHeight) {
        aWidth = 0;
        aHeight = 0;
        // The children include the column's layout, which the cast filters out. Widths give a
        // maximum because the panels are stacked, heights a sum.
        for (QObject* child : aBox->widget()->children())
            if (auto* panel = qobject_cast<TppAutoSearchPanel*>(child)) {
                aWidth = std::max(aWidth, panel->GetPanelWidth());
                aHeight += panel->GetPanelHeight();
            }
    };
    if (!PageControl) {
        measureColumn(ScrollBox, TotalWidth, TotalHeight);
        return;
    }
    // The tallest page decides the height, with at least 28 pixels for the tab bar, and 20 are
    // added each way. Pages of 300 by 120 and 260 by 200 with a bar of 24 give 320 wide and 200 +
    // 28 + 20 = 248 high.
    const int tabs = std::max(28, PageControl->tabBar()->sizeHint().height());
    TotalWidth = TotalHeight = 0;
    for (int i = 0; i < PageControl->count(); ++i) {
        int width = 0, height = 0;
        measureColumn(scrollBoxOf(PageControl, i), width, height);
        TotalWidth = std::max(TotalWidth, width);
        TotalHeight = std::max(TotalHeight, height + tabs);
    }
    TotalWidth += 20;
    TotalHeight += 20;
    PageControl->resize(TotalWidth, TotalHeight);
}

bool TppAutoSearchNotebook::Apply() {
    bool all = true;
    // A tab's old mark is cleared only at its first panel. Panels of one tab need not follow each
    // other in the list, and clearing again would wipe a mark set by an earlier panel in this same
    // run.
    std::vector<bool> examined(m_tabMarks.size(), false);
    for (TppAutoSearchPanel* panel : m_panels) {
        const int tab = TabOf(panel);
        if (tab >= 0 && !examined[size_t(tab)]) {
            examined[size_t(tab)] = true;
            markTab(tab, false);
        }
        // Until a value fails, each panel's tab is shown: the dialog ends on the first wrong one.
        if (all && tab >= 0) PageControl->setCurrentIndex(tab);
        // Called into a variable of its own, so that panels after a failure are still applied and
        // every wrong tab gets its mark.
        const bool ok = panel->Apply();
        if (!ok) {
            markTab(tab, true);
            if (all) (tab >= 0 ? scrollBoxOf(PageControl, tab) : ScrollBox)->ensureWidgetVisible(panel);
        }
        all = all && ok;
    }
    return all;
}

int TppAutoSearchNotebook::TabOf(const TppAutoSearchPanel* aPanel) const {
    // Works from the widget tree rather than a stored number, so the answer stays right after tabs
    // have been moved.
    if (!PageControl || !aPanel) return -1;
    for (int i = 0; i < PageControl->count(); ++i)
        if (PageControl->widget(i)->isAncestorOf(aPanel)) return i;
    return -1;
}

bool TppAutoSearchNotebook::TabMarked(int aIndex) const {
    return aIndex >= 0 && size_t(aIndex) < m_tabMarks.size() && m_tabMarks[size_t(aIndex)];
}

void TppAutoSearchNotebook::markTab(int aIndex, bool aMarked) {
    // Apply passes -1 when there are no tabs, which ends here without effect.
    if (!PageControl || aIndex < 0 || size_t(aIndex) >= m_tabMarks.size()) return;
    m_tabMarks[size_t(aIndex)] = aMarked;
    PageControl->setTabIcon(aIndex, aMarked ? errorBullet() : QIcon());
}

QMenu* TppAutoSearchNotebook::TabMenu(int aIndex) {
    if (!PageControl || !TabsMovable || aIndex < 0 || aIndex >= PageControl->count()) return nullptr;
    // The menu's actions work on the current tab when they are triggered, so the tab asked for
    // must become current first. This also lets one menu, made at the first request, serve all
    // tabs.
    PageControl->setCurrentIndex(aIndex);
    if (!m_tabMenu) {
        m_tabMenu = new QMenu(Dialog);
        m_tabMenu->setObjectName(QStringLiteral("TabMenu"));
        QAction* left = m_tabMenu->addAction(ppGetMessageText(1025));
        left->setObjectName(QStringLiteral("mniMoveTabLeft"));
        QAction* right = m_tabMenu->addAction(ppGetMessageText(1026));
        right->setObjectName(QStringLiteral("mniMoveTabRight"));
        connect(left, &QAction::triggered, this, [this] { MoveTab(PageControl->currentIndex(), -1); });
        connect(right, &QAction::triggered, this, [this] { MoveTab(PageControl->currentIndex(), 1); });
    }
    const QList<QAction*> actions = m_tabMenu->actions();
    // Looked up by position: the left action was added first. With three tabs, tab 0 can only go
    // right and tab 2 only left.
    actions.at(0)->setEnabled(aIndex > 0);
    actions.at(1)->setEnabled(aIndex < PageControl->count() - 1);
    return m_tabMenu;
}

void TppAutoSearchNotebook::MoveTab(int aIndex, int aDirection) {
    const int other = aIndex + aDirection;
    if (!PageControl || aIndex < 0 || other < 0 || aIndex >= PageControl->count() || other >= PageControl->count()) return;
    // The tab widget moves its page along with the tab, but the two vectors know nothing of it and
    // are swapped by hand. A swap equals a move only between neighbours, so aDirection has to be
    // -1 or 1.
    PageControl->tabBar()->moveTab(aIndex, other);
    std::swap(m_tabViews[size_t(aIndex)], m_tabViews[size_t(other)]);
    // Elements of a vector of bool are proxies, not real bool references, so the exchange goes
    // through a copy.
    const bool mark = m_tabMarks[size_t(aIndex)];
    m_tabMarks[size_t(aIndex)] = m_tabMarks[size_t(other)];
    m_tabMarks[size_t(other)] = mark;
    for (const int i : {aIndex, other})
        if (auto* view = qobject_cast<TdaDataView*>(m_tabViews[size_t(i)])) view->SetAutoSearchTabOrder(i);
}

QWidget* TppAutoSearchNotebook::FirstFocus() const {
    if (PageControl) {
        // The panels are in the order of the criteria, so the first one may stand on a later tab;
        // the search is for the first on the leftmost tab.
        for (TppAutoSearchPanel* panel : m_panels)
            if (TabOf(panel) == 0) return panel;
        return nullptr;
    }
    return m_panels.empty() ? nullptr : m_panels.front();
}

// TppAutoSearchDialog -----------------------------------------------------------------------

TppAutoSearchDialog::TppAutoSearchDialog(QObject* aOwner) : TppForm(aOwner) {
    report::DeclareOutputTexts();
    setObjectName(QStringLiteral("ppAutoSearchDialog"));
    resize(532, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_body = ui::Make<QWidget>(this, "pnlBody");
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body, 1);

    // The button panel: the note on mandatory values on the left, OK and Cancel on the right.
    pnlButtons = ui::Make<QWidget>(this, "pnlButtons");
    pnlButtons->setFixedHeight(42);
    auto* bottom = new QHBoxLayout(pnlButtons);
    bottom->setContentsMargins(10, 0, 0, 0);
    bottom->setSpacing(5);
    shpMandatory = ppMakeSearchMarker(pnlButtons, "shpMandatory", Qt::black);
    shpMandatory->hide();
    bottom->addWidget(shpMandatory);
    lblMandatory = ui::Make<QLabel>(pnlButtons, "lblMandatory");
    lblMandatory->hide();
    bottom->addWidget(lblMandatory);
    bottom->addStretch(1);
    auto* right = ui::Make<QWidget>(pnlButtons, "pnlOKCancel");
    // Two buttons of 75, the gap of 6 and the right margin of 8 take 164 of these 172 pixels.
    right->setFixedWidth(172);
    auto* buttons = new QHBoxLayout(right);
    buttons->setContentsMargins(0, 0, 8, 0);
    buttons->setSpacing(6);
    btnOK = ui::Make<QPushButton>(right, "btnOK");
    btnOK->setDefault(true);
    btnCancel = ui::Make<QPushButton>(right, "btnCancel");
    btnCancel->setAutoDefault(false);
    for (QPushButton* button : {btnOK, btnCancel}) {
        button->setFixedSize(75, 25);
        buttons->addWidget(button);
    }
    bottom->addWidget(right);
    layout->addWidget(pnlButtons);
    connect(btnOK, &QPushButton::clicked, this, [this] { ui::RunGuarded(this, [&] { okClicked(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { EndModal(report::ModalResult::mrCancel); });
    // Needs the label and both buttons to exist. Called from a constructor, it runs this class's
    // version even when a descendant overrides it.
    LanguageChanged();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TppAutoSearchDialog::~TppAutoSearchDialog() {
    // Deleted here, ahead of the dialog's other children, so the criteria drop their pointers
    // while the panels still exist.
    delete m_notebook;
    m_notebook = nullptr;
}

const std::vector<TppAutoSearchPanel*>& TppAutoSearchDialog::Panels() const {
    static const std::vector<TppAutoSearchPanel*> none;
    // Before Init there is no notebook; the static empty list gives the returned reference
    // something lasting to refer to.
    return m_notebook ? m_notebook->Panels() : none;
}

void TppAutoSearchDialog::LanguageChanged() {
    setWindowTitle(ppGetMessageText(65));
    lblMandatory->setText(ppGetMessageText(66));
    btnOK->setText(ppGetMessageText(17));
    btnCancel->setText(ppGetMessageText(5));
    // The menu is made only when first asked for, so its actions are looked up by name and may be
    // absent; TabMenu gives them the current texts when it makes them.
    if (auto* left = findChild<QAction*>(QStringLiteral("mniMoveTabLeft"))) left->setText(ppGetMessageText(1025));
    if (auto* right = findChild<QAction*>(QStringLiteral("mniMoveTabRight"))) right->setText(ppGetMessageText(1026));
}

bool TppAutoSearchDialog::designing() const {
    // The form's own report decides when there is one. Otherwise the first criterion whose view
    // has a report decides, and later ones are not asked.
    if (const auto* report = qobject_cast<const TppCustomReport*>(Report()))
        return (report->State() & ppsDesignControl) != 0;
    for (const TppAutoSearchField* field : Criteria)
        if (const TdaDataView* view = field ? viewOf(field) : nullptr)
            if (const TppCustomReport* report = view->Report()) return (report->State() & ppsDesignControl) != 0;
    return false;
}

void TppAutoSearchDialog::Init() {
    if (m_notebook) return;
    m_notebook = new TppAutoSearchNotebook(this, Criteria);
    // The callbacks and TabsMovable are set before Build, which uses them while it runs. Through
    // these lambdas the virtual GetPanelClass and PanelCreated of a descendant are reached.
    m_notebook->OnGetPanelClass = [this](TppAutoSearchField* aField, TppAutoSearchPanelClass& aClass) {
        GetPanelClass(aField, aClass);
    };
    m_notebook->OnPanelCreated = [this](TppAutoSearchField* aField, TppAutoSearchPanel* aPanel) {
        PanelCreated(aField, aPanel);
    };
    m_notebook->TabsMovable = designing();
    m_notebook->Build();
    m_body->layout()->addWidget(m_notebook->PageControl ? static_cast<QWidget*>(m_notebook->PageControl)
                                                        : static_cast<QWidget*>(m_notebook->ScrollBox));
    shpMandatory->setVisible(m_notebook->AnyMandatory);
    lblMandatory->setVisible(m_notebook->AnyMandatory);

    // No higher than the panels need; as wide as they need within 1000 pixels, at least 438.
    int clientHeight = height();
    // At the constructor's height of 500 the panels have 500 - 42 = 458 pixels. A total of 200
    // shrinks the window to 242; a total of 600 leaves it at 500 and the panels scroll.
    const bool shrinks = m_notebook->TotalHeight < clientHeight - pnlButtons->height();
    if (shrinks) clientHeight = pnlButtons->height() + m_notebook->TotalHeight;
    int clientWidth = 1000;
    // Where the panels scroll, the scroll bar takes room beside them.
    const int needed = m_notebook->TotalWidth + (shrinks ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // A need of 300 gives 438, one of 700 gives 700, and one of 1200 stays at 1000.
    if (needed < clientWidth) clientWidth = std::max(needed, 438);
    resize(clientWidth, clientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TppAutoSearchDialog::showEvent(QShowEvent* event) {
    TppForm::showEvent(event);
    // The first panel takes the focus (it hands it to its value).
    QTimer::singleShot(0, this, [this] {
        if (QWidget* first = m_notebook ? m_notebook->FirstFocus() : nullptr) first->setFocus();
    });
}

void TppAutoSearchDialog::okClicked() {
    ExitActiveEdit();
    // A refused value leaves the dialog open, with Apply having already brought the first wrong
    // panel into view.
    if (m_notebook && !m_notebook->Apply()) return;
    EndModal(report::ModalResult::mrOk);
}
