#include "report/model/engine.h"

#include "report/model/band_classes.h"
#include "report/model/component.h"
#include "report/model/custom_report.h"
#include "report/model/data_pipeline.h"
#include "report/model/errors.h"
#include "report/model/group.h"
#include "report/model/record_traversal.h"
#include "report/page/length_bounds.h"
#include "report/page/page.h"
#include "report/page/resource_manager.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QtEndian>
#include <QtGlobal>

#include <algorithm>
#include <climits>

namespace {

/// Day number (days since 1899-12-30) of a date and time.
double dayNumber(const QDateTime& t) {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return double(epoch.msecsTo(t)) / 86400000.0;
}

/// Deletes the page's draw commands that aWhich picks (gathered first: a deleted command
/// leaves the page's list).
template <class Which>
void deleteDrawCommands(TppPage& aPage, Which aWhich) {
    std::vector<TppDrawCommand*> picked;
    for (int i = 0; i < aPage.GetDrawCommandCount(); ++i)
        if (TppDrawCommand* c = aPage.GetDrawCommand(i); aWhich(c)) picked.push_back(c);
    for (TppDrawCommand* c : picked) delete c;
}

}  // namespace

namespace report {

/// The records a report walks when its detail band has a pipeline of its own: every record
/// of the detail pipeline for each record of the report's pipeline, the detail pipeline
/// going to its first record whenever the report's moves (its master field links keep it
/// to the master's records). A master without detail records is passed over when the detail
/// pipeline has SkipWhenNoRecords; otherwise it stands once, with the detail at its end.
/// The bookmark is the number of the record in this walk; the positions of both pipelines
/// are kept for every number the engine asked for, so going back costs two seeks.
class MasterDetailTraversal : public RecordTraversal {
public:
    MasterDetailTraversal(RecordTraversal& aMaster, RecordTraversal& aDetail, const TppDataPipeline& aDetailPipeline)
        : m_master(aMaster), m_detail(aDetail), m_detailPipeline(aDetailPipeline) {}

    void OpenTraversal() override {
        m_master.OpenTraversal();
        m_detail.OpenTraversal();
        First();
    }
    void CloseTraversal() override {
        m_detail.CloseTraversal();
        m_master.CloseTraversal();
    }
    bool AtEnd() const override { return m_master.AtEnd(); }
    void First() override {
        m_master.First();
        m_recordNo = 0;
        firstDetail();
    }
    void Next() override {
        if (m_master.AtEnd()) return;
        ++m_recordNo;
        if (!m_detail.AtEnd()) {
            m_detail.Next();
            if (!m_detail.AtEnd()) return;
        }
        m_master.Next();
        if (!m_master.AtEnd()) firstDetail();
    }
    void Prior() override {
        if (m_recordNo == 0) return;
        --m_recordNo;
        if (!m_master.AtEnd() && !m_detail.AtEnd() && m_detail.Bookmark() > 0) {
            m_detail.Prior();
            return;
        }
        // Back onto the last detail record of the master before (skipping masters without
        // details as going forward does).
        m_master.Prior();
        lastDetail();
        while (m_detail.AtEnd() && skipsEmpty() && m_master.Bookmark() > 0) {
            m_master.Prior();
            lastDetail();
        }
    }
    int Bookmark() const override {
        if (!m_master.AtEnd()) {
            if (m_positions.size() <= size_t(m_recordNo)) m_positions.resize(size_t(m_recordNo) + 1, {-1, -1});
            m_positions[size_t(m_recordNo)] = {m_master.Bookmark(), m_detail.AtEnd() ? -1 : m_detail.Bookmark()};
        }
        return m_recordNo;
    }
    void GotoBookmark(int aBookmark) override {
        if (aBookmark >= 0 && size_t(aBookmark) < m_positions.size() && m_positions[size_t(aBookmark)].first >= 0) {
            const auto [master, detail] = m_positions[size_t(aBookmark)];
            m_master.GotoBookmark(master);
            m_detail.First();
            if (detail > 0) m_detail.GotoBookmark(detail);
            if (detail < 0)
                while (!m_detail.AtEnd()) m_detail.Next();
            m_recordNo = aBookmark;
            return;
        }
        First();
        while (m_recordNo < aBookmark && !AtEnd()) Next();
    }

private:
    bool skipsEmpty() const { return m_detailPipeline.SkipWhenNoRecords(); }
    void firstDetail() {
        m_detail.First();
        while (m_detail.AtEnd() && skipsEmpty() && !m_master.AtEnd()) {
            m_master.Next();
            if (!m_master.AtEnd()) m_detail.First();
        }
    }
    void lastDetail() {
        m_detail.First();
        if (m_detail.AtEnd()) return;
        while (!m_detail.AtEnd()) m_detail.Next();
        m_detail.Prior();
    }

    RecordTraversal& m_master;
    RecordTraversal& m_detail;
    const TppDataPipeline& m_detailPipeline;
    int m_recordNo = 0;
    mutable std::vector<std::pair<int, int>> m_positions;  ///< walk number → (master, detail) bookmarks
};

}  // namespace report

TppEngine::TppEngine(TppCustomReport* aReport, TComponent* AOwner) : TppCustomEngine(aReport, AOwner) {}

TppEngine::~TppEngine() { closeTraversal(); }

void TppEngine::closeTraversal() {
    // Each pipeline is closed unless it was freed already.
    if (m_masterDetail && m_detailPipeline)
        if (auto* detail = dynamic_cast<report::RecordTraversal*>(m_detailPipeline.data())) detail->CloseTraversal();
    if (m_traversalPipeline)
        if (auto* walk = dynamic_cast<report::RecordTraversal*>(m_traversalPipeline.data())) walk->CloseTraversal();
    m_masterDetail.reset();
    m_traversal = nullptr;
    m_traversalPipeline = nullptr;
    m_detailPipeline = nullptr;
}

std::vector<TppBand*> TppEngine::bandsOf(int aBandType) const {
    std::vector<TppBand*> bands;
    for (int i = 0; i < Report()->BandCount(); ++i)
        if (int(Report()->Bands(i)->BandType()) == aBandType) bands.push_back(Report()->Bands(i));
    return bands;
}

// Run ----------------------------------------------------------------------------------------

void TppEngine::Init() {
    SetInvalidated(false);  // (it writes the state Invalidate resets)
    if (m_initialized) return;
    TppCustomReport* r = Report();
    ++m_runNo;
    ClearWarnings();
    // Nothing of an earlier run is answered as this one's (a sub-report reads these after
    // each request, also one that failed).
    m_stage = stTitle;
    m_highestPosition = 0;
    m_footersBottom = 0;
    m_sliceTooShort = false;
    if (r->BandCount() == 0) r->CreateDefaultBands();
    // A slice of a parent page is as tall as the room left there: a band taller than it
    // continues on the parent's next page.
    for (int i = 0; i < r->BandCount() && !m_pageSlice; ++i)
        if (r->Bands(i)->mmHeight() > r->PrintableHeight()) {
            // A band from a template read as an old version may be too tall only because of
            // the conversion: the message says so.
            const QString note = r->VersionNote();
            throw EPrintError(note.isEmpty() ? report::MessageText(44) : report::MessageText(44) + u' ' + note);
        }
    r->SortBands();
    closeTraversal();
    m_traversal = dynamic_cast<report::RecordTraversal*>(r->DataPipeline());
    if (m_traversal) m_traversalPipeline = r->DataPipeline();
    // A detail band over a pipeline of its own walks every record of it for each record
    // of the report's pipeline.
    auto* detailBand = qobject_cast<TppDetailBand*>(r->GetBand(TppBandType::btDetail));
    TppDataPipeline* detailPipeline = detailBand ? detailBand->DataPipeline() : nullptr;
    auto* detailWalk = dynamic_cast<report::RecordTraversal*>(detailPipeline);
    if (m_traversal && detailWalk && detailPipeline != r->DataPipeline()) {
        m_detailPipeline = detailPipeline;
        m_masterDetail = std::make_unique<report::MasterDetailTraversal>(*m_traversal, *detailWalk, *detailPipeline);
        m_traversal = m_masterDetail.get();
    }
    if (m_traversal) {
        try {
            m_traversal->OpenTraversal();
        } catch (const EDataError&) {
            throw EPrintError(report::MessageText(40) + QStringLiteral("."));
        }
    }
    r->StartGeneration();
    if (r->DataPipeline() && r->DataPipeline()->SkipWhenNoRecords() && (!m_traversal || m_traversal->AtEnd())) {
        // No records to report: the request yields no page.
        m_stage = stComplete;
        m_pageCountKnown = true;
        m_cachedPages = -1;
        m_lastGenerated = 0;
        SetAbsolutePageNo(0);
        SetAbsolutePageCount(0);
        SetDonePrinting(true);
        m_initialized = true;
        return;
    }
    for (int i = 0; i < r->BandCount(); ++i) {
        r->Bands(i)->InitComponents();
        if (auto* band = qobject_cast<TppCustomBand*>(r->Bands(i))) band->ResetOverFlow();
    }
    r->InitPass();
    for (int i = 0; i < r->GroupCount(); ++i) r->Groups(i)->ResetForReport();
    m_stage = stTitle;
    m_dataFinished = m_traversal && m_traversal->AtEnd();
    m_steppedBack = false;
    const quint32 allGroups = r->GroupCount() >= 32 ? 0xFFFFFFFFu : ((1u << r->GroupCount()) - 1u);
    m_headersPending = m_dataFinished ? 0 : allGroups;
    m_footersPending = 0;
    m_detailPrints = 0;
    m_titleNewPageDone = false;
    m_summaryNewPageDone = false;
    m_titlesDone = 0;
    m_pageCountKnown = false;
    m_pageLimitHit = false;
    m_keepCutPage = 0;
    m_keepCutBreakNos.clear();
    m_lastGenerated = 0;
    m_restorePending = false;
    for (int i = 0; i < r->GroupCount(); ++i) r->Groups(i)->StartGroup();
    ledgerStart();
    if (!m_dataFinished) computeRecord();
    SetAbsolutePageNo(0);
    SetAbsolutePageCount(0);
    SetDonePrinting(false);
    SetPrintDateTime(dayNumber(QDateTime::currentDateTime()));
    AddPassState(esFirstPass);
    m_initialized = true;
    CallHook(OnInitialize);
    CallHook(OnSaveCache);  // the state before page 1
    m_cachedPages = 0;
}

void TppEngine::Invalidate() {
    if (Busy()) return;
    TppCustomEngine::Invalidate();
    if (Page()) Page()->ClearDrawCommands();
    m_initialized = false;
    m_pageCountKnown = false;
    m_cachedPages = -1;
    m_lastGenerated = 0;
    m_restorePending = false;
    SetInvalidated(true);
}

void TppEngine::RegenerateFrom(int aPageNo) {
    SetInvalidated(false);  // (it writes the state Invalidate resets)
    if (Busy() || !m_initialized) return;
    m_cachedPages = std::min(m_cachedPages, aPageNo - 1);
    m_pageCountKnown = false;
    SetAbsolutePageCount(std::min(AbsolutePageCount(), std::max(aPageNo - 1, 0)));
    m_lastGenerated = std::min(m_lastGenerated, aPageNo - 1);
    m_restorePending = true;
    // A two-pass report counts its pages again, as a first pass.
    RemovePassState(esSecondPass);
    AddPassState(esFirstPass);  // the next page restores the state it starts from
}

void TppEngine::Stop() {
    m_dataFinished = true;
}

void TppEngine::PageLimitReached() {
    Stop();
    m_pageLimitHit = true;
}

void TppEngine::RequestPages(QObject* aPageRequest) {
    SetInvalidated(false);  // (it writes the state Invalidate resets)
    if (Busy()) return;
    SetBusy(true);
    SetCancelled(false);
    struct NotBusy {
        TppEngine* e;
        ~NotBusy() { e->SetBusy(false); }
    } notBusy{this};
    auto* request = qobject_cast<TppPageRequest*>(aPageRequest);
    const TppPageSettingType setting = request ? request->PageSetting() : TppPageSettingType::psAll;
    // The ledger judges a job made in one request from its first record.
    const bool freshRun = !m_initialized;
    Init();
    // A sub-report's child runs within its parent's passes: a counting pass of its own would
    // use up the records it is about to print.
    TppCustomReport* main = Report()->GetMainReport();
    const bool child = PrintingSubReport() || !main || main != Report();
    const bool twoPass = !child && main->PassSetting() == TppPassSettingType::psTwoPass;
    if (child && main && main->Engine()) {
        const quint16 passes = esFirstPass | esSecondPass;
        RemovePassState(passes);
        AddPassState(main->Engine()->PassState() & passes);
    }
    if (twoPass && !m_pageCountKnown) {
        for (int p = 1; !m_pageCountKnown && !Cancelled(); ++p) requestPage(p, false);
        RemovePassState(esFirstPass);
        AddPassState(esSecondPass);
    }
    auto all = [&] {
        m_ledgerPagesOut = 0;
        for (int p = 1; !Cancelled(); ++p) {
            requestPage(p, true);
            if (m_pageCountKnown && p >= AbsolutePageCount()) break;
        }
    };
    switch (setting) {
    case TppPageSettingType::psAll:
    case TppPageSettingType::psPageRange: all(); break;
    case TppPageSettingType::psFirstPage: requestPage(1, true); break;
    case TppPageSettingType::psSinglePage: {
        const int wanted = std::max(request->PageRequested(), 1);
        requestPage(wanted, true);
        // A page past the end is answered by the last page (the pages up to the end were made
        // on the way, and counted). Not a child's: its parent asks for its pages one by one,
        // and a page past the child's end means the child is done.
        if (!child && m_pageCountKnown && wanted > AbsolutePageCount() && !Cancelled())
            requestPage(AbsolutePageCount(), true);
        break;
    }
    case TppPageSettingType::psLastPage:
        for (int p = m_lastGenerated + 1; !m_pageCountKnown && !Cancelled(); ++p) requestPage(p, false);
        requestPage(AbsolutePageCount(), true);
        break;
    case TppPageSettingType::psPageList:
        for (const QString& entry : request->PageList()) {
            bool ok = false;
            const int p = entry.trimmed().toInt(&ok);
            if (ok && p > 0 && !Cancelled()) requestPage(p, true);
        }
        break;
    }
    if (freshRun && setting == TppPageSettingType::psAll) judgeLedger();
    SetDonePrinting(true);
}

void TppEngine::requestPage(int aPageNo, bool aWanted) {
    SetInvalidated(false);  // (it writes the state Invalidate resets)
    if (m_pageCountKnown && aPageNo > AbsolutePageCount()) return;
    if (aPageNo != m_lastGenerated + 1 || m_restorePending) {
        m_restorePending = false;
        // Go back to the state saved at the end of the page before (or the latest one saved).
        const int base = std::min(aPageNo - 1, m_cachedPages);
        if (base < 0) return;
        SetAbsolutePageNo(base + 1);
        CallHook(OnPageStart);  // the report restores every object's state of page base
        m_lastGenerated = base;
    }
    while (m_lastGenerated < aPageNo && !Cancelled()) {
        if (m_stage == stComplete && m_lastGenerated > 0 && m_pageCountKnown && m_lastGenerated >= AbsolutePageCount()) return;
        generateNextPage(m_lastGenerated + 1 == aPageNo && aWanted);
    }
}

// Pages --------------------------------------------------------------------------------------

int TppEngine::GetPageNo() const {
    const TppGroup* g = Report()->ResetPageNoGroup();
    // Pages before the group's first instance (a title page) keep their absolute numbers.
    if (!g || !Busy() || AbsolutePageNo() < g->FirstPageNo()) return AbsolutePageNo() + m_pageNoOffset;
    return AbsolutePageNo() - g->FirstPageNo() + 1;
}

int TppEngine::GetPageCount() const {
    const TppGroup* g = Report()->ResetPageNoGroup();
    if (!g || !Busy() || AbsolutePageNo() < g->FirstPageNo()) return std::max(AbsolutePageCount(), m_pageCountFound);
    if (m_pageCountKnown) {
        const int cached = g->CachedPageCount(AbsolutePageNo());
        if (cached > 0) return std::max(cached, GetPageNo());
    }
    return std::max(g->PageCount(), GetPageNo());
}

int TppEngine::PageBottom() const {
    const TppPageDef* def = Report()->PageDef();
    int bottom = def->mmHeight() - def->mmMarginBottom();
    const bool lastKnownPage = m_pageCountKnown && AbsolutePageNo() == AbsolutePageCount();
    for (TppBand* b : bandsOf(int(TppBandType::btFooter))) {
        auto* footer = qobject_cast<TppPageBand*>(b);
        if (!b->Visible()) continue;
        if (footer && !footer->PrintOnLastPage() && lastKnownPage) continue;
        bottom -= b->mmHeight();
    }
    for (TppBand* b : bandsOf(int(TppBandType::btColumnFooter)))
        if (b->Visible()) bottom -= b->mmHeight();
    return bottom;
}

bool TppEngine::printBand(TppBand* aBand) {
    auto* band = qobject_cast<TppCustomBand*>(aBand);
    if (!band) return true;
    // The detail keeps its PrintPosition for its first print on a page only.
    const bool usePosition = band->BandType() != TppBandType::btDetail || !m_detailOnPage;
    int used = band->GenerateBand(m_left, m_y, m_right, m_pageBottom, m_target, usePosition);
    m_sectionTookPage = m_sectionTookPage || band->SectionTookPage();
    // A body band designed empty that takes room is what the page prints.
    if (used > 0 && !m_blankBandPlaced && report::RowLedger::Checking() && report::ComponentLedger::IsBodyBand(band)) {
        bool visible = false;
        for (int i = 0; i < band->ObjectCount() && !visible; ++i) visible = band->Objects(i)->Visible();
        m_blankBandPlaced = !visible;
    }
    // Below a title on this page a body band that does not fit moves on: the next page has
    // the room the title took.
    const TppBandType type = band->BandType();
    const bool bodyBand = type == TppBandType::btDetail || type == TppBandType::btGroupHeader ||
                          type == TppBandType::btGroupFooter || type == TppBandType::btSummary;
    const bool pageEmpty = !bodyHasContent() && !(bodyBand && m_titleOnPage);
    if (used < 0 && pageEmpty && m_sliceMayGrow) {
        // The parent's next page gives more room: the band waits for it.
        m_sliceTooShort = true;
        return false;
    }
    if ((used < 0 || (used == 0 && band->BandOverFlow())) && pageEmpty && m_y == m_bodyTop && m_bodyTop > m_reprintTop &&
        (band->PrintHeight() == TppPrintHeightType::phDynamic ||
         m_reprintTop + band->mmHeight() + band->mmBottomOffset() <= m_pageBottom) &&
        dropReprintedHeaders()) {
        // Below the group headers reprinted on this page the band finds no room at all (not a
        // line of it going on), nothing else of the body on the page, and a new page would
        // reprint them again: the page gives up its reprint and the band takes its room (a box
        // that holds one band at a time holds the band, not the reprint). Where any of it
        // prints below them, the reprint stays.
        used = band->GenerateBand(m_left, m_y, m_right, m_pageBottom, m_target, usePosition);
    }
    if (used < 0 && pageEmpty && m_pageSlice && !m_sliceCut && !m_sliceSpills) {
        // A slice of the parent's page, as tall as it can be there: what does not fit it
        // would be drawn over what lies below the slice (the parent's footer). It is not
        // printed, and the run names it. (A box that cuts its child, a fixed one or one in a
        // band of fixed height, keeps what fits in it: see endPage.)
        noteUnplaced(band);
        return true;
    }
    if (used < 0 && pageEmpty) {
        // Nothing above it in this column: a new page would not help, so it prints here
        // (a PrintPosition behind it is given up, a band taller than the room runs on
        // over the page bottom rather than being lost, and the run says so).
        const int bottom = std::max(m_pageBottom, m_y + band->mmHeight() + band->mmBottomOffset());
        used = band->GenerateBand(m_left, m_y, m_right, bottom, m_target, usePosition);
        if (used < 0) noteUnplaced(band);
        else if (m_y + used > m_pageBottom && !m_sliceCut) noteOverBottom(band);
    }
    if (used < 0) return false;
    if (band->BandType() == TppBandType::btDetail) m_detailOnPage = true;
    if (band->BandOverFlow() && used == 0 && pageEmpty && m_sliceMayGrow) {
        // A band going on finds no line of room on an empty slice: the parent's next page
        // gives more room, and it waits for it.
        m_sliceTooShort = true;
        return false;
    }
    if (band->BandOverFlow() && used == 0 && pageEmpty && m_column == 1) {
        // Not a line of it fits even on an empty page: more pages would not help. (A later
        // column's page is not empty: a section going on waits there for the next page.)
        noteUnplaced(band);
        band->ResetOverFlow();
        return true;
    }
    m_y += used;
    m_highestPosition = std::max(m_highestPosition, m_y);
    if (type == TppBandType::btTitle && used > 0) m_titleOnPage = true;
    // A band that overflowed printed what fits; it is printed again (continued) after the break.
    return !band->BandOverFlow();
}

void TppEngine::noteOverBottom(TppCustomBand* aBand) {
    TppCustomEngine* main = Report()->GetMainReport() ? Report()->GetMainReport()->Engine() : this;
    main->AddWarning(QStringLiteral("Page %1: %2 is taller than the room on its page and runs over the page's foot.")
                         .arg(main->AbsolutePageNo())
                         .arg(report::ComponentLedger::NameOf(aBand)));
}

void TppEngine::noteUnplaced(TppCustomBand* aBand) {
    QStringList names;
    bool anyVisible = false;
    for (int i = 0; i < aBand->ObjectCount(); ++i) {
        TppComponent* c = aBand->Objects(i);
        anyVisible = anyVisible || c->Visible();
        if (c->Visible() && (c->OutOfSpace() || !c->GenerationComplete())) names << c->Name();
    }
    // A band with nothing to print loses nothing (a fixed box's empty header taller than it).
    if (!anyVisible && aBand->BandType() != TppBandType::btDetail) return;
    if (names.isEmpty()) names << report::ComponentLedger::NameOf(aBand);
    // The run names the record it could not place: it is not lost silently.
    if (aBand->BandType() == TppBandType::btDetail && m_ledgerWalk >= 0 && m_traversal)
        if (report::RowLedger* ledger = Ledger()) ledger->LeftOut(m_ledgerWalk, m_traversal->Bookmark());
    TppCustomEngine* main = Report()->GetMainReport() ? Report()->GetMainReport()->Engine() : this;
    main->AddWarning(QStringLiteral("Page %1: %2 does not fit even on an empty page and is not printed.")
                         .arg(main->AbsolutePageNo())
                         .arg(names.join(QStringLiteral(", "))));
}

bool TppEngine::pageStyleSelected(const TppPageStyle* aStyle) const {
    const int page = AbsolutePageNo();
    switch (aStyle->PageSetting()) {
    case TppPageSettingType::psAll: return true;
    case TppPageSettingType::psPageList: return aStyle->PageList().contains(QString::asprintf("%8d", page));
    case TppPageSettingType::psSinglePage: return page == aStyle->SinglePage();
    case TppPageSettingType::psFirstPage: return page == 1;
    case TppPageSettingType::psLastPage: return m_pageCountKnown && page == AbsolutePageCount();
    case TppPageSettingType::psPageRange: return page >= aStyle->StartPage() && (aStyle->EndPage() <= 0 || page <= aStyle->EndPage());
    }
    return false;
}

void TppEngine::printPageStyles() {
    const TppPageDef* def = Report()->PageDef();
    for (TppBand* b : bandsOf(int(TppBandType::btPageStyle))) {
        auto* style = qobject_cast<TppPageStyle*>(b);
        if (!style || !style->Visible() || !pageStyleSelected(style)) continue;
        style->GenerateBand(m_left, def->mmMarginTop(), m_right, def->mmHeight() - def->mmMarginBottom(), m_target);
        style->ResetOverFlow();
    }
}

void TppEngine::printHeaders() {
    for (TppBand* b : bandsOf(int(TppBandType::btHeader))) {
        auto* header = qobject_cast<TppPageBand*>(b);
        if (header && !header->PrintOnFirstPage() && AbsolutePageNo() == 1) continue;
        const int top = m_y;
        printBand(b);
        // What the last page gives back when it drops the header: the height it used.
        if (header && !header->PrintOnLastPage() && m_y > top) {
            m_droppableHeaderUsed = std::max(m_droppableHeaderUsed, m_y - top);
            m_droppableHeaderTop = std::min(m_droppableHeaderTop, top);
        }
        if (header) header->ResetOverFlow();  // page bands print on their page only
    }
}

void TppEngine::printFooters() {
    const TppPageDef* def = Report()->PageDef();
    int bottom = def->mmHeight() - def->mmMarginBottom();
    const std::vector<TppBand*> footers = bandsOf(int(TppBandType::btFooter));
    for (auto it = footers.rbegin(); it != footers.rend(); ++it) {
        auto* footer = qobject_cast<TppFooterBand*>(*it);
        if (!footer || !footer->Visible()) continue;
        if (!footer->PrintOnFirstPage() && AbsolutePageNo() == 1) continue;
        const int top = bottom - footer->mmHeight();
        if (footer->GenerateBand(m_left, top, m_right, bottom, m_target) > 0) m_footersBottom = std::max(m_footersBottom, bottom);
        footer->ResetOverFlow();
        bottom = top;
    }
}

void TppEngine::generateNextPage(bool aWanted) {
    SetInvalidated(false);  // (it writes the state Invalidate resets)
    TppCustomReport* r = Report();
    const TppPageDef* def = r->PageDef();
    SetAbsolutePageNo(m_lastGenerated + 1);
    if (!m_pageCountKnown) SetAbsolutePageCount(std::max(AbsolutePageCount(), AbsolutePageNo()));
    Page()->ClearDrawCommands();
    Page()->SetPrinterSetup(r->PrinterSetup());  // each page carries its paper, orientation and margins
    m_target = aWanted ? Page() : nullptr;
    m_left = def->mmMarginLeft();
    m_right = def->mmWidth() - def->mmMarginRight();
    m_y = def->mmMarginTop();
    m_bodyTop = m_reprintTop = m_y;
    m_highestPosition = m_y;
    m_footersBottom = 0;
    m_pageBottom = PageBottom();
    m_pageEnded = false;
    m_detailOnPage = false;
    m_sliceTooShort = false;
    m_sectionTookPage = false;
    m_blankBandPlaced = false;
    m_keepOpenBreakNo = -1;
    m_pageRows.clear();
    m_pageFaults.clear();
    m_droppableHeaderUsed = 0;
    m_droppableHeaderTop = INT_MAX;
    m_titleOnPage = false;
    m_column = 1;  // the title and the page header span the page; the body's columns start below them
    if (m_keepRegenerating) {
        m_keepRegenerating = false;
    } else {
        m_keepCutPage = 0;  // cuts found on another generation of a page do not apply
        m_keepCutBreakNos.clear();
    }
    trackResetPageGroup();
    writePageProperties();
    r->DoStartPage();
    for (int i = 0; i < r->BandCount(); ++i) r->Bands(i)->NotifyNewPage();  // every component's page hook
    printPageStyles();

    if (m_stage == stTitle) {
        const std::vector<TppBand*> titles = bandsOf(int(TppBandType::btTitle));
        for (size_t i = size_t(std::max(m_titlesDone, 0)); i < titles.size(); ++i) {
            if (!printBand(titles[i])) {
                if (endShortSlice()) return;
                // A title that grows past the page (a long memo, a sub-report) goes on at
                // the top of the next page, as the summary does; one that does not fit
                // even on an empty page was named among the warnings. The page still prints
                // its headers below what the title placed, where they fit (a section in the
                // title waits for the next page and leaves room): a page with its footer has
                // its header.
                if (bodyHasContent()) {
                    printHeaders();
                    endPage();
                    return;
                }
            }
            m_titlesDone = int(i) + 1;
        }
        m_stage = stBody;
        for (TppBand* b : bandsOf(int(TppBandType::btTitle))) {
            auto* title = qobject_cast<TppTitleBand*>(b);
            if (title && title->NewPage() && title->Visible() && !m_titleNewPageDone) {
                m_titleNewPageDone = true;
                endPage();
                return;
            }
        }
    }
    printHeaders();
    m_columnTop = m_y;
    enterColumn(1);
    reprintGroupHeaders(true);

    TppGroup* const kept = r->KeepTogetherGroup();
    while (m_stage == stBody && !m_pageEnded && !Cancelled()) {
        if (m_footersPending) {
            int g = 31;
            while (!(m_footersPending & (1u << g))) --g;
            TppGroup* group = r->Groups(g);
            group->DoBeforeFooter();
            if (!printBand(group->FooterBand()) && breakGivesRoom()) {
                if (endShortSlice()) return;
                if (keepTogetherMoved(g, aWanted)) return;
                if (breakColumnOrPage()) continue;
                return;
            }
            if (group == kept) m_keepOpenBreakNo = -1;
            if (TppGroupFooterBand* footer = group->FooterBand()) footer->SetNewBreak(false);
            // Once the page count is known the pages hold their groups' final counts.
            if (!m_pageCountKnown) group->UpdateLastPage();
            group->DoAfterGroupBreak();
            m_footersPending &= ~(1u << g);
            if (!m_footersPending) {
                if (m_dataFinished) {
                    m_stage = stSummary;
                } else if (m_steppedBack) {
                    m_traversal->Next();
                    m_steppedBack = false;
                    computeRecord();
                }
            }
            continue;
        }
        if (m_headersPending) {
            int g = 0;
            while (!(m_headersPending & (1u << g))) ++g;
            TppGroup* group = r->Groups(g);
            if (group == kept && (bodyHasContent() || sliceBelowContent()) && m_keepCutPage == AbsolutePageNo() &&
                std::find(m_keepCutBreakNos.begin(), m_keepCutBreakNos.end(), group->BreakNo()) != m_keepCutBreakNos.end()) {
                // The kept instance starts in the next column or on the next page; at the top
                // of a slice below the parent's content, on the parent's next page.
                if (!bodyHasContent()) {
                    m_sliceTooShort = true;
                    endPage();
                    return;
                }
                if (breakColumnOrPage()) continue;
                return;
            }
            // A title on the page counts: a group that starts on a new page does not start
            // at the foot of the title's last page.
            if ((bodyHasContent() || (m_titleOnPage && group->NewPage() && titleHasContent())) &&
                (group->NewPage() || m_pageBottom - m_y < group->mmNewPageThreshold())) {
                endPage();
                return;
            }
            if (bodyHasContent() && r->Columns() > 1 &&
                (group->NewColumn() || m_pageBottom - m_y < group->mmNewColumnThreshold())) {
                if (breakColumnOrPage()) continue;
                return;
            }
            auto* header = qobject_cast<TppCustomBand*>(group->HeaderBand());
            if (!(header && header->BandOverFlow())) {
                // The instance starts here; a header that goes on from the page before does not
                // start it again.
                group->DoBeforeGroupBreak();
                group->DoBeforeHeader();
                group->SetFirstPageNo(AbsolutePageNo());
                group->SetFirstColumn(m_column);
            }
            const bool afterData = bodyHasContent() || sliceBelowContent();
            if (!printBand(group->HeaderBand()) && breakGivesRoom()) {
                if (endShortSlice()) return;
                if (keepTogetherMoved(g, aWanted)) return;
                if (breakColumnOrPage()) continue;
                return;
            }
            if (group == kept && afterData) m_keepOpenBreakNo = group->BreakNo();
            if (TppGroupHeaderBand* header = group->HeaderBand()) header->SetNewBreak(false);
            m_headersPending &= ~(1u << g);
            continue;
        }
        if (m_dataFinished) {
            m_stage = stSummary;
            break;
        }
        auto* detail = qobject_cast<TppDetailBand*>(r->GetBand(TppBandType::btDetail));
        if (detail && !printBand(detail) && breakGivesRoom()) {
            if (endShortSlice()) return;
            if (keepTogetherMoved(r->GroupCount(), aWanted)) return;
            if (breakColumnOrPage()) continue;
            return;
        }
        if (m_ledgerWalk >= 0 && m_traversal) {
            // Printed when the page reaches the output; a band hidden by the report, or no
            // detail band at all, leaves the record out.
            const int record = m_traversal->Bookmark();
            if (!detail || detail->LastPrintHidden()) {
                if (report::RowLedger* ledger = Ledger()) ledger->LeftOut(m_ledgerWalk, record);
            } else if (m_target) {
                m_pageRows.emplace_back(m_ledgerWalk, record);
            }
        }
        if (detail && !detail->LastPrintHidden()) ++m_detailsInColumn;
        ++m_detailPrints;
        const bool countReached = detail && detail->PrintCount() > 0 && m_detailsInColumn >= detail->PrintCount();
        if (detail && m_detailPrints < detail->BandsPerRecord()) {
            if (countReached && !breakColumnOrPage()) return;
            continue;
        }
        m_detailPrints = 0;
        advanceRecord();
        // PrintCount: after that many detail prints the column (or page) ends.
        if (countReached && m_stage == stBody && !m_dataFinished && !breakColumnOrPage()) return;
    }
    if (m_stage == stSummary && !m_pageEnded && r->Columns() > 1 && m_column > 1 && hasVisibleSummary()) {
        endPage();  // the summary starts at the left margin of a new page
        return;
    }
    if (m_stage == stSummary && !m_pageEnded) {
        m_left = def->mmMarginLeft();
        m_right = def->mmWidth() - def->mmMarginRight();
        for (TppBand* b : bandsOf(int(TppBandType::btSummary))) {
            auto* summary = qobject_cast<TppSummaryBand*>(b);
            if (summary && summary->NewPage() && summary->Visible() && !m_summaryNewPageDone && bodyHasContent()) {
                m_summaryNewPageDone = true;
                endPage();
                return;
            }
            if (!printBand(b) && breakGivesRoom()) {
                endPage();
                return;
            }
        }
        m_stage = stComplete;
    }
    if (!m_pageEnded) endPage();
}

void TppEngine::trackResetPageGroup() {
    TppCustomReport* r = Report();
    TppGroup* g = r->ResetPageNoGroup();
    if (!g) return;
    // The page where the title starts, or one that starts with the group's header (not one
    // going on from the page before), is the first page of the group's instance: the page
    // header counts on it already.
    const int index = r->IndexOfGroup(g);
    auto* header = qobject_cast<TppCustomBand*>(g->HeaderBand());
    const bool startsInstance = m_stage == stBody && !m_dataFinished && !m_footersPending && index >= 0 && index < 32 &&
                                (m_headersPending & (1u << index)) && !(header && header->BandOverFlow());
    // A title going on from the page before (a long memo) does not start it again: the
    // pages before the group's first header are numbered among themselves.
    const bool titleStarts = m_stage == stTitle && AbsolutePageNo() == 1;
    if (titleStarts || startsInstance) g->SetFirstPageNo(AbsolutePageNo());
    // Every page found (the summary's too) is a page of the instance in progress.
    if (!m_pageCountKnown) g->UpdateLastPage();
}

bool TppEngine::titleHasContent() const {
    for (TppBand* b : bandsOf(int(TppBandType::btTitle))) {
        if (!b->Visible()) continue;
        for (int i = 0; i < b->ObjectCount(); ++i)
            if (b->Objects(i)->Visible()) return true;
    }
    return false;
}

bool TppEngine::endShortSlice() {
    if (!m_sliceTooShort) return false;
    endPage();
    return true;
}

bool TppEngine::keepTogetherMoved(int aGroupLevel, bool aWanted) {
    TppCustomReport* r = Report();
    TppGroup* kept = r->KeepTogetherGroup();
    if (!kept || m_keepOpenBreakNo < 0 || aGroupLevel < r->IndexOfGroup(kept)) return false;
    // A section inside the group printed its page here: the page is the section's, and the
    // group cannot leave it. Made again, the page would restore the section's state from
    // before its page while the page still ends as the section's (an empty page in place of
    // the section's, and what the page printed in its place lost).
    if (m_sectionTookPage || OnSectionPageEnd) return false;
    // Moving the group means making the page again from the state it started with: the
    // report's page cache has it, and a sub-report keeps its child's state at the start of
    // each child page. Without it the group splits at the page's foot.
    if (!OnPageStart) return false;
    if (m_keepCutPage != AbsolutePageNo()) m_keepCutBreakNos.clear();
    m_keepCutPage = AbsolutePageNo();
    m_keepCutBreakNos.push_back(m_keepOpenBreakNo);
    m_keepOpenBreakNo = -1;
    CallHook(OnPageStart);  // every object back to its state at the end of the page before
    m_keepRegenerating = true;
    generateNextPage(aWanted);
    return true;
}

void TppEngine::advanceRecord() {
    TppCustomReport* r = Report();
    const quint32 allGroups = r->GroupCount() >= 32 ? 0xFFFFFFFFu : ((1u << r->GroupCount()) - 1u);
    if (!m_traversal || r->AutoStop()) {
        m_dataFinished = true;
        m_footersPending = allGroups;
        if (!m_footersPending) m_stage = stSummary;
        return;
    }
    m_traversal->Next();
    if (m_traversal->AtEnd()) {
        m_traversal->Prior();  // footers show the last record
        m_dataFinished = true;
        m_footersPending = allGroups;
        if (!m_footersPending) m_stage = stSummary;
        return;
    }
    int outermost = -1;
    for (int g = 0; g < r->GroupCount(); ++g) {
        TppGroup* group = r->Groups(g);
        group->SetBreaking(false);
        group->CheckBreak();
        if (group->Breaking() && outermost < 0) outermost = g;
    }
    if (outermost < 0) {
        computeRecord();
        return;
    }
    const quint32 broken = allGroups & ~((1u << outermost) - 1u);
    m_footersPending = broken;
    m_headersPending = broken;
    m_traversal->Prior();  // footers show the last record of the group
    m_steppedBack = true;
}

void TppEngine::computeRecord() {
    TppCustomReport* r = Report();
    if (m_ledgerWalk >= 0 && m_traversal)
        if (report::RowLedger* ledger = Ledger()) ledger->Traversed(m_ledgerWalk, m_traversal->Bookmark());
    for (int i = 0; i < r->BandCount(); ++i) {
        TppBand* b = r->Bands(i);
        for (int k = 0; k < b->ObjectCount(); ++k)
            if (b->Objects(k)->HasComputeState()) b->Objects(k)->Compute();
    }
    ppSendEventNotify(this, this, report::ciEnginePipelinesTraversed, nullptr);
}

int TppEngine::columnLeft(int aColumn) const {
    const TppCustomReport* r = Report();
    const TppPageDef* def = r->PageDef();
    const QStringList positions = r->mmColumnPositions();
    // (Within the stored lengths' bound, computed wide: a column far past the page does not
    // fit, and what is added to its left stays within an int.)
    if (positions.isEmpty())
        return int(std::clamp<qint64>(def->mmMarginLeft() + qint64(aColumn - 1) * r->mmColumnWidth(),
                                      -report::kMaxStoredLength, report::kMaxStoredLength));
    if (aColumn > positions.size()) throw EDataError(report::MessageText(43, {QString::number(aColumn)}));
    bool ok = false;
    const int left = positions.at(aColumn - 1).trimmed().toInt(&ok);
    if (!ok) throw EDataError(report::MessageText(42, {QString::number(aColumn)}));
    return report::BoundedLength(left);
}

bool TppEngine::columnFits(int aColumn) const {
    const TppCustomReport* r = Report();
    const TppPageDef* def = r->PageDef();
    const int limit = def->mmWidth() - def->mmMarginRight();
    const int left = columnLeft(aColumn);
    return r->mmColumnPositions().isEmpty() ? left + r->mmColumnWidth() <= limit : left <= limit;
}

void TppEngine::enterColumn(int aColumn) {
    TppCustomReport* r = Report();
    const TppPageDef* def = r->PageDef();
    m_column = aColumn;
    m_y = m_columnTop;
    m_detailsInColumn = 0;
    if (r->Columns() > 1) {
        m_left = columnLeft(aColumn);
        m_right = m_left + r->mmColumnWidth();
        r->DoStartColumn();
    } else {
        m_left = def->mmMarginLeft();
        m_right = def->mmWidth() - def->mmMarginRight();
    }
    for (TppBand* b : bandsOf(int(TppBandType::btColumnHeader))) {
        printBand(b);
        if (auto* band = qobject_cast<TppCustomBand*>(b)) band->ResetOverFlow();
    }
    m_bodyTop = m_reprintTop = m_y;
}

void TppEngine::printColumnFooters() {
    for (TppBand* b : bandsOf(int(TppBandType::btColumnFooter)))
        if (auto* band = qobject_cast<TppCustomBand*>(b)) {
            if (const int used = band->GenerateBand(m_left, m_pageBottom, m_right, m_pageBottom + b->mmHeight(), m_target); used > 0)
                m_footersBottom = std::max(m_footersBottom, m_pageBottom + used);
            band->ResetOverFlow();
        }
    if (Report()->Columns() > 1) Report()->DoEndColumn();
}

bool TppEngine::nextColumn() {
    TppCustomReport* r = Report();
    if (r->Columns() <= 1 || m_column >= r->Columns()) return false;
    if (r->mmColumnPositions().isEmpty() || m_column < r->mmColumnPositions().size()) {
        if (!columnFits(m_column + 1)) return false;
    } else {
        columnLeft(m_column + 1);  // no position for the next column: text 43
    }
    printColumnFooters();
    enterColumn(m_column + 1);
    reprintGroupHeaders(false);
    return true;
}

void TppEngine::reprintGroupHeaders(bool aPageStart) {
    TppCustomReport* r = Report();
    // A page or column that starts with a group footer (footers print innermost first): the
    // headers of that group and of the groups around it are the ones in progress; inner
    // groups have ended. The footer's own header prints only with HeaderForOrphanedFooter.
    int orphaned = -1;
    if (m_footersPending)
        for (int g = std::min(r->GroupCount(), 32) - 1; g >= 0 && orphaned < 0; --g)
            if (m_footersPending & (1u << g)) orphaned = g;
    m_reprintTop = m_y;  // where a band finding no room below the reprint takes its room back from
    for (int g = 0; g < r->GroupCount() && m_stage == stBody; ++g) {
        TppGroup* group = r->Groups(g);
        const bool inProgress = orphaned >= 0 ? g < orphaned || (g == orphaned && group->HeaderForOrphanedFooter())
                                              : !(m_headersPending & (1u << g)) && !m_dataFinished;
        if (!inProgress) continue;
        const bool laterPage = AbsolutePageNo() > group->FirstPageNo();
        const bool onPage = aPageStart && group->ReprintOnSubsequentPage() && laterPage;
        const bool inColumn = r->Columns() > 1 && group->ReprintOnSubsequentColumn() &&
                              (laterPage || (AbsolutePageNo() == group->FirstPageNo() && m_column > group->FirstColumn()));
        if (!onPage && !inColumn) continue;
        // A reprint is no new instance, even when the next instance's break is pending.
        TppGroupHeaderBand* header = group->HeaderBand();
        const bool newBreak = header && header->NewBreak();
        if (header) header->SetNewBreak(false);
        printBand(header);
        if (header) header->SetNewBreak(newBreak);
        if (auto* header = qobject_cast<TppCustomBand*>(group->HeaderBand())) header->ResetOverFlow();  // a reprint is not continued
    }
    m_bodyTop = m_y;  // a reprinted header is not data: a band that does not fit below it moves on
}

bool TppEngine::hasVisibleSummary() const {
    for (TppBand* b : bandsOf(int(TppBandType::btSummary)))
        if (b->Visible()) return true;
    return false;
}

bool TppEngine::breakColumnOrPage() {
    // A section's page is the whole page: its next page is the parent's next page, never
    // the next column of the page it replaces. So for a slice of that page (a child whose
    // band holds the section, at any depth): what it printed in a later column would lie on
    // the page the section replaces, and be lost with it.
    if (!OnSectionPageEnd && !m_sectionTookPage && nextColumn()) return true;
    endPage();
    return false;
}

void TppEngine::endPage() {
    SetInvalidated(false);  // (it writes the state Invalidate resets)
    m_pageEnded = true;
    TppCustomReport* r = Report();
    const TppPageDef* def = r->PageDef();
    // A slice ended because its first band found no room holds nothing of the child: the
    // child's page is made again on the parent's next page. Its footers are not laid out at
    // its foot (a slice shorter than they are would place them above its top).
    const bool slicePassed = m_sliceTooShort && !bodyHasContent();
    if (!slicePassed) printColumnFooters();
    else if (r->Columns() > 1) r->DoEndColumn();
    m_left = def->mmMarginLeft();
    m_right = def->mmWidth() - def->mmMarginRight();
    if (!slicePassed) printFooters();
    CallHook(OnEndPage);  // the report fires OnEndPage and checks its page limit
    if (m_pageLimitHit) m_stage = stComplete;
    if (m_stage == stComplete) {
        m_pageCountKnown = true;
        SetAbsolutePageCount(AbsolutePageNo());
        if (m_target) removeLastPageBands();
        RemovePassState(esFirstPass);
        ppSendEventNotify(this, this, report::ciEngineReportEnd, nullptr);
        if (m_ledgerWalk >= 0 && !m_pageLimitHit)
            if (report::RowLedger* ledger = Ledger()) ledger->Finished(m_ledgerWalk);
    }
    if (AbsolutePageNo() > m_cachedPages) {
        CallHook(OnSaveCache);
        m_cachedPages = AbsolutePageNo();
    }
    m_lastGenerated = AbsolutePageNo();
    writePageProperties();
    Page()->SetPassedOver(!m_target);
    if (m_target && m_sliceCut) dropBelowSlice();
    if (m_target && report::RowLedger::Checking() && !m_sliceCut) {
        // Nothing of the page lies in its margins, nor (but its footers) below its body (a
        // box's content is checked where it lands, on its parent's page).
        NoteComponentFaults(report::ComponentLedger::CheckPageBounds(*Page(), *def, m_pageBottom, mainEngine()->Warnings()));
    }
    const bool sectionPage = bool(OnSectionPageEnd);
    if (OnSectionPageEnd) {
        const Hook sectionEnd = std::move(OnSectionPageEnd);
        OnSectionPageEnd = nullptr;
        sectionEnd();
    }
    // A page given nothing of the body is no page the report asked for (a section's page is
    // judged by the section's engine, which made it).
    if (m_target && report::RowLedger::Checking() && !m_pageSlice && !sectionPage && !m_blankBandPlaced &&
        !(AbsolutePageNo() == 1 && m_stage == stComplete) && !report::ComponentLedger::HoldsBody(*Page()))
        m_pageFaults << QStringLiteral("page %1: the page of %2 holds nothing but its page bands")
                            .arg(mainEngine()->AbsolutePageNo())
                            .arg(Report()->Name());
    if (m_target && m_ledger) {
        // The main report's page goes to the output: its rows are printed.
        for (const auto& [walk, record] : m_pageRows) m_ledger->Printed(walk, record);
        m_pageRows.clear();
        m_componentLedger.Add(m_pageFaults);
        m_pageFaults.clear();
        ++m_ledgerPagesOut;
    }
    if (m_target) CallHook(OnPageReady);
    Q_UNUSED(r);
}

void TppEngine::dropBelowSlice() {
    // A box prints what it holds: what its child placed wholly below the box is not drawn
    // (it would lie over what follows the box on the parent's page).
    const int bottom = Report()->PageDef()->mmHeight() - Report()->PageDef()->mmMarginBottom();
    deleteDrawCommands(*Page(), [bottom](const TppDrawCommand* c) { return c->Top() >= bottom; });
}

bool TppEngine::dropReprintedHeaders() {
    if (m_bodyTop <= m_reprintTop) return false;
    if (m_target) {
        // What the reprint drew: everything of this column from its top down to the body's,
        // but the page bands and the page style (drawn over the whole page).
        deleteDrawCommands(*m_target, [this](const TppDrawCommand* c) {
            return !qobject_cast<TppPageBand*>(c->Band()) && !qobject_cast<TppPageStyle*>(c->Band()) &&
                   c->Top() >= m_reprintTop && c->Top() < m_bodyTop && c->Left() >= m_left && c->Left() < m_right;
        });
    }
    m_y = m_bodyTop = m_reprintTop;
    return true;
}

void TppEngine::removeLastPageBands() {
    deleteDrawCommands(*Page(), [](const TppDrawCommand* c) {
        const auto* band = qobject_cast<TppPageBand*>(c->Band());
        return band && !band->PrintOnLastPage();
    });
    // What lay below the headers moves up by the height they used on the page (a dynamic
    // header uses less than its design height); what lay above them (a title, printed
    // first) stays.
    const int shift = m_droppableHeaderUsed;
    if (shift <= 0) return;
    for (int i = 0; i < Page()->GetDrawCommandCount(); ++i) {
        TppDrawCommand* c = Page()->GetDrawCommand(i);
        if (qobject_cast<TppFooterBand*>(c->Band()) || qobject_cast<TppPageStyle*>(c->Band())) continue;
        if (c->Top() < m_droppableHeaderTop) continue;
        c->SetTop(c->Top() - shift);
    }
}

void TppEngine::writePageProperties() {
    SetInvalidated(false);  // (it writes the state Invalidate resets)
    TppPage* page = Page();
    TppCustomReport* r = Report();
    page->SetAbsolutePageNo(AbsolutePageNo());
    page->SetAbsolutePageCount(AbsolutePageCount());
    page->SetDocumentName(r->GetMainReport() ? r->GetMainReport()->DocumentName() : r->DocumentName());
    page->SetFirstPage(AbsolutePageNo() == 1);
    page->SetLanguageIndex(r->LanguageIndex());
    page->SetLastPage(m_stage == stComplete && AbsolutePageNo() == AbsolutePageCount());
    page->SetPassSetting(r->PassSetting());
    page->SetPageNo(GetPageNo());
    page->SetPageCount(GetPageCount());
    page->SetPrintDateTime(PrintDateTime());
    // A section taking the page marks it again (its numbers, its own print job).
    page->SetPageNumbering(QString());
    page->SetSeparateJob(QString());
    if (TppGroup* g = r->ResetPageNoGroup()) page->SetControlGroupBreakNo(g->BreakNo());
}

bool TppEngine::pipelineAtEnd() const { return !m_traversal || m_traversal->AtEnd(); }

// Cache --------------------------------------------------------------------------------------

void TppEngine::SaveToCache(int aPageNo) {
    // The values little-endian one after another, as RestoreFromCache reads them with a
    // data stream; packed by hand, as this runs at every page's end.
    QByteArray record(kCacheRecordSize, '\0');
    char* at = record.data();
    const auto put32 = [&at](quint32 v) {
        qToLittleEndian(v, at);
        at += 4;
    };
    const auto put8 = [&at](bool v) { *at++ = char(v ? 1 : 0); };
    put32(quint32(qint32(m_stage)));
    put8(m_dataFinished);
    put8(m_steppedBack);
    put32(quint32(m_headersPending));
    put32(quint32(m_footersPending));
    put32(quint32(qint32(m_detailPrints)));
    put8(m_titleNewPageDone);
    put8(m_summaryNewPageDone);
    put32(quint32(qint32(m_traversal ? m_traversal->Bookmark() : -1)));
    put32(quint32(qint32(AbsolutePageCount())));
    put8(m_pageLimitHit);
    put32(quint32(qint32(m_titlesDone)));
    WriteCacheRecord(aPageNo, record);
}

void TppEngine::RestoreFromCache(int aPageNo) {
    SetInvalidated(false);  // (it writes the state Invalidate resets)
    QByteArray record;
    if (!ReadCacheRecord(aPageNo, record)) return;
    QDataStream in(record);
    in.setByteOrder(QDataStream::LittleEndian);
    qint32 stage, detailPrints, bookmark, pageCount, titlesDone = 0;
    quint8 dataFinished, steppedBack, titleDone, summaryDone, limitHit;
    quint32 headers, footers;
    in >> stage >> dataFinished >> steppedBack >> headers >> footers >> detailPrints >> titleDone >> summaryDone >> bookmark >>
        pageCount >> limitHit >> titlesDone;
    m_titlesDone = titlesDone;
    m_stage = Stage(stage);
    m_dataFinished = dataFinished != 0;
    m_steppedBack = steppedBack != 0;
    m_headersPending = headers;
    m_footersPending = footers;
    m_detailPrints = detailPrints;
    m_titleNewPageDone = titleDone != 0;
    m_summaryNewPageDone = summaryDone != 0;
    m_pageLimitHit = limitHit != 0;
    if (!m_pageCountKnown) SetAbsolutePageCount(pageCount);
    if (m_traversal && bookmark >= 0) {
        m_traversal->GotoBookmark(bookmark);
        TppCustomReport* r = Report();
        // Break values are those of the record after the one printed last.
        if (m_steppedBack) m_traversal->Next();
        for (int g = 0; g < r->GroupCount(); ++g) r->Groups(g)->InitBreakValues();
        if (m_steppedBack) m_traversal->Prior();
    }
}

// Row ledger ---------------------------------------------------------------------------------

report::RowLedger* TppEngine::Ledger() {
    if (!report::RowLedger::Checking()) return nullptr;
    TppCustomReport* main = Report()->GetMainReport();
    if (!main || main == Report()) {
        if (PrintingSubReport()) return nullptr;  // a child report without its parent
        if (!m_ledger) m_ledger = std::make_unique<report::RowLedger>();
        return m_ledger.get();
    }
    auto* mainEngine = qobject_cast<TppEngine*>(main->Engine());
    return mainEngine && mainEngine != this ? mainEngine->Ledger() : nullptr;
}

void TppEngine::ledgerStart() {
    m_ledgerWalk = -1;
    m_pageRows.clear();
    m_pageFaults.clear();
    report::RowLedger* ledger = Ledger();
    if (!ledger) return;
    const bool main = m_ledger.get() == ledger;
    if (main) {
        ledger->Clear();
        m_componentLedger.Clear();
    }
    if (!m_traversal) return;
    const QString key = main ? QString() : (m_ledgerKey.isEmpty() ? QString::asprintf("%p", static_cast<void*>(this)) : m_ledgerKey);
    m_ledgerWalk = ledger->Started(key, main ? QString() : (m_ledgerName.isEmpty() ? Report()->Name() : m_ledgerName));
}

void TppEngine::SetLedgerWalk(const QString& aKey, const QString& aName) {
    m_ledgerKey = aKey;
    m_ledgerName = aName;
    if (!m_traversal || m_ledger) return;
    if (report::RowLedger* ledger = Ledger())
        if (const int walk = ledger->WalkOf(aKey); walk >= 0) m_ledgerWalk = walk;
}

void TppEngine::ExcuseLedgerWalk() {
    if (m_ledgerWalk < 0) return;
    if (report::RowLedger* ledger = Ledger()) ledger->Excused(m_ledgerWalk);
}

void TppEngine::judgeLedger() {
    // Only a complete job of the main report, every page of it handed on in this request.
    if (!m_ledger || Cancelled() || m_stage != stComplete || m_pageLimitHit || m_ledgerPagesOut < AbsolutePageCount()) return;
    const QStringList lost = m_ledger->Lost();
    for (const QString& line : lost) {
        AddWarning(QStringLiteral("Rows lost: ") + line);
        qCritical("Row ledger: %s: %s", qPrintable(Report()->Name()), qPrintable(line));
    }
    for (const QString& fault : m_componentLedger.Faults()) {
        AddWarning(QStringLiteral("Components lost: ") + fault);
        qCritical("Component ledger: %s: %s", qPrintable(Report()->Name()), qPrintable(fault));
    }
}

const TppCustomEngine* TppEngine::mainEngine() const {
    const TppCustomReport* main = Report()->GetMainReport();
    return main && main->Engine() ? main->Engine() : this;
}

void TppEngine::NoteComponentFaults(const QStringList& aFaults) {
    // Named by the page of the job they are on (a child's page is a slice of its parent's).
    for (const QString& fault : aFaults)
        m_pageFaults << QStringLiteral("page %1: %2 of %3").arg(mainEngine()->AbsolutePageNo()).arg(fault, Report()->Name());
}
