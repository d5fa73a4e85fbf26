#pragma once

// An enumerated slot (a parameter's, a local's, a function's Result) given a named constant
// or a report object's enumerated member: the ordinal straight into the slot, without the
// value node NodeAssignS converts (what the slot's conversion of that node takes).

#include "report/script/slot_member_kinds.h"

#include <vector>

namespace script {
namespace slot {

/// E := C for an enumerated slot E and a value of an enumerated type the expression names
/// (no effects, no failure): its ordinal, unless the slot is read-only.
struct EnumSlotConstS final : Stmt {
    void run(Val* f) override {
        if (!readOnly)
            f[slot].i = ordinal;
    }
    int slot = 0;
    qint32 ordinal = 0;
    bool readOnly = false;
};

/// E := O.M for an enumerated slot E and an enumerated member read through a chain (alone or
/// in parentheses): the member's ordinal as KindChainReadNodeE::ordinal reads it (what its
/// node holds then, which NodeAssignS would convert), unless the slot is read-only (the member
/// read all the same). A failure is placed at the member, at each group around it from the
/// inside, then at the assignment, as the nodes place it.
struct EnumSlotChainS final : Stmt {
    void run(Val* f) override {
        ThrowAwayScope scope;
        qint32 ordinal = 0;
        try {
            ordinal = read->ordinal(f);
        } catch (EScriptRunError& e) {
            for (const auto& [groupLine, groupColumn] : groups)
                annotate(e, groupLine, groupColumn);
            annotate(e, line, column);
            throw;
        }
        if (!readOnly)
            f[slot].i = ordinal;
    }
    KindChainReadNodeE* read = nullptr;  ///< owned by node
    NodeValuePtr node;                   ///< the source as built
    std::vector<std::pair<int, int>> groups;  ///< the places of the groups around it, from the inside
    int slot = 0;
    bool readOnly = false;
    int line = 0, column = 0;  ///< the assignment's place
};

}  // namespace slot
}  // namespace script
