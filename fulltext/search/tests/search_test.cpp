/*
 * Runs searches over small tables held in memory and compares the answers, written as text, with
 * fixed record numbers or with a second way of working them out. The Search fixture loads
 * records.txt, builds a word table from those records and ties both to one searcher; a test that
 * needs other indexing options builds all three again. Most tests then go through run, which turns
 * matches and engine errors alike into a string such as "10 25", "none" or "error 30498". The
 * ranking and empty-table tests at the end make their own records instead and look at ranks, hit
 * counts and navigation.
 */
#include "fulltext/search/ts_search.h"
#include "fulltext/search/tests/search_answer.h"

#include "fulltext/char_rules.h"
#include "fulltext/testsupport/memory_index.h"
#include "fulltext/ts_cache.h"
#include "fulltext/errors.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include "test_paths.h"

using fulltext::testing::MemoryRecords;
using fulltext::testing::MemoryWordTable;

namespace {

// Blank lines and lines that start with # come back as empty strings rather than being dropped, so
// index i is still line i + 1 of the file; the corpus test relies on that to name the failing
// line. Other lines are returned untrimmed.
QStringList readDataLines(const QString& name) {
    QFile f(QStringLiteral(TEST_DATA_DIR "/") + name);
    // A failed open is only recorded as a failure here; the function goes on and returns whatever
    // it can read.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << f.fileName().toStdString();
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QStringList lines;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        lines << (line.trimmed().isEmpty() || line.startsWith(u'#') ? QString() : line);
    }
    return lines;
}

/// The fixture: the records of records.txt, their word table and a searcher over both.
class Search : public ::testing::Test {
protected:
    void SetUp() override { build({}); }

    // Replaces the whole fixture, so anything set on the earlier searcher and any counts of the
    // earlier tables are gone. Tests that change indexing options must call this before they set
    // anything on the searcher.
    void build(const MemoryWordTable::Options& options) {
        // The searcher is replaced first because the old one still points at the old records and
        // word table, which the next two lines destroy.
        searcher = std::make_unique<TtsSearch>();
        words = std::make_unique<MemoryWordTable>();
        records = std::make_unique<MemoryRecords>();
        for (const QString& line : readDataLines(QStringLiteral("records.txt"))) {
            if (line.isEmpty()) continue;
            // A line is the record number and then its fields, parted by " | ": "12 | red | blue"
            // becomes record 12 with the fields "red" and "blue".
            const QStringList parts = line.split(QLatin1String(" | "));
            QStringList fields = parts.mid(1);
            records->Add(parts[0].trimmed().toInt(), fields);
        }
        words->Build(*records, options);
        searcher->SetTextLink(records.get());
        searcher->SetWordsLink(words.get());
        // These three settings must agree with the options the word table was built with, so that
        // the query is split and filtered as the records were. The reverse and like options are
        // given to the table alone.
        searcher->SetWordPairs(options.wordPairs);
        searcher->SetMinWordLen(options.minWordLen);
        searcher->SetOmitList(options.omit);
    }

    /// Runs a search and answers its matching record indexes, "none", or "error N".
    QString run(TSearchLogic logic, const QString& query) {
        // Only the logic and the query are set for each run; other settings, such as the near word
        // or the search options, carry over from the run before.
        return fulltext::testing::SearchAnswer(*searcher, logic, query);
    }
    QString matches() const { return fulltext::testing::MatchedRecords(*searcher); }

    // The searcher holds plain pointers to the other two. Members are destroyed in reverse order
    // of declaration, so it must stay declared last to go first.
    std::unique_ptr<MemoryRecords> records;
    std::unique_ptr<MemoryWordTable> words;
    std::unique_ptr<TtsSearch> searcher;
};

// The keys are the words that open each line of search_cases.txt; a new logic needs an entry here
// before the corpus can use it.
const std::map<QString, TSearchLogic>& logicNames() {
    static const std::map<QString, TSearchLogic> names{
        {"and", slAnd},         {"or", slOr},        {"not", slNot},   {"phrase", slPhrase}, {"near", slNear},
        {"like", slLike},       {"expression", slExpression}, {"smart", slSmart}};
    return names;
}

}  // namespace

TEST_F(Search, answers_every_case_of_the_corpus_with_its_records) {
    const QStringList lines = readDataLines(QStringLiteral("search_cases.txt"));
    int cases = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        // A line reads "logic query => answer". The last arrow is taken, so a query may hold an
        // arrow itself.
        const qsizetype arrow = lines[i].lastIndexOf(QLatin1String(" => "));
        const QString left = lines[i].left(arrow);
        const qsizetype space = left.indexOf(u' ');
        // "and red blue" splits at the first space into the logic "and" and the query "red blue";
        // a logic with nothing after it stands for an empty query.
        const QString logic = space < 0 ? left : left.left(space);
        const QString query = space < 0 ? QString() : left.mid(space + 1);
        SCOPED_TRACE(QStringLiteral("line %1: %2").arg(i + 1).arg(lines[i]).toStdString());
        // Stops at an unknown logic name, since at() below would throw on it. The 4 in the next
        // line is the length of " => ".
        ASSERT_TRUE(logicNames().count(logic));
        EXPECT_EQ(run(logicNames().at(logic), query).toStdString(), lines[i].mid(arrow + 4).toStdString());
        ++cases;
    }
    // Keeps the test from passing when the file is missing or nearly empty and the loop checks
    // little or nothing.
    EXPECT_GT(cases, 30);
}

// An independent evaluation: every record's words by a plain split, and the expression
// evaluated with AND and OR binding from the left at equal precedence.
namespace {

// A Word node uses only word, Not uses only left, and And and Or need both children; evaluate
// follows these pointers without checking them.
struct Node {
    enum Kind { Word, And, Or, Not } kind = Word;
    QString word;
    std::unique_ptr<Node> left, right;
};

// Builds a random tree and writes the same expression into text, replacing what was there. Depth
// limits how far parentheses nest: each nested call gets one less, and at 0 operands are single
// words, perhaps negated.
std::unique_ptr<Node> randomExpression(QRandomGenerator& rng, const QStringList& vocabulary, int depth,
                                       QString& text) {
    // The tree keeps the word in upper case, as the record sets hold it, while the query text gets
    // it in lower case, so the search has to fold it. About one word in five is negated.
    auto leaf = [&](QString& t) {
        auto n = std::make_unique<Node>();
        n->word = vocabulary[int(rng.bounded(vocabulary.size()))];
        t = n->word.toLower();
        if (rng.bounded(5) == 0) {
            auto notNode = std::make_unique<Node>();
            notNode->kind = Node::Not;
            notNode->left = std::move(n);
            t = QStringLiteral("not ") + t;
            return notNode;
        }
        return n;
    };
    // While depth remains, about one operand in three is a parenthesised expression, and a quarter
    // of those are negated as a whole. The parentheses in the text are what tells the parser about
    // the nesting that the tree already has.
    auto operand = [&](QString& t) -> std::unique_ptr<Node> {
        if (depth > 0 && rng.bounded(3) == 0) {
            QString inner;
            auto n = randomExpression(rng, vocabulary, depth - 1, inner);
            if (rng.bounded(4) == 0) {
                auto notNode = std::make_unique<Node>();
                notNode->kind = Node::Not;
                notNode->left = std::move(n);
                t = QStringLiteral("not (") + inner + QLatin1Char(')');
                return notNode;
            }
            t = QLatin1Char('(') + inner + QLatin1Char(')');
            return n;
        }
        return leaf(t);
    };
    std::unique_ptr<Node> tree = operand(text);
    const int more = int(rng.bounded(4));
    // Each new operator takes the whole tree so far as its left child, while the text gets no
    // parentheses. So "a or b AND c" is the tree (a or b) AND c, which the engine matches only if
    // it gives both operators equal precedence.
    for (int i = 0; i < more; ++i) {
        auto n = std::make_unique<Node>();
        n->kind = rng.bounded(2) ? Node::And : Node::Or;
        QString t;
        n->left = std::move(tree);
        n->right = operand(t);
        // One operator is written in upper case and the other in lower case, so both spellings
        // reach the parser.
        text += (n->kind == Node::And ? QStringLiteral(" AND ") : QStringLiteral(" or ")) + t;
        tree = std::move(n);
    }
    return tree;
}

// Expects recordWords in upper case, like the words in the tree; no folding happens here.
bool evaluate(const Node& n, const std::set<QString>& recordWords) {
    switch (n.kind) {
    case Node::Word: return recordWords.count(n.word) > 0;
    case Node::Not: return !evaluate(*n.left, recordWords);
    case Node::And: return evaluate(*n.left, recordWords) && evaluate(*n.right, recordWords);
    case Node::Or: return evaluate(*n.left, recordWords) || evaluate(*n.right, recordWords);
    }
    return false;
}

}  // namespace

TEST_F(Search, random_boolean_expressions_match_a_plain_scan_of_every_record) {
    std::map<int, std::set<QString>> recordWords;
    // With Unicode properties on, \w also covers letters outside ASCII, so an accented word is not
    // split at its accent.
    static const QRegularExpression splitter(QStringLiteral("[^\\w]+"), QRegularExpression::UseUnicodePropertiesOption);
    std::map<QString, int> frequency;
    for (const auto& [index, fields] : records->Records()) {
        for (const QString& f : fields)
            for (const QString& w : f.toUpper().split(splitter, Qt::SkipEmptyParts)) recordWords[index].insert(w);
        // Counts the records that hold a word, not its occurrences, because the words are in a
        // set. Indexing the map also creates an empty set for a record without words, so such a
        // record still counts as a match for a negated word.
        for (const QString& w : recordWords[index]) ++frequency[w];
    }
    QStringList vocabulary{QStringLiteral("ABSENT")};
    // Words found in one record only are left out, and so are the default tokens, which the query
    // parser would take for operators instead of words.
    for (const auto& [w, count] : frequency)
        if (count >= 2 && !fulltext::DefaultTokens().contains(w.toLower())) vocabulary << w;
    ASSERT_GT(vocabulary.size(), 10);

    // The fixed seed repeats the same 400 expressions on each run, so a failure can be reproduced.
    QRandomGenerator rng(20261210);
    for (int round = 0; round < 400; ++round) {
        QString text;
        const std::unique_ptr<Node> tree = randomExpression(rng, vocabulary, 2, text);
        QStringList expected;
        // The map is walked in ascending record number, the order in which the matches are listed,
        // so the two strings can be compared directly.
        for (const auto& [index, ws] : recordWords)
            if (evaluate(*tree, ws)) expected << QString::number(index);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(run(slExpression, text).toStdString(),
                  (expected.isEmpty() ? QStringLiteral("none") : expected.join(u' ')).toStdString());
    }
}

// The text link is checked before the words link: with neither set the error is 30489, and with
// only the text link set it is 30490.
TEST_F(Search, a_search_without_links_raises_the_engine_errors) {
    TtsSearch lone;
    lone.SetSearchFor(QStringLiteral("red"));
    try {
        lone.Execute();
        FAIL();
    } catch (const ETessick& e) {
        EXPECT_EQ(e.ErrorCode(), 30489);
    }
    lone.SetTextLink(records.get());
    try {
        lone.Execute();
        FAIL();
    } catch (const ETessick& e) {
        EXPECT_EQ(e.ErrorCode(), 30490);
    }
    // The search state must be left again even though Execute ended by throwing.
    EXPECT_FALSE(lone.States().Contains(TEngineState::esSearch));
}

TEST_F(Search, omitted_and_short_words_are_ignored_without_emptying_other_operands) {
    MemoryWordTable::Options options;
    options.omit = QStringList{"the", "of", "and"};
    options.minWordLen = 2;
    build(options);
    struct Row {
        TSearchLogic logic;
        const char* query;
        const char* expected;
    };
    // An ignored word drops out of its operator instead of counting as an empty set: "the red"
    // answers as "red", and "whale or the" as "whale". When nothing is left, the answer is "none",
    // except under slNot, which then gives every record listed here.
    static const Row rows[] = {
        {slAnd, "the of", "none"},
        {slOr, "the", "none"},
        {slNot, "the of", "10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 27"},
        {slAnd, "the red", "10 12 16 22 25"},
        {slAnd, "a b", "none"},
        {slPhrase, "lazy the dog", "none"},
        {slExpression, "the and of", "none"},
        {slExpression, "(the or of) and whale", "11"},
        {slExpression, "whale or the", "11"},
        {slExpression, "(red and blue) or the", "12"},
        {slExpression, "(red or whale) and (the or of)", "10 11 12 16 22 25"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.query);
        EXPECT_EQ(run(r.logic, QString::fromUtf8(r.query)).toStdString(), r.expected);
    }
}

TEST_F(Search, an_omitted_operand_leaves_a_result_that_not_still_inverts) {
    MemoryWordTable::Options options;
    options.omit = QStringList{"the", "of"};
    // For "not (not red and the)", dropping "the" leaves not (not red), which is red. Were "the"
    // taken as an empty set, the and would be empty and the outer not would return every record.
    build(options);
    // each expression answers as the one beside it with the omitted operands taken out
    static const std::pair<const char*, const char*> rows[] = {
        {"not (not red and the)", "red"},
        {"not (not (not red and the))", "not red"},
        {"not (not red or the)", "red"},
        {"not ((red or whale) and (the or of))", "not (red or whale)"},
        {"not (not ((red or whale) and (the or of)))", "red or whale"},
        {"not (red and the)", "not red"},
    };
    for (const auto& [query, same] : rows) {
        SCOPED_TRACE(query);
        const std::string expected = run(slExpression, QString::fromUtf8(same)).toStdString();
        // Rules out a pair that agrees only because both sides find nothing.
        EXPECT_NE(expected, "none");
        EXPECT_EQ(run(slExpression, QString::fromUtf8(query)).toStdString(), expected);
    }
}

TEST_F(Search, prefix_scans_stop_early_and_suffix_scans_use_the_reversed_words) {
    EXPECT_EQ(run(slAnd, QStringLiteral("comp*")), "14 15 16 22 27");
    // The words are sorted, so a scan for a fixed beginning can stop at the first word past it.
    EXPECT_LT(words->RowsVisited(), 10);
    EXPECT_EQ(searcher->QueryWords(), (QStringList{"COMPUTATION", "COMPUTE", "COMPUTER", "COMPUTERS"}));

    // RowsVisited keeps adding up over searches, so the second scan is measured as a difference.
    const int before = words->RowsVisited();
    EXPECT_EQ(run(slAnd, QStringLiteral("*tion")), "13 15 16 27");
    EXPECT_LT(words->RowsVisited() - before, 10);

    MemoryWordTable::Options noReverse;
    noReverse.reverse = false;
    build(noReverse);
    EXPECT_EQ(run(slAnd, QStringLiteral("*tion")), "13 15 16 27");
    // Without reversed words a suffix can only be found by looking at each word. The count starts
    // afresh here because build made a new table.
    EXPECT_GE(words->RowsVisited(), words->WordCount());

    MemoryWordTable::Options pairs = noReverse;
    pairs.wordPairs = true;
    build(pairs);
    // With word pairs in the table and no reversed words, a suffix search is refused with an
    // error, while a prefix search still works.
    EXPECT_EQ(run(slAnd, QStringLiteral("*tion")), "error 30504");
    EXPECT_EQ(run(slAnd, QStringLiteral("comp*")), "14 15 16 22 27");

    MemoryWordTable::Options noLike;
    noLike.like = false;
    build(noLike);
    EXPECT_EQ(run(slLike, QStringLiteral("smith")), "error 30483");
}

TEST_F(Search, word_pairs_answer_two_word_phrases_without_reading_records) {
    MemoryWordTable::Options pairs;
    pairs.wordPairs = true;
    build(pairs);
    // Two words are a single entry in the pair index, so the answer comes from the word table and
    // no record is read.
    EXPECT_EQ(run(slPhrase, QStringLiteral("lazy dog")), "10 25");
    EXPECT_EQ(records->RecordsRead(), 0);
    // Three words give two pairs, "red fox" and "fox jumps". A record may hold both in separate
    // places, so the text has to be read to confirm the phrase.
    EXPECT_EQ(run(slPhrase, QStringLiteral("red fox jumps")), "10");
    EXPECT_GT(records->RecordsRead(), 0);
    const int read = records->RecordsRead();
    // The lazy option accepts the pairs as they are, so the number of records read does not move.
    searcher->SetSearchOptions(soLazyPhrase);
    EXPECT_EQ(run(slPhrase, QStringLiteral("red fox jumps")), "10");
    EXPECT_EQ(records->RecordsRead(), read);
}

TEST_F(Search, near_word_counts_the_distance_and_international_ignores_accents) {
    // Zero is not kept as a distance; it gives the value 8.
    searcher->SetNearWord(0);
    EXPECT_EQ(searcher->NearWord(), 8);
    searcher->SetNearWord(7);
    EXPECT_EQ(run(slNear, QStringLiteral("alpha beta")), "none");
    searcher->SetNearWord(9);
    EXPECT_EQ(run(slNear, QStringLiteral("alpha beta")), "17 18");

    EXPECT_EQ(run(slAnd, QStringLiteral("cafe")), "none");
    // The setting takes effect on the word table already built, with no new build, and holds for
    // whole words, prefixes and the check of a phrase against the text.
    searcher->SetInternational(true);
    EXPECT_EQ(run(slAnd, QStringLiteral("cafe")), "24");
    EXPECT_EQ(run(slAnd, QStringLiteral("caf*")), "24");
    EXPECT_EQ(run(slPhrase, QStringLiteral("and cafe are")), "24");
}

TEST_F(Search, expression_errors_keep_the_position_and_smart_restores_its_logic) {
    EXPECT_EQ(run(slExpression, QStringLiteral("red blue")), "error 30498");
    // Positions count from 1: in "red blue" the 5th character is the b, where an operator was
    // expected.
    EXPECT_EQ(searcher->ErrorPosition(), 5);
    EXPECT_FALSE(searcher->ErrorHadOperator());
    EXPECT_EQ(run(slExpression, QStringLiteral("  (red and blue")), "error 30485");
    // Leading blanks are not counted. "(red and blue" has 13 characters, so 14 is the place just
    // past the end, where the closing parenthesis is missing.
    EXPECT_EQ(searcher->ErrorPosition(), 14);
    EXPECT_TRUE(searcher->ErrorHadOperator());
    // Smart logic first reads the query as an expression. That fails here, and the answer is the
    // one "red and blue" gives, yet the error position of the failed attempt stays readable and
    // the logic is still slSmart afterwards.
    EXPECT_EQ(run(slSmart, QStringLiteral("red blue")), "12");
    EXPECT_EQ(searcher->SearchLogic(), slSmart);
    EXPECT_EQ(searcher->ErrorPosition(), 5);
    EXPECT_EQ(run(slSmart, QStringLiteral("red or blue")), "10 11 12 16 21 22 25 27");
    EXPECT_EQ(searcher->ErrorPosition(), 0);
}

TEST_F(Search, replaced_tokens_and_previewed_words_change_what_is_searched) {
    searcher->SetTokens({"und", "oder", "nicht", "wie", "nahe"});
    EXPECT_EQ(run(slExpression, QStringLiteral("red und blue")), "12");
    // Once the tokens are replaced, "and" is no longer an operator, so the query fails like one
    // with words side by side. The empty list below brings the default tokens back.
    EXPECT_EQ(run(slExpression, QStringLiteral("red and blue")), "error 30498");
    searcher->SetTokens({});
    EXPECT_EQ(run(slExpression, QStringLiteral("red and blue")), "12");

    // The handler gets each word already in upper case and may rewrite it in place, so "scarlet
    // barn" is searched as RED and BARN.
    searcher->OnPreviewWord = [](QObject*, QString& w) {
        if (w == QLatin1String("SCARLET")) w = QStringLiteral("RED");
    };
    EXPECT_EQ(run(slAnd, QStringLiteral("scarlet barn")), "25");
}

TEST(SearchRanking, the_rank_list_holds_at_most_eight_thousand_matches) {
    MemoryRecords records;
    // Every third record holds the word twice and the others once, so just two ranks occur, 2 and
    // 1.
    for (int i = 1; i <= 10000; ++i)
        records.Add(i, {i % 3 == 0 ? QStringLiteral("common word common") : QStringLiteral("common word")});
    MemoryWordTable words;
    words.Build(records, {});
    TtsSearch searcher;
    searcher.SetTextLink(&records);
    searcher.SetWordsLink(&words);
    searcher.SetRankMode(rmCount);
    searcher.SetSearchFor(QStringLiteral("common"));
    searcher.Execute();
    ASSERT_EQ(searcher.MatchCount(), 10000);
    const std::vector<TRankEntry>& list = searcher.RankList();
    ASSERT_EQ(list.size(), 8000u);
    // The first 8000 records in record order are ranked; those with the word twice come first.
    EXPECT_EQ(list.front().record, 3);
    EXPECT_EQ(list.front().rank, 2);
    // Among the first 8000 records 2666 are multiples of 3, the last being 7998, so they fill
    // indexes 0 to 2665. Index 2666 then starts the records of rank 1, in record order.
    EXPECT_EQ(list[2665].record, 7998);
    EXPECT_EQ(list[2666].record, 1);
    EXPECT_EQ(list.back().record, 8000);
    // The percentage is relative to the highest rank: 1 out of 2 is 50.
    EXPECT_EQ(list.back().percent, 50);
    ASSERT_TRUE(searcher.Navigate(TtsNavSearch::navLast));
    EXPECT_EQ(records.RecordIndex(), 8000);
    // A step past the end fails without losing the place, so the step back below lands on the
    // entry before the last.
    EXPECT_FALSE(searcher.Navigate(TtsNavSearch::navNext));
    ASSERT_TRUE(searcher.Navigate(TtsNavSearch::navPrior));
    EXPECT_EQ(records.RecordIndex(), 7999);

    // In natural order navigation follows the matches themselves and not the rank list, so it also
    // reaches the records beyond the 8000 ranked ones.
    searcher.SetSearchOptions(soNavNatural);
    ASSERT_TRUE(searcher.Navigate(TtsNavSearch::navLast));
    EXPECT_EQ(records.RecordIndex(), 10000);
}

// A record's hit count is counted straight from its text when the engine splits and folds
// as it does by default, folding only the words that can be query words; a fold routine of
// the caller's own makes it split every word as before. Both must count alike.
TEST(SearchRanking, hit_counts_read_straight_from_the_text_equal_word_by_word_counts) {
    const QString longWord = QString(45, u'q');  // cut to 40 characters when split
    MemoryRecords records;
    const QStringList texts = {
        QStringLiteral("Apple apple APPLE pie"),
        QStringLiteral("pineapple, apple-pie; apple.pie (apple)"),
        QStringLiteral("\u00C9t\u00E9 \u00E9t\u00E9 apple \u00E9T\u00C9"),
        QStringLiteral("apple \U0001F600 apple"),           // a surrogate pair between words
        QStringLiteral("apple") + QChar(0xDC00) + QStringLiteral("apple"),  // an unpaired low surrogate
        longWord + QStringLiteral(" apple ") + longWord.left(40),
        QStringLiteral("pie pie pie 42 apple42 apple"),
    };
    // The second field adds one "apple" to each record, so a count that stopped after the first
    // field would come out one too low.
    for (int i = 0; i < texts.size(); ++i) records.Add(i + 1, {texts[i], QStringLiteral("second field apple")});
    MemoryWordTable words;
    words.Build(records, {});

    // Runs the query with a new searcher and returns the rank of each matching record. Keying by
    // record number makes two runs comparable whatever order navigation visits them in.
    auto ranks = [&](const QString& query, bool ownFold, bool weighted) {
        TtsSearch searcher;
        searcher.SetTextLink(&records);
        searcher.SetWordsLink(&words);
        if (ownFold) searcher.FoldProc = [](QChar* text, qsizetype length) { fulltext::UpperInPlace(text, length); };
        if (weighted)
            searcher.OnRankWord = [](QObject*, const QString& word) { return word == QStringLiteral("PIE") ? 3 : 1; };
        searcher.SetSearchLogic(slOr);
        searcher.SetSearchFor(query);
        searcher.Execute();
        std::map<int, int> byRecord;
        for (bool ok = searcher.Navigate(TtsNavSearch::navFirst); ok; ok = searcher.Navigate(TtsNavSearch::navNext))
            byRecord[records.RecordIndex()] = searcher.GetRecordRank();
        return byRecord;
    };
    for (const QString& query : {QStringLiteral("apple"), QStringLiteral("apple pie"), QStringLiteral("\u00E9t\u00E9"),
                                 QStringLiteral("pie 42"), longWord}) {
        for (bool weighted : {false, true}) {
            SCOPED_TRACE(query.toStdString() + (weighted ? " weighted" : ""));
            const auto direct = ranks(query, false, weighted);
            // Two empty maps would be equal too, so the comparison below means something only when
            // there are matches.
            EXPECT_FALSE(direct.empty());
            EXPECT_EQ(direct, ranks(query, true, weighted));
        }
    }
    const auto apple = ranks(QStringLiteral("apple"), false, false);
    EXPECT_EQ(apple.at(1), 4);  // three in the first field, one in the second
    EXPECT_EQ(apple.at(2), 4);  // "pineapple" is another word
    EXPECT_EQ(apple.at(4), 3);
    // The unpaired surrogate ends a word, so the first field counts two apples and not one joined
    // word.
    EXPECT_EQ(apple.at(5), 3);
    // Record 7 has "apple" once in each field, which gives 2, as "apple42" is another word. Its
    // three "pie" weigh 3 each, which gives 9.
    EXPECT_EQ(ranks(QStringLiteral("apple pie"), false, true).at(7), 2 + 9);
}

TEST(SearchEmptyTable, every_logic_answers_no_records_over_an_empty_table) {
    MemoryRecords records;
    MemoryWordTable words;
    words.Build(records, {});
    TtsSearch searcher;
    searcher.SetTextLink(&records);
    searcher.SetWordsLink(&words);
    // With no records there is nothing for slNot to invert either, so it must answer zero matches
    // like the others, and without an error.
    for (TSearchLogic logic : {slAnd, slOr, slNot, slPhrase, slExpression}) {
        SCOPED_TRACE(int(logic));
        searcher.SetSearchLogic(logic);
        searcher.SetSearchFor(QStringLiteral("red or not blue"));
        searcher.Execute();
        EXPECT_EQ(searcher.MatchCount(), 0);
        EXPECT_FALSE(searcher.Navigate(TtsNavSearch::navFirst));
    }
}
