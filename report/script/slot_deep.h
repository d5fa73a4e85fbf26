#pragma once

// An expression nested deeper than the slot form's evaluators go (a long chain of operators,
// parentheses inside each other), run by iteration over a value stack: the builder turns
// such a part into a list of steps (see Builder::deepExpression), so that neither building,
// running nor freeing it nests a call per level.

#include "report/script/slot_expressions.h"
#include "report/script/slot_values.h"

#include <cstddef>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace script {
namespace slot {

/// The operators and operands of a deep expression in the order the nested evaluators would
/// run them: an operand (any evaluator: a slot, a literal, a call, a part on the tree ...)
/// puts its value on the stack; an operator takes its one or two values off and puts its
/// result there. An operator whose right operand runs first (OpE::rightFirst) finds its left
/// value on top. Each operator is an OpE without operands, so that it applies as the nested
/// form's does; a failure in an operand takes the place of the operator around it, as there.
struct DeepE final : Expr {
    struct Step {
        /// Plain: an operand (operand set) or an operator over the two values on top (or one);
        /// SlotRight, ConstRight: an operator whose right operand is read in place, a slot or an
        /// Integer constant (number), after its left value, which is on top. AheadOps: the
        /// operators of the next number operands run first (rightFirst) of the steps before
        /// `ahead`, taken from the last of them back, each the operator its operand's step names
        /// (op) at that step's place: a long chain's link then takes one step, not two. A
        /// SlotRight or ConstRight step applies aheadFirst such operators first in the same way.
        /// TextRight: as ConstRight for a String constant, kept in the expression's texts
        /// (number: its start there times kTextLengths plus its length), appended to a String
        /// left value in place.
        enum class Kind : quint8 { Plain, SlotRight, ConstRight, AheadOps, TextRight };
        static constexpr qint64 kTextLengths = qint64(1) << 24;
        union {
            Expr* operand = nullptr;  ///< Plain: owned; null for an operator
            qint64 number;            ///< SlotRight: the slot; ConstRight: the constant; AheadOps: the count; TextRight: see Kind
        };
        /// The operator's index in ops (of an operand run ahead: the operator an AheadOps step
        /// applies for it)
        quint32 op = 0;
        /// An operand's: the place of the operator around it; an operator's: its own (in full:
        /// the operators in ops keep none).
        int line = 0;
        int column = 0;
        bool placed = false;  ///< an operand inside an operator (not under parentheses alone)
        Kind kind = Kind::Plain;
        quint16 aheadFirst = 0;  ///< SlotRight, ConstRight, TextRight: see Kind
        /// The operand's evaluator, or null for an operator.
        Expr* evaluator() const { return kind == Kind::Plain ? operand : nullptr; }
    };
    DeepE() = default;
    DeepE(const DeepE&) = delete;
    DeepE& operator=(const DeepE&) = delete;
    ~DeepE() override {
        for (const Step& s : steps)
            delete s.evaluator();
    }
    Val eval(Val* f) override {
        // A long chain holds the values of its right operands until its left side is done: kept
        // here in a quarter of a Val each, their strings on a stack beside them.
        Held::Stack values;
        size_t aheadAt = ahead;  // (past the operand whose operator AheadOps applies next)
        for (const Step& s : steps) {
            if (Expr* operand = s.evaluator()) {
                try {
                    values.push(operand->eval(f));
                } catch (EScriptRunError& e) {
                    if (s.placed)
                        annotate(e, s.line, s.column);
                    throw;
                }
                continue;
            }
            const qint64 aheadOps = s.kind == Step::Kind::AheadOps ? s.number : s.aheadFirst;
            for (qint64 n = aheadOps; n > 0; --n) {
                const Step& operand = steps[--aheadAt];
                try {
                    Val top = values.pop();
                    const Val below = values.pop();
                    values.push(apply(ops[operand.op], std::move(top), below));
                } catch (EScriptRunError& e) {
                    annotate(e, operand.line, operand.column);
                    throw;
                }
            }
            if (s.kind == Step::Kind::AheadOps)
                continue;
            const OpE& op = ops[s.op];
            try {
                if (s.kind == Step::Kind::TextRight) {
                    Val l = values.pop();
                    const QStringView text(texts.constData() + s.number / Step::kTextLengths,
                                           qsizetype(s.number % Step::kTextLengths));
                    if (l.k == K::Str && op.op() == TraTokenType::ttPlus) {
                        CheckStringGrowth(l.s.size(), text.size());
                        l.s.append(text);
                        values.push(std::move(l));
                    } else {
                        values.push(op.apply(std::move(l), Val::Str(text.toString())));
                    }
                    continue;
                }
                if (s.kind != Step::Kind::Plain) {
                    Val l = values.pop();
                    values.push(apply(op, std::move(l), s.kind == Step::Kind::SlotRight ? slotValue(f[s.number])
                                                                                        : Val::Int(qint32(s.number))));
                    continue;
                }
                if (op.unary) {
                    const Val l = values.pop();
                    values.push(op.apply(l, Val{}));
                    continue;
                }
                Val top = values.pop();
                Val below = values.pop();
                values.push(op.rightFirst ? apply(op, std::move(top), below) : apply(op, std::move(below), top));
            } catch (EScriptRunError& e) {
                annotate(e, s.line, s.column);
                throw;
            }
        }
        return values.empty() ? Val{} : values.pop();
    }
    /// A binary operator of the steps: the operator's own, or in a chain of dates (days) the
    /// date's + or -.
    [[gnu::always_inline]] Val apply(const OpE& aOp, Val&& l, const Val& r) const {
        return days ? daysApply(aOp.op(), l, r) : aOp.apply(std::move(l), r);
    }
    /// A date's + or - as its own operator computes it: a date (its day number) and a number
    /// of any width or another date's day number give the sum or difference in double, a
    /// date; no value when the left has none or the right is not a number.
    static Val daysApply(TraTokenType aOp, const Val& l, const Val& r) {
        if (l.k != K::Ext)
            return {};
        double by = 0;
        if (r.k == K::Int)
            by = double(r.i);
        else if (r.k == K::Ext)
            by = static_cast<double>(r.x);
        else
            return {};
        const double from = static_cast<double>(l.x);
        return Val::Ext(aOp == TraTokenType::ttPlus ? from + by : from - by);
    }
    /// A value on the stack of eval: a Val but for its string, which waits on a stack of its own,
    /// in 16 bytes: the union's bytes that hold a value (an x87 Extended's ten at most), the
    /// kind and the width. An Integer or a Boolean (of the usual width, without a string) is
    /// kept in 4 bytes instead, its kind in one beside it.
    struct Held {
        static constexpr size_t kBytes = 10;
        unsigned char bits[kBytes];
        K k;
        W w;
        bool hasString;
        struct Stack {
            /// (In blocks: a long chain's values take room freed by its compile, where one
            /// block as high as the chain would be new room.)
            std::deque<Held> held;
            std::deque<qint32> small;  ///< Integers, and Booleans as 0 and 1
            /// By value, the lowest first: the kind of one in small, or kInHeld.
            std::vector<K> kinds;
            std::vector<QString> strings;
            static constexpr K kInHeld = K::None;
            bool empty() const { return kinds.empty(); }
            void push(Val&& aValue) {
                if ((aValue.k == K::Int || aValue.k == K::Bool) && aValue.w == W::Ext && aValue.s.isNull()) {
                    small.push_back(aValue.k == K::Int ? aValue.i : qint32(aValue.b));
                    kinds.push_back(aValue.k);
                    return;
                }
                Held h;
                h.k = aValue.k;
                h.w = aValue.w;
                h.hasString = !aValue.s.isNull();
                std::memcpy(h.bits, static_cast<const void*>(&aValue.x), kBytes);
                if (h.hasString)
                    strings.push_back(std::move(aValue.s));
                held.push_back(h);
                kinds.push_back(kInHeld);
            }
            Val pop() {
                const K kind = kinds.back();
                kinds.pop_back();
                Val v;
                if (kind != kInHeld) {
                    v.k = kind;
                    if (kind == K::Int)
                        v.i = small.back();
                    else
                        v.b = small.back() != 0;
                    small.pop_back();
                    return v;
                }
                const Held& h = held.back();
                v.k = h.k;
                v.w = h.w;
                std::memcpy(static_cast<void*>(&v.x), h.bits, kBytes);
                if (h.hasString) {
                    v.s = std::move(strings.back());
                    strings.pop_back();
                }
                held.pop_back();
                return v;
            }
        };
    };
    // (The value bits of every member of Val's union: an x87 Extended has 64 bits of
    // mantissa and 16 of sign and exponent; the rest are 8 bytes at most.)
    static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(qint64) <= Held::kBytes);
    static_assert(sizeof(Held) <= 16);
    bool callsScripts() const override {
        for (const Step& s : steps)
            if (s.evaluator() && s.evaluator()->callsScripts())
                return true;
        return false;
    }
    static_assert(sizeof(Step) <= 3 * sizeof(void*));
    std::deque<Step> steps;  ///< (in blocks: made without a copy standing beside them)
    /// Operands none (Leaf::Other, null), places none: one for each kind of operator the
    /// steps apply (operator, unary, right first), which steps of that kind share.
    std::unique_ptr<OpE[]> ops;
    size_t ahead = 0;            ///< the steps first whose operators AheadOps steps apply
    QString texts;               ///< the String constants of TextRight steps, one after another
    /// A chain of dates: its lowest operand a date's day number, its operators + and - of
    /// the date (daysApply), each giving a date's day number.
    bool days = false;
};

/// The operators of a deep expression, one OpE for each kind (the steps' op numbers).
class DeepOps {
public:
    /// The number of the operator of this kind (made at its first use).
    quint32 number(TraTokenType aOp, bool aUnary, bool aRightFirst) {
        const Kind kind{quint8(aOp), aUnary, aRightFirst};
        for (size_t i = 0; i < m_kinds.size(); ++i)
            if (m_kinds[i] == kind)
                return quint32(i);
        m_kinds.push_back(kind);
        return quint32(m_kinds.size() - 1);
    }
    /// The operators, in the order numbered.
    std::unique_ptr<OpE[]> make() const {
        auto ops = std::make_unique<OpE[]>(m_kinds.size());
        for (size_t i = 0; i < m_kinds.size(); ++i) {
            OpE& made = ops[i];
            made.setOp(TraTokenType(m_kinds[i].op));
            made.relational = IsRelational(TraTokenType(m_kinds[i].op));
            made.unary = m_kinds[i].unary;
            made.rightFirst = m_kinds[i].rightFirst;
        }
        return ops;
    }

private:
    struct Kind {
        quint8 op;
        bool unary;
        bool rightFirst;
        bool operator==(const Kind&) const = default;
    };
    std::vector<Kind> m_kinds;
};

/// A deep expression held by a node of the tree (FoldedChain), read where the node stands:
/// the node keeps it for the form's life.
struct FoldedE final : Expr {
    explicit FoldedE(DeepE* aDeep) : deep(aDeep) {}
    Val eval(Val* f) override { return deep->eval(f); }
    bool callsScripts() const override { return deep->callsScripts(); }
    DeepE* deep;
};

}  // namespace slot
}  // namespace script
