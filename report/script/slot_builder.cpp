#include "report/script/slot_form.h"

#include "report/script/slot_evaluators.h"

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

namespace {

bool& TreePartsFlag() {
    static bool enabled = true;
    return enabled;
}

/// Statements of a block that the form being built holds already: they stand in the tree
/// for their freed trees until the statement around them is built. Consecutive ones share
/// one node. Never run: a statement holding them is built by the form or the form is not
/// used (the program compiles its whole tree again).
class BuiltStatements final : public TraStatement {
public:
    void Compile(TraProgram&, TraToken*) override {}
    TraValue* Execute() override {
        throw EScriptRunError(QStringLiteral("A statement of the compiled form was run on the tree."));
    }
    Block statements;
    int height = 0;  ///< the builder's deepest nesting inside them
};

/// The nodes a form built while its program compiles keeps using out of the statements it
/// freed (see Builder::pin): a child of the program of its own role, so that a node in it
/// still finds its program by climbing (a named report object's look-up does) and goes with
/// the program's tree, after the form. Never run.
class FormNodes final : public TraStatement {
public:
    FormNodes() { SetChildType(TraProgram::kFormNodesRole); }
    void Compile(TraProgram&, TraToken*) override {}
    TraValue* Execute() override {
        throw EScriptRunError(QStringLiteral("A statement of the compiled form was run on the tree."));
    }

protected:
    /// Every node a plain child, whatever role it had where it came from.
    void AddChild(TraRelative* aChild) override { TraRelative::AddChild(aChild); }
    int RemoveChild(TraRelative* aChild) override { return TraRelative::RemoveChild(aChild); }
};

/// A member read through a node the form shares between the reads of one member of one
/// variable's object (see Builder::sharedMember): the node takes this read's place first, so
/// that a failure it places names this read's line and column, and this read's own value
/// (what its own node would hold: a read that finds no object gives it), which it takes
/// back after the read, or its failure. Kind: the result node's.
///
/// argumentsAhead (a plain member, not a string list's, with a few arguments): the arguments
/// are all evaluated in the frame before the node is touched (a read of the same member
/// inside them, through the same node, runs to its end first), then the read's place and
/// value are given to the node, the formals filled and the node read. The tree fills each
/// formal as it evaluates its argument; the formals are the node's own and read only by its
/// call, so nothing can tell the two apart.
template <K Kind>
struct SharedMemberE final : MemberE {
    static constexpr size_t kAhead = 4;  ///< arguments evaluated ahead at most
    using Held = std::conditional_t<Kind == K::Int, qint32,
                                    std::conditional_t<Kind == K::Ext, long double,
                                                       std::conditional_t<Kind == K::Bool, bool, QString>>>;
    static Val made(const Held& aValue) {
        if constexpr (Kind == K::Int)
            return Val::Int(aValue);
        else if constexpr (Kind == K::Ext)
            return Val::Ext(aValue);
        else if constexpr (Kind == K::Bool)
            return Val::Bool(aValue);
        else
            return Val::Str(aValue);
    }
    static void take(Held& aInto, TraValue* aResult) {
        Val v = readNode(aResult);
        if constexpr (Kind == K::Int)
            aInto = v.i;
        else if constexpr (Kind == K::Ext)
            aInto = v.x;
        else if constexpr (Kind == K::Bool)
            aInto = v.b;
        else
            aInto = std::move(v.s);
    }
    /// What the node holds after the read (or its failure), taken back into `last`.
    struct TakeBack {
        Held& into;
        TraValue* from;
        ~TakeBack() { take(into, from); }
    };
    /// The node given this read's place and own value.
    TakeBack placeOnNode() {
        member->LineNo = line;
        member->CharPos = column;
        TraValue* result = member->ResultValue();
        storeNode(result, made(last));
        return {last, result};
    }
    Val eval(Val* f) override {
        if (argumentsAhead)
            return evalAhead(f);
        const TakeBack back = placeOnNode();
        return MemberE::eval(f);
    }
    Val evalAhead(Val* f) {
        // The read's place first (finding the object may fail there). As MemberE::eval:
        // without an object the arguments do not run.
        member->LineNo = line;
        member->CharPos = column;
        const bool object = literalArguments || ownerObject();
        Val values[kAhead];
        const size_t n = object ? arguments.size() : 0;
        for (size_t i = 0; i < n; ++i)
            values[i] = arguments[i]->eval(f);
        // (A read inside the arguments may have given the node its own place and value.)
        const TakeBack back = placeOnNode();
        for (size_t i = 0; i < n; ++i)
            storeNode(member->Params(int(i))->Value(), values[i]);
        return general();
    }
    Held last{};  ///< what this read's own node would hold
    int line = 0, column = 0;
    bool argumentsAhead = false;
};

// ---- Building --------------------------------------------------------------------------

/// The one-number routines OneNumberE computes (exact classes: a descendant keeps its call).
std::optional<OneNumberE::Fn> oneNumberRoutine(const TraSystemFunction& aFunction) {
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

class Builder {
public:
    explicit Builder(SlotProgram& aForm) : m_form(aForm) {}

    bool buildSlots() {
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
            m_readOnly.push_back(v->IsReadOnly);
            m_slotOf[v] = slot;
            return slot;
        };
        for (int i = 0; i < p.ParamCount(); ++i) {
            const int slot = add(p.Params(i));
            if (slot < 0) {
                // A Variant parameter (an event's var Value) keeps its value in its node, which
                // the parts run on the tree and the Variant operations use; a call passes the
                // argument into the node, which it saves and puts back as the tree's frame does.
                if (!isVariantVariable(p.Params(i)))
                    return false;
                m_form.usesNodes = true;
            }
            m_form.paramSlots.push_back(slot);
            m_form.paramReadOnly.push_back(p.Params(i)->IsReadOnly);
            m_form.hasVarParams = m_form.hasVarParams || !p.Params(i)->IsReadOnly;
        }
        for (int i = 0; i < p.VariableCount(); ++i) {
            TraVariableValue* v = p.Variables(i);
            if (add(v) >= 0)
                continue;
            // A local of another kind (an object, a Variant, a date...) keeps its value in its
            // node, which the parts run on the tree read and write.
            if (!v || typeid(*v) != typeid(TraVariableValue) || v->ResultValue())
                return false;
            m_form.usesNodes = true;
        }
        if (p.ProgramType == TraTokenType::ttFunction) {
            auto* result = dynamic_cast<TraVariableValue*>(p.ResultValue());
            m_form.resultSlot = add(result);
            if (m_form.resultSlot < 0)
                return false;
        } else if (p.ResultValue()) {
            return false;
        }
        return true;
    }

    bool buildBody() {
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

private:
    static bool isVariantVariable(TraVariableValue* v) {
        return v && typeid(*v) == typeid(TraVariableValue) && !v->ResultValue() && v->Value() &&
               typeid(*v->Value()) == typeid(TraVariantValue);
    }

    /// V := V <op> X for a Variant variable V kept in its node and an arithmetic operator.
    std::unique_ptr<Stmt> variantOperation(TraExpression* aAssignment) {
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
        s->op = operation->Operator;
        s->operationLine = operation->LineNo;
        s->operationColumn = operation->CharPos;
        s->line = aAssignment->LineNo;
        s->column = aAssignment->CharPos;
        s->form = &m_form;
        m_form.usesNodes = true;
        return s;
    }

    /// The variable a lone-variable expression stands for, with the expression holding it.
    static TraVariableValue* variableOf(TraValue* aNode, TraExpression*& aOwner, bool& aFirst) {
        aFirst = true;
        TraValue* operand = LoneOperand(aNode, aOwner);
        if (!operand || typeid(*operand) != typeid(TraVariableValue))
            return nullptr;
        return static_cast<TraVariableValue*>(operand);
    }

    bool target(TraVariableValue* aVariable, TraExpression* aOwner, bool aFirst, Target& aTarget) {
        if (!aVariable || typeid(*aVariable) != typeid(TraVariableValue))
            return false;
        auto it = m_slotOf.find(aVariable);
        if (it != m_slotOf.end()) {
            aTarget.slot = it->second;
            aTarget.kind = m_form.kinds[size_t(it->second)];
            aTarget.readOnly = m_readOnly[size_t(it->second)];
            return true;
        }
        if (!aOwner || aVariable->ResultValue())
            return false;
        const K kind = nodeKind(aVariable->Value());
        if (kind == K::None)
            return false;
        aTarget.owner = holder(aVariable, aOwner, aFirst);
        aTarget.first = aTarget.owner == aOwner ? aFirst : true;
        return true;
    }

    bool arguments(TraProgramCallValue* aCall, std::vector<Argument>& aOut) {
        const int count = std::min(aCall->ParamCount(), aCall->ArgumentCount());
        for (int i = 0; i < aCall->ParamCount(); ++i) {
            const K kind = nodeKind(aCall->Params(i)->Value());
            if (kind == K::None)
                return false;
        }
        for (int i = 0; i < count; ++i) {
            Argument a;
            a.expression = expression(aCall->Arguments(i), nullptr, true);
            if (!a.expression)
                return false;
            TraExpression* owner = nullptr;
            bool first = true;
            if (TraVariableValue* v = variableOf(aCall->Arguments(i), owner, first)) {
                if (!target(v, owner, first, a.target))
                    return false;
                a.hasTarget = true;
            }
            aOut.push_back(std::move(a));
        }
        return true;
    }

    /// aOwner/aFirst: the expression whose operand aNode is (null for a root). A part the
    /// form does not cover runs on the tree when its value is of a covered kind.
    ExprPtr expression(TraValue* aNode, TraExpression* aOwner, bool aFirst) {
        if (ExprPtr e = coveredExpression(aNode, aOwner, aFirst))
            return e;
        return treeExpression(aNode);
    }

    ExprPtr treeExpression(TraValue* aNode) {
        if (!aNode || !treeParts())
            return nullptr;
        if (!coveredKind(aNode->DataType()))
            return nullptr;
        auto e = std::make_unique<TreeE>();
        e->node = aNode;
        pinTreeRun(aNode);
        m_treePartsUsed = true;
        e->form = &m_form;
        m_form.usesNodes = true;
        return e;
    }

    /// A member whose object is reached without a slot and whose arguments run in the frame.
    ExprPtr memberExpression(TraPropertyValue* aMember) {
        if (!coveredKind(aMember->DataType()))
            return nullptr;
        if (aMember->IsConstructor || aMember->ArgumentCount() != aMember->ParamCount() || !ownerTaken(aMember))
            return nullptr;
        auto e = std::make_unique<MemberE>();
        e->member = aMember;
        if (!memberArguments(aMember, *e))
            return nullptr;
        TraValue* owner = aMember->OwnerNode();
        e->listRead = listRead(aMember);
        // The arguments run in the frame: their trees go (the member keeps empty ones, as many),
        // but for literals alone, which are small and let the member keep its read of them
        // (FieldValues['Name'] on every record).
        bool literalsOnly = true;
        for (int i = 0; i < aMember->ArgumentCount() && literalsOnly; ++i) {
            TraExpression* holder = nullptr;
            const TraValue* operand = LoneOperand(aMember->Arguments(i), holder);
            literalsOnly = operand && nodeKind(operand) != K::None && operand->Parent() == holder;
        }
        if (m_drops && !literalsOnly) {
            for (int i = 0; i < aMember->ArgumentCount(); ++i)
                drop(aMember->Arguments(i));
            m_hollowCalls->emplace_back(aMember, aMember->ArgumentCount());
        }
        // (An item read passes its index to the member's formal itself, once the index is
        // evaluated: it may share its node whatever the index holds, literals too.)
        if (e->listRead == MemberE::ListRead::Item)
            if (TraVariableValue* variable = listVariable(owner)) {
                auto item = std::make_unique<ListItemE>();
                item->member = aMember;
                item->variable = variable;
                item->index = std::move(e->arguments[0]);
                item->indexPure = item->index->isPure();
                item->line = aMember->LineNo;
                item->column = aMember->CharPos;
                if (TraPropertyValue* shared = sharedMember(aMember, true)) {
                    item->shared = true;
                    item->last = static_cast<TraStringValue*>(aMember->ResultValue())->Value();
                    if (shared != aMember) {
                        item->member = shared;
                        unpin(aMember);  // its statement's tree takes it
                    }
                }
                return item;
            }
        // (A member without arguments has no read of literals to keep.)
        if (!literalsOnly || aMember->ArgumentCount() == 0) {
            const K kind = nodeKind(aMember->ResultValue());
            if (kind == K::None || readNode(aMember->ResultValue()).k != kind)
                return e;
            // (A plain member with a few arguments evaluates them ahead: see SharedMemberE.)
            const bool ahead = e->listRead == MemberE::ListRead::None && !e->arguments.empty() &&
                               e->arguments.size() <= SharedMemberE<K::Int>::kAhead;
            if (TraPropertyValue* shared = sharedMember(aMember, ahead)) {
                if (shared != aMember) {
                    e->member = shared;
                    unpin(aMember);  // its statement's tree takes it
                }
                switch (kind) {
                case K::Int:
                    return placed<K::Int>(std::move(e), aMember, ahead);
                case K::Ext:
                    return placed<K::Ext>(std::move(e), aMember, ahead);
                case K::Bool:
                    return placed<K::Bool>(std::move(e), aMember, ahead);
                default:
                    return placed<K::Str>(std::move(e), aMember, ahead);
                }
            }
        }
        return e;
    }
    /// aRead as a read through a shared node, with aOwn's place and value (see SharedMemberE).
    template <K Kind>
    static ExprPtr placed(std::unique_ptr<MemberE> aRead, TraPropertyValue* aOwn, bool aAhead) {
        auto e = std::make_unique<SharedMemberE<Kind>>();
        static_cast<MemberE&>(*e) = std::move(*aRead);
        e->line = aOwn->LineNo;
        e->column = aOwn->CharPos;
        e->argumentsAhead = aAhead;
        SharedMemberE<Kind>::take(e->last, aOwn->ResultValue());
        return e;
    }

    /// Whether values of a data type are of a kind the form carries (Integer, String,
    /// Boolean, Extended).
    static bool coveredKind(TraDataType aType) {
        return aType == TraDataType::daInteger || aType == TraDataType::daString || aType == TraDataType::daBoolean ||
               aType == TraDataType::daExtended;
    }

    /// The member node a member call or write built here runs through: one the form shares
    /// (see sharedMember; its statement's tree then takes the member's own) or the member's
    /// own, pinned.
    TraPropertyValue* memberNode(TraPropertyValue* aMember, bool& aShared) {
        pin(aMember);
        TraPropertyValue* shared = sharedMember(aMember, true);
        aShared = shared != nullptr;
        if (!shared)
            return aMember;
        if (shared != aMember)
            unpin(aMember);  // its statement's tree takes it
        return shared;
    }

    /// The object of a member call or write built here: a named report object, or a variable
    /// of its own node (as memberExpression takes them).
    bool ownerTaken(TraPropertyValue* aMember) const {
        TraValue* owner = aMember->OwnerNode();
        if (!owner)
            return false;
        if (typeid(*owner) == typeid(TraExpression)) {
            auto* reference = static_cast<TraExpression*>(owner);
            TraValue* variable = reference->Value1();
            return reference->Operator == TraTokenType::ttUnknown && !reference->Value2() && variable &&
                   typeid(*variable) == typeid(TraVariableValue) &&
                   !m_slotOf.count(static_cast<TraVariableValue*>(variable));
        }
        return typeid(*owner) == typeid(TraClassValue);
    }

    /// A member read's or call's object variable (when the object comes from one) and its
    /// arguments as the form evaluates them; false when a formal is a var parameter or of a
    /// kind the form does not carry, or an argument cannot be built or runs scripts.
    bool memberArguments(TraPropertyValue* aMember, MemberE& aInto) {
        TraValue* owner = aMember->OwnerNode();
        if (typeid(*owner) == typeid(TraExpression))
            aInto.variable = static_cast<TraVariableValue*>(static_cast<TraExpression*>(owner)->Value1());
        for (int i = 0; i < aMember->ArgumentCount(); ++i) {
            if (!aMember->Params(i)->IsReadOnly || nodeKind(aMember->Params(i)->Value()) == K::None)
                return false;
            ExprPtr argument = expression(aMember->Arguments(i), nullptr, true);
            if (!argument || argument->callsScripts())
                return false;
            const std::type_info& kind = typeid(*argument);
            aInto.literalArguments = aInto.literalArguments &&
                                     (kind == typeid(IntConstE) || kind == typeid(ExtConstE) ||
                                      kind == typeid(StrConstE) || kind == typeid(LiteralE<K::Bool>));
            aInto.arguments.push_back(std::move(argument));
        }
        return true;
    }

    /// A method giving no value called as a statement (see MemberCallS); null (the statement
    /// then runs on the tree) for a constructor, var parameters, arguments of kinds the form
    /// does not carry or that run scripts.
    std::unique_ptr<Stmt> memberCall(TraExpression* aStatement, TraPropertyValue* aMember) {
        if (aMember->IsConstructor || aMember->ArgumentCount() != aMember->ParamCount() || !ownerTaken(aMember) ||
            !columnFits(aStatement->CharPos))
            return nullptr;
        auto call = std::make_unique<MemberE>();
        if (!memberArguments(aMember, *call))
            return nullptr;
        auto s = std::make_unique<MemberCallS>();
        s->line = aMember->LineNo;
        s->column = aMember->CharPos;
        s->statementLine = aStatement->LineNo;
        s->statementColumn = aStatement->CharPos;
        call->member = memberNode(aMember, s->shared);
        if (m_drops) {
            // The arguments run in the frame: their trees go (the member keeps empty ones).
            for (int i = 0; i < aMember->ArgumentCount(); ++i)
                drop(aMember->Arguments(i));
            m_hollowCalls->emplace_back(aMember, aMember->ArgumentCount());
        }
        s->call = std::move(call);
        return s;
    }

    /// A member written (see MemberWriteS); null (the statement then runs on the tree) when the
    /// property's value is not of a covered kind, the source's value is of a kind the form
    /// does not carry or could reach the property through a node of another width (a Double,
    /// Single or Currency), or an index has effects or can fail.
    std::unique_ptr<Stmt> memberWrite(TraExpression* aStatement, TraPropertyValue* aMember) {
        if (aMember->IsConstructor || aMember->ArgumentCount() != aMember->ParamCount() || !ownerTaken(aMember) ||
            nodeKind(aMember->ResultValue()) == K::None || !aStatement->Value2() || !columnFits(aStatement->CharPos))
            return nullptr;
        if (!coveredKind(aStatement->Value2()->DataType()))
            return nullptr;
        auto s = std::make_unique<MemberWriteS>();
        for (int i = 0; i < aMember->ArgumentCount(); ++i) {
            if (!aMember->Params(i)->IsReadOnly || nodeKind(aMember->Params(i)->Value()) == K::None)
                return nullptr;
            ExprPtr index = expression(aMember->Arguments(i), nullptr, true);
            if (!index || !index->isPure())
                return nullptr;
            s->indexes.push_back(std::move(index));
        }
        s->source = expression(aStatement->Value2(), aStatement, false);
        if (!s->source)
            return nullptr;
        s->line = aStatement->LineNo;
        s->column = aStatement->CharPos;
        s->memberLine = aMember->LineNo;
        s->memberColumn = aMember->CharPos;
        s->member = memberNode(aMember, s->shared);
        if (m_drops && aMember->ArgumentCount() > 0) {
            for (int i = 0; i < aMember->ArgumentCount(); ++i)
                drop(aMember->Arguments(i));
            m_hollowCalls->emplace_back(aMember, aMember->ArgumentCount());
        }
        return s;
    }

    /// The variable of its own node an item read's object comes from, when the variable's
    /// class is a string list's (see ListItemE); null otherwise.
    static TraVariableValue* listVariable(TraValue* aOwner) {
        if (typeid(*aOwner) != typeid(TraExpression))
            return nullptr;
        auto* variable = static_cast<TraVariableValue*>(static_cast<TraExpression*>(aOwner)->Value1());
        TraValue* holder = variable->Value();
        if (!holder || typeid(*holder) != typeid(TraClassValue))
            return nullptr;
        const TClass cls = static_cast<TraClassValue*>(holder)->ClassRef;
        return cls && cls->inherits(&TStrings::staticMetaObject) ? variable : nullptr;
    }

    /// The string-list read a member may take (see MemberE): an item of the default or the
    /// Strings property with one Integer index, Count, Sorted; decided at run time by the
    /// object's class.
    static MemberE::ListRead listRead(TraPropertyValue* aMember) {
        TraValue* result = aMember->ResultValue();
        if (!result)
            return MemberE::ListRead::None;
        const std::type_info& member = typeid(*aMember);
        const std::type_info& kind = typeid(*result);
        const QString& name = aMember->PropertyName;
        if (member == typeid(TraAccessSpecifier) && kind == typeid(TraStringValue) &&
            (name.isEmpty() || name.compare(QLatin1String("Strings"), Qt::CaseInsensitive) == 0) &&
            aMember->ArgumentCount() == 1 && aMember->ParamCount() == 1 && aMember->Params(0)->Value() &&
            typeid(*aMember->Params(0)->Value()) == typeid(TraIntegerValue))
            return MemberE::ListRead::Item;
        if (member != typeid(TraPropertyValue) || aMember->ArgumentCount() != 0)
            return MemberE::ListRead::None;
        if (kind == typeid(TraIntegerValue) && name.compare(QLatin1String("Count"), Qt::CaseInsensitive) == 0)
            return MemberE::ListRead::Count;
        if (kind == typeid(TraBooleanValue) && name.compare(QLatin1String("Sorted"), Qt::CaseInsensitive) == 0)
            return MemberE::ListRead::Sorted;
        return MemberE::ListRead::None;
    }

    std::unique_ptr<Stmt> statementOrTree(TraStatement* aStatement) {
        const size_t drops = m_drops ? m_drops->size() : 0;
        if (std::unique_ptr<Stmt> built = statement(aStatement)) {
            if (typeid(*built) != typeid(CaseS))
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
        s->form = &m_form;
        m_form.usesNodes = true;
        return s;
    }

    ExprPtr coveredExpression(TraValue* aNode, TraExpression* aOwner, bool aFirst) {
        if (!aNode)
            return std::make_unique<NoneE>();
        const std::type_info& type = typeid(*aNode);
        if (type == typeid(TraExpression))
            return operatorNode(static_cast<TraExpression*>(aNode));
        if (type == typeid(TraVariableValue)) {
            auto* v = static_cast<TraVariableValue*>(aNode);
            auto it = m_slotOf.find(v);
            if (it != m_slotOf.end())
                return std::make_unique<SlotE>(it->second);
            if (!aOwner || v->ResultValue() || nodeKind(v->Value()) == K::None)
                return nullptr;
            TraExpression* owner = holder(v, aOwner, aFirst);
            return std::make_unique<NodeE>(owner, owner == aOwner ? aFirst : true);
        }
        if (nodeKind(aNode) != K::None) {
            // A literal (or a system or enumerated constant) the expression owns.
            if (!aOwner || aNode->Parent() != aOwner)
                return nullptr;
            return literal(readNode(aNode));
        }
        if (type == typeid(TraOrvelProgramCallValue)) {
            auto* call = static_cast<TraOrvelProgramCallValue*>(aNode);
            TraProgram* program = call->ProgramObject();
            if (!program)
                return nullptr;
            if (program->ProgramType == TraTokenType::ttFunction) {
                TraValue* result = call->ResultValue() ? call->ResultValue()->Evaluate() : nullptr;
                const K kind = nodeKind(result);
                if (kind == K::None)
                    return nullptr;
            }
            std::vector<Argument> passed;
            if (!CallArguments::fits(size_t(call->ArgumentCount())) || !columnFits(call->CharPos) ||
                !arguments(call, passed))
                return nullptr;
            auto e = std::make_unique<ProgramCallE>();
            e->line = call->LineNo;
            e->column = quint16(call->CharPos);
            // The call node it runs through: one the form keeps for the program's calls, or
            // its own (its formals, result and program link serve the call).
            if (TraOrvelProgramCallValue* shared = sharedCall(call, passed))
                call = shared;
            else
                pin(call);
            e->call = call;
            e->arguments = CallArguments(passed, *call);
            e->integerArguments = e->arguments.allIntegers(ProgramCallE::kInlineArguments);
            return e;
        }
        if (auto* member = dynamic_cast<TraPropertyValue*>(aNode)) {
            pin(member);  // it runs as on the tree, with its object and formals
            return memberExpression(member);
        }
        if (auto* function = dynamic_cast<TraSystemFunction*>(aNode)) {
            if (function->ResultValue() && nodeKind(function->ResultValue()->Evaluate()) == K::None)
                return nullptr;
            std::vector<Argument> passed;
            if (!CallArguments::fits(size_t(function->ArgumentCount())) || !arguments(function, passed))
                return nullptr;
            auto e = std::make_unique<BuiltInCallE>();
            e->line = function->LineNo;
            e->column = function->CharPos;
            // The routine's node this call uses: its own, or one the form keeps for all calls
            // of the routine, so that the call's tree can go.
            if (TraSystemFunction* shared = sharedRoutine(function, passed))
                function = shared;
            else
                pin(function);
            e->function = function;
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
            if (const std::optional<OneNumberE::Fn> fn = oneNumberRoutine(*function);
                fn && passed.size() == 1 && function->ParamCount() == 1 && function->Params(0)->IsReadOnly &&
                function->Params(0)->Value() && typeid(*function->Params(0)->Value()) == typeid(TraExtendedValue) &&
                function->ResultValue() && function->ResultValue()->Evaluate() &&
                typeid(*function->ResultValue()->Evaluate()) == typeid(TraExtendedValue)) {
                auto fast = std::make_unique<OneNumberE>();
                fast->function = function;
                fast->line = e->line;
                fast->column = e->column;
                fast->fn = *fn;
                fast->argument = std::move(passed[0].expression);
                fast->pure = fast->argument->isPure();
                return fast;
            }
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
            e->arguments = CallArguments(passed, *function);
            return e;
        }
        return nullptr;
    }

    /// Pos, Copy, UpperCase or LowerCase computed from its arguments (see StringRoutineE),
    /// when its formals and result are of the kinds the routine declares and no argument runs
    /// a script; null otherwise.
    static ExprPtr stringRoutine(BuiltInCallE& aCall, std::vector<Argument>& aArguments) {
        TraSystemFunction* function = aCall.function;
        const std::type_info& type = typeid(*function);
        StringRoutineE::Fn fn;
        std::vector<K> formals;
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
        if (aArguments.size() != n || size_t(function->ParamCount()) != n || !function->ResultValue())
            return nullptr;
        TraValue* resultNode = function->ResultValue()->Evaluate();
        if (!resultNode || typeid(*resultNode) != (result == K::Int ? typeid(TraIntegerValue) : typeid(TraStringValue)))
            return nullptr;
        for (size_t i = 0; i < n; ++i) {
            TraVariableValue* formal = function->Params(int(i));
            TraValue* node = formal->Value();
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
        for (size_t i = n; i-- > 0;) {
            fast->strings[i] = formals[i] == K::Str;
            fast->inPlace[i] = laterPure;
            laterPure = laterPure && aArguments[i].expression->isPure();
        }
        for (size_t i = 0; i < n; ++i)
            fast->arguments[i] = std::move(aArguments[i].expression);
        fast->count = quint8(n);
        return fast;
    }

    /// The node of the routine a call calls, kept by the form (so that the call's tree can
    /// go): one for all calls of the routine that call it again inside their arguments to
    /// the same depth (a call inside the arguments runs while the node of the call around it
    /// holds its arguments: calls inside each other have nodes of their own). Null, the call
    /// keeping its own node, for a call whose arguments run scripts (they may run this
    /// program again), and when not compiling.
    TraSystemFunction* sharedRoutine(TraSystemFunction* aCall, const std::vector<Argument>& aArguments) {
        if (!m_shareRoutines)
            return nullptr;
        for (const Argument& a : aArguments)
            if (a.expression->callsScripts())
                return nullptr;
        const std::type_info& type = typeid(*aCall);
        int depth = 0;
        for (int i = 0; i < aCall->ArgumentCount(); ++i)
            depth = std::max(depth, callsInside(aCall->Arguments(i), type));
        const auto key = std::make_pair(std::type_index(type), depth);
        auto it = m_sharedRoutines.find(key);
        if (it != m_sharedRoutines.end())
            return it->second;
        std::unique_ptr<TraValue> made = aCall->CreateSame();
        auto* routine = dynamic_cast<TraSystemFunction*>(made.get());
        if (!routine || typeid(*routine) != type || routine->ParamCount() != aCall->ParamCount())
            return nullptr;
        m_form.routines.push_back(std::move(made));
        m_sharedRoutines.emplace(key, routine);
        return routine;
    }

    /// The node a member read runs through while the form is built as the program compiles:
    /// the first read's of the same member (class, name, arguments, result) of the same
    /// variable's object, so that the others' trees go whole. Not for a read whose arguments
    /// hold a member (a read inside the arguments would fill the formals of the same node
    /// while they are half filled) unless aArgumentsAhead (the read evaluates its arguments
    /// in the frame before it fills the formals), nor for a named object's member; null then,
    /// and when not compiling. A read runs to its end (its result copied out) before the next
    /// one fills the formals; each read gives the node its own value first and takes it back
    /// after (SharedMemberE, ListItemE); the node's record and call caches are the member's
    /// of that class either way.
    TraPropertyValue* sharedMember(TraPropertyValue* aMember, bool aArgumentsAhead) {
        if (!m_shareRoutines || !m_pins)
            return nullptr;
        TraValue* owner = aMember->OwnerNode();
        if (!owner || typeid(*owner) != typeid(TraExpression))
            return nullptr;
        auto* reference = static_cast<TraExpression*>(owner);
        TraValue* variable = reference->Value1();
        if (!variable || variable->Parent() == reference || typeid(*variable) != typeid(TraVariableValue))
            return nullptr;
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
                if (auto* call = dynamic_cast<TraProgramCallValue*>(node))
                    for (int a = 0; a < call->ArgumentCount(); ++a)
                        todo.push_back(call->Arguments(a));
            }
        }
        TraValue* result = aMember->ResultValue();
        MemberKey key{variable, &typeid(*aMember), aMember->PropertyName.toLower(), aMember->ArgumentCount(),
                      aMember->ParamCount(), result ? &typeid(*result) : nullptr};
        auto [it, fresh] = m_sharedMembers.try_emplace(std::move(key), aMember);
        return it->second;
    }
    struct MemberKey {
        const TraValue* variable;
        const std::type_info* member;
        QString name;
        int arguments, params;
        const std::type_info* result;
        bool operator<(const MemberKey& o) const {
            return std::tie(variable, member, name, arguments, params, result) <
                   std::tie(o.variable, o.member, o.name, o.arguments, o.params, o.result);
        }
    };
    std::map<MemberKey, TraPropertyValue*> m_sharedMembers;
    void unpin(TraRelative* aNode) {
        if (!m_pins)
            return;
        auto it = std::find(m_pins->rbegin(), m_pins->rend(), aNode);
        if (it != m_pins->rend())
            m_pins->erase(std::next(it).base());
    }

    /// The node a call of a program of the module runs through, kept by the form (so that the
    /// call's tree can go): one for all calls of the program whose arguments run no scripts
    /// (an argument that does could run this program again, which would call through the
    /// same node while its formals are half filled). It holds the program's formals and
    /// result as the call's own node does, and as many (empty) arguments as the call.
    /// Null, the call keeping its own node, otherwise and when not compiling.
    TraOrvelProgramCallValue* sharedCall(TraOrvelProgramCallValue* aCall, const std::vector<Argument>& aArguments) {
        if (!m_shareRoutines)
            return nullptr;
        for (const Argument& a : aArguments)
            if (a.expression->callsScripts())
                return nullptr;
        TraProgram* program = aCall->ProgramObject();
        const auto key = std::make_pair(program, aCall->ArgumentCount());
        auto it = m_sharedCalls.find(key);
        if (it != m_sharedCalls.end())
            return it->second;
        auto made = std::make_unique<TraOrvelProgramCallValue>();
        made->SetProgramObject(program);
        if (made->ParamCount() != aCall->ParamCount() || made->ProgramType != aCall->ProgramType ||
            nodeKind(made->ResultValue()) != nodeKind(aCall->ResultValue()))
            return nullptr;
        for (int i = 0; i < made->ParamCount(); ++i) {
            TraVariableValue* mine = made->Params(i);
            TraVariableValue* theirs = aCall->Params(i);
            if (mine->IsReadOnly != theirs->IsReadOnly || !mine->Value() || !theirs->Value() ||
                typeid(*mine->Value()) != typeid(*theirs->Value()))
                return nullptr;
        }
        for (int i = 0; i < aCall->ArgumentCount(); ++i)
            made->AddArgument(std::make_unique<TraExpression>());
        made->LineNo = aCall->LineNo;
        made->CharPos = aCall->CharPos;
        TraOrvelProgramCallValue* shared = made.get();
        m_form.routines.push_back(std::move(made));
        m_sharedCalls.emplace(key, shared);
        return shared;
    }
    std::map<std::pair<TraProgram*, int>, TraOrvelProgramCallValue*> m_sharedCalls;

    /// The most calls of a routine of aType inside each other in a part of an expression (by
    /// iteration: a long chain of operators is as deep as it is long).
    static int callsInside(TraRelative* aNode, const std::type_info& aType) {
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
            if (auto* call = dynamic_cast<TraProgramCallValue*>(node))
                for (int i = 0; i < call->ArgumentCount(); ++i)
                    todo.emplace_back(call->Arguments(i), calls);
        }
        return most;
    }

public:
    /// Calls of built-in routines use nodes the form keeps (see sharedRoutine).
    void ShareRoutines() { m_shareRoutines = true; }
    /// From now on, the nodes of the tree that the statements built keep using go into aPins
    /// (null: no more), and holders of variables into aNodes (see pin and holder).
    /// Whether a part built runs on the tree.
    bool TreePartsUsed() const { return m_treePartsUsed; }
    struct Collected {
        std::vector<TraRelative*> pins, drops, treeRuns;
        std::vector<std::pair<TraProgramCallValue*, int>> hollowCalls;
    };
    void CollectPins(Collected* aInto, TraRelative* aNodes) {
        m_pins = aInto ? &aInto->pins : nullptr;
        m_drops = aInto ? &aInto->drops : nullptr;
        m_treeRuns = aInto ? &aInto->treeRuns : nullptr;
        m_hollowCalls = aInto ? &aInto->hollowCalls : nullptr;
        m_formNodes = aNodes;
    }

private:
    /// Counts the builder's recursion: a long chain of operators or of else-ifs (which the
    /// node tree runs by iteration) stays on the tree rather than nesting evaluators.
    struct Nesting {
        Nesting(int& aDepth, int& aPeak) : depth(aDepth) { aPeak = std::max(aPeak, ++depth); }
        ~Nesting() { --depth; }
        bool tooDeep() const { return depth > kMaxBuildDepth; }
        int& depth;
    };
    static constexpr int kMaxBuildDepth = 500;

    ExprPtr operatorNode(TraExpression* e) {
        const Nesting nesting(m_depth, m_peak);
        if (nesting.tooDeep())
            return nullptr;
        const TraTokenType op = e->Operator;
        if (op == TraTokenType::ttUnknown) {
            if (e->Value2() || !e->Value1())
                return e->Value1() || e->Value2() ? nullptr : std::make_unique<NoneE>();
            return expression(e->Value1(), e, true);
        }
        const bool relational = IsRelational(op);
        const bool unary = isUnary(op);
        if ((!relational && !unary && !isArithmetic(op)) || !columnFits(e->CharPos))
            return nullptr;
        if (!e->Value1())
            return std::make_unique<NoneE>();
        ExprPtr left = expression(e->Value1(), e, true);
        ExprPtr right = unary || !e->Value2() ? nullptr : expression(e->Value2(), e, false);
        if (!left || (!unary && e->Value2() && !right))
            return nullptr;
        // A comparison with a String constant: the other operand's String where it lies.
        if (relational && op != TraTokenType::ttIs && right) {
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
            const bool divides = (op == TraTokenType::ttDiv || op == TraTokenType::ttMod) &&
                                 constant->value != 0 && constant->value != -1;
            if (op == TraTokenType::ttPlus || op == TraTokenType::ttMinus || op == TraTokenType::ttStar || divides) {
                auto fast = std::make_unique<SlotConstArithE>();
                fast->slot = slot->slot;
                fast->constant = constant->value;
                fast->setOp(op);
                fast->line = e->LineNo;
                fast->column = quint16(e->CharPos);
                return fast;
            }
        }
        // (A number slot or number expression against the constant takes the typed comparison.)
        const bool typedLeft = (slot && m_form.kinds[size_t(slot->slot)] == K::Ext) ||
                               (left->isPure() && isNumberExpression(left.get()));
        if (relational && constant && !typedLeft) {
            auto fast = std::make_unique<CompareConstE>();
            fast->left = std::move(left);
            fast->pureLeft = fast->left->isPure();
            fast->constant = constant->value;
            fast->op = op;
            fast->line = e->LineNo;
            fast->column = e->CharPos;
            return fast;
        }
        auto node = std::make_unique<OpE>();
        node->setOp(op);
        node->relational = relational;
        node->unary = unary;
        if (!unary && !right)
            right = std::make_unique<NoneE>();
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
        node->line = e->LineNo;
        node->column = quint16(e->CharPos);
        if (node->pure && !relational && !unary && isTypedNumeric(op))
            if (ExprPtr typed = typedNumeric(*node))
                return typed;
        if (node->pure && relational && op != TraTokenType::ttIs)
            if (ExprPtr typed = typedComparison(*node))
                return typed;
        return node;
    }

    /// A comparison of two numbers read as a typed operator reads them (see NumCompareE).
    ExprPtr typedComparison(OpE& aOperator) {
        const NumRead left = numRead(aOperator.left, aOperator.leftLeaf);
        const NumRead right = rightRead(aOperator.right, aOperator.rightLeaf);
        if ((left == NumRead::Other && aOperator.leftLeaf != Leaf::Other) ||
            (right == NumRead::Other && aOperator.rightLeaf != Leaf::Other))
            return nullptr;
        // An expression operand must be a number expression: a string or a Boolean compares
        // otherwise (its num gives NaN, which would only cost a second try).
        if ((left == NumRead::Other && !isNumberExpression(aOperator.left.expr)) ||
            (right == NumRead::Other && !isNumberExpression(aOperator.right.expr)))
            return nullptr;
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
    /// Whether an evaluator is one of the typed number operators or a one-number routine.
    static bool isNumberExpression(Expr* aExpr) {
        return dynamic_cast<OneNumberE*>(aExpr) || (dynamic_cast<OpE*>(aExpr) && typeid(*aExpr) != typeid(OpE));
    }
    template <NumRead L>
    static ExprPtr comparisonR(NumRead aRight) {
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
    static ExprPtr comparisonL(NumRead aLeft, NumRead aRight) {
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

    /// How a typed numeric operator reads an operand.
    NumRead numRead(const Operand& aOperand, Leaf aLeaf) const {
        switch (aLeaf) {
        case Leaf::Slot: {
            const K kind = m_form.kinds[size_t(aOperand.number)];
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

    /// X := X <op> Y as one statement (SlotUpdateS) when the assignment's source is a typed
    /// + - * / whose left operand is the target slot; else the assignment itself.
    std::unique_ptr<Stmt> slotUpdate(std::unique_ptr<AssignS> aAssignment) {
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
    static std::unique_ptr<Stmt> slotUpdateOp(TraTokenType aOp, NumRead aRight) {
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
    static std::unique_ptr<Stmt> slotUpdateR(NumRead aRight) {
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
    static void setSlotUpdate(Stmt* aUpdate, int aSlot, Operand aRight, std::unique_ptr<Stmt> aAssignment) {
        auto* update = static_cast<SlotUpdateBase*>(aUpdate);
        update->slot = aSlot;
        update->right = aRight;
        update->assignment = std::move(aAssignment);
    }

    /// A right operand's reading: a slot of a narrower width as AnySlot (only the left one is
    /// read in its width, which keeps the number of typed operators down).
    NumRead rightRead(const Operand& aOperand, Leaf aLeaf) const {
        const NumRead read = numRead(aOperand, aLeaf);
        return read == NumRead::DblSlot || read == NumRead::SglSlot || read == NumRead::CurSlot ? NumRead::AnySlot
                                                                                              : read;
    }

    ExprPtr typedNumeric(OpE& aOperator) {
        const NumRead left = numRead(aOperator.left, aOperator.leftLeaf);
        const NumRead right = rightRead(aOperator.right, aOperator.rightLeaf);
        // A slot of another kind is read by the general operator; so is a constant divisor of
        // 0 or an infinity, which is checked when the operator runs.
        if (left == NumRead::Other && aOperator.leftLeaf != Leaf::Other)
            return nullptr;
        if (right == NumRead::Other && aOperator.rightLeaf != Leaf::Other)
            return nullptr;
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
        default:
            return typedNumericL<TraTokenType::ttSlash>(aOperator, left, right);
        }
    }
    template <TraTokenType Op>
    static ExprPtr typedNumericL(OpE& aOperator, NumRead aLeft, NumRead aRight) {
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
    template <TraTokenType Op, NumRead L>
    static ExprPtr typedNumericR(OpE& aOperator, NumRead aRight) {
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
    template <class Typed>
    static ExprPtr made(OpE& aOperator) {
        auto typed = std::make_unique<Typed>();
        typed->adopt(aOperator);
        return typed;
    }
    static bool isTypedNumeric(TraTokenType op) {
        return op == TraTokenType::ttPlus || op == TraTokenType::ttMinus || op == TraTokenType::ttStar ||
               op == TraTokenType::ttSlash || op == TraTokenType::ttDiv || op == TraTokenType::ttMod;
    }

    static TraValue* unwrapped(TraValue* aNode) {
        while (aNode && typeid(*aNode) == typeid(TraExpression) &&
               static_cast<TraExpression*>(aNode)->Operator == TraTokenType::ttUnknown &&
               !static_cast<TraExpression*>(aNode)->Value2())
            aNode = static_cast<TraExpression*>(aNode)->Value1();
        return aNode;
    }

    /// The statement for S := S + A + B ... (two or more operands after S), or null.
    std::unique_ptr<Stmt> appendChain(int aSlot, TraValue* aSum) {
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

    bool branch(TraStatement* aParent, Stmts& aBody) {
        Block block;
        if (!branch(aParent, block))
            return false;
        aBody = Stmts(std::move(block));
        return true;
    }

    bool branch(TraStatement* aParent, Block& aBlock) {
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

    std::unique_ptr<Stmt> statement(TraStatement* aStatement) {
        const Nesting nesting(m_depth, m_peak);
        if (nesting.tooDeep())
            return nullptr;
        const std::type_info& type = typeid(*aStatement);
        if (type == typeid(TraExpression)) {
            auto* e = static_cast<TraExpression*>(aStatement);
            if (e->Operator != TraTokenType::ttColonEqual) {
                // A method that gives no value, called as a statement.
                if (auto* m = dynamic_cast<TraPropertyValue*>(e->Value1());
                    m && e->Operator == TraTokenType::ttUnknown && !e->Value2() && !coveredKind(m->DataType()))
                    return memberCall(e, m);
                ExprPtr x = operatorNode(e);
                if (!x)
                    return nullptr;
                auto s = std::make_unique<ExprS>();
                s->expression = std::move(x);
                return s;
            }
            if (!e->Value1())
                return nullptr;
            if (std::unique_ptr<Stmt> operation = variantOperation(e))
                return operation;
            if (auto* m = dynamic_cast<TraPropertyValue*>(e->Value1()))
                return memberWrite(e, m);
            Target t;
            if (TraValue* assigned = e->Value1(); typeid(*assigned) != typeid(TraVariableValue) ||
                !target(static_cast<TraVariableValue*>(assigned), e, true, t))
                return nullptr;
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
            if (!columnFits(e->CharPos))
                return nullptr;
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
            s->line = e->LineNo;
            s->column = quint16(e->CharPos);
            if (s->typed && s->into == AssignS::Into::ExtSlot)
                return slotUpdate(std::move(s));
            return s;
        }
        if (type == typeid(TraIfStatement)) {
            auto* i = static_cast<TraIfStatement*>(aStatement);
            auto s = std::make_unique<IfS>();
            if (i->Condition()) {
                s->condition = expression(i->Condition(), nullptr, true);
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
            if (std::optional<std::unique_ptr<Stmt>> native = nativeCase(head))
                return std::move(*native);
            if (!treeParts())
                return nullptr;
            // Not counted as what the form runs itself (nor its arms' statements): a program of
            // case statements alone keeps to the tree, as before they were built.
            struct Uncounted {
                int& native;
                const int before;
                ~Uncounted() { native = before; }
            } uncounted{m_native, m_native};
            auto s = std::make_unique<CaseS>();
            s->head = head;
            s->form = &m_form;
            for (TraStatement* node = head; node;) {
                if (typeid(*node) != typeid(TraCaseStatement)) {
                    // A last else branch that is no arm: run as the tree runs it.
                    std::unique_ptr<Stmt> other = statementOrTree(node);
                    if (!other)
                        return nullptr;
                    Block last;
                    last.push_back(std::move(other));
                    s->otherwise = Stmts(std::move(last));
                    drop(node);
                    break;
                }
                auto* arm = static_cast<TraCaseStatement*>(node);
                auto body = std::make_unique<Stmts>();
                if (!branch(arm, *body))
                    return nullptr;
                for (int i = 0; i < arm->ChildCount(); ++i)
                    if (TraRelative* child = arm->Children(i); child && child->AsStatement())
                        drop(child);
                s->arms.push_back(arm);
                s->bodies.push_back(std::move(body));
                node = arm->ElseBranch();
            }
            // The chain's nodes hold the selector and the labels; their statements' trees go.
            pin(head);
            m_form.usesNodes = true;
            m_treePartsUsed = true;
            return s;
        }
        if (type == typeid(TraWhileLoop)) {
            auto* loop = static_cast<TraWhileLoop*>(aStatement);
            auto s = std::make_unique<WhileS>();
            s->line = loop->LineNo;
            s->column = loop->CharPos;
            s->condition = expression(loop->Condition(), nullptr, true);
            if (!s->condition || !branch(loop, s->body))
                return nullptr;
            return s;
        }
        if (type == typeid(TraRepeatLoop)) {
            auto* loop = static_cast<TraRepeatLoop*>(aStatement);
            auto s = std::make_unique<RepeatS>();
            s->line = loop->LineNo;
            s->column = loop->CharPos;
            s->condition = expression(loop->Condition(), nullptr, true);
            if (!s->condition || !branch(loop, s->body))
                return nullptr;
            return s;
        }
        return nullptr;
    }

    /// A case statement whose selector and labels the form runs itself (see NativeCaseS);
    /// none when a label is of a kind the form does not compare or the selector's value is
    /// of a kind it does not carry (the statement is then left to CaseS), else the statement
    /// built (null when an arm cannot be built). Nothing of the chain is kept: its tree goes.
    std::optional<std::unique_ptr<Stmt>> nativeCase(TraCaseStatement* aHead) {
        auto s = std::make_unique<NativeCaseS>();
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
                if (kind == typeid(TraVariableValue)) {
                    // The else arm's marker, which the tree takes only as the arm's last label.
                    auto* marker = static_cast<TraVariableValue*>(label);
                    if (marker->VarName != QLatin1String("else") || i + 1 != labels.size())
                        return std::nullopt;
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
                } else if (nodeKind(label) != K::None) {
                    made.kind = CaseLabel::Kind::Value;
                    made.value = quint32(s->values.size());
                    s->values.push_back(readNode(label));
                } else {
                    return std::nullopt;
                }
                s->labels.push_back(made);
            }
            arms.push_back(arm);
            node = arm->ElseBranch();
        }
        // The selector: of a kind the form carries (a Char, a Variant or an enumerated value
        // is not).
        const size_t drops = m_drops ? m_drops->size() : 0;
        s->selector = aHead->Selector() ? expression(aHead->Selector(), nullptr, true) : std::make_unique<NoneE>();
        if (!s->selector) {
            if (m_drops)
                m_drops->resize(drops);
            return std::nullopt;
        }
        s->pureSelector = s->selector->isPure();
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
        return std::unique_ptr<Stmt>(std::move(s));
    }

public:
    /// Statements the form runs itself (not on the tree): a program without any keeps to
    /// the tree.
    int native() const { return m_native; }

    /// A statement of the body as the form runs it (itself or as a part on the tree); null
    /// when the program cannot take a form.
    std::unique_ptr<Stmt> topStatement(TraStatement* aStatement) { return statementOrTree(aStatement); }

    /// A statement of a block as the form runs it (itself or as a part on the tree), built as
    /// if it stood at the top (the depth it reaches is answered, to be checked when the block is
    /// built); null when the program cannot take a form from it.
    std::unique_ptr<Stmt> blockStatement(TraStatement* aStatement, int& aHeight) {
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

    /// Whether a statement holds statements the form took over (somewhere inside it).
    static bool holdsBuilt(TraRelative* aNode) {
        std::vector<TraRelative*> todo{aNode};
        while (!todo.empty()) {
            TraRelative* node = todo.back();
            todo.pop_back();
            if (!node)
                continue;
            if (typeid(*node) == typeid(BuiltStatements))
                return true;
            if (auto* flow = dynamic_cast<TraControlFlow*>(node))
                todo.push_back(flow->ElseBranch());
            for (int i = 0; i < node->ChildCount(); ++i)
                todo.push_back(node->Children(i));
        }
        return false;
    }

private:
    static bool treeParts() { return TreePartsFlag(); }
    SlotProgram& m_form;
    int m_native = 0;
    int m_depth = 0;
    int m_peak = 0;  ///< the deepest m_depth reached
    bool m_shareRoutines = false;
    bool m_treePartsUsed = false;  ///< a part built runs on the tree
    /// While the form is built as the program compiles: the nodes of the statement's tree that
    /// its form keeps using (the statement's tree is freed but for them).
    std::vector<TraRelative*>* m_pins = nullptr;
    TraRelative* m_formNodes = nullptr;  ///< where holders go (FormNodes)
    /// A node of the tree the form being built uses: every evaluator that keeps a pointer into
    /// the tree pins what it points to (or something holding it) when the builder reaches it.
    void pin(TraRelative* aNode) {
        if (m_pins && aNode)
            m_pins->push_back(aNode);
    }
    /// A node inside a pinned one that the form does not use (a case arm's statement, which
    /// the form built): freed with the statement's tree all the same.
    void drop(TraRelative* aNode) {
        if (m_drops && aNode)
            m_drops->push_back(aNode);
    }
    std::vector<TraRelative*>* m_drops = nullptr;
    /// A node that runs on the tree as it stands: nothing inside it may be dropped.
    void pinTreeRun(TraRelative* aNode) {
        pin(aNode);
        // A member node inside runs as the tree's own (its read keeps its value in it): none
        // of them may serve as a shared node (see sharedMember).
        for (auto it = m_sharedMembers.begin(); it != m_sharedMembers.end();) {
            bool inside = false;
            for (TraRelative* p = it->second; p && !inside; p = p->Parent())
                inside = p == aNode;
            it = inside ? m_sharedMembers.erase(it) : std::next(it);
        }
        if (m_treeRuns && aNode)
            m_treeRuns->push_back(aNode);
    }
    std::vector<TraRelative*>* m_treeRuns = nullptr;
    /// Calls whose arguments were dropped, with their number of arguments.
    std::vector<std::pair<TraProgramCallValue*, int>>* m_hollowCalls = nullptr;
    /// What a read or write of a variable of its own node (a global, a constant, a local kept
    /// in its node) goes through: its operand in aOwner, or, while compiling, an expression of
    /// the form's own that holds the variable alone (so that the statement's tree can go; it
    /// is left empty when the variable is freed, as aOwner's operand would be).
    TraExpression* holder(TraVariableValue* aVariable, TraExpression* aOwner, bool aFirst) {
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
    /// The holders made, by variable.
    std::unordered_map<const TraVariableValue*, TraExpression*> m_holders;
    /// By routine and the depth of its calls inside the call's arguments; in m_form.routines.
    std::map<std::pair<std::type_index, int>, TraSystemFunction*> m_sharedRoutines;
    std::unordered_map<const TraVariableValue*, int> m_slotOf;
    std::vector<unsigned char> m_readOnly;
};

}  // namespace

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

namespace {

/// The whole-program flags, once every statement is built.
SlotProgram* finished(std::unique_ptr<SlotProgram> aForm) {
    SlotProgram& form = *aForm;
    form.integersOnly = !form.usesNodes && !form.hasStrings && !form.hasExtended && !form.hasVarParams;
    for (const int slot : form.paramSlots)
        form.integersOnly = form.integersOnly && slot >= 0 && form.kinds[size_t(slot)] == K::Int;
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
    void release(TraStatement& aStatement) {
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
        if (!keepPinned(aStatement))
            aStatement.Parent()->Take(&aStatement).reset();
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
