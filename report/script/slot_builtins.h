#pragma once

// The evaluators of the slot form that call built-in routines: the general call through the
// routine's formals, and the routines computed here (IntToStr, Length, the string routines,
// the one-number routines, Round and Trunc) as the routines compute them (see slot_form.h).

#include "report/script/slot_statements.h"

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace script {

namespace slot {

/// A call of a built-in routine: the arguments go into its formals, it computes, var
/// parameters go back, the result is read from its result value.
struct BuiltInCallE final : Expr {
    /// The call run; its result node as aRead takes it (read while the formals and result
    /// of a call this one began inside are still this call's).
    template <class Read>
    std::invoke_result_t<Read, TraValue*> run(Val* f, Read aRead) {
        // As the tree's call: a call begun while another one through the same node passes
        // its arguments puts that call's formals and result back.
        std::optional<TraProgramCallValue::HeldValues> held;
        if (function->Passing())
            held.emplace(*function);
        try {
            TraProgramCallValue::PassingArguments passing(*function);
            for (size_t i = 0; i < arguments.size(); ++i)
                arguments.pass(i, f, function->Params(int(i))->Value());
            function->ExecuteFunction();
            if (arguments.anyBack())
                writeBack(f, *function, arguments);
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
        TraValue* value = function->ResultValue() ? function->ResultValue()->Evaluate() : nullptr;
        return aRead(value);
    }
    Val eval(Val* f) override {
        return run(f, [](TraValue* aValue) { return aValue ? readNode(aValue) : Val{}; });
    }
    /// The call run, its result node's copy in the throw-away bin (a Variant or a Char, which
    /// the form does not carry; the routine's node may serve other calls).
    TraValue* node(Val* f) {
        return run(f, [](TraValue* aValue) { return aValue ? script::CopyToTemp(aValue) : nullptr; });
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

/// Round and Trunc: the Integer computed here from a number (ties to even; toward zero),
/// with the routine's failures ("Invalid floating point operation", "Floating point
/// overflow", "Range check error" past 32 bits); an argument of another kind goes into the
/// routine's formal as the call passes it and the routine computes.
struct RoundTruncE final : Expr {
    /// The whole number of a finite x (ties to even, or toward zero) as a 64-bit integer:
    /// one x87 rounding (nearbyintl and truncl change the control word, which is slow), a
    /// step toward zero for Trunc where it rounded away. The lowest 64-bit integer where x is
    /// out of range (or is that integer).
    [[gnu::always_inline]] static qint64 rounded(long double x, bool aRound) {
        qint64 r = roundedInt64(x);
        if (!aRound && r != std::numeric_limits<qint64>::min()) {
            if (x >= 0 ? static_cast<long double>(r) > x : static_cast<long double>(r) < x)
                r += x >= 0 ? -1 : 1;
        }
        return r;
    }
    /// The Integer of a number, or the failure the routine and its Integer result give.
    [[gnu::always_inline]] static qint32 whole(long double x, bool aRound) {
        if (std::isnan(x))
            fail("Invalid floating point operation");
        if (std::isinf(x))
            fail("Floating point overflow");
        const qint64 r = rounded(x, aRound);
        if (r >= std::numeric_limits<qint32>::min() && r <= std::numeric_limits<qint32>::max())
            return qint32(r);
        return ToInteger(aRound ? std::nearbyint(x) : std::trunc(x));  // fails as the routine does
    }
    Val eval(Val* f) override {
        qint32 i = 0;
        LazyVal other;
        if (evalInt(f, i, other))
            return Val::Int(i);
        return other.take();
    }
    bool evalInt(Val* f, qint32& aOut, LazyVal& aOther) override {
        try {
            if (pure) {
                const long double x = argument->num(f);
                if (!std::isnan(x)) {
                    aOut = whole(x, round);
                    return true;
                }
            }
            LazyVal value;
            qint32 n = 0;
            if (numberFirst) {
                // (A number member's read or an operator over one, `Trunc(A.Left * 4)`: its
                // number without a Val; an Integer or any other value as below.)
                bool number = false;
                const long double x = argument->evalNum(f, number, value);
                if (number) {
                    aOut = whole(x, round);
                    return true;
                }
                if (value.live() && value.get().k == K::Int) {
                    aOut = value.get().i;
                    return true;
                }
            } else if (argument->evalInt(f, n, value)) {
                aOut = n;  // a whole number is its own Round and Trunc
                return true;
            }
            Val& v = value.get();
            if (v.k == K::Ext) {
                aOut = whole(v.x, round);
                return true;
            }
            storeNode(function->Params(0)->Value(), v);
            function->ExecuteFunction();
        } catch (EScriptRunError& e) {
            annotate(e, line, column);
            throw;
        }
        TraValue* value = function->ResultValue() ? function->ResultValue()->Evaluate() : nullptr;
        Val& other = aOther.get();
        other = value ? readNode(value) : Val{};
        aOut = other.i;
        return other.k == K::Int;
    }
    bool pureInt(Val* f, qint32& aOut) override {
        const long double r = num(f);
        if (std::isnan(r))
            return false;
        aOut = qint32(r);
        return true;
    }
    long double num(Val* f) override {
        if (!pure)
            return kNoNumber;
        const long double x = argument->num(f);
        if (!std::isfinite(x))
            return kNoNumber;
        const qint64 r = rounded(x, round);
        if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
            return kNoNumber;  // the general way fails
        return static_cast<long double>(r);
    }
    bool isPure() const override { return pure; }
    bool callsScripts() const override { return argument->callsScripts(); }
    TraSystemFunction* function = nullptr;
    ExprPtr argument;
    int line = 0, column = 0;  ///< of the call (the routine's node may serve several)
    bool round = true;  ///< Round; else Trunc
    bool pure = false;  ///< the argument is pure (the routine itself has no effects)
    bool numberFirst = false;  ///< the argument gives a number nearly always (see NumberFirst)
};

}  // namespace slot

}  // namespace script
