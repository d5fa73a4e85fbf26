// Value parameters written inside their routine: the routine changes its own copy (read back
// after the write, kept apart in each level of a recursion) and the caller's variable keeps
// its value. Each program runs on the node tree (slot forms off) and the normal way, and is
// compiled with Free Pascal, which must print the same. Const parameters are only read: a
// routine writing one (assigned, given to a var parameter, a for loop's variable) is refused
// at the parameter's name, where Free Pascal refuses it.

#include "report/script/program.h"
#include "report/script/tests/random_text.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ValueParameterCase {
    const char* name;
    const char* functions;  ///< the functions, each after a "//@ global" line
    const char* routines;   ///< the programs that must take a slot form (names split by spaces)
    const char* main;       ///< an expression of type String, Main's result
    const char* expected;
};

// Each case's functions have names of their own: Free Pascal compiles them all in one program.
const ValueParameterCase kValueParameterCases[] = {
    {"an Integer parameter written twice and read back; the caller's variable unchanged",
     "//@ global\nfunction IncTwice(N: Integer): Integer;\nbegin\n  N := N + 1;\n  N := N * 2;\n  Result := N;\nend;\n"
     "//@ global\nfunction CallInc(N: Integer): String;\nvar\n  X: Integer;\nbegin\n  X := N;\n"
     "  Result := IntToStr(IncTwice(X)) + ',' + IntToStr(X) + ',' + IntToStr(IncTwice(X + 1)) + ',' + IntToStr(X);\nend;\n",
     "IncTwice CallInc", "CallInc(5)", "12,5,14,5"},
    {"an Integer parameter as the variable of a while loop",
     "//@ global\nfunction DigitSum(N: Integer): Integer;\nbegin\n  Result := 0;\n  while N > 0 do\n  begin\n"
     "    Result := Result + N mod 10;\n    N := N div 10;\n  end;\nend;\n",
     "DigitSum", "IntToStr(DigitSum(12345)) + ',' + IntToStr(DigitSum(9))", "15,9"},
    {"a Double parameter written and read back",
     "//@ global\nfunction Halve(X: Double): Double;\nbegin\n  X := X / 2;\n  X := X + 0.25;\n  Result := X * 10;\nend;\n"
     "//@ global\nfunction CallHalve(N: Integer): String;\nvar\n  Y: Double;\nbegin\n  Y := N + 0.5;\n"
     "  Result := FloatToStr(Halve(Y)) + ',' + FloatToStr(Y);\nend;\n",
     "Halve CallHalve", "CallHalve(3)", "20,3.5"},
    {"a String parameter appended to and changed",
     "//@ global\nfunction Shout(S: String): String;\nbegin\n  S := S + '!';\n  S := UpperCase(S);\n"
     "  Result := S + S;\nend;\n"
     "//@ global\nfunction CallShout(N: Integer): String;\nvar\n  T: String;\nbegin\n  T := 'ab' + IntToStr(N);\n"
     "  Result := Shout(T) + ',' + T + ',' + Shout('q');\nend;\n",
     "Shout CallShout", "CallShout(1)", "AB1!AB1!,ab1,Q!Q!"},
    {"a Char parameter written from both arms of an if",
     "//@ global\nfunction NextChar(C: Char): String;\nbegin\n  if C < 'm' then\n    C := 'x'\n  else\n    C := 'b';\n"
     "  Result := C;\nend;\n"
     "//@ global\nfunction CallNext(N: Integer): String;\nvar\n  C: Char;\nbegin\n  C := 'a';\n"
     "  Result := NextChar(C) + NextChar('q') + ',' + C;\nend;\n",
     "NextChar CallNext", "CallNext(1)", "xb,a"},
    {"a Variant parameter written and read back",
     "//@ global\nfunction Bump(V: Variant): Integer;\nbegin\n  V := V + 1;\n  V := V * 3;\n  Result := V;\nend;\n"
     "//@ global\nfunction CallBump(N: Integer): String;\nvar\n  V: Variant;\n  K: Integer;\nbegin\n  V := N;\n"
     "  K := Bump(V);\n  Result := IntToStr(K) + ',';\n  K := V;\n  Result := Result + IntToStr(K);\nend;\n",
     "Bump", "CallBump(2)", "9,2"},
    {"a date parameter moved on and shown after each move",
     "//@ global\nfunction Later(D: TDateTime; K: Integer): String;\nbegin\n  D := D + K;\n"
     "  Result := FormatDateTime('yyyymmdd', D);\n  D := D + 1;\n  Result := Result + FormatDateTime('yyyymmdd', D);\nend;\n"
     "//@ global\nfunction CallLater(N: Integer): String;\nvar\n  A: TDateTime;\nbegin\n  A := EncodeDate(2024, 2, 27);\n"
     "  Result := Later(A, N) + ',' + FormatDateTime('yyyymmdd', A);\nend;\n",
     "Later CallLater", "CallLater(1)", "2024022820240229,20240227"},
    {"a parameter written before a recursive call and read after it",
     "//@ global\nfunction CountDown(N: Integer): String;\nvar\n  K: Integer;\nbegin\n  K := N;\n  N := N - 1;\n"
     "  if N >= 0 then\n    Result := CountDown(N) + IntToStr(N) + IntToStr(K)\n  else\n    Result := '';\nend;\n",
     "CountDown", "CountDown(3)", "011223"},
    {"a String parameter written in each level of a recursion",
     "//@ global\nfunction Wrap(S: String; N: Integer): String;\nbegin\n  S := '(' + S;\n  if N > 0 then\n"
     "    S := S + Wrap(S, N - 1);\n  S := S + ')';\n  Result := S;\nend;\n",
     "Wrap", "Wrap('a', 2)", "(a((a(((a)))"},
    {"a value parameter beside a var one, also given the same variable",
     "//@ global\nprocedure Mix(var A: Integer; B: Integer);\nbegin\n  B := B * 10;\n  A := A + B;\nend;\n"
     "//@ global\nfunction CallMix(N: Integer): String;\nvar\n  X, Y: Integer;\nbegin\n  X := 1;\n  Y := N;\n"
     "  Mix(X, Y);\n  Mix(X, X);\n  Result := IntToStr(X) + ',' + IntToStr(Y);\nend;\n",
     "Mix CallMix", "CallMix(2)", "231,2"},
};

QString moduleOf(const ValueParameterCase& aCase) {
    return QString::fromLatin1(aCase.functions) +
           QStringLiteral("//@ global\nfunction Main: String;\nbegin\n  Result := %1;\nend;\n").arg(QString::fromLatin1(aCase.main));
}

TEST(ScriptValueParameters, a_routine_writes_its_own_copy_on_the_tree_and_in_the_slot_form) {
    script::SetSlotTreePartsEnabled(false);  // (a routine takes a form only when all of it compiles to one)
    for (const ValueParameterCase& c : kValueParameterCases) {
        SCOPED_TRACE(c.name);
        const QString module = moduleOf(c);
        const script::RunResult r = slottest::runBothWays(module);
        EXPECT_EQ(int(r.outcome), int(script::Outcome::Done)) << r.failure.toStdString();
        EXPECT_EQ(r.text.toStdString(), c.expected);
        for (const QString& routine : QString::fromLatin1(c.routines).split(QLatin1Char(' '))) {
            EXPECT_TRUE(slottest::takesForm(module, routine)) << routine.toStdString();
        }
    }
    script::SetSlotTreePartsEnabled(true);
}

TEST(ScriptValueParameters, free_pascal_prints_the_same) {
    if (slottest::freePascalCompiler().isEmpty())
        GTEST_SKIP() << slottest::kNoFreePascal;
    QString pascal = QStringLiteral("program valueparameters;\n{$mode delphi}{$H+}\nuses SysUtils, Variants;\n\n");
    QString calls, expected;
    for (const ValueParameterCase& c : kValueParameterCases) {
        pascal += QString::fromLatin1(c.functions).remove(QStringLiteral("//@ global\n")) + QLatin1Char('\n');
        calls += QStringLiteral("  writeln(%1);\n").arg(QString::fromLatin1(c.main));
        expected += QString::fromLatin1(c.expected) + QLatin1Char('\n');
    }
    pascal += QStringLiteral("begin\n") + calls + QStringLiteral("end.\n");
    const std::optional<QString> theirs = slottest::freePascalOutput(QStringLiteral("valueparameters"), pascal.toStdString());
    if (!theirs)
        return;
    EXPECT_EQ(*theirs, expected);
}

/// Routines writing their value parameters, drawn from a fixed seed, run here (tree and slot
/// form, parts on the tree switched off: a routine takes its form only when all of it compiles
/// to the form) and by Free Pascal, which must print the same. Drawn: R(N: Integer; X: Double;
/// S: String; C: Char; D: TDateTime): String of three to seven statements of: N set from
/// itself (times three mod 97 plus one, less five, counted up by a for loop over a local), X
/// from itself and N (twice less a half, plus N / 4), S from itself (joined with N's digits,
/// cut by Copy, made upper case and joined), C set in both arms of an if on itself or to a
/// literal, D moved by N days or back a quarter day, the parameters read into Result
/// mid-way, and R called again (L div 2 - 1, L the N it was given: the recursion ends) with X + 1 and the other
/// parameters as they are, its answer joined to Result (once in R at most); R ends by joining all five. A caller
/// F(M) passes R its own variables or expressions of them in a loop over I := 1 to M, then
/// shows the variables, which must not have changed. Left out: Variants (their arithmetic and
/// text follow this language's rules; the table above holds one to Free Pascal), const
/// parameters (refused when written: the const-parameter generator below), and numbers whose
/// text needs more than 15 digits (X stays a sum of quarters).
class ValueParameterProgramMaker : scripttest::RandomText {
public:
    explicit ValueParameterProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    /// R<n> and F<n>.
    std::string programs(const std::string& aSuffix) {
        const std::string r = "R" + aSuffix;
        std::string text = "function " + r +
                           "(N: Integer; X: Double; S: String; C: Char; D: TDateTime): String;\nvar\n  K, L: Integer;\n"
                           "begin\n  Result := '';\n  L := N;\n";
        const int statements = 3 + below(5);
        m_recursed = false;
        for (int k = 0; k < statements; ++k)
            text += "  " + statement(r) + "\n";
        text += "  Result := Result + '|' + IntToStr(N) + '|' + FloatToStr(X) + '|' + S + '|' + C + '|' +\n"
                "    FormatDateTime('yyyymmddhhnn', D);\nend;\n";
        static const char* const kN[] = {"A", "A + I", "I * 7", "A - I * 3"};
        static const char* const kX[] = {"Y", "Y * 2", "I + 0.25"};
        static const char* const kS[] = {"T", "T + 'x'", "IntToStr(I)"};
        static const char* const kC[] = {"E", "'q'", "'c'"};
        static const char* const kD[] = {"G", "G + I", "G - 0.5"};
        text += "//@ global\nfunction F" + aSuffix +
                "(M: Integer): String;\nvar\n  I, A: Integer;\n  Y: Double;\n  T: String;\n  E: Char;\n  G: TDateTime;\n"
                "begin\n  Result := '';\n  A := M * 11;\n  Y := 1.5;\n  T := 'ab';\n  E := 'k';\n"
                "  G := EncodeDate(2024, 2, 27);\n  for I := 1 to M do\n    Result := Result + " + r + "(" +
                pick(kN) + ", " + pick(kX) + ", " + pick(kS) + ", " + pick(kC) + ", " + pick(kD) + ") + ';';\n"
                "  Result := Result + '#' + IntToStr(A) + FloatToStr(Y) + T + E + FormatDateTime('yyyymmddhhnn', G);\n"
                "end;\n";
        return text;
    }

private:
    std::string statement(const std::string& aRoutine) {
        switch (below(13)) {
        case 0:
            return "N := N * 3 mod 97 + 1;";
        case 1:
            return "N := N - 5;";
        case 2:
            return "for K := 1 to 3 do\n    N := N + K;";
        case 3:
            return "X := X * 2 - 0.5;";
        case 4:
            return "X := X + N / 4;";
        case 5:
            return "S := S + IntToStr(N);";
        case 6:
            return "S := Copy(S, 2, 5);";
        case 7:
            return "S := UpperCase(S) + 'z';";
        case 8:
            return below(2) ? "if C < 'm' then\n    C := 'x'\n  else\n    C := 'b';" : "C := 'p';";
        case 9:
            return "D := D + N;";
        case 10:
            return "D := D - 0.25;";
        case 11:
            return "Result := Result + IntToStr(N) + S + C + FloatToStr(X) + ';';";
        default:
            if (m_recursed)
                return "N := N + 2;";
            m_recursed = true;
            return "if L > 0 then\n    Result := Result + '(' + " + aRoutine + "(L div 2 - 1, X + 1, S, C, D) + ')';";
        }
    }
    bool m_recursed = false;  ///< whether R calls itself already (once at most: the calls stay few)
};

TEST(ScriptValueParameters, random_routines_writing_their_value_parameters_print_what_free_pascal_prints) {
    ValueParameterProgramMaker maker(20261214u);
    constexpr int kPrograms = 40;
    std::string pascal = "program randomvalueparameters;\n{$mode delphi}{$H+}\nuses SysUtils;\n\n";
    std::string calls;
    QString ours;
    script::SetSlotTreePartsEnabled(false);
    for (int n = 0; n < kPrograms; ++n) {
        const std::string suffix = std::to_string(n);
        const std::string programs = maker.programs(suffix);
        const int passes = 1 + n % 4;
        SCOPED_TRACE(programs);
        const QString module = QString::fromStdString("//@ global\n" + programs +
                                                      "//@ global\nfunction Main: String;\nbegin\n  Result := F" +
                                                      suffix + "(" + std::to_string(passes) + ");\nend;\n");
        const script::RunResult r = slottest::runBothWays(module);
        EXPECT_EQ(int(r.outcome), int(script::Outcome::Done)) << r.failure.toStdString();
        EXPECT_TRUE(slottest::takesForm(module, QString::fromStdString("R" + suffix)));
        ours += QString::fromStdString("F" + suffix) + QStringLiteral(": ") + r.text + QLatin1Char('\n');
        QString text = QString::fromStdString(programs);
        pascal += text.remove(QStringLiteral("//@ global\n")).toStdString() + "\n";
        calls += "  writeln('F" + suffix + ": ', F" + suffix + "(" + std::to_string(passes) + "));\n";
    }
    script::SetSlotTreePartsEnabled(true);
    pascal += "begin\n" + calls + "end.\n";
    const std::optional<QString> theirs = slottest::freePascalOutput(QStringLiteral("randomvalueparameters"), pascal);
    if (!theirs)
        return;
    EXPECT_EQ(*theirs, ours);
}

}  // namespace

// ---- const parameters ----------------------------------------------------------------------

namespace {


std::unique_ptr<TraProgram> compiled(const std::string& aSource) {
    auto p = std::make_unique<TraProgram>();
    p->SetSource(QString::fromStdString(aSource));
    p->CompileProgram();
    return p;
}

/// "line:column message" of the first syntax error (columns from 1, as Free Pascal counts
/// them), or "compiled".
std::string firstError(const TraProgram& aProgram) {
    if (aProgram.SyntaxErrorCount() == 0)
        return "compiled";
    const TraSyntaxError* e = aProgram.SyntaxErrors(0);
    return std::to_string(e->LineNo) + ":" + std::to_string(e->CharPos + 1) + " " + e->Msg.toStdString();
}

/// A place "line:column" in the file Free Pascal compiles, aLinesBefore lines in front of the
/// routine, from firstError's answer.
std::string placeInFile(const std::string& aFirstError, int aLinesBefore) {
    const size_t colon = aFirstError.find(':'), space = aFirstError.find(' ');
    return std::to_string(std::stoi(aFirstError) + aLinesBefore) + aFirstError.substr(colon, space - colon);
}

/// The places ("line:column") of Free Pascal's refusals to write a const parameter. Free Pascal
/// places an argument's refusal after the name (a var parameter's argument), an assignment's at
/// it: a place one after the name given in aOurs (a one-letter parameter) counts as its start.
std::vector<std::string> freePascalRefusals(const QString& aOutput, const std::vector<std::string>& aOurs) {
    std::vector<std::string> places;
    static const QRegularExpression refusal(
        QStringLiteral("\\((\\d+),(\\d+)\\) Error: Can't assign values to const variable"));
    for (auto it = refusal.globalMatch(aOutput); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const std::string line = m.captured(1).toStdString();
        const int column = m.captured(2).toInt();
        std::string place = line + ":" + std::to_string(column);
        if (std::find(aOurs.begin(), aOurs.end(), place) == aOurs.end())
            place = line + ":" + std::to_string(column - 1);
        places.push_back(place);
    }
    return places;
}

const char* const kHead = "{$mode delphi}{$H+} uses SysUtils, Classes;\n";  // Free Pascal's first line

struct ConstCase {
    const char* name;
    const char* source;
    const char* expected;  ///< firstError's answer
};

const ConstCase kConstCases[] = {
    {"an Integer const parameter assigned",
     "function A1(const N: Integer): String;\nbegin\n  N := N + 1;\n  Result := IntToStr(N);\nend;\n",
     "3:3 Cannot assign to the constant parameter 'N'."},
    {"a String const parameter assigned inside a block",
     "function A2(const S: String; K: Integer): String;\nbegin\n  Result := S;\n  if K > 0 then\n  begin\n"
     "    K := K - 1;\n    S := S + 'x';\n  end;\nend;\n",
     "7:5 Cannot assign to the constant parameter 'S'."},
    {"a const parameter given to a built-in routine's var parameter",
     "function A3(const S: String): String;\nbegin\n  Delete(S, 1, 1);\n  Result := S;\nend;\n",
     "3:10 Cannot assign to the constant parameter 'S'."},
    {"a const parameter as a for loop's variable",
     "function A4(const N: Integer): String;\nbegin\n  Result := '';\n  for N := 1 to 3 do\n    Result := Result + 'a';\nend;\n",
     "4:7 Cannot assign to the constant parameter 'N'."},
    {"a date const parameter assigned",
     "function A5(const C: Char; const D: TDateTime): String;\nbegin\n  Result := C;\n  D := D + 1;\nend;\n",
     "4:3 Cannot assign to the constant parameter 'D'."},
    {"a Char const parameter assigned in a case arm",
     "function A8(const C: Char): String;\nbegin\n  case C of\n    'a'..'m': C := 'b';\n  end;\n  Result := C;\nend;\n",
     "4:15 Cannot assign to the constant parameter 'C'."},
    {"const parameters read, a local written, a value parameter beside them written",
     "function A6(const N: Integer; const S: String; M: Integer): String;\nvar\n  K: Integer;\nbegin\n  K := N * 2;\n"
     "  M := M + K;\n  Result := S + IntToStr(K) + IntToStr(M);\nend;\n",
     "compiled"},
    {"a const parameter given to a method's var parameter",
     "function A9(const N: Integer): String;\nvar\n  L: TStringList;\nbegin\n  L := TStringList.Create;\n"
     "  L.Sorted := True;\n  L.Add('a');\n  if L.Find('a', N) then\n    Result := 'found';\n  L.Free;\nend;\n",
     "8:18 Cannot assign to the constant parameter 'N'."},
    {"a const object parameter's members written (the object is not the parameter)",
     "function A7(const L: TStringList): String;\nbegin\n  L.Add('a');\n  L.Strings[0] := 'b';\n  Result := L.Text;\nend;\n",
     "compiled"},
};


TEST(ScriptConstParameters, a_write_to_a_const_parameter_is_refused_at_its_name_as_free_pascal_refuses_it) {
    std::string pascal = kHead;
    std::vector<std::string> refusedAt;
    int line = 1;
    for (const ConstCase& c : kConstCases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TraProgram> p = compiled(c.source);
        const std::string found = firstError(*p);
        EXPECT_EQ(found, c.expected);
        if (found != "compiled")
            refusedAt.push_back(placeInFile(found, line));
        pascal += c.source;
        line += int(std::count(c.source, c.source + std::strlen(c.source), '\n'));
    }
    pascal += "begin\nend.\n";
    const std::optional<QString> theirs = slottest::freePascalCompileOutput(QStringLiteral("constparameters"), pascal);
    if (!theirs)
        return;
    EXPECT_EQ(freePascalRefusals(*theirs, refusedAt), refusedAt) << theirs->toStdString();
}

/// Routines with const parameters drawn from a fixed seed: R(const N: Integer; const X: Double;
/// const S: String; const C: Char; const D: TDateTime): String of two to six statements reading
/// the parameters (into a local K, a local T and Result; through IntToStr, FloatToStr, Copy,
/// UpperCase, FormatDateTime; in an if on C), called three times from one expression. Every second routine also writes one parameter at
/// a drawn statement: an assignment to any of the five (from itself), S given to Delete's var
/// parameter, or N as a for loop's variable. The routines without a write must compile here
/// and print what Free Pascal prints; those with one must be refused here
/// at the parameter's name, where Free Pascal refuses them. Left out: Variant and object const
/// parameters (the table above has an object one), writes through var parameters of the
/// module's own routines (the table's built-in one takes the same way), and numbers whose
/// text needs more than 15 digits (X is a sum of quarters).
class ConstParameterProgramMaker : scripttest::RandomText {
public:
    explicit ConstParameterProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    /// R<suffix>; aWrites tells whether it writes a parameter.
    std::string routine(const std::string& aSuffix, bool aWrites) {
        std::string text = "function R" + aSuffix +
                           "(const N: Integer; const X: Double; const S: String; const C: Char; const D: TDateTime): "
                           "String;\nvar\n  K: Integer;\n  T: String;\nbegin\n  K := 0;\n  T := '';\n  Result := '';\n";
        const int statements = 2 + below(5);
        const int writeAt = aWrites ? below(statements) : -1;
        for (int k = 0; k < statements; ++k) {
            if (k == writeAt)
                text += "  " + write() + "\n";
            text += "  " + read() + "\n";
        }
        text += "  Result := Result + '|' + IntToStr(K) + '|' + T;\nend;\n";
        return text;
    }

private:
    std::string read() {
        switch (below(7)) {
        case 0:
            return "K := K + N * 3;";
        case 1:
            return "T := T + Copy(S, 1, 2) + C;";
        case 2:
            return "Result := Result + FloatToStr(X * 2 + K) + ';';";
        case 3:
            return "Result := Result + FormatDateTime('yyyymmdd', D + K mod 5) + ';';";
        case 4:
            return "if C < 'm' then\n    T := T + UpperCase(S)\n  else\n    K := K - N;";
        case 5:
            return "Result := Result + IntToStr(Length(S) + N) + ';';";
        default:
            return "T := T + IntToStr(K);";
        }
    }
    std::string write() {
        switch (below(7)) {
        case 0:
            return "N := N + 1;";
        case 1:
            return "X := X * 2;";
        case 2:
            return "S := S + 'q';";
        case 3:
            return "C := 'z';";
        case 4:
            return "D := D + 1;";
        case 5:
            return "Delete(S, 1, 1);";
        default:
            return "for N := 1 to 2 do\n    K := K + 1;";
        }
    }
};

TEST(ScriptConstParameters, random_routines_reading_or_writing_const_parameters_agree_with_free_pascal) {
    ConstParameterProgramMaker maker(20261215u);
    constexpr int kRoutines = 40;
    std::string pascal = kHead, refusedPascal = kHead, calls;
    QString ours;
    std::vector<std::string> refusedAt;
    int refusedLine = 1;
    for (int n = 0; n < kRoutines; ++n) {
        const std::string suffix = std::to_string(n);
        const bool writes = n % 2 == 1;
        const std::string text = maker.routine(suffix, writes);
        SCOPED_TRACE(text);
        const std::unique_ptr<TraProgram> p = compiled(text);
        const std::string found = firstError(*p);
        if (writes) {
            EXPECT_NE(found.find("Cannot assign to the constant parameter"), std::string::npos) << found;
            if (found != "compiled")
                refusedAt.push_back(placeInFile(found, refusedLine));
            refusedPascal += text;
            refusedLine += int(std::count(text.begin(), text.end(), '\n'));
            continue;
        }
        EXPECT_EQ(found, "compiled");
        // Three calls, with arguments of each kind the caller's expressions give.
        std::string call;
        static const char* const kChars[] = {"'f'", "'p'", "'x'"};
        for (int i = 1; i <= 3; ++i)
            call += std::string(i > 1 ? " + " : "") + "R" + suffix + "(" + std::to_string(i * 7) + " - K, K + " +
                    std::to_string(i) + ".25, 'ab' + IntToStr(K + " + std::to_string(i) + "), " + kChars[i - 1] +
                    ", EncodeDate(2024, 2, 26) + " + std::to_string(i) + ")";
        const QString module = QString::fromStdString("//@ global\n" + text +
                                                      "//@ global\nfunction Main: String;\nvar\n  K: Integer;\nbegin\n"
                                                      "  K := 2;\n  Result := " + call + ";\nend;\n");
        const script::RunResult r = slottest::runBothWays(module);
        EXPECT_EQ(int(r.outcome), int(script::Outcome::Done)) << r.failure.toStdString();
        ours += r.text + QLatin1Char('\n');
        pascal += text + "\n";
        calls += "  writeln(" + call + ");\n";
    }
    pascal += "var\n  K: Integer;\nbegin\n  K := 2;\n" + calls + "end.\n";
    refusedPascal += "begin\nend.\n";
    const std::optional<QString> theirs = slottest::freePascalOutput(QStringLiteral("constparameterreads"), pascal);
    if (theirs) {
        EXPECT_EQ(*theirs, ours);
    }
    const std::optional<QString> refusals = slottest::freePascalCompileOutput(QStringLiteral("constparameterwrites"), refusedPascal);
    if (refusals) {
        EXPECT_EQ(freePascalRefusals(*refusals, refusedAt), refusedAt) << refusals->toStdString();
    }
}

}  // namespace
