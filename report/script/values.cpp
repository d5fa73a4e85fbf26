/*
 * Implements the value nodes a script calculates with: text, numbers, dates, variants, enumerated
 * values, subranges and object references. Operate and Compare read the right operand through the
 * shared readers, calculate, and hand back a temporary node; a null answer means that the operands
 * have no result for that operator, while errors such as a division by zero are thrown. CopyFrom
 * takes over a node's contents together with its base part, whereas ConvertFrom takes the value
 * alone and returns false, with the old value kept, when the source cannot be read. Operands may
 * be calls, so evaluation happens through evaluated(), and methods that need the node more than
 * once hold on to its result. SavedValue at the end keeps a node's content aside and later
 * restores it to a node or assigns it to one.
 */
#include "report/script/values.h"
#include "report/script/value_reading.h"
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
#include <limits>


using namespace script;
using namespace script::reading;

// Empty and Null come back as an empty string when the target kind is a String and as Null for the
// other kinds. Numeric and date readers therefore need a single IsNullVariant test after this call
// to refuse both.
QVariant TraVariantValue::ReadAs(const QVariant& aValue, TraDataType aKind) {
    return readAsImpl(aValue, aKind);
}

// ---- String ---------------------------------------------------------------------------

void TraStringValue::SetValue(const QString& aValue) {
    // The value is stored before the notification goes out, so a receiver that looks at the node
    // already finds the new text. The other SetValue methods and SetOrd keep the same order.
    m_value = aValue;
    SendNotify(this, kOpValueAssigned);
}

// The base part is copied first, then the text. The const_cast is needed because reading evaluates
// the node, and evaluation takes a non-const pointer. A source without a text form leaves m_value
// as it was.
void TraStringValue::CopyFrom(const TraValue& aSource) {
    TraValue::CopyFrom(aSource);
    if (auto s = readString(const_cast<TraValue*>(&aSource)))
        m_value = *s;
}

bool TraStringValue::ConvertFrom(TraValue* aSource) {
    // A string node or a variant holding a string (a constant, a field value): taken by
    // reference, and left as it is when this node already shares the same text.
    aSource = evaluated(aSource);  // once: a call node runs on each evaluation
    if (const QString* text = script::TextIn(aSource)) {
        // Comparing the buffer, its start and its length together proves that both strings are the
        // same text, so the skipped assignment could not have changed anything. Equal texts in
        // separate buffers are still assigned.
        if (!(m_value.isSharedWith(*text) && m_value.constData() == text->constData() && m_value.size() == text->size()))
            m_value = *text;
        return true;
    }
    // Reached for sources TextIn does not answer, such as a Char, or a variant holding a number,
    // which is first turned into text. A source with no text form gives false and keeps the old
    // text.
    auto s = readString(aSource);
    if (s)
        m_value = std::move(*s);
    return s.has_value();
}

// The right operand may be a String, a Char or a Variant; a Variant is read as text here, so "n="
// + a Variant holding 5 gives "n=5". Plain number nodes have no reading as a string, and the
// answer is null.
TraValue* TraStringValue::Operate(TraValue* aOther, TraTokenType aOperator) {
    auto right = readString(aOther);
    if (!right)
        return nullptr;
    if (aOperator == TraTokenType::ttPlus) {
        // Both lengths are passed on before the joined text is built, so the check comes ahead of
        // the allocation and not after it.
        script::CheckStringGrowth(m_value.size(), right->size());
        return stringTemp(m_value + *right);
    }
    return stringTemp(QString());
}

// The order goes by whole code points and not by UTF-16 units. U+FF5E sorts before U+1F600 here,
// though the latter's first unit, D83D, is the smaller number. Case counts too: "B" (66) comes
// before "a" (97).
TraValue* TraStringValue::Compare(TraValue* aOther, TraTokenType aOperator) {
    auto right = readString(aOther);
    if (!right)
        return nullptr;
    if (aOperator == TraTokenType::ttIs)
        return boolTemp(false);
    // = and <> are exact and case-sensitive; the orderings go by code point.
    return boolTemp(script::RelationHolds(compareCodePoints(m_value, *right), aOperator));
}

// ---- Char ------------------------------------------------------------------------------

void TraCharValue::SetValue(char32_t aValue) {
    m_value = aValue;
    SendNotify(this, kOpValueAssigned);
}

QString TraCharValue::GetText() const {
    return charText(m_value);
}

// A String source is accepted as well and gives its first code point, or 0 when it is empty. The
// old character stays when readChar finds none.
void TraCharValue::CopyFrom(const TraValue& aSource) {
    TraValue::CopyFrom(aSource);
    if (auto c = readChar(const_cast<TraValue*>(&aSource)))
        m_value = *c;
}

// A longer text is cut to its first character: "abc" stores code 97, and "" stores 0. A Variant is
// not read by readChar, so it gives false even when it holds a string of one letter.
bool TraCharValue::ConvertFrom(TraValue* aSource) {
    auto c = readChar(aSource);
    if (c)
        m_value = *c;
    return c.has_value();
}

namespace {

/// A Char beside a Variant is taken as a Variant holding its one-letter string, and the two go
/// by the Variant's rules: against a Variant holding a string a comparison compares strings
/// and + joins them (C = V, C < V, C + V answer what V = C, V > C, V + C would). Null for an
/// operand of any other kind (a Char's own rules apply).
TraVariantValue* charAsVariant(char32_t aChar, TraValue* aOther) {
    if (!dynamic_cast<TraVariantValue*>(evaluated(aOther)))
        return nullptr;
    // The cast is valid because variantTemp returns a Variant node on both of its paths, the
    // reused one and the new one. The temporary stands in as the left operand, so the Variant's
    // own Operate or Compare does the work.
    return static_cast<TraVariantValue*>(variantTemp(QVariant(charText(aChar))));
}

}  // namespace

// readChar refuses Variants, which is what sends them to charAsVariant; that branch must stay
// ahead of the null return. A number on the right ends in null.
TraValue* TraCharValue::Operate(TraValue* aOther, TraTokenType aOperator) {
    auto right = readChar(aOther);
    if (!right) {
        if (TraVariantValue* left = charAsVariant(m_value, aOther))
            return left->Operate(aOther, aOperator);
        return nullptr;
    }
    if (aOperator == TraTokenType::ttPlus)
        return MakeTemp<TraStringValue>(charText(m_value) + charText(*right));
    return MakeTemp<TraStringValue>(QString());
}

TraValue* TraCharValue::Compare(TraValue* aOther, TraTokenType aOperator) {
    auto right = readChar(aOther);
    if (!right) {
        if (TraVariantValue* left = charAsVariant(m_value, aOther))
            return left->Compare(aOther, aOperator);
        return nullptr;
    }
    if (aOperator == TraTokenType::ttIs)
        return boolTemp(false);
    // Both sides are code points, so the order is numeric: "a" (97) against "b" (98) gives a
    // negative order, and the relation is then tested on that.
    return boolTemp(script::RelationHolds(script::ThreeWayOrder(m_value, *right), aOperator));
}

// ---- Numbers ---------------------------------------------------------------------------

std::optional<long double> TraNumericValue::AsExtended(TraValue* aNode) {
    // Tags settle the common classes without a cast chain; the casts after the switch catch the
    // remaining number classes and derived ones. Strings give nothing here, unlike readFloat,
    // which parses the text of a Variant.
    aNode = evaluated(aNode);
    if (aNode) {
        switch (aNode->ValueTag()) {
        case Tag::Integer:
            return static_cast<TraIntegerValue*>(aNode)->Value();
        case Tag::Double:
            return static_cast<TraDoubleValue*>(aNode)->Value();
        case Tag::Extended:
            return static_cast<TraExtendedValue*>(aNode)->Value();
        default:
            break;
        }
    }
    if (auto* i = dynamic_cast<TraIntegerValue*>(aNode))
        return i->Value();
    if (auto* f = dynamic_cast<TraSingleValue*>(aNode))
        return f->Value();
    if (auto* f = dynamic_cast<TraDoubleValue*>(aNode))
        return f->Value();
    if (auto* f = dynamic_cast<TraExtendedValue*>(aNode))
        return f->Value();
    // Currency is kept as a whole number of ten-thousandths, so 12500 is read as 1.25.
    if (auto* c = dynamic_cast<TraCurrencyValue*>(aNode))
        return static_cast<long double>(c->Value()) / 10000;
    if (auto* d = dynamic_cast<DayNumberValue*>(aNode))
        return d->Value();
    if (auto* v = dynamic_cast<TraVariantValue*>(aNode)) {
        // A Variant takes part only while it holds a number, a currency amount or a date. One
        // holding "12" or a Boolean counts as no number here, and the arithmetic or comparison
        // that asked returns null.
        if (isNumericVariant(v->Value()))
            return VariantToFloat(v->Value());
    }
    return std::nullopt;
}

TraValue* TraNumericValue::Operate(TraValue* aOther, TraTokenType aOperator) {
    return Calculate(aOther, aOperator);
}

// The kind of the result follows from its value more than from the operands: a whole result within
// 32 bits becomes an Integer, others an Extended. So 1.5 + 1.5 gives Integer 3 and 7 / 2 gives
// Extended 3.5.
TraValue* TraNumericValue::Calculate(TraValue* aOther, TraTokenType aOperator) {
    TraValue* other = evaluated(aOther);
    if (m_tag == Tag::Integer && other && other->ValueTag() == Tag::Integer) {
        // Two Integers: exact in 64 bits, the same results as the extended path below gives.
        const qint64 l = static_cast<TraIntegerValue*>(this)->Value();
        const qint64 r = static_cast<TraIntegerValue*>(other)->Value();
        const std::optional<qint64> done = script::IntegerArithmetic(l, r, aOperator);
        // No answer from IntegerArithmetic is not an error. The general path below takes over and
        // deals with the remaining operators, raising the error for a divisor of 0.
        if (done) {
            const qint64 result = *done;
            if (result >= std::numeric_limits<qint32>::min() && result <= std::numeric_limits<qint32>::max())
                return integerTemp(qint32(result));
            // A result outside 32 bits changes its kind instead of wrapping: 50000 * 50000 becomes
            // the Extended 2500000000.
            return MakeTemp<TraExtendedValue>(static_cast<long double>(result));
        }
    }
    // The slash is left out because integerOperation makes the last line truncate the result. With
    // it included, the fraction of a quotient of two Integers could be lost.
    const bool integerOperation = dynamic_cast<TraIntegerValue*>(this) &&
                                  dynamic_cast<TraIntegerValue*>(other) &&
                                  aOperator != TraTokenType::ttSlash;
    auto left = AsExtended(this);
    if (!left)
        return nullptr;
    long double result = 0;
    // The unary operators are settled before aOther is read as a number, since they have no right
    // operand to refuse. A number has no result for not.
    if (aOperator == TraTokenType::ttUnaryPlus) {
        result = *left;
    } else if (aOperator == TraTokenType::ttUnaryMinus) {
        result = -*left;
    } else if (aOperator == TraTokenType::ttNot) {
        return nullptr;
    } else {
        auto right = AsExtended(aOther);
        if (!right)
            return nullptr;
        switch (aOperator) {
        case TraTokenType::ttPlus:
            result = *left + *right;
            break;
        case TraTokenType::ttMinus:
            result = *left - *right;
            break;
        case TraTokenType::ttStar:
            result = *left * *right;
            break;
        case TraTokenType::ttSlash:
            if (*right == 0)
                fail("Division by zero");
            result = *left / *right;
            break;
        case TraTokenType::ttDiv: {
            // Both operands are truncated before dividing, so 7.9 div 2.9 is 7 / 2 = 3. The test
            // for 0 must follow the truncation, because a divisor of 0.5 becomes 0 as well.
            const qint64 r = TruncToInt64(*right);
            if (r == 0)
                fail("Division by zero");
            const qint64 l = TruncToInt64(*left);
            // The lowest 64-bit number divided by -1 would be 2^63, one more than qint64 can hold,
            // and that division is undefined in C++.
            if (l == std::numeric_limits<qint64>::min() && r == -1)
                fail("Integer overflow");
            result = static_cast<long double>(l / r);
            break;
        }
        case TraTokenType::ttMod: {
            const qint64 r = TruncToInt64(*right);
            if (r == 0)
                fail("Division by zero");
            const qint64 l = TruncToInt64(*left);
            // A remainder by -1 is 0 for every number. Answering it directly avoids evaluating the
            // lowest qint64 % -1, which is undefined although its mathematical result is 0.
            result = r == -1 ? 0 : static_cast<long double>(l % r);
            break;
        }
        default:
            result = 0;  // and, or
            break;
        }
    }
    if (std::isinf(result) || std::isnan(result))
        fail("Floating point overflow");
    const bool whole = std::trunc(result) == result;
    if ((integerOperation || whole) && result >= std::numeric_limits<qint32>::min() &&
        result <= std::numeric_limits<qint32>::max())
        return integerTemp(qint32(std::trunc(result)));
    // Beyond 32 bits the result stays exact as an Extended instead of wrapping.
    return MakeTemp<TraExtendedValue>(integerOperation ? std::trunc(result) : result);
}

TraValue* TraNumericValue::Compare(TraValue* aOther, TraTokenType aOperator) {
    return CompareNumbers(this, aOther, aOperator);
}

// Two Integers are ordered directly; other pairs are widened to long double, so a Currency can
// meet a Double. Widening does not hide rounding: a Single set to 0.1 is about 0.1000000015 and
// compares greater than a Double 0.1. If either side is no number, the answer is null.
TraValue* TraNumericValue::CompareNumbers(TraValue* aLeft, TraValue* aRight, TraTokenType aOperator) {
    TraValue* left0 = evaluated(aLeft);
    TraValue* right0 = evaluated(aRight);
    if (left0 && right0 && left0->ValueTag() == Tag::Integer && right0->ValueTag() == Tag::Integer) {
        if (aOperator == TraTokenType::ttIs)
            return boolTemp(false);
        return boolTemp(script::RelationHolds(script::ThreeWayOrder(static_cast<TraIntegerValue*>(left0)->Value(),
                                       static_cast<TraIntegerValue*>(right0)->Value()),
                                 aOperator));
    }
    auto left = AsExtended(aLeft);
    auto right = AsExtended(aRight);
    if (!left || !right)
        return nullptr;
    if (aOperator == TraTokenType::ttIs)
        return boolTemp(false);
    return boolTemp(script::RelationHolds(script::ThreeWayOrder(*left, *right), aOperator));
}

// Unlike the float and currency classes below, which copy the value from their own class only,
// this reads the source through readInteger. Other kinds are converted, and a number outside 32
// bits raises an error.
void TraIntegerValue::CopyFrom(const TraValue& aSource) {
    TraValue::CopyFrom(aSource);
    if (auto i = readInteger(const_cast<TraValue*>(&aSource)))
        m_value = *i;
}

bool TraIntegerValue::ConvertFrom(TraValue* aSource) {
    auto i = readInteger(aSource);
    if (i)
        m_value = *i;
    return i.has_value();
}

template <class T, TraDataType Kind>
QString TraFloatValueOf<T, Kind>::GetText() const {
    // The number of significant digits matches what each kind can hold. A Single set to 0.1 is
    // really about 0.10000000149; 8 digits round that to "0.1", where 15 would show the noise.
    const int digits = Kind == TraDataType::daSingle ? 8 : Kind == TraDataType::daDouble ? 15 : 18;
    return FormatGeneral(static_cast<long double>(m_value), digits);
}

template <class T, TraDataType Kind>
void TraFloatValueOf<T, Kind>::CopyFrom(const TraValue& aSource) {
    // The value is copied from the same float class only. Another number kind passes on the base
    // part and leaves m_value alone; conversion between kinds is the job of ConvertFrom.
    TraValue::CopyFrom(aSource);
    if (auto* same = dynamic_cast<const TraFloatValueOf<T, Kind>*>(&aSource))
        m_value = same->m_value;
}

template <class T, TraDataType Kind>
bool TraFloatValueOf<T, Kind>::ConvertFrom(TraValue* aSource) {
    auto f = readFloat(aSource);
    if (f) {
        // The range is tested before the cast, because casting a number beyond the target's limits
        // is undefined. 1E39 into a Single, whose largest value is about 3.4E38, raises the error
        // and keeps the old value. Extended needs no test, since readFloat already returns its
        // type.
        if (Kind != TraDataType::daExtended && std::fabs(*f) > static_cast<long double>(std::numeric_limits<T>::max()))
            fail("Floating point overflow");
        m_value = static_cast<T>(*f);
    }
    return f.has_value();
}

// The template bodies above exist in this source file alone, so other files can link to them just
// for the kinds instantiated here. A further float kind needs its own line.
template class TraFloatValueOf<float, TraDataType::daSingle>;
template class TraFloatValueOf<double, TraDataType::daDouble>;
template class TraFloatValueOf<long double, TraDataType::daExtended>;

void TraCurrencyValue::SetValue(qint64 aTenThousandths) {
    m_value = aTenThousandths;
    SendNotify(this, kOpValueAssigned);
}

QString TraCurrencyValue::GetText() const {
    // Dividing in long double keeps the four decimals readable: 12500 is shown as "1.25", since
    // FormatGeneral drops trailing zeros.
    return FormatGeneral(static_cast<long double>(m_value) / 10000, 18);
}

void TraCurrencyValue::CopyFrom(const TraValue& aSource) {
    TraValue::CopyFrom(aSource);
    if (auto* same = dynamic_cast<const TraCurrencyValue*>(&aSource))
        m_value = same->m_value;
}

// Other numbers are scaled by 10000 and rounded with ties to even: 0.03125 becomes 312.5, is
// stored as 312 and so reads back as 0.0312. A Variant with a numeric text is accepted, a String
// node is not.
bool TraCurrencyValue::ConvertFrom(TraValue* aSource) {
    auto c = readCurrency(aSource);
    if (c)
        m_value = *c;
    return c.has_value();
}

// ---- Dates -----------------------------------------------------------------------------

void DayNumberValue::SetValue(double aDays) {
    m_value = aDays;
    SendNotify(this, kOpValueAssigned);
}

// Reads operands that stand for a day number by themselves: dates, times, Doubles and Variants. An
// Integer is refused on purpose; Operate then adds it as a number of days, while ConvertFrom and
// Compare give up on it.
std::optional<double> DayNumberValue::ReadDays(TraValue* aNode) {
    aNode = evaluated(aNode);
    // A date's or a Double's node by its tag first: no cast chain for the common kinds.
    if (aNode && aNode->ValueTag() == Tag::Days)
        return static_cast<DayNumberValue*>(aNode)->Value();
    if (aNode && aNode->ValueTag() == Tag::Double)
        return static_cast<TraDoubleValue*>(aNode)->Value();
    if (aNode && aNode->ValueTag() == Tag::Integer)
        return std::nullopt;  // (a number of days, read by the caller)
    if (auto* d = dynamic_cast<DayNumberValue*>(aNode))
        return d->Value();
    if (auto* f = dynamic_cast<TraDoubleValue*>(aNode))
        return f->Value();
    if (auto* v = dynamic_cast<TraVariantValue*>(aNode)) {
        const QVariant r = TraVariantValue::ReadAs(v->Value(), TraDataType::daDateTime);
        // ReadAs has already turned Empty into Null, so this one test raises the conversion error
        // for both. The message is given the original value and so names the type the variant
        // really had.
        if (IsNullVariant(r))
            failConversion(v->Value(), "Date");
        return double(VariantToFloat(r));
    }
    return std::nullopt;
}

void DayNumberValue::CopyFrom(const TraValue& aSource) {
    TraValue::CopyFrom(aSource);
    // The exact classes must match, so a date and time is not copied into a plain date here.
    // TraTimeValue overrides this method with a wider reading.
    if (typeid(aSource) == typeid(*this))
        m_value = static_cast<const DayNumberValue&>(aSource).m_value;
}

bool DayNumberValue::ConvertFrom(TraValue* aSource) {
    auto d = ReadDays(aSource);
    if (d)
        m_value = *d;
    return d.has_value();
}

// The left operand is a day number, so adding 2 to 45000.25 gives 45002.25, the same time of day
// two days later. A right operand is read as a date first and as a plain number only for + and -.
TraValue* DayNumberValue::Operate(TraValue* aOther, TraTokenType aOperator) {
    std::optional<double> right = ReadDays(aOther);
    const bool additive = aOperator == TraTokenType::ttPlus || aOperator == TraTokenType::ttMinus;
    if (!right && additive) {
        // A number of days: Integer, Single, Extended and Currency operands too.
        TraValue* other = evaluated(aOther);
        // The two tag tests spare the usual operands a dynamic cast; Single and Currency are found
        // by the cast to TraNumericValue. A String passes neither and leaves the answer null.
        const bool numeric = other && (other->ValueTag() == Tag::Integer || other->ValueTag() == Tag::Extended ||
                                       dynamic_cast<TraNumericValue*>(other));
        if (auto n = TraNumericValue::AsExtended(aOther); n && numeric)
            right = double(*n);
    }
    if (!right)
        return nullptr;
    if (aOperator == TraTokenType::ttPlus)
        return makeTemp(m_value + *right);
    if (aOperator == TraTokenType::ttMinus)
        return makeTemp(m_value - *right);
    return makeTemp(current());
}

TraValue* DayNumberValue::Compare(TraValue* aOther, TraTokenType aOperator) {
    auto right = ReadDays(aOther);
    if (!right)
        return nullptr;
    // Whole day numbers are compared, including the time part. The date 45000 is therefore less
    // than the date and time 45000.5, although both fall on the same day.
    return boolTemp(script::RelationHolds(script::ThreeWayOrder(m_value, *right), aOperator));
}

// The second argument of daysText selects the form: 0 for date and time, 1 for the date, 2 for the
// time. In all three forms a day number of 0 gives an empty text, and one outside the calendar's
// range is shown as a plain number.
QString TraDateTimeValue::GetText() const {
    return daysText(m_value, 0);
}

QString TraDateValue::GetText() const {
    return daysText(m_value, 1);
}

QString TraTimeValue::GetText() const {
    return daysText(m_value, 2);
}

// Accepts what ReadDays can read, such as a date and time, a Double or a Variant, and not just
// another time. The full day number is stored; GetText picks the time out of it.
void TraTimeValue::CopyFrom(const TraValue& aSource) {
    TraValue::CopyFrom(aSource);
    if (auto d = ReadDays(const_cast<TraValue*>(&aSource)))
        m_value = *d;
}

// ---- Variant ---------------------------------------------------------------------------

void TraVariantValue::SetValue(const QVariant& aValue) {
    m_value = aValue;
    SendNotify(this, kOpValueAssigned);
}

void TraVariantValue::SetValue(QVariant&& aValue) {
    m_value = std::move(aValue);
    SendNotify(this, kOpValueAssigned);
}

// When the variant already holds an Integer, its content is overwritten in place and no new
// QVariant is built. This serves the reused temporaries in Operate.
void TraVariantValue::SetInteger(qint32 aValue) {
    if (qint32* integer = IntegerIn(m_value))
        *integer = aValue;
    else
        m_value = QVariant(aValue);
    SendNotify(this, kOpValueAssigned);
}

// Chooses the reader by the node's DataType and gives the variant that stands for its value. The
// three float kinds all become a Double, so an Extended loses its extra digits, and an enumerated
// value becomes its ordinal. No result means that the node has no variant form, as with a method.
std::optional<QVariant> TraVariantValue::ReadVariant(TraValue* aNode) {
    aNode = evaluated(aNode);
    if (!aNode)
        return std::nullopt;
    switch (aNode->DataType()) {
    case TraDataType::daUnknown:
        return QVariant();
    case TraDataType::daInteger:
        if (auto i = readInteger(aNode))
            return QVariant(*i);
        return std::nullopt;
    case TraDataType::daSingle:
    case TraDataType::daDouble:
    case TraDataType::daExtended:
        if (auto f = readFloat(aNode))
            return QVariant(double(*f));
        return std::nullopt;
    case TraDataType::daCurrency:
        if (auto c = readCurrency(aNode))
            return QVariant::fromValue(TCurrency{*c});
        return std::nullopt;
    case TraDataType::daChar:
    case TraDataType::daString:
        if (auto s = readString(aNode))
            return QVariant(*s);
        return std::nullopt;
    case TraDataType::daDateTime:
    case TraDataType::daDate:
    case TraDataType::daTime:
        if (auto d = DayNumberValue::ReadDays(aNode))
            return DateVariant(*d);
        return std::nullopt;
    case TraDataType::daBoolean:
        if (auto b = readBoolean(aNode))
            return QVariant(*b);
        return std::nullopt;
    case TraDataType::daVariant:
        if (auto* v = typeid(*aNode) == typeid(TraVariantValue) ? static_cast<TraVariantValue*>(aNode)
                                                                : dynamic_cast<TraVariantValue*>(aNode)) {
            // An Empty variant turns into Null when it is read from a Variant node, so assigning
            // an Empty one stores Null. A node of unknown type, handled at the top, still gives
            // Empty.
            if (IsEmptyVariant(v->Value()) || IsNullVariant(v->Value()))
                return NullVariant();
            return v->Value();
        }
        return std::nullopt;
    case TraDataType::daObject:
    case TraDataType::daClass:
        if (auto* o = dynamic_cast<TraObjectResolver*>(aNode)) {
            // An object node without an object becomes the Integer 0, not Null, so it compares as
            // equal to 0 and takes part in arithmetic as 0.
            if (!o->GetObject())
                return QVariant(0);  // nil
            return QVariant::fromValue(script::ObjectRef{o->GetObject()});  // the object itself, guarded
        }
        return std::nullopt;
    case TraDataType::daEnum:
        if (auto o = readOrdinal(aNode))
            return QVariant(*o);
        return std::nullopt;
    case TraDataType::daMethod:
        return std::nullopt;
    }
    return std::nullopt;
}

void TraVariantValue::CopyFrom(const TraValue& aSource) {
    TraValue::CopyFrom(aSource);
    if (auto v = ReadVariant(const_cast<TraValue*>(&aSource)))
        m_value = *v;
}

bool TraVariantValue::ConvertFrom(TraValue* aSource) {
    // An Integer variant from another Variant node (a sum assigned to a var parameter): what
    // ReadVariant gives, without the copies.
    aSource = evaluated(aSource);  // once: a call node runs on each evaluation
    if (TraValue* node = aSource; node && typeid(*node) == typeid(TraVariantValue)) {
        const QVariant& v = static_cast<TraVariantValue*>(node)->m_value;
        // The shortcut applies when both variants hold an Integer; IntegerIn is asked for the
        // target's place only after the source has qualified. Other combinations continue to
        // ReadVariant below.
        if (qint32* integer = v.metaType().id() == QMetaType::Int ? IntegerIn(m_value) : nullptr) {
            *integer = *static_cast<const qint32*>(v.constData());
            return true;
        }
    }
    auto v = ReadVariant(aSource);
    if (v)
        m_value = std::move(*v);
    return v.has_value();
}

namespace {

// The codes serve fillEmpty, which picks a neutral value by group. Empty, Null, date and currency
// are tested before the switch because they have no constant type id to use as a case label.
int variantTypeCode(const QVariant& v) {
    if (IsEmptyVariant(v))
        return 0;
    if (IsNullVariant(v))
        return 1;
    if (IsDateVariant(v))
        return 7;
    if (v.metaType() == QMetaType::fromType<TCurrency>())
        return 6;
    switch (v.metaType().id()) {
    case QMetaType::Short:
        return 2;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return 3;
    case QMetaType::Float:
        return 4;
    case QMetaType::Double:
        return 5;
    case QMetaType::Bool:
        return 11;
    case QMetaType::UChar:
        return 17;
    case QMetaType::QString:
        return 256;
    default:
        return 12;
    }
}

/// An Empty or Null right operand becomes the neutral value of the left variant's type.
QVariant fillEmpty(const QVariant& left, const QVariant& right) {
    // The left side decides: 5 + Null is calculated as 5 + 0 = 5, "abc" + Null as "abc" + "". A
    // Null on the left has no type to go by, so nothing is filled in and Null + 5 stays Null.
    if (!IsEmptyVariant(right) && !IsNullVariant(right))
        return right;
    const int code = variantTypeCode(left);
    if ((code >= 2 && code <= 7) || code == 17)
        return QVariant(0);
    if (code == 8 || code == 12 || code == 72 || code == 256)
        return QVariant(QString());
    if (code == 11)
        return QVariant(false);
    return right;
}

bool isIntegerVariant(const QVariant& v) {
    // A Boolean counts as an integer and is worth -1 when true, as VariantToFloat reads it. True +
    // True therefore gives the Integer -2.
    const int id = v.metaType().id();
    return id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::Short || id == QMetaType::UChar ||
           id == QMetaType::Bool;
}

/// A number result as a variant: an integer when both operands were integers and it fits.
QVariant numberVariant(long double r, bool integers) {
    // The flag integers matters even for whole results: "2" * 3 has a string operand and gives the
    // Double 6, while 2 * 3 gives the Integer 6. An integer result outside 32 bits becomes a
    // Double.
    if (std::isinf(r) || std::isnan(r))
        fail("Floating point overflow");
    if (integers && std::trunc(r) == r && r >= std::numeric_limits<qint32>::min() &&
        r <= std::numeric_limits<qint32>::max())
        return QVariant(qint32(r));
    return QVariant(double(r));
}

/// Two Integers added, subtracted, multiplied, divided (div) or taken modulo (mod), exact in
/// 64 bits; false for other operators and a divisor of 0.
bool integerArithmetic(qint64 l, qint64 r, TraTokenType op, qint64& result) {
    // The 64-bit steps cannot overflow because both callers pass 32-bit values: the largest
    // product is 2^62. Whether the result fits 32 bits again is left to the caller.
    switch (op) {
    case TraTokenType::ttPlus: result = l + r; return true;
    case TraTokenType::ttMinus: result = l - r; return true;
    case TraTokenType::ttStar: result = l * r; return true;
    // (Integers divide as the general path's truncations do; a divisor of 0 is left to it,
    // which fails.)
    case TraTokenType::ttDiv:
        if (r == 0)
            return false;
        result = l / r;
        return true;
    case TraTokenType::ttMod:
        if (r == 0)
            return false;
        result = r == -1 ? 0 : l % r;
        return true;
    default: return false;
    }
}

QVariant variantArithmetic(const QVariant& left, const QVariant& right, TraTokenType op) {
    // Two Integers added, subtracted or multiplied (a running total): exact in 64 bits, the
    // same result as the general path below without its conversions.
    if (qint64 result = 0; left.metaType().id() == QMetaType::Int && right.metaType().id() == QMetaType::Int &&
                           integerArithmetic(*static_cast<const int*>(left.constData()),
                                             *static_cast<const int*>(right.constData()), op, result))
        return numberVariant(static_cast<long double>(result), true);
    // Null has to be tested before the string rules, or Null + "abc" would be treated as text. Two
    // Empty operands give the Integer 0, and a single Empty one counts as "" or 0 below.
    if (IsNullVariant(left) || IsNullVariant(right))
        return NullVariant();
    if (IsEmptyVariant(left) && IsEmptyVariant(right))
        return QVariant(0);
    const auto join = [&] {
        const QString l = left.toString(), r = right.toString();
        script::CheckStringGrowth(l.size(), r.size());
        return QVariant(l + r);
    };
    if (op == TraTokenType::ttPlus && isStringVariant(left) && isStringVariant(right))
        return join();
    // Empty beside a string joins as "", so Empty + "abc" is "abc". A string beside a number is
    // not joined but read as a number: "2" + 3 gives the Double 5, and "abc" + 3 raises a
    // conversion error.
    if (op == TraTokenType::ttPlus && (isStringVariant(left) || isStringVariant(right)) &&
        (IsEmptyVariant(left) || IsEmptyVariant(right)))
        return join();
    const bool integers = isIntegerVariant(left) && isIntegerVariant(right);
    const long double l = IsEmptyVariant(left) ? 0 : VariantToFloat(left);
    const long double r = IsEmptyVariant(right) ? 0 : VariantToFloat(right);
    // A date stays a date through + and - only, and this holds for the difference of two dates
    // too. The other operators give a plain number.
    const bool date = (IsDateVariant(left) || IsDateVariant(right)) &&
                      (op == TraTokenType::ttPlus || op == TraTokenType::ttMinus);
    switch (op) {
    case TraTokenType::ttPlus:
        return date ? DateVariant(double(l + r)) : numberVariant(l + r, integers);
    case TraTokenType::ttMinus:
        return date ? DateVariant(double(l - r)) : numberVariant(l - r, integers);
    case TraTokenType::ttStar:
        return numberVariant(l * r, integers);
    case TraTokenType::ttSlash:
        if (r == 0)
            fail("Division by zero");
        // Passing false keeps every quotient a Double, so 6 / 2 gives the Double 3. This differs
        // from Calculate, where a whole quotient within 32 bits becomes an Integer.
        return numberVariant(l / r, false);
    case TraTokenType::ttDiv: {
        // The divisor is tested after truncation, as in Calculate, so 0.4 counts as 0. The flag
        // true lets the quotient become an Integer even when the operands were Doubles.
        const qint64 rr = TruncToInt64(r);
        if (rr == 0)
            fail("Division by zero");
        return numberVariant(static_cast<long double>(TruncToInt64(l) / rr), true);
    }
    case TraTokenType::ttMod: {
        const qint64 rr = TruncToInt64(r);
        if (rr == 0)
            fail("Division by zero");
        return numberVariant(rr == -1 ? 0 : static_cast<long double>(TruncToInt64(l) % rr), true);
    }
    default:
        return QVariant(0);
    }
}

/// The order of two variants, or nothing when one is Empty or Null (only = and <> answer).
std::optional<int> variantOrder(const QVariant& a, const QVariant& b) {
    const bool aNull = IsEmptyVariant(a) || IsNullVariant(a);
    const bool bNull = IsEmptyVariant(b) || IsNullVariant(b);
    if (aNull || bNull)
        return std::nullopt;
    // Two strings are compared as text, so "10" comes before "9". With a number on one side both
    // become numbers: "10" is greater than 9, and "abc" against 9 raises a conversion error.
    if (isStringVariant(a) && isStringVariant(b))
        return compareCodePoints(a.toString(), b.toString());
    // Two Booleans need their own branch to put False before True. VariantToFloat reads True as
    // -1, which would turn the order round.
    if (a.metaType().id() == QMetaType::Bool && b.metaType().id() == QMetaType::Bool)
        return script::ThreeWayOrder(a.toBool(), b.toBool());
    return script::ThreeWayOrder(VariantToFloat(a), VariantToFloat(b));
}

}  // namespace

QVariant TraVariantValue::FillEmpty(const QVariant& aLeft, const QVariant& aRight) {
    return fillEmpty(aLeft, aRight);
}

TraValue* TraVariantValue::Operate(TraValue* aOther, TraTokenType aOperator) {
    switch (aOperator) {
    case TraTokenType::ttUnaryMinus:
        // Empty and Null come back unchanged, because VariantToFloat would raise a conversion
        // error for them.
        if (IsNullVariant(m_value) || IsEmptyVariant(m_value))
            return variantTemp(m_value);
        return variantTemp(numberVariant(-VariantToFloat(m_value), isIntegerVariant(m_value)));
    case TraTokenType::ttUnaryPlus:
        return variantTemp(m_value);
    case TraTokenType::ttNot:
        // not negates a Boolean variant; other variants give no value.
        if (m_value.metaType().id() == QMetaType::Bool)
            return variantTemp(QVariant(!m_value.toBool()));
        return nullptr;
    default:
        break;
    }
    // An Integer variant and an Integer (a running total plus a length): the sum the general
    // path below gives (ReadVariant, FillEmpty and variantArithmetic's Integer case), without
    // the variant copies.
    // The operand is evaluated once (a call node runs on each evaluation).
    aOther = evaluated(aOther);
    // The range test is part of the condition: a sum such as 2147483647 + 1 is not stored here but
    // goes on to the general path, which makes it the Double 2147483648. A divisor of 0 also falls
    // through and raises its error there.
    if (qint64 result = 0; m_value.metaType().id() == QMetaType::Int && aOther &&
                           aOther->ValueTag() == TraValue::Tag::Integer &&
                           aOther->DataType() == TraDataType::daInteger &&
                           integerArithmetic(*static_cast<const qint32*>(m_value.constData()),
                                             static_cast<TraIntegerValue*>(aOther)->Value(), aOperator, result) &&
                           result >= std::numeric_limits<qint32>::min() &&
                           result <= std::numeric_limits<qint32>::max()) {
        if (TraValue* spare = GetThrowAwayBin().ReuseVariant()) {
            static_cast<TraVariantValue*>(spare)->SetInteger(qint32(result));
            return spare;
        }
        return MakeTemp<TraVariantValue>(QVariant(qint32(result)));
    }
    auto right = ReadVariant(aOther);
    if (!right)
        return nullptr;
    // Must come before the operators are applied, so that a missing right operand has a value of
    // the left one's type. For a Boolean left side Null counts as False: True or Null is True,
    // True and Null is False.
    const QVariant filled = FillEmpty(m_value, *right);
    if ((aOperator == TraTokenType::ttAnd || aOperator == TraTokenType::ttOr) &&
        m_value.metaType().id() == QMetaType::Bool && filled.metaType().id() == QMetaType::Bool)
        return variantTemp(QVariant(aOperator == TraTokenType::ttAnd
                                                      ? (m_value.toBool() && filled.toBool())
                                                      : (m_value.toBool() || filled.toBool())));
    // Unless both sides are Booleans, and and or give the Integer 0; the operands are not combined
    // bit by bit.
    if (aOperator == TraTokenType::ttAnd || aOperator == TraTokenType::ttOr)
        return variantTemp(QVariant(0));
    return variantTemp(variantArithmetic(m_value, filled, aOperator));
}

TraValue* TraVariantValue::Compare(TraValue* aOther, TraTokenType aOperator) {
    auto right = ReadVariant(aOther);
    if (!right)
        return nullptr;
    auto o = variantOrder(m_value, *right);
    // Null and Empty equal each other and nothing else: Null = Null is True, Null <> 5 is True,
    // Null < 5 is False. The right side is not filled in as in Operate, so 0 = Null is False.
    if (!o) {
        const bool bothNull = (IsEmptyVariant(m_value) || IsNullVariant(m_value)) &&
                              (IsEmptyVariant(*right) || IsNullVariant(*right));
        if (aOperator == TraTokenType::ttEqual)
            return boolTemp(bothNull);
        if (aOperator == TraTokenType::ttNe)
            return boolTemp(!bothNull);
        return boolTemp(false);
    }
    return boolTemp(script::RelationHolds(*o, aOperator));
}

// ---- Enumerated values and Booleans ---------------------------------------------------

void TraEnumValue::SetOrd(int aOrd) {
    m_ord = aOrd;
    SendNotify(this, kOpValueAssigned);
}

QString TraEnumValue::GetText() const {
    return GetEnumValueName(TypeName, m_ord);
}

// Copies the type name along with the ordinal, so the node becomes a value of the source's type.
// ConvertFrom below changes the ordinal alone and the node keeps its own type.
void TraEnumValue::CopyFrom(const TraValue& aSource) {
    TraValue::CopyFrom(aSource);
    if (auto* e = dynamic_cast<const TraEnumValue*>(&aSource)) {
        m_ord = e->m_ord;
        TypeName = e->TypeName;
    }
}

bool TraEnumValue::ConvertFrom(TraValue* aSource) {
    auto o = readOrdinal(aSource);
    if (o)
        m_ord = *o;
    return o.has_value();
}

TraValue* TraEnumValue::Compare(TraValue* aOther, TraTokenType aOperator) {
    auto right = readOrdinal(aOther);
    if (!right)
        return nullptr;
    return boolTemp(script::RelationHolds(script::ThreeWayOrder(m_ord, *right), aOperator));
}

void TraBooleanValue::CopyFrom(const TraValue& aSource) {
    TraEnumValue::CopyFrom(aSource);
    // The inherited copy has taken over the source's type name, which may be that of another
    // enumerated type, so it is set back. SavedValue relies on this name when it picks the short
    // form for a Boolean.
    TypeName = QStringLiteral("Boolean");
}

bool TraBooleanValue::ConvertFrom(TraValue* aSource) {
    auto b = readBoolean(aSource);
    if (!b) {
        // A variant that holds a Boolean is that Boolean; a variant of another kind is not
        // accepted (the Boolean keeps its value), as no other kind is.
        auto* v = dynamic_cast<TraVariantValue*>(evaluated(aSource));
        if (v && v->Value().metaType().id() == QMetaType::Bool)
            b = v->Value().toBool();
    }
    if (b)
        m_ord = *b ? 1 : 0;
    return b.has_value();
}

// The operator not is answered before the right operand is read, since it has none. For and and or
// both sides have been evaluated by then, so a call on the right runs even when the left side
// already decides.
TraValue* TraBooleanValue::Operate(TraValue* aOther, TraTokenType aOperator) {
    if (aOperator == TraTokenType::ttNot)
        return boolTemp(!Value());
    auto right = readBoolean(aOther);
    if (!right)
        return nullptr;
    if (aOperator == TraTokenType::ttAnd)
        return boolTemp(Value() && *right);
    if (aOperator == TraTokenType::ttOr)
        return boolTemp(Value() || *right);
    return boolTemp(false);
}

TraValue* TraBooleanValue::Compare(TraValue* aOther, TraTokenType aOperator) {
    auto right = readBoolean(aOther);
    if (!right)
        return nullptr;
    return boolTemp(script::RelationHolds(script::ThreeWayOrder(Value(), *right), aOperator));
}

// ---- Subranges -------------------------------------------------------------------------

TraSubrangeValue::TraSubrangeValue(std::unique_ptr<TraValue> aValue1, std::unique_ptr<TraValue> aValue2) {
    // The child type has to be set before Add, because AddChild tells the bounds apart by it: 11
    // is the low bound, 12 the high one. A null bound is left out, and Compare then answers False.
    if (aValue1) {
        aValue1->SetChildType(11);
        Add(std::move(aValue1));
    }
    if (aValue2) {
        aValue2->SetChildType(12);
        Add(std::move(aValue2));
    }
}

// The bounds are filed in their two pointers and do not reach the base class's children. A node
// with another child type, or one that is no value, is handed on to the base class.
void TraSubrangeValue::AddChild(TraRelative* aChild) {
    auto* value = dynamic_cast<TraValue*>(aChild);
    if (value && aChild->ChildType() == 11) {
        m_value1 = value;
        return;
    }
    if (value && aChild->ChildType() == 12) {
        m_value2 = value;
        return;
    }
    TraValue::AddChild(aChild);
}

// Clears the pointer of a bound that leaves, so that Compare finds a missing bound instead of
// reading a node that may be gone.
int TraSubrangeValue::RemoveChild(TraRelative* aChild) {
    if (aChild && aChild == m_value1) {
        m_value1 = nullptr;
        return 0;
    }
    if (aChild && aChild == m_value2) {
        m_value2 = nullptr;
        return 0;
    }
    return TraValue::RemoveChild(aChild);
}

void TraSubrangeValue::CopyFrom(const TraValue& aSource) {
    TraValue::CopyFrom(aSource);
    auto* other = dynamic_cast<const TraSubrangeValue*>(&aSource);
    if (!other)
        return;
    for (TraValue* bound : {other->m_value1, other->m_value2}) {
        if (!bound)
            continue;
        // The new subrange gets its own copies of the bounds and shares no nodes with the source.
        // The copy must have the bound's child type, 11 or 12, when it is added, or AddChild would
        // file it as an ordinary child.
        std::unique_ptr<TraValue> copy = bound->CreateSame();
        copy->CopyFrom(*bound);
        Add(std::move(copy));
    }
}

// Tests membership with both ends included and ignores the operator. For 'a'..'z' and 'm' that is
// 97 <= 109 <= 122, so True. A bound or value without a number, such as a text of two characters,
// gives False instead of null.
TraValue* TraSubrangeValue::Compare(TraValue* aOther, TraTokenType) {
    auto low = rangeNumber(m_value1);
    auto high = rangeNumber(m_value2);
    auto v = rangeNumber(aOther);
    return boolTemp(low && high && v && *v >= *low && *v <= *high);
}

// ---- Objects and classes ---------------------------------------------------------------

void TraObjectValue::CopyFrom(const TraValue& aSource) {
    TraValue::CopyFrom(aSource);
    if (auto* o = dynamic_cast<const TraObjectResolver*>(&aSource)) {
        SetObject(o->GetObject());
        SetObjectName(o->ObjectName());
    }
}

namespace {

/// An object source: an object or class node, an Integer handle, a Variant holding an
/// object, or nil. False for any other node.
bool readObject(TraValue* aNode, QObject*& aObject) {
    // The return value and the object answer different questions: true with a null object is a
    // valid nil, false means that the node is no object source at all. Callers must look at the
    // result before using aObject.
    aNode = evaluated(aNode);
    aObject = nullptr;
    if (!aNode)
        return false;
    if (dynamic_cast<TraObjectResolver*>(aNode) || dynamic_cast<TraIntegerValue*>(aNode)) {
        aObject = script::ObjectOfNode(aNode);
        return true;
    }
    if (auto* v = dynamic_cast<TraVariantValue*>(aNode)) {
        if (IsNullVariant(v->Value()) || IsEmptyVariant(v->Value()))
            return true;
        aObject = script::ObjectOfNode(aNode);
        return true;
    }
    return false;
}

/// `is`: the left object's class is the right class or descends from it.
TraValue* isTest(QObject* aLeft, TraValue* aRight) {
    auto* c = dynamic_cast<TraClassValue*>(evaluated(aRight));
    // A right operand that is no class node, or one without a class, gives null. A nil object on
    // the left is a proper False.
    if (!c || !c->ClassRef)
        return nullptr;
    return boolTemp(aLeft && aLeft->metaObject()->inherits(c->ClassRef));
}

/// Takes the object a source stands for into an object or class node; false when the
/// source holds no object reference.
bool convertObjectInto(TraObjectResolver& aTarget, TraValue* aSource) {
    QObject* object = nullptr;
    if (!readObject(aSource, object))
        return false;
    // A nil source reaches this call too and clears the target's object. For a source of another
    // kind the target is left untouched.
    aTarget.SetObject(object);
    return true;
}

/// `is`, = and <> of an object against another operand; other operators answer False.
TraValue* compareObjects(QObject* aLeft, TraValue* aOther, TraTokenType aOperator) {
    // Has to come first, because the right side of is names a class and not an object to compare
    // with. The other operators compare identity, and accept only an object or class node on the
    // right, not the Integers and Variants readObject takes.
    if (aOperator == TraTokenType::ttIs)
        return isTest(aLeft, aOther);
    auto* o = dynamic_cast<TraObjectResolver*>(evaluated(aOther));
    if (!o)
        return nullptr;
    if (aOperator == TraTokenType::ttEqual)
        return boolTemp(aLeft == o->GetObject());
    if (aOperator == TraTokenType::ttNe)
        return boolTemp(aLeft != o->GetObject());
    return boolTemp(false);
}

}  // namespace

bool TraObjectValue::ConvertFrom(TraValue* aSource) {
    return convertObjectInto(*this, aSource);
}

TraValue* TraObjectValue::Compare(TraValue* aOther, TraTokenType aOperator) {
    return compareObjects(GetObject(), aOther, aOperator);
}

QString TraClassValue::GetText() const {
    if (!ObjectName().isEmpty())
        return ObjectName();
    if (ClassRef)
        return raClassName(ClassRef);
    if (SimpleTypeCast != TraDataType::daUnknown)
        return DataTypeName(SimpleTypeCast);
    return ClassName();
}

// Takes over the class and the cast kind as well as the name and the object. ConvertFrom below
// sets the object alone, so an assignment leaves the node's class as it was.
void TraClassValue::CopyFrom(const TraValue& aSource) {
    TraValue::CopyFrom(aSource);
    if (auto* c = dynamic_cast<const TraClassValue*>(&aSource)) {
        ClassRef = c->ClassRef;
        SimpleTypeCast = c->SimpleTypeCast;
        SetObjectName(c->ObjectName());
        SetObject(c->GetObject());
    }
}

bool TraClassValue::ConvertFrom(TraValue* aSource) {
    return convertObjectInto(*this, aSource);
}

TraValue* TraClassValue::Compare(TraValue* aOther, TraTokenType aOperator) {
    return compareObjects(GetObject(), aOther, aOperator);
}

// ---- Kept contents ---------------------------------------------------------------------

namespace script {

// Stores the role, the flags and the content of a node. The common simple classes fit into a few
// fields and need no second node; whatever does not fit exactly is kept as a full copy at the end.
SavedValue::SavedValue(TraValue* aValue) {
    if (!aValue)
        return;
    m_childType = aValue->ChildType();
    m_isPublished = aValue->IsPublished;
    m_isReadOnly = aValue->IsReadOnly;
    m_isReference = aValue->IsReference;
    if (!aValue->ResultValue()) {
        const TraValue::Tag tag = aValue->ValueTag();
        // (A routine's object parameters and locals, a handler's Sender: no copy made a call.
        // The Object tag is exactly a class node's.)
        if (tag == TraValue::Tag::Object && static_cast<TraClassValue*>(aValue)->ObjectName().isEmpty() &&
            static_cast<TraClassValue*>(aValue)->SimpleTypeCast == TraDataType::daUnknown) {
            m_kind = Kind::Object;
            // The guard is kept and not a bare pointer; the object is asked for through it at the
            // moment the value goes back. Nodes with a name or a cast kind do not come here, since
            // this form has no field for either.
            m_object = static_cast<TraClassValue*>(aValue)->HeldGuard();
            m_class = static_cast<TraClassValue*>(aValue)->ClassRef;
            return;
        }
        // The tag names the only class the node can be exactly, so one typeid comparison
        // (of equal classes when it holds: no name comparison) decides.
        const std::type_info& type = typeid(*aValue);
        // A derived class that reports the same tag fails the typeid comparison and is copied
        // whole, so contents of its own are not dropped. The tests for the other kinds below work
        // the same way.
        if (tag == TraValue::Tag::Integer && type == typeid(TraIntegerValue)) {
            m_kind = Kind::Integer;
            m_integer = static_cast<TraIntegerValue*>(aValue)->m_value;
            return;
        }
        if (tag == TraValue::Tag::String && type == typeid(TraStringValue)) {
            m_kind = Kind::String;
            m_string = static_cast<TraStringValue*>(aValue)->m_value;
            return;
        }
        // The short form stores no type name, and RestoreTo writes "Boolean" back. A node whose
        // name was changed must therefore go to the full copy, or it would lose that name.
        if (tag == TraValue::Tag::Boolean && type == typeid(TraBooleanValue) && static_cast<TraBooleanValue*>(aValue)->TypeName == QLatin1String("Boolean")) {
            m_kind = Kind::Boolean;
            m_integer = static_cast<TraBooleanValue*>(aValue)->m_ord;
            return;
        }
        // (A routine's Double and Char parameters and locals, saved around each call.)
        if (tag == TraValue::Tag::Double && type == typeid(TraDoubleValue)) {
            m_kind = Kind::Double;
            m_double = static_cast<TraDoubleValue*>(aValue)->m_value;
            return;
        }
        if (tag == TraValue::Tag::Char && type == typeid(TraCharValue)) {
            m_kind = Kind::Char;
            // The field is shared by the Integer, Boolean and Char kinds, with m_kind telling them
            // apart. Unicode code points end at 10FFFF hexadecimal, so they fit a qint32.
            m_integer = qint32(static_cast<TraCharValue*>(aValue)->m_value);
            return;
        }
    }
    m_kind = Kind::Copy;
    m_copy = aValue->CreateSame();
    m_copy->CopyFrom(*aValue);
}

// Builds a fresh node from the short forms, without the saved role and flags; RestoreTo adds those
// itself. A full copy or no content gives null, so both callers deal with these kinds beforehand.
std::unique_ptr<TraValue> SavedValue::node() const {
    switch (m_kind) {
    case Kind::Integer:
        return std::make_unique<TraIntegerValue>(m_integer);
    case Kind::String:
        return std::make_unique<TraStringValue>(m_string);
    case Kind::Boolean:
        return std::make_unique<TraBooleanValue>(m_integer != 0);
    case Kind::Double:
        return std::make_unique<TraDoubleValue>(m_double);
    case Kind::Char:
        return std::make_unique<TraCharValue>(char32_t(m_integer));
    case Kind::Object: {
        auto node = std::make_unique<TraClassValue>();
        node->ClassRef = m_class;
        node->SetObject(m_object.data());
        return node;
    }
    default:
        return nullptr;
    }
}

// Puts a node back as it was when saved, including its role and flags, where AssignTo below passes
// on the value alone. Nothing happens for a null node or when nothing was saved.
void SavedValue::RestoreTo(TraValue* aValue) const {
    if (!aValue || m_kind == Kind::None)
        return;
    if (m_kind == Kind::Copy) {
        aValue->CopyFrom(*m_copy);
        return;
    }
    // An object node keeps its place as it is (its role unchanged): its flags, class and object.
    if (m_kind == Kind::Object && TraClassValue::RestoreInPlace(aValue, m_childType, m_class, m_object, m_isPublished,
                                                              m_isReadOnly, m_isReference))
        return;
    // As CopyFrom: the same role (filed anew only where that could move it: a plain child),
    // the flags and the value.
    TraRelative* parent = aValue->Parent();
    const bool sameKind = (m_kind == Kind::Integer && typeid(*aValue) == typeid(TraIntegerValue)) ||
                          (m_kind == Kind::String && typeid(*aValue) == typeid(TraStringValue)) ||
                          (m_kind == Kind::Boolean && typeid(*aValue) == typeid(TraBooleanValue)) ||
                          (m_kind == Kind::Double && typeid(*aValue) == typeid(TraDoubleValue)) ||
                          (m_kind == Kind::Char && typeid(*aValue) == typeid(TraCharValue));
    // Writing the fields directly is correct only if the node is of the saved class, has no result
    // value, still has its role and its parent reports no children. In other cases a rebuilt node
    // with the saved role and flags goes through the full CopyFrom.
    if (!sameKind || aValue->ResultValue() || aValue->ChildType() != m_childType || (parent && parent->ChildCount() != 0)) {
        std::unique_ptr<TraValue> source = node();
        source->SetChildType(m_childType);
        source->IsPublished = m_isPublished;
        source->IsReadOnly = m_isReadOnly;
        source->IsReference = m_isReference;
        aValue->CopyFrom(*source);
        return;
    }
    aValue->IsPublished = m_isPublished;
    aValue->IsReadOnly = m_isReadOnly;
    aValue->IsReference = m_isReference;
    switch (m_kind) {
    case Kind::Integer:
        static_cast<TraIntegerValue*>(aValue)->m_value = m_integer;
        break;
    case Kind::String:
        static_cast<TraStringValue*>(aValue)->m_value = m_string;
        break;
    case Kind::Boolean:
        static_cast<TraBooleanValue*>(aValue)->m_ord = m_integer;
        static_cast<TraBooleanValue*>(aValue)->TypeName = QStringLiteral("Boolean");
        break;
    case Kind::Double:
        static_cast<TraDoubleValue*>(aValue)->m_value = m_double;
        break;
    case Kind::Char:
        static_cast<TraCharValue*>(aValue)->m_value = char32_t(m_integer);
        break;
    default:
        break;
    }
}

// Works like an assignment: the target keeps its role and flags, and a target of another class
// converts the value, as when a saved Integer goes into a Double.
void SavedValue::AssignTo(TraValue* aTarget) const {
    if (!aTarget || m_kind == Kind::None)
        return;
    if (m_kind == Kind::Copy) {
        aTarget->AssignValue(m_copy.get());
        return;
    }
    // A node of the same class takes the content unchanged (its conversion of its own kind).
    const std::type_info& type = typeid(*aTarget);
    if (m_kind == Kind::Integer && type == typeid(TraIntegerValue)) {
        static_cast<TraIntegerValue*>(aTarget)->m_value = m_integer;
    } else if (m_kind == Kind::String && type == typeid(TraStringValue)) {
        static_cast<TraStringValue*>(aTarget)->m_value = m_string;
    } else if (m_kind == Kind::Boolean && type == typeid(TraBooleanValue)) {
        // The ordinal alone is replaced; the type name stays, as in ConvertFrom.
        static_cast<TraBooleanValue*>(aTarget)->m_ord = m_integer;
    } else if (m_kind == Kind::Double && type == typeid(TraDoubleValue)) {
        static_cast<TraDoubleValue*>(aTarget)->m_value = m_double;
    } else if (m_kind == Kind::Char && type == typeid(TraCharValue)) {
        static_cast<TraCharValue*>(aTarget)->m_value = char32_t(m_integer);
    } else if (m_kind == Kind::Object && type == typeid(TraClassValue)) {
        static_cast<TraClassValue*>(aTarget)->SetObject(m_object.data());  // (its conversion: the object)
    } else {
        // The temporary node is destroyed at the end of this statement, so the target has to take
        // the value over during the call and may not hold on to the node.
        aTarget->AssignValue(node().get());
        return;
    }
    // One notification serves the direct writes above, after the new value is in place. The
    // branches through AssignValue return earlier and do not reach it.
    aTarget->SendNotify(aTarget, kOpValueAssigned);
}

// Lends the text without copying it. The pointer leads into the node itself and is good until that
// node is changed or freed. The node is not evaluated here, so callers pass one that already is;
// null sends them to the slower readString.
const QString* TextIn(TraValue* aNode) {
    if (aNode && aNode->ValueTag() == TraValue::Tag::String)
        return &static_cast<TraStringValue*>(aNode)->Value();
    if (aNode && typeid(*aNode) == typeid(TraVariantValue)) {
        const QVariant& v = static_cast<TraVariantValue*>(aNode)->Value();
        if (v.metaType().id() == QMetaType::QString)
            return static_cast<const QString*>(v.constData());
    }
    return nullptr;
}

// The result belongs to the throw-away bin, and the caller gets a borrowed pointer. A plain
// Integer refills a kept node if the bin has one; other nodes, and those with a result value, are
// created anew. aValue must not be null, as it is used without a test.
TraValue* CopyToTemp(TraValue* aValue) {
    if (!aValue->ResultValue() && typeid(*aValue) == typeid(TraIntegerValue)) {
        if (TraValue* spare = GetThrowAwayBin().Reuse(TraValue::Tag::Integer)) {
            spare->CopyFrom(*aValue);
            return spare;
        }
    }
    std::unique_ptr<TraValue> copy = aValue->CreateSame();
    copy->CopyFrom(*aValue);
    return GetThrowAwayBin().Add(std::move(copy));
}

}  // namespace script

// Gives the same order as the String and Variant comparisons above. When one text is the beginning
// of the other, the shorter comes first: "ab" against "abc" is -1.
int script::CompareCodePoints(const QString& a, const QString& b) {
    return compareCodePoints(a, b);
}
