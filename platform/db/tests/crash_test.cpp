/*
 * Interrupts writes to a table, by killing a child process or by making a chosen write fail, and
 * then checks that the table still verifies and holds whole rows. The kill test has the child
 * report row numbers through a pipe, and the parent demands those rows after the kill. The fault
 * tests hand an operation and a state check to runWithFaults, which arms the write hook at a later
 * write on each attempt. That hook is shared state, so it is switched off before the file is
 * inspected and again after each test.
 */
#include "platform/db/fault_injection.h"
#include "platform/db/table_utils.h"
#include "platform/db/tests/db_fixture.h"
#include "platform/db/tests/process_helper.h"

#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace {

using namespace dbtest;

class CrashSafety : public DbFolder {
protected:
    void SetUp() override {
        DbFolder::SetUp();
        db::CreateTableFile(Path(), "Hierarchy.DB", HierarchyDef());
    }
    // A test left early by an exception could leave the hook armed, and the next test's set-up
    // would then meet the failure.
    void TearDown() override { db::testing::FailNthWrite(0); }
};

TEST_F(CrashSafety, every_row_reported_posted_survives_a_kill_during_writes) {
    const QString folder = Path();
    // The rounds share one table, so each takes its own key range: round 1 starts at 1000000,
    // clear of the rows that round 0 left.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ChildProcess child([folder, round](int, int out) {
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName("Hierarchy.DB");
            t.Open();
            // The loop has no end of its own; the child is meant to stop by the kill, somewhere
            // inside its writes.
            for (int i = 0;; ++i) {
                t.Append();
                t.FieldByName("NodeID")->SetAsInteger(round * 1000000 + i);
                t.FieldByName("NodeName")->SetAsString(QString("row %1").arg(i));
                // The length follows from the row number (2000 for i = 0, 4999 for i = 2999, 2000
                // again for i = 3000), so the parent can recompute it and notice a value that was
                // cut short.
                t.FieldByName("Properties")->SetAsString(QString(2000 + i % 3000, QChar('p')));
                t.Post();
                // Rows 3, 10, 17 and so on are posted twice before their number is reported, so a
                // reported number vouches for the edit as well as for the insert.
                if (i % 7 == 3) {
                    t.Edit();
                    t.FieldByName("NodeName")->SetAsString(QString("edited %1").arg(i));
                    t.Post();
                }
                // report the number once the post returned
                const int n = i;
                (void)!::write(out, &n, sizeof n);
            }
            return 0;
        });
        ASSERT_TRUE(child.started());
        std::set<int> reported;
        // The rounds wait for 40, 77 and 114 reports, so that the kills meet tables of different
        // sizes.
        const int wanted = 40 + round * 37;
        // A short read or the end of the pipe also ends the loop below, so a child that dies early
        // does not keep the parent waiting for the full count.
        int n = 0;
        while (int(reported.size()) < wanted && ::read(child.readFd(), &n, sizeof n) == int(sizeof n)) reported.insert(n);
        // The kill lands at a moment of its own inside the next writes (a pause, not a wait: every moment
        // must leave the tables whole, so the answer does not depend on the machine's speed).
        QThread::usleep(1000 * (round + 1));
        child.Kill();
        // A negative answer carries the signal number, which shows that the child was still
        // writing and did not leave through an error. Numbers it wrote before dying may still sit
        // in the pipe; the loop below adds them to the rows that must exist.
        EXPECT_EQ(child.Wait(), -SIGKILL);
        while (::read(child.readFd(), &n, sizeof n) == int(sizeof n)) reported.insert(n);
        // listed also while a journal of the killed write waits beside it
        EXPECT_TRUE(db::TableNamesInFolder(Path()).contains("Hierarchy.DB"));

        // If the kill left a hot journal, SQLite rolls the unfinished transaction back when the
        // file is next used, before rows are read.
        auto t = OpenTable("Hierarchy.DB");
        for (int i : reported) {
            ASSERT_TRUE(t->FindKey({round * 1000000 + i})) << i;
            EXPECT_EQ(t->FieldByName("Properties")->AsString().size(), 2000 + i % 3000);
            if (i % 7 == 3) {
                EXPECT_EQ(t->FieldByName("NodeName")->AsString(), QString("edited %1").arg(i));
            }
        }
        // a row past the reported ones may be there too, but wholly
        t->SetRange({round * 1000000}, {round * 1000000 + 999999});
        for (t->First(); !t->Eof(); t->Next()) {
            const int i = t->FieldByName("NodeID")->AsInteger() - round * 1000000;
            // Either prefix is right here: the kill may fall between the insert and the edit of a
            // row such as i = 10, whose number was then never reported.
            EXPECT_EQ(t->FieldByName("NodeName")->AsString().startsWith("row") ||
                          t->FieldByName("NodeName")->AsString().startsWith("edited"),
                      true);
            EXPECT_EQ(t->FieldByName("Properties")->AsString().size(), 2000 + i % 3000);
        }
        t->Close();
        const db::VerifyResult v = db::VerifyTableFile(Path(), "Hierarchy.DB");
        EXPECT_EQ(v.Level, 0) << v.Problems.join("; ").toStdString();
    }
}

/// Fails the Nth write of an operation for N = 1, 2, ... until the operation runs through;
/// after every failure the table reopens intact, verifies, and holds either the state
/// before or the state after the operation.
void runWithFaults(const QString& folder, const std::function<void()>& operation,
                   const std::function<void(db::Table&, bool done)>& checkState) {
    bool untouched = false;  // the operation ran through without meeting the injected failure
    // Nothing is set up again between attempts, because a failed one must leave the state it
    // found. An operation of five writes, none of them dispensable, fails for n = 1 to 5 and runs
    // through at n = 6. The bound of 300 ends the loop for an operation that never succeeds.
    for (int n = 1; n < 300 && !untouched; ++n) {
        SCOPED_TRACE(n);
        db::testing::FailNthWrite(n);
        bool done = false;
        try {
            operation();
            done = true;  // it may have absorbed a failure of a step that is not essential
        } catch (const db::EDBEngineError& e) {
            // The injected failure has to surface as an I/O error; an engine error with another
            // code fails the test, though the state is still checked.
            EXPECT_EQ(e.Code(), db::ErrorCode::kIoError) << e.Message().toStdString();
        }
        // A count still above zero means the armed write was never reached. It has to be read
        // before the hook is reset.
        untouched = db::testing::WritesUntilFailure() > 0;
        // Verifying and reopening may write too, for instance to recover from a journal, and must
        // not run into the injected failure.
        db::testing::FailNthWrite(0);
        const db::VerifyResult v = db::VerifyTableFile(folder, "Hierarchy.DB");
        EXPECT_EQ(v.Level, 0) << v.Problems.join("; ").toStdString();
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName("Hierarchy.DB");
        t.Open();
        checkState(t, done);
        // The first completed run ends the test, since the table now holds the new state and the
        // operation may not be repeatable, such as deleting an index that is gone.
        if (done) return;
    }
    // Reached only when no attempt completed.
    EXPECT_TRUE(untouched);
}

TEST_F(CrashSafety, a_failing_write_leaves_posts_and_transactions_whole) {
    {
        auto t = OpenTable("Hierarchy.DB");
        for (int i = 1; i <= 3; ++i) AppendRow(*t, {i, 0, "before"});
    }
    const QString folder = Path();
    // One Database serves all attempts, so a transaction left open by a failed attempt would make
    // the next StartTransaction raise kTransactionActive.
    db::Database database;
    database.SetDatabaseName(folder);
    database.Open();
    runWithFaults(
        folder,
        [&] {
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName("Hierarchy.DB");
            t.Open();
            database.StartTransaction();
            try {
                for (int i = 10; i < 15; ++i) {
                    t.Append();
                    t.FieldByName("NodeID")->SetAsInteger(i);
                    t.FieldByName("NodeName")->SetAsString("after");
                    t.Post();
                }
                // Five inserts and one delete in the same transaction turn 3 rows into 7; any
                // other count means that part of it was kept.
                t.FindKey({1});
                t.Delete();
                database.Commit();
            } catch (...) {
                // The failure may come when no transaction is open any more, so this is asked
                // before rolling back.
                if (database.InTransaction()) database.Rollback();
                // A Post that failed can leave the row pending in its edit state; Cancel drops it
                // before the error travels on to runWithFaults.
                if (t.State() != db::DataSetState::dsBrowse) t.Cancel();
                throw;
            }
        },
        [](db::Table& t, bool done) { EXPECT_EQ(t.RecordCount(), done ? 7 : 3); });
}

TEST_F(CrashSafety, a_failing_write_leaves_direct_row_writes_of_a_batch_whole) {
    {
        auto t = OpenTable("Hierarchy.DB");
        for (int i = 1; i <= 4; ++i) AppendRow(*t, {i, 0, "before", 0, QString(3000 + i, QChar('b'))});
    }
    const QString folder = Path();
    runWithFaults(
        folder,
        [&] {
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName("Hierarchy.DB");
            t.Open();
            // The values given to Write and Insert follow this field list: the name first, then
            // the properties.
            db::DirectRows rows(t, "NodeID", QString(), "NodeName;Properties");
            t.StartBatch();
            try {
                for (int i = 1; i <= 3; ++i) rows.Write(rows.Find({i}), {"after", QString(5000 + i, QChar('a'))});
                rows.Insert({10}, {"after", QString(6000, QChar('a'))});
                rows.Delete(rows.Find({4}));
            } catch (...) {
                t.EndBatch(false);  // also when SQLite rolled it back itself
                throw;
            }
            t.EndBatch(true);  // a failing commit rolls back
        },
        [](db::Table& t, bool done) {
            // One insert and one delete cancel out, so the count is 4 both before and after; names
            // and lengths tell the two states apart.
            EXPECT_EQ(t.RecordCount(), 4);
            for (t.First(); !t.Eof(); t.Next()) {
                const int id = t.FieldByName("NodeID")->AsInteger();
                SCOPED_TRACE(id);
                EXPECT_EQ(t.FieldByName("NodeName")->AsString(), done ? "after" : "before");
                // Row 2 has 3002 characters before and 5002 after, and the inserted row 10 has
                // 6000, so a mixture of old and new values shows up.
                const int size = done ? (id == 10 ? 6000 : 5000 + id) : 3000 + id;
                EXPECT_EQ(t.FieldByName("Properties")->AsString().size(), size);
            }
        });
}

TEST_F(CrashSafety, a_failing_write_leaves_a_restructure_undone) {
    {
        // The scope closes this table before the restructure, which needs the file exclusively and
        // would otherwise raise kTableBusy.
        auto t = OpenTable("Hierarchy.DB");
        for (int i = 1; i <= 20; ++i) AppendRow(*t, {i, 0, QString::number(i * 3)});
    }
    const QString folder = Path();
    runWithFaults(
        folder,
        [&] {
            db::FieldChange change;
            // Name and size stay at their defaults, which keeps both; only the type changes.
            change.DataType = FieldType::ftInteger;
            db::ChangeTableField(folder, "Hierarchy.DB", "NodeName", change);
        },
        [](db::Table& t, bool done) {
            EXPECT_EQ(t.RecordCount(), 20);
            EXPECT_EQ(t.FieldByName("NodeName")->DataType(), done ? FieldType::ftInteger : FieldType::ftString);
            t.Last();
            // Row 20 holds 20 * 3 = 60, which reads as the same number from the text column and
            // from the integer one.
            EXPECT_EQ(t.FieldByName("NodeName")->AsInteger(), 60);
        });
}

struct FaultCase {
    const char* what;
    std::function<void(const QString& folder)> operation;
    std::function<void(db::Table&, bool done)> check;
};

TEST_F(CrashSafety, failing_writes_leave_whole_table_operations_done_or_undone) {
    // Most checks compare the presence of an index or field with done, so a change that came
    // through despite an error fails just like one that is missing after success. Packing alters
    // no rows, so its check ignores done.
    static const FaultCase cases[] = {
        {"add index", [](const QString& f) { db::AddIndexToFile(f, "Hierarchy.DB", {"ByName", "NodeName", {}}); },
         [](db::Table& t, bool done) { EXPECT_EQ(t.Definition().FindIndex("ByName") != nullptr, done); }},
        {"delete index", [](const QString& f) { db::DeleteIndexFromFile(f, "Hierarchy.DB", "ByParent"); },
         [](db::Table& t, bool done) { EXPECT_EQ(t.Definition().FindIndex("ByParent") == nullptr, done); }},
        {"add field", [](const QString& f) { db::AddTableField(f, "Hierarchy.DB", {"Extra", FieldType::ftMemo, 0, false}); },
         [](db::Table& t, bool done) {
             EXPECT_EQ(t.FindField("Extra") != nullptr, done);
             EXPECT_EQ(t.RecordCount(), 30);
         }},
        {"drop field", [](const QString& f) { db::DropTableField(f, "Hierarchy.DB", "Properties"); },
         [](db::Table& t, bool done) {
             EXPECT_EQ(t.FindField("Properties") == nullptr, done);
             EXPECT_EQ(t.RecordCount(), 30);
         }},
        {"pack", [](const QString& f) { db::PackTableFile(f, "Hierarchy.DB"); },
         [](db::Table& t, bool) { EXPECT_EQ(t.RecordCount(), 30); }},
        {"empty", [](const QString& f) { db::EmptyTableFile(f, "Hierarchy.DB"); },
         [](db::Table& t, bool done) { EXPECT_EQ(t.RecordCount(), done ? 0 : 30); }},
    };
    const QString folder = Path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before ended with its change made, so each case starts from a newly built
        // table.
        db::DeleteTableFile(folder, "Hierarchy.DB");
        db::CreateTableFile(folder, "Hierarchy.DB", HierarchyDef());
        {
            auto t = OpenTable("Hierarchy.DB");
            // The batch makes the 30 appends one transaction instead of one for each row.
            t->StartBatch();
            for (int i = 1; i <= 30; ++i) AppendRow(*t, {i, i % 3, QString("node %1").arg(i), 0, QString(500, 'p')});
            t->EndBatch(true);
        }
        runWithFaults(folder, [&] { c.operation(folder); }, c.check);
    }
}

}  // namespace
