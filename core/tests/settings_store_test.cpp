/*
 * Drives the settings routines against a real table file in a temporary folder and checks both
 * what they answer and the exact rows they leave behind. Each row carries the CRC of its value, so
 * a test can tell a good row from a damaged one, and the expected row texts are built from a zlib
 * reference or from the checked CRC routine itself. A second table object on the same file plays
 * another program, its work fired from the event hooks of the table under test so that it lands
 * between lookup and write. Those hooks hold references to locals of a test, so the race tests
 * detach them before going on. The last test covers the per-user settings, whose root the fixture
 * points into the same folder.
 */
#include "core/settings_store.h"

#include "core/tests/settings_fixture.h"
#include "core/win_registry.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/fault_injection.h"
#include "platform/db/guards.h"
#include "testsupport/dialog_answerer.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

using coretest::SettingsFixture;

const QString kDamage = QStringLiteral("The Registry has been damaged or tampered with");

// Independent reference for RegCRC32: zlib's CRC over the UTF-8 bytes of the text. uLong can be
// wider than 32 bits, so the result is first narrowed to 32 unsigned bits and only then read as
// signed: 0xCBF43926 becomes -873187034, the form the integer CRC field holds.
std::int32_t zlibCrc(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size()));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(crc));
}

TEST(SettingsCrc, matches_the_standard_crc32_and_is_signed) {
    struct Case {
        const char* text;
    };
    // The text with accents, a dash and a tick is the one that pins the encoding: in the ASCII
    // texts UTF-8 and Latin-1 give the same bytes and so the same CRC.
    static const Case cases[] = {
        {""}, {"a"}, {"TRUE"}, {"FALSE"}, {"123456789"}, {"50,50,100,100"}, {"Ünïcödé – ✓"},
        {"The quick brown fox jumps over the lazy dog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(core::RegCRC32(QString::fromUtf8(c.text)), zlibCrc(QString::fromUtf8(c.text)));
    }
    // A null QString, unlike the empty one in the table above, must also give 0, because a row
    // whose CRC was never set is read as 0.
    EXPECT_EQ(core::RegCRC32(QString()), 0);
    // 0xCBF43926, the check value of CRC-32, has the top bit set: stored negative.
    EXPECT_EQ(core::RegCRC32(QStringLiteral("123456789")), static_cast<std::int32_t>(0xCBF43926u));
    EXPECT_LT(core::RegCRC32(QStringLiteral("123456789")), 0);
}

TEST_F(SettingsFixture, a_new_setting_takes_two_posts_and_a_second_write_updates_the_same_row) {
    int posts = 0;
    // Counts the rows posted by the table under test. A new setting costs two posts and a rewrite
    // one more, so the counter stands at 2 after the first write and at 3 after the second.
    table->AfterPost = [&](db::Table&) { ++posts; };
    core::WriteRegString("Forms", "Main", "Layout", "Note", "first");
    EXPECT_EQ(posts, 2);
    core::WriteRegString("Forms", "Main", "Layout", "Note", "123456789");
    EXPECT_EQ(posts, 3);
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("Forms|Main|Layout|Note=123456789#%1")
                                      .arg(static_cast<std::int32_t>(0xCBF43926u))});
}

TEST_F(SettingsFixture, a_long_value_is_stored_cut_to_200_characters_with_the_crc_of_what_was_kept) {
    // 250 characters, with the cut at 200 falling among the accented ones: 150 x and 50 é are
    // kept. Each é takes two bytes in UTF-8, so the kept text is 250 bytes long, and a cut counted
    // in bytes would keep a different text.
    const QString longValue = QString(150, QChar(u'x')) + QString(100, QChar(u'é'));
    core::WriteRegString("Views", "01", "Layout", "Long", longValue);
    const QString kept = longValue.left(200);
    // The CRC must be that of the kept text. A CRC of the full 250 characters would make the next
    // read take the row for damaged and answer the default.
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("Views|01|Layout|Long=%1#%2").arg(kept).arg(zlibCrc(kept))});
    EXPECT_EQ(core::ReadRegString("Views", "01", "Layout", "Long", "default"), kept);
}

TEST_F(SettingsFixture, keys_longer_than_the_field_find_the_row_they_wrote) {
    // The name does not fit its key field, so lookup and insert have to shorten it alike. If the
    // lookup used the full name it would miss the row, and the second write would not land on the
    // row of the first.
    const QString longName = QString(60, QChar(u'v'));
    core::WriteRegString("Views", "01", "Fields", longName, "one");
    core::WriteRegString("Views", "01", "Fields", longName, "two");
    EXPECT_EQ(Rows().size(), 1);
    EXPECT_EQ(core::ReadRegString("Views", "01", "Fields", longName, "default"), "two");
}

TEST_F(SettingsFixture, a_damaged_crc_answers_the_default_and_tells_the_user_at_every_read) {
    // The value itself is readable; only its CRC is off by one. That shows the value is not
    // trusted on its looks: 640 would be a valid width, yet each read below answers its default.
    PutRaw("Width", "640", core::RegCRC32("640") + 1);
    const QStringList before = Rows();
    testsupport::DialogAnswerer answers;
    // One message is queued for each of the three reads, since the warning is not remembered from
    // one read to the next.
    answers.ExpectMessage(kDamage, ui::Button::Ok, ui::MessageKind::Error)
        .ExpectMessage(kDamage, ui::Button::Ok, ui::MessageKind::Error)
        .ExpectMessage(kDamage, ui::Button::Ok, ui::MessageKind::Error);
    EXPECT_EQ(core::ReadRegInt("Test", "Group", "Raw", "Width", 77), 77);
    EXPECT_EQ(core::ReadRegString("Test", "Group", "Raw", "Width", "dflt"), "dflt");
    // The default text lists top, left, bottom, right, while QPoint takes x first: "1,2,3,4" is
    // top 1, left 2, bottom 3, right 4, hence the points (2, 1) and (4, 3).
    EXPECT_EQ(core::ReadRegRect("Test", "Group", "Raw", "Width", "1,2,3,4"), QRect(QPoint(2, 1), QPoint(4, 3)));
    ASSERT_EQ(answers.Messages().size(), 3u);
    EXPECT_EQ(answers.Messages()[0].helpContext, 10140);
    // Reading a damaged row neither repairs nor removes it, which is why the message returns at
    // every read.
    EXPECT_EQ(Rows(), before);
}

TEST_F(SettingsFixture, a_crc_that_was_never_set_reads_as_zero) {
    // A row inserted without a CRC is right only for the empty value.
    core::WriteSettingsRow(*table, "Test", "Group", "Raw", "Blank", "");
    ASSERT_TRUE(table->FindKey({"Test", "Group", "Raw", "Blank"}));
    table->Edit();
    // Makes the CRC null, not zero. The CRC of the empty text is 0, so null read as 0 matches and
    // the stored empty value comes back instead of "dflt".
    table->FieldByName("CRC")->Clear();
    table->Post();
    EXPECT_EQ(core::ReadRegString("Test", "Group", "Raw", "Blank", "dflt"), "");
}

TEST_F(SettingsFixture, integer_and_boolean_rows_read_by_their_rules) {
    struct Case {
        const char* stored;  ///< nullptr: no row
        int asInt;
        bool asBool;
    };
    // The defaults passed below are 99 and true, which no stored text in the table yields as a
    // number and which the false results contradict, so a default can't pass for a parsed value.
    // Text that is no whole number gives -1. For a Boolean the first character decides: "yes",
    // "True", "y" and "1" are true, while " yes" is false because its first character is a blank.
    static const Case cases[] = {
        {nullptr, 99, true},  // the defaults
        {"", -1, false},      // empty: -1 and false, not the defaults
        {" 42 ", 42, false},
        {"-7", -7, false},
        {"4x", -1, false},
        {"1", 1, true},
        {"yes", -1, true},
        {"True", -1, true},
        {"y", -1, true},
        {" yes", -1, false},  // the first character counts, untrimmed
        {"0", 0, false},
        {"FALSE", -1, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(no row)");
        // Each case gets a variable of its own, V0, V1 and so on, so the case without a row really
        // finds none and no case sees the value of an earlier one.
        const QString variable = QStringLiteral("V%1").arg(n++);
        if (c.stored) core::WriteRegString("Preferences", "General", "Test", variable, QString::fromUtf8(c.stored));
        EXPECT_EQ(core::ReadRegInt("Preferences", "General", "Test", variable, 99), c.asInt);
        EXPECT_EQ(core::ReadRegBool("Preferences", "General", "Test", variable, true), c.asBool);
    }
}

TEST_F(SettingsFixture, typed_writers_store_the_shared_text_forms) {
    core::WriteRegBool("P", "K", "B", "On", true);
    core::WriteRegBool("P", "K", "B", "Off", false);
    core::WriteRegInt("P", "K", "I", "Neg", -12);
    QRect rect;
    // Four different numbers show any swap of edges. The stored order is top, left, bottom, right,
    // so these coordinates become "10,20,30,40".
    rect.setCoords(20, 10, 40, 30);  // left 20, top 10, right 40, bottom 30
    core::WriteRegRect("P", "K", "R", "Rect", rect);
    // The rows come back in index order, not in the order written: within key B, "Off" sorts
    // before "On" although it was stored second.
    const QStringList rows = Rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].startsWith("P|K|B|Off=FALSE#"));
    EXPECT_TRUE(rows[1].startsWith("P|K|B|On=TRUE#"));
    EXPECT_TRUE(rows[2].startsWith("P|K|I|Neg=-12#"));
    EXPECT_TRUE(rows[3].startsWith("P|K|R|Rect=10,20,30,40#"));
    EXPECT_EQ(core::ReadRegRect("P", "K", "R", "Rect", "0,0,0,0"), rect);
}

TEST_F(SettingsFixture, rectangles_fill_missing_items_one_by_one) {
    struct Case {
        const char* stored;  ///< nullptr: no row
        const char* defaultText;
        int top, left, bottom, right;
    };
    // A missing or unreadable top or left becomes 50, and a missing bottom or right is 50 more
    // than the top or left in use. So "10,20" gives bottom 10 + 50 = 60 and right 20 + 50 = 70,
    // and "x,5" gives top 50, left 5, bottom 100, right 55. Items after the fourth are ignored.
    // The default text replaces the whole value only when there is no row or the value is empty.
    static const Case cases[] = {
        {"10,20", "0,0,0,0", 10, 20, 60, 70},
        {nullptr, "50,50,100,100", 50, 50, 100, 100},
        {"", "5,6,7,8", 5, 6, 7, 8},  // an empty value takes the default text
        {"x,5", "0,0,0,0", 50, 5, 100, 55},
        {"1,2,3,4,5", "0,0,0,0", 1, 2, 3, 4},
        {nullptr, "", 50, 50, 100, 100},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(no row)");
        const QString variable = QStringLiteral("R%1").arg(n++);
        if (c.stored) core::WriteRegString("Forms", "F", "Layout", variable, QString::fromUtf8(c.stored));
        const QRect r = core::ReadRegRect("Forms", "F", "Layout", variable, QString::fromUtf8(c.defaultText));
        EXPECT_EQ(r.top(), c.top);
        EXPECT_EQ(r.left(), c.left);
        EXPECT_EQ(r.bottom(), c.bottom);
        EXPECT_EQ(r.right(), c.right);
    }
}

TEST_F(SettingsFixture, deleting_a_group_leaves_groups_that_differ_only_in_key2) {
    for (const char* v : {"A", "B", "C"}) core::WriteRegString("Views", "01", "Fields", v, "x");
    // Neighbours on both sides of the deleted group: one differs only in Key2 and shares the
    // beginning "Field", the other only in Key1. A deletion matching too few keys, or only a
    // prefix, would take one of them along.
    core::WriteRegString("Views", "01", "Field_00", "A", "kept");
    core::WriteRegString("Views", "02", "Fields", "A", "kept");
    core::DeleteRegGroup("Views", "01", "Fields");
    const QStringList rows = Rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("Views|01|Field_00|A=kept"));
    EXPECT_TRUE(rows[1].startsWith("Views|02|Fields|A=kept"));
    core::DeleteRegGroup("Views", "01", "Fields");  // an empty group is no error
    EXPECT_EQ(Rows().size(), 2);
}

TEST_F(SettingsFixture, a_group_walk_keeps_every_variable_of_the_group_in_index_order) {
    core::WriteRegString("Preferences", "Messages", "Confirmation", "Zeta", "TRUE");
    core::WriteRegString("Preferences", "Messages", "Confirmation", "Alpha", "FALSE");
    core::WriteRegString("Preferences", "Messages", "Confirmation", "Ärger", "TRUE");  // beyond "~"
    core::WriteRegString("Preferences", "Messages", "Confirmation", "~tilde", "TRUE");
    // "Confirmatio" and "ConfirmationX" lie just before and just after the group in the index, so
    // a walk that matches Key2 loosely would pick up their variable "Other".
    core::WriteRegString("Preferences", "Messages", "Confirmatio", "Other", "TRUE");
    core::WriteRegString("Preferences", "Messages", "ConfirmationX", "Other", "TRUE");
    const auto rows = core::ReadRegGroup("Preferences", "Messages", "Confirmation");
    QStringList variables;
    for (const auto& row : rows) variables << row.first;
    // "Ärger" sorts after "~tilde", so an upper bound made from "~" would lose it. The walk has to
    // be limited by the group's keys and not by a supposed last variable name.
    EXPECT_EQ(variables, (QStringList{"Alpha", "Zeta", "~tilde", "Ärger"}));
    EXPECT_EQ(rows.front().second, "FALSE");
    // The walk works on the shared settings table, so a range left on it would hide the rows of
    // other groups from later lookups.
    EXPECT_FALSE(table->HasRange());
    EXPECT_TRUE(core::ReadRegGroup("Preferences", "Messages", "Nothing").isEmpty());
}

TEST_F(SettingsFixture, a_failed_post_reaches_the_caller_and_leaves_the_table_browsing) {
    core::WriteRegString("P", "K", "G", "Kept", "old");
    // Makes the next write fail; 0 switches the failure off again, as the successful write further
    // down shows.
    db::testing::FailNthWrite(1);
    EXPECT_THROW(core::WriteRegString("P", "K", "G", "Kept", "new"), db::EDBEngineError);
    db::testing::FailNthWrite(0);
    // The failed edit must not stay open: the table has to be back in browse state with the old
    // value before the next read or write uses it.
    EXPECT_EQ(table->State(), db::DataSetState::dsBrowse);
    EXPECT_EQ(core::ReadRegString("P", "K", "G", "Kept", "dflt"), "old");
    core::WriteRegString("P", "K", "G", "Kept", "newer");
    EXPECT_EQ(core::ReadRegString("P", "K", "G", "Kept", "dflt"), "newer");
}

TEST_F(SettingsFixture, without_an_open_settings_table_the_table_error_reaches_the_caller) {
    table->Close();
    EXPECT_THROW(core::ReadRegString("P", "K", "G", "V", "d"), db::EDBEngineError);
    // A closed table and no table at all are two different states, and both must surface as the
    // same exception type, one shown with a read and the other with a write.
    core::SetSettingsTable(nullptr);
    EXPECT_THROW(core::WriteRegString("P", "K", "G", "V", "d"), db::EDBEngineError);
}

TEST_F(SettingsFixture, the_row_writer_works_on_any_table_of_the_settings_layout) {
    // The settings-table editor writes through its own table object on the same file.
    db::Table other;
    other.SetDatabaseName(Path());
    other.SetTableName("registry.db");
    other.SetIndexFieldNames("Section;Key1;Key2;Variable");
    other.Open();
    core::WriteSettingsRow(other, "Wizards", "Shortcut", "Control", "Folder", "/home/user");
    // The installed table is refreshed first so that it picks up the row written through the other
    // table object.
    table->Refresh();
    EXPECT_EQ(core::ReadRegString("Wizards", "Shortcut", "Control", "Folder", "d"), "/home/user");
}

/// Another program writing the same row of the settings table inside this write's steps,
/// played by a second table object on the file whose work lands from this table's events:
/// before the insert (the lookup has just missed the row) or before the edit (the lookup
/// has just found it).
class SettingsRowRace : public SettingsFixture {
protected:
    // The base set-up comes first because it creates the folder and the table file that the second
    // object opens.
    void SetUp() override {
        SettingsFixture::SetUp();
        other.SetDatabaseName(Path());
        other.SetTableName(core::kSettingsTableName);
        other.Open();
    }
    void TearDown() override {
        other.Close();
        SettingsFixture::TearDown();
    }

    // Goes through the same row writer, so the competing row is complete with a matching CRC and
    // the outcome can't be blamed on a damaged row.
    void otherWrites(const QString& value) {
        core::WriteSettingsRow(other, "Preferences", "QuickSearch", "Index", "Delimiters", value);
    }
    void otherDeletes(const QString& variable = QStringLiteral("Delimiters")) {
        // The row to delete may have been written through the other table object, so this one is
        // refreshed before the lookup. A failed ASSERT leaves only this helper, not the test that
        // called it.
        other.Refresh();
        ASSERT_TRUE(other.FindKey({"Preferences", "QuickSearch", "Index", variable}));
        other.Delete();
    }

    db::Table other;
};

TEST_F(SettingsRowRace, a_row_another_program_inserts_or_deletes_between_lookup_and_write_takes_this_writes_value) {
    struct Case {
        const char* name;
        bool rowBefore;           ///< the row exists before this write starts
        int insertsBeforeInsert;  ///< times the other program inserts the row as this one is about to
        int deletesBeforeEdit;    ///< times the other program deletes the row as this one is about to edit it
    };
    // The last case takes the longest path: the row is found but deleted before the edit, the new
    // lookup misses it, the insert is beaten by the other program, the row is found again and
    // deleted again, and the next insert goes through.
    static const Case cases[] = {
        {"the other inserts the new row first", false, 1, 0},
        {"the other deletes the found row first", true, 0, 1},
        {"the other inserts the new row, then deletes it", false, 1, 1},
        {"the other deletes the found row, inserts it again, deletes it again", true, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rowBefore) otherWrites("before");
        // Working copies count down how often the other program still interferes. With a count at
        // 0 the hook does nothing, which lets the write finish in the end.
        int inserts = c.insertsBeforeInsert;
        int deletes = c.deletesBeforeEdit;
        table->BeforeInsert = [&](db::Table&) {
            if (inserts == 0) return;
            --inserts;
            otherWrites("theirs");
        };
        table->BeforeEdit = [&](db::Table&) {
            if (deletes == 0) return;
            --deletes;
            otherDeletes();
        };
        EXPECT_NO_THROW(core::WriteRegString("Preferences", "QuickSearch", "Index", "Delimiters", "mine"));
        table->BeforeInsert = nullptr;
        table->BeforeEdit = nullptr;
        // Both counts at zero prove that every planned collision took place; otherwise a case
        // could pass without any race.
        EXPECT_EQ(inserts, 0);
        EXPECT_EQ(deletes, 0);
        EXPECT_EQ(table->State(), db::DataSetState::dsBrowse);
        EXPECT_EQ(table->FieldByName("Value")->AsString(), "mine");  // positioned on the row written
        // Exactly one row with this write's value and CRC: neither a duplicate nor the other
        // program's "theirs" may remain.
        EXPECT_EQ(Rows(), QStringList{QStringLiteral("Preferences|QuickSearch|Index|Delimiters=mine#%1")
                                          .arg(core::RegCRC32("mine"))});
        EXPECT_EQ(core::ReadRegString("Preferences", "QuickSearch", "Index", "Delimiters", "dflt"), "mine");
        // Empties the group, so that the next case starts without the row unless it asks for one.
        core::DeleteRegGroup("Preferences", "QuickSearch", "Index");
    }
}

TEST_F(SettingsRowRace, inside_a_transaction_the_refused_insert_undoes_nothing_written_before_it) {
    db::Database database;
    database.SetDatabaseName("SettingsRace");
    database.SetDirectory(Path());
    database.Open();
    // This table is opened through the database's name and not through the folder path, so its
    // writes belong to the transaction below, while the other program's table stays outside it.
    db::Table mine;
    mine.SetDatabaseName("SettingsRace");
    mine.SetTableName(core::kSettingsTableName);
    mine.Open();
    bool raced = false;
    {
        db::Transaction transaction(database);
        core::WriteSettingsRow(mine, "Preferences", "QuickSearch", "Index", "Alpha", "written before");
        // the race is on the next row
        mine.BeforeInsert = [&](db::Table&) {
            // exchange returns the former value: false at the first insert, which lets the race
            // happen, and true from then on, so a repeated insert is left alone.
            if (std::exchange(raced, true)) return;
            otherWrites("theirs");
        };
        EXPECT_NO_THROW(core::WriteSettingsRow(mine, "Preferences", "QuickSearch", "Index", "Delimiters", "mine"));
        EXPECT_TRUE(raced);
        transaction.Commit();
    }
    mine.BeforeInsert = nullptr;
    // "Alpha" must survive although a later insert in the same transaction was refused; handling
    // the refusal by rolling back would lose it.
    EXPECT_EQ(Rows(), (QStringList{
                          QStringLiteral("Preferences|QuickSearch|Index|Alpha=written before#%1").arg(core::RegCRC32("written before")),
                          QStringLiteral("Preferences|QuickSearch|Index|Delimiters=mine#%1").arg(core::RegCRC32("mine")),
                      }));
}

TEST_F(SettingsRowRace, a_row_that_never_stays_put_ends_the_write_with_the_table_error_after_a_few_tries) {
    // The other program inserts the row whenever this one is about to and deletes it
    // whenever this one is about to edit it: the write gives up instead of going on forever.
    int rounds = 0;
    table->BeforeInsert = [&](db::Table&) {
        ++rounds;
        otherWrites("theirs");
    };
    table->BeforeEdit = [&](db::Table&) { otherDeletes(); };
    EXPECT_THROW(core::WriteRegString("Preferences", "QuickSearch", "Index", "Delimiters", "mine"), db::EDBEngineError);
    table->BeforeInsert = nullptr;
    table->BeforeEdit = nullptr;
    // At least two rounds show that the write tried again, and at most ten that the tries are
    // bounded. The exact number is left open.
    EXPECT_GE(rounds, 2);
    EXPECT_LE(rounds, 10);
    EXPECT_EQ(table->State(), db::DataSetState::dsBrowse);
    // With the hooks gone the same write succeeds, so giving up leaves nothing behind that blocks
    // the row.
    core::WriteRegString("Preferences", "QuickSearch", "Index", "Delimiters", "mine");
    EXPECT_EQ(core::ReadRegString("Preferences", "QuickSearch", "Index", "Delimiters", "dflt"), "mine");
}

TEST_F(SettingsRowRace, deleting_a_group_passes_over_a_row_another_program_deleted_first) {
    for (const char* v : {"A", "B", "C"}) core::WriteRegString("Preferences", "QuickSearch", "Index", v, "x");
    QStringList theirs;
    table->BeforeDelete = [&](db::Table& t) {
        // The event comes while the table stands on the row about to be deleted, so its current
        // Variable tells which one that is.
        const QString variable = t.FieldByName("Variable")->AsString();
        if (variable != "B") return;
        theirs << variable;
        otherDeletes(variable);
    };
    EXPECT_NO_THROW(core::DeleteRegGroup("Preferences", "QuickSearch", "Index"));
    table->BeforeDelete = nullptr;
    // One entry means the deletion came to "B" once and moved on, and the empty table shows that
    // it still reached "C".
    EXPECT_EQ(theirs, QStringList{"B"});
    EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(SettingsFixture, per_user_settings_answer_defaults_when_missing_and_create_keys_on_write) {
    // Nothing has been written yet under the temporary root, so these reads must answer the
    // defaults they are given.
    EXPECT_EQ(core::ReadWinRegString("Paths", "LibraryPath", "dflt"), "dflt");
    EXPECT_EQ(core::ReadWinRegInt("Favorites", "Count", 3), 3);
    EXPECT_TRUE(core::ReadWinRegBool("Preferences", "ShowStartupWizard", true));
    EXPECT_FALSE(core::OpenWinRegKey("NoSuchSection"));

    EXPECT_TRUE(core::WriteWinRegBool("Preferences", "ShowStartupWizard", false));
    EXPECT_TRUE(core::WriteWinRegInt("Favorites", "Count", 2));
    EXPECT_TRUE(core::WriteWinRegString("Favorites", "Name1", "Home"));
    // The defaults in these reads differ from what was written, so a value that was not stored
    // would show up.
    EXPECT_FALSE(core::ReadWinRegBool("Preferences", "ShowStartupWizard", true));
    EXPECT_EQ(core::ReadWinRegInt("Favorites", "Count", 0), 2);
    EXPECT_EQ(core::ReadWinRegString("Favorites", "Name1", ""), "Home");
    // A value of another type answers the default.
    EXPECT_EQ(core::ReadWinRegInt("Favorites", "Name1", -5), -5);
    EXPECT_TRUE(core::OpenWinRegKey("Favorites"));
    core::CloseWinRegKey();
}

}  // namespace
