// A report whose data is a query view, built in code over a folder of tables (the tree and
// a View joined on NodeID, a criterion, an auto-search criterion holding quotes, a SUM with
// GROUP BY), saved in binary and text and printed by report-run to the report text device:
// the records equal the golden file and the rows Python's sqlite3 gives for hand-written
// SQL on the same files.

#include "report/data/data_texts.h"
#include "report/data/data_view.h"
#include "report/data/engine_plugin.h"
#include "report/model/band_classes.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/report_template.h"
#include "report/model/text_components.h"
#include "report/output/producer.h"

#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include "test_paths.h"

namespace {

using db::FieldType;

// A row of Packages.db. nodeId counts from 1 and refers to kBranches[nodeId - 1], so a package
// with nodeId 3 belongs to "Libraries".
struct Package {
    int nodeId;
    const char* name;
    const char* maintainer;
    int installedSize;
};
// Packages of Debian's catalogue in the branches of a tree; two maintainers differ only by
// the quotes of a nickname.
const Package kPackages[] = {
    {1, "bash", "Matthias Klose", 7164},
    {1, "dash", "Dan O'Brien \"x\"", 215},
    {1, "zsh", "Dan O'Brien \"x\"", 60},
    {2, "coreutils", "Dan O'Brien \"x\"", 18062},
    {2, "findutils", "Dan O'Brien", 1900},
    {3, "libc6", "Dan O'Brien \"x\"", 12988},
    {3, "libzip4", "Dan O'Brien \"x\"", 142},
    {3, "liblz4-1", "Dan O'Brien", 160},
    {4, "python3-apt", "APT Development Team", 792},
};
// Entry i is stored with NodeID i + 1. The names are not in alphabetical order, so a result sorted
// by NodeName differs from one in the order of the ids: "Core utilities" comes before "Shells".
const char* const kBranches[] = {"Shells", "Core utilities", "Libraries", "Python modules"};
// Must match the Maintainer text in kPackages character for character. It holds both an apostrophe
// and double quotes, and the plain "Dan O'Brien" must not match it.
const char* const kSearchValue = "Dan O'Brien \"x\"";

// Brings the printed file into the form of the other two row lists: split at CR LF, blank lines
// dropped, and each run of white space reduced to one space, so that the gap between two columns
// compares equal to the single space Python prints. A file that can't be opened fails the
// expectation and gives an empty list.
QStringList records(const QString& aFile) {
    QFile f(aFile);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << aFile.toStdString();
    QStringList lines;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n")))
        if (!line.trimmed().isEmpty()) lines << line.simplified();
    return lines;
}

// Each test gets its own temporary folder. The tables lie in the subfolder Data, while templates
// and printed files are written beside it, so the database directory holds nothing but tables.
class QueryReportRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The units and classes are registered before a test makes its first report component.
        // SetUp runs for each test, so these calls are repeated when both tests run in one
        // process.
        report::InitializeOutputUnit();
        report::data::InitializeDataUnit();
        report::RegisterReportClasses();
        report::RegisterPipelineClasses();
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.filePath("data");
        QDir().mkpath(Data);
        db::CreateTableFile(Data, "Hierarchy.db",
                            {{{"NodeID", FieldType::ftInteger, 0, true}, {"NodeName", FieldType::ftString, 60, false}},
                             {}});
        db::CreateTableFile(Data, "Packages.db",
                            {{{"NodeID", FieldType::ftInteger, 0, false},
                              {"Package", FieldType::ftString, 60, false},
                              {"Maintainer", FieldType::ftString, 60, false},
                              {"InstalledSize", FieldType::ftInteger, 0, false}},
                             {}});
        db::Table tree, packages;
        for (db::Table* t : {&tree, &packages}) t->SetDatabaseName(Data);
        tree.SetTableName("Hierarchy.db");
        packages.SetTableName("Packages.db");
        tree.Open();
        packages.Open();
        for (int i = 0; i < 4; ++i) {
            tree.Append();
            tree.FieldByName("NodeID")->SetAsInteger(i + 1);
            tree.FieldByName("NodeName")->SetAsString(kBranches[i]);
            tree.Post();
        }
        for (const Package& p : kPackages) {
            packages.Append();
            packages.FieldByName("NodeID")->SetAsInteger(p.nodeId);
            packages.FieldByName("Package")->SetAsString(p.name);
            packages.FieldByName("Maintainer")->SetAsString(p.maintainer);
            packages.FieldByName("InstalledSize")->SetAsInteger(p.installedSize);
            packages.Post();
        }
    }

    /// The report: a query view of the report database, one detail band printing the branch
    /// and the sum of its sizes.
    void buildReport(TComponent& aForm, TppReport*& aReport) {
        // The name "ReportDB" leads to the Data folder through this object. It is local and gone
        // when the function returns, which is why the view is deactivated at the end and why
        // report-run is told the folder on its command line.
        db::Database database;
        database.SetDatabaseName("ReportDB");
        database.SetDirectory(Data);
        database.Open();
        aReport = new TppReport(&aForm);
        aReport->SetName("Report");
        auto* module = TppReportModule::CreateForReport<TdaDataModule>(aReport);
        auto* view = new TdaBDEQueryDataView(&aForm);
        view->SetParent(module);
        view->SetReport(aReport);
        TdaSQL* sql = view->SQL();
        sql->SetDatabaseName("ReportDB");
        sql->SetDatabaseType(TppDatabaseType::dtParadox);
        sql->SetSQLType(TppSQLType::sqBDELocal);
        view->CreateDataPipelines();
        // Gives a position in the list of tables not yet selected, or -1 if the name is absent.
        // The list is fetched anew on every call because selecting a table changes it, so a
        // position must not be kept across a SelectTable call.
        auto table = [&](const QString& aName) {
            const QList<TdaTable*>& list = sql->UnselectedTables();
            for (int i = 0; i < list.size(); ++i)
                if (list[i]->TableName() == aName) return i;
            return -1;
        };
        // The same search for fields. The position is valid only for the list passed in, so each
        // call below pairs a method with its own list, for example AddCriteria with
        // AvailableCriteriaFields.
        auto field = [](const QList<TdaField*>& aList, const QString& aName) {
            for (int i = 0; i < aList.size(); ++i)
                if (aList[i]->FieldName() == aName) return i;
            return -1;
        };
        // The first table has nothing to join to, hence -1. For the second, the SQL object itself
        // names the selected table to join with.
        sql->SelectTable(table("Hierarchy.db"), -1);
        // value() returns a null pointer for a position outside the list, where operator[] would
        // not allow the -1 of a failed search.
        TdaTable* packages = sql->UnselectedTables().value(table("Packages.db"));
        sql->SelectTable(table("Packages.db"), sql->GetJoinTargetIndex(packages));
        ASSERT_EQ(sql->SelectedTableCount(), 2);
        sql->SelectField(field(sql->AvailableSelectFields(), "NodeName"));
        // The sum stands beside the plain field NodeName, so the query has to group by NodeName
        // and yields one row per branch.
        TdaCalculation* sum = sql->AddCalcField(field(sql->AvailableFields(), "InstalledSize"));
        sum->SetCalcType(TdaCalcType::dacaSum);
        sql->AddOrderByField(field(sql->AvailableOrderByFields(), "NodeName"));
        TdaCriteria* size = sql->AddCriteria(field(sql->AvailableCriteriaFields(), "InstalledSize"));
        size->SetOperator(TdaCriteriaOperatorType::dacoGreaterThan);
        size->SetValue("100");
        TdaCriteria* who = sql->AddCriteria(field(sql->AvailableCriteriaFields(), "Maintainer"));
        // The flag sits on the criterion's field, not on the criterion. Only this one of the two
        // criteria carries it, which gives the count of 1 expected from the report below.
        who->Field()->SetAutoSearch(true);
        // The value is handed over as plain text, without any quoting done here.
        who->SetValue(kSearchValue);
        ASSERT_TRUE(sql->ValidateSQL());
        // The report is asked for its auto-search fields, and linked to the pipeline, only after
        // the view has taken over the finished SQL.
        view->AssignSQL(nullptr);
        ASSERT_EQ(aReport->AutoSearchFieldCount(), 1);
        aReport->SetDataPipeline(view->DataPipelines(0));

        auto* detail = new TppDetailBand(&aForm);
        detail->SetName("ppDetailBand1");
        detail->SetReport(aReport);
        detail->SetmmHeight(6000);
        detail->SetSave(true);
        // One counter drives the name, the position and the save order. The texts start at 10000
        // and 80000 and are 65000 wide, so the first ends at 75000 and leaves a gap of 5000.
        // Vertically 500 + 5000 = 5500 stays within the band's 6000.
        int order = 0;
        // The texts address their columns by the SQL names, because the sum is a calculated column
        // and not a field of a table.
        for (const QString& name : {sql->SelectFields(0)->SQLFieldName(), sum->SQLFieldName()}) {
            auto* text = new TppDBText(&aForm);
            text->SetName(QStringLiteral("ppText%1").arg(order + 1));
            text->SetBand(detail);
            text->SetmmBounds(10000 + 70000 * order, 500, 5000, 65000);
            text->SetDataPipeline(view->DataPipelines(0));
            text->SetDataField(name);
            text->SetSave(true);
            text->SetSaveOrder(order++);
        }
        view->SetActive(false);
    }

    /// The rows Python's sqlite3 finds with SQL written by hand on the same files.
    QStringList sqliteRows() {
        // Each table file is a SQLite database holding a table named like the file, so both are
        // attached under a schema of their own. The maintainer is bound as a parameter, which
        // spares the script any quoting. Worked by hand: Core utilities gives 18062, Libraries
        // 12988 + 142 = 13130, and Shells 215, since zsh with 60 is not above 100. Python modules
        // has no matching maintainer and yields no row.
        const QString script = QStringLiteral(
            "import sqlite3, sys\n"
            "c = sqlite3.connect(':memory:')\n"
            "c.execute('ATTACH ? AS h', (sys.argv[1] + '/Hierarchy.db',))\n"
            "c.execute('ATTACH ? AS p', (sys.argv[1] + '/Packages.db',))\n"
            "q = ('SELECT t.NodeName, SUM(k.InstalledSize) FROM h.\"Hierarchy.db\" t '\n"
            "     'JOIN p.\"Packages.db\" k ON k.NodeID = t.NodeID '\n"
            "     'WHERE k.InstalledSize > 100 AND k.Maintainer = ? GROUP BY t.NodeName ORDER BY t.NodeName')\n"
            "for row in c.execute(q, (sys.argv[2],)):\n"
            "    print(row[0], row[1])\n");
        QProcess p;
        p.start("python3", {"-c", script, Data, QString::fromUtf8(kSearchValue)});
        // waitForFinished also returns false when python3 can't be started, not only after the 60
        // seconds.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QStringList rows;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
            if (!line.trimmed().isEmpty()) rows << line.simplified();
        return rows;
    }

    QTemporaryDir Dir;
    QString Data;
};

TEST_F(QueryReportRun, report_run_prints_a_template_holding_a_query_view_on_a_data_folder) {
    TComponent form;
    TppReport* report = nullptr;
    buildReport(form, report);
    ASSERT_NE(report, nullptr);
    QFile golden(QStringLiteral(TEST_DATA_DIR "/query_report.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    QStringList expected;
    // Golden lines are taken as they stand, while the other two lists are simplified. The file
    // must therefore have single spaces between columns and no blanks at the ends of lines.
    for (const QString& line : QString::fromUtf8(golden.readAll()).split(u'\n'))
        if (!line.trimmed().isEmpty()) expected << line;
    // Checking the golden file against sqlite first tells an outdated golden file apart from a
    // wrong printout.
    EXPECT_EQ(expected, sqliteRows());
    for (TppFormatType format : {TppFormatType::ftBinary, TppFormatType::ftASCII}) {
        SCOPED_TRACE(format == TppFormatType::ftBinary ? "binary" : "text");
        const QString file = Dir.filePath(format == TppFormatType::ftBinary ? "query.rtm" : "query-text.rtm");
        report->Template()->SetFormat(format);
        report->Template()->SetFileName(file);
        report->Template()->SaveToFile();
        const QString out = file + ".txt";
        QProcess run;
        // The offscreen platform lets report-run work without a display. Inherited logging rules
        // are removed because they could turn on debug output and bring the query's text into the
        // error stream checked below.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("QT_LOGGING_RULES");
        run.setProcessEnvironment(env);
        run.start(REPORT_RUN, {file, out, "--data", Data, "--export", "ReportTextFile"});
        ASSERT_TRUE(run.waitForFinished(60000));
        // Reading the error stream empties it, so the text is kept for both checks that use it.
        const QString errors = QString::fromUtf8(run.readAllStandardError());
        EXPECT_EQ(run.exitCode(), 0) << errors.toStdString();
        EXPECT_EQ(records(out), expected);
        // The query's text is the program's debug log, not the terminal's.
        EXPECT_FALSE(errors.contains("SELECT")) << errors.toStdString();
    }
    delete report;
}

// Loaded again into the report it came from (as the explorer opens a saved report in the
// designer): the view's pipeline keeps its names, the report and its texts stay linked to it.
TEST_F(QueryReportRun, a_template_loaded_again_into_its_report_keeps_the_views_pipeline_and_its_links) {
    TComponent form;
    TppReport* report = nullptr;
    buildReport(form, report);
    ASSERT_NE(report, nullptr);
    TppDataPipeline* before = report->DataPipeline();
    ASSERT_NE(before, nullptr);
    // The names are copied before the template is loaded, because loading may replace the pipeline
    // that the old pointer refers to.
    const QString name = before->Name();
    const QString userName = before->UserName();
    const QByteArray saved = report->Template()->SaveToBytes();
    report->Template()->LoadFromBytes(saved);
    TppDataPipeline* after = report->DataPipeline();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Name(), name);
    EXPECT_EQ(after->UserName(), userName);
    EXPECT_FALSE(report->AutoStop());
    TppBand* detail = report->GetDetailBand();
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(detail->ObjectCount(), 2);
    // Compares pointers, not names: a text still linked to an earlier pipeline of the same name
    // would fail here.
    for (int i = 0; i < detail->ObjectCount(); ++i) EXPECT_EQ(detail->Objects(i)->DataPipeline(), after);
    // Saving once more must reproduce the first save, which also covers the properties not
    // compared one by one.
    EXPECT_EQ(QString::fromUtf8(report->Template()->SaveToBytes()), QString::fromUtf8(saved));
    delete report;
}

}  // namespace
