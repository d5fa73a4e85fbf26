// Chars in slots: a Char parameter, local or Result keeps its code point in a slot of the
// Char kind, which only the Char paths read and write (assignments, comparisons, case
// statements, calls passing and returning a Char, var parameters written back, parts on the
// tree through the program's nodes). Each case runs with slot forms off and on and must end
// alike; the routines named must hold a form (parts on the tree switched off, so a routine
// takes one only when all of it is the form's own). Also DayOfWeek computed from a date at
// hand, and its failure on an invalid date placed at the call.

#include "report/script/slot_form.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

const char* kCharMain = "//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n";

struct CharSlotCase {
    const char* name;
    const char* programs;  ///< the routines, then F(N: Integer): String, N = 3
    const char* routines;  ///< the routines that must hold a form (names split by spaces)
    const char* expected;  ///< the result's text, or the failure
};

const CharSlotCase kCharSlotCases[] = {
    {"Char parameters, locals and Results passed code to code in a recursion",
     "function Up(C: Char; N: Integer): Char;\nvar\n  D: Char;\nbegin\n  D := C;\n  if N > 0 then\n"
     "    D := Up(Char(Integer(C) + 1), N - 1);\n  Result := D;\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  C: Char;\n  I: Integer;\nbegin\n  Result := '';\n"
     "  for I := 0 to N do\n  begin\n    C := Up('a', I);\n    Result := Result + C;\n  end;\nend;\n",
     "Up F", "abcd"},
    {"a var Char parameter written back; a Char compared with a String variable, a Variant and another Char",
     "procedure Next(var C: Char; S: String);\nbegin\n  if C < S then\n    C := S\n  else\n    C := 'z';\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  C, E: Char;\n  S: String;\n  V: Variant;\nbegin\n"
     "  C := 'b';\n  S := 'qr';\n  V := 'q';\n  Next(C, S);\n  Result := C + S;\n  if C = V then\n"
     "    Result := Result + '='\n  else\n    Result := Result + '#';\n  Next(C, 'a');\n  E := C;\n"
     "  if E >= C then\n    Result := Result + E;\nend;\n",
     "Next", "qq=z"},
    {"a case over a Char parameter; a Char given '', a longer text, a cast of a number and a String's value",
     "function Kind(C: Char): Integer;\nbegin\n  case C of\n    'a', 'e': Result := 1;\n    'b'..'d': Result := 2;\n"
     "  else\n    Result := 3;\n  end;\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  C: Char;\nbegin\n  C := 'cx';\n  Result := IntToStr(Kind(C));\n"
     "  C := '';\n  Result := Result + IntToStr(Kind(C)) + IntToStr(Integer(C));\n  C := Char(96 + N - 2);\n"
     "  Result := Result + IntToStr(Kind(C)) + IntToStr(Kind('e')) + IntToStr(Kind('E'));\n"
     "  C := Copy('xbz', N - 1, 2);\n  Result := Result + IntToStr(Kind(C));\n  C := Copy('xbz', N + 1, 1);\n"
     "  Result := Result + IntToStr(Integer(C));\nend;\n",
     "Kind F", "23011320"},
    {"a Char function's Result read by a String join, a comparison and a Char argument's call on the general way",
     "function Grade(N: Integer): Char;\nbegin\n  if N mod 3 = 0 then\n    Result := 'a'\n  else\n    Result := 'n';\nend;\n"
     "//@ global\nfunction Twice(C: Char; K: Integer): String;\nbegin\n  Result := C + C + IntToStr(K);\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n  Result := '';\n  I := 0;\n"
     "  while I < N do\n  begin\n    I := I + 1;\n    Result := Result + Grade(I) + Twice(Grade(I + 1), I);\n"
     "    if Grade(I) > 'm' then\n      Result := Result + '>';\n  end;\nend;\n",
     "Grade Twice F", "nnn1>naa2>ann3"},
    {"a Char function's Result given to a String and cast to an Integer; a Char given to a String parameter",
     "function Pick(S: String; K: Integer): Char;\nbegin\n  Result := Copy(S, K, 1);\nend;\n"
     "//@ global\nfunction Len(S: String): Integer;\nbegin\n  Result := Length(S);\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  T: String;\n  K: Integer;\n  C: Char;\nbegin\n"
     "  T := Pick('xyz', N);\n  K := Integer(Pick('abc', N - 1));\n  C := Pick('pq', 5);\n"
     "  Result := T + IntToStr(K) + IntToStr(Len(C)) + IntToStr(Integer(C));\nend;\n",
     "Pick Len F", "z9810"},
    {"DayOfWeek of a date parameter, of one shifted by days and of a date routine's result",
     "function W(D: DateTime; K: Integer): Integer;\nbegin\n  Result := DayOfWeek(D) * 10 + DayOfWeek(D + K) + DayOfWeek(D - 0.5) * 100;\n"
     "end;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  D: DateTime;\nbegin\n  D := EncodeDate(2024, 3, 1);\n"
     "  Result := IntToStr(W(D + N, N)) + ' ' + IntToStr(W(D, 1)) + ' ' + IntToStr(DayOfWeek(EncodeDate(2024, 3, N)));\nend;\n",
     "W", "125 567 1"},
    {"DayOfWeek of an invalid date fails at its call",
     "function W(D: DateTime; K: Integer): Integer;\nbegin\n  Result := 1;\n  Result := DayOfWeek(D + K);\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  K: Integer;\nbegin\n  K := 0 - N * 10000000;\n"
     "  Result := IntToStr(W(EncodeDate(2024, 3, 1), K));\nend;\n",
     "W", "Run failure in W, line 4, column 13: Invalid date"},
};

TEST(SlotCharSlots, chars_in_slots_run_as_on_the_tree) {
    script::SetSlotTreePartsEnabled(false);
    for (const CharSlotCase& c : kCharSlotCases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("//@ global\n") + QString::fromLatin1(c.programs) + QString::fromLatin1(kCharMain);
        const script::RunResult r = slottest::runBothWays(text);
        EXPECT_EQ(r.outcome == script::Outcome::Failed ? r.failure : r.text, QString::fromLatin1(c.expected));
        for (const QString& name : QString::fromLatin1(c.routines).split(QLatin1Char(' ')))
            EXPECT_TRUE(slottest::takesForm(text, name)) << name.toStdString();
    }
    script::SetSlotTreePartsEnabled(true);
}

// An entry's Char locals start from their nodes and go back into them; a Char given to a
// string list's methods and joined to itself.
TEST(SlotCharSlots, an_entrys_chars_and_a_chars_slot_given_to_a_lists_methods) {
    const QString text = QStringLiteral(
        "//@ global\nfunction F(N: Integer): String;\nvar\n  C: Char;\n  L: TStringList;\nbegin\n"
        "  C := Char(Integer('a') + N);\n  L := TStringList.Create;\n  L.Add(C);\n  C := 'x';\n  L.Add(C + C);\n"
        "  Result := L.Text + IntToStr(L.IndexOf(C + C));\n  L.Free;\nend;\n"
        "//@ global\nfunction Main: String;\nvar\n  C: Char;\nbegin\n  C := 'm';\n  Result := F(3) + C;\n  if C = 'm' then\n"
        "    Result := Result + C;\nend;\n");
    const script::RunResult r = slottest::runBothWays(text);
    EXPECT_EQ(r.text, QStringLiteral("d\nxx\n1mm"));
}

}  // namespace
