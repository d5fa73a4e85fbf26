// Statements whose operators, assignments and calls lie past column 65,535 (a machine-written
// handler on one very long line): the slot form keeps those places in 16 bits and holds a
// wider one outside the evaluator. Each program runs with slot forms off and on, with parts on
// the tree switched off, so that a program takes a form only when every statement of it
// compiles to the form; both ways must end alike, and a run failure must name the line and
// column of the token marked in the case.

#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace {

// Marks in a case's programs, replaced before they compile:
//   ~  70,000 spaces;
//   %  a statement assigning a String literal of 70,000 characters to P (F declares P);
//   |  spaces up to column 65,535 from 0 (the 16-bit columns' last value) of the line;
//   !  spaces up to column 65,534 from 0 (the last one an evaluator keeps itself);
//   `  the token where the run failure is placed (the mark itself is removed).
struct WideCase {
    const char* name;
    const char* programs;  ///< global programs, F(N: Integer): String among them; Main gives F(0)
    const char* routines;  ///< the programs that must take a form, separated by spaces
    const char* failsIn;   ///< the program whose token is marked with `; null: no failure
    const char* expected;  ///< the failure's cause, or F(0)'s value
};

const WideCase kWideCases[] = {
    {"an Integer div by zero, the statement past the column",
     "function F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n  I := 7;\n~I := I `div N;\n"
     "  Result := IntToStr(I);\nend;\n",
     "F", "F", "Division by zero"},
    {"an Integer div by zero after a long String literal on the same line",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  P: String;\nbegin\n  I := 7;\n  %I := I `mod N;\n"
     "  Result := IntToStr(I);\nend;\n",
     "F", "F", "Division by zero"},
    {"a Double divided by zero in place (X := X / Y)",
     "function F(N: Integer): String;\nvar\n  X, Y: Double;\nbegin\n  X := 1.5;\n  Y := N;\n~X := X `/ Y;\n"
     "  Result := FloatToStr(X);\nend;\n",
     "F", "F", "Division by zero"},
    {"an Extended quotient by zero inside a sum",
     "function F(N: Integer): String;\nvar\n  X: Extended;\n  I: Integer;\nbegin\n  I := N;\n"
     "~X := 2 + 3 `/ I;\n  Result := FloatToStr(X);\nend;\n",
     "F", "F", "Division by zero"},
    {"arithmetic and comparisons that hold, on slots and constants",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  X, Y: Double;\n  S: String;\nbegin\n"
     "~I := N + 5;~X := I * 1.5;~Y := X - I;\n"
     "~if I > 4 then S := 'a' else S := 'b';~if X > Y then S := S + 'c';~if (I - 5) = N then S := S + 'd';\n"
     "~if S <> 'acd' then S := S + '?';\n  Result := S + IntToStr(I) + FloatToStr(Y);\nend;\n",
     "F", nullptr, "acd52.5"},
    {"an assignment inside an if failing as it stores (a Double past an Integer's range)",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  X: Double;\nbegin\n  X := 1e20 + N;\n  if N = 0 then~`I := X;\n"
     "  Result := IntToStr(I);\nend;\n",
     "F", "F", "Invalid floating point operation"},
    {"an assignment at column 65,535 in a loop failing as it stores",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  X: Double;\nbegin\n  X := 3e9 + N;\n  while N = 0 do|`I := X;\n"
     "  Result := IntToStr(I);\nend;\n",
     "F", "F", "Range check error"},
    {"a comparison whose operand fails",
     "function F(N: Integer): String;\nbegin\n  Result := 'x';\n~if (N `div N) > 0 then\n    Result := 'y';\nend;\n",
     "F", "F", "Division by zero"},
    {"a comparison of Doubles whose operand fails, as a loop's condition",
     "function F(N: Integer): String;\nvar\n  X: Double;\nbegin\n  X := 1;\n"
     "  while ~X `/ N < 10 do\n    X := X + 1;\n  Result := FloatToStr(X);\nend;\n",
     "F", "F", "Division by zero"},
    {"a failing call of a program of the module (recursion past the depth)",
     "function R(K: Integer): Integer;\nbegin\n~Result := `R(K + 1) + 1;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nbegin\n  Result := IntToStr(R(N));\nend;\n",
     "R F", "R", "Too many nested calls (more than 500)"},
    {"a failing call of a function of the module giving a Variant",
     "function RV(K: Integer): Variant;\nbegin\n~Result := `RV(K + 1) + 1;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nbegin\n  Result := RV(N);\nend;\n",
     "RV F", "RV", "Too many nested calls (more than 500)"},
    {"calls of functions of the module giving a String and an Integer",
     "function G(K: Integer): String;\nbegin\n  Result := IntToStr(K * 2);\nend;\n//@ global\n"
     "function H(K: Integer): Integer;\nbegin\n  Result := K + 40;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n~I := H(N + 1) + H(2);~Result := G(I) + '.';\nend;\n",
     "G H F", nullptr, "166."},
    {"a procedure of the module called as a statement, failing inside",
     "procedure Q(K: Integer);\nvar\n  I: Integer;\nbegin\n  I := 1 `div K;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nbegin\n  Result := 'a';\n~Q(N);\nend;\n",
     "Q F", "Q", "Division by zero"},
    {"a method of a list failing (an index out of its bounds)",
     "function F(N: Integer): String;\nvar\n  L: TStringList;\nbegin\n  L := TStringList.Create;\n"
     "~L.Add('a');~L.`Delete(N + 3);\n  Result := L.Text;\n  L.Free;\nend;\n",
     "F", "F", "List index out of bounds (3)"},
    {"a method of a list that was never made (nil): nothing runs",
     "function F(N: Integer): String;\nvar\n  L: TStringList;\nbegin\n~L.Add(IntToStr(N div N));\n  Result := 'done';\nend;\n",
     "F", nullptr, "done"},
    {"a line of a list written out of its bounds",
     "function F(N: Integer): String;\nvar\n  L: TStringList;\nbegin\n  L := TStringList.Create;\n"
     "~L.Add('a');~`L[N + 2] := 'b';\n  Result := L.Text;\n  L.Free;\nend;\n",
     "F", "F", "List index out of bounds (2)"},
    {"a property of a list that was never made (nil) written: nothing happens",
     "function F(N: Integer): String;\nvar\n  L: TStringList;\nbegin\n~L.Sorted := N = 0;\n  Result := 'done';\nend;\n",
     "F", nullptr, "done"},
    {"nested operators past the column, the inner one failing",
     "function F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n~I := (N `div N) +~(N div 1);\n"
     "  Result := IntToStr(I);\nend;\n",
     "F", "F", "Division by zero"},
    {"nested operators past the column, the outer one failing",
     "function F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n~I := (N + 1) `div~(N * 1);\n"
     "  Result := IntToStr(I);\nend;\n",
     "F", "F", "Division by zero"},
    {"the inner operator below the column failing, the outer past it",
     "function F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n  I := (N `div N)~+ 1;\n  Result := IntToStr(I);\nend;\n",
     "F", "F", "Division by zero"},
    {"the outer operator below the column failing, the inner past it",
     "function F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n  I := 1 `div~(N * 1);\n  Result := IntToStr(I);\nend;\n",
     "F", "F", "Division by zero"},
    {"the outer operator below the column, the inner past it failing",
     "function F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n  I := (N div 1) +~(N `mod N);\n"
     "  Result := IntToStr(I);\nend;\n",
     "F", "F", "Division by zero"},
    {"an operator at column 65,535 failing",
     "function F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n  I := 5|`div N;\n  Result := IntToStr(I);\nend;\n",
     "F", "F", "Division by zero"},
    {"an operator at column 65,534 failing",
     "function F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n  I := 5!`div N;\n  Result := IntToStr(I);\nend;\n",
     "F", "F", "Division by zero"},
    {"a call at column 65,535 failing",
     "function R(K: Integer): Integer;\nbegin\n  Result :=|`R(K + 1) + 1;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nbegin\n  Result := IntToStr(R(N));\nend;\n",
     "R F", "R", "Too many nested calls (more than 500)"},
    {"loops, a case statement and an if past the column",
     "function F(N: Integer): String;\nvar\n  I, K: Integer;\n  S: String;\nbegin\n  S := '';\n"
     "~for I := 1 to 3 do S := S + IntToStr(I);~K := 0;~while K < 2 do K := K + 1;~repeat K := K - 1 until K < 1;\n"
     "~case K + N of 0: S := S + 'z'; 1: S := S + 'o'; else S := S + 'e'; end;~if S = '123z' then S := S + '.';\n"
     "  Result := S;\nend;\n",
     "F", nullptr, "123z."},
    {"Char, Variant and date values past the column",
     "function F(N: Integer): String;\nvar\n  C: Char;\n  V: Variant;\n  D: TDateTime;\n  S: String;\nbegin\n"
     "~C := 'q';~V := N + 2;~V := V * 3;~D := EncodeDate(2020, 1, 31) + 1;~S := C;\n"
     "~S := S + FormatDateTime('yyyy-mm-dd', D);~if V = 6 then S := S + '/six';\n  Result := S;\nend;\n",
     "F", nullptr, "q2020-02-01/six"},
    {"a Variant holding a String multiplied past the column",
     "function F(N: Integer): String;\nvar\n  V: Variant;\nbegin\n  V := 'ab';\n~V := V `* N;\n  Result := V;\nend;\n",
     "F", "F", "Could not convert variant of type (String) into type (Double)"},
    {"a deep chain of operators crossing the column, an operator past it failing",
     "function F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n  I := 1 + 1 + 1 + 1 + 1~+ N `div N "
     "+ 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1"
     " + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1"
     " + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1;\n"
     "  Result := IntToStr(I);\nend;\n",
     "F", "F", "Division by zero"},
};

const char* const kMain = "//@ global\nfunction Main: String;\nbegin\n  Result := F(0);\nend;\n";

/// A case's programs with the marks replaced; aLine and aColumn (from 1) of the token marked
/// with ` in its program's text, 0 without one.
QString expandMarks(const char* aPrograms, int& aLine, int& aColumn) {
    QString text;
    aLine = aColumn = 0;
    int line = 1, lineStart = 0;
    for (const char* c = aPrograms; *c; ++c) {
        const qsizetype column = text.size() - lineStart;
        switch (*c) {
        case '~':
            text += QString(70000, QLatin1Char(' '));
            break;
        case '%':
            text += QStringLiteral("P := '") + QString(70000, QLatin1Char('x')) + QStringLiteral("'; ");
            break;
        case '|':
            text += QString(std::max<qsizetype>(0, 65535 - column), QLatin1Char(' '));
            break;
        case '!':
            text += QString(std::max<qsizetype>(0, 65534 - column), QLatin1Char(' '));
            break;
        case '`':
            aLine = line;
            aColumn = int(column) + 1;
            break;
        case '\n':
            text += QLatin1Char('\n');
            ++line;
            lineStart = int(text.size());
            break;
        default:
            text += QLatin1Char(*c);
            break;
        }
        // The next program's lines count from its heading, the line after its section line.
        if (*c == '\n' && QByteArray(c + 1).startsWith("//@ global\n"))
            line = 0;
    }
    return text;
}

/// Parts on the tree switched off while it lives.
struct NoTreeParts {
    NoTreeParts() { script::SetSlotTreePartsEnabled(false); }
    ~NoTreeParts() { script::SetSlotTreePartsEnabled(true); }
};

TEST(SlotWideColumns, statements_past_column_65535_compile_and_fail_where_the_tree_places_them) {
    const NoTreeParts noTreeParts;
    for (const WideCase& c : kWideCases) {
        SCOPED_TRACE(c.name);
        int line = 0, column = 0;
        const QString text = QStringLiteral("//@ global\n") + expandMarks(c.programs, line, column) + QString::fromLatin1(kMain);
        const script::RunResult r = slottest::runBothWays(text);
        if (c.failsIn) {
            ASSERT_GT(line, 0);
            EXPECT_EQ(r.outcome, script::Outcome::Failed);
            EXPECT_EQ(r.failure, QStringLiteral("Run failure in %1, line %2, column %3: %4")
                                     .arg(QString::fromLatin1(c.failsIn))
                                     .arg(line)
                                     .arg(column)
                                     .arg(QString::fromLatin1(c.expected)));
        } else {
            EXPECT_EQ(r.outcome, script::Outcome::Done) << r.failure.toStdString();
            EXPECT_EQ(r.text, QString::fromLatin1(c.expected));
        }
        for (const QString& name : QString::fromLatin1(c.routines).split(QLatin1Char(' ')))
            EXPECT_TRUE(slottest::takesForm(text, name)) << name.toStdString();
    }
}

// The compiler keeps places past column 65,535 in full: a syntax error there names its token.
struct WideSyntaxCase {
    const char* source;  ///< a program, the token of its first syntax error marked with `
    const char* message;
};

const WideSyntaxCase kWideSyntaxCases[] = {
    {"procedure P;\nbegin\n~`Frob := 1;\nend;", "Undeclared identifier: 'Frob'."},
    {"procedure Q;\nvar\n  I: Integer;\n  P: String;\nbegin\n  %I := 1 + `);\nend;", nullptr},
    {"procedure P;\nvar\n  I: Integer;\nbegin\n  I := 1|`'open\nend;", "Parser error."},
    {"procedure P;\nvar\n  I: Integer;\nbegin\n  I := 1~`I;\nend;", nullptr},
};

TEST(SlotWideColumns, syntax_errors_past_column_65535_name_their_token) {
    for (const WideSyntaxCase& c : kWideSyntaxCases) {
        int line = 0, column = 0;
        const QString source = expandMarks(c.source, line, column);
        SCOPED_TRACE(QString::fromLatin1(c.source).left(60).toStdString());
        TraProgram program;
        program.SetSource(source);
        program.CompileProgram();
        ASSERT_GT(program.SyntaxErrorCount(), 0);
        const TraSyntaxError* e = program.SyntaxErrors(0);
        EXPECT_EQ(e->LineNo, line);
        EXPECT_EQ(e->CharPos + 1, column);
        if (c.message) {
            EXPECT_EQ(e->Msg, QString::fromLatin1(c.message));
        }
    }
}

}  // namespace
