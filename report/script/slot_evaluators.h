#pragma once

// The evaluators of the slot form that call and reach objects: calls of programs, members,
// string lists, case statements and parts run on the tree; with the expressions and
// statements they build on and the calls of built-in routines (slot_builtins.h; see
// slot_form.h).

#include "report/script/slot_builtins.h"
#include "report/script/slot_statements.h"
#include "report/script/stack_room.h"

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

// Flattening (a function's whole call tree inlined) for an evaluator where it is measured to
// pay: only a chain root's object (ChainRoot::object), a small tree called out of line. The
// hot evaluators mark the few callees on their path always_inline instead (a chain's reach
// and its guards' reads, the member's read and write through its access, a number source's
// steps), which runs the same instructions a pass within a percent or two, while flattened
// they made functions of up to a megabyte and the chains' builder took ten minutes to compile.
// Instrumented builds (the sanitizers, the fuzzers) leave it out: inlining changes no result,
// and under the instrumentation flattened trees take most of an hour to compile.
#ifdef DOSSARA_INSTRUMENTED
#define DOSSARA_FLATTEN
#else
#define DOSSARA_FLATTEN [[gnu::flatten]]
#endif

namespace script {

namespace slot {

/// A call of a program of the code module.
struct ProgramCallE final : Expr {
    Val eval(Val* f) override {
        Val result;
        if (numberArguments) {
            Number numbers[SlotProgram::kDirectParameters];
            if (SlotProgram* form = directArguments(f, numbers)) {
                K kind = K::None;
                qint32 other = 0;
                const long double x = runDirect(*form, numbers, kind, other);
                return directValue(kind, x, other);
            }
            if (numberCall(f, result))
                return result;
        }
        if (objectArguments && objectCall(f, &result, nullptr, nullptr) != Taken::No)
            return result;
        runCall(f, result, nullptr);
        return result;
    }
    bool evalInt(Val* f, qint32& aOut, LazyVal& aOther) override {
        if (integerArguments && integerCall(f, aOut))
            return true;
        if (objectArguments) {
            // (aOther made only when the result may come as a value: see objectCall.)
            if (const Taken taken = objectCall(f, nullptr, &aOut, &aOther); taken != Taken::No) {
                if (taken == Taken::Delivered)
                    return true;
                const Val& other = aOther.get();
                aOut = other.i;
                return other.k == K::Int;
            }
        }
        if (numberArguments) {
            Number numbers[SlotProgram::kDirectParameters];
            if (SlotProgram* form = directArguments(f, numbers)) {
                K kind = K::None;
                const long double x = runDirect(*form, numbers, kind, aOut);
                if (kind == K::Int)
                    return true;
                aOther.get() = directValue(kind, x, aOut);
                return false;
            }
        }
        Val& other = aOther.get();
        if (numberArguments && numberCall(f, other)) {
            aOut = other.i;
            return other.k == K::Int;
        }
        if (runCall(f, other, &aOut))
            return true;
        aOut = other.i;
        return other.k == K::Int;
    }
    long double evalNum(Val* f, bool& aNumber, LazyVal& aOther) override {
        if (numberArguments) {
            Number numbers[SlotProgram::kDirectParameters];
            if (SlotProgram* form = directArguments(f, numbers)) {
                K kind = K::None;
                qint32 other = 0;
                const long double x = runDirect(*form, numbers, kind, other);
                aNumber = kind == K::Ext;
                if (!aNumber)
                    aOther.get() = directValue(kind, x, other);
                return x;
            }
        }
        Val& other = aOther.get();
        other = eval(f);
        aNumber = other.k == K::Ext;
        return aNumber ? other.x : 0;
    }
    /// The direct way of a number function: a callee of at most four Integer, Double or
    /// Extended value parameters and of Integer, number and Boolean slots only
    /// (SlotProgram::numbersDirect), every argument without effects and at hand as a number
    /// its parameter takes as it is (an Integer for an Integer parameter, a number in a
    /// Double's range for a Double one, a finite number for an Extended one: what the formal
    /// would hold). The numbers go straight into the callee's frame and the result comes back
    /// as a number: the call's formals are not used, so a call through this node begun while
    /// another passes its arguments leaves that one's formals as they are.
    /// directArguments gives the callee's form with the arguments' numbers in aNumbers, or
    /// null before anything ran, when another way must take the call; runDirect then runs it.
    [[gnu::always_inline]] SlotProgram* directArguments(Val* f, Number* aNumbers) {
        TraProgram* program = call->ProgramObject();
        if (!program)
            return nullptr;
        SlotProgram* form = program->SlotForm();
        const size_t n = arguments.size();
        if (!form || !form->numbersDirect || form->paramSlots.size() != n ||
            CallDepth() >= TraOrvelProgramCallValue::kMaxCallDepth || StackRoomLow())
            return nullptr;
        for (size_t i = 0; i < n; ++i) {
            switch (form->passes[i]) {
            case Pass::Int:
                if (!arguments.pureInt(i, f, aNumbers[i].i))
                    return nullptr;
                break;
            case Pass::Dbl: {
                // (NaN fails the comparison; past a Double's range the formal's way fails)
                const long double x = arguments.num(i, f);
                if (!(std::fabs(x) <= static_cast<long double>(std::numeric_limits<double>::max())))
                    return nullptr;
                aNumbers[i].d = static_cast<double>(x);
                break;
            }
            case Pass::Ext: {
                const long double x = arguments.num(i, f);
                if (!std::isfinite(x))
                    return nullptr;
                aNumbers[i].x = x;
                break;
            }
            case Pass::Chr: {
                char32_t code = 0;
                if (!arguments.pureChar(i, f, code))
                    return nullptr;
                aNumbers[i].i = qint32(code);
                break;
            }
            case Pass::Day: {
                const long double days = arguments.pureDays(i, f);
                if (std::isnan(days))
                    return nullptr;
                aNumbers[i].x = days;
                break;
            }
            }
        }
        return form;
    }
    [[gnu::always_inline]] long double runDirect(SlotProgram& aForm, const Number* aNumbers, K& aKind, qint32& aInt) {
        try {
            CheckCancelAtCall(line, column);
            DepthGuard depth;
            return aForm.invokeDirect(aNumbers, aKind, aInt);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    /// The direct way's result as a value.
    static Val directValue(K aKind, long double aNumber, qint32 aInt) {
        if (aKind == K::Ext)
            return Val::Ext(aNumber);
        if (aKind == K::Int)
            return Val::Int(aInt);
        if (aKind == K::Bool)
            return Val::Bool(aInt != 0);
        if (aKind == K::Chr)
            return Val::Chr(char32_t(aInt));
        return {};
    }
    /// The short way of a number function: a callee of Integer and number value parameters
    /// and of Integer, number and Boolean slots only (SlotProgram::numbersOnly), at most
    /// kInlineArguments arguments. The arguments go into the call's formals as the general
    /// way passes them (converted, failures as there), the callee's frame takes them from
    /// there without the general way's node frame and string handling. False before anything
    /// ran, when the general way must take the call.
    [[gnu::always_inline]] bool numberCall(Val* f, Val& aResult) {
        TraProgram* program = call->ProgramObject();
        if (!program || program->ProgramType != TraTokenType::ttFunction)
            return false;
        SlotProgram* form = program->SlotForm();
        const size_t n = arguments.size();
        if (!form || !form->numbersOnly || form->paramSlots.size() != n || n > kInlineArguments ||
            form->resultSlot < 0 || CallDepth() >= TraOrvelProgramCallValue::kMaxCallDepth || StackRoomLow() || call->Passing())
            return false;
        try {
            std::optional<TraProgramCallValue::PassingArguments> passing(std::in_place, *call);
            for (size_t i = 0; i < n; ++i) {
                TraValue* formal = call->Params(int(i))->Value();
                qint32 number = 0;
                if (TraIntegerValue* integer = arguments.integerFormal(*call, i);
                    integer && arguments.pureInt(i, f, number)) {
                    integer->SetValue(number);
                    continue;
                }
                if (formal->ValueTag() == TraValue::Tag::Double) {
                    // A pure number argument without a Val (NaN: none now, the general way).
                    if (const long double x = arguments.num(i, f); !std::isnan(x)) {
                        if (std::fabs(x) > static_cast<long double>(std::numeric_limits<double>::max()))
                            fail("Floating point overflow");  // as the Double formal's conversion
                        static_cast<TraDoubleValue*>(formal)->SetValue(static_cast<double>(x));
                        continue;
                    }
                }
                storeNode(formal, arguments.eval(i, f));
            }
            passing.reset();
            CheckCancelAtCall(line, column);
            DepthGuard depth;
            form->invokeNumbers(*call, &aResult);
            return true;
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    /// The short way of an Integer function: a callee of Integer value parameters and slots
    /// only (SlotProgram::integersOnly), every argument an Integer now, an Integer result. False before anything ran (the arguments read so far
    /// are pure), when the general way must take the call.
    [[gnu::always_inline]] bool integerCall(Val* f, qint32& aOut) {
        TraProgram* program = call->ProgramObject();
        if (!program || program->ProgramType != TraTokenType::ttFunction)
            return false;
        SlotProgram* form = program->SlotForm();
        const size_t n = arguments.size();
        if (!form || !form->integersOnly || form->paramSlots.size() != n || form->resultSlot < 0 ||
            form->kinds[size_t(form->resultSlot)] != K::Int || CallDepth() >= TraOrvelProgramCallValue::kMaxCallDepth ||
            StackRoomLow() || call->Passing())
            return false;
        qint32 integers[kInlineArguments];
        for (size_t i = 0; i < n; ++i)
            if (!arguments.pureInt(i, f, integers[i]))
                return false;
        for (size_t i = 0; i < n; ++i)  // (each formal an Integer node: integerArguments)
            static_cast<TraIntegerValue*>(call->Params(int(i))->Value())->SetValue(integers[i]);  // as the general way leaves them
        try {
            CheckCancelAtCall(line, column);
            DepthGuard depth;
            form->invokeIntegers(*call, nullptr, integers, &aOut);  // gives the Integer result
            return true;
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    /// What a short way did: not taken (nothing ran), or the call ran, its Integer result
    /// delivered or its result in the Val given.
    enum class Taken : unsigned char { No, Delivered, InResult };
    /// The short way of a call of a routine whose only kept nodes are its object parameters
    /// (SlotProgram::objectsOnly: a handler's Sender): each argument an object passed into an
    /// object formal or an Integer at hand for an Integer formal (objectArguments). What
    /// runCall does for such a call, without its general argument loop and way choice: the
    /// Integers read first (they have no effects), then every argument goes into its formal
    /// in order while the call passes its arguments, the callee runs by invokeObjects.
    /// Taken::No before anything ran, when runCall must take the call.
    /// The result goes into *aResult, or (aResult null) into aLazy's value, made only when
    /// the callee may give one: a callee whose Result is an Integer slot (intResult) gives it
    /// into *aInt when that is given, and the value is never made. aOrdinal (a caller taking
    /// an enumerated Result's ordinal, see ordinalCall): Delivered when the ordinal is there;
    /// a callee giving its enumerated Result to the call's node takes this way only then.
    [[gnu::always_inline]] Taken objectCall(Val* f, Val* aResult, qint32* aInt, LazyVal* aLazy,
                                            qint32* aOrdinal = nullptr) {
        TraProgram* program = call->ProgramObject();
        if (!program)
            return Taken::No;
        SlotProgram* form = program->SlotForm();
        const size_t n = arguments.size();
        // (An enumerated Result goes into the call's node, which runCall reads, unless the
        // caller takes its ordinal.)
        if (!form || !form->objectsOnly || (form->resultInNode && !aOrdinal) || form->paramSlots.size() != n ||
            CallDepth() >= TraOrvelProgramCallValue::kMaxCallDepth || StackRoomLow() || call->Passing())
            return Taken::No;
        qint32 integers[kInlineArguments] = {};
        const quint16 intoIntegers = arguments.integerBits();  // (n is at most kInlineArguments)
        // (Only the arguments going into Integer formals, then only those of the other
        // parameters with a slot, visited: neither check has effects, so their order is not
        // seen.)
        for (quint16 bits = intoIntegers; bits; bits &= quint16(bits - 1)) {
            const size_t i = size_t(std::countr_zero(bits));
            if (!arguments.pureInt(i, f, integers[i]))
                return Taken::No;
        }
        const quint16 intoOrdinals = form->slotParameterBits & quint16(~intoIntegers);
        // (A parameter with a slot takes an Integer here, or an enumerated one (its slot's
        // node enumerated: enumParameterBits, the nodes' kinds as built) its ordinal from the
        // formal's node, which takes the argument's node.)
        if (intoOrdinals & quint16(~form->enumParameterBits))
            return Taken::No;
        for (quint16 bits = intoOrdinals; bits; bits &= quint16(bits - 1)) {
            const size_t i = size_t(std::countr_zero(bits));
            if (call->Params(int(i))->Value()->ValueTag() != TraValue::Tag::Enum)
                return Taken::No;
        }
        const bool function = program->ProgramType == TraTokenType::ttFunction;
        bool delivered = false;
        try {
            {
                TraProgramCallValue::PassingArguments passing(*call);
                for (size_t i = 0; i < n; ++i) {
                    TraValue* formal = call->Params(int(i))->Value();
                    if (intoIntegers >> i & 1) {
                        static_cast<TraIntegerValue*>(formal)->SetValue(integers[i]);
                    } else {
                        arguments.pass(i, f, formal);
                        if (intoOrdinals >> i & 1)
                            integers[i] = static_cast<TraEnumValue*>(formal)->Ord();
                    }
                }
            }
            CheckCancelAtCall(line, column);
            DepthGuard depth;
            // (A procedure's call writes no result: none made for it here, see statement.)
            if (!aResult && !(aInt && form->intResult) && function)
                aResult = &aLazy->get();
            // (Every parameter with a slot is an Integer or an enumerated value here, its
            // number or ordinal in integers. No value to give into: the Integer result
            // delivered, see intResult.)
            // (A routine keeping its Sender, none of its runs under way: its way chosen when
            // built, see invokeKept.)
            delivered = form->keptCall && !form->active
                            ? form->invokeKept(*call, aResult, integers, function ? aInt : nullptr,
                                               function ? aOrdinal : nullptr)
                            : form->invokeObjects(*call, aResult, integers, function ? aInt : nullptr,
                                                  function ? aOrdinal : nullptr);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
        if (delivered)
            return Taken::Delivered;
        // (A procedure's call writes no result: one given that holds none already, as a value
        // just made, is left as it is; one not given is made by a caller reading it.)
        if (!function && aResult && (aResult->k != K::None || !aResult->s.isNull()))
            *aResult = Val{};
        return Taken::InResult;
    }
    /// The call run as a statement (its value, if any, dropped): what eval runs, the short
    /// way of object arguments taken without a value made for a procedure's call.
    void statement(Val* f) {
        if (objectArguments) {
            LazyVal dropped;
            if (objectCall(f, nullptr, nullptr, &dropped) != Taken::No)
                return;
        }
        (void)eval(f);
    }
    /// The most arguments of a call that takes the short way.
    static constexpr size_t kInlineArguments = 4;
    /// Runs the call; the result into aResult, or (true) into *aInt when the callee gives
    /// an Integer slot and aInt is given. aNode (a callee run on its tree, whose result the
    /// form does not carry: a Char, a Variant): the result node's copy in the throw-away
    /// bin instead, as the tree's call gives it; aLend: the call's result node itself, for a
    /// caller that reads it before anything else runs (an assignment of the call). aOrdinal:
    /// a function's enumerated Result kept in its form's slot goes there too (true; see
    /// ordinalCall), never into aInt.
    bool runCall(Val* f, Val& result, qint32* aInt, TraValue** aNode = nullptr, bool aLend = false,
                 qint32* aOrdinal = nullptr) {
        bool inForm = false;
        bool delivered = false;
        // A call begun while another one through the same node passes its arguments (an
        // argument called a program that runs this call again) puts that call's formals back.
        std::optional<TraProgramCallValue::HeldValues> held;
        if (call->Passing())
            held.emplace(*call);
        try {
            if (TraProgram* program = call->ProgramObject()) {
                if (CallDepth() >= TraOrvelProgramCallValue::kMaxCallDepth || StackRoomLow())
                    throw EScriptRunError(QStringLiteral("Too many nested calls (more than %1)")
                                              .arg(TraOrvelProgramCallValue::kMaxCallDepth));
                std::optional<TraProgramCallValue::PassingArguments> passing(std::in_place, *call);
                constexpr size_t kInline = 4;
                qint32 integers[kInline];
                const size_t n = arguments.size();
                bool allIntegers = n <= kInline;
                for (size_t i = 0; i < n; ++i) {
                    TraIntegerValue* integer = arguments.integerFormal(*call, i);
                    qint32 number = 0;
                    if (integer && arguments.pureInt(i, f, number)) {
                        integer->SetValue(number);
                        if (i < kInline)
                            integers[i] = number;
                        continue;
                    }
                    allIntegers = false;
                    if (!integer) {
                        arguments.pass(i, f, call->Params(int(i))->Value());
                        continue;
                    }
                    const Val v = arguments.eval(i, f);
                    if (v.k == K::Int)
                        integer->SetValue(v.i);
                    else
                        storeNode(integer, v);
                }
                passing.reset();
                CheckCancelAtCall(line, column);
                DepthGuard depth;
                SlotProgram* form = program->SlotForm();
                if (form && form->integersOnly && allIntegers && n == form->paramSlots.size()) {
                    // The short way: Integers only.
                    delivered = form->invokeIntegers(*call, &result, integers,
                                                     program->ProgramType == TraTokenType::ttFunction ? aInt : nullptr);
                    inForm = true;
                } else if (form && form->objectsOnly) {
                    // Object parameters kept in their nodes, Integers otherwise (a handler's Sender).
                    const bool function = program->ProgramType == TraTokenType::ttFunction;
                    delivered = form->invokeObjects(*call, &result, allIntegers ? integers : nullptr,
                                                    function ? aInt : nullptr, function ? aOrdinal : nullptr);
                    inForm = !form->resultInNode;  // (an enumerated Result is in the call's node)
                } else if (form) {
                    const bool function = program->ProgramType == TraTokenType::ttFunction;
                    delivered = form->invoke(*call, &result, allIntegers ? integers : nullptr,
                                             function ? aInt : nullptr, function ? aOrdinal : nullptr);
                    inForm = !form->resultInNode;  // (such a result is in the call's node, as the tree's)
                } else {
                    ThrowAwayScope scope;
                    call->RunWithFormals();
                }
            }
            if (arguments.anyBack())
                writeBack(f, *call, arguments);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
        if (delivered)
            return true;
        TraProgram* program = call->ProgramObject();
        if (!program || program->ProgramType != TraTokenType::ttFunction) {
            result = Val{};
        } else if (!inForm) {
            TraValue* value = call->ResultValue() ? call->ResultValue()->Evaluate() : nullptr;
            // (A call made while another through the same node passes its arguments gives a
            // copy, lent or not, as the tree's: the node gets the other call's Result back.)
            if (aNode)
                *aNode = value ? (aLend && !held ? value : script::CopyToTemp(value)) : nullptr;
            else
                result = value ? readNode(value) : Val{};
        }
        return false;
    }
    /// A call of a function giving an enumerated value, for a caller that takes its ordinal
    /// (an enumerated slot assigned, a comparison, an argument): run as runCall runs it; true
    /// with the Result's ordinal in aOrdinal when the callee's form kept it in a slot (the
    /// call's node given it all the same), else false with the call's result node lent in
    /// aNode (null for none), as runCall lends it.
    [[gnu::always_inline]] bool ordinalCall(Val* f, qint32& aOrdinal, TraValue*& aNode) {
        Val result;
        aNode = nullptr;
        if (objectArguments) {
            switch (objectCall(f, &result, nullptr, nullptr, &aOrdinal)) {
            case Taken::Delivered:
                return true;
            case Taken::InResult:
                if (TraValue* value = call->ResultValue())
                    aNode = value->Evaluate();
                return false;
            case Taken::No:
                break;
            }
        }
        return runCall(f, result, nullptr, &aNode, true, &aOrdinal);
    }
    bool callsScripts() const override { return true; }
    TraOrvelProgramCallValue* call = nullptr;  ///< its own node, or one the form keeps for the program's calls
    CallArguments arguments;
    int line = 0;         ///< of the call
    quint16 column = 0;   ///< (see kWideColumn)
    /// Every argument goes into an Integer formal, and there are at most kInlineArguments.
    bool integerArguments : 1 = false;
    /// Every formal is a node of a number kind (Integer, Extended, Double, Single, Currency),
    /// and there are at most kInlineArguments.
    bool numberArguments : 1 = false;
    /// At most kInlineArguments arguments, at least one of them an object passed into an
    /// object value formal, each of the others going into an Integer formal (see objectCall).
    bool objectArguments : 1 = false;
};
static_assert(sizeof(ProgramCallE) == 32);

/// A call of a program of the code module as a statement (ExprS over a ProgramCallE).
struct ProgramCallS final : Stmt {
    void run(Val* f) override { call->statement(f); }
    std::unique_ptr<ProgramCallE> call;
};

/// A part of an expression that the form does not cover, run on the node tree: the frame's
/// values go into the program's nodes first and come back afterwards. Only parts whose
/// value is of a covered kind (Integer, Extended, String, Boolean) are run this way.
struct TreeE final : Expr {
    Val eval(Val* f) override {
        form->syncIn(f);
        Val v;
        {
            ThrowAwayScope scope;
            TraValue* value = node->Execute();
            if (value)
                value = value->Evaluate();
            v = readNode(value);
        }
        form->syncOut(f);
        return v;
    }
    bool callsScripts() const override { return true; }
    TraValue* node = nullptr;
    const SlotProgram* form = nullptr;
};

/// A member node run as on the tree with its formals already filled (its argument trees not
/// run), and its value read.
inline Val readMemberWithFormals(TraPropertyValue* aMember) {
    struct Passed {
        TraPropertyValue* member;
        ~Passed() { member->ArgumentsPassed = false; }
    } passed{aMember};
    aMember->ArgumentsPassed = true;
    ThrowAwayScope scope;
    TraValue* value = aMember->Execute();
    if (value)
        value = value->Evaluate();
    return readNode(value);
}

/// A member of an object read or called with its arguments evaluated in the frame: the object
/// is a local kept in its node, a global or a named report object (no slot in reach), no
/// formal is a var parameter and no argument runs a script, so no values pass through the
/// program's nodes. The member node runs as on the tree with its formals already filled.
///
/// A string list's item (L[I], L.Strings[I]), Count and a TStringList's Sorted are read from
/// the list itself while the object's class is answered by the string lists' own adapters
/// (checked once per class and adapter registry): what their CallMethod and GetPropValue
/// give, written into the member's result node as they write it. Any other object, an index
/// that is not an Integer or lies outside the list (the adapter's failure) takes the member
/// node as above.
struct MemberE : Expr {
    enum class ListRead : unsigned char { None, Item, Count, Sorted };
    Val eval(Val* f) override {
        if (listRead != ListRead::None)
            return readList(f);
        // The tree passes the arguments only to a member of an object: without one they do
        // not run.
        if (!literalArguments && !ownerObject())
            return general();
        for (size_t i = 0; i < arguments.size(); ++i)
            storeNode(member->Params(int(i))->Value(), arguments[i]->eval(f));
        return general();
    }
    QObject* ownerObject() {
        // A variable's object node holding its object (no name to look up): read at once.
        if (variable)
            if (TraValue* node = variable->Value(); node && typeid(*node) == typeid(TraClassValue)) {
                auto* holder = static_cast<TraClassValue*>(node);
                if (holder->ObjectName().isEmpty())
                    return holder->TraClassValue::GetObject();
            }
        try {
            return member->GetOwnerObject();
        } catch (EScriptRunError& e) {
            annotate(e, member->LineNo, member->CharPos);
            throw;
        }
    }
    /// The member node run with its formals filled.
    Val general() {
        return readMemberWithFormals(member);
    }
    Val readList(Val* f) {
        // The object first: the tree runs the index only for a member of an object.
        QObject* object = ownerObject();
        if (!object)
            return general();
        Val index;
        if (listRead == ListRead::Item) {
            index = arguments[0]->eval(f);
            if (!arguments[0]->isPure())
                object = ownerObject();  // (the index may have changed what the owner holds)
        }
        if (object && listAdapterFits(object)) {
            auto* list = static_cast<TStrings*>(object);
            TraValue* result = member->ResultValue();
            switch (listRead) {
            case ListRead::Item:
                if (index.k == K::Int && index.i >= 0 && index.i < list->Count()) {
                    const QString& line = list->Lines().at(index.i);
                    static_cast<TraStringValue*>(result)->SetValue(line);
                    return Val::Str(line);
                }
                break;
            case ListRead::Count: {
                const qint32 count = list->Count();
                static_cast<TraIntegerValue*>(result)->SetValue(count);
                return Val::Int(count);
            }
            case ListRead::Sorted: {
                const bool sorted = static_cast<TStringList*>(list)->Sorted();
                static_cast<TraBooleanValue*>(result)->SetValue(sorted);
                return Val::Bool(sorted);
            }
            case ListRead::None:
                break;
            }
        }
        if (listRead == ListRead::Item)
            storeNode(member->Params(0)->Value(), index);
        return general();
    }
    /// Whether the object's class is answered by the string lists' adapters (a TStringList's
    /// for Sorted) while the adapter registry is the one checked last.
    bool listAdapterFits(QObject* aObject) {
        const QMetaObject* cls = aObject->metaObject();
        const quint64 generation = raRTTIRegistryGeneration();
        if (cls == listClass && generation == listGeneration)
            return true;
        const TraRTTI* rtti = raGetRTTI(cls);
        bool fits = false;
        if (rtti && typeid(*rtti) == typeid(TraTStringListRTTI))
            fits = qobject_cast<TStringList*>(aObject) != nullptr;
        else if (rtti && typeid(*rtti) == typeid(TraTStringsRTTI) && listRead != ListRead::Sorted)
            fits = qobject_cast<TStrings*>(aObject) != nullptr;
        if (fits) {
            listClass = cls;
            listGeneration = generation;
        }
        return fits;
    }
    TraPropertyValue* member = nullptr;
    TraVariableValue* variable = nullptr;  ///< the variable the object comes from, when it is one
    std::vector<ExprPtr, PoolAllocator<ExprPtr>> arguments;
    bool literalArguments = true;  ///< none, or only literals (which may run whatever the object)
    ListRead listRead = ListRead::None;
    const QMetaObject* listClass = nullptr;  ///< the class last found to fit, for listGeneration
    quint64 listGeneration = 0;
};

/// An item of a string list held by a variable of its own node whose class is a string
/// list's (L[I], L.Strings[I]; a local object, a global): the line is read in place from the
/// list, which the variable's node holds, without asking the adapters for the member (the
/// object's class is checked when the list is first met, and again when the adapter registry
/// changed). What the member's result node holds for a later read that finds no object (the
/// last line read) is written only when needed: the list tells this read before its lines
/// change or it goes (TStringsReader), and the read then copies the line it took. An index
/// that is not an Integer or lies outside the list, no object, or an object of another class
/// take the member node as MemberE does (the adapter's "List index out of bounds" at the
/// member's place).
///
/// In a program built as it compiles, the item reads of one member of one variable share one
/// member node (see Builder::sharedMember): each read then keeps what its own node would
/// hold (its last line, in last) and gives it to the shared node, with its own place, before
/// it reads through the node, taking back what the node holds afterwards. The index is
/// evaluated before the node is touched, so a read inside the index (of the same node) runs
/// to its end first.
struct ListItemE final : Expr, TStringsReader {
    ListItemE() = default;
    ListItemE(const ListItemE&) = delete;
    ListItemE& operator=(const ListItemE&) = delete;
    ~ListItemE() override { settle(); }
    Val eval(Val* f) override {
        LazyVal other;
        if (const QString* line = evalStr(f, other))
            return Val::Str(*line);
        return other.take();
    }
    const QString* evalStr(Val* f, LazyVal& aOther) override {
        // The object first, then the index, as the tree reads them (the index runs only for
        // a member of an object).
        const TStrings* list = currentList();
        qint32 at = 0;
        if (list && indexPure && index->pureInt(f, at) && at >= 0 && at < list->Count()) {
            pendingIndex = at;
            return &list->Lines().at(at);
        }
        return evalStrGeneral(f, aOther, list);
    }
    /// evalStr beyond a pure Integer index inside the list (out of line: the common way keeps
    /// a small frame).
    [[gnu::noinline]] const QString* evalStrGeneral(Val* f, LazyVal& aOther, const TStrings* list) {
        if (!list && !ownerObject()) {
            settle();
            Val& v = aOther.get();
            v = readThroughMember(nullptr);
            return v.k == K::Str ? &v.s : nullptr;
        }
        qint32 at = 0;
        LazyVal otherIndex;
        const bool integer = index->evalInt(f, at, otherIndex);
        if (list && !indexPure)
            list = currentList();  // (the index may have changed the list or the variable)
        if (integer && list && at >= 0 && at < list->Count()) {
            pendingIndex = at;
            return &list->Lines().at(at);
        }
        // The member node's way, its result node first brought up to date.
        settle();
        const Val indexValue = integer ? Val::Int(at) : otherIndex.take();
        Val& v = aOther.get();
        v = readThroughMember(&indexValue);
        return v.k == K::Str ? &v.s : nullptr;
    }
    QObject* ownerObject() {
        try {
            return member->GetOwnerObject();
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    /// The list the variable holds, when it is one this read takes (registered with it as a
    /// reader); null otherwise.
    [[gnu::always_inline]] const TStrings* currentList() {
        TraValue* node = variable->Value();
        // (The type's own record first: one comparison of addresses, without a call.)
        if (!node || (&typeid(*node) != &typeid(TraClassValue) && typeid(*node) != typeid(TraClassValue)))
            return nullptr;
        QObject* object = static_cast<TraClassValue*>(node)->TraClassValue::GetObject();
        static const quint64* const generation = raRTTIRegistryGenerationPlace();
        if (object && object == pending && listGeneration == *generation)
            return pending;
        return meet(object);
    }
    /// A list met anew: checked, and this read moved over to it.
    [[gnu::noinline]] const TStrings* meet(QObject* aObject) {
        settle();
        if (!aObject)
            return nullptr;
        const TraRTTI* rtti = raGetRTTI(aObject->metaObject());
        const bool fits = rtti && (typeid(*rtti) == typeid(TraTStringListRTTI) || typeid(*rtti) == typeid(TraTStringsRTTI)) &&
                          qobject_cast<TStrings*>(aObject);
        if (!fits)
            return nullptr;
        pending = static_cast<TStrings*>(aObject);
        listGeneration = raRTTIRegistryGeneration();
        pendingIndex = -1;
        pending->AddReader(this);
        return pending;
    }
    /// The list tells before its lines change or it goes: the result node gets the line
    /// read last, as the member's read would have left it.
    void SettleRead(const TStrings& aList) override {
        if (pendingIndex >= 0 && pendingIndex < aList.Count()) {
            if (shared)
                last = aList.Lines().at(pendingIndex);
            else
                static_cast<TraStringValue*>(member->ResultValue())->SetValue(aList.Lines().at(pendingIndex));
        }
        pending = nullptr;
        pendingIndex = -1;
    }
    /// Brings the result node up to date and leaves the list.
    void settle() {
        if (!pending)
            return;
        TStrings* list = pending;
        list->RemoveReader(this);
        SettleRead(*list);
    }
    /// The member node's read with the index passed to its formal (none: not passed).
    Val readThroughMember(const Val* aIndex) {
        if (!shared) {
            if (aIndex)
                storeNode(member->Params(0)->Value(), *aIndex);
            return readMemberWithFormals(member);
        }
        // A shared node: this read's own state and place first, and what the node holds after
        // the read (or its failure) back into this read's state.
        auto* result = static_cast<TraStringValue*>(member->ResultValue());
        member->LineNo = line;
        member->CharPos = column;
        result->SetValue(last);
        struct TakeBack {
            QString& into;
            const TraStringValue* from;
            ~TakeBack() { into = from->Value(); }
        } takeBack{last, result};
        if (aIndex)
            storeNode(member->Params(0)->Value(), *aIndex);
        return readMemberWithFormals(member);
    }
    bool callsScripts() const override { return index->callsScripts(); }
    TraPropertyValue* member = nullptr;    ///< the member node: the read's own, or shared
    TraVariableValue* variable = nullptr;  ///< the variable holding the list
    ExprPtr index;
    TStrings* pending = nullptr;  ///< the list this read is registered with (alive while set)
    qint32 pendingIndex = -1;     ///< the line read last from it
    bool indexPure = false;       ///< the index has no effects (it may then be evaluated again)
    bool shared = false;          ///< the member node serves other reads too
    quint64 listGeneration = 0;   ///< the adapter registry's generation when the list was checked
    QString last;                 ///< a shared node's read: what its own node would hold
    int line = 0, column = 0;     ///< the read's place
};

/// A value as a temporary node of the throw-away bin, of the class the tree's operators give
/// a value of its kind (none for no value).
inline TraValue* temporaryNode(const Val& aValue, W aWidth = W::Ext) {
    switch (aValue.k) {
    case K::Int:
        return MakeTemp<TraIntegerValue>(aValue.i);
    case K::Str:
        return MakeTemp<TraStringValue>(aValue.s);
    case K::Bool:
        return MakeTemp<TraBooleanValue>(aValue.b);
    case K::Ext:
        return widthTemp(aWidth, aValue.x);
    case K::Chr:
        return MakeTemp<TraCharValue>(char32_t(aValue.i));
    case K::None:
        break;
    }
    return nullptr;
}

/// Values of a member's arguments evaluated ahead of their formals: a few in place.
class AheadValues {
public:
    explicit AheadValues(size_t aCount) : m_count(aCount) {
        if (aCount > kInline)
            m_more = std::make_unique<Val[]>(aCount);
    }
    Val& operator[](size_t i) { return m_more ? m_more[i] : m_inline[i]; }
    size_t size() const { return m_count; }

private:
    static constexpr size_t kInline = 4;
    Val m_inline[kInline];
    std::unique_ptr<Val[]> m_more;
    size_t m_count;
};

/// A member node with its formals filled from values evaluated ahead and marked passed (its
/// argument trees not run) while this stands; a node the form shares (aShared) first takes
/// the place of the call or write that runs through it (it places its own failures).
class PassedFormals {
public:
    PassedFormals(TraPropertyValue* aMember, AheadValues& aValues, bool aShared, int aLine, int aColumn)
        : m_member(aMember) {
        if (aShared) {
            aMember->LineNo = aLine;
            aMember->CharPos = aColumn;
        }
        for (size_t i = 0; i < aValues.size(); ++i)
            storeNode(aMember->Params(int(i))->Value(), aValues[i]);
        aMember->ArgumentsPassed = true;
    }
    PassedFormals(const PassedFormals&) = delete;
    PassedFormals& operator=(const PassedFormals&) = delete;
    ~PassedFormals() { m_member->ArgumentsPassed = false; }

private:
    TraPropertyValue* m_member;
};

/// A method of an object called as a statement (L.Insert(0, S), L.Clear, a procedure of a
/// report object): the arguments evaluated in the frame, as MemberE does, then the member
/// node run with its formals filled; no value read. Without an object the arguments do not
/// run (the tree passes them only to a member of an object). With a node the form shares
/// (`shared`), all arguments are evaluated before any formal is filled, and the node takes
/// this call's place first (it places its own failures).
struct MemberCallS final : Stmt {
    void run(Val* f) override {
        try {
            const bool object = call->literalArguments || call->ownerObject();
            AheadValues values(object ? call->arguments.size() : 0);
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = call->arguments[i]->eval(f);
            const PassedFormals passed(call->member, values, shared, line, column);
            ThrowAwayScope scope;
            call->member->Execute();
        } catch (EScriptRunError& e) {
            annotate(e, statementLine, statementColumn);
            throw;
        }
    }
    std::unique_ptr<MemberE> call;  ///< the member, its object's variable and its arguments
    int line = 0, column = 0;       ///< the member's place
    int statementLine = 0, statementColumn = 0;
    bool shared = false;
};

/// A member written (L[I] := S, L.Sorted := B, Label1.Caption := S): the source evaluated in
/// the frame (no value: nothing written), then the member node's own assignment from a
/// temporary node of the value, as the tree's assignment does it (the object, the conversion
/// into the property's kind, the write; nothing without an object). The index arguments of
/// an indexed write are evaluated in the frame before the node is touched: the form takes
/// only indexes without effects that cannot fail, whose values are then the same as when the
/// tree evaluates them inside the write (and which no one sees evaluated when nothing is
/// written). A node the form shares takes this write's place first.
struct MemberWriteS final : Stmt {
    void run(Val* f) override {
        try {
            const Val value = source->eval(f);
            if (value.k == K::None)
                return;
            AheadValues values(indexes.size());
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = indexes[i]->eval(f);
            ThrowAwayScope scope;
            TraValue* from = temporaryNode(value, width);
            const PassedFormals passed(member, values, shared, memberLine, memberColumn);
            member->AssignValue(from);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    TraPropertyValue* member = nullptr;
    ExprPtr source;
    std::vector<ExprPtr> indexes;
    int line = 0, column = 0;              ///< the assignment's place
    int memberLine = 0, memberColumn = 0;  ///< the member's
    bool shared = false;
    /// The class of the node the tree hands the property for a number of the Extended kind:
    /// a Double, Single or Currency source's own (a variable's node, a call's result), an
    /// Extended for an operator's result.
    W width = W::Ext;
};

/// V := V <op> X for a Variant V kept in its node (an event handler's var Value): X runs on
/// the tree, then V's own operator and assignment, as the tree's expressions do them in the
/// same order (X, then V read, the operator, the assignment), failures placed where the
/// tree places them.
struct VariantOperationS final : Stmt {
    void run(Val* f) override {
        form->syncIn(f);
        {
            ThrowAwayScope scope;
            TraValue* result = nullptr;
            TraVariantValue* total = nullptr;
            qint32 sum = 0;
            try {
                TraValue* right = operand->Execute();
                if (TraValue* left = variable->Execute()) {
                    total = integerTotal(left, right, sum);
                    if (!total)
                        result = left->Operate(right, op);
                }
            } catch (EScriptRunError& e) {
                annotate(e, operationLine, operationColumn);
                annotate(e, line, column);
                throw;
            }
            if (total || result) {
                try {
                    if (total)
                        total->SetInteger(sum);
                    else
                        variable->AssignValue(result);
                } catch (EScriptRunError& e) {
                    annotate(e, line, column);
                    throw;
                }
            }
        }
        form->syncOut(f);
    }
    /// An Integer variant and an Integer (a running total plus a length) whose + - or *
    /// stays in 32 bits: the variant's operator gives an Integer variant and the assignment
    /// writes it in place, telling the partners; done here without the variant between.
    /// The variant to write aSum into, or null for the general way.
    TraVariantValue* integerTotal(TraValue* aLeft, TraValue* aRight, qint32& aSum) const {
        if (op != TraTokenType::ttPlus && op != TraTokenType::ttMinus && op != TraTokenType::ttStar)
            return nullptr;
        if (!aRight || typeid(*aRight) != typeid(TraIntegerValue) || typeid(*aLeft) != typeid(TraVariantValue) ||
            !variable->Writable() || variable->Value() != aLeft)
            return nullptr;
        auto* total = static_cast<TraVariantValue*>(aLeft);
        if (total->Value().metaType().id() != QMetaType::Int)
            return nullptr;
        const std::optional<qint64> done = IntegerArithmetic(*static_cast<const qint32*>(total->Value().constData()),
                                                             static_cast<TraIntegerValue*>(aRight)->Value(), op);
        if (!done || *done < std::numeric_limits<qint32>::min() || *done > std::numeric_limits<qint32>::max())
            return nullptr;
        aSum = qint32(*done);
        return total;
    }

    TraVariableValue* variable = nullptr;
    TraValue* operand = nullptr;  ///< X, as the operator's expression holds it
    TraTokenType op = TraTokenType::ttUnknown;
    int operationLine = 0, operationColumn = 0;  ///< of the operator's expression
    int line = 0, column = 0;                    ///< of the assignment
    const SlotProgram* form = nullptr;
};

/// A label of a case statement the form matches itself: an Integer, a Char (its code), a
/// value of another covered kind (in NativeCaseS::values), a range of numbers (the bounds and
/// the selector's value as the tree's subrange reads them: Integers, Char codes,
/// one-character Strings, ordinals, a Boolean's among them), a label of another kind (an
/// enumerated value: a copy of it in NativeCaseS::others, compared as the tree's label
/// compares itself), or else.
struct CaseLabel {
    enum class Kind : quint8 { Int, Char, Value, Range, Other, Else };
    qint64 low = 0;   ///< an Integer label's value; a Char's code; a range's lower bound
    qint64 high = 0;  ///< a range's upper bound
    quint32 value = 0;  ///< a Value label's place in NativeCaseS::values, an Other's in others
    Kind kind = Kind::Int;
    bool bounded = true;  ///< a range whose bounds are both numbers (else it matches nothing)
};

/// A case statement whose selector and labels the form runs itself, in the order and as
/// often as the tree does: for every arm the selector once (no value: the statement ends, no
/// arm run), then anew for each label but a last else, each label compared as the tree's
/// label compares itself with the selector's value; the first arm that matched runs. A
/// selector without effects that cannot fail is run once (every run would give the same).
///
/// The selector is an evaluator of the form (a value of a covered kind), or, for a value the
/// form does not carry (a Char, a Variant), its node: a variable kept in its node read
/// through the form's holder of it (`nodeSelector`, no effects), any other expression of
/// such a value as an evaluator of value nodes (`valueSelector`: a call, an operator; run
/// anew each time as the tree runs it), or an expression run on the tree (`treeSelector`,
/// the frame's values in the program's nodes meanwhile). Such a value is compared as the tree compares it: each label by the tree's
/// comparison of a value of the label's class (a Char's code and a range's numbers read as
/// the tree's Char and subrange read them).
struct NativeCaseS final : Stmt {
    struct Arm {
        Stmts body;
        quint32 firstLabel = 0;
        quint32 labelCount = 0;
    };
    void run(Val* f) override {
        if (nodeSelector || valueSelector || treeSelector || charSelector >= 0) {
            runOnNode(f);
            return;
        }
        Val once;
        if (pureSelector)
            once = selector->eval(f);
        const auto select = [&]() -> Val { return pureSelector ? once : selector->eval(f); };
        for (const Arm* arm = arms.get(), *end = arm + armCount; arm != end; ++arm) {
            if (select().k == K::None || arm->labelCount == 0)
                return;  // no selector value, or an arm without labels: the statement ends
            bool matched = false;
            for (quint32 i = 0; i < arm->labelCount && !matched; ++i) {
                const CaseLabel& label = labels[arm->firstLabel + i];
                if (label.kind == CaseLabel::Kind::Else) {
                    matched = true;
                    break;
                }
                const Val value = select();
                if (value.k != K::None)
                    matched = matches(label, value);
            }
            if (matched) {
                arm->body.runAll(f);
                return;
            }
        }
        otherwise.runAll(f);
    }
    bool matches(const CaseLabel& aLabel, const Val& aValue) const {
        switch (aLabel.kind) {
        case CaseLabel::Kind::Int:
            if (aValue.k == K::Int)
                return aValue.i == aLabel.low;
            return isTrueValue(compare(Val::Int(qint32(aLabel.low)), aValue, TraTokenType::ttEqual));
        case CaseLabel::Kind::Char:
            // (The tree's Char reads a String as its first character, nothing else.)
            return aValue.k == K::Str && qint64(reading::firstCodePoint(aValue.s)) == aLabel.low;
        case CaseLabel::Kind::Value:
            return isTrueValue(compare(values[aLabel.value], aValue, TraTokenType::ttEqual));
        case CaseLabel::Kind::Range: {
            if (!aLabel.bounded)
                return false;
            std::optional<qint64> number;
            if (aValue.k == K::Int)
                number = aValue.i;
            else if (aValue.k == K::Str)
                number = reading::textRangeNumber(aValue.s);
            else if (aValue.k == K::Bool)
                number = aValue.b ? 1 : 0;  // a Boolean's ordinal
            return number && *number >= aLabel.low && *number <= aLabel.high;
        }
        case CaseLabel::Kind::Other: {
            ThrowAwayScope scope;
            TraValue* value = temporaryNode(aValue);
            return value && labelHolds(others[aLabel.value].get(), value);
        }
        case CaseLabel::Kind::Else:
            return true;
        }
        return false;
    }
    /// The tree's match of a label node with the selector's value.
    static bool labelHolds(TraValue* aLabel, TraValue* aValue) {
        auto* answer = dynamic_cast<TraBooleanValue*>(aLabel->Compare(aValue, TraTokenType::ttEqual));
        return answer && answer->Value();
    }
    /// A label matched with a selector's value node (a value the form does not carry).
    bool matchesNode(const CaseLabel& aLabel, TraValue* aValue) const {
        switch (aLabel.kind) {
        case CaseLabel::Kind::Int: {
            TraIntegerValue label(qint32(aLabel.low));
            return labelHolds(&label, aValue);
        }
        case CaseLabel::Kind::Char: {
            const std::optional<char32_t> c = reading::readChar(aValue);
            return c && qint64(*c) == aLabel.low;
        }
        case CaseLabel::Kind::Value: {
            const Val& v = values[aLabel.value];
            if (v.k == K::Str) {
                TraStringValue label(v.s);
                return labelHolds(&label, aValue);
            }
            if (v.k == K::Bool) {
                TraBooleanValue label(v.b);
                return labelHolds(&label, aValue);
            }
            TraExtendedValue label(v.x);
            return labelHolds(&label, aValue);
        }
        case CaseLabel::Kind::Range: {
            const std::optional<qint64> number = reading::rangeNumber(aValue);
            return aLabel.bounded && number && *number >= aLabel.low && *number <= aLabel.high;
        }
        case CaseLabel::Kind::Other:
            return labelHolds(others[aLabel.value].get(), aValue);
        case CaseLabel::Kind::Else:
            return true;
        }
        return false;
    }
    /// The selector's value node, as the tree's selector gives it (null: no value).
    TraValue* selectNode(Val* f) const {
        if (ordinalSelector) {
            // (A function giving an enumerated value: its Result's ordinal taken from the
            // callee's slot, the call's node lent, which holds it then, rather than copied:
            // each label reads it before the selector runs again.)
            // (A call made while another through the same node passes its arguments: the node
            // gets the other's Result back, so the ordinal stands in a temporary of its own.)
            const bool held = ordinalSelector->call->Passing();
            qint32 ordinal = 0;
            TraValue* node = nullptr;
            if (ordinalSelector->ordinalCall(f, ordinal, node)) {
                node = ordinalSelector->call->ResultValue();
                if (node && held)
                    node = MakeTemp<TraEnumValue>(static_cast<TraEnumValue*>(node->Evaluate())->TypeName, ordinal);
            }
            return node ? node->Evaluate() : nullptr;
        }
        TraValue* value = nodeSelector    ? nodeSelector->Evaluate()
                          : valueSelector ? valueSelector->value(f)
                                          : treeSelector->Evaluate();
        return value ? value->Evaluate() : nullptr;
    }
    /// The statement over a selector's node: the arms matched as CaseS ran them on the tree
    /// (the frame's values in the program's nodes while a selector on the tree runs), then the
    /// arm that matched in the form.
    [[gnu::noinline]] void runOnNode(Val* f) {
        if ((nodeSelector || charSelector >= 0) && runOnChar(f))
            return;
        if (treeSelector)
            form->syncIn(f);
        const Stmts* chosen = nullptr;
        bool answered = false;
        for (const Arm* arm = arms.get(), *end = arm + armCount; arm != end && !answered; ++arm) {
            ThrowAwayScope scope;
            if (!selectNode(f) || arm->labelCount == 0) {
                answered = true;  // no selector value, or an arm without labels: the statement ends
                break;
            }
            for (quint32 i = 0; i < arm->labelCount && !chosen; ++i) {
                const CaseLabel& label = labels[arm->firstLabel + i];
                if (label.kind == CaseLabel::Kind::Else) {
                    chosen = &arm->body;
                    break;
                }
                if (TraValue* value = selectNode(f); value && matchesNode(label, value))
                    chosen = &arm->body;
            }
            answered = chosen != nullptr;
        }
        if (treeSelector)
            form->syncOut(f);
        if (chosen)
            chosen->runAll(f);
        else if (!answered)
            otherwise.runAll(f);
    }
    /// runOnNode for a selector that is a variable kept in its node holding a Char (`case C
    /// of`): its node read once, since reading it has no effects and gives the same node at
    /// every label, and Char and range labels matched on its code (as readChar and rangeNumber
    /// read it). False (nothing run) when the variable holds no Char. A Char's slot
    /// (charSelector) is read so too, its code standing in a Char node for the other labels.
    bool runOnChar(Val* f) {
        const Stmts* chosen = nullptr;
        bool answered = false;
        {
            ThrowAwayScope scope;
            TraValue* value = charSelector >= 0 ? nullptr : selectNode(f);
            if (charSelector < 0 && (!value || value->ValueTag() != TraValue::Tag::Char))
                return false;
            const qint64 code = charSelector >= 0 ? qint64(char32_t(f[charSelector].i))
                                                  : qint64(static_cast<TraCharValue*>(value)->Value());
            std::optional<TraCharValue> held;  // (a Char's slot as a node, made for a label that needs one)
            const auto node = [&]() -> TraValue* {
                if (value)
                    return value;
                held.emplace(char32_t(code));
                return value = &*held;
            };
            for (const Arm* arm = arms.get(), *end = arm + armCount; arm != end && !answered; ++arm) {
                if (arm->labelCount == 0) {
                    answered = true;  // an arm without labels: the statement ends
                    break;
                }
                for (quint32 i = 0; i < arm->labelCount && !chosen; ++i) {
                    const CaseLabel& label = labels[arm->firstLabel + i];
                    bool holds = false;
                    switch (label.kind) {
                    case CaseLabel::Kind::Else:
                        holds = true;
                        break;
                    case CaseLabel::Kind::Char:
                        holds = code == label.low;
                        break;
                    case CaseLabel::Kind::Range:
                        holds = label.bounded && code >= label.low && code <= label.high;
                        break;
                    default:
                        holds = matchesNode(label, node());
                        break;
                    }
                    if (holds)
                        chosen = &arm->body;
                }
                answered = chosen != nullptr;
            }
        }
        if (chosen)
            chosen->runAll(f);
        else if (!answered)
            otherwise.runAll(f);
        return true;
    }
    static bool isTrueValue(const Val& aValue) { return aValue.k == K::Bool && aValue.b; }
    ExprPtr selector;
    TraExpression* nodeSelector = nullptr;  ///< the holder of a variable kept in its node
    int charSelector = -1;                  ///< a Char's slot (see Builder::charSlot)
    NodeValuePtr valueSelector;             ///< an expression of such a value
    /// The call of a function giving an enumerated value that valueSelector is (or holds in
    /// parentheses): run through its ordinal way (ProgramCallE::ordinalCall).
    ProgramCallE* ordinalSelector = nullptr;
    TraValue* treeSelector = nullptr;       ///< a selector run on the tree
    const SlotProgram* form = nullptr;      ///< (for a selector run on the tree)
    bool pureSelector = false;
    quint32 armCount = 0;
    std::unique_ptr<Arm[]> arms;
    std::vector<CaseLabel> labels;  ///< every arm's, in order
    std::vector<Val> values;        ///< the Value labels' values
    std::vector<std::unique_ptr<TraValue>> others;  ///< copies of the Other labels
    Stmts otherwise;                ///< a last else branch that is no arm (none: nothing)
};

/// A statement that the form does not cover (a member's assignment, a method call, an
/// assignment to a local kept in its node), run on the node tree.
struct TreeS final : Stmt {
    void run(Val* f) override {
        form->syncIn(f);
        {
            ThrowAwayScope scope;
            statement->Execute();
        }
        form->syncOut(f);
    }
    TraStatement* statement = nullptr;
    const SlotProgram* form = nullptr;
};

}  // namespace slot
}  // namespace script
