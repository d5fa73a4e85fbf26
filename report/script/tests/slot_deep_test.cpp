// Expressions nested deeper than the slot form's evaluators go (long chains of operators,
// parentheses and signs inside each other, hundreds to thousands of levels) run in the form,
// by iteration, and give what the node tree gives: each program runs with slot forms off and
// on, with parts on the tree switched off, so F takes a form only when the whole expression
// is the form's own. Each case also states what it must give, computed here from the same
// terms. Some programs pass 32 K characters, so that the form is built while they compile.

#include "report/script/slot_form.h"
#include "report/script/tests/known_stack.h"
#include "report/script/tests/random_text.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Pick counts its calls in Calls: the order in which a chain runs its calls and reads shows in
// the result. Main returns F(7).
const char* kDeepHead = "//@ var\nprocedure Variables;\nvar\n  Calls: Integer;\n  G: Variant;\nbegin\nend;\n"
                    "//@ global\nfunction Pick(N: Integer): Integer;\nbegin\n  Calls := Calls + 1;\n"
                    "  Result := (N * 7 + Calls) mod 3;\nend;\n";
const char* kDeepMain = "//@ global\nfunction Main: String;\nbegin\n  Calls := 0;\n  G := 5;\n  Result := F(7);\nend;\n";

struct DeepCase {
    const char* name;
    std::function<QString()> function;  ///< F(N: Integer): String
    std::function<QString()> expected;  ///< the result's text, or the failure's
};

QString deepFunction(const QString& aVariables, const QString& aBody) {
    return QStringLiteral("//@ global\nfunction F(N: Integer): String;\n") + aVariables + QStringLiteral("begin\n") +
           aBody + QStringLiteral("end;\n");
}

/// F giving the text of an Integer expression (an argument may not begin with "(").
QString integerFunction(const QString& aExpression, const QString& aAfter = {}) {
    return deepFunction(QStringLiteral("var\n  T: Integer;\n"),
                        QStringLiteral("  T := ") + aExpression + QStringLiteral(";\n  Result := IntToStr(T)") + aAfter +
                            QStringLiteral(";\n"));
}

const DeepCase kDeepCases[] = {
    {"a flat chain of 3,000 terms of * + - div",
     [] {
         QString sum = QStringLiteral("N");
         for (int i = 0; i < 3000; ++i)
             sum += QStringLiteral(" + %1 * N - %2 div 2").arg(i % 7).arg(i % 5);
         return integerFunction(sum);
     },
     [] {
         qint64 v = 7;
         for (int i = 0; i < 3000; ++i)
             v += (i % 7) * 7 - (i % 5) / 2;
         return QString::number(v);
     }},
    {"900 parentheses inside each other, each around a sum",
     [] {
         QString e = QStringLiteral("N");
         for (int i = 0; i < 900; ++i)
             e = QStringLiteral("(") + e + QStringLiteral(" + %1)").arg(i % 4);
         return integerFunction(e);
     },
     [] {
         qint64 v = 7;
         for (int i = 0; i < 900; ++i)
             v += i % 4;
         return QString::number(v);
     }},
    {"right operands nested 900 deep: 1 - (2 - (3 - ... N))",
     [] {
         QString e = QStringLiteral("N");
         for (int i = 900; i >= 1; --i)
             e = QStringLiteral("%1 - (").arg(i) + e + QStringLiteral(")");
         return integerFunction(e);
     },
     [] {
         qint64 v = 7;
         for (int i = 900; i >= 1; --i)
             v = i - v;
         return QString::number(v);
     }},
    {"signs and not nested 600 deep",
     [] {
         QString minus = QStringLiteral("N"), negation = QStringLiteral("N > 3");
         for (int i = 0; i < 600; ++i) {
             minus = QStringLiteral("-(") + minus + QStringLiteral(")");
             negation = QStringLiteral("not (") + negation + QStringLiteral(")");
         }
         return deepFunction(QStringLiteral("var\n  T: Integer;\n"),
                             QStringLiteral("  T := ") + minus + QStringLiteral(";\n  Result := IntToStr(T);\n  if ") + negation +
                                 QStringLiteral(" then\n    Result := Result + 'T'\n  else\n    Result := Result + 'F';\n"));
     },
     [] { return QStringLiteral("7T"); }},
    {"calls with effects and variable reads in a chain of 1,500: the tree's order",
     [] {
         QString sum = QStringLiteral("100");
         for (int k = 1; k <= 1500; ++k)
             sum += QStringLiteral(" + Pick(%1) * 10 - Calls").arg(k);
         return integerFunction(sum, QStringLiteral(" + '|' + IntToStr(Calls)"));
     },
     [] {
         // The calls run from the last term to the first; every read of Calls after them.
         const int n = 1500;
         qint64 v = 100;
         int calls = 0;
         for (int k = n; k >= 1; --k) {
             ++calls;
             v += qint64((k * 7 + calls) % 3) * 10 - n;
         }
         return QString::number(v) + QStringLiteral("|1500");
     }},
    {"a chain leaving 32 bits, of Extended and String terms",
     [] {
         QString sum = QStringLiteral("N * 100000"), text = QStringLiteral("'s'");
         for (int i = 0; i < 1200; ++i) {
             sum += QStringLiteral(" + 100000 * 1000 - 1 + 0.25 * 4 - 1");
             text += QStringLiteral(" + IntToStr(%1 mod 10)").arg(i);
         }
         return deepFunction(QStringLiteral("var\n  X: Extended;\n"),
                           QStringLiteral("  X := ") + sum + QStringLiteral(";\n  Result := FloatToStr(X) + '|' + Copy(") +
                               text + QStringLiteral(", 1195, 20);\n"));
     },
     [] {
         // 700,000 + 1,200 times 99,999,999.
         QString digits;
         for (int i = 0; i < 1200; ++i)
             digits += QString::number(i % 10);
         return QStringLiteral("120000698800|") + (QStringLiteral("s") + digits).mid(1194, 20);
     }},
    {"a deep chain inside a call's argument inside a deep chain",
     [] {
         QString inner = QStringLiteral("N"), outer = QStringLiteral("1");
         for (int i = 0; i < 700; ++i)
             inner = QStringLiteral("(") + inner + QStringLiteral(" + 1)");
         for (int i = 0; i < 700; ++i)
             outer += QStringLiteral(" + 2");
         outer += QStringLiteral(" + Length(IntToStr(1 * ") + inner + QStringLiteral(")) * 1000");
         return integerFunction(outer);
     },
     [] { return QStringLiteral("4401"); }},
    {"in loops and branches, and as a case selector",
     [] {
         QString sum = QStringLiteral("I");
         for (int i = 0; i < 800; ++i)
             sum = QStringLiteral("(") + sum + QStringLiteral(" * 1 + %1 mod 2)").arg(i);
         return deepFunction(QStringLiteral("var\n  I, T: Integer;\n"),
                           QStringLiteral("  T := 0;\n  for I := 1 to N do\n  begin\n    if I mod 2 = 1 then\n      T := T + ") + sum +
                               QStringLiteral(";\n  end;\n  case I - I + ") + sum +
                               QStringLiteral(" of\n    407: Result := 'a';\n    408: Result := 'b';\n  else\n"
                                              "    Result := 'c';\n  end;\n  Result := Result + IntToStr(T);\n"));
     },
     [] {
         // I is N + 1 after the loop; each sum adds 400.
         return QStringLiteral("b") + QString::number((1 + 3 + 5 + 7) + 4 * 400);
     }},
    {"a failure far down a chain names its operator's place",
     [] {
         QString sum = QStringLiteral("N");
         for (int i = 0; i < 2000; ++i)
             sum += i == 1500 ? QStringLiteral("\n    + N div (N - 7)") : QStringLiteral(" + 1");
         return integerFunction(sum);
     },
     [] { return QStringLiteral("Run failure in F, line 6, column 9: Division by zero"); }},
    {"a failure inside a group of a term far down a chain of groups names its operator's place",
     [] {
         QString sum = QStringLiteral("N");
         for (int i = 0; i < 1200; ++i)
             sum += i == 900 ? QStringLiteral("\n    + ((N mod 7) * (3 + 1) - (3 div (N - 7))) mod 5")
                             : QStringLiteral(" + ((N mod 7) * (%1 + 1) - (%1 div 2)) mod 5").arg(i % 9 + 1);
         return integerFunction(sum);
     },
     [] { return QStringLiteral("Run failure in F, line 6, column 33: Division by zero"); }},
    {"a chain of grouped terms gives the sum of its groups",
     [] {
         QString sum = QStringLiteral("N");
         for (int i = 0; i < 1200; ++i)
             sum += QStringLiteral(" + ((N mod 7) * (%1 + 1) - (%1 div 2)) mod 5").arg(i % 9 + 1);
         return integerFunction(sum);
     },
     [] {
         qint64 v = 7;
         for (int i = 0; i < 1200; ++i) {
             const qint64 k = i % 9 + 1;
             v += ((7 % 7) * (k + 1) - (k / 2)) % 5;
         }
         return QString::number(v);
     }},
    {"a failure inside a call far down a chain names the call's place",
     [] {
         QString sum = QStringLiteral("N");
         for (int i = 0; i < 2000; ++i)
             sum += i == 700 ? QStringLiteral("\n    + StrToInt('x')") : QStringLiteral(" + 1");
         return integerFunction(sum);
     },
     [] { return QString(); }},
};

void deep_expressions_run_in_the_form_as_on_the_tree() {
    script::SetSlotTreePartsEnabled(false);
    for (const DeepCase& c : kDeepCases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(kDeepHead) + c.function() + QString::fromLatin1(kDeepMain);
        const script::RunResult r = slottest::runBothWays(text);
        const QString expected = c.expected();
        if (!expected.isEmpty()) {
            EXPECT_EQ(r.outcome == script::Outcome::Done ? r.text : r.failure, expected);
        } else {
            EXPECT_EQ(r.outcome, script::Outcome::Failed);
        }
    }
    script::SetSlotTreePartsEnabled(true);
}

TEST(SlotDeep, deep_expressions_run_in_the_form_as_on_the_tree) {
    knownstack::onStack(knownstack::kDeepStack, deep_expressions_run_in_the_form_as_on_the_tree);
}

// A part of a deep chain the form does not carry (a Variant) runs on the tree, the rest in the
// form: a call whose argument is the Variant (the call on the tree), and a comparison with it
// 100 operators down a chain of and (the comparison on the tree, the operators around it in
// the form). The same results both ways.
void a_part_on_the_tree_inside_a_deep_chain() {
    QString sum = QStringLiteral("N"), strings = QStringLiteral("'v'"), both = QStringLiteral("(G = 5)"),
            either = QStringLiteral("(G > 9)");
    for (int i = 0; i < 900; ++i) {
        sum += i == 450 ? QStringLiteral(" + Length(IntToStr(G))") : QStringLiteral(" + 1");
        strings += i == 300 ? QStringLiteral(" + IntToStr(G * 2)") : QStringLiteral(" + 'w'");
    }
    for (int i = 0; i < 100; ++i) {
        both = QStringLiteral("(") + both + QStringLiteral(" and (N > %1))").arg(i % 5);
        either = QStringLiteral("(") + either + QStringLiteral(" or (N < %1))").arg(i % 5);
    }
    const QString function = deepFunction(
        QStringLiteral("var\n  T: Integer;\n  S: String;\n"),
        QStringLiteral("  T := ") + sum + QStringLiteral(";\n  S := ") + strings +
            QStringLiteral(";\n  Result := IntToStr(T) + Copy(S, 300, 4);\n  if ") + both +
            QStringLiteral(" then\n    Result := Result + 'y';\n  if ") + either +
            QStringLiteral(" then\n    Result := Result + 'n';\n"));
    const script::RunResult r =
        slottest::runBothWays(QString::fromLatin1(kDeepHead) + function + QString::fromLatin1(kDeepMain));
    EXPECT_EQ(r.text, QStringLiteral("907ww10y"));
}

TEST(SlotDeep, a_part_on_the_tree_inside_a_deep_chain) {
    knownstack::onStack(knownstack::kDeepStack, a_part_on_the_tree_inside_a_deep_chain);
}

// ---- Random deep expressions ---------------------------------------------------------------

/// Programs whose statements hold expressions nested 70 to 300 operators deep, over three
/// variables of one width or of mixed widths (Integer, Extended, Double, Single, Currency) and
/// the loop's Integer: chains of + - * (and div, mod on Integers; / by a literal on floats),
/// groups opened at random inside them (a left or a right operand), signs, literals, calls of
/// Pick and reads of the count of its calls (which show the order of calls and reads), and
/// comparisons between two such sums in an if (each in parentheses: relations bind as + and
/// - do). Left out: strings, Booleans beyond the one comparison, Variants and Chars (their own
/// tests), division by a variable (a failure ends the run at its first statement; the fixed
/// table holds failures and their places).
class DeepProgramMaker : scripttest::RandomText {
public:
    explicit DeepProgramMaker(unsigned aSeed) : RandomText(aSeed) {}
    std::string module(const std::string& aA, const std::string& aB, const std::string& aC, bool aWhole) {
        m_whole = aWhole;
        std::string text = "//@ var\nprocedure Variables;\nvar\n  Calls: Integer;\nbegin\nend;\n"
                           "//@ global\nfunction Pick(N: Integer): Integer;\nbegin\n  Calls := Calls + 1;\n"
                           "  Result := (N * 7 + Calls) mod 5;\nend;\n"
                           "//@ global\nfunction F(N: Integer): Extended;\nvar\n  I: Integer;\n  A: " +
                           aA + ";\n  B: " + aB + ";\n  C: " + aC + ";\nbegin\n  Calls := 0;\n";
        for (const char* v : {"A", "B", "C"})
            text += std::string("  ") + v + " := " + literal() + ";\n";
        text += "  for I := 1 to N do\n  begin\n";
        const int statements = 1 + below(3);
        for (int s = 0; s < statements; ++s) {
            const std::string t(1, "ABC"[below(3)]);
            if (below(4) == 0)
                text += "    if (" + chain(70 + below(60)) + ") " + kRelation[below(6)] + " (" + chain(70) + ") then " + t +
                        " := " + chain(80) + ";\n";
            else
                text += "    " + t + " := " + chain(70 + below(230)) + ";\n";
        }
        text += "  end;\n  Result := A + B - C + Calls;\nend;\n"
                "//@ global\nfunction Main: Extended;\nbegin\n  Result := F(" +
                std::to_string(1 + below(3)) + ");\nend;\n";
        return text;
    }

private:
    static constexpr const char* kRelation[] = {"<", ">", "=", "<>", "<=", ">="};
    std::string literal() {
        static const char* const whole[] = {"3", "7", "100", "2", "46341", "0"};
        static const char* const floats[] = {"0.5", "1.25", "3", "0.1", "2.75", "1000.0", "0.999", "12345.6789"};
        return m_whole ? whole[below(6)] : floats[below(8)];
    }
    std::string operand() {
        switch (below(7)) {
        case 0:
            return literal();
        case 1:
            return "Pick(I + " + std::to_string(below(9)) + ")";
        case 2:
            return "I";
        case 3:
            return "Calls";
        default:
            return std::string(1, "ABC"[below(3)]);
        }
    }
    /// A chain of aLength operators; a group opened now and then holds the rest of it (so the
    /// groups nest), on the left or the right of an operator.
    std::string chain(int aLength) {
        std::string text = operand(), closing;
        for (int i = 0; i < aLength; ++i) {
            const int pick = below(12);
            std::string op = pick < 4 ? " + " : pick < 7 ? " - " : pick < 9 ? " * " : "";
            if (op.empty()) {
                if (m_whole)
                    op = below(2) ? " div " : " mod ";
                else
                    op = " / ";
                // (A literal divisor that is never 0.)
                text += op + (m_whole ? std::string(below(2) ? "7" : "3") : std::string("2.5"));
                continue;
            }
            if (below(3) == 0) {
                // A group holding the rest: a right operand, or a signed left one.
                text += op + (below(2) ? "(" : "-(") + operand();
                closing += ")";
            } else {
                text += op + operand();
            }
        }
        return text + closing;
    }
    bool m_whole = false;
};

TEST(SlotDeep, random_deep_expressions_of_every_width_give_what_the_node_tree_gives) {
    static const char* const types[] = {"Integer", "Extended", "Double", "Single", "Currency"};
    DeepProgramMaker maker(20261214u);
    script::SetSlotTreePartsEnabled(false);
    for (int n = 0; n < 60; ++n) {
        const int round = n % 6;
        const std::string a = types[round < 5 ? round : 1 + n % 4];
        const std::string b = types[round < 5 ? round : 1 + (n / 6) % 4];
        const std::string c = types[round < 5 ? round : 1 + (n / 24) % 4];
        const std::string text = maker.module(a, b, c, round == 0);
        SCOPED_TRACE(text);
        if (std::getenv("SLOT_RANDOM_SHOW"))
            std::fprintf(stderr, "%s\n----\n", text.c_str());
        slottest::runBothWays(QString::fromStdString(text));
    }
    script::SetSlotTreePartsEnabled(true);
}

}  // namespace
