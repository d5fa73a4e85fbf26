#pragma once

// Callers of a module function giving an enumerated value whose form keeps its Result in a
// slot (SlotProgram::resultInNode with a resultSlot): the Result's ordinal taken from the
// callee's slot (ProgramCallE::ordinalCall) where the call's value is used as an ordinal, an
// enumerated slot assigned, a comparison with a named constant, an argument given to an
// enumerated formal, rather than read back from the call's node. A callee run on its tree
// leaves its Result in the call's node only: that node is read then, as the general way
// reads it.

#include "report/script/slot_member_kinds.h"
#include "report/script/value_reading.h"

#include <typeinfo>

namespace script {
namespace slot {

/// The call an enumerated consumer takes its ordinal from: a module function's call giving
/// an enumerated value (the call's result node of the enumerated class), alone or in
/// parentheses; null for any other node.
inline ProgramCallNodeE* enumResultCall(NodeValueE* aNode) {
    auto* call = dynamic_cast<ProgramCallNodeE*>(ungrouped(aNode));
    if (!call || !call->call || !call->call->call)
        return nullptr;
    TraValue* result = call->call->call->ResultValue();
    if (result)
        result = result->Evaluate();
    return result && typeid(*result) == typeid(TraEnumValue) ? call : nullptr;
}

/// E := F(...) for an enumerated slot E (a parameter's, a local's) and a function giving an
/// enumerated value: the Result's ordinal straight into the slot (what the slot's conversion
/// of the call's enumerated node takes), else, the Result in the call's node, that node's
/// ordinal as NodeAssignS converts it (nothing for a node of no ordinal). A failure is placed
/// at the call, else at the assignment.
struct EnumCallAssignS final : Stmt {
    void run(Val* f) override {
        ThrowAwayScope scope;
        qint32 ordinal = 0;
        TraValue* node = nullptr;
        bool taken = false;
        try {
            taken = call->ordinalCall(f, ordinal, node);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
        if (readOnly)
            return;
        if (taken) {
            f[slot].i = ordinal;
            return;
        }
        if (const std::optional<int> read = node ? reading::readOrdinal(node) : std::nullopt)
            f[slot].i = *read;
    }
    ProgramCallE* call = nullptr;  ///< owned by node
    NodeValuePtr node;             ///< the call (a ProgramCallNodeE, alone or in parentheses)
    int slot = 0;
    bool readOnly = false;
    int line = 0, column = 0;  ///< the assignment's place
};

/// F(...) <op> C or C <op> F(...) for a function giving an enumerated value and a constant
/// of an enumerated type the expression names (not `is`): the call run once (the constant
/// has no effects), the two ordinals compared as the enumerated node's Compare compares them
/// (its ordinal with the other's); a Result in the call's node (the callee on its tree)
/// compared through the nodes' Compare, as CharCompareE compares them. A failure is placed at
/// the operator unless the call placed it.
struct EnumCallCompareE final : Expr {
    Val eval(Val* f) override {
        ThrowAwayScope scope;
        qint32 ordinal = 0;
        TraValue* node = nullptr;
        if (ran(f, ordinal, node))
            return Val::Bool(holds(ordinal));
        return nodeCompare(node);
    }
    /// eval's answer as a condition, without a value made for an ordinal's comparison.
    bool evalTrue(Val* f) override {
        ThrowAwayScope scope;
        qint32 ordinal = 0;
        TraValue* node = nullptr;
        if (ran(f, ordinal, node))
            return holds(ordinal);
        const Val v = nodeCompare(node);
        return v.k == K::Bool && v.b;
    }
    /// The call run for its ordinal (see ordinalCall), a failure placed at the operator
    /// unless the call placed it.
    [[gnu::always_inline]] bool ran(Val* f, qint32& aOrdinal, TraValue*& aNode) {
        try {
            return call->ordinalCall(f, aOrdinal, aNode);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    /// A Result in the call's node (aNode; none: no value) compared through the nodes' Compare.
    Val nodeCompare(TraValue* aNode) {
        try {
            if (!aNode)
                return {};
            auto* named = const_cast<TraEnumValue*>(constant);
            TraValue* v = constantLeft ? named->Compare(aNode, op) : aNode->Compare(named, op);
            if (v)
                v = v->Evaluate();
            return readNode(v);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool callsScripts() const override { return true; }
    bool holds(qint32 aOrdinal) const {
        return constantLeft ? RelationHolds(ThreeWayOrder(constant->Ord(), aOrdinal), op)
                            : RelationHolds(ThreeWayOrder(aOrdinal, constant->Ord()), op);
    }
    ProgramCallE* call = nullptr;  ///< owned by node
    NodeValuePtr node;             ///< the call (a ProgramCallNodeE, alone or in parentheses)
    NodeValuePtr other;            ///< the constant's node (kept: the expression's own, pinned)
    const TraEnumValue* constant = nullptr;
    bool constantLeft = false;  ///< C <op> F(...)
    TraTokenType op = TraTokenType::ttEqual;
    int line = 0, column = 0;  ///< the operator's place
};

/// Such a call given as an argument: passed as NodePassE passes the call's node, without the
/// node where the formal is an enumerated value's of exactly that class and the callee's
/// form gave the ordinal (the formal takes it as its AssignValue takes an enumerated node's,
/// partners told); otherwise the formal is given the call's node as the tree gives it.
struct EnumCallPassE final : Expr {
    Val eval(Val* f) override {
        ThrowAwayScope scope;
        TraValue* v = node->value(f);
        if (v)
            v = v->Evaluate();
        return readNode(v);
    }
    void pass(Val* f, TraValue* aFormal) override {
        ThrowAwayScope scope;
        // (A call made while another through the same node passes its arguments: the node
        // gets the other's Result back, so the ordinal stands in a temporary of its own.)
        const bool held = call->call->Passing();
        qint32 ordinal = 0;
        TraValue* result = nullptr;
        if (call->ordinalCall(f, ordinal, result)) {
            if (!aFormal)
                return;
            if (typeid(*aFormal) == typeid(TraEnumValue)) {
                static_cast<TraEnumValue*>(aFormal)->SetOrd(ordinal);
                return;
            }
            // (The call's node holds the Result: given as the tree gives it.)
            result = call->call->ResultValue();
            if (result)
                result = result->Evaluate();
            if (result && held)
                result = MakeTemp<TraEnumValue>(static_cast<TraEnumValue*>(result)->TypeName, ordinal);
        }
        if (result && aFormal)
            aFormal->AssignValue(result);
    }
    bool passesNode() const override { return true; }
    TraValue* passedNode(Val* f) override { return node->value(f); }
    bool callsScripts() const override { return true; }
    ProgramCallE* call = nullptr;  ///< owned by node
    NodeValuePtr node;             ///< the call (a ProgramCallNodeE, alone or in parentheses)
};

}  // namespace slot
}  // namespace script
