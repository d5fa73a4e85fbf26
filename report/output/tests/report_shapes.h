#pragma once

// Report shapes drawn at random from a seed, with master/detail tables to go with them, run
// through the text export, the page archive and page requests one page at a time, and
// checked against sqlite3's answers on the same table files:
// - every master row prints once, in key order, and every detail row exactly once, under its
//   own master (a fixed sub-report without TraverseAllData: the rows its box holds, in order);
// - a child summary's count and sum, and a group footer's count and sum, equal SQL's;
// - the archive holds the same rows in the same order, its pages numbered 1 to n, and every
//   page generated on its own holds the texts of the straight run's page;
// - a section's pages say "Page n of m": with its own numbers n counts its pages and m is its
//   page count (in a one-pass run the count as far as known, in a two-pass run and on every
//   page made again the whole count); with the report's numbers, the report's;
// - a section printed as a new print job, printed on a printer that makes a PDF file of
//   each document: every print of the section is a document of its own, in order, with as
//   many pages as the archive gives it, and the report's own document has the rest.
// The shapes: sub-reports of each print behaviour with and without title and summary, groups
// kept together or starting new pages, one or two columns, one or two passes, and page and
// band heights that put masters at the foot of a page. The test runs a few hundred shapes; the
// sweep in bench/ runs many more and prints what it found.

#include <QString>
#include <QStringList>

#include <vector>

namespace reportshapes {

enum class SubKind { Child, Section, Fixed };

/// One report shape and its data.
struct Shape {
    unsigned seed = 0;
    SubKind kind = SubKind::Child;
    bool traverseAllData = false;  ///< a fixed sub-report continues box by box
    bool resetPageNo = true;       ///< a section numbers its pages itself
    bool newPrintJob = false;      ///< a section prints as a print job of its own
    bool childTitle = false, childSummary = false;
    bool twoPass = false;
    int columns = 1;
    bool group = false, keepTogether = false, groupNewPage = false;
    bool title = false, header = false, footer = false, summary = false;
    int pageHeight = 0;  ///< mm-thousandths; the page is 210 mm wide with 10 mm margins
    int masterHeight = 0, subTop = 0, subHeight = 0;
    int childTitleHeight = 0, childRowHeight = 0, childSummaryHeight = 0;
    int groupHeaderHeight = 0, groupFooterHeight = 0, bandHeight = 0;
    std::vector<int> detailCounts;  ///< detail rows of each master
    std::vector<int> groupOf;       ///< the group value of each master (non-decreasing)

    /// One line naming the shape (what a failure report starts with).
    QString Describe() const;
};

/// The shape of a seed: the same on every machine.
Shape DrawShape(unsigned aSeed);

/// What a run found.
struct Outcome {
    QStringList faults;  ///< empty: the report printed what SQL answers
    int masters = 0, details = 0, pages = 0;
};

/// Makes the shape's tables in aFolder (an empty folder), builds its report, runs it and
/// checks it. The report classes, pipelines and output unit must be registered.
Outcome RunShape(const Shape& aShape, const QString& aFolder);

/// Where the tables of a shape are made (a QTemporaryDir template): in memory (/dev/shm)
/// where the machine has it, as writing a table file waits for the disk, else the temporary
/// folder. What the tables hold is the same either way.
QString ScratchFolderTemplate();

/// Registers what RunShape needs (report classes, pipelines, the output unit, the page and
/// draw-command classes for reading archives) and fixes 96 pixels per inch.
void PrepareShapes();

}  // namespace reportshapes
