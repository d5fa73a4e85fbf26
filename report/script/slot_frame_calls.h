#pragma once

// Members of objects whose arguments the member node asks for while it runs (see slot_form.h):
// a write whose index has effects or can fail (L[F(I)] := S), a method with a var parameter
// (L.Find(S, I)) or an argument that runs a script. The arguments are evaluators of the form;
// the member node asks for each at the moment the tree would evaluate it, and gives a var
// parameter's value back at the moment the tree would write it back
// (TraProgramCallValue::ArgumentsFrom), so their effects and failures come in the tree's order.

#include "report/script/calls.h"
#include "report/script/members.h"
#include "report/script/slot_evaluators.h"
#include "report/script/slot_node_values.h"
#include "report/script/slot_expressions.h"
#include "report/script/slot_statements.h"
#include "report/script/slot_values.h"
#include "report/script/values.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace script {
namespace slot {

/// An argument of such a member: its evaluator, where a var parameter gives its value back
/// (a lone variable), and the place a failure without one takes (the tree's argument places
/// the failure of a lone operand at the expression holding it).
struct FrameArgument {
    ExprPtr expression;
    Target target;
    bool hasTarget = false;
    bool placed = false;
    int line = 0, column = 0;
};

/// The arguments of one run of a member node: set as the node's argument source while this
/// stands (the one before it put back after). The node keeps what it holds for this run (its
/// result, formals and place) across an argument's evaluation, which may run a statement
/// through the same node: another one when the form shares the node, or this one again when
/// the argument runs the program again (on the tree the inner run's value was left in the
/// node and the outer run used it: a write wrote the inner write's value twice).
class FrameArguments final : public TraProgramCallValue::ArgumentSource {
public:
    FrameArguments(TraPropertyValue* aMember, FrameArgument* aArguments, size_t aCount, Val* aFrame)
        : m_member(aMember), m_arguments(aArguments), m_count(aCount), m_frame(aFrame), m_before(aMember->ArgumentsFrom) {
        aMember->ArgumentsFrom = this;
    }
    FrameArguments(const FrameArguments&) = delete;
    FrameArguments& operator=(const FrameArguments&) = delete;
    ~FrameArguments() { m_member->ArgumentsFrom = m_before; }

    void Pass(int aIndex, TraValue* aFormal) override {
        if (size_t(aIndex) >= m_count)
            return;
        FrameArgument& argument = m_arguments[aIndex];
        if (argument.expression->passesNode()) {
            // A value the form does not carry, or a formal that takes its node (a Variant
            // index): the value's node given to the formal, as the tree passes it.
            ThrowAwayScope scope;
            TraValue* node = nullptr;
            try {
                const Kept kept(m_member);
                node = argument.expression->passedNode(m_frame);
            } catch (EScriptRunError& e) {
                if (argument.placed)
                    annotate(e, argument.line, argument.column);
                throw;
            }
            if (node && aFormal)
                aFormal->AssignValue(node);
            return;
        }
        Val value;
        try {
            const Kept kept(m_member);
            value = argument.expression->eval(m_frame);
        } catch (EScriptRunError& e) {
            if (argument.placed)
                annotate(e, argument.line, argument.column);
            throw;
        }
        if (value.k != K::None && aFormal)
            storeNode(aFormal, value);
    }
    void WriteBack(int aIndex, TraVariableValue* aFormal) override {
        if (size_t(aIndex) >= m_count || !m_arguments[aIndex].hasTarget || !aFormal->Value())
            return;
        const Target& target = m_arguments[aIndex].target;
        if (target.byNode)
            target.assignNode(m_frame, aFormal->Value());
        else
            target.assign(m_frame, readNode(aFormal->Value()));
    }

private:
    /// What a shared node holds for the run under way, put back when this goes.
    class Kept {
    public:
        explicit Kept(TraPropertyValue* aMember)
            : m_member(aMember), m_line(aMember->LineNo), m_column(aMember->CharPos), m_values(size_t(aMember->ParamCount())) {
            for (int i = 0; i < aMember->ParamCount(); ++i) {
                TraValue* formal = aMember->Params(i)->Value();
                m_values[size_t(i)] = readNode(formal);
                // (A formal of another kind, an object or a Variant, keeps a copy of its node.)
                if (m_values[size_t(i)].k == K::None && formal)
                    m_nodes.emplace_back(i, std::make_unique<script::SavedValue>(formal));
            }
            if (nodeKind(aMember->ResultValue()) != K::None)
                m_result = readNode(aMember->ResultValue());
        }
        Kept(const Kept&) = delete;
        Kept& operator=(const Kept&) = delete;
        ~Kept() {
            m_member->LineNo = m_line;
            m_member->CharPos = m_column;
            for (int i = 0; i < m_member->ParamCount(); ++i)
                if (m_values[size_t(i)].k != K::None)
                    storeNode(m_member->Params(i)->Value(), m_values[size_t(i)]);
            for (const auto& [index, saved] : m_nodes)
                if (TraValue* formal = m_member->Params(index)->Value())
                    saved->RestoreTo(formal);
            if (m_result.k != K::None)
                storeNode(m_member->ResultValue(), m_result);
        }

    private:
        TraPropertyValue* m_member;
        int m_line, m_column;
        AheadValues m_values;
        std::vector<std::pair<int, std::unique_ptr<script::SavedValue>>> m_nodes;
        Val m_result;
    };

    TraPropertyValue* m_member;
    FrameArgument* m_arguments;
    size_t m_count;
    Val* m_frame;
    TraProgramCallValue::ArgumentSource* m_before;
};

/// The arguments of such a member in one array.
struct FrameArgumentList {
    std::unique_ptr<FrameArgument[]> items;
    size_t count = 0;
};

/// A member reaching the object of a write (see MemberNodeWriteS::owners) and its arguments.
struct OwnerArguments {
    TraPropertyValue* member = nullptr;
    FrameArgumentList arguments;
};

/// A member written whose index has effects or can fail (L[F(I)] := S, L[I div J] := S):
/// the source evaluated in the frame (no value: nothing written), then the member node's own
/// assignment from a temporary node of the value, which evaluates the index (after the object
/// and the conversion into the property's kind, as on the tree: nothing is evaluated when
/// nothing is written). A node the form shares takes this write's place first.
struct MemberFrameWriteS final : Stmt {
    void run(Val* f) override {
        try {
            const Val value = source->eval(f);
            if (value.k == K::None)
                return;
            ThrowAwayScope scope;
            TraValue* from = temporaryNode(value, width);
            if (shared) {
                member->LineNo = memberLine;
                member->CharPos = memberColumn;
            }
            const FrameArguments given(member, indexes.items.get(), indexes.count, f);
            member->AssignValue(from);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    TraPropertyValue* member = nullptr;
    ExprPtr source;
    FrameArgumentList indexes;
    int line = 0, column = 0;              ///< the assignment's place
    int memberLine = 0, memberColumn = 0;  ///< the member's
    bool shared = false;
    W width = W::Ext;  ///< as MemberWriteS::width
};

/// A member written with a value the form does not carry, or through an object or indexes
/// the other writes do not take (`Variable1.Value := V`, `Label1.Font := Label2.Font`,
/// `L.Objects[I] := nil`, `Variable1.AsChar := C`, `L.Values[V] := S`, `Label1.Font.Name := S`):
/// the source's node as the tree's expression hands it (see slot_node_values.h; no node:
/// nothing written), then the member node's own assignment from it, which reaches the object
/// (through the member's own owner nodes), converts the value into the property's kind and
/// asks for the indexes (given as the tree passes them: a value the form does not carry, or a
/// formal of another kind, by its node) at the moment the tree evaluates them. The member node
/// is the statement's own (pinned): a write begun again from inside an index (a recursion)
/// goes through the node's own way for that, as on the tree. A member without indexes of a
/// variable's object (`Variable1.AsChar := C`) goes through the node the form shares for it.
struct MemberNodeWriteS final : Stmt {
    void run(Val* f) override {
        try {
            ThrowAwayScope scope;
            TraValue* from = source->value(f);
            if (!from)
                return;
            if (places)
                places->put(line, column);
            write(f, from, 0);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    /// The write with the arguments of the owners from aOwner on given when they ask.
    void write(Val* f, TraValue* aFrom, size_t aOwner) {
        if (aOwner < ownerCount) {
            OwnerArguments& o = owners[aOwner];
            const FrameArguments given(o.member, o.arguments.items.get(), o.arguments.count, f);
            write(f, aFrom, aOwner + 1);
            return;
        }
        const FrameArguments given(member, indexes.get(), indexCount, f);
        member->AssignValue(aFrom);
    }
    // (Kept small: a long program is mostly such statements, one of these each.)
    TraPropertyValue* member = nullptr;
    NodeValuePtr source;
    std::unique_ptr<FrameArgument[]> indexes;  ///< indexCount of them
    /// The members on the way to the object whose arguments are read from the frame
    /// (`L.Objects[I].Text := S`: Objects, asked for I when the write reaches its object).
    std::unique_ptr<OwnerArguments[]> owners;
    /// Written through a node the form shares (see Builder::sharedMember, sharedWrite): its
    /// nodes take this write's place first (the source has run by then, its reads done).
    const SharedPlaces* places = nullptr;
    int line = 0;          ///< the assignment's place
    quint16 column = 0;    ///< (see columnFits)
    quint8 indexCount = 0;
    quint8 ownerCount = 0;
};

/// A method of an object with a var parameter or an argument that runs a script, called as
/// a statement (`L.Insert(F(I), S);`): the member node run as on the tree, its arguments given
/// when it asks for them, var parameters given back to their variables after the method. A
/// node the form shares takes this call's place first.
struct MemberFrameCallS final : Stmt {
    void run(Val* f) override {
        try {
            if (shared) {
                member->LineNo = memberLine;
                member->CharPos = memberColumn;
            }
            const FrameArguments given(member, arguments.items.get(), arguments.count, f);
            ThrowAwayScope scope;
            member->Execute();
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    TraPropertyValue* member = nullptr;
    FrameArgumentList arguments;
    int line = 0, column = 0;              ///< the statement's place
    int memberLine = 0, memberColumn = 0;  ///< the member's
    bool shared = false;
};

/// Such a method read in an expression (`if L.Find(S, I) then`, `L.Find(S, I);`). Through a
/// node the form shares, as SharedMemberE: the node takes this read's place and own value
/// (what its own node would hold: a read that finds no object gives it) first, and this read
/// takes back what the node holds after the read or its failure.
struct MemberFrameE final : Expr {
    Val eval(Val* f) override {
        if (!shared)
            return read(f);
        member->LineNo = line;
        member->CharPos = column;
        TraValue* result = member->ResultValue();
        storeNode(result, last);
        struct TakeBack {
            Val& into;
            TraValue* from;
            ~TakeBack() { into = readNode(from); }
        } back{last, result};
        return read(f);
    }
    Val read(Val* f) {
        const FrameArguments given(member, arguments.items.get(), arguments.count, f);
        ThrowAwayScope scope;
        TraValue* value = member->Execute();
        if (value)
            value = value->Evaluate();
        return readNode(value);
    }
    bool callsScripts() const override { return scripts; }
    TraPropertyValue* member = nullptr;
    FrameArgumentList arguments;
    Val last;  ///< a shared node's read: what its own node would hold
    int line = 0, column = 0;
    bool scripts = false;  ///< an argument runs a script
    bool shared = false;
};

/// A field's Char or Variant read with a var parameter or an argument that runs a script
/// (`plRows.FieldValues[F(I)]`) inside an expression over value nodes: the member node run as
/// on the tree, its arguments given when it asks for them (var parameters given back after
/// the read); its value node as the member gives it.
struct MemberFrameNodeE final : NodeValueE {
    TraValue* value(Val* f) override {
        const FrameArguments given(member, arguments.items.get(), arguments.count, f);
        return member->Execute();
    }
    bool callsScripts() const override { return scripts; }
    TraPropertyValue* member = nullptr;  ///< its own node, pinned
    FrameArgumentList arguments;
    bool scripts = false;  ///< an argument runs a script
};

/// A list of objects' Add of an object, both held in variables kept in their nodes (`P.Add(L)`,
/// read or called as a statement): while the list is exactly a TList whose member is the class
/// manager's own call (TraPropertyValue::TypedCall::ListAdd: the adapter's Add), the object is
/// added at once and its index given, and left in the member's result, as that call leaves it;
/// without the frame that hands the object to the member's formal and keeps the member's values
/// around it. Anything else (nil or a freed object on either side, another class or adapter, a
/// list at its bound, whose failure the call places, the member running already) takes the
/// member's frame read.
struct ObjectListAddE final : Expr {
    Val eval(Val* f) override {
        if (QObject* owner = heldObject(list); owner && owner->metaObject() == &TList::staticMetaObject)
            if (QObject* item = heldObject(argument))
                if (auto* objects = static_cast<TList*>(owner); objects->HasRoom() && !member->Passing())
                    if (const TraPropRec* rec = member->MethodRecord(&TList::staticMetaObject);
                        rec && member->TypedCallOf(*rec) == TraPropertyValue::TypedCall::ListAdd) {
                        const qint32 index = objects->Add(item);
                        static_cast<TraIntegerValue*>(member->ResultValue())->SetValue(index);
                        return Val::Int(index);
                    }
        return general->eval(f);
    }
    bool callsScripts() const override { return false; }
    /// The object a variable's node holds (none for nil, a freed object or a named one).
    static QObject* heldObject(TraVariableValue* aVariable) {
        TraValue* node = aVariable->Value();
        if (!node || typeid(*node) != typeid(TraClassValue))
            return nullptr;
        auto* holder = static_cast<TraClassValue*>(node);
        return holder->ObjectName().isEmpty() ? holder->TraClassValue::GetObject() : nullptr;
    }
    std::unique_ptr<MemberFrameE> general;  ///< the member's read, with the same member node
    TraPropertyValue* member = nullptr;
    TraVariableValue* list = nullptr;      ///< the variable holding the list
    TraVariableValue* argument = nullptr;  ///< the variable holding the object added
};

/// `L.Free;` of an object held in a variable kept in its node: while the member is the class
/// manager's own Free for the object's class (TraPropertyValue::TypedCall::Free) and the
/// object is one the script made, it is freed at once, as that call frees it. Anything else
/// (nil, a freed object, one the script did not make, whose refusal the call places, the
/// member running already) takes the member's call statement.
struct ObjectFreeS final : Stmt {
    void run(Val* f) override {
        if (QObject* object = ObjectListAddE::heldObject(variable); object && !member->Passing())
            if (const TraPropRec* rec = member->MethodRecord(object->metaObject());
                rec && member->TypedCallOf(*rec) == TraPropertyValue::TypedCall::Free && raFreeIfMade(object))
                return;
        general->run(f);
    }
    std::unique_ptr<Stmt> general;  ///< the member's call statement, with the same member node
    TraPropertyValue* member = nullptr;
    TraVariableValue* variable = nullptr;  ///< the variable holding the object
};

/// A member read whose object is reached through members, casts or a constructor
/// (`Label2.Font.Name`, `TppLabel(L.Objects[I]).Caption`), inside a member write's source or
/// an expression over value nodes: its own node run as on the tree, its arguments and those of
/// the members on the way to its object given when they ask; its value node handed on.
struct ReachedMemberNodeE final : NodeValueE {
    TraValue* value(Val* f) override { return read(f, 0); }
    TraValue* read(Val* f, size_t aOwner) {
        if (aOwner < ownerCount) {
            OwnerArguments& o = owners[aOwner];
            const FrameArguments given(o.member, o.arguments.items.get(), o.arguments.count, f);
            return read(f, aOwner + 1);
        }
        const FrameArguments given(member, arguments.items.get(), arguments.count, f);
        return member->Execute();
    }
    bool callsScripts() const override { return scripts; }
    TraPropertyValue* member = nullptr;  ///< its own node, pinned
    FrameArgumentList arguments;
    std::unique_ptr<OwnerArguments[]> owners;  ///< as MemberNodeWriteS::owners
    size_t ownerCount = 0;
    bool scripts = false;  ///< an argument runs a script
};

/// A variable kept in its node given the object a member gives (`L := TStringList.Create;`,
/// `B := Report.Band;`): the member node run as on the tree (a constructor in its class's
/// adapter), then the variable's own assignment from the member's value. A failure takes the
/// place of the expression holding the member, then the assignment's, as on the tree. A list's
/// plain constructor (the class manager's own, TraPropertyValue::TypedCall::Create) makes the
/// object at once, leaves it in the member's result as that call does and gives it to the
/// variable, without the member's run (its record found again, the call's checks, the object
/// carried in a QVariant to its result).
struct ObjectAssignS final : Stmt {
    void run(Val*) override {
        if (madeAtOnce())
            return;
        try {
            ThrowAwayScope scope;
            TraValue* value = nullptr;
            try {
                value = member->Execute();
            } catch (EScriptRunError& e) {
                annotate(e, sourceLine, sourceColumn);
                throw;
            }
            if (value)
                if (auto* variable = static_cast<TraVariableValue*>(holder->Value1()))
                    variable->AssignValue(value);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    /// The typed constructor's way (see above); false, nothing done, for any other member,
    /// while the member runs already, or when the class makes no object (the member's run
    /// then asks the adapter, as on the tree). The bound's refusal takes the member's place.
    bool madeAtOnce() {
        if (!member->IsConstructor || member->Passing())
            return false;
        const TraPropRec* rec = member->MethodRecord(member->ClassType);
        TraValue* result = member->ResultValue();
        if (!rec || member->TypedCallOf(*rec) != TraPropertyValue::TypedCall::Create || !result ||
            typeid(*result) != typeid(TraClassValue))
            return false;
        QObject* created = nullptr;
        try {
            try {
                created = raMakeObject(member->ClassType);
            } catch (EScriptRunError&) {
                throw;
            } catch (const base::Exception& e) {
                throw EScriptRunError(e.Message());  // (as the class manager's call turns it)
            }
        } catch (EScriptRunError& e) {
            annotate(e, member->LineNo, member->CharPos);
            throw;
        }
        if (!created)
            return false;
        auto* made = static_cast<TraClassValue*>(result);
        made->SetObject(created);
        try {
            auto* variable = static_cast<TraVariableValue*>(holder->Value1());
            TraValue* node = variable ? variable->Value() : nullptr;
            if (node && variable->Writable() && typeid(*node) == typeid(TraClassValue)) {
                // What the assignment does to an object node (TraValue::AssignValue: the object
                // taken, the partners told), the guard copied from the result's.
                static_cast<TraClassValue*>(node)->SetHeld(made->HeldGuard());
                node->SendNotify(node, script::kOpValueAssigned);
            } else if (variable) {
                variable->AssignValue(result);
            }
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
        return true;
    }
    TraPropertyValue* member = nullptr;
    TraExpression* holder = nullptr;  ///< the form's holder of the variable (its Value1)
    int sourceLine = 0, sourceColumn = 0;  ///< of the expression holding the member
    int line = 0, column = 0;              ///< the assignment's
};

}  // namespace slot
}  // namespace script
