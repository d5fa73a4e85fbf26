#pragma once

// Values the slot form's Val does not carry (a Char, a Variant) and the expressions over them:
// evaluators that give a value node, and the value classes' own operators on those nodes.
//
// A Char or a Variant keeps its exact behaviour only in its class (a Char joins and compares
// as a Char, a Variant promotes, fills an Empty operand, passes Null on, joins texts), so the
// form hands such values on as nodes: a variable kept in its node is its node, a Char literal
// and every operand the form carries (a slot, a typed operator, a call) a temporary of the
// class the tree's own operand would have, and an operator over them the left node's Operate
// or Compare, as the tree's expression calls them. The tree itself is not run.

#include "report/script/slot_expressions.h"
#include "report/script/values.h"

#include <limits>
#include <optional>
#include <typeinfo>

namespace script {
namespace slot {

/// An evaluator giving a value node: a variable's own node, or a temporary in the throw-away
/// bin (valid until the scope of the statement or expression that asked ends); null for no
/// value (an operand that did not fit an operator).
struct NodeValueE {
    virtual ~NodeValueE() = default;
    static void* operator new(std::size_t aSize) { return script::PoolAllocate(aSize); }
    static void operator delete(void* aRoom, std::size_t aSize) noexcept { script::PoolFree(aRoom, aSize); }
    virtual TraValue* value(Val* f) = 0;
    /// As Expr::callsScripts.
    virtual bool callsScripts() const { return false; }
};
using NodeValuePtr = std::unique_ptr<NodeValueE>;

/// A temporary node of a carried value's kind (the classes the tree's operators give for
/// them); null for none.
inline TraValue* carriedTemp(const Val& v) {
    switch (v.k) {
    case K::Int:
        return reading::integerTemp(v.i);
    case K::Ext:
        return MakeTemp<TraExtendedValue>(v.x);
    case K::Str:
        return reading::stringTemp(v.s);
    case K::Bool:
        return reading::boolTemp(v.b);
    case K::None:
        break;
    }
    return nullptr;
}

/// A variable kept in its node (a Char, a Variant, a global of any kind), read as the tree
/// reads it through the expression holding it (the form's holder, or the operator's own).
struct VariableNodeE final : NodeValueE {
    TraValue* value(Val*) override {
        TraValue* variable = first ? owner->Value1() : owner->Value2();
        return variable ? variable->Execute() : nullptr;
    }
    TraExpression* owner = nullptr;
    bool first = true;
};

/// A Char literal: a new Char node of its code each time (as the literal node itself would
/// serve: operators only read their operands).
struct CharLiteralNodeE final : NodeValueE {
    TraValue* value(Val*) override { return MakeTemp<TraCharValue>(code); }
    char32_t code = U' ';
};

/// A Variant literal (Null): a new Variant node of its value each time.
struct VariantLiteralNodeE final : NodeValueE {
    TraValue* value(Val*) override { return MakeTemp<TraVariantValue>(variant); }
    QVariant variant;
};

/// A member of such a value (a field's Variant) whose object is reached without a slot and
/// whose arguments are literals (or none): the member node run as on the tree, its value
/// node handed on (what the tree's expression gets from it).
struct MemberNodeE final : NodeValueE {
    TraValue* value(Val*) override { return member->Execute(); }
    TraPropertyValue* member = nullptr;
};

/// A frame slot as a node of the slot's own class (a Double slot a Double node, a Currency
/// slot a Currency node: a Variant takes a Currency as a Currency, not as a Double).
struct SlotNodeE final : NodeValueE {
    TraValue* value(Val* f) override {
        const Val& s = f[slot];
        if (s.k == K::Ext) {
            switch (s.w) {
            case W::Dbl:
                return MakeTemp<TraDoubleValue>(s.d);
            case W::Sgl:
                return MakeTemp<TraSingleValue>(s.g);
            case W::Cur:
                return MakeTemp<TraCurrencyValue>(s.c);
            case W::Ext:
                break;
            }
        }
        return carriedTemp(s);
    }
    int slot = 0;
};

/// The value of a call or a member whose result node is a Double, Single or Currency (a
/// function of the module giving a Currency, StrToCurr, a report object's Single property),
/// as a temporary of that class: what the tree's call hands on (a Variant takes a Currency as
/// a Currency, a text shows a Double in its own width).
struct NumberNodeE final : NodeValueE {
    TraValue* value(Val* f) override {
        const Val v = expression->eval(f);
        return v.k == K::Ext ? widthTemp(width, v.x) : carriedTemp(v);
    }
    bool callsScripts() const override { return expression->callsScripts(); }
    ExprPtr expression;
    W width = W::Ext;
};

/// A value the form carries, from its evaluator, as a temporary node of its kind (only for
/// evaluators whose value the tree hands on in a node of the same class: not a Currency).
struct CarriedNodeE final : NodeValueE {
    TraValue* value(Val* f) override { return carriedTemp(expression->eval(f)); }
    bool callsScripts() const override { return expression->callsScripts(); }
    ExprPtr expression;
};

/// The date class of a date node (see isDateNode).
enum class DateClass : unsigned char { DateTime, Date, Time };

inline DateClass dateClass(const TraValue* aNode) {
    if (typeid(*aNode) == typeid(TraDateValue))
        return DateClass::Date;
    if (typeid(*aNode) == typeid(TraTimeValue))
        return DateClass::Time;
    return DateClass::DateTime;
}

/// A temporary date node of a class.
inline TraValue* dateTemp(DateClass aClass, double aDays = 0) {
    switch (aClass) {
    case DateClass::Date:
        return MakeTemp<TraDateValue>(aDays);
    case DateClass::Time:
        return MakeTemp<TraTimeValue>(aDays);
    case DateClass::DateTime:
        break;
    }
    return MakeTemp<TraDateTimeValue>(aDays);
}

/// A built-in routine's date result (DateCallE's day number) as a temporary of the class its
/// result node has.
struct DateNodeE final : NodeValueE {
    TraValue* value(Val* f) override {
        const Val v = call->eval(f);
        if (v.k != K::Ext)
            return nullptr;
        return dateTemp(kind, static_cast<double>(v.x));
    }
    bool callsScripts() const override { return call->callsScripts(); }
    ExprPtr call;
    DateClass kind = DateClass::DateTime;
};

/// An operator of the tree's expression over value nodes: the right operand first, then the
/// left, then the left node's Compare or Operate (a group's parentheses: the left node
/// itself); a failure placed at the operator unless an operand placed it.
struct NodeOperatorE final : NodeValueE {
    enum class Way : unsigned char { Group, Compare, Unary, Operate };
    TraValue* value(Val* f) override {
        try {
            TraValue* r = right ? right->value(f) : nullptr;
            TraValue* l = left ? left->value(f) : nullptr;
            if (!l)
                return nullptr;
            switch (way) {
            case Way::Compare:
                return l->Compare(r, op);
            case Way::Unary:
                return l->Operate(nullptr, op);
            case Way::Operate:
                return l->Operate(r, op);
            case Way::Group:
                break;
            }
            return l;
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool callsScripts() const override {
        return (left && left->callsScripts()) || (right && right->callsScripts());
    }
    NodeValuePtr left, right;
    TraTokenType op = TraTokenType::ttUnknown;
    Way way = Way::Group;
    int line = 0, column = 0;
};

/// An expression over such values whose own value the form carries (a comparison, a Char
/// joined to a String, a Variant's sum assigned to an Integer slot): the node's value read.
struct NodeReadE final : Expr {
    Val eval(Val* f) override {
        ThrowAwayScope scope;
        TraValue* v = node->value(f);
        if (v)
            v = v->Evaluate();
        return readNode(v);
    }
    bool callsScripts() const override { return node->callsScripts(); }
    NodeValuePtr node;
};

/// A temporary node of a carried kind in a width (what a variable or formal of that kind has).
/// (An Integer, String or Boolean one kept by the bin when it has one.)
inline TraValue* takerTemp(K aKind, W aWidth) {
    switch (aKind) {
    case K::Int:
        return reading::integerTemp(0);
    case K::Str:
        return reading::stringTemp(QString());
    case K::Bool:
        return reading::boolTemp(false);
    case K::Ext:
        switch (aWidth) {
        case W::Dbl:
            return MakeTemp<TraDoubleValue>();
        case W::Sgl:
            return MakeTemp<TraSingleValue>();
        case W::Cur:
            return MakeTemp<TraCurrencyValue>();
        case W::Ext:
            return MakeTemp<TraExtendedValue>();
        }
        break;
    case K::None:
        break;
    }
    return nullptr;
}

/// An argument of such a value passed to a formal of a carried kind: converted as the
/// formal's node converts it (none when it takes nothing: the formal then keeps its value,
/// as on the tree).
struct NodeConvertE final : Expr {
    Val eval(Val* f) override {
        ThrowAwayScope scope;
        TraValue* v = node->value(f);
        if (!v)
            return {};
        // A text a String formal takes as it is (a Variant field holding one): what its
        // conversion gives, without the temporary.
        if (kind == K::Str)
            if (const QString* text = script::TextIn(v->Evaluate()))
                return Val::Str(*text);
        TraValue* taker = takerTemp(kind, width);
        if (!taker || !taker->ConvertFrom(v))
            return {};
        return readNode(taker);
    }
    bool callsScripts() const override { return node->callsScripts(); }
    NodeValuePtr node;
    K kind = K::None;
    W width = W::Ext;
};

/// An assignment whose source is such a value, or whose target is a variable kept in its
/// node (a Char, a Variant) and whose source the tree hands on in a node of its own class (a
/// Double, a Currency, another Variant): the target node's AssignValue (its class's
/// conversion) as the tree's assignment does it; a slot target converts the value through a
/// temporary node of the slot's class (what the variable's node would take), and keeps its
/// value when the conversion takes nothing.
struct NodeAssignS final : Stmt {
    void run(Val* f) override {
        ThrowAwayScope scope;
        try {
            TraValue* right = source->value(f);
            if (!right)
                return;
            if (slot < 0) {
                if (TraValue* variable = first ? owner->Value1() : owner->Value2())
                    variable->AssignValue(right);
                return;
            }
            if (readOnly)
                return;
            Val& s = f[slot];
            if (date) {
                // A date parameter's slot: converted as its node converts (a date's rules).
                TraValue* taker = dateTemp(*date);
                if (taker->ConvertFrom(right))
                    s.x = static_cast<DayNumberValue*>(taker)->Value();
                return;
            }
            TraValue* taker = takerTemp(s.k, s.w);
            if (taker && taker->ConvertFrom(right))
                initSlot(s, taker, s.k, s.w);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    NodeValuePtr source;
    TraExpression* owner = nullptr;  ///< for a variable kept in its node: the expression holding it
    bool first = true;
    int slot = -1;
    bool readOnly = false;
    std::optional<DateClass> date;  ///< the slot is a date parameter's, of this class
    int line = 0, column = 0;
};

/// V := V <op> X for a Variant V kept in its node and an arithmetic operator, X a value the
/// form carries: as NodeAssignS over NodeOperatorE (X, then V read, V's own operator, the
/// assignment), with the way a running total takes without the nodes between: an Integer
/// variant and an Integer X under + - * whose result stays in 32 bits is written in place
/// (what the variant's operator and its assignment give, partners told).
struct VariantTotalS final : Stmt {
    void run(Val* f) override {
        ThrowAwayScope scope;
        qint32 x = 0;
        LazyVal other;
        bool integer = false;
        TraValue* result = nullptr;
        TraValue* variable = first ? owner->Value1() : owner->Value2();
        try {
            integer = operand->evalInt(f, x, other);
            TraValue* left = variable ? variable->Execute() : nullptr;
            if (integer && inPlace && left && typeid(*left) == typeid(TraVariantValue) &&
                !static_cast<TraVariableValue*>(variable)->IsReadOnly) {
                auto* total = static_cast<TraVariantValue*>(left);
                if (total->Value().metaType().id() == QMetaType::Int) {
                    const std::optional<qint64> done =
                        IntegerArithmetic(*static_cast<const qint32*>(total->Value().constData()), x, op);
                    if (done && *done >= std::numeric_limits<qint32>::min() &&
                        *done <= std::numeric_limits<qint32>::max()) {
                        total->SetInteger(qint32(*done));
                        return;
                    }
                }
            }
            if (!left)
                return;
            result = left->Operate(integer ? reading::integerTemp(x) : carriedTemp(other.get()), op);
        } catch (EScriptRunError& e) {
            annotate(e, operationLine, operationColumn);
            annotate(e, line, column);
            throw;
        }
        if (!result)
            return;
        try {
            variable->AssignValue(result);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    ExprPtr operand;  ///< X
    TraExpression* owner = nullptr;  ///< the expression holding V (the form's holder, or the assignment)
    bool first = true;
    TraTokenType op = TraTokenType::ttUnknown;
    bool inPlace = false;  ///< + - or *
    int operationLine = 0, operationColumn = 0;  ///< of the operator's expression
    int line = 0, column = 0;                    ///< of the assignment
};

}  // namespace slot
}  // namespace script
