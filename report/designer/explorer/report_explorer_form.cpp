/*
 * Runs a window that browses stored reports: a folder tree, a list showing the chosen folder, and
 * menus, toolbar and status bar that act on one pane or the other. SetReportExplorer has to come
 * before Init, which restores settings, applies the permitted options, builds the tree and opens a
 * folder. From then on most navigation ends in SelectFolder, which aligns tree, list, title and
 * commands. m_treeFocused tells shared commands which pane they act on, and m_building mutes the
 * tree's signals while code changes the tree. Changes go through m_explorer first; the tree is
 * then usually rebuilt and reselected by folder id, because rebuilding destroys the old nodes.
 */
#include "report/designer/explorer/report_explorer_form.h"

#include "report/designer/explorer/explorer_texts.h"
#include "report/designer/explorer/item_list.h"
#include "report/output/dialog_registry.h"
#include "report/page/resource_manager.h"

#include "platform/base/scope_exit.h"
#include "platform/settings/ini_file.h"
#include "platform/ui/cursor.h"
#include "platform/ui/gui/in_place_edit_view.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString text(int n) { return ppGetMessageText(n); }
// Tree nodes carry their folder id under this role, and lookups use it rather than the text, which
// can be edited or translated. The next role holds the recycle bin's "full" flag, so new data on
// these nodes needs a role further up.
constexpr int kFolderRole = Qt::UserRole;
// Section names in the settings file. LoadSettings and SaveSettings share them, so a changed name
// makes previously saved values unreachable and the defaults apply again.
const QString kPosition = QStringLiteral("Explorer Form Position");
const QString kState = QStringLiteral("Explorer Form State");

/// The letter a menu text's "&" marks (lower case); none when it has no mnemonic.
QChar mnemonicOf(const QString& aText) {
    // Stopping one short of the end means a trailing "&" marks nothing. A doubled "&&" is stepped
    // over as a pair, so "A&&&B" skips the first two signs and answers "b".
    for (qsizetype i = 0; i + 1 < aText.size(); ++i) {
        if (aText.at(i) != u'&') continue;
        if (aText.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        return aText.at(i + 1).toLower();
    }
    return {};
}

/// The text without its mnemonic mark ("&&" stays a literal "&").
QString withoutMnemonic(const QString& aText) {
    QString plain;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        // Skipping the sign and then appending what follows handles both cases: "&Open" gives
        // "Open" and "A&&B" gives "A&B". A lone "&" at the very end has no follower and is kept.
        if (aText.at(i) == u'&' && i + 1 < aText.size()) ++i;
        plain += aText.at(i);
    }
    return plain;
}

/// The text with its mnemonic on the first letter not in `aTaken`; unchanged when every letter
/// is taken.
QString markFirstFreeLetter(const QString& aText, const QSet<QChar>& aTaken) {
    const QString plain = withoutMnemonic(aText);
    for (qsizetype i = 0; i < plain.size(); ++i)
        if (plain.at(i).isLetter() && !aTaken.contains(plain.at(i).toLower())) {
            QString marked = plain;
            // Literal signs are doubled again before the mark goes in, which shifts positions, so
            // the insertion point is counted anew. For plain "A&B" with "a" taken, the free letter
            // is at index 2; "A" counts 1 and "&" counts 2, so the mark goes in at 3 and the
            // result is "A&&&B".
            marked.replace(QStringLiteral("&"), QStringLiteral("&&"));
            qsizetype at = 0;
            for (qsizetype k = 0; k < i; ++k) at += plain.at(k) == u'&' ? 2 : 1;
            return marked.insert(at, u'&');
        }
    return aText;
}

/// Gives every item of the menu a mnemonic whatever the language's texts carry. An item that
/// deletes never answers the first letter of another item's text (pressing D for Design must
/// not send a report to the Recycle Bin): its mark moves to a letter of its own. Then each item
/// without a mark takes the first letter of its text that no other item answers.
void giveMnemonics(QMenu* aMenu, const QList<QAction*>& aDeleting) {
    // Separators and items without text are left out. Submenu titles do take part, since a submenu
    // appears in the menu's action list as an ordinary action.
    QList<QAction*> items;
    for (QAction* a : aMenu->actions())
        if (!a->isSeparator() && !a->text().isEmpty()) items << a;
    const auto initialOf = [](const QAction* a) {
        const QString plain = withoutMnemonic(a->text());
        for (QChar c : plain)
            if (c.isLetter()) return c.toLower();
        return QChar();
    };
    // Reads the texts as they are at the time of the call, so marks set earlier in either loop
    // below count as taken. With aInitials the first letters of the other items count too, whether
    // or not they carry a mark.
    const auto lettersOfOthers = [&](const QAction* aItem, bool aInitials) {
        QSet<QChar> taken;
        for (const QAction* other : items)
            if (other != aItem) {
                const QChar m = mnemonicOf(other->text());
                if (!m.isNull()) taken.insert(m);
                if (aInitials && !initialOf(other).isNull()) taken.insert(initialOf(other));
            }
        return taken;
    };
    // Deleting items go first, while the others may still lack marks, and they avoid initials as
    // well. With "Design" and "&Delete" in one menu, "d" is to be avoided, so the second becomes
    // "D&elete" if no other item claims "e".
    for (QAction* d : aDeleting) {
        if (!items.contains(d)) continue;
        const QSet<QChar> avoid = lettersOfOthers(d, true);
        if (mnemonicOf(d->text()).isNull() || avoid.contains(mnemonicOf(d->text())))
            d->setText(markFirstFreeLetter(d->text(), avoid));
    }
    // Existing marks are left alone here; only unmarked items get one, in menu order. If every
    // letter of a text is taken, the item stays without a mark.
    for (QAction* a : items)
        if (mnemonicOf(a->text()).isNull()) a->setText(markFirstFreeLetter(a->text(), lettersOfOthers(a, false)));
}

}  // namespace

namespace report {

void RegisterReportExplorerForm() {
    // The static initializer runs once, however often the function is called. A form class
    // registered earlier is kept, so a program can install its own explorer window before this
    // call.
    static const bool registered = [] {
        if (!ppReportExplorerForm())
            ppRegisterReportExplorerForm([]() -> TppCustomReportExplorer* { return new TppReportExplorerForm(nullptr); });
        return true;
    }();
    (void)registered;
}

}  // namespace report

QString TppReportExplorerForm::SettingsFileName() { return QStringLiteral("Marlisk.ini"); }

// Creates the action without text. Captions come from setCaptions, so they can be set again when
// the language changes.
QAction* TppReportExplorerForm::menuItem(QMenu* aMenu, const char* aName) {
    QAction* a = aMenu->addAction(QString());
    a->setObjectName(QString::fromLatin1(aName));
    return a;
}

// Builds all the widgets and connections but reads no settings and no folders; that waits for
// Init, when an explorer is attached. setCaptions comes last because it writes to nearly
// everything created before it.
TppReportExplorerForm::TppReportExplorerForm(QWidget* aParent) : QDialog(aParent) {
    report::DeclareExplorerTexts();
    setObjectName(QStringLiteral("ppReportExplorerForm"));
    setWindowFlags(Qt::Window);
    setSizeGripEnabled(true);

    // Menus.
    MainMenu = ui::Make<QMenuBar>(this, "MainMenu");
    mniFile = MainMenu->addMenu(QString());
    mniFile->setObjectName(QStringLiteral("mniFile"));
    mniFileOpen = menuItem(mniFile, "mniFileOpen");
    mniFileNew = mniFile->addMenu(QString());
    mniFileNew->setObjectName(QStringLiteral("mniFileNew"));
    mniFileNewFolder = menuItem(mniFileNew, "mniFileNewFolder");
    mniFileNewReport = menuItem(mniFileNew, "mniFileNewReport");
    mniFile->addSeparator();
    mniFileDesign = menuItem(mniFile, "mniFileDesign");
    mniFilePrint = menuItem(mniFile, "mniFilePrint");
    mniFilePrintPreview = menuItem(mniFile, "mniFilePrintPreview");
    mniFile->addSeparator();
    mniFileDelete = menuItem(mniFile, "mniFileDelete");
    mniFileRename = menuItem(mniFile, "mniFileRename");
    mniFile->addSeparator();
    mniFileClose = menuItem(mniFile, "mniFileClose");
    mniView = MainMenu->addMenu(QString());
    mniView->setObjectName(QStringLiteral("mniView"));
    mniViewToolbar = menuItem(mniView, "mniViewToolbar");
    mniViewStatusBar = menuItem(mniView, "mniViewStatusBar");
    mniView->addSeparator();
    mniViewList = menuItem(mniView, "mniViewList");
    mniViewDetails = menuItem(mniView, "mniViewDetails");
    for (QAction* a : {mniViewToolbar, mniViewStatusBar, mniViewList, mniViewDetails}) a->setCheckable(true);
    mniViewToolbar->setChecked(true);
    mniViewStatusBar->setChecked(true);
    mniViewList->setChecked(true);
    // An action group is exclusive by default, so checking List unchecks Details and the other way
    // round.
    auto* viewGroup = new QActionGroup(this);
    viewGroup->addAction(mniViewList);
    viewGroup->addAction(mniViewDetails);
    mniHelp = MainMenu->addMenu(QString());
    mniHelp->setObjectName(QStringLiteral("mniHelp"));
    mniHelpTopics = menuItem(mniHelp, "mniHelpTopics");
    mniHelpAbout = menuItem(mniHelp, "mniHelpAbout");

    // Toolbar.
    tbrExplorer = ui::Make<QWidget>(this, "tbrExplorer");
    auto* toolbar = new QHBoxLayout(tbrExplorer);
    toolbar->setContentsMargins(2, 2, 2, 2);
    toolbar->setSpacing(1);
    auto button = [&](const char* name, const char* icon) {
        auto* b = ui::Make<QToolButton>(tbrExplorer, name);
        b->setIcon(report::ExplorerIcon(QString::fromLatin1(icon)));
        b->setAutoRaise(true);
        b->setIconSize(QSize(16, 16));
        toolbar->addWidget(b);
        m_buttons << b;
        return b;
    };
    spbUpOneLevel = button("spbUpOneLevel", "go-up-symbolic");
    spbNewFolder = button("spbNewFolder", "folder-new-symbolic");
    spbNewReport = button("spbNewReport", "document-new-symbolic");
    spbPrint = button("spbPrint", "document-print-symbolic");
    spbPrintPreview = button("spbPrintPreview", "document-print-preview-symbolic");
    spbDelete = button("spbDelete", "edit-delete-symbolic");
    spbViewList = button("spbViewList", "view-list-symbolic");
    spbViewDetails = button("spbViewDetails", "view-more-horizontal-symbolic");
    spbViewList->setCheckable(true);
    spbViewDetails->setCheckable(true);
    // Auto-exclusive buttons with the same parent form one group. Only these two have the
    // property, so the other toolbar buttons are not drawn into it.
    spbViewList->setAutoExclusive(true);
    spbViewDetails->setAutoExclusive(true);
    spbViewList->setChecked(true);
    toolbar->addStretch(1);

    // Folders and contents.
    splViews = ui::Make<QSplitter>(this, "splViews");
    pnlFolders = ui::Make<QWidget>(splViews, "pnlFolders");
    pnlFolderTitle = ui::Make<QLabel>(pnlFolders, "pnlFolderTitle");
    pnlFolderTitle->setFrameShape(QFrame::Panel);
    pnlFolderTitle->setFrameShadow(QFrame::Raised);
    trvFolders = ui::Make<ui::InPlaceEditView<QTreeWidget>>(pnlFolders, "trvFolders");
    trvFolders->setHeaderHidden(true);
    trvFolders->setDragEnabled(true);
    trvFolders->setAcceptDrops(true);
    trvFolders->setDragDropMode(QAbstractItemView::DragDrop);
    // Editing starts from the platform's edit key or from an explicit editItem call, not from a
    // double click. It also needs the editable flag, which BuildTree gives to ordinary folders but
    // not to "All Folders" or the recycle bin.
    trvFolders->setEditTriggers(QAbstractItemView::EditKeyPressed);
    trvFolders->setContextMenuPolicy(Qt::CustomContextMenu);
    // Two filters are needed because Qt delivers drag and drop events to the viewport but focus
    // events to the tree widget itself. eventFilter tells them apart by the watched object.
    trvFolders->viewport()->installEventFilter(this);
    trvFolders->installEventFilter(this);
    auto* folders = new QVBoxLayout(pnlFolders);
    folders->setContentsMargins(0, 0, 0, 0);
    folders->setSpacing(0);
    folders->addWidget(pnlFolderTitle);
    folders->addWidget(trvFolders, 1);
    pnlReports = ui::Make<QWidget>(splViews, "pnlReports");
    pnlReportTitle = ui::Make<QLabel>(pnlReports, "pnlReportTitle");
    pnlReportTitle->setFrameShape(QFrame::Panel);
    pnlReportTitle->setFrameShadow(QFrame::Raised);
    m_itemList = new TppItemList(pnlReports);
    m_itemList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_itemList->installEventFilter(this);
    auto* reports = new QVBoxLayout(pnlReports);
    reports->setContentsMargins(0, 0, 0, 0);
    reports->setSpacing(0);
    reports->addWidget(pnlReportTitle);
    reports->addWidget(m_itemList, 1);
    splViews->addWidget(pnlFolders);
    splViews->addWidget(pnlReports);
    // The contents pane takes the extra width when the window grows, while the folder pane keeps
    // its size.
    splViews->setStretchFactor(1, 1);
    splViews->setSizes({180, 420});

    sbrExplorer = ui::Make<QStatusBar>(this, "sbrExplorer");
    m_panel1 = ui::Make<QLabel>(sbrExplorer, "sbrExplorerPanel1");
    m_panel1->setMinimumWidth(150);
    m_panel2 = ui::Make<QLabel>(sbrExplorer, "sbrExplorerPanel2");
    sbrExplorer->addWidget(m_panel1);
    sbrExplorer->addWidget(m_panel2, 1);
    // The dialog has its own size grip enabled, so the one in the status bar is switched off.
    sbrExplorer->setSizeGripEnabled(false);

    // Pop-up menus.
    ppmReports = ui::Make<QMenu>(this, "ppmReports");
    ppmReportsOpen = menuItem(ppmReports, "ppmReportsOpen");
    ppmReports->addSeparator();
    ppmReportsNewFolder = menuItem(ppmReports, "ppmReportsNewFolder");
    ppmReportsNewReport = menuItem(ppmReports, "ppmReportsNewReport");
    ppmReports->addSeparator();
    ppmReportsDesign = menuItem(ppmReports, "ppmReportsDesign");
    ppmReportsPrint = menuItem(ppmReports, "ppmReportsPrint");
    ppmReportsPrintPreview = menuItem(ppmReports, "ppmReportsPrintPreview");
    ppmReports->addSeparator();
    ppmReportsView = ppmReports->addMenu(QString());
    ppmReportsView->setObjectName(QStringLiteral("ppmReportsView"));
    ppmReportsList = menuItem(ppmReportsView, "ppmReportsList");
    ppmReportsDetails = menuItem(ppmReportsView, "ppmReportsDetails");
    ppmReports->addSeparator();
    ppmReportsDelete = menuItem(ppmReports, "ppmReportsDelete");
    ppmReportsRename = menuItem(ppmReports, "ppmReportsRename");
    ppmFolders = ui::Make<QMenu>(this, "ppmFolders");
    ppmFoldersOpen = menuItem(ppmFolders, "ppmFoldersOpen");
    ppmFolders->addSeparator();
    ppmFoldersNewFolder = menuItem(ppmFolders, "ppmFoldersNewFolder");
    ppmFoldersNewReport = menuItem(ppmFolders, "ppmFoldersNewReport");
    ppmFolders->addSeparator();
    ppmFoldersDelete = menuItem(ppmFolders, "ppmFoldersDelete");
    ppmFoldersRename = menuItem(ppmFolders, "ppmFoldersRename");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu);
    layout->addWidget(tbrExplorer);
    layout->addWidget(splViews, 1);
    layout->addWidget(sbrExplorer);
    resize(600, 400);

    // Connections.
    auto on = [this](QObject* sender, auto signal, auto body) {
        connect(static_cast<typename QtPrivate::FunctionPointer<decltype(signal)>::Object*>(sender), signal, this,
                [this, body] { ui::RunGuarded(this, body); });
    };
    on(mniFileOpen, &QAction::triggered, [this] { OpenClick(); });
    // The pop-up commands first name the pane they belong to, because the click methods choose
    // their target by m_treeFocused. The main menu entries don't, and so act on whichever pane was
    // last active.
    on(ppmReportsOpen, &QAction::triggered, [this] { SetTreeFocused(false); OpenClick(); });
    on(ppmFoldersOpen, &QAction::triggered, [this] { SetTreeFocused(true); OpenClick(); });
    for (QAction* a : {mniFileNewFolder, ppmReportsNewFolder, ppmFoldersNewFolder}) on(a, &QAction::triggered, [this] { NewFolderClick(); });
    on(spbNewFolder, &QToolButton::clicked, [this] { NewFolderClick(); });
    for (QAction* a : {mniFileNewReport, ppmReportsNewReport, ppmFoldersNewReport}) on(a, &QAction::triggered, [this] { NewReportClick(); });
    on(spbNewReport, &QToolButton::clicked, [this] { NewReportClick(); });
    for (QAction* a : {mniFileDesign, ppmReportsDesign}) on(a, &QAction::triggered, [this] { DesignClick(); });
    for (QAction* a : {mniFilePrint, ppmReportsPrint}) on(a, &QAction::triggered, [this] { PrintClick(); });
    on(spbPrint, &QToolButton::clicked, [this] { PrintClick(); });
    for (QAction* a : {mniFilePrintPreview, ppmReportsPrintPreview}) on(a, &QAction::triggered, [this] { PrintPreviewClick(); });
    on(spbPrintPreview, &QToolButton::clicked, [this] { PrintPreviewClick(); });
    on(mniFileDelete, &QAction::triggered, [this] { DeleteClick(); });
    on(spbDelete, &QToolButton::clicked, [this] { DeleteClick(); });
    on(ppmReportsDelete, &QAction::triggered, [this] { SetTreeFocused(false); DeleteClick(); });
    on(ppmFoldersDelete, &QAction::triggered, [this] { SetTreeFocused(true); DeleteClick(); });
    on(mniFileRename, &QAction::triggered, [this] { RenameClick(); });
    on(ppmReportsRename, &QAction::triggered, [this] { SetTreeFocused(false); RenameClick(); });
    on(ppmFoldersRename, &QAction::triggered, [this] { SetTreeFocused(true); RenameClick(); });
    on(mniFileClose, &QAction::triggered, [this] { close(); });
    on(spbUpOneLevel, &QToolButton::clicked, [this] { UpOneLevelClick(); });
    for (QAction* a : {mniViewList, ppmReportsList}) on(a, &QAction::triggered, [this] { ViewList(true); });
    on(spbViewList, &QToolButton::clicked, [this] { ViewList(true); });
    for (QAction* a : {mniViewDetails, ppmReportsDetails}) on(a, &QAction::triggered, [this] { ViewList(false); });
    on(spbViewDetails, &QToolButton::clicked, [this] { ViewList(false); });
    on(mniViewToolbar, &QAction::triggered, [this] { tbrExplorer->setVisible(mniViewToolbar->isChecked()); });
    on(mniViewStatusBar, &QAction::triggered, [this] { sbrExplorer->setVisible(mniViewStatusBar->isChecked()); });
    on(mniHelpTopics, &QAction::triggered, [this] { HelpContentsClick(); });
    on(mniHelpAbout, &QAction::triggered, [this] { AboutClick(); });
    connect(mniHelp, &QMenu::aboutToShow, this, [this] { mniHelpTopics->setText(QStringLiteral("&Help Contents")); });
    // Needed beside currentItemChanged: clicking the folder that is already current raises no
    // change, yet has to make the tree the active pane and refresh the list.
    connect(trvFolders, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n) {
        ui::RunGuarded(this, [&] { SetTreeFocused(true); SelectFolder(n->data(0, kFolderRole).toInt()); });
    });
    // Covers moves by keyboard. The node is null when the tree loses its current item, and
    // m_building is set while SelectFolder itself moves the selection, which would otherwise call
    // it again from within.
    connect(trvFolders, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* n) {
        if (!m_building && n) ui::RunGuarded(this, [&] { SelectFolder(n->data(0, kFolderRole).toInt()); });
    });
    // Qt raises this for icon and data changes as well as for edited text. Changes made by code
    // are held back by m_building or sorted out by the checks in treeEdited.
    connect(trvFolders, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* n) {
        if (!m_building) ui::RunGuarded(this, [&] { treeEdited(n); });
    });
    // The root can't stay collapsed, so the folders below it remain reachable.
    connect(trvFolders, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* n) {
        if (n == m_allFoldersNode) n->setExpanded(true);
    });
    // The order matters: the clicked folder is selected first, then the tree becomes the active
    // pane so the commands are enabled for that folder, and only then is the menu fitted to the
    // node and shown. A click on empty space shows no menu.
    connect(trvFolders, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QTreeWidgetItem* n = trvFolders->itemAt(p);
        if (!n) return;
        SelectFolder(n->data(0, kFolderRole).toInt());
        SetTreeFocused(true);
        PrepareTreePopup(n);
        ppmFolders->popup(trvFolders->viewport()->mapToGlobal(p));
    });
    connect(m_itemList, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // Has to precede the pop-up: while the tree is the active pane, updateItemCommands leaves
        // this menu's Delete and Rename untouched, and they could show the state of an earlier
        // selection.
        SetTreeFocused(false);
        ppmReports->popup(m_itemList->viewport()->mapToGlobal(p));
    });
    m_itemList->OnOpenItem = [this] { SetTreeFocused(false); OpenClick(); };
    // The list has changed folders or moved to another one, so the tree is rebuilt and then
    // follows the list's folder, the reverse of the usual direction.
    m_itemList->OnFolderChange = [this] {
        BuildTree();
        SelectFolder(m_itemList->FolderId());
    };
    m_itemList->OnFolderRename = [this](int aFolder, const QString& aName) {
        if (QTreeWidgetItem* n = nodeOf(aFolder)) {
            // Without the flag, setText would raise itemChanged and this name, already changed in
            // the list, would be handled as a fresh edit in the tree.
            m_building = true;
            n->setText(0, aName);
            m_building = false;
        }
    };
    m_itemList->OnSelectionChange = [this] {
        updateStatusBar();
        updateItemCommands();
    };
    setCaptions();
}

TppReportExplorerForm::~TppReportExplorerForm() {
    // Settings are written on destruction, not on closing. The child widgets still exist in the
    // destructor's body, so their state can be read. A form that never got an explorer leaves the
    // file alone.
    if (m_explorer) SaveSettings();
}

// Both this form and the list need the explorer before Init; without one, BuildTree and most
// commands return at once. Nothing here deletes the object.
void TppReportExplorerForm::SetReportExplorer(TppReportExplorer* aExplorer) {
    m_explorer = aExplorer;
    m_itemList->SetExplorer(aExplorer);
}

void TppReportExplorerForm::SetLanguageIndex(int aIndex) {
    m_language = aIndex;
    m_itemList->SetLanguage(aIndex);
    setCaptions();
}

// Runs at construction and on each language change. Setting the texts wipes earlier mnemonic
// marks, which is why giveMnemonics follows the texts instead of running once.
void TppReportExplorerForm::setCaptions() {
    setWindowTitle(text(580));
    mniFile->setTitle(text(131));
    mniFileOpen->setText(text(511));
    mniFileNew->setTitle(text(133));
    mniFileNewFolder->setText(text(509));
    mniFileNewReport->setText(text(145));
    mniFileDesign->setText(text(185));
    mniFilePrint->setText(text(136));
    mniFilePrintPreview->setText(text(576));
    mniFileDelete->setText(text(124));
    mniFileRename->setText(text(512));
    mniFileClose->setText(text(132));
    mniView->setTitle(text(155));
    mniViewToolbar->setText(text(514));
    mniViewStatusBar->setText(text(513));
    mniViewList->setText(text(510));
    mniViewDetails->setText(text(508));
    mniHelp->setTitle(text(142));
    mniHelpTopics->setText(text(144));
    mniHelpAbout->setText(text(143));
    ppmReportsOpen->setText(text(511));
    ppmReportsNewFolder->setText(text(558));
    ppmReportsNewReport->setText(text(572));
    ppmReportsDesign->setText(text(185));
    ppmReportsPrint->setText(text(136));
    ppmReportsPrintPreview->setText(text(576));
    ppmReportsView->setTitle(text(155));
    ppmReportsList->setText(text(510));
    ppmReportsDetails->setText(text(508));
    ppmReportsDelete->setText(text(124));
    ppmReportsRename->setText(text(542));
    ppmFoldersOpen->setText(text(511));
    ppmFoldersNewFolder->setText(text(558));
    ppmFoldersNewReport->setText(text(572));
    ppmFoldersDelete->setText(text(124));
    ppmFoldersRename->setText(text(542));
    giveMnemonics(mniFile, {mniFileDelete});
    giveMnemonics(ppmReports, {ppmReportsDelete});
    giveMnemonics(ppmFolders, {ppmFoldersDelete});
    spbUpOneLevel->setToolTip(text(589));
    spbNewFolder->setToolTip(text(545));
    spbNewReport->setToolTip(text(571));
    spbPrint->setToolTip(text(575));
    spbPrintPreview->setToolTip(text(577));
    spbDelete->setToolTip(text(547));
    spbViewList->setToolTip(text(566));
    spbViewDetails->setToolTip(text(549));
    pnlFolderTitle->setText(u' ' + text(524));
    // These two nodes exist only after the first BuildTree, so they are still null during
    // construction.
    if (m_allFoldersNode) m_allFoldersNode->setText(0, text(524));
    if (m_recycleBinNode) m_recycleBinNode->setText(0, text(578));
    updateTitle();
}

void TppReportExplorerForm::Init() {
    // LoadSettings comes first because it gives the list its saved folder, which SelectFolder then
    // shows in the tree. SelectFolder reloads the list, so the saved item is selected once more
    // after it.
    LoadSettings();
    ApplyOptions();
    BuildTree();
    SelectFolder(m_itemList->FolderId());
    if (!m_savedItem.isEmpty()) m_itemList->SelectItem(m_savedItem);
}

// Rereads everything and returns to the folder and item the explorer names as current, not to what
// the form last showed.
void TppReportExplorerForm::Refresh() {
    if (!m_explorer) return;
    BuildTree();
    SelectFolder(m_explorer->CurrentFolderId());
    m_itemList->SelectItem(m_explorer->CurrentItemName());
}

// ---- settings ----

void TppReportExplorerForm::LoadSettings() {
    settings::IniFile ini(SettingsFileName());
    // A missing Left means no position was ever stored. The whole block is then skipped and the
    // window keeps the size set at construction.
    const int left = ini.ReadInteger(kPosition, QStringLiteral("Left"), -1);
    if (left != -1) {
        m_positionRestored = true;
        // Used when no primary screen is reported, so the calculations below have something to
        // work with.
        QRect screen(0, 0, 1024, 768);
        if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->geometry();
        int width = 790, height = 600;
        if (screen.width() != 1024) {
            // The default width keeps its share of a 1024 wide screen. On a screen 1920 wide it
            // becomes 1920 * 790 / 1024 = 1481, and the centred left edge is (1920 - 1481) / 2 =
            // 219.
            width = screen.width() * 790 / 1024;
            height = this->height() * screen.height() / 768;
        }
        const int defLeft = (screen.width() - width) / 2, defTop = (screen.height() - height) / 2;
        const int state = ini.ReadInteger(kPosition, QStringLiteral("WindowState"), 0);
        QRect bounds(defLeft, defTop, width, height);
        // Stored bounds count only if the window was closed in its normal state (0). For a
        // minimized (1) or maximized (2) window the stored numbers don't describe its normal size,
        // so the centred default is used. State 1 reopens as a normal window, and state 2 is
        // maximized over the default bounds.
        if (state == 0)
            bounds = QRect(ini.ReadInteger(kPosition, QStringLiteral("Left"), defLeft),
                           ini.ReadInteger(kPosition, QStringLiteral("Top"), defTop),
                           ini.ReadInteger(kPosition, QStringLiteral("Width"), width),
                           ini.ReadInteger(kPosition, QStringLiteral("Height"), height));
        move(bounds.topLeft());
        resize(bounds.size());
        if (state == 2) setWindowState(Qt::WindowMaximized);
    }
    const bool list = ini.ReadBool(kState, QStringLiteral("ViewList"), true);
    ViewList(list);
    mniViewToolbar->setChecked(ini.ReadBool(kState, QStringLiteral("ViewToolbar"), true));
    // setChecked doesn't raise triggered, the signal that shows or hides the bar, so the
    // visibility has to be set here as well. The same goes for the status bar below.
    tbrExplorer->setVisible(mniViewToolbar->isChecked());
    mniViewStatusBar->setChecked(ini.ReadBool(kState, QStringLiteral("ViewStatusBar"), true));
    sbrExplorer->setVisible(mniViewStatusBar->isChecked());
    m_itemList->SetSortMode(ini.ReadInteger(kState, QStringLiteral("SortMode"), 1));
    const int widths[] = {250, 120, 100, 140};
    // The key names count from 1, so column index 0 is stored as "ListViewColumn1Width".
    // SaveSettings builds them the same way.
    for (int c = 0; c < 4; ++c)
        m_itemList->setColumnWidth(c, ini.ReadInteger(kState, QStringLiteral("ListViewColumn%1Width").arg(c + 1), widths[c]));
    const int folder = ini.ReadInteger(kState, QStringLiteral("Selected Folder"), 0);
    const QString item = ini.ReadString(kState, QStringLiteral("Selected Item"));
    // The folder has to be loaded before an item in it can be selected. The name is also kept in
    // m_savedItem, because Init reloads the list later.
    m_itemList->SetFolder(folder);
    m_itemList->SelectItem(item);
    m_savedItem = item;
    if (m_explorer) {
        m_explorer->SetCurrentFolderId(folder);
        // The name is read back from the list rather than taken from the file, so the explorer
        // hears what is actually selected, even if the stored item no longer exists.
        m_explorer->SetCurrentItemName(m_itemList->GetSelectedName());
    }
}

void TppReportExplorerForm::SaveSettings() {
    settings::IniFile ini(SettingsFileName());
    const Qt::WindowStates state = windowState();
    ini.WriteInteger(kPosition, QStringLiteral("WindowState"),
                     state & Qt::WindowMinimized ? 1 : (state & Qt::WindowMaximized ? 2 : 0));
    ini.WriteInteger(kPosition, QStringLiteral("Left"), x());
    ini.WriteInteger(kPosition, QStringLiteral("Top"), y());
    ini.WriteInteger(kPosition, QStringLiteral("Width"), width());
    ini.WriteInteger(kPosition, QStringLiteral("Height"), height());
    // The file stores "is a list" while the control knows "shows details", hence the negation here
    // and in ViewList.
    ini.WriteBool(kState, QStringLiteral("ViewList"), !m_itemList->Details());
    ini.WriteBool(kState, QStringLiteral("ViewToolbar"), mniViewToolbar->isChecked());
    ini.WriteBool(kState, QStringLiteral("ViewStatusBar"), mniViewStatusBar->isChecked());
    ini.WriteInteger(kState, QStringLiteral("SortMode"), m_itemList->SortMode());
    for (int c = 0; c < 4; ++c)
        ini.WriteInteger(kState, QStringLiteral("ListViewColumn%1Width").arg(c + 1), m_itemList->columnWidth(c));
    ini.WriteInteger(kState, QStringLiteral("Selected Folder"), m_itemList->FolderId());
    ini.WriteString(kState, QStringLiteral("Selected Item"), m_itemList->GetSelectedName());
}

// Decides which commands exist for the user by showing or hiding them. Whether a visible command
// can be used at the moment is settled separately in updateFolderCommands and updateItemCommands.
void TppReportExplorerForm::ApplyOptions() {
    if (!m_explorer) return;
    const TppFolderOptions fo = m_explorer->FolderOptions();
    const TppItemOptions io = m_explorer->ItemOptions();
    // Open already does one of the two jobs, so only the other gets its own command. When Open
    // previews, the preview entries disappear and Design appears if permitted; when Open designs,
    // Design is hidden and the preview entries stay.
    const bool preview = m_explorer->ItemAction() == TppItemActionType::iaOpenToPreview;
    for (QAction* a : {mniFileDesign, ppmReportsDesign}) a->setVisible(preview && (io & TppItemOption::ioAllowDesign));
    for (QAction* a : {mniFilePrintPreview, ppmReportsPrintPreview}) a->setVisible(!preview);
    spbPrintPreview->setVisible(!preview);
    const bool newReport = bool(io & TppItemOption::ioAllowNew), newFolder = bool(fo & TppFolderOption::foAllowNew);
    for (QAction* a : {mniFileNewReport, ppmReportsNewReport, ppmFoldersNewReport}) a->setVisible(newReport);
    spbNewReport->setVisible(newReport);
    for (QAction* a : {mniFileNewFolder, ppmReportsNewFolder, ppmFoldersNewFolder}) a->setVisible(newFolder);
    spbNewFolder->setVisible(newFolder);
    // The submenu goes when both its entries are hidden, since it would otherwise open empty.
    mniFileNew->menuAction()->setVisible(newReport || newFolder);
    ppmFoldersDelete->setVisible(bool(fo & TppFolderOption::foAllowDelete));
    // The main menu and the list's menu can act on folders and on reports, so either right is
    // enough to show the command. The tree's menu deals with folders alone and follows the folder
    // right.
    const bool anyDelete = (fo & TppFolderOption::foAllowDelete) || (io & TppItemOption::ioAllowDelete);
    for (QAction* a : {mniFileDelete, ppmReportsDelete}) a->setVisible(anyDelete);
    spbDelete->setVisible(anyDelete);
    ppmFoldersRename->setVisible(bool(fo & TppFolderOption::foAllowRename));
    const bool anyRename = (fo & TppFolderOption::foAllowRename) || (io & TppItemOption::ioAllowRename);
    for (QAction* a : {mniFileRename, ppmReportsRename}) a->setVisible(anyRename);
}

// ---- tree ----

void TppReportExplorerForm::BuildTree() {
    // Recreates every node from the explorer's folder list. Node pointers held from before are
    // invalid afterwards, so callers keep folder ids across this call and look nodes up again.
    if (!m_explorer) return;
    m_building = true;
    // Clears the flag on every way out, an exception included. It sets false rather than the
    // earlier value, so a caller that needs the flag afterwards has to set it again.
    const auto done = base::ScopeExit([this] { m_building = false; });
    trvFolders->setUpdatesEnabled(false);
    trvFolders->clear();
    m_allFoldersNode = new QTreeWidgetItem(trvFolders, {text(524)});
    m_allFoldersNode->setData(0, kFolderRole, kppRootFolder);
    m_allFoldersNode->setIcon(0, report::ExplorerIcon(QStringLiteral("folder-open")));
    m_recycleBinNode = new QTreeWidgetItem(trvFolders, {text(578)});
    m_recycleBinNode->setData(0, kFolderRole, kppRecycleBin);
    QList<TppFolderInfo> remaining = m_explorer->GetFolders();
    QHash<int, QTreeWidgetItem*> nodes;
    nodes.insert(kppRootFolder, m_allFoldersNode);
    const QIcon closed = report::ExplorerIcon(QStringLiteral("folder"));
    auto add = [&](const TppFolderInfo& f, QTreeWidgetItem* parent) {
        auto* n = new QTreeWidgetItem(parent, {f.Name});
        n->setData(0, kFolderRole, f.FolderId);
        n->setIcon(0, closed);
        // The two fixed nodes above don't pass through here and so never become editable in place.
        n->setFlags(n->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        nodes.insert(f.FolderId, n);
    };
    while (!remaining.isEmpty()) {
        // Every folder whose parent is in the tree, in list order; when none is left, the last
        // remaining one goes under "All Folders" (its parent row is missing or in a cycle).
        bool placed = false;
        // Parents may come after their children in the list. With folder 3 below 2, followed by 2
        // below the root, the first pass skips 3 and places 2, and the second pass places 3.
        for (int i = 0; i < remaining.size();) {
            const TppFolderInfo& f = remaining[i];
            if (QTreeWidgetItem* parent = nodes.value(f.ParentId); parent && !nodes.contains(f.FolderId)) {
                // f refers to an element of the list, so the node must be added before removeAt
                // takes that element away.
                add(f, parent);
                remaining.removeAt(i);
                placed = true;
            } else if (nodes.contains(f.FolderId)) {
                // A second row with an id already in the tree is dropped, so an id has one node
                // and the loop can't stall on duplicates.
                remaining.removeAt(i);
            } else {
                ++i;
            }
        }
        // Guarantees progress: each round removes at least one row. If 5 lies below 6 and 6 below
        // 5, nothing can be placed, so 6, the last one, goes under the root and the next round
        // puts 5 below it.
        if (!placed && !remaining.isEmpty()) {
            add(remaining.last(), m_allFoldersNode);
            remaining.removeLast();
        }
    }
    trvFolders->sortItems(0, Qt::AscendingOrder);
    UpdateRecycleBinIcon();
    m_allFoldersNode->setExpanded(true);
    trvFolders->setUpdatesEnabled(true);
}

void TppReportExplorerForm::UpdateRecycleBinIcon() {
    if (!m_recycleBinNode || !m_explorer) return;
    const bool full = !m_explorer->GetItems(kppRecycleBin).isEmpty();
    m_recycleBinNode->setIcon(0, report::ExplorerIcon(full ? QStringLiteral("user-trash-full") : QStringLiteral("user-trash")));
    // Keeps the answer on the node, so RecycleBinFull can report it without asking the explorer
    // again. It is as fresh as the last call of this method, which is why deleting and dropping
    // call it too.
    m_recycleBinNode->setData(0, Qt::UserRole + 1, full);
}

bool TppReportExplorerForm::RecycleBinFull() const {
    return m_recycleBinNode && m_recycleBinNode->data(0, Qt::UserRole + 1).toBool();
}

// Walks the whole tree and returns the first match, or null if the folder isn't there. The pointer
// lasts only until the next BuildTree.
QTreeWidgetItem* TppReportExplorerForm::nodeOf(int aFolderId) const {
    QTreeWidgetItemIterator it(trvFolders);
    for (; *it; ++it)
        if ((*it)->data(0, kFolderRole).toInt() == aFolderId) return *it;
    return nullptr;
}

// With no current node the root stands in, so callers get a usable id even before the tree is
// built.
int TppReportExplorerForm::SelectedFolder() const {
    QTreeWidgetItem* n = trvFolders->currentItem();
    return n ? n->data(0, kFolderRole).toInt() : kppRootFolder;
}

// Makes a folder current in both panes. The earlier m_building value is restored at the end
// instead of being cleared, so the method can run inside a block that has set the flag itself.
void TppReportExplorerForm::SelectFolder(int aFolderId) {
    const bool wasBuilding = m_building;
    m_building = true;
    const QIcon closed = report::ExplorerIcon(QStringLiteral("folder"));
    const QIcon open = report::ExplorerIcon(QStringLiteral("folder-open"));
    QTreeWidgetItemIterator it(trvFolders);
    // Every ordinary folder is closed first and the new path is then opened, so no open icon is
    // left over from the previous selection. Ids of zero or below are passed over, which leaves
    // special nodes their own icons.
    for (; *it; ++it)
        if ((*it)->data(0, kFolderRole).toInt() > 0) (*it)->setIcon(0, closed);
    QTreeWidgetItem* node = nodeOf(aFolderId);
    // A folder that no longer exists, such as one remembered in the settings and since deleted,
    // leads to "All Folders". Before the tree is built that is null as well.
    if (!node) node = m_allFoldersNode;
    if (node) {
        trvFolders->setCurrentItem(node);
        if (node->data(0, kFolderRole).toInt() > 0) node->setIcon(0, open);
        // Opens the ancestors up to the root, so the selected folder is visible wherever it lies.
        for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) {
            p->setExpanded(true);
            if (p->data(0, kFolderRole).toInt() > 0) p->setIcon(0, open);
        }
    }
    m_building = wasBuilding;
    const int folder = node ? node->data(0, kFolderRole).toInt() : kppRootFolder;
    // A new folder, or a list with nothing in it, is loaded in full. If the same folder is already
    // shown, it is only refreshed.
    if (m_itemList->FolderId() != folder || m_itemList->topLevelItemCount() == 0) m_itemList->SetFolder(folder);
    else m_itemList->RefreshItems();
    // These come last because they read the tree's current node and the list's contents, both of
    // which have just changed.
    updateTitle();
    updateFolderCommands();
    updateItemCommands();
    updateStatusBar();
}

void TppReportExplorerForm::updateTitle() {
    QTreeWidgetItem* node = trvFolders ? trvFolders->currentItem() : nullptr;
    QStringList path;
    // Climbs from the current node and stops at the first id that isn't positive, so "All Folders"
    // isn't part of the path. A folder "2020" below "Sales" gives "Sales\2020"; a fixed node gives
    // an empty path and its own text is used instead.
    for (QTreeWidgetItem* n = node; n && n->data(0, kFolderRole).toInt() > 0; n = n->parent()) path.prepend(n->text(0));
    QString title = path.join(u'\\');
    if (title.isEmpty()) title = node ? node->text(0) : text(524);
    pnlReportTitle->setText(u' ' + report::MessageText(544, {title}));
}

QString TppReportExplorerForm::ContentsTitle() const { return pnlReportTitle->text(); }

// Switches the target of the shared commands. updateFolderCommands has to run first: it sets them
// for the tree, and updateItemCommands then overrides them if the list is the active pane.
void TppReportExplorerForm::SetTreeFocused(bool aTree) {
    m_treeFocused = aTree;
    updateFolderCommands();
    updateItemCommands();
    updateStatusBar();
}

void TppReportExplorerForm::updateFolderCommands() {
    if (!m_explorer) return;
    const int folder = SelectedFolder();
    const bool bin = folder == kppRecycleBin, root = folder == kppRootFolder;
    QTreeWidgetItem* node = trvFolders->currentItem();
    // In the tree, Open does no more than expand a node, so it is disabled once the children are
    // showing. The child count is checked too, because a node without children can still be marked
    // as expanded.
    const bool shownOpen = node && node->isExpanded() && node->childCount() > 0;
    spbUpOneLevel->setEnabled(!bin && !root);
    mniFileOpen->setEnabled(!bin && !root && !shownOpen);
    ppmFoldersOpen->setEnabled(!bin && !root && !shownOpen);
    mniFileNew->setEnabled(!bin);
    spbDelete->setEnabled(!bin && !root);
    bool canDelete = !bin && !root, canRename = !bin && !root;
    // The folder rights matter here only while the tree is active. Otherwise updateItemCommands
    // decides about the shared entries, and the tree's own menu makes the tree active before it
    // opens.
    if (m_treeFocused) {
        canDelete = canDelete && (m_explorer->FolderOptions() & TppFolderOption::foAllowDelete);
        canRename = canRename && (m_explorer->FolderOptions() & TppFolderOption::foAllowRename);
    }
    for (QAction* a : {mniFileDelete, ppmFoldersDelete}) a->setEnabled(canDelete);
    for (QAction* a : {mniFileRename, ppmFoldersRename}) a->setEnabled(canRename);
    spbNewFolder->setEnabled(!bin);
    spbNewReport->setEnabled(!bin);
    for (QAction* a : {mniFileNewFolder, mniFileNewReport, ppmFoldersNewFolder, ppmFoldersNewReport}) a->setEnabled(!bin);
}

void TppReportExplorerForm::updateItemCommands() {
    if (!m_explorer) return;
    const bool bin = m_itemList->FolderId() == kppRecycleBin;
    const int type = m_itemList->GetSelectedType();
    // Needs a positive type that isn't a folder, outside the recycle bin. The commands that open,
    // print or design a report build on this value.
    const bool printable = !bin && type > 0 && type != kppFolderItem;
    const TppFolderOptions fo = m_explorer->FolderOptions();
    const TppItemOptions io = m_explorer->ItemOptions();
    for (QAction* a : {ppmReportsNewFolder}) a->setEnabled(!bin && (fo & TppFolderOption::foAllowNew));
    for (QAction* a : {ppmReportsNewReport}) a->setEnabled(!bin && (io & TppItemOption::ioAllowNew));
    for (QAction* a : {mniFilePrint, mniFilePrintPreview, ppmReportsOpen, ppmReportsPrint, ppmReportsPrintPreview})
        a->setEnabled(printable);
    spbPrint->setEnabled(printable);
    spbPrintPreview->setEnabled(printable);
    for (QAction* a : {mniFileDesign, ppmReportsDesign}) a->setEnabled(printable && (io & TppItemOption::ioAllowDesign));
    // From here on the entries are shared with the tree. Going further while the tree is active
    // would overwrite what updateFolderCommands has just set.
    if (m_treeFocused) return;
    mniFileOpen->setEnabled(printable);
    // One folder in the selection is enough to make the folder right decisive. Otherwise the item
    // right counts, and it counts in the recycle bin too: a report there isn't printable, but can
    // be deleted and not renamed.
    const bool canDelete = m_itemList->AnyFolderSelected() ? bool(fo & TppFolderOption::foAllowDelete)
                                                           : (type > 0 && (bin || printable) && (io & TppItemOption::ioAllowDelete));
    const bool canRename = type == kppFolderItem ? bool(fo & TppFolderOption::foAllowRename)
                                                 : printable && (io & TppItemOption::ioAllowRename);
    for (QAction* a : {mniFileDelete, ppmReportsDelete}) a->setEnabled(canDelete);
    spbDelete->setEnabled(canDelete);
    for (QAction* a : {mniFileRename, ppmReportsRename}) a->setEnabled(canRename);
}

void TppReportExplorerForm::updateStatusBar() {
    const int count = m_itemList->Count();
    m_panel1->setText(m_treeFocused ? report::MessageText(522, {QString::number(count)})
                                    : report::MessageText(521, {QString::number(count)}));
    // Folders have no size to show, so the second panel is emptied when nothing else is selected
    // in the active list. Otherwise a zero total gets its own wording, and other totals are
    // divided by 1000.
    if (!m_treeFocused && m_itemList->OnlyFoldersSelected()) m_panel2->clear();
    else if (m_itemList->TotalSize() == 0) m_panel2->setText(QStringLiteral("0 ") + text(531));
    else m_panel2->setText(QString::number(m_itemList->TotalSize() / 1000) + text(565));
}

QStringList TppReportExplorerForm::StatusTexts() const { return {m_panel1->text(), m_panel2->text()}; }

// ---- commands ----

void TppReportExplorerForm::OpenClick() {
    if (!m_explorer) return;
    if (m_treeFocused) {
        if (QTreeWidgetItem* n = trvFolders->currentItem()) n->setExpanded(true);
        // Expanding the node makes Open pointless for it, so the commands are worked out again.
        updateFolderCommands();
        return;
    }
    const int type = m_itemList->GetSelectedType();
    // These checks repeat the enabling rules because a double click or key in the list arrives
    // through OnOpenItem, without passing a menu entry that could be disabled. A selected folder
    // isn't opened here.
    if (type <= 0 || type == kppFolderItem || m_itemList->FolderId() == kppRecycleBin) return;
    if (m_explorer->ItemAction() == TppItemActionType::iaOpenToDesign) DesignClick();
    else PrintPreviewClick();
}

void TppReportExplorerForm::DesignClick() {
    if (!m_explorer || m_itemList->FolderId() == kppRecycleBin) return;
    const QString name = m_itemList->GetSelectedName();
    if (m_itemList->GetSelectedType() != kppReportItem || name.isEmpty()) return;
    // The wait cursor lasts as long as this object, that is, until DesignReport returns or throws.
    ui::HourglassCursor wait;
    m_explorer->DesignReport(name, m_itemList->FolderId());
}

void TppReportExplorerForm::PrintClick() {
    if (!m_explorer || m_itemList->GetSelectedName().isEmpty()) return;
    m_explorer->PrintReport(m_itemList->GetSelectedName(), m_itemList->GetSelectedFolder());
}

void TppReportExplorerForm::PrintPreviewClick() {
    if (!m_explorer || m_itemList->GetSelectedName().isEmpty()) return;
    m_explorer->PreviewReport(m_itemList->GetSelectedName(), m_itemList->GetSelectedFolder());
}

void TppReportExplorerForm::NewFolderClick() {
    if (!m_explorer) return;
    const int parent = SelectedFolder();
    if (parent == kppRecycleBin) return;
    const QString name = m_explorer->GetNewFolderName(parent);
    const int id = m_explorer->AddFolder(parent, name);
    // A negative id means no folder was created, and the tree stays as it is.
    if (id < 0) return;
    BuildTree();
    SelectFolder(id);
    // The node is looked up after the rebuild, as it didn't exist before. The folder is already
    // stored under the proposed name; ending the edit with another name goes through treeEdited as
    // a normal rename, and cancelling keeps the proposal.
    if (QTreeWidgetItem* n = nodeOf(id)) {
        trvFolders->setFocus();
        SetTreeFocused(true);
        trvFolders->editItem(n, 0);
    }
}

void TppReportExplorerForm::NewReportClick() {
    if (!m_explorer) return;
    const int folder = trvFolders->currentItem() ? SelectedFolder() : kppRootFolder;
    if (folder == kppRecycleBin) return;
    m_explorer->NewReport(folder);
}

// Chooses what to select once aNode is gone: the next sibling, else the previous one, else the
// parent. Of A, B and C, removing A or C selects B. An index past the end gives null in Qt, which
// leads on to the next choice.
void TppReportExplorerForm::moveSelectionAwayFrom(QTreeWidgetItem* aNode) {
    QTreeWidgetItem* parent = aNode->parent();
    QTreeWidgetItem* next = nullptr;
    if (parent) {
        const int i = parent->indexOfChild(aNode);
        next = parent->child(i + 1);
        if (!next && i > 0) next = parent->child(i - 1);
        if (!next) next = parent;
    }
    if (!next) next = trvFolders->topLevelItem(0);
    // The id is taken before BuildTree, which destroys both aNode and the chosen neighbour.
    const int id = next ? next->data(0, kFolderRole).toInt() : kppRootFolder;
    BuildTree();
    SelectFolder(id);
}

void TppReportExplorerForm::DeleteClick() {
    if (!m_explorer) return;
    if (m_treeFocused) {
        QTreeWidgetItem* node = trvFolders->currentItem();
        const int folder = SelectedFolder();
        // Ids of zero or below don't stand for ordinary folders and can't be deleted.
        if (!node || folder <= 0) return;
        if (!m_explorer->ConfirmFolderDelete(node->text(0))) return;
        // Deleting a folder moves it to the recycle bin. The selection moves on only if the
        // explorer reports success, so a refused move leaves the tree untouched.
        if (m_explorer->MoveFolder(folder, kppRecycleBin)) moveSelectionAwayFrom(node);
    } else {
        m_itemList->DeleteSelection();
    }
    // Deleting from the list doesn't go through BuildTree here, so the bin's icon and its flag are
    // brought up to date explicitly.
    UpdateRecycleBinIcon();
    updateStatusBar();
}

void TppReportExplorerForm::RenameClick() {
    if (m_treeFocused) {
        QTreeWidgetItem* node = trvFolders->currentItem();
        if (node && node->data(0, kFolderRole).toInt() > 0) {
            node->setData(0, Qt::UserRole + 2, node->text(0));
            trvFolders->editItem(node, 0);
        }
    } else {
        m_itemList->RenameSelection();
    }
}

void TppReportExplorerForm::treeEdited(QTreeWidgetItem* aNode) {
    if (!m_explorer) return;
    const int folder = aNode->data(0, kFolderRole).toInt();
    if (folder <= 0) return;
    const QString newName = aNode->text(0);
    const QString oldName = m_explorer->GetFolderName(folder);
    // Changes that leave the text alone, such as new icons or the data set by RenameClick, also
    // arrive here and end at this comparison with the stored name.
    if (newName == oldName) return;
    // Sorting and restoring the text below alter the tree again; the flag keeps those changes from
    // coming back here as new edits.
    m_building = true;
    const auto done = base::ScopeExit([this] { m_building = false; });
    if (m_explorer->CheckFolderRename(oldName, newName, m_explorer->GetParentId(folder))) {
        m_explorer->RenameFolder(folder, newName);
        // Only the siblings are sorted again, so the node survives and stays selected without a
        // rebuild.
        if (QTreeWidgetItem* p = aNode->parent()) p->sortChildren(0, Qt::AscendingOrder);
        updateTitle();
    } else {
        // The tree already shows the new text when the check runs, so a refused name has to be put
        // back.
        aNode->setText(0, oldName);
    }
}

void TppReportExplorerForm::UpOneLevelClick() {
    QTreeWidgetItem* node = trvFolders->currentItem();
    // The top-level nodes have no parent, so the command does nothing there.
    if (!node || !node->parent()) return;
    SelectFolder(node->parent()->data(0, kFolderRole).toInt());
}

// The one place that switches the view, so menu, toolbar and pop-up marks agree. Setting the marks
// raises neither triggered nor clicked, so it doesn't lead back here.
void TppReportExplorerForm::ViewList(bool aList) {
    m_itemList->SetDetails(!aList);
    mniViewList->setChecked(aList);
    mniViewDetails->setChecked(!aList);
    spbViewList->setChecked(aList);
    spbViewDetails->setChecked(!aList);
    // The pop-up pair isn't made checkable at construction and belongs to no group, so both are
    // prepared and set explicitly.
    ppmReportsList->setCheckable(true);
    ppmReportsDetails->setCheckable(true);
    ppmReportsList->setChecked(aList);
    ppmReportsDetails->setChecked(!aList);
}

void TppReportExplorerForm::HelpContentsClick() {
    const QString previous = ui::HelpService::HelpFile();
    // Looks for the designer's help beside the application's own: "docs/app.hlp" leads to
    // "docs/Marlisk.HLP". With no help file set, the bare name is used.
    const QString folder = QFileInfo(previous).path();
    ui::HelpService::SetHelpFile(previous.isEmpty() ? QStringLiteral("Marlisk.HLP") : folder + QStringLiteral("/Marlisk.HLP"));
    // The help file is a setting shared through HelpService, so the previous one is put back even
    // if showing the contents throws.
    const auto restore = base::ScopeExit([previous] { ui::HelpService::SetHelpFile(previous); });
    ui::HelpService::ShowContents();
}

void TppReportExplorerForm::AboutClick() {
    // CreateForm can yield nothing, in which case the command ends silently. The pointer deletes
    // the dialog on return although the form is its parent, so closed dialogs don't pile up.
    std::unique_ptr<TppCustomAboutDialog> about(report::CreateForm<TppCustomAboutDialog>(this));
    if (!about) return;
    report::ppSetFormLanguageIndex(about.get(), m_language);
    about->ShowModal();
}

void TppReportExplorerForm::PrepareTreePopup(QTreeWidgetItem* aNode) {
    // All nodes share one menu, so the entry added for an earlier click is removed first. Without
    // this it would appear on ordinary folders or several times over.
    if (m_emptyRecycleBin) {
        ppmFolders->removeAction(m_emptyRecycleBin);
        delete m_emptyRecycleBin;
        m_emptyRecycleBin = nullptr;
    }
    if (aNode != m_recycleBinNode || !m_explorer || !(m_explorer->FolderOptions() & TppFolderOption::foAllowDelete)) return;
    m_emptyRecycleBin = new QAction(text(595), ppmFolders);
    m_emptyRecycleBin->setObjectName(QStringLiteral("ppmFoldersEmptyRecycleBin"));
    m_emptyRecycleBin->setData(595);
    m_emptyRecycleBin->setEnabled(RecycleBinFull());
    const QList<QAction*> actions = ppmFolders->actions();
    // Position 2 is the entry after Open and its separator, so the new action lands just before
    // New Folder. With fewer entries the null makes insertAction append it.
    ppmFolders->insertAction(actions.size() > 2 ? actions.at(2) : nullptr, m_emptyRecycleBin);
    connect(m_emptyRecycleBin, &QAction::triggered, this, [this] { ui::RunGuarded(this, [this] { EmptyRecycleBinClick(); }); });
}

void TppReportExplorerForm::EmptyRecycleBinClick() {
    if (!m_explorer) return;
    // Remembered before the rebuild clears the current node. If that folder is gone afterwards,
    // SelectFolder falls back to the root.
    const int shown = SelectedFolder();
    if (m_explorer->EmptyRecycleBin()) {
        BuildTree();
        SelectFolder(shown);
    }
}

void TppReportExplorerForm::DropOnFolder(int aTargetFolder, bool aFromList, int aDraggedFolder) {
    if (!m_explorer) return;
    if (aFromList) {
        m_itemList->MoveSelection(aTargetFolder);
        // The bin's contents change only when it is the target or the source of the move, so other
        // moves skip the query.
        if (aTargetFolder == kppRecycleBin || m_itemList->FolderId() == kppRecycleBin) UpdateRecycleBinIcon();
        return;
    }
    if (aDraggedFolder <= 0) return;
    QTreeWidgetItem* dragged = nodeOf(aDraggedFolder);
    if (!m_explorer->MoveFolder(aDraggedFolder, aTargetFolder)) return;
    // A folder dropped on the recycle bin is treated like a deletion and a neighbour is selected.
    // After any other move the selection follows the folder to its new place.
    if (aTargetFolder == kppRecycleBin && dragged) {
        moveSelectionAwayFrom(dragged);
        return;
    }
    BuildTree();
    SelectFolder(aDraggedFolder);
}

bool TppReportExplorerForm::eventFilter(QObject* watched, QEvent* event) {
    // Focus events are only noted and then passed on, so the widgets still handle them as usual.
    if (watched == trvFolders && event->type() == QEvent::FocusIn) SetTreeFocused(true);
    if (watched == m_itemList && event->type() == QEvent::FocusIn) SetTreeFocused(false);
    if (watched == trvFolders->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events both derive from QDropEvent, so one cast gives the
            // position and source for either.
            auto* e = static_cast<QDropEvent*>(event);
            QTreeWidgetItem* target = trvFolders->itemAt(e->position().toPoint());
            bool ok = target != nullptr;
            if (ok && e->source() == trvFolders) {
                QTreeWidgetItem* dragged = trvFolders->currentItem();
                const int id = dragged ? dragged->data(0, kFolderRole).toInt() : 0;
                // Within the tree, a drop on the folder itself or on its present parent would
                // change nothing and is refused, as is dragging a node whose id isn't positive.
                ok = id > 0 && target != dragged && target != dragged->parent();
            } else if (ok) {
                // From elsewhere only this form's own list is accepted; drags from other widgets
                // or programs are turned down.
                ok = e->source() == m_itemList;
            }
            if (ok) e->acceptProposedAction();
            else e->ignore();
            // Returning true keeps the event from the tree widget, whose built-in handling would
            // judge and move the items by its own rules.
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            QTreeWidgetItem* target = trvFolders->itemAt(e->position().toPoint());
            // If the drag ended as a move, Qt's source view would remove the dragged rows itself.
            // Reporting "ignore" leaves the change to DropOnFolder, which goes through the
            // explorer and rebuilds the tree.
            e->setDropAction(Qt::IgnoreAction);
            e->accept();
            if (!target) return true;
            const int targetId = target->data(0, kFolderRole).toInt();
            if (e->source() == m_itemList) {
                ui::RunGuarded(this, [&] { DropOnFolder(targetId, true); });
            } else if (e->source() == trvFolders && trvFolders->currentItem()) {
                // The dragged folder is taken to be the current one, as in the drag check above.
                // Its id is copied out because the node doesn't survive the rebuild.
                const int dragged = trvFolders->currentItem()->data(0, kFolderRole).toInt();
                ui::RunGuarded(this, [&] { DropOnFolder(targetId, false, dragged); });
            }
            return true;
        }
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TppReportExplorerForm::closeEvent(QCloseEvent* event) {
    // The handler is told before the dialog processes the event, while the form is still open. An
    // unset handler is skipped.
    if (m_explorer && m_explorer->OnClose) m_explorer->OnClose(this);
    QDialog::closeEvent(event);
}
