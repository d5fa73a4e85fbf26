// A type cast is a factor like any other: to a class (TStringList(O).Sorted, TStrings(O).Count)
// or to a plain type (Integer(K)), it may start every expression, wherever a name may. A
// table of the places an expression starts, each with a cast first: an if or else-if
// condition, while, until, a case selector, after not and a unary minus, a routine's first
// argument (the module's own and a built-in), a member's index, a for loop's bounds, the right
// side of a comparison, the operands of and and or. Each case runs on the node tree and in
// the slot form, and all of them, compiled into one Free Pascal program, must print the same.

#include "report/script/slot_form.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>

namespace {

struct CastCase {
    const char* place;
    const char* statements;  ///< run after the common start (L sorted: fig, pear; O is L; K is 65)
};

const CastCase kCases[] = {
    {"if", "if TStringList(O).Sorted then Result := 'sorted' else Result := 'unsorted';"},
    {"if_plain", "if Integer(K) = 65 then Result := 'A' else Result := 'other';"},
    {"not", "if not TStringList(O).Sorted then Result := 'no' else Result := 'yes';"},
    {"not_plain", "if not (Integer(K) > 70) then Result := 'small' else Result := 'large';"},
    {"not_in_and", "if (K = 65) and not TStringList(O).Sorted then Result := 'a' else Result := 'b';"},
    {"else_if", "if K = 66 then Result := 'B' else if TStrings(O).Count = 2 then Result := 'two' else Result := 'other';"},
    {"else_if_plain", "if K = 66 then Result := 'B' else if Integer(K) = 65 then Result := 'A';"},
    {"while", "I := 0;\n  while TStrings(O).Count > I do\n    I := I + 1;\n  Result := IntToStr(I);"},
    {"while_plain", "I := 60;\n  while Integer(K) > I do\n    I := I + 1;\n  Result := IntToStr(I);"},
    {"until", "I := 0;\n  repeat\n    I := I + 1;\n  until TStrings(O).Count = I;\n  Result := IntToStr(I);"},
    {"until_plain", "I := 0;\n  repeat\n    I := I + 1;\n  until Integer(K) - 60 = I;\n  Result := IntToStr(I);"},
    {"case", "case TStrings(O).Count of\n    1: Result := 'one';\n    2: Result := 'two';\n  else\n    Result := 'more';\n  end;"},
    {"case_plain", "case Integer(K) of\n    65: Result := 'A';\n    66: Result := 'B';\n  end;"},
    {"unary_minus", "I := -TStrings(O).Count;\n  Result := IntToStr(I);\n  I := -Integer(K);\n  Result := Result + IntToStr(I);"},
    {"module_argument", "Result := IntToStr(Twice(TStrings(O).Count)) + IntToStr(Twice(Integer(K)));"},
    {"builtin_argument", "Result := IntToStr(TStrings(O).Count) + IntToStr(Integer(K));"},
    {"index", "Result := L[TStrings(O).Count - 1] + L.Strings[Integer(K) - 65];"},
    {"for_bounds", "for I := TStrings(O).Count to Integer(K) - 62 do\n    Result := Result + IntToStr(I);\n"
                   "  for I := Integer(K) - 63 downto TStrings(O).Count - 2 do\n    Result := Result + IntToStr(I);"},
    {"comparison_right", "if 2 = TStrings(O).Count then Result := 'two';\n  if 65 <= Integer(K) then Result := Result + 'A';"},
    {"and_or", "if TStringList(O).Sorted and (TStrings(O).Count = 2) then Result := 'and';\n"
               "  if (K = 66) or TStringList(O).Sorted then Result := Result + 'or';"},
};

// Twice is the module's own routine, taking an argument that may start with a cast.
const char* const kHelpers = "//@ global\nfunction Twice(N: Integer): Integer;\nbegin\n  Result := N * 2;\nend;\n";

std::string caseFunction(const CastCase& aCase) {
    return std::string("function Case_") + aCase.place +
           ": String;\nvar\n  L: TStringList;\n  O: TObject;\n  K: Integer;\n  I: Integer;\nbegin\n  Result := '';\n"
           "  L := TStringList.Create;\n  L.Sorted := True;\n  L.Add('pear');\n  L.Add('fig');\n  O := L;\n  K := 65;\n  " +
           aCase.statements + "\n  L.Free;\nend;\n";
}

}  // namespace

TEST(CastStart, a_cast_starts_every_kind_of_expression_and_prints_what_free_pascal_prints) {
    std::vector<slottest::PascalCase> cases;
    for (const CastCase& c : kCases)
        cases.push_back({c.place, caseFunction(c)});
    slottest::expectCasesPrintAsFreePascal(QStringLiteral("casts"),
                                           "program casts;\n{$mode objfpc}{$H+}\nuses Classes, SysUtils;\n\n", kHelpers, cases);
}
