// The word places an index build gathers for the count file (fulltext::PairSignatures::AddPlaces,
// each record's words as the builder met them, looked up by their hash) make the same count
// file, byte for byte, as the places gathered from each record's own encoding of them
// (fulltext::PairSignatureBuilder::TakeBoth, then PairSignatures::AddPositions, which a save's
// log record carries): the same words, each with the same records in the same order and the
// same places, and none kept where a word's records come out of order.
//
// Grammar the generated records are drawn from (fixed seed):
// - words: a vocabulary of 48 words of 0 to 24 UTF-16 units: ASCII capitals and digits, Latin-1
//   and other letters outside ASCII, a CJK unit, lone surrogate halves (units as they come, the
//   builder does not pair them), words that are a prefix of another or differ from it in one
//   unit only;
// - records: 0 to 80 words each, drawn from the vocabulary so that words repeat within a
//   record (a word's places in a record run several) and across records, a field's end between
//   two words at random (Break: a place left out); records ascending with gaps of 1 to 5, the
//   first at a negative number in one round, near INT_MAX in another;
// - the words' hashes: the builder's own, the same cut to their lowest two bits (four hashes:
//   every look-up but a few meets other words first) and all equal (every word a collision).
// Left out: records out of order (the table of cases below), the engine's splitting of a
// record's text into words (the whole build case below reads the words as the engine hands
// them on), and counts of words (the count file's other part, unchanged by where the places
// come from).

#include "fulltext/pair_signature.h"
#include "fulltext/table/count_cache.h"
#include "fulltext/table/ts_make.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/testsupport/index_builder.h"
#include "fulltext/ts_engine.h"

#include "testsupport/temp_folder.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

namespace word_places_gathering_test {

using fulltext::PairSignatureBuilder;
using fulltext::PairSignatures;

/// How the words' hashes are handed to the gathering.
enum class Hashes { Own, TwoBits, AllEqual };

/// A record as drawn: its number and its words, a field's end before each word marked.
struct Record {
    int number = 0;
    std::vector<std::pair<QString, bool>> words;  ///< (word, a field ends before it)
};

std::vector<QString> vocabulary(std::mt19937& random) {
    const std::u16string units = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\u00C9\u00D6\u00C5\u0130\u017F\u4E2D";
    std::vector<QString> words{QString()};
    while (words.size() < 40) {
        QString w;
        for (int n = int(random() % 25); n > 0; --n) w += QChar(units[random() % units.size()]);
        words.push_back(w);
    }
    words.push_back(QStringLiteral("STAR"));
    words.push_back(QStringLiteral("STARS"));
    words.push_back(QStringLiteral("STARR"));
    words.push_back(QStringLiteral("S"));
    words.push_back(QString(QChar(0xD83D)));                    // a lone high surrogate
    words.push_back(QString(QChar(0xDE00)) + QStringLiteral("A"));  // a lone low one
    words.push_back(QString(QChar(0xFFFF)));
    words.push_back(QStringLiteral("STAR") + QChar(0x00C9));
    return words;
}

std::vector<Record> drawRecords(std::mt19937& random, int first, int count) {
    const std::vector<QString> words = vocabulary(random);
    std::vector<Record> records;
    qint64 number = first;
    for (int i = 0; i < count; ++i) {
        Record r;
        r.number = int(number);
        // a few words of the vocabulary a record, so that they repeat in it
        std::vector<int> own;
        for (int k = 1 + int(random() % 6); k > 0; --k) own.push_back(int(random() % words.size()));
        for (int n = int(random() % 81); n > 0; --n) {
            const int word = random() % 3 == 0 ? int(random() % words.size()) : own[random() % own.size()];
            r.words.emplace_back(words[std::size_t(word)], random() % 7 == 0);
        }
        records.push_back(r);
        number += 1 + qint64(random() % 5);
        if (number > INT_MAX) break;
    }
    return records;
}

void feed(PairSignatureBuilder& builder, const Record& r) {
    for (const auto& [word, fieldEnds] : r.words) {
        if (fieldEnds) builder.Break();
        builder.Word(QStringView(word));
    }
}

/// The count file with the records' places gathered from each record's own encoding of them.
QByteArray composedFromEncoding(const std::vector<Record>& records, bool& kept) {
    PairSignatures pairs;
    pairs.rules = 1;
    pairs.withPositions = true;
    PairSignatureBuilder builder;
    for (const Record& r : records) {
        feed(builder, r);
        auto [signature, positions] = builder.TakeBoth();
        pairs.Add(r.number, signature);
        pairs.AddPositions(r.number, positions);
    }
    kept = pairs.withPositions;
    return fulltext::CountCache::Compose(QByteArray("stamp"), {}, &pairs);
}

/// The same with the places gathered from the builder's words as met.
QByteArray composedFromWords(const std::vector<Record>& records, Hashes hashes, bool& kept) {
    PairSignatures pairs;
    pairs.rules = 1;
    pairs.withPositions = true;
    PairSignatureBuilder builder;
    std::vector<PairSignatureBuilder::Place> places;
    for (const Record& r : records) {
        feed(builder, r);
        places = builder.Places();
        for (PairSignatureBuilder::Place& p : places)
            p.hash = hashes == Hashes::Own ? p.hash : hashes == Hashes::TwoBits ? (p.hash & 3) : 7;
        pairs.AddPlaces(r.number, builder.Chars(), places.data(), places.size());
        pairs.Add(r.number, builder.Take());
    }
    kept = pairs.withPositions;
    return fulltext::CountCache::Compose(QByteArray("stamp"), {}, &pairs);
}

TEST(WordPlacesGathering, places_gathered_from_the_words_as_met_compose_the_same_file_as_from_each_records_encoding) {
    std::mt19937 random(170);
    for (const int first : {1, -2000, INT_MAX - 400}) {
        const std::vector<Record> records = drawRecords(random, first, 300);
        bool keptBefore = false;
        const QByteArray want = composedFromEncoding(records, keptBefore);
        ASSERT_TRUE(keptBefore);
        ASSERT_FALSE(want.isEmpty());
        for (const Hashes hashes : {Hashes::Own, Hashes::TwoBits, Hashes::AllEqual}) {
            bool kept = false;
            const QByteArray got = composedFromWords(records, hashes, kept);
            EXPECT_TRUE(kept) << first << ' ' << int(hashes);
            EXPECT_EQ(got.size(), want.size()) << first << ' ' << int(hashes);
            EXPECT_TRUE(got == want) << first << ' ' << int(hashes);
        }
    }
}

TEST(WordPlacesGathering, records_out_of_order_leave_the_places_of_neither_way_kept_when_they_share_a_word) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, QString>> records;  // record, its words (space between)
        bool kept;
    };
    const std::vector<Case> cases = {
        {"ascending", {{1, "TIDE STONE"}, {2, "TIDE"}, {9, "STONE STONE"}}, true},
        {"the same record twice", {{1, "TIDE STONE"}, {1, "TIDE"}}, false},
        {"descending, a word shared", {{5, "TIDE STONE"}, {3, "RIVER TIDE"}}, false},
        {"descending, no word shared", {{5, "TIDE STONE"}, {3, "RIVER BANK"}}, true},
        {"a word shared after others", {{1, "A"}, {4, "B A"}, {2, "C"}, {3, "A"}}, false},
        {"out of order, each word ascending", {{1, "A"}, {4, "B"}, {2, "C"}, {3, "A"}}, true},
        {"a record without words out of order", {{4, "A"}, {2, ""}, {5, "A"}}, true},
    };
    for (const Case& c : cases) {
        std::vector<Record> records;
        for (const auto& [number, text] : c.records) {
            Record r;
            r.number = number;
            for (const QString& w : text.split(u' ', Qt::SkipEmptyParts)) r.words.emplace_back(w, false);
            records.push_back(r);
        }
        bool keptBefore = true, kept = true;
        const QByteArray want = composedFromEncoding(records, keptBefore);
        EXPECT_EQ(keptBefore, c.kept) << c.name;
        for (const Hashes hashes : {Hashes::Own, Hashes::AllEqual}) {
            EXPECT_TRUE(composedFromWords(records, hashes, kept) == want) << c.name << ' ' << int(hashes);
            EXPECT_EQ(kept, c.kept) << c.name << ' ' << int(hashes);
        }
    }
}

// A whole build writes the count file that the records' words, gathered by way of each
// record's encoded places, make: the maker hands the gathering the words as the engine reads
// them (folded, cut to the word field's size, a field's end between fields).
class WordPlacesOfABuild : public testsupport::TempFolder {};

TEST_F(WordPlacesOfABuild, a_build_writes_the_count_file_the_records_encoded_places_make) {
    const QString table = QStringLiteral("Notes.DB"), dict = QStringLiteral("NotesDict.DB");
    const QStringList texts = {QStringLiteral("harbour tide, tide harbour tide"), QStringLiteral("stone river bank"),
                               QStringLiteral("Tide, stone"), QString(), QStringLiteral("caf\u00E9 CAF\u00C9 caf\u00E9s"),
                               QStringLiteral("internationalizations internationalization tide")};
    fulltext::testing::CreateNotesTable(Path(), table, texts);
    fulltext::testing::BuildIndex(Path(), table, dict, {QStringLiteral("Body")}, [](TtsMake& maker, TtsMakeWordsTableLink& words) {
        if (auto* link = qobject_cast<TtsTextDataSetLink*>(maker.TextLink())) link->OnMinIndex = [](QObject*) { return 0; };
        words.SetWordFieldSize(20);
    });
    const QString dictPath = Path() + u'/' + dict;
    QFile built(fulltext::CountCache::PathFor(dictPath));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    const QByteArray fromBuild = built.readAll();
    built.close();
    ASSERT_FALSE(fromBuild.isEmpty());

    // the same records' words as the engine reads them, each record's places encoded
    PairSignatures pairs;
    pairs.rules = fulltext::PairRules(TtsEngine::DefaultWordDelims(), 20);
    pairs.withPositions = true;
    QHash<QString, std::vector<std::pair<int, int>>> multiples;
    for (int i = 0; i < texts.size(); ++i) {
        PairSignatureBuilder builder;
        std::map<QString, int> counts;
        for (const QString& w : texts[i].toUpper().split(QRegularExpression(QStringLiteral("[ ,]+")), Qt::SkipEmptyParts)) {
            const QString word = w.left(20);
            builder.Word(QStringView(word));
            ++counts[word];
        }
        for (const auto& [word, count] : counts)
            if (count >= 2) multiples[word].emplace_back(i + 1, count);
        auto [signature, positions] = builder.TakeBoth();
        pairs.Add(i + 1, signature);
        pairs.AddPositions(i + 1, positions);
    }
    ASSERT_TRUE(pairs.withPositions);
    fulltext::CountCache::Rebuild(dictPath, multiples, pairs);
    QFile rewritten(fulltext::CountCache::PathFor(dictPath));
    ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
    const QByteArray fromEncoding = rewritten.readAll();
    EXPECT_EQ(fromBuild.size(), fromEncoding.size());
    EXPECT_TRUE(fromBuild == fromEncoding) << "the build's count file differs from the one of the records' encoded places";
}

}  // namespace word_places_gathering_test
