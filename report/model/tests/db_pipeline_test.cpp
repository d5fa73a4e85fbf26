// Fields, values, editing and streaming of the dataset pipeline over the catalogue tables.

#include "report/model/db_pipeline.h"
#include "report/model/errors.h"
#include "report/model/pipeline_adapters.h"

#include "report/model/tests/pipeline_fixture.h"

#include "platform/db/data_source.h"
#include "platform/db/table.h"
#include "platform/stream/class_registry.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <memory>

namespace {

/// A pipeline that refuses every data type but text.
class TppTextOnlyPipeline : public TppCustomDataPipeline {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppTextOnlyPipeline(TComponent* AOwner = nullptr) : TppCustomDataPipeline(AOwner) {}
    bool IsSupportedDataType(TppDataType t) const override { return t == TppDataType::dtString; }
};

// Fixture with an open pipeline over the orders table. Table, source and form are new for each
// test, while the database is shared, so a test that edits records has to put the old values back.
// The form is declared after table and source and is therefore destroyed first, taking the
// pipeline with it.
class DBPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        orders = database.OpenTable("Orders.DB");
        source.SetDataSet(orders.get());
        pipeline = new TppDBPipeline(&form);
        pipeline->SetName("plOrders");
        pipeline->SetDataSource(&source);
        pipeline->Open();
    }

    static pipeline_test::CatalogueDatabase database;
    std::unique_ptr<db::Table> orders;
    db::DataSource source;
    TComponent form;
    TppDBPipeline* pipeline = nullptr;
};

pipeline_test::CatalogueDatabase DBPipeline::database;

TEST_F(DBPipeline, fields_are_built_from_the_table_on_the_first_question) {
    // Opening alone creates no field objects. The call of GetFieldCount below builds them, which
    // is why the child count is asked first.
    EXPECT_EQ(pipeline->ChildCount(), 0);
    ASSERT_EQ(pipeline->GetFieldCount(), 5);
    const QStringList names = {"OrderNo", "CustNo", "Package", "Notes", "Picture"};
    const TppDataType types[] = {TppDataType::dtInteger, TppDataType::dtInteger, TppDataType::dtString,
                                 TppDataType::dtMemo, TppDataType::dtGraphic};
    for (int i = 0; i < 5; ++i) {
        TppField* f = pipeline->GetField(i);
        ASSERT_NE(f, nullptr);
        // The object name joins the pipeline's name, "ppField" and a number that starts at 1,
        // while Position starts at 0. The first field is plOrdersppField1 at position 0.
        EXPECT_EQ(f->objectName(), QStringLiteral("plOrdersppField%1").arg(i + 1));
        EXPECT_EQ(f->FieldName(), names[i]);
        EXPECT_EQ(f->FieldAlias(), names[i]);
        EXPECT_EQ(f->Position(), i);
        EXPECT_EQ(f->DataType(), types[i]);
        // Integer and text fields can be searched, the memo and the picture cannot. Only the two
        // integer fields are aligned to the right.
        EXPECT_EQ(f->Searchable(), i < 3);
        EXPECT_EQ(f->Alignment(), i < 2 ? TAlignment::taRightJustify : TAlignment::taLeftJustify);
    }
    EXPECT_EQ(pipeline->GetField(2)->FieldLength(), 60);
    // Looking up by alias or by field name ignores case, unlike the name list asked below.
    EXPECT_EQ(pipeline->GetFieldForAlias("package"), pipeline->GetField(2));
    EXPECT_EQ(pipeline->IndexOfFieldName("NOTES"), 3);
    EXPECT_EQ(pipeline->GetFieldIndex("Notes"), 3);
    EXPECT_EQ(pipeline->GetFieldIndex("notes"), -1);  // the name list matches exactly
    // An unknown name gives null or dtNotKnown and raises nothing, so callers must check the
    // answer.
    EXPECT_EQ(pipeline->GetFieldForName("Missing"), nullptr);
    EXPECT_EQ(pipeline->GetFieldDataType("Missing"), TppDataType::dtNotKnown);
}

// The alias moves with the name as long as both are equal. Once "Package name" is set, renaming
// the field leaves the alias alone.
TEST_F(DBPipeline, renaming_a_field_moves_its_alias_only_while_the_alias_follows_the_name) {
    TppField* f = pipeline->GetField(2);
    f->SetFieldName("Pkg");
    EXPECT_EQ(f->FieldAlias(), "Pkg");
    f->SetFieldAlias("Package name");
    // The field must carry the name of a real column again before the value is read through its
    // alias on the last line.
    f->SetFieldName("Package");
    EXPECT_EQ(f->FieldAlias(), "Package name");
    EXPECT_EQ(pipeline->FieldValues("Package name").toString(), database.packageOfOrder.at(1));
}

TEST_F(DBPipeline, values_by_kind_memo_as_stream_and_picture_bytes) {
    ASSERT_TRUE(orders->FindKey({3}));  // every third order has a picture
    EXPECT_EQ(pipeline->GetFieldValue("OrderNo"), QVariant(3));
    EXPECT_EQ(pipeline->GetFieldValue("Package").toString(), database.packageOfOrder.at(3));
    // A memo has no plain value and answers null, although this order has a description. Its text
    // comes through GetFieldAsStream.
    EXPECT_TRUE(pipeline->GetFieldValue("Notes").isNull());
    EXPECT_TRUE(pipeline->GetFieldValue("Missing").isNull());
    EXPECT_EQ(pipeline->GetFieldAsString("Missing"), QString());
    EXPECT_EQ(pipeline->GetFieldAsDouble("CustNo"), orders->FieldByName("CustNo")->AsFloat());

    QBuffer memo;
    memo.open(QIODevice::WriteOnly);
    pipeline->GetFieldAsStream("Notes", memo);
    EXPECT_EQ(QString::fromUtf8(memo.data()), database.descriptionOfOrder.at(3));
    QBuffer text;
    text.open(QIODevice::WriteOnly);
    pipeline->GetFieldAsStream("Package", text);
    // A text field is written to the stream as UTF-8 followed by one zero byte, so a reader of the
    // stream has to allow for the terminator.
    EXPECT_EQ(text.data(), database.packageOfOrder.at(3).toUtf8() + QByteArray(1, '\0'));

    const QByteArray picture = pipeline->GetFieldAsPicture("Picture");
    EXPECT_FALSE(picture.isNull());
    // A PNG file begins with the byte 0x89 and the letters PNG, so this shows that the picture's
    // own bytes arrive. A field that is not a picture gives a null array.
    EXPECT_TRUE(picture.startsWith("\x89PNG"));
    EXPECT_TRUE(pipeline->GetFieldAsPicture("Package").isNull());
}

TEST_F(DBPipeline, locate_cuts_a_text_longer_than_the_field) {
    const QString package = database.packageOfOrder.at(7);
    const QString tooLong = package + QString(70, u'x');
    // Package holds 60 characters: a text of 75 is searched as its first 60.
    orders->First();
    // Order 1 gets a text that fills the field exactly. The search text of 75 characters can only
    // match it after being cut to 60.
    orders->Edit();
    orders->FieldByName("Package")->SetAsString(QString(60, u'p'));
    orders->Post();
    EXPECT_TRUE(pipeline->Locate("Package", QString(75, u'p'), 0));
    EXPECT_EQ(orders->FieldByName("OrderNo")->AsInteger(), 1);
    // With 1 as the last argument, the upper-case text still finds the package of order 7.
    EXPECT_TRUE(pipeline->Locate("Package", package.toUpper(), 1));
    EXPECT_EQ(pipeline->GetFieldValue("OrderNo"), QVariant(7));
    // As long as the package name is shorter than 60 characters, some of the added x characters
    // survive the cut and no record matches. An unknown field also answers false and raises
    // nothing.
    EXPECT_FALSE(pipeline->Locate("Package", tooLong, 0));
    EXPECT_FALSE(pipeline->Locate("NoSuchField", "x", 0));
    // The database is shared by all tests of the fixture, so order 1 gets its package name back.
    orders->First();
    orders->Edit();
    orders->FieldByName("Package")->SetAsString(database.packageOfOrder.at(1));
    orders->Post();
}

TEST_F(DBPipeline, a_cursor_closed_elsewhere_closes_the_pipeline_and_its_fields_come_back_on_reopening) {
    ASSERT_EQ(pipeline->GetFieldCount(), 5);
    int closes = 0;
    pipeline->OnClose = [&](QObject*) { ++closes; };
    // The table is closed directly and the pipeline learns of it through its data source. It
    // closes once, frees its field objects and returns to state 0.
    orders->Close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(pipeline->GetActive());
    EXPECT_EQ(pipeline->ChildCount(), 0);
    EXPECT_EQ(pipeline->PipelineState(), 0);
    // Opening the table is enough to make the pipeline active again, and the fields are built anew
    // when next asked for.
    orders->Open();
    EXPECT_TRUE(pipeline->GetActive());
    EXPECT_EQ(pipeline->GetFieldCount(), 5);
    // The handler refers to a local counter, but the pipeline lives until the fixture's form is
    // destroyed and may close then. Clearing the handler keeps it from writing to a variable that
    // is gone.
    pipeline->OnClose = nullptr;
}

TEST_F(DBPipeline, close_data_source_closes_the_cursor_with_the_pipeline_once) {
    int closes = 0;
    pipeline->OnClose = [&](QObject*) { ++closes; };
    pipeline->Close();
    EXPECT_TRUE(orders->Active());  // CloseDataSource is off by default
    EXPECT_EQ(closes, 1);
    pipeline->Open();
    pipeline->SetCloseDataSource(true);
    pipeline->Close();
    // Closing the pipeline now closes the table too. That closing reaches the pipeline in turn,
    // yet OnClose is raised just once more, which makes 2 in all.
    EXPECT_FALSE(orders->Active());
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(pipeline->GetActive());
    // Cleared for the same reason as in the test before: the counter ends with this function, the
    // pipeline does not.
    pipeline->OnClose = nullptr;
}

TEST_F(DBPipeline, a_cursor_that_cannot_open_raises_a_data_error_with_its_message) {
    db::Table missing;
    missing.SetDatabaseName(database.Folder());
    missing.SetTableName("Missing.DB");
    db::DataSource s;
    s.SetDataSet(&missing);
    TppDBPipeline p;
    p.SetDataSource(&s);
    try {
        // Opening the pipeline opens the table behind it, which has no file. The failure must come
        // out as the model's EDataError and still name the file.
        p.Open();
        FAIL() << "no error";
    } catch (const EDataError& e) {
        EXPECT_TRUE(e.Message().contains("Missing.DB", Qt::CaseInsensitive)) << e.Message();
    }
}

TEST_F(DBPipeline, editing_through_the_pipeline_writes_the_table) {
    ASSERT_TRUE(orders->FindKey({5}));
    // Fields are written between Edit and Post. The memo goes in as a stream and the package as a
    // plain value.
    pipeline->Edit();
    QByteArray note = "A note written through the pipeline";
    QBuffer in(&note);
    in.open(QIODevice::ReadOnly);
    pipeline->SetFieldFromStream("Notes", in);
    pipeline->SetFieldValue("Package", "renamed-package");
    pipeline->SetRefreshAfterPost(true);
    pipeline->Post();
    // A second table object reads the record, so the values must have reached the file and not
    // just the buffer of the first cursor.
    auto other = database.OpenTable("Orders.DB");
    ASSERT_TRUE(other->FindKey({5}));
    EXPECT_EQ(other->FieldByName("Notes")->AsString(), QString::fromUtf8(note));
    EXPECT_EQ(other->FieldByName("Package")->AsString(), "renamed-package");
    // Puts back both fields of order 5, since later tests compare the shared catalogue with the
    // lists it was built from.
    other->Edit();
    other->FieldByName("Package")->SetAsString(database.packageOfOrder.at(5));
    other->FieldByName("Notes")->SetAsString(database.descriptionOfOrder.at(5));
    other->Post();
}

TEST_F(DBPipeline, defining_a_refused_type_raises_and_a_defined_field_is_aligned_by_type) {
    TppTextOnlyPipeline p;
    p.setObjectName("plText");
    // With automatic creation off, the pipeline holds only the fields defined here, so DefineField
    // answers index 0 for the first one.
    p.SetAutoCreateFields(false);
    EXPECT_EQ(p.DefineField("Name", TppDataType::dtString, 30), 0);
    EXPECT_EQ(p.GetField(0)->DisplayWidth(), 30);
    EXPECT_EQ(p.GetField(0)->Alignment(), TAlignment::taLeftJustify);
    try {
        p.DefineField("Amount", TppDataType::dtCurrency, 10);
        FAIL() << "no error";
    } catch (const EInvalidPropertyError& e) {
        EXPECT_EQ(e.Message(), "DataType not supported by TppTextOnlyPipeline");
    }
    // The pipeline is asked again when an existing field changes its type, so a refused type
    // cannot get in that way either.
    EXPECT_THROW(p.GetField(0)->SetDataType(TppDataType::dtDate), EInvalidPropertyError);
    // The base class accepts the double here, and the numeric field is aligned to the right where
    // the text field went to the left.
    TppCustomDataPipeline any;
    any.SetAutoCreateFields(false);
    any.DefineField("Amount", TppDataType::dtDouble, 12);
    EXPECT_EQ(any.GetField(0)->Alignment(), TAlignment::taRightJustify);
}

TEST_F(DBPipeline, streams_out_and_in_equal_with_fields_links_and_data_source) {
    // Reading creates the fields and links by class name, so their classes must be registered
    // first.
    report::RegisterPipelineClasses();
    pipeline->SetAutoCreateFields(false);
    pipeline->DefineField("OrderNo", TppDataType::dtInteger, 10);
    pipeline->DefineField("Package", TppDataType::dtString, 60);
    pipeline->GetField(1)->SetFieldAlias("Package name");
    pipeline->AddMasterFieldLink("CustNo", "CustNo");
    pipeline->SetRangeEnd(TppRangeEndType::reCount);
    pipeline->SetRangeEndCount(12);
    // The event is set by the name of its handler, as a text that can be written to the stream.
    pipeline->SetEventHandler(TppDataPipeline::Event::OnTraversal, "plOrdersTraversal");
    // The stream holds the data source only as a name, so the source needs an object name and a
    // place under the same form as the pipeline.
    source.setObjectName("dsOrders");
    source.setParent(&form);

    const QByteArray binary = stream::WriteComponent(*pipeline);
    const QByteArray text = stream::ObjectBinaryToText(binary);
    EXPECT_TRUE(text.contains("DataSource = dsOrders")) << text.constData();
    EXPECT_TRUE(text.contains("FieldAlias = 'Package name'")) << text.constData();
    EXPECT_TRUE(text.contains("object TppMasterFieldLink")) << text.constData();
    for (const QByteArray& bytes : {binary, text}) {
        TComponent other;
        // Carries the same name under the other form. The name in the stream must lead to this
        // source and not to the one that was written.
        db::DataSource otherSource(&other);
        otherSource.setObjectName("dsOrders");
        auto* read = new TppDBPipeline(&other);
        // ReadComponentInto fills an existing object from parsed text, so the binary form is
        // turned into text first. Writing the result must give the first binary again in both
        // cases.
        const QByteArray asText = stream::DetectFormat(bytes) == stream::StreamFormat::Binary
                                      ? stream::ObjectBinaryToText(bytes)
                                      : bytes;
        stream::ReadComponentInto(*read, stream::ParseObjectText(asText));
        EXPECT_EQ(read->DataSource(), &otherSource);
        EXPECT_FALSE(read->GetAutoCreateFields());
        ASSERT_EQ(read->GetFieldCount(), 2);
        EXPECT_EQ(read->GetField(1)->FieldAlias(), "Package name");
        ASSERT_EQ(read->GetMasterFieldLinkCount(), 1);
        EXPECT_EQ(read->GetMasterFieldLink(0)->DetailFieldName(), "CustNo");
        EXPECT_EQ(read->RangeEndCount(), 12);
        EXPECT_EQ(stream::WriteComponent(*read), binary);
    }
    // The source is a member of the fixture and not on the heap. The form is destroyed before it
    // and would delete it as a child, so it has to leave the form first.
    source.setParent(nullptr);
}

TEST_F(DBPipeline, scripts_reach_the_pipeline_through_its_adapters) {
    report::RegisterPipelineAdapters();
    // The adapter is found through the pipeline's meta object, and it must be the one for the
    // dataset pipeline rather than one of a base class.
    const TraRTTI* adapter = raGetRTTI(pipeline->metaObject());
    ASSERT_EQ(adapter, &RTTIInstance<TraTppDBPipelineRTTI>());
    ASSERT_TRUE(orders->FindKey({4}));
    QVariant v;
    ASSERT_TRUE(adapter->GetPropValue(pipeline, "EOF", v));
    EXPECT_FALSE(v.toBool());
    ASSERT_TRUE(adapter->GetPropValue(pipeline, "FieldCount", v));
    EXPECT_EQ(v.toInt(), 5);
    // Enumerations pass through the adapter as integers, and the setter must turn the number back
    // into the range end.
    QVariant range = int(TppRangeEndType::reCount);
    EXPECT_TRUE(adapter->SetPropValue(pipeline, "RangeEnd", range));
    EXPECT_EQ(pipeline->RangeEnd(), TppRangeEndType::reCount);
    QVariant count = 3;
    // A property that cannot be written answers false instead of raising, and scripts have to look
    // at the result.
    EXPECT_FALSE(adapter->SetPropValue(pipeline, "TraversalCount", count));  // read-only

    // FieldValues['Package'] through the array property.
    std::unique_ptr<TraParamList> params = adapter->GetParams("FieldValues");
    // An array property takes its index as parameter 0 and hands back its value in parameter 1,
    // hence two parameters for one index.
    ASSERT_EQ(params->Count(), 2);
    QVariant alias = QStringLiteral("Package"), result;
    // The parameters are bound by address, so alias and result must stay alive until the call is
    // done. The call fills result.
    params->BindParamValue(0, &alias);
    params->BindParamValue(1, &result);
    ASSERT_TRUE(adapter->CallMethod(pipeline, "FieldValues", true, *params));
    EXPECT_EQ(result.toString(), database.packageOfOrder.at(4));

    TraPropRec rec;
    ASSERT_TRUE(adapter->GetPropRec(pipeline->metaObject(), "OnTraversal", rec));
    EXPECT_EQ(rec.EventID, 39);
    ASSERT_TRUE(adapter->GetPropRec(pipeline->metaObject(), "RangeBegin", rec));
    EXPECT_EQ(rec.TypeName, "TppRangeBeginType");
    ASSERT_TRUE(adapter->GetPropValue(pipeline, "UserName", v));  // handed down to the communicator adapter
    EXPECT_EQ(v.toString(), pipeline->UserName());
    // Undoes the registration made at the start, so the adapters do not stay registered for the
    // tests that follow.
    report::UnRegisterPipelineAdapters();
}

// A component asks for its field with its own copy of the name, record after record; the
// pipeline remembers where that name was found. When the cursor is closed and opened again
// on another file, where the same names sit elsewhere and have other kinds, each question
// must be answered from the file open now.
TEST(DBPipelineFields, a_name_asked_before_the_table_was_reopened_on_another_file_is_found_in_the_new_one) {
    // Between the two files Name moves from the second place to the third, and Size from the third
    // to the first while changing from integer to text. A remembered place would therefore give a
    // wrong field: the old place of Size holds Name in the second file.
    QTemporaryDir dir;
    db::TableDef first;
    first.Fields = {{"ID", db::FieldType::ftInteger, 0, true},
                    {"Name", db::FieldType::ftString, 20, false},
                    {"Size", db::FieldType::ftInteger, 0, false}};
    first.Indexes = {{"", "ID", db::IndexOption::ixPrimary}};
    pipeline_test::MakeTable(dir.path(), "First.DB", first, {{1, QStringLiteral("first name"), 10}});
    db::TableDef second;
    second.Fields = {{"Size", db::FieldType::ftString, 20, true},
                     {"Count", db::FieldType::ftInteger, 0, false},
                     {"Name", db::FieldType::ftString, 20, false}};
    second.Indexes = {{"", "Size", db::IndexOption::ixPrimary}};
    pipeline_test::MakeTable(dir.path(), "Second.DB", second, {{QStringLiteral("large"), 7, QStringLiteral("second name")}});

    db::Table table;
    table.SetDatabaseName(dir.path());
    table.SetTableName(QStringLiteral("First.DB"));
    db::DataSource source;
    source.SetDataSet(&table);
    TComponent form;
    auto* pipeline = new TppDBPipeline(&form);
    pipeline->SetDataSource(&source);
    pipeline->Open();
    pipeline->First();
    // The components' own names: the same texts at the same addresses before and after.
    const QString name = QStringLiteral("Name"), size = QStringLiteral("Size");
    // These questions make the pipeline remember where both names sit in the first file. Without
    // them the second half would test nothing.
    EXPECT_EQ(pipeline->GetFieldAsString(name), QStringLiteral("first name"));
    EXPECT_EQ(pipeline->GetFieldDataType(size), TppDataType::dtInteger);
    EXPECT_EQ(pipeline->GetFieldValue(size), QVariant(10));

    // The table is closed and opened directly, without a call to the pipeline, which follows
    // through its data source.
    table.Close();
    table.SetTableName(QStringLiteral("Second.DB"));
    table.Open();
    pipeline->First();
    EXPECT_EQ(pipeline->GetFieldAsString(name), QStringLiteral("second name"));
    // Type and value are both asked again, since either could still come from the first file:
    // dtInteger instead of dtString, or 10 instead of "large".
    EXPECT_EQ(pipeline->GetFieldDataType(size), TppDataType::dtString);
    EXPECT_EQ(pipeline->GetFieldValue(size), QVariant(QStringLiteral("large")));
    EXPECT_EQ(pipeline->GetFieldAsString(size), QStringLiteral("large"));
    delete pipeline;
}

}  // namespace

#include "db_pipeline_test.moc"
