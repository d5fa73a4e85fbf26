// The builder's part for report objects' members of enumerated, Char and date kinds (see
// slot_member_kinds.h).

#include "report/script/slot_builder.h"
#include "report/script/slot_dates.h"
#include "report/script/slot_enum_call.h"
#include "report/script/slot_member_kinds.h"
#include "report/script/slot_objects.h"

#include "report/script/expression.h"
#include "report/script/members.h"
#include "report/script/value_reading.h"

#include <optional>

namespace script {
namespace slotbuild {

namespace {

// Each instantiation has the same signature whatever the date class, so dateVarArgument can store
// a plain function pointer in the target and leave the making of the temporary node to whoever
// calls it.
template <class Date>
TraValue* dateTakerOf() {
    return MakeTemp<Date>();
}

/// aNode as a plain member of an enumerated, Char or date kind (no arguments, not a method,
/// an array or a constructor); null for any other node.
TraPropertyValue* plainKindMember(TraValue* aNode) {
    // The exact typeid test also turns away classes derived from TraPropertyValue, such as method
    // calls and array accessors, and it is what makes the static_cast valid. A null aNode ends as
    // null here, so callers may pass one.
    auto* member = aNode && typeid(*aNode) == typeid(TraPropertyValue) ? static_cast<TraPropertyValue*>(aNode) : nullptr;
    if (!member || member->IsConstructor || member->IsMethod || member->IsArray || member->ParamCount() != 0 ||
        member->ArgumentCount() != 0 || !chainNodeKind(member->ResultValue()))
        return nullptr;
    return member;
}

bool isDateKind(TraDataType aType) {
    return aType == TraDataType::daDateTime || aType == TraDataType::daDate || aType == TraDataType::daTime;
}

}  // namespace

// Reads a date member as a day number. It returns null for a node it doesn't take, with the
// builder's parts put back to the mark, so the caller can try another way.
ExprPtr Builder::daysChainRead(TraValue* aNode) {
    TraExpression* holding = nullptr;
    // A member wrapped as the lone operand of an expression is taken like a bare one; inner is
    // null when there is no such wrapping, and then aNode itself is tested.
    TraValue* inner = LoneOperand(aNode, holding);
    TraPropertyValue* member = plainKindMember(inner ? inner : aNode);
    if (!member || !isDateNode(member->ResultValue()))
        return nullptr;
    const PartsMark mark = partsMark();
    std::shared_ptr<MemberChain> chain = sharedChain(member);
    if (!chain) {
        keepParts(mark);
        return nullptr;
    }
    auto e = std::make_unique<DaysChainE>();
    e->chain = std::move(chain);
    // Starts from the value the member's own result node holds while building; the cast relies on
    // the isDateNode test above.
    e->last = static_cast<const DayNumberValue*>(member->ResultValue())->Value();
    e->line = member->LineNo;
    e->column = member->CharPos;
    return e;
}

// Two separate paths share this entry: a date member stores a day number, a Char member stores a
// code. A result node of another kind gives null, which leaves enumerated members to
// enumChainWrite.
std::unique_ptr<Stmt> Builder::charDateChainWrite(TraExpression* aStatement, TraPropertyValue* aMember) {
    if (!plainKindMember(aMember) || aMember->IsReadOnly || !aStatement->Value2())
        return nullptr;
    const TraValue* result = aMember->ResultValue();
    TraValue* source = aStatement->Value2();
    const PartsMark mark = partsMark();
    if (isDateNode(result)) {
        // A date or a number of a kind whose node the member's date node takes as its day
        // number (a Currency, a Variant, a text: the node's own write).
        const TraDataType type = source->DataType();
        const bool number = type == TraDataType::daInteger || type == TraDataType::daSingle ||
                            type == TraDataType::daDouble || type == TraDataType::daExtended;
        if (!number && !isDateKind(type))
            return nullptr;
        // The declared type alone isn't enough: an expression typed as a number can still be
        // handed over as a Currency, which must go through the node's own write.
        if (number && handedWidth(source) == W::Cur)
            return nullptr;
        // The source is built before the chain, and the chain is asked for only if the source
        // succeeded. A null chain below therefore stands for either failure, and one keepParts
        // undoes both.
        ExprPtr from = number ? coveredExpression(source, aStatement, false) : dateOperand(source);
        std::shared_ptr<MemberChain> chain = from ? sharedChain(aMember) : nullptr;
        if (!chain) {
            keepParts(mark);
            return nullptr;
        }
        auto s = std::make_unique<DaysChainWriteS>();
        s->chain = std::move(chain);
        s->source = std::move(from);
        s->line = aStatement->LineNo;
        s->column = aStatement->CharPos;
        s->memberLine = aMember->LineNo;
        s->memberColumn = aMember->CharPos;
        return s;
    }
    if (typeid(*result) != typeid(TraCharValue))
        return nullptr;
    // A Char or text literal the statement owns that the Char takes: its code, converted once
    // (the literal's node runs without effects).
    std::optional<char32_t> constant;
    // Finds the node that would own a literal: the wrapping expression if there is one, otherwise
    // the statement. The parent test below then rejects a literal node that belongs elsewhere and
    // is merely referred to here.
    TraExpression* holding = nullptr;
    TraValue* lone = LoneOperand(source, holding);
    if (!lone) {
        lone = source;
        holding = aStatement;
    }
    if ((typeid(*lone) == typeid(TraStringValue) || typeid(*lone) == typeid(TraCharValue)) && lone->Parent() == holding) {
        try {
            // For a source of 'A' this gives code 65, which is stored in the statement, so no
            // source node is kept for it.
            constant = reading::readChar(lone);
        } catch (const EScriptRunError&) {
            constant.reset();  // (its failure is the run's: the general way)
        }
    }
    // Exactly one of constant and from may carry the value. With a constant, from stays null on
    // purpose, so the chain test has to accept either.
    NodeValuePtr from = constant ? nullptr : writtenValue(source, aStatement);
    std::shared_ptr<MemberChain> chain = from || constant ? sharedChain(aMember) : nullptr;
    if (!chain) {
        keepParts(mark);
        return nullptr;
    }
    auto s = std::make_unique<CharChainWriteS>();
    s->chain = std::move(chain);
    s->source = std::move(from);
    // The 0 is only a filler when there is no constant. Since a literal may itself have code 0, a
    // null source, not this number, marks the constant case.
    s->constantCode = constant.value_or(0);
    s->line = aStatement->LineNo;
    s->column = aStatement->CharPos;
    s->memberLine = aMember->LineNo;
    s->memberColumn = aMember->CharPos;
    // A constant needs no value node at run time, so only the general path marks the form as using
    // nodes.
    if (!constant)
        m_form.usesNodes = true;
    return s;
}

// Reads a member of any kind chainNodeKind accepts into a node, where daysChainRead gives a number
// for dates only.
NodeValuePtr Builder::kindChainRead(TraValue* aNode) {
    TraPropertyValue* member = plainKindMember(aNode);
    if (!member)
        return nullptr;
    const PartsMark mark = partsMark();
    std::shared_ptr<MemberChain> chain = sharedChain(member);
    if (!chain) {
        keepParts(mark);
        return nullptr;
    }
    auto e = std::make_unique<KindChainReadNodeE>();
    const TraValue* result = member->ResultValue();
    // The expression gets a node of its own, of the same class and starting value as the member's
    // result, so its reads don't write into the program's node.
    e->held = result->CreateSame();
    e->held->CopyFrom(*result);
    e->kind = raNodeDataType(e->held.get());
    e->chain = std::move(chain);
    e->line = member->LineNo;
    e->column = member->CharPos;
    return e;
}

// aMember must not be null, as its typeid is taken at once. Shared enumerated sources are tried
// first, and writtenValue is the fallback.
std::unique_ptr<Stmt> Builder::enumChainWrite(TraExpression* aStatement, TraPropertyValue* aMember) {
    if (typeid(*aMember) != typeid(TraPropertyValue) || aMember->IsConstructor || aMember->IsMethod ||
        aMember->IsArray || aMember->IsReadOnly || aMember->ParamCount() != 0 || aMember->ArgumentCount() != 0 ||
        !isEnumNode(aMember->ResultValue()) || !aStatement->Value2())
        return nullptr;
    const PartsMark mark = partsMark();
    NodeValuePtr source = sharedEnumSource(aStatement->Value2());
    if (!source)
        source = writtenValue(aStatement->Value2(), aStatement);
    std::shared_ptr<MemberChain> chain = source ? sharedChain(aMember) : nullptr;
    if (!chain) {
        keepParts(mark);
        return nullptr;
    }
    auto s = std::make_unique<EnumChainWriteS>();
    s->chain = std::move(chain);
    s->source = std::move(source);
    const TraValue* result = aMember->ResultValue();
    // The key joins the node class and the lower-cased type name, so members declared as TKind and
    // tkind share one taker, while equal type names under different node classes don't.
    const QString takerKey = QString::fromLatin1(typeid(*result).name()) + QLatin1Char('|') +
                             static_cast<const TraEnumValue*>(result)->TypeName.toLower();
    // A reference into the map: assigning the new node below also stores it for later statements
    // with the same key.
    std::shared_ptr<TraValue>& taker = m_enumTakers[takerKey];
    if (!taker) {
        taker = result->CreateSame();
        taker->CopyFrom(*result);
    }
    s->taker = taker;
    if (auto* slotRead = dynamic_cast<EnumSlotNodeE*>(ungrouped(s->source.get())))
        s->sourceSlot = slotRead->slot;
    if (ProgramCallNodeE* call = enumResultCall(s->source.get()))
        s->sourceCall = call->call.get();  // (see EnumCallAssignS)
    // (A value of an enumerated type the expression names: the ordinal its conversion gives,
    // the same at every run.)
    if (const TraEnumValue* named = namedEnumConstant(s->source.get());
        named && taker->ConvertFrom(const_cast<TraEnumValue*>(named))) {
        // Reached only when the conversion succeeded. The ordinal is copied out at once because
        // the taker is shared, and another statement's conversion may overwrite it.
        s->constant = true;
        s->constantOrdinal = static_cast<TraEnumValue*>(taker.get())->Ord();
    }
    s->line = aStatement->LineNo;
    s->column = aStatement->CharPos;
    s->memberLine = aMember->LineNo;
    s->memberColumn = aMember->CharPos;
    m_form.usesNodes = true;
    return s;
}

// Takes only a plain enumerated variable that has no slot of either sort, so the argument is
// reached through its owning expression.
bool Builder::enumVarArgument(TraVariableValue* aVariable, TraExpression* aOwner, bool aFirst, Target& aTarget) {
    if (!aOwner || typeid(*aVariable) != typeid(TraVariableValue) || aVariable->ResultValue() ||
        !isEnumNode(aVariable->Value()) || m_slotOf.count(aVariable) || enumSlot(aVariable) >= 0)
        return false;
    aTarget.owner = holder(aVariable, aOwner, aFirst);
    // aFirst describes the variable's place in aOwner only; when holder names another expression,
    // the variable counts as its first operand.
    aTarget.first = aTarget.owner == aOwner ? aFirst : true;
    return true;
}

// A date variable's slot holds its day number as an extended value, which loses the distinction
// between date, time and date-time; dateTaker keeps it by making a node of the declared class.
bool Builder::dateVarArgument(TraVariableValue* aVariable, Target& aTarget) const {
    const int slot = dateSlot(aVariable);
    if (slot < 0 || !aVariable->Value())
        return false;
    aTarget.slot = slot;
    aTarget.kind = K::Ext;
    aTarget.readOnly = m_readOnly[size_t(slot)];
    switch (dateClass(aVariable->Value())) {
    case DateClass::Date:
        aTarget.dateTaker = &dateTakerOf<TraDateValue>;
        break;
    case DateClass::Time:
        aTarget.dateTaker = &dateTakerOf<TraTimeValue>;
        break;
    case DateClass::DateTime:
        aTarget.dateTaker = &dateTakerOf<TraDateTimeValue>;
        break;
    }
    return true;
}

}  // namespace slotbuild
}  // namespace script
