// Recursive calls inside expressions and argument lists: a call that runs the same program
// again while the statement is half evaluated must not disturb what that statement has
// already computed (a built-in routine's passed arguments and result, a program call's
// passed arguments, an operator's right operand). Each program runs on the node tree (slot
// forms off) and the normal way, and is compiled with Free Pascal, which must print the same.

#include "report/script/tests/slot_form_runner.h"

#include "report/model/script_adapter.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

namespace {

struct RecursiveCase {
    const char* name;
    const char* functions;  ///< the functions, each after a "//@ global" line
    const char* main;  ///< an expression of type String, Main's result
    const char* expected;
};

// Each case's functions have names of their own: Free Pascal compiles them all in one program.
const RecursiveCase kRecursiveCases[] = {
    {"StrToInt of a recursive call as the right operand",
     "//@ global\nfunction SumText(N: Integer): String;\nvar V: Integer;\nbegin\n  V := N;\n"
     "  if N <= 0 then\n    Result := '1'\n  else\n  begin\n    V := V * 10 + StrToInt(SumText(N - 1));\n"
     "    Result := IntToStr(V);\n  end;\nend;\n",
     "SumText(4)", "101"},
    {"IntToStr of N as the right operand of a recursive concatenation",
     "//@ global\nfunction Digits(N: Integer): String;\nbegin\n  if N <= 0 then\n    Result := ''\n  else\n"
     "    Result := Digits(N - 1) + IntToStr(N);\nend;\n",
     "Digits(6)", "123456"},
    {"IntToStr of N as the left operand of a recursive concatenation",
     "//@ global\nfunction Downward(N: Integer): String;\nbegin\n  if N <= 0 then\n    Result := ''\n  else\n"
     "    Result := IntToStr(N) + Downward(N - 1);\nend;\n",
     "Downward(6)", "654321"},
    {"StrToInt and IntToStr around a recursive argument",
     "//@ global\nfunction Nested(N: Integer): Integer;\nbegin\n  if N <= 0 then\n    Result := 0\n  else\n"
     "    Result := StrToInt(IntToStr(Nested(N - 1) + N));\nend;\n",
     "IntToStr(Nested(5))", "15"},
    {"Copy whose last argument recurses",
     "//@ global\nfunction Cut(S: String; N: Integer): String;\nbegin\n  if N <= 0 then\n    Result := S\n  else\n"
     "    Result := Copy(S, N, Length(Cut(S + IntToStr(N), N - 1)));\nend;\n",
     "Cut('abcdefgh', 3)", "cdefgh"},
    {"Length as the right operand of a recursive sum",
     "//@ global\nfunction Tails(S: String): Integer;\nbegin\n  if S = '' then\n    Result := 0\n  else\n"
     "    Result := Tails(Copy(S, 2, Length(S))) + Length(S);\nend;\n",
     "IntToStr(Tails('abcde'))", "15"},
    {"a program call whose second argument recurses",
     "//@ global\nfunction Pair(A, B: Integer): Integer;\nbegin\n  Result := A * 100 + B;\nend;\n"
     "//@ global\nfunction Pairs(N: Integer): Integer;\nbegin\n  if N <= 0 then\n    Result := 0\n  else\n"
     "    Result := Pair(N, Pairs(N - 1));\nend;\n",
     "IntToStr(Pairs(4))", "1000"},
    {"a program that passes a call of itself to itself",
     "//@ global\nfunction Ack(M, N: Integer): Integer;\nbegin\n  if M = 0 then\n    Result := N + 1\n"
     "  else if N = 0 then\n    Result := Ack(M - 1, 1)\n  else\n    Result := Ack(M - 1, Ack(M, N - 1));\nend;\n",
     "IntToStr(Ack(2, 3))", "9"},
    {"a product whose right operand is a routine's result",
     "//@ global\nfunction Fact(N: Integer): Integer;\nbegin\n  if N <= 1 then\n    Result := 1\n  else\n"
     "    Result := Fact(N - 1) * StrToInt(IntToStr(N));\nend;\n",
     "IntToStr(Fact(6))", "720"},
    {"a comparison whose right operand is a routine's result",
     "//@ global\nfunction Climb(N: Integer): Integer;\nbegin\n  if N <= 0 then\n    Result := 0\n"
     "  else if Climb(N - 1) < StrToInt(IntToStr(N)) then\n    Result := N\n  else\n    Result := 0;\nend;\n",
     "IntToStr(Climb(5))", "5"},
    {"Length of a recursive text beside a routine's result",
     "//@ global\nfunction Grow(N: Integer): String;\nbegin\n  if N <= 0 then\n    Result := 'x'\n  else\n"
     "    Result := IntToStr(Length(Grow(N - 1))) + Copy(Grow(N - 1), 1, N);\nend;\n",
     "Grow(4)", "4321x"},
};

TEST(ScriptRecursiveCalls, a_recursive_call_leaves_the_half_evaluated_statement_alone) {
    for (const RecursiveCase& c : kRecursiveCases) {
        SCOPED_TRACE(c.name);
        const QString module = QString::fromLatin1(c.functions) +
                               QStringLiteral("//@ global\nfunction Main: String;\nbegin\n  Result := %1;\nend;\n")
                                   .arg(QString::fromLatin1(c.main));
        for (const bool slotForms : {false, true}) {
            SCOPED_TRACE(slotForms ? "slot forms on" : "on the node tree");
            bool used = false;
            const script::RunResult r = slottest::runMain(module, slotForms, used);
            EXPECT_EQ(int(r.outcome), int(script::Outcome::Done)) << r.failure.toStdString();
            EXPECT_EQ(r.text, QString::fromLatin1(c.expected));
            if (!slotForms) {
                EXPECT_FALSE(used);
            }
        }
    }
}

// A cancel (the report's Cancel button, script-run's time limit) stops a recursion that has
// no loop: the flag is seen at every call of a program of the module, through each way a
// call runs (on the tree; in the form the Integer, number and general ways and a call
// re-entered from its own argument). The flag is set as the report's cancel dialog sets it,
// while pending messages are let through; none of these programs ends in reasonable time.
TEST(ScriptRecursiveCalls, a_cancel_stops_a_recursion_without_a_loop) {
    const QString functions = QStringLiteral(
        "//@ global\nfunction Fib(N: Integer): Integer;\nbegin\n  if N < 2 then\n    Result := N\n  else\n"
        "    Result := Fib(N - 1) + Fib(N - 2);\nend;\n"
        "//@ global\nfunction Again(N: Integer): Integer;\nbegin\n  if N <= 0 then\n    Result := 0\n  else\n"
        "    Result := Again(Again(N - 1) * 0 + N - 1) + 1;\nend;\n"
        "//@ global\nfunction Halves(X: Double; N: Integer): Double;\nbegin\n  if N <= 0 then\n    Result := X\n  else\n"
        "    Result := Halves(X / 2, N - 1) + Halves(X / 3, N - 1);\nend;\n"
        "//@ global\nfunction Grow(S: String; N: Integer): Integer;\nbegin\n  if N <= 0 then\n    Result := Length(S)\n  else\n"
        "    Result := Grow(S + 'a', N - 1) + Grow(S, N - 1);\nend;\n");
    static const struct {
        const char* call;
        const char* where;  ///< the start of the cancel's text
    } cases[] = {
        {"Fib(60)", "Cancelled in Fib, line 6, column "},
        {"Again(300)", "Cancelled in Again, line 6, column "},
        {"Round(Halves(1, 400))", "Cancelled in Halves, line 6, column "},
        {"Grow('', 400)", "Cancelled in Grow, line 6, column "},
    };
    int pendingCalls = 0;
    raPendingMessagesHandler() = [&] {
        if (++pendingCalls == 3)
            script::CancelFlag() = true;
    };
    for (const auto& c : cases) {
        for (const bool slotForms : {false, true}) {
            SCOPED_TRACE(std::string(c.call) + (slotForms ? ", slot forms on" : ", on the node tree"));
            pendingCalls = 0;
            script::CancelFlag() = false;
            bool used = false;
            const script::RunResult r = slottest::runMain(
                functions + QStringLiteral("//@ global\nfunction Main: Integer;\nbegin\n  Result := %1;\nend;\n")
                                .arg(QString::fromLatin1(c.call)),
                slotForms, used);
            EXPECT_EQ(int(r.outcome), int(script::Outcome::Cancelled)) << r.failure.toStdString();
            EXPECT_TRUE(r.failure.startsWith(QString::fromLatin1(c.where))) << r.failure.toStdString();
            EXPECT_EQ(pendingCalls, 3);
        }
    }
    raPendingMessagesHandler() = nullptr;
    script::CancelFlag() = false;
}

TEST(ScriptRecursiveCalls, free_pascal_prints_the_same) {
    if (slottest::freePascalCompiler().isEmpty())
        GTEST_SKIP() << slottest::kNoFreePascal;
    QString pascal = QStringLiteral("program recursion;\n{$mode objfpc}{$H+}\nuses SysUtils;\n\n");
    QString calls, expected;
    for (const RecursiveCase& c : kRecursiveCases) {
        pascal += QString::fromLatin1(c.functions).remove(QStringLiteral("//@ global\n")) + QLatin1Char('\n');
        calls += QStringLiteral("  writeln(%1);\n").arg(QString::fromLatin1(c.main));
        expected += QString::fromLatin1(c.expected) + QLatin1Char('\n');
    }
    pascal += QStringLiteral("begin\n") + calls + QStringLiteral("end.\n");
    const std::optional<QString> theirs = slottest::freePascalOutput(QStringLiteral("recursion"), pascal.toStdString());
    if (!theirs)
        return;
    EXPECT_EQ(*theirs, expected);
}

}  // namespace
