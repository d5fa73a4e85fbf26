// The builder's part for objects and enumerated values (see slot_objects.h): object
// references, casts, `is`, constructors, members of objects reached without the frame and
// enumerated values built as evaluators of value nodes instead of running on the tree.

#include "report/script/slot_builder.h"

#include "report/script/calls.h"
#include "report/script/expression.h"
#include "report/script/members.h"
#include "report/script/slot_frame_calls.h"
#include "report/script/slot_node_values.h"
#include "report/script/slot_objects.h"
#include "report/script/values.h"

#include <memory>
#include <typeinfo>
#include <vector>

namespace script {
namespace slotbuild {

namespace {

/// An object, class or enumerated node (not a Boolean: the form carries those).
bool objectLike(const TraValue* aValue) {
    if (!aValue)
        return false;
    const std::type_info& type = typeid(*aValue);
    return type == typeid(TraClassValue) || type == typeid(TraObjectValue) || type == typeid(TraEnumValue);
}

/// A value of an object's or an enumeration's data type.
bool objectType(TraDataType aType) {
    return aType == TraDataType::daClass || aType == TraDataType::daObject || aType == TraDataType::daEnum;
}

/// A literal the tree runs as it stands (reads nothing but itself).
bool literal(const TraValue* aValue) {
    const std::type_info& type = typeid(*aValue);
    return objectLike(aValue) || type == typeid(TraIntegerValue) || type == typeid(TraStringValue) ||
           type == typeid(TraBooleanValue) || type == typeid(TraExtendedValue) || type == typeid(TraCharValue);
}

}  // namespace

bool Builder::frameFree(TraValue* aNode, std::vector<int>* aSlots) const {
    if (!aNode)
        return false;
    const std::type_info& type = typeid(*aNode);
    if (type == typeid(TraExpression)) {
        // A group (the parser's holder of an operand).
        auto* e = static_cast<TraExpression*>(aNode);
        return e->Operator == TraTokenType::ttUnknown && !e->Value2() && frameFree(e->Value1(), aSlots);
    }
    if (type == typeid(TraVariableValue)) {
        // A variable kept in its node (no date parameter's slot); with aSlots, a slot's too.
        auto* v = static_cast<TraVariableValue*>(aNode);
        if (inSpecialSlot(v) || v->ResultValue() || !v->Value())
            return false;
        const auto slot = m_slotOf.find(v);
        if (slot == m_slotOf.end())
            return true;
        if (!aSlots || m_form.nodes[size_t(slot->second)] != v->Value())
            return false;
        aSlots->push_back(slot->second);
        return true;
    }
    if (type == typeid(TraCastValue))
        return frameFree(static_cast<TraCastValue*>(aNode)->Operand(), aSlots);
    if (auto* member = dynamic_cast<TraPropertyValue*>(aNode)) {
        if (!frameFree(member->OwnerNode(), aSlots) || member->ArgumentCount() != member->ParamCount())
            return false;
        // (A var parameter would write its variable's node, not a slot.)
        if (aSlots && asksForArguments(member))
            return false;
        for (int i = 0; i < member->ArgumentCount(); ++i)
            if (!frameFree(member->Arguments(i), aSlots))
                return false;
        return true;
    }
    return literal(aNode);
}

NodeValuePtr Builder::objectNode(TraValue* aNode, TraExpression* aOwner, bool aFirst, bool& aUsesNode) {
    if (!aNode)
        return nullptr;
    const std::type_info& type = typeid(*aNode);
    if (objectLike(aNode)) {
        // A literal the expression owns: run as it stands, where it stands (a named object is
        // looked up through the program holding the node).
        if (!aOwner || aNode->Parent() != aOwner)
            return nullptr;
        pin(aNode);
        auto made = std::make_unique<PinnedNodeE>();
        made->node = aNode;
        aUsesNode = true;
        m_form.usesNodes = true;
        return made;
    }
    if (type == typeid(TraVariableValue)) {
        // An object or enumerated variable, kept in its node.
        auto* v = static_cast<TraVariableValue*>(aNode);
        if (!aOwner || v->ResultValue() || !objectLike(v->Value()) || m_slotOf.count(v) || inSpecialSlot(v))
            return nullptr;
        auto made = std::make_unique<VariableNodeE>();
        made->owner = holder(v, aOwner, aFirst);
        made->first = made->owner == aOwner ? aFirst : true;
        aUsesNode = true;
        m_form.usesNodes = true;
        return made;
    }
    if (type == typeid(TraCastValue)) {
        auto* cast = static_cast<TraCastValue*>(aNode);
        const PartsMark mark = partsMark();
        bool usesNode = false;
        NodeValuePtr operand = nodeValue(cast->Operand(), nullptr, true, usesNode);
        if (!operand) {
            keepParts(mark);
            return nullptr;
        }
        auto made = std::make_unique<CastNodeE>();
        made->operand = std::move(operand);
        made->classRef = cast->ClassRef;
        made->simple = cast->SimpleTypeCast;
        aUsesNode = true;
        m_form.usesNodes = true;
        return made;
    }
    auto* member = dynamic_cast<TraPropertyValue*>(aNode);
    if (!member)
        return nullptr;
    // The members the paths of the carried kinds leave: an object's or an enumeration's, one
    // whose owner is no variable or named object (a member, a cast), one given an argument
    // of a kind the form does not carry.
    bool nodeArguments = false;
    for (int i = 0; i < member->ArgumentCount() && !nodeArguments; ++i)
        nodeArguments = member->Arguments(i) && !coveredKind(member->Arguments(i)->DataType());
    if (!objectType(member->DataType()) && ownerTaken(member) && !nodeArguments)
        return nullptr;
    if (member->ArgumentCount() != member->ParamCount())
        return nullptr;
    std::vector<int> readSlots;
    if (frameFree(member, &readSlots)) {
        // Nothing of the frame (or only reads of readSlots, fed to their nodes first): the member
        // node as it stands.
        pin(member);
        auto made = std::make_unique<PinnedNodeE>();
        made->node = member;
        aUsesNode = true;
        m_form.usesNodes = true;
        if (readSlots.empty())
            return made;
        auto fed = std::make_unique<SlotReadNodeE>();
        m_form.writesSlotNodes = true;
        fed->inner = std::move(made);
        fed->readSlots = std::move(readSlots);
        fed->form = &m_form;
        return fed;
    }
    if (!frameFree(member->OwnerNode()))
        return nullptr;
    return memberFrameNode(member, aUsesNode, true);
}

bool Builder::objectFrameArguments(TraPropertyValue* aMember, FrameArgumentList& aInto) {
    const PartsMark mark = partsMark();
    const int count = aMember->ArgumentCount();
    aInto.items = std::make_unique<FrameArgument[]>(size_t(count));
    aInto.count = size_t(count);
    for (int i = 0; i < count; ++i) {
        TraVariableValue* formal = aMember->Params(i);
        TraValue* argument = aMember->Arguments(i);
        if (!formal->IsReadOnly || !argument) {
            keepParts(mark);
            return false;
        }
        FrameArgument& a = aInto.items[size_t(i)];
        // A value the form carries into a formal of a carried kind; anything else (an object,
        // a Char) given to the formal as its node, as the tree gives it.
        const PartsMark attemptMark = partsMark();
        if (nodeKind(formal->Value()) != K::None && coveredKind(argument->DataType()))
            a.expression = coveredExpression(argument, nullptr, true);
        if (!a.expression) {
            keepParts(attemptMark);
            a.expression = nodePass(argument, true);
        }
        if (!a.expression) {
            keepParts(mark);
            return false;
        }
        // (The tree places a lone operand's failure without a place at the expression holding it.)
        TraExpression* holding = nullptr;
        if (LoneOperand(argument, holding) && holding) {
            a.placed = true;
            a.line = holding->LineNo;
            a.column = holding->CharPos;
        }
    }
    if (m_drops && count > 0) {
        // The arguments run in the frame: their trees go (the member keeps empty ones).
        for (int i = 0; i < count; ++i)
            drop(aMember->Arguments(i));
        m_hollowCalls->emplace_back(aMember, count);
    }
    return true;
}

std::unique_ptr<Stmt> Builder::objectCall(TraExpression* aStatement, TraPropertyValue* aMember) {
    if (std::unique_ptr<Stmt> assign = chainAssign(aStatement, aMember))
        return assign;
    const PartsMark mark = partsMark();
    if (std::unique_ptr<Stmt> call = memberCall(aStatement, aMember))
        return call;
    keepParts(mark);
    // (A constructor called as a statement, `TStringList.Create;`, runs so too: its class's
    // adapter makes the object into its result node, as on the tree.)
    if (aMember->ArgumentCount() != aMember->ParamCount())
        return nullptr;
    std::vector<int> readSlots;
    if (!frameFree(aMember->OwnerNode()) && !frameFree(aMember, &readSlots))
        return nullptr;
    if (!readSlots.empty()) {
        // Its owner and arguments read readSlots only: fed to their nodes, the member run as it
        // stands (its arguments its own).
        auto call = std::make_unique<PinnedCallS>();
        call->member = aMember;
        call->line = aStatement->LineNo;
        call->column = aStatement->CharPos;
        pin(aMember);
        m_form.usesNodes = true;
        auto fed = std::make_unique<SlotReadS>();
        m_form.writesSlotNodes = true;
        fed->inner = std::move(call);
        fed->readSlots = std::move(readSlots);
        fed->form = &m_form;
        return fed;
    }
    auto s = std::make_unique<MemberFrameCallS>();
    if (!objectFrameArguments(aMember, s->arguments))
        return nullptr;
    s->line = aStatement->LineNo;
    s->column = aStatement->CharPos;
    s->memberLine = aMember->LineNo;
    s->memberColumn = aMember->CharPos;
    s->member = aMember;
    pin(aMember);  // it runs as on the tree, with its object and formals
    m_form.usesNodes = true;
    return s;
}

std::unique_ptr<Stmt> Builder::objectNodeAssignment(TraExpression* aAssignment) {
    TraValue* assigned = aAssignment->Value1();
    TraValue* source = aAssignment->Value2();
    if (!assigned || !source || typeid(*assigned) != typeid(TraVariableValue))
        return nullptr;
    auto* variable = static_cast<TraVariableValue*>(assigned);
    if (m_slotOf.count(variable) || inSpecialSlot(variable) || variable->ResultValue() || !variable->Value())
        return nullptr;
    // An object or an enumerated value given as the tree's assignment gives it (the target
    // node's AssignValue); a local date given what the date paths leave (an Integer, a
    // Double variable) so too, in a node of the class the tree hands on (a date's conversion
    // takes a Double, keeps its value for an Integer).
    if (!objectLike(variable->Value()) && !isLocalDate(variable))
        return nullptr;
    const PartsMark mark = partsMark();
    bool usesNode = false;
    auto s = std::make_unique<NodeAssignS>();
    s->source = nodeValue(source, aAssignment, false, usesNode);
    if (!s->source) {
        keepParts(mark);
        return nullptr;
    }
    s->owner = holder(variable, aAssignment, true);
    s->first = true;
    s->line = aAssignment->LineNo;
    s->column = aAssignment->CharPos;
    m_form.usesNodes = true;
    return s;
}

}  // namespace slotbuild
}  // namespace script
