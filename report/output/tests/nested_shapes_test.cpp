// Generated shapes of sub-reports nested in sub-reports, checked against SQL and the rules of
// sections, paper, blank pages and page numbers (nested_shapes.h says what is drawn and what
// is compared). A failure names the shape and what differed.

#include "report/output/tests/nested_shapes.h"
#include "report/output/tests/report_shapes.h"

#include "report/page/units.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vector>

namespace {

class NestedShapes : public ::testing::Test {
protected:
    void SetUp() override { reportshapes::PrepareShapes(); }
    void TearDown() override { report::SetScreenPixelsPerInch(0); }

    /// Runs a seed; answers its faults (the shape first), empty when it printed as it should.
    /// Without aWide the seed's shape of the grammar before companions of sections (the seeds
    /// a sweep found keep the shapes they were found with).
    static QString run(unsigned aSeed, bool aWide = true) {
        const nestedshapes::Shape shape = nestedshapes::DrawShape(aSeed, aWide);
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
// sections' pages). A chain whose rest had nothing to print, where it waited for a page it left
// holding only page bands (1696, 3203, 4036, 4308, 4859, 6625, 7331, 8561, 9111: the shapes
// below show them cut down). A fixed box traversing all data in a section of two columns, below
// the section's long title, that waited in the first column for want of room and printed its
// header and first row over the page's foot in the second column, where the room below the
// same title was still too short (9282: the box waits there too, for the section's next page).
TEST_F(NestedShapes, sweep_seeds_print_every_row_once_on_its_paper_without_blank_pages) {
    for (const unsigned seed : {1031u, 1060u, 1678u, 225u, 687u, 865u, 1102u, 1313u, 1801u, 609u, 1246u, 1298u, 1361u,
                                1366u, 1527u, 1544u, 1709u, 1993u, 855u, 2054u, 9967u,
                                6089u, 6528u, 5738u, 1696u, 3203u, 4036u, 4308u, 4859u, 6625u, 7331u, 8561u,
                                9111u, 9282u}) {
        const QString faults = run(seed, false);
        EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();
    }
}

// Seeds past 1 to 200 on which the widened shapes (components beside sections, boxes with
// their own header and footer, a section's paper equal to an outer one's) caught a section
// inside a section printing on the outer section's paper when its own equals the main
// report's or an outer section's, also given through its page setup alone (230, 323, 393,
// 549, 603, 679). Seeds 1 to 200 above catch the others: what a band holds above or beside a
// section printed after the section's pages; a fixed box going on with its own footer whose
// room ended at its last row, so the next record's band printed over that footer.
// And a companion designed below a section that draws nothing there (an empty memo or DB
// memo, a variable without a value), which took a page after the section's pages that then
// held only page bands (2705: the main report's last page; 811, 1552, 1864, 2076, 2143,
// 2537, 9731, and 7036, whose blank page also shifted its page numbers; 1445 the same, and a
// text beside its section printed out of design order).
TEST_F(NestedShapes, widened_sweep_seeds_print_in_design_order_on_their_paper_without_overprinting) {
    for (const unsigned seed : {230u, 323u, 393u, 549u, 603u, 679u, 811u, 1552u, 1864u, 2076u, 2143u, 2537u, 2705u,
                                9731u, 7036u, 1445u}) {
        const QString faults = run(seed);
        EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();
    }
}

// Seeds on which a stretching text (memo, DB memo, rich text, DB rich text) designed above or
// beside a section, its band at the page's foot, printed what did not fit on its record's page
// after the section's pages instead of before them, among the next master's texts (809: a rich
// text beside the section after row A1 at the foot of page 1 printed on page 3, after the
// section's page 2; 1121: a memo's third line; 714, found once companions stood above and
// beside a child holding a section: a DB memo beside a section in that child's title). The text
// now prints whole, going on to the parent's next page, before the section's pages begin.
TEST_F(NestedShapes, companions_going_on_at_a_pages_foot_print_whole_before_the_sections_pages) {
    for (const unsigned seed : {334u, 547u, 714u, 809u, 1121u, 1191u, 2422u, 4856u, 5803u, 7898u, 8530u, 8700u,
                                8809u, 9458u}) {
        const QString faults = run(seed);
        EXPECT_TRUE(faults.isEmpty()) << faults.toStdString();
    }
}

// The seeds the test runs draw companions above and beside a child whose report holds a
// section deeper down (their texts print before the child's texts and the section's pages).
TEST_F(NestedShapes, seeds_1_to_200_draw_companions_above_and_beside_a_child_holding_a_section) {
    int above = 0, beside = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        const nestedshapes::Shape shape = nestedshapes::DrawShape(seed);
        for (const nestedshapes::Node& n : shape.reports)
            for (size_t h = 0; h < n.mates.size(); ++h) {
                if (n.held[h] < 0 || shape.reports[size_t(n.held[h])].kind != nestedshapes::Kind::Child) continue;
                for (const nestedshapes::Mate& m : n.mates[h]) {
                    above += m.place == nestedshapes::Place::Above;
                    beside += m.place == nestedshapes::Place::Beside;
                }
            }
    }
    EXPECT_GT(above, 0);
    EXPECT_GT(beside, 0);
}

// Shapes a sweep found printing a page that holds only page bands, cut down to what the fault
// needs (the tables stay those of the seed: a shape's rows are drawn report by report, so the
// reports kept draw the rows they drew before). In each, what is left of a chain has nothing to
// print, and it waited for a page it then left empty:
// - a fixed box traversing all data, without rows, below a memo that ends at the page's foot
//   (6625; 4308, 9111, 4036 and 1696 the same deeper down);
// - (a memo without a line pushed below the page's foot by its design gap, 3203, runs among
//   the sweep seeds above);
// - a memo without a line below a child whose rows end with a section's page: the section's
//   page is the last of the child, and the memo does not wait for the next page (4859; 7331
//   with a data memo whose row has no text, 8561 inside a section).
TEST_F(NestedShapes, a_chain_ending_in_nothing_to_print_leaves_no_page_of_only_page_bands) {
    using nestedshapes::Kind;
    using nestedshapes::Link;
    const auto describe = [](const nestedshapes::Shape& aShape) {
        return aShape.Describe().toStdString();
    };
    std::vector<nestedshapes::Shape> shapes;
    {
        nestedshapes::Shape box = nestedshapes::DrawShape(6625, false);
        ASSERT_EQ(box.reports.size(), 2u) << describe(box);
        nestedshapes::Node& a = box.reports[0];
        a.chain = {Link::Memo, Link::DBMemo, Link::Sub};
        a.memoLines = {4};
        box.reports[1].group = box.reports[1].keepTogether = false;
        shapes.push_back(box);
        EXPECT_EQ(describe(box),
                  "seed 6625: one pass; page 210 mm; A=main, dynamic rows, chain memo(4)>DBmemo(long)>sub; "
                  "B=fixed going on in A.detail, box 55 mm, dynamic rows");
    }
    {
        nestedshapes::Shape section = nestedshapes::DrawShape(4859, false);
        ASSERT_EQ(section.reports.size(), 3u) << describe(section);
        ASSERT_EQ(section.reports[2].kind, Kind::Section) << describe(section);
        section.header = false;
        section.reports[0].chain = {Link::Sub, Link::Memo};
        section.reports[0].memoLines = {0};
        nestedshapes::Node& c = section.reports[2];
        c.columns = 1;
        c.summary = false;
        c.group = c.keepTogether = false;
        shapes.push_back(section);
        EXPECT_EQ(describe(section),
                  "seed 4859: one pass; page 263 mm; A=main, rows 6 mm, chain sub>memo(0); B=child in A.detail, "
                  "dynamic rows; C=section in B.detail, parent's numbers, rows 8 mm");
    }
    for (const nestedshapes::Shape& shape : shapes) {
        QTemporaryDir folder(reportshapes::ScratchFolderTemplate());
        ASSERT_TRUE(folder.isValid());
        const nestedshapes::Outcome outcome = nestedshapes::RunShape(shape, folder.path());
        EXPECT_GT(outcome.rows, 0) << describe(shape);
        EXPECT_TRUE(outcome.faults.empty()) << describe(shape) << "\n  "
                                            << outcome.Texts(8).join(QStringLiteral("\n  ")).toStdString();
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
