/*
 * Builds reports in code, puts them through streaming, regrouping, renaming, pipeline changes,
 * designer messages and column changes, and checks the state that results. A form component owns
 * the objects in most tests, so reports, bands and pipelines made with new go away with it. The
 * small builders create a component with the owner of its band or report, name it and then attach
 * it. SampleReport uses them to assemble the report for the streaming test, which compares bytes
 * as well as properties. The later tests mostly build just the few objects they need.
 */
#include "report/model/report.h"

#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/data_view.h"
#include "report/model/graphic_components.h"
#include "report/model/group.h"
#include "report/model/image_components.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"

#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"

#include "testsupport/dialog_answerer.h"

#include <QPointer>

#include <memory>

using namespace reporttest;

namespace {

/// Class names of the report's bands in band-list order, group bands with their group number.
QStringList bandOrder(const TppCustomReport& r) {
    QStringList names;
    for (int i = 0; i < r.BandCount(); ++i) {
        const TppBand* b = r.Bands(i);
        // Drops the three letters "Tpp", so TppTitleBand becomes TitleBand.
        QString name = QString::fromLatin1(b->metaObject()->className()).mid(3);
        // The number tells the bands of several groups apart and shows their nesting:
        // GroupHeaderBand0 belongs to the outermost group.
        if (auto* g = qobject_cast<const TppGroupBand*>(b)) name += QString::number(g->GroupIndex());
        names << name;
    }
    return names;
}

// Attaches a component without giving it bounds, unlike the fixture's place; a test that needs a
// position sets it afterwards.
template <class T>
T* addTo(TppBand* band, const QString& name) {
    auto* c = new T(band->Owner());
    c->SetName(name);
    c->SetBand(band);
    return c;
}

// Has two parameters where the fixture's addBand has three, so the compiler tells them apart by
// the height. Bands made here keep the height they start with.
template <class T>
T* addBand(TppCustomReport* r, const QString& name) {
    auto* b = new T(r->Owner());
    b->SetName(name);
    b->SetReport(r);
    return b;
}

// Attaching the group gives it its header and footer bands, which callers use straight away.
// Groups are numbered in the order in which they are added.
TppGroup* addGroup(TppCustomReport* r, const QString& name, const QString& field) {
    auto* g = new TppGroup(r->Owner());
    g->SetName(name);
    g->SetReport(r);
    g->SetBreakName(field);
    return g;
}

/// A report of every band kind, two groups and a component of each kind, built in code.
struct SampleReport {
    // Owns the pipeline and the report. The two pointers below are only for access and must not be
    // deleted.
    TComponent form;
    TppTestPipeline* customers = nullptr;
    TppReport* report = nullptr;

    SampleReport() {
        customers = new TppTestPipeline(&form);
        customers->SetName("plCustomers");
        report = new TppReport(&form);
        report->SetName("ppReport1");
        report->SetDataPipeline(customers);
        report->SetUnits(TppUnitType::utMillimeters);
        report->SetPassSetting(TppPassSettingType::psTwoPass);
        report->SetPageLimit(12);
        auto* title = addBand<TppTitleBand>(report, "ppTitleBand1");
        title->SetNewPage(true);
        addTo<TppLabel>(title, "ppReportTitle")->SetCaption("Customers by city");
        addBand<TppHeaderBand>(report, "ppHeaderBand1")->SetPrintOnFirstPage(false);
        auto* detail = addBand<TppDetailBand>(report, "ppDetailBand1");
        detail->SetBandsPerRecord(2);
        auto* company = addTo<TppDBText>(detail, "ppCompany");
        company->SetDataField("Company");
        company->SetDataPipeline(customers);
        company->SetSave(true);
        company->SetmmBounds(1000, 500, 4000, 60000);
        auto* amount = addTo<TppDBText>(detail, "ppAmount");
        amount->SetDataField("Amount");
        amount->SetSave(true);
        // Amount is made after Company but moved to the front of the export order. The order of
        // creation and the order of export now differ, so a stream that lost the latter would be
        // noticed.
        amount->SetSaveOrder(0);
        amount->SetBlankWhenZero(true);
        auto* shape = addTo<TppShape>(detail, "ppShape1");
        shape->SetShape(TShapeType::stRoundRect);
        auto* line = addTo<TppLine>(detail, "ppLine1");
        line->SetPosition(TppLinePositionType::lpBottom);
        line->SetStyle(TppLineStyleType::lsDouble);
        addTo<TppImage>(detail, "ppImage1")->SetStretch(true);
        addBand<TppFooterBand>(report, "ppFooterBand1");
        addBand<TppSummaryBand>(report, "ppSummaryBand1");
        auto* style = addBand<TppPageStyle>(report, "ppPageStyle1");
        // A list with a single page and a range; it stands for the pages 2, 4 and 5.
        style->SetValidPages("2,4-5");
        auto* city = addGroup(report, "ppGroup1", "City");
        city->SetNewPage(true);
        city->SetResetPageNo(true);
        city->SetmmNewPageThreshold(30000);
        addTo<TppDBText>(city->HeaderBand(), "ppCityName")->SetDataField("City");
        auto* firm = addGroup(report, "ppGroup2", "Company");
        firm->SetKeepTogether(true);
        firm->SetReprintOnSubsequentPage(false);
        firm->HeaderBand()->SetmmHeight(6000);
        // Two columns bring the column header and column footer bands, which is why the builder
        // never adds them itself.
        report->SetColumns(2);
    }

    // The pipeline lies outside the report, so a stream holds only its name. The look-up turns
    // "plCustomers" back into the pipeline of the sample and answers null for other names. The
    // pointer is copied into the function, so the pipeline has to live as long as the options are
    // used.
    stream::ReadOptions options() const {
        stream::ReadOptions o;
        TppTestPipeline* p = customers;
        o.findComponent = [p](const QString& name) -> stream::Component* { return name == "plCustomers" ? p : nullptr; };
        return o;
    }
};

}  // namespace

TEST_F(ReportTest, a_report_of_every_band_kind_streams_to_binary_and_text_and_back_unchanged) {
    SampleReport sample;
    TppReport& r = *sample.report;
    // Group headers run from the outer to the inner group and the footers back again, so that each
    // pair encloses the detail band. The page style comes last.
    EXPECT_EQ(bandOrder(r), QStringList({"TitleBand", "HeaderBand", "ColumnHeaderBand", "GroupHeaderBand0",
                                         "GroupHeaderBand1", "DetailBand", "GroupFooterBand1", "GroupFooterBand0",
                                         "ColumnFooterBand", "FooterBand", "SummaryBand", "PageStyle"}));
    // The printing settings of the report itself come back with it.
    r.SetAllowPrintToFile(true);
    r.SetCachePages(true);
    r.SetTextFileName(QStringLiteral("/tmp/customers.txt"));
    r.SetTextFileType(TppFileType::ftTab);
    const QByteArray binary = stream::WriteComponent(r);
    // The text is made from the binary form, so both inputs of the loop below describe the same
    // report.
    const QByteArray text = stream::ObjectBinaryToText(binary);
    EXPECT_TRUE(text.contains("object ppGroup1: TppGroup"));
    EXPECT_TRUE(text.contains("mmNewPageThreshold = 30000"));
    // The same reading call takes both forms; it is not told which one it gets.
    for (const QByteArray& bytes : {binary, text}) {
        SCOPED_TRACE(bytes.left(6).constData());
        TComponent form;
        std::unique_ptr<stream::Component> read = stream::ReadComponent(bytes, sample.options());
        auto* copy = dynamic_cast<TppReport*>(read.get());
        ASSERT_TRUE(copy);
        // Both copies are written in the binary form and compared with the first stream, so the
        // text form must not lose or reorder anything either.
        EXPECT_EQ(stream::WriteComponent(*copy), binary);
        EXPECT_EQ(bandOrder(*copy), bandOrder(r));
        EXPECT_EQ(copy->Columns(), 2);
        EXPECT_EQ(copy->mmColumnWidth(), r.mmColumnWidth());
        EXPECT_EQ(copy->Units(), TppUnitType::utMillimeters);
        EXPECT_EQ(copy->PageLimit(), 12);
        EXPECT_TRUE(copy->AllowPrintToFile());
        EXPECT_TRUE(copy->CachePages());
        EXPECT_EQ(copy->TextFileName(), "/tmp/customers.txt");
        EXPECT_EQ(copy->TextFileType(), TppFileType::ftTab);
        // This is the very same pipeline object, found through the options, and not a copy of it.
        EXPECT_EQ(copy->DataPipeline(), sample.customers);
        ASSERT_EQ(copy->GroupCount(), 2);
        EXPECT_TRUE(copy->Groups(0)->NewPage());
        EXPECT_TRUE(copy->Groups(0)->ResetPageNo());
        EXPECT_TRUE(copy->Groups(1)->KeepTogether());
        EXPECT_FALSE(copy->Groups(1)->ReprintOnSubsequentPage());
        EXPECT_EQ(copy->Groups(1)->BreakName(), "Company");
        EXPECT_EQ(copy->Groups(0)->HeaderBand()->ObjectCount(), 1);
        auto* detail = qobject_cast<TppDetailBand*>(copy->GetDetailBand());
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->BandsPerRecord(), 2);
        // Stops the test here if the count is wrong, because the next line reads an entry of that
        // list.
        ASSERT_EQ(detail->SaveCount(), 2);
        EXPECT_EQ(detail->Saves(0)->Name(), "ppAmount");  // the export order survives the stream
        EXPECT_EQ(qobject_cast<TppDBText*>(detail->Objects(0))->DataPipeline(), sample.customers);
        auto* style = qobject_cast<TppPageStyle*>(copy->GetPageStyle());
        ASSERT_TRUE(style);
        // The test never set this: giving the valid pages switched the style to a page list.
        EXPECT_EQ(style->PageSetting(), TppPageSettingType::psPageList);
        // The range 4-5 is spelled out page by page, and the numbers are padded with blanks on the
        // left.
        EXPECT_EQ(style->PageList(), QStringList({"       2", "       4", "       5"}));
    }
}

TEST_F(ReportTest, a_report_read_without_bands_gets_the_default_bands) {
    static const struct {
        const char* text;
        QStringList bands;
    } cases[] = {
        {"object ppReport1: TppReport\nend\n", {"HeaderBand", "DetailBand", "FooterBand"}},
        {"object ppReport1: TppReport\n  Columns = 2\nend\n",
         {"HeaderBand", "ColumnHeaderBand", "DetailBand", "ColumnFooterBand", "FooterBand"}},
    };
    // The two templates differ only in the column count, and the second gets the column bands in
    // addition to the three usual ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = stream::ReadComponent(QByteArray(c.text));
        auto* r = dynamic_cast<TppReport*>(read.get());
        ASSERT_TRUE(r);
        EXPECT_EQ(bandOrder(*r), c.bands);
        EXPECT_EQ(r->GetHeaderBand()->UserName(), "Header");
        EXPECT_EQ(r->GetDetailBand()->Name(), "ppDetailBand1");
    }
}

TEST_F(ReportTest, the_band_list_stays_sorted_as_groups_are_added_moved_and_removed) {
    TComponent form;
    // Bands are added on purpose in another order than the one in which they print; the list has
    // to sort them itself.
    auto* r = new TppReport(&form);
    addBand<TppDetailBand>(r, "ppDetailBand1");
    addBand<TppSummaryBand>(r, "ppSummaryBand1");
    addBand<TppTitleBand>(r, "ppTitleBand1");
    TppGroup* a = addGroup(r, "ppGroupA", "City");
    TppGroup* b = addGroup(r, "ppGroupB", "Company");
    EXPECT_EQ(bandOrder(*r), QStringList({"TitleBand", "GroupHeaderBand0", "GroupHeaderBand1", "DetailBand",
                                          "GroupFooterBand1", "GroupFooterBand0", "SummaryBand"}));
    // The order is now title 0, header of b 1, header of a 2, detail 3, footer of a 4, footer of b
    // 5, summary 6. Hence the two indexes checked below: the outer group has its header first and
    // its footer last.
    r->MoveGroup(b, 0);
    EXPECT_EQ(r->Groups(0), b);
    EXPECT_EQ(r->GetBand(TppBandType::btGroupHeader, 0), b->HeaderBand());
    EXPECT_EQ(r->Bands(1), b->HeaderBand());
    EXPECT_EQ(r->Bands(5), b->FooterBand());
    // The bands of a group go with it, and the groups after it move up: a was number 1 and becomes
    // 0.
    delete b;
    EXPECT_EQ(r->GroupCount(), 1);
    EXPECT_EQ(a->GroupNo(), 0);
    EXPECT_EQ(bandOrder(*r), QStringList({"TitleBand", "GroupHeaderBand0", "DetailBand", "GroupFooterBand0", "SummaryBand"}));
    EXPECT_EQ(r->GetBand(TppBandType::btGroupHeader, 3), nullptr);
    // A band that belongs to no report is simply not found.
    TppDetailBand foreign;
    EXPECT_EQ(r->IndexOfBand(&foreign), -1);
}

TEST_F(ReportTest, columns_and_column_width_keep_at_least_one_column) {
    TComponent form;
    auto* r = new TppReport(&form);
    // A count below one is raised to one, so the width is never divided by zero.
    r->SetColumns(0);
    EXPECT_EQ(r->Columns(), 1);
    r->SetColumns(3);
    // The division is one of whole micrometres and drops the remainder.
    EXPECT_EQ(r->mmColumnWidth(), r->PrintableWidth() / 3);
    // Here the count follows from the width, and a width of zero also ends at one column.
    r->SetColumnWidth(0);
    EXPECT_EQ(r->Columns(), 1);
}

TEST_F(ReportTest, a_new_label_takes_the_smallest_free_user_name_number) {
    TComponent form;
    auto* r = new TppReport(&form);
    auto* detail = addBand<TppDetailBand>(r, "ppDetailBand1");
    // Numbers 1 and 3 are taken. "Label2x" only begins like a label's name and does not use up
    // number 2, which is therefore the smallest one free.
    addTo<TppLabel>(detail, "ppA")->SetUserName("Label1");
    addTo<TppLabel>(detail, "ppB")->SetUserName("Label3");
    addTo<TppShape>(detail, "ppS")->SetUserName("Label2x");
    auto* label = new TppLabel(&form);
    label->SetBand(detail);
    EXPECT_EQ(label->UserName(), "Label2");
}

TEST_F(ReportTest, renaming_the_report_in_the_designer_renames_the_objects_named_after_it) {
    TComponent form;
    auto* r = new TppReport(&form);
    r->SetName("ppReport1");
    auto* detail = addBand<TppDetailBand>(r, "ppReport1DetailBand1");
    auto* label = addTo<TppLabel>(detail, "ppReport1Label1");
    auto* other = addTo<TppLabel>(detail, "ppLabel7");
    TppGroup* g = addGroup(r, "ppReport1Group1", "City");
    // The names were all given before this state is set, so the rename below is the only one that
    // happens in design mode.
    r->AddState(ppsDesignControl);
    // Only the part equal to the old report name is exchanged: ppReport1Label1 becomes
    // rptOrdersLabel1. ppLabel7 does not start with that name and stays.
    r->SetName("rptOrders");
    EXPECT_EQ(detail->Name(), "rptOrdersDetailBand1");
    EXPECT_EQ(label->Name(), "rptOrdersLabel1");
    EXPECT_EQ(g->Name(), "rptOrdersGroup1");
    EXPECT_EQ(other->Name(), "ppLabel7");
}

TEST_F(ReportTest, the_main_pipeline_decides_auto_stop_and_moves_the_components_that_follow_it) {
    TComponent form;
    auto* r = new TppReport(&form);
    auto* detail = addBand<TppDetailBand>(r, "ppDetailBand1");
    auto* text = addTo<TppDBText>(detail, "ppCity");
    text->SetDataField("City");
    auto* first = new TppTestPipeline(&form);
    auto* second = new TppTestPipeline(&form);
    // The text component has a field but no pipeline of its own, so it takes the report's. With a
    // pipeline present, auto stop is off.
    r->SetDataPipeline(first);
    EXPECT_FALSE(r->AutoStop());
    EXPECT_EQ(text->DataPipeline(), first);
    // A group added later does not pick up the pipeline that is already set; it gets one at the
    // next change, two lines below.
    TppGroup* g = addGroup(r, "ppGroup1", "City");
    EXPECT_EQ(g->DataPipeline(), nullptr);
    r->SetDataPipeline(second);
    EXPECT_EQ(text->DataPipeline(), second);
    EXPECT_EQ(g->DataPipeline(), second);
    // Deleting the pipeline clears the report's pointer and those of the components that follow
    // it, so none is left dangling, and auto stop is on again.
    delete second;
    EXPECT_EQ(r->DataPipeline(), nullptr);
    EXPECT_TRUE(r->AutoStop());
    EXPECT_EQ(text->DataPipeline(), nullptr);
}

TEST_F(ReportTest, designer_messages_reach_the_designer_only_while_no_pages_are_generated) {
    TComponent form;
    DesignerRecorder designer;
    auto* r = new TppReport(&form);
    r->SetReportDesigner(&designer);
    r->AddState(ppsDesignControl);
    auto* detail = addBand<TppDetailBand>(r, "ppDetailBand1");
    r->SetUnits(TppUnitType::utMillimeters);
    auto* label = addTo<TppLabel>(detail, "ppLabel1");
    // Delivers what was posted. The band was added before the units changed, yet its message
    // stands last in the list: it waited in the queue while the others arrived at once.
    designer.Flush();
    // Turns a message number into the offset from kWmUser, the form in which the recorder writes
    // it down.
    auto n = [](int msg) { return QString::number(msg - report::kWmUser); };
    EXPECT_EQ(designer.received, QStringList({n(report::PPM_DESIGNER_ATTACHED), n(report::PPM_UNITS_CHANGED),
                                              n(report::PPM_COMPONENT_ADDED), n(report::PPM_COMPONENT_CHANGED),
                                              n(report::PPM_BAND_ADDED)}))
        << designer.received.join(",").toStdString();

    designer.received.clear();
    r->SetPrinting(true);
    r->SetUnits(TppUnitType::utInches);
    label->SetmmLeft(2000);
    detail->SetmmHeight(20000);
    addBand<TppSummaryBand>(r, "ppSummaryBand1");
    delete label;
    // Needed before checking for silence: a message that was merely posted would otherwise still
    // sit in the queue and go unseen.
    designer.Flush();
    EXPECT_TRUE(designer.received.isEmpty()) << designer.received.join(",").toStdString();
    r->SetPrinting(false);
    detail->SetmmHeight(25000);
    // No Flush here: a resize message is sent directly.
    EXPECT_EQ(designer.received, QStringList({n(report::PPM_BAND_RESIZED)}));
}

TEST_F(ReportTest, an_old_template_is_upgraded_by_version) {
    // Uses property names of the old format, such as RulerUnits, NoDataPages and FieldName, with
    // lengths in millimetres and the band height in pixels. The checks below follow each into its
    // present property.
    const QByteArray text =
        "object ppReport1: TppReport\n"
        "  Version = '1.0'\n"
        "  RulerUnits = utMillimeters\n"
        "  Columns = 2\n"
        "  ColumnWidth = 80.5\n"
        "  NoDataPages = 3\n"
        "  RowSpacing = 2.0\n"
        "  object ppDetailBand1: TppDetailBand\n"
        "    mmHeight = 40\n"
        "    OnPrint = DetailPrint\n"
        "    Left = 0\n"
        "  end\n"
        "  object ppGroup1: TppGroup\n"
        "    FieldName = 'City'\n"
        "    NewPage = True\n"
        "    ReprintOnSubsequent = False\n"
        "    NewPageThreshold = 25.0\n"
        "  end\n"
        "end\n";
    auto read = stream::ReadComponent(text);
    auto* r = dynamic_cast<TppReport*>(read.get());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Units(), TppUnitType::utMillimeters);
    // 80.5 millimetres are 80500 micrometres.
    EXPECT_EQ(r->mmColumnWidth(), 80500);
    // NoDataPages = 3 becomes the page limit.
    EXPECT_EQ(r->PageLimit(), 3);
    EXPECT_FALSE(r->AutoStop());
    EXPECT_EQ(r->PassSetting(), TppPassSettingType::psTwoPass);
    // The conversion counts as a change, so the report does not pass for one that equals its file.
    EXPECT_TRUE(r->Modified());
    EXPECT_EQ(r->Version(), "5.0");
    EXPECT_EQ(r->GetDetailBand()->mmHeight(), 10583);  // 40 screen pixels at 96 dpi
    // The row spacing of the report, 2.0 millimetres, moves to the detail band as its bottom
    // offset.
    EXPECT_EQ(r->GetDetailBand()->mmBottomOffset(), 2000);
    EXPECT_EQ(r->GetDetailBand()->LegacyOnPrint(), "DetailPrint");
    TppGroup* g = r->Groups(0);
    EXPECT_EQ(g->BreakName(), "City");
    EXPECT_TRUE(g->NewColumn());
    // One old setting feeds two new ones, for pages and for columns; the threshold of 25.0
    // millimetres is doubled in the same way.
    EXPECT_FALSE(g->ReprintOnSubsequentPage());
    EXPECT_FALSE(g->ReprintOnSubsequentColumn());
    EXPECT_EQ(g->mmNewPageThreshold(), 25000);
    EXPECT_EQ(g->mmNewColumnThreshold(), 25000);
    // Writing uses the new names only, so a saved report is not converted a second time from the
    // old field name.
    EXPECT_FALSE(stream::WriteComponent(*r).contains("FieldName"));
}

namespace {
// Counts the calls instead of acting on them, as it does not call the base class. The counter
// belongs to the test and is held by reference.
class CountingEngine : public TppCustomEngine {
public:
    CountingEngine(TppCustomReport* r, int& n) : TppCustomEngine(r), m_n(n) {}
    void PageLimitReached() override { ++m_n; }
    int& m_n;
};
// Makes ReplaceEngine callable from the test.
struct ProbeReport : TppReport {
    using TppReport::ReplaceEngine;
};
}  // namespace

TEST_F(ReportTest, an_engine_never_asked_for_pages_is_on_page_zero) {
    ProbeReport r;
    EXPECT_EQ(r.AbsolutePageNo(), 0);
    EXPECT_FALSE(r.DonePrinting());
    r.SetPageLimit(3);
    int stops = 0;
    // The report takes over the engine; the test reaches it through Engine() from here on.
    r.ReplaceEngine(std::make_unique<CountingEngine>(&r, stops));
    for (int page = 1; page <= 4; ++page) {
        // Sets the page number by hand, so the end of a page can be tried without generating one.
        r.Engine()->SetAbsolutePageNo(page);
        r.Engine()->OnEndPage();
    }
    EXPECT_EQ(stops, 2);  // pages 3 and 4 reach the limit
}

TEST_F(ReportTest, a_data_view_gives_a_report_without_pipeline_its_first_pipeline) {
    // Overrides the count and the access by index, so its pipelines need not be added through
    // AddDataPipeline. They belong to the owner passed in and not to the view.
    class TwoPipelineView : public TdaDataView {
    public:
        explicit TwoPipelineView(TComponent* owner) : TdaDataView(owner) {
            a = new TppTestPipeline(owner);
            b = new TppTestPipeline(owner);
        }
        int DataPipelineCount() const override { return 2; }
        TppDataPipeline* DataPipelines(int i) const override { return i == 0 ? a : b; }
        TppTestPipeline *a, *b;
    };
    TComponent form;
    auto* empty = new TppReport(&form);
    auto* bound = new TppReport(&form);
    auto* own = new TppTestPipeline(&form);
    bound->SetDataPipeline(own);
    auto* view = new TwoPipelineView(&form);
    // The report has no pipeline, so it is given the one at index 0.
    view->SetReport(empty);
    EXPECT_EQ(empty->DataPipeline(), view->a);
    // Moves the view to a report that has its own pipeline, which must not be replaced.
    view->SetReport(bound);
    EXPECT_EQ(bound->DataPipeline(), own);
    int changes = 0;
    view->OnChange = [&](TdaDataView*) { ++changes; };
    // Enabling actions does not raise OnChange, while changing the available ones does. The value
    // 0x0006 sets bits 1 and 2.
    view->SetEnabledActions(0x0006);
    EXPECT_EQ(changes, 0);
    view->SetAvailableActions(0x0006);
    EXPECT_EQ(changes, 1);
    // The view outlives its report and has to forget it.
    delete bound;
    EXPECT_EQ(view->Report(), nullptr);
}

TEST_F(ReportTest, components_beyond_a_narrower_column_are_deleted_only_when_the_user_agrees) {
    TComponent form;
    DesignerRecorder designer;
    auto* r = new TppReport(&form);
    auto* detail = addBand<TppDetailBand>(r, "ppDetailBand1");
    auto* header = addBand<TppHeaderBand>(r, "ppHeaderBand1");
    r->SetReportDesigner(&designer);
    // Becomes null when the label is deleted, so the test can ask about it without touching freed
    // memory.
    QPointer<TppLabel> far = addTo<TppLabel>(detail, "ppFar");
    // The page offers 8 inches, 203200 micrometres. Two columns leave 101600 each, so a left edge
    // of 150000 lies beyond the column but still on the page.
    far->SetmmLeft(150000);
    QPointer<TppLabel> wide = addTo<TppLabel>(header, "ppWide");  // a page band keeps the page width
    wide->SetmmLeft(150000);
    {
        testsupport::DialogAnswerer answers;
        // On Cancel the whole change is dropped: the column count stays at 1 and the label
        // survives.
        answers.ExpectMessage("Controls beyond the new column width will be deleted.", ui::Button::Cancel);
        r->SetColumns(2);
    }
    EXPECT_EQ(r->Columns(), 1);
    EXPECT_TRUE(far);
    {
        testsupport::DialogAnswerer answers;
        // The same question again, now agreed to. The label on the detail band goes, while the one
        // equally far right on the header band stays.
        answers.ExpectMessage("Controls beyond the new column width will be deleted.", ui::Button::Ok);
        r->SetColumns(2);
    }
    EXPECT_EQ(r->Columns(), 2);
    EXPECT_FALSE(far);
    EXPECT_TRUE(wide);
    // Takes the column header band that came with the two columns and adds one only if there is
    // none.
    auto* inColumnHeader = addTo<TppLabel>(qobject_cast<TppColumnHeaderBand*>(r->GetColumnHeaderBand())
                                               ? r->GetColumnHeaderBand()
                                               : addBand<TppColumnHeaderBand>(r, "ppColumnHeaderBand1"),
                                           "ppHeading");
    Q_UNUSED(inColumnHeader);
    {
        testsupport::DialogAnswerer answers;
        // Going back to one column takes the column header away, so the question now concerns the
        // label placed on it.
        answers.ExpectMessage("Controls within the column header will be deleted.", ui::Button::Cancel);
        r->SetColumns(1);
    }
    EXPECT_EQ(r->Columns(), 2);
    // After Cancel the width must match the two columns that were kept, not the single one that
    // was asked for.
    EXPECT_EQ(r->mmColumnWidth(), r->PrintableWidth() / 2);
}
