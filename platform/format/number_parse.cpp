/*
 * Converts text to int, qint64 or double, trimming blanks at both ends and accepting the rest only
 * when all of it is part of the number. The integer functions share one template reader, while
 * floating point has its own scanner, which rewrites the text in C-locale form before Qt converts
 * it. Failures travel as a Result carrying a code and a message; the throwing functions turn that
 * into EConvertError, and the fallback one into the caller's value.
 */
#include "platform/format/number_parse.h"

#include "platform/format/errors.h"

#include <QLocale>

#include <cmath>
#include <limits>
#include <type_traits>

namespace format {

namespace {

QString quoted(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

base::Error integerError(const QString& text) {
    return base::MakeError(kInvalidInteger, QStringLiteral("%1 is not a valid integer value").arg(quoted(text)));
}

// Sets aDigit only on success, so the caller must check the result before using it.
bool hexDigit(QChar c, unsigned& aDigit) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') aDigit = u - u'0';
    else if (u >= u'A' && u <= u'F') aDigit = u - u'A' + 10;
    else if (u >= u'a' && u <= u'f') aDigit = u - u'a' + 10;
    else return false;
    return true;
}

/// Reads an integer of type T. With aHex, "$" or "0x" (after the sign) starts hexadecimal
/// digits, which may fill the type's whole width as an unsigned number (so "$FFFFFFFF" is
/// -1 for a 32-bit type, as the class library reads it).
template <typename T>
base::Result<T> readInteger(const QString& text, bool aHex) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    // Catches empty and blank text as well as a lone sign, and makes the t[i] reads below valid.
    if (i >= t.size()) return integerError(text);
    if (aHex) {
        qsizetype digits = i;
        if (t[i] == QLatin1Char('$'))
            digits = i + 1;
        else if (t[i] == QLatin1Char('0') && i + 1 < t.size() && (t[i + 1] == QLatin1Char('x') || t[i + 1] == QLatin1Char('X')))
            digits = i + 2;
        if (digits != i) {
            using U = std::make_unsigned_t<T>;
            // A prefix without digits, such as "$" or "0x", is refused.
            if (digits >= t.size()) return integerError(text);
            U value = 0;
            for (qsizetype k = digits; k < t.size(); ++k) {
                unsigned digit = 0;
                if (!hexDigit(t[k], digit)) return integerError(text);
                // The shift by four would push out set high bits. Leading zeros do no harm, so the
                // check is on the value and not on the digit count.
                if (value > (std::numeric_limits<U>::max() >> 4)) return integerError(text);
                value = U(value << 4) | U(digit);
            }
            // Negating in the unsigned type wraps instead of overflowing: "-$1" in 32 bits becomes
            // $FFFFFFFF, which is -1.
            if (negative) value = U(U(0) - value);
            return static_cast<T>(value);
        }
    }
    // Accumulate as a negative number so that the type's smallest value fits.
    constexpr T lowest = std::numeric_limits<T>::min();
    T value = 0;
    for (; i < t.size(); ++i) {
        if (!isAsciiDigit(t[i])) return integerError(text);
        const T digit = static_cast<T>(t[i].unicode() - '0');
        // Tests before multiplying, as signed overflow is undefined. For a 32-bit type and digit 8
        // the limit is -2147483640 / 10 = -214748364, so -214748364 may still take an 8 and reach
        // the lowest value; digit 9 gives -214748363 and is refused.
        if (value < (lowest + digit) / 10) return integerError(text);
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart: "-2147483648" fits an int, "2147483648"
        // does not.
        if (value == lowest) return integerError(text);
        value = -value;
    }
    return value;
}

// Bridges the Result functions to the throwing ones, keeping the error's text and code in the
// exception.
template <typename T>
T valueOrThrow(base::Result<T> result) {
    if (!result.ok()) throw EConvertError(result.error().text, result.error().code);
    return std::move(result).value();
}

}  // namespace

base::Result<int> TryStrToInt(const QString& text) { return readInteger<int>(text, true); }

base::Result<int> TryDecimalToInt(const QString& text) { return readInteger<int>(text, false); }

base::Result<qint64> TryStrToInt64(const QString& text) { return readInteger<qint64>(text, true); }

base::Result<double> TryStrToFloat(const QString& text, const FormatSettings& settings) {
    const auto fail = [&] {
        return base::MakeError(kInvalidFloat, QStringLiteral("%1 is not a valid floating point value").arg(quoted(text)));
    };
    const QString t = text.trimmed();
    QString ascii;  // the number in the C locale's form, for the conversion
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ascii += t[i++];
    int mantissaDigits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (isAsciiDigit(c)) {
            ascii += c;
            ++mantissaDigits;
        } else if (c == settings.decimalSeparator && !point) {
            // With a decimal comma "1,5" becomes "1.5", while a typed "." ends the scan and is
            // refused below. A second separator ends it too.
            ascii += QLatin1Char('.');
            point = true;
        } else {
            break;
        }
    }
    // Digits on either side of the separator count, so ".5" passes here and "." alone does not.
    if (mantissaDigits == 0) return fail();
    if (i < t.size() && (t[i] == QLatin1Char('E') || t[i] == QLatin1Char('e'))) {
        ascii += QLatin1Char('e');
        ++i;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ascii += t[i++];
        int exponentDigits = 0;
        for (; i < t.size() && isAsciiDigit(t[i]); ++i, ++exponentDigits) ascii += t[i];
        // An exponent mark needs at least one digit: "1e" and "1e+" fail.
        if (exponentDigits == 0) return fail();
    }
    // Whatever stopped the scan, such as a thousands separator or a unit, makes the whole text
    // invalid.
    if (i != t.size()) return fail();
    bool ok = false;
    const double value = QLocale::c().toDouble(ascii, &ok);
    // Well-formed text can still be too large for a double, as "1e999" is.
    if (!ok || !std::isfinite(value)) return fail();
    return value;
}

int StrToInt(const QString& text) { return valueOrThrow(TryStrToInt(text)); }

qint64 StrToInt64(const QString& text) { return valueOrThrow(TryStrToInt64(text)); }

double StrToFloat(const QString& text, const FormatSettings& settings) {
    return valueOrThrow(TryStrToFloat(text, settings));
}

// An out-of-range number yields the fallback just as malformed text does.
int StrToIntDef(const QString& text, int fallback) { return TryStrToInt(text).value_or(fallback); }

}  // namespace format
