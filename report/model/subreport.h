#pragma once

#include "report/model/stretchable.h"

#include <QPointer>
#include <QStringList>

#include <map>
#include <memory>

class TppCacheManager;
class TppChildReport;
class TppDrawCommand;
class TppEngine;
class TppPage;
class TppPrinterSetup;

/// A component that owns a whole report (a TppChildReport) and prints it inside its parent
/// report, driving the child's engine one page at a time with single-page requests:
/// - pbChild: the child's pages are poured into the sub-report's area, continuing at the top
///   of its area on the following parent pages until the child report is complete;
/// - pbSection: every child page becomes a whole page of the output, with the child's own
///   page setup and (with ResetPageNo) its own page numbers; it starts on a new page when the
///   parent page already holds content;
/// - pbFixed: only the child's first page prints, into the design box; a box that does not
///   fit moves to the next page.
///
/// The child's run state lives in the sub-report's page-cache record and in a cache of the
/// child report's objects kept by the sub-report, under the parent's page numbers, so a parent
/// page generated on its own comes out the same as in a straight run.
///
/// Drill-down (pbChild and pbFixed): with a DrillDownComponent in the same band, every print
/// of the sub-report (an instance, keyed by its expansion key) prints collapsed, taking no
/// room, until the user clicks that print's drill-down component in the preview; the click
/// expands it (or collapses it again) and the report's pages are made again from the
/// clicked page. ExpandAll prints every instance expanded. The expansions hold for the
/// report's later runs (printing from the preview prints what it shows).
///
/// A section's pages (pbSection) show its own page numbers with ResetPageNo. Once a section has
/// ended, its page count holds for every page of it made again in the same run: in a report's
/// second pass, and when one of its pages is asked for again, each page shows the section's
/// whole count ("Page 1 of 3", not "Page 1 of 1" as the first pass knew it). With
/// NewPrintJob the section's pages make a print job of their own on the printer the report
/// prints on (each print of the section one job); other devices take them as any page.
///
/// Page-cache record: the stretchable's (4 bytes), then the section and child flags, the next
/// child page, the child page count, the cached child page, the print counter, whether the
/// child page count is known, whether the child waited for room and on which parent page (16
/// bits), and the instance being printed.
class TppSubReport : public TppStretchable {
    Q_OBJECT
public:
    static constexpr int kCacheRecordSize = kStretchableRecordSize + 30;

    Q_INVOKABLE explicit TppSubReport(TComponent* AOwner = nullptr);
    ~TppSubReport() override;
    /// Its caption, else its user name (the design surface names the sub-report).
    QString GetCaption() override;

    /// The child report (created with CreateReport or read from a template).
    TppChildReport* Report() const { return m_report; }
    /// Creates the child report unless there is one: its parent is this sub-report's report,
    /// it takes the main report's page geometry and designer, this component's units and the
    /// default bands of the print behaviour.
    void CreateReport(TppCustomReport* aMasterReport);

    TppPrintBehaviorType PrintBehavior() const { return m_printBehavior; }
    void SetPrintBehavior(TppPrintBehaviorType aBehavior);
    /// On (the default): the child report prints with its parent report's printer setup,
    /// taken at each run's start (a child whose template holds a setup of its own that
    /// differs keeps that one). Giving the child a setup of its own turns it off.
    bool ParentPrinterSetup() const { return m_parentPrinterSetup; }
    void SetParentPrinterSetup(bool v);
    bool ResetPageNo() const { return m_resetPageNo; }
    /// Changed only for pbSection.
    void SetResetPageNo(bool v);
    bool NewPrintJob() const { return m_newPrintJob; }
    /// On makes the sub-report a section.
    void SetNewPrintJob(bool v);
    bool TraverseAllData() const { return m_traverseAllData; }
    void SetTraverseAllData(bool v) { m_traverseAllData = v; }
    bool ParentWidth() const { return m_parentWidth; }
    /// Cannot be turned off for pbSection (outside reading).
    void SetParentWidth(bool v);
    /// Completed prints of the sub-report in this run.
    int Count() const { return m_printCount; }

    /// The component of the same band whose click expands or collapses a print; none when
    /// it has left the band.
    TppComponent* DrillDownComponent() const;
    /// Only for pbChild (outside reading); another sub-report of the band that drills down
    /// by the same component loses it.
    void SetDrillDownComponent(TppComponent* aComponent);
    bool ExpandAll() const { return m_expandAll; }
    /// Either way the expansions are forgotten.
    void SetExpandAll(bool v);
    /// The expansion keys of the expanded prints, sorted.
    int ExpansionCount() const { return int(m_expansions.size()); }
    QString Expansions(int aIndex) const { return m_expansions.value(aIndex); }
    /// The key of the print under way: the key path of the sub-report's report (for a report
    /// inside a sub-report, "%8d" of that sub-report's print, "|", then its report's path)
    /// followed by "%8d" of this print's number.
    QString ExpansionKey() const;
    /// Whether the print under way prints its child report.
    bool Expanded() const;
    /// A click on a drill-down command: its print is expanded or collapsed, and the main
    /// report makes its pages again from the command's page.
    void ToggleExpansion(TppDrawCommand* aDrawCommand);
    bool IsDrillDownCandidate() const override { return false; }
    /// Truncating the sub-report's cache truncates its child report's.
    void ResetCache(int aPageNo) override;

    void SetBand(TppBand* aBand) override;
    /// A fixed box traversing all data stops at the bottom of its box on every page.
    int PrintStopPosition() const override;
    void PrepareRun() override;
    void ResetGeneration() override;
    /// The band moves to the next page as a whole: the print made here does not count, so
    /// the print there is the same instance (its drill-down key, its rows).
    void CancelPlacement() override;
    void CalcSpaceUsed() override;
    bool TookWholePage() const override;
    /// A child or a fixed box traversing all data, starting a print whose child report has
    /// no records (and skips them): nothing of it prints, here or on a later page.
    bool PrintsNothing() override;
    /// A section whose print is under way: this one, or one inside its child report (at any
    /// depth) that started and waits for, or prints on, the pages to come. It takes the page
    /// before anything else of its band lays out there.
    bool SectionGoingOn();
    /// A child (stretching, not a box) whose report holds a visible section at any depth: its
    /// print may take whole pages, as a section's does.
    bool HoldsSectionPages() const;
    void GeneratePage(TppPage* aPage) override;
    int CacheRecordSize() const override { return kCacheRecordSize; }
    void SaveToCache(int aPageNo) override;
    void RestoreFromCache(int aPageNo) override;

    const stream::PropertyList& StreamProperties() const override;
    void GetStreamChildren(const std::function<void(const stream::Component&)>& proc) const override;
    bool AdoptStreamChild(std::unique_ptr<stream::Component>& child) override;
    /// A stream without a "Stretch" line reads as its print behaviour says (on for pbChild);
    /// one that states it keeps what it states. The line is always written.
    void BeginLoading() override;
    void Loaded() override;
    bool IsStretchStored() const override { return true; }
    void SetStretchRead(bool v) override;

    /// While alive, the saves and restores of sub-reports' page-cache records are those of
    /// the snapshot store aStore (the state of a child report at the start of one of its
    /// pages): each sub-report keeps the objects of its own child report for that store apart
    /// from the run's page cache. Scopes nest (a snapshot is one store at a time).
    class SnapshotScope {
    public:
        explicit SnapshotScope(const TppCacheManager* aStore);
        ~SnapshotScope();
        SnapshotScope(const SnapshotScope&) = delete;
        SnapshotScope& operator=(const SnapshotScope&) = delete;

    private:
        const TppCacheManager* m_outer;
    };

private:
    /// Takes the child's state at the start of the child page being generated (m_sliceStart).
    void saveSliceStart();
    /// Where the child report's objects are saved with this sub-report's record: the run's
    /// page cache (m_childCache), or, inside a SnapshotScope, a store of that snapshot's.
    TppCacheManager* childStore();
    /// With ParentPrinterSetup: the child takes its parent's printer setup (see there).
    void applyParentPrinterSetup();
    /// A change of the child's printer setup that makes it differ from its parent's turns
    /// ParentPrinterSetup off.
    void watchChildPrinterSetup();
    /// Whether anything lies above the sub-report's start on the main report's page: in its
    /// band, in its report's page, and likewise for every sub-report that holds its report.
    /// With aEarlierColumns a column after the first counts as below content (a section
    /// takes the whole page); without, only what lies above in the column does (a child's
    /// room at the top of a later column is as tall as on the next page).
    bool contentAbove(bool aEarlierColumns) const;
    TppEngine* childEngine() const;
    /// The child report yields no page at all (no records, and its pipeline skips a report
    /// without them): a section of it takes no page, so it never waits for one. Opens the
    /// child's records for the request to come.
    bool childYieldsNoPage();
    /// A visible section among the sub-reports of aReport, or inside one of their child
    /// reports at any depth.
    static bool reportHoldsSection(const TppCustomReport* aReport);
    void applyDefaultBands();
    /// Serves a single-page request for the next child page; data, script and print errors
    /// of the child leave the page short: answers false then, and the main report's engine
    /// names the error among its warnings.
    bool generateChildPage();
    void startChild();
    void childFlow();
    void fixedFlow();
    void sectionFlow();
    void cacheBookkeeping();
    /// Restores the child's objects for the parent page RestoreFromCache named, when it has
    /// not happened yet (before the child generates or is saved).
    void restorePendingChild();
    /// Puts the child page in place of the parent page (a section page).
    void takeSectionPage();
    /// The report whose pages hold what prints here: its own report, or, where that report is
    /// a child's or a fixed box's (a slice of a page), the nearest section's child report or
    /// the main report up the chain. Its printer setup is the one ParentPrinterSetup shares.
    TppCustomReport* pageReport() const;
    /// The engine whose page a section here takes: pageReport()'s.
    TppEngine* pageEngine() const;
    /// Whether a box holds its report on the way up to the nearest section or the main
    /// report: a fixed sub-report, or a child in a band of fixed height.
    bool insideBox() const;
    /// The section print under way, unique in the report's run: the sub-report's address and
    /// its expansion key.
    QString sectionKey() const;

    /// Sets or takes away the drill-down component's hook on its draw commands.
    void hookDrillDown();
    /// The key path of a report: empty for the main report, else the key of the print of the
    /// sub-report that holds it, then "|".
    static QString keyPath(const TppCustomReport* aReport);

    TppChildReport* m_report = nullptr;  ///< owned
    QPointer<TppComponent> m_drillDownComponent;
    bool m_expandAll = false;
    QStringList m_expansions;
    bool m_collapsed = false;  ///< the print under way is a collapsed drill-down print
    int m_instance = 0;  ///< the number of the print under way (a continued print keeps it)
    std::unique_ptr<TppCacheManager> m_childCache;
    /// The child's objects as they were at the start of the child page being generated.
    std::unique_ptr<TppCacheManager> m_sliceStart;
    /// The child report's objects as snapshots took them, one store per snapshot store (keyed
    /// by it, never dereferenced); cleared with each run.
    std::map<const TppCacheManager*, std::unique_ptr<TppCacheManager>> m_snapshots;
    /// The store RestoreFromCache named for the deferred restore (null: m_childCache).
    TppCacheManager* m_childRestoreStore = nullptr;
    const TppCacheManager* m_childRestoreContext = nullptr;  ///< the snapshot it belongs to (null: the run's)
    TppPrintBehaviorType m_printBehavior = TppPrintBehaviorType::pbChild;
    bool m_parentPrinterSetup = true;
    /// The printer setup handed to the child (the main report's when it was made, or its
    /// parent's since); while the child's equals it, the child has none of its own. None once
    /// the child is given one (through its setup's setters) or read with one from a stream.
    std::unique_ptr<TppPrinterSetup> m_setupHandedDown;
    void noteSetupHandedDown();
    bool m_resetPageNo = true;
    bool m_newPrintJob = false;
    bool m_traverseAllData = false;
    bool m_parentWidth = true;
    bool m_stretchRead = false;  ///< while loading: the stream stated Stretch
    // Generation state (cached per page).
    int m_sectionWaitPage = 0;  ///< the main page a section waits to start after (0: none)
    bool m_sectionStarted = false;
    bool m_childInProgress = false;
    bool m_childDone = false;
    bool m_childComplete = false;
    bool m_childPageCountKnown = false;
    /// The parent page on which the child's last page ended before its first band (the room
    /// left was too short); 0: it did not wait.
    int m_waitedOnPage = 0;
    /// The parent page whose state the child's objects are still to take (-1: none).
    int m_childRestorePage = -1;
    int m_nextChildPage = 1;
    int m_childPageCount = 0;
    int m_cachedChildPage = 0;
    int m_printCount = 0;
    int m_printCountAtReset = 0;  ///< the count when the print under way started
    int m_preparedRun = -1;  ///< the main report's run the child's caches were reset for
    /// The page counts of the sections ended in this run, by section key, with the parent
    /// page each ended on (a page made again from there on may end it elsewhere).
    struct SectionEnd {
        int pageCount = 0;
        int parentPage = 0;
    };
    std::map<QString, SectionEnd> m_sectionEnds;
    // Generation state of the current print only.
    bool m_childProducedPage = false;
    bool m_generated = false;
    /// A section inside the child printed its page in this print (it replaces the page).
    bool m_innerSectionPage = false;
};
