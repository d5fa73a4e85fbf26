/*
 * Drives the main window: a tree of Section, Key1 and Key2 nodes and, beside it, the variables and
 * values of the selected Key2 node. Nodes hold only text, so GetNodeKeys rebuilds a row's key from
 * a node and its parents, and reads and writes go through MainData. A change of the current node
 * runs RegTreeChange, which refills the list; FindItem depends on this. In-place edits reach
 * RegTreeEdited or ValueListEdited after the editor has closed. The toolbar's Add, Edit and Delete
 * act on the tree or the list according to m_focus.
 */
#include "editor/gui/main_form.h"

#include "core/settings_store.h"
#include "editor/export_file.h"
#include "editor/failure_text.h"
#include "editor/gui/about_box.h"
#include "editor/gui/add_registry_value.h"
#include "editor/gui/edit_value.h"
#include "editor/gui/export_key.h"
#include "editor/gui/finder.h"
#include "editor/gui/pictures.h"
#include "editor/gui/value_edit.h"
#include "editor/log.h"
#include "editor/main_data.h"
#include "platform/base/text_cut.h"
#include "editor/version_info.h"
#include "platform/base/scope_exit.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/in_place_edit_view.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"
#include "platform/ui/window_message.h"
#include "services/gui/recent_file_list.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QThread>
#include <QTreeWidget>

using editor::SettingsRow;

namespace {

const QString kRecentKey = QStringLiteral("\\SOFTWARE\\Dossara\\Tarnwell");
constexpr int kReportMs = 15000;  ///< how long the status bar reports what a command wrote
const QString kNotFound = QStringLiteral("Unable to locate this key in the Registry. The table may be corrupted");

/// A tree that lets the window map model indexes of its edits back to items.
class KeyTree : public ui::InPlaceEditView<QTreeWidget> {
public:
    using InPlaceEditView::InPlaceEditView;
    using QTreeWidget::itemFromIndex;
};

/// Hands a confirmed in-place edit to the window instead of writing it into the item; the
/// window decides, after the editor has closed, what the item shows.
class CommitDelegate : public QStyledItemDelegate {
public:
    // The tree becomes the delegate's parent and so deletes it; a view does not take ownership of
    // a delegate by itself.
    CommitDelegate(KeyTree* tree, std::function<void(QTreeWidgetItem*, const QString&)> commit)
        : QStyledItemDelegate(tree), m_tree(tree), m_commit(std::move(commit)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        // The cast gives null for an editor that is not a line edit, or for no editor at all, and
        // the widget is then returned without a limit.
        if (auto* line = qobject_cast<QLineEdit*>(w)) editor::LimitLength(line, core::kSettingsKeySize);
        return w;
    }
    // Called by the view while the editor is still open. The commit can show a message, rename
    // rows or open another editor, so it is queued and runs from the event loop once the view has
    // finished with this edit.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line) return;
        const QString text = line->text();
        // A plain QModelIndex may not be kept past this call. The persistent one follows its row
        // when others are added or removed and becomes invalid when its own row goes.
        const QPersistentModelIndex at(index);
        QPointer<KeyTree> tree(m_tree);
        // Copied so that the queued call does not reach back into the delegate.
        auto commit = m_commit;
        QMetaObject::invokeMethod(
            m_tree,
            [tree, at, text, commit] {
                // The tree or the row may be gone by the time the queued call runs, for instance
                // after a refresh; the edit is then dropped.
                if (!tree || !at.isValid()) return;
                if (QTreeWidgetItem* item = tree->itemFromIndex(at)) commit(item, text);
            },
            Qt::QueuedConnection);
    }

    /// Shows an empty key as a grey "(empty)", so that its node can be seen and chosen; the
    /// item's text, and so the key, stays empty.
    bool ShowEmptyKeys = false;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the option used for painting is changed, so neither GetNodeKeys nor the in-place
        // editor ever sees "(empty)" as a key.
        if (ShowEmptyKeys && option->text.isEmpty()) {
            option->text = QStringLiteral("(empty)");
            option->font.setItalic(true);
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
        }
    }

private:
    KeyTree* m_tree;
    std::function<void(QTreeWidgetItem*, const QString&)> m_commit;
};

/// A column that is never edited in place.
class ReadOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Without an editor widget the view starts no edit in this column. Values are changed through
    // the dialog that EditSelectedValue opens.
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

/// Upper case of the letters a to z only; every other character stays as it is.
QString asciiUpper(const QString& text) {
    // Used on both sides of a search comparison: "Key é" becomes "KEY é", so it is found by "key
    // é" but not by "KEY É".
    QString out = text;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return out;
}

// Puts a node before its children, which is the order from top to bottom in a fully expanded tree.
// FindItem steps through this list in either direction.
void preOrder(QTreeWidgetItem* node, QList<QTreeWidgetItem*>& out) {
    out << node;
    for (int i = 0; i < node->childCount(); ++i) preOrder(node->child(i), out);
}

QToolButton* makeButton(QToolBar* bar, const char* name, const char* picture, const QString& hint,
                        QAction** placed = nullptr) {
    auto* b = ui::Make<QToolButton>(bar, name);
    b->setIcon(editor::ToolbarIcon(picture));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    // A click must not take the keyboard focus from the tree or the list, because Add, Edit and
    // Delete choose their target by it.
    b->setFocusPolicy(Qt::NoFocus);
    // A widget on a toolbar is shown and hidden through the action that addWidget returns, not
    // through the widget. Callers that need to hide a button ask for that action with `placed`.
    QAction* a = bar->addWidget(b);
    if (placed) *placed = a;
    return b;
}

}  // namespace

TMainForm::TMainForm() {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Dossara Registry Editor"));
    setFont(QFont(QStringLiteral("Arial"), font().pointSize()));
    setToolTipDuration(-1);

    MainData = new TMainData(this);
    // The order matters: the controls and menus must exist before connectCommands and
    // EnableTableCommands look them up, and M_File before the recent file list receives it.
    createControls();
    createMenus();
    EditValue = new TEditValue(this);
    AboutBox = new TAboutBox(this);
    AddRegistryValue = new TAddRegistryValue(this);
    // Made without a parent, so it is an independent window that this form owns through the
    // pointer. It keeps a reference to MainData, which is deleted later, with the form's child
    // objects.
    ExportKey = std::make_unique<TExportKey>(*MainData);
    Finder = new TFinder(this);

    RecentFileList = new TRecentFileList(this);
    RecentFileList->setObjectName(QStringLiteral("RecentFileList"));
    RecentFileList->SetFileMenu(M_File);
    RecentFileList->SetIniFileName(kRecentKey);
    RecentFileList->SetMaxRecFiles(5);
    // The menu, the storage key, the maximum of 5 and this handler are all set before Loaded is
    // called.
    RecentFileList->OnClick = [this](QAction* item) { RecentFileListClick(item); };
    RecentFileList->Loaded();

    connectCommands();
    // The window starts without a table; OpenRegistryFile enables the commands once one is open.
    EnableTableCommands(false);
    SetExpandState(false);

    resize(680, 480);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The signal comes from the application object, which outlives the form. Deleting the child
// widgets can still move the focus, and focusMoved must not run on a half-destroyed form.
TMainForm::~TMainForm() { QObject::disconnect(m_focusConnection); }

void TMainForm::createControls() {
    ToolBar = ui::Make<QToolBar>(this, "ToolBar");
    ToolBar->setMovable(false);
    ToolBar->setIconSize(QSize(20, 20));
    addToolBar(Qt::TopToolBarArea, ToolBar);
    QAction* placed = nullptr;
    OpenBtn = makeButton(ToolBar, "OpenBtn", "Open", QStringLiteral("Open registry file"));
    SaveCopyBtn = makeButton(ToolBar, "SaveCopyBtn", "SaveCopy", QStringLiteral("Save a copy"));
    ImportBtn = makeButton(ToolBar, "ImportBtn", "Import", QStringLiteral("Import keys/values"));
    ExportBtn = makeButton(ToolBar, "ExportBtn", "Export", QStringLiteral("Export keys/values"));
    PrintBtn = makeButton(ToolBar, "PrintBtn", "Print", QStringLiteral("Print select branch"), &placed);
    placed->setVisible(false);
    ToolBar->addSeparator();
    AddBtn = makeButton(ToolBar, "AddBtn", "Add", QStringLiteral("Add"));
    EditBtn = makeButton(ToolBar, "EditBtn", "Edit", QStringLiteral("Edit value"));
    DeleteBtn = makeButton(ToolBar, "DeleteBtn", "Delete", QStringLiteral("Delete key"));
    ToolBar->addSeparator();
    FindBtn = makeButton(ToolBar, "FindBtn", "Find", QStringLiteral("Find"));
    FindNextBtn = makeButton(ToolBar, "FindNextBtn", "FindNext", QStringLiteral("Find next"));
    ToolBar->addSeparator();
    RefreshBtn = makeButton(ToolBar, "RefreshBtn", "Refresh", QStringLiteral("Refresh key list"));
    ExpandBtn = makeButton(ToolBar, "ExpandBtn", "Expand", QStringLiteral("Expand all"));
    ToolBar->addSeparator();
    RepairBtn = makeButton(ToolBar, "RepairBtn", "Repair", QStringLiteral("Repair registry"), &placed);
    placed->setVisible(false);
    ToolBar->addSeparator()->setVisible(false);
    HelpBtn = makeButton(ToolBar, "HelpBtn", "Help", QStringLiteral("Help!"));

    auto* splitter = ui::Make<QSplitter>(this, "Splitter1", Qt::Horizontal);
    auto* tree = ui::Make<KeyTree>(splitter, "RegTree");
    RegTree = tree;
    RegTree->setHeaderHidden(true);
    RegTree->setColumnCount(1);
    RegTree->setSelectionMode(QAbstractItemView::SingleSelection);
    RegTree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // The delegate leaves the node's text alone; commitTreeEdit sets it only when the rename has
    // been accepted.
    auto* treeDelegate = new CommitDelegate(tree, [this](QTreeWidgetItem* n, const QString& t) { commitTreeEdit(n, t); });
    treeDelegate->ShowEmptyKeys = true;
    RegTree->setItemDelegate(treeDelegate);
    // Makes the widget emit customContextMenuRequested instead of handling the click itself;
    // connectCommands opens PU_Tree from it.
    RegTree->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* list = ui::Make<KeyTree>(splitter, "ValueList");
    ValueList = list;
    ValueList->setColumnCount(2);
    ValueList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    ValueList->setColumnWidth(0, 200);
    ValueList->setColumnWidth(1, 245);
    ValueList->setRootIsDecorated(false);
    ValueList->setSelectionMode(QAbstractItemView::SingleSelection);
    ValueList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ValueList->header()->setSectionsClickable(false);
    ValueList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Column 0 renames a variable in place, while column 1 refuses an editor, since values go
    // through the dialog.
    ValueList->setItemDelegateForColumn(0, new CommitDelegate(list, [this](QTreeWidgetItem* l, const QString& t) { commitListEdit(l, t); }));
    ValueList->setItemDelegateForColumn(1, new ReadOnlyDelegate(ValueList));
    ValueList->setContextMenuPolicy(Qt::CustomContextMenu);
    // Keep the selection visible while the list has no focus.
    QPalette pal = ValueList->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    ValueList->setPalette(pal);

    splitter->addWidget(RegTree);
    splitter->addWidget(ValueList);
    // Extra width goes to the value list; the tree has stretch factor 0 and keeps its width when
    // the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({188, 480});
    setCentralWidget(splitter);

    StatusBar = ui::Make<QStatusBar>(this, "StatusBar");
    m_pathPanel = ui::Make<QLabel>(StatusBar, "StatusPanel0");
    m_pathPanel->setMinimumWidth(200);
    m_versionPanel = ui::Make<QLabel>(StatusBar, "StatusPanel1");
    m_versionPanel->setMinimumWidth(50);
    // A temporary status message hides this panel while it is shown. The version panel is added as
    // permanent and stays visible.
    StatusBar->addWidget(m_pathPanel, 1);
    StatusBar->addPermanentWidget(m_versionPanel);
    setStatusBar(StatusBar);
}

void TMainForm::createMenus() {
    // The name becomes the action's object name and is the key by which connectCommands and
    // EnableTableCommands find it, so a renamed action must be renamed there as well.
    auto action = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& shortcut = {}) {
        auto* a = ui::Make<QAction>(this, name, text);
        if (!shortcut.isEmpty()) a->setShortcut(shortcut);
        menu->addAction(a);
        return a;
    };
    auto separator = [this](QMenu* menu, const char* name) {
        auto* a = ui::Make<QAction>(this, name);
        a->setSeparator(true);
        menu->addAction(a);
        return a;
    };
    QMenuBar* bar = menuBar();
    M_File = ui::Make<QMenu>(bar, "M_File", QStringLiteral("&File"));
    action(M_File, "M_File_Open", QStringLiteral("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O));
    action(M_File, "M_File_SaveCopy", QStringLiteral("&Save a copy"));
    separator(M_File, "M_File_N1");
    action(M_File, "M_File_Import", QStringLiteral("&Import"));
    action(M_File, "M_File_Export", QStringLiteral("&Export"));
    separator(M_File, "M_File_N2")->setVisible(false);
    m_repairAction = action(M_File, "M_File_Repair", QStringLiteral("&Repair"));
    m_repairAction->setVisible(false);
    m_repairDivider = separator(M_File, "M_File_N3");
    m_repairDivider->setVisible(false);
    m_printAction = action(M_File, "M_File_Print", QStringLiteral("&Print"), QKeySequence(Qt::CTRL | Qt::Key_P));
    m_printAction->setVisible(false);
    separator(M_File, "M_File_N4");
    action(M_File, "M_File_Exit", QStringLiteral("E&xit"));
    bar->addMenu(M_File);

    M_Edit = ui::Make<QMenu>(bar, "M_Edit", QStringLiteral("&Edit"));
    action(M_Edit, "M_Edit_Undo", QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    separator(M_Edit, "M_Edit_N1");
    action(M_Edit, "M_Edit_Cut", QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    action(M_Edit, "M_Edit_Copy", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    action(M_Edit, "M_Edit_Paste", QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    separator(M_Edit, "M_Edit_N2");
    action(M_Edit, "M_Edit_Find", QStringLiteral("&Find"), QKeySequence(Qt::CTRL | Qt::Key_F));
    action(M_Edit, "M_Edit_FindNext", QStringLiteral("Find &next"), QKeySequence(Qt::Key_F3));
    bar->addMenu(M_Edit);

    M_View = ui::Make<QMenu>(bar, "M_View", QStringLiteral("&View"));
    action(M_View, "M_View_ExpandAll", QStringLiteral("&Expand all"), QKeySequence(Qt::Key_F7));
    action(M_View, "M_View_CollapseAll", QStringLiteral("&Collapse all"), QKeySequence(Qt::Key_F8));
    bar->addMenu(M_View);

    M_Help = ui::Make<QMenu>(bar, "M_Help", QStringLiteral("&Help"));
    action(M_Help, "M_Help_Contents", QStringLiteral("&Contents"), QKeySequence(Qt::Key_F1));
    action(M_Help, "M_Help_Index", QStringLiteral("&Index"));
    separator(M_Help, "M_Help_N1");
    action(M_Help, "M_Help_About", QStringLiteral("&About"));
    bar->addMenu(M_Help);

    PU_Tree = ui::Make<QMenu>(this, "PU_Tree");
    action(PU_Tree, "PU_Tree_AddSection", QStringLiteral("&Add section key"));
    action(PU_Tree, "PU_Tree_AddSubkey", QStringLiteral("Add &subkey "));
    separator(PU_Tree, "PU_Tree_N1");
    action(PU_Tree, "PU_Tree_EditKey", QStringLiteral("&Edit key"));
    separator(PU_Tree, "PU_Tree_N2");
    action(PU_Tree, "PU_Tree_DeleteKey", QStringLiteral("&Delete key"));

    PU_Value = ui::Make<QMenu>(this, "PU_Value");
    action(PU_Value, "PU_Value_Add", QStringLiteral("&Add value"));
    action(PU_Value, "PU_Value_Edit", QStringLiteral("&Edit value"));
    action(PU_Value, "PU_Value_Delete", QStringLiteral("&Delete value"));
}

void TMainForm::connectCommands() {
    // Looks up an action by its object name and ties it to a member function. The assertion
    // catches a name that createMenus did not create. Each handler runs inside RunGuarded, because
    // Qt does not support exceptions that leave a slot.
    auto on = [this](const char* name, auto handler) {
        auto* a = findChild<QAction*>(QLatin1String(name));
        Q_ASSERT(a);
        connect(a, &QAction::triggered, this, [this, handler] { ui::RunGuarded(this, [&] { (this->*handler)(); }); });
    };
    auto button = [this](QToolButton* b, auto handler) {
        connect(b, &QToolButton::clicked, this, [this, handler] { ui::RunGuarded(this, [&] { (this->*handler)(); }); });
    };
    using F = TMainForm;
    button(OpenBtn, &F::OpenBtnClick);
    on("M_File_Open", &F::OpenBtnClick);
    connect(SaveCopyBtn, &QToolButton::clicked, this, [this] { ShowNotImplemented(QStringLiteral("Save copy not implemented yet.")); });
    connect(findChild<QAction*>(QStringLiteral("M_File_SaveCopy")), &QAction::triggered, this,
            [this] { ShowNotImplemented(QStringLiteral("Save copy not implemented yet.")); });
    button(ImportBtn, &F::ImportBtnClick);
    on("M_File_Import", &F::ImportBtnClick);
    button(ExportBtn, &F::ExportBtnClick);
    on("M_File_Export", &F::ExportBtnClick);
    connect(PrintBtn, &QToolButton::clicked, this, [this] { ShowNotImplemented(QStringLiteral("Print not implemented yet.")); });
    connect(m_printAction, &QAction::triggered, this, [this] { ShowNotImplemented(QStringLiteral("Print not implemented yet.")); });
    connect(RepairBtn, &QToolButton::clicked, this, [this] { ShowNotImplemented(QStringLiteral("Repair not implemented yet.")); });
    connect(m_repairAction, &QAction::triggered, this, [this] { ShowNotImplemented(QStringLiteral("Repair not implemented yet.")); });
    connect(HelpBtn, &QToolButton::clicked, this, [this] { ShowNotImplemented(QStringLiteral("Help not implemented yet.")); });
    connect(findChild<QAction*>(QStringLiteral("M_Help_Contents")), &QAction::triggered, this,
            [this] { ShowNotImplemented(QStringLiteral("Help not implemented yet.")); });
    connect(findChild<QAction*>(QStringLiteral("M_Help_About")), &QAction::triggered, this, [this] { ui::ExecModal(*AboutBox); });
    connect(findChild<QAction*>(QStringLiteral("M_File_Exit")), &QAction::triggered, this, &QWidget::close);

    button(AddBtn, &F::AddBtnClick);
    button(EditBtn, &F::EditBtnClick);
    button(DeleteBtn, &F::DeleteBtnClick);
    button(FindBtn, &F::FindBtnClick);
    on("M_Edit_Find", &F::FindBtnClick);
    button(FindNextBtn, &F::FindNextBtnClick);
    on("M_Edit_FindNext", &F::FindNextBtnClick);
    button(RefreshBtn, &F::FillRegTree);
    button(ExpandBtn, &F::ExpandBtnClick);
    on("M_View_ExpandAll", &F::ExpandAll);
    on("M_View_CollapseAll", &F::CollapseAll);

    on("PU_Tree_AddSection", &F::AddSectionKey);
    on("PU_Tree_AddSubkey", &F::AddSubkey);
    on("PU_Tree_EditKey", &F::EditKey);
    on("PU_Tree_DeleteKey", &F::DeleteKey);
    on("PU_Value_Add", &F::AddBtnClick);
    on("PU_Value_Edit", &F::EditSelectedValue);
    on("PU_Value_Delete", &F::DeleteValue);

    // Fires for clicks, keys and setCurrentItem alike, but not while FillRegTree blocks the tree's
    // signals.
    connect(RegTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem*) { ui::RunGuarded(this, [&] { RegTreeChange(now); }); });
    connect(ValueList, &QTreeWidget::itemDoubleClicked, this,
            [this] { ui::RunGuarded(this, [&] { EditSelectedValue(); }); });
    connect(RegTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PU_Tree->popup(RegTree->viewport()->mapToGlobal(at)); });
    connect(ValueList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PU_Value->popup(ValueList->viewport()->mapToGlobal(at)); });
    m_focusConnection =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

// ---- state of the window ----

void TMainForm::EnableTableCommands(bool enabled) {
    // Open is deliberately absent from these lists, as it must work without a table; Exit and the
    // Help menu also stay available.
    for (QToolButton* b : {ImportBtn, ExportBtn, AddBtn, EditBtn, DeleteBtn, FindBtn, FindNextBtn, RefreshBtn,
                           ExpandBtn, RepairBtn})
        b->setEnabled(enabled);
    for (const char* name : {"M_File_Import", "M_File_Export", "M_File_Repair", "PU_Tree_AddSection",
                             "PU_Tree_AddSubkey", "PU_Tree_EditKey", "PU_Tree_DeleteKey", "PU_Value_Add",
                             "PU_Value_Edit", "PU_Value_Delete"})
        findChild<QAction*>(QLatin1String(name))->setEnabled(enabled);
    M_Edit->setEnabled(enabled);
    M_View->setEnabled(enabled);
    for (QAction* a : M_Edit->actions()) a->setEnabled(enabled);
    for (QAction* a : M_View->actions()) a->setEnabled(enabled);
}

// Remembers which of the two views last had the focus. An in-place editor is a descendant of its
// view, so the state stays while editing. It also stays when a dialog or another program takes the
// focus, because `now` then belongs to another window or is null. Only another control of this
// window resets it.
void TMainForm::focusMoved(QWidget* now) {
    if (now == RegTree) {
        m_focus = Focus::Tree;
        AddBtn->setToolTip(QStringLiteral("Add key"));
        EditBtn->setToolTip(QStringLiteral("Edit key"));
        DeleteBtn->setToolTip(QStringLiteral("Delete key"));
    } else if (now == ValueList) {
        m_focus = Focus::List;
        AddBtn->setToolTip(QStringLiteral("Add value"));
        EditBtn->setToolTip(QStringLiteral("Edit value"));
        DeleteBtn->setToolTip(QStringLiteral("Delete Value"));
    } else if (now && now->window() == this && !RegTree->isAncestorOf(now) && !ValueList->isAncestorOf(now)) {
        m_focus = Focus::None;
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    m_versionPanel->setText(QStringLiteral(" v") + editor::GetVersionValue(QStringLiteral("ProductVersion")));
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The export window has no parent, so it would stay open, and could keep the program running,
    // after this window has closed. It also reads from the table that is closed next.
    if (ExportKey) ExportKey->close();
    MainData->CloseTable();
    QMainWindow::closeEvent(event);
}

bool TMainForm::event(QEvent* event) {
    if (ui::WindowMessage* m = ui::AsWindowMessage(event)) {
        // RegTreeEdited posts this message after writing a new key; WParam carries the level of
        // that key.
        if (m->Msg == UM_REFRESHTREE) {
            ui::RunGuarded(this, [&] { UMRefreshTree(m->WParam); });
            return true;
        }
    }
    return QMainWindow::event(event);
}

bool TMainForm::Setup(const QString& startPath) {
    // A path given at the start is tried as it is, and a failure is reported. The most recent file
    // is tried only if it still exists, so a deleted one brings up no error. The answer is true in
    // either case, also when the open failed.
    if (!startPath.isEmpty()) {
        OpenRegistryFile(startPath);
    } else {
        const QString recent = RecentFileList->MostRecent();
        if (!recent.isEmpty() && QFileInfo(recent).isFile()) OpenRegistryFile(recent);
    }
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    return true;
}

// ---- opening and filling ----

QString TMainForm::settingsFileIn(const QString& folder) {
    // File names are case-sensitive here: propose the settings table as the folder spells it.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    // The first name that matches without regard to case wins; a folder with no match gets the
    // standard spelling.
    for (const QString& name : files)
        if (name.compare(core::kSettingsTableName, Qt::CaseInsensitive) == 0) return name;
    return core::kSettingsTableName;
}

void TMainForm::OpenBtnClick() {
    ui::FileRequest request;
    request.caption = QStringLiteral("Open");
    // OpenRegistryFile sets m_currentPath before it tries to open, so the dialog starts in that
    // folder even after a failed attempt.
    request.folder = m_currentPath.isEmpty() ? QString() : QFileInfo(m_currentPath).absolutePath();
    request.fileName = settingsFileIn(request.folder.isEmpty() ? QDir::currentPath() : request.folder);
    request.filter = QStringLiteral("Registry (*.db *.DB *.Db)");
    request.defaultSuffix = QStringLiteral("db");
    const auto chosen = ui::ChooseFileToOpen(request);
    if (!chosen) return;
    // Only a file that really opened enters the recent list.
    if (OpenRegistryFile(*chosen)) RecentFileList->AddFile(*chosen);
}

// Empties both views, then tries to open and fill until it succeeds, fails for a reason other than
// a hold, or has waited long enough. On failure no table stays open and the table commands are
// off.
bool TMainForm::OpenRegistryFile(const QString& Path) {
    StatusBar->clearMessage();
    ValueList->clear();
    RegTree->clear();
    SetExpandState(false);
    m_currentPath = Path;
    // Another program's hold of the table (its write committing, an editor started at the
    // same moment writing, a claim of the folder) is waited for, bounded, as a write waits
    // for it; a hold that outlasts the wait is named as such.
    QElapsedTimer waited;
    waited.start();
    bool held = false;
    for (int attempt = 1;; ++attempt) {
        try {
            MainData->OpenTable(Path);
            m_pathPanel->setText(QDir::toNativeSeparators(Path));
            EnableTableCommands(true);
            // Part of the attempt: an exception while reading the rows counts as a failed open and
            // goes through the same handler.
            FillRegTree();
            return true;
        } catch (const std::exception& e) {
            qCWarning(lcEditor) << "cannot open" << Path << ":" << e.what();
            // Set anew by each failure, so the message at the end describes the last attempt and
            // not an earlier one.
            held = editor::IsHeldByAnotherProgram(e);
        }
        // Each attempt must start from a closed table, since the failure may have come after
        // OpenTable, while the tree was being filled.
        MainData->CloseTable();
        // The tests run in this order: any failure other than a hold ends the loop at once, then
        // the time limit applies, and only then is the observer asked. The limit is checked
        // between attempts, so a single slow attempt can overrun it.
        if (!held || waited.elapsed() >= editor::kHoldWaitMs || (s_openWait && !s_openWait(attempt))) break;
        QThread::msleep(10);
    }
    MainData->CloseTable();
    RegTree->clear();
    ValueList->clear();
    m_pathPanel->clear();  // no table is open, so none is named
    EnableTableCommands(false);
    if (held) {
        ui::ShowError(QStringLiteral("Unable to open ") + Path + QStringLiteral(". ") +
                      QStringLiteral("Another program is writing to this settings table and has held it longer than "
                                     "the editor waits: wait until it has finished, then open the table again."));
        return false;
    }
    ui::ShowError(QStringLiteral("Unable to open ") + Path + QStringLiteral(". ") +
                  QStringLiteral("You may not have access to that file, or it may not ") +
                  QStringLiteral("be a valid Registry file."));
    return false;
}

// The observer receives the number of the attempt that failed, counted from 1, before each pause;
// answering false ends the waiting early. An empty function removes it.
void TMainForm::SetOpenWaitObserver(std::function<bool(int attempt)> observer) { s_openWait = std::move(observer); }

// Rebuilds the whole tree from the table. The selection is lost, and nodes that were added but
// never written disappear.
void TMainForm::FillRegTree() {
    ui::HourglassCursor hourglass;
    // Without this, clearing and filling could run RegTreeChange on a half-built tree. As that
    // method is silenced, the value list is cleared here directly.
    const QSignalBlocker block(RegTree);
    RegTree->setUpdatesEnabled(false);
    ValueList->clear();
    RegTree->clear();
    // Also runs when AllRows throws; otherwise the tree would stay frozen with its updates off.
    // Nodes are expanded before painting resumes.
    base::ScopeExit show([&] {
        if (m_collapseState) RegTree->expandAll();
        RegTree->setUpdatesEnabled(true);
    });
    {
        const std::vector<SettingsRow> rows = MainData->AllRows();
        QTreeWidgetItem* sectionNode = nullptr;
        QTreeWidgetItem* key1Node = nullptr;
        QTreeWidgetItem* key2Node = nullptr;
        // One pass is enough only if rows with equal keys follow each other. The rows (A, B, C,
        // x), (A, B, C, y) and (A, B, D, z) give one node A, one B below it, and C and D below
        // that; x and y add no nodes.
        for (const SettingsRow& row : rows) {
            // Compare with the node last added, so that empty keys get nodes of their own.
            if (!sectionNode || sectionNode->text(0) != row.Section) {
                sectionNode = new QTreeWidgetItem(RegTree, {row.Section});
                // The lower nodes are forgotten too, so that an equal Key1 in the next section
                // gets its own node instead of joining the previous section's. The same holds for
                // Key2 after a new Key1.
                key1Node = key2Node = nullptr;
            }
            if (!key1Node || key1Node->text(0) != row.Key1) {
                key1Node = new QTreeWidgetItem(sectionNode, {row.Key1});
                key2Node = nullptr;
            }
            if (!key2Node || key2Node->text(0) != row.Key2) key2Node = new QTreeWidgetItem(key1Node, {row.Key2});
        }
        // Tree items are not editable by default, and both EditKey and the edit triggers need this
        // flag.
        for (QTreeWidgetItemIterator it(RegTree); *it; ++it) (*it)->setFlags((*it)->flags() | Qt::ItemIsEditable);
    }
}

// Turns a node into the key parts it stands for. With C below B below A, node C gives (A, B, C)
// and node B gives (A, B, empty). A null node gives three empty strings, which look the same as
// empty keys, so callers need to know the level as well.
void TMainForm::GetNodeKeys(QTreeWidgetItem* Node, QString& Section, QString& Key1, QString& Key2) const {
    Section.clear();
    Key1.clear();
    Key2.clear();
    if (!Node) return;
    switch (nodeLevel(Node)) {
    case 0: Section = Node->text(0); break;
    case 1:
        Section = Node->parent()->text(0);
        Key1 = Node->text(0);
        break;
    default:
        Section = Node->parent()->parent()->text(0);
        Key1 = Node->parent()->text(0);
        Key2 = Node->text(0);
        break;
    }
}

// Counts the parents: 0 is a Section, 1 a Key1, 2 a Key2. A null node also gives 0, so callers
// that treat sections specially must test for null first.
int TMainForm::nodeLevel(QTreeWidgetItem* node) const {
    int level = 0;
    for (QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent()) ++level;
    return level;
}

void TMainForm::RegTreeChange(QTreeWidgetItem* Node) {
    ValueList->clear();
    // Only Key2 nodes have variables of their own; for the levels above, the list stays empty.
    if (!Node || nodeLevel(Node) < 2) return;
    ui::HourglassCursor hourglass;
    QString section, key1, key2;
    GetNodeKeys(Node, section, key1, key2);
    ValueList->setUpdatesEnabled(false);
    base::ScopeExit show([&] { ValueList->setUpdatesEnabled(true); });
    for (const SettingsRow& row : MainData->RowsOfKey(section, key1, key2)) {
        // A variable with an empty name is shown under the name of its key. The real name is
        // therefore kept in UserRole, and edits, renames and deletions must take it from there and
        // not from the visible text.
        auto* line = new QTreeWidgetItem(ValueList, {row.Variable.isEmpty() ? Node->text(0) : row.Variable, row.Value});
        line->setData(0, Qt::UserRole, row.Variable);
        line->setFlags(line->flags() | Qt::ItemIsEditable);
    }
}

// ---- expand and collapse ----

void TMainForm::SetExpandState(bool collapseState) {
    // True means that the tree is expanded and the button offers to collapse it. FillRegTree reads
    // the flag to expand a rebuilt tree again.
    m_collapseState = collapseState;
    ExpandBtn->setIcon(editor::ToolbarIcon(collapseState ? "Collapse" : "Expand"));
    ExpandBtn->setToolTip(collapseState ? QStringLiteral("Collapse all") : QStringLiteral("Expand all"));
}

void TMainForm::ExpandBtnClick() {
    if (m_collapseState) {
        CollapseAll();
    } else {
        ExpandAll();
    }
}

void TMainForm::ExpandAll() {
    SetExpandState(true);
    RegTree->expandAll();
    RegTree->viewport()->update();
}

void TMainForm::CollapseAll() {
    SetExpandState(false);
    ValueList->clear();
    RegTree->collapseAll();
    RegTree->viewport()->update();
}

void TMainForm::ShowNotImplemented(const QString& text) { ui::Message(text, ui::MessageKind::Custom); }

// ---- commands by focused control ----

void TMainForm::AddBtnClick() {
    if (m_focus == Focus::Tree) {
        QTreeWidgetItem* node = RegTree->currentItem();
        // On a section, Add makes another section beside it. To add a Key1 below a section, the
        // tree's context menu calls AddSubkey directly.
        if (!node || nodeLevel(node) == 0) {
            AddSectionKey();
        } else {
            AddSubkey();
        }
    } else if (m_focus == Focus::List) {
        QTreeWidgetItem* node = RegTree->currentItem();
        if (node) ExecuteAddValue(node);
    }
}

void TMainForm::EditBtnClick() {
    if (m_focus == Focus::Tree) {
        EditKey();
    } else if (m_focus == Focus::List) {
        EditSelectedValue();
    }
}

void TMainForm::DeleteBtnClick() {
    if (m_focus == Focus::Tree) {
        DeleteKey();
    } else if (m_focus == Focus::List) {
        DeleteValue();
    }
}

void TMainForm::AddSectionKey() {
    // The node exists only on screen at first. Confirming its name leads to RegTreeEdited, which
    // finds no rows under it and writes the first one; after a cancelled edit the node stays
    // without rows until the tree is rebuilt.
    auto* node = new QTreeWidgetItem(RegTree, {QStringLiteral("New section key")});
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    RegTree->setCurrentItem(node);
    RegTree->editItem(node);
}

void TMainForm::AddSubkey() {
    QTreeWidgetItem* selected = RegTree->currentItem();
    if (!selected) return;
    // Keys are three levels deep at most, so with a Key2 node selected the new key goes beside it,
    // under the same Key1.
    QTreeWidgetItem* parent = nodeLevel(selected) >= 2 ? selected->parent() : selected;
    auto* node = new QTreeWidgetItem(parent, {QStringLiteral("New Key")});
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    // An item inside a collapsed parent is not visible, and its editor could not be either.
    parent->setExpanded(true);
    RegTree->setCurrentItem(node);
    RegTree->editItem(node);
}

void TMainForm::EditKey() {
    if (QTreeWidgetItem* node = RegTree->currentItem()) RegTree->editItem(node);
}

void TMainForm::ExecuteAddValue(QTreeWidgetItem* Node) {
    // A value needs a complete key, so Section and Key1 nodes are ignored.
    if (!Node || nodeLevel(Node) != 2) return;
    QString section, key1, key2;
    GetNodeKeys(Node, section, key1, key2);
    AddRegistryValue->KeyLabel->setText(section + QStringLiteral(" | ") + key1 + QStringLiteral(" | ") + key2 +
                                        QStringLiteral(" | "));
    // The dialog is reused, so its fields are reset before each run.
    AddRegistryValue->KeyKey3->setText(QStringLiteral("Default"));
    AddRegistryValue->KeyValue->setText(QStringLiteral("<Not set>"));
    if (ui::ExecModal(*AddRegistryValue) != QDialog::Accepted) return;
    const QString variable = AddRegistryValue->KeyKey3->text();
    // An existing variable is overwritten only after a confirmation that shows its current value;
    // declining writes nothing.
    if (const auto existing = MainData->FindRow(section, key1, key2, variable)) {
        if (!ui::Confirm(QStringLiteral("The variable \"%1\" already exists with the value [%2]. Replace its value?")
                             .arg(variable, existing->Value)))
            return;
    }
    MainData->WriteRegistryValue(section, key1, key2, variable, AddRegistryValue->KeyValue->text());
    // The list is read again, so a Variable that already existed is not listed twice.
    RegTreeChange(Node);
}

void TMainForm::EditSelectedValue() {
    QTreeWidgetItem* node = RegTree->currentItem();
    QTreeWidgetItem* line = ValueList->currentItem();
    if (!node || !line || nodeLevel(node) != 2) return;
    QString section, key1, key2;
    GetNodeKeys(node, section, key1, key2);
    // The stored name, which is empty for a line that shows its key's name instead.
    const QString variable = line->data(0, Qt::UserRole).toString();
    QString value = line->text(1);
    if (!ExecuteEditValue(*EditValue, section, key1, key2, variable, value)) return;
    // The list shows the value only once it is stored: a refused write leaves the old one.
    MainData->WriteRegistryValue(section, key1, key2, variable, value);
    // Takes the value from the row last written, not from the text that the dialog returned.
    line->setText(1, MainData->LastWritten().Value);
}

// ---- renaming ----

void TMainForm::commitTreeEdit(QTreeWidgetItem* node, const QString& text) {
    // The editor already limits what can be typed; cutting here keeps the limit for whatever text
    // reaches this point.
    const QString newText = base::CutToLength(text, core::kSettingsKeySize);
    bool renamed = true;
    ui::RunGuarded(this, [&] { renamed = RegTreeEdited(node, newText); });
    // The text is set only now because RegTreeEdited reads the old key from the node itself. When
    // it reports a collision, the node keeps its old name.
    if (renamed) node->setText(0, newText);
}

void TMainForm::commitListEdit(QTreeWidgetItem* line, const QString& text) {
    // ValueListEdited updates the line itself, since the visible name and the stored one can
    // differ.
    ui::RunGuarded(this, [&] { ValueListEdited(line, base::CutToLength(text, core::kSettingsKeySize)); });
}

// Handles two cases with one edit. A node with no rows under it is a new key and gets a first row;
// a node with rows is renamed together with everything below it. False means that the name
// collided and the node must keep its old text.
bool TMainForm::RegTreeEdited(QTreeWidgetItem* Node, const QString& New) {
    const int level = nodeLevel(Node);
    SettingsRow keys;
    GetNodeKeys(Node, keys.Section, keys.Key1, keys.Key2);
    if (!MainData->HasRowsUnder(level, keys)) {
        const QString def = QStringLiteral("Default");
        const QString notSet = QStringLiteral("<Not set>");
        // Levels below the new key are filled with "Default", because a row needs a complete key.
        // A new Key1 named N in section S is stored as (S, N, Default, Default) with the value
        // "<Not set>".
        if (level == 0) {
            MainData->WriteRegistryValue(New, def, def, def, notSet);
        } else if (level == 1) {
            MainData->WriteRegistryValue(keys.Section, New, def, def, notSet);
        } else {
            MainData->WriteRegistryValue(keys.Section, keys.Key1, New, def, notSet);
        }
        // Posted instead of called, so that commitTreeEdit can first put the new name into the
        // node. A direct call would look up the variables under the old name.
        ui::PostMessage(this, UM_REFRESHTREE, level, 0);
        return true;
    }
    // The answer lists the rows whose keys already exist under the new name. The rename is all or
    // nothing: one collision stops it entirely, and each colliding row gets a line in the message.
    const std::vector<SettingsRow> collisions = MainData->RenameKey(level, keys, New);
    if (collisions.empty()) return true;
    QStringList lines;
    for (const SettingsRow& row : collisions) {
        lines << QStringLiteral("Error writing to Registry. Key is ") + editor::RowKeyText(row) +
                     QStringLiteral(". ") + QStringLiteral("Value is [") + row.Value + QStringLiteral("].");
    }
    lines << QStringLiteral("The name \"%1\" is already used: these variables exist under it too. "
                            "Nothing was renamed.")
                 .arg(New);
    ui::ShowError(lines.join(u'\n'));
    return false;
}

void TMainForm::UMRefreshTree(qintptr WParam) {
    RegTree->viewport()->update();
    QTreeWidgetItem* selected = RegTree->currentItem();
    // The node did not change, so no selection signal comes, yet it now has a row in the table.
    // The list is therefore filled directly.
    RegTreeChange(selected);
    // Only a new section, level 0, goes on from here: it gets a first subkey with its editor open,
    // which is then committed like any other new key. For lower levels the refreshed list is all
    // that is needed.
    if (WParam != 0 || !selected) return;
    auto* child = new QTreeWidgetItem(selected, {MainData->LastWritten().Section});
    child->setFlags(child->flags() | Qt::ItemIsEditable);
    selected->setExpanded(true);
    RegTree->setCurrentItem(child);
    RegTree->editItem(child);
}

void TMainForm::ValueListEdited(QTreeWidgetItem* Line, const QString& New) {
    QString section, key1, key2;
    // The list belongs to the tree's current node, so the upper three key parts come from there
    // and the old variable name from the line.
    GetNodeKeys(RegTree->currentItem(), section, key1, key2);
    const QString old = Line->data(0, Qt::UserRole).toString();
    switch (MainData->RenameVariable(section, key1, key2, old, New)) {
    case TMainData::RowChange::Done:
        Line->setData(0, Qt::UserRole, New);
        // Follows the same rule as RegTreeChange: an empty name is shown as the name of the key.
        // In the two failing cases below, neither the text nor the stored name is touched.
        Line->setText(0, New.isEmpty() ? RegTree->currentItem()->text(0) : New);
        break;
    case TMainData::RowChange::KeyTaken:
        ui::ShowError(QStringLiteral("Error writing to Registry. Key is ") +
                      editor::RowKeyText(SettingsRow{section, key1, key2, New, QString()}) + QStringLiteral(". ") +
                      QStringLiteral("The name \"%1\" is already used by another variable of this key.").arg(New));
        break;
    case TMainData::RowChange::NotFound: ui::ShowError(kNotFound); break;
    }
}

// ---- deleting ----

void TMainForm::DeleteKey() {
    QTreeWidgetItem* node = RegTree->currentItem();
    if (!node) return;
    if (!ui::Confirm(QStringLiteral("Really delete this key? All lower keys and variables will also be deleted, "
                                    "and this action cannot be undone!")))
        return;
    SettingsRow keys;
    GetNodeKeys(node, keys.Section, keys.Key1, keys.Key2);
    // The rows go first. If that throws, the node remains and still matches the table.
    MainData->DeleteKey(nodeLevel(node), keys);
    // Deleting the item also takes it and its children out of the tree.
    delete node;
}

void TMainForm::DeleteValue() {
    QTreeWidgetItem* node = RegTree->currentItem();
    QTreeWidgetItem* line = ValueList->currentItem();
    if (!node || !line) return;
    if (!ui::Confirm(QStringLiteral("Really delete this variable? This action cannot be undone!"))) return;
    QString section, key1, key2;
    GetNodeKeys(node, section, key1, key2);
    // The line disappears only when the row was really deleted; otherwise it stays and an error is
    // shown.
    if (MainData->DeleteRow(section, key1, key2, line->data(0, Qt::UserRole).toString()) ==
        TMainData::RowChange::Done) {
        delete line;
    } else {
        ui::ShowError(kNotFound);
    }
}

// ---- find ----

void TMainForm::FindBtnClick() {
    if (!Finder->Execute()) return;
    // Folded once here, because FindItem compares it with texts folded by the same function.
    m_searchText = asciiUpper(Finder->SearchText());
    // False lets the current node itself count as a hit; Find next passes true to move past it.
    FindItem(false);
}

void TMainForm::FindNextBtnClick() {
    // Before the first search there is no text to repeat, so the command opens the dialog instead.
    if (!Finder->SearchMade()) {
        FindBtnClick();
        return;
    }
    FindItem(true);
}

// Walks the nodes from the current one, selecting each in turn and testing its name and then its
// listed variables and values. It stops at the first hit, which stays selected.
void TMainForm::FindItem(bool Advance) {
    QList<QTreeWidgetItem*> nodes;
    // The list is a snapshot; the walk moves the selection but adds and removes no nodes, so the
    // pointers stay valid.
    for (int i = 0; i < RegTree->topLevelItemCount(); ++i) preOrder(RegTree->topLevelItem(i), nodes);
    const bool forward = Finder->DirectionIndex() == 0;
    const bool wrap = Finder->Wrap->isChecked();
    qsizetype position = RegTree->currentItem() ? nodes.indexOf(RegTree->currentItem()) : -1;
    if (position < 0) {
        // Nothing selected: the search begins with the first node in its direction.
        position = forward ? 0 : nodes.size() - 1;
        // Starts one place outside the list, so that the first step lands on the first node. With
        // 5 nodes, forward goes from -1 to 0 and backward from 5 to 4.
        if (Advance) position += forward ? -1 : 1;
    }
    bool wrapped = false;
    bool advance = Advance;
    while (!nodes.isEmpty()) {
        if (advance) {
            position += forward ? 1 : -1;
            if (position < 0 || position >= nodes.size()) {
                // Without wrapping, the end of the list ends the search; with it, the walk jumps
                // to the other end once. With 5 nodes, a forward walk from node 3 visits 3, 4,
                // then 0 to 4, and stops when it reaches the end again.
                if (!wrap || wrapped) break;
                wrapped = true;
                position = forward ? 0 : nodes.size() - 1;
            }
        }
        advance = true;
        QTreeWidgetItem* node = nodes[position];
        // Selecting a new node runs RegTreeChange before this call returns, so the loop below
        // already searches that node's variables. Blocking the tree's signals here would make it
        // search the wrong list.
        RegTree->setCurrentItem(node);
        // Every string contains the empty string, so without this test an empty search would hit
        // the first node. It now walks on and ends with the message.
        if (m_searchText.isEmpty()) continue;
        if (asciiUpper(node->text(0)).contains(m_searchText)) return;
        for (int i = 0; i < ValueList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* line = ValueList->topLevelItem(i);
            if (asciiUpper(line->text(0)).contains(m_searchText) || asciiUpper(line->text(1)).contains(m_searchText)) {
                // The first matching line of a node ends the search; Find next then continues with
                // the next node, not with the next line.
                ValueList->setCurrentItem(line);
                return;
            }
        }
    }
    ui::Message(QStringLiteral("No items found."), ui::MessageKind::Information);
}

// ---- import, export, recent files ----

void TMainForm::ExportBtnClick() {
    ui::HourglassCursor hourglass;
    // A window that is already visible gets no show event from show(), so its list is refilled
    // here. Otherwise its showEvent does that.
    if (ExportKey->isVisible()) {
        ExportKey->FillKeyList();
    } else {
        // A window of its own, so it is placed by hand: centred on this one.
        ExportKey->move(frameGeometry().center() - ExportKey->rect().center());
    }
    ExportKey->show();
    ExportKey->raise();
}

void TMainForm::ImportBtnClick() {
    ui::FileRequest request;
    request.caption = QStringLiteral("Select import file");
    request.filter = QStringLiteral("Text file (*.txt);;Any file (*)");
    const auto chosen = ui::ChooseFileToOpen(request);
    if (!chosen) return;
    QFile file(*chosen);
    if (!file.open(QIODevice::ReadOnly)) {
        ui::ShowError(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(*chosen), file.errorString()));
        return;
    }
    // The whole file is parsed before any row is written, so a format error leaves the table
    // unchanged.
    const base::Result<editor::ExportFileContent> content = editor::ParseExportFile(file.readAll());
    file.close();
    struct Rebuild {
        TMainForm* form;
        // Rebuilds the tree on every way out from here on, including an exception from ImportRows.
        // The guard matters, because an exception leaving a destructor would end the program.
        ~Rebuild() { ui::RunGuarded(form, [&] { form->FillRegTree(); }); }
    } rebuild{this};
    if (!content) {
        qCWarning(lcEditor) << "import stopped at line" << content.error().line << "of" << *chosen;
        ui::ShowError(content.error().text);
        return;
    }
    MainData->ImportRows(content->rows);
    QString done = QStringLiteral("Imported %1 from %2")
                       .arg(editor::CountOfRows(qsizetype(content->rows.size())), QDir::toNativeSeparators(*chosen));
    // Any other encoding is named in the message, so that the user can check how the characters
    // were read.
    if (content->encoding != QLatin1String("UTF-8"))
        done += QStringLiteral(" (not UTF-8, read as %1)").arg(content->encoding);
    StatusBar->showMessage(done, kReportMs);
}

void TMainForm::RecentFileListClick(QAction* Sender) {
    const QString caption = Sender->text();
    // Everything after the first blank of the caption is taken as the path: "1 /data/my keys.db"
    // gives "/data/my keys.db", with the later blank kept. A caption without a blank gives an
    // empty path.
    const qsizetype blank = caption.indexOf(u' ');
    OpenRegistryFile(blank < 0 ? QString() : caption.mid(blank + 1));
}
