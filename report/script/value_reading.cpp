#include "report/script/value_reading.h"

#include "report/script/values.h"
#include "report/script/members.h"

#include "platform/base/day_time.h"
#include "platform/format/date_time_format.h"
#include "report/page/class_library.h"
#include "report/script/enum_types.h"
#include "report/script/errors.h"
#include "report/script/tokens.h"

#include <QDateTime>

#include <cmath>
#include <typeinfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <limits>

namespace script {
namespace {

struct VarDate {
    double days = 0;
    bool operator==(const VarDate&) const = default;
};

}  // namespace
}  // namespace script

Q_DECLARE_METATYPE(script::VarDate)

namespace script {

using namespace reading;

double NowDays() {
    return base::DateTimeToDays(QDateTime::currentDateTime());
}

double TodayDays() {
    return base::DateToDays(QDate::currentDate());
}

double TimeOfDayDays() {
    return base::TimeToDays(QTime::currentTime());
}

QVariant NullVariant() {
    return QVariant::fromValue(nullptr);
}

bool IsNullVariant(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<std::nullptr_t>();
}

bool IsEmptyVariant(const QVariant& v) {
    return !v.isValid();
}

QVariant DateVariant(double days) {
    return QVariant::fromValue(VarDate{days});
}

bool IsDateVariant(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<VarDate>();
}

namespace reading {

[[noreturn]] void fail(const char* cause) {
    throw EScriptRunError(QString::fromLatin1(cause));
}

QString daysText(double days, int which) {
    if (days == 0)
        return {};
    if (!base::IsValidDayNumber(days))
        return FormatGeneral(days, 15);
    switch (which) {
    case 0:
        return format::DateTimeToStr(base::DaysToDateTime(days));
    case 1:
        return format::DateToStr(base::DaysToDate(days));
    default:
        return format::TimeToStr(base::DaysToTime(days));
    }
}

bool isStringVariant(const QVariant& v) {
    return v.metaType().id() == QMetaType::QString;
}

bool isNumericVariant(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UChar:
        return true;
    default:
        return v.metaType() == QMetaType::fromType<TCurrency>() || IsDateVariant(v);
    }
}

}  // namespace reading

QString VariantTypeName(const QVariant& v) {
    if (IsEmptyVariant(v))
        return QStringLiteral("Empty");
    if (IsNullVariant(v))
        return QStringLiteral("Null");
    if (IsDateVariant(v))
        return QStringLiteral("Date");
    if (v.metaType() == QMetaType::fromType<TCurrency>())
        return QStringLiteral("Currency");
    if (v.metaType() == QMetaType::fromType<script::ObjectRef>())
        return QStringLiteral("Object");
    switch (v.metaType().id()) {
    case QMetaType::Int:
        return QStringLiteral("Integer");
    case QMetaType::Double:
        return QStringLiteral("Double");
    case QMetaType::Bool:
        return QStringLiteral("Boolean");
    case QMetaType::QString:
        return QStringLiteral("String");
    default:
        return QString::fromLatin1(v.typeName());
    }
}

namespace reading {

[[noreturn]] void failConversion(const QVariant& v, const char* target) {
    throw EScriptRunError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                              .arg(VariantTypeName(v), QString::fromLatin1(target)));
}

/// Reads a string as a number the way variants do ("12", " 3.5", "1E3"); nothing when it
/// is not one.
std::optional<long double> parseNumber(const QString& text) {
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long double v = std::strtold(bytes.constData(), &end);
    if (end != bytes.constData() + bytes.size() || errno == ERANGE || std::isnan(v) || std::isinf(v))
        return std::nullopt;
    return v;
}

/// Compares two strings by code point: negative, 0 or positive.
int compareCodePoints(const QString& a, const QString& b) {
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    const qsizetype n = std::min(ua.size(), ub.size());
    for (qsizetype i = 0; i < n; ++i)
        if (ua[i] != ub[i])
            return ua[i] < ub[i] ? -1 : 1;
    return ua.size() == ub.size() ? 0 : (ua.size() < ub.size() ? -1 : 1);
}

char32_t firstCodePoint(const QString& s) {
    // As toUcs4 reads it (a surrogate without its partner is U+FFFD), without the two
    // copies: a Char compared with a one-character literal reads it at every comparison.
    if (s.isEmpty())
        return 0;
    const char16_t c = s.front().unicode();
    if (QChar::isHighSurrogate(c))
        return s.size() > 1 && QChar::isLowSurrogate(s[1].unicode()) ? QChar::surrogateToUcs4(c, s[1].unicode())
                                                                   : char32_t(QChar::ReplacementCharacter);
    if (QChar::isLowSurrogate(c))
        return char32_t(QChar::ReplacementCharacter);
    return c;
}

std::optional<qint64> rangeNumber(TraValue* node) {
    node = evaluated(node);
    if (node && node->ValueTag() == TraValue::Tag::Char)  // (only a Char carries the tag)
        return qint64(static_cast<TraCharValue*>(node)->Value());
    if (auto* i = dynamic_cast<TraIntegerValue*>(node))
        return i->Value();
    if (auto* c = dynamic_cast<TraCharValue*>(node))
        return qint64(c->Value());
    if (auto* s = dynamic_cast<TraStringValue*>(node))
        return textRangeNumber(s->Value());
    if (auto* e = dynamic_cast<TraEnumValue*>(node))
        return e->Ord();
    return std::nullopt;
}

std::optional<qint64> textRangeNumber(const QString& s) {
    if (s.size() >= 1 && s.toUcs4().size() == 1)
        return qint64(firstCodePoint(s));
    return std::nullopt;
}

QString charText(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

TraValue* boolTemp(bool v) {
    if (TraValue* spare = GetThrowAwayBin().Reuse(TraValue::Tag::Boolean)) {
        static_cast<TraBooleanValue*>(spare)->SetValue(v);
        return spare;
    }
    return MakeTemp<TraBooleanValue>(v);
}

/// A throw-away String (a kept one when the bin has one).
TraValue* stringTemp(QString v) {
    if (TraValue* spare = GetThrowAwayBin().Reuse(TraValue::Tag::String)) {
        static_cast<TraStringValue*>(spare)->SetValue(v);
        return spare;
    }
    return MakeTemp<TraStringValue>(std::move(v));
}

/// A throw-away Integer (a kept one when the bin has one).
TraValue* integerTemp(qint32 v) {
    if (TraValue* spare = GetThrowAwayBin().Reuse(TraValue::Tag::Integer)) {
        static_cast<TraIntegerValue*>(spare)->SetValue(v);
        return spare;
    }
    return MakeTemp<TraIntegerValue>(v);
}

/// A throw-away Variant (a kept one when the bin has one).
TraValue* variantTemp(const QVariant& v) {
    if (TraValue* spare = GetThrowAwayBin().ReuseVariant()) {
        static_cast<TraVariantValue*>(spare)->SetValue(v);
        return spare;
    }
    return MakeTemp<TraVariantValue>(v);
}

TraValue* evaluated(TraValue* node) {
    return node ? node->Evaluate() : nullptr;
}

std::optional<QString> readString(TraValue* node);
std::optional<char32_t> readChar(TraValue* node);

}  // namespace reading

namespace {

// The first aDigits significant digits of a (positive, finite), rounded half up (away from
// zero) on the exact decimal expansion of the binary value, as Free Pascal rounds: the
// C library rounds a tie to even (6.289947509765625 to 15 digits gives ...62, not ...63).
// aExponent is the power of ten of the first digit.
QString roundedDigits(long double a, int aDigits, int& aExponent) {
    constexpr int kPrinted = 40;  // significant digits read first; more than aDigits + 1
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.*Le", kPrinted - 1, a);
    // buf: d.ddd...e[+-]xx
    std::string digits(1, buf[0]);
    digits.append(buf + 2, size_t(kPrinted - 1));
    aExponent = std::atoi(std::strchr(buf, 'e') + 1);
    const char next = digits[size_t(aDigits)];
    bool up = next > '5';
    if (next == '5') {
        up = digits.find_first_not_of('0', size_t(aDigits) + 1) != std::string::npos;
        if (!up) {
            // A tie, or a value a hair below one that the 40 digits rounded up: the whole
            // expansion (it is finite) tells which.
            std::vector<char> whole(17000);
            std::snprintf(whole.data(), whole.size(), "%.*Le", 16500, a);
            const int exact = std::atoi(std::strchr(whole.data(), 'e') + 1);
            up = exact == aExponent && whole[size_t(aDigits) + 1] >= '5';  // past the point
        }
    }
    digits.resize(size_t(aDigits));
    if (up) {
        int i = aDigits - 1;
        while (i >= 0 && digits[size_t(i)] == '9')
            digits[size_t(i--)] = '0';
        if (i >= 0) {
            ++digits[size_t(i)];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++aExponent;
        }
    }
    return QString::fromLatin1(digits.data(), qsizetype(digits.size()));
}

}  // namespace

QString FormatGeneral(long double value, int digits) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");
    const bool negative = value < 0;
    int exponent = 0;
    QString mantissa = roundedDigits(negative ? -value : value, digits, exponent);
    while (mantissa.size() > 1 && mantissa.endsWith(QLatin1Char('0')))
        mantissa.chop(1);
    QString out;
    if (exponent >= -5 && exponent < digits) {
        if (exponent >= 0) {
            QString intPart = mantissa.left(exponent + 1);
            while (intPart.size() < exponent + 1)
                intPart += QLatin1Char('0');
            const QString frac = mantissa.mid(exponent + 1);
            out = frac.isEmpty() ? intPart : intPart + QLatin1Char('.') + frac;
        } else {
            out = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + mantissa;
        }
    } else {
        out = mantissa.left(1);
        if (mantissa.size() > 1)
            out += QLatin1Char('.') + mantissa.mid(1);
        out += QLatin1Char('E') + (exponent < 0 ? QStringLiteral("-") : QString()) + QString::number(std::abs(exponent));
    }
    return negative ? QLatin1Char('-') + out : out;
}

QString VariantToString(const QVariant& v) {
    if (IsEmptyVariant(v) || IsNullVariant(v))
        return {};
    if (IsDateVariant(v))
        return daysText(v.value<VarDate>().days, 0);
    if (v.metaType() == QMetaType::fromType<TCurrency>())
        return FormatGeneral(static_cast<long double>(v.value<TCurrency>().TenThousandths) / 10000, 18);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatGeneral(v.toDouble(), 15);
    default:
        return v.toString();
    }
}

long double VariantToFloat(const QVariant& v) {
    if (IsDateVariant(v))
        return v.value<VarDate>().days;
    if (v.metaType() == QMetaType::fromType<TCurrency>())
        return static_cast<long double>(v.value<TCurrency>().TenThousandths) / 10000;
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UChar:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::Bool:
        return v.toBool() ? -1 : 0;
    case QMetaType::QString:
        if (auto n = parseNumber(v.toString()))
            return *n;
        failConversion(v, "Double");
    default:
        failConversion(v, "Double");
    }
}

qint64 TruncToInt64(long double v) {
    if (std::isnan(v) || v >= 9223372036854775808.0L || v < -9223372036854775808.0L)
        fail("Invalid floating point operation");
    return static_cast<qint64>(v);  // truncates toward zero
}

qint32 ToInteger(long double v) {
    const qint64 t = TruncToInt64(v);
    if (t > std::numeric_limits<qint32>::max() || t < std::numeric_limits<qint32>::min())
        fail("Range check error");
    return qint32(t);
}

namespace reading {

/// A variant read for a target kind: Empty and Null become "" for strings, Null otherwise.
QVariant readAsImpl(const QVariant& v, TraDataType kind) {
    if (IsEmptyVariant(v) || IsNullVariant(v))
        return kind == TraDataType::daString ? QVariant(QString()) : NullVariant();
    return v;
}

std::optional<QString> readString(TraValue* node) {
    node = evaluated(node);
    if (node && node->ValueTag() == TraValue::Tag::String)
        return static_cast<TraStringValue*>(node)->Value();
    // A variant holding a string (a field value read through a member): its text as it is.
    if (node && typeid(*node) == typeid(TraVariantValue)) {
        const QVariant& v = static_cast<TraVariantValue*>(node)->Value();
        if (v.metaType().id() == QMetaType::QString)
            return *static_cast<const QString*>(v.constData());
        return VariantToString(TraVariantValue::ReadAs(v, TraDataType::daString));
    }
    if (auto* s = dynamic_cast<TraStringValue*>(node))
        return s->Value();
    if (auto* c = dynamic_cast<TraCharValue*>(node))
        return charText(c->Value());
    if (auto* v = dynamic_cast<TraVariantValue*>(node))
        return VariantToString(TraVariantValue::ReadAs(v->Value(), TraDataType::daString));
    return std::nullopt;
}

std::optional<char32_t> readChar(TraValue* node) {
    node = evaluated(node);
    // The exact classes first, without a cast chain (a Char parameter's or local's node is
    // read at every comparison and assignment).
    if (node && node->ValueTag() == TraValue::Tag::Char)
        return static_cast<TraCharValue*>(node)->Value();
    if (node && node->ValueTag() == TraValue::Tag::String)
        return firstCodePoint(static_cast<TraStringValue*>(node)->Value());
    if (auto* c = dynamic_cast<TraCharValue*>(node))
        return c->Value();
    if (auto* s = dynamic_cast<TraStringValue*>(node))
        return firstCodePoint(s->Value());
    return std::nullopt;
}

qint32 variantToInteger(const QVariant& v) {
    // (An Integer is itself: what the rounding below gives it.)
    if (v.metaType().id() == QMetaType::Int)
        return *static_cast<const qint32*>(v.constData());
    const QVariant r = TraVariantValue::ReadAs(v, TraDataType::daInteger);
    if (IsNullVariant(r))
        failConversion(v, "Integer");
    if (r.metaType().id() == QMetaType::Bool)
        return r.toBool() ? -1 : 0;
    long double f = 0;
    if (isStringVariant(r)) {
        auto n = parseNumber(r.toString());
        if (!n)
            failConversion(r, "Integer");
        f = *n;
    } else {
        f = VariantToFloat(r);
    }
    // Variants convert to integers by rounding, ties to even.
    return ToInteger(std::nearbyint(f));
}

std::optional<qint32> readInteger(TraValue* node) {
    node = evaluated(node);
    if (node && node->ValueTag() == TraValue::Tag::Integer)
        return static_cast<TraIntegerValue*>(node)->Value();
    // (A Variant's node is of no other class the chain below asks for: its answer, first.)
    if (node && node->ValueTag() == TraValue::Tag::Variant)
        return variantToInteger(static_cast<TraVariantValue*>(node)->Value());
    if (auto* i = dynamic_cast<TraIntegerValue*>(node))
        return i->Value();
    if (auto* f = dynamic_cast<TraSingleValue*>(node))
        return ToInteger(f->Value());
    if (auto* f = dynamic_cast<TraDoubleValue*>(node))
        return ToInteger(f->Value());
    if (auto* f = dynamic_cast<TraExtendedValue*>(node))
        return ToInteger(f->Value());
    if (auto* c = dynamic_cast<TraCurrencyValue*>(node))
        return ToInteger(static_cast<long double>(c->Value()) / 10000);
    if (auto* o = dynamic_cast<TraObjectResolver*>(node); o && node->DataType() != TraDataType::daInteger)
        return script::ObjectHandle(o->GetObject());  // a handle that converts back only to this object
    if (auto* v = dynamic_cast<TraVariantValue*>(node))
        return variantToInteger(v->Value());
    return std::nullopt;
}

/// aNode as a Variant's node (by its tag: no class derives from it), else null.
static TraVariantValue* variantNode(TraValue* aNode) {
    return aNode && aNode->ValueTag() == TraValue::Tag::Variant ? static_cast<TraVariantValue*>(aNode) : nullptr;
}

/// Single, Double and Extended targets.
std::optional<long double> readFloat(TraValue* node) {
    node = evaluated(node);
    if (node && node->ValueTag() == TraValue::Tag::Integer)
        return static_cast<TraIntegerValue*>(node)->Value();
    if (auto* v = variantNode(node)) {
        const QVariant r = TraVariantValue::ReadAs(v->Value(), TraDataType::daDouble);
        if (IsNullVariant(r))
            failConversion(v->Value(), "Double");
        return VariantToFloat(r);
    }
    if (auto* i = dynamic_cast<TraIntegerValue*>(node))
        return i->Value();
    if (auto* f = dynamic_cast<TraSingleValue*>(node))
        return f->Value();
    if (auto* f = dynamic_cast<TraDoubleValue*>(node))
        return f->Value();
    if (auto* f = dynamic_cast<TraExtendedValue*>(node))
        return f->Value();
    if (auto* c = dynamic_cast<TraCurrencyValue*>(node))
        return static_cast<long double>(c->Value()) / 10000;
    // A date, time or date and time is its day number (a float kind receiving one keeps it
    // instead of silently staying 0).
    if (auto* d = dynamic_cast<script::DayNumberValue*>(node))
        return d->Value();
    if (auto* v = dynamic_cast<TraVariantValue*>(node)) {
        const QVariant r = TraVariantValue::ReadAs(v->Value(), TraDataType::daDouble);
        if (IsNullVariant(r))
            failConversion(v->Value(), "Double");
        return VariantToFloat(r);
    }
    return std::nullopt;
}

qint64 toCurrency(long double v) {
    // Ties to even (the default rounding); rint is the same value as nearbyint without the
    // library call (one instruction), which every Currency store pays.
    const long double scaled = std::rint(v * 10000);
    return TruncToInt64(scaled);
}

std::optional<qint64> readCurrency(TraValue* node) {
    node = evaluated(node);
    if (auto* c = dynamic_cast<TraCurrencyValue*>(node))
        return c->Value();
    if (dynamic_cast<TraVariantValue*>(node) || dynamic_cast<TraNumericValue*>(node)) {
        if (auto f = readFloat(node))
            return toCurrency(*f);
    }
    return std::nullopt;
}

std::optional<int> readOrdinal(TraValue* node) {
    node = evaluated(node);
    if (node && (node->ValueTag() == TraValue::Tag::Enum || node->ValueTag() == TraValue::Tag::Boolean))
        return static_cast<TraEnumValue*>(node)->Ord();
    if (auto* e = dynamic_cast<TraEnumValue*>(node))
        return e->Ord();
    return std::nullopt;
}

std::optional<bool> readBoolean(TraValue* node) {
    node = evaluated(node);
    if (node && node->ValueTag() == TraValue::Tag::Boolean)
        return static_cast<TraBooleanValue*>(node)->Value();
    if (auto* b = dynamic_cast<TraBooleanValue*>(node))
        return b->Value();
    return std::nullopt;
}

}  // namespace reading
}  // namespace script
