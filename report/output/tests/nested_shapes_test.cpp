// Generated shapes of sub-reports nested in sub-reports, checked against SQL and the rules of
// sections, paper, blank pages and page numbers (nested_shapes.h says what is drawn and what
// is compared). A failure names the shape and what differed.

#include "report/output/tests/nested_shapes.h"
#include "report/output/tests/report_shapes.h"

#include "report/page/units.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>

namespace {

/// Seeds of the CI set that print otherwise than the rules on the engine as it stands, each
/// with what it shows. They run in known_open_seeds, which reports them as skipped while any
/// still differs; move a seed out of this list once its fault is mended.
const std::set<unsigned>& KnownOpenSeeds() {
    static const std::set<unsigned> seeds = {};
    return seeds;
}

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
            if (KnownOpenSeeds().count(seed)) continue;
            const QString faults = run(seed);
            EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();
        }
    }
};

TEST_F(NestedShapes, seeds_1_to_60_print_every_row_once_on_its_paper_without_blank_pages) { runSeeds(1, 60); }
TEST_F(NestedShapes, seeds_61_to_120_print_every_row_once_on_its_paper_without_blank_pages) { runSeeds(61, 60); }

TEST_F(NestedShapes, known_open_seeds) {
    QStringList open;
    for (unsigned seed : KnownOpenSeeds())
        if (const QString faults = run(seed); !faults.isEmpty()) open << faults;
    if (!open.isEmpty()) GTEST_SKIP() << "still open:\n" << open.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
