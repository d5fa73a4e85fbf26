// Building a query through the editing operations on a real folder with the records
// manager's dictionary: tables with their names and joins, fields, calculations with GROUP
// BY kept in step, criteria levels and the check of the finished query, whose messages are
// answered through the dialog service.

#include "report/data/sql.h"

#include "report/data/data_texts.h"
#include "report/data/tests/dictionary_fixture.h"
#include "report/data/tests/sql_fixture.h"
#include "report/model/pipeline_field.h"
#include "report/output/dialog_registry.h"

#include "platform/db/sql/query.h"
#include "platform/db/table.h"
#include "testsupport/dialog_answerer.h"

#include <QFile>

#include <gtest/gtest.h>
#include "test_paths.h"

namespace data_test {

/// A dataset on the folder's tables: it answers the fields of an SQL text by running it
/// through the table layer's SQL.
class TdaFolderDataSet : public TdaDataSet {
    Q_OBJECT
    Q_CLASSINFO("DataSetTypeName", "FolderDataSet")
public:
    // Q_INVOKABLE opens the constructor to the meta-object, as the query model is given only this
    // class through SetDataSetClass and not an instance.
    Q_INVOKABLE explicit TdaFolderDataSet(TComponent* AOwner = nullptr) : TdaDataSet(AOwner) {}
    bool GetActive() const override { return m_active; }
    /// Opens the table of the data name (its quotes taken off); raises when it is missing.
    void SetActive(bool aValue) override {
        m_table.reset();
        m_active = false;
        if (!aValue) return;
        // Opened in a local and moved to the member only after Open returned. If Open raises,
        // m_table stays null and the dataset stays inactive.
        auto table = std::make_unique<db::Table>();
        table->SetDatabaseName(DatabaseName());
        table->SetTableName(QString(DataName()).remove(u'"'));
        table->Open();
        m_table = std::move(table);
        m_active = true;
    }
    void BuildFieldList() override {
        TdaDataSet::BuildFieldList();
        // Without an open table the loop does not run and the dataset has no fields of its own.
        for (int i = 0; m_table && i < m_table->FieldCount(); ++i) {
            auto f = std::make_unique<TppField>();
            f->SetFieldName(m_table->Fields(i)->FieldName());
            AddField(std::move(f));
        }
    }
    void GetFieldNamesOfSQL(QStringList& aFieldNames, const QString& aSQL) override {
        std::vector<std::unique_ptr<TppField>> fields;
        GetFieldsOfSQL(fields, aSQL);
        aFieldNames.clear();
        for (const auto& f : fields) aFieldNames << f->FieldName();
    }
    void GetFieldsOfSQL(std::vector<std::unique_ptr<TppField>>& aFields, const QString& aSQL) override {
        // Counted before the query is opened, so a statement that raises counts as asked too. The
        // validation test relies on this for its missing table, where it expects 1.
        ++Asked;
        aFields.clear();
        std::unique_ptr<db::sql::QueryCursor> q = db::sql::OpenQuery(DatabaseName(), aSQL);
        for (int i = 0; i < q->FieldCount(); ++i) {
            auto f = std::make_unique<TppField>();
            f->SetFieldName(q->Fields(i)->FieldName());
            aFields.push_back(std::move(f));
        }
    }
    // Static because the datasets are made by the query model, out of the tests' reach. Tests set
    // it to 0 just before the call they measure.
    static inline int Asked = 0;

private:
    bool m_active = false;
    std::unique_ptr<db::Table> m_table;
};

}  // namespace data_test

namespace {

/// The join dialog's stand-in: records what the query model handed it and cancels.
class RecordingJoinDialog : public TdaCustomJoinTableDialog {
public:
    explicit RecordingJoinDialog(QObject*) {}
    // Points to the running fixture's list and is null between tests; Init then records nothing.
    static inline QStringList* Shown = nullptr;
    // Writes the join target on the left and the newly selected table on the right, as in
    // "Packages <- Packages_2". An entry appears only if both tables and the query were handed
    // over with the right classes.
    void Init() override {
        auto* joinTo = qobject_cast<TdaTable*>(JoinTable.data());
        auto* table = qobject_cast<TdaTable*>(Table.data());
        if (Shown && joinTo && table && qobject_cast<TdaSQL*>(SQL.data()))
            *Shown << joinTo->SQLAlias() + QStringLiteral(" <- ") + table->SQLAlias();
    }
    // Cancelling does not undo the selection: the tests still get their table, with the joins that
    // were proposed before the dialog came up.
    report::ModalResult ShowModal() override { return report::ModalResult::mrCancel; }
    void Show() override {}
    void Close() override {}
    bool IsShowing() const override { return false; }
    void EndModal(report::ModalResult) override {}
};

using data_test::AppendRow;

QString goldenText(const QString& aName, const QString& aText) {
    const QString path = QStringLiteral(TEST_DATA_DIR "/sql/") + aName + QStringLiteral(".sql");
    // With the variable set the text is written as the new expectation and returned, so the
    // comparison passes whatever the text is. Without it the stored file decides.
    if (qEnvironmentVariableIsSet("DOSSARA_UPDATE_GOLDEN")) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(aText.toUtf8());
        return aText;
    }
    return QString::fromUtf8(data_test::ReadTestData(QStringLiteral("sql/") + aName + ".sql"));
}

/// The text in local SQL and in SQL2 of the general rules.
QString twoDialects(TdaSQL& sql) {
    QString out;
    for (TppSQLType type : {TppSQLType::sqBDELocal, TppSQLType::sqSQL2}) {
        // Leaves the query in SQL2 afterwards. Callers run this twice in one comparison, which
        // works because each pass sets the type again before it reads the text.
        sql.SetSQLType(type);
        out += QStringLiteral("-- %1\n").arg(report::EnumName(type)) + sql.SQLText().join(u'\n') + QStringLiteral("\n\n");
    }
    return out;
}

QStringList tableAliases(const QList<TdaTable*>& aTables) {
    QStringList out;
    for (TdaTable* t : aTables) out << t->TableAlias();
    return out;
}

QStringList fieldNames(TdaSQL& sql, int aChildType) {
    QStringList out;
    // A child type other than select or group-by counts as order-by, here and in the loop below.
    // Entries read like "Packages.Priority", with the table's SQL alias and the physical field
    // name.
    const int count = aChildType == report::data::kSelectField    ? sql.SelectFieldCount()
                      : aChildType == report::data::kGroupByField ? sql.GroupByFieldCount()
                                                                  : sql.OrderByFieldCount();
    for (int i = 0; i < count; ++i) {
        TdaField* f = aChildType == report::data::kSelectField    ? sql.SelectFields(i)
                      : aChildType == report::data::kGroupByField ? sql.GroupByFields(i)
                                                                  : sql.OrderByFields(i);
        out << f->TableSQLAlias() + u'.' + f->FieldName();
    }
    return out;
}

// Sets up a query over a temporary dictionary with five tables and a session, and swaps the join
// dialog for the recording one. Tests go through select() and indexOf(), because the model's
// editing calls take positions in its current lists rather than names.
class QueryEditing : public data_test::DictionaryFolder {
protected:
    void SetUp() override {
        DictionaryFolder::SetUp();
        report::data::DeclareDataTexts();
        report::data::RegisterSQLClasses();
        {
            // Two more tables: an alias with a blank on a reserved word, a name starting with a digit.
            db::Table tables, fields;
            open(tables, "tsTable.db");
            open(fields, "tsField.db");
            // Posts the table's row together with the rows of its fields. These two tables exist
            // only in the dictionary here; no data file is created for them below.
            postTable(tables, fields, "Select.db", "Order Items",
                      {{"NodeID", "Branch ID", "dtLongInt"}, {"Quantity", "Quantity", "dtInteger"}});
            postTable(tables, fields, "2024-Sales.db", "Sales 2024", {{"Region", "Region", "dtString"}});
        }
        using data_test::FieldType;
        // Real files for the tables whose fields or SQL the tests let the database answer. NodeID
        // is in all three and is what the tables have in common.
        db::CreateTableFile(Folder(), "Hierarchy.db",
                            {{{"NodeName", FieldType::ftString, 40, false},
                              {"NodeID", FieldType::ftInteger, 0, false},
                              {"ParentNodeID", FieldType::ftInteger, 0, false},
                              {"NodeType", FieldType::ftSmallint, 0, false},
                              {"TimeStamp", FieldType::ftDateTime, 0, false}},
                             {}});
        db::CreateTableFile(Folder(), "Packages.db",
                            {{{"NodeID", FieldType::ftInteger, 0, false},
                              {"Note", FieldType::ftString, 40, false},
                              {"Package", FieldType::ftString, 40, false},
                              {"InstalledSize", FieldType::ftInteger, 0, false},
                              {"Priority", FieldType::ftString, 20, false}},
                             {}});
        db::CreateTableFile(Folder(), "Maintainers.db",
                            {{{"NodeID", FieldType::ftInteger, 0, false},
                              {"Name", FieldType::ftString, 40, false},
                              {"Email", FieldType::ftString, 40, false}},
                             {}});
        Dictionary = new TppDataDictionary(&Form);
        Dictionary->SetTablePipeline(Tables.pipeline);
        Dictionary->SetFieldPipeline(Fields.pipeline);
        Dictionary->SetJoinPipeline(Joins.pipeline);
        // With both checks off the dictionary's rows are taken at their word, so tables without a
        // data file are offered as well. One test turns the field check on again.
        Dictionary->SetValidateTableNames(false);
        Dictionary->SetValidateFieldNames(false);
        Sql = std::make_unique<TdaSQL>();
        Sql->SetSession(&Session);
        Sql->SetDataDictionary(Dictionary);
        Sql->SetDatabaseName(Folder());
        // The class the query makes its datasets from when it has to ask the database for fields
        // or run the finished statement.
        Sql->SetDataSetClass(&data_test::TdaFolderDataSet::staticMetaObject);
        RecordingJoinDialog::Shown = &DialogShown;
        report::RegisterForm<TdaCustomJoinTableDialog, RecordingJoinDialog>();
    }
    void TearDown() override {
        report::UnRegisterForm<TdaCustomJoinTableDialog>();
        // The static pointer must not outlive DialogShown, which goes with the fixture. The query
        // is then dropped while the session and the dictionary it was given still exist.
        RecordingJoinDialog::Shown = nullptr;
        Sql.reset();
    }

    /// Selects the unselected table of that alias, joined as the designer joins it.
    TdaTable* select(const QString& aTableAlias) {
        // A reference to the model's own list, which selecting may change; the loop is left at
        // once after SelectTable, so it is not read again.
        const QList<TdaTable*>& unselected = Sql->UnselectedTables();
        for (int i = 0; i < unselected.size(); ++i)
            if (unselected[i]->TableAlias() == aTableAlias)
                return Sql->SelectTable(i, Sql->GetJoinTargetIndex(unselected[i]));
        // Null therefore has two causes: an unknown alias, which records a failure here, and a
        // table the model refused, which does not. Tests that expect a refusal compare with null
        // themselves.
        ADD_FAILURE() << "no unselected table " << aTableAlias.toStdString();
        return nullptr;
    }
    /// Index of the field in a list of available fields.
    static int indexOf(const QList<TdaField*>& aList, const QString& aTable, const QString& aField) {
        for (int i = 0; i < aList.size(); ++i)
            if (aList[i]->TableName() == aTable && aList[i]->FieldName() == aField) return i;
        // The failure does not stop the test, so the -1 below reaches the editing call that asked
        // for the index.
        ADD_FAILURE() << "no available field " << aField.toStdString();
        return -1;
    }

    // Declared before Sql, so it is destroyed after the query that uses it.
    data_test::TdaWordsSession Session;
    // Owned by Form, which it is given as its parent, so the fixture does not delete it.
    TppDataDictionary* Dictionary = nullptr;
    std::unique_ptr<TdaSQL> Sql;
    QStringList DialogShown;
};

TEST_F(QueryEditing, the_first_table_names_the_query_and_new_tables_get_plain_sql_aliases) {
    // The tables are offered sorted by their alias, not in the order they were posted: Sales 2024,
    // added last, comes before Tree.
    EXPECT_EQ(tableAliases(Sql->AvailableTables()),
              QStringList({"Maintainers", "Order Items", "Packages", "Sales 2024", "Tree"}));
    struct Case {
        const char* alias;
        const char* sqlAlias;
        const char* pipeline;
    };
    // The SQL alias comes from the file name. Select.db is a reserved word and gets _TABLE
    // appended; in 2024-Sales.db the leading digit and the hyphen each become an underscore,
    // giving _024_Sales. The pipeline name is pl plus the table alias with blanks replaced.
    const Case cases[] = {
        {"Order Items", "Select_TABLE", "plOrder_Items"},
        {"Sales 2024", "_024_Sales", "plSales_2024"},
        {"Tree", "Hierarchy", "plTree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        // A fresh query for each case, since only the first table selected gives the query its
        // description and pipeline name.
        Sql = std::make_unique<TdaSQL>();
        Sql->SetSession(&Session);
        Sql->SetDataDictionary(Dictionary);
        TdaTable* t = select(c.alias);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->TableAlias(), c.alias);
        EXPECT_EQ(t->SQLAlias(), c.sqlAlias);
        EXPECT_EQ(Sql->Description(), c.alias);
        EXPECT_EQ(Sql->DataPipelineName(), c.pipeline);
        EXPECT_FALSE(tableAliases(Sql->UnselectedTables()).contains(c.alias));
        EXPECT_EQ(Sql->DeselectTable(0)->TableAlias(), c.alias);
        // Taking away the only table clears both names again, and the table returns to the five on
        // offer.
        EXPECT_EQ(Sql->Description(), "");
        EXPECT_EQ(Sql->DataPipelineName(), "");
        EXPECT_EQ(Sql->UnselectedTables().size(), 5);
    }
}

TEST_F(QueryEditing, a_table_selected_twice_gets_numbered_aliases_and_stays_offered) {
    // Both switches are needed: self joins keep a selected table on offer, and manual joins let
    // the copies be joined on common fields without a join row in the dictionary.
    Sql->SetAllowSelfJoins(true);
    Dictionary->SetAllowManualJoins(true);
    ASSERT_NE(select("Packages"), nullptr);
    TdaTable* second = select("Packages");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->SQLAlias(), "Packages_2");
    EXPECT_EQ(second->TableAlias(), "Packages (2)");
    EXPECT_EQ(Sql->UnselectedTables().size(), 5);
    // Joined on the fields both copies have but the notes (a memo compares nothing), after the
    // join dialog was offered.
    EXPECT_EQ(DialogShown, QStringList({"Packages <- Packages_2"}));
    // Packages has five fields; without Note there remain NodeID, Package, InstalledSize and
    // Priority.
    EXPECT_EQ(second->JoinCount(), 4);
}

TEST_F(QueryEditing, joins_come_from_the_dictionary_and_the_query_reads_as_kept) {
    ASSERT_NE(select("Packages"), nullptr);
    TdaTable* maintainers = select("Maintainers");
    ASSERT_NE(maintainers, nullptr);
    EXPECT_EQ(maintainers->JoinType(), TdaJoinType::dajtInner);
    TdaTable* tree = select("Tree");
    ASSERT_NE(tree, nullptr);
    // Tree joins the last selected table, Maintainers: left outer on two fields.
    EXPECT_EQ(tree->JoinType(), TdaJoinType::dajtLeftOuter);
    ASSERT_EQ(tree->JoinCount(), 2);
    EXPECT_EQ(tree->Joins(1)->Operator(), TdaJoinOperatorType::dajoGreaterThanOrEqualTo);
    // In a join the foreign field belongs to the table joined to, here Maintainers, and the local
    // field to the table that owns the join, here Tree.
    EXPECT_EQ(tree->Joins(1)->ForeignField()->TableSQLAlias(), "Maintainers");
    EXPECT_EQ(tree->Joins(1)->LocalField()->FieldName(), "NodeName");
    // Joins found in the dictionary are applied without offering the dialog.
    EXPECT_TRUE(DialogShown.isEmpty());

    const QList<TdaField*>& fields = Sql->AvailableSelectFields();
    ASSERT_NE(Sql->SelectField(indexOf(fields, "Packages.db", "Package")), nullptr);
    // The list is fetched anew for each selection, because a selected field leaves it and the
    // positions behind it move up.
    ASSERT_NE(Sql->SelectField(indexOf(Sql->AvailableSelectFields(), "Maintainers.db", "Name")), nullptr);
    ASSERT_NE(Sql->SelectField(indexOf(Sql->AvailableSelectFields(), "Hierarchy.db", "NodeName")), nullptr);
    EXPECT_EQ(indexOf(Sql->AvailableSelectFields(), "Packages.db", "Note"), 1);
    TdaCriteria* c = Sql->AddCriteria(indexOf(Sql->AvailableCriteriaFields(), "Packages.db", "Priority"));
    // The apostrophe makes the kept text show how a quote inside a value is written in both
    // dialects.
    c->SetValue("O'Brien");
    Sql->AddOrderByField(indexOf(Sql->AvailableOrderByFields(), "Packages.db", "Package"));
    EXPECT_EQ(twoDialects(*Sql), goldenText("edited_joins", twoDialects(*Sql)));
}

TEST_F(QueryEditing, without_a_join_row_a_table_is_not_selected_in_auto_join_only_mode) {
    ASSERT_TRUE(Sql->IsAutoJoinOnly());
    ASSERT_NE(select("Packages"), nullptr);
    // A copy, so it can be compared with the list after the refused selection.
    const QList<TdaTable*> before = Sql->UnselectedTables();
    // The same table has different positions in the two lists: Packages is selected and no longer
    // among the unselected ones, so the index has to be looked up.
    const int orderItems = int(before.indexOf(Sql->AvailableTables()[1]));
    EXPECT_FALSE(Sql->AvailableTables()[1]->Joinable());
    EXPECT_EQ(Sql->GetJoinTargetIndex(Sql->AvailableTables()[1]), -1);
    // Naming target 0 outright does not help: without a join row the call returns null and leaves
    // the selection and the offered tables as they were.
    EXPECT_EQ(Sql->SelectTable(orderItems, 0), nullptr);
    EXPECT_EQ(Sql->SelectedTableCount(), 1);
    EXPECT_EQ(Sql->UnselectedTables(), before);
    EXPECT_TRUE(DialogShown.isEmpty());
}

TEST_F(QueryEditing, with_manual_joins_common_field_names_join_and_the_dialog_is_offered) {
    Dictionary->SetAllowManualJoins(true);
    ASSERT_NE(select("Tree"), nullptr);
    TdaTable* items = select("Order Items");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(DialogShown, QStringList({"Hierarchy <- Select_TABLE"}));
    // Order Items has NodeID and Quantity, and only NodeID also occurs in Tree.
    ASSERT_EQ(items->JoinCount(), 1);
    EXPECT_EQ(items->Joins(0)->LocalField()->FieldName(), "NodeID");
    EXPECT_EQ(items->JoinType(), TdaJoinType::dajtInner);
    // No common field: not selected, whatever the dialog said.
    EXPECT_EQ(select("Sales 2024"), nullptr);
    EXPECT_EQ(Sql->SelectedTableCount(), 2);
}

// Fields that only share a name are no relation: every View table keeps its Last Change Date
// and Time (and may keep notes), and a join on them would leave the query without rows. The
// proposed join is on the branch alone.
TEST_F(QueryEditing, common_field_names_join_on_neither_dates_times_nor_memos) {
    {
        db::Table tables, fields;
        open(tables, "tsTable.db");
        open(fields, "tsField.db");
        // Two tables with the same six fields, so that only the field type can keep a field out of
        // the join. The date, time, date-time and memo fields drop out; the integer and the string
        // stay.
        for (const char* table : {"Books.db", "Films.db"})
            postTable(tables, fields, table, QString::fromLatin1(table).chopped(3),
                      {{"NodeID", "Branch ID", "dtLongInt"},
                       {"LastChangeDate", "Last Change Date", "dtDate"},
                       {"LastChangeTime", "Last Change Time", "dtTime"},
                       {"Stamp", "Stamp", "dtDateTime"},
                       {"Note", "Notes", "dtMemo"},
                       {"Title", "Title", "dtString"}});
    }
    Dictionary->SetAllowManualJoins(true);
    ASSERT_NE(select("Books"), nullptr);
    TdaTable* films = select("Films");
    ASSERT_NE(films, nullptr);
    QStringList joined;
    for (int i = 0; i < films->JoinCount(); ++i) joined << films->Joins(i)->LocalField()->FieldName();
    EXPECT_EQ(joined, QStringList({"NodeID", "Title"}));
}

TEST_F(QueryEditing, deselecting_a_table_takes_the_tables_joined_to_it_and_their_fields) {
    ASSERT_NE(select("Packages"), nullptr);
    ASSERT_NE(select("Maintainers"), nullptr);
    ASSERT_NE(select("Tree"), nullptr);
    // The field belongs to Tree and the criterion to Maintainers, so each of the dependent tables
    // leaves something behind that must vanish with it.
    Sql->SelectField(indexOf(Sql->AvailableSelectFields(), "Hierarchy.db", "NodeName"));
    Sql->AddCriteria(indexOf(Sql->AvailableCriteriaFields(), "Maintainers.db", "Name"));
    // Maintainers hangs on Packages and Tree on Maintainers, so removing the first empties the
    // query. Only the table asked for is returned, but all three are on offer again.
    TdaTable* given = Sql->DeselectTable(0);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->TableAlias(), "Packages");
    EXPECT_EQ(Sql->SelectedTableCount(), 0);
    EXPECT_EQ(Sql->SelectFieldCount(), 0);
    EXPECT_EQ(Sql->CriteriaCount(), 0);
    EXPECT_EQ(Sql->UnselectedTables().size(), 5);
    EXPECT_TRUE(Sql->AvailableFields().isEmpty());
}

TEST_F(QueryEditing, group_by_follows_the_select_fields_while_aggregates_exist) {
    ASSERT_NE(select("Packages"), nullptr);
    Sql->SelectField(indexOf(Sql->AvailableSelectFields(), "Packages.db", "Priority"));
    Sql->SelectField(indexOf(Sql->AvailableSelectFields(), "Packages.db", "Package"));
    // Without an aggregate the selected fields need no GROUP BY.
    EXPECT_EQ(Sql->GroupByFieldCount(), 0);
    TdaCalculation* sum = Sql->AddCalcField(indexOf(Sql->AvailableFields(), "Packages.db", "InstalledSize"));
    ASSERT_NE(sum, nullptr);
    // A new calculation is a sum, so the fields selected earlier are grouped at once and in the
    // same order.
    EXPECT_EQ(fieldNames(*Sql, report::data::kGroupByField), QStringList({"Packages.Priority", "Packages.Package"}));
    EXPECT_TRUE(Sql->GroupByFieldsSynced());
    // A grouped field that is also selected stays while the aggregate does.
    EXPECT_EQ(Sql->RemoveGroupByField(0), nullptr);
    EXPECT_EQ(Sql->GroupByFieldCount(), 2);
    // A further select field joins GROUP BY; the calculation sorted on follows its changes.
    Sql->SelectField(indexOf(Sql->AvailableSelectFields(), "Packages.db", "NodeID"));
    EXPECT_EQ(Sql->GroupByFieldCount(), 3);
    // The last entry on offer is the calculation. That is why the ORDER BY is empty at the end of
    // the test, once the calculation is removed.
    ASSERT_NE(Sql->AddOrderByField(Sql->AvailableOrderByFields().size() - 1), nullptr);
    EXPECT_EQ(twoDialects(*Sql), goldenText("edited_grouping", twoDialects(*Sql)));
    // An expression is no aggregate, so the grouping disappears; the change to a count brings all
    // three fields back.
    sum->SetCalcType(TdaCalcType::dacaExpression);
    EXPECT_EQ(Sql->GroupByFieldCount(), 0);
    sum->SetCalcType(TdaCalcType::dacaCount);
    EXPECT_EQ(Sql->GroupByFieldCount(), 3);
    EXPECT_NE(Sql->RemoveCalcField(0), nullptr);
    EXPECT_EQ(Sql->GroupByFieldCount(), 0);
    EXPECT_FALSE(Sql->GroupByFieldsSynced());
    EXPECT_EQ(Sql->OrderByFieldCount(), 0);
}

TEST_F(QueryEditing, a_second_calculation_of_a_field_gets_a_numbered_alias) {
    ASSERT_NE(select("Packages"), nullptr);
    // One index serves both calls, because adding a calculation does not take the field out of
    // AvailableFields, unlike selecting a field.
    const int size = indexOf(Sql->AvailableFields(), "Packages.db", "InstalledSize");
    TdaCalculation* a = Sql->AddCalcField(size);
    TdaCalculation* b = Sql->AddCalcField(size);
    EXPECT_EQ(a->Alias(), "Installed-Size");
    EXPECT_EQ(b->Alias(), "Installed-Size (2)");
    EXPECT_TRUE(Sql->MakeFieldAliasUnique(b, false));
}

TEST_F(QueryEditing, parentheses_nest_levels_and_leave_only_in_pairs) {
    ASSERT_NE(select("Packages"), nullptr);
    const int priority = indexOf(Sql->AvailableCriteriaFields(), "Packages.db", "Priority");
    for (int i = 0; i < 5; ++i) Sql->AddCriteria(priority);
    // Writes each item as its kind and level: "(0" is an opening parenthesis on level 0, "f1"
    // anything that is not a parenthesis on level 1. A pair has the level outside it, and its
    // content is one deeper.
    auto shape = [this] {
        QString out;
        for (int i = 0; i < Sql->CriteriaCount(); ++i) {
            const TdaCriteria* c = Sql->Criteria(i);
            out += c->CriteriaType() == TdaCriteriaType::dacrBegin ? u'('
                   : c->CriteriaType() == TdaCriteriaType::dacrEnd ? u')'
                                                                   : u'f';
            out += QString::number(c->Level());
        }
        return out;
    };
    // The positions name the items to enclose. Items 2 to 4 move to 3 to 5 on level 1, between an
    // opening parenthesis at 2 and a closing one at 6.
    EXPECT_TRUE(Sql->AddParentheses({2, 3, 4}));
    EXPECT_EQ(shape(), "f0f0(0f1f1f1)0");
    // Positions count the parentheses already there: 3 and 4 are now the first two enclosed items,
    // which go down to level 2 while the third stays on level 1.
    EXPECT_TRUE(Sql->AddParentheses({3, 4}));
    EXPECT_EQ(shape(), "f0f0(0(1f2f2)1f1)0");
    // Position 2 is the outer opening parenthesis. Removing it alone would leave its partner
    // unmatched, so the call refuses.
    EXPECT_FALSE(Sql->RemoveCriteria(2));
    EXPECT_FALSE(Sql->AddParentheses({}));
    // Only the item below the inner "(" selected: that pair goes.
    EXPECT_TRUE(Sql->RemoveParentheses({4}));
    EXPECT_EQ(shape(), "f0f0(0f1f1f1)0");
    // Item 0 stands outside the parentheses, so there is no pair to remove.
    EXPECT_FALSE(Sql->RemoveParentheses({0}));
    // Position 6 is the closing parenthesis; naming one half is enough to remove both.
    EXPECT_TRUE(Sql->RemoveParentheses({6}));
    EXPECT_EQ(shape(), "f0f0f0f0f0");
    TdaCriteria* orItem = Sql->InsertCriteria(1, TdaCriteriaType::dacrOR);
    EXPECT_EQ(Sql->Criteria(1), orItem);
    EXPECT_TRUE(Sql->RemoveCriteria(1));
}

TEST_F(QueryEditing, validation_names_what_is_wrong_and_changes_nothing) {
    ASSERT_NE(select("Packages"), nullptr);
    Sql->SelectField(indexOf(Sql->AvailableSelectFields(), "Packages.db", "Package"));
    Sql->AddCalcField(indexOf(Sql->AvailableFields(), "Packages.db", "InstalledSize"));
    struct Case {
        const char* description;
        const char* pipeline;
        const char* table;
        const char* message;  ///< empty: accepted
    };
    // The rows follow the order of the checks. The first two fail on the names before the database
    // is asked, the third passes those and fails when the statement runs, and the last is
    // accepted.
    const Case cases[] = {
        {"", "plPackages", "Packages.db", "^Please enter a description of your query\\.$"},
        {"Packages", "pl Packages", "Packages.db", "^pl Packages is not a valid Data Pipeline name\\.$"},
        {"Packages", "plPackages", "Gone.db", "^Invalid SQL statement\\.\n\n.+"},
        {"Packages", "plPackages", "Packages.db", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Sql->SetDescription(c.description);
        Sql->SetDataPipelineName(c.pipeline);
        Sql->SelectedTables(0)->SetTableName(c.table);
        // The table name was changed on the table object itself, so the query is told to drop what
        // it built with the previous name.
        Sql->InvalidateAll();
        const QStringList text = Sql->SQLText();
        data_test::TdaFolderDataSet::Asked = 0;
        testsupport::DialogAnswerer answerer;
        // Registered before ValidateSQL, because the message comes up during that call. The
        // accepted row announces none.
        if (*c.message) answerer.ExpectMessage(c.message, ui::Button::Ok, ui::MessageKind::Error);
        EXPECT_EQ(Sql->ValidateSQL(), !*c.message);
        EXPECT_EQ(Sql->SQLText(), text);
        // Expects 0 for an empty description or a bad pipeline name, and 1 for the last two rows.
        EXPECT_EQ(data_test::TdaFolderDataSet::Asked, *c.description && QString(c.pipeline) == "plPackages" ? 1 : 0);
    }
    EXPECT_EQ(Sql->SelectFields(0)->SQLFieldName(), "Package");
    EXPECT_EQ(Sql->CalcFields(0)->SQLFieldName(), "SUM(Packages.InstalledSize)");
}

TEST_F(QueryEditing, a_criterion_value_that_does_not_read_is_refused_naming_field_and_value) {
    ASSERT_NE(select("Packages"), nullptr);
    Sql->SelectField(indexOf(Sql->AvailableSelectFields(), "Packages.db", "Package"));
    // InstalledSize is an integer field, so "12x" cannot be read as a value for it.
    Sql->AddCriteria(indexOf(Sql->AvailableCriteriaFields(), "Packages.db", "InstalledSize"))->SetValue("12x");
    testsupport::DialogAnswerer answerer;
    answerer.ExpectMessage("^Invalid SQL statement\\.\n\nPackages\\.Installed-Size: 12x$", ui::Button::Ok);
    data_test::TdaFolderDataSet::Asked = 0;
    EXPECT_FALSE(Sql->ValidateSQL());
    // The value is refused before any statement reaches the database. The message names the field
    // by table and field alias, not by its physical name.
    EXPECT_EQ(data_test::TdaFolderDataSet::Asked, 0);
}

TEST_F(QueryEditing, available_fields_follow_the_field_order_and_the_lists_for_names) {
    ASSERT_NE(select("Maintainers"), nullptr);
    auto aliases = [this] {
        QStringList out;
        for (TdaField* f : Sql->AvailableFields()) out << f->FieldAlias();
        return out;
    };
    EXPECT_EQ(aliases(), QStringList({"Branch ID", "Maintainer", "E-mail"}));
    // The value -1 sorts by field alias, which puts E-mail before Maintainer; before that the
    // dictionary's order applies.
    Sql->SetFieldOrder(-1);
    EXPECT_EQ(aliases(), QStringList({"Branch ID", "E-mail", "Maintainer"}));
    ASSERT_NE(select("Packages"), nullptr);
    EXPECT_EQ(aliases().first(), "Branch ID");
    // Selecting another table brings the dictionary's order back: Maintainer is second again, not
    // E-mail as it was under -1.
    EXPECT_EQ(aliases().at(1), "Maintainer");
    TdaNameList numeric;
    Sql->GetSelectableFieldNames(numeric);
    QStringList names;
    for (const auto& entry : numeric) names << entry.Name;
    // Only the numeric fields of both tables are listed, each with its table alias in front, so
    // the two Branch ID entries can be told apart.
    EXPECT_EQ(names, QStringList({"Maintainers.Branch ID", "Packages.Branch ID", "Packages.Installed-Size"}));
    TdaNameList searchable;
    Sql->GetCriteriaFieldNames(searchable);
    EXPECT_EQ(searchable.size(), Sql->AvailableCriteriaFields().size());
}

TEST_F(QueryEditing, fields_come_from_the_database_when_the_dictionary_checks_them) {
    // From here on the field lists are built by opening the table through the dataset class. The
    // aliases still come from the dictionary: Name is offered as Maintainer.
    Dictionary->SetValidateFieldNames(true);
    ASSERT_NE(select("Maintainers"), nullptr);
    QStringList aliases;
    for (TdaField* f : Sql->AvailableFields()) aliases << f->TableSQLAlias() + u'.' + f->FieldAlias();
    EXPECT_EQ(aliases, QStringList({"Maintainers.Branch ID", "Maintainers.Maintainer", "Maintainers.E-mail"}));
    // A table that cannot be opened says so and offers no fields; the query goes on.
    Sql->SelectedTables(0)->SetTableName("Gone.db");
    // Without this the list built for the real table would be returned, and the missing file would
    // go unnoticed.
    Sql->InvalidateFieldLists();
    testsupport::DialogAnswerer answerer;
    answerer.ExpectMessage("^Unable to open table: \"Gone\\.db\"\\.\n\nError: .+", ui::Button::Ok,
                           ui::MessageKind::Error);
    // This call builds the list again and so raises the message; the answerer has to be ready
    // before it.
    EXPECT_TRUE(Sql->AvailableFields().isEmpty());
}

TEST_F(QueryEditing, fields_of_typed_sql_become_the_select_fields) {
    Sql->SetSQLText({"SELECT Name, Email FROM \"Maintainers.db\""});
    // Asks the database for the columns of the typed statement and makes a select field of each.
    // The text itself must stay as typed.
    Sql->BuildFieldsFromSQLText();
    EXPECT_EQ(Sql->SQLText(), QStringList({"SELECT Name, Email FROM \"Maintainers.db\""}));
    ASSERT_EQ(Sql->SelectFieldCount(), 2);
    EXPECT_EQ(Sql->SelectFields(1)->FieldName(), "Email");
    // No table is selected, so the names are not qualified and the alias is the column name, not
    // the dictionary's E-mail.
    EXPECT_EQ(Sql->SelectFields(1)->SQLFieldName(), "Email");
    EXPECT_EQ(Sql->SelectFields(1)->Alias(), "Email");
}

}  // namespace

#include "sql_edit_test.moc"
