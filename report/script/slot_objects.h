#pragma once

// Objects and enumerated values in the slot form: the evaluators that hand such values on as
// nodes, the way the form hands on a Char or a Variant (see slot_node_values.h).
//
// An object reference (a named report object, nil, a class name), an enumerated value, a cast
// of an object and a member of an object reached without the frame keep their exact behaviour
// only in their node classes (a class node's Compare answers `=`, `<>` and `is`; a cast that
// does not match gives no object; a freed object reads as none): the form runs such a node as
// the tree would (pinned), or a cast over an operand the form builds, and hands its value node
// on to the node operators and assignments of slot_node_values.h.

#include "report/script/errors.h"
#include "report/script/members.h"
#include "report/script/node.h"
#include "report/script/slot_expressions.h"
#include "report/script/slot_statements.h"
#include "report/script/slot_values.h"
#include "report/script/values.h"

#include <memory>
#include <vector>

namespace script {
namespace slot {

/// A node the form keeps (pinned) and runs as the tree runs it, its value node handed on:
/// an object, class or enumerated literal, or a member of an object whose owner and
/// arguments read nothing of the frame (`Report.Detail`, `TppLabel(Label1).UserName`,
/// `Memo1.Lines.Add('first')`, `B.TransparentMode`, `TScriptProbe.Create(nil)`).
struct PinnedNodeE final : NodeValueE {
    TraValue* value(Val*) override { return node->Execute(); }
    bool callsScripts() const override { return scripts; }
    TraValue* node = nullptr;
    bool scripts = false;  ///< a member: its method may run a script (an event handler)
};

/// A cast over an operand the form builds (`TScriptProbe(N)` of an Integer slot,
/// `TStringList(V)` of a Variant, `Integer(P)`): as the cast node evaluates, a simple type a
/// new node of that type (CastToSimpleType), a class the operand's object when it is of
/// that class, else none (a cast that does not match never fails).
struct CastNodeE final : NodeValueE {
    TraValue* value(Val* f) override {
        TraValue* given = operand->value(f);
        if (simple != TraDataType::daUnknown)
            return given ? CastToSimpleType(simple, given) : nullptr;
        QObject* object = given ? ObjectOfNode(given) : nullptr;
        if (object && classRef && !object->metaObject()->inherits(classRef))
            object = nullptr;
        auto* result = MakeTemp<TraClassValue>();
        result->ClassRef = classRef;
        result->SetObject(object);
        return result;
    }
    bool callsScripts() const override { return operand->callsScripts(); }
    NodeValuePtr operand;
    TClass classRef = nullptr;
    TraDataType simple = TraDataType::daUnknown;
};

/// A node run as on the tree whose owner or arguments read locals the form keeps in slots
/// (`TStringList(K).Strings[0]`, `TStringList(L.Objects[I]).Count`) and nothing else of the
/// frame, nothing written: those slots' values go into their nodes first (as a part on the
/// tree takes them, the rest of the frame untouched), then the node runs.
struct SlotReadNodeE final : NodeValueE {
    TraValue* value(Val* f) override {
        for (const int slot : readSlots)
            storeNode(form->nodes[size_t(slot)], slotValue(f[slot]));
        return inner->value(f);
    }
    bool callsScripts() const override { return inner->callsScripts(); }
    NodeValuePtr inner;
    std::vector<int> readSlots;
    const SlotProgram* form = nullptr;
};

/// An enumerated parameter's ordinal (its slot) where a node is taken: a temporary of its
/// node's class and type holding it, as the parameter's node would hand it on.
struct EnumSlotNodeE final : NodeValueE {
    TraValue* value(Val* f) override { return MakeTemp<TraEnumValue>(typeName, f[slot].i); }
    int slot = 0;
    QString typeName;  ///< the parameter's type
};

/// A method of such a node called as a statement: its node run as on the tree, a failure
/// without a place placed at the statement.
struct PinnedCallS final : Stmt {
    void run(Val*) override {
        try {
            ThrowAwayScope scope;
            member->Execute();
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    TraPropertyValue* member = nullptr;
    int line = 0, column = 0;
};

/// A statement of such a node (a method called on it): as SlotReadNodeE.
struct SlotReadS final : Stmt {
    void run(Val* f) override {
        for (const int slot : readSlots)
            storeNode(form->nodes[size_t(slot)], slotValue(f[slot]));
        inner->run(f);
    }
    std::unique_ptr<Stmt> inner;
    std::vector<int> readSlots;
    const SlotProgram* form = nullptr;
};

}  // namespace slot
}  // namespace script
