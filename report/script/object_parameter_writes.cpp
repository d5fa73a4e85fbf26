#include "report/script/object_parameter_writes.h"

#include "report/script/calls.h"
#include "report/script/expression.h"
#include "report/script/members.h"
#include "report/script/node.h"

namespace script {

namespace {

/// The most links followed from a use of the parameter up to where its value goes (casts
/// and parentheses in each other); deeper is taken as a write.
constexpr int kMostLinks = 64;

bool readOnlyUse(TraValue* aNode, int aLinks);

/// aNode an argument of aCall: a read when its formal is a value or const parameter.
bool readArgument(TraProgramCallValue* aCall, TraValue* aNode) {
    for (int i = 0; i < aCall->ArgumentCount(); ++i)
        if (aCall->Arguments(i) == aNode)
            return i < aCall->ParamCount() && aCall->Params(i) && aCall->Params(i)->IsReadOnly;
    return false;
}

/// aNode an operand of aExpression (aNode may be the variable itself, only pointed to).
bool readOperand(TraExpression* aExpression, TraValue* aNode, int aLinks) {
    switch (aExpression->Operator) {
    case TraTokenType::ttColonEqual:
        return aExpression->Value1() != aNode;  // the source read, the target written
    case TraTokenType::ttUnknown:  // a lone operand, parentheses: where the expression goes
    case TraTokenType::ttAs:       // a cast: likewise
        return readOnlyUse(aExpression, aLinks + 1);
    default:  // any other operator makes a value of its own
        return true;
    }
}

/// Whether aNode's value goes only where it is read (see MayWriteObjectParameter).
bool readOnlyUse(TraValue* aNode, int aLinks) {
    if (aLinks > kMostLinks)
        return false;
    TraRelative* parent = aNode->Parent();
    if (!parent)
        return false;
    if (auto* member = dynamic_cast<TraPropertyValue*>(parent)) {
        if (member->OwnerNode() == aNode)
            return true;  // a member of its object
        return readArgument(member, aNode);
    }
    if (auto* cast = dynamic_cast<TraCastValue*>(parent))
        return cast->Operand() == aNode && readOnlyUse(cast, aLinks + 1);
    if (auto* call = dynamic_cast<TraProgramCallValue*>(parent))
        return readArgument(call, aNode);
    if (auto* expression = dynamic_cast<TraExpression*>(parent))
        return readOperand(expression, aNode, aLinks);
    return false;
}

}  // namespace

bool MayWriteObjectParameter(const TraVariableValue& aParameter) {
    auto* const variable = const_cast<TraVariableValue*>(&aParameter);
    for (TraCommunicator* partner : aParameter.NotifyList()) {
        auto* const relative = dynamic_cast<TraRelative*>(partner);
        TraValue* const node = relative ? relative->AsValue() : nullptr;
        if (!node)
            return true;
        if (auto* expression = dynamic_cast<TraExpression*>(node);
            expression && (expression->Value1() == variable || expression->Value2() == variable)) {
            // (The variable itself an operand.)
            if (!readOperand(expression, variable, 0))
                return true;
            continue;
        }
        // A copy of it linked to it (a write of the copy is the variable's).
        if (!readOnlyUse(node, 0))
            return true;
    }
    return false;
}

namespace detail {

bool g_objectParameterRecordCheck = false;
int g_objectParameterRecordFaults = 0;

void NoteObjectParameterRecordFault() {
    ++g_objectParameterRecordFaults;
}

}  // namespace detail

void SetObjectParameterRecordCheck(bool aOn) {
    detail::g_objectParameterRecordCheck = aOn;
    if (aOn)
        detail::g_objectParameterRecordFaults = 0;
}

int ObjectParameterRecordFaults() {
    return detail::g_objectParameterRecordFaults;
}

}  // namespace script
