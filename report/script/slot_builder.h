#pragma once

// The builder of the slot form from a compiled tree (see slot_form.h), shared by its
// units: slot_builder.cpp (slots, statements and the build while a program compiles),
// slot_builder_expressions.cpp (expressions, operators, members and calls) and
// slot_builder_deep.cpp (expressions nested past the evaluators' depth),
// slot_builder_dates.cpp (dates), slot_builder_objects.cpp (objects and enumerated
// values), slot_builder_chains.cpp (plain properties of report objects) and
// slot_builder_lists.cpp (string lists' methods on the list itself). Not for use outside them.

#include "report/script/program.h"
#include "report/script/slot_chain_steps.h"
#include "report/script/slot_deep.h"
#include "report/script/slot_evaluators.h"
#include "report/script/slot_form.h"
#include "report/script/slot_frame_calls.h"
#include "report/script/slot_lists.h"
#include "report/script/slot_node_values.h"
#include "report/script/stack_room.h"

#include <QSet>
#include <QString>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace script {
namespace slotbuild {

using namespace slot;

/// Whether a part the form does not cover may run on the tree (SetSlotTreePartsEnabled).
bool& TreePartsFlag();
/// The observer of the parts kept on the tree (SetSlotTreePartObserver).
SlotTreePartObserver& TreePartObserver();

/// Statements of a block that the form being built holds already: they stand in the tree
/// for their freed trees until the statement around them is built. Consecutive ones share
/// one node. Never run: a statement holding them is built by the form or the form is not
/// used (the program compiles its whole tree again).
class BuiltStatements final : public TraStatement {
public:
    void Compile(TraProgram&, TraToken*) override {}
    TraValue* Execute() override {
        throw EScriptRunError(QStringLiteral("A statement of the compiled form was run on the tree."));
    }
    Block statements;
    int height = 0;  ///< the builder's deepest nesting inside them
};

/// The left part of a long chain of operators (a + b + c ..., a and b or c ...) that the form
/// took while its statement was still being compiled (FoldChain): it stands in the tree for
/// the part's freed tree, under the chain's later links, until the statement is built, which
/// reads it where it stands (FoldedE; the node is kept beside the form for the form's life).
/// Never run: a statement holding it is built by the form or the form is not used (the
/// program compiles its whole tree again).
class FoldedChain final : public TraValue {
public:
    explicit FoldedChain(TraDataType aType) : m_type(aType) {}
    FoldedChain(const FoldedChain&) = delete;
    FoldedChain& operator=(const FoldedChain&) = delete;
    ~FoldedChain() override {
        for (const DeepE::Step& s : ahead)
            delete s.evaluator();
        for (const DeepE::Step& s : after)
            delete s.evaluator();
    }
    std::unique_ptr<TraValue> CreateSame() const override { return std::make_unique<FoldedChain>(m_type); }
    QString ClassName() const override { return QStringLiteral("FoldedChain"); }
    TraDataType DataType() const override { return m_type; }
    bool IsConstant() const override { return false; }
    TraValue* Execute() override {
        throw EScriptRunError(QStringLiteral("A part of the compiled form was run on the tree."));
    }
    void setType(TraDataType aType) { m_type = aType; }
    /// The chain as one deep expression, made at the first call (no steps are added after).
    DeepE* deep();

    /// The steps as the nested operators run them: those of ahead first, the highest link's
    /// first (an operand whose operator runs its right operand first, kept here lowest link
    /// first), then those of after in order (the lowest operand, then for each link from the
    /// lowest up its right operand when it runs after the left, and the operator; the
    /// operators of links whose operands stand in ahead are applied by AheadOps steps, one for
    /// each run of such links, each operator named by its operand's step).
    std::deque<DeepE::Step> ahead;
    std::deque<DeepE::Step> after;
    DeepOps ops;
    QString texts;  ///< the String constants of its TextRight steps
    /// A chain of dates (see DeepE::days): read only where a date is taken (Builder::loneDate).
    bool days = false;

private:
    TraDataType m_type;
    std::unique_ptr<DeepE> m_deep;
};

/// The nodes a form built while its program compiles keeps using out of the statements it
/// freed (see Builder::pin): a child of the program of its own role, so that a node in it
/// still finds its program by climbing (a named report object's look-up does) and goes with
/// the program's tree, after the form. Never run.
class FormNodes final : public TraStatement {
public:
    FormNodes() { SetChildType(TraProgram::kFormNodesRole); }
    void Compile(TraProgram&, TraToken*) override {}
    TraValue* Execute() override {
        throw EScriptRunError(QStringLiteral("A statement of the compiled form was run on the tree."));
    }

protected:
    /// Every node a plain child, whatever role it had where it came from.
    void AddChild(TraRelative* aChild) override { TraRelative::AddChild(aChild); }
    int RemoveChild(TraRelative* aChild) override { return TraRelative::RemoveChild(aChild); }
};

/// A member read through a node the form shares between the reads of one member of one
/// variable's object (see Builder::sharedMember): the node takes this read's place first, so
/// that a failure it places names this read's line and column, and this read's own value
/// (what its own node would hold: a read that finds no object gives it), which it takes
/// back after the read, or its failure. Kind: the result node's.
///
/// argumentsAhead (a plain member, not a string list's, with a few arguments): the arguments
/// are all evaluated in the frame before the node is touched (a read of the same member
/// inside them, through the same node, runs to its end first), then the read's place and
/// value are given to the node, the formals filled and the node read. The tree fills each
/// formal as it evaluates its argument; the formals are the node's own and read only by its
/// call, so nothing can tell the two apart.
template <K Kind>
struct SharedMemberE final : MemberE {
    static constexpr size_t kAhead = 4;  ///< arguments evaluated ahead at most
    using Held = std::conditional_t<Kind == K::Int, qint32,
                                    std::conditional_t<Kind == K::Ext, long double,
                                                       std::conditional_t<Kind == K::Bool, bool, QString>>>;
    static Val made(const Held& aValue) {
        if constexpr (Kind == K::Int)
            return Val::Int(aValue);
        else if constexpr (Kind == K::Ext)
            return Val::Ext(aValue);
        else if constexpr (Kind == K::Bool)
            return Val::Bool(aValue);
        else
            return Val::Str(aValue);
    }
    static void take(Held& aInto, TraValue* aResult) {
        Val v = readNode(aResult);
        if constexpr (Kind == K::Int)
            aInto = v.i;
        else if constexpr (Kind == K::Ext)
            aInto = v.x;
        else if constexpr (Kind == K::Bool)
            aInto = v.b;
        else
            aInto = std::move(v.s);
    }
    /// What the node holds after the read (or its failure), taken back into `last`.
    struct TakeBack {
        Held& into;
        TraValue* from;
        ~TakeBack() { take(into, from); }
    };
    /// The node given this read's place and own value.
    TakeBack placeOnNode() {
        member->LineNo = line;
        member->CharPos = column;
        TraValue* result = member->ResultValue();
        storeNode(result, made(last));
        return {last, result};
    }
    Val eval(Val* f) override {
        if (argumentsAhead)
            return evalAhead(f);
        const TakeBack back = placeOnNode();
        return MemberE::eval(f);
    }
    Val evalAhead(Val* f) {
        // The read's place first (finding the object may fail there). As MemberE::eval:
        // without an object the arguments do not run.
        member->LineNo = line;
        member->CharPos = column;
        const bool object = literalArguments || ownerObject();
        Val values[kAhead];
        const size_t n = object ? arguments.size() : 0;
        for (size_t i = 0; i < n; ++i)
            values[i] = arguments[i]->eval(f);
        // (A read inside the arguments may have given the node its own place and value.)
        const TakeBack back = placeOnNode();
        for (size_t i = 0; i < n; ++i)
            storeNode(member->Params(int(i))->Value(), values[i]);
        return general();
    }
    Held last{};  ///< what this read's own node would hold
    int line = 0, column = 0;
    bool argumentsAhead = false;
};

/// A read of literals alone through the node the form shares between the reads of one
/// member of one variable's object with the same literals (`T := L.Values['k1'];` in many
/// statements): the node keeps its own literal arguments, which pass themselves into its
/// formals as on the tree (and which its record cache keeps), so the read holds no argument
/// evaluators. As SharedMemberE, the node takes this read's place and own value first and
/// gives back what it holds after the read or its failure. Kind: the result node's.
template <K Kind>
struct LiteralMemberE final : Expr {
    using Shared = SharedMemberE<Kind>;
    Val eval(Val*) override {
        member->LineNo = line;
        member->CharPos = column;
        TraValue* result = member->ResultValue();
        storeNode(result, Shared::made(last));
        const typename Shared::TakeBack back{last, result};
        ThrowAwayScope scope;
        TraValue* value = member->Execute();
        if (value)
            value = value->Evaluate();
        return readNode(value);
    }
    TraPropertyValue* member = nullptr;  ///< the shared node, holding its literal arguments
    typename Shared::Held last{};        ///< what this read's own node would hold
    int line = 0, column = 0;
};

// ---- Building --------------------------------------------------------------------------

/// The one-number routines OneNumberE computes (exact classes: a descendant keeps its call).
std::optional<OneNumberE::Fn> oneNumberRoutine(const TraSystemFunction& aFunction);

class Builder {
public:
    explicit Builder(SlotProgram& aForm) : m_form(aForm) {}

    bool buildSlots();

    bool buildBody();

private:
    static bool isVariantVariable(TraVariableValue* v);
    static bool isCharVariable(TraVariableValue* v);

    /// V := V <op> X for a Variant variable V kept in its node and an arithmetic operator.
    std::unique_ptr<Stmt> variantOperation(TraExpression* aAssignment);

    /// The variable a lone-variable expression stands for, with the expression holding it.
    static TraVariableValue* variableOf(TraValue* aNode, TraExpression*& aOwner, bool& aFirst);

    /// Where a write of aVariable goes; aChar: also a Char or Variant variable kept in its
    /// node (an assignment's target, or a var argument written back from its formal's node
    /// (Target::byNode); never a loop's).
    bool target(TraVariableValue* aVariable, TraExpression* aOwner, bool aFirst, Target& aTarget, bool aChar = false);

    bool arguments(TraProgramCallValue* aCall, std::vector<Argument>& aOut);
    /// A date parameter or local (its day number in a slot) given to a var formal of another
    /// kind: aTarget writes the formal's value back into its slot as the date's class converts
    /// it (Target::dateTaker); false for any other variable (slot_builder_member_kinds.cpp).
    bool dateVarArgument(TraVariableValue* aVariable, Target& aTarget) const;
    /// An enumerated variable kept in its node given to a var formal: aTarget its holder, the
    /// formal's node given back through the variable's own assignment; false for any other.
    bool enumVarArgument(TraVariableValue* aVariable, TraExpression* aOwner, bool aFirst, Target& aTarget);
    /// A plain member of an enumerated, Char or date kind read through a chain (see
    /// KindChainReadNodeE); null for any other node (slot_builder_member_kinds.cpp).
    NodeValuePtr kindChainRead(TraValue* aNode);
    /// A plain enumerated member written through a chain (see EnumChainWriteS); null for any
    /// other member or a source that cannot be built as a node.
    std::unique_ptr<Stmt> enumChainWrite(TraExpression* aStatement, TraPropertyValue* aMember);
    /// A plain date member (through the groups holding it) read through a chain as its day
    /// number (see DaysChainE); null for any other node.
    ExprPtr daysChainRead(TraValue* aNode);
    /// A plain Char or date member written through a chain (see CharChainWriteS,
    /// DaysChainWriteS); null for any other member or a source taken otherwise.
    std::unique_ptr<Stmt> charDateChainWrite(TraExpression* aStatement, TraPropertyValue* aMember);

    /// aOwner/aFirst: the expression whose operand aNode is (null for a root). A part the
    /// form does not cover runs on the tree when its value is of a covered kind.
    ExprPtr expression(TraValue* aNode, TraExpression* aOwner, bool aFirst);

    ExprPtr treeExpression(TraValue* aNode);

    // Char and Variant values as nodes (slot_builder_node_values.cpp, see slot_node_values.h).
    /// An expression of a carried kind over such values (see NodeReadE); null otherwise.
    ExprPtr nodeRead(TraValue* aNode, TraExpression* aOwner, bool aFirst);
    /// An assignment of such a value, or to a Variant from a source handed on in a node of
    /// its own class (see NodeAssignS); null otherwise.
    std::unique_ptr<Stmt> nodeAssignment(TraExpression* aAssignment);
    /// An argument over such values passed to a value formal of a carried kind (see
    /// NodeConvertE); null otherwise.
    ExprPtr nodeArgument(TraValue* aArgument, TraVariableValue* aFormal);
    /// A value as a node (aUsesNode: set when a part is a Char or Variant); null when a part
    /// cannot be built so.
    NodeValuePtr nodeValue(TraValue* aNode, TraExpression* aOwner, bool aFirst, bool& aUsesNode);
    /// A field's Char or Variant read with a var parameter or an argument that runs a script
    /// (see MemberFrameNodeE); null when an argument cannot be built.
    /// aObjectArguments: its arguments as objectFrameArguments makes them (an object or a Char
    /// given to its formal as a node), else as frameArguments does.
    NodeValuePtr memberFrameNode(TraPropertyValue* aMember, bool& aUsesNode, bool aObjectArguments = false);
    /// The width of the number node a call (of a program or a built-in routine) or a member
    /// gives: its result node's (Ext for an Extended); none for another kind or node.
    static std::optional<W> resultWidth(TraValue* aNode);
    /// The width of the number node the tree hands on for a source of a number kind (a
    /// variable its own node's, an operator an Integer's or an Extended's, a call or member its
    /// result node's); none for a shape not known here.
    static std::optional<W> handedWidth(TraValue* aSource);
    /// nodeValue of a whole operand that must use a node; null (with what the attempt dropped
    /// kept) otherwise.
    NodeValuePtr usedNodeValue(TraValue* aNode);
    /// Whether a formal takes its argument as a node (a Char or a Variant formal).
    static bool passedAsNode(TraVariableValue* aFormal);
    /// An argument given to its formal as a node (see NodePassE): any value for a Char or
    /// Variant formal (aAnyValue), else only one over Char or Variant values; null otherwise.
    ExprPtr nodePass(TraValue* aArgument, bool aAnyValue);
    /// A named report object, an object variable or a class cast of a chain's root
    /// (`TppReport(Detail.Report)`) given to an object value formal (see ObjectPassE); null
    /// for any other argument or formal.
    ExprPtr objectPass(TraValue* aArgument, TraVariableValue* aFormal);
    /// A condition of if, while or repeat: an expression of the form, or one whose value the
    /// form does not carry read as the tree reads a condition (see NodeConditionE).
    ExprPtr condition(TraValue* aNode);
    /// A call of a program of the module with its arguments as the form passes them (any
    /// result kind: the caller decides how the result is read); null when an argument cannot
    /// be built. Past the 16-bit columns it has no place: the caller puts it in wide.
    std::unique_ptr<ProgramCallE> programCall(TraOrvelProgramCallValue* call);
    /// The line and 16-bit column an operator, an assignment or a call of a program keeps of
    /// aNode's place: its own, or none past those columns (line 0, kWideColumn).
    static int shortLine(const TraStatement* aNode);
    static quint16 shortColumn(const TraStatement* aNode);
    /// aBuilt as it is, or, when aNode's place lies past the 16-bit columns, in a wrapper
    /// holding the place (an evaluator, a statement or a value node's evaluator of this unit's
    /// own: see kWideColumn); null stays null.
    static ExprPtr wide(ExprPtr aBuilt, const TraStatement* aNode);
    static std::unique_ptr<Stmt> wide(std::unique_ptr<Stmt> aBuilt, const TraStatement* aNode);
    static NodeValuePtr wide(NodeValuePtr aBuilt, const TraStatement* aNode);
    /// A built-in routine's general call (see BuiltInCallE) without its arguments' block
    /// (aPassed keeps them, for the routines computed by the form); null as programCall.
    std::unique_ptr<BuiltInCallE> builtInCall(TraSystemFunction* function, std::vector<Argument>& passed);

    /// A member whose object is reached without a slot and whose arguments run in the frame.
    ExprPtr memberExpression(TraPropertyValue* aMember);
    /// A plain property of an object reached from a root (a named report object, an object
    /// variable, a cast, a list's element) through plain object members, read through its
    /// adapter's bound access (see slot_chains.h); null when the member is not such a
    /// property (slot_builder_chains.cpp).
    ExprPtr chainRead(TraPropertyValue* aMember);
    /// A class test of a chain's root against a class named (see ChainIsE); null otherwise.
    ExprPtr classTest(TraExpression* aTest);
    /// A comparison of two dates at hand without effects (see DaysCompareE); null otherwise
    /// (slot_builder_dates.cpp).
    ExprPtr daysCompare(TraExpression* aComparison);
    /// Such a property written from a source of a kind it takes (see ChainWriteS); null otherwise.
    std::unique_ptr<Stmt> chainWrite(TraExpression* aStatement, TraPropertyValue* aMember);
    /// A number source computed in double where that is exact (see ExactNumE): + - * over
    /// number members read through chains, number slots and constants a double holds, with
    /// at least one such member; any other source as it is.
    ExprPtr exactNumbers(ExprPtr aSource) const;
    /// The steps of aOp and its operands into aSteps (see ExactNumE), counting the values
    /// read, the operands waiting and the most of them; false when an operand is not such.
    bool exactSteps(OpE& aOp, std::vector<ExactNumE::Step>& aSteps, int& aLeaves, int& aDepth, int& aMost,
                    bool& aMember) const;
    /// An object's Assign called with an object reached as a chain reaches it (see
    /// ChainAssignS); null otherwise.
    std::unique_ptr<Stmt> chainAssign(TraExpression* aStatement, TraPropertyValue* aMember);
    /// The links and root of aMember's chain into aChain (see MemberChain); false when aMember
    /// is not the last member of one (nothing built then).
    bool chainOf(TraPropertyValue* aMember, slot::MemberChain& aChain);
    /// aMember's chain, one for every member of the program reached the same way (see
    /// MemberChain::at); null when aMember is not the last member of one.
    std::shared_ptr<slot::MemberChain> sharedChain(TraPropertyValue* aMember);
    /// The text telling ways apart: the root, the members on the way with their places
    /// relative to aLast, the element indexes as the tree shows them.
    QString chainKey(TraValue* aNode, const TraValue* aLast) const;
    std::unordered_map<QString, std::shared_ptr<slot::MemberChain>> m_chains;
    /// A statement giving a variable a value whose reads reach a cast root more than once and
    /// whose every part runs without effects (member reads registered so, operators, variables,
    /// literals, system routines computing from their values): built with chains of its own
    /// that read their roots once per run (slot::OnceRootS); null for any other.
    std::unique_ptr<Stmt> onceRootStatement(TraStatement* aStatement);
    /// Whether aNode (a statement's value) runs nothing with effects (see onceRootStatement),
    /// counting its member reads into aReads and those of a chain with a cast root into aOnce.
    bool readsOnlyWithoutEffects(TraValue* aNode, int& aReads, int& aOnce) const;
    /// The run of the statement being built by onceRootStatement (its chains' group); null
    /// outside one.
    slot::OnceGroup* m_onceGroup = nullptr;
    int m_onceGroups = 0;  ///< statements built so (each one's chains its own)
    /// Whether aNode is a chain's root (see ChainRoot), checked before anything is built.
    bool rootShape(TraValue* aNode) const;
    /// Whether aVariable is an object variable, parameter or global kept in its node (a
    /// chain's root of kind Variable).
    bool objectVariable(TraVariableValue* aVariable) const;
    /// The root of that shape; false when an element's index is not a number without
    /// effects (the chain is then not used).
    bool rootOf(TraValue* aNode, slot::ChainRoot& aRoot);
    /// The named object's node a chain's root looks its name up through: while compiling,
    /// one made for the form for each name (so that the statement's tree can go), else
    /// aNamed itself.
    TraClassValue* namedNode(TraClassValue* aNamed);
    std::unordered_map<QString, TraClassValue*> m_namedNodes;
    // String lists' methods on the list itself (slot_builder_lists.cpp, see slot_lists.h).
    /// IndexOf, Add or Values read of a string-list variable's object (ListReadE); null for
    /// any other member.
    ExprPtr listMemberRead(TraPropertyValue* aMember);
    /// Add, IndexOf, Delete or Exchange called as a statement (ListCallS); null otherwise.
    std::unique_ptr<Stmt> listCallStatement(TraExpression* aStatement, TraPropertyValue* aMember);
    /// An item written from a String source with an index without effects (ListWriteS);
    /// null otherwise.
    std::unique_ptr<Stmt> listWrite(TraExpression* aStatement, TraPropertyValue* aMember);
    /// The call's member, variable and arguments (in the frame, of the formals' own kinds, none
    /// running a script); false when aMember is none of the list's members in aOps (a bit
    /// for each ListOp), checked before any argument is built.
    bool listCall(TraPropertyValue* aMember, ListCall& aCall, unsigned aOps);
    /// The call's member node (its own or one the form shares), its argument trees dropped.
    void listMemberNode(TraPropertyValue* aMember, ListCall& aCall);
    /// aRead as a read through a shared node, with aOwn's place and value (see SharedMemberE).
    template <K Kind>
    static ExprPtr placed(std::unique_ptr<MemberE> aRead, TraPropertyValue* aOwn, bool aAhead);
    /// A read of literals alone through aShared (see LiteralMemberE), with aOwn's place and value.
    template <K Kind>
    static ExprPtr literalRead(TraPropertyValue* aShared, TraPropertyValue* aOwn);

    /// Whether values of a data type are of a kind the form carries (Integer, String,
    /// Boolean, Extended).
    static bool coveredKind(TraDataType aType);

    /// The member node a member call or write built here runs through: one the form shares
    /// (see sharedMember; its statement's tree then takes the member's own) or the member's
    /// own, pinned.
    TraPropertyValue* memberNode(TraPropertyValue* aMember, bool& aShared);

    /// The object of a member call or write built here: a named report object, or a variable
    /// of its own node (as memberExpression takes them).
    bool ownerTaken(TraPropertyValue* aMember) const;

    /// A member read's or call's object variable (when the object comes from one) and its
    /// arguments as the form evaluates them; false when a formal is a var parameter or of a
    /// kind the form does not carry, or an argument cannot be built or runs scripts.
    bool memberArguments(TraPropertyValue* aMember, MemberE& aInto);

    /// A method giving no value called as a statement (see MemberCallS); null (the statement
    /// then runs on the tree) for a constructor, var parameters, arguments of kinds the form
    /// does not carry or that run scripts.
    std::unique_ptr<Stmt> memberCall(TraExpression* aStatement, TraPropertyValue* aMember);

    /// A member written (see MemberWriteS); null (the statement then runs on the tree) when the
    /// property's value is not of a covered kind, the source's value is of a kind the form
    /// does not carry (a Double, Single or Currency source only of a shape whose node class is
    /// known, see handedWidth), or an index has effects or can fail.
    std::unique_ptr<Stmt> memberWrite(TraExpression* aStatement, TraPropertyValue* aMember);

    /// Whether a member has a var parameter: its arguments are then given when the node
    /// asks for them (see slot_frame_calls.h).
    static bool asksForArguments(TraPropertyValue* aMember);
    /// A member's arguments as the node asks for them (see FrameArguments), their trees
    /// dropped; false when an argument cannot be built, or a var parameter's variable cannot
    /// be written by the form (see nodeFrameArguments).
    bool frameArguments(TraPropertyValue* aMember, FrameArgumentList& aInto);
    /// A member written whose index has effects or can fail (see MemberFrameWriteS).
    /// aWidth: the source's (see MemberWriteS::width).
    std::unique_ptr<Stmt> memberFrameWrite(TraExpression* aStatement, TraPropertyValue* aMember, W aWidth);
    /// A member read with a var parameter or an argument running a script (see MemberFrameE).
    ExprPtr memberFrameRead(TraPropertyValue* aMember);
    /// A list of objects' Add of an object, both in variables kept in their nodes (see
    /// ObjectListAddE), over aGeneral, the member's frame read; aGeneral for any other member.
    ExprPtr objectListAdd(TraPropertyValue* aMember, std::unique_ptr<MemberFrameE> aGeneral);
    /// The variable a reference to it names (a group of it too) when its value is kept in its
    /// node, an object node without a name; null otherwise.
    TraVariableValue* nodeObjectVariable(TraValue* aNode);
    /// A member written that memberWrite does not take (see MemberNodeWriteS): a value the
    /// form does not carry, a property of such a kind, an object, indexes of other kinds, an
    /// object reached through members; null (with what the attempt dropped kept) when the
    /// source or an index cannot be built so.
    std::unique_ptr<Stmt> memberNodeWrite(TraExpression* aStatement, TraPropertyValue* aMember);
    /// A member whose object is not ownerTaken but reachedAsOnTree (`Label2.Font.Name`), read
    /// by its own node as a value node (see ReachedMemberNodeE); null otherwise.
    NodeValuePtr reachedMember(TraPropertyValue* aMember, bool& aUsesNode);
    /// Whether an expression reads a member whose object is not ownerTaken (the carried
    /// expressions do not take such a read; the value nodes do, see reachedMember).
    bool readsThroughMembers(TraValue* aNode) const;
    /// The value a member write hands the property, as a node of the class the tree hands it.
    NodeValuePtr writtenValue(TraValue* aSource, TraExpression* aStatement);
    /// A member's arguments as the node asks for them, as frameArguments makes them, but any
    /// formal taken: an argument the form does not carry, or given to a formal of another kind,
    /// passed by its node (see NodePassE).
    bool nodeFrameArguments(TraPropertyValue* aMember, FrameArgumentList& aInto);
    /// Whether a member's object is one the member may reach itself in the form: as
    /// ownerTaken, or one reachedAsOnTree (`Label1.Font.Name`, `TStringList(O).Text`).
    bool ownerReached(TraPropertyValue* aMember, std::vector<TraPropertyValue*>* aAsking = nullptr) const;
    /// Whether an object node runs in the form as on the tree: a named report object or
    /// class, a variable of its own node, a reference or group of one, a class cast of one, a
    /// constructor without arguments, or a member giving an object of one, with literal
    /// arguments or (aAsking given: collected there) arguments the member asks for from the
    /// frame (see MemberNodeWriteS::owners).
    bool reachedAsOnTree(TraValue* aObject, std::vector<TraPropertyValue*>* aAsking = nullptr) const;

    /// The variable of its own node an item read's object comes from, when the variable's
    /// class is a string list's (see ListItemE); null otherwise.
    static TraVariableValue* listVariable(TraValue* aOwner);

    /// The string-list read a member may take (see MemberE): an item of the default or the
    /// Strings property with one Integer index, Count, Sorted; decided at run time by the
    /// object's class.
    static MemberE::ListRead listRead(TraPropertyValue* aMember);

    std::unique_ptr<Stmt> statementOrTree(TraStatement* aStatement);

    ExprPtr coveredExpression(TraValue* aNode, TraExpression* aOwner, bool aFirst);

    // Dates (slot_builder_dates.cpp, slot_dates.h): a date is built only where a date is
    // taken, so no operator of the form sees one.
    /// Whether a routine has a date parameter or gives a date.
    static bool hasDates(TraSystemFunction* aFunction);
    static bool givesDate(TraSystemFunction* aFunction);
    /// The program's Result of a date class, kept in its node (its date parameters and
    /// locals have slots).
    bool isLocalDate(TraVariableValue* aVariable) const;
    /// A variable of a date class (a parameter or local of the program: its day number in a
    /// slot).
    static bool isDateParameter(TraVariableValue* aVariable);
    /// The slot of a date parameter or local, or -1.
    int dateSlot(const TraVariableValue* aVariable) const {
        const auto it = m_dateSlotOf.find(aVariable);
        return it == m_dateSlotOf.end() ? -1 : it->second;
    }
    /// The slot of a Char parameter, local or Result (its code point), or -1.
    int charSlot(const TraVariableValue* aVariable) const {
        const auto it = m_charSlotOf.find(aVariable);
        return it == m_charSlotOf.end() ? -1 : it->second;
    }
    /// The slot of an enumerated value parameter (its ordinal, of the parameter's type), or -1.
    int enumSlot(const TraVariableValue* aVariable) const {
        const auto it = m_enumSlotOf.find(aVariable);
        return it == m_enumSlotOf.end() ? -1 : it->second;
    }
    /// Whether a variable's value lives in a slot the builder's general paths do not see (a
    /// date parameter's, a Char's, an enumerated parameter's): its node is not to be read or
    /// written in place.
    bool inSpecialSlot(const TraVariableValue* aVariable) const {
        return dateSlot(aVariable) >= 0 || charSlot(aVariable) >= 0 || enumSlot(aVariable) >= 0;
    }
    /// An assignment to a Char's slot (NodeAssignS into it, as the Char's node takes the
    /// value) or to an enumerated variable's (NodeAssignS taking the source's ordinal as its
    /// node converts it); null when the source cannot be built as a node.
    std::unique_ptr<Stmt> specialSlotAssignment(TraExpression* aAssignment);
    /// An assignment to a date parameter or local (DateAssignS or NodeAssignS into its slot); null
    /// for any other target.
    std::unique_ptr<Stmt> dateSlotAssignment(TraExpression* aAssignment);
    /// An argument for a var date parameter of a program of the module: a local date
    /// variable or a date parameter, read as its day number and given the formal's back (a
    /// date node takes a day number as such, see storeNodeConverted); false for anything else.
    bool dateVariableArgument(TraValue* aArgument, Argument& aInto);
    /// A date given from a lone operand as its day number: a local date variable, a date
    /// parameter or a date routine's call (DateVariableE, DateSlotE, DateCallE); null otherwise.
    ExprPtr loneDate(TraValue* aNode);
    /// The last links of a long chain of dates over its part taken while compiling (see
    /// DaysLinksE); null for anything else.
    ExprPtr daysLinks(TraValue* aNode);
    /// A date where a date is taken: a local date variable or a date routine's call; null
    /// for anything else (the statement then runs on the tree).
    ExprPtr dateOperand(TraValue* aNode);
    /// A lone date plus or minus a number the form carries (`D + I mod 7`, see DaysShiftE);
    /// null for anything else.
    ExprPtr daysShift(TraValue* aNode);
    /// A routine's call with date parameters or a date result (DateCallE; a Char or Variant
    /// argument, and a date parameter's argument of another kind, given as the tree gives it,
    /// see NodePassE); null when an argument or the result is not one the form carries.
    ExprPtr dateCall(TraSystemFunction* aFunction);
    /// D := <a date> for a local date variable D (DateAssignS).
    /// aAtHand: only a date at hand or one shifted by a number of days (see DaysShiftE).
    std::unique_ptr<Stmt> dateAssignment(TraExpression* aAssignment, bool aAtHand = false);

    /// Pos, Copy, UpperCase or LowerCase computed from its arguments (see StringRoutineE),
    /// when its formals and result are of the kinds the routine declares and no argument runs
    /// a script; null otherwise.
    static ExprPtr stringRoutine(BuiltInCallE& aCall, std::vector<Argument>& aArguments);

    /// The node of the routine a call calls, kept by the form (so that the call's tree can
    /// go): one for all calls of the routine that call it again inside their arguments to
    /// the same depth (a call inside the arguments runs while the node of the call around it
    /// holds its arguments: calls inside each other have nodes of their own). Null, the call
    /// keeping its own node, for a call whose arguments run scripts (they may run this
    /// program again), and when not compiling.
    TraSystemFunction* sharedRoutine(TraSystemFunction* aCall, const std::vector<Argument>& aArguments);

    /// The node a member read runs through while the form is built as the program compiles:
    /// the first read's of the same member (class, name, arguments, result) of the same
    /// variable's object, so that the others' trees go whole. Not for a read whose arguments
    /// hold a member (a read inside the arguments would fill the formals of the same node
    /// while they are half filled) unless aArgumentsAhead (the read evaluates its arguments
    /// in the frame before it fills the formals), nor for a named object's member; null then,
    /// and when not compiling. A read runs to its end (its result copied out) before the next
    /// one fills the formals; each read gives the node its own value first and takes it back
    /// after (SharedMemberE, ListItemE); the node's record and call caches are the member's
    /// of that class either way.
    TraPropertyValue* sharedMember(TraPropertyValue* aMember, bool aArgumentsAhead, const QString& aLiterals = {});
    struct MemberKey {
        const TraValue* variable;
        const std::type_info* member;
        QString name;
        int arguments, params;
        const std::type_info* result;
        QString literals;  ///< the arguments of a read of literals alone (see memberExpression)
        bool operator<(const MemberKey& o) const {
            return std::tie(variable, member, name, arguments, params, result, literals) <
                   std::tie(o.variable, o.member, o.name, o.arguments, o.params, o.result, o.literals);
        }
    };
    std::map<MemberKey, TraPropertyValue*> m_sharedMembers;

    /// A member write with indexes or through members and casts (`TStringList(L)[1] := S`,
    /// `TFont(L.Objects[3]).Bold := B`; aWrite built for aMember) writes through the node of
    /// the form's first write through the same way from the same variable: the same casts,
    /// members and classes, the same literal arguments kept on the way, its nodes at the same
    /// places from their statement's (see writeWay); aWrite then takes its places and the
    /// way's own members asking for their arguments. Only for a write whose indexes and
    /// owners' arguments run no script and give nothing back (see writeRunsScripts): a write
    /// through the node then runs to its end before the next begins. Nothing when not
    /// compiling or the way starts elsewhere (a named report object).
    void sharedWrite(MemberNodeWriteS& aWrite, TraPropertyValue* aMember, const TraStatement* aStatement);
    /// The nodes from a written member to the variable whose object it reaches (the member,
    /// then the members, casts and groups on the way, in aNodes) and a text telling ways
    /// apart (aKey); false when the way starts at anything but a variable's reference.
    bool writeWay(TraPropertyValue* aMember, const TraStatement* aStatement, std::vector<TraValue*>& aNodes,
                  QString& aKey, const TraValue*& aVariable) const;
    static bool writeRunsScripts(const MemberNodeWriteS& aWrite);
    struct SharedWay {
        TraPropertyValue* member = nullptr;
        std::vector<TraValue*> nodes;  ///< as writeWay gives them
    };
    std::map<std::pair<const TraValue*, QString>, SharedWay> m_sharedWrites;
    /// The places of a shared way's nodes (aShared) for a write whose own nodes are aOwn,
    /// one kept by the form for each such set of places.
    const SharedPlaces* placesOf(const std::vector<TraValue*>& aShared, const std::vector<TraValue*>& aOwn,
                                 const TraStatement* aStatement);
    const SharedPlaces* placesOf(TraPropertyValue* aShared, TraPropertyValue* aOwn, const TraStatement* aStatement);
    std::map<std::vector<std::tuple<TraValue*, int, int>>, const SharedPlaces*> m_sharedPlaces;
    /// A member write's source that is an enumerated value alone (`V.DataType := dtInteger`):
    /// the node of the form's first such source of that type and value (only read: the write
    /// converts it into the property's kind), so that the others' trees go whole; null for
    /// any other source.
    NodeValuePtr sharedEnumSource(TraValue* aSource);
    /// A value the form carries handed on as a temporary node of its kind: a literal Integer or
    /// Boolean as one small evaluator, anything else through its expression (CarriedNodeE).
    static NodeValuePtr carriedNode(ExprPtr aCarried);
    std::map<std::pair<QString, int>, TraEnumValue*> m_sharedEnums;
    /// The conversion nodes of enumerated member writes, one per enumerated type (only read
    /// back right after the conversion, before the write: sharing keeps long programs small).
    std::map<QString, std::shared_ptr<TraValue>> m_enumTakers;
    /// A read of literals alone that shares aShared takes its String literals' texts from it.
    static void shareLiterals(MemberE& aRead, TraPropertyValue* aShared);
    void unpin(TraRelative* aNode);

    /// The node a call of a program of the module runs through, kept by the form (so that the
    /// call's tree can go): one for all calls of the program whose arguments run no scripts
    /// (an argument that does could run this program again, which would call through the
    /// same node while its formals are half filled). It holds the program's formals and
    /// result as the call's own node does, and as many (empty) arguments as the call.
    /// Null, the call keeping its own node, otherwise and when not compiling.
    TraOrvelProgramCallValue* sharedCall(TraOrvelProgramCallValue* aCall, const std::vector<Argument>& aArguments);
    std::map<std::pair<TraProgram*, int>, TraOrvelProgramCallValue*> m_sharedCalls;

    /// The most calls of a routine of aType inside each other in a part of an expression (by
    /// iteration: a long chain of operators is as deep as it is long).
    static int callsInside(TraRelative* aNode, const std::type_info& aType);

public:
    /// Calls of built-in routines use nodes the form keeps (see sharedRoutine).
    void ShareRoutines() { m_shareRoutines = true; }
    /// From now on, the nodes of the tree that the statements built keep using go into aPins
    /// (null: no more), and holders of variables into aNodes (see pin and holder).
    /// Whether a part built runs on the tree.
    bool TreePartsUsed() const { return m_treePartsUsed; }
    struct Collected {
        std::vector<TraRelative*> pins, drops, treeRuns;
        std::vector<std::pair<TraProgramCallValue*, int>> hollowCalls;
    };
    void CollectPins(Collected* aInto, TraRelative* aNodes);

private:
    /// Counts the builder's recursion (statements inside each other, operators inside each
    /// other up to kDeepFrom, calls inside each other's arguments, Char and Variant operators):
    /// a part nested deeper stays on the tree. Long chains of operators (DeepE) and of
    /// else-ifs (IfChainS), which the node tree runs by iteration, are built by iteration and
    /// add no level. The compiler nests statements at most kMaxNesting levels, and
    /// expressions as many: the limit takes a statement at the compiler's depth holding calls
    /// nested nearly as deep. Building, running and freeing a level of the form take less of
    /// the stack than the compiler's own recursion for it (docs/areas/script.md).
    struct Nesting {
        Nesting(int& aDepth, int& aPeak, int& aTooDeep) : depth(aDepth), tooDeepCount(aTooDeep) {
            aPeak = std::max(aPeak, ++depth);
        }
        ~Nesting() { --depth; }
        /// (Counted: a build given up for depth is not tried again another way, which would
        /// be given up as deep down, at every level above it.)
        bool tooDeep() const {
            const bool deep = depth > kMaxBuildDepth || StackRoomLow();
            tooDeepCount += deep ? 1 : 0;
            return deep;
        }
        int& depth;
        int& tooDeepCount;
    };
    static constexpr int kMaxBuildDepth = 3 * kMaxNesting + 100;

    ExprPtr operatorNode(TraExpression* e);
    /// Operators nested inside each other past kDeepFrom are built by iteration into one
    /// DeepE (slot_deep.h, slot_builder_deep.cpp), so that no depth of operators or
    /// parentheses leaves an expression to the tree.
    ExprPtr deepExpression(TraExpression* aRoot);
    static constexpr int kDeepFrom = 64;
    int m_operators = 0;  ///< operators the builder is inside (its operands' own count afresh)

    /// A comparison of two numbers read as a typed operator reads them (see NumCompareE).
    ExprPtr typedComparison(OpE& aOperator);
    /// Whether an evaluator is one of the typed number operators or a one-number routine.
    static bool isNumberExpression(Expr* aExpr);
    template <NumRead L>
    static ExprPtr comparisonR(NumRead aRight);
    static ExprPtr comparisonL(NumRead aLeft, NumRead aRight);

    /// How a typed numeric operator reads an operand.
    NumRead numRead(const Operand& aOperand, Leaf aLeaf) const;

    /// X := X <op> Y as one statement (SlotUpdateS) when the assignment's source is a typed
    /// + - * / whose left operand is the target slot; else the assignment itself.
    std::unique_ptr<Stmt> slotUpdate(std::unique_ptr<AssignS> aAssignment);
    template <W Width>
    static std::unique_ptr<Stmt> slotUpdateOp(TraTokenType aOp, NumRead aRight);
    template <W Width, TraTokenType Op>
    static std::unique_ptr<Stmt> slotUpdateR(NumRead aRight);
    static void setSlotUpdate(Stmt* aUpdate, int aSlot, Operand aRight, std::unique_ptr<Stmt> aAssignment);
    /// X := an Integer expression of Integer slots and constants under + - * div mod with two
    /// operators or more, as steps (IntStepsS); else the assignment itself.
    std::unique_ptr<Stmt> intSteps(std::unique_ptr<AssignS> aAssignment);
    /// The steps of such an expression appended, its value left in one more register (of
    /// aRegisters in use); false when it is not one or needs more registers.
    bool intStepsOf(Expr* aExpr, std::vector<IntStepsS::Step>& aSteps, int aRegisters) const;

    /// A right operand's reading: a slot of a narrower width as AnySlot (only the left one is
    /// read in its width, which keeps the number of typed operators down).
    NumRead rightRead(const Operand& aOperand, Leaf aLeaf) const;

    ExprPtr typedNumeric(OpE& aOperator);
    template <TraTokenType Op>
    static ExprPtr typedNumericL(OpE& aOperator, NumRead aLeft, NumRead aRight);
    template <TraTokenType Op, NumRead L>
    static ExprPtr typedNumericR(OpE& aOperator, NumRead aRight);
    template <class Typed>
    static ExprPtr made(OpE& aOperator);
    static bool isTypedNumeric(TraTokenType op);
    /// + - * div mod of Integer operands, one of them with effects, as an IntOpE (the
    /// operands' tree nodes of Integer type, a slot operand an Integer slot); null otherwise.
    ExprPtr integerOperator(OpE& aOperator, const TraExpression* aNode);
    template <TraTokenType Op>
    static ExprPtr integerOperatorOf(OpE& aOperator, IntRead aLeft, IntRead aRight);

    static TraValue* unwrapped(TraValue* aNode);

    /// The statement for S := S + A + B ... (two or more operands after S), or null.
    std::unique_ptr<Stmt> appendChain(int aSlot, TraValue* aSum);

    bool branch(TraStatement* aParent, Stmts& aBody);

    bool branch(TraStatement* aParent, Block& aBlock);

    std::unique_ptr<Stmt> statement(TraStatement* aStatement);
    /// A while or repeat loop as LoopS (WhileS, RepeatS): its condition and body,
    /// null when either is not taken.
    template <class LoopS, class Loop>
    std::unique_ptr<Stmt> conditionLoop(Loop* aLoop);
    /// An if statement with else-ifs, the chain built by iteration (see IfChainS).
    std::unique_ptr<Stmt> ifChain(TraIfStatement* aHead);

    /// A variable kept in its node given the object a member without arguments gives (see
    /// ObjectAssignS); null for any other assignment.
    std::unique_ptr<Stmt> objectAssignment(TraExpression* aAssignment);

    // Objects and enumerated values as nodes (slot_builder_objects.cpp, see slot_objects.h).
    /// An object, class or enumerated literal, an object or enumerated variable, a cast, or a
    /// member the existing member paths leave (an object's or an enumeration's, one whose
    /// owner is no variable or named object, one given an argument the form does not carry)
    /// as a node; null (what the attempt dropped kept) for any other node or when a part
    /// cannot be built.
    NodeValuePtr objectNode(TraValue* aNode, TraExpression* aOwner, bool aFirst, bool& aUsesNode);
    /// Whether running a node as the tree runs it reads nothing of the frame (literals, the
    /// variables kept in their nodes, casts and members of such); with aSlots, locals kept in
    /// slots may be read too, their slots added to aSlots (see SlotReadNodeE).
    bool frameFree(TraValue* aNode, std::vector<int>* aSlots = nullptr) const;
    /// A member's arguments as the node asks for them (see FrameArguments), each a covered
    /// value or the argument's node given to the formal as the tree gives it (an object, a
    /// Char), their trees dropped; false when one cannot be built so.
    bool objectFrameArguments(TraPropertyValue* aMember, FrameArgumentList& aInto);
    /// A method giving no value called as a statement: memberCall's, else the member node run
    /// as on the tree with its arguments given as the node asks (an owner that is no variable,
    /// an object or Char argument: see MemberFrameCallS); null otherwise.
    std::unique_ptr<Stmt> objectCall(TraExpression* aStatement, TraPropertyValue* aMember);
    /// A variable kept in its node of an object or enumerated class given a value node, or a
    /// local date given a value the date paths leave (see NodeAssignS); null for any other
    /// assignment.
    std::unique_ptr<Stmt> objectNodeAssignment(TraExpression* aAssignment);
    /// A case statement, its selector and labels run by the form (see NativeCaseS); null
    /// when an arm cannot be built or a selector whose value the form does not carry would
    /// run on the tree with parts on the tree off.
    std::unique_ptr<Stmt> nativeCase(TraCaseStatement* aHead);
    /// A case statement's selector into aInto: an evaluator, a variable's node, or its
    /// expression run on the tree (see NativeCaseS); false when none may be taken.
    bool caseSelector(TraCaseStatement* aHead, NativeCaseS& aInto);

public:
    /// Statements the form runs itself (not on the tree): a program without any keeps to
    /// the tree.
    int native() const { return m_native; }

    /// A statement of the body as the form runs it (itself or as a part on the tree); null
    /// when the program cannot take a form.
    std::unique_ptr<Stmt> topStatement(TraStatement* aStatement) { return statementOrTree(aStatement); }

    /// A statement of a block as the form runs it (itself or as a part on the tree), built as
    /// if it stood at the top (the depth it reaches is answered, to be checked when the block is
    /// built); null when the program cannot take a form from it.
    std::unique_ptr<Stmt> blockStatement(TraStatement* aStatement, int& aHeight);

    /// Whether a statement holds statements the form took over (somewhere inside it), or a
    /// chain's part it took over (FoldedChain).
    static bool holdsBuilt(TraRelative* aNode);

    /// An operand of a long chain built as the deep form builds its operands (its own
    /// operators afresh; see FoldChain); null when the form does not take it.
    ExprPtr chainOperand(TraValue* aNode, TraExpression* aOwner, bool aFirst) {
        const int operators = m_operators;
        m_operators = 0;
        ExprPtr built = expression(aNode, aOwner, aFirst);
        m_operators = operators;
        return built;
    }
    /// A date operand of a long chain of dates (its day number, see FoldChain); null when the
    /// form does not take it.
    ExprPtr chainDate(TraValue* aNode) {
        const int operators = m_operators;
        m_operators = 0;
        ExprPtr built = dateOperand(aNode);
        m_operators = operators;
        return built;
    }
    /// Chains taken over while compiling (FoldedChain) stand in the statements being built.
    void chainsFolded() { m_chainsFolded = true; }

private:
    static bool treeParts() { return TreePartsFlag(); }
    SlotProgram& m_form;
    int m_native = 0;
    int m_depth = 0;
    int m_peak = 0;  ///< the deepest m_depth reached
    int m_tooDeep = 0;  ///< builds given up for depth (see Nesting)
    bool m_chainsFolded = false;  ///< see chainsFolded
    bool m_shareRoutines = false;
    bool m_treePartsUsed = false;  ///< a part built runs on the tree
    /// While the form is built as the program compiles: the nodes of the statement's tree that
    /// its form keeps using (the statement's tree is freed but for them).
    std::vector<TraRelative*>* m_pins = nullptr;
    TraRelative* m_formNodes = nullptr;  ///< where holders go (FormNodes)
    /// A node of the tree the form being built uses: every evaluator that keeps a pointer into
    /// the tree pins what it points to (or something holding it) when the builder reaches it.
    void pin(TraRelative* aNode);
    /// Where the parts dropped so far end (see drop, m_hollowCalls): a build attempt given up
    /// goes back to it with keepParts, so the parts it dropped stay in the statement's tree.
    struct PartsMark {
        size_t drops = 0;
        size_t hollowCalls = 0;
    };
    PartsMark partsMark() const {
        return {m_drops ? m_drops->size() : 0, m_hollowCalls ? m_hollowCalls->size() : 0};
    }
    void keepParts(const PartsMark& aMark) {
        if (m_drops)
            m_drops->resize(aMark.drops);
        if (m_hollowCalls)
            m_hollowCalls->resize(aMark.hollowCalls);
    }
    /// A node inside a pinned one that the form does not use (a case arm's statement, which
    /// the form built): freed with the statement's tree all the same.
    void drop(TraRelative* aNode);
    std::vector<TraRelative*>* m_drops = nullptr;
    /// A node that runs on the tree as it stands: nothing inside it may be dropped.
    void pinTreeRun(TraRelative* aNode);
    std::vector<TraRelative*>* m_treeRuns = nullptr;
    /// Calls whose arguments were dropped, with their number of arguments.
    std::vector<std::pair<TraProgramCallValue*, int>>* m_hollowCalls = nullptr;
    /// What a read or write of a variable of its own node (a global, a constant, a local kept
    /// in its node) goes through: its operand in aOwner, or, while compiling, an expression of
    /// the form's own that holds the variable alone (so that the statement's tree can go; it
    /// is left empty when the variable is freed, as aOwner's operand would be).
    TraExpression* holder(TraVariableValue* aVariable, TraExpression* aOwner, bool aFirst);
    /// The holders made, by variable.
    std::unordered_map<const TraVariableValue*, TraExpression*> m_holders;
    /// By routine and the depth of its calls inside the call's arguments; in m_form.routines.
    std::map<std::pair<std::type_index, int>, TraSystemFunction*> m_sharedRoutines;
    std::unordered_map<const TraVariableValue*, int> m_slotOf;
    /// Date parameters' and locals' slots: not in m_slotOf, so that nothing but the date parts of the
    /// builder reads or writes them.
    std::unordered_map<const TraVariableValue*, int> m_dateSlotOf;
    /// Char parameters', locals' and Result's slots (their code points): not in m_slotOf, so
    /// that nothing but the Char paths of the builder reads or writes them.
    std::unordered_map<const TraVariableValue*, int> m_charSlotOf;
    std::unordered_map<const TraVariableValue*, int> m_enumSlotOf;
    std::vector<unsigned char> m_readOnly;
    /// A String literal's text, shared with an equal one built before: a long program repeats
    /// its short literals, and each would keep a copy of its own. Only texts of at most
    /// kSharedTextLength characters, and the first kSharedTexts of them, are kept to share.
    QString sharedText(const QString& aText);
    static constexpr qsizetype kSharedTextLength = 16;
    static constexpr qsizetype kSharedTexts = 1024;
    QSet<QString> m_texts;
};

}  // namespace slotbuild
}  // namespace script
