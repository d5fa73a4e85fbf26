// The query model: child lists, changes, freeing a table, copying and the component stream.

#include "report/data/sql.h"

#include "report/data/tests/sql_fixture.h"

#include "platform/format/format_settings.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

namespace {

using data_test::LoadModel;

// Covers the two ways a model can hold a text that it did not build: text typed over it, and text
// stored beside its tables. Typed text switches the model to text editing and drops its tables.
// Stored text leaves the tables in place and is answered only until a property changes.
TEST(SQLModel, a_loaded_model_answers_its_stored_text_until_it_changes) {
    std::unique_ptr<TdaSQL> sql = LoadModel("joins");
    ASSERT_NE(sql, nullptr);
    sql->SetSQLText({"SELECT * FROM \"Hierarchy.db\" Tree"});  // typed text replaces the model
    EXPECT_TRUE(sql->EditSQLAsText());
    EXPECT_EQ(sql->SelectedTableCount(), 0);

    // A second model is needed because the first one lost its tables to the typed text. The stored
    // text is spliced in just below the object's header line. The header must match exactly, line
    // ending included, or replace changes nothing and the SELECT 1 check below fails.
    std::unique_ptr<TdaSQL> loaded = LoadModel("joins");
    // A stored text of its own is kept as it stands after loading.
    const QByteArray withText = stream::ObjectBinaryToText(stream::WriteComponent(*loaded))
                                    .replace("object daSQL1: TdaSQL\r\n",
                                             "object daSQL1: TdaSQL\r\n  SQLText.Strings = (\r\n    'SELECT 1')\r\n");
    std::unique_ptr<stream::Component> read = stream::ReadComponent(withText);
    auto* model = dynamic_cast<TdaSQL*>(read.get());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->Modified());
    EXPECT_EQ(model->SQLText(), QStringList({"SELECT 1"}));
    EXPECT_EQ(model->SelectedTableCount(), 3);
    // Any real property change will do here. It marks the model as modified, so the next SQLText
    // call builds from the tables and SELECT 1 gives way to a text starting with SELECT DISTINCT.
    model->SetDistinct(true);
    EXPECT_TRUE(model->Modified());
    EXPECT_TRUE(model->SQLText().first().startsWith("SELECT DISTINCT Tree.NodeName"));
}

// Checks that reading sends each child to the list of its kind, then that writing and reading
// again loses nothing. The counts are those of the calculations model, so a change to that data
// file must be matched here and in the tests below that share it.
TEST(SQLModel, children_are_filed_by_kind_and_stream_out_and_in_unchanged) {
    std::unique_ptr<TdaSQL> sql = LoadModel("calculations");
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(sql->SelectFieldCount(), 2);
    EXPECT_EQ(sql->CalcFieldCount(), 6);
    EXPECT_EQ(sql->GroupByFieldCount(), 2);
    EXPECT_EQ(sql->OrderByFieldCount(), 3);
    EXPECT_EQ(sql->SelectedTableCount(), 2);
    EXPECT_EQ(sql->SelectedTables(1)->JoinCount(), 1);
    EXPECT_EQ(sql->SelectedTables(1)->Joins(0)->ForeignField()->TableSQLAlias(), "Tree");
    // The typed lists have taken every child, so the general child list stays empty. A child of an
    // unfiled kind would show up here.
    EXPECT_EQ(sql->ChildCount(), 0);

    // The bytes of the first write are the reference. The model is read back once from binary and
    // once from the text form, and both copies must write the same bytes, which compares order and
    // properties without listing them.
    const QByteArray binary = stream::WriteComponent(*sql);
    std::unique_ptr<stream::Component> again = stream::ReadComponent(binary);
    auto* copy = dynamic_cast<TdaSQL*>(again.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(stream::WriteComponent(*copy), binary);
    std::unique_ptr<stream::Component> fromText = stream::ReadComponent(stream::ObjectBinaryToText(binary));
    EXPECT_EQ(stream::WriteComponent(*dynamic_cast<TdaSQL*>(fromText.get())), binary);
}

// Deleting a table must also delete the fields that name it, or the lists would keep pointers to
// fields of a table that is gone. The second table goes first, so index 0 still means Tree for the
// later delete.
TEST(SQLModel, freeing_a_table_frees_what_refers_to_it) {
    std::unique_ptr<TdaSQL> sql = LoadModel("calculations");
    ASSERT_NE(sql, nullptr);
    // QPointer becomes null when its object is destroyed, so the test can tell a deleted field
    // from one merely taken out of the list, without touching freed memory.
    QPointer<TdaField> treeField = sql->SelectFields(0);
    QPointer<TdaField> packageField = sql->SelectFields(1);
    delete sql->SelectedTables(1);  // Packages
    EXPECT_TRUE(packageField.isNull());
    EXPECT_FALSE(treeField.isNull());
    EXPECT_EQ(sql->SelectFieldCount(), 1);
    // COUNT(*) and the expression name no table: they stay.
    EXPECT_EQ(sql->CalcFieldCount(), 2);
    EXPECT_EQ(sql->GroupByFieldCount(), 1);
    EXPECT_EQ(sql->OrderByFieldCount(), 2);
    EXPECT_TRUE(sql->Modified());
    // With no table left there is nothing to build a text from, and the flag set by the first
    // delete is cleared again.
    delete sql->SelectedTables(0);
    EXPECT_EQ(sql->SelectedTableCount(), 0);
    EXPECT_FALSE(sql->Modified());  // the last table left
}

// Assign is tried twice, from an unmodified and from a modified source, since a flag that was
// simply set or cleared by copying would pass one of the two.
TEST(SQLModel, assign_copies_every_child_kind_in_order_and_the_modified_flag) {
    std::unique_ptr<TdaSQL> source = LoadModel("calculations");
    ASSERT_NE(source, nullptr);
    TdaSQL copy;
    copy.Assign(source.get());
    EXPECT_FALSE(copy.Modified());
    EXPECT_EQ(copy.CalcFieldCount(), 6);
    EXPECT_EQ(copy.CalcFields(5)->Expression(), "Packages.InstalledSize / 1024");
    EXPECT_EQ(copy.SelectedTables(1)->Joins(0)->LocalField()->FieldName(), "NodeID");
    EXPECT_TRUE(copy.Distinct());
    // The source is invalidated before the texts are compared, so that both sides answer for their
    // children and not for a text the source was loaded with.
    source->InvalidateAll();
    EXPECT_EQ(copy.SQLText(), source->SQLText());
    source->SetModified(true);
    TdaSQL second;
    second.Assign(source.get());
    EXPECT_TRUE(second.Modified());
}

// The list comparison pins three things at once: each event comes once, before (51) precedes after
// (52), and no other event reaches this listener.
TEST(SQLModel, generation_is_announced_before_and_after) {
    std::unique_ptr<TdaSQL> sql = LoadModel("joins");
    ASSERT_NE(sql, nullptr);
    TppCommunicator listener;
    QList<int> events;
    listener.EventNotifies().set(report::ciSQLBeforeBuild);
    listener.EventNotifies().set(report::ciSQLAfterBuild);
    listener.OnEventNotify = [&](QObject*, TppCommunicator*, int id, TraParamList*) { events << id; };
    sql->AddEventNotify(&listener);
    sql->GenerateSQLText();
    EXPECT_EQ(events, QList<int>({51, 52}));
    // The listener is declared after the model and so is destroyed first. It has to be removed
    // while both still exist.
    sql->RemoveEventNotify(&listener);
}

// Each name is quoted under two rules. The general one wraps in double quotes and doubles a quote
// inside; the Access one wraps in square brackets and doubles only the closing bracket, so a]b
// becomes [a]]b] while Size"Bytes keeps its single quote.
TEST(SQLModel, names_are_quoted_when_not_plain_or_reserved_with_the_quote_doubled) {
    struct Case {
        const char* name;
        const char* general;
        const char* access;
    };
    // Plain means ASCII letters here: a space, a leading digit or underscore, punctuation and an
    // umlaut all force quoting. Date is plain but reserved, which the session answers. The empty
    // name stays empty and does not become a pair of quotes.
    static const Case cases[] = {
        {"NodeName", "NodeName", "NodeName"},
        {"Installed Size", "\"Installed Size\"", "[Installed Size]"},
        {"2nd", "\"2nd\"", "[2nd]"},
        {"_id", "\"_id\"", "[_id]"},
        {"Date", "\"Date\"", "[Date]"},
        {"Size\"Bytes", "\"Size\"\"Bytes\"", "[Size\"Bytes]"},
        {"a]b", "\"a]b\"", "[a]]b]"},
        {"x;DROP", "\"x;DROP\"", "[x;DROP]"},
        {"Müller", "\"Müller\"", "[Müller]"},
        {"", "", ""},
    };
    data_test::TdaWordsSession session;
    TdaSQL sql;
    sql.SetSession(&session);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql.SetDatabaseType(TppDatabaseType::dtParadox);
        EXPECT_EQ(sql.QuoteIdentifier(QString::fromUtf8(c.name)), QString::fromUtf8(c.general));
        sql.SetDatabaseType(TppDatabaseType::dtMSAccess);
        EXPECT_EQ(sql.QuoteIdentifier(QString::fromUtf8(c.name)), QString::fromUtf8(c.access));
    }
    sql.SetSession(nullptr);
}

// A value that cannot be read for its field's type must stay visible to the user as typed, carry
// no number, and be reported together with its field name.
TEST(SQLModel, a_value_that_does_not_read_keeps_its_text_and_is_named) {
    std::unique_ptr<TdaSQL> sql = LoadModel("criteria_values");
    ASSERT_NE(sql, nullptr);
    QString field, value;
    ASSERT_TRUE(sql->FindInvalidCriteriaValue(field, value));
    EXPECT_EQ(field, "Packages.Released");
    EXPECT_EQ(value, "not a date");
    const TdaCriteria* bad = sql->Criteria(12);
    EXPECT_EQ(bad->Value(), "not a date");
    EXPECT_EQ(bad->NumericValueCount(), 0);

    // Typed again as a date, it reads and keeps its number.
    sql->Criteria(12)->SetValue("12/31/2024");
    // No other criterion is reported once this one reads, so criterion 12 was the only bad value
    // in the model. The later checks rely on that.
    EXPECT_FALSE(sql->FindInvalidCriteriaValue(field, value));
    EXPECT_EQ(sql->Criteria(12)->NumericValueCount(), 1);
    // Dates are held as day numbers counted from 30 December 1899, which makes 31 December 2024
    // day 45657.
    EXPECT_EQ(sql->Criteria(12)->NumericValues(0), 45657.0);

    // BETWEEN takes two values: a text value holding a comma is refused (the database would
    // get the operator without operands) until it is written between double quotes.
    TdaCriteria* between = sql->Criteria(12);
    between->SetOperator(TdaCriteriaOperatorType::dacoBetween);
    between->SetValue("12/01/2024,12/31/2024");
    EXPECT_FALSE(sql->FindInvalidCriteriaValue(field, value));
    for (TdaCriteriaOperatorType op : {TdaCriteriaOperatorType::dacoBetween, TdaCriteriaOperatorType::dacoNotBetween}) {
        between->SetOperator(op);
        between->SetValue("12/01/2024");
        ASSERT_TRUE(sql->FindInvalidCriteriaValue(field, value));
        EXPECT_EQ(value, "12/01/2024");
    }
    // Criterion 12 gets two values again, otherwise the search would keep reporting it and hide
    // the result for the text criterion below.
    between->SetValue("12/01/2024,12/31/2024");
    bool textCriterion = false;
    for (int i = 0; i < sql->CriteriaCount() && !textCriterion; ++i) {
        TdaCriteria* c = sql->Criteria(i);
        // Looks for the first field criterion whose values stay text. Criteria without a field,
        // such as OR or a parenthesis, and those that keep numbers are passed over.
        if (c->CriteriaType() != TdaCriteriaType::dacrField || !c->Field() || c->KeepsNumbers()) continue;
        textCriterion = true;
        c->SetOperator(TdaCriteriaOperatorType::dacoBetween);
        // Split at its commas this gives three values, Smith, John and Taylor, where BETWEEN needs
        // two. With the first name in double quotes below, it gives exactly two.
        c->SetValue("Smith, John,Taylor");
        ASSERT_TRUE(sql->FindInvalidCriteriaValue(field, value));
        EXPECT_EQ(value, "Smith, John,Taylor");
        c->SetValue("\"Smith, John\",Taylor");
        EXPECT_FALSE(sql->FindInvalidCriteriaValue(field, value)) << value.toStdString();
    }
    // Guards against a silent pass: without a text criterion in the model the loop would check
    // nothing.
    EXPECT_TRUE(textCriterion);
}

// Values are typed and shown in the user's locale but must survive a change of locale in between.
// The model is written under German settings and read under American ones; numbers and dates must
// stay equal while their shown text follows the new settings.
TEST(SQLModel, values_stored_under_one_locale_read_back_under_another) {
    // The format settings are shared by the whole program, so the present ones are kept and put
    // back at the end for the tests that follow.
    const format::FormatSettings saved = format::Settings();
    format::SetSettings(format::FormatSettings::FromLocale(QLocale(QStringLiteral("de_DE"))));
    std::unique_ptr<TdaSQL> sql = LoadModel("criteria_values");
    ASSERT_NE(sql, nullptr);
    // Values are a comma list, so a German decimal comma cannot be typed; thousands can.
    sql->Criteria(5)->SetValue(QStringLiteral("1.234"));
    // The German point groups thousands, so 1.234 is one thousand two hundred thirty-four. Read by
    // American rules the same text would be a little over one.
    EXPECT_EQ(sql->Criteria(5)->NumericValues(0), 1234.0);
    EXPECT_EQ(sql->Criteria(6)->Value(), "31.12.24");
    const QByteArray stored = stream::WriteComponent(*sql);

    format::SetSettings(format::FormatSettings::FromLocale(QLocale(QStringLiteral("en_US"))));
    std::unique_ptr<stream::Component> read = stream::ReadComponent(stored);
    auto* again = dynamic_cast<TdaSQL*>(read.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Criteria(5)->NumericValues(0), 1234.0);
    // The number comes back without a thousands separator, so the text typed in German is not what
    // was carried over.
    EXPECT_EQ(again->Criteria(5)->Value(), "1234");
    EXPECT_EQ(again->Criteria(6)->Value(), "12/31/24");
    EXPECT_EQ(again->Criteria(6)->NumericValues(0), 45657.0);
    format::SetSettings(saved);
}

}  // namespace

namespace {

// Descriptions are the texts shown for fields and criteria, compared exactly. In Avg(.) and Sum(.)
// the dot stands alone between the brackets, and a descending order field adds its direction.
TEST(SQLModelTexts, descriptions_name_calculations_operators_and_criteria_items) {
    std::unique_ptr<TdaSQL> sql = LoadModel("calculations");
    ASSERT_NE(sql, nullptr);
    struct Case {
        const TdaField* field;
        const char* expected;
    };
    const Case cases[] = {
        {sql->SelectFields(0), "Tree.View Type"},
        {sql->CalcFields(0), "Count(*)"},
        {sql->CalcFields(2), "Avg(.)"},
        {sql->CalcFields(5), "Packages.InstalledSize / 1024"},
        {sql->OrderByFields(0), "Sum(.) (Descending)"},
        {sql->OrderByFields(1), "Tree.View Type"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.field->GetDescription(), c.expected);

    std::unique_ptr<TdaSQL> logic = LoadModel("criteria_logic");
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(logic->Criteria(0)->GetDescription(), "Packages.Package = bash");
    EXPECT_EQ(logic->Criteria(1)->GetDescription(), "OR");
    EXPECT_EQ(logic->Criteria(3)->GetDescription(), "NOT");
    EXPECT_EQ(logic->Criteria(7)->GetDescription(), "begin");
    // The expected text ends with a space, which is part of the comparison.
    EXPECT_EQ(logic->Criteria(15)->GetDescription(), "Packages.Homepage Blank ");
    EXPECT_EQ(daJoinTypeName(TdaJoinType::dajtLeftOuter), "Left Outer");
    EXPECT_EQ(daJoinTypeName(TdaJoinType::dajtNone), "");
    EXPECT_EQ(daJoinOperatorName(TdaJoinOperatorType::dajoGreaterThanOrEqualTo), ">=");
}

}  // namespace

namespace {

// MakeSQLAlias turns a table name into an alias that needs no quoting, is not a reserved word and
// is not taken by a table already in the model.
TEST(SQLModelEditing, sql_aliases_are_plain_identifiers_unique_and_not_reserved) {
    std::unique_ptr<TdaSQL> sql = LoadModel("joins");  // selects Tree, Packages, Maintainers_2
    ASSERT_NE(sql, nullptr);
    data_test::TdaWordsSession session;
    sql->SetSession(&session);
    sql->SetDatabaseType(TppDatabaseType::dtParadox);
    struct Case {
        const char* table;
        const char* alias;
    };
    // File extensions and owner prefixes are dropped and each unfit character becomes an
    // underscore, a leading digit included: 2024 Uploads.db gives _024_Uploads. A reserved result
    // gets _TABLE, and a taken one a number, so Packages.db gives Packages_2 because the model
    // already selects Packages.
    static const Case cases[] = {
        {"Hierarchy.db", "Hierarchy"},
        {"Packages.db", "Packages_2"},
        {"Search Terms.db", "Search_Terms"},
        {"2024 Uploads.db", "_024_Uploads"},
        {"debian.Sources", "Sources"},
        {"Order.db", "Order_TABLE"},
        {"O'Brien;--.db", "O_Brien___"},
        {"Tree", "Tree_2"},
        {"Übersicht.DBF", "_bersicht"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(sql->MakeSQLAlias(QString::fromUtf8(c.table)), QString::fromUtf8(c.alias));
    }
    // A dictionary that keeps owner names keeps the owner in the alias too.
    TppDataDictionary dictionary;
    dictionary.SetUseTableOwnerName(true);
    sql->SetDataDictionary(&dictionary);
    EXPECT_EQ(sql->MakeSQLAlias("debian.Sources"), "debian_Sources");
    // The dictionary and the session were declared after the model and are destroyed before it, so
    // the model must let go of both here.
    sql->SetDataDictionary(nullptr);
    sql->SetSession(nullptr);
}

}  // namespace
