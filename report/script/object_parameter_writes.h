#pragma once

// Whether a routine can write its object parameter's node (a handler's Sender), decided once
// from the routine's tree when its slot form is built. A routine that cannot leaves the node
// as its call gave it: the call then needs no check afterwards that the node is still the
// plain object node it was (see runBetweenCalls, slot_form.cpp).

class TraVariableValue;

namespace script {

/// Whether a statement of the routine can give aParameter's node a value: every place the
/// tree reaches the parameter through (the variable's partners: the operands pointing to it
/// and the linked copies made of it) is looked at, and only those proven reads answer false:
/// a member reached through it (`Sender.Tag`, `C(Sender).Left := 3`: the member written,
/// not the node), a class cast of it read in turn, an operand of any operator but an
/// assignment's target (`Sender is C`, `Sender = nil`), the source of an assignment
/// (`O := Sender`), an argument given to a value or const formal. Anything else (the target
/// of an assignment, also through a cast or parentheses; an argument of a var formal; a
/// place of a kind not named here) answers true.
bool MayWriteObjectParameter(const TraVariableValue& aParameter);

/// For tests: while on, a call that leaves its routine's object parameter as the call leaves
/// it on the strength of the record (SlotProgram::objectParameterUnwritten) checks afterwards
/// what the record promised (the node the same plain object node of the same class and
/// flags, holding its argument's object) and counts each call that broke it.
void SetObjectParameterRecordCheck(bool aOn);
/// The calls counted since the check was last turned on.
int ObjectParameterRecordFaults();

namespace detail {
extern bool g_objectParameterRecordCheck;
void NoteObjectParameterRecordFault();
}  // namespace detail

inline bool ObjectParameterRecordCheck() {
    return detail::g_objectParameterRecordCheck;
}

}  // namespace script
