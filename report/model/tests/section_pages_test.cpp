// Sections and the pages they take, on master/detail tables of our own checked against what
// SQL answers on the same files: a section in the rows of a child of two columns (the child
// goes on on the next page, not in its next column, once the section took the page), a
// section inside a section that has a printer setup of its own (its pages take the outer
// section's setup), a section over a master without rows (it takes no page, so none is left
// empty at the report's end), and the component ledger's rule that a page handed on holds
// something of the report's body.

#include "report/model/band_classes.h"
#include "report/model/component_ledger.h"
#include "report/model/custom_engine.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/subreport.h"
#include "report/model/tests/master_detail_fixture.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/page_def.h"
#include "report/page/printer_setup.h"

#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <map>
#include <memory>

using namespace reporttest;

namespace {

/// A section over the parts in aBand, its rows printing their tag, its header "PARTS".
TppSubReport* addPartsSection(MasterDetailReport& r, TppBand* aBand, const Parts& aParts, int aLeft) {
    auto* section = place<TppSubReport>(aBand, "ppParts", aLeft, 0, 4 * kMm, 30 * kMm);
    section->CreateReport(aBand->Report());
    section->SetPrintBehavior(TppPrintBehaviorType::pbSection);
    TppChildReport* child = section->Report();
    child->SetName("rptParts");
    child->SetDataPipeline(aParts.pipeline);
    child->SetAutoStop(false);
    child->CreateDefaultBands();
    child->GetHeaderBand()->SetmmHeight(6 * kMm);
    place<TppLabel>(child->GetHeaderBand(), "ppPartsHeading", 0, 0, 5 * kMm, 40 * kMm)->SetCaption("PARTS");
    TppBand* rows = child->GetDetailBand();
    rows->SetmmHeight(5 * kMm);
    auto* tag = place<TppDBText>(rows, "ppPartTag", 0, 0, 4 * kMm, 40 * kMm);
    tag->SetDataPipeline(aParts.pipeline);
    tag->SetDataField("Tag");
    return section;
}

/// Every page of a job holds something besides its page bands (here: a text that is not the
/// report's or a section's heading or footer).
void expectNoPageWithoutBody(const std::vector<QStringList>& aPages, const QStringList& aFrame) {
    for (size_t p = 0; p < aPages.size(); ++p) {
        bool body = false;
        for (const QString& t : aPages[p]) body = body || !aFrame.contains(t);
        EXPECT_TRUE(body) << "page " << p + 1 << " of " << aPages.size() << ": " << aPages[p].join(' ').toStdString();
    }
}

}  // namespace

TEST_F(ReportTest, a_section_in_the_rows_of_a_child_of_two_columns_prints_every_row_and_every_section_row) {
    // The outside check's shape: one master, detail rows D1.1 to D1.n in a child of one or two
    // columns whose rows hold a section over the parts of each row (some rows have none).
    // Once a row's section took the page, the child goes on on the next page: what it printed
    // in its next column lay on the page the section replaced, and was lost with it.
    struct Case {
        int details;
        std::map<std::pair<int, int>, int> parts;  // (master, detail row) → parts
    };
    const Case cases[] = {
        {4, {{{1, 3}, 1}, {{1, 4}, 3}}},
        {8, {{{1, 2}, 2}, {{1, 3}, 1}, {{1, 5}, 4}, {{1, 8}, 1}}},
        {4, {}},
    };
    for (const Case& c : cases)
    for (int columns : {1, 2}) {
        SCOPED_TRACE(QStringLiteral("%1 rows, %2 with parts, %3 column(s)").arg(c.details).arg(c.parts.size()).arg(columns).toStdString());
        std::vector<DetailRow> rows;
        for (int d = 1; d <= c.details; ++d) rows.push_back({1, QStringLiteral("D1.%1").arg(d), "G"});
        Tables tables(1, rows);
        MasterDetailReport r(tables);
        r.addSub(r.detail, TppPrintBehaviorType::pbChild, 6 * kMm);
        r.child->SetColumns(columns);
        // The child's default title and summary are empty bands: left out, so that every page
        // of the job must hold a row.
        for (auto type : {TppBandType::btTitle, TppBandType::btSummary}) r.child->GetBand(type)->SetVisible(false);
        Parts parts(tables, &r.form, r.plDetail, c.parts);
        addPartsSection(r, r.rows, parts, 45 * kMm);
        r.rows->SetPrintHeight(TppPrintHeightType::phDynamic);
        const std::vector<QStringList> pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "MASTER"), QStringList{"MASTER 1"});
        EXPECT_EQ(matching(pages, "D1."), tables.detailTags());
        EXPECT_EQ(matching(pages, "P1."), parts.tags(tables));
        expectNoPageWithoutBody(pages, {"PARTS"});
    }
}

TEST_F(ReportTest, a_section_over_a_master_without_rows_takes_no_page) {
    // Below a master's text a section waits for the next page; one that has no rows there
    // takes none: no page is left holding nothing (the last master's, at the report's end),
    // and the masters after it go on where they are.
    for (int last : {1, 2, 3}) {
        SCOPED_TRACE(QStringLiteral("rows under master %1 only").arg(last).toStdString());
        std::vector<DetailRow> moved;
        for (const DetailRow& d : rowsPerMaster(1, 3)) moved.push_back({last, d.tag, d.colour});
        Tables only(3, moved);
        MasterDetailReport r(only);
        auto* footer = addBand<TppFooterBand>(r.report, "ppFooter", 8 * kMm);
        place<TppLabel>(footer, "ppFoot", 0, 0, 5 * kMm, 40 * kMm)->SetCaption("FOOT");
        r.addSub(r.detail, TppPrintBehaviorType::pbSection, 6 * kMm);
        const std::vector<QStringList> pages = r.print();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "MASTER"), QStringList({"MASTER 1", "MASTER 2", "MASTER 3"}));
        EXPECT_EQ(matching(pages, "R"), only.detailTags());
        expectNoPageWithoutBody(pages, {"FOOT"});
        // The masters page, then the section's page after the master that has rows.
        EXPECT_EQ(pages.size(), last == 3 ? 2u : 3u);
    }
}

TEST_F(ReportTest, a_section_inside_a_section_takes_the_outer_sections_printer_setup) {
    // ParentPrinterSetup gives a child its parent report's setup: for a section inside a
    // section that is the outer section's own setup (not the main report's); inside a child,
    // whose pages are slices of the report's, it is the report's. With a setup of its own the
    // inner section keeps it.
    Tables tables(1, rowsPerMaster(1, 3));
    for (auto outer : {TppPrintBehaviorType::pbSection, TppPrintBehaviorType::pbChild})
    for (bool innerOwn : {false, true}) {
        SCOPED_TRACE(QStringLiteral("outer %1, inner setup %2").arg(int(outer)).arg(innerOwn ? "of its own" : "its parent's").toStdString());
        MasterDetailReport r(tables, 104 * kMm);
        r.addSub(r.detail, outer, 6 * kMm);
        const auto giveHeight = [](TppSubReport* aSub, float aMm) {
            TppPrinterSetup* setup = aSub->Report()->PrinterSetup();
            setup->SetUnits(TppUnitType::utMillimeters);
            setup->SetPaperHeight(aMm);
            EXPECT_FALSE(aSub->ParentPrinterSetup());  // a setup of its own
        };
        if (outer == TppPrintBehaviorType::pbSection) giveHeight(r.sub, 120);
        // The inner section, in the outer child's rows, over the parts of each row.
        Parts parts(tables, &r.form, r.plDetail, {{{1, 1}, 2}, {{1, 3}, 1}});
        TppSubReport* inner = addPartsSection(r, r.rows, parts, 50 * kMm);
        if (innerOwn) giveHeight(inner, 140);
        r.rows->SetPrintHeight(TppPrintHeightType::phDynamic);
        std::vector<int> partsPages;  // the heights of the pages the inner section printed
        std::vector<QStringList> pages;
        r.report->OnPageReceived = [&](TppPage& p) {
            QStringList texts;
            for (int i = 0; i < p.GetDrawCommandCount(); ++i)
                if (auto* t = qobject_cast<TppDrawText*>(p.GetDrawCommand(i))) texts << t->Text();
            if (texts.contains("PARTS")) partsPages.push_back(p.PageDef()->mmHeight());
            pages.push_back(texts);
        };
        requestPages(r.report, TppPageSettingType::psAll);
        r.report->OnPageReceived = nullptr;
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(matching(pages, "P1."), parts.tags(tables));
        const int want = innerOwn ? 140 * kMm : outer == TppPrintBehaviorType::pbSection ? 120 * kMm : 104 * kMm;
        EXPECT_EQ(partsPages, std::vector<int>(2, want));
        // Taking the outer section's setup is no setup of its own: the next run takes it again.
        EXPECT_EQ(inner->ParentPrinterSetup(), !innerOwn);
    }
}

TEST(ComponentLedgerPages, only_the_bands_of_a_page_frame_leave_a_page_without_body) {
    const struct {
        TppBandType type;
        bool body;
    } cases[] = {
        {TppBandType::btHeader, false},      {TppBandType::btFooter, false},     {TppBandType::btPageStyle, false},
        {TppBandType::btColumnHeader, false}, {TppBandType::btColumnFooter, false}, {TppBandType::btTitle, true},
        {TppBandType::btDetail, true},       {TppBandType::btGroupHeader, true}, {TppBandType::btGroupFooter, true},
        {TppBandType::btSummary, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        std::unique_ptr<TppBand> band(
            qobject_cast<TppBand*>(report::BandClassOfType(c.type)->newInstance(Q_ARG(TComponent*, nullptr))));
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(report::ComponentLedger::IsBodyBand(band.get()), c.body);
        TppPage page;
        auto* text = new TppDrawText();
        text->SetBand(band.get());
        text->SetPage(&page);
        EXPECT_EQ(report::ComponentLedger::HoldsBody(page), c.body);
    }
    TppPage empty;
    EXPECT_FALSE(report::ComponentLedger::HoldsBody(empty));
}
