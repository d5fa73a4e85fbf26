// The builder's part for Char and Variant values (see slot_node_values.h): expressions and
// assignments over them built as evaluators of value nodes instead of running on the tree.

#include "report/script/slot_builder.h"
#include "report/script/slot_member_kinds.h"

#include "report/script/expression.h"
#include "report/script/members.h"
#include "report/script/slot_dates.h"
#include "report/script/slot_enum_call.h"
#include "report/script/slot_enum_pass.h"
#include "report/script/slot_enum_slot_assign.h"
#include "report/script/slot_frame_calls.h"
#include "report/script/slot_node_values.h"
#include "report/script/slot_objects.h"
#include "report/script/system_functions.h"
#include "report/script/tokens.h"
#include "report/script/values.h"

#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

namespace script {
namespace slotbuild {

namespace {

/// A value node of a class the form's Val does not carry but hands on as a node (a Char, a
/// Variant, a date: a date's operators and conversions are its class's own).
bool heldInNode(const TraValue* aValue) {
    return aValue && (typeid(*aValue) == typeid(TraCharValue) || typeid(*aValue) == typeid(TraVariantValue) ||
                      slot::isDateNode(aValue));
}

/// A Char or a Variant value node (what a formal takes as a node, a call hands on in one).
bool charOrVariant(const TraValue* aValue) {
    return aValue && (typeid(*aValue) == typeid(TraCharValue) || typeid(*aValue) == typeid(TraVariantValue));
}

bool nodeValued(TraDataType aType) {
    return aType == TraDataType::daChar || aType == TraDataType::daVariant || aType == TraDataType::daDateTime ||
           aType == TraDataType::daDate || aType == TraDataType::daTime;
}

/// A node standing for an object (a class's, a named report object's, nil).
bool isObjectNode(const TraValue* aValue) {
    // (Not the other resolvers: calls and members reach objects too, but are no object's node.)
    return aValue && (typeid(*aValue) == typeid(TraClassValue) || typeid(*aValue) == typeid(TraObjectValue));
}

/// A value node of its own an expression holds that the form hands on as it stands: an object
/// (a report object, nil) or an enumerated value (not a Boolean, which the form carries).
bool heldConstant(const TraValue* aValue) {
    return isObjectNode(aValue) || (aValue && typeid(*aValue) == typeid(TraEnumValue));
}

/// A member giving an object (`Label2.Font`, `L.Objects[0]`) or an enumerated value
/// (`Variable1.ResetType`), or a constructor without arguments (`TStringList.Create`).
bool givesObject(TraPropertyValue* aMember) {
    return heldConstant(aMember->ResultValue()) && (!aMember->IsConstructor || aMember->ParamCount() == 0);
}

/// Whether a member's arguments are literals it holds (they read nothing of the frame).
bool literalArguments(TraPropertyValue* aMember) {
    for (int i = 0; i < aMember->ArgumentCount(); ++i) {
        TraExpression* holding = nullptr;
        const TraValue* operand = LoneOperand(aMember->Arguments(i), holding);
        if (!operand || nodeKind(operand) == K::None || operand->Parent() != holding)
            return false;
    }
    return true;
}

/// Whether the tree hands a value of this type on in a node of the class the form's
/// temporary for it has, as far as any operator or conversion can tell (an Integer, a String,
/// a Boolean; a Double or Single read as an Extended gives the same number, which a Variant
/// takes as the same Double). A Currency is not: a Variant takes it as a Currency.
bool carriedAlike(TraDataType aType) {
    switch (aType) {
    case TraDataType::daInteger:
    case TraDataType::daString:
    case TraDataType::daBoolean:
    case TraDataType::daExtended:
    case TraDataType::daDouble:
    case TraDataType::daSingle:
        return true;
    default:
        return false;
    }
}

/// Whether an expression's operators reach a Char or Variant variable or literal (what the
/// form builds through nodes; the operands of calls and members are built on their own).
bool reachesNodeValue(TraValue* aNode) {
    std::vector<TraValue*> todo{aNode};
    while (!todo.empty()) {
        TraValue* node = todo.back();
        todo.pop_back();
        if (!node)
            continue;
        const std::type_info& type = typeid(*node);
        if (type == typeid(TraExpression)) {
            todo.push_back(static_cast<TraExpression*>(node)->Value1());
            todo.push_back(static_cast<TraExpression*>(node)->Value2());
        } else if (type == typeid(TraVariableValue)) {
            if (heldInNode(static_cast<TraVariableValue*>(node)->Value()))
                return true;
        } else if (auto* call = dynamic_cast<TraProgramCallValue*>(node)) {
            // A function, a built-in routine or a member giving a Char or a Variant.
            if (TraValue* result = call->ResultValue(); result && charOrVariant(result->Evaluate()))
                return true;
        } else if (heldInNode(node)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<W> Builder::resultWidth(TraValue* aNode) {
    TraValue* result = nullptr;
    if (auto* member = dynamic_cast<TraPropertyValue*>(aNode))
        result = member->ResultValue();
    else if (auto* call = dynamic_cast<TraProgramCallValue*>(aNode))  // (a program's or a built-in routine's)
        result = call->ResultValue() ? call->ResultValue()->Evaluate() : nullptr;
    else
        return std::nullopt;
    if (nodeKind(result) != K::Ext)
        return std::nullopt;
    return nodeWidth(result);
}

std::optional<W> Builder::handedWidth(TraValue* aSource) {
    TraExpression* holding = nullptr;
    TraValue* node = LoneOperand(aSource, holding);
    if (!node)
        node = aSource;
    if (!node)
        return std::nullopt;
    const std::type_info& type = typeid(*node);
    if (type == typeid(TraExpression)) {
        // The numbers' operators give an Integer or an Extended, whatever their operands' widths.
        auto* e = static_cast<TraExpression*>(node);
        if (isArithmetic(e->Operator) ||
            (e->IsUnaryOperator() && (e->Operator == TraTokenType::ttUnaryMinus || e->Operator == TraTokenType::ttUnaryPlus)))
            return W::Ext;
        return std::nullopt;
    }
    if (type == typeid(TraVariableValue)) {
        // A variable hands on its own node (a slot's: a node of the slot's width).
        auto* v = static_cast<TraVariableValue*>(node);
        if (v->ResultValue() || nodeKind(v->Value()) != K::Ext)
            return std::nullopt;
        return nodeWidth(v->Value());
    }
    if (std::optional<W> width = resultWidth(node))
        return width;
    if (nodeKind(node) == K::Ext)  // a literal or a constant
        return nodeWidth(node);
    return std::nullopt;
}

NodeValuePtr Builder::memberFrameNode(TraPropertyValue* aMember, bool& aUsesNode, bool aObjectArguments) {
    auto made = std::make_unique<MemberFrameNodeE>();
    if (!(aObjectArguments ? objectFrameArguments(aMember, made->arguments) : frameArguments(aMember, made->arguments)))
        return nullptr;
    for (size_t i = 0; i < made->arguments.count; ++i)
        made->scripts = made->scripts || made->arguments.items[i].expression->callsScripts();
    made->member = aMember;
    pin(aMember);  // it runs as on the tree, with its object and formals
    aUsesNode = true;
    m_form.usesNodes = true;
    return made;
}

NodeValuePtr Builder::nodeValue(TraValue* aNode, TraExpression* aOwner, bool aFirst, bool& aUsesNode) {
    const Nesting nesting(m_depth, m_peak, m_tooDeep);
    if (!aNode || nesting.tooDeep())
        return nullptr;
    // (A member of an enumerated, Char or date kind however its object is reached: its
    // chain, see slot_member_kinds.h.)
    if (NodeValuePtr chained = kindChainRead(aNode)) {
        aUsesNode = true;
        m_form.usesNodes = true;
        return chained;
    }
    if (NodeValuePtr object = objectNode(aNode, aOwner, aFirst, aUsesNode))  // (see slot_objects.h)
        return object;
    const std::type_info& type = typeid(*aNode);
    if (type == typeid(TraExpression)) {
        auto* e = static_cast<TraExpression*>(aNode);
        using Way = NodeOperatorE::Way;
        Way way = Way::Group;
        if (IsRelational(e->Operator))
            way = Way::Compare;
        else if (e->IsUnaryOperator())
            way = Way::Unary;
        else if (isArithmetic(e->Operator))
            way = Way::Operate;
        else if (e->Operator != TraTokenType::ttUnknown || e->Value2())
            return nullptr;
        if (!e->Value1())
            return nullptr;
        auto made = std::make_unique<NodeOperatorE>();
        // (Built in the order the tree runs them: the right operand first.)
        if (e->Value2() && !(made->right = nodeValue(e->Value2(), e, false, aUsesNode)))
            return nullptr;
        if (!(made->left = nodeValue(e->Value1(), e, true, aUsesNode)))
            return nullptr;
        made->op = e->Operator;
        made->way = way;
        made->line = e->LineNo;
        made->column = e->CharPos;
        return made;
    }
    if (type == typeid(TraVariableValue)) {
        auto* v = static_cast<TraVariableValue*>(aNode);
        if (const int slot = charSlot(v); slot >= 0) {
            aUsesNode = true;
            auto made = std::make_unique<CharSlotNodeE>();
            made->slot = slot;
            return made;
        }
        if (const int slot = dateSlot(v); slot >= 0) {
            aUsesNode = true;
            auto made = std::make_unique<DateSlotNodeE>();
            made->slot = slot;
            made->kind = dateClass(v->Value());
            return made;
        }
        if (const int slot = enumSlot(v); slot >= 0) {
            aUsesNode = true;
            auto made = std::make_unique<EnumSlotNodeE>();
            made->slot = slot;
            made->typeName = static_cast<TraEnumValue*>(v->Value())->TypeName;
            return made;
        }
        if (auto it = m_slotOf.find(v); it != m_slotOf.end()) {
            auto made = std::make_unique<SlotNodeE>();
            made->slot = it->second;
            return made;
        }
        if (!aOwner || v->ResultValue() || !v->Value())
            return nullptr;
        aUsesNode = aUsesNode || heldInNode(v->Value());
        auto made = std::make_unique<VariableNodeE>();
        made->owner = holder(v, aOwner, aFirst);
        made->first = made->owner == aOwner ? aFirst : true;
        m_form.usesNodes = true;
        return made;
    }
    if (type == typeid(TraCharValue)) {
        // A Char literal the expression owns.
        if (!aOwner || aNode->Parent() != aOwner)
            return nullptr;
        aUsesNode = true;
        auto made = std::make_unique<CharLiteralNodeE>();
        made->code = static_cast<TraCharValue*>(aNode)->Value();
        return made;
    }
    if (type == typeid(TraVariantValue)) {
        // A Variant literal (Null) the expression owns.
        if (!aOwner || aNode->Parent() != aOwner)
            return nullptr;
        aUsesNode = true;
        auto made = std::make_unique<VariantLiteralNodeE>();
        made->variant = static_cast<TraVariantValue*>(aNode)->Value();
        return made;
    }
    if (type == typeid(TraOrvelProgramCallValue)) {
        // A function of the module giving a Char, a Variant, a date, an object or an
        // enumerated value: its result node's copy.
        auto* call = static_cast<TraOrvelProgramCallValue*>(aNode);
        TraProgram* program = call->ProgramObject();
        TraValue* result = call->ResultValue() ? call->ResultValue()->Evaluate() : nullptr;
        if (program && program->ProgramType == TraTokenType::ttFunction &&
            (charOrVariant(result) || isDateNode(result) || isObjectNode(result) || isEnumNode(result))) {
            std::unique_ptr<ProgramCallE> run = programCall(call);
            if (!run)
                return nullptr;
            aUsesNode = true;
            auto made = std::make_unique<ProgramCallNodeE>();
            made->call = std::move(run);
            return wide(std::move(made), call);
        }
    }
    if (heldConstant(aNode)) {
        // An object the expression names (a report object, nil) or an enumerated value: the
        // node itself, run as the tree's expression runs it (a named object is found through
        // its program).
        if (!aOwner || aNode->Parent() != aOwner)
            return nullptr;
        pin(aNode);
        auto made = std::make_unique<ObjectNodeE>();
        made->node = aNode;
        return made;
    }
    if (auto* member = dynamic_cast<TraPropertyValue*>(aNode);
        member && (nodeValued(member->DataType()) || givesObject(member))) {
        // A field's Char or Variant, a member giving an object: its object reached without a
        // slot (a constructor's is its class).
        if ((member->IsConstructor && !givesObject(member)) || member->ArgumentCount() != member->ParamCount())
            return nullptr;
        if (!member->IsConstructor && !ownerTaken(member))
            return reachedMember(member, aUsesNode);
        if (asksForArguments(member))
            return memberFrameNode(member, aUsesNode);
        bool literals = true;
        for (int i = 0; i < member->ArgumentCount() && literals; ++i) {
            TraExpression* holding = nullptr;
            TraValue* operand = const_cast<TraValue*>(LoneOperand(member->Arguments(i), holding));
            literals = operand && nodeKind(operand) != K::None && operand->Parent() == holding;
        }
        if (literals) {
            // Literals the member holds (they read nothing of the frame).
            aUsesNode = true;
            pin(member);
            auto made = std::make_unique<MemberNodeE>();
            made->member = member;
            m_form.usesNodes = true;
            return made;
        }
        // Other arguments are evaluated in the frame (their trees go: the member keeps empty
        // ones, as many).
        auto read = std::make_unique<MemberE>();
        read->member = member;
        const PartsMark mark = partsMark();
        if (!memberArguments(member, *read)) {
            // An argument that runs a script: given when the node asks for it.
            read.reset();
            keepParts(mark);
            return memberFrameNode(member, aUsesNode);
        }
        aUsesNode = true;
        pin(member);
        if (m_drops) {
            for (int i = 0; i < member->ArgumentCount(); ++i)
                drop(member->Arguments(i));
            m_hollowCalls->emplace_back(member, member->ArgumentCount());
        }
        auto made = std::make_unique<MemberArgumentsNodeE>();
        made->read = std::move(read);
        m_form.usesNodes = true;
        return made;
    }
    if (auto* function = dynamic_cast<TraSystemFunction*>(aNode);
        function && !hasDates(function) && function->ResultValue() &&
        charOrVariant(function->ResultValue()->Evaluate())) {
        // A built-in routine giving a Char or a Variant: its result node's copy.
        std::vector<Argument> passed;
        std::unique_ptr<BuiltInCallE> run = builtInCall(function, passed);
        if (!run)
            return nullptr;
        run->arguments = CallArguments(passed, *run->function);
        aUsesNode = true;
        auto made = std::make_unique<BuiltInNodeE>();
        made->call = std::move(run);
        return made;
    }
    if (auto* function = dynamic_cast<TraSystemFunction*>(aNode); function && givesDate(function)) {
        // A built-in routine giving a date: its day number in a temporary of its result's
        // class (what the routine's result node hands the tree's operator).
        ExprPtr call = dateCall(function);
        if (!call)
            return nullptr;
        aUsesNode = true;
        auto made = std::make_unique<DateNodeE>();
        made->call = std::move(call);
        made->kind = dateClass(function->ResultValue()->Evaluate());
        return made;
    }
    if (auto* member = dynamic_cast<TraPropertyValue*>(aNode);
        member && !member->IsConstructor && member->ArgumentCount() == member->ParamCount() && !ownerTaken(member))
        return reachedMember(member, aUsesNode);  // (Label2.Font.Name)
    if (const std::optional<W> width = resultWidth(aNode); width && *width != W::Ext) {
        // A call's or a member's Double, Single or Currency: a temporary of that class.
        ExprPtr carried = coveredExpression(aNode, aOwner, aFirst);
        if (!carried)
            return nullptr;
        auto made = std::make_unique<NumberNodeE>();
        made->expression = std::move(carried);
        made->width = *width;
        return made;
    }
    if (!carriedAlike(aNode->DataType()))
        return nullptr;
    ExprPtr carried = coveredExpression(aNode, aOwner, aFirst);
    if (!carried)
        return nullptr;
    return carriedNode(std::move(carried));
}

namespace {

/// The Char a Char or String literal's value node gives a Char (its code, or the text's first
/// character as a Char's conversion reads it); none for any other node.
std::optional<char32_t> literalChar(NodeValueE* aNode) {
    if (auto* code = dynamic_cast<CharLiteralNodeE*>(aNode))
        return code->code;
    if (auto* carried = dynamic_cast<CarriedNodeE*>(aNode))
        if (auto* text = dynamic_cast<LiteralE<K::Str>*>(carried->expression.get()))
            return reading::firstCodePoint(text->value);
    return std::nullopt;
}

/// A Char's slot read as a node, alone or in parentheses; null for any other node.
const CharSlotNodeE* groupedCharSlot(NodeValueE* aNode) {
    while (auto* group = dynamic_cast<NodeOperatorE*>(aNode)) {
        if (group->way != NodeOperatorE::Way::Group || group->right || !group->left)
            return nullptr;
        aNode = group->left.get();
    }
    return dynamic_cast<CharSlotNodeE*>(aNode);
}

/// An assignment's source as NodeAssignS reads it: a call or a literal in parentheses (or as
/// the lone operand the parser makes of it) is itself (it places its own failures, or has
/// none), and a call's result node is read at once (lent, no copy).
void assignedSource(NodeValuePtr& aSource) {
    while (auto* group = dynamic_cast<NodeOperatorE*>(aSource.get())) {
        if (group->way != NodeOperatorE::Way::Group || group->right || !group->left)
            break;
        NodeValueE* inner = group->left.get();
        if (!dynamic_cast<ProgramCallNodeE*>(inner) && !literalChar(inner))
            break;
        NodeValuePtr taken = std::move(group->left);
        aSource = std::move(taken);
    }
    if (auto* call = dynamic_cast<ProgramCallNodeE*>(aSource.get()))
        call->lend = true;
}

}  // namespace

ExprPtr Builder::nodeRead(TraValue* aNode, TraExpression* aOwner, bool aFirst) {
    if (!aNode || !coveredKind(aNode->DataType()))
        return nullptr;
    bool usesNode = false;
    NodeValuePtr value = nodeValue(aNode, aOwner, aFirst, usesNode);
    if (!value || !usesNode)
        return nullptr;
    if (auto* compared = dynamic_cast<NodeOperatorE*>(value.get());
        compared && compared->way == NodeOperatorE::Way::Compare && compared->left && compared->right) {
        // (A Char compared without a Boolean temporary: see CharCompareE.)
        auto e = std::make_unique<CharCompareE>();
        if (const std::optional<char32_t> code = literalChar(compared->right.get())) {
            e->literal = true;
            e->literalCode = *code;
        }
        if (const CharSlotNodeE* slotted = groupedCharSlot(compared->left.get()))
            e->leftSlot = slotted->slot;
        if (auto* member = dynamic_cast<KindChainReadNodeE*>(compared->left.get());
            member && member->kind == TraDataType::daChar && e->literal) {
            // (A report object's Char member against a literal: its code, see CharChainCompareE.)
            auto chained = std::make_unique<CharChainCompareE>();
            chained->read = member;
            chained->node = std::move(compared->left);
            chained->literalCode = e->literalCode;
            chained->op = compared->op;
            chained->line = compared->line;
            chained->column = compared->column;
            return chained;
        }
        if (auto* slotted = dynamic_cast<EnumSlotNodeE*>(ungrouped(compared->left.get()));
            slotted && compared->op != TraTokenType::ttIs) {
            // (An enumerated variable's slot against a constant: the ordinals, see EnumSlotCompareE.)
            if (const TraEnumValue* named = namedEnumConstant(compared->right.get())) {
                auto plain = std::make_unique<EnumSlotCompareE>();
                plain->slot = slotted->slot;
                plain->constant = named;
                plain->op = compared->op;
                return plain;
            }
        }
        if (compared->op != TraTokenType::ttIs) {
            // (A function giving an enumerated value against a constant of an enumerated type,
            // either side: the Result's ordinal, see EnumCallCompareE.)
            ProgramCallNodeE* call = enumResultCall(compared->left.get());
            const TraEnumValue* named = call ? namedEnumConstant(compared->right.get()) : nullptr;
            const bool constantLeft = !call;
            if (constantLeft) {
                call = enumResultCall(compared->right.get());
                named = call ? namedEnumConstant(compared->left.get()) : nullptr;
            }
            if (call && named) {
                auto made = std::make_unique<EnumCallCompareE>();
                made->call = call->call.get();
                made->node = std::move(constantLeft ? compared->right : compared->left);
                made->other = std::move(constantLeft ? compared->left : compared->right);
                made->constant = named;
                made->constantLeft = constantLeft;
                made->op = compared->op;
                made->line = compared->line;
                made->column = compared->column;
                return made;
            }
        }
        if (auto* member = dynamic_cast<KindChainReadNodeE*>(ungrouped(compared->left.get()));
            member && member->kind == TraDataType::daEnum && member->held &&
            member->held->ValueTag() == TraValue::Tag::Enum && compared->op != TraTokenType::ttIs) {
            // (A report object's enumerated member against a constant of an enumerated type:
            // its ordinal, see EnumChainCompareE.)
            if (const TraEnumValue* named = namedEnumConstant(compared->right.get())) {
                auto chained = std::make_unique<EnumChainCompareE>();
                chained->read = member;
                chained->node = std::move(compared->left);
                chained->constant = named;
                chained->op = compared->op;
                chained->line = compared->line;
                chained->column = compared->column;
                return chained;
            }
        }
        e->left = std::move(compared->left);
        e->right = std::move(compared->right);
        e->op = compared->op;
        e->line = compared->line;
        e->column = compared->column;
        return e;
    }
    auto e = std::make_unique<NodeReadE>();
    e->node = std::move(value);
    return e;
}

NodeValuePtr Builder::usedNodeValue(TraValue* aNode) {
    const PartsMark mark = partsMark();
    bool usesNode = false;
    NodeValuePtr value = nodeValue(aNode, nullptr, true, usesNode);
    if (value && usesNode)
        return value;
    keepParts(mark);
    return nullptr;
}

bool Builder::passedAsNode(TraVariableValue* aFormal) {
    // (A formal of an object takes the object's node, a var one giving its own back, as on the
    // tree.)
    // (So does an enumerated formal: see slot_member_kinds.h.)
    return aFormal && (charOrVariant(aFormal->Value()) || isEnumNode(aFormal->Value()) ||
                       (aFormal->Value() && typeid(*aFormal->Value()) == typeid(TraClassValue)));
}

ExprPtr Builder::nodePass(TraValue* aArgument, bool aAnyValue) {
    if (!aArgument)
        return nullptr;
    const PartsMark mark = partsMark();
    NodeValuePtr value;
    const TraDataType type = aArgument->DataType();
    if (aAnyValue && (type == TraDataType::daInteger || type == TraDataType::daString ||
                      type == TraDataType::daBoolean) && !reachesNodeValue(aArgument)) {
        // A value of a kind the form carries in a node of the class the tree gives: built
        // whole, as a temporary of its kind.
        if (ExprPtr carried = coveredExpression(aArgument, nullptr, true)) {
            value = carriedNode(std::move(carried));
        } else {
            keepParts(mark);
        }
    }
    if (!value && aAnyValue) {
        bool usesNode = false;
        value = nodeValue(aArgument, nullptr, true, usesNode);
        if (!value)
            keepParts(mark);
    }
    if (!value && !aAnyValue)
        value = usedNodeValue(aArgument);
    if (!value)
        return nullptr;
    if (const CharSlotNodeE* slotted = groupedCharSlot(value.get())) {
        auto e = std::make_unique<CharSlotPassE>();
        e->slot = slotted->slot;
        return e;
    }
    if (ExprPtr enumerated = enumPass(value))
        return enumerated;
    if (ProgramCallNodeE* call = enumResultCall(value.get())) {
        // (A function giving an enumerated value: its Result's ordinal, see EnumCallPassE.)
        auto e = std::make_unique<EnumCallPassE>();
        e->call = call->call.get();
        e->node = std::move(value);
        return e;
    }
    auto e = std::make_unique<NodePassE>();
    e->node = std::move(value);
    return e;
}

ExprPtr Builder::condition(TraValue* aNode) {
    if (ExprPtr e = expression(aNode, nullptr, true))
        return e;
    if (!aNode || coveredKind(aNode->DataType()))
        return nullptr;
    NodeValuePtr value = usedNodeValue(aNode);
    if (!value)
        return nullptr;
    auto e = std::make_unique<NodeConditionE>();
    e->node = std::move(value);
    return e;
}

ExprPtr Builder::nodeArgument(TraValue* aArgument, TraVariableValue* aFormal) {
    if (!aArgument || !aFormal || !aFormal->IsReadOnly)
        return nullptr;
    const K kind = nodeKind(aFormal->Value());
    // (An enumerated value too: the formal's class converts it as on the tree.)
    if (kind == K::None ||
        !(nodeValued(aArgument->DataType()) || aArgument->DataType() == TraDataType::daEnum || reachesNodeValue(aArgument)))
        return nullptr;
    // A report object's date member given to an Extended or Double formal (Trunc, Frac): its
    // day number, which the formal's conversion of the member's date node gives.
    if (const W width = nodeWidth(aFormal->Value()); kind == K::Ext && (width == W::Ext || width == W::Dbl))
        if (ExprPtr days = daysChainRead(aArgument))
            return days;
    NodeValuePtr value = usedNodeValue(aArgument);
    if (!value)
        return nullptr;
    auto e = std::make_unique<NodeConvertE>();
    e->node = std::move(value);
    e->kind = kind;
    e->width = nodeWidth(aFormal->Value());
    return e;
}

std::unique_ptr<Stmt> Builder::nodeAssignment(TraExpression* aAssignment) {
    TraValue* assigned = aAssignment->Value1();
    TraValue* source = aAssignment->Value2();
    if (!assigned || !source || typeid(*assigned) != typeid(TraVariableValue))
        return nullptr;
    auto* variable = static_cast<TraVariableValue*>(assigned);
    if (dateSlot(variable) >= 0)
        return dateSlotAssignment(aAssignment);
    if (charSlot(variable) >= 0 || enumSlot(variable) >= 0)
        return specialSlotAssignment(aAssignment);
    const auto slot = m_slotOf.find(variable);
    const bool held = slot == m_slotOf.end() && !variable->ResultValue() && heldInNode(variable->Value());
    if (slot == m_slotOf.end() && !held)
        return nullptr;
    const TraDataType sourceType = source->DataType();
    // A Char takes a carried value as the general assignment gives it (in a temporary of the
    // value's own class), and so does a Variant an Integer, a String or a Boolean.
    // A slot, a Char or a Variant takes a value over such values so too (S := S + C: not the
    // String slot's appending, which reads its operands as carried values; V := not W: the
    // Variant's own operator, whose value the carried one over W's read is not).
    const bool variantTarget = held && typeid(*variable->Value()) == typeid(TraVariantValue);
    // A date given to a local date variable as it stands is DateAssignS's.
    if (held && isLocalDate(variable)) {
        TraExpression* holding = nullptr;
        TraValue* lone = LoneOperand(source, holding);
        if (lone && typeid(*lone) == typeid(TraVariableValue) &&
            (isLocalDate(static_cast<TraVariableValue*>(lone)) || dateSlot(static_cast<TraVariableValue*>(lone)) >= 0))
            return nullptr;
        if (auto* function = dynamic_cast<TraSystemFunction*>(lone); function && givesDate(function))
            return nullptr;
    }
    if (!nodeValued(sourceType) &&
        !(variantTarget && sourceType != TraDataType::daInteger && sourceType != TraDataType::daString &&
          sourceType != TraDataType::daBoolean) &&
        !reachesNodeValue(source))
        return nullptr;
    const PartsMark mark = partsMark();
    // V := V <op> X on a Variant, X a value the form carries (see VariantTotalS).
    if (variantTarget && typeid(*source) == typeid(TraExpression)) {
        auto* operation = static_cast<TraExpression*>(source);
        if (isArithmetic(operation->Operator) && operation->Value2() && unwrapped(operation->Value1()) == variable &&
            carriedAlike(operation->Value2()->DataType()) && !reachesNodeValue(operation->Value2())) {
            if (ExprPtr operand = coveredExpression(operation->Value2(), operation, false)) {
                auto s = std::make_unique<VariantTotalS>();
                s->operand = std::move(operand);
                s->owner = holder(variable, aAssignment, true);
                s->op = operation->Operator;
                s->inPlace = s->op == TraTokenType::ttPlus || s->op == TraTokenType::ttMinus ||
                             s->op == TraTokenType::ttStar;
                s->operationLine = operation->LineNo;
                s->operationColumn = operation->CharPos;
                s->line = aAssignment->LineNo;
                s->column = aAssignment->CharPos;
                m_form.usesNodes = true;
                return s;
            }
            keepParts(mark);
        }
    }
    bool usesNode = false;
    auto s = std::make_unique<NodeAssignS>();
    s->source = nodeValue(source, aAssignment, false, usesNode);
    if (!s->source) {
        keepParts(mark);
        return nullptr;
    }
    assignedSource(s->source);
    if (held) {
        s->owner = holder(variable, aAssignment, true);
        s->first = true;
        m_form.usesNodes = true;
        if (typeid(*variable->Value()) == typeid(TraCharValue) && typeid(*s->owner->Value1()) == typeid(TraVariableValue)) {
            if (const std::optional<char32_t> code = literalChar(s->source.get())) {
                s->literal = true;
                s->literalCode = *code;
            }
        }
    } else {
        s->slot = slot->second;
        s->readOnly = m_readOnly[size_t(slot->second)];
    }
    s->line = aAssignment->LineNo;
    s->column = aAssignment->CharPos;
    return s;
}

std::unique_ptr<Stmt> Builder::specialSlotAssignment(TraExpression* aAssignment) {
    auto* variable = static_cast<TraVariableValue*>(aAssignment->Value1());
    const int charAt = charSlot(variable);
    const int slot = charAt >= 0 ? charAt : enumSlot(variable);
    // A Char takes a value of a carried kind over no Char or Variant (`C := Copy(S, I, 1)`)
    // through the general assignment: its Target converts it into the Char's slot as the
    // Char's node would. A literal is this one's (its code taken when built). An enumerated
    // slot takes every source as a node, converted to its ordinal as its node converts it.
    if (charAt >= 0) {
        TraExpression* holding = nullptr;
        const TraValue* lone = LoneOperand(aAssignment->Value2(), holding);
        const bool literalSource = lone && (typeid(*lone) == typeid(TraStringValue) || typeid(*lone) == typeid(TraCharValue));
        if (!literalSource && !nodeValued(aAssignment->Value2()->DataType()) && !reachesNodeValue(aAssignment->Value2()))
            return nullptr;
    }
    const PartsMark mark = partsMark();
    bool usesNode = false;
    auto s = std::make_unique<NodeAssignS>();
    s->source = nodeValue(aAssignment->Value2(), aAssignment, false, usesNode);
    if (!s->source) {
        keepParts(mark);
        return nullptr;
    }
    assignedSource(s->source);
    s->slot = slot;
    s->readOnly = m_readOnly[size_t(slot)];
    s->line = aAssignment->LineNo;
    s->column = aAssignment->CharPos;
    if (charAt < 0) {
        if (const TraEnumValue* named = namedEnumConstant(s->source.get())) {
            // (A constant of an enumerated type: its ordinal, see EnumSlotConstS.)
            auto constant = std::make_unique<EnumSlotConstS>();
            constant->slot = s->slot;
            constant->ordinal = named->Ord();
            constant->readOnly = s->readOnly;
            return constant;
        }
        {
            // (An enumerated member read through a chain, alone or in parentheses: its
            // ordinal, see EnumSlotChainS.)
            std::vector<std::pair<int, int>> groups;
            NodeValueE* inner = s->source.get();
            while (auto* group = dynamic_cast<NodeOperatorE*>(inner)) {
                if (group->way != NodeOperatorE::Way::Group || group->right || !group->left)
                    break;
                groups.insert(groups.begin(), {group->line, group->column});
                inner = group->left.get();
            }
            if (auto* member = dynamic_cast<KindChainReadNodeE*>(inner);
                member && member->kind == TraDataType::daEnum && member->held &&
                member->held->ValueTag() == TraValue::Tag::Enum) {
                auto chained = std::make_unique<EnumSlotChainS>();
                chained->read = member;
                chained->node = std::move(s->source);
                chained->groups = std::move(groups);
                chained->slot = s->slot;
                chained->readOnly = s->readOnly;
                chained->line = s->line;
                chained->column = s->column;
                return chained;
            }
        }
        if (ProgramCallNodeE* call = enumResultCall(s->source.get())) {
            // (A function giving an enumerated value: its Result's ordinal, see EnumCallAssignS.)
            auto direct = std::make_unique<EnumCallAssignS>();
            direct->call = call->call.get();
            direct->node = std::move(s->source);
            direct->slot = s->slot;
            direct->readOnly = s->readOnly;
            direct->line = s->line;
            direct->column = s->column;
            return direct;
        }
        s->enumOrdinal = true;
        return s;
    }
    if (const std::optional<char32_t> code = literalChar(s->source.get())) {
        s->literal = true;
        s->literalCode = *code;
    }
    if (auto* call = dynamic_cast<ProgramCallNodeE*>(s->source.get()); call && call->call->numberArguments) {
        auto direct = std::make_unique<CharCallAssignS>();
        direct->call = call->call.get();
        direct->general = std::move(s);
        return direct;
    }
    return s;
}

bool Builder::ownerReached(TraPropertyValue* aMember, std::vector<TraPropertyValue*>* aAsking) const {
    return ownerTaken(aMember) || reachedAsOnTree(aMember->OwnerNode(), aAsking);
}

bool Builder::reachedAsOnTree(TraValue* aObject, std::vector<TraPropertyValue*>* aAsking) const {
    if (!aObject)
        return false;
    const std::type_info& type = typeid(*aObject);
    if (type == typeid(TraClassValue))
        return true;  // a named report object, a class
    if (type == typeid(TraVariableValue)) {
        auto* v = static_cast<TraVariableValue*>(aObject);
        return !v->ResultValue() && !m_slotOf.count(v) && isObjectNode(v->Value());
    }
    if (type == typeid(TraExpression)) {
        // A reference to a variable, or a group around the object.
        auto* e = static_cast<TraExpression*>(aObject);
        return e->Operator == TraTokenType::ttUnknown && !e->Value2() && reachedAsOnTree(e->Value1(), aAsking);
    }
    if (auto* cast = dynamic_cast<TraCastValue*>(aObject))
        return cast->SimpleTypeCast == TraDataType::daUnknown && reachedAsOnTree(cast->Operand(), aAsking);
    auto* member = dynamic_cast<TraPropertyValue*>(aObject);
    if (!member || !isObjectNode(member->ResultValue()) || member->ArgumentCount() != member->ParamCount())
        return false;
    if (member->IsConstructor)
        return member->ParamCount() == 0;
    if (!literalArguments(member)) {
        // Arguments read from the frame: given when the member asks for them.
        if (!aAsking)
            return false;
        aAsking->push_back(member);
    }
    return ownerReached(member, aAsking);
}

NodeValuePtr Builder::reachedMember(TraPropertyValue* aMember, bool& aUsesNode) {
    std::vector<TraPropertyValue*> asking;
    if (!ownerReached(aMember, &asking))
        return nullptr;
    auto made = std::make_unique<ReachedMemberNodeE>();
    if (!nodeFrameArguments(aMember, made->arguments))
        return nullptr;
    made->owners = std::make_unique<OwnerArguments[]>(asking.size());
    made->ownerCount = asking.size();
    for (size_t i = 0; i < asking.size(); ++i) {
        made->owners[i].member = asking[i];
        if (!nodeFrameArguments(asking[i], made->owners[i].arguments))
            return nullptr;
    }
    for (size_t i = 0; i < made->arguments.count; ++i)
        made->scripts = made->scripts || made->arguments.items[i].expression->callsScripts();
    for (size_t o = 0; o < made->ownerCount; ++o)
        for (size_t i = 0; i < made->owners[o].arguments.count; ++i)
            made->scripts = made->scripts || made->owners[o].arguments.items[i].expression->callsScripts();
    made->member = aMember;
    pin(aMember);  // its own node, with its object reached as on the tree
    aUsesNode = true;
    m_form.usesNodes = true;
    return made;
}

bool Builder::readsThroughMembers(TraValue* aNode) const {
    std::vector<TraValue*> todo{aNode};
    while (!todo.empty()) {
        TraValue* node = todo.back();
        todo.pop_back();
        if (!node)
            continue;
        if (typeid(*node) == typeid(TraExpression)) {
            todo.push_back(static_cast<TraExpression*>(node)->Value1());
            todo.push_back(static_cast<TraExpression*>(node)->Value2());
        } else if (auto* member = dynamic_cast<TraPropertyValue*>(node)) {
            if (!member->IsConstructor && !ownerTaken(member))
                return true;
            for (int i = 0; i < member->ArgumentCount(); ++i)
                todo.push_back(member->Arguments(i));
        } else if (auto* call = dynamic_cast<TraProgramCallValue*>(node)) {
            for (int i = 0; i < call->ArgumentCount(); ++i)
                todo.push_back(call->Arguments(i));
        }
    }
    return false;
}

NodeValuePtr Builder::carriedNode(ExprPtr aCarried) {
    const std::type_info& type = typeid(*aCarried);
    if (type == typeid(IntConstE) || type == typeid(LiteralE<K::Bool>)) {
        auto made = std::make_unique<SmallLiteralNodeE>();
        const Val v = aCarried->eval(nullptr);
        made->boolean = v.k == K::Bool;
        made->number = made->boolean ? qint32(v.b) : v.i;
        return made;
    }
    auto made = std::make_unique<CarriedNodeE>();
    made->expression = std::move(aCarried);
    return made;
}

NodeValuePtr Builder::writtenValue(TraValue* aSource, TraExpression* aStatement) {
    const PartsMark mark = partsMark();
    const TraDataType type = aSource->DataType();
    if ((type == TraDataType::daInteger || type == TraDataType::daString || type == TraDataType::daBoolean) &&
        !reachesNodeValue(aSource) && !readsThroughMembers(aSource)) {
        // A value of a kind the form carries in a node of the class the tree gives: built
        // whole, as a temporary of its kind.
        if (ExprPtr carried = coveredExpression(aSource, aStatement, false)) {
            return carriedNode(std::move(carried));
        }
        keepParts(mark);
    }
    bool usesNode = false;
    if (NodeValuePtr value = nodeValue(aSource, aStatement, false, usesNode))
        return value;
    keepParts(mark);
    return nullptr;
}

bool Builder::nodeFrameArguments(TraPropertyValue* aMember, FrameArgumentList& aInto) {
    const int count = aMember->ArgumentCount();
    if (count > 0)
        aInto.items = std::make_unique<FrameArgument[]>(size_t(count));
    aInto.count = size_t(count);
    for (int i = 0; i < count; ++i) {
        TraVariableValue* formal = aMember->Params(i);
        TraValue* argument = aMember->Arguments(i);
        if (!formal->Value())
            return false;
        FrameArgument& a = aInto.items[size_t(i)];
        // A formal of a kind the form carries takes a carried value as frameArguments gives it;
        // any other formal, and any value the form does not carry, takes the value's node.
        const bool nodeFormal = nodeKind(formal->Value()) == K::None;
        const int tooDeep = m_tooDeep;
        if (!nodeFormal)
            a.expression = expression(argument, nullptr, true);
        if (!a.expression && m_tooDeep == tooDeep)
            a.expression = nodePass(argument, nodeFormal);
        if (!a.expression)
            return false;
        // (The tree places a lone operand's failure without a place at the expression holding it.)
        TraExpression* holding = nullptr;
        if (LoneOperand(argument, holding) && holding) {
            a.placed = true;
            a.line = holding->LineNo;
            a.column = holding->CharPos;
        }
        TraExpression* owner = nullptr;
        bool first = true;
        if (TraVariableValue* v = formal->IsReadOnly ? nullptr : variableOf(argument, owner, first)) {
            const bool byNode = a.expression->passesNode() || nodeFormal;
            if (!target(v, owner, first, a.target, byNode))
                return false;
            a.target.byNode = byNode;
            a.hasTarget = true;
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

NodeValuePtr Builder::sharedEnumSource(TraValue* aSource) {
    TraExpression* holding = nullptr;
    TraValue* value = LoneOperand(aSource, holding);
    if (!m_pins || !value || typeid(*value) != typeid(TraEnumValue) || value->Parent() != holding)
        return nullptr;
    // Only read (the write converts it into the property's kind): one node a value.
    auto* e = static_cast<TraEnumValue*>(value);
    auto [it, fresh] = m_sharedEnums.try_emplace(std::make_pair(e->TypeName.toLower(), e->Ord()), e);
    if (fresh)
        pin(e);
    auto made = std::make_unique<ObjectNodeE>();
    made->node = it->second;
    return made;
}

const SharedPlaces* Builder::placesOf(const std::vector<TraValue*>& aShared, const std::vector<TraValue*>& aOwn,
                                      const TraStatement* aStatement) {
    std::vector<SharedPlaces::Place> places;
    for (size_t i = 0; i < aShared.size() && i < aOwn.size(); ++i) {
        SharedPlaces::Place p;
        p.node = aShared[i];
        p.lines = aOwn[i]->LineNo - aStatement->LineNo;
        p.column = p.lines ? aOwn[i]->CharPos : aOwn[i]->CharPos - aStatement->CharPos;
        places.push_back(p);
    }
    std::vector<std::tuple<TraValue*, int, int>> key;
    for (const SharedPlaces::Place& p : places)
        key.emplace_back(p.node, p.lines, p.column);
    auto [it, fresh] = m_sharedPlaces.try_emplace(std::move(key), nullptr);
    if (fresh) {
        auto made = std::make_unique<SharedPlaces>();
        made->places = std::move(places);
        it->second = made.get();
        m_form.sharedPlaces.push_back(std::move(made));
    }
    return it->second;
}

const SharedPlaces* Builder::placesOf(TraPropertyValue* aShared, TraPropertyValue* aOwn, const TraStatement* aStatement) {
    return placesOf(std::vector<TraValue*>{aShared}, std::vector<TraValue*>{aOwn}, aStatement);
}

bool Builder::writeRunsScripts(const MemberNodeWriteS& aWrite) {
    const auto runs = [](const FrameArgument* aItems, size_t aCount) {
        for (size_t i = 0; i < aCount; ++i)
            if (aItems[i].hasTarget || aItems[i].expression->callsScripts())
                return true;
        return false;
    };
    if (runs(aWrite.indexes.get(), aWrite.indexCount))
        return true;
    for (unsigned o = 0; o < aWrite.ownerCount; ++o)
        if (runs(aWrite.owners[o].arguments.items.get(), aWrite.owners[o].arguments.count))
            return true;
    return false;
}

bool Builder::writeWay(TraPropertyValue* aMember, const TraStatement* aStatement, std::vector<TraValue*>& aNodes,
                       QString& aKey, const TraValue*& aVariable) const {
    const auto place = [&](const TraValue* aNode) {
        const int lines = aNode->LineNo - aStatement->LineNo;
        aKey += QLatin1Char('@') + QString::number(lines) + QLatin1Char(',') +
                QString::number(lines ? aNode->CharPos : aNode->CharPos - aStatement->CharPos) + QLatin1Char(';');
    };
    TraValue* node = aMember;
    while (node) {
        const std::type_info& type = typeid(*node);
        if (auto* member = dynamic_cast<TraPropertyValue*>(node)) {
            if (member->IsConstructor || member->ArgumentCount() != member->ParamCount())
                return false;
            TraValue* result = member->ResultValue();
            aKey += QLatin1String(type.name()) + QLatin1Char(':') + member->PropertyName.toLower() + QLatin1Char('/') +
                    QLatin1String(result ? typeid(*result).name() : "-");
            // The written member's arguments and those read from the frame are given by each
            // write; literals the member keeps belong to the way.
            const bool given = member == aMember || !literalArguments(member);
            for (int i = 0; i < member->ArgumentCount(); ++i) {
                aKey += QLatin1Char('[');
                if (!given) {
                    // (Kinds whose text tells every value apart: an Extended's may not.)
                    TraExpression* holding = nullptr;
                    TraValue* literal = LoneOperand(member->Arguments(i), holding);
                    const K kind = nodeKind(literal);
                    if (kind != K::Int && kind != K::Str && kind != K::Bool)
                        return false;
                    aKey += QLatin1String(typeid(*literal).name()) + QLatin1Char(' ') + literal->GetText();
                }
                aKey += QLatin1Char(']');
            }
            place(member);
            aNodes.push_back(member);
            node = member->OwnerNode();
        } else if (auto* cast = dynamic_cast<TraCastValue*>(node)) {
            if (type != typeid(TraCastValue) || cast->SimpleTypeCast != TraDataType::daUnknown || !cast->ClassRef)
                return false;
            aKey += QLatin1String("cast ") + cast->ClassRef->className() + QLatin1Char(';');
            place(cast);
            aNodes.push_back(cast);
            node = cast->Operand();
        } else if (type == typeid(TraExpression)) {
            auto* e = static_cast<TraExpression*>(node);
            if (e->Operator != TraTokenType::ttUnknown || e->Value2())
                return false;
            TraValue* inner = e->Value1();
            if (inner && typeid(*inner) == typeid(TraVariableValue) && inner->Parent() != e) {
                aVariable = inner;  // a reference to the variable: the way's start
                return true;
            }
            aKey += QLatin1String("();");
            aNodes.push_back(e);
            node = inner;
        } else {
            return false;  // a named report object (found through its program), a class
        }
    }
    return false;
}

void Builder::sharedWrite(MemberNodeWriteS& aWrite, TraPropertyValue* aMember, const TraStatement* aStatement) {
    if (!m_shareRoutines || !m_pins)
        return;
    std::vector<TraValue*> own;
    QString key;
    const TraValue* variable = nullptr;
    if (!writeWay(aMember, aStatement, own, key, variable))
        return;
    auto [it, fresh] = m_sharedWrites.try_emplace(std::make_pair(variable, key), SharedWay{});
    if (fresh) {
        it->second.member = aMember;
        it->second.nodes = own;
    }
    const SharedWay& way = it->second;
    if (way.nodes.size() != own.size())
        return;
    // The members asking for their arguments are the shared way's own at the same places.
    std::vector<TraPropertyValue*> asking(aWrite.ownerCount);
    for (unsigned o = 0; o < aWrite.ownerCount; ++o) {
        const auto at = std::find(own.begin(), own.end(), aWrite.owners[o].member);
        if (at == own.end())
            return;
        asking[o] = static_cast<TraPropertyValue*>(way.nodes[size_t(at - own.begin())]);
    }
    for (unsigned o = 0; o < aWrite.ownerCount; ++o)
        aWrite.owners[o].member = asking[o];
    aWrite.places = placesOf(way.nodes, own, aStatement);
    if (way.member != aMember) {
        aWrite.member = way.member;
        unpin(aMember);  // its statement's tree takes it
    }
}

/// The most indexes of a member written, and members asking for arguments on the way to its
/// object, that a MemberNodeWriteS holds (a write with more stays on the tree).
constexpr int kMaxWriteArguments = 255;

std::unique_ptr<Stmt> Builder::memberNodeWrite(TraExpression* aStatement, TraPropertyValue* aMember) {
    std::vector<TraPropertyValue*> owners;
    if (aMember->IsConstructor || !aMember->ResultValue() || !aStatement->Value2() ||
        aMember->ArgumentCount() != aMember->ParamCount() || !ownerReached(aMember, &owners) ||
        !columnFits(aStatement->CharPos))
        return nullptr;
    const PartsMark mark = partsMark();
    auto s = std::make_unique<MemberNodeWriteS>();
    s->source = sharedEnumSource(aStatement->Value2());
    if (!s->source)
        s->source = writtenValue(aStatement->Value2(), aStatement);
    FrameArgumentList indexes;
    bool built = s->source && aMember->ArgumentCount() <= kMaxWriteArguments &&
                 owners.size() <= size_t(kMaxWriteArguments) && nodeFrameArguments(aMember, indexes);
    s->indexes = std::move(indexes.items);
    s->indexCount = quint8(indexes.count);
    // The members reaching the object whose arguments come from the frame (L.Objects[I].Text).
    if (!owners.empty() && built) {
        s->owners = std::make_unique<OwnerArguments[]>(owners.size());
        s->ownerCount = quint8(owners.size());
    }
    for (size_t i = 0; i < owners.size() && built; ++i) {
        s->owners[i].member = owners[i];
        built = nodeFrameArguments(owners[i], s->owners[i].arguments);
    }
    if (!built) {
        keepParts(mark);
        return nullptr;
    }
    s->line = aStatement->LineNo;
    s->column = quint16(aStatement->CharPos);
    s->member = aMember;
    pin(aMember);  // its own node: its object, formals and result, its owner's members
    TraPropertyValue* shared =
        s->ownerCount == 0 && aMember->ArgumentCount() == 0 ? sharedMember(aMember, false) : nullptr;
    if (shared) {
        // A member without arguments of a variable's object reached directly shares the node
        // of the form's other reads and writes of it (nothing the write evaluates once the
        // node is in use runs a script: no recursion can begin the write again inside it).
        s->places = placesOf(shared, aMember, aStatement);
        if (shared != aMember) {
            s->member = shared;
            unpin(aMember);  // its statement's tree takes it
        }
    } else if (!writeRunsScripts(*s)) {
        // A member with indexes, or reached through members and casts (TStringList(L)[1],
        // TFont(L.Objects[3]).Bold), shares the node of the form's writes through the same
        // way from the same variable (the same casts, members and literal arguments on it):
        // nothing the write evaluates runs a script either.
        sharedWrite(*s, aMember, aStatement);
    }
    m_form.usesNodes = true;
    return s;
}

}  // namespace slotbuild
}  // namespace script
