/*
 * Holds one group level of a report: its break value, its header and footer bands, its options and
 * its page-by-page state. The page engine starts the group, then checks the break value at each
 * step; a change marks a break that the bands are told about, and the events around it go to
 * callbacks and to scripts. A group kept together also takes a snapshot of cache state and page,
 * which it can put back once. The generation state travels through fixed-size cache records, and
 * finished instances get their last page patched into records already written. Most option setters
 * reset the report unless the group is being read from a stream.
 */
#include "report/model/group.h"
#include "report/page/length_bounds.h"
#include "report/model/cache_stream.h"

#include "report/model/band_classes.h"
#include "report/model/cache_manager.h"
#include "report/model/component.h"
#include "report/model/custom_engine.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/report_utils.h"
#include "report/model/script_adapter.h"
#include "report/model/text_components.h"
#include "report/page/page.h"
#include "report/page/resource_manager.h"
#include "report/page/units.h"

#include "platform/stream/property_table.h"

#include <QDataStream>
#include <QIODevice>

#include <cmath>

// Both bands exist from the start. They are created with the group's owner as theirs, or with the
// group itself when it has none; ChangeOwner relies on this distinction.
TppGroup::TppGroup(TComponent* AOwner) : TppCacheable(AOwner) {
    m_headerBand = new TppGroupHeaderBand(Owner() ? Owner() : this);
    m_headerBand->SetGroup(this);
    m_footerBand = new TppGroupFooterBand(Owner() ? Owner() : this);
    m_footerBand->SetGroup(this);
}

// The order matters. The destroying state comes first so that SetDataPipeline stops before it
// resets the report. The break component is released while m_report is still set, since
// BreakComponent finds nothing without a report. The bands go last, after SetReport has taken them
// out of the report.
TppGroup::~TppGroup() {
    SetComponentState(csDestroying, true);
    m_cacheManager.reset();
    m_snapshotPage.reset();
    SetDataPipeline(nullptr);
    unregisterFromBreakComponent();
    SetReport(nullptr);
    delete m_headerBand;  // unlinks itself
    delete m_footerBand;
}

// Clears the pointer to a band that is going away, so the null checks throughout this class hold
// and the band is not deleted twice.
void TppGroup::BandFreed(TppCustomBand* aBand) {
    if (aBand == static_cast<TppCustomBand*>(m_headerBand)) m_headerBand = nullptr;
    if (aBand == static_cast<TppCustomBand*>(m_footerBand)) m_footerBand = nullptr;
}

TppCommunicator* TppGroup::ParentCommunicator() const { return m_report; }

void TppGroup::resetReport() const {
    if (m_report) m_report->Reset();
}

int TppGroup::GroupNo() const { return m_report ? m_report->IndexOfGroup(this) : -1; }

// Leaves the old report completely before joining the new one. Setting the same report again does
// nothing.
void TppGroup::SetReport(TppCustomReport* aReport) {
    if (aReport == m_report) return;
    if (m_report) {
        TppCustomReport* old = m_report;
        if (m_headerBand) m_headerBand->SetReport(nullptr);
        if (m_footerBand) m_footerBand->SetReport(nullptr);
        // Cleared before RemoveGroup, so a nested SetReport(nullptr) finds nothing to change and
        // returns at once.
        m_report = nullptr;
        old->RemoveGroup(this);
    }
    m_report = aReport;
    if (!m_report) return;
    m_report->AddGroup(this);
    if (m_headerBand) m_headerBand->SetReport(m_report);
    if (m_footerBand) m_footerBand->SetReport(m_report);
    // The group keeps its own copy of the units, which the threshold conversions use even after it
    // has left the report.
    m_units = m_report->Units();
    RefreshBandCaptions();
}

void TppGroup::SetHeaderBand(TppGroupHeaderBand* aBand) {
    if (aBand == m_headerBand) return;
    TppGroupHeaderBand* old = m_headerBand;
    // The member is cleared before the old band is deleted, so a BandFreed call from that band
    // matches nothing. The new band is stored only afterwards.
    m_headerBand = nullptr;
    if (old) {
        old->SetReport(nullptr);
        delete old;
    }
    m_headerBand = aBand;
    if (aBand) {
        aBand->SetGroup(this);
        // Without a report the band only learns its group; SetReport passes the report on later.
        if (m_report) aBand->SetReport(m_report);
    }
}

void TppGroup::SetFooterBand(TppGroupFooterBand* aBand) {
    if (aBand == m_footerBand) return;
    TppGroupFooterBand* old = m_footerBand;
    // Same order as for the header band: forget the old band, detach and delete it, then store the
    // new one.
    m_footerBand = nullptr;
    if (old) {
        old->SetReport(nullptr);
        delete old;
    }
    m_footerBand = aBand;
    if (aBand) {
        aBand->SetGroup(this);
        if (m_report) aBand->SetReport(m_report);
    }
}

// Page numbers and column go back to 1 and both break values become empty. The break number is
// left alone; StartGroup sets it to 0.
void TppGroup::ResetForReport() {
    m_firstPageNo = 1;
    m_lastPageNo = 1;
    m_firstColumn = 1;
    m_breakValue.clear();
    m_priorValue.clear();
}

void TppGroup::RefreshBandCaptions() {
    if (m_headerBand) m_headerBand->SetCaption(m_headerBand->GetCaptionText());
    if (m_footerBand) m_footerBand->SetCaption(m_footerBand->GetCaptionText());
}

// The bands follow the group's states, so a state such as reading or loading holds for all three
// objects together.
void TppGroup::AddState(TppCommunicatorStates aStates) {
    TppCacheable::AddState(aStates);
    if (m_headerBand) m_headerBand->AddState(aStates);
    if (m_footerBand) m_footerBand->AddState(aStates);
}

void TppGroup::RemoveState(TppCommunicatorStates aStates) {
    TppCacheable::RemoveState(aStates);
    if (m_headerBand) m_headerBand->RemoveState(aStates);
    if (m_footerBand) m_footerBand->RemoveState(aStates);
}

void TppGroup::ChangeOwner(TComponent* aNewOwner) {
    TComponent* old = Owner();
    TppCacheable::ChangeOwner(aNewOwner);
    // Only a band that shared the group's old owner moves along. A band owned by the group itself
    // stays with it.
    if (m_headerBand && m_headerBand->Owner() == old) m_headerBand->ChangeOwner(aNewOwner);
    if (m_footerBand && m_footerBand->Owner() == old) m_footerBand->ChangeOwner(aNewOwner);
}

// Options -------------------------------------------------------------------------------------

void TppGroup::SetBreakType(TppBreakType aType) {
    if (aType == m_breakType) return;
    // Outside of reading, a change is silently ignored when there is no main report or while it is
    // printing.
    if (!reading()) {
        if (!m_report || m_report->GetMainReport() == nullptr || m_report->GetMainReport()->Printing()) return;
    }
    m_breakType = aType;
    // The cached component belongs to the old type and name, so the next BreakComponent call must
    // look it up again.
    m_breakComponentStale = true;
}

void TppGroup::SetBreakName(const QString& aName) {
    if (aName == m_breakName) return;
    // While reading, the name is only stored, because the component it names may not exist yet;
    // Loaded does the registration. A data field name needs no component at all.
    if (reading() || m_breakType == TppBreakType::btDataField) {
        m_breakName = aName;
        m_breakComponentStale = true;
        if (!reading()) {
            resetReport();
            RefreshBandCaptions();
        }
        return;
    }
    // Must run before the name changes: it finds the component to leave through the old name.
    unregisterFromBreakComponent();
    m_breakName = aName;
    m_breakComponentStale = true;
    TppComponent* c = BreakComponent();
    // Only a text component can be broken on. A name that finds nothing, or another kind of
    // component, leaves the break name empty.
    if (qobject_cast<TppCustomText*>(c))
        registerWithBreakComponent();
    else {
        m_breakName.clear();
        m_breakComponentStale = true;
    }
    resetReport();
    RefreshBandCaptions();
}

void TppGroup::registerWithBreakComponent() {
    if (auto* t = qobject_cast<TppCustomText*>(BreakComponent())) t->AddGroup(this);
}

void TppGroup::unregisterFromBreakComponent() {
    // With btDataField there is no component to leave. BreakComponent still needs the report here,
    // which is why the destructor calls this before SetReport(nullptr).
    if (m_breakType != TppBreakType::btCustomField) return;
    if (auto* t = qobject_cast<TppCustomText*>(BreakComponent())) t->RemoveGroup(this);
}

TppComponent* TppGroup::BreakComponent() const {
    if (m_breakType != TppBreakType::btCustomField || !m_report) return nullptr;
    // The lookup by name runs only when the cache is stale. A failed lookup is cached as null too,
    // so whatever changes the name, the type or the set of components must set the stale flag.
    if (m_breakComponentStale) {
        m_breakComponent = m_report->FindComponentByName(m_breakName);
        m_breakComponentStale = false;
    }
    return m_breakComponent;
}

void TppGroup::BreakComponentRenamed(const QString& aOldName, const QString& aNewName) {
    if (m_breakType != TppBreakType::btCustomField || m_breakName != aOldName) return;
    // Written directly instead of through SetBreakName: the component is the same one, so its
    // registration stays and the report needs no reset.
    m_breakName = aNewName;
    m_breakComponentStale = true;
    RefreshBandCaptions();
}

void TppGroup::SetDataPipeline(TppDataPipeline* aPipeline) {
    if (aPipeline == m_dataPipeline) return;
    // The notification link moves with the pointer, so that Notify hears when the current pipeline
    // is removed.
    if (m_dataPipeline) RemoveNotify(m_dataPipeline);
    m_dataPipeline = aPipeline;
    if (m_dataPipeline) AddNotify(m_dataPipeline);
    // During destruction only the link is undone; resetting the report or refreshing captions
    // would work on a group that is half gone.
    if (HasState(csDestroying)) return;
    resetReport();
    RefreshBandCaptions();
}

void TppGroup::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    TppCacheable::Notify(aCommunicator, aOperation);
    if (aOperation != ppopRemove) return;
    // The pipeline is already going away, so the pointer is just dropped, without RemoveNotify.
    if (aCommunicator == m_dataPipeline) {
        m_dataPipeline = nullptr;
        resetReport();
    }
    if (aCommunicator == m_breakComponent) {
        m_breakComponent = nullptr;
        // Marking the cache stale makes the next call search by name again instead of keeping
        // null.
        m_breakComponentStale = true;
    }
}

// Setters for the options that influence no other option: store the value, then reset the report
// unless the group is being read.
#define GROUP_OPTION_SETTER(Name, member) \
    void TppGroup::Set##Name(bool v) {    \
        member = v;                       \
        if (!reading()) resetReport();    \
    }
GROUP_OPTION_SETTER(HeaderForOrphanedFooter, m_headerForOrphanedFooter)
GROUP_OPTION_SETTER(ReprintOnSubsequentColumn, m_reprintOnSubsequentColumn)
GROUP_OPTION_SETTER(ReprintOnSubsequentPage, m_reprintOnSubsequentPage)
GROUP_OPTION_SETTER(ResetPageNo, m_resetPageNo)
#undef GROUP_OPTION_SETTER

void TppGroup::SetKeepTogether(bool v) {
    m_keepTogether = v;
    // Switching this on clears both break options, as the setters for those clear this one.
    // Switching it off does not bring their earlier values back.
    if (v) {
        m_newPage = false;
        m_newColumn = false;
    }
    if (!reading()) resetReport();
}

void TppGroup::SetNewColumn(bool v) {
    m_newColumn = v;
    if (v) m_keepTogether = false;
    if (!reading()) resetReport();
}

void TppGroup::SetNewPage(bool v) {
    m_newPage = v;
    if (v) m_keepTogether = false;
    if (!reading()) resetReport();
}

void TppGroup::SetmmNewColumnThreshold(int v) {
    // The value passes through BoundedLength before it is stored, so the getter may return
    // something other than what was set.
    m_mmNewColumnThreshold = report::BoundedLength(v);
    if (!reading()) resetReport();
}

void TppGroup::SetmmNewPageThreshold(int v) {
    m_mmNewPageThreshold = report::BoundedLength(v);
    if (!reading()) resetReport();
}

float TppGroup::NewColumnThreshold() const {
    return ppFromMMThousandths(m_mmNewColumnThreshold, m_units, report::kVertical, nullptr);
}
void TppGroup::SetNewColumnThreshold(float v) {
    SetmmNewColumnThreshold(ppToMMThousandths(m_units, report::kVertical, nullptr, v));
}
float TppGroup::NewPageThreshold() const {
    return ppFromMMThousandths(m_mmNewPageThreshold, m_units, report::kVertical, nullptr);
}
void TppGroup::SetNewPageThreshold(float v) {
    // While reading, the value is kept in its original units. Convert turns it into thousandths of
    // a millimetre with the report's units.
    if (reading()) {
        m_legacyNewPageThreshold = v;
        m_hasLegacyThreshold = true;
        return;
    }
    SetmmNewPageThreshold(ppToMMThousandths(m_units, report::kVertical, nullptr, v));
}

QString TppGroup::Description() const {
    if (!m_report) return QString();
    // The number is the position in the report's list, so the outermost group shows [0].
    QString text = report::MessageText(331) + QStringLiteral(" [") + QString::number(GroupNo()) + QStringLiteral("]: ");
    if (m_breakType == TppBreakType::btDataField) {
        // The alias needs both a pipeline and a name; otherwise the plain break name is shown.
        if (m_dataPipeline && !m_breakName.isEmpty()) text += m_dataPipeline->GetFieldAlias(m_breakName);
        else text += m_breakName;
    } else if (TppComponent* c = BreakComponent()) {
        text += c->GetCaption();
    }
    return text;
}

bool TppGroup::FirstPage() const {
    TppCustomReport* main = m_report ? m_report->GetMainReport() : nullptr;
    return main && main->AbsolutePageNo() == m_firstPageNo;
}

int TppGroup::PageNo() const {
    TppCustomReport* main = m_report ? m_report->GetMainReport() : nullptr;
    // Counts from 1 within the group: on absolute page 7 with a first page of 5 the result is 7 -
    // 5 + 1 = 3.
    return (main ? main->AbsolutePageNo() : 0) - m_firstPageNo + 1;
}

// Breaks --------------------------------------------------------------------------------------

QString TppGroup::GetBreakValue() {
    // Starts from the stored value, so a group without a pipeline, or whose component is not
    // found, keeps its last value and does not break by itself.
    QString value = m_breakValue;
    if (m_breakType == TppBreakType::btDataField) {
        if (m_dataPipeline) value = m_dataPipeline->GetFieldAsString(m_breakName);
    } else if (TppComponent* c = BreakComponent()) {
        value = c->GetText();
    }
    if (OnGetBreakValue) OnGetBreakValue(this, value);
    TraParamList params;
    params.AddParam(QStringLiteral("BreakValue"), TraDataType::daString, nullptr, QString(), false, true);
    QVariant buffer(value);
    // The parameter points at the local buffer, so a value that a script handler stores there is
    // what the method returns. The script therefore has the last word after OnGetBreakValue.
    params.SetParamValuePtr(0, &buffer);
    ppSendEventNotify(this, this, report::ciGroupGetBreakValue, &params);
    return buffer.toString();
}

void TppGroup::StartGroup() {
    m_breakNo = 0;
    m_firstPageNo = 1;
    m_lastPageNo = 1;
    m_firstColumn = 1;
    // Evaluated once and copied to the prior value, so both are equal at the start of the group.
    m_breakValue = GetBreakValue();
    m_priorValue = m_breakValue;
    m_breaking = false;
    if (m_headerBand) m_headerBand->StartBreaks();
    if (m_footerBand) m_footerBand->StartBreaks();
    ppSendEventNotify(this, this, report::ciGroupBreakReset, nullptr);
    if (m_keepTogether && m_report) {
        m_keptTogether = false;
        // The cache manager is created once and then reused after a reset, while the snapshot page
        // is new at each start.
        if (!m_cacheManager) m_cacheManager = std::make_unique<TppCacheManager>(m_report);
        m_cacheManager->Reset();
        m_snapshotPage = std::make_unique<TppPage>();
    }
}

void TppGroup::CheckBreak() {
    // The current value becomes the prior one before the new one is fetched. With "A" then "A"
    // nothing happens; with "A" then "B" the prior value is "A", the current one "B", and a break
    // is marked.
    m_priorValue = m_breakValue;
    m_breakValue = GetBreakValue();
    // A pipeline without records stands at its first and its last record at once.
    const bool empty = m_dataPipeline && ppGetOrdPropValue(m_dataPipeline, QStringLiteral("BOF")) != 0 &&
                       ppGetOrdPropValue(m_dataPipeline, QStringLiteral("EOF")) != 0;
    if (m_priorValue != m_breakValue || empty) MarkBreak();
}

void TppGroup::MarkBreak() {
    // The flag stays set until StartGroup, SetBreaking or a restored cache record changes it.
    m_breaking = true;
    if (m_headerBand) m_headerBand->SetNewBreak(true);
    if (m_footerBand) m_footerBand->SetNewBreak(true);
    ppSendEventNotify(this, this, report::ciGroupBreakReset, nullptr);
}

void TppGroup::DoBeforeGroupBreak() {
    if (BeforeGroupBreak) BeforeGroupBreak(this);
    ppSendEventNotify(this, this, report::ciGroupBeforeGroupBreak, nullptr);
}

void TppGroup::DoBeforeHeader() { ppSendEventNotify(this, this, report::ciGroupBeforeHeader, nullptr); }

void TppGroup::DoBeforeFooter() { ppSendEventNotify(this, this, report::ciGroupBeforeFooter, nullptr); }

void TppGroup::DoAfterGroupBreak() {
    if (AfterGroupBreak) AfterGroupBreak(this);
    ppSendEventNotify(this, this, report::ciGroupAfterGroupBreak, nullptr);
    // Ending the instance allows the next one to take a snapshot and roll back again.
    if (m_report && m_report->KeepTogetherGroup() == this) m_keptTogether = false;
    // Incremented last, so the callback and the script event still see the number of the instance
    // that is ending.
    ++m_breakNo;
}

void TppGroup::InitBreakValues() {
    // Fetches the value without marking a break, and leaves current and prior equal.
    m_breakValue = GetBreakValue();
    m_priorValue = m_breakValue;
}

void TppGroup::TakeSnapshot() {
    if (!m_report || m_report->KeepTogetherGroup() != this) return;
    TppCustomEngine* engine = m_report->Engine();
    // In engine state 0 nothing is saved and the group counts as kept together already, which
    // makes a following RollBack do nothing.
    if (engine && engine->GetState() == 0) {
        m_keptTogether = true;
        return;
    }
    // After a rollback the flag blocks further snapshots until the instance ends, so a group too
    // long for its space is not rolled back again and again.
    if (m_keptTogether || !m_cacheManager) return;
    // Cache state and page content belong together and are saved as a pair. RollBack reads them
    // back from the same page number 0.
    m_cacheManager->SaveToCache(0);
    if (engine && m_snapshotPage) m_snapshotPage->Assign(engine->Page());
}

void TppGroup::RollBack() {
    if (!m_report || m_report->KeepTogetherGroup() != this || !m_keepTogether || m_keptTogether) return;
    if (m_cacheManager) m_cacheManager->RestoreFromCache(0);
    // Set after the restore, because a restored record of this group also carries this flag and
    // would overwrite it.
    m_keptTogether = true;
    TppCustomEngine* engine = m_report->Engine();
    if (engine && m_snapshotPage) engine->Page()->Assign(m_snapshotPage.get());
}

void TppGroup::UpdateLastPage() {
    TppCustomReport* main = m_report ? m_report->GetMainReport() : nullptr;
    m_lastPageNo = main ? main->AbsolutePageNo() : m_lastPageNo;
    if (!CacheStream() || CacheCount() <= 0) return;
    // One page takes CacheCount records. With 3 records of 18 bytes that is 54 bytes, so a stream
    // of 270 bytes holds 5 pages and the search starts at page 4.
    const qint64 perPage = qint64(kCacheRecordSize) * CacheCount();
    int page = int(std::nearbyint(double(CacheStream()->Size()) / double(perPage))) - 1;
    for (; page >= 0; --page) {
        QByteArray record;
        if (!ReadCacheRecord(page, record)) break;
        QDataStream in(record);
        in.setByteOrder(QDataStream::LittleEndian);
        qint32 first, last, breakNo, firstColumn;
        quint8 breaking, kept;
        in >> first >> last >> breaking >> breakNo >> firstColumn >> kept;
        // The pages of this instance are those that started from its first page (the page
        // where the instance before ended already carries this break number).
        if (first != m_firstPageNo) break;
        QByteArray patched;
        QDataStream out(&patched, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        // Writes every field back as it was read, except the last page. For an instance that began
        // on page 3 and ends on page 5, each of its records then gives a page count of 3. Fields,
        // order and sizes must match cacheRecord.
        out << qint32(m_firstPageNo) << qint32(m_lastPageNo) << breaking << breakNo << firstColumn << kept;
        WriteCacheRecord(page, patched);
        if (page == 0) break;
    }
}

// Cache ---------------------------------------------------------------------------------------

int TppGroup::CachedPageCount(int aPageNo) const {
    // Only the first two fields are needed, so the rest of the record is not read.
    QByteArray record;
    if (!ReadCacheRecord(aPageNo, record)) return -1;
    QDataStream in(record);
    in.setByteOrder(QDataStream::LittleEndian);
    qint32 first, last;
    in >> first >> last;
    return last - first + 1;
}

QByteArray TppGroup::cacheRecord() const {
    QByteArray r;
    QDataStream out(&r, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // The fields take 4 + 4 + 1 + 4 + 4 + 1 = 18 bytes, which must equal kCacheRecordSize. A
    // change here must also be made in takeCacheRecord, UpdateLastPage and CachedPageCount.
    out << qint32(m_firstPageNo) << qint32(m_lastPageNo) << quint8(m_breaking) << qint32(m_breakNo)
        << qint32(m_firstColumn) << quint8(m_keptTogether);
    return r;
}

void TppGroup::takeCacheRecord(const QByteArray& r) {
    QDataStream in(r);
    in.setByteOrder(QDataStream::LittleEndian);
    qint32 first, last, breakNo, firstColumn;
    quint8 breaking, kept;
    in >> first >> last >> breaking >> breakNo >> firstColumn >> kept;
    m_firstPageNo = first;
    m_lastPageNo = last;
    m_breaking = breaking != 0;
    m_breakNo = breakNo;
    m_firstColumn = firstColumn;
    m_keptTogether = kept != 0;
}

void TppGroup::SaveToCache(int aPageNo) { WriteCacheRecord(aPageNo, cacheRecord()); }

void TppGroup::RestoreFromCache(int aPageNo) {
    QByteArray r = cacheRecord();
    // When no record can be read for the page, the current state stays as it is.
    if (ReadCacheRecord(aPageNo, r)) takeCacheRecord(r);
}

void TppGroup::ResetCache(int aPageNo) {
    Q_UNUSED(aPageNo);
    // Only a group kept together has something to reset. The m_resettingCache flag stops the
    // recursion if the cache manager's reset calls back into this group.
    if (HasState(csDestroying) || !m_keepTogether || m_resettingCache) return;
    m_resettingCache = true;
    if (m_cacheManager) m_cacheManager->Reset();
    m_keptTogether = false;
    m_resettingCache = false;
}

// Upgrade and stream --------------------------------------------------------------------------

void TppGroup::Convert(int aVersion) {
    // Templates before version 1270 carry the break field as FieldName; an empty one does not
    // overwrite BreakName.
    if (aVersion < 1270 && !m_legacyFieldName.isEmpty()) m_breakName = m_legacyFieldName;
    if (!m_report || aVersion > 2096) return;
    // Up to version 2096 a single option served for page and column, so its value is copied to
    // both. The old reprint value is false when the template held none.
    m_newColumn = m_newPage;
    m_reprintOnSubsequentPage = m_legacyReprintOnSubsequent;
    m_reprintOnSubsequentColumn = m_legacyReprintOnSubsequent;
    if (m_hasLegacyThreshold) {
        // Uses the report's units directly. The one old threshold then applies to pages and
        // columns alike.
        const int mm = ppToMMThousandths(m_report->Units(), report::kVertical, nullptr, m_legacyNewPageThreshold);
        m_mmNewPageThreshold = mm;
        m_mmNewColumnThreshold = mm;
    }
}

const stream::PropertyList& TppGroup::StreamProperties() const {
    using T = TppGroup;
    static const QStringList breakTypes = EnumTypeOf(TppBreakType{}).values;
    // Built on first use and shared by all groups. The last argument of each option repeats the
    // member's initial value in the class, so the two must be changed together.
    static const auto table = stream::PropertyTable<T>(TppCacheable::StreamProperties())
        .Event("AfterGroupBreak", [](const T& g) { return g.AfterGroupBreakName; }, [](T& g, const QString& v) { g.AfterGroupBreakName = v; })
        .Event("BeforeGroupBreak", [](const T& g) { return g.BeforeGroupBreakName; }, [](T& g, const QString& v) { g.BeforeGroupBreakName = v; })
        .String("BreakName", &T::BreakName, &T::SetBreakName)
        .Enum("BreakType", &T::BreakType, &T::SetBreakType, breakTypes, TppBreakType::btDataField)
        .Reference("DataPipeline", &T::DataPipeline, [](T& g, TppDataPipeline* p) { g.SetDataPipeline(p); })
        .Boolean("HeaderForOrphanedFooter", &T::HeaderForOrphanedFooter, &T::SetHeaderForOrphanedFooter, true)
        .Boolean("KeepTogether", &T::KeepTogether, &T::SetKeepTogether, false)
        .Boolean("NewColumn", &T::NewColumn, &T::SetNewColumn, false)
        .Boolean("NewPage", &T::NewPage, &T::SetNewPage, false)
        .Event("OnGetBreakValue", [](const T& g) { return g.OnGetBreakValueName; }, [](T& g, const QString& v) { g.OnGetBreakValueName = v; })
        .Boolean("ReprintOnSubsequentColumn", &T::ReprintOnSubsequentColumn, &T::SetReprintOnSubsequentColumn, true)
        .Boolean("ReprintOnSubsequentPage", &T::ReprintOnSubsequentPage, &T::SetReprintOnSubsequentPage, true)
        .Boolean("ResetPageNo", &T::ResetPageNo, &T::SetResetPageNo, false)
        .String("UserName", &T::UserName, [](T& g, const QString& v) { g.SetUserName(v); });
    return table;
}

void TppGroup::DefineProperties(stream::Filer& filer) {
    TppCacheable::DefineProperties(filer);
    // Stored straight into the member, without the setter and its report reset.
    filer.DefineProperty(QStringLiteral("mmNewColumnThreshold"), stream::kNumberKinds,
                         [this](const stream::Value& v) { m_mmNewColumnThreshold = ppReadMMValue(v); },
                         [this] { return stream::Value::Integer(m_mmNewColumnThreshold); }, true);
    filer.DefineProperty(QStringLiteral("mmNewPageThreshold"), stream::kNumberKinds,
                         [this](const stream::Value& v) { m_mmNewPageThreshold = ppReadMMValue(v); },
                         [this] { return stream::Value::Integer(m_mmNewPageThreshold); }, true);
    // The names below belong to older templates: they are accepted when reading and never written.
    // Their values wait in the legacy members for Convert.
    if (filer.IsWriting()) return;
    filer.DefineProperty(QStringLiteral("FieldName"), stream::ValueKind::Text, [this](const stream::Value& v) { m_legacyFieldName = v.AsText(); }, {}, false);
    filer.DefineProperty(QStringLiteral("ReprintOnSubsequent"), stream::ValueKind::Boolean,
                         [this](const stream::Value& v) { m_legacyReprintOnSubsequent = v.AsBoolean(); }, {}, false);
    filer.DefineProperty(QStringLiteral("NewPageThreshold"), stream::kNumberKinds,
                         [this](const stream::Value& v) {
                             m_legacyNewPageThreshold = float(v.AsExtended());
                             m_hasLegacyThreshold = true;
                         },
                         {}, false);
    // Accepted with any kind of value and ignored, as they have no reader.
    for (const char* dropped : {"Left", "Top"})
        filer.DefineProperty(QString::fromLatin1(dropped), stream::kAnyValueKind, {}, {}, false);
}

void TppGroup::GetStreamChildren(const std::function<void(const stream::Component&)>& proc) const {
    if (m_headerBand) proc(*m_headerBand);
    if (m_footerBand) proc(*m_footerBand);
}

bool TppGroup::AdoptStreamChild(std::unique_ptr<stream::Component>& child) {
    if (auto* header = dynamic_cast<TppGroupHeaderBand*>(child.get())) {
        // Ownership passes from the smart pointer to the Qt parent, set before SetHeaderBand
        // deletes the band it replaces. For any other child the method returns false and the
        // caller keeps it.
        child.release();
        header->setParent(Owner() ? static_cast<QObject*>(Owner()) : this);
        SetHeaderBand(header);
        return true;
    }
    if (auto* footer = dynamic_cast<TppGroupFooterBand*>(child.get())) {
        child.release();
        footer->setParent(Owner() ? static_cast<QObject*>(Owner()) : this);
        SetFooterBand(footer);
        return true;
    }
    return false;
}

void TppGroup::Loaded() {
    TppCacheable::Loaded();
    // A lookup made during reading may have cached null. With the components loaded, the search is
    // repeated and the registration that SetBreakName skipped is made up for.
    m_breakComponentStale = true;
    if (m_breakType == TppBreakType::btCustomField) registerWithBreakComponent();
}
