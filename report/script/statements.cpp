/*
 * Compiles and runs the branch and loop statements of the script language: if, case, for, while
 * and repeat. Compile reads tokens through the program's cursor and adds child nodes whose child
 * type decides the role (condition, selector, label, bound, else branch) that AddChild files them
 * under; Execute works from those roles and runs the remaining children as the body. Else-if
 * chains and case arms are linked through the else branch and handled by loops, so a long chain
 * does not nest calls. After a nested parse the code checks HasErrors, then steps back and forward
 * once to get a valid "previous" token, as earlier ones may be freed. The closing semicolon of a
 * statement is left on the cursor for the caller.
 */
#include "report/script/statements.h"

#include "report/script/expression.h"
#include "report/script/program.h"
#include "report/script/values.h"

namespace {

const TraTokenTypes kConditionStarters{TraTokenType::ttIdentifier, TraTokenType::ttNumber, TraTokenType::ttString,
                                       TraTokenType::ttLParen,     TraTokenType::ttMinus,  TraTokenType::ttPlus,
                                       TraTokenType::ttNot};

// Makes an expression for a role, not yet compiled. The child type has to be set before the node
// is added, because AddChild chooses the role field by it. Parsing stops at one of aEnd, and the
// caller then reads that token itself.
std::unique_ptr<TraExpression> makeCondition(int aChildType, TraTokenTypes aEnd,
                                             TraDataType aType = TraDataType::daBoolean) {
    auto e = std::make_unique<TraExpression>();
    e->AllowAssignment = false;
    e->ReturnDataType = aType;
    e->EndTokens = aEnd;
    e->SetChildType(aChildType);
    return e;
}

/// Reads the next token and checks it; answers it, or null when compiling must stop.
TraToken* expectToken(TraProgram& aProgram, TraToken*& aPrevious, TraTokenTypes aExpected) {
    TraToken* t = aProgram.NextToken();
    // CheckToken answers true when compiling must stop, hence the inverted look of the test.
    if (aProgram.CheckToken(t, aPrevious, script::kExpectedToken, aExpected) || !t)
        return nullptr;
    // Moves on only after an accepted token; on failure the caller's aPrevious is unchanged.
    aPrevious = t;
    return t;
}

/// expectToken for the first token of an expression (a condition, a selector, a bound) or of
/// the statement after then, else, do or a case arm's colon: a type name starts it wherever an
/// identifier may (a cast, TStringList(O).Sorted := True); errors name the kinds as before.
TraToken* expectOperandStart(TraProgram& aProgram, TraToken*& aPrevious, TraTokenTypes aExpected) {
    TraToken* t = aProgram.NextToken();
    if (aProgram.CheckOperandStart(t, aPrevious, aExpected) || !t)
        return nullptr;
    aPrevious = t;
    return t;
}

/// A simple statement (an assignment or call) as a child of aParent.
void compileSimpleStatement(TraProgram& aProgram, TraStatement* aParent, TraToken* aFirst, TraTokenTypes aEnd) {
    // The node gets no role here, so it lands among the ordinary children that RunBranchStatements
    // runs. It is added before it compiles: the parent owns it from then on, even when compiling
    // fails. Nothing is returned about errors, so a caller with more to parse asks HasErrors.
    auto e = std::make_unique<TraExpression>();
    e->AllowAssignment = true;
    e->EndTokens = aEnd;
    TraExpression* raw = aParent->Add(std::move(e));
    raw->Compile(aProgram, aFirst);
}

/// begin ... end: the statements become children of aParent; the "end" is consumed.
void compileCompound(TraProgram& aProgram, TraStatement* aParent, TraToken*& aPrevious) {
    aProgram.ParseStatementList(aParent, {TraTokenType::ttEnd});
    if (aProgram.HasErrors())
        return;
    // The tokens of a long block are freed as it compiles: the one in front of the cursor
    // is looked at again.
    aPrevious = aProgram.PreviousToken();
    // Undoes the step back, so that expectToken reads the "end" and not the token in front of it.
    aProgram.NextToken();
    expectToken(aProgram, aPrevious, {TraTokenType::ttEnd});
}

/// A variable node under a lone-operand expression (the for loop's control variable).
TraValue* targetOf(TraValue* aNode) {
    auto* e = dynamic_cast<TraExpression*>(aNode);
    while (e && e->Operator == TraTokenType::ttUnknown && e->Value1()) {
        aNode = e->Value1();
        e = dynamic_cast<TraExpression*>(aNode);
    }
    return aNode;
}

}  // namespace

void RunBranchStatements(TraStatement* aParent) {
    // Role children (a condition, labels, an else branch) are not met here, because the AddChild
    // overrides file them without passing them to the base class. Null children and children that
    // are no statements are skipped.
    for (int i = 0; i < aParent->ChildCount(); ++i) {
        TraRelative* child = aParent->Children(i);
        TraStatement* statement = child ? child->AsStatement() : nullptr;
        if (!statement)
            continue;
        // One scope for each statement: it closes before the next one starts, instead of lasting
        // for the whole body.
        script::ThrowAwayScope scope;
        statement->Execute();
    }
}

// Strict about types: only a Boolean, or a Variant that holds one, can be true. A missing
// condition, no value and a value of any other type count as false, which ends a while loop but
// keeps a repeat loop going.
bool IsTrueCondition(TraValue* aCondition) {
    if (!aCondition)
        return false;
    TraValue* value = aCondition->Execute();
    if (value)
        value = value->Evaluate();
    // The tag settles the plain Boolean without a dynamic_cast; the casts below serve values with
    // another tag.
    if (value && value->ValueTag() == TraValue::Tag::Boolean)
        return static_cast<TraBooleanValue*>(value)->Value();
    if (auto* b = dynamic_cast<TraBooleanValue*>(value))
        return b->Value();
    // The type is tested before toBool because toBool converts: a Variant holding the number 1
    // would turn true, but counts as false here.
    if (auto* v = dynamic_cast<TraVariantValue*>(value))
        return v->Value().metaType().id() == QMetaType::Bool && v->Value().toBool();
    return false;
}

// ---- Branches --------------------------------------------------------------------------

TraControlFlow::~TraControlFlow() {
    // Takes the chain apart from the front. Each node's else branch is taken out before the node
    // is destroyed, so its own destructor finds no chain to follow. Otherwise a chain of 10,000
    // else-ifs would nest 10,000 destructor calls.
    std::unique_ptr<TraRelative> chain = m_elseBranch ? Take(m_elseBranch) : nullptr;
    while (chain) {
        auto* flow = dynamic_cast<TraControlFlow*>(chain.get());
        // An else branch that is no control flow node has no successor, so it ends the chain.
        std::unique_ptr<TraRelative> next = flow && flow->m_elseBranch ? flow->Take(flow->m_elseBranch) : nullptr;
        chain.reset();
        chain = std::move(next);
    }
}

// Child type 2 marks the else branch. It is kept out of the ordinary children, or it would run as
// part of the branch it is the alternative to. A second child of this type replaces the first in
// the field.
void TraControlFlow::AddChild(TraRelative* aChild) {
    if (aChild->ChildType() == 2) {
        if (auto* s = dynamic_cast<TraStatement*>(aChild)) {
            m_elseBranch = s;
            return;
        }
    }
    TraStatement::AddChild(aChild);
}

// The counterpart of AddChild: the field is a plain pointer and would dangle if it were not
// cleared when the child leaves. A role child has no index among the ordinary children, so the
// answer for it is 0.
int TraControlFlow::RemoveChild(TraRelative* aChild) {
    if (aChild && aChild == m_elseBranch) {
        m_elseBranch = nullptr;
        return 0;
    }
    return TraStatement::RemoveChild(aChild);
}

void TraControlFlow::parseBranch(TraProgram& aProgram, TraToken* aFirst, TraTokenTypes aEnd, TraTokenTypes aStarters) {
    (void)aStarters;
    // A local copy: what compileCompound stores in it does not reach the caller, which therefore
    // asks the program for the previous token again after this call.
    TraToken* previous = aFirst;
    switch (aFirst->TokenType) {
    case TraTokenType::ttBegin:
        compileCompound(aProgram, this, previous);
        break;
    case TraTokenType::ttIf:
    case TraTokenType::ttCase:
    case TraTokenType::ttFor:
    case TraTokenType::ttRepeat:
    case TraTokenType::ttWhile:
        // Nested control statements go back through the program, which builds a node of their own
        // under this one.
        aProgram.ParseStatement(this, aFirst, aEnd);
        break;
    default:
        // The caller has already checked aFirst against its list of starters, so what is left here
        // begins an assignment or a call.
        compileSimpleStatement(aProgram, this, aFirst, aEnd);
        break;
    }
}

// ---- if --------------------------------------------------------------------------------

void TraIfStatement::AddChild(TraRelative* aChild) {
    // Child type 1 is the condition; the else branch and the ordinary children are left to the
    // base class.
    if (aChild->ChildType() == 1) {
        if (auto* v = dynamic_cast<TraValue*>(aChild)) {
            m_condition = v;
            return;
        }
    }
    TraControlFlow::AddChild(aChild);
}

int TraIfStatement::RemoveChild(TraRelative* aChild) {
    if (aChild && aChild == m_condition) {
        m_condition = nullptr;
        return 0;
    }
    return TraControlFlow::RemoveChild(aChild);
}

void TraIfStatement::compileCondition(TraProgram& aProgram, TraToken* aFirst) {
    // Stops at "then", which compileNode reads afterwards.
    TraExpression* condition = Add(makeCondition(1, {TraTokenType::ttThen}));
    condition->Compile(aProgram, aFirst);
}

void TraIfStatement::Compile(TraProgram& aProgram, TraToken* aToken) {
    // Each round compiles one node and gets the next else node, or null at the end or on an error.
    // "if A then X else if B then Y else Z;" makes three nodes: one for A, one for B, and a last
    // one without a condition for Z.
    TraIfStatement* node = this;
    TraToken* token = aToken;
    while (node)
        node = node->compileNode(aProgram, token, token);
}

// Compiles one link of the chain. aToken is the "if" of the statement, or the "else" that led to
// this node. When another else follows, the new node is answered and aNext is set to that "else";
// otherwise the answer is null and aNext is untouched.
TraIfStatement* TraIfStatement::compileNode(TraProgram& aProgram, TraToken* aToken, TraToken*& aNext) {
    SetPosition(aToken);
    TraToken* previous = aToken;
    bool withCondition = aToken->TokenType == TraTokenType::ttIf;
    if (!withCondition) {
        // An else branch: a simple statement, begin ... end, or an else-if.
        const TraTokenTypes starters = kConditionStarters + TraTokenType::ttBegin + TraTokenType::ttIf;
        TraToken* t = expectOperandStart(aProgram, previous, starters);
        if (!t)
            return nullptr;
        // A plain else: the node gets no condition, which Execute takes as true.
        if (t->TokenType != TraTokenType::ttIf) {
            parseBranch(aProgram, t, {TraTokenType::ttSemiColon, TraTokenType::ttElse}, starters);
            if (aProgram.HasErrors())
                return nullptr;
            previous = aProgram.PreviousToken();  // the branch's tokens may be freed
            aProgram.NextToken();
            // Though the branch's parsing also stops at an "else", only a semicolon is accepted
            // here: a plain else is the last link, so "if A then X else Y else Z" is refused at
            // the second "else".
            if (!expectToken(aProgram, previous, {TraTokenType::ttSemiColon}))
                return nullptr;
            // Puts the semicolon back for the caller.
            aProgram.PreviousToken();
            return nullptr;
        }
        withCondition = true;
        previous = t;
        TraToken* c = expectOperandStart(aProgram, previous, {TraTokenType::ttIdentifier, TraTokenType::ttLParen});
        if (!c)
            return nullptr;
        compileCondition(aProgram, c);
    } else {
        TraToken* c = expectOperandStart(aProgram, previous, kConditionStarters);
        if (!c)
            return nullptr;
        compileCondition(aProgram, c);
    }
    if (aProgram.HasErrors())
        return nullptr;
    previous = aProgram.PreviousToken();
    aProgram.NextToken();
    if (!expectToken(aProgram, previous, {TraTokenType::ttThen}))
        return nullptr;
    const TraTokenTypes branchStarters{TraTokenType::ttIdentifier, TraTokenType::ttCase,   TraTokenType::ttFor,
                                       TraTokenType::ttRepeat,     TraTokenType::ttWhile, TraTokenType::ttIf,
                                       TraTokenType::ttBegin};
    TraToken* b = expectOperandStart(aProgram, previous, branchStarters);
    if (!b)
        return nullptr;
    parseBranch(aProgram, b, {TraTokenType::ttSemiColon, TraTokenType::ttElse}, branchStarters);
    if (aProgram.HasErrors())
        return nullptr;
    previous = aProgram.PreviousToken();
    aProgram.NextToken();
    // A semicolon ends the whole statement; an "else" adds another link to the chain.
    TraToken* t = expectToken(aProgram, previous, {TraTokenType::ttSemiColon, TraTokenType::ttElse});
    if (!t)
        return nullptr;
    if (t->TokenType == TraTokenType::ttSemiColon) {
        aProgram.PreviousToken();
        return nullptr;
    }
    auto elseBranch = std::make_unique<TraIfStatement>();
    // Has to come before Add, which would otherwise file the node as an ordinary child and run it
    // together with the "then" branch.
    elseBranch->SetChildType(2);
    aNext = t;
    return Add(std::move(elseBranch));
}

// Runs the first branch whose condition is true and answers no value. When no condition is true
// and the chain has no plain else, nothing runs.
TraValue* TraIfStatement::Execute() {
    // An else-if chain runs by iteration.
    for (TraIfStatement* node = this;;) {
        bool take = true;
        // A node without a condition is the plain else at the end of the chain, so take stays
        // true.
        if (node->m_condition) {
            // Closes before the branch runs, so the condition's scope does not stay open during
            // the branch.
            script::ThrowAwayScope scope;
            take = IsTrueCondition(node->m_condition);
        }
        if (take) {
            RunBranchStatements(node);
            return nullptr;
        }
        TraStatement* other = node->ElseBranch();
        if (!other)
            return nullptr;
        auto* next = dynamic_cast<TraIfStatement*>(other);
        // An else branch of another kind is run whole and ends the chain.
        if (!next) {
            other->Execute();
            return nullptr;
        }
        node = next;
    }
}

// ---- case ------------------------------------------------------------------------------

void TraCaseStatement::AddChild(TraRelative* aChild) {
    // Child type 6 is the selector and 7 a label. Labels are kept in the order they were added,
    // which MatchArm relies on when it looks for the "else" marker in the last place.
    auto* value = dynamic_cast<TraValue*>(aChild);
    if (value && aChild->ChildType() == 6) {
        m_selector = value;
        return;
    }
    if (value && aChild->ChildType() == 7) {
        m_labels.push_back(value);
        return;
    }
    TraControlFlow::AddChild(aChild);
}

int TraCaseStatement::RemoveChild(TraRelative* aChild) {
    if (aChild && aChild == m_selector) {
        m_selector = nullptr;
        return 0;
    }
    auto it = std::find(m_labels.begin(), m_labels.end(), aChild);
    if (it != m_labels.end()) {
        m_labels.erase(it);
        return 0;
    }
    return TraControlFlow::RemoveChild(aChild);
}

// Reads the labels of one arm up to and including the colon; aFirst has already been read. "1,
// 3..5, 'a':" files three labels: the 1, one range and one Char. Answers false after an error, and
// labels added before it stay in the node.
bool TraCaseStatement::ParseLabels(TraProgram& aProgram, TraToken* aFirst) {
    TraToken* previous = aFirst;
    TraToken* t = aFirst;
    const TraTokenTypes valueStarters{TraTokenType::ttNumber, TraTokenType::ttIdentifier, TraTokenType::ttString};
    // Makes the label value of a token; null after an error. A string label is a Char
    // literal ('a'); a longer string is no label.
    const auto labelValue = [&](TraToken* token) -> script::FoundValue {
        if (token->TokenType == TraTokenType::ttString) {
            // Counted in code points, not UTF-16 units, so a character that takes a surrogate pair
            // is still one Char. An empty string is refused like a longer one.
            const QList<uint> code = token->Text().toUcs4();
            if (code.size() != 1) {
                aProgram.AddSyntaxError(token, {}, script::kUnexpectedToken);
                return {};
            }
            return script::FoundValue::Owned(std::make_unique<TraCharValue>(char32_t(code.first())));
        }
        if (token->TokenType == TraTokenType::ttNumber)
            return script::FoundValue::Owned(aProgram.CreateLiteralValue(token));
        // A name is looked up while compiling, so the label must already be known then.
        script::FoundValue found = aProgram.FindIdentifier(token->Text());
        if (!found)
            aProgram.AddSyntaxError(token, {}, script::kUnexpectedToken);
        return found;
    };
    // Owns a label value: a node found by name elsewhere is copied.
    const auto own = [](script::FoundValue value) -> std::unique_ptr<TraValue> {
        if (value.owned)
            return std::move(value.owned);
        // Copies the value behind the name, or the node itself when it evaluates to nothing. The
        // label gets a node of its own, because the one found belongs to somebody else and cannot
        // be handed to this statement.
        TraValue* node = value.node->Evaluate() ? value.node->Evaluate() : value.node;
        std::unique_ptr<TraValue> copy = node->CreateSame();
        copy->CopyFrom(*node);
        // The copy starts without a role: a single label is given type 7 below, while the bounds
        // of a range keep 0, as only the range is filed as a label.
        copy->SetChildType(0);
        return copy;
    };
    for (;;) {
        script::FoundValue value = labelValue(t);
        if (aProgram.HasErrors() || !value)
            return false;
        TraToken* next = expectToken(aProgram, previous,
                                     {TraTokenType::ttColon, TraTokenType::ttComma, TraTokenType::ttDotDot});
        if (!next)
            return false;
        if (next->TokenType == TraTokenType::ttDotDot) {
            TraToken* high = expectToken(aProgram, previous, valueStarters);
            if (!high)
                return false;
            script::FoundValue highValue = labelValue(high);
            if (aProgram.HasErrors() || !highValue)
                return false;
            // Both bounds move into the range, so "3..5" takes one place among the labels.
            auto range = std::make_unique<TraSubrangeValue>(own(std::move(value)), own(std::move(highValue)));
            range->SetChildType(7);
            Add(std::move(range));
            next = expectToken(aProgram, previous, {TraTokenType::ttColon, TraTokenType::ttComma});
            if (!next)
                return false;
        } else {
            std::unique_ptr<TraValue> label = own(std::move(value));
            label->SetChildType(7);
            Add(std::move(label));
        }
        if (next->TokenType == TraTokenType::ttColon)
            return true;
        // Reached after a comma, so another label must follow: "1, :" is refused.
        t = expectToken(aProgram, previous, valueStarters);
        if (!t)
            return false;
    }
}

// Compiles one arm (labels, statement, semicolon) into this node and looks at the token after it.
// Answers the node made for the next arm, or null both at the end of the statement and after an
// error; HasErrors tells the two apart.
TraCaseStatement* TraCaseStatement::compileArm(TraProgram& aProgram) {
    TraToken* previous = aProgram.PreviousToken();
    aProgram.NextToken();
    TraToken* t = expectToken(aProgram, previous,
                              {TraTokenType::ttNumber, TraTokenType::ttIdentifier, TraTokenType::ttString,
                               TraTokenType::ttElse});
    if (!t)
        return nullptr;
    const TraTokenTypes statementStarters{TraTokenType::ttIdentifier, TraTokenType::ttCase,  TraTokenType::ttFor,
                                          TraTokenType::ttIf,         TraTokenType::ttRepeat, TraTokenType::ttWhile,
                                          TraTokenType::ttBegin};
    const bool elseArm = t->TokenType == TraTokenType::ttElse;
    if (elseArm) {
        // The else arm is stored as a label too: a variable named "else" holding True. MatchArm
        // recognizes it by the name and never compares it with the selector.
        auto label = std::make_unique<TraVariableValue>(QStringLiteral("else"), std::make_unique<TraBooleanValue>(true));
        label->IsReference = false;
        label->SetChildType(7);
        Add(std::move(label));
    } else if (!ParseLabels(aProgram, t)) {
        return nullptr;
    }
    // The cursor now stands behind the colon, or behind the word "else", which takes no colon.
    previous = aProgram.PreviousToken();
    aProgram.NextToken();
    TraToken* s = expectOperandStart(aProgram, previous, statementStarters);
    if (!s)
        return nullptr;
    parseBranch(aProgram, s, {TraTokenType::ttSemiColon}, statementStarters);
    if (aProgram.HasErrors())
        return nullptr;
    previous = aProgram.PreviousToken();
    aProgram.NextToken();
    // The semicolon is required after the last arm as well, in front of "end".
    if (!expectToken(aProgram, previous, {TraTokenType::ttSemiColon}))
        return nullptr;
    // No further arm may follow the else arm, which would match before it was reached.
    const TraTokenTypes after = elseArm ? TraTokenTypes{TraTokenType::ttEnd, TraTokenType::ttSemiColon}
                                        : TraTokenTypes{TraTokenType::ttNumber, TraTokenType::ttIdentifier,
                                                        TraTokenType::ttString, TraTokenType::ttElse,
                                                        TraTokenType::ttEnd,
                                                        TraTokenType::ttSemiColon};
    TraToken* n = expectToken(aProgram, previous, after);
    if (!n)
        return nullptr;
    if (n->TokenType == TraTokenType::ttEnd)
        return nullptr;  // the ";" after it ends the statement, left to the caller
    if (n->TokenType == TraTokenType::ttSemiColon) {
        aProgram.PreviousToken();
        return nullptr;
    }
    // The next arm lives in a node of its own.
    aProgram.PreviousToken();
    auto next = std::make_unique<TraCaseStatement>();
    // Without a selector of its own the node uses the one of the chain's first node, found through
    // its parents.
    next->HasSelector = false;
    next->SetChildType(2);
    TraCaseStatement* raw = Add(std::move(next));
    // expectToken has moved previous on to the token that starts the next arm, so this is that
    // arm's position. The same token was put back above, and the next compileArm reads it as its
    // first label.
    raw->SetPosition(previous);
    return raw;
}

void TraCaseStatement::Compile(TraProgram& aProgram, TraToken* aToken) {
    SetPosition(aToken);
    if (HasSelector) {
        TraToken* previous = aToken;
        TraToken* t = expectOperandStart(aProgram, previous, {TraTokenType::ttIdentifier});
        if (!t)
            return;
        // No result type is asked for, unlike for conditions and bounds, since labels may be
        // numbers, characters or named values.
        TraExpression* selector =
            Add(makeCondition(6, {TraTokenType::ttOf}, TraDataType::daUnknown));
        selector->Compile(aProgram, t);
        if (aProgram.HasErrors())
            return;
        previous = aProgram.PreviousToken();
        aProgram.NextToken();
        if (!expectToken(aProgram, previous, {TraTokenType::ttOf}))
            return;
    }
    // The arms of a case statement are compiled by iteration, each into a node of its own.
    for (TraCaseStatement* node = this; node;)
        node = node->compileArm(aProgram);
}

// Climbs from an arm to the node that holds the selector. Null when the parents run out first or
// the selector has no value.
TraValue* TraCaseStatement::GetSelectorValue() {
    TraCaseStatement* node = this;
    while (!node->HasSelector) {
        node = dynamic_cast<TraCaseStatement*>(node->Parent());
        if (!node)
            return nullptr;
    }
    return node->m_selector ? node->m_selector->Evaluate() : nullptr;
}

TraValue* TraCaseStatement::Execute() {
    // The chain's first node holds the selector; the arms run by iteration.
    TraCaseStatement* head = this;
    // Found once and passed to the arms; the third arm would otherwise climb two parents whenever
    // it needs the selector.
    while (!head->HasSelector) {
        auto* above = dynamic_cast<TraCaseStatement*>(head->Parent());
        if (!above)
            return nullptr;
        head = above;
    }
    for (TraCaseStatement* node = this; node;) {
        script::ThrowAwayScope scope;
        // True also when the statement has to stop without a match, so later arms are not tried
        // then.
        if (node->runArm(head))
            return nullptr;
        TraStatement* other = node->ElseBranch();
        node = dynamic_cast<TraCaseStatement*>(other);
        if (!node && other) {
            other->Execute();
            return nullptr;
        }
    }
    return nullptr;
}

bool TraCaseStatement::runArm(TraCaseStatement* aHead) {
    const Arm arm = MatchArm(aHead);
    if (arm == Arm::Matched)
        RunBranchStatements(this);
    return arm != Arm::NoMatch;
}

// Tests the labels from first to last until one matches. Stop ends the whole statement, while
// NoMatch passes on to the next arm.
TraCaseStatement::Arm TraCaseStatement::MatchArm(TraCaseStatement* aHead) {
    const auto selectorValue = [aHead]() -> TraValue* {
        return aHead->m_selector ? aHead->m_selector->Evaluate() : nullptr;
    };
    TraValue* selector = selectorValue();
    if (!selector)
        return Arm::Stop;  // no selector value: the statement does nothing
    if (m_labels.empty())
        return Arm::Stop;
    bool matched = false;
    for (size_t i = 0; i < m_labels.size() && !matched; ++i) {
        TraValue* label = m_labels[i];
        auto* marker = dynamic_cast<TraVariableValue*>(label);
        // The marker counts only as the last label. The else arm has it as its single label, so i
        // is 0 and the size 1.
        if (marker && marker->VarName == QLatin1String("else") && i + 1 == m_labels.size()) {
            matched = true;
            break;
        }
        // The selector is evaluated again for each label tried, besides the evaluation above: with
        // labels 1, 2, 3 and a value of 3 that makes four. A selector with side effects must allow
        // for this.
        selector = selectorValue();
        if (!selector)
            continue;
        TraValue* value = selector->Evaluate();
        // A Variant selector matches Integer labels only, as the slot form's labels do: a Char
        // label beside it would compare as a Variant's text (or fail converting a number).
        if (dynamic_cast<TraCharValue*>(label) && dynamic_cast<TraVariantValue*>(value))
            continue;
        // The label is the left operand, so its own Compare decides, for a range as for a single
        // value. An answer that is not a Boolean counts as no match.
        auto* answer = dynamic_cast<TraBooleanValue*>(label->Compare(value, TraTokenType::ttEqual));
        matched = answer && answer->Value();
    }
    return matched ? Arm::Matched : Arm::NoMatch;
}

// ---- for -------------------------------------------------------------------------------

void TraForLoop::AddChild(TraRelative* aChild) {
    auto* value = dynamic_cast<TraValue*>(aChild);
    // Child type 3 is the control variable, 4 the end bound and 5 the start bound. A child that is
    // no value gets -1 and so goes to the base class whatever its type.
    switch (value ? aChild->ChildType() : -1) {
    case 3:
        m_control = value;
        return;
    case 4:
        m_end = value;
        return;
    case 5:
        m_start = value;
        return;
    default:
        TraStatement::AddChild(aChild);
    }
}

int TraForLoop::RemoveChild(TraRelative* aChild) {
    // Goes over the addresses of the three fields, so that the one that matches can be cleared in
    // place.
    for (TraValue** slot : {&m_control, &m_end, &m_start}) {
        if (aChild && aChild == *slot) {
            *slot = nullptr;
            return 0;
        }
    }
    return TraStatement::RemoveChild(aChild);
}

void TraForLoop::Compile(TraProgram& aProgram, TraToken* aToken) {
    SetPosition(aToken);
    TraToken* previous = aToken;
    TraToken* t = expectToken(aProgram, previous, {TraTokenType::ttIdentifier});
    if (!t)
        return;
    TraExpression* control = Add(makeCondition(3, {TraTokenType::ttColonEqual}, TraDataType::daInteger));
    control->Compile(aProgram, t);
    if (aProgram.HasErrors())
        return;
    // The loop writes its variable directly in Execute and not through an assignment expression,
    // so the check is made here. targetOf is needed because the variable sits inside the
    // expression made above.
    if (IsConstParameter(targetOf(control))) {
        aProgram.AddSyntaxError(t, {}, script::kConstParameterAssigned);  // the loop would write it
        return;
    }
    previous = aProgram.PreviousToken();
    aProgram.NextToken();
    if (!expectToken(aProgram, previous, {TraTokenType::ttColonEqual}))
        return;
    t = expectOperandStart(aProgram, previous, {TraTokenType::ttIdentifier, TraTokenType::ttNumber});
    if (!t)
        return;
    Add(makeCondition(5, {TraTokenType::ttTo, TraTokenType::ttDownTo}, TraDataType::daInteger))->Compile(aProgram, t);
    if (aProgram.HasErrors())
        return;
    previous = aProgram.PreviousToken();
    aProgram.NextToken();
    t = expectToken(aProgram, previous, {TraTokenType::ttTo, TraTokenType::ttDownTo});
    if (!t)
        return;
    IsDownTo = t->TokenType == TraTokenType::ttDownTo;
    t = expectOperandStart(aProgram, previous, {TraTokenType::ttIdentifier, TraTokenType::ttNumber});
    if (!t)
        return;
    Add(makeCondition(4, {TraTokenType::ttDo}, TraDataType::daInteger))->Compile(aProgram, t);
    if (aProgram.HasErrors())
        return;
    previous = aProgram.PreviousToken();
    aProgram.NextToken();
    if (!expectToken(aProgram, previous, {TraTokenType::ttDo}))
        return;
    // Only an identifier (or a type name) or "begin" may start the body, so a nested loop or if
    // has to stand in begin ... end.
    t = expectOperandStart(aProgram, previous, {TraTokenType::ttIdentifier, TraTokenType::ttBegin});
    if (!t)
        return;
    if (t->TokenType == TraTokenType::ttBegin)
        compileCompound(aProgram, this, previous);
    else
        compileSimpleStatement(aProgram, this, t, {TraTokenType::ttSemiColon});
}

TraValue* TraForLoop::Execute() {
    // With any of the three parts missing the loop does nothing.
    if (!m_control || !m_start || !m_end)
        return nullptr;
    TraValue* control = targetOf(m_control);
    qint64 first = 0, last = 0;
    {
        script::ThrowAwayScope scope;
        // Both bounds are evaluated once, before the first pass, so a body that changes them does
        // not change the number of passes. If either has no value or does not convert to an
        // Integer, the loop ends here and the control variable keeps its old value.
        TraIntegerValue start, end;
        TraValue* s = m_start->Evaluate();
        TraValue* e = m_end->Evaluate();
        if (!s || !e || !start.AssignValue(s) || !end.AssignValue(e))
            return nullptr;
        first = start.Value();
        last = end.Value();
    }
    const qint64 step = IsDownTo ? -1 : 1;
    // The loop counts in this local and not in the script's variable: a body that assigns the
    // variable does not change the number of passes, as it is overwritten after each one. 64 bits
    // leave room for the step past an Integer's range.
    qint64 counter = first;
    TraIntegerValue current{qint32(first)};
    // Assigned before the range is tested, so "5 to 3" runs no pass but leaves 5 in the variable.
    // After "1 to 3" it holds 4, and after "3 downto 1" it holds 0.
    control->AssignValue(&current);
    while (IsDownTo ? counter >= last : counter <= last) {
        // Asked before each pass, so a long loop with an empty body still gets here.
        script::CheckCancel(LineNo, CharPos);
        RunBranchStatements(this);
        counter += step;
        // With an end of 2147483647 the counter becomes 2147483648 after the last pass, and the
        // variable stays at 2147483647.
        if (counter < std::numeric_limits<qint32>::min() || counter > std::numeric_limits<qint32>::max())
            break;  // the value after the range does not fit an Integer: the variable keeps the last one
        current.SetValue(qint32(counter));
        control->AssignValue(&current);
    }
    return nullptr;
}

namespace {

/// Files a loop's condition (ChildType 1) in its role field; false for any other child.
bool fileCondition(TraRelative* aChild, TraValue*& aCondition) {
    if (aChild->ChildType() != 1)
        return false;
    auto* value = dynamic_cast<TraValue*>(aChild);
    if (!value)
        return false;
    aCondition = value;
    return true;
}

/// Clears the role field when the condition leaves; false for any other child.
bool dropCondition(TraRelative* aChild, TraValue*& aCondition) {
    // The null test matters while no condition is set: a null child would otherwise equal the
    // empty field and be reported as removed.
    if (!aChild || aChild != aCondition)
        return false;
    aCondition = nullptr;
    return true;
}

}  // namespace

// ---- while -----------------------------------------------------------------------------

void TraWhileLoop::AddChild(TraRelative* aChild) {
    if (!fileCondition(aChild, m_condition))
        TraStatement::AddChild(aChild);
}

int TraWhileLoop::RemoveChild(TraRelative* aChild) {
    return dropCondition(aChild, m_condition) ? 0 : TraStatement::RemoveChild(aChild);
}

void TraWhileLoop::Compile(TraProgram& aProgram, TraToken* aToken) {
    SetPosition(aToken);
    TraToken* previous = aToken;
    TraToken* t = expectOperandStart(aProgram, previous, kConditionStarters);
    if (!t)
        return;
    // Add hands back the node it now owns, so it can be compiled in place; parsing stops in front
    // of "do".
    Add(makeCondition(1, {TraTokenType::ttDo}))->Compile(aProgram, t);
    if (aProgram.HasErrors())
        return;
    previous = aProgram.PreviousToken();
    aProgram.NextToken();
    if (!expectToken(aProgram, previous, {TraTokenType::ttDo}))
        return;
    t = expectOperandStart(aProgram, previous, {TraTokenType::ttIdentifier, TraTokenType::ttBegin});
    if (!t)
        return;
    if (t->TokenType == TraTokenType::ttBegin)
        compileCompound(aProgram, this, previous);
    else
        compileSimpleStatement(aProgram, this, t, {TraTokenType::ttSemiColon});
}

// Tests before each pass, so the body may not run at all. A condition that gives no Boolean ends
// the loop.
TraValue* TraWhileLoop::Execute() {
    for (;;) {
        script::CheckCancel(LineNo, CharPos);
        {
            // The inner block closes the condition's scope before the body starts, so it does not
            // stay open while the body runs.
            script::ThrowAwayScope scope;
            if (!IsTrueCondition(m_condition))
                break;
        }
        RunBranchStatements(this);
    }
    return nullptr;
}

// ---- repeat ----------------------------------------------------------------------------

void TraRepeatLoop::AddChild(TraRelative* aChild) {
    if (!fileCondition(aChild, m_condition))
        TraStatement::AddChild(aChild);
}

int TraRepeatLoop::RemoveChild(TraRelative* aChild) {
    return dropCondition(aChild, m_condition) ? 0 : TraStatement::RemoveChild(aChild);
}

void TraRepeatLoop::Compile(TraProgram& aProgram, TraToken* aToken) {
    SetPosition(aToken);
    TraToken* previous = aToken;
    // Only looks at the first token of the body; it is put back below because ParseStatementList
    // reads it again itself.
    if (!expectToken(aProgram, previous, {TraTokenType::ttIdentifier}))
        return;
    aProgram.PreviousToken();
    aProgram.ParseStatementList(this, {TraTokenType::ttUntil});
    if (aProgram.HasErrors())
        return;
    previous = aProgram.PreviousToken();
    aProgram.NextToken();
    TraToken* t = expectToken(aProgram, previous, {TraTokenType::ttUntil});
    if (!t)
        return;
    t = expectOperandStart(aProgram, previous, kConditionStarters);
    if (!t)
        return;
    // The condition ends at a semicolon or an "else", and that token is left for the caller.
    Add(makeCondition(1, {TraTokenType::ttSemiColon, TraTokenType::ttElse}))->Compile(aProgram, t);
}

// The body runs before the first test, so at least once, and a true condition ends the loop, the
// reverse of while. A condition that gives no Boolean counts as false and lets the loop go on.
TraValue* TraRepeatLoop::Execute() {
    for (;;) {
        script::CheckCancel(LineNo, CharPos);
        RunBranchStatements(this);
        // Opened after the body, so it covers the condition alone and closes at the end of each
        // pass.
        script::ThrowAwayScope scope;
        if (IsTrueCondition(m_condition))
            break;
    }
    return nullptr;
}
