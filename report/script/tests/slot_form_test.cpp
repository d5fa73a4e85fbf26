// The slot form against the node tree: every program of a table runs once with slot forms
// off (every call on the node tree) and once with them on, and both runs must give the same
// outcome, value and failure text (with its program, line and column). Each case also
// states what it must give, so that both ways agreeing on a wrong answer still fails.

#include "report/script/tests/slot_form_runner.h"
#include "report/script/errors.h"

#include <gtest/gtest.h>

namespace {

// Runs small script programs and checks what each run ends with: a value, or a failure text that
// names its place. Most of the tests are tables whose loop puts a row's text into a module, hands
// it to a runner in slottest and compares the returned RunResult, using its text after an outcome
// of Done and its failure otherwise. The first two tests share kCases and kVars, the second
// picking its rows by position, while the others build their own modules. Two tests change an
// engine setting for their whole loop and put it back at the end. One test runs nothing: it
// compiles a module and asks whether its programs have a slot form.
struct SlotCase {
    // SCOPED_TRACE adds this text to every failed expectation of the row, which is how a failing
    // row is found in the log. Nothing looks a case up by it: the table of failures further down
    // goes by position, so the wording can change freely but the row's place cannot.
    const char* name;
    const char* module;  ///< code module text; the entry is the global function Main
    // Empty means that the first test states no value for the row and leaves outcome and text
    // unchecked there. A row that must fail gets its outcome and message stated in the table of
    // failures, by its index. The text is what Main returned, turned into a string, so an Integer
    // 6765 is written "6765".
    const char* expected;  ///< the value's text, or the failure
};

// Put in front of every kCases module, so those cases can use the globals G, T and GD without
// declaring them. A case may still declare a local T of its own, as the one with Delete and Insert
// does. Because failure lines count from the failing routine's heading, the eight lines here do
// not shift the line numbers that the failure table expects. The tests with their own modules do
// not get these globals.
const char* kVars = "//@ var\nprocedure Variables;\nvar\n  G: Integer;\n  T: String;\n  GD: Double;\nbegin\nend;\n";

// The position of a row is part of its meaning: the failure table names rows by zero-based index,
// so add new cases at the end, or renumber that table when a row is inserted or removed. Expected
// values are chosen so that a plausible mistake changes them. For Bump(K) + K with K = 5, the call
// sets K to 15 and returns 1, giving 16; reading K before the call would give 6.
const SlotCase kCases[] = {
    {"loop and append",
     "//@ global\nfunction Loop(N: Integer): Integer;\nvar\n  I, Acc: Integer;\n  S: String;\nbegin\n  Acc := 0;\n"
     "  S := '';\n  for I := 1 to N do\n  begin\n    Acc := (Acc + I * 7) mod 1000003;\n"
     "    S := S + IntToStr(I mod 10);\n    if Length(S) >= 100 then\n      S := '';\n  end;\n"
     "  Result := Acc + Length(S);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Loop(12345);\nend;\n",
     "438241"},
    {"recursion",
     "//@ global\nfunction Fib(N: Integer): Integer;\nbegin\n  if N < 2 then\n    Result := N\n  else\n"
     "    Result := Fib(N - 1) + Fib(N - 2);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Fib(20);\nend;\n",
     "6765"},
    {"an Integer leaving 32 bits becomes an Extended, and back",
     "//@ global\nfunction F(N: Integer): Integer;\nbegin\n  Result := (N * 1000000) mod 7 + (N * N * N) div N - 2000000000;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(50000);\nend;\n",
     "500000006"},
    {"a result outside the Integer range",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  I: Integer;\nbegin\n  I := 1;\n  I := N * 100000;\n"
     "  Result := I;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(100000);\nend;\n",
     ""},
    {"division by zero carries the expression's place",
     "//@ global\nfunction F(N: Integer): Integer;\nbegin\n  Result := 10 div (N - N);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(3);\nend;\n",
     ""},
    {"slash gives a whole number as an Integer",
     "//@ global\nfunction F(N: Integer): Integer;\nbegin\n  Result := N / 2 + 7 / 2;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(6);\nend;\n",
     "6"},
    {"strings: concatenation, minus, comparisons by code point",
     "//@ global\nfunction F(A, B: String): String;\nbegin\n  Result := A + B;\n  if A < B then Result := Result + '<';\n"
     "  if A = B then Result := Result + '=';\n  if A <> B then Result := Result + '#';\n"
     "  Result := Result + (A - B) + UpperCase(A);\nend;\n"
     "//@ global\nfunction Main: String;\nbegin\n  Result := F('abc', 'abd') + F('Z', 'a') + F('x', 'x');\nend;\n",
     "abcabd<#ABCZa<#Zxx=X"},
    {"Booleans",
     "//@ global\nfunction F(A, B: Boolean; N: Integer): Integer;\nbegin\n  Result := N div 2;\n"
     "  if (A and not B) or (N > 3) then Result := Result + 10;\n  if A = B then Result := Result + 100;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(True, False, 1) + F(False, False, 5) * 1000;\nend;\n",
     "112010"},
    {"for downto, while, repeat; a loop over a value parameter counts the routine's own copy",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  I, K: Integer;\nbegin\n  K := 0;\n"
     "  for I := N downto 1 do K := K * 3 + I;\n  while K > 1000 do K := K div 2;\n"
     "  repeat K := K + 1 until K mod 5 = 0;\n  for N := 1 to 3 do K := K + N;\n  Result := K * 1000 + I;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(6);\nend;\n",
     "511000"},
    {"var parameters go back; value parameters do not",
     "//@ global\nprocedure P(var A: Integer; B: Integer; var S: String);\nbegin\n  A := A + B;\n  B := 99;\n"
     "  S := S + '!';\nend;\n"
     "//@ global\nfunction Main: String;\nvar\n  X, Y: Integer;\n  S: String;\nbegin\n  X := 1;\n  Y := 2;\n  S := 'a';\n"
     "  P(X, Y, S);\n  P(X, X, S);\n  Result := IntToStr(X) + ',' + IntToStr(Y) + S;\nend;\n",
     "6,2a!!"},
    {"var parameters through a slot-form caller; a value parameter given to one changes the routine's copy",
     "//@ global\nprocedure Twice(var A: Integer);\nbegin\n  A := A * 2;\nend;\n"
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  K: Integer;\nbegin\n  K := N;\n  Twice(K);\n  Twice(K);\n"
     "  Twice(N);\n  Result := K + N;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(3);\nend;\n",
     "18"},
    {"a built-in's var parameter writes back into a slot",
     "//@ global\nfunction F(S: String): String;\nvar\n  T: String;\nbegin\n  T := S;\n  Delete(T, 2, 3);\n"
     "  Insert('xy', T, 2);\n  Result := T + Copy(S, 2, 2) + IntToStr(Pos('c', S));\nend;\n"
     "//@ global\nfunction Main: String;\nbegin\n  Result := F('abcdef');\nend;\n",
     "axyefbc3"},
    {"the right operand is read after the left one ran",
     "//@ global\nfunction Bump(var A: Integer): Integer;\nbegin\n  A := A + 10;\n  Result := 1;\nend;\n"
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  K: Integer;\nbegin\n  K := N;\n  Result := Bump(K) + K;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(5);\nend;\n",
     "16"},
    {"a new frame starts from the caller's values; locals are kept between calls",
     "//@ global\nfunction Count(N: Integer): Integer;\nvar\n  K: Integer;\nbegin\n  K := K + 1;\n"
     "  if N > 0 then Result := Count(N - 1) * 10 + K;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Count(3) * 1000 + Count(2);\nend;\n",
     ""},
    {"global variables",
     "//@ global\nprocedure Add(N: Integer);\nbegin\n  G := G + N;\n  T := T + IntToStr(N);\nend;\n"
     "//@ global\nfunction Main: String;\nvar\n  I: Integer;\nbegin\n  G := 0;\n  T := '';\n"
     "  for I := 1 to 4 do Add(I);\n  Result := IntToStr(G) + T;\nend;\n",
     "101234"},
    {"too many nested calls is a run failure",
     "//@ global\nfunction Deep(N: Integer): Integer;\nbegin\n  Result := Deep(N + 1) + 1;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Deep(0);\nend;\n",
     ""},
    {"a program the slot form does not cover, called from one it does",
     "//@ global\nfunction Pick(N: Integer): Integer;\nbegin\n  case N of\n    1: Result := 10;\n  else\n"
     "    Result := N * 2;\n  end;\nend;\n"
     "//@ global\nfunction F(N: Integer): Integer;\nbegin\n  Result := Pick(N) + Pick(1) * 100;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(3);\nend;\n",
     "1006"},
    {"a failure inside a callee names the callee",
     "//@ global\nfunction Inner(N: Integer): Integer;\nvar\n  K: Integer;\nbegin\n  K := 5;\n  K := K mod N;\n"
     "  Result := K;\nend;\n"
     "//@ global\nfunction Outer(N: Integer): Integer;\nbegin\n  Result := 1 + Inner(N);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Outer(0);\nend;\n",
     ""},
    {"StrToInt failing in a built-in",
     "//@ global\nfunction F(S: String): Integer;\nbegin\n  Result := StrToInt(S) + 1;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F('12') + F('x1');\nend;\n",
     ""},
    {"an Integer slot against constants, at the edge of 32 bits",
     "//@ global\nfunction F(N: Integer): Integer;\nbegin\n  Result := (N div 7) mod 1000 + N mod 7;\n"
     "  if N - 1 < -2147483647 then Result := Result + 1;\n  if N * 2 >= 3 then Result := Result + 10;\n"
     "  if Length(IntToStr(N)) = 11 then Result := Result + 100;\nend;\n"
     "//@ global\nfunction Main: Integer;\nvar\n  M: Integer;\nbegin\n  M := -2147483647 - 1;\n  Result := F(M);\nend;\n",
     "-279"},
    {"Extended slots: sums, quotients, an Integer into an Extended",
     "//@ global\nfunction F(N: Integer): Extended;\nvar\n  I: Integer;\n  S, X: Extended;\nbegin\n  S := 0.0;\n"
     "  for I := 1 to N do\n  begin\n    X := I;\n    S := S + 1.0 / (X * X) - 0.5 / (X + 1.0);\n  end;\n"
     "  Result := S * 1000;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(100));\nend;\n",
     "-464"},
    {"an Extended divided by zero fails at its place; a whole Extended compares as a number",
     "//@ global\nfunction F(X: Extended): Integer;\nvar\n  Y: Extended;\nbegin\n  Y := X / 2;\n"
     "  if Y = 3 then Result := Trunc(Y * 4);\n  Y := Y / (X - X);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(6.0);\nend;\n",
     ""},
    {"several operands appended to a string in place",
     "//@ global\nfunction F(N: Integer): String;\nvar\n  I: Integer;\n  S, T: String;\nbegin\n  S := 'a';\n"
     "  T := 'b';\n  for I := 1 to N do\n    S := S + IntToStr(I) + ',' + T;\n"
     "  Result := S + IntToStr(Length(S));\nend;\n"
     "//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n",
     "a1,b2,b3,b10"},
    {"an appended variable is read after a call before it changed it",
     "//@ global\nfunction Touch(var X: String): String;\nbegin\n  X := X + '!';\n  Result := 'x';\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  S, T: String;\nbegin\n  S := 's';\n  T := 't';\n"
     "  S := S + T + Touch(T);\n  Result := S + T;\nend;\n"
     "//@ global\nfunction Main: String;\nbegin\n  Result := F(0);\nend;\n",
     "st!xt!"},
    {"members of a string list with arguments from the frame",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  I, Total: Integer;\n  L: TStringList;\n  S: String;\nbegin\n"
     "  L := TStringList.Create;\n  Total := 0;\n  for I := 1 to N do\n  begin\n    L.Add(IntToStr(I * 3));\n"
     "    if L.Count > 4 then\n    begin\n      S := L.Strings[2];\n"
     "      Total := Total + Length(S) + L.IndexOf(IntToStr(I * 3));\n      L.Clear;\n    end;\n  end;\n"
     "  Result := Total * 100 + L.Count;\n  L.Free;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(12);\nend;\n",
     "1102"},
    {"a member whose argument calls a script function",
     "//@ global\nfunction Twice(N: Integer): String;\nbegin\n  Result := IntToStr(N * 2);\nend;\n"
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  I: Integer;\n  L: TStringList;\nbegin\n"
     "  L := TStringList.Create;\n  for I := 1 to N do\n    L.Add(Twice(I));\n"
     "  Result := L.Count * 10 + Length(L.Strings[0]);\n  L.Free;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(3);\nend;\n",
     "31"},
    {"a string sum of a built-in call and a literal",
     "//@ global\nfunction F(N: Integer): String;\nvar\n  S: String;\nbegin\n  S := 'keep';\n"
     "  S := S + IntToStr(N) + 'x';\n  Result := S;\nend;\n"
     "//@ global\nfunction Main: String;\nbegin\n  Result := F(7);\nend;\n",
     "keep7x"},
    {"Extended arithmetic over every kind of operand: Extended and Integer slots, constants, nested",
     "//@ global\nfunction F(N: Integer): Extended;\nvar\n  I: Integer;\n  A, B: Extended;\nbegin\n  A := 1.5;\n"
     "  B := 0.25;\n  for I := 1 to N do\n  begin\n    A := A * 1.5 - I / 4 + (B - I) * (I + 0.5);\n"
     "    B := I - B / A + 2 * I + (I * I) / (A + 2) - (B + A) / (I + 3);\n    A := A / 1000 + 1 / A;\n  end;\n"
     "  Result := A * 7 + B * 1000 / N;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(20) * 1000000);\nend;\n",
     "2079853532"},
    {"an Extended divided by an Integer slot holding zero",
     "//@ global\nfunction F(N: Integer): Extended;\nvar\n  X: Extended;\nbegin\n  X := 2.5;\n  Result := X * 2 / N;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(0));\nend;\n",
     ""},
    {"an Extended divided by a zero constant",
     "//@ global\nfunction F(N: Integer): Extended;\nvar\n  X: Extended;\nbegin\n  X := N + 0.5;\n  Result := X / 0.0;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(3));\nend;\n",
     ""},
    {"a divisor that overflowed fails as an overflow, not as a quotient of 0",
     "//@ global\nfunction F(N: Integer): Extended;\nvar\n  X, Y: Extended;\nbegin\n  X := 1.0E300;\n  Y := X * X;\n"
     "  Y := Y * Y * Y * Y;\n  Result := N / (Y * Y * X);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(3));\nend;\n",
     ""},
    {"a quotient that overflows fails where it is stored",
     "//@ global\nfunction F(N: Integer): Extended;\nvar\n  X, Y: Extended;\nbegin\n  X := 1.0E300;\n"
     "  Y := X * X * X * X * X * X * X * X * X;\n  X := 1 / Y;\n  Result := Y / X + N;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(3));\nend;\n",
     ""},
    {"Integer div and mod over slots, constants and nested operands",
     "//@ global\nfunction F(A, B: Integer): Integer;\nbegin\n"
     "  Result := (A * B) div (B - 3) + (A mod B) * 2 - (A + B) div 4;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(17, 5) * 1000 + F(0 - 20, 7);\nend;\n",
     "40956"},
    {"an Integer divided by a slot expression holding zero",
     "//@ global\nfunction F(A, B: Integer): Integer;\nbegin\n"
     "  Result := (A * B) div (B - 3) + (A mod B) * 2 - (A + B) div 4;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(5, 3);\nend;\n",
     ""},
    {"the lowest Integer divided by -1 leaves 32 bits",
     "//@ global\nfunction H(M, D: Integer): Extended;\nbegin\n  Result := (M - 0) div D + M mod D;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(H(0 - 2147483647 - 1, 0 - 1) - 2147483000);\nend;\n",
     "648"},
    {"recursive Integer calls run each call once; a Boolean function's calls too",
     "//@ global\nfunction C(N: Integer): Integer;\nbegin\n  G := G + 1;\n  if N > 0 then\n"
     "    Result := C(N - 1) + C(N div 2 - 1) + 1\n  else\n    Result := 0;\nend;\n"
     "//@ global\nfunction Even(N: Integer): Boolean;\nbegin\n  G := G + 1;\n  if N = 0 then\n"
     "    Result := True\n  else\n    Result := not Even(N - 1);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  G := 0;\n  Result := C(12) * 1000 + G;\n"
     "  if Even(9) then Result := Result + 1000000;\n  Result := Result * 100 + G;\nend;\n",
     "4108393"},
    {"a sum of recursive calls leaving 32 bits fails where it is stored",
     "//@ global\nfunction Big(N: Integer): Integer;\nbegin\n  if N = 0 then\n    Result := 1500000000\n  else\n"
     "    Result := Big(N - 1) + Big(N - 1) - 1500000000;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Big(1) + Big(2);\nend;\n",
     ""},
    {"a failure deep in a recursion names its program and place",
     "//@ global\nfunction R(N: Integer): Integer;\nbegin\n  if N = 0 then\n    Result := 10 div N\n  else\n"
     "    Result := R(N - 1) + 1;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := R(5);\nend;\n",
     ""},
    {"else-if chains, empty branches and ifs nested in an else branch",
     "//@ global\nfunction F(N: Integer): Integer;\nbegin\n  Result := 0;\n  if N = 1 then Result := 10\n"
     "  else if N = 2 then Result := 20\n  else if N = 3 then begin end\n"
     "  else begin Result := 40; if N > 10 then Result := Result + 1 else Result := Result + 2; end;\n"
     "  if N < 0 then begin end else Result := Result * 2;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n"
     "  Result := F(1) + F(2) * 10 + F(3) * 100 + F(4) * 1000 + F(11) * 100000;\nend;\n",
     "8284420"},
    {"operands kept in the operator: constants on the left, Extended constants, String and "
     "Boolean slots",
     "//@ global\nfunction F(N: Integer; X: Extended; S: String; B: Boolean): String;\nvar\n  Y: Extended;\nbegin\n"
     "  Y := 0.1;\n  Result := IntToStr(3 - N + 7) + ' ' + IntToStr(Round(Y * 100 + (2.5 * X + X / 4.0 - 1.5) * 100));\n"
     "  Result := Result + ' ' + IntToStr(100 - N * 3) + ' ' + IntToStr(Round(1000 / (N + 0.5)));\n"
     "  if X > 1.25 then Result := Result + ' big';\n  if 2.5 < X then Result := Result + ' bigger';\n"
     "  if B = True then Result := Result + ' yes';\n  if B and not (N < 2) then Result := Result + ' both';\n"
     "  if S = 'ab' then Result := Result + ' ab';\n  Result := Result + ' ' + S + 'x' + IntToStr(Length(S + S));\nend;\n"
     "//@ global\nfunction Main: String;\nbegin\n  Result := F(4, 2.0, 'ab', True) + ' | ' + F(1, 3.5, 'c', False);\nend;\n",
     "6 410 88 222 big yes both ab abx4 | 9 822 97 667 big bigger cx2"},
    {"an Integer divided by a zero constant with slash",
     "//@ global\nfunction F(N: Integer): Extended;\nbegin\n  Result := N / 2;\n  Result := N / 0;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(3));\nend;\n",
     ""},
    // Double, Single and Currency slots: values read as the value classes read them (the
    // number as an Extended), rounded into the slot's width at every write.
    {"a Double holds its value rounded to a double; an Extended does not",
     "//@ global\nfunction F(N: Integer): Extended;\nvar\n  D: Double;\n  E, X: Extended;\nbegin\n  D := 1 / N;\n"
     "  E := 1 / N;\n  X := D;\n  Result := (X - E) * 1.0E20;\n  if D = E then Result := Result + 1000000;\n"
     "  if D = 0.1 then Result := Result + 2000000;\n  if D > 0.1 then Result := Result + 4000000;\nend;\n"
     "//@ global\nfunction Main: String;\nbegin\n  Result := IntToStr(Round(F(10))) + ' ' + IntToStr(Round(F(3)));\nend;\n",
     "4000555 3998149"},
    {"Double arithmetic: sums, quotients, Integers in the expression, a Double into an Integer",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  I, K: Integer;\n  S, X: Double;\nbegin\n  S := 0.0;\n"
     "  X := 0.5;\n  K := 0;\n  for I := 1 to N do\n  begin\n    X := X * 0.999 + 1.5;\n    S := S + X / 3.0 + I / 4 + K * 0.5;\n"
     "    K := (K + I) mod 7;\n    if S > 1000.0 then S := S - 999.75;\n  end;\n  K := S * 1000;\n"
     "  Result := K + Trunc(X * 1000000);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(500);\nend;\n",
     "591019342"},
    {"Single arithmetic rounds at every assignment",
     "//@ global\nfunction F(N: Integer): Extended;\nvar\n  I: Integer;\n  S, X: Single;\nbegin\n  S := 0.0;\n"
     "  X := 0.1;\n  for I := 1 to N do\n  begin\n    S := S + X * I;\n    if S > 1000.0 then S := S - 999.9;\n  end;\n"
     "  Result := S;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(300) * 1000000);\nend;\n",
     "515400024"},
    {"a Double that overflows fails where it is stored",
     "//@ global\nfunction F(N: Integer): Extended;\nvar\n  D: Double;\nbegin\n  D := 1.0E300 * N;\n  D := D * D;\n"
     "  Result := D;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(3));\nend;\n",
     ""},
    {"a Single that overflows fails where it is stored; the largest Single fits",
     "//@ global\nfunction F(N: Integer): Extended;\nvar\n  S: Single;\nbegin\n  S := 3.0E38;\n  Result := S / 1.0E30;\n"
     "  S := S * N;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(3));\nend;\n",
     ""},
    {"a Double divided by a slot holding zero",
     "//@ global\nfunction F(N: Integer): Double;\nvar\n  D: Double;\nbegin\n  D := 2.5;\n  Result := D / N;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(0));\nend;\n",
     ""},
    {"Currency: ties to even into ten-thousandths, cents kept through products",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  I: Integer;\n  Total, Price, C: Currency;\nbegin\n"
     "  Total := 0;\n  Price := 19.99;\n  for I := 1 to N do\n    Total := Total + Price * I;\n"
     "  Result := Round(Total * 100) mod 10000;\n  C := 1 / 3;\n  C := C * 3;\n  Result := Result * 10 + Trunc(C * 10000) - 9990;\n"
     "  C := 0.00025;\n  Result := Result * 10 + Round(C * 10000);\n  C := 0.00035;\n  Result := Result * 10 + Round(C * 10000);\n"
     "  C := 1.23456;\n  Result := Result * 100 + Round(C * 10000) mod 100;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(7);\nend;\n",
     "597292446"},
    {"Double and Single parameters, results and var parameters narrow what they receive",
     "//@ global\nprocedure Halve(var D: Double; var S: Single);\nbegin\n  D := D / 3;\n  S := S / 3;\nend;\n"
     "//@ global\nfunction Third(S: Single): Double;\nbegin\n  Result := S / 3;\nend;\n"
     "//@ global\nfunction F(N: Integer): Extended;\nvar\n  D: Double;\n  S: Single;\n  E: Extended;\nbegin\n  D := N;\n"
     "  S := N;\n  Halve(D, S);\n  E := Third(1 / N);\n  Result := (D - S) * 1.0E12 + (E - 1 / (3 * N)) * 1.0E15;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(7));\nend;\n",
     "2208210"},
    {"a global Double written and read from a slot-form program",
     "//@ global\nprocedure Add(X: Double);\nbegin\n  GD := GD + X / 7;\nend;\n"
     "//@ global\nfunction Main: Integer;\nvar\n  I: Integer;\nbegin\n  GD := 0;\n  for I := 1 to 10 do Add(I);\n"
     "  Result := Round(GD * 1.0E8);\nend;\n",
     "785714286"},
    {"one-number routines over Integers, Extendeds, Doubles and Singles",
     "//@ global\nfunction F(N: Integer): Extended;\nvar\n  D: Double;\n  S: Single;\n  X: Extended;\nbegin\n  D := N / 7;\n"
     "  S := N / 7;\n  X := N / 7;\n  Result := Sqrt(N) + Frac(D * 10) + Int(X * 10) + Sin(D) + Cos(S) + Exp(X) + Ln(N) + ArcTan(D)\n"
     "    + Sqr(S) + Tan(X) + Frac(0 - X) + Int(0 - D) + Sqrt(Sqrt(X));\n  D := Sqrt(2.0);\n  Result := Result + (D - Sqrt(2)) * 1.0E12;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(5) * 1.0E7);\nend;\n",
     "166443249"},
    {"Sqrt of a negative number fails at the call",
     "//@ global\nfunction F(N: Integer): Double;\nbegin\n  Result := Sqrt(4);\n  Result := Result + Sqrt(N - 5);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(3));\nend;\n",
     ""},
    {"Ln of zero fails at the call",
     "//@ global\nfunction F(N: Integer): Double;\nvar\n  D: Double;\nbegin\n  D := N - 3;\n  Result := Ln(D);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(3));\nend;\n",
     ""},
    {"Exp past a Double's range fails where it is stored into a Double",
     "//@ global\nfunction F(N: Integer): Double;\nvar\n  X: Extended;\nbegin\n  X := Exp(N);\n  Result := X / 1.0E300;\n"
     "  Result := Exp(N);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Round(F(800));\nend;\n",
     ""},
    {"a one-number routine whose argument calls a program runs it once",
     "//@ global\nfunction Next: Integer;\nbegin\n  G := G + 1;\n  Result := G * G;\nend;\n"
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  D: Double;\n  I: Integer;\nbegin\n  G := 0;\n  D := 0;\n"
     "  for I := 1 to N do D := D + Sqrt(Next);\n  Result := Round(D) * 100 + G;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(6);\nend;\n",
     "2106"},
    {"a member's index that opens with a parenthesis or a sign",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  I, Total: Integer;\n  L: TStringList;\nbegin\n"
     "  L := TStringList.Create;\n  for I := 0 to 99 do\n    L.Add(IntToStr(I * 7));\n  Total := 0;\n"
     "  for I := 1 to N do\n    Total := Total + Length(L.Strings[(I * 3) mod 100]) + StrToInt(L[-1 + I]) + StrToInt(L.Strings[+I]);\n"
     "  L.Insert((N), 'x');\n  Result := Total * 10 + Length(L[N]);\n  L.Free;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(20);\nend;\n",
     "28561"},
    {"Double and Currency slots and expressions compared with Integer constants",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  D: Double;\n  C: Currency;\nbegin\n  D := N / 2;\n  C := N / 4;\n"
     "  Result := 0;\n  if D > 3 then Result := Result + 1;\n  if D = 3 then Result := Result + 10;\n"
     "  if C < 2 then Result := Result + 100;\n  if C + 0.25 = 2 then Result := Result + 1000;\n"
     "  if D * 2 <> 7 then Result := Result + 10000;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(7) * 100000 + F(6);\nend;\n",
     "110110110"},
    {"an overflowing expression compared with an Integer constant fails at its operator",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  X, Y: Extended;\nbegin\n  X := 1.0E300;\n  Y := X * X;\n"
     "  Y := Y * Y * Y * Y;\n  Result := 1;\n  if Y * Y * X > N then Result := 2;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(3);\nend;\n",
     ""},
    {"a Double and a Currency given to a built-in's Integer parameter",
     "//@ global\nfunction F(N: Integer): String;\nvar\n  D: Double;\n  C: Currency;\nbegin\n  D := N / 10;\n  C := N / 4;\n"
     "  Result := Copy('abcdefgh', D, 2) + Copy('abcdefgh', C, 3) + IntToStr(Length(Copy('abcdefgh', 1, D * 2)));\nend;\n"
     "//@ global\nfunction Main: String;\nbegin\n  Result := F(27);\nend;\n",
     "bcfgh5"},
    {"string list reads: items by default and by name, Count, Sorted, another list's Count, a freed list",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  I, Total: Integer;\n  L: TStringList;\n  T: TList;\nbegin\n"
     "  L := TStringList.Create;\n  T := TList.Create;\n  for I := 1 to N do\n    L.Add(IntToStr(N - I));\n"
     "  Total := L.Count;\n  if L.Sorted then Total := Total + 1000;\n  L.Sorted := True;\n"
     "  if L.Sorted then Total := Total + 100;\n"
     "  Total := Total * 100 + StrToInt(L[0]) + StrToInt(L.Strings[N - 1]) * 10 + StrToInt(L[7 / 2]);\n"
     "  Total := Total * 10 + T.Count;\n  T.Free;\n"
     "  for I := 1 to 2 do\n  begin\n    Total := Total * 10 + L.Count;\n    if I = 1 then L.Free;\n  end;\n"
     "  Result := Total;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(5);\nend;\n",
     "10543055"},
    {"a string list's item past its end",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  I: Integer;\n  L: TStringList;\nbegin\n"
     "  L := TStringList.Create;\n  for I := 1 to N do\n    L.Add('x');\n  Result := Length(L[N - 1]);\n"
     "  Result := Result + Length(L[N]);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(4);\nend;\n",
     ""},
    // A read that finds no list gives the line the same read took last: the list changed
    // (inserted before, written over) or freed after a read must leave that line.
    {"string list items read in place: lines changed after a read, then the list freed",
     "//@ global\nfunction F(N: Integer): String;\nvar\n  I: Integer;\n  L: TStringList;\nbegin\n"
     "  L := TStringList.Create;\n  for I := 0 to N - 1 do\n    L.Add('a' + IntToStr(I));\n  Result := '';\n"
     "  for I := 1 to 5 do\n  begin\n    Result := Result + '[' + L[0] + L.Strings[I mod 2] + ']';\n"
     "    if I = 1 then L.Insert(0, 'first');\n    if I = 2 then L[0] := 'second';\n"
     "    if I = 3 then\n    begin\n      L.Insert(0, 'third');\n      L.Sort;\n      L.Free;\n    end;\n  end;\nend;\n"
     "//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n",
     "[a0a1][firstfirst][seconda0][seconda0][seconda0]"},
    {"string list items: no list yet, a list replaced inside the loop, the old one freed",
     "//@ global\nfunction F(N: Integer): String;\nvar\n  I: Integer;\n  L, M, K: TStringList;\nbegin\n"
     "  M := TStringList.Create;\n  M.Add('one');\n  K := TStringList.Create;\n  K.Add('two');\n  Result := '';\n"
     "  for I := 1 to N do\n  begin\n    Result := Result + '<' + L[0] + '>';\n"
     "    if I = 1 then L := M;\n    if I = 2 then L := K;\n    if I = 3 then M.Free;\n"
     "    if I = 4 then\n    begin\n      K.Clear;\n      K.Add('three');\n    end;\n    if I = 5 then K.Free;\n  end;\nend;\n"
     "//@ global\nfunction Main: String;\nbegin\n  Result := F(7);\nend;\n",
     "<><one><two><two><three><three><three>"},
    {"string list items through a TStrings variable: a TStringList and a plain TStrings",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  I: Integer;\n  L: TStringList;\n  T: TStrings;\nbegin\n"
     "  L := TStringList.Create;\n  for I := 1 to N do\n    L.Add(IntToStr(I * 11));\n  T := L;\n  Result := 0;\n"
     "  for I := 0 to L.Count - 1 do\n    Result := Result + StrToInt(T[I]) + Length(T.Strings[N - 1 - I]);\n"
     "  T := TStrings.Create;\n  T.Add('77');\n  T.Add('8');\n"
     "  for I := 0 to 1 do\n    Result := Result * 10 + StrToInt(T[I]) + Length(T[1 - I]);\n"
     "  T.Free;\n  L.Free;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(12);\nend;\n",
     "89290"},
    {"a string list's item at -1",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  I: Integer;\n  L: TStringList;\nbegin\n"
     "  L := TStringList.Create;\n  for I := 1 to N do\n    L.Add('x');\n  Result := 0;\n"
     "  for I := N downto 0 do\n    Result := Result + Length(L[I - 1]);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(4);\nend;\n",
     ""},
    {"a string list's item at Count, compared with a constant",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  I: Integer;\n  L: TStringList;\nbegin\n"
     "  L := TStringList.Create;\n  for I := 1 to N do\n    L.Add(IntToStr(I));\n  Result := 0;\n"
     "  for I := 0 to N do\n  begin\n    if L.Strings[I] = '2' then Result := Result + 1;\n  end;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(4);\nend;\n",
     ""},
    // The tree runs a member's arguments only when there is an object.
    {"an item of no list: its index does not run",
     "//@ global\nfunction F(N: Integer): Integer;\nvar\n  I: Integer;\n  L: TStringList;\nbegin\n"
     "  Result := 0;\n  for I := 1 to N do\n    Result := Result + Length(L[I div (N - N)]) + Length(L.Strings[N mod (I - I)]) + I;\n"
     "  L := TStringList.Create;\n  L.Add('abc');\n  L.Free;\n  Result := Result * 10 + Length(L[1 div (N - N)]);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := F(3);\nend;\n",
     "60"},
    {"string routines and comparisons with constants over items and slots, a Double count",
     "//@ global\nfunction F(N: Integer): String;\nvar\n  I, K: Integer;\n  L: TStringList;\n  S: String;\n  D: Double;\nbegin\n"
     "  L := TStringList.Create;\n  for I := 1 to N do\n    L.Add('item' + IntToStr(I * 7));\n  Result := '';\n  K := 0;\n  D := 2.5;\n"
     "  for I := 0 to L.Count - 1 do\n  begin\n    S := L[I];\n"
     "    if S = 'item14' then Result := Result + '=';\n    if 'item21' <> L[I] then K := K + 1;\n"
     "    if L[I] < 'item3' then K := K + 100;\n    if 'item5' >= S then K := K + 10000;\n"
     "    if I = 1 then Result := Result + UpperCase(Copy(L[I], Pos('m', L[I]), 3));\n"
     "    Result := Result + Copy(S, 5, D) + LowerCase(UpperCase(L[I])) + IntToStr(Pos('7', L[I]) + Pos(S, 'xitem7'));\n"
     "    if I = 2 then Result := Result + Copy(S, 0, 2) + Copy(S, 3, 0 - 1) + Copy(S, 99, 1) + IntToStr(Pos('', S));\n"
     "  end;\n  Result := Result + IntToStr(K);\n  L.Free;\nend;\n"
     "//@ global\nfunction Main: String;\nbegin\n  Result := F(4);\nend;\n",
     "7item77=M1414item14021item210it128item28030303"},
    // Calls of number functions (Integer, Double, Single, Currency, Extended value parameters
    // and locals only) take a short way in the form: the arguments converted as the formals
    // convert them, the callee's frame filled from them, failures in their place.
    {"number functions: Double, Single, Currency and Integer parameters",
     "//@ global\nfunction Blend(A: Double; B: Single; C: Currency; N: Integer): Double;\nvar\n  T: Extended;\n"
     "  Q: Boolean;\nbegin\n  T := A * 0.75 + B * 0.25;\n  Q := T > 10;\n  if Q then T := T - C;\n"
     "  Result := T + N / 3;\nend;\n"
     "//@ global\nfunction Main: String;\nvar\n  X: Double;\n  I: Integer;\nbegin\n  X := 1.0;\n"
     "  for I := 1 to 50 do\n    X := Blend(X, I * 0.1, I / 7, I mod 4);\n"
     "  Result := FloatToStr(X) + ' ' + FloatToStr(Blend(2, 1.0 / 3, 1.23456789, 7));\nend;\n",
     "6.65809494753345 3.91666666915019"},
    {"number functions: recursion and an Integer result read as an Integer",
     "//@ global\nfunction Half(X: Double; N: Integer): Double;\nbegin\n  if N = 0 then\n    Result := X\n"
     "  else\n    Result := Half(X / 2, N - 1) + N;\nend;\n"
     "//@ global\nfunction Count(X: Double): Integer;\nbegin\n  Result := Trunc(X * 3);\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Trunc(Half(1000, 6)) + Count(2.5) * 100 + Count(1.0 / 3);\nend;\n",
     "736"},
    {"number functions: an argument past a Double's range fails at the call",
     "//@ global\nfunction Twice(X: Double): Double;\nbegin\n  Result := X * 2;\nend;\n"
     "//@ global\nfunction Main: Integer;\nvar\n  E: Extended;\nbegin\n  E := 1e300;\n"
     "  Result := Trunc(Twice(E * E));\nend;\n",
     ""},
    {"number functions: a result past a Single's range fails in the callee",
     "//@ global\nfunction Big(X: Double): Single;\nbegin\n  Result := X * X;\nend;\n"
     "//@ global\nfunction Main: Integer;\nbegin\n  Result := Trunc(Big(2.0)) + Trunc(Big(1e30));\nend;\n",
     ""},
};

using slottest::runMain;

// Several rows probe values that leave 32 bits halfway through an expression. With N = 50000, (N *
// 1000000) mod 7 is 6 and (N * N * N) div N is 2500000000; taking 2000000000 off leaves 500000006,
// which fits again. With N = -2147483648, N - 1 must really be below -2147483647: the quotient and
// remainder give -378 - 2, the comparison adds 1 and the eleven characters of the number add 100,
// so the result is -279. Wrapped 32-bit arithmetic would miss both.
TEST(SlotForm, gives_what_the_node_tree_gives) {
    for (const SlotCase& c : kCases) {
        // The trace lives until the end of the loop body, so it covers the expectations of this
        // row only.
        SCOPED_TRACE(c.name);
        // The declarations go first and the case text follows directly. This works because kVars
        // ends with a line break, so the "//@ global" mark of the case starts a line of its own.
        const QString text = QString::fromLatin1(kVars) + QString::fromLatin1(c.module);
        // Only one result comes back, and the expectations below hold it against the stated value.
        // Comparing the two runs with each other is the runner's part, so a row with an empty
        // expected text still gets that comparison. This also covers failing rows whose exact
        // message is not spelled out anywhere in this file.
        const script::RunResult tree = slottest::runBothWays(text);
        const QString expected = QString::fromLatin1(c.expected);
        // An empty text cannot serve as a real expected value here, since it marks a row with no
        // stated value. A new case whose program returns an empty string would therefore have its
        // value ignored; let it return something visible around the string, as the '<' and '>' in
        // the case with a replaced list do.
        if (!expected.isEmpty()) {
            // The outcome is checked before the text, and the failure message is printed with it,
            // so a program that stopped early shows its reason and place and not just a differing
            // value. EXPECT lets the loop go on to the remaining rows.
            EXPECT_EQ(tree.outcome, script::Outcome::Done) << tree.failure.toStdString();
            // The comparison is exact, including signs, separators and every digit. Cases over
            // Extended, Double and Single often scale and round their result to an Integer first,
            // so that small differences in precision show up as digits: (X - E) * 1.0E20 in the
            // Double case turns the rounding error of 1/10 into 555.
            EXPECT_EQ(tree.text, expected);
        }
    }
}

// States the failing rows of kCases that need more than agreement between the two runs. The column
// tells which step failed. A fault found while computing names the operator or the call, while a
// value too large for its variable names the start of the assignment. For index 44, 3E300 squared
// is 9E600, which an Extended holds but a Double does not, so the failure is at column 3, where
// the statement starts, and not at the multiplication.
TEST(SlotForm, failures_name_program_line_and_column) {
    // The rows need not follow the order of kCases, and do not: index 33 stands before 31, and 57
    // before 53. Only the index ties a row to its program.
    const struct {
        const char* name;
        // Zero-based. Index 3 is the case with a result outside the Integer range, and 28 is the
        // Extended divided by an Integer slot holding zero. A wrong index does not fail to
        // compile; it runs another program, which shows up as a message that does not match or as
        // a run that ends Done. An index past the end of kCases would read outside the array.
        int index;  // in kCases
        // A part of the message, not all of it. Rows that stop at the word "column" pin the
        // program and line only, and the rows for the depth bound and for two of the list items
        // leave the place out altogether. Full columns count from 1: in "  Result := X * 2 / N;"
        // the slash is the 19th character, hence column 19 for index 28.
        const char* failure;
    } failures[] = {
        {"range", 3, "Run failure in F, line 6, column"},
        {"division", 4, "Run failure in F, line 3, column"},
        {"depth", 15, "Too many nested calls (more than 500)"},
        {"callee", 17, "Run failure in Inner, line 6, column"},
        {"built-in", 18, "Run failure in F, line 3, column"},
        {"Extended by an Integer zero", 28, "Run failure in F, line 6, column 19: Division by zero"},
        {"Extended by a zero constant", 29, "Run failure in F, line 6, column 15: Division by zero"},
        {"by an overflowed divisor", 30, "Run failure in F, line 8, column 24: Floating point overflow"},
        {"Integer by a zero", 33, "Run failure in F, line 3, column 21: Division by zero"},
        {"an overflowing quotient", 31, "Run failure in F, line 8, column 15: Floating point overflow"},
        {"Integer by a zero constant", 40, "Run failure in F, line 4, column 15: Division by zero"},
        {"a Double stored past its range", 44, "Run failure in F, line 6, column 3: Floating point overflow"},
        {"a Single stored past its range", 45, "Run failure in F, line 7, column 3: Floating point overflow"},
        {"a Double by a zero slot", 46, "Run failure in F, line 6, column 15: Division by zero"},
        {"Sqrt of a negative number", 51, "Run failure in F, line 4, column 22: Invalid floating point operation"},
        {"Ln of zero", 52, "Run failure in F, line 6, column 13: Invalid floating point operation"},
        {"an overflow compared with a constant", 57, "Run failure in F, line 9, column 12: Floating point overflow"},
        {"Exp into a Double", 53, "Run failure in F, line 7, column 3: Floating point overflow"},
        {"a string list's item past its end", 60, "Run failure in F, line 10, column 29: List index out of bounds (4)"},
        {"a string list's item at -1", 64, "List index out of bounds (-1)"},
        {"a string list's item at Count", 65, "List index out of bounds (4)"},
    };
    // Overflow rows rest on the range of an Extended, which ends near 1.19E4932. For index 30, Y
    // grows to 1E600 and then to 1E2400, so Y * Y is 1E4800 and still fits; the next factor of
    // 1E300 passes the limit, and the message names that second multiplication at column 24, not
    // the division at column 15. For index 31 the division itself overflows: 1E2700 divided by
    // 1E-2700 is 1E5400, so column 15 is right there.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        // Filled by runMain, which needs somewhere to put it. This test does not look at the flag,
        // because it is about the message; the last test of the file is one that does check it.
        bool used = false;
        // One run is enough here, since the first test already sends every row of kCases through
        // both ways. The text is built just as it is there, with kVars in front, so index and
        // program mean the same in both tests.
        const script::RunResult r =
            runMain(QString::fromLatin1(kVars) + QString::fromLatin1(kCases[f.index].module), true, used);
        // Without this check a run that ended Done would only show up as a missing message.
        // Printing the text reveals the value the program wrongly reached.
        EXPECT_EQ(r.outcome, script::Outcome::Failed) << r.text.toStdString();
        // A containment test, so the stated part may stand anywhere in the message. That allows
        // rows such as "List index out of bounds (4)" to leave out the place that comes before it.
        EXPECT_TRUE(r.failure.contains(QString::fromLatin1(f.failure))) << r.failure.toStdString();
    }
}

// Calls of number functions whose arguments are at hand as numbers (Integer, Double and
// Extended value parameters) hand them straight to the callee's frame and take its result
// back as a number. Each case runs both ways and states what it gives, or where it fails.
TEST(SlotForm, number_function_calls_with_their_arguments_at_hand_give_what_the_tree_gives) {
    // These programs are complete as they stand: they are run without kVars, so a row that needs a
    // global has to declare it itself. Each row sets exactly one of its two last fields and leaves
    // the other null, and the loop uses that to tell a row that ends Done from one that must fail.
    const struct {
        const char* name;
        const char* module;
        const char* expected;  ///< the value's text (the run ends Done)
        const char* failure;   ///< or a part of the failure (the run ends Failed)
    } cases[] = {
        {"Extended, Double and Integer parameters, a Boolean result",
         "//@ global\nfunction Within(A: Extended; B: Double; N: Integer): Boolean;\nbegin\n"
         "  Result := (A - B) * (A - B) * N < 1;\nend;\n"
         "//@ global\nfunction Main: Integer;\nvar\n  I: Integer;\n  Q: Boolean;\n  E: Extended;\nbegin\n"
         "  Result := 0;\n  E := 1e300;\n  for I := 1 to 20 do\n  begin\n    Q := Within(I / 3, 5.0, I);\n"
         "    if Q then Result := Result + I;\n    if Within(E * E, 1.0, 0) then Result := Result + 1000;\n"
         "  end;\nend;\n",
         "20015", nullptr},
        {"an Integer argument into a Double parameter, an Integer result read as an Integer",
         "//@ global\nfunction Scale(X: Double; N: Integer): Integer;\nbegin\n  Result := Trunc(X * N / 4);\nend;\n"
         "//@ global\nfunction Main: Integer;\nvar\n  I, K: Integer;\nbegin\n  K := 0;\n  for I := 1 to 9 do\n"
         "    K := K + Scale(I, I + 1) * 10 + Scale(I * 0.5, 3);\n  Result := K;\nend;\n",
         "813", nullptr},
        {"a number function's value inside an expression and as a condition",
         "//@ global\nfunction Mid(A, B: Double): Double;\nbegin\n  Result := (A + B) / 2;\nend;\n"
         "//@ global\nfunction Main: String;\nvar\n  S: Double;\n  I: Integer;\nbegin\n  S := 0;\n"
         "  for I := 1 to 10 do\n  begin\n    S := S + Mid(I, S) * 2 - 1;\n    if Mid(S, 0) > 40 then S := S / 3;\n  end;\n"
         "  Result := FloatToStr(S);\nend;\n",
         "47", nullptr},
        {"the callee's own call in its arguments, and an argument calling it again",
         "//@ global\nfunction Mix(A, B: Double): Double;\nbegin\n  if A > 100 then\n    Result := A\n  else\n"
         "    Result := Mix(A * 2 + B, B / 2) - Mix(B, A + 1000) / 1000;\nend;\n"
         "//@ global\nfunction Main: String;\nbegin\n  Result := FloatToStr(Mix(Mix(1.5, 2), Mix(3, Mix(0.5, 0.25))));\nend;\n",
         "175.134925875", nullptr},
        {"locals and Result read before they are written: the running call's values, else the nodes'",
         "//@ global\nfunction Carry(X: Double; N: Integer): Double;\nvar\n  T: Double;\n  K: Integer;\n"
         "  E: Extended;\nbegin\n  if N > 0 then\n  begin\n    T := X;\n    K := N;\n    E := X / 3;\n"
         "    Result := X;\n    Result := Carry(X + 1, N - 1) + T + K + E;\n  end\n  else\n    Result := Result + T * 10 + K + E;\nend;\n"
         "//@ global\nfunction Main: String;\nbegin\n  Result := FloatToStr(Carry(1.5, 3)) + ' ' + FloatToStr(Carry(2, 0));\nend;\n",
         "56.6666666666667 0", nullptr},
        {"an Extended argument into an Integer parameter is converted as the formal converts it",
         "//@ global\nfunction Step(N: Integer; X: Double): Double;\nbegin\n  Result := N + X;\nend;\n"
         "//@ global\nfunction Main: String;\nvar\n  E: Extended;\nbegin\n  E := 2.5;\n"
         "  Result := FloatToStr(Step(4, 0.5)) + ' ' + FloatToStr(Step(E, 0.5));\nend;\n",
         "4.5 2.5", nullptr},
        {"a failure in the callee names the callee's line",
         "//@ global\nfunction Inverse(X: Double): Double;\nbegin\n  Result := 1 / X;\nend;\n"
         "//@ global\nfunction Main: String;\nvar\n  I: Integer;\n  S: Double;\nbegin\n  S := 0;\n"
         "  for I := 3 downto 0 do\n    S := S + Inverse(I);\n  Result := FloatToStr(S);\nend;\n",
         nullptr, "Run failure in Inverse, line 3, column"},
        {"a result past a Double's range fails at the assignment",
         "//@ global\nfunction Huge(X: Extended): Extended;\nbegin\n  Result := X * X;\nend;\n"
         "//@ global\nfunction Main: Integer;\nvar\n  D: Double;\nbegin\n  D := Huge(1e100);\n  D := Huge(1e200);\n"
         "  Result := 1;\nend;\n",
         nullptr, "Run failure in Main, line 6, column 3: Floating point overflow"},
        {"a number slot given sums and products of calls, slots and constants: Integers, Doubles and their whole sums",
         "//@ global\nfunction Net(Gross, Discount: Double): Double;\nbegin\n  if Discount > 0 then\n"
         "    Result := Gross - Gross * Discount\n  else\n    Result := Gross;\nend;\n"
         "//@ global\nfunction Half(N: Integer): Integer;\nbegin\n  Result := N div 2;\nend;\n"
         "//@ global\nfunction Main: String;\nvar\n  I, K: Integer;\n  T: Double;\n  E: Extended;\n  C: Currency;\nbegin\n"
         "  T := 0;\n  E := 0;\n  C := 0;\n  K := 2000000000;\n  for I := 1 to 12 do\n  begin\n"
         "    T := T + Net(I * 1.25, 0.05) + Half(I) * 3 - Net(I mod 5, 0) + K * 2;\n"
         "    E := E * 0.5 + Net(I, 0.1) * Half(I + K);\n    C := C + Net(0.125, 0) * I - Half(I);\n  end;\n"
         "  Result := FloatToStr(T) + ' ' + FloatToStr(E) + ' ' + FloatToStr(C);\nend;\n",
         "48000000177.625 19800439560.7242 -26.25", nullptr},
        {"a product of calls past the Extended's range fails at its operator",
         "//@ global\nfunction Big(X: Extended): Extended;\nbegin\n  Result := X * 1e300;\nend;\n"
         "//@ global\nfunction Main: Integer;\nvar\n  I: Integer;\n  E: Extended;\nbegin\n  E := 1;\n  for I := 1 to 5 do\n"
         "    E := Big(E) * Big(E);\n  Result := 1;\nend;\n",
         nullptr, "Run failure in Main, line 8, column 17: Floating point overflow"},
        {"endless recursion stops at the depth bound",
         "//@ global\nfunction Down(X: Double): Double;\nbegin\n  Result := Down(X + 1) + 1;\nend;\n"
         "//@ global\nfunction Main: Integer;\nbegin\n  Result := Trunc(Down(0));\nend;\n",
         nullptr, "Too many nested calls (more than 500)"},
    };
    // The row with Carry shows what a fresh frame holds. A nested call that reads its locals and
    // Result before writing them sees those of the call that is still running: at N = 0 it finds
    // Result 3.5, T 3.5, K 1 and E 1.1667, making 40.6667, and the sums on the way out bring it to
    // 56.6667. The second call, Carry(2, 0), has no running call of Carry around it and gives 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the module text goes in, with no shared declarations in front.
        const script::RunResult tree = slottest::runBothWays(QString::fromLatin1(c.module));
        // A row is a failing one exactly when it has a failure text, so a row with both texts set
        // would have its value ignored.
        if (c.failure) {
            EXPECT_EQ(tree.outcome, script::Outcome::Failed) << tree.text.toStdString();
            EXPECT_TRUE(tree.failure.contains(QString::fromLatin1(c.failure))) << tree.failure.toStdString();
        } else {
            EXPECT_EQ(tree.outcome, script::Outcome::Done) << tree.failure.toStdString();
            // Reached only for rows without a failure text, so the expected pointer is set here.
            // Text from FloatToStr is compared digit by digit: the row with Mid doubles S and adds
            // I - 1 each round, cuts it to a third whenever half of it exceeds 40, and so reaches
            // exactly 47 after ten rounds.
            EXPECT_EQ(tree.text, QString::fromLatin1(c.expected));
        }
    }
}

// A string that grows past the bound on strings fails the run with "Out of memory" at its
// line, the same on the tree and in the slot form, whichever way it grows: doubled in place,
// a sum of several, a new string from two, a Variant, Insert. (A bound of 4,096 characters
// here; the program's default is 64 M.)
TEST(SlotForm, a_string_past_the_bound_fails_the_run_at_its_line) {
    // The bound belongs to the engine and not to a module or a run, so it outlives this test. It
    // is read before it is changed so that the last statement can put back whatever was set,
    // without this test knowing the default.
    const qsizetype saved = script::MaxStringLength();
    // A small bound keeps the strings short. Starting from 'ab', doubling reaches 4096 characters
    // after 11 rounds, which is still allowed because the message speaks of strings longer than
    // the bound; round 12 would need 8192 and fails. The 40 rounds of the loop leave ample room
    // for that.
    script::SetMaxStringLength(4096);
    const struct {
        const char* name;
        // Replaces %1 in the body of the loop, so it may use S, T and V and must leave the grown
        // string in S, or the next round would not grow it further. Each form at least doubles S
        // per round: 'S := S + S + 'x'' takes 2 to 5, 11, 23 and so on, and passes 4096 in its
        // eleventh round.
        const char* statement;
        // Counted from the heading of F. It is 6 in every row because the assignment of 'ab', the
        // loop and the inserted statement share one line of the template; a line added above them
        // there changes this number.
        int line;
    } cases[] = {
        {"doubled in place", "S := S + S;", 6},
        {"a sum of several", "S := S + S + 'x';", 6},
        {"a new string", "T := S + S; S := T;", 6},
        {"a Variant", "V := S; V := V + V; S := V;", 6},
        {"Insert", "Insert(S, S, 1);", 6},
    };
    // The loop uses EXPECT throughout, so a failed row does not leave the function and the bound
    // is always put back after the last row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The template has a single %1, and arg replaces just that one. F has no parameters, so
        // Main calls it by name alone, and its Result is assigned only after the loop; a run that
        // wrongly survived the loop would print the length it reached.
        const QString module = QStringLiteral(
            "//@ global\nfunction F: Integer;\nvar I: Integer;\n  S, T: String;\n  V: Variant;\nbegin\n"
            "  S := 'ab'; for I := 1 to 40 do begin %1 end;\n  Result := Length(S);\nend;\n"
            "//@ global\nfunction Main: Integer;\nbegin\n  Result := F;\nend;\n")
                                   .arg(QString::fromLatin1(c.statement));
        const script::RunResult r = slottest::runBothWays(module, true);
        EXPECT_EQ(r.outcome, script::Outcome::Failed) << r.text.toStdString();
        // The beginning and the end of the message are checked apart and the column between them
        // is left open, since the place that fails sits at a different column from one statement
        // to the next.
        EXPECT_TRUE(r.failure.startsWith(QStringLiteral("Run failure in F, line %1, column").arg(c.line)))
            << r.failure.toStdString();
        // The number in the message is the bound set above, so this also proves that the lowered
        // value was the one in force. Change both together.
        EXPECT_TRUE(r.failure.endsWith(QStringLiteral("Out of memory: a string longer than 4096 characters")))
            << r.failure.toStdString();
    }
    // Must run after the last row. Left at 4096, the bound would make any later test in the same
    // process that builds a longer string fail for no visible reason.
    script::SetMaxStringLength(saved);
}

// Round and Trunc, which the form computes itself: ties to even and toward zero, of
// Extended, Double and Integer arguments and of a Variant (through the routine), and their
// failures, the same on the tree and in the form.
TEST(SlotForm, round_and_trunc_give_what_the_routines_give) {
    // The rows pair the two routines on the same number, because they part only in certain places.
    // A tie goes to the even neighbour in Round, so 2.5 gives 2 but 3.5 gives 4, and -2.5 gives
    // -2; Trunc just drops the fraction, so -2.7 gives -3 from Round and -2 from Trunc.
    const struct {
        const char* body;  ///< statements of F, whose Result is a String
        // For a failing row this is the tail of the message, starting with the line, so the
        // program name is left open. Two kinds of failure are told apart: 3000000000.5 rounds to a
        // whole number beyond 2147483647 and gives a range check error, while 1.0E30 is too large
        // even for 64 bits and gives an invalid operation. -2147483648.4 rounds to the lowest
        // Integer and still succeeds.
        const char* expected;  ///< the value's text, or the end of the failure
        // Needed because the expected field holds a value in one row and a message in another, and
        // its wording alone does not say which.
        bool fails;
    } cases[] = {
        {"X := 2.5; Result := IntToStr(Round(X)) + ' ' + IntToStr(Trunc(X));", "2 2", false},
        {"X := 3.5; Result := IntToStr(Round(X)) + ' ' + IntToStr(Trunc(X));", "4 3", false},
        {"X := 0 - 2.5; Result := IntToStr(Round(X)) + ' ' + IntToStr(Trunc(X));", "-2 -2", false},
        {"X := 0 - 2.7; Result := IntToStr(Round(X)) + ' ' + IntToStr(Trunc(X));", "-3 -2", false},
        {"D := 7.75; N := Round(D) * 10 + Trunc(D * 2); Result := IntToStr(N);", "95", false},
        {"N := 41; Result := IntToStr(Round(N) + Trunc(N + 1));", "83", false},
        {"V := '7.9'; Result := IntToStr(Trunc(V)) + ' ' + IntToStr(Round(V));", "7 8", false},
        {"X := 3000000000.5; N := Round(X);", "line 9, column 27: Range check error", true},
        {"X := 1.0E30; N := Trunc(X) + 1;", "line 9, column 21: Invalid floating point operation", true},
        {"X := 0 - 2147483648.4; Result := IntToStr(Round(X));", "-2147483648", false},
    };
    // Each body stands in for a whole statement list, so a row can use several variables at once.
    // With D = 7.75, Round gives 8 and Trunc of 15.5 gives 15, so 8 * 10 + 15 is the 95 stated in
    // its row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Result is set to an empty string first, so a body that assigns only N still returns a
        // defined text. In such rows a run that wrongly succeeded would print nothing, which is
        // why the outcome is checked as well.
        const QString module =
            QStringLiteral("//@ global\nfunction F: String;\nvar\n  X: Extended;\n  D: Double;\n  N: Integer;\n"
                           "  V: Variant;\nbegin\n  Result := '';\n  %1\nend;\n"
                           "//@ global\nfunction Main: String;\nbegin\n  Result := F;\nend;\n")
                .arg(QString::fromLatin1(c.body));
        const script::RunResult r = slottest::runBothWays(module, true);
        if (c.fails) {
            EXPECT_EQ(r.outcome, script::Outcome::Failed);
            // Matched at the end only. This still fixes line, column and cause, since they all
            // stand in the last part of the message.
            EXPECT_TRUE(r.failure.endsWith(QString::fromLatin1(c.expected))) << r.failure.toStdString();
        } else {
            EXPECT_EQ(r.outcome, script::Outcome::Done) << r.failure.toStdString();
            // The Variant row holds the text '7.9' and not a number, so its "7 8" shows that the
            // string was converted before it was cut and rounded.
            EXPECT_EQ(r.text, QString::fromLatin1(c.expected));
        }
    }
}

// Operators and assignments far along a line (past what a 16-bit column holds) keep their
// place: a sum beside one, a failure at an operator and at an assignment (the column the
// message names), each beside a covered statement so that the function still takes the form.
TEST(SlotForm, operators_far_along_a_line_keep_their_place) {
    // 70000 is past 65535, the largest value of an unsigned 16-bit number. A column kept in 16
    // bits would wrap, turning 70021 into 4485, and the messages below would name the wrong place.
    // Spaces are used because they move the code along the line without changing what the program
    // means.
    const QString pad(70000, QLatin1Char(' '));
    const struct {
        const char* name;
        QString body;
        // The columns follow from the text in front of the padding. "  Result := Result +" is 20
        // characters, so after 70000 spaces N is at 70021 and div at 70023, the place named for
        // the division. Where the padding opens the line, Result is at 70001. The recursive row
        // gives F(5) = 6, F(4) = 5 + 12 = 17 and F(3) = 4 + 34 = 38.
        const char* expected;  ///< the value, or the failure's text
    } cases[] = {
        {"a sum", QStringLiteral("  Result := N + 1;\n  Result := Result * 3 +") + pad + QStringLiteral("N mod 4;\n"), "15"},
        {"a division by zero", QStringLiteral("  Result := N + 1;\n  Result := Result +") + pad + QStringLiteral("N div (N - 3);\n"),
         "Run failure in F, line 4, column 70023: Division by zero"},
        {"a value outside the Integer range stored", QStringLiteral("  Result := N + 1;\n") + pad + QStringLiteral("Result := N * 1000000000;\n"),
         "Run failure in F, line 4, column 70001: Range check error"},
        // A call far along a line names its own place when the calls go too deep.
        {"a call", QStringLiteral("  Result := N + 1;\n  if N < 5 then Result := Result +") + pad +
                       QStringLiteral("F(N + 1) * 2;\n"),
         "38"},
        {"calls too deep", QStringLiteral("  Result := N;\n  Result := Result +") + pad + QStringLiteral("F(N + 1);\n"),
         "Run failure in F, line 4, column 70021: Too many nested calls (more than 500)"},
    };
    // F is called with 3 in every row, which is what makes N - 3 zero, N * 1000000000 too large
    // for an Integer, and (N + 1) * 3 + N mod 4 equal to 15.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The body goes straight after "begin" and its line break, and must end with a line break
        // itself, or the closing "end" would join its last line.
        const QString text = QStringLiteral("//@ global\nfunction F(N: Integer): Integer;\nbegin\n") + c.body +
                             QStringLiteral("end;\n//@ global\nfunction Main: Integer;\nbegin\n  Result := F(3);\nend;\n");
        const script::RunResult r = slottest::runBothWays(text);
        // The outcome picks which text to compare, so a row needs no flag for failing. A run that
        // ended the wrong way still does not pass, because a plain number never equals a failure
        // message and the comparison is exact in both branches.
        if (r.outcome == script::Outcome::Done)
            EXPECT_EQ(r.text, QString::fromLatin1(c.expected));
        else
            EXPECT_EQ(r.failure, QString::fromLatin1(c.expected));
    }
}

// Looks at compilation alone: nothing is run. A null SlotForm means that the program has no form,
// and comparing runs would not reveal that, since a program left on the node tree still gives the
// right answer.
TEST(SlotForm, is_built_only_for_what_it_covers) {
    // Each function stands for something that could keep a program from getting a form: a Variant
    // result in Half, Single and Currency locals with a call of Sqrt in Quarter, and a case
    // statement in Pick. Plain has none of these and serves as the subject of the recompiling
    // step.
    const QString text = QString::fromLatin1(
        "//@ global\nfunction Half(N: Integer): Variant;\nbegin\n  Result := N / 4;\nend;\n"
        "//@ global\nfunction Quarter(N: Integer): Double;\nvar\n  S: Single;\n  C: Currency;\nbegin\n"
        "  S := N / 4;\n  C := S;\n  Result := C + Sqrt(N);\nend;\n"
        "//@ global\nfunction Pick(N: Integer): Integer;\nbegin\n  case N of\n    1: Result := 10;\n  else\n"
        "    Result := 0;\n  end;\nend;\n"
        "//@ global\nfunction Plain(N: Integer): Integer;\nbegin\n  Result := N + 1;\nend;\n");
    TraCodeModule module;
    script::ReadCodeModuleText(module, text);
    // The module is read before this and compiled here, and the forms are asked for only
    // afterwards. The same order holds below after the source of Plain is replaced.
    module.CompileAll(true);
    // (A Variant result is kept in its node.)
    EXPECT_NE(module.FindGlobalProgram(QStringLiteral("Half"))->SlotForm(), nullptr);
    // (A case statement over an Integer is the form's own.)
    EXPECT_NE(module.FindGlobalProgram(QStringLiteral("Pick"))->SlotForm(), nullptr);
    EXPECT_NE(module.FindGlobalProgram(QStringLiteral("Quarter"))->SlotForm(), nullptr);
    // Kept across the second compile, so the last check asks the same program object whether it
    // has a form again, without looking it up by name a second time.
    TraProgram* plain = module.FindGlobalProgram(QStringLiteral("Plain"));
    // ASSERT and not EXPECT, because the step below is about a form that is replaced. If there
    // were none to begin with, the second check would prove nothing about recompiling.
    ASSERT_NE(plain->SlotForm(), nullptr);
    // A new source drops the form with the tree; the next compile builds it again.
    plain->SetSource(QStringLiteral("function Plain(N: Integer): Integer;\nbegin\n  Result := N + 2;\nend;\n"));
    // Compiles the whole module again, although only Plain changed. Its new source returns N + 2,
    // but the check below asks only that a form exists, not what it computes.
    module.CompileAll(true);
    ASSERT_NE(plain->SlotForm(), nullptr);
}

/// Statements the form once left to the node tree: a member written at an index that has
/// effects or can fail, a method with a var parameter (as a statement and read), a case
/// statement over a Char or a Variant (with Char labels and ranges), assignments to a Char or
/// a Variant kept in its node, and an object variable given a new object. Each program runs
/// with parts on the tree switched off, so F takes a form only when every one of its
/// statements is the form's own, and must end as on the tree. The global list L is made by
/// Main.
TEST(SlotForm, statements_once_left_to_the_tree_run_in_the_form) {
    // Pick is built to expose both how often and in what order it is called: it counts itself in
    // Calls and lets that count change its answer. Pick(7) as the first call gives (49 + 1) mod 3
    // = 2, but as the second call it gives 0. M is declared and never given a list, which the row
    // about a write without an object relies on.
    const char* vars = "//@ var\nprocedure Variables;\nvar\n  L, M: TStringList;\n  Calls: Integer;\nbegin\nend;\n"
                       "//@ global\nfunction Pick(N: Integer): Integer;\nbegin\n  Calls := Calls + 1;\n"
                       "  Result := (N * 7 + Calls) mod 3;\nend;\n";
    // L starts as 'a', 'b', 'c' and Calls as 0 for every row, and F always gets 7, so expected
    // texts can be worked out by hand. Main frees L after F has returned, so a row may change or
    // sort the list but must not free it.
    const char* main = "//@ global\nfunction Main: String;\nbegin\n  L := TStringList.Create;\n  L.Add('a');\n"
                       "  L.Add('b');\n  L.Add('c');\n  Calls := 0;\n  Result := F(7);\n  L.Free;\nend;\n";
    const struct {
        const char* name;
        // Has to be a function named F with an Integer parameter and a String result, since Main
        // calls it that way. The first row shows the order of a write: for I = 1, the source calls
        // Pick(2), giving 15 mod 3 = 0, then the index Pick(1) gives 9 mod 3 = 0, so L[0] becomes
        // 'a1'. With the index first, it would be 2 and the source 1, writing 'b1' to L[2].
        const char* function;  ///< F(N: Integer): String
        // For a failing row this is the entire message, compared exactly, place included. In the
        // row with an index outside the list, Pick(7) is 2 and adding 5 gives the 7 in the
        // message. The row without an object ends in a count of 1: none of the seven writes to M
        // called Pick, only the later write to L did.
        const char* expected;  ///< the result's text, or the failure's
    } cases[] = {
        {"an index calling a function of the module: the source first, then the index",
         "function F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n  for I := 1 to N do\n"
         "    L[Pick(I)] := L[Pick(I + 1)] + IntToStr(I);\n"
         "  Result := L[0] + '|' + L[1] + '|' + L[2] + '|' + IntToStr(Calls);\nend;\n",
         "a1234567|b|c|14"},
        {"no object: the index is not evaluated",
         "function F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n  for I := 1 to N do\n"
         "    M[Pick(I)] := 'x';\n  L[Pick(N) + 0 * Calls] := 'y';\n  Result := L[0] + L[1] + L[2] + IntToStr(Calls);\nend;\n",
         "aby1"},
        {"an index failing names its place",
         "function F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n  I := 0;\n  L[1] := 'q';\n"
         "  L[N div I] := 'z';\n  Result := 'not reached';\nend;\n",
         "Run failure in F, line 7, column 7: Division by zero"},
        {"an index outside the list fails at the write",
         "function F(N: Integer): String;\nbegin\n  L[Pick(N) + 5] := 'z';\n  Result := 'not reached';\nend;\n",
         "Run failure in F, line 3, column 3: List index out of bounds (7)"},
        {"a var parameter: the found place comes back, as a statement and read",
         "function F(N: Integer): String;\nvar\n  I, At: Integer;\n  S: String;\nbegin\n  S := '';\n  At := -5;\n"
         "  L.Sorted := True;\n  for I := 1 to N do\n  begin\n"
         "    if L.Find(Copy('abcz', I mod 4 + 1, 1), At) then S := S + 'y' + IntToStr(At) else S := S + 'n' + IntToStr(At);\n"
         "    L.Find('b', Calls);\n    At := At + Calls * 10;\n  end;\n  Result := S + '|' + IntToStr(At) + '|' + IntToStr(Calls);\nend;\n",
         "y1y2n3y0y1y2n3|13|1"},
        {"a var parameter whose other argument calls a function of the module",
         "function F(N: Integer): String;\nvar\n  At: Integer;\nbegin\n  At := 0;\n  L.Sorted := True;\n"
         "  L.Find(L[Pick(N)], At);\n  Result := IntToStr(At) + '|' + IntToStr(Calls);\nend;\n",
         "2|1"},
        {"a local list made, used with a var parameter and freed",
         "function F(N: Integer): String;\nvar\n  K: TStringList;\n  At: Integer;\nbegin\n  K := TStringList.Create;\n"
         "  K.Add('q');\n  K.Add(IntToStr(N));\n  K.Sorted := True;\n  K.Find('q', At);\n"
         "  Result := K[0] + IntToStr(At) + IntToStr(K.Count);\n  K.Free;\n  K.Free;\nend;\n",
         "712"},
        {"a case statement over a Char: Char labels, ranges, else, nested",
         "function F(N: Integer): String;\nvar\n  I: Integer;\n  C: Char;\n  S: String;\nbegin\n  S := '';\n"
         "  for I := 1 to N * 3 do\n  begin\n    C := Copy('amz0B-', I mod 6 + 1, 1);\n"
         "    case C of\n      'a', '0': S := S + '1';\n      'b'..'m': case C of 'm': S := S + 'M'; else S := S + '2'; end;\n"
         "      'A'..'Z': S := S + 'U';\n    else\n      S := S + '.';\n    end;\n  end;\n  Result := S;\nend;\n",
         "M.1U.1M.1U.1M.1U.1M.1"},
        {"a case statement over a String with Char labels",
         "function F(N: Integer): String;\nvar\n  I: Integer;\n  S, W: String;\nbegin\n  S := '';\n"
         "  for I := 1 to N do\n  begin\n    W := Copy('xa', 1, I mod 3);\n"
         "    case W of\n      'x': S := S + 'X';\n      'a'..'c': S := S + 'A';\n    else\n      S := S + '-';\n    end;\n"
         "  end;\n  Result := S;\nend;\n",
         "XX-XX-X"},
        {"a case statement over a Variant: Integer, Char and range labels",
         "function F(N: Integer): String;\nvar\n  I: Integer;\n  V: Variant;\n  S: String;\nbegin\n  S := '';\n"
         "  for I := 1 to N do\n  begin\n    if I mod 3 = 0 then V := Copy('kz', I mod 2 + 1, 1) else V := I * 2;\n"
         "    case V of\n      'k', 2: S := S + 'a';\n      4, 10: S := S + 'b';\n      8..10, 'z': S := S + 'c';\n"
         "    else\n      S := S + '.';\n    end;\n  end;\n  Result := S;\nend;\n",
         // (As on the tree, a Variant matches Integer labels only: neither a range nor a Char.)
         "ab..b.."},
    };
    // Set before the first module is compiled and kept for all rows. Like the string bound, it is
    // a setting of the engine and not of one run, so it has to be turned on again below.
    script::SetSlotTreePartsEnabled(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parts are joined in a fixed order: the globals with Pick, a "//@ global" mark, the
        // row's function and then Main, whose text brings its own mark. The rows leave that mark
        // out, so F would not be recognised as a separate global without the line added here.
        const QString text = QString::fromLatin1(vars) + QStringLiteral("//@ global\n") + QString::fromLatin1(c.function) +
                             QString::fromLatin1(main);
        const script::RunResult r = slottest::runBothWays(text);
        // Takes the value of a finished run and the message of a failed one, so a single column
        // serves both. A row that ends the wrong way still fails, and the text printed for it is
        // then the one that explains why.
        EXPECT_EQ(r.outcome == script::Outcome::Done ? r.text : r.failure, QString::fromLatin1(c.expected));
    }
    // Puts the setting back for the tests that follow. The loop has no early exit, so this is
    // reached even when rows fail.
    script::SetSlotTreePartsEnabled(true);
}

/// A write whose index runs the same statement again (F calls itself inside the index)
/// writes its own value: the member node keeps the outer write's value across the index
/// (the node tree, which the form no longer runs such a write on, gives "1w": the inner
/// write's value written twice).
TEST(SlotForm, a_write_whose_index_runs_the_statement_again_writes_its_own_value) {
    // F returns 0 at every depth, so all writes go to item 0 and a list with one item is enough.
    // F(3) builds '3w' and then runs F(2) for its index, which does the same with '2w' and F(1).
    // The innermost write comes first, so item 0 becomes '1w', then '2w', then '3w', provided each
    // level still has its own value when its index returns.
    const QString text = QStringLiteral(
        "//@ var\nprocedure Variables;\nvar\n  L: TStringList;\nbegin\nend;\n"
        "//@ global\nfunction F(N: Integer): Integer;\nbegin\n  Result := 0;\n  if N > 0 then\n"
        "    L[F(N - 1)] := IntToStr(N) + 'w';\nend;\n"
        "//@ global\nfunction Main: String;\nbegin\n  L := TStringList.Create;\n  L.Add('x');\n  F(3);\n"
        "  Result := L[0];\n  L.Free;\nend;\n");
    bool used = false;
    // Run once and not through runBothWays, because the two ways differ on this program and
    // comparing them would fail.
    const script::RunResult r = slottest::runMain(text, true, used);
    // Essential here: without it, a program that got no form would be judged by what the node tree
    // gives, and the test would no longer say which way was at work.
    EXPECT_TRUE(used);
    EXPECT_EQ(r.outcome, script::Outcome::Done) << r.failure.toStdString();
    // The last write is the outermost one, so its value is what remains. '1w' would mean that an
    // inner value had replaced the outer one while the index ran.
    EXPECT_EQ(r.text, QStringLiteral("3w"));
}

}  // namespace
