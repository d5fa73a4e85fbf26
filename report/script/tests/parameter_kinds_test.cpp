// A routine of the module called with each kind of parameter given each kind of argument: a
// value parameter and a var one of every type a routine declares (Integer, Single, Double,
// Extended, Currency, Char, String, Boolean, TDateTime, Date, Time, Variant, an enumerated
// type), each given a
// local variable of every one of those types. The routine is called first with a value of its
// parameter's own kind, then with the variable, and shows what its parameter holds each time;
// the caller shows its variable after the calls. A kind the parameter does not take leaves it
// holding the value it starts a call with (a value parameter is the call's own copy; a date's
// is the moment of the call): a date parameter takes dates, Doubles and Variants only. Every
// program runs on the node tree and in the slot form, which must end alike and build no part
// to run on the tree (tree_parts_check.cpp fails the test otherwise). Pairs the compiler
// refuses (a var parameter given a variable of another type) must be refused alike.

#include "report/script/tests/slot_form_runner.h"

#include "report/script/tests/tree_parts_check.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <exception>
#include <string>

namespace {

struct ParameterKind {
    const char* type;
    const char* value;  ///< a value of the kind, assigned to the caller's variable
    const char* own;    ///< another value of the kind, given to the parameter first
};

const ParameterKind kKinds[] = {
    {"Integer", "7", "1"},
    {"Single", "2.5", "0.75"},
    {"Double", "45000.75", "0.5"},
    {"Extended", "5 / 4", "0.25"},
    {"Currency", "3.5", "1.5"},
    {"Char", "'q'", "'z'"},
    {"String", "'abc'", "'zz'"},
    {"Boolean", "True", "False"},
    {"TDateTime", "EncodeDate(2024, 2, 28) + 0.5", "EncodeDate(2000, 1, 1)"},
    {"Date", "EncodeDate(2024, 3, 1)", "EncodeDate(2001, 2, 3)"},
    {"Time", "EncodeTime(6, 0, 0, 0)", "EncodeTime(18, 30, 0, 0)"},
    {"Variant", "12", "'v'"},
    {"TppUnitType", "utMillimeters", "utInches"},
};

bool isDate(const std::string& aType) {
    return aType == "TDateTime" || aType == "Date" || aType == "Time";
}

/// A statement giving aTarget (a String) the text of aName, a value of aType. aCaller: the
/// caller's variable after the calls, which a var date parameter gives the moment it started
/// with (the moment, today, the time) when it took nothing (a float or a Variant takes a date): shown as "now".
std::string shown(const std::string& aType, const std::string& aTarget, const std::string& aName, bool aCaller = false) {
    if (aCaller && (aType == "Single" || aType == "Double" || aType == "Extended" || aType == "Variant"))
        return "if (" + aName + " >= CurrentDate) or ((" + aName + " - CurrentTime < Tol) and (CurrentTime - " + aName +
               " < Tol)) then\n  " + aTarget + " := " + aTarget + " + 'now'\nelse\n" +
               shown(aType, aTarget, aName);
    if (aType == "Integer")
        return aTarget + " := " + aTarget + " + IntToStr(" + aName + ");\n";
    if (aType == "Single" || aType == "Double" || aType == "Extended" || aType == "Currency")
        return aTarget + " := " + aTarget + " + FloatToStr(" + aName + ");\n";
    if (aType == "TppUnitType")
        return "if " + aName + " = utMillimeters then\n  " + aTarget + " := " + aTarget + " + 'mm'\nelse if " + aName +
               " = utInches then\n  " + aTarget + " := " + aTarget + " + 'in'\nelse\n  " + aTarget + " := " + aTarget +
               " + '?';\n";
    if (aType == "Boolean")
        return "if " + aName + " then\n  " + aTarget + " := " + aTarget + " + 'T'\nelse\n  " + aTarget + " := " +
               aTarget + " + 'F';\n";
    if (isDate(aType))  // (the value a date starts with is the moment, today, the time: shown as "now")
        return "if (" + aName + " >= CurrentDate) or ((" + aName + " - CurrentTime < Tol) and (CurrentTime - " + aName +
               " < Tol)) then\n  " + aTarget + " := " + aTarget + " + 'now'\nelse\n  " +
               aTarget + " := " + aTarget + " + FormatDateTime('yyyymmddhhnn', " + aName + ");\n";
    return aTarget + " := " + aTarget + " + " + aName + ";\n";  // Char, String, Variant
}

QString moduleText(const ParameterKind& aParameter, const ParameterKind& aArgument, bool aVar) {
    const std::string p = aParameter.type, a = aArgument.type;
    std::string text = "//@ global\nfunction Take(" + std::string(aVar ? "var " : "") + "X: " + p +
                       "): String;\nvar\n  Tol: Double;\nbegin\n  Tol := 0.00001;\n  Result := '';\n" + shown(p, "Result", "X") + "end;\n";
    text += "//@ global\nfunction F(N: Integer): String;\nvar\n  A: " + a + ";\n  Own: " + p + ";\n  Tol: Double;\nbegin\n  Tol := 0.00001;\n  A := " +
            aArgument.value + ";\n  Own := " + aParameter.own + ";\n  Result := Take(Own) + '|';\n" +
            "  Result := Result + Take(A) + '|';\n" + shown(a, "Result", "A", true) + "end;\n";
    text += "//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n";
    return QString::fromStdString(text);
}

TEST(ParameterKinds, each_parameter_kind_given_each_argument_kind_ends_alike_in_the_form) {
    int compiled = 0;
    for (const bool var : {false, true}) {
        for (const ParameterKind& parameter : kKinds) {
            for (const ParameterKind& argument : kKinds) {
                const QString text = moduleText(parameter, argument, var);
                SCOPED_TRACE(text.toStdString());
                bool treeUsed = false, slotUsed = false;
                // (A program the compiler refuses: its message, which both ways must give.)
                const auto run = [&](bool aSlotForms, bool& aUsed) {
                    try {
                        return slottest::runMain(text, aSlotForms, aUsed);
                    } catch (const std::exception& e) {
                        script::SetSlotFormsEnabled(true);
                        script::RunResult refused;
                        refused.outcome = script::Outcome::Failed;
                        refused.failure = QString::fromUtf8(e.what());
                        return refused;
                    }
                };
                const script::RunResult tree = run(false, treeUsed);
                const script::RunResult fast = run(true, slotUsed);
                slottest::expectSameEnd(fast, tree);
                const std::string p = parameter.type, a = argument.type;
                // (Each parameter takes its own kind; a value date parameter every number.)
                const bool number = a == "Integer" || a == "Single" || a == "Double" || a == "Extended" || a == "Currency";
                if (p == a || (!var && isDate(p) && number)) {
                    EXPECT_EQ(tree.outcome, script::Outcome::Done) << tree.failure.toStdString();
                }
                if (tree.outcome != script::Outcome::Done)
                    continue;  // refused alike (another type the parameter's kind does not take)
                ++compiled;
                EXPECT_TRUE(slotUsed);
                const QStringList parts = tree.text.split(QLatin1Char('|'));
                ASSERT_EQ(parts.size(), 3);
                if (!var && isDate(p)) {
                    // A date parameter takes dates and Doubles as they are; other kinds leave it.
                    const bool taken = isDate(a) || a == "Double" || a == "Variant";
                    EXPECT_EQ(parts[0], QString::fromLatin1(p == "TDateTime" ? "200001010000"
                                                            : p == "Date"      ? "200102030000"
                                                                             : "189912301830"));
                    if (taken)
                        EXPECT_NE(parts[1], QStringLiteral("now"));
                    else
                        EXPECT_EQ(parts[1], QStringLiteral("now"));
                }
            }
        }
    }
    EXPECT_GE(compiled, 13 + 13 + 3 * 5);
}

}  // namespace
