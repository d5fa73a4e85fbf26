#include "core/gui/explorer.h"
#include "core/gui/dock_grip.h"
#include "core/gui/internal/explorer_shared.h"
#include "core/gui/node_parms_form.h"

#include "core/command_registry.h"
#include "core/confirmation.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/form_helpers.h"
#include "core/gui/main_form.h"
#include "core/gui/toolbar_state.h"
#include "core/gui/tree_note_form.h"
#include "core/main_data_mod.h"
#include "core/startup.h"
#include "core/product_tables.h"
#include "core/settings_store.h"
#include "core/system_helpers.h"
#include "core/view_control.h"
#include "core/view_layer.h"
#include "core/view_tables.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/guards.h"
#include "platform/db/read_snapshot.h"
#include "platform/db/table.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"
#include "platform/ui/window_message.h"
#include "core/log.h"
#include "platform/base/run_quietly.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QDateTime>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QMimeData>
#include <QDrag>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

QPointer<TExplorer> g_explorer;

/// The explorer's settings rows: Forms/Explorer/Layout/"Docked" and "Position".
const QString kExplorerForms = QStringLiteral("Forms");
const QString kExplorerName = QStringLiteral("Explorer");
const QString kExplorerLayout = QStringLiteral("Layout");

/// A branch of the tree. Its title, NodeID, View, icon and filled flag live in members: a
/// plain item keeps its title in two lists of its own and each other role as a cell, all
/// allocated one by one, and expanding a branch makes an item per child (10,000 children).
/// In a freshly started program every one of those allocations takes new heap pages, so
/// the first expand paid for them twice over. A title set later (an in-place edit) is also
/// given to the plain item, so the view re-sorts and reports it as for any item.
class BranchItem : public QTreeWidgetItem {
public:
    BranchItem(int id, const QString& name, int type, const QIcon& icon)
        : QTreeWidgetItem(UserType), m_id(id), m_type(type), m_name(name), m_icon(icon) {}

    QVariant data(int column, int role) const override {
        if (column == 0) {
            switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole: return m_name;
            case TExplorer::kNodeIDRole: return m_id;
            case TExplorer::kNodeTypeRole: return m_type;
            case TExplorer::kFilledRole: return m_filled;
            case Qt::DecorationRole: return QVariant::fromValue(m_icon);
            default: break;
            }
        }
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override {
        if (column == 0) {
            switch (role) {
            case TExplorer::kNodeIDRole: m_id = value.toInt(); return;
            case TExplorer::kNodeTypeRole: m_type = value.toInt(); return;
            case TExplorer::kFilledRole: m_filled = value.toBool(); return;
            case Qt::DisplayRole:
            case Qt::EditRole: {
                // A new title (an edit in place, a rename) also goes through the plain item,
                // which tells the tree as it does for any item: the view re-sorts the level
                // and reports the change.
                QString name = value.toString();
                if (name == m_name) return;
                m_name = name;
                QTreeWidgetItem::setData(column, role, name);
                return;
            }
            case Qt::DecorationRole:
                m_icon = value.value<QIcon>();
                emitDataChanged();
                return;
            default: break;
            }
        }
        QTreeWidgetItem::setData(column, role, value);
    }
    /// The view's order: the titles compared as a plain item compares its text (case
    /// sensitive, not locale aware), without making a variant of each title per comparison.
    bool operator<(const QTreeWidgetItem& other) const override {
        if (other.type() == UserType) return m_name.compare(static_cast<const BranchItem&>(other).m_name) < 0;
        return QTreeWidgetItem::operator<(other);
    }
    QTreeWidgetItem* clone() const override {
        auto* copy = new BranchItem(m_id, m_name, m_type, m_icon);
        *static_cast<QTreeWidgetItem*>(copy) = *this;
        copy->m_filled = m_filled;
        for (int i = 0; i < childCount(); ++i) copy->addChild(child(i)->clone());
        return copy;
    }

private:
    int m_id;
    int m_type;
    QString m_name;
    QIcon m_icon;
    bool m_filled = false;
};

/// Turns the view's sorting back on without sorting: the caller has put every level in the
/// view's order. Turning sorting on sorts the whole tree, every loaded level of it (the
/// items compared n log n times, their rows moved, the tree laid out again and the
/// selection mapped anew), and that for each branch expanded, so a first expand cost more
/// than its children and "Expand all" grew with the square of the tree. The sort indicator
/// stands on no column while sorting goes on (a sort by no column does nothing) and is set
/// back without a word to the view; the view sorts on as before (a title edited in place
/// moves to its place; a branch the explorer adds it puts at its place itself).
void sortingBackOnInOrder(QTreeView* view) {
    QHeaderView* header = view->header();
    const int column = header->sortIndicatorSection();
    const Qt::SortOrder order = header->sortIndicatorOrder();
    const QSignalBlocker block(header);
    header->setSortIndicator(-1, order);
    view->setSortingEnabled(true);
    header->setSortIndicator(column, order);
}

}  // namespace

using namespace core::explorer;


TExplorer::TExplorer(TMainForm* mainForm, TMainDataMod* data, QWidget* parent)
    : QWidget(parent), m_mainForm(mainForm), m_data(data) {
    setObjectName(QStringLiteral("Explorer"));
    setWindowTitle(QStringLiteral("Explorer"));
    setProperty("HelpContext", 50014);

    A_NewSibbling = makeAction("A_NewSibbling", "document-new", QStringLiteral("&Add branch at this level"),
                               QStringLiteral("Add a branch at this level"), 50000, QKeySequence("Ctrl+Alt+A"));
    A_NewChild = makeAction("A_NewChild", "list-add", QStringLiteral("Add branch &below this level"),
                            QStringLiteral("Add a branch below this level"), 50001, QKeySequence("Ctrl+Alt+B"));
    A_EditBranch = makeAction("A_EditBranch", "accessories-text-editor", QStringLiteral("&Edit branch title"), QStringLiteral("Edit branch title"),
                              50009, QKeySequence(Qt::Key_F2));
    A_DeleteBranch = makeAction("A_DeleteBranch", "edit-delete", QStringLiteral("&Delete this branch"),
                                QStringLiteral("Delete the selected branch"), 50002, QKeySequence("Ctrl+Alt+D"));
    A_ExpandBranch = makeAction("A_ExpandBranch", "go-down", QStringLiteral("E&xpand this branch"),
                                QStringLiteral("Expand the selected branch"), 50003);
    A_CollapseBranch = makeAction("A_CollapseBranch", "go-up", QStringLiteral("C&ollapse this branch"),
                                  QStringLiteral("Collapse the selected branch"), 50004);
    A_ExpandAll = makeAction("A_ExpandAll", "go-bottom", QStringLiteral("Expand &all branches"),
                             QStringLiteral("Expand all branches"), 50005);
    A_CollapseAll = makeAction("A_CollapseAll", "go-top", QStringLiteral("Co&llapse all branches"),
                               QStringLiteral("Collapse all branches"), 50006);
    A_Refresh = makeAction("A_Refresh", "view-refresh", QStringLiteral("&Refresh"), QStringLiteral("Refresh tree display"), 50007);
    A_Dock = makeAction("A_Dock", "window-new", QStringLiteral("Undoc&k"), QStringLiteral("Undock Explorer from main window"),
                        50008);
    A_Help = makeAction("A_Help", "help-browser", QStringLiteral("&Help"), QStringLiteral("Help"), 0, QKeySequence(Qt::Key_F1));
    // Ctrl+Alt+D stays with "Delete this branch": one key cannot start two commands.
    A_DeleteBranchRC = makeAction("A_DeleteBranchRC", "edit-delete", QStringLiteral("&Delete this branch"),
                                  QStringLiteral("Delete this branch"), 50002);
    A_CutBranch = makeAction("A_CutBranch", "edit-cut", QStringLiteral("C&ut this branch"),
                             QStringLiteral("Cut the selected branch"), 50010, QKeySequence("Ctrl+Alt+X"));
    A_CopyBranch = makeAction("A_CopyBranch", "edit-copy", QStringLiteral("&Copy this branch"),
                              QStringLiteral("Copy the selected branch"), 50011, QKeySequence("Ctrl+Alt+C"));
    A_PasteBranch = makeAction("A_PasteBranch", "edit-paste", QStringLiteral("&Paste branch here"),
                               QStringLiteral("Paste branch here"), 50012, QKeySequence("Ctrl+Alt+V"));
    A_MoveToRoot = makeAction("A_MoveToRoot", "go-first", QStringLiteral("&Move branch to root level"),
                              QStringLiteral("Move this branch to the root level"), 50013);

    ExplorerToolbar = ui::Make<QToolBar>(this, "ExplorerToolbar", QStringLiteral("Explorer Tools"));
    ExplorerToolbar->setIconSize(QSize(16, 16));
    for (QAction* a : {A_NewSibbling, A_NewChild, A_EditBranch, A_DeleteBranch, A_ExpandBranch, A_CollapseBranch,
                       A_ExpandAll, A_CollapseAll, A_Refresh, A_Dock, A_Help})
        ExplorerToolbar->addAction(a);
    PopupMenu = ui::Make<QMenu>(this, "PopupMenu");
    PopupMenu->addActions({A_NewSibbling, A_NewChild, A_EditBranch, A_DeleteBranchRC});
    PopupMenu->addSeparator();
    PopupMenu->addActions({A_ExpandBranch, A_CollapseBranch});
    PopupMenu->addSeparator();
    PopupMenu->addActions({A_CutBranch, A_CopyBranch, A_PasteBranch, A_MoveToRoot});
    PopupMenu->addSeparator();
    PopupMenu->addAction(A_Dock);
    TreeView = new TExplorerTree(this, this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    // Branches are dragged by the tree itself (TExplorerTree), not through the view's item
    // drag and drop.
    TreeView->setDragDropMode(QAbstractItemView::NoDragDrop);
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setIndentation(19);
    TreeView->setUniformRowHeights(true);
    TreeView->setSortingEnabled(true);
    TreeView->sortByColumn(0, Qt::AscendingOrder);
    TreeView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);

    // The strip by which the window is dragged into the left dock panel or out of it.
    auto* grip = new core::TDockGrip(this, this);
    grip->DockedIn = [this]() -> QWidget* { return Docked() && m_mainForm ? m_mainForm->LeftDockPanel : nullptr; };
    grip->FloatingSize = [this] { return Docked() ? m_floatingSize : size(); };
    grip->FloatAt = [this](const QPoint& topLeft) {
        ui::RunGuarded(this, [&] {
            if (DockCommand(false)) core::FloatWindowAt(this, topLeft, size());
        });
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(grip);
    layout->addWidget(ExplorerToolbar);
    layout->addWidget(TreeView);

    connect(TreeView, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { ui::RunGuarded(this, [&] { fillChildren(item); }); });
    connect(TreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) { selectionChanged(current, previous); });
    connect(TreeView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { itemRenamed(item); });
    connect(TreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ui::RunGuarded(this, [&] { showPopupMenu(pos); }); });
    // Popup commands: each but Cut, Copy and Paste forgets the popup branch when done.
    const auto popupCommand = [this](QAction* action, std::function<void()> body) {
        connect(action, &QAction::triggered, this, [this, body] {
            ui::RunGuarded(this, body);
            m_popupID = 0;
        });
    };
    popupCommand(A_NewSibbling, [this] { AddBranch(TreeView->currentItem(), false); });
    popupCommand(A_NewChild, [this] {
        if (TreeView->currentItem()) AddBranch(TreeView->currentItem(), true);
    });
    popupCommand(A_EditBranch, [this] {
        if (unsavedChanges()) return;
        clearClipboard();
        if (QTreeWidgetItem* item = popupOrSelected()) TreeView->editItem(item, 0);
    });
    connect(A_DeleteBranch, &QAction::triggered, this, [this] {
        ui::RunGuarded(this, [&] {
            if (TreeView->currentItem()) DeleteBranch(TreeView->currentItem(), true);
        });
    });
    popupCommand(A_DeleteBranchRC, [this] {
        if (QTreeWidgetItem* item = popupOrSelected()) DeleteBranch(item, true);
    });
    popupCommand(A_ExpandBranch, [this] { expandAllBelow(popupOrSelected(), true); });
    popupCommand(A_CollapseBranch, [this] { expandAllBelow(popupOrSelected(), false); });
    connect(A_CutBranch, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* item = popupOrSelected()) setClipboard(nodeID(item), true);
    });
    connect(A_CopyBranch, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* item = popupOrSelected()) setClipboard(nodeID(item), false);
    });
    connect(A_PasteBranch, &QAction::triggered, this, [this] { ui::RunGuarded(this, [&] { pasteBranch(); }); });
    popupCommand(A_MoveToRoot, [this] {
        if (QTreeWidgetItem* item = popupOrSelected()) MoveToRoot(item);
    });
    popupCommand(A_Dock, [this] { DockCommand(!Docked()); });
    connect(A_ExpandAll, &QAction::triggered, this, [this] {
        ui::RunGuarded(this, [&] {
            for (int i = 0; i < TreeView->topLevelItemCount(); ++i) expandAllBelow(TreeView->topLevelItem(i), true);
        });
    });
    connect(A_CollapseAll, &QAction::triggered, this, [this] {
        ui::RunGuarded(this, [&] {
            for (int i = 0; i < TreeView->topLevelItemCount(); ++i) expandAllBelow(TreeView->topLevelItem(i), false);
        });
    });
    connect(A_Refresh, &QAction::triggered, this, [this] {
        ui::RunGuarded(this, [&] {
            if (unsavedChanges()) return;
            clearClipboard();
            m_popupID = 0;
            const int id = nodeID(TreeView->currentItem());
            ClearTree();
            LoadTree(id, true);
        });
    });
    connect(A_Help, &QAction::triggered, this, [] { ui::HelpService::ShowContext(50014); });
    setBranchActions(false);
}

TExplorer::~TExplorer() = default;

QAction* TExplorer::makeAction(const char* name, const char* icon, const QString& caption, const QString& hint,
                               int help, const QKeySequence& shortcut) {
    auto* a = new QAction(core::ThemeIcon(QString::fromLatin1(icon)), caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    a->setProperty("HelpContext", help);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addAction(a);
    return a;
}

bool TExplorer::event(QEvent* e) {
    if (ui::WindowMessage* m = ui::AsWindowMessage(e)) {
        ui::RunGuarded(this, [&] {
            switch (m->Msg) {
            case UM_SHOWEXPLORER:
                show();
                m_lastBranchType = 0;
                RestoreEnabled();
                core::LoadToolbarState(ExplorerToolbar, QStringLiteral("Explorer"),
                                       m_mainForm ? m_mainForm->A_TBExplorer : nullptr);
                ui::PostMessage(this, UM_LOADTREE, 1);
                break;
            case UM_LOADTREE: {
                ui::HourglassCursor hourglass;
                m_busy = true;
                struct Clear {
                    bool& b;
                    ~Clear() { b = false; }
                } clear{m_busy};
                LoadTree(nodeID(TreeView->currentItem()), m->WParam != 0);
                // Benchmarks wait for this line: the first level of the tree is in the view.
                if (TreeView->topLevelItemCount() > 0 && qEnvironmentVariableIsSet("DOSSARA_REPORT_TREE")) {
                    std::fprintf(stderr, "dossara: tree shown (%d branches at the first level)\n",
                                 TreeView->topLevelItemCount());
                    std::fflush(stderr);
                    qunsetenv("DOSSARA_REPORT_TREE");
                }
                break;
            }
            case UM_BLANKTITLE:
                ui::Message(QStringLiteral("The title cannot be blank."), ui::MessageKind::Error, ui::Button::Ok, 10010);
                if (QTreeWidgetItem* item = TreeView->currentItem()) TreeView->editItem(item, 0);
                break;
            case UM_TITLETOOLONG:
                core::ShowWarning(QStringLiteral("A branch title can be a maximum of %1 characters long. The title you "
                                                 "have entered is %2 characters, and will be truncated.")
                                      .arg(m->WParam)
                                      .arg(m->LParam),
                                  QStringLiteral("Explorer: Title Too Long"), 51520);
                break;
            default:
                break;
            }
        });
        return true;
    }
    return QWidget::event(e);
}

QIcon TExplorer::viewIcon(int view) {
    // One icon per View, shared by its nodes (made afresh with every load of the tree,
    // which follows any change of the Views).
    if (const auto it = m_icons.constFind(view); it != m_icons.cend()) return *it;
    const QImage image = ViewControl().GetViewSmallIcon(view);
    const QIcon icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
    m_icons.insert(view, icon);
    return icon;
}

QTreeWidgetItem* TExplorer::makeNode(int id, const QString& name, int nodeType) {
    auto* item = new BranchItem(id, name, nodeType, viewIcon(nodeType));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setChildIndicatorPolicy(m_parents.contains(id) ? QTreeWidgetItem::ShowIndicator
                                                          : QTreeWidgetItem::DontShowIndicator);
    return item;
}

void TExplorer::readParents(const QList<int>& ids) {
    if (ids.isEmpty()) return;
    const QSet<int> wanted(ids.begin(), ids.end());
    const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
    TtsTable& h = *m_data->Hierarchy;
    db::ReadSnapshot snapshot(h);
    IndexSwitch index(h, core::kHierarchyParentIndexFields);
    h.SetRange({*low}, {*high});
    db::Field* parent = h.FieldByName(QStringLiteral("ParentNodeID"));
    for (h.First(); !h.Eof(); h.Next())
        if (const int p = parent->AsInteger(); wanted.contains(p)) m_parents.insert(p);
}

void TExplorer::fillChildren(QTreeWidgetItem* node) {
    if (node && node->data(0, kFilledRole).toBool()) return;
    if (!m_data || !m_data->Hierarchy->Active()) return;
    const int parentID = node ? nodeID(node) : 0;
    // The items are made as the rows come: no list of the rows in between (in a freshly
    // started program every copy and every growth of such a list takes new heap pages).
    QList<QTreeWidgetItem*> items;
    QList<int> ids;
    {
        TtsTable& h = *m_data->Hierarchy;
        db::ReadSnapshot snapshot(h);
        // Read through Hierarchy.DB's index on ParentNodeID;NodeName: the range is the
        // branch's children, in title order of the index (the tree view sorts the titles
        // itself all the same). A database whose folder could not take the index when it was
        // opened orders the same way by scanning.
        IndexSwitch index(h, core::kHierarchyParentIndexFields);
        h.SetRange({parentID}, {parentID});
        db::Field* id = h.FieldByName(QStringLiteral("NodeID"));
        db::Field* name = h.FieldByName(QStringLiteral("NodeName"));
        db::Field* type = h.FieldByName(QStringLiteral("NodeType"));
        for (h.First(); !h.Eof(); h.Next()) {
            const int childID = int(id->AsInteger());
            ids.append(childID);
            items.append(makeNode(childID, name->AsString(), int(type->AsInteger())));
        }
    }
    // Which of them have children: for a branch, the rows whose parent lies between the
    // lowest and highest of these NodeIDs (about the branch's own subtree); the roots are
    // not checked (that would walk the whole table) and lose their button when a first
    // expand finds them childless.
    if (node) readParents(ids);
    else m_parents.unite(QSet<int>(ids.begin(), ids.end()));
    for (QTreeWidgetItem* item : items)
        item->setChildIndicatorPolicy(m_parents.contains(nodeID(item)) ? QTreeWidgetItem::ShowIndicator
                                                                        : QTreeWidgetItem::DontShowIndicator);
    const bool wasLoading = m_loading;
    m_loading = true;
    m_renaming = true;
    if (node) {
        node->setData(0, kFilledRole, true);
        // A sorting view inserts a level's items one at a time, each at its place, and sorts
        // the level once more when it next lays out. The items are put in the view's order
        // here (titles compared as the view compares them, equal titles in the order read)
        // and the level goes in as one block while the view does not sort; sorting goes back
        // on without sorting the tree again, whose levels are all in order.
        const bool sorting = TreeView->isSortingEnabled();
        if (sorting) {
            const bool ascending = TreeView->header()->sortIndicatorOrder() == Qt::AscendingOrder;
            const auto before = [ascending](QTreeWidgetItem* a, QTreeWidgetItem* b) { return ascending ? *a < *b : *b < *a; };
            // The index gives the rows in title order already, as a rule: one comparison per
            // row tells, and only a level out of the view's order is sorted.
            if (!std::is_sorted(items.begin(), items.end(), before)) std::stable_sort(items.begin(), items.end(), before);
            TreeView->setSortingEnabled(false);
        }
        node->addChildren(items);
        if (sorting) sortingBackOnInOrder(TreeView);
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    } else {
        TreeView->addTopLevelItems(items);
    }
    m_renaming = false;
    m_loading = wasLoading;
}

void TExplorer::ClearTree() {
    if (TreeView->topLevelItemCount() == 0) return;
    m_loading = true;
    const QSignalBlocker block(TreeView);
    TreeView->clear();
    m_loading = false;
}

void TExplorer::LoadTree(int id, bool tellViews) {
    QTreeWidgetItem* selected = nullptr;
    clearClipboard();
    m_icons.clear();
    {
        m_loading = true;
        struct Clear {
            bool& b;
            ~Clear() { b = false; }
        } clear{m_loading};
        const QSignalBlocker block(TreeView);
        TreeView->setUpdatesEnabled(false);
        TreeView->clear();
        if (m_data && m_data->Hierarchy->Active()) {
            m_parents.clear();
            fillChildren(nullptr);
            if (id > 0) selected = FindNodeByID(id);
            if (!selected) selected = TreeView->topLevelItem(0);
            if (selected) TreeView->setCurrentItem(selected);
        }
        TreeView->setUpdatesEnabled(true);
    }
    if (selected) TreeView->scrollToItem(selected);
    if (tellViews) tellProgram(selected);
    else setBranchActions(selected != nullptr);
}

QTreeWidgetItem* TExplorer::FindNodeByID(int id) {
    if (id <= 0 || !m_data || !m_data->Hierarchy->Active()) return nullptr;
    // The path from the root down, read from Hierarchy.DB (on its NodeID index).
    QList<int> path;
    TtsTable& h = *m_data->Hierarchy;
    QSet<int> seen;
    for (int current = id; current > 0 && !seen.contains(current);) {
        seen.insert(current);
        if (!h.FindKey({current})) return nullptr;
        path.prepend(current);
        current = h.FieldByName(QStringLiteral("ParentNodeID"))->AsInteger();
    }
    QTreeWidgetItem* node = nullptr;
    for (int step : path) {
        if (node) fillChildren(node);
        QTreeWidgetItem* found = nullptr;
        const int count = node ? node->childCount() : TreeView->topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem* child = node ? node->child(i) : TreeView->topLevelItem(i);
            if (nodeID(child) == step) found = child;
        }
        if (!found) return nullptr;  // a row whose parent is not in the tree is never shown
        node = found;
    }
    return node;
}

int TExplorer::CurrentViewIndex() {
    if (TreeView->topLevelItemCount() == 0) return -1;
    if (!TreeView->currentItem()) TreeView->setCurrentItem(TreeView->topLevelItem(0));
    QTreeWidgetItem* item = TreeView->currentItem();
    if (m_data) m_data->LocateNode(nodeID(item));
    return item->data(0, kNodeTypeRole).toInt();
}

bool TExplorer::HasSelection() const { return TreeView->currentItem() != nullptr; }

void TExplorer::DisableAll() {
    ClearTree();
    for (QAction* a : actions()) {
        a->setProperty("Tag", a->isEnabled());
        a->setEnabled(false);
    }
    TreeView->setEnabled(false);
}

void TExplorer::RestoreEnabled() {
    for (QAction* a : actions()) {
        const QVariant kept = a->property("Tag");
        if (kept.isValid()) a->setEnabled(kept.toBool());
    }
    TreeView->setEnabled(true);
}

void TExplorer::setBranchActions(bool enable) {
    for (QAction* a : {A_NewChild, A_DeleteBranch, A_DeleteBranchRC, A_EditBranch, A_ExpandBranch, A_CollapseBranch,
                       A_ExpandAll, A_CollapseAll, A_CutBranch, A_CopyBranch, A_PasteBranch})
        a->setEnabled(enable);
    A_NewSibbling->setEnabled(true);
}

bool TExplorer::unsavedChanges() const { return ViewLayer().FindUnsavedChanges && ViewLayer().FindUnsavedChanges(); }

void TExplorer::selectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    if (m_loading || m_busy || Globals().CustomizeMode) return;
    if (previous && unsavedChanges()) {
        // Refused: the window holding the changes asks to save or cancel them. A mouse press
        // goes on to select the clicked row after this signal, so the highlight is put back
        // on the View's branch once the press is done: what the user sees selected is what
        // the branch commands act on.
        const QSignalBlocker block(TreeView);
        TreeView->setCurrentItem(previous);
        QTimer::singleShot(0, this, [this, kept = nodeID(previous)] { selectOnly(kept); });
        return;
    }
    m_popupID = 0;
    ui::RunGuarded(this, [&] { tellProgram(current); });
}

void TExplorer::selectOnly(int id) {
    QTreeWidgetItem* item = loadedNode(id);
    if (!item) return;
    const QSignalBlocker block(TreeView);
    TreeView->setCurrentItem(item);
    TreeView->clearSelection();
    item->setSelected(true);
}

void TExplorer::sendBatch(int on) {
    for (const TViewDef& v : ViewControl().ViewDefs)
        if (v.NoteWindow) ui::SendMessage(v.NoteWindow, UM_BATCHUPDATE, on, 0);
}

void TExplorer::tellProgram(QTreeWidgetItem* node) {
    sendBatch(1);
    struct Resume {
        ~Resume() { sendBatch(0); }
    } resume;
    int view = -1;
    if (node && m_data) {
        const int id = nodeID(node);
        m_data->LocateNode(id);
        view = node->data(0, kNodeTypeRole).toInt();
        if (ViewControl().CheckViewIndex(view)) ViewControl().SetViewCurrentNodeID(view, id);
    }
    if (TTreeNoteForm* notes = core::TreeNotes()) notes->ShowBranchNotes(view);
    if (ViewLayer().PostToViewWindows) ViewLayer().PostToViewWindows(UM_NODECHANGED, 1, view);
    setBranchActions(node != nullptr);
    if (m_mainForm) m_mainForm->UpdateViewFieldsAction(view);
}

void TExplorer::expandAllBelow(QTreeWidgetItem* node, bool expand) {
    if (!node) return;
    ui::HourglassCursor hourglass;
    TreeView->setUpdatesEnabled(false);
    QList<QTreeWidgetItem*> todo{node};
    while (!todo.isEmpty()) {
        QTreeWidgetItem* item = todo.takeLast();
        if (expand) fillChildren(item);
        if (item->childCount() > 0) item->setExpanded(expand);
        for (int i = 0; i < item->childCount(); ++i) todo.append(item->child(i));
    }
    TreeView->setUpdatesEnabled(true);
}

bool TExplorer::Docked() const { return !isWindow(); }

bool TExplorer::DockCommand(bool dock) {
    if (dock == Docked() || unsavedChanges()) return false;
    ui::HourglassCursor hourglass;
    // The tree moves with the window as it is: the branches read, those open and the
    // selection stay, and the program's current branch does not change.
    SetDocked(dock);
    return true;
}

void TExplorer::SetDocked(bool dock) {
    if (!m_mainForm || dock == Docked()) return;
    if (!dock) {
        const QPoint at = mapToGlobal(QPoint(0, 0));
        floatWindow([&] {
            move(at);
            resize(m_floatingSize);
        });
        return;
    }
    QWidget* panel = m_mainForm->LeftDockPanel;
    m_floatingSize = size();
    hide();
    setParent(panel);  // the main window brings the dock panel back for it
    if (auto* layout = qobject_cast<QVBoxLayout*>(panel->layout())) layout->insertWidget(0, this, 1);
    // A dock panel left narrow while the explorer floated gets the width it had floating.
    if (m_mainForm->WantedDockPanelWidth() < TMainForm::kMinDockPanelWidthPx)
        m_mainForm->SetDockPanelWidth(std::max(m_floatingSize.width(), TMainForm::kMinDockPanelWidthPx));
    A_Dock->setText(QStringLiteral("Undoc&k"));
    A_Dock->setToolTip(QStringLiteral("Undock Explorer from main window"));
    A_Dock->setStatusTip(A_Dock->toolTip());
    show();
    m_mainForm->A_WindowsExplorer->setVisible(false);
}

void TExplorer::FloatAtStoredPlace() {
    if (!m_mainForm || !Docked()) return;
    floatWindow([this] { core::RestoreFormPosition(this, kExplorerName, 480, 260); });
}

void TExplorer::floatWindow(const std::function<void()>& place) {
    QWidget* panel = m_mainForm->LeftDockPanel;
    if (panel->layout()) panel->layout()->removeWidget(this);
    hide();
    setParent(m_mainForm, Qt::Tool);  // the main window puts its dock panel away when it is empty
    // Placed before it is shown: the window system puts the frame's top left corner at the
    // stored place (the form position is the frame's). Placed after, while the frame is not
    // known yet, the place would be taken as the inside's, and the window would climb by its
    // title bar at each start.
    place();
    A_Dock->setText(QStringLiteral("Doc&k"));
    A_Dock->setToolTip(QStringLiteral("Dock Explorer on main window"));
    A_Dock->setStatusTip(A_Dock->toolTip());
    show();
    m_mainForm->A_WindowsExplorer->setVisible(true);
}

void TExplorer::closeEvent(QCloseEvent* event) {
    if (unsavedChanges()) {
        event->ignore();
        return;
    }
    if (Globals().DatabaseOpen && !QCoreApplication::closingDown()) {
        if (!core::ConfirmAction(QStringLiteral("The Explorer is needed to work with a database. If you close the "
                                                "Explorer, the database will also close."),
                                 QStringLiteral("Explorer: Close Explorer"), 51510)) {
            event->ignore();
            return;
        }
        if (m_mainForm) m_mainForm->CloseDatabase(false);
        if (Globals().DatabaseOpen) {
            event->ignore();
            return;
        }
    }
    event->accept();
    deleteLater();
}

namespace core {

TExplorer* Explorer() { return g_explorer.data(); }

void InstallExplorer(TMainForm* mainForm) {
    QPointer<TMainForm> form(mainForm);
    ViewLayer().StartExplorer = [form]() -> bool {
        if (!form) return false;
        if (!g_explorer) {
            QWidget* panel = form->LeftDockPanel;
            if (!panel->layout()) {
                auto* layout = new QVBoxLayout(panel);
                layout->setContentsMargins(0, 0, 0, 0);
            }
            g_explorer = new TExplorer(form, form->DataModule(), panel);
            panel->layout()->addWidget(g_explorer);
            // Floating where the user left it when the program last ended.
            if (UserPrefs().RestoreScreenLayout &&
                !core::ReadRegBool(kExplorerForms, kExplorerName, kExplorerLayout, QStringLiteral("Docked"), true))
                g_explorer->FloatAtStoredPlace();
        }
        ui::PostMessage(g_explorer, UM_SHOWEXPLORER);
        return true;
    };
    // A floating explorer dropped on the left dock area docks at the top of the dock panel.
    mainForm->AddLeftDockSite(
        [](QWidget* client) {
            auto* explorer = qobject_cast<TExplorer*>(client);
            return explorer && !explorer->Docked() && UserPrefs().AllowDragDock;
        },
        [](QWidget* client) {
            if (auto* explorer = qobject_cast<TExplorer*>(client))
                ui::RunGuarded(explorer, [explorer] { explorer->DockCommand(true); });
        });
    ViewLayer().SaveExplorerLayout = [] {
        if (!g_explorer) return;
        const core::SettingsLayoutWrites layout;  // another program's newer rows stand
        core::WriteRegBool(kExplorerForms, kExplorerName, kExplorerLayout, QStringLiteral("Docked"), g_explorer->Docked());
        if (!g_explorer->Docked()) core::SaveFormPosition(g_explorer, kExplorerName);
    };
    ViewLayer().CloseExplorer = [](bool close) {
        if (!g_explorer) return;
        if (close) delete g_explorer.data();
        else g_explorer->DisableAll();
    };
    // "Explorer toolbar" (checkable: its check is already toggled when this runs).
    core::RegisterCommand(QStringLiteral("A_TBExplorer"), [form = QPointer<TMainForm>(form)] {
        if (g_explorer && form) g_explorer->ExplorerToolbar->setVisible(form->A_TBExplorer->isChecked());
    });
    core::RegisterCommand(QStringLiteral("A_WindowsExplorer"), [] {
        if (g_explorer && !g_explorer->Docked()) {
            g_explorer->showNormal();
            g_explorer->raise();
            g_explorer->activateWindow();
        }
    });
}

}  // namespace core
