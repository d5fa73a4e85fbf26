// A Char beside a Variant holding a text: the Char goes as a one-letter string and the two
// compare as strings (by code point, case counting) and join with +, whichever side the Char
// stands on, as Free Pascal takes them. A table of what the Variant holds (the same letter,
// the other case, a longer text starting with the letter, an empty text, a letter before or
// after, the Char itself) and where the two come from (locals, a routine's parameters, a
// Char routine's result, a Variant expression); every case prints all six comparisons both
// ways round and the joins. Each case runs on the node tree and in the slot form, and all of
// them, compiled into one Free Pascal program, must print the same.

#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

namespace char_variant {

struct CharVariantCase {
    const char* name;
    const char* statements;  ///< set C (a Char) and V (a Variant), then Result
};

const CharVariantCase kCases[] = {
    {"same_letter", "C := 'b';\n  V := 'b';\n  Result := Both(C, V);"},
    {"other_case", "C := 'b';\n  V := 'B';\n  Result := Both(C, V);"},
    {"upper_char_lower_text", "C := 'Z';\n  V := 'a';\n  Result := Both(C, V);"},
    {"longer_text", "C := 'b';\n  V := 'ba';\n  Result := Both(C, V);"},
    {"empty_text", "C := 'b';\n  V := '';\n  Result := Both(C, V);"},
    {"letter_before", "C := 'a';\n  V := 'pear';\n  Result := Both(C, V);"},
    {"letter_after", "C := 'q';\n  V := 'pear';\n  Result := Both(C, V);"},
    {"variant_holding_the_char", "C := 'k';\n  V := C;\n  Result := Both(C, V);"},
    {"locals", "C := 'm';\n  V := 'n';\n  Result := Mark(C = V) + Mark(C <> V) + Mark(C < V) + Mark(C > V) +"
               " Mark(C <= V) + Mark(C >= V);\n  if C < V then Result := Result + ' below';"},
    {"char_routine_result", "V := 'q';\n  Result := Mark(Letter(1) = V) + Mark(Letter(0) < V) + Mark(V > Letter(0));"},
    {"variant_expression", "C := 'p';\n  V := 'e';\n  Result := Mark(C < (V + 'ar')) + Mark(C > (V + 'ar'));"},
    {"joins", "C := 'x';\n  V := 'yz';\n  S := C + V;\n  Result := S;\n  S := V + C;\n  Result := Result + ',' + S;"},
    {"join_empty", "C := 'x';\n  V := '';\n  S := C + V;\n  Result := S + ',' + IntToStr(Length(S));"},
    {"condition_loop", "C := 'a';\n  V := 'd';\n  while C < V do\n  begin\n    Result := Result + C;\n"
                       "    C := Char(Integer(C) + 1);\n  end;"},
};

// Mark prints a Boolean; Both every comparison of a Char and a Variant parameter both ways
// round; Letter answers a Char.
const char* const kHelpers =
    "//@ global\nfunction Mark(X: Boolean): String;\nbegin\n  if X then Result := 'T' else Result := 'F';\nend;\n"
    "//@ global\nfunction Both(A: Char; W: Variant): String;\nbegin\n"
    "  Result := Mark(A = W) + Mark(A <> W) + Mark(A < W) + Mark(A > W) + Mark(A <= W) + Mark(A >= W) + '/' +\n"
    "    Mark(W = A) + Mark(W <> A) + Mark(W < A) + Mark(W > A) + Mark(W <= A) + Mark(W >= A);\nend;\n"
    "//@ global\nfunction Letter(K: Integer): Char;\nbegin\n  if K = 0 then Result := 'a' else Result := 'q';\nend;\n";

TEST(CharVariant, a_char_beside_a_variant_holding_text_compares_and_joins_as_free_pascal_does) {
    slottest::expectCasesPrintAsFreePascal(
        QStringLiteral("charvariants"), "program charvariants;\n{$mode delphi}{$H+}\nuses SysUtils, Variants;\n\n", kHelpers,
        slottest::tableCases(kCases, "  C: Char;\n  V: Variant;\n  S: String;\n", ""));
}

}  // namespace char_variant
