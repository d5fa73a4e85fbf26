/*
 * Turns one statement of a script's tree into a Stmt working on the form's slots and nodes, or
 * gives null when nothing here fits it. Builder::statement chooses by the node's exact class and,
 * for an assignment, tries the narrow forms before the general AssignS; bodies go through branch,
 * one child statement at a time. The templates at the top then trade a finished AssignS, IfS or
 * ForS for a variant whose operator, relation or statement count is a template argument, moving
 * its parts over. Attempts share the builder's lists of pinned and dropped nodes and its depth
 * counters, so their order and the marks taken before them matter.
 */
#include "report/script/slot_form.h"

#include "report/script/expression.h"
#include "report/script/slot_builder.h"
#include "report/script/slot_dates.h"
#include "report/script/slot_enum_call.h"
#include "report/script/slot_int_statements.h"
#include "report/script/values.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>
namespace script {

using namespace slot;

namespace slotbuild {

namespace {

/// `X := <exact source>` (aAssignment, its source aExact) made for the shape Of of the steps.
template <ExactNumE::Shape Of>
std::unique_ptr<Stmt> exactSlotAssign(std::unique_ptr<AssignS> aAssignment, ExactNumE* aExact) {
    auto fast = std::make_unique<ExactSlotAssignS<Of>>();
    // aExact points into the source that aAssignment owns. The new statement takes the whole
    // assignment below, so the pointer lives exactly as long as its owner.
    fast->exact = aExact;
    fast->slot = aAssignment->target.slot;
    fast->line = aAssignment->line;
    fast->column = aAssignment->column;
    // Moved last, since the lines above still read the target and the place from aAssignment.
    fast->assignment = std::move(aAssignment);
    return fast;
}

/// aAssignment as an IntSlotConstOpAssignS when its source is an IntOpE<Op> of an evaluator and
/// a constant; null otherwise.
template <TraTokenType Op>
std::unique_ptr<Stmt> intSlotConstOp(std::unique_ptr<AssignS>& aAssignment) {
    Expr* source = aAssignment->source.get();
    // The exact instantiation is asked for: a constant on the right and, on the left, an operand
    // read by an evaluator. The same operator with a slot on either side is another type and is
    // refused here.
    if (!source || typeid(*source) != typeid(IntOpE<Op, IntRead::Other, IntRead::Const>))
        return nullptr;
    auto* op = static_cast<IntOpE<Op, IntRead::Other, IntRead::Const>*>(source);
    if (!op->left.expr)
        return nullptr;
    auto fast = std::make_unique<IntSlotConstOpAssignS<Op>>();
    fast->target = aAssignment->target;
    fast->op = op;
    // A borrowed pointer: the operand stays owned by op, and op by the source moved in below.
    fast->operand = op->left.expr;
    fast->constant = op->right.number;
    // The first change made to aAssignment. A null return above leaves it whole, which lets
    // intSlotAssign offer the same assignment to the next operator.
    fast->source = std::move(aAssignment->source);
    fast->line = aAssignment->line;
    fast->column = aAssignment->column;
    return fast;
}

/// aAssignment (an Integer slot's, its source not pure) as an IntSlotAssignS, or as an
/// IntSlotConstOpAssignS when its source is an operator of an evaluator and a constant.
std::unique_ptr<Stmt> intSlotAssign(std::unique_ptr<AssignS> aAssignment) {
    // Each entry tests for one operator and takes the assignment over only on a match. A source of
    // an evaluator minus 3 is refused by the first entry and taken by the second, with 3 as its
    // constant; when all five refuse, the plain form below gets the untouched source.
    for (auto* made : {&intSlotConstOp<TraTokenType::ttPlus>, &intSlotConstOp<TraTokenType::ttMinus>,
                       &intSlotConstOp<TraTokenType::ttStar>, &intSlotConstOp<TraTokenType::ttDiv>,
                       &intSlotConstOp<TraTokenType::ttMod>})
        if (std::unique_ptr<Stmt> fast = made(aAssignment))
            return fast;
    auto fast = std::make_unique<IntSlotAssignS>();
    fast->target = aAssignment->target;
    fast->source = std::move(aAssignment->source);
    fast->line = aAssignment->line;
    fast->column = aAssignment->column;
    return fast;
}

/// The operator of an IntStepsS code applying to a slot or a constant (none for the others).
std::optional<std::pair<TraTokenType, bool>> foldOperator(IntStepsS::Code aCode) {
    using Code = IntStepsS::Code;
    // In the order of the codes from AddSlot to ModReg, three codes to an operator: with a slot,
    // with a constant, with the next register. The arithmetic below rests on that layout, so a
    // code added or moved in the enumeration has to be matched here.
    static constexpr TraTokenType kOps[] = {TraTokenType::ttPlus, TraTokenType::ttMinus, TraTokenType::ttStar,
                                            TraTokenType::ttDiv, TraTokenType::ttMod};
    if (aCode < Code::AddSlot || aCode > Code::ModReg)
        return std::nullopt;
    // With at = 4 the operator is kOps[1], a minus, and 4 % 3 = 1 means a constant operand; at = 3
    // is the same minus with a slot, and at = 5 the register form, which is refused.
    const int at = int(aCode) - int(Code::AddSlot);
    if (at % 3 == 2)
        return std::nullopt;  // (the next register's: not a line)
    return std::make_pair(kOps[at / 3], at % 3 == 0);
}

// Turns a list of operators known only while building into template arguments, one for each level
// of recursion. For plus and star with aLeft = 2 it goes from foldOf<> to foldOf<ttPlus> to
// foldOf<ttPlus, ttStar>, where aLeft is 0 and the IntFoldS of those two is made. An operator
// outside the five, or a list longer than kMostOperators, gives null.
template <TraTokenType... Chosen>
std::unique_ptr<IntFoldBase> foldOf(const TraTokenType* aOps, int aLeft) {
    // Tested before the bound below, so a list of exactly kMostOperators still gets its fold.
    if (aLeft == 0)
        return std::make_unique<IntFoldS<Chosen...>>();
    // Has to be decided at compile time: with a plain if the compiler would go on instantiating
    // ever longer operator lists without end.
    if constexpr (sizeof...(Chosen) < IntFoldBase::kMostOperators) {
        switch (*aOps) {
        case TraTokenType::ttPlus:
            return foldOf<Chosen..., TraTokenType::ttPlus>(aOps + 1, aLeft - 1);
        case TraTokenType::ttMinus:
            return foldOf<Chosen..., TraTokenType::ttMinus>(aOps + 1, aLeft - 1);
        case TraTokenType::ttStar:
            return foldOf<Chosen..., TraTokenType::ttStar>(aOps + 1, aLeft - 1);
        case TraTokenType::ttDiv:
            return foldOf<Chosen..., TraTokenType::ttDiv>(aOps + 1, aLeft - 1);
        case TraTokenType::ttMod:
            return foldOf<Chosen..., TraTokenType::ttMod>(aOps + 1, aLeft - 1);
        default:
            break;
        }
    }
    return nullptr;
}

/// aBuilt as an IntFoldS when it is an IntStepsS of a line: a slot or a constant loaded, then
/// two or three operators each with a slot or a constant.
std::unique_ptr<Stmt> intFold(std::unique_ptr<Stmt> aBuilt) {
    auto* steps = aBuilt && typeid(*aBuilt) == typeid(IntStepsS) ? static_cast<IntStepsS*>(aBuilt.get()) : nullptr;
    // The count includes the load, so 3 steps are a load and two operators. One operator alone, or
    // more than kMostOperators, stays an IntStepsS.
    if (!steps || steps->count < 3 || steps->count > quint32(1 + IntFoldBase::kMostOperators))
        return aBuilt;
    using Code = IntStepsS::Code;
    // The fold works in one line from a first value, so the steps have to begin with a load; a
    // slot or a constant is accepted.
    const IntStepsS::Step& load = steps->steps[0];
    if (load.code != Code::LoadSlot && load.code != Code::LoadConst)
        return aBuilt;
    const auto operandOf = [&](qint32 aValue, bool aFromSlot) {
        IntFoldBase::Operand o;
        o.fromSlot = aFromSlot;
        // A constant operand still gets a valid slot number, the target's own, beside its
        // constant; fromSlot says which of the two counts.
        o.slot = aFromSlot ? aValue : steps->slot;
        o.constant = aFromSlot ? 0 : aValue;
        return o;
    };
    TraTokenType ops[IntFoldBase::kMostOperators] = {};
    IntFoldBase::Operand operands[IntFoldBase::kMostOperators];
    const int count = int(steps->count) - 1;
    for (int i = 0; i < count; ++i) {
        // Step 0 is the load, hence the shift by one. Loading slot 4, adding the constant 2 and
        // multiplying by slot 5 gives first = slot 4, the operators plus and star, and the
        // operands constant 2 and slot 5.
        const IntStepsS::Step& step = steps->steps[size_t(i) + 1];
        const auto op = foldOperator(step.code);
        // Nothing has been moved out of steps yet, so aBuilt can be handed back as it came. The
        // same holds for a null fold below.
        if (!op)
            return aBuilt;
        ops[i] = op->first;
        operands[i] = operandOf(step.value, op->second);
    }
    std::unique_ptr<IntFoldBase> fold = foldOf<>(ops, count);
    if (!fold)
        return aBuilt;
    fold->slot = steps->slot;
    fold->first = operandOf(load.value, load.code == Code::LoadSlot);
    std::copy(operands, operands + count, fold->operands);
    // Taken out of the old steps just before they are destroyed with aBuilt on return; everything
    // else needed from them has been copied by now.
    fold->assignment = std::move(steps->assignment);
    return fold;
}

// Moves the condition and branches of aIf into a SlotIfS. aCompare is a reference into aIf's
// condition, and aThen and aOtherwise point into its branches; moving the owners leaves those
// objects at their addresses, so the pointers stay good as long as the new statement owns both.
template <TraTokenType Rel, bool Held>
std::unique_ptr<Stmt> slotIfMade(std::unique_ptr<IfS>& aIf, const SlotConstCompareE& aCompare, Stmt* aThen,
                                 Stmt* aOtherwise) {
    auto fast = std::make_unique<SlotIfS<Rel, Held>>();
    fast->slot = aCompare.slot;
    fast->constant = aCompare.constant;
    fast->then = aThen;
    fast->otherwise = aOtherwise;
    fast->condition = std::move(aIf->condition);
    fast->branches = std::move(aIf->branches);
    return fast;
}
template <TraTokenType Rel>
std::unique_ptr<Stmt> slotIfOf(std::unique_ptr<IfS>& aIf, const SlotConstCompareE& aCompare, bool aHeld, Stmt* aThen,
                               Stmt* aOtherwise) {
    // Turns the run-time flag into the template argument, so that SlotIfS has it fixed in its
    // type.
    return aHeld ? slotIfMade<Rel, true>(aIf, aCompare, aThen, aOtherwise)
                 : slotIfMade<Rel, false>(aIf, aCompare, aThen, aOtherwise);
}

/// aIf (with a condition) as an IfOneS when aHeld; aIf itself otherwise.
std::unique_ptr<Stmt> ifOne(std::unique_ptr<IfS> aIf, bool aHeld, Stmt* aThen, Stmt* aOtherwise) {
    // An if whose branch holds several statements, or one without a condition, comes back
    // unchanged, its parts still in place.
    if (!aHeld || !aIf->condition)
        return aIf;
    auto fast = std::make_unique<IfOneS>();
    fast->then = aThen;
    fast->otherwise = aOtherwise;
    fast->condition = std::move(aIf->condition);
    fast->branches = std::move(aIf->branches);
    return fast;
}

/// aIf as a SlotIfS when its condition is an Integer slot compared with a constant by one of
/// the six relations, else as ifOne makes it. aHeld: each branch has at most one statement,
/// aThen and aOtherwise (null for an empty branch, owned by aIf's branches).
std::unique_ptr<Stmt> slotIf(std::unique_ptr<IfS> aIf, bool aHeld, Stmt* aThen, Stmt* aOtherwise) {
    // The condition may be null here, for an if that has none; the test comes before typeid, which
    // would throw on a null pointer. Such an if then comes back from ifOne as it was.
    auto* compare = aIf->condition && typeid(*aIf->condition) == typeid(SlotConstCompareE)
                        ? static_cast<SlotConstCompareE*>(aIf->condition.get())
                        : nullptr;
    if (!compare)
        return ifOne(std::move(aIf), aHeld, aThen, aOtherwise);
    switch (compare->op) {
    case TraTokenType::ttEqual:
        return slotIfOf<TraTokenType::ttEqual>(aIf, *compare, aHeld, aThen, aOtherwise);
    case TraTokenType::ttNe:
        return slotIfOf<TraTokenType::ttNe>(aIf, *compare, aHeld, aThen, aOtherwise);
    case TraTokenType::ttLt:
        return slotIfOf<TraTokenType::ttLt>(aIf, *compare, aHeld, aThen, aOtherwise);
    case TraTokenType::ttGt:
        return slotIfOf<TraTokenType::ttGt>(aIf, *compare, aHeld, aThen, aOtherwise);
    case TraTokenType::ttLe:
        return slotIfOf<TraTokenType::ttLe>(aIf, *compare, aHeld, aThen, aOtherwise);
    case TraTokenType::ttGe:
        return slotIfOf<TraTokenType::ttGe>(aIf, *compare, aHeld, aThen, aOtherwise);
    default:
        return ifOne(std::move(aIf), aHeld, aThen, aOtherwise);  // (`is` and the like)
    }
}

// Empties aLoop into the new loop. The direction is not copied, as downTo has already become the
// argument Down in intFor, and aHeld is a copy of what was taken from the body before it became
// Stmts.
template <bool Down, int Held>
std::unique_ptr<Stmt> intForMade(std::unique_ptr<ForS>& aLoop, const HeldStatements& aHeld) {
    auto fast = std::make_unique<IntForS<Down, Held>>();
    fast->control = aLoop->control;
    fast->start = std::move(aLoop->start);
    fast->end = std::move(aLoop->end);
    fast->startIsVariable = aLoop->startIsVariable;
    fast->body = std::move(aLoop->body);
    fast->held = aHeld;
    fast->line = aLoop->line;
    fast->column = aLoop->column;
    return fast;
}
/// aLoop as an IntForS of the direction Down; aHeld holding the body's aCount statements (1 to
/// HeldStatements::kMostHeld; 0: the body runs as its Stmts).
template <bool Down>
std::unique_ptr<Stmt> intForOf(std::unique_ptr<ForS>& aLoop, const HeldStatements& aHeld, int aCount) {
    // The count becomes a template argument, so each held size has its own loop type. A count with
    // no case here falls to 0, where the body runs from its Stmts.
    switch (aCount) {
    case 1:
        return intForMade<Down, 1>(aLoop, aHeld);
    case 2:
        return intForMade<Down, 2>(aLoop, aHeld);
    case 3:
        return intForMade<Down, 3>(aLoop, aHeld);
    case 4:
        return intForMade<Down, 4>(aLoop, aHeld);
    default:
        return intForMade<Down, 0>(aLoop, aHeld);
    }
}
/// aLoop as an IntForS when its control is a writable Integer slot (aHeld, aCount: as intForOf).
std::unique_ptr<Stmt> intFor(std::unique_ptr<ForS> aLoop, const HeldStatements& aHeld, int aCount) {
    // A reference into aLoop, so it may be read only before intForOf moves the parts away.
    const Target& control = aLoop->control;
    // A control kept in its node (slot below 0), a read-only one or one of another kind stays with
    // the general ForS.
    if (control.slot < 0 || control.readOnly || control.kind != K::Int)
        return aLoop;
    return aLoop->downTo ? intForOf<true>(aLoop, aHeld, aCount) : intForOf<false>(aLoop, aHeld, aCount);
}

}  // namespace

// The block is packed into aBody only when all children were built, so a failure leaves aBody as
// it was.
bool Builder::branch(TraStatement* aParent, Stmts& aBody) {
    Block block;
    if (!branch(aParent, block))
        return false;
    aBody = Stmts(std::move(block));
    return true;
}

// Appends the statements of aParent's children in their order. Children that are no statements are
// skipped, a BuiltStatements child is spliced in, and others are built now. On false aBlock may
// already hold some of them, so a caller has to discard it. The BuiltStatements are emptied as
// they are read, which means that one subtree can be built from them once.
bool Builder::branch(TraStatement* aParent, Block& aBlock) {
    // Room for the statements built while compiling at once (a block of a long program
    // holds most of its statements: no doubling).
    size_t built = 0;
    for (int i = 0; i < aParent->ChildCount(); ++i)
        if (TraRelative* child = aParent->Children(i); child && typeid(*child) == typeid(BuiltStatements))
            built += static_cast<BuiltStatements*>(child)->statements.size();
    // A slight overestimate, as the children holding built statements are counted too. Two such
    // children with 10 and 5 statements beside one plain child reserve room for 15 + 3 = 18, of
    // which 16 are used.
    if (built)
        aBlock.reserve(aBlock.size() + built + size_t(aParent->ChildCount()));
    for (int i = 0; i < aParent->ChildCount(); ++i) {
        TraRelative* child = aParent->Children(i);
        TraStatement* s = child ? child->AsStatement() : nullptr;
        if (!s)
            continue;
        if (typeid(*s) == typeid(BuiltStatements)) {
            auto* done = static_cast<BuiltStatements*>(s);
            // The height of the built statements counts from their own top, so the depth here is
            // added: at depth 5 a height of 7 reaches 12. That sum is checked before anything is
            // taken from this child.
            if (m_depth + done->height > kMaxBuildDepth)
                return false;
            // The spliced statements do not pass through statement() again, so their reach has to
            // be entered in the peak by hand.
            m_peak = std::max(m_peak, m_depth + done->height);
            for (std::unique_ptr<Stmt>& taken : done->statements)
                aBlock.push_back(std::move(taken));
            // Swapping with an empty temporary gives the memory back at once; clear() would keep
            // the capacity until the node itself goes.
            Block().swap(done->statements);  // (its room too)
            continue;
        }
        std::unique_ptr<Stmt> built = statementOrTree(s);
        if (!built)
            return false;
        aBlock.push_back(std::move(built));
    }
    return true;
}

// The while and repeat loops differ in the statement made and in the tree's class, both template
// arguments. The condition is built first and the body is not begun when it fails; either failing
// gives null for the whole loop.
template <class LoopS, class Loop>
std::unique_ptr<Stmt> Builder::conditionLoop(Loop* aLoop) {
    auto s = std::make_unique<LoopS>();
    s->line = aLoop->LineNo;
    s->column = aLoop->CharPos;
    s->condition = condition(aLoop->Condition());
    if (!s->condition || !branch(aLoop, s->body))
        return nullptr;
    return s;
}

// Builds one statement, or gives null when it has no form for it. The classes are compared
// exactly, so a derived class is not taken for its base. Within an assignment the order of the
// attempts is part of the result: a special form placed after a general one would not be reached.
std::unique_ptr<Stmt> Builder::statement(TraStatement* aStatement) {
    // A named object, so that it lives until the method returns and the nested statements are
    // built while it does.
    const Nesting nesting(m_depth, m_peak, m_tooDeep);
    if (nesting.tooDeep())
        return nullptr;
    const std::type_info& type = typeid(*aStatement);
    // (A value reaching a cast root more than once, with nothing between that could change
    // it: the root read once per run, see onceRootStatement.)
    if (!m_onceGroup)
        if (std::unique_ptr<Stmt> once = onceRootStatement(aStatement))
            return once;
    if (type == typeid(TraExpression)) {
        auto* e = static_cast<TraExpression*>(aStatement);
        // Without := the expression stands for its effect. Members whose kind the form does not
        // carry go to objectCall; the rest are tried as an ordinary expression and, failing that,
        // a program call as a value node.
        if (e->Operator != TraTokenType::ttColonEqual) {
            // A method that gives no value, called as a statement.
            if (auto* m = dynamic_cast<TraPropertyValue*>(e->Value1());
                m && e->Operator == TraTokenType::ttUnknown && !e->Value2() && !coveredKind(m->DataType()))
                return objectCall(e, m);
            ExprPtr x = operatorNode(e);
            if (!x) {
                // A function giving a Char or a Variant, called as a statement.
                if (e->Operator != TraTokenType::ttUnknown || e->Value2() || !e->Value1() ||
                    !dynamic_cast<TraProgramCallValue*>(e->Value1()))
                    return nullptr;
                NodeValuePtr call = usedNodeValue(e->Value1());
                if (!call)
                    return nullptr;
                auto s = std::make_unique<NodeCallS>();
                s->call = std::move(call);
                return s;
            }
            // The cast only tests the class; ownership then passes by release() into the typed
            // pointer. Any other evaluator is kept in an ExprS.
            if (dynamic_cast<ProgramCallE*>(x.get())) {
                auto s = std::make_unique<ProgramCallS>();
                s->call.reset(static_cast<ProgramCallE*>(x.release()));
                return s;
            }
            auto s = std::make_unique<ExprS>();
            s->expression = std::move(x);
            return s;
        }
        if (!e->Value1())
            return nullptr;
        // (A local date given a date at hand or one shifted by days: its day number, before
        // the node assignments would run the date's operators on temporaries.)
        if (std::unique_ptr<Stmt> date = dateAssignment(e, true))
            return date;
        if (std::unique_ptr<Stmt> assignment = nodeAssignment(e))
            return assignment;
        if (std::unique_ptr<Stmt> operation = variantOperation(e))
            return operation;
        // A member as target is settled within this block. The typed writes come first and the
        // node write last; its null is the answer for the whole statement, so the variable paths
        // below do not see a member.
        if (auto* m = dynamic_cast<TraPropertyValue*>(e->Value1())) {
            // (What an attempt given up dropped stays: the next one builds its parts anew.)
            const PartsMark mark = partsMark();
            if (std::unique_ptr<Stmt> write = memberWrite(e, m))
                return write;
            // Puts the parts back to where they stood before the failed attempt, so the next one
            // does not add to its leftovers.
            keepParts(mark);
            // (An enumerated member: through its chain, see slot_member_kinds.h.)
            if (std::unique_ptr<Stmt> write = enumChainWrite(e, m))
                return write;
            keepParts(mark);
            // (A Char or date member: through its chain, its value typed.)
            if (std::unique_ptr<Stmt> write = charDateChainWrite(e, m))
                return write;
            keepParts(mark);
            return memberNodeWrite(e, m);
        }
        if (std::unique_ptr<Stmt> object = objectAssignment(e))
            return object;
        if (std::unique_ptr<Stmt> date = dateAssignment(e))
            return date;
        if (std::unique_ptr<Stmt> object = objectNodeAssignment(e))
            return object;
        Target t;
        // The exact class is tested first, as the static_cast to a variable rests on it. This is
        // the last gate: a target that no earlier path took and that is not a plain variable gives
        // null.
        if (TraValue* assigned = e->Value1(); typeid(*assigned) != typeid(TraVariableValue) ||
            !target(static_cast<TraVariableValue*>(assigned), e, true, t, true))
            return nullptr;
        // A Variant takes the class of the value the tree hands it: the form's value is of the
        // same class only for an Integer, String or Boolean source (a Double stays a Double).
        if (t.slot < 0 && isVariantVariable(static_cast<TraVariableValue*>(e->Value1()))) {
            // A missing source counts as daUnknown and is refused with the other types.
            const TraDataType source = e->Value2() ? e->Value2()->DataType() : TraDataType::daUnknown;
            if (source != TraDataType::daInteger && source != TraDataType::daString && source != TraDataType::daBoolean)
                return nullptr;
        }
        // S := S + A + B ... on a String slot: appended in place.
        if (t.slot >= 0 && !t.readOnly && t.kind == K::Str)
            if (std::unique_ptr<Stmt> chain = appendChain(t.slot, e->Value2()))
                return chain;
        // S := S + X on a String slot: appended in place.
        if (TraValue* value = e->Value2(); t.slot >= 0 && !t.readOnly && t.kind == K::Str && value &&
            typeid(*value) == typeid(TraExpression)) {
            auto* sum = static_cast<TraExpression*>(e->Value2());
            if (sum->Operator == TraTokenType::ttPlus && sum->Value2()) {
                // Looks through groups, that is expressions with no operator and no second
                // operand, so S := (S) + X is recognised like S := S + X.
                TraValue* left = sum->Value1();
                while (left && typeid(*left) == typeid(TraExpression) &&
                       static_cast<TraExpression*>(left)->Operator == TraTokenType::ttUnknown &&
                       !static_cast<TraExpression*>(left)->Value2())
                    left = static_cast<TraExpression*>(left)->Value1();
                if (left && typeid(*left) == typeid(TraVariableValue)) {
                    auto it = m_slotOf.find(static_cast<TraVariableValue*>(left));
                    // Appending in place is right only when the left operand is the very slot
                    // being assigned; T + X into S goes on to the general assignment.
                    if (it != m_slotOf.end() && it->second == t.slot) {
                        ExprPtr right = expression(sum->Value2(), sum, false);
                        // The same source would have to be built by the general path too, so a
                        // failure ends the statement here.
                        if (!right)
                            return nullptr;
                        // A right side that is just a variable's read is not appended: this
                        // evaluator is let go and the whole sum is built again as the source
                        // below.
                        if (!right->isVariableRead()) {
                            auto s = std::make_unique<AppendS>();
                            s->slot = t.slot;
                            s->right = std::move(right);
                            // The place is that of the sum, not of the assignment.
                            s->line = sum->LineNo;
                            s->column = sum->CharPos;
                            return s;
                        }
                    }
                }
            }
        }
        auto s = std::make_unique<AssignS>();
        s->target = t;
        // Only writable slots get a direct way in. A target in a node or a read-only one keeps the
        // default of into and ends as the AssignS itself.
        if (t.slot >= 0 && !t.readOnly && t.kind == K::Int)
            s->into = AssignS::Into::IntSlot;
        if (t.slot >= 0 && !t.readOnly && t.kind == K::Ext)
            s->into = AssignS::Into::ExtSlot;
        // A missing source becomes a NoneE, so a null source after this line can only mean that
        // building it failed.
        s->source = e->Value2() ? expression(e->Value2(), e, false) : std::make_unique<NoneE>();
        if (!s->source)
            return nullptr;
        // Recorded before exactNumbers may replace the source: the choice below depends on the
        // purity of the source as first built.
        s->typed = s->source->isPure();
        if (s->into == AssignS::Into::ExtSlot && !s->typed)
            s->source = exactNumbers(std::move(s->source));
        s->line = shortLine(e);
        s->column = shortColumn(e);
        // From here the assignment is only sorted by slot kind and purity: pure Double and Integer
        // sources first, then impure Integer ones, then the exact numbers.
        if (s->typed && s->into == AssignS::Into::ExtSlot)
            return wide(slotUpdate(std::move(s)), e);
        if (s->typed && s->into == AssignS::Into::IntSlot)
            return wide(intFold(intSteps(std::move(s))), e);
        if (s->into == AssignS::Into::IntSlot)
            return wide(intSlotAssign(std::move(s)), e);
        // Taken while s still owns the source. exactSlotAssign receives both, and the pointer
        // stays good because the source moves along with its assignment.
        if (auto* exact = s->into == AssignS::Into::ExtSlot ? dynamic_cast<ExactNumE*>(s->source.get()) : nullptr) {
            using Shape = ExactNumE::Shape;
            switch (exact->shape) {
            case Shape::Pair:
                return wide(exactSlotAssign<Shape::Pair>(std::move(s), exact), e);
            case Shape::Triple:
                return wide(exactSlotAssign<Shape::Triple>(std::move(s), exact), e);
            case Shape::TripleRight:
                return wide(exactSlotAssign<Shape::TripleRight>(std::move(s), exact), e);
            default:
                return wide(exactSlotAssign<Shape::Other>(std::move(s), exact), e);
            }
        }
        return wide(std::move(s), e);
    }
    if (type == typeid(TraIfStatement)) {
        auto* i = static_cast<TraIfStatement*>(aStatement);
        // An else-if with a condition of its own goes to ifChain, which lays the arms side by side
        // instead of nesting one IfS in another.
        if (TraStatement* other = i->ElseBranch(); i->Condition() && other && typeid(*other) == typeid(TraIfStatement) &&
                                                   static_cast<TraIfStatement*>(other)->Condition())
            return ifChain(i);
        auto s = std::make_unique<IfS>();
        if (i->Condition()) {
            s->condition = condition(i->Condition());
            if (!s->condition)
                return nullptr;
        }
        Block then, otherwise;
        if (!branch(i, then))
            return nullptr;
        if (TraStatement* other = i->ElseBranch()) {
            auto* plain = typeid(*other) == typeid(TraIfStatement) ? static_cast<TraIfStatement*>(other) : nullptr;
            // An if without condition and without else is the tree's holder of a plain else: its
            // children become the branch directly, with no statement around them.
            if (plain && !plain->Condition() && !plain->ElseBranch()) {
                if (!branch(plain, otherwise))
                    return nullptr;
            } else {
                // An else-if: the else branch is the one if statement.
                std::unique_ptr<Stmt> nested = statementOrTree(other);
                if (!nested)
                    return nullptr;
                otherwise.push_back(std::move(nested));
            }
        }
        // Must be worked out before the blocks are moved into branches. With one statement in the
        // then part and an empty else, held is true, thenOne points to that statement and
        // otherwiseOne is null.
        const bool held = then.size() <= 1 && otherwise.size() <= 1;
        Stmt* const thenOne = then.empty() ? nullptr : then.front().get();
        Stmt* const otherwiseOne = otherwise.empty() ? nullptr : otherwise.front().get();
        s->branches = Stmts(std::move(then), std::move(otherwise));
        return slotIf(std::move(s), held, thenOne, otherwiseOne);
    }
    if (type == typeid(TraForLoop)) {
        auto* loop = static_cast<TraForLoop*>(aStatement);
        // A loop lacking its control, start or end has no form here.
        if (!loop->ControlVariable() || !loop->StartValue() || !loop->EndValue())
            return nullptr;
        auto s = std::make_unique<ForS>();
        TraExpression* owner = nullptr;
        bool first = true;
        // variableOf also reports the expression holding the control and on which side it stands;
        // target needs both when the variable is kept in a node.
        TraVariableValue* control = variableOf(loop->ControlVariable(), owner, first);
        if (!control || !target(control, owner, first, s->control))
            return nullptr;
        s->start = expression(loop->StartValue(), nullptr, true);
        s->end = expression(loop->EndValue(), nullptr, true);
        if (!s->start || !s->end)
            return nullptr;
        s->startIsVariable = s->start->isVariableRead();
        s->downTo = loop->IsDownTo;
        s->line = loop->LineNo;
        s->column = loop->CharPos;
        Block body;
        if (!branch(loop, body))
            return nullptr;
        HeldStatements held;
        // Taken while the statements are still in body. Three statements that take() accepts give
        // a count of 3 and an IntForS with Held = 3; a refusal gives 0, and the loop runs the
        // Stmts made below.
        const int count = held.take(body) ? int(body.size()) : 0;
        s->body = Stmts(std::move(body));
        return intFor(std::move(s), held, count);
    }
    if (type == typeid(TraCaseStatement)) {
        auto* head = static_cast<TraCaseStatement*>(aStatement);
        if (!head->HasSelector)
            return nullptr;
        return nativeCase(head);
    }
    if (type == typeid(TraWhileLoop))
        return conditionLoop<WhileS>(static_cast<TraWhileLoop*>(aStatement));
    if (type == typeid(TraRepeatLoop))
        return conditionLoop<RepeatS>(static_cast<TraRepeatLoop*>(aStatement));
    return nullptr;
}

// Follows the else-ifs in a loop, not by recursion, so a long chain adds no nesting depth for each
// arm. The chain if A, else if B, else C gives two arms and C as otherwise. Any arm that fails
// gives null for the whole chain.
std::unique_ptr<Stmt> Builder::ifChain(TraIfStatement* aHead) {
    auto s = std::make_unique<IfChainS>();
    for (TraIfStatement* node = aHead;;) {
        IfChainS::Arm arm;
        // No null condition gets here: statement() has checked the head, and the step to the next
        // arm below asks for one.
        arm.condition = expression(node->Condition(), nullptr, true);
        Block body;
        if (!arm.condition || !branch(node, body))
            return nullptr;
        arm.body = Stmts(std::move(body));
        s->arms.push_back(std::move(arm));
        TraStatement* other = node->ElseBranch();
        // A chain without a final else leaves otherwise empty.
        if (!other)
            break;
        auto* next = typeid(*other) == typeid(TraIfStatement) ? static_cast<TraIfStatement*>(other) : nullptr;
        if (next && next->Condition()) {
            node = next;
            continue;
        }
        Block otherwise;
        if (next && !next->ElseBranch()) {
            if (!branch(next, otherwise))
                return nullptr;
        } else {
            // Anything else in the else place, including an if without a condition that has an
            // else of its own, is kept as one statement.
            std::unique_ptr<Stmt> nested = statementOrTree(other);
            if (!nested)
                return nullptr;
            otherwise.push_back(std::move(nested));
        }
        s->otherwise = Stmts(std::move(otherwise));
        break;
    }
    s->arms.shrink_to_fit();
    return s;
}

// Takes an object variable kept in its node, given the result of a constructor or of a member
// whose owner ownerTaken accepts, without parameters. The member is pinned and runs as the tree's
// own node; other sources give null and are left to objectNodeAssignment.
std::unique_ptr<Stmt> Builder::objectAssignment(TraExpression* aAssignment) {
    TraValue* assigned = aAssignment->Value1();
    if (!assigned || typeid(*assigned) != typeid(TraVariableValue) || !aAssignment->Value2())
        return nullptr;
    auto* variable = static_cast<TraVariableValue*>(assigned);
    TraValue* node = variable->Value();
    if (m_slotOf.count(variable) || variable->ResultValue() || !node || typeid(*node) != typeid(TraClassValue) ||
        variable->Parent() == aAssignment)
        return nullptr;
    // LoneOperand also yields the expression around the operand. It is required, because its line
    // and column are kept as the place of the source, apart from that of the assignment.
    TraExpression* holding = nullptr;
    auto* member = dynamic_cast<TraPropertyValue*>(LoneOperand(aAssignment->Value2(), holding));
    // Both counts have to be 0: a member that declares parameters but was given no arguments is
    // not taken either.
    if (!member || !holding || member->ArgumentCount() != 0 || member->ParamCount() != 0 ||
        (!member->IsConstructor && !ownerTaken(member)) || !member->ResultValue() ||
        typeid(*member->ResultValue()) != typeid(TraClassValue))
        return nullptr;
    auto s = std::make_unique<ObjectAssignS>();
    s->member = member;
    pin(member);  // it runs as on the tree
    s->holder = holder(variable, aAssignment, true);
    s->sourceLine = holding->LineNo;
    s->sourceColumn = holding->CharPos;
    s->line = aAssignment->LineNo;
    s->column = aAssignment->CharPos;
    m_form.usesNodes = true;
    return s;
}

// Works in two passes over the chain of arms. The first checks and reads the labels of all arms
// into one flat list, the second builds the bodies. Labels must come first: a label can refuse the
// whole case, and branch() empties the BuiltStatements it reads, so after that the tree could no
// longer stand in.
std::unique_ptr<Stmt> Builder::nativeCase(TraCaseStatement* aHead) {
    auto s = std::make_unique<NativeCaseS>();
    // What the attempt dropped goes back when it fails (the statement then runs on its tree).
    const size_t drops = m_drops ? m_drops->size() : 0;
    const auto fail = [&]() -> std::unique_ptr<Stmt> {
        if (m_drops)
            m_drops->resize(drops);
        return nullptr;
    };
    // The selector: of a kind the form carries, else its node (see NativeCaseS).
    if (!caseSelector(aHead, *s))
        return fail();
    // True when the selector is not an evaluator of a carried kind. A missing selector does not
    // count, since caseSelector gives it a NoneE.
    const bool onNode = !s->selector;
    std::vector<TraCaseStatement*> arms;
    TraStatement* last = nullptr;  // a last else branch that is no arm
    for (TraStatement* node = aHead; node;) {
        // The arms hang on each other as else branches. The first node that is no case statement
        // ends the walk and becomes the final else.
        if (typeid(*node) != typeid(TraCaseStatement)) {
            last = node;
            break;
        }
        auto* arm = static_cast<TraCaseStatement*>(node);
        const std::vector<TraValue*>& labels = arm->Labels();
        for (size_t i = 0; i < labels.size(); ++i) {
            TraValue* label = labels[i];
            CaseLabel made;
            const std::type_info& kind = typeid(*label);
            // A value compared with a selector's node as a value of its own class: the
            // covered classes are made again from their values, others copied.
            const bool ownClass = kind == typeid(TraStringValue) || kind == typeid(TraBooleanValue) ||
                                  kind == typeid(TraExtendedValue);
            if (kind == typeid(TraVariableValue)) {
                // The else arm's marker, which the tree takes only as the arm's last label.
                auto* marker = static_cast<TraVariableValue*>(label);
                // Any other variable as a label refuses the whole case. The labels 1, else pass;
                // else, 1 do not.
                if (marker->VarName != QLatin1String("else") || i + 1 != labels.size())
                    return fail();
                made.kind = CaseLabel::Kind::Else;
            } else if (kind == typeid(TraSubrangeValue)) {
                auto* range = static_cast<TraSubrangeValue*>(label);
                const std::optional<qint64> low = reading::rangeNumber(range->Value1());
                const std::optional<qint64> high = reading::rangeNumber(range->Value2());
                made.kind = CaseLabel::Kind::Range;
                // A bound that gives no number leaves the range unbounded, and the 0 stored for it
                // below is just a filler, to be read with bounded in mind. Bounds read as 1 and 5
                // give low = 1, high = 5 and bounded = true.
                made.bounded = low && high;
                made.low = low.value_or(0);
                made.high = high.value_or(0);
            } else if (kind == typeid(TraIntegerValue)) {
                // The kind stays at the default of CaseLabel, which therefore has to remain the
                // one for a plain number in low.
                made.low = static_cast<TraIntegerValue*>(label)->Value();
            } else if (kind == typeid(TraCharValue)) {
                made.kind = CaseLabel::Kind::Char;
                made.low = qint64(static_cast<TraCharValue*>(label)->Value());
            } else if (nodeKind(label) != K::None && (!onNode || ownClass)) {
                made.kind = CaseLabel::Kind::Value;
                // The index is taken before the push, so the first value gets 0.
                made.value = quint32(s->values.size());
                s->values.push_back(readNode(label));
            } else {
                // (An enumerated value; a Double, Single or Currency constant beside a node.)
                TraValue* value = label->Evaluate() ? label->Evaluate() : label;
                // A copy owned by the statement, so comparing with it does not depend on the
                // label's node in the tree.
                std::unique_ptr<TraValue> copy = value->CreateSame();
                copy->CopyFrom(*value);
                copy->SetChildType(0);
                made.kind = CaseLabel::Kind::Other;
                made.value = quint32(s->others.size());
                s->others.push_back(std::move(copy));
            }
            // Exactly one entry for each label, the else marker included, or the case is refused.
            // The arms find their labels by counting, so skipping one here would shift all the
            // arms after it.
            s->labels.push_back(made);
        }
        arms.push_back(arm);
        node = arm->ElseBranch();
    }
    s->armCount = quint32(arms.size());
    s->arms = std::make_unique<NativeCaseS::Arm[]>(arms.size());
    quint32 at = 0;
    for (size_t i = 0; i < arms.size(); ++i) {
        NativeCaseS::Arm& arm = s->arms[i];
        if (!branch(arms[i], arm.body))
            return nullptr;
        // Each arm's labels are a stretch of the flat list: arms with 2, 1 and 3 labels start at
        // 0, 2 and 3.
        arm.firstLabel = at;
        arm.labelCount = quint32(arms[i]->Labels().size());
        at += arm.labelCount;
    }
    // A final else that is no case arm is built as a single statement and put into otherwise.
    if (last) {
        std::unique_ptr<Stmt> other = statementOrTree(last);
        if (!other)
            return nullptr;
        Block block;
        block.push_back(std::move(other));
        s->otherwise = Stmts(std::move(block));
    }
    s->labels.shrink_to_fit();
    s->values.shrink_to_fit();
    s->others.shrink_to_fit();
    return s;
}

// Tries the cheapest reading first: a value of a carried kind, then a Char's slot, a variable's
// node, a value node, and last a run on the tree. On success one of these fields of aInto is set,
// with ordinalSelector possibly beside valueSelector. False means that the case cannot be built.
bool Builder::caseSelector(TraCaseStatement* aHead, NativeCaseS& aInto) {
    TraValue* selector = aHead->Selector();
    if (!selector) {
        // An evaluator is set even without a selector, as nativeCase takes a null one to mean that
        // the value sits on a node.
        aInto.selector = std::make_unique<NoneE>();
        return true;
    }
    // A failed expression() may already have listed nodes to be dropped, and the ways below still
    // read that same selector, so the list is cut back to this size.
    const size_t drops = m_drops ? m_drops->size() : 0;
    if ((aInto.selector = expression(selector, nullptr, true))) {
        aInto.pureSelector = aInto.selector->isPure();
        return true;
    }
    if (m_drops)
        m_drops->resize(drops);
    // A variable kept in its node (a Char, a Variant): read through the form's holder.
    TraExpression* owner = nullptr;
    bool first = true;
    TraVariableValue* variable = variableOf(selector, owner, first);
    if (variable && charSlot(variable) >= 0) {
        aInto.charSelector = charSlot(variable);
        return true;
    }
    // The variable must be the first operand of its expression and hold its value in its own node.
    // One with a slot is left out, since its current value is in the form and not in the node.
    if (variable && owner && first && typeid(*variable) == typeid(TraVariableValue) && !m_slotOf.count(variable) &&
        !inSpecialSlot(variable) && !variable->ResultValue() && variable->Value()) {
        aInto.nodeSelector = holder(variable, owner, true);
        return true;
    }
    // Any other expression of such a value (a call, an operator): its value nodes.
    if ((aInto.valueSelector = usedNodeValue(selector))) {
        // Points into the call that valueSelector owns, so the two have to stay together.
        if (slot::ProgramCallNodeE* call = slot::enumResultCall(aInto.valueSelector.get()))
            aInto.ordinalSelector = call->call.get();
        return true;
    }
    // Any other expression of such a value runs on the tree.
    if (!treeParts())
        return false;
    // The tree reads variables from their nodes while the form keeps them in slots. The selector
    // is therefore pinned, and the form is marked as writing slots to nodes and handed to the
    // statement.
    aInto.treeSelector = selector;
    pinTreeRun(selector);
    m_treePartsUsed = true;
    m_form.writesSlotNodes = true;
    aInto.form = &m_form;
    m_form.usesNodes = true;
    return true;
}

// Builds a statement as if it stood at the top, so that aHeight is its own nesting whatever
// surrounds it. Called at depth 6 for a statement nesting 4 deep, it reports 4 and leaves the
// depth at 6; branch() adds the depth of the place where such statements end up.
std::unique_ptr<Stmt> Builder::blockStatement(TraStatement* aStatement, int& aHeight) {
    const int depth = m_depth, peak = m_peak;
    m_depth = 0;
    m_peak = 0;
    std::unique_ptr<Stmt> built = statementOrTree(aStatement);
    // A statement on the tree nests no evaluators, however far the builder went in it.
    aHeight = built && typeid(*built) == typeid(TreeS) ? 1 : m_peak;
    // Restored after a failed build too; a null result gives the height reached in the attempt.
    m_depth = depth;
    m_peak = peak;
    return built;
}

// Tells whether anything below aNode was already turned into built statements or a folded chain.
// The nodes wait in a list of its own rather than on the call stack, so a deeply nested tree costs
// no recursion. A null aNode gives false.
bool Builder::holdsBuilt(TraRelative* aNode) {
    std::vector<TraRelative*> todo{aNode};
    while (!todo.empty()) {
        TraRelative* node = todo.back();
        todo.pop_back();
        if (!node)
            continue;
        if (typeid(*node) == typeid(BuiltStatements) || typeid(*node) == typeid(FoldedChain))
            return true;
        // The else branch is reached through its own accessor and pushed beside the children, so
        // built statements in it are found whether or not it is listed among them.
        if (auto* flow = dynamic_cast<TraControlFlow*>(node))
            todo.push_back(flow->ElseBranch());
        for (int i = 0; i < node->ChildCount(); ++i)
            todo.push_back(node->Children(i));
    }
    return false;
}

// Without a list to fill, or for a null node, nothing happens. Duplicates are not looked for: a
// node pinned by two parts is listed twice.
void Builder::pin(TraRelative* aNode) {
    if (m_pins && aNode)
        m_pins->push_back(aNode);
}

// Only notes the node and frees nothing, which is what lets nativeCase and caseSelector take drops
// back by shrinking the list.
void Builder::drop(TraRelative* aNode) {
    if (m_drops && aNode)
        m_drops->push_back(aNode);
}

// Pins a node that will run on the tree and takes the members inside it out of the three maps of
// shared nodes. Pinning alone would not be enough, as a later part could still be given one of
// those members.
void Builder::pinTreeRun(TraRelative* aNode) {
    if (const SlotTreePartObserver observer = TreePartObserver())
        observer(aNode);
    pin(aNode);
    // A member node inside runs as the tree's own (its read keeps its value in it): none
    // of them may serve as a shared node (see sharedMember).
    const auto inside = [aNode](TraRelative* aShared) {
        // Climbs from the shared node through its parents and starts with the node itself, so
        // aNode counts as inside too. With a null aNode nothing matches and the maps stay as they
        // are.
        for (TraRelative* p = aShared; p; p = p->Parent())
            if (p == aNode)
                return true;
        return false;
    };
    // erase() returns the next entry, so the iterator is advanced by one of the two ways and not
    // by the loop header.
    for (auto it = m_sharedMembers.begin(); it != m_sharedMembers.end();)
        it = inside(it->second) ? m_sharedMembers.erase(it) : std::next(it);
    for (auto it = m_sharedWrites.begin(); it != m_sharedWrites.end();)
        it = inside(it->second.member) ? m_sharedWrites.erase(it) : std::next(it);
    for (auto it = m_sharedEnums.begin(); it != m_sharedEnums.end();)
        it = inside(it->second) ? m_sharedEnums.erase(it) : std::next(it);
    if (m_treeRuns && aNode)
        m_treeRuns->push_back(aNode);
}

// Gives an expression through which the form can reach the variable's node. The aOwner is used,
// and pinned, when the builder keeps no lists, when the variable is its own child, or when the
// variable does not stand directly on the side aFirst names. Otherwise a small expression made for
// the form serves, and aOwner need not be kept for this.
TraExpression* Builder::holder(TraVariableValue* aVariable, TraExpression* aOwner, bool aFirst) {
    if (!m_pins || !m_formNodes || aVariable->Parent() == aOwner ||
        (aFirst ? aOwner->Value1() : aOwner->Value2()) != aVariable) {
        pin(aOwner);
        return aOwner;
    }
    // One for all reads and writes of the variable (the holder is only read).
    auto [it, fresh] = m_holders.try_emplace(aVariable, nullptr);
    // Made at the first request and found again later. The variable is its first operand whatever
    // aFirst was, so a caller passing false has to compare the result with aOwner before choosing
    // the side to read.
    if (fresh) {
        auto made = std::make_unique<TraExpression>();
        made->SetValue1(FoundValue::Reference(aVariable));
        // m_formNodes takes ownership, while m_holders keeps a bare pointer to it.
        it->second = m_formNodes->Add(std::move(made));
    }
    return it->second;
}

}  // namespace slotbuild

}  // namespace script
