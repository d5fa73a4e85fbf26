/*
 * Runs the Advanced Search window: the option controls are copied into the search engine, the
 * search runs, and its matches are shown either as a sortable list or as web-like pages of ten
 * panels. RunSearch drives this path: copyOptionsToMaster, then ExecuteSearch, then
 * CollectFirstSearchResults into the shared ResultsArray, which fillList and ShowWebPage present.
 * Only the page in view is filled; the other keeps its stale flag until switchedViewPage brings it
 * up to date. m_busy keeps signal handlers quiet while code changes the controls, and
 * m_resultsReady tells whether a finished search stands behind the array. The window deletes
 * itself on close, and each program-made show starts again through prepareShow.
 */
#include "core/gui/qs_search.h"

#include "core/gui/action_icons.h"
#include "core/command_registry.h"
#include "core/file_helpers.h"
#include "core/globals.h"
#include "core/gui/explorer.h"
#include "core/gui/finder.h"
#include "core/gui/internal/qs_search_shared.h"
#include "core/gui/form_helpers.h"
#include "core/gui/qs_make.h"
#include "core/gui/rebuild_forms.h"
#include "core/library_helpers.h"
#include "core/main_data_mod.h"
#include "core/search_data.h"
#include "core/settings_store.h"
#include "core/tessick_lib.h"
#include "core/text_helpers.h"
#include "core/view_control.h"
#include "core/view_layer.h"

#include "fulltext/match/ts_controller.h"
#include "fulltext/search/ts_search.h"
#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"

#include "platform/base/scope_exit.h"
#include "platform/db/field.h"
#include "platform/db/keyed_reader.h"
#include "platform/db/table.h"
#include "platform/richtext/plain_lines.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace {

// The one open search window. The pointer turns null by itself when the window is destroyed, so a
// closed window is never raised again.
QPointer<TQSSearch> g_window;

// The display limit that means "no limit". Its counterpart is 0, which means that no match is
// shown at all.
constexpr int kAll = 999999999;
using core::quick_search::kBullet;
// With kKey, the place in the settings table where prepareShow reads and closeEvent writes the
// layout and display options. Both must use the same pair or the saved values are not found again.
const QString kForm = QStringLiteral("Forms");
const QString kKey = QStringLiteral("QSSearch");

/// The text of a plain-text box as typed: lines end in a line feed as in toPlainText, but a
/// no-break space stays one (toPlainText makes it a blank, and the index keeps it inside words).
QString typedText(const QPlainTextEdit& box) {
    // The raw text ends paragraphs with U+2029 and soft breaks with U+2028, so both have to be
    // turned into line feeds here, which toPlainText would otherwise have done.
    QString text = box.document()->toRawText();
    for (QChar& c : text) {
        switch (c.unicode()) {
        case 0xfdd0:  // the begin and end marks of a frame
        case 0xfdd1:
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = u'\n';
            break;
        default:
            break;
        }
    }
    return text;
}

/// The sort key of the Web View for an item of "Default Sort Order".
core::TResultSortKey webKey(int defaultOrder) {
    // The same index serves as list column in SortListColumn: 0 is view type, 1 title, 2 score. An
    // index outside these, such as -1 for an empty combo box, sorts by view type.
    switch (defaultOrder) {
    case 1: return core::rsBranchTitle;
    case 2: return core::rsScore;
    default: return core::rsViewType;
    }
}

/// List items compare by their key texts (see the column rules of SortListColumn).
class ResultItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Icon image index of the item's View, set by fillList. It stands for the view type in the
    // sort keys, since the icon column itself holds only a blank as text.
    int Image = 0;
    // Builds a text whose plain comparison gives the wanted order, which is why numbers are padded
    // with zeros: image 7 becomes "007" and score "  45" becomes "000000045", so 9 sorts before
    // 45. The title is padded to 100 characters so that a shorter title does not pull the part
    // behind it into the comparison.
    QString key(int column) const {
        const QString i = core::PadLeft(QString::number(Image), 3, u'0');
        const QString t = core::PadRight(text(1), 100, u' ');
        const QString s = core::PadLeft(text(2).trimmed(), 9, u'0');
        switch (column) {
        case 1: return t + i + s;
        case 2: return s;
        default: return i + t + s;
        }
    }
    // Called by the tree widget while it sorts. The cast holds because fillList puts nothing but
    // ResultItem rows into the list; a plain QTreeWidgetItem added there would break it.
    bool operator<(const QTreeWidgetItem& other) const override {
        const auto& o = static_cast<const ResultItem&>(other);
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        // The scores are swapped between the two keys while image and title stay with their own
        // item. With 90 here and 40 in the other, a starts with "000000040" and b with
        // "000000090", so this item counts as less and comes first although the sort is ascending.
        if (column == 2) {
            // Scores descending, then image index and title ascending.
            const QString a = o.key(2) + core::PadLeft(QString::number(Image), 3, u'0') + core::PadRight(text(1), 100, u' ');
            const QString b = key(2) + core::PadLeft(QString::number(o.Image), 3, u'0') + core::PadRight(o.text(1), 100, u' ');
            return QString::compare(a, b, Qt::CaseSensitive) < 0;
        }
        return QString::compare(key(column), o.key(column), Qt::CaseSensitive) < 0;
    }
};

// Creates an action with its hint, and sets shortcut, help context and icon only where one was
// given.
QAction* makeAction(QWidget* owner, const char* name, const QString& caption, const QString& hint,
                    const QKeySequence& key = {}, int help = 0, const char* icon = nullptr) {
    auto* a = ui::Make<QAction>(owner, name, caption);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    if (!key.isEmpty()) a->setShortcut(key);
    if (help) a->setProperty("HelpContext", help);
    if (icon) a->setIcon(core::ThemeIcon(QLatin1String(icon)));
    // Being a child object is not enough for a shortcut to work; the action must also be added to
    // a widget. This also lets the shortcut work for actions that are on no toolbar.
    owner->addAction(a);
    return a;
}

/// The style's own picture for an action whose theme picture is not installed.
void fallbackIcon(QAction* action, QStyle::StandardPixmap pixmap) {
    if (action->icon().isNull()) action->setIcon(QApplication::style()->standardIcon(pixmap));
}

}  // namespace

// Builds the controls and wires them up; the starting values come later, in prepareShow. The
// connections follow the page builders because they use the widgets those create.
TQSSearch::TQSSearch(TSearchData& search, QWidget* owner) : QWidget(owner, Qt::Window), m_search(search) {
    setObjectName(QStringLiteral("QSSearch"));
    setWindowTitle(QStringLiteral("Advanced Search"));
    // Closing destroys the window, so no caller has to delete it. Code that calls close must not
    // use the pointer once deferred deletes have run.
    setAttribute(Qt::WA_DeleteOnClose);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
    resize(648, 498);

    A_Search = makeAction(this, "A_Search", QStringLiteral("&Search"), QStringLiteral("Start the search"),
                          QKeySequence(Qt::CTRL | Qt::Key_S), 200001, "system-search");
    A_HaltSearch = makeAction(this, "A_HaltSearch", QStringLiteral("&Halt Search"), QStringLiteral("Halt the current search"),
                              {}, 200002, "process-stop");
    A_GoTo = makeAction(this, "A_GoTo", QStringLiteral("&Go to details"), QStringLiteral("Go to details for selected item"),
                        QKeySequence(Qt::CTRL | Qt::Key_G), 200003, "go-jump");
    A_ClipCopy = makeAction(this, "A_ClipCopy", QStringLiteral("&Copy results to clipboard"),
                            QStringLiteral("Copy to clipboard"), {}, 200004, "edit-copy");
    A_Export = makeAction(this, "A_Export", QStringLiteral("&Export results"), QStringLiteral("Export results to text file"),
                          {}, 200005, "document-save-as");
    A_SelectAll = makeAction(this, "A_SelectAll", QStringLiteral("Select &all results"), QStringLiteral("Select all results"),
                             {}, 200006, "edit-select-all");
    A_SelectNone = makeAction(this, "A_SelectNone", QStringLiteral("Select &no results"),
                              QStringLiteral("Unselect all results"), {}, 200007, "edit-clear");
    A_Help = makeAction(this, "A_Help", QStringLiteral("Help"), QStringLiteral("Help"), QKeySequence(Qt::Key_F1), 200000,
                        "help-browser");
    A_WVFirst = makeAction(this, "A_WVFirst", QStringLiteral("First 10"), QStringLiteral("Show first 10 matches"), {}, 0, "go-first");
    A_WVPrior = makeAction(this, "A_WVPrior", QStringLiteral("Prior 10"), QStringLiteral("Show previous 10 matches"), {}, 0, "go-previous");
    A_WVNext = makeAction(this, "A_WVNext", QStringLiteral("Next 10"), QStringLiteral("Show next 10 matches"), {}, 0, "go-next");
    A_WVLast = makeAction(this, "A_WVLast", QStringLiteral("Last 10"), QStringLiteral("Show last 10 matches"), {}, 0, "go-last");
    A_WVSort = makeAction(this, "A_WVSort", QStringLiteral("Sort"), QStringLiteral("Sort matches"), {}, 0, "view-sort-ascending");
    A_SortType = makeAction(this, "A_SortType", QStringLiteral("Sort by View &Type"), {});
    A_SortScore = makeAction(this, "A_SortScore", QStringLiteral("Sort by &Score"), {});
    A_SortKey = makeAction(this, "A_SortKey", QStringLiteral("Sort by Branch &Title"), {});
    const std::pair<QAction*, QStyle::StandardPixmap> fallbacks[] = {
        {A_Search, QStyle::SP_FileDialogContentsView}, {A_HaltSearch, QStyle::SP_BrowserStop},
        {A_GoTo, QStyle::SP_DialogOkButton},            {A_ClipCopy, QStyle::SP_FileDialogDetailedView},
        {A_Export, QStyle::SP_DialogSaveButton},        {A_SelectAll, QStyle::SP_DialogYesButton},
        {A_SelectNone, QStyle::SP_DialogNoButton},      {A_Help, QStyle::SP_DialogHelpButton},
        {A_WVFirst, QStyle::SP_MediaSkipBackward},      {A_WVPrior, QStyle::SP_ArrowBack},
        {A_WVNext, QStyle::SP_ArrowForward},            {A_WVLast, QStyle::SP_MediaSkipForward}};
    for (const auto& [action, pixmap] : fallbacks) fallbackIcon(action, pixmap);
    // The group is exclusive by default, so checking one of the three sort actions unchecks the
    // other two.
    auto* sortGroup = new QActionGroup(this);
    for (QAction* a : {A_SortType, A_SortScore, A_SortKey}) {
        a->setCheckable(true);
        sortGroup->addAction(a);
    }

    auto* toolbar = ui::Make<QToolBar>(this, "ToolBar");
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Runs parallel to the action list of the loop below: the first number belongs to A_Search,
    // the last to A_Help. They repeat the help context numbers given above, so an action added or
    // moved needs the same change in both lists.
    const int tags[] = {200001, 200002, 200003, 200004, 200005, 200006, 200007, 200000};
    int t = 0;
    for (QAction* a : {A_Search, A_HaltSearch, A_GoTo, A_ClipCopy, A_Export, A_SelectAll, A_SelectNone, A_Help}) {
        toolbar->addAction(a);
        if (QWidget* w = toolbar->widgetForAction(a)) w->setProperty("Tag", tags[t]);
        ++t;
    }

    OptionPages = ui::Make<QTabWidget>(this, "OptionPages");
    auto* searchPage = ui::Make<QWidget>(OptionPages, "SearchPage");
    auto* optionsPage = ui::Make<QWidget>(OptionPages, "SearchOptionsPage");
    auto* displayPage = ui::Make<QWidget>(OptionPages, "DisplayOptionsPage");
    buildSearchPage(searchPage);
    buildOptionsPage(optionsPage);
    buildDisplayPage(displayPage);
    OptionPages->addTab(searchPage, QStringLiteral("Search"));
    OptionPages->addTab(optionsPage, QStringLiteral("Search Options"));
    OptionPages->addTab(displayPage, QStringLiteral("Display Options"));

    auto* status = ui::Make<QStatusBar>(this, "StatusBar");
    status->setSizeGripEnabled(false);
    // The left panel holds the match count, the right one the progress text or the range of
    // matches on display.
    StatusPanel0 = ui::Make<QLabel>(status, "StatusPanel0");
    StatusPanel0->setFixedWidth(200);
    StatusPanel1 = ui::Make<QLabel>(status, "StatusPanel1");
    status->addWidget(StatusPanel0);
    status->addWidget(StatusPanel1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(toolbar);
    layout->addWidget(OptionPages, 1);
    layout->addWidget(status);

    // Connections.
    auto guarded = [this](QAction* a, std::function<void()> body) {
        // The body is captured by value because it must outlive this constructor. Naming the
        // window as context drops the connection when the window is destroyed.
        connect(a, &QAction::triggered, this, [this, body] { ui::RunGuarded(this, body); });
    };
    guarded(A_Search, [this] { RunSearch(); });
    // RunSearch enables this action just before the search and disables it afterwards. The count
    // shown here is what the controller holds at the moment of the halt; RunSearch writes its own
    // text over it.
    guarded(A_HaltSearch, [this] {
        m_search.tsSearchMaster->Halt();
        StatusPanel0->setText(QStringLiteral("Matches: ") + QString::number(m_search.QS_Controller->GetMatchCount()));
    });
    guarded(A_GoTo, [this] { GoToDetails(); });
    guarded(A_ClipCopy, [this] {
        const QString text = ClipboardText();
        // An empty answer leaves the clipboard's present content alone.
        if (!text.isEmpty()) QApplication::clipboard()->setText(text);
    });
    guarded(A_Export, [this] { ExportResults(); });
    guarded(A_SelectAll, [this] {
        ResultsList->selectAll();
        updateActions();
    });
    guarded(A_SelectNone, [this] {
        ResultsList->clearSelection();
        updateActions();
    });
    connect(A_Help, &QAction::triggered, this, [] { ui::HelpService::ShowContext(200000); });
    guarded(A_WVFirst, [this] { ShowWebPage(0); });
    guarded(A_WVPrior, [this] { ShowWebPage(1); });
    guarded(A_WVNext, [this] { ShowWebPage(2); });
    guarded(A_WVLast, [this] { ShowWebPage(3); });
    guarded(A_WVSort, [this] { SortWebView(webKey(DefaultSortOrder->currentIndex())); });
    guarded(A_SortType, [this] { SortWebView(core::rsViewType); });
    guarded(A_SortScore, [this] { SortWebView(core::rsScore); });
    guarded(A_SortKey, [this] { SortWebView(core::rsBranchTitle); });
    connect(SearchTerm, &QPlainTextEdit::textChanged, this, [this] { updateActions(); });
    // The focus goes to a control of the page just opened, so that the keyboard can be used at
    // once.
    connect(OptionPages, &QTabWidget::currentChanged, this, [this](int index) {
        updateActions();
        if (index == 0) SearchTerm->setFocus();
        else if (index == 1) ViewList->setFocus();
        else DisplayNotes->setFocus();
    });
    connect(ViewPages, &QTabWidget::currentChanged, this, [this] { ui::RunGuarded(this, [&] { switchedViewPage(); }); });
    connect(ResultsList, &QTreeWidget::itemSelectionChanged, this, [this] { updateActions(); });
    connect(ResultsList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // The list changes its current item while it is cleared and refilled, and previews then
        // would read tables for rows on their way out. A null item comes when the list loses its
        // last row.
        if (m_busy || !current || !searchPageShown()) return;
        ui::RunGuarded(this, [&] { showListPreview(current); });
    });
    connect(ResultsList->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { ui::RunGuarded(this, [&] { SortListColumn(column); }); });
    connect(ResultsList, &QTreeWidget::itemDoubleClicked, this, [this] { ui::RunGuarded(this, [&] { GoToDetails(); }); });
    // Restoring the saved order in prepareShow fires this signal too; m_busy stops it there, and
    // without results there is nothing to sort.
    connect(DefaultSortOrder, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_busy || !m_resultsReady) return;
        ui::RunGuarded(this, [&] {
            // Kept in the Web View as well, so that a later fillList sorts by the order chosen
            // here.
            m_sortColumn = index;
            if (webViewShown()) SortWebView(webKey(index));
            else SortListColumn(index);
        });
    });
    // The time-out controls follow this box. prepareShow relies on this handler to disable them at
    // the start.
    connect(DoTimeOut, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget* w : {static_cast<QWidget*>(TimeOutSeconds), static_cast<QWidget*>(HaltSearch),
                           static_cast<QWidget*>(HaltSearchAsk)})
            w->setEnabled(on);
        if (on) TimeOutSeconds->setFocus();
    });
    connect(RankResults, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget* w : {static_cast<QWidget*>(RankByCount), static_cast<QWidget*>(RankByPercent),
                           static_cast<QWidget*>(RankByPresence), static_cast<QWidget*>(RankOnly)})
            w->setEnabled(on);
        // RankOnly must be cleared as well as disabled, because matchLimit looks at RankOnly alone
        // and would go on capping the matches with ranking switched off.
        if (!on) {
            RankOnly->setChecked(false);
            RankCountLimit->setEnabled(false);
        }
    });
    connect(RankOnly, &QCheckBox::toggled, this, [this](bool on) {
        RankCountLimit->setEnabled(on);
        if (on) RankCountLimit->setFocus();
    });
    connect(MoreThanMatch, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget* w : {static_cast<QWidget*>(MaxMatchDisplay), static_cast<QWidget*>(MatchAsk),
                           static_cast<QWidget*>(MatchLimitOnly), static_cast<QWidget*>(MatchNone)})
            w->setEnabled(on);
        if (on) MaxMatchDisplay->setFocus();
    });
    for (QComboBox* wc : {WC_AnyChar, WC_OneChar}) {
        // A wildcard box left empty gets its default back: first the one in the settings, then "*"
        // or "?". Only the first character counts, as the engine takes a single one.
        connect(wc->lineEdit(), &QLineEdit::editingFinished, this, [this, wc] {
            if (!wc->currentText().isEmpty()) return;
            const bool any = wc == WC_AnyChar;
            wc->setEditText(core::ReadRegString(QStringLiteral("Preferences"), QStringLiteral("QuickSearch"),
                                                QStringLiteral("SearchOption"),
                                                any ? QStringLiteral("DefaultAnyChar") : QStringLiteral("DefaultOneChar"),
                                                any ? QStringLiteral("*") : QStringLiteral("?")).left(1));
        });
    }
    // Filtered so that the Enter key can start the search instead of adding a line.
    SearchTerm->installEventFilter(this);
    // The parts of a panel must be watched one by one, since a click goes to the widget under the
    // mouse. For the text box, clicks arrive at its viewport while focus changes arrive at the box
    // itself, so both are filtered.
    for (int n = 0; n < 10; ++n) {
        for (QWidget* part : {static_cast<QWidget*>(WVPanel[n]), static_cast<QWidget*>(WVImage[n]),
                              static_cast<QWidget*>(WVScore[n]), WVResult[n]->viewport()})
            part->installEventFilter(this);
        WVResult[n]->installEventFilter(this);
    }
    // The Web View page itself receives the Up and Down keys that move the selection between
    // panels.
    ViewPages->widget(0)->installEventFilter(this);
    g_window = this;
}

// The result array is shared and outlives the window; emptying it keeps these matches from being
// taken for those of the next window.
TQSSearch::~TQSSearch() {
    ResultsArray().clear();
}

// Sets the wait cursor and m_busy for one scope. The earlier value of m_busy is remembered so that
// scopes can be nested.
TQSSearch::BusyWait::BusyWait(TQSSearch* window) : m_window(window), m_wasBusy(window->m_busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_window->m_busy = true;
}

TQSSearch::BusyWait::~BusyWait() {
    // Puts back the earlier value rather than false: when the caller was already busy, it has to
    // stay so after an inner wait ends.
    m_window->m_busy = m_wasBusy;
    QApplication::restoreOverrideCursor();
}

// ---- showing and closing ----

void TQSSearch::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for example when the window is restored
    // from minimized. Preparing again then would throw away the user's search, so only a show made
    // by the program resets the window.
    if (!event->spontaneous()) ui::RunGuarded(this, [&] { prepareShow(); });
}

// Brings every page to its starting state, then lays the saved layout over it. m_busy is set for
// the whole run because setting the controls fires their handlers.
void TQSSearch::prepareShow() {
    m_busy = true;
    m_resultsReady = false;
    clearWebPanels();
    clearListPresentation();
    OptionPages->setCurrentIndex(0);
    // Each entry carries its engine value as item data, and copyOptionsToMaster reads that data.
    // The entries can therefore be reordered or reworded without changing what is sent to the
    // engine.
    UserSearchMode->clear();
    UserSearchMode->addItem(QStringLiteral("Start a new search"), int(smSearch));
    UserSearchMode->addItem(QStringLiteral("Widen the current search"), int(smWiden));
    UserSearchMode->addItem(QStringLiteral("Narrow the current search"), int(smNarrow));
    UserSearchLogic->clear();
    UserSearchLogic->addItem(QStringLiteral("containing ALL of the words"), int(slAnd));
    UserSearchLogic->addItem(QStringLiteral("containing ANY of the words"), int(slOr));
    UserSearchLogic->addItem(QStringLiteral("containing the exact PHRASE"), int(slPhrase));
    UserSearchLogic->addItem(QStringLiteral("containing the first word NEAR the second word"), int(slNear));
    UserSearchLogic->addItem(QStringLiteral("containing words SOUNDING LIKE the words"), int(slLike));
    UserSearchLogic->addItem(QStringLiteral("NOT containing the words"), int(slNot));
    UserSearchLogic->addItem(QStringLiteral("using a logical (Boolean) expression"), int(slExpression));
    UserSearchMode->setCurrentIndex(0);
    UserSearchLogic->setCurrentIndex(0);

    ViewList->clear();
    TViewControl* views = m_search.Views;
    for (int v = 0; views && v < views->GetViewCount(); ++v) {
        // Views that cannot be searched get no row, so row and view number drift apart: if view 1
        // is skipped, row 1 holds view 2. That is why the view number is stored in the item.
        if (!views->GetViewIsSearchable(v)) continue;
        auto* item = new QListWidgetItem(views->GetViewName(v), ViewList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setData(Qt::UserRole, v);
        item->setIcon(viewIcon(v, false));
    }
    // The toggled signal comes only on a real change. Going on and then off makes the handler run
    // with false whatever the state was before, which disables the dependent controls; setting an
    // already clear box to false would do nothing. The same pairs follow for RankResults and
    // MoreThanMatch.
    DoTimeOut->setChecked(true);
    DoTimeOut->setChecked(false);
    HaltSearchAsk->setChecked(true);
    RankResults->setChecked(true);
    RankResults->setChecked(false);
    RankByCount->setChecked(true);
    MoreThanMatch->setChecked(true);
    MoreThanMatch->setChecked(false);
    MatchAsk->setChecked(true);
    DisplayNotes->setChecked(true);
    const auto pref = [](const char* variable, const char* def) {
        return core::ReadRegString(QStringLiteral("Preferences"), QStringLiteral("QuickSearch"), QStringLiteral("SearchOption"),
                                   QLatin1String(variable), QLatin1String(def)).left(1);
    };
    WC_AnyChar->setEditText(pref("DefaultAnyChar", "*"));
    WC_OneChar->setEditText(pref("DefaultOneChar", "?"));

    if (UserPrefs().RestoreScreenLayout) {
        // The two numbers are the default height and width, equal to the size set in the
        // constructor.
        core::RestoreFormPosition(this, kKey, 498, 648);
        // Reads one saved number; a negative value counts as damaged and gives the default.
        const auto ri = [](const char* key2, const char* variable, int def) {
            const int v = core::ReadRegInt(kForm, kKey, QLatin1String(key2), QLatin1String(variable), def);
            return v < 0 ? def : v;
        };
        if (auto* splitter = findChild<QSplitter*>(QStringLiteral("ListSplitter"))) {
            const int h = ri("Layout", "ResultTextHeight", 75);
            // The preview gets its saved height and the list the rest, but at least 50. With a
            // splitter height of 400 and 75 saved, the list gets 325; with a height of 100, it is
            // given 50 instead of 25.
            splitter->setSizes({std::max(splitter->height() - h, 50), h});
        }
        // The saved indexes are clamped because the table may hold anything: a stored 7 becomes
        // page 1 here, and entry 2 in the combo boxes below.
        ViewPages->setCurrentIndex(std::clamp(ri("Layout", "ViewPageIndex", 0), 0, 1));
        OnGoTo->setCurrentIndex(std::clamp(ri("DisplayOptions", "OnGoTo", 0), 0, 2));
        ClipCopyOptions->setCurrentIndex(std::clamp(ri("DisplayOptions", "OnClipboardCopy", 0), 0, 2));
        DefaultSortOrder->setCurrentIndex(std::clamp(ri("DisplayOptions", "DefaultSortOrder", 0), 0, 2));
    } else {
        core::CenterOnScreen(this);
        ViewPages->setCurrentIndex(1);
    }
    // Has to be set by hand, as the handler of the combo box returned early while m_busy was set.
    m_sortColumn = DefaultSortOrder->currentIndex();
    WebScroll->verticalScrollBar()->setValue(0);
    // Must come before updateActions, which keeps A_Search disabled while the window is busy.
    m_busy = false;
    updateActions();
    // Comes last because the toggles above moved the focus to their number boxes.
    SearchTerm->setFocus();
}

// Saves the layout whatever the RestoreScreenLayout preference says; that preference only decides
// whether prepareShow reads it back.
void TQSSearch::closeEvent(QCloseEvent* event) {
    ui::RunGuarded(this, [&] {
        const core::SettingsLayoutWrites layout;  // another program's newer rows stand
        core::SaveFormPosition(this, kKey);
        if (auto* splitter = findChild<QSplitter*>(QStringLiteral("ListSplitter")))
            core::WriteRegInt(kForm, kKey, QStringLiteral("Layout"), QStringLiteral("ResultTextHeight"), splitter->sizes().value(1));
        core::WriteRegInt(kForm, kKey, QStringLiteral("Layout"), QStringLiteral("ViewPageIndex"), ViewPages->currentIndex());
        core::WriteRegInt(kForm, kKey, QStringLiteral("DisplayOptions"), QStringLiteral("OnGoTo"), OnGoTo->currentIndex());
        core::WriteRegInt(kForm, kKey, QStringLiteral("DisplayOptions"), QStringLiteral("OnClipboardCopy"),
                          ClipCopyOptions->currentIndex());
        core::WriteRegInt(kForm, kKey, QStringLiteral("DisplayOptions"), QStringLiteral("DefaultSortOrder"),
                          DefaultSortOrder->currentIndex());
    });
    // From here to the destruction, signals and delayed timers may still arrive. The handlers that
    // check m_busy then do nothing.
    m_busy = true;
    QWidget::closeEvent(event);
}

// ---- presentations ----

QIcon TQSSearch::viewIcon(int view, bool large) const {
    if (!m_search.Views) return {};
    const QImage image = large ? m_search.Views->GetViewLargeIcon(view) : m_search.Views->GetViewSmallIcon(view);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// Page 0 of ViewPages is the Web View, page 1 the list.
bool TQSSearch::webViewShown() const { return ViewPages->currentIndex() == 0; }
bool TQSSearch::searchPageShown() const { return OptionPages->currentIndex() == 0; }

// Empties all ten panels and drops the selection. An empty score text is also the sign of an
// unused panel, which SelectPanel tests, so it must be cleared here. ShowWebPage calls this too
// and takes the stale flag back once it has filled the page.
void TQSSearch::clearWebPanels() {
    for (int n = 0; n < 10; ++n) {
        WVResult[n]->clear();
        WVResult[n]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        WVResult[n]->setEnabled(false);
        WVImage[n]->clear();
        WVScore[n]->clear();
        WVShape[n]->hide();
    }
    m_selectedPanel = 0;
    m_webStale = true;
}

// The context menu is switched off along with the rows; fillList turns it on again when there is
// something to act on.
void TQSSearch::clearListPresentation() {
    ResultsList->clear();
    ResultsList->setContextMenuPolicy(Qt::NoContextMenu);
    ResultIcon->hide();
    ResultText->clear();
    m_listStale = true;
}

// Works out which actions are allowed from the present state alone, so it can be called after any
// change. It must be called after changes to m_busy, m_resultsReady, the selection or the page
// shown, as nothing else keeps these actions in step.
void TQSSearch::updateActions() {
    const bool searchPage = searchPageShown();
    const bool results = m_resultsReady && !ResultsArray().empty();
    const bool web = webViewShown();
    // Blanks, tabs and line ends alone give no word; any other character may be one (a
    // no-break space is a word character of the index).
    const QString text = typedText(*SearchTerm);
    const bool words = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n';
    });
    A_Search->setEnabled(searchPage && words && !m_busy);
    // Each page has its own idea of a selection: a panel number from 1 to 10 in the Web View, with
    // 0 for none, and the selected rows in the list.
    const bool selected = web ? m_selectedPanel > 0 : !ResultsList->selectedItems().isEmpty();
    A_ClipCopy->setEnabled(searchPage && results && selected);
    A_GoTo->setEnabled(searchPage && results && selected);
    A_Export->setEnabled(searchPage && results && selected && !web);
    A_SelectAll->setEnabled(searchPage && results && !web);
    A_SelectNone->setEnabled(searchPage && results && !web);
}

// Finds the branch, takes its NodeType as view number and reads the Note of the same NodeID from
// that View's table. An empty answer has two meanings that `located` tells apart: the record was
// not found, or it was found but has no note. viewOut and titleOut are written only on success, so
// callers must not rely on them before checking `located`.
QString TQSSearch::noteLine(int nodeID, bool* located, int* viewOut, QString* titleOut) {
    if (located) *located = false;
    // Read from the table files, the tables left where they stand: locating the branch would
    // move them, and a View table holding someone's edit would post it.
    TMainDataMod& data = m_search.Data();
    if (nodeID <= 0 || !data.Hierarchy->Active()) return {};
    const QString key = QStringLiteral("NodeID");
    db::KeyedReader branch(*data.Hierarchy, key, {QStringLiteral("NodeType"), QStringLiteral("NodeName")});
    if (!branch.Read(nodeID)) return {};
    const int view = int(branch.Integer(0));
    const QString title = branch.Text(1).toString();
    // The number comes from a table and may not fit the Views at hand, so it is checked before it
    // is used as an index.
    if (!m_search.Views || view < 0 || view >= m_search.Views->GetViewCount()) return {};
    TtsTable* table = m_search.Views->GetViewTable(view);
    if (!table || !table->Active()) return {};
    const bool hasNote = table->FindField(QStringLiteral("Note")) != nullptr;
    // The record is looked up even if the table has no Note field, because `located` must tell
    // whether the record exists.
    db::KeyedReader record(*table, key, hasNote ? QStringList{QStringLiteral("Note")} : QStringList());
    if (!record.Read(nodeID)) return {};
    if (located) *located = true;
    if (viewOut) *viewOut = view;
    if (titleOut) *titleOut = title;
    if (!hasNote || record.IsNull(0)) return {};
    // The rich text becomes one line: the lines "red" and "blue" give "red blue". Control
    // characters left over, such as tabs, are turned into blanks below.
    QString text = richtext::RtfToPlainLines(record.Text(0).toUtf8()).join(u' ');
    for (QChar& c : text)
        if (c.unicode() < 32) c = u' ';
    return text;
}

// Says something only when matches were held back. With a limit of 50 and 50 rows it reads "First
// 50 matches displayed"; with 30 rows, or with no limit, it stays empty.
QString TQSSearch::listStatus() const {
    if (m_displayLimit == 0) return QStringLiteral("Matches not displayed");
    if (m_displayLimit != kAll && ResultsList->topLevelItemCount() >= m_displayLimit)
        return QStringLiteral("First ") + QString::number(m_displayLimit) + QStringLiteral(" matches displayed");
    return {};
}

QString TQSSearch::webStatus() const {
    const int count = int(ResultsArray().size());
    if (count == 0) return {};
    // m_webTop counts from 0 while the text counts from 1: a top of 10 among 34 matches gives
    // "Displaying 11 to 20".
    return QStringLiteral("Displaying ") + QString::number(m_webTop + 1) + QStringLiteral(" to ") +
           QString::number(std::min(m_webTop + 10, count));
}

QString TQSSearch::StatusText(int panel) const { return panel == 0 ? StatusPanel0->text() : StatusPanel1->text(); }

// Hands all settings of the pages to the engine. RunSearch calls it right before ExecuteSearch, so
// changes made to the controls later do not touch a search under way.
void TQSSearch::copyOptionsToMaster() {
    TtsSearch* master = m_search.tsSearchMaster;
    const QString any = WC_AnyChar->currentText().left(1);
    const QString one = WC_OneChar->currentText().left(1);
    // The box may be empty, and taking its first character would then fail; a blank is sent
    // instead.
    master->SetAnyChar(any.isEmpty() ? QChar(u' ') : any[0]);
    master->SetOneChar(one.isEmpty() ? QChar(u' ') : one[0]);
    master->SetNearWord(NearCount->value());
    if (RankResults->isChecked()) {
        // The user's limit applies only when RankOnly is checked. With ranking on but RankOnly
        // off, the fixed limit is used.
        master->SetRankLimit(RankOnly->isChecked() ? unsigned(RankCountLimit->value()) : 8000u);
        master->SetRankMode(RankByPercent->isChecked() ? rmPercent : RankByPresence->isChecked() ? rmPresense : rmCount);
    } else {
        master->SetRankMode(rmNone);
        master->SetRankLimit(0);
    }
    // The engine gets milliseconds: 5 seconds become 5000, and 0 stands for a box that is not
    // checked.
    master->SetTimeLimit(DoTimeOut->isChecked() ? TimeOutSeconds->value() * 1000 : 0);
    master->SetSearchFor(typedText(*SearchTerm));
    master->SetSearchLogic(TSearchLogic(UserSearchLogic->currentData().toInt()));
    master->SetSearchMode(TSearchMode(UserSearchMode->currentData().toInt()));
    QStringList tokens;
    core::GetLogicTokens(tokens);
    master->SetTokens(tokens);
    const int count = m_search.Views ? m_search.Views->GetViewCount() : 0;
    // One flag for each View, not for each row of ViewList. All start as false, so a View without
    // a row is left out of the search.
    m_search.SearchViewFlags.assign(size_t(count), false);
    for (int i = 0; i < ViewList->count(); ++i) {
        const int v = ViewList->item(i)->data(Qt::UserRole).toInt();
        if (v >= 0 && v < count) m_search.SearchViewFlags[size_t(v)] = ViewList->item(i)->checkState() == Qt::Checked;
    }
}

// Tells how many matches to present: kAll for no limit, 0 for none. With 250 matches and a maximum
// of 100, MatchLimitOnly gives 100, while MatchAsk gives kAll on Yes and 0 on any other answer.
// The comparison is strict, so exactly 100 matches pass without a question.
int TQSSearch::matchLimit(int matchCount) {
    int limit = kAll;
    if (MoreThanMatch->isChecked() && matchCount > MaxMatchDisplay->value()) {
        if (MatchAsk->isChecked()) {
            const ui::Button answer = ui::Message(
                QStringLiteral("There are more than ") + QString::number(MaxMatchDisplay->value()) +
                    QStringLiteral(" matches. Do you want to see these matches?"),
                ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No, 10074);
            if (answer != ui::Button::Yes) limit = 0;
        } else if (MatchLimitOnly->isChecked()) {
            limit = MaxMatchDisplay->value();
        } else {
            limit = 0;
        }
    }
    // The rank limit can only lower the result: 100 becomes 40 if the rank limit is 40, but a
    // limit of 0 chosen above stays.
    if (RankOnly->isChecked() && RankCountLimit->value() < limit) limit = RankCountLimit->value();
    return limit;
}

// Runs one search from the controls to the page in view. The steps depend on each other: old
// results are dropped before the engine starts, options are copied before the search, and the
// matches are collected while the file snapshots are still held.
void TQSSearch::RunSearch() {
    if (!m_search.Views) return;
    // Puts the window back in order on every way out, including the early return after a failed
    // search and an exception. It restores exactly one override cursor, so the code below must
    // have exactly one set whenever it can leave.
    struct Finish {
        TQSSearch* self;
        ~Finish() {
            self->m_busy = false;
            QApplication::restoreOverrideCursor();
            self->A_HaltSearch->setEnabled(false);
            self->updateActions();
            self->A_WVSort->setEnabled(!ResultsArray().empty());
        }
    } finish{this};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Until a new answer is there, handlers must not sort or show the old one.
    m_resultsReady = false;
    for (QAction* a : {A_Search, A_GoTo, A_ClipCopy, A_Export, A_SelectAll, A_SelectNone, A_WVFirst, A_WVPrior, A_WVNext,
                       A_WVLast, A_WVSort, A_Help})
        a->setEnabled(false);
    A_HaltSearch->setEnabled(true);
    m_busy = true;
    StatusPanel1->setText(QStringLiteral("Searching..."));
    ResultsArray().clear();
    ResultsList->clear();
    clearWebPanels();
    // Marks the list stale, as clearWebPanels does for the Web View. Whichever page is not filled
    // at the end stays marked.
    clearListPresentation();
    copyOptionsToMaster();
    // the files' snapshots from the search to the collection of its answer
    std::optional<core::SearchReads> reads(std::in_place, m_search);
    // The callback receives a position in the search text and selects the character there. The
    // position is capped at the text length because a cursor position beyond the end is not valid.
    const bool ok = core::ExecuteSearch(m_search, [this](int selStart) {
        QTextCursor c = SearchTerm->textCursor();
        c.setPosition(std::min(selStart, int(SearchTerm->toPlainText().size())));
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        SearchTerm->setFocus();
        SearchTerm->setTextCursor(c);
        SearchTerm->viewport()->update();
    });
    A_HaltSearch->setEnabled(false);
    A_Help->setEnabled(true);
    const int matchCount = m_search.QS_Controller->GetMatchCount();
    StatusPanel0->setText(QStringLiteral("Matches: ") + QString::number(matchCount));
    // The controller's count is replaced by 0, and m_resultsReady stays false, so the result
    // actions remain disabled. Leaving here also releases the snapshots.
    if (!ok) {
        StatusPanel1->clear();
        StatusPanel0->setText(QStringLiteral("Matches: 0"));
        return;
    }
    m_resultsReady = true;
    // The engine is done and matchLimit may ask the user a question, so the busy state and the
    // wait cursor are lifted first. The cursor is set again after the answer to keep the count
    // right for Finish.
    m_busy = false;
    StatusPanel1->setText(QStringLiteral("Processing matches..."));
    QApplication::restoreOverrideCursor();
    m_displayLimit = matchLimit(matchCount);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    core::CollectFirstSearchResults(m_search, *m_search.Views, ResultsArray(), m_displayLimit);
    // Released before the pages are filled, since the matches are now in ResultsArray and showing
    // them can take a while.
    reads.reset();
    const int found = int(ResultsArray().size());
    // A plus sign means that the limit was reached. With a limit of 50 and 50 collected it reads
    // "50+"; 30 collected without a limit gives "30". With a limit of 0 nothing was collected, so
    // the maximum is shown instead, for example "100+".
    StatusPanel0->setText(QStringLiteral("Matches: ") +
                          (m_displayLimit == 0 ? QString::number(MaxMatchDisplay->value()) : QString::number(found)) +
                          (found == m_displayLimit ? QStringLiteral("+") : QString()));
    if (!webViewShown()) {
        fillList();
    } else {
        const core::TResultSortKey key = webKey(DefaultSortOrder->currentIndex());
        // ShowWebPage shows the array in the order it stands, so it is sorted first. Both bounds
        // are inclusive, hence found - 1 and the check for an empty array.
        if (!ResultsArray().empty()) core::SortResults(ResultsArray(), 0, found - 1, key);
        (key == core::rsViewType ? A_SortType : key == core::rsScore ? A_SortScore : A_SortKey)->setChecked(true);
        ShowWebPage(0);
    }
}

// Rebuilds the rows from ResultsArray, sorts them and selects the first one.
void TQSSearch::fillList() {
    const bool wasBusy = m_busy;
    // Keeps the handler of currentItemChanged quiet while rows come and go. The earlier value is
    // put back before the first row is selected.
    m_busy = true;
    ResultsList->setUpdatesEnabled(false);
    ResultsList->clear();
    for (const TResultRec& r : ResultsArray()) {
        auto* item = new ResultItem(ResultsList);
        item->setText(0, QStringLiteral(" "));
        item->Image = m_search.Views ? m_search.Views->GetIconImageIndex(m_search.Views->GetViewGlyphIndex(r.ViewIndex)) : 0;
        item->setIcon(0, viewIcon(r.ViewIndex, false));
        // The branch number travels with the row, because after sorting the row's place no longer
        // matches its place in ResultsArray.
        item->setData(0, Qt::UserRole, r.NodeID);
        item->setText(1, r.NodeName);
        // Padded for display only; the sort key trims the blanks off again.
        item->setText(2, core::PadLeft(QString::number(r.Score), 4, u' '));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    ResultsList->setUpdatesEnabled(true);
    m_busy = wasBusy;
    if (ResultsList->topLevelItemCount() == 0) {
        clearListPresentation();
    } else {
        StatusPanel1->setText(QStringLiteral("Sorting matches..."));
        SortListColumn(m_sortColumn);
        ResultsList->setContextMenuPolicy(Qt::ActionsContextMenu);
        // Fetched after the sort, so it is the top row as the user sees it.
        QTreeWidgetItem* first = ResultsList->topLevelItem(0);
        ResultsList->setCurrentItem(first);
        first->setSelected(true);
        showListPreview(first);
    }
    updateActions();
    StatusPanel1->setText(listStatus());
    // Set at the very end because clearListPresentation marks the list stale. Without this an
    // empty answer would be built anew at each switch of the page.
    m_listStale = false;
}

// Sorts the rows and marks the column in its header. The order passed is ascending for all
// columns; the descending order of the scores comes from ResultItem's comparison.
void TQSSearch::SortListColumn(int column) {
    column = std::clamp(column, 0, 2);
    ResultsList->sortItems(column, Qt::AscendingOrder);
    QTreeWidgetItem* header = ResultsList->headerItem();
    for (int c = 0; c < 3; ++c) {
        QString caption = header->text(c);
        // The last character of a caption is a slot for the mark: "Score " becomes "Score" plus
        // the bullet when its column is sorted, and gets the blank back afterwards. A caption must
        // therefore end in a spare character, or its last letter is replaced.
        if (caption.endsWith(kBullet)) caption = caption.left(caption.size() - 1) + QStringLiteral(" ");
        if (c == column) caption = caption.left(caption.size() - 1) + kBullet;
        header->setText(c, caption);
    }
    m_sortColumn = column;
}

// Shows icon and note of one row. The note is read from the tables each time, not kept in the row.
void TQSSearch::showListPreview(QTreeWidgetItem* item) {
    const int nodeID = item->data(0, Qt::UserRole).toInt();
    bool located = false;
    int view = -1;
    const QString note = noteLine(nodeID, &located, &view);
    if (located) {
        ResultIcon->setPixmap(viewIcon(view, true).pixmap(20, 20));
        ResultIcon->show();
    }
    ResultText->clear();
    if (DisplayNotes->isChecked() && located) ResultText->append(note);
    // Brings the start of a long note into view after the append.
    ResultText->moveCursor(QTextCursor::Start);
}

// Fills the ten panels for direction 0 first, 1 prior, 2 next, and any other value last. The
// panels are cleared first, so moving to another page also drops the selection.
void TQSSearch::ShowWebPage(int direction) {
    const BusyWait busy(this);
    // declared after the wait, so that painting resumes before the cursor is put back
    const base::ScopeExit paint([this] { WebScroll->setUpdatesEnabled(true); });
    WebScroll->setUpdatesEnabled(false);
    clearWebPanels();
    const int count = int(ResultsArray().size());
    if (count > 0) {
        switch (direction) {
        case 0: m_webTop = 0; break;
        case 1: m_webTop = std::max(m_webTop - 10, 0); break;
        // If fewer than nine matches would remain, the page is moved back to show a full ten. With
        // 25 matches, Next from 10 gives 20, only 5 remain, and the top becomes 15; with 29
        // matches 9 remain and the top stays at 20. The lower bound of 0 serves answers with fewer
        // than ten matches.
        case 2:
            m_webTop += 10;
            if (count - m_webTop < 9) m_webTop = std::max(count - 10, 0);
            break;
        default: m_webTop = std::max(count - 10, 0); break;
        }
    } else {
        m_webTop = 0;
    }
    A_WVFirst->setEnabled(m_webTop != 0);
    A_WVPrior->setEnabled(m_webTop != 0);
    A_WVNext->setEnabled(m_webTop + 10 < count);
    A_WVLast->setEnabled(m_webTop + 10 < count);
    // Ends early on a short page; the panels left over stay empty and disabled.
    for (int n = 0; n < 10 && m_webTop + n < count; ++n) {
        const TResultRec& r = ResultsArray()[size_t(m_webTop + n)];
        WVResult[n]->setEnabled(true);
        bool located = false;
        QString title;
        const QString note = noteLine(r.NodeID, &located, nullptr, &title);
        // The record may be gone from the tables since the search. Its panel then stays without a
        // score, so SelectPanel will not select it.
        if (!located) continue;
        // Title and note are escaped because the box reads HTML: a title with "<" or "&" would
        // otherwise be taken as markup.
        WVResult[n]->setHtml(QStringLiteral("<b><font color=\"blue\">") + title.toHtmlEscaped() + QStringLiteral("</font></b>") +
                             (DisplayNotes->isChecked() && !note.isEmpty() ? QStringLiteral("<br>") + note.toHtmlEscaped()
                                                                           : QString()));
        WVImage[n]->setPixmap(viewIcon(r.ViewIndex, true).pixmap(32, 32));
        WVScore[n]->setText(QString::number(r.Score));
        WVResult[n]->moveCursor(QTextCursor::Start);
    }
    WebScroll->ensureWidgetVisible(WVPanel[0]);
    StatusPanel1->setText(webStatus());
    // clearWebPanels set the flag at the start of this method; the page now matches ResultsArray.
    m_webStale = false;
    updateActions();
}

// Reorders ResultsArray itself and starts again at the first page. The list is not affected, since
// its rows are copies with their own sorting.
void TQSSearch::SortWebView(core::TResultSortKey key) {
    StatusPanel1->setText(QStringLiteral("Sorting matches..."));
    if (!ResultsArray().empty()) core::SortResults(ResultsArray(), 0, int(ResultsArray().size()) - 1, key);
    m_webTop = 0;
    ShowWebPage(0);
    (key == core::rsViewType ? A_SortType : key == core::rsScore ? A_SortScore : A_SortKey)->setChecked(true);
}

// Fills the page just opened if its results are out of date, so a search pays only for the pages
// looked at. A page already filled is kept as it is, with its selection.
void TQSSearch::switchedViewPage() {
    updateActions();
    if (m_resultsReady) {
        if (webViewShown() && m_webStale) {
            SortWebView(core::rsViewType);
            if (m_selectedPanel > 0) WebScroll->ensureWidgetVisible(WVPanel[m_selectedPanel - 1]);
        } else if (!webViewShown() && m_listStale) {
            StatusPanel1->setText(QStringLiteral("Processing matches..."));
            fillList();
        }
    }
    StatusPanel1->setText(webViewShown() ? webStatus() : listStatus());
}

// Moves the selection to a panel from 1 to 10. Any other number, or a panel without a match,
// leaves nothing selected. The arrays count from 0, hence the panel - 1 throughout.
void TQSSearch::SelectPanel(int panel) {
    if (panel == m_selectedPanel || ResultsArray().empty()) return;
    if (m_selectedPanel > 0) {
        WVShape[m_selectedPanel - 1]->hide();
        WVResult[m_selectedPanel - 1]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_selectedPanel = 0;
    if (panel >= 1 && panel <= 10 && !WVScore[panel - 1]->text().isEmpty()) {
        m_selectedPanel = panel;
        QFrame* shape = WVShape[panel - 1];
        // The frame is fitted each time, as the panel may have changed its size since it was last
        // shown.
        shape->setGeometry(WVPanel[panel - 1]->rect());
        shape->show();
        shape->raise();
        WVResult[panel - 1]->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        WebScroll->ensureWidgetVisible(WVPanel[panel - 1]);
    }
    updateActions();
}

// Handles the keys of the search box, the arrow keys of the Web View, and focus loss and clicks in
// the panels. Returning true swallows the event; everything else goes on to the widget.
bool TQSSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SearchTerm && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (A_Search->isEnabled()) A_Search->trigger();
            // Swallowed even when the search is not allowed, so Enter never puts a line break into
            // the search text.
            return true;
        }
    }
    // Up and Down act only when a panel is selected and stop at panels 1 and 10; they do not turn
    // the page.
    if (watched == ViewPages->widget(0) && event->type() == QEvent::KeyPress && m_selectedPanel > 0) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up && m_selectedPanel > 1) {
            SelectPanel(m_selectedPanel - 1);
            return true;
        }
        if (key->key() == Qt::Key_Down && m_selectedPanel < 10) {
            SelectPanel(m_selectedPanel + 1);
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        for (QTextEdit* edit : WVResult)
            if (watched == edit) {
                // UM_RESULTEXIT: once the focus has moved on, the edit shows its start again.
                QPointer<QTextEdit> target(edit);
                // Delayed until the current event is finished. By then the box may be gone or a
                // new search may be running, which is why the pointer and the state are checked
                // inside the timer and not before.
                QTimer::singleShot(0, this, [this, target] {
                    if (!target || m_busy || !webViewShown() || !searchPageShown()) return;
                    target->setUpdatesEnabled(false);
                    target->moveCursor(QTextCursor::Start);
                    target->ensureCursorVisible();
                    target->setUpdatesEnabled(true);
                });
            }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        QVariant tag = w ? w->property("Tag") : QVariant();
        // The viewport of a text box carries no Tag of its own, so the parent's is used. The tag
        // is the panel number.
        if (!tag.isValid() && w && w->parentWidget()) tag = w->parentWidget()->property("Tag");
        if (tag.isValid() && !m_busy) {
            const int panel = tag.toInt();
            ui::RunGuarded(this, [&] {
                SelectPanel(panel);
                // The panel is selected first, because the menu's actions work on the selection.
                // The menu opens only if that succeeded, so an empty panel shows none.
                if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && m_selectedPanel == panel) {
                    QMenu menu(this);
                    menu.addActions({A_GoTo, A_ClipCopy, A_Export});
                    menu.exec(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                }
            });
            // Checked afresh, since a command from the menu may have changed the selection. A
            // click in the text gives the focus to the text box; a click elsewhere gives it to the
            // page, where the Up and Down keys are handled.
            if (m_selectedPanel == panel && panel > 0) {
                if (w == WVResult[panel - 1]->viewport()) WVResult[panel - 1]->setFocus();
                else ViewPages->widget(0)->setFocus();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace core {

// Null when no search window is open.
TQSSearch* QuickSearchWindow() { return g_window.data(); }

// Brings an open window to the front, with its search and results intact, or creates a new one.
// For an open window the two arguments are not used. The caller does not own the window returned.
TQSSearch* ShowQuickSearch(TSearchData& search, QWidget* owner) {
    if (TQSSearch* w = g_window.data()) {
        if (w->isMinimized()) w->showNormal();
        w->raise();
        w->activateWindow();
        return w;
    }
    auto* w = new TQSSearch(search, owner);
    w->show();
    return w;
}

// Registers the commands and fills the hooks that other parts call. The reference to `search` is
// kept in the lambdas, so it must live as long as they can be called. The main form is held by a
// guarded pointer that turns null if the form goes first.
void InstallSearchCommands(TSearchData& search, QWidget* mainForm) {
    QPointer<QWidget> owner(mainForm);
    RegisterCommand(QStringLiteral("A_ViewSearch"), [&search, owner] { ShowQuickSearch(search, owner); });
    ViewLayer().CloseSearchWindows = [] {
        if (TQSSearch* w = g_window.data()) {
            w->close();
            // Closing only schedules the deletion. Sending the event at once makes sure the window
            // is destroyed, and its results cleared, before the caller goes on.
            QCoreApplication::sendPostedEvents(w, QEvent::DeferredDelete);
        }
    };
    ViewLayer().PrepareSearch = [&search] { PrepareSearch(search); };
    RegisterCommand(QStringLiteral("A_EditFind"), [&search, owner] { ShowFindDialog(search, owner, false); });
    RegisterCommand(QStringLiteral("A_RebuildIndex"), [&search, owner] { RunIndexBuild(search, owner, false); });
    RegisterCommand(QStringLiteral("A_RebuildReport"), [&search, owner] { ShowReportRebuild(search, owner); });
}

}  // namespace core
