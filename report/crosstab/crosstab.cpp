/*
 * Keeps the column, row and value definitions of a cross-tab with their totals, has the engine
 * calculate a matrix from them, and prints it block by block across pages. A program-wide list of
 * renderer classes supplies the look. Children enter and leave through AddChild, InsertChild and
 * RemoveChild, which keep one total per value definition in step unless loading, assigning or
 * clearing suppresses that. CalcSpaceUsed must run before CreateDrawCommand: it calculates, makes
 * the renderer and picks the block to draw. The position reached is stored in the page cache, so
 * that printing can resume from a given page.
 */
#include "report/crosstab/crosstab.h"

#include "report/crosstab/crosstab_adapters.h"
#include "report/crosstab/crosstab_engine.h"
#include "report/crosstab/crosstab_renderer.h"

#include "report/model/band.h"
#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/communicator.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/pipeline_field.h"
#include "report/model/script_adapter.h"
#include "report/output/dialog_registry.h"
#include "report/page/printer_setup.h"
#include "report/page/resource_manager.h"

#include "platform/base/assert.h"
#include "platform/stream/property_table.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QPointer>

#include <algorithm>

// Renderer registry -----------------------------------------------------------------------------

namespace crosstab {

// A function-local static is built on the first call, so renderers may register from static
// initialisers in other source files whatever order those run in.
std::vector<RendererClass>& RendererClasses() {
    static std::vector<RendererClass> classes;
    return classes;
}

// The first registration of a class name wins: a second one, compared without regard to case, is
// dropped and does not replace the entry.
void RegisterRenderer(const RendererClass& aClass) {
    for (const auto& r : RendererClasses())
        if (r.ClassName.compare(aClass.ClassName, Qt::CaseInsensitive) == 0) return;
    RendererClasses().push_back(aClass);
}

// Erases the entry, which shifts those behind it, so pointers handed out earlier by the two lookup
// functions must not be used afterwards. An unknown name changes nothing.
void UnregisterRenderer(const QString& aClassName) {
    auto& list = RendererClasses();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const RendererClass& r) { return r.ClassName.compare(aClassName, Qt::CaseInsensitive) == 0; }),
               list.end());
}

}  // namespace crosstab

std::vector<crosstab::RendererClass>& ppCrossTabRendererList() { return crosstab::RendererClasses(); }

void ppRegisterCrossTabRenderer(const crosstab::RendererClass& aClass) { crosstab::RegisterRenderer(aClass); }

void ppUnRegisterCrossTabRenderer(const QString& aClassName) { crosstab::UnregisterRenderer(aClassName); }

int ppCrossTabRendererCount() { return int(crosstab::RendererClasses().size()); }

// Appends to the caller's list without clearing it first.
void ppGetCrossTabRendererNames(QStringList& aList) {
    for (const auto& r : crosstab::RendererClasses()) aList.append(r.Name);
}

// The pointer leads into the registry's vector and holds until a renderer is registered or
// unregistered. Use it at once and do not store it.
const crosstab::RendererClass* ppGetCrossTabRendererByName(const QString& aName) {
    for (const auto& r : crosstab::RendererClasses())
        if (r.Name.compare(aName, Qt::CaseInsensitive) == 0) return &r;
    return nullptr;
}

// Searches by class name, where the function above searches by the display name. Styles are kept
// by display name, the menu's tags by class name, so both lookups are needed.
const crosstab::RendererClass* ppGetCrossTabRendererClass(const QString& aClassName) {
    for (const auto& r : crosstab::RendererClasses())
        if (r.ClassName.compare(aClassName, Qt::CaseInsensitive) == 0) return &r;
    return nullptr;
}

// Status timer ------------------------------------------------------------------------------------

TppCrossTabStatusTimer::TppCrossTabStatusTimer(int aInterval, TppCrossTab* aCrossTab) : m_crossTab(aCrossTab) {
    setInterval(aInterval);
    connect(this, &QTimer::timeout, this, [this] { TimerHandler(); });
    start();
}

// Pulls the current text at each tick instead of being told of progress. Timeouts arrive only
// while events are processed, so a calculation that does not process them shows no progress.
void TppCrossTabStatusTimer::TimerHandler() {
    if (m_crossTab) m_crossTab->SetStatusMessage(m_crossTab->GetStatusText());
}

// TppCrossTab -------------------------------------------------------------------------------------

TppCrossTab::TppCrossTab(TComponent* aOwner) : TppStretchable(aOwner), m_engine(std::make_unique<TppCrossTabEngine>(this)) {
    // These defaults agree with those given in StreamProperties for ParentWidth and Stretch;
    // change both together, or an unset property will read back differently.
    SetParentWidth(true);
    SetspHeight(19);
    SetStretch(true);
}

TppCrossTab::~TppCrossTab() {
    // The state is set first, so that the removals caused by Clear neither free totals one by one
    // nor send change notices from an object that is going away.
    SetComponentState(csDestroying, true);
    // Puts the saved status message back if a calculation left the timer running.
    freeStatusTimer();
    Clear();
}

// An index out of range gives null, which callers use as an end or absence test. The static cast
// holds because children are filed in this list only after fits() has checked their class.
TppColumnDef* TppCrossTab::ColumnDefs(int aIndex) const {
    return aIndex >= 0 && aIndex < ColumnDefCount() ? static_cast<TppColumnDef*>(m_columnDefs[size_t(aIndex)]) : nullptr;
}

TppRowDef* TppCrossTab::RowDefs(int aIndex) const {
    return aIndex >= 0 && aIndex < RowDefCount() ? static_cast<TppRowDef*>(m_rowDefs[size_t(aIndex)]) : nullptr;
}

TppValueDef* TppCrossTab::ValueDefs(int aIndex) const {
    return aIndex >= 0 && aIndex < ValueDefCount() ? static_cast<TppValueDef*>(m_valueDefs[size_t(aIndex)]) : nullptr;
}

TppGrandTotal* TppCrossTab::ColumnGrandTotals(int aIndex) const {
    return aIndex >= 0 && aIndex < ColumnGrandTotalCount() ? static_cast<TppGrandTotal*>(m_columnGrandTotals[size_t(aIndex)])
                                                           : nullptr;
}

TppGrandTotal* TppCrossTab::RowGrandTotals(int aIndex) const {
    return aIndex >= 0 && aIndex < RowGrandTotalCount() ? static_cast<TppGrandTotal*>(m_rowGrandTotals[size_t(aIndex)])
                                                        : nullptr;
}

// True while children arrive or leave in bulk. A stream or a source cross-tab brings its own
// totals, so automatic ones would double them, and clearing deletes the totals from their own
// lists.
bool TppCrossTab::SuppressesTotals() const {
    return HasState(csReading | csLoading) || m_assigning || m_clearing;
}

// Maps a kind to its list without checking the child's class; callers pair it with fits(). Null
// means that the child belongs to the base class's children.
std::vector<TppRelative*>* TppCrossTab::listOf(int aChildType) {
    switch (TppCrossTabChildType(aChildType)) {
    case TppCrossTabChildType::ctctColumnDef: return &m_columnDefs;
    case TppCrossTabChildType::ctctRowDef: return &m_rowDefs;
    case TppCrossTabChildType::ctctValueDef: return &m_valueDefs;
    case TppCrossTabChildType::ctctColumnGrandTotal: return &m_columnGrandTotals;
    case TppCrossTabChildType::ctctRowGrandTotal: return &m_rowGrandTotals;
    default: return nullptr;
    }
}

// Searches by address and not by ChildType, so it also finds a child whose kind has changed since
// it was filed, or one already in its destructor, where a class check would fail.
std::vector<TppRelative*>* TppCrossTab::listHolding(const TppRelative* aChild) {
    for (auto* list : {&m_columnDefs, &m_rowDefs, &m_valueDefs, &m_columnGrandTotals, &m_rowGrandTotals})
        if (std::find(list->begin(), list->end(), aChild) != list->end()) return list;
    return nullptr;
}

const std::vector<TppRelative*>* TppCrossTab::listHolding(const TppRelative* aChild) const {
    return const_cast<TppCrossTab*>(this)->listHolding(aChild);
}

namespace {

/// Whether a child of that kind may live in the list of its ChildType (a grand total read
/// from a stream arrives with ChildType 0 and is filed again once its kind is read).
bool fits(const TppRelative* aChild, int aChildType) {
    switch (TppCrossTabChildType(aChildType)) {
    case TppCrossTabChildType::ctctColumnDef: return qobject_cast<const TppColumnDef*>(aChild);
    case TppCrossTabChildType::ctctRowDef: return qobject_cast<const TppRowDef*>(aChild);
    case TppCrossTabChildType::ctctValueDef: return qobject_cast<const TppValueDef*>(aChild);
    case TppCrossTabChildType::ctctColumnGrandTotal:
    case TppCrossTabChildType::ctctRowGrandTotal: return qobject_cast<const TppGrandTotal*>(aChild);
    default: return false;
    }
}

// Relies on the column, row and value definitions being numbered 0 to 2 in TppCrossTabChildType.
// Grand totals lie outside that range, so adding them sends no definition notice.
bool isDefinition(int aChildType) {
    return aChildType >= 0 && aChildType <= 2;
}

}  // namespace

// Files the child by kind and then makes the totals it calls for: a new dimension gets a subtotal
// for each value definition, a new value definition gets a grand total per direction and a
// subtotal in each dimension. ChildType must be set before the child gets its parent, as it picks
// the list.
void TppCrossTab::AddChild(TppRelative* aChild) {
    if (!aChild) return;
    std::vector<TppRelative*>* list = fits(aChild, aChild->ChildType()) ? listOf(aChild->ChildType()) : nullptr;
    // A child whose class does not match its ChildType goes to the base class, for example a grand
    // total that still has ChildType 0 while it is being read.
    if (!list) {
        TppStretchable::AddChild(aChild);
        Changed(true);
        return;
    }
    if (std::find(list->begin(), list->end(), aChild) == list->end()) list->push_back(aChild);
    // Comes after the child is filed, since CreateTotals and CreateSubTotals work from the lists
    // and their counts.
    if (list == &m_columnDefs || list == &m_rowDefs) CreateSubTotals(static_cast<TppDimension*>(aChild));
    else if (list == &m_valueDefs) CreateTotals();
    if (isDefinition(aChild->ChildType())) NotifyDefinitionsChanged();
    Changed(true);
}

// Only definitions take a position here; grand totals and other children go to the base class. A
// definition already listed is left where it is.
void TppCrossTab::InsertChild(int aIndex, TppRelative* aChild) {
    if (!aChild) return;
    std::vector<TppRelative*>* list = fits(aChild, aChild->ChildType()) ? listOf(aChild->ChildType()) : nullptr;
    if (!list || !isDefinition(aChild->ChildType())) {
        TppStretchable::InsertChild(aIndex, aChild);
        Changed(true);
        return;
    }
    if (std::find(list->begin(), list->end(), aChild) != list->end()) return;
    if (aChild->Parent() != this) {
        // A definition joins as the last of its list (with its totals) and moves to its place.
        aChild->SetParent(this);
        MoveDefinition(aChild, aIndex);
        return;
    }
    // Clamped to the size and not to the size less one, so that an index at or past the end
    // appends.
    aIndex = std::clamp(aIndex, 0, int(list->size()));
    list->insert(list->begin() + aIndex, aChild);
    if (list == &m_valueDefs) {
        CreateTotals();
        // CreateTotals appends the new totals, so they must move to the definition's own place.
        // With three value definitions and a new one inserted at 0, the totals are made at index 3
        // and moved to 0. When totals are suppressed none were made, and moving would displace
        // others.
        if (!SuppressesTotals() && aIndex != ValueDefCount() - 1) MoveTotals(ValueDefCount() - 1, aIndex);
    } else {
        CreateSubTotals(static_cast<TppDimension*>(aChild));
    }
    NotifyDefinitionsChanged();
    Changed(true);
}

// The index counts within the child's own list, so a column definition and a row definition can
// both be 0.
int TppCrossTab::IndexOfChild(const TppRelative* aChild) const {
    if (!aChild) return -1;
    if (const auto* list = listHolding(aChild)) return int(std::find(list->begin(), list->end(), aChild) - list->begin());
    return TppStretchable::IndexOfChild(aChild);
}

// Also reached from the child's destructor, as Clear relies on. Dependent totals are freed while
// the child is still in its list, because FreeTotals takes the index that the value definition and
// its totals share.
int TppCrossTab::RemoveChild(TppRelative* aChild) {
    std::vector<TppRelative*>* list = listHolding(aChild);
    if (!list) {
        const int index = TppStretchable::RemoveChild(aChild);
        if (index >= 0) Changed(true);
        return index;
    }
    const int index = int(std::find(list->begin(), list->end(), aChild) - list->begin());
    // With totals suppressed or the cross-tab being destroyed, the totals are left to whoever is
    // emptying the lists; freeing them here as well would interfere with that loop.
    const bool freeing = !SuppressesTotals() && !HasState(csDestroying);
    if (freeing && (list == &m_columnDefs || list == &m_rowDefs)) {
        // The element may be half destroyed; its subtotals are freed through the list type.
        if (auto* d = qobject_cast<TppDimension*>(aChild)) d->FreeSubTotals();
    } else if (freeing && list == &m_valueDefs) {
        FreeTotals(index);
    }
    // Only the list entry goes; the child itself is not deleted, so this serves a change of parent
    // as well as a deletion.
    list->erase(std::find(list->begin(), list->end(), aChild));
    Changed(true);
    return index;
}

// Reports the children held in the five lists, which the base class does not know of. Grand totals
// come first, in the order that Assign also copies.
void TppCrossTab::GetExtraChildren(const std::function<void(const stream::Component&)>& proc) const {
    for (auto* list : {&m_columnGrandTotals, &m_rowGrandTotals, &m_columnDefs, &m_rowDefs, &m_valueDefs})
        for (const TppRelative* child : *list) proc(*child);
}

// Moves a child within its own list; aNewIndex is its place after the move. With A, B, C, moving A
// to 2 erases it first, giving B, C, and then inserts it at 2, giving B, C, A.
void TppCrossTab::MoveDefinition(TppRelative* aDefinition, int aNewIndex) {
    std::vector<TppRelative*>* list = listHolding(aDefinition);
    if (!list) return;
    const int old = int(std::find(list->begin(), list->end(), aDefinition) - list->begin());
    // The upper limit is the last index, as the list is back to its old length after the move.
    aNewIndex = std::clamp(aNewIndex, 0, int(list->size()) - 1);
    if (old == aNewIndex) return;
    list->erase(list->begin() + old);
    list->insert(list->begin() + aNewIndex, aDefinition);
    // The totals follow their value definition. MoveTotals calls back here for the grand totals,
    // but these live in other lists, so the recursion ends after one level.
    if (list == &m_valueDefs) MoveTotals(old, aNewIndex);
    if (isDefinition(aDefinition->ChildType())) NotifyDefinitionsChanged();
    Changed(true);
}

// Automatic totals ----------------------------------------------------------------------------

void TppCrossTab::makeColumnGrandTotal(bool aVisible) {
    auto* column = new TppGrandTotal(this);
    // The kind is set before the parent, because AddChild files the total by it.
    column->SetChildType(int(TppCrossTabChildType::ctctColumnGrandTotal));
    column->CaptionDef()->SetAlignment(TAlignment::taRightJustify);
    column->ShowTotal(aVisible);
    column->SetParent(this);
}

void TppCrossTab::makeRowGrandTotal() {
    auto* row = new TppGrandTotal(this);
    row->SetChildType(int(TppCrossTabChildType::ctctRowGrandTotal));
    row->SetParent(this);
}

// The subtotal's parent is the dimension, not the cross-tab. Giving it that parent is what raises
// SubTotalCount, on which the loop in completeTotals depends.
void TppCrossTab::makeSubTotal(TppDimension* aDimension, bool aVisible, const QString& aDisplayFormat) {
    auto* sub = new TppSubTotal(aDimension);
    sub->ShowTotal(aVisible);
    sub->SetParent(aDimension);
    if (!aDisplayFormat.isEmpty()) sub->TotalDef()->SetDisplayFormat(aDisplayFormat);
}

// For a dimension that has just joined: one subtotal for each value definition, in their order, so
// that subtotal i belongs to value definition i.
void TppCrossTab::CreateSubTotals(TppDimension* aDimension) {
    if (SuppressesTotals()) return;
    for (int i = 0; i < ValueDefCount(); ++i) makeSubTotal(aDimension, true, ValueDefs(i)->DisplayFormat());
}

// For a value definition that has just been added at the end: one more total in each place. New
// column totals copy the visibility of the first one, since a set of them is shown or hidden as a
// whole; row totals start visible.
void TppCrossTab::CreateTotals() {
    if (SuppressesTotals()) return;
    makeColumnGrandTotal(ColumnGrandTotalCount() == 0 || ColumnGrandTotals(0)->GetVisible());
    makeRowGrandTotal();
    for (int k = 0; k < ColumnDefCount(); ++k) {
        TppColumnDef* d = ColumnDefs(k);
        makeSubTotal(d, d->SubTotalCount() == 0 || d->SubTotals(0)->GetVisible(), QString());
    }
    for (int k = 0; k < RowDefCount(); ++k) makeSubTotal(RowDefs(k), true, QString());
}

// Grand totals must match the value definitions exactly, whereas a dimension may hold more
// subtotals than that. With two value definitions, three subtotals pass but three grand totals do
// not.
bool TppCrossTab::TotalsComplete() const {
    const int vdc = ValueDefCount();
    if (ColumnGrandTotalCount() != vdc || RowGrandTotalCount() != vdc) return false;
    for (const auto* list : {&m_columnDefs, &m_rowDefs})
        for (const TppRelative* d : *list)
            if (static_cast<const TppDimension*>(d)->SubTotalCount() < vdc) return false;
    return true;
}

// Repairs what a stream brought, using the make functions directly: CreateTotals and
// CreateSubTotals would return at once while loading.
void TppCrossTab::completeTotals() {
    const int vdc = ValueDefCount();
    // A grand total beyond the value definitions is set aside among the cross-tab's other
    // children (ChildType 0, as it is then stored), so the lists count one per value
    // definition and nothing read is lost. The reader still holds it: it is not freed here.
    for (auto* list : {&m_columnGrandTotals, &m_rowGrandTotals})
        while (int(list->size()) > vdc) list->back()->SetChildType(0);
    while (ColumnGrandTotalCount() < vdc) makeColumnGrandTotal(ColumnGrandTotalCount() == 0 || ColumnGrandTotals(0)->GetVisible());
    while (RowGrandTotalCount() < vdc) makeRowGrandTotal();
    // Adds the subtotals missing at the end of each dimension. With three value definitions and
    // one subtotal read, the two new ones take the formats of value definitions 1 and 2, as the
    // count before each addition is the index of the next.
    for (const auto* list : {&m_columnDefs, &m_rowDefs}) {
        for (TppRelative* child : *list) {
            auto* d = static_cast<TppDimension*>(child);
            // A column definition shows all or none of its subtotals.
            const bool visible = list == &m_rowDefs || d->SubTotalCount() == 0 || d->SubTotals(0)->GetVisible();
            while (d->SubTotalCount() < vdc)
                makeSubTotal(d, visible, ValueDefs(d->SubTotalCount())->DisplayFormat());
        }
    }
    DOSSARA_ASSERT(TotalsComplete(), return);
}

// Deletes the totals belonging to value definition aIndex. It must run while the indexes still
// agree, so before that definition leaves its list. A missing total comes back as null from the
// accessors, and deleting null does nothing.
void TppCrossTab::FreeTotals(int aIndex) {
    if (SuppressesTotals() || HasState(csDestroying) || aIndex < 0) return;
    delete ColumnGrandTotals(aIndex);
    delete RowGrandTotals(aIndex);
    for (int k = 0; k < ColumnDefCount(); ++k) delete ColumnDefs(k)->SubTotals(aIndex);
    for (int k = 0; k < RowDefCount(); ++k) delete RowDefs(k)->SubTotals(aIndex);
}

// Keeps index i of each total list paired with value definition i after a move. Places without a
// total at the old index are skipped.
void TppCrossTab::MoveTotals(int aOldIndex, int aNewIndex) {
    if (TppGrandTotal* t = ColumnGrandTotals(aOldIndex)) MoveDefinition(t, aNewIndex);
    if (TppGrandTotal* t = RowGrandTotals(aOldIndex)) MoveDefinition(t, aNewIndex);
    for (int k = 0; k < ColumnDefCount(); ++k)
        if (TppSubTotal* s = ColumnDefs(k)->SubTotals(aOldIndex)) ColumnDefs(k)->MoveSubTotal(s, aNewIndex);
    for (int k = 0; k < RowDefCount(); ++k)
        if (TppSubTotal* s = RowDefs(k)->SubTotals(aOldIndex)) RowDefs(k)->MoveSubTotal(s, aNewIndex);
}

// The first total answers for them all, as ShowColumnGrandTotals switches the whole set. Without
// column definitions there is nothing to total across, so the answer is false.
bool TppCrossTab::HasColumnGrandTotal() const {
    return ColumnDefCount() > 0 && ColumnGrandTotalCount() > 0 && ColumnGrandTotals(0)->GetVisible();
}

// Counted one by one, because row totals, unlike column totals, may be visible separately.
int TppCrossTab::VisibleRowGrandTotalCount() const {
    if (RowDefCount() == 0) return 0;
    int n = 0;
    for (int i = 0; i < RowGrandTotalCount(); ++i)
        if (RowGrandTotals(i)->GetVisible()) ++n;
    return n;
}

int TppCrossTab::IndexOfColumnGrandTotal(const TppGrandTotal* aTotal) const {
    auto it = std::find(m_columnGrandTotals.begin(), m_columnGrandTotals.end(), aTotal);
    return it == m_columnGrandTotals.end() ? -1 : int(it - m_columnGrandTotals.begin());
}

int TppCrossTab::IndexOfRowGrandTotal(const TppGrandTotal* aTotal) const {
    auto it = std::find(m_rowGrandTotals.begin(), m_rowGrandTotals.end(), aTotal);
    return it == m_rowGrandTotals.end() ? -1 : int(it - m_rowGrandTotals.begin());
}

void TppCrossTab::ShowGrandTotals(TppTotalType aTotalType, bool aVisible) {
    if (aTotalType == TppTotalType::ctttAll || aTotalType == TppTotalType::ctttColumn) ShowColumnGrandTotals(aVisible);
    if (aTotalType == TppTotalType::ctttAll || aTotalType == TppTotalType::ctttRow) ShowRowGrandTotals(aVisible);
}

void TppCrossTab::ShowColumnGrandTotals(bool aVisible) {
    if (ValueDefCount() == 0) return;
    for (int i = 0; i < ColumnGrandTotalCount(); ++i) ColumnGrandTotals(i)->ShowTotal(aVisible);
}

void TppCrossTab::ShowRowGrandTotals(bool aVisible) {
    if (ValueDefCount() == 0) return;
    for (int i = 0; i < RowGrandTotalCount(); ++i) RowGrandTotals(i)->ShowTotal(aVisible);
}

// Design-time field helpers ---------------------------------------------------------------------

void TppCrossTab::RefreshAvailableFields() {
    m_availableFields.clear();
    m_availableFieldObjects.clear();
    TppDataPipeline* p = DataPipeline();
    if (!p) return;
    for (int i = 0; i < p->GetFieldCount(); ++i)
        if (TppField* f = p->GetField(i)) {
            m_availableFields << f->FieldAlias();
            m_availableFieldObjects << f;
        }
    // Takes a used field off both lists and stores its position in the pipeline as the
    // definition's Tag. Value definitions are not passed through here, as a field may serve
    // several values.
    const auto take = [&](TppDimension* d) {
        const int at = IndexOfAvailableField(d->FieldAlias());
        // A definition whose field is not in the pipeline, or was taken by an earlier definition,
        // keeps the Tag it had.
        if (at < 0) return;
        TppField* f = m_availableFieldObjects.at(at);
        m_availableFields.removeAt(at);
        m_availableFieldObjects.removeAt(at);
        for (int i = 0; i < p->GetFieldCount(); ++i)
            if (p->GetField(i) == f) d->SetTag(i);
    };
    for (int i = 0; i < ColumnDefCount(); ++i) take(ColumnDefs(i));
    for (int i = 0; i < RowDefCount(); ++i) take(RowDefs(i));
}

void TppCrossTab::GetAvailableFields(QStringList& aList, QList<TppField*>* aFields) const {
    aList = m_availableFields;
    if (aFields) {
        aFields->clear();
        for (const auto& f : m_availableFieldObjects) aFields->append(f.data());
    }
}

TppField* TppCrossTab::AvailableFieldObject(int aIndex) const {
    return aIndex >= 0 && aIndex < m_availableFieldObjects.size() ? m_availableFieldObjects.at(aIndex).data() : nullptr;
}

int TppCrossTab::IndexOfAvailableField(const QString& aAlias) const {
    for (int i = 0; i < m_availableFields.size(); ++i)
        if (m_availableFields.at(i).compare(aAlias, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

namespace {
// Compares addresses, and gives -1 for a null pipeline or a field that is not in it.
int fieldIndexIn(TppDataPipeline* p, const TppField* f) {
    for (int i = 0; p && i < p->GetFieldCount(); ++i)
        if (p->GetField(i) == f) return i;
    return -1;
}
}  // namespace

// aIndex counts in the available fields, not in the pipeline. The field is taken off the list on
// success, so indexes after it drop by one and a caller's copy of the list is out of date.
TppColumnDef* TppCrossTab::AddColumnDef(int aIndex) {
    TppField* f = AvailableFieldObject(aIndex);
    if (!f) return nullptr;
    auto* d = new TppColumnDef(this);
    d->SetFieldAlias(f->FieldAlias());
    d->SetFieldName(f->FieldName());
    d->SetTag(fieldIndexIn(DataPipeline(), f));
    // Sorting descending puts true before false.
    if (f->DataType() == TppDataType::dtBoolean) d->SetSortType(TppSortOrderType::soDescending);
    // Joining the list comes after the alias, name and sort order are set, so change notices sent
    // from AddChild already see a complete definition.
    d->SetParent(this);
    m_availableFields.removeAt(aIndex);
    m_availableFieldObjects.removeAt(aIndex);
    NotifyDefinitionsChanged();
    return d;
}

TppRowDef* TppCrossTab::AddRowDef(int aIndex) {
    TppField* f = AvailableFieldObject(aIndex);
    if (!f) return nullptr;
    auto* d = new TppRowDef(this);
    d->SetFieldAlias(f->FieldAlias());
    d->SetFieldName(f->FieldName());
    d->SetTag(fieldIndexIn(DataPipeline(), f));
    if (f->DataType() == TppDataType::dtBoolean) d->SetSortType(TppSortOrderType::soDescending);
    d->SetParent(this);
    m_availableFields.removeAt(aIndex);
    m_availableFieldObjects.removeAt(aIndex);
    NotifyDefinitionsChanged();
    return d;
}

// Unlike the two methods above, this leaves the field available, so that one field can be used for
// several values, such as a sum and a count.
TppValueDef* TppCrossTab::AddValueDef(int aIndex) {
    if (aIndex < 0 || aIndex >= m_availableFields.size()) return nullptr;
    auto* v = new TppValueDef(this);
    const QString alias = m_availableFields.at(aIndex);
    v->SetFieldAlias(alias);
    // The pipeline's name for the alias is preferred, then the field's own name, and last the
    // alias itself, so that a missing pipeline still leaves a usable name.
    v->SetFieldName(DataPipeline() ? DataPipeline()->GetFieldNameForAlias(alias) : alias);
    if (v->FieldName().isEmpty()) v->SetFieldName(AvailableFieldObject(aIndex) ? AvailableFieldObject(aIndex)->FieldName() : alias);
    v->SetParent(this);
    const TppDataType t = v->GetFieldDataType();
    // Tests a run of the type enumeration, dtDate to dtCurrency, plus dtLongint, which is tested
    // separately. The order of TppDataType therefore matters here. Types outside this are counted
    // instead of keeping the default calculation.
    const bool numeric = (int(t) >= int(TppDataType::dtDate) && int(t) <= int(TppDataType::dtCurrency)) ||
                         t == TppDataType::dtLongint;
    if (!numeric) v->SetCalcType(TppDBCalcType::dcCount);
    NotifyDefinitionsChanged();
    return v;
}

// Returns the place the field took in the available list, or -1 if there is no such definition or
// its field could not be given back. In the latter case the definition is deleted all the same.
int TppCrossTab::RemoveColumnDef(int aIndex) {
    TppColumnDef* d = ColumnDefs(aIndex);
    if (!d) return -1;
    // Must come before the deletion, since it reads the definition's alias.
    const int at = ReturnAvailableField(d);
    delete d;
    NotifyDefinitionsChanged();
    return at;
}

int TppCrossTab::RemoveRowDef(int aIndex) {
    TppRowDef* d = RowDefs(aIndex);
    if (!d) return -1;
    const int at = ReturnAvailableField(d);
    delete d;
    NotifyDefinitionsChanged();
    return at;
}

int TppCrossTab::RemoveValueDef(int aIndex) {
    TppValueDef* v = ValueDefs(aIndex);
    if (!v) return -1;
    // The field was not taken off the list by AddValueDef, so its place is only looked up and
    // nothing is put back.
    const int at = IndexOfAvailableField(v->FieldAlias());
    delete v;
    NotifyDefinitionsChanged();
    return at;
}

// Puts a field back where the pipeline's order wants it. With pipeline fields A, B, C, D and A, D
// available, C has order 2; A's 0 is not above it and D's 3 is, so C goes in at 1. If no later
// field is available it goes last.
int TppCrossTab::ReturnAvailableField(TppDimension* aDimension) {
    TppDataPipeline* p = DataPipeline();
    if (!p || !aDimension) return -1;
    TppField* field = nullptr;
    for (int i = 0; i < p->GetFieldCount(); ++i)
        if (TppField* f = p->GetField(i); f && f->FieldAlias().compare(aDimension->FieldAlias(), Qt::CaseInsensitive) == 0)
            field = f;
    if (!field) return -1;
    const int order = fieldIndexIn(p, field);
    int at = int(m_availableFields.size());
    for (int i = 0; i < m_availableFieldObjects.size(); ++i)
        if (fieldIndexIn(p, m_availableFieldObjects.at(i).data()) > order) {
            at = i;
            break;
        }
    m_availableFields.insert(at, field->FieldAlias());
    m_availableFieldObjects.insert(at, field);
    return at;
}

void TppCrossTab::NotifyDefinitionsChanged() {
    if (OnDefinitionsChanged) OnDefinitionsChanged(this);
    if (OnDesignerDefinitionsChanged) OnDesignerDefinitionsChanged(this);
}

// Properties ----------------------------------------------------------------------------------

void TppCrossTab::SetStyle(const QString& aValue) {
    if (aValue == m_style) return;
    // Accepts a display name or a class name, but stores the display name. A value that matches
    // neither is ignored, so a style set this way was registered at that moment.
    const crosstab::RendererClass* r = ppGetCrossTabRendererByName(aValue);
    if (!r) r = ppGetCrossTabRendererClass(aValue);
    if (!r) return;
    m_style = r->Name;
    // The old renderer belongs to the old style; the next calculation makes a new one.
    m_renderer.reset();
    Changed(true);
}

void TppCrossTab::SetPagination(TppCrossTabPaginationType aValue) {
    m_pagination = aValue;
    Changed(true);
}

void TppCrossTab::SetGridLines(bool aValue) {
    m_gridLines = aValue;
    Changed(true);
}

void TppCrossTab::SetDraw(bool aValue) {
    m_draw = aValue;
    Changed(true);
}

TppMatrix* TppCrossTab::Matrix() const {
    return m_engine ? m_engine->Matrix() : nullptr;
}

// Silent while reading or loading, where properties are restored and not edited. During
// destruction the flag is still recorded, but listeners are not called.
void TppCrossTab::Changed(bool aModified) {
    if (HasState(csReading | csLoading)) return;
    m_modified = aModified;
    if (HasState(csDestroying)) return;
    PropertyChange();
}

TppElement* TppCrossTab::GetElement(int aIndex) const {
    return m_engine ? m_engine->Elements(aIndex) : nullptr;
}

// Polled by the status timer: the engine's progress during the calculation, and after it the
// renderer's text.
QString TppCrossTab::GetStatusText() const {
    if (m_calculating && m_engine) return m_engine->ProgressText();
    if (m_renderer) return m_renderer->StatusText;
    return {};
}

void TppCrossTab::Configure() {
    // Null when no designer form can be made; configuring then does nothing. Otherwise the form is
    // owned here and deleted on return, after the modal run.
    TppCustomCrossTabDesignerForm* form = report::CreateForm<TppCustomCrossTabDesignerForm>(QCoreApplication::instance());
    if (!form) return;
    std::unique_ptr<TppCustomCrossTabDesignerForm> owned(form);
    form->SetCrossTab(this);
    TppCustomReport* report = Band() ? Band()->Report() : nullptr;
    report::ppSetFormReport(form, report);
    report::ppSetFormLanguageIndex(form, GetLanguageIndex());
    form->ShowModal();
}

void TppCrossTab::Clear() {
    // Suppresses the totals' upkeep, so that deleting a value definition does not delete totals
    // from lists this loop goes on to empty. The local object resets the flag on every way out.
    m_clearing = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_clearing};
    m_availableFields.clear();
    m_availableFieldObjects.clear();
    for (auto* list : {&m_columnDefs, &m_rowDefs, &m_valueDefs, &m_columnGrandTotals, &m_rowGrandTotals}) {
        while (!list->empty()) {
            TppRelative* child = list->back();
            delete child;  // its destructor leaves the list
            // Guards against an endless loop: should the destructor not have left the list, the
            // entry is dropped here. The deleted pointer is only compared, not followed.
            if (!list->empty() && list->back() == child) list->pop_back();
        }
    }
    if (m_engine) m_engine->Clear();
}

void TppCrossTab::Assign(TPersistent* aSource) {
    auto* source = qobject_cast<TppCrossTab*>(aSource);
    if (!source) return;
    // A flag separate from m_clearing, because Clear resets its own on return; totals must stay
    // suppressed until the copies have all joined.
    m_assigning = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_assigning};
    Clear();
    SetDataPipeline(source->DataPipeline());
    for (auto* list : {&source->m_columnGrandTotals, &source->m_rowGrandTotals, &source->m_columnDefs,
                       &source->m_rowDefs, &source->m_valueDefs})
        for (TppRelative* child : *list) {
            // Makes a copy of the child's actual class through Qt's meta-object system. That needs
            // a Q_INVOKABLE constructor taking a TComponent*; a class without one gives null and
            // is passed over.
            auto* copy = qobject_cast<TppRelative*>(child->metaObject()->newInstance(Q_ARG(TComponent*, this)));
            if (!copy) continue;
            copy->Assign(child);
            // Set before the parent, since AddChild files the copy by its kind. The source's lists
            // are walked in order, so totals keep the index of their value definition.
            copy->SetChildType(child->ChildType());
            copy->SetParent(this);
        }
    AfterCalc = source->AfterCalc;
    BeforeCalc = source->BeforeCalc;
    m_gridLines = source->m_gridLines;
    OnCalcDimensionValue = source->OnCalcDimensionValue;
    OnGetDimensionName = source->OnGetDimensionName;
    OnGetDimensionCaption = source->OnGetDimensionCaption;
    OnGetDimensionValue = source->OnGetDimensionValue;
    OnTraverseRecord = source->OnTraverseRecord;
    // Comes last, because adding the copies has set the flag through Changed.
    m_modified = false;
}

// Pop-up menu ---------------------------------------------------------------------------------

void TppCrossTab::CreatePopupMenu(std::vector<crosstab::PopupItem>& aItems) const {
    using crosstab::PopupItem;
    // A text id of 0 makes a separator: its caption is "-" and DesignPopupItems gives it no
    // action.
    const auto item = [](int order, const char* name, int id) {
        PopupItem i;
        i.Order = order;
        i.Name = QString::fromLatin1(name);
        i.LanguageId = id;
        i.Caption = id ? ppGetMessageText(id) : QStringLiteral("-");
        return i;
    };
    aItems.push_back(item(25, "Configure", 443));
    aItems.push_back(item(26, "ConfigureLine", 0));
    aItems.push_back(item(27, "Draw", 487));
    PopupItem pagination = item(28, "Pagination", 675);
    for (int id : {676, 677}) {
        PopupItem sub = item(0, id == 676 ? "AcrossThenDown" : "DownThenAcross", id);
        sub.RadioItem = true;
        // Tags tell radio items apart when clicked and when their check marks are set; they must
        // match the strings in PopupMenuPopup and PopupItemClick.
        sub.Tag = id == 676 ? QStringLiteral("ctptAcrossThenDown") : QStringLiteral("ctptDownThenAcross");
        pagination.Items.push_back(sub);
    }
    aItems.push_back(pagination);
    aItems.push_back(item(30, "ParentWidth", 371));
    // With a single renderer there is nothing to choose, so the submenu is left out.
    if (crosstab::RendererClasses().size() > 1) {
        PopupItem style = item(30, "Style", 634);
        for (const auto& r : crosstab::RendererClasses()) {
            PopupItem sub;
            sub.Name = r.ClassName;
            sub.Caption = r.Description;
            sub.RadioItem = true;
            sub.Tag = r.ClassName;
            style.Items.push_back(sub);
        }
        aItems.push_back(style);
    }
}

// Brings visibility and check marks up to date on items made by CreatePopupMenu, so it runs after
// that.
void TppCrossTab::PopupMenuPopup(std::vector<crosstab::PopupItem>& aItems) const {
    for (auto& i : aItems) {
        if (i.Name == QLatin1String("Configure"))
            i.Visible = report::ppGetFormClass(QString::fromLatin1(TppCustomCrossTabDesignerForm::kClassName)) != nullptr;
        else if (i.Name == QLatin1String("Draw"))
            i.Checked = m_draw;
        else if (i.Name == QLatin1String("ParentWidth"))
            i.Checked = ParentWidth();
        else if (i.Name == QLatin1String("Pagination"))
            for (auto& sub : i.Items)
                sub.Checked = sub.Tag == (m_pagination == TppCrossTabPaginationType::ctptAcrossThenDown
                                              ? QLatin1String("ctptAcrossThenDown")
                                              : QLatin1String("ctptDownThenAcross"));
        else if (i.Name == QLatin1String("Style"))
            for (auto& sub : i.Items) {
                // The tag holds a class name while m_style holds a display name, so the entry is
                // looked up to compare like with like.
                const crosstab::RendererClass* r = ppGetCrossTabRendererClass(sub.Tag);
                sub.Checked = r && r->Name == m_style;
            }
    }
}

// Tests names first and then tags, as radio items are known by their tag. A tag that is none of
// the fixed ones is tried as a renderer's class name, and an unknown one does nothing.
void TppCrossTab::PopupItemClick(const crosstab::PopupItem& aItem) {
    if (aItem.Name == QLatin1String("Configure")) Configure();
    else if (aItem.Name == QLatin1String("Draw")) SetDraw(!m_draw);
    else if (aItem.Name == QLatin1String("ParentWidth")) SetParentWidth(!ParentWidth());
    else if (aItem.Tag == QLatin1String("ctptAcrossThenDown")) SetPagination(TppCrossTabPaginationType::ctptAcrossThenDown);
    else if (aItem.Tag == QLatin1String("ctptDownThenAcross")) SetPagination(TppCrossTabPaginationType::ctptDownThenAcross);
    else if (const crosstab::RendererClass* r = ppGetCrossTabRendererClass(aItem.Tag)) SetStyle(r->Name);
}

QList<report::DesignPopupItem> TppCrossTab::DesignPopupItems() {
    std::vector<crosstab::PopupItem> items;
    CreatePopupMenu(items);
    PopupMenuPopup(items);
    // The menu's actions may be run after the cross-tab has been deleted; the guarded pointer is
    // then null and the action does nothing.
    QPointer<TppCrossTab> self(this);
    // A std::function and not a plain lambda, so that it can call itself for the items of a
    // submenu.
    const std::function<report::DesignPopupItem(const crosstab::PopupItem&)> convert =
        [&](const crosstab::PopupItem& aItem) {
            report::DesignPopupItem item;
            item.Name = aItem.Name;
            item.TextNumber = aItem.LanguageId;
            item.Group = aItem.Order;
            item.Checked = aItem.Checked;
            item.Visible = aItem.Visible;
            item.Caption = aItem.Caption;
            for (const crosstab::PopupItem& sub : aItem.Items) item.Items.append(convert(sub));
            // Draw and ParentWidth are Boolean properties: the menu toggles them itself.
            item.Check = aItem.Name == QLatin1String("Draw") || aItem.Name == QLatin1String("ParentWidth");
            // An action goes to plain items and radio items. Configure gets one; ConfigureLine has
            // text id 0, Pagination has a submenu and Draw is a check item, so these get none.
            if ((aItem.Items.empty() && !item.Check && aItem.LanguageId != 0) || aItem.RadioItem)
                item.Run = [self, aItem] {
                    if (self) self->PopupItemClick(aItem);
                };
            return item;
        };
    QList<report::DesignPopupItem> result = TppStretchable::DesignPopupItems();
    for (const crosstab::PopupItem& item : items) result.append(convert(item));
    return result;
}

// Events --------------------------------------------------------------------------------------

void TppCrossTab::sendEvent(int aEventId, const char* aName, std::initializer_list<QVariant*> aArgs) {
    if (EventNotifyCount() == 0) return;
    const size_t slot = size_t(aEventId - report::ciCrossTabFirst);
    // Grown on demand; slots in between stay null until their own event is first sent.
    if (m_eventParams.size() <= slot) m_eventParams.resize(slot + 1);
    std::unique_ptr<TraParamList>& params = m_eventParams[slot];
    if (!params) params = RTTIInstance<TraTppCrossTabRTTI>().GetParams(QString::fromLatin1(aName));
    if (params) {
        int i = 0;
        for (QVariant* arg : aArgs)
            if (i < params->Count()) params->SetParamValuePtr(i++, arg);
    }
    ppSendEventNotify(this, this, aEventId, params.get());
}

namespace {
QVariant objectArg(QObject* o) {
    // Stored as QObject* whatever the actual class, so that the variant has one type a listener
    // can read back.
    return QVariant::fromValue<QObject*>(o);
}
}  // namespace

// The pattern shared by the Do methods: the assigned handler runs first, then the listeners, who
// see what it changed. Without listeners the variants are not built.
void TppCrossTab::DoCalcDimensionValue(TppDimension* aDimension, QVariant& aValue) {
    if (OnCalcDimensionValue) OnCalcDimensionValue(this, aDimension, aValue);
    if (EventNotifyCount() == 0) return;
    QVariant d = objectArg(aDimension);
    // aValue is already a variant, so its own address is passed and a listener's change reaches
    // the caller without being copied back.
    sendEvent(54, "OnCalcDimensionValue", {&d, &aValue});
}

void TppCrossTab::DoFormatCell(TppElement* aElement, int aColumn, int aRow) {
    if (OnFormatCell) OnFormatCell(this, aElement, aColumn, aRow);
    if (EventNotifyCount() == 0) return;
    QVariant e = objectArg(aElement), c(aColumn), r(aRow);
    sendEvent(55, "OnFormatCell", {&e, &c, &r});
}

void TppCrossTab::DoGetCaptionText(TppElement* aElement, int aColumn, int aRow, const QString& aDisplayFormat,
                                   const QVariant& aValue, QString& aText) {
    if (OnGetCaptionText) OnGetCaptionText(this, aElement, aColumn, aRow, aDisplayFormat, aValue, aText);
    if (EventNotifyCount() == 0) return;
    QVariant e = objectArg(aElement), c(aColumn), r(aRow), f(aDisplayFormat), v(aValue), t(aText);
    sendEvent(56, "OnGetCaptionText", {&e, &c, &r, &f, &v, &t});
    // The listeners worked on a variant copy, so the text has to be read back. Without this line
    // their change would be lost.
    aText = t.toString();
}

void TppCrossTab::DoGetDimensionName(TppDimension* aDimension, QString& aName) {
    if (OnGetDimensionName) OnGetDimensionName(this, aDimension, aName);
    if (EventNotifyCount() == 0) return;
    QVariant d = objectArg(aDimension), n(aName);
    sendEvent(57, "OnGetDimensionName", {&d, &n});
    aName = n.toString();
}

void TppCrossTab::DoGetDimensionCaption(TppDimension* aDimension, QString& aCaption) {
    if (OnGetDimensionCaption) OnGetDimensionCaption(this, aDimension, aCaption);
    if (EventNotifyCount() == 0) return;
    QVariant d = objectArg(aDimension), n(aCaption);
    sendEvent(58, "OnGetDimensionCaption", {&d, &n});
    aCaption = n.toString();
}

void TppCrossTab::DoGetDimensionValue(TppDimension* aDimension, QVariant& aValue, bool& aSkip) {
    if (OnGetDimensionValue) OnGetDimensionValue(this, aDimension, aValue, aSkip);
    if (EventNotifyCount() == 0) return;
    QVariant d = objectArg(aDimension), s(aSkip);
    sendEvent(59, "OnGetDimensionValue", {&d, &aValue, &s});
    // Both results come back: the value through its own address, the skip flag from the copy.
    aSkip = s.toBool();
}

void TppCrossTab::DoGetTotalCaptionText(TppElement* aElement, int aColumn, int aRow, QString& aText) {
    if (OnGetTotalCaptionText) OnGetTotalCaptionText(this, aElement, aColumn, aRow, aText);
    if (EventNotifyCount() == 0) return;
    QVariant e = objectArg(aElement), c(aColumn), r(aRow), t(aText);
    sendEvent(60, "OnGetTotalCaptionText", {&e, &c, &r, &t});
    aText = t.toString();
}

void TppCrossTab::DoGetTotalValueText(TppElement* aElement, int aColumn, int aRow, const QString& aDisplayFormat,
                                      const QVariant& aValue, QString& aText) {
    if (OnGetTotalValueText) OnGetTotalValueText(this, aElement, aColumn, aRow, aDisplayFormat, aValue, aText);
    if (EventNotifyCount() == 0) return;
    QVariant e = objectArg(aElement), c(aColumn), r(aRow), f(aDisplayFormat), v(aValue), t(aText);
    sendEvent(61, "OnGetTotalValueText", {&e, &c, &r, &f, &v, &t});
    aText = t.toString();
}

void TppCrossTab::DoGetValueText(TppElement* aElement, int aColumn, int aRow, const QString& aDisplayFormat,
                                 const QVariant& aValue, QString& aText) {
    if (OnGetValueText) OnGetValueText(this, aElement, aColumn, aRow, aDisplayFormat, aValue, aText);
    if (EventNotifyCount() == 0) return;
    QVariant e = objectArg(aElement), c(aColumn), r(aRow), f(aDisplayFormat), v(aValue), t(aText);
    sendEvent(62, "OnGetValueText", {&e, &c, &r, &f, &v, &t});
    aText = t.toString();
}

void TppCrossTab::DoTraverseRecord(TppDataPipeline* aDataPipeline, bool& aSkipRecord) {
    if (OnTraverseRecord) OnTraverseRecord(this, aDataPipeline, aSkipRecord);
    if (EventNotifyCount() == 0) return;
    QVariant p = objectArg(aDataPipeline), s(aSkipRecord);
    sendEvent(63, "OnTraverseRecord", {&p, &s});
    aSkipRecord = s.toBool();
}

void TppCrossTab::DoBeforeCalc() {
    // No test for listeners is needed here: there are no variants to build, and sendEvent makes
    // that test itself.
    if (BeforeCalc) BeforeCalc(this);
    sendEvent(64, "BeforeCalc", {});
}

void TppCrossTab::DoAfterCalc() {
    if (AfterCalc) AfterCalc(this);
    sendEvent(65, "AfterCalc", {});
}

// Names are kept under the event's lower-case name, so lookup ignores case. An event without a
// handler gives a null string, which the setter matches by removing the key for an empty name.
QString TppCrossTab::EventHandlerName(const QString& aEvent) const {
    return m_handlerNames.value(aEvent.toLower());
}

void TppCrossTab::SetEventHandlerName(const QString& aEvent, const QString& aName) {
    if (aName.isEmpty()) m_handlerNames.remove(aEvent.toLower());
    else m_handlerNames.insert(aEvent.toLower(), aName);
}

// Generation ----------------------------------------------------------------------------------

void TppCrossTab::freeStatusTimer() {
    if (!m_statusTimer) return;
    m_statusTimer.reset();
    SetStatusMessage(m_savedStatusMessage);
}

void TppCrossTab::CalcSpaceUsed() {
    if (ValueDefCount() == 0) {
        SetOverFlow(false);
        SetSpaceUsed(0);
        return;
    }
    // The space the page leaves: down to the page's limit when stretching, else the height,
    // or in a band of fixed height the room the band has below the cross-tab's top when that
    // is more (a cross-tab of one row's height would otherwise print a row a page).
    const int top = PrintRect().top();
    // With a top of 100, a page bottom of 250 and a height of 5, a stretching cross-tab gets 150.
    // A fixed one in a band from 95 with height 30 gets 125 - 100 = 25, which the page's 150 does
    // not reduce.
    int availableHeight = CanStretch() ? std::max(PageBottom() - top, 0) : mmHeight();
    if (!CanStretch()) {
        if (auto* band = qobject_cast<TppCustomBand*>(Band()))
            availableHeight = std::max(availableHeight, band->BandTop() + band->mmHeight() - top);
        // Never past the room the page has: what lies below it is the page's footer.
        availableHeight = std::min(availableHeight, std::max(PageBottom() - top, 0));
    }
    const int availableWidth = mmWidth();
    // A continuation keeps the position where the last page ended; otherwise a new printing starts
    // at the first row and column.
    const bool newGeneration = !Continuing();
    if (newGeneration) {
        ++m_generationCount;
        m_nextColumn = 0;
        m_nextRow = 0;
    }
    // The matrix is calculated once for each generation, and pages that continue it use the same
    // one. A retry after an empty try also arrives with the calculated number and skips this
    // block.
    if (m_generationCount != m_calculatedGeneration) {
        m_calculatedGeneration = m_generationCount;
        m_calculating = true;
        // Saved before the timer exists, as its first tick overwrites the message.
        m_savedStatusMessage = GetStatusMessage();
        m_statusTimer = std::make_unique<TppCrossTabStatusTimer>(250, this);
        struct Finish {
            TppCrossTab* x;
            bool failed = true;
            ~Finish() {
                x->m_calculating = false;
                // After a successful calculation that is to be drawn, the timer runs on so that it
                // can show the renderer's text. If Calculate throws or drawing is off, it is freed
                // here.
                if (failed || !x->m_draw) x->freeStatusTimer();
            }
        } finish{this};
        m_engine->Calculate();
        finish.failed = false;
        // A style read from a stream is not checked against the registry, so its renderer may be
        // missing; the standard one then takes its place.
        if (!m_renderer) {
            const crosstab::RendererClass* r = ppGetCrossTabRendererByName(m_style);
            if (r && r->Create)
                m_renderer = r->Create(this);
            else
                m_renderer = std::make_unique<TppCrossTabRenderer>(this);
        }
        m_renderer->FormatNeeded = m_draw;
        m_lastBlockEmpty = false;
    }
    // Frees the timer on each return below, including the early ones.
    struct FreeTimer {
        TppCrossTab* x;
        ~FreeTimer() { x->freeStatusTimer(); }
    } freeTimer{this};
    TppMatrix* m = Matrix();
    if (!m) {
        SetOverFlow(false);
        SetSpaceUsed(0);
        return;
    }
    // The whole matrix by default. With drawing off these values stand, so the test further down
    // finds nothing left and no further page is asked for.
    int columnEnd = m->ColumnCount() - 1;
    int rowEnd = m->RowCount() - 1;
    if (m_draw) {
        if (!m_renderer) m_renderer = std::make_unique<TppCrossTabRenderer>(this);
        m_renderer->ColumnStart = m_nextColumn;
        m_renderer->RowStart = m_nextRow;
        // A continuation starts at the top of a fresh page, and a retry follows an empty try:
        // there the block takes at least one row and column, cut at the page's edge.
        m_renderer->ForceFit = !newGeneration || m_lastBlockEmpty;
        const report::PrinterResolution* printer = report::GlobalPrinterResolution();
        const int used = m_renderer->CalcBlock(m, availableHeight, availableWidth, printer);
        columnEnd = m_renderer->ColumnEnd;
        rowEnd = m_renderer->RowEnd;
        // An end before the start means an empty block. With m_nextRow at 0, a RowEnd of -1 says
        // that not even the first row fitted.
        if (columnEnd < m_nextColumn || rowEnd < m_nextRow) {
            // Not one row or column fits below what the page holds already: the band moves
            // to the next page (or is given the room it needs there), and that try keeps this
            // calculation and takes at least one row, so a row larger than the page cannot
            // repeat until the page limit.
            m_lastBlockEmpty = true;
            // Makes the retry reuse the calculation. If generation 4 was just calculated, the
            // count goes back to 3; the next try raises it to 4 again, which equals
            // m_calculatedGeneration.
            --m_generationCount;
            SetSpaceUsed(0);
            SetOverFlow(false);
            SetOutOfSpace(true);
            return;
        }
        m_lastBlockEmpty = false;
        SetSpaceUsed(std::min(used, availableHeight));
    }
    // The printing ends only when the block reaches both the last column and the last row. Ending
    // in the right-hand column alone still leaves the rows below.
    if (columnEnd + 1 >= m->ColumnCount() && rowEnd + 1 >= m->RowCount()) {
        SetOverFlow(false);
        return;
    }
    SetOverFlow(true);
    if (!CanStretch() && newGeneration) {
        // Said once a calculation: the rest comes a band's room a page.
        if (TppCustomReport* r = GetReport(); r && r->GetMainReport() && r->GetMainReport()->Engine())
            r->GetMainReport()->Engine()->AddWarning(
                QStringLiteral("The cross-tab %1 cannot stretch in its band of fixed height: it continues on the "
                               "following pages, %2 rows a page; make its band's PrintHeight dynamic to print it "
                               "in one piece.")
                    .arg(UserName())
                    .arg(std::max(rowEnd + 1 - m_nextRow, 1)));
    }
    // Picks the next block. Take 10 columns and 50 rows with room for 6 and 20. Across then down
    // goes from column 0, row 0 to column 6, row 0, then to column 0, row 20. Down then across
    // goes from row 0 to rows 20 and 40 first, and then to column 6, row 0.
    if (m_pagination == TppCrossTabPaginationType::ctptAcrossThenDown) {
        if (columnEnd + 1 >= m->ColumnCount()) {
            m_nextColumn = 0;
            m_nextRow = rowEnd + 1;
        } else {
            m_nextColumn = columnEnd + 1;
        }
    } else if (rowEnd + 1 >= m->RowCount()) {
        m_nextRow = 0;
        m_nextColumn = columnEnd + 1;
    } else {
        m_nextRow = rowEnd + 1;
    }
}

TppDrawCommand* TppCrossTab::CreateDrawCommand(TppPage* aPage) {
    TppMatrix* m = Matrix();
    // SpaceUsed is 0 after an empty try, so nothing is drawn on the page that had no room.
    if (SpaceUsed() == 0 || !m_draw || !m || !m_renderer) return nullptr;
    m_renderer->CreateDrawCommands(aPage, m, PrintRect().left(), PrintRect().top());
    // The renderer is given the page itself, so there is no single command to hand back and the
    // result is null in either case.
    return nullptr;
}

// Adds three 32-bit numbers, 12 bytes, behind the base class's record. Append keeps those earlier
// bytes, and the fixed byte order and sequence must match RestoreFromCache.
void TppCrossTab::SaveToCache(int aPageNo) {
    QByteArray record = StretchableCacheRecord();
    QDataStream out(&record, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out << qint32(m_generationCount) << qint32(m_nextColumn) << qint32(m_nextRow);
    WriteCacheRecord(aPageNo, record);
}

void TppCrossTab::RestoreFromCache(int aPageNo) {
    QByteArray record(kCacheRecordSize, 0);
    // A record that is missing or too short leaves the present state untouched, so nothing is
    // restored in part.
    if (!ReadCacheRecord(aPageNo, record) || record.size() < kCacheRecordSize) return;
    TakeStretchableCacheRecord(record.left(kStretchableRecordSize));
    QDataStream in(record.mid(kStretchableRecordSize));
    in.setByteOrder(QDataStream::LittleEndian);
    qint32 generation = 0, column = 0, row = 0;
    in >> generation >> column >> row;
    // With the generation restored along with the position, a page of the generation last
    // calculated can continue without a new calculation.
    m_generationCount = generation;
    m_nextColumn = column;
    m_nextRow = row;
}

// Streaming -------------------------------------------------------------------------------------

namespace {

/// The cross-tab's stream table: the stretchable's with Stretch stored only when cleared
/// (a new cross-tab stretches).
class CrossTabTable : public stream::PropertyTable<TppCrossTab> {
public:
    explicit CrossTabTable(const stream::PropertyList& base) : stream::PropertyTable<TppCrossTab>(base) {
        // Both names are declared again in StreamProperties, Stretch with a default of true, so
        // the inherited entries are taken out first.
        m_properties.erase(std::remove_if(m_properties.begin(), m_properties.end(),
                                          [](const stream::PropertyInfo& p) {
                                              return p.name == QLatin1String("Stretch") ||
                                                     p.name == QLatin1String("DataPipeline");
                                          }),
                           m_properties.end());
    }
};

const char* const kEventNames[] = {"AfterCalc", "BeforeCalc", "OnCalcDimensionValue", "OnFormatCell",
                                   "OnGetCaptionText", "OnGetDimensionCaption", "OnGetDimensionName",
                                   "OnGetDimensionValue", "OnGetTotalCaptionText", "OnGetTotalValueText",
                                   "OnGetValueText", "OnTraverseRecord"};

}  // namespace

const stream::PropertyList& TppCrossTab::StreamProperties() const {
    using T = TppCrossTab;
    // Built on the first call and shared by the cross-tabs from then on, so nothing in it may
    // depend on a particular object. The accessors get the object as an argument.
    static const auto table = [](const stream::PropertyList& base) {
        CrossTabTable t(base);
        // Most values go through the normal setters, but Style is written straight to the field. A
        // style whose renderer is not registered is thus kept and stored again instead of being
        // ignored by SetStyle.
        t.String("Caption", [](const T& c) { return const_cast<T&>(c).GetCaption(); }, [](T& c, const QString& v) { c.SetCaption(v); })
            .Reference("DataPipeline", &T::DataPipeline, [](T& c, TppDataPipeline* p) { c.SetDataPipeline(p); })
            .Boolean("Draw", &T::Draw, &T::SetDraw, true)
            .Boolean("GridLines", &T::GridLines, &T::SetGridLines, true)
            .Enum("Pagination", &T::Pagination, &T::SetPagination, EnumTypeOf(TppCrossTabPaginationType{}).values,
                  TppCrossTabPaginationType::ctptDownThenAcross)
            .Boolean("ParentWidth", &T::ParentWidth, [](T& c, bool v) { c.SetParentWidth(v); c.RecalcParentSize(); }, true)
            .Boolean("Stretch", &T::Stretch, &T::SetStretch, true)
            .String("Style", &T::Style, [](T& c, const QString& v) { c.m_style = v; }, stream::kNoDefault)
            .Boolean("Visible", &T::Visible, &T::SetVisible, true);
        for (const char* e : kEventNames) {
            const QString name = QString::fromLatin1(e);
            // The name is captured by value, as the accessors outlive the loop. What is stored is
            // the handler's name, not the handler.
            t.Event(name, [name](const T& c) { return c.EventHandlerName(name); },
                    [name](T& c, const QString& v) { c.SetEventHandlerName(name, v); });
        }
        return t;
    }(TppStretchable::StreamProperties());
    return table;
}

void TppCrossTab::DefineProperties(stream::Filer& filer) {
    TppStretchable::DefineProperties(filer);
}

bool TppCrossTab::AdoptStreamChild(std::unique_ptr<stream::Component>& child) {
    return TppStretchable::AdoptStreamChild(child);
}

// Runs once reading is finished and makes good the totals that the stream did not bring.
void TppCrossTab::Loaded() {
    // While still loading: no automatic totals and no change notices for what is made here.
    if (!TotalsComplete()) completeTotals();
    TppStretchable::Loaded();
    // Loading is not an edit, so whatever set the flag on the way is undone here.
    m_modified = false;
}
