// A title that runs over pages ahead of a group that starts each instance on a new page and
// numbers its pages from one (ResetPageNo): the title's pages are numbered among themselves
// (each said "Page 1"), in one pass and in two, and the group's first header starts a page of
// its own instead of printing alone at the foot of the title's last page.

#include "report/model/band_classes.h"
#include "report/model/group.h"
#include "report/model/memo.h"
#include "report/model/tests/master_detail_fixture.h"
#include "report/model/variable.h"

using namespace reporttest;

namespace {

/// Three masters of four rows each, a title whose memo runs over aTitleLines lines, a group on
/// the master that starts on a new page and resets the page numbers, and a footer with
/// "Page n of m".
struct TitledGroups {
    Tables tables{3, rowsPerMaster(3, 4)};
    MasterDetailReport r{tables};
    TppGroup* group = nullptr;

    TitledGroups(int aTitleLines, TppPassSettingType aPasses) {
        r.addSub(r.detail, TppPrintBehaviorType::pbChild, 6 * kMm);
        auto* footer = addBand<TppFooterBand>(r.report, "ppFooter", 6 * kMm);
        place<TppSystemVariable>(footer, "ppPages", 0, 1 * kMm, 4 * kMm, 40 * kMm)->SetVarType(TppVarType::vtPageSetDesc);
        r.report->SetPassSetting(aPasses);
        auto* title = addBand<TppTitleBand>(r.report, "ppTitle", 6 * kMm);
        title->SetPrintHeight(TppPrintHeightType::phDynamic);
        auto* memo = place<TppMemo>(title, "ppIntro", 0, 0, 5 * kMm, 100 * kMm);
        QStringList lines;
        for (int i = 1; i <= aTitleLines; ++i) lines << QStringLiteral("INTRO %1").arg(i);
        memo->SetLines(lines);
        memo->SetStretch(true);
        group = new TppGroup(&r.form);
        group->SetReport(r.report);
        group->SetDataPipeline(r.plMaster);
        group->SetBreakName("MID");
        group->SetNewPage(true);
        group->SetResetPageNo(true);
        TppBand* groupHeader = group->HeaderBand();
        groupHeader->SetmmHeight(6 * kMm);
        place<TppLabel>(groupHeader, "ppGroupCaption", 0, 0, 5 * kMm, 60 * kMm)->SetCaption("GROUP START");
    }
};

}  // namespace

TEST_F(ReportTest, the_pages_of_a_title_before_a_group_that_resets_page_numbers_are_numbered_among_themselves) {
    for (auto passes : {TppPassSettingType::psOnePass, TppPassSettingType::psTwoPass}) {
        SCOPED_TRACE(int(passes));
        // About 27 lines of the title a page of 120 mm: the title takes three pages.
        TitledGroups t(70, passes);
        const std::vector<QStringList> pages = t.r.print();
        EXPECT_TRUE(t.r.warnings().isEmpty()) << t.r.warnings().join('\n').toStdString();
        QStringList numbers;
        for (const QStringList& page : pages) numbers << matching({page}, "Page ").join(',');
        // The title's pages are numbered among themselves; each master starts a page of
        // its own, numbered from one.
        const int titlePages = int(pages.size()) - 3;
        ASSERT_GE(titlePages, 3);
        QStringList expected;
        for (int p = 1; p <= titlePages; ++p)
            expected << (passes == TppPassSettingType::psTwoPass ? QStringLiteral("Page %1 of %2").arg(p).arg(titlePages)
                                                                 : QStringLiteral("Page %1 of %1").arg(p));
        expected << "Page 1 of 1" << "Page 1 of 1" << "Page 1 of 1";
        EXPECT_EQ(numbers, expected) << numbers.join(" | ").toStdString();
        QStringList printed = matching(pages, "R");
        printed.sort();
        EXPECT_EQ(printed, t.tables.detailTags());
    }
}

TEST_F(ReportTest, a_group_header_is_not_left_alone_at_the_foot_of_a_title_over_pages) {
    // Title lengths that end the title at each height of the page's last lines.
    for (int lines = 36; lines <= 58; lines += 2) {
        SCOPED_TRACE(lines);
        TitledGroups t(lines, TppPassSettingType::psOnePass);
        const std::vector<QStringList> pages = t.r.print();
        EXPECT_EQ(matching(pages, "GROUP START").size(), 3);
        for (size_t p = 0; p < pages.size(); ++p) {
            const QStringList& page = pages[p];
            const qsizetype at = page.indexOf("GROUP START");
            if (at < 0) continue;
            // Below its header, each instance's master prints on the same page.
            EXPECT_TRUE(page.mid(at).join(',').contains("MASTER")) << "page " << p + 1 << ": " << page.join(',').toStdString();
        }
        QStringList printed = matching(pages, "R");
        printed.sort();
        EXPECT_EQ(printed, t.tables.detailTags());
    }
}
