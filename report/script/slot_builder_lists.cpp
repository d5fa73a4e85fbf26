// The builder's part for a string list's methods and named values called on the list itself
// (see slot_lists.h): `L.IndexOf(S)`, `L.Add(S)`, `L.Values[N]` read, `L.Delete(I)`,
// `L.Exchange(I, J)` called, `L[I] := S` written, for a variable of its own node declared of a
// string-list class.

#include "report/script/slot_builder.h"

#include "report/script/expression.h"
#include "report/script/members.h"
#include "report/script/slot_lists.h"
#include "report/script/values.h"

#include <memory>
#include <typeinfo>

namespace script {
namespace slotbuild {

namespace {

/// Whether aMember's formal aIndex is a value parameter of a node of exactly aKind.
bool formalOf(const TraPropertyValue* aMember, int aIndex, const std::type_info& aKind) {
    const TraVariableValue* formal = aMember->Params(aIndex);
    return formal && formal->IsReadOnly && formal->Value() && typeid(*formal->Value()) == aKind;
}

/// The string list's member aMember is, by its node's class, name, formals and result;
/// false for any other.
bool listOp(const TraPropertyValue* aMember, ListOp& aOp) {
    const int count = aMember->ParamCount();
    if (aMember->IsConstructor || aMember->ArgumentCount() != count || count < 1 || count > 2)
        return false;
    const std::type_info& type = typeid(*aMember);
    const QString& name = aMember->PropertyName;
    const auto is = [&](const char* aName) { return name.compare(QLatin1String(aName), Qt::CaseInsensitive) == 0; };
    const TraValue* result = aMember->ResultValue();
    const auto gives = [&](const std::type_info& aKind) { return result && typeid(*result) == aKind; };
    if (type == typeid(TraMethodFunctionCall) && count == 1 && formalOf(aMember, 0, typeid(TraStringValue)) &&
        gives(typeid(TraIntegerValue))) {
        aOp = is("Add") ? ListOp::Add : ListOp::IndexOf;
        return is("Add") || is("IndexOf");
    }
    if (type == typeid(TraAccessSpecifier) && count == 1 && gives(typeid(TraStringValue))) {
        if (is("Values") && formalOf(aMember, 0, typeid(TraStringValue))) {
            aOp = ListOp::Values;
            return true;
        }
        if ((name.isEmpty() || is("Strings")) && formalOf(aMember, 0, typeid(TraIntegerValue))) {
            aOp = ListOp::SetItem;
            return true;
        }
        return false;
    }
    if (type == typeid(TraMethodCall) && formalOf(aMember, 0, typeid(TraIntegerValue)) &&
        (count == 1 || formalOf(aMember, 1, typeid(TraIntegerValue)))) {
        aOp = count == 1 ? ListOp::Delete : ListOp::Exchange;
        return count == 1 ? is("Delete") : is("Exchange");
    }
    return false;
}

constexpr unsigned opBit(ListOp aOp) {
    return 1u << unsigned(aOp);
}

/// The data type an argument for a formal of that node class must have.
TraDataType formalType(const TraPropertyValue* aMember, int aIndex) {
    return typeid(*aMember->Params(aIndex)->Value()) == typeid(TraStringValue) ? TraDataType::daString
                                                                               : TraDataType::daInteger;
}

}  // namespace

bool Builder::listCall(TraPropertyValue* aMember, ListCall& aCall, unsigned aOps) {
    // Not in a long program built as it compiles: there the member evaluators sharing their
    // nodes (LiteralMemberE, SharedMemberE) keep what a statement holds small, and these
    // calls took several times the memory a statement of their text (the compile-memory
    // bench's Members and LiteralMember kinds).
    if (m_pins)
        return false;
    if (!listOp(aMember, aCall.op) || !(aOps & opBit(aCall.op)) || !ownerTaken(aMember))
        return false;
    TraVariableValue* variable = listVariable(aMember->OwnerNode());
    if (!variable)
        return false;
    const int count = aMember->ArgumentCount();
    for (int i = 0; i < count; ++i)
        if (!aMember->Arguments(i) || aMember->Arguments(i)->DataType() != formalType(aMember, i))
            return false;
    for (int i = 0; i < count; ++i) {
        ExprPtr argument = expression(aMember->Arguments(i), nullptr, true);
        if (!argument || argument->callsScripts())
            return false;
        const std::type_info& kind = typeid(*argument);
        aCall.pure = aCall.pure && argument->isPure();
        aCall.literalArguments = aCall.literalArguments && (kind == typeid(IntConstE) || kind == typeid(StrConstE));
        aCall.arguments[i] = std::move(argument);
    }
    aCall.count = size_t(count);
    aCall.held.variable = variable;
    aCall.line = aMember->LineNo;
    aCall.column = aMember->CharPos;
    return true;
}

void Builder::listMemberNode(TraPropertyValue* aMember, ListCall& aCall) {
    aCall.member = memberNode(aMember, aCall.shared);
    if (m_drops) {
        // The arguments run in the frame: their trees go (the member keeps empty ones).
        for (int i = 0; i < aMember->ArgumentCount(); ++i)
            drop(aMember->Arguments(i));
        m_hollowCalls->emplace_back(aMember, aMember->ArgumentCount());
    }
}

ExprPtr Builder::listMemberRead(TraPropertyValue* aMember) {
    ListCall call;
    const PartsMark mark = partsMark();
    if (!listCall(aMember, call, opBit(ListOp::Add) | opBit(ListOp::IndexOf) | opBit(ListOp::Values))) {
        keepParts(mark);
        return nullptr;
    }
    const Val held = readNode(aMember->ResultValue());  // (its own node's value, before any sharing)
    listMemberNode(aMember, call);
    if (call.op == ListOp::Values) {
        auto e = std::make_unique<ListReadE<K::Str>>();
        e->last = held.s;
        e->call = std::move(call);
        return e;
    }
    auto e = std::make_unique<ListReadE<K::Int>>();
    e->last = held.i;
    e->call = std::move(call);
    return e;
}

std::unique_ptr<Stmt> Builder::listCallStatement(TraExpression* aStatement, TraPropertyValue* aMember) {
    ListCall call;
    const PartsMark mark = partsMark();
    if (!listCall(aMember, call,
                  opBit(ListOp::Add) | opBit(ListOp::IndexOf) | opBit(ListOp::Delete) | opBit(ListOp::Exchange))) {
        keepParts(mark);
        return nullptr;
    }
    listMemberNode(aMember, call);
    auto s = std::make_unique<ListCallS>();
    s->call = std::move(call);
    s->statementLine = aStatement->LineNo;
    s->statementColumn = aStatement->CharPos;
    return s;
}

std::unique_ptr<Stmt> Builder::listWrite(TraExpression* aStatement, TraPropertyValue* aMember) {
    ListCall call;
    const PartsMark mark = partsMark();
    if (!aStatement->Value2() || aStatement->Value2()->DataType() != TraDataType::daString ||
        !listCall(aMember, call, opBit(ListOp::SetItem)) || !call.pure) {
        keepParts(mark);
        return nullptr;
    }
    ExprPtr source = expression(aStatement->Value2(), aStatement, false);
    if (!source) {
        keepParts(mark);
        return nullptr;
    }
    listMemberNode(aMember, call);
    auto s = std::make_unique<ListWriteS>();
    s->call = std::move(call);
    s->source = std::move(source);
    s->statementLine = aStatement->LineNo;
    s->statementColumn = aStatement->CharPos;
    return s;
}

}  // namespace slotbuild
}  // namespace script
