// Statements nested hundreds of levels inside each other (if, for, while, repeat and case up
// to the compiler's 1000 levels), else-if chains thousands of arms long and calls nested
// hundreds deep inside each other's arguments run in the form and give what the node tree
// gives: each program runs with slot forms off and on, with parts on the tree switched off,
// so F takes a form only when all of it is the form's own. Each case also states what it must
// give, computed here. Most programs pass 32 K characters, so that the form is built while
// they compile.

#include "report/script/slot_form.h"
#include "report/script/tests/known_stack.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <exception>
#include <functional>

namespace deep_statements {

// Pick counts its calls in Calls: the order in which the calls run shows in the result. Main
// returns F(7).
const char* kStatementHead = "//@ var\nprocedure Variables;\nvar\n  Calls: Integer;\nbegin\nend;\n"
                    "//@ global\nfunction Pick(N: Integer): Integer;\nbegin\n  Calls := Calls + 1;\n"
                    "  Result := (N * 7 + Calls) mod 3;\nend;\n";
const char* kStatementMain = "//@ global\nfunction Main: String;\nbegin\n  Calls := 0;\n  Result := F(7);\nend;\n";

QString statementFunction(const QString& aVariables, const QString& aBody) {
    return QStringLiteral("//@ global\nfunction F(N: Integer): String;\nvar\n  T: Integer;\n  S: String;\n") + aVariables +
           QStringLiteral("begin\n  T := 0;\n") + aBody + QStringLiteral("  Result := IntToStr(T) + '|' + IntToStr(Calls);\nend;\n");
}

/// aDepth if statements inside each other, each adding one to T before the next; aInnermost
/// (a statement list) inside the last.
QString nestedIfs(int aDepth, const QString& aInnermost) {
    QString text;
    for (int i = 0; i < aDepth; ++i)
        text += QStringLiteral("if N > %1 then begin T := T + 1; ").arg(i % 5);
    text += aInnermost;
    for (int i = 0; i < aDepth; ++i)
        text += QStringLiteral(" end;");
    return QStringLiteral("  ") + text + QStringLiteral("\n");
}

/// Pick(Pick(...Pick(N)...)) aDepth deep, and what it gives with the Calls before.
QString nestedPicks(int aDepth) {
    return QStringLiteral("Pick(").repeated(aDepth) + QStringLiteral("N") + QStringLiteral(")").repeated(aDepth);
}
qint64 picked(int aDepth, qint64 aN, int& aCalls) {
    for (int i = 0; i < aDepth; ++i)
        aN = (aN * 7 + ++aCalls) % 3;
    return aN;
}

struct StatementCase {
    const char* name;
    std::function<QString()> function;  ///< F(N: Integer): String
    std::function<QString()> expected;  ///< the result's text, or the failure's
};

const StatementCase kStatementCases[] = {
    {"if statements 999 deep (the compiler's most), a block in each",
     [] { return statementFunction({}, nestedIfs(999, QStringLiteral("T := T * 2;"))); },
     [] { return QStringLiteral("1998|0"); }},
    {"for, while and repeat loops inside each other, 600 deep",
     [] {
         QString variables = QStringLiteral("  I: Integer;\n"), body = QStringLiteral("  "), closing;
         for (int i = 0; i < 600; ++i) {
             switch (i % 3) {
             case 0:
                 body += QStringLiteral("for I := 1 to 1 do begin T := T + 1; ");
                 closing = QStringLiteral(" end;") + closing;
                 break;
             case 1:
                 variables += QStringLiteral("  W%1: Integer;\n").arg(i);
                 body += QStringLiteral("W%1 := 0; while W%1 = 0 do begin W%1 := 1; T := T + 1; ").arg(i);
                 closing = QStringLiteral(" end;") + closing;
                 break;
             default:
                 body += QStringLiteral("repeat T := T + 1; ");
                 closing = QStringLiteral(" until T > 0;") + closing;
                 break;
             }
         }
         return statementFunction(variables, body + QStringLiteral("T := T * 3;") + closing + QStringLiteral("\n"));
     },
     [] { return QStringLiteral("1800|0"); }},
    {"case statements 700 deep",
     [] {
         QString body = QStringLiteral("  ");
         for (int i = 0; i < 700; ++i)
             body += QStringLiteral("case N - %1 of 0, 1: T := -1; %2: begin T := T + 1; ").arg(i % 4).arg(7 - i % 4);
         body += QStringLiteral("T := T + 1000;");
         for (int i = 0; i < 700; ++i)
             body += QStringLiteral(" end; else T := -2; end;");
         return statementFunction({}, body + QStringLiteral("\n"));
     },
     [] { return QStringLiteral("1700|0"); }},
    {"an else-if chain of 5,000 arms with calls in the conditions, one far down taken",
     [] {
         QString body = QStringLiteral("  if Pick(0) = 9 then T := -1\n");
         for (int k = 1; k < 5000; ++k)
             body += QStringLiteral("  else if (Pick(%1) + %1) = (N + 4200) then T := %1\n").arg(k);
         return statementFunction({}, body + QStringLiteral("  else begin T := -3; S := 'none'; end;\n"));
     },
     [] {
         int calls = 1, taken = -3;
         for (int k = 1; k < 5000 && taken < 0; ++k)
             if ((k * 7 + ++calls) % 3 + k == 7 + 4200)
                 taken = k;
         return QStringLiteral("%1|%2").arg(taken).arg(calls);
     }},
    {"an else-if chain of 3,000 arms none of which is taken, ending in a plain else",
     [] {
         QString body = QStringLiteral("  if N = 0 then T := 1\n");
         for (int k = 1; k < 3000; ++k)
             body += QStringLiteral("  else if N = (%1 + 10) then T := %1\n").arg(k);
         return statementFunction({}, body + QStringLiteral("  else T := Pick(N) + 50;\n"));
     },
     [] { return QStringLiteral("%1|1").arg((7 * 7 + 1) % 3 + 50); }},
    {"calls of the module's program nested 900 deep in each other's arguments",
     [] { return statementFunction({}, QStringLiteral("  T := ") + nestedPicks(900) + QStringLiteral(";\n")); },
     [] {
         int calls = 0;
         const qint64 v = picked(900, 7, calls);
         return QStringLiteral("%1|%2").arg(v).arg(calls);
     }},
    {"built-in routines nested 800 deep, inside an assignment nested 500 statements deep",
     [] {
         const QString routines = QStringLiteral("IntToStr(StrToInt(").repeated(400) + QStringLiteral("IntToStr(N + T)") +
                                  QStringLiteral("))").repeated(400);
         return statementFunction({}, nestedIfs(500, QStringLiteral("S := ") + routines + QStringLiteral("; T := StrToInt(S) * 10;")));
     },
     [] { return QStringLiteral("5070|0"); }},
    {"calls nested 900 deep in an if nested 900 deep",
     [] { return statementFunction({}, nestedIfs(900, QStringLiteral("T := T + ") + nestedPicks(900) + QStringLiteral(";"))); },
     [] {
         int calls = 0;
         const qint64 v = picked(900, 7, calls);
         return QStringLiteral("%1|%2").arg(900 + v).arg(calls);
     }},
    {"a failure 800 statements deep names the tree's line and column",
     [] { return statementFunction({}, nestedIfs(800, QStringLiteral("\n    T := T div (N - 7);"))); },
     [] { return QStringLiteral("Run failure in F, line 8, column 12: Division by zero"); }},
    {"a failure in the last of 900 calls nested in each other",
     [] { return statementFunction({}, QStringLiteral("  T := ") + nestedPicks(900).replace(QStringLiteral("(N)"),
                                                                                     QStringLiteral("(N div (N - 7))")) +
                                  QStringLiteral(";\n")); },
     [] { return QString(); }},
};

void deep_statements_and_calls_run_in_the_form_as_on_the_tree() {
    script::SetSlotTreePartsEnabled(false);
    for (const StatementCase& c : kStatementCases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(kStatementHead) + c.function() + QString::fromLatin1(kStatementMain);
        const script::RunResult r = slottest::runBothWays(text);
        EXPECT_TRUE(slottest::takesForm(text, QStringLiteral("F")));
        const QString expected = c.expected();
        if (!expected.isEmpty()) {
            EXPECT_EQ(r.outcome == script::Outcome::Done ? r.text : r.failure, expected);
        } else {
            EXPECT_EQ(r.outcome, script::Outcome::Failed);
            EXPECT_TRUE(r.failure.contains(QStringLiteral("Division by zero"))) << r.failure.toStdString();
        }
    }
    script::SetSlotTreePartsEnabled(true);
}

TEST(SlotDeepStatements, deep_statements_and_calls_run_in_the_form_as_on_the_tree) {
    knownstack::onStack(knownstack::kDeepStack, deep_statements_and_calls_run_in_the_form_as_on_the_tree);
}

// The compiler's own limit and syntax errors deep inside stay as they are, with slot forms on
// or off: nothing of F runs.
void the_compilers_limit_and_deep_syntax_errors_stay() {
    const QString cases[] = {
        statementFunction({}, nestedIfs(1000, QStringLiteral("T := 1;"))),
        statementFunction({}, nestedIfs(900, QStringLiteral("T := (1;"))),
        statementFunction({}, nestedIfs(900, QStringLiteral("begin T := 1; end;"))),
    };
    for (const QString& f : cases) {
        const QString text = QString::fromLatin1(kStatementHead) + f + QString::fromLatin1(kStatementMain);
        const auto compiled = [&](bool aSlotForms) {
            bool used = false;
            try {
                slottest::runMain(text, aSlotForms, used);
            } catch (const std::exception& error) {
                script::SetSlotFormsEnabled(true);
                return QString::fromUtf8(error.what());
            }
            return QString();
        };
        const QString tree = compiled(false);
        EXPECT_TRUE(tree.startsWith(QStringLiteral("Could not compile program: F"))) << tree.toStdString();
        EXPECT_EQ(compiled(true), tree);
    }
}

TEST(SlotDeepStatements, the_compilers_limit_and_deep_syntax_errors_stay) {
    knownstack::onStack(knownstack::kDeepStack, the_compilers_limit_and_deep_syntax_errors_stay);
}

}  // namespace deep_statements
