#include "fulltext/testsupport/index_fixture.h"
#include "fulltext/testsupport/indexed_components.h"

#include "fulltext/search/ts_search.h"

#include "testsupport/child_process.h"

#include <set>

using namespace fulltext::testing;

namespace {

class RecordChecks : public IndexFixture {};

// A search checks that each match's record exists; past a share of look-ups the text link
// answers from the numbers of the records kept for the file. Those answers must be the
// file's as it stands: after this program's own posts and deletes (followed by the updater)
// and after another program's (the file's stamp moved, so the numbers are read again), and
// so must the answers for many records asked together.
TEST_F(RecordChecks, the_kept_numbers_answer_as_the_file_stands_after_every_program_s_writes) {
    CreateRecords(600, 1, 2);  // the odd numbers 1 to 1199
    Build();
    // the other program, started before this one opens anything
    testsupport::ChildProcess other([this](int readFd, int writeFd) {
        char go = 0;
        if (::read(readFd, &go, 1) != 1) return 2;
        auto x = OpenIndexed();
        if (!x->table.FindKey({7})) return 3;
        x->table.Delete();
        x->table.Append();
        x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(1301);
        x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("theirs"));
        x->table.Post();
        (void)!::write(writeFd, "w", 1);
        return 0;
    });
    ASSERT_TRUE(other.started());
    auto x = OpenIndexed();
    x->text.SetFieldNames({QStringLiteral("Title"), QStringLiteral("Body")});
    x->text.SetIndexFieldName(QStringLiteral("NodeID"));
    x->table.SetIndexFieldNames(QStringLiteral("NodeID"));
    std::set<int> present;
    for (int n = 1; n < 1200; n += 2) present.insert(n);
    // Many records asked together (in no order, with numbers of no record, repeated): those
    // the kept numbers do not answer are looked up in one run (fewer than make the numbers
    // read and kept).
    auto expectTogether = [&] {
        std::vector<qint64> asked;
        for (qint64 n = 0; n < 200; ++n) asked.push_back((n * 7919) % 1313 - 2);
        asked.push_back(1);
        asked.push_back(1);
        std::vector<bool> exists;
        ASSERT_TRUE(x->text.RecordsExistDirect(asked, exists));
        ASSERT_EQ(exists.size(), asked.size());
        for (std::size_t i = 0; i < asked.size(); ++i)
            ASSERT_EQ(exists[i], present.count(int(asked[i])) > 0) << "record " << asked[i] << " asked together";
        x->text.EndDirectReads();
    };
    auto expectAll = [&](const char* when) {
        SCOPED_TRACE(when);
        // first before the kept numbers are read again after another program's writes
        expectTogether();
        // three rounds: the first looks records up one by one and reads the kept numbers on
        // the way, the others answer from them
        for (int round = 0; round < 3; ++round) {
            for (int n = -2; n <= 1310; ++n) {
                bool exists = false;
                ASSERT_TRUE(x->text.RecordExistsDirect(n, exists)) << n;
                ASSERT_EQ(exists, present.count(n) > 0) << "record " << n << ", round " << round;
            }
            x->text.EndDirectReads();
        }
        expectTogether();
    };
    expectAll("as built");
    // this program's own delete and insert, through the table and its updater
    ASSERT_TRUE(x->table.FindKey({5}));
    x->table.Delete();
    present.erase(5);
    x->table.Append();
    x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(1300);
    x->table.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("mine"));
    x->table.Post();
    present.insert(1300);
    expectAll("after this program's writes");
    // another program's
    other.Send('g');
    ASSERT_EQ(other.Receive(), 'w');
    ASSERT_EQ(other.Wait(), 0);
    present.erase(7);
    present.insert(1301);
    expectAll("after another program's writes");
}

// Searches that each look up a few records (a ranked search checks the first matches it
// lists) would take hundreds of searches to reach the share of look-ups that has the numbers
// read: the third search that looks records up in a file that stands still has them read and
// kept; a new program's first search, and the first searches after another program's write,
// look the records up. Several loops of one search count as one search.
TEST_F(RecordChecks, searches_of_few_look_ups_have_the_numbers_kept_from_the_third_at_one_stamp) {
    CreateRecords(600, 1, 2);  // the odd numbers 1 to 1199: a quarter of the range is 300 look-ups
    Build();
    testsupport::ChildProcess other([this](int readFd, int writeFd) {
        char go = 0;
        if (::read(readFd, &go, 1) != 1) return 2;
        auto x = OpenIndexed();
        if (!x->table.FindKey({7})) return 3;
        x->table.Delete();
        (void)!::write(writeFd, "w", 1);
        return 0;
    });
    ASSERT_TRUE(other.started());
    IndexedComponents x(Path(), QStringLiteral("Notes.DB"), QStringLiteral("NotesDict.DB"));
    x.table.SetIndexFieldNames(QStringLiteral("NodeID"));
    std::set<int> present;
    for (int n = 1; n < 1200; n += 2) present.insert(n);
    // a search, then 40 look-ups in two loops, as a ranked search's list and its collection
    auto search = [&](int from) {
        x.searcher.SetSearchFor(QStringLiteral("red"));
        x.searcher.Execute();
        for (int loop = 0; loop < 2; ++loop) {
            for (int n = from + loop * 20; n < from + loop * 20 + 20; ++n) {
                bool exists = false;
                ASSERT_TRUE(x.searchText.RecordExistsDirect(n, exists)) << n;
                ASSERT_EQ(exists, present.count(n) > 0) << "record " << n;
            }
            x.searchText.EndDirectReads();
        }
    };
    auto kept = [&] {
        bool exists = false;
        const bool answered = x.searchText.RecordExistsKept(7, exists);
        if (answered) {
            EXPECT_EQ(exists, present.count(7) > 0);
        }
        x.searchText.EndDirectReads();
        return answered;
    };
    const struct {
        int from;
        bool keptAfter;
    } rounds[] = {{0, false}, {400, false}, {800, true}, {40, true}};
    for (const auto& r : rounds) {
        search(r.from);
        EXPECT_EQ(kept(), r.keptAfter) << "after the search from " << r.from;
    }
    // another program's write: the numbers are looked up again until the third search
    other.Send('g');
    ASSERT_EQ(other.Receive(), 'w');
    ASSERT_EQ(other.Wait(), 0);
    present.erase(7);
    for (const auto& r : rounds) {
        search(r.from);
        EXPECT_EQ(kept(), r.keptAfter) << "after another program's write, the search from " << r.from;
    }
}

}  // namespace
