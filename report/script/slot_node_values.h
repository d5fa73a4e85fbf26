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

#include "report/script/slot_evaluators.h"
#include "report/script/slot_expressions.h"
#include "report/script/slot_statements.h"
#include "report/script/values.h"

#include <limits>
#include <optional>
#include <typeinfo>

namespace script {
namespace slot {

// (NodeValueE, the evaluators giving a value node, is in slot_expressions.h.)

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
    case K::Chr:
        return MakeTemp<TraCharValue>(char32_t(v.i));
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

/// An object the expression names (a report object, nil) or an enumerated value: its node,
/// run as the tree's expression runs it (pinned: a named object is found through its program).
struct ObjectNodeE final : NodeValueE {
    TraValue* value(Val*) override { return node->Execute(); }
    TraValue* node = nullptr;
};

/// A Char literal: a new Char node of its code each time (as the literal node itself would
/// serve: operators only read their operands).
struct CharLiteralNodeE final : NodeValueE {
    TraValue* value(Val*) override { return MakeTemp<TraCharValue>(code); }
    bool pureChar(Val*, char32_t& aOut) override {
        aOut = code;
        return true;
    }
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

/// A member of such a value (a field's Variant) whose arguments are evaluated in the frame
/// (not literals: `plList.FieldValues[Name]`), none of them a var parameter or running a
/// script: as MemberE reads it (the arguments only for a member of an object), the member
/// node run with its formals filled, its value node handed on.
struct MemberArgumentsNodeE final : NodeValueE {
    TraValue* value(Val* f) override {
        if (read->literalArguments || read->ownerObject())
            for (size_t i = 0; i < read->arguments.size(); ++i)
                storeNode(read->member->Params(int(i))->Value(), read->arguments[i]->eval(f));
        struct Passed {
            TraPropertyValue* member;
            ~Passed() { member->ArgumentsPassed = false; }
        } passed{read->member};
        read->member->ArgumentsPassed = true;
        return read->member->Execute();
    }
    std::unique_ptr<MemberE> read;
};

/// A call of a program of the module giving a Char or a Variant (run on its tree: such a
/// program takes no form), its arguments evaluated in the frame as ProgramCallE passes them:
/// a copy of the result node, as the tree's call gives it.
struct ProgramCallNodeE final : NodeValueE {
    TraValue* value(Val* f) override {
        Val result;
        TraValue* node = nullptr;
        call->runCall(f, result, nullptr, &node, lend);
        return node ? node : carriedTemp(result);
    }
    bool callsScripts() const override { return true; }
    std::unique_ptr<ProgramCallE> call;
    /// The call's result node itself, not a copy: the source of an assignment, which reads it
    /// before anything else runs (NodeAssignS).
    bool lend = false;
};

/// A built-in routine's call giving a Char or a Variant: a copy of its result node.
struct BuiltInNodeE final : NodeValueE {
    TraValue* value(Val* f) override { return call->node(f); }
    bool callsScripts() const override { return call->callsScripts(); }
    std::unique_ptr<BuiltInCallE> call;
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

/// A Char's slot (a Char parameter, local or Result: its code) as a Char node of its code,
/// what the variable's own node would hold.
struct CharSlotNodeE final : NodeValueE {
    TraValue* value(Val* f) override { return MakeTemp<TraCharValue>(char32_t(f[slot].i)); }
    bool pureChar(Val* f, char32_t& aOut) override {
        aOut = char32_t(f[slot].i);
        return true;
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

/// An Integer or Boolean literal of such a value: a temporary of its value each time (one
/// evaluator, where a CarriedNodeE holds one more for the literal: `V.AsDate := D + 3`).
struct SmallLiteralNodeE final : NodeValueE {
    TraValue* value(Val*) override { return boolean ? reading::boolTemp(number != 0) : reading::integerTemp(number); }
    qint32 number = 0;
    bool boolean = false;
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
    bool pureChar(Val* f, char32_t& aOut) override {
        return way == Way::Group && !right && left && left->pureChar(f, aOut);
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

/// A comparison over such values (NodeReadE of a NodeOperatorE comparing): the right operand
/// first, then the left, as the operator runs them; a Char on the left compares as its own
/// Compare does (the right read as a Char; `is` false; a right that is no Char through that
/// Compare, a Variant's rules or no value), without a
/// Boolean temporary, and a Char or String literal on the right is read once, when built. Any
/// other left node compares through its own Compare. A failure is placed at the operator
/// unless an operand placed it.
struct CharCompareE final : Expr {
    bool evalTrue(Val* f) override {
        if (leftSlot >= 0 && literal) {
            // A Char's slot against a literal: its code (no node, no temporaries).
            if (op == TraTokenType::ttIs)
                return false;
            return RelationHolds(ThreeWayOrder(char32_t(f[leftSlot].i), literalCode), op);
        }
        const Val v = eval(f);
        return v.k == K::Bool && v.b;
    }
    Val eval(Val* f) override {
        ThrowAwayScope scope;
        try {
            TraValue* r = literal ? nullptr : right->value(f);
            if (leftSlot >= 0) {
                // A Char's slot on the left: its code, a Char node only for a right that is
                // no Char.
                const std::optional<char32_t> code = literal ? std::optional<char32_t>(literalCode) : reading::readChar(r);
                if (code) {
                    if (op == TraTokenType::ttIs)
                        return Val::Bool(false);
                    return Val::Bool(RelationHolds(ThreeWayOrder(char32_t(f[leftSlot].i), *code), op));
                }
            }
            TraValue* l = left->value(f);
            if (!l)
                return {};
            if (l->ValueTag() == TraValue::Tag::Char) {
                const std::optional<char32_t> code = literal ? std::optional<char32_t>(literalCode) : reading::readChar(r);
                if (code) {
                    if (op == TraTokenType::ttIs)
                        return Val::Bool(false);
                    return Val::Bool(RelationHolds(ThreeWayOrder(static_cast<TraCharValue*>(l)->Value(), *code), op));
                }
                // (no Char on the right: a Variant's rules, or no value, as the Char's Compare gives)
            }
            if (literal)
                r = right->value(f);  // (a literal's temporary: no effects)
            if (l->ValueTag() == TraValue::Tag::Enum && r &&
                (r->ValueTag() == TraValue::Tag::Enum || r->ValueTag() == TraValue::Tag::Boolean) &&
                op != TraTokenType::ttIs) {
                // An enumerated value against another's ordinal: what its Compare answers,
                // without a Boolean temporary.
                return Val::Bool(RelationHolds(ThreeWayOrder(static_cast<TraEnumValue*>(l)->Ord(),
                                                             static_cast<TraEnumValue*>(r)->Ord()),
                                               op));
            }
            TraValue* v = l->Compare(r, op);
            if (v)
                v = v->Evaluate();
            return readNode(v);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool callsScripts() const override { return left->callsScripts() || right->callsScripts(); }
    NodeValuePtr left, right;
    TraTokenType op = TraTokenType::ttUnknown;
    bool literal = false;        ///< the right operand is a Char or String literal: literalCode
    char32_t literalCode = 0;    ///< its Char as readChar reads it
    int leftSlot = -1;           ///< the left operand is a Char's slot (left a CharSlotNodeE of it)
    int line = 0, column = 0;
};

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

/// An argument passed as the tree passes it: the value's node given to the formal's
/// AssignValue (a Char or Variant formal, or a var formal given a Char or a Variant); no
/// value, nothing given (the formal keeps its value). Its own value (eval) is the node's read.
struct NodePassE final : Expr {
    Val eval(Val* f) override {
        ThrowAwayScope scope;
        TraValue* v = node->value(f);
        if (v)
            v = v->Evaluate();
        return readNode(v);
    }
    void pass(Val* f, TraValue* aFormal) override {
        ThrowAwayScope scope;
        if (TraValue* v = node->value(f); v && aFormal)
            aFormal->AssignValue(v);
    }
    bool passesNode() const override { return true; }
    TraValue* passedNode(Val* f) override { return node->value(f); }
    bool pureChar(Val* f, char32_t& aOut) override { return node->pureChar(f, aOut); }
    bool callsScripts() const override { return node->callsScripts(); }
    NodeValuePtr node;
};

/// A Char's slot (alone or in parentheses) passed as NodePassE passes its node: a Char formal
/// takes its code as its AssignValue takes a Char's (partners told), any other formal a Char
/// node of the code.
struct CharSlotPassE final : Expr {
    Val eval(Val*) override { return {}; }  // (as NodePassE's read of a Char node)
    void pass(Val* f, TraValue* aFormal) override {
        if (!aFormal)
            return;
        if (aFormal->ValueTag() == TraValue::Tag::Char && !aFormal->ResultValue()) {
            static_cast<TraCharValue*>(aFormal)->SetValue(char32_t(f[slot].i));
            return;
        }
        ThrowAwayScope scope;
        aFormal->AssignValue(MakeTemp<TraCharValue>(char32_t(f[slot].i)));
    }
    bool passesNode() const override { return true; }
    TraValue* passedNode(Val* f) override { return MakeTemp<TraCharValue>(char32_t(f[slot].i)); }
    bool pureChar(Val* f, char32_t& aOut) override {
        aOut = char32_t(f[slot].i);
        return true;
    }
    int slot = 0;
};

/// A call of a function giving a Char or a Variant as a statement (`H(I);`): the call run, its
/// value left.
struct NodeCallS final : Stmt {
    void run(Val* f) override {
        ThrowAwayScope scope;
        (void)call->value(f);
    }
    NodeValuePtr call;
};

/// A condition whose value the form does not carry (`if V then`, `while F(I) do`): true as
/// the tree's condition reads it, for a Boolean True or a Variant holding True.
struct NodeConditionE final : Expr {
    Val eval(Val* f) override { return Val::Bool(evalTrue(f)); }
    bool evalTrue(Val* f) override {
        ThrowAwayScope scope;
        TraValue* v = node->value(f);
        if (v)
            v = v->Evaluate();
        if (!v)
            return false;
        if (auto* b = dynamic_cast<TraBooleanValue*>(v))
            return b->Value();
        if (auto* variant = dynamic_cast<TraVariantValue*>(v))
            return variant->Value().metaType().id() == QMetaType::Bool && variant->Value().toBool();
        return false;
    }
    bool callsScripts() const override { return node->callsScripts(); }
    NodeValuePtr node;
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
            if (literal && slot < 0) {
                // A Char or one-character literal given to a Char: what its conversion takes.
                // (The target is a variable of the program kept in its node: see nodeAssignment.)
                auto* variable = static_cast<TraVariableValue*>(first ? owner->Value1() : owner->Value2());
                TraValue* node = variable ? variable->Value() : nullptr;
                if (node && node->ValueTag() == TraValue::Tag::Char) {
                    if (variable->Writable())
                        static_cast<TraCharValue*>(node)->SetValue(literalCode);
                    return;
                }
            }
            if (literal && slot >= 0 && f[slot].k == K::Chr) {
                // A Char's slot given a Char or String literal: the code its conversion takes.
                if (!readOnly)
                    f[slot].i = qint32(literalCode);
                return;
            }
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
            if (enumOrdinal) {
                // An enumerated parameter's slot: what its node's conversion takes (any
                // enumerated value's or Boolean's ordinal; anything else leaves it).
                if (const std::optional<int> ordinal = reading::readOrdinal(right))
                    s.i = *ordinal;
                return;
            }
            if (s.k == K::Chr) {
                // A Char's slot: its node's conversion (a Char takes a Char's code as it is).
                const TraValue* held = right->Evaluate();
                if (held && held->ValueTag() == TraValue::Tag::Char && !held->ResultValue())
                    s.i = qint32(static_cast<const TraCharValue*>(held)->Value());
                else if (const std::optional<char32_t> code = reading::readChar(right))
                    s.i = qint32(*code);
                return;
            }
            if (date) {
                // A date parameter's or local's slot: converted as its node converts (a date's
                // rules); a parameter's day number in the Extended width, a local's in the Double.
                TraValue* taker = dateTemp(*date);
                if (taker->ConvertFrom(right)) {
                    const double days = static_cast<DayNumberValue*>(taker)->Value();
                    if (s.w == W::Dbl)
                        s.d = days;
                    else
                        s.x = days;
                }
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
    bool literal = false;      ///< the source is a Char or String literal: literalCode
    bool enumOrdinal = false;  ///< the slot is an enumerated parameter's (its ordinal)
    char32_t literalCode = 0;  ///< its Char as a Char's conversion reads it
    int line = 0, column = 0;
};

/// C := F(...) for a Char's slot C and a function of the module giving a Char: the call's
/// direct way when it takes it (its Result's code straight into the slot: what the slot's
/// conversion of the result node gives), else the general assignment (NodeAssignS over the
/// call's result node). A failure is placed at the call, else at the assignment.
struct CharCallAssignS final : Stmt {
    void run(Val* f) override {
        if (call->numberArguments) {
            Number numbers[SlotProgram::kDirectParameters];
            if (SlotProgram* form = call->directArguments(f, numbers)) {
                K kind = K::None;
                qint32 code = 0;
                try {
                    (void)call->runDirect(*form, numbers, kind, code);
                } catch (EScriptRunError& e) {
                    annotate(e, general->line, general->column);
                    throw;
                }
                // (A Char function's form gives its Result's code: the direct way needs a
                // result slot, and a Char Result's is of the Char kind.)
                if (kind == K::Chr && !general->readOnly)
                    f[general->slot].i = code;
                return;
            }
        }
        general->run(f);
    }
    ProgramCallE* call = nullptr;  ///< the call inside general's source
    std::unique_ptr<NodeAssignS> general;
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
                static_cast<TraVariableValue*>(variable)->Writable()) {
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
