#pragma once

// Report objects' members of enumerated, Char, date and Currency kinds in the slot form,
// however a script reaches the object (by name, a variable, a cast, a list's element, a
// routine's Sender): read and written through the adapters' bound accesses on the member
// chains (slot_chains.h), with the tree's member nodes' conversions restated on the buffer
// an access reads and writes (slot_member_kinds.cpp; the builder's part in
// slot_builder_member_kinds.cpp).

#include "report/script/slot_chains.h"

#include <memory>

namespace script {
namespace slot {

/// Whether a node is an enumerated value's of exactly that class (not a Boolean's): a
/// parameter, local or Result of an enumerated type keeps its value in it, as a Variant's does.
inline bool isEnumNode(const TraValue* aNode) {
    return aNode && typeid(*aNode) == typeid(TraEnumValue);
}

/// Whether a member's value node is of a kind read by KindChainReadNodeE: an enumerated
/// value, a Char or a date of exactly those classes.
inline bool chainNodeKind(const TraValue* aNode) {
    if (!aNode)
        return false;
    const std::type_info& type = typeid(*aNode);
    return type == typeid(TraEnumValue) || type == typeid(TraCharValue) || type == typeid(TraDateTimeValue) ||
           type == typeid(TraDateValue) || type == typeid(TraTimeValue);
}

/// The value of a member of such a kind, however its object is reached (a chain, see
/// slot_chains.h): the access's buffer loaded into a node of the member's own class as the
/// tree's member node loads it (raLoadValueFromParam), handed on as that node. The node keeps
/// what the member gave last, which a read that finds no object (or no access) gives, as the
/// member node's result does on the tree. Its own node for each place it is read at.
struct KindChainReadNodeE final : NodeValueE {
    TraValue* value(Val* f) override {
        MemberChain& way = *chain;
        way.at(line, column);
        const TraMemberAccess* access = nullptr;
        QObject* object = way.reach(f, access);
        if (object && access)
            load(*access, object);
        return held.get();
    }
    /// The member read into held (slot_member_kinds.cpp).
    void load(const TraMemberAccess& aAccess, QObject* aObject);
    std::shared_ptr<MemberChain> chain;
    std::unique_ptr<TraValue> held;  ///< of the member's value node's class, its type name kept
    TraDataType kind = TraDataType::daUnknown;
    int line = 0, column = 0;  ///< the member's place
};

/// An enumerated member written, however its object is reached (a chain): the source's node
/// (as the tree's assignment hands it), then the member's object, then the source converted
/// as the member's value node converts it (any enumerated value's ordinal; anything else
/// writes nothing), then the ordinal written through the access as the member node writes
/// it. A failure of the write is placed at the member, then at the assignment.
struct EnumChainWriteS final : Stmt {
    void run(Val* f) override;  // (slot_member_kinds.cpp)
    std::shared_ptr<MemberChain> chain;
    NodeValuePtr source;
    std::shared_ptr<TraValue> taker;  ///< of the member's value node's class: the conversion (shared per type)
    /// The source is an enumerated parameter's slot (source an EnumSlotNodeE of it): its
    /// ordinal is what the conversion takes, no node made; -1 otherwise.
    int sourceSlot = -1;
    int line = 0, column = 0;              ///< the assignment's place
    int memberLine = 0, memberColumn = 0;  ///< the member's
};

}  // namespace slot
}  // namespace script
