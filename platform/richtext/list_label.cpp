#include "platform/richtext/list_label.h"

#include <QTextListFormat>

namespace richtext {

namespace {

/// `n` as letters: 1 a, 26 z, 27 aa, ...
QString letters(int n, bool upper) {
    QString out;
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
    const int n = item + ListStart(format);
    QString number;
    switch (format.style()) {
    case QTextListFormat::ListLowerAlpha: number = letters(n, false); break;
    case QTextListFormat::ListUpperAlpha: number = letters(n, true); break;
    case QTextListFormat::ListLowerRoman: number = roman(n, false); break;
    case QTextListFormat::ListUpperRoman: number = roman(n, true); break;
    default: number = QString::number(n); break;
    }
    const QString suffix =
        format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix() : QStringLiteral(".");
    return format.numberPrefix() + number + suffix;
}

}  // namespace richtext
