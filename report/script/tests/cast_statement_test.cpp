// A statement may open with a type cast (TStringList(O).Sorted := True, TStrings(O).Add('x'))
// wherever a statement stands, not only in a statement list: after then, after else (and an
// else-if's then), after a for or while loop's do, after a case arm's colon and a case's else,
// and as the inner statement of a nested if. A table of those places; each case runs on the
// node tree and in the slot form, and all of them, compiled into one Free Pascal program,
// must print the same (the list's lines after the statements ran).

#include "report/script/slot_form.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>

namespace cast_statement {

struct CastStatementCase {
    const char* place;
    const char* statements;  ///< run after the common start (L unsorted: pear, fig; O is L; K is 65)
};

const CastStatementCase kCases[] = {
    {"then", "if K = 65 then TStringList(O).Sorted := True;"},
    {"then_call", "if K > 0 then TStrings(O).Add('kiwi');"},
    {"else", "if K = 0 then L.Add('none') else TStrings(O).Add('plum');"},
    {"then_and_else", "if K = 66 then TStrings(O).Add('lime') else TStringList(O).Delete(0);"},
    {"else_if", "if K = 0 then L.Add('none') else if K = 65 then TStringList(O).Delete(1);"},
    {"nested_if", "if K > 0 then if K < 100 then TStringList(O).Sorted := True;"},
    {"for_do", "for I := 1 to 3 do TStrings(O).Add('item' + IntToStr(I));"},
    {"while_do", "while L.Count < 4 do TStrings(O).Add('date');"},
    {"case_arm", "case K of\n    65: TStringList(O).Sorted := True;\n    66: TStrings(O).Add('quince');\n  end;"},
    {"case_else", "case K of\n    1: L.Add('one');\n  else\n    TStrings(O).Add('other');\n  end;"},
};

std::string caseFunction(const CastStatementCase& aCase) {
    return std::string("function Case_") + aCase.place +
           ": String;\nvar\n  L: TStringList;\n  O: TObject;\n  K: Integer;\n  I: Integer;\nbegin\n"
           "  L := TStringList.Create;\n  L.Add('pear');\n  L.Add('fig');\n  O := L;\n  K := 65;\n  " +
           aCase.statements +
           "\n  Result := IntToStr(L.Count);\n  for I := 0 to L.Count - 1 do\n    Result := Result + ',' + L[I];\n"
           "  L.Free;\nend;\n";
}


TEST(CastStatement, a_statement_after_then_else_do_or_a_case_arm_may_open_with_a_cast) {
    std::vector<slottest::PascalCase> cases;
    for (const CastStatementCase& c : kCases)
        cases.push_back({c.place, caseFunction(c)});
    slottest::expectCasesPrintAsFreePascal(QStringLiteral("caststatements"),
                                           "program caststatements;\n{$mode delphi}{$H+}\nuses Classes, SysUtils;\n\n", "", cases);
}

}  // namespace cast_statement
