#include "report/model/subreport.h"

#include "report/model/band_classes.h"
#include "report/model/cache_manager.h"
#include "report/model/engine.h"
#include "report/model/errors.h"
#include "report/model/report.h"
#include "report/model/row_ledger.h"
#include "report/page/page.h"
#include "report/page/page_def.h"
#include "report/page/draw_command.h"
#include "report/model/internal/component_properties.h"

#include "platform/base/scope_exit.h"
#include "platform/stream/property_table.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <map>

namespace {

quint16 bandBits(std::initializer_list<TppBandType> types) {
    quint16 bits = 0;
    for (TppBandType t : types) bits |= quint16(1u << int(t));
    return bits;
}

void setArea(TppPageDef* aDef, int aHeight, int aWidth) {
    aDef->SetmmHeight(aHeight);
    aDef->SetmmWidth(aWidth);
    aDef->SetmmMarginLeft(0);
    aDef->SetmmMarginRight(0);
    aDef->SetmmMarginTop(0);
    aDef->SetmmMarginBottom(0);
}

}  // namespace

TppSubReport::TppSubReport(TComponent* AOwner) : TppStretchable(AOwner) {
    TppStretchable::SetStretch(true);
    SetmmHeight(5027);  // 19 screen pixels
}

TppSubReport::~TppSubReport() {
    m_childCache.reset();
    m_sliceStart.reset();
    m_snapshots.clear();
    delete m_report;
    m_report = nullptr;
}

TppEngine* TppSubReport::childEngine() const { return m_report ? qobject_cast<TppEngine*>(m_report->Engine()) : nullptr; }

void TppSubReport::CreateReport(TppCustomReport* aMasterReport) {
    if (m_report) return;
    m_report = new TppChildReport();
    TppCustomReport* parent = aMasterReport ? aMasterReport : GetOwnerReport();
    if (parent) {
        m_report->SetParentReport(parent);
        if (TppCustomReport* main = parent->GetMainReport()) {
            m_report->PageDef()->Assign(main->PageDef());
            m_report->SetReportDesigner(main->ReportDesigner());
        }
    }
    m_report->SetUnits(Units());
    noteSetupHandedDown();
    watchChildPrinterSetup();
    applyDefaultBands();
}

void TppSubReport::applyDefaultBands() {
    if (!m_report) return;
    m_report->SetChildDefaultBands(m_printBehavior == TppPrintBehaviorType::pbChild
                                       ? bandBits({TppBandType::btTitle, TppBandType::btDetail, TppBandType::btSummary})
                                       : bandBits({TppBandType::btHeader, TppBandType::btDetail, TppBandType::btFooter}));
}

void TppSubReport::SetBand(TppBand* aBand) {
    TppStretchable::SetBand(aBand);
    // Placed in a band of a report being designed, the sub-report makes its child report (a
    // stream brings its own; code that builds a report calls CreateReport itself).
    if (aBand && !m_report && aBand->Report() && aBand->Report()->ReportDesigner() && !HasState(csReading | csLoading))
        CreateReport(aBand->Report());
    if (aBand && m_report && aBand->Report() && m_report->ParentReport() != aBand->Report())
        m_report->SetParentReport(aBand->Report());
    if (aBand && Stretch() && aBand->PrintHeight() == TppPrintHeightType::phStatic)
        aBand->SetPrintHeight(TppPrintHeightType::phDynamic);
}

void TppSubReport::SetPrintBehavior(TppPrintBehaviorType aBehavior) {
    if (HasState(csReading | csLoading)) {
        m_printBehavior = aBehavior;
        return;
    }
    if (aBehavior == TppPrintBehaviorType::pbSection && Region()) return;
    m_printBehavior = aBehavior;
    SetStretch(aBehavior == TppPrintBehaviorType::pbChild);
    if (aBehavior == TppPrintBehaviorType::pbFixed) SetmmStopPosition(0);
    if (aBehavior == TppPrintBehaviorType::pbSection) {
        SetDrillDownComponent(nullptr);
        m_parentWidth = true;
        SetShiftRelativeTo(nullptr);
    } else {
        m_newPrintJob = false;
        m_resetPageNo = false;
    }
    applyDefaultBands();
    InvalidateDesignControl();
}

void TppSubReport::SetParentPrinterSetup(bool v) {
    m_parentPrinterSetup = v;
    if (v && m_report)
        if (TppCustomReport* source = pageReport(); source && source != m_report) {
            m_report->PageDef()->Assign(source->PageDef());
            noteSetupHandedDown();
        }
}

void TppSubReport::applyParentPrinterSetup() {
    // The parent report's setup; where the parent is a child or a fixed box, whose own setup
    // is its slice while it prints and which takes the setup of the report around it in every
    // print, the nearest section's or the main report's.
    TppCustomReport* source = pageReport();
    if (!m_parentPrinterSetup || !m_report || !source || source == m_report) return;
    TppPrinterSetup* own = m_report->PrinterSetup();
    if (own->IsEqual(*source->PrinterSetup())) return;
    // On by default, so a template that never names the property (nor a page setup of the
    // child's) means the parent's. A child whose template holds a page setup of its own that
    // differs keeps it: the designer turns the property off for such a child, and templates
    // saved before that was so hold the property on beside it. A setup handed to it is not
    // one of its own (CreateReport gives every child the main report's): whatever it equals,
    // the main report's among them, a setup given to it or read with it is (a section inside
    // a section given the main report's paper keeps it).
    TppPrinterSetup defaults;
    TppCustomReport::SetDefaultPageDef(*defaults.PageDef());
    if (!own->IsEqual(defaults) && !(m_setupHandedDown && own->IsEqual(*m_setupHandedDown))) return;
    own->Assign(source->PrinterSetup());
    noteSetupHandedDown();
}

void TppSubReport::noteSetupHandedDown() {
    if (!m_report) return;
    if (!m_setupHandedDown) m_setupHandedDown = std::make_unique<TppPrinterSetup>();
    m_setupHandedDown->Assign(m_report->PrinterSetup());
}

void TppSubReport::SetResetPageNo(bool v) {
    if (HasState(csReading | csLoading) || m_printBehavior == TppPrintBehaviorType::pbSection) m_resetPageNo = v;
}

void TppSubReport::SetNewPrintJob(bool v) {
    m_newPrintJob = v;
    if (v && !HasState(csReading | csLoading)) SetPrintBehavior(TppPrintBehaviorType::pbSection);
}

void TppSubReport::SetParentWidth(bool v) {
    if (!v && !HasState(csReading | csLoading) && m_printBehavior == TppPrintBehaviorType::pbSection) return;
    m_parentWidth = v;
}

// Drill-down ----------------------------------------------------------------------------------

TppComponent* TppSubReport::DrillDownComponent() const {
    TppComponent* c = m_drillDownComponent;
    return c && (HasState(csReading | csLoading) || c->Band() == Band()) ? c : nullptr;
}

void TppSubReport::SetDrillDownComponent(TppComponent* aComponent) {
    const bool reading = HasState(csReading | csLoading);
    if (aComponent && !reading && m_printBehavior != TppPrintBehaviorType::pbChild) return;
    if (aComponent == m_drillDownComponent) return;
    if (m_drillDownComponent) m_drillDownComponent->DrillDownHook = nullptr;
    m_drillDownComponent = aComponent;
    m_expansions.clear();
    if (!aComponent || reading || !Band()) return;
    for (int i = 0; i < Band()->ObjectCount(); ++i)
        if (auto* other = qobject_cast<TppSubReport*>(Band()->Objects(i)); other && other != this)
            if (other->m_drillDownComponent == aComponent) other->m_drillDownComponent = nullptr;
    PropertyChange();
    Reset();
}

void TppSubReport::SetExpandAll(bool v) {
    m_expansions.clear();
    m_expandAll = v;
    if (HasState(csReading | csLoading)) return;
    PropertyChange();
    Reset();
}

QString TppSubReport::keyPath(const TppCustomReport* aReport) {
    const TppCustomReport* parent = aReport ? aReport->ParentReport() : nullptr;
    if (!parent) return QString();
    for (int b = 0; b < parent->BandCount(); ++b)
        for (int i = 0; i < parent->Bands(b)->ObjectCount(); ++i)
            if (auto* s = qobject_cast<TppSubReport*>(parent->Bands(b)->Objects(i)); s && s->Report() == aReport)
                return s->ExpansionKey() + QLatin1Char('|');
    return QString();
}

QString TppSubReport::ExpansionKey() const { return keyPath(GetOwnerReport()) + QString::asprintf("%8d", m_instance); }

bool TppSubReport::Expanded() const {
    return !DrillDownComponent() || m_expandAll || m_expansions.contains(ExpansionKey());
}

void TppSubReport::hookDrillDown() {
    TppComponent* component = DrillDownComponent();
    if (!component) return;
    if (m_expandAll || m_printBehavior == TppPrintBehaviorType::pbSection) {
        component->DrillDownHook = nullptr;
        return;
    }
    component->DrillDownHook = [self = QPointer<TppSubReport>(this)](TppDrawCommand* aCommand) {
        if (!self) return;
        aCommand->SetDrillDownKey(self->ExpansionKey());
        aCommand->SetOnClick(self.data(), [self](QObject*, TppDrawCommand* c) {
            if (self) self->ToggleExpansion(c);
        });
    };
}

void TppSubReport::ToggleExpansion(TppDrawCommand* aDrawCommand) {
    if (!aDrawCommand) return;
    const QString key = aDrawCommand->DrillDownKey();
    const auto at = std::lower_bound(m_expansions.begin(), m_expansions.end(), key);
    if (at != m_expansions.end() && *at == key)
        m_expansions.erase(at);
    else
        m_expansions.insert(at, key);
    aDrawCommand->SetDrillDownDone(true);
    // The pages from the clicked one on are made again, with this print expanded or not.
    auto* main = GetReport() ? qobject_cast<TppReport*>(GetReport()->GetMainReport()) : nullptr;
    if (main) main->RegenerateFrom(aDrawCommand->Page() ? aDrawCommand->Page()->AbsolutePageNo() : 1);
}

void TppSubReport::ResetCache(int aPageNo) {
    TppStretchable::ResetCache(aPageNo);
    // Inside a child report, a store of that child's objects being cleared during the main
    // report's run (the snapshot store of a group kept together, at each start of the child)
    // does not end the run: the child's states kept under the main report's pages stay.
    TppCustomReport* main = GetReport();
    auto* mainEngine = main && main != GetOwnerReport() ? qobject_cast<TppEngine*>(main->Engine()) : nullptr;
    const bool sameRun = aPageNo == 0 && mainEngine && mainEngine->Initialized() && m_preparedRun == mainEngine->RunNo();
    if (sameRun) return;
    if (m_childCache) m_childCache->Truncate(aPageNo);
    // A section that ended on a page made again may end elsewhere now. (Not at a start of
    // the child holding it within the run: a section inside a section keeps the page counts
    // its prints found in the first pass for the second.)
    for (auto it = m_sectionEnds.begin(); it != m_sectionEnds.end();)
        it = it->second.parentPage >= aPageNo ? m_sectionEnds.erase(it) : std::next(it);
}

// Generation ----------------------------------------------------------------------------------

void TppSubReport::PrepareRun() {
    TppStretchable::PrepareRun();
    // A sub-report inside a child report is prepared each time that child starts again (each
    // print of the sub-report holding it); the page cache of its own child holds the states of
    // the whole run, under the main report's pages, and must outlive those starts: a page of
    // the main report made again (a group kept together moving to the next page, a page asked
    // for on its own) restores its child from there.
    TppCustomReport* main = GetReport();
    auto* mainEngine = main && main != GetOwnerReport() ? qobject_cast<TppEngine*>(main->Engine()) : nullptr;
    const bool sameRun = mainEngine && m_preparedRun == mainEngine->RunNo();
    m_preparedRun = mainEngine ? mainEngine->RunNo() : -1;
    m_printCount = 0;
    m_instance = 0;
    m_childRestorePage = -1;
    // The page counts of the section's prints are the run's: a start of the child report
    // holding it (each print of the section or child around it) keeps them, so the second
    // pass shows the counts the first found.
    if (!sameRun) m_sectionEnds.clear();
    hookDrillDown();
    TppEngine* engine = childEngine();
    if (!engine) return;
    engine->SetPageCountFound(0);
    // A child read from a template before its sub-report joined a report is linked now: its
    // parent is the report of the sub-report's band (for a sub-report inside a child report,
    // that child report, not the main report).
    if (GetOwnerReport() && m_report->ParentReport() != GetOwnerReport()) m_report->SetParentReport(GetOwnerReport());
    applyParentPrinterSetup();
    // The child prints as a part of this report: one pass, its state kept by this component
    // (the child engine's own cache hooks are off; its objects are cached under parent pages).
    m_report->SetPassSetting(TppPassSettingType::psOnePass);
    engine->SetPrintingSubReport(true);
    // A child or fixed sub-report lays its child out in slices of the parent's pages.
    engine->SetPageSlice(m_printBehavior != TppPrintBehaviorType::pbSection, false);
    engine->OnInitialize = nullptr;
    engine->OnPageStart = nullptr;
    engine->OnSaveCache = nullptr;
    const bool child = m_printBehavior == TppPrintBehaviorType::pbChild;
    for (int i = 0; i < m_report->BandCount(); ++i) {
        TppBand* b = m_report->Bands(i);
        if (b->BandType() == TppBandType::btHeader || b->BandType() == TppBandType::btFooter) b->SetVisible(!child);
    }
    engine->SetBusy(false);
    engine->Invalidate();
    if (sameRun && m_childCache && m_sliceStart) return;
    if (!m_childCache) m_childCache = std::make_unique<TppCacheManager>(m_report);
    m_childCache->Reset();
    m_snapshots.clear();
    m_childRestoreStore = nullptr;
    m_childRestoreContext = nullptr;
    if (!m_sliceStart) m_sliceStart = std::make_unique<TppCacheManager>(m_report);
    m_sliceStart->Reset();
}

void TppSubReport::ResetGeneration() {
    TppStretchable::ResetGeneration();
    m_sectionStarted = m_childDone = m_childProducedPage = m_childInProgress = m_childComplete = false;
    m_childPageCountKnown = false;
    m_waitedOnPage = 0;
    m_sectionWaitPage = 0;
    m_childRestorePage = -1;
    m_nextChildPage = 1;
    m_childPageCount = 0;
    m_cachedChildPage = 0;
    m_printCountAtReset = m_printCount;
    if (TppEngine* engine = childEngine()) {
        engine->SetBusy(false);
        engine->Invalidate();
    }
}

void TppSubReport::CancelPlacement() {
    m_printCount = m_printCountAtReset;
    m_childDone = m_childInProgress = m_sectionStarted = false;
    m_sectionWaitPage = 0;
}

namespace {
/// The snapshot store being written or read (see TppSubReport::SnapshotScope), null for the
/// page cache of the run.
const TppCacheManager* g_snapshot = nullptr;
}  // namespace

TppSubReport::SnapshotScope::SnapshotScope(const TppCacheManager* aStore) : m_outer(g_snapshot) { g_snapshot = aStore; }

TppSubReport::SnapshotScope::~SnapshotScope() { g_snapshot = m_outer; }

void TppSubReport::saveSliceStart() {
    const SnapshotScope scope(m_sliceStart.get());
    m_sliceStart->SaveToCache(0);
}

TppCacheManager* TppSubReport::childStore() {
    if (!g_snapshot) return m_childCache.get();
    // A snapshot keeps the objects of the child reports inside the report it takes in stores
    // of its own: written into the run's page cache at page 0, it overwrote the state of the
    // run's start, and a snapshot taken at another level (a child inside a child inside a
    // section) overwrote it in turn, so a page made again took a later state.
    std::unique_ptr<TppCacheManager>& store = m_snapshots[g_snapshot];
    if (!store && m_report) {
        store = std::make_unique<TppCacheManager>(m_report);
        store->Reset();
    }
    return store.get();
}

bool TppSubReport::generateChildPage() {
    TppEngine* engine = childEngine();
    if (!engine) return false;
    TppPageRequest request;
    request.SetPageSetting(TppPageSettingType::psSinglePage);
    request.SetPageRequested(m_nextChildPage);
    engine->SetBusy(false);
    engine->SetCachedPageCount(m_cachedChildPage);
    engine->SetLedgerWalk(sectionKey(), UserName());
    // The child's state at the start of this page is kept, so that the page can be made
    // again from it (a group kept together moves whole to the next page): taken now when the
    // child goes on, or when its engine starts (the state before its first page).
    if (m_sliceStart) {
        if (engine->Initialized()) saveSliceStart();
        engine->OnSaveCache = [this, engine] {
            if (engine->AbsolutePageNo() == 0) saveSliceStart();
        };
        engine->OnPageStart = [this] {
            const SnapshotScope scope(m_sliceStart.get());
            m_sliceStart->RestoreFromCache(0);
        };
    }
    struct Unhook {
        TppEngine* e;
        ~Unhook() {
            e->OnSaveCache = nullptr;
            e->OnPageStart = nullptr;
        }
    } unhook{engine};
    QString failure;
    try {
        engine->RequestPages(&request);
    } catch (const EPrintError& e) {
        failure = e.Message();
    } catch (const ECodeError& e) {
        failure = e.Message();
    } catch (const EDataError& e) {
        failure = e.Message();
    }
    if (engine->Cancelled()) engine->Invalidate();
    if (failure.isEmpty()) return true;
    engine->ExcuseLedgerWalk();  // named among the warnings below
    // The child ends with what it printed; the run names what stopped it, so a report that
    // lost rows does not pass for a complete one.
    TppCustomReport* main = m_report->GetMainReport();
    if (TppCustomEngine* mainEngine = main ? main->Engine() : nullptr)
        mainEngine->AddWarning(QStringLiteral("Page %1: the sub-report %2 stopped: %3")
                                   .arg(mainEngine->AbsolutePageNo())
                                   .arg(UserName(), failure.simplified()));
    return false;
}

void TppSubReport::startChild() {
    m_childInProgress = true;
    m_childComplete = m_childDone = false;
    m_childPageCountKnown = false;
    m_nextChildPage = 1;
    m_childPageCount = 1;
    m_cachedChildPage = 0;
    childEngine()->SetBusy(false);
    childEngine()->Invalidate();
}

void TppSubReport::cacheBookkeeping() {
    TppEngine* engine = childEngine();
    if (SpaceUsed() <= 0 && !m_childProducedPage) {
        m_cachedChildPage = 0;
    } else if (OverFlow()) {
        ++m_nextChildPage;
        m_cachedChildPage = engine->AbsolutePageNo();
    }
    m_childPageCount = engine->AbsolutePageCount();
    m_childPageCountKnown = engine->PageCountKnown();
    m_childComplete = engine->DataFinished() && engine->ReportComplete();
}

bool TppSubReport::SectionGoingOn() {
    if (!Visible()) return false;
    // (A section that has not started, waiting for what stands above or beside it, is not.)
    if (m_printBehavior == TppPrintBehaviorType::pbSection) return m_sectionStarted && !GenerationComplete();
    if (!m_childInProgress || !m_report) return false;
    // A page made on its own: the child's objects take the state they had at its start now
    // (it is asked before the child prints).
    restorePendingChild();
    for (int b = 0; b < m_report->BandCount(); ++b)
        for (int i = 0; i < m_report->Bands(b)->ObjectCount(); ++i) {
            auto* inner = qobject_cast<TppSubReport*>(m_report->Bands(b)->Objects(i));
            if (!inner || !inner->Visible()) continue;
            if (inner->m_printBehavior == TppPrintBehaviorType::pbSection ? inner->m_sectionStarted : inner->SectionGoingOn())
                return true;
        }
    return false;
}

bool TppSubReport::HoldsSectionPages() const {
    return Visible() && m_printBehavior == TppPrintBehaviorType::pbChild && Stretching() && m_report &&
           reportHoldsSection(m_report);
}

bool TppSubReport::TookWholePage() const {
    if (m_printBehavior == TppPrintBehaviorType::pbSection) return m_childProducedPage;
    // A section inside its child report (at any depth) that printed its page in this print
    // replaces the page this child prints on: what its band would place after it there is
    // lost with that page, so it waits as it does after a section of the band's own.
    return m_innerSectionPage;
}

void TppSubReport::CalcSpaceUsed() {
    restorePendingChild();
    m_generated = true;
    m_childProducedPage = false;
    m_innerSectionPage = false;
    if (!m_childInProgress && !m_sectionStarted) m_instance = m_printCount;
    m_collapsed = m_printBehavior != TppPrintBehaviorType::pbSection && !Expanded();
    if (m_collapsed) {
        // A collapsed drill-down print takes no room and prints nothing.
        if (TppEngine* engine = childEngine()) {
            engine->SetBusy(false);
            engine->Invalidate();
        }
        m_childDone = true;
        m_childInProgress = false;
        SetOverFlow(false);
        SetSpaceUsed(0);
        ++m_printCount;
        return;
    }
    if (!childEngine()) {
        SetSpaceUsed(Stretching() ? 0 : mmHeight());
        SetOverFlow(false);
        return;
    }
    // Whether a section inside the child takes the page in this print: it hooks the end of
    // the page it replaces (its page engine's, which is this sub-report's too).
    TppEngine* const pages = m_printBehavior == TppPrintBehaviorType::pbSection ? nullptr : pageEngine();
    const bool hookedBefore = pages && pages->OnSectionPageEnd;
    const auto noteInnerSection =
        base::ScopeExit([&] { m_innerSectionPage = pages && !hookedBefore && pages->OnSectionPageEnd; });
    switch (m_printBehavior) {
    case TppPrintBehaviorType::pbChild: childFlow(); break;
    case TppPrintBehaviorType::pbSection: sectionFlow(); break;
    case TppPrintBehaviorType::pbFixed:
        if (m_traverseAllData)
            childFlow();
        else
            fixedFlow();
        break;
    }
}

bool TppSubReport::PrintsNothing() {
    const bool flows = m_printBehavior == TppPrintBehaviorType::pbChild ||
                       (m_printBehavior == TppPrintBehaviorType::pbFixed && m_traverseAllData);
    if (!flows || m_childInProgress || m_childRestorePage >= 0 || !childEngine() || !Expanded()) return false;
    // The child's engine opens its records as the print would; without any it is done, as
    // a print that found no rows is. Otherwise the print starts afresh where it does fit.
    m_instance = m_printCount;
    startChild();
    TppEngine* engine = childEngine();
    const bool nothing = childYieldsNoPage();
    engine->SetBusy(false);
    engine->Invalidate();
    m_childInProgress = false;
    if (!nothing) return false;
    m_generated = true;
    m_collapsed = false;
    m_childProducedPage = false;
    m_innerSectionPage = false;
    m_childDone = true;
    m_childComplete = true;
    ++m_printCount;
    return true;
}

int TppSubReport::PrintStopPosition() const {
    if (m_printBehavior != TppPrintBehaviorType::pbFixed || !m_traverseAllData) return TppStretchable::PrintStopPosition();
    // Traversing all data, a fixed sub-report continues its child page by page, each time
    // within its design box: a continued print starts at the band's top plus
    // OverFlowOffset, a first one at Top.
    return (Continuing() ? mmOverFlowOffset() : mmTop()) + mmHeight();
}

void TppSubReport::childFlow() {
    TppEngine* engine = childEngine();
    const QRect area = PrintRect();
    // The child's own page setup is kept: it lays out in the sub-report's room only here.
    TppPageDef own;
    own.Assign(m_report->PageDef());
    setArea(m_report->PageDef(), area.height(), area.width());
    const bool continuing = m_childInProgress;
    if (m_childInProgress) {
        engine->SetAbsolutePageCount(m_childPageCount);
        engine->SetPageCountKnown(m_childPageCountKnown);
    } else {
        startChild();
    }
    // Below other content of the parent's page, a child whose first band does not fit in the
    // room left waits for the parent's next page (once: there it prints whatever the room; a
    // later column of the same page, below the same title, is no taller and it waits on).
    // Content above it may be on the parent's page, or in its own band: a band that goes on
    // across pages (a title's long memo) places the child below what the band printed there.
    auto* parentEngine = GetReport() ? qobject_cast<TppEngine*>(GetReport()->Engine()) : nullptr;
    // Content above it on the page: bands before, or its own band's continued content (a
    // memo going on above it, which the engine counts only once the band ends).
    auto* band = qobject_cast<TppCustomBand*>(Band());
    // In a band going on from the page before, what goes on starts at the band's top plus its
    // offset: a child starting its print there below that has content above it (its anchor's
    // text printed on this page, which the band counts only once the anchor's chain is done).
    const bool pushedDown =
        band && area.top() > band->BandTop() + (continuing || band->BandOverFlow() ? mmOverFlowOffset() : mmTop());
    // A child inside a child: content above it in the slice of the child around it, or
    // above that child on the main page, leaves it a short slice too.
    // A section in its report (or deeper, in a child inside it) counts earlier columns as
    // content above it, and waits for the next page: the child holding it waits with it
    // rather than giving up the band.
    const bool holdsSection = reportHoldsSection(m_report);
    // A later column of the page it already waited on starts below the same title and page
    // header as the column it waited in: the wait goes on there (once past it, it is the
    // parent's next page that gives the room, and there it prints whatever the room).
    const TppCustomReport* owner = GetOwnerReport();
    const auto* ownerEngine = owner ? qobject_cast<const TppEngine*>(owner->Engine()) : nullptr;
    const bool laterColumnOfWait = ownerEngine && ownerEngine->CurrentColumn() > 1 && m_waitedOnPage != 0 &&
                                   m_waitedOnPage == (parentEngine ? parentEngine->AbsolutePageNo() : 0);
    const bool aboveIt = (parentEngine && parentEngine->PageHasContent()) || pushedDown ||
                         contentAbove(holdsSection) || laterColumnOfWait ||
                         (band && band->BandOverFlow() && band->RunningBottom() > band->BandTop());
    // A fixed box traversing all data waits the same way: its rows keep to the page.
    const bool flows = m_printBehavior == TppPrintBehaviorType::pbChild ||
                       (m_printBehavior == TppPrintBehaviorType::pbFixed && m_traverseAllData);
    const int parentPage = parentEngine ? parentEngine->AbsolutePageNo() : 0;
    // Content of its own band that pushed it down and goes on to the next page (a summary's
    // memo longer than the page): there it stands above it again, each page lower in its
    // text until it ends, so waiting below it ends too. Such a wait is not the one wait. The
    // same holds where its band's content going on from the page before pushed it down on
    // this page: that content ends, so a later page has more room for the child.
    // An anchored memo going on above it counts the same: a child shifting relative to a
    // member that other members (stacked below that member before it) push to the page's foot.
    const TppStretchable* above = band ? band->TallestStretchable() : nullptr;
    const bool aboveGoesOn = pushedDown && ((above && above != this && !above->GenerationComplete() &&
                                             above->PrintRect().top() + above->SpaceUsed() <= area.top()) ||
                                            band->PlacedGoingOnAbove(this, area.top()));
    const bool pushedByContinued = pushedDown && band && band->ContinuedContentPlaced();
    // A section inside it needs a page with nothing else on it: where its band's content
    // going on from the page before printed on this page (above it or beside it), that
    // content ends, and a later page gives the section its page. It waits again rather than
    // give up the band.
    const bool sectionBelowResumed = holdsSection && band && band->ResumedContentPlaced();
    const bool mayWait = flows && Stretching() && aboveIt &&
                         (m_waitedOnPage == 0 || m_waitedOnPage == parentPage || aboveGoesOn ||
                          pushedByContinued || sectionBelowResumed);
    report::RowLedger* const ledger = engine->Ledger();
    const int firstWalk = ledger ? ledger->WalkCount() : 0;  // the walks of sub-reports inside it start after
    engine->SetPageSlice(true, mayWait);
    engine->SetSliceCut(!Stretching());  // a band of fixed height holds what fits in it
    engine->SetSliceSpills(m_printBehavior == TppPrintBehaviorType::pbFixed);
    const bool generated = generateChildPage();
    engine->SetPageSlice(true, false);
    engine->SetSliceCut(false);
    engine->SetSliceSpills(false);
    m_report->PageDef()->Assign(&own);
    const bool waited = generated && engine->SliceTooShort();
    m_waitedOnPage = waited && !aboveGoesOn ? std::max(parentPage, 1) : 0;
    if (!generated) {
        m_childDone = true;
        SetOverFlow(false);
        SetSpaceUsed(engine->HighestPosition());
        engine->SetBusy(false);
        engine->Invalidate();
        m_childInProgress = false;
        ++m_printCount;
        return;
    }
    if (waited && engine->HighestPosition() <= 0) {
        // Nothing printed: the same child page is generated again on the next parent page,
        // from the state the child is in (the end of its page before).
        m_childDone = false;
        SetOverFlow(true);
        SetSpaceUsed(0);
        m_cachedChildPage = m_nextChildPage - 1;
        m_childPageCount = std::max(1, m_nextChildPage - 1);
        return;
    }
    if (Stretching()) {
        m_childDone = engine->ReportComplete();
        SetOverFlow(!m_childDone);
        // Down to what the child drew at its page's foot (a box's footer): what follows in
        // the band starts below it.
        SetSpaceUsed(engine->DrawnBottom());
        if (SpaceUsed() <= 0 && parentEngine) {
            // Nothing drawn here, so no draw command takes the child's rows to the page: a row
            // whose band printed on the page before and ended here with nothing more to draw
            // (a section under it that had no rows) is printed all the same.
            parentEngine->AddPageRows(engine->TakePageRows());
            parentEngine->AddPageFaults(engine->TakePageFaults());
        }
    } else {
        // Not stretching (a static band): only what the design box holds prints, by the
        // band's rule.
        m_childDone = true;
        SetOverFlow(false);
        SetSpaceUsed(mmHeight());
        if (!engine->ReportComplete()) {
            // So are the rows of the sub-reports inside it, cut where the box ends.
            engine->ExcuseLedgerWalk();
            if (ledger) ledger->ExcuseFrom(firstWalk);
        }
    }
    cacheBookkeeping();
    if (m_childDone) {
        m_childInProgress = false;
        ++m_printCount;
    }
}

void TppSubReport::fixedFlow() {
    if (Stretching() && PageBottom() - PrintRect().top() < mmHeight()) {
        // Made to stretch (a component shifts below it), the box still needs its whole
        // height: it waits for the next page.
        SetOverFlow(true);
        SetSpaceUsed(0);
        return;
    }
    TppPageDef own;
    own.Assign(m_report->PageDef());
    setArea(m_report->PageDef(), mmHeight(), mmWidth());
    startChild();
    report::RowLedger* const ledger = childEngine()->Ledger();
    const int firstWalk = ledger ? ledger->WalkCount() : 0;
    childEngine()->SetSliceCut(true);  // only what fits in the box prints
    generateChildPage();
    childEngine()->SetSliceCut(false);
    // Only the child's first page prints, in the box: its rows, and those of the sub-reports
    // inside it, end where the box ends.
    childEngine()->ExcuseLedgerWalk();
    if (ledger) ledger->ExcuseFrom(firstWalk);
    m_report->PageDef()->Assign(&own);
    m_childDone = true;
    m_childInProgress = false;
    SetOverFlow(false);
    SetSpaceUsed(mmHeight());
    m_childComplete = childEngine()->DataFinished() && childEngine()->ReportComplete();
    ++m_printCount;
}

namespace {

/// The sub-report whose child report aReport is (null for the main report).
const TppSubReport* holderOf(const TppCustomReport* aReport) {
    const TppCustomReport* parent = aReport ? aReport->ParentReport() : nullptr;
    if (!parent || parent == aReport) return nullptr;
    for (int b = 0; b < parent->BandCount(); ++b) {
        const TppBand* band = parent->Bands(b);
        for (int i = 0; i < band->ObjectCount(); ++i)
            if (const auto* sub = qobject_cast<const TppSubReport*>(band->Objects(i)); sub && sub->Report() == aReport) return sub;
    }
    return nullptr;
}

}  // namespace

void TppSubReport::sectionFlow() {
    TppEngine* engine = childEngine();
    TppEngine* parentEngine = pageEngine();
    SetSpaceUsed(0);
    if (insideBox()) {
        // A box holds what fits in it, never a page: the section prints none of its own, as
        // nothing of the box's child prints beyond the box (its walk is not started, so no
        // row of it is owed). Taking the page would replace the page that holds the box.
        SetOverFlow(false);
        m_childDone = true;
        m_sectionStarted = false;
        m_childInProgress = false;
        ++m_printCount;
        return;
    }
    if (!m_sectionStarted) {
        m_sectionStarted = true;
        m_childDone = false;
        // Anything above on the parent page: the section begins on the next page. A band
        // going on from the page before lays out its section first: only what the band placed
        // here already lies above it (its design top is no content).
        // What its band placed beside it is on the page too: the section's page would
        // replace it (a row's text beside a section in a child's rows).
        const auto* ownBand = qobject_cast<const TppCustomBand*>(Band());
        const bool pageHasContent = contentAbove(true) || (ownBand && ownBand->PlacedOtherThan(this));
        startChild();
        if (pageHasContent && !childYieldsNoPage()) {
            m_sectionWaitPage = parentEngine ? parentEngine->AbsolutePageNo() : 0;
            SetOverFlow(true);
            return;
        }
    } else if (m_nextChildPage == 1 && parentEngine && parentEngine->AbsolutePageNo() == m_sectionWaitPage &&
               contentAbove(true)) {
        // Waiting for the next page, called again in a later column of the same page (its
        // own report's, or a report around it): it waits on.
        SetOverFlow(true);
        return;
    } else {
        engine->SetAbsolutePageCount(m_childPageCount);
        engine->SetPageCountKnown(m_childPageCountKnown);
    }
    engine->SetPageNoOffset(m_resetPageNo || !parentEngine ? 0 : parentEngine->GetPageNo() - m_nextChildPage);
    // A section that ended before in this run (the first pass of a two-pass run, or the
    // pages up to its end when one of them is made again) shows its whole page count.
    const auto ended = m_sectionEnds.find(sectionKey());
    engine->SetPageCountFound(m_resetPageNo && ended != m_sectionEnds.end() ? ended->second.pageCount : 0);
    const bool generated = generateChildPage();
    m_childProducedPage = engine->Page()->GetDrawCommandCount() > 0;
    SetOverFlow(generated && !engine->ReportComplete());
    m_childDone = !OverFlow();
    cacheBookkeeping();
    // The page belongs to the section: nothing else of the parent prints on it.
    if (m_childProducedPage) SetSpaceUsed(std::max(1, PageBottom() - PrintRect().top()));
    if (m_childProducedPage && parentEngine) parentEngine->OnSectionPageEnd = [this] { takeSectionPage(); };
    if (m_childDone && engine->AbsolutePageCount() > 0)
        m_sectionEnds[sectionKey()] = {engine->AbsolutePageCount(), parentEngine ? parentEngine->AbsolutePageNo() : 0};
    if (m_childDone) {
        ++m_printCount;
        m_sectionStarted = false;
        m_childInProgress = false;
    }
}

bool TppSubReport::reportHoldsSection(const TppCustomReport* aReport) {
    for (int b = 0; b < aReport->BandCount(); ++b)
        for (int i = 0; i < aReport->Bands(b)->ObjectCount(); ++i) {
            const auto* s = qobject_cast<const TppSubReport*>(aReport->Bands(b)->Objects(i));
            if (!s || !s->Visible()) continue;
            if (s->m_printBehavior == TppPrintBehaviorType::pbSection || (s->m_report && reportHoldsSection(s->m_report)))
                return true;
        }
    return false;
}

bool TppSubReport::childYieldsNoPage() {
    // The child's engine opens its records as its first request would (its walk entered
    // under this print), and stays so for that request: a child without records that skips
    // them (SkipWhenNoRecords) answers no page at once. One whose records cannot be walked
    // (a view not ordered by its link) yields none either: the request made at once names
    // the failure among the run's warnings.
    TppEngine* engine = childEngine();
    engine->SetBusy(false);
    engine->SetLedgerWalk(sectionKey(), UserName());
    try {
        engine->Init();
    } catch (const EPrintError&) {
        return true;
    } catch (const EDataError&) {
        return true;
    }
    return engine->ReportComplete() && engine->AbsolutePageCount() == 0;
}

bool TppSubReport::contentAbove(bool aEarlierColumns) const {
    // Above it: what its band placed before it, what its report printed on this page (earlier
    // bands, earlier columns), and so on up through the sub-reports that hold its report, to
    // the main report's page.
    for (const TppSubReport* level = this; level;) {
        const auto* band = qobject_cast<const TppCustomBand*>(level->Band());
        // In a band going on from the page before, a sub-report holding this one that starts
        // below where the band's content goes on has content above it too: its anchor's text
        // printed here, which the band counts only once the anchor's chain is done.
        if (band && (band->BandOverFlow()
                         ? band->RunningBottom() > band->BandTop() ||
                               (level != this && level->PrintRect().top() > band->BandTop() + level->mmOverFlowOffset())
                         : level->PrintRect().top() > band->BandTop()))
            return true;
        const TppCustomReport* report = level->GetOwnerReport();
        const auto* engine = report ? qobject_cast<const TppEngine*>(report->Engine()) : nullptr;
        if (engine && (engine->BodyHasContent() || (level != this && engine->PageHasContent()) ||
                       (aEarlierColumns && engine->CurrentColumn() > 1)))
            return true;
        level = holderOf(report);
    }
    return false;
}

bool TppSubReport::insideBox() const {
    // Up through the sub-reports that hold its report to the nearest section or the main
    // report: a fixed one, or a child in a band of fixed height, is a box.
    for (const TppCustomReport* report = GetOwnerReport(); report;) {
        const TppSubReport* holder = holderOf(report);
        if (!holder || holder->m_printBehavior == TppPrintBehaviorType::pbSection) return false;
        if (holder->m_printBehavior == TppPrintBehaviorType::pbFixed || !holder->Stretching()) return true;
        report = holder->GetOwnerReport();
    }
    return false;
}

TppCustomReport* TppSubReport::pageReport() const {
    // Up through the children (their pages are slices of the page around them) to the main
    // report or to the section whose pages hold this one's.
    for (TppCustomReport* report = GetOwnerReport(); report;) {
        const TppSubReport* holder = holderOf(report);
        if (!holder || holder->m_printBehavior == TppPrintBehaviorType::pbSection) return report;
        report = holder->GetOwnerReport();
    }
    return nullptr;
}

TppEngine* TppSubReport::pageEngine() const {
    const TppCustomReport* report = pageReport();
    return report ? qobject_cast<TppEngine*>(report->Engine()) : nullptr;
}

void TppSubReport::takeSectionPage() {
    TppEngine* engine = childEngine();
    TppEngine* parentEngine = pageEngine();
    if (!engine || !parentEngine || parentEngine->Page()->PassedOver()) return;
    TppPage* page = parentEngine->Page();
    // The parent's absolute numbers and flags stay; content and page setup are the child's.
    const int pageNo = page->PageNo(), pageCount = page->PageCount();
    TppPage* source = engine->Page();
    page->ClearDrawCommands();
    page->SetPrinterSetup(source->PrinterSetup());
    while (source->GetDrawCommandCount() > 0) source->GetDrawCommand(0)->SetPage(page);
    parentEngine->AddPageRows(engine->TakePageRows());
    parentEngine->AddPageFaults(engine->TakePageFaults());
    page->SetPageNo(source->PageNo());
    page->SetPageCount(source->PageCount());
    if (!m_resetPageNo) {
        page->SetPageNo(pageNo);
        page->SetPageCount(pageCount);
        page->UpdatePageCountCommands(nullptr);
    }
    // Its numbers are the section's own (or those of a section inside it), else the parent
    // page's; with NewPrintJob it is a page of the section's own print job.
    const QString key = sectionKey();
    if (m_resetPageNo) page->SetPageNumbering(source->PageNumbering().isEmpty() ? key : source->PageNumbering());
    page->SetSeparateJob(m_newPrintJob ? key : source->SeparateJob());
}

QString TppSubReport::sectionKey() const {
    // The sub-report's address tells it from another section of the run whatever their names.
    return QString::asprintf("%p|", static_cast<const void*>(this)) + ExpansionKey();
}

void TppSubReport::GeneratePage(TppPage* aPage) {
    TppEngine* engine = childEngine();
    if (!aPage || !engine || !DrawComponent() || !Visible() || m_collapsed || m_printBehavior == TppPrintBehaviorType::pbSection)
        return;
    const QRect area = PrintRect();
    TppPage* source = engine->Page();
    const bool flows = m_printBehavior == TppPrintBehaviorType::pbChild || m_traverseAllData;
    // The child's band outputs become band outputs of this page, after the parent band's
    // own, so a text export makes a record of each, in order, and none of them mixes with
    // a parent band's record.
    std::map<int, int> outputNos;
    for (int i = 0; i < source->GetDrawCommandCount(); ++i)
        if (auto* t = qobject_cast<TppDrawText*>(source->GetDrawCommand(i))) outputNos[t->BandSaveNo()] = 0;
    for (auto& [child, own] : outputNos) own = aPage->TakeBandOutputNo();
    // The child's rows go with its draw commands.
    if (auto* parentEngine = GetReport() ? qobject_cast<TppEngine*>(GetReport()->Engine()) : nullptr) {
        parentEngine->AddPageRows(engine->TakePageRows());
        parentEngine->AddPageFaults(engine->TakePageFaults());
    }
    // So does an empty band of the child that took room on it (the page may hold nothing else).
    if (auto* ownerEngine = GetOwnerReport() ? qobject_cast<TppEngine*>(GetOwnerReport()->Engine()) : nullptr;
        ownerEngine && engine->BlankBandPlaced())
        ownerEngine->NoteBlankBandPlaced();
    while (source->GetDrawCommandCount() > 0) {
        TppDrawCommand* c = source->GetDrawCommand(0);
        if (auto* t = qobject_cast<TppDrawText*>(c)) t->SetBandSaveNo(outputNos[t->BandSaveNo()]);
        c->SetLeft(c->Left() + area.left());
        c->SetTop(c->Top() + area.top());
        c->SetPrintableArea(area);
        c->SetPage(aPage);
        // A child flowing over the parent's pages shows the numbers of the page it prints on:
        // its own pages are slices of it, and a group of the child that resets page numbers
        // does not number the parent's pages again. (A fixed box prints its child's first
        // page, numbered as the child's.)
        if (flows) c->UpdatePageCountText();
    }
}

// Page cache ----------------------------------------------------------------------------------

void TppSubReport::SaveToCache(int aPageNo) {
    restorePendingChild();
    QByteArray record = StretchableCacheRecord();
    QByteArray own;
    QDataStream out(&own, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint8(m_sectionStarted) << quint8(m_childInProgress) << quint8(m_childDone) << quint8(m_childComplete)
        << qint32(m_nextChildPage) << qint32(m_childPageCount) << qint32(m_cachedChildPage) << qint32(m_printCount)
        << quint8(m_childPageCountKnown) << quint8(m_waitedOnPage != 0) << qint16(m_waitedOnPage) << qint32(m_instance)
        << qint16(m_sectionWaitPage);
    record += own;
    WriteCacheRecord(aPageNo, record);
    if (TppCacheManager* store = childStore()) store->SaveToCache(aPageNo);
}

void TppSubReport::RestoreFromCache(int aPageNo) {
    QByteArray record(kCacheRecordSize, 0);
    if (!ReadCacheRecord(aPageNo, record) || record.size() < kCacheRecordSize) return;
    TakeStretchableCacheRecord(record.left(kStretchableRecordSize));
    QDataStream in(record.mid(kStretchableRecordSize));
    in.setByteOrder(QDataStream::LittleEndian);
    quint8 started, inProgress, done, complete, known, waited;
    qint16 waitedPage, sectionWaitPage;
    qint32 next, count, cached, prints, instance;
    in >> started >> inProgress >> done >> complete >> next >> count >> cached >> prints >> known >> waited >> waitedPage >>
        instance >> sectionWaitPage;
    m_sectionWaitPage = sectionWaitPage;  // a page made again waits on it as the straight run did
    m_instance = instance;
    m_sectionStarted = started != 0;
    m_childInProgress = inProgress != 0;
    m_childDone = done != 0;
    m_childComplete = complete != 0;
    m_nextChildPage = next;
    m_childPageCount = count;
    m_cachedChildPage = cached;
    m_printCount = prints;
    m_childPageCountKnown = known != 0;
    m_waitedOnPage = waited != 0 ? std::max<int>(waitedPage, 1) : 0;
    m_childRestorePage = -1;
    TppEngine* engine = childEngine();
    m_childRestoreContext = g_snapshot;
    m_childRestoreStore = childStore();
    if (!engine || !m_childRestoreStore) return;
    // A child that waited below content (its page printed nothing and is generated again
    // on the next parent page) takes its objects' state at the end of that page, as the
    // straight run goes on from it: a section inside it may have started and wait for the page.
    const bool waitedBelow = m_childInProgress && m_waitedOnPage != 0;
    if (m_nextChildPage == 1 && !waitedBelow) {
        // Nothing of the child generated yet: it starts from its first record.
        engine->SetBusy(false);
        engine->Invalidate();
    } else if (m_childInProgress || m_sectionStarted) {
        // The child's objects take their state at the end of that parent page once every
        // object of the parent has taken its own: the child's records follow the parent's
        // (a detail pipeline walks the rows of its master's current record).
        m_childRestorePage = aPageNo;
    }
}

void TppSubReport::restorePendingChild() {
    if (m_childRestorePage < 0) return;
    const int page = m_childRestorePage;
    m_childRestorePage = -1;
    TppEngine* engine = childEngine();
    TppCacheManager* const store = m_childRestoreStore ? m_childRestoreStore : m_childCache.get();
    if (!engine || !store) return;
    // The sub-reports inside restore from the same snapshot (or the run's page cache).
    const SnapshotScope scope(m_childRestoreStore ? m_childRestoreContext : nullptr);
    // An engine that has not started yet opens its records first, so the state is not reset
    // after it.
    if (!engine->Initialized()) {
        engine->SetBusy(false);
        engine->SetLedgerWalk(sectionKey(), UserName());
        try {
            engine->Init();
        } catch (const EPrintError&) {
        } catch (const EDataError&) {
        }
    }
    store->RestoreFromCache(page);
    engine->SetLedgerWalk(sectionKey(), UserName());  // the rows now are that print's
}

// Streaming -----------------------------------------------------------------------------------

const stream::PropertyList& TppSubReport::StreamProperties() const {
    using T = TppSubReport;
    static const QStringList behaviors = EnumTypeOf(TppPrintBehaviorType{}).values;
    static const auto table = stream::PropertyTable<T>(TppStretchable::StreamProperties())
        .Reference("DrillDownComponent", &T::DrillDownComponent, [](T& t, TppComponent* c) { t.SetDrillDownComponent(c); })
        .Boolean("ExpandAll", &T::ExpandAll, &T::SetExpandAll, false)
        .Boolean("NewPrintJob", &T::NewPrintJob, &T::SetNewPrintJob, false)
        .Boolean("ParentPrinterSetup", &T::ParentPrinterSetup, &T::SetParentPrinterSetup, true)
        .Boolean("ParentWidth", &T::ParentWidth, &T::SetParentWidth, true)
        .Enum("PrintBehavior", &T::PrintBehavior, &T::SetPrintBehavior, behaviors, TppPrintBehaviorType::pbChild)
        .Boolean("ResetPageNo", &T::ResetPageNo, &T::SetResetPageNo, true)
        .Boolean("TraverseAllData", &T::TraverseAllData, &T::SetTraverseAllData, false)
        .Boolean("Visible", &T::Visible, &T::SetVisible, true);
    return table;
}

void TppSubReport::BeginLoading() {
    m_stretchRead = false;
    TppStretchable::BeginLoading();
}

void TppSubReport::SetStretchRead(bool v) {
    m_stretchRead = true;
    TppStretchable::SetStretch(v);
}

void TppSubReport::Loaded() {
    if (!m_stretchRead) TppStretchable::SetStretch(m_printBehavior == TppPrintBehaviorType::pbChild);
    TppStretchable::Loaded();
    // The child report read before the band knew its report is linked now.
    if (TppCustomReport* parent = GetOwnerReport(); parent && m_report && m_report->ParentReport() != parent) {
        m_report->SetParentReport(parent);
        parent->SubReportLoaded(m_report);
    }
}

void TppSubReport::GetStreamChildren(const std::function<void(const stream::Component&)>& proc) const {
    if (m_report) proc(*m_report);
}

bool TppSubReport::AdoptStreamChild(std::unique_ptr<stream::Component>& child) {
    auto* report = dynamic_cast<TppChildReport*>(child.get());
    if (!report) return false;
    child.release();
    delete m_report;
    m_report = report;
    m_report->setParent(nullptr);
    m_setupHandedDown.reset();  // the setup read with it is its own
    watchChildPrinterSetup();
    if (TppCustomReport* parent = GetOwnerReport()) {
        m_report->SetParentReport(parent);
        parent->SubReportLoaded(m_report);
    }
    return true;
}

void TppSubReport::watchChildPrinterSetup() {
    // The child given a printer setup of its own (outside reading and loading, when the
    // setup's hooks run) no longer shares its parent's: the property goes off.
    const auto changed = [this](TppPrinterSetup* aSetup) {
        m_setupHandedDown.reset();  // given one of its own
        const TppCustomReport* source = pageReport();
        if (!m_parentPrinterSetup || !source || source == m_report || !aSetup) return;
        if (!aSetup->IsEqual(*source->PrinterSetup())) m_parentPrinterSetup = false;
    };
    m_report->PrinterSetup()->OnPageDefChange = changed;
    m_report->PrinterSetup()->OnPrinterChange = changed;
}

QString TppSubReport::GetCaption() {
    const QString caption = TppStretchable::GetCaption();
    return caption.isEmpty() ? UserName() : caption;
}
