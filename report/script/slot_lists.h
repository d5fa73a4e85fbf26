#pragma once

// A string list's methods and named values called on the list itself in the slot form
// (`L.IndexOf(S)`, `L.Add(S)`, `L.Delete(I)`, `L.Exchange(I, J)`, `L.Values[N]`, `L[I] := S`):
// no parameter list, no QVariant buffers, no temporary node per call. Built by
// slot_builder_lists.cpp for a member of a variable of its own node declared of a string-list
// class, with arguments of the formals' own kinds that run no script (not in a long program
// built as it compiles: see Builder::listCall).
//
// At every call the variable's object is taken when its class is answered by the string
// lists' own adapters (checked once per class and adapter-registry generation, as ListItemE
// checks it) and it shows no report object's lines (a list with OnChanged: the adapter
// compares its lines before and after and writes a change back, so such a list takes the
// member node). Then the arguments are evaluated in the frame in their own kinds and the
// list's own method runs: what the adapter's CallMethod runs for that name, with the same
// values. What the tree shows is kept:
//   - the object is found before the arguments run (the tree passes them only to a member
//     of an object); an argument that may have effects is followed by a second look, and a
//     list no longer held takes the member node with the values evaluated;
//   - a failure of the list ("List index out of bounds (n)", a sorted list refusing a
//     duplicate, a list past its bound) is placed at the member, then at the statement;
//   - a read keeps what it gave last (`last`): the member node, which a read finding no
//     object reads, is given it before any read through the node and it is taken back after,
//     as SharedMemberE does (so the node may be shared with other reads);
//   - an item written sends the member's value-assigned notification, as the node's write.
// Anything else (no object, another class, a value of another kind) takes the member node
// as MemberE, MemberCallS and MemberWriteS do, with the values already evaluated.

#include "report/script/errors.h"
#include "report/script/members.h"
#include "report/script/object_adapters.h"
#include "report/script/slot_evaluators.h"

#include <typeinfo>

namespace script {
namespace slot {

/// What a string list's member does.
enum class ListOp : unsigned char {
    Add,       ///< Add(String): Integer
    IndexOf,   ///< IndexOf(String): Integer
    Values,    ///< Values[String]: String
    Delete,    ///< Delete(Integer)
    Exchange,  ///< Exchange(Integer, Integer)
    SetItem,   ///< [Integer] := String (the default property or Strings)
};

/// The list a variable of its own node holds, when the list's own methods may serve the
/// member (see above); null otherwise.
struct HeldList {
    TraVariableValue* variable = nullptr;
    const QMetaObject* cls = nullptr;  ///< the class last found to fit, for generation
    quint64 generation = 0;
    [[gnu::always_inline]] TStrings* get() {
        TraValue* node = variable->Value();
        if (!node || (&typeid(*node) != &typeid(TraClassValue) && typeid(*node) != typeid(TraClassValue)))
            return nullptr;
        auto* holder = static_cast<TraClassValue*>(node);
        QObject* object = holder->TraClassValue::GetObject();
        if (!object || !holder->ObjectName().isEmpty())  // (a named object is looked up by the node)
            return nullptr;
        static const quint64* const registry = raRTTIRegistryGenerationPlace();
        if ((object->metaObject() != cls || generation != *registry) && !fits(object))
            return nullptr;
        auto* list = static_cast<TStrings*>(object);
        return list->OnChanged ? nullptr : list;
    }
    [[gnu::noinline]] bool fits(QObject* aObject) {
        const TraRTTI* rtti = raGetRTTI(aObject->metaObject());
        const bool fit = rtti &&
                         (typeid(*rtti) == typeid(TraTStringListRTTI) ? qobject_cast<TStringList*>(aObject) != nullptr
                          : typeid(*rtti) == typeid(TraTStringsRTTI)  ? qobject_cast<TStrings*>(aObject) != nullptr
                                                                       : false);
        if (fit) {
            cls = aObject->metaObject();
            generation = raRTTIRegistryGeneration();
        }
        return fit;
    }
};

/// The parts every call of a list's member keeps.
struct ListCall {
    static constexpr size_t kMost = 2;  ///< arguments at most
    TraPropertyValue* member = nullptr;  ///< the member node: its own, or one the form shares
    HeldList held;
    ExprPtr arguments[kMost];
    size_t count = 0;
    ListOp op = ListOp::Add;
    bool pure = true;              ///< no argument has effects
    bool literalArguments = true;  ///< none, or only literals (which run whatever the object)
    bool shared = false;
    int line = 0, column = 0;  ///< the member's place

    void place(EScriptRunError& e) const {
        if (!e.HasPosition())
            e.SetPosition(line, column);
    }
    /// The object as the member node finds it (a named object looked up by the node).
    QObject* ownerObject() {
        try {
            return member->GetOwnerObject();
        } catch (EScriptRunError& e) {
            place(e);
            throw;
        }
    }
    /// Whether the list is still the one found before the arguments ran.
    bool stillHeld(TStrings* aList) { return pure || held.get() == aList; }
    /// The arguments evaluated for a list that then did not take them (or was no longer
    /// held): their values, for the member node.
    struct Evaluated {
        LazyVal values[kMost];
        bool ran = false;
    };
    /// The String argument's text for aList; null, with the argument's value in aInto, when
    /// it is no String or aList is no longer held.
    const QString* text(Val* f, TStrings* aList, Evaluated& aInto) {
        aInto.ran = true;
        const QString* t = arguments[0]->evalStr(f, aInto.values[0]);
        if (t && stillHeld(aList))
            return t;
        if (t)
            aInto.values[0].get() = Val::Str(*t);
        return nullptr;
    }
    /// The Integer arguments for aList; false, with the arguments' values in aInto, when one
    /// is no Integer or aList is no longer held.
    bool integers(Val* f, TStrings* aList, qint32 (&aInts)[kMost], Evaluated& aInto) {
        aInto.ran = true;
        const bool first = arguments[0]->evalInt(f, aInts[0], aInto.values[0]);
        const bool second = count < 2 || arguments[1]->evalInt(f, aInts[1], aInto.values[1]);
        if (first && second && stillHeld(aList))
            return true;
        if (first)
            aInto.values[0].get() = Val::Int(aInts[0]);
        if (second && count > 1)
            aInto.values[1].get() = Val::Int(aInts[1]);
        return false;
    }
    /// The number of values the member node is given: every argument's, but none when no
    /// argument ran and there is no object (literals: whatever the object, as MemberE).
    size_t passedCount(const Evaluated& aEvaluated) {
        return aEvaluated.ran || literalArguments || ownerObject() ? count : 0;
    }
    /// The values for the member node: those evaluated, else evaluated now.
    void values(Val* f, Evaluated& aEvaluated, AheadValues& aInto) {
        for (size_t i = 0; i < aInto.size(); ++i)
            aInto[i] = aEvaluated.ran ? aEvaluated.values[i].take() : arguments[i]->eval(f);
    }
};

/// A read of a list's member (IndexOf, Add, Values): Kind Int or Str, the member's result.
template <K Kind>
struct ListReadE final : Expr {
    using Held = std::conditional_t<Kind == K::Int, qint32, QString>;
    Val eval(Val* f) override {
        LazyVal other;
        if constexpr (Kind == K::Int) {
            qint32 v = 0;
            if (evalInt(f, v, other))
                return Val::Int(v);
        } else {
            if (const QString* s = evalStr(f, other))
                return Val::Str(*s);
        }
        return other.take();
    }
    bool evalInt(Val* f, qint32& aOut, LazyVal& aOther) override {
        if constexpr (Kind == K::Int) {
            ListCall::Evaluated evaluated;
            if (TStrings* list = call.held.get()) {
                if (const QString* text = call.text(f, list, evaluated)) {
                    try {
                        last = call.op == ListOp::Add ? list->AddObject(*text, nullptr) : list->IndexOf(*text);
                    } catch (EScriptRunError& e) {
                        call.place(e);
                        throw;
                    }
                    aOut = last;
                    return true;
                }
            }
            Val v = general(f, evaluated);
            aOut = v.i;
            if (v.k == K::Int)
                return true;
            aOther.get() = std::move(v);
            return false;
        } else {
            return Expr::evalInt(f, aOut, aOther);
        }
    }
    const QString* evalStr(Val* f, LazyVal& aOther) override {
        if constexpr (Kind == K::Str) {
            ListCall::Evaluated evaluated;
            if (TStrings* list = call.held.get()) {
                if (const QString* name = call.text(f, list, evaluated)) {
                    last = list->Values(*name);  // (cannot fail)
                    return &last;
                }
            }
            Val& v = aOther.get();
            v = general(f, evaluated);
            return v.k == K::Str ? &v.s : nullptr;
        } else {
            return Expr::evalStr(f, aOther);
        }
    }
    /// The member node's read, with the arguments' values when they were evaluated.
    [[gnu::noinline]] Val general(Val* f, ListCall::Evaluated& aEvaluated) {
        AheadValues values(call.passedCount(aEvaluated));
        call.values(f, aEvaluated, values);
        return throughMember(values);
    }
    /// The member node's read with aCount values passed to its formals, given this read's
    /// place and last value first and giving back what it holds after (or after its failure).
    Val throughMember(AheadValues& aValues) {
        TraPropertyValue* member = call.member;
        member->LineNo = call.line;
        member->CharPos = call.column;
        TraValue* result = member->ResultValue();
        if constexpr (Kind == K::Int)
            storeNode(result, Val::Int(last));
        else
            storeNode(result, Val::Str(last));
        struct TakeBack {
            Held& into;
            TraValue* from;
            ~TakeBack() {
                Val v = readNode(from);
                if constexpr (Kind == K::Int)
                    into = v.i;
                else
                    into = std::move(v.s);
            }
        } back{last, result};
        for (size_t i = 0; i < aValues.size(); ++i)
            storeNode(member->Params(int(i))->Value(), aValues[i]);
        return readMemberWithFormals(member);
    }
    ListCall call;
    Held last{};  ///< what this read gave last (its node's value when built)
};

/// A list's method called as a statement (Add, IndexOf, Delete, Exchange): a result goes
/// nowhere.
struct ListCallS final : Stmt {
    void run(Val* f) override {
        try {
            ListCall::Evaluated evaluated;
            if (TStrings* list = call.held.get())
                if (onList(f, list, evaluated))
                    return;
            general(f, evaluated);
        } catch (EScriptRunError& e) {
            annotate(e, statementLine, statementColumn);
            throw;
        }
    }
    /// The call on the list: true when done; false, with the arguments' values when they ran,
    /// for the member node.
    bool onList(Val* f, TStrings* aList, ListCall::Evaluated& aEvaluated) {
        qint32 ints[ListCall::kMost] = {};
        const QString* text = nullptr;
        if (call.op == ListOp::Add || call.op == ListOp::IndexOf) {
            text = call.text(f, aList, aEvaluated);
            if (!text)
                return false;
        } else if (!call.integers(f, aList, ints, aEvaluated)) {
            return false;
        }
        try {
            switch (call.op) {
            case ListOp::Add:
                aList->AddObject(*text, nullptr);
                break;
            case ListOp::IndexOf:
                aList->IndexOf(*text);
                break;
            case ListOp::Delete:
                aList->Delete(ints[0]);
                break;
            case ListOp::Exchange:
                aList->Exchange(ints[0], ints[1]);
                break;
            default:
                break;
            }
        } catch (EScriptRunError& e) {
            call.place(e);
            throw;
        }
        return true;
    }
    /// The member node run with its formals filled, as MemberCallS runs it.
    [[gnu::noinline]] void general(Val* f, ListCall::Evaluated& aEvaluated) {
        AheadValues values(call.passedCount(aEvaluated));
        call.values(f, aEvaluated, values);
        const PassedFormals passed(call.member, values, call.shared, call.line, call.column);
        ThrowAwayScope scope;
        call.member->Execute();
    }
    ListCall call;
    int statementLine = 0, statementColumn = 0;
};

/// An item of a list written (`L[I] := S`, `L.Strings[I] := S`), in MemberWriteS's order:
/// the source (no value: nothing written), then the index (the form takes only indexes
/// without effects), then the list's own write of a String at an Integer index.
struct ListWriteS final : Stmt {
    void run(Val* f) override {
        try {
            const Val value = source->eval(f);
            if (value.k == K::None)
                return;
            ListCall::Evaluated evaluated;
            if (TStrings* list = call.held.get()) {
                qint32 ints[ListCall::kMost] = {};
                if (value.k == K::Str && call.integers(f, list, ints, evaluated)) {
                    try {
                        list->SetStrings(ints[0], value.s);
                    } catch (EScriptRunError& e) {
                        call.place(e);
                        throw;
                    }
                    call.member->SendNotify(call.member, script::kOpValueAssigned);
                    return;
                }
            }
            general(f, value, evaluated);
        } catch (EScriptRunError& e) {
            annotate(e, statementLine, statementColumn);
            throw;
        }
    }
    /// The member node's own assignment from a temporary node of the value, as MemberWriteS
    /// does it (the index evaluated whatever the object).
    [[gnu::noinline]] void general(Val* f, const Val& aValue, ListCall::Evaluated& aEvaluated) {
        AheadValues values(call.count);
        call.values(f, aEvaluated, values);
        ThrowAwayScope scope;
        TraValue* from = temporaryNode(aValue);
        const PassedFormals passed(call.member, values, call.shared, call.line, call.column);
        call.member->AssignValue(from);
    }
    ListCall call;
    ExprPtr source;
    int statementLine = 0, statementColumn = 0;
};

}  // namespace slot
}  // namespace script
