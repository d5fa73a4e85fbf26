#pragma once

// Report objects' members of enumerated, Char, date, Variant and Currency kinds in the slot form,
// however a script reaches the object (by name, a variable, a cast, a list's element, a
// routine's Sender): read and written through the adapters' bound accesses on the member
// chains (slot_chains.h), with the tree's member nodes' conversions restated on the buffer
// an access reads and writes (slot_member_kinds.cpp; the builder's part in
// slot_builder_member_kinds.cpp). A date's and a Char's value go through the accesses'
// typed reads and writes (GetNumber, SetNumber: the day number; GetChar, SetChar): a date
// taken as a number or a date is its day number (DaysChainE), a Char compared with a literal
// its code (CharChainCompareE), with no node of the member's class on the way.

#include "report/script/slot_chain_steps.h"
#include "report/script/slot_chains.h"
#include "report/script/slot_node_values.h"
#include "report/script/slot_objects.h"

#include <bit>
#include <cmath>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace script {
namespace slot {

/// Whether a node is an enumerated value's of exactly that class (not a Boolean's): a
/// parameter, local or Result of an enumerated type keeps its value in it, as a Variant's does.
inline bool isEnumNode(const TraValue* aNode) {
    return aNode && typeid(*aNode) == typeid(TraEnumValue);
}

/// aNode without the groups around it (the parser's holders of an operand, parentheses).
inline NodeValueE* ungrouped(NodeValueE* aNode) {
    while (auto* group = dynamic_cast<NodeOperatorE*>(aNode)) {
        if (group->way != NodeOperatorE::Way::Group || group->right || !group->left)
            return aNode;
        aNode = group->left.get();
    }
    return aNode;
}

/// The value of an enumerated type an expression names (a constant: no effects, no failure)
/// that aNode hands on, alone or in groups; null for any other node.
inline const TraEnumValue* namedEnumConstant(NodeValueE* aNode) {
    aNode = ungrouped(aNode);
    const TraValue* node = nullptr;
    if (auto* named = dynamic_cast<ObjectNodeE*>(aNode))
        node = named->node;
    else if (auto* pinned = dynamic_cast<PinnedNodeE*>(aNode))
        node = pinned->node;
    // (Such a node runs as itself: its Execute gives it.)
    return node && typeid(*node) == typeid(TraEnumValue) ? static_cast<const TraEnumValue*>(node) : nullptr;
}

/// Whether a member's value node is of a kind read by KindChainReadNodeE: an enumerated
/// value, a Char, a date or a Variant of exactly those classes.
inline bool chainNodeKind(const TraValue* aNode) {
    if (!aNode)
        return false;
    const std::type_info& type = typeid(*aNode);
    return type == typeid(TraEnumValue) || type == typeid(TraCharValue) || type == typeid(TraDateTimeValue) ||
           type == typeid(TraDateValue) || type == typeid(TraTimeValue) || type == typeid(TraVariantValue);
}

/// A failure of a member's access taken as the tree's member node takes it: a run failure
/// as it is, an adapter's failure as a run failure (ending the run at the member), placed at
/// the chain's last member.
template <class F>
auto chainAccess(const MemberChain& aChain, F aWork) -> decltype(aWork()) {
    try {
        return aWork();
    } catch (EScriptRunError& e) {
        aChain.place(e, aChain.last);
        throw;
    } catch (const base::Exception& e) {
        EScriptRunError failure(e.Message());
        aChain.place(failure, aChain.last);
        throw failure;
    }
}

/// The value of a member of such a kind, however its object is reached (a chain, see
/// slot_chains.h): the access's buffer loaded into a node of the member's own class as the
/// tree's member node loads it (raLoadValueFromParam), handed on as that node. The node keeps
/// what the member gave last, which a read that finds no object (or no access) gives, as the
/// member node's result does on the tree. Its own node for each place it is read at.
struct KindChainReadNodeE final : NodeValueE {
    TraValue* value(Val* f) override {
        MemberChain& way = *chain;
        way.at(line, column);
        const TraMemberAccess* access = nullptr;
        QObject* object = way.reach(f, access);
        if (object && access)
            load(*access, object);
        return held.get();
    }
    /// The member read into held (slot_member_kinds.cpp).
    void load(const TraMemberAccess& aAccess, QObject* aObject);
    /// A Char member's code (kind daChar): the member read as value reads it, held's code.
    char32_t code(Val* f) {
        MemberChain& way = *chain;
        way.at(line, column);
        const TraMemberAccess* access = nullptr;
        auto* node = static_cast<TraCharValue*>(held.get());
        if (QObject* object = way.reach(f, access); object && access) {
            char32_t read = 0;
            if (chainAccess(way, [&] { return access->GetChar(object, read); }))
                node->SetValue(read);
        }
        return node->Value();
    }
    /// An enumerated member's ordinal (kind daEnum): the member read as value reads it (the
    /// access's Integer read, the buffer's toInt), held's ordinal.
    int ordinal(Val* f) {
        MemberChain& way = *chain;
        way.at(line, column);
        const TraMemberAccess* access = nullptr;
        auto* node = static_cast<TraEnumValue*>(held.get());
        if (QObject* object = way.reach(f, access); object && access) {
            qint32 read = 0;
            if (chainAccess(way, [&] { return access->GetInteger(object, read); }))
                node->SetOrd(read);
        }
        return node->Ord();
    }
    std::shared_ptr<MemberChain> chain;
    std::unique_ptr<TraValue> held;  ///< of the member's value node's class, its type name kept
    TraDataType kind = TraDataType::daUnknown;
    int line = 0, column = 0;  ///< the member's place
};

/// The day number of a date member (DateTime, Date, Time), however its object is reached (a
/// chain), where its value is taken as a number or a date (an Extended or Double formal, a
/// date parameter, a date variable, a date shifted by days): the access's number read into
/// the day number the member's node would hold (raLoadValueFromParam's toDouble), without the
/// node. A read that finds no object (or no access) gives what the member gave last, as the
/// member node's value on the tree.
struct DaysChainE final : Expr {
    Val eval(Val* f) override { return Val::Ext(days(f)); }
    long double evalNum(Val* f, bool& aNumber, LazyVal&) override {
        aNumber = true;
        return days(f);
    }
    double days(Val* f) {
        MemberChain& way = *chain;
        // (A later read in a statement read once: see keepDays.)
        if (way.keep) [[unlikely]]
            if (const OnceGroup& g = *way.keep; way.daysRun == g.run && g.pure) {
                last = way.daysKept;
                return last;
            }
        way.at(line, column);
        const TraMemberAccess* access = nullptr;
        if (QObject* object = way.reach(f, access); object && access) {
            double read = 0;
            if (chainAccess(way, [&] { return access->GetNumber(object, read); })) {
                last = read;
                if (way.keep) [[unlikely]]
                    keepDays(way, read, *access);
            }
        }
        return last;
    }
    /// The day number a chain of a statement read once (MemberChain::keep) read, kept for the
    /// later reads of the member in the same run when every access met so far was without
    /// effects (the chain's own, its group's): those reads, of the same root, links and member
    /// with nothing between that could change them, would read the same object and value, so
    /// they take it without reaching (DaysChainE::days).
    [[gnu::noinline]] static void keepDays(MemberChain& way, double aDays, const TraMemberAccess& aAccess) {
        // (A chain whose root is read once has told its group whether its reach was so.)
        const OnceGroup& g = *way.keep;
        if (g.pure && (way.group || (way.readsPure() && aAccess.ReadsWithoutEffects()))) {
            way.daysRun = g.run;
            way.daysKept = aDays;
        }
    }
    /// (Its evalNum always answers a number: a routine of a number asks it for that first.)
    bool readsNumberMember() const override { return true; }
    std::shared_ptr<MemberChain> chain;
    double last = 0;  ///< what the member gave last
    int line = 0, column = 0;  ///< the member's place
};

/// A one-number routine (Frac, Int, Sqrt ...) of a date member's day number (DaysChainE, the
/// routine's Extended formal taking the member's date node as its day number): the routine's
/// value computed here, as OneNumberE computes it from the number its argument gives, without
/// a Val, so that an operator or a Round or Trunc over it takes its number
/// (`Trunc(Frac(R.PrintDateTime) * 4)`). Failures as the call's: the member's placed at the
/// member, the routine's ("Invalid floating point operation") at the call.
struct DaysRoutineE final : Expr {
    Val eval(Val* f) override { return Val::Ext(number(f)); }
    long double evalNum(Val* f, bool& aNumber, LazyVal&) override {
        aNumber = true;
        return number(f);
    }
    bool readsNumberMember() const override { return true; }
    long double number(Val* f) {
        try {
            long double r = 0;
            if (!OneNumberE::apply(fn, days->days(f), r))
                fail("Invalid floating point operation");
            return r;
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
    }
    std::unique_ptr<DaysChainE> days;
    OneNumberE::Fn fn = OneNumberE::Fn::Frac;
    int line = 0, column = 0;  ///< of the call
};

/// Round or Trunc of a date member's day number, of Frac or Int of it, or of either of those
/// with an Integer constant by + - * (`Trunc(R.PrintDateTime)`, `Trunc(Frac(R.PrintDateTime) * 4)`):
/// the day number is a double, and where each step on it is exact in double (Frac and Int
/// always are; a sum or difference whose rounding error is 0; a product whose significant bits
/// fit in 53) the Extended steps of the routines and the operator give that same number, so
/// the Integer is taken from the double by one conversion, without the 80-bit unit. Any
/// other value (not finite, a step not exact, outside the Integer range) is computed from the
/// same day number in Extended as the routine, the operator and Round or Trunc compute it,
/// failures placed as theirs. Everything but the Integer's evaluation is the original's.
struct DaysWholeE final : Expr {
    /// What is done to the day number before Round or Trunc.
    struct Steps {
        bool routine = false;  ///< Frac or Int of it first
        OneNumberE::Fn fn = OneNumberE::Fn::Frac;
        bool operation = false;  ///< then an operator with an Integer constant
        TraTokenType op = TraTokenType::ttStar;
        bool constantLeft = false;  ///< `4 - Frac(D)` rather than `Frac(D) - 4`
        qint32 constant = 0;
        bool round = false;  ///< Round; else Trunc
        // (Set by settle: the constant's odd part's bits, a product's test.)
        int constantBits = 0;
        void settle() {
            const quint32 magnitude = constant < 0 ? 0u - quint32(constant) : quint32(constant);
            constantBits = magnitude == 0 ? 0 : 32 - std::countl_zero(magnitude >> std::countr_zero(magnitude));
        }
        /// The value's Integer when every step is exact in double and it is in range: true with
        /// it in aOut; false otherwise (nothing decided).
        [[gnu::always_inline]] bool exact(double aDays, qint32& aOut) const {
            if (!std::isfinite(aDays)) [[unlikely]]
                return false;
            double x = aDays;
            if (routine) {
                // Toward zero keeping the sign, as the Extended truncation: a double of 2^63 or
                // more is whole already.
                const double whole =
                    std::fabs(x) < 0x1p63 ? std::copysign(static_cast<double>(static_cast<qint64>(x)), x) : x;
                x = fn == OneNumberE::Fn::Frac ? x - whole : whole;  // (x - whole is exact)
            }
            if (operation) {
                const double c = constant;
                if (op == TraTokenType::ttStar) {
                    if (!productExact(x))
                        return false;
                    x = x * c;
                    if (!std::isfinite(x))
                        return false;
                } else {
                    double sum = 0;
                    if (!ExactDoubleStep(op, constantLeft ? c : x, constantLeft ? x : c, sum))
                        return false;
                    x = sum;
                }
            }
            if (round) {
#if defined(__SSE2__)
                if (!(std::fabs(x) <= 2147483647.0))
                    return false;
                aOut = _mm_cvtsd_si32(_mm_set_sd(x));  // half to even, as the Extended rounding
                return true;
#else
                return false;
#endif
            }
            if (!(x > -2147483649.0 && x < 2147483648.0))
                return false;
            aOut = static_cast<qint32>(x);  // toward zero
            return true;
        }
        /// Whether x times the constant is exact in double: the constant's odd part's bits and
        /// x's significant bits within 53 (a power of two moves only the exponent); a subnormal
        /// x is left to Extended.
        [[gnu::always_inline]] bool productExact(double x) const {
            const quint64 bits = std::bit_cast<quint64>(x);
            const quint64 exponent = (bits >> 52) & 0x7ff;
            const quint64 fraction = bits & ((quint64(1) << 52) - 1);
            if (exponent == 0)
                return fraction == 0;  // a zero is exact, a subnormal left out
            const int used = 53 - std::countr_zero(fraction | (quint64(1) << 52));
            return used + constantBits <= 53;
        }
        /// The value in Extended as the routine and the operator compute it (the operator's
        /// overflow failing with aOperatorLine, aOperatorColumn), then Round's or Trunc's
        /// Integer or failure.
        qint32 extended(long double aDays, int aOperatorLine, int aOperatorColumn) const {
            long double x = aDays;
            if (routine)
                OneNumberE::apply(fn, x, x);  // (Frac and Int do not fail)
            if (operation) {
                const long double c = constant;
                const long double l = constantLeft ? c : x;
                const long double r = constantLeft ? x : c;
                x = op == TraTokenType::ttPlus ? l + r : op == TraTokenType::ttMinus ? l - r : l * r;
                if (std::isinf(x) || std::isnan(x)) {
                    try {
                        fail("Floating point overflow");
                    } catch (EScriptRunError& e) {
                        annotate(e, aOperatorLine, aOperatorColumn);
                        throw;
                    }
                }
            }
            return RoundTruncE::whole(x, round);
        }
    };
    Val eval(Val* f) override {
        qint32 i = 0;
        LazyVal other;
        if (evalInt(f, i, other))
            return Val::Int(i);
        return other.take();
    }
    bool evalInt(Val* f, qint32& aOut, LazyVal&) override {
        double d = 0;
        try {
            d = days->days(f);
        } catch (EScriptRunError& e) {
            annotate(e, readLine, readColumn);  // (the innermost of the routine, the operator, the call)
            annotate(e, original->line, original->column);
            throw;
        }
        if (steps.exact(d, aOut)) [[likely]]
            return true;
        try {
            aOut = steps.extended(d, operatorLine, operatorColumn);
        } catch (EScriptRunError& e) {
            annotate(e, original->line, original->column);
            throw;
        }
        return true;
    }
    bool pureInt(Val* f, qint32& aOut) override { return original->pureInt(f, aOut); }
    long double num(Val* f) override { return original->num(f); }
    bool isPure() const override { return original->isPure(); }
    bool callsScripts() const override { return original->callsScripts(); }
    std::unique_ptr<RoundTruncE> original;  ///< owning the day number's read
    DaysChainE* days = nullptr;             ///< the read, in original
    Steps steps;
    int readLine = 0, readColumn = 0;  ///< where a failure of the read is placed first
    int operatorLine = 0, operatorColumn = 0;
};

/// A Char member compared with a Char literal, however its object is reached (a chain): the
/// member's code read through the access's Char read (raLoadValueFromParam's code point) and
/// compared as the Char's own Compare compares two Chars (`is` false), without the Char's node
/// and the Boolean's. A read that finds no object gives what the member gave last.
struct CharChainCompareE final : Expr {
    Val eval(Val* f) override { return Val::Bool(holds(f)); }
    bool evalTrue(Val* f) override { return holds(f); }
    bool holds(Val* f) {
        char32_t code = 0;
        try {
            code = read->code(f);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);  // (as the operator's: a failure the member did not place)
            throw;
        }
        if (op == TraTokenType::ttIs)
            return false;
        return RelationHolds(ThreeWayOrder(code, literalCode), op);
    }
    KindChainReadNodeE* read = nullptr;  ///< owned by node
    NodeValuePtr node;
    char32_t literalCode = 0;
    TraTokenType op = TraTokenType::ttEqual;
    int line = 0, column = 0;  ///< the operator's place
};

/// An enumerated member compared with a value of an enumerated type the expression names (a
/// constant), however its object is reached (a chain): the constant first (no effects), then
/// the member's ordinal read through the access's Integer read, compared with the constant's
/// as the tree's comparison of two enumerated values compares their ordinals, without the
/// Boolean temporary. A read that finds no object gives what the member gave last. Not for
/// `is`.
struct EnumChainCompareE final : Expr {
    Val eval(Val* f) override { return Val::Bool(holds(f)); }
    bool evalTrue(Val* f) override { return holds(f); }
    bool holds(Val* f) {
        const int right = constant->Ord();
        int left = 0;
        try {
            left = read->ordinal(f);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);  // (as the operator's: a failure the member did not place)
            throw;
        }
        return RelationHolds(ThreeWayOrder(left, right), op);
    }
    KindChainReadNodeE* read = nullptr;  ///< owned by node
    NodeValuePtr node;
    const TraEnumValue* constant = nullptr;  ///< the expression's own (pinned)
    TraTokenType op = TraTokenType::ttEqual;
    int line = 0, column = 0;  ///< the operator's place
};

/// An enumerated variable's slot compared with a constant of an enumerated type: the two
/// ordinals, as the comparison of the slot's node (EnumSlotNodeE's temporary) with the
/// constant compares them, without the temporaries. Not for `is`.
struct EnumSlotCompareE final : Expr {
    Val eval(Val* f) override { return Val::Bool(evalTrue(f)); }
    bool evalTrue(Val* f) override { return RelationHolds(ThreeWayOrder(f[slot].i, constant->Ord()), op); }
    int slot = 0;
    const TraEnumValue* constant = nullptr;  ///< the expression's own (pinned)
    TraTokenType op = TraTokenType::ttEqual;
};

/// A date member written (DateTime, Date, Time), however its object is reached (a chain),
/// from a number or a date the form carries: the source first (no value: nothing written),
/// then the member's object, then the day number written through the access as the tree's
/// member node writes its node's (a date takes an Integer's, an Extended's, a Single's, a
/// Double's or a date's value as its day number, in double). A failure of the write is
/// placed at the member, then at the assignment.
struct DaysChainWriteS final : Stmt {
    void run(Val* f) override;  // (slot_member_kinds.cpp)
    std::shared_ptr<MemberChain> chain;
    ExprPtr source;
    int line = 0, column = 0;              ///< the assignment's place
    int memberLine = 0, memberColumn = 0;  ///< the member's
};

/// A Char member written, however its object is reached (a chain): the source's node (as the
/// tree's assignment hands it; a Char literal's or a Char slot's code without one), then the
/// member's object, then the source converted as the member's Char node converts it (nothing
/// written when it takes none), then the character written through the access's Char write
/// (the buffer the Char node fills). A failure of the write is placed at the member, then at
/// the assignment.
struct CharChainWriteS final : Stmt {
    void run(Val* f) override;  // (slot_member_kinds.cpp)
    /// The object reached and aCode written (a code at hand: a literal's, a Char slot's).
    void write(Val* f, char32_t aCode);
    std::shared_ptr<MemberChain> chain;
    NodeValuePtr source;  ///< null for a literal the Char takes (constantCode)
    char32_t constantCode = 0;  ///< a literal's code as the Char node converts it
    int line = 0, column = 0;              ///< the assignment's place
    int memberLine = 0, memberColumn = 0;  ///< the member's
};

/// The character a Char node of code aCode gives a member's buffer (raStoreValueToParam's:
/// the first UTF-16 unit of its text, a null character for none).
QChar bufferChar(char32_t aCode);

/// An enumerated member written, however its object is reached (a chain): the source's node
/// (as the tree's assignment hands it), then the member's object, then the source converted
/// as the member's value node converts it (any enumerated value's ordinal; anything else
/// writes nothing), then the ordinal written through the access as the member node writes
/// it. A failure of the write is placed at the member, then at the assignment.
struct EnumChainWriteS final : Stmt {
    void run(Val* f) override;  // (slot_member_kinds.cpp)
    std::shared_ptr<MemberChain> chain;
    NodeValuePtr source;
    std::shared_ptr<TraValue> taker;  ///< of the member's value node's class: the conversion (shared per type)
    /// The source is an enumerated variable's slot (source an EnumSlotNodeE of it): its
    /// ordinal is what the conversion takes, no node made; -1 otherwise.
    int sourceSlot = -1;
    /// The source is a value of an enumerated type the expression names (a constant) that the
    /// conversion takes: its ordinal, found when built, no node read.
    bool constant = false;
    /// The source is a call of a function giving an enumerated value (inside source): its
    /// Result's ordinal taken from the callee's slot when its form keeps it there (what the
    /// conversion takes of the call's enumerated node), else the call's node converted.
    ProgramCallE* sourceCall = nullptr;
    int constantOrdinal = 0;
    int line = 0, column = 0;              ///< the assignment's place
    int memberLine = 0, memberColumn = 0;  ///< the member's
};

}  // namespace slot
}  // namespace script
