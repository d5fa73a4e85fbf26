#pragma once

// The evaluators of the slot form (expressions, statements, calls) and the slot form of a
// program that runs them (see slot_form.h).

#include "report/script/calls.h"
#include "report/script/errors.h"
#include "report/script/expression.h"
#include "report/script/members.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"
#include "report/script/slot_values.h"
#include "report/script/statements.h"
#include "report/script/system_functions.h"
#include "report/script/tokens.h"
#include "report/script/value_reading.h"
#include "report/script/values.h"

#include "report/model/script_adapter.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace script {

class SlotProgram;

namespace slot {

// ---- Evaluators ------------------------------------------------------------------------

constexpr long double kNoNumber = std::numeric_limits<long double>::quiet_NaN();

/// A Val made only when it is needed: evalInt's place for a value that is not an Integer.
/// Most evaluations give an Integer, and making and freeing a Val (with its QString) for each
/// would cost as much as the arithmetic.
class LazyVal {
public:
    LazyVal() = default;
    LazyVal(const LazyVal&) = delete;
    LazyVal& operator=(const LazyVal&) = delete;
    ~LazyVal() {
        if (m_live)
            value().~Val();
    }
    Val& get() {
        if (!m_live) {
            new (m_bytes) Val;
            m_live = true;
        }
        return value();
    }
    /// The value, moved out (none when it was never made).
    Val take() { return m_live ? std::move(value()) : Val{}; }
    /// Whether a value was made.
    bool live() const { return m_live; }

private:
    Val& value() { return *std::launder(reinterpret_cast<Val*>(m_bytes)); }
    alignas(Val) unsigned char m_bytes[sizeof(Val)];
    bool m_live = false;
};

struct Expr {
    virtual ~Expr() = default;
    // From the node pool: a long program has millions of evaluators.
    static void* operator new(std::size_t aSize) { return script::PoolAllocate(aSize); }
    static void operator delete(void* aRoom, std::size_t aSize) noexcept { script::PoolFree(aRoom, aSize); }
    virtual Val eval(Val* f) = 0;
    /// The value as a condition: true only for a Boolean True.
    virtual bool evalTrue(Val* f) {
        const Val v = eval(f);
        return v.k == K::Bool && v.b;
    }
    /// A plain read of a variable (no effects, cannot fail).
    virtual bool isVariableRead() const { return false; }
    /// For nodes without effects that cannot fail: true with the value when it is an
    /// Integer now; false otherwise (the caller then runs eval, which gives the same value).
    virtual bool pureInt(Val*, qint32&) { return false; }
    /// The same for a number (an Integer or an Extended) as an Extended: the numeric value
    /// the general routine gives, whatever kind it would carry; NaN when there is none now
    /// (another kind, a division by zero, an overflow: the general routine then decides).
    /// NaN and infinities carry through + - *, so only the final value is checked.
    virtual long double num(Val* f) {
        qint32 i = 0;
        return pureInt(f, i) ? static_cast<long double>(i) : kNoNumber;
    }
    /// Evaluates once (effects and failures as eval): true with the value when it is an
    /// Integer, false with the value in aOther otherwise. Calls of programs whose result is
    /// an Integer slot and the operators over them give their Integer without a Val.
    virtual bool evalInt(Val* f, qint32& aOut, LazyVal& aOther) {
        if (pureInt(f, aOut))
            return true;
        Val& other = aOther.get();
        other = eval(f);
        aOut = other.i;
        return other.k == K::Int;
    }
    /// Evaluates once (effects and failures as eval): the String value, read in place where
    /// the evaluator holds it (a slot, a literal, a string list's line: valid only until
    /// anything else runs), else kept in aOther; null, with the value in aOther, when the
    /// value is not a String. Consumers that only read a string (Length, a comparison, a
    /// routine's argument) take it without a copy.
    virtual const QString* evalStr(Val* f, LazyVal& aOther) {
        Val& v = aOther.get();
        v = eval(f);
        return v.k == K::Str ? &v.s : nullptr;
    }
    /// Whether evaluating has no effects (no call, no write): it may then be evaluated again
    /// by the general routine after a typed attempt gave up.
    virtual bool isPure() const { return false; }
    /// Whether evaluating may run a script program or a part on the tree (which can change
    /// variables other than the frame's).
    virtual bool callsScripts() const { return false; }
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt {
    virtual ~Stmt() = default;
    static void* operator new(std::size_t aSize) { return script::PoolAllocate(aSize); }
    static void operator delete(void* aRoom, std::size_t aSize) noexcept { script::PoolFree(aRoom, aSize); }
    virtual void run(Val* f) = 0;
};
using Block = std::vector<std::unique_ptr<Stmt>>;

/// The statements of a branch or a loop's body in one array from the node pool (a long
/// program has a branch in about every other statement, most of one statement): the
/// statements before `split` and those from it (an if statement's two branches).
class Stmts {
public:
    Stmts() = default;
    /// Takes the statements of both blocks, aFirst's before aSecond's (split between them).
    explicit Stmts(Block&& aFirst, Block&& aSecond = {}) {
        m_count = quint32(aFirst.size() + aSecond.size());
        m_split = quint32(aFirst.size());
        if (m_count == 0)
            return;
        m_items = static_cast<Stmt**>(script::PoolAllocate(m_count * sizeof(Stmt*)));
        quint32 at = 0;
        for (Block* part : {&aFirst, &aSecond})
            for (std::unique_ptr<Stmt>& s : *part)
                m_items[at++] = s.release();
    }
    Stmts(const Stmts&) = delete;
    Stmts& operator=(const Stmts&) = delete;
    Stmts& operator=(Stmts&& aOther) noexcept {
        std::swap(m_items, aOther.m_items);
        std::swap(m_count, aOther.m_count);
        std::swap(m_split, aOther.m_split);
        return *this;
    }
    ~Stmts() {
        for (quint32 i = 0; i < m_count; ++i)
            delete m_items[i];
        if (m_items)
            script::PoolFree(m_items, m_count * sizeof(Stmt*));
    }
    void runFirst(Val* f) const { run(m_items, m_items + m_split, f); }
    void runSecond(Val* f) const { run(m_items + m_split, m_items + m_count, f); }
    void runAll(Val* f) const { run(m_items, m_items + m_count, f); }

private:
    /// (The bounds are read once: a statement could be seen as changing them.)
    static void run(Stmt* const* aFrom, Stmt* const* aTo, Val* f) {
        for (; aFrom != aTo; ++aFrom)
            (*aFrom)->run(f);
    }
    Stmt** m_items = nullptr;
    quint32 m_count = 0;
    quint32 m_split = 0;
};

struct NoneE final : Expr {
    Val eval(Val*) override { return {}; }
};

/// A literal (or a system or enumerated constant) of one kind, holding only its value: a
/// long program has a constant in most statements, and a general value would take 64 bytes.
template <K Kind>
struct LiteralE final : Expr {
    using Held = std::conditional_t<Kind == K::Int, qint32,
                                    std::conditional_t<Kind == K::Ext, long double,
                                                       std::conditional_t<Kind == K::Bool, bool, QString>>>;
    explicit LiteralE(Held v) : value(std::move(v)) {}
    Val eval(Val*) override {
        if constexpr (Kind == K::Int)
            return Val::Int(value);
        else if constexpr (Kind == K::Ext)
            return Val::Ext(value);
        else if constexpr (Kind == K::Bool)
            return Val::Bool(value);
        else
            return Val::Str(value);
    }
    bool pureInt(Val*, qint32& aOut) override {
        if constexpr (Kind == K::Int) {
            aOut = value;
            return true;
        }
        return false;
    }
    long double num(Val*) override {
        if constexpr (Kind == K::Int)
            return static_cast<long double>(value);
        else if constexpr (Kind == K::Ext)
            return value;
        else
            return kNoNumber;
    }
    const QString* evalStr(Val* f, LazyVal& aOther) override {
        if constexpr (Kind == K::Str)
            return &value;
        else
            return Expr::evalStr(f, aOther);
    }
    bool isPure() const override { return true; }
    Held value;
};
using IntConstE = LiteralE<K::Int>;
using StrConstE = LiteralE<K::Str>;
using ExtConstE = LiteralE<K::Ext>;

/// The evaluator of a literal's value (none for a kind the form does not cover).
inline ExprPtr literal(const Val& aValue) {
    switch (aValue.k) {
    case K::Int:
        return std::make_unique<LiteralE<K::Int>>(aValue.i);
    case K::Ext:
        return std::make_unique<LiteralE<K::Ext>>(aValue.x);
    case K::Bool:
        return std::make_unique<LiteralE<K::Bool>>(aValue.b);
    case K::Str:
        return std::make_unique<LiteralE<K::Str>>(aValue.s);
    default:
        return nullptr;
    }
}

struct SlotE final : Expr {
    explicit SlotE(int aSlot) : slot(aSlot) {}
    Val eval(Val* f) override { return slotValue(f[slot]); }
    bool isVariableRead() const override { return true; }
    bool pureInt(Val* f, qint32& aOut) override {
        aOut = f[slot].i;
        return f[slot].k == K::Int;
    }
    long double num(Val* f) override {
        const Val& v = f[slot];
        return v.k == K::Int ? static_cast<long double>(v.i) : v.k == K::Ext ? slotNumber(v) : kNoNumber;
    }
    const QString* evalStr(Val* f, LazyVal& aOther) override {
        const Val& v = f[slot];
        if (v.k == K::Str)
            return &v.s;
        aOther.get() = slotValue(v);
        return nullptr;
    }
    bool isPure() const override { return true; }
    int slot;
};

/// A variable of its own node (a global variable, a constant): read through the operand
/// of the expression that holds it (which a freed variable leaves empty).
struct NodeE final : Expr {
    NodeE(TraExpression* aOwner, bool aFirst) : owner(aOwner), first(aFirst) {}
    Val eval(Val*) override {
        TraValue* v = first ? owner->Value1() : owner->Value2();
        return v ? readNode(v->Evaluate()) : Val{};
    }
    bool isVariableRead() const override { return true; }
    bool isPure() const override { return true; }
    TraExpression* owner;
    bool first;
};

/// Two Integers under + - * div mod in 64 bits: false when the operator is another one,
/// the divisor is 0 or the result leaves 32 bits (the general routine then decides).
/// (Not IntegerArithmetic: that one throws on a zero divisor, which keeps it out of line; this
/// one is the inline fast path and leaves every failure to the general routine.)
[[gnu::always_inline]] inline bool int32Arithmetic(qint64 l, qint64 r, TraTokenType op, qint32& aOut) {
    qint64 result = 0;
    switch (op) {
    case TraTokenType::ttPlus:
        result = l + r;
        break;
    case TraTokenType::ttMinus:
        result = l - r;
        break;
    case TraTokenType::ttStar:
        result = l * r;
        break;
    case TraTokenType::ttDiv:
        if (r == 0)
            return false;
        result = l / r;
        break;
    case TraTokenType::ttMod:
        if (r == 0)
            return false;
        result = l % r;
        break;
    default:
        return false;
    }
    if (result < std::numeric_limits<qint32>::min() || result > std::numeric_limits<qint32>::max())
        return false;
    aOut = qint32(result);
    return true;
}

/// How an operator reads an operand: from a slot or as an Integer constant kept in the
/// operator itself (no evaluator of its own), as an Extended constant (its evaluator's value
/// read in place), or through another evaluator.
enum class Leaf : unsigned char { Other, Slot, IntConst, ExtConst };

/// An operand of an operator: the slot or the Integer constant (Leaf::Slot, Leaf::IntConst),
/// or the evaluator the operator owns (Leaf::Other, Leaf::ExtConst; none for the missing
/// operand of a unary operator).
union Operand {
    Expr* expr;
    qint32 number;
};

// Operators keep their token kind in a byte.
static_assert(int(TraTokenType::ttWhile) <= 255);

/// Whether a place's column fits the 16 bits that operators and assignments keep it in; an
/// operator or assignment past it stays on the tree.
inline bool columnFits(int aColumn) {
    return aColumn >= 0 && aColumn <= std::numeric_limits<quint16>::max();
}

/// A binary or unary operator, or a comparison. An operand that is a slot or an Integer
/// constant has no evaluator of its own: a long program has about ten operands a statement.
struct OpE : Expr {
    OpE() {
        left.expr = nullptr;
        right.expr = nullptr;
    }
    OpE(const OpE&) = delete;
    OpE& operator=(const OpE&) = delete;
    ~OpE() override {
        drop(left, leftLeaf);
        drop(right, rightLeaf);
    }
    static void drop(Operand& aOperand, Leaf aLeaf) {
        if (aLeaf == Leaf::Other || aLeaf == Leaf::ExtConst)
            delete aOperand.expr;
    }
    /// Takes over another operator's operands and settings (the other then owns nothing).
    void adopt(OpE& aOther) {
        left = aOther.left;
        right = aOther.right;
        leftLeaf = aOther.leftLeaf;
        rightLeaf = aOther.rightLeaf;
        code = aOther.code;
        relational = aOther.relational;
        rightFirst = aOther.rightFirst;
        pure = aOther.pure;
        unary = aOther.unary;
        line = aOther.line;
        column = aOther.column;
        aOther.leftLeaf = aOther.rightLeaf = Leaf::Slot;
    }
    /// An operand's evaluator (Leaf::Other and Leaf::ExtConst), or null.
    static Expr* evaluator(const Operand& aOperand, Leaf aLeaf) {
        return aLeaf == Leaf::Other || aLeaf == Leaf::ExtConst ? aOperand.expr : nullptr;
    }
    // The readings of an operand (tests in a chain, a slot first: they run for every operator).
    [[gnu::always_inline]] static Val leafVal(const Operand& aOperand, Leaf aLeaf, Val* f) {
        if (aLeaf == Leaf::Slot)
            return slotValue(f[aOperand.number]);
        if (aLeaf == Leaf::IntConst)
            return Val::Int(aOperand.number);
        return aOperand.expr ? aOperand.expr->eval(f) : Val{};
    }
    [[gnu::always_inline]] static bool leafInt(const Operand& aOperand, Leaf aLeaf, Val* f, qint32& aOut) {
        if (aLeaf == Leaf::Slot) {
            const Val& v = f[aOperand.number];
            aOut = v.i;
            return v.k == K::Int;
        }
        if (aLeaf == Leaf::IntConst) {
            aOut = aOperand.number;
            return true;
        }
        return aLeaf == Leaf::Other && aOperand.expr->pureInt(f, aOut);
    }
    [[gnu::always_inline]] static long double leafNum(const Operand& aOperand, Leaf aLeaf, Val* f) {
        if (aLeaf == Leaf::Slot) {
            const Val& v = f[aOperand.number];
            return v.k == K::Int ? static_cast<long double>(v.i) : v.k == K::Ext ? slotNumber(v) : kNoNumber;
        }
        if (aLeaf == Leaf::IntConst)
            return static_cast<long double>(aOperand.number);
        if (aLeaf == Leaf::ExtConst)
            return static_cast<const ExtConstE*>(aOperand.expr)->value;
        return aOperand.expr->num(f);
    }
    /// evalInt of an operand.
    [[gnu::always_inline]] static bool leafEvalInt(const Operand& aOperand, Leaf aLeaf, Val* f, qint32& aOut, LazyVal& aOther) {
        if (aLeaf == Leaf::Slot) {
            const Val& v = f[aOperand.number];
            aOut = v.i;
            if (v.k == K::Int)
                return true;
            aOther.get() = slotValue(v);
            return false;
        }
        if (aLeaf == Leaf::IntConst) {
            aOut = aOperand.number;
            return true;
        }
        return aOperand.expr->evalInt(f, aOut, aOther);
    }
    bool isPure() const override { return pure; }
    bool callsScripts() const override {
        const Expr* l = evaluator(left, leftLeaf);
        const Expr* r = evaluator(right, rightLeaf);
        return (l && l->callsScripts()) || (r && r->callsScripts());
    }
    bool pureInt(Val* f, qint32& aOut) override {
        if (!pure || relational)
            return false;
        qint32 l = 0, r = 0;
        if (!leafInt(left, leftLeaf, f, l))
            return false;
        if (unary) {
            if (op() == TraTokenType::ttUnaryMinus && l != std::numeric_limits<qint32>::min()) {
                aOut = -l;
                return true;
            }
            if (op() == TraTokenType::ttUnaryPlus) {
                aOut = l;
                return true;
            }
            return false;
        }
        return leafInt(right, rightLeaf, f, r) && int32Arithmetic(l, r, op(), aOut);
    }
    long double num(Val* f) override {
        if (!pure || relational)
            return kNoNumber;
        if (unary) {
            const long double l = leafNum(left, leftLeaf, f);
            if (op() == TraTokenType::ttUnaryMinus)
                return -l;
            return op() == TraTokenType::ttUnaryPlus ? l : kNoNumber;
        }
        // Both operands are pure, so their order does not matter: an operand that needs a call
        // goes first, and a slot or constant is read after it (not kept across the call).
        long double l, r;
        if (rightLeaf == Leaf::Other) {
            r = leafNum(right, rightLeaf, f);
            l = leafNum(left, leftLeaf, f);
        } else {
            l = leafNum(left, leftLeaf, f);
            r = leafNum(right, rightLeaf, f);
        }
        switch (op()) {
        case TraTokenType::ttPlus:
            return l + r;
        case TraTokenType::ttMinus:
            return l - r;
        case TraTokenType::ttStar:
            return l * r;
        case TraTokenType::ttSlash:
            // By zero, or by an overflow (which would give a finite 0): the general routine.
            return r == 0 || !std::isfinite(r) ? kNoNumber : l / r;
        default: {
            qint32 i = 0;
            return pureInt(f, i) ? static_cast<long double>(i) : kNoNumber;
        }
        }
    }
    /// A comparison of two numbers, typed: false when an operand is not a number now.
    [[gnu::always_inline]] bool pureCompare(Val* f, bool& aOut) {
        qint32 li = 0, ri = 0;
        if (leafInt(left, leftLeaf, f, li) && leafInt(right, rightLeaf, f, ri)) {
            aOut = RelationHolds(ThreeWayOrder(li, ri), op());
            return true;
        }
        const long double l = leafNum(left, leftLeaf, f);
        const long double r = leafNum(right, rightLeaf, f);
        if (!std::isfinite(l) || !std::isfinite(r))
            return false;
        aOut = RelationHolds(ThreeWayOrder(l, r), op());
        return true;
    }
    Val eval(Val* f) override {
        try {
            if (rightFirst) {
                const Val r = leafVal(right, rightLeaf, f);
                const Val l = leafVal(left, leftLeaf, f);
                return apply(l, r);
            }
            // The right operand is a variable: the node tree reads it when the operator
            // applies, after the left operand ran.
            const Val l = leafVal(left, leftLeaf, f);
            const Val r = leafVal(right, rightLeaf, f);
            return apply(l, r);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool evalInt(Val* f, qint32& aOut, LazyVal& aOther) override {
        if (relational || unary)
            return Expr::evalInt(f, aOut, aOther);
        if (pure && pureInt(f, aOut))
            return true;
        try {
            // The operands in the order eval runs them, each Integer kept unboxed.
            qint32 li = 0, ri = 0;
            LazyVal l, r;
            bool lInt, rInt;
            if (rightFirst) {
                rInt = leafEvalInt(right, rightLeaf, f, ri, r);
                lInt = leafEvalInt(left, leftLeaf, f, li, l);
            } else {
                lInt = leafEvalInt(left, leftLeaf, f, li, l);
                rInt = leafEvalInt(right, rightLeaf, f, ri, r);
            }
            if (lInt && rInt && int32Arithmetic(li, ri, op(), aOut))
                return true;
            const Val lv = lInt ? Val::Int(li) : l.take();
            const Val rv = rInt ? Val::Int(ri) : r.take();
            Val& other = aOther.get();
            other = apply(lv, rv);
            aOut = other.i;
            return other.k == K::Int;
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool evalTrue(Val* f) override {
        if (!relational)
            return Expr::evalTrue(f);
        bool answer = false;
        if (pure && op() != TraTokenType::ttIs && pureCompare(f, answer))
            return answer;
        try {
            if (rightFirst) {
                const Val r = leafVal(right, rightLeaf, f);
                const Val l = leafVal(left, leftLeaf, f);
                return isTrueResult(l, r);
            }
            const Val l = leafVal(left, leftLeaf, f);
            const Val r = leafVal(right, rightLeaf, f);
            return isTrueResult(l, r);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    Val apply(const Val& l, const Val& r) const {
        if (l.k == K::Int && r.k == K::Int) {
            if (relational)
                return Val::Bool(op() != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(l.i, r.i), op()));
            qint32 sum = 0;
            if (int32Arithmetic(l.i, r.i, op(), sum))
                return Val::Int(sum);
            Val result;
            if (integerArithmetic(l.i, r.i, op(), result))
                return result;
        }
        if (l.k == K::None)
            return {};
        return relational ? compare(l, r, op()) : operate(l, r, op());
    }
    bool isTrueResult(const Val& l, const Val& r) const {
        if (l.k == K::Int && r.k == K::Int)
            return op() != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(l.i, r.i), op());
        const Val v = l.k == K::None ? Val{} : compare(l, r, op());
        return v.k == K::Bool && v.b;
    }
    TraTokenType op() const { return TraTokenType(code); }
    void setOp(TraTokenType aOp) { code = quint8(aOp); }
    Operand left, right;  // right without an evaluator for a unary operator
    int line = 0;
    quint16 column = 0;
    quint8 code = quint8(TraTokenType::ttUnknown);  ///< the operator (a TraTokenType)
    Leaf leftLeaf : 2 = Leaf::Other;
    Leaf rightLeaf : 2 = Leaf::Other;
    bool relational : 1 = false;
    bool rightFirst : 1 = true;
    bool pure : 1 = false;  ///< both operands pure
    bool unary : 1 = false;
};

/// How a typed numeric operator reads an operand: an Extended slot, an Integer slot (a slot's
/// kind never changes, so neither needs a check), an Integer or Extended constant, or
/// another expression.
/// (A left operand read from a Double, Single or Currency slot is read in its width, without
/// asking the slot for it: DblSlot, SglSlot, CurSlot; a right one as AnySlot, which asks.)
enum class NumRead : unsigned char { ExtSlot, IntSlot, IntConst, ExtConst, Other, DblSlot, SglSlot, CurSlot, AnySlot };

/// + - * / div mod of two numbers whose readings were settled when the form was built: the
/// typed value (an Extended, or an Integer in 32 bits) comes without the general operator's
/// checks of the operands' kinds and the operator's switch. Everything else (the general
/// routine, conditions) is the operator's own.
template <TraTokenType Op, NumRead L, NumRead R>
struct NumOpE final : OpE {
    template <NumRead How>
    static long double read(const Operand& aOperand, Val* f) {
        if constexpr (How == NumRead::ExtSlot)
            return f[aOperand.number].x;
        else if constexpr (How == NumRead::AnySlot)
            return slotNumber(f[aOperand.number]);
        else if constexpr (How == NumRead::DblSlot)
            return f[aOperand.number].d;
        else if constexpr (How == NumRead::SglSlot)
            return f[aOperand.number].g;
        else if constexpr (How == NumRead::CurSlot)
            return static_cast<long double>(f[aOperand.number].c) / 10000;
        else if constexpr (How == NumRead::IntSlot)
            return static_cast<long double>(f[aOperand.number].i);
        else if constexpr (How == NumRead::IntConst)
            return static_cast<long double>(aOperand.number);
        else if constexpr (How == NumRead::ExtConst)
            return static_cast<const ExtConstE*>(aOperand.expr)->value;
        else
            return aOperand.expr->num(f);
    }
    template <NumRead How>
    static bool readInt(const Operand& aOperand, Val* f, qint32& aOut) {
        if constexpr (How == NumRead::IntSlot) {
            aOut = f[aOperand.number].i;
            return true;
        } else if constexpr (How == NumRead::ExtSlot || How == NumRead::ExtConst || How == NumRead::DblSlot ||
                             How == NumRead::SglSlot || How == NumRead::CurSlot || How == NumRead::AnySlot) {
            return false;
        } else if constexpr (How == NumRead::IntConst) {
            aOut = aOperand.number;
            return true;
        } else {
            return aOperand.expr->pureInt(f, aOut);
        }
    }
    bool pureInt(Val* f, qint32& aOut) override {
        qint32 l = 0, r = 0;
        if (!readInt<L>(left, f, l) || !readInt<R>(right, f, r))
            return false;
        qint64 result = 0;
        if constexpr (Op == TraTokenType::ttPlus) {
            result = qint64(l) + r;
        } else if constexpr (Op == TraTokenType::ttMinus) {
            result = qint64(l) - r;
        } else if constexpr (Op == TraTokenType::ttStar) {
            result = qint64(l) * r;
        } else if constexpr (Op == TraTokenType::ttDiv) {
            if (r == 0)
                return false;
            result = qint64(l) / r;
        } else if constexpr (Op == TraTokenType::ttMod) {
            if (r == 0)
                return false;
            result = qint64(l) % r;
        } else {
            return false;  // a quotient
        }
        if (result < std::numeric_limits<qint32>::min() || result > std::numeric_limits<qint32>::max())
            return false;
        aOut = qint32(result);
        return true;
    }
    long double num(Val* f) override {
        if constexpr (Op == TraTokenType::ttDiv || Op == TraTokenType::ttMod) {
            qint32 i = 0;
            return pureInt(f, i) ? static_cast<long double>(i) : kNoNumber;
        } else {
            long double l, r;
            if constexpr (R == NumRead::Other) {  // the operand that needs a call first (both are pure)
                r = read<R>(right, f);
                l = read<L>(left, f);
            } else {
                l = read<L>(left, f);
                r = read<R>(right, f);
            }
            if constexpr (Op == TraTokenType::ttPlus)
                return l + r;
            else if constexpr (Op == TraTokenType::ttMinus)
                return l - r;
            else if constexpr (Op == TraTokenType::ttStar)
                return l * r;
            else if constexpr (R == NumRead::IntConst || R == NumRead::ExtConst)  // a finite constant other than 0
                return l / r;
            else
                // By zero, or by an overflow (which would give a finite 0): the general routine.
                return r == 0 || !std::isfinite(r) ? kNoNumber : l / r;
        }
    }
};

/// A comparison (= <> < > <= >=) of two numbers whose readings were settled when the form was
/// built, both pure: compared as the general comparison reads them (both as Extendeds), without
/// its checks of the operands' kinds; an operand that gives no number now (NaN) leaves it to
/// the general comparison.
struct NumCompareBase : OpE {
    unsigned holds = 0;  ///< bit 0 below, 1 equal, 2 above: where the relation holds
};
template <NumRead L, NumRead R>
struct NumCompareE final : NumCompareBase {
    template <NumRead How>
    [[gnu::always_inline]] static long double read(const Operand& aOperand, Val* f) {
        return NumOpE<TraTokenType::ttPlus, L, R>::template read<How>(aOperand, f);
    }
    [[gnu::always_inline]] bool typed(Val* f, bool& aOut) const {
        long double l, r;
        if constexpr (R == NumRead::Other) {  // the operand that needs a call first (both are pure)
            r = read<R>(right, f);
            l = read<L>(left, f);
        } else {
            l = read<L>(left, f);
            r = read<R>(right, f);
        }
        if (!std::isfinite(l) || !std::isfinite(r))
            return false;
        aOut = (holds >> unsigned(ThreeWayOrder(l, r) + 1)) & 1u;
        return true;
    }
    bool evalTrue(Val* f) override {
        bool answer = false;
        if (typed(f, answer))
            return answer;
        return OpE::evalTrue(f);
    }
    Val eval(Val* f) override {
        bool answer = false;
        if (typed(f, answer))
            return Val::Bool(answer);
        return OpE::eval(f);
    }
};

/// Integer + - * of a slot and an Integer constant (the loops' arithmetic), falling back to
/// the general routine outside 32 bits or for another kind in the slot.
struct SlotConstArithE final : Expr {
    bool pureInt(Val* f, qint32& aOut) override {
        const Val& l = f[slot];
        if (l.k != K::Int)
            return false;
        qint64 result = 0;
        switch (op()) {
        case TraTokenType::ttPlus:
            result = qint64(l.i) + constant;
            break;
        case TraTokenType::ttMinus:
            result = qint64(l.i) - constant;
            break;
        case TraTokenType::ttDiv:
            result = qint64(l.i) / constant;
            break;
        case TraTokenType::ttMod:
            result = qint64(l.i) % constant;
            break;
        default:
            result = qint64(l.i) * constant;
            break;
        }
        if (result < std::numeric_limits<qint32>::min() || result > std::numeric_limits<qint32>::max())
            return false;
        aOut = qint32(result);
        return true;
    }
    Val eval(Val* f) override {
        const Val& l = f[slot];
        if (l.k == K::Int) {
            qint64 result = 0;
            switch (op()) {
            case TraTokenType::ttPlus:
                result = qint64(l.i) + constant;
                break;
            case TraTokenType::ttMinus:
                result = qint64(l.i) - constant;
                break;
            case TraTokenType::ttDiv:  // the constant is neither 0 nor -1
                result = qint64(l.i) / constant;
                break;
            case TraTokenType::ttMod:
                result = qint64(l.i) % constant;
                break;
            default:
                result = qint64(l.i) * constant;
                break;
            }
            if (result >= std::numeric_limits<qint32>::min() && result <= std::numeric_limits<qint32>::max())
                return Val::Int(qint32(result));
        }
        try {
            return operate(slotValue(l), Val::Int(constant), op());
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool isPure() const override { return true; }
    TraTokenType op() const { return TraTokenType(code); }
    void setOp(TraTokenType aOp) { code = quint8(aOp); }
    int slot = 0;
    qint32 constant = 0;
    int line = 0;
    quint16 column = 0;  ///< (the builder keeps operators past 16 bits on the tree)
    quint8 code = quint8(TraTokenType::ttPlus);  ///< the operator (a TraTokenType)
};

/// A comparison of an Integer slot with an Integer constant.
struct SlotConstCompareE final : Expr {
    explicit SlotConstCompareE(TraTokenType aOp) : op(aOp) {
        for (int order = -1; order <= 1; ++order)
            if (op != TraTokenType::ttIs && RelationHolds(order, op))
                holds |= 1u << unsigned(order + 1);
    }
    Val eval(Val* f) override {
        const Val& l = f[slot];
        if (l.k == K::Int)
            return Val::Bool(holdsFor(l.i));
        return compare(slotValue(l), Val::Int(constant), op);
    }
    bool evalTrue(Val* f) override {
        const Val& l = f[slot];
        if (l.k == K::Int)
            return holdsFor(l.i);
        return generalTrue(f);
    }
    /// The general way, out of line so that the Integer way keeps no registers.
    [[gnu::noinline]] bool generalTrue(Val* f) { return Expr::evalTrue(f); }
    /// Whether the relation holds for the slot's Integer: the bit of its ordering.
    bool holdsFor(qint32 aValue) const {
        return (holds >> unsigned(ThreeWayOrder(aValue, constant) + 1)) & 1u;
    }
    int slot = 0;
    qint32 constant = 0;
    TraTokenType op = TraTokenType::ttEqual;
    unsigned holds = 0;  ///< bit 0 below, 1 equal, 2 above: where the relation holds
};

/// A comparison of any operand with an Integer constant (reading the constant has no
/// effects, so the order of the two does not matter).
struct CompareConstE final : Expr {
    Val eval(Val* f) override {
        try {
            const Val l = left->eval(f);
            if (l.k == K::Int)
                return Val::Bool(op != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(l.i, constant), op));
            return l.k == K::None ? Val{} : compare(l, Val::Int(constant), op);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool evalTrue(Val* f) override {
        try {
            if (pureLeft) {
                // A number compares as the general comparison reads it: both as Extendeds.
                const long double number = left->num(f);
                if (std::isfinite(number))
                    return op != TraTokenType::ttIs &&
                           RelationHolds(ThreeWayOrder(number, static_cast<long double>(constant)), op);
            }
            qint32 number = 0;
            LazyVal other;
            if (left->evalInt(f, number, other))
                return op != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(number, constant), op);
            const Val l = other.take();
            const Val v = l.k == K::None ? Val{} : compare(l, Val::Int(constant), op);
            return v.k == K::Bool && v.b;
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    ExprPtr left;
    qint32 constant = 0;
    TraTokenType op = TraTokenType::ttEqual;
    bool pureLeft = false;  ///< left is pure: its number may be asked for first
    int line = 0, column = 0;
};

/// A comparison (= <> < > <= >=) of an operand with a String constant: a String operand is
/// compared where it lies (no copy of either); any other value compares as the general
/// comparison does. (Reading the constant has no effects, so the order of the two does not
/// matter.)
struct StrConstCompareE final : Expr {
    Val eval(Val* f) override {
        try {
            LazyVal other;
            if (const QString* text = operand->evalStr(f, other))
                return Val::Bool(holds(*text));
            return general(other.take());
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool evalTrue(Val* f) override {
        try {
            LazyVal other;
            if (const QString* text = operand->evalStr(f, other))
                return holds(*text);
            const Val v = general(other.take());
            return v.k == K::Bool && v.b;
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool holds(const QString& aText) const {
        const QString& l = constantLeft ? constant : aText;
        const QString& r = constantLeft ? aText : constant;
        if (op == TraTokenType::ttEqual)
            return l == r;  // (equal code units are equal code points)
        if (op == TraTokenType::ttNe)
            return l != r;
        return RelationHolds(CompareCodePoints(l, r), op);
    }
    Val general(const Val& aValue) const {
        const Val text = Val::Str(constant);
        const Val& l = constantLeft ? text : aValue;
        const Val& r = constantLeft ? aValue : text;
        return l.k == K::None ? Val{} : compare(l, r, op);
    }
    bool isPure() const override { return operand->isPure(); }
    bool callsScripts() const override { return operand->callsScripts(); }
    ExprPtr operand;
    QString constant;
    TraTokenType op = TraTokenType::ttEqual;
    bool constantLeft = false;
    int line = 0, column = 0;
};

/// Where an assignment, a for loop or a var argument writes: a slot or a variable node.
struct Target {
    TraExpression* owner = nullptr;  ///< for a variable node: the expression holding it
    int slot = -1;
    bool readOnly = false;
    K kind = K::None;
    bool first = true;

    void assign(Val* f, const Val& v) const {
        if (slot >= 0) {
            if (!readOnly && v.k != K::None)
                convertInto(kind, v, f[slot]);
            return;
        }
        TraValue* node = first ? owner->Value1() : owner->Value2();
        auto* variable = static_cast<TraVariableValue*>(node);
        if (!variable || variable->IsReadOnly || !variable->Value() || v.k == K::None)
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
    quint16 column = 0;  ///< (see columnFits)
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
            if (i < kBits && nodeKind(aCall.Params(int(i))->Value()) == K::Int)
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
    /// Argument i's Integer value, when it has no effects and is an Integer now (pureInt).
    [[gnu::always_inline]] bool pureInt(size_t i, Val* f, qint32& aOut) const {
        return OpE::leafInt(operands()[i], leaf(i), f, aOut);
    }
    bool callsScripts(size_t i) const { return leaf(i) == Leaf::Other && operands()[i].expr->callsScripts(); }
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
        if (!formal->IsReadOnly && formal->Value())
            back->target.assign(f, readNode(formal->Value()));
    }
}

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
    slot::Block body;                      ///< the top-level statements
    std::vector<std::pair<int, int>> positions;  ///< of each top-level statement
    slot::Val* active = nullptr;           ///< the innermost running call's frame
    bool hasStrings = false;         ///< a slot of the String kind
    bool hasExtended = false;        ///< a slot of the Extended kind
    /// Parts that run on the node tree (and locals kept in their nodes): the nodes then hold
    /// values during a call, so a call keeps and restores them as the tree's frame does.
    bool usesNodes = false;
    /// The nodes of built-in routines that calls use in place of their own (freed with their
    /// statement's tree while the program compiled): one a routine, made for the form.
    std::vector<std::unique_ptr<TraValue>> routines;
    /// Before a part runs on the tree: the frame's values into the program's nodes.
    void syncIn(const slot::Val* f) const {
        for (size_t i = 0; i < kinds.size(); ++i)
            slot::storeNode(nodes[i], slot::slotValue(f[i]));
    }
    /// After it: the nodes' values (which the part may have changed) back into the frame.
    void syncOut(slot::Val* f) const {
        for (size_t i = 0; i < kinds.size(); ++i)
            slot::convertInto(kinds[i], slot::readNode(nodes[i]), f[i]);
    }
    bool hasVarParams = false;       ///< a parameter declared var
    /// Only Integer and Boolean slots, every parameter an Integer value parameter, no parts
    /// on the tree: a call whose arguments are all Integers at hand takes invokeIntegers.
    bool integersOnly = false;
    /// invoke for an integersOnly program called from a running frame with every argument
    /// an Integer (aIntegers, one per parameter); the result as invoke gives it.
    bool invokeIntegers(TraOrvelProgramCallValue& aCall, slot::Val* aResult, const qint32* aIntegers,
                        qint32* aIntResult);

    /// Runs a call whose formals hold the arguments; a function's result into aResult, or
    /// (none) into the call's result value.
    /// aIntegers: the arguments' values when all of them are Integers the caller has at hand
    /// (also stored in the formals).
    /// aIntResult: where an Integer result goes (answering true) instead of aResult.
    bool invoke(TraOrvelProgramCallValue& aCall, slot::Val* aResult, const qint32* aIntegers = nullptr,
                qint32* aIntResult = nullptr);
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

namespace slot {

/// A call of a program of the code module.
struct ProgramCallE final : Expr {
    Val eval(Val* f) override {
        Val result;
        runCall(f, result, nullptr);
        return result;
    }
    bool evalInt(Val* f, qint32& aOut, LazyVal& aOther) override {
        if (integerArguments && integerCall(f, aOut))
            return true;
        Val& other = aOther.get();
        if (runCall(f, other, &aOut))
            return true;
        aOut = other.i;
        return other.k == K::Int;
    }
    /// The short way of a recursive Integer function: a callee of Integer value parameters
    /// and slots only (SlotProgram::integersOnly) that is running already, every argument an
    /// Integer now, an Integer result. False before anything ran (the arguments read so far
    /// are pure), when the general way must take the call.
    [[gnu::always_inline]] bool integerCall(Val* f, qint32& aOut) {
        TraProgram* program = call->ProgramObject();
        if (!program || program->ProgramType != TraTokenType::ttFunction)
            return false;
        SlotProgram* form = program->SlotForm();
        const size_t n = arguments.size();
        if (!form || !form->integersOnly || !form->active || form->paramSlots.size() != n || form->resultSlot < 0 ||
            form->kinds[size_t(form->resultSlot)] != K::Int || CallDepth() >= TraOrvelProgramCallValue::kMaxCallDepth)
            return false;
        qint32 integers[kInlineArguments];
        for (size_t i = 0; i < n; ++i)
            if (!arguments.pureInt(i, f, integers[i]))
                return false;
        for (size_t i = 0; i < n; ++i)  // (each formal an Integer node: integerArguments)
            static_cast<TraIntegerValue*>(call->Params(int(i))->Value())->SetValue(integers[i]);  // as the general way leaves them
        try {
            DepthGuard depth;
            form->invokeIntegers(*call, nullptr, integers, &aOut);  // gives the Integer result
            return true;
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    /// The most arguments of a call that takes the short way.
    static constexpr size_t kInlineArguments = 4;
    /// Runs the call; the result into aResult, or (true) into *aInt when the callee gives
    /// an Integer slot and aInt is given.
    bool runCall(Val* f, Val& result, qint32* aInt) {
        bool inForm = false;
        bool delivered = false;
        try {
            if (TraProgram* program = call->ProgramObject()) {
                if (CallDepth() >= TraOrvelProgramCallValue::kMaxCallDepth)
                    throw EScriptRunError(QStringLiteral("Too many nested calls (more than %1)")
                                              .arg(TraOrvelProgramCallValue::kMaxCallDepth));
                constexpr size_t kInline = 4;
                qint32 integers[kInline];
                const size_t n = arguments.size();
                bool allIntegers = n <= kInline;
                for (size_t i = 0; i < n; ++i) {
                    TraIntegerValue* integer = arguments.integerFormal(*call, i);
                    qint32 number = 0;
                    if (integer && arguments.pureInt(i, f, number)) {
                        integer->SetValue(number);
                        if (i < kInline)
                            integers[i] = number;
                        continue;
                    }
                    allIntegers = false;
                    const Val v = arguments.eval(i, f);
                    if (integer && v.k == K::Int)
                        integer->SetValue(v.i);
                    else
                        storeNode(call->Params(int(i))->Value(), v);
                }
                DepthGuard depth;
                SlotProgram* form = program->SlotForm();
                if (form && form->integersOnly && allIntegers && form->active &&
                    n == form->paramSlots.size()) {
                    // The short way: Integers only, from a running frame of the same program.
                    delivered = form->invokeIntegers(*call, &result, integers,
                                                     program->ProgramType == TraTokenType::ttFunction ? aInt : nullptr);
                    inForm = true;
                } else if (form) {
                    delivered = form->invoke(*call, &result, allIntegers ? integers : nullptr,
                                             program->ProgramType == TraTokenType::ttFunction ? aInt : nullptr);
                    inForm = true;
                } else {
                    ThrowAwayScope scope;
                    call->RunWithFormals();
                }
            }
            if (arguments.anyBack())
                writeBack(f, *call, arguments);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
        if (delivered)
            return true;
        TraProgram* program = call->ProgramObject();
        if (!program || program->ProgramType != TraTokenType::ttFunction) {
            result = Val{};
        } else if (!inForm) {
            TraValue* value = call->ResultValue() ? call->ResultValue()->Evaluate() : nullptr;
            result = value ? readNode(value) : Val{};
        }
        return false;
    }
    bool callsScripts() const override { return true; }
    TraOrvelProgramCallValue* call = nullptr;  ///< its own node, or one the form keeps for the program's calls
    CallArguments arguments;
    int line = 0;         ///< of the call
    quint16 column = 0;   ///< (see columnFits)
    /// Every argument goes into an Integer formal, and there are at most kInlineArguments.
    bool integerArguments = false;
};
static_assert(sizeof(ProgramCallE) == 32);

/// A call of a built-in routine: the arguments go into its formals, it computes, var
/// parameters go back, the result is read from its result value.
struct BuiltInCallE final : Expr {
    Val eval(Val* f) override {
        try {
            for (size_t i = 0; i < arguments.size(); ++i) {
                const Val v = arguments.eval(i, f);
                storeNode(function->Params(int(i))->Value(), v);
            }
            function->ExecuteFunction();
            if (arguments.anyBack())
                writeBack(f, *function, arguments);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
        TraValue* value = function->ResultValue() ? function->ResultValue()->Evaluate() : nullptr;
        return value ? readNode(value) : Val{};
    }
    bool callsScripts() const override {
        for (size_t i = 0; i < arguments.size(); ++i)
            if (arguments.callsScripts(i))
                return true;
        return false;
    }
    TraSystemFunction* function = nullptr;
    CallArguments arguments;
    int line = 0, column = 0;  ///< of the call (the routine's node may serve several)
};

/// IntToStr: the argument into its Integer formal (as the call passes it), its decimal text.
struct IntToStrE final : Expr {
    Val eval(Val* f) override {
        try {
            const Val v = argument->eval(f);
            auto* formal = static_cast<TraIntegerValue*>(function->Params(0)->Value());
            if (v.k == K::Int)
                formal->SetValue(v.i);
            else
                storeNode(formal, v);
            return Val::Str(QString::number(formal->Value()));
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool callsScripts() const override { return argument->callsScripts(); }
    TraSystemFunction* function = nullptr;
    ExprPtr argument;
    int line = 0, column = 0;  ///< of the call (the routine's node may serve several)
};

/// Length: the length of a String argument, read where it lies (no formal holds it: the
/// routine's value parameter is seen by nothing else); another kind goes into the String
/// formal as the call passes it, converted.
struct LengthE final : Expr {
    Val eval(Val* f) override {
        qint32 length = 0;
        LazyVal unused;
        evalInt(f, length, unused);
        return Val::Int(length);
    }
    bool evalInt(Val* f, qint32& aOut, LazyVal&) override {
        try {
            LazyVal held;
            const QString* text = argument->evalStr(f, held);
            if (!text) {
                auto* formal = static_cast<TraStringValue*>(function->Params(0)->Value());
                storeNode(formal, held.get());
                text = &formal->Value();
            }
            aOut = lengthOf(*text);
            return true;
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    static qint32 lengthOf(const QString& aText) {
        const qsizetype size = aText.size();
        return size <= std::numeric_limits<qint32>::max() ? qint32(size) : ToInteger(static_cast<long double>(size));
    }
    bool callsScripts() const override { return argument->callsScripts(); }
    TraSystemFunction* function = nullptr;
    ExprPtr argument;
    int line = 0, column = 0;  ///< of the call (the routine's node may serve several)
};

/// Pos, Copy, UpperCase and LowerCase over arguments of their formals' kinds (Strings and
/// Integers): computed as the routine computes it, without passing the arguments through the
/// formals and the result through the result node; a String argument is read where it lies
/// when the arguments after it have no effects. An argument of another kind sends the call
/// through the formals as the call passes them (converted). No argument runs a script.
struct StringRoutineE final : Expr {
    enum class Fn : unsigned char { Pos, Copy, UpperCase, LowerCase };
    static constexpr size_t kMost = 3;
    Val eval(Val* f) override {
        try {
            const size_t n = count;
            LazyVal held[kMost];
            const QString* texts[kMost] = {};
            qint32 numbers[kMost] = {};
            bool fits = true;
            for (size_t i = 0; i < n; ++i) {
                if (strings[i]) {
                    if (inPlace[i]) {
                        texts[i] = arguments[i]->evalStr(f, held[i]);
                    } else {
                        Val& v = held[i].get();
                        v = arguments[i]->eval(f);
                        texts[i] = v.k == K::Str ? &v.s : nullptr;
                    }
                    fits = fits && texts[i];
                } else if (!arguments[i]->evalInt(f, numbers[i], held[i])) {
                    fits = false;
                }
            }
            if (fits) {
                switch (fn) {
                case Fn::Pos:
                    return Val::Int(PosOfText(*texts[0], *texts[1]));
                case Fn::Copy:
                    return Val::Str(CopyOfText(*texts[0], numbers[1], numbers[2]));
                case Fn::UpperCase:
                    return Val::Str(UpperCaseText(*texts[0]));
                case Fn::LowerCase:
                    return Val::Str(LowerCaseText(*texts[0]));
                }
            }
            // Through the formals, converted as the call passes its arguments.
            for (size_t i = 0; i < n; ++i) {
                TraValue* formal = function->Params(int(i))->Value();
                if (strings[i] && texts[i])
                    storeNode(formal, Val::Str(*texts[i]));
                else if (!strings[i] && !held[i].live())
                    storeNode(formal, Val::Int(numbers[i]));
                else
                    storeNode(formal, held[i].get());
            }
            function->ExecuteFunction();
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
        TraValue* value = function->ResultValue() ? function->ResultValue()->Evaluate() : nullptr;
        return value ? readNode(value) : Val{};
    }
    TraSystemFunction* function = nullptr;
    ExprPtr arguments[kMost];  ///< the first count of them
    int line = 0, column = 0;  ///< of the call (the routine's node may serve several)
    bool strings[kMost] = {};  ///< the formal is a String (else an Integer)
    bool inPlace[kMost] = {};  ///< a String read where it lies (the arguments after it are pure)
    quint8 count = 0;
    Fn fn = Fn::Pos;
};

/// A built-in routine of one Extended parameter giving an Extended (Sqrt, Frac, Int, Sin,
/// Cos, Exp, Ln, ArcTan, Sqr, Tan): computed as the routine computes it, without passing the
/// argument through its formal and the result through its result node. An argument of
/// another kind than a number goes through the formal as the call passes it.
struct OneNumberE final : Expr {
    enum class Fn : unsigned char { Sqrt, Frac, Int, Sin, Cos, Exp, Ln, ArcTan, Sqr, Tan };
    /// The routine's value; false where the routine fails (Sqrt of a negative number, Ln of
    /// one not above zero).
    static bool apply(Fn aFn, long double x, long double& aOut) {
        switch (aFn) {
        case Fn::Sqrt:
            if (x < 0)
                return false;
            aOut = std::sqrt(x);
            return true;
        case Fn::Frac:
            aOut = x - std::trunc(x);
            return true;
        case Fn::Int:
            aOut = std::trunc(x);
            return true;
        case Fn::Sin:
            aOut = std::sin(x);
            return true;
        case Fn::Cos:
            aOut = std::cos(x);
            return true;
        case Fn::Exp:
            aOut = std::exp(x);
            return true;
        case Fn::Ln:
            if (x <= 0)
                return false;
            aOut = std::log(x);
            return true;
        case Fn::ArcTan:
            aOut = std::atan(x);
            return true;
        case Fn::Sqr:
            aOut = x * x;
            return true;
        case Fn::Tan:
            aOut = std::tan(x);
            return true;
        }
        return false;
    }
    Val eval(Val* f) override {
        try {
            const Val v = argument->eval(f);
            if (v.k == K::Int || v.k == K::Ext) {
                long double r = 0;
                if (!apply(fn, v.k == K::Int ? static_cast<long double>(v.i) : v.x, r))
                    fail("Invalid floating point operation");
                return Val::Ext(r);
            }
            storeNode(function->Params(0)->Value(), v);
            function->ExecuteFunction();
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
        TraValue* value = function->ResultValue() ? function->ResultValue()->Evaluate() : nullptr;
        return value ? readNode(value) : Val{};
    }
    long double num(Val* f) override {
        if (!pure)
            return kNoNumber;
        const long double x = argument->num(f);
        long double r = 0;
        if (std::isnan(x) || !apply(fn, x, r))
            return kNoNumber;
        return r;
    }
    bool isPure() const override { return pure; }
    bool callsScripts() const override { return argument->callsScripts(); }
    TraSystemFunction* function = nullptr;
    ExprPtr argument;
    int line = 0, column = 0;  ///< of the call (the routine's node may serve several)
    Fn fn = Fn::Sqrt;
    bool pure = false;  ///< the argument is pure (the routine itself has no effects)
};

/// A part of an expression that the form does not cover, run on the node tree: the frame's
/// values go into the program's nodes first and come back afterwards. Only parts whose
/// value is of a covered kind (Integer, Extended, String, Boolean) are run this way.
struct TreeE final : Expr {
    Val eval(Val* f) override {
        form->syncIn(f);
        Val v;
        {
            ThrowAwayScope scope;
            TraValue* value = node->Execute();
            if (value)
                value = value->Evaluate();
            v = readNode(value);
        }
        form->syncOut(f);
        return v;
    }
    bool callsScripts() const override { return true; }
    TraValue* node = nullptr;
    const SlotProgram* form = nullptr;
};

/// A member node run as on the tree with its formals already filled (its argument trees not
/// run), and its value read.
inline Val readMemberWithFormals(TraPropertyValue* aMember) {
    struct Passed {
        TraPropertyValue* member;
        ~Passed() { member->ArgumentsPassed = false; }
    } passed{aMember};
    aMember->ArgumentsPassed = true;
    ThrowAwayScope scope;
    TraValue* value = aMember->Execute();
    if (value)
        value = value->Evaluate();
    return readNode(value);
}

/// A member of an object read or called with its arguments evaluated in the frame: the object
/// is a local kept in its node, a global or a named report object (no slot in reach), no
/// formal is a var parameter and no argument runs a script, so no values pass through the
/// program's nodes. The member node runs as on the tree with its formals already filled.
///
/// A string list's item (L[I], L.Strings[I]), Count and a TStringList's Sorted are read from
/// the list itself while the object's class is answered by the string lists' own adapters
/// (checked once per class and adapter registry): what their CallMethod and GetPropValue
/// give, written into the member's result node as they write it. Any other object, an index
/// that is not an Integer or lies outside the list (the adapter's failure) takes the member
/// node as above.
struct MemberE : Expr {
    enum class ListRead : unsigned char { None, Item, Count, Sorted };
    Val eval(Val* f) override {
        if (listRead != ListRead::None)
            return readList(f);
        // The tree passes the arguments only to a member of an object: without one they do
        // not run.
        if (!literalArguments && !ownerObject())
            return general();
        for (size_t i = 0; i < arguments.size(); ++i)
            storeNode(member->Params(int(i))->Value(), arguments[i]->eval(f));
        return general();
    }
    QObject* ownerObject() {
        // A variable's object node holding its object (no name to look up): read at once.
        if (variable)
            if (TraValue* node = variable->Value(); node && typeid(*node) == typeid(TraClassValue)) {
                auto* holder = static_cast<TraClassValue*>(node);
                if (holder->ObjectName().isEmpty())
                    return holder->TraClassValue::GetObject();
            }
        try {
            return member->GetOwnerObject();
        } catch (EScriptRunError& e) {
            annotate(e, member->LineNo, member->CharPos);
            throw;
        }
    }
    /// The member node run with its formals filled.
    Val general() {
        return readMemberWithFormals(member);
    }
    Val readList(Val* f) {
        // The object first: the tree runs the index only for a member of an object.
        QObject* object = ownerObject();
        if (!object)
            return general();
        Val index;
        if (listRead == ListRead::Item) {
            index = arguments[0]->eval(f);
            if (!arguments[0]->isPure())
                object = ownerObject();  // (the index may have changed what the owner holds)
        }
        if (object && listAdapterFits(object)) {
            auto* list = static_cast<TStrings*>(object);
            TraValue* result = member->ResultValue();
            switch (listRead) {
            case ListRead::Item:
                if (index.k == K::Int && index.i >= 0 && index.i < list->Count()) {
                    const QString& line = list->Lines().at(index.i);
                    static_cast<TraStringValue*>(result)->SetValue(line);
                    return Val::Str(line);
                }
                break;
            case ListRead::Count: {
                const qint32 count = list->Count();
                static_cast<TraIntegerValue*>(result)->SetValue(count);
                return Val::Int(count);
            }
            case ListRead::Sorted: {
                const bool sorted = static_cast<TStringList*>(list)->Sorted();
                static_cast<TraBooleanValue*>(result)->SetValue(sorted);
                return Val::Bool(sorted);
            }
            case ListRead::None:
                break;
            }
        }
        if (listRead == ListRead::Item)
            storeNode(member->Params(0)->Value(), index);
        return general();
    }
    /// Whether the object's class is answered by the string lists' adapters (a TStringList's
    /// for Sorted) while the adapter registry is the one checked last.
    bool listAdapterFits(QObject* aObject) {
        const QMetaObject* cls = aObject->metaObject();
        const quint64 generation = raRTTIRegistryGeneration();
        if (cls == listClass && generation == listGeneration)
            return true;
        const TraRTTI* rtti = raGetRTTI(cls);
        bool fits = false;
        if (rtti && typeid(*rtti) == typeid(TraTStringListRTTI))
            fits = qobject_cast<TStringList*>(aObject) != nullptr;
        else if (rtti && typeid(*rtti) == typeid(TraTStringsRTTI) && listRead != ListRead::Sorted)
            fits = qobject_cast<TStrings*>(aObject) != nullptr;
        if (fits) {
            listClass = cls;
            listGeneration = generation;
        }
        return fits;
    }
    TraPropertyValue* member = nullptr;
    TraVariableValue* variable = nullptr;  ///< the variable the object comes from, when it is one
    std::vector<ExprPtr> arguments;
    bool literalArguments = true;  ///< none, or only literals (which may run whatever the object)
    ListRead listRead = ListRead::None;
    const QMetaObject* listClass = nullptr;  ///< the class last found to fit, for listGeneration
    quint64 listGeneration = 0;
};

/// An item of a string list held by a variable of its own node whose class is a string
/// list's (L[I], L.Strings[I]; a local object, a global): the line is read in place from the
/// list, which the variable's node holds, without asking the adapters for the member (the
/// object's class is checked when the list is first met, and again when the adapter registry
/// changed). What the member's result node holds for a later read that finds no object (the
/// last line read) is written only when needed: the list tells this read before its lines
/// change or it goes (TStringsReader), and the read then copies the line it took. An index
/// that is not an Integer or lies outside the list, no object, or an object of another class
/// take the member node as MemberE does (the adapter's "List index out of bounds" at the
/// member's place).
///
/// In a program built as it compiles, the item reads of one member of one variable share one
/// member node (see Builder::sharedMember): each read then keeps what its own node would
/// hold (its last line, in last) and gives it to the shared node, with its own place, before
/// it reads through the node, taking back what the node holds afterwards. The index is
/// evaluated before the node is touched, so a read inside the index (of the same node) runs
/// to its end first.
struct ListItemE final : Expr, TStringsReader {
    ListItemE() = default;
    ListItemE(const ListItemE&) = delete;
    ListItemE& operator=(const ListItemE&) = delete;
    ~ListItemE() override { settle(); }
    Val eval(Val* f) override {
        LazyVal other;
        if (const QString* line = evalStr(f, other))
            return Val::Str(*line);
        return other.take();
    }
    const QString* evalStr(Val* f, LazyVal& aOther) override {
        // The object first, then the index, as the tree reads them (the index runs only for
        // a member of an object).
        const TStrings* list = currentList();
        qint32 at = 0;
        if (list && indexPure && index->pureInt(f, at) && at >= 0 && at < list->Count()) {
            pendingIndex = at;
            return &list->Lines().at(at);
        }
        return evalStrGeneral(f, aOther, list);
    }
    /// evalStr beyond a pure Integer index inside the list (out of line: the common way keeps
    /// a small frame).
    [[gnu::noinline]] const QString* evalStrGeneral(Val* f, LazyVal& aOther, const TStrings* list) {
        if (!list && !ownerObject()) {
            settle();
            Val& v = aOther.get();
            v = readThroughMember(nullptr);
            return v.k == K::Str ? &v.s : nullptr;
        }
        qint32 at = 0;
        LazyVal otherIndex;
        const bool integer = index->evalInt(f, at, otherIndex);
        if (list && !indexPure)
            list = currentList();  // (the index may have changed the list or the variable)
        if (integer && list && at >= 0 && at < list->Count()) {
            pendingIndex = at;
            return &list->Lines().at(at);
        }
        // The member node's way, its result node first brought up to date.
        settle();
        const Val indexValue = integer ? Val::Int(at) : otherIndex.take();
        Val& v = aOther.get();
        v = readThroughMember(&indexValue);
        return v.k == K::Str ? &v.s : nullptr;
    }
    QObject* ownerObject() {
        try {
            return member->GetOwnerObject();
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    /// The list the variable holds, when it is one this read takes (registered with it as a
    /// reader); null otherwise.
    [[gnu::always_inline]] const TStrings* currentList() {
        TraValue* node = variable->Value();
        // (The type's own record first: one comparison of addresses, without a call.)
        if (!node || (&typeid(*node) != &typeid(TraClassValue) && typeid(*node) != typeid(TraClassValue)))
            return nullptr;
        QObject* object = static_cast<TraClassValue*>(node)->TraClassValue::GetObject();
        static const quint64* const generation = raRTTIRegistryGenerationPlace();
        if (object && object == pending && listGeneration == *generation)
            return pending;
        return meet(object);
    }
    /// A list met anew: checked, and this read moved over to it.
    [[gnu::noinline]] const TStrings* meet(QObject* aObject) {
        settle();
        if (!aObject)
            return nullptr;
        const TraRTTI* rtti = raGetRTTI(aObject->metaObject());
        const bool fits = rtti && (typeid(*rtti) == typeid(TraTStringListRTTI) || typeid(*rtti) == typeid(TraTStringsRTTI)) &&
                          qobject_cast<TStrings*>(aObject);
        if (!fits)
            return nullptr;
        pending = static_cast<TStrings*>(aObject);
        listGeneration = raRTTIRegistryGeneration();
        pendingIndex = -1;
        pending->AddReader(this);
        return pending;
    }
    /// The list tells before its lines change or it goes: the result node gets the line
    /// read last, as the member's read would have left it.
    void SettleRead(const TStrings& aList) override {
        if (pendingIndex >= 0 && pendingIndex < aList.Count()) {
            if (shared)
                last = aList.Lines().at(pendingIndex);
            else
                static_cast<TraStringValue*>(member->ResultValue())->SetValue(aList.Lines().at(pendingIndex));
        }
        pending = nullptr;
        pendingIndex = -1;
    }
    /// Brings the result node up to date and leaves the list.
    void settle() {
        if (!pending)
            return;
        TStrings* list = pending;
        list->RemoveReader(this);
        SettleRead(*list);
    }
    /// The member node's read with the index passed to its formal (none: not passed).
    Val readThroughMember(const Val* aIndex) {
        if (!shared) {
            if (aIndex)
                storeNode(member->Params(0)->Value(), *aIndex);
            return readMemberWithFormals(member);
        }
        // A shared node: this read's own state and place first, and what the node holds after
        // the read (or its failure) back into this read's state.
        auto* result = static_cast<TraStringValue*>(member->ResultValue());
        member->LineNo = line;
        member->CharPos = column;
        result->SetValue(last);
        struct TakeBack {
            QString& into;
            const TraStringValue* from;
            ~TakeBack() { into = from->Value(); }
        } takeBack{last, result};
        if (aIndex)
            storeNode(member->Params(0)->Value(), *aIndex);
        return readMemberWithFormals(member);
    }
    bool callsScripts() const override { return index->callsScripts(); }
    TraPropertyValue* member = nullptr;    ///< the member node: the read's own, or shared
    TraVariableValue* variable = nullptr;  ///< the variable holding the list
    ExprPtr index;
    TStrings* pending = nullptr;  ///< the list this read is registered with (alive while set)
    qint32 pendingIndex = -1;     ///< the line read last from it
    bool indexPure = false;       ///< the index has no effects (it may then be evaluated again)
    bool shared = false;          ///< the member node serves other reads too
    quint64 listGeneration = 0;   ///< the adapter registry's generation when the list was checked
    QString last;                 ///< a shared node's read: what its own node would hold
    int line = 0, column = 0;     ///< the read's place
};

/// A value as a temporary node of the throw-away bin, of the class the tree's operators give
/// a value of its kind (none for no value).
inline TraValue* temporaryNode(const Val& aValue) {
    switch (aValue.k) {
    case K::Int:
        return MakeTemp<TraIntegerValue>(aValue.i);
    case K::Str:
        return MakeTemp<TraStringValue>(aValue.s);
    case K::Bool:
        return MakeTemp<TraBooleanValue>(aValue.b);
    case K::Ext:
        return MakeTemp<TraExtendedValue>(aValue.x);
    case K::None:
        break;
    }
    return nullptr;
}

/// Values of a member's arguments evaluated ahead of their formals: a few in place.
class AheadValues {
public:
    explicit AheadValues(size_t aCount) : m_count(aCount) {
        if (aCount > kInline)
            m_more = std::make_unique<Val[]>(aCount);
    }
    Val& operator[](size_t i) { return m_more ? m_more[i] : m_inline[i]; }
    size_t size() const { return m_count; }

private:
    static constexpr size_t kInline = 4;
    Val m_inline[kInline];
    std::unique_ptr<Val[]> m_more;
    size_t m_count;
};

/// A member node with its formals filled from values evaluated ahead and marked passed (its
/// argument trees not run) while this stands; a node the form shares (aShared) first takes
/// the place of the call or write that runs through it (it places its own failures).
class PassedFormals {
public:
    PassedFormals(TraPropertyValue* aMember, AheadValues& aValues, bool aShared, int aLine, int aColumn)
        : m_member(aMember) {
        if (aShared) {
            aMember->LineNo = aLine;
            aMember->CharPos = aColumn;
        }
        for (size_t i = 0; i < aValues.size(); ++i)
            storeNode(aMember->Params(int(i))->Value(), aValues[i]);
        aMember->ArgumentsPassed = true;
    }
    PassedFormals(const PassedFormals&) = delete;
    PassedFormals& operator=(const PassedFormals&) = delete;
    ~PassedFormals() { m_member->ArgumentsPassed = false; }

private:
    TraPropertyValue* m_member;
};

/// A method of an object called as a statement (L.Insert(0, S), L.Clear, a procedure of a
/// report object): the arguments evaluated in the frame, as MemberE does, then the member
/// node run with its formals filled; no value read. Without an object the arguments do not
/// run (the tree passes them only to a member of an object). With a node the form shares
/// (`shared`), all arguments are evaluated before any formal is filled, and the node takes
/// this call's place first (it places its own failures).
struct MemberCallS final : Stmt {
    void run(Val* f) override {
        try {
            const bool object = call->literalArguments || call->ownerObject();
            AheadValues values(object ? call->arguments.size() : 0);
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = call->arguments[i]->eval(f);
            const PassedFormals passed(call->member, values, shared, line, column);
            ThrowAwayScope scope;
            call->member->Execute();
        } catch (EScriptRunError& e) {
            annotate(e, statementLine, statementColumn);
            throw;
        }
    }
    std::unique_ptr<MemberE> call;  ///< the member, its object's variable and its arguments
    int line = 0, column = 0;       ///< the member's place
    int statementLine = 0, statementColumn = 0;
    bool shared = false;
};

/// A member written (L[I] := S, L.Sorted := B, Label1.Caption := S): the source evaluated in
/// the frame (no value: nothing written), then the member node's own assignment from a
/// temporary node of the value, as the tree's assignment does it (the object, the conversion
/// into the property's kind, the write; nothing without an object). The index arguments of
/// an indexed write are evaluated in the frame before the node is touched: the form takes
/// only indexes without effects that cannot fail, whose values are then the same as when the
/// tree evaluates them inside the write (and which no one sees evaluated when nothing is
/// written). A node the form shares takes this write's place first.
struct MemberWriteS final : Stmt {
    void run(Val* f) override {
        try {
            const Val value = source->eval(f);
            if (value.k == K::None)
                return;
            AheadValues values(indexes.size());
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = indexes[i]->eval(f);
            ThrowAwayScope scope;
            TraValue* from = temporaryNode(value);
            const PassedFormals passed(member, values, shared, memberLine, memberColumn);
            member->AssignValue(from);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    TraPropertyValue* member = nullptr;
    ExprPtr source;
    std::vector<ExprPtr> indexes;
    int line = 0, column = 0;              ///< the assignment's place
    int memberLine = 0, memberColumn = 0;  ///< the member's
    bool shared = false;
};

/// V := V <op> X for a Variant V kept in its node (an event handler's var Value): X runs on
/// the tree, then V's own operator and assignment, as the tree's expressions do them in the
/// same order (X, then V read, the operator, the assignment), failures placed where the
/// tree places them.
struct VariantOperationS final : Stmt {
    void run(Val* f) override {
        form->syncIn(f);
        {
            ThrowAwayScope scope;
            TraValue* result = nullptr;
            TraVariantValue* total = nullptr;
            qint32 sum = 0;
            try {
                TraValue* right = operand->Execute();
                if (TraValue* left = variable->Execute()) {
                    total = integerTotal(left, right, sum);
                    if (!total)
                        result = left->Operate(right, op);
                }
            } catch (EScriptRunError& e) {
                annotate(e, operationLine, operationColumn);
                annotate(e, line, column);
                throw;
            }
            if (total || result) {
                try {
                    if (total)
                        total->SetInteger(sum);
                    else
                        variable->AssignValue(result);
                } catch (EScriptRunError& e) {
                    annotate(e, line, column);
                    throw;
                }
            }
        }
        form->syncOut(f);
    }
    /// An Integer variant and an Integer (a running total plus a length) whose + - or *
    /// stays in 32 bits: the variant's operator gives an Integer variant and the assignment
    /// writes it in place, telling the partners; done here without the variant between.
    /// The variant to write aSum into, or null for the general way.
    TraVariantValue* integerTotal(TraValue* aLeft, TraValue* aRight, qint32& aSum) const {
        if (op != TraTokenType::ttPlus && op != TraTokenType::ttMinus && op != TraTokenType::ttStar)
            return nullptr;
        if (!aRight || typeid(*aRight) != typeid(TraIntegerValue) || typeid(*aLeft) != typeid(TraVariantValue) ||
            variable->IsReadOnly || variable->Value() != aLeft)
            return nullptr;
        auto* total = static_cast<TraVariantValue*>(aLeft);
        if (total->Value().metaType().id() != QMetaType::Int)
            return nullptr;
        const std::optional<qint64> done = IntegerArithmetic(*static_cast<const qint32*>(total->Value().constData()),
                                                             static_cast<TraIntegerValue*>(aRight)->Value(), op);
        if (!done || *done < std::numeric_limits<qint32>::min() || *done > std::numeric_limits<qint32>::max())
            return nullptr;
        aSum = qint32(*done);
        return total;
    }

    TraVariableValue* variable = nullptr;
    TraValue* operand = nullptr;  ///< X, as the operator's expression holds it
    TraTokenType op = TraTokenType::ttUnknown;
    int operationLine = 0, operationColumn = 0;  ///< of the operator's expression
    int line = 0, column = 0;                    ///< of the assignment
    const SlotProgram* form = nullptr;
};

/// A case statement: the selector and the labels run on the node tree, arm by arm as the
/// tree runs them (the selector anew for every label), the frame's values in the program's
/// nodes meanwhile; the statements of the arm that matched run in the form.
struct CaseS final : Stmt {
    void run(Val* f) override {
        form->syncIn(f);
        const Stmts* chosen = nullptr;
        bool answered = false;
        for (size_t i = 0; i < arms.size() && !answered; ++i) {
            ThrowAwayScope scope;
            const TraCaseStatement::Arm arm = arms[i]->MatchArm(head);
            answered = arm != TraCaseStatement::Arm::NoMatch;
            if (arm == TraCaseStatement::Arm::Matched)
                chosen = bodies[i].get();
        }
        form->syncOut(f);
        if (chosen)
            chosen->runAll(f);
        else if (!answered)
            otherwise.runAll(f);
    }
    TraCaseStatement* head = nullptr;        ///< the first node (the selector)
    std::vector<TraCaseStatement*> arms;     ///< the chain's nodes, in order (their labels)
    std::vector<std::unique_ptr<Stmts>> bodies;  ///< per arm, its statements
    Stmts otherwise;  ///< a last else branch that is no arm (none: nothing)
    const SlotProgram* form = nullptr;
};

/// A label of a case statement the form matches itself: an Integer, a value of another
/// covered kind (in NativeCaseS::values), a range of numbers (the bounds and the selector's
/// value as the tree's subrange reads them: Integers, Char codes, one-character Strings,
/// ordinals, a Boolean's among them), or else.
struct CaseLabel {
    enum class Kind : quint8 { Int, Value, Range, Else };
    qint64 low = 0;   ///< an Integer label's value; a range's lower bound
    qint64 high = 0;  ///< a range's upper bound
    quint32 value = 0;  ///< a Value label's place in NativeCaseS::values
    Kind kind = Kind::Int;
    bool bounded = true;  ///< a range whose bounds are both numbers (else it matches nothing)
};

/// A case statement whose selector and labels the form runs itself, in the order and as
/// often as the tree does: for every arm the selector once (no value: the statement ends, no
/// arm run), then anew for each label but a last else, each label compared as the tree's
/// label compares itself with the selector's value; the first arm that matched runs. A
/// selector without effects that cannot fail is run once (every run would give the same).
struct NativeCaseS final : Stmt {
    struct Arm {
        Stmts body;
        quint32 firstLabel = 0;
        quint32 labelCount = 0;
    };
    void run(Val* f) override {
        Val once;
        if (pureSelector)
            once = selector->eval(f);
        const auto select = [&]() -> Val { return pureSelector ? once : selector->eval(f); };
        for (const Arm* arm = arms.get(), *end = arm + armCount; arm != end; ++arm) {
            if (select().k == K::None || arm->labelCount == 0)
                return;  // no selector value, or an arm without labels: the statement ends
            bool matched = false;
            for (quint32 i = 0; i < arm->labelCount && !matched; ++i) {
                const CaseLabel& label = labels[arm->firstLabel + i];
                if (label.kind == CaseLabel::Kind::Else) {
                    matched = true;
                    break;
                }
                const Val value = select();
                if (value.k != K::None)
                    matched = matches(label, value);
            }
            if (matched) {
                arm->body.runAll(f);
                return;
            }
        }
        otherwise.runAll(f);
    }
    bool matches(const CaseLabel& aLabel, const Val& aValue) const {
        switch (aLabel.kind) {
        case CaseLabel::Kind::Int:
            if (aValue.k == K::Int)
                return aValue.i == aLabel.low;
            return isTrueValue(compare(Val::Int(qint32(aLabel.low)), aValue, TraTokenType::ttEqual));
        case CaseLabel::Kind::Value:
            return isTrueValue(compare(values[aLabel.value], aValue, TraTokenType::ttEqual));
        case CaseLabel::Kind::Range: {
            if (!aLabel.bounded)
                return false;
            std::optional<qint64> number;
            if (aValue.k == K::Int)
                number = aValue.i;
            else if (aValue.k == K::Str)
                number = reading::textRangeNumber(aValue.s);
            else if (aValue.k == K::Bool)
                number = aValue.b ? 1 : 0;  // a Boolean's ordinal
            return number && *number >= aLabel.low && *number <= aLabel.high;
        }
        case CaseLabel::Kind::Else:
            return true;
        }
        return false;
    }
    static bool isTrueValue(const Val& aValue) { return aValue.k == K::Bool && aValue.b; }
    ExprPtr selector;
    bool pureSelector = false;
    quint32 armCount = 0;
    std::unique_ptr<Arm[]> arms;
    std::vector<CaseLabel> labels;  ///< every arm's, in order
    std::vector<Val> values;        ///< the Value labels' values
    Stmts otherwise;                ///< a last else branch that is no arm (none: nothing)
};

/// A statement that the form does not cover (a member's assignment, a method call, an
/// assignment to a local kept in its node), run on the node tree.
struct TreeS final : Stmt {
    void run(Val* f) override {
        form->syncIn(f);
        {
            ThrowAwayScope scope;
            statement->Execute();
        }
        form->syncOut(f);
    }
    TraStatement* statement = nullptr;
    const SlotProgram* form = nullptr;
};

}  // namespace slot
}  // namespace script
