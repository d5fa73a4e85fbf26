#pragma once

// Report shapes of sub-reports nested in sub-reports, drawn at random from a seed, with a
// table of rows for every report, printed to the page archive and checked against sqlite3's
// answers on the same table files. Written from the rules of the report library (what a
// sub-report of each print behaviour, a section, a group, a stretching memo and a shifting
// component do), apart from the engine's own code.
//
// The grammar drawn:
// - a tree of reports: the main report over its table of masters, and sub-reports of each
//   print behaviour (child, section, fixed with and without TraverseAllData) nested up to
//   three deep below it: a child in a child, a section in a child, a child in a section, a
//   section in a section and so on;
// - each sub-report in one of the band kinds of its parent report that may hold one: title,
//   detail, group header, group footer, summary (at most one per band, up to six in all);
// - every sub-report reads a table of its own, linked to its parent report's rows: in the
//   detail band on the row's ID, in a group band on the row's group (Grp), in a title or
//   summary on what the parent report's own rows are linked on (the main report's title and
//   summary sub-reports read all their rows); each key has zero, one or many rows, and the
//   main table may be empty;
// - one or two columns in every report (two where a column stays at least 45 mm wide);
// - in every report: a title and a summary (each shown or not), a group on Grp (or none) with
//   KeepTogether or NewPage or neither, static or dynamic rows of several heights;
// - sections with and without a printer setup of their own (paper sizes and margins that
//   differ from the main report's and from each other's), with and without ResetPageNo and
//   NewPrintJob;
// - in the rows of every report but a fixed box that does not go on: a chain of up to four
//   stretching memos (plain memos, DB memos over the row's Memo field, from zero to several
//   pages of lines) and the band's child or fixed sub-report, each shifting relative to the
//   one before (ShiftRelativeTo);
// - the main report in one or two passes, with or without a page header and a page footer
//   ("Page n of m"), on pages from 140 to 297 mm high, so that bands fall at a page's foot;
// - beside every section, in the band that holds it (row, title, summary, group header or
//   footer, at every level): up to three components of the classes on the report palette
//   (the component registry, whatever it holds: label, memo, DB memo, rich text, DB rich
//   text, DB text, DB calc, variable, system variable, shape, line, image, DB image, bar code
//   and DB bar code as it stands), each designed above, beside (at the section's top, to its
//   right) or below the section; texts, memos and rich texts of none to three lines, static
//   or reading the row's own fields;
// - above or beside a child whose report holds a section deeper down (through children and
//   sections, no box between), in the band that holds the child (not in a row band whose
//   chain holds it): up to three components of the same classes, those beside it at the
//   band's right in a room the child leaves them (where what the child holds still fits);
// - fixed boxes with and without a header and a footer of their own (a box going on box by
//   box continues over pages with them);
// - a section's own paper equal to the main report's or to an outer section's own paper while
//   it differs from the paper of the report holding it; a section's own paper given with
//   ParentPrinterSetup turned off, or through its page setup alone (as the page setup dialog
//   and a template that never names ParentPrinterSetup give it).
// Shapes of the seeds before this widening (the sweep's seeds, DrawShape with aWide false)
// stay as they were: the widening draws from a stream of its own.
// Left out: sub-reports in page headers, footers and column bands, more than one sub-report
// in a band (so the palette's sub-report, and its region and cross-tab, which hold or need
// more than a band gives them here, are not drawn beside a section), components beside a
// fixed box or a child that holds no section, and below a child (the chains above shift memos
// relative to them; a component below a child that goes on overlaps it), companions shifting
// relative to a section or to each other, a section or a fixed box inside a fixed box that
// goes on box by box (and a section inside anything inside such a box), anything inside a fixed box that does not go on (its rows
// are static, without title, summary, group or chain), title and summary in fixed boxes,
// stretching texts beside a section that run over a page (its companions are short), group
// headers printed again (ReprintOnSubsequentPage and ReprintOnSubsequentColumn off,
// HeaderForOrphanedFooter off), ResetPageNo on groups, title and summary with NewPage,
// drill-down, regions, rich text in chains, non-stretching memos, ParentPrinterSetup off on a child or
// fixed box, the printer device (NewPrintJob is drawn; its print jobs are not checked here: the
// existing report shapes print sections to a PDF printer), and the text export.
//
// What is checked (any difference is a fault), from the rules:
// - every row of every table prints exactly once, under its own parent row and in key order,
//   with its title, group header, group footer and summary texts where they belong; a report
//   whose rows for a key are none prints nothing for that key (not its title, summary or a
//   section's pages); a fixed box that does not go on prints the rows its box holds, in order;
// - every stretching memo prints all its lines once, in order, and what shifts relative to it
//   prints after its last line;
// - every page is on the paper its rules give it: a section's page on its child report's
//   printer setup: its own, else (ParentPrinterSetup) its parent report's, which for a section
//   inside a section is the outer section's, and for a child or a fixed box the report holding
//   it; a page of the main report on the main report's;
// - what a band holds beside a section prints in design order around it: what is designed
//   above it or beside it on its own record's page before the section's pages (whole, going
//   on to the next page where the record's page ends, but before them), what is designed
//   below it after them; what a band holds above or beside a child holding a section prints
//   before the child's texts and the section's pages; each text of those companions once per print of its band,
//   a data-aware one with its own row's value (the group's first row in a group header, its
//   last in a group footer, the first and last under the key in a title and a summary); the
//   companions that print no text of their own (shapes, lines, pictures, numbers) are held to
//   the overprint check alone;
// - nothing is overprinted: no two things drawn on a page (texts, memos, rich texts, shapes,
//   lines, pictures) overlap, so no band instance lies over another (a box's footer over the
//   next record's box);
// - no page holds nothing but page header and footer texts (the report's, a section's);
// - page numbers ("Page n of m"): on a page of the main report the page's place in the
//   archive and the page count; on a section's page with ResetPageNo its place among the pages
//   of that print of the section, without it those of the report holding the section (where
//   that is the main report or a section); the count the whole count in two passes, in one
//   pass as far as known (the last page of a numbering knows it); a page holding only an empty
//   fixed box is a page of the sections around the box;
// - the run ends without an error, without an engine warning, within a page limit far above
//   the shape's need.

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <vector>

namespace nestedshapes {

enum class Kind { Child, Section, Fixed };
/// The band of its parent report that holds a sub-report.
enum class Host { Detail, Title, Summary, GroupHeader, GroupFooter };
constexpr int kHosts = 5;
/// A stretchable of a detail band's chain: each shifts relative to the one before.
enum class Link { Memo, DBMemo, Sub };
/// Where a component beside a section is designed, in the band holding the section.
enum class Place { Above, Beside, Below };

/// A component in the band holding a section, of a class on the report palette.
struct Mate {
    QString className;
    Place place = Place::Above;
    int id = 0;     ///< its number in the shape (its texts' "q<report letter><id>")
    int lines = 0;  ///< a memo's lines
};

/// A paper size and margins, in mm-thousandths.
struct Paper {
    int width = 0, height = 0, left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const Paper&) const = default;
};

/// One report of a shape: the main report (the first) or the child report of a sub-report.
struct Node {
    int parent = -1;  ///< the report whose band holds the sub-report (-1: the main report)
    Host host = Host::Detail;
    Kind kind = Kind::Child;
    int level = 0;                 ///< 0 the main report, 1 to 3 nested
    bool traverseAllData = false;  ///< a fixed box goes on box by box
    bool ownPaper = false;         ///< a section with a printer setup of its own
    Paper paper;                   ///< its own printer setup (the main report's paper for the main report)
    bool resetPageNo = true, newPrintJob = false;  ///< a section's
    int columns = 1;
    bool title = false, summary = false;
    bool group = false, keepTogether = false, groupNewPage = false;
    bool dynamicRows = false;
    int rowHeight = 0;           ///< a static row's height
    std::vector<Link> chain;     ///< the detail band's chain (a Sub is the band's sub-report)
    std::vector<int> memoLines;  ///< lines of each plain memo of the chain, in chain order
    bool dbMemoPages = false;    ///< the rows' DB memo texts run from a few lines to pages
    int boxHeight = 0;           ///< a fixed box's height
    int most = 0;                ///< rows under one key at most
    bool paperLate = false;      ///< a section's own setup is given after its sub-reports are made
    std::array<int, kHosts> held{-1, -1, -1, -1, -1};  ///< the report held in each band kind (-1: none)
    std::array<std::vector<Mate>, kHosts> mates;        ///< beside the section held in each band kind
    bool boxHeader = true, boxFooter = true;            ///< a fixed box's own header and footer
    int paperOf = -1;  ///< a section's own paper taken from this report's (0: the main report's)
    bool paperBySetup = false;  ///< its own paper given through its page setup alone (ParentPrinterSetup left as it is)
    /// A child's: the room at its band's right that the companions designed beside it take
    /// (its own width is the band's less this).
    int besideRoom = 0;
};

/// One report shape: its reports, outermost first (a parent before its sub-reports).
struct Shape {
    unsigned seed = 0;
    bool twoPass = false, header = false, footer = false;
    std::vector<Node> reports;

    /// One line naming the shape (what a failure report starts with).
    QString Describe() const;
    /// The sub-reports from the main report down to report aIndex, e.g. "child2>section".
    QString PathOf(int aIndex) const;
    /// The paper a page of report aIndex's own prints on: a section's own setup, else its
    /// parent report's (the main report's paper for the main report).
    Paper PaperOf(int aIndex) const;
    /// The printable width of report aIndex's pages (a child's and a box's: their band's).
    int WidthOf(int aIndex) const;
};

/// The shape of a seed: the same on every machine. Without aWide the shape of the grammar
/// before companions of sections, boxes without a header or footer and papers equal to an
/// ancestor's (the seeds a sweep found keep their shapes).
Shape DrawShape(unsigned aSeed, bool aWide = true);

/// One fault: its kind (what the sweep counts) and what it says.
struct Fault {
    QString kind;
    QString text;
};

/// What a run found.
struct Outcome {
    std::vector<Fault> faults;  ///< empty: the report printed what the rules and SQL answer
    int rows = 0, pages = 0;
    /// The faults' texts, at most aMost of them.
    QStringList Texts(int aMost) const;
};

/// The seeds the test runs (1 to 200, and seeds past them a sweep found) that print otherwise
/// than the rules say on the engine as it stands, each with the kinds of its faults. The test runs them apart and reports
/// them as skipped while any still differs; take a seed out once its faults are mended.
const std::map<unsigned, QString>& KnownOpenSeeds();

/// Makes the shape's tables in aFolder (an empty folder), builds its report, prints it to
/// the archive and checks it. reportshapes::PrepareShapes must have run.
Outcome RunShape(const Shape& aShape, const QString& aFolder);

}  // namespace nestedshapes
