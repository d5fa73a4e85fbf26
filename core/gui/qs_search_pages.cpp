// The quick search window's pages: the search page (search term, options, results list and
// Web View), the options page and the display page.

#include "core/gui/qs_search.h"

#include "core/gui/internal/qs_search_shared.h"

#include "platform/ui/gui/make.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using core::quick_search::kBullet;

// Builds the search term box, the two search combos and the Web and List View tabs. The A_ actions
// used here must exist beforehand, since the toolbar, the sort menu and the list take them as they
// are. The two combos are left empty.
void TQSSearch::buildSearchPage(QWidget* page) {
    auto* prompt = ui::Make<QLabel>(page, "SearchTermLabel", QStringLiteral("Enter words or phrases to search for"));
    SearchTerm = ui::Make<QPlainTextEdit>(page, "SearchTerm");
    SearchTerm->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Room for two lines of text plus 10 pixels for the frame and margins: a font 16 pixels high
    // gives 42.
    SearchTerm->setFixedHeight(SearchTerm->fontMetrics().height() * 2 + 10);
    prompt->setBuddy(SearchTerm);
    UserSearchMode = ui::Make<QComboBox>(page, "UserSearchMode");
    UserSearchMode->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Keeps the combo at least 24 characters wide, even while it has no items or only short ones.
    UserSearchMode->setMinimumContentsLength(24);
    UserSearchLogic = ui::Make<QComboBox>(page, "UserSearchLogic");
    auto* modeLabel = ui::Make<QLabel>(page, "SearchTypeLabel", QStringLiteral("Search Type"));
    auto* logicLabel = ui::Make<QLabel>(page, "SearchLogicLabel", QStringLiteral("Search for records..."));
    modeLabel->setBuddy(UserSearchMode);
    logicLabel->setBuddy(UserSearchLogic);

    ViewPages = ui::Make<QTabWidget>(page, "ViewPages");
    ViewPages->setTabPosition(QTabWidget::West);
    // Web View.
    auto* web = ui::Make<QWidget>(ViewPages, "WebViewPage");
    // A plain QWidget takes no keyboard focus by default; this lets the page get it by click and
    // by Tab.
    web->setFocusPolicy(Qt::StrongFocus);
    WebScroll = ui::Make<QScrollArea>(web, "WebScroll");
    // Lets the panels follow the width of the scroll area instead of keeping their own size.
    WebScroll->setWidgetResizable(true);
    auto* panels = ui::Make<QWidget>(WebScroll, "WebPanels");
    auto* panelsLayout = new QVBoxLayout(panels);
    panelsLayout->setContentsMargins(0, 0, 0, 0);
    panelsLayout->setSpacing(0);
    // The arrays count from 0, but object names and Tags count from 1, as SelectPanel does: n = 0
    // makes WVPanel1 with Tag 1. Keep the two counts apart when indexing by Tag.
    for (int n = 0; n < 10; ++n) {
        const QByteArray nr = QByteArray::number(n + 1);
        WVPanel[n] = ui::Make<QFrame>(panels, ("WVPanel" + nr).constData());
        // Ten panels without spacing need 700 pixels, so a lower window scrolls.
        WVPanel[n]->setFixedHeight(70);
        // The image, score and text of this panel get the same Tag, so each of them is enough to
        // tell which panel it belongs to.
        WVPanel[n]->setProperty("Tag", n + 1);
        // Without this the panel would not paint its palette's background, and a change of that
        // colour would not show.
        WVPanel[n]->setAutoFillBackground(true);
        // The selection border. It is left out of the panel's grid, so no layout gives it a size
        // or position. Being created before the image, score and text, it lies beneath them in the
        // stacking order.
        WVShape[n] = ui::Make<QFrame>(WVPanel[n], ("WVShape" + nr).constData());
        WVShape[n]->setFrameStyle(QFrame::Box | QFrame::Plain);
        WVShape[n]->setLineWidth(2);
        WVShape[n]->setStyleSheet(QStringLiteral("QFrame { border: 2px solid palette(highlight); }"));
        // Mouse events go past the border, so a click on it is handled as if it were not there.
        WVShape[n]->setAttribute(Qt::WA_TransparentForMouseEvents);
        WVShape[n]->hide();
        WVImage[n] = ui::Make<QLabel>(WVPanel[n], ("WVImage" + nr).constData());
        WVImage[n]->setFixedSize(36, 36);
        WVImage[n]->setAlignment(Qt::AlignCenter);
        WVImage[n]->setProperty("Tag", n + 1);
        WVScore[n] = ui::Make<QLabel>(WVPanel[n], ("WVScore" + nr).constData());
        WVScore[n]->setFixedWidth(36);
        WVScore[n]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        WVScore[n]->setProperty("Tag", n + 1);
        WVResult[n] = ui::Make<QTextEdit>(WVPanel[n], ("WVResult" + nr).constData());
        WVResult[n]->setReadOnly(true);
        WVResult[n]->setFrameStyle(QFrame::NoFrame);
        // Longer text gets no bar; the panel keeps its height and shows what fits.
        WVResult[n]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        WVResult[n]->setProperty("Tag", n + 1);
        auto* inner = new QGridLayout(WVPanel[n]);
        inner->setContentsMargins(4, 4, 4, 4);
        inner->addWidget(WVImage[n], 0, 0);
        inner->addWidget(WVScore[n], 1, 0);
        // The text spans both rows, beside the image above and the score below, and the stretch of
        // column 1 gives it the spare width.
        inner->addWidget(WVResult[n], 0, 1, 2, 1);
        inner->setColumnStretch(1, 1);
        panelsLayout->addWidget(WVPanel[n]);
    }
    // Takes the spare height in a tall window, so the panels stay together at the top.
    panelsLayout->addStretch();
    WebScroll->setWidget(panels);
    auto* webBar = ui::Make<QToolBar>(web, "WebViewToolBar");
    webBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Must stay in step with the action list of the loop below: A_WVFirst gets 200018 and A_WVLast
    // gets 200021.
    const int webTags[] = {200018, 200019, 200020, 200021};
    int t = 0;
    for (QAction* a : {A_WVFirst, A_WVPrior, A_WVNext, A_WVLast}) {
        webBar->addAction(a);
        if (QWidget* w = webBar->widgetForAction(a)) w->setProperty("Tag", webTags[t]);
        // Advances even when an action has no widget, so the following tags still meet their own
        // actions.
        ++t;
    }
    auto* sortMenu = new QMenu(web);
    sortMenu->setObjectName(QStringLiteral("SortMenu"));
    // The menu holds the same QAction objects as the window's members, so enabling, checking or
    // renaming one of them shows here at once.
    sortMenu->addActions({A_SortType, A_SortScore, A_SortKey});
    A_WVSort->setMenu(sortMenu);
    webBar->addAction(A_WVSort);
    if (auto* b = qobject_cast<QToolButton*>(webBar->widgetForAction(A_WVSort))) {
        // Splits the button: its body triggers A_WVSort itself, and only the arrow opens the menu
        // with the three sort orders.
        b->setPopupMode(QToolButton::MenuButtonPopup);
        b->setProperty("Tag", 200022);
    }
    auto* webLayout = new QVBoxLayout(web);
    webLayout->setContentsMargins(0, 0, 0, 0);
    webLayout->addWidget(WebScroll, 1);
    webLayout->addWidget(webBar);
    // The order of the addTab calls fixes the page numbers: Web View is 0 and List View is 1.
    ViewPages->addTab(web, QStringLiteral("Web View"));

    // List View.
    auto* list = ui::Make<QWidget>(ViewPages, "ListViewPage");
    auto* splitter = ui::Make<QSplitter>(list, "ListSplitter", Qt::Vertical);
    ResultsList = ui::Make<QTreeWidget>(splitter, "ResultsList");
    // The results form a flat list, so no room is kept for expand arrows.
    ResultsList->setRootIsDecorated(false);
    // Several rows can be selected at once, and selectedNodeIDs, ClipboardText and ExportResults
    // work on all of them.
    ResultsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ResultsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ResultsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultsList->setHeaderLabels({QStringLiteral(" ") + kBullet, QStringLiteral("Description  "), QStringLiteral("Score  ")});
    // Lets the header report clicks. The widget's own sorting is not switched on here, so a click
    // alone does not reorder the rows.
    ResultsList->header()->setSectionsClickable(true);
    ResultsList->header()->setSortIndicatorShown(false);
    ResultsList->header()->resizeSection(0, 30);
    ResultsList->header()->resizeSection(1, 495);
    ResultsList->header()->resizeSection(2, 60);
    // The description takes what the window leaves, so the score stays in view.
    ResultsList->header()->setStretchLastSection(false);
    // In this mode the user cannot drag the column's width; columns 0 and 2 can still be resized.
    ResultsList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    ResultsList->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    // Qt builds the context menu from the actions added to the list, in the order of the next
    // call, so no menu handler is needed.
    ResultsList->setContextMenuPolicy(Qt::ActionsContextMenu);
    ResultsList->addActions({A_GoTo, A_ClipCopy, A_Export, A_SelectAll, A_SelectNone});
    auto* preview = ui::Make<QFrame>(splitter, "PreviewPanel");
    ResultIcon = ui::Make<QLabel>(preview, "ResultIcon");
    ResultIcon->setFixedWidth(28);
    ResultIcon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ResultIcon->setStyleSheet(QStringLiteral("background: white;"));
    // A hidden widget takes no room in a layout, so the text uses the full width until the icon is
    // shown.
    ResultIcon->hide();
    ResultText = ui::Make<QTextEdit>(preview, "ResultText");
    ResultText->setReadOnly(true);
    // A bar that is always there keeps the text width constant, so lines do not wrap differently
    // for short and long notes.
    ResultText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* previewLayout = new QHBoxLayout(preview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    previewLayout->addWidget(ResultIcon);
    previewLayout->addWidget(ResultText, 1);
    // Both widgets are already children of the splitter; adding them explicitly fixes their order,
    // with the list at index 0 and the preview at index 1.
    splitter->addWidget(ResultsList);
    splitter->addWidget(preview);
    // Only the list has a stretch factor, so height gained when the window grows goes to it and
    // not to the preview.
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({300, 75});
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(splitter);
    ViewPages->addTab(list, QStringLiteral("List View"));

    auto* grid = new QGridLayout;
    grid->addWidget(modeLabel, 0, 0);
    grid->addWidget(logicLabel, 0, 1);
    grid->addWidget(UserSearchMode, 1, 0);
    grid->addWidget(UserSearchLogic, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(prompt);
    layout->addWidget(SearchTerm);
    layout->addLayout(grid);
    // Only the result pages stretch; the term box and the combos keep their heights.
    layout->addWidget(ViewPages, 1);
}

namespace {

/// A number box of 1 to 9999 holding `value`.
QSpinBox* makeCount(QWidget* parent, const char* name, int value) {
    auto* count = ui::Make<QSpinBox>(parent, name);
    // The range has to come before the value: a new spin box ends at 99 and would cut the 100 of
    // RankCountLimit or the 300 of MaxMatchDisplay down to that.
    count->setRange(1, 9999);
    count->setValue(value);
    return count;
}

/// A group whose check box sets a limit: the check box, the number box and the words after
/// it on the first row, then each of `options` on a row of its own.
void layOutLimitGroup(QGroupBox* group, QCheckBox* check, QSpinBox* count, QLabel* after,
                      std::initializer_list<QWidget*> options) {
    auto* grid = new QGridLayout(group);
    grid->addWidget(check, 0, 0);
    grid->addWidget(count, 0, 1);
    grid->addWidget(after, 0, 2);
    int row = 1;
    // Each option spans the three columns that hold the check box, number and label above it. Two
    // options fill rows 1 and 2, three fill rows 1 to 3.
    for (QWidget* option : options) grid->addWidget(option, row++, 0, 1, 3);
    // Column 3 stays empty and takes the spare width, which keeps the check box, number and label
    // next to each other.
    grid->setColumnStretch(3, 1);
}

}  // namespace

// Creates the option controls and gives the number boxes their starting values. No View is listed
// and no check box or radio button is set here; that state has to be filled in separately.
void TQSSearch::buildOptionsPage(QWidget* page) {
    auto* views = ui::Make<QGroupBox>(page, "ViewsGroup", QStringLiteral("Views to Search"));
    ViewList = ui::Make<QListWidget>(views, "ViewList");
    (new QVBoxLayout(views))->addWidget(ViewList);

    auto* timeout = ui::Make<QGroupBox>(page, "TimeoutGroup", QStringLiteral("Search Timeout"));
    DoTimeOut = ui::Make<QCheckBox>(timeout, "DoTimeOut", QStringLiteral("If the search takes longer than"));
    TimeOutSeconds = makeCount(timeout, "TimeOutSeconds", 60);
    // Radio buttons with the same parent exclude each other, so the group box as parent is what
    // makes these two a pair. The rank buttons below and the match buttons on the display page
    // depend on their own group boxes in the same way.
    HaltSearch = ui::Make<QRadioButton>(timeout, "HaltSearch", QStringLiteral("Stop searching"));
    HaltSearchAsk = ui::Make<QRadioButton>(timeout, "HaltSearchAsk", QStringLiteral("Ask if the search should continue"));
    layOutLimitGroup(timeout, DoTimeOut, TimeOutSeconds,
                     ui::Make<QLabel>(timeout, "SecondsLabel", QStringLiteral("seconds...")), {HaltSearch, HaltSearchAsk});

    auto* rank = ui::Make<QGroupBox>(page, "RankGroup", QStringLiteral("Ranked Search"));
    RankResults = ui::Make<QCheckBox>(rank, "RankResults", QStringLiteral("Rank matches by..."));
    RankByCount = ui::Make<QRadioButton>(rank, "RankByCount", QStringLiteral("Count of search words found in the record"));
    RankByPercent = ui::Make<QRadioButton>(rank, "RankByPercent", QStringLiteral("Percentage of search words found in the record"));
    RankByPresence = ui::Make<QRadioButton>(rank, "RankByPresence", QStringLiteral("Presence of each search word in the record"));
    RankOnly = ui::Make<QCheckBox>(rank, "RankOnly", QStringLiteral("Rank only the first"));
    RankCountLimit = makeCount(rank, "RankCountLimit", 100);
    // Laid out by hand because the number box belongs to the last row here, whereas
    // layOutLimitGroup puts it on the first. Rows 0 to 3 span all three columns used by row 4.
    auto* rankGrid = new QGridLayout(rank);
    rankGrid->addWidget(RankResults, 0, 0, 1, 3);
    rankGrid->addWidget(RankByCount, 1, 0, 1, 3);
    rankGrid->addWidget(RankByPercent, 2, 0, 1, 3);
    rankGrid->addWidget(RankByPresence, 3, 0, 1, 3);
    rankGrid->addWidget(RankOnly, 4, 0);
    rankGrid->addWidget(RankCountLimit, 4, 1);
    rankGrid->addWidget(ui::Make<QLabel>(rank, "RankOnlyLabel", QStringLiteral("matches")), 4, 2);
    rankGrid->setColumnStretch(3, 1);

    auto* near = ui::Make<QGroupBox>(page, "NearGroup", QStringLiteral("Proximity Search"));
    NearCount = ui::Make<QSpinBox>(near, "NearCount");
    // Proximity ends at 99 words, so makeCount with its limit of 9999 does not fit here.
    NearCount->setRange(1, 99);
    NearCount->setValue(8);
    auto* nearLayout = new QHBoxLayout(near);
    nearLayout->addWidget(ui::Make<QLabel>(near, "NearLabel", QStringLiteral("\"Near\" is within")));
    nearLayout->addWidget(NearCount);
    nearLayout->addWidget(ui::Make<QLabel>(near, "WordsLabel", QStringLiteral("words")));
    nearLayout->addStretch();

    auto* wild = ui::Make<QGroupBox>(page, "WildGroup", QStringLiteral("Wild Card Characters"));
    WC_AnyChar = ui::Make<QComboBox>(wild, "WC_AnyChar");
    WC_OneChar = ui::Make<QComboBox>(wild, "WC_OneChar");
    for (QComboBox* wc : {WC_AnyChar, WC_OneChar}) {
        // Must come before the next line: a combo box has a line edit only while it is editable,
        // and lineEdit() would otherwise return null.
        wc->setEditable(true);
        // At most one character can be typed, though the field may also be left empty.
        wc->lineEdit()->setMaxLength(1);
        wc->setFixedWidth(48);
    }
    auto* wildLayout = new QFormLayout(wild);
    wildLayout->addRow(QStringLiteral("Any character"), WC_AnyChar);
    wildLayout->addRow(QStringLiteral("One character"), WC_OneChar);

    auto* left = new QVBoxLayout;
    // The list of Views takes the spare height of the left column; the groups below it keep
    // theirs.
    left->addWidget(views, 1);
    left->addWidget(near);
    left->addWidget(wild);
    auto* right = new QVBoxLayout;
    right->addWidget(timeout);
    right->addWidget(rank);
    right->addStretch();
    auto* layout = new QHBoxLayout(page);
    // Equal stretch factors share the spare width evenly between the two columns.
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
}

// Creates the controls for notes, copying, sorting, going to a branch and the List View's match
// limit. The item order of the combos matters, because the code reads their index and not their
// text.
void TQSSearch::buildDisplayPage(QWidget* page) {
    auto* misc = ui::Make<QGroupBox>(page, "MiscGroup", QStringLiteral("Miscellaneous"));
    DisplayNotes = ui::Make<QCheckBox>(misc, "DisplayNotes", QStringLiteral("Display notes if available"));
    (new QVBoxLayout(misc))->addWidget(DisplayNotes);
    ClipCopyOptions = ui::Make<QComboBox>(page, "ClipCopyOptions");
    // ClipboardText and ExportResults test these positions: 0 writes both parts, 1 leaves out the
    // note and 2 leaves out the description. Reordering the items means changing both methods.
    ClipCopyOptions->addItems({QStringLiteral("Copy descriptions and text"), QStringLiteral("Copy descriptions only"),
                               QStringLiteral("Copy text only")});
    DefaultSortOrder = ui::Make<QComboBox>(page, "DefaultSortOrder");
    // The items stand in the order of the List View's columns, so index 2, Score, is also column
    // 2. Keep the two orders alike.
    DefaultSortOrder->addItems({QStringLiteral("View type"), QStringLiteral("Branch title"), QStringLiteral("Score")});
    OnGoTo = ui::Make<QComboBox>(page, "OnGoTo");
    // GoToDetails compares the index with 1 and 2, so a new choice belongs at the end; there it
    // would raise the Explorer as index 0 does.
    OnGoTo->addItems({QStringLiteral("Leave the search form open, bring Explorer to the front"),
                      QStringLiteral("Minimize the search form, bring Explorer to the front"),
                      QStringLiteral("Keep the search form in front")});
    auto* matches = ui::Make<QGroupBox>(page, "MatchesGroup", QStringLiteral("Matches (in List View)"));
    MoreThanMatch = ui::Make<QCheckBox>(matches, "MoreThanMatch", QStringLiteral("If there are more than"));
    MaxMatchDisplay = makeCount(matches, "MaxMatchDisplay", 300);
    MatchAsk = ui::Make<QRadioButton>(matches, "MatchAsk", QStringLiteral("Ask if all matches should be displayed"));
    MatchLimitOnly = ui::Make<QRadioButton>(matches, "MatchLimitOnly", QStringLiteral("Display only the number specified"));
    MatchNone = ui::Make<QRadioButton>(matches, "MatchNone", QStringLiteral("Do not display matches"));
    // The check box, limit and label share row 0, and the three choices for too many matches
    // follow in rows 1 to 3.
    layOutLimitGroup(matches, MoreThanMatch, MaxMatchDisplay,
                     ui::Make<QLabel>(matches, "MatchesLabel", QStringLiteral("List View matches...")),
                     {MatchAsk, MatchLimitOnly, MatchNone});
    auto* exportOptions = ui::Make<QPushButton>(page, "ExportOptionsBtn", QStringLiteral("Export Options..."));
    exportOptions->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("On copy to clipboard... "), ClipCopyOptions);
    form->addRow(QStringLiteral("Default Sort Order"), DefaultSortOrder);
    form->addRow(QStringLiteral("On go to..."), OnGoTo);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(misc);
    layout->addLayout(form);
    layout->addWidget(matches);
    layout->addStretch();
}
