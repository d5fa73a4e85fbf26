// Quick searches of the records manager over the benchmark database (bench_database.h: the
// machine's Debian documentation, every paragraph once; 100,000 branches, or
// DOSSARA_BENCH_BRANCHES), each kind timed beside SQLite FTS5 answering the same question over
// the same texts in the same run; the full search-index rebuild beside FTS5's rebuild of the
// same indexes; and the memory of a search session of each, each in a process of its own.
//
// The state searched: a copy of the benchmark database whose indexes were built as Tools >
// Rebuild Search Indexes builds them (the index build window with its progress window), then
// edited as a session edits (editAsASession: per View a record saved and a note saved, titles
// renamed, a branch added and deleted, another program's note save), each through the path
// the program writes by; every word table's counts must hold after them. FTS5's database is
// built from the tables as they are then.
//
// Ours: the search data module on the database as the program opens it (master searcher
// over the branch titles, one searcher per View, every View ticked); a query is the quick
// search's own path: the options copied to the master searcher, ExecuteSearch (every
// searcher run through the controller) and CollectResults (one element per branch with its
// View, score and title), inside one core::SearchReads as the window holds it. `ours_search`
// is ExecuteSearch alone; `ours` adds the collection; `ours_hold` (ranked) is taking and
// letting go the snapshots of every file alone, the locks a search of these files takes.
//
// FTS5: one SQLite database beside the table files holding content tables copied from the
// branch titles (NodeID, NodeName, NodeType) and from each View's text fields, and FTS5
// tables with external content over them (content=..., content_rowid=NodeID), created and
// filled before timing. Tokenizer unicode61 with diacritics kept and our word characters
// added, so both split the texts alike. Rollback journal and full sync as the table
// layer, mmap_size 256 MB as the table layer. Every statement is prepared once, before
// timing; a query binds its text, steps and resets. Where ours scores every branch it lists
// (`Query::scored`: every kind but near, sounds-like and ranked), FTS5 computes the same
// answer (Fts::scoredAnswer): per index in our controller's order every match with its hits
// (an auxiliary function summing the phrase instances; a phrase asks for "a b" AND a AND b
// and counts the words), the title read, a title's match checked against its View's record,
// the first index listing a branch giving its score, one read transaction; its (NodeID,
// score) pairs must equal ours (`differing_scores`). As FTS5's expert writes it, each index's
// question is one statement: the matches joined with their titles and with whether the branch
// is kept (CROSS JOIN, so that the index drives), and BEGIN and COMMIT are statements
// prepared once. Its answer without scores, the union of
// the matching NodeIDs of every index joined with the titles, is timed beside it
// (`fts5_ids_only_med_ms`), and is the peer of the other kinds. Every unranked query's
// branches are compared: `differing` counts queries whose two answers are not the same
// branches.
//
// Ranked searches (one word; ours ranks by count with "Rank only the first 100") are asked
// of FTS5 two ways:
// - `same`: our question. Per index in the order our controller runs its searchers (the
//   titles, then each View), the first 100 matches by NodeID with their number of hits (an
//   auxiliary function returning FTS5's instance count: how often the word stands in the
//   record's texts, which is our count), sorted by hits (more first, then NodeID); the lists
//   are walked in that order and each branch not listed yet whose title (and, for a title
//   match, its View's record) exists is kept, up to 100. Every answer must be the same
//   branches with the same scores (`differing_same`).
// - `bm25`: FTS5's own ranking: every match of each index ranked by bm25, the 100 best per
//   index merged by their best rank, 100 kept. The formulas differ, so the check is that both
//   give as many branches and that all of FTS5's branches match the word (`differing_bm25`).
// Each FTS5 side runs inside one read transaction (BEGIN ... COMMIT around its statements, as
// its expert writes a multi-statement read; a single statement is its own transaction), as
// our side holds one snapshot and the reading floor one transaction per file. The ranked
// reading floor reads the answered branches' titles and record texts as the ranking reads
// them (`ratio_to_floor_*`).
// Spread: every ratio is also given per query (ours over theirs for the same query, run
// back to back): `q_<ratio>_p10`, `_med` and `_p90` are the percentiles of those ratios.
// `q_ratio_in_turn_*` (and ranked `q_ratio_same_in_turn_*`): the same scored question timed
// with the two sides' runs taken in turn, which goes first alternating (pairedMs), so that a
// burst of the machine's other load meets both sides of a query alike.
// First search in a new program (`BM_QuickSearch_FirstInProcess_*`): per query and side a
// process of its own opens the database as its program opens it (ours: the search data module
// over every View's tables, the quick search made ready as the program's open makes it
// (core::PrepareSearch), FirstSearchPending set as at start-up; FTS5: its database read-only,
// mmap 256 MB, every statement prepared), then times that one query: ours as the
// quick-search window runs a first search (ExecuteSearch and CollectFirstSearchResults inside
// one hold of the files), FTS5 its same question. Which side goes first alternates by query;
// QS_BENCH_FIRST_ROUNDS rounds (default 1), each query's median. What each side's open did
// for it is timed apart (`ours_ready_med_ms`, `fts5_ready_med_ms`). Beside the wall time, the processor
// time of the searching thread over the same span (`ours_cpu_med_ms`, `q_cpu_ratio_*`).
// Each kind in a session of its own (`BM_QuickSearch_OwnSession_*`): the figures above come
// from one process that runs the kinds one after another, so a kind meets what the kinds
// before it left (word sets, the numbers of a View's records read whole). Here a new process
// per kind opens the database as the program opens it (core::PrepareSearch) and FTS5's, then
// runs that kind's queries only, in turn, each once untimed and then kPairedRuns times a side
// in turn; per-query ratios of the medians, wall (`q_ratio_*`) and processor time of the
// searching thread (`q_cpu_ratio_*`, which a loaded machine disturbs far less), and answers
// (and scores) compared (`differing`).
// First search in a warm process: `ours_first_med_ms` and `q_ratio_first_*` (every search kind) time each query as
// a session's first search of its words: before each run our searchers forget every word
// (their cached word sets and their notes of words missing from a word table; the index
// properties stay, read once a session), one run of each side, which goes first
// alternating, kFirstRounds rounds, each query's median; FTS5's side as for the figures
// above. The other figures are those of a search repeated at once.
// Every search figure is warm (the files in the page cache, both sides' connections open and
// a query run once untimed, then kRuns times, the median kept): the table layer and FTS5 both
// map their files, and mapped pages cannot be dropped from the cache while a connection holds
// them, so no cold figure is given for searches.
//
// Queries: kQueries per kind, drawn with a fixed seed from the texts' own words (2 to 15
// ASCII letters; phrases are neighbouring words of a note, near pairs two words of a note a
// few words apart). Each runs kRuns times per engine; a query's time is its median; the
// counters give the median and 95th percentile over the queries and their ratios.
// Reading floor: what any search over these table files must at least do to answer with the
// quick search's score, which is the number of query words in the record's text (the word
// tables tell which records hold a word, not how often): for each branch answered, its title
// read from Hierarchy.DB and its record's text fields from its View's table, through
// SQLite's C API with one prepared statement per file inside one read transaction per file
// (mmap 256 MB as the table layer), no splitting or counting. `floor_*` and `floor_ratio_*`
// set it beside FTS5, and `ratio_to_floor_*` ours beside it. A phrase's floor is larger: no
// word positions are stored, so a phrase search must read every record holding all its words
// (the candidates, found for this floor by FTS5 outside the timing) besides the words' stored
// sets: `phrase_floor_med_ms`, `q_ratio_to_phrase_floor_*` and `q_phrase_floor_ratio_*` (the
// floor beside FTS5's whole answer).
// Rebuild: RunIndexBuild (silent) over the branch titles and every View, beside FTS5's
// 'rebuild' of all four indexes; kRuns runs each, medians. `write_floor_ms`: the rows of the
// word tables the rebuild wrote, copied by SQLite into fresh files of the same format (row
// table, then its indexes; one transaction per file, journal and sync as the table layer),
// with no record read, no word split and no set built: what the stored format alone costs
// (`write_floor_ratio` beside FTS5's rebuild). That copy is SQLite's transfer: each stored
// record copied as it is, no row built. `write_rows_floor_ms`: the same rows read into memory
// first and inserted one by one through a prepared statement, values bound (what any build
// that makes its rows pays at least; `rows_floors_ratio` with the reading floor, beside
// FTS5's rebuild). `read_floor_ms`: the records the rebuild reads, read as it reads them
// (straight from the table files in NodeID order) with nothing split; `read_floor_cursor_ms`:
// the same through the table cursor. After it, every unranked query is
// asked of both again: `differing` counts queries whose answers are not the same branches.
// Session memory: a fresh process opens one side only (ours: the module as above; FTS5: its
// database read-only, mmap 256 MB, statements prepared) and runs every query of every kind
// once; it reports its peak resident memory (VmHWM: mapped table pages and the program's own
// code included, from its start) and the peak of its anonymous memory while the queries run.
// FTS5 runs twice: in a process of this program (which loads Qt as ours does) and alone, in
// a program that loads SQLite and the C++ library only (fts5_search_session.cpp), the
// baseline of `hwm_ratio_alone`. Both sides must answer as many branches
// (`differing_answered`). QS_BENCH_MAPPINGS=1 prints what our process holds resident at the
// end, per mapped file.

#include "bench/common/fts5_tokenizer.h"
#include "bench/common/process_memory.h"
#include "bench/common/query_timing.h"
#include "bench/core/bench_database.h"
#include "bench/core/quick_search_fts5.h"

#include "core/globals.h"
#include "core/gui/qs_make.h"
#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/search_data.h"
#include "core/tessick_lib.h"
#include "core/view_control.h"
#include "core/view_tables.h"

#include "fulltext/match/ts_controller.h"
#include "fulltext/search/ts_search.h"
#include "fulltext/testsupport/corpus.h"
#include "fulltext/table/ts_table.h"
#include "fulltext/table/count_cache.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/ts_text.h"

#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/guards.h"
#include "platform/db/key_order_reader.h"
#include "platform/db/row_appender.h"
#include "platform/db/table.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

namespace {

constexpr int kQueries = 30;
constexpr int kRuns = 3;
constexpr int kRebuildPairs = 5;
// rows to a statement in the writing floor: as many as the build queues
constexpr int kRowsPerStatement = db::RowAppender::kQueuedRows;
constexpr int kNearWord = 8;
constexpr int kFtsNear = kNearWord - 2;

using qsbench::exec;
using qsbench::Fts;
using qsbench::kRankTop;
using qsbench::prepare;
using qsbench::Scored;

QString scratchFolder() {
    return QDir::current().absoluteFilePath(QStringLiteral("quick_search_bench_data-%1").arg(benchdata::benchBranches()));
}
QString databaseCopy() { return scratchFolder() + QStringLiteral("/db"); }
QString ftsPath() { return databaseCopy() + QStringLiteral("/fts5.sqlite"); }
QString queriesPath() { return scratchFolder() + QStringLiteral("/queries.txt"); }
QString statementsPath() { return scratchFolder() + QStringLiteral("/fts5-statements.txt"); }

bool queryable(const QString& w) {
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{2,15}$"));
    static const QStringList operators = {QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"),
                                          QStringLiteral("near"), QStringLiteral("like")};
    return letters.match(w).hasMatch() && !operators.contains(w.toLower());
}

struct Query {
    TSearchLogic logic;
    QString text;
    QByteArray fts;  ///< empty: no FTS5 counterpart
    bool ranked = false;
    /// FTS5's side answers with the scores ours gives (Fts::scoredAnswer), counting the
    /// phrases of `fts` from `counted` on.
    bool scored = false;
    int counted = 0;
};

// ---------------------------------------------------------------------------------------
// Our side

/// The database opened as the program opens it, with the search data module.
struct Ours {
    TViewControl views;
    std::unique_ptr<TMainDataMod> module;
    std::unique_ptr<TSearchData> search;
    std::unique_ptr<core::ViewTables> tables;
    TResultsArray results;

    explicit Ours(const QString& folder) {
        module = std::make_unique<TMainDataMod>(nullptr, &views);
        search = std::make_unique<TSearchData>(*module);
        tables = std::make_unique<core::ViewTables>(views, *module, *search);
        tables->Install();
        search->Tables = tables.get();
        search->Views = &views;
        module->ConnectDatabase(folder);
        Globals().CurrentFolder = folder;
        Globals().DatabaseOpen = true;
        Globals().FirstSearchPending = false;
        if (!views.LoadViewDefinitions()) qFatal("View definitions did not load");
        for (int v = 0; v < views.GetViewCount(); ++v) {
            tables->OpenViewTable(v);
            tables->OpenViewDictTable(v);
        }
        search->SearchViewFlags.assign(size_t(views.GetViewCount()), true);
    }
    ~Ours() {
        tables->FreeAllViews();
        module->DisconnectDatabase();
    }

    /// The indexes in the order the controller runs their searchers: -1 the titles, else
    /// the View.
    std::vector<int> searcherOrder() {
        std::vector<int> order;
        TtsController* c = search->QS_Controller;
        for (TtsRankSearch* s = c->FirstSearcher(); s; s = c->NextSearcher()) {
            const int tag = TSearchData::SearcherTag(s);
            order.push_back(tag == core::kHierarchyTag ? -1 : tag);
        }
        return order;
    }

    /// The rank lists the last ranked search built, in the order the controller ran their
    /// searchers: the index (-1 the titles, else the View) and the listed records' NodeIDs.
    std::vector<std::pair<int, std::vector<int>>> rankLists() {
        std::vector<std::pair<int, std::vector<int>>> lists;
        TtsController* c = search->QS_Controller;
        for (TtsRankSearch* s = c->FirstSearcher(); s; s = c->NextSearcher()) {
            if (!s->HasRankList()) continue;
            const int tag = TSearchData::SearcherTag(s);
            std::vector<int> records;
            for (const TRankEntry& entry : s->RankList()) records.push_back(entry.record);
            lists.emplace_back(tag == core::kHierarchyTag ? -1 : tag, std::move(records));
        }
        return lists;
    }

    /// Brings every searcher back to the state of a program that never searched a word: its
    /// cached word sets and its notes of words missing from its word table emptied. The
    /// index properties stay (read once a session while the word table stands), and so do
    /// the files' pages in memory, for FTS5 alike.
    void forgetWords() {
        auto forget = [](TtsBasicSearch* s) {
            if (s->Cache() && s->WordsLink()) s->FlushCache();
            s->ForgetMissingWords();
        };
        forget(search->tsSearchMaster);
        TtsController* c = search->QS_Controller;
        for (TtsRankSearch* s = c->FirstSearcher(); s; s = c->NextSearcher()) forget(s);
    }

    /// The files' read snapshots a quick search takes together and lets go (every table and
    /// word table: one lock of each file), alone.
    void holdOnly() { core::SearchReads reads(*search); }

    /// Our quick search; answers the number of branches.
    int run(TSearchLogic logic, const QString& text, bool ranked, bool collect) {
        TtsSearch* m = search->tsSearchMaster;
        m->SetSearchFor(text);
        m->SetSearchLogic(logic);
        m->SetSearchMode(smSearch);
        m->SetNearWord(kNearWord);
        m->SetRankMode(ranked ? rmCount : rmNone);
        m->SetRankLimit(ranked ? kRankTop : 0);
        // as the quick-search window runs a search: one hold of the files for the search
        // and the collection of its answer
        core::SearchReads reads(*search);
        if (!core::ExecuteSearch(*search, {})) qFatal("search failed: %s", qPrintable(text));
        if (!collect) return search->QS_Controller->GetMatchCount();
        core::CollectResults(*search, views, results, ranked ? kRankTop : 999999999);
        return int(results.size());
    }
};

/// Tools > Rebuild Search Indexes: the index build window's Build with its progress window
/// attached, as the menu's command runs it (the window itself not shown modally).
void buildFromTheMenu(Ours& ours) {
    TQSMake window(*ours.search, nullptr);
    window.LoadOptions();
    if (!window.Build(false)) qFatal("the index build failed");
}

/// One note of View `view`'s branch `node` saved as its note window saves it.
void saveNote(Ours& ours, int view, int node, const QString& note) {
    ours.views.ViewDefs[std::size_t(view)].CurrentNodeID = node;
    if (!ours.tables->SaveViewNote(view, note)) qFatal("a note save failed");
}

/// The NodeIDs of View `view`'s first `count` records.
std::vector<int> firstRecords(const QString& folder, Ours& ours, int view, int count) {
    db::Table t;
    t.SetDatabaseName(folder);
    t.SetTableName(core::ViewTableFile(ours.views.GetViewTableName(view)));
    t.SetReadOnly(true);
    t.Open();
    t.SetIndexFieldNames(QStringLiteral("NodeID"));
    std::vector<int> ids;
    for (t.First(); !t.Eof() && int(ids.size()) < count; t.Next()) ids.push_back(t.FieldByName(QStringLiteral("NodeID"))->AsInteger());
    return ids;
}

/// A session's edits after the build, each through the path the program writes by, so that
/// the searches measured meet the word counts (and phrase aids) as a user's edits leave them:
/// per View a record's first text field saved as the View window saves it and a note saved
/// (each in its database transaction: the View's count log), branch titles renamed as the
/// explorer posts them, a branch added with its record and one deleted (the explorer's
/// transaction), and a note saved by another program (a process of its own). The new texts
/// are other records' own. Every word table's counts must hold after them.
void editAsASession(Ours& ours, const QString& folder) {
    TMainDataMod& data = *ours.module;
    TtsTable& hierarchy = *data.Hierarchy;
    auto titleOf = [&](int node) {
        if (!hierarchy.FindKey({node})) qFatal("no branch %d", node);
        return hierarchy.FieldByName(QStringLiteral("NodeName"))->AsString();
    };
    for (int v = 0; v < ours.views.GetViewCount(); ++v) {
        const std::vector<int> ids = firstRecords(folder, ours, v, 4);
        if (ids.size() < 4) continue;
        TtsTable* table = ours.views.ViewDefs[std::size_t(v)].DataTable;
        const QStringList fields = core::TextFieldNames(db::ReadTableDef(folder, table->TableName()));
        // the record's first text field takes another branch's title, as a save of the View
        // window writes it
        {
            core::DatabaseWrite write(*data.DSDB);
            if (!table->FindKey({ids[0]})) qFatal("no record %d", ids[0]);
            table->Edit();
            db::Field* field = table->FieldByName(fields.first());
            const QString title = titleOf(ids[1]);
            field->SetAsString(field->Size() > 0 ? title.left(field->Size()) : title);
            table->Post();
            write.Commit();
        }
        saveNote(ours, v, ids[2], titleOf(ids[3]) + QStringLiteral(". ") + titleOf(ids[1]));
        // a title renamed as the explorer posts it
        const QString renamed = titleOf(ids[2]);
        if (!hierarchy.FindKey({ids[3]})) qFatal("no branch %d", ids[3]);
        hierarchy.Edit();
        hierarchy.FieldByName(QStringLiteral("NodeName"))->SetAsString(renamed);
        hierarchy.Post();
    }
    // a branch added with its record, and deleted again as the explorer deletes one
    const int added = ours.tables->AddBranchWithRecord(0, titleOf(firstRecords(folder, ours, 0, 1).front()), 0, 0);
    if (added <= 0) qFatal("adding a branch failed");
    {
        db::Transaction tx(*data.DSDB);
        hierarchy.TakeWriteLock();
        TtsTable* table = ours.views.ViewDefs[0].DataTable;
        if (table->Locate(QStringLiteral("NodeID"), {added})) table->Delete();
        if (hierarchy.FindKey({added})) hierarchy.Delete();
        tx.Commit();
    }
    // another program's note save
    const std::vector<int> other = firstRecords(folder, ours, 0, 6);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--save-note"), QString::number(other.back()), titleOf(other[4])});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) qFatal("the other program's save failed");
    // every word table's counts hold after them, in this program and for the next
    std::vector<db::Table*> wordTables{data.HierarchyDict};
    for (int v = 0; v < ours.views.GetViewCount(); ++v) wordTables.push_back(ours.views.GetViewDictTable(v));
    for (db::Table* t : wordTables)
        if (t && (!fulltext::CountCache::For(t->FilePath())->Current(*t) || !fulltext::CountCache::CurrentAfresh(*t)))
            qFatal("the word counts of %s are not current after the session's edits", qPrintable(t->TableName()));
}

/// The other program of editAsASession: opens the copy and saves View 0's note of `node`.
int saveNoteChild(int node, const QString& note) {
    Ours ours(databaseCopy());
    saveNote(ours, 0, node, note);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Both, with the FTS5 database built and the reading floor

struct Engines {
    std::unique_ptr<Ours> ours;
    std::unique_ptr<Fts> fts;
    /// The reading floor's connections and statements: [0] the titles, [1 + v] View v's texts.
    std::vector<sqlite3*> floorDbs;
    std::vector<sqlite3_stmt*> floorReads;
    sqlite3_stmt* floorBranch = nullptr;          ///< NodeName, NodeType of a NodeID
    std::vector<sqlite3_stmt*> floorViewHolds;    ///< per View: whether its table holds a NodeID
    /// The word tables' connections and their look-up of a word's stored set: [0] the
    /// titles', [1 + v] View v's.
    std::vector<sqlite3*> floorWordDbs;
    std::vector<sqlite3_stmt*> floorWordReads;
    QStringList noteTexts;  ///< texts the queries are drawn from

    Engines() {
        const int branches = benchdata::benchBranches();
        if (!benchdata::ensureDatabase(branches)) qFatal("the benchmark database could not be made");
        const QString folder = databaseCopy();
        QDir(scratchFolder()).removeRecursively();
        QDir().mkpath(folder);
        const QDir source(benchdata::databaseFolder(branches));
        for (const QString& f : source.entryList(QDir::Files)) QFile::copy(source.filePath(f), folder + u'/' + f);
        ours = std::make_unique<Ours>(folder);
        // The search indexes built in the copy as Tools > Rebuild Search Indexes builds them
        // (the word counts kept beside each word table hold for the copied files only then: a
        // copy is another file), then a session's edits through the program's own paths; FTS5
        // is built from the tables as they are after them.
        buildFromTheMenu(*ours);
        editAsASession(*ours, folder);
        buildFts();
        fts = std::make_unique<Fts>(ftsPath(), ours->views.GetViewCount(), ours->searcherOrder(), false);
        ftsRebuild();
        prepareFloor();
    }
    ~Engines() {
        for (sqlite3_stmt* st : floorReads) sqlite3_finalize(st);
        for (sqlite3_stmt* st : floorViewHolds) sqlite3_finalize(st);
        for (sqlite3_stmt* st : floorWordReads) sqlite3_finalize(st);
        for (sqlite3* db : floorWordDbs) sqlite3_close(db);
        sqlite3_finalize(floorBranch);
        for (sqlite3* db : floorDbs) sqlite3_close(db);
        fts.reset();
        ours.reset();
    }

    /// The FTS5 database: content tables copied from the table files, indexes built.
    void buildFts() {
        const QString folder = databaseCopy();
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(ftsPath()).constData(), &db);
        exec(db, "PRAGMA mmap_size=268435456");
        const QByteArray tokenizer = benchfts::FtsTokenizer(ours->search->tsSearchMaster->CharClasses());
        exec(db, "ATTACH '" + QFile::encodeName(folder + u'/' + core::kHierarchyTable) + "' AS hf");
        exec(db, "CREATE TABLE h(NodeID INTEGER PRIMARY KEY, NodeName TEXT, NodeType INTEGER)");
        exec(db, "INSERT INTO h SELECT NodeID, NodeName, NodeType FROM hf.\"Hierarchy.DB\"");
        exec(db, "DETACH hf");
        exec(db, "CREATE VIRTUAL TABLE fh USING fts5(NodeName, content='h', content_rowid='NodeID', tokenize='" + tokenizer + "')");
        for (int v = 0; v < ours->views.GetViewCount(); ++v) {
            const QString file = core::ViewTableFile(ours->views.GetViewTableName(v));
            const QStringList fields = core::TextFieldNames(db::ReadTableDef(folder, file));
            const QByteArray cols = fields.join(u',').toUtf8();
            const QByteArray n = QByteArray::number(v);
            exec(db, "ATTACH '" + QFile::encodeName(folder + u'/' + file) + "' AS vf");
            exec(db, "CREATE TABLE v" + n + "(NodeID INTEGER PRIMARY KEY," + cols + ")");
            exec(db, "INSERT INTO v" + n + " SELECT NodeID," + cols + " FROM vf.\"" + file.toUtf8() + "\"");
            exec(db, "DETACH vf");
            exec(db, "CREATE VIRTUAL TABLE fv" + n + " USING fts5(" + cols + ", content='v" + n +
                         "', content_rowid='NodeID', tokenize='" + tokenizer + "')");
            if (fields.contains(QStringLiteral("Note"))) {
                sqlite3_stmt* st = prepare(db, "SELECT Note FROM v" + n + " WHERE Note IS NOT NULL");
                while (sqlite3_step(st) == SQLITE_ROW && noteTexts.size() < 200000)
                    noteTexts << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                sqlite3_finalize(st);
            }
        }
        sqlite3_close(db);
    }

    void ftsRebuild() {
        for (int i = -1; i < fts->viewCount; ++i) {
            const QByteArray t = Fts::table(i);
            exec(fts->db, "INSERT INTO " + t + "(" + t + ") VALUES('rebuild')");
        }
    }

    /// The word tables' writing floor: the rows the rebuild wrote, copied by SQLite itself
    /// from each built word table into a fresh file of the same format (its definition
    /// tables, its row table, then its indexes), one transaction per file, same journal and
    /// synchronous setting as the table layer: what writing these tables costs with no
    /// record read, no word split and no set built. Answers the milliseconds.
    /// The rebuild's reading floor: the records every index reads (the titles of Hierarchy.DB
    /// and the text fields of every searchable View's table), read in NodeID order the way the
    /// rebuild reads them (straight from the table's file, db::KeyOrderReader; with `cursor`,
    /// through the table cursor, as the rebuild read them before), each field's text taken,
    /// nothing split and no word collected. Answers the milliseconds.
    double readRecordsFloor(bool cursor = false) {
        const QString folder = databaseCopy();
        std::vector<std::pair<QString, QStringList>> tables{{core::kHierarchyTable, {QStringLiteral("NodeName")}}};
        for (int v = 0; v < ours->views.GetViewCount(); ++v) {
            if (!ours->views.GetViewIsSearchable(v) || !ours->views.GetViewTable(v)) continue;
            const QString file = core::ViewTableFile(ours->views.GetViewTableName(v));
            tables.emplace_back(file, core::TextFieldNames(db::ReadTableDef(folder, file)));
        }
        QElapsedTimer timer;
        timer.start();
        qint64 characters = 0;
        for (const auto& [file, fields] : tables) {
            db::Table t;
            t.SetDatabaseName(folder);
            t.SetTableName(file);
            t.SetReadOnly(true);
            t.Open();
            t.SetIndexFieldNames(QStringLiteral("NodeID"));
            if (!cursor) {
                db::KeyOrderReader reader(t, QStringLiteral("NodeID"), fields);
                for (reader.First(); !reader.AtEnd(); reader.Next())
                    for (int f = 0; f < fields.size(); ++f)
                        if (!reader.IsNull(f)) characters += reader.Text(f).size();
                continue;
            }
            std::vector<db::Field*> bound;
            for (const QString& f : fields) bound.push_back(t.FieldByName(f));
            for (t.First(); !t.Eof(); t.Next())
                for (db::Field* f : bound)
                    if (!f->IsNull()) characters += f->AsString().size();
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (characters == 0) qFatal("the reading floor read no text");
        return ms;
    }

    /// `rowByRow` false: the rows copied by one INSERT ... SELECT (SQLite then copies each
    /// record as it is stored, page after page, with no row built: its transfer
    /// optimisation); true: the rows read into memory beforehand and inserted through
    /// prepared statements of kRowsPerStatement rows with their values bound, as any build
    /// that makes its rows must write them.
    double writeWordTablesFloor(bool rowByRow = false) {
        const QString folder = databaseCopy();
        QStringList files{core::kHierarchyDictTable};
        for (int v = 0; v < ours->views.GetViewCount(); ++v)
            files << core::ViewDictTableFile(ours->views.GetViewTableName(v));
        QElapsedTimer timer;
        qint64 ns = 0;
        for (const QString& file : files) {
            const QByteArray target = QFile::encodeName(scratchFolder() + QStringLiteral("/floor-") + file);
            QFile::remove(QString::fromLocal8Bit(target));
            sqlite3* db = nullptr;
            sqlite3_open(target.constData(), &db);
            exec(db, "PRAGMA journal_mode=DELETE");
            // the page cache the build gives the files it writes in its side folder
            exec(db, "PRAGMA cache_size=-65536");
            exec(db, "ATTACH '" + QFile::encodeName(folder + u'/' + file) + "' AS src");
            QByteArrayList tables, creates, indexes;
            sqlite3_stmt* st = prepare(db, "SELECT type, name, sql FROM src.sqlite_master WHERE sql IS NOT NULL ORDER BY rowid");
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QByteArray type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                const QByteArray sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
                if (type == "table") {
                    tables << reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                    creates << sql;
                } else if (type == "index") {
                    indexes << sql;
                }
            }
            sqlite3_finalize(st);
            // the rows to insert one by one, read outside the timed part
            std::vector<std::vector<std::vector<sqlite3_value*>>> rows(std::size_t(tables.size()));
            if (rowByRow)
                for (qsizetype t = 0; t < tables.size(); ++t) {
                    sqlite3_stmt* read = prepare(db, "SELECT * FROM src.\"" + tables[t] + "\" ORDER BY rowid");
                    while (sqlite3_step(read) == SQLITE_ROW) {
                        std::vector<sqlite3_value*> row;
                        for (int c = 0; c < sqlite3_column_count(read); ++c) row.push_back(sqlite3_value_dup(sqlite3_column_value(read, c)));
                        rows[std::size_t(t)].push_back(std::move(row));
                    }
                    sqlite3_finalize(read);
                }
            timer.start();
            exec(db, "BEGIN");
            for (const QByteArray& sql : creates) exec(db, sql);
            for (qsizetype t = 0; t < tables.size(); ++t) {
                if (!rowByRow) {
                    exec(db, "INSERT INTO main.\"" + tables[t] + "\" SELECT * FROM src.\"" + tables[t] + "\"");
                    continue;
                }
                const auto& tableRows = rows[std::size_t(t)];
                if (tableRows.empty()) continue;
                const std::size_t columns = tableRows.front().size();
                QByteArray marks = "(?";
                for (std::size_t c = 1; c < columns; ++c) marks += ",?";
                marks += ')';
                // Statements of kRowsPerStatement rows, as the build writes them, the rest
                // one by one.
                QByteArray many = marks;
                for (int r = 1; r < kRowsPerStatement; ++r) many += ',' + marks;
                const QByteArray into = "INSERT INTO main.\"" + tables[t] + "\" VALUES ";
                sqlite3_stmt* insertMany = prepare(db, into + many);
                sqlite3_stmt* insertOne = prepare(db, into + marks);
                std::size_t next = 0;
                auto write = [&](sqlite3_stmt* insert, std::size_t count) {
                    for (std::size_t r = 0; r < count; ++r, ++next)
                        for (std::size_t c = 0; c < columns; ++c)
                            sqlite3_bind_value(insert, int(r * columns + c) + 1, tableRows[next][c]);
                    if (sqlite3_step(insert) != SQLITE_DONE) qFatal("the row-by-row floor failed: %s", sqlite3_errmsg(db));
                    sqlite3_reset(insert);
                };
                while (tableRows.size() - next >= std::size_t(kRowsPerStatement)) write(insertMany, kRowsPerStatement);
                while (next < tableRows.size()) write(insertOne, 1);
                sqlite3_finalize(insertMany);
                sqlite3_finalize(insertOne);
            }
            for (const QByteArray& sql : indexes) exec(db, sql);
            exec(db, "COMMIT");
            ns += timer.nsecsElapsed();
            for (auto& tableRows : rows)
                for (auto& row : tableRows)
                    for (sqlite3_value* v : row) sqlite3_value_free(v);
            exec(db, "DETACH src");
            sqlite3_close(db);
            QFile::remove(QString::fromLocal8Bit(target));
        }
        return double(ns) / 1e6;
    }

    void prepareFloor() {
        const QString folder = databaseCopy();
        auto open = [&](const QString& file, const QByteArray& sql) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(QFile::encodeName(folder + u'/' + file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            exec(db, "PRAGMA mmap_size=268435456");
            floorDbs.push_back(db);
            floorReads.push_back(prepare(db, sql));
        };
        open(core::kHierarchyTable, "SELECT NodeName FROM \"" + core::kHierarchyTable.toUtf8() + "\" WHERE NodeID = ?1");
        for (int v = 0; v < ours->views.GetViewCount(); ++v) {
            const QString file = core::ViewTableFile(ours->views.GetViewTableName(v));
            QStringList cols;
            for (const QString& f : core::TextFieldNames(db::ReadTableDef(folder, file))) cols << u'"' + f + u'"';
            open(file, "SELECT " + cols.join(u',').toUtf8() + " FROM \"" + file.toUtf8() + "\" WHERE NodeID = ?1");
            floorViewHolds.push_back(prepare(floorDbs.back(), "SELECT 1 FROM \"" + file.toUtf8() + "\" WHERE NodeID = ?1"));
        }
        auto openWords = [&](const QString& file) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(QFile::encodeName(folder + u'/' + file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            exec(db, "PRAGMA mmap_size=268435456");
            floorWordDbs.push_back(db);
            floorWordReads.push_back(prepare(db, "SELECT tsBlob FROM \"" + file.toUtf8() + "\" WHERE tsWord = ?1"));
        };
        openWords(core::kHierarchyDictTable);
        for (int v = 0; v < ours->views.GetViewCount(); ++v) openWords(core::ViewDictTableFile(ours->views.GetViewTableName(v)));
        floorBranch = prepare(floorDbs.front(), "SELECT NodeName, NodeType FROM \"" + core::kHierarchyTable.toUtf8() +
                                                    "\" WHERE NodeID = ?1");
    }

    /// The word look-up floor of a one-word search: the word's stored set read from each word
    /// table (the titles' and every View's), one read transaction per file, nothing
    /// decoded. Answers the bytes read.
    qint64 lookupFloor(const QString& word) {
        const QByteArray key = word.toUpper().toUtf8();
        qint64 bytes = 0;
        for (std::size_t i = 0; i < floorWordDbs.size(); ++i) {
            exec(floorWordDbs[i], "BEGIN");
            sqlite3_stmt* st = floorWordReads[i];
            sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_STATIC);
            while (sqlite3_step(st) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_blob(st, 0));
                bytes += sqlite3_column_bytes(st, 0);
            }
            sqlite3_reset(st);
            exec(floorWordDbs[i], "COMMIT");
        }
        return bytes;
    }

    /// The ranking's reading floor: what a ranking by count must read on these table files,
    /// given the rank lists it made (`lists`, as Ours::rankLists gives them): every listed
    /// record's texts (the word tables do not say how often a word stands in a record, so
    /// each listed record is read to count it), then, walking the lists in order as the
    /// collection does, each branch not kept yet read for its title and View (and, for a
    /// title's match, whether its View's table holds it) until kRankTop are kept. Through
    /// SQLite's C API, one prepared statement per question, one read transaction per file;
    /// no splitting, counting or sorting. Answers the branches kept.
    int rankFloor(const std::vector<std::pair<int, std::vector<int>>>& lists) {
        auto step = [](sqlite3_stmt* st, int node, qint64& bytes) {
            sqlite3_bind_int(st, 1, node);
            const bool row = sqlite3_step(st) == SQLITE_ROW;
            if (row)
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                    bytes += sqlite3_column_bytes(st, c);
                }
            const int type = row && sqlite3_column_count(st) > 1 ? sqlite3_column_int(st, 1) : -1;
            sqlite3_reset(st);
            return row ? std::max(type, 0) : -1;
        };
        qint64 bytes = 0;
        for (sqlite3* db : floorDbs) exec(db, "BEGIN");
        for (const auto& [index, records] : lists)
            for (int node : records) step(floorReads[std::size_t(1 + index)], node, bytes);
        QSet<int> kept;
        for (const auto& [index, records] : lists)
            for (int node : records) {
                if (kept.size() >= kRankTop) break;
                if (kept.contains(node)) continue;
                const int type = step(floorBranch, node, bytes);
                if (type < 0 || type >= int(floorViewHolds.size())) continue;
                if (index >= 0 ? type == index : step(floorViewHolds[std::size_t(type)], node, bytes) >= 0) kept.insert(node);
            }
        for (sqlite3* db : floorDbs) exec(db, "COMMIT");
        benchmark::DoNotOptimize(bytes);
        return int(kept.size());
    }

    /// The phrase check's floor: with no word positions stored, a phrase search must read
    /// every record that holds all the phrase's words (`candidates`, per index, as
    /// Fts::matchesByIndex gives them for the words joined by AND) and each word's stored sets
    /// (lookupFloor); here read through SQLite's C API, one prepared statement per file, one
    /// read transaction per file, nothing split or compared. Answers the bytes read.
    qint64 phraseFloor(const std::vector<std::pair<int, std::vector<int>>>& candidates, const QStringList& words) {
        qint64 bytes = 0;
        for (const QString& w : words) bytes += lookupFloor(w);
        for (sqlite3* db : floorDbs) exec(db, "BEGIN");
        for (const auto& [index, records] : candidates) {
            sqlite3_stmt* st = floorReads[std::size_t(1 + index)];
            for (int node : records) {
                sqlite3_bind_int(st, 1, node);
                if (sqlite3_step(st) == SQLITE_ROW)
                    for (int c = 0; c < sqlite3_column_count(st); ++c) {
                        benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                        bytes += sqlite3_column_bytes(st, c);
                    }
                sqlite3_reset(st);
            }
        }
        for (sqlite3* db : floorDbs) exec(db, "COMMIT");
        return bytes;
    }

    /// The reading floor of the branches `answer` holds: their titles and their records'
    /// texts read, nothing more. Answers the bytes read.
    qint64 readFloor(const TResultsArray& answer) {
        qint64 bytes = 0;
        auto read = [&](sqlite3_stmt* st, int node) {
            sqlite3_bind_int(st, 1, node);
            if (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                    bytes += sqlite3_column_bytes(st, c);
                }
            sqlite3_reset(st);
        };
        // One read transaction per file for the whole loop, as the quick search holds.
        for (sqlite3* db : floorDbs) exec(db, "BEGIN");
        for (const TResultRec& r : answer) {
            read(floorReads[0], r.NodeID);
            read(floorReads[std::size_t(1 + r.ViewIndex)], r.NodeID);
        }
        for (sqlite3* db : floorDbs) exec(db, "COMMIT");
        return bytes;
    }
};

Engines& engines() {
    static Engines e;
    return e;
}

QByteArray q(const QString& w) { return '"' + w.toUtf8() + '"'; }

struct QuerySets {
    std::vector<Query> word, all, andNot, any, phrase, nearby, prefix, boolean, soundsLike, ranked;
    QuerySets() {
        const QStringList& texts = engines().noteTexts;
        std::mt19937 rng(25);
        auto textWords = [&](int minimum) {
            for (;;) {
                const QStringList w = fulltext::testing::SplitWords(texts[int(rng() % texts.size())]);
                if (w.size() >= minimum) return w;
            }
        };
        auto anyWord = [&](int minLength = 2) {
            for (;;) {
                const QStringList w = textWords(1);
                const QString& p = w[int(rng() % w.size())];
                if (queryable(p) && p.size() >= minLength) return p.toLower();
            }
        };
        while (int(word.size()) < kQueries) {
            const QString w = anyWord(3);
            word.push_back({slAnd, w, q(w), false, true});
            ranked.push_back({slAnd, w, q(w), true});
        }
        while (int(all.size()) < kQueries) {
            const QStringList w = textWords(2);
            const QString a = w[int(rng() % w.size())].toLower(), b = w[int(rng() % w.size())].toLower();
            if (!queryable(a) || !queryable(b) || a == b) continue;
            all.push_back({slAnd, a + u' ' + b, q(a) + " AND " + q(b), false, true});
        }
        while (int(andNot.size()) < kQueries) {
            const QString a = anyWord(3), b = anyWord(3);
            if (a == b) continue;
            andNot.push_back({slExpression, a + QStringLiteral(" and not ") + b, q(a) + " NOT " + q(b), false, true});
        }
        while (int(any.size()) < kQueries) {
            const QString a = anyWord(3), b = anyWord(3), c = anyWord(3);
            any.push_back({slOr, a + u' ' + b + u' ' + c, q(a) + " OR " + q(b) + " OR " + q(c), false, true});
        }
        while (int(phrase.size()) < kQueries) {
            const QStringList w = textWords(2);
            const int at = int(rng() % (w.size() - 1));
            const QString a = w[at].toLower(), b = w[at + 1].toLower();
            if (!queryable(a) || !queryable(b) || a == b) continue;
            // the phrase, and each word for the count (ours counts every time each word of
            // the phrase stands in the record)
            phrase.push_back({slPhrase, a + u' ' + b, "\"" + (a + u' ' + b).toUtf8() + "\" AND " + q(a) + " AND " + q(b), false,
                              true, 1});
        }
        while (int(nearby.size()) < kQueries) {
            const QStringList w = textWords(3);
            const int gap = 2 + int(rng() % (kNearWord - 2));
            if (w.size() <= gap) continue;
            const int at = int(rng() % (w.size() - gap));
            const QString a = w[at].toLower(), b = w[at + gap].toLower();
            if (!queryable(a) || !queryable(b) || a == b) continue;
            nearby.push_back({slNear, a + u' ' + b, "NEAR(" + q(a) + " " + q(b) + ", " + QByteArray::number(kFtsNear) + ")"});
        }
        while (int(prefix.size()) < kQueries) {
            const QString head = anyWord(5).left(3 + int(rng() % 2));
            prefix.push_back({slAnd, head + u'*', q(head) + "*", false, true});
        }
        while (int(boolean.size()) < kQueries) {
            const QString a = anyWord(3), b = anyWord(3), c = anyWord(3);
            if (boolean.size() % 2 == 0)
                boolean.push_back({slExpression, QStringLiteral("(%1 or %2) and not %3").arg(a, b, c),
                                   "(" + q(a) + " OR " + q(b) + ") NOT " + q(c), false, true});
            else
                boolean.push_back({slExpression, QStringLiteral("%1 and (%2 or %3)").arg(a, b, c),
                                   q(a) + " AND (" + q(b) + " OR " + q(c) + ")", false, true});
        }
        while (int(soundsLike.size()) < kQueries) soundsLike.push_back({slLike, anyWord(4), {}});
    }
    std::vector<const std::vector<Query>*> kinds() const {
        return {&word, &all, &andNot, &any, &phrase, &nearby, &prefix, &boolean, &soundsLike, &ranked};
    }
};

const QuerySets& queries() {
    static const QuerySets sets;
    return sets;
}

/// The median of kRuns timed runs, after one run untimed: a query's first run in the
/// process touches pages of the files it reads for the first time (at 300,000 branches our
/// first run of a word took up to 78 ms, the next 2.5 ms, then under 1 ms), and the figures
/// are warm figures, for every side alike.
double medianMs(const std::function<void()>& run) {
    run();
    return benchtiming::MedianMs(kRuns, run);
}

using benchtiming::Percentile;
using benchtiming::SetTimeCounters;

constexpr int kPairedRuns = 5;

/// Each side's median of kPairedRuns runs taken in turn (which goes first alternating), after
/// one untimed run of each: a burst of the machine's other load meets both sides of a query
/// alike, where the other figures time one side's runs and then the other's.
std::pair<double, double> pairedMs(const std::function<void()>& ours, const std::function<void()>& theirs) {
    ours();
    theirs();
    std::vector<double> a, b;
    auto timed = [](const std::function<void()>& run) {
        QElapsedTimer c;
        c.start();
        run();
        return double(c.nsecsElapsed()) / 1e6;
    };
    for (int i = 0; i < kPairedRuns; ++i) {
        if (i % 2) {
            b.push_back(timed(theirs));
            a.push_back(timed(ours));
        } else {
            a.push_back(timed(ours));
            b.push_back(timed(theirs));
        }
    }
    return {Percentile(a, 0.5), Percentile(b, 0.5)};
}

/// The baseline's configuration, printed beside its figures.
std::string ftsConfiguration() {
    return "FTS5 of SQLite " + std::string(sqlite3_libversion()) + " (external content, unicode61 with our word " +
           "characters; statements prepared once; one read transaction; mmap 256 MB; rollback journal)";
}

/// The percentiles of the per-query ratios ours[i] / theirs[i]: `q_<name>_p10`, `_med`, `_p90`.
void setRatioSpread(benchmark::State& state, const std::string& name, const std::vector<double>& ours,
                    const std::vector<double>& theirs) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
        if (theirs[i] > 0) ratios.push_back(ours[i] / theirs[i]);
    if (ratios.empty()) return;
    state.counters["q_" + name + "_p10"] = Percentile(ratios, 0.1);
    state.counters["q_" + name + "_med"] = Percentile(ratios, 0.5);
    state.counters["q_" + name + "_p90"] = Percentile(ratios, 0.9);
}

constexpr int kFirstRounds = 5;

/// Each query's first search in a session beside FTS5's search of it (`theirs`, statements
/// prepared as for the other figures): before each run of ours its searchers forget every
/// word (Ours::forgetWords), then one run of each side, which goes first alternating; over
/// kFirstRounds rounds of every query, each query's median kept. The other figures time a
/// query repeated at once, its word sets and missing words still noted from the untimed run.
void setFirstSearch(benchmark::State& state, const std::vector<Query>& kind, bool ranked,
                    const std::function<void(const Query&)>& theirs) {
    Engines& e = engines();
    std::vector<std::vector<double>> ours(kind.size()), peer(kind.size());
    auto timed = [](const std::function<void()>& run) {
        QElapsedTimer c;
        c.start();
        run();
        return double(c.nsecsElapsed()) / 1e6;
    };
    for (int round = 0; round < kFirstRounds; ++round)
        for (std::size_t i = 0; i < kind.size(); ++i) {
            const Query& query = kind[i];
            if (query.fts.isEmpty()) continue;
            auto mine = [&] {
                e.ours->forgetWords();
                ours[i].push_back(timed([&] { e.ours->run(query.logic, query.text, ranked, true); }));
            };
            auto fts = [&] { peer[i].push_back(timed([&] { theirs(query); })); };
            if ((round + int(i)) % 2) { fts(); mine(); } else { mine(); fts(); }
        }
    std::vector<double> oursMed, peerMed;
    const bool detail = qEnvironmentVariableIsSet("QS_BENCH_DETAIL");
    for (std::size_t i = 0; i < kind.size(); ++i)
        if (!ours[i].empty()) {
            oursMed.push_back(Percentile(ours[i], 0.5));
            peerMed.push_back(Percentile(peer[i], 0.5));
            if (detail)
                std::fprintf(stderr, "  first: %-34s ours %8.3f ms  fts5 %8.3f ms  ratio %5.2f\n", qPrintable(kind[i].text),
                             oursMed.back(), peerMed.back(), peerMed.back() > 0 ? oursMed.back() / peerMed.back() : 0.0);
        }
    if (oursMed.empty()) return;
    state.counters["ours_first_med_ms"] = Percentile(oursMed, 0.5);
    state.counters["fts5_first_med_ms"] = Percentile(peerMed, 0.5);
    setRatioSpread(state, "ratio_first", oursMed, peerMed);
}

/// For a profiler: QS_BENCH_PROFILE=N runs our side of every query of `kind` N times first
/// (QS_BENCH_PROFILE_WORD=w: only the query whose text is w; QS_BENCH_PROFILE_FORGET=1: each
/// run a first search, the searchers' words forgotten before it as for the first-search figures,
/// the forgetting timed with it).
void profileOurs(const std::vector<Query>& kind, bool ranked) {
    const int repeats = qEnvironmentVariableIntValue("QS_BENCH_PROFILE");
    if (repeats <= 0) return;
    Engines& e = engines();
    QElapsedTimer clock;
    clock.start();
    // the processor time too: on a loaded machine it varies far less than the wall time
    timespec cpuStart{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    int runs = 0;
    // read once: the environment looked up per query would be counted with our side
    const bool oneWord = qEnvironmentVariableIsSet("QS_BENCH_PROFILE_WORD");
    const QString word = qEnvironmentVariable("QS_BENCH_PROFILE_WORD");
    const bool forget = qEnvironmentVariableIsSet("QS_BENCH_PROFILE_FORGET");
    for (int r = 0; r < repeats; ++r)
        for (const Query& query : kind)
            if (!oneWord || query.text == word) {
                if (forget) e.ours->forgetWords();
                e.ours->run(query.logic, query.text, ranked, true);
                ++runs;
            }
    timespec cpuEnd{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    const double cpuMs = double(cpuEnd.tv_sec - cpuStart.tv_sec) * 1e3 + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e6;
    std::fprintf(stderr, "ours: %.3f ms a query, %.3f ms of processor time (%d runs)\n",
                 runs ? double(clock.nsecsElapsed()) / 1e6 / runs : 0.0, runs ? cpuMs / runs : 0.0, runs);
}

void runKind(benchmark::State& state, const std::vector<Query>& kind) {
    Engines& e = engines();
    const bool detail = qEnvironmentVariableIsSet("QS_BENCH_DETAIL");
    profileOurs(kind, false);
    for (auto _ : state) {
        std::vector<double> ours, oursSearch, theirs, floor, oursPaired, phraseFloor, idsOnly, pairedOurs, pairedTheirs;
        int differingScores = 0;
        double phraseCandidates = 0;
        double oursResults = 0, ftsResults = 0;
        int differing = 0;
        for (const Query& query : kind) {
            int n = 0;
            oursSearch.push_back(medianMs([&] { e.ours->run(query.logic, query.text, false, false); }));
            ours.push_back(medianMs([&] { n = e.ours->run(query.logic, query.text, false, true); }));
            oursResults += n;
            if (query.fts.isEmpty()) continue;
            oursPaired.push_back(ours.back());
            const TResultsArray answer = e.ours->results;
            floor.push_back(medianMs([&] { benchmark::DoNotOptimize(e.readFloor(answer)); }));
            if (query.logic == slPhrase) {
                // the records holding every word of the phrase, as FTS5 finds them (outside the timing)
                const QStringList words = query.text.split(u' ', Qt::SkipEmptyParts);
                QByteArrayList all;
                for (const QString& w : words) all << q(w);
                const auto candidates = e.fts->matchesByIndex(all.join(" AND "));
                for (const auto& list : candidates) phraseCandidates += double(list.second.size());
                phraseFloor.push_back(medianMs([&] { benchmark::DoNotOptimize(e.phraseFloor(candidates, words)); }));
            }
            std::set<qint64> mine;
            for (const TResultRec& r : answer) mine.insert(r.NodeID);
            std::vector<qint64> ids;
            if (query.scored) {
                // FTS5 computing the same scores; its (NodeID, score) pairs must equal ours.
                std::vector<Scored> pairs;
                theirs.push_back(medianMs([&] { pairs = e.fts->scoredAnswer(query.fts, query.counted); }));
                const auto [o, t] = pairedMs([&] { e.ours->run(query.logic, query.text, false, true); },
                                             [&] { benchmark::DoNotOptimize(e.fts->scoredAnswer(query.fts, query.counted)); });
                pairedOurs.push_back(o);
                pairedTheirs.push_back(t);
                idsOnly.push_back(medianMs([&] { ids = e.fts->answer(query.fts, false); }));
                std::vector<Scored> minePairs;
                for (const TResultRec& r : answer) minePairs.push_back({r.NodeID, r.Score});
                std::sort(minePairs.begin(), minePairs.end());
                std::sort(pairs.begin(), pairs.end());
                if (minePairs != pairs) {
                    ++differingScores;
                    if (detail) {
                        std::size_t at = 0;
                        while (at < minePairs.size() && at < pairs.size() && minePairs[at] == pairs[at]) ++at;
                        std::fprintf(stderr, "  %-40s scores differ at %zu: ours %lld:%d, fts5 %lld:%d\n", qPrintable(query.text), at,
                                     at < minePairs.size() ? minePairs[at].node : -1LL, at < minePairs.size() ? minePairs[at].score : -1,
                                     at < pairs.size() ? pairs[at].node : -1LL, at < pairs.size() ? pairs[at].score : -1);
                    }
                }
            } else {
                theirs.push_back(medianMs([&] { ids = e.fts->answer(query.fts, false); }));
            }
            ftsResults += double(ids.size());
            const bool same = std::set<qint64>(ids.begin(), ids.end()) == mine;
            if (!same) ++differing;
            if (detail || !same)
                std::fprintf(stderr, "  %-40s ours %8.3f ms (%d)  fts5 %8.3f ms (%d)  floor %8.3f ms%s\n",
                             qPrintable(query.text), ours.back(), n, theirs.back(), int(ids.size()), floor.back(),
                             same ? "" : "  DIFFERENT BRANCHES");
            if (detail && !pairedOurs.empty() && query.scored)
                std::fprintf(stderr, "  %-40s in turn: ours %8.3f ms  fts5 %8.3f ms  ratio %5.2f\n", qPrintable(query.text),
                             pairedOurs.back(), pairedTheirs.back(),
                             pairedTheirs.back() > 0 ? pairedOurs.back() / pairedTheirs.back() : 0.0);
        }
        state.SetIterationTime(Percentile(ours, 0.5) / 1000.0);
        state.counters["queries"] = double(ours.size());
        SetTimeCounters(state, QStringLiteral("ours"), ours, QStringLiteral("ratio"), theirs);
        state.counters["ours_search_med_ms"] = Percentile(oursSearch, 0.5);
        state.counters["ours_results"] = oursResults / double(ours.size());
        if (theirs.empty()) continue;
        SetTimeCounters(state, QStringLiteral("fts5"), theirs);
        state.counters["fts5_results"] = ftsResults / double(theirs.size());
        state.counters["differing"] = differing;
        if (!idsOnly.empty()) {
            // FTS5's side computes the scores: its answer without them, for comparison.
            state.counters["differing_scores"] = differingScores;
            state.counters["fts5_ids_only_med_ms"] = Percentile(idsOnly, 0.5);
        }
        SetTimeCounters(state, QStringLiteral("floor"), floor, QStringLiteral("floor_ratio"), theirs);
        const double f50 = Percentile(floor, 0.5), f95 = Percentile(floor, 0.95);
        state.counters["ratio_to_floor_med"] = f50 > 0 ? Percentile(ours, 0.5) / f50 : 0;
        state.counters["ratio_to_floor_p95"] = f95 > 0 ? Percentile(ours, 0.95) / f95 : 0;
        setRatioSpread(state, "ratio", oursPaired, theirs);
        // the same question timed in turn (pairedMs)
        setRatioSpread(state, "ratio_in_turn", pairedOurs, pairedTheirs);
        state.SetLabel(ftsConfiguration());
        setRatioSpread(state, "ratio_to_floor", oursPaired, floor);
        if (!phraseFloor.empty()) {
            // What a phrase search must read at least on these files: every candidate record.
            state.counters["phrase_candidates"] = phraseCandidates / double(phraseFloor.size());
            state.counters["phrase_floor_med_ms"] = Percentile(phraseFloor, 0.5);
            setRatioSpread(state, "ratio_to_phrase_floor", oursPaired, phraseFloor);
            setRatioSpread(state, "phrase_floor_ratio", phraseFloor, theirs);
        }
        // A word's first search in the session, against FTS5's same answer as above.
        setFirstSearch(state, kind, false, [&](const Query& query) {
            if (query.scored) benchmark::DoNotOptimize(e.fts->scoredAnswer(query.fts, query.counted));
            else benchmark::DoNotOptimize(e.fts->answer(query.fts, false));
        });
    }
}

void runRanked(benchmark::State& state, const std::vector<Query>& kind) {
    Engines& e = engines();
    const bool detail = qEnvironmentVariableIsSet("QS_BENCH_DETAIL");
    profileOurs(kind, true);
    for (auto _ : state) {
        std::vector<double> ours, same, bm25, floor, rankFloor, lookupFloor, searchFloor, hold, pairedOurs, pairedSame;
        int differingSame = 0, differingBm25 = 0, differingRankFloor = 0;
        double results = 0, rankRecords = 0;
        for (const Query& query : kind) {
            int n = 0;
            ours.push_back(medianMs([&] { n = e.ours->run(query.logic, query.text, true, true); }));
            hold.push_back(medianMs([&] { e.ours->holdOnly(); }));
            results += n;
            std::vector<Scored> mine;
            for (const TResultRec& r : e.ours->results) mine.push_back({r.NodeID, r.Score});
            const TResultsArray answer = e.ours->results;
            floor.push_back(medianMs([&] { benchmark::DoNotOptimize(e.readFloor(answer)); }));
            const auto lists = e.ours->rankLists();
            int rankFloorKept = 0;
            rankFloor.push_back(medianMs([&] { rankFloorKept = e.rankFloor(lists); }));
            rankRecords += std::accumulate(lists.begin(), lists.end(), 0.0,
                                           [](double n, const auto& list) { return n + double(list.second.size()); });
            if (rankFloorKept != n) ++differingRankFloor;
            qint64 setBytes = 0;
            lookupFloor.push_back(medianMs([&] { setBytes = e.lookupFloor(query.text); }));
            if (setBytes == 0) qFatal("the look-up floor found no set for %s", qPrintable(query.text));
            searchFloor.push_back(rankFloor.back() + lookupFloor.back());
            std::vector<Scored> theirs;
            same.push_back(medianMs([&] { theirs = e.fts->firstHundredByHits(query.fts); }));
            const auto [o, t] = pairedMs([&] { e.ours->run(query.logic, query.text, true, true); },
                                         [&] { benchmark::DoNotOptimize(e.fts->firstHundredByHits(query.fts)); });
            pairedOurs.push_back(o);
            pairedSame.push_back(t);
            std::vector<qint64> best;
            bm25.push_back(medianMs([&] { best = e.fts->answer(query.fts, true); }));
            // Checked outside the timed parts: the same branches and scores for our question;
            // as many branches, all matching the word, for bm25's.
            std::sort(mine.begin(), mine.end());
            std::sort(theirs.begin(), theirs.end());
            const bool sameAnswer = mine == theirs;
            const std::vector<qint64> all = e.fts->answer(query.fts, false);
            const std::set<qint64> matching(all.begin(), all.end());
            const bool bm25Fits = best.size() == mine.size() &&
                                  std::all_of(best.begin(), best.end(), [&](qint64 id) { return matching.count(id) > 0; });
            differingSame += sameAnswer ? 0 : 1;
            differingBm25 += bm25Fits ? 0 : 1;
            if (detail || !sameAnswer || !bm25Fits)
                std::fprintf(stderr, "  %-20s ours %8.3f ms (%d)  fts5 same %8.3f ms (%d)  fts5 bm25 %8.3f ms (%d)%s%s\n",
                             qPrintable(query.text), ours.back(), n, same.back(), int(theirs.size()), bm25.back(),
                             int(best.size()), sameAnswer ? "" : "  DIFFERENT ANSWER", bm25Fits ? "" : "  BM25 DIFFERS");
        }
        state.SetIterationTime(Percentile(ours, 0.5) / 1000.0);
        state.counters["queries"] = double(ours.size());
        state.counters["ours_results"] = results / double(ours.size());
        // what our side spends taking and letting go the locks of its files, of its whole time
        state.counters["ours_hold_med_ms"] = Percentile(hold, 0.5);
        SetTimeCounters(state, QStringLiteral("ours"), ours, QStringLiteral("ratio_same"), same);
        SetTimeCounters(state, QStringLiteral("fts5_same"), same);
        SetTimeCounters(state, QStringLiteral("fts5_bm25"), bm25);
        const double b50 = Percentile(bm25, 0.5), b95 = Percentile(bm25, 0.95);
        state.counters["ratio_bm25_med"] = b50 > 0 ? Percentile(ours, 0.5) / b50 : 0;
        state.counters["ratio_bm25_p95"] = b95 > 0 ? Percentile(ours, 0.95) / b95 : 0;
        state.counters["differing_same"] = differingSame;
        state.counters["differing_bm25"] = differingBm25;
        SetTimeCounters(state, QStringLiteral("floor"), floor, QStringLiteral("floor_ratio_same"), same);
        const double f50 = Percentile(floor, 0.5), f95 = Percentile(floor, 0.95);
        state.counters["ratio_to_floor_med"] = f50 > 0 ? Percentile(ours, 0.5) / f50 : 0;
        state.counters["ratio_to_floor_p95"] = f95 > 0 ? Percentile(ours, 0.95) / f95 : 0;
        setRatioSpread(state, "ratio_same", ours, same);
        setRatioSpread(state, "ratio_same_in_turn", pairedOurs, pairedSame);
        setRatioSpread(state, "ratio_bm25", ours, bm25);
        setRatioSpread(state, "ratio_to_floor", ours, floor);
        // The ranking's reading floor (every listed record read, the branches checked): what
        // the stored format asks of a ranking by count at least.
        state.counters["ranked_records"] = rankRecords / double(ours.size());
        state.counters["rank_floor_med_ms"] = Percentile(rankFloor, 0.5);
        const double r50 = Percentile(rankFloor, 0.5);
        state.counters["ratio_to_rank_floor_med"] = r50 > 0 ? Percentile(ours, 0.5) / r50 : 0;
        state.counters["differing_rank_floor"] = differingRankFloor;
        setRatioSpread(state, "ratio_to_rank_floor", ours, rankFloor);
        // With the word's sets read from the word tables: the stored format's floor of the
        // whole search (what finding and ranking the matches must read).
        state.counters["lookup_floor_med_ms"] = Percentile(lookupFloor, 0.5);
        state.counters["search_floor_med_ms"] = Percentile(searchFloor, 0.5);
        const double s50 = Percentile(searchFloor, 0.5);
        state.counters["ratio_to_search_floor_med"] = s50 > 0 ? Percentile(ours, 0.5) / s50 : 0;
        setRatioSpread(state, "ratio_to_search_floor", ours, searchFloor);
        state.SetLabel(ftsConfiguration());
        // A word's first search in the session, against FTS5's answer to our question.
        setFirstSearch(state, kind, true,
                       [&](const Query& query) { benchmark::DoNotOptimize(e.fts->firstHundredByHits(query.fts)); });
    }
}

void BM_QuickSearch_Word(benchmark::State& s) { runKind(s, queries().word); }
void BM_QuickSearch_All(benchmark::State& s) { runKind(s, queries().all); }
void BM_QuickSearch_AndNot(benchmark::State& s) { runKind(s, queries().andNot); }
void BM_QuickSearch_Any(benchmark::State& s) { runKind(s, queries().any); }
void BM_QuickSearch_Phrase(benchmark::State& s) { runKind(s, queries().phrase); }
void BM_QuickSearch_Near(benchmark::State& s) { runKind(s, queries().nearby); }
void BM_QuickSearch_Prefix(benchmark::State& s) { runKind(s, queries().prefix); }
void BM_QuickSearch_Boolean(benchmark::State& s) { runKind(s, queries().boolean); }
void BM_QuickSearch_SoundsLike(benchmark::State& s) { runKind(s, queries().soundsLike); }
void BM_QuickSearch_RankedTop100(benchmark::State& s) { runRanked(s, queries().ranked); }

/// Medians of the wall time and of the processor time (every thread of the process, user
/// and system) of kRuns runs of `run`, in milliseconds.
std::pair<double, double> medianWallAndProcessorMs(const std::function<void()>& run, int runs = kRuns) {
    std::vector<double> wall, processor;
    for (int i = 0; i < runs; ++i) {
        timespec p0{}, p1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &p0);
        QElapsedTimer c;
        c.start();
        run();
        wall.push_back(double(c.nsecsElapsed()) / 1e6);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &p1);
        processor.push_back(double(p1.tv_sec - p0.tv_sec) * 1e3 + double(p1.tv_nsec - p0.tv_nsec) / 1e6);
    }
    return {Percentile(wall, 0.5), Percentile(processor, 0.5)};
}

void BM_FullIndexRebuild(benchmark::State& state) {
    Engines& e = engines();
    for (auto _ : state) {
        bool ok = true;
        // Ours and FTS5's rebuilds alternate (which goes first alternates too), each pair's
        // ratio kept for the spread.
        std::vector<double> oursWall, oursCpu, theirsWall, theirsCpu;
        auto timed = [](const std::function<void()>& run, std::vector<double>& wall, std::vector<double>& cpu) {
            const auto [w, p] = medianWallAndProcessorMs(run, 1);
            wall.push_back(w);
            cpu.push_back(p);
        };
        for (int i = 0; i < kRebuildPairs; ++i) {
            auto mine = [&] { timed([&] { ok = core::RunIndexBuild(*e.ours->search, nullptr, true) && ok; }, oursWall, oursCpu); };
            auto fts = [&] { timed([&] { e.ftsRebuild(); }, theirsWall, theirsCpu); };
            if (i % 2) { fts(); mine(); } else { mine(); fts(); }
        }
        if (!ok) qFatal("the index build failed");
        setRatioSpread(state, "ratio", oursWall, theirsWall);
        const double ours = Percentile(oursWall, 0.5), oursProcessor = Percentile(oursCpu, 0.5);
        const double theirs = Percentile(theirsWall, 0.5), theirsProcessor = Percentile(theirsCpu, 0.5);
        // Processor time beside wall time: FTS5's rebuild runs on one thread, and so must ours
        // be compared.
        state.counters["ours_cpu_ms"] = oursProcessor;
        state.counters["fts5_cpu_ms"] = theirsProcessor;
        state.counters["cpu_ratio"] = theirsProcessor > 0 ? oursProcessor / theirsProcessor : 0;
        std::vector<double> floors, readFloors;
        for (int i = 0; i < kRuns; ++i) floors.push_back(e.writeWordTablesFloor());
        std::vector<double> rowFloors;
        for (int i = 0; i < kRuns; ++i) rowFloors.push_back(e.writeWordTablesFloor(true));
        const double rowFloor = Percentile(rowFloors, 0.5);
        std::vector<double> cursorFloors;
        for (int i = 0; i < kRuns; ++i) {
            readFloors.push_back(e.readRecordsFloor());
            cursorFloors.push_back(e.readRecordsFloor(true));
        }
        const double floor = Percentile(floors, 0.5);
        const double readFloor = Percentile(readFloors, 0.5);
        // What the stored format asks at least: the records read through the cursor, and the
        // rows written with their indexes, against FTS5's whole rebuild.
        state.counters["read_floor_ms"] = readFloor;
        state.counters["read_floor_cursor_ms"] = Percentile(cursorFloors, 0.5);
        state.counters["floors_ratio"] = theirs > 0 ? (readFloor + floor) / theirs : 0;
        state.SetIterationTime(ours / 1000.0);
        state.counters["ours_ms"] = ours;
        state.counters["fts5_ms"] = theirs;
        state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
        state.counters["write_floor_ms"] = floor;
        state.counters["write_floor_ratio"] = theirs > 0 ? floor / theirs : 0;
        // Ours against the stored format's floors: writing alone, and reading plus writing.
        state.counters["ratio_to_write_floor"] = floor > 0 ? ours / floor : 0;
        state.counters["ratio_to_floors"] = readFloor + floor > 0 ? ours / (readFloor + floor) : 0;
        state.SetLabel(ftsConfiguration() + "; FTS5 'rebuild' of its four indexes");
        // The same rows inserted one by one (no transfer copy of the stored records).
        state.counters["write_rows_floor_ms"] = rowFloor;
        state.counters["rows_floors_ratio"] = theirs > 0 ? (readFloor + rowFloor) / theirs : 0;
        // Outside the timed part: the rebuilt indexes of both answer every kind of query alike.
        int checked = 0, differing = 0;
        for (const std::vector<Query>* kind : queries().kinds())
            for (const Query& query : *kind) {
                if (query.fts.isEmpty() || query.ranked) continue;
                e.ours->run(query.logic, query.text, false, true);
                std::set<qint64> mine;
                for (const TResultRec& r : e.ours->results) mine.insert(r.NodeID);
                const std::vector<qint64> ids = e.fts->answer(query.fts, false);
                ++checked;
                if (std::set<qint64>(ids.begin(), ids.end()) != mine) ++differing;
            }
        state.counters["checked"] = checked;
        state.counters["differing"] = differing;
    }
}

// ---------------------------------------------------------------------------------------
// Session memory, each side in a process of its own

/// Writes every query and our controller's searcher order for the measured processes, and
/// the statements FTS5's side prepares for the program that runs it alone.
void writeSessionFile() {
    QFile f(queriesPath());
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(queriesPath()));
    QByteArrayList order;
    for (int i : engines().fts->order) order << QByteArray::number(i);
    f.write(order.join(' ') + '\n');
    for (const std::vector<Query>* kind : queries().kinds())
        for (const Query& query : *kind)
            f.write(QByteArray::number(int(query.logic)) + '\t' + query.text.toUtf8() + '\t' + query.fts + '\t' +
                    (query.ranked ? "1" : "0") + '\t' + (query.scored ? "1" : "0") + '\t' + QByteArray::number(query.counted) +
                    '\n');
    QFile st(statementsPath());
    if (!st.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(statementsPath()));
    const Fts::Statements sql = Fts::statements(engines().fts->viewCount, engines().fts->order);
    st.write("unranked\t" + sql.unranked + '\n');
    for (const QByteArray& first : sql.firstByRowid) st.write("first\t" + first + '\n');
}

/// The queries of the session file (writeSessionFile), and our controller's searcher order.
std::vector<Query> readSessionFile(std::vector<int>& order) {
    QFile f(queriesPath());
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(queriesPath()));
    for (const QByteArray& i : f.readLine().trimmed().split(' ')) order.push_back(i.toInt());
    std::vector<Query> all;
    while (!f.atEnd()) {
        const QList<QByteArray> p = f.readLine().chopped(1).split('\t');
        if (p.size() == 6)
            all.push_back({TSearchLogic(p[0].toInt()), QString::fromUtf8(p[1]), p[2], p[3] == "1", p[4] == "1", p[5].toInt()});
    }
    return all;
}

/// The measured process: `side` "ours" or "fts5" runs every query once; prints
/// "startAnon peakAnon hwm answered" in bytes (answered: the branches of the queries FTS5
/// also answers).
int sessionChild(const QString& side) {
    std::vector<int> order;
    const std::vector<Query> all = readSessionFile(order);
    qint64 answered = 0;
    auto report = [&](qint64 start, benchmemory::PeakSampler& sampler) {
        const qint64 peak = sampler.stop();
        if (qEnvironmentVariableIsSet("QS_BENCH_MAPPINGS"))
            for (const auto& [mapping, bytes] : benchmemory::ResidentByMapping())
                if (bytes >= 512 * 1024)
                    std::fprintf(stderr, "  %8.1f MB resident at the end: %s\n", double(bytes) / 1048576.0, mapping.constData());
        std::printf("%lld %lld %lld %lld\n", static_cast<long long>(start), static_cast<long long>(peak),
                    static_cast<long long>(benchmemory::PeakResidentBytes()), static_cast<long long>(answered));
        std::fprintf(stderr, "%s: %lld branches answered\n", qPrintable(side), static_cast<long long>(answered));
        return 0;
    };
    if (side == QLatin1String("ours")) {
        Ours ours(databaseCopy());
        const qint64 start = benchmemory::AnonymousBytes();
        benchmemory::PeakSampler sampler;
        for (const Query& query : all) {
            const int n = ours.run(query.logic, query.text, query.ranked, true);
            if (!query.fts.isEmpty()) answered += n;
        }
        return report(start, sampler);
    }
    Fts fts(ftsPath(), int(order.size()) - 1, order, true);
    const qint64 start = benchmemory::AnonymousBytes();
    benchmemory::PeakSampler sampler;
    for (const Query& query : all) {
        if (query.fts.isEmpty()) continue;
        answered += query.ranked ? qint64(fts.firstHundredByHits(query.fts).size())
                                 : qint64(fts.answer(query.fts, false).size());
    }
    return report(start, sampler);
}

/// The processor time of the calling thread, in milliseconds.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/// Our side's first search as the quick-search window runs it (one hold of the files around
/// the search and its collection); kept a function of its own for a profiler
/// (valgrind --tool=callgrind --toggle-collect='*firstSearchTimed*').
[[gnu::noinline]] bool firstSearchTimed(Ours& ours, bool ranked) {
    core::SearchReads reads(*ours.search);
    if (!core::ExecuteSearch(*ours.search, {})) return false;
    core::CollectFirstSearchResults(*ours.search, ours.views, ours.results, ranked ? kRankTop : 999999999);
    return true;
}

/// What the program's open of a database adds for the quick search (core::PrepareSearch),
/// kept a function of its own for a profiler
/// (valgrind --tool=callgrind --toggle-collect='*prepareAtOpen*').
[[gnu::noinline]] void prepareAtOpen(Ours& ours) { core::PrepareSearch(*ours.search); }

/// A session's first search in a new program: the process opens the database as the
/// program opens it (ours: the search data module over every View's tables, the quick search
/// made ready as the open makes it, timed apart, FirstSearchPending set as the start-up sets
/// it; FTS5: its database read-only, mmap 256 MB, every statement prepared, timed apart),
/// then times query `index` of the session file once, as the quick-search window runs a
/// first search (ExecuteSearch, then CollectFirstSearchResults, one hold of the files around
/// both) or FTS5 its same question. Prints "milliseconds branches milliseconds-to-ready".
int firstSearchChild(const QString& side, int index) {
    std::vector<int> order;
    const std::vector<Query> all = readSessionFile(order);
    if (index < 0 || index >= int(all.size())) return 2;
    const Query& query = all[std::size_t(index)];
    QElapsedTimer clock;
    qint64 answered = 0;
    if (side == QLatin1String("ours")) {
        Ours ours(databaseCopy());
        clock.start();
        prepareAtOpen(ours);
        const double readyMs = double(clock.nsecsElapsed()) / 1e6;
        Globals().FirstSearchPending = true;
        TtsSearch* m = ours.search->tsSearchMaster;
        m->SetSearchFor(query.text);
        m->SetSearchLogic(query.logic);
        m->SetSearchMode(smSearch);
        m->SetNearWord(kNearWord);
        m->SetRankMode(query.ranked ? rmCount : rmNone);
        m->SetRankLimit(query.ranked ? kRankTop : 0);
        const double cpu0 = threadCpuMs();
        clock.start();
        if (!firstSearchTimed(ours, query.ranked)) return 3;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        const double cpuMs = threadCpuMs() - cpu0;
        answered = qint64(ours.results.size());
        std::printf("%.4f %lld %.4f %.4f\n", ms, static_cast<long long>(answered), readyMs, cpuMs);
        return 0;
    }
    clock.start();
    Fts fts(ftsPath(), int(order.size()) - 1, order, true);
    const double readyMs = double(clock.nsecsElapsed()) / 1e6;
    const double cpu0 = threadCpuMs();
    clock.start();
    if (query.ranked) answered = qint64(fts.firstHundredByHits(query.fts).size());
    else if (query.scored) answered = qint64(fts.scoredAnswer(query.fts, query.counted).size());
    else answered = qint64(fts.answer(query.fts, false).size());
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const double cpuMs = threadCpuMs() - cpu0;
    std::printf("%.4f %lld %.4f %.4f\n", ms, static_cast<long long>(answered), readyMs, cpuMs);
    return 0;
}

/// Runs firstSearchChild for `side` and query `index`; false when the process failed.
bool firstSearchIn(const char* side, int index, double& ms, qint64& answered, double& readyMs, double& cpuMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--first-search"), QString::fromLatin1(side), QString::number(index)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return false;
    const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
    if (v.size() != 4) return false;
    ms = v[0].toDouble();
    answered = v[1].toLongLong();
    readyMs = v[2].toDouble();
    cpuMs = v[3].toDouble();
    return true;
}

/// Every query of a kind as the first search of a new program of each side (a process a
/// query and side, which goes first alternating), QS_BENCH_FIRST_ROUNDS rounds (default 1),
/// each query's median kept: per-query ratios ours / FTS5 (`q_ratio_p10`, `_med`, `_p90`),
/// the medians of each side, `ours_ready_med_ms` and `fts5_ready_med_ms` the medians of what
/// each side's open did before (ours: the quick search made ready; FTS5: its connection with
/// its statements), and `differing` the queries whose two sides answered another number of
/// branches.
void runFirstInProcess(benchmark::State& state, const std::vector<Query>& kind) {
    engines();
    writeSessionFile();
    // the kind's queries' places in the session file
    std::vector<int> indexes;
    std::vector<const Query*> asked;
    int at = 0;
    for (const std::vector<Query>* k : queries().kinds()) {
        for (std::size_t i = 0; i < k->size(); ++i, ++at)
            if (k == &kind && !(*k)[i].fts.isEmpty()) {
                indexes.push_back(at);
                asked.push_back(&(*k)[i]);
            }
    }
    const int rounds = std::max(1, qEnvironmentVariableIntValue("QS_BENCH_FIRST_ROUNDS"));
    const bool detail = qEnvironmentVariableIsSet("QS_BENCH_DETAIL");
    for (auto _ : state) {
        std::vector<double> oursMed, peerMed, oursReady, peerReady, oursCpuMed, peerCpuMed;
        int differing = 0;
        for (std::size_t q = 0; q < indexes.size(); ++q) {
            std::vector<double> ours, peer, oursR, peerR, oursCpu, peerCpu;
            qint64 oursAnswered = -1, peerAnswered = -2;
            for (int round = 0; round < rounds; ++round) {
                double ms = 0, readyMs = 0, cpuMs = 0;
                const bool oursFirst = (round + int(q)) % 2 == 0;
                for (const char* side : oursFirst ? std::array{"ours", "fts5"} : std::array{"fts5", "ours"}) {
                    const bool mine = std::string(side) == "ours";
                    if (!firstSearchIn(side, indexes[q], ms, mine ? oursAnswered : peerAnswered, readyMs, cpuMs)) {
                        state.SkipWithError("a first-search process failed");
                        return;
                    }
                    (mine ? ours : peer).push_back(ms);
                    (mine ? oursR : peerR).push_back(readyMs);
                    (mine ? oursCpu : peerCpu).push_back(cpuMs);
                }
            }
            oursMed.push_back(Percentile(ours, 0.5));
            peerMed.push_back(Percentile(peer, 0.5));
            oursCpuMed.push_back(Percentile(oursCpu, 0.5));
            peerCpuMed.push_back(Percentile(peerCpu, 0.5));
            oursReady.push_back(Percentile(oursR, 0.5));
            peerReady.push_back(Percentile(peerR, 0.5));
            if (oursAnswered != peerAnswered) ++differing;
            if (detail)
                std::fprintf(stderr, "  first in a new program: %-34s ours %8.3f ms (%lld)  fts5 %8.3f ms (%lld)  ratio %5.2f  ready at open: ours %7.3f ms, fts5 %7.3f ms\n",
                             qPrintable(asked[q]->text), oursMed.back(),
                             static_cast<long long>(oursAnswered), peerMed.back(), static_cast<long long>(peerAnswered),
                             peerMed.back() > 0 ? oursMed.back() / peerMed.back() : 0.0, oursReady.back(), peerReady.back());
        }
        state.SetIterationTime(Percentile(oursMed, 0.5) / 1000.0);
        state.counters["queries"] = double(oursMed.size());
        state.counters["ours_med_ms"] = Percentile(oursMed, 0.5);
        state.counters["fts5_med_ms"] = Percentile(peerMed, 0.5);
        state.counters["ours_ready_med_ms"] = Percentile(oursReady, 0.5);
        state.counters["fts5_ready_med_ms"] = Percentile(peerReady, 0.5);
        state.counters["differing"] = differing;
        setRatioSpread(state, "ratio", oursMed, peerMed);
        // the processor time of the search's thread over the same span: what a loaded
        // machine's waiting for a core leaves out
        state.counters["ours_cpu_med_ms"] = Percentile(oursCpuMed, 0.5);
        state.counters["fts5_cpu_med_ms"] = Percentile(peerCpuMed, 0.5);
        setRatioSpread(state, "cpu_ratio", oursCpuMed, peerCpuMed);
        state.SetLabel(ftsConfiguration() + "; each side a new process a query");
    }
}

void BM_QuickSearch_FirstInProcess_Word(benchmark::State& s) { runFirstInProcess(s, queries().word); }
void BM_QuickSearch_FirstInProcess_All(benchmark::State& s) { runFirstInProcess(s, queries().all); }
void BM_QuickSearch_FirstInProcess_AndNot(benchmark::State& s) { runFirstInProcess(s, queries().andNot); }
void BM_QuickSearch_FirstInProcess_Phrase(benchmark::State& s) { runFirstInProcess(s, queries().phrase); }
void BM_QuickSearch_FirstInProcess_RankedTop100(benchmark::State& s) { runFirstInProcess(s, queries().ranked); }

// ---------------------------------------------------------------------------------------
// Each kind in a session of its own

/// A program that runs one kind of search only (the kind `kindIndex` of
/// QuerySets::kinds()): a new process opens the database as the program opens it (the quick
/// search made ready as the open makes it) and FTS5's database, then runs every query of the
/// kind in turn as a user's session of that kind does; each query is run once untimed, then
/// kPairedRuns times a side in turn (which goes first alternating), wall and processor time
/// (this thread) of each run taken. Prints one line per query: "ours_wall fts5_wall
/// ours_cpu fts5_cpu same" (medians in milliseconds; same 1 when both sides answered the
/// same branches, and for scored kinds the same scores).
int kindSessionChild(int kindIndex) {
    std::vector<int> order;
    const std::vector<Query> all = readSessionFile(order);
    // the session file holds the kinds in QuerySets::kinds() order, kQueries each
    std::vector<Query> kind;
    for (int i = kindIndex * kQueries; i < (kindIndex + 1) * kQueries && i < int(all.size()); ++i)
        if (!all[std::size_t(i)].fts.isEmpty()) kind.push_back(all[std::size_t(i)]);
    Ours ours(databaseCopy());
    prepareAtOpen(ours);
    Fts fts(ftsPath(), int(order.size()) - 1, order, true);
    auto threadMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    for (const Query& query : kind) {
        std::vector<Scored> theirsScored;
        std::vector<qint64> theirsIds;
        auto mine = [&] { ours.run(query.logic, query.text, query.ranked, true); };
        auto peer = [&] {
            if (query.ranked) theirsScored = fts.firstHundredByHits(query.fts);
            else if (query.scored) theirsScored = fts.scoredAnswer(query.fts, query.counted);
            else theirsIds = fts.answer(query.fts, false);
        };
        mine();
        peer();
        std::vector<Scored> minePairs;
        for (const TResultRec& r : ours.results) minePairs.push_back({r.NodeID, r.Score});
        std::sort(minePairs.begin(), minePairs.end());
        bool same = false;
        if (query.ranked || query.scored) {
            std::sort(theirsScored.begin(), theirsScored.end());
            same = minePairs == theirsScored;
        } else {
            std::set<qint64> a, b(theirsIds.begin(), theirsIds.end());
            for (const Scored& m : minePairs) a.insert(m.node);
            same = a == b;
        }
        std::vector<double> oursWall, peerWall, oursCpu, peerCpu;
        auto timed = [&](const std::function<void()>& run, std::vector<double>& wall, std::vector<double>& cpu) {
            const double c0 = threadMs();
            QElapsedTimer c;
            c.start();
            run();
            wall.push_back(double(c.nsecsElapsed()) / 1e6);
            cpu.push_back(threadMs() - c0);
        };
        for (int i = 0; i < kPairedRuns; ++i) {
            if (i % 2) {
                timed(peer, peerWall, peerCpu);
                timed(mine, oursWall, oursCpu);
            } else {
                timed(mine, oursWall, oursCpu);
                timed(peer, peerWall, peerCpu);
            }
        }
        std::printf("%.4f %.4f %.4f %.4f %d\n", Percentile(oursWall, 0.5), Percentile(peerWall, 0.5), Percentile(oursCpu, 0.5),
                    Percentile(peerCpu, 0.5), same ? 1 : 0);
        if (qEnvironmentVariableIsSet("QS_BENCH_DETAIL"))
            std::fprintf(stderr, "  own session: %-34s ours %8.3f ms (cpu %8.3f)  fts5 %8.3f ms (cpu %8.3f)%s\n",
                         qPrintable(query.text), Percentile(oursWall, 0.5), Percentile(oursCpu, 0.5), Percentile(peerWall, 0.5),
                         Percentile(peerCpu, 0.5), same ? "" : "  DIFFERENT ANSWER");
    }
    return 0;
}

/// Every query of `kind` in a program that runs that kind only (kindSessionChild), the
/// database opened as the program opens it: the state a user who runs one kind of search
/// (ranked searches alone, say) is in, where the other figures of a kind come from a process
/// that ran the kinds before it too. Per-query ratios ours / FTS5 of the runs in turn, wall
/// (`q_ratio_*`) and processor time (`q_cpu_ratio_*`), and `differing`.
void runKindSession(benchmark::State& state, const std::vector<Query>& kind) {
    engines();
    writeSessionFile();
    const std::vector<const std::vector<Query>*> kinds = queries().kinds();
    const int kindIndex = int(std::find(kinds.begin(), kinds.end(), &kind) - kinds.begin());
    for (auto _ : state) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--kind-session"), QString::number(kindIndex)});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("the session's process failed");
            return;
        }
        std::vector<double> oursWall, peerWall, oursCpu, peerCpu;
        int differing = 0;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> v = line.trimmed().split(' ');
            if (v.size() != 5) continue;
            oursWall.push_back(v[0].toDouble());
            peerWall.push_back(v[1].toDouble());
            oursCpu.push_back(v[2].toDouble());
            peerCpu.push_back(v[3].toDouble());
            if (v[4] != "1") ++differing;
        }
        if (oursWall.empty()) {
            state.SkipWithError("no measurement");
            return;
        }
        state.SetIterationTime(Percentile(oursWall, 0.5) / 1000.0);
        state.counters["queries"] = double(oursWall.size());
        state.counters["ours_med_ms"] = Percentile(oursWall, 0.5);
        state.counters["fts5_med_ms"] = Percentile(peerWall, 0.5);
        state.counters["ours_cpu_med_ms"] = Percentile(oursCpu, 0.5);
        state.counters["fts5_cpu_med_ms"] = Percentile(peerCpu, 0.5);
        state.counters["differing"] = differing;
        setRatioSpread(state, "ratio", oursWall, peerWall);
        setRatioSpread(state, "cpu_ratio", oursCpu, peerCpu);
        state.SetLabel(ftsConfiguration() + "; a new process running this kind only");
    }
}

void BM_QuickSearch_OwnSession_Word(benchmark::State& s) { runKindSession(s, queries().word); }
void BM_QuickSearch_OwnSession_All(benchmark::State& s) { runKindSession(s, queries().all); }
void BM_QuickSearch_OwnSession_AndNot(benchmark::State& s) { runKindSession(s, queries().andNot); }
void BM_QuickSearch_OwnSession_Any(benchmark::State& s) { runKindSession(s, queries().any); }
void BM_QuickSearch_OwnSession_Phrase(benchmark::State& s) { runKindSession(s, queries().phrase); }
void BM_QuickSearch_OwnSession_Near(benchmark::State& s) { runKindSession(s, queries().nearby); }
void BM_QuickSearch_OwnSession_Prefix(benchmark::State& s) { runKindSession(s, queries().prefix); }
void BM_QuickSearch_OwnSession_Boolean(benchmark::State& s) { runKindSession(s, queries().boolean); }
void BM_QuickSearch_OwnSession_RankedTop100(benchmark::State& s) { runKindSession(s, queries().ranked); }

std::map<std::string, double> g_hwm;
std::map<std::string, qint64> g_answered;

/// `side`: "ours" and "fts5" run in a process of this program; "fts5-alone" in the program
/// that loads SQLite alone (fts5_search_session.cpp).
void runSession(benchmark::State& state, const char* side) {
    engines();
    writeSessionFile();
    const bool alone = std::string(side) == "fts5-alone";
    for (auto _ : state) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (alone)
            p.start(QStringLiteral(DOSSARA_FTS5_SESSION), {ftsPath(), queriesPath(), statementsPath()});
        else
            p.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--measure-session"), QString::fromLatin1(side)});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("the measured process failed");
            return;
        }
        const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
        if (v.size() != 4) {
            state.SkipWithError("no measurement");
            return;
        }
        state.SetIterationTime(0.001);
        state.counters["start_anon_mb"] = v[0].toDouble() / 1048576.0;
        state.counters["peak_anon_mb"] = v[1].toDouble() / 1048576.0;
        state.counters["hwm_mb"] = g_hwm[side] = v[2].toDouble() / 1048576.0;
        state.counters["answered"] = double(g_answered[side] = v[3].toLongLong());
    }
    if (std::string(side) != "ours") return;
    // Both sides must have answered the same number of branches (the answers themselves are
    // compared by the search benchmarks).
    int differing = 0;
    for (const char* peer : {"fts5", "fts5-alone"}) {
        if (!g_hwm.count(peer) || g_hwm[peer] <= 0) continue;
        state.counters[std::string("hwm_ratio_") + (std::string(peer) == "fts5" ? "same_program" : "alone")] =
            g_hwm["ours"] / g_hwm[peer];
        if (g_answered[peer] != g_answered["ours"]) ++differing;
    }
    state.counters["differing_answered"] = differing;
}

void BM_SessionMemory_Fts5(benchmark::State& s) { runSession(s, "fts5"); }
void BM_SessionMemory_Fts5Alone(benchmark::State& s) { runSession(s, "fts5-alone"); }
void BM_SessionMemory_Ours(benchmark::State& s) { runSession(s, "ours"); }

}  // namespace

BENCHMARK(BM_QuickSearch_Word)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_All)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_AndNot)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_Any)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_Phrase)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_Near)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_Prefix)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_Boolean)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_SoundsLike)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_RankedTop100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_FirstInProcess_Word)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_FirstInProcess_All)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_FirstInProcess_AndNot)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_FirstInProcess_Phrase)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_FirstInProcess_RankedTop100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_OwnSession_Word)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_OwnSession_All)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_OwnSession_AndNot)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_OwnSession_Any)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_OwnSession_Phrase)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_OwnSession_Near)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_OwnSession_Prefix)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_OwnSession_Boolean)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickSearch_OwnSession_RankedTop100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullIndexRebuild)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionMemory_Fts5)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionMemory_Fts5Alone)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionMemory_Ours)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--measure-session") == 0) return sessionChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && qstrcmp(argv[1], "--save-note") == 0) return saveNoteChild(atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && qstrcmp(argv[1], "--kind-session") == 0) return kindSessionChild(atoi(argv[2]));
    if (argc == 4 && qstrcmp(argv[1], "--first-search") == 0) return firstSearchChild(QString::fromLocal8Bit(argv[2]), atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
