// A drill-down sub-report in the preview: the shelves print collapsed, a click on a shelf's
// name in the viewer expands that shelf's packages (SQL's, in order), a second click shuts it.

#include "report/output/report_page_source.h"
#include "testsupport/qt_printers.h"

#include "report/model/band_classes.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/subreport.h"
#include "report/model/tests/pipeline_fixture.h"
#include "report/model/text_components.h"
#include "report/output/gui/output_forms.h"
#include "report/output/gui/print_preview.h"
#include "report/output/gui/viewer.h"
#include "report/output/producer.h"
#include "report/output/screen_device.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/page_def.h"
#include "report/page/units.h"
#include "testsupport/widget_helpers.h"

#include "platform/db/data_source.h"
#include "platform/db/table.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

TEST(DrillDownPreview, a_click_on_the_drill_down_text_expands_and_shuts_that_print) {
    // A fixed resolution keeps the draw rectangles, and so the points clicked, independent of the
    // display. The last line of the test replaces the value so that it does not carry over.
    report::SetScreenPixelsPerInch(96);
    report::RegisterReportClasses();
    report::InitializeOutputUnit();
    report::RegisterOutputForms();
    QTemporaryDir folder;
    const std::vector<pipeline_test::Package> catalogue = pipeline_test::ReadCatalogue(12);
    ASSERT_EQ(catalogue.size(), 12u);
    db::TableDef shelves;
    shelves.Fields = {{"ShelfNo", db::FieldType::ftInteger, 0, true}, {"Maintainer", db::FieldType::ftString, 80, false}};
    shelves.Indexes = {{"", "ShelfNo", db::IndexOption::ixPrimary}};
    // The two maintainers should differ, because clickOn takes the first text that matches and
    // would otherwise hit the wrong shelf.
    pipeline_test::MakeTable(folder.path(), "Shelves.DB", shelves, {{1, catalogue[0].maintainer}, {2, catalogue[5].maintainer}});
    db::TableDef few;
    few.Fields = {{"ItemNo", db::FieldType::ftInteger, 0, true}, {"Package", db::FieldType::ftString, 60, false}};
    few.Indexes = {{"", "ItemNo", db::IndexOption::ixPrimary}};
    std::vector<QVariantList> rows;
    // ItemNo runs from 1 to 12 in catalogue order, so sorting by this key gives the packages back
    // in the order they were read.
    for (int i = 0; i < 12; ++i) rows.push_back({i + 1, catalogue[size_t(i)].name});
    pipeline_test::MakeTable(folder.path(), "Few.DB", few, rows);
    db::Table shelfTable, fewTable;
    shelfTable.SetDatabaseName(folder.path());
    shelfTable.SetTableName("Shelves.DB");
    fewTable.SetDatabaseName(folder.path());
    fewTable.SetTableName("Few.DB");
    db::DataSource shelfSource, fewSource;
    shelfSource.SetDataSet(&shelfTable);
    fewSource.SetDataSet(&fewTable);

    TComponent form;
    auto* plShelves = new TppDBPipeline(&form);
    plShelves->SetName("plShelves");
    plShelves->SetDataSource(&shelfSource);
    // Nothing links this pipeline to the shelves, so an expanded shelf lists all twelve packages.
    auto* plFew = new TppDBPipeline(&form);
    plFew->SetName("plFew");
    plFew->SetDataSource(&fewSource);
    auto* report = new TppReport(&form);
    report->SetDataPipeline(plShelves);
    auto* detail = new TppDetailBand(&form);
    detail->SetReport(report);
    detail->SetmmHeight(20000);
    auto* maintainer = new TppDBText(&form);
    maintainer->SetBand(detail);
    maintainer->SetmmBounds(0, 0, 6000, 100000);
    maintainer->SetDataPipeline(plShelves);
    maintainer->SetDataField("Maintainer");
    auto* sub = new TppSubReport(&form);
    sub->SetBand(detail);
    sub->SetmmBounds(10000, 7000, 10000, 150000);
    // Creates the child report, so it has to come before Report() is used. In the same way, the
    // child's detail band can be fetched only after its default bands exist.
    sub->CreateReport(report);
    TppChildReport* child = sub->Report();
    child->SetDataPipeline(plFew);
    child->CreateDefaultBands();
    child->GetDetailBand()->SetmmHeight(5000);
    auto* package = new TppDBText(&form);
    package->SetBand(child->GetDetailBand());
    package->SetmmBounds(0, 0, 4500, 70000);
    package->SetDataPipeline(plFew);
    package->SetDataField("Package");
    // Makes the maintainer's text the thing to click. From here on the sub-report prints
    // collapsed, which is why the first page is expected to show nothing but the two names.
    sub->SetDrillDownComponent(maintainer);

    report::ReportPageSource pages(report);
    TppProducer producer;
    producer.SetPageSource(&pages);
    producer.SetShowPrintDialog(false);
    producer.SetShowCancelDialog(false);
    producer.SetDeviceType("Screen");
    // Print must return with the window still open, as the clicks below come from the test itself.
    producer.SetModalPreview(false);
    producer.Print();
    auto* preview = dynamic_cast<TppPrintPreview*>(producer.PreviewForm());
    ASSERT_NE(preview, nullptr);
    QStringList packages;
    for (const QStringList& r : pipeline_test::SqlRows(folder.filePath("Few.DB"), R"(SELECT Package FROM "Few.DB" ORDER BY ItemNo)"))
        packages << r[0];
    // Collects every text on the displayed page in drawing order and without a filter, so the
    // comparisons below also fail on a text too many. It is empty while no page is displayed.
    auto shown = [&] {
        QStringList out;
        if (TppPage* page = preview->Viewer()->ScreenDevice()->DisplayedPage())
            for (int i = 0; i < page->GetDrawCommandCount(); ++i)
                if (auto* t = dynamic_cast<TppDrawText*>(page->GetDrawCommand(i))) out << t->Text();
        return out;
    };
    // Looks the text up on the page displayed now, since its place can change whenever the pages
    // are made again. It returns nothing because the fatal assertions inside need a void function.
    auto clickOn = [&](const QString& text) {
        TppPage* page = preview->Viewer()->ScreenDevice()->DisplayedPage();
        ASSERT_TRUE(page);
        for (int i = 0; i < page->GetDrawCommandCount(); ++i)
            if (auto* t = dynamic_cast<TppDrawText*>(page->GetDrawCommand(i)); t && t->Text() == text) {
                QWidget* box = preview->Viewer()->findChild<QWidget*>("PaintBox");
                ASSERT_TRUE(box);
                // The command's draw rectangle is used directly as a position within the paint
                // box, so its centre is the point to click.
                QTest::mouseClick(box, Qt::LeftButton, {}, t->GetDrawRect().center());
                return;
            }
        FAIL() << "no " << text.toStdString();
    };
    const QString first = catalogue[0].maintainer, second = catalogue[5].maintainer;
    // Waits for the whole expected page and not just for any page; if the time runs out, the
    // message shows what was displayed instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList({first, second}); }, 10000)) << shown().join("|").toStdString();

    clickOn(second);
    QStringList expanded = {first, second};
    // The packages follow the second name because that shelf is the last one; expanding the first
    // would put them between the two names. The page then holds 2 + 12 = 14 texts.
    expanded << packages;
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == expanded; }, 10000)) << shown().join("|").toStdString();
    // One print of the sub-report counts as expanded, although two shelves were printed.
    EXPECT_EQ(sub->ExpansionCount(), 1);
    testsupport::GrabToPng(preview, "report_drill_down_preview");

    clickOn(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList({first, second}); }, 10000)) << shown().join("|").toStdString();
    // The count returns to zero, so the second click removes the expansion and does not just hide
    // its texts.
    EXPECT_EQ(sub->ExpansionCount(), 0);
    // The preview goes first, while the report whose pages it shows still exists.
    delete preview;
    delete report;
    report::SetScreenPixelsPerInch(0);
}

}  // namespace
