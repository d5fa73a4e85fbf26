// The FTS5 side of the quick-search benchmark (quick_search_bench.cpp): the FTS5 database
// opened for searching with every statement prepared, and the auxiliary function that counts
// a row's hits. Also the SQLite helpers and the ranked answer's branch both sides use.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace qsbench {

constexpr int kRankTop = 100;

inline void exec(sqlite3* db, const QByteArray& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("SQLite: %s (%s)", error ? error : "?", sql.constData());
}

inline sqlite3_stmt* prepare(sqlite3* db, const QByteArray& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql.constData(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        qFatal("SQLite: %s (%s)", sqlite3_errmsg(db), sql.constData());
    return st;
}

/// A branch of a ranked answer.
struct Scored {
    qint64 node;
    int score;
    bool operator<(const Scored& o) const { return node != o.node ? node < o.node : score < o.score; }
    bool operator==(const Scored& o) const { return node == o.node && score == o.score; }
};


/// FTS5's auxiliary function hits(t [, first]): how many times the query's phrases stand in
/// the row, counting only the phrases numbered `first` and on (0 when not given). A phrase
/// query asks for the phrase and each of its words ("a b" AND a AND b) and counts from phrase
/// 1: how often each of the phrase's words stands in the row, which is what ours counts.
inline void hitsFunction(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int values,
                         sqlite3_value** value) {
    const int first = values > 0 ? sqlite3_value_int(value[0]) : 0;
    int count = 0;
    if (api->xInstCount(fts, &count) != SQLITE_OK) {
        sqlite3_result_error(context, "hits: no instance count", -1);
        return;
    }
    if (first > 0) {
        const int instances = count;
        count = 0;
        for (int i = 0; i < instances; ++i) {
            int phrase = 0, column = 0, offset = 0;
            if (api->xInst(fts, i, &phrase, &column, &offset) != SQLITE_OK) {
                sqlite3_result_error(context, "hits: no instance", -1);
                return;
            }
            if (phrase >= first) ++count;
        }
    }
    sqlite3_result_int(context, count);
}

inline void registerHits(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* st = prepare(db, "SELECT fts5(?1)");
    sqlite3_bind_pointer(st, 1, reinterpret_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(st);
    sqlite3_finalize(st);
    if (!api || api->xCreateFunction(api, "hits", nullptr, hitsFunction, nullptr) != SQLITE_OK)
        qFatal("FTS5's API is not there");
}

/// The FTS5 database opened for searching, every statement prepared. Each index's question
/// is one statement, as FTS5's expert writes it: its matches joined with their branch's title
/// (h) and with whether the quick search keeps the branch (a View's match: a branch of that
/// View; a title's match: a branch whose View's table holds the record), so that no row
/// takes a statement of its own; BEGIN and COMMIT are statements prepared once.
struct Fts {
    sqlite3* db = nullptr;
    int viewCount = 0;
    std::vector<int> order;  ///< -1 the titles, else the View, in our controller's order
    sqlite3_stmt* unranked = nullptr;
    sqlite3_stmt* bm25 = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    std::vector<sqlite3_stmt*> firstByRowid;  ///< per entry of `order`
    std::vector<sqlite3_stmt*> matching;      ///< per index (-1 the titles, else the View): its matching rowids
    std::vector<sqlite3_stmt*> scoredByIndex; ///< per entry of `order`: every kept match with its hits

    static QByteArray table(int index) { return index < 0 ? QByteArray("fh") : "fv" + QByteArray::number(index); }

    /// Whether the quick search keeps the branch h of a match of `index`, as SQL over h.
    static QByteArray keptSql(int index, int views) {
        if (index >= 0) return "h.NodeType = " + QByteArray::number(index);
        QByteArray sql = "CASE h.NodeType";
        for (int v = 0; v < views; ++v) {
            const QByteArray n = QByteArray::number(v);
            sql += " WHEN " + n + " THEN EXISTS (SELECT 1 FROM v" + n + " WHERE v" + n + ".NodeID = h.NodeID)";
        }
        return sql + " ELSE 0 END";
    }

    /// The statements FTS5's side prepares, as SQL: for `views` Views and the indexes in
    /// our controller's order.
    struct Statements {
        QByteArray unranked, bm25;
        /// Per entry of the order: the first 100 matches by rowid (rowid, hits, title, kept).
        std::vector<QByteArray> firstByRowid;
        /// Per entry of the order: every kept match by rowid (rowid, hits from phrase ?2 on, title).
        std::vector<QByteArray> scored;
    };
    static Statements statements(int views, const std::vector<int>& order) {
        Statements sql;
        QByteArrayList unrankedParts, bm25Parts;
        for (int i = -1; i < views; ++i) {
            const QByteArray t = table(i);
            unrankedParts << "SELECT rowid FROM " + t + " WHERE " + t + " MATCH ?1";
            bm25Parts << "SELECT * FROM (SELECT rowid AS id, rank AS r FROM " + t + " WHERE " + t +
                             " MATCH ?1 ORDER BY rank LIMIT " + QByteArray::number(kRankTop) + ")";
        }
        sql.unranked = "SELECT h.NodeID, h.NodeName, h.NodeType FROM h WHERE h.NodeID IN (" + unrankedParts.join(" UNION ") + ")";
        sql.bm25 = "SELECT h.NodeID, h.NodeName, h.NodeType FROM (SELECT id, min(r) AS r FROM (" + bm25Parts.join(" UNION ALL ") +
                   ") GROUP BY id ORDER BY r LIMIT " + QByteArray::number(kRankTop) + ") AS top JOIN h ON h.NodeID = top.id";
        for (int index : order) {
            const QByteArray t = table(index);
            // the first 100 matches whatever their branch, as ours lists them; kept is NULL for
            // a match without a branch
            sql.firstByRowid.push_back("SELECT m.id, m.hits, h.NodeName, " + keptSql(index, views) + " FROM (SELECT rowid AS id, hits(" +
                                       t + ") AS hits FROM " + t + " WHERE " + t + " MATCH ?1 ORDER BY rowid LIMIT " +
                                       QByteArray::number(kRankTop) + ") AS m LEFT JOIN h ON h.NodeID = m.id ORDER BY m.id");
            // the index's matches first (CROSS JOIN keeps that order), each branch looked up by key
            sql.scored.push_back("SELECT " + t + ".rowid, hits(" + t + ", ?2), h.NodeName FROM " + t + " CROSS JOIN h ON h.NodeID = " +
                                 t + ".rowid WHERE " + t + " MATCH ?1 AND " + keptSql(index, views) + " ORDER BY " + t + ".rowid");
        }
        return sql;
    }

    Fts(const QString& path, int views, std::vector<int> searcherOrder, bool readOnly)
        : viewCount(views), order(std::move(searcherOrder)) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr);
        exec(db, "PRAGMA mmap_size=268435456");
        registerHits(db);
        const Statements sql = statements(viewCount, order);
        unranked = prepare(db, sql.unranked);
        bm25 = prepare(db, sql.bm25);
        begin = prepare(db, "BEGIN");
        commit = prepare(db, "COMMIT");
        for (const QByteArray& first : sql.firstByRowid) firstByRowid.push_back(prepare(db, first));
        for (const QByteArray& scored : sql.scored) scoredByIndex.push_back(prepare(db, scored));
        for (int i = -1; i < viewCount; ++i)
            matching.push_back(prepare(db, "SELECT rowid FROM " + table(i) + " WHERE " + table(i) + " MATCH ?1 ORDER BY rowid"));
    }
    ~Fts() {
        for (sqlite3_stmt* st : firstByRowid) sqlite3_finalize(st);
        for (sqlite3_stmt* st : matching) sqlite3_finalize(st);
        for (sqlite3_stmt* st : scoredByIndex) sqlite3_finalize(st);
        sqlite3_finalize(unranked);
        sqlite3_finalize(bm25);
        sqlite3_finalize(begin);
        sqlite3_finalize(commit);
        sqlite3_close(db);
    }

    /// Steps a prepared statement of no rows (BEGIN, COMMIT).
    static void run(sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE) qFatal("SQLite: %s", sqlite3_errmsg(sqlite3_db_handle(st)));
        sqlite3_reset(st);
    }

    /// The unranked answer, or bm25's 100 best: the NodeIDs (NodeName and NodeType read too).
    std::vector<qint64> answer(const QByteArray& match, bool byBm25) {
        sqlite3_stmt* st = byBm25 ? bm25 : unranked;
        sqlite3_bind_text(st, 1, match.constData(), int(match.size()), SQLITE_STATIC);
        std::vector<qint64> ids;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int64(st, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
        }
        sqlite3_reset(st);
        return ids;
    }

    /// Per index (-1 the titles, else the View), the records `match` finds, by NodeID.
    std::vector<std::pair<int, std::vector<int>>> matchesByIndex(const QByteArray& match) {
        std::vector<std::pair<int, std::vector<int>>> lists;
        for (int i = -1; i < viewCount; ++i) {
            sqlite3_stmt* st = matching[std::size_t(i + 1)];
            sqlite3_bind_text(st, 1, match.constData(), int(match.size()), SQLITE_STATIC);
            std::vector<int> ids;
            while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int(st, 0));
            sqlite3_reset(st);
            lists.emplace_back(i, std::move(ids));
        }
        return lists;
    }

    /// The quick search's unranked answer with its scores: per index in our controller's
    /// order, every kept match by NodeID with its hits (the phrases from `first` on) and its
    /// title, each branch not listed yet with the hits of the first index that listed it.
    /// One read transaction around it all.
    std::vector<Scored> scoredAnswer(const QByteArray& match, int first) {
        run(begin);
        std::vector<Scored> kept;
        QSet<qint64> listed;
        for (std::size_t i = 0; i < order.size(); ++i) {
            sqlite3_stmt* st = scoredByIndex[i];
            sqlite3_bind_text(st, 1, match.constData(), int(match.size()), SQLITE_STATIC);
            sqlite3_bind_int(st, 2, first);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const qint64 node = sqlite3_column_int64(st, 0);
                benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
                if (listed.contains(node)) continue;
                listed.insert(node);
                kept.push_back({node, std::min(sqlite3_column_int(st, 1), 0xFFFF)});
            }
            sqlite3_reset(st);
        }
        run(commit);
        return kept;
    }

    /// Our question: the first 100 matches of each index by NodeID, scored by hits, each
    /// list sorted by score, walked in our controller's order, 100 branches kept.
    std::vector<Scored> firstHundredByHits(const QByteArray& match) {
        // One read transaction around all the statements, as our side and the reading floor
        // hold one: each statement would otherwise take and drop its own read lock.
        run(begin);
        std::vector<Scored> kept;
        QSet<qint64> listed;
        struct Listed {
            Scored scored;
            bool kept;
        };
        std::vector<Listed> list;
        for (std::size_t i = 0; i < order.size() && int(kept.size()) < kRankTop; ++i) {
            sqlite3_stmt* st = firstByRowid[i];
            sqlite3_bind_text(st, 1, match.constData(), int(match.size()), SQLITE_STATIC);
            list.clear();
            while (sqlite3_step(st) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
                list.push_back({{sqlite3_column_int64(st, 0), std::min(sqlite3_column_int(st, 1), 0xFFFF)},
                                sqlite3_column_int(st, 3) != 0});
            }
            sqlite3_reset(st);
            std::stable_sort(list.begin(), list.end(), [](const Listed& a, const Listed& b) { return a.scored.score > b.scored.score; });
            for (const Listed& s : list) {
                if (int(kept.size()) >= kRankTop) break;
                if (!s.kept || listed.contains(s.scored.node)) continue;
                listed.insert(s.scored.node);
                kept.push_back(s.scored);
            }
        }
        run(commit);
        return kept;
    }
};

}  // namespace qsbench
