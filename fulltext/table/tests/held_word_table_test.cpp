// Updates and searches beside a word table that another holder has alone, as an index build
// holds the old word table from its start until the new one is in place. An operation that
// meets the held table is refused with the table layer's "locked" error and changes nothing;
// once the hold is over the same components work again: the next update or search reads the
// index settings and opens the tables afresh, the word table follows the records and a
// search finds what the records hold.
//
// Sequences drawn (fixed seed) from:
//   operation:  edit a record's title | insert a record | delete a record | search a word |
//               refresh the updater | refresh the searcher
//   before it:  the word table left open | closed (as a program closes its word tables
//               around an index build) | closed and held alone by another holder
// Each of the first sequences starts with one operation meeting the held table before its
// components ever read the index, as a program's first add beside another program's build.
// The updater and the searcher share one text link and one words link, as the records
// core wires a View's.
// Left out: the record table held alone (nobody can take it while these components have it
// open), holds by another process (the table layer refuses them with the same error; the
// two-program matrix of the records core meets them), segmented indexes.

#include "fulltext/testsupport/index_fixture.h"

#include "fulltext/search/ts_search.h"

#include "platform/db/db_error.h"

#include <random>
#include <set>
#include <string>

using namespace fulltext::testing;

namespace {

class HeldWordTable : public IndexFixture {};

enum class Op { EditTitle, Insert, Delete, Search, RefreshUpdater, RefreshSearcher, Count };
enum class Before { Open, Closed, Held, Count };

const char* opName(Op op) {
    static const char* const names[] = {"edit a title", "insert", "delete", "search", "refresh the updater",
                                        "refresh the searcher"};
    return names[int(op)];
}
const char* beforeName(Before b) {
    static const char* const names[] = {"word table open", "word table closed", "word table held alone"};
    return names[int(b)];
}

/// The records the searcher's last run matched.
std::set<int> matched(TtsSearch& searcher) {
    std::set<int> out;
    const TwbBits& bits = searcher.MatchBits();
    for (int b = bits.FirstSetBit(); b >= 0; b = bits.NextSetBit(b)) out.insert(searcher.TextLink()->MinIndex() + b);
    return out;
}

TEST_F(HeldWordTable, operations_refused_while_the_word_table_is_held_alone_work_again_once_it_is_free) {
    constexpr int kSequences = 12;
    constexpr int kSteps = 16;
    std::mt19937 rng(1341);
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        SCOPED_TRACE("sequence " + std::to_string(sequence));
        Afresh();
        CreateRecords(30, 1, 1, 100 + unsigned(sequence));
        Build();
        auto x = OpenIndexed();
        TtsSearch searcher;
        searcher.SetTextLink(&x->text);
        searcher.SetWordsLink(&x->wordsLink);
        TtsCache searchCache;
        searcher.SetCache(&searchCache);
        int nextId = 31;
        for (int step = 0; step < kSteps; ++step) {
            Op op = Op(rng() % int(Op::Count));
            Before before = Before(rng() % int(Before::Count));
            if (step == 0 && sequence < int(Op::Count)) {
                op = Op(sequence);
                before = Before::Held;
            }
            SCOPED_TRACE("step " + std::to_string(step) + ": " + opName(op) + ", " + beforeName(before));
            if (before != Before::Open) x->words.Close();
            db::Table holder;
            if (before == Before::Held) {
                holder.SetDatabaseName(Path());
                holder.SetTableName(QStringLiteral("NotesDict.DB"));
                holder.SetExclusive(true);
                holder.Open();
            }
            // The operation, then once more after the hold when it was refused.
            for (int attempt = 0; attempt < 2; ++attempt) {
                const bool held = holder.Active();
                const WordSets was = ExpectedWordSets(Path(), QStringLiteral("Notes.DB"));
                const QString word = std::next(was.begin(), long(rng() % was.size()))->first;
                std::set<int> records;
                for (x->table.First(); !x->table.Eof(); x->table.Next())
                    records.insert(x->table.FieldByName(QStringLiteral("NodeID"))->AsInteger());
                // never the lowest record: the index numbers its records from it
                const int some = *std::next(records.begin(), long(1 + rng() % (records.size() - 1)));
                try {
                    switch (op) {
                    case Op::EditTitle:
                        ASSERT_TRUE(x->table.FindKey({some}));
                        x->table.Edit();
                        x->table.FieldByName(QStringLiteral("Title"))->SetAsString(RandomText(rng, 3).left(60));
                        x->table.Post();
                        break;
                    case Op::Insert:
                        x->table.Append();
                        x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(nextId);
                        x->table.FieldByName(QStringLiteral("Title"))->SetAsString(RandomText(rng, 3).left(60));
                        x->table.FieldByName(QStringLiteral("Body"))->SetAsString(RandomText(rng, 8));
                        x->table.Post();
                        ++nextId;
                        break;
                    case Op::Delete:
                        ASSERT_TRUE(x->table.FindKey({some}));
                        x->table.Delete();
                        break;
                    case Op::Search:
                        searcher.SetSearchFor(word);
                        searcher.SetSearchLogic(slOr);
                        searcher.Execute();
                        EXPECT_EQ(matched(searcher), was.at(word)) << word.toStdString();
                        break;
                    case Op::RefreshUpdater: x->updater.Refresh(); break;
                    case Op::RefreshSearcher: searcher.Refresh(); break;
                    case Op::Count: break;
                    }
                    EXPECT_FALSE(held) << "went through beside the held word table";
                    break;
                } catch (const db::EDBEngineError& e) {
                    EXPECT_TRUE(held && e.Code() == db::ErrorCode::kTableLocked) << e.what();
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "refused with: " << e.what();
                }
                if (x->table.State() != db::DataSetState::dsBrowse) x->table.Cancel();
                EXPECT_EQ(ExpectedWordSets(Path(), QStringLiteral("Notes.DB")), was) << "a refused operation changed the records";
                if (!held) break;
                holder.Close();
            }
            if (::testing::Test::HasFailure()) return;
        }
        // The word table follows every change that went through.
        x.reset();
        ExpectIndexMatchesRecords(MinRecord());
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
