#pragma once

// An enumerated argument given to a call's formal: a named constant of an enumerated type
// (`taCenter`) or an enumerated parameter's or local's slot, alone or in parentheses.

#include "report/script/slot_member_kinds.h"

#include <typeinfo>

namespace script {
namespace slot {

/// An enumerated argument passed as NodePassE passes its node, without the node where the
/// formal is an enumerated value's of exactly that class: it takes the ordinal (as its
/// AssignValue takes an enumerated node's, of any type, partners told). Any other formal (a
/// Boolean, a Variant, an Integer...) is given the node as the tree gives it, its class
/// converting or refusing it.
struct EnumPassE final : Expr {
    Val eval(Val* f) override {
        ThrowAwayScope scope;
        TraValue* v = node->value(f);
        return readNode(v ? v->Evaluate() : nullptr);
    }
    void pass(Val* f, TraValue* aFormal) override {
        if (!aFormal)
            return;
        if (typeid(*aFormal) == typeid(TraEnumValue)) {
            static_cast<TraEnumValue*>(aFormal)->SetOrd(constant ? constant->Ord() : f[slot].i);
            return;
        }
        ThrowAwayScope scope;
        if (TraValue* v = node->value(f))
            aFormal->AssignValue(v);
    }
    bool passesNode() const override { return true; }
    TraValue* passedNode(Val* f) override { return node->value(f); }
    /// The node handed on: a named constant's (constant) or an EnumSlotNodeE of the slot.
    NodeValuePtr node;
    const TraEnumValue* constant = nullptr;
    int slot = 0;  ///< without a constant: the parameter's or local's slot
};

/// For an argument's node value: an EnumPassE of it when it is a named enumerated constant or
/// an enumerated slot (alone or in parentheses); null otherwise.
inline ExprPtr enumPass(NodeValuePtr& aValue) {
    const TraEnumValue* constant = namedEnumConstant(aValue.get());
    const auto* slotted = dynamic_cast<const EnumSlotNodeE*>(ungrouped(aValue.get()));
    if (!constant && !slotted)
        return nullptr;
    auto e = std::make_unique<EnumPassE>();
    e->constant = constant;
    e->slot = slotted ? slotted->slot : 0;
    e->node = std::move(aValue);
    return e;
}

}  // namespace slot
}  // namespace script
