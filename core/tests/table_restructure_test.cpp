/*
 * Runs field changes of a View through to its table file and compares three places that must
 * agree: the columns in the file, the field rows in the settings table, and the definition held in
 * memory. Each case edits the definition first and then saves it or applies one field, answering
 * or recording the messages this raises. A change that goes through must show in all three, while
 * a refused or failed one must leave all three as they were. Either way the View's table must end
 * up open and shared again, which the cases check after each attempt.
 */
#include "core/table_restructure.h"

#include "core/tests/sample_database.h"

#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"

#include "platform/db/database.h"
#include "platform/db/fault_injection.h"
#include "testsupport/dialog_answerer.h"

#include <QProcess>
#include "test_paths.h"

namespace {

class TableRestructure : public coretest::SampleDatabase {
protected:
    // The hook is disarmed before the base class cleans up, so a case that stopped at a failed
    // assertion with a write failure armed can't break the clean-up or the next case.
    void TearDown() override {
        db::testing::FailNthWrite(0);
        coretest::SampleDatabase::TearDown();
    }
    // Finds a View by its data table's name, not its View name. An unknown name records a failure,
    // which doesn't end the case, and gives -1.
    int View(const QString& table) {
        for (int i = 0; i < views.GetViewCount(); ++i)
            if (views.ViewDefs[size_t(i)].DataTableName == table) return i;
        ADD_FAILURE() << table.toStdString();
        return -1;
    }
    // Searches the names in memory, so a field just renamed is found only under its new name. An
    // index taken before the rename still serves afterwards. A missing field gives -1 without a
    // failure.
    int Field(int view, const QString& name) {
        for (int i = 0; i < views.GetViewFieldCount(view); ++i)
            if (views.GetFieldName(view, i) == name) return i;
        return -1;
    }
    /// "Name:type:size" of every column of the table file.
    QStringList Columns(const QString& table) {
        // Read from the file's own definition rather than from the View, so a change made only in
        // memory doesn't show here.
        QStringList columns;
        for (const db::FieldDef& f : db::ReadTableDef(folder, core::ViewTableFile(table)).Fields)
            columns << QStringLiteral("%1:%2:%3").arg(f.Name).arg(int(f.DataType)).arg(f.Size);
        return columns;
    }
    /// The stored field names of a View, read back as the next open reads them.
    QStringList StoredFieldNames(int view) {
        QStringList names;
        // A missing count reads as 0 and gives an empty list. A row that is counted but has no
        // name shows as "?", so a gap in the rows fails the comparison instead of passing unseen.
        const int count = core::ReadRegInt("Views", core::ViewKeyNumber(view), "Fields", "Count", 0);
        for (int i = 0; i < count; ++i)
            names << core::ReadRegString("Views", core::ViewKeyNumber(view), core::FieldKey(i), "FieldName", "?");
        return names;
    }
    // The change needs the table exclusively, so this proves that it was opened again afterwards
    // and that the exclusive hold was given up.
    void ExpectOpenShared(int view) {
        const TtsTable* table = views.ViewDefs[size_t(view)].DataTable;
        EXPECT_TRUE(table->Active());
        EXPECT_FALSE(table->Exclusive());
    }
};

TEST_F(TableRestructure, added_changed_and_dropped_fields_change_their_columns_and_settings_rows) {
    const int view = View("Sources");
    const QVariant versionBefore = [&] {
        db::Table& t = *views.ViewDefs[size_t(view)].DataTable;
        t.First();
        return t.FieldByName("Version")->Value();
    }();
    // Both values come from the same first record. Its key is kept because the table is looked at
    // again after the change, when the record is found by key and not by position.
    const int firstNode = [&] {
        db::Table& t = *views.ViewDefs[size_t(view)].DataTable;
        t.First();
        return t.FieldByName("NodeID")->AsInteger();
    }();
    // A new field, a renamed and longer one, a dropped one, and one changed in its label only.
    const int added = views.AddNewField(view);
    ASSERT_GE(added, 0);
    views.SetFieldName(view, added, "Reviewer");
    views.SetFieldType(view, added, u'S');
    views.SetFieldLength(view, added, 30);
    const int version = Field(view, "Version");
    // Must come before the setters, while the definition still holds the name and length of the
    // existing column.
    views.RememberOriginalField(view, version);
    views.SetFieldName(view, version, "Release");
    views.SetFieldLength(view, version, 60);
    views.SetFieldMarkedForDelete(view, Field(view, "Maintainer"), true);
    views.SetFieldLabelCaption(view, Field(view, "Source"), "Source package name");

    testsupport::DialogAnswerer answers;
    answers.ExpectMessage("is about to be deleted", ui::Button::Yes, ui::MessageKind::Confirmation);
    views.SaveViewDefinition(view);

    const QStringList columns = Columns("Sources");
    EXPECT_TRUE(columns.contains("Reviewer:" + QString::number(int(db::FieldType::ftString)) + ":30")) << columns.join(' ').toStdString();
    EXPECT_TRUE(columns.contains("Release:" + QString::number(int(db::FieldType::ftString)) + ":60"));
    EXPECT_FALSE(columns.join(' ').contains("Maintainer"));
    EXPECT_FALSE(columns.join(' ').contains("Version"));
    // The renamed field keeps its place, the dropped one leaves no gap and the new one comes last.
    EXPECT_EQ(StoredFieldNames(view),
              (QStringList{"Source", "Release", "BinaryCount", "SizeMiB", "AllInstalled", "Reviewer"}));
    ExpectOpenShared(view);
    // The data of a renamed column stays.
    db::Table& t = *views.ViewDefs[size_t(view)].DataTable;
    ASSERT_TRUE(t.FindKey({firstNode}));
    EXPECT_EQ(t.FieldByName("Release")->Value(), versionBefore);

    // The next open reads the same fields back from the settings.
    Close();
    Open();
    QStringList loaded;
    for (int i = 0; i < views.GetViewFieldCount(view); ++i) loaded << views.GetFieldName(view, i);
    EXPECT_EQ(loaded, StoredFieldNames(view));
}

TEST_F(TableRestructure, a_table_another_program_holds_is_left_open_and_unchanged) {
    const int view = View("Sources");
    QProcess holder;
    holder.start(QStringLiteral(DOSSARA_TABLE_HOLDER), {folder, core::ViewTableFile("Sources")});
    ASSERT_TRUE(holder.waitForStarted());
    // The helper prints its line only after its table is open, so waiting for it ensures that the
    // save below meets a table already in use.
    ASSERT_TRUE(holder.waitForReadyRead(300000));
    ASSERT_EQ(holder.readLine().trimmed(), "open");

    const QStringList columnsBefore = Columns("Sources");
    const QStringList settingsBefore = RowsOf(folder, core::kSettingsTableName);
    const int version = Field(view, "Version");
    views.RememberOriginalField(view, version);
    views.SetFieldName(view, version, "Release");
    const int added = views.AddNewField(view);
    views.SetFieldName(view, added, "Reviewer");
    views.SetFieldType(view, added, u'N');
    {
        testsupport::DialogAnswerer answers;
        // One message for each field: its own sentence and why.
        const QString exclusive = QStringLiteral(
            " Unable to get exclusive access to the database\\. Make sure it is not open in another program, then "
            "try again\\.$");
        // The messages name the fields as edited, "Release" and not "Version", though the column
        // keeps its old name.
        answers.ExpectMessage("^Unable to change field \"Release\"\\." + exclusive, ui::Button::Ok, ui::MessageKind::Error)
            .ExpectMessage("^Unable to create field \"Reviewer\"\\." + exclusive, ui::Button::Ok, ui::MessageKind::Error);
        views.SaveViewDefinition(view);
        ASSERT_EQ(answers.Messages().size(), 2u);
        EXPECT_EQ(answers.Messages()[0].helpContext, 10086);
        EXPECT_EQ(answers.Messages()[1].helpContext, 10086);
    }
    EXPECT_EQ(Columns("Sources"), columnsBefore);
    EXPECT_EQ(RowsOf(folder, core::kSettingsTableName), settingsBefore);
    EXPECT_EQ(views.GetFieldName(view, version), "Version") << "the field still describes its column";
    ExpectOpenShared(view);
    // End of input ends the helper's read loop, and its table closes as it exits. Waiting for the
    // exit keeps the second attempt from meeting the old hold.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(300000));

    // With the other program gone the same change goes through.
    views.RememberOriginalField(view, version);
    // The refused save put the old name back, so the rename is remembered and entered again from
    // the start.
    views.SetFieldName(view, version, "Release");
    views.SaveViewDefinition(view);
    EXPECT_TRUE(Columns("Sources").join(' ').contains("Release:"));
    EXPECT_TRUE(StoredFieldNames(view).contains("Release"));
    ExpectOpenShared(view);
}

TEST_F(TableRestructure, a_change_that_would_lose_data_keeps_the_column_and_the_field) {
    // A number column with values beyond the integer range cannot become an integer column.
    const int view = View("Sources");
    db::Table& t = *views.ViewDefs[size_t(view)].DataTable;
    t.First();
    t.Edit();
    // 1e12 is far above 2147483647, the largest 32-bit integer, so this one record is enough to
    // stop the conversion.
    t.FieldByName("SizeMiB")->SetAsFloat(1e12);
    t.Post();
    const QStringList columnsBefore = Columns("Sources");
    const QStringList settingsBefore = RowsOf(folder, core::kSettingsTableName);
    const int size = Field(view, "SizeMiB");
    views.RememberOriginalField(view, size);
    views.SetFieldType(view, size, u'N');
    // The rename alone would lose nothing, but it belongs to the same change and must be dropped
    // with the type.
    views.SetFieldName(view, size, "SizeWhole");
    testsupport::DialogAnswerer answers;
    answers.ExpectMessage("^Unable to change field \"SizeWhole\"\\. Database engine error during table restructure, code is "
                          "10504: ",
                          ui::Button::Ok);
    views.SaveViewDefinition(view);
    EXPECT_EQ(Columns("Sources"), columnsBefore);
    EXPECT_EQ(RowsOf(folder, core::kSettingsTableName), settingsBefore);
    EXPECT_EQ(views.GetFieldName(view, size), "SizeMiB");
    EXPECT_EQ(views.GetFieldType(view, size), u'F');
    ExpectOpenShared(view);
}

TEST_F(TableRestructure, a_write_failure_during_the_change_leaves_table_and_settings_as_before) {
    const int view = View("Sources");
    const int version = Field(view, "Version");
    bool changed = false;
    // Each round fails one write later than the last. If the change takes 40 writes, rounds 1 to
    // 40 each fail and restore everything, and round 41 goes through. The bound only stops an
    // endless loop: reaching it leaves `changed` false, which fails the check after the loop.
    for (int n = 1; n < 2000 && !changed; ++n) {
        SCOPED_TRACE(n);
        const QStringList columnsBefore = Columns("Sources");
        const QStringList settingsBefore = RowsOf(folder, core::kSettingsTableName);
        views.RememberOriginalField(view, version);
        views.SetFieldName(view, version, "Release");
        views.SetFieldLength(view, version, 50);
        coretest::RecordMessages messages;
        db::testing::FailNthWrite(n);
        // Applied directly and not through a save of the View, so n counts from the first write of
        // this one field's change.
        const bool keep = core::ApplyFieldRestructure(views, view, version);
        // Read before the next line disarms the hook and resets its count.
        const bool fired = db::testing::WritesUntilFailure() == 0;
        db::testing::FailNthWrite(0);
        ExpectOpenShared(view);
        // The field stays in the View whether its change succeeded or failed.
        EXPECT_TRUE(keep);
        if (messages.Prompts().isEmpty()) {
            // done (a failure of the pack that follows a committed change only costs space)
            changed = true;
            break;
        }
        EXPECT_TRUE(fired);
        // The failure hit the column change: nothing of it is kept, and the field still
        // describes the column as it is.
        ASSERT_EQ(messages.Prompts().size(), 1);
        EXPECT_TRUE(messages.Prompts()[0].startsWith(
            "Unable to change field \"Release\". Database engine error during table restructure, code is "));
        // Ends the case at once when it fails, since the next round relies on starting from the
        // unchanged table.
        ASSERT_EQ(Columns("Sources"), columnsBefore);
        EXPECT_EQ(RowsOf(folder, core::kSettingsTableName), settingsBefore);
        EXPECT_EQ(views.GetFieldName(view, version), "Version");
        EXPECT_EQ(views.GetFieldLength(view, version), 40);
    }
    views.SaveViewDefinition(view);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(Columns("Sources").contains("Release:" + QString::number(int(db::FieldType::ftString)) + ":50"));
    EXPECT_TRUE(StoredFieldNames(view).contains("Release"));
}

}  // namespace
