// The query data view over the table-layer plug-in: a query built by the model's editing
// operations on a real folder publishes one pipeline that reads the query's rows, the
// report's auto-search fields carry the end user's values into the SQL, and the data module
// travels with the report and in ".dtm" files.

#include "report/data/data_texts.h"
#include "report/data/data_view.h"
#include "report/data/engine_plugin.h"
#include "report/data/query_data_view.h"
#include "report/model/auto_search_field.h"
#include "report/model/db_pipeline.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/report_template.h"
#include "report/model/text_layout.h"
#include "report/model/script_adapter.h"
#include "report/output/report_page_source.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/stored_proc.h"
#include "platform/db/table.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"
#include "testsupport/dialog_answerer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using db::FieldType;

// One row of Packages.db. nodeId points at a row of Hierarchy.db, whose NodeIDs count from 1 while
// kBranches counts from 0: a package with nodeId 3 belongs to kBranches[2], "Libraries".
struct Package {
    int nodeId;
    const char* name;
    // The maintainers decide what the searches find. The letters "dan", case aside, stand in two
    // of them, and these two also bring an apostrophe and double quotes into the data. One more
    // maintainer with those letters would change the rows several tests expect.
    const char* maintainer;
    // Checked through the sum: 142 for libzip4 and 160 for liblz4-1 make the 302 of the grouping
    // test.
    int installedSize;
};
// A few packages of Debian's catalogue in the branches of a tree.
const Package kPackages[] = {
    {1, "bash", "Matthias Klose", 7164},         {1, "dash", "Andrej Shadura", 215},
    {2, "coreutils", "Michael Stone", 18062},    {3, "libc6", "GNU Libc Maintainers", 12988},
    {3, "libzip4", "Dan O'Brien", 142},          {3, "liblz4-1", "Dan O'Brien \"x\"", 160},
    {2, "python3-apt", "APT Development Team", 792},
};
// The index plus 1 is the branch's NodeID. The names also start the expected rows, which are
// compared in sorted order, so renaming a branch can reorder those lists.
const char* const kBranches[] = {"Shells", "Core utilities", "Libraries"};

/// A database folder (the tree and one View table), the report database connected on it,
/// and a report with a data module on a form.
class QueryView : public ::testing::Test {
protected:
    // Builds from the bottom up: registrations, table files, their rows, the database over the
    // folder, and last the report with its module. A fatal assertion here ends SetUp, and
    // GoogleTest then skips the test's body, so no test runs on a folder that could not be made.
    void SetUp() override {
        report::data::InitializeDataUnit();
        report::RegisterReportClasses();
        report::RegisterPipelineClasses();
        ASSERT_TRUE(Dir.isValid());
        db::CreateTableFile(Dir.path(), "Hierarchy.db",
                            {{{"NodeID", FieldType::ftInteger, 0, true}, {"NodeName", FieldType::ftString, 60, false}},
                             {}});
        db::CreateTableFile(Dir.path(), "Packages.db",
                            {{{"NodeID", FieldType::ftInteger, 0, false},
                              {"Package", FieldType::ftString, 60, false},
                              {"Maintainer", FieldType::ftString, 60, false},
                              {"InstalledSize", FieldType::ftInteger, 0, false}},
                             {}});
        db::Table tree, packages;
        // These two tables serve to fill the files and are opened by folder path, before any
        // database component exists. The queries of the tests reach the same files through
        // "ReportDB" instead.
        for (db::Table* t : {&tree, &packages}) t->SetDatabaseName(Dir.path());
        tree.SetTableName("Hierarchy.db");
        packages.SetTableName("Packages.db");
        tree.Open();
        packages.Open();
        // The bound 3 is the length of kBranches and has to follow it. Branch "Shells" gets NodeID
        // 1, "Libraries" NodeID 3.
        for (int i = 0; i < 3; ++i) {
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
        // addView gives its SQL this same name, "ReportDB"; that name is what leads the query to
        // the temporary folder.
        Database.SetDatabaseName("ReportDB");
        Database.SetDirectory(Dir.path());
        Database.Open();
        Report = new TppReport(&Form);
        Report->SetName("Report");
        // Made through the report rather than with new, which ties the module to it:
        // daGetDataModule(Report) then returns this very object.
        Module = TppReportModule::CreateForReport<TdaDataModule>(Report);
    }

    /// A query view of the module: Tree joined to Packages on NodeID, the branch and the
    /// package selected, the maintainer searched for by the end user (auto-search).
    TdaBDEQueryDataView* addView(bool aWithSum = false) {
        // The view gets its module and its report before the query is edited, so the auto-search
        // criterion added further down has a report on which its field can appear.
        auto* view = new TdaBDEQueryDataView(&Form);
        view->SetParent(Module);
        view->SetReport(Report);
        TdaSQL* sql = view->SQL();
        sql->SetDatabaseName("ReportDB");
        sql->SetDatabaseType(TppDatabaseType::dtParadox);
        sql->SetSQLType(TppSQLType::sqBDELocal);
        view->CreateDataPipelines();
        // Looks a table up by name just before it is selected, because SelectTable takes a
        // position in the unselected list and selecting changes that list. A missing name is
        // recorded with ADD_FAILURE, as a fatal assertion cannot be used in a lambda that returns
        // a value; the -1 then goes on to the caller.
        auto tableIndex = [&](const QString& aName) {
            const QList<TdaTable*>& unselected = sql->UnselectedTables();
            for (int i = 0; i < unselected.size(); ++i)
                if (unselected[i]->TableName() == aName) return i;
            ADD_FAILURE() << "no table " << aName.toStdString();
            return -1;
        };
        // The first table has nothing to be joined to, hence the -1. It has to come first, since
        // the join target of Packages is looked for among the tables already selected.
        sql->SelectTable(tableIndex("Hierarchy.db"), -1);
        TdaTable* t = sql->UnselectedTables().value(tableIndex("Packages.db"));
        sql->SelectTable(tableIndex("Packages.db"), sql->GetJoinTargetIndex(t));
        // The same lookup for fields. An index holds for the list it was found in, so each call
        // below passes the list that the editing operation after it works on: select, calculation
        // or criteria fields.
        auto fieldIndex = [&](const QList<TdaField*>& aList, const QString& aName) {
            for (int i = 0; i < aList.size(); ++i)
                if (aList[i]->FieldName() == aName) return i;
            ADD_FAILURE() << "no field " << aName.toStdString();
            return -1;
        };
        // The sum variant leaves Package out: as a further plain column it would split the groups,
        // and the result would be a size per package instead of one per branch.
        if (aWithSum) {
            sql->SelectField(fieldIndex(sql->AvailableSelectFields(), "NodeName"));
            TdaCalculation* sum = sql->AddCalcField(fieldIndex(sql->AvailableFields(), "InstalledSize"));
            sum->SetCalcType(TdaCalcType::dacaSum);
        } else {
            sql->SelectField(fieldIndex(sql->AvailableSelectFields(), "NodeName"));
            sql->SelectField(fieldIndex(sql->AvailableSelectFields(), "Package"));
        }
        // The criterion is added in both variants. Its value is written in small letters while the
        // data has "Dan", so the two matching rows depend on case sensitivity being switched off
        // below.
        TdaCriteria* c = sql->AddCriteria(fieldIndex(sql->AvailableCriteriaFields(), "Maintainer"));
        c->Field()->SetAutoSearch(true);
        c->SetOperator(TdaCriteriaOperatorType::dacoLike);
        c->SetValue("dan");
        c->SetCaseSensitive(false);
        // What the designer does on OK with the query it edited (here the view's own): it
        // validates it (which names the result columns) and hands it to the view.
        EXPECT_TRUE(sql->ValidateSQL());
        view->AssignSQL(nullptr);
        return view;
    }

    /// The rows of the view's pipeline: the values of every field joined by "|".
    static QStringList rows(TdaCustomDataView* aView) {
        // Reads through the published pipeline, not through the query itself, so the rows show
        // what a report would get. The names come in the order of the fields: NodeName and Package
        // give "Libraries|libzip4". A query without rows gives an empty list.
        TppDataPipeline* p = aView->DataPipelines(0);
        QStringList names;
        p->GetFieldNames(names);
        QStringList list;
        p->Open();
        for (p->First(); !p->GetEOF(); p->Next()) {
            QStringList values;
            for (const QString& n : names) values << p->GetFieldAsString(n);
            list << values.join(u'|');
        }
        // Sorted here because the query asks for no order; expected lists must therefore be
        // written in sorted order as well, "Core utilities" before "Libraries" before "Shells".
        list.sort();
        return list;
    }

    QTemporaryDir Dir;
    db::Database Database;
    TComponent Form;
    TppReport* Report = nullptr;
    TdaDataModule* Module = nullptr;
};

// Checks that the names hang together: the pipeline's user name comes from the query, and the
// view's own is "Query_" followed by the query's description turned into an identifier.
TEST_F(QueryView, publishes_one_pipeline_named_by_the_query_whose_fields_follow_it) {
    TdaBDEQueryDataView* view = addView();
    ASSERT_EQ(view->DataPipelineCount(), 1);
    TppDataPipeline* pipeline = view->DataPipelines(0);
    EXPECT_EQ(view->SQL()->DataPipelineName(), "plHierarchy");
    EXPECT_EQ(pipeline->UserName(), "plHierarchy");
    EXPECT_EQ(view->Description(), view->SQL()->Description());
    EXPECT_EQ(view->UserName(), "Query_" + ppTextToIdentifier(view->SQL()->Description()));
    QStringList names;
    pipeline->GetFieldNames(names);
    // NodeID and Maintainer take part in the join and the search but are not selected, so they
    // must not show up among the pipeline's fields.
    EXPECT_EQ(names, QStringList({"NodeName", "Package"}));
    EXPECT_TRUE(view->Active());
    EXPECT_EQ(rows(view), QStringList({"Libraries|liblz4-1", "Libraries|libzip4"}));
    // The module and the registry know the view.
    EXPECT_EQ(daGetDataModule(Report), Module);
    EXPECT_EQ(Module->DataViewCount(), 1);
    EXPECT_EQ(Module->DataViews(0), view);
}

// The maintainer criterion still applies before the grouping, so "Shells" and "Core utilities"
// have nothing left to sum and give no row. What remains is 142 + 160 = 302 for "Libraries".
TEST_F(QueryView, a_sum_grouped_by_the_branch_reads_one_row_per_branch) {
    TdaBDEQueryDataView* view = addView(true);
    // Nothing in addView asks for a grouping: adding the sum beside the plain column NodeName is
    // what makes the query group by that column.
    EXPECT_EQ(view->SQL()->GroupByFieldCount(), 1);
    EXPECT_EQ(rows(view), QStringList({"Libraries|302"}));
}

TEST_F(QueryView, the_end_users_search_values_go_into_the_sql_and_quotes_stay_values) {
    TdaBDEQueryDataView* view = addView();
    ASSERT_EQ(Report->AutoSearchFieldCount(), 1);
    TppAutoSearchField* field = Report->AutoSearchFields(0);
    EXPECT_EQ(field->DataView(), view);
    EXPECT_EQ(field->FieldName(), "Maintainer");
    // Before the end user enters anything, the field offers the value the criterion was designed
    // with.
    EXPECT_EQ(field->SearchExpression(), "dan");
    struct Case {
        const char* value;
        bool showAll;
        QStringList rows;
    };
    // The first value is found whole, quotes included, in liblz4-1 alone. The second, in small
    // letters, is part of both names. The third contains a condition that would hold for any row
    // if it were read as SQL; taken as a value it occurs in no maintainer, so no row comes. The
    // last shows all values and gives the seven packages.
    const Case cases[] = {
        {"Dan O'Brien \"x\"", false, {"Libraries|liblz4-1"}},
        {"dan o'brien", false, {"Libraries|liblz4-1", "Libraries|libzip4"}},
        {"x' OR 'a' LIKE 'a", false, {}},
        {"", true,
         {"Core utilities|coreutils", "Core utilities|python3-apt", "Libraries|libc6", "Libraries|liblz4-1",
          "Libraries|libzip4", "Shells|bash", "Shells|dash"}},
    };
    // One view and one field serve the whole loop, so every case after the first also shows that
    // the new value replaces the previous one in the SQL.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        field->SetSearchExpression(c.value);
        field->SetShowAllValues(c.showAll);
        // What the producer does once the values are known: the pipelines filter, then the
        // report's subscribers hear event 12.
        report::ReportPageSource pages(Report);
        pages.ApplyAutoSearchValues();
        ppSendEventNotify(Report, Report, 12, nullptr);
        EXPECT_EQ(rows(view), c.rows) << view->Query()->SQLText().toStdString();
    }
}

// Two search criteria the query joins by OR: the second's field is marked joined by OR, so
// the search dialog words it "or the", and the rows are those either condition finds.
TEST_F(QueryView, a_criterion_after_an_or_gives_a_field_joined_by_or) {
    TdaBDEQueryDataView* view = addView();
    TdaSQL* sql = view->SQL();
    // The position of Package among the fields that can be searched; -1 stays if it is not there,
    // and the assertion below stops the test before AddCriteria could be given that index.
    int package = -1;
    for (int i = 0; i < sql->AvailableCriteriaFields().size(); ++i)
        if (sql->AvailableCriteriaFields()[i]->FieldName() == "Package") package = i;
    ASSERT_GE(package, 0);
    TdaCriteria* c = sql->AddCriteria(package);
    c->Field()->SetAutoSearch(true);
    c->SetValue("bash");
    // Maintainer is criterion 0 and the new one is 1. Inserting at 1 puts the OR between them,
    // giving Maintainer, OR, Package.
    sql->InsertCriteria(1, TdaCriteriaType::dacrOR);
    // The criteria were changed after addView had handed the query over, so it is handed over once
    // more before the report's fields are counted.
    view->AssignSQL(nullptr);
    ASSERT_EQ(Report->AutoSearchFieldCount(), 2);
    EXPECT_FALSE(Report->AutoSearchFields(0)->JoinedByOr());
    EXPECT_TRUE(Report->AutoSearchFields(1)->JoinedByOr());
    EXPECT_EQ(Report->AutoSearchFields(1)->OpeningText(), "or the");
    // The second field keeps its designed value "bash". The two conditions therefore find two
    // packages by maintainer and one by name, three rows in all, where an AND would find none.
    Report->AutoSearchFields(0)->SetSearchExpression("dan o'brien");
    report::ReportPageSource pages(Report);
    pages.ApplyAutoSearchValues();
    ppSendEventNotify(Report, Report, 12, nullptr);
    EXPECT_EQ(rows(view), QStringList({"Libraries|liblz4-1", "Libraries|libzip4", "Shells|bash"}))
        << view->Query()->SQLText().toStdString();
}

// Follows the link between fields and criteria in both directions: a criterion's field moves when
// the view changes its report, and a field made on the report brings a criterion that lasts as
// long as the field does.
TEST_F(QueryView, auto_search_fields_follow_the_report_and_go_with_their_criteria) {
    TdaBDEQueryDataView* view = addView();
    ASSERT_EQ(Report->AutoSearchFieldCount(), 1);
    // Another report takes the fields along.
    auto* other = new TppReport(&Form);
    view->SetReport(other);
    EXPECT_EQ(Report->AutoSearchFieldCount(), 0);
    EXPECT_EQ(other->AutoSearchFieldCount(), 1);
    view->SetReport(Report);
    // A field made on the report for the view's pipeline (a script's) becomes a criterion;
    // freeing it takes the criterion away again.
    const int before = view->SQL()->CriteriaCount();
    // "plHierarchy" is the name of the pipeline this view publishes; the match is what makes the
    // view take the field up, as the "plOther" case at the end shows.
    TppAutoSearchField* adopted = Report->CreateAutoSearchCriteria("plHierarchy", "Package", TppSearchOperatorType::soEqual,
                                                                   "bash", false);
    ASSERT_EQ(view->SQL()->CriteriaCount(), before + 1);
    EXPECT_EQ(adopted->DataView(), view);
    EXPECT_EQ(view->SQL()->Criteria(before)->Value(), "bash");
    // Carried into the SQL without regard to case, and not filtered a second time by the
    // pipeline's own (case-sensitive) comparison.
    view->SQL()->Criteria(before)->SetCaseSensitive(false);
    adopted->SetSearchExpression("BASH");
    report::ReportPageSource pages(Report);
    pages.ApplyAutoSearchValues();
    // The Maintainer field still holds "dan", while bash is maintained by Matthias Klose. Without
    // showing all values for it, the two conditions together would find no row.
    Report->AutoSearchFields(0)->SetShowAllValues(true);
    ppSendEventNotify(Report, Report, 12, nullptr);
    EXPECT_EQ(rows(view), QStringList({"Shells|bash"})) << view->Query()->SQLText().toStdString();
    delete adopted;
    EXPECT_EQ(view->SQL()->CriteriaCount(), before);
    // A field for another pipeline is left alone.
    Report->CreateAutoSearchCriteria("plOther", "Package", TppSearchOperatorType::soEqual, "bash", false);
    EXPECT_EQ(view->SQL()->CriteriaCount(), before);
}

// Saves the same report and module in both formats, then loads each file into objects that know
// nothing of the original, and compares the SQL text and the rows read.
TEST_F(QueryView, the_module_travels_with_the_report_and_in_dtm_files) {
    addView();
    const QString reportFile = Dir.filePath("packages.rtm");
    const QString moduleFile = Dir.filePath("packages.dtm");
    EXPECT_EQ(Module->Template()->FileExtension(), "dtm");
    EXPECT_EQ(Module->Template()->FileFilter(), "Report Data file (*.dtm)|*.dtm");
    // The text before any saving, against which both loaded queries are compared. Equal text shows
    // that tables, join, selected fields and criterion survived the trip.
    const QStringList text = qobject_cast<TdaQueryDataView*>(Module->DataViews(0))->SQL()->SQLText();
    // The second round writes over the files of the first, so each load reads what was saved in
    // its own round.
    for (TppFormatType format : {TppFormatType::ftBinary, TppFormatType::ftASCII}) {
        SCOPED_TRACE(int(format));
        Report->Template()->SetFormat(format);
        Report->Template()->SetFileName(reportFile);
        Report->Template()->SaveToFile();
        Module->Template()->SetFormat(format);
        Module->Template()->SetFileName(moduleFile);
        Module->Template()->SaveToFile();

        // Loaded into another report on another form: the module comes with it.
        TComponent form;
        auto* loaded = new TppReport(&form);
        // The reader is given a file name but no format: loading has to cope with binary and text
        // files by itself.
        loaded->Template()->SetFileName(reportFile);
        loaded->Template()->LoadFromFile();
        TdaDataModule* module = daGetDataModule(loaded);
        ASSERT_NE(module, nullptr);
        ASSERT_EQ(module->DataViewCount(), 1);
        auto* view = qobject_cast<TdaBDEQueryDataView*>(module->DataViews(0));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->Report(), loaded);
        EXPECT_EQ(view->SQL()->SQLText(), text);
        // Reading a file sets many properties, yet neither the report nor its query may count as
        // edited afterwards.
        EXPECT_FALSE(loaded->Modified());
        EXPECT_FALSE(view->SQL()->Modified());
        EXPECT_EQ(loaded->AutoSearchFieldCount(), 1);
        EXPECT_EQ(rows(view), QStringList({"Libraries|liblz4-1", "Libraries|libzip4"}));

        // Imported into the module of a third report, replacing what it held.
        TComponent third;
        auto* target = new TppReport(&third);
        auto* targetModule = TppReportModule::CreateForReport<TdaDataModule>(target);
        new TdaBDEQueryDataView(&third);
        targetModule->Template()->SetFileName(moduleFile);
        targetModule->Template()->LoadFromFile();
        // The count after the import is exactly one: the view read from the file.
        ASSERT_EQ(targetModule->DataViewCount(), 1);
        auto* imported = qobject_cast<TdaBDEQueryDataView*>(targetModule->DataViews(0));
        ASSERT_NE(imported, nullptr);
        EXPECT_EQ(imported->SQL()->SQLText(), text);
        EXPECT_EQ(rows(imported), QStringList({"Libraries|liblz4-1", "Libraries|libzip4"}));
    }
}

// The source module belongs to no report, and the views are never given one. After the move they
// must stand in the order a, b, c and answer with the report of the module that took them in.
TEST_F(QueryView, moving_views_between_modules_keeps_them_in_order) {
    auto* a = new TdaBDEQueryDataView(&Form);
    auto* b = new TdaBDEQueryDataView(&Form);
    auto* c = new TdaBDEQueryDataView(&Form);
    TComponent other;
    auto* source = new TdaDataModule(&other);
    for (auto* v : {a, b, c}) v->SetParent(source);
    daMoveDataViews(Module, source);
    EXPECT_EQ(source->DataViewCount(), 0);
    ASSERT_EQ(Module->DataViewCount(), 3);
    EXPECT_EQ(Module->DataViews(0), a);
    EXPECT_EQ(Module->DataViews(1), b);
    EXPECT_EQ(Module->DataViews(2), c);
    EXPECT_EQ(c->Report(), Report);
}

// Two ways to the same end. If the main report has a module, the child's view goes into it; if
// not, the child's module itself becomes the main report's. Either way one view is found there and
// the child report keeps no module.
TEST_F(QueryView, a_child_reports_data_module_is_handed_to_the_main_report) {
    struct Case {
        bool mainHasModule;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.mainHasModule);
        TComponent form;
        auto* main = new TppReport(&form);
        TdaDataModule* mainModule = c.mainHasModule ? TppReportModule::CreateForReport<TdaDataModule>(main) : nullptr;
        auto* child = new TppChildReport(&form);
        child->SetParentReport(main);
        auto* module = new TdaDataModule(&form);
        auto* view = new TdaBDEQueryDataView(&form);
        view->SetParent(module);
        // The module already holds its view when it is attached to the child report, so the
        // hand-over has a view to carry along.
        module->SetParentComponent(child);
        TdaDataModule* found = daGetDataModule(main);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, c.mainHasModule ? mainModule : module);
        EXPECT_EQ(found->DataViewCount(), 1);
        EXPECT_EQ(view->Report(), main);
        EXPECT_EQ(daGetDataModule(child), nullptr);
    }
}

TEST(EnginePlugin, driver_names_give_database_types_by_the_first_rule_that_holds) {
    struct Case {
        const char* driver;
        TppDatabaseType type;
    };
    // The pairs test the order of the rules. "Sybase SQL Anywhere" gives ASA although "SYBASE"
    // alone gives ASE, and "MYSQL" gives dtOther although it contains "SQL". "server sql" and
    // "intrbase" show that word order and case make no difference.
    const Case cases[] = {
        {"STANDARD", TppDatabaseType::dtParadox},          {"intrbase", TppDatabaseType::dtInterBase},
        {"InterBase Server", TppDatabaseType::dtInterBase}, {"MSACCESS", TppDatabaseType::dtMSAccess},
        {"Microsoft SQL Server", TppDatabaseType::dtMSSQLServer}, {"server sql", TppDatabaseType::dtMSSQLServer},
        {"MYSQL", TppDatabaseType::dtOther},                {"Adaptive Server Anywhere", TppDatabaseType::dtSybaseASA},
        {"SYBASE", TppDatabaseType::dtSybaseASE},           {"Sybase SQL Anywhere", TppDatabaseType::dtSybaseASA},
        {"ORACLE", TppDatabaseType::dtOracle},              {"", TppDatabaseType::dtOther},
    };
    for (const Case& c : cases) EXPECT_EQ(daBDEGetDatabaseType(c.driver), c.type) << c.driver;
}

TEST(EnginePlugin, databases_are_found_by_alias_component_or_a_default_database_of_their_own) {
    report::data::InitializeDataUnit();
    QTemporaryDir dir;
    db::Session* session = db::Sessions::DefaultSession();
    // The default session is shared by the whole test program. This holds as long as other tests
    // leave no alias behind, which is also why the test deletes its own at the end.
    EXPECT_TRUE(session->GetAliasNames().isEmpty());
    session->AddStandardAlias("Library", dir.path());
    TdaBDESession plugin;
    EXPECT_EQ(plugin.GetDatabaseType("Library"), TppDatabaseType::dtParadox);
    // A database component of a form, twice by name on two modules: listed once.
    TComponent form, module;
    auto* first = new db::Database(&form);
    first->setObjectName("ReportDB");
    first->SetDriverName("STANDARD");
    auto* second = new db::Database(&module);
    second->setObjectName("ReportDB");
    // The second component sits on a module that is registered, while the first is found through
    // the plug-in's data owner. The two sources offer the same name, and the one on the form is
    // the one listed.
    report::data::AddDataModule(&module);
    plugin.SetDataOwner(&form);
    TdaNameList names;
    plugin.GetDatabaseNames(names);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0].Name, "Library");
    EXPECT_EQ(names[1].Object, first);
    // Written in small letters on purpose: a database is found by name whatever its case.
    EXPECT_EQ(daBDEFindDatabase("reportdb"), first);
    EXPECT_EQ(plugin.GetDatabaseType("ReportDB"), TppDatabaseType::dtParadox);
    // Unknown names each get a default database of their own: asking for one does not
    // re-point the other under a query that uses it.
    db::Database* x = daBDEFindDatabase("/no/such/x");
    db::Database* y = daBDEFindDatabase("/no/such/y");
    EXPECT_NE(x, y);
    EXPECT_EQ(x->DatabaseName(), "/no/such/x");
    EXPECT_EQ(x->objectName(), "DefaultBDEDatabase");
    EXPECT_EQ(plugin.GetDatabaseType("/no/such/x"), TppDatabaseType::dtOther);
    // The registered module is a local variable, so it has to leave the registry before it goes
    // out of scope.
    report::data::RemoveDataModule(&module);
    session->DeleteAlias("Library");
}

TEST(EnginePlugin, a_dataset_prepares_the_empty_probe_and_reads_fields_of_sql) {
    report::data::InitializeDataUnit();
    QTemporaryDir dir;
    db::CreateTableFile(dir.path(), "Packages.db",
                        {{{"Package", FieldType::ftString, 60, false}, {"InstalledSize", FieldType::ftInteger, 0, false}},
                         {}});
    TdaBDEDataSet dataSet;
    dataSet.SetDatabaseName(dir.path());
    dataSet.SetDataName("Packages.db");
    // 'c' <> 'c' holds for no row: the query opens with its full list of fields and without data.
    // The blank at the end belongs to the expected text.
    EXPECT_EQ(dataSet.GetQuery()->SQLText(), "SELECT * FROM Packages.db WHERE 'c' <> 'c' ");
    ASSERT_EQ(dataSet.GetFieldCount(), 2);
    EXPECT_EQ(dataSet.GetField(1)->FieldName(), "InstalledSize");
    EXPECT_EQ(dataSet.GetField(1)->TableName(), "Packages.db");
    QStringList names;
    // Names are those of the result: an alias replaces the column's name, and an expression such
    // as InstalledSize * 2 goes by its alias.
    dataSet.GetFieldNamesOfSQL(names, "SELECT Package AS Name, InstalledSize * 2 AS Twice FROM Packages");
    EXPECT_EQ(names, QStringList({"Name", "Twice"}));
    std::vector<std::unique_ptr<TppField>> fields;
    // A column that does not exist raises the engine's error instead of giving an empty or shorter
    // list.
    EXPECT_THROW(dataSet.GetFieldsOfSQL(fields, "SELECT Nothing FROM Packages"), db::EDBEngineError);
}

TEST(EnginePlugin, child_datasets_stream_with_their_view_and_a_stored_procedure_refuses_to_open) {
    report::data::InitializeDataUnit();
    TdaChildBDEStoredProc proc;
    proc.SetStoredProcName("RebuildIndex");
    // Caught by hand instead of with EXPECT_THROW, since the error's code and the procedure's name
    // in its message are checked too.
    try {
        proc.Open();
        ADD_FAILURE() << "a stored procedure opened";
    } catch (const db::EDBEngineError& e) {
        EXPECT_EQ(e.Code(), db::ErrorCode::kNotSupported);
        EXPECT_TRUE(e.Message().contains("RebuildIndex"));
    }
    TdaBDEQueryDataView view;
    view.Query()->SetSQLText("SELECT * FROM Packages");
    // The binary form is turned into text so that the child dataset can be looked for by its name
    // and class, "Query" and TdaChildBDEQuery, along with the query object beside it.
    const QByteArray text = stream::ObjectBinaryToText(stream::WriteComponent(view));
    EXPECT_TRUE(text.contains("object Query: TdaChildBDEQuery")) << text.toStdString();
    EXPECT_TRUE(text.contains("TdaSQL")) << text.toStdString();
}

TEST(DataViewRegistry, keeps_one_entry_per_type_and_lists_session_types_once) {
    report::data::InitializeDataUnit();
    // The unit's set-up has already registered the class, so registering it again must leave the
    // length of the list unchanged.
    const int before = int(daGetDataViewClassList().size());
    daRegisterDataViewClass(&TdaBDEQueryDataView::staticMetaObject);
    EXPECT_EQ(int(daGetDataViewClassList().size()), before);
    QList<std::pair<QString, TClass>> types;
    daGetSessionTypes(types);
    int bde = 0;
    // Adds 1 for each entry with that name, so a session type listed twice would give 2.
    for (const auto& t : types) bde += t.first == "BDESession";
    EXPECT_EQ(bde, 1);
    TdaDataViewClassList items;
    daGetDataViewClasses(items);
    // The general list stays empty: the query view belongs to a session type and is found when
    // that type is asked for, as the next check shows.
    EXPECT_TRUE(items.isEmpty());
    TdaDataViewClassList sessionViews;
    daGetSessionDataViewClasses(&TdaBDESession::staticMetaObject, sessionViews);
    ASSERT_EQ(sessionViews.size(), 1);
    EXPECT_EQ(sessionViews[0].second, &TdaBDEQueryDataView::staticMetaObject);
    // A view preview without a registered form does nothing.
    TdaBDEQueryDataView view;
    EXPECT_NO_THROW(view.Preview());
}

}  // namespace
