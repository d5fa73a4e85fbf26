// A string list's IndexOf, Add, Delete, Exchange, Values and item writes called on the list
// itself in the slot form (slot_lists.h), against the node tree and Free Pascal: a table of
// list programs (a loop of the four methods, a sorted list ignoring the strings it holds,
// named values, arguments from variables and from the list's own items) that must print what
// Free Pascal prints, the same programs built while they compile (past 32 K characters, where
// the member evaluators take them), and the ways off the list: an index outside the list failing at the
// member, a freed list (reads give what they gave last, calls and writes do nothing), a
// variable moved to another list between calls.

#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

namespace {

const slottest::PascalCase kListCases[] = {
    {"ops",
     "function Case_ops: String;\nvar\n  I, J, K, T: Integer;\n  L: TStringList;\nbegin\n  L := TStringList.Create;\n"
     "  for I := 0 to 9 do\n    L.Add('w' + IntToStr(I * 7));\n  T := 0;\n  for I := 1 to 40 do\n  begin\n"
     "    J := L.IndexOf('W35');\n    K := (J + I) mod 10;\n    L.Exchange(J, K);\n    L.Add('w' + IntToStr(I mod 3));\n"
     "    L.Delete(10);\n    L.Add(L[0]);\n    L.Delete(0);\n    T := (T * 7 + J * 3 + K) mod 1000003;\n  end;\n"
     "  Result := IntToStr(T);\n  for I := 0 to L.Count - 1 do\n    Result := Result + ' ' + L[I];\n  L.Free;\nend;\n"},
    {"sorted",
     "function Case_sorted: String;\nvar\n  L: TStringList;\n  A, B, C: Integer;\nbegin\n  L := TStringList.Create;\n"
     "  L.Sorted := True;\n  A := L.Add('pear');\n  B := L.Add('Fig');\n  C := L.Add('fig');\n  L.Add('apple');\n"
     "  L.Add('PEAR');\n  Result := IntToStr(A) + IntToStr(B) + IntToStr(C) + ' ' + IntToStr(L.Count) + ' ' +\n"
     "    IntToStr(L.IndexOf('FIG')) + ' ' + IntToStr(L.IndexOf('plum')) + ' ' + L[0] + L[2];\n  L.Delete(0);\n"
     "  Result := Result + ' ' + IntToStr(L.IndexOf('pear'));\n  L.Free;\nend;\n"},
    {"values",
     "function Case_values: String;\nvar\n  L: TStringList;\n  I: Integer;\nbegin\n  L := TStringList.Create;\n"
     "  for I := 0 to 4 do\n    L.Add('k' + IntToStr(I) + '=' + IntToStr(I * 3));\n  L.Add('plain');\n  L.Add('eq=a=b');\n"
     "  Result := L.Values['k3'] + '|' + L.Values['K4'] + '|' + L.Values['nope'] + '|' + L.Values['plain'] + '|' +\n"
     "    L.Values['eq'];\n  for I := 0 to 4 do\n    L[I] := 'k' + IntToStr(4 - I) + '=x' + IntToStr(I);\n"
     "  L.Strings[5] := 'k9=nine';\n"
     "  Result := Result + '|' + L.Values['k3'] + '|' + L.Values['k9'] + '|' + IntToStr(L.Count);\n  L.Free;\nend;\n"},
    {"arguments",
     "function Case_arguments: String;\nvar\n  L: TStringList;\n  S: String;\n  I, J: Integer;\nbegin\n"
     "  L := TStringList.Create;\n  S := 'alpha';\n  L.Add(S);\n  L.Add(S + 'bet');\n  L.Add(Copy(S, 1, 2));\n"
     "  I := 0;\n  J := 2;\n  L.Exchange(I, J);\n  L.Add(L[L.Count - 1]);\n  L.Delete(J - 1);\n"
     "  Result := IntToStr(L.IndexOf(L[0])) + IntToStr(L.IndexOf(S + 'bet'));\n"
     "  for I := 0 to L.Count - 1 do\n    Result := Result + ' ' + L[I];\n  L.Free;\nend;\n"},
    // Lines added without objects and given them later: set, inserted with one, moved,
    // exchanged, sorted, copied by Assign, deleted and cleared; a list whose lines never held
    // one sorted and asked for nil.
    {"objects",
     "function Tags(L, M, N: TStringList): String;\nvar\n  I: Integer;\nbegin\n  Result := '';\n"
     "  for I := 0 to L.Count - 1 do\n  begin\n    Result := Result + ' ' + L[I];\n"
     "    if L.Objects[I] = M then\n      Result := Result + ':m'\n    else if L.Objects[I] = N then\n"
     "      Result := Result + ':n'\n    else if L.Objects[I] = nil then\n      Result := Result + ':-';\n  end;\nend;\n"
     "//@ global\nfunction Case_objects: String;\nvar\n  L, M, N, K: TStringList;\nbegin\n  L := TStringList.Create;\n"
     "  M := TStringList.Create;\n  N := TStringList.Create;\n  K := TStringList.Create;\n"
     "  L.Add('delta');\n  L.Add('alpha');\n  L.Add('charlie');\n  L.Objects[2] := nil;\n"
     "  Result := IntToStr(L.IndexOfObject(nil)) + IntToStr(L.IndexOfObject(M)) + Tags(L, M, N);\n"
     "  L.Objects[1] := M;\n  L.InsertObject(0, 'bravo', N);\n  L.Insert(2, 'echo');\n  L.Exchange(0, 3);\n"
     "  L.Move(1, 4);\n  Result := Result + ' /' + IntToStr(L.IndexOfObject(M)) + IntToStr(L.IndexOfObject(N)) +\n"
     "    IntToStr(L.IndexOfObject(nil)) + Tags(L, M, N);\n  M.Assign(L);\n  L.Sort;\n"
     "  Result := Result + ' /' + Tags(L, M, N) + ' /' + Tags(M, M, N);\n  L.Delete(0);\n  L.Delete(L.IndexOfObject(N));\n"
     "  Result := Result + ' /' + Tags(L, M, N);\n  L.Clear;\n  L.Add('foxtrot');\n"
     "  Result := Result + ' /' + IntToStr(L.IndexOfObject(M)) + IntToStr(L.IndexOfObject(nil)) + Tags(L, M, N);\n"
     "  K.Add('yew');\n  K.Add('oak');\n  K.Add('ash');\n  K.Sort;\n  K.Exchange(0, 2);\n  K.Move(0, 1);\n"
     "  Result := Result + ' /' + IntToStr(K.IndexOfObject(nil)) + IntToStr(K.IndexOfObject(L)) + Tags(K, M, N);\n"
     "  K.Free;\n  L.Free;\n  M.Free;\n  N.Free;\nend;\n"},
};

const char kListsMain[] = "//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n";

TEST(SlotListCalls, a_string_lists_methods_and_values_print_what_free_pascal_prints) {
    std::vector<slottest::PascalCase> cases(std::begin(kListCases), std::end(kListCases));
    slottest::expectCasesPrintAsFreePascal(QStringLiteral("listcalls"),
                                           "program listcalls;\n{$mode objfpc}{$H+}\nuses Classes, SysUtils;\n\n", "", cases);
}

// The same programs past 32 K characters take their form while they compile, their list
// calls through the member evaluators that share nodes (the list's own calls are left out
// there, for the memory a statement keeps).
TEST(SlotListCalls, the_same_programs_built_while_they_compile_end_as_on_the_tree) {
    script::SetSlotTreePartsEnabled(false);
    for (const slottest::PascalCase& c : kListCases) {
        SCOPED_TRACE(c.name);
        QString function = QString::fromStdString(c.function);
        const qsizetype body = function.indexOf(QLatin1String("begin\n")) + 6;
        function.insert(body, QStringLiteral("  { ") + QString(33 * 1024, QLatin1Char('-')) + QStringLiteral(" }\n"));
        const QString name = QStringLiteral("Case_") + QString::fromStdString(c.name);
        const QString module = QStringLiteral("//@ global\n") + function +
                               QStringLiteral("//@ global\nfunction Main: String;\nbegin\n  Result := ") + name +
                               QStringLiteral(";\nend;\n");
        const script::RunResult r = slottest::runBothWays(module);
        EXPECT_EQ(r.outcome, script::Outcome::Done) << r.failure.toStdString();
    }
    script::SetSlotTreePartsEnabled(true);
}

TEST(SlotListCalls, failures_and_lists_no_longer_held_end_as_on_the_tree) {
    static const struct {
        const char* name;
        const char* body;  ///< F's statements from line 9, L and M new lists, T a TStrings holding L
        const char* expected;
    } cases[] = {
        {"Delete past the end fails at the member", "  L.Add('a');\n  L.Delete(N);\n",
         "Run failure in F, line 10, column 5: List index out of bounds (3)"},
        {"Exchange with a negative index fails at the member", "  L.Add('a');\n  L.Exchange(0, -N);\n",
         "Run failure in F, line 10, column 5: List index out of bounds (-3)"},
        {"an item written past the end fails at the member", "  L.Add('a');\n  L[N] := 'b';\n",
         "Run failure in F, line 10, column 3: List index out of bounds (3)"},
        {"a Delete inside an expression's statement fails at its own member",
         "  K := L.Add('a');\n  K := K + L.IndexOf('a');\n  L.Delete(K + 1);\n",
         "Run failure in F, line 11, column 5: List index out of bounds (1)"},
        {"a freed list: reads give what they gave last, calls and writes do nothing",
         "  L.Add('k=v');\n  for I := 1 to 2 do\n  begin\n    K := L.IndexOf('k=v');\n    S := S + L.Values['k'];\n"
         "    L.Add('x');\n    L.Delete(0);\n    L[0] := 'y';\n    S := S + IntToStr(L.IndexOf('y'));\n"
         "    if I = 1 then\n      L.Free;\n  end;\n  S := S + IntToStr(K);\n",
         "v0v00"},
        {"a variable moved to another list between calls",
         "  T.Add('one');\n  M.Add('two');\n  for I := 1 to 2 do\n  begin\n    T.Add(IntToStr(I));\n"
         "    S := S + IntToStr(T.IndexOf('one')) + T.Values['x'];\n    T.Exchange(0, 1);\n    T := M;\n  end;\n"
         "  S := S + ' ' + L[0] + L[1] + ' ' + M[0] + M[1];\n",
         "0-1 1one 2two"},
        {"a variable given nil: nothing is called, reads keep their last",
         "  L.Add('a=1');\n  for I := 1 to 2 do\n  begin\n    S := S + L.Values['a'] + IntToStr(L.Add('b'));\n"
         "    L := nil;\n  end;\n",
         "1111"},
    };
    script::SetSlotTreePartsEnabled(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // (The body's first line is line 9.)
        const QString module = QStringLiteral("//@ global\nfunction F(N: Integer): String;\nvar\n  L, M: TStringList;\n"
                                              "  T: TStrings;\n  I, K: Integer;\n  S: String;\nbegin\n"
                                              "  L := TStringList.Create; M := TStringList.Create; T := L;\n") +
                               QString::fromLatin1(c.body) + QStringLiteral("  Result := S;\nend;\n") +
                               QString::fromLatin1(kListsMain);
        const script::RunResult r = slottest::runBothWays(module);
        EXPECT_EQ(r.outcome == script::Outcome::Failed ? r.failure : r.text, QString::fromLatin1(c.expected));
    }
    script::SetSlotTreePartsEnabled(true);
}

}  // namespace

// A sorted list refuses what would put a line where the caller chooses (Insert, InsertObject,
// Move, an item or an existing named value written over) with the class library's "Operation
// not allowed on sorted list", the list left as it was; a named value of a new name is added in
// its order, Exchange is let through (as the class library lets it), and so is a Move to the
// same place (nothing moves). Before, the list took them and its binary search then missed
// lines it held: `Insert(0, 'z')` gave "zbdf", and IndexOf('z') answered -1. Free Pascal
// prints the same for the rows it shares (its Move takes the line out before it refuses).
TEST(SlotListCalls, a_sorted_list_refuses_to_place_a_line_out_of_its_order) {
    static const struct {
        const char* name;
        const char* body;  ///< F's statements from line 8, L sorted holding b, d, f and k=1
        const char* expected;
    } cases[] = {
        {"Insert", "  L.Insert(0, 'z');\n", "Run failure in F, line 8, column 5: Operation not allowed on sorted list"},
        {"Insert past the end (the order first)", "  L.Insert(N + 9, 'z');\n",
         "Run failure in F, line 8, column 5: Operation not allowed on sorted list"},
        {"InsertObject", "  L.InsertObject(1, 'c', L);\n",
         "Run failure in F, line 8, column 5: Operation not allowed on sorted list"},
        {"Move", "  L.Move(0, 2);\n", "Run failure in F, line 8, column 5: Operation not allowed on sorted list"},
        {"Move of a line past the end (its index first)", "  L.Move(N + 4, 0);\n",
         "Run failure in F, line 8, column 5: List index out of bounds (7)"},
        {"an item written", "  L[1] := 'c';\n", "Run failure in F, line 8, column 3: Operation not allowed on sorted list"},
        {"an item written through Strings", "  L.Strings[N] := 'c';\n",
         "Run failure in F, line 8, column 5: Operation not allowed on sorted list"},
        {"a named value written over", "  L.Values['k'] := 'two';\n",
         "Run failure in F, line 8, column 5: Operation not allowed on sorted list"},
        {"a named value of a new name goes in its order",
         "  L.Values['c'] := 'x';\n  for I := 0 to L.Count - 1 do\n    S := S + L[I] + ' ';\n"
         "  S := S + IntToStr(L.IndexOf('c=x')) + IntToStr(L.IndexOf('k=1'));\n",
         "b c=x d f k=1 14"},
        {"Exchange is let through and the search goes by the order it assumes",
         "  L.Exchange(0, 3);\n  S := L[0] + L[3] + IntToStr(L.IndexOf('d')) + IntToStr(L.IndexOf('k=1'));\n",
         "k=1b1-1"},
        {"a Move to the same place moves nothing", "  L.Move(N - 2, N - 2);\n  S := L[1];\n", "d"},
        {"unsorted again, a line goes where it is put",
         "  L.Sorted := False;\n  L.Insert(0, 'z');\n  L[1] := 'a';\n  L.Move(0, 4);\n"
         "  for I := 0 to L.Count - 1 do\n    S := S + L[I];\n  S := S + IntToStr(L.IndexOf('z'));\n",
         "adfk=1z4"},
    };
    script::SetSlotTreePartsEnabled(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // (The body's first line is line 8.)
        const QString module = QStringLiteral("//@ global\nfunction F(N: Integer): String;\nvar\n  L: TStringList;\n"
                                              "  I: Integer;\n  S: String;\nbegin\n"
                                              "  L := TStringList.Create; L.Sorted := True; L.Add('f'); L.Add('k=1'); "
                                              "L.Add('b'); L.Add('d');\n") +
                               QString::fromLatin1(c.body) + QStringLiteral("  Result := S;\nend;\n") +
                               QString::fromLatin1(kListsMain);
        const script::RunResult r = slottest::runBothWays(module);
        EXPECT_EQ(r.outcome == script::Outcome::Failed ? r.failure : r.text, QString::fromLatin1(c.expected));
    }
    script::SetSlotTreePartsEnabled(true);
}
