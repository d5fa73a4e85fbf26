// The builder's part for plain properties of objects however a script reaches them (see
// slot_chains.h): `Variable1.AsInteger`, `V.Font.Size`, `TppLabel(Sender).Caption`,
// `TFont(L.Objects[I]).Size` read, and written from a source of a kind they take, through
// the adapters' bound accesses instead of the member nodes' own reads and writes.

#include "report/script/slot_builder.h"

#include "report/script/expression.h"
#include "report/script/members.h"
#include "report/script/slot_chains.h"
#include "report/script/slot_dates.h"
#include "report/script/system_functions.h"
#include "report/script/tree_text.h"
#include "report/script/values.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

namespace script {
namespace slot {

QObject* AdapterElement(QObject* aList, const QString& aMember, qint32 aIndex, QObject* aPrevious) {
    const TraRTTI* rtti = raGetRTTI(aList->metaObject());
    std::unique_ptr<TraParamList> params = rtti ? rtti->GetParams(aMember) : nullptr;
    if (!params || params->Count() < 2)
        return aPrevious;
    QVariant index(aIndex);
    QVariant result;
    params->BindParamValue(0, &index);
    params->BindParamValue(params->Count() - 1, &result);
    if (!rtti->CallMethod(aList, aMember, true, *params))
        return aPrevious;
    return result.value<QObject*>();
}

std::optional<QString> ChainClassNameAnswer(QObject* aObject, const QString& aMember) {
    const TClass cls = aObject->metaObject();
    TraPropRec rec;
    if (!raGetClassManager().GetPropRec(cls, aMember, rec))
        return std::nullopt;
    const TraRTTI* rtti = raGetRTTI(cls);
    if (!rtti)
        return std::nullopt;
    std::unique_ptr<TraParamList> list = rec.Params ? std::make_unique<TraParamList>(*rec.Params) : rtti->GetParams(aMember);
    if (!list)
        return std::nullopt;
    std::vector<QVariant> buffers(size_t(list->Count()));
    const int result = list->IndexOf(QStringLiteral("Result"));
    if (result < 0)
        return std::nullopt;
    list->BindParamValue(result, &buffers[size_t(result)]);
    bool done = false;
    try {
        done = rtti->CallMethod(aObject, aMember, true, *list);
    } catch (const EScriptRunError&) {
        throw;
    } catch (const base::Exception& e) {
        throw EScriptRunError(e.Message());
    }
    if (!done)
        return std::nullopt;
    ThrowAwayScope scope;
    auto* node = MakeTemp<TraStringValue>();
    raLoadValueFromParam(list->Param(result), node);
    return readNode(node).s;
}

TraValue* ChainConverted(K aKind, W aWidth, const Val& aValue) {
    TraValue* node = nullptr;
    switch (aKind) {
    case K::Int:
        node = MakeTemp<TraIntegerValue>();
        break;
    case K::Str:
        node = MakeTemp<TraStringValue>();
        break;
    case K::Bool:
        node = MakeTemp<TraBooleanValue>(false);
        break;
    case K::Ext:
        node = aWidth == W::Sgl   ? static_cast<TraValue*>(MakeTemp<TraSingleValue>())
               : aWidth == W::Dbl ? static_cast<TraValue*>(MakeTemp<TraDoubleValue>())
               : aWidth == W::Cur ? static_cast<TraValue*>(MakeTemp<TraCurrencyValue>())
                                  : static_cast<TraValue*>(MakeTemp<TraExtendedValue>());
        break;
    default:
        return nullptr;
    }
    return node->AssignValue(temporaryNode(aValue, W::Ext)) ? node : nullptr;
}

}  // namespace slot

namespace slotbuild {

namespace {

/// A member node of exactly the plain property class without arguments (not a method, an
/// array property or a constructor: those are call classes) with a value node.
bool plainProperty(const TraPropertyValue* aMember) {
    return typeid(*aMember) == typeid(TraPropertyValue) && !aMember->IsConstructor && !aMember->IsMethod &&
           !aMember->IsArray && aMember->ParamCount() == 0 && aMember->ArgumentCount() == 0 && aMember->ResultValue();
}

/// A call of an object's Assign with one value argument of an object formal, as a statement.
bool assignCall(const TraPropertyValue* aMember) {
    if (!dynamic_cast<const TraMethodCall*>(aMember) || aMember->IsConstructor || aMember->IsArray ||
        aMember->ResultValue() || aMember->ArgumentCount() != 1 || aMember->ParamCount() != 1 ||
        aMember->PropertyName.compare(QLatin1String("Assign"), Qt::CaseInsensitive) != 0)
        return false;
    const TraVariableValue* formal = aMember->Params(0);
    const TraValue* node = formal ? formal->Value() : nullptr;
    return formal->IsReadOnly && node && typeid(*node) == typeid(TraClassValue) && !node->ResultValue() &&
           static_cast<const TraClassValue*>(node)->ObjectName().isEmpty();
}

/// A call of an object's ClassName without arguments giving a String node.
bool classNameCall(const TraPropertyValue* aMember) {
    const TraValue* result = aMember->ResultValue();
    return dynamic_cast<const TraMethodCall*>(aMember) && !aMember->IsConstructor && !aMember->IsArray &&
           aMember->ArgumentCount() == 0 && result && typeid(*result) == typeid(TraStringValue) &&
           aMember->PropertyName.compare(QLatin1String("ClassName"), Qt::CaseInsensitive) == 0;
}

/// The slot kind of a plain property's value node the chains read and write: an Integer,
/// String or Boolean node of exactly that class, or a Single, Double, Extended or Currency
/// (Ext, its width in aWidth); None for any other.
K chainKind(const TraPropertyValue* aMember, W& aWidth) {
    const TraValue* node = aMember->ResultValue();
    aWidth = W::Ext;
    if (!node)
        return K::None;
    const std::type_info& type = typeid(*node);
    if (type == typeid(TraSingleValue))
        aWidth = W::Sgl;
    else if (type == typeid(TraDoubleValue))
        aWidth = W::Dbl;
    else if (type == typeid(TraCurrencyValue))
        aWidth = W::Cur;
    return type == typeid(TraIntegerValue)   ? K::Int
           : type == typeid(TraStringValue)  ? K::Str
           : type == typeid(TraBooleanValue) ? K::Bool
           : type == typeid(TraSingleValue) || type == typeid(TraDoubleValue) || type == typeid(TraExtendedValue) ||
                   type == typeid(TraCurrencyValue)
               ? K::Ext
               : K::None;
}

/// A member node's name and place.
ChainMember memberOf(const TraPropertyValue* aMember) {
    return {aMember->PropertyName, aMember->LineNo, aMember->CharPos};
}

/// Whether aNode names a report object (a class node of exactly that class with a name
/// other than nil).
bool namedObject(const TraValue* aNode) {
    if (typeid(*aNode) != typeid(TraClassValue))
        return false;
    const QString& name = static_cast<const TraClassValue*>(aNode)->ObjectName();
    return !name.isEmpty() && name.compare(QLatin1String("nil"), Qt::CaseInsensitive) != 0;
}

/// aNode without the groups holding it alone (an operand in parentheses, a cast's operand):
/// down to a variable's reference (an expression whose operand is the variable) or another
/// node.
TraValue* ungrouped(TraValue* aNode) {
    while (aNode && typeid(*aNode) == typeid(TraExpression)) {
        auto* e = static_cast<TraExpression*>(aNode);
        TraValue* inner = e->Value1();
        if (e->Operator != TraTokenType::ttUnknown || e->Value2() || !inner || typeid(*inner) == typeid(TraVariableValue))
            break;
        aNode = inner;
    }
    return aNode;
}

/// The node before aMember's links (plain properties giving an object node of exactly
/// TraClassValue without a name), the links into aLinks (from aMember's owner back); null when
/// a member on the way is not such a link.
TraValue* rootNode(TraPropertyValue* aMember, std::vector<TraPropertyValue*>* aLinks) {
    TraValue* node = aMember->OwnerNode();
    while (node && typeid(*node) == typeid(TraPropertyValue)) {
        auto* link = static_cast<TraPropertyValue*>(node);
        if (!plainProperty(link) || typeid(*link->ResultValue()) != typeid(TraClassValue) ||
            !static_cast<TraClassValue*>(link->ResultValue())->ObjectName().isEmpty())
            return nullptr;
        if (aLinks)
            aLinks->push_back(link);
        node = link->OwnerNode();
    }
    return node;
}

/// An object member read as a chain's link reads it (a plain property giving an object node
/// of exactly TraClassValue without a name, of an owner), as rootNode follows its links.
bool objectLink(const TraValue* aNode) {
    if (!aNode || typeid(*aNode) != typeid(TraPropertyValue))
        return false;
    auto* link = static_cast<const TraPropertyValue*>(aNode);
    return plainProperty(link) && link->ResultValue() &&
           typeid(*link->ResultValue()) == typeid(TraClassValue) &&
           static_cast<const TraClassValue*>(link->ResultValue())->ObjectName().isEmpty() && link->OwnerNode();
}

/// A list element of objects: an indexed property of exactly that class with one Integer
/// argument and an object result.
bool objectElement(const TraValue* aNode) {
    if (typeid(*aNode) != typeid(TraAccessSpecifier))
        return false;
    const auto* element = static_cast<const TraAccessSpecifier*>(aNode);
    const TraValue* result = element->ResultValue();
    return element->ParamCount() == 1 && element->ArgumentCount() == 1 && element->Params(0)->IsReadOnly &&
           nodeKind(element->Params(0)->Value()) == K::Int && result && typeid(*result) == typeid(TraClassValue) &&
           static_cast<const TraClassValue*>(result)->ObjectName().isEmpty() && element->OwnerNode();
}

template <K Kind>
ExprPtr chainReadOf(std::shared_ptr<MemberChain> aChain, TraPropertyValue* aMember, W aWidth) {
    auto e = std::make_unique<ChainReadE<Kind>>();
    const Val held = readNode(aMember->ResultValue());
    if constexpr (Kind == K::Int)
        e->last = held.i;
    else if constexpr (Kind == K::Str)
        e->last = held.s;
    else if constexpr (Kind == K::Ext)
        e->last = held.x;
    else
        e->last = held.b;
    e->chain = std::move(aChain);
    e->line = aMember->LineNo;
    e->column = aMember->CharPos;
    e->width = aWidth;
    return e;
}

/// A number member's write from an exact source (aGeneral's), made for its width and its
/// steps' shape.
template <bool Single>
std::unique_ptr<Stmt> exactChainWrite(std::unique_ptr<ChainWriteS<K::Ext>> aGeneral) {
    using Shape = ExactNumE::Shape;
    switch (aGeneral->exact->shape) {
    case Shape::Pair:
        return std::make_unique<ExactChainWriteS<Single, Shape::Pair>>(std::move(aGeneral));
    case Shape::Triple:
        return std::make_unique<ExactChainWriteS<Single, Shape::Triple>>(std::move(aGeneral));
    case Shape::TripleRight:
        return std::make_unique<ExactChainWriteS<Single, Shape::TripleRight>>(std::move(aGeneral));
    default:
        return std::make_unique<ExactChainWriteS<Single, Shape::Other>>(std::move(aGeneral));
    }
}

template <K Kind>
std::unique_ptr<Stmt> chainWriteOf(std::shared_ptr<MemberChain> aChain, ExprPtr aSource, const TraExpression* aStatement,
                                   TraPropertyValue* aMember, W aWidth) {
    auto s = std::make_unique<ChainWriteS<Kind>>();
    s->chain = std::move(aChain);
    s->source = std::move(aSource);
    if constexpr (Kind == K::Ext)
        s->exact = dynamic_cast<ExactNumE*>(s->source.get());
    s->line = aStatement->LineNo;
    s->column = aStatement->CharPos;
    s->memberLine = aMember->LineNo;
    s->memberColumn = aMember->CharPos;
    s->width = aWidth;
    if constexpr (Kind == K::Ext) {
        if (s->exact)
            return aWidth == W::Sgl ? exactChainWrite<true>(std::move(s)) : exactChainWrite<false>(std::move(s));
    }
    return s;
}

/// A member's place relative to the last member's (aLast): the line's difference, and on the
/// same line the column's, else the column itself.
QString relativePlace(const TraValue* aMember, const TraValue* aLast) {
    const int lines = aMember->LineNo - aLast->LineNo;
    return QStringLiteral("@%1:%2").arg(lines).arg(lines == 0 ? aMember->CharPos - aLast->CharPos : aMember->CharPos);
}

/// Whether a source of that data type is written by a chain of the kind: its own, and any
/// number (an Integer, a Single, a Double, an Extended) into a number property.
bool takesSource(K aKind, W aWidth, TraDataType aType) {
    // (A Currency member takes a Currency too: its count read as the slots read it, count /
    // 10000, rounds back to the same count.)
    if (aKind == K::Ext && aWidth == W::Cur && aType == TraDataType::daCurrency)
        return true;
    switch (aKind) {
    case K::Int:
        return aType == TraDataType::daInteger;
    case K::Str:
        return aType == TraDataType::daString;
    case K::Bool:
        return aType == TraDataType::daBoolean;
    case K::Ext:
        return aType == TraDataType::daInteger || aType == TraDataType::daSingle || aType == TraDataType::daDouble ||
               aType == TraDataType::daExtended;
    default:
        return false;
    }
}

}  // namespace

bool Builder::objectVariable(TraVariableValue* aVariable) const {
    if (m_slotOf.count(aVariable))
        return false;
    const TraValue* held = aVariable->Value();
    return held && (typeid(*held) == typeid(TraClassValue) || typeid(*held) == typeid(TraObjectValue)) &&
           static_cast<const TraObjectResolver*>(held)->ObjectName().isEmpty();
}

bool Builder::rootShape(TraValue* aNode) const {
    aNode = ungrouped(aNode);
    if (!aNode)
        return false;
    if (namedObject(aNode))
        return true;
    const std::type_info& type = typeid(*aNode);
    if (type == typeid(TraExpression)) {
        // An object variable, parameter or global read alone.
        const auto* reference = static_cast<const TraExpression*>(aNode);
        TraValue* operand = reference->Value1();
        if (reference->Operator != TraTokenType::ttUnknown || reference->Value2() || !operand ||
            typeid(*operand) != typeid(TraVariableValue))
            return false;
        return objectVariable(static_cast<TraVariableValue*>(operand));
    }
    if (type == typeid(TraCastValue)) {
        const auto* cast = static_cast<const TraCastValue*>(aNode);
        return cast->SimpleTypeCast == TraDataType::daUnknown && cast->ClassRef && cast->ObjectName().isEmpty() &&
               rootShape(cast->Operand());
    }
    if (objectElement(aNode))
        return rootShape(static_cast<TraAccessSpecifier*>(aNode)->OwnerNode());
    if (objectLink(aNode))
        return rootShape(static_cast<TraPropertyValue*>(aNode)->OwnerNode());
    return false;
}

TraClassValue* Builder::namedNode(TraClassValue* aNamed) {
    if (!m_formNodes || !m_pins)
        return aNamed;  // (the tree stays whole)
    TraClassValue*& made = m_namedNodes[aNamed->ObjectName().toCaseFolded()];
    if (!made) {
        auto node = std::make_unique<TraClassValue>();
        node->SetObjectName(aNamed->ObjectName());
        node->ClassRef = aNamed->ClassRef;
        made = m_formNodes->Add(std::move(node));
    }
    return made;
}

bool Builder::rootOf(TraValue* aNode, ChainRoot& aRoot) {
    aNode = ungrouped(aNode);
    if (namedObject(aNode)) {
        aRoot.kind = ChainRoot::Kind::Named;
        aRoot.named = namedNode(static_cast<TraClassValue*>(aNode));
        return true;
    }
    const std::type_info& type = typeid(*aNode);
    if (type == typeid(TraExpression)) {
        auto* reference = static_cast<TraExpression*>(aNode);
        aRoot.kind = ChainRoot::Kind::Variable;
        aRoot.holder = holder(static_cast<TraVariableValue*>(reference->Value1()), reference, true);
        return true;
    }
    aRoot.inner = std::make_unique<ChainRoot>();
    if (type == typeid(TraCastValue)) {
        auto* cast = static_cast<TraCastValue*>(aNode);
        aRoot.kind = ChainRoot::Kind::Cast;
        aRoot.cls = cast->ClassRef;
        const bool built = rootOf(cast->Operand(), *aRoot.inner);
        aRoot.settle();
        return built;
    }
    if (type == typeid(TraPropertyValue)) {
        // An object member under a cast or a list (`TppReport(Detail.Report)`), as rootShape
        // found it: read as a link.
        auto* link = static_cast<TraPropertyValue*>(aNode);
        aRoot.kind = ChainRoot::Kind::Member;
        aRoot.member = memberOf(link);
        aRoot.element = static_cast<TraClassValue*>(link->ResultValue())->HeldObject();
        const bool built = rootOf(link->OwnerNode(), *aRoot.inner);
        aRoot.settle();
        return built;
    }
    auto* element = static_cast<TraAccessSpecifier*>(aNode);
    aRoot.kind = ChainRoot::Kind::Element;
    aRoot.member = memberOf(element);
    aRoot.element = static_cast<TraClassValue*>(element->ResultValue())->HeldObject();
    if (!rootOf(element->OwnerNode(), *aRoot.inner))
        return false;
    // The index: a number without effects (evaluated where the tree evaluates it, after the
    // list is found, and only then).
    aRoot.index = expression(element->Arguments(0), nullptr, true);
    if (auto* literal = dynamic_cast<LiteralE<K::Int>*>(aRoot.index.get())) {
        aRoot.constantIndex = true;
        aRoot.indexValue = literal->value;
    }
    return aRoot.index && aRoot.index->isPure();
}

QString Builder::chainKey(TraValue* aNode, const TraValue* aLast) const {
    aNode = ungrouped(aNode);
    if (namedObject(aNode))
        return QStringLiteral("N") + static_cast<TraClassValue*>(aNode)->ObjectName().toCaseFolded();
    const std::type_info& type = typeid(*aNode);
    if (type == typeid(TraExpression))
        return QStringLiteral("V%1").arg(quintptr(static_cast<TraExpression*>(aNode)->Value1()));
    if (type == typeid(TraCastValue)) {
        auto* cast = static_cast<TraCastValue*>(aNode);
        return QStringLiteral("C%1(").arg(quintptr(cast->ClassRef)) + chainKey(cast->Operand(), aLast) + QLatin1Char(')');
    }
    if (type == typeid(TraPropertyValue)) {
        auto* link = static_cast<TraPropertyValue*>(aNode);
        return chainKey(link->OwnerNode(), aLast) + QLatin1Char('.') + link->PropertyName.toCaseFolded() +
               relativePlace(link, aLast);
    }
    // An element: its index as the tree shows it (the same text names the same variables).
    auto* element = static_cast<TraAccessSpecifier*>(aNode);
    return QStringLiteral("E") + element->PropertyName.toCaseFolded() + relativePlace(element, aLast) +
           QLatin1Char('[') + NodeText(element->Arguments(0)) + QStringLiteral("](") +
           chainKey(element->OwnerNode(), aLast) + QLatin1Char(')');
}

std::shared_ptr<MemberChain> Builder::sharedChain(TraPropertyValue* aMember) {
    // (The shape is checked before the key is made: the key reads the shape's nodes.)
    if (!(plainProperty(aMember) || classNameCall(aMember) || assignCall(aMember)) ||
        !rootShape(rootNode(aMember, nullptr)))
        return nullptr;
    QString key = chainKey(aMember->OwnerNode(), aMember) + QLatin1Char('.') + aMember->PropertyName.toCaseFolded();
    // (A statement reading its roots once has chains of its own: see onceRootStatement.)
    if (m_onceGroup)
        key += QStringLiteral("@once%1").arg(m_onceGroups);
    std::shared_ptr<MemberChain>& chain = m_chains[key];
    if (chain)
        return chain;
    auto made = std::make_shared<MemberChain>();
    if (!chainOf(aMember, *made)) {
        m_chains.erase(key);
        return nullptr;
    }
    if (m_onceGroup && made->root.readOnceFits())
        made->group = m_onceGroup;
    if (m_onceGroup)
        made->keep = m_onceGroup;
    chain = made;
    return chain;
}

bool Builder::chainOf(TraPropertyValue* aMember, MemberChain& aChain) {
    if (!plainProperty(aMember) && !classNameCall(aMember) && !assignCall(aMember))
        return false;
    std::vector<TraPropertyValue*> links;
    TraValue* node = rootNode(aMember, &links);
    if (!rootShape(node) || !rootOf(node, aChain.root))
        return false;
    aChain.count = links.size();
    aChain.links = std::make_unique<MemberChain::Link[]>(links.size());
    for (size_t i = 0; i < links.size(); ++i) {
        TraPropertyValue* link = links[links.size() - 1 - i];  // (from the root on)
        aChain.links[i].member = memberOf(link);
        aChain.links[i].held = static_cast<TraClassValue*>(link->ResultValue())->HeldObject();
    }
    aChain.last = memberOf(aMember);
    aChain.method = !plainProperty(aMember);
    return true;
}

ExprPtr Builder::classTest(TraExpression* aTest) {
    TraValue* left = aTest->Value1();
    TraValue* right = ungrouped(aTest->Value2());
    // The tested object: a root (see rootShape), or an object variable or parameter that is
    // the test's own operand (`Sender is TppLabel`).
    const bool lone = left && typeid(*left) == typeid(TraVariableValue) && objectVariable(static_cast<TraVariableValue*>(left));
    if (!left || !right || typeid(*right) != typeid(TraClassValue) || (!lone && !rootShape(left)))
        return nullptr;
    auto* cls = static_cast<TraClassValue*>(right);
    if (!cls->ClassRef || !cls->ObjectName().isEmpty() || cls->SimpleTypeCast != TraDataType::daUnknown)
        return nullptr;
    auto chain = std::make_shared<MemberChain>();
    const PartsMark mark = partsMark();
    if (lone) {
        // (The variable is the test's own operand: the test holds it.)
        chain->root.kind = ChainRoot::Kind::Variable;
        chain->root.holder = holder(static_cast<TraVariableValue*>(left), aTest, true);
    } else if (!rootOf(left, chain->root)) {
        keepParts(mark);
        return nullptr;
    }
    chain->last = {QString(), aTest->LineNo, aTest->CharPos};
    auto e = std::make_unique<ChainIsE>();
    e->chain = std::move(chain);
    e->cls = cls->ClassRef;
    return e;
}

ExprPtr Builder::objectPass(TraValue* aArgument, TraVariableValue* aFormal) {
    const TraValue* formal = aFormal ? aFormal->Value() : nullptr;
    if (!aArgument || !aFormal->IsReadOnly || !formal || typeid(*formal) != typeid(TraClassValue) ||
        formal->ResultValue() || !static_cast<const TraClassValue*>(formal)->ObjectName().isEmpty())
        return nullptr;
    TraValue* node = ungrouped(aArgument);
    // (A cast of a root too: `TppReport(Detail.Report)`, `TppLabel(L.Objects[0])` given to a
    // Sender, reached as a chain reaches its root, its class asked as the chain's cast asks it.)
    if (!node || !(namedObject(node) || typeid(*node) == typeid(TraExpression) || typeid(*node) == typeid(TraCastValue)) ||
        !rootShape(node))
        return nullptr;
    auto e = std::make_unique<ObjectPassE>();
    const PartsMark mark = partsMark();
    if (!rootOf(node, e->chain.root)) {
        keepParts(mark);
        return nullptr;
    }
    e->chain.last = {QString(), aArgument->LineNo, aArgument->CharPos};
    return e;
}

ExprPtr Builder::chainRead(TraPropertyValue* aMember) {
    if (classNameCall(aMember)) {
        const PartsMark mark = partsMark();
        std::shared_ptr<MemberChain> chain = sharedChain(aMember);
        if (!chain) {
            keepParts(mark);
            return nullptr;
        }
        auto e = std::make_unique<ChainClassNameE>();
        e->last = readNode(aMember->ResultValue()).s;
        e->chain = std::move(chain);
        e->line = aMember->LineNo;
        e->column = aMember->CharPos;
        return e;
    }
    W width = W::Ext;
    const K kind = chainKind(aMember, width);
    const PartsMark mark = partsMark();
    std::shared_ptr<MemberChain> chain = kind == K::None ? nullptr : sharedChain(aMember);
    if (!chain) {
        keepParts(mark);
        return nullptr;
    }
    switch (kind) {
    case K::Int:
        return chainReadOf<K::Int>(std::move(chain), aMember, width);
    case K::Str:
        return chainReadOf<K::Str>(std::move(chain), aMember, width);
    case K::Ext:
        return chainReadOf<K::Ext>(std::move(chain), aMember, width);
    default:
        return chainReadOf<K::Bool>(std::move(chain), aMember, width);
    }
}

bool Builder::exactSteps(OpE& aOp, std::vector<ExactNumE::Step>& aSteps, int& aLeaves, int& aDepth, int& aMost,
                         bool& aMember) const {
    const TraTokenType code = aOp.op();
    if (aOp.relational || aOp.unary || dynamic_cast<NumCompareBase*>(&aOp) ||
        (code != TraTokenType::ttPlus && code != TraTokenType::ttMinus && code != TraTokenType::ttStar))
        return false;
    const auto leaf = [&](ExactNumE::Step aStep) {
        aStep.line = aOp.line;
        aStep.column = aOp.column;
        if (aStep.what != ExactNumE::Step::What::Number)
            aStep.leaf = aLeaves++;
        aSteps.push_back(aStep);
        aMost = std::max(aMost, ++aDepth);
        return true;
    };
    const auto operand = [&](const Operand& aOperand, Leaf aLeaf) {
        ExactNumE::Step step;
        switch (aLeaf) {
        case Leaf::Slot: {
            const K kind = m_form.kinds[size_t(aOperand.number)];
            if (kind != K::Int && kind != K::Ext)
                return false;
            step.what = ExactNumE::Step::What::Slot;
            step.slot = aOperand.number;
            return leaf(step);
        }
        case Leaf::IntConst:
            step.what = ExactNumE::Step::What::Number;
            step.number = aOperand.number;
            return leaf(step);
        case Leaf::ExtConst: {
            const long double value = static_cast<const ExtConstE*>(aOperand.expr)->value;
            if (static_cast<long double>(static_cast<double>(value)) != value)
                return false;
            step.what = ExactNumE::Step::What::Number;
            step.number = value;
            return leaf(step);
        }
        case Leaf::Other:
            if (auto* member = dynamic_cast<ChainReadE<K::Ext>*>(aOperand.expr)) {
                step.what = ExactNumE::Step::What::Member;
                step.member = member;
                aMember = true;
                return leaf(step);
            }
            if (auto* inner = dynamic_cast<OpE*>(aOperand.expr))
                return exactSteps(*inner, aSteps, aLeaves, aDepth, aMost, aMember);
            return false;
        }
        return false;
    };
    // (In the order the operator runs its operands.)
    if (aOp.rightFirst ? !operand(aOp.right, aOp.rightLeaf) || !operand(aOp.left, aOp.leftLeaf)
                       : !operand(aOp.left, aOp.leftLeaf) || !operand(aOp.right, aOp.rightLeaf))
        return false;
    ExactNumE::Step step;
    step.what = ExactNumE::Step::What::Op;
    step.op = code;
    step.swapped = aOp.rightFirst;
    step.line = aOp.line;
    step.column = aOp.column;
    aSteps.push_back(step);
    --aDepth;
    return true;
}

ExprPtr Builder::exactNumbers(ExprPtr aSource) const {
    auto* op = dynamic_cast<OpE*>(aSource.get());
    if (!op)
        return aSource;
    auto made = std::make_unique<ExactNumE>();
    int leaves = 0, depth = 0, most = 0;
    bool member = false;
    if (!exactSteps(*op, made->steps, leaves, depth, most, member) || !member || most > ExactNumE::kDepth ||
        leaves > ExactNumE::kLeaves)
        return aSource;
    made->original = std::move(aSource);
    made->leafCount = leaves;
    made->findShape();
    return made;
}

std::unique_ptr<Stmt> Builder::chainWrite(TraExpression* aStatement, TraPropertyValue* aMember) {
    W width = W::Ext;
    const K kind = chainKind(aMember, width);
    if (kind == K::None || aMember->IsReadOnly || !aStatement->Value2() ||
        !takesSource(kind, width, aStatement->Value2()->DataType()))
        return nullptr;
    const PartsMark mark = partsMark();
    ExprPtr source = expression(aStatement->Value2(), aStatement, false);
    std::shared_ptr<MemberChain> chain = source ? sharedChain(aMember) : nullptr;
    if (!chain) {
        keepParts(mark);
        return nullptr;
    }
    switch (kind) {
    case K::Int:
        return chainWriteOf<K::Int>(std::move(chain), std::move(source), aStatement, aMember, width);
    case K::Str:
        return chainWriteOf<K::Str>(std::move(chain), std::move(source), aStatement, aMember, width);
    case K::Ext:
        // (A Currency member's write rounds to ten-thousandths: no double computed for it.)
        return chainWriteOf<K::Ext>(std::move(chain), width == W::Cur ? std::move(source) : exactNumbers(std::move(source)),
                                    aStatement, aMember, width);
    default:
        return chainWriteOf<K::Bool>(std::move(chain), std::move(source), aStatement, aMember, width);
    }
}

std::unique_ptr<Stmt> Builder::chainAssign(TraExpression* aStatement, TraPropertyValue* aMember) {
    if (!assignCall(aMember))
        return nullptr;
    // The source: a root, or a root's object members (`Label2.Font`).
    TraValue* argument = ungrouped(aMember->Arguments(0));
    std::vector<TraPropertyValue*> links;
    TraValue* root = argument;
    if (argument && typeid(*argument) == typeid(TraPropertyValue)) {
        auto* last = static_cast<TraPropertyValue*>(argument);
        if (!plainProperty(last) || typeid(*last->ResultValue()) != typeid(TraClassValue) ||
            !static_cast<TraClassValue*>(last->ResultValue())->ObjectName().isEmpty())
            return nullptr;
        links.push_back(last);
        root = rootNode(last, &links);
    }
    if (!root || !rootShape(root))
        return nullptr;
    const PartsMark mark = partsMark();
    auto s = std::make_unique<ChainAssignS>();
    s->chain = sharedChain(aMember);
    if (!s->chain || !rootOf(root, s->source.root)) {
        keepParts(mark);
        return nullptr;
    }
    s->source.count = links.size();
    s->source.links = std::make_unique<MemberChain::Link[]>(links.size());
    for (size_t i = 0; i < links.size(); ++i) {
        TraPropertyValue* link = links[links.size() - 1 - i];  // (from the root on)
        s->source.links[i].member = memberOf(link);
        s->source.links[i].held = static_cast<TraClassValue*>(link->ResultValue())->HeldObject();
    }
    s->source.last = {QString(), argument->LineNo, argument->CharPos};
    s->member = static_cast<TraMethodCall*>(aMember);
    pin(aMember);  // (its record, and its call for an adapter whose parameters differ)
    s->line = aStatement->LineNo;
    s->column = aStatement->CharPos;
    s->memberLine = aMember->LineNo;
    s->memberColumn = aMember->CharPos;
    return s;
}

namespace {

/// The class a member of aOwner is found for when the program is compiled: a named object's,
/// a class cast's, an object member's; null for any other owner.
TClass ownerClass(TraValue* aOwner) {
    aOwner = ungrouped(aOwner);
    if (!aOwner)
        return nullptr;
    if (namedObject(aOwner))
        return static_cast<TraClassValue*>(aOwner)->ClassRef;
    if (typeid(*aOwner) == typeid(TraCastValue)) {
        auto* cast = static_cast<TraCastValue*>(aOwner);
        return cast->SimpleTypeCast == TraDataType::daUnknown ? cast->ClassRef : nullptr;
    }
    if (objectLink(aOwner))
        return static_cast<TraPropertyValue*>(aOwner)->ClassType;
    return nullptr;
}

/// Whether aMember, a plain property, is registered as read without effects for the class
/// its owner names (and so, by the registry's rule, for every class descending from it).
bool readWithoutEffects(TraPropertyValue* aMember) {
    const TClass cls = ownerClass(aMember->OwnerNode());
    const TraRTTI* rtti = cls ? raGetRTTI(cls) : nullptr;
    if (!rtti)
        return false;
    const TraMemberAccessPtr access = rtti->MemberAccess(cls, aMember->PropertyName);
    return access && access->ReadsWithoutEffects();
}

/// The member reads of aNode whose chain's root is a class cast of something other than a
/// variable or a list's element (what a statement read once gains on), counted without asking
/// any adapter: a statement with fewer than two is not looked at further.
int castRootReads(TraValue* aNode) {
    if (!aNode)
        return 0;
    const std::type_info& type = typeid(*aNode);
    if (type == typeid(TraExpression)) {
        auto* e = static_cast<TraExpression*>(aNode);
        return castRootReads(e->Value1()) + castRootReads(e->Value2());
    }
    if (type == typeid(TraPropertyValue)) {
        auto* member = static_cast<TraPropertyValue*>(aNode);
        TraValue* root = ungrouped(rootNode(member, nullptr));
        if (root && typeid(*root) == typeid(TraCastValue)) {
            TraValue* operand = ungrouped(static_cast<TraCastValue*>(root)->Operand());
            if (operand && typeid(*operand) != typeid(TraExpression) && !objectElement(operand))
                return 1;
        }
        return 0;
    }
    if (auto* function = dynamic_cast<TraSystemFunction*>(aNode)) {
        int reads = 0;
        for (int i = 0; i < function->ArgumentCount(); ++i)
            reads += castRootReads(function->Arguments(i));
        return reads;
    }
    return 0;
}

/// The reads of date members in aNode's operators and routine arguments (each a day number
/// a statement read once keeps for its later reads of the same member: DaysChainE).
int dateMemberReads(TraValue* aNode) {
    if (!aNode)
        return 0;
    const std::type_info& type = typeid(*aNode);
    if (type == typeid(TraExpression)) {
        auto* e = static_cast<TraExpression*>(aNode);
        return dateMemberReads(e->Value1()) + dateMemberReads(e->Value2());
    }
    if (type == typeid(TraPropertyValue))
        return isDateNode(static_cast<TraPropertyValue*>(aNode)->ResultValue()) ? 1 : 0;
    if (auto* function = dynamic_cast<TraSystemFunction*>(aNode)) {
        int reads = 0;
        for (int i = 0; i < function->ArgumentCount(); ++i)
            reads += dateMemberReads(function->Arguments(i));
        return reads;
    }
    return 0;
}

/// The system routines computing from their value parameters alone (no var parameter, no
/// dialog, no clock): what a statement read once may call.
bool routineWithoutEffects(const TraSystemFunction& aFunction) {
    const std::type_info& type = typeid(aFunction);
    return type == typeid(TraTruncFunction) || type == typeid(TraRoundFunction) || type == typeid(TraFracFunction) ||
           type == typeid(TraIntFunction) || type == typeid(TraSqrFunction) || type == typeid(TraLengthFunction) ||
           type == typeid(TraUpperCaseFunction) || type == typeid(TraLowerCaseFunction) ||
           type == typeid(TraCopyFunction) || type == typeid(TraPosFunction);
}

}  // namespace

bool Builder::readsOnlyWithoutEffects(TraValue* aNode, int& aReads, int& aOnce) const {
    if (!aNode)
        return true;
    const std::type_info& type = typeid(*aNode);
    if (type == typeid(TraExpression)) {
        // An operator (its failure ends the statement) or a variable's read.
        auto* e = static_cast<TraExpression*>(aNode);
        if (e->Operator == TraTokenType::ttColonEqual)
            return false;
        return readsOnlyWithoutEffects(e->Value1(), aReads, aOnce) && readsOnlyWithoutEffects(e->Value2(), aReads, aOnce);
    }
    if (type == typeid(TraVariableValue))
        return true;
    if (namedObject(aNode))
        return true;  // (looked up by name)
    if (type == typeid(TraCastValue))
        return readsOnlyWithoutEffects(static_cast<TraCastValue*>(aNode)->Operand(), aReads, aOnce);
    if (type == typeid(TraPropertyValue)) {
        auto* member = static_cast<TraPropertyValue*>(aNode);
        if (!plainProperty(member) || !readWithoutEffects(member))
            return false;
        ++aReads;
        if (!objectLink(member)) {
            // (The last member of a chain: counted when its root is one read once.)
            // (A cast of a variable is read in place already.)
            TraValue* root = rootNode(member, nullptr);
            root = root && rootShape(root) ? ungrouped(root) : nullptr;
            if (root && typeid(*root) == typeid(TraCastValue)) {
                TraValue* operand = ungrouped(static_cast<TraCastValue*>(root)->Operand());
                if (operand && typeid(*operand) != typeid(TraExpression) && !objectElement(operand))
                    ++aOnce;
            }
        }
        return readsOnlyWithoutEffects(member->OwnerNode(), aReads, aOnce);
    }
    if (auto* function = dynamic_cast<TraSystemFunction*>(aNode)) {
        if (!routineWithoutEffects(*function))
            return false;
        for (int i = 0; i < function->ArgumentCount(); ++i)
            if (!readsOnlyWithoutEffects(function->Arguments(i), aReads, aOnce))
                return false;
        return true;
    }
    // A literal or a constant; any other node (a call, an element, a method) may have effects.
    if (dynamic_cast<TraProgramCallValue*>(aNode) || dynamic_cast<TraAccessSpecifier*>(aNode))
        return false;
    return typeid(*aNode) != typeid(TraClassValue) && nodeKind(aNode) != K::None;
}

std::unique_ptr<Stmt> Builder::onceRootStatement(TraStatement* aStatement) {
    if (m_onceGroup || typeid(*aStatement) != typeid(TraExpression))
        return nullptr;
    // A variable given a value: the value's reads all run before the write, which ends it.
    auto* e = static_cast<TraExpression*>(aStatement);
    TraValue* target = e->Value1();
    if (e->Operator != TraTokenType::ttColonEqual || !target || typeid(*target) != typeid(TraVariableValue))
        return nullptr;
    // (Roots read once gain where a cast root is reached twice; a date member read twice
    // gains its day number kept, however its object is reached.)
    const bool castRoots = castRootReads(e->Value2()) >= 2;
    const bool dates = dateMemberReads(e->Value2()) >= 2;
    if (!castRoots && !dates)
        return nullptr;
    int reads = 0, once = 0;
    if (!readsOnlyWithoutEffects(e->Value2(), reads, once) || (once < 2 && !dates))
        return nullptr;
    auto s = std::make_unique<OnceRootS>();
    ++m_onceGroups;
    m_onceGroup = &s->group;
    std::unique_ptr<Stmt> body = statement(aStatement);
    m_onceGroup = nullptr;
    if (!body)
        return nullptr;
    s->body = std::move(body);
    return s;
}

}  // namespace slotbuild
}  // namespace script
