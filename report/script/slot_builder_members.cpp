/*
 * Turns reads, calls and writes of report objects' members into evaluators that work out the
 * arguments in the frame and then use the member's tree node. The specialised list and chain forms
 * are tried first, then the member's shape is checked, then its arguments are built; a member
 * whose arguments cannot be evaluated beforehand goes to a frame form that gives them when the
 * node asks. A null result means that no evaluator was built. Equal members may share one node
 * through sharedMember: the statement's own node is then unpinned, but its place in the source,
 * and a read's last value, still come from it.
 */
#include "report/script/slot_builder.h"

#include "report/script/slot_dates.h"
#include "report/script/slot_member_kinds.h"

namespace script {
namespace slotbuild {

// ---- Members: reads, calls and writes of report objects' members, lists, shared texts ----

ExprPtr Builder::memberExpression(TraPropertyValue* aMember) {
    if (ExprPtr list = listMemberRead(aMember))
        return list;
    // A Double, Single or Currency property is read as the number its node holds (what the
    // numbers' operators and conversions read from it; a Variant or a write takes it in a node
    // of its class, see NumberNodeE and MemberWriteS).
    const TraDataType type = aMember->DataType();
    const bool width = (type == TraDataType::daDouble || type == TraDataType::daSingle ||
                        type == TraDataType::daCurrency) &&
                       nodeKind(aMember->ResultValue()) == K::Ext;
    if (!coveredKind(type) && !width)
        return nullptr;
    // ownerTaken does more than filter: it guarantees a non-null owner of one of two shapes.
    // memberArguments and listVariable rely on that when they take typeid of the owner and cast
    // its first operand unchecked, so this test has to stay ahead of them.
    if (aMember->IsConstructor || aMember->ArgumentCount() != aMember->ParamCount() || !ownerTaken(aMember))
        return nullptr;
    if (asksForArguments(aMember))
        return memberFrameRead(aMember);
    auto e = std::make_unique<MemberE>();
    e->member = aMember;
    // A refusal may come after some arguments were already built into e. That partial evaluator is
    // thrown away, and memberFrameRead builds the whole argument list again in its own form.
    if (!memberArguments(aMember, *e))
        return memberFrameRead(aMember);
    TraValue* owner = aMember->OwnerNode();
    e->listRead = listRead(aMember);
    // The arguments run in the frame: their trees go (the member keeps empty ones, as many),
    // but for literals alone, which are small and let the member keep its read of them
    // (FieldValues['Name'] on every record).
    bool literalsOnly = true;
    // The literals' values: reads of the same literals share one node (L.Values['k1'] in
    // many statements), which keeps its read of them; reads of other literals do not.
    QString literals;
    // A literal counts only when its parent is the expression holding it, which means the argument
    // owns the value. One argument of another sort ends the loop, and whatever text was gathered
    // by then is not used as a key.
    for (int i = 0; i < aMember->ArgumentCount() && literalsOnly; ++i) {
        TraExpression* holder = nullptr;
        TraValue* operand = const_cast<TraValue*>(LoneOperand(aMember->Arguments(i), holder));
        literalsOnly = operand && nodeKind(operand) != K::None && operand->Parent() == holder;
        if (!literalsOnly)
            break;
        const Val v = readNode(operand);
        // The kind goes in front of the value so that equal texts of different kinds stay apart:
        // the Integer 1 and the String '1' end in the same character but start with different
        // ones.
        literals += QChar(u'0' + int(v.k));
        if (v.k == K::Str)
            literals += v.s;
        else if (v.k == K::Ext)
            literals += QString::asprintf("%La", v.x);
        else
            literals += QString::number(v.k == K::Bool ? int(v.b) : v.i);
        // Marks the end of each literal; without it one value's text would run straight into the
        // next literal's kind character.
        literals += QChar(0x1F);
    }
    // Literal arguments keep their trees even when dropping is on, because LiteralMemberE has no
    // argument evaluators of its own and shareLiterals reads the texts from the shared node's
    // arguments.
    if (m_drops && !literalsOnly) {
        for (int i = 0; i < aMember->ArgumentCount(); ++i)
            drop(aMember->Arguments(i));
        m_hollowCalls->emplace_back(aMember, aMember->ArgumentCount());
    }
    // (An item read passes its index to the member's formal itself, once the index is
    // evaluated: it may share its node whatever the index holds, literals too.)
    if (e->listRead == MemberE::ListRead::Item)
        if (TraVariableValue* variable = listVariable(owner)) {
            // The index is moved out of e only once the variable is known, so when listVariable
            // gives null, e is still whole for the general path below. Taking arguments[0] needs
            // no size check: listRead answers Item just for members with exactly one argument.
            auto item = std::make_unique<ListItemE>();
            item->member = aMember;
            item->variable = variable;
            item->index = std::move(e->arguments[0]);
            item->indexPure = item->index->isPure();
            item->line = aMember->LineNo;
            item->column = aMember->CharPos;
            if (TraPropertyValue* shared = sharedMember(aMember, true)) {
                item->shared = true;
                // The cast holds because listRead answers Item only for a result node that is
                // exactly a TraStringValue. The value comes from the statement's own node, so it
                // is taken before that node is unpinned.
                item->last = static_cast<TraStringValue*>(aMember->ResultValue())->Value();
                if (shared != aMember) {
                    item->member = shared;
                    unpin(aMember);  // its statement's tree takes it
                }
            }
            return item;
        }
    // (A member without arguments has no read of literals to keep.)
    if (!literalsOnly || aMember->ArgumentCount() == 0 || !literals.isEmpty()) {
        // The evaluators below are templates on the kind, so the kind of the result node and the
        // kind of the value read from it must agree. If they do not, the plain MemberE is returned
        // with its own node and no remembered value.
        const K kind = nodeKind(aMember->ResultValue());
        if (kind == K::None || readNode(aMember->ResultValue()).k != kind)
            return e;
        // (A plain member with a few arguments evaluates them ahead: see SharedMemberE.)
        const bool ahead = e->listRead == MemberE::ListRead::None && !e->arguments.empty() &&
                           e->arguments.size() <= SharedMemberE<K::Int>::kAhead;
        // The literals' text is part of what is looked up, so L.Values['k1'] and L.Values['k2'] do
        // not meet on one node. With arguments from the frame the key is empty, since each read
        // gives its own. A null answer leads to the plain e at the end.
        if (TraPropertyValue* shared = sharedMember(aMember, ahead, literalsOnly ? literals : QString())) {
            // The shared node already holds these same literals, so the evaluators built into e
            // are not needed and are discarded with it. List reads do not take this way, even with
            // a literal index.
            if (literalsOnly && e->listRead == MemberE::ListRead::None && aMember->ArgumentCount() > 0) {
                // Unpinning must leave aMember readable for the rest of this call: literalRead
                // still takes the line, the column and the last value from it.
                if (shared != aMember)
                    unpin(aMember);  // its statement's tree takes it
                switch (kind) {
                case K::Int:
                    return literalRead<K::Int>(shared, aMember);
                case K::Ext:
                    return literalRead<K::Ext>(shared, aMember);
                case K::Bool:
                    return literalRead<K::Bool>(shared, aMember);
                default:
                    return literalRead<K::Str>(shared, aMember);
                }
            }
            if (shared != aMember) {
                e->member = shared;
                unpin(aMember);  // its statement's tree takes it
                if (literalsOnly)
                    shareLiterals(*e, shared);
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

// Gives aRead the same String buffers as aShared's literal arguments. It needs aShared to have its
// argument trees still, which holds because memberExpression does not drop literal ones.
void Builder::shareLiterals(MemberE& aRead, TraPropertyValue* aShared) {
    // The shared node was found by the same literals: its String literals' texts serve this
    // read too (one text for all reads of L.Values['k1'], not one a statement).
    for (size_t i = 0; i < aRead.arguments.size() && int(i) < aShared->ArgumentCount(); ++i) {
        if (typeid(*aRead.arguments[i]) != typeid(StrConstE))
            continue;
        TraExpression* holder = nullptr;
        const TraValue* operand = LoneOperand(aShared->Arguments(int(i)), holder);
        if (operand && typeid(*operand) == typeid(TraStringValue)) {
            QString& own = static_cast<StrConstE&>(*aRead.arguments[i]).value;
            // Assigning an equal text is not idle: QString shares its buffer on assignment, so the
            // read's own copy is released and both use one. The comparison keeps the read's
            // meaning unchanged if the texts differ.
            if (own == static_cast<const TraStringValue*>(operand)->Value())
                own = static_cast<const TraStringValue*>(operand)->Value();
        }
    }
}

// Rebuilds a MemberE as the shared form for its kind. The move replaces the whole MemberE part, so
// whatever is particular to this read has to be set after it. Line and column come from aOwn,
// because the shared node may carry the place of another statement.
template <K Kind>
ExprPtr Builder::placed(std::unique_ptr<MemberE> aRead, TraPropertyValue* aOwn, bool aAhead) {
    auto e = std::make_unique<SharedMemberE<Kind>>();
    static_cast<MemberE&>(*e) = std::move(*aRead);
    e->line = aOwn->LineNo;
    e->column = aOwn->CharPos;
    e->argumentsAhead = aAhead;
    SharedMemberE<Kind>::take(e->last, aOwn->ResultValue());
    return e;
}

// Makes a read with no argument evaluators at all: the arguments are the literals aShared holds.
// The place and the first remembered value are those of aOwn, the node of the statement being
// built.
template <K Kind>
ExprPtr Builder::literalRead(TraPropertyValue* aShared, TraPropertyValue* aOwn) {
    auto e = std::make_unique<LiteralMemberE<Kind>>();
    e->member = aShared;
    e->line = aOwn->LineNo;
    e->column = aOwn->CharPos;
    SharedMemberE<Kind>::take(e->last, aOwn->ResultValue());
    return e;
}

// Double, Single and Currency are left out on purpose, as their width has to be handled:
// memberExpression admits them by their node's kind, and memberWrite asks handedWidth for them.
bool Builder::coveredKind(TraDataType aType) {
    return aType == TraDataType::daInteger || aType == TraDataType::daString || aType == TraDataType::daBoolean ||
           aType == TraDataType::daExtended;
}

// Pins the node first and then looks for one to share. There are three outcomes: no sharing, where
// aMember stays pinned and aShared is false; aMember is itself the shared node, where it stays
// pinned and aShared is true; or another node serves, where aMember is unpinned and must not be
// stored by the caller.
TraPropertyValue* Builder::memberNode(TraPropertyValue* aMember, bool& aShared) {
    pin(aMember);
    TraPropertyValue* shared = sharedMember(aMember, true);
    aShared = shared != nullptr;
    if (!shared)
        return aMember;
    if (shared != aMember)
        unpin(aMember);  // its statement's tree takes it
    return shared;
}

// Accepts an object reached directly: a class value node, or a bare reference to a variable that
// has no slot. A variable found in m_slotOf is refused, and so is an object reached through
// another member, as in Label2.Font.Name, where the owner of Name is itself a member.
bool Builder::ownerTaken(TraPropertyValue* aMember) const {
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

// Builds one evaluator for each argument, and sets the variable when the owner is a reference to
// one. The caller must have checked ownerTaken and the argument count. On false aInto may be
// partly filled, so callers discard it.
bool Builder::memberArguments(TraPropertyValue* aMember, MemberE& aInto) {
    TraValue* owner = aMember->OwnerNode();
    if (typeid(*owner) == typeid(TraExpression))
        aInto.variable = static_cast<TraVariableValue*>(static_cast<TraExpression*>(owner)->Value1());
    for (int i = 0; i < aMember->ArgumentCount(); ++i) {
        if (!aMember->Params(i)->IsReadOnly || nodeKind(aMember->Params(i)->Value()) == K::None)
            return false;
        ExprPtr argument = expression(aMember->Arguments(i), nullptr, true);
        // An argument that runs a script is refused here; callers then turn to a frame form, which
        // evaluates it at the moment the node asks for it.
        if (!argument || argument->callsScripts())
            return false;
        const std::type_info& kind = typeid(*argument);
        // Once one argument is not a constant this stays false, whatever follows it.
        aInto.literalArguments = aInto.literalArguments &&
                                 (kind == typeid(IntConstE) || kind == typeid(ExtConstE) ||
                                  kind == typeid(StrConstE) || kind == typeid(LiteralE<K::Bool>));
        aInto.arguments.push_back(std::move(argument));
    }
    return true;
}

std::unique_ptr<Stmt> Builder::memberCall(TraExpression* aStatement, TraPropertyValue* aMember) {
    if (std::unique_ptr<Stmt> list = listCallStatement(aStatement, aMember))
        return list;
    if (aMember->IsConstructor || aMember->ArgumentCount() != aMember->ParamCount() || !ownerTaken(aMember))
        return nullptr;
    auto call = std::make_unique<MemberE>();
    // The order matters: a var parameter is noticed before any argument is built, and
    // memberArguments runs only for members whose formals are all read-only.
    if (asksForArguments(aMember) || !memberArguments(aMember, *call)) {
        // A var parameter, or an argument running a script: given when the node asks.
        auto s = std::make_unique<MemberFrameCallS>();
        if (!frameArguments(aMember, s->arguments))
            return nullptr;
        s->line = aStatement->LineNo;
        s->column = aStatement->CharPos;
        s->memberLine = aMember->LineNo;
        s->memberColumn = aMember->CharPos;
        s->member = memberNode(aMember, s->shared);
        return s;
    }
    auto s = std::make_unique<MemberCallS>();
    s->line = aMember->LineNo;
    s->column = aMember->CharPos;
    s->statementLine = aStatement->LineNo;
    s->statementColumn = aStatement->CharPos;
    // The node is pinned or shared only after the arguments have been built, so a call that is
    // turned down above leaves the pins as they were.
    call->member = memberNode(aMember, s->shared);
    if (m_drops) {
        // The arguments run in the frame: their trees go (the member keeps empty ones).
        for (int i = 0; i < aMember->ArgumentCount(); ++i)
            drop(aMember->Arguments(i));
        m_hollowCalls->emplace_back(aMember, aMember->ArgumentCount());
    }
    s->call = std::move(call);
    if (!s->shared && !aMember->IsArray && aMember->ParamCount() == 0 && aMember->ArgumentCount() == 0 &&
        aMember->PropertyName.compare(QLatin1String("Free"), Qt::CaseInsensitive) == 0)
        if (TraVariableValue* variable = nodeObjectVariable(aMember->OwnerNode())) {
            auto free = std::make_unique<ObjectFreeS>();
            // Read from s before s is moved into general two lines below. The full call is kept
            // there, complete with its places, beside the shorter form for a variable's object.
            free->member = s->call->member;
            free->variable = variable;
            free->general = std::move(s);
            return free;
        }
    return s;
}

std::unique_ptr<Stmt> Builder::memberWrite(TraExpression* aStatement, TraPropertyValue* aMember) {
    if (std::unique_ptr<Stmt> chain = chainWrite(aStatement, aMember))
        return chain;
    if (std::unique_ptr<Stmt> list = listWrite(aStatement, aMember))
        return list;
    if (aMember->IsConstructor || aMember->ArgumentCount() != aMember->ParamCount() || !ownerTaken(aMember) ||
        nodeKind(aMember->ResultValue()) == K::None || !aStatement->Value2())
        return nullptr;
    // A Double, Single or Currency source goes to the property in a node of the class the
    // tree hands it (a String property shows a number in its node's width).
    W width = W::Ext;
    // For an Integer, String, Boolean or Extended source the width stays Ext. For a Currency
    // variable handedWidth gives the width of the variable's node, while arithmetic over such
    // values gives Ext. When no width can be told, the write is not built.
    if (!coveredKind(aStatement->Value2()->DataType())) {
        const TraDataType type = aStatement->Value2()->DataType();
        if (type != TraDataType::daDouble && type != TraDataType::daSingle && type != TraDataType::daCurrency)
            return nullptr;
        const std::optional<W> handed = handedWidth(aStatement->Value2());
        if (!handed)
            return nullptr;
        width = *handed;
    }
    auto s = std::make_unique<MemberWriteS>();
    s->width = width;
    bool pure = true;
    // Stops at the first index that is not pure. The indexes gathered so far are then dropped with
    // s, and memberFrameWrite builds all of them again, including those this loop did not reach.
    for (int i = 0; i < aMember->ArgumentCount() && pure; ++i) {
        if (!aMember->Params(i)->IsReadOnly || nodeKind(aMember->Params(i)->Value()) == K::None)
            return nullptr;
        ExprPtr index = expression(aMember->Arguments(i), nullptr, true);
        if (!index)
            return nullptr;
        pure = index->isPure();
        s->indexes.push_back(std::move(index));
    }
    if (!pure)
        return memberFrameWrite(aStatement, aMember, width);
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

// One var parameter is enough for true, since its argument needs a place to write back to and not
// just a value. A member without parameters gives false.
bool Builder::asksForArguments(TraPropertyValue* aMember) {
    for (int i = 0; i < aMember->ParamCount(); ++i)
        if (!aMember->Params(i)->IsReadOnly)
            return true;
    return false;
}

// On success nodeFrameArguments has already dropped the argument trees and noted the hollow call
// when dropping is on, so callers must not do it a second time. On false the list may be partly
// filled.
bool Builder::frameArguments(TraPropertyValue* aMember, FrameArgumentList& aInto) {
    // (Any formal: an argument the form does not carry is passed by its node.)
    return nodeFrameArguments(aMember, aInto);
}

// Reached from memberWrite once it has found an index that is not pure. The member's shape and
// aWidth were settled there and are not checked again.
std::unique_ptr<Stmt> Builder::memberFrameWrite(TraExpression* aStatement, TraPropertyValue* aMember, W aWidth) {
    auto s = std::make_unique<MemberFrameWriteS>();
    s->width = aWidth;
    if (!frameArguments(aMember, s->indexes))
        return nullptr;
    s->source = expression(aStatement->Value2(), aStatement, false);
    if (!s->source)
        return nullptr;
    s->line = aStatement->LineNo;
    s->column = aStatement->CharPos;
    s->memberLine = aMember->LineNo;
    s->memberColumn = aMember->CharPos;
    s->member = memberNode(aMember, s->shared);
    return s;
}

// Repeats the shape checks of memberExpression, so it can also be called without them, and adds
// that the result must be of a kind a Val carries. It does not pin the node itself.
ExprPtr Builder::memberFrameRead(TraPropertyValue* aMember) {
    if (aMember->IsConstructor || aMember->ArgumentCount() != aMember->ParamCount() || !ownerTaken(aMember) ||
        nodeKind(aMember->ResultValue()) == K::None)
        return nullptr;
    auto e = std::make_unique<MemberFrameE>();
    if (!frameArguments(aMember, e->arguments))
        return nullptr;
    // One argument running a script marks the whole read, so that callsScripts answers rightly for
    // an expression that contains it.
    for (size_t i = 0; i < e->arguments.count; ++i)
        e->scripts = e->scripts || e->arguments.items[i].expression->callsScripts();
    e->line = aMember->LineNo;
    e->column = aMember->CharPos;
    e->last = readNode(aMember->ResultValue());
    // Its own node (pinned by the caller) or one the form shares.
    e->member = aMember;
    if (TraPropertyValue* shared = sharedMember(aMember, true)) {
        e->shared = true;
        if (shared != aMember) {
            e->member = shared;
            unpin(aMember);  // its statement's tree takes it
        }
    }
    // objectListAdd stores aMember as its node, so it is tried only when the read keeps that node
    // for itself.
    if (!e->shared)
        return objectListAdd(aMember, std::move(e));
    return e;
}

// Finds the variable behind a node, bare or inside one plain reference, when it holds an unnamed
// object. Slot variables, those with a result value and those whose object has a name give null,
// as does a null node.
TraVariableValue* Builder::nodeObjectVariable(TraValue* aNode) {
    if (aNode && typeid(*aNode) == typeid(TraExpression)) {
        auto* reference = static_cast<TraExpression*>(aNode);
        if (reference->Operator != TraTokenType::ttUnknown || reference->Value2())
            return nullptr;
        aNode = reference->Value1();
    }
    if (!aNode || typeid(*aNode) != typeid(TraVariableValue))
        return nullptr;
    auto* variable = static_cast<TraVariableValue*>(aNode);
    TraValue* node = variable->Value();
    if (m_slotOf.count(variable) || variable->ResultValue() || !node || typeid(*node) != typeid(TraClassValue) ||
        !static_cast<TraClassValue*>(node)->ObjectName().isEmpty())
        return nullptr;
    return variable;
}

// Recognises L.Add(X) by its shape: the name in any case, one argument, an Integer result, and
// object variables on both sides. L.Add('x') fails at the argument, a literal being no variable.
// When nothing matches, aGeneral comes back untouched; on a match it is kept inside the new
// evaluator.
ExprPtr Builder::objectListAdd(TraPropertyValue* aMember, std::unique_ptr<MemberFrameE> aGeneral) {
    if (aMember->IsArray || aMember->ParamCount() != 1 || aMember->ArgumentCount() != 1 ||
        aMember->PropertyName.compare(QLatin1String("Add"), Qt::CaseInsensitive) != 0 || !aMember->ResultValue() ||
        typeid(*aMember->ResultValue()) != typeid(TraIntegerValue))
        return aGeneral;
    TraExpression* holder = nullptr;
    TraVariableValue* list = nodeObjectVariable(aMember->OwnerNode());
    TraVariableValue* argument = nodeObjectVariable(const_cast<TraValue*>(LoneOperand(aMember->Arguments(0), holder)));
    if (!list || !argument)
        return aGeneral;
    auto e = std::make_unique<ObjectListAddE>();
    e->member = aMember;
    e->list = list;
    e->argument = argument;
    e->general = std::move(aGeneral);
    return e;
}

// Needs an owner that ownerTaken accepted, because the operand is cast without a check. A class
// value as owner gives null. The variable qualifies when the object node it holds has TStrings or
// a class derived from it.
TraVariableValue* Builder::listVariable(TraValue* aOwner) {
    if (typeid(*aOwner) != typeid(TraExpression))
        return nullptr;
    auto* variable = static_cast<TraVariableValue*>(static_cast<TraExpression*>(aOwner)->Value1());
    TraValue* holder = variable->Value();
    if (!holder || typeid(*holder) != typeid(TraClassValue))
        return nullptr;
    const TClass cls = static_cast<TraClassValue*>(holder)->ClassRef;
    return cls && cls->inherits(&TStrings::staticMetaObject) ? variable : nullptr;
}

// Sorts members by node class, result class and name only; the owner is not looked at, which is
// why memberExpression asks listVariable before it builds an item read. An empty name counts as
// Strings does.
MemberE::ListRead Builder::listRead(TraPropertyValue* aMember) {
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
    // Count and Sorted must be plain property nodes of exactly this class, without arguments. The
    // result class is checked too, so a member named Count that gives a String is an ordinary
    // read.
    if (member != typeid(TraPropertyValue) || aMember->ArgumentCount() != 0)
        return MemberE::ListRead::None;
    if (kind == typeid(TraIntegerValue) && name.compare(QLatin1String("Count"), Qt::CaseInsensitive) == 0)
        return MemberE::ListRead::Count;
    if (kind == typeid(TraBooleanValue) && name.compare(QLatin1String("Sorted"), Qt::CaseInsensitive) == 0)
        return MemberE::ListRead::Sorted;
    return MemberE::ListRead::None;
}

// Returns the stored copy of an equal text, so that repeated texts use one QString buffer. Texts
// longer than kSharedTextLength are returned as they are and not stored.
QString Builder::sharedText(const QString& aText) {
    if (aText.size() > kSharedTextLength)
        return aText;
    const auto found = m_texts.constFind(aText);
    if (found != m_texts.constEnd())
        return *found;
    // Once the set is full no text is added, but those already in it are still found and shared.
    if (m_texts.size() < kSharedTexts)
        m_texts.insert(aText);
    return aText;
}

}  // namespace slotbuild
}  // namespace script
