// "Save database as Template" of the 100,000-branch benchmark database with its largest View
// ("Package") unticked, without the full index rebuild, beside the same work done by one SQL
// script through the SQLite C API, in the same run:
//
//   ours:     services::CopyDatabaseFolder, then services::CleanupTemplateCopy: the unticked
//             View's table and word table emptied (the word table's settings row kept) and
//             packed, the branches of the unticked View dropped with their children moved up
//             (one batch through the table layer), Hierarchy.DB packed, and the branch-title
//             word index (HierarchyDict.db) built again over the kept branches' NodeName
//             (core::RebuildWordIndexOver, with the settings the index held);
//   script:   the same copy, then one connection with the four files attached and one
//             sqlite3_exec of a script: the View table and its word table emptied (settings
//             row kept), every kept branch given its nearest kept ancestor by a recursive
//             query, the dropped branches deleted; the title index is SQLite's own: our word
//             table dropped from HierarchyDict.db and, in its place in that file, a
//             contentless FTS5 table (detail=none: word to branches, no positions, which is
//             what our word table holds) filled from the kept branches' NodeID and NodeName
//             and optimized; then each of the four files vacuumed (SQLite's defaults:
//             rollback journal, synchronous FULL, as the table layer writes).
//
// The FTS5 tokenizer splits where our index splits: unicode61 with diacritics kept, the
// characters the index's delimiter set makes word characters added as token characters and
// the others made separators (bench/common/fts5_tokenizer.h, the quick search benchmark's
// configuration), computed once outside the timing from the source's HierarchyDict.
//
// Every side starts from an empty target folder (emptied outside the timing). Both results
// are checked once: the same branches (NodeID and ParentNodeID) and row counts of every table
// but the title index; and the two title indexes give the same answers: every distinct word
// of a kept title finds the same branches on both sides (at least one), and every word found
// only in dropped titles finds nothing on either. The words are split by the index's own
// character classes and, as our index does, words shorter than its minimum word length
// (FTS5 indexes them, ours does not) and words longer than its word field (ours keeps their
// first characters only) are not asked; FTS5 is asked each word as a quoted phrase of one
// token. Characters outside the Basic Multilingual Plane are left to each engine: the
// tokenizer configuration covers the BMP only. Wall time, single-threaded.

#include "bench/core/bench_database.h"

#include "bench/common/fts5_tokenizer.h"

#include "services/database_copy.h"
#include "services/gui/template_save.h"

#include "fulltext/search/ts_search.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/table/word_table_build.h"

#include "platform/db/table.h"

#include <QApplication>
#include <QDir>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace {

const QStringList kTables = {QStringLiteral("Sections"), QStringLiteral("Sources"), QStringLiteral("Packages")};
const std::vector<bool> kKeep = {true, true, false};  // "Package", the largest View, unticked

QString target(const char* side) { return QStringLiteral(DOSSARA_BENCH_DATA_DIR "/save-template/") + QLatin1String(side); }

void emptyFolder(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

/// The database the benchmark copies: of the size it runs at (DOSSARA_BENCH_BRANCHES).
QString source() { return benchdata::databaseFolder(benchdata::benchBranches()); }

/// The file of `name` in `folder` whatever its case.
QString fileOf(const QString& folder, const QString& name) {
    for (const QString& f : QDir(folder).entryList(QDir::Files))
        if (f.compare(name, Qt::CaseInsensitive) == 0) return QDir(folder).filePath(f);
    return QDir(folder).filePath(name);
}

const QString kHierarchy = QStringLiteral("Hierarchy.DB");
const QString kHierarchyDict = QStringLiteral("HierarchyDict.db");

/// Our branch-title index of a database folder, searched one word at a time.
struct OurTitleIndex {
    explicit OurTitleIndex(const QString& folder) {
        records.SetDatabaseName(folder);
        records.SetTableName(fileOf(folder, kHierarchy).section(u'/', -1));
        records.SetReadOnly(true);
        words.SetDatabaseName(folder);
        words.SetTableName(fileOf(folder, kHierarchyDict).section(u'/', -1));
        words.SetReadOnly(true);
        text.SetTable(&records);
        text.OnMinIndex = [](QObject*) { return 0; };  // records numbered from 0, as the program's links say
        wordsLink.SetTable(&words);
        searcher.SetTextLink(&text);
        searcher.SetWordsLink(&wordsLink);
        searcher.SetSearchLogic(slAnd);
        searcher.Refresh();
    }
    /// The branches that hold `word`.
    std::vector<qint64> find(const QString& word) {
        std::vector<qint64> ids;
        try {
            searcher.SetSearchFor(word);
            searcher.Execute();
        } catch (const std::exception&) {
            return ids;  // a word the index does not hold
        }
        const int min = text.MinIndex();
        const TwbBits& bits = searcher.MatchBits();
        for (int b = bits.FirstSetBit(); b >= 0; b = bits.NextSetBit(b)) ids.push_back(min + b);
        return ids;
    }
    db::Table records;
    db::Table words;
    TtsTextTableLink text;
    TtsWordsTableLink wordsLink;
    TtsSearch searcher;
};

/// The FTS5 tokenizer that splits where the source's branch-title index splits.
const QByteArray& titleTokenizer() {
    static const QByteArray tokenizer = [] {
        OurTitleIndex index(source());
        return benchfts::FtsTokenizer(index.searcher.CharClasses());
    }();
    return tokenizer;
}

void ours(const QString& to) {
    services::CopyDatabaseFolder(source(), to);
    services::CleanupTemplateCopy(to, kTables, kKeep);
}

void script(const QString& to) {
    services::CopyDatabaseFolder(source(), to);
    sqlite3* db = nullptr;
    sqlite3_open_v2(fileOf(to, QStringLiteral("Hierarchy.DB")).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QString properties = TtsWordsTableLink::PropertiesWord().replace(u'\'', QStringLiteral("''"));
    const QString sql =
        QStringLiteral(
            "ATTACH '%1' AS hd; ATTACH '%2' AS vt; ATTACH '%3' AS vd;"
            "BEGIN;"
            "DELETE FROM vt.\"Packages.DB\";"
            "DELETE FROM vd.\"PackagesDict.DB\" WHERE tsWord <> '%4';"
            "CREATE TEMP TABLE moved AS WITH RECURSIVE up(id, p) AS ("
            " SELECT NodeID, ParentNodeID FROM main.\"Hierarchy.DB\" WHERE NodeType IN (0, 1)"
            " UNION ALL SELECT up.id, h.ParentNodeID FROM up JOIN main.\"Hierarchy.DB\" h ON h.NodeID = up.p"
            " WHERE h.NodeType NOT IN (0, 1))"
            " SELECT id, p FROM up WHERE p = 0 OR p IN (SELECT NodeID FROM main.\"Hierarchy.DB\" WHERE NodeType IN (0, 1));"
            "UPDATE main.\"Hierarchy.DB\" SET ParentNodeID = (SELECT p FROM moved WHERE id = NodeID)"
            " WHERE NodeID IN (SELECT id FROM moved) AND ParentNodeID <> (SELECT p FROM moved WHERE id = NodeID);"
            "DELETE FROM main.\"Hierarchy.DB\" WHERE NodeType NOT IN (0, 1);"
            "DROP TABLE hd.\"HierarchyDict.db\";"
            "CREATE VIRTUAL TABLE hd.HierarchyTitles USING fts5(NodeName, content='', detail=none, tokenize='%5');"
            "INSERT INTO hd.HierarchyTitles(rowid, NodeName) SELECT NodeID, NodeName FROM main.\"Hierarchy.DB\";"
            "INSERT INTO hd.HierarchyTitles(HierarchyTitles) VALUES('optimize');"
            "COMMIT;"
            "VACUUM main; VACUUM hd; VACUUM vt; VACUUM vd;")
            .arg(fileOf(to, QStringLiteral("HierarchyDict.db")), fileOf(to, QStringLiteral("Packages.DB")),
                 fileOf(to, QStringLiteral("PackagesDict.DB")), properties, QString::fromUtf8(titleTokenizer()));
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "script failed: %s\n", error ? error : "?");
        sqlite3_free(error);
    }
    sqlite3_close(db);
}

QString query(const QString& file, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

/// The branches and the row count of every table of a result but the branch-title index.
QString facts(const QString& folder) {
    QString out = query(fileOf(folder, QStringLiteral("Hierarchy.DB")),
                        QStringLiteral("SELECT group_concat(NodeID || ':' || ParentNodeID, ' ') FROM "
                                       "(SELECT * FROM \"Hierarchy.DB\" ORDER BY NodeID)"));
    for (const QString& f : QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name))
        if (f.compare(kHierarchyDict, Qt::CaseInsensitive) != 0)
            out += QLatin1Char(' ') + f + QLatin1Char('=') +
               query(QDir(folder).filePath(f), QStringLiteral("SELECT count(*) FROM \"%1\"").arg(f));
    return out;
}

/// The NodeID and NodeName of every branch of the Hierarchy.DB of `folder`.
std::vector<std::pair<qint64, QString>> titles(const QString& folder) {
    std::vector<std::pair<qint64, QString>> out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(fileOf(folder, kHierarchy).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT NodeID, NodeName FROM \"Hierarchy.DB\"", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        out.emplace_back(sqlite3_column_int64(st, 0),
                         QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

/// Both title indexes answer every word of a kept title with the same branches (at least
/// one), and every word only in dropped titles with none; the words as the header says.
bool sameTitleAnswers() {
    const fulltext::WordTableSettings settings =
        fulltext::ReadWordTableSettings(target("ours"), fileOf(target("ours"), kHierarchyDict).section(u'/', -1))
            .value_or(fulltext::WordTableSettings{});
    OurTitleIndex oursIndex(target("ours"));
    const fulltext::CharClassTable& classes = oursIndex.searcher.CharClasses();
    auto wordsOf = [&](const QString& title, std::set<QString>& into) {
        qsizetype start = -1;
        for (qsizetype i = 0; i <= title.size(); ++i) {
            const bool word = i < title.size() && classes.Class(title[i].unicode()) != fulltext::CharClassTable::Delim;
            if (word && start < 0) start = i;
            if (!word && start >= 0) {
                const QString w = title.mid(start, i - start).toUpper();
                if (w.size() >= settings.MinWordLen && w.size() <= settings.WordFieldSize) into.insert(w);
                start = -1;
            }
        }
    };
    std::set<qint64> keptIds;
    std::set<QString> kept, dropped;
    for (const auto& [id, title] : titles(target("ours"))) {
        keptIds.insert(id);
        wordsOf(title, kept);
    }
    for (const auto& [id, title] : titles(source()))
        if (!keptIds.count(id)) wordsOf(title, dropped);
    for (const QString& w : kept) dropped.erase(w);

    sqlite3* fts = nullptr;
    sqlite3_open_v2(fileOf(target("script"), kHierarchyDict).toUtf8().constData(), &fts, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* match = nullptr;
    sqlite3_prepare_v2(fts, "SELECT rowid FROM HierarchyTitles WHERE HierarchyTitles MATCH ? ORDER BY rowid", -1, &match, nullptr);
    auto ftsFind = [&](const QString& w) {
        std::vector<qint64> ids;
        const QByteArray q = (u'"' + QString(w).replace(u'"', QStringLiteral("\"\"")) + u'"').toUtf8();
        sqlite3_bind_text(match, 1, q.constData(), int(q.size()), SQLITE_TRANSIENT);
        while (match && sqlite3_step(match) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(match, 0));
        sqlite3_reset(match);
        return ids;
    };
    int keptDiffer = 0, droppedFound = 0;
    for (const QString& w : kept) {
        std::vector<qint64> a = oursIndex.find(w);
        std::sort(a.begin(), a.end());
        const std::vector<qint64> b = ftsFind(w);
        if (a.empty() || a != b) {
            if (++keptDiffer <= 5)
                std::fprintf(stderr, "  kept word \"%s\": ours %zu branches (first %lld), FTS5 %zu (first %lld)\n", qPrintable(w),
                             a.size(), a.empty() ? -1LL : (long long)a[0], b.size(), b.empty() ? -1LL : (long long)b[0]);
        }
    }
    for (const QString& w : dropped) {
        const size_t a = oursIndex.find(w).size(), b = ftsFind(w).size();
        if (a || b) {
            if (++droppedFound <= 5)
                std::fprintf(stderr, "  dropped word \"%s\": ours %zu branches, FTS5 %zu\n", qPrintable(w), a, b);
        }
    }
    sqlite3_finalize(match);
    sqlite3_close(fts);
    std::fprintf(stderr,
                 "title indexes: %zu kept words, %d answered differently or not found; %zu words only in dropped "
                 "titles, %d found\n",
                 kept.size(), keptDiffer, dropped.size(), droppedFound);
    return keptDiffer == 0 && droppedFound == 0 && !kept.empty();
}

bool prepare() {
    static const bool ok = [] {
        if (!benchdata::ensureDatabase(benchdata::benchBranches())) return false;
        for (const char* side : {"ours", "script"}) emptyFolder(target(side));
        ours(target("ours"));
        script(target("script"));
        const QString a = facts(target("ours"));
        const bool same = a == facts(target("script")) && a.size() > 100;
        std::fprintf(stderr, "%s: both results hold the same branches and row counts: %s\n",
                     qPrintable(source()), same ? "yes" : "no");
        const bool answers = sameTitleAnswers();
        return same && answers;
    }();
    return ok;
}

template <typename F>
void run(benchmark::State& state, const char* side, F work) {
    if (!prepare()) return state.SkipWithError("the benchmark database could not be prepared, or the results differ");
    for (auto _ : state) {
        state.PauseTiming();
        emptyFolder(target(side));
        state.ResumeTiming();
        work(target(side));
    }
}

void BM_SaveTemplate_Ours(benchmark::State& state) { run(state, "ours", ours); }
BENCHMARK(BM_SaveTemplate_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SaveTemplate_SqlScript(benchmark::State& state) { run(state, "script", script); }
BENCHMARK(BM_SaveTemplate_SqlScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
