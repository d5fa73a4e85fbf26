/*
 * Represents one stored stream value as a type tag plus a variant payload, along with the trees
 * built from such values. Factories pick the tag and the matching payload alternative, and
 * accessors check the tag or the alternative before reading, giving a neutral result such as 0 or
 * an empty container on a mismatch. The reading helpers build on those accessors and throw an
 * error that quotes the offending value. Equality works on the stored form, so for extended floats
 * it goes through the ten-byte encoder at the end, whose decoder is the reverse step.
 */
#include "platform/stream/value.h"

#include "platform/base/ansi.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace stream {

QString ValueTypeName(ValueType type) {
    switch (type) {
    case ValueType::Null: return QStringLiteral("end of list");
    case ValueType::List: return QStringLiteral("list");
    case ValueType::Int8: return QStringLiteral("8-bit integer");
    case ValueType::Int16: return QStringLiteral("16-bit integer");
    case ValueType::Int32: return QStringLiteral("32-bit integer");
    case ValueType::Extended: return QStringLiteral("extended float");
    case ValueType::String: return QStringLiteral("short string");
    case ValueType::Ident: return QStringLiteral("identifier");
    case ValueType::False: return QStringLiteral("False");
    case ValueType::True: return QStringLiteral("True");
    case ValueType::Binary: return QStringLiteral("binary data");
    case ValueType::Set: return QStringLiteral("set");
    case ValueType::LString: return QStringLiteral("long string");
    case ValueType::Nil: return QStringLiteral("nil");
    case ValueType::Collection: return QStringLiteral("collection");
    case ValueType::Single: return QStringLiteral("single float");
    case ValueType::Currency: return QStringLiteral("currency");
    case ValueType::Date: return QStringLiteral("date");
    case ValueType::WString: return QStringLiteral("wide string");
    case ValueType::Int64: return QStringLiteral("64-bit integer");
    case ValueType::Utf8String: return QStringLiteral("UTF-8 string");
    }
    // Reached only by a number outside the enumeration, such as a tag byte cast unchecked: 21
    // gives "value type 21".
    return QStringLiteral("value type %1").arg(static_cast<int>(type));
}

// Null shares the final return with numbers outside the enumeration, so an unknown tag is reported
// as kind Null.
ValueKind KindOf(ValueType type) {
    switch (type) {
    case ValueType::Int8:
    case ValueType::Int16:
    case ValueType::Int32:
    case ValueType::Int64: return ValueKind::Integer;
    case ValueType::Extended:
    case ValueType::Single:
    case ValueType::Currency:
    case ValueType::Date: return ValueKind::Float;
    case ValueType::String:
    case ValueType::LString:
    case ValueType::WString:
    case ValueType::Utf8String: return ValueKind::Text;
    case ValueType::Ident: return ValueKind::Ident;
    case ValueType::False:
    case ValueType::True: return ValueKind::Boolean;
    case ValueType::Binary: return ValueKind::Binary;
    case ValueType::Nil: return ValueKind::Nil;
    case ValueType::Set: return ValueKind::Set;
    case ValueType::List: return ValueKind::List;
    case ValueType::Collection: return ValueKind::Collection;
    case ValueType::Null: break;
    }
    return ValueKind::Null;
}

QString ValueKindsName(ValueKinds kinds) {
    QStringList names;
    // True only when Integer and Float are both present. Both bits are then cleared so that the
    // loop does not name them again: Integer, Float and Nil give "Number or nil", while Integer
    // alone stays "Integer".
    if (kinds.testFlags(kNumberKinds)) {
        names << QStringLiteral("Number");
        kinds &= ~kNumberKinds;
    }
    // The order of this table is the order of the names in the message, whatever the bit values:
    // kReferenceKinds gives "String or Identifier or nil".
    static const std::pair<ValueKind, const char*> kNames[] = {
        {ValueKind::Integer, "Integer"},   {ValueKind::Float, "Float"},   {ValueKind::Text, "String"},
        {ValueKind::Ident, "Identifier"},  {ValueKind::Boolean, "Boolean"}, {ValueKind::Binary, "binary data"},
        {ValueKind::Nil, "nil"},           {ValueKind::Set, "Set"},       {ValueKind::List, "List"},
        {ValueKind::Collection, "collection"}, {ValueKind::Null, "Null"}};
    for (const auto& [kind, name] : kNames)
        if (kinds.testFlag(kind)) names << QString::fromLatin1(name);
    return names.join(QStringLiteral(" or "));
}

StreamError WrongValueKind(const QString& expected, ValueType found) {
    return StreamError(StreamErrorKind::WrongValueKind,
                       QStringLiteral("Invalid property value: %1 expected, found %2").arg(expected, ValueTypeName(found)));
}

StreamError InvalidValue(const Value& value) {
    // This first result stands only for texts and identifiers. Numbers are formatted below, and
    // any other type shows its type name, so a set reads "set". Floats pass through double with
    // the default six significant digits: a currency of 12345678 ten-thousandths shows as 1234.57.
    QString shown = value.AsText();
    if (value.IsInteger()) shown = QString::number(value.AsInteger());
    else if (value.IsFloat()) shown = QString::number(double(value.AsExtended()));
    else if (!value.IsText() && value.Type() != ValueType::Ident) shown = ValueTypeName(value.Type());
    return StreamError(StreamErrorKind::WrongValueKind, QStringLiteral("Invalid property value %1").arg(shown));
}

// Nil has to be tested first because AsText returns the word "nil" for it, which would look like a
// component name.
QString ReferenceName(const Value& value) { return value.Type() == ValueType::Nil ? QString() : value.AsText(); }

int ReadInt(const Value& value, int min, int max) {
    // The type test comes first because AsInteger returns 0 for other types, which many ranges
    // would accept. The limits are compared in 64 bits before the narrowing, so 4294967301 is
    // rejected instead of wrapping to 5.
    if (!value.IsInteger() || value.AsInteger() < min || value.AsInteger() > max) throw InvalidValue(value);
    return int(value.AsInteger());
}

// Only the Ident tag can match: a text with the same letters is refused, and so are True, False,
// nil and Null, which Value::Ident stores under tags of their own. If a name is listed twice, the
// first index is returned.
int ReadNamed(const Value& value, std::initializer_list<QString> names) {
    int index = 0;
    for (const QString& name : names) {
        if (value.Type() == ValueType::Ident && name.compare(value.AsText(), Qt::CaseInsensitive) == 0) return index;
        ++index;
    }
    throw InvalidValue(value);
}

// Tag and payload are not checked against each other here, so each factory must pair them
// correctly: the accessors use std::get by tag, which throws on a mismatch.
Value::Value(ValueType type, Payload payload) : m_type(type), m_data(std::move(payload)) {}

Value Value::Null() { return Value(ValueType::Null, std::monostate{}); }
Value Value::Nil() { return Value(ValueType::Nil, std::monostate{}); }
// The tag alone carries the truth value, so the payload stays empty.
Value Value::Boolean(bool b) { return Value(b ? ValueType::True : ValueType::False, std::monostate{}); }
Value Value::Extended(long double v) { return Value(ValueType::Extended, v); }
Value Value::Single(float v) { return Value(ValueType::Single, v); }
Value Value::Currency(qint64 tenThousandths) { return Value(ValueType::Currency, tenThousandths); }
Value Value::Date(double dayNumber) { return Value(ValueType::Date, dayNumber); }
Value Value::Binary(const QByteArray& bytes) { return Value(ValueType::Binary, bytes); }
Value Value::Set(const QStringList& names) { return Value(ValueType::Set, names); }

// Tests run from narrow to wide, so the first match is the smallest: 127 is Int8, 128 is Int16,
// 32768 is Int32 and 2147483648 is Int64.
Value Value::Integer(qint64 v) {
    if (v >= -128 && v <= 127) return Value(ValueType::Int8, v);
    if (v >= -32768 && v <= 32767) return Value(ValueType::Int16, v);
    if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max())
        return Value(ValueType::Int32, v);
    return Value(ValueType::Int64, v);
}

// The casts keep the payload within the range of its tag, so a number that does not fit is cut to
// the low bits: 200 as Int8 becomes -56. A tag that is no integer tag is ignored and the smallest
// fitting one is chosen.
Value Value::IntegerOf(ValueType type, qint64 v) {
    switch (type) {
    case ValueType::Int8: v = static_cast<qint8>(v); break;
    case ValueType::Int16: v = static_cast<qint16>(v); break;
    case ValueType::Int32: v = static_cast<qint32>(v); break;
    case ValueType::Int64: break;
    default: return Integer(v);
    }
    return Value(type, v);
}

Value Value::Text(const QString& s) {
    // Every text Windows-1252 can hold is ANSI, the euro sign and the curly quotes included.
    // Checked in place: a text has one ANSI byte per character, so no bytes need be made.
    const char16_t* chars = reinterpret_cast<const char16_t*>(s.constData());
    for (qsizetype i = 0; i < s.size(); ++i)
        if (base::UnicodeToAnsi(chars[i]) < 0) return Value(ValueType::WString, s);
    // A String has a one-byte length, so 255 characters is its limit and 256 make an LString. An
    // empty text is a String.
    return Value(s.size() <= 255 ? ValueType::String : ValueType::LString, s);
}

// The tag is kept as given, with no check of the length or characters, which is up to the caller.
// A tag that is no text tag falls back to the choice made by Text.
Value Value::TextOf(ValueType type, const QString& s) {
    switch (type) {
    case ValueType::String:
    case ValueType::LString:
    case ValueType::WString:
    case ValueType::Utf8String: return Value(type, s);
    default: return Text(s);
    }
}

// The result need not have the type Ident, and the four special words lose their spelling: "TRUE"
// comes back from AsText as "True".
Value Value::Ident(const QString& name) {
    if (name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return Boolean(true);
    if (name.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return Boolean(false);
    if (name.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0) return Nil();
    if (name.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0) return Null();
    return Value(ValueType::Ident, name);
}

Value Value::List(std::vector<Value> items) { return Value(ValueType::List, std::move(items)); }

Value Value::Collection(std::vector<CollectionItem> items) {
    return Value(ValueType::Collection, std::move(items));
}

bool Value::IsInteger() const {
    return m_type == ValueType::Int8 || m_type == ValueType::Int16 || m_type == ValueType::Int32 ||
           m_type == ValueType::Int64;
}

bool Value::IsFloat() const {
    return m_type == ValueType::Extended || m_type == ValueType::Single || m_type == ValueType::Currency ||
           m_type == ValueType::Date;
}

bool Value::IsText() const {
    return m_type == ValueType::String || m_type == ValueType::LString || m_type == ValueType::WString ||
           m_type == ValueType::Utf8String;
}

// Currency also keeps a qint64, so the tag is checked rather than the payload; otherwise raw
// ten-thousandths would pass for an integer.
qint64 Value::AsInteger() const {
    if (IsInteger()) return std::get<qint64>(m_data);
    return 0;
}

long double Value::AsExtended() const {
    switch (m_type) {
    case ValueType::Extended: return std::get<long double>(m_data);
    case ValueType::Single: return std::get<float>(m_data);
    case ValueType::Date: return std::get<double>(m_data);
    case ValueType::Currency: return static_cast<long double>(std::get<qint64>(m_data)) / 10000.0L;
    default: return IsInteger() ? static_cast<long double>(std::get<qint64>(m_data)) : 0.0L;
    }
}

qint64 Value::AsCurrency() const { return m_type == ValueType::Currency ? std::get<qint64>(m_data) : 0; }

// Texts and identifiers share the QString payload. Booleans, nil and Null have no payload and
// return their keyword, so a non-empty result does not prove that the value is a text.
QString Value::AsText() const {
    if (const auto* s = std::get_if<QString>(&m_data)) return *s;
    switch (m_type) {
    case ValueType::True: return QStringLiteral("True");
    case ValueType::False: return QStringLiteral("False");
    case ValueType::Nil: return QStringLiteral("nil");
    case ValueType::Null: return QStringLiteral("Null");
    default: return {};
    }
}

// The reference points into this value, or to a shared empty object when the type differs, so it
// must not outlive the value or an assignment to it. AsSet, AsList and AsCollection work the same
// way.
const QByteArray& Value::AsBinary() const {
    static const QByteArray empty;
    const auto* b = std::get_if<QByteArray>(&m_data);
    return b ? *b : empty;
}

const QStringList& Value::AsSet() const {
    static const QStringList empty;
    const auto* s = std::get_if<QStringList>(&m_data);
    return s ? *s : empty;
}

const std::vector<Value>& Value::AsList() const {
    static const std::vector<Value> empty;
    const auto* l = std::get_if<std::vector<Value>>(&m_data);
    return l ? *l : empty;
}

const std::vector<CollectionItem>& Value::AsCollection() const {
    static const std::vector<CollectionItem> empty;
    const auto* c = std::get_if<std::vector<CollectionItem>>(&m_data);
    return c ? *c : empty;
}

// Tags are compared first, so 5 as Int8 differs from 5 as Int16. Comparing float bits makes a NaN
// equal to an identical NaN and keeps 0.0 apart from -0.0. Extended values are encoded first
// because a long double may contain padding bytes that memcmp would compare too.
bool Value::operator==(const Value& other) const {
    if (m_type != other.m_type) return false;
    switch (m_type) {
    case ValueType::Extended: return EncodeExtended(AsExtended()) == EncodeExtended(other.AsExtended());
    case ValueType::Single: {
        const float a = std::get<float>(m_data), b = std::get<float>(other.m_data);
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    case ValueType::Date: {
        const double a = std::get<double>(m_data), b = std::get<double>(other.m_data);
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    default: return m_data == other.m_data;
    }
}

// The first match wins when a name occurs twice, and a dotted name is compared as a whole. The
// pointer refers to an element of `properties` and becomes invalid when that vector reallocates.
const Property* ObjectData::FindProperty(const QString& propertyName) const {
    for (const Property& p : properties)
        if (p.name.compare(propertyName, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

// Names are compared with regard to case here, unlike in FindProperty, and the order of properties
// and children counts.
bool ObjectData::operator==(const ObjectData& o) const {
    return flags == o.flags && childPos == o.childPos && className == o.className && name == o.name &&
           properties == o.properties && children == o.children;
}

QByteArray EncodeExtended(long double v) {
    QByteArray out(10, '\0');
    // Where long double is itself the 80-bit format, its first ten bytes already are the stored
    // form. Copying them preserves NaN payloads and leaves out the padding.
    if constexpr (std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10 &&
                  Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        std::memcpy(out.data(), &v, 10);
        return out;
    }
    // signbit also sees the sign of -0.0, which a test for v < 0 would miss. Zero skips the
    // branches below and keeps a zero mantissa and exponent.
    quint16 signExp = std::signbit(v) ? 0x8000 : 0;
    quint64 mantissa = 0;
    if (std::isnan(v)) {
        signExp |= 0x7FFF;
        mantissa = 0xC000000000000000ULL;
    } else if (std::isinf(v)) {
        signExp |= 0x7FFF;
        mantissa = 0x8000000000000000ULL;
    } else if (v != 0) {
        int e = 0;
        const long double m = std::frexp(std::fabs(v), &e);  // m in [0.5, 1)
        // frexp yields a fraction from 0.5, while the format counts from 1.0, hence e - 1. For
        // 1.0, m is 0.5 and e is 1, so the biased exponent is 16383 and the mantissa 0.5 * 2^64 =
        // 0x8000000000000000.
        int biased = e - 1 + 16383;
        // Too small for a normal exponent: the value is stored with exponent 0 and a mantissa
        // scaled by the fixed 2^(16382 + 63), which DecodeExtended undoes.
        if (biased <= 0) {
            mantissa = static_cast<quint64>(std::ldexp(std::fabs(v), 16382 + 63));
            biased = 0;
        } else {
            mantissa = static_cast<quint64>(std::ldexp(m, 64));
        }
        signExp |= static_cast<quint16>(biased);
    }
    qToLittleEndian(mantissa, out.data());
    qToLittleEndian(signExp, out.data() + 8);
    return out;
}

// The pointer must give access to ten readable bytes; neither length nor null is checked.
long double DecodeExtended(const char* tenBytes) {
    if constexpr (std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10 &&
                  Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        long double v = 0;
        std::memcpy(&v, tenBytes, 10);
        return v;
    }
    const quint64 mantissa = qFromLittleEndian<quint64>(tenBytes);
    const quint16 signExp = qFromLittleEndian<quint16>(tenBytes + 8);
    const bool negative = (signExp & 0x8000) != 0;
    // Exponent 0x7FFF marks infinity or NaN, told apart below by shifting out the integer bit and
    // testing the rest. Otherwise the mantissa is scaled as an integer, hence the extra -63:
    // exponent 16383 with mantissa 2^63 gives 1.0.
    const int exponent = signExp & 0x7FFF;
    long double v;
    if (exponent == 0x7FFF)
        v = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                 : std::numeric_limits<long double>::quiet_NaN();
    else if (exponent == 0)
        v = std::ldexp(static_cast<long double>(mantissa), -16382 - 63);
    else
        v = std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63);
    // Negating at the end, rather than multiplying the mantissa, also restores -0.0 and negative
    // infinity.
    return negative ? -v : v;
}

}  // namespace stream
