#pragma once

#include "report/model/custom_engine.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>

#include <vector>

class TppBand;
class TppDataPipeline;
class TppCustomBand;
class TppGroup;
class TppPageRequest;
class TppPageStyle;

#include "report/model/component_ledger.h"
#include "report/model/row_ledger.h"

namespace report {
class RecordTraversal;
}

/// The page engine: turns its report into pages, one request at a time. It walks the
/// report's pipeline (through report::RecordTraversal), prints the title, page styles,
/// headers, group headers, details, group footers, summary and footers band by band, breaks
/// pages where a band does not fit, and hands every page to the report (PageReady).
///
/// Generation state per run: stage (title, body, summary, complete), the record position,
/// the group headers and footers still to print, the detail prints of the current record.
/// It is saved at the end of every page (and as page 0 at the start) through the report's
/// page cache, so any page can be generated again from the end of the page before it, in
/// any order, and comes out the same as in a straight run.
///
/// Columns: bands that print in a column (group bands, details, column headers and footers)
/// fill the report's columns left to right, each from the top of the body; the others span
/// the page.
///
/// Keep-together: when an instance of the report's keep-together group starts on a page
/// (or column) that already has data, and a band of it or of an inner level does not fit
/// there, the page is generated again from the state saved at the end of the page before,
/// this time ending the column or page just before that instance's header. A group that
/// starts at the top of a page or column is not moved again.
///
/// A band that overflows (a stretchable with more content than room) counts as not fitting
/// after printing what fits: the engine breaks the column or page and prints it again,
/// which continues it. A pipeline with SkipWhenNoRecords and no records yields no page.
class TppEngine : public TppCustomEngine {
    Q_OBJECT
public:
    static constexpr int kCacheRecordSize = 48;

    explicit TppEngine(TppCustomReport* aReport, TComponent* AOwner = nullptr);
    ~TppEngine() override;

    int CacheRecordSize() const override { return kCacheRecordSize; }
    /// How often the detail band has printed for the current record (BandsPerRecord).
    int DetailPrints() const { return m_detailPrints; }
    void SaveToCache(int aPageNo) override;
    void RestoreFromCache(int aPageNo) override;

    void Init() override;
    void Invalidate() override;
    void Stop() override;
    void PageLimitReached() override;
    /// Generates the pages a request asks for (and the pages before them that are not yet
    /// known), handing each wanted page to the report. A request while busy is ignored.
    void RequestPages(QObject* aPageRequest) override;
    int GetPageNo() const override;
    int GetPageCount() const override;
    int PageBottom() const override;
    int CurrentColumn() const override { return m_column; }

    bool PageCountKnown() const { return m_pageCountKnown; }
    bool ReportComplete() const { return m_stage == stComplete; }
    /// The highest page whose state is in the page cache (-1: none).
    int CachedPageCount() const { return m_cachedPages; }

    // Driven by a sub-report, page by page: the sub-report keeps this engine's run state in
    // its own page-cache records and answers the engine's cached pages itself.
    void SetCachedPageCount(int aCount) {
        m_cachedPages = aCount;
        SetInvalidated(false);
    }
    void SetPageCountKnown(bool aKnown) {
        m_pageCountKnown = aKnown;
        SetInvalidated(false);
    }
    bool Initialized() const { return m_initialized; }
    /// Counts the runs this engine started (each Init that prepared one): the components of
    /// the report tell a new run of the main report from a child report starting again
    /// within it.
    int RunNo() const { return m_runNo; }
    /// The pages from aPageNo on are made again at their next request, from the state saved
    /// at the end of the page before; the page count is found again.
    void RegenerateFrom(int aPageNo);
    bool DataFinished() const { return m_dataFinished; }
    bool BodyHasContent() const { return bodyHasContent(); }
    /// Something took room on the page above the body's next band: body content, or a title.
    bool PageHasContent() const { return bodyHasContent() || m_titleOnPage; }
    /// Added to the page numbers (a section continuing its parent's numbering).
    void SetPageNoOffset(int aOffset) { m_pageNoOffset = aOffset; }
    /// The page count an earlier generation of the same pages found (a section printed again
    /// in a report's second pass, or one of its pages made again once it had ended): the
    /// page count the pages show is at least that; 0 for none. Only what the pages show
    /// changes: the pages generated are the same.
    void SetPageCountFound(int aCount) { m_pageCountFound = aCount; }
    /// The lowest position the bands of the last page reached (mm-thousandths).
    int HighestPosition() const { return m_highestPosition; }
    /// The lowest position anything of the last page was drawn at: its body's bands, and the
    /// footers and column footers drawn at its foot (mm-thousandths). What holds the page as
    /// a slice of its own (a child's, a box's) takes room down to here.
    int DrawnBottom() const { return std::max(m_highestPosition, m_footersBottom); }
    /// The pages are slices of a parent report's pages (a child sub-report's room): a band
    /// is not refused for being taller than a slice. With aMayGrow the next slice is taller
    /// (the parent continues on a new page): a band that does not fit on an empty slice then
    /// ends the page without it (SliceTooShort), instead of running over its bottom.
    void SetPageSlice(bool aSlice, bool aMayGrow) {
        m_pageSlice = aSlice;
        m_sliceMayGrow = aSlice && aMayGrow;
    }
    /// The slice is a box that cuts its child (a fixed box, or a child in a band of fixed
    /// height): what the child places wholly below it is not drawn.
    void SetSliceCut(bool aCut) { m_sliceCut = aCut; }
    /// The slice is a box in the parent's page body (a fixed box traversing all data): a
    /// band taller than the whole box runs on below it, named among the warnings, as on a
    /// page, rather than being left out; below a child's slice lies the parent's footer.
    void SetSliceSpills(bool aSpills) { m_sliceSpills = aSpills; }
    /// The last page ended because its first band did not fit on the slice.
    bool SliceTooShort() const { return m_sliceTooShort; }
    /// The page is a slice that the parent's next page makes taller: content that finds no
    /// room on it is not too tall for a page, it waits for that page.
    bool SliceMayGrow() const { return m_sliceMayGrow; }
    /// Whether group headers reprinted at the top of this column stand above the band being
    /// generated with nothing else of the body: a band finding no room at all below them takes
    /// their room, so a stretchable that finds no line of room there waits for it.
    bool ReprintMayGiveWay() const { return m_bodyTop > m_reprintTop && !bodyHasContent(); }
    /// Called once at the end of the current page, after its numbers are written and before
    /// it is handed on (a section sub-report puts its own page in its place); then cleared.
    Hook OnSectionPageEnd;

    // Row ledger (kept while report::RowLedger::Checking()). The main report's engine owns
    // the ledger of the run; a child report's engine writes into its main report's.
    /// The walk a child run is entered under (the sub-report's key and name), set by the
    /// sub-report before it drives this engine: a child restored to another print's state
    /// (a page made again) writes into that print's walk.
    void SetLedgerWalk(const QString& aKey, const QString& aName);
    /// The child run stops by a rule, or with a failure already named among the warnings.
    void ExcuseLedgerWalk();
    /// The rows of the page just generated (taken: a sub-report moves them with the draw
    /// commands to its parent's page).
    report::PageRows TakePageRows() { return std::exchange(m_pageRows, {}); }
    void AddPageRows(const report::PageRows& aRows) { m_pageRows.insert(m_pageRows.end(), aRows.begin(), aRows.end()); }
    /// The ledger of the run this engine takes part in (null while not checking).
    report::RowLedger* Ledger();
    /// Component ledger: faults found on the page being generated (a band instance that
    /// ended with a component not drawn whole); they go with the page as its rows do.
    void NoteComponentFaults(const QStringList& aFaults);
    report::PageFaults TakePageFaults() { return std::exchange(m_pageFaults, {}); }
    /// Component ledger: a body band that holds no visible component took room on the page
    /// (a slice's, noted on the page it lands on): the design's empty band is what prints.
    bool BlankBandPlaced() const { return m_blankBandPlaced; }
    void NoteBlankBandPlaced() { m_blankBandPlaced = true; }
    void AddPageFaults(const report::PageFaults& aFaults) { m_pageFaults += aFaults; }

private:
    enum Stage { stTitle = 0, stBody = 1, stSummary = 2, stComplete = 3 };

    void requestPage(int aPageNo, bool aWanted);
    void generateNextPage(bool aWanted);
    /// Generates a band at the current position; answers false when it did not fit or
    /// overflowed (then it continues after the break).
    bool printBand(TppBand* aBand);
    /// Names, as a warning of the run, what of a band could not be placed on an empty page.
    void noteUnplaced(TppCustomBand* aBand);
    /// Names, as a warning of the run, a band printed over the page's foot (taller than the
    /// room an empty page has for it).
    void noteOverBottom(TppCustomBand* aBand);
    void printPageStyles();
    void printHeaders();
    void printFooters();
    void endPage();
    void removeLastPageBands();
    /// Deletes the draw commands of the page lying wholly below a cut slice.
    void dropBelowSlice();
    /// Takes back the group headers reprinted at the top of this column (nothing else of the
    /// body lies below them): answers whether they took room.
    bool dropReprintedHeaders();
    /// After a band of level aGroupLevel (the detail: the group count) did not fit: when the
    /// keep-together instance started on this page after data, generates the page again so
    /// that it moves as a whole, and answers true.
    bool keepTogetherMoved(int aGroupLevel, bool aWanted);
    void advanceRecord();
    /// The current record is taken into every running calculation.
    void computeRecord();
    bool pipelineAtEnd() const;
    void writePageProperties();
    /// The first and last page of the instance of the report's ResetPageNo group, at the
    /// start of a page.
    void trackResetPageGroup();
    /// A visible title band holds a visible component (an empty title band is no content).
    bool titleHasContent() const;
    bool bodyHasContent() const { return m_y > m_bodyTop; }
    /// A band that did not finish here may finish after a column or page break: something
    /// lies above it on the page (earlier columns count), or the slice waits for the
    /// parent's next page. Else a break would not give it more room.
    bool breakGivesRoom() const { return PageHasContent() || m_sliceTooShort || m_column > 1; }
    /// At the top of the first column of a slice that has the parent's content above it
    /// (the parent's next page gives more room).
    bool sliceBelowContent() const { return m_sliceMayGrow && m_column == 1 && !bodyHasContent(); }
    /// Left edge of column n (from 1); raises text 43 when ColumnPositions has no entry.
    int columnLeft(int aColumn) const;
    bool columnFits(int aColumn) const;
    /// Puts the body area in column n and prints the column headers there.
    void enterColumn(int aColumn);
    /// Ends the current column; answers false when no further column fits on this page.
    bool nextColumn();
    void printColumnFooters();
    /// Prints again the headers of the groups in progress that repeat at the top of a page
    /// (aPageStart) or of a later column.
    void reprintGroupHeaders(bool aPageStart);
    bool hasVisibleSummary() const;
    /// Moves on after a band that did not fit: the next column, else a new page. Answers
    /// true when the band may be tried again on this page.
    bool breakColumnOrPage();
    std::vector<TppBand*> bandsOf(int aBandType) const;
    bool pageStyleSelected(const TppPageStyle* aStyle) const;

    /// The engine of the main report (this one for the main report or a report on its own).
    const TppCustomEngine* mainEngine() const;
    /// Closes the records the engine walks, unless their pipeline is already freed.
    void closeTraversal();
    /// After a band that did not fit: when the page is a slice too short for it, ends the
    /// page and answers true.
    bool endShortSlice();

    report::RecordTraversal* m_traversal = nullptr;
    /// The pipeline behind m_traversal: a pipeline freed before the engine clears it.
    QPointer<TppDataPipeline> m_traversalPipeline;
    /// The detail band's own pipeline (when it differs from the report's) and the walk
    /// over both that m_traversal then points to.
    QPointer<TppDataPipeline> m_detailPipeline;
    std::unique_ptr<report::RecordTraversal> m_masterDetail;
    bool m_initialized = false;
    bool m_pageCountKnown = false;
    int m_cachedPages = -1;
    int m_lastGenerated = 0;
    bool m_restorePending = false;  ///< the objects' state is not that of the end of m_lastGenerated
    // Run state (cached per page).
    Stage m_stage = stTitle;
    bool m_dataFinished = false;
    bool m_steppedBack = false;
    quint32 m_headersPending = 0;  ///< bit g: the header of group g is still to print
    quint32 m_footersPending = 0;  ///< bit g: the footer of group g is still to print
    int m_detailPrints = 0;
    bool m_titleNewPageDone = false;
    bool m_summaryNewPageDone = false;
    bool m_groupsStarted = false;
    int m_titlesDone = 0;  ///< title bands printed to their end
    // Page state.
    TppPage* m_target = nullptr;  ///< the page when wanted, else null (layout only)
    int m_left = 0, m_right = 0, m_y = 0, m_bodyTop = 0, m_pageBottom = 0;
    bool m_pageEnded = false;
    bool m_detailOnPage = false;  ///< a detail printed on this page (its PrintPosition is used)
    bool m_titleOnPage = false;   ///< a title took room on this page: it is not an empty page
    int m_droppableHeaderUsed = 0;  ///< height the headers left off the last page used on this page
    int m_droppableHeaderTop = 0;   ///< where the first of them printed (INT_MAX: none)
    int m_detailsInColumn = 0;    ///< detail prints in this column (the detail's PrintCount)
    int m_column = 1;
    int m_columnTop = 0;
    int m_reprintTop = 0;  ///< where the group headers reprinted in this column start
    int m_highestPosition = 0;
    int m_footersBottom = 0;  ///< the lowest bottom the page's footers and column footers drew at
    int m_pageNoOffset = 0;
    int m_runNo = 0;
    int m_pageCountFound = 0;
    bool m_pageLimitHit = false;
    bool m_pageSlice = false;
    bool m_sliceMayGrow = false;
    bool m_sliceCut = false;
    bool m_sliceSpills = false;
    bool m_sliceTooShort = false;  ///< page state: a band did not fit on the empty slice
    bool m_sectionTookPage = false;  ///< page state: a section (at any depth) printed its page in a band here
    bool m_blankBandPlaced = false;  ///< page state (while checking): a body band without a visible component took room
    // Keep-together (page state): the break number of the kept instance that started after
    // data on this page and has not ended yet (-1: none), and the instances that start in
    // the next column or on the next page when this page is generated again. Every instance
    // found not to fit is added, so a page is generated again at most once per instance.
    int m_keepOpenBreakNo = -1;
    int m_keepCutPage = 0;
    std::vector<int> m_keepCutBreakNos;
    bool m_keepRegenerating = false;
    // Row ledger.
    void ledgerStart();
    void judgeLedger();
    std::unique_ptr<report::RowLedger> m_ledger;  ///< the main report's engine only
    QString m_ledgerKey, m_ledgerName;
    int m_ledgerWalk = -1;
    report::PageRows m_pageRows;  ///< rows printed on the page being generated
    report::PageFaults m_pageFaults;  ///< component faults of the page being generated
    report::ComponentLedger m_componentLedger;  ///< the main report's engine only
    int m_ledgerPagesOut = 0;     ///< pages handed on in the request being judged
};
