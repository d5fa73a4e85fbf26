/*
 * Breaks text into printable lines, turns typed values into display text, and holds the small
 * parsers and string helpers used around them. In wrapping, ppWordWrap pulls words through
 * ppGetNextWord, measures each candidate line through ppTextExceedsWidth and takes its line limit
 * from ppGetLinesPerHeight; the offset it hands back in aStartPos is what the next call for the
 * same text must be given. Formatting switches on the data type and passes dates, numbers and
 * masks to the format library under its current settings. ppValueListToText and ppValueTextToList
 * are a writer and reader pair that share one quoting test, so a change to either has to keep both
 * in step. Results go back by value or through reference parameters, and no routine keeps anything
 * between calls that another depends on.
 */
#include "report/model/text_layout.h"

#include "report/page/draw_command.h"

#include "platform/base/day_time.h"
#include "platform/format/date_time_format.h"
#include "platform/format/date_time_parse.h"
#include "platform/format/edit_mask.h"
#include "platform/format/errors.h"
#include "platform/format/number_format.h"
#include "platform/format/number_parse.h"
#include "platform/paint/text_metrics.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

struct Resolution {
    int x;
    int y;
};

// Both axes come from the same source: a printer reporting zero or less on either axis is passed
// over entirely, so a printer's horizontal resolution is never paired with the screen's vertical
// one.
Resolution resolutionOf(const report::PrinterResolution* aPrinter) {
    if (aPrinter && aPrinter->PixelsPerInchX() > 0 && aPrinter->PixelsPerInchY() > 0)
        return {aPrinter->PixelsPerInchX(), aPrinter->PixelsPerInchY()};
    const int ppi = report::ScreenPixelsPerInch();
    return {ppi, ppi};
}

/// mm-thousandths to unrounded device pixels, with the units' inch constant.
qreal mmToPixels(qreal mm, int ppi) { return mm / 1000.0 * 0.03937 * ppi; }

// Strips NUL, CR and LF from a word and records in origin where each kept character stood in the
// whole text. The word "ab\r\n" starting at offset 10 gives "ab" with origin {10, 11}. BreakWord
// needs this map because an index into the cleaned word is no longer a plain distance from
// wordStart. Tabs are kept, since measuring expands them.
QString cleaned(const QString& word, std::vector<int>& origin, int wordStart) {
    QString out;
    origin.clear();
    for (int i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        if (c == QChar(0) || c == u'\r' || c == u'\n') continue;
        out += c;
        origin.push_back(wordStart + i);
    }
    return out;
}

QString trimRightBlanks(const QString& s) {
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == u' ') --n;
    return s.left(n);
}

QString trimLeftBlanks(const QString& s) {
    int i = 0;
    while (i < s.size() && s.at(i) == u' ') ++i;
    return s.mid(i);
}

}  // namespace

// The delimiter stays on the word, so joining the words gives back the text. In "a b" the first
// call returns "a " and sets aPos to 2, the second returns "b" and sets -1. When the delimiter is
// the last character, aPos becomes the text's size and not -1; ppWordWrap turns that into -1
// itself. A negative aPos on entry reads from the start.
QString ppGetNextWord(const QString& aText, int& aPos) {
    const int start = std::max(aPos, 0);
    for (int i = start; i < aText.size(); ++i) {
        const QChar c = aText.at(i);
        if (c == u' ' || c == u'\t' || c == u'\n') {
            aPos = i + 1;
            return aText.mid(start, i + 1 - start);
        }
    }
    aPos = -1;
    return aText.mid(start);
}

// The comparison is strict: a text exactly as wide as the limit still fits.
bool ppTextExceedsWidth(const QString& aText, qreal aWidth, const paint::TextMetrics& aMetrics,
                        const std::vector<qreal>& aTabStops) {
    return aMetrics.TabbedTextWidth(aText, aTabStops) > aWidth;
}

int ppGetLinesPerHeight(const TppFont& aFont, int aLeading, int aHeight, int& aLineHeight,
                        const report::PrinterResolution* aPrinter) {
    const Resolution r = resolutionOf(aPrinter);
    // Font height and leading are rounded to whole pixels separately and then added, so the line
    // pitch is a whole number of device pixels. The sum is formed in 64 bits before it is clamped.
    const paint::TextMetrics metrics(aFont.Font(), r.x, r.y);
    // (A Leading has no bound: the sum is held to the int range as each part is.)
    const int lineHeight = int(std::clamp<qint64>(qint64(std::lround(metrics.Height())) + ppWholePixels(double(mmToPixels(aLeading, r.y))),
                                                  std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // Set before the early return, so the caller receives a line height even when no line can be
    // counted. A negative leading can bring the height to zero or below, and the return then also
    // avoids a division by zero.
    aLineHeight = ppToMMThousandths(TppUnitType::utPrinterPixels, report::kVertical, aPrinter, float(lineHeight));
    if (lineHeight <= 0) return 0;
    const int height = ppWholePixels(double(mmToPixels(aHeight, r.y)));
    // Only whole lines count: 100 pixels at 15 a line give 6. A negative height gives 0.
    return std::max(height, 0) / lineHeight;
}

void ppWordWrap(const QString& aText, const QRect& aRect, const TppFont& aFont, int aLeading, bool aLimitByHeight,
                QStringList& aLines, const QStringList* aTabStops, const report::PrinterResolution* aPrinter,
                int& aStartPos, bool aCharWrap) {
    aLines.clear();
    // A null text leaves aStartPos untouched, while an empty but non-null one runs through to the
    // end and sets it to -1. Both give no lines.
    if (aText.isNull()) return;
    const Resolution r = resolutionOf(aPrinter);
    const paint::TextMetrics metrics(aFont.Font(), r.x, r.y);
    std::vector<qreal> tabStops;
    if (aTabStops)
        for (const QString& t : *aTabStops) {
            // An entry that is not a whole number is skipped, and the remaining stops keep their
            // order.
            bool ok = false;
            const int mm = t.trimmed().toInt(&ok);
            if (ok) tabStops.push_back(mmToPixels(mm, r.x));
        }
    int MaxLines = INT_MAX;
    if (aLimitByHeight) {
        int lineHeight = 0;
        MaxLines = ppGetLinesPerHeight(aFont, aLeading, aRect.height(), lineHeight, aPrinter);
        // Not even one line fits: aLines is empty and aStartPos is still the caller's value, so a
        // caller that repeats until -1 must check for this or it will not advance.
        if (MaxLines == 0) return;
    }
    const qreal width = mmToPixels(aRect.width(), r.x);
    // A line is measured without its trailing blanks, which are never drawn.
    auto tooWide = [&](const QString& line) { return ppTextExceedsWidth(trimRightBlanks(line), width, metrics, tabStops); };

    QString current;           // the line being filled
    bool softWrapped = false;  // the current line follows a soft wrap
    bool closed = false;       // the current line takes no further word
    bool stopped = false;
    int stopAt = -1;

    // Outputs one line and notes where reading resumes if that line was the last to fit. Leading
    // blanks go only after a soft wrap, which keeps a paragraph's own indentation. nextStart must
    // be an offset into aText, not into the current line, because it may become the caller's
    // aStartPos.
    auto AddLine = [&](const QString& line, bool afterSoftWrap, int nextStart) {
        QString out = afterSoftWrap ? trimLeftBlanks(line) : line;
        aLines << trimRightBlanks(out);
        if (aLimitByHeight && aLines.size() >= MaxLines) {
            stopped = true;
            stopAt = nextStart;
        }
    };

    int pos = std::max(aStartPos, 0);
    if (pos >= aText.size()) pos = -1;
    std::vector<int> origin;
    // A word wider than the line (the whole current line): its longest fitting prefixes, one
    // line each; the last piece stays the current line and takes no further word.
    auto BreakWord = [&](int afterWord) {
        QString rest = current;
        int restStart = 0;  // index into the word of rest's first character
        while (!rest.isEmpty() && tooWide(rest)) {
            int n = int(rest.size()) - 1;
            while (n > 1 && tooWide(rest.left(n))) --n;
            // At least one character is taken even if it is wider than the line by itself;
            // otherwise rest would never shrink and the loop would not end.
            n = std::max(n, 1);
            restStart += n;
            // Past the last kept character there is no origin entry, so reading resumes after the
            // word and its delimiter.
            const int next = restStart < int(origin.size()) ? origin[size_t(restStart)] : afterWord;
            AddLine(rest.left(n), softWrapped, next);
            softWrapped = true;
            rest = rest.mid(n);
            if (stopped) return;
        }
        current = rest;
        closed = true;
    };
    while (pos != -1 && !stopped) {
        const int wordStart = pos;
        const QString raw = ppGetNextWord(aText, pos);
        // A delimiter at the very end leaves nothing to read, so a text ending in a line feed does
        // not produce an additional empty line.
        if (pos >= aText.size()) pos = -1;
        const bool paragraphEnd = pos == -1 || raw.contains(u'\n');
        const QString word = cleaned(raw, origin, wordStart);
        const int afterWord = pos == -1 ? int(aText.size()) : pos;

        // With room for "one two", the text "one two three" is read as "one ", "two " and "three".
        // The third word does not fit, so "one two" is output with resume offset 8, the start of
        // "three". The test for an empty current line lets an overlong word in by itself instead
        // of putting an empty line before it.
        if (closed || (!current.isEmpty() && tooWide(current + word))) {
            // The word goes to the next line: the current one is output first.
            AddLine(current, softWrapped, wordStart);
            // The pending word is dropped here on purpose: its start is already in stopAt, and the
            // next call reads it again.
            if (stopped) break;
            current.clear();
            softWrapped = true;
            closed = false;
        }
        current += word;
        if (aCharWrap && tooWide(current) && !word.isEmpty()) {
            BreakWord(afterWord);
            if (stopped) break;
        }
        // The paragraph's last line is output even when empty, which is how blank lines in the
        // text survive. Clearing softWrapped lets the next paragraph keep its leading blanks.
        if (paragraphEnd) {
            AddLine(current, softWrapped, afterWord);
            current.clear();
            softWrapped = false;
            closed = false;
        }
    }
    // A stop that coincides with the end of the text reports -1, so no further page is started for
    // a remainder that does not exist.
    if (stopped)
        aStartPos = stopAt >= aText.size() ? -1 : stopAt;
    else
        aStartPos = -1;
}

// Value formatting --------------------------------------------------------------------------

namespace {

// Gives the day number the date formatter takes. Variants other than a date, a time or both are
// read as a number that already is one.
double dayNumberOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) return base::DateTimeToDays(v.toDateTime());
    if (v.typeId() == QMetaType::QDate) return base::DateToDays(v.toDate());
    if (v.typeId() == QMetaType::QTime) return base::TimeToDays(v.toTime());
    return v.toDouble();
}

}  // namespace

QString ppIntegerText(qint64 aValue) {
    char16_t digits[20];  // 19 digits and the sign
    char16_t* const end = digits + 20;
    char16_t* p = end;
    // The sign is removed in unsigned arithmetic because the smallest qint64 has no positive
    // counterpart; its magnitude, 2 to the power 63, does fit a quint64.
    quint64 magnitude = aValue < 0 ? 0 - quint64(aValue) : quint64(aValue);
    // Digits are written backwards from the end of the buffer, so -305 is stored as 5, 0, 3 and
    // then the sign. The body runs once even for zero, which gives "0" instead of an empty text.
    do {
        *--p = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (aValue < 0) *--p = u'-';
    return QString(reinterpret_cast<const QChar*>(p), end - p);
}

// An empty display format selects a default for each type. A value that cannot be read as a number
// gives an empty text for the numeric types, and so does a data type without a case of its own.
QString ppFormatValue(const QString& aDisplayFormat, TppDataType aDataType, const QVariant& aValue) {
    if (aValue.isNull() || !aValue.isValid()) return {};
    const format::FormatSettings& fs = format::Settings();
    switch (aDataType) {
    case TppDataType::dtBoolean: {
        if (aDisplayFormat.isEmpty()) return aValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        // The format is the true text, a semicolon and the false text. "Yes;No" gives either word,
        // "OK;" gives nothing for false, and a format without a semicolon also gives nothing for
        // false.
        const int semi = int(aDisplayFormat.indexOf(u';'));
        const QString yes = semi < 0 ? aDisplayFormat : aDisplayFormat.left(semi);
        const QString no = semi < 0 ? QString() : aDisplayFormat.mid(semi + 1);
        return aValue.toBool() ? yes : no;
    }
    case TppDataType::dtDate:
        return format::FormatDateTime(aDisplayFormat.isEmpty() ? fs.shortDateFormat : aDisplayFormat, dayNumberOf(aValue));
    case TppDataType::dtTime:
        return format::FormatDateTime(aDisplayFormat.isEmpty() ? fs.longTimeFormat : aDisplayFormat, dayNumberOf(aValue));
    case TppDataType::dtDateTime:
        return format::FormatDateTime(aDisplayFormat.isEmpty() ? QStringLiteral("c") : aDisplayFormat, dayNumberOf(aValue));
    case TppDataType::dtInteger:
    case TppDataType::dtSingle:
    case TppDataType::dtDouble:
    case TppDataType::dtExtended:
    case TppDataType::dtCurrency:
    case TppDataType::dtLongint: {
        // An Integer without a display format (a running total, once per record): its digits,
        // as the general form below gives them, without the conversion to a float.
        if (aDataType != TppDataType::dtCurrency && aDisplayFormat.isEmpty() && aValue.typeId() == QMetaType::Int)
            return ppIntegerText(*static_cast<const int*>(aValue.constData()));
        bool ok = false;
        const double value = aValue.toDouble(&ok);
        if (!ok) return {};
        if (aDisplayFormat.isEmpty()) {
            if (aDataType == TppDataType::dtCurrency)
                return format::FloatToStrF(value, format::FloatFormat::Currency, 15, fs.currencyDecimals);
            // A whole number of at most 15 digits comes out of the general form as its
            // plain digits: written directly (a running total prints once per record).
            if (std::trunc(value) == value && std::abs(value) < 1e15) return ppIntegerText(qint64(value));
            return format::FloatToStrF(value, format::FloatFormat::General, 15, 0);
        }
        // From a format with a dollar sign only the number of decimals is used, counted after the
        // point of the first section: "$#,0.00;($#,0.00)" has 2 and "$#,0;($#,0)" has 0. The
        // currency form does the rest.
        if (aDisplayFormat.contains(u'$')) {
            const QString positive = aDisplayFormat.section(u';', 0, 0);
            const int dot = int(positive.indexOf(u'.'));
            const int decimals = dot < 0 ? 0 : int(positive.size()) - dot - 1;
            return format::FloatToStrF(value, format::FloatFormat::Currency, 15, decimals);
        }
        return format::FormatFloat(aDisplayFormat, value);
    }
    case TppDataType::dtChar:
    case TppDataType::dtString:
        if (aDisplayFormat.isEmpty()) return aValue.toString();
        return format::FormatMaskText(aDisplayFormat, aValue.toString());
    default: return {};
    }
}

QString ppFormatNumericText(const QString& aText, const QString& aDisplayFormat) {
    const format::FormatSettings& fs = format::Settings();
    QString text = aText;
    // Separators have to go before the conversion, and the decimals below are counted in this same
    // stripped text.
    if (!fs.thousandSeparator.isNull()) text.remove(fs.thousandSeparator);
    auto value = format::TryStrToFloat(text.trimmed());
    if (!value) return {};
    if (!aDisplayFormat.isEmpty()) return format::FormatFloat(aDisplayFormat, *value);
    // Counts the digits typed after the decimal separator and stops at the first other character.
    // With a comma for thousands and a point for decimals, "1,234.50" becomes "1234.50", has two
    // decimals and gets the pattern "0.##".
    const int sep = int(text.indexOf(fs.decimalSeparator));
    int decimals = 0;
    if (sep >= 0)
        for (int i = sep + 1; i < text.size() && text.at(i).isDigit(); ++i) ++decimals;
    // A copy of the settings with a point for decimals is used for this result only; the branch
    // with a display format above keeps the current settings.
    format::FormatSettings point = fs;
    point.decimalSeparator = u'.';
    const QString pattern = decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, u'#');
    return format::FormatFloat(pattern, *value, point);
}

// Each item is the sample, a character of code 1 and the format, so whoever shows the list has to
// split at that character. A type without a case, dtChar among them, leaves the list empty.
void ppGetDisplayFormats(TppDataType aDataType, QStringList& aList) {
    aList.clear();
    auto add = [&](std::initializer_list<std::pair<const char*, const char*>> items) {
        for (const auto& [sample, fmt] : items)
            aList << QString::fromLatin1(sample) + QChar(1) + QString::fromLatin1(fmt);
    };
    const std::initializer_list<std::pair<const char*, const char*>> dates = {
        {"3/4/95", "m/d/yy"},         {"03/04/95", "mm/dd/yy"},       {"03/04/1995", "mm/dd/yyyy"},
        {"4-Mar-95 ", "d-mmm-yy"},    {"04-Mar-95 ", "dd-mmm-yy"},    {"March 4, 1995", "mmmm d, yyyy"},
        {"3/4", "m/d"},               {"Mar-95", "mmm-yy"},           {"March-95", "mmmm-yy"}};
    switch (aDataType) {
    case TppDataType::dtBoolean:
        // The sample is the text for true, which is why the formats that print only for false,
        // such as ";Not OK", have an empty one.
        add({{"Yes", "Yes;No"}, {"Y", "Y;N"}, {"True", "True;False"}, {"T", "T;F"}, {"OK", "OK;"}, {"Done", "Done;"},
             {"", ";Not OK"}, {"", ";Not Done"}});
        break;
    case TppDataType::dtDate: add(dates); break;
    case TppDataType::dtTime:
        add({{"1:30 PM", "h:nn AM/PM"}, {"13:30", "h:nn"}, {"1:30:55 PM", "h:nn:ss AM/PM"}, {"13:30:55", "h:nn:ss"}});
        break;
    // Combined formats come first, followed by the same date-only formats that dtDate offers.
    case TppDataType::dtDateTime:
        add({{"3/4/95 1:30:55 PM", "m/d/yy h:nn:ss AM/PM"}, {"3/4/95 13:30:55", "m/d/yy h:nn:ss"}});
        add(dates);
        break;
    case TppDataType::dtInteger:
    case TppDataType::dtSingle:
    case TppDataType::dtDouble:
    case TppDataType::dtExtended:
    case TppDataType::dtCurrency:
    case TppDataType::dtLongint:
        add({{"-1,234", "#,0;-#,0"}, {"-1,234.40", "#,0.00;-#,0.00"}, {"(1,234.40)", "#,0.00;(#,0.00)"},
             {"($1,234.40)", "$#,0.00;($#,0.00)"}, {"-$1,234.40", "$#,0.00;-$#,0.00"}, {"-$1,234", "$#,0;-$#,0"},
             {"($1,234)", "$#,0;($#,0)"}, {"-1234.4 %", "0 %"}, {"-1234.40 %", "0.00 %"}});
        break;
    case TppDataType::dtString:
        add({{"Phone", "!\\(999\\)\\ 000\\-0000;0; "}, {"Extension", "!99999;0; "},
             {"Social Security", "000\\-00\\-0000;0; "}, {"Short Zip Code", "00000;0; "},
             {"Long Zip Code", "00000\\-9999;0; "}, {"Date", "!99/99/00;0; "},
             {"Long Time", "!90:00:00\\ >LL;0; "}, {"Short Time", "!90:00;0; "}});
        break;
    default: break;
    }
}

// Scans for runs of digits and treats everything else as a separator. A range needs its dash
// directly after the first number and the second number directly after the dash: "5-7" gives 5, 6
// and 7, but "5 - 7" only 5 and 7. A descending "9-5" adds just its two ends.
void ppTextToPageList(const QString& aText, QStringList& aList, bool aTrim) {
    aList.clear();
    QList<qint64> pages;
    auto add = [&](qint64 n) {
        if (!pages.contains(n)) pages << n;
    };
    qint64 previous = -1;
    bool range = false;
    int i = 0;
    while (i < aText.size()) {
        if (aText.at(i).isDigit() && aText.at(i).unicode() < 128) {
            qint64 n = 0;
            while (i < aText.size() && aText.at(i).isDigit() && aText.at(i).unicode() < 128) {
                // Holding the number at eight digits keeps a long run of digits from overflowing
                // and matches the eight-character column of the output.
                n = std::min<qint64>(n * 10 + aText.at(i).digitValue(), 99999999);
                ++i;
            }
            add(n);
            // Both ends are added by the scan itself and this loop fills the gap between them. At
            // most 99999 pages are filled in, which bounds the work for a range with a huge upper
            // end.
            if (range && previous >= 0 && previous < n)
                for (qint64 p = previous + 1; p < n && p - previous < 100000; ++p) add(p);
            range = i < aText.size() && aText.at(i) == u'-';
            previous = n;
            if (range) ++i;
        } else {
            range = false;
            ++i;
        }
    }
    // Sorted as numbers before they become text; with aTrim, sorting the texts would put 10 before
    // 2.
    std::sort(pages.begin(), pages.end());
    for (qint64 p : pages) aList << (aTrim ? QString::number(p) : QStringLiteral("%1").arg(p, 8));
}

void ppGetSystemVariableText(TppVarType aVarType, int aPageNo, int aPageCount, QString& aText, bool aKnown,
                             double aPrintDateTime) {
    aText = report::SystemVariableText(aVarType, aPageNo, aPageCount, aKnown, aPrintDateTime);
}

void ppGetCalcText(TppCalcType aCalcType, int aPageNo, int aPageCount, QString& aText, bool aKnown,
                   double aPrintDateTime) {
    aText = report::CalcText(aCalcType, aPageNo, aPageCount, aKnown, aPrintDateTime);
}

// A text that is too long is cut at its right end whatever the justification, and a negative
// length gives an empty text. When centring leaves an odd number of blanks the extra one goes to
// the right: "ab" in 5 becomes one blank, "ab" and two blanks.
QString ppPadText(const QString& aText, int aLength, int aJustify) {
    if (aText.size() >= aLength) return aText.left(std::max(aLength, 0));
    const int n = aLength - int(aText.size());
    switch (aJustify) {
    case 1: return QString(n, u' ') + aText;
    case 2: return QString(n / 2, u' ') + aText + QString(n - n / 2, u' ');
    default: return aText + QString(n, u' ');
    }
}

// Small routines ----------------------------------------------------------------------------

void ppParseTableName(const QString& aText, QString& aName, QString& aSecond, bool& aFileFlag) {
    // "orders.db" gives the name "orders", the second part "db" and a set flag; "sales.orders"
    // gives "orders" with "sales" as second part. Only the first point splits, so "a.b.c" gives
    // "b.c" and "a". Callers must initialise the flag, because a name without a point does not
    // write it.
    const int dot = int(aText.indexOf(u'.'));
    if (dot < 0) {
        aName = aText;
        aSecond.clear();
        return;  // the flag stays as it was
    }
    const QString before = aText.left(dot);
    const QString after = aText.mid(dot + 1);
    static const QStringList fileExtensions = {"DB", "DBF", "MDB", "DAT"};
    aFileFlag = fileExtensions.contains(after, Qt::CaseInsensitive);
    if (aFileFlag) {
        aName = before;
        aSecond = after;
    } else {
        aName = after;
        aSecond = before;
    }
}

void ppCommaTextToList(const QString& aText, QStringList& aList) {
    // Quotes have no meaning here. One empty last item is dropped, so an empty text gives an empty
    // list, while "a,," still keeps one empty item after "a".
    aList = aText.split(u',');
    if (!aList.isEmpty() && aList.last().isEmpty()) aList.removeLast();
}

namespace {

// Whether the writer below puts an item between double quotes: it holds a comma, or its first
// character other than a blank is a double quote.
bool valueItemNeedsQuotes(const QString& aItem) {
    if (aItem.contains(u',')) return true;
    for (QChar c : aItem)
        if (!c.isSpace()) return c == u'"';
    return false;
}

}  // namespace

void ppValueTextToList(const QString& aText, QStringList& aList) {
    aList.clear();
    const qsizetype n = aText.size();
    qsizetype i = 0;  // the start of the item
    while (true) {
        // A quoted item: blanks, a double quote, the text with its quotes doubled, the closing
        // quote, blanks, then a comma or the end. It is read so only when its text is one the
        // writer quotes (or it is the list's empty last item): a list stored before the
        // quoting rule keeps every item as it stands, "quoted" with its quotes.
        qsizetype q = i;
        while (q < n && aText.at(q) == u' ') ++q;
        bool readQuoted = false;
        if (q < n && aText.at(q) == u'"') {
            QString text;
            qsizetype k = q + 1;
            bool closed = false;
            while (k < n) {
                const QChar c = aText.at(k);
                if (c == u'"') {
                    if (k + 1 < n && aText.at(k + 1) == u'"') {
                        text += u'"';
                        k += 2;
                        continue;
                    }
                    ++k;
                    closed = true;
                    break;
                }
                text += c;
                ++k;
            }
            qsizetype after = k;
            while (after < n && aText.at(after) == u' ') ++after;
            const bool whole = closed && (after == n || aText.at(after) == u',');
            // In the text "a,b",c the first item passes, as its text holds a comma, and is stored
            // without its quotes. An item such as "quoted" fails the test and falls through to the
            // plain reading, which starts again from i and keeps the quotes.
            if (whole && (valueItemNeedsQuotes(text) || (text.isEmpty() && after == n))) {
                aList << text;
                readQuoted = true;
                i = after;
            }
        }
        if (!readQuoted) {
            // The plain reading stops at the next comma even inside quotes, so an item whose quote
            // is never closed is split there.
            qsizetype k = i;
            while (k < n && aText.at(k) != u',') ++k;
            const QString item = aText.mid(i, k - i);
            i = k;
            // A plain list drops its empty last item, as it always did ("a,b," is two items).
            if (i >= n && item.isEmpty()) break;
            aList << item;
        }
        if (i >= n) break;
        ++i;  // past the comma
    }
}

// An empty item in the middle needs no quotes because the commas around it already mark it. The
// list a and an empty text becomes a,"" and an item "x" with its own quotes becomes """x""". An
// empty list gives an empty text, which reads back as an empty list.
QString ppValueListToText(const QStringList& aItems) {
    QStringList out;
    for (qsizetype i = 0; i < aItems.size(); ++i) {
        const QString& item = aItems.at(i);
        // An empty last item is written as "" so that it is not taken for a list's trailing comma.
        const bool quoted = valueItemNeedsQuotes(item) || (item.isEmpty() && i == aItems.size() - 1);
        out << (quoted ? u'"' + QString(item).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"' : item);
    }
    return out.join(u',');
}

// Keeps the closing backslash, so a file name can be appended directly. Only backslashes count as
// separators; a path without one gives an empty text.
QString ppExtractFilePath(const QString& aPath) {
    const int i = int(aPath.lastIndexOf(u'\\'));
    return i < 0 ? QString() : aPath.left(i + 1);
}

QString ppRemoveChar(QChar aChar, const QString& aText) {
    QString s = aText;
    return s.remove(aChar);
}

// Same result as ppRemoveChar with the arguments in the opposite order: every occurrence goes, not
// just those at the ends.
QString ppStripChar(const QString& aText, QChar aChar) { return ppRemoveChar(aChar, aText); }

bool ppEqualText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QByteArray ppStringsToStream(const QStringList& aList) {
    QByteArray out;
    // The CR LF follows the last line too, and an empty list gives no bytes.
    for (const QString& line : aList) out += line.toUtf8() + "\r\n";
    return out;
}

// Names are matched exactly, including case; a name not listed comes back unchanged.
QString ppGetScalableFontName(const QString& aName) {
    if (aName == QLatin1String("Courier") || aName == QLatin1String("MS Serif")) return QStringLiteral("Courier New");
    static const QStringList toArial = {"Fixedsys", "Modern", "MS Sans Serif", "Small Fonts", "System", "Terminal"};
    if (toArial.contains(aName)) return QStringLiteral("Arial");
    return aName;
}

// Everything before the first letter is dropped, and each later run of other characters becomes
// one underscore: "2nd Sale - Total" gives "nd_Sale_Total". A text without letters gives an empty
// result, which the caller must be ready for.
QString ppTextToIdentifier(const QString& aText) {
    QString out;
    int i = 0;
    while (i < aText.size() && !aText.at(i).isLetter()) ++i;
    for (; i < aText.size(); ++i) {
        const QChar c = aText.at(i);
        if (c.isLetterOrNumber())
            out += c;
        else if (!out.endsWith(u'_'))
            out += u'_';
    }
    return out;
}

// Blanks and underscores both start a new word, and the underscores then become blanks:
// "FIRST_name" gives "First Name".
QString ppProperCase(const QString& aText) {
    QString s = aText.toLower();
    for (int i = 0; i < s.size(); ++i) {
        const bool start = i == 0 || s.at(i - 1) == u' ' || aText.at(i - 1) == u'_';
        if (start) s[i] = s.at(i).toUpper();
    }
    s.replace(u'_', u' ');
    return s;
}

// Reads the leading digits and points, drops the points and fills with zeros to four digits:
// "5.01" gives 5010 and "3.0" gives 3000. A text that does not begin with a digit or a point gives
// 0. The cut to nine digits keeps the value within an int.
int ppVersionToInt(const QString& aText) {
    const QString head = aText.left(20);
    QString run;
    for (QChar c : head) {
        if (!(c.isDigit() || c == u'.')) break;
        run += c;
    }
    const int dot = int(run.indexOf(u'.'));
    if (dot >= 0) run.remove(dot, 1);
    run.remove(u'.');
    while (run.size() < 4) run += u'0';
    bool ok = false;
    const int v = run.left(9).toInt(&ok);
    return ok ? v : 0;
}

// Only the first point of each item is replaced, and items without one stay as they are.
void ppPointToDecimalSeparator(QStringList& aList) {
    const QChar sep = format::Settings().decimalSeparator;
    for (QString& item : aList) {
        const int i = int(item.indexOf(u'.'));
        if (i >= 0) item[i] = sep;
    }
}

bool ppConvertOldTextTemplate(QStringList& aList) {
    // Adds ".0" to the line if the value after the key is a whole number. The answer says whether
    // the key was found, not whether the line changed, so that the caller can stop trying keys. A
    // value that already has decimals is left alone, which makes a second conversion of the same
    // lines harmless.
    auto appendPointZero = [](QString& line, const QString& key) {
        const int at = int(line.indexOf(key));
        if (at < 0) return false;
        const QString value = line.mid(at + key.size()).trimmed();
        bool ok = false;
        value.toLongLong(&ok);
        if (ok) line += QStringLiteral(".0");
        return true;
    };
    static const QStringList reportKeys = {"ColumnWidth = ", "PaperHeight = ", "PaperWidth = ", "RowSpacing = "};
    // The leading blank is part of each key: it keeps " Width = " from matching inside
    // "ColumnWidth = ", and it means these properties are found only with a blank before them.
    static const QStringList lengthKeys = {" Left = ", " Top = ", " Width = ", " Height = "};
    bool afterVersion = false;
    for (QString& line : aList) {
        // The trimmed copy serves only to test how the line begins; the edit goes to the line
        // itself, whose indentation is kept.
        const QString trimmed = ppTrimLeftText(line);
        for (const QString& key : reportKeys)
            if (trimmed.startsWith(key)) {
                appendPointZero(line, key);
                break;
            }
        if (afterVersion)
            for (const QString& key : lengthKeys)
                if (appendPointZero(line, key)) break;
        // Set after the length keys were tried, so the line holding "Version" is not itself
        // searched for them; they apply from the line that follows.
        if (line.contains(QLatin1String("Version"))) afterVersion = true;
    }
    return true;
}

QString ppTrimText(const QString& aText) { return ppTrimLeftText(ppTrimRightText(aText)); }

// Removes every character up to code 32, tabs and line ends included, unlike the blank-only
// trimming used in word wrap.
QString ppTrimLeftText(const QString& aText) {
    int i = 0;
    while (i < aText.size() && aText.at(i).unicode() <= 32) ++i;
    return aText.mid(i);
}

QString ppTrimRightText(const QString& aText) {
    int n = int(aText.size());
    while (n > 0 && aText.at(n - 1).unicode() <= 32) --n;
    return aText.left(n);
}

double ppStrToDateTime(const QString& aText) { return base::DateTimeToDays(format::StrToDateTime(aText)); }
