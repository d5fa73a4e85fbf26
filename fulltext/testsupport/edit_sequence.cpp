/*
 * Tests index updating by comparing searches with a plain scan of the table. RunEditSequence fills
 * a table, builds its index and then loops: one random edit through the indexed table, a fresh
 * scan of the rows, and eight searches whose answers must equal those worked out from the scan.
 * Both sides are written as the same kind of string, record numbers with ranks, so one comparison
 * covers matches, order and ranks. A single generator drives texts, edits and queries, so adding,
 * removing or reordering a draw changes everything that follows for a given seed.
 */
#include "fulltext/testsupport/edit_sequence.h"

#include "fulltext/testsupport/index_builder.h"
#include "fulltext/testsupport/indexed_components.h"

#include "fulltext/errors.h"
#include "fulltext/cx_strings.h"
#include "fulltext/search/ts_search.h"
#include "fulltext/table/ts_make.h"
#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/ts_cache.h"
#include "fulltext/ts_text.h"

#include "platform/db/field.h"
#include "platform/db/table.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace fulltext::testing {

namespace {

const QString kTable = QStringLiteral("Notes.DB");
const QString kDict = QStringLiteral("NotesDict.DB");

/// Words that share beginnings and sound alike, so that wildcards and sounds-like searches
/// find several of them.
const QStringList& vocabulary() {
    // No word may stand here twice, since the choice of a second query word relies on the
    // neighbour being different. Each has at least four letters, so a stem of three is a true
    // beginning.
    static const QStringList words = QStringLiteral(
        "harbour harbor harbinger hardware market marker marked smith smyth schmidt smooth garden gardener guard "
        "river rivet stone stones storm story north norton quiet quit table tablet winter winner letter lettuce "
        "window widow engine engineer kitchen kitten silver sliver paper pepper light lighter glass glasses")
                                         .split(u' ');
    return words;
}

QString randomText(std::mt19937& rng, int words) {
    static const char* separators[] = {" ", ", ", ". ", "; ", " (", ") ", "\r\n", " - ", "/"};
    QString text;
    for (int i = 0; i < words; ++i) {
        QString w = vocabulary()[int(rng() % vocabulary().size())];
        // About one word in four gets a capital, so a search finds all its records only if the
        // index ignores case.
        if (rng() % 4 == 0) w[0] = w[0].toUpper();
        // The 9 must stay equal to the number of separators above.
        text += w + QString::fromLatin1(separators[rng() % 9]);
    }
    return text;
}

/// The words of every record, field by field, as the index splits them (runs of letters,
/// upper-cased), read straight from the table's rows.
using Records = std::map<int, std::vector<QStringList>>;

Records scan(const QString& folder) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9]+"));
    Records records;
    // A table object of its own, opened read-only for each scan, so the rows are read without
    // moving the cursor of the table being edited.
    db::Table t;
    t.SetDatabaseName(folder);
    t.SetTableName(kTable);
    t.SetReadOnly(true);
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        // The map is sorted by NodeID, which puts the expected answers in the record order the
        // searcher walks in. Title always comes first in the vector, then Body.
        std::vector<QStringList>& fields = records[t.FieldByName(QStringLiteral("NodeID"))->AsInteger()];
        for (const char* name : {"Title", "Body"}) {
            QStringList words;
            for (auto it = word.globalMatch(t.FieldByName(QString::fromLatin1(name))->AsString()); it.hasNext();)
                words << it.next().captured().toUpper();
            fields.push_back(words);
        }
    }
    return records;
}

/// How often words `counted` picks stand in the record.
int countOf(const std::vector<QStringList>& fields, const std::function<bool(const QString&)>& counted) {
    int n = 0;
    for (const QStringList& f : fields)
        for (const QString& w : f)
            if (counted(w)) ++n;
    return n;
}

/// The matching records, each with its rank: how often the words `counted` picks (the
/// query's words as the search records them) stand in it.
QString answerOf(const Records& records, const std::function<bool(const std::vector<QStringList>&)>& matches,
                 const std::function<bool(const QString&)>& counted) {
    // Whether a record matches and how high it ranks are separate questions: a search for records
    // without a word lists them with rank 0, as in "1003:0". No match gives "none", the same word
    // matched() uses.
    QStringList ids;
    for (const auto& [id, fields] : records)
        if (matches(fields)) ids << QStringLiteral("%1:%2").arg(id).arg(countOf(fields, counted));
    return ids.isEmpty() ? QStringLiteral("none") : ids.join(u' ');
}

bool has(const std::vector<QStringList>& fields, const std::function<bool(const QString&)>& word) {
    for (const QStringList& f : fields)
        for (const QString& w : f)
            if (word(w)) return true;
    return false;
}

bool hasWord(const std::vector<QStringList>& fields, const QString& w) {
    return has(fields, [&](const QString& x) { return x == w; });
}

/// Two words in one field at most `distance` words apart (1: next to each other, in order).
bool together(const std::vector<QStringList>& fields, const QString& a, const QString& b, int distance, bool ordered) {
    // Each field is looked at alone, so the last word of the title is never near the first word of
    // the body.
    for (const QStringList& f : fields)
        for (int i = 0; i < f.size(); ++i) {
            if (f[i] != a) continue;
            // With distance 7 and the first word at position 10, positions 3 to 17 are tried, cut
            // off at the ends of the field. When order counts, only position 11 is accepted.
            for (int j = std::max(0, i - distance); j < f.size() && j <= i + distance; ++j)
                if (f[j] == b && j != i && (!ordered || j == i + 1)) return true;
        }
    return false;
}

/// The matches with their ranks, as the quick search collects them (walked in record order).
QString matched(TtsSearch& searcher) {
    QStringList out;
    searcher.WalkMatches([&](int record) {
        out << QStringLiteral("%1:%2").arg(record).arg(searcher.WalkRank());
        return true;
    });
    return out.isEmpty() ? QStringLiteral("none") : out.join(u' ');
}

/// The indexed table with its updater, and the searcher beside it.
struct Components : IndexedComponents {
    explicit Components(const QString& folder) : IndexedComponents(folder, kTable, kDict) {}
};

void build(const QString& folder) {
    BuildIndex(folder, kTable, kDict, {QStringLiteral("Title"), QStringLiteral("Body")},
               [](TtsMake& maker, TtsMakeWordsTableLink&) {
                   // Makes the index count records from 0 although the numbering starts at 1000.
                   // The handler is set only when the text link is of this type.
                   if (auto* link = qobject_cast<TtsTextDataSetLink*>(maker.TextLink()))
                       link->OnMinIndex = [](QObject*) { return 0; };
               });
}

}  // namespace

EditSequenceResult RunEditSequence(const QString& folder, unsigned seed, int records, int edits, bool refreshEach) {
    std::mt19937 rng(seed);
    {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(kTable);
        t.FieldDefs() = {{QStringLiteral("NodeID"), db::FieldType::ftInteger, 0, true},
                         {QStringLiteral("Title"), db::FieldType::ftString, 60, false},
                         {QStringLiteral("Body"), db::FieldType::ftMemo, 0, false}};
        t.IndexDefs() = {{QString(), QStringLiteral("NodeID"), db::IndexOption::ixPrimary}};
        t.CreateTable();
        t.Open();
        for (int i = 0; i < records; ++i) {
            t.Append();
            t.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(1000 + i);
            // Three words of at most 9 letters, each with a separator of at most 3 characters,
            // make 36, so the cut to the field's 60 never splits a word. Longer words or more of
            // them could change that.
            t.FieldByName(QStringLiteral("Title"))->SetAsString(randomText(rng, 1 + int(rng() % 3)).left(60));
            t.FieldByName(QStringLiteral("Body"))->SetAsString(randomText(rng, 3 + int(rng() % 20)));
            t.Post();
        }
    }
    build(folder);
    Components c(folder);
    EditSequenceResult result;
    QStringList log;

    // The records must not be empty, or the modulo would divide by zero; the edit loop makes sure
    // of it by adding a record whenever fewer than four are left.
    auto pickId = [&](const Records& rs) {
        auto it = rs.begin();
        std::advance(it, rng() % rs.size());
        return it->first;
    };
    // The table must already be in an edit or an append, and the caller posts the change.
    auto setTexts = [&](bool title, bool body) {
        if (title) c.table.FieldByName(QStringLiteral("Title"))->SetAsString(randomText(rng, 1 + int(rng() % 3)).left(60));
        if (body) c.table.FieldByName(QStringLiteral("Body"))->SetAsString(randomText(rng, 1 + int(rng() % 20)));
    };

    // Runs one search and compares its answer with the expected one. An exception from the search
    // becomes an answer such as "error 5", which differs from any expected text and so is reported
    // like a wrong result.
    auto check = [&](TSearchLogic logic, const QString& query, const QString& expected) {
        ++result.searches;
        QString got;
        try {
            if (refreshEach) c.searcher.Refresh();
            c.searcher.SetSearchLogic(logic);
            c.searcher.SetSearchFor(query);
            c.searcher.Execute();
            got = matched(c.searcher);
            if (c.searcher.CountedFromCache()) ++result.countedFromCache;
        } catch (const ETessick& e) {
            got = QStringLiteral("error %1").arg(e.ErrorCode());
        } catch (const ECxException& e) {
            got = QStringLiteral("error %1").arg(e.ErrorCode());
        }
        // Only the first difference is kept; the remaining searches of the same edit still run and
        // are counted.
        if (got == expected || !result.firstDifference.isEmpty()) return;
        // The last four texts go in with one call, so a percent sign inside one of them is not
        // taken for a place to fill. The log is cut to its last eight edits.
        result.firstDifference = QStringLiteral("search %1 \"%2\" after %3: %4, the records say %5")
                                     .arg(int(logic))
                                     .arg(query, log.mid(std::max<qsizetype>(0, log.size() - 8)).join(QLatin1String("; ")),
                                          got, expected);
    };

    for (int e = 0; e < edits && result.firstDifference.isEmpty(); ++e) {
        const Records before = scan(folder);
        // An empty table counts as ending at 999, so the next added record gets a number from 1000
        // to 1002.
        const int maxId = before.empty() ? 999 : before.rbegin()->first;
        // Of twelve equal chances, three add, two copy, two edit, one renumbers, three delete and
        // one rebuilds the index. With fewer than four records the draw is overruled and a record
        // is added, so deleting never empties the table.
        const int kind = int(rng() % 12);
        try {
        if (kind < 3 || before.size() < 4) {
            // a new record, now and then leaving numbers out
            const int id = maxId + 1 + int(rng() % 3);
            c.table.Append();
            c.table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
            setTexts(true, true);
            c.table.Post();
            log << QStringLiteral("add %1").arg(id);
        } else if (kind < 5) {
            // a copy of a record under a new number
            const int from = pickId(before);
            c.table.FindKey({from});
            // Both texts are read before Append, which leaves the source record for a new one.
            const QString title = c.table.FieldByName(QStringLiteral("Title"))->AsString();
            const QString body = c.table.FieldByName(QStringLiteral("Body"))->AsString();
            c.table.Append();
            c.table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(maxId + 1);
            c.table.FieldByName(QStringLiteral("Title"))->SetAsString(title);
            c.table.FieldByName(QStringLiteral("Body"))->SetAsString(body);
            c.table.Post();
            log << QStringLiteral("copy %1 to %2").arg(from).arg(maxId + 1);
        } else if (kind < 7) {
            const int id = pickId(before);
            c.table.FindKey({id});
            c.table.Edit();
            setTexts(rng() % 2 == 0, true);
            c.table.Post();
            log << QStringLiteral("edit %1").arg(id);
        } else if (kind < 8) {
            // moved to a new number
            const int id = pickId(before);
            c.table.FindKey({id});
            c.table.Edit();
            // The record keeps its texts but changes its key, so the updater has to take its words
            // away from the old number and enter them under the new one. The highest number plus
            // one is always free.
            c.table.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(maxId + 1);
            c.table.Post();
            log << QStringLiteral("renumber %1 to %2").arg(id).arg(maxId + 1);
        } else if (kind < 11) {
            // One delete in three aims at the highest number. That number can then be given out
            // again: after 1010 is deleted with 1009 before it, the next copy becomes 1010, and
            // words left behind by the old record would show up as wrong matches.
            const int id = rng() % 3 == 0 ? maxId : pickId(before);
            c.table.FindKey({id});
            c.table.Delete();
            log << QStringLiteral("delete %1").arg(id);
        } else {
            // the index built again while the searcher and the updater keep their links
            c.words.Close();
            c.searchWords.Close();
            build(folder);
            c.searcher.Refresh();
            c.updater.Refresh();
            log << QStringLiteral("rebuild");
        }
        } catch (const std::exception& x) {
            // An edit that raised may leave the table in the middle of a change, so it is
            // cancelled first. The loop then ends without searching, and the edit is not counted.
            if (c.table.State() != db::DataSetState::dsBrowse) c.table.Cancel();
            result.firstDifference = QStringLiteral("edit %1 (kind %2) after %3 raised: %4")
                                         .arg(e)
                                         .arg(kind)
                                         .arg(log.mid(std::max<qsizetype>(0, log.size() - 8)).join(QLatin1String("; ")),
                                              QString::fromUtf8(x.what()));
            break;
        }
        ++result.edits;

        const Records rs = scan(folder);
        const QString a = vocabulary()[int(rng() % vocabulary().size())];
        QString b = vocabulary()[int(rng() % vocabulary().size())];
        // Two equal words would make the phrase and near searches meaningless here, so the next
        // word is taken, wrapping from "glasses" at the end to "harbour" at the start.
        if (b == a) b = vocabulary()[(vocabulary().indexOf(a) + 1) % vocabulary().size()];
        const QString A = a.toUpper(), B = b.toUpper();
        const QString stem = A.left(3);
        // For smith, smyth and smooth the key is SM300, so a search for one of them must find
        // records with any of the three.
        const QString like = SoundsLikeKey(A);
        const auto either = [&](const QString& w) { return w == A || w == B; };
        const auto first = [&](const QString& w) { return w == A; };
        const auto sounding = [&](const QString& w) { return SoundsLikeKey(w) == like; };
        const auto stemmed = [&](const QString& w) { return w.startsWith(stem); };
        check(slAnd, a + u' ' + b, answerOf(rs, [&](const auto& f) { return hasWord(f, A) && hasWord(f, B); }, either));
        check(slOr, a + u' ' + b, answerOf(rs, [&](const auto& f) { return hasWord(f, A) || hasWord(f, B); }, either));
        check(slNot, a, answerOf(rs, [&](const auto& f) { return !hasWord(f, A); }, first));
        // The rank counts every occurrence of either word, not the phrases: "stone river stone"
        // matches the phrase "stone river" once but ranks 3.
        check(slPhrase, a + u' ' + b, answerOf(rs, [&](const auto& f) { return together(f, A, B, 1, true); }, either));
        check(slNear, a + u' ' + b, answerOf(rs, [&](const auto& f) { return together(f, A, B, 7, false); }, either));
        check(slLike, a, answerOf(rs, [&](const auto& f) { return has(f, sounding); }, sounding));
        check(slAnd, stem.toLower() + u'*', answerOf(rs, [&](const auto& f) { return has(f, stemmed); }, stemmed));
        // The rank counts both words, but a matching record has none of the second, so it comes
        // down to how often the first one stands there.
        check(slExpression, a + QStringLiteral(" and not ") + b,
              answerOf(rs, [&](const auto& f) { return hasWord(f, A) && !hasWord(f, B); }, either));
    }
    return result;
}

}  // namespace fulltext::testing
