// The script's own side of objects: the handles scripts hold objects by, a node's object and
// static class, casts to simple types, and a member chain compiled after its operand.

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
#include <QPointer>

namespace script {

namespace {

// Maps objects to numbers and back. The raw pointers in numbers serve only as keys and are not
// followed, since the object may be gone; the QPointer in objects turns null when its object is
// destroyed. Counting starts at 1 because 0 stands for no object.
struct HandleTable {
    QHash<QObject*, qint32> numbers;
    QHash<qint32, QPointer<QObject>> objects;
    qint32 next = 1;
};

// One table for the whole program, made on first use, so a number given out in one place can be
// resolved in another.
HandleTable& handles() {
    static HandleTable table;
    return table;
}

}  // namespace

// An object keeps its number while it lives: the first one asked for gets 1, the next 2, and
// asking for the first again gives 1.
qint32 ObjectHandle(QObject* aObject) {
    if (!aObject)
        return 0;
    HandleTable& t = handles();
    auto it = t.numbers.find(aObject);
    // An address reused by a new object after the old one was freed gets a new number.
    if (it != t.numbers.end() && t.objects.value(*it).data() == aObject)
        return *it;
    const qint32 number = t.next++;
    // For a reused address this overwrites the old number. The old entry in objects stays behind
    // with a null pointer, so a handle to the freed object gives null and not the new object.
    t.numbers.insert(aObject, number);
    t.objects.insert(number, QPointer<QObject>(aObject));
    return number;
}

QObject* ObjectOfHandle(qint64 aHandle) {
    // The range is checked before narrowing: 4294967297 cut to 32 bits would be 1 and name an
    // unrelated object. A number never given out finds no entry and also gives null.
    if (aHandle <= 0 || aHandle > std::numeric_limits<qint32>::max())
        return nullptr;
    return handles().objects.value(qint32(aHandle)).data();
}

void AdoptMadeObject(QObject* aObject) { raAdoptMadeObject(aObject); }

bool IsMadeObject(const QObject* aObject) { return raIsMadeObject(aObject); }

void FreeMadeObjects() { raFreeMadeObjects(); }

void FreeObject(QObject* aObject) {
    try {
        // Only a refusal is turned into a script run error, with its message kept; other
        // exceptions pass through unchanged.
        raFreeObject(aObject);
    } catch (const ETraFreeRefused& e) {
        throw EScriptRunError(e.Message());
    }
}

QObject* ObjectOfNode(TraValue* aNode) {
    // Starts as null, so a node for which the resolver sets nothing yields no object.
    QObject* object = nullptr;
    TraObjectResolver::GetObjectOf(aNode, object);
    return object;
}

// The result belongs to the throw-away bin; the caller gets a plain pointer and must not delete
// it. Null is returned when no value node can be made for the type or when there is no operand.
TraValue* CastToSimpleType(TraDataType aType, TraValue* aValue) {
    std::unique_ptr<TraValue> target;
    if (!CreateValueOfType(aType, target) || !aValue)
        return nullptr;
    TraValue* node = aValue;
    // A variable is replaced by the value it holds, because the type tests below look at the node
    // itself and would not recognise an object inside a variable.
    if (auto* v = dynamic_cast<TraVariableValue*>(node))
        node = v->Value();
    TraValue* read = node ? node->Evaluate() : nullptr;
    // A Char and an Integer are ordinals: a cast between them keeps the number (Integer('A')
    // is 65, Char(65) is 'A'), where converting would read no number from a letter.
    const auto* text = dynamic_cast<TraStringValue*>(read);
    // Set for a Char, or for a string of exactly one code point: 'A' gives 65, while 'AB' leaves
    // it empty and goes to ConvertFrom. Counting in UCS-4 lets a character stored as a surrogate
    // pair count as one.
    std::optional<char32_t> letter;
    if (auto* c = dynamic_cast<TraCharValue*>(read))
        letter = c->Value();
    else if (text && text->Value().toUcs4().size() == 1)
        letter = reading::firstCodePoint(text->Value());
    if (aType == TraDataType::daInteger && dynamic_cast<TraObjectResolver*>(node)) {
        // Objects are tested before letters and numbers. The integer is the object's handle, which
        // ObjectOfHandle turns back into the object; no object gives 0.
        static_cast<TraIntegerValue*>(target.get())->SetValue(ObjectHandle(ObjectOfNode(node)));
    } else if (aType == TraDataType::daVariant && dynamic_cast<TraObjectResolver*>(node)) {
        static_cast<TraVariantValue*>(target.get())->SetValue(QVariant::fromValue(ObjectRef{ObjectOfNode(node)}));
    } else if (aType == TraDataType::daInteger && letter) {
        static_cast<TraIntegerValue*>(target.get())->SetValue(qint32(*letter));
    } else if (auto* number = dynamic_cast<TraIntegerValue*>(read); aType == TraDataType::daChar && number) {
        // A number that is no letter keeps its low byte, as a one-byte Char would.
        const qint32 code = number->Value();
        // Valid code points end at 0x10FFFF and leave out the surrogates 0xD800 to 0xDFFF. So 65
        // becomes 'A' and 300 stays 300, but -1 becomes 255 and 0xD841 becomes 0x41, again 'A'.
        const bool letterCode = code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        static_cast<TraCharValue*>(target.get())->SetValue(char32_t(letterCode ? code : code & 0xFF));
    } else {
        target->ConvertFrom(node);
    }
    // Taken before the move, which leaves target empty.
    TraValue* raw = target.get();
    GetThrowAwayBin().Add(std::move(target));
    return raw;
}

// Finds the class known at compile time by walking through wrapping nodes until one names a class.
// Null means that none is known; a null node ends there too, as every cast on it fails.
TClass StaticClassOf(TraValue* aNode) {
    if (auto* variable = dynamic_cast<TraVariableValue*>(aNode))
        aNode = variable->Value();
    if (auto* e = dynamic_cast<TraExpression*>(aNode)) {
        // An expression without an operator only wraps its operand and has that operand's class.
        // With an operator no class is derived.
        if (e->Operator == TraTokenType::ttUnknown)
            return StaticClassOf(e->Value1());
        return nullptr;
    }
    if (auto* p = dynamic_cast<TraPropertyValue*>(aNode)) {
        // A constructor call has the class it creates; other members have the class of their
        // result value.
        if (p->IsConstructor)
            return p->ClassType;
        return StaticClassOf(p->ResultValue());
    }
    if (auto* call = dynamic_cast<TraProgramCallValue*>(aNode))
        return StaticClassOf(call->ResultValue());
    if (auto* c = dynamic_cast<TraClassValue*>(aNode)) {
        // The declared class goes before the class of the object currently held.
        if (c->ClassRef)
            return c->ClassRef;
        if (QObject* o = c->GetObject())
            return o->metaObject();
    }
    return nullptr;
}

namespace {

/// A class name token: the class node it stands for, or null.
TraClassValue* classNode(TraValue* aNode) {
    auto* c = dynamic_cast<TraClassValue*>(aNode);
    // A cast, or a class value with an object name, stands for an object and not for the class, so
    // a parenthesis after it is not read as a cast.
    if (!c || dynamic_cast<TraCastValue*>(aNode) || !c->ObjectName().isEmpty())
        return nullptr;
    if (!c->ClassRef && c->SimpleTypeCast == TraDataType::daUnknown)
        return nullptr;
    return c;
}

}  // namespace

// Each round reads one token and wraps the operand so far in a new node, so in A.B.C the node of C
// owns B, which owns A. The chain ends at the first token that cannot extend it. The caller must
// pass the operand's last token in aLast and gets back the chain's last one. After a syntax error
// some node is still returned, so HasErrors has to be checked.
FoundValue CompileMemberChain(TraProgram& aProgram, FoundValue aOperand, TraToken*& aLast) {
    while (!aProgram.HasErrors()) {
        TraToken* token = aProgram.NextToken();
        if (!token)
            return aOperand;
        const TraTokenType kind = token->TokenType;
        TraClassValue* cls = classNode(aOperand.node);
        if (kind == TraTokenType::ttLParen && cls && aOperand.owned) {
            // A cast: C(X) or Integer(X). A simple type's operand may be a literal or any
            // expression (Char(65), Integer('A'), Integer(-K)); an error names the kinds of a
            // class cast's operand.
            TraToken* first = aProgram.NextToken();
            const TraTokenTypes valueStarters{TraTokenType::ttNumber, TraTokenType::ttString, TraTokenType::ttLParen,
                                              TraTokenType::ttMinus,  TraTokenType::ttPlus,   TraTokenType::ttNot};
            // Only casts to a simple type may start with a value: in Integer(-K) the minus passes
            // here, while a class cast starting with a minus goes on to the check for an
            // identifier or type.
            const bool valueStart =
                first && cls->SimpleTypeCast != TraDataType::daUnknown && valueStarters.Contains(first->TokenType);
            if (!valueStart && (aProgram.CheckToken(first, token, kExpectedToken,
                                                    TraTokenTypes{TraTokenType::ttIdentifier, TraTokenType::ttType}) ||
                                !first))
                return aOperand;
            auto inner = std::make_unique<TraExpression>();
            inner->AllowAssignment = false;
            // The expression ends at the closing parenthesis, which is then read and checked here.
            inner->EndTokens = TraTokenTypes{TraTokenType::ttRParen};
            inner->Compile(aProgram, first);
            if (aProgram.HasErrors())
                return aOperand;
            TraToken* close = aProgram.NextToken();
            if (aProgram.CheckToken(close, first, kMissingRightParen, TraTokenTypes{TraTokenType::ttRParen}) || !close)
                return aOperand;
            auto cast = std::make_unique<TraCastValue>();
            // cls points to the operand's own node, which is released when aOperand is assigned
            // below, so its fields are copied first.
            cast->ClassRef = cls->ClassRef;
            cast->SimpleTypeCast = cls->SimpleTypeCast;
            cast->SetPosition(token);
            cast->SetOperand(std::move(inner));
            aLast = close;
            aOperand = FoundValue::Owned(std::move(cast));
            continue;
        }
        if (kind == TraTokenType::ttAs) {
            TraToken* type = aProgram.NextToken();
            if (aProgram.CheckToken(type, token, kExpectedToken,
                                    TraTokenTypes{TraTokenType::ttIdentifier, TraTokenType::ttType}) ||
                !type)
                return aOperand;
            TClass target = raGetClass(type->Text());
            if (!target) {
                aProgram.AddSyntaxError(type, {}, kNotTypeIdentifier);
                return aOperand;
            }
            auto cast = std::make_unique<TraCastValue>();
            cast->ClassRef = target;
            cast->SetPosition(token);
            auto operand = std::make_unique<TraExpression>();
            operand->AllowAssignment = false;
            // aLast still marks the end of the operand here; it moves on to the type name only
            // after this.
            operand->SetPosition(aLast);
            operand->SetValue1(std::move(aOperand));
            cast->SetOperand(std::move(operand));
            aLast = type;
            aOperand = FoundValue::Owned(std::move(cast));
            continue;
        }
        if (kind == TraTokenType::ttPeriod || kind == TraTokenType::ttLBracket) {
            // The owner is sought in steps: the static class, then the class named by the operand,
            // then plain QObject for a node that resolves to an object of unknown class. With no
            // owner, no member is created and the error speaks of "an object".
            TClass owner = StaticClassOf(aOperand.node);
            if (!owner && cls)
                owner = cls->ClassRef;
            if (!owner && dynamic_cast<TraObjectResolver*>(aOperand.node))
                owner = &QObject::staticMetaObject;
            TraToken* name = token;
            QString memberName;
            if (kind == TraTokenType::ttPeriod) {
                name = aProgram.NextToken();
                if (aProgram.CheckToken(name, token, kExpectedToken,
                                        TraTokenTypes{TraTokenType::ttIdentifier, TraTokenType::ttType}) ||
                    !name)
                    return aOperand;
                memberName = name->Text();
            }
            std::unique_ptr<TraPropertyValue> member =
                owner ? raGetClassManager().CreateMemberNode(owner, memberName) : nullptr;
            if (!member) {
                if (kind == TraTokenType::ttLBracket)
                    aProgram.AddSyntaxError(name, TraTokenTypes{TraTokenType::ttPeriod}, kExpectedToken);
                else
                    aProgram.AddSyntaxError(name, QStringLiteral("a member of %1")
                                                      .arg(owner ? raClassName(owner)
                                                                 : QStringLiteral("an object")));
                return aOperand;
            }
            if (kind == TraTokenType::ttLBracket) {
                // Together the three calls go back one token, so that Compile reads the bracket
                // again. The extra step back and forth only fetches the token before the bracket
                // as the member's position.
                aProgram.PreviousToken();  // the bracket opens the argument list
                name = aProgram.PreviousToken();
                aProgram.NextToken();
            }
            member->SetPosition(name);
            if (aOperand.owned) {
                member->SetOwnerNode(std::move(aOperand.owned));
            } else if (aOperand.node) {
                // A variable (or another node owned elsewhere): reached through a reference.
                auto reference = std::make_unique<TraExpression>();
                reference->AllowAssignment = false;
                reference->SetValue1(FoundValue::Reference(aOperand.node));
                member->SetOwnerNode(std::move(reference));
            }
            member->Compile(aProgram, name);
            // The operand has already been moved into the member, so on an error the member is
            // what is left to return.
            if (aProgram.HasErrors())
                return FoundValue::Owned(std::move(member));
            // Stepping back and forward leaves the position unchanged and picks up the last token
            // the member consumed.
            aLast = aProgram.PreviousToken();
            aProgram.NextToken();
            aOperand = FoundValue::Owned(std::move(member));
            continue;
        }
        // The token does not belong to the chain and is put back for the caller to read.
        aProgram.PreviousToken();
        return aOperand;
    }
    return aOperand;
}

}  // namespace script
