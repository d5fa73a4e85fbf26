#include "report/script/slot_form.h"

#include "report/script/calls.h"
#include "report/script/errors.h"
#include "report/script/tokens.h"
#include "report/script/expression.h"
#include "report/script/members.h"
#include "report/script/program.h"
#include "report/script/statements.h"
#include "report/script/system_functions.h"
#include "report/script/values.h"

#include "report/model/script_adapter.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace script {
namespace {

bool& TreePartsFlag() {
    static bool enabled = true;
    return enabled;
}

// ---- Values ----------------------------------------------------------------------------

/// A value as the slot form passes it around: none (an operand that did not fit an
/// operator, a procedure's call), an Integer, an Extended, a String or a Boolean.
struct Val {
    enum class K : unsigned char { None, Int, Ext, Str, Bool };
    K k = K::None;
    union {  // by the kind: Integer i, Boolean b, Extended x (copied as plain bytes)
        qint32 i = 0;
        bool b;
        long double x;
    };
    QString s;

    static Val Int(qint32 v) {
        Val r;
        r.k = K::Int;
        r.i = v;
        return r;
    }
    static Val Ext(long double v) {
        Val r;
        r.k = K::Ext;
        r.x = v;
        return r;
    }
    static Val Str(QString v) {
        Val r;
        r.k = K::Str;
        r.s = std::move(v);
        return r;
    }
    static Val Bool(bool v) {
        Val r;
        r.k = K::Bool;
        r.b = v;
        return r;
    }
};
using K = Val::K;

/// The kind of a value node of exactly one of the covered classes; None for any other.
K nodeKind(const TraValue* aNode) {
    if (!aNode || aNode->ResultValue())
        return K::None;
    const std::type_info& type = typeid(*aNode);
    if (type == typeid(TraIntegerValue))
        return K::Int;
    if (type == typeid(TraStringValue))
        return K::Str;
    if (type == typeid(TraBooleanValue))
        return K::Bool;
    if (type == typeid(TraExtendedValue))
        return K::Ext;
    return K::None;
}

/// A node's value (the node's class was checked when the form was built).
Val readNode(TraValue* aNode) {
    if (!aNode)
        return {};
    switch (aNode->ValueTag()) {
    case TraValue::Tag::Integer:
        return Val::Int(static_cast<TraIntegerValue*>(aNode)->Value());
    case TraValue::Tag::String:
        return Val::Str(static_cast<TraStringValue*>(aNode)->Value());
    case TraValue::Tag::Boolean:
        return Val::Bool(static_cast<TraBooleanValue*>(aNode)->Value());
    case TraValue::Tag::Extended:
        return Val::Ext(static_cast<TraExtendedValue*>(aNode)->Value());
    default:
        return {};
    }
}

/// Gives a value to a node as AssignValue does (converted into the node's kind, partners
/// told); a value of the node's own covered class is stored directly.
void storeNode(TraValue* aNode, const Val& aValue) {
    if (!aNode || aValue.k == K::None)
        return;
    const TraValue::Tag tag = aNode->ValueTag();
    if (tag == TraValue::Tag::Integer && aValue.k == K::Int && typeid(*aNode) == typeid(TraIntegerValue)) {
        static_cast<TraIntegerValue*>(aNode)->SetValue(aValue.i);
        return;
    }
    if (tag == TraValue::Tag::String && aValue.k == K::Str && typeid(*aNode) == typeid(TraStringValue)) {
        static_cast<TraStringValue*>(aNode)->SetValue(aValue.s);
        return;
    }
    switch (aValue.k) {
    case K::Int: {
        TraIntegerValue source(aValue.i);
        aNode->AssignValue(&source);
        break;
    }
    case K::Ext: {
        TraExtendedValue source(aValue.x);
        aNode->AssignValue(&source);
        break;
    }
    case K::Str: {
        TraStringValue source(aValue.s);
        aNode->AssignValue(&source);
        break;
    }
    case K::Bool: {
        TraBooleanValue source(aValue.b);
        aNode->AssignValue(&source);
        break;
    }
    case K::None:
        break;
    }
}

/// Converts a value into a slot of an Integer, String or Boolean kind as those nodes'
/// ConvertFrom does; false (the slot unchanged) when the kind is not taken.
bool convertInto(K aKind, const Val& aValue, Val& aSlot) {
    switch (aKind) {
    case K::Int:
        if (aValue.k == K::Int) {
            aSlot.i = aValue.i;
            return true;
        }
        if (aValue.k == K::Ext) {
            aSlot.i = ToInteger(aValue.x);
            return true;
        }
        return false;
    case K::Str:
        if (aValue.k == K::Str) {
            aSlot.s = aValue.s;
            return true;
        }
        return false;
    case K::Bool:
        if (aValue.k == K::Bool) {
            aSlot.b = aValue.b;
            return true;
        }
        return false;
    case K::Ext:
        if (aValue.k == K::Ext) {
            aSlot.x = aValue.x;
            return true;
        }
        if (aValue.k == K::Int) {
            aSlot.x = aValue.i;
            return true;
        }
        return false;
    default:
        return false;
    }
}

[[noreturn]] void fail(const char* aCause) {
    throw EScriptRunError(QString::fromLatin1(aCause));
}

void annotate(EScriptRunError& e, int aLine, int aColumn) {
    if (!e.HasPosition())
        e.SetPosition(aLine, aColumn);
}

// ---- Operators (the value classes' results and failures) -------------------------------

bool isUnary(TraTokenType op) {
    return op == TraTokenType::ttUnaryPlus || op == TraTokenType::ttUnaryMinus || op == TraTokenType::ttNot;
}

bool isArithmetic(TraTokenType op) {
    switch (op) {
    case TraTokenType::ttStar:
    case TraTokenType::ttSlash:
    case TraTokenType::ttDiv:
    case TraTokenType::ttMod:
    case TraTokenType::ttAnd:
    case TraTokenType::ttPlus:
    case TraTokenType::ttMinus:
    case TraTokenType::ttOr:
        return true;
    default:
        return false;
    }
}

bool isNumber(const Val& v) {
    return v.k == K::Int || v.k == K::Ext;
}

long double asExtended(const Val& v) {
    return v.k == K::Int ? static_cast<long double>(v.i) : v.x;
}

/// Two Integers under + - * div mod: exact in 64 bits; false for other operators.
inline bool integerArithmetic(qint64 l, qint64 r, TraTokenType op, Val& aResult) {
    const std::optional<qint64> done = IntegerArithmetic(l, r, op);
    if (!done)
        return false;
    const qint64 result = *done;
    if (result >= std::numeric_limits<qint32>::min() && result <= std::numeric_limits<qint32>::max())
        aResult = Val::Int(qint32(result));
    else
        aResult = Val::Ext(static_cast<long double>(result));
    return true;
}

/// The numeric routine for a number on the left.
Val numeric(const Val& l, const Val& r, TraTokenType op) {
    if (l.k == K::Int && r.k == K::Int) {
        Val result;
        if (integerArithmetic(l.i, r.i, op, result))
            return result;
    }
    const bool integerOperation = l.k == K::Int && r.k == K::Int && op != TraTokenType::ttSlash;
    const long double left = asExtended(l);
    long double result = 0;
    if (op == TraTokenType::ttUnaryPlus) {
        result = left;
    } else if (op == TraTokenType::ttUnaryMinus) {
        result = -left;
    } else if (op == TraTokenType::ttNot) {
        return {};
    } else {
        if (!isNumber(r))
            return {};
        const long double right = asExtended(r);
        switch (op) {
        case TraTokenType::ttPlus:
            result = left + right;
            break;
        case TraTokenType::ttMinus:
            result = left - right;
            break;
        case TraTokenType::ttStar:
            result = left * right;
            break;
        case TraTokenType::ttSlash:
            if (right == 0)
                fail("Division by zero");
            result = left / right;
            break;
        case TraTokenType::ttDiv: {
            const qint64 ri = TruncToInt64(right);
            if (ri == 0)
                fail("Division by zero");
            const qint64 li = TruncToInt64(left);
            if (li == std::numeric_limits<qint64>::min() && ri == -1)
                fail("Integer overflow");
            result = static_cast<long double>(li / ri);
            break;
        }
        case TraTokenType::ttMod: {
            const qint64 ri = TruncToInt64(right);
            if (ri == 0)
                fail("Division by zero");
            const qint64 li = TruncToInt64(left);
            result = ri == -1 ? 0 : static_cast<long double>(li % ri);
            break;
        }
        default:
            result = 0;  // and, or
            break;
        }
    }
    if (std::isinf(result) || std::isnan(result))
        fail("Floating point overflow");
    const bool whole = std::trunc(result) == result;
    if ((integerOperation || whole) && result >= std::numeric_limits<qint32>::min() &&
        result <= std::numeric_limits<qint32>::max())
        return Val::Int(qint32(std::trunc(result)));
    return Val::Ext(integerOperation ? std::trunc(result) : result);
}

/// Operate: the left operand's class decides; r is none for a unary operator.
Val operate(const Val& l, const Val& r, TraTokenType op) {
    switch (l.k) {
    case K::None:
        return {};
    case K::Int:
    case K::Ext:
        return numeric(l, r, op);
    case K::Str:
        if (r.k != K::Str)
            return {};
        return Val::Str(op == TraTokenType::ttPlus ? l.s + r.s : QString());
    case K::Bool:
        if (op == TraTokenType::ttNot)
            return Val::Bool(!l.b);
        if (r.k != K::Bool)
            return {};
        if (op == TraTokenType::ttAnd)
            return Val::Bool(l.b && r.b);
        if (op == TraTokenType::ttOr)
            return Val::Bool(l.b || r.b);
        return Val::Bool(false);
    }
    return {};
}

Val compare(const Val& l, const Val& r, TraTokenType op) {
    switch (l.k) {
    case K::None:
        return {};
    case K::Int:
    case K::Ext:
        if (l.k == K::Int && r.k == K::Int)
            return Val::Bool(op != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(l.i, r.i), op));
        if (!isNumber(r))
            return {};
        return Val::Bool(op != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(asExtended(l), asExtended(r)), op));
    case K::Str:
        if (r.k != K::Str)
            return {};
        return Val::Bool(op != TraTokenType::ttIs && RelationHolds(CompareCodePoints(l.s, r.s), op));
    case K::Bool:
        if (r.k != K::Bool)
            return {};
        return Val::Bool(RelationHolds(ThreeWayOrder(l.b, r.b), op));
    }
    return {};
}

// ---- Frames ----------------------------------------------------------------------------

/// The frames of running calls: slots taken from chunks that never move, the newest last.
class SlotStack {
public:
    struct Mark {
        size_t chunk;
        size_t top;
    };
    Mark mark() const { return {m_chunk, m_top}; }
    Val* push(size_t aCount) {
        if (m_top + aCount <= m_size) {
            Val* frame = m_base + m_top;
            m_top += aCount;
            return frame;
        }
        return pushNewChunk(aCount);
    }
    void popTo(Mark aMark) {
        if (aMark.chunk != m_chunk) {
            m_chunk = aMark.chunk;
            m_base = m_chunks[m_chunk].get();
            m_size = m_sizes[m_chunk];
        }
        m_top = aMark.top;
    }

private:
    Val* pushNewChunk(size_t aCount) {
        if (m_chunks.empty() || m_top + aCount > m_sizes[m_chunk]) {
            if (!m_chunks.empty())
                ++m_chunk;
            if (m_chunk == m_chunks.size() || m_sizes[m_chunk] < aCount) {
                const size_t size = std::max<size_t>(kChunk, aCount);
                m_chunks.insert(m_chunks.begin() + ptrdiff_t(m_chunk), std::make_unique<Val[]>(size));
                m_sizes.insert(m_sizes.begin() + ptrdiff_t(m_chunk), size);
            }
            m_top = 0;
        }
        m_base = m_chunks[m_chunk].get();
        m_size = m_sizes[m_chunk];
        Val* frame = m_base + m_top;
        m_top += aCount;
        return frame;
    }

    static constexpr size_t kChunk = 1024;
    Val* m_base = nullptr;  ///< the current chunk
    size_t m_size = 0;      ///< its size
    std::vector<std::unique_ptr<Val[]>> m_chunks;
    std::vector<size_t> m_sizes;
    size_t m_chunk = 0;
    size_t m_top = 0;
};

SlotStack g_slotStack;

inline SlotStack& slotStack() {
    return g_slotStack;
}

// ---- Evaluators ------------------------------------------------------------------------

constexpr long double kNoNumber = std::numeric_limits<long double>::quiet_NaN();

struct Expr {
    virtual ~Expr() = default;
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
    virtual void run(Val* f) = 0;
};
using Block = std::vector<std::unique_ptr<Stmt>>;

inline void runBlock(const Block& aBlock, Val* f) {
    for (const auto& s : aBlock)
        s->run(f);
}

struct NoneE final : Expr {
    Val eval(Val*) override { return {}; }
};

struct ConstE final : Expr {
    explicit ConstE(Val v) : value(std::move(v)) {}
    Val eval(Val*) override { return value; }
    bool pureInt(Val*, qint32& aOut) override {
        aOut = value.i;
        return value.k == K::Int;
    }
    long double num(Val*) override {
        return value.k == K::Int ? static_cast<long double>(value.i) : value.k == K::Ext ? value.x : kNoNumber;
    }
    bool isPure() const override { return true; }
    Val value;
};

struct SlotE final : Expr {
    explicit SlotE(int aSlot) : slot(aSlot) {}
    Val eval(Val* f) override { return f[slot]; }
    bool isVariableRead() const override { return true; }
    bool pureInt(Val* f, qint32& aOut) override {
        aOut = f[slot].i;
        return f[slot].k == K::Int;
    }
    long double num(Val* f) override {
        const Val& v = f[slot];
        return v.k == K::Int ? static_cast<long double>(v.i) : v.k == K::Ext ? v.x : kNoNumber;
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
inline bool int32Arithmetic(qint64 l, qint64 r, TraTokenType op, qint32& aOut) {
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

/// A binary or unary operator, or a comparison.
struct OpE final : Expr {
    bool isPure() const override { return pure; }
    bool callsScripts() const override { return left->callsScripts() || (right && right->callsScripts()); }
    bool pureInt(Val* f, qint32& aOut) override {
        if (!pure || relational)
            return false;
        qint32 l = 0, r = 0;
        if (!leafInt(leftLeaf, left.get(), f, l))
            return false;
        if (!right) {
            if (op == TraTokenType::ttUnaryMinus && l != std::numeric_limits<qint32>::min()) {
                aOut = -l;
                return true;
            }
            if (op == TraTokenType::ttUnaryPlus) {
                aOut = l;
                return true;
            }
            return false;
        }
        return leafInt(rightLeaf, right.get(), f, r) && int32Arithmetic(l, r, op, aOut);
    }
    /// An operand read without a call when it is a slot or a constant.
    struct Leaf {
        int slot = -1;
        bool constant = false;
        bool integer = false;  ///< an Integer constant
        qint32 intValue = 0;
        long double value = 0;
    };
    static bool leafInt(const Leaf& aLeaf, Expr* aExpr, Val* f, qint32& aOut) {
        if (aLeaf.slot >= 0) {
            const Val& v = f[aLeaf.slot];
            aOut = v.i;
            return v.k == K::Int;
        }
        if (aLeaf.constant) {
            aOut = aLeaf.intValue;
            return aLeaf.integer;
        }
        return aExpr->pureInt(f, aOut);
    }
    static long double leafNum(const Leaf& aLeaf, Expr* aExpr, Val* f) {
        if (aLeaf.slot >= 0) {
            const Val& v = f[aLeaf.slot];
            return v.k == K::Int ? static_cast<long double>(v.i) : v.k == K::Ext ? v.x : kNoNumber;
        }
        return aLeaf.constant ? aLeaf.value : aExpr->num(f);
    }
    long double num(Val* f) override {
        if (!pure || relational)
            return kNoNumber;
        if (!right) {
            const long double l = leafNum(leftLeaf, left.get(), f);
            if (op == TraTokenType::ttUnaryMinus)
                return -l;
            return op == TraTokenType::ttUnaryPlus ? l : kNoNumber;
        }
        // Both operands are pure, so their order does not matter: an operand that needs a call
        // goes first, and a slot or constant is read after it (not kept across the call).
        long double l, r;
        if (rightLeaf.slot < 0 && !rightLeaf.constant) {
            r = right->num(f);
            l = leafNum(leftLeaf, left.get(), f);
        } else {
            l = leafNum(leftLeaf, left.get(), f);
            r = leafNum(rightLeaf, right.get(), f);
        }
        switch (op) {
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
    bool pureCompare(Val* f, bool& aOut) {
        qint32 li = 0, ri = 0;
        if (leafInt(leftLeaf, left.get(), f, li) && leafInt(rightLeaf, right.get(), f, ri)) {
            aOut = RelationHolds(ThreeWayOrder(li, ri), op);
            return true;
        }
        const long double l = leafNum(leftLeaf, left.get(), f);
        const long double r = leafNum(rightLeaf, right.get(), f);
        if (!std::isfinite(l) || !std::isfinite(r))
            return false;
        aOut = RelationHolds(ThreeWayOrder(l, r), op);
        return true;
    }
    Val eval(Val* f) override {
        try {
            if (rightFirst) {
                const Val r = right ? right->eval(f) : Val{};
                const Val l = left->eval(f);
                return apply(l, r);
            }
            // The right operand is a variable: the node tree reads it when the operator
            // applies, after the left operand ran.
            const Val l = left->eval(f);
            const Val r = right->eval(f);
            return apply(l, r);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool evalTrue(Val* f) override {
        if (!relational)
            return Expr::evalTrue(f);
        bool answer = false;
        if (pure && op != TraTokenType::ttIs && pureCompare(f, answer))
            return answer;
        try {
            if (rightFirst) {
                const Val r = right->eval(f);
                const Val l = left->eval(f);
                return isTrueResult(l, r);
            }
            const Val l = left->eval(f);
            const Val r = right->eval(f);
            return isTrueResult(l, r);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    Val apply(const Val& l, const Val& r) const {
        if (l.k == K::Int && r.k == K::Int) {
            if (relational)
                return Val::Bool(op != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(l.i, r.i), op));
            qint32 sum = 0;
            if (int32Arithmetic(l.i, r.i, op, sum))
                return Val::Int(sum);
            Val result;
            if (integerArithmetic(l.i, r.i, op, result))
                return result;
        }
        if (l.k == K::None)
            return {};
        return relational ? compare(l, r, op) : operate(l, r, op);
    }
    bool isTrueResult(const Val& l, const Val& r) const {
        if (l.k == K::Int && r.k == K::Int)
            return op != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(l.i, r.i), op);
        const Val v = l.k == K::None ? Val{} : compare(l, r, op);
        return v.k == K::Bool && v.b;
    }
    ExprPtr left, right;  // right null for a unary operator
    TraTokenType op = TraTokenType::ttUnknown;
    bool relational = false;
    bool rightFirst = true;
    bool pure = false;  ///< both operands pure
    Leaf leftLeaf, rightLeaf;
    int line = 0, column = 0;
};

/// Integer + - * of a slot and an Integer constant (the loops' arithmetic), falling back to
/// the general routine outside 32 bits or for another kind in the slot.
struct SlotConstArithE final : Expr {
    bool pureInt(Val* f, qint32& aOut) override {
        const Val& l = f[slot];
        if (l.k != K::Int)
            return false;
        qint64 result = 0;
        switch (op) {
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
            switch (op) {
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
            return operate(l, Val::Int(constant), op);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    bool isPure() const override { return true; }
    int slot = 0;
    qint32 constant = 0;
    TraTokenType op = TraTokenType::ttPlus;
    int line = 0, column = 0;
};

/// A comparison of an Integer slot with an Integer constant.
struct SlotConstCompareE final : Expr {
    Val eval(Val* f) override {
        const Val& l = f[slot];
        if (l.k == K::Int)
            return Val::Bool(op != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(l.i, constant), op));
        return compare(l, Val::Int(constant), op);
    }
    bool evalTrue(Val* f) override {
        const Val& l = f[slot];
        if (l.k == K::Int)
            return op != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(l.i, constant), op);
        return Expr::evalTrue(f);
    }
    int slot = 0;
    qint32 constant = 0;
    TraTokenType op = TraTokenType::ttEqual;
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
            const Val l = left->eval(f);
            if (l.k == K::Int)
                return op != TraTokenType::ttIs && RelationHolds(ThreeWayOrder(l.i, constant), op);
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
    int line = 0, column = 0;
};

/// Where an assignment, a for loop or a var argument writes: a slot or a variable node.
struct Target {
    int slot = -1;
    bool readOnly = false;
    K kind = K::None;
    TraExpression* owner = nullptr;  ///< for a variable node: the expression holding it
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
    void run(Val* f) override {
        qint32 value = 0;
        if (intSlot >= 0 && source->pureInt(f, value)) {
            f[intSlot].i = value;
            return;
        }
        if (extSlot >= 0) {
            const long double number = source->num(f);
            if (std::isfinite(number)) {
                f[extSlot].x = number;
                return;
            }
        }
        try {
            if (intSlot >= 0) {
                const Val v = source->eval(f);
                if (v.k == K::Int)
                    f[intSlot].i = v.i;
                else
                    target.assign(f, v);
                return;
            }
            const Val v = source->eval(f);
            target.assign(f, v);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    Target target;
    ExprPtr source;
    int intSlot = -1;  ///< the target, when it is a writable Integer slot
    int extSlot = -1;  ///< the target, when it is a writable Extended slot
    int line = 0, column = 0;
};

/// S := S + <string>: appended in place (the value is the same as a new string's).
struct AppendS final : Stmt {
    void run(Val* f) override {
        try {
            const Val r = right->eval(f);
            Val& s = f[slot];
            if (r.k == K::Str && s.k == K::Str)
                s.s.append(r.s);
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
            runBlock(then, f);
        else if (otherwise)
            otherwise->run(f);
        else
            runBlock(elseBlock, f);
    }
    ExprPtr condition;  // none in an else branch
    Block then;
    std::unique_ptr<Stmt> otherwise;  ///< an else-if
    Block elseBlock;                  ///< a plain else branch's statements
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
            runBlock(body, f);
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
    Block body;
    int line = 0, column = 0;
};

struct WhileS final : Stmt {
    void run(Val* f) override {
        for (;;) {
            loopCheck(line, column);
            if (!isTrue(*condition, f))
                break;
            runBlock(body, f);
        }
    }
    ExprPtr condition;
    Block body;
    int line = 0, column = 0;
};

struct RepeatS final : Stmt {
    void run(Val* f) override {
        for (;;) {
            loopCheck(line, column);
            runBlock(body, f);
            if (isTrue(*condition, f))
                break;
        }
    }
    ExprPtr condition;
    Block body;
    int line = 0, column = 0;
};

/// One argument of a call: its expression and, when it is a lone variable, where a var
/// parameter writes back.
struct Argument {
    ExprPtr expression;
    TraIntegerValue* integerFormal = nullptr;  ///< the formal, when it is an Integer node
    bool hasTarget = false;
    Target target;
};

struct DepthGuard {
    DepthGuard() { ++CallDepth(); }
    ~DepthGuard() { --CallDepth(); }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

// ---- The program -----------------------------------------------------------------------

class SlotProgram {
public:
    explicit SlotProgram(TraProgram& aProgram) : program(aProgram) {}

    TraProgram& program;
    std::vector<K> kinds;            ///< per slot
    std::vector<TraValue*> nodes;    ///< per slot: the program's value node (the values before any call)
    std::vector<int> paramSlots;     ///< per parameter
    std::vector<unsigned char> paramReadOnly;  ///< per parameter
    int resultSlot = -1;
    Block body;                      ///< the top-level statements
    std::vector<std::pair<int, int>> positions;  ///< of each top-level statement
    Val* active = nullptr;           ///< the innermost running call's frame
    bool hasStrings = false;         ///< a slot of the String kind
    bool hasExtended = false;        ///< a slot of the Extended kind
    /// Parts that run on the node tree (and locals kept in their nodes): the nodes then hold
    /// values during a call, so a call keeps and restores them as the tree's frame does.
    bool usesNodes = false;
    /// Before a part runs on the tree: the frame's values into the program's nodes.
    void syncIn(const Val* f) const {
        for (size_t i = 0; i < kinds.size(); ++i)
            storeNode(nodes[i], f[i]);
    }
    /// After it: the nodes' values (which the part may have changed) back into the frame.
    void syncOut(Val* f) const {
        for (size_t i = 0; i < kinds.size(); ++i)
            convertInto(kinds[i], readNode(nodes[i]), f[i]);
    }
    bool hasVarParams = false;       ///< a parameter declared var

    /// Runs a call whose formals hold the arguments; a function's result into aResult, or
    /// (none) into the call's result value.
    /// aFormals: the call's formal value nodes, when the caller has them at hand.
    /// aIntegers: the arguments' values when all of them are Integers the caller has at hand
    /// (also stored in the formals).
    void invoke(TraOrvelProgramCallValue& aCall, Val* aResult, TraValue* const* aFormals = nullptr,
                const qint32* aIntegers = nullptr);
    /// Runs the program as an entry (an event handler, a runner's program): the frame starts
    /// from the program's nodes (the running call's frame when there is one) and goes back
    /// into them at the end, as the node tree leaves its values there.
    void runEntry();
    /// Runs the body over a frame; failures and cancels get the statement's place and the
    /// program's name.
    void runBody(Val* f);
};

[[gnu::always_inline]] inline void SlotProgram::runBody(Val* f) {
    size_t current = 0;
    try {
        for (; current < body.size(); ++current)
            body[current]->run(f);
    } catch (EScriptRunError& e) {
        if (!e.HasPosition() && current < positions.size())
            e.SetPosition(positions[current].first, positions[current].second);
        if (!e.HasProgram())
            e.SetProgramName(program.ProgramName);
        throw;
    } catch (CancelSignal& c) {
        if (current < positions.size())
            c.SetPosition(positions[current].first, positions[current].second);
        c.SetProgramName(program.ProgramName);
        throw;
    }
}

void SlotProgram::runEntry() {
    SlotStack& stack = slotStack();
    const SlotStack::Mark mark = stack.mark();
    const size_t count = kinds.size();
    Val* f = stack.push(count);
    Val* const outer = active;
    struct Release {
        SlotProgram& form;
        Val* previous;
        SlotStack& stack;
        SlotStack::Mark mark;
        Val* frame;
        size_t count;
        ~Release() {
            form.active = previous;
            for (size_t i = 0; i < count; ++i)
                frame[i].s = QString();
            stack.popTo(mark);
        }
    } release{*this, outer, stack, mark, f, count};
    for (size_t i = 0; i < count; ++i) {
        f[i] = outer ? outer[i] : readNode(nodes[i]);
        f[i].k = kinds[i];
    }
    active = f;
    // The values stay where the node tree leaves them, also after a failure: in the running
    // call's frame, or in the program's nodes (its parameters, variables and Result). Each
    // slot goes back into a node of its own kind, which cannot fail.
    struct WriteBack {
        SlotProgram& form;
        Val* outer;
        Val* frame;
        size_t count;
        ~WriteBack() {
            for (size_t i = 0; i < count; ++i) {
                if (outer)
                    outer[i] = frame[i];
                else
                    storeNode(form.nodes[i], frame[i]);
            }
        }
    } writeBack{*this, outer, f, count};
    runBody(f);
}

/// The values of a program's parameter, variable and Result nodes, kept while a call runs
/// and put back afterwards (as the node tree's frame does).
class NodeFrame {
public:
    explicit NodeFrame(TraProgram* aProgram) : m_program(aProgram) {
        if (!m_program)
            return;
        each([this](TraValue* v) { m_saved.emplace_back(v); });
    }
    ~NodeFrame() {
        if (!m_program)
            return;
        size_t k = 0;
        each([&](TraValue* v) {
            if (v && k < m_saved.size())
                m_saved[k].RestoreTo(v);
            ++k;
        });
    }
    NodeFrame(const NodeFrame&) = delete;
    NodeFrame& operator=(const NodeFrame&) = delete;

private:
    template <class F>
    void each(F aDo) {
        for (int i = 0; i < m_program->ParamCount(); ++i)
            aDo(m_program->Params(i)->Value());
        for (int i = 0; i < m_program->VariableCount(); ++i)
            aDo(m_program->Variables(i)->Value());
        if (auto* result = dynamic_cast<TraVariableValue*>(m_program->ResultValue()))
            aDo(result->Value());
    }
    TraProgram* m_program;
    std::vector<SavedValue> m_saved;
};

void SlotProgram::invoke(TraOrvelProgramCallValue& aCall, Val* aResult, TraValue* const* aFormals,
                         const qint32* aIntegers) {
    std::optional<NodeFrame> nodeFrame;
    if (usesNodes)
        nodeFrame.emplace(&program);
    SlotStack& stack = slotStack();
    const SlotStack::Mark mark = stack.mark();
    const size_t count = kinds.size();
    Val* f = stack.push(count);
    struct Release {
        SlotProgram& form;
        Val* previous;
        SlotStack& stack;
        SlotStack::Mark mark;
        Val* frame;
        size_t count;
        ~Release() {
            form.active = previous;
            if (form.hasStrings)
                for (size_t i = 0; i < count; ++i)
                    frame[i].s = QString();
            stack.popTo(mark);
        }
    } release{*this, active, stack, mark, f, count};

    // A new frame starts from the values of the call it is made from.
    if (active) {
        for (size_t i = 0; i < count; ++i) {
            f[i].k = kinds[i];
            f[i].i = active[i].i;  // an Integer, or a Boolean in the same bytes
        }
        if (hasStrings)
            for (size_t i = 0; i < count; ++i)
                if (kinds[i] == K::Str)
                    f[i].s = active[i].s;
        if (hasExtended)
            for (size_t i = 0; i < count; ++i)
                if (kinds[i] == K::Ext)
                    f[i].x = active[i].x;
    } else {
        for (size_t i = 0; i < count; ++i) {
            f[i] = readNode(nodes[i]);
            f[i].k = kinds[i];
        }
    }
    const int passed = std::min({aCall.ParamCount(), aCall.ArgumentCount(), int(paramSlots.size())});
    for (int i = 0; i < passed; ++i) {
        const int slot = paramSlots[size_t(i)];
        if (aIntegers && kinds[size_t(slot)] == K::Int) {
            f[slot].i = aIntegers[i];
            continue;
        }
        TraValue* formal = aFormals ? aFormals[i] : aCall.Params(i)->Value();
        if (formal && formal->ValueTag() == TraValue::Tag::Integer && kinds[size_t(slot)] == K::Int)
            f[slot].i = static_cast<TraIntegerValue*>(formal)->Value();
        else
            convertInto(kinds[size_t(slot)], readNode(formal), f[slot]);
    }
    active = f;

    runBody(f);

    if (resultSlot >= 0) {
        if (aResult)
            *aResult = std::move(f[resultSlot]);
        else if (aCall.ResultValue())
            storeNode(aCall.ResultValue(), f[resultSlot]);
    }
    // var parameters go back to the call's formals
    const int back = hasVarParams ? std::min(aCall.ParamCount(), int(paramSlots.size())) : 0;
    for (int i = 0; i < back; ++i) {
        if (!paramReadOnly[size_t(i)] && aCall.Params(i)->Value())
            storeNode(aCall.Params(i)->Value(), f[paramSlots[size_t(i)]]);
    }
}

namespace {

/// A call of a program of the code module.
struct ProgramCallE final : Expr {
    Val eval(Val* f) override {
        Val result;
        bool inForm = false;
        try {
            if (TraProgram* program = call->ProgramObject()) {
                if (CallDepth() >= TraOrvelProgramCallValue::kMaxCallDepth)
                    throw EScriptRunError(QStringLiteral("Too many nested calls (more than %1)")
                                              .arg(TraOrvelProgramCallValue::kMaxCallDepth));
                constexpr size_t kInline = 4;
                qint32 integers[kInline];
                bool allIntegers = arguments.size() <= kInline;
                for (size_t i = 0; i < arguments.size(); ++i) {
                    qint32 number = 0;
                    if (arguments[i].integerFormal && arguments[i].expression->pureInt(f, number)) {
                        arguments[i].integerFormal->SetValue(number);
                        if (i < kInline)
                            integers[i] = number;
                        continue;
                    }
                    allIntegers = false;
                    const Val v = arguments[i].expression->eval(f);
                    if (arguments[i].integerFormal && v.k == K::Int)
                        arguments[i].integerFormal->SetValue(v.i);
                    else
                        storeNode(call->Params(int(i))->Value(), v);
                }
                DepthGuard depth;
                if (SlotProgram* form = program->SlotForm()) {
                    form->invoke(*call, &result, formals.data(), allIntegers ? integers : nullptr);
                    inForm = true;
                } else {
                    ThrowAwayScope scope;
                    call->RunWithFormals();
                }
            }
            if (anyTarget) {
                for (size_t i = 0; i < arguments.size(); ++i) {
                    TraVariableValue* formal = call->Params(int(i));
                    if (arguments[i].hasTarget && !formal->IsReadOnly && formal->Value())
                        arguments[i].target.assign(f, readNode(formal->Value()));
                }
            }
        } catch (EScriptRunError& e) {
            annotate(e, call->LineNo, call->CharPos);
            throw;
        }
        TraProgram* program = call->ProgramObject();
        if (!program || program->ProgramType != TraTokenType::ttFunction) {
            result = Val{};
        } else if (!inForm) {
            TraValue* value = call->ResultValue() ? call->ResultValue()->Evaluate() : nullptr;
            result = value ? readNode(value) : Val{};
        }
        return result;
    }
    bool callsScripts() const override { return true; }
    TraOrvelProgramCallValue* call = nullptr;
    std::vector<Argument> arguments;
    std::vector<TraValue*> formals;  ///< the call's formal value nodes, one per argument
    bool anyTarget = false;          ///< an argument that is a lone variable
};

/// A call of a built-in routine: the arguments go into its formals, it computes, var
/// parameters go back, the result is read from its result value.
struct BuiltInCallE final : Expr {
    Val eval(Val* f) override {
        try {
            for (size_t i = 0; i < arguments.size(); ++i) {
                const Val v = arguments[i].expression->eval(f);
                storeNode(function->Params(int(i))->Value(), v);
            }
            function->ExecuteFunction();
            for (size_t i = 0; i < arguments.size(); ++i) {
                TraVariableValue* formal = function->Params(int(i));
                if (arguments[i].hasTarget && !formal->IsReadOnly && formal->Value())
                    arguments[i].target.assign(f, readNode(formal->Value()));
            }
        } catch (EScriptRunError& e) {
            annotate(e, function->LineNo, function->CharPos);
            throw;
        }
        TraValue* value = function->ResultValue() ? function->ResultValue()->Evaluate() : nullptr;
        return value ? readNode(value) : Val{};
    }
    bool callsScripts() const override {
        for (const Argument& a : arguments)
            if (a.expression->callsScripts())
                return true;
        return false;
    }
    TraSystemFunction* function = nullptr;
    std::vector<Argument> arguments;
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
            annotate(e, function->LineNo, function->CharPos);
            throw;
        }
    }
    bool callsScripts() const override { return argument->callsScripts(); }
    TraSystemFunction* function = nullptr;
    ExprPtr argument;
};

/// Length: the argument into its String formal (as the call passes it), its length.
struct LengthE final : Expr {
    Val eval(Val* f) override {
        try {
            const Val v = argument->eval(f);
            auto* formal = static_cast<TraStringValue*>(function->Params(0)->Value());
            if (v.k == K::Str)
                formal->SetValue(v.s);
            else
                storeNode(formal, v);
            return Val::Int(ToInteger(static_cast<long double>(formal->Value().size())));
        } catch (EScriptRunError& e) {
            annotate(e, function->LineNo, function->CharPos);
            throw;
        }
    }
    bool callsScripts() const override { return argument->callsScripts(); }
    TraSystemFunction* function = nullptr;
    ExprPtr argument;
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

/// A member of an object read or called with its arguments evaluated in the frame: the object
/// is a local kept in its node, a global or a named report object (no slot in reach), no
/// formal is a var parameter and no argument runs a script, so no values pass through the
/// program's nodes. The member node runs as on the tree with its formals already filled.
struct MemberE final : Expr {
    Val eval(Val* f) override {
        for (size_t i = 0; i < arguments.size(); ++i)
            storeNode(member->Params(int(i))->Value(), arguments[i]->eval(f));
        struct Passed {
            TraPropertyValue* member;
            ~Passed() { member->ArgumentsPassed = false; }
        } passed{member};
        member->ArgumentsPassed = true;
        ThrowAwayScope scope;
        TraValue* value = member->Execute();
        if (value)
            value = value->Evaluate();
        return readNode(value);
    }
    TraPropertyValue* member = nullptr;
    std::vector<ExprPtr> arguments;
};

/// A statement that the form does not cover (a case statement, a member's assignment, a
/// method call, an assignment to a local kept in its node), run on the node tree.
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

// ---- Building --------------------------------------------------------------------------

class Builder {
public:
    explicit Builder(SlotProgram& aForm) : m_form(aForm) {}

    bool buildSlots() {
        TraProgram& p = m_form.program;
        const auto add = [&](TraVariableValue* v) -> int {
            if (!v || typeid(*v) != typeid(TraVariableValue) || v->ResultValue())
                return -1;
            const K kind = nodeKind(v->Value());
            if (kind != K::Int && kind != K::Str && kind != K::Bool && kind != K::Ext)
                return -1;
            const int slot = int(m_form.kinds.size());
            m_form.kinds.push_back(kind);
            m_form.hasStrings = m_form.hasStrings || kind == K::Str;
            m_form.hasExtended = m_form.hasExtended || kind == K::Ext;
            m_form.nodes.push_back(v->Value());
            m_readOnly.push_back(v->IsReadOnly);
            m_slotOf[v] = slot;
            return slot;
        };
        for (int i = 0; i < p.ParamCount(); ++i) {
            const int slot = add(p.Params(i));
            if (slot < 0)
                return false;
            m_form.paramSlots.push_back(slot);
            m_form.paramReadOnly.push_back(p.Params(i)->IsReadOnly);
            m_form.hasVarParams = m_form.hasVarParams || !p.Params(i)->IsReadOnly;
        }
        for (int i = 0; i < p.VariableCount(); ++i) {
            TraVariableValue* v = p.Variables(i);
            if (add(v) >= 0)
                continue;
            // A local of another kind (an object, a Variant, a date...) keeps its value in its
            // node, which the parts run on the tree read and write.
            if (!v || typeid(*v) != typeid(TraVariableValue) || v->ResultValue())
                return false;
            m_form.usesNodes = true;
        }
        if (p.ProgramType == TraTokenType::ttFunction) {
            auto* result = dynamic_cast<TraVariableValue*>(p.ResultValue());
            m_form.resultSlot = add(result);
            if (m_form.resultSlot < 0)
                return false;
        } else if (p.ResultValue()) {
            return false;
        }
        return true;
    }

    bool buildBody() {
        TraProgram& p = m_form.program;
        for (int i = 0; i < p.StatementCount(); ++i) {
            TraStatement* s = p.Statements(i);
            if (!s)
                continue;
            std::unique_ptr<Stmt> built = statementOrTree(s);
            if (!built)
                return false;
            m_form.body.push_back(std::move(built));
            m_form.positions.emplace_back(s->LineNo, s->CharPos);
        }
        return true;
    }

private:
    /// The variable a lone-variable expression stands for, with the expression holding it.
    static TraVariableValue* variableOf(TraValue* aNode, TraExpression*& aOwner, bool& aFirst) {
        aOwner = nullptr;
        aFirst = true;
        while (aNode && typeid(*aNode) == typeid(TraExpression)) {
            auto* e = static_cast<TraExpression*>(aNode);
            if (e->Operator != TraTokenType::ttUnknown || e->Value2())
                return nullptr;
            aOwner = e;
            aNode = e->Value1();
        }
        if (!aOwner || !aNode || typeid(*aNode) != typeid(TraVariableValue))
            return nullptr;
        return static_cast<TraVariableValue*>(aNode);
    }

    bool target(TraVariableValue* aVariable, TraExpression* aOwner, bool aFirst, Target& aTarget) {
        if (!aVariable || typeid(*aVariable) != typeid(TraVariableValue))
            return false;
        auto it = m_slotOf.find(aVariable);
        if (it != m_slotOf.end()) {
            aTarget.slot = it->second;
            aTarget.kind = m_form.kinds[size_t(it->second)];
            aTarget.readOnly = m_readOnly[size_t(it->second)];
            return true;
        }
        if (!aOwner || aVariable->ResultValue())
            return false;
        const K kind = nodeKind(aVariable->Value());
        if (kind == K::None)
            return false;
        aTarget.owner = aOwner;
        aTarget.first = aFirst;
        return true;
    }

    bool arguments(TraProgramCallValue* aCall, std::vector<Argument>& aOut) {
        const int count = std::min(aCall->ParamCount(), aCall->ArgumentCount());
        for (int i = 0; i < aCall->ParamCount(); ++i) {
            const K kind = nodeKind(aCall->Params(i)->Value());
            if (kind == K::None)
                return false;
        }
        for (int i = 0; i < count; ++i) {
            Argument a;
            if (nodeKind(aCall->Params(i)->Value()) == K::Int)
                a.integerFormal = static_cast<TraIntegerValue*>(aCall->Params(i)->Value());
            a.expression = expression(aCall->Arguments(i), nullptr, true);
            if (!a.expression)
                return false;
            TraExpression* owner = nullptr;
            bool first = true;
            if (TraVariableValue* v = variableOf(aCall->Arguments(i), owner, first)) {
                if (!target(v, owner, first, a.target))
                    return false;
                a.hasTarget = true;
            }
            aOut.push_back(std::move(a));
        }
        return true;
    }

    /// aOwner/aFirst: the expression whose operand aNode is (null for a root). A part the
    /// form does not cover runs on the tree when its value is of a covered kind.
    ExprPtr expression(TraValue* aNode, TraExpression* aOwner, bool aFirst) {
        if (ExprPtr e = coveredExpression(aNode, aOwner, aFirst))
            return e;
        return treeExpression(aNode);
    }

    ExprPtr treeExpression(TraValue* aNode) {
        if (!aNode || !treeParts())
            return nullptr;
        switch (aNode->DataType()) {
        case TraDataType::daInteger:
        case TraDataType::daString:
        case TraDataType::daBoolean:
        case TraDataType::daExtended:
            break;
        default:
            return nullptr;
        }
        auto e = std::make_unique<TreeE>();
        e->node = aNode;
        e->form = &m_form;
        m_form.usesNodes = true;
        return e;
    }

    /// A member whose object is reached without a slot and whose arguments run in the frame.
    ExprPtr memberExpression(TraPropertyValue* aMember) {
        switch (aMember->DataType()) {
        case TraDataType::daInteger:
        case TraDataType::daString:
        case TraDataType::daBoolean:
        case TraDataType::daExtended:
            break;
        default:
            return nullptr;
        }
        if (aMember->IsConstructor || aMember->ArgumentCount() != aMember->ParamCount())
            return nullptr;
        // The object: a named report object, or a variable of its own node.
        TraValue* owner = aMember->OwnerNode();
        if (!owner)
            return nullptr;
        if (typeid(*owner) == typeid(TraExpression)) {
            auto* reference = static_cast<TraExpression*>(owner);
            TraValue* variable = reference->Value1();
            if (reference->Operator != TraTokenType::ttUnknown || reference->Value2() || !variable ||
                typeid(*variable) != typeid(TraVariableValue) ||
                m_slotOf.count(static_cast<TraVariableValue*>(variable)))
                return nullptr;
        } else if (typeid(*owner) != typeid(TraClassValue)) {
            return nullptr;
        }
        auto e = std::make_unique<MemberE>();
        e->member = aMember;
        for (int i = 0; i < aMember->ArgumentCount(); ++i) {
            if (!aMember->Params(i)->IsReadOnly || nodeKind(aMember->Params(i)->Value()) == K::None)
                return nullptr;
            ExprPtr argument = expression(aMember->Arguments(i), nullptr, true);
            if (!argument || argument->callsScripts())
                return nullptr;
            e->arguments.push_back(std::move(argument));
        }
        return e;
    }

    std::unique_ptr<Stmt> statementOrTree(TraStatement* aStatement) {
        if (std::unique_ptr<Stmt> built = statement(aStatement)) {
            ++m_native;
            return built;
        }
        if (!treeParts())
            return nullptr;
        auto s = std::make_unique<TreeS>();
        s->statement = aStatement;
        s->form = &m_form;
        m_form.usesNodes = true;
        return s;
    }

    ExprPtr coveredExpression(TraValue* aNode, TraExpression* aOwner, bool aFirst) {
        if (!aNode)
            return std::make_unique<NoneE>();
        const std::type_info& type = typeid(*aNode);
        if (type == typeid(TraExpression))
            return operatorNode(static_cast<TraExpression*>(aNode));
        if (type == typeid(TraVariableValue)) {
            auto* v = static_cast<TraVariableValue*>(aNode);
            auto it = m_slotOf.find(v);
            if (it != m_slotOf.end())
                return std::make_unique<SlotE>(it->second);
            if (!aOwner || v->ResultValue() || nodeKind(v->Value()) == K::None)
                return nullptr;
            return std::make_unique<NodeE>(aOwner, aFirst);
        }
        if (nodeKind(aNode) != K::None) {
            // A literal (or a system or enumerated constant) the expression owns.
            if (!aOwner || aNode->Parent() != aOwner)
                return nullptr;
            return std::make_unique<ConstE>(readNode(aNode));
        }
        if (type == typeid(TraOrvelProgramCallValue)) {
            auto* call = static_cast<TraOrvelProgramCallValue*>(aNode);
            TraProgram* program = call->ProgramObject();
            if (!program)
                return nullptr;
            if (program->ProgramType == TraTokenType::ttFunction) {
                TraValue* result = call->ResultValue() ? call->ResultValue()->Evaluate() : nullptr;
                const K kind = nodeKind(result);
                if (kind == K::None)
                    return nullptr;
            }
            auto e = std::make_unique<ProgramCallE>();
            e->call = call;
            if (!arguments(call, e->arguments))
                return nullptr;
            for (const Argument& a : e->arguments)
                e->anyTarget = e->anyTarget || a.hasTarget;
            for (size_t i = 0; i < e->arguments.size(); ++i)
                e->formals.push_back(call->Params(int(i))->Value());
            return e;
        }
        if (auto* member = dynamic_cast<TraPropertyValue*>(aNode))
            return memberExpression(member);
        if (auto* function = dynamic_cast<TraSystemFunction*>(aNode)) {
            if (function->ResultValue() && nodeKind(function->ResultValue()->Evaluate()) == K::None)
                return nullptr;
            auto e = std::make_unique<BuiltInCallE>();
            e->function = function;
            if (!arguments(function, e->arguments))
                return nullptr;
            if (typeid(*function) == typeid(TraLengthFunction) && e->arguments.size() == 1 &&
                function->ParamCount() == 1 && function->Params(0)->IsReadOnly && nodeKind(function->Params(0)->Value()) == K::Str &&
                nodeKind(function->ResultValue() ? function->ResultValue()->Evaluate() : nullptr) == K::Int) {
                auto fast = std::make_unique<LengthE>();
                fast->function = function;
                fast->argument = std::move(e->arguments[0].expression);
                return fast;
            }
            if (typeid(*function) == typeid(TraIntToStrFunction) && e->arguments.size() == 1 &&
                function->ParamCount() == 1 && function->Params(0)->IsReadOnly && nodeKind(function->Params(0)->Value()) == K::Int &&
                nodeKind(function->ResultValue() ? function->ResultValue()->Evaluate() : nullptr) == K::Str) {
                auto fast = std::make_unique<IntToStrE>();
                fast->function = function;
                fast->argument = std::move(e->arguments[0].expression);
                return fast;
            }
            return e;
        }
        return nullptr;
    }

    /// Counts the builder's recursion: a long chain of operators or of else-ifs (which the
    /// node tree runs by iteration) stays on the tree rather than nesting evaluators.
    struct Nesting {
        explicit Nesting(int& aDepth) : depth(aDepth) { ++depth; }
        ~Nesting() { --depth; }
        bool tooDeep() const { return depth > kMaxBuildDepth; }
        int& depth;
    };
    static constexpr int kMaxBuildDepth = 500;

    ExprPtr operatorNode(TraExpression* e) {
        const Nesting nesting(m_depth);
        if (nesting.tooDeep())
            return nullptr;
        const TraTokenType op = e->Operator;
        if (op == TraTokenType::ttUnknown) {
            if (e->Value2() || !e->Value1())
                return e->Value1() || e->Value2() ? nullptr : std::make_unique<NoneE>();
            return expression(e->Value1(), e, true);
        }
        const bool relational = IsRelational(op);
        const bool unary = isUnary(op);
        if (!relational && !unary && !isArithmetic(op))
            return nullptr;
        if (!e->Value1())
            return std::make_unique<NoneE>();
        ExprPtr left = expression(e->Value1(), e, true);
        ExprPtr right = unary || !e->Value2() ? nullptr : expression(e->Value2(), e, false);
        if (!left || (!unary && e->Value2() && !right))
            return nullptr;
        // Integer slot against an Integer constant: the loops' arithmetic and tests.
        auto* slot = dynamic_cast<SlotE*>(left.get());
        auto* constant = dynamic_cast<ConstE*>(right.get());
        if (slot && constant && constant->value.k == K::Int && m_form.kinds[size_t(slot->slot)] == K::Int) {
            if (relational) {
                auto fast = std::make_unique<SlotConstCompareE>();
                fast->slot = slot->slot;
                fast->constant = constant->value.i;
                fast->op = op;
                return fast;
            }
            const bool divides = (op == TraTokenType::ttDiv || op == TraTokenType::ttMod) &&
                                 constant->value.i != 0 && constant->value.i != -1;
            if (op == TraTokenType::ttPlus || op == TraTokenType::ttMinus || op == TraTokenType::ttStar || divides) {
                auto fast = std::make_unique<SlotConstArithE>();
                fast->slot = slot->slot;
                fast->constant = constant->value.i;
                fast->op = op;
                fast->line = e->LineNo;
                fast->column = e->CharPos;
                return fast;
            }
        }
        if (relational && constant && constant->value.k == K::Int) {
            auto fast = std::make_unique<CompareConstE>();
            fast->left = std::move(left);
            fast->constant = constant->value.i;
            fast->op = op;
            fast->line = e->LineNo;
            fast->column = e->CharPos;
            return fast;
        }
        auto node = std::make_unique<OpE>();
        node->op = op;
        node->relational = relational;
        if (!unary)
            node->right = right ? std::move(right) : std::make_unique<NoneE>();
        node->rightFirst = !(node->right && node->right->isVariableRead());
        node->pure = left->isPure() && (!node->right || node->right->isPure());
        const auto leafOf = [](Expr* aExpr, OpE::Leaf& aLeaf) {
            if (auto* slotRead = dynamic_cast<SlotE*>(aExpr)) {
                aLeaf.slot = slotRead->slot;
            } else if (auto* c = dynamic_cast<ConstE*>(aExpr); c && (c->value.k == K::Int || c->value.k == K::Ext)) {
                aLeaf.constant = true;
                aLeaf.integer = c->value.k == K::Int;
                aLeaf.intValue = aLeaf.integer ? c->value.i : 0;
                aLeaf.value = c->value.k == K::Int ? static_cast<long double>(c->value.i) : c->value.x;
            }
        };
        leafOf(left.get(), node->leftLeaf);
        if (node->right)
            leafOf(node->right.get(), node->rightLeaf);
        node->left = std::move(left);
        node->line = e->LineNo;
        node->column = e->CharPos;
        return node;
    }

    static TraValue* unwrapped(TraValue* aNode) {
        while (aNode && typeid(*aNode) == typeid(TraExpression) &&
               static_cast<TraExpression*>(aNode)->Operator == TraTokenType::ttUnknown &&
               !static_cast<TraExpression*>(aNode)->Value2())
            aNode = static_cast<TraExpression*>(aNode)->Value1();
        return aNode;
    }

    /// The statement for S := S + A + B ... (two or more operands after S), or null.
    std::unique_ptr<Stmt> appendChain(int aSlot, TraValue* aSum) {
        std::vector<TraExpression*> sums;
        TraValue* node = aSum;
        while (node && typeid(*node) == typeid(TraExpression)) {
            auto* e = static_cast<TraExpression*>(node);
            if (e->Operator != TraTokenType::ttPlus || !e->Value2() || sums.size() >= ChainAppendS::kMax)
                return nullptr;
            sums.push_back(e);
            node = unwrapped(e->Value1());
            if (node && typeid(*node) == typeid(TraVariableValue))
                break;
        }
        if (sums.size() < 2 || !node || typeid(*node) != typeid(TraVariableValue))
            return nullptr;
        auto it = m_slotOf.find(static_cast<TraVariableValue*>(node));
        if (it == m_slotOf.end() || it->second != aSlot)
            return nullptr;
        auto s = std::make_unique<ChainAppendS>();
        s->slot = aSlot;
        bool variableSeen = false;
        for (TraExpression* sum : sums) {
            ExprPtr right = expression(sum->Value2(), sum, false);
            if (!right)
                return nullptr;
            // The tree reads a variable operand when its operator applies, after the
            // operands below it ran: only operands without effects may follow one.
            if (variableSeen && !right->isPure())
                return nullptr;
            variableSeen = variableSeen || right->isVariableRead();
            s->rights.push_back(std::move(right));
            s->lines.push_back(sum->LineNo);
            s->columns.push_back(sum->CharPos);
        }
        return s;
    }

    bool branch(TraStatement* aParent, Block& aBlock) {
        for (int i = 0; i < aParent->ChildCount(); ++i) {
            TraRelative* child = aParent->Children(i);
            TraStatement* s = child ? child->AsStatement() : nullptr;
            if (!s)
                continue;
            std::unique_ptr<Stmt> built = statementOrTree(s);
            if (!built)
                return false;
            aBlock.push_back(std::move(built));
        }
        return true;
    }

    std::unique_ptr<Stmt> statement(TraStatement* aStatement) {
        const Nesting nesting(m_depth);
        if (nesting.tooDeep())
            return nullptr;
        const std::type_info& type = typeid(*aStatement);
        if (type == typeid(TraExpression)) {
            auto* e = static_cast<TraExpression*>(aStatement);
            if (e->Operator != TraTokenType::ttColonEqual) {
                ExprPtr x = operatorNode(e);
                if (!x)
                    return nullptr;
                auto s = std::make_unique<ExprS>();
                s->expression = std::move(x);
                return s;
            }
            if (!e->Value1())
                return nullptr;
            Target t;
            if (typeid(*e->Value1()) != typeid(TraVariableValue) ||
                !target(static_cast<TraVariableValue*>(e->Value1()), e, true, t))
                return nullptr;
            // S := S + A + B ... on a String slot: appended in place.
            if (t.slot >= 0 && !t.readOnly && t.kind == K::Str)
                if (std::unique_ptr<Stmt> chain = appendChain(t.slot, e->Value2()))
                    return chain;
            // S := S + X on a String slot: appended in place.
            if (t.slot >= 0 && !t.readOnly && t.kind == K::Str && e->Value2() &&
                typeid(*e->Value2()) == typeid(TraExpression)) {
                auto* sum = static_cast<TraExpression*>(e->Value2());
                if (sum->Operator == TraTokenType::ttPlus && sum->Value2()) {
                    TraValue* left = sum->Value1();
                    while (left && typeid(*left) == typeid(TraExpression) &&
                           static_cast<TraExpression*>(left)->Operator == TraTokenType::ttUnknown &&
                           !static_cast<TraExpression*>(left)->Value2())
                        left = static_cast<TraExpression*>(left)->Value1();
                    if (left && typeid(*left) == typeid(TraVariableValue)) {
                        auto it = m_slotOf.find(static_cast<TraVariableValue*>(left));
                        if (it != m_slotOf.end() && it->second == t.slot) {
                            ExprPtr right = expression(sum->Value2(), sum, false);
                            if (!right)
                                return nullptr;
                            if (!right->isVariableRead()) {
                                auto s = std::make_unique<AppendS>();
                                s->slot = t.slot;
                                s->right = std::move(right);
                                s->line = sum->LineNo;
                                s->column = sum->CharPos;
                                return s;
                            }
                        }
                    }
                }
            }
            auto s = std::make_unique<AssignS>();
            s->target = t;
            if (t.slot >= 0 && !t.readOnly && t.kind == K::Int)
                s->intSlot = t.slot;
            if (t.slot >= 0 && !t.readOnly && t.kind == K::Ext)
                s->extSlot = t.slot;
            s->source = e->Value2() ? expression(e->Value2(), e, false) : std::make_unique<NoneE>();
            if (!s->source)
                return nullptr;
            s->line = e->LineNo;
            s->column = e->CharPos;
            return s;
        }
        if (type == typeid(TraIfStatement)) {
            auto* i = static_cast<TraIfStatement*>(aStatement);
            auto s = std::make_unique<IfS>();
            if (i->Condition()) {
                s->condition = expression(i->Condition(), nullptr, true);
                if (!s->condition)
                    return nullptr;
            }
            if (!branch(i, s->then))
                return nullptr;
            if (TraStatement* other = i->ElseBranch()) {
                auto* plain = typeid(*other) == typeid(TraIfStatement) ? static_cast<TraIfStatement*>(other) : nullptr;
                if (plain && !plain->Condition() && !plain->ElseBranch()) {
                    if (!branch(plain, s->elseBlock))
                        return nullptr;
                } else {
                    s->otherwise = statementOrTree(other);
                    if (!s->otherwise)
                        return nullptr;
                }
            }
            return s;
        }
        if (type == typeid(TraForLoop)) {
            auto* loop = static_cast<TraForLoop*>(aStatement);
            if (!loop->ControlVariable() || !loop->StartValue() || !loop->EndValue())
                return nullptr;
            auto s = std::make_unique<ForS>();
            TraExpression* owner = nullptr;
            bool first = true;
            TraVariableValue* control = variableOf(loop->ControlVariable(), owner, first);
            if (!control || !target(control, owner, first, s->control))
                return nullptr;
            s->start = expression(loop->StartValue(), nullptr, true);
            s->end = expression(loop->EndValue(), nullptr, true);
            if (!s->start || !s->end)
                return nullptr;
            s->startIsVariable = s->start->isVariableRead();
            s->downTo = loop->IsDownTo;
            s->line = loop->LineNo;
            s->column = loop->CharPos;
            if (!branch(loop, s->body))
                return nullptr;
            return s;
        }
        if (type == typeid(TraWhileLoop)) {
            auto* loop = static_cast<TraWhileLoop*>(aStatement);
            auto s = std::make_unique<WhileS>();
            s->line = loop->LineNo;
            s->column = loop->CharPos;
            s->condition = expression(loop->Condition(), nullptr, true);
            if (!s->condition || !branch(loop, s->body))
                return nullptr;
            return s;
        }
        if (type == typeid(TraRepeatLoop)) {
            auto* loop = static_cast<TraRepeatLoop*>(aStatement);
            auto s = std::make_unique<RepeatS>();
            s->line = loop->LineNo;
            s->column = loop->CharPos;
            s->condition = expression(loop->Condition(), nullptr, true);
            if (!s->condition || !branch(loop, s->body))
                return nullptr;
            return s;
        }
        return nullptr;
    }

public:
    /// Statements the form runs itself (not on the tree): a program without any keeps to
    /// the tree.
    int native() const { return m_native; }

private:
    static bool treeParts() { return TreePartsFlag(); }
    SlotProgram& m_form;
    int m_native = 0;
    int m_depth = 0;
    std::unordered_map<const TraVariableValue*, int> m_slotOf;
    std::vector<unsigned char> m_readOnly;
};

}  // namespace

namespace {
bool& slotFormsFlag() {
    static bool enabled = true;
    return enabled;
}
}  // namespace

bool SlotFormsEnabled() {
    return slotFormsFlag();
}

void SetSlotFormsEnabled(bool aEnabled) {
    slotFormsFlag() = aEnabled;
}

void SetSlotTreePartsEnabled(bool aEnabled) {
    TreePartsFlag() = aEnabled;
}

SlotProgram* BuildSlotProgram(TraProgram& aProgram) {
    if (!SlotFormsEnabled() || !aProgram.Compiled())
        return nullptr;
    auto form = std::make_unique<SlotProgram>(aProgram);
    Builder builder(*form);
    if (!builder.buildSlots() || !builder.buildBody() || builder.native() == 0)
        return nullptr;
    return form.release();
}

void RunSlotProgram(SlotProgram& aForm, TraOrvelProgramCallValue& aCall) {
    aForm.invoke(aCall, nullptr);
}

void RunSlotProgramAsEntry(SlotProgram& aForm) {
    aForm.runEntry();
}

void FreeSlotProgram(SlotProgram* aForm) {
    delete aForm;
}

}  // namespace script
