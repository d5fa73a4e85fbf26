/*
 * Ties a printable item to the band that holds it, and optionally to a region and a reset group,
 * and keeps its geometry, data pipeline and report in step with them. SetBand is the hub: it
 * leaves the old band, joins the new one and copies its units, type and group number; index,
 * parent rectangle and report lookups then go through m_band. A region is only a second link: its
 * members stay in the band's object list and are told apart by m_region. While csReading or
 * csLoading is set, the setters of these links store them but skip PropertyChange, Reset and
 * resizing to the parent.
 */
#include "report/model/component.h"
#include "report/page/length_bounds.h"

#include <QCoreApplication>

#include "report/model/custom_report.h"
#include "report/model/group.h"
#include "report/model/band_classes.h"
#include "report/page/resource_manager.h"

#include "platform/stream/property_table.h"

#include <algorithm>

namespace {
/// TppComponent::Reset's work, inline for the bounds setters.
inline void resetOwnerReport(const TppComponent& aComponent) {
    if (TppCustomReport* r = aComponent.GetOwnerReport()) r->Reset();
}
}  // namespace

TppComponent::TppComponent(TComponent* AOwner) : TppPrintable(AOwner) {}

TppComponent::~TppComponent() {
    // Set before the message goes out, so whoever receives it can already see that the component
    // is being destroyed.
    SetComponentState(csDestroying, true);
    SendDesignerMessage(report::PPM_COMPONENT_DESTROYING, report::kDesignerMarker, qintptr(this));
    // Its control on the designer's workspace goes with it: a control left behind would stay
    // among the workspace's children, hidden but painted for and laid out at every step.
    DestroyDesignControl();
    if (m_region) {
        RemoveNotify(m_region);
        m_region = nullptr;
    }
    if (m_band) {
        TppBand* band = m_band;
        // Cleared before RemoveObject, so anything that call leads back to finds no band, and a
        // nested SetBand(nullptr) returns at once.
        m_band = nullptr;
        band->RemoveObject(this);
    }
}

TppCommunicator* TppComponent::ParentCommunicator() const {
    if (m_region) return m_region;
    return m_band;
}

// Looks only at the object directly after this one in the band's list and does not search further.
// With the list A, B (in region R), C, A has no next sibling, although C shares its lack of a
// region.
TppComponent* TppComponent::NextSibling() const {
    if (!m_band) return nullptr;
    TppComponent* next = m_band->Objects(Index() + 1);
    return next && next->m_region == m_region ? next : nullptr;
}

TppCommunicator* TppComponent::ComponentParent() const { return m_region ? static_cast<TppCommunicator*>(m_region) : m_band; }

int TppComponent::Index() const {
    if (!m_band) return -1;
    // (A generation is never given twice, to this band or another: one kept from a band the
    // component has left never matches its band's now.)
    const quint64 at = m_band->ObjectsGeneration();
    // m_indexAt starts at the largest quint64, so the first call searches the list; later calls
    // reuse m_index until the band's objects change.
    if (at != m_indexAt) {
        m_index = m_band->IndexOfObject(this);
        m_indexAt = at;
    }
    return m_index;
}

// Counts only the objects before this one that share its region. For the list A, B (in R), C (in
// R), C has Index() 2 but ParentIndex() 1. Without a region the plain band index is returned, so
// objects inside regions are counted there too.
int TppComponent::ParentIndex() const {
    if (!m_band) return -1;
    if (!m_region) return Index();
    int i = 0;
    for (int k = 0; k < m_band->ObjectCount(); ++k) {
        TppComponent* c = m_band->Objects(k);
        if (c == this) return i;
        if (c->m_region == m_region) ++i;
    }
    return -1;
}


TppCustomReport* TppComponent::GetReport() const {
    TppCustomReport* r = GetOwnerReport();
    return r ? r->GetMainReport() : nullptr;
}

void TppComponent::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    TppPrintable::PropertiesToDrawCommand(aDrawCommand);
    aDrawCommand->SetBand(m_band);
}

QObject* TppComponent::GetDesigner() const {
    TppCustomReport* r = GetOwnerReport();
    if (!r) return nullptr;
    // A report without a designer (a script's or a run's edits) answers before the walk to
    // its main report.
    QObject* designer = r->ReportDesigner();
    if (!designer) return nullptr;
    const TppCustomReport* main = r->GetMainReport();
    // While the main report prints, the component acts as if it had no designer.
    if (main && main->Printing()) return nullptr;
    return designer;
}

int TppComponent::GetLanguageIndex() const {
    TppCustomReport* r = GetOwnerReport();
    return r ? r->LanguageIndex() : 0;
}

// Asks the main report, so a component in a child report counts as printing while the main report
// does.
bool TppComponent::IsPrinting() const {
    const TppCustomReport* main = GetReport();
    return main && main->Printing();
}

void TppComponent::Reset() { resetOwnerReport(*this); }

void TppComponent::SetBand(TppBand* aBand) {
    if (m_band == aBand) return;
    if (m_band) {
        TppBand* old = m_band;
        // The old band is let go before its list is changed, for the same reason as in the
        // destructor.
        m_band = nullptr;
        old->RemoveObject(this);
    }
    m_band = aBand;
    ppNamesChanged();  // scripts keep a component's band while the names' generation holds
    if (!m_band) {
        DestroyDesignControl();
    } else {
        // m_band is already set here, so the steps below, RecalcParentSize among them, measure
        // against the new band.
        SetUnits(m_band->Units());
        m_band->AddObject(this);
        if (!HasState(csReading | csLoading)) RecalcParentSize();
        if (m_band->State() & ppsShowData)
            AddState(ppsShowData);
        else
            RemoveState(ppsShowData);
        // These copies outlive the link: after SetBand(nullptr) they still hold the last band's
        // values, which DefineProperties can write. The group number is -1 for a band that is not
        // a group band.
        m_bandType = m_band->BandType();
        auto* groupBand = qobject_cast<TppGroupBand*>(m_band);
        m_groupNo = groupBand ? groupBand->GroupIndex() : -1;
    }
    if (HasState(csReading | csLoading)) return;
    PropertyChange();
    Reset();
}

// An object that is not a region is refused without a message, and the old region stays. Null
// takes the component out of its region.
void TppComponent::SetRegion(TppComponent* aRegion) {
    if (aRegion && !aRegion->IsRegion()) return;
    if (aRegion == m_region) return;
    if (m_region) RemoveNotify(m_region);
    m_region = aRegion;
    if (m_region) AddNotify(m_region);
    // The parent rectangle has changed from one region to another, or to the band's, so a side
    // that follows it must be measured again.
    if (ParentWidth() || ParentHeight()) RecalcParentSize();
    if (HasState(csReading | csLoading)) return;
    PropertyChange();
    Reset();
}

// Switching on takes over the band's pipeline at once; switching off leaves the current pipeline
// in place.
void TppComponent::SetParentDataPipeline(bool aValue) {
    m_parentDataPipeline = aValue;
    if (aValue && m_band && m_band->GetDataPipeline() != DataPipeline()) TppPrintable::SetDataPipeline(m_band->GetDataPipeline());
}

void TppComponent::SetDataPipeline(TppDataPipeline* aPipeline) {
    TppPrintable::SetDataPipeline(aPipeline);
    if (HasState(csReading | csLoading) || (State() & ppsTemplateLoading)) return;
    // Being given the band's own pipeline leaves the flag as it is, so this never switches
    // following back on.
    if (m_parentDataPipeline && m_band && aPipeline != m_band->GetDataPipeline()) m_parentDataPipeline = false;
}

void TppComponent::SetResetGroup(TppGroup* aGroup) {
    if (aGroup == m_resetGroup) return;
    if (m_resetGroup) {
        m_resetGroup->RemoveEventNotify(this);
        RemoveNotify(m_resetGroup);
    }
    m_resetGroup = aGroup;
    if (m_resetGroup) m_resetGroup->AddEventNotify(this);
    if (HasState(csReading | csLoading)) return;
    PropertyChange();
    Reset();
}

void TppComponent::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    TppPrintable::Notify(aCommunicator, aOperation);
    if (aOperation != ppopRemove) return;
    // Drops the pointers to an object that is going away. RemoveNotify is not called, since the
    // other side is already removing itself.
    if (aCommunicator == m_region) m_region = nullptr;
    if (aCommunicator == m_resetGroup) m_resetGroup = nullptr;
}

void TppComponent::ChangeOwner(TComponent* aNewOwner) { TppPrintable::ChangeOwner(aNewOwner); }

// Built from two corner points, so right() - left() gives the exact width: left 1000 and width
// 5000 give right 6000 and a difference of 5000, where QRect::width() would say 5001.
QRect TppComponent::GetParentBounds() const {
    if (m_region)
        return QRect(QPoint(m_region->mmLeft(), m_region->mmTop()),
                     QPoint(m_region->mmLeft() + m_region->mmWidth(), m_region->mmTop() + m_region->mmHeight()));
    if (m_band) return QRect(QPoint(0, 0), QPoint(m_band->mmWidth(), m_band->mmHeight()));
    return QRect(QPoint(mmLeft(), mmTop()), QPoint(mmLeft() + mmWidth(), mmTop() + mmHeight()));
}

// Calls the printable's SetmmBounds directly, past the designer limits of this class's override;
// SetmmLeft and SetmmWidth would return early here because ParentWidth is set. Mind the argument
// order, height before width. In a band 200000 wide, a component with only ParentWidth gets left 0
// and width 200000 and keeps its top and height. Without band or region it measures itself and
// keeps its bounds.
void TppComponent::RecalcParentSize() {
    if (HasState(csReading | csLoading) || (!ParentWidth() && !ParentHeight())) return;
    const QRect r = GetParentBounds();
    const int width = r.right() - r.left();
    const int height = r.bottom() - r.top();
    if (ParentWidth() && ParentHeight())
        TppPrintable::SetmmBounds(r.left(), r.top(), height, width);
    else if (ParentWidth())
        TppPrintable::SetmmBounds(r.left(), mmTop(), mmHeight(), width);
    else
        TppPrintable::SetmmBounds(mmLeft(), r.top(), height, mmWidth());
}

void TppComponent::BringToFront() {
    if (m_band) m_band->BringToFront(this);
}

void TppComponent::CreatePopupMenu(TppPopupMenuItems& aMenu) {
    // A static initializer runs once, so the captions are declared before the first
    // ppGetMessageText and not again for later menus.
    static const bool declared = [] {
        report::DeclareTexts({{161, "Bring to Front"}, {177, "Send to Back"}, {247, "Visible"}, {386, "Position..."}});
        return true;
    }();
    Q_UNUSED(declared);
    aMenu.AddItem(10, QStringLiteral("BringToFront"), 161, ppGetMessageText(161));
    aMenu.AddItem(10, QStringLiteral("SendToBack"), 177, ppGetMessageText(177));
    aMenu.AddItem(20, QStringLiteral("mniLine1"), 0, QStringLiteral("-"));
    aMenu.AddItem(30, QStringLiteral("Position"), 386, ppGetMessageText(386));
    aMenu.AddItem(30, QStringLiteral("Visible"), 247, ppGetMessageText(247));
}

void TppComponent::PopupMenuPopup(TppPopupMenuItems& aMenu) {
    // The menu items may outlive the component; the QPointer turns null when it is deleted, and a
    // later click does nothing.
    QPointer<TppComponent> self(this);
    if (TppPopupMenuItem* item = aMenu.ItemByName(QStringLiteral("BringToFront")))
        item->OnClick = [self] { if (self) self->BringToFront(); };
    if (TppPopupMenuItem* item = aMenu.ItemByName(QStringLiteral("SendToBack")))
        item->OnClick = [self] { if (self) self->SendToBack(); };
    if (TppPopupMenuItem* item = aMenu.ItemByName(QStringLiteral("Visible"))) {
        item->Checked = Visible();
        item->OnClick = [self] { if (self) self->SetVisible(!self->Visible()); };
    }
}

void TppComponent::SendToBack() {
    if (m_band) m_band->SendToBack(this);
    PropertyChange();
}

// Geometry ------------------------------------------------------------------------------------

// (Each stores and tells the design control as the printable's setter does, then resets the
// report as the final Reset does, inline: no call through the vtable after the setter's own.)
void TppComponent::SetmmLeft(int v) {
    // A side that follows the parent ignores direct writes; RecalcParentSize sets it.
    if (ParentWidth()) return;
    v = std::clamp(v, 0, report::kMaxStoredLength);
    // With a band 200000 wide, 250000 is stored as 200000 and -500 as 0. Only the left edge is
    // limited, so the component may still reach past the band's right side.
    if (m_band) v = std::min(v, m_band->mmWidth());
    if (v == mmLeft()) return;
    StoremmLeft(v);
    resetOwnerReport(*this);
}

void TppComponent::SetmmTop(int v) {
    if (ParentHeight()) return;
    v = std::clamp(v, 0, report::kMaxStoredLength);
    // The band's height limits the top only in the designer. With a height of 10000, a top of
    // 12000 becomes 10000 there but is kept while printing.
    if (m_band && (State() & ppsDesignControl) && !IsPrinting()) v = std::min(v, m_band->mmHeight());
    if (v == mmTop()) return;
    StoremmTop(v);
    resetOwnerReport(*this);
}

void TppComponent::SetmmWidth(int v) {
    if (ParentWidth()) return;
    StoremmWidth(std::clamp(v, 0, report::kMaxStoredLength));
    resetOwnerReport(*this);
}

void TppComponent::SetmmHeight(int v) {
    if (ParentHeight()) return;
    StoremmHeight(std::clamp(v, 0, report::kMaxStoredLength));
    resetOwnerReport(*this);
}

void TppComponent::SetmmBounds(int aLeft, int aTop, int aHeight, int aWidth) {
    if (m_band && (State() & ppsDesignControl) && !IsPrinting()) {
        // std::clamp needs an upper bound no smaller than the lower one, so a negative band size
        // is raised to 0 first. Height and width pass through unchanged.
        aTop = std::clamp(aTop, 0, std::max(m_band->mmHeight(), 0));
        aLeft = std::clamp(aLeft, 0, std::max(m_band->mmWidth(), 0));
    }
    TppPrintable::SetmmBounds(aLeft, aTop, aHeight, aWidth);
}

// Stream --------------------------------------------------------------------------------------

const stream::PropertyList& TppComponent::StreamProperties() const {
    // Built on first use and shared by all instances; it extends the parent class's table, which
    // is fetched by a qualified call so the override does not call itself.
    static const auto table = stream::PropertyTable<TppComponent>(TppPrintable::StreamProperties());
    return table;
}

void TppComponent::DefineProperties(stream::Filer& filer) {
    TppPrintable::DefineProperties(filer);
    filer.DefineProperty(
        QStringLiteral("BandType"), stream::ValueKind::Integer,
        [this](const stream::Value& v) {
            // The value is read even when it is not used. A component that already has a band
            // keeps the type SetBand took from it; the stored one counts only without a band.
            const int type = stream::ReadInt(v, 0, 9);
            if (!m_band) m_bandType = TppBandType(type);
        },
        [this] { return stream::Value::Integer(int(m_bandType)); }, true);
    filer.DefineProperty(
        QStringLiteral("GroupNo"), stream::ValueKind::Integer,
        [this](const stream::Value& v) {
            const int groupNo = stream::ReadInt(v);
            // As with BandType, the band's own number wins. The last argument below is false for
            // -1, the number of a component outside a group band.
            if (!m_band) m_groupNo = groupNo;
        },
        [this] { return stream::Value::Integer(m_groupNo); }, m_groupNo >= 0);
}

// A region does not own a list of its members, so they are picked from the band's list, in band
// order. Other components, and a region without a band, report no children.
void TppComponent::GetStreamChildren(const std::function<void(const stream::Component&)>& proc) const {
    if (!IsRegion() || !m_band) return;
    for (int i = 0; i < m_band->ObjectCount(); ++i)
        if (m_band->Objects(i)->m_region == this) proc(*m_band->Objects(i));
}

void TppComponent::ProcessMessages() {
    TppCustomReport* r = m_band ? m_band->Report() : nullptr;
    // processEvents runs whatever handlers are pending, which may change or delete objects, so
    // callers should not rely on state they read before this call.
    if (r && r->EnableProcessMessages()) QCoreApplication::processEvents();
}

QString TppComponent::GetStatusMessage() const {
    TppCustomReport* r = m_band ? m_band->Report() : nullptr;
    return r ? r->StatusMessage() : QString();
}

void TppComponent::SetStatusMessage(const QString& aText) {
    if (TppCustomReport* r = m_band ? m_band->Report() : nullptr) r->SetStatusMessage(aText);
}
