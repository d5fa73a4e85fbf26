// The builder's part for report objects' members of enumerated, Char and date kinds (see
// slot_member_kinds.h).

#include "report/script/slot_builder.h"
#include "report/script/slot_member_kinds.h"
#include "report/script/slot_objects.h"

#include "report/script/members.h"

namespace script {
namespace slotbuild {

namespace {

template <class Date>
TraValue* dateTakerOf() {
    return MakeTemp<Date>();
}

}  // namespace

NodeValuePtr Builder::kindChainRead(TraValue* aNode) {
    auto* member = aNode && typeid(*aNode) == typeid(TraPropertyValue) ? static_cast<TraPropertyValue*>(aNode) : nullptr;
    if (!member || member->IsConstructor || member->IsMethod || member->IsArray || member->ParamCount() != 0 ||
        member->ArgumentCount() != 0 || !chainNodeKind(member->ResultValue()))
        return nullptr;
    const PartsMark mark = partsMark();
    std::shared_ptr<MemberChain> chain = sharedChain(member);
    if (!chain) {
        keepParts(mark);
        return nullptr;
    }
    auto e = std::make_unique<KindChainReadNodeE>();
    const TraValue* result = member->ResultValue();
    e->held = result->CreateSame();
    e->held->CopyFrom(*result);
    e->kind = raNodeDataType(e->held.get());
    e->chain = std::move(chain);
    e->line = member->LineNo;
    e->column = member->CharPos;
    return e;
}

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
    const QString takerKey = QString::fromLatin1(typeid(*result).name()) + QLatin1Char('|') +
                             static_cast<const TraEnumValue*>(result)->TypeName.toLower();
    std::shared_ptr<TraValue>& taker = m_enumTakers[takerKey];
    if (!taker) {
        taker = result->CreateSame();
        taker->CopyFrom(*result);
    }
    s->taker = taker;
    if (auto* slotRead = dynamic_cast<EnumSlotNodeE*>(s->source.get()))
        s->sourceSlot = slotRead->slot;
    s->line = aStatement->LineNo;
    s->column = aStatement->CharPos;
    s->memberLine = aMember->LineNo;
    s->memberColumn = aMember->CharPos;
    m_form.usesNodes = true;
    return s;
}

bool Builder::enumVarArgument(TraVariableValue* aVariable, TraExpression* aOwner, bool aFirst, Target& aTarget) {
    if (!aOwner || typeid(*aVariable) != typeid(TraVariableValue) || aVariable->ResultValue() ||
        !isEnumNode(aVariable->Value()) || m_slotOf.count(aVariable) || enumSlot(aVariable) >= 0)
        return false;
    aTarget.owner = holder(aVariable, aOwner, aFirst);
    aTarget.first = aTarget.owner == aOwner ? aFirst : true;
    return true;
}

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
