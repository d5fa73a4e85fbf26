#pragma once

// The slot form of a program: a second, faster way of running the programs of a code
// module that calls reach. The node tree keeps a program's values in its own nodes and
// saves and restores them around every call; the slot form gives each call a frame of
// slots of its own (the parameters, variables and Result), resolved when the form is
// built, and runs a compact tree of evaluators over it that pass values by value instead
// of through temporaries in the throw-away bin.
//
// It covers Integer, Extended, String and Boolean parameters, variables and results; literals,
// constants and global variables of those kinds; every operator on them (the results and
// failures of the value classes, an Integer result that leaves 32 bits becoming an
// Extended as there); assignments, if, for, while and repeat; case statements (their selector
// and labels run on the node tree); calls of programs of the code module and of built-in
// routines whose parameters are of those kinds; V := V <op> X for a
// Variant V kept in its node, with the Variant's own operator (an event handler's running
// total). Other statements and
// expressions (with a value of those kinds) run on the node tree inside the form, the frame's
// values passing through the program's nodes; locals of other kinds keep their values in their
// nodes. A program with parameters or a result of another kind has no slot form and runs on
// its node tree, except a Variant parameter, which keeps its value in its node (a call passes
// the argument into the node and a var one back, as the tree does), a date parameter, whose
// day number a slot holds, read and written as a date only (slot_dates.h), and a Char
// parameter, local or Result, whose code point a slot holds, read and written by the Char
// paths only (slot_node_values.h). Programs run as entries
// (event handlers) take the form too. A call seen from outside
// behaves as on the node tree: a new frame starts as a copy of the values the program has
// in the call it is made from (its nodes when none is running), var parameters go back
// through the call's formals, failures carry the line and column of the innermost
// expression or call and the program's name, loops check the cancel flag.

#include <cstddef>

class TraProgram;
class TraRelative;
class TraOrvelProgramCallValue;
class TraStatement;

namespace script {

class SlotProgram;
struct FoundValue;

/// A new slot form of a compiled program (freed with FreeSlotProgram); null when the program
/// uses something the form does not cover.
SlotProgram* BuildSlotProgram(TraProgram& aProgram);

/// A slot form built while its program compiles, one statement of the body after another,
/// so that the tree of a statement the form covers whole can be freed at once.
class SlotBuild;

/// Opens a build once the heading and declarations are compiled; null when slot forms are
/// off or the program's parameters or result keep it on the tree (the form is then built from
/// the whole tree on first use, as for any program).
SlotBuild* OpenSlotBuild(TraProgram& aProgram);
/// Adds the next statement of the body (compiled, without errors). When the program can take
/// a form from it, its form is built now and its tree freed, but for the nodes its form keeps
/// using (a call of a program of the module, a member, a part run on the tree, a case
/// statement), which the program keeps beside the form; answers true. Otherwise the statement
/// stays in the tree and is built by FinishSlotBuild.
bool AddSlotStatement(SlotBuild& aBuild, TraStatement& aStatement);
/// Adds a statement of a block (compiled, without errors, the last statement of aParent),
/// inside if, for, while, repeat and case statements only, from the body down, as AddSlotStatement
/// does: aParent then holds its built form in its place until aParent is built itself;
/// answers whether it went. (A statement around it that the form cannot build leaves the form
/// unused: the program then compiles its whole tree again.)
bool AddBlockStatement(SlotBuild& aBuild, TraStatement& aParent, TraStatement& aStatement);
/// What FoldChain did with a part of an expression.
enum class ChainFold { Folded, NotYet, Never };
/// Links of a chain (a + b + c ..., a and b or c ...) the compiler keeps in the tree before it
/// takes a long chain's part into the form (FoldChain).
constexpr size_t kFoldFrom = 64;
/// Takes the left part of a long chain of operators whose statement is still being compiled
/// (aPart, an operand the compiler holds, the links from kFoldFrom on) into the form being
/// built, and frees its tree but for the nodes its form keeps using: aPart is then a node
/// standing for it (Folded), under which the chain goes on, and which may be taken again with
/// the links added over it. NotYet: too short, or no such chain; Never: the form does not take
/// it (the part stays in the tree and the compiler need not ask again).
ChainFold FoldChain(SlotBuild& aBuild, FoundValue& aPart);
/// Builds the statements that stayed in the tree and answers the form (freed with
/// FreeSlotProgram), or null when the program cannot take one (slot forms or parts on the
/// tree switched off since). Frees the build in either case.
SlotProgram* FinishSlotBuild(SlotBuild* aBuild);
/// Frees a build that is not finished (the program compiled again or freed).
void FreeSlotBuild(SlotBuild* aBuild);

/// Runs the call's program in the slot form: the call's formals hold the arguments; a
/// function's result goes into the call's result value, var parameters into its formals.
/// The caller counts the call depth.
void RunSlotProgram(SlotProgram& aForm, TraOrvelProgramCallValue& aCall);

/// Runs the program as an entry (an event handler, a runner's program, not a call): the
/// frame starts from the program's parameter, variable and Result nodes and its values go
/// back into them at the end, so the caller reads them there as after a run on the tree.
void RunSlotProgramAsEntry(SlotProgram& aForm);

/// Whether programs get slot forms (on by default). Off, every call runs on the node tree:
/// tests compare the two ways of running. Takes effect for programs compiled afterwards.
bool SlotFormsEnabled();
void SetSlotFormsEnabled(bool aEnabled);

/// Whether a program that the form covers only in part gets a slot form whose other parts
/// (a case statement, members of objects, locals of other kinds) run on the node tree (on by
/// default). Off, such a program runs on the tree as a whole. Takes effect for programs
/// compiled afterwards.
void SetSlotTreePartsEnabled(bool aEnabled);

/// Called with each node a slot form keeps to run on the node tree (a statement, an expression,
/// a Variant operation's operand or a case selector the form does not cover), as it is built;
/// none by default. It only observes: the build goes on as without it (the script tests fail a
/// test that builds such a part without saying so).
using SlotTreePartObserver = void (*)(TraRelative* aNode);
void SetSlotTreePartObserver(SlotTreePartObserver aObserver);

/// Frees a slot form (for owners that see only the declaration).
void FreeSlotProgram(SlotProgram* aForm);

}  // namespace script
