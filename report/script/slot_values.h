#pragma once

// The values of the slot form and the value classes' operator rules re-stated on them
// (used by the evaluators, the builder and the runner of the slot form only).

#include "report/script/errors.h"
#include "report/script/tokens.h"
#include "report/script/value_reading.h"
#include "report/script/values.h"

#include <cmath>
#include <limits>
#include <optional>
#include <typeinfo>

namespace script::slot {

// ---- Values ----------------------------------------------------------------------------

/// The width of a number slot: Double, Single and Currency slots hold their value as an
/// Extended (the number the value classes read from such a node, exactly), rounded into
/// their own width whenever the slot is written.
enum class W : unsigned char { Ext, Dbl, Sgl, Cur };

/// A value as the slot form passes it around: none (an operand that did not fit an
/// operator, a procedure's call), an Integer, an Extended, a String or a Boolean. A number
/// read from a Double, Single or Currency node is an Extended of the same value, as the
/// value classes' operators read it.
struct Val {
    enum class K : unsigned char { None, Int, Ext, Str, Bool };
    K k = K::None;
    W w = W::Ext;  ///< in a frame's slot of the Extended kind: the width it is written in
    union {  // by the kind: Integer i, Boolean b, Extended x (copied as plain bytes)
        qint32 i = 0;
        bool b;
        long double x;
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
};
using K = Val::K;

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
    default:
        return readOtherNumber(aNode);
    }
}

/// storeNode for a value that is not of the node's own covered class: through AssignValue.
void storeNodeConverted(TraValue* aNode, const Val& aValue);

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
    storeNodeConverted(aNode, aValue);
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
        // toCurrency's value inline: a whole number of ten-thousandths below 2^63 is exact in
        // an Extended; anything else (out of range, NaN) goes through it to fail as it does.
        const long double scaled = std::rint(aValue * 10000);
        if (std::fabs(scaled) < 9223372036854775808.0L)
            aOut = scaled / 10000;
        else
            aOut = static_cast<long double>(reading::toCurrency(aValue)) / 10000;
        return true;
    }
    }
    return false;
}

[[noreturn]] void fail(const char* aCause);

/// Writes a number into a slot of the Extended kind in the slot's width.
inline void writeNumber(Val& aSlot, long double aValue) {
    if (aSlot.w == W::Ext) {
        aSlot.x = aValue;
        return;
    }
    long double narrowed = 0;
    if (!narrowFits(aSlot.w, aValue, narrowed))
        fail("Floating point overflow");
    aSlot.x = narrowed;
}

/// Converts a value into a slot of an Integer, String or Boolean kind as those nodes'
/// ConvertFrom does; false (the slot unchanged) when the kind is not taken.
inline bool convertInto(K aKind, const Val& aValue, Val& aSlot) {
    switch (aKind) {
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
