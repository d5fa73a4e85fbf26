// The claim of a database folder by an operation that replaces or empties it, seen from a
// second program (a child process): a folder whose table another program has open is not
// claimed, a claimed folder's tables are not opened by another program (those of the old
// database and the new files held before they take their names alike), the claiming program
// opens them itself, and the claim goes with the operation. And a write to a table whose file
// was replaced or removed since it was opened lands nowhere: it is refused.

#include "platform/db/tests/db_fixture.h"
#include "platform/db/tests/process_helper.h"

#include "platform/db/folder_claim.h"

#include <QDir>
#include <QFile>

#include <cstdio>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace {

using namespace dbtest;

class FolderClaims : public DbFolder {
protected:
    void SetUp() override {
        DbFolder::SetUp();
        db::CreateTableFile(Path(), "Registry.DB", RegistryDef());
        db::CreateTableFile(Path(), "Hierarchy.DB", HierarchyDef());
        auto t = OpenTable("Hierarchy.DB");
        for (int i = 1; i <= 3; ++i) AppendRow(*t, {1000 + i, 0, QString("branch %1").arg(i)});
    }

    /// Another program: opens `table` of `folder` when told 'o' and answers 'o' (open) or 'e'
    /// (refused, the code's last two digits then follow as one byte); closes it on 'c' and
    /// answers 'c'; ends on 'x'.
    static ChildProcess otherProgram(const QString& folder, const QString& table) {
        return ChildProcess([folder, table](int in, int out) {
            std::unique_ptr<db::Table> t;
            for (;;) {
                const char c = ChildProcess::ChildReceive(in);
                if (c == 'o') {
                    try {
                        t = std::make_unique<db::Table>();
                        t->SetDatabaseName(folder);
                        t->SetTableName(table);
                        t->Open();
                        ChildProcess::ChildSend(out, 'o');
                    } catch (const db::EDBEngineError& e) {
                        t.reset();
                        ChildProcess::ChildSend(out, 'e');
                        ChildProcess::ChildSend(out, char(e.Code() % 100));
                    }
                } else if (c == 'c') {
                    t.reset();
                    ChildProcess::ChildSend(out, 'c');
                } else {
                    return 0;
                }
            }
        });
    }

    /// Asks the other program to open its table: 'o', or the refusal's code's last digits.
    static char opens(ChildProcess& other) {
        other.Send('o');
        const char answer = other.Receive();
        return answer == 'o' ? 'o' : other.Receive();
    }
};

TEST_F(FolderClaims, a_folder_whose_table_another_program_has_open_is_not_claimed_and_stays_unclaimed) {
    ChildProcess other = otherProgram(Path(), "Registry.DB");
    ASSERT_TRUE(other.started());
    ASSERT_EQ(opens(other), 'o');
    EXPECT_TRUE(db::FolderInUseElsewhere(Path()));
    {
        db::FolderClaim claim;
        ExpectEngineError(db::ErrorCode::kTableBusy, [&] { claim.Take(Path()); });
    }
    // The refused claim held nothing: the other program opens every table still.
    other.Send('c');
    ASSERT_EQ(other.Receive(), 'c');
    ASSERT_EQ(opens(other), 'o');
    other.Send('c');
    ASSERT_EQ(other.Receive(), 'c');
    EXPECT_FALSE(db::FolderInUseElsewhere(Path()));
    other.Send('x');
    EXPECT_EQ(other.Wait(), 0);
}

TEST_F(FolderClaims, a_claimed_folder_is_opened_by_no_other_program_until_the_claim_ends) {
    ChildProcess other = otherProgram(Path(), "Registry.DB");
    ASSERT_TRUE(other.started());
    const QString side = Path() + "/.side";
    ASSERT_TRUE(QDir().mkpath(side));
    {
        db::FolderClaim claim;
        claim.Take(Path());
        EXPECT_EQ(opens(other), char(db::ErrorCode::kTableLocked % 100));
        // This program opens what it claimed (a repair reads the tables it mends).
        EXPECT_EQ(OpenTable("Hierarchy.DB")->RecordCount(), 3);
        // A new settings table, held before it takes the old one's name.
        db::CreateTableFile(side, "Registry.DB", RegistryDef());
        claim.Hold(side + "/Registry.DB");
        ASSERT_EQ(::rename(QFile::encodeName(side + "/Registry.DB").constData(),
                           QFile::encodeName(FilePath("Registry.DB")).constData()),
                  0);
        EXPECT_EQ(opens(other), char(db::ErrorCode::kTableLocked % 100));
        EXPECT_TRUE(db::FolderInUseElsewhere(Path()) == false);  // claims are this program's own
    }
    EXPECT_EQ(opens(other), 'o');
    // And now the other program has it open: no claim.
    db::FolderClaim again;
    ExpectEngineError(db::ErrorCode::kTableBusy, [&] { again.Take(Path()); });
    other.Send('x');
    EXPECT_EQ(other.Wait(), 0);
}

// A claim keeps a descriptor per table file: a folder of more table files than the program
// may hold open is refused as such (not as a folder another program uses), and the refused
// claim holds nothing. Run in a second program whose limit of open files is low.
TEST_F(FolderClaims, a_folder_of_more_tables_than_the_program_may_hold_open_is_refused_as_such) {
    for (int i = 0; i < 200; ++i) {
        QFile f(FilePath(QString("Extra%1.db").arg(i, 3, 10, QChar('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QString folder = Path();
    ChildProcess claimer([folder](int in, int out) {
        // Room for what the program holds open now and a few dozen files more.
        struct rlimit limit = {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = rlim_t(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() + 40);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 9;
        int said = 0;
        try {
            db::FolderClaim claim;
            claim.Take(folder);
        } catch (const db::EDBEngineError& e) {
            said = e.Code() == db::ErrorCode::kTooManyOpenFiles ? 1 : 2;
        }
        int asked = 0;
        try {
            db::FolderInUseElsewhere(folder);
        } catch (const db::EDBEngineError& e) {
            asked = e.Code() == db::ErrorCode::kTooManyOpenFiles ? 1 : 2;
        }
        ChildProcess::ChildSend(out, char('0' + said));
        ChildProcess::ChildSend(out, char('0' + asked));
        // Held until told: whatever the refused claim kept, it claims nothing.
        ChildProcess::ChildReceive(in);
        return 0;
    });
    ASSERT_TRUE(claimer.started());
    EXPECT_EQ(claimer.Receive(), '1') << "the claim is refused for want of descriptors";
    EXPECT_EQ(claimer.Receive(), '1') << "the question is not answered as in use";
    EXPECT_EQ(OpenTable("Registry.DB")->RecordCount(), 0);
    EXPECT_FALSE(db::FolderInUseElsewhere(folder));
    claimer.Send('x');
    EXPECT_EQ(claimer.Wait(), 0);
}

TEST_F(FolderClaims, a_write_to_a_table_whose_file_was_replaced_or_removed_is_refused_and_lands_nowhere) {
    struct Case {
        const char* name;
        bool replace;  ///< another file put in its place (else the file removed)
    } const cases[] = {{"replaced", true}, {"removed", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = FilePath("Hierarchy.copy");
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(FilePath("Hierarchy.DB"), copy));
        auto t = OpenTable("Hierarchy.DB");
        ASSERT_EQ(t->RecordCount(), 3);
        // Another program replaces or removes the file (a database saved over this one).
        ChildProcess other([&](int, int) {
            if (c.replace)
                return ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(FilePath("Hierarchy.DB")).constData());
            return ::unlink(QFile::encodeName(FilePath("Hierarchy.DB")).constData());
        });
        ASSERT_EQ(other.Wait(), 0);
        ExpectEngineError(db::ErrorCode::kTableReplaced, [&] { AppendRow(*t, {2000, 0, "lost"}); });
        ExpectEngineError(db::ErrorCode::kTableReplaced, [&] {
            t->First();
            t->Edit();
            t->FieldByName("NodeName")->SetAsString("lost too");
            t->Post();
        });
        if (t->State() != db::DataSetState::dsBrowse) t->Cancel();
        t->Close();
        if (!c.replace) {
            EXPECT_FALSE(QFile::exists(FilePath("Hierarchy.DB")));
            // The table of the next case.
            ASSERT_TRUE(QFile::copy(copy, FilePath("Hierarchy.DB")));
            continue;
        }
        // The file in the place has the rows it was made with.
        auto now = OpenTable("Hierarchy.DB");
        EXPECT_EQ(now->RecordCount(), 3);
        EXPECT_EQ(Column(*now, "NodeName"), (QStringList{"branch 1", "branch 2", "branch 3"}));
    }
}

}  // namespace
