#include "report/script/slot_form.h"

#include "report/script/calls.h"
#include "report/script/errors.h"
#include "report/script/tokens.h"
#include "report/script/expression.h"
#include "report/script/program.h"
#include "report/script/statements.h"
#include "report/script/system_functions.h"
#include "report/script/values.h"

#include <cmath>
#include <limits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace script {
namespace {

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
    TraExpression* owner;
    bool first;
};

/// A binary or unary operator, or a comparison.
struct OpE final : Expr {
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
        while (downTo ? counter >= last.i : counter <= last.i) {
            CheckCancel();
            runBlock(body, f);
            counter += step;
            if (counter < std::numeric_limits<qint32>::min() || counter > std::numeric_limits<qint32>::max())
                break;
            control.assign(f, Val::Int(qint32(counter)));
        }
    }
    Target control;
    ExprPtr start, end;
    bool startIsVariable = false;
    bool downTo = false;
    Block body;
};

struct WhileS final : Stmt {
    void run(Val* f) override {
        for (;;) {
            CheckCancel();
            if (!isTrue(*condition, f))
                break;
            runBlock(body, f);
        }
    }
    ExprPtr condition;
    Block body;
};

struct RepeatS final : Stmt {
    void run(Val* f) override {
        for (;;) {
            CheckCancel();
            runBlock(body, f);
            if (isTrue(*condition, f))
                break;
        }
    }
    ExprPtr condition;
    Block body;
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
    bool hasVarParams = false;       ///< a parameter declared var

    /// Runs a call whose formals hold the arguments; a function's result into aResult, or
    /// (none) into the call's result value.
    /// aFormals: the call's formal value nodes, when the caller has them at hand.
    void invoke(TraOrvelProgramCallValue& aCall, Val* aResult, TraValue* const* aFormals = nullptr);
};

void SlotProgram::invoke(TraOrvelProgramCallValue& aCall, Val* aResult, TraValue* const* aFormals) {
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
    } else {
        for (size_t i = 0; i < count; ++i) {
            f[i] = readNode(nodes[i]);
            f[i].k = kinds[i];
        }
    }
    const int passed = std::min({aCall.ParamCount(), aCall.ArgumentCount(), int(paramSlots.size())});
    for (int i = 0; i < passed; ++i) {
        const int slot = paramSlots[size_t(i)];
        TraValue* formal = aFormals ? aFormals[i] : aCall.Params(i)->Value();
        if (formal && formal->ValueTag() == TraValue::Tag::Integer && kinds[size_t(slot)] == K::Int)
            f[slot].i = static_cast<TraIntegerValue*>(formal)->Value();
        else
            convertInto(kinds[size_t(slot)], readNode(formal), f[slot]);
    }
    active = f;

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
    }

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
                for (size_t i = 0; i < arguments.size(); ++i) {
                    qint32 number = 0;
                    if (arguments[i].integerFormal && arguments[i].expression->pureInt(f, number)) {
                        arguments[i].integerFormal->SetValue(number);
                        continue;
                    }
                    const Val v = arguments[i].expression->eval(f);
                    if (arguments[i].integerFormal && v.k == K::Int)
                        arguments[i].integerFormal->SetValue(v.i);
                    else
                        storeNode(call->Params(int(i))->Value(), v);
                }
                DepthGuard depth;
                if (SlotProgram* form = program->SlotForm()) {
                    form->invoke(*call, &result, formals.data());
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
    TraSystemFunction* function = nullptr;
    ExprPtr argument;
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
            if (kind != K::Int && kind != K::Str && kind != K::Bool)
                return -1;
            const int slot = int(m_form.kinds.size());
            m_form.kinds.push_back(kind);
            m_form.hasStrings = m_form.hasStrings || kind == K::Str;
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
        for (int i = 0; i < p.VariableCount(); ++i)
            if (add(p.Variables(i)) < 0)
                return false;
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
            std::unique_ptr<Stmt> built = statement(s);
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

    /// aOwner/aFirst: the expression whose operand aNode is (null for a root).
    ExprPtr expression(TraValue* aNode, TraExpression* aOwner, bool aFirst) {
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

    ExprPtr operatorNode(TraExpression* e) {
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
        node->left = std::move(left);
        node->line = e->LineNo;
        node->column = e->CharPos;
        return node;
    }

    bool branch(TraStatement* aParent, Block& aBlock) {
        for (int i = 0; i < aParent->ChildCount(); ++i) {
            TraRelative* child = aParent->Children(i);
            TraStatement* s = child ? child->AsStatement() : nullptr;
            if (!s)
                continue;
            std::unique_ptr<Stmt> built = statement(s);
            if (!built)
                return false;
            aBlock.push_back(std::move(built));
        }
        return true;
    }

    std::unique_ptr<Stmt> statement(TraStatement* aStatement) {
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
            if (TraValue* assigned = e->Value1(); typeid(*assigned) != typeid(TraVariableValue) ||
                !target(static_cast<TraVariableValue*>(assigned), e, true, t))
                return nullptr;
            // S := S + X on a String slot: appended in place.
            if (TraValue* value = e->Value2(); t.slot >= 0 && !t.readOnly && t.kind == K::Str && value &&
                typeid(*value) == typeid(TraExpression)) {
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
                    s->otherwise = statement(other);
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
            if (!branch(loop, s->body))
                return nullptr;
            return s;
        }
        if (type == typeid(TraWhileLoop)) {
            auto* loop = static_cast<TraWhileLoop*>(aStatement);
            auto s = std::make_unique<WhileS>();
            s->condition = expression(loop->Condition(), nullptr, true);
            if (!s->condition || !branch(loop, s->body))
                return nullptr;
            return s;
        }
        if (type == typeid(TraRepeatLoop)) {
            auto* loop = static_cast<TraRepeatLoop*>(aStatement);
            auto s = std::make_unique<RepeatS>();
            s->condition = expression(loop->Condition(), nullptr, true);
            if (!s->condition || !branch(loop, s->body))
                return nullptr;
            return s;
        }
        return nullptr;
    }

    SlotProgram& m_form;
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

SlotProgram* BuildSlotProgram(TraProgram& aProgram) {
    if (!SlotFormsEnabled() || !aProgram.Compiled())
        return nullptr;
    auto form = std::make_unique<SlotProgram>(aProgram);
    Builder builder(*form);
    if (!builder.buildSlots() || !builder.buildBody())
        return nullptr;
    return form.release();
}

void RunSlotProgram(SlotProgram& aForm, TraOrvelProgramCallValue& aCall) {
    aForm.invoke(aCall, nullptr);
}

void FreeSlotProgram(SlotProgram* aForm) {
    delete aForm;
}

}  // namespace script
