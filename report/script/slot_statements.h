#pragma once

// The statements of the slot form (assignments, loops, branches), the arguments of calls,
// and the slot form of a program (see slot_form.h).

#include "report/script/slot_expressions.h"

#include <vector>

namespace script {
namespace slot {

/// A temporary node of a carried kind in a width (what a variable or formal of that kind has).
/// (An Integer, String or Boolean one kept by the bin when it has one.)
inline TraValue* takerTemp(K aKind, W aWidth) {
    switch (aKind) {
    case K::Int:
        return reading::integerTemp(0);
    case K::Str:
        return reading::stringTemp(QString());
    case K::Bool:
        return reading::boolTemp(false);
    case K::Ext:
        switch (aWidth) {
        case W::Dbl:
            return MakeTemp<TraDoubleValue>();
        case W::Sgl:
            return MakeTemp<TraSingleValue>();
        case W::Cur:
            return MakeTemp<TraCurrencyValue>();
        case W::Ext:
            return MakeTemp<TraExtendedValue>();
        }
        break;
    case K::Chr:
        return MakeTemp<TraCharValue>();
    case K::None:
        break;
    }
    return nullptr;
}

/// Where an assignment, a for loop or a var argument writes: a slot or a variable node.
struct Target {
    TraExpression* owner = nullptr;  ///< for a variable node: the expression holding it
    int slot = -1;
    bool readOnly = false;
    K kind = K::None;
    bool first = true;
    /// A var argument whose formal or variable is a Char or a Variant: written back from the
    /// formal's node (assignNode), as the tree's call writes it back.
    bool byNode = false;
    /// A date parameter's or local's slot (its day number) written back from a formal of
    /// another kind: a temporary of the date's class that converts the formal's value as the
    /// date's node does (see Builder::arguments); null for any other target.
    TraValue* (*dateTaker)() = nullptr;
    /// An enumerated parameter's slot (its ordinal): it takes what its node's conversion takes
    /// (any enumerated value's or Boolean's ordinal; anything else leaves it).
    bool enumOrdinal = false;

    /// The value of a node written as the tree's variable takes it: a variable kept in its
    /// node by its own AssignValue, a slot through a temporary of its class (its value kept
    /// when the conversion takes nothing).
    void assignNode(Val* f, TraValue* aSource) const {
        if (!aSource)
            return;
        ThrowAwayScope scope;
        if (slot >= 0) {
            if (readOnly)
                return;
            Val& s = f[slot];
            if (dateTaker) {
                assignDays(s, aSource);
                return;
            }
            if (enumOrdinal) {
                if (const std::optional<int> ordinal = reading::readOrdinal(aSource))
                    s.i = *ordinal;
                return;
            }
            TraValue* taker = takerTemp(s.k, s.w);
            if (taker && taker->ConvertFrom(aSource))
                initSlot(s, taker, s.k, s.w);
            return;
        }
        if (TraValue* variable = first ? owner->Value1() : owner->Value2())
            variable->AssignValue(aSource);
    }

    /// A date's slot given aSource as the date's class converts it (nothing when it takes
    /// nothing): a parameter's day number in the Extended width, a local's in the Double.
    [[gnu::noinline]] void assignDays(Val& aSlot, TraValue* aSource) const;

    void assign(Val* f, const Val& v) const {
        if (slot >= 0) {
            if (enumOrdinal) {
                // (Of the carried values only a Boolean has an ordinal.)
                if (!readOnly && v.k == K::Bool)
                    f[slot].i = v.b ? 1 : 0;
                return;
            }
            if (!readOnly && v.k != K::None)
                convertInto(kind, v, f[slot]);
            return;
        }
        TraValue* node = first ? owner->Value1() : owner->Value2();
        auto* variable = static_cast<TraVariableValue*>(node);
        if (!variable || !variable->Writable() || !variable->Value() || v.k == K::None)
            return;
        storeNode(variable->Value(), v);
    }
};

/// The cancel check of a loop pass: the full check (which also lets pending messages run)
/// only when a flag is set or a message handler is installed.
inline void loopCheck(int aLine, int aColumn) {
    static std::atomic<bool>& flag = CancelFlag();
    static const std::function<void()>& pending = raPendingMessagesHandler();
    if (pending || flag.load(std::memory_order_relaxed))
        CheckCancel(aLine, aColumn);
}

inline bool isTrue(Expr& aCondition, Val* f) {
    return aCondition.evalTrue(f);
}

struct AssignS final : Stmt {
    /// Where a typed value goes directly: the target when it is a writable slot of that kind.
    enum class Into : unsigned char { General, IntSlot, ExtSlot };
    void run(Val* f) override {
        if (typed) {
            if (into == Into::IntSlot) {
                qint32 value = 0;
                if (source->pureInt(f, value)) {
                    f[target.slot].i = value;
                    return;
                }
            } else if (into == Into::ExtSlot) {
                if (writeTyped(f[target.slot], source->num(f)))
                    return;
            }
        }
        runGeneral(f);
    }
    /// The assignment through values (out of line, so that the typed ways keep no registers).
    [[gnu::noinline]] void runGeneral(Val* f) {
        qint32 value = 0;
        try {
            if (into == Into::IntSlot) {
                LazyVal other;
                if (source->evalInt(f, value, other))
                    f[target.slot].i = value;
                else
                    target.assign(f, other.get());
                return;
            }
            if (into == Into::ExtSlot) {
                // (as the target's assign: the number written in the slot's width)
                LazyVal other;
                bool number = false;
                const long double x = source->evalNum(f, number, other);
                if (number)
                    writeNumber(f[target.slot], x);
                else
                    target.assign(f, other.get());
                return;
            }
            Val v = source->eval(f);
            if (v.k == K::Str && target.slot >= 0 && !target.readOnly && target.kind == K::Str) {
                f[target.slot].s = std::move(v.s);  // (a string computed for this assignment)
                return;
            }
            target.assign(f, v);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    Target target;
    ExprPtr source;
    int line = 0;
    quint16 column = 0;  ///< (see kWideColumn)
    Into into = Into::General;
    bool typed = false;  ///< the source is pure (only then can it give a typed value)
};

/// X := X <op> Y for a writable number slot X and a typed operator (+ - * /) whose left
/// operand is X itself: the operator's typed value computed and written into X's width in one
/// statement (the same value as the operator's num and the assignment's typed write). Anything
/// else (no number now, a value that does not fit) runs the assignment it was made from.
struct SlotUpdateBase : Stmt {
    int slot = 0;
    Operand right;                     ///< the operator's right operand (the assignment owns it)
    std::unique_ptr<Stmt> assignment;  ///< the assignment this was made from
};
template <W Width, TraTokenType Op, NumRead R>
struct SlotUpdateS final : SlotUpdateBase {
    void run(Val* f) override {
        Val& x = f[slot];
        long double l, r;
        if constexpr (R == NumRead::Other) {  // the operand that needs a call first (both are pure)
            r = NumOpE<Op, NumRead::Other, R>::template read<R>(right, f);
            l = own(x);
        } else {
            l = own(x);
            r = NumOpE<Op, NumRead::Other, R>::template read<R>(right, f);
        }
        long double value;
        if constexpr (Op == TraTokenType::ttPlus) {
            value = l + r;
        } else if constexpr (Op == TraTokenType::ttMinus) {
            value = l - r;
        } else if constexpr (Op == TraTokenType::ttStar) {
            value = l * r;
        } else {
            if constexpr (R != NumRead::IntConst && R != NumRead::ExtConst)  // (a constant is neither 0 nor infinite)
                if (r == 0 || !std::isfinite(r))
                    return assignment->run(f);
            value = l / r;
        }
        if (!write(x, value))
            assignment->run(f);
    }
    [[gnu::always_inline]] static long double own(const Val& x) {
        if constexpr (Width == W::Dbl)
            return x.d;
        else if constexpr (Width == W::Sgl)
            return x.g;
        else if constexpr (Width == W::Cur)
            return static_cast<long double>(x.c) / 10000;
        else
            return x.x;
    }
    /// writeTyped in the slot's width.
    [[gnu::always_inline]] static bool write(Val& x, long double aValue) {
        if constexpr (Width == W::Dbl) {
            if (!(std::fabs(aValue) <= static_cast<long double>(std::numeric_limits<double>::max())))
                return false;
            x.d = static_cast<double>(aValue);
            return true;
        } else if constexpr (Width == W::Sgl) {
            if (!(std::fabs(aValue) <= static_cast<long double>(std::numeric_limits<float>::max())))
                return false;
            x.g = static_cast<float>(aValue);
            return true;
        } else if constexpr (Width == W::Cur) {
            const qint64 scaled = roundedInt64(aValue * 10000);
            if (scaled == std::numeric_limits<qint64>::min())
                return false;
            x.c = scaled;
            return true;
        } else {
            if (!std::isfinite(aValue))
                return false;
            x.x = aValue;
            return true;
        }
    }
};

/// X := an Integer expression without effects of Integer slots and Integer constants under
/// + - * div mod (`T := (T * 31 + C) mod 1000003`) for a writable Integer slot X: the
/// expression's operators as steps over a few registers in one pass, each in 64 bits and kept
/// to 32 (the value the operators' pureInt gives). A step that leaves 32 bits or divides by 0
/// runs the assignment it was made from, which evaluates the expression again (it has no
/// effects) and so decides as the general routine does: the Extended, the failure.
struct IntStepsS final : Stmt {
    /// What a step does: load its operand into the next register, or apply its operator to the
    /// last register and its operand (a slot, a constant, or the register after it, which it
    /// frees). One code for each operator and operand, so that a step is one jump.
    enum class Code : unsigned char {
        LoadSlot, LoadConst,
        AddSlot, AddConst, AddReg, SubSlot, SubConst, SubReg, MulSlot, MulConst, MulReg,
        DivSlot, DivConst, DivReg, ModSlot, ModConst, ModReg,
    };
    struct Step {
        Code code = Code::LoadConst;
        qint32 value = 0;  ///< the slot or the constant
    };
    static constexpr int kRegisters = 4;
    /// The code of an operator (+ - * div mod) with an operand read from (0 a slot, 1 a
    /// constant, 2 the next register).
    static Code codeOf(TraTokenType aOp, int aFrom) {
        const int first = aOp == TraTokenType::ttPlus    ? int(Code::AddSlot)
                          : aOp == TraTokenType::ttMinus ? int(Code::SubSlot)
                          : aOp == TraTokenType::ttStar  ? int(Code::MulSlot)
                          : aOp == TraTokenType::ttDiv   ? int(Code::DivSlot)
                                                         : int(Code::ModSlot);
        return Code(first + aFrom);
    }
    void run(Val* f) override {
        qint64 r[kRegisters];
        qint64* top = r - 1;
        for (const Step *s = steps.get(), *end = s + count; s != end; ++s) {
            qint64 x, v;
            switch (s->code) {
            case Code::LoadSlot:
                *++top = f[s->value].i;
                continue;
            case Code::LoadConst:
                *++top = s->value;
                continue;
// (An operator's three operands; a divisor of 0 runs the assignment.)
#define DOSSARA_INT_STEP(Name, Operator, Divides)         \
    case Code::Name##Slot:                                \
        x = f[s->value].i;                                \
        goto Name;                                        \
    case Code::Name##Const:                               \
        x = s->value;                                     \
        goto Name;                                        \
    case Code::Name##Reg:                                 \
        x = *top--;                                       \
    Name:                                                 \
        if (Divides && x == 0) [[unlikely]]               \
            return assignment->run(f);                    \
        v = *top Operator x;                              \
        break;
                DOSSARA_INT_STEP(Add, +, false)
                DOSSARA_INT_STEP(Sub, -, false)
                DOSSARA_INT_STEP(Mul, *, false)
                DOSSARA_INT_STEP(Div, /, true)
                DOSSARA_INT_STEP(Mod, %, true)
#undef DOSSARA_INT_STEP
            default:
                return assignment->run(f);
            }
            if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()) [[unlikely]]
                return assignment->run(f);
            *top = v;
        }
        f[slot].i = qint32(r[0]);
    }
    int slot = 0;
    std::unique_ptr<Step[]> steps;
    quint32 count = 0;
    std::unique_ptr<Stmt> assignment;  ///< the assignment this was made from
};

/// S := S + <string>: appended in place (the value is the same as a new string's).
struct AppendS final : Stmt {
    void run(Val* f) override {
        try {
            const Val r = right->eval(f);
            Val& s = f[slot];
            if (r.k == K::Str && s.k == K::Str) {
                CheckStringGrowth(s.s.size(), r.s.size());
                s.s.append(r.s);
            }
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    int slot = 0;
    ExprPtr right;
    int line = 0, column = 0;
};

/// S := S + A + B ...: the right operands run as the tree runs them (from the last one
/// back), then are appended in place in the order of the sum. When one of them is not a
/// string the sum has no value and S keeps its value, as on the tree.
struct ChainAppendS final : Stmt {
    static constexpr size_t kMax = 8;
    void run(Val* f) override {
        Val values[kMax];
        const size_t n = rights.size();
        size_t at = 0;
        try {
            for (; at < n; ++at)
                values[at] = rights[at]->eval(f);
        } catch (EScriptRunError& e) {
            annotate(e, lines[at], columns[at]);
            throw;
        }
        Val& target = f[slot];
        if (target.k != K::Str)
            return;
        for (size_t i = 0; i < n; ++i)
            if (values[i].k != K::Str)
                return;
        qsizetype length = target.s.size();
        try {
            for (size_t i = 0; i < n; ++i) {
                CheckStringGrowth(length, values[i].s.size());
                length += values[i].s.size();
            }
        } catch (EScriptRunError& e) {
            annotate(e, lines[n - 1], columns[n - 1]);
            throw;
        }
        for (size_t i = n; i-- > 0;)
            target.s.append(values[i].s);
    }
    int slot = 0;
    std::vector<ExprPtr> rights;  ///< from the last operand of the sum back to the first
    std::vector<int> lines, columns;
};

struct ExprS final : Stmt {
    void run(Val* f) override { (void)expression->eval(f); }
    ExprPtr expression;
};

struct IfS final : Stmt {
    void run(Val* f) override {
        if (!condition || isTrue(*condition, f))
            branches.runFirst(f);
        else
            branches.runSecond(f);
    }
    ExprPtr condition;  // none in an else branch
    /// The then branch's statements, then the else branch's (an else-if: the one if
    /// statement).
    Stmts branches;
};

/// An if statement with else-ifs (`if A then ... else if B then ... else ...`), however long
/// the chain: the conditions tried in turn by iteration, as the tree runs the chain, so that
/// no length of it nests evaluators (building, running or freeing it).
struct IfChainS final : Stmt {
    void run(Val* f) override {
        for (Arm& arm : arms)
            if (isTrue(*arm.condition, f)) {
                arm.body.runAll(f);
                return;
            }
        otherwise.runAll(f);
    }
    struct Arm {
        ExprPtr condition;
        Stmts body;
    };
    std::vector<Arm> arms;
    Stmts otherwise;  ///< the last else branch (none: empty)
};

struct ForS final : Stmt {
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
        const qint64 step = downTo ? -1 : 1;
        qint64 counter = first.i;
        control.assign(f, Val::Int(first.i));
        // A writable Integer slot as the counter takes each value directly.
        const bool direct = control.slot >= 0 && !control.readOnly && control.kind == K::Int;
        while (downTo ? counter >= last.i : counter <= last.i) {
            loopCheck(line, column);
            body.runAll(f);
            counter += step;
            if (counter < std::numeric_limits<qint32>::min() || counter > std::numeric_limits<qint32>::max())
                break;
            if (direct)
                f[control.slot].i = qint32(counter);
            else
                control.assign(f, Val::Int(qint32(counter)));
        }
    }
    Target control;
    ExprPtr start, end;
    bool startIsVariable = false;
    bool downTo = false;
    Stmts body;
    int line = 0, column = 0;
};

struct WhileS final : Stmt {
    void run(Val* f) override {
        for (;;) {
            loopCheck(line, column);
            if (!isTrue(*condition, f))
                break;
            body.runAll(f);
        }
    }
    ExprPtr condition;
    Stmts body;
    int line = 0, column = 0;
};

struct RepeatS final : Stmt {
    void run(Val* f) override {
        for (;;) {
            loopCheck(line, column);
            body.runAll(f);
            if (isTrue(*condition, f))
                break;
        }
    }
    ExprPtr condition;
    Stmts body;
    int line = 0, column = 0;
};

/// One argument of a call as the builder finds it: its expression and, when it is a lone
/// variable, where a var parameter writes back. The call's evaluator keeps them in a
/// CallArguments.
struct Argument {
    ExprPtr expression;
    bool hasTarget = false;
    Target target;
};

/// The arguments of a call in one block from the node pool, sized once (a long program has
/// about a call a statement): a word of counts and bits, each argument's operand, and where
/// the arguments passed to var parameters write back (only those: most arguments have none),
/// in the arguments' order. An argument that is a slot or an Integer constant has no
/// evaluator, as an operator's operand (the first 16 arguments; the bits also say which of
/// them go into Integer formals). The formals themselves are read from the call's node.
class CallArguments {
public:
    /// Where an argument passed to a var parameter writes back.
    struct Back {
        Target target;
        quint32 argument = 0;
    };
    /// Whether a call of aCount arguments fits (its counts are a byte each).
    static bool fits(size_t aCount) { return aCount <= std::numeric_limits<quint8>::max(); }

    CallArguments() = default;
    /// Takes the evaluators of aCall's arguments (at most 255; aCall: the node the call runs
    /// through, whose formals they go into).
    CallArguments(std::vector<Argument>& aArguments, const TraProgramCallValue& aCall) {
        const size_t count = aArguments.size();
        if (count == 0)
            return;
        const auto varFormal = [&](size_t i) { return !aCall.Params(int(i))->IsReadOnly; };
        size_t backs = 0;
        for (size_t i = 0; i < count; ++i)
            backs += aArguments[i].hasTarget && varFormal(i) ? 1 : 0;
        m_block = new (script::PoolAllocate(bytes(count, backs))) Header{quint8(count), quint8(backs), 0, 0, 0};
        Back* back = backsOf();
        for (size_t i = 0; i < count; ++i) {
            ExprPtr& expression = aArguments[i].expression;
            Operand& operand = operands()[i];
            const std::type_info& type = typeid(*expression);
            if (i < kBits && type == typeid(SlotE)) {
                operand.number = static_cast<SlotE&>(*expression).slot;
                m_block->slotArgs |= quint16(1u << i);
                expression.reset();
            } else if (i < kBits && type == typeid(IntConstE)) {
                operand.number = static_cast<IntConstE&>(*expression).value;
                m_block->constArgs |= quint16(1u << i);
                expression.reset();
            } else {
                operand.expr = expression.release();
            }
            // (An argument passing a node goes into its formal by pass, never as an Integer.)
            if (i < kBits && nodeKind(aCall.Params(int(i))->Value()) == K::Int &&
                !(leaf(i) == Leaf::Other && operand.expr->passesNode()))
                m_block->integers |= quint16(1u << i);
            if (aArguments[i].hasTarget && varFormal(i))
                new (back++) Back{aArguments[i].target, quint32(i)};
        }
    }
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;
    CallArguments(CallArguments&& aOther) noexcept : m_block(std::exchange(aOther.m_block, nullptr)) {}
    CallArguments& operator=(CallArguments&& aOther) noexcept {
        std::swap(m_block, aOther.m_block);
        return *this;
    }
    ~CallArguments() {
        if (!m_block)
            return;
        for (size_t i = 0; i < size(); ++i)
            if (leaf(i) == Leaf::Other)
                delete operands()[i].expr;
        script::PoolFree(m_block, bytes(m_block->count, m_block->backs));
    }

    size_t size() const { return m_block ? m_block->count : 0; }
    /// Argument i's value (as its evaluator's eval).
    [[gnu::always_inline]] Val eval(size_t i, Val* f) const { return OpE::leafVal(operands()[i], leaf(i), f); }
    /// Argument i passed into aFormal (as Expr::pass: a value stored, or a node given).
    [[gnu::always_inline]] void pass(size_t i, Val* f, TraValue* aFormal) const {
        if (leaf(i) == Leaf::Other)
            operands()[i].expr->pass(f, aFormal);
        else
            storeNode(aFormal, eval(i, f));
    }
    /// Whether argument i gives its formal a node (see Expr::passesNode).
    bool passesNode(size_t i) const { return leaf(i) == Leaf::Other && operands()[i].expr->passesNode(); }
    /// Argument i's Integer value, when it has no effects and is an Integer now (pureInt).
    [[gnu::always_inline]] bool pureInt(size_t i, Val* f, qint32& aOut) const {
        return OpE::leafInt(operands()[i], leaf(i), f, aOut);
    }
    /// Argument i as a number when it has no effects and is a number now (leafNum: NaN else).
    [[gnu::always_inline]] long double num(size_t i, Val* f) const { return OpE::leafNum(operands()[i], leaf(i), f); }
    bool callsScripts(size_t i) const { return leaf(i) == Leaf::Other && operands()[i].expr->callsScripts(); }
    /// Argument i's evaluator (null for a slot or an Integer constant, which have none).
    Expr* expression(size_t i) const { return leaf(i) == Leaf::Other ? operands()[i].expr : nullptr; }
    /// Argument i's Char code, when it is a Char at hand without effects (Expr::pureChar).
    [[gnu::always_inline]] bool pureChar(size_t i, Val* f, char32_t& aOut) const {
        return leaf(i) == Leaf::Other && operands()[i].expr->pureChar(f, aOut);
    }
    /// Argument i's day number, when it is a date at hand without effects (Expr::pureDays:
    /// NaN else).
    [[gnu::always_inline]] long double pureDays(size_t i, Val* f) const {
        return leaf(i) == Leaf::Other ? operands()[i].expr->pureDays(f) : kNoNumber;
    }
    /// The arguments (of the first 16) that go into Integer formals, a bit each (argument i:
    /// bit i).
    [[gnu::always_inline]] quint16 integerBits() const { return m_block ? m_block->integers : 0; }
    /// aCall's formal of argument i when it is an Integer node (of the first 16), else null.
    TraIntegerValue* integerFormal(const TraProgramCallValue& aCall, size_t i) const {
        return i < kBits && (m_block->integers >> i & 1) ? static_cast<TraIntegerValue*>(aCall.Params(int(i))->Value())
                                                         : nullptr;
    }
    /// Whether there are at most aMost arguments and each goes into an Integer formal.
    bool allIntegers(size_t aMost) const {
        const size_t n = size();
        return n <= aMost && n < kBits && (!m_block || m_block->integers == (1u << n) - 1);
    }
    /// The arguments that write back, in their order.
    const Back* backsBegin() const { return m_block ? backsOf() : nullptr; }
    const Back* backsEnd() const { return m_block ? backsOf() + m_block->backs : nullptr; }
    bool anyBack() const { return m_block && m_block->backs != 0; }

private:
    static constexpr size_t kBits = 16;
    struct Header {
        quint8 count;
        quint8 backs;
        quint16 integers;   ///< bit i: formal i is an Integer node
        quint16 slotArgs;   ///< bit i: argument i is a slot
        quint16 constArgs;  ///< bit i: argument i is an Integer constant
    };
    static size_t bytes(size_t aCount, size_t aBacks) {
        return sizeof(Header) + aCount * sizeof(Operand) + aBacks * sizeof(Back);
    }
    [[gnu::always_inline]] Leaf leaf(size_t i) const {
        if (i >= kBits)
            return Leaf::Other;
        return (m_block->slotArgs >> i & 1) ? Leaf::Slot : (m_block->constArgs >> i & 1) ? Leaf::IntConst : Leaf::Other;
    }
    Operand* operands() const { return reinterpret_cast<Operand*>(m_block + 1); }
    Back* backsOf() const { return reinterpret_cast<Back*>(operands() + m_block->count); }
    Header* m_block = nullptr;
};
static_assert(sizeof(Operand) == sizeof(void*));

/// After a call: the arguments passed to var parameters take their formals' values (a formal
/// left without a value gives nothing back).
inline void writeBack(Val* f, TraProgramCallValue& aCall, const CallArguments& aArguments) {
    for (auto* back = aArguments.backsBegin(); back != aArguments.backsEnd(); ++back) {
        TraVariableValue* formal = aCall.Params(int(back->argument));
        if (formal->IsReadOnly || !formal->Value())
            continue;
        if (back->target.byNode)
            back->target.assignNode(f, formal->Value());
        else
            back->target.assign(f, readFrameNode(formal->Value()));  // (a date formal: its day number)
    }
}

/// A number handed straight into a parameter's slot, in the slot's kind and width.
union Number {
    qint32 i;
    double d;
    long double x;
};

/// How an argument goes into a parameter's slot on a number function's direct way: a Char
/// parameter's as its code (Chr), a date parameter's as its day number (Day, a double as the
/// date's node holds it).
enum class Pass : unsigned char { Int, Dbl, Ext, Chr, Day };

/// How a number function's direct way makes a slot of its frame: a parameter's from its
/// argument (Int, Dbl, Ext: in the slot's kind and width), any other from the program's node
/// (an Integer, Double or Extended node read in place, any other through initSlot).
enum class Make : unsigned char { Int, Dbl, Ext, Chr, NodeInt, NodeDbl, NodeExt, NodeChr, Node };

/// A slot of a number function's frame as its direct way makes it.
struct DirectSlot {
    TraValue* node = nullptr;  ///< the program's node of the slot
    quint32 slot = 0;
    K k = K::None;
    W w = W::Ext;
    Make make = Make::Node;
    quint8 argument = 0;  ///< a parameter's
};

/// Where the nodes of a member node that writes share lie, from the writing statement's
/// place (see Builder::sharedWrite): put before each write, so that a failure inside the
/// member, or inside a member or cast on the way to its object, names this write's place.
struct SharedPlaces {
    struct Place {
        TraValue* node = nullptr;
        int lines = 0;   ///< below the statement's line
        int column = 0;  ///< on the statement's line: from its column; below it: the node's own
    };
    std::vector<Place> places;
    void put(int aLine, int aColumn) const {
        for (const Place& p : places) {
            p.node->LineNo = aLine + p.lines;
            p.node->CharPos = p.lines ? p.column : aColumn + p.column;
        }
    }
};

struct DepthGuard {
    DepthGuard() { ++CallDepth(); }
    ~DepthGuard() { --CallDepth(); }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};


}  // namespace slot

// ---- The program -----------------------------------------------------------------------

class SlotProgram {
public:
    explicit SlotProgram(TraProgram& aProgram) : program(aProgram) {}

    TraProgram& program;
    std::vector<slot::K> kinds;            ///< per slot
    std::vector<slot::W> widths;           ///< per slot: a number slot's width
    std::vector<TraValue*> nodes;    ///< per slot: the program's value node (the values before any call)
    std::vector<int> paramSlots;     ///< per parameter
    std::vector<unsigned char> paramReadOnly;  ///< per parameter
    int resultSlot = -1;
    /// A function giving a Char, a Variant or a date: its Result kept in its node (as a local
    /// of such a kind), saved and put back around each call with the others, and given to the
    /// call's result as the tree's call gives it (no result slot then). A function giving an
    /// enumerated value: its Result in a slot of the enumerated paths (resultSlot), its
    /// ordinal given to the call's node at the end of each call; callers read that node, or
    /// take the ordinal from the slot as well (invoke's aOrdinal, ProgramCallE::ordinalCall).
    bool resultInNode = false;
    slot::Block body;                      ///< the top-level statements
    std::vector<std::pair<int, int>> positions;  ///< of each top-level statement
    slot::Val* active = nullptr;           ///< the innermost running call's frame
    bool hasStrings = false;         ///< a slot of the String kind
    bool hasExtended = false;        ///< a slot of the Extended kind
    /// A date parameter's slot: an Extended holding its day number (see slot_dates.h).
    bool hasDates = false;
    /// Parts that run on the node tree (and locals kept in their nodes): the nodes then hold
    /// values during a call, so a call keeps and restores them as the tree's frame does.
    bool usesNodes = false;
    /// Parts that write the slots' values into their nodes while a call runs (parts on the
    /// tree, nodes run over slots' values): a call then keeps and restores every node.
    bool writesSlotNodes = false;
    /// The variables whose nodes a call keeps and puts back when usesNodes: those whose values
    /// live in their nodes (a Char's, a Variant's, an object's, a Result kept in its node), or
    /// every parameter, variable and the Result when writesSlotNodes. A slot's node holds the
    /// values before any call and nothing writes it otherwise, so it needs no keeping.
    std::vector<TraVariableValue*> frameVariables;
    /// The nodes of built-in routines that calls use in place of their own (freed with their
    /// statement's tree while the program compiled): one a routine, made for the form.
    std::vector<std::unique_ptr<TraValue>> routines;
    /// The places of the member nodes that writes share (see slot::SharedPlaces).
    std::vector<std::unique_ptr<slot::SharedPlaces>> sharedPlaces;
    /// Before a part runs on the tree: the frame's values into the program's nodes.
    void syncIn(const slot::Val* f) const {
        for (size_t i = 0; i < kinds.size(); ++i)
            slot::storeFrameNode(nodes[i], slot::slotValue(f[i]));
    }
    /// After it: the nodes' values (which the part may have changed) back into the frame.
    void syncOut(slot::Val* f) const {
        for (size_t i = 0; i < kinds.size(); ++i)
            slot::convertInto(kinds[i], slot::readFrameNode(nodes[i]), f[i]);
    }
    bool hasVarParams = false;       ///< a parameter declared var
    /// Only Integer and Boolean slots, every parameter an Integer value parameter, no parts
    /// on the tree: a call whose arguments are all Integers at hand takes invokeIntegers.
    bool integersOnly = false;
    /// invoke for an integersOnly program called with every argument an Integer (aIntegers,
    /// one per parameter): the frame starts from the running frame's values, or from the
    /// program's nodes when it is not running (as invoke's); the result as invoke gives it.
    bool invokeIntegers(TraOrvelProgramCallValue& aCall, slot::Val* aResult, const qint32* aIntegers,
                        qint32* aIntResult);
    /// Integer, number (Extended kind, any width) and Boolean slots only, every parameter an
    /// Integer or number value parameter, no parts on the tree, a function: a call whose
    /// arguments are in its formals takes invokeNumbers.
    bool numbersOnly = false;
    /// invoke for a numbersOnly program, the arguments in the call's formals: the frame
    /// starts as invoke's, the parameters from the formals, the result into aResult.
    void invokeNumbers(TraOrvelProgramCallValue& aCall, slot::Val* aResult);
    /// The most parameters of a program that takes invokeDirect.
    static constexpr size_t kDirectParameters = 4;
    /// numbersOnly, with at most kDirectParameters parameters, each an Integer, a Double or
    /// an Extended (passes: how each argument goes into its slot): a call whose arguments are
    /// at hand as such numbers takes invokeDirect.
    bool numbersDirect = false;
    slot::Pass passes[kDirectParameters] = {};
    /// When numbersDirect: how each slot of the frame is made, in the slots' order.
    std::vector<slot::DirectSlot> directSlots;
    /// invoke for a numbersDirect program, the arguments' numbers at hand (one per parameter,
    /// in its slot's kind and width): the frame starts as invoke's, the parameters take the
    /// numbers, the call's formals are not used. The result slot's kind into aKind, and its
    /// number (an Extended of its value in any width) as the answer, or its Integer or
    /// Boolean (0 or 1) into aInt (the answer then 0). The number is answered, not stored: an
    /// Extended passes on in a register where a store and load of its 80 bits would be on the
    /// chain from one call to the next.
    long double invokeDirect(const slot::Number* aArguments, slot::K& aKind, qint32& aInt);

    /// The most object parameters of a program that takes invokeObjects.
    static constexpr size_t kObjectParameters = 4;
    /// Integer and Boolean slots only, value parameters, no parts on the tree, the result in a
    /// slot, and the only nodes a call keeps are those of at most kObjectParameters object
    /// parameters (a handler's Sender): a call takes invokeObjects.
    bool objectsOnly = false;
    /// Every slot an Integer slot whose node is an Integer node (set with objectsOnly): a
    /// frame made from the nodes reads each node's number as it is.
    bool integerNodes = false;
    /// objectsOnly, a routine of the module (not an event handler, whose parameters its event
    /// fills) whose one kept node is its object parameter: a call with no run of it under way
    /// may leave that parameter as the call leaves it (see invokeObjects). Decided once with
    /// objectsOnly, where each call asked the program's class.
    bool keepsObjectParameter = false;
    /// keepsObjectParameter, and no statement of the routine can write that parameter's node
    /// (MayWriteObjectParameter, decided when built): a call leaving it as the call leaves it
    /// needs no check afterwards that it is still the plain object node it was.
    bool objectParameterUnwritten = false;
    /// keepsObjectParameter: the index of that parameter (the one without a slot), and the
    /// others' slots in order (keptIntegerSlots[k] the slot of argument keptIntegerArgs[k]),
    /// for a call giving every argument: the Integers go into their slots, then the object.
    int keptObjectArgument = -1;
    quint8 keptIntegerCount = 0;
    quint8 keptIntegerArgs[kObjectParameters] = {};
    int keptIntegerSlots[kObjectParameters] = {};
    /// keptObjectArgument known and every slot an Integer slot of an Integer or enumerated
    /// node: for each slot, the argument it takes, or none (kFromIntegerNode: the node's
    /// number; kFromEnumNode: the node's ordinal), so that such a call makes its frame and
    /// gives it the Integers and ordinals in one pass over the slots.
    std::vector<qint8> keptSlotArguments;
    static constexpr qint8 kFromIntegerNode = -1;
    static constexpr qint8 kFromEnumNode = -2;
    /// keptSlotArguments made and objectParameterUnwritten: a call with no run of the routine
    /// under way and every parameter's number or ordinal at hand takes invokeKept.
    bool keptCall = false;
    /// invokeObjects for a keptCall routine with no run of it under way, aIntegers holding
    /// every parameter's number (an enumerated one's ordinal): the way invokeObjects takes for
    /// such a call (runBetweenCalls, runKept over keptSlotArguments) without its choice of
    /// way, which the form answered when built. Any other case (the parameter's node not the
    /// plain object node it was built with, the record checked, fewer arguments or formals
    /// than parameters) goes to invokeObjects, nothing run.
    bool invokeKept(TraOrvelProgramCallValue& aCall, slot::Val* aResult, const qint32* aIntegers, qint32* aIntResult,
                    qint32* aOrdinal);
    /// objectsOnly: bit i set when parameter i has a slot (an Integer or an enumerated one),
    /// for the first 16 parameters; a call taking the short way (objectCall) checks the
    /// enumerated ones' arguments by it, without a pass over the others.
    quint16 slotParameterBits = 0;
    /// objectsOnly: bit i set when parameter i's slot is an enumerated one's (its node an
    /// enumerated node), for the first 16 parameters.
    quint16 enumParameterBits = 0;
    /// objectsOnly, a function whose Result is an Integer slot: a call asked for an Integer
    /// result always gets it as one (deliverResult's first way), never a value.
    bool intResult = false;
    /// invoke for an objectsOnly program: each object parameter's node keeps its guard,
    /// class and flags on the stack (no general node frame), the frame starts as invoke's,
    /// the parameters from the formals, an object parameter holding the formal's object
    /// through the formal's own guard. Falls back to invoke when a node is not what the
    /// program was built with.
    bool invokeObjects(TraOrvelProgramCallValue& aCall, slot::Val* aResult, const qint32* aIntegers,
                       qint32* aIntResult, qint32* aOrdinal = nullptr);
    /// invokeObjects' call once its object parameters' nodes are kept: the frame, the
    /// parameters, the body and the result. aOne: the node of the program's one object
    /// parameter (checked an unnamed object node), the node of every parameter without a slot.
    bool runObjects(TraOrvelProgramCallValue& aCall, slot::Val* aResult, const qint32* aIntegers,
                    qint32* aIntResult, TraClassValue* aOne = nullptr, qint32* aOrdinal = nullptr);

    /// Runs a call whose formals hold the arguments; a function's result into aResult, or
    /// (none) into the call's result value.
    /// aIntegers: the arguments' values when all of them are Integers the caller has at hand
    /// (also stored in the formals).
    /// aIntResult: where an Integer result goes (answering true) instead of aResult.
    /// aOrdinal: where an enumerated Result kept in a slot (resultInNode with a resultSlot)
    /// goes too (answering true), for a caller that takes the ordinal rather than the call's
    /// node; the call's node is given the Result all the same. Never an Integer's place: an
    /// ordinal answers true only through aOrdinal, and aIntResult never takes one.
    bool invoke(TraOrvelProgramCallValue& aCall, slot::Val* aResult, const qint32* aIntegers = nullptr,
                qint32* aIntResult = nullptr, qint32* aOrdinal = nullptr);
    /// Runs the program as an entry (an event handler, a runner's program): the frame starts
    /// from the program's nodes (the running call's frame when there is one) and goes back
    /// into them at the end, as the node tree leaves its values there.
    void runEntry();
    /// Runs the body over a frame; failures and cancels get the statement's place and the
    /// program's name.
    void runBody(slot::Val* f);
    /// A function's result from the frame: into *aIntResult (answering true) when it is an
    /// Integer slot and that is given, else into aResult, else into the call's result value.
    bool deliverResult(TraOrvelProgramCallValue& aCall, slot::Val* f, slot::Val* aResult, qint32* aIntResult);
};

}  // namespace script
