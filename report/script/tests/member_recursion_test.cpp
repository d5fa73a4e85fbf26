// Recursive programs through the members of a string list: a method whose argument calls a
// program of the module that calls the same method again (L.Add(F(N - 1)), L.Insert(0,
// G(N - 1)), L.Values[F(N - 1)] := ..., L.IndexOf(F(N - 1)), L.Strings[F(N - 1)]). The inner
// call runs through the same member while the outer one holds its arguments: each must keep
// its own. Each program runs on the node tree (slot forms off) and the normal way, with parts
// on the tree switched off (so the recursive program runs in the form whole), and is compiled
// with Free Pascal's TStringList, which must print the same.

#include "report/script/slot_form.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

namespace member_recursion {

struct MemberCase {
    const char* name;
    const char* functions;  ///< the functions, each after a "//@ global" line
    const char* main;       ///< statements run with L a new empty list; the list is printed after
    const char* expected;   ///< the list's lines joined by '|', then ';' and the text Main's statements leave in R
    bool pascal = true;     ///< Free Pascal evaluates the arguments in the same order
};

// Each case's functions have names of their own: Free Pascal compiles them all in one program.
const MemberCase kMemberCases[] = {
    {"Add whose argument adds to the list first",
     "//@ global\nfunction AddDown(N: Integer): Integer;\nbegin\n  if N <= 0 then\n    Result := 0\n  else\n"
     "  begin\n    L.Add(IntToStr(N) + ':' + IntToStr(AddDown(N - 1)));\n    Result := N * 10;\n  end;\nend;\n",
     "R := IntToStr(AddDown(4));", "1:0|2:10|3:20|4:30;40"},
    {"Add's value read in an expression whose argument recurses",
     "//@ global\nfunction AddAt(N: Integer): Integer;\nbegin\n  if N <= 0 then\n    Result := 0\n  else\n"
     "    Result := L.Add('a' + IntToStr(AddAt(N - 1) + N)) * 100 + N;\nend;\n",
     "R := IntToStr(AddAt(4));", "a1|a3|a105|a207;304"},
    {"Insert at 0 whose text recurses",
     "//@ global\nfunction InsDown(N: Integer): String;\nbegin\n  if N <= 0 then\n    Result := 'x'\n  else\n"
     "  begin\n    L.Insert(0, IntToStr(N) + InsDown(N - 1));\n    Result := IntToStr(N);\n  end;\nend;\n",
     "R := InsDown(4);", "43|32|21|1x;4"},
    {"Insert whose index recurses",
     "//@ global\nfunction InsAt(N: Integer): Integer;\nbegin\n  if N <= 0 then\n    Result := 0\n  else\n"
     "  begin\n    L.Insert(InsAt(N - 1), 'n' + IntToStr(N));\n    Result := L.Count - 1;\n  end;\nend;\n",
     "R := IntToStr(InsAt(5));", "n2|n3|n4|n5|n1;4"},
    {"Insert whose both arguments recurse",
     "//@ global\nfunction Both(N: Integer): String;\nbegin\n  if N <= 0 then\n    Result := ''\n  else\n"
     "  begin\n    L.Insert(Length(Both(N - 1)), Both(N - 1) + IntToStr(N));\n    Result := IntToStr(L.Count);\n  end;\nend;\n",
     "R := Both(3);", "1|63|52|1|1|22|1;7", false},  // (Free Pascal passes the second argument first)
    {"a named value written whose name recurses",
     "//@ global\nfunction Named(N: Integer): String;\nbegin\n  if N <= 0 then\n    Result := 'k'\n  else\n"
     "  begin\n    L.Values[Named(N - 1) + IntToStr(N)] := IntToStr(N * N);\n    Result := 'k' + IntToStr(N);\n  end;\nend;\n",
     "R := Named(4);", "k1=1|k12=4|k23=9|k34=16;k4"},
    {"a named value written whose value recurses",
     "//@ global\nfunction Valued(N: Integer): String;\nbegin\n  if N <= 0 then\n    Result := '0'\n  else\n"
     "  begin\n    L.Values['v' + IntToStr(N)] := Valued(N - 1) + '+' + IntToStr(N);\n    Result := IntToStr(N);\n"
     "  end;\nend;\n",
     "R := Valued(4);", "v1=0+1|v2=1+2|v3=2+3|v4=3+4;4"},
    {"an item written whose index recurses",
     "//@ global\nfunction Put(N: Integer): Integer;\nbegin\n  if N <= 0 then\n    Result := 0\n  else\n"
     "  begin\n    L.Add('-');\n    L[Put(N - 1)] := 'p' + IntToStr(N);\n    Result := N;\n  end;\nend;\n",
     "R := IntToStr(Put(4));", "p1|p2|p3|p4;4"},
    {"an item read whose index recurses",
     "//@ global\nfunction Chain(N: Integer): Integer;\nbegin\n  if N <= 0 then\n    Result := 0\n  else\n"
     "    Result := StrToInt(L[Chain(N - 1)]);\nend;\n",
     "L.Add('2'); L.Add('3'); L.Add('1'); L.Add('0'); R := IntToStr(Chain(5));", "2|3|1|0;2"},
    {"IndexOf and a named value read whose arguments recurse",
     "//@ global\nfunction Find(N: Integer): String;\nbegin\n  if N <= 0 then\n    Result := 'a'\n  else\n"
     "    Result := L.Values[Find(N - 1)] + IntToStr(L.IndexOf(Find(N - 1) + '=' + Find(N - 1)));\nend;\n",
     "L.Add('a=b'); L.Add('b-1=c'); L.Add('x=y'); R := Find(2);", "a=b|b-1=c|x=y;c-1"},
    {"Delete and Exchange whose arguments recurse",
     "//@ global\nfunction Shuffle(N: Integer): Integer;\nbegin\n  if N <= 0 then\n    Result := 0\n  else\n"
     "  begin\n    L.Exchange(Shuffle(N - 1), N);\n    L.Delete(Shuffle(N - 2) + 1);\n    L.Add(IntToStr(N));\n"
     "    Result := N - 1;\n  end;\nend;\n",
     "L.Add('a'); L.Add('b'); L.Add('c'); L.Add('d'); L.Add('e'); L.Add('f'); L.Add('g'); L.Add('h');\n"
     "  R := IntToStr(Shuffle(3));",
     "f|b|g|h|1|2|1|3;2"},
    {"two statements of one long program through one shared node, the second run from the first's argument",
     nullptr, "R := IntToStr(Twice(3));", "b3|a4|b2|a2|b1|a2;6", false},  // (Free Pascal passes the text first)
};

/// A program long enough that its form is built while it compiles (its member statements
/// then share their member nodes): the first Insert's argument runs the program again, which
/// runs the second Insert.
QString longProgram() {
    QString text = QStringLiteral("//@ global\nfunction Twice(N: Integer): Integer;\nvar\n  T: Integer;\nbegin\n  T := 0;\n");
    for (int i = 0; i < 2500; ++i)
        text += QStringLiteral("  T := T + %1;\n").arg(i % 7);
    return text + QStringLiteral("  if N <= 0 then\n    Result := T mod 5\n  else\n  begin\n"
                                 "    L.Insert(L.Count div 2, 'a' + IntToStr(Twice(N - 1)));\n"
                                 "    L.Insert(0, 'b' + IntToStr(N));\n    Result := L.Count;\n  end;\nend;\n");
}

QString functionsOf(const MemberCase& c) {
    return c.functions ? QString::fromLatin1(c.functions) : longProgram();
}

QString moduleOf(const MemberCase& c) {
    return QStringLiteral("//@ var\nprocedure Variables;\nvar\n  L: TStringList;\nbegin\nend;\n") + functionsOf(c) +
           QStringLiteral("//@ global\nfunction Main: String;\nvar\n  R: String;\n  I: Integer;\nbegin\n"
                          "  L := TStringList.Create;\n  %1\n  Result := '';\n  for I := 0 to L.Count - 1 do\n"
                          "  begin\n    if I > 0 then\n      Result := Result + '|';\n    Result := Result + L[I];\n"
                          "  end;\n  Result := Result + ';' + R;\n  L.Free;\nend;\n")
               .arg(QString::fromLatin1(c.main));
}

TEST(ScriptMemberRecursion, a_member_call_re_entered_from_its_argument_keeps_its_own_arguments) {
    script::SetSlotTreePartsEnabled(false);
    for (const MemberCase& c : kMemberCases) {
        SCOPED_TRACE(c.name);
        const script::RunResult r = slottest::runBothWays(moduleOf(c));
        // (The recursive program, the first of the case's.)
        const QString functions = functionsOf(c);
        const qsizetype from = functions.indexOf(QStringLiteral("function ")) + 9;
        EXPECT_TRUE(slottest::takesForm(moduleOf(c), functions.mid(from, functions.indexOf(QLatin1Char('('), from) - from)));
        EXPECT_EQ(int(r.outcome), int(script::Outcome::Done)) << r.failure.toStdString();
        EXPECT_EQ(r.text, QString::fromLatin1(c.expected));
    }
    script::SetSlotTreePartsEnabled(true);
}

TEST(ScriptMemberRecursion, free_pascal_prints_the_same) {
    if (slottest::freePascalCompiler().isEmpty())
        GTEST_SKIP() << slottest::kNoFreePascal;
    QString pascal = QStringLiteral("program members;\n{$mode objfpc}{$H+}\nuses SysUtils, Classes;\n\n"
                                    "var\n  L: TStringList;\n  R: String;\n  I: Integer;\n\n");
    QString calls, expected;
    for (const MemberCase& c : kMemberCases) {
        if (!c.pascal)
            continue;
        pascal += functionsOf(c).remove(QStringLiteral("//@ global\n")) + QLatin1Char('\n');
        calls += QStringLiteral("  L := TStringList.Create;\n  R := '';\n  %1\n  for I := 0 to L.Count - 1 do\n"
                                "  begin\n    if I > 0 then\n      write('|');\n    write(L[I]);\n  end;\n"
                                "  writeln(';' + R);\n  L.Free;\n")
                     .arg(QString::fromLatin1(c.main));
        expected += QString::fromLatin1(c.expected) + QLatin1Char('\n');
    }
    pascal += QStringLiteral("begin\n") + calls + QStringLiteral("end.\n");
    const std::optional<QString> theirs = slottest::freePascalOutput(QStringLiteral("members"), pascal.toStdString());
    if (!theirs)
        return;
    EXPECT_EQ(*theirs, expected);
}

}  // namespace member_recursion
