#pragma once

// Dates in the slot form. A date is a day number (a double) underneath; the form carries it
// as a number of the Extended kind, exact, and only the builder knows it is a date: a date
// value is built only where a date is taken (a date parameter of a built-in routine, the
// assignment to a date variable), so no operator of the form ever sees one as a number. A
// date inside an expression (its operators, its text, a Variant or a number given it) is
// handed on as a value node of its class and run with the class's own operators (see
// slot_node_values.h).

#include "platform/base/day_time.h"
#include "report/script/errors.h"
#include "report/script/node.h"
#include "report/script/slot_expressions.h"
#include "report/script/slot_node_values.h"
#include "report/script/slot_statements.h"
#include "report/script/slot_values.h"
#include "report/script/system_functions.h"
#include "report/script/values.h"

#include <cstddef>
#include <optional>
#include <typeinfo>
#include <vector>

namespace script::slot {

/// Whether a value node is of one of the three date classes (DateTime, Date, Time).
inline bool isDateNode(const TraValue* aNode) {
    // (Only the date classes carry the tag: any other node is answered without comparing
    // classes, which compares their names when they differ.)
    if (!aNode || aNode->ValueTag() != TraValue::Tag::Days || aNode->ResultValue())
        return false;
    const std::type_info& type = typeid(*aNode);
    return type == typeid(TraDateTimeValue) || type == typeid(TraDateValue) || type == typeid(TraTimeValue);
}

/// The day number in a date slot: a parameter's in the Extended width, a local's in the
/// Double width (see Builder::buildSlots).
[[gnu::always_inline]] inline double slotDays(const Val& aSlot) {
    return aSlot.w == W::Dbl ? aSlot.d : static_cast<double>(aSlot.x);
}
[[gnu::always_inline]] inline void setSlotDays(Val& aSlot, double aDays) {
    if (aSlot.w == W::Dbl)
        aSlot.d = aDays;
    else
        aSlot.x = aDays;
}

/// The day number of a function's date Result, kept in its node: a number of the Extended kind.
struct DateVariableE final : Expr {
    Val eval(Val*) override { return Val::Ext(static_cast<DayNumberValue*>(variable->Value())->Value()); }
    bool isPure() const override { return true; }
    long double pureDays(Val*) override { return static_cast<DayNumberValue*>(variable->Value())->Value(); }
    TraVariableValue* variable = nullptr;  ///< the program's own (it lives as long as the program)
};

/// The day number of a date parameter or local of the program, in its slot (an Extended
/// holding a double: what the variable's node would hold).
struct DateSlotE final : Expr {
    explicit DateSlotE(int aSlot) : slot(aSlot) {}
    Val eval(Val* f) override { return Val::Ext(slotDays(f[slot])); }
    bool isPure() const override { return true; }
    long double pureDays(Val* f) override { return slotDays(f[slot]); }
    int slot = 0;
};

/// A date parameter or local inside an expression over value nodes: a temporary of the
/// variable's class holding the slot's day number (what the variable's own node hands the
/// tree's operators).
struct DateSlotNodeE final : NodeValueE {
    TraValue* value(Val* f) override { return dateTemp(kind, slotDays(f[slot])); }
    int slot = 0;
    DateClass kind = DateClass::DateTime;
};

/// A date given to a date parameter as the value of an expression over date nodes (`D + 1`,
/// a global or a parameter; see NodeValueE): the resulting node's day number.
struct NodeDaysE final : Expr {
    Val eval(Val* f) override {
        ThrowAwayScope scope;
        TraValue* v = node->value(f);
        if (v)
            v = v->Evaluate();
        if (isDateNode(v))
            return Val::Ext(static_cast<DayNumberValue*>(v)->Value());
        return readNode(v);
    }
    bool callsScripts() const override { return node->callsScripts(); }
    NodeValuePtr node;
};

/// The last links of a long chain of dates over its part taken while compiling (a FoldedChain
/// read by FoldedE), which came after the last point the compiler handed the chain on: their
/// right operands run first, the highest link's first, then the part below, then each link's
/// operator from the lowest up, as the date's own + or - (DeepE::daysApply). A failure in an
/// operand takes its link's place.
struct DaysLinksE final : Expr {
    struct Link {
        ExprPtr operand;
        TraTokenType op = TraTokenType::ttPlus;
        int line = 0;
        int column = 0;
    };
    Val eval(Val* f) override {
        std::vector<Val> rights(links.size());
        for (size_t i = links.size(); i-- > 0;) {
            try {
                rights[i] = links[i].operand->eval(f);
            } catch (EScriptRunError& e) {
                annotate(e, links[i].line, links[i].column);
                throw;
            }
        }
        Val days = bottom->eval(f);
        for (size_t i = 0; i < links.size(); ++i) {
            const Val& r = rights[i];
            if (days.k != K::Ext)
                return {};
            double by = 0;
            if (r.k == K::Int)
                by = double(r.i);
            else if (r.k == K::Ext)
                by = static_cast<double>(r.x);
            else
                return {};
            const double from = static_cast<double>(days.x);
            days = Val::Ext(links[i].op == TraTokenType::ttPlus ? from + by : from - by);
        }
        return days;
    }
    bool callsScripts() const override {
        for (const Link& l : links)
            if (l.operand->callsScripts())
                return true;
        return bottom->callsScripts();
    }
    ExprPtr bottom;
    std::vector<Link> links;  ///< the lowest first
};

/// A lone date (a date local or parameter, a date Result or a date routine's call: its day
/// number) plus or minus a number the form carries, where a date is taken (`D + I mod 7`):
/// the number first, then the date, as the tree's operator runs them, and the day number as
/// the date's own Operate computes it (in double), without the temporaries; no value when the
/// number gives none (as Operate gives no node then). A failure is placed at the operator
/// unless an operand placed it.
struct DaysShiftE final : Expr {
    Val eval(Val* f) override {
        try {
            const Val n = shift->eval(f);
            const Val days = date->eval(f);
            if (days.k != K::Ext || (n.k != K::Int && n.k != K::Ext))
                return {};
            const double from = static_cast<double>(days.x);
            const double by = n.k == K::Int ? double(n.i) : static_cast<double>(n.x);
            return Val::Ext(op == TraTokenType::ttPlus ? from + by : from - by);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool callsScripts() const override { return date->callsScripts() || shift->callsScripts(); }
    /// The day number eval gives, when both operands are at hand without effects (a date
    /// without effects, a number as num gives it); NaN otherwise.
    long double pureDays(Val* f) override {
        const long double by = shift->num(f);
        if (std::isnan(by))
            return kNoNumber;
        const long double days = date->pureDays(f);
        if (std::isnan(days))
            return kNoNumber;
        const double from = static_cast<double>(days);
        const double shifted = op == TraTokenType::ttPlus ? from + static_cast<double>(by) : from - static_cast<double>(by);
        return shifted;
    }
    ExprPtr date;   ///< its day number
    ExprPtr shift;  ///< the number of days
    TraTokenType op = TraTokenType::ttPlus;
    int line = 0, column = 0;
};

/// Two dates at hand without effects compared (`D > Last`, `D = E`): their day numbers, as
/// the date's own Compare orders them, without the dates' temporaries and the Boolean's. Two
/// date variables in slots (leftSlot and rightSlot >= 0) are read there without their
/// evaluators.
struct DaysCompareE final : Expr {
    Val eval(Val* f) override { return Val::Bool(holds(f)); }
    bool evalTrue(Val* f) override { return holds(f); }
    bool isPure() const override { return true; }
    bool holds(Val* f) {
        if (leftSlot >= 0)
            return RelationHolds(ThreeWayOrder(slotDays(f[leftSlot]), slotDays(f[rightSlot])), op);
        const double l = static_cast<double>(left->pureDays(f));
        const double r = static_cast<double>(right->pureDays(f));
        return RelationHolds(ThreeWayOrder(l, r), op);
    }
    ExprPtr left, right;
    TraTokenType op = TraTokenType::ttEqual;
    int leftSlot = -1, rightSlot = -1;
};

/// D := D + N or D := D - N for a date variable D in a slot and a number N of the form's
/// constants (`D := D + 1`): the day number shifted in its slot as DaysShiftE computes it (in
/// double) and DateAssignS stores it, without the two evaluators (a const parameter takes
/// nothing).
struct DaysStepS final : Stmt {
    void run(Val* f) override {
        if (readOnly)
            return;
        Val& days = f[slot];
        if (days.w == W::Dbl) {  // (a local's)
            days.d = days.d + by;
            return;
        }
        stepWide(days);
    }
    /// A parameter's day number, in the Extended width.
    [[gnu::noinline]] void stepWide(Val& aSlot) const {
        // The sum in the slot's own width, kept when it is a double's value: the sum in double
        // is then that value too (the exact sum lies within half a unit of the wider width of
        // it); else the sum in double. (The day number stays in the x87 registers on the way.)
        const long double days = aSlot.x;
        const long double wide = days + static_cast<long double>(by);
        if (static_cast<long double>(static_cast<double>(wide)) == wide) [[likely]]
            aSlot.x = wide;
        else
            aSlot.x = static_cast<double>(days) + by;
    }
    int slot = 0;
    double by = 0;  ///< the number of days, negated for a minus
    bool readOnly = false;
};

/// A built-in routine's call with a date parameter or a date result: as BuiltInCallE, but an
/// argument for a date parameter (a day number, see DateVariableE) goes into the formal's day
/// number as it stands, an argument passing a node (a Variant, or a date parameter's argument
/// of another kind) is given to the formal's AssignValue, and a date result is given as its
/// day number.
struct DateCallE final : Expr {
    Val eval(Val* f) override {
        // As the tree's call: a call begun while another one through the same node passes
        // its arguments puts that call's formals and result back.
        std::optional<TraProgramCallValue::HeldValues> held;
        if (function->Passing())
            held.emplace(*function);
        try {
            TraProgramCallValue::PassingArguments passing(*function);
            for (size_t i = 0; i < arguments.size(); ++i) {
                TraValue* formal = function->Params(int(i))->Value();
                if (arguments.passesNode(i)) {  // (a Char or a Variant: its node, as the tree gives it)
                    arguments.pass(i, f, formal);
                    continue;
                }
                const Val v = arguments.eval(i, f);
                if (isDateNode(formal) && v.k == K::Ext)
                    static_cast<DayNumberValue*>(formal)->SetValue(static_cast<double>(v.x));
                else
                    storeNode(formal, v);
            }
            function->ExecuteFunction();
            if (arguments.anyBack())
                writeBack(f, *function, arguments);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
        TraValue* value = function->ResultValue() ? function->ResultValue()->Evaluate() : nullptr;
        if (isDateNode(value))
            return Val::Ext(static_cast<DayNumberValue*>(value)->Value());
        return value ? readNode(value) : Val{};
    }
    bool callsScripts() const override {
        for (size_t i = 0; i < arguments.size(); ++i)
            if (arguments.callsScripts(i))
                return true;
        return false;
    }
    TraSystemFunction* function = nullptr;
    CallArguments arguments;
    int line = 0, column = 0;
};

/// DayOfWeek of a date at hand without effects (Expr::pureDays: a date parameter, a local
/// date, one shifted by days): computed from its day number as the routine computes it from
/// its formal (which would hold the same double), without the formal and the result node; an
/// invalid date fails as there, at the call. Any other argument: the routine's call (general).
struct DayOfWeekE final : Expr {
    Val eval(Val* f) override {
        const long double days = date->pureDays(f);
        if (std::isnan(days))
            return general->eval(f);
        return Val::Int(dayOfWeek(days));
    }
    bool evalInt(Val* f, qint32& aOut, LazyVal& aOther) override {
        const long double days = date->pureDays(f);
        if (std::isnan(days))
            return Expr::evalInt(f, aOut, aOther);
        aOut = dayOfWeek(days);
        return true;
    }
    long double evalNum(Val* f, bool& aNumber, LazyVal& aOther) override {
        // (An Integer is no Extended: it goes into aOther, as Expr::evalNum gives it.)
        const long double days = date->pureDays(f);
        if (std::isnan(days))
            return Expr::evalNum(f, aNumber, aOther);
        Val& other = aOther.get();
        other.k = K::Int;
        other.i = dayOfWeek(days);
        aNumber = false;
        return 0;
    }
    /// Pure when its date is (a date parameter, a local date): a sum over it may then take the
    /// number as it stands; NaN (the general way then fails at the call) for an invalid date.
    bool isPure() const override { return date->isPure(); }
    long double num(Val* f) override {
        const long double days = date->pureDays(f);
        if (std::isnan(days))
            return kNoNumber;
        const QDate d = base::DaysToDate(static_cast<double>(days));
        return d.isValid() ? static_cast<long double>(d.dayOfWeek() % 7 + 1) : kNoNumber;
    }
    qint32 dayOfWeek(long double aDays) const {
        const QDate d = base::DaysToDate(static_cast<double>(aDays));
        if (!d.isValid()) {
            EScriptRunError e(QStringLiteral("Invalid date"));
            annotate(e, general->line, general->column);
            throw e;
        }
        return d.dayOfWeek() % 7 + 1;
    }
    bool callsScripts() const override { return general->callsScripts(); }
    Expr* date = nullptr;  ///< the argument, inside general
    std::unique_ptr<DateCallE> general;
};

/// D := <a date> for a function's date Result D kept in its node: the day number into the
/// node (its partners told), as the tree's assignment converts a date into a date. For a date
/// parameter or local D (slot >= 0): the day number into its slot (a value parameter's is the
/// routine's own copy; a const one's takes nothing, after its source ran).
struct DateAssignS final : Stmt {
    void run(Val* f) override {
        const Val v = source->eval(f);
        if (slot >= 0) {
            if (v.k == K::Ext && !readOnly)
                setSlotDays(f[slot], static_cast<double>(v.x));
            return;
        }
        try {
            if (v.k == K::Ext)
                static_cast<DayNumberValue*>(variable->Value())->SetValue(static_cast<double>(v.x));
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    TraVariableValue* variable = nullptr;
    ExprPtr source;
    int slot = -1;
    bool readOnly = false;
    int line = 0, column = 0;
};

}  // namespace script::slot
