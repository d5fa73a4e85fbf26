#pragma once

// Reading a value node as each kind, and the variant helpers the value classes share: what
// values.cpp (the value classes' operators and conversions) and value_reading.cpp have in common.

#include "report/script/values.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace script::reading {

[[noreturn]] void fail(const char* cause);
QString daysText(double days, int which);
bool isStringVariant(const QVariant& v);
bool isNumericVariant(const QVariant& v);
[[noreturn]] void failConversion(const QVariant& v, const char* target);
std::optional<long double> parseNumber(const QString& text);
int compareCodePoints(const QString& a, const QString& b);
/// The first character's code point (a surrogate without its partner U+FFFD); 0 for "".
char32_t firstCodePoint(const QString& s);
/// A subrange's bound or tested value as a number: Integer numbers, Char codes, a String of
/// one character, enumerated ordinals; none for any other.
std::optional<qint64> rangeNumber(TraValue* node);
/// A String's number as rangeNumber reads it: its code point when it holds one character.
std::optional<qint64> textRangeNumber(const QString& s);
QString charText(char32_t c);
TraValue* boolTemp(bool v);
TraValue* stringTemp(QString v);
TraValue* integerTemp(qint32 v);
TraValue* variantTemp(const QVariant& v);
TraValue* evaluated(TraValue* node);
QVariant readAsImpl(const QVariant& v, TraDataType kind);
std::optional<QString> readString(TraValue* node);
std::optional<char32_t> readChar(TraValue* node);
qint32 variantToInteger(const QVariant& v);
std::optional<qint32> readInteger(TraValue* node);
std::optional<long double> readFloat(TraValue* node);
qint64 toCurrency(long double v);
std::optional<qint64> readCurrency(TraValue* node);
std::optional<int> readOrdinal(TraValue* node);
std::optional<bool> readBoolean(TraValue* node);

}  // namespace script::reading
