/*
 * Translates between numbers or text and their masked form, and filters keys typed into such
 * fields. The number functions find the span from a mask's first to its last number place and
 * treat what lies outside as prefix and suffix. The key rules answer the key to accept it or the
 * null character to drop it. The functions keep no state between calls.
 */
#include "core/mask_helpers.h"

#include "core/text_helpers.h"

#include "platform/format/edit_mask.h"

#include <utility>

namespace core {

namespace {

bool isNumberMaskChar(QChar ch) { return ch == u'#' || ch == u'.' || ch == u'0' || ch == u'9'; }

// Wider than the mask set above, since it also judges typed keys: signs and every digit count.
bool isNumericChar(QChar ch) { return ch == u'#' || ch == u'+' || ch == u'-' || ch == u'.' || IsDigit(ch); }

// Backspace, Tab, Enter and similar keys lie below 32; the key rules pass them so that editing
// still works.
bool isControl(QChar key) { return key.unicode() < 32; }

// Positions of the first and last number place (# . 0 9) of a mask; -1 for both when it has none.
std::pair<qsizetype, qsizetype> numberSpan(const QString& mask) {
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        if (isNumberMaskChar(mask[i])) {
            if (first < 0) first = i;
            last = i;
        }
    }
    // Literals between two number places belong to the span: "$#,##0.00" gives 1 and 8.
    return {first, last};
}

}  // namespace

// "(###) LL" gives "(000) AA" with literals kept and "000AA" without them, as the space is a
// literal too.
QString MaskSampleText(const QString& mask, bool keepLiterals) {
    QString out;
    for (const QChar ch : mask) {
        switch (ch.unicode()) {
        case u'#': case u'0': case u'9': case u'A': case u'a': out += QChar(u'0'); break;
        case u'C': case u'c': out += QChar(u'!'); break;
        case u'L': case u'l': out += QChar(u'A'); break;
        default:
            if (keepLiterals) out += ch;
            break;
        }
    }
    return out.trimmed();
}

// Both digit kinds become "#" and all literals go, so "$#,##0.00" gives "####.##".
QString MaskToDisplayFormat(const QString& mask) {
    QString out;
    for (const QChar ch : mask) {
        if (ch == u'#' || ch == u'.') out += ch;
        else if (ch == u'0' || ch == u'9') out += QChar(u'#');
    }
    return out;
}

// Mask positions are applied directly to the text, so both must line up character by character: "$
// 12.50 USD" under "$###.## USD" gives "12.50". A mask without number places gives an empty text.
QString NumberFromMaskedText(const QString& text, const QString& mask) {
    const auto [first, last] = numberSpan(mask);
    if (first < 0) return {};
    return RemoveBlanks(text.mid(first, last - first + 1));
}

// Under "$###.##" the number "7.5" gives "$  7.50", while "1234.5" has too many integer digits and
// gives "$***.**".
QString FormatNumberForMask(const QString& numberText, const QString& mask) {
    const auto [first, last] = numberSpan(mask);
    if (first < 0) return numberText;
    const QString prefix = mask.left(first);
    const QString numberPart = mask.mid(first, last - first + 1);
    const QString suffix = mask.mid(last + 1);

    QString number = numberText;
    // Lets text that already carries the mask's literals be formatted again without doubling them.
    if (!prefix.isEmpty() && number.contains(prefix)) number.remove(number.indexOf(prefix), prefix.size());
    if (!suffix.isEmpty() && number.contains(suffix)) number.remove(number.lastIndexOf(suffix), suffix.size());
    number = RemoveBlanks(number);

    const qsizetype maskDot = numberPart.indexOf(QChar(u'.'));
    if (maskDot < 0) return prefix + PadLeft(number.trimmed(), static_cast<int>(numberPart.size()), u' ') + suffix;

    const int intLength = static_cast<int>(maskDot);
    const int fracLength = static_cast<int>(numberPart.size() - maskDot - 1);
    const qsizetype numberDot = number.indexOf(QChar(u'.'));
    const QString intDigits = numberDot < 0 ? number : number.left(numberDot);
    const QString fracDigits = numberDot < 0 ? QString() : number.mid(numberDot + 1);
    QString intPart;
    QString fracPart;
    // Both parts must fit; if either is too long, both are filled with asterisks instead of
    // showing a shortened, wrong number.
    if (intDigits.size() <= intLength && fracDigits.size() <= fracLength) {
        intPart = PadLeft(intDigits, intLength, u' ');
        fracPart = PadRight(fracDigits, fracLength, u'0');
    } else {
        intPart = QString(intLength, QChar(u'*'));
        fracPart = QString(fracLength, QChar(u'*'));
    }
    // The integer part is right-aligned, so it ends in a blank only when it has no digits: ".5"
    // under "###.##" becomes "  0.50".
    if (intPart.endsWith(QChar(u' '))) intPart[intPart.size() - 1] = QChar(u'0');
    return prefix + intPart + QChar(u'.') + fracPart + suffix;
}

// Positions are counted from 1 so that 0 can mean none found. For "$###.##" first is 2 and last is
// 7: numeric keys are allowed at carets 1 to 7, other keys at 0, 1 and from 7 on.
bool MaskPositionAllows(const QString& text, int caret, QChar key) {
    int first = 0;
    int last = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNumericChar(text[i])) {
            if (first == 0) first = static_cast<int>(i) + 1;
            last = static_cast<int>(i) + 1;
        }
    }
    if (first == 0) return true;
    if (isNumericChar(key)) return caret >= first - 1 && caret <= last;
    return caret < first || caret >= last;
}

QChar DigitKeyRule(QChar key) {
    if (isControl(key) || IsDigit(key)) return key;
    return QChar(0);
}

QChar NumberKeyRule(QChar key, const QString& editText, int caret, bool integerOnly) {
    if (isControl(key) || IsDigit(key)) return key;
    if (key == u'+' || key == u'-') return caret == 0 ? key : QChar(0);
    if (key == u'.' && !integerOnly && !editText.contains(QChar(u'.'))) return key;
    return QChar(0);
}

QChar MaskedNumberKeyRule(QChar key, const QString& mask, const QString& editText, int caret, bool integerOnly) {
    if (isControl(key)) return key;
    // The position is judged by the mask, not by what has been typed; the edit text only serves to
    // refuse a second decimal point below.
    if (!MaskPositionAllows(mask, caret, key)) return QChar(0);
    if (key == u'+' || key == u'-') return caret == 0 ? key : QChar(0);
    if (key == u'.') return !integerOnly && !editText.contains(QChar(u'.')) ? key : QChar(0);
    return key;
}

QString MaskedStringValue(const QString& text, const QString& maskText) {
    if (maskText.trimmed().isEmpty()) return text;
    const format::EditMask mask = format::EditMask::ParseLenient(maskText);
    const auto blank = [&mask](QChar c) { return c == u' ' || c == mask.Blank(); };
    // An edit text with every input position empty (its literals in place) is no value.
    if (text.size() == mask.Length()) {
        bool empty = true;
        for (int i = 0; i < mask.Length() && empty; ++i)
            if (mask.IsInputPosition(i) && !blank(text.at(i))) empty = false;
        if (empty) return {};
    }
    // Only blanks at the end are cut; those further in keep their place, so "1_2__" with the blank
    // "_" gives "1_2".
    qsizetype end = text.size();
    while (end > 0 && blank(text.at(end - 1))) --end;
    return text.left(end);
}

}  // namespace core
