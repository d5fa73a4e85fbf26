// Dates in the slot form (see slot_dates.h): built-in routines' calls with date parameters
// or a date result, and the assignment of a date to a date parameter, a local (their day
// numbers in slots) or a function's date Result (in its node).

#include "report/script/slot_builder.h"
#include "report/script/slot_dates.h"

#include "report/script/expression.h"
#include "report/script/program.h"
#include "report/script/slot_node_values.h"
#include "report/script/system_functions.h"
#include "report/script/values.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace script {
namespace slotbuild {

bool Builder::hasDates(TraSystemFunction* aFunction) {
    for (int i = 0; i < aFunction->ParamCount(); ++i)
        if (isDateNode(aFunction->Params(i)->Value()))
            return true;
    return givesDate(aFunction);
}

bool Builder::givesDate(TraSystemFunction* aFunction) {
    return aFunction->ResultValue() && isDateNode(aFunction->ResultValue()->Evaluate());
}

bool Builder::isLocalDate(TraVariableValue* aVariable) const {
    // Only the program's own Result (its locals have slots): a global's node may go while the
    // form lives.
    return aVariable && typeid(*aVariable) == typeid(TraVariableValue) && !aVariable->ResultValue() &&
           isDateNode(aVariable->Value()) && !m_slotOf.count(aVariable) && dateSlot(aVariable) < 0 &&
           m_form.program.ResultValue() == aVariable;
}

bool Builder::isDateParameter(TraVariableValue* aVariable) {
    return aVariable && typeid(*aVariable) == typeid(TraVariableValue) && !aVariable->ResultValue() &&
           isDateNode(aVariable->Value());
}

ExprPtr Builder::loneDate(TraValue* aNode) {
    TraExpression* holding = nullptr;
    TraValue* inner = LoneOperand(aNode, holding);
    if (!inner)
        inner = aNode;
    if (!inner)
        return nullptr;
    if (typeid(*inner) == typeid(FoldedChain) && static_cast<FoldedChain*>(inner)->days) {
        // A long chain of dates taken while compiling: its day number, read where it stands.
        pin(inner);
        return std::make_unique<FoldedE>(static_cast<FoldedChain*>(inner)->deep());
    }
    if (ExprPtr links = daysLinks(inner))
        return links;
    if (typeid(*inner) == typeid(TraVariableValue)) {
        auto* variable = static_cast<TraVariableValue*>(inner);
        if (isLocalDate(variable)) {
            auto e = std::make_unique<DateVariableE>();
            e->variable = variable;
            return e;
        }
        if (const int slot = dateSlot(variable); slot >= 0)
            return std::make_unique<DateSlotE>(slot);
    } else if (auto* function = dynamic_cast<TraSystemFunction*>(inner); function && givesDate(function)) {
        return dateCall(function);
    } else if (ExprPtr member = daysChainRead(inner)) {
        return member;  // (a report object's date member: its day number, see DaysChainE)
    }
    return nullptr;
}

ExprPtr Builder::daysLinks(TraValue* aNode) {
    // The links (+ and - of numbers and dates) down the left side to a chain of dates taken
    // while compiling.
    std::vector<TraExpression*> spine;
    TraValue* v = aNode;
    while (v && typeid(*v) == typeid(TraExpression)) {
        auto* e = static_cast<TraExpression*>(v);
        if (!e->Value1() || !e->Value2() || (e->Operator != TraTokenType::ttPlus && e->Operator != TraTokenType::ttMinus))
            return nullptr;
        spine.push_back(e);
        v = e->Value1();
    }
    if (spine.empty() || !v || typeid(*v) != typeid(FoldedChain) || !static_cast<FoldedChain*>(v)->days)
        return nullptr;
    const auto isDate = [](TraDataType aType) {
        return aType == TraDataType::daDateTime || aType == TraDataType::daDate || aType == TraDataType::daTime;
    };
    const PartsMark mark = partsMark();
    auto made = std::make_unique<DaysLinksE>();
    made->links.reserve(spine.size());
    for (size_t i = spine.size(); i-- > 0;) {
        TraExpression* link = spine[i];
        const TraDataType right = link->Value2()->DataType();
        const bool number = right == TraDataType::daInteger || right == TraDataType::daSingle ||
                            right == TraDataType::daDouble || right == TraDataType::daExtended ||
                            right == TraDataType::daCurrency;
        DaysLinksE::Link l;
        if (isDate(right))
            l.operand = dateOperand(link->Value2());
        else if (number)
            l.operand = expression(link->Value2(), link, false);
        if (!l.operand) {
            keepParts(mark);
            return nullptr;
        }
        l.op = link->Operator;
        l.line = link->LineNo;
        l.column = link->CharPos;
        made->links.push_back(std::move(l));
    }
    pin(v);
    made->bottom = std::make_unique<FoldedE>(static_cast<FoldedChain*>(v)->deep());
    return made;
}

bool Builder::dateVariableArgument(TraValue* aArgument, Argument& aInto) {
    TraExpression* owner = nullptr;
    bool first = true;
    TraVariableValue* variable = variableOf(aArgument, owner, first);
    if (!variable || !owner)
        return false;
    if (const int slot = dateSlot(variable); slot >= 0) {
        aInto.expression = std::make_unique<DateSlotE>(slot);
        aInto.target.slot = slot;
        aInto.target.kind = K::Ext;
        aInto.target.readOnly = m_readOnly[size_t(slot)];
    } else if (isLocalDate(variable)) {
        auto e = std::make_unique<DateVariableE>();
        e->variable = variable;
        aInto.expression = std::move(e);
        aInto.target.owner = holder(variable, owner, first);
        aInto.target.first = aInto.target.owner == owner ? first : true;
        m_form.usesNodes = true;
    } else {
        return false;
    }
    aInto.hasTarget = true;
    return true;
}

ExprPtr Builder::daysShift(TraValue* aNode) {
    // (Through the groups holding it: a lone operand's expressions.)
    while (typeid(*aNode) == typeid(TraExpression) && static_cast<TraExpression*>(aNode)->Operator == TraTokenType::ttUnknown &&
           !static_cast<TraExpression*>(aNode)->Value2() && static_cast<TraExpression*>(aNode)->Value1())
        aNode = static_cast<TraExpression*>(aNode)->Value1();
    if (typeid(*aNode) != typeid(TraExpression))
        return nullptr;
    auto* e = static_cast<TraExpression*>(aNode);
    if ((e->Operator != TraTokenType::ttPlus && e->Operator != TraTokenType::ttMinus) || !e->Value1() || !e->Value2())
        return nullptr;
    const TraDataType by = e->Value2()->DataType();
    if (by != TraDataType::daInteger && by != TraDataType::daExtended && by != TraDataType::daDouble)
        return nullptr;
    const PartsMark mark = partsMark();
    // (Built in the order the tree runs them: the right operand first.)
    ExprPtr days = coveredExpression(e->Value2(), e, false);
    ExprPtr date = days ? loneDate(e->Value1()) : nullptr;
    if (!date) {
        keepParts(mark);
        return nullptr;
    }
    auto made = std::make_unique<DaysShiftE>();
    made->date = std::move(date);
    made->shift = std::move(days);
    made->op = e->Operator;
    made->line = e->LineNo;
    made->column = e->CharPos;
    return made;
}

ExprPtr Builder::dateOperand(TraValue* aNode) {
    if (!aNode)
        return nullptr;
    if (ExprPtr lone = loneDate(aNode))
        return lone;
    // An expression over date nodes (D + 1, a global or a parameter): the node's day number.
    const TraDataType type = aNode->DataType();
    if (type != TraDataType::daDateTime && type != TraDataType::daDate && type != TraDataType::daTime)
        return nullptr;
    if (ExprPtr shifted = daysShift(aNode))
        return shifted;
    NodeValuePtr value = usedNodeValue(aNode);
    if (!value)
        return nullptr;
    auto e = std::make_unique<NodeDaysE>();
    e->node = std::move(value);
    return e;
}

ExprPtr Builder::dateCall(TraSystemFunction* aFunction) {
    for (int i = 0; i < aFunction->ParamCount(); ++i) {
        TraVariableValue* formal = aFunction->Params(i);
        const bool date = isDateNode(formal->Value());
        if ((!date && nodeKind(formal->Value()) == K::None && !passedAsNode(formal)) || (date && !formal->IsReadOnly))
            return nullptr;
    }
    if (aFunction->ResultValue()) {
        TraValue* result = aFunction->ResultValue()->Evaluate();
        if (!isDateNode(result) && nodeKind(result) == K::None)
            return nullptr;
    }
    if (!CallArguments::fits(size_t(aFunction->ArgumentCount())))
        return nullptr;
    const int count = std::min(aFunction->ParamCount(), aFunction->ArgumentCount());
    std::vector<Argument> passed;
    for (int i = 0; i < count; ++i) {
        Argument a;
        TraVariableValue* formal = aFunction->Params(i);
        TraValue* argument = aFunction->Arguments(i);
        const int tooDeep = m_tooDeep;
        if (isDateNode(formal->Value())) {
            // A date's day number; any other value (a Variant, a Double) given to the formal
            // as the tree gives it, the date class converting it.
            a.expression = dateOperand(argument);
            if (!a.expression && m_tooDeep == tooDeep)
                a.expression = nodePass(argument, true);
            if (!a.expression)
                return nullptr;
        } else {
            // As a call's arguments (see arguments()): a Char or a Variant given to a var
            // formal (DecodeDate's parts) passes its node and takes the formal's back.
            const bool nodeFormal = passedAsNode(formal);
            if (!nodeFormal) {
                a.expression = expression(argument, nullptr, true);
                if (!a.expression && m_tooDeep == tooDeep)
                    a.expression = nodeArgument(argument, formal);
            }
            if (!a.expression && m_tooDeep == tooDeep && (nodeFormal || !formal->IsReadOnly))
                a.expression = nodePass(argument, nodeFormal);
            if (!a.expression)
                return nullptr;
            const bool byNode = a.expression->passesNode();
            TraExpression* owner = nullptr;
            bool first = true;
            if (TraVariableValue* v = variableOf(argument, owner, first)) {
                const bool converted =
                    formal->IsReadOnly && (byNode || dynamic_cast<NodeConvertE*>(a.expression.get()));
                if (!target(v, owner, first, a.target, byNode) && !converted)
                    return nullptr;
                a.hasTarget = !converted;
                a.target.byNode = byNode;
            }
        }
        passed.push_back(std::move(a));
    }
    // The routine's node the call runs through (its formals and result): one the form keeps
    // for all calls of the routine (see sharedRoutine), so that the call's tree can go; else
    // its own.
    TraSystemFunction* function = sharedRoutine(aFunction, passed);
    if (!function) {
        function = aFunction;
        pin(aFunction);
    }
    auto e = std::make_unique<DateCallE>();
    e->function = function;
    e->line = aFunction->LineNo;
    e->column = aFunction->CharPos;
    e->arguments = CallArguments(passed, *function);
    if (typeid(*aFunction) == typeid(TraDayOfWeekFunction) && e->arguments.size() == 1 && function->ResultValue() &&
        function->ResultValue()->Evaluate() && function->ResultValue()->Evaluate()->ValueTag() == TraValue::Tag::Integer)
        if (Expr* date = e->arguments.expression(0)) {
            auto computed = std::make_unique<DayOfWeekE>();
            computed->date = date;
            computed->general = std::move(e);
            return computed;
        }
    return e;
}

std::unique_ptr<Stmt> Builder::dateSlotAssignment(TraExpression* aAssignment) {
    TraValue* assigned = aAssignment->Value1();
    TraValue* source = aAssignment->Value2();
    if (!assigned || !source || typeid(*assigned) != typeid(TraVariableValue))
        return nullptr;
    auto* variable = static_cast<TraVariableValue*>(assigned);
    const int slot = dateSlot(variable);
    if (slot < 0)
        return nullptr;
    // A date as it stands: its day number.
    const PartsMark mark = partsMark();
    ExprPtr days = loneDate(source);
    if (!days)
        days = daysShift(source);  // (D := D + 1: the day number shifted, no temporaries)
    if (auto* shift = dynamic_cast<DaysShiftE*>(days.get())) {
        // D := D + N, N a constant: the slot stepped in place.
        auto* date = dynamic_cast<DateSlotE*>(shift->date.get());
        const bool constant = dynamic_cast<IntConstE*>(shift->shift.get()) || dynamic_cast<ExtConstE*>(shift->shift.get());
        if (date && date->slot == slot && constant) {
            const double by = static_cast<double>(shift->shift->num(nullptr));
            auto s = std::make_unique<DaysStepS>();
            s->slot = slot;
            s->by = shift->op == TraTokenType::ttPlus ? by : -by;
            s->readOnly = m_readOnly[size_t(slot)];
            return s;
        }
    }
    if (days) {
        auto s = std::make_unique<DateAssignS>();
        s->slot = slot;
        s->readOnly = m_readOnly[size_t(slot)];
        s->source = std::move(days);
        s->line = aAssignment->LineNo;
        s->column = aAssignment->CharPos;
        return s;
    }
    keepParts(mark);
    // Anything else as the parameter's node would convert it (a date's rules: a Double or a
    // Variant taken as a day number, an Integer or an Extended not at all).
    bool usesNode = false;
    auto s = std::make_unique<NodeAssignS>();
    s->source = nodeValue(source, aAssignment, false, usesNode);
    if (!s->source) {
        keepParts(mark);
        return nullptr;
    }
    s->slot = slot;
    s->readOnly = m_readOnly[size_t(slot)];
    s->date = dateClass(variable->Value());
    s->line = aAssignment->LineNo;
    s->column = aAssignment->CharPos;
    return s;
}

std::unique_ptr<Stmt> Builder::dateAssignment(TraExpression* aAssignment, bool aAtHand) {
    TraValue* assigned = aAssignment->Value1();
    if (!assigned || typeid(*assigned) != typeid(TraVariableValue) || !aAssignment->Value2())
        return nullptr;
    auto* variable = static_cast<TraVariableValue*>(assigned);
    if (!isLocalDate(variable))
        return nullptr;
    const PartsMark mark = partsMark();
    ExprPtr source = aAtHand ? loneDate(aAssignment->Value2()) : dateOperand(aAssignment->Value2());
    if (!source && aAtHand)
        source = daysShift(aAssignment->Value2());
    if (!source)
        keepParts(mark);
    if (!source)
        return nullptr;
    auto s = std::make_unique<DateAssignS>();
    s->variable = variable;
    s->source = std::move(source);
    s->line = aAssignment->LineNo;
    s->column = aAssignment->CharPos;
    m_form.usesNodes = true;
    return s;
}

ExprPtr Builder::daysCompare(TraExpression* aComparison) {
    if (!aComparison->Value1() || !aComparison->Value2())
        return nullptr;
    const PartsMark mark = partsMark();
    ExprPtr right = loneDate(aComparison->Value2());
    ExprPtr left = right ? loneDate(aComparison->Value1()) : nullptr;
    // (Dates without effects only: the tree's order of running them does not show then.)
    if (!left || !left->isPure() || !right->isPure()) {
        keepParts(mark);
        return nullptr;
    }
    auto e = std::make_unique<DaysCompareE>();
    auto* leftSlot = dynamic_cast<DateSlotE*>(left.get());
    auto* rightSlot = dynamic_cast<DateSlotE*>(right.get());
    if (leftSlot && rightSlot) {
        e->leftSlot = leftSlot->slot;
        e->rightSlot = rightSlot->slot;
    }
    e->left = std::move(left);
    e->right = std::move(right);
    e->op = aComparison->Operator;
    return e;
}

}  // namespace slotbuild
}  // namespace script
