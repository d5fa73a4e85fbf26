#pragma once

// The expression evaluators of the slot form: the bases of evaluators and statements, literals,
// slots, nodes, and the operators with their typed ways (see slot_form.h).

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

/// An allocator from the node pool, for the small vectors evaluators keep (a member read's
/// arguments: one pointer in 8 bytes, where the general heap takes 32).
template <class T>
struct PoolAllocator {
    using value_type = T;
    using is_always_equal = std::true_type;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t aCount) { return static_cast<T*>(script::PoolAllocate(aCount * sizeof(T))); }
    void deallocate(T* aRoom, std::size_t aCount) noexcept { script::PoolFree(aRoom, aCount * sizeof(T)); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept {
        return true;
    }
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
    /// Evaluates once (effects and failures as eval): true with the truth value when the value
    /// is a Boolean, false with the value in aOther otherwise (no value: a write of it writes
    /// nothing). Comparisons give their answer without a Val (`A.Visible := I mod 3 <> 0`).
    virtual bool evalBool(Val* f, bool& aOut, LazyVal& aOther) {
        Val& v = aOther.get();
        v = eval(f);
        aOut = v.b;
        return v.k == K::Bool;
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
    /// Evaluates once (effects and failures as eval): the number, with aNumber true, when the
    /// value is an Extended (a number of any width); else aNumber false and the value in
    /// aOther. Calls of number functions give their number without a Val. (The number is
    /// answered, not stored: it passes on in a register.)
    virtual long double evalNum(Val* f, bool& aNumber, LazyVal& aOther) {
        Val& other = aOther.get();
        other = eval(f);
        aNumber = other.k == K::Ext;
        return aNumber ? other.x : 0;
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
    /// Whether this reads a number member (its evalNum always answers a number).
    virtual bool readsNumberMember() const { return false; }
    /// Whether evaluating may run a script program or a part on the tree (which can change
    /// variables other than the frame's).
    virtual bool callsScripts() const { return false; }
    /// Passes the value into a call's formal node: as the call passes a value (converted
    /// into the formal's kind). A value handed on as a node (a Char, a Variant) is given to
    /// the formal as the tree gives it (see NodePassE).
    virtual void pass(Val* f, TraValue* aFormal) { storeNode(aFormal, eval(f)); }
    /// Whether pass gives the formal a node rather than a value.
    virtual bool passesNode() const { return false; }
    /// For a Char without effects that cannot fail (a Char's slot or a Char literal given to
    /// a Char formal): true with its code; false otherwise (the caller then passes it).
    virtual bool pureChar(Val*, char32_t&) { return false; }
    /// For a date without effects that cannot fail: its day number as a date node would hold
    /// it (a double); NaN when there is none now (the caller then passes it).
    virtual long double pureDays(Val*);
    /// For one that passes a node: the node pass would give the formal, in the caller's
    /// throw-away scope (null: nothing given).
    virtual TraValue* passedNode(Val*) { return nullptr; }
};
using ExprPtr = std::unique_ptr<Expr>;

/// An evaluator giving a value node: a variable's own node, or a temporary in the throw-away
/// bin (valid until the scope of the statement or expression that asked ends); null for no
/// value (an operand that did not fit an operator).
struct NodeValueE {
    virtual ~NodeValueE() = default;
    static void* operator new(std::size_t aSize) { return script::PoolAllocate(aSize); }
    static void operator delete(void* aRoom, std::size_t aSize) noexcept { script::PoolFree(aRoom, aSize); }
    virtual TraValue* value(Val* f) = 0;
    /// As Expr::callsScripts.
    virtual bool callsScripts() const { return false; }
    /// As Expr::pureChar.
    virtual bool pureChar(Val*, char32_t&) { return false; }
};
using NodeValuePtr = std::unique_ptr<NodeValueE>;

inline long double Expr::pureDays(Val*) {
    return kNoNumber;
}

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
    Stmts(Stmts&& aOther) noexcept { *this = std::move(aOther); }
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

/// The column an operator, an assignment or a call of a program keeps in 16 bits when its
/// place lies past them (a machine-written handler on one very long line): such an evaluator
/// is built without a place (line 0, this column), so that a failure leaves it unplaced, and
/// a wrapper around it holds the place and gives it the failure (see Builder::wide). Nested
/// ones each have their own.
constexpr quint16 kWideColumn = std::numeric_limits<quint16>::max();

/// Whether a place's column fits the 16 bits that operators, assignments and calls of
/// programs keep it in (kWideColumn itself is the mark of a place held outside).
inline bool columnFits(int aColumn) {
    return aColumn >= 0 && aColumn < kWideColumn;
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
                Val l = leafVal(left, leftLeaf, f);
                return apply(std::move(l), r);
            }
            // The right operand is a variable: the node tree reads it when the operator
            // applies, after the left operand ran.
            Val l = leafVal(left, leftLeaf, f);
            const Val r = leafVal(right, rightLeaf, f);
            return apply(std::move(l), r);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    /// evalNum of an operand: 1 an Integer (its value in aOut, exact), 2 an Extended, 0 any
    /// other value (in aOther).
    [[gnu::always_inline]] static int leafEvalNum(const Operand& aOperand, Leaf aLeaf, Val* f, long double& aOut,
                                                  LazyVal& aOther) {
        if (aLeaf == Leaf::Slot) {
            const Val& v = f[aOperand.number];
            if (v.k == K::Int) {
                aOut = v.i;
                return 1;
            }
            if (v.k == K::Ext) {
                aOut = slotNumber(v);
                return 2;
            }
            aOther.get() = slotValue(v);
            return 0;
        }
        if (aLeaf == Leaf::IntConst) {
            aOut = aOperand.number;
            return 1;
        }
        if (aLeaf == Leaf::ExtConst) {
            aOut = static_cast<const ExtConstE*>(aOperand.expr)->value;
            return 2;
        }
        bool number = false;
        aOut = aOperand.expr->evalNum(f, number, aOther);
        if (number)
            return 2;
        if (aOther.live() && aOther.get().k == K::Int) {
            aOut = aOther.get().i;
            return 1;
        }
        return 0;
    }
    /// + - * of two numbers as an Extended without a Val (what numeric gives, whose Integer
    /// results, whole and in range, are the same number; a sum or product of two Integers is
    /// exact in an Extended): a number slot's assignment of a sum of calls
    /// (`T := T + Net(P, 0.05) + Tax(P, 7.5)`). The operands run in eval's order; any other
    /// operator or operand goes through apply.
    long double evalNum(Val* f, bool& aNumber, LazyVal& aOther) override {
        const TraTokenType o = op();
        if (relational || unary || (o != TraTokenType::ttPlus && o != TraTokenType::ttMinus && o != TraTokenType::ttStar))
            return Expr::evalNum(f, aNumber, aOther);
        if (pure) {
            // (Pure operands: the typed number when there is one now, `(I mod 40) * 1.00`; an
            // overflow or another kind evaluates them again below, as the general routine.)
            const long double x = num(f);
            if (std::isfinite(x)) [[likely]] {
                aNumber = true;
                return x;
            }
        }
        try {
            long double l = 0, r = 0;
            LazyVal lo, ro;
            int lk, rk;
            if (rightFirst) {
                rk = leafEvalNum(right, rightLeaf, f, r, ro);
                lk = leafEvalNum(left, leftLeaf, f, l, lo);
            } else {
                lk = leafEvalNum(left, leftLeaf, f, l, lo);
                rk = leafEvalNum(right, rightLeaf, f, r, ro);
            }
            if (lk && rk) {
                const long double x = o == TraTokenType::ttPlus ? l + r : o == TraTokenType::ttMinus ? l - r : l * r;
                if (std::isinf(x) || std::isnan(x))
                    fail("Floating point overflow");
                aNumber = true;
                return x;
            }
            const Val lv = lk == 1 ? Val::Int(qint32(l)) : lk == 2 ? Val::Ext(l) : lo.take();
            const Val rv = rk == 1 ? Val::Int(qint32(r)) : rk == 2 ? Val::Ext(r) : ro.take();
            Val& other = aOther.get();
            other = apply(lv, rv);
            aNumber = other.k == K::Ext;
            return aNumber ? other.x : 0;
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
            return applyInt(lInt, li, l, rInt, ri, r, aOut, aOther);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    /// evalInt's general routine over operands already evaluated (an Integer unboxed, any other
    /// value in its LazyVal): the value in aOther, true with it in aOut when it is an Integer.
    /// Out of line, so that the typed ways keep no registers for it; failures placed at the
    /// operator.
    [[gnu::noinline]] bool applyInt(bool lInt, qint32 l, LazyVal& lo, bool rInt, qint32 r, LazyVal& ro, qint32& aOut,
                                    LazyVal& aOther) const {
        try {
            const Val lv = lInt ? Val::Int(l) : lo.take();
            const Val rv = rInt ? Val::Int(r) : ro.take();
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
            // Two numbers compared as compare orders them, without a Val (a member read
            // against a number: `if A.Left > 100`); any other operands as compare takes them.
            long double l = 0, r = 0;
            LazyVal lo, ro;
            int lk, rk;
            if (rightFirst) {
                rk = leafEvalNum(right, rightLeaf, f, r, ro);
                lk = leafEvalNum(left, leftLeaf, f, l, lo);
            } else {
                lk = leafEvalNum(left, leftLeaf, f, l, lo);
                rk = leafEvalNum(right, rightLeaf, f, r, ro);
            }
            if (lk == 1 && rk == 1)
                return op() != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(qint32(l), qint32(r)), op());
            if (lk && rk)
                return op() != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(l, r), op());
            const Val lv = lk == 1 ? Val::Int(qint32(l)) : lk == 2 ? Val::Ext(l) : lo.take();
            const Val rv = rk == 1 ? Val::Int(qint32(r)) : rk == 2 ? Val::Ext(r) : ro.take();
            return isTrueResult(lv, rv);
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
    /// apply of a left value this may take: a String plus a String appended to it in place (a
    /// long chain of concatenations then copies its text once, not at every link).
    Val apply(Val&& l, const Val& r) const {
        if (l.k == K::Str && r.k == K::Str && !relational && op() == TraTokenType::ttPlus) {
            CheckStringGrowth(l.s.size(), r.s.size());
            l.s += r.s;
            return std::move(l);
        }
        return apply(static_cast<const Val&>(l), r);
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
    quint16 column = 0;  ///< (see kWideColumn)
    quint8 code = quint8(TraTokenType::ttUnknown);  ///< the operator (a TraTokenType)
    Leaf leftLeaf : 2 = Leaf::Other;
    Leaf rightLeaf : 2 = Leaf::Other;
    bool relational : 1 = false;
    bool rightFirst : 1 = true;
    bool pure : 1 = false;  ///< both operands pure
    bool unary : 1 = false;
};

/// l Op r for an operator settled when the form was built, in 32 bits: false (aOut untouched)
/// for a division by 0, a result outside 32 bits or a quotient (/), which the general routine
/// decides.
template <TraTokenType Op>
[[gnu::always_inline]] inline bool int32Of(qint32 l, qint32 r, qint32& aOut) {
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
        return readInt<L>(left, f, l) && readInt<R>(right, f, r) && int32Of<Op>(l, r, aOut);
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

/// How a typed Integer operator reads an operand: an Integer slot (whose kind never changes),
/// an Integer constant, or another expression asked for its Integer.
enum class IntRead : unsigned char { Slot, Const, Other };

/// + - * div mod of Integer operands at least one of which has effects (a member read of a
/// report object, `Variable1.AsInteger + I mod 7`, `(T + Variable1.AsInteger) mod 1000003`):
/// OpE's evalInt with the operator and the operands' readings settled when the form was built.
/// The operands run in OpE's order; an operand of another kind now, a result outside 32 bits
/// or a division by 0 goes through the general routine with the values already evaluated, as
/// OpE::evalInt does. Everything else (eval, conditions) is the operator's own.
template <TraTokenType Op, IntRead L, IntRead R>
struct IntOpE final : OpE {
    template <IntRead How>
    [[gnu::always_inline]] static bool read(const Operand& aOperand, Val* f, qint32& aOut, LazyVal& aOther) {
        if constexpr (How == IntRead::Slot) {
            aOut = f[aOperand.number].i;
            return true;
        } else if constexpr (How == IntRead::Const) {
            aOut = aOperand.number;
            return true;
        } else {
            return aOperand.expr->evalInt(f, aOut, aOther);
        }
    }
    bool evalInt(Val* f, qint32& aOut, LazyVal& aOther) override {
        qint32 l = 0, r = 0;
        LazyVal lo, ro;
        bool lInt, rInt;
        try {
            // (A slot on the right is read after the left operand, as the tree reads a variable.)
            if (R == IntRead::Other && rightFirst) {
                rInt = read<R>(right, f, r, ro);
                lInt = read<L>(left, f, l, lo);
            } else {
                lInt = read<L>(left, f, l, lo);
                rInt = read<R>(right, f, r, ro);
            }
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
        if (lInt && rInt && int32Of<Op>(l, r, aOut))
            return true;
        return applyInt(lInt, l, lo, rInt, r, ro, aOut, aOther);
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
    long double num(Val* f) override {
        qint32 i = 0;
        return pureInt(f, i) ? static_cast<long double>(i) : kNoNumber;
    }
    bool isPure() const override { return true; }
    TraTokenType op() const { return TraTokenType(code); }
    void setOp(TraTokenType aOp) { code = quint8(aOp); }
    int slot = 0;
    qint32 constant = 0;
    int line = 0;
    quint16 column = 0;  ///< (see kWideColumn)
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
        bool answer = false;
        LazyVal other;
        return evalBool(f, answer, other) && answer;
    }
    bool evalBool(Val* f, bool& aOut, LazyVal& aOther) override {
        try {
            if (pureLeft) {
                // An Integer compares in 32 bits (exact, as both read as Extendeds); another
                // number as the general comparison reads it: both as Extendeds.
                qint32 i = 0;
                if (left->pureInt(f, i)) {
                    aOut = op != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(i, constant), op);
                    return true;
                }
                const long double number = left->num(f);
                if (std::isfinite(number)) {
                    aOut = op != TraTokenType::ttIs &&
                           RelationHolds(ThreeWayOrder(number, static_cast<long double>(constant)), op);
                    return true;
                }
            }
            if (numberLeft) {
                // (A number member's read: its number without a Val.)
                bool isNumber = false;
                const long double number = left->evalNum(f, isNumber, aOther);
                if (isNumber && std::isfinite(number)) {
                    aOut = op != TraTokenType::ttIs &&
                           RelationHolds(ThreeWayOrder(number, static_cast<long double>(constant)), op);
                    return true;
                }
                if (isNumber)
                    aOther.get() = Val::Ext(number);
            } else {
                qint32 number = 0;
                if (left->evalInt(f, number, aOther)) {
                    aOut = op != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(number, constant), op);
                    return true;
                }
            }
            return generalAnswer(aOut, aOther);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    /// The general comparison of the value in aOther with the constant (failures unplaced).
    bool generalAnswer(bool& aOut, LazyVal& aOther) const {
        const Val l = aOther.take();
        Val& v = aOther.get();
        v = l.k == K::None ? Val{} : compare(l, Val::Int(constant), op);
        aOut = v.b;
        return v.k == K::Bool;
    }
    ExprPtr left;
    qint32 constant = 0;
    TraTokenType op = TraTokenType::ttEqual;
    bool pureLeft = false;  ///< left is pure: its number may be asked for first
    bool numberLeft = false;  ///< left reads a number member (its evalNum always gives a number)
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

}  // namespace slot
}  // namespace script
