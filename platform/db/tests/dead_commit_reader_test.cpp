// A program that keeps reading while another program dies between the commits of a
// transaction over several files never sees part of that transaction: whatever it reads
// after the death, and however, shows every file as it was before the dead save.
//
// Generator (fixed seed): each case draws the number of files written together (two or
// three, all in one folder) and the moment of the kill (after one file committed, or after
// two of three: every point of the commit hook between files); the read kinds are the ways
// readers read (snapshots of several files in either order, a later file locked at its first
// read, a cursor over one file, a key read, a snapshot of one file, the uncommitted file
// first). Left out: kills inside a single file's commit (SQLite's own journal covers those;
// crash_test.cpp), and readers of another folder.

#include "platform/db/fault_injection.h"
#include "platform/db/keyed_reader.h"
#include "platform/db/read_snapshot.h"
#include "platform/db/table_utils.h"

#include "platform/db/tests/db_fixture.h"
#include "platform/db/tests/process_helper.h"
#include "testsupport/widget_helpers.h"

#include <QDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

using namespace dbtest;

constexpr int kBefore = 1;    ///< the row every file holds before the dead save
constexpr int kDeadRow = 500; ///< the row the dead save adds to each file

const char* const kFileNames[] = {"Records.DB", "Words.DB", "Titles.DB"};

enum class ReadKind {
    TogetherCommittedFirst,
    TogetherUncommittedFirst,
    CommittedFileLater,
    CommittedAloneByCursor,
    CommittedAloneInSnapshot,
    CommittedKeyRead,
    UncommittedAloneThenCommitted,
};

const char* KindName(ReadKind kind) {
    switch (kind) {
    case ReadKind::TogetherCommittedFirst: return "snapshots of every file, the committed ones taken first";
    case ReadKind::TogetherUncommittedFirst: return "snapshots of every file, the uncommitted ones taken first";
    case ReadKind::CommittedFileLater: return "a committed file taken later, locked at its first read";
    case ReadKind::CommittedAloneByCursor: return "a cursor over a committed file alone";
    case ReadKind::CommittedAloneInSnapshot: return "a snapshot of a committed file alone";
    case ReadKind::CommittedKeyRead: return "a key read of a committed file";
    case ReadKind::UncommittedAloneThenCommitted: return "the uncommitted file alone, then a committed one";
    }
    return "";
}

class DeadCommitReader : public DbFolder {
protected:
    /// A folder of `files` tables, each holding the row kBefore.
    QString MakeFolder(const QString& name, int files) {
        const QString folder = QDir(Path()).filePath(name);
        QDir().mkpath(folder);
        for (int i = 0; i < files; ++i) {
            db::CreateTableFile(folder, kFileNames[i], HierarchyDef());
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName(kFileNames[i]);
            t.Open();
            AppendRow(t, {kBefore, 0, QString("before in %1").arg(kFileNames[i])});
        }
        return folder;
    }

    /// A program that, on a byte, adds kDeadRow to every file in one database transaction
    /// and stops for good once `committedWhenStopped` of them have committed ('p').
    static std::unique_ptr<ChildProcess> Saver(const QString& folder, int files, int committedWhenStopped) {
        return std::make_unique<ChildProcess>([=](int in, int out) {
            ChildProcess::ChildReceive(in);
            db::testing::SetCommitStepHook([=](int committed) {
                if (committed != committedWhenStopped) return;
                ChildProcess::ChildSend(out, 'p');
                for (;;) ::pause();
            });
            db::Database database;
            database.SetDatabaseName("Saver");
            database.SetDirectory(folder);
            database.Open();
            std::vector<std::unique_ptr<db::Table>> tables;
            for (int i = 0; i < files; ++i) {
                tables.push_back(std::make_unique<db::Table>());
                tables.back()->SetDatabaseName("Saver");
                tables.back()->SetTableName(kFileNames[i]);
                tables.back()->Open();
            }
            database.StartTransaction();
            for (auto& t : tables) AppendRow(*t, {kDeadRow, 0, QString("after in %1").arg(t->TableName())});
            database.Commit();
            return 0;
        });
    }

    /// For each file: whether the reader saw the dead save's row, and whether it saw the row
    /// from before it (true for a file it did not read).
    struct Seen {
        std::vector<bool> dead, before;
    };

    /// Reads as `kind` does; files [0, committed) are those the dead program committed.
    static Seen Read(ReadKind kind, std::vector<std::unique_ptr<db::Table>>& tables, int committed) {
        const int n = int(tables.size());
        Seen seen{std::vector<bool>(size_t(n), false), std::vector<bool>(size_t(n), true)};
        auto look = [&](int i) {
            seen.dead[size_t(i)] = tables[size_t(i)]->FindKey({kDeadRow});
            seen.before[size_t(i)] = tables[size_t(i)]->FindKey({kBefore});
        };
        auto together = [&](std::vector<int> order) {
            std::vector<const db::Table*> held;
            for (int i : order) held.push_back(tables[size_t(i)].get());
            const std::vector<db::ReadSnapshot> snapshots = db::HoldReadsTogether(held);
            for (int i : order) look(i);
        };
        switch (kind) {
        case ReadKind::TogetherCommittedFirst:
        case ReadKind::TogetherUncommittedFirst: {
            std::vector<int> order;
            for (int i = 0; i < n; ++i) order.push_back(i);
            if (kind == ReadKind::TogetherUncommittedFirst) std::reverse(order.begin(), order.end());
            together(order);
            break;
        }
        case ReadKind::CommittedFileLater: {
            // as a search does: the files read as one state, or read again
            for (int attempt = 0; attempt < 3; ++attempt) {
                std::vector<const db::Table*> first;
                for (int i = committed; i < n; ++i) first.push_back(tables[size_t(i)].get());
                std::vector<db::ReadSnapshot> held = db::HoldReadsTogether(first, {tables[0].get()});
                for (int i = committed; i < n; ++i) look(i);
                look(0);
                if (held.back().UnchangedSinceTaken()) break;
            }
            break;
        }
        case ReadKind::CommittedAloneByCursor: {
            db::Table& t = *tables[0];
            t.Refresh();
            seen.before[0] = false;
            for (t.First(); !t.Eof(); t.Next()) {
                const int id = t.FieldByName("NodeID")->AsInteger();
                if (id == kDeadRow) seen.dead[0] = true;
                if (id == kBefore) seen.before[0] = true;
            }
            break;
        }
        case ReadKind::CommittedAloneInSnapshot: {
            const db::ReadSnapshot snapshot(*tables[size_t(committed - 1)]);
            look(committed - 1);
            break;
        }
        case ReadKind::CommittedKeyRead:
            seen.dead[0] = !tables[0]->Lookup("NodeID", {kDeadRow}, "NodeName").isNull();
            seen.before[0] = !tables[0]->Lookup("NodeID", {kBefore}, "NodeName").isNull();
            break;
        case ReadKind::UncommittedAloneThenCommitted:
            look(n - 1);
            look(0);
            break;
        }
        return seen;
    }
};

TEST_F(DeadCommitReader, a_running_reader_sees_every_file_as_before_a_save_whose_program_died_between_its_commits) {
    const ReadKind kinds[] = {ReadKind::TogetherCommittedFirst,   ReadKind::TogetherUncommittedFirst,
                              ReadKind::CommittedFileLater,       ReadKind::CommittedAloneByCursor,
                              ReadKind::CommittedAloneInSnapshot, ReadKind::CommittedKeyRead,
                              ReadKind::UncommittedAloneThenCommitted};
    std::mt19937 random(146);
    int round = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (const ReadKind kind : kinds) {
            const int files = 2 + int(random() % 2);
            const int committed = 1 + int(random() % unsigned(files - 1));
            SCOPED_TRACE(testing::Message() << KindName(kind) << "; " << files << " files, killed after " << committed
                                            << " committed");
            const QString folder = MakeFolder(QString("round%1").arg(round++), files);
            // Made before this process holds any lock (a child made while one is held would
            // carry SQLite's own count of it).
            auto saver = Saver(folder, files, committed);
            ASSERT_TRUE(saver->started());

            // The reader runs all along: its database connected, its tables open, each file
            // read once under its lock. It connects no more.
            db::Database reader;
            reader.SetDatabaseName(QString("Reader%1").arg(round));
            reader.SetDirectory(folder);
            reader.Open();
            std::vector<std::unique_ptr<db::Table>> tables;
            std::vector<const db::Table*> all;
            for (int i = 0; i < files; ++i) {
                tables.push_back(std::make_unique<db::Table>());
                tables.back()->SetDatabaseName(reader.DatabaseName());
                tables.back()->SetTableName(kFileNames[i]);
                tables.back()->Open();
                all.push_back(tables.back().get());
            }
            {
                const std::vector<db::ReadSnapshot> held = db::HoldReadsTogether(all);
                for (auto& t : tables) ASSERT_TRUE(t->FindKey({kBefore}));
            }

            saver->Send('g');
            ASSERT_EQ(saver->Receive(), 'p');
            saver->Kill();
            ASSERT_EQ(saver->Wait(), -SIGKILL);

            const Seen seen = Read(kind, tables, committed);
            for (int i = 0; i < files; ++i) {
                SCOPED_TRACE(kFileNames[i]);
                EXPECT_FALSE(seen.dead[size_t(i)]) << "the reader saw part of a save that never finished";
            }
            for (int i = 0; i < files; ++i)
                EXPECT_TRUE(seen.before[size_t(i)]) << kFileNames[i] << ": the row from before the save is gone";

            // The folder stays so for every program, this one included, and is sound.
            for (auto& t : tables) {
                SCOPED_TRACE(t->TableName().toStdString());
                t->Refresh();
                EXPECT_FALSE(t->FindKey({kDeadRow}));
                EXPECT_TRUE(t->FindKey({kBefore}));
            }
            db::Database database;
            database.SetDatabaseName(QString("After%1").arg(round));
            database.SetDirectory(folder);
            database.Open();
            for (int i = 0; i < files; ++i) {
                const db::VerifyResult v = db::VerifyTableFile(folder, kFileNames[i]);
                EXPECT_EQ(v.Level, 0) << kFileNames[i] << ": " << v.Problems.join("; ").toStdString();
            }
            EXPECT_EQ(QDir(folder).entryList({".dossara-commit-*", "*.held"}, QDir::Files | QDir::Hidden), QStringList());
        }
    }
}

// A search renews its snapshots in long loops: a renewal lets the other program's save in.
// After it died, a key reader made then reads the file as before the save.
TEST_F(DeadCommitReader, a_snapshot_renewed_while_another_program_saves_reads_as_before_the_save_once_that_program_died) {
    const QString folder = MakeFolder("renewed", 2);
    auto saver = Saver(folder, 2, 1);
    ASSERT_TRUE(saver->started());
    db::Database reader;
    reader.SetDatabaseName("Renewing");
    reader.SetDirectory(folder);
    reader.Open();
    db::Table records, words;
    for (db::Table* t : {&records, &words}) t->SetDatabaseName("Renewing");
    records.SetTableName(kFileNames[0]);
    words.SetTableName(kFileNames[1]);
    records.Open();
    words.Open();
    {
        db::ReadSnapshot held(records);
        ASSERT_TRUE(records.FindKey({kBefore}));
        saver->Send('g');
        // The save's commit waits for this snapshot's lock until a renewal lets it go.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                held.Renew();
                pollfd ready{saver->readFd(), POLLIN, 0};
                return ::poll(&ready, 1, 0) == 1;
            },
            20000));
        ASSERT_EQ(saver->Receive(), 'p');
        saver->Kill();
        ASSERT_EQ(saver->Wait(), -SIGKILL);
        db::KeyedReader keyed(records, "NodeID", {"NodeName"});
        EXPECT_FALSE(keyed.Read(kDeadRow)) << "the reader saw part of a save that never finished";
        ASSERT_TRUE(keyed.Read(kBefore));
        EXPECT_EQ(keyed.Text(0).toString(), QString("before in %1").arg(kFileNames[0]));
    }
    EXPECT_FALSE(words.FindKey({kDeadRow}));
    EXPECT_EQ(QDir(folder).entryList({".dossara-commit-*", "*.held"}, QDir::Files | QDir::Hidden), QStringList());
}

}  // namespace
