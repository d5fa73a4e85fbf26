#include "report/model/band_classes.h"

#include "report/model/component.h"
#include "report/model/component_ledger.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/engine.h"
#include "report/model/errors.h"
#include "report/model/group.h"
#include "report/model/report_utils.h"
#include "report/model/row_ledger.h"
#include "report/model/stretchable.h"
#include "report/model/subreport.h"
#include "report/model/text_layout.h"
#include "report/page/page.h"
#include "report/page/resource_manager.h"

#include "platform/base/scope_exit.h"
#include "platform/stream/property_table.h"

#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

const QStringList& printHeightNames() {
    static const QStringList names = EnumTypeOf(TppPrintHeightType{}).values;
    return names;
}

/// Adds the PrintHeight property to a band table.
template <class T>
stream::PropertyTable<T>& withPrintHeight(stream::PropertyTable<T>& table) {
    return table.Enum("PrintHeight", &T::PrintHeight, [](T& b, TppPrintHeightType v) { b.SetPrintHeight(v); },
                      printHeightNames(), TppPrintHeightType::phStatic);
}

/// The table of a band that adds only PrintHeight to the properties of its base.
template <class T>
stream::PropertyTable<T> printHeightTable(const stream::PropertyList& base) {
    stream::PropertyTable<T> t(base);
    withPrintHeight(t);
    return t;
}

}  // namespace

namespace {

/// The generation run of a component: fixed, stretching, stretching with the band, shifting.
int generationRun(const TppComponent* c, const TppStretchable* s) {
    if (s && s->Stretch()) return 2;
    if (c->StretchWithParent()) return 3;
    if (c->ShiftWithParent()) return 4;
    return 1;
}

}  // namespace

namespace {
/// A section (it takes whole pages of its own), or a child whose report holds one deeper
/// down (its print may take whole pages too): what its band holds above or beside it prints
/// first, whole.
bool takesPages(const TppComponent* c) {
    const auto* sub = c->AsStretchable() ? qobject_cast<const TppSubReport*>(c) : nullptr;
    return sub && (sub->PrintBehavior() == TppPrintBehaviorType::pbSection || sub->HoldsSectionPages());
}

/// Numbers every band print of the program, so a component knows the print that placed it.
quint64 g_printSerial = 0;

/// Whether the print of aComponent about to start draws nothing on the page: nothing to print
/// of its own (PrintsNothing) on no background of its own (transparent, or white as the
/// paper).
bool drawsNothing(TppComponent* aComponent) {
    if (!aComponent->Transparent() && aComponent->Color() != paint::clWhite) return false;
    return aComponent->PrintsNothing();
}

/// A component that prints on its own: not a region, one inside a region or a sub-report
/// (their contents have rules of their own), nor a stretchable that others shift below.
bool standsAlone(const TppComponent* aComponent) {
    if (aComponent->IsRegion() || aComponent->Region()) return false;
    const TppStretchable* s = aComponent->AsStretchable();
    return !s || (s->ShifterCount() == 0 && !qobject_cast<const TppSubReport*>(aComponent));
}
}  // namespace

void TppCustomBand::NotePlaced(TppComponent* aComponent) {
    // Once per print (a band may hold very many components: no search of the list).
    if (aComponent->PlacedInPrint() == m_printSerial) return;
    // (Checked at its first placement in the band's instance, and at every one of a component
    // going on: its rest belongs before the section's pages as much as its start.)
    if (m_takerBottom > 0 && (aComponent->PlacedInPrint() < m_instanceStart || !aComponent->ReprintOnOverFlow()) &&
        report::RowLedger::Checking())
        checkAfterTaker(aComponent);
    aComponent->SetPlacedInPrint(m_printSerial);
    m_placed.push_back(aComponent);
}

void TppCustomBand::checkAfterTaker(const TppComponent* aComponent) {
    // Its content starts after the pages a section of the band took: those pages followed the
    // record's page, so what prints now lands on a page of what follows the record (the next
    // record's texts). Only what the design puts below the section, or below what it is
    // anchored to, belongs there.
    const TppStretchable* s = aComponent->AsStretchable();
    if (s && s->ShiftRelativeTo()) return;
    if (takesPages(aComponent)) return;  // a section going on, or a child going on around its section's pages
    if (aComponent->mmTop() >= m_takerBottom) return;
    auto* engine = Report() ? qobject_cast<TppEngine*>(Report()->Engine()) : nullptr;
    if (!engine) return;
    engine->NoteComponentFaults({QStringLiteral("%1 in %2, designed above or beside a section, is drawn after the section's pages, "
                                                "on a page of what follows its record")
                                     .arg(report::ComponentLedger::NameOf(aComponent), report::ComponentLedger::NameOf(this))});
}

bool TppCustomBand::PlacedOtherThan(const TppComponent* aExcept) const {
    for (const TppComponent* c : m_placed)
        if (c != aExcept && c->Visible() && c->DrawComponent()) return true;
    return false;
}

bool TppCustomBand::PlacedGoingOnAbove(const TppComponent* aExcept, int aTop) const {
    for (const TppComponent* c : m_placed)
        if (const TppStretchable* s = c != aExcept ? c->AsStretchable() : nullptr;
            s && s->OverFlow() && s->PrintRect().top() + s->SpaceUsed() <= aTop)
            return true;
    return false;
}

void TppCustomBand::noteTallest(TppStretchable* aStretchable) {
    // An anchored stretchable counts through its anchor, whose space covers it.
    if (aStretchable->SpaceUsed() <= 0 || aStretchable->ShiftRelativeTo()) return;
    const int bottom = aStretchable->PrintRect().top() + aStretchable->SpaceUsed();
    if (!m_tallest || bottom > m_tallest->PrintRect().top() + m_tallest->SpaceUsed()) m_tallest = aStretchable;
}

int TppCustomBand::DesignTop(const TppComponent* aComponent) const {
    int top = m_bandTop + aComponent->mmTop();
    // Inside a region: where the region's print moved it (shifted below another component,
    // going on from the page before).
    if (const TppComponent* region = aComponent->Region())
        top += region->PrintRect().top() - (m_bandTop + region->mmTop());
    return top;
}

int TppCustomBand::ContinueTop(const TppComponent* aComponent) const {
    if (const TppComponent* region = aComponent->Region()) return region->PrintRect().top();
    return m_runTop;
}

void TppCustomBand::orderComponents(const TppComponent* aRegion, std::vector<std::pair<TppComponent*, int>>& aRuns,
                                    std::vector<std::pair<TppComponent*, int>>& aOrder) const {
    aRuns.clear();
    aOrder.clear();
    aRuns.reserve(size_t(ObjectCount()));
    for (int i = 0; i < ObjectCount(); ++i) {
        TppComponent* c = Objects(i);
        c->SetZOrder(i);
        if (c->Region() != aRegion) continue;  // its region generates it
        const TppStretchable* s = c->AsStretchable();
        if (s && s->ShiftRelativeTo()) continue;  // its anchor generates it
        aRuns.emplace_back(c, generationRun(c, s));
    }
    aOrder.reserve(aRuns.size());
    for (int run = 1; run <= 4; ++run)
        for (const auto& [c, r] : aRuns)
            if (r == run) aOrder.emplace_back(c, r);
    if (aRegion) return;  // a region holds no section
    // A section owns the pages it prints on, and what follows it in the band waits until it
    // is done. So it generates after everything its band holds above or beside it, whatever
    // the run: that prints on its record's page first. What lies wholly below it keeps its
    // place after it. A child holding a section deeper down is ordered the same way: the
    // section's pages follow what is above or beside the child.
    std::vector<const TppComponent*> takers;
    for (const auto& [c, r] : aOrder)
        if (takesPages(c)) takers.push_back(c);
    if (takers.empty()) return;
    // Each component's tier: three times the number of page takers it lies wholly below, plus one
    // for a taker, which so comes after the fixed and stretching components of its tier.
    std::vector<std::pair<int, std::pair<TppComponent*, int>>> tiered;
    tiered.reserve(aOrder.size());
    for (const auto& e : aOrder) {
        const TppComponent* c = e.first;
        const bool taker = std::find(takers.begin(), takers.end(), c) != takers.end();
        int below = 0;
        for (const TppComponent* t : takers)
            if (t != c && c->mmTop() >= t->mmTop() + t->mmHeight()) ++below;
        // What stretches or shifts with the band follows the content it moves with, the taker's
        // among it, as before.
        tiered.emplace_back(3 * below + (taker ? 1 : e.second >= 3 ? 2 : 0), e);
    }
    std::stable_sort(tiered.begin(), tiered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < tiered.size(); ++i) aOrder[i] = tiered[i].second;
}

bool TppCustomBand::generateComponent(TppComponent* c, int aRun, ComponentRun& p) {
    m_currentObject = c;
    if (aRun != p.run) {
        // A run's components going on all start below the runs before it, not below each
        // other: two memos going on print side by side, as on the page before.
        p.run = aRun;
        if (!p.region) m_runTop = p.runBottom;
    }
    // What is above or beside a section (or a child holding one) and goes on to the next page
    // keeps its place before the section's pages: the section waits until it has printed
    // whole, and so does what follows the section.
    const bool taker = !p.region && takesPages(c);
    if (taker && p.heldBack && !(p.continuing && c->GenerationComplete() && !c->ReprintOnOverFlow()))
        p.afterSection = true;
    if (aRun >= p.waitFrom || p.afterSection) {
        if (p.continuing && c->GenerationComplete() && !c->ReprintOnOverFlow()) return true;  // printed before
        if (!p.continuing) {
            c->ResetGeneration();
            c->BeforeGenerate();
        }
        if (p.afterSection && settleDrawingNothing(c)) return true;
        p.unfinished = true;
        return true;
    }
    if (p.continuing) {
        // Static components of a region going on print again with it.
        const bool reprint = c->ReprintOnOverFlow() || (p.region && aRun == 1);
        if (c->GenerationComplete() && !reprint) return true;
        if (c->GenerationComplete()) {
            c->ResetGeneration();
            c->BeforeGenerate();
        }
        c->SetOutOfSpace(false);
        c->SetSpaceUsed(0);
    } else {
        c->ResetGeneration();
        c->BeforeGenerate();
    }
    const bool resumed = c->OverFlow();
    c->Generate();
    if (TppStretchable* s = c->AsStretchable(); s && !resumed && !c->OutOfSpace() && s->KeepTogether() &&
                                                   s->KeptTogether() && !c->GenerationComplete()) {
        // Kept together: what was placed of it is given back and it waits for the next page.
        m_placed.erase(std::remove(m_placed.begin(), m_placed.end(), c), m_placed.end());
        c->SetPlacedInPrint(0);
        s->RestartContent();
        s->SetKeptTogether(false);
        c->SetOutOfSpace(true);
    }
    if ((c->OutOfSpace() || !c->GenerationComplete()) && aRun == 2) p.waitFrom = std::min(p.waitFrom, 4);
    // A sub-report is stretchable: the cast down the class chain is asked only of those.
    TppSubReport* const sub = c->AsStretchable() ? qobject_cast<TppSubReport*>(c) : nullptr;
    // A sub-report anchored below another stretchable is generated by its anchor: whether
    // its print took the page comes through the anchor.
    const bool chainTookPage = c->AsStretchable() && c->AsStretchable()->ChainTookPage();
    if (sub && sub->PrintBehavior() == TppPrintBehaviorType::pbSection)
        p.afterSection = c->OutOfSpace() || !c->GenerationComplete() || c->SpaceUsed() > 0;
    else if (chainTookPage)
        p.afterSection = true;  // a section inside it (or below it) printed its page: the page is the section's
    if (!taker && (c->OutOfSpace() || !c->GenerationComplete())) p.heldBack = true;
    if (c->OutOfSpace()) {
        // Without anything continuing the print does not fit here and moves as a whole;
        // what shifts below stretching content printed here goes on to the next page
        // (moving the content with it would not make room for both).
        if (!p.continuing && !p.unfinished && !(aRun == 4 && m_tallest)) return false;
        p.unfinished = true;
        return true;
    }
    if (!c->GenerationComplete()) p.unfinished = true;
    else if (TppStretchable* s = c->AsStretchable(); s && !s->ShiftRelativeTo()) s->SetKeptTogether(true);
    if (sub && sub->PrintBehavior() == TppPrintBehaviorType::pbSection && sub->SpaceUsed() > 0) p.sectionPage = true;
    if (chainTookPage) p.tookPage = true;
    // (A child whose section printed its page took the page as much.)
    if (!p.region && sub &&
        (sub->PrintBehavior() == TppPrintBehaviorType::pbSection ? sub->SpaceUsed() > 0 : taker && sub->TookWholePage())) {
        const int bottom = std::max(c->mmTop() + c->mmHeight(), 1);
        m_takerBottom = std::max(m_takerBottom, bottom);
    }
    if (c->SpaceUsed() > 0) {
        const int bottom = c->PrintRect().top() + c->SpaceUsed();
        m_runningBottom = std::max(m_runningBottom, bottom);
        p.bottom = std::max(p.bottom, bottom);
        if (!p.putFirst) p.runBottom = std::max(p.runBottom, bottom);
    }
    if (resumed && c->SpaceUsed() > 0 && c->OverFlow()) m_continuedPlaced = true;
    if (resumed && c->SpaceUsed() > 0) m_resumedPlaced = true;
    if (TppStretchable* s = c->AsStretchable()) noteTallest(s);
    else NotePlaced(c);
    return true;
}

bool TppCustomBand::settleDrawingNothing(TppComponent* c) {
    // What follows a section waits for the page after the section's pages; one that would
    // draw nothing there (hidden, or with nothing to draw) would take that page for nothing
    // (only page bands on it). It is done here, without room, once its OnPrint has run and
    // left it so.
    if (!standsAlone(c)) return false;
    const bool shown = c->Visible() && c->DrawComponent();
    if (shown && !drawsNothing(c)) return false;
    c->DoPrint();
    if (c->Visible() && c->DrawComponent() && !drawsNothing(c)) return false;
    c->SetOutOfSpace(false);
    c->SetOverFlow(false);
    c->SetSpaceUsed(0);
    c->SetPrintRect(QRect(QPoint(BandLeft() + c->mmLeft(), m_runningBottom), QSize(c->mmWidth(), 0)));
    c->SetGenerationComplete(true);
    c->SetPlacedInPrint(m_printSerial);  // printed (with nothing to draw) in this print
    return true;
}

void TppCustomBand::cancelPrint(const std::vector<std::pair<TppComponent*, int>>& aOrder, const TppComponent* aUpTo) {
    // Everything generated so far gives back what it took (a sub-report's print, which may
    // have taken no room, among them; the components of a region with it).
    for (TppComponent* placed : m_placed) placed->CancelPlacement();
    for (const auto& [generated, r] : aOrder) {
        if (generated == aUpTo) break;
        if (generated->PlacedInPrint() != m_printSerial) generated->CancelPlacement();
    }
    m_placed.clear();
}

TppCustomBand::ChildrenPrint TppCustomBand::GenerateRegion(TppComponent* aRegion, bool aContinuing) {
    ChildrenPrint out;
    out.bottom = aRegion->PrintRect().top();
    std::vector<std::pair<TppComponent*, int>> runs, order;
    orderComponents(aRegion, runs, order);
    ComponentRun p;
    p.continuing = aContinuing;
    p.region = aRegion;
    p.bottom = out.bottom;
    for (const auto& [c, run] : order) {
        if (!generateComponent(c, run, p)) {
            out.movesOn = true;
            break;
        }
    }
    m_currentObject = aRegion;
    out.unfinished = p.unfinished;
    out.bottom = p.bottom;
    return out;
}

int TppCustomBand::GenerateBand(int aLeft, int aTop, int aRight, int aAvailableBottom, TppPage* aPage, bool aUsePrintPosition) {
    Q_UNUSED(aRight);
    DoBeforePrint();
    m_lastHidden = !Visible();
    m_sectionTookPage = false;
    if (!Visible()) {
        m_overFlow = false;
        DoAfterPrint();
        return 0;
    }
    const bool continuing = m_overFlow;
    const bool dynamic = PrintHeight() == TppPrintHeightType::phDynamic;
    m_availableBottom = aAvailableBottom - mmBottomOffset();
    int top = aTop;
    if (mmPrintPosition() != 0 && aUsePrintPosition && !continuing) {
        const int position = mmPrintPosition();
        if (position >= m_availableBottom) throw EPrintError(report::MessageText(415) + QStringLiteral("."));
        if (position >= aTop && (dynamic || m_availableBottom >= position + mmHeight())) {
            top = position;
            m_retried = false;
        } else if (m_retried) {
            m_retried = false;  // not reachable on this page either: prints where it is
        } else {
            m_retried = true;
            return -1;
        }
    }
    m_bandLeft = aLeft;
    m_bandTop = top;
    m_runningBottom = top;
    m_runTop = top;
    m_tallest = nullptr;
    m_placed.clear();
    m_printSerial = ++g_printSerial;
    if (!continuing) {
        m_instanceStart = m_printSerial;
        m_takerBottom = 0;
    }
    m_continuedPlaced = false;
    m_resumedPlaced = false;
    if (!dynamic && m_availableBottom < top + mmHeight()) return -1;
    DoBeforeGenerate();
    // Run by run (fixed, stretching, stretching with the parent, shifting with it), each in
    // the band's order; each component's run is found once, as this runs for every band printed.
    // The working lists keep their room from the band's last print (a print inside this
    // one, were there any, finds them taken and makes its own).
    std::vector<std::pair<TppComponent*, int>> runs = std::move(m_runsSpare);
    std::vector<std::pair<TppComponent*, int>> order = std::move(m_orderSpare);
    const auto keepLists = base::ScopeExit([&] {
        runs.clear();
        order.clear();
        m_runsSpare = std::move(runs);
        m_orderSpare = std::move(order);
    });
    orderComponents(nullptr, runs, order);
    size_t putFirst = 0;
    if (continuing) {
        // A section going on takes the page before anything else of the band lays out on it
        // (what would be laid out there is lost with the page the section replaces); so does
        // a child whose report holds a section that started (it waited for this page).
        const auto split = std::stable_partition(order.begin(), order.end(), [](const std::pair<TppComponent*, int>& e) {
            auto* sub = qobject_cast<TppSubReport*>(e.first);
            return sub && sub->SectionGoingOn();
        });
        putFirst = size_t(split - order.begin());
    }
    const auto noCurrent = base::ScopeExit([this] { m_currentObject = nullptr; });
    // What shifts below the band's stretching content waits while that content goes on to
    // the next page: it prints below where the content ends. A section owns the pages it
    // prints on: everything after it waits until the section is done and its page ended.
    ComponentRun p;
    p.continuing = continuing;
    p.bottom = p.runBottom = top;
    for (size_t i = 0; i < order.size(); ++i) {
        p.putFirst = i < putFirst;
        if (!generateComponent(order[i].first, order[i].second, p)) {
            cancelPrint(order, order[i].first);
            return -1;
        }
    }
    m_overFlow = p.unfinished;
    m_sectionTookPage = p.tookPage;
    // A section's page is the band's whole page, whatever its height: nothing else of the
    // report prints on it (it would print under the section's page, and be lost).
    int height = dynamic ? m_runningBottom - aTop : top - aTop + mmHeight();
    if (p.sectionPage) height = std::max(height, m_runningBottom - aTop);
    const int used = height + mmBottomOffset();
    DoAfterGenerate();
    if (aPage) {
        SetOutputNo(aPage->TakeBandOutputNo());
        // In the band's order; each position is looked up once.
        std::vector<std::pair<int, TppComponent*>> placed = std::move(m_placedSpare);
        placed.clear();
        placed.reserve(m_placed.size());
        for (TppComponent* c : m_placed) placed.emplace_back(c->ZOrder(), c);
        const auto byIndex = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(placed.begin(), placed.end(), byIndex)) std::stable_sort(placed.begin(), placed.end(), byIndex);
        for (const auto& [index, c] : placed) {
            m_currentObject = c;
            c->GeneratePage(aPage);
        }
        m_currentObject = nullptr;
        placed.clear();
        m_placedSpare = std::move(placed);
    }
    for (TppComponent* c : m_placed) c->EndGenerate();
    if (report::RowLedger::Checking()) checkInstance();
    DoAfterPrint();
    return used;
}

void TppCustomBand::checkInstance() {
    // The instance runs from a fresh print to the print that leaves nothing for the next
    // page; what it placed is what its prints since m_instanceStart placed.
    if (m_overFlow) return;
    auto* engine = Report() ? qobject_cast<TppEngine*>(Report()->Engine()) : nullptr;
    if (!engine) return;
    const TppCustomReport* main = Report()->GetMainReport();
    const TppCustomEngine* mainEngine = main && main->Engine() ? main->Engine() : engine;
    engine->NoteComponentFaults(report::ComponentLedger::CheckBandInstance(*this, m_instanceStart, mainEngine->Warnings()));
}

void TppCustomBand::SaveToCache(int aPageNo) {
    QByteArray record(CacheRecordSize(), 0);
    record[0] = char(m_overFlow);
    record[1] = char(m_retried);
    qToLittleEndian(m_instanceStart, record.data() + 2);
    qToLittleEndian(qint32(m_takerBottom), record.data() + 10);
    AddToCacheRecord(record);
    WriteCacheRecord(aPageNo, record);
}

void TppCustomBand::RestoreFromCache(int aPageNo) {
    QByteArray record(CacheRecordSize(), 0);
    if (!ReadCacheRecord(aPageNo, record) || record.size() < kBandRecordSize) return;
    m_overFlow = record.at(0) != 0;
    m_retried = record.at(1) != 0;
    m_instanceStart = qFromLittleEndian<quint64>(record.constData() + 2);
    m_takerBottom = qFromLittleEndian<qint32>(record.constData() + 10);
    TakeFromCacheRecord(record);
}

QString TppBasicBand::GetCaptionText() const { return report::MessageText(DescriptionTextNo()); }

// Page bands ----------------------------------------------------------------------------------

void TppPageBand::setPrintOnFlag(bool& flag, bool v) {
    if (Reading()) {
        flag = v;
        return;
    }
    if (!Report() || v == flag) return;
    flag = v;
    PropertyChange();
    Report()->LayoutChanged();
}

void TppPageBand::SetPrintOnFirstPage(bool v) { setPrintOnFlag(m_printOnFirstPage, v); }

void TppPageBand::SetPrintOnLastPage(bool v) { setPrintOnFlag(m_printOnLastPage, v); }

TppHeaderBand::TppHeaderBand(TComponent* AOwner) : TppPageBand(AOwner) { TppCommunicator::SetUserName(QStringLiteral("Header")); }

const stream::PropertyList& TppHeaderBand::StreamProperties() const {
    using T = TppHeaderBand;
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        withPrintHeight(t)
            .Boolean("PrintOnFirstPage", &T::PrintOnFirstPage, &T::SetPrintOnFirstPage, true)
            .Boolean("PrintOnLastPage", &T::PrintOnLastPage, &T::SetPrintOnLastPage, true);
        return t;
    }(TppPageBand::StreamProperties());
    return table;
}

TppFooterBand::TppFooterBand(TComponent* AOwner) : TppPageBand(AOwner) { TppCommunicator::SetUserName(QStringLiteral("Footer")); }

const stream::PropertyList& TppFooterBand::StreamProperties() const {
    using T = TppFooterBand;
    static const auto table = stream::PropertyTable<T>(TppPageBand::StreamProperties())
        .Boolean("PrintOnFirstPage", &T::PrintOnFirstPage, &T::SetPrintOnFirstPage, true)
        .Boolean("PrintOnLastPage", &T::PrintOnLastPage, &T::SetPrintOnLastPage, true);
    return table;
}

// Title and summary ---------------------------------------------------------------------------

void TppReportBand::SetNewPage(bool v) {
    m_newPage = v;
    if (Reading()) return;
    PropertyChange();
    if (Report()) Report()->LayoutChanged();
}

const stream::PropertyList& TppReportBand::StreamProperties() const {
    using T = TppReportBand;
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        t.Boolean("NewPage", &T::NewPage, &T::SetNewPage, false);
        withPrintHeight(t);
        return t;
    }(TppBasicBand::StreamProperties());
    return table;
}

TppTitleBand::TppTitleBand(TComponent* AOwner) : TppReportBand(AOwner) { TppCommunicator::SetUserName(QStringLiteral("Title")); }

TppSummaryBand::TppSummaryBand(TComponent* AOwner) : TppReportBand(AOwner) {
    TppCommunicator::SetUserName(QStringLiteral("Summary"));
}

// Column bands --------------------------------------------------------------------------------

TppColumnHeaderBand::TppColumnHeaderBand(TComponent* AOwner) : TppBasicBand(AOwner) {
    TppCommunicator::SetUserName(QStringLiteral("ColumnHeader"));
    InitHeight(0);
}

const stream::PropertyList& TppColumnHeaderBand::StreamProperties() const {
    static const auto table = printHeightTable<TppColumnHeaderBand>(TppBasicBand::StreamProperties());
    return table;
}

TppColumnFooterBand::TppColumnFooterBand(TComponent* AOwner) : TppBasicBand(AOwner) {
    TppCommunicator::SetUserName(QStringLiteral("ColumnFooter"));
    InitHeight(0);
}

const stream::PropertyList& TppColumnFooterBand::StreamProperties() const {
    static const auto table = stream::PropertyTable<TppColumnFooterBand>(TppBasicBand::StreamProperties());
    return table;
}

// Detail --------------------------------------------------------------------------------------

TppDetailBand::TppDetailBand(TComponent* AOwner) : TppBasicBand(AOwner) {
    TppCommunicator::SetUserName(QStringLiteral("Detail"));
    SetEngineMode(2);
}

TppDetailBand::~TppDetailBand() {
    if (m_dataPipeline) RemoveNotify(m_dataPipeline);
    m_dataPipeline = nullptr;
}

TppDataPipeline* TppDetailBand::GetDataPipeline() const {
    return m_dataPipeline ? m_dataPipeline : TppBasicBand::GetDataPipeline();
}

void TppDetailBand::SetDataPipeline(TppDataPipeline* aPipeline) {
    if (aPipeline == m_dataPipeline) return;
    TppDataPipeline* old = m_dataPipeline;
    if (old) RemoveNotify(old);
    m_dataPipeline = aPipeline;
    if (m_dataPipeline) AddNotify(m_dataPipeline);
    if (Reading()) return;
    PropertyChange();
    for (int i = 0; i < ObjectCount(); ++i) {
        TppComponent* c = Objects(i);
        if (!c->IsDataAware()) continue;
        if (c->DataPipeline() == old && old)
            c->SetDataPipeline(aPipeline);
        else if (!c->DataPipeline() && aPipeline &&
                 (c->DataField().isEmpty() || aPipeline->GetFieldDataType(c->DataField()) != TppDataType::dtNotKnown))
            c->SetDataPipeline(aPipeline);
    }
}

void TppDetailBand::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    TppBasicBand::Notify(aCommunicator, aOperation);
    if (aOperation == ppopRemove && aCommunicator == m_dataPipeline) m_dataPipeline = nullptr;
}

void TppDetailBand::Convert(int aVersion) {
    TppBasicBand::Convert(aVersion);
}

const stream::PropertyList& TppDetailBand::StreamProperties() const {
    using T = TppDetailBand;
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        t.Integer("BandsPerRecord", &T::BandsPerRecord, &T::SetBandsPerRecord, 1)
            .Within(std::numeric_limits<int>::min(), T::kMaxBandsPerRecord)
            .Reference("DataPipeline", &T::DataPipeline, [](T& b, TppDataPipeline* p) { b.SetDataPipeline(p); })
            .Integer("PrintCount", &T::PrintCount, &T::SetPrintCount, 0);
        withPrintHeight(t);
        return t;
    }(TppBasicBand::StreamProperties());
    return table;
}

void TppDetailBand::DefineProperties(stream::Filer& filer) {
    TppBasicBand::DefineProperties(filer);
    if (filer.IsWriting()) return;
    filer.DefineProperty(
        QStringLiteral("DataSource"), stream::kReferenceKinds,
        [this](const stream::Value& v) { m_legacyDataSource = stream::ReferenceName(v); }, {}, false);
    for (const char* dropped : {"NoRecordsAction", "SkipWhenNoRecords"})
        filer.DefineProperty(QString::fromLatin1(dropped), stream::kAnyValueKind, {}, {}, false);
}

// Page style ----------------------------------------------------------------------------------

TppPageStyle::TppPageStyle(TComponent* AOwner) : TppBasicBand(AOwner) {
    TppCommunicator::SetUserName(QStringLiteral("PageStyle"));
}

QString TppPageStyle::GetOrderKey() const { return QString::asprintf("%8d", Generating() ? 0 : 9); }

template <typename V>
void TppPageStyle::setSetting(V& member, const V& v) {
    if (!settable() || v == member) return;
    member = v;
    if (!Reading()) PropertyChange();
}

void TppPageStyle::SetPageSetting(TppPageSettingType v) { setSetting(m_pageSetting, v); }

void TppPageStyle::SetPageList(const QStringList& v) {
    if (!settable()) return;
    m_pageList = v;
    if (!Reading()) PropertyChange();
}

void TppPageStyle::SetValidPages(const QString& v) {
    if (!settable() || v == m_validPages) return;
    m_validPages = v;
    QStringList pages;
    ppTextToPageList(v, pages, false);
    m_pageList = pages;
    m_pageSetting = TppPageSettingType::psPageList;
    if (!Reading()) PropertyChange();
}

namespace report {
namespace {
PageSettingPrompt& pageSettingPrompt() {
    static PageSettingPrompt prompt;
    return prompt;
}
}  // namespace

PageSettingPrompt SetPageSettingPrompt(PageSettingPrompt aPrompt) {
    PageSettingPrompt previous = std::move(pageSettingPrompt());
    pageSettingPrompt() = std::move(aPrompt);
    return previous;
}
}  // namespace report

void TppPageStyle::PageSettingMenuClick() {
    const report::PageSettingPrompt& prompt = report::pageSettingPrompt();
    if (!prompt) return;
    TppPageSettingType setting = m_pageSetting;
    QString validPages = m_validPages;
    TppCustomReport* owner = Report();
    if (!prompt(setting, validPages, owner, owner ? owner->LanguageIndex() : 0)) return;
    if (setting == TppPageSettingType::psPageList) {
        SetValidPages(validPages);
        SetPageSetting(TppPageSettingType::psPageList);
        return;
    }
    if (!settable()) return;
    const bool hadPages = !m_pageList.isEmpty() || !m_validPages.isEmpty();
    const bool changed = setting != m_pageSetting;
    m_pageList.clear();
    m_validPages.clear();
    SetPageSetting(setting);
    if (hadPages && !changed && !Reading()) PropertyChange();
}

void TppPageStyle::SetSinglePage(int v) { setSetting(m_singlePage, v); }

void TppPageStyle::SetStartPage(int v) { setSetting(m_startPage, v); }

void TppPageStyle::SetEndPage(int v) { setSetting(m_endPage, v); }

const stream::PropertyList& TppPageStyle::StreamProperties() const {
    using T = TppPageStyle;
    static const QStringList settings = EnumTypeOf(TppPageSettingType{}).values;
    static const auto table = stream::PropertyTable<T>(TppBasicBand::StreamProperties())
        .Integer("EndPage", &T::EndPage, &T::SetEndPage, 0)
        .Enum("PageSetting", &T::PageSetting, &T::SetPageSetting, settings, TppPageSettingType::psAll)
        .Integer("SinglePage", &T::SinglePage, &T::SetSinglePage, 0)
        .Integer("StartPage", &T::StartPage, &T::SetStartPage, 0)
        .String("ValidPages", &T::ValidPages, &T::SetValidPages);
    return table;
}

// Group bands ---------------------------------------------------------------------------------

TppGroupBand::TppGroupBand(TComponent* AOwner) : TppCustomBand(AOwner) { InitHeight(0); }

int TppGroupBand::GroupIndex() const { return m_group ? m_group->GroupNo() : -1; }

void TppGroupBand::AddToCacheRecord(QByteArray& aRecord) const {
    aRecord[kBandRecordSize] = char(m_newBreak);
    m_savedNewBreak = m_newBreak;  // the state the next page begins with
}

void TppGroupBand::TakeFromCacheRecord(const QByteArray& aRecord) {
    if (aRecord.size() <= kBandRecordSize) return;
    m_newBreak = m_savedNewBreak = aRecord.at(kBandRecordSize) != 0;
}

void TppGroupBand::SetGroup(TppGroup* aGroup) {
    if (aGroup == m_group) return;
    m_group = aGroup;
    SetCaption(GetCaptionText());
}

QString TppGroupBand::GetCaptionText() const {
    QString text = report::MessageText(DescriptionTextNo()) + QStringLiteral("[") + QString::number(GroupIndex()) +
                   QStringLiteral("]: ");
    if (!m_group) return text + report::MessageText(301);
    if (m_group->BreakType() == TppBreakType::btDataField && m_group->DataPipeline() && !m_group->BreakName().isEmpty())
        return text + m_group->DataPipeline()->GetFieldAlias(m_group->BreakName());
    if (!m_group->BreakName().isEmpty()) return text + m_group->BreakName();
    return text + report::MessageText(m_group->BreakType() == TppBreakType::btCustomField ? 300 : 301);
}

TppGroupHeaderBand::TppGroupHeaderBand(TComponent* AOwner) : TppGroupBand(AOwner) {}

TppGroupHeaderBand::~TppGroupHeaderBand() {
    if (Group()) Group()->BandFreed(this);
}

QString TppGroupHeaderBand::GetOrderKey() const {
    return QString::asprintf("%8d", 3) + QString::asprintf("%8d", GroupIndex());
}

const stream::PropertyList& TppGroupHeaderBand::StreamProperties() const {
    static const auto table = printHeightTable<TppGroupHeaderBand>(TppGroupBand::StreamProperties());
    return table;
}

TppGroupFooterBand::TppGroupFooterBand(TComponent* AOwner) : TppGroupBand(AOwner) {}

TppGroupFooterBand::~TppGroupFooterBand() {
    if (Group()) Group()->BandFreed(this);
}

QString TppGroupFooterBand::GetOrderKey() const {
    return QString::asprintf("%8d", 5) + QString::asprintf("%8d", 99999998 - GroupIndex());
}

const stream::PropertyList& TppGroupFooterBand::StreamProperties() const {
    static const auto table = printHeightTable<TppGroupFooterBand>(TppGroupBand::StreamProperties());
    return table;
}

namespace report {

TClass BandClassOfType(TppBandType aType) {
    switch (aType) {
    case TppBandType::btHeader: return &TppHeaderBand::staticMetaObject;
    case TppBandType::btTitle: return &TppTitleBand::staticMetaObject;
    case TppBandType::btColumnHeader: return &TppColumnHeaderBand::staticMetaObject;
    case TppBandType::btGroupHeader: return &TppGroupHeaderBand::staticMetaObject;
    case TppBandType::btDetail: return &TppDetailBand::staticMetaObject;
    case TppBandType::btGroupFooter: return &TppGroupFooterBand::staticMetaObject;
    case TppBandType::btColumnFooter: return &TppColumnFooterBand::staticMetaObject;
    case TppBandType::btSummary: return &TppSummaryBand::staticMetaObject;
    case TppBandType::btFooter: return &TppFooterBand::staticMetaObject;
    case TppBandType::btPageStyle: return &TppPageStyle::staticMetaObject;
    }
    return nullptr;
}

}  // namespace report
