/*
 * Turns the value nodes of a parsed script into evaluators that work on slots, picking for each
 * node the most specialised evaluator whose conditions it meets. expression() is the way in: it
 * tries coveredExpression(), then nodeRead(), then a run on the tree, and a null result means that
 * the node was refused. Calls build their arguments with arguments() and then run through a call
 * node that is either shared by the form or pinned. Operators go through operatorNode(), which
 * tries special patterns first and then a general OpE that the typed builders may replace. The
 * builders share m_tooDeep: comparing it with a saved value tells a refusal for depth from any
 * other, and after one for depth the costlier alternatives are skipped.
 */
#include "report/script/slot_builder.h"

#include "report/script/slot_dates.h"
#include "report/script/slot_int_compare.h"
#include "report/script/slot_member_kinds.h"

namespace script {
namespace slotbuild {

// ---- Building --------------------------------------------------------------------------

std::optional<OneNumberE::Fn> oneNumberRoutine(const TraSystemFunction& aFunction) {
    // The dynamic type is compared exactly, so a class derived from one of these routines gives
    // nullopt and keeps the general call.
    const std::type_info& type = typeid(aFunction);
    using Fn = OneNumberE::Fn;
    if (type == typeid(TraSqrtFunction))
        return Fn::Sqrt;
    if (type == typeid(TraFracFunction))
        return Fn::Frac;
    if (type == typeid(TraIntFunction))
        return Fn::Int;
    if (type == typeid(TraSinFunction))
        return Fn::Sin;
    if (type == typeid(TraCosFunction))
        return Fn::Cos;
    if (type == typeid(TraExpFunction))
        return Fn::Exp;
    if (type == typeid(TraLnFunction))
        return Fn::Ln;
    if (type == typeid(TraArcTanFunction))
        return Fn::ArcTan;
    if (type == typeid(TraSqrFunction))
        return Fn::Sqr;
    if (type == typeid(TraTanFunction))
        return Fn::Tan;
    return std::nullopt;
}

namespace {
/// Whether an evaluator gives a number (an Extended) nearly always, so that a routine of a
/// number asks it for its number first: a number member's read, or + - * over one.
bool NumberFirst(Expr* aExpr) {
    // A missing evaluator counts as no number, which also ends the recursion for an operand that
    // has none.
    if (!aExpr)
        return false;
    if (aExpr->readsNumberMember())
        return true;
    auto* op = dynamic_cast<OpE*>(aExpr);
    if (!op || op->relational || op->unary)
        return false;
    const TraTokenType o = op->op();
    if (o != TraTokenType::ttPlus && o != TraTokenType::ttMinus && o != TraTokenType::ttStar)
        return false;
    // One side is enough, at any depth: for a number member M, M * 2 + 1 answers true through the
    // left side of the plus and then the left side of the star.
    return NumberFirst(OpE::evaluator(op->left, op->leftLeaf)) || NumberFirst(OpE::evaluator(op->right, op->rightLeaf));
}
bool isDateType(TraDataType aType) {
    return aType == TraDataType::daDateTime || aType == TraDataType::daDate || aType == TraDataType::daTime;
}
/// Round or Trunc over a date member's day number, Frac or Int of it, or either of those with
/// an Integer constant by + - * (see DaysWholeE); any other as it was made.
ExprPtr daysWhole(std::unique_ptr<RoundTruncE> aCall) {
    // The argument is matched from the outside in: first an optional operator with a constant,
    // then an optional Frac or Int, then the date member. For Round(Frac(D) * 24) over a date
    // member D the steps hold round = true, op = ttStar, constant = 24, constantLeft = false and
    // fn = Frac. Each mismatch returns aCall itself, still untouched, so the caller gets a working
    // evaluator either way.
    DaysWholeE::Steps steps;
    steps.round = aCall->round;
    Expr* argument = aCall->argument.get();
    int operatorLine = 0, operatorColumn = 0;
    // The exact type is asked for because the typed operators derive from OpE; a call over one of
    // those stays as it was made.
    if (argument && typeid(*argument) == typeid(OpE)) {
        auto* op = static_cast<OpE*>(argument);
        const TraTokenType o = op->op();
        if (op->relational || op->unary ||
            (o != TraTokenType::ttPlus && o != TraTokenType::ttMinus && o != TraTokenType::ttStar))
            return aCall;
        // Leaf::Other marks an operand held as an expression, so exactly one side must be the
        // constant. Which side it was is kept, since 1 - Frac(D) and Frac(D) - 1 differ.
        if (op->leftLeaf == Leaf::IntConst && op->rightLeaf == Leaf::Other) {
            steps.constantLeft = true;
            steps.constant = op->left.number;
            argument = op->right.expr;
        } else if (op->leftLeaf == Leaf::Other && op->rightLeaf == Leaf::IntConst) {
            steps.constant = op->right.number;
            argument = op->left.expr;
        } else {
            return aCall;
        }
        // (Only over a routine of the day number: a date itself with an operator is a date's.)
        if (!argument || typeid(*argument) != typeid(DaysRoutineE))
            return aCall;
        steps.operation = true;
        steps.op = o;
        operatorLine = op->line;
        operatorColumn = op->column;
    }
    // A borrowed pointer: the chain stays owned by the argument inside aCall, or by the routine in
    // that argument.
    DaysChainE* days = nullptr;
    // The position recorded for the read is the outer call's, unless a Frac or Int stands between;
    // then it becomes that routine's own position.
    int readLine = aCall->line, readColumn = aCall->column;
    if (argument && typeid(*argument) == typeid(DaysRoutineE)) {
        auto* routine = static_cast<DaysRoutineE*>(argument);
        // DaysRoutineE is made for every routine that oneNumberRoutine() knows, so Sqrt or Sin of
        // a date member can arrive here too; only Frac and Int are taken.
        if (routine->fn != OneNumberE::Fn::Frac && routine->fn != OneNumberE::Fn::Int)
            return aCall;
        steps.routine = true;
        steps.fn = routine->fn;
        days = routine->days.get();
        readLine = routine->line;
        readColumn = routine->column;
    } else if (argument && typeid(*argument) == typeid(DaysChainE) && !steps.operation) {
        days = static_cast<DaysChainE*>(argument);
    }
    if (!days)
        return aCall;
    // The steps are settled once all of them are filled in and before they are copied into the
    // evaluator, so that the copy holds the settled state.
    steps.settle();
    auto made = std::make_unique<DaysWholeE>();
    made->days = days;
    made->steps = steps;
    made->readLine = readLine;
    made->readColumn = readColumn;
    made->operatorLine = operatorLine;
    made->operatorColumn = operatorColumn;
    // The original call moves in last. It owns the chain that days points to, so it has to live as
    // long as the new evaluator; moving the unique_ptr does not move the objects behind it, and
    // the pointer stays good.
    made->original = std::move(aCall);
    return made;
}
}  // namespace

// Builds one Argument for each passed value: the expression that gives the formal its value and,
// where a variable was passed, the target that can take a value back. On false aOut may already
// hold some arguments, so the caller has to drop the whole call.
bool Builder::arguments(TraProgramCallValue* aCall, std::vector<Argument>& aOut) {
    // Only pairs of a formal and an argument are built. The loop that follows still looks at every
    // formal, including those without an argument, because one formal of an unsupported kind rules
    // out the call.
    const int count = std::min(aCall->ParamCount(), aCall->ArgumentCount());
    const auto dateFormal = [&](int i) { return isDateNode(aCall->Params(i)->Value()); };
    for (int i = 0; i < aCall->ParamCount(); ++i) {
        const K kind = nodeKind(aCall->Params(i)->Value());
        if (kind == K::None && !passedAsNode(aCall->Params(i)) && !dateFormal(i))
            return false;
    }
    for (int i = 0; i < count; ++i) {
        TraVariableValue* formal = aCall->Params(i);
        const bool nodeFormal = passedAsNode(formal);
        Argument a;
        if (dateFormal(i)) {
            // A date parameter takes a date's day number (see slot_dates.h); a var one a date
            // variable's, given back to it after the call.
            if (formal->IsReadOnly) {
                // Any other value (a Double, a Variant, a number the date does not take) given
                // to the formal as the tree gives it, the date class converting it.
                const int tooDeep = m_tooDeep;
                a.expression = dateOperand(aCall->Arguments(i));
                if (!a.expression && m_tooDeep == tooDeep)
                    a.expression = nodePass(aCall->Arguments(i), true);
                if (!a.expression)
                    return false;
            } else if (!dateVariableArgument(aCall->Arguments(i), a)) {
                // A variable of another kind: given the formal's node as the tree gives it, and
                // given back the formal's value as its own class converts it.
                if (isDateType(aCall->Arguments(i)->DataType()) || !(a.expression = nodePass(aCall->Arguments(i), true)))
                    return false;
            }
            // A date formal is finished at this point, with one exception: a var formal whose
            // argument goes by node and has no target yet. That one falls through to the code
            // below, which finds the variable that takes the value back.
            if (a.hasTarget || !a.expression->passesNode() || formal->IsReadOnly) {
                aOut.push_back(std::move(a));
                continue;
            }
        }
        // Saved afresh for this argument, so that only a depth refusal among the attempts below
        // stops the later ones.
        const int tooDeep = m_tooDeep;
        if (!nodeFormal && !a.expression) {
            // No owner is passed. coveredExpression() therefore refuses a bare literal, or a bare
            // variable without a slot, while one wrapped in a TraExpression gets that expression
            // as its owner in operatorNode().
            a.expression = expression(aCall->Arguments(i), nullptr, true);
            if (!a.expression && m_tooDeep == tooDeep)
                a.expression = nodeArgument(aCall->Arguments(i), formal);
        }
        // A Char or Variant formal, or a var formal given a Char or a Variant: the argument's
        // node given to the formal, as the tree passes it.
        if (!a.expression && nodeFormal)
            a.expression = objectPass(aCall->Arguments(i), formal);
        // A var formal given a date variable: the variable's node given, the formal's value
        // given back as the date's class converts it.
        if (!a.expression && !formal->IsReadOnly && isDateType(aCall->Arguments(i)->DataType()) && m_tooDeep == tooDeep)
            a.expression = nodePass(aCall->Arguments(i), true);
        // The last way, for formals that take a node and for var formals. A value formal of an
        // ordinary kind has no further way and makes the call fail.
        if (!a.expression && m_tooDeep == tooDeep && (nodeFormal || !formal->IsReadOnly))
            a.expression = nodePass(aCall->Arguments(i), nodeFormal);
        if (!a.expression)
            return false;
        const bool byNode = a.expression->passesNode();
        TraExpression* owner = nullptr;
        bool first = true;
        // variableOf() also sets owner and first, the expression that the variable stands in and
        // its side there; the targets below are built from them. An argument that is not a
        // variable skips this block and keeps hasTarget unset.
        if (TraVariableValue* v = variableOf(aCall->Arguments(i), owner, first)) {
            // (A Char or Variant variable passed to a value formal takes nothing back.)
            const bool converted =
                formal->IsReadOnly && (byNode || dynamic_cast<NodeConvertE*>(a.expression.get()));
            // The first case that accepts the variable fills a.target, so the order counts: date
            // variables and enumerated ones are tried before the ordinary target(), and objects
            // come last. For a converted argument target() still runs, but its refusal is ignored
            // because nothing is given back.
            if (!converted && byNode && dateVarArgument(v, a.target)) {
                // A date variable given to a var formal of another kind: given its node (a
                // temporary of its class holding its day number), given back the formal's value
                // as the date's class converts it.
            } else if (!converted && byNode && !formal->IsReadOnly && enumVarArgument(v, owner, first, a.target)) {
                // An enumerated variable kept in its node given to a var formal: it takes the
                // formal's node back through its own assignment.
            } else if (!target(v, owner, first, a.target, byNode) && !converted) {
                // An object variable given to a var formal of an object: it takes the formal's
                // node back through its own assignment.
                if (!byNode || formal->IsReadOnly || m_slotOf.count(v) || v->ResultValue() || !owner || !v->Value() ||
                    typeid(*v->Value()) != typeid(TraClassValue))
                    return false;
                a.target.owner = holder(v, owner, first);
                // holder() may answer with another expression than the one the variable was found
                // in. The side found by variableOf() is then meaningless, and the variable counts
                // as the first operand.
                a.target.first = a.target.owner == owner ? first : true;
            }
            a.hasTarget = !converted;
            a.target.byNode = byNode;
        }
        aOut.push_back(std::move(a));
    }
    return true;
}

// Returns an evaluator for the node, or null if none of the ways accepts it. aOwner is the
// expression that the node stands in, and aFirst tells whether it is that expression's first
// operand.
ExprPtr Builder::expression(TraValue* aNode, TraExpression* aOwner, bool aFirst) {
    if (aNode && typeid(*aNode) == typeid(FoldedChain)) {
        // A chain's part taken while compiling: read where it stands, which the form keeps
        // (a chain of dates only where a date is taken: its value is a day number).
        if (static_cast<FoldedChain*>(aNode)->days)
            return nullptr;
        // The evaluator made here uses the chain's own part, so the node is pinned before the
        // pointer is handed over.
        pin(aNode);
        return std::make_unique<FoldedE>(static_cast<FoldedChain*>(aNode)->deep());
    }
    // The mark is taken before the first attempt and handed to keepParts() after each failed one,
    // so that what a failed attempt added is dealt with before the next way starts.
    const PartsMark mark = partsMark();
    const int tooDeep = m_tooDeep;
    if (ExprPtr e = coveredExpression(aNode, aOwner, aFirst))
        return e;
    keepParts(mark);
    // A node refused for its depth skips nodeRead() and goes straight to the tree.
    if (m_tooDeep == tooDeep) {
        if (ExprPtr e = nodeRead(aNode, aOwner, aFirst))
            return e;
        keepParts(mark);
    }
    return treeExpression(aNode);
}

ExprPtr Builder::treeExpression(TraValue* aNode) {
    // The tree is the last resort and is open only while treeParts() allows it; otherwise the node
    // stays refused and the caller has to give up what it was building.
    if (!aNode || !treeParts())
        return nullptr;
    if (m_chainsFolded && holdsBuilt(aNode))
        return nullptr;  // a chain's part the form took cannot run on the tree
    if (!coveredKind(aNode->DataType()))
        return nullptr;
    auto e = std::make_unique<TreeE>();
    e->node = aNode;
    // The evaluator keeps a bare pointer to the node and runs it later, so the node has to be
    // pinned for that run.
    pinTreeRun(aNode);
    m_treePartsUsed = true;
    // The form is marked both as using nodes and as writing the slots' nodes, because this part is
    // run by the tree and not from the slots alone.
    m_form.writesSlotNodes = true;
    e->form = &m_form;
    m_form.usesNodes = true;
    return e;
}

ExprPtr Builder::coveredExpression(TraValue* aNode, TraExpression* aOwner, bool aFirst) {
    // A missing node is not a refusal: it gives an evaluator of nothing, while null tells the
    // caller to try another way.
    if (!aNode)
        return std::make_unique<NoneE>();
    const std::type_info& type = typeid(*aNode);
    if (type == typeid(TraExpression))
        return operatorNode(static_cast<TraExpression*>(aNode));
    if (type == typeid(TraVariableValue)) {
        auto* v = static_cast<TraVariableValue*>(aNode);
        // The slot is looked up before anything else, so a variable that has one is read from it
        // even when no owner was given.
        auto it = m_slotOf.find(v);
        if (it != m_slotOf.end())
            return std::make_unique<SlotE>(it->second);
        // Without a slot the variable is read through the expression that holds it. That needs an
        // owner, a variable without a result node, and a value of a known kind.
        if (!aOwner || v->ResultValue() || nodeKind(v->Value()) == K::None)
            return nullptr;
        TraExpression* owner = holder(v, aOwner, aFirst);
        return std::make_unique<NodeE>(owner, owner == aOwner ? aFirst : true);
    }
    if (nodeKind(aNode) != K::None) {
        // A literal (or a system or enumerated constant) the expression owns.
        if (!aOwner || aNode->Parent() != aOwner)
            return nullptr;
        // The value is read now, while building, so the evaluator carries it and the literal's
        // node needs no pin. Strings go through sharedText() first.
        Val value = readNode(aNode);
        if (value.k == K::Str)
            value.s = sharedText(value.s);
        return literal(value);
    }
    if (type == typeid(TraOrvelProgramCallValue)) {
        auto* call = static_cast<TraOrvelProgramCallValue*>(aNode);
        TraProgram* program = call->ProgramObject();
        if (!program)
            return nullptr;
        // A function needs a result of a known kind. A procedure gives no value, so nothing is
        // asked of it.
        if (program->ProgramType == TraTokenType::ttFunction) {
            TraValue* result = call->ResultValue() ? call->ResultValue()->Evaluate() : nullptr;
            const K kind = nodeKind(result);
            if (kind == K::None)
                return nullptr;
        }
        return wide(programCall(call), call);
    }
    if (auto* member = dynamic_cast<TraPropertyValue*>(aNode)) {
        // (A chain keeps what it needs of the member's nodes itself: nothing pinned.)
        if (ExprPtr chain = chainRead(member))
            return chain;
        pin(member);  // it runs as on the tree, with its object and formals
        return memberExpression(member);
    }
    if (auto* function = dynamic_cast<TraSystemFunction*>(aNode)) {
        // A date given as a value of an expression stays on the tree (its operators are the
        // date's own); one taken by a date parameter is built there.
        if (hasDates(function))
            return givesDate(function) ? nullptr : dateCall(function);
        if (function->ResultValue() && nodeKind(function->ResultValue()->Evaluate()) == K::None)
            return nullptr;
        // builtInCall() fills this list, and exactly one of the evaluators below takes it over;
        // once an argument has been moved out, the general call at the end can no longer be built.
        std::vector<Argument> passed;
        std::unique_ptr<BuiltInCallE> e = builtInCall(function, passed);
        if (!e)
            return nullptr;
        // From here on function is the node that the evaluator will run, possibly one shared by
        // several calls, so the checks of formals and result are made on that node and not on the
        // one in the tree.
        function = e->function;
        // Length with a String value formal and an Integer result gets its own evaluator, which
        // keeps the argument directly and drops the general call. The position is copied because e
        // goes away.
        if (typeid(*function) == typeid(TraLengthFunction) && passed.size() == 1 &&
            function->ParamCount() == 1 && function->Params(0)->IsReadOnly && nodeKind(function->Params(0)->Value()) == K::Str &&
            nodeKind(function->ResultValue() ? function->ResultValue()->Evaluate() : nullptr) == K::Int) {
            auto fast = std::make_unique<LengthE>();
            fast->function = function;
            fast->line = e->line;
            fast->column = e->column;
            fast->argument = std::move(passed[0].expression);
            return fast;
        }
        // The formal must be exactly an Extended value and the result an Integer; any other
        // signature falls through to the general call.
        if ((typeid(*function) == typeid(TraRoundFunction) || typeid(*function) == typeid(TraTruncFunction)) &&
            passed.size() == 1 && function->ParamCount() == 1 && function->Params(0)->IsReadOnly &&
            function->Params(0)->Value() && typeid(*function->Params(0)->Value()) == typeid(TraExtendedValue) &&
            nodeKind(function->ResultValue() ? function->ResultValue()->Evaluate() : nullptr) == K::Int) {
            auto fast = std::make_unique<RoundTruncE>();
            fast->function = function;
            fast->line = e->line;
            fast->column = e->column;
            fast->round = typeid(*function) == typeid(TraRoundFunction);
            fast->argument = std::move(passed[0].expression);
            fast->pure = fast->argument->isPure();
            // Asked only of an argument that is not pure, as a hint to fetch its number first.
            fast->numberFirst = !fast->pure && NumberFirst(fast->argument.get());
            // daysWhole() comes last because it reads the position, the rounding and the argument
            // from the finished evaluator. It hands the same evaluator back if the argument is not
            // made of a date member's days.
            return daysWhole(std::move(fast));
        }
        // Both the formal and the result must be exactly Extended for the number to pass straight
        // through the routine.
        if (const std::optional<OneNumberE::Fn> fn = oneNumberRoutine(*function);
            fn && passed.size() == 1 && function->ParamCount() == 1 && function->Params(0)->IsReadOnly &&
            function->Params(0)->Value() && typeid(*function->Params(0)->Value()) == typeid(TraExtendedValue) &&
            function->ResultValue() && function->ResultValue()->Evaluate() &&
            typeid(*function->ResultValue()->Evaluate()) == typeid(TraExtendedValue)) {
            if (passed[0].expression && typeid(*passed[0].expression) == typeid(DaysChainE)) {
                // (A date member's day number: the routine's number without a Val.)
                auto days = std::make_unique<DaysRoutineE>();
                // Ownership passes from the argument to the new evaluator. The cast relies on the
                // exact type test just above.
                days->days.reset(static_cast<DaysChainE*>(passed[0].expression.release()));
                days->fn = *fn;
                days->line = e->line;
                days->column = e->column;
                return days;
            }
            auto fast = std::make_unique<OneNumberE>();
            fast->function = function;
            fast->line = e->line;
            fast->column = e->column;
            fast->fn = *fn;
            fast->argument = std::move(passed[0].expression);
            fast->pure = fast->argument->isPure();
            return fast;
        }
        // stringRoutine() moves arguments out only after all its checks have passed, so after a
        // null the list is still whole for the ways below.
        if (ExprPtr fast = stringRoutine(*e, passed))
            return fast;
        if (typeid(*function) == typeid(TraIntToStrFunction) && passed.size() == 1 &&
            function->ParamCount() == 1 && function->Params(0)->IsReadOnly && nodeKind(function->Params(0)->Value()) == K::Int &&
            nodeKind(function->ResultValue() ? function->ResultValue()->Evaluate() : nullptr) == K::Str) {
            auto fast = std::make_unique<IntToStrE>();
            fast->function = function;
            fast->line = e->line;
            fast->column = e->column;
            fast->argument = std::move(passed[0].expression);
            return fast;
        }
        // The general way: the arguments are prepared against the formals of the node that will
        // run, which may be the shared one.
        e->arguments = CallArguments(passed, *function);
        return e;
    }
    return nullptr;
}

// Builds a call of a script program and works out which of the direct ways of passing arguments it
// qualifies for. Null means that there are too many arguments or that one of them could not be
// built.
std::unique_ptr<ProgramCallE> Builder::programCall(TraOrvelProgramCallValue* call) {
    std::vector<Argument> passed;
    if (!CallArguments::fits(size_t(call->ArgumentCount())) || !arguments(call, passed))
        return nullptr;
    auto e = std::make_unique<ProgramCallE>();
    // The position is taken before call may be replaced, since a shared node carries the position
    // of the call it was first made for.
    e->line = shortLine(call);
    e->column = shortColumn(call);
    // The call node it runs through: one the form keeps for the program's calls, or
    // its own (its formals, result and program link serve the call).
    if (TraOrvelProgramCallValue* shared = sharedCall(call, passed))
        call = shared;
    else
        pin(call);
    e->call = call;
    // This must follow the choice of the node, because the arguments are matched with the formals
    // of the node that will run.
    e->arguments = CallArguments(passed, *call);
    e->integerArguments = e->arguments.allIntegers(ProgramCallE::kInlineArguments);
    // The loop overwrites the flag for each formal and stops at the first false, so it ends true
    // only if every formal fits. A call without arguments keeps it true.
    e->numberArguments = passed.size() <= ProgramCallE::kInlineArguments;
    for (size_t i = 0; i < passed.size() && e->numberArguments; ++i) {
        TraVariableValue* formal = call->Params(int(i));
        const K kind = nodeKind(formal->Value());
        // (A Char or a date formal: the direct way takes a Char's code or a date's day number.)
        const bool charOrDate = formal->Value() && (formal->Value()->ValueTag() == TraValue::Tag::Char ||
                                                    isDateNode(formal->Value()));
        // (A date formal given another value takes it as its class converts it: the general way.)
        const bool converted = isDateNode(formal->Value()) && e->arguments.passesNode(i);
        e->numberArguments = formal->IsReadOnly && (kind == K::Int || kind == K::Ext || charOrDate) && !converted;
    }
    // This way is considered only when the all-Integer one does not apply, and with the same limit
    // on the number of arguments.
    e->objectArguments = !e->integerArguments && passed.size() <= ProgramCallE::kInlineArguments;
    for (size_t i = 0; i < passed.size() && e->objectArguments; ++i) {
        TraVariableValue* formal = call->Params(int(i));
        TraValue* node = formal->Value();
        // The tag is tested before the cast to TraClassValue, so the order of these conditions
        // matters. The object must also have no result node and an empty object name, and its
        // argument must go by node.
        const bool object = node && node->ValueTag() == TraValue::Tag::Object && !node->ResultValue() &&
                            static_cast<TraClassValue*>(node)->ObjectName().isEmpty() && e->arguments.passesNode(i);
        // (An enumerated value formal takes its argument's node, its ordinal read from it.)
        const bool enumerated = isEnumNode(node) && e->arguments.passesNode(i);
        // Object, enumerated and Integer formals may be mixed, as long as all of them are value
        // formals. The first one that does not fit ends the loop.
        e->objectArguments = formal->IsReadOnly && (object || enumerated || e->arguments.integerFormal(*call, i));
    }
    return e;
}

std::unique_ptr<BuiltInCallE> Builder::builtInCall(TraSystemFunction* function, std::vector<Argument>& passed) {
    // The count is checked first, before any argument is built. On success passed belongs to the
    // caller, which decides what evaluator takes the arguments.
    if (!CallArguments::fits(size_t(function->ArgumentCount())) || !arguments(function, passed))
        return nullptr;
    auto e = std::make_unique<BuiltInCallE>();
    // Taken from the call's own node before function may become the shared one, on which
    // sharedRoutine() sets no position for this call.
    e->line = function->LineNo;
    e->column = function->CharPos;
    // The routine's node this call uses: its own, or one the form keeps for all calls
    // of the routine, so that the call's tree can go.
    if (TraSystemFunction* shared = sharedRoutine(function, passed))
        function = shared;
    else
        pin(function);
    e->function = function;
    return e;
}

// Gives Pos, Copy, UpperCase and LowerCase an evaluator that keeps its arguments in fixed places,
// or null for other routines and other signatures.
ExprPtr Builder::stringRoutine(BuiltInCallE& aCall, std::vector<Argument>& aArguments) {
    TraSystemFunction* function = aCall.function;
    const std::type_info& type = typeid(*function);
    StringRoutineE::Fn fn;
    std::vector<K> formals;
    // The result is a String unless the routine is Pos, which gives an Integer.
    K result = K::Str;
    if (type == typeid(TraPosFunction)) {
        fn = StringRoutineE::Fn::Pos;
        formals = {K::Str, K::Str};
        result = K::Int;
    } else if (type == typeid(TraCopyFunction)) {
        fn = StringRoutineE::Fn::Copy;
        formals = {K::Str, K::Int, K::Int};
    } else if (type == typeid(TraUpperCaseFunction)) {
        fn = StringRoutineE::Fn::UpperCase;
        formals = {K::Str};
    } else if (type == typeid(TraLowerCaseFunction)) {
        fn = StringRoutineE::Fn::LowerCase;
        formals = {K::Str};
    } else {
        return nullptr;
    }
    const size_t n = formals.size();
    // The counts must match exactly: a Copy written with two arguments, for example, is left to
    // the general call.
    if (aArguments.size() != n || size_t(function->ParamCount()) != n || !function->ResultValue())
        return nullptr;
    TraValue* resultNode = function->ResultValue()->Evaluate();
    if (!resultNode || typeid(*resultNode) != (result == K::Int ? typeid(TraIntegerValue) : typeid(TraStringValue)))
        return nullptr;
    for (size_t i = 0; i < n; ++i) {
        TraVariableValue* formal = function->Params(int(i));
        TraValue* node = formal->Value();
        // Each formal must be a value formal of exactly the expected class. An argument that can
        // run scripts is refused, as one shared node could otherwise be entered again while this
        // call is still collecting its arguments.
        if (!formal->IsReadOnly || !node ||
            typeid(*node) != (formals[i] == K::Int ? typeid(TraIntegerValue) : typeid(TraStringValue)) ||
            aArguments[i].expression->callsScripts())
            return nullptr;
    }
    auto fast = std::make_unique<StringRoutineE>();
    fast->function = function;
    fast->fn = fn;
    fast->line = aCall.line;
    fast->column = aCall.column;
    bool laterPure = true;
    // Runs from the last argument to the first, so that inPlace[i] tells whether all the arguments
    // after i are pure. In Pos(A, B) with an impure B, B gets true and A gets false: evaluating B
    // might change the String that A was read from. The last argument always gets true.
    for (size_t i = n; i-- > 0;) {
        fast->strings[i] = formals[i] == K::Str;
        fast->inPlace[i] = laterPure;
        laterPure = laterPure && aArguments[i].expression->isPure();
    }
    // The arguments are moved in a second loop, because the one above still needs them to ask
    // about purity.
    for (size_t i = 0; i < n; ++i)
        fast->arguments[i] = std::move(aArguments[i].expression);
    fast->count = quint8(n);
    return fast;
}

// Finds or makes one node of the routine that many calls can use in turn. Null tells the caller to
// pin the call's own node instead.
TraSystemFunction* Builder::sharedRoutine(TraSystemFunction* aCall, const std::vector<Argument>& aArguments) {
    if (!m_shareRoutines)
        return nullptr;
    // An argument that runs scripts could reach another call of the same routine while this one is
    // in progress, and both would then use the same node.
    for (const Argument& a : aArguments)
        if (a.expression->callsScripts())
            return nullptr;
    const std::type_info& type = typeid(*aCall);
    // Calls nested in one another need separate nodes. In Copy(Copy(S, 1, 5), 2, 3) the inner call
    // finds no Copy in its arguments and gets depth 0, while the outer one finds one and gets
    // depth 1, so the keys differ.
    int depth = 0;
    for (int i = 0; i < aCall->ArgumentCount(); ++i)
        depth = std::max(depth, callsInside(aCall->Arguments(i), type));
    const auto key = std::make_pair(std::type_index(type), depth);
    auto it = m_sharedRoutines.find(key);
    if (it != m_sharedRoutines.end())
        return it->second;
    std::unique_ptr<TraValue> made = aCall->CreateSame();
    auto* routine = dynamic_cast<TraSystemFunction*>(made.get());
    // The new node serves only if it has exactly the same class and as many formals as the call;
    // otherwise it is dropped here.
    if (!routine || typeid(*routine) != type || routine->ParamCount() != aCall->ParamCount())
        return nullptr;
    // The form owns the node from now on, and the map keeps only a bare pointer for later calls
    // with the same key.
    m_form.routines.push_back(std::move(made));
    m_sharedRoutines.emplace(key, routine);
    return routine;
}

// Gives the member node that stands for all equal reads of a member: the first one met with the
// same key, which may be aMember itself. Null means that the member cannot be shared.
TraPropertyValue* Builder::sharedMember(TraPropertyValue* aMember, bool aArgumentsAhead, const QString& aLiterals) {
    if (!m_shareRoutines || !m_pins)
        return nullptr;
    TraValue* owner = aMember->OwnerNode();
    if (!owner || typeid(*owner) != typeid(TraExpression))
        return nullptr;
    auto* reference = static_cast<TraExpression*>(owner);
    TraValue* variable = reference->Value1();
    // The member must be read from a plain variable that the expression only refers to. One that
    // the expression owns as its child is refused, since the key identifies the variable by its
    // address.
    if (!variable || variable->Parent() == reference || typeid(*variable) != typeid(TraVariableValue))
        return nullptr;
    // Looks through the arguments for another member read and refuses sharing if it finds one.
    // With aArgumentsAhead set, the search is skipped altogether.
    for (int i = 0; i < aMember->ArgumentCount() && !aArgumentsAhead; ++i) {
        std::vector<TraRelative*> todo{aMember->Arguments(i)};
        while (!todo.empty()) {
            TraRelative* node = todo.back();
            todo.pop_back();
            if (!node)
                continue;
            if (dynamic_cast<TraPropertyValue*>(node))
                return nullptr;
            for (int c = 0; c < node->ChildCount(); ++c)
                todo.push_back(node->Children(c));
            // The arguments of a call are added on top of its children; a node reached both ways
            // is merely looked at twice.
            if (auto* call = dynamic_cast<TraProgramCallValue*>(node))
                for (int a = 0; a < call->ArgumentCount(); ++a)
                    todo.push_back(call->Arguments(a));
        }
    }
    TraValue* result = aMember->ResultValue();
    // The name is put in lower case so that spellings differing only in case share one node. The
    // classes, the counts and the literals keep apart reads that look alike but differ in form.
    MemberKey key{variable, &typeid(*aMember), aMember->PropertyName.toLower(), aMember->ArgumentCount(),
                  aMember->ParamCount(), result ? &typeid(*result) : nullptr, aLiterals};
    // try_emplace keeps an entry that is already there, so the first member stays the shared one
    // and later equal members get it back.
    auto [it, fresh] = m_sharedMembers.try_emplace(std::move(key), aMember);
    return it->second;
}

void Builder::unpin(TraRelative* aNode) {
    if (!m_pins)
        return;
    // Searches from the end and removes one entry only, so a node pinned twice keeps its earlier
    // pin. A node that was never pinned changes nothing.
    auto it = std::find(m_pins->rbegin(), m_pins->rend(), aNode);
    // base() of a reverse iterator points one element past the one it stands for; stepping on
    // first makes it point at the found entry itself.
    if (it != m_pins->rend())
        m_pins->erase(std::next(it).base());
}

// The counterpart of sharedRoutine() for script programs: one call node for each program and
// number of arguments, or null if the call has to keep its own.
TraOrvelProgramCallValue* Builder::sharedCall(TraOrvelProgramCallValue* aCall, const std::vector<Argument>& aArguments) {
    if (!m_shareRoutines)
        return nullptr;
    for (const Argument& a : aArguments)
        if (a.expression->callsScripts())
            return nullptr;
    TraProgram* program = aCall->ProgramObject();
    // No nesting depth is needed in this key: arguments that call scripts were refused above, so a
    // call cannot stand inside the arguments of another that shares its node.
    const auto key = std::make_pair(program, aCall->ArgumentCount());
    auto it = m_sharedCalls.find(key);
    if (it != m_sharedCalls.end())
        return it->second;
    auto made = std::make_unique<TraOrvelProgramCallValue>();
    made->SetProgramObject(program);
    // The new node takes its formals from the program. It is used only if it agrees with the call
    // in their number, in the program's type and in the kind of the result.
    if (made->ParamCount() != aCall->ParamCount() || made->ProgramType != aCall->ProgramType ||
        nodeKind(made->ResultValue()) != nodeKind(aCall->ResultValue()))
        return nullptr;
    for (int i = 0; i < made->ParamCount(); ++i) {
        TraVariableValue* mine = made->Params(i);
        TraVariableValue* theirs = aCall->Params(i);
        // Each formal must agree in being a value or a var one and in the exact class of its
        // value, because the arguments were built for the call's own formals.
        if (mine->IsReadOnly != theirs->IsReadOnly || !mine->Value() || !theirs->Value() ||
            typeid(*mine->Value()) != typeid(*theirs->Value()))
            return nullptr;
    }
    // Empty expressions fill the places of the arguments, so that the node reports the same
    // argument count as the call; the values themselves come from the evaluator's own arguments.
    for (int i = 0; i < aCall->ArgumentCount(); ++i)
        made->AddArgument(std::make_unique<TraExpression>());
    // This is the position of the first call that needed the node. Later calls keep theirs in
    // their own evaluators.
    made->LineNo = aCall->LineNo;
    made->CharPos = aCall->CharPos;
    TraOrvelProgramCallValue* shared = made.get();
    m_form.routines.push_back(std::move(made));
    m_sharedCalls.emplace(key, shared);
    return shared;
}

// Gives the largest number of nodes of a type lying on one path downwards, the start included, not
// their total: two calls side by side count 1, one inside the other counts 2. It keeps its own
// stack, so a deep tree does not use up the call stack.
int Builder::callsInside(TraRelative* aNode, const std::type_info& aType) {
    int most = 0;
    std::vector<std::pair<TraRelative*, int>> todo{{aNode, 0}};
    while (!todo.empty()) {
        auto [node, above] = todo.back();
        todo.pop_back();
        if (!node)
            continue;
        const int calls = above + (typeid(*node) == aType ? 1 : 0);
        most = std::max(most, calls);
        for (int i = 0; i < node->ChildCount(); ++i)
            todo.emplace_back(node->Children(i), calls);
        // Arguments are followed as well as children, each carrying the count of the path that led
        // to it.
        if (auto* call = dynamic_cast<TraProgramCallValue*>(node))
            for (int i = 0; i < call->ArgumentCount(); ++i)
                todo.emplace_back(call->Arguments(i), calls);
    }
    return most;
}

// Builds the evaluator of an operator, trying the narrowest patterns first. An expression without
// an operator only wraps its operand and gives that operand's evaluator.
ExprPtr Builder::operatorNode(TraExpression* e) {
    const Nesting nesting(m_depth, m_peak, m_tooDeep);
    if (nesting.tooDeep())
        return nullptr;
    // Past this many operators inside one another the work goes to deepExpression(), which is
    // checked before this operator is counted.
    if (m_operators >= kDeepFrom)
        return deepExpression(e);
    // Counts the operatorNode() calls that are open at the moment. The destructor takes the count
    // back on every return, so early exits cannot leave it too high.
    const struct Inside {
        explicit Inside(int& aCount) : count(aCount) { ++count; }
        ~Inside() { --count; }
        int& count;
    } inside(m_operators);
    const TraTokenType op = e->Operator;
    if (op == TraTokenType::ttUnknown) {
        // Nothing in it gives an evaluator of nothing, while a second operand without an operator
        // is refused.
        if (e->Value2() || !e->Value1())
            return e->Value1() || e->Value2() ? nullptr : std::make_unique<NoneE>();
        return expression(e->Value1(), e, true);
    }
    const bool relational = IsRelational(op);
    const bool unary = isUnary(op);
    if (!relational && !unary && !isArithmetic(op))
        return nullptr;
    // Comparisons of dates are recognised on the tree, before the operands are built as ordinary
    // values.
    if (relational && op != TraTokenType::ttIs)
        if (ExprPtr days = daysCompare(e))
            return days;
    if (op == TraTokenType::ttIs)
        if (ExprPtr test = classTest(e))
            return test;
    if (!e->Value1())
        return std::make_unique<NoneE>();
    ExprPtr left = expression(e->Value1(), e, true);
    // A missing second operand leaves right null just as a refused one does; the next test tells
    // them apart by asking whether the tree has an operand.
    ExprPtr right = unary || !e->Value2() ? nullptr : expression(e->Value2(), e, false);
    if (!left || (!unary && e->Value2() && !right))
        return nullptr;
    // A comparison with a String constant: the other operand's String where it lies.
    if (relational && op != TraTokenType::ttIs && right) {
        // With constants on both sides the right one is taken as the constant and the left one as
        // the operand. constantLeft keeps the order, which < and > depend on.
        const bool constantRight = typeid(*right) == typeid(StrConstE);
        if (constantRight || typeid(*left) == typeid(StrConstE)) {
            auto fast = std::make_unique<StrConstCompareE>();
            fast->constantLeft = !constantRight;
            fast->constant = static_cast<StrConstE*>((constantRight ? right : left).get())->value;
            fast->operand = std::move(constantRight ? left : right);
            fast->op = op;
            fast->line = e->LineNo;
            fast->column = e->CharPos;
            return fast;
        }
    }
    // Integer slot against an Integer constant: the loops' arithmetic and tests.
    auto* slot = dynamic_cast<SlotE*>(left.get());
    auto* constant = dynamic_cast<IntConstE*>(right.get());
    if (slot && constant && m_form.kinds[size_t(slot->slot)] == K::Int) {
        if (relational) {
            auto fast = std::make_unique<SlotConstCompareE>(op);
            fast->slot = slot->slot;
            fast->constant = constant->value;
            return fast;
        }
        // Divisors of 0 and -1 are left to the operators below: 0 has no quotient, and the lowest
        // Integer divided by -1 overflows. With any other constant the division needs no check
        // when it runs.
        const bool divides = (op == TraTokenType::ttDiv || op == TraTokenType::ttMod) &&
                             constant->value != 0 && constant->value != -1;
        if (op == TraTokenType::ttPlus || op == TraTokenType::ttMinus || op == TraTokenType::ttStar || divides) {
            auto fast = std::make_unique<SlotConstArithE>();
            fast->slot = slot->slot;
            fast->constant = constant->value;
            fast->setOp(op);
            fast->line = shortLine(e);
            fast->column = shortColumn(e);
            return wide(std::move(fast), e);
        }
    }
    // (A number slot or number expression against the constant takes the typed comparison.)
    const bool typedLeft = (slot && m_form.kinds[size_t(slot->slot)] == K::Ext) ||
                           (left->isPure() && isNumberExpression(left.get()));
    if (relational && constant && !typedLeft) {
        auto fast = std::make_unique<CompareConstE>();
        fast->left = std::move(left);
        // Asked of fast->left because left was moved away on the line before and is empty now.
        fast->pureLeft = fast->left->isPure();
        fast->numberLeft = !fast->pureLeft && fast->left->readsNumberMember();
        fast->constant = constant->value;
        fast->op = op;
        fast->line = e->LineNo;
        fast->column = e->CharPos;
        // The member points into fast->left, so take() gets the finished comparison together with
        // the pointer.
        if (auto* member = fast->numberLeft ? dynamic_cast<ChainReadE<K::Ext>*>(fast->left.get()) : nullptr) {
            auto read = std::make_unique<MemberCompareConstE>();
            read->take(std::move(fast), member);
            return read;
        }
        // (An Integer slot's remainder by a constant: `if I mod 2 = 0`.)
        if (auto* remainder = dynamic_cast<SlotConstArithE*>(fast->left.get());
            remainder && remainder->op() == TraTokenType::ttMod && fast->op != TraTokenType::ttIs &&
            m_form.kinds[size_t(remainder->slot)] == K::Int)
            return SlotModCompareE::from(std::move(fast), *remainder);
        return fast;
    }
    auto node = std::make_unique<OpE>();
    node->setOp(op);
    node->relational = relational;
    node->unary = unary;
    if (!unary && !right)
        right = std::make_unique<NoneE>();
    // The right operand is marked to go first unless it is a plain variable read. This and the
    // purity have to be settled before the operands are moved into the node.
    node->rightFirst = !(right && right->isVariableRead());
    node->pure = left->isPure() && (!right || right->isPure());
    // A slot or an Integer constant is kept in the operator, without an evaluator.
    const auto operand = [](ExprPtr aExpr, Operand& aOperand) {
        if (auto* slotRead = dynamic_cast<SlotE*>(aExpr.get())) {
            aOperand.number = slotRead->slot;
            return Leaf::Slot;
        }
        if (auto* integer = dynamic_cast<IntConstE*>(aExpr.get())) {
            aOperand.number = integer->value;
            return Leaf::IntConst;
        }
        const Leaf leaf = dynamic_cast<ExtConstE*>(aExpr.get()) ? Leaf::ExtConst : Leaf::Other;
        aOperand.expr = aExpr.release();
        return leaf;
    };
    node->leftLeaf = operand(std::move(left), node->left);
    node->rightLeaf = operand(std::move(right), node->right);
    node->line = shortLine(e);
    node->column = shortColumn(e);
    // The three attempts exclude one another: pure arithmetic, impure arithmetic and pure
    // comparison. Each needs the finished node, and if the typed builder refuses, that node is
    // still whole and is returned as the general operator.
    if (node->pure && !relational && !unary && isTypedNumeric(op))
        if (ExprPtr typed = typedNumeric(*node))
            return wide(std::move(typed), e);
    if (!node->pure && !relational && !unary)
        if (ExprPtr typed = integerOperator(*node, e))
            return wide(std::move(typed), e);
    if (node->pure && relational && op != TraTokenType::ttIs)
        if (ExprPtr typed = typedComparison(*node))
            return wide(std::move(typed), e);
    return wide(std::move(node), e);
}

ExprPtr Builder::typedComparison(OpE& aOperator) {
    const NumRead left = numRead(aOperator.left, aOperator.leftLeaf);
    const NumRead right = rightRead(aOperator.right, aOperator.rightLeaf);
    // NumRead::Other with a leaf that is not Other means a slot that holds no number, such as a
    // String; the general comparison keeps those.
    if ((left == NumRead::Other && aOperator.leftLeaf != Leaf::Other) ||
        (right == NumRead::Other && aOperator.rightLeaf != Leaf::Other))
        return nullptr;
    // An expression operand must be a number expression: a string or a Boolean compares
    // otherwise (its num gives NaN, which would only cost a second try).
    if ((left == NumRead::Other && !isNumberExpression(aOperator.left.expr)) ||
        (right == NumRead::Other && !isNumberExpression(aOperator.right.expr)))
        return nullptr;
    // One bit for each outcome of the comparison: bit 0 for less, bit 1 for equal, bit 2 for
    // greater. For <= this gives 1 + 2 = 3 and for <> it gives 1 + 4 = 5, so the evaluator only
    // has to test one bit.
    unsigned holds = 0;
    for (int order = -1; order <= 1; ++order)
        if (RelationHolds(order, aOperator.op()))
            holds |= 1u << unsigned(order + 1);
    ExprPtr typed = comparisonL(left, right);
    auto* comparison = static_cast<NumCompareBase*>(typed.get());
    comparison->adopt(aOperator);
    comparison->holds = holds;
    return typed;
}

// A plain OpE may give a String or a Boolean, so of the operators only the classes derived from it
// count as numbers.
bool Builder::isNumberExpression(Expr* aExpr) {
    return dynamic_cast<OneNumberE*>(aExpr) || (dynamic_cast<OpE*>(aExpr) && typeid(*aExpr) != typeid(OpE));
}

// Turns the right kind, known only while building, into a template argument. There are no cases
// for the Dbl, Sgl and Cur slots: the kind comes from rightRead(), not numRead(), and one without
// a case is read as Other.
template <NumRead L>
ExprPtr Builder::comparisonR(NumRead aRight) {
    switch (aRight) {
    case NumRead::ExtSlot:
        return std::make_unique<NumCompareE<L, NumRead::ExtSlot>>();
    case NumRead::AnySlot:
        return std::make_unique<NumCompareE<L, NumRead::AnySlot>>();
    case NumRead::IntSlot:
        return std::make_unique<NumCompareE<L, NumRead::IntSlot>>();
    case NumRead::IntConst:
        return std::make_unique<NumCompareE<L, NumRead::IntConst>>();
    case NumRead::ExtConst:
        return std::make_unique<NumCompareE<L, NumRead::ExtConst>>();
    default:
        return std::make_unique<NumCompareE<L, NumRead::Other>>();
    }
}

// The first half of the choice, fixing the left kind. Eight kinds on the left and six on the right
// make 48 comparison classes.
ExprPtr Builder::comparisonL(NumRead aLeft, NumRead aRight) {
    switch (aLeft) {
    case NumRead::ExtSlot:
        return comparisonR<NumRead::ExtSlot>(aRight);
    case NumRead::DblSlot:
        return comparisonR<NumRead::DblSlot>(aRight);
    case NumRead::SglSlot:
        return comparisonR<NumRead::SglSlot>(aRight);
    case NumRead::CurSlot:
        return comparisonR<NumRead::CurSlot>(aRight);
    case NumRead::IntSlot:
        return comparisonR<NumRead::IntSlot>(aRight);
    case NumRead::IntConst:
        return comparisonR<NumRead::IntConst>(aRight);
    case NumRead::ExtConst:
        return comparisonR<NumRead::ExtConst>(aRight);
    default:
        return comparisonR<NumRead::Other>(aRight);
    }
}

// Tells how an operand's number is to be read. The operand's number is an index into the form's
// kinds and widths for a slot, and the value itself for an Integer constant.
NumRead Builder::numRead(const Operand& aOperand, Leaf aLeaf) const {
    switch (aLeaf) {
    case Leaf::Slot: {
        const K kind = m_form.kinds[size_t(aOperand.number)];
        // A slot without a number gives Other, the same answer as for an expression, so callers
        // have to compare it with the leaf to notice.
        if (kind != K::Ext)
            return kind == K::Int ? NumRead::IntSlot : NumRead::Other;
        switch (m_form.widths[size_t(aOperand.number)]) {
        case W::Dbl:
            return NumRead::DblSlot;
        case W::Sgl:
            return NumRead::SglSlot;
        case W::Cur:
            return NumRead::CurSlot;
        default:
            return NumRead::ExtSlot;
        }
    }
    case Leaf::IntConst:
        return NumRead::IntConst;
    case Leaf::ExtConst:
        return NumRead::ExtConst;
    default:
        return NumRead::Other;
    }
}

ExprPtr Builder::typedNumeric(OpE& aOperator) {
    const NumRead left = numRead(aOperator.left, aOperator.leftLeaf);
    const NumRead right = rightRead(aOperator.right, aOperator.rightLeaf);
    // A slot of another kind is read by the general operator; so is a constant divisor of
    // 0 or an infinity, which is checked when the operator runs.
    if (left == NumRead::Other && aOperator.leftLeaf != Leaf::Other)
        return nullptr;
    if (right == NumRead::Other && aOperator.rightLeaf != Leaf::Other)
        return nullptr;
    // Only / with a constant on the right is checked here; the constant is read without a frame,
    // as it needs none.
    if (aOperator.op() == TraTokenType::ttSlash &&
        (right == NumRead::IntConst || right == NumRead::ExtConst)) {
        const long double divisor = OpE::leafNum(aOperator.right, aOperator.rightLeaf, nullptr);
        if (divisor == 0 || !std::isfinite(divisor))
            return nullptr;
    }
    switch (aOperator.op()) {
    case TraTokenType::ttPlus:
        return typedNumericL<TraTokenType::ttPlus>(aOperator, left, right);
    case TraTokenType::ttMinus:
        return typedNumericL<TraTokenType::ttMinus>(aOperator, left, right);
    case TraTokenType::ttStar:
        return typedNumericL<TraTokenType::ttStar>(aOperator, left, right);
    case TraTokenType::ttDiv:
        return typedNumericL<TraTokenType::ttDiv>(aOperator, left, right);
    case TraTokenType::ttMod:
        return typedNumericL<TraTokenType::ttMod>(aOperator, left, right);
    // The default stands for /, which holds because operatorNode() calls this only for operators
    // that isTypedNumeric() accepts.
    default:
        return typedNumericL<TraTokenType::ttSlash>(aOperator, left, right);
    }
}

// Fixes the left kind after the operator, as comparisonL() does for comparisons. With six
// operators the same 48 pairs make 288 classes.
template <TraTokenType Op>
ExprPtr Builder::typedNumericL(OpE& aOperator, NumRead aLeft, NumRead aRight) {
    switch (aLeft) {
    case NumRead::ExtSlot:
        return typedNumericR<Op, NumRead::ExtSlot>(aOperator, aRight);
    case NumRead::DblSlot:
        return typedNumericR<Op, NumRead::DblSlot>(aOperator, aRight);
    case NumRead::SglSlot:
        return typedNumericR<Op, NumRead::SglSlot>(aOperator, aRight);
    case NumRead::CurSlot:
        return typedNumericR<Op, NumRead::CurSlot>(aOperator, aRight);
    case NumRead::IntSlot:
        return typedNumericR<Op, NumRead::IntSlot>(aOperator, aRight);
    case NumRead::IntConst:
        return typedNumericR<Op, NumRead::IntConst>(aOperator, aRight);
    case NumRead::ExtConst:
        return typedNumericR<Op, NumRead::ExtConst>(aOperator, aRight);
    default:
        return typedNumericR<Op, NumRead::Other>(aOperator, aRight);
    }
}

// The last step of the choice: operator and both kinds are fixed now, and made() builds that
// class.
template <TraTokenType Op, NumRead L>
ExprPtr Builder::typedNumericR(OpE& aOperator, NumRead aRight) {
    switch (aRight) {
    case NumRead::ExtSlot:
        return made<NumOpE<Op, L, NumRead::ExtSlot>>(aOperator);
    case NumRead::AnySlot:
        return made<NumOpE<Op, L, NumRead::AnySlot>>(aOperator);
    case NumRead::IntSlot:
        return made<NumOpE<Op, L, NumRead::IntSlot>>(aOperator);
    case NumRead::IntConst:
        return made<NumOpE<Op, L, NumRead::IntConst>>(aOperator);
    case NumRead::ExtConst:
        return made<NumOpE<Op, L, NumRead::ExtConst>>(aOperator);
    default:
        return made<NumOpE<Op, L, NumRead::Other>>(aOperator);
    }
}

// The typed evaluator adopts the contents of the general operator, so aOperator has to be complete
// before this and is not used by the callers afterwards.
template <class Typed>
ExprPtr Builder::made(OpE& aOperator) {
    auto typed = std::make_unique<Typed>();
    typed->adopt(aOperator);
    return typed;
}

// Serves operators that are not pure, where at least one operand is an expression. Both operands
// must be Integers by the tree's own data type, since the evaluator alone does not tell.
ExprPtr Builder::integerOperator(OpE& aOperator, const TraExpression* aNode) {
    const TraTokenType op = aOperator.op();
    if (op != TraTokenType::ttPlus && op != TraTokenType::ttMinus && op != TraTokenType::ttStar &&
        op != TraTokenType::ttDiv && op != TraTokenType::ttMod)
        return nullptr;
    const auto reading = [this](const Operand& aOperand, Leaf aLeaf, const TraValue* aTree, IntRead& aOut) {
        // A missing operand has no tree node and is refused here, so the evaluator of nothing
        // never reaches the Integer operators.
        if (!aTree || aTree->DataType() != TraDataType::daInteger)
            return false;
        switch (aLeaf) {
        case Leaf::Slot:
            aOut = IntRead::Slot;
            return m_form.kinds[size_t(aOperand.number)] == K::Int;
        case Leaf::IntConst:
            aOut = IntRead::Const;
            return true;
        case Leaf::Other:
            aOut = IntRead::Other;
            return true;
        default:
            return false;
        }
    };
    IntRead left = IntRead::Other, right = IntRead::Other;
    if (!reading(aOperator.left, aOperator.leftLeaf, aNode->Value1(), left) ||
        !reading(aOperator.right, aOperator.rightLeaf, aNode->Value2(), right) ||
        (left != IntRead::Other && right != IntRead::Other))
        return nullptr;
    switch (op) {
    case TraTokenType::ttPlus:
        return integerOperatorOf<TraTokenType::ttPlus>(aOperator, left, right);
    case TraTokenType::ttMinus:
        return integerOperatorOf<TraTokenType::ttMinus>(aOperator, left, right);
    case TraTokenType::ttStar:
        return integerOperatorOf<TraTokenType::ttStar>(aOperator, left, right);
    case TraTokenType::ttDiv:
        return integerOperatorOf<TraTokenType::ttDiv>(aOperator, left, right);
    default:
        return integerOperatorOf<TraTokenType::ttMod>(aOperator, left, right);
    }
}

template <TraTokenType Op>
ExprPtr Builder::integerOperatorOf(OpE& aOperator, IntRead aLeft, IntRead aRight) {
    // (One operand at least is an expression: two slots or constants make a pure operator.)
    if (aLeft == IntRead::Slot)
        return made<IntOpE<Op, IntRead::Slot, IntRead::Other>>(aOperator);
    if (aLeft == IntRead::Const)
        return made<IntOpE<Op, IntRead::Const, IntRead::Other>>(aOperator);
    // The left side is an expression here, so the right may be read in any of the three ways.
    // Together with the two cases above that makes five classes for each operator.
    switch (aRight) {
    case IntRead::Slot:
        return made<IntOpE<Op, IntRead::Other, IntRead::Slot>>(aOperator);
    case IntRead::Const:
        return made<IntOpE<Op, IntRead::Other, IntRead::Const>>(aOperator);
    default:
        return made<IntOpE<Op, IntRead::Other, IntRead::Other>>(aOperator);
    }
}

// This list must match the cases of typedNumeric(), whose default would build a / for any operator
// added only here.
bool Builder::isTypedNumeric(TraTokenType op) {
    return op == TraTokenType::ttPlus || op == TraTokenType::ttMinus || op == TraTokenType::ttStar ||
           op == TraTokenType::ttSlash || op == TraTokenType::ttDiv || op == TraTokenType::ttMod;
}

// Strips expressions that merely wrap one value, however many lie around it: ((5)) gives the node
// of the 5. A wrapper that also has a second value is returned as it is, and an empty one gives
// null.
TraValue* Builder::unwrapped(TraValue* aNode) {
    while (aNode && typeid(*aNode) == typeid(TraExpression) &&
           static_cast<TraExpression*>(aNode)->Operator == TraTokenType::ttUnknown &&
           !static_cast<TraExpression*>(aNode)->Value2())
        aNode = static_cast<TraExpression*>(aNode)->Value1();
    return aNode;
}

}  // namespace slotbuild
}  // namespace script
