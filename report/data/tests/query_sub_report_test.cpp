// Sub-reports over linked queries (the datasets of query views): a child, section and fixed
// sub-report of a one- and a two-pass report print every detail row a query answers under its
// own master, also when the detail query answers exactly one row; the rows are checked against
// what sqlite answers on the same table files.

#include "report/data/engine_plugin.h"
#include "report/model/band_classes.h"
#include "report/model/custom_engine.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/subreport.h"
#include "report/model/text_components.h"
#include "report/page/draw_command.h"
#include "report/page/page.h"
#include "report/page/page_def.h"
#include "report/page/units.h"

#include "platform/db/data_source.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/sql/query_component.h"
#include "platform/db/table.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

// Lengths in the mm properties are thousandths of a millimetre: 5 * kMm is 5 mm.
constexpr int kMm = 1000;

// Reads the first column of each row through the sqlite library itself, so the expected texts
// don't pass through the table layer under test. If opening or preparing fails, the list is empty.
// Finalizing a null statement does nothing, and the connection is closed even after a failed open,
// as sqlite requires.
QStringList sqlTags(const QString& aFile, const char* aQuery) {
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(aFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, aQuery, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

/// Masters 1 and 2; the detail rows given (master, tag).
struct QueryTables {
    // Owns the folder and removes it on destruction, so the object must outlive every query that
    // reads its tables.
    QTemporaryDir dir;
    explicit QueryTables(const std::vector<std::pair<int, QString>>& aDetails) {
        db::TableDef m;
        m.Fields = {{"MID", db::FieldType::ftInteger, 0, true}, {"Tag", db::FieldType::ftString, 20, false}};
        m.Indexes = {{"", "MID", db::IndexOption::ixPrimary}};
        db::TableDef d;
        d.Fields = {{"MID", db::FieldType::ftInteger, 0, true},
                    {"DNo", db::FieldType::ftInteger, 0, true},
                    {"Tag", db::FieldType::ftString, 20, false}};
        d.Indexes = {{"", "MID;DNo", db::IndexOption::ixPrimary}};
        db::CreateTableFile(dir.path(), "Masters.DB", m, true);
        db::CreateTableFile(dir.path(), "Details.DB", d, true);
        db::Table masters, details;
        for (auto [t, name] : {std::pair{&masters, "Masters.DB"}, std::pair{&details, "Details.DB"}}) {
            t->SetDatabaseName(dir.path());
            t->SetTableName(QString::fromLatin1(name));
            t->Open();
        }
        for (int i = 1; i <= 2; ++i) {
            masters.Append();
            masters.Fields(0)->SetValue(i);
            masters.Fields(1)->SetValue(QStringLiteral("MASTER %1").arg(i));
            masters.Post();
        }
        // Runs on across masters and does not restart for each, so DNo follows the order of the
        // list given: {1, "first"}, {1, "second"} get 1 and 2.
        int no = 0;
        for (const auto& [mid, tag] : aDetails) {
            details.Append();
            // Fields are addressed by position, in the order of the definition above: 0 is MID, 1
            // is DNo and 2 is Tag.
            details.Fields(0)->SetValue(mid);
            details.Fields(1)->SetValue(++no);
            details.Fields(2)->SetValue(tag);
            details.Post();
        }
    }
};

/// The texts a report over the two queries prints: each master and, in a sub-report of the
/// behaviour asked for, its detail rows.
QStringList printQueries(QueryTables& aTables, TppPrintBehaviorType aBehavior, bool aTwoPass) {
    // The order of the declarations matters, since destruction runs backwards: first the report,
    // then the form with its pipelines, then the data sources and last the queries they point to.
    TdaChildBDEQuery masterQuery, detailQuery;
    masterQuery.SetDatabaseName(aTables.dir.path());
    masterQuery.SetSQLText(QStringLiteral("SELECT MID, Tag FROM \"Masters.DB\" ORDER BY MID"));
    detailQuery.SetDatabaseName(aTables.dir.path());
    // The query has no condition on the master. The field link on the pipeline picks the rows of
    // the current one, and the rows are sorted by the link field first.
    detailQuery.SetSQLText(QStringLiteral("SELECT MID, DNo, Tag FROM \"Details.DB\" ORDER BY MID, DNo"));
    db::DataSource masterSource, detailSource;
    masterSource.SetDataSet(&masterQuery);
    detailSource.SetDataSet(&detailQuery);
    TComponent form;
    auto* plMaster = new TppChildBDEPipeline(&form);
    plMaster->SetName("plMasters");
    plMaster->SetDataSource(&masterSource);
    auto* plDetail = new TppChildBDEPipeline(&form);
    plDetail->SetName("plDetails");
    plDetail->SetDataSource(&detailSource);
    plDetail->SetMasterDataPipeline(plMaster);
    plDetail->AddMasterFieldLink(QStringLiteral("MID"), QStringLiteral("MID"));

    auto* report = new TppReport(&form);
    // Deletes the report ahead of the form that owns it. A QObject leaves its parent when deleted,
    // so the form doesn't delete it again.
    std::unique_ptr<TppReport> drop(report);
    report->SetName("rptQueries");
    report->PageDef()->SetmmHeight(150 * kMm);
    report->SetDataPipeline(plMaster);
    report->SetAutoStop(false);
    if (aTwoPass) report->SetPassSetting(TppPassSettingType::psTwoPass);
    auto* detail = new TppDetailBand(&form);
    detail->SetReport(report);
    detail->SetmmHeight(20 * kMm);
    auto* tag = new TppDBText(&form);
    tag->SetBand(detail);
    tag->SetmmBounds(0, 0, 5 * kMm, 60 * kMm);
    tag->SetDataPipeline(plMaster);
    tag->SetDataField("Tag");
    auto* sub = new TppSubReport(&form);
    sub->SetName("ppSub");
    sub->SetBand(detail);
    // Starts below the master's text, which ends at 5 mm, and ends at 6 + 12 = 18 mm, within the
    // band's 20 mm. Two detail rows of 5 mm need 10 mm and so fit even a sub-report of fixed
    // height; a third would need 15 mm and would not.
    sub->SetmmBounds(0, 6 * kMm, 12 * kMm, 150 * kMm);
    sub->CreateReport(report);
    sub->SetPrintBehavior(aBehavior);
    TppChildReport* child = sub->Report();
    child->SetDataPipeline(plDetail);
    child->SetAutoStop(false);
    child->CreateDefaultBands();
    // All default bands are flattened first and only the detail band gets a height again, so the
    // others take no room from the rows.
    for (int i = 0; i < child->BandCount(); ++i) child->Bands(i)->SetmmHeight(0);
    TppBand* rows = child->GetBand(TppBandType::btDetail);
    rows->SetmmHeight(5 * kMm);
    auto* rowTag = new TppDBText(&form);
    rowTag->SetBand(rows);
    rowTag->SetmmBounds(0, 0, 4 * kMm, 60 * kMm);
    rowTag->SetDataPipeline(plDetail);
    rowTag->SetDataField("Tag");

    QStringList texts;
    // Gathers the texts in the order of the draw commands, so the result shows which master each
    // row was printed under. Empty texts and other commands are skipped. The lambda holds texts by
    // reference, which works because the pages are requested before this function returns.
    report->OnPageReceived = [&](TppPage& p) {
        for (int i = 0; i < p.GetDrawCommandCount(); ++i)
            if (auto* t = qobject_cast<TppDrawText*>(p.GetDrawCommand(i)); t && !t->Text().isEmpty()) texts << t->Text();
    };
    TppPageRequest request;
    request.SetPageSetting(TppPageSettingType::psAll);
    report->RequestPages(&request);
    EXPECT_TRUE(report->Engine()->Warnings().isEmpty()) << report->Engine()->Warnings().join('\n').toStdString();
    return texts;
}

class QuerySubReport : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the screen resolution so that measuring doesn't depend on the machine's display.
        // TearDown sets it to 0 so that the fixed value doesn't carry over into other tests.
        report::SetScreenPixelsPerInch(96);
        report::RegisterReportClasses();
        report::RegisterPipelineClasses();
        report::data::RegisterEnginePlugin();
    }
    void TearDown() override { report::SetScreenPixelsPerInch(0); }
};

}  // namespace

TEST_F(QuerySubReport, every_behaviour_prints_a_detail_query_of_one_row_and_of_two_in_either_pass_setting) {
    // One master has a single row, then one has two, and in the last set the first master has
    // none: there the expected texts are MASTER 1, MASTER 2, late. With three behaviours and two
    // pass settings this makes 18 reports.
    const std::vector<std::vector<std::pair<int, QString>>> datas = {{{1, "only"}}, {{1, "first"}, {1, "second"}}, {{2, "late"}}};
    for (const auto& data : datas) {
        QueryTables tables(data);
        const QString file = tables.dir.filePath("Details.DB");
        // Built once for each data set, as the reports only read the tables and neither behaviour
        // nor pass setting may change the texts.
        QStringList expected;
        for (int mid : {1, 2}) {
            expected << QStringLiteral("MASTER %1").arg(mid);
            // The converted query is a temporary that lives to the end of the full expression,
            // long enough for the call to use its pointer.
            expected << sqlTags(file, QStringLiteral("SELECT Tag FROM \"Details.DB\" WHERE MID = %1 ORDER BY DNo").arg(mid).toUtf8().constData());
        }
        for (auto behavior : {TppPrintBehaviorType::pbChild, TppPrintBehaviorType::pbSection, TppPrintBehaviorType::pbFixed})
            for (bool twoPass : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1 rows, behaviour %2, %3 pass").arg(data.size()).arg(int(behavior)).arg(twoPass ? 2 : 1).toStdString());
                EXPECT_EQ(printQueries(tables, behavior, twoPass), expected);
            }
    }
}
