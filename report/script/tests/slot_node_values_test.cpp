// Char and Variant values inside expressions, a Variant given a Double, Single, Currency or
// Variant, and V := V <op> X, in the slot form against the node tree: with parts on the tree
// switched off, so that F takes a form only when every statement of it compiles to the form,
// each program runs with slot forms off and on, and both must end alike (value, kind,
// failure with its place). Each case also states what it must give.

#include "report/script/tests/random_text.h"
#include "report/script/tests/slot_form_runner.h"

#include "report/script/calls.h"
#include "report/script/system_functions.h"

#include <gtest/gtest.h>

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace {

struct NodeValueCase {
    const char* name;
    const char* function;  ///< F(N: Integer): String, which may set the global Variant G
    const char* expected;  ///< Main's value as a text (G's, when F sets it), or the failure
};

const char* const kNodeValueGlobals =
    "//@ var\nprocedure Variables;\nvar\n  G: Variant;\n  GC: Char;\n  GY: Currency;\nbegin\nend;\n";

/// Whether the module's program aName has a slot form once Main ran (with parts on the tree
/// off, only a program every statement of which compiles to the form has one).
bool takesForm(const QString& aModule, const char* aName) {
    TraCodeModule module;
    script::ReadCodeModuleText(module, aModule);
    module.CompileAll(true);
    if (TraProgram* main = module.FindGlobalProgram(QStringLiteral("Main")))
        script::RunProgram(*main);
    TraProgram* program = module.FindGlobalProgram(QString::fromLatin1(aName));
    return program && program->SlotForm();
}

const NodeValueCase kNodeValueCases[] = {
    {"a Char joined to a String and a String to a Char",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  C: Char;\n  S: String;\nbegin\n  S := '';\n"
     "  for I := 1 to N do\n  begin\n    C := Copy('abc', I mod 3 + 1, 1);\n    S := S + C;\n    S := C + S + '.';\n"
     "  end;\n  Result := S;\nend;\n",
     "ba."},
    {"two Chars joined give a String, into a String slot and inside a sum",
     "function F(N: Integer): String;\nvar\n  C, D: Char;\n  S, T: String;\nbegin\n  C := 'x';\n  D := 'y';\n"
     "  T := C + D;\n  S := T + '|' + (D + C) + '|' + IntToStr(Length(C + D + C));\n  Result := S;\nend;\n",
     "xy|yx|3"},
    {"Chars compare by code, with Chars, Strings (their first character) and literals",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  C: Char;\n  S: String;\nbegin\n  S := '';\n"
     "  for I := 1 to N do\n  begin\n    C := Copy('abcd', I mod 4 + 1, 1);\n"
     "    if (C >= 'b') and (C <> 'd') then S := S + 'y' else S := S + 'n';\n"
     "    if C = 'ab' then S := S + '=';\n    if C < GC then S := S + '<';\n  end;\n  Result := S;\nend;\n",
     "y<ynn=<y<yn"},
    {"a Char from a Variant text is not taken; a Variant from a Char is its text",
     "function F(N: Integer): String;\nvar\n  C: Char;\n  V: Variant;\nbegin\n  C := 'q';\n  V := 'xyz';\n"
     "  C := V;\n  V := C;\n  V := V + C;\n  G := V;\n  Result := C;\nend;\n",
     "qq"},
    {"a Variant read in Integer, Extended, String and Boolean expressions",
     "function F(N: Integer): String;\nvar\n  I, K: Integer;\n  E: Extended;\n  B: Boolean;\n  V: Variant;\n"
     "  S: String;\nbegin\n  K := 0;\n  E := 0;\n  S := '';\n  for I := 1 to N do\n  begin\n    V := I * 3;\n"
     "    K := K + V;\n    E := E + V / 4;\n    B := V > 10;\n    if B then S := S + 'b';\n    S := S + V + ',';\n  end;\n"
     "  Result := S + IntToStr(K) + ' ' + FloatToStr(E);\nend;\n",
     "3,6,9,b12,b15,b18,b21,84 21"},
    {"a Variant promotes: Integer, then a Double, a Currency and a Single",
     "function F(N: Integer): String;\nvar\n  D: Double;\n  Y: Currency;\n  X: Single;\n  V: Variant;\n"
     "  S: String;\nbegin\n  D := 0.1;\n  Y := 0.1;\n  X := 0.1;\n  V := N;\n  S := '' + V;\n  V := V + D;\n"
     "  S := S + '|' + V;\n  V := Y;\n  S := S + '|' + V;\n  V := V * 3;\n  S := S + '|' + V;\n  V := X;\n"
     "  S := S + '|' + V;\n  if V = X then S := S + '=';\n  if V = 0.1 then S := S + '!';\n  V := GY;\n"
     "  S := S + '|' + V;\n  Result := S;\nend;\n",
     "7|7.1|0.1|0.3|0.100000001490116=|1.25"},
    {"a Variant given a Double, a Currency, a Single and another Variant keeps the source's kind",
     "function F(N: Integer): String;\nvar\n  D: Double;\n  Y: Currency;\n  X: Single;\n  V, W: Variant;\n"
     "begin\n  D := N / 4;\n  Y := N / 8;\n  X := N / 16;\n  V := D;\n  W := V;\n  V := Y;\n  V := V + W;\n"
     "  W := X;\n  V := V + W;\n  G := V;\n  Result := 'ok';\nend;\n",
     "3.0625"},
    {"V := V <op> X for each operator and operand kind",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  D: Double;\n  V: Variant;\n  S: String;\nbegin\n"
     "  D := 1.5;\n  V := N;\n  S := '';\n  for I := 1 to 3 do\n  begin\n    V := V + I;\n    V := V - 0.25;\n"
     "    V := V * D;\n    V := V / 2;\n    S := S + V + ' ';\n  end;\n  V := 100;\n  V := V div 7;\n  V := V mod 5;\n"
     "  S := S + V;\n  V := 'ab';\n  V := V + 'cd';\n  V := V + 'ef';\n  Result := S + ' ' + V;\nend;\n",
     "5.8125 5.671875 6.31640625 4 abcdef"},
    {"Null passes through arithmetic and equals only Null",
     "function F(N: Integer): String;\nvar\n  V, W: Variant;\n  S: String;\nbegin\n  V := Null;\n  V := V + N;\n"
     "  W := V * 2;\n  if V = Null then S := 'n' else S := 'v';\n  if W <> Null then S := S + 'x' else S := S + 'N';\n"
     "  if V < 3 then S := S + '<' else S := S + '-';\n  W := 5;\n  if W = Null then S := S + 'y' else S := S + 'z';\n"
     "  Result := S;\nend;\n",
     "nN-z"},
    {"an Integer and a Variant's text give no value: the Integer keeps its value",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  V: Variant;\nbegin\n  V := 'ab';\n  I := 1;\n"
     "  I := I + V;\n  Result := IntToStr(I);\nend;\n",
     "1"},
    {"a Variant's text and a number fail at the operator's place",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  V: Variant;\nbegin\n  V := 'ab';\n  I := 1;\n"
     "  I := (V + I) * 2;\n  Result := 'not reached';\nend;\n",
     "Run failure in F, line 8, column 11: Could not convert variant of type (String) into type (Double)"},
    {"V := V div 0 fails at the operator's place",
     "function F(N: Integer): String;\nvar\n  V: Variant;\nbegin\n  V := 7;\n  V := V div (N - N);\n"
     "  Result := 'not reached';\nend;\n",
     "Run failure in F, line 6, column 10: Division by zero"},
    {"a function's Currency inside Variant, Char and date expressions stays a Currency",
     "function Y(N: Integer): Currency;\nbegin\n  Result := N / 8;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  V, W: Variant;\n  C: Char;\n  D: DateTime;\n  S: String;\nbegin\n"
     "  V := 1;\n  V := V + Y(N);\n  W := Y(N);\n  W := W * 3;\n  C := 'a';\n  S := C + CurrToStr(Y(N));\n"
     "  D := EncodeDate(2024, 2, 28) + Y(N * 8);\n  if V > Y(N) then S := S + '>';\n  W := Y(N) + W;\n"
     "  Result := '' + V + '|' + W + '|' + S + '|' + FormatDateTime('yyyymmdd', D);\nend;\n",
     "1.875|3.5|a0>|20240306"},
    {"StrToCurr's Currency and a Currency function in a Variant sum and a comparison",
     "function Y(N: Integer): Currency;\nbegin\n  Result := N / 3;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  V: Variant;\nbegin\n  V := StrToCurr('2.5') + N;\n  V := V * Y(N);\n"
     "  G := V;\n  if Y(N) = V then\n    G := 0;\n  Result := 'ok';\nend;\n",
     "22.16635"},
    {"a recursive call inside a Variant's operand keeps each call's Variant",
     "function H(N: Integer): Integer;\nvar\n  V: Variant;\nbegin\n  V := N;\n  if N > 0 then\n"
     "    V := V * 10 + H(N - 1);\n  if N > 0 then\n    V := H(N - 1) + V;\n  Result := V;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nbegin\n  Result := IntToStr(H(N));\nend;\n",
     "2470"},
    {"a Char function's result joined, compared and measured",
     "function C1(I: Integer): Char;\nbegin\n  Result := Copy('abcdef', I mod 6 + 1, 1);\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  I, K: Integer;\n  S: String;\nbegin\n  S := '';\n  K := 0;\n"
     "  for I := 1 to N do\n  begin\n    S := S + C1(I);\n    if C1(I) >= 'd' then\n      K := K + Length(C1(I) + 'xy');\n"
     "  end;\n  Result := S + '|' + IntToStr(K) + '|' + C1(N) + C1(N + 1);\nend;\n",
     "bcdefab|6|bc"},
    {"a Variant function's result in Variant, Integer, Extended and String expressions",
     "function H(X: Integer): Variant;\nbegin\n  if X mod 3 = 0 then\n    Result := 'v' + IntToStr(X)\n"
     "  else if X mod 3 = 1 then\n    Result := X / 2\n  else\n    Result := X;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  I, K: Integer;\n  E: Extended;\n  V: Variant;\n  S: String;\nbegin\n"
     "  S := '';\n  K := 0;\n  E := 0;\n  for I := 1 to N do\n  begin\n    if I mod 3 = 0 then\n"
     "      S := S + H(I) + ';'\n    else\n    begin\n      V := H(I) + 1;\n      S := S + V + ';';\n"
     "      E := E + H(I) * 2;\n    end;\n    if I mod 3 = 2 then\n      K := K + H(I);\n  end;\n"
     "  Result := S + IntToStr(K) + '|' + FloatToStr(E);\nend;\n",
     "1.5;3;v3;3;6;v6;4.5;7|26"},
    {"a Variant function's text and a number fail at the operator's place",
     "function H(X: Integer): Variant;\nbegin\n  Result := 'ab';\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  K: Integer;\nbegin\n  K := 1;\n  K := (H(N) + K) * 2;\n"
     "  Result := 'not reached';\nend;\n",
     "Run failure in F, line 6, column 14: Could not convert variant of type (String) into type (Double)"},
    {"Chars and Variants passed to var parameters of the module's routines and of built-ins, a Variant "
     "function called as a statement",
     "procedure Up(var C: Char);\nbegin\n  if C = 'a' then\n    C := 'z'\n  else\n    C := 'q';\nend;\n//@ global\n"
     "procedure Bump(var V: Variant);\nbegin\n  V := V + 2;\nend;\n//@ global\n"
     "procedure Add3(var K: Integer);\nbegin\n  K := K + 3;\nend;\n//@ global\n"
     "function Shout(var C: Char): Variant;\nbegin\n  C := 'S';\n  Result := 7;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  C: Char;\n  V: Variant;\n  S, T: String;\n  K: Integer;\n"
     "  D: Double;\nbegin\n  C := 'a';\n  Up(C);\n  S := C;\n  Up(C);\n  S := S + C;\n  T := 'abc';\n  Up(T);\n"
     "  S := S + T;\n  V := 'a';\n  Up(V);\n  S := S + V;\n  V := 1;\n  Bump(V);\n  Bump(V);\n  V := V * 1.5;\n"
     "  S := S + '|' + V;\n  K := N;\n  Bump(K);\n  S := S + '|' + IntToStr(K);\n  D := 0.25;\n  Bump(D);\n"
     "  S := S + '|' + FloatToStr(D);\n  V := 'abcdef';\n  Delete(V, 2, 3);\n  S := S + '|' + V;\n"
     "  Insert('Q', V, 2);\n  S := S + '|' + V;\n  Bump(GY);\n  V := 4.5;\n  Add3(V);\n  S := S + '|' + V;\n"
     "  Shout(C);\n  Result := S + '|' + FloatToStr(GY) + C;\nend;\n",
     "zqzq|7.5|9|2.25|aef|aQef|7|3.25S"},
    {"Chars and Variants passed to value parameters of Char and Variant",
     "function Code(C: Char): Integer;\nbegin\n  if C > 'm' then\n    Result := 1\n  else\n    Result := 0;\nend;\n"
     "//@ global\nfunction Twice(V: Variant): Integer;\nbegin\n  Result := V * 2;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  C: Char;\n  V: Variant;\n  T: String;\n  D: Double;\nbegin\n"
     "  C := 'x';\n  T := 'abc';\n  D := 2.25;\n  V := 'q';\n"
     "  Result := IntToStr(Code(C)) + IntToStr(Code('b')) + IntToStr(Code(T)) + IntToStr(Code(V)) + '|' +\n"
     "    IntToStr(Twice(N)) + IntToStr(Twice(D)) + IntToStr(Twice(N + 1)) + IntToStr(Twice(GY));\nend;\n",
     "1000|144162"},
    {"Variants and Chars read as conditions",
     "function H(X: Integer): Variant;\nbegin\n  if X mod 4 = 0 then\n    Result := True\n  else if X mod 4 = 1 then\n"
     "    Result := 1\n  else if X mod 4 = 2 then\n    Result := 'True'\n  else\n    Result := False;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  V, W: Variant;\n  S: String;\nbegin\n  S := '';\n"
     "  for I := 1 to N do\n  begin\n    V := I mod 2 = 0;\n    if V then\n      S := S + 'e'\n    else\n"
     "      S := S + 'o';\n    if H(I) then\n      S := S + 'h';\n  end;\n  W := True;\n  I := 0;\n"
     "  while W do\n  begin\n    I := I + 1;\n    W := I < 3;\n  end;\n  repeat\n    I := I + 1;\n    V := I > 5;\n"
     "  until V;\n  W := 1;\n  if W then\n    S := S + '1';\n  Result := S + '|' + IntToStr(I);\nend;\n",
     "oeoehoeo|6"},
    {"a Char compared with literals, an empty text and a Char; a case over a Char variable",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  C, D: Char;\n  S: String;\nbegin\n"
     "  S := '';\n  D := 'k';\n  for I := 1 to N + 2 do\n  begin\n    C := Copy('akmzB', I mod 5 + 1, 1);\n"
     "    if C > 'm' then S := S + '>';\n    if C <= 'k' then S := S + 'k';\n    if C = '' then S := S + '0';\n"
     "    if C <> D then S := S + '!';\n    if C >= GC then S := S + 'g';\n    if (C < 'b') or (C = 'z') then S := S + 'v';\n"
     "    case C of\n      'a', 'z': S := S + 'e';\n      'b'..'l': S := S + 'r';\n"
     "      'm'..'y': begin\n        S := S + 's';\n        C := 'a';\n      end;\n      'B': S := S + 'B';\n"
     "    else\n      S := S + '?';\n    end;\n    if C = 'a' then S := S + '.';\n  end;\n  Result := S;\nend;\n",
     "kgr!gs.>!gvek!vBk!ve.kgr!gs.>!gvek!vB"},
    {"a case over a Char function's result, a Variant function's result and a Variant's sum",
     "function C1(I: Integer): Char;\nbegin\n  GY := GY + 1;\n  Result := Copy('a1zMq', I mod 5 + 1, 1);\nend;\n"
     "//@ global\nfunction H(X: Integer): Variant;\nbegin\n  if X mod 3 = 0 then\n    Result := X * 2\n"
     "  else if X mod 3 = 1 then\n    Result := X + 0.5\n  else\n    Result := X;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  V: Variant;\n  S: String;\nbegin\n  S := '';\n"
     "  for I := 1 to N do\n  begin\n    case C1(I) of\n      'a'..'m': S := S + 'l';\n      'z', 'q': S := S + 'e';\n"
     "      '0'..'9': S := S + 'd';\n    else\n      S := S + '?';\n    end;\n    case H(I) of\n"
     "      2, 4: S := S + 'A';\n      5..10: S := S + 'B';\n    else\n      S := S + 'C';\n    end;\n    V := I;\n"
     "    case V * 3 of\n      3: S := S + 'x';\n      6..12: S := S + 'y';\n    end;\n  end;\n"
     "  Result := S + '|' + FloatToStr(GY);\nend;\n",
     "dCxeA?CeClCdCeC|38.25"},
};

TEST(SlotFormNodeValues, chars_and_variants_in_the_form_give_what_the_node_tree_gives) {
    script::SetSlotTreePartsEnabled(false);
    for (const NodeValueCase& c : kNodeValueCases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(kNodeValueGlobals) + QStringLiteral("//@ global\n") +
                             QString::fromLatin1(c.function) +
                             QStringLiteral("//@ global\nfunction Main: Variant;\nbegin\n  GC := 'c';\n  GY := 1.25;\n"
                                            "  G := Null;\n  Result := F(7);\n  if not (G = Null) then Result := G;\nend;\n");
        const script::RunResult r = slottest::runBothWays(text);
        EXPECT_EQ(r.outcome == script::Outcome::Failed ? r.failure : r.text, QString::fromLatin1(c.expected));
        EXPECT_TRUE(takesForm(text, "F"));
    }
    script::SetSlotTreePartsEnabled(true);
}

/// Functions of the module giving a Char or a Variant, each taking a form of its own (named in
/// `routines`), called by F (the same globals and Main as the table above).
struct NodeResultCase {
    const char* name;
    const char* programs;
    const char* routines;  ///< split by spaces
    const char* expected;
};

const NodeResultCase kNodeResultCases[] = {
    {"a Char function, its Result written and read back",
     "function C1(I: Integer): Char;\nbegin\n  Result := Copy('abcdef', I mod 6 + 1, 1);\n  if Result = 'c' then\n"
     "    Result := GC;\n  if Result > 'd' then\n    Result := 'z';\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  S: String;\nbegin\n  S := '';\n"
     "  for I := 1 to N do\n    S := S + C1(I);\n  Result := S + '|' + C1(N) + C1(N + 1);\nend;\n",
     "C1 F", "bcdzzab|bc"},
    {"a Variant function of every kind, its Result's operators",
     "function H(X: Integer): Variant;\nbegin\n  if X mod 3 = 0 then\n    Result := 'v' + IntToStr(X)\n"
     "  else if X mod 3 = 1 then\n    Result := X / 2\n  else\n    Result := X;\n  if X mod 3 = 2 then\n"
     "    Result := Result * 10 + GY;\n  if X = 5 then\n    Result := Null;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  S: String;\nbegin\n  S := '';\n"
     "  for I := 1 to N do\n  begin\n    if H(I) = Null then\n      S := S + 'N;'\n    else\n      S := S + H(I) + ';';\n  end;\n"
     "  Result := S;\nend;\n",
     "H F", "0.5;21.25;v3;2;N;v6;3.5;"},
    {"a recursive Variant function keeps each call's Result",
     "function RV(N: Integer): Variant;\nbegin\n  Result := N;\n  if N > 0 then\n"
     "    Result := Result * 10 + RV(N - 1) + Result;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nbegin\n  Result := '' + RV(N) + '|' + RV(1);\nend;\n",
     "RV F", "308|11"},
    {"a recursive Char function keeps each call's Result and Char local",
     "function RC(N: Integer): Char;\nvar\n  C: Char;\nbegin\n  Result := Copy('abcdefgh', N + 1, 1);\n"
     "  if N > 0 then\n  begin\n    C := RC(N - 1);\n    G := G + C + Result;\n  end;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  S: String;\nbegin\n  G := '';\n  S := RC(3);\n  G := S + '|' + G;\n"
     "  Result := 'ok';\nend;\n",
     "RC F", "d|abbccd"},
    {"not over a Variant into a Variant Result and a Variant local gives the Variant's own Boolean",
     "function NotV(X: Integer): Variant;\nvar\n  V, W: Variant;\nbegin\n  V := X > 2;\n  W := not V;\n"
     "  Result := not W;\n  G := '' + W + Result;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nbegin\n  NotV(N);\n  Result := 'ok';\nend;\n",
     "NotV F", "FalseTrue"},
    {"not over a Variant as a condition and a Boolean's value gives the Variant's own Boolean",
     "function Show(A: Variant): String;\nbegin\n  Result := '' + A;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  V: Variant;\n  S: String;\n  B: Boolean;\nbegin\n  V := N > 2;\n"
     "  S := Show(V);\n  if not V then\n    S := S + 'a'\n  else\n    S := S + 'b';\n  B := not V;\n"
     "  if B then\n    S := S + 'c';\n  while not V do\n    V := True;\n"
     "  Result := S;\nend;\n",
     "Show F", "Trueb"},
    {"a Char parameter read, compared and passed on keeps each call's own; a var one gives its value back",
     "function Mark(C: Char; N: Integer): Char;\nbegin\n  Result := C;\n  if N > 0 then\n"
     "    Result := Mark(Copy('qrs', N, 1), N - 1);\n  if Result < C then\n    Result := C;\n  if Result < 'c' then\n"
     "    Result := 'c';\nend;\n//@ global\n"
     "procedure Lift(var C: Char; D: Char);\nbegin\n  if C < D then\n    C := D;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  C, D: Char;\n  S: String;\nbegin\n  S := '';\n"
     "  C := 'b';\n  D := 'k';\n  for I := 1 to N do\n  begin\n    S := S + Mark(C, I mod 3);\n"
     "    if C = 'b' then\n      C := 'y'\n    else\n      C := 'b';\n  end;\n  Lift(D, C);\n  Lift(C, GC);\n"
     "  Result := S + '|' + C + D;\nend;\n",
     "Mark Lift F", "qycyryq|yy"},
    {"a function taking a Double, a Char and a date",
     "function Weigh(X: Double; C: Char; D: TDateTime): Double;\nbegin\n  Result := X * 0.5;\n  if C > 'm' then\n"
     "    Result := Result + DayOfWeek(D)\n  else if C = 'a' then\n    Result := Result + 1.0;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  X: Double;\n  D: TDateTime;\nbegin\n  X := 0.0;\n"
     "  D := EncodeDate(2024, 3, 1);\n  for I := 1 to N * 3 do\n    X := Weigh(X, Copy('anz', I mod 3 + 1, 1), D + I mod 7);\n"
     "  Result := IntToStr(Trunc(X * 1000.0));\nend;\n",
     "Weigh F", "4870"},
    {"a Variant function failing inside its Result's operator names its place there",
     "function H(X: Integer): Variant;\nbegin\n  Result := 'ab';\n  Result := Result * X;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nbegin\n  Result := '' + H(N);\nend;\n",
     "H F", "Run failure in H, line 4, column 20: Could not convert variant of type (String) into type (Double)"},
};

TEST(SlotFormNodeValues, functions_giving_a_char_or_a_variant_take_a_form_and_give_what_the_tree_gives) {
    script::SetSlotTreePartsEnabled(false);
    for (const NodeResultCase& c : kNodeResultCases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(kNodeValueGlobals) + QStringLiteral("//@ global\n") +
                             QString::fromLatin1(c.programs) +
                             QStringLiteral("//@ global\nfunction Main: Variant;\nbegin\n  GC := 'c';\n  GY := 1.25;\n"
                                            "  G := Null;\n  Result := F(7);\n  if not (G = Null) then Result := G;\nend;\n");
        const script::RunResult r = slottest::runBothWays(text);
        EXPECT_EQ(r.outcome == script::Outcome::Failed ? r.failure : r.text, QString::fromLatin1(c.expected));
        for (const QString& name : QString::fromLatin1(c.routines).split(QLatin1Char(' ')))
            EXPECT_TRUE(slottest::takesForm(text, name)) << name.toStdString();
    }
    script::SetSlotTreePartsEnabled(true);
}

/// A built-in routine giving a Variant (a text, a Double or an Integer by its argument), and
/// one with a Variant var parameter (its text with "+" after it): the library has none, a
/// report's own routines may. Registered by the test below.
class VariantPickRoutine final : public TraUtilityFunction {
public:
    QString Declaration() const override { return QStringLiteral("function VariantPick(I: Integer): Variant;"); }
    void ExecuteFunction() override {
        const qint32 i = ParamInteger(0);
        QVariant v;
        if (i % 3 == 0)
            v = QStringLiteral("p%1").arg(i);
        else if (i % 3 == 1)
            v = i * 0.5;
        else
            v = i;
        SetParam(ParamCount(), v);
    }
};

class VariantSwellRoutine final : public TraUtilityFunction {
public:
    QString Declaration() const override { return QStringLiteral("procedure VariantSwell(var V: Variant);"); }
    bool IsFunction() const override { return false; }
    void ExecuteFunction() override {
        QVariant v;
        GetParam(0, v);
        SetParam(0, QVariant(v.toString() + QStringLiteral("+")));
    }
};

TEST(SlotFormNodeValues, a_built_in_routine_giving_a_variant_or_taking_one_by_var_runs_in_the_form_as_on_the_tree) {
    raRegisterFunction(QStringLiteral("VariantPick"), [] { return std::make_unique<VariantPickRoutine>(); });
    raRegisterFunction(QStringLiteral("VariantSwell"), [] { return std::make_unique<VariantSwellRoutine>(); });
    const QString text = QStringLiteral(
        "//@ global\nfunction F(N: Integer): String;\nvar\n  I: Integer;\n  V: Variant;\n  S: String;\nbegin\n"
        "  S := '';\n  for I := 1 to N do\n  begin\n    S := S + VariantPick(I) + ';';\n    if I mod 3 <> 0 then\n"
        "      V := VariantPick(I) * 2 + VariantPick(I + 3)\n    else\n      V := VariantPick(I);\n    VariantSwell(V);\n"
        "    S := S + V + '|';\n  end;\n  Result := S;\nend;\n"
        "//@ global\nfunction Main: String;\nbegin\n  Result := F(5);\nend;\n");
    script::SetSlotTreePartsEnabled(false);
    const script::RunResult r = slottest::runBothWays(text);
    EXPECT_TRUE(takesForm(text, "F"));
    script::SetSlotTreePartsEnabled(true);
    raUnRegisterFunction(QStringLiteral("VariantPick"));
    raUnRegisterFunction(QStringLiteral("VariantSwell"));
    EXPECT_EQ(r.outcome == script::Outcome::Failed ? r.failure : r.text, QStringLiteral("0.5;3+|2;9+|p3;p3+|2;7.5+|5;18+|"));
}

/// Random programs over Char and Variant values, run on the node tree and in the slot form
/// (parts on the tree off: F takes a form only when every statement of it compiles to the
/// form); both must end alike (value, kind, failure with its place). A fixed seed makes the
/// same programs on every run. Drawn: a function F(N) with Integer, Extended, Double,
/// Currency, Char, Variant, String and Boolean locals whose loop assigns Variants from
/// expressions over every kind (Null, Chars, texts, numbers of each width), V := V <op> X with
/// every arithmetic operator, Chars from literals and one-character texts, Strings joined
/// with Chars and Variants, Integer and Extended totals over Variants, comparisons of Chars
/// and Variants in conditions, Chars and Variants passed to Length and IntToStr, the results
/// of a Char function C1 and a Variant function H (numbers, a Boolean or Null) inside
/// expressions, Chars and Variants given to the var parameters of Up (a Char) and Bump (a
/// Variant) and to Delete's, H called as a statement, Variants read as conditions (if V then, if H(I) then), and case
/// statements over C1(I) with Char labels and ranges and over H(I) and V + I with Integer
/// labels and ranges. Left out: Free Pascal as the judge (a Char joined to a String takes the
/// String's first character here, and a Variant's Null and text arithmetic follow this
/// language's own rules; the Char functions and Char case statements are held to it below),
/// and Variant members.
class NodeValueProgramMaker : scripttest::RandomText {
public:
    explicit NodeValueProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    std::string function() {
        std::string text =
            "function F(N: Integer): String;\nvar\n  I, K: Integer;\n  E: Extended;\n  D: Double;\n  Y: Currency;\n"
            "  C, C2: Char;\n  V, W: Variant;\n  S: String;\n  B: Boolean;\nbegin\n  K := 0;\n  E := 0;\n  D := 0.5;\n"
            "  Y := 1.25;\n  C := 'a';\n  C2 := 'm';\n  V := N;\n  W := 'x';\n  S := '';\n  B := False;\n"
            "  for I := 1 to N do\n  begin\n";
        const int statements = 3 + below(6);
        for (int i = 0; i < statements; ++i)
            text += "    " + statement() + "\n";
        text += "  end;\n  Result := S + '|' + IntToStr(K) + '|' + FloatToStr(E) + '|' + C + C2 + '|' + V + '|' + W;\n"
                "end;\n";
        return text;
    }

private:
    std::string variantOperand() {
        static const char* const kOperands[] = {"V", "W", "I", "D", "Y", "E", "K", "2.5", "3", "C", "'ab'", "'7'"};
        return pick(kOperands);
    }
    std::string charOperand() {
        static const char* const kOperands[] = {"C", "C2", "'q'", "'b'", "'ab'", "S"};
        return pick(kOperands);
    }
    std::string variantExpression() {
        static const char* const kOps[] = {"+", "-", "*", "/", "div", "mod"};
        switch (below(6)) {
        case 0:
            return variantOperand();
        case 1:
            return below(4) == 0 ? "Null" : "(V " + std::string(pick(kOps)) + " " + variantOperand() + ")";
        case 2:
            return "V + " + variantOperand();
        case 3:
            return variantOperand() + " " + pick(kOps) + " W";
        case 4:
            return "C + " + charOperand();
        default:
            return "V * 2 + I";
        }
    }
    std::string statement() {
        static const char* const kOps[] = {"+", "-", "*", "/", "div", "mod"};
        static const char* const kRelations[] = {"<", ">", "=", "<>", "<=", ">="};
        switch (below(15)) {
        case 10:
            return below(2) ? "S := S + C1(I + " + std::to_string(below(6)) + ");"
                            : "K := K + Length(C1(I) + " + charOperand() + ");";
        case 11:
            return below(2) ? std::string(below(2) ? "V" : "W") + " := H(I) " + pick(kOps) + " " + variantOperand() + ";"
                            : "E := E + H(I + " + std::to_string(below(4)) + ") / 2;";
        case 12: {
            static const char* const kCalls[] = {"Up(C);", "Up(C2);", "Up(S);", "Up(V);", "Bump(V);", "Bump(W);",
                                                 "Bump(K);", "Bump(D);", "Delete(W, 1, 1);", "H(I);"};
            return pick(kCalls);
        }
        case 13:
            return std::string("if ") + (below(2) ? "V" : below(2) ? "H(I)" : "B") + " then S := S + 't' else S := S + 'f';";
        case 14:
            if (below(2))
                return "case C1(I + " + std::to_string(below(6)) +
                       ") of 'a'..'c': S := S + '1'; 'x', 'y': S := S + '2'; 'd': K := K + 1; else S := S + '3'; end;";
            return std::string("case ") + (below(2) ? "H(I)" : "V + I") +
                   " of 1..3: S := S + '4'; 4, 6: S := S + '5'; 8: K := K + 2; else S := S + '6'; end;";
        case 0:
            return "V := " + variantExpression() + ";";
        case 1:
            return "W := " + variantExpression() + ";";
        case 2:
            return "V := V " + std::string(pick(kOps)) + " " + variantOperand() + ";";
        case 3:
            return below(2) ? "C := Copy('abcxyz', I mod 6 + 1, 1);" : "C2 := " + charOperand() + ";";
        case 4:
            return "S := S + " + std::string(below(2) ? "C" : "V") + " + " + charOperand() + ";";
        case 5:
            return "K := K + " + std::string(below(2) ? "V" : "Length(C + " + charOperand() + ")") + ";";
        case 6:
            return "E := E + V / " + std::string(below(2) ? "4" : "D") + ";";
        case 7:
            return "if " + (below(2) ? "C " + std::string(pick(kRelations)) + " " + charOperand()
                                     : "V " + std::string(pick(kRelations)) + " " + variantOperand()) +
                   " then S := S + 'y' else S := S + 'n';";
        case 8:
            return "B := V " + std::string(pick(kRelations)) + " W;";
        default:
            return "S := S + IntToStr(Length(" + std::string(below(2) ? "V" : "C + C2") + "));";
        }
    }
};

/// The routines the random programs call: a Char function, a Variant function giving numbers,
/// a Boolean or Null, and procedures with a Char and a Variant var parameter.
const char* const kNodeValueRoutines =
    "//@ global\nfunction C1(I: Integer): Char;\nbegin\n  Result := Copy('abcdxyz', I mod 7 + 1, 1);\nend;\n"
    "//@ global\nfunction H(X: Integer): Variant;\nbegin\n  if X mod 4 = 0 then\n    Result := X * 2\n"
    "  else if X mod 4 = 1 then\n    Result := X / 4\n  else if X mod 4 = 2 then\n    Result := X mod 3 = 0\n  else\n"
    "    Result := Null;\nend;\n"
    "//@ global\nprocedure Up(var C: Char);\nbegin\n  if C < 'm' then\n    C := 'y'\n  else\n    C := 'b';\nend;\n"
    "//@ global\nprocedure Bump(var V: Variant);\nbegin\n  V := V + 1;\nend;\n";

TEST(SlotFormNodeValues, random_char_and_variant_programs_give_what_the_node_tree_gives) {
    NodeValueProgramMaker maker(20261214u);
    constexpr int kPrograms = 150;
    int ended = 0;
    script::SetSlotTreePartsEnabled(false);
    for (int n = 0; n < kPrograms; ++n) {
        const std::string function = maker.function();
        SCOPED_TRACE(function);
        const std::string module = std::string(kNodeValueGlobals) + kNodeValueRoutines + "//@ global\n" + function +
                                   "//@ global\nfunction Main: Variant;\nbegin\n  Result := F(" +
                                   std::to_string(1 + n % 7) + ");\nend;\n";
        script::RunResult r;
        try {
            r = slottest::runBothWays(QString::fromStdString(module));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << function;
            break;
        }
        ended += r.outcome == script::Outcome::Done ? 1 : 0;
        EXPECT_TRUE(takesForm(QString::fromStdString(module), "F"));
        if (n == 0) {  // the routines are the same in every program: their Results in the form
            EXPECT_TRUE(takesForm(QString::fromStdString(module), "C1"));
            EXPECT_TRUE(takesForm(QString::fromStdString(module), "H"));
        }
    }
    script::SetSlotTreePartsEnabled(true);
    EXPECT_GT(ended, kPrograms / 4);  // enough of them run to their end, beside the failures
}

/// Programs over Char function results, drawn from a fixed seed, run here (tree and slot form,
/// parts on the tree switched off: F takes its form only when all of it compiles to the form)
/// and by Free Pascal, which must print the same. Drawn: a function F(N) with a Char local C,
/// a String S and an Integer K whose loop over I := 1 to N runs three to six statements of:
/// S joined with a Char function's result (CharAt, whose own case statement picks a letter,
/// a capital or a digit), C given such a result, a comparison of such a result with a Char
/// literal or with C in an if, a case statement over such a result or over C with Char labels,
/// lists and ranges (and an else), C given to Flip's var parameter (a Char), K counted with
/// Length. Left out: a Char joined before a String (this language takes the String's first
/// character), Chars made from numbers (Chr, Ord), and Variants (their rules are this
/// language's own: held to the tree above).
class CharProgramMaker : scripttest::RandomText {
public:
    explicit CharProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    std::string function(const std::string& aName) {
        std::string text = "function " + aName +
                           "(N: Integer): String;\nvar\n  I, K: Integer;\n  C: Char;\n  S: String;\nbegin\n  S := '';\n"
                           "  K := 0;\n  C := 'a';\n  for I := 1 to N do\n  begin\n";
        const int statements = 3 + below(4);
        for (int k = 0; k < statements; ++k)
            text += "    " + statement() + "\n";
        return text + "  end;\n  Result := S + '|' + IntToStr(K) + '|' + C;\nend;\n";
    }

private:
    std::string call() {
        return "CharAt(I * " + std::to_string(1 + below(9)) + " + " + std::to_string(below(7)) + ")";
    }
    std::string charValue() { return below(3) == 0 ? "C" : call(); }
    std::string literal() {
        static const char* const kLiterals[] = {"'a'", "'m'", "'q'", "'M'", "'5'", "'z'"};
        return kLiterals[below(6)];
    }
    std::string statement() {
        static const char* const kRelations[] = {"<", ">", "=", "<>", "<=", ">="};
        static const char* const kArms[] = {
            "'a'..'l': K := K + 1; 'm', 'q': S := S + 'Q'; '0'..'9': K := K * 2 mod 1000;",
            "'A'..'Z': S := S + 'u'; 'a', 'e', 'i', 'o', 'u': K := K + 3;",
            "'z': S := S + 'Z'; 'b'..'y': S := S + 'b'; '5': K := K + 5;",
        };
        switch (below(7)) {
        case 0:
            return "S := S + " + call() + ";";
        case 1:
            return "C := " + call() + ";";
        case 2:
            return "if " + charValue() + " " + kRelations[below(6)] + " " + (below(3) == 0 ? "C" : literal()) +
                   " then S := S + 'y' else K := K + 1;";
        case 3:
            return "case " + charValue() + " of " + kArms[below(3)] + (below(2) ? " else S := S + '.';" : "") + " end;";
        case 4:
            return "Flip(C);";
        case 5:
            return "S := S + C;";
        default:
            return "K := K + Length(S + " + charValue() + ");";
        }
    }
};

TEST(SlotFormNodeValues, random_char_function_and_char_case_programs_print_what_free_pascal_prints) {
    const std::string routines =
        "function CharAt(I: Integer): Char;\nbegin\n  case I mod 7 of\n    0: Result := 'a';\n    1: Result := 'q';\n"
        "    2: Result := 'M';\n    3: Result := '7';\n    4: Result := 'm';\n    5: Result := 'e';\n  else\n"
        "    Result := 'z';\n  end;\nend;\n";
    const std::string flip = "procedure Flip(var C: Char);\nbegin\n  if C < 'm' then\n    C := 'x'\n  else\n    C := 'b';\nend;\n";
    CharProgramMaker maker(20261214u);
    constexpr int kPrograms = 60;
    std::string pascal = "program chars;\n{$mode objfpc}{$H+}\nuses SysUtils;\n\n" + routines + "\n" + flip + "\n";
    std::string calls;
    QString ours;
    script::SetSlotTreePartsEnabled(false);
    for (int n = 0; n < kPrograms; ++n) {
        const std::string name = "F" + std::to_string(n);
        const std::string function = maker.function(name);
        const int passes = 1 + n % 7;
        SCOPED_TRACE(function);
        const std::string module = "//@ global\n" + routines + "//@ global\n" + flip + "//@ global\n" + function +
                                   "//@ global\nfunction Main: String;\nbegin\n  Result := " + name + "(" +
                                   std::to_string(passes) + ");\nend;\n";
        const script::RunResult r = slottest::runBothWays(QString::fromStdString(module));
        EXPECT_EQ(int(r.outcome), int(script::Outcome::Done)) << r.failure.toStdString();
        EXPECT_TRUE(takesForm(QString::fromStdString(module), name.c_str()));
        if (n == 0) {  // (its case arms write its Result)
            EXPECT_TRUE(takesForm(QString::fromStdString(module), "CharAt"));
        }
        ours += QString::fromStdString(name) + QStringLiteral(": ") + r.text + QLatin1Char('\n');
        pascal += function + "\n";
        calls += "  writeln('" + name + ": ', " + name + "(" + std::to_string(passes) + "));\n";
    }
    script::SetSlotTreePartsEnabled(true);
    pascal += "begin\n" + calls + "end.\n";
    const std::optional<QString> theirs = slottest::freePascalOutput(QStringLiteral("chars"), pascal);
    if (!theirs)
        return;
    EXPECT_EQ(*theirs, ours);
}

/// Random programs over the results of functions of the module giving a Currency, a Double
/// and a Single (N / 3, N / 7: numbers a narrower class rounds) inside Variant, Char and date
/// expressions, run on the node tree and in the slot form (parts on the tree off: F takes a
/// form only when every statement of it compiles to the form); both must end alike. A fixed
/// seed makes the same programs on every run. Drawn: Variants given such a result, summed,
/// multiplied and divided with it and joined to texts (which show each class's own digits),
/// comparisons with Variants, a date plus such a result shown by FormatDateTime, a Char joined
/// to CurrToStr of one, a Double total. Left out: Free Pascal as the judge (a Variant's
/// arithmetic and text follow this language's rules), members and var parameters.
class NumberResultProgramMaker : scripttest::RandomText {
public:
    explicit NumberResultProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    std::string function() {
        std::string text =
            "function F(N: Integer): String;\nvar\n  I: Integer;\n  X: Double;\n  C: Char;\n  D: DateTime;\n"
            "  V, W: Variant;\n  S: String;\nbegin\n  X := 0;\n  C := 'k';\n  D := EncodeDate(2024, 1, 1);\n"
            "  V := 1;\n  W := 'w';\n  S := '';\n  for I := 1 to N do\n  begin\n";
        const int statements = 3 + below(5);
        for (int i = 0; i < statements; ++i)
            text += "    " + statement() + "\n";
        return text + "  end;\n  Result := S + '|' + V + '|' + W + '|' + FloatToStr(X) + '|' +\n"
                      "    FormatDateTime('yyyymmddhhnn', D);\nend;\n";
    }

private:
    std::string call() {
        static const char* const kFunctions[] = {"Cur", "Dbl", "Sgl"};
        static const char* const kArguments[] = {"I", "N", "I + 1", "7"};
        return std::string(kFunctions[below(3)]) + "(" + kArguments[below(4)] + ")";
    }
    std::string statement() {
        static const char* const kOps[] = {"+", "-", "*", "/"};
        static const char* const kRelations[] = {"<", ">", "=", "<>"};
        switch (below(9)) {
        case 0:
            return "V := " + call() + ";";
        case 1:
            return "V := V " + std::string(kOps[below(4)]) + " " + call() + ";";
        case 2:
            return "W := " + call() + " " + kOps[below(4)] + " V;";
        case 3:
            return "S := S + V + ',';";
        case 4:
            return "if V " + std::string(kRelations[below(4)]) + " " + call() + " then S := S + 'y' else S := S + 'n';";
        case 5:
            return "D := D + " + call() + ";";
        case 6:
            return "S := S + (C + CurrToStr(Cur(I)));";
        case 7:
            return "X := X + " + call() + ";";
        default:
            return "W := W + " + call() + ";";
        }
    }
};

TEST(SlotFormNodeValues, random_programs_over_currency_double_and_single_results_give_what_the_node_tree_gives) {
    NumberResultProgramMaker maker(20261216u);
    constexpr int kPrograms = 60;
    const std::string functions =
        "//@ global\nfunction Cur(N: Integer): Currency;\nbegin\n  Result := N / 3;\nend;\n"
        "//@ global\nfunction Dbl(N: Integer): Double;\nbegin\n  Result := N / 7;\nend;\n"
        "//@ global\nfunction Sgl(N: Integer): Single;\nbegin\n  Result := N / 3;\nend;\n";
    int ended = 0;
    script::SetSlotTreePartsEnabled(false);
    for (int n = 0; n < kPrograms; ++n) {
        const std::string function = maker.function();
        SCOPED_TRACE(function);
        const std::string module = functions + "//@ global\n" + function +
                                   "//@ global\nfunction Main: Variant;\nbegin\n  Result := F(" +
                                   std::to_string(1 + n % 5) + ");\nend;\n";
        const QString text = QString::fromStdString(module);
        const script::RunResult r = slottest::runBothWays(text);
        ended += r.outcome == script::Outcome::Done ? 1 : 0;
        TraCodeModule check;
        script::ReadCodeModuleText(check, text);
        check.CompileAll(true);
        TraProgram* f = check.FindGlobalProgram(QStringLiteral("F"));
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->SlotForm());
    }
    script::SetSlotTreePartsEnabled(true);
    EXPECT_GT(ended, kPrograms / 2);
}

}  // namespace
