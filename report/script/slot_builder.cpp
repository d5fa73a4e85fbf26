#include "report/script/slot_form.h"

#include "report/script/expression.h"
#include "report/script/slot_builder.h"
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
    for (int i = 0; i < p.ParamCount(); ++i) {
        int slot = add(p.Params(i));
        if (slot < 0)
            slot = addChar(p.Params(i));
        if (slot < 0)
            slot = addDate(p.Params(i), false);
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
        if (add(v) >= 0 || addChar(v) >= 0 || addDate(v, true) >= 0)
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
            // A Char, a Variant, a date or an object keeps its value in its node, which
            // statements read and write as they do a local of that kind's (see
            // slot_node_values.h, slot_dates.h, slot_objects.h).
            if (!result || typeid(*result) != typeid(TraVariableValue) || result->ResultValue() || !result->Value())
                return false;
            const std::type_info& type = typeid(*result->Value());
            if (type != typeid(TraCharValue) && type != typeid(TraVariantValue) && type != typeid(TraClassValue) &&
                !isDateNode(result->Value()))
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

bool Builder::branch(TraStatement* aParent, Stmts& aBody) {
    Block block;
    if (!branch(aParent, block))
        return false;
    aBody = Stmts(std::move(block));
    return true;
}

bool Builder::branch(TraStatement* aParent, Block& aBlock) {
    // Room for the statements built while compiling at once (a block of a long program
    // holds most of its statements: no doubling).
    size_t built = 0;
    for (int i = 0; i < aParent->ChildCount(); ++i)
        if (TraRelative* child = aParent->Children(i); child && typeid(*child) == typeid(BuiltStatements))
            built += static_cast<BuiltStatements*>(child)->statements.size();
    if (built)
        aBlock.reserve(aBlock.size() + built + size_t(aParent->ChildCount()));
    for (int i = 0; i < aParent->ChildCount(); ++i) {
        TraRelative* child = aParent->Children(i);
        TraStatement* s = child ? child->AsStatement() : nullptr;
        if (!s)
            continue;
        if (typeid(*s) == typeid(BuiltStatements)) {
            auto* done = static_cast<BuiltStatements*>(s);
            if (m_depth + done->height > kMaxBuildDepth)
                return false;
            m_peak = std::max(m_peak, m_depth + done->height);
            for (std::unique_ptr<Stmt>& taken : done->statements)
                aBlock.push_back(std::move(taken));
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

std::unique_ptr<Stmt> Builder::statement(TraStatement* aStatement) {
    const Nesting nesting(m_depth, m_peak, m_tooDeep);
    if (nesting.tooDeep())
        return nullptr;
    const std::type_info& type = typeid(*aStatement);
    if (type == typeid(TraExpression)) {
        auto* e = static_cast<TraExpression*>(aStatement);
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
        if (auto* m = dynamic_cast<TraPropertyValue*>(e->Value1())) {
            // (What an attempt given up dropped stays: the next one builds its parts anew.)
            const PartsMark mark = partsMark();
            if (std::unique_ptr<Stmt> write = memberWrite(e, m))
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
        if (TraValue* assigned = e->Value1(); typeid(*assigned) != typeid(TraVariableValue) ||
            !target(static_cast<TraVariableValue*>(assigned), e, true, t, true))
            return nullptr;
        // A Variant takes the class of the value the tree hands it: the form's value is of the
        // same class only for an Integer, String or Boolean source (a Double stays a Double).
        if (t.slot < 0 && isVariantVariable(static_cast<TraVariableValue*>(e->Value1()))) {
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
                TraValue* left = sum->Value1();
                while (left && typeid(*left) == typeid(TraExpression) &&
                       static_cast<TraExpression*>(left)->Operator == TraTokenType::ttUnknown &&
                       !static_cast<TraExpression*>(left)->Value2())
                    left = static_cast<TraExpression*>(left)->Value1();
                if (left && typeid(*left) == typeid(TraVariableValue)) {
                    auto it = m_slotOf.find(static_cast<TraVariableValue*>(left));
                    if (it != m_slotOf.end() && it->second == t.slot) {
                        ExprPtr right = expression(sum->Value2(), sum, false);
                        if (!right)
                            return nullptr;
                        if (!right->isVariableRead()) {
                            auto s = std::make_unique<AppendS>();
                            s->slot = t.slot;
                            s->right = std::move(right);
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
        if (t.slot >= 0 && !t.readOnly && t.kind == K::Int)
            s->into = AssignS::Into::IntSlot;
        if (t.slot >= 0 && !t.readOnly && t.kind == K::Ext)
            s->into = AssignS::Into::ExtSlot;
        s->source = e->Value2() ? expression(e->Value2(), e, false) : std::make_unique<NoneE>();
        if (!s->source)
            return nullptr;
        s->typed = s->source->isPure();
        if (s->into == AssignS::Into::ExtSlot && !s->typed)
            s->source = exactNumbers(std::move(s->source));
        s->line = shortLine(e);
        s->column = shortColumn(e);
        if (s->typed && s->into == AssignS::Into::ExtSlot)
            return wide(slotUpdate(std::move(s)), e);
        if (auto* exact = s->into == AssignS::Into::ExtSlot ? dynamic_cast<ExactNumE*>(s->source.get()) : nullptr) {
            auto fast = std::make_unique<ExactSlotAssignS>();
            fast->exact = exact;
            fast->slot = s->target.slot;
            fast->line = s->line;
            fast->column = s->column;
            fast->assignment = std::move(s);
            return wide(std::move(fast), e);
        }
        return wide(std::move(s), e);
    }
    if (type == typeid(TraIfStatement)) {
        auto* i = static_cast<TraIfStatement*>(aStatement);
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
        s->branches = Stmts(std::move(then), std::move(otherwise));
        return s;
    }
    if (type == typeid(TraForLoop)) {
        auto* loop = static_cast<TraForLoop*>(aStatement);
        if (!loop->ControlVariable() || !loop->StartValue() || !loop->EndValue())
            return nullptr;
        auto s = std::make_unique<ForS>();
        TraExpression* owner = nullptr;
        bool first = true;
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
        if (!branch(loop, s->body))
            return nullptr;
        return s;
    }
    if (type == typeid(TraCaseStatement)) {
        auto* head = static_cast<TraCaseStatement*>(aStatement);
        if (!head->HasSelector)
            return nullptr;
        return nativeCase(head);
    }
    if (type == typeid(TraWhileLoop)) {
        auto* loop = static_cast<TraWhileLoop*>(aStatement);
        auto s = std::make_unique<WhileS>();
        s->line = loop->LineNo;
        s->column = loop->CharPos;
        s->condition = condition(loop->Condition());
        if (!s->condition || !branch(loop, s->body))
            return nullptr;
        return s;
    }
    if (type == typeid(TraRepeatLoop)) {
        auto* loop = static_cast<TraRepeatLoop*>(aStatement);
        auto s = std::make_unique<RepeatS>();
        s->line = loop->LineNo;
        s->column = loop->CharPos;
        s->condition = condition(loop->Condition());
        if (!s->condition || !branch(loop, s->body))
            return nullptr;
        return s;
    }
    return nullptr;
}

std::unique_ptr<Stmt> Builder::ifChain(TraIfStatement* aHead) {
    auto s = std::make_unique<IfChainS>();
    for (TraIfStatement* node = aHead;;) {
        IfChainS::Arm arm;
        arm.condition = expression(node->Condition(), nullptr, true);
        Block body;
        if (!arm.condition || !branch(node, body))
            return nullptr;
        arm.body = Stmts(std::move(body));
        s->arms.push_back(std::move(arm));
        TraStatement* other = node->ElseBranch();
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

std::unique_ptr<Stmt> Builder::objectAssignment(TraExpression* aAssignment) {
    TraValue* assigned = aAssignment->Value1();
    if (!assigned || typeid(*assigned) != typeid(TraVariableValue) || !aAssignment->Value2())
        return nullptr;
    auto* variable = static_cast<TraVariableValue*>(assigned);
    TraValue* node = variable->Value();
    if (m_slotOf.count(variable) || variable->ResultValue() || !node || typeid(*node) != typeid(TraClassValue) ||
        variable->Parent() == aAssignment)
        return nullptr;
    TraExpression* holding = nullptr;
    auto* member = dynamic_cast<TraPropertyValue*>(LoneOperand(aAssignment->Value2(), holding));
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
    const bool onNode = !s->selector;
    std::vector<TraCaseStatement*> arms;
    TraStatement* last = nullptr;  // a last else branch that is no arm
    for (TraStatement* node = aHead; node;) {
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
                if (marker->VarName != QLatin1String("else") || i + 1 != labels.size())
                    return fail();
                made.kind = CaseLabel::Kind::Else;
            } else if (kind == typeid(TraSubrangeValue)) {
                auto* range = static_cast<TraSubrangeValue*>(label);
                const std::optional<qint64> low = reading::rangeNumber(range->Value1());
                const std::optional<qint64> high = reading::rangeNumber(range->Value2());
                made.kind = CaseLabel::Kind::Range;
                made.bounded = low && high;
                made.low = low.value_or(0);
                made.high = high.value_or(0);
            } else if (kind == typeid(TraIntegerValue)) {
                made.low = static_cast<TraIntegerValue*>(label)->Value();
            } else if (kind == typeid(TraCharValue)) {
                made.kind = CaseLabel::Kind::Char;
                made.low = qint64(static_cast<TraCharValue*>(label)->Value());
            } else if (nodeKind(label) != K::None && (!onNode || ownClass)) {
                made.kind = CaseLabel::Kind::Value;
                made.value = quint32(s->values.size());
                s->values.push_back(readNode(label));
            } else {
                // (An enumerated value; a Double, Single or Currency constant beside a node.)
                TraValue* value = label->Evaluate() ? label->Evaluate() : label;
                std::unique_ptr<TraValue> copy = value->CreateSame();
                copy->CopyFrom(*value);
                copy->SetChildType(0);
                made.kind = CaseLabel::Kind::Other;
                made.value = quint32(s->others.size());
                s->others.push_back(std::move(copy));
            }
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
        arm.firstLabel = at;
        arm.labelCount = quint32(arms[i]->Labels().size());
        at += arm.labelCount;
    }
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

bool Builder::caseSelector(TraCaseStatement* aHead, NativeCaseS& aInto) {
    TraValue* selector = aHead->Selector();
    if (!selector) {
        aInto.selector = std::make_unique<NoneE>();
        return true;
    }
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
    if (variable && owner && first && typeid(*variable) == typeid(TraVariableValue) && !m_slotOf.count(variable) &&
        !inSpecialSlot(variable) && !variable->ResultValue() && variable->Value()) {
        aInto.nodeSelector = holder(variable, owner, true);
        return true;
    }
    // Any other expression of such a value (a call, an operator): its value nodes.
    if ((aInto.valueSelector = usedNodeValue(selector)))
        return true;
    // Any other expression of such a value runs on the tree.
    if (!treeParts())
        return false;
    aInto.treeSelector = selector;
    pinTreeRun(selector);
    m_treePartsUsed = true;
    m_form.writesSlotNodes = true;
    aInto.form = &m_form;
    m_form.usesNodes = true;
    return true;
}

std::unique_ptr<Stmt> Builder::blockStatement(TraStatement* aStatement, int& aHeight) {
    const int depth = m_depth, peak = m_peak;
    m_depth = 0;
    m_peak = 0;
    std::unique_ptr<Stmt> built = statementOrTree(aStatement);
    // A statement on the tree nests no evaluators, however far the builder went in it.
    aHeight = built && typeid(*built) == typeid(TreeS) ? 1 : m_peak;
    m_depth = depth;
    m_peak = peak;
    return built;
}

bool Builder::holdsBuilt(TraRelative* aNode) {
    std::vector<TraRelative*> todo{aNode};
    while (!todo.empty()) {
        TraRelative* node = todo.back();
        todo.pop_back();
        if (!node)
            continue;
        if (typeid(*node) == typeid(BuiltStatements) || typeid(*node) == typeid(FoldedChain))
            return true;
        if (auto* flow = dynamic_cast<TraControlFlow*>(node))
            todo.push_back(flow->ElseBranch());
        for (int i = 0; i < node->ChildCount(); ++i)
            todo.push_back(node->Children(i));
    }
    return false;
}

void Builder::pin(TraRelative* aNode) {
    if (m_pins && aNode)
        m_pins->push_back(aNode);
}

void Builder::drop(TraRelative* aNode) {
    if (m_drops && aNode)
        m_drops->push_back(aNode);
}

void Builder::pinTreeRun(TraRelative* aNode) {
    if (const SlotTreePartObserver observer = TreePartObserver())
        observer(aNode);
    pin(aNode);
    // A member node inside runs as the tree's own (its read keeps its value in it): none
    // of them may serve as a shared node (see sharedMember).
    const auto inside = [aNode](TraRelative* aShared) {
        for (TraRelative* p = aShared; p; p = p->Parent())
            if (p == aNode)
                return true;
        return false;
    };
    for (auto it = m_sharedMembers.begin(); it != m_sharedMembers.end();)
        it = inside(it->second) ? m_sharedMembers.erase(it) : std::next(it);
    for (auto it = m_sharedWrites.begin(); it != m_sharedWrites.end();)
        it = inside(it->second.member) ? m_sharedWrites.erase(it) : std::next(it);
    for (auto it = m_sharedEnums.begin(); it != m_sharedEnums.end();)
        it = inside(it->second) ? m_sharedEnums.erase(it) : std::next(it);
    if (m_treeRuns && aNode)
        m_treeRuns->push_back(aNode);
}

TraExpression* Builder::holder(TraVariableValue* aVariable, TraExpression* aOwner, bool aFirst) {
    if (!m_pins || !m_formNodes || aVariable->Parent() == aOwner ||
        (aFirst ? aOwner->Value1() : aOwner->Value2()) != aVariable) {
        pin(aOwner);
        return aOwner;
    }
    // One for all reads and writes of the variable (the holder is only read).
    auto [it, fresh] = m_holders.try_emplace(aVariable, nullptr);
    if (fresh) {
        auto made = std::make_unique<TraExpression>();
        made->SetValue1(FoundValue::Reference(aVariable));
        it->second = m_formNodes->Add(std::move(made));
    }
    return it->second;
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
                       !form.hasVarParams && !form.hasDates && !form.resultInNode && !form.frameVariables.empty() &&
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

    // The operands, as the deep form builds them: the lowest (unless taken already), then
    // each link's right operand from the lowest link up.
    Builder& builder = aBuild.builder;
    aBuild.collected = {};
    builder.CollectPins(&aBuild.collected, aBuild.nodes);
    std::vector<ExprPtr> built;
    built.reserve(spine.size() + 1);
    bool taken = true;
    if (!folded) {
        built.push_back(builder.chainOperand(bottom, lowest, true));
        taken = built.back() != nullptr;
    }
    for (size_t i = spine.size(); taken && i-- > 0;) {
        built.push_back(builder.chainOperand(spine[i]->Value2(), spine[i], false));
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
        const auto* slotRead = dynamic_cast<SlotE*>(right.get());
        const auto* constant = dynamic_cast<IntConstE*>(right.get());
        if (slotRead || constant) {
            DeepE::Step op;
            op.kind = slotRead ? DeepE::Step::Kind::SlotRight : DeepE::Step::Kind::ConstRight;
            op.number = slotRead ? slotRead->slot : constant->value;
            op.op = folded->ops.number(link->Operator, false, false);
            op.line = link->LineNo;
            op.column = link->CharPos;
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
        (rightFirst ? folded->ahead : folded->after).push_back(operand);
        DeepE::Step op;
        op.op = folded->ops.number(link->Operator, false, rightFirst);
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
