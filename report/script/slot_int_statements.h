#pragma once

// Statements of the slot form over an Integer slot that every loop pass of a handler runs (a
// for loop counting in an Integer variable, an if comparing an Integer variable with a
// constant, an Integer variable given a member's value): each does in one call what the
// general statement does through its parts, with the same values, order and failures.

#include "report/script/slot_statements.h"

namespace script {
namespace slot {

/// The statements of a loop's body or a branch of one to kMostHeld statements, run in a row:
/// pointers to the statements their Stmts owns, so that a pass calls each without walking
/// the array (the loop's or the branch's Stmts still owns and frees them).
struct HeldStatements {
    static constexpr int kMostHeld = 4;
    Stmt* items[kMostHeld] = {};
    /// Takes the statements of aBlock when there are 1 to kMostHeld of them (false otherwise).
    bool take(const Block& aBlock) {
        if (aBlock.empty() || aBlock.size() > size_t(kMostHeld))
            return false;
        for (size_t i = 0; i < aBlock.size(); ++i)
            items[i] = aBlock[i].get();
        return true;
    }
    template <int Count>
    [[gnu::always_inline]] void run(Val* f) const {
        static_assert(Count >= 1 && Count <= kMostHeld);
        items[0]->run(f);
        if constexpr (Count > 1)
            items[1]->run(f);
        if constexpr (Count > 2)
            items[2]->run(f);
        if constexpr (Count > 3)
            items[3]->run(f);
    }
};

/// A for loop whose control variable is a writable Integer slot (ForS's `direct` way): the
/// same passes, cancel checks and control values as ForS (the control written with each next
/// value, one past the end after the last pass when that fits in 32 bits), the direction
/// fixed when built and the loop's fields read once, not at each pass. Held: the body's 1 to
/// 4 statements called in a row (HeldStatements); 0: the body's Stmts.
template <bool Down, int Held = 0>
struct IntForS final : Stmt {
    void run(Val* f) override {
        Val s, e;
        if (startIsVariable) {
            e = end->eval(f);
            s = start->eval(f);
        } else {
            s = start->eval(f);
            e = end->eval(f);
        }
        Val first = Val::Int(0), last = Val::Int(0);
        if (s.k == K::None || e.k == K::None || !convertInto(K::Int, s, first) || !convertInto(K::Int, e, last))
            return;
        control.assign(f, Val::Int(first.i));
        qint32 counter = first.i;
        const qint32 bound = last.i;
        if (Down ? counter < bound : counter > bound)
            return;
        static std::atomic<bool>& flag = CancelFlag();
        static const std::function<void()>& pending = raPendingMessagesHandler();
        qint32& x = f[control.slot].i;
        const Stmts& statements = body;
        const HeldStatements in = held;
        const int atLine = line, atColumn = column;
        for (;;) {
            if (pending || flag.load(std::memory_order_relaxed)) [[unlikely]]
                CheckCancel(atLine, atColumn);
            if constexpr (Held == 0)
                statements.runAll(f);
            else
                in.run<Held>(f);
            // The pass at the bound was the last: the control one past it when that is an
            // Integer (the counter moves by one, so only that pass can leave 32 bits).
            if (counter == bound) [[unlikely]] {
                if (counter != (Down ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint32>::max()))
                    x = Down ? counter - 1 : counter + 1;
                break;
            }
            counter += Down ? -1 : 1;
            x = counter;
        }
    }
    Target control;
    ExprPtr start, end;
    bool startIsVariable = false;
    Stmts body;
    HeldStatements held;  ///< (Held > 0: the body's statements)
    int line = 0, column = 0;
};

/// `X := <Integer source with effects> <op> <Integer constant>` for a writable Integer slot X
/// (`C := Variable1.AsInteger mod 1024`): an IntSlotAssignS whose source is an IntOpE reading
/// an evaluator on the left and a constant on the right, run as one statement. The left
/// operand's failure placed at the operator, a value that is no Integer or a result the
/// operator does not keep in 32 bits given to the operator's general routine, its failure
/// placed at the operator and then at the assignment: what the two do one inside the other.
template <TraTokenType Op>
struct IntSlotConstOpAssignS final : Stmt {
    void run(Val* f) override {
        qint32 l = 0, value = 0;
        LazyVal lo;
        bool lInt;
        try {
            lInt = operand->evalInt(f, l, lo);
        } catch (EScriptRunError& e) {
            annotate(e, op->line, op->column);
            annotate(e, line, column);
            throw;
        }
        if (lInt && int32Of<Op>(l, constant, value)) [[likely]] {
            f[target.slot].i = value;
            return;
        }
        applied(f, lInt, l, lo);
    }
    /// The operator's general routine given the left operand (out of line, so that the
    /// Integer way keeps few registers and no room for the routine's values).
    [[gnu::noinline]] void applied(Val* f, bool aLInt, qint32 aL, LazyVal& aLo) {
        try {
            qint32 value = 0;
            LazyVal ro, other;
            if (op->applyInt(aLInt, aL, aLo, true, constant, ro, value, other))
                f[target.slot].i = value;
            else
                target.assign(f, other.get());
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    Target target;
    ExprPtr source;            ///< the IntOpE (owning the operand)
    const OpE* op = nullptr;   ///< source, as its operator
    Expr* operand = nullptr;   ///< its left operand
    qint32 constant = 0;       ///< its right operand
    int line = 0;
    quint16 column = 0;  ///< (see kWideColumn)
};

/// X := a line of two or three Integer operators (+ - * div mod) from a slot or a constant,
/// each with a slot or a constant (`T := (T * 31 + C) mod 1000003`): what IntStepsS does with
/// such steps, the operators fixed when built so that a pass runs them in a row instead of
/// through the steps' codes. Each result kept to 32 bits as IntStepsS keeps it; a result
/// leaving them or a division by 0 runs the assignment it was made from.
struct IntFoldBase : Stmt {
    /// A slot (of the Integer kind the steps read) or a constant; a constant's slot is the
    /// target's, so that reading either is a load from the frame.
    struct Operand {
        qint32 constant = 0;
        int slot = 0;
        bool fromSlot = false;
        [[gnu::always_inline]] qint32 read(const Val* f) const { return fromSlot ? f[slot].i : constant; }
    };
    static constexpr int kMostOperators = 3;
    int slot = 0;
    Operand first;
    Operand operands[kMostOperators];
    std::unique_ptr<Stmt> assignment;  ///< the assignment the steps were made from
};
template <TraTokenType... Ops>
struct IntFoldS final : IntFoldBase {
    void run(Val* f) override {
        qint32 value = first.read(f);
        const Operand* operand = operands;
        if (!(int32Of<Ops>(value, (operand++)->read(f), value) && ...)) [[unlikely]]
            return assignment->run(f);
        f[slot].i = value;
    }
};

/// Whether the relation Rel holds between two Integers: what RelationHolds gives for their
/// ThreeWayOrder, compared directly.
template <TraTokenType Rel>
[[gnu::always_inline]] inline bool IntRelationHolds(qint32 a, qint32 b) {
    if constexpr (Rel == TraTokenType::ttEqual)
        return a == b;
    else if constexpr (Rel == TraTokenType::ttNe)
        return a != b;
    else if constexpr (Rel == TraTokenType::ttLt)
        return a < b;
    else if constexpr (Rel == TraTokenType::ttGt)
        return a > b;
    else if constexpr (Rel == TraTokenType::ttLe)
        return a <= b;
    else {
        static_assert(Rel == TraTokenType::ttGe);
        return a >= b;
    }
}

/// An if statement whose condition is an Integer slot compared with an Integer constant
/// (SlotConstCompareE: `if C < 0 then`): the slot's Integer compared here by the relation Rel
/// fixed when built, the condition's own evaluator asked only when the slot holds no Integer
/// (the same answer either way). Held: each branch has at most one statement, called
/// directly (`then`, `otherwise`: null for an empty branch); else the branches' Stmts run.
template <TraTokenType Rel, bool Held>
struct SlotIfS final : Stmt {
    void run(Val* f) override {
        const Val& l = f[slot];
        if (l.k != K::Int) [[unlikely]]
            return runAsked(f);
        runBranch(f, IntRelationHolds<Rel>(l.i, constant));
    }
    /// The condition asked of its evaluator (out of line, so that the Integer way keeps no
    /// registers).
    [[gnu::noinline]] void runAsked(Val* f) { runBranch(f, condition->evalTrue(f)); }
    [[gnu::always_inline]] void runBranch(Val* f, bool aYes) {
        if constexpr (Held) {
            if (Stmt* s = aYes ? then : otherwise)
                s->run(f);
        } else if (aYes) {
            branches.runFirst(f);
        } else {
            branches.runSecond(f);
        }
    }
    int slot = 0;
    qint32 constant = 0;
    ExprPtr condition;  ///< the SlotConstCompareE this was made from
    Stmts branches;     ///< as IfS's
    Stmt* then = nullptr;       ///< (Held: the then branch's statement, owned by branches)
    Stmt* otherwise = nullptr;  ///< (Held: the else branch's)
};

/// An if statement of any condition whose branches have at most one statement each (`if
/// L.Visible then C := 2 else C := 1`): IfS's run with the branch's statement called
/// directly (`then`, `otherwise`: null for an empty branch, owned by branches).
struct IfOneS final : Stmt {
    void run(Val* f) override {
        if (Stmt* s = isTrue(*condition, f) ? then : otherwise)
            s->run(f);
    }
    ExprPtr condition;
    Stmts branches;  ///< as IfS's
    Stmt* then = nullptr;
    Stmt* otherwise = nullptr;
};

/// `X := <Integer source with effects or a member read>` for a writable Integer slot X (an
/// AssignS of the IntSlot way whose source is not pure): the source's Integer written, any
/// other value assigned as the target assigns it, a failure placed at the assignment; what
/// AssignS's general routine does for it, without its typed attempt first.
struct IntSlotAssignS final : Stmt {
    void run(Val* f) override {
        try {
            qint32 value = 0;
            LazyVal other;
            if (source->evalInt(f, value, other)) [[likely]]
                f[target.slot].i = value;
            else
                target.assign(f, other.get());
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    Target target;
    ExprPtr source;
    int line = 0;
    quint16 column = 0;  ///< (see kWideColumn)
};

}  // namespace slot
}  // namespace script
