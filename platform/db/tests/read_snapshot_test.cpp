#include "platform/db/read_snapshot.h"

#include "platform/db/change_stamp.h"
#include "platform/db/database.h"

#include "platform/db/tests/db_fixture.h"
#include "platform/db/tests/process_helper.h"
#include "testsupport/file_locks.h"
#include "testsupport/widget_helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>

#include <poll.h>
#include <sqlite3.h>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace dbtest;

class ReadSnapshot : public DbFolder {
protected:
    void SetUp() override {
        DbFolder::SetUp();
        db::CreateTableFile(Path(), "Hierarchy.DB", HierarchyDef());
        auto t = OpenTable("Hierarchy.DB");
        for (int i = 1; i <= 5; ++i) AppendRow(*t, {1000 + i, 0, QString("n%1").arg(i)});
    }

    /// Child: on 'g' appends a row with NodeID 2000 through the table layer, telling 's'
    /// before the post and 'd' after it (or 'e' and the error's last two digits as exit
    /// code when the post fails).
    ChildProcess writerOnSignal() {
        const QString folder = Path();
        return ChildProcess([folder](int in, int out) {
            db::Table c;
            c.SetDatabaseName(folder);
            c.SetTableName("Hierarchy.DB");
            c.Open();
            ChildProcess::ChildSend(out, 'o');
            ChildProcess::ChildReceive(in);
            try {
                c.Append();
                c.FieldByName("NodeID")->SetAsInteger(2000);
                ChildProcess::ChildSend(out, 's');
                c.Post();
            } catch (const db::EDBEngineError& e) {
                ChildProcess::ChildSend(out, 'e');
                return e.Code() % 100;
            }
            ChildProcess::ChildSend(out, 'd');
            ChildProcess::ChildReceive(in);
            return 0;
        });
    }

    /// Child: opens the table, reports its record count as one character ('0' + count).
    ChildProcess countElsewhere() {
        const QString folder = Path();
        return ChildProcess([folder](int, int out) {
            db::Table c;
            c.SetDatabaseName(folder);
            c.SetTableName("Hierarchy.DB");
            c.Open();
            ChildProcess::ChildSend(out, char('0' + c.RecordCount()));
            return 0;
        });
    }

    int countSeenElsewhere() {
        ChildProcess child = countElsewhere();
        if (!child.started()) return -1;
        const char c = child.Receive();
        child.Wait();
        return c ? c - '0' : -1;
    }

    /// Child: on a byte, adds the row `key` to Hierarchy.DB and then to HierarchyDict.DB in
    /// one database transaction (a record and its words), telling 'd' once it is committed
    /// ('e' and the error's last two digits as exit code when it fails). Made before this
    /// process takes a lock: a child made while this process holds one would carry SQLite's
    /// own count of it.
    ChildProcess commitRecordAndWords(int key) {
        const QString folder = Path();
        return ChildProcess([folder, key](int in, int out) {
            ChildProcess::ChildReceive(in);
            db::Database database;
            database.SetDatabaseName("Db");
            database.SetDirectory(folder);
            database.Open();
            db::Table r, w;
            for (db::Table* t : {&r, &w}) t->SetDatabaseName("Db");
            r.SetTableName("Hierarchy.DB");
            w.SetTableName("HierarchyDict.DB");
            r.Open();
            w.Open();
            try {
                database.StartTransaction();
                for (db::Table* t : {&r, &w}) {
                    t->Append();
                    t->FieldByName("NodeID")->SetAsInteger(key);
                    t->FieldByName("Properties")->SetAsString(QString(3000, QChar('p')));
                    t->Post();
                }
                database.Commit();
            } catch (const db::EDBEngineError& e) {
                ChildProcess::ChildSend(out, 'e');
                return e.Code() % 100;
            }
            ChildProcess::ChildSend(out, 'd');
            return 0;
        });
    }

    /// Words.DB and Records.DB, tables of plain keys, which a bare SQLite connection can write.
    void makeKeyTables() {
        db::TableDef def;
        def.Fields = {{"NodeID", db::FieldType::ftInteger, 0, true}};
        def.Indexes = {{"", "NodeID", db::IndexOption::ixPrimary}};
        db::CreateTableFile(Path(), "Words.DB", def);
        db::CreateTableFile(Path(), "Records.DB", def);
    }

    /// Appends a key to a table of plain keys through a bare SQLite connection to its file;
    /// SQLite's answer.
    static int appendKey(sqlite3* raw, int key) {
        sqlite3_stmt* st = nullptr;
        QByteArray rowTable;
        if (sqlite3_prepare_v2(raw, "SELECT value FROM dossara_table WHERE key = 'rowtable'", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            rowTable = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        const QByteArray sql = "INSERT INTO \"" + rowTable + "\" (NodeID) VALUES (" + QByteArray::number(key) + ")";
        return sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr);
    }

    /// A read of the table under a snapshot: this program has seen the file's change
    /// counter under its lock, so a later snapshot of it may be begun unlocked.
    static void seenUnderLock(db::Table& table) {
        db::ReadSnapshot s(table);
        table.FindKey({1});
    }

    /// True when the child sends something within `ms` milliseconds.
    static bool childSpeaksWithin(ChildProcess& child, int ms) {
        pollfd p{child.readFd(), POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
};

TEST_F(ReadSnapshot, another_processes_write_waits_for_the_snapshot_and_then_lands) {
    auto t = OpenTable("Hierarchy.DB");
    ChildProcess child = writerOnSignal();
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.Receive(), 'o');
    {
        db::ReadSnapshot outer(*t);
        EXPECT_TRUE(outer.Holding());
        EXPECT_EQ(t->RecordCount(), 5);
        child.Send('g');
        ASSERT_EQ(child.Receive(), 's');
        {
            auto second = OpenTable("Hierarchy.DB");  // another cursor of this process joins the snapshot
            db::ReadSnapshot inner(*second);
            EXPECT_FALSE(childSpeaksWithin(child, 300));
            EXPECT_EQ(second->RecordCount(), 5);
            EXPECT_FALSE(second->FindKey({2000}));
        }
        // the inner guard's end keeps the outer snapshot
        EXPECT_FALSE(childSpeaksWithin(child, 200));
        EXPECT_EQ(t->RecordCount(), 5);
        EXPECT_FALSE(t->FindKey({2000}));
    }
    ASSERT_EQ(child.Receive(), 'd');  // the write went through once the snapshot ended
    EXPECT_EQ(t->RecordCount(), 6);
    EXPECT_TRUE(t->FindKey({2000}));
    child.Send('x');
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(ReadSnapshot, renewing_a_long_snapshot_lets_a_waiting_writer_in) {
    auto t = OpenTable("Hierarchy.DB");
    ChildProcess child = writerOnSignal();
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.Receive(), 'o');
    db::ReadSnapshot snapshot(*t);
    child.Send('g');
    ASSERT_EQ(child.Receive(), 's');
    EXPECT_TRUE(testsupport::WaitFor([&] {
        snapshot.Renew();
        return t->FindKey({2000});
    }));
    EXPECT_EQ(child.Receive(), 'd');
    EXPECT_TRUE(snapshot.Holding());
    child.Send('x');
    EXPECT_EQ(child.Wait(), 0);
}

// Several files read as one state (a word table and the records its sets point to) are
// held by an enclosing step: a loop inside it that renews its own guard must not let the
// file go, or a writer committing both files gets in between and the two reads wait on
// each other. Only the outermost guard's renewal ends the snapshot.
TEST_F(ReadSnapshot, renewing_a_guard_inside_an_enclosing_snapshot_keeps_the_snapshot) {
    auto t = OpenTable("Hierarchy.DB");
    ChildProcess child = writerOnSignal();
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.Receive(), 'o');
    {
        db::ReadSnapshot outer(*t);
        child.Send('g');
        ASSERT_EQ(child.Receive(), 's');
        {
            db::ReadSnapshot inner(*t);
            QElapsedTimer held;
            held.start();
            while (held.elapsed() < 400) {
                inner.Renew();
                EXPECT_FALSE(t->FindKey({2000}));
                // Renewals at a pace, for a while: the writer, ready all along, must not get in
                // between them (there is no event to wait for when it rightly does not).
                QThread::msleep(20);
            }
        }
        EXPECT_FALSE(childSpeaksWithin(child, 100));
        EXPECT_FALSE(t->FindKey({2000}));
    }
    ASSERT_EQ(child.Receive(), 'd');
    EXPECT_TRUE(t->FindKey({2000}));
    child.Send('x');
    EXPECT_EQ(child.Wait(), 0);
}

// Snapshots taken together are taken all or none: while another program holds one of the
// files for its commit, none of them is held, so that program's commit of the others is
// never kept waiting by this reader (which would keep the reader waiting in turn); once it
// is done they are all taken.
TEST_F(ReadSnapshot, snapshots_taken_together_hold_none_while_one_file_is_being_committed) {
    db::CreateTableFile(Path(), "HierarchyDict.DB", HierarchyDef());
    auto words = OpenTable("HierarchyDict.DB");
    auto t = OpenTable("Hierarchy.DB");
    const QString folder = Path();
    // The other program holds Hierarchy.DB as a commit does (no reader gets in), writes
    // HierarchyDict.DB meanwhile, and lets Hierarchy.DB go.
    ChildProcess child([folder](int, int out) {
        sqlite3* raw = nullptr;
        if (sqlite3_open(QFile::encodeName(QDir(folder).filePath("Hierarchy.DB")).constData(), &raw) != SQLITE_OK) return 2;
        if (sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) return 3;
        ChildProcess::ChildSend(out, 'l');
        // The commit held while the reader tries to take its snapshots (which it cannot be seen
        // doing from here).
        QThread::msleep(300);
        int code = 0;
        try {
            db::Table w;
            w.SetDatabaseName(folder);
            w.SetTableName("HierarchyDict.DB");
            w.Open();
            w.Append();
            w.FieldByName("NodeID")->SetAsInteger(3000);
            w.Post();
        } catch (const db::EDBEngineError& e) {
            code = e.Code() % 100;
        }
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        return code;
    });
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.Receive(), 'l');
    QElapsedTimer waited;
    waited.start();
    {
        const std::vector<db::ReadSnapshot> both = db::HoldReadsTogether({words.get(), t.get()});
        EXPECT_EQ(both.size(), 2u);
        EXPECT_LT(waited.elapsed(), 3000) << "the reader and the writer waited for each other";
        EXPECT_TRUE(words->FindKey({3000})) << "the snapshots were taken before the writer was done";
    }
    EXPECT_EQ(child.Wait(), 0) << "the other program's write was kept waiting by the reader";
}

// A file taken later (HoldReadsTogether's `later`: a View's records, read only when its
// word table answered something) holds no lock until its first read. Another program's
// commit of it meanwhile does not wait and is seen: UnchangedSinceTaken() tells the reader
// to start again. Without one, the first read takes the lock and the file then stands
// still like the others.
TEST_F(ReadSnapshot, a_file_taken_later_is_locked_at_its_first_read_and_tells_of_a_commit_before_it) {
    makeKeyTables();
    auto words = OpenTable("Words.DB");
    auto records = OpenTable("Records.DB");
    const QString folder = Path();
    // Child: on a byte, appends a key to Records.DB without waiting for any lock ('d' when
    // it was committed, 'b' when the file was held). Made before this process takes any
    // lock: a child made while this process holds one would carry SQLite's own count of it.
    auto appendNoWait = [folder](int key) {
        return ChildProcess([folder, key](int in, int out) {
            ChildProcess::ChildReceive(in);
            sqlite3* raw = nullptr;
            if (sqlite3_open(QFile::encodeName(QDir(folder).filePath("Records.DB")).constData(), &raw) != SQLITE_OK) return 2;
            const int rc = appendKey(raw, key);
            ChildProcess::ChildSend(out, rc == SQLITE_OK ? 'd' : (rc & 0xff) == SQLITE_BUSY ? 'b' : 'e');
            sqlite3_close(raw);
            return 0;
        });
    };
    for (const bool commitFirst : {true, false}) {
        SCOPED_TRACE(commitFirst ? "a commit before the first read" : "no commit before the first read");
        const int key = commitFirst ? 3001 : 3002;
        ChildProcess early = appendNoWait(key);
        ChildProcess late = appendNoWait(key + 10);
        ASSERT_TRUE(early.started() && late.started());
        seenUnderLock(*records);
        std::vector<db::ReadSnapshot> held = db::HoldReadsTogether({words.get()}, {records.get()});
        ASSERT_EQ(held.size(), 2u);
        if (commitFirst) {
            early.Send('g');
            EXPECT_EQ(early.Receive(), 'd') << "the other program's commit met a lock the reader had not taken";
        }
        held[1].TakeLockNow();
        EXPECT_EQ(held[1].UnchangedSinceTaken(), !commitFirst);
        EXPECT_EQ(records->FindKey({3001}), true) << "the first read sees the file as it is then";
        // From its first read on the file stands still: a commit now meets the lock.
        late.Send('g');
        EXPECT_EQ(late.Receive(), 'b');
        EXPECT_EQ(late.Wait(), 0);
        EXPECT_FALSE(records->FindKey({key + 10}));
        EXPECT_EQ(held[1].UnchangedSinceTaken(), !commitFirst);
        EXPECT_TRUE(held[0].UnchangedSinceTaken()) << "a file held from the start is never in question";
        held.clear();
        if (!commitFirst) {
            early.Send('g');  // it appends after the reads, with nothing held
            EXPECT_EQ(early.Receive(), 'd');
        }
        EXPECT_EQ(early.Wait(), 0);
    }
}

// A commit of the later file that is under way when the snapshots are taken (its pages,
// the change counter among them, already in the file; its journal not yet deleted, which is
// the moment it commits) and lands before the later file's first read is a commit after
// the snapshots: the file must not count as unchanged. The other program is a bare SQLite
// connection whose journal deletion waits for a word from this test.
namespace pausedcommit {
sqlite3_vfs* g_base = nullptr;
int g_in = -1, g_out = -1;
int pausedDelete(sqlite3_vfs*, const char* name, int syncDir) {
    if (QByteArray(name).endsWith("-journal")) {
        ChildProcess::ChildSend(g_out, 'p');
        ChildProcess::ChildReceive(g_in);
    }
    return g_base->xDelete(g_base, name, syncDir);
}
}  // namespace pausedcommit

TEST_F(ReadSnapshot, a_commit_under_way_when_the_snapshots_are_taken_is_a_change_of_the_later_file) {
    makeKeyTables();
    auto words = OpenTable("Words.DB");
    auto records = OpenTable("Records.DB");
    const QString folder = Path();
    ChildProcess child([folder](int in, int out) {
        ChildProcess::ChildReceive(in);
        static sqlite3_vfs paused;
        pausedcommit::g_base = sqlite3_vfs_find(nullptr);
        pausedcommit::g_in = in;
        pausedcommit::g_out = out;
        paused = *pausedcommit::g_base;
        paused.zName = "paused-commit";
        paused.xDelete = pausedcommit::pausedDelete;
        sqlite3_vfs_register(&paused, 0);
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(QDir(folder).filePath("Records.DB")).constData(), &raw,
                            SQLITE_OPEN_READWRITE, "paused-commit") != SQLITE_OK)
            return 2;
        sqlite3_exec(raw, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        const int rc = appendKey(raw, 6001);
        ChildProcess::ChildSend(out, rc == SQLITE_OK ? 'd' : 'e');
        sqlite3_close(raw);
        return 0;
    });
    ASSERT_TRUE(child.started());  // before this process takes a lock (see above)
    seenUnderLock(*records);
    child.Send('g');
    ASSERT_EQ(child.Receive(), 'p') << "the other program's commit did not reach its journal";
    std::vector<db::ReadSnapshot> held = db::HoldReadsTogether({words.get()}, {records.get()});
    ASSERT_EQ(held.size(), 2u);
    child.Send('g');  // its journal deleted: the commit lands now, after the snapshots
    EXPECT_EQ(child.Receive(), 'd');
    EXPECT_EQ(child.Wait(), 0);
    held[1].TakeLockNow();
    EXPECT_TRUE(records->FindKey({6001})) << "the first read sees the file as it is then";
    EXPECT_FALSE(held[1].UnchangedSinceTaken()) << "a commit landing after the snapshots were taken went unseen";
}

// Another program's commit over a file held and a file taken later (a record and its
// words) has the later one written and waits for the held one: the later file's first read
// raises kTableLocked at once instead of waiting for a commit that waits for this reader.
// Once the reader lets go the commit lands, and the files taken together again show it
// whole.
TEST_F(ReadSnapshot, the_first_read_of_a_file_taken_later_never_waits_for_a_commit_that_waits_for_the_reader) {
    db::CreateTableFile(Path(), "HierarchyDict.DB", HierarchyDef());
    auto words = OpenTable("HierarchyDict.DB");
    auto records = OpenTable("Hierarchy.DB");
    const QString folder = Path();
    ChildProcess child = commitRecordAndWords(4000);
    ASSERT_TRUE(child.started());  // before this process takes a lock (see above)
    seenUnderLock(*records);
    std::optional<std::vector<db::ReadSnapshot>> held(db::HoldReadsTogether({words.get()}, {records.get()}));
    child.Send('g');
    // Its records written (the file held for writing), its words waiting for this reader.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return testsupport::HoldsWriteLock(child.pid(), QDir(folder).filePath("Hierarchy.DB"), 1073741826); }, 20000));
    QElapsedTimer waited;
    waited.start();
    try {
        records->FindKey({4000});
        ADD_FAILURE() << "the first read of a file being committed went through";
    } catch (const db::EDBEngineError& e) {
        EXPECT_EQ(e.Code(), db::ErrorCode::kTableLocked);
    }
    EXPECT_LT(waited.elapsed(), 3000) << "the first read waited for a commit that waited for this reader";
    held.reset();
    EXPECT_EQ(child.Receive(), 'd');
    EXPECT_EQ(child.Wait(), 0);
    // Taken again, the records' file is not the one this program last saw under its lock:
    // the reads are done again with it locked beside the others, and show the commit whole.
    held.emplace(db::HoldReadsTogether({words.get()}, {records.get()}));
    EXPECT_TRUE(records->FindKey({4000}));
    EXPECT_FALSE((*held)[1].UnchangedSinceTaken());
    held.reset();
    held.emplace(db::HoldReadsTogether({words.get()}, {records.get()}));
    EXPECT_TRUE(words->FindKey({4000}));
    EXPECT_TRUE(records->FindKey({4000}));
    EXPECT_TRUE((*held)[1].UnchangedSinceTaken());
}

// A program killed in that commit (its later file written and held, the held file waited
// for) leaves nothing this reader reads out of step: the later file's first read rolls back
// what the dead program wrote there, and the held file never saw its commit.
TEST_F(ReadSnapshot, a_program_killed_committing_a_file_taken_later_leaves_nothing_read_out_of_step) {
    db::CreateTableFile(Path(), "HierarchyDict.DB", HierarchyDef());
    auto words = OpenTable("HierarchyDict.DB");
    auto records = OpenTable("Hierarchy.DB");
    const QString folder = Path();
    ChildProcess child = commitRecordAndWords(5000);
    ASSERT_TRUE(child.started());  // before this process takes a lock (see above)
    seenUnderLock(*records);
    {
        const std::vector<db::ReadSnapshot> held = db::HoldReadsTogether({words.get()}, {records.get()});
        child.Send('g');
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return testsupport::HoldsWriteLock(child.pid(), QDir(folder).filePath("Hierarchy.DB"), 1073741826); }, 20000));
        child.Kill();
        EXPECT_EQ(child.Wait(), -SIGKILL);
        EXPECT_FALSE(records->FindKey({5000})) << "the first read saw a commit that never was";
        EXPECT_FALSE(words->FindKey({5000}));
        EXPECT_EQ(records->RecordCount(), 5);
        EXPECT_TRUE(held[1].UnchangedSinceTaken());
    }
    // A program connecting afterwards finds the folder as it was before the dead commit.
    db::Database database;
    database.SetDatabaseName("After");
    database.SetDirectory(folder);
    database.Open();
    const std::vector<db::ReadSnapshot> again = db::HoldReadsTogether({words.get()}, {records.get()});
    EXPECT_FALSE(records->FindKey({5000}));
    EXPECT_FALSE(words->FindKey({5000}));
    // (a journal the dead program began and never made hot, if any, is SQLite's to ignore)
    EXPECT_EQ(QDir(folder).entryList({".dossara-commit-*", "*.held"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(ReadSnapshot, this_processes_writes_under_a_snapshot_are_committed_when_they_return) {
    struct Case {
        const char* name;
        std::function<void(db::Table&, DbFolder&)> write;
    };
    auto append = [](db::Table& t, int id) {
        t.Append();
        t.FieldByName("NodeID")->SetAsInteger(id);
        t.Post();
    };
    const Case cases[] = {
        {"post under the snapshot", [&](db::Table& t, DbFolder&) {
             db::ReadSnapshot s(t);
             t.First();
             append(t, 3000);
         }},
        {"batch started under the snapshot", [&](db::Table& t, DbFolder&) {
             db::ReadSnapshot s(t);
             t.StartBatch();
             append(t, 3000);
             t.EndBatch(true);
         }},
        {"snapshot inside a batch", [&](db::Table& t, DbFolder&) {
             t.StartBatch();
             {
                 db::ReadSnapshot s(t);
                 append(t, 3000);
             }
             t.EndBatch(true);
         }},
        {"delete and edit under nested snapshots", [&](db::Table& t, DbFolder&) {
             db::ReadSnapshot outer(t);
             db::ReadSnapshot inner(t);
             append(t, 3000);
             ASSERT_TRUE(t.FindKey({1001}));
             t.Delete();
             append(t, 1001);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = OpenTable("Hierarchy.DB");
        if (t->FindKey({3000})) t->Delete();
        c.write(*t, *this);
        EXPECT_EQ(countSeenElsewhere(), 6);
        {
            // still under a snapshot after the write: this process sees its own row
            db::ReadSnapshot again(*t);
            EXPECT_TRUE(t->FindKey({3000}));
            EXPECT_EQ(countSeenElsewhere(), 6);
        }
    }
}

TEST_F(ReadSnapshot, a_post_under_a_snapshot_is_committed_before_the_next_read) {
    auto t = OpenTable("Hierarchy.DB");
    auto reader = OpenTable("Hierarchy.DB");
    db::ReadSnapshot snapshot(*reader);
    EXPECT_EQ(reader->RecordCount(), 5);
    AppendRow(*t, {4000, 0, QString("late")});
    EXPECT_EQ(countSeenElsewhere(), 6);   // on disk while the guard still lives
    EXPECT_EQ(reader->RecordCount(), 6);  // and visible to this process's other cursors
    ASSERT_TRUE(reader->FindKey({4000}));
    EXPECT_EQ(reader->FieldByName("NodeName")->AsString(), "late");
}

TEST_F(ReadSnapshot, a_snapshot_in_a_database_transaction_keeps_commit_and_rollback) {
    db::Database database;
    database.SetDatabaseName("SnapshotDb");
    database.SetDirectory(Path());
    database.Open();
    db::Table t;
    t.SetDatabaseName("SnapshotDb");
    t.SetTableName("Hierarchy.DB");
    t.Open();
    {
        db::ReadSnapshot snapshot(t);
        database.StartTransaction();
        AppendRow(t, {5000, 0, QString("kept")});
        database.Commit();
        database.StartTransaction();
        AppendRow(t, {5001, 0, QString("dropped")});
        database.Rollback();
        EXPECT_TRUE(t.FindKey({5000}));
        EXPECT_FALSE(t.FindKey({5001}));
    }
    EXPECT_EQ(countSeenElsewhere(), 6);
}

TEST_F(ReadSnapshot, a_snapshot_on_a_closed_table_holds_nothing_and_outlives_its_table) {
    db::Table closed;
    db::ReadSnapshot none(closed);
    EXPECT_FALSE(none.Holding());

    auto t = OpenTable("Hierarchy.DB");
    db::ReadSnapshot snapshot(*t);
    ExpectEngineError(db::ErrorCode::kTableBusy, [&] { OpenTable("Hierarchy.DB", true); });
    t->Close();
    snapshot.Release();
    EXPECT_FALSE(snapshot.Holding());
    EXPECT_NO_THROW(OpenTable("Hierarchy.DB", true));  // nothing of the snapshot stays behind
}

// The change stamp that kept work (a record range, the set of existing records) is checked
// against: this process's writes and roll-backs move it, the commit of its own writes does
// not (so a database transaction's commit keeps what was followed through its writes), and
// a commit of another program does.
TEST_F(ReadSnapshot, the_change_stamp_moves_with_every_change_of_the_rows_and_only_then) {
    auto t = OpenTable("Hierarchy.DB");
    const db::ChangeStamp start = db::GetChangeStamp(*t);
    EXPECT_FALSE(start.IsNull());
    EXPECT_TRUE(db::GetChangeStamp(*t).Same(start));
    t->First();
    EXPECT_TRUE(db::GetChangeStamp(*t).Same(start));  // reading changes nothing

    AppendRow(*t, {1100, 0, QStringLiteral("posted")});
    const db::ChangeStamp posted = db::GetChangeStamp(*t);
    EXPECT_FALSE(posted.Same(start));

    db::Database database;
    database.SetDatabaseName(Path());
    database.Open();
    database.StartTransaction();
    AppendRow(*t, {1101, 0, QStringLiteral("in a transaction")});
    const db::ChangeStamp written = db::GetChangeStamp(*t);
    EXPECT_FALSE(written.Same(posted));
    database.Commit();
    EXPECT_TRUE(db::GetChangeStamp(*t).Same(written));  // its own commit changes no row
    database.StartTransaction();
    AppendRow(*t, {1102, 0, QStringLiteral("rolled back")});
    database.Rollback();
    const db::ChangeStamp rolledBack = db::GetChangeStamp(*t);
    EXPECT_FALSE(rolledBack.Same(written));

    ChildProcess child = writerOnSignal();
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.Receive(), 'o');
    EXPECT_TRUE(db::GetChangeStamp(*t).Same(rolledBack));
    child.Send('g');
    ASSERT_EQ(child.Receive(), 's');
    ASSERT_EQ(child.Receive(), 'd');
    EXPECT_FALSE(db::GetChangeStamp(*t).Same(rolledBack));  // another program's commit
    child.Send('x');
    child.Wait();

    db::Table closed;
    EXPECT_TRUE(db::GetChangeStamp(closed).IsNull());
    EXPECT_FALSE(db::GetChangeStamp(closed).Same(db::GetChangeStamp(closed)));
}

}  // namespace
