// Long programs and their slot form built while they compile: the tree of a statement the
// form holds whole is freed at once, the others stay; whoever asks for the tree afterwards
// (its text, a run with slot forms off or with parts on the tree off) gets it whole, and
// every result, failure and syntax error is the one the whole tree gives.

#include "report/script/code_module.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"
#include "report/script/tests/known_stack.h"
#include "report/script/tests/random_text.h"
#include "report/script/tests/slot_form_runner.h"
#include "report/script/tree_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

/// The source of a function Main whose body holds aCount statements made by aStatement
/// (from the statement's number), then aTail.
QString longProgram(int aCount, const std::function<QString(int)>& aStatement, const QString& aTail,
                    const QString& aResultType = QStringLiteral("Integer")) {
    QString text = QStringLiteral("function Main: %1;\r\nvar\r\n  Alpha, Bravo, Cocoa, I: Integer;\r\n"
                                  "  Word: String;\r\n  Ratio: Extended;\r\n  Flag: Boolean;\r\nbegin\r\n")
                       .arg(aResultType);
    for (int i = 0; i < aCount; ++i)
        text += QStringLiteral("  ") + aStatement(i) + QStringLiteral("\r\n");
    return text + aTail + QStringLiteral("end;\r\n");
}

std::unique_ptr<TraProgram> compiled(const QString& aSource) {
    auto p = std::make_unique<TraProgram>();
    p->SetSource(aSource);
    p->CompileProgram();
    return p;
}

/// The statements a program holds as nodes now, without compiling it again.
int statementsStanding(const TraProgram& aProgram) {
    return static_cast<const TraRelative&>(aProgram).ChildCount();
}

void expectSameRun(const script::RunResult& aRun, const script::RunResult& aTree) {
    EXPECT_EQ(int(aRun.outcome), int(aTree.outcome));
    EXPECT_EQ(aRun.kind, aTree.kind);
    EXPECT_EQ(aRun.text, aTree.text);
    EXPECT_EQ(aRun.failure, aTree.failure);
}

struct LongCase {
    const char* name;
    std::function<QString(int)> statement;
    const char* tail;
    const char* resultType;
    int kept;  ///< nodes (beyond a few a statement) that the form keeps of the freed trees
    const char* expected;  ///< the result's text, or the failure's
};

const LongCase kLongCases[] = {
    {"assignments and conditions",
     [](int i) {
         return i % 2 ? QStringLiteral("if Cocoa > (Bravo + %1) then Alpha := (Cocoa - Bravo) mod 1000 + %2;")
                            .arg(84 + i % 500)
                            .arg(4 + i % 9)
                      : QStringLiteral("Cocoa := (Alpha * 7 + Cocoa - %1) mod 100000;").arg(597 + i % 1000);
     },
     "  Result := Alpha + Cocoa;\r\n", "Integer", 0, "-96000"},
    {"loops, strings, Extended and Booleans",
     [](int i) {
         switch (i % 6) {
         case 0:
             return QStringLiteral("for I := 1 to 3 do Alpha := (Alpha + I * %1) mod 9973;").arg(i % 17);
         case 1:
             return QStringLiteral("while Bravo < %1 do Bravo := Bravo + 7;").arg(i % 40);
         case 2:
             return QStringLiteral("repeat Bravo := Bravo - 5 until Bravo < %1;").arg(i % 30);
         case 3:
             return QStringLiteral("if Alpha > %1 then Word := 'ab' else Word := Word + 'c%2';").arg(i % 5000).arg(i % 10);
         case 4:
             return QStringLiteral("Ratio := Ratio / 2 + %1 * 0.25;").arg(i % 11);
         default:
             return QStringLiteral("Flag := (Alpha > Bravo) and not Flag or (Word = 'ab');");
         }
     },
     "  if Flag then Result := Word + '!' else Result := Word;\r\n", "String", 0, "ab!"},
    {"case statements and calls of built-in routines go",
     [](int i) {
         if (i % 100 == 7)
             return QStringLiteral("case Alpha mod 3 of 0: Bravo := Bravo + 1; 1: Cocoa := Cocoa + 2; else Alpha := Alpha + 3; end;");
         if (i % 100 == 50)
             return QStringLiteral("Word := IntToStr(Alpha mod %1);").arg(7 + i % 13);
         return QStringLiteral("Alpha := (Alpha * 3 + Bravo - Cocoa + %1) mod 65521;").arg(i % 777);
     },
     "  Result := Alpha + Bravo * 1000 + Cocoa * 1000000 + Length(Word);\r\n", "Integer", 0, "14017879"},
    {"calls of a routine inside its own arguments and beside it keep their arguments apart",
     [](int i) {
         switch (i % 4) {
         case 0:
             return QStringLiteral("Word := Copy(Copy(Word + 'k%1m', 2, 6), Length(Copy(Word, 1, 2)), 5);").arg(i % 10);
         case 1:
             return QStringLiteral("Alpha := (Alpha + Pos('k', Word) * %1 + Length(UpperCase(Word)) + Length(Word)) mod 9973;")
                 .arg(i % 31);
         case 2:
             return QStringLiteral("if Pos(Copy(Word, 2, 1), Copy(Word, 1, 3)) > 0 then Bravo := Bravo + Length(IntToStr(Alpha));");
         default:
             return QStringLiteral("Ratio := Sqrt(Alpha + %1) + Frac(Ratio);").arg(i % 13);
         }
     },
     "  Result := Word + IntToStr(Alpha) + '/' + IntToStr(Bravo);\r\n", "String", 0, "8k2k69940/1942"},
    {"a failure in a freed call of a routine names the call's line and column",
     [](int i) {
         return i == 1200 ? QStringLiteral("Bravo := Bravo + StrToInt(Copy(Word, 1, 1) + 'x');")
                          : QStringLiteral("Word := Copy(IntToStr(Bravo + %1), 1, 3);").arg(i % 97 + 1);
     },
     "  Result := Bravo;\r\n", "Integer", 0,
     "Run failure in Main, line 1208, column 20: '3x' is not a valid integer value"},
    {"a statement nested past the builder's depth runs its deep part on the tree, the others go",
     [](int i) {
         return i == 700 ? QStringLiteral("Alpha := ") + QStringLiteral("1 + (").repeated(600) + QStringLiteral("Alpha") +
                               QString(600, QLatin1Char(')')) + QLatin1Char(';')
                         : QStringLiteral("Alpha := (Alpha * 3 + %1) mod 10007;").arg(i % 613);
     },
     "  Result := Alpha;\r\n", "Integer", 4 * 600, "553"},
    {"a failure in a freed statement names its line and column",
     [](int i) {
         return i == 1500 ? QStringLiteral("Alpha := Alpha div (Bravo - Bravo);")
                          : QStringLiteral("Bravo := (Bravo + %1) mod 1000;").arg(i % 97 + 1);
     },
     "  Result := Alpha;\r\n", "Integer", 0, "Run failure in Main, line 1508, column 18: Division by zero"},
};

/// A long program compiled with its form built as it compiles: no statement's tree left
/// (beyond aKept nodes the form keeps using), the same run as the whole tree's, giving
/// aExpected (the result's text or the failure's), and the whole tree given back when asked.
void expectBuiltAsItCompiles(const QString& aSource, int aKept, const char* aExpected) {
    ASSERT_GE(aSource.size(), 32 * 1024);
    script::SetSlotFormsEnabled(false);
    auto tree = compiled(aSource);
    script::SetSlotFormsEnabled(true);
    ASSERT_TRUE(tree->Compiled());
    const int statements = tree->StatementCount();
    const script::RunResult onTree = script::RunProgram(*tree);

    const std::int64_t before = script::LiveNodeCount();
    auto fast = compiled(aSource);
    ASSERT_TRUE(fast->Compiled());
    EXPECT_TRUE(fast->TreeReleased());
    EXPECT_EQ(statementsStanding(*fast), 0);
    // The whole tree is about ten nodes a statement: what is left is the program's own and
    // the nodes the form keeps using.
    EXPECT_LT(script::LiveNodeCount() - before, statements / 10 + aKept);
    const script::RunResult run = script::RunProgram(*fast);
    expectSameRun(run, onTree);
    EXPECT_EQ(run.outcome == script::Outcome::Failed ? run.failure : run.text, QString::fromUtf8(aExpected));

    // Asked for, the tree is the one compiled whole, and the values the run left stay.
    EXPECT_EQ(script::TreeText(*fast), script::TreeText(*tree));
    EXPECT_FALSE(fast->TreeReleased());
    EXPECT_EQ(fast->StatementCount(), statements);
    expectSameRun(script::RunProgram(*fast), script::RunProgram(*tree));
}

TEST(LongProgram, covered_statements_leave_no_tree_and_the_tree_comes_back_whole) {
    for (const LongCase& c : kLongCases) {
        SCOPED_TRACE(c.name);
        const QString source = longProgram(2000, c.statement, QString::fromUtf8(c.tail), QString::fromUtf8(c.resultType));
        expectBuiltAsItCompiles(source, c.kept, c.expected);
    }
}

TEST(LongProgram, a_form_switched_off_after_the_compile_runs_the_whole_tree) {
    const auto statement = [](int i) {
        // (A statement past column 65,535 takes the form; so does a constructor called as a
        // statement.)
        if (i == 3)
            return QString(70000, QLatin1Char(' ')) + QStringLiteral("Bravo := (Bravo + 7) mod 32749;");
        if (i == 4)
            return QStringLiteral("TStringList.Create;");
        return QStringLiteral("Alpha := (Alpha * 5 + Bravo + %1) mod 32749;").arg(i % 301);
    };
    const QString source = longProgram(1500, statement, QStringLiteral("  Result := Alpha * 100000 + Bravo;\r\n"));
    script::SetSlotFormsEnabled(false);
    auto tree = compiled(source);
    script::SetSlotFormsEnabled(true);
    // Every statement takes the form: with parts on the tree off the program takes it whole.
    script::SetSlotTreePartsEnabled(false);
    const bool formWithoutTreeParts = compiled(source)->SlotForm() != nullptr;
    script::SetSlotTreePartsEnabled(true);
    ASSERT_TRUE(formWithoutTreeParts);
    const script::RunResult onTree = script::RunProgram(*tree);
    ASSERT_EQ(onTree.outcome, script::Outcome::Done) << onTree.failure.toStdString();

    struct Switch {
        const char* name;
        std::function<void(bool)> set;
        bool treeBack;  ///< the whole tree comes back once it is off
    };
    const Switch switches[] = {
        {"slot forms", [](bool on) { script::SetSlotFormsEnabled(on); }, true},
        // (No part of the form runs on the tree: switching those parts off keeps the form.)
        {"parts on the tree", [](bool on) { script::SetSlotTreePartsEnabled(on); }, false},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.name);
        auto fast = compiled(source);
        ASSERT_TRUE(fast->TreeReleased());
        s.set(false);
        const script::RunResult run = script::RunProgram(*fast);
        s.set(true);
        expectSameRun(run, onTree);
        if (s.treeBack) {
            EXPECT_FALSE(fast->TreeReleased());
            EXPECT_EQ(statementsStanding(*fast), tree->StatementCount());
            EXPECT_EQ(fast->SlotForm(), nullptr);
        } else {
            EXPECT_TRUE(fast->TreeReleased());
            EXPECT_NE(fast->SlotForm(), nullptr);
        }
    }
}

TEST(LongProgram, member_writes_and_method_calls_leave_no_tree_and_run_as_on_the_tree) {
    struct WriteCase {
        const char* name;
        std::function<QString(int)> statement;
        const char* expected;  ///< the result's text, or the failure's
    };
    const WriteCase cases[] = {
        {"items written and read, lines exchanged",
         [](int i) {
             switch (i % 4) {
             case 0:
                 return QStringLiteral("L[%1] := Word + IntToStr(Alpha);").arg(i % 3);
             case 1:
                 return QStringLiteral("Alpha := (Alpha * 3 + Length(L[%1])) mod 9973;").arg(i % 3);
             case 2:
                 return QStringLiteral("L.Exchange(%1, %2);").arg(i % 3).arg((i + 1) % 3);
             default:
                 return QStringLiteral("Word := Copy(L[%1] + 'k', 2, 4);").arg(i % 3);
             }
         },
         "8719|hree|hree6228|three"},
        {"lines inserted and deleted, named values written",
         [](int i) {
             switch (i % 3) {
             case 0:
                 return QStringLiteral("L.Insert(%1, Word + 'x'); L.Delete(%2);").arg(i % 3).arg((i + 2) % 4);
             case 1:
                 return QStringLiteral("L.Values['k%1'] := Word + 'v'; Alpha := (Alpha + Length(L.Text)) mod 9973;").arg(i % 5);
             default:
                 return QStringLiteral("Word := Copy(L[1] + L[2], %1, 3);").arg(1 + i % 4);
             }
         },
         "53|nex|exox|onex"},
        {"a freed list: writes and calls do nothing, reads give their last line",
         [](int i) {
             if (i == 1200)
                 return QStringLiteral("L.Free;");
             switch (i % 3) {
             case 0:
                 return QStringLiteral("L[%1] := Word + IntToStr(Alpha mod 100);").arg(i % 3);
             case 1:
                 return QStringLiteral("L.Exchange(0, 1); Word := Copy(L[%1] + 'q', 2, 5);").arg(i % 3);
             default:
                 return QStringLiteral("Alpha := (Alpha * 7 + Length(L[2]) + %1) mod 9973;").arg(i % 50);
             }
         },
         "2662|||"},
        {"an index outside the list fails at the write's place",
         [](int i) {
             if (i == 1500)
                 return QStringLiteral("L[3 + 4] := Word;");
             return QStringLiteral("L[%1] := Word + IntToStr(Alpha); Alpha := Alpha + 1;").arg(i % 3);
         },
         "Run failure in Main, line 1514, column 3: List index out of bounds (7)"},
        {"an index that can fail or reads the list: the source, then the index, as on the tree",
         [](int i) {
             if (i % 2)
                 return QStringLiteral("Alpha := (Alpha * 3 + Length(L[%1]) + %2) mod 9973;").arg(i % 3).arg(i % 7);
             return QStringLiteral("L[(Alpha div %1 + Length(L[%2])) mod 3] := Copy(L[%3] + IntToStr(Alpha mod 10), 2, 6);")
                 .arg(1 + i % 5)
                 .arg(i % 4)
                 .arg((i + 1) % 4);
         },
         "8494|seed|our3|our6"},
        {"an index failing names its place",
         [](int i) {
             if (i == 1300)
                 return QStringLiteral("L[Alpha div (Alpha - Alpha)] := Word;");
             return QStringLiteral("L[(Alpha div 3) mod 3] := Word + IntToStr(Alpha); Alpha := Alpha + 1;");
         },
         "Run failure in Main, line 1314, column 11: Division by zero"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString source = QStringLiteral("function Main: String;\r\nvar\r\n  Alpha, I: Integer;\r\n  Word: String;\r\n"
                                        "  L: TStringList;\r\nbegin\r\n  Alpha := 3;\r\n  Word := 'seed';\r\n"
                                        "  L := TStringList.Create;\r\n  L.Add('one');\r\n  L.Add('two');\r\n  L.Add('three');\r\n"
                                        "  L.Add('four');\r\n");
        for (int i = 0; i < 2000; ++i)
            source += QStringLiteral("  ") + c.statement(i) + QStringLiteral("\r\n");
        source += QStringLiteral("  Result := IntToStr(Alpha) + '|' + Word + '|' + L[0] + '|' + L[1];\r\nend;\r\n");
        // (What the form keeps is the few member nodes it shares.)
        expectBuiltAsItCompiles(source, 0, c.expected);
    }
}

// Writes through casts and members (a list's items through a cast of it, fonts' styles through
// a cast of the list's objects) share one member node for each way and member: the program
// keeps few nodes, runs as on the tree, and a failure inside the shared way (an object past the
// list's end, an item past it) names the failing write's own line and column. Enumerated
// values written alone share one node for each value.
TEST(LongProgram, member_writes_through_casts_and_members_share_their_way_and_fail_at_their_own_place) {
    struct WayCase {
        const char* name;
        std::function<QString(int)> statement;
        const char* expected;  ///< the result's text, or the failure's
    };
    const WayCase cases[] = {
        {"items through a cast, styles through a cast of the objects, read back",
         [](int i) {
             const int j = i / 4;
             switch (i % 4) {
             case 0:
                 return QStringLiteral("TStringList(L).Strings[%1] := Word + IntToStr(Alpha mod 10);").arg(j % 4);
             case 1:
                 return QStringLiteral("TFont(L.Objects[%1]).Bold := Alpha mod %2 = 0;").arg(j % 4).arg(2 + j % 3);
             case 2:
                 return QStringLiteral("TFont(L.Objects[%1]).Italic := (Alpha + %2) mod 3 = 1;").arg((j + 1) % 4).arg(j % 5);
             default:
                 return QStringLiteral("Alpha := (Alpha * 3 + Length(L[%1]) + %2) mod 9973;").arg((j + 2) % 4).arg(j % 7);
             }
         },
         "3672|seed|seed7|seed6B-IB--"},
        {"an object past the list's end fails at its own write's place",
         [](int i) {
             if (i == 1499)
                 return QStringLiteral("L.Delete(3);");
             return QStringLiteral("TFont(L.Objects[%1]).Bold := Alpha > %2; Alpha := Alpha + 1;").arg(i % 4).arg(i % 50);
         },
         "Run failure in Main, line 1518, column 9: List index out of bounds (3)"},
        {"an item past the list's end fails at its own write's place",
         [](int i) {
             return QStringLiteral("TStringList(L).Strings[%1] := Word; Alpha := Alpha + 1;").arg(i == 1600 ? 9 : i % 4);
         },
         "Run failure in Main, line 1615, column 18: List index out of bounds (9)"},
        {"enumerated values written alone, one node each, the variable's value read as each makes it",
         [](int i) {
             static const char* const kTypes[] = {"dtInteger", "dtString", "dtDouble", "dtString", "dtBoolean"};
             if (i % 2 == 0)
                 return QStringLiteral("V.DataType := %1;").arg(QLatin1String(kTypes[(i / 2) % 5]));
             return QStringLiteral("V.Value := Alpha mod %1; Alpha := (Alpha * 3 + Length(V.AsString)) mod 9973;")
                 .arg(2 + i % 7);
         },
         "1626|seed|line0|line3----"},
    };
    for (const WayCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString source = QStringLiteral("function Main: String;\r\nvar\r\n  Alpha, I: Integer;\r\n  Word: String;\r\n"
                                        "  L: TStringList;\r\n  F: TFont;\r\n  V: TppVariable;\r\nbegin\r\n  Alpha := 3;\r\n"
                                        "  Word := 'seed';\r\n  V := TppVariable.Create(nil);\r\n"
                                        "  L := TStringList.Create;\r\n  for I := 0 to 3 do\r\n"
                                        "    L.AddObject('line' + IntToStr(I), TFont.Create);\r\n");
        for (int i = 0; i < 2000; ++i)
            source += QStringLiteral("  ") + c.statement(i) + QStringLiteral("\r\n");
        source += QStringLiteral("  Result := IntToStr(Alpha) + '|' + Word + '|' + L[0] + '|' + L[3];\r\n");
        source += QStringLiteral("  for I := 0 to 3 do\r\n  begin\r\n    F := TFont(L.Objects[I]);\r\n"
                                 "    if F.Bold then Result := Result + 'B';\r\n"
                                 "    if F.Italic then Result := Result + 'I' else Result := Result + '-';\r\n"
                                 "  end;\r\nend;\r\n");
        expectBuiltAsItCompiles(source, 0, c.expected);
    }
}

TEST(LongProgram, char_and_variant_case_statements_and_var_parameters_leave_no_tree) {
    struct Case {
        const char* name;
        std::function<QString(int)> statement;
        int kept;              ///< nodes the form keeps of the freed trees
        const char* expected;  ///< the result's text
    };
    const Case cases[] = {
        {"case statements over a Char, with Char labels and ranges",
         [](int i) {
             switch (i % 3) {
             case 0:
                 return QStringLiteral("C := Copy('abdmz', Alpha mod 5 + 1, 1);");
             case 1:
                 return QStringLiteral("case C of 'a': Alpha := Alpha + 1; 'b'..'d': Alpha := Alpha * 2 mod 9973; "
                                       "'m', 'z': Word := Copy(Word + 'q', 2, 8); else Alpha := Alpha + 7; end;");
             default:
                 return QStringLiteral("Alpha := (Alpha * 5 + %1) mod 9973;").arg(i % 11);
             }
         },
         0, "6734|0|qqqq"},
        {"case statements over a Variant",
         [](int i) {
             switch (i % 3) {
             case 0:
                 return QStringLiteral("V := Alpha mod 7;");
             case 1:
                 return QStringLiteral("case V of 0, 1: Alpha := Alpha + 3; 2..4: Alpha := Alpha + 1; "
                                       "5: Word := Copy(Word + 'v', 2, 6); else Alpha := Alpha * 2 mod 9973; end;");
             default:
                 return QStringLiteral("Alpha := (Alpha * 5 + %1) mod 9973;").arg(i % 11);
             }
         },
         0, "4563|0|vvvv"},
        {"a method with a var parameter, as a statement and read",
         [](int i) {
             if (i % 50 == 7)
                 return QStringLiteral("if L.Find(Copy('bcdef', Alpha mod 5 + 1, 1), At) then Alpha := Alpha + At "
                                       "else Alpha := Alpha + 2 * At;");
             if (i % 50 == 31)
                 return QStringLiteral("L.Find(Copy(Word + 'd', 1, 1), At);");
             return QStringLiteral("Alpha := (Alpha * 5 + At + %1) mod 9973;").arg(i % 11);
         },
         0, "5008|3|seed"},
        {"case selectors over a Variant's sum, Variant conditions and a Variant given to a var parameter",
         [](int i) {
             switch (i % 5) {
             case 0:
                 return QStringLiteral("V := Alpha mod 7;");
             case 1:
                 return QStringLiteral("case V * 2 + 1 of 1, 3: Alpha := Alpha + 3; 5..9: Alpha := Alpha + 1; "
                                       "11: Word := Copy(Word + 'v', 2, 6); else Alpha := Alpha * 2 mod 9973; end;");
             case 2:
                 return QStringLiteral("W := Alpha mod 2 = 0; if W then Alpha := Alpha + 5; "
                                       "while W do begin Alpha := Alpha + 1; W := False; end;");
             case 3:
                 return QStringLiteral("X := Word + 'e'; Delete(X, 1, 1); Word := X;");
             default:
                 return QStringLiteral("Alpha := (Alpha * 5 + %1) mod 9973;").arg(i % 11);
             }
         },
         0, "9390|0|eeee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString source = QStringLiteral("function Main: String;\r\nvar\r\n  Alpha, At: Integer;\r\n  Word: String;\r\n"
                                        "  C: Char;\r\n  V, W, X: Variant;\r\n  L: TStringList;\r\nbegin\r\n  Alpha := 3;\r\n"
                                        "  At := 0;\r\n  Word := 'seed';\r\n  C := 'a';\r\n  V := 0;\r\n"
                                        "  L := TStringList.Create;\r\n  L.Add('f');\r\n  L.Add('b');\r\n  L.Add('d');\r\n"
                                        "  L.Sorted := True;\r\n");
        for (int i = 0; i < 2000; ++i)
            source += QStringLiteral("  ") + c.statement(i) + QStringLiteral("\r\n");
        source += QStringLiteral("  Result := IntToStr(Alpha) + '|' + IntToStr(At) + '|' + Word;\r\nend;\r\n");
        expectBuiltAsItCompiles(source, c.kept, c.expected);
    }
}

TEST(LongProgram, char_and_variant_function_results_var_parameters_and_conditions_in_a_module_leave_no_tree) {
    const QString head = QStringLiteral(
        "//@ global\nfunction C1(I: Integer): Char;\nbegin\n  Result := Copy('abcdef', I mod 6 + 1, 1);\nend;\n"
        "//@ global\nfunction H(I: Integer): Variant;\nbegin\n  if I mod 2 = 0 then\n    Result := I * 3\n  else\n"
        "    Result := I mod 5 = 0;\nend;\n"
        "//@ global\nprocedure Up(var C: Char);\nbegin\n  if C < 'z' then\n    C := 'z'\n  else\n    C := 'a';\nend;\n"
        "//@ global\n");
    QString main = QStringLiteral("function Main: String;\r\nvar\r\n  Alpha: Integer;\r\n  Word: String;\r\n  C: Char;\r\n"
                                  "  V: Variant;\r\nbegin\r\n  Alpha := 3;\r\n  Word := '';\r\n  C := 'a';\r\n  V := 0;\r\n");
    for (int i = 0; i < 2000; ++i) {
        switch (i % 5) {
        case 0:
            main += QStringLiteral("  Word := Copy(Word, Length(Word) div 8 + 1, 7) + C1(Alpha + %1);\r\n").arg(i % 7);
            break;
        case 1:
            main += QStringLiteral("  V := H(Alpha); if H(Alpha + 1) then Alpha := Alpha + 7;\r\n");
            break;
        case 2:
            main += QStringLiteral("  case C1(Alpha) of 'a'..'c': Alpha := Alpha + 1; 'd': Alpha := Alpha * 2 mod 9973; "
                                   "else Up(C); end;\r\n");
            break;
        case 3:
            main += QStringLiteral("  Alpha := (Alpha * 5 + %1) mod 9973;\r\n").arg(i % 11);
            break;
        default:
            main += QStringLiteral("  if V then Alpha := Alpha + 2 else Alpha := Alpha + 1;\r\n");
            break;
        }
    }
    main += QStringLiteral("  Result := IntToStr(Alpha) + '|' + Word + '|' + C + '|' + V;\r\nend;\r\n");
    ASSERT_GE(main.size(), 32 * 1024);
    const QString text = head + main;
    script::SetSlotFormsEnabled(false);
    TraCodeModule treeModule;
    script::ReadCodeModuleText(treeModule, text);
    treeModule.CompileAll(true);
    script::SetSlotFormsEnabled(true);
    TraProgram* tree = treeModule.FindGlobalProgram(QStringLiteral("Main"));
    ASSERT_NE(tree, nullptr);
    const script::RunResult onTree = script::RunProgram(*tree);
    EXPECT_EQ(onTree.text, QStringLiteral("2329|cfbadcbe|z|19344"));

    script::SetSlotTreePartsEnabled(false);
    TraCodeModule fastModule;
    script::ReadCodeModuleText(fastModule, text);
    fastModule.CompileAll(true);
    TraProgram* fast = fastModule.FindGlobalProgram(QStringLiteral("Main"));
    ASSERT_NE(fast, nullptr);
    EXPECT_TRUE(fast->TreeReleased());
    EXPECT_EQ(statementsStanding(*fast), 0);
    expectSameRun(script::RunProgram(*fast), onTree);
    EXPECT_NE(fast->SlotForm(), nullptr);
    script::SetSlotTreePartsEnabled(true);
    EXPECT_EQ(script::TreeText(*fast), script::TreeText(*tree));
    expectSameRun(script::RunProgram(*fast), script::RunProgram(*tree));
}

TEST(LongProgram, reads_run_on_the_tree_keep_their_own_member_nodes_beside_the_shared_ones) {
    // Each statement reads L's items (or Count) first, then a Variant the form cannot take,
    // so it runs on its tree with its own member node; the plain reads beside it share one
    // node. Once L is freed, every read gives what it read last.
    struct TreeReadCase {
        const char* name;
        const char* onTree;  ///< the statement run on the tree
        const char* shared;  ///< the statement whose read shares a node
        const char* expected;
    };
    const TreeReadCase cases[] = {
        {"an item", "S := S + L[0] + V;", "T := T + L[1];", "aaa|bbb"},
        {"a named item", "S := S + L.Strings[0] + V;", "T := T + L.Strings[1];", "aaa|bbb"},
        {"Count", "S := S + IntToStr(L.Count) + V;", "if I = 1 then L.Add('c'); T := T + IntToStr(L.Count);",
         "222|333"},
    };
    for (const TreeReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString source = QStringLiteral("function Main: String;\r\nvar\r\n  L: TStringList;\r\n  V: Variant;\r\n"
                                        "  S, T: String;\r\n  I: Integer;\r\nbegin\r\n");
        while (source.size() < 33 * 1024)
            source += QStringLiteral("  { a long function, built as it compiles }\r\n");
        source += QStringLiteral("  L := TStringList.Create;\r\n  L.Add('a');\r\n  L.Add('b');\r\n  V := '';\r\n"
                                 "  S := '';\r\n  T := '';\r\n  for I := 1 to 3 do\r\n  begin\r\n"
                                 "    if I = 2 then L.Free;\r\n    %1\r\n    %2\r\n  end;\r\n"
                                 "  Result := S + '|' + T;\r\nend;\r\n")
                      .arg(QString::fromUtf8(c.onTree), QString::fromUtf8(c.shared));
        script::SetSlotFormsEnabled(false);
        auto tree = compiled(source);
        script::SetSlotFormsEnabled(true);
        auto fast = compiled(source);
        ASSERT_TRUE(tree->Compiled() && fast->Compiled());
        EXPECT_TRUE(fast->TreeReleased());
        const script::RunResult onTree = script::RunProgram(*tree);
        EXPECT_EQ(onTree.text, QString::fromUtf8(c.expected));
        expectSameRun(script::RunProgram(*fast), onTree);
    }
}

TEST(LongProgram, a_callee_compiled_after_the_caller_is_called_as_on_the_tree) {
    // Main comes first in the module: its first compile fails (Later is not compiled yet) and
    // the module compiles it again after Later, which its calls then reach as it compiles.
    const auto statement = [](int i) {
        return i % 40 == 11 ? QStringLiteral("Alpha := Later(Alpha, %1);").arg(i % 23)
                            : QStringLiteral("Alpha := (Alpha * 3 + %1) mod 40009;").arg(i % 517);
    };
    const QString module = QStringLiteral("//@ global\n") + longProgram(1800, statement, QStringLiteral("  Result := Alpha;\r\n")) +
                           QStringLiteral("//@ global\nfunction Later(A, B: Integer): Integer;\nbegin\n"
                                          "  Result := (A * 7 + B) mod 10007;\nend;\n");
    bool used = false;
    const script::RunResult onTree = slottest::runMain(module, false, used);
    const script::RunResult run = slottest::runMain(module, true, used);
    EXPECT_TRUE(used);
    expectSameRun(run, onTree);
    EXPECT_EQ(run.text, QStringLiteral("26854"));

    TraCodeModule compiledModule;
    script::ReadCodeModuleText(compiledModule, module);
    compiledModule.CompileAll(true);
    TraProgram* main = compiledModule.FindGlobalProgram(QStringLiteral("Main"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->TreeReleased());
    EXPECT_EQ(statementsStanding(*main), 0);  // the calls' nodes are kept beside the form
}

TEST(LongProgram, errors_read_as_when_the_whole_tree_is_compiled) {
    struct ErrorCase {
        const char* name;
        const char* last;  ///< the statement that ends a long body
    };
    const ErrorCase cases[] = {
        {"a syntax error after the freed statements", "  Alpha := (Alpha + ;\r\n"},
        {"an undeclared name", "  Alpha := Zulu + 1;\r\n"},
        {"a lexical error", "  Word := 'never closed;\r\n"},
    };
    const auto statement = [](int i) { return QStringLiteral("Alpha := (Alpha + %1) mod 1009;").arg(i % 211); };
    const auto errors = [](const TraProgram& p) {
        QStringList list;
        for (int i = 0; i < p.SyntaxErrorCount(); ++i)
            list << QStringLiteral("%1:%2 %3").arg(p.SyntaxErrors(i)->LineNo).arg(p.SyntaxErrors(i)->CharPos).arg(p.SyntaxErrors(i)->ErrorText());
        return list;
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = longProgram(1500, statement, QString::fromUtf8(c.last) + QStringLiteral("  Result := Alpha;\r\n"));
        script::SetSlotFormsEnabled(false);
        auto tree = compiled(source);
        script::SetSlotFormsEnabled(true);
        const std::int64_t before = script::LiveNodeCount();
        auto fast = compiled(source);
        EXPECT_FALSE(fast->Compiled());
        EXPECT_FALSE(fast->TreeReleased());
        EXPECT_EQ(statementsStanding(*fast), 0);
        EXPECT_FALSE(errors(*fast).isEmpty());
        EXPECT_EQ(errors(*fast), errors(*tree));
        EXPECT_EQ(fast->SlotForm(), nullptr);
        EXPECT_LT(script::LiveNodeCount() - before, 40);  // the errors and the heading's nodes
    }
}

/// The source of a function Main whose body holds aCount statements made by aStatement inside
/// aLevels blocks nested in each other, the block of each level opened as aOpener says (the
/// text before the statements and the text after them), then aTail.
QString nestedProgram(int aLevels, int aCount, const std::function<QString(int)>& aStatement,
                      const std::function<std::pair<QString, QString>(int)>& aOpener, const QString& aTail,
                      const QString& aDeclarations = {}, const QString& aPrologue = {}) {
    QString text = QStringLiteral("function Main: Integer;\r\nvar\r\n  Alpha, Bravo, Cocoa, I: Integer;\r\n"
                                  "  Word: String;\r\n") +
                   aDeclarations + QStringLiteral("begin\r\n  Alpha := 1;\r\n") + aPrologue;
    QString closing;
    for (int level = 0; level < aLevels; ++level) {
        const auto [open, close] = aOpener(level);
        text += open + QStringLiteral("\r\n");
        closing.prepend(close + QStringLiteral("\r\n"));
    }
    for (int i = 0; i < aCount; ++i)
        text += QStringLiteral("  ") + aStatement(i) + QStringLiteral("\r\n");
    return text + closing + aTail + QStringLiteral("end;\r\n");
}

/// Blocks of if ... then, else, for ... do and repeat, by turns.
std::pair<QString, QString> mixedBlock(int aLevel) {
    switch (aLevel % 4) {
    case 0:
        return {QStringLiteral("if Bravo > -1000000000 then begin"), QStringLiteral("end;")};
    case 1:
        return {QStringLiteral("if Bravo < -1000000000 then Alpha := 0 else begin"), QStringLiteral("end;")};
    case 2:
        return {QStringLiteral("for I := 1 to 1 do begin"), QStringLiteral("end;")};
    default:
        return {QStringLiteral("repeat Bravo := Bravo + 0;"), QStringLiteral("until True;")};
    }
}

QString arithmetic(int i) {
    return i % 2 ? QStringLiteral("if Cocoa > (Bravo + %1) then Alpha := (Cocoa - Bravo) mod 1000 + %2;")
                       .arg(84 + i % 500)
                       .arg(4 + i % 9)
                 : QStringLiteral("Cocoa := (Alpha * 7 + Cocoa - %1) mod 100000;").arg(597 + i % 1000);
}

struct NestedCase {
    const char* name;
    int levels;
    std::function<QString(int)> statement;
    std::function<std::pair<QString, QString>(int)> opener;
    bool treeFreed;        ///< the compile leaves (nearly) no tree standing
    const char* expected;  ///< the result's text, or the failure's
};

const NestedCase kNestedCases[] = {
    {"one level of if", 1, arithmetic, mixedBlock, true, "-88999"},
    {"200 levels of if, else, for and repeat", 200, arithmetic, mixedBlock, true, "-88999"},
    {"a failure inside names its line and column", 30,
     [](int i) {
         return i == 1500 ? QStringLiteral("Alpha := Alpha div (Bravo - Bravo);")
                          : QStringLiteral("Bravo := (Bravo + %1) mod 1000;").arg(i % 97 + 1);
     },
     mixedBlock, true, "Run failure in Main, line 1537, column 18: Division by zero"},
    {"blocks inside a case statement go with it", 6, arithmetic,
     [](int aLevel) -> std::pair<QString, QString> {
         if (aLevel == 2)
             return {QStringLiteral("case Bravo of 0: begin"), QStringLiteral("end; end;")};
         return mixedBlock(aLevel);
     },
     true, "-88999"},
    {"blocks nested past the form's depth run on the whole tree", 600, arithmetic, mixedBlock, false, "-88999"},
};

void statements_of_nested_blocks_leave_no_tree_and_run_as_on_the_tree() {
    for (const NestedCase& c : kNestedCases) {
        SCOPED_TRACE(c.name);
        const QString source = nestedProgram(c.levels, 2000, c.statement, c.opener, QStringLiteral("  Result := Alpha + Cocoa;\r\n"));
        ASSERT_GE(source.size(), 32 * 1024);
        script::SetSlotFormsEnabled(false);
        auto tree = compiled(source);
        script::SetSlotFormsEnabled(true);
        ASSERT_TRUE(tree->Compiled());
        const script::RunResult onTree = script::RunProgram(*tree);
        EXPECT_EQ(onTree.outcome == script::Outcome::Failed ? onTree.failure : onTree.text, QString::fromUtf8(c.expected));

        const std::int64_t before = script::LiveNodeCount();
        auto fast = compiled(source);
        ASSERT_TRUE(fast->Compiled());
        if (c.treeFreed) {
            // The whole tree is about ten nodes a statement: what is left is the program's own
            // and the blocks' (a few nodes a level).
            EXPECT_LT(script::LiveNodeCount() - before, 2000 / 10 + 8 * c.levels);
        }
        expectSameRun(script::RunProgram(*fast), onTree);
        // Asked for, the tree is the one compiled whole.
        EXPECT_EQ(script::TreeText(*fast), script::TreeText(*tree));
        expectSameRun(script::RunProgram(*fast), script::RunProgram(*tree));
    }
}

TEST(LongProgram, statements_of_nested_blocks_leave_no_tree_and_run_as_on_the_tree) {
    knownstack::onStack(knownstack::kDeepStack, statements_of_nested_blocks_leave_no_tree_and_run_as_on_the_tree);
}

/// Code of a module: calls of its own function and procedure, its globals and constants, case
/// statements, a local string list's members; aFailAt: the statement that fails (aFailure).
QString moduleStatement(int i, int aFailAt, const char* aFailure) {
    if (i == aFailAt)
        return QString::fromUtf8(aFailure);
    switch (i % 6) {
    case 0:
        return QStringLiteral("Alpha := Scaled(Alpha, Bravo + %1);").arg(i % 37);
    case 1:
        return QStringLiteral("Bump(Alpha mod %1);").arg(i % 11 + 2);
    case 2:
        return QStringLiteral("case Alpha mod 3 of 0: Bravo := (Bravo + Rate) mod 1000; 1: Tally := (Tally + %1) mod 9973; "
                              "else Cocoa := Cocoa + 1; end;")
            .arg(i % 13);
    case 3:
        return QStringLiteral("if Items.Count < 30 then Items.Add(Caption + IntToStr(Alpha)) else "
                              "Cocoa := (Cocoa + Length(Items.Strings[Alpha mod 30])) mod 10007;");
    case 4:
        return QStringLiteral("Caption := Prefix + Copy(Items[Bravo mod Items.Count], 1, %1);").arg(i % 4 + 2);
    default:
        return QStringLiteral("Cocoa := (Cocoa * 3 + Calls + Tally - %1) mod 65521;").arg(i % 101);
    }
}

const char* const kModuleHead =
    "//@ const\nprocedure Constants;\nconst\n  Rate = 7;\n  Prefix = 'n';\nbegin\nend;\n"
    "//@ var\nprocedure Variables;\nvar\n  Calls, Tally: Integer;\n  Caption: String;\nbegin\nend;\n"
    "//@ global\nfunction Scaled(A, B: Integer): Integer;\nbegin\n  Result := (A * Rate + B) mod 10007;\nend;\n"
    "//@ global\nprocedure Bump(N: Integer);\nbegin\n  Calls := Calls + 1;\n  Tally := (Tally + N) mod 9973;\nend;\n"
    "//@ global\nfunction Ratio(N: Integer): Integer;\nbegin\n  Result := 1000 div N;\nend;\n"
    "//@ global\n";

TEST(LongProgram, module_code_in_nested_blocks_frees_its_trees_and_runs_as_the_whole_tree) {
    struct ModuleCase {
        int levels;
        int failAt;            ///< -1: none
        const char* failure;   ///< the statement that fails
        const char* expected;  ///< the result's text, or the failure's
    };
    const ModuleCase cases[] = {
        {0, -1, "", "29990"},
        {1, -1, "", "29990"},
        {3, 1000, "Word := Items.Strings[Alpha + 1000];",
         "Run failure in Main, line 1012, column 11: List index out of bounds (10014)"},
        {8, 1100, "Alpha := Scaled(Alpha, 1) div (Tally - Tally);",
         "Run failure in Main, line 1117, column 29: Division by zero"},
        {8, 1200, "Alpha := Alpha + Ratio(Bravo - Bravo);", "Run failure in Ratio, line 3, column 18: Division by zero"},
        {200, -1, "", "29990"},
        // The list freed (and made again): the reads that find none give each what it read
        // last, though they share their member nodes.
        {3, 700, "Items.Free;", "51944"},
        {8, 900, "if Calls >= 0 then begin Items.Free; Items := TStringList.Create; end;", "21942"},
        // Out of range in the first run; the second frees the list there instead (Calls goes
        // on across runs), the reads after it finding none.
        {1, 1000, "if Calls > 300 then Items.Free else Word := Items.Strings[Alpha + 1000];",
         "Run failure in Main, line 1010, column 47: List index out of bounds (10014)"},
    };
    for (const ModuleCase& c : cases) {
        SCOPED_TRACE(c.levels);
        const QString main = nestedProgram(
            c.levels, 1500, [&](int i) { return moduleStatement(i, c.failAt, c.failure); }, mixedBlock,
            QStringLiteral("  Result := Alpha + Bravo + Cocoa + Tally + Calls + Items.Count + Length(Caption);\r\n"),
            QStringLiteral("  Items: TStringList;\r\n"), QStringLiteral("  Items := TStringList.Create;\r\n"));
        ASSERT_GE(main.size(), 32 * 1024);
        const QString text = QString::fromUtf8(kModuleHead) + main;
        std::int64_t before = script::LiveNodeCount();
        script::SetSlotFormsEnabled(false);
        TraCodeModule treeModule;
        script::ReadCodeModuleText(treeModule, text);
        treeModule.CompileAll(true);
        script::SetSlotFormsEnabled(true);
        const std::int64_t wholeTree = script::LiveNodeCount() - before;
        TraProgram* tree = treeModule.FindGlobalProgram(QStringLiteral("Main"));
        ASSERT_NE(tree, nullptr);
        const script::RunResult onTree = script::RunProgram(*tree);
        EXPECT_EQ(onTree.outcome == script::Outcome::Failed ? onTree.failure : onTree.text, QString::fromUtf8(c.expected));
        EXPECT_EQ(onTree.outcome == script::Outcome::Failed, QString::fromUtf8(c.expected).startsWith(QStringLiteral("Run failure")));

        before = script::LiveNodeCount();
        TraCodeModule fastModule;
        script::ReadCodeModuleText(fastModule, text);
        fastModule.CompileAll(true);
        TraProgram* fast = fastModule.FindGlobalProgram(QStringLiteral("Main"));
        ASSERT_NE(fast, nullptr);
        EXPECT_TRUE(fast->TreeReleased());
        EXPECT_EQ(statementsStanding(*fast), 0);
        // What stays is what the form runs through (the calls' and members' nodes, holders of
        // the globals, the blocks' few nodes a level); the rest went.
        EXPECT_LT(script::LiveNodeCount() - before, wholeTree * 3 / 4);
        expectSameRun(script::RunProgram(*fast), onTree);
        EXPECT_EQ(script::TreeText(*fast), script::TreeText(*tree));
        expectSameRun(script::RunProgram(*fast), script::RunProgram(*tree));
    }
}

/// Random long functions of module code: the module's statements inside case arms, if and
/// else branches, for and repeat blocks nested in each other at random (a fixed seed), with
/// Latin-1 accents in strings and comments here and there.
class ModuleCodeShapes : scripttest::RandomText {
public:
    explicit ModuleCodeShapes(unsigned aSeed) : RandomText(aSeed) {}

    QString program() {
        QString body;
        while (body.size() < 40 * 1024)
            body += statement(0, QStringLiteral("  "));
        QString text = QStringLiteral("function Main: Integer;\r\nvar\r\n  Alpha, Bravo, Cocoa: Integer;\r\n"
                                      "  I1, I2, I3, I4: Integer;\r\n  Word: String;\r\n  Items: TStringList;\r\nbegin\r\n"
                                      "  Alpha := 1;\r\n  Items := TStringList.Create;\r\n  Items.Add('seed');\r\n");
        return text + body +
               QStringLiteral("  Result := Alpha + Bravo + Cocoa + Tally + Calls + Items.Count + Length(Caption);\r\nend;\r\n");
    }

private:
    QString block(int aDepth, const QString& aIndent) {
        QString text = QStringLiteral("begin\r\n");
        for (int n = 1 + below(3); n > 0; --n)
            text += statement(aDepth + 1, aIndent + QStringLiteral("  "));
        return text + aIndent + QStringLiteral("end");
    }

    QString statement(int aDepth, const QString& aIndent) {
        const int kind = aDepth >= 4 ? 0 : below(10);
        const int n = below(1000);
        QString text = aIndent;
        switch (kind) {
        case 1:
            text += QStringLiteral("case Alpha mod 3 of 0: ") + simple(n) + QStringLiteral(" 1: ") + block(aDepth, aIndent) +
                    QStringLiteral("; else ") + simple(n + 1) + QStringLiteral(" end;");
            break;
        case 2:
            text += QStringLiteral("if Bravo > %1 then ").arg(n % 500) + block(aDepth, aIndent) + QStringLiteral(" else ") +
                    block(aDepth, aIndent) + QLatin1Char(';');
            break;
        case 3:
            text += QStringLiteral("for I%1 := 1 to 2 do ").arg(aDepth + 1) + block(aDepth, aIndent) + QLatin1Char(';');
            break;
        case 4:
            // (The statements of a repeat loop start with a name.)
            text += QStringLiteral("repeat ") + simple(n % 14 == 3 ? n + 1 : n) + QLatin1Char(' ') +
                    simple((n + 4) % 14 == 3 ? n + 5 : n + 4) + QStringLiteral(" until True;");
            break;
        default:
            text += simple(n);
            break;
        }
        if (below(6) == 0)
            text += QStringLiteral(" { d\u00e9j\u00e0 r\u00e9gl\u00e9 }");
        return text + QStringLiteral("\r\n");
    }

    static QString simple(int n) {
        switch (n % 14) {
        case 0:
            return QStringLiteral("Alpha := Scaled(Alpha, Bravo + %1);").arg(n % 37);
        case 1:
            return QStringLiteral("Bump(Alpha mod %1);").arg(n % 11 + 2);
        case 2:
            return QStringLiteral("Caption := Prefix + Copy(Items[Bravo mod Items.Count], 1, %1);").arg(n % 4 + 2);
        case 3:
            return QStringLiteral("if Items.Count < 20 then Items.Add(Caption + IntToStr(Alpha)) else Cocoa := "
                                  "(Cocoa + Length(Items.Strings[Alpha mod 20])) mod 10007;");
        case 4:
            return QStringLiteral("Bravo := (Bravo + Rate * %1) mod 1000;").arg(n % 13);
        case 5:
            return QStringLiteral("Word := Items[0] + Caption + '\u00e7\u00e0';");
        case 6:
            return QStringLiteral("Cocoa := (Cocoa * 3 + Calls + Tally - %1) mod 65521;").arg(n % 101);
        // Calls of no, 1, 5, 9 and 18 arguments (past the arguments a call keeps in bits), of
        // slots, constants, globals, strings and expressions.
        case 7:
            return QStringLiteral("Alpha := (Alpha + Seven + Mix5(Alpha, %1, Bravo mod 9, Cocoa, Tally)) mod 10007;").arg(n % 17);
        case 8:
            return QStringLiteral("Word := Join9(Word, Alpha, Caption, %1, Bravo, Prefix, Cocoa mod 11, 4, Length(Word));")
                .arg(n % 23);
        case 9:
            return QStringLiteral("Bravo := Sum18(Alpha, 1, Bravo, 2, Cocoa, 3, Tally, 4, Calls, Length(Caption), Alpha mod 7, "
                                  "6, Bravo * 2, Cocoa - Alpha, Seven, 8, Cocoa, %1) mod 1000;")
                .arg(n % 29);
        // var arguments: slots, a global, a string; one whose call runs a script in its
        // arguments (not through the shared node) and one of a built-in routine.
        case 10:
            return QStringLiteral("Swap2(Alpha, Bravo, %1);").arg(n % 31);
        case 11:
            return QStringLiteral("Swap2(Tally, Cocoa, Scaled(Alpha, %1) mod 50);").arg(n % 19);
        case 12:
            return n % 2 ? QStringLiteral("Append(Caption, Copy(Copy(Word, 2, 6), 1, 3));")
                         : QStringLiteral("Insert(IntToStr(Alpha mod 10), Word, 2);");
        // Calls inside the arguments of calls of the same program.
        default:
            return QStringLiteral("Alpha := Scaled(Scaled(Alpha, Bravo mod 5), Mix5(1, Alpha mod 3, Bravo, Cocoa, %1) mod 100);")
                .arg(n % 41);
        }
    }
};

/// The further programs the random shapes call: of no, 5, 9 and 18 parameters, and of var
/// parameters.
const char* const kCalleesHead =
    "//@ global\nfunction Seven: Integer;\nbegin\n  Result := 7;\nend;\n"
    "//@ global\nfunction Mix5(A, B, C, D, E: Integer): Integer;\nbegin\n"
    "  Result := ((A * 3 + B * 5 + C * 7 + D * 11 + E) mod 10007 + 10007) mod 10007;\nend;\n"
    "//@ global\nfunction Join9(S: String; A: Integer; T: String; B, C: Integer; U: String; D, E, F: Integer): String;\n"
    "begin\n  Result := Copy(IntToStr(A) + T + IntToStr(B - C) + U + IntToStr(D * E + F) + S, 1, 24);\nend;\n"
    "//@ global\nfunction Sum18(A1, A2, A3, A4, A5, A6, A7, A8, A9, A10, A11, A12, A13, A14, A15, A16, A17, A18: "
    "Integer): Integer;\nbegin\n  Result := ((A1 + 2 * A2 + 3 * A3 + 5 * A4 + 7 * A5 + 11 * A6 + 13 * A7 + 17 * A8 + "
    "19 * A9 + 23 * A10 + 29 * A11 + 31 * A12 + 37 * A13 + 41 * A14 + 43 * A15 + 47 * A16 + 53 * A17 + 59 * A18) "
    "mod 65521 + 65521) mod 65521;\nend;\n"
    "//@ global\nprocedure Swap2(var A, B: Integer; N: Integer);\nvar\n  T: Integer;\nbegin\n  T := A;\n"
    "  A := ((B + N) mod 1000 + 1000) mod 1000;\n  B := T;\nend;\n"
    "//@ global\nprocedure Append(var S: String; T: String);\nbegin\n  S := Copy(S + T, 1, 20);\nend;\n";

TEST(LongProgram, random_shapes_of_module_code_run_and_read_as_the_whole_tree) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const QString text = QString::fromUtf8(kCalleesHead) + QString::fromUtf8(kModuleHead) +
                             ModuleCodeShapes(seed).program();
        script::SetSlotFormsEnabled(false);
        TraCodeModule treeModule;
        script::ReadCodeModuleText(treeModule, text);
        treeModule.CompileAll(true);
        script::SetSlotFormsEnabled(true);
        TraCodeModule fastModule;
        script::ReadCodeModuleText(fastModule, text);
        fastModule.CompileAll(true);
        TraProgram* tree = treeModule.FindGlobalProgram(QStringLiteral("Main"));
        TraProgram* fast = fastModule.FindGlobalProgram(QStringLiteral("Main"));
        ASSERT_TRUE(tree && fast);
        ASSERT_TRUE(fast->Compiled());
        EXPECT_TRUE(fast->TreeReleased());
        // The tree's module runs on its nodes alone (with slot forms on, its programs would
        // build theirs on first use, through the same evaluators).
        const auto runOnTree = [&] {
            script::SetSlotFormsEnabled(false);
            script::RunResult run = script::RunProgram(*tree);
            script::SetSlotFormsEnabled(true);
            return run;
        };
        const script::RunResult onTree = runOnTree();
        EXPECT_EQ(onTree.outcome, script::Outcome::Done) << onTree.failure.toStdString();
        expectSameRun(script::RunProgram(*fast), onTree);
        // It ran in the form (a statement the form cannot build would have taken the program
        // back to its whole tree).
        EXPECT_TRUE(fast->TreeReleased());
        EXPECT_EQ(script::TreeText(*fast), script::TreeText(*tree));
        expectSameRun(script::RunProgram(*fast), runOnTree());
        // The same text with a comment beyond Latin-1 at the end of a line is kept as UTF-16
        // (the other as one byte a character): it compiles and runs alike.
        TraCodeModule wideModule;
        script::ReadCodeModuleText(wideModule, QString(text).replace(QStringLiteral("Alpha := 1;\r\n"),
                                                                     QStringLiteral("Alpha := 1; {\u03a9}\r\n")));
        wideModule.CompileAll(true);
        TraProgram* wide = wideModule.FindGlobalProgram(QStringLiteral("Main"));
        ASSERT_TRUE(wide && wide->Compiled());
        EXPECT_TRUE(fast->SourceText().IsLatin1());
        EXPECT_FALSE(wide->SourceText().IsLatin1());
        expectSameRun(script::RunProgram(*wide), onTree);
        EXPECT_EQ(script::TreeText(*wide), script::TreeText(*fast));
    }
}

TEST(LongProgram, an_error_inside_nested_blocks_reads_as_in_the_whole_tree) {
    // A syntax error deep inside, after many statements whose trees (and tokens) went.
    const QString source =
        nestedProgram(40, 3000, [](int i) { return i == 2900 ? QStringLiteral("Alpha := (Alpha + ;") : arithmetic(i); },
                      mixedBlock, QStringLiteral("  Result := Alpha;\r\n"));
    script::SetSlotFormsEnabled(false);
    auto tree = compiled(source);
    script::SetSlotFormsEnabled(true);
    auto fast = compiled(source);
    ASSERT_EQ(fast->SyntaxErrorCount(), tree->SyntaxErrorCount());
    ASSERT_GT(fast->SyntaxErrorCount(), 0);
    for (int i = 0; i < fast->SyntaxErrorCount(); ++i)
        EXPECT_EQ(fast->SyntaxErrors(i)->ErrorText(), tree->SyntaxErrors(i)->ErrorText());
    EXPECT_EQ(fast->SyntaxErrors(0)->LineNo, 2947);
}

}  // namespace

// ---- One long statement -------------------------------------------------------------------

namespace {

/// Main with one long statement (a chain of 1,800 terms), between a few short ones.
QString chainProgram(const QString& aStatement) {
    return QStringLiteral("function Main: String;\r\nvar\r\n  Alpha, Bravo, I: Integer;\r\n  Word: String;\r\n"
                          "  Flag: Boolean;\r\n  V: Variant;\r\n  Day, Due, Mark: TDateTime;\r\n  Step: Double;\r\n"
                          "begin\r\n  Alpha := 0;\r\n  Bravo := 7;\r\n"
                          "  I := 12;\r\n  Word := 'xyz';\r\n  V := 4;\r\n  Flag := False;\r\n"
                          "  Day := EncodeDate(2001, 1, 1);\r\n  Due := EncodeTime(12, 0, 0, 0);\r\n  Step := 0.1;\r\n  ") +
           aStatement +
           QStringLiteral(";\r\n  Result := IntToStr(Alpha);\r\n  if Flag then\r\n    Result := Result + ' T'\r\n"
                          "  else\r\n    Result := Result + ' F';\r\nend;\r\n");
}

struct ChainCase {
    const char* name;
    std::function<QString()> statement;
    std::function<QString()> expected;  ///< the result's text, or the failure's
    bool folds;                         ///< whether the chain goes into the form as it is read
};

constexpr int kChainTerms = 1800;

QString groupTerm(int i) {
    return QStringLiteral(" + ((I mod 7) * (%1 + 1) - (%1 div 2)) mod 5").arg(i % 9 + 1);
}

/// The line and column of the first aWord after aMark in aText (both from 1).
QString placeOf(const QString& aText, const QString& aMark, const QString& aWord) {
    const qsizetype at = aText.indexOf(aWord, aText.indexOf(aMark));
    const qsizetype lineStart = aText.lastIndexOf(QLatin1Char('\n'), at) + 1;
    return QStringLiteral("line %1, column %2").arg(aText.left(at).count(QLatin1Char('\n')) + 1).arg(at - lineStart + 1);
}

/// Times and div by 6 (the length of a concatenation), and times and div Bravo in turn, the
/// link at term 1,300 a division by zero.
QString failingLinkChain() {
    QString s = QStringLiteral("Alpha := Bravo");
    for (int i = 0; i < kChainTerms; ++i)
        s += i == 1300       ? QStringLiteral("\r\n    div Length(Copy(Word, 4, 1))")
             : i % 3 == 0 ? QStringLiteral(" * Length(Word + Word)")
             : i % 3 == 1 ? QStringLiteral(" div Length(Word + Word)")
                          : QStringLiteral(" * Bravo div Bravo");
    return s;
}

const ChainCase kChainCases[] = {
    {"a sum of groups in parentheses",
     [] {
         QString s = QStringLiteral("Alpha := Alpha");
         for (int i = 0; i < kChainTerms; ++i)
             s += groupTerm(i);
         return s;
     },
     [] {
         qint64 v = 0;
         for (int i = 0; i < kChainTerms; ++i) {
             const qint64 k = i % 9 + 1;
             v += ((12 % 7) * (k + 1) - k / 2) % 5;
         }
         return QString::number(v) + QStringLiteral(" F");
     },
     true},
    {"a chain of and and or over comparisons (and binds first)",
     [] {
         QString s = QStringLiteral("Flag := (Alpha > 1)");
         for (int i = 0; i < kChainTerms; ++i)
             s += i % 4 == 3 ? QStringLiteral(" or (Bravo < %1)").arg(i % 11) : QStringLiteral(" and (Alpha + I <> %1)").arg(i % 13);
         return s;
     },
     [] {
         // Groups of and joined by or: true when any group is.
         bool any = false, group = 0 > 1;
         for (int i = 0; i < kChainTerms; ++i) {
             if (i % 4 == 3) {
                 any = any || group;
                 group = 7 < i % 11;
             } else {
                 group = group && 12 != i % 13;  // (Alpha is 0)
             }
         }
         return QStringLiteral("0") + ((any || group) ? QStringLiteral(" T") : QStringLiteral(" F"));
     },
     true},
    {"a sum of lengths of concatenations",
     [] {
         QString s = QStringLiteral("Alpha := Alpha");
         for (int i = 0; i < kChainTerms; ++i)
             s += QStringLiteral(" + Length(Word + 'ab' + IntToStr(%1))").arg(i % 1000);
         return s;
     },
     [] {
         qint64 v = 0;
         for (int i = 0; i < kChainTerms; ++i)
             v += 5 + QString::number(i % 1000).size();
         return QString::number(v) + QStringLiteral(" F");
     },
     true},
    {"a sum of calls of built-in routines, minus, and times and div over variables' reads",
     [] {
         QString s = QStringLiteral("Alpha := Bravo");
         for (int i = 0; i < kChainTerms; ++i)
             s += i % 3 == 0   ? QStringLiteral(" + Pos('z', Word) * I")
                  : i % 3 == 1 ? QStringLiteral(" - Length(Copy(Word, 1, %1))").arg(i % 4)
                               : QStringLiteral(" + I * Bravo div Bravo");
         return s;
     },
     [] {
         qint64 v = 7;
         for (int i = 0; i < kChainTerms; ++i)
             v += i % 3 == 0 ? 3 * 12 : i % 3 == 1 ? -qint64(std::min(i % 4, 3)) : 12;
         return QString::number(v) + QStringLiteral(" F");
     },
     true},
    {"a failure far down the chain names its operator's place",
     [] {
         QString s = QStringLiteral("Alpha := Alpha");
         for (int i = 0; i < kChainTerms; ++i)
             s += i == 1300 ? QStringLiteral("\r\n    + Bravo div (I - 12)") : groupTerm(i);
         return s;
     },
     [] {
         QString s;
         for (int i = 0; i < kChainTerms; ++i)
             s += i == 1300 ? QStringLiteral("\r\n    + Bravo div (I - 12)") : groupTerm(i);
         return QStringLiteral("Run failure in Main, ") +
                placeOf(chainProgram(QStringLiteral("Alpha := Alpha") + s), QStringLiteral("Bravo div"),
                        QStringLiteral("div")) +
                QStringLiteral(": Division by zero");
     },
     true},
    // The links' operators whose right operands run first are applied after the chain's left
    // side, between links reading a slot in place: one failing names its own place.
    {"a link's operator failing far down, its right operand run first, between slots' reads",
     [] { return failingLinkChain(); },
     [] {
         return QStringLiteral("Run failure in Main, ") +
                placeOf(chainProgram(failingLinkChain()), QStringLiteral("div Length(Copy"), QStringLiteral("div")) +
                QStringLiteral(": Division by zero");
     },
     true},
    // The values waiting for the left side: Extended and Integer ones together, then Strings.
    {"a comparison of a sum of square roots and lengths, then a concatenation",
     [] {
         QString s = QStringLiteral("Flag := Alpha");
         for (int i = 0; i < kChainTerms; ++i)
             s += i % 2 ? QStringLiteral(" - Length(Word)") : QStringLiteral(" + Sqrt(%1)").arg(i % 9 + 1);
         s += QStringLiteral(" > -2000;\r\n  Word := Word");
         for (int i = 0; i < kChainTerms; ++i)
             s += QStringLiteral(" + IntToStr(%1)").arg(i % 97);
         return s + QStringLiteral(";\r\n  Alpha := Length(Word)");
     },
     [] {
         long double v = 0;
         qsizetype length = 3;
         for (int i = 0; i < kChainTerms; ++i) {
             v += i % 2 ? -3.0L : std::sqrt(static_cast<long double>(i % 9 + 1));
             length += QString::number(i % 97).size();
         }
         return QString::number(length) + (v > -2000 ? QStringLiteral(" T") : QStringLiteral(" F"));
     },
     true},
    // String constants between other operands: their texts are kept with the chain, appended
    // in place as it runs.
    {"a concatenation of constants, then its length",
     [] {
         QString s = QStringLiteral("Word := Word");
         for (int i = 0; i < kChainTerms; ++i)
             s += i % 3 == 0   ? QStringLiteral(" + 'harbour-granite-%1'").arg(i % 10)
                  : i % 3 == 1 ? QStringLiteral(" + '12'")
                               : QStringLiteral(" + 'lantern-meadow-copper'");
         return s + QStringLiteral(";\r\n  Alpha := Length(Word) + Pos('granite-712lantern', Word)");
     },
     [] {
         QString word = QStringLiteral("xyz");
         for (int i = 0; i < kChainTerms; ++i)
             word += i % 3 == 0   ? QStringLiteral("harbour-granite-%1").arg(i % 10)
                     : i % 3 == 1 ? QStringLiteral("12")
                                  : QStringLiteral("lantern-meadow-copper");
         return QString::number(word.size() + word.indexOf(QStringLiteral("granite-712lantern")) + 1) +
                QStringLiteral(" F");
     },
     false},  // (a constant is one node: the whole tree is small beside the part held while folding)
    // Date arithmetic on a date: each link the date's own + or - (a Double's product, an
    // Integer, an Extended literal, another date), the day number computed in double at each step; the
    // same steps taken one statement at a time in a loop must reach the same day.
    {"a chain of date arithmetic on a date",
     [] {
         QString s = QStringLiteral("Day := Day");
         // (A term a line: short terms, the program past the size built as it compiles.)
         for (int i = 0; i < kChainTerms; ++i)
             s += i % 4 == 0   ? QStringLiteral("\r\n                + Step * ((Bravo mod 5) - (Bravo div 7))")
                  : i % 4 == 1 ? QStringLiteral("\r\n                + ((Bravo + %1) mod 97 - (%1 div 2))").arg(i % 89 + 1)
                  : i % 4 == 2 ? QStringLiteral("\r\n                + 0.3")
                               : QStringLiteral("\r\n                - Due");
         return s + QStringLiteral(";\r\n  Mark := EncodeDate(2001, 1, 1);\r\n"
                                   "  for I := 0 to %1 do\r\n  begin\r\n"
                                   "    if I mod 4 = 0 then\r\n      Mark := Mark + Step * ((Bravo mod 5) - (Bravo div 7))\r\n"
                                   "    else if I mod 4 = 1 then\r\n"
                                   "      Mark := Mark + ((Bravo + (I mod 89 + 1)) mod 97 - ((I mod 89 + 1) div 2))\r\n"
                                   "    else if I mod 4 = 2 then\r\n      Mark := Mark + 0.3\r\n"
                                   "    else\r\n      Mark := Mark - Due;\r\n  end;\r\n"
                                   "  Alpha := Trunc(Day);\r\n  Flag := Day = Mark")
                             .arg(kChainTerms - 1);
     },
     [] {
         double day = 36892;  // 1 January 2001
         for (int i = 0; i < kChainTerms; ++i)
             day = i % 4 == 0   ? day + 0.1
                   : i % 4 == 1 ? day + double((7 + i % 89 + 1) % 97 - (i % 89 + 1) / 2)
                   : i % 4 == 2 ? day + static_cast<double>(0.3L)
                                : day - 0.5;
         return QString::number(qint64(day)) + QStringLiteral(" T");
     },
     true},
    // A Variant's operator far down the chain: the form does not take that part as it is
    // read, so the statement, and with it the program, is compiled whole again for the form.
    {"a Variant's term far down the chain",
     [] {
         QString s = QStringLiteral("Alpha := Alpha");
         for (int i = 0; i < kChainTerms; ++i)
             s += i == 1500 ? QStringLiteral(" + V") : groupTerm(i);
         return s;
     },
     [] {
         qint64 v = 0;
         for (int i = 0; i < kChainTerms; ++i) {
             const qint64 k = i % 9 + 1;
             v += i == 1500 ? 4 : ((12 % 7) * (k + 1) - k / 2) % 5;
         }
         return QString::number(v) + QStringLiteral(" F");
     },
     false},
};

}  // namespace

// One statement as long as the program (a chain of operators) goes into the slot form as it
// is read: the nodes standing at once while it compiles are a small part of its tree, and it
// runs as the whole tree does (the result, or a failure's text and place), with parts on the
// tree allowed and off; the tree asked for afterwards is the whole one.
void a_long_chain_goes_into_the_form_as_it_is_read() {
    for (const ChainCase& c : kChainCases) {
        SCOPED_TRACE(c.name);
        const QString source = chainProgram(c.statement());
        ASSERT_GE(source.size(), 32 * 1024);
        const QString expected = c.expected();

        std::int64_t before = script::LiveNodeCount();
        script::SetSlotFormsEnabled(false);
        auto tree = compiled(source);
        script::SetSlotFormsEnabled(true);
        ASSERT_TRUE(tree->Compiled());
        const std::int64_t wholeTree = script::LiveNodeCount() - before;
        const script::RunResult onTree = script::RunProgram(*tree);
        EXPECT_EQ(onTree.outcome == script::Outcome::Failed ? onTree.failure : onTree.text, expected);
        // (A left-deep chain's text grows with the square of its length: read once a case.)
        const QString treeText = script::TreeText(*tree);

        for (const bool treeParts : {true, false}) {
            SCOPED_TRACE(treeParts ? "parts on the tree allowed" : "parts on the tree off");
            script::SetSlotTreePartsEnabled(treeParts);
            before = script::LiveNodeCount();
            script::PeakNodeCount();  // (a span of its own begins)
            auto fast = compiled(source);
            const std::int64_t peak = script::PeakNodeCount() - before;
            ASSERT_TRUE(fast->Compiled());
            if (c.folds) {
                EXPECT_LT(peak, wholeTree / 5);
            }
            const script::RunResult run = script::RunProgram(*fast);
            expectSameRun(run, onTree);
            if (c.folds) {
                EXPECT_TRUE(fast->SlotForm());  // (not the whole tree compiled again for the run)
            }
            expectSameRun(script::RunProgram(*fast), onTree);  // (again: what the first left)
            if (treeParts) {
                EXPECT_EQ(script::TreeText(*fast), treeText);
                expectSameRun(script::RunProgram(*fast), onTree);
            }
        }
        script::SetSlotTreePartsEnabled(true);
    }
}

TEST(SlotLongChains, a_long_chain_goes_into_the_form_as_it_is_read) {
    knownstack::onStack(knownstack::kDeepStack, a_long_chain_goes_into_the_form_as_it_is_read);
}

// A statement of 16 KB (a sum of dates, a sum of Doubles, a concatenation: the shapes whose
// memory was 25 to 29 times their text below 128 KB) goes into the form as it is read too: the
// nodes standing at once while it compiles are a small part of its tree (its tree alone was
// 50 to 60 bytes a byte of its text), it leaves no tree, and it runs as the whole tree does.
void a_statement_of_16_kb_goes_into_the_form_as_it_is_read() {
    struct Shape {
        const char* name;
        QString (*link)(int);
    };
    const Shape shapes[] = {
        {"a sum of dates",
         [](int i) {
             return i % 4 == 3 ? QStringLiteral(" - Due") : i % 4 == 1 ? QStringLiteral(" + %1").arg(i % 89 + 1) : QStringLiteral(" + Step");
         }},
        {"a sum of Doubles",
         [](int i) {
             return i % 4 == 3 ? QStringLiteral(" - Step") : i % 4 == 1 ? QStringLiteral(" + %1").arg(i % 89 + 1) : QStringLiteral(" + Step");
         }},
        {"a concatenation",
         [](int i) { return i % 2 ? QStringLiteral(" + Word") : QStringLiteral(" + '%1'").arg(QString(1 + i % 4, QLatin1Char('h'))); }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const bool date = QLatin1String(shape.name) == QLatin1String("a sum of dates");
        const bool text = QLatin1String(shape.name) == QLatin1String("a concatenation");
        QString statement = date ? QStringLiteral("Day := Day") : text ? QStringLiteral("Word := Word") : QStringLiteral("Step := Step");
        for (int i = 0; statement.size() < 16 * 1024; ++i)
            statement += shape.link(i) + (i % 8 == 7 ? QStringLiteral("\r\n   ") : QString());
        statement += date ? QStringLiteral(";\r\n  Alpha := Trunc(Day) mod 1000003")
                          : text ? QStringLiteral(";\r\n  Alpha := Length(Word)") : QStringLiteral(";\r\n  Alpha := Trunc(Step * 100)");
        const QString source = chainProgram(statement);
        ASSERT_LT(source.size(), 32 * 1024);

        std::int64_t before = script::LiveNodeCount();
        script::SetSlotFormsEnabled(false);
        auto tree = compiled(source);
        script::SetSlotFormsEnabled(true);
        ASSERT_TRUE(tree->Compiled());
        const std::int64_t wholeTree = script::LiveNodeCount() - before;
        const script::RunResult onTree = script::RunProgram(*tree);
        ASSERT_EQ(onTree.outcome, script::Outcome::Done);

        before = script::LiveNodeCount();
        script::PeakNodeCount();  // (a span of its own begins)
        auto fast = compiled(source);
        const std::int64_t peak = script::PeakNodeCount() - before;
        ASSERT_TRUE(fast->Compiled());
        EXPECT_TRUE(fast->TreeReleased());
        EXPECT_LT(peak, wholeTree / 5);
        EXPECT_LT(script::LiveNodeCount() - before, wholeTree / 20);
        expectSameRun(script::RunProgram(*fast), onTree);
        EXPECT_TRUE(fast->SlotForm());
        expectSameRun(script::RunProgram(*fast), onTree);
    }
}

TEST(SlotLongChains, a_statement_of_16_kb_goes_into_the_form_as_it_is_read) {
    knownstack::onStack(knownstack::kDeepStack, a_statement_of_16_kb_goes_into_the_form_as_it_is_read);
}
