/*
 * Exercises the database layer from its names down to its files: how table, database and session
 * names resolve, what transactions group, what the write check reports, how errors read, and which
 * definitions and files are refused. Tests that need files work in the fixture's folder and reach
 * tables through Table objects, going to SQLite or to raw bytes where the file itself must be
 * inspected or damaged. Tables join a transaction by standing on the folder of the Database that
 * started it. Cursors are refreshed before counting rows that another object changed.
 */
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/stored_proc.h"

#include "platform/db/fault_injection.h"
#include "platform/db/table_utils.h"
#include "platform/db/write_room.h"
#include "platform/db/tests/db_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace dbtest;

class Databases : public DbFolder {};

TEST_F(Databases, table_names_resolve_case_insensitively_and_new_files_keep_the_given_spelling) {
    db::CreateTableFile(Path(), "Registry.DB", RegistryDef());
    db::CreateTableFile(Path(), "HierarchyDict.db", HierarchyDef());
    // A name differing only in case counts as taken, even where the file system would allow both
    // files.
    ExpectEngineError(db::ErrorCode::kTableExists, [&] { db::CreateTableFile(Path(), "REGISTRY.db", RegistryDef()); });
    // The answer is the spelling on the disk, not the one asked for.
    EXPECT_EQ(db::FindTableFile(Path(), "registry.db"), "Registry.DB");
    // Two spellings open the same file, which the row appended through one and counted through the
    // other proves.
    auto a = OpenTable("REGISTRY.DB");
    auto b = OpenTable("Registry.db");
    AppendRow(*a, {"S", "K1", "K2", "V", "value", 1});
    b->Refresh();
    EXPECT_EQ(b->RecordCount(), 1);  // one file
    QFile::copy(FilePath("Registry.DB"), FilePath("notes.txt"));  // a table under another name still lists
    QFile junk(FilePath("readme.txt"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a table");
    junk.close();
    // Listing goes by content: the copied table appears despite its extension, and the plain text
    // file does not. The order is case-sensitive, with capitals first, so notes.txt comes after
    // Registry.DB.
    EXPECT_EQ(db::TableNamesInFolder(Path()), (QStringList{"HierarchyDict.db", "Registry.DB", "notes.txt"}));
    // the row table inside the file is named after the file
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(FilePath("Registry.DB").toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // The double quotes make the file name, with its dot, a single SQL identifier; unquoted,
    // SQLite would read it as a schema and a table.
    EXPECT_EQ(sqlite3_prepare_v2(raw, "SELECT Value FROM \"Registry.DB\"", -1, &st, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The statement has to go first, because sqlite3_close refuses to close a connection that
    // still has unfinalized statements.
    sqlite3_finalize(st);
    sqlite3_close(raw);
}

TEST_F(Databases, a_registered_name_maps_to_its_folder) {
    db::CreateTableFile(Path(), "MaskLib.db", RegistryDef());
    db::Database library;
    library.SetDatabaseName("Library");
    // The folder arrives as a PATH parameter here, while the database name is a free label that
    // tables can use in place of a folder.
    library.SetParams({"PATH=" + Path()});
    library.Open();
    EXPECT_EQ(library.GetTableNames(), QStringList{"MaskLib.db"});
    db::Table t;
    t.SetDatabaseName("library");
    t.SetTableName("MASKLIB.DB");
    t.Open();
    EXPECT_TRUE(t.Active());
    t.Close();
    library.Close();
    EXPECT_EQ(db::Database::FindDatabase("Library"), nullptr);
    // The same Table object fails once the database is closed: its name no longer leads to the
    // folder.
    ExpectEngineError(db::ErrorCode::kTableNotFound, [&] { t.Open(); });
    db::Database missing;
    missing.SetDatabaseName("Gone");
    missing.SetDirectory(FilePath("no-such-folder"));
    ExpectEngineError(db::ErrorCode::kDatabaseNotFound, [&] { missing.Open(); });
}

TEST_F(Databases, sessions_hold_aliases_that_databases_stand_on_and_list_tables_by_pattern) {
    db::CreateTableFile(Path(), "MaskLib.db", RegistryDef());
    db::CreateTableFile(Path(), "Macros.DB", RegistryDef());
    db::Session* defaults = db::Sessions::DefaultSession();
    EXPECT_EQ(db::Sessions::FindSession(""), defaults);
    EXPECT_EQ(db::Sessions::FindSession("default"), defaults);
    EXPECT_EQ(db::Sessions::FindSession("Reports"), nullptr);
    db::Session reports("Reports");
    // The registry is handed the address of a local object, so the session is removed again before
    // it goes out of scope.
    db::Sessions::AddSession(&reports);
    EXPECT_EQ(db::Sessions::FindSession("REPORTS"), &reports);
    reports.AddStandardAlias("Library", Path());
    EXPECT_TRUE(reports.IsAlias("library"));
    // An alias belongs to the session it was added to, and the default session does not see it.
    EXPECT_FALSE(defaults->IsAlias("Library"));
    EXPECT_EQ(reports.GetAliasDriverName("Library"), "STANDARD");
    ExpectEngineError(db::ErrorCode::kUnknownAlias, [&] { reports.GetAliasDriverName("Nothing"); });
    struct Case {
        const char* pattern;
        bool extensions;
        QStringList names;
    };
    // The pattern selects and the flag shapes the answer: "*.db" matches Macros.DB regardless of
    // case, and with the flag off the name comes back as Macros.
    const Case cases[] = {
        {"*.*", true, {"Macros.DB", "MaskLib.db"}},
        {"*.db", false, {"Macros", "MaskLib"}},
        {"Mask*", true, {"MaskLib.db"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reports.GetTableNames("Library", c.pattern, c.extensions, false), c.names) << c.pattern;

    // A database on the alias takes its folder; an alias the session does not know is refused.
    db::Database library;
    // Three names work together: the session is looked up first, the alias within it gives the
    // folder, and the database is then found under its own name, Masks, in that session alone.
    library.SetDatabaseName("Masks");
    library.SetSessionName("Reports");
    library.SetAliasName("Library");
    library.Open();
    EXPECT_EQ(library.Directory(), Path());
    EXPECT_EQ(reports.FindDatabase("masks"), &library);
    EXPECT_EQ(defaults->FindDatabase("Masks"), nullptr);
    EXPECT_EQ(reports.DatabaseFolder("Masks"), Path());
    library.Close();
    // With no session named, the alias is looked for in the default session, which does not have
    // it.
    db::Database stray;
    stray.SetAliasName("Nothing");
    ExpectEngineError(db::ErrorCode::kUnknownAlias, [&] { stray.Open(); });
    db::Sessions::RemoveSession(&reports);
    EXPECT_EQ(db::Sessions::FindSession("Reports"), nullptr);

    // The table engine holds no stored procedures: opening one says so.
    db::StoredProc proc;
    proc.SetDatabaseName(Path());
    proc.SetStoredProcName("Reindex");
    ExpectEngineError(db::ErrorCode::kNotSupported, [&] { proc.Open(); });
    EXPECT_FALSE(proc.Active());
}

TEST_F(Databases, a_transaction_groups_posts_until_commit_or_rollback) {
    db::CreateTableFile(Path(), "Registry.DB", RegistryDef());
    db::Database database;
    database.SetDatabaseName(Path());
    database.Open();
    auto t = OpenTable("Registry.DB");
    auto other = OpenTable("Registry.DB");
    database.StartTransaction();
    // The refused second start must leave the first transaction running; the rollback below still
    // removes all 50 rows.
    ExpectEngineError(db::ErrorCode::kTransactionActive, [&] { database.StartTransaction(); });
    for (int i = 0; i < 50; ++i) AppendRow(*t, {"S", QString::number(i)});
    database.Rollback();
    // The rollback goes through the Database and not through this table, so the cursor is
    // refreshed before counting.
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 0);
    database.StartTransaction();
    for (int i = 0; i < 50; ++i) AppendRow(*t, {"S", QString::number(i)});
    // A delete of a row appended in the same transaction: 50 appends less one leave 49 after the
    // commit.
    t->First();
    t->Delete();
    database.Commit();
    // The second table took no part in the writes; it shows that the commit reached the file and
    // not just the writer's own view.
    other->Refresh();
    EXPECT_EQ(other->RecordCount(), 49);
    ExpectEngineError(db::ErrorCode::kNoTransaction, [&] { database.Commit(); });
    // one transaction over two tables
    db::CreateTableFile(Path(), "Hierarchy.DB", HierarchyDef());
    auto h = OpenTable("Hierarchy.DB");
    database.StartTransaction();
    AppendRow(*h, {1000, 0, "root"});
    AppendRow(*t, {"T", "x"});
    // One rollback has to undo the rows in both files, while the 49 rows committed earlier stay.
    database.Rollback();
    h->Refresh();
    t->Refresh();
    EXPECT_EQ(h->RecordCount(), 0);
    EXPECT_EQ(t->RecordCount(), 49);
}

TEST_F(Databases, the_write_check_tells_a_full_disk_from_a_failing_one_and_leaves_nothing_behind) {
    db::CreateTableFile(Path(), "Registry.DB", RegistryDef());
    // Hidden files are listed too, so that a probe file left behind under a dotted name would be
    // noticed.
    const QStringList files = QDir(Path()).entryList(QDir::Files | QDir::Hidden);
    struct Case {
        const char* name;
        std::function<void()> disk;  ///< what the device does
        QString folder;
        db::WriteRoom room;
        const char* reason;  ///< a pattern of the engine's text
    };
    // The pattern "^$" demands an empty reason when there is room. Dividing the probe's size by
    // 4096 gives its number of writes, so that case fails at the very end, after nearly all the
    // data was accepted.
    const Case cases[] = {
        {"a device with room", [] {}, Path(), db::WriteRoom::Enough, "^$"},
        {"a full device", [] { db::testing::SetDeviceFull(true); }, Path(), db::WriteRoom::Full, "full"},
        // The check's last write fails.
        {"a device failing part-way", [] { db::testing::FailNthWrite(db::kWriteRoomBytes / 4096); }, Path(),
         db::WriteRoom::Failing, "^disk I/O error$"},
        {"a failing device", [] { db::testing::FailNthWrite(1); }, Path(), db::WriteRoom::Failing, "^disk I/O error$"},
        {"a folder that is gone", [] {}, FilePath("gone"), db::WriteRoom::Failing, "unable to open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.disk();
        const db::WriteRoomCheck check = db::CheckWriteRoom(c.folder);
        // Both hooks are reset before anything is checked, so one case's fault cannot reach the
        // next case.
        db::testing::SetDeviceFull(false);
        db::testing::FailNthWrite(0);
        EXPECT_EQ(check.Room, c.room);
        EXPECT_TRUE(QRegularExpression(c.reason).match(check.Reason).hasMatch()) << check.Reason.toStdString();
        EXPECT_EQ(QDir(Path()).entryList(QDir::Files | QDir::Hidden), files);
    }
}

TEST(EngineErrors, carry_codes_and_texts_in_the_engine_form) {
    EXPECT_EQ(db::EngineErrorText(9729), "9729: Key violation.");
    EXPECT_EQ(db::EngineErrorText(4711), "Unknown error, code is 4711.");
    EXPECT_EQ(db::EngineErrorText(10520), "10520: Invalid SQL statement.");
    // An error built from a code and a detail holds two entries: the code's standard text, then
    // the detail. Message joins them with a line break, and Code answers the code of the first.
    db::EDBEngineError e(db::ErrorCode::kTableNotFound, "Table: x.db");
    EXPECT_EQ(e.ErrorCount(), 2);
    EXPECT_EQ(e.Errors(0).ErrorCode, db::ErrorCode::kTableNotFound);
    EXPECT_EQ(e.Errors(0).Message, "Table does not exist.");
    EXPECT_EQ(e.Code(), db::ErrorCode::kTableNotFound);
    EXPECT_EQ(e.Message(), "Table does not exist.\nTable: x.db");
    // These codes are checked just for having a text, since an empty one would leave the user
    // without a reason.
    for (int code : {db::ErrorCode::kTableBusy, db::ErrorCode::kTableLocked, db::ErrorCode::kRecordLocked,
                     db::ErrorCode::kReadOnly, db::ErrorCode::kFieldNotFound, db::ErrorCode::kRequiredField,
                     db::ErrorCode::kCorruptFile, db::ErrorCode::kCorruptHeader, db::ErrorCode::kDiskFull})
        EXPECT_FALSE(db::EngineMessage(code).isEmpty()) << code;
}

struct DefCase {
    const char* what;
    db::TableDef def;
};

TEST(TableDefinitions, bad_definitions_are_refused_with_the_reason) {
    // A sound field shared by the cases, so that each definition is refused for the one thing its
    // label names.
    const db::FieldDef id{"ID", FieldType::ftInteger, 0, false};
    // Text sizes run from 1 to 255, so 0 and 256 probe just outside both ends. ID and id count as
    // the same name, and a primary index must begin at the first field, which is why one over B is
    // refused.
    static const DefCase cases[] = {
        {"no fields", {}},
        {"alpha size 0", {{{"A", FieldType::ftString, 0, false}}, {}}},
        {"alpha size 256", {{{"A", FieldType::ftString, 256, false}}, {}}},
        {"repeated name", {{id, {"id", FieldType::ftString, 5, false}}, {}}},
        {"index over missing field", {{id}, {{"X", "Nope", {}}}}},
        {"primary not leading", {{id, {"B", FieldType::ftInteger, 0, false}}, {{"", "B", IndexOption::ixPrimary}}}},
        {"memo indexed", {{id, {"M", FieldType::ftMemo, 0, false}}, {{"X", "M", {}}}}},
        {"unnamed secondary", {{id}, {{"", "ID", {}}}}},
        {"reserved name", {{{"rowid", FieldType::ftInteger, 0, false}}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectEngineError(db::ErrorCode::kInvalidDefinition, [&] { c.def.Validate(); });
    }
    // Accepted at the upper limit of 255, with a primary index on the leading field and a named
    // secondary one, so the refusals above are not due to rules that are too strict.
    db::TableDef good{{id, {"Name", FieldType::ftString, 255, true}}, {{"", "ID", IndexOption::ixPrimary}, {"ByName", "Name", IndexOption::ixCaseInsensitive}}};
    EXPECT_NO_THROW(good.Validate());
}

class BadTables : public DbFolder {};

TEST_F(BadTables, files_that_are_not_sound_tables_give_clear_errors_and_are_not_written) {
    db::CreateTableFile(Path(), "Good.db", RegistryDef());
    {
        // 200 rows of 150 characters give over 30000 bytes of values, so the file spans many pages
        // and damage in its middle meets real content. The scope closes the table before its bytes
        // are read.
        auto t = OpenTable("Good.db");
        for (int i = 0; i < 200; ++i) AppendRow(*t, {"S", QString::number(i), "", "", QString(150, 'x')});
    }
    // A failed ASSERT_TRUE leaves only this lambda, not the test. The QFile flushes and closes
    // when it goes out of scope, so the bytes are on file before the table is opened.
    auto writeFile = [&](const QString& name, const QByteArray& bytes) {
        QFile f(FilePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    QFile good(FilePath("Good.db"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    writeFile("Text.db", "just some text, not a table at all, and long enough to fill a header......................................................");
    writeFile("Empty.db", {});
    QByteArray header = bytes;
    // The first 16 bytes, SQLite's signature, stay intact: the file still looks like a database,
    // but its page size and the header fields after it are nonsense.
    for (int i = 16; i < 40; ++i) header[i] = char(0xff);
    writeFile("Header.db", header);
    writeFile("Truncated.db", bytes.left(bytes.size() / 2));
    QByteArray middle = bytes;
    // Rounds the midpoint down to a multiple of 4096: a file of 45056 bytes has its half at 22528,
    // which gives 20480. The next 8192 bytes are then overwritten from a block boundary on.
    const int from = (bytes.size() / 2) / 4096 * 4096;
    for (int i = from; i < from + 8192 && i < middle.size(); ++i) middle[i] = char(0x5a);
    writeFile("Middle.db", middle);
    // a definition that does not match the rows: one more stored field than columns
    QFile::copy(FilePath("Good.db"), FilePath("Mismatch.db"));
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(FilePath("Mismatch.db").toUtf8().constData(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "INSERT INTO dossara_fields VALUES (6, 'Extra', 'Long', 0, 0)", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    for (const char* name : {"Text.db", "Empty.db", "Header.db", "Truncated.db", "Middle.db", "Mismatch.db"}) {
        SCOPED_TRACE(name);
        QFile f(FilePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        // The error may come from opening or from a later read, so both stand in one block. Field
        // 4 is the long text, counted from 0, and reading it for each row touches the bulk of the
        // file.
        try {
            auto t = OpenTable(name);
            // some damage only shows while reading rows
            for (t->First(); !t->Eof(); t->Next()) t->Fields(4)->AsString();
            t->Close();
            ADD_FAILURE() << "opened and read without an error";
        } catch (const db::EDBEngineError& e) {
            // Either code will do, since the kinds of damage differ in whether the header or the
            // content gives them away.
            EXPECT_TRUE(e.Code() == db::ErrorCode::kCorruptHeader || e.Code() == db::ErrorCode::kCorruptFile)
                << e.Message().toStdString();
        }
        // By now the table object is gone, so the comparison also covers anything that closing it
        // might have written.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
}

}  // namespace
