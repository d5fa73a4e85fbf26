/*
 * Checks the text routines of the fulltext library against fixed answers, mostly by looping over
 * tables of input and expected output. The binary encoding and the sort also get generated data,
 * from seeds that are fixed so that a failing run can be repeated. The tests share no state and
 * need no order among themselves.
 */
#include "fulltext/ts_text.h"

#include "fulltext/errors.h"

#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// A key is the first two characters, upper-cased, then three code digits filled up with zeros; a
// word of fewer than two characters gives 00000. Ashcraft keeps AS, codes c, r and f as 2, 6 and
// 1, and has no place left for t.
TEST(SoundsLikeKey, known_names_give_their_keys) {
    struct Case {
        const char* word;
        const char* key;
    };
    static const Case cases[] = {
        {"Robert", "RO163"},  {"Ro", "RO000"},     {"A", "00000"},    {"", "00000"},
        {"Tymczak", "TY520"}, {"Rupert", "RU163"}, {"Ashcraft", "AS261"}, {"Pfister", "PF236"},
        {"Lloyd", "LL300"},   {"Éclair", "EC460"}, {"çaça", "CA200"}, {"Muñoz", "MU520"},
        {"Жуков", "ЖУ000"},   {"ab", "AB000"},
        // characters beyond the basic plane are kept whole, never half a surrogate pair, and
        // the key is five characters however many units they take: three codes after them
        {"a\xF0\x9D\x90\x80" "b", "A\xF0\x9D\x90\x80" "100"},
        {"\xF0\x9D\x90\x80\xF0\x9D\x90\x81" "cd", "\xF0\x9D\x90\x80\xF0\x9D\x90\x81" "230"},
        {"\xF0\x9D\x90\x80", "00000"},
        {"\xF0\x90\x90\xA8" "ab", "\xF0\x90\x90\x80" "A100"},  // Deseret small long I: its capital
        {"\xF0\x9D\x92\x9C" "bcdft", "\xF0\x9D\x92\x9C" "B231"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(fulltext::SoundsLikeKey(QString::fromUtf8(c.word)), QString::fromUtf8(c.key));
        // The fill with x makes a unit that is counted in the returned length but never written
        // show up in the comparison. The length varies because a key may hold surrogate pairs: A,
        // one pair and 100 take 1 + 2 + 3 = 6 units.
        char16_t key[fulltext::kMaxSoundsLikeUnits];
        std::fill(std::begin(key), std::end(key), u'x');
        const int length = fulltext::SoundsLikeKeyInto(QString::fromUtf8(c.word), key);
        EXPECT_EQ(QStringView(key, length).toString(), QString::fromUtf8(c.key));
    }
}

TEST(WildMatcher, masks_match_as_documented) {
    struct Case {
        const char* mask;
        const char* text;
        bool caseSensitive;
        bool matches;
    };
    // In the first row the star takes xx and the question mark exactly one character, Y. For
    // *ab*ab the matcher must not settle for the ab at index 4 of xabyabab, since text is left
    // over after it; only the one at index 6 reaches the end.
    static const Case cases[] = {
        {"a*b?c", "AxxbYc", false, true},
        {"a*b?c", "AxxbYc", true, false},
        {"a*b?c", "axxbYc", true, true},
        {"**", "anything", false, true},
        {"**", "", false, true},
        {"a**b", "aXb", false, true},
        {"a*", "a", false, true},
        {"a*", "", false, false},
        {"*a", "bba", false, true},
        {"*a", "bab", false, false},
        {"?", "", false, false},
        {"?", "x", false, true},
        {"a?c", "abbc", false, false},
        {"*ab*ab", "xabyabab", false, true},
        {"é*", "ÉTÉ", false, true},
        {"", "", false, true},
        {"", "a", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << " / " << c.text);
        const TWildMatcher m(QString::fromUtf8(c.mask), u'*', u'?', c.caseSensitive);
        EXPECT_EQ(m.Matches(QString::fromUtf8(c.text)), c.matches);
    }
    // A run of stars matches what one star does, so it is reduced to one; without case sensitivity
    // the mask is held upper-cased.
    EXPECT_EQ(TWildMatcher(QStringLiteral("a***b*"), u'*', u'?', false).NormalisedMask(), "A*B*");
}

TEST(WildMatcher, bad_masks_raise_wildcard_errors) {
    try {
        TWildMatcher m(QStringLiteral("a"), u'*', u'*', false);
        ADD_FAILURE();
    } catch (const EWildCard& e) {
        EXPECT_EQ(e.Message(), "AnyChar = OneChar");
    }
    try {
        // The limit is pinned from both sides: 128 characters must raise, and 127, checked at the
        // end of this test, must not.
        TWildMatcher m(QString(128, u'a'), u'*', u'?', false);
        ADD_FAILURE();
    } catch (const EWildCard& e) {
        EXPECT_EQ(e.Message(), "Mask Length too long");
    }
    EXPECT_NO_THROW(TWildMatcher(QString(127, u'a'), u'*', u'?', false));
}

TEST(CaretNotation, decodes_and_encodes_control_characters_and_the_caret) {
    struct Case {
        const char* caret;
        QString plain;
    };
    // A caret before a character from A to _ stands for that character's code less 64: M is 77, so
    // ^M is 13. A doubled caret is the exception, a caret and not code 30, and in x^^M it uses up
    // both carets, leaving a plain M.
    const Case cases[] = {
        {"^M^J^I", QStringLiteral("\r\n\t")},
        {"^^", QStringLiteral("^")},
        {"a^", QStringLiteral("a^")},          // at the end: itself
        {"^a", QStringLiteral("^a")},          // not "A".."_": itself
        {"^@", QStringLiteral("^@")},          // "@" (64) is below "A": itself
        {"^A", QString(QChar(1))},
        {"^_", QString(QChar(31))},
        {"x^^M", QStringLiteral("x^M")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caret);
        EXPECT_EQ(fulltext::CaretDecode(QString::fromUtf8(c.caret)), c.plain);
        // The round trip starts from the plain text because two notations can mean the same: a^
        // decodes to itself, yet encoding it gives a^^.
        EXPECT_EQ(fulltext::CaretDecode(fulltext::CaretEncode(c.plain)), c.plain);
    }
    EXPECT_EQ(fulltext::CaretEncode(QStringLiteral("^\r\t a")), "^^^M^I a");
}

TEST(BinaryAsText, encodes_three_bytes_as_four_characters_and_decodes_exactly) {
    // A 6-bit value is written as the character 32 above it, so 63 gives 95, the underscore; zero
    // becomes the backquote (96) instead of a space.
    EXPECT_EQ(fulltext::EncodeBinary(QByteArray("\0\0\0", 3)), "````");
    EXPECT_EQ(fulltext::EncodeBinary(QByteArray("\xFF\xFF\xFF", 3)), "____");
    // "Man" = 0x4D 0x61 0x6E: 6-bit values 19 22 5 46 → codes 51 54 37 78.
    EXPECT_EQ(fulltext::EncodeBinary(QByteArray("Man")), "36%N");
    for (qsizetype n : {0, 1, 2, 3, 4, 5, 24, 30}) EXPECT_EQ(fulltext::EncodeBinary(QByteArray(n, 'x')).size(), fulltext::EncodedLength(n));
    EXPECT_EQ(fulltext::EncodedLength(24), 32);
    std::mt19937 rng(3);
    for (int n = 0; n < 40; ++n) {
        QByteArray data(n, '\0');
        for (auto& b : data) b = char(rng());
        const QString text = fulltext::EncodeBinary(data);
        for (QChar c : text) ASSERT_TRUE(c.unicode() >= 33 && c.unicode() <= 96) << int(c.unicode());
        ASSERT_EQ(fulltext::DecodeBinary(text, n), data);
    }
}

TEST(TextHelpers, reverse_leading_part_and_bare_file_name) {
    EXPECT_EQ(fulltext::Reversed(u"abc"), "cba");
    EXPECT_EQ(fulltext::Reversed(QString::fromUtf8("a𐐨b")), QString::fromUtf8("b𐐨a"));
    EXPECT_EQ(fulltext::Reversed(u""), "");
    EXPECT_EQ(fulltext::LeadingPart(u"abc*def?g", u"*?"), "abc");
    EXPECT_EQ(fulltext::LeadingPart(u"plain", u"*?"), "plain");
    EXPECT_EQ(fulltext::BareFileName(QStringLiteral("/data/db/Hierarchy.DB")), "Hierarchy");
    // The name ends at its first dot, not its last, and a backslash separates folders as a slash
    // does.
    EXPECT_EQ(fulltext::BareFileName(QStringLiteral("C:\\db\\View01.tar.gz")), "View01");
    EXPECT_EQ(fulltext::BareFileName(QStringLiteral("noext")), "noext");
}

TEST(TextHelpers, quicksort_orders_fixed_size_records_by_the_compare_routine) {
    struct Rec {
        // Repeats the key as text, so that the last check shows whether records were moved whole.
        int key;
        char tag[12];
    };
    std::mt19937 rng(5);
    for (std::size_t n : {0u, 1u, 2u, 3u, 17u, 1000u}) {
        std::vector<Rec> recs(n);
        for (auto& r : recs) {
            // With only 50 possible keys, 1000 records must contain equal ones; the small range
            // also keeps the subtraction in the compare routine from overflowing.
            r.key = int(rng() % 50);
            std::snprintf(r.tag, sizeof r.tag, "%d", r.key);
        }
        fulltext::QuickSort(recs.data(), recs.size(), sizeof(Rec), [](const void* a, const void* b) {
            return static_cast<const Rec*>(a)->key - static_cast<const Rec*>(b)->key;
        });
        ASSERT_TRUE(std::is_sorted(recs.begin(), recs.end(), [](const Rec& a, const Rec& b) { return a.key < b.key; }));
        for (const auto& r : recs) ASSERT_EQ(std::atoi(r.tag), r.key);
    }
}

}  // namespace
