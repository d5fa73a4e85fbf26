// Dates in the slot form: routines taking or giving a date, date variables and the
// assignment of a date, built in the form (parts on the tree switched off, so F takes a form
// only when all of it is the form's own) and giving what the node tree gives. Every date
// here is encoded from fixed numbers and shown with an explicit format: nothing depends on
// today's date, the time zone or the machine's locale.

#include "report/script/slot_form.h"
#include "report/script/tests/random_text.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace {

const char* kDatesMain = "//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n";

struct DateCase {
    const char* name;
    const char* function;  ///< F(N: Integer): String, N = 3
    const char* expected;  ///< the result's text, empty for a failure, "*" for any end alike both ways
};

const DateCase kDateCases[] = {
    {"a date routine's result straight into a date parameter",
     "function F(N: Integer): String;\nbegin\n  Result := FormatDateTime('yyyymmdd', EncodeDate(2024, 2, 29));\nend;\n",
     "20240229"},
    {"a date variable assigned and read back",
     "function F(N: Integer): String;\nvar\n  D: DateTime;\nbegin\n  D := EncodeDate(2023, 12, 31);\n"
     "  Result := FormatDateTime('yyyy-mm-dd', D);\nend;\n",
     "2023-12-31"},
    {"one date variable into another, of the Date and Time classes",
     "function F(N: Integer): String;\nvar\n  A: DateTime;\n  B: Date;\n  T: Time;\nbegin\n"
     "  A := EncodeDate(1999, 7, 4);\n  B := A;\n  T := EncodeTime(13, 45, 30, 0);\n"
     "  Result := FormatDateTime('yyyymmdd', B) + FormatDateTime('hhnnss', T);\nend;\n",
     "19990704134530"},
    {"DecodeDate writes back into Integer variables",
     "function F(N: Integer): String;\nvar\n  Y, M, D: Integer;\nbegin\n"
     "  DecodeDate(EncodeDate(1999, 7, 4 + N), Y, M, D);\n  Result := IntToStr(Y * 10000 + M * 100 + D);\nend;\n",
     "19990707"},
    {"EncodeTime and DecodeTime through a Time variable",
     "function F(N: Integer): String;\nvar\n  T: Time;\n  H, Mi, S, Ms: Integer;\nbegin\n"
     "  T := EncodeTime(13, 45, 30, 250);\n  DecodeTime(T, H, Mi, S, Ms);\n"
     "  Result := IntToStr(H) + ':' + IntToStr(Mi) + ':' + IntToStr(S) + '.' + IntToStr(Ms);\nend;\n",
     "13:45:30.250"},
    {"DayOfWeek in a loop over the months",
     "function F(N: Integer): String;\nvar\n  D: DateTime;\n  I: Integer;\nbegin\n  Result := '';\n"
     "  for I := 1 to 12 do\n  begin\n    D := EncodeDate(2024, I, 1);\n"
     "    Result := Result + IntToStr(DayOfWeek(D));\n  end;\nend;\n",
     "256247251361"},
    {"a date local in a recursive function keeps each call's value",
     "function F(N: Integer): String;\nvar\n  D: DateTime;\n  S: String;\nbegin\n"
     "  D := EncodeDate(2000 + N, 1, 1);\n  S := '';\n  if N > 0 then\n    S := F(N - 1);\n"
     "  Result := S + FormatDateTime('yy', D);\nend;\n",
     "00010203"},
    {"a date plus and minus a number of days gives a date",
     "function F(N: Integer): String;\nvar\n  A, B: DateTime;\nbegin\n  A := EncodeDate(2024, 2, 28);\n"
     "  B := A + N;\n  B := B - 0.5;\n  Result := FormatDateTime('yyyymmddhhnn', B) + FormatDateTime('yyyymmdd', A + 1);\nend;\n",
     "20240301120020240229"},
    {"the difference of two dates given to a Double",
     "function F(N: Integer): String;\nvar\n  A, B: DateTime;\n  X: Double;\nbegin\n  A := EncodeDate(2024, 2, 28);\n"
     "  B := A + N + 0.25;\n  X := B - A;\n  Result := FloatToStr(X);\nend;\n",
     "3.25"},
    {"dates compared with dates and with a Double (an Extended literal gives no value)",
     "function F(N: Integer): String;\nvar\n  A, B: DateTime;\n  X: Double;\nbegin\n  A := EncodeDate(2024, 2, 28);\n"
     "  B := A + N;\n  X := 45350.0;\n  Result := '';\n  if B > A then\n    Result := Result + 'g';\n  if A + N = B then\n    Result := Result + 'e';\n"
     "  if A <> B then\n    Result := Result + 'n';\n  if B <= A then\n    Result := Result + 'x';\n"
     "  if A > 45350.5 then\n    Result := Result + 'x';\n  if A >= X then\n    Result := Result + 'd';\nend;\n",
     "gend"},
    {"a date given to a number parameter and to a Variant",
     "function F(N: Integer): String;\nvar\n  A: DateTime;\n  V: Variant;\n  X: Double;\nbegin\n"
     "  A := EncodeDate(2024, 2, 28);\n  V := A + N;\n  X := V;\n"
     "  Result := FloatToStr(A) + ' ' + FloatToStr(A + 0.5) + ' ' + FloatToStr(X);\nend;\n",
     "45350 45350.5 45353"},
    {"a date global and a date routine's result in date arithmetic",
     "function F(N: Integer): String;\nbegin\n  GD := EncodeDate(2024, 2, 28) + N;\n  GD := GD + 1;\n"
     "  Result := FormatDateTime('yyyymmdd', GD) + FormatDateTime('yyyymmdd', GD - EncodeDate(2024, 1, 1) + N);\nend;\n",
     "2024030319000305"},
    {"a date compared with an Integer gives no value",
     "function F(N: Integer): String;\nvar\n  A: DateTime;\nbegin\n  A := EncodeDate(2024, 2, 28);\n  Result := 'a';\n"
     "  if A > N then\n    Result := 'b';\nend;\n",
     "*"},
    {"a date held by a Variant joined to a String",
     "function F(N: Integer): String;\nvar\n  A: DateTime;\n  V: Variant;\nbegin\n  A := EncodeDate(2024, 2, 28) + N;\n"
     "  V := A;\n  Result := 'd ' + V;\n  V := A - 1;\n  Result := Result + ' ' + V;\nend;\n",
     "*"},
    {"a date routine re-entered from its second argument keeps its first",
     "function F(N: Integer): String;\nbegin\n  if N <= 0 then\n    Result := 'x'\n  else\n"
     "    Result := FormatDateTime('yyyy' + IntToStr(N), EncodeDate(2000 + Length(F(N - 1)), 1, 1));\nend;\n",
     "20053"},
    {"a date routine's failure names its line and column",
     "function F(N: Integer): String;\nvar\n  D: DateTime;\nbegin\n  D := EncodeDate(2024, 10 + N, 1);\n"
     "  Result := 'not reached';\nend;\n",
     ""},
};

// Variants given to date routines: to the var parameters of DecodeDate and DecodeTime (the
// value's node passed, the formal's node given back, as the tree passes them; the compiler
// refuses a Char there) and to a date parameter (the date class converting the value).
const DateCase kNodeArgumentCases[] = {
    {"DecodeDate into a Variant year and Integer month and day",
     "function F(N: Integer): String;\nvar\n  D: DateTime;\n  V: Variant;\n  M, Dd: Integer;\nbegin\n"
     "  D := EncodeDate(1999, 7, 4 + N);\n  DecodeDate(D, V, M, Dd);\n  Result := IntToStr(V * 10000 + M * 100 + Dd);\nend;\n",
     "19990707"},
    {"DecodeDate into Variants holding texts before the call",
     "function F(N: Integer): String;\nvar\n  Y, M, Dd: Variant;\nbegin\n  Y := 'y';\n  M := 'm';\n  Dd := N;\n"
     "  DecodeDate(EncodeDate(2024, 2, 29), Y, M, Dd);\n  Y := Y + M;\n  Result := IntToStr(Y) + '/' + IntToStr(Dd);\nend;\n",
     "Run failure in F, line 8, column 3: Could not convert variant of type (String) into type (Integer)"},
    {"DecodeDate into Variants holding numbers and Null before the call",
     "function F(N: Integer): String;\nvar\n  Y, M, Dd: Variant;\nbegin\n  Y := 0.5;\n  M := Null;\n  Dd := N;\n"
     "  DecodeDate(EncodeDate(2024, 2, 29), Y, M, Dd);\n  Y := Y + M;\n  Result := IntToStr(Y) + '/' + IntToStr(Dd);\nend;\n",
     "*"},
    {"DecodeTime into Variants",
     "function F(N: Integer): String;\nvar\n  T: Time;\n  H, Mi, S, Ms: Variant;\nbegin\n"
     "  T := EncodeTime(13, 45, 30, 250 + N);\n  DecodeTime(T, H, Mi, S, Ms);\n"
     "  Result := IntToStr(H * 10000000 + Mi * 100000 + S * 1000 + Ms);\nend;\n",
     "134530253"},
    {"DecodeDate in a loop summing into a Variant",
     "function F(N: Integer): String;\nvar\n  V, Total: Variant;\n  M, Dd, I: Integer;\nbegin\n  Total := 0;\n"
     "  for I := 1 to 12 do\n  begin\n    DecodeDate(EncodeDate(2000 + I, I, N), V, M, Dd);\n    Total := Total + V + M + Dd;\n  end;\n"
     "  Result := IntToStr(Total);\nend;\n",
     "24192"},
    {"a Variant holding a date given to date parameters",
     "function F(N: Integer): String;\nvar\n  V: Variant;\nbegin\n  V := EncodeDate(2024, 2, 28);\n"
     "  Result := FormatDateTime('yyyymmdd', V) + ' ' + IntToStr(DayOfWeek(V + N)) + ' ' +\n"
     "    FormatDateTime('yyyymmdd', V + N);\nend;\n",
     "20240228 7 20240302"},
    {"a Variant holding a Double and one holding a text given to a date parameter",
     "function F(N: Integer): String;\nvar\n  V, W: Variant;\nbegin\n  V := 45350.5;\n  W := 'not a date';\n"
     "  Result := FormatDateTime('yyyymmddhhnn', V);\n  Result := Result + FormatDateTime('yyyy', W);\nend;\n",
     "*"},
    {"a Double, an Integer and an Extended given to a date parameter",
     "function F(N: Integer): String;\nvar\n  X: Double;\nbegin\n  X := 45350.25;\n"
     "  Result := FormatDateTime('yyyymmddhhnn', X) + ' ' + FormatDateTime('yyyymmdd', N) + ' ' +\n"
     "    FormatDateTime('yyyymmdd', 45350.0);\nend;\n",
     "*"},
};

TEST(SlotDates, chars_and_variants_given_to_date_routines_take_the_form_and_run_as_on_the_tree) {
    script::SetSlotTreePartsEnabled(false);
    for (const DateCase& c : kNodeArgumentCases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("//@ global\n") + QString::fromLatin1(c.function) + QString::fromLatin1(kDatesMain);
        const script::RunResult r = slottest::runBothWays(text);
        EXPECT_TRUE(slottest::takesForm(text, QStringLiteral("F")));
        if (std::string(c.expected) == "*")
            EXPECT_FALSE(r.outcome == script::Outcome::Done && r.text.isEmpty());
        else
            EXPECT_EQ(r.outcome == script::Outcome::Failed ? r.failure : r.text, QString::fromLatin1(c.expected));
    }
    script::SetSlotTreePartsEnabled(true);
}

// A date global of the module.
const char* kDatesVariables = "//@ var\nprocedure Variables;\nvar\n  GD: DateTime;\nbegin\nend;\n";

QString datesModule(const char* aFunction) {
    return QString::fromLatin1(kDatesVariables) + QStringLiteral("//@ global\n") + QString::fromLatin1(aFunction) + QString::fromLatin1(kDatesMain);
}

TEST(SlotDates, date_programs_run_in_the_form_as_on_the_tree) {
    script::SetSlotTreePartsEnabled(false);
    for (const DateCase& c : kDateCases) {
        SCOPED_TRACE(c.name);
        const script::RunResult r = slottest::runBothWays(datesModule(c.function));
        if (std::string(c.expected) == "*") {
            EXPECT_FALSE(r.outcome == script::Outcome::Done && r.text.isEmpty());
        } else if (*c.expected) {
            EXPECT_EQ(r.outcome, script::Outcome::Done) << r.failure.toStdString();
            EXPECT_EQ(r.text, QString::fromLatin1(c.expected));
        } else {
            EXPECT_EQ(r.outcome, script::Outcome::Failed);
            EXPECT_TRUE(r.failure.contains(QStringLiteral("line 5, column"))) << r.failure.toStdString();
        }
    }
    script::SetSlotTreePartsEnabled(true);
}

/// Routines of the module with date parameters, each run with slot forms off and on (parts
/// on the tree switched off) and holding a form of its own: the date in the frame as its day
/// number, read as a date.
struct DateParameterCase {
    const char* name;
    const char* programs;  ///< the routine (named in `routine`), then F(N: Integer): String, N = 3
    const char* routine;   ///< the programs that must hold a form (names split by spaces)
    const char* expected;  ///< the result's text, or the failure
};

const DateParameterCase kDateParameterCases[] = {
    {"a date parameter read by date routines, by its operators and by a Variant",
     "function H(D: DateTime; K: Integer): String;\nvar\n  V: Variant;\n  Y, M, Dd: Integer;\nbegin\n"
     "  DecodeDate(D + K, Y, M, Dd);\n  V := D - 1;\n"
     "  Result := FormatDateTime('yyyymmddhhnn', D) + ' ' + IntToStr(Y * 10000 + M * 100 + Dd) + ' ' +\n"
     "    IntToStr(DayOfWeek(D)) + ' ' + FloatToStr(D - EncodeDate(2024, 1, 1)) + ' ' + FloatToStr(V);\n"
     "  if D > EncodeDate(2024, 2, 1) then\n    Result := Result + ' later';\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nbegin\n"
     "  Result := H(EncodeDate(2024, 2, 28), N) + '|' + H(EncodeDate(2023, 12, 31) + 0.5, 1);\nend;\n",
     "H", "202402280000 20240302 4 58 45349 later|202312311200 20240101 1 -0.5 45290.5"},
    {"date parameters of the Date and Time classes passed on in a recursion",
     "function H(D: Date; T: Time; N: Integer): String;\nbegin\n"
     "  Result := FormatDateTime('yyyymmdd', D) + FormatDateTime('hhnn', T);\n  if N > 0 then\n"
     "    Result := Result + ' ' + H(D + 7, T + 0.125, N - 1);\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nbegin\n"
     "  Result := H(EncodeDate(2024, 2, 20), EncodeTime(9, 30, 0, 0), N);\nend;\n",
     "H F", "202402200930 202402271230 202403051530 202403121830"},
    {"a value parameter takes a date into the routine's own copy; a var one takes a date, not an Integer or an Extended",
     "procedure P(var D: DateTime; E: DateTime);\nbegin\n  E := E + 1;\n  D := E + 2;\n  D := D + 0.5;\n"
     "  D := 7;\n  D := 45000.5 + 0;\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  A: DateTime;\nbegin\n  A := EncodeDate(2000, 1, 1);\n"
     "  P(A, EncodeDate(2024, 2, 28));\n  Result := FormatDateTime('yyyymmddhhnn', A);\nend;\n",
     "P F", "202403021200"},
    {"a var date parameter takes a Double as its day number",
     "procedure P(var D: DateTime; X: Double);\nbegin\n  D := X;\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  A: DateTime;\n  X: Double;\nbegin\n"
     "  A := EncodeDate(2000, 1, 1);\n  X := 45000.25 + N;\n  P(A, X);\n  Result := FormatDateTime('yyyymmddhhnn', A);\nend;\n",
     "P F", "202303180600"},
    {"date parameters and a local date passed on to var date parameters",
     "procedure P(var D: DateTime);\nbegin\n  D := D + 1;\nend;\n"
     "//@ global\nfunction H(A: DateTime; var B: DateTime): String;\nbegin\n  P(A);\n  P(B);\n  P(B);\n"
     "  Result := FormatDateTime('yyyymmdd', A) + FormatDateTime('yyyymmdd', B);\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  E: DateTime;\nbegin\n  E := EncodeDate(2024, 2, 27);\n"
     "  Result := H(EncodeDate(2024, 1, 1) + N, E) + ' ' + FormatDateTime('yyyymmdd', E);\n  P(E);\n"
     "  Result := Result + ' ' + FormatDateTime('yyyymmdd', E);\nend;\n",
     "P H F", "2024010520240229 20240227 20240301"},  // (the right operand runs first)
    {"a Double given to a date parameter is its day number",
     "function H(D: DateTime): String;\nbegin\n  Result := FormatDateTime('yyyymmddhhnn', D);\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  X: Double;\nbegin\n  X := 45000.75;\n"
     "  Result := H(X);\n  X := X + N * 0.5;\n  Result := Result + ' ' + H(X);\nend;\n",
     "H", "202303151800 202303170600"},
    {"a failure inside a routine with a date parameter names its place there",
     "function H(D: DateTime; M: Integer): String;\nvar\n  Y, Mo, Dd: Integer;\nbegin\n  DecodeDate(D, Y, Mo, Dd);\n"
     "  Result := FormatDateTime('yyyymmdd', EncodeDate(Y, Mo + M, Dd));\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nbegin\n  Result := H(EncodeDate(2024, 2, 28), 8 + N);\nend;\n",
     "H", "Run failure in H, line 6, column 40: Month out of range: 13"},
    {"a routine giving a date: into a date local, a date parameter, date arithmetic and a Variant",
     "function Next(D: DateTime; K: Integer): DateTime;\nbegin\n  Result := D + K;\n  if DayOfWeek(Result) = 1 then\n"
     "    Result := Result + 1;\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  E: DateTime;\n  V: Variant;\nbegin\n"
     "  E := Next(EncodeDate(2024, 2, 28), N);\n  V := Next(E, 1) - E;\n"
     "  Result := FormatDateTime('yyyymmdd', E) + ' ' + FormatDateTime('yyyymmdd', Next(E, 2)) + ' ' + FloatToStr(V) +\n"
     "    ' ' + FormatDateTime('yyyymmddhhnn', Next(E, 1) + 0.5);\n  if Next(E, 0) > E then\n    Result := Result + ' later';\n"
     "end;\n",
     "Next F", "20240302 20240304 2 202403041200"},
    {"a recursive routine giving a date keeps each call's Result",
     "function Mid(A: DateTime; N: Integer): DateTime;\nvar\n  E: DateTime;\nbegin\n  Result := A + N;\n"
     "  if N > 0 then\n  begin\n    E := Mid(A + 10, N - 1);\n    Result := Result + DayOfWeek(E);\n  end;\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nbegin\n"
     "  Result := FormatDateTime('yyyymmdd', Mid(EncodeDate(2024, 2, 28), N));\nend;\n",
     "Mid F", "20240307"},
    {"a routine giving a date called as a statement of its own",
     "function Bump(var K: Integer): DateTime;\nbegin\n  K := K + 1;\n  Result := EncodeDate(2024, 1, K);\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  K: Integer;\nbegin\n  K := 0;\n  Bump(K);\n  Bump(K);\n"
     "  Result := IntToStr(K) + FormatDateTime('yyyymmdd', Bump(K));\nend;\n",
     "Bump F", "320240103"},
    {"a Double, a Char from a function of literals and a date shifted by a number of days passed on",
     "function Grade(N: Integer): Char;\nbegin\n  if N mod 4 = 0 then\n    Result := 'a'\n  else if N mod 4 = 1 then\n"
     "    Result := ''\n  else if N mod 4 = 2 then\n    Result := 'zq'\n  else\n    Result := 'n';\nend;\n"
     "//@ global\nfunction Weigh(X: Double; C: Char; D: DateTime): Double;\nbegin\n  Result := X * 0.5;\n"
     "  if C > 'm' then\n    Result := Result + DayOfWeek(D) + Frac(D) * 10\n  else if C = 'a' then\n"
     "    Result := Result + 1.0\n  else if C < 'a' then\n    Result := Result - 100;\n  C := 'b';\n"
     "  if C <> 'b' then\n    Result := 0;\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  I: Integer;\n  X: Double;\n  C: Char;\n  D: DateTime;\n"
     "  E: Date;\n  T: Time;\nbegin\n  X := 0.0;\n  D := EncodeDate(2024, 3, 1);\n  E := EncodeDate(2024, 2, 28);\n"
     "  T := EncodeTime(10, 0, 0, 0);\n  Result := '';\n  for I := 1 to N + 3 do\n  begin\n    C := Grade(I);\n"
     "    X := Weigh(X, C, D + I mod 7);\n    X := Weigh(X, C, E - I * 0.5);\n    X := Weigh(X, C, T + I * 100000);\n"
     "    X := Weigh(X, Grade(I + 1), D - -I);\n    X := Weigh(X, C, D + Frac(X));\n"
     "    if C > '' then\n      Result := Result + C\n    else\n      Result := Result + '0';\n"
     "  end;\n  Result := Result + ' ' + FloatToStr(X);\nend;\n",
     "Grade Weigh F", "0zna0z 6.05043657665376"},  // (as Free Pascal prints it, '' there #0)
    {"date parameters and locals stepped by days and compared with each other in a loop",
     "function H(D: DateTime; Last: Date): String;\nvar\n  E: DateTime;\n  K: Integer;\nbegin\n  K := 0;\n  E := D;\n"
     "  while E < Last do\n  begin\n    E := E + 1;\n    D := D + 0.5;\n    if D >= E then\n      K := K + 100;\n"
     "    if E = Last then\n      K := K + 10;\n    if Last <> D then\n      K := K + 1;\n    D := D - -0.25;\n  end;\n"
     "  Result := IntToStr(K) + ' ' + FormatDateTime('yyyymmddhhnn', D) + ' ' + FormatDateTime('yyyymmdd', E);\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nbegin\n"
     "  Result := H(EncodeDate(2024, 2, 26), EncodeDate(2024, 3, 2)) + '|' + H(EncodeDate(2024, 3, 2) + N, EncodeDate(2024, 3, 1));\n"
     "end;\n",
     "H", "15 202402291800 20240302|0 202403050000 20240305"},
    {"date locals stepped by Integer and Extended days in a loop, wrapped when past the last",
     "function F(N: Integer): String;\nvar\n  D, Last: DateTime;\n  I, T: Integer;\nbegin\n"
     "  D := EncodeDate(2024, 1, 1);\n  Last := EncodeDate(2024, 1, 10);\n  T := 0;\n  for I := 1 to 30 + N do\n  begin\n"
     "    D := D + 1;\n    if D > Last then\n    begin\n      D := D - 9.5;\n      T := T + 1;\n    end;\n  end;\n"
     "  Result := IntToStr(T) + ' ' + FormatDateTime('yyyymmddhhnn', D) + ' ' + FloatToStr(D - Last);\nend;\n",
     "F", "3 202401051200 -4.5"},
    {"a routine giving a Date and one giving a Time, their Results read back",
     "function Day(Y: Integer): Date;\nbegin\n  Result := EncodeDate(Y, 3, 1);\n  Result := Result - 1;\nend;\n"
     "//@ global\nfunction At(H: Integer): Time;\nbegin\n  Result := EncodeTime(H, 30, 0, 0);\n"
     "  if Result > EncodeTime(12, 0, 0, 0) then\n    Result := Result - 0.5;\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nbegin\n"
     "  Result := FormatDateTime('yyyymmdd', Day(2024)) + FormatDateTime('yyyymmdd', Day(2023)) + ' ' +\n"
     "    FormatDateTime('hhnn', At(N * 5));\nend;\n",
     "Day At F", "2024022920230228 0330"},
};

TEST(SlotDates, routines_with_date_parameters_take_a_form_and_run_as_on_the_tree) {
    script::SetSlotTreePartsEnabled(false);
    for (const DateParameterCase& c : kDateParameterCases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("//@ global\n") + QString::fromLatin1(c.programs) + QString::fromLatin1(kDatesMain);
        const script::RunResult r = slottest::runBothWays(text);
        EXPECT_EQ(r.outcome == script::Outcome::Failed ? r.failure : r.text, QString::fromLatin1(c.expected));
        TraCodeModule module;
        script::ReadCodeModuleText(module, text);
        module.CompileAll(true);
        for (const QString& name : QString::fromLatin1(c.routine).split(QLatin1Char(' '))) {
            TraProgram* routine = module.FindGlobalProgram(name);
            ASSERT_TRUE(routine);
            EXPECT_TRUE(routine->SlotForm()) << name.toStdString();
        }
    }
    script::SetSlotTreePartsEnabled(true);
}

// A program past 32 K characters takes its form while it compiles, each statement's tree
// freed as it is built but for the nodes the form keeps (the date routines' own).
TEST(SlotDates, a_long_program_of_date_calls_built_while_it_compiles) {
    QString body;
    for (int i = 0; i < 500; ++i)
        body += QStringLiteral("  D := EncodeDate(2000 + N + %1, %2, %3);\n  Result := Result + FormatDateTime('yymmdd', D);\n")
                    .arg(i % 20)
                    .arg(1 + i % 12)
                    .arg(1 + i % 28);
    const QString function = QStringLiteral("function F(N: Integer): String;\nvar\n  D: DateTime;\nbegin\n  Result := '';\n") +
                             body + QStringLiteral("end;\n");
    ASSERT_GT(function.size(), 32 * 1024);
    script::SetSlotTreePartsEnabled(false);
    const script::RunResult r =
        slottest::runBothWays(QStringLiteral("//@ global\n") + function + QString::fromLatin1(kDatesMain));
    script::SetSlotTreePartsEnabled(true);
    ASSERT_EQ(r.outcome, script::Outcome::Done) << r.failure.toStdString();
    EXPECT_EQ(r.text.size(), 500 * 6);
    EXPECT_TRUE(r.text.startsWith(QStringLiteral("030101040202050303")));
}

// The same with a date parameter: its reads built as each statement compiles.
TEST(SlotDates, a_long_routine_with_a_date_parameter_built_while_it_compiles) {
    QString body;
    for (int i = 0; i < 500; ++i)
        body += QStringLiteral("  E := D + %1;\n  Result := Result + FormatDateTime('yymmdd', E) + IntToStr(DayOfWeek(D + N));\n")
                    .arg(i % 40);
    const QString routine = QStringLiteral("function H(D: DateTime; N: Integer): String;\nvar\n  E: DateTime;\nbegin\n"
                                           "  Result := '';\n") +
                            body + QStringLiteral("end;\n");
    ASSERT_GT(routine.size(), 32 * 1024);
    const QString text = QStringLiteral("//@ global\n") + routine +
                         QStringLiteral("//@ global\nfunction F(N: Integer): String;\nbegin\n"
                                        "  Result := H(EncodeDate(2024, 2, 20), N);\nend;\n") +
                         QString::fromLatin1(kDatesMain);
    script::SetSlotTreePartsEnabled(false);
    const script::RunResult r = slottest::runBothWays(text);
    TraCodeModule module;
    script::ReadCodeModuleText(module, text);
    module.CompileAll(true);
    TraProgram* h = module.FindGlobalProgram(QStringLiteral("H"));
    script::SetSlotTreePartsEnabled(true);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->TreeReleased());  // (built while it compiled: its statements' trees went)
    EXPECT_TRUE(h->SlotForm());
    ASSERT_EQ(r.outcome, script::Outcome::Done) << r.failure.toStdString();
    EXPECT_EQ(r.text.size(), 500 * 7);
    EXPECT_TRUE(r.text.startsWith(QStringLiteral("24022062402216"))) << r.text.left(40).toStdString();
}

// Date arithmetic and comparisons (a date's own operators: a date plus a number of days, a
// date compared only with a date or a Double) beside date calls, with parts on the tree
// allowed: the same results both ways.
TEST(SlotDates, date_operators_on_the_tree_beside_date_calls_in_the_form) {
    const char* function =
        "function F(N: Integer): String;\nvar\n  A, B: DateTime;\nbegin\n  A := EncodeDate(2024, 2, 28);\n"
        "  B := A + N;\n  Result := FormatDateTime('yyyymmdd', B);\n  if B > A then\n"
        "    Result := Result + ' later';\n  if A = EncodeDate(2024, 2, 28) then\n    Result := Result + ' same';\nend;\n";
    const script::RunResult r = slottest::runBothWays(datesModule(function));
    EXPECT_EQ(r.text, QStringLiteral("20240302 later same"));
}

/// Date programs drawn from a fixed seed, run here (tree and slot form, parts on the tree
/// switched off) and by Free Pascal, which must print the same. Drawn: a function F(N) with
/// TDateTime variables D and E and Integer variables, whose loop over I := 1 to N runs three
/// to six statements of: D := EncodeDate(year, month, day) with each part a whole number or
/// (I * k + c) mod m kept in range (years 1900 to 2099, days 1 to 28); E := D; DecodeDate of
/// D or of an EncodeDate call into Y, M, Dd, appended as a number; DayOfWeek of D, E or a
/// call; FormatDateTime of D or E with a format of digits only (yyyymmdd, yymmdd, ddmmyyyy,
/// yyyy, mm); EncodeTime of whole hours, minutes and seconds decoded with DecodeTime, or
/// shown with the format hhnnss; D := D + k and E := E - k (whole days), D > E and D = E,
/// Trunc(D - E). Left out: a date times a number (the clock), fractions of days shown as
/// text (FloatToStr's last digit), formats with separators or names (the locale's), today's
/// date and the clock. Free Pascal's DecodeDate and DecodeTime take Word
/// variables: the Pascal side wraps them in procedures of the same name taking Integers.
class DateProgramMaker : scripttest::RandomText {
public:
    explicit DateProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    std::string function(const std::string& aName) {
        std::string text = "function " + aName +
                           "(N: Integer): String;\nvar\n  D, E: TDateTime;\n  I, Y, M, Dd, H, Mi, S, Ms: Integer;\n"
                           "begin\n  Result := '';\n  D := EncodeDate(2000, 1, 1);\n  E := D;\n"
                           "  for I := 1 to N do\n  begin\n";
        const int statements = 3 + below(4);
        for (int k = 0; k < statements; ++k)
            text += "    " + statement() + "\n";
        return text + "  end;\nend;\n";
    }

private:
    /// A whole number from aLow for aSpan values: a literal, or one drawn from I.
    std::string part(int aLow, int aSpan) {
        if (below(3) == 0)
            return std::to_string(aLow + below(aSpan));
        return std::to_string(aLow) + " + (I * " + std::to_string(1 + below(37)) + " + " + std::to_string(below(50)) +
               ") mod " + std::to_string(aSpan);
    }
    std::string encodeDate() { return "EncodeDate(" + part(1900, 200) + ", " + part(1, 12) + ", " + part(1, 28) + ")"; }
    std::string date() {
        switch (below(3)) {
        case 0:
            return "D";
        case 1:
            return "E";
        default:
            return encodeDate();
        }
    }
    std::string statement() {
        static const char* const kFormats[] = {"yyyymmdd", "yymmdd", "ddmmyyyy", "yyyy", "mm"};
        switch (below(9)) {
        case 7:
            return "D := D + " + std::to_string(below(400)) + ";  E := E - " + std::to_string(below(30)) + ";";
        case 8:
            if (below(2))
                return "if D > E then Result := Result + 'g' else if D = E then Result := Result + 'e';";
            return "Result := Result + IntToStr(Trunc(D - E)) + ' ';";
        case 0:
        case 1:
            return "D := " + encodeDate() + ";";
        case 2:
            return "E := D;";
        case 3:
            return "DecodeDate(" + date() + ", Y, M, Dd);  Result := Result + IntToStr(Y * 10000 + M * 100 + Dd) + ' ';";
        case 4:
            return "Result := Result + IntToStr(DayOfWeek(" + date() + "));";
        case 5:
            return "Result := Result + FormatDateTime('" + std::string(kFormats[below(5)]) + "', " +
                   (below(2) ? "D" : "E") + ") + ' ';";
        default:
            if (below(2))
                return "DecodeTime(EncodeTime(" + part(0, 24) + ", " + part(0, 60) + ", " + part(0, 60) +
                       ", 0), H, Mi, S, Ms);  Result := Result + IntToStr(H * 10000 + Mi * 100 + S) + ' ';";
            return "Result := Result + FormatDateTime('hhnnss', EncodeTime(" + part(0, 24) + ", " + part(0, 60) + ", " +
                   part(0, 60) + ", 0)) + ' ';";
        }
    }
};

TEST(SlotDates, random_date_programs_print_what_free_pascal_prints) {
    DateProgramMaker maker(20261214u);
    constexpr int kPrograms = 40;
    std::string pascal =
        "program dates;\n{$mode objfpc}{$H+}\nuses SysUtils;\n\n"
        "procedure DecodeDate(aDate: TDateTime; var Y, M, D: Integer);\nvar\n  a, b, c: Word;\nbegin\n"
        "  SysUtils.DecodeDate(aDate, a, b, c);\n  Y := a;\n  M := b;\n  D := c;\nend;\n\n"
        "procedure DecodeTime(aTime: TDateTime; var H, Mi, S, Ms: Integer);\nvar\n  a, b, c, d: Word;\nbegin\n"
        "  SysUtils.DecodeTime(aTime, a, b, c, d);\n  H := a;\n  Mi := b;\n  S := c;\n  Ms := d;\nend;\n\n";
    std::string calls;
    QString ours;
    script::SetSlotTreePartsEnabled(false);
    for (int n = 0; n < kPrograms; ++n) {
        const std::string name = "F" + std::to_string(n);
        const std::string function = maker.function(name);
        const int passes = 1 + n % 5;
        SCOPED_TRACE(function);
        const std::string module = "//@ global\n" + function + "//@ global\nfunction Main: String;\nbegin\n  Result := " +
                                   name + "(" + std::to_string(passes) + ");\nend;\n";
        const script::RunResult r = slottest::runBothWays(QString::fromStdString(module));
        EXPECT_EQ(int(r.outcome), int(script::Outcome::Done)) << r.failure.toStdString();
        ours += QString::fromStdString(name) + QStringLiteral(": ") + r.text + QLatin1Char('\n');
        pascal += function + "\n";
        calls += "  writeln('" + name + ": ', " + name + "(" + std::to_string(passes) + "));\n";
    }
    script::SetSlotTreePartsEnabled(true);
    pascal += "begin\n" + calls + "end.\n";
    const std::optional<QString> theirs = slottest::freePascalOutput(QStringLiteral("dates"), pascal);
    if (!theirs)
        return;
    EXPECT_EQ(*theirs, ours);
}

/// Routines with a date parameter drawn from a fixed seed, each called by a function whose
/// loop passes it dates of several shapes, run here (tree and slot form, parts on the tree
/// switched off; the routine must take a form) and by Free Pascal, which must print the same.
/// Drawn: P(A: TDateTime; K: Integer): String of two to five statements over A and K:
/// FormatDateTime with formats of digits only of A, A + K, A - K and A + a quarter day;
/// DecodeDate of A or A + K appended as a number; DayOfWeek(A); A compared with an encoded
/// date; Trunc of A less an encoded date; the call Q(A + K) of a second routine with a date
/// parameter; F(N) passing A as an encoded date, a date variable, a date plus I, a date less
/// a quarter day, a date plus an encoded time; the value parameters written (A moved on by K
/// days, K doubled plus one and A moved back a quarter day), each routine's own copy, the
/// later statements reading what was written. Dates stay within 1950 to 2050. Left out: a
/// date times a number, fractions shown as numbers, today and the clock.
class DateParameterProgramMaker : scripttest::RandomText {
public:
    explicit DateParameterProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    /// Q<n>, P<n> and F<n> (F calls P for I := 1 to N).
    std::vector<std::string> programs(const std::string& aSuffix) {
        std::string q = "function Q" + aSuffix +
                        "(B: TDateTime): String;\nbegin\n  Result := FormatDateTime('yymmdd', B) + IntToStr(DayOfWeek(B));\nend;\n";
        std::string p = "function P" + aSuffix +
                        "(A: TDateTime; K: Integer): String;\nvar\n  Y, M, Dd: Integer;\nbegin\n  Result := '';\n";
        const int statements = 2 + below(4);
        for (int k = 0; k < statements; ++k)
            p += "  " + statement(aSuffix) + "\n";
        p += "end;\n";
        std::string f = "function F" + aSuffix +
                        "(N: Integer): String;\nvar\n  I: Integer;\n  D: TDateTime;\nbegin\n  Result := '';\n"
                        "  D := " + encodeDate() + ";\n  for I := 1 to N do\n  begin\n";
        const int calls = 1 + below(3);
        for (int k = 0; k < calls; ++k)
            f += "    Result := Result + P" + aSuffix + "(" + argument() + ", I) + ';';\n";
        f += "    D := D + " + std::to_string(1 + below(40)) + ";\n  end;\nend;\n";
        return {q, p, f};
    }

private:
    std::string encodeDate() {
        return "EncodeDate(" + std::to_string(1950 + below(100)) + ", " + std::to_string(1 + below(12)) + ", " +
               std::to_string(1 + below(28)) + ")";
    }
    std::string argument() {
        switch (below(5)) {
        case 0:
            return encodeDate();
        case 1:
            return "D";
        case 2:
            return "D + I";
        case 3:
            return "D - 0.25";
        default:
            return "D + EncodeTime(" + std::to_string(below(24)) + ", " + std::to_string(below(60)) + ", 0, 0)";
        }
    }
    std::string statement(const std::string& aSuffix) {
        static const char* const kFormats[] = {"yyyymmdd", "yymmdd", "ddmmyyyy", "yyyymmddhhnn", "hhnn"};
        static const char* const kShifted[] = {"A", "A + K", "A - K", "A + 0.25"};
        switch (below(9)) {
        case 7:
            return "A := A + K;";
        case 8:
            return "K := K * 2 + 1;  A := A - 0.25;";
        case 0:
            return "Result := Result + FormatDateTime('" + std::string(kFormats[below(5)]) + "', " + kShifted[below(4)] +
                   ") + ' ';";
        case 1:
            return std::string("DecodeDate(") + (below(2) ? "A" : "A + K") +
                   ", Y, M, Dd);  Result := Result + IntToStr(Y * 10000 + M * 100 + Dd) + ' ';";
        case 2:
            return "Result := Result + IntToStr(DayOfWeek(A));";
        case 3:
            return "if A > " + encodeDate() + " then Result := Result + 'g' else Result := Result + 'l';";
        case 4:
            return "Result := Result + IntToStr(Trunc(A - " + encodeDate() + ")) + ' ';";
        default:
            return "Result := Result + Q" + aSuffix + "(A + K) + ' ';";
        }
    }
};

TEST(SlotDates, random_routines_with_date_parameters_print_what_free_pascal_prints) {
    DateParameterProgramMaker maker(20261215u);
    constexpr int kPrograms = 30;
    std::string pascal =
        "program dateparameters;\n{$mode objfpc}{$H+}\nuses SysUtils;\n\n"
        "procedure DecodeDate(aDate: TDateTime; var Y, M, D: Integer);\nvar\n  a, b, c: Word;\nbegin\n"
        "  SysUtils.DecodeDate(aDate, a, b, c);\n  Y := a;\n  M := b;\n  D := c;\nend;\n\n";
    std::string calls;
    QString ours;
    script::SetSlotTreePartsEnabled(false);
    for (int n = 0; n < kPrograms; ++n) {
        const std::string suffix = std::to_string(n);
        const std::vector<std::string> programs = maker.programs(suffix);
        const int passes = 1 + n % 4;
        std::string module, text;
        for (const std::string& program : programs) {
            module += "//@ global\n" + program;
            text += program;
        }
        SCOPED_TRACE(text);
        module += "//@ global\nfunction Main: String;\nbegin\n  Result := F" + suffix + "(" + std::to_string(passes) +
                  ");\nend;\n";
        const script::RunResult r = slottest::runBothWays(QString::fromStdString(module));
        EXPECT_EQ(int(r.outcome), int(script::Outcome::Done)) << r.failure.toStdString();
        TraCodeModule check;
        script::ReadCodeModuleText(check, QString::fromStdString(module));
        check.CompileAll(true);
        TraProgram* routine = check.FindGlobalProgram(QString::fromStdString("P" + suffix));
        ASSERT_TRUE(routine);
        EXPECT_TRUE(routine->SlotForm());
        ours += QString::fromStdString("F" + suffix) + QStringLiteral(": ") + r.text + QLatin1Char('\n');
        pascal += text + "\n";
        calls += "  writeln('F" + suffix + ": ', F" + suffix + "(" + std::to_string(passes) + "));\n";
    }
    script::SetSlotTreePartsEnabled(true);
    pascal += "begin\n" + calls + "end.\n";
    const std::optional<QString> theirs = slottest::freePascalOutput(QStringLiteral("dateparameters"), pascal);
    if (!theirs)
        return;
    EXPECT_EQ(*theirs, ours);
}

}  // namespace
