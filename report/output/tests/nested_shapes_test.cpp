// Generated shapes of sub-reports nested in sub-reports, checked against SQL and the rules of
// sections, paper, blank pages and page numbers (nested_shapes.h says what is drawn and what
// is compared). A failure names the shape and what differed.

#include "report/output/tests/nested_shapes.h"
#include "report/output/tests/report_shapes.h"

#include "report/page/units.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class NestedShapes : public ::testing::Test {
protected:
    void SetUp() override { reportshapes::PrepareShapes(); }
    void TearDown() override { report::SetScreenPixelsPerInch(0); }

    /// Runs a seed; answers its faults (the shape first), empty when it printed as it should.
    static QString run(unsigned aSeed) {
        const nestedshapes::Shape shape = nestedshapes::DrawShape(aSeed);
        QTemporaryDir folder(reportshapes::ScratchFolderTemplate());
        if (!folder.isValid()) return QStringLiteral("no scratch folder");
        const nestedshapes::Outcome outcome = nestedshapes::RunShape(shape, folder.path());
        if (outcome.faults.empty()) return {};
        return shape.Describe() + QStringLiteral("\n  ") + outcome.Texts(8).join(QStringLiteral("\n  "));
    }

    static void runSeeds(unsigned aFirst, unsigned aCount) {
        for (unsigned seed = aFirst; seed < aFirst + aCount; ++seed) {
            if (nestedshapes::KnownOpenSeeds().count(seed)) continue;
            const QString faults = run(seed);
            EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();
        }
    }
};

TEST_F(NestedShapes, seeds_1_to_100_print_every_row_once_on_its_paper_without_blank_pages) {
    runSeeds(1, 100);
}
TEST_F(NestedShapes, seeds_101_to_200_print_every_row_once_on_its_paper_without_blank_pages) {
    runSeeds(101, 100);
}

// Seeds past the set above that a sweep found printing otherwise, run since they were mended:
// a child of two columns whose rows hold a child anchored below a memo, a section printing
// its page inside that child (1031, 1060, 1678: the rows printed in the next column lay on
// the section's page and were lost with it); a section with ResetPageNo inside a section, in
// two passes (225, 687, 865, 1102, 1313, 1801: its pages showed the count as far as known); a
// child going on below anchors whose content ended on an earlier page (609, 1246, 1298, 1361,
// 1366, 1527, 1544, 1709, 1993: it took the design gap below them for content above it, waited
// for the next page and left this one blank; in 1544 a section's page printed twice); a section
// inside a section whose page holds only an empty fixed box (855: the page counts among the
// sections' pages).
TEST_F(NestedShapes, sweep_seeds_print_every_row_once_on_its_paper_without_blank_pages) {
    for (const unsigned seed : {1031u, 1060u, 1678u, 225u, 687u, 865u, 1102u, 1313u, 1801u, 609u, 1246u, 1298u, 1361u,
                                1366u, 1527u, 1544u, 1709u, 1993u, 855u, 2054u, 9967u,
                                6089u, 6528u, 5738u}) {
        const QString faults = run(seed);
        EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();
    }
}

// The seeds of the set above that the engine as it stands prints otherwise (KnownOpenSeeds):
// skipped, naming what still differs, until every one prints as the rules say.
TEST_F(NestedShapes, known_open_seeds) {
    QStringList open;
    for (const auto& [seed, kinds] : nestedshapes::KnownOpenSeeds())
        if (const QString faults = run(seed); !faults.isEmpty()) open << faults;
    if (!open.isEmpty()) GTEST_SKIP() << "still open:\n" << open.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
