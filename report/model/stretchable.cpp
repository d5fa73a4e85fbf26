#include "report/model/stretchable.h"

#include "report/model/band_classes.h"
#include "report/model/errors.h"
#include "report/model/report_names.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/stream/property_table.h"

#include <algorithm>

TppStretchable::TppStretchable(TComponent* AOwner) : TppComponent(AOwner) {}

TppStretchable::~TppStretchable() {
    if (m_shiftRelativeTo) m_shiftRelativeTo->RemoveShiftDependent(this);
    m_shiftRelativeTo = nullptr;
    for (TppStretchable* d : m_dependents) d->m_shiftRelativeTo = nullptr;
    m_dependents.clear();
}

void TppStretchable::AddShiftDependent(TppStretchable* aComponent) {
    if (std::find(m_dependents.begin(), m_dependents.end(), aComponent) == m_dependents.end()) {
        m_dependents.push_back(aComponent);
        AddNotify(aComponent);
    }
}

void TppStretchable::RemoveShiftDependent(TppStretchable* aComponent) {
    m_dependents.erase(std::remove(m_dependents.begin(), m_dependents.end(), aComponent), m_dependents.end());
}

void TppStretchable::SetStretch(bool v) {
    if (HasState(csReading | csLoading)) {
        m_stretch = v;
        return;
    }
    if (!v && !m_dependents.empty()) return;
    m_stretch = v;
    if (v) {
        SetReprintOnOverFlow(false);
        SetShiftWithParent(false);
        SetStretchWithParent(false);
        if (Band() && Band()->PrintHeight() == TppPrintHeightType::phStatic) Band()->SetPrintHeight(TppPrintHeightType::phDynamic);
    }
    InvalidateDesignControl();
}

TppStretchable* TppStretchable::ShiftRelativeTo() const {
    if (m_shiftRelativeTo && m_shiftRelativeTo->Band() != Band() && !HasState(csReading | csLoading)) {
        // Left anchored across bands, the component would wait for a generation that its own
        // band never runs, and never print.
        auto* self = const_cast<TppStretchable*>(this);
        m_shiftRelativeTo->RemoveShiftDependent(self);
        self->m_shiftRelativeTo = nullptr;
    }
    return m_shiftRelativeTo;
}

void TppStretchable::SetShiftRelativeTo(TppStretchable* aAnchor) {
    if (aAnchor == m_shiftRelativeTo) return;
    if (!ppIsValidShiftAnchor(this, aAnchor)) {
        // A stream that holds a loop of anchors (or a region anchored to its own content)
        // still opens: the link that would close the loop is not made.
        if (HasState(csReading | csLoading)) return;
        throw EInvalidPropertyError(report::MessageText(342));
    }
    if (m_shiftRelativeTo) m_shiftRelativeTo->RemoveShiftDependent(this);
    m_shiftRelativeTo = aAnchor;
    if (aAnchor) {
        aAnchor->AddShiftDependent(this);
        if (!HasState(csReading | csLoading)) {
            aAnchor->SetStretch(true);
            SetReprintOnOverFlow(false);
            SetShiftWithParent(false);
            SetStretchWithParent(false);
        }
    }
    InvalidateDesignControl();
}

void TppStretchable::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    TppComponent::Notify(aCommunicator, aOperation);
    if (aOperation != ppopRemove) return;
    if (aCommunicator == m_shiftRelativeTo) m_shiftRelativeTo = nullptr;
    m_dependents.erase(std::remove(m_dependents.begin(), m_dependents.end(), aCommunicator), m_dependents.end());
}

const stream::PropertyList& TppStretchable::StreamProperties() const {
    using T = TppStretchable;
    static const auto table = stream::PropertyTable<T>(TppComponent::StreamProperties())
        .Reference("ShiftRelativeTo", &T::StoredShiftRelativeTo, [](T& c, TppStretchable* a) { c.SetShiftRelativeTo(a); })
        .Boolean("Stretch", &T::Stretch, &T::SetStretchRead, stream::kNoDefault, &T::IsStretchStored);
    return table;
}

void TppStretchable::DefineProperties(stream::Filer& filer) {
    TppComponent::DefineProperties(filer);
    const struct {
        const char* name;
        int TppStretchable::*field;
    } lengths[] = {{"mmBottomOffset", &TppStretchable::m_mmBottomOffset},
                   {"mmOverFlowOffset", &TppStretchable::m_mmOverFlowOffset},
                   {"mmStopPosition", &TppStretchable::m_mmStopPosition}};
    for (const auto& l : lengths) {
        int TppStretchable::*field = l.field;
        filer.DefineProperty(
            QString::fromLatin1(l.name), stream::kNumberKinds,
            [this, field](const stream::Value& v) { this->*field = ppReadMMValue(v); },
            [this, field] { return stream::Value::Integer(this->*field); }, true);
    }
}

// Generation ----------------------------------------------------------------------------------

bool TppStretchable::Stretching() const {
    const TppBand* band = Band();
    return (band && band->PrintHeight() == TppPrintHeightType::phDynamic && m_stretch) || PrintStopPosition() != 0;
}

void TppStretchable::ResetGeneration() {
    TppComponent::ResetGeneration();
    SetOverFlow(false);
    m_selfDone = false;
    for (TppStretchable* d : m_dependents) d->ResetGeneration();
}

void TppStretchable::InitGeneration() {
    TppComponent::InitGeneration();
    m_keptTogether = !m_shiftRelativeTo;
}

void TppStretchable::RestartContent() {
    InitGeneration();
    ResetGeneration();
    SetSpaceUsed(0);
}

void TppStretchable::Generate() {
    auto* band = qobject_cast<TppCustomBand*>(Band());
    m_continuing = OverFlow();
    m_chainTookPage = false;
    const bool wasDrawing = DrawComponent();
    DoPrint();
    if (!wasDrawing && Visible()) SetDrawComponent(true);  // its OnPrint showed it
    if (!band || !DrawComponent() || !Visible()) {
        SetSpaceUsed(0);
        SetGenerationComplete(true);
        return;
    }
    const int left = band->BandLeft() + mmLeft();
    int top = band->DesignTop(this);
    // Inside a region it may reach as low as its region (band coordinates otherwise).
    const TppStretchable* region = Region() ? Region()->AsStretchable() : nullptr;
    int limit = region ? region->PageBottom() + region->mmBottomOffset() : band->AvailableBottom();
    if (ShiftRelativeTo()) {
        const TppStretchable* a = m_shiftRelativeTo;
        // Below its anchor's bottom, with the gap the design leaves between them: a design
        // that overlaps them (its top above the anchor's design bottom) still prints below.
        // An anchor whose content ended on an earlier page places nothing here: nothing is
        // above the gap, so the dependent starts where the anchor's room starts (the gap taken
        // again on each page pushed a child going on below content there was none of).
        const bool gap = !m_continuing && !m_selfDone && !a->m_heldOnly;
        top = gap ? a->CurrentPosition() + std::max(mmTop() - a->mmTop() - a->mmHeight(), 0) : a->CurrentPosition();
        limit = a->PageBottom() + a->mmBottomOffset();
    } else if (m_continuing || m_selfDone) {
        top = band->ContinueTop(this) + m_mmOverFlowOffset;
    }
    if (const int stop = PrintStopPosition(); stop != 0) limit = std::min(limit, band->BandTop() + stop);
    m_pageBottom = limit - m_mmBottomOffset;
    m_currentPosition = top;
    SetSpaceUsed(0);
    m_heldOnly = m_selfDone;
    bool tookPage = false;  // the page is this print's own: its dependents wait for the next
    if (!m_selfDone) {
        const bool stretching = Stretching();
        const int height = stretching ? 0 : mmHeight();
        if (top + height > m_pageBottom + 1) {
            if (!stretching || OverFlow() || !PrintsNothing()) {
                SetOutOfSpace(true);
                return;
            }
            // Nothing of it would print on the next page either: it takes no room here, and
            // what shifts below it goes on from its top.
            SetPrintRect(QRect(QPoint(left, top), QPoint(left + mmWidth(), top)));
            m_currentPosition = top;
            m_selfDone = true;
            SetGenerationComplete(generateDependents(false));
            return;
        }
        SetOverFlow(false);
        SetPrintRect(QRect(QPoint(left, top), QPoint(left + mmWidth(), stretching ? m_pageBottom : top + height)));
        if (!stretching) SetSpaceUsed(height);
        CalcSpaceUsed();
        if (OutOfSpace()) return;  // not even a start of its content fits here
        tookPage = TookWholePage();
        m_chainTookPage = tookPage;
        SetPrintRect(QRect(QPoint(left, top), QPoint(left + mmWidth(), top + SpaceUsed())));
        if (SpaceUsed() > 0) SetSpaceUsed(SpaceUsed() + m_mmBottomOffset);
        m_currentPosition = top + SpaceUsed();
        if (SpaceUsed() > 0) band->NotePlaced(this);
        if (!OverFlow()) m_selfDone = true;
    } else {
        // Printed on an earlier page: here it only holds room for its dependents, from the top.
        SetPrintRect(QRect(QPoint(left, top), QPoint(left + mmWidth(), top)));
    }
    SetGenerationComplete(m_selfDone && generateDependents(tookPage));
}

bool TppStretchable::generateDependents(bool aPageTaken) {
    // Every kind's dependents are generated here, once its own content is done: they print
    // below it, each continuing on the next page where it does not finish.
    bool complete = true;
    if (aPageTaken) {
        // What would print below it waits for the next page; what has nothing to print is
        // done here rather than leave that page empty.
        for (TppStretchable* d : m_dependents)
            if (!d->GenerationComplete() && !d->settleWithoutRoom()) complete = false;
        return complete;
    }
    const int top = PrintRect().top();
    for (TppStretchable* d : m_dependents) {
        if (d->GenerationComplete()) continue;  // printed on an earlier page
        if (m_chainTookPage) {
            // A dependent before it took the page (a section inside it printed its page):
            // what would print here lies on the page the section replaces; it waits.
            complete = false;
            continue;
        }
        if (!d->OverFlow() && !d->m_selfDone) d->BeforeGenerate();
        d->SetOutOfSpace(false);
        d->Generate();
        if (d->OutOfSpace() || !d->GenerationComplete()) complete = false;
        if (!d->OutOfSpace()) m_currentPosition = std::max(m_currentPosition, d->CurrentPosition());
        m_chainTookPage = m_chainTookPage || d->m_chainTookPage;
    }
    if (m_currentPosition > top + SpaceUsed()) SetSpaceUsed(m_currentPosition - top);
    return complete;
}

bool TppStretchable::settleWithoutRoom() {
    if (OverFlow() || m_selfDone) return false;
    BeforeGenerate();
    if (!DrawComponent() || !Visible() || !Stretching() || !PrintsNothing()) return false;
    m_selfDone = true;
    SetSpaceUsed(0);
    bool complete = true;
    for (TppStretchable* d : m_dependents)
        if (!d->GenerationComplete() && !d->settleWithoutRoom()) complete = false;
    SetGenerationComplete(complete);
    return complete;
}

QByteArray TppStretchable::StretchableCacheRecord() const {
    QByteArray r(kStretchableRecordSize, 0);
    r[0] = char(DrawComponent());
    r[1] = char(GenerationComplete());
    r[2] = char(OverFlow());
    r[3] = char(m_selfDone);
    return r;
}

void TppStretchable::TakeStretchableCacheRecord(const QByteArray& aRecord) {
    if (aRecord.size() < kStretchableRecordSize) return;
    SetDrawComponent(aRecord.at(0) != 0);
    SetGenerationComplete(aRecord.at(1) != 0);
    SetOverFlow(aRecord.at(2) != 0);
    m_selfDone = aRecord.at(3) != 0;
}

void TppStretchable::SaveToCache(int aPageNo) { WriteCacheRecord(aPageNo, StretchableCacheRecord()); }

void TppStretchable::RestoreFromCache(int aPageNo) {
    QByteArray record = StretchableCacheRecord();
    if (ReadCacheRecord(aPageNo, record)) TakeStretchableCacheRecord(record);
}

void TppStretchable::CreatePopupMenu(TppPopupMenuItems& aMenu) { TppComponent::CreatePopupMenu(aMenu); }

void TppStretchable::PopupMenuPopup(TppPopupMenuItems& aMenu) { TppComponent::PopupMenuPopup(aMenu); }
