#include "platform/db/tests/db_fixture.h"
#include "platform/db/tests/process_helper.h"

#include "platform/db/change_stamp.h"
#include "platform/db/derived_file.h"
#include "platform/db/keyed_reader.h"
#include "platform/db/read_snapshot.h"
#include "platform/db/database.h"
#include "platform/db/internal/multi_file_commit.h"
#include "platform/db/internal/table_file.h"
#include "platform/db/table_utils.h"
#include "platform/db/fault_injection.h"

#include "testsupport/open_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace dbtest;

class TableLocks : public DbFolder {
protected:
    void SetUp() override {
        DbFolder::SetUp();
        db::CreateTableFile(Path(), "Hierarchy.DB", HierarchyDef());
        auto t = OpenTable("Hierarchy.DB");
        for (int i = 1; i <= 5; ++i) AppendRow(*t, {1000 + i, 0, QString("n%1").arg(i)});
    }

    /// Child: opens the table (exclusive or shared), tells 'o' or the error's last digit,
    /// then waits for any byte and closes.
    ChildProcess holdOpen(bool exclusive) {
        const QString folder = Path();
        return ChildProcess([folder, exclusive](int in, int out) {
            try {
                db::Table t;
                t.SetDatabaseName(folder);
                t.SetTableName("Hierarchy.DB");
                t.SetExclusive(exclusive);
                t.Open();
                ChildProcess::ChildSend(out, 'o');
                ChildProcess::ChildReceive(in);
                return 0;
            } catch (const db::EDBEngineError& e) {
                ChildProcess::ChildSend(out, 'e');
                return e.Code() % 100;
            }
        });
    }
};

TEST_F(TableLocks, exclusive_open_fails_while_another_process_has_the_table_open) {
    ChildProcess child = holdOpen(false);
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.Receive(), 'o');
    ExpectEngineError(db::ErrorCode::kTableBusy, [&] { OpenTable("Hierarchy.DB", true); });
    ExpectEngineError(db::ErrorCode::kTableBusy, [&] { db::EmptyTableFile(Path(), "Hierarchy.DB"); });
    auto shared = OpenTable("Hierarchy.DB");  // shared opens are fine
    EXPECT_EQ(shared->RecordCount(), 5);
    child.Send('x');
    EXPECT_EQ(child.Wait(), 0);
    shared->Close();
    EXPECT_NO_THROW(OpenTable("Hierarchy.DB", true));
}

TEST_F(TableLocks, shared_open_fails_while_another_process_holds_the_table_exclusively) {
    ChildProcess child = holdOpen(true);
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.Receive(), 'o');
    ExpectEngineError(db::ErrorCode::kTableLocked, [&] { OpenTable("Hierarchy.DB"); });
    child.Send('x');
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_NO_THROW(OpenTable("Hierarchy.DB"));
}

TEST_F(TableLocks, a_file_use_without_cursor_counts_as_an_open_table) {
    {
        db::TableFileUse use(Path(), "hierarchy.db");
        EXPECT_EQ(use.RowTableName(), "Hierarchy.DB");
        EXPECT_EQ(use.Definition().Fields.size(), 6u);
        ExpectEngineError(db::ErrorCode::kTableBusy, [&] { OpenTable("Hierarchy.DB", true); });
    }
    auto exclusive = OpenTable("Hierarchy.DB", true);
    ExpectEngineError(db::ErrorCode::kTableLocked, [&] { db::TableFileUse use(Path(), "Hierarchy.DB"); });
}

/// The record locks this process holds on a file, as the system lists them beside each of the
/// process's own descriptors of the file (/proc/self/fdinfo: every lock a process holds on a
/// file was taken through one of its open descriptors of it, and closing any of them drops
/// them all). Each descriptor's list is read under the file's lock list's own lock, so, unlike
/// /proc/locks, which is read in pieces while other processes take and drop locks, it neither
/// misses nor repeats a line. Each lock counts once, without the descriptor's ordinal.
QStringList processLocksOn(const struct stat& file) {
    QStringList mine;
    const QDir descriptors("/proc/self/fd");
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st = {};
        if (::stat(QFile::encodeName(descriptors.filePath(fd)).constData(), &st) != 0) continue;
        if (st.st_ino != file.st_ino || st.st_dev != file.st_dev) continue;
        QFile info("/proc/self/fdinfo/" + fd);
        if (!info.open(QIODevice::ReadOnly)) continue;
        // "lock:\t1: POSIX  ADVISORY  WRITE 1234 08:01:5678 1073741825 1073741825"
        for (const QString& line : QString::fromLatin1(info.readAll()).split('\n')) {
            if (!line.startsWith("lock:")) continue;
            const QStringList parts = line.mid(5).simplified().split(' ');
            if (parts.size() > 5) mine << QStringList(parts.mid(1)).join(' ');
        }
    }
    mine.sort();
    mine.removeDuplicates();
    return mine;
}

QStringList processLocksOn(const QString& path) {
    struct stat file = {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0) return {};
    return processLocksOn(file);
}

TEST_F(TableLocks, listing_and_verifying_tables_keep_the_locks_of_a_running_transaction) {
    db::Database database;
    database.SetDatabaseName(Path());
    database.Open();
    auto t = OpenTable("Hierarchy.DB");
    database.StartTransaction();
    AppendRow(*t, {2000, 0, "pending"});  // SQLite now holds its write lock on the file
    const QStringList held = processLocksOn(FilePath("Hierarchy.DB"));
    ASSERT_FALSE(held.isEmpty());
    EXPECT_TRUE(db::TableNamesInFolder(Path()).contains("Hierarchy.DB"));
    EXPECT_TRUE(db::IsTableFile(FilePath("Hierarchy.DB")));
    db::Table second;  // another cursor opening and closing the file
    second.SetDatabaseName(Path());
    second.SetTableName("Hierarchy.DB");
    second.Open();
    second.Close();
    EXPECT_EQ(processLocksOn(FilePath("Hierarchy.DB")), held);
    database.Commit();
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 6);
}

// Generated: the reads this process makes of a table file beside its own running
// transaction, in any order, each keeping SQLite's locks as they were (a descriptor of the
// file opened and closed beside SQLite's drops every lock the process holds on it, and
// another program then writes under the transaction). Drawn from: the file's identity (the
// stamp of what is derived from it, by its path and through the open table, which must
// agree), its change stamp, the folder's table list, the table-file test, the stored
// definition, another cursor's open and close, a key reader made and dropped (its statement
// kept by the file for the next), rows added in the transaction between reads. Left out: reads that take the file's whole-table locks
// (exclusive opens, verification), which wait for the transaction by design.
TEST_F(TableLocks, reads_of_a_file_beside_its_running_transaction_keep_its_locks_in_any_order) {
    db::Database database;
    database.SetDatabaseName(Path());
    database.Open();
    auto t = OpenTable("Hierarchy.DB");
    database.StartTransaction();
    AppendRow(*t, {2000, 0, "pending"});
    const QString path = FilePath("Hierarchy.DB");
    const QStringList held = processLocksOn(path);
    ASSERT_FALSE(held.isEmpty());
    int added = 0;
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"identity", [&] { EXPECT_FALSE(db::ReadFileIdentity(path).IsNull()); }},
        {"identity of the open table",
         [&] {
             const db::FileIdentity open = db::ReadFileIdentity(*t);
             EXPECT_FALSE(open.IsNull());
             EXPECT_EQ(open.stamp, db::ReadFileIdentity(path).stamp);
         }},
        {"key reader", [&] { EXPECT_TRUE(db::KeyedReader(*t, "NodeID", {"NodeName"}).Read(2000)); }},
        {"change stamp", [&] { EXPECT_FALSE(db::GetChangeStamp(*t).IsNull()); }},
        {"table list", [&] { EXPECT_TRUE(db::TableNamesInFolder(Path()).contains("Hierarchy.DB")); }},
        {"table file", [&] { EXPECT_TRUE(db::IsTableFile(path)); }},
        {"definition", [&] { EXPECT_EQ(db::ReadTableDef(Path(), "Hierarchy.DB").Fields.size(), 6u); }},
        {"another cursor",
         [&] {
             db::Table second;
             second.SetDatabaseName(Path());
             second.SetTableName("Hierarchy.DB");
             second.Open();
             second.Close();
         }},
        {"a row added", [&] { AppendRow(*t, {3000 + added, 0, QString("more %1").arg(++added)}); }},
    };
    std::mt19937 draw(132);
    for (int step = 0; step < 60; ++step) {
        const auto& [name, read] = reads[std::uniform_int_distribution<std::size_t>(0, reads.size() - 1)(draw)];
        SCOPED_TRACE(testing::Message() << "step " << step << ": " << name);
        read();
        ASSERT_EQ(processLocksOn(path), held);
    }
    database.Commit();
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 6 + added);
}

// Generated: the identity of a file read through its open table (kept while the file's
// change counter and this process's writes stand still, so that a search reads it with no
// system call) equals the one read afresh by its path after any mix of what changes a file
// or not. Drawn from: a row this process posts, a transaction of this process committed or
// rolled back, a row another program posts, a read snapshot taken and let go around the
// reads, a key reader's read. Left out: a file put in the path's place (another inode: the
// open table keeps reading its own file, by design).
TEST_F(TableLocks, the_identity_of_an_open_table_is_the_one_read_afresh_after_any_mix_of_changes) {
    auto t = OpenTable("Hierarchy.DB");
    const QString path = FilePath("Hierarchy.DB");
    const QString folder = Path();
    int next = 4000;
    auto anotherProgramPosts = [&] {
        const int key = next++;
        ChildProcess child([folder, key](int, int out) {
            db::Table c;
            c.SetDatabaseName(folder);
            c.SetTableName("Hierarchy.DB");
            c.Open();
            c.Append();
            c.FieldByName("NodeID")->SetAsInteger(key);
            c.FieldByName("NodeName")->SetAsString("from another program");
            c.Post();
            ChildProcess::ChildSend(out, 'p');
            return 0;
        });
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.Receive(), 'p');
        EXPECT_EQ(child.Wait(), 0);
    };
    db::Database database;
    database.SetDatabaseName(Path());
    database.Open();
    std::optional<db::ReadSnapshot> snapshot;
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a row posted here",
         [&] {
             AppendRow(*t, {next, 0, QString("here %1").arg(next)});
             ++next;
         }},
        {"a transaction committed",
         [&] {
             database.StartTransaction();
             AppendRow(*t, {next, 0, "committed"});
             ++next;
             database.Commit();
         }},
        {"a transaction rolled back",
         [&] {
             database.StartTransaction();
             AppendRow(*t, {next, 0, "rolled back"});
             database.Rollback();
         }},
        {"a row another program posts",
         [&] {
             snapshot.reset();  // it would wait for the snapshot's lock
             anotherProgramPosts();
         }},
        {"a read snapshot taken", [&] { snapshot.emplace(*t); }},
        {"the read snapshot let go", [&] { snapshot.reset(); }},
        {"a key reader's read", [&] { db::KeyedReader(*t, "NodeID", {"NodeName"}).Read(1001); }},
    };
    std::mt19937 draw(137);
    for (int step = 0; step < 60; ++step) {
        const auto& [name, change] = steps[std::uniform_int_distribution<std::size_t>(0, steps.size() - 1)(draw)];
        SCOPED_TRACE(testing::Message() << "step " << step << ": " << name);
        change();
        const db::FileIdentity open = db::ReadFileIdentity(*t);
        EXPECT_FALSE(open.IsNull());
        EXPECT_EQ(open.stamp, db::ReadFileIdentity(path).stamp);
        EXPECT_EQ(db::ReadFileIdentity(*t).stamp, open.stamp);  // read again, from what was kept
    }
}

TEST_F(TableLocks, a_killed_holder_leaves_no_lock_behind) {
    ChildProcess child = holdOpen(true);
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.Receive(), 'o');
    ExpectEngineError(db::ErrorCode::kTableLocked, [&] { OpenTable("Hierarchy.DB"); });
    child.Kill();
    EXPECT_EQ(child.Wait(), -SIGKILL);
    EXPECT_NO_THROW(OpenTable("Hierarchy.DB", true));
}

// A program's locks of a table go with it, also while its memory outlives it for a moment:
// the kernel may tear a program's address space down after its parent was told it ended
// (while something else holds that address space). A lock held through a descriptor that a
// mapping of the file holds would stay until then, and the next program's exclusive open,
// recovery of the dead program's unfinished commit, or edit of its record would be refused.
TEST_F(TableLocks, a_holder_whose_memory_outlives_it_leaves_no_lock_behind) {
    struct Case {
        const char* held;
        std::function<void(db::Table&)> hold;  ///< in the holder, on its open table
        bool exclusive;                        ///< how the holder opens the table
        std::function<void()> use;             ///< here, after the holder ended: raises when held
    };
    const std::vector<Case> cases = {
        {"a shared open", [](db::Table&) {}, false, [this] { OpenTable("Hierarchy.DB", true); }},
        {"an exclusive open", [](db::Table&) {}, true, [this] { OpenTable("Hierarchy.DB"); }},
        {"a record in edit",
         [](db::Table& t) {
             t.FindKey({1003});
             t.Edit();
         },
         false,
         [this] {
             auto t = OpenTable("Hierarchy.DB");
             t->FindKey({1003});
             t->Edit();
             t->Cancel();
         }},
        {"the change mark", [](db::Table& t) { t.HoldChangeMark(true); }, false,
         [this] {
             if (OpenTable("Hierarchy.DB")->ChangeMarkHeldElsewhere()) throw std::runtime_error("the change mark is held");
         }},
    };
    const QString folder = Path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        ChildProcess child([&](int in, int out) -> int {
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName("Hierarchy.DB");
            t.SetExclusive(c.exclusive);
            t.Open();
            c.hold(t);
            ChildProcess::EndKeepingMemory(in, out);  // holding it
        });
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.WaitKeepingMemory());
        EXPECT_NO_THROW(c.use());
        child.ReleaseMemory();
    }
}

TEST_F(TableLocks, opens_in_this_process_count_like_other_processes) {
    auto held = OpenTable("Hierarchy.DB");
    {
        auto second = OpenTable("hierarchy.db");  // opening and closing a second cursor...
    }
    ExpectEngineError(db::ErrorCode::kTableBusy, [&] { OpenTable("Hierarchy.DB", true); });
    db::Table otherSpelling;  // the same file by another path
    otherSpelling.SetDatabaseName(Path() + "/../" + QFileInfo(Path()).fileName());
    otherSpelling.SetTableName("Hierarchy.DB");
    otherSpelling.SetExclusive(true);
    ExpectEngineError(db::ErrorCode::kTableBusy, [&] { otherSpelling.Open(); });
    ChildProcess child = holdOpen(true);  // ...keeps the first one's lock for other processes
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.Receive(), 'e');
    EXPECT_EQ(child.Wait(), db::ErrorCode::kTableBusy % 100);
    held->Close();
    auto exclusive = OpenTable("Hierarchy.DB", true);
    ExpectEngineError(db::ErrorCode::kTableLocked, [&] { OpenTable("Hierarchy.DB"); });
}

TEST_F(TableLocks, another_processes_posts_show_on_the_next_move) {
    auto t = OpenTable("Hierarchy.DB");
    t->First();  // the first rows are cached now
    const QString folder = Path();
    ChildProcess child([folder](int in, int out) {
        db::Table c;
        c.SetDatabaseName(folder);
        c.SetTableName("Hierarchy.DB");
        c.Open();
        c.FindKey({1002});
        c.Edit();
        c.FieldByName("NodeName")->SetAsString("from child");
        c.Post();
        c.Append();
        c.FieldByName("NodeID")->SetAsInteger(1000);
        c.Post();
        ChildProcess::ChildSend(out, 'p');
        ChildProcess::ChildReceive(in);
        return 0;
    });
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.Receive(), 'p');
    t->Next();
    EXPECT_EQ(t->FieldByName("NodeName")->AsString(), "from child");
    t->Prior();
    t->Prior();
    EXPECT_EQ(t->FieldByName("NodeID")->AsInteger(), 1000);
    EXPECT_EQ(t->RecordCount(), 6);
    child.Send('x');
    EXPECT_EQ(child.Wait(), 0);
}

/// The body of another program that edits branch 1003 (sends 'e'), waits for a byte, posts
/// `name` as its title (sends 'p') and waits for a byte before it ends.
std::function<int(int, int)> editThenPost(const QString& folder, const char* name) {
    return [folder, name](int in, int out) {
        db::Table c;
        c.SetDatabaseName(folder);
        c.SetTableName("Hierarchy.DB");
        c.Open();
        c.FindKey({1003});
        c.Edit();
        ChildProcess::ChildSend(out, 'e');
        ChildProcess::ChildReceive(in);
        c.FieldByName("NodeName")->SetAsString(QString::fromLatin1(name));
        c.Post();
        ChildProcess::ChildSend(out, 'p');
        ChildProcess::ChildReceive(in);
        return 0;
    };
}

TEST_F(TableLocks, a_record_in_edit_elsewhere_is_locked_until_posted) {
    const QString folder = Path();
    ChildProcess child(editThenPost(folder, "child wins"));
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.Receive(), 'e');
    auto t = OpenTable("Hierarchy.DB");
    t->FindKey({1003});
    ExpectEngineError(db::ErrorCode::kRecordLocked, [&] { t->Edit(); });
    ExpectEngineError(db::ErrorCode::kRecordLocked, [&] { t->Delete(); });
    db::DirectRows rows(*t, "NodeID", QString(), "NodeName");
    const qint64 locked = rows.Find({1003});
    ExpectEngineError(db::ErrorCode::kRecordLocked, [&] { rows.Write(locked, {"direct"}); });
    ExpectEngineError(db::ErrorCode::kRecordLocked, [&] { rows.Delete(locked); });
    t->FindKey({1004});
    EXPECT_NO_THROW(t->Edit());  // other rows are free
    t->Cancel();
    child.Send('g');
    ASSERT_EQ(child.Receive(), 'p');
    t->FindKey({1003});
    t->Edit();
    EXPECT_EQ(t->FieldByName("NodeName")->AsString(), "child wins");
    t->Cancel();
    child.Send('x');
    EXPECT_EQ(child.Wait(), 0);
}


TEST_F(TableLocks, a_record_another_program_is_saving_is_waited_for_and_then_edited_as_it_saved_it) {
    // The other program's save holds the row from its edit until its post; an edit here
    // that meets it waits for it (bounded) instead of failing, and starts from its values.
    const QString folder = Path();
    ChildProcess child(editThenPost(folder, "saved first"));
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.Receive(), 'e');
    auto t = OpenTable("Hierarchy.DB");
    t->FindKey({1003});
    child.Send('g');  // the save goes on while this edit waits for its row
    ASSERT_NO_THROW(t->Edit());
    EXPECT_EQ(t->FieldByName("NodeName")->AsString(), "saved first");
    t->FieldByName("NodeName")->SetAsString("saved second");
    t->Post();
    ASSERT_EQ(child.Receive(), 'p');
    child.Send('x');
    EXPECT_EQ(child.Wait(), 0);
    t->FindKey({1003});
    EXPECT_EQ(t->FieldByName("NodeName")->AsString(), "saved second");
}

}  // namespace

namespace {

class ChangeMarks : public dbtest::DbFolder {
protected:
    void SetUp() override {
        DbFolder::SetUp();
        db::CreateTableFile(Path(), "HierarchyDict.DB", dbtest::HierarchyDef());
    }
};

// A program writing rows it announced elsewhere holds the change mark; another program
// sees it while that program lives and not after it died, and its own hold never counts.
TEST_F(ChangeMarks, another_programs_change_mark_is_seen_while_it_lives_and_never_ones_own) {
    auto t = OpenTable("HierarchyDict.DB");
    EXPECT_FALSE(t->ChangeMarkHeldElsewhere());
    const QString folder = Path();
    dbtest::ChildProcess child([folder](int in, int out) {
        db::Table c;
        c.SetDatabaseName(folder);
        c.SetTableName("HierarchyDict.DB");
        c.Open();
        c.HoldChangeMark(true);
        c.HoldChangeMark(true);
        c.HoldChangeMark(false);  // holds nest: one hold is left
        dbtest::ChildProcess::ChildSend(out, 'h');
        dbtest::ChildProcess::ChildReceive(in);
        c.HoldChangeMark(false);
        dbtest::ChildProcess::ChildSend(out, 'r');
        dbtest::ChildProcess::ChildReceive(in);
        return 0;
    });
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.Receive(), 'h');
    EXPECT_TRUE(t->ChangeMarkHeldElsewhere());
    t->HoldChangeMark(true);  // this program's own hold beside it
    EXPECT_TRUE(t->ChangeMarkHeldElsewhere());
    child.Send('g');
    ASSERT_EQ(child.Receive(), 'r');
    EXPECT_FALSE(t->ChangeMarkHeldElsewhere()) << "this program's own hold counted as another's";
    t->HoldChangeMark(false);
    child.Send('x');
    EXPECT_EQ(child.Wait(), 0);

    // A program killed while it holds the mark leaves none.
    dbtest::ChildProcess killed([folder](int in, int out) {
        db::Table c;
        c.SetDatabaseName(folder);
        c.SetTableName("HierarchyDict.DB");
        c.Open();
        c.HoldChangeMark(true);
        dbtest::ChildProcess::ChildSend(out, 'h');
        dbtest::ChildProcess::ChildReceive(in);
        return 0;
    });
    ASSERT_TRUE(killed.started());
    ASSERT_EQ(killed.Receive(), 'h');
    EXPECT_TRUE(t->ChangeMarkHeldElsewhere());
    killed.Kill();
    killed.Wait();
    EXPECT_FALSE(t->ChangeMarkHeldElsewhere());
}

}  // namespace

namespace {

using namespace dbtest;

/// Files another program removes or replaces while this program has kept their descriptors.
class RemovedFiles : public DbFolder {
protected:
    /// A table file of five rows, opened and read once (its descriptors kept, the first page
    /// mapped while it is open).
    std::unique_ptr<db::Table> makeAndOpen(const QString& name, int rows = 5) {
        db::CreateTableFile(Path(), name, HierarchyDef());
        auto t = OpenTable(name);
        for (int i = 1; i <= rows; ++i) AppendRow(*t, {1000 + i, 0, QString("n%1").arg(i)});
        return t;
    }

    static struct stat identity(const QString& path) {
        struct stat st = {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st;
    }

    /// Whether anything of this process (a descriptor or a mapping) still holds the file.
    static bool held(const struct stat& file) {
        return testsupport::HeldOpen(file.st_dev, file.st_ino) || testsupport::HeldMapped(file.st_dev, file.st_ino);
    }

    /// Whether descriptor `fd` is still open on `file`.
    static bool stillOn(int fd, const struct stat& file) {
        struct stat st = {};
        return ::fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
    }
};

/// What still uses a file of this program when another program removes it.
struct RemovedFileCase {
    const char* name;
    enum Removal { Unlink, RenameOver } removal;
    /// Takes its use of the file (the open table in `table`, whose kept descriptor is `fd`;
    /// the table closes after this unless the use takes it) and answers what lets go of it
    /// again, or null when nothing of the process uses the file when it goes.
    std::function<std::function<void()>(std::unique_ptr<db::Table>& table, int fd)> use;
};

TEST_F(RemovedFiles, a_removed_or_replaced_file_is_let_go_once_nothing_of_the_program_uses_it) {
    using Use = std::function<void()>;
    auto thenLook = [](Use letGo) {
        return [letGo] {
            letGo();
            db::internal::ForgetRemovedFiles();
        };
    };
    const std::vector<RemovedFileCase> cases = {
        {"closed, deleted", RemovedFileCase::Unlink, nullptr},
        {"closed, replaced by a rename", RemovedFileCase::RenameOver, nullptr},
        // The close itself lets the file go, with no look of its own.
        {"open in a table, deleted", RemovedFileCase::Unlink,
         [](std::unique_ptr<db::Table>& table, int) -> Use {
             std::shared_ptr<db::Table> open(std::move(table));
             return [open] {
                 EXPECT_EQ(open->RecordCount(), 5);  // still reads the file it has open
                 open->First();
                 EXPECT_EQ(open->FieldByName("NodeName")->AsString(), "n1");
                 open->Close();
             };
         }},
        {"open in a table, replaced by a rename", RemovedFileCase::RenameOver,
         [](std::unique_ptr<db::Table>& table, int) -> Use {
             std::shared_ptr<db::Table> open(std::move(table));
             return [open] {
                 EXPECT_EQ(open->RecordCount(), 5);
                 open->Close();
             };
         }},
        // SQLite's own lock, taken through a connection that is no table of the layer (a
        // query's attached file): closing any descriptor of the file would drop it.
        {"read by another SQLite connection of the program", RemovedFileCase::Unlink,
         [&](std::unique_ptr<db::Table>& table, int) -> Use {
             sqlite3* raw = nullptr;
             EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(table->FilePath()).constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
                       SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(raw, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
             return thenLook([raw] {
                 sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
                 sqlite3_close(raw);
             });
         }},
        {"its change mark held", RemovedFileCase::Unlink,
         [&](std::unique_ptr<db::Table>&, int fd) -> Use {
             db::internal::HoldChangeMark(fd, true);
             return thenLook([fd] { db::internal::HoldChangeMark(fd, false); });
         }},
        {"its commit gate closed", RemovedFileCase::RenameOver,
         [&](std::unique_ptr<db::Table>&, int fd) -> Use {
             EXPECT_TRUE(db::internal::LockCommitGate(fd, db::internal::CommitGate::Closed));
             return thenLook([fd] { db::internal::LockCommitGate(fd, db::internal::CommitGate::Open); });
         }},
        {"its whole-table write lock held", RemovedFileCase::Unlink,
         [&](std::unique_ptr<db::Table>& table, int fd) -> Use {
             table.reset();  // taken on a file no table of the process has open, as the layer does
             EXPECT_TRUE(db::internal::LockTableWrite(fd, true));
             return thenLook([fd] { db::internal::LockTableWrite(fd, false); });
         }},
    };
    int n = 0;
    for (const RemovedFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString("Case%1.DB").arg(++n);
        const QString path = FilePath(name);
        std::unique_ptr<db::Table> table = makeAndOpen(name);
        const int fd = db::internal::LockDescriptor(path);
        ASSERT_GE(fd, 0);
        const struct stat old = identity(path);
        const std::function<void()> letGo = c.use ? c.use(table, fd) : nullptr;
        table.reset();
        ASSERT_TRUE(held(old));  // the kept descriptor (a file is never let go while it has a name)

        if (c.removal == RemovedFileCase::Unlink) {
            ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
        } else {
            // a new file of three rows put in its place
            makeAndOpen("Next.DB", 3)->Close();
            ASSERT_EQ(::rename(QFile::encodeName(FilePath("Next.DB")).constData(), QFile::encodeName(path).constData()), 0);
        }
        const QStringList locks = processLocksOn(old);
        db::internal::ForgetRemovedFiles();
        if (letGo) {
            EXPECT_TRUE(stillOn(fd, old)) << "the descriptor of a file in use was closed";
            EXPECT_EQ(processLocksOn(old), locks) << "the locks on a file in use were dropped";
            EXPECT_FALSE(locks.isEmpty());
            letGo();
        }
        EXPECT_FALSE(held(old)) << "the removed file is still held";

        if (c.removal == RemovedFileCase::RenameOver) {
            // The new file under the old name opens as any file, and its descriptor is kept.
            auto next = OpenTable(name);
            EXPECT_EQ(next->RecordCount(), 3);
            const int nextFd = db::internal::LockDescriptor(path);
            next->Close();
            db::internal::ForgetRemovedFiles();
            EXPECT_TRUE(stillOn(nextFd, identity(path)));
            EXPECT_EQ(OpenTable(name)->RecordCount(), 3);
        }
    }
}

TEST_F(RemovedFiles, a_file_removed_after_it_closed_is_let_go_as_new_files_are_kept) {
    makeAndOpen("Gone.DB")->Close();
    const struct stat old = identity(FilePath("Gone.DB"));
    ASSERT_TRUE(held(old));
    ASSERT_EQ(::unlink(QFile::encodeName(FilePath("Gone.DB")).constData()), 0);
    // The layer looks over its kept files once enough new ones were kept since its last look
    // (or that look is old): a quarter of those it keeps, at least eight.
    const int bound = int(db::internal::KeptFileCount() / 4) + 9;
    int opened = 0;
    while (held(old) && opened < bound) makeAndOpen(QString("New%1.DB").arg(++opened), 1)->Close();
    EXPECT_FALSE(held(old)) << "still held after " << opened << " new files";
}

TEST_F(RemovedFiles, files_that_keep_their_name_keep_their_descriptors_and_locks) {
    makeAndOpen("Closed.DB")->Close();
    auto open = makeAndOpen("Open.DB");
    const int closedFd = db::internal::LockDescriptor(FilePath("Closed.DB"));
    const int openFd = db::internal::LockDescriptor(FilePath("Open.DB"));
    db::Database database;
    database.SetDatabaseName(Path());
    database.Open();
    database.StartTransaction();
    AppendRow(*open, {2000, 0, "pending"});  // SQLite holds its write lock on the file
    // a second name of the closed file, the first one removed: the file keeps a name
    ASSERT_EQ(::link(QFile::encodeName(FilePath("Closed.DB")).constData(), QFile::encodeName(FilePath("Linked.DB")).constData()), 0);
    ASSERT_EQ(::unlink(QFile::encodeName(FilePath("Closed.DB")).constData()), 0);
    const QStringList locks = processLocksOn(FilePath("Open.DB"));
    ASSERT_FALSE(locks.isEmpty());

    db::internal::ForgetRemovedFiles();
    EXPECT_TRUE(stillOn(closedFd, identity(FilePath("Linked.DB"))));
    EXPECT_EQ(db::internal::LockDescriptor(FilePath("Linked.DB")), closedFd);
    EXPECT_TRUE(stillOn(openFd, identity(FilePath("Open.DB"))));
    EXPECT_EQ(processLocksOn(FilePath("Open.DB")), locks);
    // Another program still finds the table open here.
    const QString folder = Path();
    ChildProcess child([folder](int, int) {
        try {
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName("Open.DB");
            t.SetExclusive(true);
            t.Open();
            return 0;
        } catch (const db::EDBEngineError& e) {
            return e.Code() == db::ErrorCode::kTableBusy ? 1 : 2;
        }
    });
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.Wait(), 1);
    database.Commit();
    open->Refresh();
    EXPECT_EQ(open->RecordCount(), 6);
}

}  // namespace

namespace open_race {

// A program opening a table file (or locking it for a whole-table operation) while another
// program puts a new file in its place: the replacement completes between the opener finding
// the file's lock descriptor and its lock (the open step hook). The opener's lock must be on
// the file it then reads and writes, so that another program's exclusive hold or whole-table
// operation on the new file meets it.
//
// Cases: how the file is replaced (one rename under its whole-table lock; a rename under an
// exclusive open of the old file, as an index build installs; a rename dropping the journal
// beside the old file, as a recovery installs) times what the opener does (a shared open, an
// exclusive open, a whole-table delete).

enum class Replacement { OneRename, UnderHold, DroppingJournal };
enum class Opener { Shared, Exclusive, Delete };

struct Case {
    Replacement replacement;
    Opener opener;
};

/// One byte from `fd`, waiting for it up to a minute; 0 when none came.
char answer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) return 0;
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : 0;
}

class OpenRace : public DbFolder {
protected:
    /// A table file of `rows` rows named `name` in `folder`.
    static void makeTable(const QString& folder, const QString& name, int rows) {
        db::CreateTableFile(folder, name, HierarchyDef());
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(name);
        t.Open();
        for (int i = 1; i <= rows; ++i) AppendRow(t, {1000 + i, 0, QString("n%1").arg(i)});
    }
};

TEST_F(OpenRace, an_open_meeting_a_replacement_between_its_lookup_and_its_lock_locks_the_file_it_opens) {
    const Case cases[] = {
        {Replacement::OneRename, Opener::Shared},        {Replacement::OneRename, Opener::Exclusive},
        {Replacement::OneRename, Opener::Delete},        {Replacement::UnderHold, Opener::Shared},
        {Replacement::UnderHold, Opener::Exclusive},     {Replacement::UnderHold, Opener::Delete},
        {Replacement::DroppingJournal, Opener::Shared},  {Replacement::DroppingJournal, Opener::Exclusive},
        {Replacement::DroppingJournal, Opener::Delete},
    };
    static const char* const replacements[] = {"one rename", "a rename under a hold", "a rename dropping the journal"};
    static const char* const openers[] = {"a shared open", "an exclusive open", "a whole-table delete"};
    const QString side = QDir(Path()).filePath("side");
    ASSERT_TRUE(QDir().mkpath(side));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(replacements[int(c.replacement)]) + " beside " + openers[int(c.opener)]);
        QFile::remove(QDir(Path()).filePath("T.DB"));
        makeTable(Path(), "T.DB", 5);
        makeTable(side, "T.DB", 7);
        if (c.replacement == Replacement::DroppingJournal) {
            QFile journal(QDir(Path()).filePath("T.DB-journal"));  // no hot journal: an empty one
            ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        }
        const QString folder = Path();
        // The other program: opens, stops in its open for the replacement, then says what it
        // opened ('5' or '7' rows, 'd' deleted, 'e' refused with the error's last digit next).
        ChildProcess child([folder, c](int in, int out) {
            bool stopped = false;
            db::testing::SetOpenStepHook([&](const QString& path) {
                if (stopped || QFileInfo(path).fileName() != "T.DB") return;
                stopped = true;
                ChildProcess::ChildSend(out, 'h');
                ChildProcess::ChildReceive(in);
            });
            try {
                if (c.opener == Opener::Delete) {
                    db::DeleteTableFile(folder, "T.DB");
                    ChildProcess::ChildSend(out, 'd');
                } else {
                    db::Table t;
                    t.SetDatabaseName(folder);
                    t.SetTableName("T.DB");
                    t.SetExclusive(c.opener == Opener::Exclusive);
                    t.Open();
                    ChildProcess::ChildSend(out, char('0' + t.RecordCount()));
                    ChildProcess::ChildReceive(in);
                    return 0;
                }
            } catch (const db::EDBEngineError& e) {
                ChildProcess::ChildSend(out, 'e');
                ChildProcess::ChildSend(out, char('0' + e.Code() % 10));
            }
            ChildProcess::ChildReceive(in);
            return 0;
        });
        ASSERT_TRUE(child.started());
        ASSERT_EQ(answer(child.readFd()), 'h');
        std::unique_ptr<db::Table> holder;
        switch (c.replacement) {
        case Replacement::OneRename:
            ASSERT_TRUE(db::ReplaceTableFile(Path(), "T.DB", QDir(side).filePath("T.DB")));
            break;
        case Replacement::UnderHold: {
            auto old = OpenTable("T.DB", true);
            db::ReplaceHeldTableFile(Path(), "T.DB", QDir(side).filePath("T.DB"));
            break;
        }
        case Replacement::DroppingJournal:
            db::ReplaceTableFileDroppingJournal(Path(), "T.DB", QDir(side).filePath("T.DB"));
            EXPECT_FALSE(QFileInfo::exists(QDir(Path()).filePath("T.DB-journal")));
            break;
        }
        // The new file in use here while the other program's open goes on.
        if (c.opener == Opener::Delete) holder = OpenTable("T.DB");
        child.Send('g');
        const char first = answer(child.readFd());
        if (first == 'e' && c.opener != Opener::Delete) ADD_FAILURE() << "refused with error digit " << answer(child.readFd());
        switch (c.opener) {
        case Opener::Shared:
            EXPECT_EQ(first, '7') << "the new file is read";
            ExpectEngineError(db::ErrorCode::kTableBusy, [&] { OpenTable("T.DB", true); });
            ExpectEngineError(db::ErrorCode::kTableBusy, [&] { db::DeleteTableFile(Path(), "T.DB"); });
            break;
        case Opener::Exclusive:
            EXPECT_EQ(first, '7') << "the new file is read";
            ExpectEngineError(db::ErrorCode::kTableLocked, [&] { OpenTable("T.DB"); });
            break;
        case Opener::Delete:
            EXPECT_EQ(first, 'e') << "the file open here was deleted";
            EXPECT_EQ(answer(child.readFd()), char('0' + db::ErrorCode::kTableBusy % 10));
            EXPECT_EQ(holder->RecordCount(), 7);
            EXPECT_TRUE(QFileInfo::exists(QDir(Path()).filePath("T.DB")));
            break;
        }
        child.Send('x');
        EXPECT_EQ(child.Wait(), 0);
        holder.reset();
        // Once the other program is gone, the new file is whole and free.
        EXPECT_EQ(OpenTable("T.DB", true)->RecordCount(), 7);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace open_race
