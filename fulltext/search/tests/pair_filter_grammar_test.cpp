// Generated phrase searches over records that are edited, saved, killed mid-save and written by
// another program between searches (fixed seed): a phrase search that drops candidates by the
// records' signatures of adjacent word pairs kept beside the word table and answers a plain
// phrase's candidates from the records' word places kept with them
// (fulltext::PairSignatureBuilder, fulltext::CountCache) answers as the search that reads every
// candidate (the word-by-word reading, which a fold procedure equal to the plain upper case
// but not the same function keeps from the signatures and places); it reads far fewer records
// while they are trusted (a phrase with a wildcard word is still read) and every candidate
// while they are not; and after every save, kill, other program's write and build the
// signatures and places kept equal a fresh build's (the index check,
// fulltext::WordTableDifference), so that a save whose log lacks a record's places, or a merge
// that drops the log's, is found even where the search falls back to reading the record.
//
// Grammar drawn from:
// - words: a few short words that stand together often ("for", "an", "the", "it", "s"), in
//   every case mix; accented letters the fold equates (café / CAFÉ, öl / ÖL); a letter outside
//   ASCII whose upper case is ASCII (the long s); digits; two words alike in their first 20
//   characters, the word field's size (so cut to the same word); a word of one letter;
// - between words: spaces and runs of them, each sort of default delimiter (punctuation,
//   apostrophe and hyphen, which split "it's" and "well-known", tab, line breaks), a dash
//   and an emoji outside the ANSI set;
// - records of three fields: a string, a memo and a rich-text memo of one to three lines
//   (read as one run of words), some of them empty or null;
// - queries of 2 to 4 words: runs of a record's words in one field, across two fields, across
//   the lines of the rich text, with words repeated ("a b a", "a a"), words at random, in
//   another case, and with a wildcard word ('*' or '?') in any place; joined by any of the
//   delimiters;
// - between searches: a record's text changed and saved (the updater appends to the log and
//   merges it into the base once it grew), a record added, deleted, or renumbered; a kill of a
//   save (the cache files as they were before it, or its log record cut short); another
//   program's write of the word table; a build of the index.
// Nearness is asked of the same queries too (within 1, 2, 3 or 8 words; answered from the
// places where they settle a candidate, never by the pair signatures).
// Left out: the international fold, a
// parse hook, field handlers and word pairs in the index (each keeps the signatures and places
// from being used or made; the international fold is checked by the large-index case below,
// the others are not drawn), sub-field restrictions and a range on the record table (the
// signatures cover every field: a superset; the places are then not used, which
// record_check_test.cpp's range case holds), and a record table changed by another program
// without the word table (the index is then stale, which the pending count tells: the places
// answer as the index was made, the reading as the record is now).

#include "fulltext/search/tests/search_answer.h"

#include "fulltext/pair_signature.h"
#include "fulltext/search/ts_search.h"
#include "fulltext/table/count_cache.h"
#include "fulltext/table/ts_make.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/table/word_table_build.h"
#include "fulltext/testsupport/index_builder.h"
#include "fulltext/testsupport/indexed_components.h"

#include "platform/db/field.h"
#include "platform/db/table.h"
#include "testsupport/temp_folder.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <map>
#include <memory>
#include <random>

namespace pair_filter_grammar_test {

const QString kTable = QStringLiteral("Notes.DB");
const QString kDict = QStringLiteral("NotesDict.DB");
const QStringList kFields = {QStringLiteral("Title"), QStringLiteral("Body"), QStringLiteral("Rich")};

const QStringList& vocabulary() {
    static const QStringList words = {
        QStringLiteral("for"), QStringLiteral("For"), QStringLiteral("FOR"), QStringLiteral("an"), QStringLiteral("AN"),
        QStringLiteral("the"), QStringLiteral("it"), QStringLiteral("s"), QStringLiteral("it's"), QStringLiteral("now"),
        QStringLiteral("that"), QStringLiteral("caf\u00E9"), QStringLiteral("CAF\u00C9"), QStringLiteral("\u00F6l"),
        QStringLiteral("\u00D6L"), QStringLiteral("\u017Ftar"), QStringLiteral("star"), QStringLiteral("x9"),
        QStringLiteral("2026"), QStringLiteral("well-known"), QStringLiteral("internationalization"),
        QStringLiteral("internationalizations"), QStringLiteral("a")};
    return words;
}

const QStringList& delimiters() {
    static const QStringList marks = {QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("  "),
                                      QStringLiteral(", "), QStringLiteral(".\r\n"), QStringLiteral("\n"),
                                      QStringLiteral("\t"), QStringLiteral("-"), QStringLiteral("'"), QStringLiteral("; "),
                                      QStringLiteral("\u2014"), QStringLiteral(" \U0001F600 "), QStringLiteral("(")};
    return marks;
}

/// A record as drawn: per field (title, body, each rich line) its words.
struct Drawn {
    std::vector<QStringList> runs;
    QString title, body, rich;
    bool richNull = false;
};

class PairFilterGrammar : public testsupport::TempFolder {
protected:
    const QString& pick(const QStringList& from) { return from[int(m_random() % from.size())]; }

    /// A run of up to `most` words joined by delimiters.
    QString drawText(int most, QStringList& words) {
        QString text;
        if (m_random() % 5 == 0) text += pick(delimiters());
        for (int n = int(m_random() % (most + 1)), w = 0; w < n; ++w) {
            if (w > 0) text += pick(delimiters());
            words << pick(vocabulary());
            text += words.back();
        }
        return text;
    }

    Drawn drawRecord() {
        Drawn d;
        QStringList title, body;
        d.title = drawText(4, title);
        d.body = drawText(24, body);
        d.runs = {title, body};
        d.richNull = m_random() % 4 == 0;
        if (!d.richNull) {
            QStringList lines, words;
            for (int n = 1 + int(m_random() % 3); n > 0; --n) lines << drawText(5, words);
            d.rich = fulltext::testing::RichTextOfLines(lines);
            d.runs.push_back(words);  // the lines are one run
        }
        return d;
    }

    void put(db::Table& t, int id, const Drawn& d) {
        t.FieldByName(QStringLiteral("NodeID"))->SetAsInteger(id);
        t.FieldByName(QStringLiteral("Title"))->SetAsString(d.title);
        t.FieldByName(QStringLiteral("Body"))->SetAsString(d.body);
        if (d.richNull) t.FieldByName(QStringLiteral("Rich"))->Clear();
        else t.FieldByName(QStringLiteral("Rich"))->SetAsString(d.rich);
        m_drawn[id] = d;
    }

    void makeTable(int count) {
        db::Table t;
        t.SetDatabaseName(Path());
        t.SetTableName(kTable);
        t.FieldDefs() = {{QStringLiteral("NodeID"), db::FieldType::ftInteger, 0, true},
                         {QStringLiteral("Title"), db::FieldType::ftString, 200, false},
                         {QStringLiteral("Body"), db::FieldType::ftMemo, 0, false},
                         {QStringLiteral("Rich"), db::FieldType::ftFmtMemo, 0, false}};
        t.IndexDefs() = {{QString(), QStringLiteral("NodeID"), db::IndexOption::ixPrimary}};
        t.CreateTable();
        t.Open();
        for (int id = 1; id <= count; ++id) {
            t.Append();
            put(t, id, drawRecord());
            t.Post();
        }
    }

    void build() {
        fulltext::testing::BuildIndex(Path(), kTable, kDict, kFields, [](TtsMake& maker, TtsMakeWordsTableLink& words) {
            if (auto* link = qobject_cast<TtsTextDataSetLink*>(maker.TextLink())) link->OnMinIndex = [](QObject*) { return 0; };
            words.SetWordFieldSize(20);
        });
    }

    /// A phrase of 2 to 4 words: mostly a run of a record's words (within a run, or across the
    /// boundary of two), otherwise drawn words; in another case now and then, with a wildcard
    /// word now and then.
    QString drawQuery() {
        const int length = 2 + int(m_random() % 3);
        QStringList words;
        auto it = m_drawn.begin();
        std::advance(it, m_random() % m_drawn.size());
        const std::vector<QStringList>& runs = it->second.runs;
        switch (m_random() % 6) {
        case 0: {  // across two fields
            const std::size_t f = m_random() % (runs.size() - 1);
            const QStringList& a = runs[f];
            const QStringList& b = runs[f + 1];
            words = a.mid(std::max<qsizetype>(0, a.size() - 1 - qsizetype(m_random() % 2)));
            words += b.mid(0, std::max<qsizetype>(1, length - words.size()));
            break;
        }
        case 1:  // drawn words, one of them repeated
            for (int i = 0; i < length; ++i) words << pick(vocabulary());
            if (m_random() % 2) words << words.front();
            break;
        case 2: {  // a run of a record's words with one repeated in place ("a a b") or after ("a b a")
            const QStringList& run = runs[m_random() % runs.size()];
            if (run.isEmpty()) {
                words << pick(vocabulary()) << pick(vocabulary());
                break;
            }
            const int at = int(m_random() % run.size());
            words = run.mid(at, 2);
            if (m_random() % 2) words.insert(0, words.front());
            else words << words.front();
            break;
        }
        default: {
            const QStringList& run = runs[m_random() % runs.size()];
            if (run.size() < 2) {
                words << pick(vocabulary()) << pick(vocabulary());
                break;
            }
            const int n = std::min<int>(length, int(run.size()));
            words = run.mid(int(m_random() % (run.size() - n + 1)), n);
            break;
        }
        }
        const int mix = int(m_random() % 4);
        for (QString& w : words) {
            if (mix == 1) w = w.toUpper();
            else if (mix == 2) w = w.toLower();
        }
        if (m_random() % 6 == 0) {
            QString& w = words[int(m_random() % words.size())];
            w = m_random() % 2 ? w.left(std::max<qsizetype>(1, w.size() - 1)) + u'*' : u'?' + w.mid(1);
        }
        QString text;
        for (int i = 0; i < words.size(); ++i) {
            if (i > 0) {
                QString mark;
                do mark = pick(delimiters());
                while (mark.contains(u'*') || mark.contains(u'?'));
                text += mark;
            }
            text += words[i];
        }
        return text;
    }

    /// Runs `queries` drawn phrases both ways: the answers are equal; the records read are
    /// added to `filteredReads` and `allReads`.
    void compare(fulltext::testing::IndexedComponents& index, int queries, bool trusted) {
        for (int q = 0; q < queries; ++q) {
            const QString query = drawQuery();
            SCOPED_TRACE(query.toStdString());
            index.searcher.Refresh();
            const int before = index.searchText.RecordCounter();
            const QString filtered = fulltext::testing::SearchAnswer(index.searcher, slPhrase, query);
            const int between = index.searchText.RecordCounter();
            const QString all = fulltext::testing::SearchAnswerWordByWord(index.searcher, slPhrase, query);
            const int after = index.searchText.RecordCounter();
            ASSERT_EQ(filtered, all);
            if (!trusted) {
                EXPECT_EQ(between - before, after - between) << "distrusted signatures dropped a record";
            }
            if (filtered != QStringLiteral("none")) ++m_found;
            (trusted ? m_trustedReads : m_otherReads) += between - before;
            (trusted ? m_trustedAll : m_otherAll) += after - between;
            if (trusted && !query.contains(u'*') && !query.contains(u'?')) {
                m_plainReads += between - before;
                m_plainAll += after - between;
            }
            // the same words for nearness, within a drawn number of words: answered from the
            // places where they settle it, read where a field's end may lie between
            const int nearWord = std::array{1, 2, 3, 8}[m_random() % 4];
            SCOPED_TRACE(nearWord);
            index.searcher.SetNearWord(nearWord);
            index.searcher.Refresh();
            const int nearBefore = index.searchText.RecordCounter();
            const QString nearFiltered = fulltext::testing::SearchAnswer(index.searcher, slNear, query);
            const int nearBetween = index.searchText.RecordCounter();
            const QString nearAll = fulltext::testing::SearchAnswerWordByWord(index.searcher, slNear, query);
            const int nearAfter = index.searchText.RecordCounter();
            index.searcher.SetNearWord(8);
            ASSERT_EQ(nearFiltered, nearAll);
            if (!trusted) {
                EXPECT_EQ(nearBetween - nearBefore, nearAfter - nearBetween) << "distrusted places settled a record";
            }
            if (nearFiltered != QStringLiteral("none")) ++m_nearFound;
            (trusted ? m_nearTrustedReads : m_nearOtherReads) += nearBetween - nearBefore;
            (trusted ? m_nearTrustedAll : m_nearOtherAll) += nearAfter - nearBetween;
        }
    }

    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void write(const QString& path, const QByteArray& bytes, bool exists) {
        QFile::remove(path);
        if (!exists) return;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    std::mt19937 m_random{1512026};
    std::map<int, Drawn> m_drawn;
    int m_found = 0;
    qint64 m_trustedReads = 0, m_trustedAll = 0, m_otherReads = 0, m_otherAll = 0;
    /// The same for trusted phrases without a wildcard word.
    qint64 m_plainReads = 0, m_plainAll = 0;
    /// The same for nearness.
    int m_nearFound = 0;
    qint64 m_nearTrustedReads = 0, m_nearTrustedAll = 0, m_nearOtherReads = 0, m_nearOtherAll = 0;
};

TEST_F(PairFilterGrammar, phrases_answer_alike_with_and_without_the_pair_signatures_through_saves_kills_and_other_writes) {
    makeTable(60);
    build();
    const QString dictPath = Path() + u'/' + kDict;
    const QString basePath = fulltext::CountCache::PathFor(dictPath);
    const QString logPath = fulltext::CountCache::LogPathFor(dictPath);
    auto index = std::make_unique<fulltext::testing::IndexedComponents>(Path(), kTable, kDict);
    bool trusted = true;
    int nextId = 61, saves = 0, kills = 0, others = 0, builds = 0, merges = 0;
    compare(*index, 30, trusted);
    for (int step = 0; step < 120 && !HasFatalFailure(); ++step) {
        SCOPED_TRACE(step);
        const QByteArray baseBefore = read(basePath), logBefore = read(logPath);
        const bool logExisted = QFile::exists(logPath);
        db::Table& t = index->table;
        const int action = int(m_random() % 20);
        if (action < 12) {  // a record's text changed and saved
            auto it = m_drawn.begin();
            std::advance(it, m_random() % m_drawn.size());
            const int id = it->first;
            ASSERT_TRUE(t.FindKey({id}));
            t.Edit();
            put(t, id, drawRecord());
            t.Post();
            ++saves;
        } else if (action < 14) {  // a record added
            t.Append();
            put(t, nextId++, drawRecord());
            t.Post();
            ++saves;
        } else if (action < 15 && m_drawn.size() > 20) {  // a record deleted
            auto it = m_drawn.begin();
            std::advance(it, m_random() % m_drawn.size());
            ASSERT_TRUE(t.FindKey({it->first}));
            t.Delete();
            m_drawn.erase(it);
            ++saves;
        } else if (action < 16) {  // a record renumbered
            auto it = m_drawn.begin();
            std::advance(it, m_random() % m_drawn.size());
            ASSERT_TRUE(t.FindKey({it->first}));
            const Drawn d = it->second;
            m_drawn.erase(it);
            t.Edit();
            put(t, nextId++, d);
            t.Post();
            ++saves;
        } else if (action < 18) {  // a save killed before its cache write was whole
            auto it = m_drawn.begin();
            std::advance(it, m_random() % m_drawn.size());
            ASSERT_TRUE(t.FindKey({it->first}));
            t.Edit();
            put(t, it->first, drawRecord());
            t.Post();
            index.reset();
            const QByteArray logAfter = read(logPath);
            if (m_random() % 2 && logAfter.size() > logBefore.size() && logAfter.startsWith(logBefore)) {
                const qsizetype cut = logBefore.size() + qsizetype(m_random() % (logAfter.size() - logBefore.size()));
                write(logPath, logAfter.left(cut), logExisted || cut > 0);
            } else {
                write(basePath, baseBefore, !baseBefore.isEmpty());
                write(logPath, logBefore, logExisted);
            }
            index = std::make_unique<fulltext::testing::IndexedComponents>(Path(), kTable, kDict);
            trusted = false;
            ++kills;
        } else if (action < 19) {  // another program writes the word table
            index.reset();
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(dictPath).constData(), &other), SQLITE_OK);
            const QByteArray touch = "UPDATE \"" + kDict.toUtf8() + "\" SET tsWord = tsWord WHERE tsWord = 'FOR'";
            EXPECT_EQ(sqlite3_exec(other, touch.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(other);
            index = std::make_unique<fulltext::testing::IndexedComponents>(Path(), kTable, kDict);
            trusted = false;
            ++others;
        } else {  // the index built again
            index.reset();
            build();
            index = std::make_unique<fulltext::testing::IndexedComponents>(Path(), kTable, kDict);
            trusted = true;
            ++builds;
        }
        if (trusted && !baseBefore.isEmpty() && read(basePath) != baseBefore && action < 16) ++merges;
        compare(*index, 6, trusted);
        // the signatures and places kept, where trusted, are a fresh build's
        index.reset();
        ASSERT_EQ(fulltext::WordTableDifference(Path(), kTable, kDict, kFields, 0), QString());
        index = std::make_unique<fulltext::testing::IndexedComponents>(Path(), kTable, kDict);
    }
    // every kind of step was taken, and the comparison is not of empty answers
    EXPECT_GT(saves, 50);
    EXPECT_GT(merges, 0);
    EXPECT_GT(kills, 2);
    EXPECT_GT(others, 1);
    EXPECT_GT(builds, 1);
    EXPECT_GT(m_found, 200);
    // trusted signatures leave records unread, and trusted places every candidate of a phrase
    // without a wildcard word; distrusted ones none
    EXPECT_LT(m_trustedReads * 2, m_trustedAll) << m_trustedReads << " of " << m_trustedAll;
    EXPECT_EQ(m_plainReads, 0);
    EXPECT_GT(m_plainAll, 1000);
    EXPECT_EQ(m_otherReads, m_otherAll);
    EXPECT_GT(m_otherAll, 0);
    // nearness: answers found, trusted places leave candidates unread (the drawn runs of a
    // record's words are mostly answers, which are read where their places are not
    // consecutive), distrusted none
    EXPECT_GT(m_nearFound, 200);
    EXPECT_LT(m_nearTrustedReads * 4, m_nearTrustedAll * 3) << m_nearTrustedReads << " of " << m_nearTrustedAll;
    EXPECT_EQ(m_nearOtherReads, m_nearOtherAll);
    EXPECT_GT(m_nearOtherAll, 0);
}

// The index check compares the signatures kept with a fresh build's: the signatures made here
// from the records' words equal the build's, and a signature that differs, one missing and one
// for a record that does not exist are each found.
class PairSignatureCheck : public testsupport::TempFolder {};

TEST_F(PairSignatureCheck, the_index_check_finds_trusted_pair_signatures_that_differ_from_a_fresh_build) {
    const QStringList texts = {QStringLiteral("harbour tide"), QStringLiteral("stone river bank"), QStringLiteral("Tide, stone")};
    fulltext::testing::CreateNotesTable(Path(), kTable, texts);
    const auto build = [&] {
        fulltext::testing::BuildIndex(Path(), kTable, kDict, {QStringLiteral("Body")}, [](TtsMake& maker, TtsMakeWordsTableLink& words) {
            if (auto* link = qobject_cast<TtsTextDataSetLink*>(maker.TextLink())) link->OnMinIndex = [](QObject*) { return 0; };
            words.SetWordFieldSize(20);
        });
    };
    build();
    const QString dictPath = Path() + u'/' + kDict;
    const auto difference = [&] { return fulltext::WordTableDifference(Path(), kTable, kDict, {QStringLiteral("Body")}, 0); };
    EXPECT_EQ(difference(), QString());
    const auto signatures = [&] {
        fulltext::PairSignatures pairs;
        pairs.rules = fulltext::PairRules(TtsEngine::DefaultWordDelims(), 20);
        for (int i = 0; i < texts.size(); ++i) {
            fulltext::PairSignatureBuilder builder;
            for (const QString& w : texts[i].toUpper().split(QRegularExpression(QStringLiteral("[ ,]+")))) builder.Word(w);
            pairs.Add(i + 1, builder.Take());
        }
        return pairs;
    };
    const auto rebuiltWith = [&](const fulltext::PairSignatures& pairs) {
        QHash<QString, std::vector<std::pair<int, int>>> noRepeats;
        fulltext::CountCache::Rebuild(dictPath, noRepeats, pairs);
        return difference();
    };
    EXPECT_EQ(rebuiltWith(signatures()), QString());
    fulltext::PairSignatures changed = signatures();
    changed.bytes[int(changed.ends[0])] = char(changed.bytes[int(changed.ends[0])] ^ 0x10);  // record 2's first byte
    const QString sigs = rebuiltWith(changed);
    EXPECT_TRUE(sigs.startsWith(QStringLiteral("The word pairs kept beside \"NotesDict.DB\" give record 2 the signature "))) << sigs.toStdString();
    fulltext::PairSignatures missing = signatures();
    missing.records.pop_back();
    missing.ends.pop_back();
    missing.bytes.truncate(qsizetype(missing.ends.back()));
    EXPECT_EQ(rebuiltWith(missing), QStringLiteral("The word pairs kept beside \"NotesDict.DB\" have no signature for record 3."));
    fulltext::PairSignatures extra = signatures();
    extra.Add(9, QByteArray(1, '\x01'));
    EXPECT_EQ(rebuiltWith(extra),
              QStringLiteral("The word pairs kept beside \"NotesDict.DB\" hold a signature for record 9, which no record has."));
    // signatures made by other rules are not compared: no search reads them
    fulltext::PairSignatures other = changed;
    other.rules = fulltext::PairRules(QStringLiteral(" ,"), 20);
    EXPECT_EQ(rebuiltWith(other), QString());
}

// A search reads the signatures of a large index in runs of entries found through sampled
// records and in blocks of the file: every record, those at the runs' edges (128 entries a
// run) included, answers as when every candidate is read.
TEST_F(PairSignatureCheck, signatures_are_found_at_every_record_of_a_large_index) {
    QStringList texts;
    for (int i = 0; i < 1600; ++i)
        texts << QStringLiteral("alpha%1 beta%2 gamma, beta%3").arg(i % 5).arg(i % 7).arg(i % 4) + (i % 97 == 0 ? QStringLiteral(" zeta eta") : QString());
    fulltext::testing::CreateNotesTable(Path(), kTable, texts);
    fulltext::testing::BuildIndex(Path(), kTable, kDict, {QStringLiteral("Body")}, [](TtsMake& maker, TtsMakeWordsTableLink&) {
        if (auto* link = qobject_cast<TtsTextDataSetLink*>(maker.TextLink())) link->OnMinIndex = [](QObject*) { return 0; };
    });
    fulltext::testing::IndexedComponents index(Path(), kTable, kDict);
    qint64 filteredReads = 0, allReads = 0;
    // each phrase's words stand together in many records and next to each other in some
    for (const QString& query : {QStringLiteral("gamma beta1"), QStringLiteral("alpha1 beta2"), QStringLiteral("alpha3 beta0 gamma"),
                                 QStringLiteral("zeta eta"), QStringLiteral("beta2 gamma beta3")}) {
        SCOPED_TRACE(query.toStdString());
        const int before = index.searchText.RecordCounter();
        const QString filtered = fulltext::testing::SearchAnswer(index.searcher, slPhrase, query);
        const int between = index.searchText.RecordCounter();
        EXPECT_EQ(filtered, fulltext::testing::SearchAnswerWordByWord(index.searcher, slPhrase, query));
        EXPECT_NE(filtered, QStringLiteral("none"));
        filteredReads += between - before;
        allReads += index.searchText.RecordCounter() - between;
    }
    EXPECT_LT(filteredReads * 4, allReads * 3) << filteredReads << " of " << allReads;
    // the international fold compares words the signatures were not made from: every
    // candidate is read
    index.searcher.SetInternational(true);
    const int before = index.searchText.RecordCounter();
    const QString folded = fulltext::testing::SearchAnswer(index.searcher, slPhrase, QStringLiteral("gamma beta1"));
    const int between = index.searchText.RecordCounter();
    EXPECT_EQ(folded, fulltext::testing::SearchAnswerWordByWord(index.searcher, slPhrase, QStringLiteral("gamma beta1")));
    EXPECT_EQ(between - before, index.searchText.RecordCounter() - between);
}

}  // namespace pair_filter_grammar_test
