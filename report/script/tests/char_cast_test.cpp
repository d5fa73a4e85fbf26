// A Char and an Integer are ordinals, and a cast between them keeps the number: Integer(C)
// of a Char is its code, Char(N) the letter of code N, as Free Pascal casts them. A table of
// what is cast (a Char variable, a literal letter, a Char routine's result, an expression,
// a cast of a cast) and where the cast stands (an assignment, a comparison, a call's
// argument, a case selector, a for bound); a number that is no letter keeps its low byte, as
// a one-byte Char does. Each case runs on the node tree and in the slot form, and all of
// them, compiled into one Free Pascal program, must print the same.

#include "report/script/slot_form.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>

namespace char_cast {

struct CharCastCase {
    const char* name;
    const char* statements;  ///< run after the common start (C is 'A', N is 66)
};

const CharCastCase kCases[] = {
    {"variable", "Result := IntToStr(Integer(C));"},
    {"literal", "Result := IntToStr(Integer('z'));"},
    {"routine_result", "Result := IntToStr(Integer(Letter(2)));"},
    {"char_of_number", "Result := Char(N);\n  Result := Result + Char(97) + Char(N + 1);"},
    {"round_trip", "Result := IntToStr(Integer(Char(N))) + Char(Integer(C) + 2);"},
    {"arithmetic", "I := Integer(C) - Integer('0');\n  Result := IntToStr(I * 2 + Integer(Letter(0)));"},
    {"comparison", "if Integer(C) < N then Result := 'below';\n  if Char(N) > C then Result := Result + ' after';"},
    {"argument", "Result := IntToStr(Twice(Integer(C))) + UpperCase(Char(N + 32));"},
    {"case_selector", "case Integer(C) of\n    64: Result := '@';\n    65: Result := 'A';\n  else\n    Result := '?';\n  end;"},
    {"for_bounds", "for I := Integer(C) to N do\n    Result := Result + Char(I) + ',';"},
    {"char_variable", "D := Char(N + 2);\n  Result := D;\n  Result := Result + IntToStr(Integer(D));"},
    {"low_byte", "I := -191;\n  Result := Char(I);\n  Result := Result + IntToStr(Integer(Char(I)));"},
};

// Letter answers a Char; Twice takes an Integer argument.
const char* const kHelpers =
    "//@ global\nfunction Letter(K: Integer): Char;\nbegin\n  if K = 0 then Result := 'a' else Result := 'q';\nend;\n"
    "//@ global\nfunction Twice(K: Integer): Integer;\nbegin\n  Result := K * 2;\nend;\n";

std::string caseFunction(const CharCastCase& aCase) {
    return std::string("function Case_") + aCase.name +
           ": String;\nvar\n  C: Char;\n  D: Char;\n  N: Integer;\n  I: Integer;\nbegin\n  Result := '';\n"
           "  C := 'A';\n  N := 66;\n  " +
           aCase.statements + "\nend;\n";
}

TEST(CharCast, integer_and_char_casts_keep_the_code_as_free_pascal_does) {
    std::vector<slottest::PascalCase> cases;
    for (const CharCastCase& c : kCases)
        cases.push_back({c.name, caseFunction(c)});
    slottest::expectCasesPrintAsFreePascal(QStringLiteral("charcasts"),
                                           "program charcasts;\n{$mode delphi}{$H+}\nuses SysUtils;\n\n", kHelpers, cases);
}

}  // namespace char_cast
