/*
 * Exercises TMainData, the layer that reads and changes the settings table, without a window. The
 * fixture gives each test a table of known rows and opens it; a test then changes it through
 * TMainData and compares TableText, which shows the rows as text, with what was there before.
 * Several tests make a write fail, by fault injection or on a full volume, to prove that a change
 * is stored whole or not at all. An injected fault has to be switched off again before the table
 * is used for the next step.
 */
#include "editor/main_data.h"

#include "editor/tests/editor_fixture.h"
#include "platform/db/db_error.h"
#include "platform/db/fault_injection.h"
#include "editor/failure_text.h"
#include "testsupport/small_volume.h"

#include <QFile>

#include <functional>

namespace {

using editor::SettingsRow;
using editortest::EditorFixture;
using editortest::FixtureRows;

// The base SetUp comes first because it provides the table that TablePath names.
class MainData : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        data.OpenTable(TablePath);
    }
    void TearDown() override {
        // Disarms the fault first, in case a test ended before doing so itself; otherwise it could
        // hit a write of a later test. The table is closed before the base fixture tears down.
        db::testing::FailNthWrite(0);
        data.CloseTable();
        EditorFixture::TearDown();
    }
    TMainData data;
};

TEST_F(MainData, reads_every_row_in_index_order_with_empty_and_non_ascii_keys) {
    EXPECT_EQ(RowsText(data.AllRows()), RowsText(FixtureRows()));
    // The row with an empty Variable is a row like the others and comes first in index order.
    // Empty keys are matched exactly: asking for Views with two empty keys gives the Orphan row
    // and not those under Views, 00.
    EXPECT_EQ(RowsText(data.RowsOfKey("Forms", "Main", "Main")),
              QStringList({"Forms|Main|Main|=whole form", "Forms|Main|Main|Caption=Records"}));
    EXPECT_EQ(RowsText(data.RowsOfKey("Views", "", "")), QStringList({"Views|||Orphan=1"}));
    EXPECT_EQ(RowsText(data.RowsOfKey("Preferences", QString::fromUtf8("Général"), QString::fromUtf8("Écran"))),
              QStringList({QString::fromUtf8("Preferences|Général|Écran|Größe=12")}));
}

TEST_F(MainData, every_written_value_carries_the_crc_of_the_value_as_stored) {
    // 300 characters are more than a Value holds. The CRC has to be taken from the 200 that are
    // stored; one taken from the full text would not match the row.
    const QString long300 = QString(300, u'x');
    data.WriteRegistryValue("Forms", "Main", "Layout", "Position", "1,2,3,4");      // existing row
    data.WriteRegistryValue("Forms", "New", "Key", "Var", QString::fromUtf8("Größe €"));  // new row
    data.WriteRegistryValue("Forms", "New", "Key", "Long", long300);                // cut to 200
    data.WriteRegistryValue("Forms", "New", "Key", "Top", "zz3");                   // CRC with top bit set
    const QStringList table = TableText(Folder);
    EXPECT_TRUE(table.contains("Forms|Main|Layout|Position=1,2,3,4"));
    EXPECT_TRUE(table.contains(QString::fromUtf8("Forms|New|Key|Var=Größe €")));
    EXPECT_TRUE(table.contains("Forms|New|Key|Long=" + QString(200, u'x')));
    EXPECT_TRUE(table.contains("Forms|New|Key|Top=zz3"));
    EXPECT_EQ(table.filter("bad CRC"), QStringList());
    // Four writes add three rows, because the first one replaces the value of an existing row.
    EXPECT_EQ(table.size(), int(FixtureRows().size()) + 3);
    EXPECT_EQ(data.LastWritten().Variable, QStringLiteral("Top"));
}

TEST_F(MainData, renaming_a_key_moves_every_row_under_it_and_nothing_else) {
    struct Case {
        // Level 0 renames a Section, 1 a Key1 and 2 a Key2; the key fields down to that level say
        // which one.
        int level;
        SettingsRow keys;
        const char* newText;
        QStringList expectedUnderNew;
    };
    // The cases run on one table in turn, so each renames a key the others leave alone. The last
    // gives a name to an empty Key2 below an empty Key1.
    const Case cases[] = {
        {0, {"Wizards", "", "", "", ""}, "Zauber", {"Zauber|Shortcut|Control|Folder=Desktop"}},
        {1, {"Forms", "Main", "", "", ""}, "Alpha",
         {"Forms|Alpha|Layout|Maximized=FALSE", "Forms|Alpha|Layout|Position=10,10,480,640",
          "Forms|Alpha|Main|=whole form", "Forms|Alpha|Main|Caption=Records"}},
        {2, {"Views", "", "", "", ""}, "Renamed", {"Views||Renamed|Orphan=1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newText);
        const QStringList before = TableText(Folder);
        // RenameKey answers with the rows that stand in the way, so an empty answer means the
        // rename was done.
        EXPECT_TRUE(data.RenameKey(c.level, c.keys, QString::fromUtf8(c.newText)).empty());
        const QStringList after = TableText(Folder);
        EXPECT_EQ(after.size(), before.size());
        for (const QString& line : c.expectedUnderNew) EXPECT_TRUE(after.contains(line)) << line.toStdString();
        EXPECT_EQ(after.filter("bad CRC"), QStringList());
    }
}

TEST_F(MainData, a_rename_that_would_collide_changes_nothing_and_names_the_colliding_rows) {
    data.WriteRegistryValue("Forms", "Other", "Layout", "Position", "taken");
    const QStringList before = TableText(Folder);
    const auto collisions = data.RenameKey(1, {"Forms", "Main", "", "", ""}, "Other");
    ASSERT_EQ(collisions.size(), 1u);
    // The answer names the row that could not move, with its old keys and its own value, and not
    // the row "taken" that blocks it.
    EXPECT_EQ(collisions[0], (SettingsRow{"Forms", "Main", "Layout", "Position", "10,10,480,640"}));
    EXPECT_EQ(TableText(Folder), before);
}

TEST_F(MainData, a_rename_failing_part_way_leaves_the_key_whole) {
    const QStringList before = TableText(Folder);
    // Moves the fault one write further each round. Early rounds can fail with part of the four
    // rows moved; once n lies beyond the writes a rename needs, it succeeds. Both outcomes are
    // accepted, but nothing in between.
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        db::testing::FailNthWrite(n);
        try {
            data.RenameKey(1, {"Forms", "Main", "", "", ""}, "Split");
        } catch (const db::EDBEngineError& e) {
            EXPECT_EQ(e.Code(), db::ErrorCode::kIoError);
        }
        // Disarmed before the table is read and renamed back, so the fault cannot strike there.
        db::testing::FailNthWrite(0);
        const QStringList after = TableText(Folder);
        const bool renamed = after.filter("Forms|Main|").isEmpty();
        EXPECT_TRUE(renamed ? after.filter("|Split|").size() == 4 : after == before) << after.join('\n').toStdString();
        // Puts the old name back, so the next round starts from the same rows.
        if (renamed) data.RenameKey(1, {"Forms", "Split", "", "", ""}, "Main");
    }
}

TEST_F(MainData, deleting_a_key_removes_its_rows_only) {
    EXPECT_EQ(data.DeleteKey(2, {"Forms", "Main", "Main", "", ""}), 2);
    // Level 1 with an empty Key1 means the key whose name is empty, not every key of the Section,
    // so one row goes and Views, 00 stays.
    EXPECT_EQ(data.DeleteKey(1, {"Views", "", "", "", ""}), 1);
    EXPECT_EQ(data.DeleteKey(0, {"Wizards", "", "", "", ""}), 1);
    const QStringList after = TableText(Folder);
    EXPECT_EQ(after.size(), int(FixtureRows().size()) - 4);
    EXPECT_TRUE(after.contains("Views|00|Layout|Name=Contacts"));
    EXPECT_TRUE(after.contains("Forms|Main|Layout|Position=10,10,480,640"));
}

TEST_F(MainData, single_rows_are_renamed_and_deleted_by_their_exact_keys) {
    // An empty Variable is an exact key too: it finds the one row without a name.
    EXPECT_EQ(data.RenameVariable("Forms", "Main", "Main", "", "Whole"), TMainData::RowChange::Done);
    // A name already in use is refused and the row keeps its own, as the table text below
    // confirms.
    EXPECT_EQ(data.RenameVariable("Forms", "Main", "Layout", "Position", "Maximized"), TMainData::RowChange::KeyTaken);
    EXPECT_EQ(data.RenameVariable("Forms", "Main", "Layout", "Nowhere", "X"), TMainData::RowChange::NotFound);
    EXPECT_EQ(data.DeleteRow("Preferences", "General", "Options", "Empty"), TMainData::RowChange::Done);
    EXPECT_EQ(data.DeleteRow("Preferences", "General", "Options", "Empty"), TMainData::RowChange::NotFound);
    const QStringList after = TableText(Folder);
    EXPECT_TRUE(after.contains("Forms|Main|Main|Whole=whole form"));
    EXPECT_TRUE(after.contains("Forms|Main|Layout|Position=10,10,480,640"));
    EXPECT_FALSE(after.contains("Preferences|General|Options|Empty="));
}

TEST_F(MainData, an_import_is_written_whole_or_not_at_all) {
    const std::vector<SettingsRow> rows = {{"Forms", "Main", "Layout", "Position", "new"},
                                           {"New", "K1", "K2", "V", "one"},
                                           {"New", "K1", "K2", "W", "two"}};
    const QStringList before = TableText(Folder);
    // The first row overwrites an existing value and the others are new. When the third write
    // fails, the writes before it must be taken back, including the overwritten value.
    db::testing::FailNthWrite(3);
    EXPECT_THROW(data.ImportRows(rows), db::EDBEngineError);
    db::testing::FailNthWrite(0);
    EXPECT_EQ(TableText(Folder), before);
    data.ImportRows(rows);
    const QStringList after = TableText(Folder);
    EXPECT_TRUE(after.contains("Forms|Main|Layout|Position=new"));
    EXPECT_TRUE(after.contains("New|K1|K2|W=two"));
    // Three rows imported, but only two of them are new to the table.
    EXPECT_EQ(after.size(), before.size() + 2);
}

TEST_F(MainData, a_file_that_is_not_a_settings_table_does_not_open) {
    QFile text(FilePath("Registry.db"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a table\n");
    text.close();
    EXPECT_ANY_THROW(data.OpenTable(FilePath("Registry.db")));
    // SetUp had a good table open. A failed open does not fall back to it: nothing is open
    // afterwards, and reading throws.
    EXPECT_FALSE(data.IsOpen());
    EXPECT_THROW(data.AllRows(), db::EDBEngineError);
}

}  // namespace

// Every change the editor writes, on a volume that has no room left: a change that needs room
// fails naming the disk ("There is not enough space on the disk.", the change not saved) and
// leaves the table as it was; one the table has room for is written whole.
TEST_F(MainData, on_a_full_disk_every_change_names_the_disk_and_leaves_the_table_as_it_was) {
    if (!testsupport::SmallVolume::Available()) GTEST_SKIP() << "this machine makes no small volumes";
    QDir(Path()).mkpath(QStringLiteral("volume"));
    const QString root = FilePath(QStringLiteral("volume"));
    // 400 rows in 20 groups. A three-digit sample number makes each text 37 characters long, and
    // five copies make 185, which stays under the 200 a Value holds.
    std::vector<SettingsRow> many;
    for (int i = 0; i < 400; ++i)
        many.push_back({"Imported", QStringLiteral("Group %1").arg(i / 20), "Layout", QStringLiteral("Row %1").arg(i),
                        QStringLiteral("Lichen on the north wall, sample %1 ").arg(i).repeated(5)});
    // The body runs in a child process, so its findings come back as text and are checked at the
    // end in the test itself. An empty answer means nothing was wrong.
    const std::optional<QString> answer = testsupport::SmallVolume::Run(root, 4 * 1024 * 1024, [&] {
        QStringList wrong;
        MakeTable(root, FixtureRows());
        // The table is made and opened while the volume still has room; only then is the rest
        // filled up.
        TMainData full;
        full.OpenTable(QDir(root).filePath(core::kSettingsTableName));
        if (!testsupport::SmallVolume::LeaveFree(root, 0)) return QStringLiteral("the volume did not fill");
        struct Change {
            const char* name;
            std::function<void()> run;
            bool needsRoom;  ///< grows the table whatever its free space
        };
        const QString longValue = QString(200, u'm');
        // Only the import is certain to need more room than the table has. The others may succeed
        // or fail, and the loop checks that the table agrees with whichever outcome was reported.
        const std::vector<Change> changes = {
            {"import", [&] { full.ImportRows(many); }, true},
            {"new value", [&] { full.WriteRegistryValue("Added", "Key", "Key2", "Variable", longValue); }, false},
            {"edited value", [&] { full.WriteRegistryValue("Forms", "Main", "Layout", "Position", longValue); }, false},
            {"renamed variable", [&] { full.RenameVariable("Forms", "Main", "Main", "Caption", "Title"); }, false},
            {"renamed key", [&] { full.RenameKey(1, {"Forms", "Main", "", "", ""}, "Mainframe"); }, false},
            {"deleted key", [&] { full.DeleteKey(0, {"Wizards", "", "", "", ""}); }, false},
        };
        for (const Change& c : changes) {
            // Taken anew for each change, since an earlier one may have succeeded and altered the
            // table.
            const QStringList before = TableText(root);
            try {
                c.run();
                if (c.needsRoom) wrong << QString::fromLatin1(c.name) + ": written on a full disk";
                // Catches a change that returns normally although nothing reached the table.
                if (TableText(root) == before) wrong << QString::fromLatin1(c.name) + ": answered done, wrote nothing";
            } catch (const std::exception& e) {
                const QString text = editor::FailureText(e);
                if (!text.startsWith(QStringLiteral("There is not enough space on the disk.")))
                    wrong << QString::fromLatin1(c.name) + ": said " + text + " / " + QString::fromUtf8(e.what());
                if (TableText(root) != before) wrong << QString::fromLatin1(c.name) + ": the table changed";
            }
        }
        full.CloseTable();
        return wrong.join(u'\n');
    });
    ASSERT_TRUE(answer.has_value()) << "the volume's child ended without answering";
    EXPECT_EQ(*answer, QString());
}
