// Where this language and Free Pascal part: the language has no routines Ord and Chr (its
// routine library is the 54 routines of raRegisterFunction), no operators xor, shl and shr
// (not even words of the lexer: a program using one is refused where an operator is
// expected), and "and", "or" and "not" are logical: an expression with them is Boolean when
// compiled (an Integer target refuses it, "Incompatible types."), and at run time "and" and
// "or" of two integers give the Integer 0 and "not" of an integer gives no value. Free Pascal
// gives the bitwise results (shown beside each case); this test holds the language's answers,
// on the node tree and in the slot form alike, so that neither form takes one up alone.

#include "report/script/tests/slot_form_runner.h"

#include "report/script/code_module.h"
#include "report/script/program.h"

#include <gtest/gtest.h>

namespace {

/// The module: the expression in a global function V (which takes a slot form), Main
/// returning it.
QString moduleOf(const char* aType, const char* aBody) {
    return QStringLiteral("//@ global\nfunction V: %1;\nbegin\n%2\nend;\n"
                          "//@ global\nfunction Main: %1;\nbegin\n  Result := V;\nend;\n")
        .arg(QLatin1String(aType), QLatin1String(aBody));
}

/// The first syntax error of V, as script-run lists it: "line:column: code message".
QString firstError(const QString& aModule) {
    TraCodeModule module;
    script::ReadCodeModuleText(module, aModule);
    try {
        module.CompileAll(false);
    } catch (...) {
    }
    TraProgram* v = module.FindGlobalProgram(QStringLiteral("V"));
    if (!v || !v->HasErrors())
        return {};
    const TraSyntaxError* e = v->SyntaxErrors(0);
    return QStringLiteral("%1:%2: %3 %4").arg(e->LineNo).arg(e->CharPos + 1).arg(e->ErrorCode).arg(e->Msg);
}

TEST(ScriptIntegerLogic, and_or_of_integers_give_zero_and_not_gives_no_value_on_both_forms) {
    const struct {
        const char* body;
        const char* kind;
        const char* text;
        const char* freePascal;  ///< what Free Pascal prints for the same expression
    } cases[] = {
        {"  Result := 12 and 10;", "Variant (Integer)", "0", "8"},
        {"  Result := 12 or 3;", "Variant (Integer)", "0", "15"},
        {"  Result := 7;\n  Result := not 5;", "Variant (Integer)", "7", "-6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        SCOPED_TRACE(std::string("Free Pascal: ") + c.freePascal);
        const script::RunResult r = slottest::runBothWays(moduleOf("Variant", c.body));
        EXPECT_EQ(int(r.outcome), int(script::Outcome::Done)) << r.failure.toStdString();
        EXPECT_EQ(r.kind, QLatin1String(c.kind));
        EXPECT_EQ(r.text, QLatin1String(c.text));
    }
}

TEST(ScriptIntegerLogic, ord_chr_xor_shl_shr_and_integer_targets_of_and_are_refused_when_compiled) {
    const QString expectedOperator = QStringLiteral(
        "Expected: '*', '-', '+', '=', ';', '<', '>', '/', '<=', '>=', '<>', 'and', 'div', 'end', 'is', 'mod' or 'or', "
        "but found '%1' instead.");
    const struct {
        const char* type;
        const char* body;
        QString error;
        const char* freePascal;
    } cases[] = {
        {"Integer", "  Result := Ord('A');", QStringLiteral("3:13: 11 Undeclared identifier: 'Ord'."), "65"},
        {"Char", "  Result := Chr(65);", QStringLiteral("3:13: 11 Undeclared identifier: 'Chr'."), "A"},
        {"Integer", "  Result := 12 and 10;", QStringLiteral("3:3: 1 Incompatible types."), "8"},
        {"Integer", "  Result := 12 or 3;", QStringLiteral("3:3: 1 Incompatible types."), "15"},
        {"Integer", "  Result := not 5;", QStringLiteral("3:3: 1 Incompatible types."), "-6"},
        {"Variant", "  Result := (12 and 10) + 1;", QStringLiteral("3:3: 1 Incompatible types."), "9"},
        {"Variant", "  Result := 12 xor 10;", QStringLiteral("3:16: -1 ") + expectedOperator.arg(QLatin1String("xor")), "6"},
        {"Variant", "  Result := 1 shl 4;", QStringLiteral("3:15: -1 ") + expectedOperator.arg(QLatin1String("shl")), "16"},
        {"Variant", "  Result := 16 shr 2;", QStringLiteral("3:16: -1 ") + expectedOperator.arg(QLatin1String("shr")), "4"},
        {"Boolean", "  Result := True xor False;", QStringLiteral("3:18: -1 ") + expectedOperator.arg(QLatin1String("xor")),
         "TRUE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        SCOPED_TRACE(std::string("Free Pascal: ") + c.freePascal);
        // (A program that does not compile runs on neither form.)
        EXPECT_EQ(firstError(moduleOf(c.type, c.body)), c.error);
    }
}

}  // namespace
