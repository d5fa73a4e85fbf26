#include "report/script/slot_form.h"

#include "report/script/expression.h"
#include "report/script/slot_builder.h"
#include "report/script/object_parameter_writes.h"
#include "report/script/slot_member_kinds.h"
#include "report/script/slot_dates.h"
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

SlotTreePartObserver& TreePartObserver() {
    static SlotTreePartObserver observer = nullptr;
    return observer;
}

bool& TreePartsFlag() {
    static bool enabled = true;
    return enabled;
}

bool Builder::buildSlots() {
    TraProgram& p = m_form.program;
    const auto add = [&](TraVariableValue* v) -> int {
        if (!v || typeid(*v) != typeid(TraVariableValue) || v->ResultValue())
            return -1;
        const K kind = nodeKind(v->Value());
        if (kind != K::Int && kind != K::Str && kind != K::Bool && kind != K::Ext)
            return -1;
        const int slot = int(m_form.kinds.size());
        m_form.kinds.push_back(kind);
        m_form.widths.push_back(nodeWidth(v->Value()));
        m_form.hasStrings = m_form.hasStrings || kind == K::Str;
        m_form.hasExtended = m_form.hasExtended || kind == K::Ext;
        m_form.nodes.push_back(v->Value());
        m_readOnly.push_back(!v->Writable());
        m_slotOf[v] = slot;
        return slot;
    };
    // A Char parameter, local or Result: its code point in a slot of the Char kind, read and
    // written by the Char paths only (see charSlot).
    const auto addChar = [&](TraVariableValue* v) -> int {
        if (!isCharVariable(v) || v->Value()->ResultValue())
            return -1;
        const int slot = int(m_form.kinds.size());
        m_form.kinds.push_back(K::Chr);
        m_form.widths.push_back(W::Ext);
        m_form.nodes.push_back(v->Value());
        m_readOnly.push_back(!v->Writable());
        m_charSlotOf[v] = slot;
        return slot;
    };
    // A date parameter or local: its day number in a slot of the Extended kind, read and
    // written as a date only (see slot_dates.h); a local's in the Double width (a day number
    // is a double: stepped and compared in place without the x87 registers).
    const auto addDate = [&](TraVariableValue* v, bool aLocal) -> int {
        if (!isDateParameter(v))
            return -1;
        const int slot = int(m_form.kinds.size());
        m_form.kinds.push_back(K::Ext);
        m_form.widths.push_back(aLocal ? W::Dbl : W::Ext);
        m_form.hasExtended = true;
        m_form.hasDates = true;
        m_form.nodes.push_back(v->Value());
        m_readOnly.push_back(!v->Writable());
        m_dateSlotOf[v] = slot;
        return slot;
    };
    // An enumerated parameter (by value or var) or local: its ordinal in a slot of the Integer
    // kind, read and written by the enumerated paths only (a node of its type made where a node
    // is taken, see EnumSlotNodeE; an assignment takes a value as its node converts it), its
    // type known from its node. A var one goes back into the call's formal as its node
    // (storeFrameNode).
    const auto addEnum = [&](TraVariableValue* v) -> int {
        if (!v || typeid(*v) != typeid(TraVariableValue) || v->ResultValue() || !isEnumNode(v->Value()))
            return -1;
        const int slot = int(m_form.kinds.size());
        m_form.kinds.push_back(K::Int);
        m_form.widths.push_back(W::Ext);
        m_form.nodes.push_back(v->Value());
        m_readOnly.push_back(!v->Writable());
        m_enumSlotOf[v] = slot;
        // (No call takes the Integer ways: the call's formal takes the argument as a node.)
        m_form.usesNodes = true;
        return slot;
    };
    for (int i = 0; i < p.ParamCount(); ++i) {
        int slot = add(p.Params(i));
        if (slot < 0)
            slot = addChar(p.Params(i));
        if (slot < 0)
            slot = addDate(p.Params(i), false);
        if (slot < 0)
            slot = addEnum(p.Params(i));
        if (slot < 0) {
            // A Variant parameter (an event's var Value) or a Char one keeps its value in its
            // node, which the parts run on the tree, the Variant operations and the node paths
            // of Chars use (as a local Char's); a call passes the argument into the node, which
            // it saves and puts back as the tree's frame does.
            // An object parameter (a handler's Sender) keeps its object in its node too, which
            // member chains and the object paths read (see slot_chains.h, slot_objects.h).
            const TraValue* held = p.Params(i)->Value();
            const bool object = typeid(*p.Params(i)) == typeid(TraVariableValue) && !p.Params(i)->ResultValue() &&
                                held && typeid(*held) == typeid(TraClassValue);
            if (!isVariantVariable(p.Params(i)) && !isCharVariable(p.Params(i)) && !object)
                return false;
            m_form.usesNodes = true;
        }
        m_form.paramSlots.push_back(slot);
        m_form.paramReadOnly.push_back(p.Params(i)->IsReadOnly);
        m_form.hasVarParams = m_form.hasVarParams || !p.Params(i)->IsReadOnly;
    }
    for (int i = 0; i < p.VariableCount(); ++i) {
        TraVariableValue* v = p.Variables(i);
        if (add(v) >= 0 || addChar(v) >= 0 || addDate(v, true) >= 0 || addEnum(v) >= 0)
            continue;
        // A local of another kind (an object, a Variant...) keeps its value in its
        // node, which the parts run on the tree read and write.
        if (!v || typeid(*v) != typeid(TraVariableValue) || v->ResultValue())
            return false;
        m_form.usesNodes = true;
    }
    if (p.ProgramType == TraTokenType::ttFunction) {
        auto* result = dynamic_cast<TraVariableValue*>(p.ResultValue());
        m_form.resultSlot = add(result);
        if (m_form.resultSlot < 0)
            m_form.resultSlot = addChar(result);
        if (m_form.resultSlot < 0) {
            // An enumerated Result: its ordinal in a slot of the enumerated paths (as an
            // enumerated local's), given to the call's node at the end of each call as the
            // tree's call gives its Result node (resultInNode): a caller reads an enumerated
            // value there, never the slot's ordinal as an Integer.
            m_form.resultSlot = addEnum(result);
            if (m_form.resultSlot >= 0)
                m_form.resultInNode = true;
        }
        if (m_form.resultSlot < 0) {
            // A Char, a Variant, a date, an enumerated value or an object keeps its value in its node, which
            // statements read and write as they do a local of that kind's (see
            // slot_node_values.h, slot_dates.h, slot_objects.h).
            if (!result || typeid(*result) != typeid(TraVariableValue) || result->ResultValue() || !result->Value())
                return false;
            const std::type_info& type = typeid(*result->Value());
            if (type != typeid(TraCharValue) && type != typeid(TraVariantValue) && type != typeid(TraClassValue) &&
                type != typeid(TraEnumValue) && !isDateNode(result->Value()))
                return false;
            m_form.resultInNode = true;
            m_form.usesNodes = true;
        }
    } else if (p.ResultValue()) {
        return false;
    }
    return true;
}

bool Builder::buildBody() {
    TraProgram& p = m_form.program;
    for (int i = 0; i < p.StatementCount(); ++i) {
        TraStatement* s = p.Statements(i);
        if (!s)
            continue;
        std::unique_ptr<Stmt> built = statementOrTree(s);
        if (!built)
            return false;
        m_form.body.push_back(std::move(built));
        m_form.positions.emplace_back(s->LineNo, s->CharPos);
    }
    return true;
}

bool Builder::isVariantVariable(TraVariableValue* v) {
    return v && typeid(*v) == typeid(TraVariableValue) && !v->ResultValue() && v->Value() &&
           typeid(*v->Value()) == typeid(TraVariantValue);
}

bool Builder::isCharVariable(TraVariableValue* v) {
    return v && typeid(*v) == typeid(TraVariableValue) && !v->ResultValue() && v->Value() &&
           typeid(*v->Value()) == typeid(TraCharValue);
}

std::unique_ptr<Stmt> Builder::variantOperation(TraExpression* aAssignment) {
    TraValue* assigned = aAssignment->Value1();
    if (!assigned || typeid(*assigned) != typeid(TraVariableValue))
        return nullptr;
    auto* variable = static_cast<TraVariableValue*>(assigned);
    if (!isVariantVariable(variable) || m_slotOf.count(variable) || !treeParts())
        return nullptr;
    TraValue* value = aAssignment->Value2();
    if (!value || typeid(*value) != typeid(TraExpression))
        return nullptr;
    auto* operation = static_cast<TraExpression*>(value);
    if (!isArithmetic(operation->Operator) || !operation->Value2() || unwrapped(operation->Value1()) != variable)
        return nullptr;
    auto s = std::make_unique<VariantOperationS>();
    s->variable = variable;
    s->operand = operation->Value2();
    pinTreeRun(s->operand);
    m_treePartsUsed = true;
    m_form.writesSlotNodes = true;
    s->op = operation->Operator;
    s->operationLine = operation->LineNo;
    s->operationColumn = operation->CharPos;
    s->line = aAssignment->LineNo;
    s->column = aAssignment->CharPos;
    s->form = &m_form;
    m_form.usesNodes = true;
    return s;
}

TraVariableValue* Builder::variableOf(TraValue* aNode, TraExpression*& aOwner, bool& aFirst) {
    aFirst = true;
    TraValue* operand = LoneOperand(aNode, aOwner);
    if (!operand || typeid(*operand) != typeid(TraVariableValue))
        return nullptr;
    return static_cast<TraVariableValue*>(operand);
}

bool Builder::target(TraVariableValue* aVariable, TraExpression* aOwner, bool aFirst, Target& aTarget, bool aChar) {
    if (!aVariable || typeid(*aVariable) != typeid(TraVariableValue))
        return false;
    auto it = m_slotOf.find(aVariable);
    if (it != m_slotOf.end()) {
        aTarget.slot = it->second;
        aTarget.kind = m_form.kinds[size_t(it->second)];
        aTarget.readOnly = m_readOnly[size_t(it->second)];
        return true;
    }
    if (const int slot = charSlot(aVariable); slot >= 0) {
        // A Char's slot takes what its node would (assign and assignNode convert as a Char).
        if (!aChar)
            return false;
        aTarget.slot = slot;
        aTarget.kind = K::Chr;
        aTarget.readOnly = m_readOnly[size_t(slot)];
        return true;
    }
    if (dateSlot(aVariable) >= 0)
        return false;
    if (const int slot = enumSlot(aVariable); slot >= 0) {
        // An enumerated parameter's slot takes a node only, as its node converts it.
        if (!aChar)
            return false;
        aTarget.slot = slot;
        aTarget.kind = K::Int;
        aTarget.readOnly = m_readOnly[size_t(slot)];
        aTarget.enumOrdinal = true;
        return true;
    }
    if (!aOwner || aVariable->ResultValue())
        return false;
    const K kind = nodeKind(aVariable->Value());
    // (A Char or Variant variable takes a value of a covered kind as the tree's assignment
    // converts it: see statement.)
    if (kind == K::None && !(aChar && aVariable->Value() && (typeid(*aVariable->Value()) == typeid(TraCharValue) ||
                                                             typeid(*aVariable->Value()) == typeid(TraVariantValue))))
        return false;
    aTarget.owner = holder(aVariable, aOwner, aFirst);
    aTarget.first = aTarget.owner == aOwner ? aFirst : true;
    return true;
}

std::unique_ptr<Stmt> Builder::statementOrTree(TraStatement* aStatement) {
    const size_t drops = m_drops ? m_drops->size() : 0;
    if (std::unique_ptr<Stmt> built = statement(aStatement)) {
        ++m_native;
        return built;
    }
    // What the attempt dropped stays: the statement runs on its tree, or not at all.
    if (m_drops)
        m_drops->resize(drops);
    // A statement holding statements the form took over cannot run on the tree.
    if (!treeParts() || holdsBuilt(aStatement))
        return nullptr;
    auto s = std::make_unique<TreeS>();
    s->statement = aStatement;
    pinTreeRun(aStatement);
    m_treePartsUsed = true;
    m_form.writesSlotNodes = true;
    s->form = &m_form;
    m_form.usesNodes = true;
    return s;
}

void Builder::CollectPins(Collected* aInto, TraRelative* aNodes) {
    m_pins = aInto ? &aInto->pins : nullptr;
    m_drops = aInto ? &aInto->drops : nullptr;
    m_treeRuns = aInto ? &aInto->treeRuns : nullptr;
    m_hollowCalls = aInto ? &aInto->hollowCalls : nullptr;
    m_formNodes = aNodes;
}

int Builder::shortLine(const TraStatement* aNode) {
    return columnFits(aNode->CharPos) ? aNode->LineNo : 0;
}

quint16 Builder::shortColumn(const TraStatement* aNode) {
    return columnFits(aNode->CharPos) ? quint16(aNode->CharPos) : kWideColumn;
}

namespace {

/// An evaluator whose place lies past the column it keeps (see kWideColumn): its failures,
/// which it leaves unplaced, take this place; everything else is the evaluator's own.
struct WideE final : Expr {
    Val eval(Val* f) override {
        try {
            return inner->eval(f);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool evalTrue(Val* f) override {
        try {
            return inner->evalTrue(f);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool evalInt(Val* f, qint32& aOut, LazyVal& aOther) override {
        try {
            return inner->evalInt(f, aOut, aOther);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    long double evalNum(Val* f, bool& aNumber, LazyVal& aOther) override {
        try {
            return inner->evalNum(f, aNumber, aOther);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    // (These cannot fail.)
    bool pureInt(Val* f, qint32& aOut) override { return inner->pureInt(f, aOut); }
    long double num(Val* f) override { return inner->num(f); }
    bool isPure() const override { return inner->isPure(); }
    bool callsScripts() const override { return inner->callsScripts(); }
    ExprPtr inner;
    int line = 0, column = 0;
};

/// A statement whose place lies past the column it keeps (see kWideColumn).
struct WideS final : Stmt {
    void run(Val* f) override {
        try {
            inner->run(f);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    std::unique_ptr<Stmt> inner;
    int line = 0, column = 0;
};

/// A value node's evaluator whose place lies past the column it keeps (see kWideColumn).
struct WideNodeE final : NodeValueE {
    TraValue* value(Val* f) override {
        try {
            return inner->value(f);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool callsScripts() const override { return inner->callsScripts(); }
    NodeValuePtr inner;
    int line = 0, column = 0;
};

template <class Wrapper, class Built>
Built wrapWide(Built aBuilt, const TraStatement* aNode) {
    if (!aBuilt || columnFits(aNode->CharPos))
        return aBuilt;
    auto held = std::make_unique<Wrapper>();
    held->inner = std::move(aBuilt);
    held->line = aNode->LineNo;
    held->column = aNode->CharPos;
    return held;
}
}  // namespace

ExprPtr Builder::wide(ExprPtr aBuilt, const TraStatement* aNode) {
    return wrapWide<WideE>(std::move(aBuilt), aNode);
}

std::unique_ptr<Stmt> Builder::wide(std::unique_ptr<Stmt> aBuilt, const TraStatement* aNode) {
    return wrapWide<WideS>(std::move(aBuilt), aNode);
}

NodeValuePtr Builder::wide(NodeValuePtr aBuilt, const TraStatement* aNode) {
    return wrapWide<WideNodeE>(std::move(aBuilt), aNode);
}

std::unique_ptr<Stmt> Builder::intSteps(std::unique_ptr<AssignS> aAssignment) {
    std::vector<IntStepsS::Step> steps;
    if (!intStepsOf(aAssignment->source.get(), steps, 0) || steps.size() < 3)
        return aAssignment;  // (one operator: its own typed evaluator is as quick)
    auto fast = std::make_unique<IntStepsS>();
    fast->slot = aAssignment->target.slot;
    fast->count = quint32(steps.size());
    fast->steps = std::make_unique<IntStepsS::Step[]>(steps.size());
    std::copy(steps.begin(), steps.end(), fast->steps.get());
    fast->assignment = std::move(aAssignment);
    return fast;
}

bool Builder::intStepsOf(Expr* aExpr, std::vector<IntStepsS::Step>& aSteps, int aRegisters) const {
    using Code = IntStepsS::Code;
    if (!aExpr || aRegisters >= IntStepsS::kRegisters || !aExpr->isPure())
        return false;
    const auto integerOperator = [](TraTokenType aOp) {
        return aOp == TraTokenType::ttPlus || aOp == TraTokenType::ttMinus || aOp == TraTokenType::ttStar ||
               aOp == TraTokenType::ttDiv || aOp == TraTokenType::ttMod;
    };
    if (auto* arith = dynamic_cast<SlotConstArithE*>(aExpr)) {
        if (m_form.kinds[size_t(arith->slot)] != K::Int || !integerOperator(arith->op()))
            return false;
        aSteps.push_back({Code::LoadSlot, arith->slot});
        aSteps.push_back({IntStepsS::codeOf(arith->op(), 1), arith->constant});
        return true;
    }
    auto* op = dynamic_cast<OpE*>(aExpr);
    if (!op || op->relational || op->unary || !op->pure || dynamic_cast<NumCompareBase*>(op) ||
        !integerOperator(op->op()))
        return false;
    // An operand: a slot of the Integer kind (0), an Integer constant (1), or such an expression.
    const auto leaf = [this](const Operand& aOperand, Leaf aLeaf) {
        if (aLeaf == Leaf::Slot && m_form.kinds[size_t(aOperand.number)] == K::Int)
            return 0;
        return aLeaf == Leaf::IntConst ? 1 : -1;
    };
    if (const int from = leaf(op->left, op->leftLeaf); from >= 0)
        aSteps.push_back({from == 0 ? Code::LoadSlot : Code::LoadConst, op->left.number});
    else if (op->leftLeaf != Leaf::Other || !intStepsOf(op->left.expr, aSteps, aRegisters))
        return false;
    if (const int from = leaf(op->right, op->rightLeaf); from >= 0) {
        aSteps.push_back({IntStepsS::codeOf(op->op(), from), op->right.number});
        return true;
    }
    if (op->rightLeaf != Leaf::Other || !intStepsOf(op->right.expr, aSteps, aRegisters + 1))
        return false;
    aSteps.push_back({IntStepsS::codeOf(op->op(), 2), 0});
    return true;
}

std::unique_ptr<Stmt> Builder::slotUpdate(std::unique_ptr<AssignS> aAssignment) {
    auto* op = dynamic_cast<OpE*>(aAssignment->source.get());
    if (!op || typeid(*op) == typeid(OpE) || dynamic_cast<NumCompareBase*>(op) || op->unary ||
        op->leftLeaf != Leaf::Slot || op->left.number != aAssignment->target.slot)
        return aAssignment;
    const TraTokenType code = op->op();
    if (code != TraTokenType::ttPlus && code != TraTokenType::ttMinus && code != TraTokenType::ttStar &&
        code != TraTokenType::ttSlash)
        return aAssignment;
    const NumRead right = rightRead(op->right, op->rightLeaf);
    if (right == NumRead::Other && op->rightLeaf != Leaf::Other)
        return aAssignment;
    const Operand operand = op->right;
    const int slot = aAssignment->target.slot;
    std::unique_ptr<Stmt> update;
    switch (m_form.widths[size_t(slot)]) {
    case W::Dbl:
        update = slotUpdateOp<W::Dbl>(code, right);
        break;
    case W::Sgl:
        update = slotUpdateOp<W::Sgl>(code, right);
        break;
    case W::Cur:
        update = slotUpdateOp<W::Cur>(code, right);
        break;
    default:
        update = slotUpdateOp<W::Ext>(code, right);
        break;
    }
    if (!update)
        return aAssignment;
    setSlotUpdate(update.get(), slot, operand, std::move(aAssignment));
    return update;
}

template <W Width>
std::unique_ptr<Stmt> Builder::slotUpdateOp(TraTokenType aOp, NumRead aRight) {
    switch (aOp) {
    case TraTokenType::ttPlus:
        return slotUpdateR<Width, TraTokenType::ttPlus>(aRight);
    case TraTokenType::ttMinus:
        return slotUpdateR<Width, TraTokenType::ttMinus>(aRight);
    case TraTokenType::ttStar:
        return slotUpdateR<Width, TraTokenType::ttStar>(aRight);
    default:
        return slotUpdateR<Width, TraTokenType::ttSlash>(aRight);
    }
}

template <W Width, TraTokenType Op>
std::unique_ptr<Stmt> Builder::slotUpdateR(NumRead aRight) {
    switch (aRight) {
    case NumRead::ExtSlot:
        return std::make_unique<SlotUpdateS<Width, Op, NumRead::ExtSlot>>();
    case NumRead::AnySlot:
        return std::make_unique<SlotUpdateS<Width, Op, NumRead::AnySlot>>();
    case NumRead::IntSlot:
        return std::make_unique<SlotUpdateS<Width, Op, NumRead::IntSlot>>();
    case NumRead::IntConst:
        return std::make_unique<SlotUpdateS<Width, Op, NumRead::IntConst>>();
    case NumRead::ExtConst:
        return std::make_unique<SlotUpdateS<Width, Op, NumRead::ExtConst>>();
    default:
        return std::make_unique<SlotUpdateS<Width, Op, NumRead::Other>>();
    }
}

void Builder::setSlotUpdate(Stmt* aUpdate, int aSlot, Operand aRight, std::unique_ptr<Stmt> aAssignment) {
    auto* update = static_cast<SlotUpdateBase*>(aUpdate);
    update->slot = aSlot;
    update->right = aRight;
    update->assignment = std::move(aAssignment);
}

NumRead Builder::rightRead(const Operand& aOperand, Leaf aLeaf) const {
    const NumRead read = numRead(aOperand, aLeaf);
    return read == NumRead::DblSlot || read == NumRead::SglSlot || read == NumRead::CurSlot ? NumRead::AnySlot
                                                                                          : read;
}

std::unique_ptr<Stmt> Builder::appendChain(int aSlot, TraValue* aSum) {
    std::vector<TraExpression*> sums;
    TraValue* node = aSum;
    while (node && typeid(*node) == typeid(TraExpression)) {
        auto* e = static_cast<TraExpression*>(node);
        if (e->Operator != TraTokenType::ttPlus || !e->Value2() || sums.size() >= ChainAppendS::kMax)
            return nullptr;
        sums.push_back(e);
        node = unwrapped(e->Value1());
        if (node && typeid(*node) == typeid(TraVariableValue))
            break;
    }
    if (sums.size() < 2 || !node || typeid(*node) != typeid(TraVariableValue))
        return nullptr;
    auto it = m_slotOf.find(static_cast<TraVariableValue*>(node));
    if (it == m_slotOf.end() || it->second != aSlot)
        return nullptr;
    auto s = std::make_unique<ChainAppendS>();
    s->slot = aSlot;
    bool variableSeen = false;
    for (TraExpression* sum : sums) {
        ExprPtr right = expression(sum->Value2(), sum, false);
        if (!right)
            return nullptr;
        // The tree reads a variable operand when its operator applies, after the
        // operands below it ran: only operands without effects may follow one.
        if (variableSeen && !right->isPure())
            return nullptr;
        variableSeen = variableSeen || right->isVariableRead();
        s->rights.push_back(std::move(right));
        s->lines.push_back(sum->LineNo);
        s->columns.push_back(sum->CharPos);
    }
    return s;
}

}  // namespace slotbuild

using namespace slotbuild;

namespace {
bool& slotFormsFlag() {
    static bool enabled = true;
    return enabled;
}
}  // namespace

bool SlotFormsEnabled() {
    return slotFormsFlag();
}

void SetSlotFormsEnabled(bool aEnabled) {
    slotFormsFlag() = aEnabled;
}

void SetSlotTreePartsEnabled(bool aEnabled) {
    TreePartsFlag() = aEnabled;
}

void SetSlotTreePartObserver(SlotTreePartObserver aObserver) {
    TreePartObserver() = aObserver;
}

namespace {

/// What a call of a routine keeping its object parameter (keepsObjectParameter) can take
/// from the form: whether the routine can write that parameter's node, which argument it is
/// and which slots the other (Integer) arguments go into.
void keptParameters(SlotProgram& aForm) {
    TraVariableValue* const object = aForm.frameVariables[0];
    aForm.objectParameterUnwritten = !MayWriteObjectParameter(*object);
    if (aForm.paramSlots.size() > SlotProgram::kObjectParameters)
        return;
    int objectArgument = -1;
    quint8 count = 0;
    for (size_t i = 0; i < aForm.paramSlots.size(); ++i) {
        if (aForm.paramSlots[i] >= 0) {
            aForm.keptIntegerArgs[count] = quint8(i);
            aForm.keptIntegerSlots[count] = aForm.paramSlots[i];
            ++count;
        } else if (objectArgument < 0 && aForm.program.Params(int(i)) == object) {
            objectArgument = int(i);
        } else {
            return;  // (another parameter without a slot: the general loop)
        }
    }
    aForm.keptObjectArgument = objectArgument;
    aForm.keptIntegerCount = count;
    if (objectArgument < 0)
        return;
    // (Every slot an Integer slot read from its Integer node or, an enumerated parameter or
    // local, its ordinal from its enumerated node, as frameFromNodes reads them.)
    std::vector<qint8> made(aForm.kinds.size(), SlotProgram::kFromIntegerNode);
    for (size_t i = 0; i < aForm.kinds.size(); ++i) {
        const TraValue* node = aForm.nodes[i];
        if (aForm.kinds[i] != K::Int || !node)
            return;
        if (node->ValueTag() == TraValue::Tag::Enum)
            made[i] = SlotProgram::kFromEnumNode;
        else if (node->ValueTag() != TraValue::Tag::Integer)
            return;
    }
    aForm.keptSlotArguments = std::move(made);
    aForm.keptCall = aForm.objectParameterUnwritten;
    for (quint8 k = 0; k < count; ++k)
        aForm.keptSlotArguments[size_t(aForm.keptIntegerSlots[k])] = qint8(aForm.keptIntegerArgs[k]);
}

/// The whole-program flags, once every statement is built.
SlotProgram* finished(std::unique_ptr<SlotProgram> aForm) {
    SlotProgram& form = *aForm;
    if (form.usesNodes) {
        TraProgram& p = form.program;
        const auto keep = [&](TraVariableValue* v) {
            if (v && (form.writesSlotNodes || std::find(form.nodes.begin(), form.nodes.end(), v->Value()) == form.nodes.end()))
                form.frameVariables.push_back(v);
        };
        for (int i = 0; i < p.ParamCount(); ++i)
            keep(p.Params(i));
        for (int i = 0; i < p.VariableCount(); ++i)
            keep(p.Variables(i));
        keep(dynamic_cast<TraVariableValue*>(p.ResultValue()));
    }
    form.integersOnly = !form.usesNodes && !form.hasStrings && !form.hasExtended && !form.hasVarParams;
    for (const int slot : form.paramSlots)
        form.integersOnly = form.integersOnly && slot >= 0 && form.kinds[size_t(slot)] == K::Int;
    form.objectsOnly = form.usesNodes && !form.writesSlotNodes && !form.hasStrings && !form.hasExtended &&
                       !form.hasVarParams && !form.hasDates && (!form.resultInNode || form.resultSlot >= 0) &&
                       !form.frameVariables.empty() &&
                       form.frameVariables.size() <= SlotProgram::kObjectParameters;
    for (TraVariableValue* v : form.frameVariables) {
        bool param = false;
        for (int i = 0; i < form.program.ParamCount(); ++i)
            param = param || form.program.Params(i) == v;
        const TraValue* node = v->Value();
        form.objectsOnly = form.objectsOnly && param && node && typeid(*node) == typeid(TraClassValue);
    }
    for (const int slot : form.paramSlots)
        form.objectsOnly = form.objectsOnly && (slot < 0 || form.kinds[size_t(slot)] == K::Int);
    form.integerNodes = form.objectsOnly;
    for (size_t i = 0; i < form.paramSlots.size() && i < 16 && form.objectsOnly; ++i)
        if (form.paramSlots[i] >= 0) {
            form.slotParameterBits |= quint16(1u << i);
            if (const TraValue* node = form.nodes[size_t(form.paramSlots[i])];
                node && node->ValueTag() == TraValue::Tag::Enum)
                form.enumParameterBits |= quint16(1u << i);
        }
    form.keepsObjectParameter =
        form.objectsOnly && form.frameVariables.size() == 1 && typeid(form.program) == typeid(TraProgram);
    form.intResult = form.objectsOnly && form.program.ProgramType == TraTokenType::ttFunction && form.resultSlot >= 0 &&
                     !form.resultInNode && form.kinds[size_t(form.resultSlot)] == K::Int;
    for (size_t i = 0; i < form.kinds.size(); ++i)
        form.integerNodes = form.integerNodes && form.kinds[i] == K::Int && form.nodes[i] &&
                            form.nodes[i]->ValueTag() == TraValue::Tag::Integer;
    if (form.keepsObjectParameter)
        keptParameters(form);
    form.numbersOnly = !form.usesNodes && !form.hasStrings && !form.hasVarParams && !form.hasDates && form.resultSlot >= 0 &&
                       form.program.ProgramType == TraTokenType::ttFunction;
    for (const int slot : form.paramSlots)
        form.numbersOnly = form.numbersOnly && slot >= 0 &&
                           (form.kinds[size_t(slot)] == K::Int || form.kinds[size_t(slot)] == K::Ext);
    // The direct way takes Char parameters (their codes) and date parameters (their day
    // numbers) too: such a parameter's slot is read only by the Char and date paths.
    form.numbersDirect = !form.usesNodes && !form.hasStrings && !form.hasVarParams && form.resultSlot >= 0 &&
                         form.program.ProgramType == TraTokenType::ttFunction &&
                         form.paramSlots.size() <= SlotProgram::kDirectParameters;
    for (size_t i = 0; i < form.paramSlots.size() && form.numbersDirect; ++i) {
        const int slot = form.paramSlots[i];
        if (slot < 0) {
            form.numbersDirect = false;
            break;
        }
        if (form.kinds[size_t(slot)] == K::Chr)
            form.passes[i] = Pass::Chr;
        else if (form.kinds[size_t(slot)] == K::Ext && isDateNode(form.nodes[size_t(slot)]))
            form.passes[i] = Pass::Day;
        else if (form.kinds[size_t(slot)] != K::Int && form.kinds[size_t(slot)] != K::Ext)
            form.numbersDirect = false;
        else if (form.kinds[size_t(slot)] == K::Int)
            form.passes[i] = Pass::Int;
        else if (form.widths[size_t(slot)] == W::Dbl)
            form.passes[i] = Pass::Dbl;
        else if (form.widths[size_t(slot)] == W::Ext)
            form.passes[i] = Pass::Ext;
        else
            form.numbersDirect = false;  // a Single or Currency parameter: through its formal
    }
    for (size_t slot = 0; slot < form.kinds.size() && form.numbersDirect; ++slot) {
        DirectSlot made;
        made.node = form.nodes[slot];
        made.slot = quint32(slot);
        made.k = form.kinds[slot];
        made.w = form.widths[slot];
        const auto parameter = std::find(form.paramSlots.begin(), form.paramSlots.end(), int(slot));
        if (parameter != form.paramSlots.end()) {
            made.argument = quint8(parameter - form.paramSlots.begin());
            const Pass pass = form.passes[made.argument];
            made.make = pass == Pass::Int ? Make::Int : pass == Pass::Dbl ? Make::Dbl : pass == Pass::Chr ? Make::Chr : Make::Ext;
        } else if (made.node && typeid(*made.node) == typeid(TraIntegerValue) && made.k == K::Int) {
            made.make = Make::NodeInt;
        } else if (made.node && typeid(*made.node) == typeid(TraDoubleValue) && made.k == K::Ext && made.w == W::Dbl) {
            made.make = Make::NodeDbl;
        } else if (made.node && typeid(*made.node) == typeid(TraExtendedValue) && made.k == K::Ext &&
                   made.w == W::Ext) {
            made.make = Make::NodeExt;
        } else if (made.node && typeid(*made.node) == typeid(TraCharValue) && made.k == K::Chr &&
                   !made.node->ResultValue()) {
            made.make = Make::NodeChr;
        }
        form.directSlots.push_back(made);
    }
    return aForm.release();
}

}  // namespace

SlotProgram* BuildSlotProgram(TraProgram& aProgram) {
    if (!SlotFormsEnabled() || !aProgram.Compiled())
        return nullptr;
    auto form = std::make_unique<SlotProgram>(aProgram);
    Builder builder(*form);
    if (!builder.buildSlots() || !builder.buildBody() || builder.native() == 0)
        return nullptr;
    return finished(std::move(form));
}

class SlotBuild {
public:
    explicit SlotBuild(TraProgram& aProgram) : form(std::make_unique<SlotProgram>(aProgram)), builder(*form) {}
    std::unique_ptr<SlotProgram> form;
    Builder builder;
    /// The statements left in the tree, by their place in the body (empty there until the
    /// build is finished).
    std::vector<std::pair<size_t, TraStatement*>> kept;
    FormNodes* nodes = nullptr;  ///< the program's child holding what the form keeps of freed trees
    Builder::Collected collected;  ///< of the statement being built
    std::vector<TraRelative*>& pins = collected.pins;

    /// Builds a statement whose tree is to go (at the top, or of a block): the form it
    /// answers keeps no pointer into the tree but to the nodes pinned.
    std::unique_ptr<Stmt> build(TraStatement& aStatement, bool aTop, int& aHeight) {
        collected = {};
        builder.CollectPins(&collected, nodes);
        std::unique_ptr<Stmt> built =
            aTop ? builder.topStatement(&aStatement) : builder.blockStatement(&aStatement, aHeight);
        builder.CollectPins(nullptr, nullptr);
        return built;
    }

    /// Frees a built statement's tree but for the nodes its form uses, which go into nodes
    /// (those inside another one pinned go with it, but for the parts dropped).
    /// (aOwned: aStatement's owner when it has no parent, a part cut off its statement.)
    void release(TraRelative& aStatement, std::unique_ptr<TraRelative> aOwned = {}) {
        std::sort(pins.begin(), pins.end());
        pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
        std::vector<TraRelative*>& treeRuns = collected.treeRuns;
        std::sort(treeRuns.begin(), treeRuns.end());
        // The parts dropped are cut off first: the pins inside them are then outside any other.
        // Not a part inside a node that runs on the tree (a build tried and given up may have
        // dropped it before the node fell to the tree).
        const auto runsOnTree = [&](TraRelative* aPart) {
            for (TraRelative* p = aPart; p; p = p->Parent())
                if (std::binary_search(treeRuns.begin(), treeRuns.end(), p))
                    return true;
            return false;
        };
        std::vector<TraRelative*> dropped;
        for (TraRelative* part : collected.drops)
            if (!runsOnTree(part))
                dropped.push_back(part);
        std::vector<std::unique_ptr<TraRelative>> cut;
        for (TraRelative* part : dropped)
            if (TraRelative* parent = part->Parent())
                if (std::unique_ptr<TraRelative> taken = parent->Take(part))
                    cut.push_back(std::move(taken));
        // A call whose arguments went keeps as many empty ones (the count tells the formals).
        for (const auto& [call, count] : collected.hollowCalls)
            for (int i = call->ArgumentCount(); i < count; ++i)
                call->AddArgument(std::make_unique<TraExpression>());
        const auto keepPinned = [&](TraRelative& aRoot) {
            std::vector<TraRelative*> outermost;
            for (TraRelative* pin : pins) {
                bool inside = false, underPin = false;
                for (TraRelative* p = pin; p && !inside; p = p->Parent()) {
                    inside = p == &aRoot;
                    if (p != pin && std::binary_search(pins.begin(), pins.end(), p))
                        underPin = true;
                }
                // (A pin outside this tree is none of it: it stays where it is.)
                if (inside && !underPin)
                    outermost.push_back(pin);
            }
            bool rootKept = false;
            for (TraRelative* pin : outermost) {
                rootKept = rootKept || pin == &aRoot;
                if (pin == &aRoot && !aRoot.Parent())
                    continue;  // a part cut off: kept below
                if (std::unique_ptr<TraRelative> taken = pin->Parent()->Take(pin))
                    nodes->Add(std::move(taken));
            }
            return rootKept;
        };
        for (std::unique_ptr<TraRelative>& part : cut)
            if (keepPinned(*part))
                nodes->Add(std::move(part));
        cut.clear();  // the parts not pinned
        if (aOwned) {
            if (keepPinned(aStatement))
                nodes->Add(std::move(aOwned));
        } else if (!keepPinned(aStatement)) {
            aStatement.Parent()->Take(&aStatement).reset();
        }
        collected = {};
    }
};

SlotBuild* OpenSlotBuild(TraProgram& aProgram) {
    if (!SlotFormsEnabled())
        return nullptr;
    auto build = std::make_unique<SlotBuild>(aProgram);
    if (!build->builder.buildSlots())
        return nullptr;
    build->builder.ShareRoutines();
    build->nodes = aProgram.Add(std::make_unique<FormNodes>());
    return build.release();
}

bool AddSlotStatement(SlotBuild& aBuild, TraStatement& aStatement) {
    SlotProgram& form = *aBuild.form;
    form.positions.emplace_back(aStatement.LineNo, aStatement.CharPos);
    int height = 0;
    if (std::unique_ptr<Stmt> built = aBuild.build(aStatement, true, height)) {
        form.body.push_back(std::move(built));
        aBuild.release(aStatement);
        return true;
    }
    aBuild.kept.emplace_back(form.body.size(), &aStatement);
    form.body.emplace_back();
    return false;
}

bool AddBlockStatement(SlotBuild& aBuild, TraStatement& aParent, TraStatement& aStatement) {
    // Only inside statements the form builds from their parts, up to the body.
    const TraRelative* body = &aBuild.form->program;
    for (const TraRelative* p = &aParent; p != body; p = p->Parent()) {
        if (!p)
            return false;
        const std::type_info& type = typeid(*p);
        if (type != typeid(TraIfStatement) && type != typeid(TraForLoop) && type != typeid(TraWhileLoop) &&
            type != typeid(TraRepeatLoop) && type != typeid(TraCaseStatement))
            return false;
    }
    if (aParent.ChildCount() == 0 || aParent.Children(aParent.ChildCount() - 1) != &aStatement)
        return false;
    int height = 0;
    std::unique_ptr<Stmt> built = aBuild.build(aStatement, false, height);
    if (!built)
        return false;
    aBuild.release(aStatement);
    const int last = aParent.ChildCount() - 1;
    TraRelative* before = last >= 0 ? aParent.Children(last) : nullptr;
    auto* into = before && typeid(*before) == typeid(BuiltStatements) ? static_cast<BuiltStatements*>(before) : nullptr;
    if (!into)
        into = aParent.Add(std::make_unique<BuiltStatements>());
    into->statements.push_back(std::move(built));
    into->height = std::max(into->height, height);
    return true;
}

ChainFold FoldChain(SlotBuild& aBuild, FoundValue& aPart) {
    TraValue* root = aPart.node;
    if (!SlotFormsEnabled())
        return ChainFold::Never;
    if (!aPart.owned || !root || typeid(*root) != typeid(TraExpression))
        return ChainFold::NotYet;
    // The links of the chain: binary operators of the deep form's kinds down the left side.
    std::vector<TraExpression*> spine;
    for (TraValue* v = root; v && typeid(*v) == typeid(TraExpression);) {
        auto* e = static_cast<TraExpression*>(v);
        if (!e->Value1() || !e->Value2() || (!IsRelational(e->Operator) && !isArithmetic(e->Operator)))
            break;
        spine.push_back(e);
        v = e->Value1();
    }
    if (spine.size() < kFoldFrom)
        return ChainFold::NotYet;
    // A part calling the module's programs is left whole: the tree copies a right operand's
    // held result when what runs after it (below it) calls one, which it finds in the nodes.
    if (CallsProgram(root))
        return ChainFold::Never;
    TraExpression* lowest = spine.back();
    TraValue* bottom = lowest->Value1();
    auto* folded = typeid(*bottom) == typeid(FoldedChain) ? static_cast<FoldedChain*>(bottom) : nullptr;
    // A chain of dates (a date at the bottom, + and - of numbers and dates over it): each link
    // the date's own operator (see DeepE::days), its date operands their day numbers.
    const auto isDate = [](TraDataType aType) {
        return aType == TraDataType::daDateTime || aType == TraDataType::daDate || aType == TraDataType::daTime;
    };
    const bool days = folded ? folded->days : isDate(bottom->DataType());
    if (days) {
        for (TraExpression* link : spine) {
            const TraDataType right = link->Value2()->DataType();
            const bool number = right == TraDataType::daInteger || right == TraDataType::daSingle ||
                                right == TraDataType::daDouble || right == TraDataType::daExtended ||
                                right == TraDataType::daCurrency;
            if ((link->Operator != TraTokenType::ttPlus && link->Operator != TraTokenType::ttMinus) ||
                (!number && !isDate(right)))
                return ChainFold::Never;
        }
    }
    const auto operand = [&](TraValue* aNode, TraExpression* aOwner, bool aFirst) {
        return days && isDate(aNode->DataType()) ? aBuild.builder.chainDate(aNode)
                                                 : aBuild.builder.chainOperand(aNode, aOwner, aFirst);
    };

    // The operands, as the deep form builds them: the lowest (unless taken already), then
    // each link's right operand from the lowest link up.
    Builder& builder = aBuild.builder;
    aBuild.collected = {};
    builder.CollectPins(&aBuild.collected, aBuild.nodes);
    std::vector<ExprPtr> built;
    built.reserve(spine.size() + 1);
    bool taken = true;
    if (!folded) {
        built.push_back(operand(bottom, lowest, true));
        taken = built.back() != nullptr;
    }
    for (size_t i = spine.size(); taken && i-- > 0;) {
        built.push_back(operand(spine[i]->Value2(), spine[i], false));
        taken = built.back() != nullptr;
    }
    builder.CollectPins(nullptr, nullptr);
    // An operand whose form keeps a link (read through the operator holding it) keeps the
    // chain's tree.
    std::vector<TraRelative*> links(spine.begin(), spine.end());
    std::sort(links.begin(), links.end());
    const auto isLink = [&](TraRelative* aNode) { return std::binary_search(links.begin(), links.end(), aNode); };
    for (TraRelative* pin : aBuild.collected.pins)
        taken = taken && !isLink(pin);
    for (TraRelative* run : aBuild.collected.treeRuns)
        taken = taken && !isLink(run);
    if (!taken) {
        aBuild.collected = {};
        return ChainFold::Never;
    }

    std::unique_ptr<TraRelative> chainNode;
    if (folded) {
        chainNode = lowest->Take(folded);
    } else {
        chainNode = std::make_unique<FoldedChain>(root->DataType());
        folded = static_cast<FoldedChain*>(chainNode.get());
        folded->days = days;
    }
    // (The steps keep the places of the operators, as the deep form's do.)
    size_t at = 0;
    if (folded->after.empty()) {
        DeepE::Step step;
        step.operand = built[at++].release();
        step.line = lowest->LineNo;
        step.column = lowest->CharPos;
        step.placed = true;
        folded->after.push_back(step);
    }
    for (size_t i = spine.size(); i-- > 0;) {
        TraExpression* link = spine[i];
        ExprPtr& right = built[at++];
        // A slot or an Integer constant is read in place by its operator, after the left side
        // (as the nested form reads a slot; a constant is the same whenever read).
        // A String constant likewise, its text kept with the chain's others (a long
        // concatenation then holds its constants' characters, not a value for each).
        const auto* dateSlot = dynamic_cast<DateSlotE*>(right.get());
        const auto* slotRead = dynamic_cast<SlotE*>(right.get());
        const auto* constant = dynamic_cast<IntConstE*>(right.get());
        const auto* text = dynamic_cast<StrConstE*>(right.get());
        if (text && (text->value.size() >= DeepE::Step::kTextLengths ||
                     folded->texts.size() >= std::numeric_limits<qint64>::max() / DeepE::Step::kTextLengths - 1))
            text = nullptr;
        if (slotRead || dateSlot || constant || text) {
            DeepE::Step op;
            op.kind = slotRead || dateSlot ? DeepE::Step::Kind::SlotRight
                      : text   ? DeepE::Step::Kind::TextRight
                               : DeepE::Step::Kind::ConstRight;
            if (text) {
                op.number = qint64(folded->texts.size()) * DeepE::Step::kTextLengths + text->value.size();
                folded->texts.append(text->value);
            } else {
                op.number = slotRead ? slotRead->slot : dateSlot ? dateSlot->slot : constant->value;
            }
            op.op = folded->ops.number(link->Operator, false, false);
            op.line = link->LineNo;
            op.column = link->CharPos;
            // (The operators of the links below whose operands ran ahead go first, by this step.)
            DeepE::Step& last = folded->after.back();
            if (last.kind == DeepE::Step::Kind::AheadOps && last.number <= std::numeric_limits<quint16>::max()) {
                op.aheadFirst = quint16(last.number);
                folded->after.pop_back();
            }
            folded->after.push_back(op);
            right.reset();
            continue;
        }
        const bool rightFirst = !right->isVariableRead();
        DeepE::Step operand;
        operand.operand = right.release();
        operand.line = link->LineNo;
        operand.column = link->CharPos;
        operand.placed = true;
        if (rightFirst) {
            // Its operator is named by its own step and applied by an AheadOps step of after
            // (one for a run of such links), the lowest link's first.
            operand.op = folded->ops.number(link->Operator, false, true);
            folded->ahead.push_back(operand);
            if (folded->after.back().kind == DeepE::Step::Kind::AheadOps) {
                ++folded->after.back().number;
            } else {
                DeepE::Step run;
                run.kind = DeepE::Step::Kind::AheadOps;
                run.number = 1;
                folded->after.push_back(run);
            }
            continue;
        }
        folded->after.push_back(operand);
        DeepE::Step op;
        op.op = folded->ops.number(link->Operator, false, false);
        op.line = link->LineNo;
        op.column = link->CharPos;
        folded->after.push_back(op);
    }
    folded->setType(root->DataType());
    builder.chainsFolded();
    // The part's tree goes, but for the nodes its operands' forms keep using.
    aBuild.release(*root, std::unique_ptr<TraRelative>(std::move(aPart.owned)));
    aPart = FoundValue::Owned(std::unique_ptr<TraValue>(static_cast<TraValue*>(chainNode.release())));
    return ChainFold::Folded;
}

SlotProgram* FinishSlotBuild(SlotBuild* aBuild) {
    const std::unique_ptr<SlotBuild> build(aBuild);
    if (!SlotFormsEnabled())
        return nullptr;
    for (const auto& [place, statement] : build->kept) {
        std::unique_ptr<Stmt> built = build->builder.topStatement(statement);
        if (!built)
            return nullptr;
        build->form->body[place] = std::move(built);
    }
    // Parts on the tree switched off since the compile: the parts built then may not run so.
    if (build->builder.native() == 0 || (!TreePartsFlag() && build->builder.TreePartsUsed()))
        return nullptr;
    return finished(std::move(build->form));
}

void FreeSlotBuild(SlotBuild* aBuild) {
    delete aBuild;
}

}  // namespace script
