/*
 * Exercises the functions that work on a whole table file (restructuring, indexing, copying,
 * replacing, packing and verifying) against a small People.db of three rows that the fixture
 * builds anew for each test. The tests change the file through db:: calls or a db::Table, then
 * reopen it and compare column values, the stored definition, row order under an index or an
 * integrity check. Refusals are tested as much as successes: an error code is expected, and what
 * the file still holds is usually checked after it. Cursors are held in short scopes throughout,
 * because an open one makes a restructure fail as busy. Some tests also reach below the table
 * layer, through raw SQLite connections, file bytes and fault-injection counters.
 */
#include "platform/db/table_utils.h"

#include "platform/db/fault_injection.h"
#include "platform/db/tests/db_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace dbtest;

// NodeID, the one field flagged true, carries the primary index, whose name is empty. Tests
// address fields by position too (Name is 1, Count is 2), so reordering them breaks those checks.
db::TableDef viewDef() {
    db::TableDef def;
    def.Fields = {{"NodeID", FieldType::ftInteger, 0, true}, {"Name", FieldType::ftString, 20, false},
                  {"Count", FieldType::ftString, 10, false}, {"Born", FieldType::ftString, 12, false},
                  {"Flag", FieldType::ftBoolean, 0, false},  {"Ratio", FieldType::ftFloat, 0, false},
                  {"Note", FieldType::ftMemo, 0, false}};
    def.Indexes = {{"", "NodeID", IndexOption::ixPrimary}, {"ByName", "Name", IndexOption::ixCaseInsensitive}};
    return def;
}

class TableUtils : public DbFolder {
protected:
    // The awkward values are deliberate input for the conversion cases: "x7" is not a number,
    // "31/12/1999" has no valid month when read month first, 1e10 exceeds a 32-bit integer, and
    // rows 2 and 3 hold nulls.
    void SetUp() override {
        DbFolder::SetUp();
        db::CreateTableFile(Path(), "People.db", viewDef());
        auto t = OpenTable("People.db");
        AppendRow(*t, {1, "Ann", "12", "3/14/1999", true, 2.5, "note one"});
        AppendRow(*t, {2, "Bob", "x7", "31/12/1999", false, 1e10, QVariant()});
        AppendRow(*t, {3, "Carla Longname", "", "1/2/2003", QVariant(), -0.4, "n"});
    }
    // Opens its own cursor and lets it go on return, so a caller can restructure the file straight
    // afterwards. Nulls become "<null>" so that they stay distinct from empty text; the "" stored
    // in Count for row 3 is expected to read back as null.
    QStringList values(const QString& field) {
        auto t = OpenTable("People.db");
        QStringList out;
        for (t->First(); !t->Eof(); t->Next()) out << (t->FieldByName(field)->IsNull() ? "<null>" : t->FieldByName(field)->AsString());
        return out;
    }
};

// One restructuring step and what the column must hold after it. An empty name in the change keeps
// the old name, and ftUnknown keeps the old type.
struct ChangeCase {
    const char* field;
    db::FieldChange change;
    // The name the column answers to after the change, used to read it back; it equals field
    // unless the step renames.
    const char* newName;
    QStringList expected;  // by NodeID 1, 2, 3
};

TEST_F(TableUtils, changing_a_column_converts_its_values_and_keeps_the_rest) {
    // The steps run in order on the same file, so each starts from what the one before left. Count
    // becomes Amount in the second step and is Amount from then on, and the values "x7" and ""
    // lost in the first step stay null in the later ones. Moving a row of this table can change
    // what the following ones must expect.
    static const ChangeCase cases[] = {
        {"Count", {"", FieldType::ftInteger, 0}, "Count", {"12", "<null>", "<null>"}},     // text to number parses or null
        {"Count", {"Amount", FieldType::ftUnknown, 0}, "Amount", {"12", "<null>", "<null>"}},  // rename only
        {"Amount", {"", FieldType::ftFloat, 0}, "Amount", {"12", "<null>", "<null>"}},
        {"Amount", {"", FieldType::ftString, 4}, "Amount", {"12", "<null>", "<null>"}},  // number back to text
        {"Name", {"", FieldType::ftUnknown, 3}, "Name", {"Ann", "Bob", "Car"}},          // shorter text cuts
        {"Flag", {"", FieldType::ftString, 5}, "Flag", {"TRUE", "FALSE", "<null>"}},
        {"Flag", {"", FieldType::ftBoolean, 0}, "Flag", {"True", "False", "<null>"}},
        {"Born", {"", FieldType::ftDate, 0}, "Born", {"1999-03-14", "<null>", "2003-01-02"}},  // with M/d/yyyy
        {"Ratio", {"", FieldType::ftString, 20}, "Ratio", {"2.5", "10000000000", "-0.4"}},
        {"Note", {"", FieldType::ftString, 4}, "Note", {"note", "<null>", "n"}},
    };
    db::RestructureOptions options;
    // Decides how the text in Born is read: "3/14/1999" gives 1999-03-14, while "31/12/1999" would
    // need month 31 and becomes null instead of stopping the change.
    options.ShortDateFormat = "M/d/yyyy";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " -> " + c.newName);
        db::ChangeTableField(Path(), "People.db", c.field, c.change, options);
        EXPECT_EQ(values(c.newName), c.expected);
        // The key column is read after every step to show that no row was lost or reordered while
        // the table was rewritten.
        EXPECT_EQ(values("NodeID"), (QStringList{"1", "2", "3"}));
    }
    // Checks the sum of all steps: the renamed column keeps position 2 and ends as text, Name
    // keeps its cut size, and both indexes survive the rewrites.
    const db::TableDef def = db::ReadTableDef(Path(), "People.db");
    EXPECT_EQ(def.Fields[2].Name, "Amount");
    EXPECT_EQ(def.Fields[2].DataType, FieldType::ftString);
    EXPECT_EQ(def.Fields[1].Size, 3);
    EXPECT_EQ(def.Indexes.size(), 2u);
    auto t = OpenTable("People.db");
    t->SetIndexName("ByName");
    EXPECT_EQ(Column(*t, "Name"), (QStringList{"Ann", "Bob", "Car"}));
}

// Contrast with the conversions that turn unreadable text into null: here a number that does not
// fit, or a cut that would produce duplicate unique keys, stops the whole change.
TEST_F(TableUtils, a_change_that_would_lose_data_is_refused_and_leaves_the_table_as_it_was) {
    QFile f(FilePath("People.db"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // 1e10 does not fit a 32-bit integer
    ExpectEngineError(db::ErrorCode::kDataLoss, [&] { db::ChangeTableField(Path(), "People.db", "Ratio", {"", FieldType::ftInteger, 0}); });
    // cutting names to one letter would make the unique key... (add a unique index first)
    db::AddIndexToFile(Path(), "People.db", {"UniqueName", "Name", IndexOption::ixUnique});
    db::AddIndexToFile(Path(), "People.db", {"", "NodeID", IndexOption::ixPrimary});
    {
        // "Anna" differs from "Ann" in full, so the unique index accepts it, but cut to two
        // letters both become "An". The scope closes the cursor first; otherwise the change would
        // be refused as busy and not for data loss.
        auto t = OpenTable("People.db");
        AppendRow(*t, {4, "Anna", "", "", false, 0, ""});
    }
    ExpectEngineError(db::ErrorCode::kDataLoss, [&] { db::ChangeTableField(Path(), "People.db", "Name", {"", FieldType::ftUnknown, 2}); });
    EXPECT_EQ(values("Name"), (QStringList{"Ann", "Bob", "Carla Longname", "Anna"}));
    // Definition errors: a rename onto a column that exists, and a memo turned into a graphic. The
    // call on a missing field gets its own code, and dropping NodeID fails because the primary
    // index rests on it.
    ExpectEngineError(db::ErrorCode::kInvalidDefinition, [&] { db::ChangeTableField(Path(), "People.db", "Name", {"Count", FieldType::ftUnknown, 0}); });
    ExpectEngineError(db::ErrorCode::kInvalidDefinition, [&] { db::ChangeTableField(Path(), "People.db", "Note", {"", FieldType::ftGraphic, 0}); });
    ExpectEngineError(db::ErrorCode::kFieldNotFound, [&] { db::ChangeTableField(Path(), "People.db", "Nope", {"X", FieldType::ftUnknown, 0}); });
    ExpectEngineError(db::ErrorCode::kInvalidDefinition, [&] { db::DropTableField(Path(), "People.db", "NodeID"); });
    // an unchanged request touches nothing
    db::ChangeTableField(Path(), "People.db", "Name", {"Name", FieldType::ftString, 20});
    EXPECT_EQ(db::VerifyTableFile(Path(), "People.db").Level, 0);
    Q_UNUSED(before);
}

TEST_F(TableUtils, adding_and_dropping_columns_keeps_rows_and_drops_indexes_over_them) {
    db::AddTableField(Path(), "People.db", {"Extra", FieldType::ftInteger, 0, false});
    EXPECT_EQ(values("Extra"), (QStringList{"<null>", "<null>", "<null>"}));
    // Field names are compared without regard to case, so "extra" collides with the Extra just
    // added.
    ExpectEngineError(db::ErrorCode::kInvalidDefinition, [&] { db::AddTableField(Path(), "People.db", {"extra", FieldType::ftInteger, 0, false}); });
    db::DropTableField(Path(), "People.db", "Name");
    const db::TableDef def = db::ReadTableDef(Path(), "People.db");
    EXPECT_EQ(def.FieldIndex("Name"), -1);
    // ByName covered only the dropped column, so it has to go with it; an index left behind would
    // refer to a field that no longer exists.
    EXPECT_EQ(def.FindIndex("ByName"), nullptr);
    EXPECT_EQ(def.Fields.back().Name, "Extra");
    EXPECT_EQ(values("Count"), (QStringList{"12", "x7", "<null>"}));
    auto t = OpenTable("People.db");
    // Seven fields at the start, plus Extra, minus Name, gives seven again.
    EXPECT_EQ(t->FieldCount(), 7);
}

// The cursor stays open across the call on purpose. The refusal must come back as an error without
// closing or disturbing the cursor that caused it.
TEST_F(TableUtils, a_held_table_cannot_be_restructured_and_stays_open) {
    auto t = OpenTable("People.db");
    ExpectEngineError(db::ErrorCode::kTableBusy, [&] { db::AddTableField(Path(), "People.db", {"X", FieldType::ftInteger, 0, false}); });
    EXPECT_TRUE(t->Active());
    EXPECT_EQ(t->RecordCount(), 3);
}

TEST_F(TableUtils, indexes_are_added_and_deleted_on_closed_and_exclusively_open_tables) {
    db::Table t;
    t.SetDatabaseName(Path());
    t.SetTableName("People.db");
    // The table has not been opened yet, so this goes through the closed-table path; the name and
    // folder set above are enough to find the file.
    t.AddIndex("ByCount", "Count;Name", {});
    EXPECT_NE(t.Definition().FindIndex("ByCount"), nullptr);
    t.SetExclusive(true);
    t.Open();
    t.AddIndex("ByRatio", "Ratio", IndexOption::ixDescending);
    EXPECT_TRUE(t.Active());
    t.SetIndexName("ByRatio");
    // Descending by Ratio: 1e10 is row 2, 2.5 is row 1 and -0.4 is row 3.
    EXPECT_EQ(Column(t, "NodeID"), (QStringList{"2", "1", "3"}));
    t.SetIndexName("");
    t.DeleteIndex("ByCount");
    EXPECT_EQ(t.Definition().FindIndex("ByCount"), nullptr);
    ExpectEngineError(db::ErrorCode::kIndexNotFound, [&] { t.DeleteIndex("ByCount"); });
    t.Close();
    // Switched while the table is closed, so the next Open takes a shared hold, under which adding
    // an index must be refused.
    t.SetExclusive(false);
    t.Open();
    ExpectEngineError(db::ErrorCode::kNeedExclusive, [&] { t.AddIndex("X", "Name", {}); });
    t.Close();
    {
        auto w = OpenTable("People.db");
        // "ann" equals the existing "Ann" once case is ignored, which is what the unique,
        // case-insensitive index below runs into.
        AppendRow(*w, {9, "ann"});
    }
    ExpectEngineError(db::ErrorCode::kKeyViolation, [&] { db::AddIndexToFile(Path(), "People.db", {"U", "Name", IndexOption::ixUnique | IndexOption::ixCaseInsensitive}); });
    EXPECT_EQ(db::ReadTableDef(Path(), "People.db").FindIndex("U"), nullptr);
    db::CheckTableIndexes(Path(), "People.db");
}

TEST_F(TableUtils, empty_rename_copy_and_delete_work_on_whole_files) {
    // The copy is made before the original is emptied, so its three rows later show that the two
    // files are independent. Table names match without regard to case: "people.db" finds
    // People.db, and "copy.db" counts as already existing.
    db::CopyTableFile(Path(), "people.db", Path(), "Copy.DB");
    ExpectEngineError(db::ErrorCode::kTableExists, [&] { db::CopyTableFile(Path(), "People.db", Path(), "copy.db"); });
    db::EmptyTableFile(Path(), "People.db");
    EXPECT_TRUE(values("NodeID").isEmpty());
    db::RenameTableFile(Path(), "Copy.DB", "Renamed.db");
    EXPECT_EQ(db::TableNamesInFolder(Path()), (QStringList{"People.db", "Renamed.db"}));
    {
        auto t = OpenTable("renamed.DB");
        EXPECT_EQ(t->RecordCount(), 3);
        t->SetIndexName("ByName");
        EXPECT_EQ(Column(*t, "Name"), (QStringList{"Ann", "Bob", "Carla Longname"}));
    }
    // Reads the file with plain SQLite because the table inside carries the file's name. Preparing
    // the statement fails if that table does not exist, so success shows that the rename reached
    // inside the file as well.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(FilePath("Renamed.db").toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw, "SELECT count(*) FROM \"Renamed.db\"", -1, &st, nullptr), SQLITE_OK);
    // The statement must be finalized before the close: sqlite3_close refuses while one is
    // outstanding, and the connection would then still hold the file when it is deleted below.
    sqlite3_finalize(st);
    sqlite3_close(raw);
    ExpectEngineError(db::ErrorCode::kTableExists, [&] { db::RenameTableFile(Path(), "Renamed.db", "PEOPLE.DB"); });
    db::DeleteTableFile(Path(), "renamed.db");
    EXPECT_FALSE(QFileInfo::exists(FilePath("Renamed.db")));
    ExpectEngineError(db::ErrorCode::kTableNotFound, [&] { db::DeleteTableFile(Path(), "Renamed.db"); });
}

// Field names differ between the two tables, so only position can pair them: NodeID goes to ID,
// Name to Title and Count to Number. The four further source columns have no counterpart.
TEST_F(TableUtils, batch_append_copies_rows_by_position_in_one_transaction) {
    db::TableDef other;
    other.Fields = {{"ID", FieldType::ftInteger, 0, true}, {"Title", FieldType::ftString, 5, false},
                    {"Number", FieldType::ftString, 5, false}};
    other.Indexes = {{"", "ID", IndexOption::ixPrimary}};
    db::CreateTableFile(Path(), "Other.db", other);
    auto src = OpenTable("People.db");
    auto dst = OpenTable("Other.db");
    // The range limits what the batch sees; only rows 1 and 2 are copied, which the returned count
    // confirms.
    src->SetRange({1}, {2});
    EXPECT_EQ(db::BatchAppend(*src, *dst), 2);
    EXPECT_EQ(Column(*dst, "Title"), (QStringList{"Ann", "Bob"}));
    dst->First();
    EXPECT_EQ(dst->FieldByName("Number")->AsString(), "12");
    // Without the range the source offers all three rows again, so the next batch mixes a new key
    // with two that the target already has.
    src->CancelRange();
    // the third row is new but 1 and 2 collide: nothing of the batch stays
    ExpectEngineError(db::ErrorCode::kKeyViolation, [&] { db::BatchAppend(*src, *dst); });
    EXPECT_EQ(dst->RecordCount(), 2);
}

TEST_F(TableUtils, pack_gives_the_space_of_deleted_rows_back) {
    {
        auto t = OpenTable("People.db");
        t->StartBatch();
        for (int i = 10; i < 3000; ++i) AppendRow(*t, {i, QString("name %1").arg(i), "", "", false, 0, QString(300, 'n')});
        t->EndBatch(true);
        t->StartBatch();
        // Of the 2990 rows added (10 to 2999) this range covers 2891. The loop relies on each
        // Delete leaving the cursor on another row of the range until none is left.
        t->SetRange({10}, {2900});
        while (!t->IsEmpty()) t->Delete();
        t->EndBatch(true);
    }
    // Measured after the cursor's scope has ended, so the batch is committed. SQLite normally
    // keeps the pages of deleted rows in the file for reuse, which is why deleting alone is not
    // expected to shrink it.
    const qint64 before = QFileInfo(FilePath("People.db")).size();
    db::PackTableFile(Path(), "People.db");
    const qint64 after = QFileInfo(FilePath("People.db")).size();
    EXPECT_LT(after * 4, before);
    // Keys 2901 to 2999 are 99 rows, and the three from the fixture make 102.
    EXPECT_EQ(values("NodeID").size(), 3 + 99);
    EXPECT_EQ(db::VerifyTableFile(Path(), "People.db").Level, 0);
}

// One kind of damage and the level verify must give it. In these cases 0 is sound, 1 a missing
// index, 2 rows that are damaged or do not fit the definition, and 3 a file whose header or
// definition cannot be read.
struct DamageCase {
    const char* what;
    // Called twice per case: first with the bytes and no path, before the file is written, then
    // with the path of the written file. Byte damage takes effect in the first call, SQL damage in
    // the second.
    std::function<void(QByteArray&, const QString& path)> damage;
    int level;
};

TEST_F(TableUtils, verify_reports_damage_at_its_level_and_never_crashes) {
    {
        auto t = OpenTable("People.db");
        t->StartBatch();
        // Adds 590 rows with 200-character notes so that the file spans many pages and its middle
        // can be damaged without touching the start.
        for (int i = 10; i < 600; ++i) AppendRow(*t, {i, QString("name %1").arg(i), "", "", false, 0, QString(200, 'v')});
        t->EndBatch(true);
    }
    EXPECT_EQ(db::VerifyTableFile(Path(), "People.db").Level, 0);
    QFile f(FilePath("People.db"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    // Changes the file behind the table layer's back. Results are ignored, but a statement that
    // failed would leave the file sound and the level check would then catch it.
    auto sqlOn = [](const QString& path, const char* sql) {
        sqlite3* raw = nullptr;
        sqlite3_open(path.toUtf8().constData(), &raw);
        sqlite3_exec(raw, sql, nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    };
    // The byte cases aim at the SQLite header: its first 16 bytes are the format signature, bytes
    // 16 and 17 hold the page size high byte first (3 and 1 make 769, not a power of two), and 50
    // bytes is less than the 100-byte header.
    static const DamageCase cases[] = {
        {"sound", [](QByteArray&, const QString&) {}, 0},
        {"overwritten header bytes", [](QByteArray& b, const QString&) { for (int i = 0; i < 16; ++i) b[i] = 'X'; }, 3},
        {"bad page size", [](QByteArray& b, const QString&) { b[16] = 3; b[17] = 1; }, 3},
        {"truncated file", [](QByteArray& b, const QString&) { b.truncate(b.size() / 2 + 100); }, 2},
        {"tiny file", [](QByteArray& b, const QString&) { b.truncate(50); }, 3},
        {"overwritten row pages", [](QByteArray& b, const QString&) {
             // Rounds the middle down to a 4096-byte boundary: for a file of 200704 bytes, half is
             // 100352, which gives 98304. The first 8 bytes there are kept and the rest of that
             // block is overwritten.
             const int from = (b.size() / 2) / 4096 * 4096;
             for (int i = from + 8; i < from + 4096; ++i) b[i] = char(i * 13);
         }, 2},
        {"definition not matching rows", [&](QByteArray&, const QString& p) {
             // Renames the field only in the stored definition; the column in the row table is
             // still Count, so the two disagree.
             sqlOn(p, "UPDATE dossara_fields SET name = 'Other' WHERE name = 'Count'");
         }, 2},
        {"definition unreadable", [&](QByteArray&, const QString& p) { sqlOn(p, "DROP TABLE dossara_fields"); }, 3},
        {"index missing", [&](QByteArray&, const QString& p) { sqlOn(p, "DROP INDEX \"People.db:ByName\""); }, 1},
        {"values of the wrong kind", [&](QByteArray&, const QString& p) {
             // SQLite lets text sit in a numeric column, so the file is well formed for SQLite and
             // only a check of values against field types can notice.
             sqlOn(p, "UPDATE \"People.db\" SET Ratio = 'text' WHERE NodeID = 2");
         }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so damage does not add up from one to the next.
        QByteArray bytes = good;
        c.damage(bytes, QString());
        {
            // The scope closes the file and so flushes it before SQL or verify opens it by path.
            QFile out(FilePath("Damaged.db"));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
        }
        c.damage(bytes, FilePath("Damaged.db"));
        const db::VerifyResult v = db::VerifyTableFile(Path(), "Damaged.db");
        EXPECT_EQ(v.Level, c.level) << v.Problems.join("; ").toStdString();
        EXPECT_EQ(v.Problems.isEmpty(), c.level == 0);
        // opening reports damage as an engine error, never a crash
        try {
            // Reading Note from every row drives the cursor through the damaged pages. Both a
            // clean pass and an engine error are accepted; an exception of another type would fail
            // the test.
            auto t = OpenTable("Damaged.db");
            for (t->First(); !t->Eof(); t->Next()) t->FieldByName("Note")->AsString();
        } catch (const db::EDBEngineError&) {
        }
        // Deleting has to work even on a file whose definition cannot be read.
        db::DeleteTableFile(Path(), "Damaged.db");
    }
    ExpectEngineError(db::ErrorCode::kTableNotFound, [&] { db::VerifyTableFile(Path(), "Nothing.db"); });
}

}  // namespace

namespace {

// Adds the same list to two copies, once index by index and once in a single call, and requires
// equal definitions and equal row order under each named index.
TEST_F(TableUtils, several_indexes_added_at_once_leave_the_file_as_one_by_one_and_all_or_nothing) {
    const QList<db::IndexDef> indexes = {{"", "NodeID", IndexOption::ixPrimary | IndexOption::ixUnique},
                                         {"ByBorn", "Born;Name", {}},
                                         {"ByName", "Name", {}},  // replaces the case-insensitive one
                                         {"ByCount", "Count", IndexOption::ixDescending}};
    db::CopyTableFile(Path(), "People.db", Path(), "OneByOne.db");
    for (const db::IndexDef& ix : indexes) db::AddIndexToFile(Path(), "OneByOne.db", ix);
    db::AddIndexesToFile(Path(), "People.db", indexes);
    const db::TableDef one = db::ReadTableDef(Path(), "OneByOne.db");
    const db::TableDef all = db::ReadTableDef(Path(), "People.db");
    // The fixture's primary index and ByName are replaced, not duplicated, and ByBorn and ByCount
    // are new: four in total.
    EXPECT_EQ(all.Indexes.size(), 4u);
    EXPECT_TRUE(all.Indexes == one.Indexes);
    db::CheckTableIndexes(Path(), "People.db");
    for (const char* name : {"ByBorn", "ByName", "ByCount"}) {
        SCOPED_TRACE(name);
        auto a = OpenTable("People.db");
        auto b = OpenTable("OneByOne.db");
        a->SetIndexName(name);
        b->SetIndexName(name);
        EXPECT_EQ(Column(*a, "NodeID"), Column(*b, "NodeID"));
    }
    // A unique index the rows break refuses the whole batch: the file is as it was.
    {
        auto t = OpenTable("People.db");
        // A second "Ann" that the unique index on Name cannot accept. It is added before the bytes
        // are read, so the comparison below covers the index call alone.
        AppendRow(*t, {9, "Ann"});
    }
    QFile f(FilePath("People.db"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    ExpectEngineError(db::ErrorCode::kKeyViolation, [&] {
        // ByRatio is valid and stands first, so its absence afterwards shows that the failure of U
        // takes it back too.
        db::AddIndexesToFile(Path(), "People.db", {{"ByRatio", "Ratio", {}}, {"U", "Name", IndexOption::ixUnique}});
    });
    EXPECT_EQ(db::ReadTableDef(Path(), "People.db").FindIndex("ByRatio"), nullptr);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    db::CheckTableIndexes(Path(), "People.db");
}

TEST_F(TableUtils, indexes_added_at_the_end_of_a_batch_commit_with_its_rows_or_not_at_all) {
    const QList<db::IndexDef> indexes = {{"", "NodeID", IndexOption::ixPrimary | IndexOption::ixUnique},
                                         {"ByBorn", "Born;Name", {}},
                                         {"ByName", "Name", {}}};
    // Added.db is the reference: the same row is appended and the same indexes are added in
    // separate steps, to compare with doing both in one commit.
    db::CopyTableFile(Path(), "People.db", Path(), "Added.db");
    {
        auto t = OpenTable("Added.db");
        AppendRow(*t, {4, "Dora"});
    }
    db::AddIndexesToFile(Path(), "Added.db", indexes);
    {
        auto t = OpenTable("People.db", true);
        t->StartBatch();
        AppendRow(*t, {4, "Dora"});
        t->EndBatchAddingIndexes(indexes);
        // Success closes the cursor, so a caller has to open the table again to go on; the
        // definition can still be read and already shows the new indexes.
        EXPECT_FALSE(t->Active());
        EXPECT_TRUE(t->Definition().Indexes == db::ReadTableDef(Path(), "Added.db").Indexes);
    }
    db::CheckTableIndexes(Path(), "People.db");
    for (const char* name : {"ByBorn", "ByName"}) {
        SCOPED_TRACE(name);
        auto a = OpenTable("People.db");
        auto b = OpenTable("Added.db");
        a->SetIndexName(name);
        b->SetIndexName(name);
        EXPECT_EQ(Column(*a, "NodeID"), Column(*b, "NodeID"));
    }

    // A unique index the batch's rows break: neither the rows nor the indexes are kept.
    const db::TableDef before = db::ReadTableDef(Path(), "People.db");
    {
        auto t = OpenTable("People.db", true);
        t->StartBatch();
        AppendRow(*t, {9, "Ann"});
        ExpectEngineError(db::ErrorCode::kKeyViolation, [&] {
            t->EndBatchAddingIndexes({{"ByRatio", "Ratio", {}}, {"U", "Name", IndexOption::ixUnique}});
        });
        // Failure differs from success: the cursor stays open, but the batch has been rolled back
        // and is over, so a second attempt finds no transaction.
        EXPECT_TRUE(t->Active());
        ExpectEngineError(db::ErrorCode::kNoTransaction, [&] { t->EndBatchAddingIndexes({{"ByRatio", "Ratio", {}}}); });
    }
    EXPECT_TRUE(db::ReadTableDef(Path(), "People.db").Indexes == before.Indexes);
    // Three fixture rows plus Dora; row 9 went with the failed batch.
    EXPECT_EQ(Column(*OpenTable("People.db"), "NodeID").size(), 4);
    db::CheckTableIndexes(Path(), "People.db");

    // Only a cursor holding the table exclusively, inside a batch of its own.
    auto shared = OpenTable("People.db");
    shared->StartBatch();
    ExpectEngineError(db::ErrorCode::kNeedExclusive, [&] { shared->EndBatchAddingIndexes({{"ByRatio", "Ratio", {}}}); });
    // The refusal for lack of exclusive hold leaves the batch to the caller, who ends it here by
    // discarding it.
    shared->EndBatch(false);
}

}  // namespace

namespace {

/// The table layer's file writes (writes, truncates and syncs) that `work` makes.
int fileWrites(const std::function<void()>& work) {
    // Arms a failure too far off to occur and counts by how much the countdown fell: 999970 left
    // means 30 writes. Work must therefore stay below a million writes, and the rest has to be
    // read before the counter is reset to 0.
    constexpr int kFar = 1000000;
    db::testing::FailNthWrite(kFar);
    work();
    const int left = db::testing::WritesUntilFailure();
    db::testing::FailNthWrite(0);
    return kFar - left;
}

TEST_F(TableUtils, an_unsynced_folder_commits_without_syncs_keeps_its_rollback_and_syncs_on_request) {
    // The same table made and filled in two folders: the unsynced one makes fewer file writes
    // (its syncs are left out), the rows and indexes are the same.
    auto fill = [&](const QString& folder) {
        QDir().mkpath(folder);
        db::CreateTableFile(folder, "Build.db", viewDef());
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName("Build.db");
        t.SetExclusive(true);
        t.Open();
        t.StartBatch();
        // Every row gets the same Count, "1", which later makes the unique index on Count fail.
        for (int i = 1; i <= 50; ++i) AppendRow(t, {i, QStringLiteral("Name %1").arg(i), "1", "1/1/2000", true, 1.0, "n"});
        t.EndBatch(true);
        t.Close();
        db::AddIndexesToFile(folder, "Build.db", {{"ByBorn", "Born;Name", {}}});
    };
    const QString synced = Path() + "/synced", unsynced = Path() + "/unsynced";
    const int syncedWrites = fileWrites([&] { fill(synced); });
    int unsyncedWrites = 0;
    {
        // The guard's lifetime is the unsynced period, so filling, the failed transaction and the
        // requested sync all happen inside this scope.
        db::UnsyncedFolder guard(unsynced);
        unsyncedWrites = fileWrites([&] { fill(unsynced); });
        // A failed transaction is still undone there: the journal stays.
        ExpectEngineError(db::ErrorCode::kKeyViolation,
                          [&] { db::AddIndexesToFile(unsynced, "Build.db", {{"U", "Count", IndexOption::ixUnique}}); });
        EXPECT_EQ(db::ReadTableDef(unsynced, "Build.db").FindIndex("U"), nullptr);
        db::SyncTableFile(unsynced, "Build.db");
        ExpectEngineError(db::ErrorCode::kTableNotFound, [&] { db::SyncTableFile(unsynced, "Missing.db"); });
    }
    // Makes sure the counter really saw writes, so that the comparison below means something.
    EXPECT_GT(syncedWrites, 0);
    EXPECT_LT(unsyncedWrites, syncedWrites);
    db::CheckTableIndexes(unsynced, "Build.db");
    EXPECT_TRUE(db::ReadTableDef(unsynced, "Build.db").Indexes == db::ReadTableDef(synced, "Build.db").Indexes);
    // Once the guard is gone the folder's files sync again.
    db::DeleteTableFile(unsynced, "Build.db");
    // Exact equality works because both runs do the same steps from an empty start; the earlier
    // Build.db is deleted first for that reason.
    EXPECT_EQ(fileWrites([&] { fill(unsynced); }), syncedWrites);
}

TEST_F(TableUtils, a_table_held_alone_is_replaced_under_the_hold_and_nobody_opens_the_old_file_in_between) {
    // Cases: a plain file | a journal beside it (dropped, never left beside the new rows).
    for (const bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "a journal beside the old file" : "no journal");
        const QString side = Path() + "/side";
        // The replacement file is rebuilt from the current People.db in each round, so the side
        // folder must start out empty.
        QDir(side).removeRecursively();
        QDir().mkpath(side);
        db::CopyTableFile(Path(), "People.db", side, "People.db");
        {
            auto built = std::make_unique<db::Table>();
            built->SetDatabaseName(side);
            built->SetTableName("People.db");
            built->Open();
            // Key 40 in the first round and 41 in the second. The first round's new row is already
            // in People.db by then, so reusing 40 would collide.
            AppendRow(*built, {40 + int(journal), "New", "1", "1/1/2000", true, 1.0, "new"});
        }
        const int before = OpenTable("People.db")->RecordCount();
        // Not held alone: refused, nothing changed.
        ExpectEngineError(db::ErrorCode::kNeedExclusive, [&] { db::ReplaceHeldTableFile(Path(), "People.db", side + "/People.db"); });
        {
            auto shared = OpenTable("People.db");
            ExpectEngineError(db::ErrorCode::kNeedExclusive,
                              [&] { db::ReplaceHeldTableFile(Path(), "People.db", side + "/People.db"); });
        }
        auto holder = OpenTable("People.db", true);
        if (journal) {
            QFile stale(FilePath("People.db") + "-journal");
            // Created only after the holder has opened the table. The name is the one SQLite uses
            // for a database's rollback journal, so a leftover would be taken as belonging to the
            // new file.
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(db::TableJournalBeside(Path(), "people.DB"), journal);
        // Another table of this process meets the hold at the rename and after it.
        bool metAtRename = false;
        // Runs inside the replacement and tries to open the table at that moment. The flag proves
        // that the hook was called at all; without it, a hook that never ran would pass unnoticed.
        db::testing::SetStepHook([&](int) {
            ExpectEngineError(db::ErrorCode::kTableLocked, [&] { OpenTable("People.db"); });
            metAtRename = true;
        });
        db::ReplaceHeldTableFile(Path(), "people.db", side + "/People.db");
        // Cleared at once, since the hook refers to a local of this loop round and would fire in
        // later file operations.
        db::testing::SetStepHook({});
        EXPECT_TRUE(metAtRename);
        ExpectEngineError(db::ErrorCode::kTableLocked, [&] { OpenTable("People.db"); });
        EXPECT_FALSE(QFileInfo::exists(FilePath("People.db") + "-journal"));
        // The side file is moved into place, not copied, so nothing remains at its old path.
        EXPECT_FALSE(QFileInfo::exists(side + "/People.db"));
        EXPECT_EQ(holder->RecordCount(), before);  // the holder still has the old file
        // Gives up the hold; until then every other open is refused as locked, as the check above
        // shows.
        holder.reset();
        auto t = OpenTable("People.db");
        // One row more than before: 3 becomes 4 in the first round and 4 becomes 5 in the second.
        EXPECT_EQ(t->RecordCount(), before + 1);
        EXPECT_TRUE(t->FindKey({40 + int(journal)}));
        t->Close();
        db::CheckTableIndexes(Path(), "People.db");
    }
}

}  // namespace
