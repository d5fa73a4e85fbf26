#pragma once

// Statements of the slot form over an Integer slot that every loop pass of a handler runs (a
// for loop counting in an Integer variable, an if comparing an Integer variable with a
// constant, an Integer variable given a member's value): each does in one call what the
// general statement does through its parts, with the same values, order and failures.

#include "report/script/slot_statements.h"

namespace script {
namespace slot {

/// A for loop whose control variable is a writable Integer slot (ForS's `direct` way): the
/// same passes, cancel checks and control values as ForS (the control written with each next
/// value, one past the end after the last pass when that fits in 32 bits), the direction
/// fixed when built and the loop's fields read once, not at each pass.
template <bool Down>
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
        qint64 counter = first.i;
        const qint64 bound = last.i;
        if (Down ? counter < bound : counter > bound)
            return;
        static std::atomic<bool>& flag = CancelFlag();
        static const std::function<void()>& pending = raPendingMessagesHandler();
        qint32& x = f[control.slot].i;
        const Stmts& statements = body;
        const int atLine = line, atColumn = column;
        for (;;) {
            if (pending || flag.load(std::memory_order_relaxed)) [[unlikely]]
                CheckCancel(atLine, atColumn);
            statements.runAll(f);
            counter += Down ? -1 : 1;
            if (counter < std::numeric_limits<qint32>::min() || counter > std::numeric_limits<qint32>::max()) [[unlikely]]
                break;
            x = qint32(counter);
            if (Down ? counter < bound : counter > bound)
                break;
        }
    }
    Target control;
    ExprPtr start, end;
    bool startIsVariable = false;
    Stmts body;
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
        try {
            qint32 l = 0, value = 0;
            LazyVal lo;
            bool lInt;
            try {
                lInt = operand->evalInt(f, l, lo);
            } catch (EScriptRunError& e) {
                annotate(e, op->line, op->column);
                throw;
            }
            if (lInt && int32Of<Op>(l, constant, value)) [[likely]] {
                f[target.slot].i = value;
                return;
            }
            LazyVal ro, other;
            if (op->applyInt(lInt, l, lo, true, constant, ro, value, other))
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

/// An if statement whose condition is an Integer slot compared with an Integer constant
/// (SlotConstCompareE: `if C < 0 then`): the slot's Integer compared here, the condition's
/// own evaluator asked only when the slot holds no Integer (the same answer either way).
struct SlotIfS final : Stmt {
    void run(Val* f) override {
        const Val& l = f[slot];
        const bool yes =
            l.k == K::Int ? ((holds >> unsigned(ThreeWayOrder(l.i, constant) + 1)) & 1u) != 0 : condition->evalTrue(f);
        if (yes)
            branches.runFirst(f);
        else
            branches.runSecond(f);
    }
    int slot = 0;
    qint32 constant = 0;
    unsigned holds = 0;  ///< as SlotConstCompareE's
    ExprPtr condition;   ///< the SlotConstCompareE this was made from
    Stmts branches;      ///< as IfS's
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
