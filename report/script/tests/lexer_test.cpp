/*
 * Checks the script lexer by turning its tokens into text and comparing that text with what is
 * expected. lexed() parses a source and writes one line per token, so a table row can pin kinds,
 * values, positions and errors together. Further cases look up reserved words and type names
 * directly, and feed in arbitrary bytes to check that positions stay inside the text. The last
 * test pulls tokens one at a time through Start, Token and Release, and compares them with a whole
 * Parse of the same source, first from a string and then from a kept TraSourceText.
 */
#include "report/script/parser.h"
#include "report/script/enum_types.h"

#include "report/model/report_utils.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

/// The tokens of a source, one per line: kind, data type for literals and types, text or
/// value, line:position; an error-list token is marked "!".
QString lexed(const QString& source, bool editor = false) {
    TraParser parser;
    // Both switches must be set before Parse. With them off, comments come out as tokens and
    // strings keep their quotes and doubled apostrophes.
    parser.SkipComments = !editor;
    parser.SkipQuotes = !editor;
    parser.Parse(source);
    QStringList lines;
    for (int i = 0; i < parser.TokenCount(); ++i) {
        const TraToken* t = parser.Tokens(i);
        QString line = ppGetEnumName(EnumTypeOf(t->TokenType), int(t->TokenType));
        if (t->TokenType == TraTokenType::ttNumber) {
            // Numbers print their parsed value, not their spelling, so 1.5E3 shows as "ext 1500".
            // A literal too large for the integer range does not get here: 2147483648 arrives as
            // ttUnknown and prints its text.
            line += t->DataType == TraDataType::daInteger ? QStringLiteral(" int ") + QString::number(t->IntValue)
                                                          : QStringLiteral(" ext ") + QString::number(double(t->FloatNumber()));
        } else {
            line += QStringLiteral(" [") + t->Text() + QLatin1Char(']');
        }
        if (t->TokenType == TraTokenType::ttType)
            line += QLatin1Char(' ') + DataTypeName(t->DataType);
        // The cast gives null for tokens that are not word tokens, and a word token without a type
        // name adds nothing either. So "type=" shows up for boolean but not for Integer.
        if (auto* w = dynamic_cast<const TraWordToken*>(t); w && !w->TypeName().isEmpty())
            line += QStringLiteral(" type=") + w->TypeName();
        line += QStringLiteral(" %1:%2").arg(t->LineNo).arg(t->CharPos);
        // Matched by address: the error list must point at the very token objects that Tokens(i)
        // returns, not at copies. ttUnknown alone does not earn the mark; a stray ^ or # is
        // ttUnknown without "!".
        for (int e = 0; e < parser.SyntaxErrorCount(); ++e)
            if (parser.SyntaxErrors(e) == t)
                line += QStringLiteral(" !");
        lines << line;
    }
    // Joined without a trailing break, so a source with no tokens, such as an unclosed comment,
    // gives an empty string.
    return lines.join(QLatin1Char('\n'));
}

struct LexCase {
    const char* source;
    const char* tokens;
};

TEST(ScriptLexer, reads_tokens_with_kinds_texts_and_positions) {
    // Lines count from 1 and columns from 0. A tab is one column, and so is a character that takes
    // two UTF-16 units: in "x 😀 y" the columns are x 0, 😀 2, y 4. CR LF is one break, so in
    // "{one\r\ntwo}x" the x stands at 2:4, after "two}". A number stops before "..", so "1..5"
    // gives 1, "..", 5, while "1." alone is a fraction.
    static const LexCase cases[] = {
        {"", ""},
        {"x:=y", "ttIdentifier [x] 1:0\nttColonEqual [:=] 1:1\nttIdentifier [y] 1:3"},
        {"a<>b", "ttIdentifier [a] 1:0\nttNe [<>] 1:1\nttIdentifier [b] 1:3"},
        {"a< >b", "ttIdentifier [a] 1:0\nttLt [<] 1:1\nttGt [>] 1:3\nttIdentifier [b] 1:4"},
        {"<= >= .. . :", "ttLe [<=] 1:0\nttGe [>=] 1:3\nttDotDot [..] 1:6\nttPeriod [.] 1:9\nttColon [:] 1:11"},
        {"1..5", "ttNumber int 1 1:0\nttDotDot [..] 1:1\nttNumber int 5 1:3"},
        {"1.5 1.5E3 2.5E-1 1.", "ttNumber ext 1.5 1:0\nttNumber ext 1500 1:4\nttNumber ext 0.25 1:10\nttNumber ext 1 1:17"},
        {"2147483647", "ttNumber int 2147483647 1:0"},
        {"2147483648 x", "ttUnknown [2147483648] 1:0 !\nttIdentifier [x] 1:11"},
        {"1E+ y", "ttUnknown [1E+] 1:0 !\nttIdentifier [y] 1:4"},
        {"12abc", "ttNumber int 12 1:0\nttIdentifier [abc] 1:2"},
        {"'it''s' ''", "ttString [it's] 1:0\nttString [] 1:8"},
        {"'abc\r\nx", "ttUnknown ['abc\r] 1:0 !\nttIdentifier [x] 2:0"},
        {"'abc\nx", "ttUnknown ['abc\n] 1:0 !\nttIdentifier [x] 2:0"},
        {"{one\r\ntwo}x", "ttIdentifier [x] 2:4"},
        {"{never closed", ""},
        {"^ # } @", "ttUnknown [^] 1:0\nttUnknown [#] 1:2\nttUnknown [}] 1:4\nttUnknown [@] 1:6"},
        {"Begin BEGIN begin eNd", "ttBegin [Begin] 1:0\nttBegin [BEGIN] 1:6\nttBegin [begin] 1:12\nttEnd [eNd] 1:18"},
        {"Integer TDateTime tcolor Variant",
         "ttType [Integer] Integer 1:0\nttType [TDateTime] DateTime 1:8\nttType [tcolor] Integer 1:18\n"
         "ttType [Variant] Variant 1:25"},
        {"boolean TppUnitType", "ttType [boolean] Boolean type=boolean 1:0\nttType [TppUnitType] Enum type=TppUnitType 1:8"},
        {"// (*", "ttSlash [/] 1:0\nttSlash [/] 1:1\nttLParen [(] 1:3\nttStar [*] 1:4"},
        // characters beyond ASCII: kept in strings and comments, an error token elsewhere
        {"'café' {ü} é", "ttString [café] 1:0\nttUnknown [é] 1:11 !"},
        {"caf\xc3\xa9", "ttIdentifier [caf] 1:0\nttUnknown [é] 1:3 !"},
        {"x \xf0\x9f\x98\x80 y", "ttIdentifier [x] 1:0\nttUnknown [😀] 1:2 !\nttIdentifier [y] 1:4"},
        {"\tx\r\n  y\n\nz", "ttIdentifier [x] 1:1\nttIdentifier [y] 2:2\nttIdentifier [z] 4:0"},
    };
    for (const LexCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(lexed(QString::fromUtf8(c.source)), QString::fromUtf8(c.tokens));
    }
}

TEST(ScriptLexer, the_editor_keeps_comments_and_literals_as_written) {
    // The string starts at column 7: six characters of {note} and a space.
    EXPECT_EQ(lexed(QStringLiteral("{note} 'it''s'"), true),
              QStringLiteral("ttComment [{note}] 1:0\nttString ['it''s'] 1:7"));
}

TEST(ScriptLexer, describes_tokens_for_display) {
    TraParser parser;
    parser.SkipComments = false;
    parser.Parse(QStringLiteral("x begin 'a' + 7 {abcdefghijkl} ^"));
    QStringList descriptions;
    for (int i = 0; i < parser.TokenCount(); ++i)
        descriptions << parser.Tokens(i)->WriteDescription();
    // A long comment is cut to its first ten letters, with the closing brace put back after the
    // dots. The string shows without quotes because SkipQuotes was left alone here.
    EXPECT_EQ(descriptions, (QStringList{"identifier: x", "reserved word: begin", "string: a", "special: +",
                                         "integer: 7", "comment: {abcdefghij...}", "error: ^"}));
}

TEST(ScriptLexer, reserved_words_and_type_names_ignore_case) {
    static const struct {
        const char* word;
        TraTokenType kind;
    } words[] = {{"WHILE", TraTokenType::ttWhile}, {"DownTo", TraTokenType::ttDownTo}, {":=", TraTokenType::ttColonEqual},
                 {"^", TraTokenType::ttUpArrow},   {"xyz", TraTokenType::ttUnknown},   {"", TraTokenType::ttUnknown}};
    // These call the lookup without lexing anything, so ":=" and "^" are found as whole words. A
    // word that is not reserved and the empty word both give ttUnknown.
    for (const auto& w : words) {
        SCOPED_TRACE(w.word);
        EXPECT_EQ(FindReservedWord(QString::fromLatin1(w.word)), w.kind);
    }
    EXPECT_EQ(FindTypeName(QStringLiteral("TDATE")), TraDataType::daDate);
    EXPECT_EQ(FindTypeName(QStringLiteral("Color")), TraDataType::daInteger);
    EXPECT_EQ(FindTypeName(QStringLiteral("BOOLEAN")), TraDataType::daBoolean);
    EXPECT_EQ(FindTypeName(QStringLiteral("tppunittype")), TraDataType::daEnum);
    EXPECT_EQ(FindTypeName(QStringLiteral("TComponent")), TraDataType::daClass);
    EXPECT_EQ(FindTypeName(QStringLiteral("Foo")), TraDataType::daUnknown);
}

TEST(ScriptLexer, any_text_lexes_to_tokens_inside_it) {
    // Every byte value, also a lone surrogate's encoding, and control characters.
    QByteArray bytes;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    bytes += "\xed\xa0\x80 '\x01' {\x7f";
    const QString source = QString::fromUtf8(bytes);
    TraParser parser;
    parser.Parse(source);
    // An upper bound, not the exact number of lines: a CR LF pair would count twice here but is
    // one break to the lexer.
    const int lines = int(source.count(QLatin1Char('\r')) + source.count(QLatin1Char('\n'))) + 1;
    for (int i = 0; i < parser.TokenCount(); ++i) {
        EXPECT_GE(parser.Tokens(i)->LineNo, 1);
        EXPECT_LE(parser.Tokens(i)->LineNo, lines);
        EXPECT_GE(parser.Tokens(i)->CharPos, 0);
    }
}

// The compiler takes its tokens one by one from a stream whose blocks are freed behind it:
// each token must be the one the whole-text lexer gives, and a source with a lexical error
// is lexed whole, so that every error is listed. A program's kept source (one byte a
// character when it is Latin-1) is read in place and must give the same tokens as its text.
TEST(ScriptLexer, streamed_tokens_are_the_tokens_of_the_whole_text) {
    // Each statement has eight tokens, 40000 in all. For i = 40 the line reads "Total3 := Total3 +
    // 40.5 * 'it''s';".
    QString many;
    for (int i = 0; i < 5000; ++i)
        many += QStringLiteral("  Total%1 := Total%1 + %2.5 * 'it''s';\r\n").arg(i % 37).arg(i);
    // The largest tokens only (fractions, strings and comments one after another), so that
    // blocks are filled with them, each at its alignment.
    QString largest;
    for (int i = 0; i < 3000; ++i)
        largest += i % 3 == 0   ? QStringLiteral("%1.25 ").arg(i)
                   : i % 3 == 1 ? QStringLiteral("'s%1' ").arg(i % 7)
                                : QStringLiteral("{c} %1.5e1 ").arg(i);
    // lexicalError says whether the source must leave something in the error list, so a case meant
    // to be valid can't pass merely because both ways of lexing fail alike.
    const struct {
        const char* name;
        QString source;
        bool lexicalError;
    } cases[] = {
        {"statements, strings, comments, numbers", QStringLiteral("x := 'a''b' {note\n}+ 12 * 3.5e2;\ny<>z"), false},
        {"line feeds, returns and both", QStringLiteral("a\nb\rc\r\nd\n\re"), false},
        {"a character beyond 16 bits in a string", QStringLiteral("s := '\U0001F600x'; t := s"), false},
        {"Latin-1 accents in a string, a comment and a name's neighbour",
         QStringLiteral("s := 'Gr\u00f6\u00dfe \u00e0 c\u00f4t\u00e9'; {d\u00e9j\u00e0 vu}\r\nt := s + '\u00ff'"), false},
        {"a character beyond Latin-1 in a string", QStringLiteral("s := '5 \u20ac'; t := s"), false},
        {"a character beyond Latin-1 in a comment", QStringLiteral("{\u03a9mega}\nx := 1"), false},
        {"a Latin-1 character of the upper half outside a string", QStringLiteral("x := 1\r\n\u00a0y"), true},
        {"many blocks of tokens", many, false},
        {"blocks of the largest tokens", largest, false},
        {"an unclosed string", QStringLiteral("x := 'abc\ny := 1"), true},
        {"a character beyond ASCII outside a string", QStringLiteral("x := 1 \u00e9 2"), true},
        {"errors far apart in many blocks", QStringLiteral("a \u00e9 ") + many + QStringLiteral("b := 'open\n") + many, true},
    };
    // Tokens of two parsers are different objects, so they are compared by description and
    // position. The result is a string of its own and outlives the token's block.
    const auto line = [](const TraToken* t) {
        return t->WriteDescription() + QStringLiteral(" %1:%2").arg(t->LineNo).arg(t->CharPos);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraParser whole;
        whole.Parse(c.source);
        QStringList expected;
        for (int i = 0; i < whole.TokenCount(); ++i)
            expected << line(whole.Tokens(i));
        TraParser stream;
        stream.Start(c.source);
        QStringList streamed;
        // Token(i) gives null past the last token, which ends the loop. The line is taken before
        // Release, as the token may be gone afterwards.
        for (int i = 0; const TraToken* t = stream.Token(i); ++i) {
            streamed << line(t);
            // The argument is below zero for the first ten tokens, when there is nothing to free
            // yet. Later it trails by ten: at i = 25 it is 15, so the latest tokens stay readable
            // across a block's edge.
            stream.Release(i - 10);  // as the compiler frees behind it
        }
        EXPECT_EQ(streamed, expected);
        // The error list, kept after the blocks of its tokens went.
        ASSERT_EQ(stream.SyntaxErrorCount(), whole.SyntaxErrorCount());
        EXPECT_EQ(whole.SyntaxErrorCount() > 0, c.lexicalError);
        // The counts were asserted equal just above, so the same index is good in both lists.
        for (int i = 0; i < whole.SyntaxErrorCount(); ++i)
            EXPECT_EQ(line(stream.SyntaxErrors(i)), line(whole.SyntaxErrors(i)));
        // Holds for the sources with errors too, so listing errors that lie many blocks apart must
        // not keep those blocks alive.
        EXPECT_LE(stream.PeakBlocks(), 2);
        // Only a source longer than two blocks is sure to have let its first block go; in a
        // shorter one token 0 may still be held.
        if (streamed.size() > 2 * TraParser::kBlockTokens) {
            EXPECT_EQ(stream.Token(0), nullptr);  // released
        }

        // The kept form: the text with CR LF breaks, read in place, whole and streamed.
        const TraSourceText kept = TraSourceText::Normalized(c.source);
        // Any character at 0x100 or above decides it, even inside a comment: "ÿ" (0xFF) still
        // fits, "€" (0x20AC) does not. Testing c.source is enough, since normalizing changes line
        // breaks only.
        EXPECT_EQ(kept.IsLatin1(), std::all_of(c.source.begin(), c.source.end(), [](QChar ch) { return ch.unicode() < 0x100; }));
        // The reference is lexed afresh from kept.ToString() and not taken from expected: an
        // unclosed string's token includes the first character of its line break, so changing LF
        // to CR LF can change its text.
        TraParser wholeText, wholeKept, streamKept;
        wholeText.Parse(kept.ToString());
        wholeKept.Parse(kept);
        streamKept.Start(kept);
        QStringList fromText, fromKept, fromStream;
        for (int i = 0; i < wholeText.TokenCount(); ++i)
            fromText << line(wholeText.Tokens(i));
        for (int i = 0; i < wholeKept.TokenCount(); ++i)
            fromKept << line(wholeKept.Tokens(i));
        // Same order as above: read the token, copy its line, then release behind it.
        for (int i = 0; const TraToken* t = streamKept.Token(i); ++i) {
            fromStream << line(t);
            streamKept.Release(i - 10);
        }
        EXPECT_EQ(fromKept, fromText);
        EXPECT_EQ(fromStream, fromText);
        // Asserted rather than expected, because the loop below indexes all three error lists by
        // wholeText's count.
        ASSERT_EQ(streamKept.SyntaxErrorCount(), wholeText.SyntaxErrorCount());
        ASSERT_EQ(wholeKept.SyntaxErrorCount(), wholeText.SyntaxErrorCount());
        for (int i = 0; i < wholeText.SyntaxErrorCount(); ++i) {
            EXPECT_EQ(line(streamKept.SyntaxErrors(i)), line(wholeText.SyntaxErrors(i)));
            EXPECT_EQ(line(wholeKept.SyntaxErrors(i)), line(wholeText.SyntaxErrors(i)));
        }
    }
}

}  // namespace
