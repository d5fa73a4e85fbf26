#pragma once

// The values of the slot form and the value classes' operator rules re-stated on them
// (used by the evaluators, the builder and the runner of the slot form only).

#include "report/script/errors.h"
#include "report/script/tokens.h"
#include "report/script/value_reading.h"
#include "report/script/values.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <typeinfo>

namespace script::slot {

// ---- Values ----------------------------------------------------------------------------

/// The width of a number slot. A Double or Single slot keeps its number as a double or a
/// float (d, g), a Currency slot its count of ten-thousandths (c): what such a node holds;
/// every write rounds into the slot's own width. Only frame slots carry a width other than
/// Ext: a value read from a slot (slotValue) is an Extended of the number the value classes'
/// operators read from such a node (a Currency's count / 10000).
enum class W : unsigned char { Ext, Dbl, Sgl, Cur };

/// A value as the slot form passes it around: none (an operand that did not fit an
/// operator, a procedure's call), an Integer, an Extended, a String or a Boolean. A number
/// read from a Double, Single or Currency node is an Extended of the same value, as the
/// value classes' operators read it. A Char (Chr) is its code point in i: only a Char
/// parameter's, local's or Result's slot holds one, and only the Char paths read it (no
/// operator of the form sees one; see Builder::charSlot).
struct Val {
    enum class K : unsigned char { None, Int, Ext, Str, Bool, Chr };
    K k = K::None;
    W w = W::Ext;  ///< in a frame's slot of the Extended kind: the width it is written in
    union {  // by the kind: Integer i, Boolean b, Extended x, or by the width d, g (copied as plain bytes)
        qint32 i = 0;
        bool b;
        long double x;
        double d;
        float g;
        qint64 c;
    };
    QString s;

    static Val Int(qint32 v) {
        Val r;
        r.k = K::Int;
        r.i = v;
        return r;
    }
    static Val Ext(long double v) {
        Val r;
        r.k = K::Ext;
        r.x = v;
        return r;
    }
    static Val Str(QString v) {
        Val r;
        r.k = K::Str;
        r.s = std::move(v);
        return r;
    }
    static Val Bool(bool v) {
        Val r;
        r.k = K::Bool;
        r.b = v;
        return r;
    }
    static Val Chr(char32_t v) {
        Val r;
        r.k = K::Chr;
        r.i = qint32(v);
        return r;
    }
};
using K = Val::K;

/// The number of a frame slot of the Extended kind, in any width.
[[gnu::always_inline]] inline long double slotNumber(const Val& aSlot) {
    if (aSlot.w == W::Ext)
        return aSlot.x;
    if (aSlot.w == W::Dbl)
        return aSlot.d;
    if (aSlot.w == W::Sgl)
        return aSlot.g;
    if (aSlot.w == W::Cur)
        return static_cast<long double>(aSlot.c) / 10000;
    return aSlot.x;
}

/// A frame slot's value as evaluators pass values on: a Double or Single as an Extended of
/// the same number.
[[gnu::always_inline]] inline Val slotValue(const Val& aSlot) {
    if (aSlot.k == K::Ext && aSlot.w != W::Ext)
        return Val::Ext(slotNumber(aSlot));
    return aSlot;
}

/// Copies a frame slot of the Extended kind into another of the same width (its bytes: a
/// double or float is not to pass through the x87 registers as an Extended).
inline void copySlotNumber(Val& aTo, const Val& aFrom) {
    std::memcpy(static_cast<void*>(&aTo.x), static_cast<const void*>(&aFrom.x), sizeof(long double));
}

inline qint64 roundedInt64(long double aValue);

/// Gives a frame slot its kind and width; a number it holds as an Extended (a value read from
/// a node) is then kept in that width (exactly: the node held a number of that width; a
/// Currency node's count is read from the node, see initSlot).
inline void setSlotKind(Val& aSlot, K aKind, W aWidth) {
    const bool number = aSlot.k == K::Ext && aSlot.w == W::Ext;
    const long double x = number ? aSlot.x : 0;
    aSlot.k = aKind;
    aSlot.w = aWidth;
    if (aKind != K::Ext)
        return;
    if (aWidth == W::Dbl)
        aSlot.d = static_cast<double>(x);
    else if (aWidth == W::Sgl)
        aSlot.g = static_cast<float>(x);
    else if (aWidth == W::Cur)
        aSlot.c = roundedInt64(x * 10000);
    else
        aSlot.x = x;
}

/// The kind of a value node of exactly one of the covered classes; None for any other.
/// Double, Single and Currency nodes are of the Extended kind (see W).
K nodeKind(const TraValue* aNode);

/// The width of a node of the Extended kind (Ext for the other kinds).
W nodeWidth(const TraValue* aNode);

/// A Single or Currency node's value (readNode's rarer cases).
Val readOtherNumber(TraValue* aNode);

/// A node's value (the node's class was checked when the form was built).
inline Val readNode(TraValue* aNode) {
    if (!aNode)
        return {};
    switch (aNode->ValueTag()) {
    case TraValue::Tag::Integer:
        return Val::Int(static_cast<TraIntegerValue*>(aNode)->Value());
    case TraValue::Tag::String:
        return Val::Str(static_cast<TraStringValue*>(aNode)->Value());
    case TraValue::Tag::Boolean:
        return Val::Bool(static_cast<TraBooleanValue*>(aNode)->Value());
    case TraValue::Tag::Extended:
        return Val::Ext(static_cast<TraExtendedValue*>(aNode)->Value());
    case TraValue::Tag::Double:
        return Val::Ext(static_cast<TraDoubleValue*>(aNode)->Value());
    default:
        return readOtherNumber(aNode);
    }
}

/// readNode for a node that gives a frame slot its value: a date node (a date parameter's,
/// see slot_dates.h) gives its day number, an Extended.
inline Val readFrameNode(TraValue* aNode) {
    if (aNode && aNode->ValueTag() == TraValue::Tag::Days)  // (no number class carries this tag)
        return Val::Ext(static_cast<DayNumberValue*>(aNode)->Value());
    if (aNode && aNode->ValueTag() == TraValue::Tag::Char && !aNode->ResultValue())  // (a Char's slot: its code)
        return Val::Chr(static_cast<TraCharValue*>(aNode)->Value());
    if (aNode && aNode->ValueTag() == TraValue::Tag::Enum)  // (an enumerated parameter's slot: its ordinal)
        return Val::Int(static_cast<TraEnumValue*>(aNode)->Ord());
    return readNode(aNode);
}

/// storeNode for a value that is not of the node's own covered class: through AssignValue;
/// a date node takes an Extended as its day number (the form gives a date node only a date's
/// day number: a date parameter's slot, a date argument).
void storeNodeConverted(TraValue* aNode, const Val& aValue);

[[noreturn]] void fail(const char* aCause);

/// Gives a value to a node as AssignValue does (converted into the node's kind, partners
/// told); a value of the node's own covered class is stored directly.
inline void storeNode(TraValue* aNode, const Val& aValue) {
    if (!aNode || aValue.k == K::None)
        return;
    const TraValue::Tag tag = aNode->ValueTag();
    if (tag == TraValue::Tag::Integer && aValue.k == K::Int && typeid(*aNode) == typeid(TraIntegerValue)) {
        static_cast<TraIntegerValue*>(aNode)->SetValue(aValue.i);
        return;
    }
    if (tag == TraValue::Tag::String && aValue.k == K::Str && typeid(*aNode) == typeid(TraStringValue)) {
        static_cast<TraStringValue*>(aNode)->SetValue(aValue.s);
        return;
    }
    if (tag == TraValue::Tag::Double && (aValue.k == K::Ext || aValue.k == K::Int)) {
        // As a Double node's ConvertFrom and AssignValue: past its range an overflow.
        const long double x = aValue.k == K::Ext ? aValue.x : static_cast<long double>(aValue.i);
        if (std::fabs(x) > static_cast<long double>(std::numeric_limits<double>::max()))
            fail("Floating point overflow");
        static_cast<TraDoubleValue*>(aNode)->SetValue(static_cast<double>(x));
        return;
    }
    storeNodeConverted(aNode, aValue);
}

/// storeNode for a frame slot going back into its program's node: an enumerated parameter's
/// ordinal into its node as such (see readFrameNode).
inline void storeFrameNode(TraValue* aNode, const Val& aValue) {
    if (aNode && aNode->ValueTag() == TraValue::Tag::Enum && aValue.k == K::Int) {
        static_cast<TraEnumValue*>(aNode)->SetOrd(aValue.i);
        return;
    }
    storeNode(aNode, aValue);
}

/// A number rounded to the nearest 64-bit integer, ties to even (the default rounding, as
/// rint), or the lowest 64-bit integer when it is out of range or not a number. One x87
/// instruction: rint is slow there, and the library's llrint is a call.
inline qint64 roundedInt64(long double aValue) {
#if defined(__x86_64__) || defined(__i386__)
    qint64 rounded;
    asm("fistpll %0" : "=m"(rounded) : "t"(aValue) : "st");
    return rounded;
#else
    const long double scaled = std::rint(aValue);
    return std::fabs(scaled) < 9223372036854775808.0L ? static_cast<qint64>(scaled)
                                                       : std::numeric_limits<qint64>::min();
#endif
}

/// A number of the Extended kind as a temporary node of a width's class (a Double, Single
/// or Currency node holding what the value read from such a node was).
inline TraValue* widthTemp(W aWidth, long double aValue) {
    switch (aWidth) {
    case W::Dbl:
        return MakeTemp<TraDoubleValue>(static_cast<double>(aValue));
    case W::Sgl:
        return MakeTemp<TraSingleValue>(static_cast<float>(aValue));
    case W::Cur:
        return MakeTemp<TraCurrencyValue>(roundedInt64(aValue * 10000));
    case W::Ext:
        break;
    }
    return MakeTemp<TraExtendedValue>(aValue);
}

/// A number rounded into a narrower slot's width as the node's ConvertFrom does it; false
/// when it does not fit (ConvertFrom then fails "Floating point overflow").
inline bool narrowFits(W aWidth, long double aValue, long double& aOut) {
    switch (aWidth) {
    case W::Ext:
        aOut = aValue;
        return true;
    case W::Dbl:
        if (std::fabs(aValue) > static_cast<long double>(std::numeric_limits<double>::max()))
            return false;
        aOut = static_cast<double>(aValue);
        return true;
    case W::Sgl:
        if (std::fabs(aValue) > static_cast<long double>(std::numeric_limits<float>::max()))
            return false;
        aOut = static_cast<float>(aValue);
        return true;
    case W::Cur: {
        // toCurrency's value inline: a whole number of ten-thousandths in 64 bits is exact in
        // an Extended; anything else (out of range, NaN, and the lowest number itself) goes
        // through it to fail as it does.
        const qint64 scaled = roundedInt64(aValue * 10000);
        if (scaled != std::numeric_limits<qint64>::min())
            aOut = static_cast<long double>(scaled) / 10000;
        else
            aOut = static_cast<long double>(reading::toCurrency(aValue)) / 10000;
        return true;
    }
    }
    return false;
}

[[noreturn]] void fail(const char* aCause);

/// Writes a number into a frame slot of the Extended kind in the slot's width, as the
/// node's ConvertFrom rounds it; false (the slot unchanged) when it does not fit.
[[gnu::always_inline]] inline bool writeFits(Val& aSlot, long double aValue) {
    switch (aSlot.w) {
    case W::Ext:
        aSlot.x = aValue;
        return true;
    case W::Dbl:
        if (std::fabs(aValue) > static_cast<long double>(std::numeric_limits<double>::max()))
            return false;
        aSlot.d = static_cast<double>(aValue);
        return true;
    case W::Sgl:
        if (std::fabs(aValue) > static_cast<long double>(std::numeric_limits<float>::max()))
            return false;
        aSlot.g = static_cast<float>(aValue);
        return true;
    case W::Cur: {
        // toCurrency's count inline; anything out of range or not a number (and the lowest
        // count itself) goes through it to fail as it does.
        const qint64 scaled = roundedInt64(aValue * 10000);
        aSlot.c = scaled != std::numeric_limits<qint64>::min() ? scaled : reading::toCurrency(aValue);
        return true;
    }
    }
    return false;
}

/// writeFits for a typed value: false also when it is not a finite number (the general
/// routine then decides).
[[gnu::always_inline]] inline bool writeTyped(Val& aSlot, long double aValue) {
    switch (aSlot.w) {
    case W::Dbl:  // (a NaN fails the comparison)
        if (!(std::fabs(aValue) <= static_cast<long double>(std::numeric_limits<double>::max())))
            return false;
        aSlot.d = static_cast<double>(aValue);
        return true;
    case W::Sgl:
        if (!(std::fabs(aValue) <= static_cast<long double>(std::numeric_limits<float>::max())))
            return false;
        aSlot.g = static_cast<float>(aValue);
        return true;
    case W::Cur: {
        // Out of range or not a number: the general way fails at the assignment's place.
        const qint64 scaled = roundedInt64(aValue * 10000);
        if (scaled == std::numeric_limits<qint64>::min())
            return false;
        aSlot.c = scaled;
        return true;
    }
    default:
        return std::isfinite(aValue) && writeFits(aSlot, aValue);
    }
}

/// Writes a number into a slot of the Extended kind in the slot's width.
inline void writeNumber(Val& aSlot, long double aValue) {
    if (!writeFits(aSlot, aValue))
        fail("Floating point overflow");
}

/// A frame slot made from the program's node: its value in the slot's kind and width (a
/// Currency node's count taken as it is).
inline void initSlot(Val& aSlot, TraValue* aNode, K aKind, W aWidth) {
    // The common nodes read in place (what readNode and setSlotKind below give).
    if (aNode) {
        const TraValue::Tag tag = aNode->ValueTag();
        if (tag == TraValue::Tag::Char && aKind == K::Chr && !aNode->ResultValue()) {
            aSlot.s = QString();
            aSlot.k = K::Chr;
            aSlot.w = aWidth;
            aSlot.i = qint32(static_cast<TraCharValue*>(aNode)->Value());
            return;
        }
        if (tag == TraValue::Tag::Days && aKind == K::Ext && aWidth == W::Dbl) {
            aSlot.s = QString();
            aSlot.k = aKind;
            aSlot.w = aWidth;
            aSlot.d = static_cast<DayNumberValue*>(aNode)->Value();  // (a date local's day number)
            return;
        }
        if ((tag == TraValue::Tag::Integer && aKind == K::Int) ||
            (tag == TraValue::Tag::Double && aKind == K::Ext && aWidth == W::Dbl) ||
            ((tag == TraValue::Tag::Extended || tag == TraValue::Tag::Days) && aKind == K::Ext && aWidth == W::Ext)) {
            aSlot.s = QString();
            aSlot.k = aKind;
            aSlot.w = aWidth;
            if (tag == TraValue::Tag::Integer)
                aSlot.i = static_cast<TraIntegerValue*>(aNode)->Value();
            else if (tag == TraValue::Tag::Double)
                aSlot.d = static_cast<TraDoubleValue*>(aNode)->Value();
            else if (tag == TraValue::Tag::Days)
                aSlot.x = static_cast<DayNumberValue*>(aNode)->Value();  // (a date parameter's day number)
            else
                aSlot.x = static_cast<TraExtendedValue*>(aNode)->Value();
            return;
        }
    }
    if (aWidth == W::Cur && aKind == K::Ext && aNode && typeid(*aNode) == typeid(TraCurrencyValue)) {
        aSlot.s = QString();
        aSlot.k = K::Ext;
        aSlot.w = W::Cur;
        aSlot.c = static_cast<TraCurrencyValue*>(aNode)->Value();
        return;
    }
    aSlot = readFrameNode(aNode);
    setSlotKind(aSlot, aKind, aWidth);
}

/// A value converted into a Char slot as a Char node's ConvertFrom converts it; false (the
/// slot unchanged) when it takes nothing.
bool convertIntoChar(const Val& aValue, Val& aSlot);

/// Converts a value into a slot of an Integer, String, Boolean or Char kind as those nodes'
/// ConvertFrom does; false (the slot unchanged) when the kind is not taken.
inline bool convertInto(K aKind, const Val& aValue, Val& aSlot) {
    switch (aKind) {
    case K::Chr:
        if (aValue.k == K::Chr) {
            aSlot.i = aValue.i;
            return true;
        }
        return convertIntoChar(aValue, aSlot);
    case K::Int:
        if (aValue.k == K::Int) {
            aSlot.i = aValue.i;
            return true;
        }
        if (aValue.k == K::Ext) {
            aSlot.i = ToInteger(aValue.x);
            return true;
        }
        return false;
    case K::Str:
        if (aValue.k == K::Str) {
            aSlot.s = aValue.s;
            return true;
        }
        return false;
    case K::Bool:
        if (aValue.k == K::Bool) {
            aSlot.b = aValue.b;
            return true;
        }
        return false;
    case K::Ext:
        if (aValue.k == K::Ext) {
            writeNumber(aSlot, aValue.x);
            return true;
        }
        if (aValue.k == K::Int) {
            writeNumber(aSlot, aValue.i);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void annotate(EScriptRunError& e, int aLine, int aColumn);

// ---- Operators (the value classes' results and failures) -------------------------------

bool isUnary(TraTokenType op);
bool isArithmetic(TraTokenType op);


/// Two Integers under + - * div mod: exact in 64 bits; false for other operators.
inline bool integerArithmetic(qint64 l, qint64 r, TraTokenType op, Val& aResult) {
    const std::optional<qint64> done = IntegerArithmetic(l, r, op);
    if (!done)
        return false;
    const qint64 result = *done;
    if (result >= std::numeric_limits<qint32>::min() && result <= std::numeric_limits<qint32>::max())
        aResult = Val::Int(qint32(result));
    else
        aResult = Val::Ext(static_cast<long double>(result));
    return true;
}

/// The numeric routine for a number on the left.
Val numeric(const Val& l, const Val& r, TraTokenType op);

/// Operate: the left operand's class decides; r is none for a unary operator.
Val operate(const Val& l, const Val& r, TraTokenType op);

Val compare(const Val& l, const Val& r, TraTokenType op);

}  // namespace script::slot
