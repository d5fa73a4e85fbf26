// The hold a benchmark takes on its database while it writes it (bench_database_lock.h),
// met by a second process arriving during the write: another benchmark that would write the
// same database, and a program that opens one of its tables. And the other way round: a
// program has a table of the database open when the benchmark would write it.

#include "bench/core/bench_database_lock.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"
#include "platform/db/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

/// What the second process met.
enum Outcome : int { kWrote = 10, kRefusedOpen, kRefusedWriting, kRefusedOther, kOpened, kTableLocked, kOtherError };

/// Runs `body` in a new process (a second program arriving now) and answers its outcome.
int InSecondProcess(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        int code = kOtherError;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// A second benchmark that would write the database.
int SecondWriter(const QString& folder) {
    benchdata::DatabaseWriteHold hold;
    if (hold.Take(folder)) return kWrote;
    if (hold.Refusal().contains(QLatin1String("is being written by another program"))) return kRefusedWriting;
    if (hold.Refusal().contains(QLatin1String("is open in another program"))) return kRefusedOpen;
    return kRefusedOther;
}

/// A program that opens a table of the database and reads its rows.
int ProgramOpening(const QString& folder, const QString& table) {
    try {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(table);
        t.Open();
        t.First();
        t.Close();
        return kOpened;
    } catch (const db::EDBEngineError& e) {
        return e.Code() == db::ErrorCode::kTableLocked ? kTableLocked : kOtherError;
    }
}

void MakeTable(const QString& folder, const QString& name, int rows) {
    db::TableDef def;
    def.Fields = {{"RecNo", db::FieldType::ftInteger, 0, true}};
    def.Indexes = {{"", "RecNo", db::IndexOption::ixPrimary}};
    db::CreateTableFile(folder, name, def);
    db::Table t;
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.Open();
    for (int i = 0; i < rows; ++i) {
        t.Append();
        t.Fields(0)->SetAsInteger(i + 1);
        t.Post();
    }
    t.Close();
}

int RowsOf(const QString& folder, const QString& name) {
    db::Table t;
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.Open();
    const int n = t.RecordCount();
    t.Close();
    return n;
}

class BenchDatabaseLock : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("core-10"));
        side = dir.filePath(QStringLiteral("core-10.side"));
        QDir().mkpath(folder);
        QDir().mkpath(side);
        MakeTable(folder, QStringLiteral("Hierarchy.DB"), 3);  // the database there before
        MakeTable(side, QStringLiteral("Hierarchy.DB"), 7);    // the one the benchmark wrote
        MakeTable(side, QStringLiteral("Packages.DB"), 2);
        QFile stamp(QDir(side).filePath(QStringLiteral("bench.stamp")));
        ASSERT_TRUE(stamp.open(QIODevice::WriteOnly));
        stamp.write("docs v3\n");
    }
    QTemporaryDir dir;
    QString folder;
    QString side;
};

// While the benchmark writes (from its claim to its release), a second benchmark is refused
// with a message saying the database is being written, and a program's open of a table is
// refused as locked; after the write both go ahead and see the new database.
TEST_F(BenchDatabaseLock, a_second_process_arriving_during_the_write_is_held_off) {
    {
        benchdata::DatabaseWriteHold hold;
        ASSERT_TRUE(hold.Take(folder)) << hold.Refusal().toStdString();
        EXPECT_EQ(InSecondProcess([&] { return SecondWriter(folder); }), kRefusedWriting);
        EXPECT_EQ(InSecondProcess([&] { return ProgramOpening(folder, QStringLiteral("Hierarchy.DB")); }), kTableLocked);
        ASSERT_TRUE(hold.Install(side)) << hold.Refusal().toStdString();
        // Placed, not yet released: the new files are held as well.
        EXPECT_EQ(InSecondProcess([&] { return ProgramOpening(folder, QStringLiteral("Packages.DB")); }), kTableLocked);
        EXPECT_EQ(InSecondProcess([&] { return SecondWriter(folder); }), kRefusedWriting);
    }
    EXPECT_EQ(InSecondProcess([&] { return ProgramOpening(folder, QStringLiteral("Packages.DB")); }), kOpened);
    EXPECT_EQ(RowsOf(folder, QStringLiteral("Hierarchy.DB")), 7);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("bench.stamp"))));
    EXPECT_FALSE(QFileInfo::exists(side));
    EXPECT_EQ(InSecondProcess([&] { return SecondWriter(folder); }), kWrote);
}

// A first generation: the folder is new and holds no table yet, and the writer's mark alone
// keeps a second writer off.
TEST_F(BenchDatabaseLock, a_new_folder_is_held_by_the_writer_mark) {
    const QString fresh = dir.filePath(QStringLiteral("core-new"));
    benchdata::DatabaseWriteHold hold;
    ASSERT_TRUE(hold.Take(fresh)) << hold.Refusal().toStdString();
    EXPECT_EQ(InSecondProcess([&] { return SecondWriter(fresh); }), kRefusedWriting);
    hold.Release();
    EXPECT_EQ(InSecondProcess([&] { return SecondWriter(fresh); }), kWrote);
}

// A program has a table of the database open when the benchmark would write it: the
// benchmark is refused with a message that says so, and the database stays as it was.
TEST_F(BenchDatabaseLock, the_write_is_refused_while_a_program_has_the_database_open) {
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(toParent[0]);
        ::close(toChild[1]);
        int code = kOtherError;
        try {
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName(QStringLiteral("Hierarchy.DB"));
            t.Open();
            const char ready = 'r';
            if (::write(toParent[1], &ready, 1) == 1) {
                char done = 0;
                (void)::read(toChild[0], &done, 1);  // until the parent has tried
                code = kOpened;
            }
        } catch (...) {
        }
        ::_exit(code);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    char ready = 0;
    ASSERT_EQ(::read(toParent[0], &ready, 1), 1);
    {
        benchdata::DatabaseWriteHold hold;
        EXPECT_FALSE(hold.Take(folder));
        EXPECT_TRUE(hold.Refusal().contains(QLatin1String("is open in another program"))) << hold.Refusal().toStdString();
        EXPECT_TRUE(hold.Refusal().contains(folder)) << hold.Refusal().toStdString();
        EXPECT_FALSE(hold.Install(side));
    }
    ::close(toChild[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(toParent[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kOpened);
    EXPECT_EQ(RowsOf(folder, QStringLiteral("Hierarchy.DB")), 3);
    EXPECT_TRUE(QFileInfo::exists(side));
}

}  // namespace
