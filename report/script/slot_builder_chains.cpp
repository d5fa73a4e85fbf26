// The builder's part for plain properties of named report objects (see slot_chains.h):
// `Variable1.AsInteger`, `Label1.Font.Size` read, and written from a source of their own kind,
// through the adapters' bound accesses instead of the member nodes' own reads and writes.

#include "report/script/slot_builder.h"

#include "report/script/expression.h"
#include "report/script/members.h"
#include "report/script/slot_chains.h"
#include "report/script/values.h"

#include <memory>
#include <typeinfo>
#include <vector>

namespace script {
namespace slotbuild {

namespace {

/// A member node of exactly the plain property class without arguments (not a method, an
/// array property or a constructor: those are call classes) with a value node.
bool plainProperty(const TraPropertyValue* aMember) {
    return typeid(*aMember) == typeid(TraPropertyValue) && !aMember->IsConstructor && !aMember->IsMethod &&
           !aMember->IsArray && aMember->ParamCount() == 0 && aMember->ArgumentCount() == 0 && aMember->ResultValue();
}

/// The slot kind of a plain property's value node the chains read and write: an Integer,
/// String or Boolean node of exactly that class; None for any other.
K chainKind(const TraPropertyValue* aMember) {
    const TraValue* node = aMember->ResultValue();
    if (!node)
        return K::None;
    const std::type_info& type = typeid(*node);
    return type == typeid(TraIntegerValue)   ? K::Int
           : type == typeid(TraStringValue)  ? K::Str
           : type == typeid(TraBooleanValue) ? K::Bool
                                             : K::None;
}

/// The links of aMember's chain (see MemberChain); false when aMember is not the last member
/// of one: each member before it a plain property giving an object node of exactly
/// TraClassValue, the first of them a member of a named report object.
bool chainOf(TraPropertyValue* aMember, MemberChain& aChain) {
    if (!plainProperty(aMember))
        return false;
    std::vector<TraPropertyValue*> links;
    TraValue* node = aMember->OwnerNode();
    while (node && typeid(*node) == typeid(TraPropertyValue)) {
        auto* link = static_cast<TraPropertyValue*>(node);
        if (!plainProperty(link) || typeid(*link->ResultValue()) != typeid(TraClassValue) ||
            !static_cast<TraClassValue*>(link->ResultValue())->ObjectName().isEmpty())
            return false;
        links.push_back(link);
        node = link->OwnerNode();
    }
    if (!node || typeid(*node) != typeid(TraClassValue))
        return false;
    const QString& name = static_cast<TraClassValue*>(node)->ObjectName();
    if (name.isEmpty() || name.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0)
        return false;
    aChain.count = links.size();
    aChain.links = std::make_unique<MemberChain::Link[]>(links.size());
    for (size_t i = 0; i < links.size(); ++i) {
        TraPropertyValue* link = links[links.size() - 1 - i];  // (from the named object on)
        aChain.links[i].member = link;
        aChain.links[i].result = static_cast<TraClassValue*>(link->ResultValue());
    }
    aChain.last = aMember;
    return true;
}

template <K Kind>
ExprPtr chainReadOf(MemberChain aChain) {
    auto e = std::make_unique<ChainReadE<Kind>>();
    const Val held = readNode(aChain.last->ResultValue());
    if constexpr (Kind == K::Int)
        e->last = held.i;
    else if constexpr (Kind == K::Str)
        e->last = held.s;
    else
        e->last = held.b;
    e->chain = std::move(aChain);
    return e;
}

template <K Kind>
std::unique_ptr<Stmt> chainWriteOf(MemberChain aChain, ExprPtr aSource, const TraExpression* aStatement) {
    auto s = std::make_unique<ChainWriteS<Kind>>();
    s->chain = std::move(aChain);
    s->source = std::move(aSource);
    s->line = aStatement->LineNo;
    s->column = aStatement->CharPos;
    return s;
}

/// The slot kind a source of that data type gives (the kinds the chains write).
K sourceKind(TraDataType aType) {
    return aType == TraDataType::daInteger   ? K::Int
           : aType == TraDataType::daString  ? K::Str
           : aType == TraDataType::daBoolean ? K::Bool
                                             : K::None;
}

}  // namespace

ExprPtr Builder::chainRead(TraPropertyValue* aMember) {
    const K kind = chainKind(aMember);
    MemberChain chain;
    if (kind == K::None || !chainOf(aMember, chain))
        return nullptr;
    pin(aMember);  // its own node, with the members and the named object before it
    switch (kind) {
    case K::Int:
        return chainReadOf<K::Int>(std::move(chain));
    case K::Str:
        return chainReadOf<K::Str>(std::move(chain));
    default:
        return chainReadOf<K::Bool>(std::move(chain));
    }
}

std::unique_ptr<Stmt> Builder::chainWrite(TraExpression* aStatement, TraPropertyValue* aMember) {
    const K kind = chainKind(aMember);
    MemberChain chain;
    if (kind == K::None || aMember->IsReadOnly || !aStatement->Value2() ||
        sourceKind(aStatement->Value2()->DataType()) != kind || !chainOf(aMember, chain))
        return nullptr;
    const PartsMark mark = partsMark();
    ExprPtr source = expression(aStatement->Value2(), aStatement, false);
    if (!source) {
        keepParts(mark);
        return nullptr;
    }
    pin(aMember);  // its own node, with the members and the named object before it
    switch (kind) {
    case K::Int:
        return chainWriteOf<K::Int>(std::move(chain), std::move(source), aStatement);
    case K::Str:
        return chainWriteOf<K::Str>(std::move(chain), std::move(source), aStatement);
    default:
        return chainWriteOf<K::Bool>(std::move(chain), std::move(source), aStatement);
    }
}

}  // namespace slotbuild
}  // namespace script
