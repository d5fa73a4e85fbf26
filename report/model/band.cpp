/*
 * Keeps a band's components in two ordered lists, z-order and save order, together with its
 * lengths and its link to a report, and passes report-wide steps on to the components. Components
 * enter and leave through AddObject and RemoveObject; a change of the z-order list ends in
 * objectsChanged, whose new number tells Variables and RefreshLayout that their kept lists are
 * stale. Setters such as SetSave store the bare value while the band is being read, and otherwise
 * also announce the change and reset the report. After reading, Loaded builds the save list from
 * the stored positions; Convert adapts the values of older templates.
 */
#include "report/model/band.h"
#include "report/page/length_bounds.h"

#include "report/model/component.h"
#include "report/model/custom_report.h"
#include "report/model/stretchable.h"
#include "report/model/variable.h"
#include "report/page/units.h"

#include "platform/stream/property_table.h"
#include "platform/ui/dialog_service.h"

#include "report/page/resource_manager.h"

#include <algorithm>
#include <atomic>

TppBand::TppBand(TComponent* AOwner) : TppCacheable(AOwner) {}

// The destroying state and m_freeingObjects are set before the first component is freed, so
// RemoveObject, reached from the component's destructor, stops before resetting the report or
// reporting the removal. m_report stays set until the components are gone and is cleared before
// RemoveBand, so a SetReport(nullptr) coming back from there finds nothing to do.
TppBand::~TppBand() {
    SetComponentState(csDestroying, true);
    SendDesignerMessage(report::PPM_BAND_DESTROYING, this);
    m_freeingObjects = true;
    while (!m_objects.empty()) {
        TppComponent* c = m_objects.back();
        delete c;  // leaves the list in its destructor
        if (!m_objects.empty() && m_objects.back() == c) {
            m_objects.pop_back();
            objectsChanged();
        }
    }
    m_saves.clear();
    if (m_report) {
        TppCustomReport* report = m_report;
        m_report = nullptr;
        ppNamesChanged();  // (the band's Report is kept while the names hold)
        report->RemoveBand(this);
    }
}

TppCommunicator* TppBand::ParentCommunicator() const { return m_report; }

// Asks the main report, not the band's own, so a band of a child report counts as generating while
// the main report prints.
bool TppBand::Generating() const {
    const TppCustomReport* main = m_report ? m_report->GetMainReport() : nullptr;
    return main && main->Printing();
}

void TppBand::resetReport() const {
    if (m_report) m_report->Reset();
}

void TppBand::SendDesignerMessage(int aMsg, QObject* aObject) {
    if (m_report && !HasState(csDestroying)) m_report->SendDesignerMessage(aMsg, aObject);
    else if (m_report) m_report->SendDesignerMessage(aMsg, aObject);
}

void TppBand::PostDesignerMessage(int aMsg, QObject* aObject) {
    if (m_report) m_report->PostDesignerMessage(aMsg, aObject);
}

int TppBand::Index() const {
    if (!m_report) return -1;
    // (A generation is never given twice, to this report or another.)
    const quint64 at = m_report->BandsGeneration();
    // The cache fields are mutable so that this const method can refresh them; the report is
    // searched again only when its number differs from the stored one.
    if (at != m_indexAt) {
        m_index = m_report->IndexOfBand(this);
        m_indexAt = at;
    }
    return m_index;
}

// Events --------------------------------------------------------------------------------------

void TppBand::DoAfterGenerate() {
    // The handler runs before the listeners are told, here and in the three methods below. The
    // test is needed because calling an empty std::function throws.
    if (AfterGenerate) AfterGenerate(this);
    ppSendEventNotify(this, this, report::ciBandAfterGenerate, nullptr);
}
void TppBand::DoAfterPrint() {
    if (AfterPrint) AfterPrint(this);
    ppSendEventNotify(this, this, report::ciBandAfterPrint, nullptr);
}
void TppBand::DoBeforeGenerate() {
    if (BeforeGenerate) BeforeGenerate(this);
    ppSendEventNotify(this, this, report::ciBandBeforeGenerate, nullptr);
}
void TppBand::DoBeforePrint() {
    if (BeforePrint) BeforePrint(this);
    ppSendEventNotify(this, this, report::ciBandBeforePrint, nullptr);
}

// Report and hooks ----------------------------------------------------------------------------

void TppBand::SetCaption(const QString& aText) { m_caption = aText; }

void TppBand::SetPrintHeight(TppPrintHeightType aValue) {
    // An unchanged value must leave the report alone: going on would reset it for nothing.
    if (aValue == m_printHeight) return;
    m_printHeight = aValue;
    if (!Reading()) PropertyChange();
    resetReport();
}

// The old report is left completely before the new one is joined, since a band belongs to one
// report at most. m_report already holds the new value when RemoveBand or AddBand runs, so code
// called back from them sees the final state. Caption and units come last because they are taken
// from the new report; with a null report both keep their old values.
void TppBand::SetReport(TppCustomReport* aReport) {
    if (aReport == m_report) return;
    if (m_report) {
        RemoveState(ppsDesignControl);
        TppCustomReport* old = m_report;
        m_report = nullptr;
        ppNamesChanged();  // (a script keeps the band's Report while the names hold)
        old->RemoveBand(this);
    }
    m_report = aReport;
    ppNamesChanged();
    if (!m_report) return;
    m_report->AddBand(this);
    SetCaption(GetCaptionText());
    SetUnits(m_report->Units());
    // The flag is copied in both directions: a band coming from a report that shows data must lose
    // it in one that does not.
    if (m_report->State() & ppsShowData)
        AddState(ppsShowData);
    else
        RemoveState(ppsShowData);
}

// This and the similar loops below walk m_objects itself, so the called method must not add,
// remove or reorder objects of this band: that would invalidate the loop's iterators.
void TppBand::EndReport() {
    for (TppComponent* c : m_objects) c->FinishRun();
}

void TppBand::StartReport() {
    for (TppComponent* c : m_objects) c->PrepareRun();
}

void TppBand::InitPass() {
    for (TppComponent* c : m_objects) c->InitGeneration();
}

// The fallback for bands without a pipeline of their own; TppDetailBand overrides it and returns
// its own pipeline first.
TppDataPipeline* TppBand::GetDataPipeline() const { return m_report ? m_report->DataPipeline() : nullptr; }

void TppBand::InitComponents() {
    for (TppComponent* c : m_objects) c->ResetGeneration();
}

void TppBand::LanguageChanged() {
    SetCaption(GetCaptionText());
    for (TppComponent* c : m_objects) c->LanguageChanged();
}

void TppBand::NotifyNewPage() {
    for (TppComponent* c : m_objects) c->PageHook();
}

void TppBand::RefreshLayout() {
    // (Only an object sized by its parent changes: the others are not called, as
    // RecalcParentSize would leave them at its first test. A report's Columns written in a
    // loop refreshes every band at every write: the objects sized by it are listed once, while
    // the band's objects and every printable's sizing flags hold.)
    const quint64 flags = TppPrintable::ParentSizingGeneration();
    // Either number going stale forces a new list: the first covers objects joining, leaving or
    // moving, the second a sizing flag changed on a printable that stayed in place.
    if (m_parentSizedAt != m_objectsGeneration || m_parentSizedFlags != flags) {
        m_parentSized.clear();
        for (TppComponent* c : m_objects)
            if (c->ParentWidth() || c->ParentHeight()) m_parentSized.push_back(c);
        m_parentSizedAt = m_objectsGeneration;
        m_parentSizedFlags = flags;
    }
    // Walked by index with the size read again at every step, so a nested call that rebuilds the
    // list leaves no dead iterator here.
    for (size_t i = 0; i < m_parentSized.size(); ++i) m_parentSized[i]->RecalcParentSize();
}

void TppBand::AddState(TppCommunicatorStates aStates) {
    TppCacheable::AddState(aStates);
    for (TppComponent* c : m_objects) c->AddState(aStates);
}

void TppBand::RemoveState(TppCommunicatorStates aStates) {
    TppCacheable::RemoveState(aStates);
    for (TppComponent* c : m_objects) c->RemoveState(aStates);
}

void TppBand::PropertyChange() {
    TppCacheable::PropertyChange();
    if (!Generating() && InDesignDisplay()) SendDesignerMessage(report::PPM_COMPONENT_CHANGED, this);
}

void TppBand::ChangeOwner(TComponent* aNewOwner) {
    // The old owner is noted before the base call replaces it. Only components that shared it
    // follow the band; one owned elsewhere stays there.
    TComponent* old = Owner();
    TppCacheable::ChangeOwner(aNewOwner);
    for (TppComponent* c : m_objects)
        if (c->Owner() == old) c->ChangeOwner(aNewOwner);
}

// Components ----------------------------------------------------------------------------------

TppComponent* TppBand::Objects(int aIndex) const {
    // The lower bound is tested before the cast to size_t, where -1 would turn into a huge index.
    return aIndex >= 0 && aIndex < ObjectCount() ? m_objects.at(size_t(aIndex)) : nullptr;
}

void TppBand::objectsChanged() {
    static std::atomic<quint64> counter{0};
    // One counter serves all bands, and relaxed order is enough because only the uniqueness of the
    // number matters. The first number drawn is 1; 0 stays with bands whose list was never
    // touched, which fits the empty lists that m_variablesAt and m_parentSizedAt start with at 0.
    m_objectsGeneration = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    ppNamesChanged();
}

// The reference is to the kept list itself, which is refilled in place: don't hold it across a
// change of the band's objects.
const std::vector<TppVariable*>& TppBand::Variables() const {
    if (m_variablesAt != m_objectsGeneration) {
        m_variables.clear();
        for (TppComponent* c : m_objects)
            if (auto* v = qobject_cast<TppVariable*>(c)) m_variables.push_back(v);
        m_variablesAt = m_objectsGeneration;
    }
    return m_variables;
}

int TppBand::IndexOfObject(const TppComponent* aComponent) const {
    // From the end: a band frees its objects from the last one, each leaving the list.
    auto it = std::find(m_objects.rbegin(), m_objects.rend(), aComponent);
    // Turns a reverse iterator into a forward index. With 5 objects, a match on the last one gives
    // 5 - 1 = 4, and a match on the first gives 1 - 1 = 0.
    return it == m_objects.rend() ? -1 : int(m_objects.rend() - it) - 1;
}

// Searches from the back of the z-order, so of several components with the same name the lowest
// one is found.
int TppBand::FindComponentByName(const QString& aName) const {
    for (int i = 0; i < ObjectCount(); ++i)
        if (m_objects.at(size_t(i))->Name() == aName) return i;
    return -1;
}

void TppBand::AddObject(TppComponent* aComponent) {
    // Only the component's SetBand calls this, for a band the component is not in yet: no
    // walk over the band's objects (a band read from a template may hold 100,000).
    if (!aComponent || (!m_objects.empty() && m_objects.back() == aComponent)) return;
    m_objects.push_back(aComponent);
    objectsChanged();  // what a look-up by user name finds may change
    if (Owner() && aComponent->Owner() != Owner()) aComponent->ChangeOwner(Owner());
    // While the band is read its save list is made once at the end (Loaded).
    if (aComponent->IsSaved() && !Reading()) AddSave(aComponent);
    // A component being read keeps what its template says: no default name, no switch to a dynamic
    // height, and no reset or message for each object.
    if (Reading() || aComponent->HasState(csReading | csLoading)) return;
    // A static band prints at its fixed height whatever its content needs, so a stretching
    // component makes the band dynamic.
    if (auto* s = qobject_cast<TppStretchable*>(aComponent); s && s->Stretch() && m_printHeight == TppPrintHeightType::phStatic)
        SetPrintHeight(TppPrintHeightType::phDynamic);
    if (aComponent->UserName().isEmpty() && m_report) {
        QString name;
        m_report->GetDefaultUserName(aComponent, name);
        aComponent->SetUserName(name);
    }
    resetReport();
    SendDesignerMessage(report::PPM_COMPONENT_ADDED, aComponent);
}

// Takes the component out of both lists without freeing it.
void TppBand::RemoveObject(TppComponent* aComponent) {
    const int index = IndexOfObject(aComponent);
    if (index < 0) return;
    m_objects.erase(m_objects.begin() + index);
    objectsChanged();  // what a look-up by user name finds may change
    // Done even during destruction, because m_saves holds plain pointers and would otherwise keep
    // one to a freed component.
    RemoveSave(aComponent);
    if (m_freeingObjects || HasState(csDestroying)) return;
    resetReport();
    SendDesignerMessage(report::PPM_COMPONENT_REMOVED, aComponent);
}

void TppBand::MoveObject(int aFrom, int aTo) {
    if (aFrom < 0 || aFrom >= ObjectCount()) return;
    // aTo is the position after the move. With A B C D, moving 1 to 3 first leaves A C D, then
    // inserts B at 3, giving A C D B. The limit of count - 1 equals the size of the shortened
    // list, so the insert is at most an append.
    aTo = std::clamp(aTo, 0, ObjectCount() - 1);
    if (aFrom == aTo) return;
    TppComponent* c = m_objects.at(size_t(aFrom));
    m_objects.erase(m_objects.begin() + aFrom);
    m_objects.insert(m_objects.begin() + aTo, c);
    objectsChanged();  // what a look-up by user name finds may change
    if (InDesignDisplay() && !Generating()) PostDesignerMessage(report::PPM_COMPONENT_ORDER_CHANGED, c);
}

void TppBand::BringToFront(TppComponent* aComponent) {
    const int index = IndexOfObject(aComponent);
    if (index < 0) return;
    m_objects.erase(m_objects.begin() + index);
    // The end of the list is the front of the z-order. A component already there still causes a
    // message and a reset.
    m_objects.push_back(aComponent);
    objectsChanged();  // what a look-up by user name finds may change
    SendDesignerMessage(report::PPM_COMPONENT_ORDER_CHANGED, aComponent);
    resetReport();
}

void TppBand::SendToBack(TppComponent* aComponent) {
    const int index = IndexOfObject(aComponent);
    if (index < 0) return;
    m_objects.erase(m_objects.begin() + index);
    m_objects.insert(m_objects.begin(), aComponent);
    objectsChanged();  // what a look-up by user name finds may change
    SendDesignerMessage(report::PPM_COMPONENT_ORDER_CHANGED, aComponent);
    resetReport();
}

TppComponent* TppBand::Saves(int aIndex) const {
    return aIndex >= 0 && aIndex < SaveCount() ? m_saves.at(size_t(aIndex)) : nullptr;
}

int TppBand::IndexOfSave(const TppComponent* aText) const {
    auto it = std::find(m_saves.rbegin(), m_saves.rend(), aText);  // from the end, as IndexOfObject
    return it == m_saves.rend() ? -1 : int(m_saves.rend() - it) - 1;
}

void TppBand::AddSave(TppComponent* aText) {
    if (aText && IndexOfSave(aText) < 0) m_saves.push_back(aText);
}

// A component already listed is not moved, so a caller that wants a new position must call
// RemoveSave first, as rebuildSaveList does. An index equal to SaveCount appends.
void TppBand::InsertSave(int aIndex, TppComponent* aText) {
    if (!aText || IndexOfSave(aText) >= 0) return;
    aIndex = std::clamp(aIndex, 0, SaveCount());
    m_saves.insert(m_saves.begin() + aIndex, aText);
}

void TppBand::RemoveSave(TppComponent* aText) {
    const int index = IndexOfSave(aText);
    if (index >= 0) m_saves.erase(m_saves.begin() + index);
}

// Starts from z-order, then puts components with a stored position in their place. With A, B, C
// storing 2, -1, 0, the list goes from A B C to C A B at position 0, then to C B A at position 2.
// Positions outside the object count are ignored; when two components share one, the later in
// z-order gets it and the other is not moved.
void TppBand::rebuildSaveList() {
    m_saves.clear();
    const int count = ObjectCount();
    std::vector<TppComponent*> stored(size_t(count), nullptr);
    for (TppComponent* c : m_objects) {
        if (!c->IsSaved()) continue;
        m_saves.push_back(c);
        const int p = c->StoredSaveOrder();
        if (p >= 0 && p < count) stored[size_t(p)] = c;
    }
    // Positions must be taken in rising order, so that a later insert does not push back a
    // component already placed.
    for (int p = 0; p < count; ++p) {
        TppComponent* c = stored[size_t(p)];
        if (!c) continue;
        RemoveSave(c);
        InsertSave(std::min(p, SaveCount()), c);
    }
}

// Lengths -------------------------------------------------------------------------------------

float TppBand::fromMM(int v) const {
    return ppFromMMThousandths(v, m_units, report::kVertical, nullptr);
}

int TppBand::toMM(float v) const { return ppToMMThousandths(m_units, report::kVertical, nullptr, v); }

// The float lengths are worked out from the stored thousandths at each call, so a change of units
// alters what callers see and not the stored length.
float TppBand::Height() const { return fromMM(m_mmHeight); }
void TppBand::SetHeight(float aValue) { SetmmHeight(toMM(aValue)); }
float TppBand::BottomOffset() const { return fromMM(m_mmBottomOffset); }
void TppBand::SetBottomOffset(float aValue) { SetmmBottomOffset(toMM(aValue)); }
float TppBand::PrintPosition() const { return fromMM(m_mmPrintPosition); }
void TppBand::SetPrintPosition(float aValue) { SetmmPrintPosition(toMM(aValue)); }

void TppBand::SetmmHeight(int aValue) {
    aValue = report::BoundedLength(aValue);
    // While reading, the height is taken without the checks below, as components and report may
    // not be complete yet.
    if (Reading()) {
        m_mmHeight = aValue;
        return;
    }
    // A band holding components in a report keeps its old height rather than shrink to nothing.
    // The refusal is silent outside the designer, so callers cannot assume that the value was
    // taken.
    if (aValue <= 0 && ObjectCount() > 0 && m_report) {
        if (InDesignDisplay())
            ui::Message(report::MessageText(296), ui::MessageKind::Warning, ui::Button::Ok);
        return;
    }
    // A static band taller than the page's printable height could not be placed on any page. A
    // page height of 0 or less skips the test.
    if (m_printHeight == TppPrintHeightType::phStatic && m_report) {
        const int pageHeight = m_report->PrintableHeight();
        if (pageHeight > 0 && aValue > pageHeight) {
            if (InDesignDisplay())
                ui::Message(report::MessageText(297), ui::MessageKind::Warning, ui::Button::Ok);
            return;
        }
    }
    aValue = std::max(aValue, 0);
    // Shrinking moves up the components that would stick out, by the whole difference. From 10000
    // to 8000, d is -2000: a component at 7000 with height 2000 ends at 9000 and moves to 5000.
    // The top stops at 0, so one too tall for the band still sticks out. Growing moves nothing.
    const int d = aValue - m_mmHeight;
    m_mmHeight = aValue;
    for (TppComponent* c : m_objects) {
        if (c->mmTop() + c->mmHeight() > aValue && d < 0) c->SetmmTop(std::max(c->mmTop() + d, 0));
    }
    // Must follow the storing of the new height, which objects sized by the band are recalculated
    // from.
    RefreshLayout();
    SendDesignerMessage(report::PPM_BAND_RESIZED, this);
    resetReport();
}

void TppBand::SetmmBottomOffset(int aValue) {
    // TppCustomBand::GenerateBand takes this off the bottom it may print down to and adds it to
    // the height used: with a bottom of 20000 and an offset of 500, content has to end by 19500.
    m_mmBottomOffset = report::BoundedLength(aValue);
    if (Reading()) return;
    PropertyChange();
    resetReport();
}

void TppBand::SetmmPrintPosition(int aValue) {
    // 0 means no fixed position: TppCustomBand::GenerateBand then prints the band where the
    // previous output ended.
    m_mmPrintPosition = report::BoundedLength(aValue);
    if (Reading()) return;
    PropertyChange();
    resetReport();
}

int TppBand::mmWidth() const {
    if (!m_report) return 0;
    if (m_report->Columns() >= 2 && PrintsInColumn()) return m_report->mmColumnWidth();
    return m_report->PrintableWidth();
}

void TppBand::SetPrintCount(int aValue) {
    m_printCount = aValue;
    // The mode is set before the reading test, so a band read from a template gets it too. A count
    // of 0 or less brings back the mode of the class.
    m_engineMode = aValue > 0 ? 3 : DefaultEngineMode();
    if (Reading()) return;
    PropertyChange();
    resetReport();
}

void TppBand::SetSave(bool aValue) {
    m_save = aValue;
    if (Reading()) return;
    PropertyChange();
    resetReport();
}

void TppBand::SetVisible(bool aValue) {
    m_visible = aValue;
    if (Reading()) return;
    PropertyChange();
    resetReport();
}

void TppBand::SetUnits(TppUnitType aUnits) {
    m_units = aUnits;
    // Only the units are passed on; the band's lengths stay as stored.
    for (TppComponent* c : m_objects) c->SetUnits(aUnits);
}

// Upgrade -------------------------------------------------------------------------------------

void TppBand::Convert(int aVersion) {
    // Comes first because templates up to this version hold the height in screen pixels, and the
    // offset below is computed from thousandths.
    if (aVersion <= 2096) m_mmHeight = ppToMMThousandths(TppUnitType::utScreenPixels, report::kVertical, nullptr, float(m_mmHeight));
    for (TppComponent* c : m_objects) c->ConvertFromVersion(aVersion);
    // A dynamic band ends at its content, so the blank space designed below the lowest component
    // is kept as bottom offset: height 10000 with the lowest edge at 8500 gives 1500. The
    // components must be converted before their edges are read. Without any edge above 0 the
    // offset is left alone.
    if (aVersion < 3000 && m_printHeight == TppPrintHeightType::phDynamic && m_report) {
        int lowest = 0;
        for (TppComponent* c : m_objects) lowest = std::max(lowest, c->mmTop() + c->mmHeight());
        if (lowest != 0) m_mmBottomOffset = m_mmHeight - lowest;
    }
    // The calculated fields of old templates become the variables that print the same (at
    // once: a report printed right after loading has them).
    if (aVersion <= 3998) ppConvertLegacyCalcs(this);
}

// Stream --------------------------------------------------------------------------------------

const stream::PropertyList& TppBand::StreamProperties() const {
    using T = TppBand;
    // Built once, at the first call, and shared by all bands, so nothing in it may depend on a
    // particular instance.
    static const auto table = stream::PropertyTable<T>(TppCacheable::StreamProperties())
        .Event("AfterGenerate", [](const T& b) { return b.AfterGenerateName; }, [](T& b, const QString& v) { b.AfterGenerateName = v; })
        .Event("AfterPrint", [](const T& b) { return b.AfterPrintName; }, [](T& b, const QString& v) { b.AfterPrintName = v; })
        .Event("BeforeGenerate", [](const T& b) { return b.BeforeGenerateName; }, [](T& b, const QString& v) { b.BeforeGenerateName = v; })
        .Event("BeforePrint", [](const T& b) { return b.BeforePrintName; }, [](T& b, const QString& v) { b.BeforePrintName = v; })
        .Boolean("Save", &T::Save, &T::SetSave, false)
        .String("UserName", &T::UserName, [](T& b, const QString& v) { b.SetUserName(v); })
        .Boolean("Visible", &T::Visible, &T::SetVisible, true);
    return table;
}

void TppBand::DefineProperties(stream::Filer& filer) {
    TppCacheable::DefineProperties(filer);
    const struct {
        const char* name;
        int TppBand::*field;
    } lengths[] = {{"mmBottomOffset", &TppBand::m_mmBottomOffset},
                   {"mmHeight", &TppBand::m_mmHeight},
                   {"mmPrintPosition", &TppBand::m_mmPrintPosition}};
    for (const auto& l : lengths) {
        // The member pointer is copied so that the callbacks can capture it by value; lengths is a
        // local array and is gone when this method returns. The callbacks write the field
        // directly, past the checks and the report reset of the setters.
        int TppBand::*field = l.field;
        filer.DefineProperty(
            QString::fromLatin1(l.name), stream::kNumberKinds,
            [this, field](const stream::Value& v) { this->*field = ppReadMMValue(v); },
            [this, field] { return stream::Value::Integer(this->*field); }, true);
    }
    // These names are only accepted on reading, so older templates still load. The OnPrint name is
    // kept for LegacyOnPrint; the others have no handler and their values are dropped.
    if (!filer.IsWriting()) {
        filer.DefineProperty(QStringLiteral("OnPrint"), stream::ValueKind::Ident | stream::ValueKind::Nil, [this](const stream::Value& v) { m_legacyOnPrint = v.AsText(); }, {}, false);
        for (const char* dropped : {"OnSaveLineEnd", "OnSaveLineStart", "Left", "Top"})
            filer.DefineProperty(QString::fromLatin1(dropped), stream::kAnyValueKind, {}, {}, false);
    }
}

void TppBand::GetStreamChildren(const std::function<void(const stream::Component&)>& proc) const {
    // m_objects also holds the components that sit inside a region; they are skipped so that only
    // the band's direct children are passed on.
    for (const TppComponent* c : m_objects)
        if (!c->Region()) proc(*c);
}

bool TppBand::AdoptStreamChild(std::unique_ptr<stream::Component>& child) {
    auto* c = dynamic_cast<TppComponent*>(child.get());
    // On a child of another type, ownership stays with the caller.
    if (!c) return false;
    // From here the Qt parent set on the next line frees the child, so the unique_ptr has to let
    // go first. SetBand then brings it into the band's lists.
    child.release();
    c->setParent(Owner() ? static_cast<QObject*>(Owner()) : this);
    c->SetBand(this);
    return true;
}

void TppBand::Loaded() {
    // AddObject does not fill the save list while the band is read, so it is made here, before the
    // base class finishes loading.
    rebuildSaveList();
    TppCacheable::Loaded();
}

// Chooses by band type, not by PrintsInColumn as mmWidth does, and falls back to the printable
// width while the column width is 0.
int TppBand::GetSpWidth() const {
    if (!m_report) return 0;
    const TppBandType t = BandType();
    const bool columnBand = t == TppBandType::btColumnHeader || t == TppBandType::btColumnFooter ||
                            t == TppBandType::btDetail || t == TppBandType::btGroupHeader || t == TppBandType::btGroupFooter;
    const int mm = (columnBand && m_report->Columns() > 1 && m_report->mmColumnWidth() > 0) ? m_report->mmColumnWidth()
                                                                                             : m_report->PrintableWidth();
    return ppWholePixels(ppFromMMThousandths(mm, TppUnitType::utScreenPixels, report::kHorizontal, nullptr));
}

void TppBand::SetSpHeight(int aPixels) {
    // Goes through SetmmHeight, so its refusals apply and the height may stay as it was.
    SetmmHeight(ppToMMThousandths(TppUnitType::utScreenPixels, report::kVertical, nullptr, float(aPixels)));
}
