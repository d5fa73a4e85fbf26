// Nesting too deep for the thread's stack: whatever the stack's size, the compiler gives the
// nesting error with its place and a run gives the nested-calls failure with its place,
// instead of overflowing the stack. The programs run on a thread with a small stack of known
// size, with slot forms off (the node tree) and on.

#include "report/script/code_module.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"
#include "report/script/tests/known_stack.h"
#include "report/script/tests/tree_parts_check.h"

#include <gtest/gtest.h>

#include <QString>

#include <exception>
#include <memory>

namespace {

const char* kHead = "//@ global\nfunction Pick(N: Integer): Integer;\nbegin\n  Result := (N * 7 + 1) mod 3;\nend;\n";
// (N: how deep F calls itself where it does.)
const char* kRecursiveMain = "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(300);\nend;\n";

QString nestedPicks(int aDepth) {
    return QStringLiteral("Pick(").repeated(aDepth) + QStringLiteral("N") + QStringLiteral(")").repeated(aDepth);
}

QString nestedIfs(int aDepth, const QString& aInnermost) {
    return QStringLiteral("if N > 0 then begin ").repeated(aDepth) + aInnermost + QStringLiteral(" end;").repeated(aDepth);
}

/// F(N: Integer): Integer with aBody on its sixth line.
QString module(const QString& aBody) {
    return QString::fromLatin1(kHead) +
           QStringLiteral("//@ global\nfunction F(N: Integer): Integer;\nvar\n  T: Integer;\nbegin\n  T := 0;\n  ") + aBody +
           QStringLiteral("\n  Result := T;\nend;\n") + QString::fromLatin1(kRecursiveMain);
}

/// The first compile error of the module's programs, or empty.
QString compileError(TraCodeModule& aModule) {
    try {
        aModule.CompileAll(true);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

}  // namespace

// Compiled on the small stack: calls nested 900 deep in each other's arguments, statements
// nested 900 deep, and both, are the nesting error with the place where the room ran out.
TEST(StackRoom, nesting_too_deep_for_the_stack_is_the_nesting_error) {
    const struct {
        const char* name;
        QString body;
    } cases[] = {
        {"calls nested 900 deep in arguments", QStringLiteral("T := ") + nestedPicks(900) + QStringLiteral(";")},
        {"if statements nested 900 deep", nestedIfs(900, QStringLiteral("T := T + 1;"))},
        {"calls nested 900 deep in ifs nested 900 deep", nestedIfs(900, QStringLiteral("T := ") + nestedPicks(900) + QStringLiteral(";"))},
    };
    for (const auto& c : cases) {
        for (const bool slotForms : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (slotForms ? ", slot forms on" : ", slot forms off"));
            QString error;
            bool compiled = true;
            knownstack::onStack(knownstack::kSmallStack, [&] {
                script::SetSlotFormsEnabled(slotForms);
                TraCodeModule code;
                script::ReadCodeModuleText(code, module(c.body));
                error = compileError(code);
                TraProgram* f = code.FindGlobalProgram(QStringLiteral("F"));
                compiled = f && f->Compiled();
                script::SetSlotFormsEnabled(true);
            });
            EXPECT_FALSE(compiled);
            EXPECT_TRUE(error.startsWith(QStringLiteral("Could not compile program: F"))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("Statements or expressions nested too deeply (more than 1000 levels)."))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("\nLine 6, column "))) << error.toStdString();
        }
    }
}

// Compiled on a large stack and run on the small one: calls nested 900 deep in each other's
// arguments end in the nested-calls failure at one of the calls, as calls nested past their
// limit do; so does a program calling itself fewer times than that limit, each call inside
// calls nested 400 deep (deeper than any stack takes).
TEST(StackRoom, calls_too_deep_for_the_stack_are_the_nested_calls_failure) {
    const struct {
        const char* name;
        QString body;
        const char* failure;  ///< its start; it ends in the nested-calls failure
    } cases[] = {
        {"calls nested 900 deep in arguments", QStringLiteral("T := ") + nestedPicks(900) + QStringLiteral(";"),
         "Run failure in F, line 6, column "},
        {"calls nested 900 deep in ifs nested 100 deep",
         nestedIfs(100, QStringLiteral("T := ") + nestedPicks(900) + QStringLiteral(";")), "Run failure in F, line 6, column "},
        {"F calling itself 300 deep, the call inside calls nested 400 deep",
         QStringLiteral("if N > 0 then T := ") + nestedPicks(400).replace(QStringLiteral("(N)"), QStringLiteral("(F(N - 1))")) +
             QStringLiteral(";"),
         "Run failure in F, line 6, column "},
    };
    for (const auto& c : cases) {
        for (const bool slotForms : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (slotForms ? ", slot forms on" : ", slot forms off"));
            script::SetSlotFormsEnabled(slotForms);
            TraCodeModule code;
            script::ReadCodeModuleText(code, module(c.body));
            QString error;
            // (Calls nested past the nested-calls limit are left to the tree, which fails them.)
            const slottest::ExpectTreeParts nestedCallsOnTheTree;
            knownstack::onStack(knownstack::kDeepStack, [&] { error = compileError(code); });
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            TraProgram* main = code.FindGlobalProgram(QStringLiteral("Main"));
            ASSERT_TRUE(main);
            script::RunResult run;
            knownstack::onStack(knownstack::kSmallStack, [&] { run = script::RunProgram(*main); });
            script::SetSlotFormsEnabled(true);
            EXPECT_EQ(run.outcome, script::Outcome::Failed);
            EXPECT_TRUE(run.failure.startsWith(QLatin1String(c.failure))) << run.failure.toStdString();
            EXPECT_TRUE(run.failure.endsWith(QStringLiteral(": Too many nested calls (more than 500)"))) << run.failure.toStdString();
        }
    }
}
