/*
 * Fills and coordinates two explorer panes: a tree of bands, report objects or code-module
 * sections, and a list of the variables, events or programs belonging to the current tree node.
 * SetView picks the builders for view 0, 1 or 2, Rebuild refills the tree, and TreeChange has the
 * list builder read the tree's current node, so the tree must be settled before the list is built.
 * Objects and programs travel in item data roles, and m_building mutes selection signals during
 * refills. Compile state (0 no program, 1 something uncompiled, 2 compiled) drives the icons and
 * markers.
 */
#include "report/script/gui/code_explorer.h"

#include "report/script/code_module.h"
#include "report/script/gui/script_gui_texts.h"
#include "report/script/members.h"
#include "report/script/program.h"
#include "report/model/band.h"
#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/group.h"
#include "report/model/report.h"
#include "report/model/subreport.h"
#include "report/model/variable.h"
#include "report/page/resource_manager.h"

#include "platform/ui/run_guarded.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Item data roles on column 0. The object role is used by both panes, the program and kind roles
// by the list, and the section role by the tree. They need distinct values, since a shared one
// would let one setter overwrite what another stored.
constexpr int kObjectRole = Qt::UserRole;
constexpr int kProgramRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
constexpr int kSectionRole = Qt::UserRole + 3;

// A null parent makes a top-level node. The object goes in through GuardedObject and must be read
// back with GuardedObjectOf, not as a plain pointer. Section -1 marks a node that is not a
// code-module section, and SectionOf gives the same value for a null item.
QTreeWidgetItem* addNode(QTreeWidget* aTree, QTreeWidgetItem* aParent, const QString& aCaption, QObject* aObject,
                         int aSection = -1) {
    auto* item = aParent ? new QTreeWidgetItem(aParent) : new QTreeWidgetItem(aTree);
    item->setText(0, aCaption);
    item->setData(0, kObjectRole, script::gui::GuardedObject(aObject));
    item->setData(0, kSectionRole, aSection);
    return item;
}

std::vector<TppVariable*> variablesOf(TppBand* aBand) {
    std::vector<TppVariable*> list;
    if (!aBand) return list;
    for (int i = 0; i < aBand->ObjectCount(); ++i)
        if (auto* v = qobject_cast<TppVariable*>(aBand->Objects(i))) list.push_back(v);
    // The stable sort keeps variables with equal CalcOrder in the order the band holds them, so
    // rows with ties do not swap places between rebuilds.
    std::stable_sort(list.begin(), list.end(), [](TppVariable* a, TppVariable* b) { return a->CalcOrder() < b->CalcOrder(); });
    return list;
}


// Strips carriage returns and line feeds, so a heading that spans several lines becomes a
// single-line caption for a list row.
QString headingWithoutBreak(TraProgram* aProgram) {
    QString text = aProgram->GetHeading();
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

QString firstSourceLine(TraProgram* aProgram) {
    return aProgram->SourceLine(0);
}

/// Draws a node's program state after the node was painted.
class StateDelegate : public QStyledItemDelegate {
public:
    // The tree is also the delegate's Qt parent, so it deletes the delegate and the plain m_tree
    // pointer does not outlive it.
    explicit StateDelegate(TraReportTreeView* aTree) : QStyledItemDelegate(aTree), m_tree(aTree) {}
    // The base class paints the row first, then this adds the program state on top. Rows with
    // state 0 keep the standard look. Other rows get a marker, and an unselected row with programs
    // of its own also has its text redrawn in red or green.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(p, option, index);
        if (!m_tree->States()) return;
        const QTreeWidgetItem* node = m_tree->itemFromIndex(index);
        const TraTreeNodeProgramStates::NodeState s = m_tree->States()->StateOf(node);
        if (s.state == 0) return;
        const bool selected = option.state & QStyle::State_Selected;
        // A selected row is left alone because filling it with the Base colour would wipe out its
        // highlight. A row whose state comes just from its children keeps its normal text too and
        // is told apart by the marker.
        if (!selected && s.own) {
            QStyleOptionViewItem o = option;
            initStyleOption(&o, index);
            p->save();
            // The base class has already drawn the caption in the normal colour, so it has to be
            // covered before the coloured text goes on, or the two would overlap.
            p->fillRect(o.rect, o.palette.color(QPalette::Base));
            p->setPen(s.state == 1 ? QColor(0xFF, 0, 0) : QColor(0, 0x80, 0));
            QRect r = o.rect;
            if (!o.icon.isNull()) r.setLeft(r.left() + o.decorationSize.width() + 4);
            r.setLeft(r.left() + 3);
            p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, o.text);
            p->restore();
        }
        // Filled markers (0 and 2) mean the node has programs of its own, hollow ones (1 and 3)
        // that the state comes from below. For example, an uncompiled own program gives 2, filled
        // red, while a node without programs above a compiled child gives 1, hollow green.
        const int marker = s.own ? (s.state == 1 ? 2 : 0) : (s.state == 1 ? 3 : 1);
        // The marker sits in the indentation, left of the text.
        p->drawPixmap(option.rect.left() - 14, option.rect.top() + 4, TraReportTreeView::Marker(marker));
    }

private:
    TraReportTreeView* m_tree;
};

}  // namespace

// One uncompiled program decides the result for the whole group: a compiled and an uncompiled one
// together give 1, two compiled ones give 2, and an empty list gives 0. The pointers must not be
// null.
int raProgramState(const std::vector<TraProgram*>& aPrograms) {
    if (aPrograms.empty()) return 0;
    for (TraProgram* p : aPrograms)
        if (!p->Compiled()) return 1;
    return 2;
}

// TraReportListView --------------------------------------------------------------------------------

TraReportListView::TraReportListView(QWidget* aParent) : QTreeWidget(aParent) {
    setRootIsDecorated(false);
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
}

// The new row becomes current and starts with the "not compiled" icon. Both are provisional: a
// caller filling the list sets the real icon and selection afterwards, and has to mute the
// selection signal if it does not want one notification per row.
QTreeWidgetItem* TraReportListView::AddItem(const QString& aCaption, int aKind) {
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, aCaption);
    item->setIcon(0, StateImage(1));
    SetKind(item, aKind);
    setCurrentItem(item);
    return item;
}

// Kinds as the list builders assign them: 0 event handler or event, 1 global program that is not a
// function, 2 function, 3 variables, 4 constants, 5 OnCreate, 6 OnDestroy. A null item gives 7,
// which SelectedKind and IsReadOnly take as "nothing selected".
int TraReportListView::KindOf(const QTreeWidgetItem* aItem) {
    return aItem ? aItem->data(0, kKindRole).toInt() : 7;
}
void TraReportListView::SetKind(QTreeWidgetItem* aItem, int aKind) { aItem->setData(0, kKindRole, aKind); }
QObject* TraReportListView::ObjectOf(const QTreeWidgetItem* aItem) {
    return aItem ? script::gui::GuardedObjectOf(aItem->data(0, kObjectRole)) : nullptr;
}
void TraReportListView::SetObject(QTreeWidgetItem* aItem, QObject* aObject) {
    aItem->setData(0, kObjectRole, script::gui::GuardedObject(aObject));
}
// The row holds a number, not a program pointer, and the owning view's m_programs turns it back
// into a program. An item that is null or not in a TraReportListView therefore has no program.
TraProgram* TraReportListView::ProgramOf(const QTreeWidgetItem* aItem) {
    auto* view = aItem ? qobject_cast<const TraReportListView*>(aItem->treeWidget()) : nullptr;
    return view ? view->m_programs.ProgramOf(aItem->data(0, kProgramRole).toULongLong()) : nullptr;
}
// The item must already belong to its list view, because the number comes from that view's
// m_programs. Called on a detached item, this stores 0 and the program is not recorded.
void TraReportListView::SetProgram(QTreeWidgetItem* aItem, TraProgram* aProgram) {
    auto* view = qobject_cast<TraReportListView*>(aItem->treeWidget());
    aItem->setData(0, kProgramRole, view ? view->m_programs.NumberOf(aProgram) : 0);
}

// Recomputes the icons in place from the programs' present Compiled state, without touching rows
// or selection. Use it after a compile, when the set of programs is unchanged.
void TraReportListView::RefreshImages() {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        TraProgram* p = ProgramOf(item);
        item->setIcon(0, StateImage(p ? raProgramState({p}) : 0));
    }
}

QIcon TraReportListView::StateImage(int aState) {
    // ppEventEmpty, ppEventNotCompiled, ppEventCompiled.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // States other than 1 and 2 fall through to grey. State 0 is also drawn without a fill, so an
    // empty entry differs from the others in shape as well as in colour.
    const QColor colour = aState == 1 ? QColor(0xD0, 0, 0) : aState == 2 ? QColor(0, 0x80, 0) : QColor(0x80, 0x80, 0x80);
    p.setPen(colour);
    p.setBrush(aState == 0 ? QBrush(Qt::NoBrush) : QBrush(colour));
    p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 2, 2);
    return QIcon(pm);
}

void TraReportListView::SetItemReordering(bool aValue) {
    setDragEnabled(aValue);
    setAcceptDrops(aValue);
    setDragDropMode(aValue ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
}

// Dropping a row does not move it here. The two objects are passed to OnReorder, which changes the
// underlying order, and the rows follow when the list is rebuilt.
void TraReportListView::dropEvent(QDropEvent* e) {
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    QTreeWidgetItem* dragged = currentItem();
    // Ignoring the event keeps Qt from carrying out its own internal move, which would shift or
    // remove rows independently of the order held by the objects.
    e->ignore();
    if (!target || !dragged || target == dragged || !OnReorder) return;
    // Both objects are looked up before the callback body runs. That matters because the callback
    // may rebuild the list, which deletes the dragged and target items.
    ui::RunGuarded(this, [&] { OnReorder(ObjectOf(dragged), ObjectOf(target)); });
}

// TraReportTreeView --------------------------------------------------------------------------------

TraReportTreeView::TraReportTreeView(QWidget* aParent) : QTreeWidget(aParent) {
    setHeaderHidden(true);
    setColumnCount(1);
    // StateDelegate draws its marker 14 pixels left of the row's rectangle, so the indentation
    // must stay wide enough to hold it. SetView sets the same value again.
    setIndentation(25);
    setItemDelegate(new StateDelegate(this));
}

TraReportTreeView::~TraReportTreeView() = default;

QObject* TraReportTreeView::ObjectOf(const QTreeWidgetItem* aItem) {
    return aItem ? script::gui::GuardedObjectOf(aItem->data(0, kObjectRole)) : nullptr;
}
int TraReportTreeView::SectionOf(const QTreeWidgetItem* aItem) {
    return aItem ? aItem->data(0, kSectionRole).toInt() : -1;
}

// Takes ownership and drops the previous strategy with its computed states. The new one starts
// without results, so RefreshStates has to run before markers appear.
void TraReportTreeView::SetStates(std::unique_ptr<TraTreeNodeProgramStates> aStates) { m_states = std::move(aStates); }

// Computing changes just the state map, not the model, so Qt sees no reason to repaint and the
// viewport has to be told. Call this after each refill as well, because the states are keyed by
// item pointer.
void TraReportTreeView::RefreshStates(TraCodeModule* aModule) {
    if (m_states) m_states->Compute(this, aModule);
    viewport()->update();
}

// The whole caption must match, at any depth, and the first hit wins, so captions should be unique
// within the tree for this to be reliable.
QTreeWidgetItem* TraReportTreeView::FindNodeByName(const QString& aCaption) const {
    const QList<QTreeWidgetItem*> found = findItems(aCaption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QPixmap TraReportTreeView::Marker(int aIndex) {
    QPixmap pm(5, 9);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // The index packs two facts: below 2 is green, otherwise red, and even is filled, odd is white
    // inside. Index 3 is thus a red outline with a white centre. StateDelegate computes its index
    // to fit this layout.
    const QColor outline = aIndex < 2 ? QColor(0, 0x80, 0) : QColor(0xFF, 0, 0);
    const QColor fill = aIndex % 2 == 0 ? outline : QColor(Qt::white);
    p.setPen(outline);
    p.setBrush(fill);
    const QPoint corners[3] = {{0, 0}, {4, 4}, {0, 8}};
    p.drawPolygon(corners, 3);
    return pm;
}

// Program states ------------------------------------------------------------------------------------

void TraTreeNodeProgramStates::Compute(QTreeWidget* aTree, TraCodeModule* aModule) {
    // Entries from the last run may point at deleted items, and a new item could reuse such an
    // address, so the map is emptied before the walk.
    m_states.clear();
    for (int i = 0; i < aTree->topLevelItemCount(); ++i) computeNode(aTree->topLevelItem(i), aModule);
}

// Works from the leaves up: the children are computed first, then combined with the programs that
// ProgramsOf returns for this node. The return value feeds the parent's result, so a single
// uncompiled program shows on the whole path up to the root.
int TraTreeNodeProgramStates::computeNode(QTreeWidgetItem* aNode, TraCodeModule* aModule) {
    NodeState s;
    std::vector<TraProgram*> programs;
    int fromChildren = 0;
    bool childNotCompiled = false;
    for (int i = 0; i < aNode->childCount(); ++i) {
        const int c = computeNode(aNode->child(i), aModule);
        if (c == 1) childNotCompiled = true;
        if (c != 0) fromChildren = std::max(fromChildren, c);
    }
    // Without a code module no node has programs, which leaves the whole tree at state 0 and
    // unmarked.
    if (aModule) programs = ProgramsOf(aNode, aModule);
    s.state = raProgramState(programs);
    // Set before the children are merged in, so "own" keeps meaning that the node itself has
    // programs, even when a child changes the state next.
    s.own = s.state != 0;
    // An uncompiled child outranks compiled programs on the node: own state 2 with a child at 1
    // becomes 1 and keeps own true, giving a filled red marker. The second branch lets a node
    // without programs take over its children's state, which can then only be 2.
    if (childNotCompiled) s.state = 1;
    else if (s.state == 0 && fromChildren != 0) s.state = fromChildren;
    m_states.insert(aNode, s);
    return s.state;
}

// A band owns no handlers here. It is given those bound to a TppVariable lying on it, which are
// the ones the variable list shows for that band. The report's root node is not a band, so its
// state comes from its children.
std::vector<TraProgram*> TraBandTreeNodeProgramStates::ProgramsOf(const QTreeWidgetItem* aNode,
                                                                  TraCodeModule* aModule) const {
    std::vector<TraProgram*> list;
    auto* band = qobject_cast<TppBand*>(TraReportTreeView::ObjectOf(aNode));
    if (!band) return list;
    // The static_cast relies on EventHandlers holding nothing but TraEventHandler objects, and the
    // same assumption is made wherever this collection is walked.
    for (TraProgram* p : aModule->EventHandlers()) {
        auto* h = static_cast<TraEventHandler*>(p);
        auto* v = qobject_cast<TppVariable*>(h->BoundObject());
        if (v && v->Band() == band) list.push_back(p);
    }
    return list;
}

// Matches on the bound object itself, not on names, so a handler without a bound object marks no
// node in this tree.
std::vector<TraProgram*> TraObjectTreeNodeProgramStates::ProgramsOf(const QTreeWidgetItem* aNode,
                                                                    TraCodeModule* aModule) const {
    std::vector<TraProgram*> list;
    QObject* object = TraReportTreeView::ObjectOf(aNode);
    if (!object) return list;
    for (TraProgram* p : aModule->EventHandlers())
        if (static_cast<TraEventHandler*>(p)->BoundObject() == object) list.push_back(p);
    return list;
}

// Collects programs by section number, which TraCodeModuleTreeBuilder stored in the node. Sections
// 1 to 3 include the parent modules, since their programs are listed too. Section 0 has no case of
// its own and gets its state from the three nodes below it.
std::vector<TraProgram*> TraModuleTreeNodeProgramStates::ProgramsOf(const QTreeWidgetItem* aNode,
                                                                    TraCodeModule* aModule) const {
    std::vector<TraProgram*> list;
    const int section = TraReportTreeView::SectionOf(aNode);
    for (const TraCodeModule* m = aModule; m; m = GetParentCodeModule(m)) {
        switch (section) {
        case 1:
            if (m->ConstProgram()) list.push_back(m->ConstProgram());
            if (m->VarProgram()) list.push_back(m->VarProgram());
            break;
        case 2:
            if (m->GlobalOnCreate()) list.push_back(m->GlobalOnCreate());
            if (m->GlobalOnDestroy()) list.push_back(m->GlobalOnDestroy());
            break;
        case 3:
            list.insert(list.end(), m->GlobalPrograms().begin(), m->GlobalPrograms().end());
            break;
        case 4:
            // The loop keeps climbing through the parents, but event handlers are taken from the
            // starting module alone, as in the list for this section.
            if (m == aModule) list.insert(list.end(), m->EventHandlers().begin(), m->EventHandlers().end());
            break;
        default:
            break;
        }
    }
    return list;
}

// Tree fillers ------------------------------------------------------------------------------------

namespace script::gui {

// The first matching type wins, so the specific types are tested before the general
// TppCommunicator. A report gives the fixed text "Report", whatever its name, and a null object
// gives an empty string. TraEventListBuilder compares component names with this caption, so
// changing it also affects which handlers are found.
QString ObjectCaption(QObject* aObject) {
    if (qobject_cast<TppCustomReport*>(aObject)) return QStringLiteral("Report");
    if (auto* band = qobject_cast<TppBand*>(aObject)) {
        const QString text = band->GetCaptionText();
        return text.isEmpty() ? band->UserName() : text;
    }
    if (auto* g = qobject_cast<TppGroup*>(aObject)) return g->Description();
    if (auto* c = qobject_cast<TppCommunicator*>(aObject)) return c->UserName();
    return aObject ? aObject->objectName() : QString();
}

void FillBandTree(QTreeWidget* aTree, TppCustomReport* aReport) {
    aTree->clear();
    if (!aReport) return;
    QTreeWidgetItem* root = addNode(aTree, nullptr, ObjectCaption(aReport), aReport);
    for (int i = 0; i < aReport->BandCount(); ++i) addNode(aTree, root, ObjectCaption(aReport->Bands(i)), aReport->Bands(i));
    root->setExpanded(true);
}

// Builds report, band and object levels, with an extra group level in between. Bands of a group
// are gathered under one group node, placed where the first of them occurs.
void FillObjectTree(QTreeWidget* aTree, TppCustomReport* aReport) {
    aTree->clear();
    if (!aReport) return;
    QTreeWidgetItem* root = addNode(aTree, nullptr, ObjectCaption(aReport), aReport);
    const auto addBand = [&](QTreeWidgetItem* parent, TppBand* band) {
        QTreeWidgetItem* node = addNode(aTree, parent, ObjectCaption(band), band);
        for (int j = 0; j < band->ObjectCount(); ++j) addNode(aTree, node, ObjectCaption(band->Objects(j)), band->Objects(j));
    };
    // For the bands title, group header, detail and group footer, the header creates the group
    // node holding both header and footer. The footer is then skipped when the loop reaches it,
    // giving title, group, detail. A group band without a group is treated like any other band.
    QList<TppGroup*> groupsDone;
    for (int i = 0; i < aReport->BandCount(); ++i) {
        TppBand* band = aReport->Bands(i);
        if (auto* gb = qobject_cast<TppGroupBand*>(band); gb && gb->Group()) {
            TppGroup* group = gb->Group();
            if (groupsDone.contains(group)) continue;
            groupsDone << group;
            QTreeWidgetItem* g = addNode(aTree, root, ObjectCaption(group), group);
            if (group->HeaderBand()) addBand(g, group->HeaderBand());
            if (group->FooterBand()) addBand(g, group->FooterBand());
            continue;
        }
        addBand(root, band);
    }
    root->setExpanded(true);
}

// Gathers the report's own pipeline and those that are direct children of the main report's
// parent, without duplicates, as a flat list sorted by UserName regardless of case.
void FillDataTree(QTreeWidget* aTree, TppCustomReport* aReport) {
    aTree->clear();
    if (!aReport) return;
    QList<TppDataPipeline*> pipelines;
    // Only visible pipelines are offered (a container's own hidden pipelines are not).
    const auto add = [&](TppDataPipeline* p) {
        if (p && p->Visible() && !pipelines.contains(p)) pipelines << p;
    };
    add(aReport->DataPipeline());
    // A subreport looks for its neighbours through its main report, because the pipelines are
    // searched next to that report. A report without a main report stands in for itself.
    TppCustomReport* main = aReport->MainReport() ? aReport->MainReport() : aReport;
    if (QObject* owner = main->parent())
        for (TppDataPipeline* p : owner->findChildren<TppDataPipeline*>(Qt::FindDirectChildrenOnly)) add(p);
    std::sort(pipelines.begin(), pipelines.end(),
              [](TppDataPipeline* a, TppDataPipeline* b) { return a->UserName().compare(b->UserName(), Qt::CaseInsensitive) < 0; });
    for (TppDataPipeline* p : pipelines) addNode(aTree, nullptr, p->UserName(), p);
}

namespace {
// Nodes are remembered by their captions from the root down, since the items themselves are
// deleted on a refill and pointers to them would dangle.
QStringList pathOf(const QTreeWidgetItem* aItem) {
    QStringList path;
    for (const QTreeWidgetItem* i = aItem; i; i = i->parent()) path.prepend(i->text(0));
    return path;
}
// Follows the captions level by level and returns the deepest node it can reach. If "Report" and
// "Detail" exist but the third name is gone, the result is the "Detail" node. An empty path or an
// unknown first caption gives null, and among siblings with equal captions the first wins.
QTreeWidgetItem* itemOfPath(QTreeWidget* aTree, const QStringList& aPath) {
    QTreeWidgetItem* found = nullptr;
    for (int depth = 0; depth < aPath.size(); ++depth) {
        QTreeWidgetItem* next = nullptr;
        const int count = found ? found->childCount() : aTree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* c = found ? found->child(i) : aTree->topLevelItem(i);
            if (c->text(0) == aPath[depth]) next = c;
        }
        if (!next) return found;
        found = next;
    }
    return found;
}
void collectExpanded(QTreeWidgetItem* aItem, QList<QStringList>& aList) {
    if (aItem->isExpanded()) aList << pathOf(aItem);
    for (int i = 0; i < aItem->childCount(); ++i) collectExpanded(aItem->child(i), aList);
}
}  // namespace

// Both selections and the expanded nodes are stored as text, so the snapshot survives clearing the
// panes. It has to be taken before the tree is refilled.
ExplorerState SaveExplorerState(QTreeWidget* aTree, QTreeWidget* aList) {
    ExplorerState s;
    s.valid = true;
    if (aTree->currentItem()) s.selectedPath = pathOf(aTree->currentItem());
    for (int i = 0; i < aTree->topLevelItemCount(); ++i) collectExpanded(aTree->topLevelItem(i), s.expanded);
    if (aList && aList->currentItem()) s.listSelection = aList->currentItem()->text(0);
    return s;
}

// Pass a null list when the list does not yet match the tree. The callers restore the tree first,
// let TreeChange build the list for the restored node, and then call again with the list to bring
// back its row.
void RestoreExplorerState(const ExplorerState& aState, QTreeWidget* aTree, QTreeWidget* aList) {
    if (!aState.valid) return;
    // itemOfPath may return an ancestor when a node has gone. Comparing the full path prevents
    // that ancestor from being expanded in its place. The selection below has no such check, so it
    // moves to the nearest surviving ancestor.
    for (const QStringList& path : aState.expanded)
        if (QTreeWidgetItem* i = itemOfPath(aTree, path); i && pathOf(i) == path) i->setExpanded(true);
    if (QTreeWidgetItem* i = itemOfPath(aTree, aState.selectedPath)) aTree->setCurrentItem(i);
    if (aList && !aState.listSelection.isEmpty()) {
        const QList<QTreeWidgetItem*> found = aList->findItems(aState.listSelection, Qt::MatchExactly);
        if (!found.isEmpty()) aList->setCurrentItem(found.first());
    }
}

}  // namespace script::gui

// Builders -------------------------------------------------------------------------------------------

void TraCodeModuleTreeBuilder::Build() {
    QTreeWidget* tree = m_explorer->Tree();
    tree->clear();
    // The last argument is the section number on which ProgramsOf, the list builder and both uses
    // of SectionOf in this class and TraCodeExplorer depend. ShowProgram finds these nodes again
    // by the same message numbers, so the two must be changed together.
    QTreeWidgetItem* global = addNode(tree, nullptr, report::MessageText(940), nullptr, 0);
    addNode(tree, global, report::MessageText(929), nullptr, 1);
    addNode(tree, global, report::MessageText(901), nullptr, 2);
    addNode(tree, global, report::MessageText(962), nullptr, 3);
    addNode(tree, nullptr, report::MessageText(934), nullptr, 4);
    global->setExpanded(true);
    tree->setCurrentItem(global);
}

QString TraCodeModuleTreeBuilder::HelpKeyword() const {
    static const char* const parts[] = {"Global", "GlobalDeclarations", "GlobalEvents", "GlobalPrograms", "EventHandlers"};
    const int section = TraReportTreeView::SectionOf(m_explorer->Tree()->currentItem());
    // With no current node SectionOf returns -1, which would index outside the table, so the range
    // is checked first and the general keyword is used.
    if (section < 0 || section > 4) return QStringLiteral("Orvel_Explorer");
    return QString::fromLatin1(parts[section]) + QStringLiteral("_Orvel_CodeModule");
}

// Lists the programs of the current section, from the shown module and its parents. The global
// node, section 0, and a missing selection leave the list empty.
void TraCodeModuleListBuilder::Build() {
    TraReportListView* list = m_explorer->List();
    list->clear();
    list->setColumnWidth(0, 300);
    TraCodeModule* shown = m_explorer->CodeModule();
    const int section = TraReportTreeView::SectionOf(m_explorer->Tree()->currentItem());
    if (!shown || section <= 0) return;
    std::vector<const TraCodeModule*> chain;
    for (const TraCodeModule* m = shown; m; m = GetParentCodeModule(m)) chain.insert(chain.begin(), m);
    QStringList names;
    GetCodeModuleNames(shown, names);
    const auto add = [&](const TraCodeModule* m, int index, const QString& caption, TraProgram* program, int kind) {
        // The shown module's rows appear even without a program, with an empty icon, so the entry
        // can still be selected. Parent modules appear just where a program exists, and their rows
        // carry the module name as a prefix to keep them apart.
        const bool own = m == shown;
        if (!own && !program) return;
        const QString prefix = own ? QString() : names.value(index) + QStringLiteral(": ");
        QTreeWidgetItem* item = list->AddItem(prefix + caption, kind);
        TraReportListView::SetProgram(item, program);
        item->setIcon(0, TraReportListView::StateImage(program ? raProgramState({program}) : 0));
    };
    // With three modules, i = 0 is the topmost one and takes name 2, while i = 2 is the shown
    // module and takes name 0.
    for (int i = 0; i < int(chain.size()); ++i) {
        const TraCodeModule* m = chain[size_t(i)];
        // GetCodeModuleNames lists from this module up; chain runs from the top down.
        const int nameIndex = int(chain.size()) - 1 - i;
        switch (section) {
        case 1:
            add(m, nameIndex, QStringLiteral("Constants"), m->ConstProgram(), 4);
            add(m, nameIndex, QStringLiteral("Variables"), m->VarProgram(), 3);
            break;
        case 2:
            add(m, nameIndex, QStringLiteral("OnCreate"), m->GlobalOnCreate(), 5);
            add(m, nameIndex, QStringLiteral("OnDestroy"), m->GlobalOnDestroy(), 6);
            break;
        case 3:
            for (TraProgram* p : m->GlobalPrograms())
                add(m, nameIndex, firstSourceLine(p), p, p->ProgramType == TraTokenType::ttFunction ? 2 : 1);
            break;
        case 4:
            if (m == shown)
                for (TraProgram* p : m->EventHandlers()) add(m, nameIndex, headingWithoutBreak(p), p, 0);
            break;
        default:
            break;
        }
    }
    // Sorting comes before the search for a row to select, so that "first row with a program"
    // means first in the order the user sees.
    list->sortItems(0, Qt::AscendingOrder);
    // AddItem left the last added row current. Clearing that first means nothing stays selected
    // when no row has a program.
    list->setCurrentItem(nullptr);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (TraReportListView::ProgramOf(list->topLevelItem(i))) {
            list->setCurrentItem(list->topLevelItem(i));
            break;
        }
}

QString TraCodeModuleListBuilder::HelpKeyword() const {
    static const char* const parts[] = {"EventHandlers", "GlobalPrograms", "GlobalPrograms", "GlobalVariables",
                                        "GlobalConstants", "GlobalOnCreate", "GlobalOnDestroy", ""};
    QTreeWidgetItem* item = m_explorer->List()->currentItem();
    if (!item) return QStringLiteral("Orvel_Explorer");
    return QString::fromLatin1(parts[std::clamp(TraReportListView::KindOf(item), 0, 7)]) + QStringLiteral("_Orvel_CodeModule");
}

// Rows are created for the band's variables first, then handlers are attached to them. The rows
// keep the CalcOrder sequence and are not sorted by caption, because dragging them is how that
// order is changed.
void TraVariableListBuilder::Build() {
    TraReportListView* list = m_explorer->List();
    list->clear();
    auto* band = qobject_cast<TppBand*>(m_explorer->ListedObject());
    for (TppVariable* v : variablesOf(band)) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, v->UserName());
        item->setIcon(0, TraReportListView::StateImage(0));
        TraReportListView::SetObject(item, v);
        TraReportListView::SetKind(item, 0);
    }
    if (TraCodeModule* module = m_explorer->CodeModule()) {
        for (TraProgram* p : module->EventHandlers()) {
            auto* h = static_cast<TraEventHandler*>(p);
            QObject* object = h->BoundObject();
            auto* c = qobject_cast<TppCommunicator*>(object);
            if (!c) continue;
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = list->topLevelItem(i);
                if (item->text(0).compare(c->UserName(), Qt::CaseInsensitive) != 0) continue;
                // The name is just a first filter, and the row's object must also be the handler's
                // bound object. A row that already has a program is skipped, so the first of
                // several handlers for one variable is the one shown.
                if (TraReportListView::ProgramOf(item) || TraReportListView::ObjectOf(item) != object) continue;
                TraReportListView::SetProgram(item, p);
                item->setIcon(0, TraReportListView::StateImage(raProgramState({p})));
            }
        }
    }
    // If no variable has a handler, no row is current. HelpFile and HelpKeyword then fall back to
    // the general help.
    list->setCurrentItem(nullptr);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (TraReportListView::ProgramOf(list->topLevelItem(i))) {
            list->setCurrentItem(list->topLevelItem(i));
            break;
        }
}

QString TraVariableListBuilder::HelpFile() const {
    return m_explorer->List()->currentItem() ? QStringLiteral("Marlisk.hlp") : QStringLiteral("Orvel.hlp");
}

QString TraVariableListBuilder::HelpKeyword() const {
    return m_explorer->List()->currentItem() ? QStringLiteral("TppVariable_OnCalc") : QStringLiteral("Orvel_Explorer");
}

// Hands the target's CalcOrder to the dragged variable. Null objects, other types and variables on
// different bands are ignored, since CalcOrder is compared within one band. The rows do not move
// by themselves, so the caller has to rebuild the list.
void TraVariableListBuilder::Reorder(QObject* aDragged, QObject* aTarget) {
    auto* dragged = qobject_cast<TppVariable*>(aDragged);
    auto* target = qobject_cast<TppVariable*>(aTarget);
    if (!dragged || !target || dragged->Band() != target->Band()) return;
    dragged->SetCalcOrder(target->CalcOrder());
}

// Shows one row for each event name the class manager reports for the listed object's class,
// whether or not a handler exists, and then attaches the module's handlers to the matching rows.
void TraEventListBuilder::Build() {
    TraReportListView* list = m_explorer->List();
    list->clear();
    list->setColumnWidth(0, 300);
    QObject* object = m_explorer->ListedObject();
    if (!object) return;
    TraPropList events;
    raGetClassManager().GetEventList(object->metaObject(), events);
    for (const QString& name : events.Names()) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, name);
        item->setIcon(0, TraReportListView::StateImage(0));
        TraReportListView::SetObject(item, object);
        TraReportListView::SetKind(item, 0);
    }
    list->sortItems(0, Qt::AscendingOrder);
    if (TraCodeModule* module = m_explorer->CodeModule()) {
        for (TraProgram* p : module->EventHandlers()) {
            auto* h = static_cast<TraEventHandler*>(p);
            QObject* bound = h->BoundObject();
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = list->topLevelItem(i);
                if (item->text(0).compare(h->EventName(), Qt::CaseInsensitive) != 0) continue;
                if (TraReportListView::ProgramOf(item)) continue;
                // A handler with a bound object must be bound to exactly the listed object.
                // Without this, the same event name on another component would match.
                if (bound && (TraReportListView::ObjectOf(item) != object || bound != object)) continue;
                // An unbound handler is matched by component name instead, ignoring case, against
                // either the caption or the UserName. The name "Report" thus finds the report
                // object through its fixed caption, and a band whose caption differs from its
                // UserName is found under both.
                if (!bound && h->ComponentName().compare(script::gui::ObjectCaption(object), Qt::CaseInsensitive) != 0 &&
                    !(qobject_cast<TppCommunicator*>(object) &&
                      h->ComponentName().compare(static_cast<TppCommunicator*>(object)->UserName(), Qt::CaseInsensitive) == 0))
                    continue;
                TraReportListView::SetProgram(item, p);
                item->setIcon(0, TraReportListView::StateImage(raProgramState({p})));
            }
        }
    }
    list->setCurrentItem(nullptr);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (TraReportListView::ProgramOf(list->topLevelItem(i))) {
            list->setCurrentItem(list->topLevelItem(i));
            break;
        }
}

QString TraEventListBuilder::HelpFile() const {
    return m_explorer->List()->currentItem() ? QStringLiteral("Marlisk.hlp") : QStringLiteral("Orvel.hlp");
}

QString TraEventListBuilder::HelpKeyword() const {
    QTreeWidgetItem* item = m_explorer->List()->currentItem();
    QObject* object = m_explorer->ListedObject();
    if (!item || !object) return QStringLiteral("Orvel_Explorer");
    // Joins the run-time class name and the event name, so a TppVariable with the row OnCalc gives
    // "TppVariable_OnCalc".
    return QString::fromLatin1(object->metaObject()->className()) + QLatin1Char('_') + item->text(0);
}

// TraCodeExplorer ------------------------------------------------------------------------------------

TraCodeExplorer::TraCodeExplorer(QWidget* aParent) : QWidget(aParent) {
    // Both panes are built before any signal is connected, and the popup's actions exist before
    // LanguageChanged looks them up by object name. No builders are created here, so the panes get
    // their content logic with the first SetView.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splExplorerPanes"));
    auto* treePane = new QWidget(m_splitter);
    auto* listPane = new QWidget(m_splitter);
    m_treeCaption = new QLabel(treePane);
    m_treeCaption->setObjectName(QStringLiteral("lblTreeCaption"));
    m_treeCaption->setFrameShape(QFrame::Panel);
    m_treeCaption->setFrameShadow(QFrame::Raised);
    m_tree = new TraReportTreeView(treePane);
    m_tree->setObjectName(QStringLiteral("tvwExplorer"));
    m_listCaption = new QLabel(listPane);
    m_listCaption->setObjectName(QStringLiteral("lblListCaption"));
    m_listCaption->setFrameShape(QFrame::Panel);
    m_listCaption->setFrameShadow(QFrame::Raised);
    m_list = new TraReportListView(listPane);
    m_list->setObjectName(QStringLiteral("lvwExplorer"));
    for (auto [pane, caption, view] : {std::tuple<QWidget*, QLabel*, QWidget*>{treePane, m_treeCaption, m_tree},
                                       {listPane, m_listCaption, m_list}}) {
        auto* l = new QVBoxLayout(pane);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->addWidget(caption);
        l->addWidget(view);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    m_splitter->setSizes({250, 400});

    m_treePopup = new QMenu(this);
    m_treePopup->setObjectName(QStringLiteral("ppTreePopupMenu"));
    const std::pair<const char*, int> items[] = {{"mniVariables", 0}, {"mniEvents", 1}, {"mniModule", 2}};
    for (auto [name, view] : items) {
        QAction* a = m_treePopup->addAction(QString());
        // SetOptions, SetView and LanguageChanged find these actions with findChild and use the
        // result unchecked, so the object names must stay in step across all of them.
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        // The init-capture copies the view number, because the lambda outlives the loop and plain
        // capture of a structured binding is not allowed in C++17.
        connect(a, &QAction::triggered, this, [this, view = view] { ui::RunGuarded(this, [&] { SetView(view); }); });
    }
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area Qt gives this position in viewport coordinates, so the viewport, not the
    // tree widget, has to translate it to the screen.
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_treePopup->popup(m_tree->viewport()->mapToGlobal(p)); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        // Refills change the current item several times. While m_building is set these changes are
        // ignored, and the code doing the refill calls TreeChange itself once the tree is
        // complete.
        if (!m_building) ui::RunGuarded(this, [&] { TreeChange(); });
    });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_building && OnListChange) ui::RunGuarded(this, [&] { OnListChange(); });
    });
    m_list->OnReorder = [this](QObject* a, QObject* b) {
        TraVariableListBuilder::Reorder(a, b);
        RebuildList();
    };
    m_tree->installEventFilter(this);
    m_list->installEventFilter(this);
    LanguageChanged();
}

TraCodeExplorer::~TraCodeExplorer() = default;

void TraCodeExplorer::SetReport(TppCustomReport* aReport) {
    m_report = aReport;
    Rebuild();
}

TraCodeModule* TraCodeExplorer::CodeModule() const { return m_report ? GetCodeModule(m_report) : nullptr; }

// Null in view 2, where the nodes are created without an object, and also when no node is current.
QObject* TraCodeExplorer::ListedObject() const { return TraReportTreeView::ObjectOf(m_tree->currentItem()); }

QTreeWidgetItem* TraCodeExplorer::SelectedItem() const { return m_list->currentItem(); }

// In view 1 the object comes from the tree, in view 0 from the list row, where a handler's bound
// object takes precedence over the one stored in the row. View 2 has no object to offer.
QObject* TraCodeExplorer::SelectedObject() const {
    switch (m_view) {
    case 1:
        return ListedObject();
    case 0: {
        QTreeWidgetItem* item = m_list->currentItem();
        if (!item) return nullptr;
        if (auto* h = dynamic_cast<TraEventHandler*>(TraReportListView::ProgramOf(item))) return h->BoundObject();
        return TraReportListView::ObjectOf(item);
    }
    default:
        return nullptr;
    }
}

TraProgram* TraCodeExplorer::SelectedProgram() const { return TraReportListView::ProgramOf(m_list->currentItem()); }

// An empty list under section 3 still reports kind 1 instead of 7. IsReadOnly relies on this: with
// no program it treats 7 as read-only, but lets the globals option decide for kind 1.
int TraCodeExplorer::SelectedKind() const {
    if (QTreeWidgetItem* item = m_list->currentItem()) return TraReportListView::KindOf(item);
    if (m_view == 2 && TraReportTreeView::SectionOf(m_tree->currentItem()) == 3) return 1;
    return 7;
}

// The view picks the rule: variables in view 0, events in view 1, and in view 2 the kind and owner
// of the selected program. Each rule returns true when its edit bit is missing.
bool TraCodeExplorer::IsReadOnly() const {
    const auto variablesRule = [this] { return (m_options & roEditVariablesBit) == 0; };
    const auto eventsRule = [&, this] {
        QTreeWidgetItem* item = m_list->currentItem();
        // The row text is checked as well as the handler, because an event without a program yet
        // has just its row to identify it.
        const bool onCalc = item && item->text(0).compare(QLatin1String("OnCalc"), Qt::CaseInsensitive) == 0;
        auto* h = dynamic_cast<TraEventHandler*>(SelectedProgram());
        const bool onCalcHandler = onCalc || (h && h->EventName().compare(QLatin1String("OnCalc"), Qt::CaseInsensitive) == 0);
        // OnCalc stays editable with the variables bit alone. With just that bit set, OnCalc
        // returns false here while an event such as OnPrint returns true. When the events bit is
        // set, the variables bit no longer matters.
        if (onCalcHandler && (m_options & roEditEventsBit) == 0) return variablesRule();
        return (m_options & roEditEventsBit) == 0;
    };
    switch (m_view) {
    case 0:
        return variablesRule();
    case 1:
        return eventsRule();
    case 2: {
        TraProgram* p = SelectedProgram();
        if (!p) {
            if (SelectedKind() == 7) return true;
            return (m_options & roEditGlobalsBit) == 0;
        }
        // Programs listed from a parent module can be viewed but not edited here, whatever the
        // options say.
        if (p->CodeModule() != CodeModule()) return true;
        if (!dynamic_cast<TraEventHandler*>(p)) return (m_options & roEditGlobalsBit) == 0;
        return eventsRule();
    }
    default:
        return true;
    }
}

// Events and globals have a view bit each, while the variables entry shows if either is set. If
// the current view has just lost its bit, the explorer moves to view 0, which SetView accepts
// without a bit.
void TraCodeExplorer::SetOptions(int aFlags) {
    m_options = aFlags;
    const bool events = aFlags & roViewEventsBit, globals = aFlags & roViewGlobalsBit;
    m_treePopup->findChild<QAction*>(QStringLiteral("mniEvents"))->setVisible(events);
    m_treePopup->findChild<QAction*>(QStringLiteral("mniModule"))->setVisible(globals);
    m_treePopup->findChild<QAction*>(QStringLiteral("mniVariables"))->setVisible(events || globals);
    if ((m_view == 1 && !events) || (m_view == 2 && !globals)) SetView(0);
}

void TraCodeExplorer::setCaptions(const QString& aTree, const QString& aList) {
    m_treeCaption->setText(QStringLiteral(" ") + aTree);
    m_listCaption->setText(QStringLiteral(" ") + aList);
    // The list caption is hidden only for an empty text in view 2. The space put before both texts
    // is for display, and TreeCaption and ListCaption trim it off again.
    m_listCaption->setVisible(!aList.isEmpty() || m_view != 2);
}

QString TraCodeExplorer::TreeCaption() const { return m_treeCaption->text().trimmed(); }
QString TraCodeExplorer::ListCaption() const { return m_listCaption->text().trimmed(); }

// Switches in a fixed order: snapshot, drop the builders, clear the panes, create the new
// builders, refill, restore. A view whose option bit is missing is replaced by view 0 before
// anything else happens.
void TraCodeExplorer::SetView(int aView) {
    if (aView == 1 && !(m_options & roViewEventsBit)) aView = 0;
    if (aView == 2 && !(m_options & roViewGlobalsBit)) aView = 0;
    m_tree->setIndentation(25);
    m_building = true;
    // m_view still holds the outgoing view at this point, so the snapshot is filed under that
    // view. It has to happen before the panes are cleared and m_view changes.
    if (m_treeBuilder) m_treeStates[m_view] = script::gui::SaveExplorerState(m_tree, m_list);
    m_treeBuilder.reset();
    m_listBuilder.reset();
    m_tree->clear();
    m_list->clear();
    m_view = aView;
    switch (aView) {
    case 0:
        m_listBuilder = std::make_unique<TraVariableListBuilder>(this);
        m_tree->SetStates(std::make_unique<TraBandTreeNodeProgramStates>());
        break;
    case 1:
        m_listBuilder = std::make_unique<TraEventListBuilder>(this);
        m_tree->SetStates(std::make_unique<TraObjectTreeNodeProgramStates>());
        break;
    default:
        m_treeBuilder = std::make_unique<TraCodeModuleTreeBuilder>(this);
        m_listBuilder = std::make_unique<TraCodeModuleListBuilder>(this);
        m_tree->SetStates(std::make_unique<TraModuleTreeNodeProgramStates>());
        break;
    }
    // Rows can be dragged in view 0 alone, where their order reflects CalcOrder. The other two
    // lists are sorted by caption.
    m_list->SetItemReordering(aView == 0);
    m_building = false;
    // The panes are empty now, so the snapshot Rebuild takes holds no selection and the default
    // chosen by fillTree stands until the view's own state is restored below.
    Rebuild();
    m_building = true;
    script::gui::RestoreExplorerState(m_treeStates[m_view], m_tree, nullptr);
    m_building = false;
    TreeChange();
    // By now the list belongs to the restored node, so its row can be found. This call runs with
    // m_building off, which lets a changed row reach OnListChange.
    script::gui::RestoreExplorerState(m_treeStates[m_view], m_tree, m_list);
    const char* names[] = {"mniVariables", "mniEvents", "mniModule"};
    for (int i = 0; i < 3; ++i) m_treePopup->findChild<QAction*>(QString::fromLatin1(names[i]))->setChecked(i == m_view);
}

// Refills the tree for the view and picks a default node. It must run with m_building set, because
// clearing and selecting both raise currentItemChanged.
void TraCodeExplorer::fillTree() {
    switch (m_view) {
    case 0:
        script::gui::FillBandTree(m_tree, m_report);
        // The first band is selected (the report node lists no variables).
        if (m_tree->topLevelItemCount() > 0 && m_tree->topLevelItem(0)->childCount() > 0)
            m_tree->setCurrentItem(m_tree->topLevelItem(0)->child(0));
        break;
    case 1:
        script::gui::FillObjectTree(m_tree, m_report);
        if (m_tree->topLevelItemCount() > 0) m_tree->setCurrentItem(m_tree->topLevelItem(0));
        break;
    default:
        if (m_treeBuilder) m_treeBuilder->Build();
        break;
    }
}

// Refills both panes while keeping expansion and selection by caption. The order is fixed:
// snapshot, tree, tree selection, list through TreeChange, list selection, and finally the states,
// which need the new items. SuspendRebuild skips everything, including both callbacks.
void TraCodeExplorer::Rebuild() {
    if (SuspendRebuild) return;
    if (OnBeforeRebuild) OnBeforeRebuild();
    const script::gui::ExplorerState state = script::gui::SaveExplorerState(m_tree, m_list);
    m_building = true;
    fillTree();
    script::gui::RestoreExplorerState(state, m_tree, nullptr);
    // m_building is a plain flag, not a counter, and TreeChange clears it when it finishes
    // building. It is therefore released before that call and set again for the steps after it.
    m_building = false;
    TreeChange();
    if (state.valid) {
        m_building = true;
        script::gui::RestoreExplorerState(state, m_tree, m_list);
        m_building = false;
    }
    RefreshStates();
    if (OnAfterRebuild) OnAfterRebuild();
}

// Rebuilds the list alone and keeps the selected row by its caption. If that caption is gone, the
// row chosen by the builder remains. Listeners get one OnListChange at the end in place of one for
// each intermediate selection.
void TraCodeExplorer::RebuildList() {
    m_building = true;
    const QString selected = m_list->currentItem() ? m_list->currentItem()->text(0) : QString();
    if (m_listBuilder) m_listBuilder->Build();
    if (!selected.isEmpty()) {
        const QList<QTreeWidgetItem*> found = m_list->findItems(selected, Qt::MatchExactly);
        if (!found.isEmpty()) m_list->setCurrentItem(found.first());
    }
    m_building = false;
    if (OnListChange) OnListChange();
}

// Brings the list and both captions in line with the tree's current node. Anything that changes
// that node while m_building is set has to call this afterwards, because the signal that normally
// leads here was muted.
void TraCodeExplorer::TreeChange() {
    m_building = true;
    if (m_listBuilder) m_listBuilder->Build();
    m_building = false;
    QObject* listed = ListedObject();
    switch (m_view) {
    case 0:
        m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // A node that is not a band, such as the report root, lists no variables and gets the
        // general caption without a name.
        setCaptions(report::MessageText(968), qobject_cast<TppBand*>(listed)
                                                  ? report::MessageText(984, {script::gui::ObjectCaption(listed)})
                                                  : report::MessageText(907));
        break;
    case 1:
        setCaptions(report::MessageText(970), listed ? report::MessageText(935, {script::gui::ObjectCaption(listed)})
                                                     : report::MessageText(901));
        break;
    default:
        setCaptions(report::MessageText(951), QString());
        break;
    }
    if (OnListChange) OnListChange();
}

void TraCodeExplorer::RefreshStates() {
    m_tree->RefreshStates(CodeModule());
    m_list->RefreshImages();
}

// Finds the section caption for the program, switches to view 2 and selects first the tree node
// and then the row. A null program leaves the explorer as it is.
void TraCodeExplorer::ShowProgram(TraProgram* aProgram) {
    if (!aProgram) return;
    TraCodeModule* module = aProgram->CodeModule();
    // The default covers global programs, which need no test of their own. The declaration and
    // global event programs are recognised by comparing pointers with those of their module.
    int caption = 962;
    if (module && (aProgram == module->ConstProgram() || aProgram == module->VarProgram())) caption = 929;
    else if (module && (aProgram == module->GlobalOnCreate() || aProgram == module->GlobalOnDestroy())) caption = 901;
    else if (dynamic_cast<TraEventHandler*>(aProgram)) caption = 934;
    if (m_view != 2) SetView(2);
    // Selecting the node raises currentItemChanged synchronously, so TreeChange has refilled the
    // list by the time the loop below searches it for the program.
    if (QTreeWidgetItem* node = m_tree->FindNodeByName(report::MessageText(caption))) m_tree->setCurrentItem(node);
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (TraReportListView::ProgramOf(m_list->topLevelItem(i)) == aProgram) {
            m_list->setCurrentItem(m_list->topLevelItem(i));
            break;
        }
}

void TraCodeExplorer::LanguageChanged() {
    m_treePopup->findChild<QAction*>(QStringLiteral("mniVariables"))->setText(report::MessageText(907));
    m_treePopup->findChild<QAction*>(QStringLiteral("mniEvents"))->setText(report::MessageText(901));
    m_treePopup->findChild<QAction*>(QStringLiteral("mniModule"))->setText(report::MessageText(905));
    // TreeChange rewrites the pane captions, which are built from message texts and would
    // otherwise stay in the old language.
    if (!m_building && m_report) TreeChange();
}

// Slot 0 is the one slot kept here, and other indexes are ignored, as in RestoreState. It is
// separate from the per-view states that SetView manages.
void TraCodeExplorer::SaveState(int aIndex) {
    if (aIndex == 0) m_savedSlots[0] = script::gui::SaveExplorerState(m_tree, m_list);
}

void TraCodeExplorer::RestoreState(int aIndex) {
    if (aIndex != 0) return;
    // Same two passes as in Rebuild: the tree is restored silently, TreeChange lists its node,
    // then the list row is restored. OnListChange is called once more at the end, since the second
    // pass was muted.
    m_building = true;
    script::gui::RestoreExplorerState(m_savedSlots[0], m_tree, nullptr);
    m_building = false;
    TreeChange();
    m_building = true;
    script::gui::RestoreExplorerState(m_savedSlots[0], m_tree, m_list);
    m_building = false;
    if (OnListChange) OnListChange();
}

void TraCodeExplorer::ClearStates() {
    for (auto& s : m_treeStates) s = {};
    m_savedSlots[0] = {};
}

QString TraCodeExplorer::helpKeyword() const {
    // Focus on the list takes precedence over the view. In views 0 and 1 the tree has no builder,
    // so help for the tree uses the general keyword.
    if (m_list->hasFocus() && m_listBuilder) return m_listBuilder->HelpKeyword();
    if (m_view == 2 && m_treeBuilder) return m_treeBuilder->HelpKeyword();
    return QStringLiteral("Orvel_Explorer");
}

// Handles F1 for both panes, since the filter is installed on each. Returning true consumes the
// key, so neither the pane nor a parent widget acts on it again. Other events go on to the base
// class.
bool TraCodeExplorer::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1 &&
        (watched == m_tree || watched == m_list)) {
        TraExplorerBuilder* builder = watched == m_list ? m_listBuilder.get() : m_treeBuilder.get();
        // m_treeBuilder is null outside view 2, which is why a missing builder leads to the
        // general help file. The file name then decides which of the two help functions is called.
        const QString file = builder ? builder->HelpFile() : QStringLiteral("Orvel.hlp");
        if (file == QLatin1String("Orvel.hlp")) script::gui::ShowOrvelHelp(helpKeyword());
        else script::gui::ShowLibraryHelp(file, helpKeyword());
        return true;
    }
    return QWidget::eventFilter(watched, e);
}
