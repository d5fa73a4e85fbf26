// V := V <op> X on a Variant kept in its node (an event handler's var Value, a Variant local)
// in the slot form against the node tree: each program runs with slot forms off and on, and
// both must give the same outcome, value, kind and failure text (program, line and column).
// Each case also states what it must give.

#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

namespace {

struct VariantCase {
    const char* name;
    const char* module;    ///< code module text; the entry is the global function Main
    const char* expected;  ///< the value's text, or the failure
};

// Add, AddText, Scale and Cut take a var Variant as an event handler does; Main calls them.
const char* kPrograms =
    "//@ var\nprocedure Variables;\nvar\n  G: Variant;\nbegin\nend;\n"
    "//@ global\nfunction Bump: Integer;\nbegin\n  G := G * 10;\n  Result := 1;\nend;\n"
    "//@ global\nprocedure Add(var V: Variant; X: Integer);\nbegin\n  V := V + X;\nend;\n"
    "//@ global\nprocedure AddText(var V: Variant; X: String);\nbegin\n  V := V + X;\nend;\n"
    "//@ global\nprocedure Scale(var V: Variant; X: Extended);\nbegin\n  V := (V) * X;\nend;\n"
    "//@ global\nprocedure Cut(var V: Variant; X: Integer);\nbegin\n  V := V div (X - X);\nend;\n"
    "//@ global\nprocedure Mul(var V: Variant; X: Integer);\nbegin\n  V := V * X;\nend;\n"
    "//@ global\nprocedure Sub(var V: Variant; X: Integer);\nbegin\n  V := V - X;\nend;\n"
    "//@ global\nprocedure AddLength(var V: Variant; X: Variant; S: String);\nbegin\n"
    "  V := V + Length(X);\n  V := V + Length(S + '!');\nend;\n";

const VariantCase kCases[] = {
    {"a running total of Integers",
     "//@ global\nfunction Main: Variant;\nvar\n  T: Variant;\n  I: Integer;\nbegin\n  T := 0;\n"
     "  for I := 1 to 10 do\n    Add(T, I * I);\n  Result := T;\nend;\n",
     "385"},
    {"an unassigned Variant takes the first operand's kind",
     "//@ global\nfunction Main: Variant;\nvar\n  T: Variant;\nbegin\n  Add(T, 5);\n  Add(T, 6);\n  Result := T;\nend;\n",
     "11"},
    {"a total leaving 32 bits",
     "//@ global\nfunction Main: Variant;\nvar\n  T: Variant;\nbegin\n  T := 2000000000;\n  Add(T, 2000000000);\n"
     "  Add(T, 1);\n  Result := T;\nend;\n",
     "4000000001"},
    {"products and differences of Integers, the last leaving 32 bits",
     "//@ global\nfunction Main: Variant;\nvar\n  T: Variant;\n  S: String;\nbegin\n  T := 3;\n  Mul(T, 1000);\n"
     "  Sub(T, 5000);\n  Mul(T, 1000000);\n  Sub(T, 147483648);\n  S := IntToStr(T);\n  Sub(T, 1);\n"
     "  S := S + ' ' + FloatToStr(T);\n  Result := S;\nend;\n",
     "-2147483648 -2147483649"},
    {"lengths of a Variant's text, of its number's text and of Strings",
     "//@ global\nfunction Main: Variant;\nvar\n  T: Variant;\nbegin\n  T := 0;\n  AddLength(T, 'abc', 'de');\n"
     "  Result := T;\n  AddLength(T, 12345, '');\n  Result := Result * 100 + T;\n  AddLength(T, 2.5, 'xyz');\n"
     "  Result := Result * 100 + T;\nend;\n",
     "61219"},
    {"texts",
     "//@ global\nfunction Main: Variant;\nvar\n  T: Variant;\nbegin\n  T := 'ab';\n  AddText(T, 'cd');\n"
     "  Result := T;\nend;\n",
     "abcd"},
    {"a number and a text of digits",
     "//@ global\nfunction Main: Variant;\nvar\n  T: Variant;\nbegin\n  T := 7;\n  AddText(T, '3');\n"
     "  Result := T;\nend;\n",
     "10"},
    {"a text and an Integer fail at the operator's place",
     "//@ global\nfunction Main: Variant;\nvar\n  T: Variant;\nbegin\n  T := 'ab';\n  Add(T, 3);\n  Result := T;\nend;\n",
     "Run failure in Add, line 3, column 10: Could not convert variant of type (String) into type (Double)"},
    {"an Extended factor in a group",
     "//@ global\nfunction Main: Variant;\nvar\n  T: Variant;\nbegin\n  T := 3;\n  Scale(T, 2.5);\n  Scale(T, 4);\n"
     "  Result := T;\nend;\n",
     "30"},
    {"division by zero fails at the operator's place",
     "//@ global\nfunction Main: Variant;\nvar\n  T: Variant;\nbegin\n  T := 7;\n  Cut(T, 3);\n  Result := T;\nend;\n",
     "Run failure in Cut, line 3, column 10: Division by zero"},
    {"a Variant local of a function, its own operand too",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  V: Variant;\nbegin\n  V := N;\n  V := V * 3;\n"
     "  V := V + V;\n  V := V mod 4;\n  V := V - N;\n  Result := V;\nend;\n"
     "//@ global\nfunction Main: Variant;\nbegin\n  Result := F(5) * 100 + F(6);\nend;\n",
     "-306"},
    {"the operand runs before the Variant is read",
     "//@ global\nprocedure Step;\nbegin\n  G := G + Bump;\nend;\n"
     "//@ global\nfunction Main: Variant;\nbegin\n  G := 4;\n  Step;\n  Step;\n  Result := G;\nend;\n",
     "411"},
    {"a recursive call passes its arguments",
     "//@ global\nprocedure Sum(var V: Variant; N: Integer);\nbegin\n  if N > 0 then\n  begin\n    V := V + N;\n"
     "    Sum(V, N - 1);\n    V := V * 2;\n    V := V + N;\n  end;\nend;\n"
     "//@ global\nfunction Main: Variant;\nvar\n  T: Variant;\nbegin\n  T := 0;\n  Sum(T, 4);\n  Result := T;\nend;\n",
     "186"},
    {"Booleans",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  V: Variant;\nbegin\n  V := N > 2;\n"
     "  V := V and (N < 9);\n  V := V or (N = 1);\n  if V = True then Result := 1 else Result := 0;\nend;\n"
     "//@ global\nfunction Main: Variant;\nbegin\n  Result := F(1) + F(5) * 10 + F(9) * 100;\nend;\n",
     "11"},
};

TEST(SlotFormVariants, give_what_the_node_tree_gives) {
    for (const VariantCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(kPrograms) + QString::fromLatin1(c.module);
        const script::RunResult tree = slottest::runBothWays(text);
        const QString expected = QString::fromLatin1(c.expected);
        EXPECT_EQ(tree.outcome == script::Outcome::Failed ? tree.failure : tree.text, expected);
    }
}

// A Variant assigned to a variable of each kind converts its value to that kind (a Boolean
// takes a Variant holding a Boolean), on the tree and in the slot form alike. Each Take
// routine has a Variant parameter and a local of its kind that starts with another value, so
// an assignment that converts nothing shows.
const char* kTakers =
    "//@ global\nfunction TakeBoolean(V: Variant): String;\nvar\n  B: Boolean;\n  C: Boolean;\nbegin\n"
    "  B := False;\n  C := True;\n  B := V;\n  C := V;\n"
    "  if B then Result := 'T' else Result := 'F';\n  if C then Result := Result + 'T' else Result := Result + 'F';\nend;\n"
    "//@ global\nfunction TakeInteger(V: Variant): String;\nvar\n  I: Integer;\nbegin\n  I := 99;\n  I := V;\n"
    "  Result := IntToStr(I);\nend;\n"
    "//@ global\nfunction TakeExtended(V: Variant): String;\nvar\n  E: Extended;\nbegin\n  E := 99;\n  E := V;\n"
    "  Result := FloatToStr(E);\nend;\n"
    "//@ global\nfunction TakeString(V: Variant): String;\nvar\n  S: String;\nbegin\n  S := '?';\n  S := V;\n"
    "  Result := S;\nend;\n"
    "//@ global\nfunction TakeDate(V: Variant): String;\nvar\n  D: TDateTime;\nbegin\n  D := 99;\n  D := V;\n"
    "  Result := FloatToStr(D);\nend;\n";

TEST(SlotFormVariants, a_variant_assigned_to_each_kind_converts_its_value) {
    const VariantCase cases[] = {
        {"Booleans", "Result := TakeBoolean(True) + TakeBoolean(False) + TakeBoolean(3 > 2);", "TTFFTT"},
        // A variant of another kind is not taken: each Boolean keeps the value it had.
        {"numbers and texts leave Booleans", "Result := TakeBoolean(0) + TakeBoolean(5) + TakeBoolean('true');",
         "FTFTFT"},
        {"Integers", "Result := TakeInteger(7) + ' ' + TakeInteger(True) + ' ' + TakeInteger('12') + ' ' + TakeInteger(False);",
         "7 -1 12 0"},
        {"Extendeds", "Result := TakeExtended(2.5) + ' ' + TakeExtended(4) + ' ' + TakeExtended('1.25');", "2.5 4 1.25"},
        {"Strings", "Result := TakeString(True) + ' ' + TakeString(12) + ' ' + TakeString(2.5) + ' ' + TakeString('x');",
         "True 12 2.5 x"},
        {"dates", "Result := TakeDate(3) + ' ' + TakeDate(EncodeDate(2000, 1, 2)) + ' ' + TakeDate(1.5);", "3 36527 1.5"},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(kTakers) +
                             QStringLiteral("//@ global\nfunction Main: Variant;\nbegin\n  %1\nend;\n")
                                 .arg(QString::fromLatin1(c.module));
        const script::RunResult tree = slottest::runBothWays(text, false);
        EXPECT_EQ(tree.outcome == script::Outcome::Failed ? tree.failure : tree.text, QString::fromLatin1(c.expected));
    }
}

TEST(SlotFormVariants, a_program_with_a_variant_parameter_takes_the_form) {
    TraCodeModule module;
    script::ReadCodeModuleText(module, QString::fromLatin1(kPrograms));
    module.CompileAll(true);
    for (const char* name : {"Add", "AddText", "Scale", "Cut"}) {
        SCOPED_TRACE(name);
        TraProgram* program = module.FindGlobalProgram(QString::fromLatin1(name));
        ASSERT_TRUE(program);
        EXPECT_NE(program->SlotForm(), nullptr);
    }
}

}  // namespace
