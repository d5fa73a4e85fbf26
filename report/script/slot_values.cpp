#include "report/script/slot_values.h"

#include "report/script/values.h"

#include <cmath>
#include <limits>
#include <optional>
#include <typeinfo>

namespace script::slot {

/// The kind of a value node of exactly one of the covered classes; None for any other.
K nodeKind(const TraValue* aNode) {
    if (!aNode || aNode->ResultValue())
        return K::None;
    const std::type_info& type = typeid(*aNode);
    if (type == typeid(TraIntegerValue))
        return K::Int;
    if (type == typeid(TraStringValue))
        return K::Str;
    if (type == typeid(TraBooleanValue))
        return K::Bool;
    if (type == typeid(TraExtendedValue) || type == typeid(TraDoubleValue) || type == typeid(TraSingleValue) ||
        type == typeid(TraCurrencyValue))
        return K::Ext;
    return K::None;
}

W nodeWidth(const TraValue* aNode) {
    if (!aNode)
        return W::Ext;
    const std::type_info& type = typeid(*aNode);
    if (type == typeid(TraDoubleValue))
        return W::Dbl;
    if (type == typeid(TraSingleValue))
        return W::Sgl;
    if (type == typeid(TraCurrencyValue))
        return W::Cur;
    return W::Ext;
}

Val readOtherNumber(TraValue* aNode) {
    // Nodes of a tagged class (a Char's, a date's) are no number here: no name comparisons.
    if (aNode->ValueTag() != TraValue::Tag::Other)
        return {};
    const std::type_info& type = typeid(*aNode);
    if (type == typeid(TraSingleValue))
        return Val::Ext(static_cast<TraSingleValue*>(aNode)->Value());
    if (type == typeid(TraCurrencyValue))
        return Val::Ext(static_cast<long double>(static_cast<TraCurrencyValue*>(aNode)->Value()) / 10000);
    if (type == typeid(TraDoubleValue))
        return Val::Ext(static_cast<TraDoubleValue*>(aNode)->Value());
    return {};
}

void storeNodeConverted(TraValue* aNode, const Val& aValue) {
    switch (aValue.k) {
    case K::Int: {
        TraIntegerValue source(aValue.i);
        aNode->AssignValue(&source);
        break;
    }
    case K::Ext: {
        if (aNode->ValueTag() == TraValue::Tag::Days) {
            static_cast<DayNumberValue*>(aNode)->SetValue(static_cast<double>(aValue.x));
            break;
        }
        TraExtendedValue source(aValue.x);
        aNode->AssignValue(&source);
        break;
    }
    case K::Str: {
        if (aNode->ValueTag() == TraValue::Tag::Char) {
            // A Char takes the text's first character (its conversion of a String), partners
            // told, as its AssignValue; without a String node (`Result := 'a'`).
            static_cast<TraCharValue*>(aNode)->SetValue(reading::firstCodePoint(aValue.s));
            break;
        }
        TraStringValue source(aValue.s);
        aNode->AssignValue(&source);
        break;
    }
    case K::Bool: {
        TraBooleanValue source(aValue.b);
        aNode->AssignValue(&source);
        break;
    }
    case K::Chr: {
        if (aNode->ValueTag() == TraValue::Tag::Char) {
            // A Char slot's code into a Char node, partners told, as its AssignValue.
            static_cast<TraCharValue*>(aNode)->SetValue(char32_t(aValue.i));
            break;
        }
        TraCharValue source(char32_t(aValue.i));
        aNode->AssignValue(&source);
        break;
    }
    case K::None:
        break;
    }
}

bool convertIntoChar(const Val& aValue, Val& aSlot) {
    // As a Char node's conversion reads the value's node (readChar): a String's first
    // character, a Char's code; any other kind takes nothing.
    switch (aValue.k) {
    case K::Str:
        aSlot.i = qint32(reading::firstCodePoint(aValue.s));
        return true;
    case K::Chr:
        aSlot.i = aValue.i;
        return true;
    case K::Int:
    case K::Ext:
    case K::Bool:
    case K::None:
        break;
    }
    return false;
}

[[noreturn]] void fail(const char* aCause) {
    throw EScriptRunError(QString::fromLatin1(aCause));
}

void annotate(EScriptRunError& e, int aLine, int aColumn) {
    if (!e.HasPosition())
        e.SetPosition(aLine, aColumn);
}

// ---- Operators (the value classes' results and failures) -------------------------------

bool isUnary(TraTokenType op) {
    return op == TraTokenType::ttUnaryPlus || op == TraTokenType::ttUnaryMinus || op == TraTokenType::ttNot;
}

bool isArithmetic(TraTokenType op) {
    switch (op) {
    case TraTokenType::ttStar:
    case TraTokenType::ttSlash:
    case TraTokenType::ttDiv:
    case TraTokenType::ttMod:
    case TraTokenType::ttAnd:
    case TraTokenType::ttPlus:
    case TraTokenType::ttMinus:
    case TraTokenType::ttOr:
        return true;
    default:
        return false;
    }
}

namespace {

bool isNumber(const Val& v) {
    return v.k == K::Int || v.k == K::Ext;
}

long double asExtended(const Val& v) {
    return v.k == K::Int ? static_cast<long double>(v.i) : v.x;
}

}  // namespace

/// The numeric routine for a number on the left.
Val numeric(const Val& l, const Val& r, TraTokenType op) {
    if (l.k == K::Int && r.k == K::Int) {
        Val result;
        if (integerArithmetic(l.i, r.i, op, result))
            return result;
    }
    const bool integerOperation = l.k == K::Int && r.k == K::Int && op != TraTokenType::ttSlash;
    const long double left = asExtended(l);
    long double result = 0;
    if (op == TraTokenType::ttUnaryPlus) {
        result = left;
    } else if (op == TraTokenType::ttUnaryMinus) {
        result = -left;
    } else if (op == TraTokenType::ttNot) {
        return {};
    } else {
        if (!isNumber(r))
            return {};
        const long double right = asExtended(r);
        switch (op) {
        case TraTokenType::ttPlus:
            result = left + right;
            break;
        case TraTokenType::ttMinus:
            result = left - right;
            break;
        case TraTokenType::ttStar:
            result = left * right;
            break;
        case TraTokenType::ttSlash:
            if (right == 0)
                fail("Division by zero");
            result = left / right;
            break;
        case TraTokenType::ttDiv: {
            const qint64 ri = TruncToInt64(right);
            if (ri == 0)
                fail("Division by zero");
            const qint64 li = TruncToInt64(left);
            if (li == std::numeric_limits<qint64>::min() && ri == -1)
                fail("Integer overflow");
            result = static_cast<long double>(li / ri);
            break;
        }
        case TraTokenType::ttMod: {
            const qint64 ri = TruncToInt64(right);
            if (ri == 0)
                fail("Division by zero");
            const qint64 li = TruncToInt64(left);
            result = ri == -1 ? 0 : static_cast<long double>(li % ri);
            break;
        }
        default:
            result = 0;  // and, or
            break;
        }
    }
    if (std::isinf(result) || std::isnan(result))
        fail("Floating point overflow");
    // Whether the result is whole: one x87 rounding (truncl changes the control word, which
    // is slow); outside the 64-bit range the library decides.
    const qint64 rounded = roundedInt64(result);
    const bool whole = rounded != std::numeric_limits<qint64>::min() ? static_cast<long double>(rounded) == result
                                                                     : std::trunc(result) == result;
    if ((integerOperation || whole) && result >= std::numeric_limits<qint32>::min() &&
        result <= std::numeric_limits<qint32>::max())
        return Val::Int(qint32(rounded));  // (in range, so whole: the rounding is the number)
    return Val::Ext(integerOperation ? std::trunc(result) : result);
}

/// Operate: the left operand's class decides; r is none for a unary operator.
Val operate(const Val& l, const Val& r, TraTokenType op) {
    switch (l.k) {
    case K::None:
    case K::Chr:  // (no operator of the form sees a Char's slot)
        return {};
    case K::Int:
    case K::Ext:
        return numeric(l, r, op);
    case K::Str:
        if (r.k != K::Str)
            return {};
        if (op != TraTokenType::ttPlus)
            return Val::Str(QString());
        CheckStringGrowth(l.s.size(), r.s.size());
        return Val::Str(l.s + r.s);
    case K::Bool:
        if (op == TraTokenType::ttNot)
            return Val::Bool(!l.b);
        if (r.k != K::Bool)
            return {};
        if (op == TraTokenType::ttAnd)
            return Val::Bool(l.b && r.b);
        if (op == TraTokenType::ttOr)
            return Val::Bool(l.b || r.b);
        return Val::Bool(false);
    }
    return {};
}

Val compare(const Val& l, const Val& r, TraTokenType op) {
    switch (l.k) {
    case K::None:
    case K::Chr:
        return {};
    case K::Int:
    case K::Ext:
        if (l.k == K::Int && r.k == K::Int)
            return Val::Bool(op != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(l.i, r.i), op));
        if (!isNumber(r))
            return {};
        return Val::Bool(op != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(asExtended(l), asExtended(r)), op));
    case K::Str:
        if (r.k != K::Str)
            return {};
        return Val::Bool(op != TraTokenType::ttIs && RelationHolds(CompareCodePoints(l.s, r.s), op));
    case K::Bool:
        if (r.k != K::Bool)
            return {};
        return Val::Bool(RelationHolds(ThreeWayOrder(l.b, r.b), op));
    }
    return {};
}

}  // namespace script::slot
