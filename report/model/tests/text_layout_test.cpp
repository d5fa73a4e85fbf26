/*
 * Checks the routines that break report text into lines and that format or parse short texts such
 * as values, page lists and search lists. Most tests run a table of inputs through one routine and
 * compare the results. The wrapping tests go through widthOfChars and wrap, which size the
 * rectangle in characters of one fixed-pitch font, so the expected lines can be counted by hand.
 * They pass the start position by reference: it begins at 0, a full rectangle leaves it where the
 * next page continues, and -1 means that the text is used up.
 */
#include "report/model/text_layout.h"

#include "platform/format/format_settings.h"
#include "platform/paint/text_metrics.h"

#include "testsupport/qt_printers.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>

#include <random>
#include "test_paths.h"

namespace {

// Gives the layout a resolution of 600 dots per inch without needing an installed printer.
class Printer600 : public report::PrinterResolution {
public:
    int PixelsPerInchX() const override { return 600; }
    int PixelsPerInchY() const override { return 600; }
};

/// A fixed-pitch test font: Courier New (drawn as Liberation Mono), 10 points.
const TppFont& testFont() {
    // Created on the first call and deliberately left allocated, so no destructor of the font runs
    // while the program shuts down.
    static TppFont* f = [] {
        auto* font = new TppFont;
        font->SetName("Courier New");
        font->SetSize(10);
        return font;
    }();
    return *f;
}

/// mm-thousandths that hold `chars` characters of the test font.
int widthOfChars(double chars) {
    // Measured at 7200 units per inch, fine enough that rounding of the character width hardly
    // matters. The tests add half a character to their widths, so the cast below cannot decide
    // whether a character fits.
    const paint::TextMetrics m(testFont().Font(), 7200, 7200);
    const double inches = m.WidthUnits("x") * chars / 7200.0;
    // One millimetre is 0.03937 inches. If a character is 600 units wide, 7.5 characters are 4500
    // units or 0.625 inches, which gives 15875 thousandths of a millimetre.
    return int(inches / 0.03937 * 1000.0);
}

// The default height is one metre, enough for all the texts here, so only tests that pass a height
// see a page break. startPos is both input and result: a second call with the same variable
// continues the text.
QStringList wrap(const QString& text, double widthChars, bool charWrap, const report::PrinterResolution* printer,
                 int& startPos, int heightMM = 1000000) {
    QStringList lines;
    const TppFont& font = testFont();
    ppWordWrap(text, QRect(0, 0, widthOfChars(widthChars), heightMM), font, 0, true, lines, nullptr, printer, startPos,
               charWrap);
    return lines;
}

TEST(WordWrap, breaks_text_into_the_lines_that_fit) {
    struct Case {
        const char* text;
        double width;  // in characters of the test font
        bool charWrap;
        QStringList expected;
    };
    // At 7.5 characters "aaa bbb" fits with 7, and the next word would make 11. A word longer than
    // the line sticks out unless charWrap cuts it, and then its last piece keeps a line to itself:
    // "aa" and "bb" stay apart although "aa bb" would fit into 5.5. Blanks at a break or at the
    // end are dropped, those at the beginning stay, and a final line break adds no empty line.
    static const Case cases[] = {
        {"aaa bbb ccc", 7.5, false, {"aaa bbb", "ccc"}},
        {"aaa bbb ccc ddd", 7.5, true, {"aaa bbb", "ccc ddd"}},
        {"aaaaaaaaaaaa bb", 7.5, false, {"aaaaaaaaaaaa", "bb"}},
        {"aaaaaaaaaaaa bb", 5.5, true, {"aaaaa", "aaaaa", "aa", "bb"}},
        {"x aaaaaaaaaaaa", 5.5, true, {"x", "aaaaa", "aaaaa", "aa"}},
        {"a\r\n\r\nb", 10, false, {"a", "", "b"}},
        {"one two  ", 20, false, {"one two"}},
        {"aaa    bbb", 5.5, false, {"aaa", "bbb"}},
        {"  indented text", 20, false, {"  indented text"}},
        {"last line\n", 20, false, {"last line"}},
        {"", 20, false, {}},
    };
    Printer600 printer;
    // A null device means layout without a printer; both devices must give the same lines. The
    // casts give the two list elements one common type, which the braced list needs.
    for (const report::PrinterResolution* device : {static_cast<const report::PrinterResolution*>(nullptr),
                                                     static_cast<const report::PrinterResolution*>(&printer)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QString("%1 / %2 / %3").arg(c.text).arg(c.width).arg(device ? 600 : 96).toStdString());
            int start = 0;
            EXPECT_EQ(wrap(c.text, c.width, c.charWrap, device, start), c.expected);
            // All the text was placed, and the empty text counts as finished as well.
            EXPECT_EQ(start, -1);
        }
    }
}

TEST(WordWrap, a_full_rectangle_hands_back_where_the_next_page_starts) {
    Printer600 printer;
    int lineHeight = 0;
    const TppFont& font = testFont();
    // Returns how many lines fit and hands back the height of one line through the reference. The
    // test derives its own rectangles from that height, so it holds for whatever metrics the font
    // has.
    const int lines = ppGetLinesPerHeight(font, 0, 100000, lineHeight, &printer);
    ASSERT_GT(lineHeight, 0);
    EXPECT_EQ(lines, 100000 / lineHeight);
    // Two and a half lines: the half line is room that must not be used for a third line.
    const int twoLines = lineHeight * 2 + lineHeight / 2;
    const QString text = "aaa bbb ccc ddd eee";
    int start = 0;
    EXPECT_EQ(wrap(text, 7.5, false, &printer, start, twoLines), (QStringList{"aaa bbb", "ccc ddd"}));
    // The position is that of the first word left over, 16 here, not of the blank before it. The
    // next call passes it on unchanged and gets the rest.
    EXPECT_EQ(start, int(text.indexOf("eee")));
    EXPECT_EQ(wrap(text, 7.5, false, &printer, start, twoLines), QStringList{"eee"});
    EXPECT_EQ(start, -1);

    // Broken words continue where the pieces stopped.
    const QString word = "abcdefghijklmnop";
    start = 0;
    EXPECT_EQ(wrap(word, 5.5, true, &printer, start, twoLines), (QStringList{"abcde", "fghij"}));
    // Two pieces of five characters were placed, so the word continues at its eleventh character.
    EXPECT_EQ(start, 10);
    EXPECT_EQ(wrap(word, 5.5, true, &printer, start, twoLines), (QStringList{"klmno", "p"}));
    EXPECT_EQ(start, -1);

    // No room for one line: no lines.
    start = 0;
    // Half a line of height is too little for even the first line; the text must not be squeezed
    // in.
    EXPECT_TRUE(wrap(text, 7.5, false, &printer, start, lineHeight / 2).isEmpty());
}

TEST(WordWrap, a_real_paragraph_wraps_alike_at_every_resolution_and_keeps_every_word) {
    QFile file(QStringLiteral(TEST_DATA_DIR "/gpl3_opening.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.read(4000));
    // Takes one paragraph, up to the first blank line, and turns its line breaks into blanks. The
    // lines in the result then come from wrapping alone.
    text = text.mid(text.indexOf("The licenses for most software")).section("\n\n", 0, 0).replace('\n', ' ');
    // Guards against a file without the expected passage; more than 200 characters also make sure
    // that lines of 40 have to break several times.
    ASSERT_GT(text.size(), 200);
    struct Dpi : report::PrinterResolution {
        int dpi;
        explicit Dpi(int d) : dpi(d) {}
        int PixelsPerInchX() const override { return dpi; }
        int PixelsPerInchY() const override { return dpi; }
    };
    QList<QStringList> results;
    for (int dpi : {72, 96, 300, 600, 1200}) {
        Dpi printer(dpi);
        int start = 0;
        results << wrap(text, 40.5, false, &printer, start);
    }
    // A report must break in the same places on the screen and on paper, so the result at 72 dots
    // per inch is the measure for the others.
    for (const QStringList& r : results) EXPECT_EQ(r, results.front());
    for (const QString& line : results.front()) EXPECT_LE(line.size(), 40);
    // Wrapping drops the blank at each break, and join puts one back. With runs of blanks reduced
    // on both sides, the comparison shows that no word was lost, repeated or moved.
    EXPECT_EQ(results.front().join(' ').simplified(), text.simplified());
}

TEST(TextHelpers, next_word_includes_its_delimiter) {
    const QString text = "one two\tthree\r\nfour";
    // Moves past each word and becomes -1 after the last one, which ends the loop. A carriage
    // return with its line feed counts as one delimiter, so no empty word appears between them.
    int pos = 0;
    QStringList words;
    while (pos != -1) words << ppGetNextWord(text, pos);
    EXPECT_EQ(words, (QStringList{"one ", "two\t", "three\r\n", "four"}));
}

TEST(TextHelpers, page_lists) {
    struct Case {
        const char* text;
        QStringList expected;
    };
    // Ranges are written out, a backward range such as 5-3 is put in order, and repeated pages are
    // kept once. Sorting goes by number: as plain texts, 12 would come before 2.
    static const Case cases[] = {
        {"1,3,5-12", {"1", "3", "5", "6", "7", "8", "9", "10", "11", "12"}},
        {"5-3", {"3", "5"}},
        {"3,3", {"3"}},
        {"12 2;7", {"2", "7", "12"}},
        {"", {}},
        {"-4", {"4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QStringList list;
        ppTextToPageList(c.text, list, true);
        EXPECT_EQ(list, c.expected);
    }
    QStringList untrimmed;
    // Without trimming, each number is filled with blanks on the left to eight characters.
    // Compared as text, 2 then still comes before 10.
    ppTextToPageList("2,10", untrimmed, false);
    EXPECT_EQ(untrimmed, (QStringList{"       2", "      10"}));
}

TEST(TextHelpers, padding_cuts_or_fills_by_justification) {
    // Centring three spare blanks puts one on the left and two on the right: the odd blank goes to
    // the end.
    EXPECT_EQ(ppPadText("ab", 5, 2), " ab  ");
    EXPECT_EQ(ppPadText("ab", 5, 1), "   ab");
    EXPECT_EQ(ppPadText("ab", 5, 0), "ab   ");
    // A text longer than the width is cut at the end and keeps its first characters.
    EXPECT_EQ(ppPadText("abcdef", 3, 0), "abc");
}

TEST(TextHelpers, values_are_formatted_by_data_type) {
    // Installs default settings for this test, so separators, the currency sign and date order do
    // not come from the machine it runs on.
    format::ScopedSettings settings(format::FormatSettings{});
    struct Case {
        const char* displayFormat;
        TppDataType type;
        QVariant value;
        const char* expected;
    };
    // Without a format, a double shows at most 15 digits: 0.1 + 0.2 gives 0.3, 999999999999999 is
    // written out and 1e15 changes to an exponent. Negative zero loses its sign, and a null value
    // gives an empty text. A boolean format with one part covers true alone, so false comes out
    // empty. The smallest integer is written as a subtraction because 2147483648 by itself does
    // not fit an int.
    const Case cases[] = {
        {"$#,0.00", TppDataType::dtCurrency, 1234.5, "$1,234.50"},
        {"", TppDataType::dtInteger, QVariant(), ""},
        {"", TppDataType::dtDouble, 0.1 + 0.2, "0.3"},
        {"", TppDataType::dtInteger, 2557178, "2557178"},
        {"", TppDataType::dtInteger, -42, "-42"},
        {"", TppDataType::dtInteger, 0, "0"},
        {"", TppDataType::dtInteger, -2147483647 - 1, "-2147483648"},
        {"", TppDataType::dtInteger, 2147483647, "2147483647"},
        {"", TppDataType::dtInteger, 1000000, "1000000"},
        {"", TppDataType::dtLongint, 90, "90"},
        {"", TppDataType::dtDouble, -999999999999999.0, "-999999999999999"},
        {"", TppDataType::dtDouble, 100.0, "100"},
        {"", TppDataType::dtExtended, -3.0, "-3"},
        {"", TppDataType::dtDouble, 7, "7"},
        {"0.00", TppDataType::dtInteger, 7, "7.00"},
        {"", TppDataType::dtDouble, 12.0, "12"},
        {"", TppDataType::dtDouble, -0.0, "0"},
        {"", TppDataType::dtDouble, 999999999999999.0, "999999999999999"},
        {"", TppDataType::dtDouble, 1e15, "1E15"},
        {"", TppDataType::dtDouble, 2.5, "2.5"},
        {"#,0.00", TppDataType::dtDouble, 1234.567, "1,234.57"},
        {"Yes;No", TppDataType::dtBoolean, false, "No"},
        {"Done", TppDataType::dtBoolean, false, ""},
        {"", TppDataType::dtBoolean, true, "True"},
        {"", TppDataType::dtDate, QDate(1995, 3, 4), "3/4/1995"},
        {"mmmm d, yyyy", TppDataType::dtDate, QDate(1995, 3, 4), "March 4, 1995"},
        {"", TppDataType::dtString, "plain", "plain"},
        {"000\\-00\\-0000;0; ", TppDataType::dtString, "123456789", "123-45-6789"},
        {"", TppDataType::dtBLOB, "x", ""},
    };
    for (const Case& c : cases) {
        // Labelled with the expected text, since many of the formats are empty and would not tell
        // the cases apart.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ppFormatValue(c.displayFormat, c.type, c.value), QString::fromLatin1(c.expected));
    }
    // The text is read as a number and written again, so the group separator and the trailing zero
    // disappear. A text that is no number gives an empty result.
    EXPECT_EQ(ppFormatNumericText("1,234.50", ""), "1234.5");
    EXPECT_EQ(ppFormatNumericText("12", ""), "12");
    EXPECT_EQ(ppFormatNumericText("n/a", ""), "");
}

TEST(TextHelpers, system_variable_texts) {
    struct Case {
        TppVarType type;
        bool known;
        const char* expected;
    };
    // The call below passes page 3 of 12 for all the cases. When the pages are not known, these
    // numbers are ignored and 1 is used for both.
    static const Case cases[] = {
        {TppVarType::vtPageSetDesc, true, "Page 3 of 12"}, {TppVarType::vtPageSet, true, "3 of 12"},
        {TppVarType::vtPageNoDesc, true, "Page 3"},        {TppVarType::vtPageCount, true, "12"},
        {TppVarType::vtPageSetDesc, false, "Page 1 of 1"}, {TppVarType::vtPageNo, false, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        QString text;
        ppGetSystemVariableText(c.type, 3, 12, text, c.known, 0);
        EXPECT_EQ(text, c.expected);
    }
    format::ScopedSettings settings(format::FormatSettings{});
    QString printed;
    // The whole part counts days from 30 December 1899, and the fraction .5 is half a day, hence
    // noon.
    ppGetSystemVariableText(TppVarType::vtPrintDateTime, 1, 1, printed, true, 34762.5);  // 1995-03-04 12:00
    EXPECT_EQ(printed, "3/4/1995 12:00:00 PM");
    // Starts with old contents, so an empty result proves that the routine cleared the text and
    // did not merely leave it alone.
    QString custom = "x";
    ppGetCalcText(TppCalcType::ctCustom, 1, 1, custom, true, 0);
    EXPECT_TRUE(custom.isEmpty());
}

TEST(TextHelpers, display_format_lists_pair_a_sample_with_its_format) {
    QStringList list;
    ppGetDisplayFormats(TppDataType::dtDateTime, list);
    ASSERT_EQ(list.size(), 11);
    // Sample and format share one list item, separated by the character with code 1, which appears
    // in neither of them.
    EXPECT_EQ(list.first(), QString("3/4/95 1:30:55 PM") + QChar(1) + "m/d/yy h:nn:ss AM/PM");
    // Reuses the filled list: a type without formats has to clear the eleven earlier entries.
    ppGetDisplayFormats(TppDataType::dtBLOB, list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(TextHelpers, small_routines) {
    EXPECT_EQ(ppVersionToInt("4.0"), 4000);
    // The digits are taken without the point and filled with zeros to four places: 501 becomes
    // 5010, which sorts above the 4000 of version 4.0.
    EXPECT_EQ(ppVersionToInt("5.01"), 5010);
    EXPECT_EQ(ppVersionToInt("10.0"), 1000);
    // The leading digit goes because an identifier cannot start with one. Two blanks in a row
    // become a single underscore, and so does the hyphen.
    EXPECT_EQ(ppTextToIdentifier("1st  order-date"), "st_order_date");
    EXPECT_EQ(ppProperCase("ORDER_date total"), "Order Date Total");
    EXPECT_EQ(ppGetScalableFontName("MS Sans Serif"), "Arial");
    EXPECT_EQ(ppGetScalableFontName("Courier"), "Courier New");
    // The font table is matched with regard to case, and a name that is not in it comes back
    // unchanged.
    EXPECT_EQ(ppGetScalableFontName("courier"), "courier");
    struct TableCase {
        const char* text;
        bool flagBefore;
        const char* name;
        const char* second;
        bool flag;
    };
    // After the point, DB and dbf count as file extensions and set the flag. In dbo.orders the
    // part before the point is split off instead, and the flag is cleared even though it was set.
    // A name without a point leaves the flag as the caller had it, so both starting values are
    // tried.
    for (const TableCase& c : {TableCase{"orders.DB", false, "orders", "DB", true},
                               TableCase{"Packages.dbf", false, "Packages", "dbf", true},
                               TableCase{"dbo.orders", true, "orders", "dbo", false},
                               TableCase{"Hierarchy", true, "Hierarchy", "", true},
                               TableCase{"Hierarchy", false, "Hierarchy", "", false}}) {
        SCOPED_TRACE(c.text);
        // Filled beforehand, so that a name without a second part shows whether the old value is
        // cleared.
        QString name, second = "stale";
        bool flag = c.flagBefore;
        ppParseTableName(c.text, name, second, flag);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(flag, c.flag);
    }
    QStringList items;
    // An empty item in the middle is kept, but nothing is added after the last comma.
    ppCommaTextToList("a,,b,", items);
    EXPECT_EQ(items, (QStringList{"a", "", "b"}));
    EXPECT_EQ(ppExtractFilePath("C:\\Reports\\sales.rtm"), "C:\\Reports\\");
    EXPECT_EQ(ppTrimText("\t x \r\n"), "x");
    QStringList old = {"object ppReport1: TppReport", "  PaperHeight = 279400", "  Version = '2.0'",
                       "    Left = 12", "    Width = 3.5"};
    // Changes the list in place. Only unquoted whole numbers get a decimal: 12 becomes 12.0, while
    // 3.5 and the quoted version stay as they are.
    EXPECT_TRUE(ppConvertOldTextTemplate(old));
    EXPECT_EQ(old, (QStringList{"object ppReport1: TppReport", "  PaperHeight = 279400.0", "  Version = '2.0'",
                                "    Left = 12.0", "    Width = 3.5"}));
}

// Search value lists (BETWEEN's two values, IN's list): a value may hold commas and quotes.
// Lists stored before the quoting rule (split at every comma) keep their meaning: an item is
// read between quotes only when it is a whole quoted text the writer would have quoted.
TEST(TextHelpers, value_lists_read_quoted_items_and_plain_ones_as_before) {
    struct Case {
        const char* text;
        QStringList items;
    };
    // In these cases the quotes belong to the value. "quoted" has no comma inside, so the writer
    // would not have produced it in this form, and a pair of quotes followed by another item is
    // not how an empty item is written. A quoted text that goes on after its closing quote is not
    // a whole item, so it is split at its comma.
    const Case oldFormat[] = {
        {"200,1000", {"200", "1000"}},
        {"a,,b,", {"a", "", "b"}},
        {"", {}},
        {",", {""}},
        {" left , right", {" left ", " right"}},
        {"\"quoted\",a;b", {"\"quoted\"", "a;b"}},
        {"a;b,\"quoted\"", {"a;b", "\"quoted\""}},
        {"\"quoted\"", {"\"quoted\""}},
        {" \"x\" , y", {" \"x\" ", " y"}},
        {"\"\",a", {"\"\"", "a"}},
        {"\"open, never closed", {"\"open", " never closed"}},
        {"\"a\"b,c", {"\"a\"b", "c"}},
        {"\"a, b\"c,d", {"\"a", " b\"c", "d"}},
        {"say \"hi\",x", {"say \"hi\"", "x"}},
    };
    // The outer quotes are removed and doubled ones halved: three quotes on each side of the word
    // leave one on each side. Blanks between a closing quote and the comma are skipped, and a
    // final pair of quotes stands for an empty last item.
    const Case newFormat[] = {
        {"\"Smith, John\",Taylor", {"Smith, John", "Taylor"}},
        {"\"Smith, John\", \"Taylor, Ann\"", {"Smith, John", "Taylor, Ann"}},
        {"\"say \"\"hi\"\", then\",x", {"say \"hi\", then", "x"}},
        {"\"\"\"quoted\"\"\",a;b", {"\"quoted\"", "a;b"}},
        {"\"a,b\" ,c", {"a,b", "c"}},
        {"x,\"\"", {"x", ""}},
        {"\",\",\"\"", {",", ""}},
        {"\" \"\"x\",y", {" \"x", "y"}},
    };
    auto check = [](const Case& c) {
        QStringList items;
        ppValueTextToList(QString::fromUtf8(c.text), items);
        EXPECT_EQ(items, c.items) << c.text;
    };
    for (const Case& c : oldFormat) {
        check(c);
        // Read as the plain comma list it was stored as.
        QStringList plain;
        ppCommaTextToList(QString::fromUtf8(c.text), plain);
        EXPECT_EQ(plain, c.items) << c.text;
    }
    for (const Case& c : newFormat) {
        check(c);
        // Written again, the items give the same text (without the blanks around quoted items).
        QString text = QString::fromUtf8(c.text);
        // The writer puts no blanks around commas, so they are removed from the sample before the
        // comparison. Blanks inside the quoted samples are not next to such a comma and stay.
        text.replace(QStringLiteral("\" ,"), QStringLiteral("\",")).replace(QStringLiteral(", \""), QStringLiteral(",\""));
        EXPECT_EQ(ppValueListToText(c.items), text) << c.text;
    }
    // The criterion of an old template: NOT BETWEEN the texts "quoted" and a;b is written so
    // that it reads back as the same two texts.
    EXPECT_EQ(ppValueListToText({"\"quoted\"", "a;b"}), "\"\"\"quoted\"\"\",a;b");
    // Written as "x," the list would lose its last item, because reading adds nothing after a
    // final comma.
    EXPECT_EQ(ppValueListToText({"x", ""}), "x,\"\"");
}

// Every list written by ppValueListToText reads back item for item: random items of commas,
// quotes, blanks and letters, from a fixed seed.
TEST(TextHelpers, value_lists_read_back_what_was_written) {
    // This generator gives the same numbers on every platform for a given seed, so a failing round
    // can be repeated anywhere.
    std::mt19937 random(20261213);
    // Seven characters, of which the comma, the quote and the blank are the ones with a meaning in
    // the list; short items from so small a set often place them side by side or at the edges.
    const QString alphabet = QStringLiteral("ab ,\"'x");
    for (int round = 0; round < 2000; ++round) {
        QStringList items;
        // From none to four items. The empty list and a list holding one empty item must stay
        // distinguishable, and both turn up among the rounds.
        const int count = int(random() % 5);
        for (int i = 0; i < count; ++i) {
            QString item;
            // Up to six characters, and zero is included, so empty items occur at the beginning,
            // in the middle and at the end.
            const int length = int(random() % 7);
            for (int k = 0; k < length; ++k) item += alphabet.at(int(random() % alphabet.size()));
            items << item;
        }
        // A list may end with an empty item: it is written as "".
        const QString text = ppValueListToText(items);
        QStringList back;
        ppValueTextToList(text, back);
        // Stops at the first list that differs and prints the written text, from which the failing
        // case can be rebuilt by hand.
        ASSERT_EQ(back, items) << text.toStdString();
    }
}

}  // namespace
