// Two programs writing the same record of an indexed table: the other program's write comes
// while this program's save has written the record but not yet its words (the moment the
// record's post events run). It waits until those words are written, so that the word table
// follows the record's last write and no word of a value the record no longer holds stays.
//
// Cases drawn from (every pair, titles drawn from the fixture's vocabulary, fixed seed):
//   this program:  edits the Title of a record | inserts a new record
//   the other:     edits the Title of the same record | deletes the same record
// Left out: the other program inserting a record of the same key after this program's
// delete (records are locked by row, and a deleted row has none to lock), and writes inside
// a batch or a database transaction (nobody sees their records before they commit).

#include "fulltext/testsupport/index_fixture.h"

#include "platform/db/db_error.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

using namespace fulltext::testing;

namespace {

class TwoWriters : public IndexFixture {};

enum class Mine { EditTitle, Insert };
enum class Theirs { EditTitle, Delete };

/// One byte from `fd`, waiting for it up to `boundMs`; 0 when none came.
char readAnswer(int fd, int boundMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, boundMs) <= 0) return 0;
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : 0;
}

TEST_F(TwoWriters, a_write_of_the_record_beside_a_save_waits_for_its_words_and_the_index_follows_the_last_write) {
    struct Case {
        Mine mine;
        Theirs theirs;
        const char* name;
    };
    static const Case cases[] = {
        {Mine::EditTitle, Theirs::EditTitle, "an edited title edited again by the other program"},
        {Mine::EditTitle, Theirs::Delete, "an edited record deleted by the other program"},
        {Mine::Insert, Theirs::EditTitle, "an inserted record edited by the other program"},
        {Mine::Insert, Theirs::Delete, "an inserted record deleted by the other program"},
    };
    std::mt19937 rng(128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Afresh();
        CreateRecords(40);
        Build();
        const int id = c.mine == Mine::Insert ? 41 : 17;
        const QString mine = QStringLiteral("mine ") + RandomText(rng, 4);
        const QString theirs = QStringLiteral("theirs ") + RandomText(rng, 4);
        int toChild[2], fromChild[2];
        ASSERT_EQ(::pipe(toChild), 0);
        ASSERT_EQ(::pipe(fromChild), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The other program: waits for its turn, then writes the record; a write refused
            // for the record lock is said ('r') and made again.
            ::close(toChild[1]);
            ::close(fromChild[0]);
            char go = 0;
            if (::read(toChild[0], &go, 1) != 1) ::_exit(2);
            try {
                auto x = OpenIndexed();
                for (int attempt = 0; attempt < 2; ++attempt) {
                    try {
                        if (!x->table.FindKey({id})) ::_exit(4);
                        if (c.theirs == Theirs::Delete) {
                            x->table.Delete();
                        } else {
                            x->table.Edit();
                            x->table.FieldByName(QStringLiteral("Title"))->SetAsString(theirs);
                            x->table.Post();
                        }
                        (void)!::write(fromChild[1], "p", 1);
                        ::_exit(0);
                    } catch (const db::EDBEngineError& e) {
                        if (e.Code() != db::ErrorCode::kRecordLocked) ::_exit(5);
                        if (x->table.State() != db::DataSetState::dsBrowse) x->table.Cancel();
                        (void)!::write(fromChild[1], "r", 1);
                    }
                }
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(6);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        std::string answers;
        {
            auto x = OpenIndexed();
            if (c.mine == Mine::Insert) {
                x->table.Append();
                x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
                x->table.FieldByName(QStringLiteral("Body"))->SetAsString(RandomText(rng, 6));
            } else {
                ASSERT_TRUE(x->table.FindKey({id}));
                x->table.Edit();
            }
            x->table.FieldByName(QStringLiteral("Title"))->SetAsString(mine);
            // The record is written and its words are not: the other program's turn, and its
            // first answer (a write that went through, or one refused after its wait).
            x->table.AfterPost = [&](db::Table&) {
                (void)!::write(toChild[1], "g", 1);
                answers += readAnswer(fromChild[0], 30000);
            };
            x->table.Post();
            x->table.AfterPost = nullptr;
        }
        for (char a; (a = readAnswer(fromChild[0], 30000)) != 0;) answers += a;
        ::close(toChild[1]);
        ::close(fromChild[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the other program ended by a signal";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "answers " << answers;
        // It never wrote the record before the save's words: it waited, and wrote after.
        EXPECT_EQ(answers, "rp");
        db::Table t;
        t.SetDatabaseName(Path());
        t.SetTableName(QStringLiteral("Notes.DB"));
        t.Open();
        if (c.theirs == Theirs::Delete) {
            EXPECT_FALSE(t.FindKey({id}));
        } else {
            ASSERT_TRUE(t.FindKey({id}));
            EXPECT_EQ(t.FieldByName(QStringLiteral("Title"))->AsString(), theirs);
        }
        t.Close();
        ExpectIndexMatchesRecords(MinRecord());
        // and neither program left a change it did not write
        auto x = OpenIndexed();
        x->wordsLink.Open();
        EXPECT_EQ(x->wordsLink.PendingChanges(), 0);
    }
}

}  // namespace
