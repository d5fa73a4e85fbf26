// An index build beside another writer of the same word index, at every moment of the build.
//
// The build holds the old word table alone from its start until the new table is in its
// place. A change another writer makes meanwhile (a record added, a title edited, a record
// deleted) is refused with the table layer's "locked" error and changes nothing; saved again
// once the build is over, its words are in the index. A change written into the old table
// while the new one is put in place would be replaced with it: the record would no longer be
// found by its words.
//
// The first test lands each change at each file step of the build's end (the built file made
// durable, the rename over the old table), after the build's last write.
//
// The generator (fixed seed) runs builds and lands another writer's operation, drawn from
// those the word index components perform (add, edit, delete, a second build, a build from
// the index's kept settings as a View customisation runs it, a program opening the index and
// searching it), at every moment a build passes through: each set of engine states the maker
// reports (TEngineState), each file step after its last write, and its end. Builds are
// unsegmented or segmented, and some are given up by an error at their write (the old table
// stays). The operation is made by this program, by another program (a child process), or by
// another program whose open of the word table stops between finding the table's lock and
// taking it until the build is over (the open meets the install): that program then holds
// the new table open, so a second build is refused as busy until it saves and ends. The
// recovery of an interrupted install (a build folder marked ready, the old table stale, with
// or without a journal beside it) is run the same way, another program landing at each file
// step of the recovery and after it: it is refused as locked or goes through, never finds
// the word table missing. After each build or recovery: every record is found by its words
// (the word table against the records, and a search for a word), and the word counts kept
// beside the table agree with a fresh build or are distrusted.
// Left out: engine states the maker never enters (esIndex, esUpdate, esSearch, esVerify,
// esRank; the moments are taken from a build's own report), halts (a halted build keeps
// what it collected, so its index does not hold every record by design), builds of a part of
// the segments, this program's own operations inside a recovery's steps (the recovery runs
// inside the open that asked for it: nothing else of the program runs meanwhile), and kills
// during the install (the word table build tests kill at each step).

#include "fulltext/table/count_cache.h"
#include "fulltext/table/word_table_build.h"
#include "fulltext/table/word_table_files.h"
#include "fulltext/testsupport/index_fixture.h"

#include "fulltext/search/ts_search.h"

#include "platform/base/scope_exit.h"
#include "platform/db/db_error.h"
#include "platform/db/fault_injection.h"
#include "platform/db/table_utils.h"

#include "testsupport/child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <optional>
#include <set>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace fulltext::testing;

namespace build_beside_writer {

const QString kRecords = QStringLiteral("Notes.DB");
const QString kDict = QStringLiteral("NotesDict.DB");

enum class Op { Add, EditTitle, Delete, SecondBuild, SettingsBuild, OpenAndSearch, Count };

const char* opName(Op op) {
    static const char* const names[] = {"add a record", "edit a title", "delete a record", "a second build",
                                        "a build from the kept settings", "open the index and search"};
    return names[int(op)];
}

/// Where in a build the other writer's operation lands.
struct Moment {
    enum Kind { States, Step, Over } kind = Over;
    TEngineStates states;  ///< States: the first report of exactly these states
    int step = 0;          ///< Step: the file step after the build's last write, or of the recovery (1 for the first)
};

std::string describe(const Moment& m) {
    if (m.kind == Moment::Over) return "after the build or recovery";
    if (m.kind == Moment::Step) return "file step " + std::to_string(m.step) + " of its end";
    std::string s = "states {";
    static const char* const names[] = {"esMake", "esCollect", "esWrite", "esIndex", "esUpdate", "esSearch",
                                        "6",      "esVerify",  "esRank",  "9",       "esHalt"};
    for (int i = 0; i <= 10; ++i)
        if (m.states.Contains(TEngineState(i))) s += std::string(names[i]) + " ";
    return s + "}";
}

class BuildBesideWriter : public IndexFixture {
protected:
    /// Runs `op` as another writer would; answers whether it went through. A refusal by the
    /// held word table (locked, or busy for a build) is no failure; it must leave the records
    /// as they were.
    bool apply(Op op, std::mt19937& rng, int& nextId, const fulltext::WordTableSettings& settings) {
        const WordSets was = ExpectedWordSets(Path(), kRecords);
        std::vector<int> records;
        {
            db::Table t;
            t.SetDatabaseName(Path());
            t.SetTableName(kRecords);
            t.Open();
            for (t.First(); !t.Eof(); t.Next()) records.push_back(t.FieldByName(QStringLiteral("NodeID"))->AsInteger());
        }
        // never the lowest record: the index numbers its records from it
        const int some = records.size() > 1 ? records[1 + rng() % (records.size() - 1)] : 0;
        const QString text = RandomText(rng, 4).left(60) + QStringLiteral(" zephyr") + QString::number(nextId);
        auto x = OpenIndexed();
        try {
            switch (op) {
            case Op::Add:
                x->table.Append();
                x->table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(nextId);
                x->table.FieldByName(QStringLiteral("Title"))->SetAsString(text);
                x->table.FieldByName(QStringLiteral("Body"))->SetAsString(RandomText(rng, 6));
                x->table.Post();
                ++nextId;
                break;
            case Op::EditTitle:
                if (!some) return true;
                EXPECT_TRUE(x->table.FindKey({some}));
                x->table.Edit();
                x->table.FieldByName(QStringLiteral("Title"))->SetAsString(text);
                x->table.Post();
                ++nextId;
                break;
            case Op::Delete:
                if (!some) return true;
                EXPECT_TRUE(x->table.FindKey({some}));
                x->table.Delete();
                break;
            case Op::SecondBuild:
                x.reset();
                Build(m_segmentSize);
                break;
            case Op::SettingsBuild:
                x.reset();
                fulltext::BuildWordTable(Path(), kRecords, kDict, settings, MinRecord());
                break;
            case Op::OpenAndSearch: {
                // A program opening the database finishes or discards an interrupted build,
                // never one that runs now.
                fulltext::RecoverWordTable(Path(), kDict);
                const QString word = std::next(was.begin(), long(rng() % was.size()))->first;
                TtsSearch searcher;
                TtsCache cache;
                searcher.SetTextLink(&x->text);
                searcher.SetWordsLink(&x->wordsLink);
                searcher.SetCache(&cache);
                searcher.SetSearchFor(word);
                searcher.SetSearchLogic(slOr);
                searcher.Execute();
                std::set<int> found;
                const TwbBits& bits = searcher.MatchBits();
                for (int b = bits.FirstSetBit(); b >= 0; b = bits.NextSetBit(b)) found.insert(searcher.TextLink()->MinIndex() + b);
                EXPECT_EQ(found, was.at(word)) << word.toStdString();
                break;
            }
            case Op::Count: break;
            }
            return true;
        } catch (const db::EDBEngineError& e) {
            const bool held = e.Code() == db::ErrorCode::kTableLocked ||
                              ((op == Op::SecondBuild || op == Op::SettingsBuild) && e.Code() == db::ErrorCode::kTableBusy);
            EXPECT_TRUE(held) << "refused with: " << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused with: " << e.what();
        }
        if (x && x->table.Active() && x->table.State() != db::DataSetState::dsBrowse) x->table.Cancel();
        EXPECT_EQ(ExpectedWordSets(Path(), kRecords), was) << "a refused operation changed the records";
        return false;
    }

    /// Every record found by its words, and the counts kept beside the word table true or
    /// distrusted.
    void expectIndexFollowsRecords() {
        ExpectIndexMatchesRecords(MinRecord());
        EXPECT_EQ(fulltext::WordTableDifference(Path(), kRecords, kDict, {QStringLiteral("Title"), QStringLiteral("Body")},
                                                MinRecord()),
                  QString());
    }

    /// Another program (a child process), started before the build so that it shares no
    /// transaction of this one, that makes `op` when told ('k') and says whether it went
    /// through ('y', 'n'); what fails there fails its exit code. With `stopAtLock` its open
    /// of the word table stops between finding the table's lock and taking it ('h' said)
    /// until told to go on ('g'); with the word table open it says 'o' and waits ('s')
    /// before it makes `op`, holding the table open.
    std::unique_ptr<testsupport::ChildProcess> startOtherProgram(Op op, std::mt19937& rng, int nextId,
                                                                 const fulltext::WordTableSettings& settings,
                                                                 bool stopAtLock) {
        const unsigned seed = unsigned(rng());
        return std::make_unique<testsupport::ChildProcess>([=, this](int in, int out) {
            using testsupport::ChildProcess;
            if (ChildProcess::ChildReceive(in) != 'k') return 0;
            db::testing::SetStepHook({});
            std::unique_ptr<Indexed> x;
            if (stopAtLock) {
                bool stopped = false;
                db::testing::SetOpenStepHook([&](const QString& path) {
                    if (stopped || QFileInfo(path).fileName() != kDict) return;
                    stopped = true;
                    ChildProcess::ChildSend(out, 'h');
                    ChildProcess::ChildReceive(in);
                });
                x = OpenIndexed();
                x->wordsLink.Open();
                db::testing::SetOpenStepHook({});
                ChildProcess::ChildSend(out, 'o');
                ChildProcess::ChildReceive(in);
            }
            std::mt19937 own(seed);
            int next = nextId;
            const bool went = apply(op, own, next, settings);
            ChildProcess::ChildSend(out, went ? 'y' : 'n');
            return ::testing::Test::HasFailure() ? 2 : 0;
        });
    }

    /// One byte from the other program, waiting for it up to a minute; 0 when none came.
    static char answer(testsupport::ChildProcess& other) {
        pollfd p{other.readFd(), POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) return 0;
        return other.Receive();
    }

    /// The build folder of an install that a kill interrupted: a table built from the records
    /// as they are now and marked ready, while the word table lags behind the records (a
    /// title changed past the index); with `journal` a journal (not hot) lies beside it.
    void leaveInterruptedInstall(const fulltext::WordTableSettings& settings, bool journal) {
        {
            db::Table t;
            t.SetDatabaseName(Path());
            t.SetTableName(kRecords);
            t.Open();
            t.Last();
            t.Edit();
            t.FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("quagmire past the index"));
            t.Post();
        }
        const QString buildFolder = fulltext::BuildFolder(Path(), kDict);
        ASSERT_TRUE(QDir().mkpath(buildFolder));
        fulltext::BuildWordTable(Path(), kRecords, kDict, settings, MinRecord(), buildFolder);
        QFile ready(QDir(buildFolder).filePath(QStringLiteral("ready")));
        ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
        ready.write("1");
        ready.close();
        if (journal) {
            QFile beside(QDir(Path()).filePath(kDict + QStringLiteral("-journal")));
            ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
        }
    }

    /// Recovers the interrupted install and lands `land` at file step `step` of it (0: after
    /// it); answers whether the recovery reached that step. Counts the steps into `steps`.
    bool recoveryLanding(int step, const std::function<void()>& land, int* steps = nullptr) {
        bool landed = false;
        int count = 0;
        base::ScopeExit unhook([] { db::testing::SetStepHook({}); });
        db::testing::SetStepHook([&](int) {
            if (++count == step && !landed) {
                landed = true;
                land();
            }
        });
        EXPECT_TRUE(fulltext::RecoverWordTable(Path(), kDict)) << "the interrupted install was not found";
        db::testing::SetStepHook({});
        if (steps) *steps = count;
        if (step == 0) {
            landed = true;
            land();
        }
        EXPECT_FALSE(QFileInfo::exists(fulltext::BuildFolder(Path(), kDict)));
        EXPECT_FALSE(QFileInfo::exists(QDir(Path()).filePath(kDict + QStringLiteral("-journal"))));
        return landed;
    }

    /// Builds the index (segment size `segmentSize`) and lands `land` at `at`; answers whether
    /// the build reached that moment. With `giveUp` the build fails at its first write.
    bool buildLanding(int segmentSize, const Moment& at, const std::function<void()>& land, bool giveUp = false) {
        bool landed = false;
        bool landing = false;
        bool wrote = false;
        int steps = 0;
        const auto landOnce = [&] {
            if (landed || landing) return;
            landed = true;
            landing = true;
            base::ScopeExit done([&] { landing = false; });
            land();
        };
        base::ScopeExit unhook([] { db::testing::SetStepHook({}); });
        try {
            Build(segmentSize, [&](TtsMake& maker, TtsMakeWordsTableLink&) {
                maker.OnStateChange = [&](QObject*, TEngineStates now) {
                    if (at.kind == Moment::States && now == at.states) landOnce();
                    if (at.kind == Moment::Over && now == TEngineStates{}) landOnce();
                    if (now.Contains(TEngineState::esWrite) && !wrote) {
                        wrote = true;
                        if (giveUp) throw std::runtime_error("given up");
                    }
                    // After the last write: the file steps of the build's end.
                    if (at.kind == Moment::Step && wrote && now == TEngineStates{TEngineState::esMake}) {
                        steps = 0;
                        db::testing::SetStepHook([&](int) {
                            if (landing) return;
                            if (++steps == at.step) landOnce();
                        });
                    }
                    if (now == TEngineStates{}) db::testing::SetStepHook({});
                };
            });
            EXPECT_FALSE(giveUp) << "a build given up ended as done";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(giveUp) << e.what();
        }
        return landed;
    }
};

TEST_F(BuildBesideWriter, a_change_landing_while_a_build_puts_its_table_in_place_is_refused_and_found_once_saved_again) {
    static const Op changes[] = {Op::Add, Op::EditTitle, Op::Delete};
    std::mt19937 rng(175);
    for (const Op op : changes) {
        for (int step = 1;; ++step) {
            SCOPED_TRACE(std::string(opName(op)) + " at file step " + std::to_string(step));
            ASSERT_LE(step, 16) << "the build's end takes no end of steps";
            Afresh();
            CreateRecords(40);
            Build();
            const auto settings = fulltext::ReadWordTableSettings(Path(), kDict);
            ASSERT_TRUE(settings);
            int nextId = 41;
            bool wentThrough = true;
            const bool landed = buildLanding(0, Moment{Moment::Step, {}, step}, [&] {
                wentThrough = apply(op, rng, nextId, *settings);
            });
            if (!landed) break;  // the build's end has fewer steps
            EXPECT_FALSE(wentThrough) << "written beside the build that holds the word table";
            // The user saves again once the build is over.
            if (!wentThrough) {
                EXPECT_TRUE(apply(op, rng, nextId, *settings));
            }
            expectIndexFollowsRecords();
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST_F(BuildBesideWriter, every_operation_at_every_moment_of_a_build_goes_through_or_is_refused_and_the_index_follows_the_records) {
    std::mt19937 rng(11755);
    enum class Run { Build, Recovery, RecoveryWithJournal };
    struct Variant {
        Run run;
        int segmentSize;
        bool giveUp;
        const char* name;
    };
    static const Variant variants[] = {
        {Run::Build, 0, false, "unsegmented build"},
        {Run::Build, 16, false, "segmented build"},
        {Run::Build, 0, true, "build given up at its write"},
        {Run::Recovery, 0, false, "recovery of an interrupted install"},
        {Run::RecoveryWithJournal, 0, false, "recovery of an interrupted install, a journal beside the old table"},
    };
    enum class By { ThisProgram, OtherProgram, OtherProgramsOpenMeetingTheEnd };
    static const char* const byNames[] = {"this program", "another program", "another program whose open meets the end"};
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const bool recovery = v.run != Run::Build;
        // The moments this build (or recovery) passes through, from its own report.
        Afresh();
        CreateRecords(40, 1, 1, 700);
        Build(v.segmentSize);
        std::vector<Moment> moments;
        if (recovery) {
            const auto settings = fulltext::ReadWordTableSettings(Path(), kDict);
            ASSERT_TRUE(settings);
            leaveInterruptedInstall(*settings, v.run == Run::RecoveryWithJournal);
            int steps = 0;
            recoveryLanding(0, [] {}, &steps);
            ExpectIndexMatchesRecords(MinRecord());
            for (int i = 1; i <= steps; ++i) moments.push_back({Moment::Step, {}, i});
            moments.push_back({Moment::Over, {}, 0});
        } else {
            std::vector<TEngineStates> seen;
            bool wrote = false;
            int steps = 0;
            base::ScopeExit unhook([] { db::testing::SetStepHook({}); });
            try {
                Build(v.segmentSize, [&](TtsMake& maker, TtsMakeWordsTableLink&) {
                    maker.OnStateChange = [&](QObject*, TEngineStates now) {
                        if (now != TEngineStates{} && std::find(seen.begin(), seen.end(), now) == seen.end()) seen.push_back(now);
                        if (now.Contains(TEngineState::esWrite) && !wrote) {
                            wrote = true;
                            if (v.giveUp) throw std::runtime_error("given up");
                        }
                        if (wrote && now == TEngineStates{TEngineState::esMake}) {
                            steps = 0;
                            db::testing::SetStepHook([&](int) { ++steps; });
                        }
                        if (now == TEngineStates{}) db::testing::SetStepHook({});
                    };
                });
            } catch (const std::runtime_error&) {
            }
            for (TEngineStates s : seen) moments.push_back({Moment::States, s, 0});
            for (int i = 1; i <= steps; ++i) moments.push_back({Moment::Step, {}, i});
            moments.push_back({Moment::Over, {}, 0});
        }
        for (const Moment& at : moments) {
            for (int round = 0; round < 3; ++round) {
                // This program's operations land in builds only (see the header).
                const By by = recovery ? (round == 2 ? By::OtherProgramsOpenMeetingTheEnd : By::OtherProgram) : By(round);
                const Op op = by == By::OtherProgramsOpenMeetingTheEnd
                                  ? Op(rng() % int(Op::SecondBuild))  // its save, once it holds the table
                                  : Op(rng() % int(Op::Count));
                SCOPED_TRACE(std::string(opName(op)) + " by " + byNames[int(by)] + " at " + describe(at));
                Afresh();
                CreateRecords(40, 1, 1, unsigned(rng() % 1000));
                Build(v.segmentSize);
                const auto settings = fulltext::ReadWordTableSettings(Path(), kDict);
                ASSERT_TRUE(settings);
                if (recovery) leaveInterruptedInstall(*settings, v.run == Run::RecoveryWithJournal);
                int nextId = 41;
                bool wentThrough = true;
                std::unique_ptr<testsupport::ChildProcess> other;
                if (by != By::ThisProgram)
                    other = startOtherProgram(op, rng, nextId, *settings, by == By::OtherProgramsOpenMeetingTheEnd);
                const auto land = [&] {
                    if (by == By::ThisProgram) {
                        wentThrough = apply(op, rng, nextId, *settings);
                        return;
                    }
                    other->Send('k');
                    if (by == By::OtherProgram) wentThrough = answer(*other) == 'y';
                    else EXPECT_EQ(answer(*other), 'h') << "the other program's open did not come to its lock";
                };
                const bool landed = recovery ? recoveryLanding(at.kind == Moment::Over ? 0 : at.step, land)
                                             : buildLanding(v.segmentSize, at, land, v.giveUp);
                EXPECT_TRUE(landed) << "the moment did not come again";
                if (landed && by == By::OtherProgramsOpenMeetingTheEnd) {
                    // The build or recovery is over: the other program's open goes on. It
                    // holds the word table it reads, so a build is refused until it ends.
                    other->Send('g');
                    EXPECT_EQ(answer(*other), 'o') << "the other program could not open the index";
                    try {
                        Build(v.segmentSize);
                        ADD_FAILURE() << "a build went through beside another program holding the word table open";
                    } catch (const db::EDBEngineError& e) {
                        EXPECT_EQ(e.Code(), db::ErrorCode::kTableBusy) << e.what();
                    }
                    other->Send('s');
                    wentThrough = answer(*other) == 'y';
                }
                if (landed && other) {
                    EXPECT_EQ(other->Wait(), 0) << "the other program failed";
                    nextId += 2;  // past whatever record it added
                }
                if (!wentThrough) {
                    EXPECT_TRUE(apply(op, rng, nextId, *settings)) << "refused once the build was over";
                }
                expectIndexFollowsRecords();
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

}  // namespace build_beside_writer
