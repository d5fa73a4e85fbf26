// The data workspace's start-up: its language module and the dictionary's class, and the
// dictionary's component stream.

#include "report/data/data_dictionary.h"
#include "report/data/data_texts.h"

#include "report/page/class_library.h"
#include "report/page/resource_manager.h"

#include "platform/stream/class_registry.h"
#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// One dictionary object is validated twice, before and after the switch to German, so the message
// has to be looked up at the time of the failure and not kept from construction.
TEST(DataUnit, registers_its_language_module_whose_texts_replace_the_defaults) {
    QTemporaryDir folder;
    {
        // The base name of the file is the module name looked up below, and the extension belongs
        // to the language chosen later. The inner scope destroys the QFile, which flushes and
        // closes it, before the folder is searched.
        QFile f(folder.filePath("tsDavrel.deu"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The placeholder is filled with the property at fault: with TablePipeline for <name>, the
        // text becomes "DataDictionary.TablePipeline ist nicht zugewiesen."
        f.write("; Datenwörterbuch\n43683=DataDictionary.<name> ist nicht zugewiesen.\n");
    }
    // From a unit not yet set up, whatever tests ran before in this process.
    report::data::FinalizeDataUnit();
    ppFreeResourceManager();
    ppGetResourceManager().SetSearchFolders({folder.path()});
    report::data::InitializeDataUnit();
    EXPECT_TRUE(ppGetResourceManager().Modules().contains("tsDavrel"));
    EXPECT_EQ(report::GetClass("TppDataDictionary"), &TppDataDictionary::staticMetaObject);
    EXPECT_TRUE(stream::ClassRegistry::Global().Contains("TppDataDictionary"));

    TppDataDictionary dictionary;
    EXPECT_FALSE(dictionary.Validate());
    EXPECT_EQ(dictionary.ErrorMessage(), "DataDictionary.TablePipeline property is not assigned.");
    ASSERT_TRUE(ppGetResourceManager().SetLanguage(TppLanguageType::lgGerman));
    EXPECT_FALSE(dictionary.Validate());
    EXPECT_EQ(dictionary.ErrorMessage(), "DataDictionary.TablePipeline ist nicht zugewiesen.");

    // The manager is freed only after the two checks, since they ask it and the class registry
    // whether finalizing has withdrawn the entries.
    report::data::FinalizeDataUnit();
    EXPECT_FALSE(ppGetResourceManager().Modules().contains("tsDavrel"));
    EXPECT_FALSE(stream::ClassRegistry::Global().Contains("TppDataDictionary"));
    ppFreeResourceManager();
}

TEST(DataUnit, a_dictionary_streams_out_and_in_with_its_links_and_names) {
    report::data::InitializeDataUnit();
    TComponent form;
    // Links are written as component names, so each pipeline needs a name before the dictionary is
    // streamed.
    for (const char* name : {"plTables", "plFields", "plJoins"}) (new TppDataPipeline(&form))->SetName(name);
    auto* dictionary = new TppDataDictionary(&form);
    dictionary->SetName("ppDataDictionary1");
    dictionary->SetTablePipeline(form.findChild<TppDataPipeline*>("plTables"));
    dictionary->SetFieldPipeline(form.findChild<TppDataPipeline*>("plFields"));
    dictionary->SetJoinPipeline(form.findChild<TppDataPipeline*>("plJoins"));
    dictionary->SetAutoJoin(false);  // kept on reading although a join pipeline is linked
    dictionary->SetUseTableOwnerName(true);
    dictionary->SetValidateTableNames(false);
    dictionary->FieldFieldNames()->SetDataType("FieldType");
    dictionary->JoinFieldNames()->SetOperators("Ops");
    dictionary->BuilderSettings()->SetDatabaseName("ReportDB");

    const QByteArray binary = stream::WriteComponent(*dictionary);
    const QByteArray text = stream::ObjectBinaryToText(binary);
    for (const char* expected : {"JoinPipeline = plJoins", "FieldFieldNames.DataType = 'FieldType'",
                                 "BuilderSettings.DatabaseName = 'ReportDB'", "ValidateTableNames = False"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.constData();
    // AutoJoin is left out of the stream even though it was set to false. The reader must
    // therefore end up with false by itself, and linking plJoins while reading must not turn it
    // on.
    EXPECT_FALSE(text.contains("AutoJoin")) << text.constData();

    TComponent other;
    for (const char* name : {"plTables", "plFields", "plJoins"}) (new TppDataPipeline(&other))->SetName(name);
    auto* read = new TppDataDictionary(&other);
    stream::ReadOptions options;
    // Both forms hold pipelines of the same names. Searching only the direct children of the
    // second form ties the links to its own pipelines and not to those of the first.
    options.findComponent = [&other](const QString& name) -> stream::Component* {
        return other.findChild<TppDataPipeline*>(name, Qt::FindDirectChildrenOnly);
    };
    stream::ReadComponentInto(*read, stream::ParseObjectText(text), options);
    EXPECT_EQ(read->JoinPipeline(), other.findChild<TppDataPipeline*>("plJoins"));
    EXPECT_EQ(read->TablePipeline(), other.findChild<TppDataPipeline*>("plTables"));
    EXPECT_FALSE(read->AutoJoin());
    EXPECT_TRUE(read->UseTableOwnerName());
    EXPECT_EQ(read->FieldFieldNames()->DataType(), "FieldType");
    // FieldName was never set on the written dictionary, so its default has to survive the reading
    // of its sibling DataType.
    EXPECT_EQ(read->FieldFieldNames()->FieldName(), "FieldName");
    // Equal bytes also cover the streamed properties that have no check of their own above.
    EXPECT_EQ(stream::WriteComponent(*read), binary);
    report::data::FinalizeDataUnit();
}

}  // namespace
