// Reports lose no row: small master/detail tables of our own (Masters.DB, Details.DB) and the
// shapes that lost rows or printed wrong values — a text shifting below a child sub-report, a
// group kept together inside a child, a title that grows past its page, a detail linked on a
// field it is not ordered by, the last footer of a linked child, a band below a title that does
// not fit, the detail's PrintCount, what shifts below a child ending at the page's foot or
// below a section, a memo or rich text beside a section, a summary going on over pages above
// the footer or above a child whose rows hold memos, a section beside a group footer's memo
// at the page's foot, a group kept together whose sub-report holds a sub-report of its own,
// the page numbers of a child with a group that resets them — each checked against what SQL
// answers on the same files.
// The row ledger itself: its accounts, and the jobs it must not blame (hidden bands, a
// collapsed drill-down, a fixed box).

#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/data_view.h"
#include "report/model/db_pipeline.h"
#include "report/model/engine.h"
#include "report/model/errors.h"
#include "report/model/group.h"
#include "report/model/memo.h"
#include "report/model/report.h"
#include "report/model/rich_text.h"
#include "report/model/row_ledger.h"
#include "report/model/subreport.h"
#include "report/model/tests/master_detail_fixture.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/page/draw_command.h"
#include "report/page/draw_rich_text.h"
#include "report/page/page.h"
#include "report/page/page_def.h"

#include "platform/db/data_source.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

using namespace reporttest;

// ---- the ledger ----------------------------------------------------------------------------

TEST(RowLedger, a_walk_balances_when_every_record_traversed_is_printed_or_left_out_by_a_rule) {
    struct Case {
        const char* name;
        std::vector<int> traversed, printed, leftOut;
        bool finished, excused;
        int lostLines;
    };
    const Case cases[] = {
        {"all printed", {0, 1, 2}, {0, 1, 2}, {}, true, false, 0},
        {"one hidden by a rule", {0, 1, 2}, {0, 2}, {1}, true, false, 0},
        {"one neither printed nor left out", {0, 1, 2}, {0, 2}, {}, true, false, 1},
        {"a run that never reached its end", {0, 1}, {0, 1}, {}, false, false, 1},
        {"both", {0, 1}, {0}, {}, false, false, 2},
        {"excused by a rule (a fixed box)", {0, 1, 2}, {0}, {}, false, true, 0},
        {"printed twice (a page made again) counts once", {0}, {0, 0}, {}, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report::RowLedger ledger;
        const int w = ledger.Started(QStringLiteral("key"), QStringLiteral("ppSub"));
        for (int r : c.traversed) ledger.Traversed(w, r);
        for (int r : c.printed) ledger.Printed(w, r);
        for (int r : c.leftOut) ledger.LeftOut(w, r);
        if (c.finished) ledger.Finished(w);
        if (c.excused) ledger.Excused(w);
        EXPECT_EQ(ledger.Lost().size(), c.lostLines) << ledger.Lost().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ReportTest, the_ledger_does_not_blame_rows_a_rule_left_out) {
    ASSERT_TRUE(report::RowLedger::Checking()) << "the test main turns the ledger on";
    Tables tables(4, rowsPerMaster(4, 3));
    {
        SCOPED_TRACE("a detail band a BeforePrint handler hides for the even masters");
        MasterDetailReport r(tables);
        r.detail->BeforePrint = [&](QObject*) { r.detail->SetVisible(r.plMaster->GetFieldValue("MID").toInt() % 2 == 1); };
        const auto pages = r.print();
        EXPECT_EQ(matching(pages, "MASTER"), (QStringList{"MASTER 1", "MASTER 3"}));
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
    }
    {
        SCOPED_TRACE("a fixed box of two rows");
        MasterDetailReport r(tables);
        r.addSub(r.detail, TppPrintBehaviorType::pbFixed, 6 * kMm, 10 * kMm);
        // The box holds rows only (a header or footer of the child taller than the box
        // would leave it no room: what lies outside the box is not printed).
        for (TppBandType type : {TppBandType::btHeader, TppBandType::btFooter}) r.child->GetBand(type)->SetmmHeight(0);
        const auto pages = r.print();
        EXPECT_GE(matching(pages, "R1-").size(), 1);
        EXPECT_LE(matching(pages, "R1-").size(), 2);
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
    }
    {
        SCOPED_TRACE("a collapsed drill-down");
        MasterDetailReport r(tables);
        r.addSub(r.detail, TppPrintBehaviorType::pbChild, 6 * kMm);
        r.sub->SetDrillDownComponent(r.detail->Objects(0));
        const auto pages = r.print();
        EXPECT_TRUE(matching(pages, "R").isEmpty());
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
    }
}

// ---- the faults ----------------------------------------------------------------------------

namespace {

/// A stretching memo (or rich text) "ppBeside" of aLines at aLeft, aTop of aBand.
TppStretchable* placeTextBeside(TppBand* aBand, bool aRich, int aLeft, int aTop, const QStringList& aLines) {
    if (aRich) {
        auto* text = place<TppRichText>(aBand, "ppBeside", aLeft, aTop, 4 * kMm, 60 * kMm);
        QByteArray rtf = "{\\rtf1\\ansi ";
        for (const QString& l : aLines) rtf += l.toLatin1() + "\\par ";
        text->SetRichTextString(QString::fromLatin1(rtf + "}"));
        text->SetStretch(true);
        return text;
    }
    auto* memo = place<TppMemo>(aBand, "ppBeside", aLeft, aTop, 4 * kMm, 60 * kMm);
    memo->SetLines(aLines);
    memo->SetStretch(true);
    return memo;
}

}  // namespace

TEST_F(ReportTest, a_text_shifting_below_a_child_sub_report_keeps_every_master_and_row) {
    Tables tables(3, rowsPerMaster(3, 30));
    for (int columns : {2, 1}) {
        SCOPED_TRACE(columns);
        MasterDetailReport r(tables);
        r.detail->SetmmHeight(22 * kMm);
        r.addSub(r.detail, TppPrintBehaviorType::pbChild, 6 * kMm);
        r.child->SetColumns(columns);
        auto* after = place<TppLabel>(r.detail, "ppAfterChild", 0, 17 * kMm, 4 * kMm, 40 * kMm);
        after->SetCaption("AFTER-CHILD");
        after->SetShiftWithParent(true);
        if (columns == 1) {
            auto* group = new TppGroup(&r.form);
            group->SetReport(r.report);
            group->SetDataPipeline(r.plMaster);
            group->SetBreakName("MID");
            group->SetKeepTogether(true);
        }
        const auto pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "MASTER"), (QStringList{"MASTER 1", "MASTER 2", "MASTER 3"}));
        QStringList printed = matching(pages, "R");
        printed.sort();
        EXPECT_EQ(printed, tables.detailTags());
        EXPECT_EQ(matching(pages, "AFTER-CHILD").size(), 3);
    }
}

TEST_F(ReportTest, a_text_shifting_below_a_child_that_ends_at_the_page_foot_goes_on_to_the_next_page) {
    // Page body 100 mm: the child (from 6 mm, rows of 5 mm) ends at the page's foot, so the
    // text 1 mm below it finds no room there. Moving the band cannot help on an empty page.
    for (int rowCount : {17, 18, 19}) {
        SCOPED_TRACE(rowCount);
        Tables tables(2, rowsPerMaster(2, rowCount));
        MasterDetailReport r(tables);
        r.detail->SetmmHeight(22 * kMm);
        r.addSub(r.detail, TppPrintBehaviorType::pbChild, 6 * kMm);
        auto* after = place<TppLabel>(r.detail, "ppAfterChild", 0, 17 * kMm, 4 * kMm, 40 * kMm);
        after->SetCaption("AFTER-CHILD");
        after->SetShiftWithParent(true);
        const auto pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "MASTER"), (QStringList{"MASTER 1", "MASTER 2"}));
        EXPECT_EQ(matching(pages, "R"), tables.detailTags());
        EXPECT_EQ(matching(pages, "AFTER-CHILD").size(), 2);
    }
}

TEST_F(ReportTest, what_shifts_below_a_section_prints_after_the_sections_rows) {
    // A text shifting with the band, and a memo anchored to the section: each follows the
    // section's last row, on the page after the section's own pages.
    Tables tables(2, rowsPerMaster(2, 30));
    for (bool anchored : {false, true}) {
        SCOPED_TRACE(anchored ? "memo ShiftRelativeTo the section" : "text ShiftWithParent");
        MasterDetailReport r(tables);
        r.detail->SetmmHeight(22 * kMm);
        r.addSub(r.detail, TppPrintBehaviorType::pbSection, 6 * kMm);
        if (anchored) {
            auto* memo = place<TppMemo>(r.detail, "ppAfterSection", 0, 17 * kMm, 4 * kMm, 40 * kMm);
            memo->SetLines({QStringLiteral("AFTER-SECTION")});
            memo->SetShiftRelativeTo(r.sub);
        } else {
            auto* after = place<TppLabel>(r.detail, "ppAfterSection", 0, 17 * kMm, 4 * kMm, 40 * kMm);
            after->SetCaption("AFTER-SECTION");
            after->SetShiftWithParent(true);
        }
        const auto pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        QStringList order;
        for (const QString& t : matching(pages, ""))
            if (t.startsWith("MASTER") || t.startsWith("AFTER") || t.endsWith("-01") || t.endsWith("-30")) order << t;
        EXPECT_EQ(order, (QStringList{"MASTER 1", "R1-01", "R1-30", "AFTER-SECTION", "MASTER 2", "R2-01", "R2-30",
                                      "AFTER-SECTION"}));
    }
}

TEST_F(ReportTest, a_memo_or_rich_text_beside_a_section_prints_every_line) {
    // Longer than the room left beside the section's start, the text goes on while the
    // section holds whole pages of its own.
    Tables tables(2, rowsPerMaster(2, 40));
    QStringList lines;
    for (int i = 1; i <= 30; ++i) lines << QStringLiteral("LINE %1").arg(i);
    for (bool rich : {false, true}) {
        SCOPED_TRACE(rich ? "rich text" : "memo");
        MasterDetailReport r(tables);
        r.detail->SetmmHeight(22 * kMm);
        r.addSub(r.detail, TppPrintBehaviorType::pbSection, 6 * kMm);
        placeTextBeside(r.detail, rich, 100 * kMm, 6 * kMm, lines);
        const auto pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "R"), tables.detailTags());
        EXPECT_EQ(matching(pages, "MASTER"), (QStringList{"MASTER 1", "MASTER 2"}));
        if (!rich) {
            QStringList printed;
            for (const QString& t : matching(pages, "LINE")) printed << t.split('\n', Qt::SkipEmptyParts);
            EXPECT_EQ(printed, lines + lines);
        }
    }
}

TEST_F(ReportTest, a_summary_that_goes_on_over_pages_keeps_its_child_above_the_footer) {
    // A summary memo going on over pages with a child of static 9 mm rows beside it: on a
    // later page the child goes on below where the memo ends, and a row that does not fit
    // there waits for the next page rather than print over the footer. Memo lengths put the
    // memo's end at several heights.
    Tables tables(1, rowsPerMaster(1, 30));
    for (int memoLines = 30; memoLines <= 44; memoLines += 2) {
        SCOPED_TRACE(memoLines);
        MasterDetailReport r(tables);
        auto* footer = addBand<TppFooterBand>(r.report, "ppFooter", 10 * kMm);
        place<TppLabel>(footer, "ppFoot", 0, 0, 5 * kMm, 40 * kMm)->SetCaption("FOOT");
        auto* summary = addBand<TppSummaryBand>(r.report, "ppSummary", 12 * kMm);
        summary->SetPrintHeight(TppPrintHeightType::phDynamic);
        auto* memo = place<TppMemo>(summary, "ppMemo", 0, 0, 5 * kMm, 100 * kMm);
        QStringList lines;
        for (int i = 1; i <= memoLines; ++i) lines << QStringLiteral("LINE %1").arg(i);
        memo->SetLines(lines);
        memo->SetStretch(true);
        r.addSub(summary, TppPrintBehaviorType::pbChild, 6 * kMm);
        r.rows->SetmmHeight(9 * kMm);
        r.plDetail->SetMasterDataPipeline(nullptr);
        const int footerTop = 120 * kMm - 10 * kMm - 10 * kMm;
        int lowest = 0;  // the lowest bottom of a text above the footer's own
        std::vector<QStringList> pages;
        r.report->OnPageReceived = [&](TppPage& p) {
            QStringList texts;
            for (int i = 0; i < p.GetDrawCommandCount(); ++i)
                if (auto* t = qobject_cast<TppDrawText*>(p.GetDrawCommand(i))) {
                    texts << t->Text();
                    if (t->Text() != "FOOT") lowest = std::max(lowest, t->Top() + t->Height());
                }
            pages.push_back(texts);
        };
        requestPages(r.report, TppPageSettingType::psAll);
        r.report->OnPageReceived = nullptr;
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "R"), tables.detailTags());
        EXPECT_LE(lowest, footerTop);
    }
}

TEST_F(ReportTest, a_child_with_memos_or_rich_texts_in_its_rows_waits_below_a_summary_memo_going_on_over_pages) {
    // A summary memo of one to three pages more, a child beside it whose rows hold memos (or
    // rich texts) of several lines: on the pages the summary's memo fills, the child goes on
    // below it with no line of room. A row's memo going on there waits for the next page (its
    // line is not taller than the page), and so do rows that start there: every row and
    // every line of its memo prints once, none below the room of the page.
    Tables tables(1, rowsPerMaster(1, 12));
    const struct {
        int summaryLines;
        QStringList rowLines;
    } cases[] = {
        {30, {"ROW-A", "ROW-B", "ROW-C", "ROW-D"}}, {42, {"ROW-A", "ROW-B", "ROW-C", "ROW-D"}},
        {55, {"ROW-A", "ROW-B", "ROW-C", "ROW-D"}}, {68, {"ROW-A", "ROW-B", "ROW-C"}},
        {75, {"ROW-A", "ROW-B"}},                   {90, {"ROW-A", "ROW-B", "ROW-C", "ROW-D", "ROW-E"}},
    };
    for (const auto& c : cases)
    for (bool rich : {false, true}) {
        SCOPED_TRACE(c.summaryLines);
        SCOPED_TRACE(rich ? "rich text in the rows" : "memo in the rows");
        MasterDetailReport r(tables);
        auto* summary = addBand<TppSummaryBand>(r.report, "ppSummary", 12 * kMm);
        summary->SetPrintHeight(TppPrintHeightType::phDynamic);
        auto* memo = place<TppMemo>(summary, "ppMemo", 50 * kMm, 0, 4 * kMm, 40 * kMm);
        QStringList lines;
        for (int i = 1; i <= c.summaryLines; ++i) lines << QStringLiteral("LINE %1").arg(i);
        memo->SetLines(lines);
        memo->SetStretch(true);
        r.addSub(summary, TppPrintBehaviorType::pbChild, 6 * kMm, 7 * kMm);
        r.plDetail->SetMasterDataPipeline(nullptr);  // the summary's child walks every row
        r.rows->SetPrintHeight(TppPrintHeightType::phDynamic);
        if (rich) {
            auto* text = place<TppRichText>(r.rows, "ppRowText", 60 * kMm, 0, 4 * kMm, 30 * kMm);
            QByteArray rtf = "{\\rtf1\\ansi ";
            for (const QString& l : c.rowLines) rtf += l.toLatin1() + "\\par ";
            text->SetRichTextString(QString::fromLatin1(rtf + "}"));
            text->SetStretch(true);
        } else {
            auto* rowMemo = place<TppMemo>(r.rows, "ppRowMemo", 60 * kMm, 0, 4 * kMm, 30 * kMm);
            rowMemo->SetLines(c.rowLines);
            rowMemo->SetStretch(true);
        }
        int lowest = 0;
        std::vector<QStringList> pages;
        r.report->OnPageReceived = [&](TppPage& p) {
            QStringList texts;
            for (int i = 0; i < p.GetDrawCommandCount(); ++i) {
                TppDrawCommand* d = p.GetDrawCommand(i);
                lowest = std::max(lowest, d->Top() + d->Height());
                if (auto* t = qobject_cast<TppDrawText*>(d)) texts << t->Text().split('\n', Qt::SkipEmptyParts);
            }
            pages.push_back(texts);
        };
        requestPages(r.report, TppPageSettingType::psAll);
        r.report->OnPageReceived = nullptr;
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_LE(lowest, 110 * kMm + (rich ? 1 : 0));  // a rich text's height is rounded up
        EXPECT_EQ(matching(pages, "LINE"), lines);
        EXPECT_EQ(matching(pages, "R1-"), tables.detailTags());
        if (rich) continue;  // a rich text's lines are drawn, not read back
        QStringList rowLines;
        for (qsizetype i = 0; i < tables.detailTags().size(); ++i) rowLines << c.rowLines;
        EXPECT_EQ(matching(pages, "ROW-"), rowLines);
    }
}

TEST_F(ReportTest, a_group_kept_together_inside_a_child_or_section_prints_every_row) {
    Tables tables(2, rowsPerMaster(2, 36, 12));
    for (auto behavior : {TppPrintBehaviorType::pbChild, TppPrintBehaviorType::pbSection}) {
        SCOPED_TRACE(int(behavior));
        MasterDetailReport r(tables, 150 * kMm);
        r.addSub(r.detail, behavior, 6 * kMm);
        auto* group = new TppGroup(&r.form);
        group->SetReport(r.child);
        group->SetDataPipeline(r.plDetail);
        group->SetBreakName("Colour");
        group->SetKeepTogether(true);
        group->HeaderBand()->SetmmHeight(5 * kMm);
        place<TppLabel>(group->HeaderBand(), "ppGroupHead", 0, 0, 4 * kMm, 30 * kMm)->SetCaption("GROUP");
        group->FooterBand()->SetmmHeight(5 * kMm);
        auto* count = place<TppDBCalc>(group->FooterBand(), "ppGroupCount", 0, 0, 4 * kMm, 30 * kMm);
        count->SetDataPipeline(r.plDetail);
        count->SetDataField("DNo");
        count->SetDBCalcType(TppDBCalcType::dcCount);
        count->SetResetGroup(group);
        const auto pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "R"), tables.detailTags());
        const QStringList counts = sqlColumn(tables.file("Details.DB"),
                                             "SELECT COUNT(*) FROM \"Details.DB\" GROUP BY MID, Colour ORDER BY MID, Colour");
        QStringList footers;
        for (const QStringList& page : pages)
            for (const QString& t : page)
                if (!t.isEmpty() && t.toInt() > 0) footers << t;
        EXPECT_EQ(footers, counts);
    }
}

TEST_F(ReportTest, a_group_kept_together_inside_a_child_or_section_moves_whole_to_the_next_page) {
    // Groups of 12 rows of 5 mm with a header and a footer (70 mm): the second group of
    // master 1 does not fit below the first on a page of 130 mm of room.
    Tables tables(2, rowsPerMaster(2, 36, 12));
    for (auto behavior : {TppPrintBehaviorType::pbChild, TppPrintBehaviorType::pbSection}) {
        SCOPED_TRACE(int(behavior));
        MasterDetailReport r(tables, 150 * kMm);
        r.addSub(r.detail, behavior, 6 * kMm);
        auto* group = new TppGroup(&r.form);
        group->SetReport(r.child);
        group->SetDataPipeline(r.plDetail);
        group->SetBreakName("Colour");
        group->SetKeepTogether(true);
        group->HeaderBand()->SetmmHeight(5 * kMm);
        place<TppLabel>(group->HeaderBand(), "ppGroupHead", 0, 0, 4 * kMm, 30 * kMm)->SetCaption("GROUP");
        group->FooterBand()->SetmmHeight(5 * kMm);
        place<TppLabel>(group->FooterBand(), "ppGroupFoot", 0, 0, 4 * kMm, 30 * kMm)->SetCaption("END");
        const auto pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "R"), tables.detailTags());
        // Every group's rows, header and footer on one page.
        std::map<QString, std::set<size_t>> pagesOfGroup;  // "master/group" → pages
        for (size_t p = 0; p < pages.size(); ++p)
            for (const QString& t : pages[p])
                if (t.startsWith('R')) {
                    const QStringList parts = t.mid(1).split('-');
                    pagesOfGroup[parts.at(0) + '/' + QString::number((parts.at(1).toInt() - 1) / 12)].insert(p);
                }
        ASSERT_EQ(pagesOfGroup.size(), 6u);
        for (const auto& [key, onPages] : pagesOfGroup) EXPECT_EQ(onPages.size(), 1u) << key.toStdString();
        for (const QStringList& page : pages)
            EXPECT_EQ(page.count("GROUP"), page.count("END")) << page.join(' ').toStdString();
    }
}

TEST_F(ReportTest, a_static_detail_band_holding_a_section_prints_every_master_with_its_own_rows) {
    Tables tables(3, {{1, "R1-01", "x"}, {1, "R1-02", "x"}, {2, "R2-01", "x"}, {3, "R3-01", "x"}});
    MasterDetailReport r(tables, 136 * kMm);
    r.addSub(r.detail, TppPrintBehaviorType::pbSection, 7 * kMm, 4 * kMm);
    r.detail->SetPrintHeight(TppPrintHeightType::phStatic);
    const auto pages = r.print();
    EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
    // Each section page follows its master's page: nothing of the next master under it.
    EXPECT_EQ(matching(pages, ""),
              (QStringList{"MASTER 1", "R1-01", "R1-02", "MASTER 2", "R2-01", "MASTER 3", "R3-01"}));
    for (const QStringList& page : pages)
        EXPECT_TRUE(matching({page}, "MASTER").isEmpty() || matching({page}, "R").isEmpty()) << page.join(' ').toStdString();
}

TEST_F(ReportTest, the_header_on_the_first_page_of_a_group_that_resets_page_numbers_counts_from_one) {
    // Master 2 takes three pages (40 rows of 5 mm on pages of 100 mm of room).
    Tables tables(3, [] {
        std::vector<DetailRow> rows{{1, "R1-01", "x"}, {1, "R1-02", "x"}, {3, "R3-01", "x"}};
        for (const DetailRow& d : rowsPerMaster(2, 40))
            if (d.mid == 2) rows.push_back(d);
        return rows;
    }());
    struct Case {
        TppPassSettingType passes;
        std::vector<QStringList> headers;  // the header's page numbers, page by page
    };
    const Case cases[] = {
        {TppPassSettingType::psTwoPass, {{"Page 1 of 1"}, {"Page 1 of 3"}, {"Page 2 of 3"}, {"Page 3 of 3"}, {"Page 1 of 1"}}},
        // One pass cannot know a group's count before its last page.
        {TppPassSettingType::psOnePass, {{"Page 1 of 1"}, {"Page 1 of 1"}, {"Page 2 of 2"}, {"Page 3 of 3"}, {"Page 1 of 1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.passes));
        MasterDetailReport r(tables);
        r.addSub(r.detail, TppPrintBehaviorType::pbChild, 6 * kMm);
        auto* header = addBand<TppHeaderBand>(r.report, "ppHeader", 6 * kMm);
        place<TppSystemVariable>(header, "ppPages", 0, 0, 4 * kMm, 40 * kMm)->SetVarType(TppVarType::vtPageSetDesc);
        r.report->SetPassSetting(c.passes);  // after the page count's variable, which asks for two
        auto* group = new TppGroup(&r.form);
        group->SetReport(r.report);
        group->SetDataPipeline(r.plMaster);
        group->SetBreakName("MID");
        group->SetNewPage(true);
        group->SetResetPageNo(true);
        const auto pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        std::vector<QStringList> headers;
        for (const QStringList& page : pages) headers.push_back(matching({page}, "Page "));
        EXPECT_EQ(headers, c.headers);
        QStringList printed = matching(pages, "R");
        printed.sort();
        EXPECT_EQ(printed, tables.detailTags());
    }
}

TEST_F(ReportTest, a_fixed_box_traversing_all_data_keeps_to_the_page_and_prints_every_memo_line) {
    // Rows with memos of three lines in a box of 62 mm low on the page: the box goes on box by
    // box, each within the room of its page.
    std::vector<DetailRow> details;
    for (int i = 1; i <= 14; ++i) details.push_back({1, QStringLiteral("R1-%1").arg(i, 2, 10, QLatin1Char('0')), "x"});
    Tables tables(1, details);
    MasterDetailReport r(tables, 151 * kMm);
    r.detail->SetmmHeight(130 * kMm);
    auto* sub = r.addSub(r.detail, TppPrintBehaviorType::pbFixed, 60 * kMm, 62 * kMm);
    sub->SetTraverseAllData(true);
    r.rows->SetPrintHeight(TppPrintHeightType::phDynamic);
    auto* memo = place<TppDBMemo>(r.rows, "ppRowMemo", 0, 4 * kMm, 4 * kMm, 60 * kMm);
    memo->SetDataPipeline(r.plDetail);
    memo->SetDataField("Tag");
    memo->SetStretch(true);
    auto* lines = place<TppMemo>(r.rows, "ppRowLines", 70 * kMm, 0, 4 * kMm, 40 * kMm);
    lines->SetLines({"LINE-A", "LINE-B", "LINE-C"});
    lines->SetStretch(true);
    int lowest = 0;
    std::vector<QStringList> pages;
    r.report->OnPageReceived = [&](TppPage& p) {
        QStringList texts;
        for (int i = 0; i < p.GetDrawCommandCount(); ++i) {
            TppDrawCommand* c = p.GetDrawCommand(i);
            lowest = std::max(lowest, c->Top() + c->Height());
            if (auto* t = qobject_cast<TppDrawText*>(c)) texts << t->Text().split('\n', Qt::SkipEmptyParts);
        }
        pages.push_back(texts);
    };
    requestPages(r.report, TppPageSettingType::psAll);
    r.report->OnPageReceived = nullptr;
    EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
    EXPECT_LE(lowest, 141 * kMm);
    EXPECT_EQ(matching(pages, "R1-").size(), 2 * details.size());  // the tag and its memo
    for (const char* line : {"LINE-A", "LINE-B", "LINE-C"}) EXPECT_EQ(matching(pages, line).size(), details.size()) << line;
}

TEST_F(ReportTest, a_child_below_a_title_memo_going_on_keeps_to_the_room_of_the_page) {
    // The title's memo goes on to page 2 and ends there at some height (one length after the
    // other), the title's child goes on below it: where less than a row is left, the row
    // waits for page 3 instead of running into the bottom margin.
    Tables tables(1, rowsPerMaster(1, 12));
    for (int count = 20; count <= 34; ++count) {
        SCOPED_TRACE(count);
        MasterDetailReport r(tables, 94 * kMm);
        auto* title = addBand<TppTitleBand>(r.report, "ppTitle", 12 * kMm);
        title->SetPrintHeight(TppPrintHeightType::phDynamic);
        auto* memo = place<TppMemo>(title, "ppMemo", 0, 0, 5 * kMm, 100 * kMm);
        QStringList lines;
        for (int i = 1; i <= count; ++i) lines << QStringLiteral("LINE %1").arg(i);
        memo->SetLines(lines);
        memo->SetStretch(true);
        r.addSub(title, TppPrintBehaviorType::pbChild, 6 * kMm, 5 * kMm);
        r.plDetail->SetMasterDataPipeline(nullptr);  // the title's child walks every row
        r.rows->SetmmHeight(7 * kMm);
        int lowest = 0;
        std::vector<QStringList> pages;
        r.report->OnPageReceived = [&](TppPage& p) {
            QStringList texts;
            for (int i = 0; i < p.GetDrawCommandCount(); ++i) {
                TppDrawCommand* c = p.GetDrawCommand(i);
                lowest = std::max(lowest, c->Top() + c->Height());
                if (auto* t = qobject_cast<TppDrawText*>(c)) texts << t->Text().split('\n', Qt::SkipEmptyParts);
            }
            pages.push_back(texts);
        };
        requestPages(r.report, TppPageSettingType::psAll);
        r.report->OnPageReceived = nullptr;
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_LE(lowest, 84 * kMm);
        EXPECT_EQ(matching(pages, "LINE"), lines);
        EXPECT_EQ(matching(pages, "R"), tables.detailTags());
    }
}

TEST_F(ReportTest, a_title_that_grows_past_its_page_goes_on_at_the_top_of_the_next) {
    Tables tables(2, rowsPerMaster(2, 22));
    {
        SCOPED_TRACE("a stretching memo of 40 lines");
        MasterDetailReport r(tables);
        auto* title = addBand<TppTitleBand>(r.report, "ppTitle", 10 * kMm);
        title->SetPrintHeight(TppPrintHeightType::phDynamic);
        auto* memo = place<TppMemo>(title, "ppMemo", 0, 0, 5 * kMm, 100 * kMm);
        QStringList lines;
        for (int i = 1; i <= 40; ++i) lines << QStringLiteral("LINE %1").arg(i);
        memo->SetLines(lines);
        memo->SetStretch(true);
        const auto pages = r.print();
        QStringList printed;
        for (const QString& t : matching(pages, "LINE")) printed << t.split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(printed, lines);
        EXPECT_EQ(matching(pages, "MASTER"), (QStringList{"MASTER 1", "MASTER 2"}));
    }
    for (auto behavior : {TppPrintBehaviorType::pbChild, TppPrintBehaviorType::pbSection}) {
        SCOPED_TRACE(int(behavior));
        MasterDetailReport r(tables);
        auto* title = addBand<TppTitleBand>(r.report, "ppTitle", 12 * kMm);
        title->SetPrintHeight(TppPrintHeightType::phDynamic);
        r.addSub(title, behavior, 0);
        // The title's child walks every detail row (no master link in the title).
        r.plDetail->SetMasterDataPipeline(nullptr);
        const auto pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "R"), tables.detailTags());
        EXPECT_EQ(matching(pages, "MASTER"), (QStringList{"MASTER 1", "MASTER 2"}));
    }
}

TEST_F(ReportTest, a_detail_linked_on_a_field_it_is_not_ordered_by_is_refused_naming_it) {
    // Tags sort the rows of the two masters into each other: b1 a2 c1 d2.
    Tables tables(2, {{1, "b1", "x"}, {2, "a2", "x"}, {1, "c1", "x"}, {2, "d2", "x"}}, true);
    MasterDetailReport r(tables);
    r.detailTable.SetIndexName("ByTag");
    r.addSub(r.detail, TppPrintBehaviorType::pbChild, 6 * kMm);
    const auto pages = r.print();
    ASSERT_FALSE(r.warnings().isEmpty());
    EXPECT_TRUE(r.warnings().join('\n').contains("\"plDetail\"")) << r.warnings().join('\n').toStdString();
    EXPECT_TRUE(r.warnings().join('\n').contains("not ordered by it")) << r.warnings().join('\n').toStdString();
    // Built in the data workspace, the view is named as the template names it (its user name
    // is the class's default, a name the template does not show).
    auto* view = new TdaDataView(&r.form);
    view->SetName("daD");
    view->SetUserName("BDEQueryDataView1");
    r.plDetail->SetDataView(view);
    r.report->Engine()->Invalidate();
    r.print();
    const QString named = r.warnings().join('\n');
    EXPECT_TRUE(named.contains("\"daD\" (pipeline \"plDetail\")")) << named.toStdString();
    EXPECT_FALSE(named.contains("BDEQueryDataView1")) << named.toStdString();
    r.plDetail->SetDataView(nullptr);
    // Ordered by its link, the same detail prints every row under its master.
    r.detailTable.Close();
    r.detailTable.SetIndexName("");
    r.report->Engine()->Invalidate();
    const auto ordered = r.print();
    EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
    EXPECT_EQ(matching(ordered, ""), (QStringList{"MASTER 1", "b1", "c1", "MASTER 2", "a2", "d2"}));
}

TEST_F(ReportTest, the_last_footer_and_the_summary_of_a_linked_child_show_the_last_row_of_their_master) {
    Tables tables(2, {{1, "r1", "red"}, {1, "g1", "green"}, {1, "b1", "blue"}, {2, "p2", "pink"}, {2, "o2", "orange"}});
    MasterDetailReport r(tables, 200 * kMm);
    r.addSub(r.detail, TppPrintBehaviorType::pbChild, 6 * kMm);
    auto* group = new TppGroup(&r.form);
    group->SetReport(r.child);
    group->SetDataPipeline(r.plDetail);
    group->SetBreakName("Colour");
    group->FooterBand()->SetmmHeight(5 * kMm);
    auto* colour = place<TppDBText>(group->FooterBand(), "ppFooterColour", 0, 0, 4 * kMm, 30 * kMm);
    colour->SetDataPipeline(r.plDetail);
    colour->SetDataField("Colour");
    TppBand* summary = r.child->GetBand(TppBandType::btSummary);
    summary->SetmmHeight(5 * kMm);
    auto* last = place<TppDBText>(summary, "ppSummaryColour", 0, 0, 4 * kMm, 30 * kMm);
    last->SetDataPipeline(r.plDetail);
    last->SetDataField("Colour");
    const auto pages = r.print();
    QStringList colours;
    for (const QStringList& page : pages)
        for (const QString& t : page)
            if (!t.startsWith("MASTER") && t.size() > 2) colours << t;
    // Each group's footer shows its own colour; the summary the master's last row's.
    EXPECT_EQ(colours, (QStringList{"red", "green", "blue", "blue", "pink", "orange", "orange"}));
}

TEST_F(ReportTest, a_band_that_does_not_fit_below_a_title_moves_to_the_next_page) {
    Tables tables(1, {});
    MasterDetailReport r(tables, 100 * kMm);
    r.report->SetDataPipeline(nullptr);
    r.report->SetAutoStop(true);
    addBand<TppTitleBand>(r.report, "ppTitle", 50 * kMm);
    auto* footer = addBand<TppFooterBand>(r.report, "ppFooter", 10 * kMm);
    place<TppLabel>(footer, "ppFoot", 0, 0, 5 * kMm, 40 * kMm)->SetCaption("FOOT");
    r.detail->SetmmHeight(40 * kMm);  // 50 + 40 > 100 - 20 - 10
    auto* body = place<TppLabel>(r.detail, "ppBody", 0, 0, 5 * kMm, 40 * kMm);
    body->SetCaption("BODY");
    std::vector<std::pair<int, int>> tops;  // page, top of the detail's label
    r.report->OnPageReceived = [&](TppPage& p) {
        for (int i = 0; i < p.GetDrawCommandCount(); ++i)
            if (auto* t = qobject_cast<TppDrawText*>(p.GetDrawCommand(i)); t && t->Text() == "BODY")
                tops.emplace_back(p.AbsolutePageNo(), t->Top());
    };
    requestPages(r.report, TppPageSettingType::psAll);
    ASSERT_EQ(tops.size(), 1u);
    EXPECT_EQ(tops.front().first, 2);
    EXPECT_EQ(tops.front().second, 10 * kMm);
}

TEST_F(ReportTest, the_detail_print_count_ends_the_page_after_that_many_prints) {
    Tables tables(12, {});
    MasterDetailReport r(tables, 297 * kMm);
    r.detail->SetmmHeight(6 * kMm);
    r.detail->SetPrintCount(5);
    const auto pages = r.print();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(matching(pages, "MASTER"), sqlColumn(tables.file("Masters.DB"), "SELECT Tag FROM \"Masters.DB\" ORDER BY MID"));
    EXPECT_EQ(matching({pages[0]}, "MASTER").size(), 5);
    EXPECT_EQ(matching({pages[1]}, "MASTER").size(), 5);
    EXPECT_EQ(matching({pages[2]}, "MASTER").size(), 2);
}

// ---- sub-reports inside sub-reports ------------------------------------------------------

namespace {

/// Items.DB (DNo, INo, Tag) beside the tables: aPerRow(no) items under the detail row
/// numbered no (1..aRows), tagged "I<no>-<n>"; primary index DNo;INo.
void addItems(Tables& aTables, int aRows, const std::function<int(int)>& aPerRow) {
    db::TableDef t;
    t.Fields = {{"DNo", db::FieldType::ftInteger, 0, true},
                {"INo", db::FieldType::ftInteger, 0, true},
                {"Tag", db::FieldType::ftString, 20, false}};
    t.Indexes = {{"", "DNo;INo", db::IndexOption::ixPrimary}};
    db::CreateTableFile(aTables.dir.path(), "Items.DB", t, true);
    db::Table items;
    items.SetDatabaseName(aTables.dir.path());
    items.SetTableName(QStringLiteral("Items.DB"));
    items.Open();
    for (int no = 1; no <= aRows; ++no)
        for (int n = 1; n <= aPerRow(no); ++n) {
            items.Append();
            items.Fields(0)->SetValue(no);
            items.Fields(1)->SetValue(n);
            items.Fields(2)->SetValue(QStringLiteral("I%1-%2").arg(no, 3, 10, QLatin1Char('0')).arg(n));
            items.Post();
        }
}

/// A second sub-report, over the items of the current detail row, in a band of the first
/// sub-report's child: rows of 4 mm printing the item's Tag.
struct Nested {
    db::Table table;
    db::DataSource source;
    TppDBPipeline* plItem = nullptr;
    TppSubReport* sub = nullptr;
    TppChildReport* child = nullptr;

    Nested(MasterDetailReport& r, TppBand* aBand, int aTop, bool aTitleAndSummary) {
        table.SetDatabaseName(r.tables.dir.path());
        table.SetTableName(QStringLiteral("Items.DB"));
        source.SetDataSet(&table);
        plItem = new TppDBPipeline(&r.form);
        plItem->SetName("plItem");
        plItem->SetDataSource(&source);
        plItem->SetMasterDataPipeline(r.plDetail);
        plItem->AddMasterFieldLink(QStringLiteral("DNo"), QStringLiteral("DNo"));
        sub = place<TppSubReport>(aBand, "ppItems", 50 * kMm, aTop, 4 * kMm, 100 * kMm);
        sub->CreateReport(r.child);
        sub->SetPrintBehavior(TppPrintBehaviorType::pbChild);
        child = sub->Report();
        child->SetName("rptItems");
        child->SetDataPipeline(plItem);
        child->SetAutoStop(false);
        child->CreateDefaultBands();
        for (auto kind : {TppBandType::btTitle, TppBandType::btSummary})
            if (TppBand* b = child->GetBand(kind)) b->SetVisible(aTitleAndSummary);
        TppBand* rows = child->GetBand(TppBandType::btDetail);
        rows->SetmmHeight(4 * kMm);
        auto* text = place<TppDBText>(rows, "ppItemTag", 0, 0, 3 * kMm, 40 * kMm);
        text->SetDataPipeline(plItem);
        text->SetDataField("Tag");
    }
};

}  // namespace

// A group kept together whose band holds a sub-report that itself prints a child: when the
// group moves whole to the next page, the inner child starts again with its master's row, so
// no item is lost and none prints twice. The group is kept together in the child (each group
// of four rows moves below the page's foot) or in the report (each master moves).
TEST_F(ReportTest, a_group_kept_together_moves_the_sub_reports_inside_its_sub_report_whole) {
    struct Case {
        const char* name;
        bool groupInChild;
        int pageHeight;
        int itemsEvery;  // a detail row numbered n has 1 + n % itemsEvery items
        bool groupsFit;  // every group fits on a page (else a group taller than a page splits)
        bool itemTitles;  // the items' child prints its title and summary
    };
    const Case cases[] = {
        {"kept together in the child, many items going on over pages", true, 150 * kMm, 9, false, false},
        {"kept together in the child, items with a title and summary", true, 150 * kMm, 3, false, true},
        {"kept together in the child, items with a title and summary going on", true, 150 * kMm, 9, false, true},
        {"kept together in the report", false, 150 * kMm, 3, false, false},
        {"kept together in the report, items with a title and summary", false, 150 * kMm, 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tables tables(3, rowsPerMaster(3, 12, 4));
        const int rowCount = 36;
        addItems(tables, rowCount, [&](int no) { return 1 + no % c.itemsEvery; });
        MasterDetailReport r(tables, c.pageHeight);
        r.addSub(r.detail, TppPrintBehaviorType::pbChild, 6 * kMm);
        r.rows->SetmmHeight(6 * kMm);
        Nested items(r, r.rows, 1 * kMm, c.itemTitles);
        auto* group = new TppGroup(&r.form);
        group->SetReport(c.groupInChild ? static_cast<TppCustomReport*>(r.child) : r.report);
        group->SetDataPipeline(c.groupInChild ? r.plDetail : r.plMaster);
        group->SetBreakName(c.groupInChild ? "Colour" : "MID");
        group->SetKeepTogether(true);
        group->HeaderBand()->SetmmHeight(5 * kMm);
        place<TppLabel>(group->HeaderBand(), "ppGroupHead", 0, 0, 4 * kMm, 30 * kMm)->SetCaption("GROUP");
        group->FooterBand()->SetmmHeight(5 * kMm);
        place<TppLabel>(group->FooterBand(), "ppGroupFoot", 0, 0, 4 * kMm, 30 * kMm)->SetCaption("END");
        const auto pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "MASTER"), (QStringList{"MASTER 1", "MASTER 2", "MASTER 3"}));
        EXPECT_EQ(matching(pages, "R"), tables.detailTags());
        EXPECT_EQ(matching(pages, "I"),
                  sqlColumn(tables.file("Items.DB"), QStringLiteral("SELECT Tag FROM \"Items.DB\" ORDER BY DNo, INo")));
        if (c.groupsFit) {
            for (const QStringList& page : pages)
                EXPECT_EQ(page.count("GROUP"), page.count("END")) << page.join(' ').toStdString();
        }
        // Each page asked for on its own holds what it held in the run: an inner child going
        // on at the top of a page continues there.
        for (size_t p = 1; p <= pages.size(); ++p) {
            SCOPED_TRACE(p);
            const std::vector<QStringList> alone = r.printAlone(int(p));
            ASSERT_EQ(alone.size(), 1u);
            EXPECT_EQ(alone.front(), pages[p - 1]);
        }
    }
}

// A child sub-report's page-number texts print on the parent's pages and show those pages'
// numbers, as the report's own header does: a group of the child that starts a new page and
// resets page numbers ends the child's page (the parent's page) but does not number the
// parent's pages again, in one pass and in two.
TEST_F(ReportTest, page_numbers_in_a_child_are_the_numbers_of_the_page_they_print_on) {
    // Master 1 has three groups of ten rows, master 2 one: each group on a page of its own.
    Tables tables(2, [] {
        std::vector<DetailRow> rows = rowsPerMaster(1, 30, 10);
        for (int i = 1; i <= 10; ++i) rows.push_back({2, QStringLiteral("R2-%1").arg(i, 2, 10, QLatin1Char('0')), "G0"});
        return rows;
    }());
    for (auto passes : {TppPassSettingType::psTwoPass, TppPassSettingType::psOnePass}) {
        SCOPED_TRACE(int(passes));
        MasterDetailReport r(tables, 150 * kMm);
        auto* header = addBand<TppHeaderBand>(r.report, "ppHeader", 6 * kMm);
        place<TppSystemVariable>(header, "ppPages", 0, 0, 4 * kMm, 40 * kMm)->SetVarType(TppVarType::vtPageSetDesc);
        r.addSub(r.detail, TppPrintBehaviorType::pbChild, 6 * kMm);
        auto* group = new TppGroup(&r.form);
        group->SetReport(r.child);
        group->SetDataPipeline(r.plDetail);
        group->SetBreakName("Colour");
        group->SetNewPage(true);
        group->SetResetPageNo(true);
        group->HeaderBand()->SetmmHeight(5 * kMm);
        place<TppSystemVariable>(group->HeaderBand(), "ppChildPages", 0, 0, 4 * kMm, 40 * kMm)
            ->SetVarType(TppVarType::vtPageSetDesc);
        group->FooterBand()->SetmmHeight(5 * kMm);
        place<TppSystemVariable>(group->FooterBand(), "ppChildPageNo", 0, 0, 4 * kMm, 40 * kMm)
            ->SetVarType(TppVarType::vtPageNoDesc);
        r.child->GetSummaryBand()->SetmmHeight(5 * kMm);
        place<TppSystemVariable>(r.child->GetSummaryBand(), "ppChildSummaryPages", 0, 0, 4 * kMm, 40 * kMm)
            ->SetVarType(TppVarType::vtPageSetDesc);
        r.report->SetPassSetting(passes);  // after the page count's variables, which ask for two
        const auto pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "R"), tables.detailTags());
        ASSERT_EQ(pages.size(), 4u);
        const int count = int(pages.size());
        for (int p = 1; p <= count; ++p) {
            SCOPED_TRACE(p);
            // The whole count in two passes, the count as far as known in one.
            const int known = passes == TppPassSettingType::psTwoPass ? count : p;
            const QString pageSet = QStringLiteral("Page %1 of %2").arg(p).arg(known);
            const QStringList numbers = matching({pages[size_t(p - 1)]}, "Page ");
            ASSERT_GE(numbers.size(), 3);  // the header's, the group header's and footer's
            for (const QString& n : numbers)
                EXPECT_TRUE(n == pageSet || n == QStringLiteral("Page %1").arg(p)) << numbers.join('|').toStdString();
        }
    }
}

TEST_F(ReportTest, a_group_footer_memo_going_on_beside_a_section_keeps_the_sections_rows_and_its_anchored_memo) {
    // The footer's memo starts at the page's foot and goes on; the section beside it (8 mm
    // down) finds no room there. On the next page the section takes its page first, and the
    // memo's last lines and the memo anchored to the section follow it. Master heights put
    // the footer at several heights near the foot (at 93 to 96 mm the memo's first line fits
    // and the section does not).
    Tables tables(2, rowsPerMaster(2, 10));
    const QStringList lines{"GF-LINE 1", "GF-LINE 2", "GF-LINE 3"};
    for (int detailHeight = 90; detailHeight <= 98; ++detailHeight) {
        SCOPED_TRACE(detailHeight);
        MasterDetailReport r(tables);
        r.detail->SetmmHeight(detailHeight * kMm);
        auto* group = new TppGroup(&r.form);
        group->SetReport(r.report);
        group->SetDataPipeline(r.plMaster);
        group->SetBreakName("MID");
        TppBand* footer = group->FooterBand();
        footer->SetPrintHeight(TppPrintHeightType::phDynamic);
        footer->SetmmHeight(20 * kMm);
        auto* memo = place<TppMemo>(footer, "ppFooterMemo", 100 * kMm, 0, 4 * kMm, 60 * kMm);
        memo->SetLines(lines);
        memo->SetStretch(true);
        r.addSub(footer, TppPrintBehaviorType::pbSection, 8 * kMm, 5 * kMm);
        r.plDetail->SetMasterDataPipeline(nullptr);  // each footer's section walks every row
        auto* after = place<TppMemo>(footer, "ppAfterSection", 0, 14 * kMm, 4 * kMm, 40 * kMm);
        after->SetLines({QStringLiteral("AFTER-SECTION")});
        after->SetShiftRelativeTo(r.sub);
        const auto pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "MASTER"), (QStringList{"MASTER 1", "MASTER 2"}));
        EXPECT_EQ(matching(pages, "R"), tables.detailTags() + tables.detailTags());
        QStringList printed;
        for (const QString& t : matching(pages, "GF-LINE")) printed << t.split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(printed, lines + lines);
        EXPECT_EQ(matching(pages, "AFTER-SECTION").size(), 2);
    }
}

TEST_F(ReportTest, a_child_below_a_summary_memo_going_on_waits_again_while_the_memo_takes_the_room) {
    // The summary starts low on page 1: the child beside its memo (a title of 6 mm) finds
    // too little room and waits. On page 2 the memo goes on from the top and the child is
    // placed below it, again with less room than its title: it waits once more instead of
    // running into the bottom margin, and prints below the memo's end. Memo lengths put the
    // memo's end at several heights.
    Tables tables(1, rowsPerMaster(1, 6));
    for (int count = 30; count <= 70; count += 4) {
        SCOPED_TRACE(count);
        MasterDetailReport r(tables);
        r.detail->SetmmHeight(91 * kMm);
        auto* summary = addBand<TppSummaryBand>(r.report, "ppSummary", 12 * kMm);
        summary->SetPrintHeight(TppPrintHeightType::phDynamic);
        auto* memo = place<TppMemo>(summary, "ppMemo", 0, 0, 4 * kMm, 100 * kMm);
        QStringList lines;
        for (int i = 1; i <= count; ++i) lines << QStringLiteral("LINE %1").arg(i);
        memo->SetLines(lines);
        memo->SetStretch(true);
        r.addSub(summary, TppPrintBehaviorType::pbChild, 5 * kMm, 6 * kMm);
        r.sub->SetmmLeft(110 * kMm);
        r.sub->SetmmWidth(80 * kMm);
        r.plDetail->SetMasterDataPipeline(nullptr);
        TppBand* childTitle = r.child->GetBand(TppBandType::btTitle);
        ASSERT_TRUE(childTitle);
        childTitle->SetmmHeight(6 * kMm);
        place<TppLabel>(childTitle, "ppChildTitleText", 0, 0, 4 * kMm, 40 * kMm)->SetCaption("CHILD TITLE");
        auto* after = place<TppMemo>(summary, "ppAfterChild", 110 * kMm, 12 * kMm, 4 * kMm, 60 * kMm);
        after->SetLines({QStringLiteral("AFTER-CHILD")});
        after->SetShiftRelativeTo(r.sub);
        int lowest = 0;
        std::vector<QStringList> pages;
        r.report->OnPageReceived = [&](TppPage& p) {
            QStringList texts;
            for (int i = 0; i < p.GetDrawCommandCount(); ++i) {
                TppDrawCommand* c = p.GetDrawCommand(i);
                lowest = std::max(lowest, c->Top() + c->Height());
                if (auto* t = qobject_cast<TppDrawText*>(c)) texts << t->Text().split('\n', Qt::SkipEmptyParts);
            }
            pages.push_back(texts);
        };
        requestPages(r.report, TppPageSettingType::psAll);
        r.report->OnPageReceived = nullptr;
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_LE(lowest, 110 * kMm);
        EXPECT_EQ(matching(pages, "LINE"), lines);
        EXPECT_EQ(matching(pages, "CHILD TITLE").size(), 1);
        EXPECT_EQ(matching(pages, "R"), tables.detailTags());
        EXPECT_EQ(matching(pages, "AFTER-CHILD").size(), 1);
    }
}

// A band holding a child whose rows hold a section, beside a memo or rich text that goes on
// over the page's foot. The section waits below the child's row, then takes a page of its
// own: nothing else of the band may be laid out on that page (it is replaced by the
// section's), before the child (the text's rest printed first) or after it. The last row's
// section has no items: its band ends on a page where the child draws nothing, and the row
// still counts as printed.
TEST_F(ReportTest, a_text_beside_a_child_holding_a_section_prints_every_line) {
    Tables tables(1, rowsPerMaster(1, 4));
    addItems(tables, 4, [](int no) { return no % 2 == 1 ? 2 : 0; });
    QStringList lines;
    for (int i = 1; i <= 36; ++i) lines << QStringLiteral("LINE %1").arg(i);
    for (bool rich : {false, true})
    for (bool textFirst : {false, true}) {
        SCOPED_TRACE(rich ? "rich text" : "memo");
        SCOPED_TRACE(textFirst ? "the text before the child in the band" : "the text after the child");
        MasterDetailReport r(tables);
        TppStretchable* text = nullptr;
        if (textFirst) text = placeTextBeside(r.detail, rich, 120 * kMm, 6 * kMm, lines);
        r.addSub(r.detail, TppPrintBehaviorType::pbChild, 6 * kMm, 5 * kMm);
        r.sub->SetmmWidth(100 * kMm);
        if (!textFirst) text = placeTextBeside(r.detail, rich, 120 * kMm, 6 * kMm, lines);
        Nested items(r, r.rows, 1 * kMm, false);
        items.sub->SetPrintBehavior(TppPrintBehaviorType::pbSection);
        std::vector<QStringList> pages;
        std::vector<std::pair<int, int>> ranges;  // the character ranges the rich text drew
        r.report->OnPageReceived = [&](TppPage& p) {
            QStringList texts;
            for (int i = 0; i < p.GetDrawCommandCount(); ++i) {
                if (auto* t = qobject_cast<TppDrawText*>(p.GetDrawCommand(i))) texts << t->Text();
                if (auto* d = qobject_cast<TppDrawRichText*>(p.GetDrawCommand(i)))
                    ranges.emplace_back(d->StartCharPos(), d->EndCharPos());
            }
            pages.push_back(texts);
        };
        requestPages(r.report, TppPageSettingType::psAll);
        r.report->OnPageReceived = nullptr;
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "MASTER"), QStringList{"MASTER 1"});
        EXPECT_EQ(matching(pages, "R"), tables.detailTags());
        EXPECT_EQ(matching(pages, "I"),
                  sqlColumn(tables.file("Items.DB"), QStringLiteral("SELECT Tag FROM \"Items.DB\" ORDER BY DNo, INo")));
        if (rich) {
            // From its first character to past its last line's start, each range where the
            // one before ended.
            ASSERT_FALSE(ranges.empty());
            EXPECT_EQ(ranges.front().first, 0);
            for (size_t k = 1; k < ranges.size(); ++k) EXPECT_EQ(ranges[k].first, ranges[k - 1].second + 1) << k;
            EXPECT_GT(ranges.back().second, qobject_cast<TppRichText*>(text)->FindText(lines.last(), 0, 100000, 0));
        } else {
            QStringList printed;
            for (const QString& t : matching(pages, "LINE")) printed << t.split('\n', Qt::SkipEmptyParts);
            EXPECT_EQ(printed, lines);
        }
    }
}

// A box prints what it holds: a fixed box, or a child in a band of fixed height. The rows of
// a child inside the box's rows that the box's end cuts off are left out by the box's rule,
// as the box's own rows are: the ledger does not call them lost.
TEST_F(ReportTest, the_ledger_does_not_blame_the_rows_of_a_child_inside_a_box_that_the_box_cuts) {
    Tables tables(2, rowsPerMaster(2, 6));
    addItems(tables, 12, [](int) { return 8; });
    for (auto behavior : {TppPrintBehaviorType::pbFixed, TppPrintBehaviorType::pbChild}) {
        SCOPED_TRACE(behavior == TppPrintBehaviorType::pbFixed ? "a fixed box" : "a child in a static band");
        MasterDetailReport r(tables);
        r.detail->SetPrintHeight(TppPrintHeightType::phStatic);
        r.detail->SetmmHeight(30 * kMm);
        r.addSub(r.detail, behavior, 6 * kMm, 20 * kMm);
        for (TppBandType type : {TppBandType::btHeader, TppBandType::btFooter})
            if (TppBand* band = r.child->GetBand(type)) band->SetmmHeight(0);
        r.rows->SetPrintHeight(TppPrintHeightType::phDynamic);
        Nested items(r, r.rows, 1 * kMm, false);
        const auto pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "MASTER"), (QStringList{"MASTER 1", "MASTER 2"}));
        // The first row of each master and the first of its items print, in the box.
        const QStringList rows = matching(pages, "R");
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.front(), "R1-01");
        EXPECT_TRUE(rows.contains("R2-01"));
        EXPECT_TRUE(matching(pages, "I").contains("I001-1"));
    }
}

// A section inside a box (a fixed box, one traversing all data, or a child in a band of fixed
// height) has no page of its own: a box holds what fits in it. It prints nothing, and the page
// that holds the box (the masters, the box's rows) is not replaced by a section page.
TEST_F(ReportTest, a_section_inside_a_box_takes_no_page_from_the_report_around_the_box) {
    Tables tables(5, rowsPerMaster(5, 3));
    addItems(tables, 15, [](int) { return 2; });
    struct Box {
        const char* name;
        TppPrintBehaviorType behavior;
        bool traverseAllData;
    };
    for (const Box& box : {Box{"a fixed box", TppPrintBehaviorType::pbFixed, false},
                           Box{"a fixed box traversing all data", TppPrintBehaviorType::pbFixed, true},
                           Box{"a child in a static band", TppPrintBehaviorType::pbChild, false}}) {
        SCOPED_TRACE(box.name);
        MasterDetailReport r(tables);
        // The masters fall at every height of the page, the box at its top on some of them.
        r.detail->SetmmHeight(28 * kMm);
        r.addSub(r.detail, box.behavior, 6 * kMm, 20 * kMm);
        r.sub->SetTraverseAllData(box.traverseAllData);
        if (box.behavior == TppPrintBehaviorType::pbChild) r.detail->SetPrintHeight(TppPrintHeightType::phStatic);
        for (TppBandType type : {TppBandType::btHeader, TppBandType::btFooter})
            if (TppBand* band = r.child->GetBand(type)) band->SetmmHeight(0);
        r.rows->SetPrintHeight(TppPrintHeightType::phDynamic);
        Nested items(r, r.rows, 1 * kMm, false);
        items.sub->SetPrintBehavior(TppPrintBehaviorType::pbSection);
        const auto pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "MASTER"),
                  (QStringList{"MASTER 1", "MASTER 2", "MASTER 3", "MASTER 4", "MASTER 5"}));
        const QStringList rows = matching(pages, "R");
        if (box.traverseAllData) {
            EXPECT_EQ(rows, tables.detailTags());
        } else {
            // What the box holds: each master's first rows, in order.
            ASSERT_FALSE(rows.isEmpty());
            for (int m = 1; m <= 5; ++m) EXPECT_TRUE(rows.contains(QStringLiteral("R%1-01").arg(m))) << m;
            QStringList sorted = rows;
            sorted.sort();
            EXPECT_EQ(rows, sorted);
        }
        EXPECT_TRUE(matching(pages, "I").isEmpty()) << matching(pages, "I").join(' ').toStdString();
    }
}

namespace {

/// A report whose detail band holds a memo of 40 lines beside a child at aChildTop, and the
/// child's group header (the child has no title; the header is not reprinted, or its section
/// would print again) a section over the items of the header's row.
struct SectionInChildBesideMemo {
    QStringList lines;
    MasterDetailReport r;
    std::unique_ptr<Nested> items;

    SectionInChildBesideMemo(Tables& aTables, int aChildTop, int aBandHeight) : r(aTables) {
        for (int i = 1; i <= 40; ++i) lines << QStringLiteral("LINE %1").arg(i);
        placeTextBeside(r.detail, false, 120 * kMm, 6 * kMm, lines);
        r.addSub(r.detail, TppPrintBehaviorType::pbChild, aChildTop, 5 * kMm);
        r.sub->SetmmWidth(100 * kMm);
        r.detail->SetmmHeight(aBandHeight);
        TppGroup* group = r.addGroup(r.child, r.plDetail, "Colour");
        group->SetReprintOnSubsequentPage(false);
        group->HeaderBand()->SetmmHeight(5 * kMm);
        group->FooterBand()->SetmmHeight(0);
        if (TppBand* title = r.child->GetBand(TppBandType::btTitle)) title->SetVisible(false);
        items = std::make_unique<Nested>(r, group->HeaderBand(), 0, false);
        items->sub->SetPrintBehavior(TppPrintBehaviorType::pbSection);
    }
};

}  // namespace

// A child below content whose first band holds a section: the section starts and waits, so the
// child's page prints nothing and the child waits for the parent's next page, where the
// section takes the page. That page asked for on its own is the page of the straight run: the
// child goes on from its objects' state at the end of the page before (the section started),
// not from its first record (where the section would wait once more below the band's memo
// going on, and the page would hold what the run printed on the page after).
TEST_F(ReportTest, a_page_taken_by_a_section_that_waited_inside_a_child_is_the_same_made_on_its_own) {
    Tables tables(2, rowsPerMaster(2, 3, 3));
    addItems(tables, 6, [](int) { return 2; });
    SectionInChildBesideMemo shape(tables, 80 * kMm, 90 * kMm);
    MasterDetailReport& r = shape.r;
    const auto pages = r.print();
    EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
    EXPECT_EQ(matching(pages, "MASTER"), (QStringList{"MASTER 1", "MASTER 2"}));
    EXPECT_EQ(matching(pages, "R"), tables.detailTags());
    EXPECT_EQ(matching(pages, "I"), (QStringList{"I001-1", "I001-2", "I004-1", "I004-2"}));
    // The section's page first, straight after the run (which left the section ended), then
    // every page.
    std::vector<size_t> order{2};
    for (size_t p = 1; p <= pages.size(); ++p) order.push_back(p);
    for (size_t p : order) {
        SCOPED_TRACE(p);
        const std::vector<QStringList> alone = r.printAlone(int(p));
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(alone.front(), pages[p - 1]);
    }
}

// A child holding a section in its first band waits at the page's foot for the next page;
// there its band's memo going on from the page before prints beside it, so the section waits
// once more (its page would replace the memo's lines). The child waits with it, though it
// waited once already: the memo ends, and the page after gives the section its page. Before,
// the child gave its band up as not fitting "even on an empty page" and lost its rows.
TEST_F(ReportTest, a_child_holding_a_section_waits_again_beside_its_bands_memo_going_on) {
    Tables tables(1, rowsPerMaster(1, 3, 3));
    addItems(tables, 3, [](int) { return 2; });
    SectionInChildBesideMemo shape(tables, 98 * kMm, 100 * kMm);  // the child 2 mm above the foot
    MasterDetailReport& r = shape.r;
    const auto pages = r.print();
    EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
    EXPECT_EQ(matching(pages, "R"), tables.detailTags());
    EXPECT_EQ(matching(pages, "I"), (QStringList{"I001-1", "I001-2"}));
    QStringList printed;
    for (const QString& t : matching(pages, "LINE")) printed << t.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(printed, shape.lines);
}
