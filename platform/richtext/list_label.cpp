/*
 * Builds the labels of numbered lists and paints those the text layout is kept from showing.
 * TakeOverListNumbers moves a list's style into a property and leaves the list markerless;
 * DrawListNumbers looks for exactly that pair and paints the label itself. ShownListStyle reads
 * the style from either place, so a label is the same before and after the takeover. The takeover
 * must run first, and the document must be laid out before drawing.
 */
#include "platform/richtext/list_label.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QTextListFormat>

namespace richtext {

namespace {

/// `n` as letters: 1 a, 26 z, 27 aa, ...
QString letters(int n, bool upper) {
    QString out;
    // No digit stands for zero, so n - 1 is used at each step: 28 gives "b" (27 % 26 = 1), then 27
    // / 26 = 1 gives "a", hence "ab". Zero or less gives an empty string.
    for (; n > 0; n = (n - 1) / 26) out.prepend(QChar((upper ? u'A' : u'a') + (n - 1) % 26));
    return out;
}

/// `n` in Roman numerals for 1..3999, else in decimal.
QString roman(int n, bool upper) {
    if (n < 1 || n > 3999) return QString::number(n);
    static const struct {
        int value;
        const char* digits;
    } kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                   {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    QString out;
    // Values run downwards with the subtractive pairs as entries of their own, so plain
    // subtraction is enough: 1994 gives m, cm, xc, iv.
    for (const auto& d : kDigits)
        for (; n >= d.value; n -= d.value) out += QLatin1String(d.digits);
    return upper ? out.toUpper() : out;
}

}  // namespace

int ListStart(const QTextListFormat& format) {
    return format.hasProperty(kListStartProperty) ? format.intProperty(kListStartProperty) : 1;
}

bool IsNumberedListStyle(int style) {
    switch (style) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman: return true;
    default: return false;
    }
}

QString ListItemLabel(const QTextListFormat& format, int item) {
    // Items count from 0: item 2 of a list that starts at 5 is number 7.
    const int n = item + ListStart(format);
    QString number;
    switch (ShownListStyle(format)) {
    case QTextListFormat::ListLowerAlpha: number = letters(n, false); break;
    case QTextListFormat::ListUpperAlpha: number = letters(n, true); break;
    case QTextListFormat::ListLowerRoman: number = roman(n, false); break;
    case QTextListFormat::ListUpperRoman: number = roman(n, true); break;
    default: number = QString::number(n); break;
    }
    // A suffix set to empty stays empty; the full stop stands in only when the property is absent.
    const QString suffix =
        format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix() : QStringLiteral(".");
    return format.numberPrefix() + number + suffix;
}

int ShownListStyle(const QTextListFormat& format) {
    return format.hasProperty(kNumberedFromStartProperty) ? format.intProperty(kNumberedFromStartProperty)
                                                          : static_cast<int>(format.style());
}

void TakeOverListNumbers(QTextDocument& doc) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextList* list = b.textList();
        // A list is handled once, at its first item. One taken over earlier has an undefined style
        // and fails the test below, so a second run changes nothing.
        if (!list || list->itemNumber(b) != 0) continue;
        QTextListFormat lf = list->format();
        if (!IsNumberedListStyle(lf.style()) || ListStart(lf) == 1) continue;
        lf.setProperty(kNumberedFromStartProperty, static_cast<int>(lf.style()));
        lf.setStyle(QTextListFormat::ListStyleUndefined);
        list->setFormat(lf);
    }
}

void DrawListNumbers(QPainter& painter, const QTextDocument& doc, const QPaintDevice* reference, int from, int last) {
    for (QTextBlock b = doc.findBlock(from); b.isValid() && b.position() <= last; b = b.next()) {
        QTextList* list = b.textList();
        // findBlock can answer a paragraph that begins before `from`; its number belongs to its
        // first line, so the rest of it gets none.
        if (!list || b.position() < from || !b.layout() || b.layout()->lineCount() == 0) continue;
        const QTextListFormat lf = list->format();
        if (!lf.hasProperty(kNumberedFromStartProperty) || lf.style() != QTextListFormat::ListStyleUndefined) continue;
        const QString label = ListItemLabel(lf, list->itemNumber(b));
        QTextCharFormat chr = b.charFormat();
        if (const auto it = b.begin(); !it.atEnd()) chr = it.fragment().charFormat();
        const QFont font = chr.font().resolve(doc.defaultFont());
        auto laidOut = [&](QTextLayout& layout) {
            layout.beginLayout();
            const QTextLine line = layout.createLine();
            layout.endLayout();
            return line;
        };
        QTextLayout marker(label, font, const_cast<QPaintDevice*>(reference));
        const QTextLine line = laidOut(marker);
        QTextLayout space(QStringLiteral(" "), font, const_cast<QPaintDevice*>(reference));
        const QTextLine spaceLine = laidOut(space);
        if (!line.isValid()) continue;
        const QTextLine first = b.layout()->lineAt(0);
        const QRectF box = doc.documentLayout()->blockBoundingRect(b);
        // With the first line at 40, a label 12 wide and a space of 4, the label starts at 24.
        const qreal x = box.x() + first.x() - line.naturalTextWidth() - (spaceLine.isValid() ? spaceLine.naturalTextWidth() : 0);
        // Baselines are matched, not line tops: an ascent of 15 for the text and 12 for the label
        // puts the label 3 lower.
        const qreal y = box.y() + first.y() + first.ascent() - line.ascent();
        painter.save();
        painter.setPen(chr.foreground().style() != Qt::NoBrush ? chr.foreground().color() : QColor(Qt::black));
        marker.draw(&painter, QPointF(x, y));
        painter.restore();
    }
}

}  // namespace richtext
