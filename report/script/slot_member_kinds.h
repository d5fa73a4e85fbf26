#pragma once

// Report objects' members of enumerated, Char, date and Currency kinds in the slot form,
// however a script reaches the object (by name, a variable, a cast, a list's element, a
// routine's Sender): read and written through the adapters' bound accesses on the member
// chains (slot_chains.h), with the tree's member nodes' conversions restated on the buffer
// an access reads and writes (slot_member_kinds.cpp; the builder's part in
// slot_builder_member_kinds.cpp).

#include "report/script/slot_chains.h"

namespace script {
namespace slot {

/// Whether a node is an enumerated value's of exactly that class (not a Boolean's): a
/// parameter, local or Result of an enumerated type keeps its value in it, as a Variant's does.
inline bool isEnumNode(const TraValue* aNode) {
    return aNode && typeid(*aNode) == typeid(TraEnumValue);
}

}  // namespace slot
}  // namespace script
