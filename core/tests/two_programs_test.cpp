// Two programs on one database: each writing operation (note saves, renames, a branch
// added with its record, a global update, a View customisation, the index rebuild) and a
// search run in this program while another program (a real second process) searches, saves
// notes, renames branches, customises a View or rebuilds the indexes on the same folder.
// Every run of either program either finishes or is refused with a message that says
// another program is using the database; afterwards the database opens whole and what this
// program reported saved is there.

#include "core/gui/busy_wait_dialog.h"
#include "core/gui/main_form.h"
#include "core/product_tables.h"
#include "core/tests/small_database.h"
#include "core/tests/two_programs.h"
#include "fulltext/match/ts_controller.h"

#include "platform/db/table.h"
#include "platform/settings/ini_document.h"
#include "testsupport/child_process.h"
#include "testsupport/file_locks.h"
#include "testsupport/temp_folder.h"
#include "testsupport/widget_helpers.h"
#include "test_paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

namespace {

using coretest::OpenProgram;

/// What this program does beside the other: `once` runs are made once, the others again
/// and again for a while.
struct Operation {
    const char* name;
    bool once;
    std::function<bool(OpenProgram&, int n)> run;
    int checkedOperation = -1;  ///< the record operation whose result the next open must show
};

const Operation kOperations[] = {
    {"saving notes", false, [](OpenProgram& p, int n) { return coretest::SaveNoteOnce(p, n, QStringLiteral("this"), 1001); }},
    {"renaming branches", false, [](OpenProgram& p, int n) { return coretest::RenameOnce(p, n, QStringLiteral("this")); }},
    {"searching", false, [](OpenProgram& p, int n) { return coretest::SearchOnce(p, n); }},
    {"adding a branch with its record", true,
     [](OpenProgram& p, int) {
         coretest::Session s = p.session();
         return coretest::kOperations[0].run(s);
     },
     0},
    {"a global update of a column", true,
     [](OpenProgram& p, int) {
         coretest::Session s = p.session();
         return coretest::kOperations[2].run(s);
     },
     2},
    {"customising a View", true, [](OpenProgram& p, int) { return coretest::CustomiseOnce(p, 0); }},
    {"rebuilding the search indexes", true, [](OpenProgram& p, int) { return coretest::RebuildOnce(p); }},
};

class TwoPrograms : public testsupport::TempFolder {
protected:
    static void SetUpTestSuite() {
        s_pristine = std::make_unique<QTemporaryDir>();
        coretest::MakeSmallDatabase(s_pristine->path());
    }
    static void TearDownTestSuite() { s_pristine.reset(); }

    void SetUp() override {
        testsupport::TempFolder::SetUp();
        settings::SetConfigRoot(FilePath(QStringLiteral("config")));
        folder = FilePath(QStringLiteral("Db"));
    }

    /// Over a fresh copy of the database, its windows answered by a message log: `body` runs
    /// a program there and, when it wants it, starts the other program (`other`) with
    /// `startSave` for its one save of book 1001's note ("zebu note 0", its record and words
    /// in one transaction); afterwards that save must have landed, once.
    void besideOneSave(const std::function<void(OpenProgram& program, QProcess& other, const std::function<void()>& startSave)>& body);

    static inline std::unique_ptr<QTemporaryDir> s_pristine;
    QString folder;
};

/// Starts the other program with `arguments` (coretest::StartNeighbour).
QByteArray startNeighbour(QProcess& other, const QStringList& arguments) {
    return coretest::StartNeighbour(other, QStringLiteral(DOSSARA_NEIGHBOUR), arguments);
}

/// The other program, asked for one save, came to its end with that save done.
void expectOneSaveDone(QProcess& other) {
    bool ended = false;
    const std::vector<coretest::OtherRun> runs = coretest::RunsOf(other.readAllStandardOutput(), ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].done) << "the other program's save failed: " << runs[0].messages.join(" | ").toStdString();
}

void TwoPrograms::besideOneSave(const std::function<void(OpenProgram&, QProcess&, const std::function<void()>&)>& body) {
    const int sameBooks = coretest::NeighbourWork("saves notes of the same books");
    ASSERT_GE(sameBooks, 0);
    ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
    auto previous = ui::SetDialogService(std::make_unique<coretest::MessageLog>());
    QProcess other;
    {
        OpenProgram program(folder);
        body(program, other, [&] {
            ASSERT_EQ(startNeighbour(other, {folder, QString::number(sameBooks), QStringLiteral("0"), QStringLiteral("1")}),
                      QByteArray("ready"));
        });
    }
    ui::SetDialogService(std::move(previous));
    expectOneSaveDone(other);
}

/// Nothing lost: each book holds the note its last save wrote, and a search finds each
/// book by the words of its note and no longer by the words of the notes it replaced.
void expectNotesFollowed(const QString& folder) {
    const coretest::OpenCheck open = coretest::CheckOpen(folder);
    EXPECT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
    EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join('\n').toStdString();
    OpenProgram program(folder);
    ASSERT_TRUE(program.opened);
    for (const int book : {1001, 1002}) {
        SCOPED_TRACE(book);
        program.views.ViewDefs[0].CurrentNodeID = book;
        QString note;
        ASSERT_TRUE(program.tables.LoadViewNote(0, note));
        const QStringList words = note.split(u' ');
        ASSERT_EQ(words.size(), 3) << note.toStdString();
        ASSERT_TRUE(words[0] == "aardvark" || words[0] == "zebu") << note.toStdString();
        ASSERT_EQ(words[1], "note");
        const std::vector<int> owner = coretest::FoundNodes(program, words[0]);
        EXPECT_NE(std::find(owner.begin(), owner.end(), book), owner.end()) << words[0].toStdString() << " does not find it";
        const QString replaced = words[0] == "aardvark" ? QStringLiteral("zebu") : QStringLiteral("aardvark");
        const std::vector<int> found = coretest::FoundNodes(program, replaced);
        EXPECT_EQ(std::find(found.begin(), found.end(), book), found.end()) << replaced.toStdString() << " still finds it";
    }
}

TEST_F(TwoPrograms, every_operation_beside_another_programs_work_finishes_or_says_another_program_is_in_the_way) {
    for (int work = 0; work < coretest::kMatrixWorkCount; ++work) {
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(std::string(op.name) + " while the other program " + coretest::kNeighbourWork[work].name);
            ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
            auto service = std::make_unique<coretest::MessageLog>();
            coretest::MessageLog* log = service.get();
            auto previous = ui::SetDialogService(std::move(service));
            int refused = 0, finished = 0;
            bool reportedDone = false;
            QProcess other;
            {
                OpenProgram program(folder);
                ASSERT_TRUE(program.opened);
                // The other program is at its work before this one starts.
                ASSERT_EQ(startNeighbour(other, {folder, QString::number(work), QStringLiteral("1500")}),
                          QByteArray("ready"));
                QElapsedTimer running;
                running.start();
                for (int n = 0; n == 0 || (!op.once && running.elapsed() < 1200); ++n) {
                    const int before = int(log->texts.size());
                    const bool done = op.run(program, n);
                    const QStringList shown = log->texts.mid(before);
                    if (done) {
                        ++finished;
                        reportedDone = true;
                    } else {
                        if (refused == 0) std::printf("  this refused: %s\n", qPrintable(shown.join(" | ")));
                        ++refused;
                        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), coretest::NamesAnotherProgram))
                            << "this program's run " << n << " was refused saying: " << shown.join(" | ").toStdString();
                    }
                    QCoreApplication::processEvents();
                }
                if (other.state() != QProcess::NotRunning) {
                    ASSERT_TRUE(other.waitForFinished(60000));
                }
            }
            ui::SetDialogService(std::move(previous));
            bool ended = false;
            const std::vector<coretest::OtherRun> runs = coretest::RunsOf(other.readAllStandardOutput(), ended);
            EXPECT_TRUE(ended) << "the other program did not come to its end";
            int otherRefused = 0;
            for (size_t i = 0; i < runs.size(); ++i) {
                for (const QString& m : runs[i].messages) EXPECT_FALSE(m.startsWith("uncaught")) << m.toStdString();
                if (runs[i].done) continue;
                ++otherRefused;
                if (otherRefused == 1) std::printf("  the other refused: %s\n", qPrintable(runs[i].messages.join(" | ")));
                EXPECT_TRUE(std::any_of(runs[i].messages.begin(), runs[i].messages.end(), coretest::NamesAnotherProgram))
                    << "the other program's run " << i << " was refused saying: " << runs[i].messages.join(" | ").toStdString();
            }
            EXPECT_FALSE(runs.empty());
            std::printf("%s beside %s: %d finished, %d refused; the other: %d runs, %d refused\n", op.name,
                        coretest::kNeighbourWork[work].name, finished, refused, int(runs.size()), otherRefused);
            // Nothing lost: the database opens whole, with what this program reported saved,
            // and every word table equal to a fresh build of it.
            const coretest::OpenCheck open = coretest::CheckOpen(folder);
            EXPECT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
            EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join('\n').toStdString();
            const bool othersAdd = QByteArray(coretest::kNeighbourWork[work].name) == "adds branches with their records";
            if (op.checkedOperation == 2 && reportedDone && othersAdd) {
                // The records the other program added after the update had gone past are not
                // the update's: every record it found holds the new value.
                const QStringList was = coretest::Column(s_pristine->path(), coretest::kBooks, QStringLiteral("NodeID"));
                const QStringList ids = coretest::Column(folder, coretest::kBooks, QStringLiteral("NodeID"));
                const QStringList shelves = coretest::Column(folder, coretest::kBooks, QStringLiteral("Shelf"));
                for (qsizetype i = 0; i < ids.size(); ++i) {
                    if (was.contains(ids[i])) {
                        EXPECT_EQ(shelves.value(i), "Reading room") << ids[i].toStdString();
                    }
                }
            } else if (op.checkedOperation >= 0 && reportedDone) {
                const QString missing = coretest::kOperations[op.checkedOperation].saved(folder);
                EXPECT_TRUE(missing.isEmpty()) << missing.toStdString();
            }
        }
    }
}

TEST_F(TwoPrograms, two_programs_saving_the_same_records_notes_both_finish_and_the_word_table_follows_the_notes) {
    // Both programs save the notes of books 1001 and 1002 in turn, each with a word of its
    // own: each save replaces the other program's note, so each takes out the other's words.
    // A save meeting the record in the other program's save waits for it and then saves:
    // none is refused (it was "Record locked by another user"), none fails otherwise (the
    // updater's words were "Dictionary invalidated").
    const int sameBooks = coretest::NeighbourWork("saves notes of the same books");
    ASSERT_GE(sameBooks, 0);
    ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
    auto service = std::make_unique<coretest::MessageLog>();
    coretest::MessageLog* log = service.get();
    auto previous = ui::SetDialogService(std::move(service));
    int saved = 0;
    QProcess other;
    {
        OpenProgram program(folder);
        ASSERT_TRUE(program.opened);
        // Both go on past their time until each has saved a few notes: on a loaded machine
        // one of them may get few turns in the time.
        constexpr int kLeastSaved = 3;
        ASSERT_EQ(startNeighbour(other, {folder, QString::number(sameBooks), QStringLiteral("2000"),
                                         QString::number(kLeastSaved)}),
                  QByteArray("ready"));
        QElapsedTimer running;
        running.start();
        for (int n = 0; running.elapsed() < 1800 || (saved < kLeastSaved && running.elapsed() < 60000); ++n) {
            const int before = int(log->texts.size());
            if (coretest::SaveNoteOnce(program, n, QStringLiteral("aardvark"), 1001)) {
                ++saved;
                continue;
            }
            ADD_FAILURE() << "save " << n << " failed: " << log->texts.mid(before).join(" | ").toStdString();
            QCoreApplication::processEvents();
        }
        if (other.state() != QProcess::NotRunning) {
            ASSERT_TRUE(other.waitForFinished(60000));
        }
    }
    ui::SetDialogService(std::move(previous));
    bool ended = false;
    const std::vector<coretest::OtherRun> runs = coretest::RunsOf(other.readAllStandardOutput(), ended);
    EXPECT_TRUE(ended);
    int otherSaved = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].done) {
            ++otherSaved;
            continue;
        }
        ADD_FAILURE() << "the other program's save " << i << " failed: " << runs[i].messages.join(" | ").toStdString();
    }
    std::printf("this program saved %d notes, the other %d\n", saved, otherSaved);
    EXPECT_GT(saved, 0);
    EXPECT_GT(otherSaved, 0);

    expectNotesFollowed(folder);
}


TEST_F(TwoPrograms, a_search_after_another_program_changed_an_index_s_properties_answers_as_a_program_started_then) {
    // This program searches the branch titles for "Grain" and finds its book; the other
    // program, while this one holds the titles' word table open, rewrites that index's
    // properties to take words of six letters or more. This program's next search reads the
    // properties again (the word table changed) and answers as a program started afterwards:
    // "Grain" is too short to search for, "Iceland" is still found. Searches after that, the
    // word table unchanged, keep the properties they read and answer the same.
    const int sixLetters = coretest::NeighbourWork("keeps the titles' words of six letters or more");
    ASSERT_GE(sixLetters, 0);
    ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
    auto service = std::make_unique<coretest::MessageLog>();
    auto previous = ui::SetDialogService(std::move(service));
    auto titlesFor = [](OpenProgram& p, const char* word) {
        p.search.SearchViewFlags.assign(std::size_t(p.views.GetViewCount()), false);
        return coretest::FoundNodes(p, QString::fromLatin1(word));
    };
    const char* const words[] = {"Grain", "Iceland"};
    std::vector<std::vector<int>> before, after, afterAgain, started;
    QProcess other;
    {
        OpenProgram program(folder);
        ASSERT_TRUE(program.opened);
        for (const char* w : words) before.push_back(titlesFor(program, w));
        ASSERT_EQ(startNeighbour(other, {folder, QString::number(sixLetters), QStringLiteral("0"), QStringLiteral("1")}),
                  QByteArray("ready"));
        ASSERT_TRUE(other.waitForFinished(60000));
        for (const char* w : words) after.push_back(titlesFor(program, w));
        for (const char* w : words) afterAgain.push_back(titlesFor(program, w));
    }
    {
        OpenProgram program(folder);
        ASSERT_TRUE(program.opened);
        for (const char* w : words) started.push_back(titlesFor(program, w));
    }
    ui::SetDialogService(std::move(previous));
    bool ended = false;
    const std::vector<coretest::OtherRun> runs = coretest::RunsOf(other.readAllStandardOutput(), ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(runs[0].done) << runs[0].messages.join(" | ").toStdString();
    EXPECT_EQ(before, (std::vector<std::vector<int>>{{1004}, {1002}}));
    EXPECT_EQ(started, (std::vector<std::vector<int>>{{}, {1002}}));
    EXPECT_EQ(after, started);
    EXPECT_EQ(afterAgain, started);
}

TEST_F(TwoPrograms, title_words_searched_before_answer_as_a_program_started_after_another_renamed_a_branch) {
    // The titles' searcher keeps the word sets it read from one search to the next while the
    // titles' word table stands (this program's own renames update them in place). This
    // program names book 1002 "Neighbour Bell" and searches the titles for "neighbour"; the
    // other program then renames book 1004 to "View with a Grain of Sand (neighbour 0)". The
    // next search, its kept set of "neighbour" older than the word table, answers as a
    // program started afterwards: both books.
    const int renames = coretest::NeighbourWork("renames branches");
    ASSERT_GE(renames, 0);
    ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
    auto previous = ui::SetDialogService(std::make_unique<coretest::MessageLog>());
    auto titlesFor = [](OpenProgram& p, const QString& words) {
        p.search.SearchViewFlags.assign(std::size_t(p.views.GetViewCount()), false);
        return coretest::FoundNodes(p, words);
    };
    const QString queries[] = {QStringLiteral("neighbour"), QStringLiteral("Bell neighbour"), QStringLiteral("Grain")};
    std::vector<std::vector<int>> before, after, started;
    QProcess other;
    {
        OpenProgram program(folder);
        ASSERT_TRUE(program.opened);
        TtsTable& h = *program.module.Hierarchy;
        ASSERT_TRUE(h.FindKey({1002}));
        h.Edit();
        h.FieldByName(QStringLiteral("NodeName"))->SetAsString(QStringLiteral("Neighbour Bell"));
        h.Post();
        for (const QString& q : queries) before.push_back(titlesFor(program, q));
        ASSERT_EQ(startNeighbour(other, {folder, QString::number(renames), QStringLiteral("0"), QStringLiteral("1")}),
                  QByteArray("ready"));
        ASSERT_TRUE(other.waitForFinished(60000));
        for (const QString& q : queries) after.push_back(titlesFor(program, q));
    }
    {
        OpenProgram program(folder);
        ASSERT_TRUE(program.opened);
        for (const QString& q : queries) started.push_back(titlesFor(program, q));
    }
    ui::SetDialogService(std::move(previous));
    bool ended = false;
    const std::vector<coretest::OtherRun> runs = coretest::RunsOf(other.readAllStandardOutput(), ended);
    EXPECT_TRUE(ended);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(runs[0].done) << runs[0].messages.join(" | ").toStdString();
    EXPECT_EQ(before, (std::vector<std::vector<int>>{{1002}, {1002}, {1004}}));
    EXPECT_EQ(started, (std::vector<std::vector<int>>{{1002, 1004}, {1002, 1004}, {1004}}));
    EXPECT_EQ(after, started);
}

TEST_F(TwoPrograms, a_note_save_still_being_written_keeps_its_record_from_the_other_program_until_it_is_kept) {
    // This program's save of book 1001 has written the record but not yet its whole write
    // (record and words) when the other program starts saving the same book. The other
    // program's edit must not start from the note as it was before this save: it waits until
    // this write is kept, then saves over this program's note, words and all.
    const int sameBooks = coretest::NeighbourWork("saves notes of the same books");
    ASSERT_GE(sameBooks, 0);
    ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
    auto previous = ui::SetDialogService(std::make_unique<coretest::MessageLog>());
    QProcess other;
    {
        OpenProgram program(folder);
        ASSERT_TRUE(program.opened);
        TViewDef& books = program.views.ViewDefs[0];
        books.CurrentNodeID = 1001;
        {
            core::DatabaseWrite write(*program.module.DSDB);
            program.tables.PositionViewTable(0);
            TtsTable& table = *books.DataTable;
            table.Edit();
            table.FieldByName(QStringLiteral("Note"))->SetAsString(QStringLiteral("aardvark note 0"));
            table.Post();
            ASSERT_EQ(startNeighbour(other, {folder, QString::number(sameBooks), QStringLiteral("600"), QStringLiteral("2")}),
                      QByteArray("ready"));
            // Its first save (of book 1001) meets this one before this one is kept, and waits
            // for this write to end: no word of it comes before the commit.
            QElapsedTimer waited;
            waited.start();
            while (!other.canReadLine() && waited.elapsed() < 1000) other.waitForReadyRead(50);
            EXPECT_FALSE(other.canReadLine()) << "the other program's save of book 1001 ended before this one was kept: "
                                              << other.readLine().toStdString();
            write.Commit();
        }
        ASSERT_TRUE(other.waitForFinished(60000));
    }
    ui::SetDialogService(std::move(previous));
    bool ended = false;
    const std::vector<coretest::OtherRun> runs = coretest::RunsOf(other.readAllStandardOutput(), ended);
    EXPECT_TRUE(ended);
    ASSERT_FALSE(runs.empty());
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(runs[i].done) << "the other program's save " << i << " failed: "
                                  << runs[i].messages.join(" | ").toStdString();
    expectNotesFollowed(folder);
}

/// This program on the small database with book 1001's note "aardvark note 0", its master
/// searcher set to a quick search of "aardvark" (which finds that book).
void searchAardvark(OpenProgram& program) {
    ASSERT_TRUE(program.opened);
    ASSERT_TRUE(coretest::SaveNoteOnce(program, 0, QStringLiteral("aardvark"), 1001));
    ASSERT_EQ(coretest::FoundNodes(program, QStringLiteral("aardvark")), std::vector<int>{1001});
}

/// Empties every searcher's cached word sets, as in a program that never searched the
/// words: its next search reads them from the word tables, and so holds those from its
/// start (a search whose words' sets its searchers hold reads nothing of a word table).
void forgetWordSets(OpenProgram& program) {
    auto forget = [](TtsBasicSearch* s) {
        if (s && s->Cache() && s->WordsLink()) s->FlushCache();
    };
    forget(program.search.tsSearchMaster);
    TtsController* controller = program.search.QS_Controller;
    for (TtsRankSearch* s = controller->FirstSearcher(); s; s = controller->NextSearcher()) forget(s);
}

/// The quick search set up on the master, run as the window runs it.
std::vector<int> searchAsTheWindow(OpenProgram& program, std::optional<core::SearchReads>& reads) {
    std::vector<int> found;
    if (!core::ExecuteSearch(program.search, {})) return {-1};
    TResultsArray results;
    core::CollectResults(program.search, program.views, results, 1000);
    reads.reset();
    for (const TResultRec& r : results) found.push_back(r.NodeID);
    return found;
}

/// Another program, a bare SQLite client, that on a byte holds the record file `records`
/// for writing (its change of book 1001's note written, 'r'), then waits for the word table
/// `words` ('w' once it has it) and commits both. Made before this program takes a lock: a
/// child made while it holds one would carry SQLite's own count of it.
testsupport::ChildProcess recordsFirstWriter(const QString& records, const QString& words) {
    return testsupport::ChildProcess([records, words](int in, int out) {
        testsupport::ChildProcess::ChildReceive(in);
        sqlite3* r = nullptr;
        sqlite3* w = nullptr;
        if (sqlite3_open(QFile::encodeName(records).constData(), &r) != SQLITE_OK ||
            sqlite3_open(QFile::encodeName(words).constData(), &w) != SQLITE_OK)
            return 2;
        sqlite3_busy_timeout(w, 20000);
        if (sqlite3_exec(r, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) return 3;
        sqlite3_stmt* st = nullptr;
        QByteArray rowTable;
        if (sqlite3_prepare_v2(r, "SELECT value FROM dossara_table WHERE key = 'rowtable'", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            rowTable = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        const QByteArray update = "UPDATE \"" + rowTable + "\" SET Note = 'aardvark note kept by another program' WHERE NodeID = 1001";
        if (sqlite3_exec(r, update.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) return 4;
        testsupport::ChildProcess::ChildSend(out, 'r');
        const bool gotWords = sqlite3_exec(w, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
        testsupport::ChildProcess::ChildSend(out, gotWords ? 'w' : 'x');
        sqlite3_exec(r, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(w, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(r);
        sqlite3_close(w);
        return 0;
    });
}

TEST_F(TwoPrograms, a_save_waiting_for_a_searchs_word_tables_is_not_in_its_answer_and_lands_after_it) {
    // A search holds the titles and the word tables it reads from its start and takes a
    // View's table only once the search reads it. The other program saves book 1001's note
    // (record and words kept together) while this program's search for the note's old word,
    // whose set no searcher holds any more, holds the word tables: its commit waits for the
    // word table held here. The search reads the book's
    // record as it was before that save (the record and its words of one moment), and the
    // save lands once the search is over: the collection of the answer keeps the word
    // tables until it holds the book's record file (the save would land between otherwise,
    // and the search run again).
    besideOneSave([&](OpenProgram& program, QProcess& other, const std::function<void()>& startSave) {
        searchAardvark(program);
        forgetWordSets(program);
        const QString words = program.views.GetViewDictTable(0)->FilePath();
        std::optional<core::SearchReads> reads(std::in_place, program.search);
        ASSERT_TRUE(testsupport::HoldsReadLock(QCoreApplication::applicationPid(), words))
            << "the books' word table was left unlocked for a search that reads it";
        startSave();
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return testsupport::HoldsWriteLock(other.processId(), words, 1073741824); }, 20000))
            << "the other program's save never came to commit its words";
        EXPECT_EQ(searchAsTheWindow(program, reads), std::vector<int>{1001});
        ASSERT_TRUE(other.waitForFinished(60000));
        EXPECT_TRUE(coretest::FoundNodes(program, QStringLiteral("aardvark")).empty());
        EXPECT_EQ(coretest::FoundNodes(program, QStringLiteral("zebu")), std::vector<int>{1001});
    });
}

TEST_F(TwoPrograms, a_word_table_a_search_found_nothing_in_is_left_unlocked_and_a_save_landing_there_is_found) {
    // A search takes no lock of a word table in which an earlier search found its words
    // missing (and nothing changed since): the second search for "zebu". So another program
    // saves book 1001's note ("zebu note 0", its record and words in one transaction) while
    // this program's search for "zebu" holds its files: the save goes through at once (it
    // would wait for the books' word table otherwise), and the search, its books' word table
    // changed since it last read it, reads "zebu" there again and finds the book, as every
    // search after it does: what was missing before the change is not taken as missing now.
    besideOneSave([&](OpenProgram& program, QProcess& other, const std::function<void()>& startSave) {
        ASSERT_TRUE(program.opened);
        ASSERT_TRUE(coretest::FoundNodes(program, QStringLiteral("zebu")).empty());
        const QString words = program.views.GetViewDictTable(0)->FilePath();
        std::optional<core::SearchReads> reads(std::in_place, program.search);
        EXPECT_FALSE(testsupport::HoldsReadLock(QCoreApplication::applicationPid(), words)) << "the books' word table was locked for the search";
        startSave();
        ASSERT_TRUE(other.waitForFinished(60000));
        EXPECT_EQ(searchAsTheWindow(program, reads), std::vector<int>{1001});
        EXPECT_EQ(coretest::FoundNodes(program, QStringLiteral("zebu")), std::vector<int>{1001});
    });
}

TEST_F(TwoPrograms, a_word_table_whose_sets_the_searchers_hold_is_left_unlocked_and_a_save_landing_there_is_answered) {
    // A search takes no lock of a word table when its searcher holds the sets of every word
    // it looks up there (and nothing changed since): the second search for "aardvark". So
    // another program saves book 1001's note ("zebu note 0", its record and words in one
    // transaction) while this program's search holds its files: the save goes through at
    // once, and the search, its books' word table changed since it read the set it holds,
    // does not answer from that set: it finds no book, as every search after it does, and
    // "zebu" finds the book.
    besideOneSave([&](OpenProgram& program, QProcess& other, const std::function<void()>& startSave) {
        searchAardvark(program);
        const QString words = program.views.GetViewDictTable(0)->FilePath();
        std::optional<core::SearchReads> reads(std::in_place, program.search);
        EXPECT_FALSE(testsupport::HoldsReadLock(QCoreApplication::applicationPid(), words))
            << "the books' word table was locked for a search whose word's set its searcher holds";
        startSave();
        ASSERT_TRUE(other.waitForFinished(60000));
        EXPECT_TRUE(searchAsTheWindow(program, reads).empty());
        EXPECT_TRUE(coretest::FoundNodes(program, QStringLiteral("aardvark")).empty());
        EXPECT_EQ(coretest::FoundNodes(program, QStringLiteral("zebu")), std::vector<int>{1001});
        // A search whose word's set was just read again holds none of the word tables either.
        std::optional<core::SearchReads> again(std::in_place, program.search);
        EXPECT_FALSE(testsupport::HoldsReadLock(QCoreApplication::applicationPid(), words));
        EXPECT_EQ(searchAsTheWindow(program, again), std::vector<int>{1001});
    });
}

TEST_F(TwoPrograms, a_search_meeting_a_record_file_written_ahead_of_its_words_lets_all_go_and_searches_again) {
    // Another program (a bare SQLite client) writes the books' record file first, holding it
    // for its commit, and then waits for the books' word table, which this program's search
    // holds. The search, sent to that record file by the old word, must not wait for it
    // (each would wait for the other until one gave up): it lets all its files go, and once
    // the other program's change is kept it searches again and answers as a search started
    // afterwards does.
    ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
    auto previous = ui::SetDialogService(std::make_unique<coretest::MessageLog>());
    {
        OpenProgram program(folder);
        searchAardvark(program);
        const QString records = program.views.GetViewTable(0)->FilePath();
        const QString words = program.views.GetViewDictTable(0)->FilePath();
        testsupport::ChildProcess writer = recordsFirstWriter(records, words);
        ASSERT_TRUE(writer.started());
        std::optional<core::SearchReads> reads(std::in_place, program.search);
        writer.Send('g');
        ASSERT_EQ(writer.Receive(), 'r');
        QElapsedTimer searching;
        searching.start();
        const std::vector<int> found = searchAsTheWindow(program, reads);
        EXPECT_LT(searching.elapsed(), 3000) << "the search and the other program waited for each other";
        EXPECT_EQ(writer.Receive(), 'w') << "the search kept the word table from the other program";
        EXPECT_EQ(writer.Wait(), 0);
        EXPECT_EQ(found, coretest::FoundNodes(program, QStringLiteral("aardvark")));
        EXPECT_EQ(found, std::vector<int>{1001});
        db::Table kept;  // a cursor of its own: the record as the other program left it
        kept.SetDatabaseName(folder);
        kept.SetTableName(QFileInfo(records).fileName());
        kept.Open();
        ASSERT_TRUE(kept.FindKey({1001}));
        EXPECT_EQ(kept.FieldByName(QStringLiteral("Note"))->AsString(), QStringLiteral("aardvark note kept by another program"));
    }
    ui::SetDialogService(std::move(previous));
}

TEST_F(TwoPrograms, a_collection_meeting_a_titles_view_file_written_ahead_of_its_words_searches_again) {
    // A word only a book's title holds: no View's words answer it, so the search takes no
    // View's table, and the collection takes the books' table when it checks that the
    // title's branch has its record. Another program holds that table for its commit and
    // waits for the books' word table, which the search holds until its collection begins:
    // the collection, the first to read the books' table, finds it being committed or
    // changed since the search's files were taken (never waiting for it), and the search
    // runs again and answers as a search started afterwards does.
    ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
    auto previous = ui::SetDialogService(std::make_unique<coretest::MessageLog>());
    {
        OpenProgram program(folder);
        ASSERT_TRUE(program.opened);
        ASSERT_TRUE(coretest::RenameOnce(program, 0, QStringLiteral("wombat")));
        ASSERT_EQ(coretest::FoundNodes(program, QStringLiteral("wombat")), std::vector<int>{1004});
        testsupport::ChildProcess writer = recordsFirstWriter(program.views.GetViewTable(0)->FilePath(),
                                                              program.views.GetViewDictTable(0)->FilePath());
        ASSERT_TRUE(writer.started());
        std::optional<core::SearchReads> reads(std::in_place, program.search);
        writer.Send('g');
        ASSERT_EQ(writer.Receive(), 'r');
        QElapsedTimer searching;
        searching.start();
        const std::vector<int> found = searchAsTheWindow(program, reads);
        EXPECT_LT(searching.elapsed(), 3000) << "the collection and the other program waited for each other";
        EXPECT_EQ(writer.Receive(), 'w') << "the search kept the word table from the other program";
        EXPECT_EQ(writer.Wait(), 0);
        EXPECT_EQ(found, std::vector<int>{1004});
        EXPECT_EQ(found, coretest::FoundNodes(program, QStringLiteral("wombat")));
    }
    ui::SetDialogService(std::move(previous));
}

TEST_F(TwoPrograms, a_search_after_another_program_died_between_the_commits_of_a_note_save_finds_the_book_as_before_it) {
    // The other program saves book 1001's note ("zebu note 0": the record and its words in one
    // transaction) and is killed once the first of the save's files has committed. This
    // program, running all along and connecting no more, never sees part of that save: its
    // search finds the book by the old note's word and not by the new one's, and the book's
    // note reads as before the save.
    const int dying = coretest::NeighbourWork("saves a note of the same book and dies between the commits of its files");
    ASSERT_GE(dying, 0);
    ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
    auto previous = ui::SetDialogService(std::make_unique<coretest::MessageLog>());
    {
        OpenProgram program(folder);
        searchAardvark(program);
        QProcess other;
        ASSERT_EQ(startNeighbour(other, {folder, QString::number(dying), QStringLiteral("0"), QStringLiteral("1")}),
                  QByteArray("ready"));
        ASSERT_TRUE(other.waitForFinished(60000));
        ASSERT_EQ(other.exitStatus(), QProcess::CrashExit) << "the other program's save ended: "
                                                          << other.readAllStandardOutput().toStdString();
        std::optional<core::SearchReads> reads(std::in_place, program.search);
        EXPECT_EQ(searchAsTheWindow(program, reads), std::vector<int>{1001});
        EXPECT_TRUE(coretest::FoundNodes(program, QStringLiteral("zebu")).empty());
        program.views.ViewDefs[0].CurrentNodeID = 1001;
        QString note;
        ASSERT_TRUE(program.tables.LoadViewNote(0, note));
        EXPECT_EQ(note, QStringLiteral("aardvark note 0"));
    }
    ui::SetDialogService(std::move(previous));
    const coretest::OpenCheck open = coretest::CheckOpen(folder);
    EXPECT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
    EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join('\n').toStdString();
}

TEST_F(TwoPrograms, adds_refused_while_a_word_index_build_holds_the_word_table_go_through_once_it_is_over) {
    // A customisation beside the other program builds the View's word index again, and the
    // build holds the old word table alone until the new one is in place. The other
    // program's first add comes while it is held (held here, as a build holds it, before
    // that program starts adding): refused, saying another program is in the way. Once the
    // hold is over its next adds go through, words and all.
    const int adds = coretest::NeighbourWork("adds branches with their records");
    ASSERT_GE(adds, 0);
    ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
    constexpr int kLeastAdded = 3;
    QProcess other;
    QByteArray output;
    {
        db::Table build;  // what a word index build holds from its start to the install
        build.SetDatabaseName(folder);
        build.SetTableName(core::ViewDictTableFile(QStringLiteral("Books")));
        build.SetExclusive(true);
        build.Open();
        ASSERT_EQ(startNeighbour(other, {folder, QString::number(adds), QStringLiteral("0"), QString::number(kLeastAdded)}),
                  QByteArray("ready"));
        // Its first add meets the held word table; the hold ends once it has been refused.
        const bool refused = testsupport::WaitFor(
            [&] {
                other.waitForReadyRead(50);
                output += other.readAllStandardOutput();
                return output.startsWith("refused\n") || output.contains("\nrefused\n") ||
                       other.state() == QProcess::NotRunning;
            },
            60000);
        ASSERT_TRUE(refused);
        ASSERT_FALSE(output.startsWith("ok\n") || output.contains("\nok\n")) << output.toStdString();
    }
    ASSERT_TRUE(other.waitForFinished(90000));
    output += other.readAllStandardOutput();
    bool ended = false;
    const std::vector<coretest::OtherRun> runs = coretest::RunsOf(output, ended);
    EXPECT_TRUE(ended);
    int added = 0, refusedOtherwise = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].done) {
            ++added;
            continue;
        }
        if (std::any_of(runs[i].messages.begin(), runs[i].messages.end(), coretest::NamesAnotherProgram)) continue;
        if (++refusedOtherwise == 1)
            ADD_FAILURE() << "the other program's add " << i << " was refused saying: "
                          << runs[i].messages.join(" | ").toStdString();
    }
    EXPECT_EQ(refusedOtherwise, 0) << "of " << runs.size() << " adds";
    EXPECT_EQ(added, kLeastAdded);
    // The added records are in the word index as a fresh build has them.
    const coretest::OpenCheck open = coretest::CheckOpen(folder);
    EXPECT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
    EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join('\n').toStdString();
}

/// The prompts of a program started beside another: every message kept; the wait for
/// another program's customisation waited out, as a user who does not cancel waits.
class StartAnswers : public coretest::MessageLog {
public:
    int ExecModal(QObject& dialog) override {
        auto* wait = qobject_cast<TBusyWaitDialog*>(&dialog);
        if (!wait) {
            texts << QStringLiteral("unexpected window: ") + QString::fromLatin1(dialog.metaObject()->className());
            return 0;
        }
        ++waits;
        wait->show();
        const bool ended = testsupport::WaitFor([&] { return wait->result() == QDialog::Accepted; }, 60000);
        if (!ended) texts << QStringLiteral("the wait did not end: ") + wait->WaitText->text();
        wait->hide();
        return wait->result();
    }
    int waits = 0;
};

TEST_F(TwoPrograms, a_program_started_beside_each_writing_operation_opens_the_database_or_says_another_program_is_in_the_way) {
    // The other program saves notes, renames branches, customises a View (adding a field and
    // deleting it again), rebuilds the indexes, updates a column or adds branches, again and
    // again; this program opens the database in its main window meanwhile, as a start does.
    // Each open ends with the database open (a customisation under way is waited for) or
    // says another program is in the way; none fails with an engine error ("8450: I/O
    // error.") or a table "that does not belong" to its View.
    for (int work = 0; work < coretest::kMatrixWorkCount; ++work) {
        if (QByteArray(coretest::kNeighbourWork[work].name) == "searches") continue;  // writes nothing
        SCOPED_TRACE(std::string("a start while the other program ") + coretest::kNeighbourWork[work].name);
        ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
        auto service = std::make_unique<StartAnswers>();
        StartAnswers* answers = service.get();
        auto previous = ui::SetDialogService(std::move(service));
        int opened = 0, refused = 0;
        QProcess other;
        {
            TMainForm form;
            form.SetDataModule(new TMainDataMod(&form));
            form.SetSplashPauseMs(0);
            ASSERT_EQ(startNeighbour(other, {folder, QString::number(work), QStringLiteral("2000"), QStringLiteral("2")}),
                      QByteArray("ready"));
            QElapsedTimer running;
            running.start();
            for (int n = 0; n < 3 || (other.state() != QProcess::NotRunning && running.elapsed() < 1800); ++n) {
                const int before = int(answers->texts.size());
                if (form.OpenDatabase(folder)) {
                    ++opened;
                    form.CloseDatabase(true);
                } else {
                    ++refused;
                }
                const QStringList shown = answers->texts.mid(before);
                for (const QString& text : shown) {
                    EXPECT_FALSE(coretest::QuotesErrorCode(text, db::ErrorCode::kIoError) ||
                                 text.contains(QStringLiteral("does not belong")) ||
                                 text.startsWith(QStringLiteral("unexpected window")) ||
                                 text.startsWith(QStringLiteral("the wait did not end")))
                        << "start " << n << " said: " << text.toStdString();
                    EXPECT_TRUE(coretest::NamesAnotherProgram(text))
                        << "start " << n << " said: " << text.toStdString();
                }
                QCoreApplication::processEvents();
            }
            if (other.state() != QProcess::NotRunning) {
                ASSERT_TRUE(other.waitForFinished(60000));
            }
            // On a busy machine the other program may hold the database through every start
            // above; once it has ended, a start opens it without a word.
            const int before = int(answers->texts.size());
            const bool openedAfter = form.OpenDatabase(folder);
            if (openedAfter) form.CloseDatabase(true);
            EXPECT_TRUE(openedAfter) << answers->texts.mid(before).join(" | ").toStdString();
            EXPECT_EQ(answers->texts.size(), before) << answers->texts.mid(before).join(" | ").toStdString();
        }
        const auto kept = ui::SetDialogService(std::move(previous));  // `answers` lives on in it
        bool ended = false;
        const std::vector<coretest::OtherRun> runs = coretest::RunsOf(other.readAllStandardOutput(), ended);
        EXPECT_TRUE(ended);
        for (size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].done) continue;
            EXPECT_TRUE(std::any_of(runs[i].messages.begin(), runs[i].messages.end(), coretest::NamesAnotherProgram))
                << "the other program's run " << i << " was refused saying: " << runs[i].messages.join(" | ").toStdString();
        }
        std::printf("starts beside %s: %d opened (%d after waiting), %d refused; the other: %d runs\n",
                    coretest::kNeighbourWork[work].name, opened, answers->waits, refused, int(runs.size()));
        const coretest::OpenCheck open = coretest::CheckOpen(folder);
        EXPECT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
        EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join('\n').toStdString();
    }
}

}  // namespace

namespace {

/// The bytes of every file of the folder, "<name> <md5>", in name order.
QStringList fileBytes(const QString& folder) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile f(QDir(folder).filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        out << name + u' ' + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
    }
    return out;
}

}  // namespace

// A program outside the project's claims (a file copier, an older version) puts another
// database's files in place of the open one's. The program that has it open says so at its
// next write (a note saved, a branch renamed, a branch added) and writes nothing: the files
// now in place keep their bytes, and no save is reported that landed nowhere.
TEST_F(TwoPrograms, a_program_whose_database_files_were_replaced_says_so_at_its_next_write_and_writes_nothing) {
    ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), folder));
    const QString other = FilePath(QStringLiteral("Other"));
    ASSERT_TRUE(coretest::CopyFolder(s_pristine->path(), other));
    auto service = std::make_unique<coretest::MessageLog>();
    coretest::MessageLog* log = service.get();
    auto previous = ui::SetDialogService(std::move(service));
    {
        OpenProgram program(folder);
        ASSERT_TRUE(program.opened);
        // Each table file of the other database is written beside its namesake and renamed
        // over it, as a copier puts a file in place.
        for (const QString& name : QDir(other).entryList(QDir::Files, QDir::Name)) {
            const QString beside = QDir(folder).filePath(name + QStringLiteral(".new"));
            ASSERT_TRUE(QFile::copy(QDir(other).filePath(name), beside));
            ASSERT_EQ(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(QDir(folder).filePath(name)).constData()), 0);
        }
        const QStringList replaced = fileBytes(folder);
        const std::pair<const char*, std::function<bool()>> writes[] = {
            {"a note saved", [&] { return coretest::SaveNoteOnce(program, 0, QStringLiteral("lost"), 1001); }},
            {"a branch renamed", [&] { return coretest::RenameOnce(program, 0, QStringLiteral("lost")); }},
            {"a branch added", [&] { return program.tables.AddBranchWithRecord(1003, QStringLiteral("Lost branch"), 0, 0) > 0; }},
        };
        for (const auto& [name, write] : writes) {
            SCOPED_TRACE(name);
            log->texts.clear();
            EXPECT_FALSE(write()) << "reported written";
            ASSERT_FALSE(log->texts.isEmpty());
            EXPECT_TRUE(log->texts.join(u' ').contains(QStringLiteral("replaced or removed the files of the database")))
                << log->texts.join(" | ").toStdString();
            EXPECT_EQ(fileBytes(folder), replaced);
        }
    }
    ui::SetDialogService(std::move(previous));
    // What is in place is the other database, whole.
    const coretest::OpenCheck open = coretest::CheckOpen(folder);
    EXPECT_TRUE(open.Refusal.isEmpty()) << open.Refusal.toStdString();
    EXPECT_TRUE(open.Faults.isEmpty()) << open.Faults.join('\n').toStdString();
}
