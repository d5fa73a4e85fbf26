/*
 * Compiles a script's expressions and statements into a tree of operator nodes and runs that tree.
 * Compile reads tokens with two stacks, one of operands and one of waiting operators, and hangs
 * the finished tree on its own node: as the right operand of an assignment, otherwise as the left.
 * Execute then runs the right operand before the left and lets the left value do the operation. A
 * node either owns an operand as a child or merely refers to it and is told when it is freed. Long
 * chains of operators are freed and run by loops, so their length costs no stack.
 */
#include "report/script/expression.h"
#include "report/script/members.h"

#include "report/model/report_utils.h"
#include "report/script/calls.h"
#include "report/script/errors.h"
#include "report/script/tokens.h"
#include "report/script/program.h"
#include "report/script/stack_room.h"
#include "report/script/values.h"

#include <typeinfo>
#include <vector>

namespace {

bool inSet(TraDataType t, std::initializer_list<TraDataType> set) {
    for (TraDataType s : set)
        if (s == t)
            return true;
    return false;
}

/// 3 unary, 2 multiplicative, 1 additive and relational, 0 not an operator.
int precedence(TraTokenType op) {
    // Relational operators share level 1 with plus and minus, and "and" binds tighter than both.
    // So a = b + c groups as (a = b) + c, and a = b and c = d groups as (a = (b and c)) = d;
    // scripts need parentheses for the other reading.
    switch (op) {
    case TraTokenType::ttUnaryPlus:
    case TraTokenType::ttUnaryMinus:
    case TraTokenType::ttNot:
        return 3;
    case TraTokenType::ttStar:
    case TraTokenType::ttSlash:
    case TraTokenType::ttDiv:
    case TraTokenType::ttMod:
    case TraTokenType::ttAnd:
        return 2;
    case TraTokenType::ttPlus:
    case TraTokenType::ttMinus:
    case TraTokenType::ttOr:
    case TraTokenType::ttEqual:
    case TraTokenType::ttNe:
    case TraTokenType::ttLt:
    case TraTokenType::ttGt:
    case TraTokenType::ttLe:
    case TraTokenType::ttGe:
    case TraTokenType::ttIs:
        return 1;
    default:
        return 0;
    }
}

// Plus and minus appear both here and among the binary operators. Which one is meant depends on
// the parser's state: where an operand is due they are signs.
const TraTokenTypes kOperandStarters{TraTokenType::ttIdentifier, TraTokenType::ttNumber, TraTokenType::ttString,
                                     TraTokenType::ttType,       TraTokenType::ttLParen, TraTokenType::ttMinus,
                                     TraTokenType::ttPlus,       TraTokenType::ttNot};
const TraTokenTypes kStatementStarters{TraTokenType::ttIdentifier, TraTokenType::ttType};
const TraTokenTypes kBinaryOperators{TraTokenType::ttStar,  TraTokenType::ttMinus, TraTokenType::ttPlus,
                                     TraTokenType::ttEqual, TraTokenType::ttLt,    TraTokenType::ttGt,
                                     TraTokenType::ttSlash, TraTokenType::ttLe,    TraTokenType::ttGe,
                                     TraTokenType::ttNe,    TraTokenType::ttAnd,   TraTokenType::ttDiv,
                                     TraTokenType::ttIs,    TraTokenType::ttMod,   TraTokenType::ttOr};

/// An operand on the builder's stack.
struct Operand {
    // Owns the node or only refers to it, so an operand must be moved off the stack, never used
    // twice.
    script::FoundValue value;
    bool isNode = false;  ///< an expression node the builder made
    int depth = 0;        ///< operator nodes above the deepest leaf
};

/// An operator (or an open parenthesis) on the builder's stack.
struct PendingOperator {
    TraTokenType kind = TraTokenType::ttUnknown;  ///< ttLParen marks a group
    TraToken* token = nullptr;
};

}  // namespace

// Looks through nodes that only hold one operand and returns what is inside, with aHolder the
// innermost such node. For a node holding a node holding x it returns x and the second node. The
// result is null when aNode is no such holder or when a node on the way has an operator or a
// second operand. The exact type test keeps derived classes from being opened.
TraValue* LoneOperand(TraValue* aNode, TraExpression*& aHolder) {
    aHolder = nullptr;
    while (aNode && typeid(*aNode) == typeid(TraExpression)) {
        auto* e = static_cast<TraExpression*>(aNode);
        if (e->Operator != TraTokenType::ttUnknown || e->Value2()) {
            aHolder = nullptr;
            return nullptr;
        }
        aHolder = e;
        aNode = e->Value1();
    }
    return aHolder ? aNode : nullptr;
}

// The test is symmetric but not transitive: an Integer goes with an Enum and with a Double, yet an
// Enum does not go with a Double. An unknown type goes with everything, so it postpones the
// decision to run time. A Variant goes with everything except a method.
bool TypesCompatible(TraDataType aType1, TraDataType aType2) {
    using D = TraDataType;
    if (aType1 == D::daUnknown || aType2 == D::daUnknown || aType1 == aType2)
        return true;
    const auto both = [&](std::initializer_list<D> set) { return inSet(aType1, set) && inSet(aType2, set); };
    if (both({D::daObject, D::daClass}) || both({D::daInteger, D::daObject, D::daClass}) ||
        both({D::daInteger, D::daEnum}) ||
        both({D::daInteger, D::daSingle, D::daDouble, D::daExtended, D::daCurrency, D::daDateTime, D::daDate,
              D::daTime}) ||
        both({D::daChar, D::daString}))
        return true;
    if (aType1 == D::daVariant && aType2 != D::daMethod)
        return true;
    if (aType2 == D::daVariant && aType1 != D::daMethod)
        return true;
    return false;
}

// Compile uses this to refuse an assignment. A read-only parameter that is the program's own copy
// does not count, and neither does a null node.
bool IsConstParameter(const TraValue* aNode) {
    auto* variable = dynamic_cast<const TraVariableValue*>(aNode);
    return variable && variable->ChildType() == 13 && variable->IsReadOnly && !variable->IsOwnCopy;
}

// Gives back its argument untouched unless it is a variable whose value is an object resolver. In
// that case the caller gets a separate copy that it owns, linked to the variable through
// AddNotify; the variable's own value stays where it is.
script::FoundValue ObjectValueOfVariable(script::FoundValue aNode) {
    auto* variable = dynamic_cast<TraVariableValue*>(aNode.node);
    if (!variable || !variable->Value())
        return aNode;
    auto* resolver = dynamic_cast<TraObjectResolver*>(variable->Value());
    if (!resolver)
        return aNode;
    std::unique_ptr<TraValue> copy = resolver->CreateSame();
    copy->CopyFrom(*resolver);
    // The copy has no role until it is given one: setOperand puts 11 or 12 here when it takes
    // ownership.
    copy->SetChildType(0);
    copy->IsReference = false;
    copy->AddNotify(variable);
    return script::FoundValue::Owned(std::move(copy));
}

TraExpression::~TraExpression() {
    // A long chain of operators hangs on the left operands: free it one node after another
    // instead of by as many nested destructor calls.
    std::unique_ptr<TraRelative> chain;
    // Only an operand this node owns may be taken; one it merely refers to belongs to another node
    // and must survive.
    if (m_value1 && m_value1->Parent() == this && typeid(*m_value1) == typeid(TraExpression))
        chain = Take(m_value1);
    while (chain) {
        auto* e = static_cast<TraExpression*>(chain.get());
        std::unique_ptr<TraRelative> next;
        // The next link is detached before the current one is freed, so the destructor run by the
        // reset finds no left expression to descend into. Right operands are still freed by nested
        // calls, but Compile bounds the nesting of operators on that side.
        if (e->m_value1 && e->m_value1->Parent() == e && typeid(*e->m_value1) == typeid(TraExpression))
            next = e->Take(e->m_value1);
        chain.reset();
        chain = std::move(next);
    }
    // Unlink from referenced operands (owned ones are freed with the children).
    clearOperand(11);
    clearOperand(12);
}

bool TraExpression::IsUnaryOperator() const {
    return Operator == TraTokenType::ttUnaryPlus || Operator == TraTokenType::ttUnaryMinus ||
           Operator == TraTokenType::ttNot;
}

// Empties one slot, 11 for the left operand and anything else for the right. An owned operand is
// freed; a referenced one is only unlinked and lives on.
void TraExpression::clearOperand(int aRole) {
    TraValue*& slot = aRole == 11 ? m_value1 : m_value2;
    TraValue* old = slot;
    if (!old)
        return;
    if (old->Parent() == this) {
        Take(old).reset();
    } else {
        slot = nullptr;
        RemoveNotify(old);
    }
    slot = nullptr;
}

void TraExpression::setOperand(int aRole, script::FoundValue aValue) {
    clearOperand(aRole);
    // Whether the right result needs copying depends on both operands, so changing either one
    // discards the earlier answer.
    m_rightHeld = kRightUnknown;
    if (!aValue.node)
        return;
    // The role must be set before Add, because AddChild picks the slot by it; without it the node
    // would land among the ordinary children.
    if (aValue.owned) {
        aValue.owned->SetChildType(aRole);
        Add(std::move(aValue.owned));
    } else {
        (aRole == 11 ? m_value1 : m_value2) = aValue.node;
        // The node is not ours and may be freed first. This link brings the Notify call that then
        // clears the slot.
        AddNotify(aValue.node);
    }
}

void TraExpression::SetValue1(script::FoundValue aValue) {
    setOperand(11, std::move(aValue));
}

// A unary node takes no second operand, and an owned value passed here is freed on return.
// Operator therefore has to be set before the operands, as reduce does.
void TraExpression::SetValue2(script::FoundValue aValue) {
    if (IsUnaryOperator())
        return;
    setOperand(12, std::move(aValue));
}

void TraExpression::AddChild(TraRelative* aChild) {
    auto* value = dynamic_cast<TraValue*>(aChild);
    if (value && aChild->ChildType() == 11) {
        m_value1 = value;
        script::ObjectHoldingsChanged();
        return;
    }
    if (value && aChild->ChildType() == 12) {
        m_value2 = value;
        return;
    }
    TraValue::AddChild(aChild);
}

// Only forgets the pointer and frees nothing, so that Take can hand the operand over alive.
int TraExpression::RemoveChild(TraRelative* aChild) {
    if (aChild && aChild == m_value1) {
        m_value1 = nullptr;
        script::ObjectHoldingsChanged();
        return 0;
    }
    if (aChild && aChild == m_value2) {
        m_value2 = nullptr;
        return 0;
    }
    return TraValue::RemoveChild(aChild);
}

void TraExpression::Notify(TraCommunicator* aSender, int aOperation) {
    TraValue::Notify(aSender, aOperation);
    // The sender is already being destroyed, so it is compared by address and not used. Both slots
    // are tested, since one node may be referred to from both.
    if (aOperation == script::kOpFreeing) {
        if (aSender == m_value1) {
            m_value1 = nullptr;
            script::ObjectHoldingsChanged();
        }
        if (aSender == m_value2)
            m_value2 = nullptr;
    }
}

int TraExpression::ChildCount() const {
    return TraValue::ChildCount() + (m_value1 ? 1 : 0) + (m_value2 ? 1 : 0);
}

// Ordinary children come first, then the left operand, then the right. With two ordinary children
// and both operands, index 2 is the left and 3 the right; with no left operand, index 2 is the
// right. The index must be below ChildCount().
TraRelative* TraExpression::Children(int aIndex) const {
    const int plain = TraValue::ChildCount();
    if (aIndex < plain)
        return TraValue::Children(aIndex);
    if (aIndex == plain && m_value1)
        return m_value1;
    return m_value2;
}

QString TraExpression::GetText() const {
    return (AllowAssignment ? QStringLiteral("Assignment: ") : QString()) +
           ppGetEnumName(EnumTypeOf(ReturnDataType), int(ReturnDataType));
}

// Once built, a node answers from the stored type. Otherwise the operator decides: comparisons and
// logical operators give Boolean whatever their operands are, and arithmetic takes the type of the
// left operand, asking down the left side until a node knows.
TraDataType TraExpression::DataType() const {
    if (m_builtType != kNoBuiltType)
        return TraDataType(m_builtType);
    if (script::IsRelational(Operator) || Operator == TraTokenType::ttAnd || Operator == TraTokenType::ttOr ||
        Operator == TraTokenType::ttNot)
        return TraDataType::daBoolean;
    if (m_value1)
        return m_value1->DataType();
    if (m_value2)
        return m_value2->DataType();
    return TraDataType::daUnknown;
}

// Reads from aToken up to one of EndTokens, which is left for the caller to read. Errors are
// recorded in aProgram and end the work; the operands on the stacks are then freed with them. A
// node with nothing to read stays empty without an error.
void TraExpression::Compile(TraProgram& aProgram, TraToken* aToken) {
    SetPosition(aToken);
    // An argument is an expression compiled inside another: calls nested inside each other's
    // arguments are as deep as the compiler's own recursion, which must not run out of stack.
    if (aProgram.ExpressionDepth >= script::kMaxNesting || script::StackRoomLow()) {
        aProgram.AddSyntaxError(aToken, {}, script::kNestedTooDeeply);
        return;
    }
    // Counts the level down again on every way out of this long function, exceptions included.
    struct Level {
        int& depth;
        explicit Level(int& aDepth) : depth(aDepth) { ++depth; }
        ~Level() { --depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
    } level(aProgram.ExpressionDepth);
    // Steps back so that the loop reads aToken itself as its first token.
    aProgram.PreviousToken();
    const int startIndex = aProgram.TokenIndex;  ///< aToken's
    // What may come next. Statement wants the name of a target or a routine, AfterTarget wants
    // ":=", and AfterCall accepts nothing but an end token. Operand and Operator alternate while
    // an expression is read.
    enum class Expect { Statement, Operand, Operator, AfterTarget, AfterCall };
    Expect expect = AllowAssignment ? Expect::Statement : Expect::Operand;
    int ParenDepth = 0;  // groups open
    std::vector<Operand> operands;
    std::vector<PendingOperator> operators;
    TraToken* previous = aToken;
    TraToken* last = aToken;
    const TraTokenTypes endTokens = EndTokens;  // read once: kept beside the node

    // Builds the node of the operator on top of the stack from its operands.
    const auto reduce = [&]() -> bool {
        // Returns false when an operand is missing or an error was recorded. A missing operand is
        // not reported here, so the caller must check HasErrors and report it.
        PendingOperator op = operators.back();
        operators.pop_back();
        auto node = std::make_unique<TraExpression>();
        node->AllowAssignment = false;
        node->Operator = op.kind;
        node->SetPosition(op.token);
        int depth = 0;
        if (precedence(op.kind) == 3) {
            if (operands.empty())
                return false;
            depth = operands.back().depth + 1;
            node->SetValue1(std::move(operands.back().value));
            operands.pop_back();
        } else {
            if (operands.size() < 2)
                return false;
            // The right operand was pushed last, so it comes off first.
            Operand right = std::move(operands.back());
            operands.pop_back();
            Operand left = std::move(operands.back());
            operands.pop_back();
            // Nesting is depth, not length: the left side of a chain of operators (a + b + c
            // ...) adds no level; an operand that is itself an operation does.
            depth = std::max(left.depth, right.depth + 1);
            // The types are read before the operands are handed over to the node.
            const TraDataType leftType = left.value.node->DataType();
            const TraDataType rightType = right.value.node->DataType();
            node->SetValue1(std::move(left.value));
            node->SetValue2(std::move(right.value));
            if (!TypesCompatible(leftType, rightType)) {
                aProgram.AddSyntaxError(aToken, {}, script::kIncompatibleTypes);
                return false;
            }
        }
        if (depth > script::kMaxNesting) {
            aProgram.AddSyntaxError(op.token, {}, script::kNestedTooDeeply);
            return false;
        }
        node->ReturnDataType = node->DataType();
        // Fixing the type here means that the next operator of a chain gets it at once instead of
        // walking down the whole left side again.
        node->setBuiltType(node->ReturnDataType);
        operands.push_back(Operand{script::FoundValue::Owned(std::move(node)), true, depth});
        return true;
    };
    // A lone operand is held in a node of its own.
    const auto wrap = [&](Operand& operand) {
        // A node made here passes as it is, so ((x)) gets one holder and not two.
        if (operand.isNode)
            return;
        auto node = std::make_unique<TraExpression>();
        node->AllowAssignment = false;
        node->SetPosition(last);
        node->SetValue1(std::move(operand.value));
        node->ReturnDataType = node->DataType();
        node->setBuiltType(node->ReturnDataType);
        operand = Operand{script::FoundValue::Owned(std::move(node)), true, operand.depth + 1};
    };
    const auto AddOperand = [&](script::FoundValue value) {
        operands.push_back(Operand{std::move(value), false});
        expect = Expect::Operator;
    };
    // Places an operator: a unary one waits for its operand; a binary one first builds the
    // nodes of the operators before it that bind at least as tightly (left-associative).
    const auto InsertOperator = [&](TraToken* aOperator, bool aUnary) -> bool {
        // In a - b * c the "*" binds tighter than the waiting "-", so both wait; a following "+"
        // then builds b * c first and the subtraction after it. In -a * b the sign is built before
        // the "*" is placed. An open parenthesis stops the loop, which keeps the operators outside
        // a group out of it.
        const TraTokenType kind = aOperator->TokenType;
        if (!aUnary) {
            const int p = precedence(kind);
            while (!operators.empty() && operators.back().kind != TraTokenType::ttLParen &&
                   precedence(operators.back().kind) >= p) {
                if (!reduce())
                    break;
            }
            if (aProgram.HasErrors())
                return false;
        }
        operators.push_back({kind, aOperator});
        last = aOperator;
        expect = Expect::Operand;
        return true;
    };

    // Whether a member access, "as" or (after a class name) a cast follows.
    const auto startsMember = [&](bool aClassName) {
        // Looks one token ahead and steps back, so the reading position is unchanged for whoever
        // goes on.
        TraToken* t = aProgram.NextToken();
        aProgram.PreviousToken();
        if (!t)
            return false;
        return t->TokenType == TraTokenType::ttPeriod || t->TokenType == TraTokenType::ttLBracket ||
               t->TokenType == TraTokenType::ttAs || (aClassName && t->TokenType == TraTokenType::ttLParen);
    };
    // An operand found by name, with what follows it.
    const auto memberChain = [&](script::FoundValue aFound) -> script::FoundValue {
        auto* cls = dynamic_cast<TraClassValue*>(aFound.node);
        // Only an owned class value without an object name stands for the class itself. For that
        // one a "(" begins a cast; after other operands a "(" does not start a member.
        const bool className = cls && aFound.owned && cls->ObjectName().isEmpty();
        if (!startsMember(className))
            return aFound;  // a variable holding an object is read when the statement runs
        return script::CompileMemberChain(aProgram, std::move(aFound), last);
    };

    bool finished = false;
    TraToken* constTarget = nullptr;  ///< the target's name when it is a const parameter
    std::vector<const TraToken*> held;
    bool foldChain = true;  ///< whether the left part of a long chain may go into the slot form
    while (!finished && !aProgram.HasErrors()) {
        if (aProgram.TokensToRelease()) {
            // A long chain's left part (the lowest operand held, complete) goes into the slot
            // form being built as it is read, its tree freed.
            if (foldChain && !operands.empty() && operands.front().isNode) {
                // Once folding is refused it is not tried again for this expression.
                foldChain = aProgram.FoldChainInto(operands.front().value);
                // Folding may have put a node of another kind in place of the tree. It then no
                // longer counts as one of the builder's nodes, and wrap will give it a holder.
                operands.front().isNode = typeid(*operands.front().value.node) == typeid(TraExpression);
            }
            // A long expression's tokens go as it is read, but for those held here (the
            // inner expressions of its operands are compiled by now).
            held.assign({aToken, previous, last, constTarget});
            // A waiting operator's token is still needed: reduce takes the position of the new
            // node, and of a nesting error, from it.
            for (const PendingOperator& op : operators)
                held.push_back(op.token);
            aProgram.ReleaseTokensInside(startIndex, held);
        }
        TraToken* token = aProgram.NextToken();
        TraTokenTypes expected;
        switch (expect) {
        case Expect::Statement:
            expected = kStatementStarters;
            break;
        case Expect::Operand:
            expected = kOperandStarters;
            break;
        case Expect::Operator:
            expected = kBinaryOperators;
            // A ")" is acceptable only while a group is open; otherwise it must be one of the end
            // tokens.
            if (ParenDepth > 0)
                expected += TraTokenType::ttRParen;
            break;
        case Expect::AfterTarget:
            expected = TraTokenTypes{TraTokenType::ttColonEqual};
            break;
        // The set stays empty, so after a finished call CheckToken is given only the end tokens.
        case Expect::AfterCall:
            break;
        }
        // Tested ahead of CheckToken so that a stray ")" gets its own message instead of the
        // general one about an expected token.
        if (token && token->TokenType == TraTokenType::ttRParen && expect == Expect::Operator && ParenDepth == 0 &&
            !endTokens.Contains(TraTokenType::ttRParen)) {
            // A ")" that closes no group.
            aProgram.AddSyntaxError(token, {}, script::kMissingRightParen);
            break;
        }
        if (aProgram.CheckToken(token, previous, script::kExpectedToken, expected + endTokens) || !token)
            break;
        previous = token;
        const TraTokenType kind = token->TokenType;
        const bool operandWanted = expect == Expect::Operand || expect == Expect::Statement;

        if (operandWanted && !expected.Contains(kind) && endTokens.Contains(kind)) {
            // An end token where an operand must come: the expression is incomplete.
            if (expect == Expect::Operand && (Operator == TraTokenType::ttColonEqual || !operators.empty()))
                aProgram.AddSyntaxError(token, kOperandStarters, script::kExpectedToken);
            aProgram.PreviousToken();
            break;
        }
        if (kind == TraTokenType::ttColonEqual) {
            // When the caller itself ends at ":=", the token is put back for it and this node does
            // not become an assignment.
            if (endTokens.Contains(kind) || expect != Expect::AfterTarget) {
                aProgram.PreviousToken();
                break;
            }
            if (constTarget) {
                aProgram.AddSyntaxError(constTarget, {}, script::kConstParameterAssigned);
                break;
            }
            // From here this node is the assignment: the target is already its left operand, and
            // the tree built from the rest becomes its right one.
            Operator = TraTokenType::ttColonEqual;
            expect = Expect::Operand;
            continue;
        }
        if (expect == Expect::Operand && (kind == TraTokenType::ttPlus || kind == TraTokenType::ttMinus ||
                                          kind == TraTokenType::ttNot)) {
            // The token is marked first because InsertOperator takes the kind, and with it the
            // precedence, from the token. In 2 - -3 the second minus comes this way.
            token->SetUnary(true);
            InsertOperator(token, true);
            continue;
        }
        if (expect == Expect::Operator && kBinaryOperators.Contains(kind)) {
            if (!InsertOperator(token, false))
                break;
            continue;
        }
        if (kind == TraTokenType::ttLParen && expect == Expect::Operand) {
            ++ParenDepth;
            // The parenthesis waits among the operators as a barrier. The state stays Operand,
            // since a group has to begin with one.
            operators.push_back({TraTokenType::ttLParen, token});
            last = token;
            continue;
        }
        if (kind == TraTokenType::ttRParen && expect == Expect::Operator) {
            if (ParenDepth == 0) {
                if (endTokens.Contains(kind)) {
                    aProgram.PreviousToken();
                    break;
                }
                aProgram.AddSyntaxError(token, {}, script::kMissingRightParen);
                break;
            }
            // Builds everything inside the group, down to its "(", so that the group counts as a
            // single operand for the operators around it.
            while (!operators.empty() && operators.back().kind != TraTokenType::ttLParen)
                if (!reduce())
                    break;
            if (aProgram.HasErrors())
                break;
            operators.pop_back();  // the group's "("
            --ParenDepth;
            wrap(operands.back());
            last = token;
            if (startsMember(false)) {
                operands.back().value = script::CompileMemberChain(aProgram, std::move(operands.back().value), last);
                // The member now stands on the stack in place of the group's node, so wrap has to
                // give it a holder if it ends up alone.
                operands.back().isNode = false;
            }
            continue;
        }
        if ((kind == TraTokenType::ttNumber || kind == TraTokenType::ttString) && expect == Expect::Operand) {
            std::unique_ptr<TraValue> literal = aProgram.CreateLiteralValue(token);
            if (!literal) {
                aProgram.AddSyntaxError(aToken, expected, script::kExpectedToken);
                break;
            }
            literal->SetPosition(token);
            last = token;
            AddOperand(script::FoundValue::Owned(std::move(literal)));
            continue;
        }
        if ((kind == TraTokenType::ttIdentifier || kind == TraTokenType::ttType) && expect == Expect::Statement &&
            !m_value1) {
            // Variables are searched before programs, so a variable hides a program of the same
            // name at the start of a statement.
            script::FoundValue target = aProgram.FindVariable(token->Text());
            last = token;
            if (target) {
                target = memberChain(std::move(target));
                if (aProgram.HasErrors())
                    break;
                auto* member = dynamic_cast<TraPropertyValue*>(target.node);
                // A method that is not an array has already been called by its name and cannot be
                // assigned to, so only an end token may follow.
                const bool call = member && member->IsMethod && !member->IsArray;
                if (IsConstParameter(target.node))
                    constTarget = token;
                // The target's type is kept here and checked against the right side once that has
                // been built.
                ReturnDataType = target.node->DataType();
                SetValue1(std::move(target));
                expect = call ? Expect::AfterCall : Expect::AfterTarget;
                continue;
            }
            if (script::FoundValue call = aProgram.FindProgram(token->Text())) {
                TraValue* node = call.node;
                node->Compile(aProgram, token);  // the argument list
                if (aProgram.HasErrors())
                    break;
                if (startsMember(false)) {
                    // A member of the function's result: written (Lab(2).Caption := 'x') or
                    // called (Lab(2).Font.Assign(F)) as a variable's member is.
                    script::FoundValue target = script::CompileMemberChain(aProgram, std::move(call), last);
                    if (aProgram.HasErrors())
                        break;
                    auto* member = dynamic_cast<TraPropertyValue*>(target.node);
                    const bool method = member && member->IsMethod && !member->IsArray;
                    ReturnDataType = target.node->DataType();
                    SetValue1(std::move(target));
                    expect = method ? Expect::AfterCall : Expect::AfterTarget;
                    continue;
                }
                SetValue1(std::move(call));
                expect = Expect::AfterCall;
                continue;
            }
            aProgram.AddSyntaxError(token, {},
                                    kind == TraTokenType::ttType ? script::kNotTypeIdentifier
                                                                 : script::kUndeclaredIdentifier);
            break;
        }
        if ((kind == TraTokenType::ttIdentifier || kind == TraTokenType::ttType) && expect == Expect::Operand) {
            script::FoundValue found = aProgram.FindIdentifier(token->Text());
            // A call is left alone at this point: its argument list comes first in the text and
            // must be compiled before any member of its result.
            if (found && !dynamic_cast<TraProgramCallValue*>(found.node))
                found = memberChain(std::move(found));
            if (aProgram.HasErrors())
                break;
            if (!found) {
                if (kind == TraTokenType::ttType)
                    aProgram.AddSyntaxError(aToken, {}, script::kNotTypeIdentifier);
                else
                    aProgram.AddSyntaxError(token, {}, script::kUndeclaredIdentifier);
                break;
            }
            if (found.owned)
                found.owned->SetPosition(token);
            last = token;
            // The plain pointer stays good after the move below, which passes on ownership but
            // leaves the node in place.
            TraValue* node = found.node;
            AddOperand(std::move(found));
            // A property node can be a call node as well; it is excluded here so that its Compile
            // is not run for an argument list.
            if (dynamic_cast<TraProgramCallValue*>(node) && !dynamic_cast<TraPropertyValue*>(node)) {
                node->Compile(aProgram, token);  // the argument list
                if (aProgram.HasErrors())
                    break;
                if (startsMember(false))
                    operands.back().value = script::CompileMemberChain(aProgram, std::move(operands.back().value), last);
            }
            continue;
        }
        // The expression is complete as far as its tokens go. A group still open, as in (a + b
        // followed by an end token, is found afterwards among the waiting operators.
        if (endTokens.Contains(kind)) {
            aProgram.PreviousToken();
            finished = true;
            continue;
        }
        aProgram.AddSyntaxError(token, {}, script::kUnexpectedToken);
    }
    if (aProgram.HasErrors())
        return;

    // Finish the tree.
    while (!operators.empty()) {
        if (operators.back().kind == TraTokenType::ttLParen) {
            TraToken* at = aProgram.NextToken();
            aProgram.PreviousToken();
            aProgram.AddSyntaxError(at ? at : last, {}, script::kMissingRightParen);
            return;
        }
        // A false result without a recorded error means that the last operator lacks an operand.
        if (!reduce()) {
            if (!aProgram.HasErrors())
                aProgram.AddSyntaxError(last, kOperandStarters, script::kExpectedToken);
            return;
        }
    }
    // No tree was built. A statement that only calls a routine also leaves here, its call being
    // the left operand already.
    if (operands.empty())
        return;
    Operand root = std::move(operands.back());
    wrap(root);
    // For an assignment ReturnDataType is the target's type; otherwise it is whatever the node was
    // given before compiling, and an unknown type accepts every result.
    if (!TypesCompatible(root.value.node->DataType(), ReturnDataType)) {
        aProgram.AddSyntaxError(aToken, {}, script::kIncompatibleTypes);
        return;
    }
    if (Operator == TraTokenType::ttColonEqual)
        SetValue2(std::move(root.value));
    else
        SetValue1(std::move(root.value));
}

namespace {

/// Whether a node's value is the result its call node keeps (a built-in routine's or a
/// member's; a program call already gives a copy), itself or as a group's lone operand.
bool isHeldResult(TraValue* aNode) {
    TraExpression* holder = nullptr;
    if (TraValue* lone = LoneOperand(aNode, holder))
        aNode = lone;
    return aNode && dynamic_cast<TraProgramCallValue*>(aNode) && !dynamic_cast<TraOrvelProgramCallValue*>(aNode);
}

}  // namespace

// Walks the owned nodes with a list of its own instead of recursion, so a long chain costs no
// stack. Operands that are only referred to are not entered. The root must not be null.
bool CallsProgram(TraRelative* aRoot) {
    std::vector<TraRelative*> todo{aRoot};
    while (!todo.empty()) {
        TraRelative* node = todo.back();
        todo.pop_back();
        if (dynamic_cast<TraOrvelProgramCallValue*>(node))
            return true;
        for (int i = 0; i < node->OwnedCount(); ++i)
            todo.push_back(node->Owned(i));
    }
    return false;
}

// The right operand runs first, and its result may live inside its call node. If the left side
// then calls a program, that program can come back to this same expression and overwrite the
// result, so Execute copies it first. The answer is worked out once, because the search goes
// through the whole left side.
bool TraExpression::keepsRight() {
    if (m_rightHeld == kRightUnknown)
        m_rightHeld = m_value1 && m_value2 && isHeldResult(m_value2) && CallsProgram(m_value1) ? 1 : 0;
    return m_rightHeld == 1;
}

// True for binary operators only. Assignments, signs, "not" and nodes that merely hold an operand
// are no links and end a chain.
bool TraExpression::IsChainLink() const {
    return precedence(Operator) == 1 || precedence(Operator) == 2;
}

TraValue* TraExpression::executeChain() {
    // The operators of the left spine, from this node down; the tree's order is kept: each
    // node's right operand runs before its left side, so the rights run from the top down,
    // then the lowest left operand, then the operators apply from the bottom up.
    std::vector<TraExpression*> spine;
    // For a + b + c the spine is the node adding c, then the node adding b; the lowest left
    // operand is a.
    for (TraExpression* e = this;;) {
        spine.push_back(e);
        TraValue* left = e->m_value1;
        if (!left || typeid(*left) != typeid(TraExpression) || !static_cast<TraExpression*>(left)->IsChainLink())
            break;
        e = static_cast<TraExpression*>(left);
    }
    std::vector<TraValue*> rights(spine.size(), nullptr);
    if (m_rightHeld == kRightUnknown) {
        // Whether each right operand is to be copied (keepsRight), found from the bottom up
        // in one pass: what runs after a right operand is everything below it.
        bool below = spine.back()->m_value1 && CallsProgram(spine.back()->m_value1);
        for (size_t i = spine.size(); i-- > 0;) {
            TraExpression* link = spine[i];
            if (link->m_rightHeld == kRightUnknown)
                link->m_rightHeld = below && link->m_value2 && isHeldResult(link->m_value2) ? 1 : 0;
            // Added after the link's own decision, because its right operand matters only to the
            // links above, whose rights run earlier. Asking keepsRight at each link would search
            // the same lower nodes again and again.
            below = below || (link->m_value2 && CallsProgram(link->m_value2));
        }
    }
    // Follows the link being worked on, so that a failure without a place gets the position that
    // the recursive run would give it.
    size_t at = 0;
    try {
        for (; at < spine.size(); ++at) {
            rights[at] = spine[at]->m_value2 ? spine[at]->m_value2->Execute() : nullptr;
            // Copied at once, before the rights further down run, since any of them may call a
            // program.
            if (rights[at] && spine[at]->m_rightHeld == 1)
                rights[at] = script::CopyToTemp(rights[at]);
        }
        at = spine.size() - 1;
        TraValue* value = spine[at]->m_value1 ? spine[at]->m_value1->Execute() : nullptr;
        // With a + b + c the value starts as a; the lower link adds b, then the upper one adds c.
        // A null value at any point ends the chain without a result, as in Execute.
        for (size_t i = spine.size(); i-- > 0;) {
            at = i;
            if (!value)
                return nullptr;
            const TraTokenType op = spine[i]->Operator;
            value = script::IsRelational(op) ? value->Compare(rights[i], op) : value->Operate(rights[i], op);
        }
        return value;
    } catch (EScriptRunError& e) {
        if (!e.HasPosition() && at < spine.size())
            e.SetPosition(spine[at]->LineNo, spine[at]->CharPos);
        throw;
    }
}

TraValue* TraExpression::Execute() {
    if (IsChainLink() && m_value1 && typeid(*m_value1) == typeid(TraExpression)) {
        // A long chain (a + b + c ...) runs by iteration.
        int length = 0;
        // Counting stops one past kShortChain, so even a very long chain is only looked at briefly
        // before the loop version takes over. Shorter chains run by plain recursion.
        for (TraValue* left = m_value1; left && typeid(*left) == typeid(TraExpression) &&
                                        static_cast<TraExpression*>(left)->IsChainLink() && length <= kShortChain;
             left = static_cast<TraExpression*>(left)->m_value1)
            ++length;
        if (length > kShortChain)
            return executeChain();
    }
    try {
        TraValue* right = m_value2 ? m_value2->Execute() : nullptr;
        if (Operator == TraTokenType::ttColonEqual) {
            // An assignment never executes its target; the target receives the value through
            // AssignValue. If the right side gives nothing, the target keeps its value.
            if (right && m_value1)
                m_value1->AssignValue(right);
            return nullptr;
        }
        // The stored 0 is tested first to spare most runs the call. The copy must be made before
        // the left side is executed.
        if (m_rightHeld != 0 && right && keepsRight()) [[unlikely]]
            right = script::CopyToTemp(right);
        TraValue* left = m_value1 ? m_value1->Execute() : nullptr;
        if (!left)
            return nullptr;
        // Must precede the general test further down, because relational operators have a
        // precedence above 0 too.
        if (script::IsRelational(Operator))
            return left->Compare(right, Operator);
        if (IsUnaryOperator())
            return left->Operate(nullptr, Operator);
        if (precedence(Operator) > 0)
            return left->Operate(right, Operator);
        // No operator: the node only holds an operand and passes its value on.
        return left;
    } catch (EScriptRunError& e) {
        // A failure that already has a position came from a node further in, which is the more
        // exact place, so it is kept.
        if (!e.HasPosition())
            e.SetPosition(LineNo, CharPos);
        throw;
    }
}
