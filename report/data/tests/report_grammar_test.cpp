// Report shapes drawn from the whole template grammar and checked against SQL
// (report_grammar.h lists the grammar, what is checked and what is left out). CI runs a fixed
// run of seeds and fails on any difference; the features of KnownOpenFaults() are not drawn
// until their faults are mended.
//
// A sweep: DOSSARA_GRAMMAR_SHAPES=<count> (and DOSSARA_GRAMMAR_FIRST=<first seed>) runs that
// many shapes instead; DOSSARA_GRAMMAR_ALL=1 draws the known-open features too, and
// DOSSARA_GRAMMAR_DRAW=<n>,<m>... draws the known-open features numbered n - 1, m - 1 in Feature. The run
// prints its figures: shapes, masters, rows, pages and the shapes that differed.

#include "report/data/tests/report_grammar.h"

#include "report/page/units.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace {

unsigned envNumber(const char* aName, unsigned aDefault) {
    const char* v = std::getenv(aName);
    return v && *v ? unsigned(std::strtoul(v, nullptr, 10)) : aDefault;
}

QString scratchTemplate() {
    const QDir memory(QStringLiteral("/dev/shm"));
    const QString base = memory.exists() && QFileInfo(memory.path()).isWritable() ? memory.path() : QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("report-grammar-XXXXXX"));
}

class ReportGrammar : public ::testing::Test {
protected:
    void SetUp() override { reportgrammar::PrepareGrammar(); }
    void TearDown() override { report::SetScreenPixelsPerInch(0); }
};

TEST_F(ReportGrammar, every_row_prints_once_under_its_own_master_with_its_totals_and_page_numbers) {
    const unsigned first = envNumber("DOSSARA_GRAMMAR_FIRST", 1);
    const unsigned count = envNumber("DOSSARA_GRAMMAR_SHAPES", 300);
    std::set<reportgrammar::Feature> leftOut;
    std::set<unsigned> drawn;  // known-open features drawn all the same (their numbers + 1)
    for (const QString& n : qEnvironmentVariable("DOSSARA_GRAMMAR_DRAW").split(u',', Qt::SkipEmptyParts))
        drawn.insert(n.toUInt());
    if (envNumber("DOSSARA_GRAMMAR_ALL", 0) == 0)
        for (const reportgrammar::KnownOpen& k : reportgrammar::KnownOpenFaults())
            if (!drawn.count(unsigned(k.feature) + 1)) leftOut.insert(k.feature);
    long masters = 0, rows = 0, pages = 0;
    int differing = 0;
    std::map<QString, std::pair<int, unsigned>> families;  // family → shapes, first seed
    for (unsigned seed = first; seed < first + count; ++seed) {
        const reportgrammar::Shape shape = reportgrammar::DrawShape(seed, leftOut);
        QTemporaryDir folder(scratchTemplate());
        ASSERT_TRUE(folder.isValid());
        const reportgrammar::Outcome outcome = reportgrammar::RunShape(shape, folder.path());
        masters += outcome.masters;
        rows += outcome.rows;
        pages += outcome.pages;
        if (!outcome.faults.isEmpty()) ++differing;
        std::set<QString> found;
        for (const QString& f : outcome.faults) found.insert(reportgrammar::FamilyOf(f));
        for (const QString& f : found) {
            auto& [shapes, firstSeed] = families[f];
            if (shapes++ == 0) firstSeed = seed;
        }
        EXPECT_TRUE(outcome.faults.isEmpty()) << shape.Describe().toStdString() << "\n  "
                                              << outcome.faults.mid(0, 8).join(QStringLiteral("\n  ")).toStdString();
    }
    std::printf("report grammar: %u shapes from seed %u, %ld masters, %ld rows, %ld pages, %d shapes differing\n",
                count, first, masters, rows, pages, differing);
    for (const auto& [family, found] : families)
        std::printf("  %s: %d shapes (first seed %u)\n", qPrintable(family), found.first, found.second);
}

// A fixed box going on box by box whose room holds exactly one, exactly two, or between one
// and two of its child's tallest bands: the first shapes of the seeds that draw each, with
// the child's group bands, column header and footer as drawn; and the shapes of seeds 3541
// and 7963 as drawn before the rooms were (a room of one row below the group header the
// child reprints on each page of the box). Each prints every row once, with no warning and
// nothing over a page's foot (the grammar's checks, the ledgers on).
TEST_F(ReportGrammar, a_fixed_box_going_on_box_by_box_holds_one_band_or_more_on_each_page) {
    std::set<reportgrammar::Feature> leftOut;
    for (const reportgrammar::KnownOpen& k : reportgrammar::KnownOpenFaults()) leftOut.insert(k.feature);
    std::vector<reportgrammar::Shape> shapes;
    std::set<reportgrammar::Feature> before = leftOut;
    before.insert(reportgrammar::Feature::BoxRooms);
    for (unsigned seed : {3541u, 7963u}) shapes.push_back(reportgrammar::DrawShape(seed, before));
    constexpr int kPerRoom = 6;
    std::map<int, int> drawn;  // room kind → shapes taken
    for (unsigned seed = 1; seed < 20000 && (drawn[1] < kPerRoom || drawn[2] < kPerRoom || drawn[3] < kPerRoom); ++seed) {
        const reportgrammar::Shape shape = reportgrammar::DrawShape(seed, leftOut);
        for (const reportgrammar::SubShape& u : shape.subs)
            if (u.present && u.kind == reportgrammar::SubKind::Fixed && u.traverseAllData && u.boxRoom != 0 &&
                drawn[u.boxRoom] < kPerRoom) {
                ++drawn[u.boxRoom];
                shapes.push_back(shape);
                break;
            }
    }
    for (int room = 1; room <= 3; ++room) EXPECT_EQ(drawn[room], kPerRoom) << "room kind " << room;
    for (const reportgrammar::Shape& shape : shapes) {
        QTemporaryDir folder(scratchTemplate());
        ASSERT_TRUE(folder.isValid());
        const reportgrammar::Outcome outcome = reportgrammar::RunShape(shape, folder.path());
        EXPECT_GT(outcome.pages, 0) << shape.Describe().toStdString();
        EXPECT_TRUE(outcome.faults.isEmpty()) << shape.Describe().toStdString() << "\n  "
                                              << outcome.faults.mid(0, 8).join(QStringLiteral("\n  ")).toStdString();
    }
}

// Group headers reprinted at the top of each later page or column (ReprintOnSubsequentPage,
// ReprintOnSubsequentColumn) stay there wherever the band below them prints anything, split
// or moved: the page gives them up only for a band that finds no room at all below them with
// nothing else of the body on it. Shapes whose bands go on below a reprint, as drawn before
// the boxes' rooms were, with the pages each prints (a page given up for the band below would
// print it on fewer).
TEST_F(ReportGrammar, group_headers_reprinted_on_later_pages_stay_above_a_band_that_prints_below_them) {
    std::set<reportgrammar::Feature> leftOut{reportgrammar::Feature::BoxRooms};
    for (const reportgrammar::KnownOpen& k : reportgrammar::KnownOpenFaults()) leftOut.insert(k.feature);
    struct Case {
        unsigned seed;
        long pages;
    };
    for (const Case& c : {Case{826, 122}, Case{3968, 44}, Case{5558, 16}, Case{6792, 29}, Case{7038, 42}, Case{7230, 12},
                          Case{7605, 49}, Case{8690, 10}}) {
        const reportgrammar::Shape shape = reportgrammar::DrawShape(c.seed, leftOut);
        QTemporaryDir folder(scratchTemplate());
        ASSERT_TRUE(folder.isValid());
        const reportgrammar::Outcome outcome = reportgrammar::RunShape(shape, folder.path());
        EXPECT_EQ(outcome.pages, c.pages) << shape.Describe().toStdString();
        EXPECT_TRUE(outcome.faults.isEmpty()) << shape.Describe().toStdString() << "\n  "
                                              << outcome.faults.mid(0, 8).join(QStringLiteral("\n  ")).toStdString();
    }
}

}  // namespace
