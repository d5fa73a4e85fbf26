#include "report/script/members.h"

#include "report/model/communicator.h"
#include "report/model/script_adapter.h"
#include "report/script/errors.h"
#include "report/script/expression.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"
#include "report/script/slot_values.h"
#include "report/script/value_reading.h"
#include "report/script/values.h"

#include <QHash>
#include <QScopeGuard>

#include <mutex>
#include <optional>
#include <typeinfo>
#include <unordered_map>

#include <vector>

// ---- The class manager ---------------------------------------------------------------

TraDataType raNodeDataType(TraValue* aNode) {
    using D = TraDataType;
    // By the class the node was made as, without a cast chain, for the common kinds.
    switch (aNode ? aNode->ValueTag() : TraValue::Tag::Other) {
    case TraValue::Tag::String:
        return D::daString;
    case TraValue::Tag::Integer:
        return D::daInteger;
    case TraValue::Tag::Boolean:
        return D::daBoolean;
    case TraValue::Tag::Variant:
        // (No class derives from a Variant's or an enumerated value's node but the Boolean's,
        // whose tag is its own: the chain below would answer the same, last.)
        return D::daVariant;
    case TraValue::Tag::Enum:
        return D::daEnum;
    default:
        break;
    }
    if (dynamic_cast<TraStringValue*>(aNode))
        return D::daString;
    if (dynamic_cast<TraIntegerValue*>(aNode))
        return D::daInteger;
    if (dynamic_cast<TraBooleanValue*>(aNode))
        return D::daBoolean;
    if (dynamic_cast<TraCharValue*>(aNode))
        return D::daChar;
    if (dynamic_cast<TraCurrencyValue*>(aNode))
        return D::daCurrency;
    if (dynamic_cast<TraSingleValue*>(aNode))
        return D::daSingle;
    if (dynamic_cast<TraDoubleValue*>(aNode))
        return D::daDouble;
    if (dynamic_cast<TraExtendedValue*>(aNode))
        return D::daExtended;
    if (dynamic_cast<TraDateTimeValue*>(aNode))
        return D::daDateTime;
    if (dynamic_cast<TraDateValue*>(aNode))
        return D::daDate;
    if (dynamic_cast<TraTimeValue*>(aNode))
        return D::daTime;
    if (dynamic_cast<TraClassValue*>(aNode))
        return D::daClass;
    if (dynamic_cast<TraEnumValue*>(aNode))
        return D::daEnum;
    if (dynamic_cast<TraVariantValue*>(aNode))
        return D::daVariant;
    return D::daUnknown;
}

bool TraClassManager::GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const {
    const TraRTTI* rtti = raGetRTTI(aClass);
    return rtti && rtti->GetPropRec(aClass, aName, aPropRec);
}

void TraClassManager::GetPropList(TClass aClass, TraPropList& aList) const {
    if (const TraRTTI* rtti = raGetRTTI(aClass))
        rtti->GetPropList(aClass, aList);
}

void TraClassManager::GetEventList(TClass aClass, TraPropList& aList) const {
    if (const TraRTTI* rtti = raGetRTTI(aClass))
        rtti->GetEventList(aClass, aList);
}

bool TraClassManager::IsEvent(TClass aClass, const QString& aName) const {
    TraPropList list;
    GetEventList(aClass, list);
    return list.Names().contains(aName, Qt::CaseInsensitive);
}

std::unique_ptr<TraValue> TraClassManager::CreateValueNode(const TraPropRec& aPropRec) const {
    TraDataType kind = aPropRec.DataType == TraDataType::daObject ? TraDataType::daClass : aPropRec.DataType;
    std::unique_ptr<TraValue> node;
    if (!CreateValueOfType(kind, node))
        return nullptr;
    if (auto* c = dynamic_cast<TraClassValue*>(node.get()))
        c->ClassRef = aPropRec.ClassType;
    else if (auto* e = dynamic_cast<TraEnumValue*>(node.get()); e && !aPropRec.TypeName.isEmpty() &&
                                                              !dynamic_cast<TraBooleanValue*>(node.get()))
        e->TypeName = aPropRec.TypeName;
    node->IsReadOnly = aPropRec.ReadOnly;
    return node;
}

namespace {

/// The method record of a call node's member: from the constructor's class, else the object's.
const TraPropRec* methodRecord(QObject* aObject, TraPropertyValue& aCall) {
    TClass cls = aCall.IsConstructor ? aCall.ClassType : aObject ? aObject->metaObject() : nullptr;
    return cls ? aCall.MethodRecord(cls) : nullptr;
}

}  // namespace

namespace {

/// The typed call a member node of aClass takes (see TraPropertyValue::TypedCall): only for
/// the adapters whose answer to the name is known here, exactly (an adapter derived from them
/// may answer it otherwise), and a node whose formals are the adapter's.
TraPropertyValue::TypedCall typedCall(const TraPropertyValue& aCall, TClass aClass) {
    using Typed = TraPropertyValue::TypedCall;
    const TraRTTI* rtti = raGetRTTI(aClass);
    if (!rtti)
        return Typed::None;
    const std::type_info& adapter = typeid(*rtti);
    const auto is = [&](const char* aName) {
        return aCall.PropertyName.compare(QLatin1String(aName), Qt::CaseInsensitive) == 0;
    };
    if (aCall.IsConstructor)
        return (adapter == typeid(TraTStringListRTTI) || adapter == typeid(TraTListRTTI)) && is("Create") &&
                       aCall.ArgumentCount() == 0 && aCall.ResultValue()
                   ? Typed::Create
                   : Typed::None;
    if (!aCall.IsArray && is("Free"))
        return Typed::Free;  // (whatever the adapter: the class manager frees before asking it)
    if (adapter != typeid(TraTListRTTI) || aCall.IsConstructor || !aCall.ResultValue() || aCall.ParamCount() != 1 ||
        aCall.ArgumentCount() != 1 || !aCall.Params(0))
        return Typed::None;
    if (is("Add") && !aCall.IsArray)
        return Typed::ListAdd;
    if ((is("Items") || aCall.PropertyName.isEmpty()) && aCall.IsArray)
        return Typed::ListItems;
    return Typed::None;
}

/// The value of a formal after its argument was passed, as the adapter's parameter takes it.
QVariant formalValue(TraValue* aFormal) {
    QVariant value;
    TraParamRec rec;
    rec.Value = &value;
    raStoreValueToParam(aFormal, rec);
    return value;
}

/// Gives a call's result node a value, as the adapter's Result parameter gives it.
void loadResult(TraValue* aResult, const QVariant& aValue) {
    TraParamRec rec;
    rec.Value = const_cast<QVariant*>(&aValue);
    raLoadValueFromParam(rec, aResult);
}

/// The typed call (see typedCall): what the general call through the adapter's parameter
/// list does for these members, with the same values, failures and made objects.
bool typedCallMethod(TraPropertyValue::TypedCall aTyped, QObject* aObject, bool aGet, TraPropertyValue& aCall) {
    using Typed = TraPropertyValue::TypedCall;
    if (aTyped == Typed::Free) {
        script::FreeObject(aObject);
        return true;
    }
    try {
        switch (aTyped) {
        case Typed::Create: {
            QObject* created = raMakeObject(aCall.ClassType);
            if (!created)
                return false;
            loadResult(aCall.ResultValue(), QVariant::fromValue(created));
            return true;
        }
        case Typed::ListAdd:
        case Typed::ListItems: {
            auto* list = qobject_cast<TList*>(aObject);
            if (!list || (aTyped == Typed::ListItems && !aGet))
                return false;
            aCall.PassArgument(0);
            const QVariant argument = formalValue(aCall.Params(0));
            if (aTyped == Typed::ListAdd)
                loadResult(aCall.ResultValue(), list->Add(argument.value<QObject*>()));
            else
                loadResult(aCall.ResultValue(), QVariant::fromValue(list->Items(argument.toInt())));
            return true;
        }
        case Typed::None:
        case Typed::Free:
            break;
        }
    } catch (const EScriptRunError&) {
        throw;
    } catch (const base::Exception& e) {
        throw EScriptRunError(e.Message());  // an adapter's failure ends the run at this member
    }
    return false;
}

}  // namespace

const TraPropRec* TraPropertyValue::MethodRecord(TClass aClass) {
    const quint64 generation = raRTTIRegistryGeneration();
    if (!m_recordCache || m_recordCache->cls != aClass || m_recordCache->generation != generation) {
        auto cache = std::make_unique<RecordCache>();
        cache->cls = aClass;
        cache->generation = generation;
        cache->found = raGetClassManager().GetPropRec(aClass, PropertyName, cache->rec);
        if (cache->found && !IsConstructor)
            if (const TraRTTI* rtti = raGetRTTI(aClass))
                if (TraDirectRead direct = raFindDirectRead(rtti, PropertyName)) {
                    // The parameter list CallMethod would bind: value parameters for the
                    // formals, a Variant Result last.
                    std::unique_ptr<TraParamList> own;
                    const TraParamList* list = cache->rec.Params.get();
                    if (!list)
                        list = (own = rtti->GetParams(PropertyName)).get();
                    bool fits = list && list->Count() == ParamCount() + 1 &&
                                list->IndexOf(QStringLiteral("Result")) == ParamCount() &&
                                list->Param(ParamCount()).DataType == TraDataType::daVariant;
                    for (int i = 0; fits && i < ParamCount(); ++i)
                        fits = !list->Param(i).IsVar;
                    // A direct read casts the object to the adapter's class without asking
                    // it again: only a class that inherits it takes one.
                    fits = fits && report::InheritsFrom(aClass, rtti->RefClass());
                    if (fits) {
                        cache->rtti = rtti;
                        cache->direct = direct;
                    }
                }
        if (cache->found)
            cache->typed = typedCall(*this, aClass);
        static quint64 serials = 0;
        cache->serial = ++serials;
        m_recordCache = std::move(cache);
    }
    return m_recordCache->found ? &m_recordCache->rec : nullptr;
}

TraPropertyValue::TypedCall TraPropertyValue::TypedCallOf(const TraPropRec& aRec) const {
    return m_recordCache && &m_recordCache->rec == &aRec ? m_recordCache->typed : TypedCall::None;
}

quint64 TraPropertyValue::RecordSerial(const TraPropRec& aRec) const {
    return m_recordCache && &m_recordCache->rec == &aRec ? m_recordCache->serial : 0;
}

std::unique_ptr<TraPropertyValue::CallScratch> TraPropertyValue::TakeCallScratch(quint64 aSerial) {
    if (!m_callScratch || m_callScratch->serial != aSerial)
        return nullptr;
    return std::move(m_callScratch);
}

bool TraClassManager::ReadMember(QObject* aObject, const QString& aName, TraValue* aNode) const {
    if (auto* call = dynamic_cast<TraMethodCall*>(aNode)) {
        const TraPropRec* rec = methodRecord(aObject, *call);
        return rec && CallMethod(*rec, aObject, true, *call);
    }
    if (!aObject || !aNode)
        return false;
    const TraRTTI* rtti = raGetRTTI(aObject->metaObject());
    const TraDataType kind = raNodeDataType(aNode);
    if (!rtti || kind == TraDataType::daUnknown)
        return false;
    QVariant buffer;
    if (!rtti->GetPropValue(aObject, aName, buffer))
        return false;
    TraParamRec rec;
    rec.DataType = kind;
    rec.Value = &buffer;
    raLoadValueFromParam(rec, aNode);
    return true;
}

bool TraClassManager::WriteMember(QObject* aObject, const QString& aName, TraValue* aSource) const {
    if (auto* call = dynamic_cast<TraMethodCall*>(aSource)) {
        const TraPropRec* rec = aObject ? methodRecord(aObject, *call) : nullptr;
        return rec && CallMethod(*rec, aObject, false, *call);
    }
    if (!aObject || !aSource)
        return false;
    const TraRTTI* rtti = raGetRTTI(aObject->metaObject());
    const TraDataType kind = raNodeDataType(aSource);
    if (!rtti || kind == TraDataType::daUnknown)
        return false;
    QVariant buffer;
    TraParamRec rec;
    rec.DataType = kind;
    rec.Value = &buffer;
    raStoreValueToParam(aSource, rec);
    try {
        return rtti->SetPropValue(aObject, aName, buffer);
    } catch (const EScriptRunError&) {
        throw;
    } catch (const base::Exception& e) {
        throw EScriptRunError(e.Message());  // a write the object refuses ends the run at this member
    }
}

const TraClassManager& raGetClassManager() {
    static const TraClassManager manager;
    return manager;
}

// ---- Casts -----------------------------------------------------------------------------

void TraCastValue::SetOperand(std::unique_ptr<TraValue> aOperand) {
    if (m_operand)
        Take(m_operand).reset();
    aOperand->SetChildType(9);
    m_operand = Add(std::move(aOperand));
}

int TraCastValue::RemoveChild(TraRelative* aChild) {
    if (aChild == m_operand)
        m_operand = nullptr;
    return TraClassValue::RemoveChild(aChild);
}

TraValue* TraCastValue::Evaluate() {
    if (!m_operand)
        return nullptr;
    TraValue* value = m_operand->Execute();
    if (SimpleTypeCast != TraDataType::daUnknown)
        return value ? script::CastToSimpleType(SimpleTypeCast, value) : nullptr;
    QObject* object = value ? script::ObjectOfNode(value) : nullptr;
    if (object && ClassRef && !object->metaObject()->inherits(ClassRef))
        object = nullptr;  // a cast that does not match gives no object, never an error
    auto* result = script::MakeTemp<TraClassValue>();
    result->ClassRef = ClassRef;
    result->SetObject(object);
    return result;
}

TraDataType TraCastValue::DataType() const {
    if (SimpleTypeCast != TraDataType::daUnknown)
        return SimpleTypeCast;
    return TraDataType::daClass;
}

TraValue* TraCastValue::Operate(TraValue* aOther, TraTokenType aOperator) {
    TraValue* value = Evaluate();
    return value && value != this ? value->Operate(aOther, aOperator) : nullptr;
}

TraValue* TraCastValue::Compare(TraValue* aOther, TraTokenType aOperator) {
    TraValue* value = Evaluate();
    return value && value != this ? value->Compare(aOther, aOperator) : nullptr;
}

// ---- Members ---------------------------------------------------------------------------

void TraPropertyValue::SetOwnerNode(std::unique_ptr<TraValue> aOwner) {
    m_ownerProgram = nullptr;
    if (m_owner)
        Take(m_owner).reset();
    if (!aOwner)
        return;
    aOwner->SetChildType(9);
    m_owner = Add(std::move(aOwner));
}

int TraPropertyValue::RemoveChild(TraRelative* aChild) {
    if (aChild == m_owner)
        m_owner = nullptr;
    return TraProgramCallValue::RemoveChild(aChild);
}


std::unique_ptr<TraPropertyValue> TraClassManager::CreateMemberNode(TClass aClass, const QString& aName) const {
    TraPropRec rec;
    if (!raGetRTTI(aClass) || !GetPropRec(aClass, aName, rec) || rec.EventID >= 0)
        return nullptr;
    if (rec.Name.isEmpty())
        rec.Name = aName;
    if (rec.DataType == TraDataType::daMethod)
        return CreateCallNode(aClass, rec);
    std::unique_ptr<TraValue> node = CreateValueNode(rec);
    if (!node)
        return nullptr;
    auto member = std::make_unique<TraPropertyValue>();
    member->PropertyName = rec.Name;
    member->IsPublished = rec.Published;
    member->ClassType = rec.ClassType;
    member->MemberType = rec.DataType;
    member->IsReadOnly = rec.ReadOnly;
    member->ProgramType = TraTokenType::ttFunction;
    member->SetResultValue(std::move(node));
    return member;
}

std::unique_ptr<TraVariableValue> TraClassManager::CreateParamVariable(const TraParamRec& aParam) const {
    TraPropRec rec;
    rec.DataType = aParam.DataType;
    rec.ClassType = aParam.ClassType;
    rec.TypeName = aParam.TypeName;
    rec.ReadOnly = !aParam.IsVar;
    std::unique_ptr<TraValue> node = CreateValueNode(rec);
    if (!node)
        CreateValueOfType(TraDataType::daVariant, node);  // a kind without a node takes anything
    node->IsReadOnly = !aParam.IsVar;
    auto variable = std::make_unique<TraVariableValue>(aParam.Name, std::move(node));
    variable->IsReadOnly = !aParam.IsVar;
    return variable;
}

std::unique_ptr<TraPropertyValue> TraClassManager::CreateCallNode(TClass aClass, TraPropRec& aPropRec) const {
    if (aPropRec.DataType != TraDataType::daMethod)
        return nullptr;
    std::unique_ptr<TraParamList> params = std::move(aPropRec.Params);
    if (!params)
        if (const TraRTTI* rtti = raGetRTTI(aClass))
            params = rtti->GetParams(aPropRec.Name);
    const int result = params ? params->IndexOf(QStringLiteral("Result")) : -1;
    std::unique_ptr<TraPropertyValue> call;
    if (aPropRec.IsConstructor)
        call = std::make_unique<TraConstructor>();
    else if (aPropRec.IsArray)
        call = std::make_unique<TraAccessSpecifier>();
    else if (result >= 0)
        call = std::make_unique<TraMethodFunctionCall>();
    else
        call = std::make_unique<TraMethodCall>();
    call->PropertyName = aPropRec.Name;
    call->ProgramName = aPropRec.Name;
    call->IsPublished = aPropRec.Published;
    call->ClassType = aPropRec.ClassType;
    call->MemberType = aPropRec.DataType;
    call->IsMethod = true;
    call->IsArray = aPropRec.IsArray;
    call->IsConstructor = aPropRec.IsConstructor;
    call->IsReadOnly = aPropRec.ReadOnly && !aPropRec.IsArray;
    int formals = params ? params->Count() : 0;
    if (result >= 0)
        formals = aPropRec.IsConstructor ? std::max(0, params->Count() - 2) : params->Count() - 1;
    for (int i = 0; i < formals; ++i)
        call->AddParam(CreateParamVariable(params->Param(i)));
    if (result >= 0) {
        TraPropRec r;
        const TraParamRec& p = params->Param(result);
        r.DataType = p.DataType;
        r.ClassType = aPropRec.IsConstructor ? aPropRec.ClassType : p.ClassType;
        r.TypeName = p.TypeName;
        if (std::unique_ptr<TraValue> node = CreateValueNode(r)) {
            node->IsReadOnly = false;
            call->SetResultValue(std::move(node));
        } else {
            call->ProgramType = TraTokenType::ttProcedure;
        }
    }
    return call;
}

void TraPropertyValue::Compile(TraProgram& aProgram, TraToken* aToken) {
    SetPosition(aToken);
    if (ParamCount() == 0 && !IsArray)
        return;
    const TraTokenType open = IsArray ? TraTokenType::ttLBracket : TraTokenType::ttLParen;
    const TraTokenType close = IsArray ? TraTokenType::ttRBracket : TraTokenType::ttRParen;
    TraToken* previous = aToken;
    const auto next = [&](TraTokenTypes expected) -> TraToken* {
        TraToken* t = aProgram.NextToken();
        if (aProgram.CheckToken(t, previous, script::kExpectedToken, expected) || !t)
            return nullptr;
        previous = t;
        return t;
    };
    if (!next({open}))
        return;
    for (int i = 0; i < ParamCount(); ++i) {
        // A member's index or argument may open with a parenthesis or a sign, as any
        // expression may (L.Strings[(I * 3) mod 100], L[-1 + I]).
        TraToken* first = next({TraTokenType::ttIdentifier, TraTokenType::ttNumber, TraTokenType::ttString,
                                TraTokenType::ttType, TraTokenType::ttLParen, TraTokenType::ttMinus,
                                TraTokenType::ttPlus, TraTokenType::ttNot});
        if (!first)
            return;
        auto argument = std::make_unique<TraExpression>();
        argument->AllowAssignment = false;
        argument->ReturnDataType = Params(i)->DataType();
        argument->EndTokens = TraTokenTypes{TraTokenType::ttComma, close};
        TraExpression* raw = argument.get();
        AddArgument(std::move(argument));
        raw->Compile(aProgram, first);
        if (aProgram.HasErrors())
            return;
        TraExpression* holder = nullptr;
        if (!Params(i)->IsReadOnly && IsConstParameter(LoneOperand(raw, holder))) {
            // Given to a var parameter, the method could write it.
            aProgram.AddSyntaxError(first, {}, script::kConstParameterAssigned);
            return;
        }
        previous = aProgram.PreviousToken();
        aProgram.NextToken();
        if (!next(i + 1 < ParamCount() ? TraTokenTypes{TraTokenType::ttComma} : TraTokenTypes{close}))
            return;
    }
}

QObject* TraPropertyValue::GetOwnerObject() {
    if (!m_owner)
        return nullptr;
    // A named report object (plList.FieldValues[...] on every record): looked up in the
    // program the member lies in, found once while the member stays where it is.
    if (typeid(*m_owner) == typeid(TraClassValue)) {
        const auto* named = static_cast<const TraClassValue*>(m_owner);
        if (!named->ObjectName().isEmpty()) {
            if (!m_ownerProgram || m_ownerProgramFrom != Parent()) {
                m_ownerProgram = FindEnclosingProgram(named);
                m_ownerProgramFrom = Parent();
            }
            if (m_ownerProgram)
                if (QObject* object = named->ResolveByNameIn(m_ownerProgram))
                    return object;
        }
    }
    return script::ObjectOfNode(m_owner->Execute());
}

bool TraClassManager::CallMethod(const TraPropRec& aPropRec, QObject* aObject, bool aGet, TraPropertyValue& aCall) const {
    const bool isConstructor = aCall.IsConstructor;
    if (!isConstructor && !aObject)
        return false;
    // (The node's own record: found for this class and adapter registry, so the class has an
    // adapter.)
    if (const TraPropertyValue::TypedCall typed = aCall.TypedCallOf(aPropRec); typed != TraPropertyValue::TypedCall::None)
        if (typedCallMethod(typed, aObject, aGet, aCall))
            return true;
    const TraRTTI* rtti = raGetRTTI(isConstructor ? aCall.ClassType : aObject->metaObject());
    if (!rtti)
        return false;
    const QString& PropertyName = aCall.PropertyName;
    const TClass ClassType = aCall.ClassType;
    if (!aCall.IsArray && !isConstructor && PropertyName.compare(QLatin1String("Free"), Qt::CaseInsensitive) == 0) {
        script::FreeObject(aObject);
        return true;
    }
    // The record stays with the call node for its next run: the call binds a copy of its list.
    // The node keeps that copy and its buffers for its next call of the same record (a handler
    // calls plList.FieldValues[...] once per record); each call starts with empty buffers, as
    // a new copy would.
    // (A constructor's node keeps its list so too: a loop making objects makes no list per object.)
    const quint64 serial = aCall.RecordSerial(aPropRec);
    std::unique_ptr<TraPropertyValue::CallScratch> scratch = serial ? aCall.TakeCallScratch(serial) : nullptr;
    if (!scratch) {
        scratch = std::make_unique<TraPropertyValue::CallScratch>();
        scratch->serial = serial;
        scratch->list = aPropRec.Params ? std::make_unique<TraParamList>(*aPropRec.Params) : rtti->GetParams(PropertyName);
        if (!scratch->list)
            scratch->list = std::make_unique<TraParamList>();
        scratch->buffers.resize(size_t(scratch->list->Count()));
        scratch->result = scratch->list->IndexOf(QStringLiteral("Result"));
        scratch->cls = isConstructor ? scratch->list->IndexOf(QStringLiteral("Class")) : -1;
    } else {
        for (QVariant& b : scratch->buffers)
            b = QVariant();
    }
    const auto giveBack = qScopeGuard([&] {
        if (serial)
            aCall.GiveBackCallScratch(std::move(scratch));
    });
    TraParamList* const list = scratch->list.get();
    std::vector<QVariant>& buffers = scratch->buffers;
    for (int i = 0; i < aCall.ArgumentCount(); ++i)
        aCall.PassArgument(i);
    for (int i = 0; i < aCall.ParamCount() && i < list->Count(); ++i) {
        list->BindParamValue(i, &buffers[size_t(i)]);
        raStoreValueToParam(aCall.Params(i), list->Param(i));
    }
    if (isConstructor) {
        const int cls = scratch->cls;
        if (cls >= 0) {
            buffers[size_t(cls)] = QVariant::fromValue(TClassRef{ClassType});
            list->BindParamValue(cls, &buffers[size_t(cls)]);
        }
    }
    const int result = scratch->result;
    if (result >= 0) {
        list->BindParamValue(result, &buffers[size_t(result)]);
        if (!aGet && aCall.ResultValue()) {
            raStoreValueToParam(aCall.ResultValue(), list->Param(result));
        }
    }
    bool done = false;
    try {
        done = rtti->CallMethod(aObject, PropertyName, aGet, *list);
    } catch (const EScriptRunError&) {
        throw;
    } catch (const base::Exception& e) {
        throw EScriptRunError(e.Message());  // an adapter's failure ends the run at this member
    }
    if (!done)
        return false;
    if (aGet && result >= 0 && aCall.ResultValue())
        raLoadValueFromParam(list->Param(result), aCall.ResultValue());
    for (int i = 0; i < aCall.ParamCount() && i < list->Count(); ++i) {
        if (!list->Param(i).IsVar)
            continue;
        raLoadValueFromParam(list->Param(i), aCall.Params(i));
        aCall.WriteBackArgument(i);
    }
    if (isConstructor)
        script::AdoptMadeObject(script::ObjectOfNode(aCall.ResultValue()));
    return true;
}

template <class F>
auto TraPropertyValue::atPosition(F aWork) -> decltype(aWork()) {
    try {
        return aWork();
    } catch (EScriptRunError& e) {
        if (!e.HasPosition())
            e.SetPosition(LineNo, CharPos);
        throw;
    }
}

namespace {

/// The adapter's access of a class's member, one for every node of that class and name (by
/// the name's case-folded spelling): a program of many writes of the same member keeps one.
/// Emptied when the registry changes.
TraMemberAccessPtr sharedMemberAccess(const TraRTTI& aAdapter, TClass aClass, const QString& aName, quint64 aGeneration) {
    struct Key {
        const TraRTTI* adapter;
        TClass cls;
        QString name;
        bool operator==(const Key& o) const { return adapter == o.adapter && cls == o.cls && name == o.name; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return qHashMulti(0, quintptr(k.adapter), quintptr(k.cls), k.name);
        }
    };
    static std::mutex lock;  // (reports may run their scripts on threads of their own)
    static std::unordered_map<Key, TraMemberAccessPtr, KeyHash> accesses;
    static quint64 generation = 0;
    const std::lock_guard<std::mutex> hold(lock);
    if (generation != aGeneration) {
        accesses.clear();
        generation = aGeneration;
    }
    Key key{&aAdapter, aClass, aName.toCaseFolded()};
    auto it = accesses.find(key);
    if (it == accesses.end())
        it = accesses.emplace(std::move(key), aAdapter.MemberAccess(aClass, aName)).first;
    return it->second;
}

}  // namespace

const TraMemberAccess* script::MemberAccessFor(QObject* aObject, const QString& aName) {
    const TClass cls = aObject->metaObject();
    const TraRTTI* rtti = raGetRTTI(cls);
    return rtti ? sharedMemberAccess(*rtti, cls, aName, raRTTIRegistryGeneration()).get() : nullptr;
}

TraPropertyValue::AccessCache* TraPropertyValue::accessFor(QObject* aObject) {
    static const quint64* const generation = raRTTIRegistryGenerationPlace();
    AccessCache* cache = m_accessCache.get();
    const TClass cls = aObject->metaObject();
    if (cache && cache->cls == cls && cache->generation == *generation)
        return cache;
    TraValue* node = ResultValue();
    if (!node || typeid(*this) != typeid(TraPropertyValue))
        return nullptr;
    if (!cache)
        cache = (m_accessCache = std::make_unique<AccessCache>()).get();
    cache->cls = cls;
    cache->generation = *generation;
    const TraRTTI* rtti = raGetRTTI(cls);
    cache->access = rtti && raNodeDataType(node) != TraDataType::daUnknown
                        ? sharedMemberAccess(*rtti, cls, PropertyName, cache->generation)
                        : nullptr;
    // The classes raLoadValueFromParam and raStoreValueToParam take straight away (no other
    // class of theirs comes first), whose nodes evaluate to themselves.
    const std::type_info& kind = typeid(*node);
    using B = AccessCache::Buffer;
    cache->buffer = kind == typeid(TraIntegerValue)   ? B::Integer
                    : kind == typeid(TraStringValue)  ? B::String
                    : kind == typeid(TraBooleanValue) ? B::Boolean
                    : kind == typeid(TraVariantValue) ? B::Variant
                    : kind == typeid(TraClassValue)   ? B::Object
                                                      : B::General;
    cache->dayNumber = dynamic_cast<script::DayNumberValue*>(node) != nullptr;
    return cache;
}

bool TraPropertyValue::readThroughAccess(QObject* aObject) {
    AccessCache* cache = accessFor(aObject);
    if (!cache)
        return false;
    QVariant buffer;
    if (!cache->access || !cache->access->Get(aObject, buffer))
        return true;
    TraValue* node = ResultValue();
    if (cache->buffer == AccessCache::Buffer::Object) {
        // (The parameter bridge would find this class at the end of its cast chain.)
        static_cast<TraClassValue*>(node)->SetObject(buffer.value<QObject*>());
        return true;
    }
    TraParamRec rec;
    rec.DataType = raNodeDataType(node);
    rec.Value = &buffer;
    raLoadValueFromParam(rec, node);  // (an Integer, String, Boolean or Variant node at once)
    return true;
}

bool TraPropertyValue::writeThroughAccess(QObject* aObject, const AccessCache& aCache) {
    if (!aCache.access)
        return false;
    TraValue* node = ResultValue();
    QVariant buffer;
    switch (aCache.buffer) {
    case AccessCache::Buffer::Integer:
        buffer = static_cast<TraIntegerValue*>(node)->Value();
        break;
    case AccessCache::Buffer::String:
        buffer = static_cast<TraStringValue*>(node)->Value();
        break;
    case AccessCache::Buffer::Boolean:
        buffer = static_cast<TraBooleanValue*>(node)->Value();
        break;
    case AccessCache::Buffer::Variant:
        buffer = static_cast<TraVariantValue*>(node)->Value();
        break;
    case AccessCache::Buffer::Object:
    case AccessCache::Buffer::General: {
        TraParamRec rec;
        rec.DataType = raNodeDataType(node);
        rec.Value = &buffer;
        raStoreValueToParam(node, rec);
        break;
    }
    }
    try {
        return aCache.access->Set(aObject, buffer);
    } catch (const EScriptRunError&) {
        throw;
    } catch (const base::Exception& e) {
        throw EScriptRunError(e.Message());  // a write the object refuses ends the run at this member
    }
}

TraValue* TraPropertyValue::Evaluate() {
    atPosition([this] {
        if (QObject* object = GetOwnerObject()) {
            if (!readThroughAccess(object))
                raGetClassManager().ReadMember(object, PropertyName, ResultValue());
        }
        else if (auto* resolver = dynamic_cast<TraObjectResolver*>(ResultValue()))
            resolver->SetObject(nullptr);  // a member of no object is no object
        return 0;
    });
    return ResultValue() ? ResultValue()->Evaluate() : nullptr;
}

namespace {

/// The property's node takes a written value as its own assignment takes it; a date
/// property also takes an Integer, a Single or an Extended as its day number (what a write
/// puts into such a property, though a date node's assignment refuses those kinds).
bool takeWritten(TraValue* aProperty, TraValue* aSource) {
    if (auto* days = dynamic_cast<script::DayNumberValue*>(aProperty)) {
        TraValue* node = aSource ? aSource->Evaluate() : nullptr;
        const std::type_info* kind = node ? &typeid(*node) : nullptr;
        if (kind && *kind == typeid(TraIntegerValue)) {
            days->SetValue(double(static_cast<TraIntegerValue*>(node)->Value()));
            return true;
        }
        if (kind && (*kind == typeid(TraSingleValue) || *kind == typeid(TraExtendedValue)))
            if (const std::optional<long double> number = TraNumericValue::AsExtended(node)) {
                days->SetValue(double(*number));
                return true;
            }
    }
    return aProperty->AssignValue(aSource);
}

}  // namespace

bool TraPropertyValue::AssignValue(TraValue* aSource) {
    if (IsReadOnly || !ResultValue())
        return false;
    return atPosition([&] {
        QObject* object = GetOwnerObject();
        if (!object)
            return false;
        AccessCache* cache = accessFor(object);
        if (cache && !cache->dayNumber ? !ResultValue()->AssignValue(aSource) : !takeWritten(ResultValue(), aSource))
            return true;  // a value the property's kind does not take writes nothing
        const bool done = cache ? writeThroughAccess(object, *cache)
                                : raGetClassManager().WriteMember(object, PropertyName, ResultValue());
        SendNotify(this, script::kOpValueAssigned);
        return done;
    });
}

bool TraPropertyValue::directRead(QObject* aObject) {
    // The record cache was checked against the object's class and the adapter registry's
    // generation by MethodRecord just before (Evaluate, the only caller, asks it for this
    // object first): its adapter is still the class's own.
    RecordCache* cache = m_recordCache.get();
    if (!cache || !cache->direct || !aObject || IsConstructor || !ResultValue())
        return false;
    // The arguments as CallMethod passes them: each into its formal, then the formal's value.
    constexpr int kInline = RecordCache::kKeptArguments;
    const int count = ParamCount();
    if (count > kInline)
        return false;
    // Literal arguments: the formals still hold what the first read passed them, and the
    // values kept then are handed over as they are (a direct read does not change them).
    if (cache->argumentsKept) {
        directReadWith(*cache, aObject, cache->arguments);
        return true;
    }
    QVariant passed[kInline];
    for (int i = 0; i < ArgumentCount(); ++i)
        PassArgument(i);
    for (int i = 0; i < count; ++i) {
        TraParamRec rec;
        rec.Value = &passed[i];
        raStoreValueToParam(Params(i), rec);
    }
    if (constantArguments()) {
        for (int i = 0; i < count; ++i)
            cache->arguments[i] = passed[i];
        cache->argumentsKept = true;
    }
    directReadWith(*cache, aObject, passed);
    return true;
}

bool TraPropertyValue::keptDirectRead(QObject* aObject) {
    const RecordCache* cache = m_recordCache.get();
    if (!cache || !cache->argumentsKept || !aObject || aObject->metaObject() != cache->cls ||
        cache->generation != raRTTIRegistryGeneration())
        return false;
    directReadWith(*cache, aObject, cache->arguments);
    return true;
}

void TraPropertyValue::directReadWith(const RecordCache& aCache, QObject* aObject, const QVariant* aArguments) {
    const auto read = [&](QVariant& aResult) {
        try {
            return aCache.direct(aObject, aArguments, ParamCount(), aResult);
        } catch (const EScriptRunError&) {
            throw;
        } catch (const base::Exception& e) {
            throw EScriptRunError(e.Message());  // an adapter's failure ends the run at this member
        }
    };
    // A Variant result (FieldValues) is read straight into its node, as raLoadValueFromParam
    // would copy it there (a read that does nothing leaves the node's value).
    if (TraValue* node = ResultValue()->Evaluate(); node && typeid(*node) == typeid(TraVariantValue)) {
        static_cast<TraVariantValue*>(node)->ReadInPlace(read);
        return;
    }
    QVariant result;
    if (!read(result))
        return;
    TraParamRec rec;
    rec.DataType = TraDataType::daVariant;  // the only Result a direct read takes
    rec.Value = &result;
    raLoadValueFromParam(rec, ResultValue());
}

bool TraPropertyValue::constantArguments() const {
    for (int i = 0; i < ParamCount(); ++i)
        if (!Params(i) || !Params(i)->IsReadOnly)
            return false;
    for (int i = 0; i < ArgumentCount(); ++i) {
        // The argument's expression, and the groups it holds, with one operand and no operator.
        TraExpression* holder = nullptr;
        const TraValue* node = LoneOperand(Arguments(i), holder);
        if (!node || script::slot::nodeKind(node) == script::slot::K::None || node->Parent() != holder)
            return false;
    }
    return true;
}

TraValue* TraMethodCall::Evaluate() {
    if (Passing())
        return runAgain();
    PassingArguments passing(*this);
    return evaluateOnce();
}

Q_DECL_COLD_FUNCTION Q_NEVER_INLINE TraValue* TraMethodCall::runAgain() {
    // As for a program's call: a call through this node begun while another one through it
    // passes its arguments (L.Insert(0, F(N - 1)) with F running the same statement again)
    // puts the outer call's formals and result back when it ends, and gives a copy.
    const HeldValues held(*this);
    PassingArguments passing(*this);
    TraValue* result = evaluateOnce();
    return result ? script::CopyToTemp(result) : nullptr;
}

TraValue* TraMethodCall::evaluateOnce() {
    atPosition([this] {
        QObject* object = IsConstructor ? nullptr : GetOwnerObject();
        if (keptDirectRead(object))
            return 0;
        // What ReadMember does with a call node, without finding out again that this is one.
        if (IsConstructor || object)
            if (const TraPropRec* rec = methodRecord(object, *this))
                if (!directRead(object))
                    raGetClassManager().CallMethod(*rec, object, true, *this);
        return 0;
    });
    return ResultValue() ? ResultValue()->Evaluate() : nullptr;
}

bool TraAccessSpecifier::AssignValue(TraValue* aSource) {
    if (Passing())
        return writeAgain(aSource);
    PassingArguments passing(*this);
    return write(aSource);
}

Q_DECL_COLD_FUNCTION Q_NEVER_INLINE bool TraAccessSpecifier::writeAgain(TraValue* aSource) {
    // A write through this node begun while another one through it passes its index (L[F(N -
    // 1)] := S with F writing through the same statement again) puts the outer write's value
    // and formals back when it ends: the outer write writes its own value.
    const HeldValues held(*this);
    PassingArguments passing(*this);
    return write(aSource);
}

bool TraAccessSpecifier::write(TraValue* aSource) {
    if (!ResultValue())
        return false;
    return atPosition([&] {
        QObject* object = GetOwnerObject();
        if (!object)
            return false;
        bool done = false;
        if (takeWritten(ResultValue(), aSource))
            done = raGetClassManager().WriteMember(object, PropertyName, this);
        SendNotify(this, script::kOpValueAssigned);
        return done;
    });
}

QObject* TraPropertyValue::GetObject() const {
    auto* resolver = dynamic_cast<TraObjectResolver*>(ResultValue());
    return resolver ? resolver->GetObject() : nullptr;
}

TraDataType TraPropertyValue::DataType() const {
    return ResultValue() ? ResultValue()->DataType() : TraDataType::daUnknown;
}

TraValue* TraPropertyValue::Operate(TraValue* aOther, TraTokenType aOperator) {
    TraValue* value = Evaluate();
    return value ? value->Operate(aOther, aOperator) : nullptr;
}

TraValue* TraPropertyValue::Compare(TraValue* aOther, TraTokenType aOperator) {
    TraValue* value = Evaluate();
    return value ? value->Compare(aOther, aOperator) : nullptr;
}

// ---- Resolvers -------------------------------------------------------------------------

namespace {

bool isNilName(const QString& aName) {
    return aName.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0;
}

}  // namespace

bool TraObjectResolver::GetObjectOf(TraValue* aNode, QObject*& aObject) {
    aObject = nullptr;
    // A report object named in a script (plList.FieldValues[...]): the class node itself,
    // found without the casts below.
    if (aNode && typeid(*aNode) == typeid(TraClassValue)) {
        auto* o = static_cast<TraClassValue*>(aNode);
        aObject = o->GetObject();
        if (!aObject && !o->ObjectName().isEmpty() && !isNilName(o->ObjectName()))
            aObject = o->ResolveByName();
        return true;
    }
    if (auto* variable = dynamic_cast<TraVariableValue*>(aNode))
        aNode = variable->Value();
    if (!aNode)
        return false;
    if (auto* o = dynamic_cast<TraObjectResolver*>(aNode)) {
        aObject = o->GetObject();
        if (!aObject && !o->ObjectName().isEmpty() && !isNilName(o->ObjectName()))
            aObject = o->ResolveByName();
        return true;
    }
    if (auto* i = dynamic_cast<TraIntegerValue*>(aNode)) {
        aObject = script::ObjectOfHandle(i->Value());
        return true;
    }
    if (auto* v = dynamic_cast<TraVariantValue*>(aNode)) {
        if (v->Value().metaType() == QMetaType::fromType<script::ObjectRef>()) {
            aObject = v->Value().value<script::ObjectRef>().object.data();
            return true;
        }
        bool ok = false;
        const qint64 n = v->Value().toLongLong(&ok);
        aObject = ok ? script::ObjectOfHandle(n) : nullptr;
        return ok;
    }
    return false;
}

bool TraObjectResolver::GetClassOf(TraValue* aNode, TClass& aClass) {
    aClass = nullptr;
    if (auto* variable = dynamic_cast<TraVariableValue*>(aNode))
        aNode = variable->Value();
    auto* c = dynamic_cast<TraClassValue*>(aNode);
    if (!c)
        return false;
    aClass = c->ClassRef;
    return true;
}

QObject* TraObjectResolver::ResolveByName() const {
    const QString& name = ObjectName();
    if (name.isEmpty() || isNilName(name))
        return nullptr;
    return ResolveByNameIn(FindEnclosingProgram(this));
}

QObject* TraObjectResolver::ResolveByNameIn(const TraProgram* aProgram) const {
    if (!aProgram)
        return nullptr;
    // The same answer as the look-up below while no name anywhere changed: the look-up found a
    // report object through the code module (not a variable, whose value may change), and
    // that object still lives under the same parent. (A kept answer implies a name that is
    // neither empty nor "nil".)
    const quint64 generation = ppNameGeneration();
    if (m_resolved && m_resolved->generation == generation && m_resolved->in == aProgram && m_resolved->object &&
        m_resolved->object->parent() == m_resolved->parent)
        return m_resolved->object.data();
    const QString name = ObjectName();
    if (name.isEmpty() || isNilName(name))
        return nullptr;
    TraProgram* program = const_cast<TraProgram*>(aProgram);
    if (m_resolved)
        m_resolved->generation = 0;
    script::FoundValue found = program->FindVariable(name);
    if (!found || found.node == this)
        return nullptr;
    TraValue* node = found.node;
    if (auto* variable = dynamic_cast<TraVariableValue*>(node))
        node = variable->Value();
    // A node the look-up made lies outside any program and holds the object it found.
    if (auto* o = dynamic_cast<TraObjectResolver*>(node)) {
        QObject* object = o->GetObject();
        if (found.owned && object && program->ObjectsFollowNameGeneration) {
            if (!m_resolved)
                m_resolved = std::make_unique<Resolved>();
            m_resolved->object = object;
            m_resolved->parent = object->parent();
            m_resolved->in = program;
            m_resolved->generation = generation;
        }
        return object;
    }
    if (auto* i = dynamic_cast<TraIntegerValue*>(node))
        return script::ObjectOfHandle(i->Value());
    return nullptr;
}

QObject* TraObjectValue::GetObject() const {
    const QString& name = ObjectName();
    if (name.isEmpty())
        return m_object.data();
    if (isNilName(name))
        return nullptr;
    if (const TraProgram* program = FindEnclosingProgram(this))
        return ResolveByNameIn(program);
    return m_object.data();
}

QObject* TraClassValue::GetObject() const {
    if (!ObjectName().isEmpty())
        if (const TraProgram* program = FindEnclosingProgram(this))
            return ResolveByNameIn(program);
    return HeldObject();
}
