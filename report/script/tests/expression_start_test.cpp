// Every place an expression stands takes every token an expression may start with: a
// bracketed group, a sign, not, a literal, a name and a type cast, at a routine's first,
// middle and last argument (of a routine of the module and of a built-in one, nested calls
// too), as a for loop's bounds, as a case selector and as an else-if's condition. A table of
// those places; each case runs on the node tree and in the slot form, and all of them,
// compiled into one Free Pascal program, must print the same.

#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

namespace expression_start {

struct StartCase {
    const char* name;
    const char* statements;  ///< run after the common start (K is 2, B False, S 'pear', C 'A')
};

const StartCase kCases[] = {
    // A routine's arguments.
    {"group_second", "Result := IntToStr(Mix(K, (K + 1), 3));"},
    {"group_first", "Result := IntToStr(Mix((K + 1) * 2, K, 1));"},
    {"group_last", "Result := IntToStr(Mix(1, K, (K - 5)));"},
    {"nested_groups", "Result := IntToStr(Mix(((K)), (K) * (K), ((1 + K) - 2)));"},
    {"minus_each", "Result := IntToStr(Mix(-K, -1, -(K + 1)));"},
    {"plus_each", "Result := IntToStr(Mix(+K, +3, +(K)));"},
    {"not_arguments", "Result := Join('x', K, not B) + Join('y', -K, not (K > 1));"},
    {"literals", "Result := Join('lit', 7, True) + Join(S, 0, False);"},
    {"casts", "Result := IntToStr(Mix(Integer('A'), Integer(C), K));"},
    {"call_in_group", "Result := IntToStr(Mix(K, (Mix(1, -K, (K))), -(Mix(0, 0, K))));"},
    {"builtin_arguments", "Result := IntToStr(-K) + Copy('abcdef', (K), +2) + UpperCase((S)) + IntToStr(Mix(-(K * 3), (K), +1)) + IntToStr(Pos((S), 'a ' + S));"},
    {"procedure_arguments", "Add(R, (K + 1), -K);\n  Add(R, -(K), (3));\n  Result := IntToStr(R);"},
    // For bounds, case selectors, else-if conditions.
    {"for_bounds", "for I := -1 to (K + 1) do\n    Result := Result + IntToStr(I) + ',';"},
    {"for_downto", "for I := (K * 3) downto -K do\n    Result := Result + IntToStr(I) + ',';"},
    {"for_plus_and_cast", "for I := +1 to Integer('c') - 96 do\n    Result := Result + IntToStr(I) + ',';"},
    {"case_group", "case (K * 2) of\n    4: Result := 'four';\n  else\n    Result := 'other';\n  end;"},
    {"case_minus", "case -K + 5 of\n    3: Result := 'three';\n  else\n    Result := 'other';\n  end;"},
    {"case_number", "case 7 - K of\n    5: Result := 'five';\n  else\n    Result := 'other';\n  end;"},
    {"else_if_minus", "if K = 0 then Result := 'zero' else if -K < 0 then Result := 'negative';"},
    {"else_if_not", "if K = 0 then Result := 'zero' else if not B then Result := 'not b';"},
    {"else_if_literals", "if K = 0 then Result := 'zero' else if 'a' < S then Result := 'text'"
                         " else if 3 > K then Result := 'number';"},
};

// Mix and Join take three arguments of their own kinds; Add writes its first.
const char* const kHelpers =
    "//@ global\nfunction Mix(X, Y, Z: Integer): Integer;\nbegin\n  Result := X * 100 + Y * 10 + Z;\nend;\n"
    "//@ global\nfunction Join(T: String; N: Integer; F: Boolean): String;\nbegin\n  Result := T + IntToStr(N);\n"
    "  if F then Result := Result + 'T' else Result := Result + 'F';\nend;\n"
    "//@ global\nprocedure Add(var T: Integer; X, Y: Integer);\nbegin\n  T := T + X * Y;\nend;\n";

TEST(ExpressionStart, every_place_an_expression_stands_takes_every_start_of_one_as_free_pascal_does) {
    slottest::expectCasesPrintAsFreePascal(
        QStringLiteral("expressionstarts"), "program expressionstarts;\n{$mode delphi}{$H+}\nuses SysUtils;\n\n", kHelpers,
        slottest::tableCases(kCases, "  K, I, R: Integer;\n  B: Boolean;\n  S: String;\n  C: Char;\n",
                             "  K := 2;\n  R := 10;\n  B := False;\n  S := 'pear';\n  C := 'A';\n"));
}

}  // namespace expression_start
