// Drill-down sub-reports: a shelf list whose sub-report lists the packages of each shelf
// prints collapsed; a click on a shelf's name expands that shelf only (and collapses it
// again), ExpandAll expands every one. The packages printed are checked against SQL over
// the same table file, and every page made on its own equals the straight run.

#include "report/model/subreport.h"

#include "report/model/band_classes.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/report_names.h"
#include "report/model/tests/pipeline_fixture.h"
#include "report/model/tests/report_fixtures.h"
#include "report/model/text_components.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/page_def.h"

#include "platform/db/data_source.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"

#include <memory>

using namespace reporttest;

namespace {

/// Three shelves (maintainers of the catalogue extract); the child lists 25 packages.
struct Shelves {
    QTemporaryDir folder;
    std::unique_ptr<db::Table> shelfTable, fewTable;
    db::DataSource shelfSource, fewSource;
    TComponent form;
    TppReport* report = nullptr;
    TppDBText* maintainer = nullptr;
    TppSubReport* sub = nullptr;
    /// Copies of the pages of the last request, as a preview keeps them.
    std::vector<std::unique_ptr<TppPage>> pages;

    Shelves() {
        report::RegisterDrawCommands();  // the copies of the pages are made through the class registry
        const std::vector<pipeline_test::Package> catalogue = pipeline_test::ReadCatalogue(25);
        db::TableDef shelves;
        shelves.Fields = {{"ShelfNo", db::FieldType::ftInteger, 0, true}, {"Maintainer", db::FieldType::ftString, 80, false}};
        shelves.Indexes = {{"", "ShelfNo", db::IndexOption::ixPrimary}};
        pipeline_test::MakeTable(folder.path(), "Shelves.DB", shelves,
                                 {{1, catalogue[0].maintainer}, {2, catalogue[10].maintainer}, {3, catalogue[20].maintainer}});
        db::TableDef few;
        few.Fields = {{"ItemNo", db::FieldType::ftInteger, 0, true}, {"Package", db::FieldType::ftString, 60, false}};
        few.Indexes = {{"", "ItemNo", db::IndexOption::ixPrimary}};
        std::vector<QVariantList> rows;
        for (int i = 0; i < 25; ++i) rows.push_back({i + 1, catalogue[size_t(i)].name});
        pipeline_test::MakeTable(folder.path(), "Few.DB", few, rows);
        const auto open = [&](const char* name) {
            auto t = std::make_unique<db::Table>();
            t->SetDatabaseName(folder.path());
            t->SetTableName(QString::fromLatin1(name));
            return t;
        };
        shelfTable = open("Shelves.DB");
        fewTable = open("Few.DB");
        shelfSource.SetDataSet(shelfTable.get());
        fewSource.SetDataSet(fewTable.get());
        auto* plShelves = new TppDBPipeline(&form);
        plShelves->SetName("plShelves");
        plShelves->SetDataSource(&shelfSource);
        auto* plFew = new TppDBPipeline(&form);
        plFew->SetName("plFew");
        plFew->SetDataSource(&fewSource);

        report = new TppReport(&form);
        report->SetDataPipeline(plShelves);
        report->PageDef()->SetmmHeight(120000);
        auto* detail = addBand<TppDetailBand>(report, "ppDetailBand1", 20000);
        maintainer = place<TppDBText>(detail, "ppMaintainer", 0, 0, 5000, 100000);
        maintainer->SetDataPipeline(plShelves);
        maintainer->SetDataField("Maintainer");
        sub = place<TppSubReport>(detail, "ppShelf", 10000, 6000, 10000, 150000);
        sub->CreateReport(report);
        TppChildReport* child = sub->Report();
        child->SetDataPipeline(plFew);
        child->CreateDefaultBands();
        child->GetDetailBand()->SetmmHeight(5000);
        auto* package = place<TppDBText>(child->GetDetailBand(), "ppFewPackage", 0, 0, 4500, 70000);
        package->SetDataPipeline(plFew);
        package->SetDataField("Package");
        report->OnPageReceived = [this](TppPage& p) {
            auto copy = std::make_unique<TppPage>();
            copy->Assign(&p);
            pages.push_back(std::move(copy));
        };
    }
    ~Shelves() { delete report; }

    QString file(const char* name) const { return folder.path() + QLatin1Char('/') + QLatin1String(name); }

    void requestAll() {
        pages.clear();
        requestPages(report, TppPageSettingType::psAll);
    }
    /// The texts of the pages of the last request, in order.
    QStringList texts() const {
        QStringList out;
        for (const auto& p : pages)
            for (int i = 0; i < p->GetDrawCommandCount(); ++i)
                if (auto* t = qobject_cast<TppDrawText*>(p->GetDrawCommand(i))) out << t->Text();
        return out;
    }
    /// The draw command of a shelf's maintainer in the last request.
    TppDrawCommand* shelfCommand(const QString& aName) const {
        for (const auto& p : pages)
            for (int i = 0; i < p->GetDrawCommandCount(); ++i)
                if (auto* t = qobject_cast<TppDrawText*>(p->GetDrawCommand(i)); t && t->Text() == aName) return t;
        return nullptr;
    }
    /// Each page made on its own equals the same page of the last straight run.
    void expectPagesAlone() {
        std::vector<QString> all;
        for (const auto& p : pages) all.push_back(body(dumpPage(report, *p)));
        for (int page = int(all.size()); page >= 1; --page) {
            std::vector<QString> one;
            report->OnPageReceived = [&](TppPage& p) { one.push_back(body(dumpPage(report, p))); };
            requestPages(report, TppPageSettingType::psSinglePage, page);
            ASSERT_EQ(one.size(), 1u);
            EXPECT_EQ(one.front(), all[size_t(page - 1)]) << "page " << page;
        }
        report->OnPageReceived = [this](TppPage& p) {
            auto copy = std::make_unique<TppPage>();
            copy->Assign(&p);
            pages.push_back(std::move(copy));
        };
    }
};

}  // namespace

TEST_F(ReportTest, a_drill_down_sub_report_prints_collapsed_and_a_click_expands_that_print_only) {
    Shelves s;
    s.sub->SetDrillDownComponent(s.maintainer);
    ASSERT_EQ(s.sub->DrillDownComponent(), s.maintainer);
    const QStringList maintainers = sqlColumn(s.file("Shelves.DB"), R"(SELECT Maintainer FROM "Shelves.DB" ORDER BY ShelfNo)");
    const QStringList packages = sqlColumn(s.file("Few.DB"), R"(SELECT Package FROM "Few.DB" ORDER BY ItemNo)");

    // Collapsed: the shelves alone, each keyed to its print and clickable.
    s.requestAll();
    EXPECT_EQ(s.texts(), maintainers);
    for (int i = 0; i < 3; ++i) {
        TppDrawCommand* c = s.shelfCommand(maintainers[i]);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->DrillDownKey(), QString::asprintf("%8d", i));
        EXPECT_TRUE(c->HasClickHandler());
    }

    // A click on the second shelf expands it: its packages follow it, the others stay shut.
    TppDrawCommand* second = s.shelfCommand(maintainers[1]);
    second->DoDrawCommandClick();
    EXPECT_TRUE(second->DrillDownDone());
    ASSERT_EQ(s.sub->ExpansionCount(), 1);
    EXPECT_EQ(s.sub->Expansions(0), QString::asprintf("%8d", 1));
    s.requestAll();
    QStringList expected = {maintainers[0], maintainers[1]};
    expected << packages << maintainers[2];
    EXPECT_EQ(s.texts(), expected);
    ASSERT_GE(s.pages.size(), 2u);
    s.expectPagesAlone();

    // The third too; then the second again, which shuts it.
    s.requestAll();
    s.shelfCommand(maintainers[2])->DoDrawCommandClick();
    s.shelfCommand(maintainers[1])->DoDrawCommandClick();
    EXPECT_EQ(s.sub->ExpansionCount(), 1);
    s.requestAll();
    expected = {maintainers[0], maintainers[1], maintainers[2]};
    expected << packages;
    EXPECT_EQ(s.texts(), expected);

    // ExpandAll: every shelf with its packages, nothing to click.
    s.sub->SetExpandAll(true);
    EXPECT_EQ(s.sub->ExpansionCount(), 0);
    s.report->ResetEngines();
    s.requestAll();
    expected.clear();
    for (const QString& m : maintainers) expected << m << packages;
    EXPECT_EQ(s.texts(), expected);
    EXPECT_FALSE(s.shelfCommand(maintainers[0])->HasClickHandler());

    // The drill-down settings are kept with the template.
    const QString text = QString::fromUtf8(stream::ObjectBinaryToText(stream::WriteComponent(*s.report)));
    EXPECT_TRUE(text.contains("DrillDownComponent = ppMaintainer")) << text.toStdString();
    EXPECT_TRUE(text.contains("ExpandAll = True"));
}

TEST_F(ReportTest, a_drill_down_component_is_one_of_its_band_and_only_for_a_child_sub_report) {
    Shelves s;
    QStringList names;
    ppGetBandComponentNames(s.sub, names, false);
    EXPECT_EQ(names, QStringList({"ppMaintainer"}));  // not the sub-report itself
    names.clear();
    ppGetBandComponentNames(s.maintainer, names, false);
    EXPECT_TRUE(names.isEmpty());  // a sub-report does not drill down

    s.sub->SetPrintBehavior(TppPrintBehaviorType::pbFixed);
    s.sub->SetDrillDownComponent(s.maintainer);
    EXPECT_FALSE(s.sub->DrillDownComponent());
    s.sub->SetPrintBehavior(TppPrintBehaviorType::pbChild);
    s.sub->SetDrillDownComponent(s.maintainer);
    EXPECT_EQ(s.sub->DrillDownComponent(), s.maintainer);
    // A second sub-report of the band drilling down by the same text takes it from the first.
    auto* other = place<TppSubReport>(s.maintainer->Band(), "ppOther", 10000, 16000, 2000, 150000);
    other->SetDrillDownComponent(s.maintainer);
    EXPECT_EQ(other->DrillDownComponent(), s.maintainer);
    EXPECT_FALSE(s.sub->DrillDownComponent());
    // A section has none.
    other->SetPrintBehavior(TppPrintBehaviorType::pbSection);
    EXPECT_FALSE(other->DrillDownComponent());
    delete other;

    int number = 0;
    s.maintainer->SetUserName("Label12");
    EXPECT_TRUE(ppUserNameNumber("Label", s.maintainer, number));
    EXPECT_EQ(number, 12);
    for (const char* name : {"Label", "LabelX", "Label0", "Text12"}) {
        s.maintainer->SetUserName(name);
        EXPECT_FALSE(ppUserNameNumber("Label", s.maintainer, number)) << name;
    }
}
