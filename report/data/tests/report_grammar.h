#pragma once

// Report shapes drawn at random from the template grammar that decides what a report prints,
// with tables to go with them, printed to the page archive and checked against sqlite3's
// answers on the same table files. Written from the rules of the report library, apart from
// the engine's own code, so that it finds what the engine's authors did not think of.
//
// The grammar drawn:
// - data: the report's masters (MID, Tag, Grp, Weight, a memo body) through a plain table
//   pipeline or through a query view (ordered by MID, with or without a criterion on Weight,
//   so that zero, one or many masters remain); every sub-report reads its own table of rows
//   (LinkKey, No, Tag, SG, Amount, a memo body) through a plain pipeline or a query view
//   linked to the masters (in the detail band on MID, in group bands on Grp) or unlinked (in
//   the title and summary), with or without a criterion on Amount, ordered by the link fields
//   or by another field (Amount); each key has zero, one or many rows;
// - sub-reports of each kind (child, section, fixed with and without TraverseAllData) in
//   every band kind: title, detail, group header, group footer and summary; drill-down on the
//   detail band's sub-report (collapsed, or ExpandAll); ResetPageNo and NewPrintJob on
//   sections;
// - in each child report: a title and a summary (shown or hidden), a group on SG with
//   KeepTogether, NewPage and ResetPageNo, one or two columns, static or dynamic row heights,
//   a stretching memo in the rows, data texts of the last row in the group footer and the
//   summary;
// - in the report: a group on Grp with KeepTogether, NewPage and ResetPageNo; a title and a
//   summary with and without NewPage; a header and a footer with PrintOnFirstPage and
//   PrintOnLastPage and "Page n of m"; stretching memos (up to several pages long) and rich
//   texts in the title, header, detail, group header, group footer and summary; texts and
//   memos shifting below the sub-reports (ShiftWithParent, ShiftRelativeTo); static and
//   dynamic band heights; one or two columns; one or two passes;
// - a sub-report inside the child report of every sub-report above (child, section or fixed,
//   one or two columns) of each kind (child, section, fixed), of one or two columns, in the
//   child's title, rows, summary, group header or group footer, reading its own table linked
//   to that child's rows (LinkKey and No; LinkKey alone in the title and summary), with zero,
//   one or many rows under each; a stretching rich text in a child's rows;
// - printer setups: a child report with a setup of its own (page size and margins other than
//   the report's, given through the setup's setters) or without one; the report's page set
//   before its sub-reports are made or after (so that their child reports keep the setup they
//   were made with and ParentPrinterSetup at its default, as a template leaves them);
// - anchor sets in the title, detail, group header, group footer and summary: up to four
//   stretchables of every kind (memo, DB memo, rich text, region holding a stretching memo,
//   child sub-report over a table linked to the band's master or group), each printed by the
//   band or shifting relative to the band's child or fixed sub-report or to an earlier member (chains
//   and trees), with up to several pages of content;
// - sections in reports of one or two columns; titles that run over pages beside ResetPageNo
//   groups, in one or two passes;
// - a third level: a sub-report (child, section or fixed, one or two columns, with or without
//   a printer setup of its own) in the rows of the sub-report inside a sub-report, reading its
//   own table linked to those rows, so that sections with rows stand inside children of one
//   or two columns at every level, and sections inside sections (with and without setups of
//   their own) two and three deep; the row counts under each parent are drawn so that some
//   parents have none and others several;
// - in the children of the anchor sets: a group on the row number with KeepTogether and a
//   child sub-report of their own in the rows (linked to them), so that dependents chain
//   through children whose groups are kept together.
// What is checked (any difference is a fault):
// - every master prints once, in key order; every row of a sub-report prints exactly once,
//   under its own master or group (after the group's header, before the next one), and in
//   the view's order when it is ordered by the link fields; a fixed box without
//   TraverseAllData, a sub-report in a static band and a collapsed drill-down print the first
//   rows in order (none for a collapsed one); a title's rows print before every master and a
//   summary's after the last; every group header prints once;
// - group footers (count and sum of the group's masters), child group footers and child
//   summaries (count, sum and the last row's tag) equal SQL's;
// - every stretching memo prints all its lines once and in order, across pages;
// - every member of an anchor set, and every rich text of a band (its lines read back from
//   the range of its draw commands), prints its content whole, once and in order under every
//   print of its band; a member that shifts relative to another starts below the other's
//   last line (on the same page and column, or a later one);
// - the text shifted below a sub-report prints once, after the sub-report's rows;
// - the rows of the sub-report inside a sub-report print once each under their own parent,
//   in order: all of them where the parent prints whole, else the first ones;
// - page numbers ("Page n of m" in the header and footer) in reports without sections: the
//   archive's page, or the page within a ResetPageNo group (the pages before the first
//   group's header numbered among themselves); the count the whole count in two passes and
//   at most it in one; no header or footer on the first or last page when PrintOnFirstPage
//   or PrintOnLastPage is off, a footer on every page between;
// - every page holds something of a report's body (a title, a row, a band): a page with
//   nothing but its page header and footer (or a section's) is a page the report did not ask
//   for (every band of a shape prints a text);
// - the rows of a sub-report at the third level print once each under their own parent row,
//   in order (all of them where every level above grows with its rows, else the first ones);
//   the rows nested in an anchor set's child print once each under their own row;
// - every page has its report's size and margins (a section's page those of its child
//   report: its own setup, else its parent report's: the section or report around it, a
//   child or fixed box taking the setup of the report around it) and a section's page prints the section's
//   header and footer (a page that ends inside the section's title may print no header: where
//   the title reaches the page's foot the header has no room, as on the report's title pages);
//   nothing is drawn in a page's top or bottom margin, nor over the
//   report's (or the section's) footer;
// - a child given a setup of its own no longer has ParentPrinterSetup;
// - a page generated on its own holds what the straight run's page held;
// - the run ends without an error or warning (the engine's row ledger included), within a
//   page limit far above the shape's need.
// Left out: masters ordered by other fields (groups follow the master order), sub-reports in
// headers, footers and column bands, a fourth level of sub-reports (and a third level
// anywhere but in the rows of the second),
// reprinted group headers, BandsPerRecord and PrintCount, PrintPosition, StopPosition,
// BottomOffset and OverFlowOffset, cross-tabs (the cross-tab area is above this one; its
// own tests check its blocks across pages), the printer device of NewPrintJob (the existing
// report shapes print sections to a PDF printer), the text and report-emulation exports, the
// page numbers of sections (the existing report shapes check them), memos in the footer (a
// static band) and in a child's title and summary, anchor sets in bands that a section or a
// fixed box continuing box by box takes over, the right margin (a component wider than its
// column reaches across it), a fixed box going on box by box whose room between its child's
// header and footer is shorter than one of the child's bands (it fits on no page of the box),
// a box's child of two columns (a box going on box by box has one) and the page style band
// (drawn behind the whole page, it takes no room), and templates read back from their stream.
// A fixed box going on box by box is drawn with its room fitting exactly one, exactly two,
// or between one and two of its child's tallest bands (or as drawn), its child's group header
// and footer of drawn heights and a column header and footer or not, beside its header and
// footer: every band kind of the band registry but the page style (a box holding a
// sub-report of its own keeps the room drawn for that one, and the rich text in the rows of
// a box whose room is drawn so is of a few lines: one line a box, many lines under each of
// many rows need more pages than the run allows).

#include <QString>
#include <QStringList>

#include <array>
#include <set>
#include <vector>

namespace reportgrammar {

enum class SubKind { Child, Section, Fixed };
enum class Place { Title, Detail, GroupHeader, GroupFooter, Summary };
constexpr int kPlaces = 5;

/// Shape features that the draw can leave out: the list of known-open faults names them.
enum class Feature {
    LinkedQueryView,          ///< a sub-report reading a query view linked to the masters
    ShiftBelowSubReport,      ///< a text or memo shifting below a sub-report
    ChildGroupKeepTogether,   ///< KeepTogether on a group inside a child report
    TitleTallerThanPage,      ///< title content (memo, sub-report) that needs more than a page
    DetailOrderedByOther,     ///< a linked view ordered by another field than its link
    LastRowInChildFooters,    ///< a data text of the last row in a child group footer or summary
    ReportGroupKeepTogether,  ///< KeepTogether on the report's group
    TwoColumnReport,          ///< a report of two columns
    ReportGroupResetPageNo,   ///< ResetPageNo on the report's group (page numbers per group)
    MemosInFixedBoxes,        ///< stretching memos in the rows of a fixed box
    StaticDetailBand,         ///< a static detail band holding a sub-report
    MemoBesideSection,        ///< a stretching memo or rich text in a band that holds a section
    FixedBoxTraverseAllData,  ///< a fixed box with TraverseAllData
    SummaryTallerThanPage,    ///< summary content (memo) that needs more than a page, or a footer off the last page
    NestedSubReport,          ///< a sub-report inside a sub-report's child report
    AnchorOnContent,          ///< a component anchored (ShiftRelativeTo) to a memo, a DB memo, a rich text or a region
    AnchorSets,               ///< the anchor sets: stretchables of every kind shifting relative to each other, in chains
    SectionInColumns,         ///< a section in a report of two columns, or inside a child of two columns
    ChildSetupLate,           ///< a child made before the report's page was set (it keeps ParentPrinterSetup on)
    ChildOwnSetup,            ///< a child report with a printer setup of its own
    RichTextInChildRows,      ///< a stretching rich text in the rows of a child report
    TitlePagesNumbered,       ///< a title over several pages in a report with a ResetPageNo group
    ShiftedRegion,            ///< a region that shifts relative to another stretchable
    NestedSection,            ///< a section inside a sub-report's child report
    HeaderOffLastPage,        ///< a header with PrintOnLastPage off
    NestedInBox,              ///< a sub-report inside a sub-report that prints what its box holds
    InnerBelowRows,           ///< a sub-report in a child report's summary or group bands
    AnchorsBesideShiftWithParent,  ///< an anchor set in a band with a text shifting with its parent
    AnchorsInColumns,         ///< an anchor set in a report of two columns
    InnerInSectionTitle,      ///< a sub-report in the title of a section's child report
    DependentOverPages,       ///< a member of an anchor set shifting relative to a child member
    RichTextInFixedBox,       ///< a rich text in the rows of a fixed box
    SeveralChildrenInBand,    ///< more than one child sub-report in a band (the band's and an anchor set's)
    DeepSubReport,            ///< a sub-report in the rows of a sub-report inside a sub-report
    ChainChildGroups,         ///< a KeepTogether group and a nested child in the children of the anchor sets
    ShiftBesideDeepSection,   ///< a text shifting with its parent below a sub-report holding a section at the third level
    BoxRooms,                 ///< a fixed box going on box by box with its room and its child's bands drawn against its tallest band
};

/// The stretchable kinds of the anchor sets.
enum class StretchKind { Memo, DBMemo, RichText, Region, Child };
constexpr int kStretchKinds = 5;

/// One stretchable of a band's anchor set: it prints its content, and what shifts relative
/// to it prints below its bottom.
struct Anchored {
    StretchKind kind = StretchKind::Memo;
    /// -1: the band generates it; -2: it shifts relative to the band's sub-report; else
    /// relative to that earlier member of the set.
    int anchor = -1;
    int lines = 0;                ///< lines of a memo, a rich text or the memo in a region
    std::vector<int> rowsPerKey;  ///< a child's rows under each key of the band
    bool keepTogether = false;    ///< a child's group on its row number keeps each row with what it holds
    int nested = 0;               ///< a child's rows hold a child of their own, up to this many rows under each
};

/// A page size and margins, in mm-thousandths.
struct PageSetup {
    int width = 0, height = 0, left = 0, right = 0, top = 0, bottom = 0;
};

/// The bands of a child report that can hold a sub-report.
enum class ChildBand { Title, Rows, Summary, GroupHeader, GroupFooter };

/// A sub-report in the rows of the child report of an InnerShape: the third level, reading
/// its own table of rows linked to those rows (LinkKey, No and NNo).
struct DeepShape {
    bool present = false;
    SubKind kind = SubKind::Child;
    int columns = 1;
    int most = 0;  ///< up to this many rows of its own under each row of its parent
    bool ownSetup = false;
    PageSetup setup;
};

/// A sub-report inside the child report of a shape's sub-report, reading its own table of
/// rows linked to that child's rows (LinkKey and No; LinkKey alone in the title and summary).
struct InnerShape {
    bool present = false;
    SubKind kind = SubKind::Child;
    ChildBand host = ChildBand::Rows;
    int columns = 1;
    int most = 0;  ///< up to this many rows of its own under each row of its parent
    bool ownSetup = false;  ///< its child report has a printer setup of its own
    PageSetup setup;
    DeepShape deep;  ///< a sub-report in the rows of its child report
};

/// One sub-report of a shape.
struct SubShape {
    bool present = false;
    SubKind kind = SubKind::Child;
    bool traverseAllData = false, resetPageNo = true, newPrintJob = false;
    bool query = false, criteria = false, orderByOther = false;
    int amountAbove = 0;
    bool drillDown = false, expandAll = false;
    int columns = 1;
    bool title = false, summary = false;
    int titleHeight = 0, rowHeight = 0, summaryHeight = 0;
    bool rowsDynamic = true, rowMemo = false;
    bool group = false, keepTogether = false, groupNewPage = false, groupResetPageNo = false;
    bool lastRowTexts = true;  ///< the group footer and summary print the last row's tag
    int top = 0, height = 0;
    int after = 0;                ///< 0 nothing below, 1 a text with ShiftWithParent, 2 a memo with ShiftRelativeTo
    std::vector<int> rowsPerKey;  ///< rows of each link key (one entry, key 0, when unlinked)
    int subGroupSize = 3;         ///< rows per SG value
    bool ownSetup = false;        ///< the child report has a printer setup of its own
    PageSetup setup;
    bool rowRich = false;         ///< a stretching rich text in the child's rows
    int rowRichLines = 0;         ///< its lines (the same under every row)
    InnerShape inner;
    int groupHeaderHeight = 3000, groupFooterHeight = 5000;  ///< the child's group bands (mm-thousandths)
    /// The child's column header and footer (0: none), drawn for a fixed box going on box by box.
    int columnHeaderHeight = 0, columnFooterHeight = 0;
    /// How a fixed box going on box by box has its room (between its child's header, column
    /// header, column footer and footer) drawn against the child's tallest band: 0 as drawn
    /// (at least one band), 1 exactly one, 2 exactly two, 3 between one and two.
    int boxRoom = 0;
};

/// One report shape and its data.
struct Shape {
    unsigned seed = 0;
    bool twoPass = false;
    int columns = 1;
    bool masterQuery = false, masterCriteria = false;
    int weightAbove = 0;
    bool title = false, titleNewPage = false, summary = false, summaryNewPage = false;
    bool header = false, headerFirst = true, headerLast = true;
    bool footer = false, footerFirst = true, footerLast = true;
    int titleMemo = 0, summaryMemo = 0, headerMemo = 0, groupHeaderMemo = 0, groupFooterMemo = 0;  ///< lines
    bool masterMemo = false, masterDynamic = true, richTexts = false;
    bool group = false, keepTogether = false, groupNewPage = false, resetPageNo = false;
    int pageHeight = 0;
    std::vector<int> groupOf;  ///< the group of each master (non-decreasing)
    std::array<SubShape, kPlaces> subs;
    /// The anchor set of each band (empty: none).
    std::array<std::vector<Anchored>, kPlaces> anchors;
    /// The report's page is set after its sub-reports are made (so their child reports keep
    /// the printer setup they were made with, as a template that leaves ParentPrinterSetup at
    /// its default).
    bool setupLate = false;

    QString Describe() const;
    bool HasSection() const;
    /// The report's page size and margins.
    PageSetup Page() const;
    /// The printer setup of the child report of a place's sub-report (level 1), of the one
    /// inside it (level 2) or of the one in that one's rows (level 3): a section's child report
    /// its own setup, else its parent report's; a child's or a fixed box's child report takes
    /// its parent report's in every print.
    PageSetup SetupOf(int aPlace, int aLevel) const;
};

/// The shape of a seed, the same on every machine; features in aLeftOut are not drawn (the
/// other draws of the seed stay as they are).
Shape DrawShape(unsigned aSeed, const std::set<Feature>& aLeftOut = {});

/// What a run found.
struct Outcome {
    QStringList faults;
    int masters = 0, rows = 0, pages = 0;
};

/// Makes the shape's tables in aFolder (an empty folder), builds and prints its report and
/// checks the archive. PrepareGrammar must have run.
Outcome RunShape(const Shape& aShape, const QString& aFolder);

/// Registers the report classes, pipelines, data views, the output unit and the page classes
/// for reading archives, and fixes 96 pixels per inch.
void PrepareGrammar();

/// The family of a fault a run found (anchors, nested sub-reports, page sizes, margins and
/// footers, page numbers, rows, totals, memos, ...), for the sweep's count by family.
QString FamilyOf(const QString& aFault);

/// The known-open faults: each entry a feature that CI leaves out of the draw, and the fault
/// it still finds. Empty it as the faults are mended.
struct KnownOpen {
    Feature feature;
    const char* fault;
};
const std::vector<KnownOpen>& KnownOpenFaults();

}  // namespace reportgrammar
