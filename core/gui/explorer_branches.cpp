/*
 * Carries out the explorer's changes to branches: adding, renaming, deleting, copying, moving and
 * pasting. Items and table rows are linked by NodeID alone, and apart from a rename, which starts
 * from text already edited in the tree, the tables are written first and the tree follows once the
 * write has succeeded. A branch is a Hierarchy row plus a record in the View table of its
 * NodeType, so adding, deleting and copying write both inside one transaction. Signals are blocked
 * while items are replaced or selected, and the program is then told once of the resulting
 * selection.
 */
#include "core/gui/explorer.h"
#include "core/gui/internal/explorer_shared.h"
#include "core/gui/node_parms_form.h"
#include "core/text_helpers.h"

#include "core/command_registry.h"
#include "core/confirmation.h"
#include "core/globals.h"
#include "core/gui/action_icons.h"
#include "core/gui/main_form.h"
#include "core/gui/toolbar_state.h"
#include "core/gui/tree_note_form.h"
#include "core/main_data_mod.h"
#include "core/startup.h"
#include "core/product_tables.h"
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
#include <QMimeData>
#include <QDrag>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace core::explorer {

// Answers the View layer's own table when it is open; otherwise opens a second one and hands its
// ownership to `own`. The pointer is therefore valid only as long as `own` lives, and an `own`
// left empty tells the caller that the table is shared. An index that names no View gives nullptr.
db::Table* viewTable(int view, std::unique_ptr<db::Table>& own) {
    if (!ViewControl().CheckViewIndex(view)) return nullptr;
    if (TtsTable* t = ViewControl().GetViewTable(view); t && t->Active()) return t;
    own = std::make_unique<db::Table>();
    own->SetDatabaseName(Globals().CurrentFolder);
    own->SetTableName(core::ViewTableFile(ViewControl().GetViewTableName(view)));
    own->Open();
    return own.get();
}

// The current time as days since 30 December 1899, the time of day being the fraction: 216000000
// ms after that midnight gives 2.5, noon of the third day.
double nowDays() {
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    return double(base.msecsTo(QDateTime::currentDateTime())) / 86400000.0;
}

}  // namespace core::explorer

using namespace core::explorer;

// Saves a title edited in the tree. The item already shows the new text when this runs, so a
// refused change has to write the stored title back into the item.
void TExplorer::itemRenamed(QTreeWidgetItem* item) {
    if (m_renaming || m_loading || !item || !m_data) return;
    ui::RunGuarded(this, [&] {
        TtsTable& h = *m_data->Hierarchy;
        const int id = nodeID(item);
        // Besides testing that the row exists, this makes it the current record, which the reading
        // of the stored title and the later Edit rely on.
        if (!h.FindKey({id})) {
            ui::Message(QStringLiteral("Unable to locate the Hierarchy record for this branch. Unable to update the "
                                       "record. The table may be damaged."),
                        ui::MessageKind::Error, ui::Button::Ok, 10005);
            return;
        }
        const QString stored = h.FieldByName(QStringLiteral("NodeName"))->AsString();
        // A title holds no control characters (a tab or a line break pasted into the editor).
        QString text = core::WithoutControlCharacters(item->text(0));
        if (text != item->text(0)) {
            // Setting the text makes the tree report a changed item again; the flag keeps that
            // report from starting a second rename.
            m_renaming = true;
            item->setText(0, text);
            m_renaming = false;
        }
        // Tested before the unsaved-changes question, so closing the editor without a change never
        // makes a View ask the user to save.
        if (text == stored) return;
        const QString trimmed = text.trimmed();
        m_renaming = true;
        // Drops the flag on every way out, early returns and exceptions included; left set, it
        // would make later renames be ignored.
        struct Clear {
            bool& b;
            ~Clear() { b = false; }
        } clear{m_renaming};
        if (unsavedChanges()) {
            item->setText(0, stored);
            return;
        }
        if (trimmed.isEmpty()) {
            item->setText(0, stored);
            // Posted rather than shown here, so the message is handled after this change of the
            // item has been finished.
            ui::PostMessage(this, UM_BLANKTITLE);
            return;
        }
        if (trimmed.size() > kNodeNameSize) {
            ui::PostMessage(this, UM_TITLETOOLONG, kNodeNameSize, trimmed.size());
            text = text.left(kNodeNameSize);
            item->setText(0, text);
        }
        try {
            h.Edit();
            h.FieldByName(QStringLiteral("NodeName"))->SetAsString(text);
            h.Post();
        } catch (const std::exception& e) {
            // A failed Post can leave the table in edit state, and the next command needs it back
            // in browse state.
            if (h.State() != db::DataSetState::dsBrowse) h.Cancel();
            core::ShowTableUpdateError(e, QStringLiteral("Hierarchy"), QStringLiteral("The title could not be saved."));
            return;
        }
        if (ViewLayer().PostToViewWindows)
            ViewLayer().PostToViewWindows(UM_NODECHANGED, 1, item->data(0, kNodeTypeRole).toInt());
    });
}

namespace {

/// Where an item goes in a level of a sorting tree: after every item not after it (where the
/// tree's own sort puts an item added last). The explorer keeps every level in the tree's
/// order itself (a first expand turns sorting back on without sorting the tree again).
int placeInLevel(QTreeWidget* tree, QTreeWidgetItem* parent, const QTreeWidgetItem* item) {
    // A binary search for the first item that sorts after the new one, which requires the level to
    // be in order already. Adding C to A, C, C, E ascending: the middle 2 is C, not after, so low
    // becomes 3; the middle 3 is E, so high becomes 3, and the new C goes to index 3 behind its
    // equals.
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    if (!tree->isSortingEnabled()) return count;
    const bool ascending = tree->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    int low = 0, high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QTreeWidgetItem* other = parent ? parent->child(middle) : tree->topLevelItem(middle);
        // For a descending tree the operands are swapped instead of the result negated, so equal
        // titles still count as not after the item and the new one lands behind them.
        if (ascending ? *item < *other : *other < *item) high = middle;
        else low = middle + 1;
    }
    return low;
}

const char* const kBranchGone =
    "The branch is no longer where it was shown: another program has deleted or moved it. Close and open the database "
    "again to see the tree as it is.";
}  // namespace

bool TExplorer::refuseReadOnly(const QString& what) const { return core::RefuseReadOnly(what); }

// A sibling is added as a child of the node's parent, so both commands come down to one parent
// NodeID; 0 stands for a root, which is also the result when node is null.
void TExplorer::AddBranch(QTreeWidgetItem* node, bool asChild) {
    if (!m_data || !m_data->Hierarchy->Active() || unsavedChanges()) return;
    if (refuseReadOnly(QStringLiteral("a branch cannot be added"))) return;
    clearClipboard();
    QTreeWidgetItem* parentItem = asChild ? node : (node ? node->parent() : nullptr);
    const int parentID = parentItem ? nodeID(parentItem) : 0;
    TtsTable& h = *m_data->Hierarchy;
    // Checked before the dialog opens, so the user does not fill it in for a parent whose row
    // cannot be found.
    if (parentItem && !h.FindKey({parentID})) {
        ui::Message(QStringLiteral("Unable to locate the Hierarchy record for this branch. The table may be damaged. "
                                   "The branch cannot be added."),
                    ui::MessageKind::Error, ui::Button::Ok, 10005);
        return;
    }
    // The dialog starts from the type chosen last time; the new choice is remembered only when the
    // dialog is accepted.
    int view = m_lastBranchType;
    QString name;
    if (!ShowNodeParmsDialog(this, view, name)) return;
    m_lastBranchType = view;
    ui::HourglassCursor hourglass;
    // The branch row, its View record and the words of both are one change: all of them
    // are kept or none (a failure rolls every file back).
    const int nextBefore = ViewControl().NextNodeID;
    int id = 0;
    // Tells the handler below how far the work came, so that the message names the table that
    // failed.
    bool branchWritten = false;
    // Declared outside the try block because the handler still uses `table`, which may point into
    // `own`.
    std::unique_ptr<db::Table> own;
    db::Table* table = nullptr;
    try {
        core::DatabaseWrite write(*m_data->DSDB);
        // Another program may have deleted the parent since it was shown: it is looked up
        // again with the hierarchy's write lock held, so the new branch never hangs below
        // a branch that is gone.
        if (parentID > 0 && m_data->DSDB->InTransaction()) {
            // A root has no parent row that could vanish, so only a branch below another one needs
            // this second look.
            h.TakeWriteLock();
            if (!h.FindKey({parentID})) throw std::runtime_error(kBranchGone);
        }
        id = m_data->InsertBranch(parentID, name, view, nowDays());
        branchWritten = true;
        table = viewTable(view, own);
        if (!table) throw std::runtime_error("The branch type names no View.");
        table->Append();
        table->FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
        table->FieldByName(QStringLiteral("TimeStamp"))->SetAsDateTime(nowDays());
        table->Post();
        write.Commit();
    } catch (const std::exception& e) {
        // An unfinished Append would leave the table unusable for the next command, so pending
        // records are given up; the NodeID counter also goes back to its value before the attempt.
        if (table && table->State() != db::DataSetState::dsBrowse) table->Cancel();
        if (h.State() != db::DataSetState::dsBrowse) h.Cancel();
        ViewControl().NextNodeID = nextBefore;
        if (branchWritten)
            core::ShowTableUpdateError(e, QStringLiteral("View (%1)").arg(ViewControl().GetViewTableName(view)),
                                       QStringLiteral("Unable to add branch."));
        else
            core::ShowTableUpdateError(e, QStringLiteral("Hierarchy"), QStringLiteral("Unable to add branch."));
        return;
    }
    if (parentItem) m_parents.insert(parentID);
    QTreeWidgetItem* item = nullptr;
    // When the parent's children were never read, reading them now brings in the new row too;
    // making an item by hand as well would show the branch twice. When they were read, one item is
    // inserted at its sorted place.
    if (parentItem && !parentItem->data(0, kFilledRole).toBool()) {
        parentItem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        fillChildren(parentItem);  // reads the new branch with its siblings
        for (int i = 0; i < parentItem->childCount() && !item; ++i)
            if (nodeID(parentItem->child(i)) == id) item = parentItem->child(i);
    } else {
        item = makeNode(id, name, view);
        m_renaming = true;
        if (parentItem) parentItem->insertChild(placeInLevel(TreeView, parentItem, item), item);
        else TreeView->insertTopLevelItem(placeInLevel(TreeView, nullptr, item), item);
        m_renaming = false;
    }
    if (parentItem) parentItem->setExpanded(true);
    if (item) {
        // Selecting the item must not tell the Views by itself, since tellProgram below does so
        // once.
        const QSignalBlocker block(TreeView);
        TreeView->setCurrentItem(item);
        TreeView->scrollToItem(item);
    }
    tellProgram(item);
}

// Goes depth first and adds a branch after everything below it. If 10 has the children 11 and 12,
// and 11 has the child 13, reading 11 before 12 gives 13, 11, 12, 10. A NodeID without a row is
// not added itself, but its children are.
void TExplorer::collectSubtree(int id, QList<QPair<int, int>>& out) {
    TtsTable& h = *m_data->Hierarchy;
    QList<int> children;
    {
        // The children's NodeIDs are copied out and the index switch ends before the recursion,
        // because each level uses the same table: a nested call would move the cursor and range of
        // a loop still running, and FindKey below looks up by NodeID.
        IndexSwitch index(h, core::kHierarchyParentIndexFields);
        h.SetRange({id}, {id});
        for (h.First(); !h.Eof(); h.Next()) children.append(h.FieldByName(QStringLiteral("NodeID"))->AsInteger());
    }
    // A row naming itself as its parent would otherwise recurse without end.
    for (int child : children)
        if (child != id) collectSubtree(child, out);
    if (h.FindKey({id})) out.append({id, h.FieldByName(QStringLiteral("NodeType"))->AsInteger()});
}

void TExplorer::DeleteBranch(QTreeWidgetItem* node, bool confirm) {
    if (!node || !m_data || unsavedChanges()) return;
    if (refuseReadOnly(QStringLiteral("a branch cannot be deleted"))) return;
    if (confirm && ui::Message(QStringLiteral("Deleting this branch will delete all branches below it, as well as all "
                                              "data associated with each branch. The deleted branches and data cannot "
                                              "be recovered.\r\rAre you sure you want to delete this branch?"),
                               ui::MessageKind::Confirmation, ui::Button::Yes | ui::Button::No, 10006) != ui::Button::Yes)
        return;
    ui::HourglassCursor hourglass;
    // The clipboard branch may lie inside the subtree about to go.
    clearClipboard();
    TtsTable& h = *m_data->Hierarchy;
    QList<QPair<int, int>> rows;  // NodeID, NodeType; children before their parents
    // Kept in step with the table being written, so that the error message can name it.
    QString writing = QStringLiteral("Hierarchy");
    try {
        db::Transaction tx(*m_data->DSDB);
        // The subtree is read with the hierarchy's write lock held: a branch another program
        // moves below it meanwhile is deleted with it, never left below a deleted parent.
        h.TakeWriteLock();
        collectSubtree(nodeID(node), rows);
        for (const auto& [id, view] : rows) {
            writing = QStringLiteral("View (%1)").arg(ViewControl().GetViewTableName(view));
            std::unique_ptr<db::Table> own;
            // A branch without a View record, or with a type that names no View, is still deleted
            // from the hierarchy.
            if (db::Table* table = viewTable(view, own))
                if (table->Locate(QStringLiteral("NodeID"), {id})) table->Delete();
            writing = QStringLiteral("Hierarchy");
            if (h.FindKey({id})) h.Delete();
        }
        tx.Commit();
    } catch (const std::exception& e) {
        // The transaction was rolled back: no branch and no record was deleted.
        if (h.State() != db::DataSetState::dsBrowse) h.Cancel();
        core::ShowTableUpdateError(e, writing, QStringLiteral("Unable to delete branch."));
        return;
    }
    // Fetched first, since the node is freed below and cannot be asked afterwards.
    QTreeWidgetItem* parent = node->parent();
    {
        // Deleting the current item makes the tree pick another one. The signals of that are held
        // back, and the item it settled on is told once at the end.
        const QSignalBlocker block(TreeView);
        delete node;
        // The parent has lost its last child, so it must no longer count as a branch with
        // children.
        if (parent && parent->childCount() == 0) m_parents.remove(nodeID(parent));
    }
    tellProgram(TreeView->currentItem());
}

// In a chain A, B, C from the root down, C may go onto A, but B may not, A being its parent
// already, and A may not go onto C: the walk up from C meets B and then A, and the branch would
// end up below itself.
bool TExplorer::CanDropBranch(QTreeWidgetItem* source, QTreeWidgetItem* target) {
    if (!source || !target || target == source || target == source->parent()) return false;
    for (QTreeWidgetItem* p = target->parent(); p; p = p->parent())
        if (p == source) return false;
    return true;
}

// A node whose children were never read is left alone, as its first expansion will find the new
// rows. Otherwise the items below are freed and read again, so pointers to them are invalid after
// this call.
void TExplorer::refillChildren(QTreeWidgetItem* node) {
    if (!node->data(0, kFilledRole).toBool()) return;
    const QSignalBlocker block(TreeView);
    qDeleteAll(node->takeChildren());
    node->setData(0, kFilledRole, false);
    fillChildren(node);
}

bool TExplorer::DropBranch(QTreeWidgetItem* source, QTreeWidgetItem* target, bool move) {
    if (!m_data || !CanDropBranch(source, target) || unsavedChanges()) return false;
    const QString text = QStringLiteral("You are about to %1 branch \"%2\" and all of its sub-branches to branch \"%3\".")
                             .arg(move ? QStringLiteral("move") : QStringLiteral("copy"), source->text(0), target->text(0));
    if (!core::ConfirmAction(text, QStringLiteral("Explorer: Copy or Move Branch"), 51500)) return false;
    // Cleared only after the user agreed, so a declined drop keeps the cut or copied branch.
    clearClipboard();
    return CopySubtree(source, target, move);
}

// Runs in two stages: the tables are changed in a transaction that is started afresh after a key
// violation, and the tree is touched only after the commit. A move is a copy followed by deletion
// of the copied rows, so moved branches get new NodeIDs as well.
bool TExplorer::CopySubtree(QTreeWidgetItem* source, QTreeWidgetItem* target, bool move) {
    if (!m_data || !CanDropBranch(source, target)) return false;
    if (refuseReadOnly(move ? QStringLiteral("a branch cannot be moved") : QStringLiteral("a branch cannot be copied")))
        return false;
    ui::HourglassCursor hourglass;
    TtsTable& h = *m_data->Hierarchy;
    const int sourceID = nodeID(source), targetID = nodeID(target);
    QList<QPair<int, int>> rows;  // children before parents
    // Maps each copied NodeID to its copy's. It supplies the parent of the copies further down and
    // marks which rows a move may delete.
    QHash<int, int> newIDs;
    int next = 0;
    QString writing = QStringLiteral("Hierarchy");  // the table being written, for the message
    // Set only for a shared table, which outlives the loop. A table opened for one row is
    // destroyed with that row's pass, and a pointer kept to it would dangle.
    db::Table* viewPending = nullptr;                 // a View table of the View layer being written
    try {
        // Another program may add branches meanwhile: the next NodeID is read inside the
        // transaction and a key another program took since makes the whole copy go again.
        for (int attempt = 1;; ++attempt) {
            try {
                // Lives inside the inner try, so a failed attempt has ended its transaction before
                // the handler runs and the next attempt can start another.
                db::Transaction tx(*m_data->DSDB);
                h.TakeWriteLock();
                // The target and the subtree as they stand now, with the lock held: another
                // program may have deleted the target, or moved it below the source.
                for (int up = targetID, steps = 0; up > 0; ++steps) {
                    // The walk climbs from the target until it reaches parent 0. Meeting the
                    // source means that the target now lies below it; the step limit ends a walk
                    // through rows whose parents form a ring.
                    if (up == sourceID || steps > 100000 || !h.FindKey({up})) throw std::runtime_error(kBranchGone);
                    up = h.FieldByName(QStringLiteral("ParentNodeID"))->AsInteger();
                }
                rows.clear();
                collectSubtree(sourceID, rows);
                if (rows.isEmpty()) throw std::runtime_error(kBranchGone);
                // Copies are made parents first, so each copy's parent already has its new NodeID.
                std::reverse(rows.begin(), rows.end());
                // The largest of the three wins: with a highest stored NodeID of 140 and a counter
                // at 143, numbering starts at 143, provided the first permitted NodeID is not
                // higher.
                next = std::max({m_data->HighestNodeID() + 1, core::kFirstNodeID, ViewControl().NextNodeID});
                for (const auto& [id, view] : rows) {
                    writing = QStringLiteral("Hierarchy");
                    if (!h.FindKey({id})) continue;
                    const int parent = id == sourceID ? targetID : h.FieldByName(QStringLiteral("ParentNodeID"))->AsInteger();
                    // A row whose parent was not copied is passed over, and with it everything
                    // below, because its copy would have no parent to hang from.
                    if (!newIDs.contains(parent) && id != sourceID) continue;
                    const QString name =
                        core::WithoutControlCharacters(h.FieldByName(QStringLiteral("NodeName"))->AsString());
                    const int newID = next++;
                    h.Append();
                    h.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(newID);
                    // Copying 10 with its child 11 below target 5, starting at 200: 10 becomes 200
                    // with parent 5, then 11 becomes 201 with parent 200, looked up under the old
                    // parent 10.
                    h.FieldByName(QStringLiteral("ParentNodeID"))->SetAsInteger(id == sourceID ? targetID : newIDs.value(parent));
                    h.FieldByName(QStringLiteral("NodeName"))->SetAsString(name);
                    h.FieldByName(QStringLiteral("NodeType"))->SetAsInteger(view);
                    h.FieldByName(QStringLiteral("Timestamp"))->SetAsDateTime(nowDays());
                    h.Post();
                    writing = QStringLiteral("View (%1)").arg(ViewControl().GetViewTableName(view));
                    std::unique_ptr<db::Table> own;
                    db::Table* table = viewTable(view, own);
                    viewPending = own ? nullptr : table;
                    // Unlike a deletion, a copy does not accept a missing View record: the
                    // exception undoes the whole operation.
                    if (!table || !table->Locate(QStringLiteral("NodeID"), {id}))
                        throw std::runtime_error("Unable to find the data record for the tree branch.");
                    // The values are taken out before Append, which makes a new record current.
                    // All fields are then copied by position, and NodeID and TimeStamp are
                    // overwritten so the copy belongs to the new branch.
                    std::vector<QVariant> values;
                    for (int i = 0; i < table->FieldCount(); ++i) values.push_back(table->Fields(i)->Value());
                    table->Append();
                    for (int i = 0; i < table->FieldCount(); ++i) table->Fields(i)->SetValue(values[size_t(i)]);
                    table->FieldByName(QStringLiteral("NodeID"))->SetAsInteger(newID);
                    table->FieldByName(QStringLiteral("TimeStamp"))->SetAsDateTime(nowDays());
                    table->Post();
                    // Entered only once both the row and its View record are written, so an entry
                    // stands for a complete copy.
                    newIDs.insert(id, newID);
                }
                if (move) {
                    // Only what was copied goes, children before their parents.
                    std::reverse(rows.begin(), rows.end());
                    for (const auto& [id, view] : rows) {
                        if (!newIDs.contains(id)) continue;
                        writing = QStringLiteral("View (%1)").arg(ViewControl().GetViewTableName(view));
                        std::unique_ptr<db::Table> own;
                        if (db::Table* table = viewTable(view, own))
                            if (table->Locate(QStringLiteral("NodeID"), {id})) table->Delete();
                        writing = QStringLiteral("Hierarchy");
                        if (h.FindKey({id})) h.Delete();
                    }
                }
                tx.Commit();
                break;
            } catch (const db::EDBEngineError& e) {
                // Only a key already taken is worth another try; other errors, and the twentieth
                // failure in a row, go on to the outer handler.
                if (e.Code() != db::ErrorCode::kKeyViolation || attempt == 20) throw;
                for (db::Table* t : {static_cast<db::Table*>(&h), viewPending})
                    if (t && t->State() != db::DataSetState::dsBrowse) t->Cancel();
                // These NodeIDs belong to rows that were rolled back; kept, they would let a row
                // pass as having a copied parent in the next attempt.
                newIDs.clear();
            }
        }
    } catch (const std::exception& e) {
        // The transaction was rolled back: nothing was copied and nothing deleted.
        for (db::Table* t : {static_cast<db::Table*>(&h), viewPending})
            if (t && t->State() != db::DataSetState::dsBrowse) t->Cancel();
        core::ShowTableUpdateError(e, writing, QStringLiteral("Unable to copy branch."));
        return false;
    }
    // Advanced only after the commit, so a failed copy uses up no NodeIDs.
    ViewControl().NextNodeID = next;
    m_parents.insert(targetID);
    // The copy of a branch known to have children has children too: if 10 is in the set and was
    // copied as 200, then 200 joins it.
    for (auto it = newIDs.begin(); it != newIDs.end(); ++it)
        if (m_parents.contains(it.key())) m_parents.insert(it.value());
    if (move) {
        QTreeWidgetItem* parent = source->parent();
        const QSignalBlocker block(TreeView);
        // The target stays valid here, because the drop rule excludes a target below the source.
        delete source;
        if (parent && parent->childCount() == 0) m_parents.remove(nodeID(parent));
    }
    target->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    refillChildren(target);
    {
        const QSignalBlocker block(TreeView);
        TreeView->setCurrentItem(target);
    }
    tellProgram(target);
    return true;
}

// Changes a single field of one row. The branches below refer to this NodeID as their parent, so
// they come along without being written; a branch that is a root already is left as it is.
void TExplorer::MoveToRoot(QTreeWidgetItem* node) {
    if (!node || !node->parent() || !m_data || unsavedChanges()) return;
    if (refuseReadOnly(QStringLiteral("a branch cannot be moved"))) return;
    ui::HourglassCursor hourglass;
    clearClipboard();
    TtsTable& h = *m_data->Hierarchy;
    const int id = nodeID(node);
    if (!h.FindKey({id})) {
        ui::Message(QStringLiteral("Unable to find this branch in the database. Press F1 for help."),
                    ui::MessageKind::Error, ui::Button::Ok, 10011);
        return;
    }
    try {
        h.Edit();
        h.FieldByName(QStringLiteral("ParentNodeID"))->SetAsInteger(0);
        h.Post();
    } catch (const std::exception& e) {
        if (h.State() != db::DataSetState::dsBrowse) h.Cancel();
        core::ShowTableUpdateError(e, QStringLiteral("Hierarchy"), QStringLiteral("Unable to move the branch."));
        return;
    }
    LoadTree(id, true);
}

// Searches the items present, one by one, so a branch in a level not yet read is not found even
// though its row exists.
QTreeWidgetItem* TExplorer::loadedNode(int id) const {
    if (id <= 0) return nullptr;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it)
        if (nodeID(*it) == id) return *it;
    return nullptr;
}

// The former branch gets its normal colour back before the NodeID is replaced, since it could not
// be found afterwards. Signals are blocked because a colour change is reported as a changed item,
// just like a new title.
void TExplorer::setClipboard(int id, bool cut) {
    const QSignalBlocker block(TreeView);
    // An empty value removes the item's own colour, so it follows the tree's palette again.
    if (QTreeWidgetItem* previous = loadedNode(m_clipboardID)) previous->setData(0, Qt::ForegroundRole, QVariant());
    m_clipboardID = id;
    m_clipboardCut = id > 0 && cut;
    if (m_clipboardCut)
        if (QTreeWidgetItem* item = loadedNode(id))
            item->setForeground(0, TreeView->palette().brush(QPalette::Disabled, QPalette::Text));
}

QTreeWidgetItem* TExplorer::popupOrSelected() {
    if (QTreeWidgetItem* popup = loadedNode(m_popupID)) return popup;
    return TreeView->currentItem();
}

void TExplorer::showPopupMenu(const QPoint& pos) {
    // A click on empty space leaves no popup branch, so the commands then act on the selected
    // node.
    m_popupID = 0;
    if (QTreeWidgetItem* item = TreeView->itemAt(pos)) {
        TreeView->setCurrentItem(item);  // refused while a View holds unsaved changes
        // Takes the item that is current now rather than the one clicked: if the selection was
        // refused, the menu belongs to the branch still selected.
        m_popupID = nodeID(TreeView->currentItem());
    }
    QTreeWidgetItem* selected = TreeView->currentItem();
    // A clipboard branch whose item is not loaded gives a null source, which the drop rule
    // rejects, so Paste is then disabled.
    A_PasteBranch->setEnabled(m_clipboardID > 0 && CanDropBranch(loadedNode(m_clipboardID), selected));
    A_MoveToRoot->setEnabled(selected && selected->parent());
    PopupMenu->popup(TreeView->viewport()->mapToGlobal(pos));
}

void TExplorer::pasteBranch() {
    if (unsavedChanges()) return;
    QTreeWidgetItem* target = popupOrSelected();
    // Reads the levels on the way to the clipboard branch if necessary, so a branch not shown in
    // the tree can still be the source.
    QTreeWidgetItem* source = m_clipboardID > 0 ? FindNodeByID(m_clipboardID) : nullptr;
    if (!target || !source || !CanDropBranch(source, target)) return;
    // Remembered before the clipboard is marked as not cut below, which would otherwise turn the
    // move into a copy.
    const bool move = m_clipboardCut;
    const QString text = QStringLiteral("You are about to %1 branch \"%2\" and all of its sub-branches to branch \"%3\".")
                             .arg(move ? QStringLiteral("move") : QStringLiteral("copy"), source->text(0), target->text(0));
    if (!core::ConfirmAction(text, QStringLiteral("Explorer: Copy or Move Branch"), 51500)) return;
    const int clipboard = m_clipboardID;
    setClipboard(clipboard, false);  // the cut mark goes
    // After a move the old NodeID no longer exists, so the clipboard is emptied; after a copy it
    // keeps the branch, which can be pasted again elsewhere.
    if (CopySubtree(source, target, move) && move) clearClipboard();
    else m_clipboardID = clipboard;
}
