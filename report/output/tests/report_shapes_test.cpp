// Generated report shapes checked against SQL (report_shapes.h says what is drawn and what is
// compared). Each test runs a run of seeds; a failure names the shape and what differed.

#include "report/output/tests/report_shapes.h"

#include "report/page/units.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class ReportShapes : public ::testing::Test {
protected:
    void SetUp() override { reportshapes::PrepareShapes(); }
    void TearDown() override { report::SetScreenPixelsPerInch(0); }

    void runSeeds(unsigned aFirst, unsigned aCount) {
        for (unsigned seed = aFirst; seed < aFirst + aCount; ++seed) {
            const reportshapes::Shape shape = reportshapes::DrawShape(seed);
            QTemporaryDir folder(reportshapes::ScratchFolderTemplate());
            ASSERT_TRUE(folder.isValid());
            const reportshapes::Outcome outcome = reportshapes::RunShape(shape, folder.path());
            EXPECT_TRUE(outcome.faults.isEmpty()) << shape.Describe().toStdString() << "\n  "
                                                  << outcome.faults.mid(0, 8).join(QStringLiteral("\n  ")).toStdString();
        }
    }
};

TEST_F(ReportShapes, seeds_1_to_100_print_every_row_once_under_its_master) { runSeeds(1, 100); }

// Shapes whose last page, generated on its own after a page that ended inside the last
// master's child, printed the child again from its first row.
TEST_F(ReportShapes, the_last_page_alone_continues_the_last_masters_child) {
    for (unsigned seed : {1050u, 1081u, 1107u}) runSeeds(seed, 1);
}
TEST_F(ReportShapes, seeds_101_to_200_print_every_row_once_under_its_master) { runSeeds(101, 100); }
TEST_F(ReportShapes, seeds_201_to_300_print_every_row_once_under_its_master) { runSeeds(201, 100); }

}  // namespace
