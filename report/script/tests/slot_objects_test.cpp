// Objects and enumerated values in the slot form against the node tree: object variables
// given from another, from a constructor, a cast or nil; comparisons and `is`; casts to a
// class and to Integer; members of a cast or of a member; enumerated values assigned and
// compared; a date given an Integer; methods given objects and Chars; a list read after it
// was freed; failures of a nil object's member; constructors called as statements; routines
// of the module giving objects (recursive, failing); objects and Chars given to var
// parameters; comparisons of two calls of a recursive Char or Variant function. Each program runs with slot forms off and on
// and parts on the tree switched off, so that F takes a form only when every statement of it
// compiles to the form; both ways must end alike (value, kind, failure with its place), and
// each case states what it must give.

#include "report/script/tests/slot_form_runner.h"

#include "report/model/band_classes.h"
#include "report/model/graphic_components.h"
#include "report/model/memo.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/text_components.h"
#include "report/script/code_module.h"
#include "report/script/errors.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// One row is a whole script in miniature, used by both kObjectCases and kReportCases. The text
// starts at the first routine's heading, since the test puts the "//@ global" marker before it; a
// row with more routines carries the marker itself before each further one. The text has to end
// with a newline, because the marker for Main is joined straight on.
struct ObjectCase {
    const char* name;
    // Main passes 3, and rows lean on it to get values that are not literals: N - N is a zero, N -
    // 3 the first index, N - 2 the second, and N itself an index past the end of a list of one.
    // Changing the argument would change most expected texts.
    const char* function;  ///< F(N: Integer): String
    const char* expected;  ///< Main's value as a text, or the failure
    // Left null by a row that asks nothing about its helpers, as the Swap and Next rows do. Rows
    // on recursion or on a failure inside a helper name it, since the helper could otherwise run
    // on the tree while F alone had a form, and the row would no longer test calls from form to
    // form. The report rows do not use it.
    const char* alsoForm = nullptr;  ///< another routine of the module that must take a form
};

// (Main calls F(3).)
const ObjectCase kObjectCases[] = {
    {"object variables given from another, from nil, and compared",
     "function F(N: Integer): String;\nvar\n  L, M: TStringList;\n  O: TStrings;\nbegin\n  L := TStringList.Create;\n"
     "  M := L;\n  O := L;\n  M.Add('a');\n  Result := IntToStr(L.Count);\n  if M = L then Result := Result + ' same';\n"
     "  if O <> nil then Result := Result + ' set';\n  M := nil;\n  if M = nil then Result := Result + ' nil';\n"
     "  if not (M = L) then Result := Result + ' apart';\n  L.Free;\nend;\n",
     "1 same set nil apart"},
    {"is, casts to a class and to Integer, and a cast's member",
     "function F(N: Integer): String;\nvar\n  L, S: TStringList;\n  O: TStrings;\n  K: Integer;\nbegin\n"
     "  L := TStringList.Create;\n  O := L;\n  if O is TStrings then Result := 'strings';\n"
     "  if O is TStringList then Result := Result + ' list';\n  S := TStringList(O);\n"
     "  if S = L then Result := Result + ' cast';\n  if (TStringList(O) <> nil) then Result := Result + ' kept';\n"
     "  Result := Result + ' ' + TStringList(O).ClassName;\n  K := Integer(L);\n"
     "  if (K <> 0) and (K = Integer(O)) then Result := Result + ' handle';\n  L.Free;\nend;\n",
     "strings list cast kept TStringList handle"},
    {"a cast of an Integer and of a Variant gives the object or none",
     "function F(N: Integer): String;\nvar\n  L, S: TStringList;\n  V: Variant;\n  K: Integer;\nbegin\n"
     "  L := TStringList.Create;\n  L.Add('x');\n  K := Integer(L);\n  S := TStringList(K);\n"
     "  Result := IntToStr(S.Count);\n  K := N - N;\n  S := TStringList(K);\n  if S = nil then Result := Result + ' none';\n"
     "  V := L;\n  if (TStringList(V) = nil) then Result := Result + ' lost' else Result := Result + ' found';\n"
     "  S := TStringList(V);\n  Result := Result + ' ' + S.Strings[0];\n  L.Free;\nend;\n",
     "1 none found x"},
    {"an item of a list of lists, compared and cast",
     "function F(N: Integer): String;\nvar\n  L, M, S: TStringList;\nbegin\n  L := TStringList.Create;\n"
     "  M := TStringList.Create;\n  M.Add('inner');\n  L.AddObject('m', M);\n  L.AddObject('none', nil);\n"
     "  if L.Objects[1] = nil then Result := 'empty';\n  S := TStringList(L.Objects[0]);\n"
     "  Result := Result + ' ' + S.Strings[0];\n  M.Free;\n  L.Free;\nend;\n",
     "empty inner"},
    {"members of casts whose operands read slots: a handle, an item at a slot's index",
     "function F(N: Integer): String;\nvar\n  L, M: TStringList;\n  I, K, C: Integer;\n  T: String;\nbegin\n"
     "  L := TStringList.Create;\n  M := TStringList.Create;\n  M.Add('inner');\n  L.AddObject('none', nil);\n"
     "  L.AddObject('m', M);\n  K := Integer(M);\n  Result := TStringList(K).Strings[0];\n  for I := 0 to N - 2 do\n"
     "  begin\n    TStringList(L.Objects[I]).Add('z');\n    C := TStringList(L.Objects[I]).Count;\n"
     "    Result := Result + ' ' + IntToStr(C);\n  end;\n  I := 1;\n  T := TStringList(K).Strings[I];\n"
     "  Result := Result + ' ' + T;\n  M.Free;\n  L.Free;\nend;\n",
     "inner 0 2 z"},
    {"enumerated values assigned, compared and read from a member",
     "function F(N: Integer): String;\nvar\n  U, W: TppUnitType;\n  B: TBitmap;\nbegin\n  U := utMillimeters;\n"
     "  W := U;\n  if W = utMillimeters then Result := 'mm';\n  W := utInches;\n"
     "  if W <> U then Result := Result + ' changed';\n  B := TBitmap.Create;\n"
     "  if B.TransparentMode = tmAuto then Result := Result + ' auto';\n"
     "  if B.TransparentMode <> tmFixed then Result := Result + ' not fixed';\n  B.Free;\nend;\n",
     "mm changed auto not fixed"},
    {"an enumerated variable as a case selector",
     "function F(N: Integer): String;\nvar\n  U: TppUnitType;\n  I: Integer;\nbegin\n  Result := '';\n"
     "  for I := 1 to N do\n  begin\n    if I = 2 then U := utMillimeters else U := utInches;\n    case U of\n"
     "      utInches: Result := Result + 'in';\n      utMillimeters: Result := Result + 'mm';\n"
     "    else\n      Result := Result + '?';\n    end;\n  end;\nend;\n",
     "inmmin"},
    {"a date given an Integer literal or variable keeps its value, as the tree's date does",
     "function F(N: Integer): String;\nvar\n  D: TDateTime;\n  X: Integer;\nbegin\n  D := EncodeDate(2000, 1, 1);\n"
     "  D := 99;\n  Result := FloatToStr(D);\n  X := N * 2;\n  D := X;\n  Result := Result + ' ' + FloatToStr(D);\nend;\n",
     "36526 36526"},
    {"a date given a Double variable takes its day number",
     "function F(N: Integer): String;\nvar\n  D: TDateTime;\n  X: Double;\nbegin\n  X := 45000.75 + N;\n  D := X;\n"
     "  Result := FloatToStr(D);\nend;\n",
     "45003.75"},
    {"methods given Chars and objects, on a variable's object",
     "function F(N: Integer): String;\nvar\n  L, M: TStringList;\n  A: Char;\nbegin\n  L := TStringList.Create;\n"
     "  M := TStringList.Create;\n  A := 'q';\n  L.Add(A);\n  A := 'r';\n  L.Add(A);\n"
     "  Result := IntToStr(L.IndexOf(A));\n  M.Add('first');\n  M.AddStrings(L);\n"
     "  Result := Result + ' ' + IntToStr(M.Count) + ' ' + M.Strings[2];\n  L.Free;\n  M.Free;\nend;\n",
     "1 3 r"},
    {"a list read after it was freed",
     "function F(N: Integer): String;\nvar\n  L: TStringList;\n  O: TStrings;\nbegin\n  L := TStringList.Create;\n"
     "  L.Add('a');\n  O := L;\n  L.Free;\n  if O = nil then Result := 'nil' else Result := 'kept';\n"
     "  if (TStringList(O) = nil) then Result := Result + ' none';\n  Result := Result + ' ' + IntToStr(O.Count);\nend;\n",
     "nil none 0"},
    {"a method and a read of a nil object do nothing and give nothing",
     "function F(N: Integer): String;\nvar\n  L: TStringList;\nbegin\n  L := nil;\n  Result := 'x';\n"
     "  L.Add(Result);\n  Result := Result + ' ' + L.Strings[0];\nend;\n",
     "x "},
    {"an item past a cast list's end fails at its place",
     "function F(N: Integer): String;\nvar\n  L: TStringList;\n  O: TStrings;\nbegin\n  L := TStringList.Create;\n"
     "  L.Add('a');\n  O := L;\n  Result := TStringList(O).Strings[N - 3];\n  Result := Result + TStringList(O).Strings[N];\n"
     "end;\n",
     "Run failure in F, line 10, column 22: List index out of bounds (3)"},
    {"a constructor called as a statement, with and without an argument, makes its object and goes on",
     "function F(N: Integer): String;\nvar\n  L: TStringList;\n  B: TBitmap;\nbegin\n  TStringList.Create;\n"
     "  TBitmap.Create;\n  L := TStringList.Create;\n  TStringList.Create;\n  L.Add('a');\n  B := TBitmap.Create;\n"
     "  Result := IntToStr(L.Count);\n  if B.TransparentMode = tmAuto then Result := Result + ' auto';\n  L.Free;\n"
     "  B.Free;\nend;\n",
     "1 auto"},
    {"a routine of the module giving an object, called from the form and again from itself",
     "function Made(S: String): TStringList;\nbegin\n  Result := TStringList.Create;\n  Result.Add(S);\nend;\n"
     "//@ global\nfunction Chain(N: Integer): TStringList;\nbegin\n  if N = 0 then\n    Result := Made('0')\n"
     "  else\n  begin\n    Result := Chain(N - 1);\n    Result.Add(IntToStr(N));\n  end;\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  L, M: TStringList;\nbegin\n  L := Made('x' + IntToStr(N));\n"
     "  M := Chain(N);\n  Result := L.Strings[0] + ' ' + M.Strings[1] + M.Strings[3] + IntToStr(M.Count);\n"
     "  if Made('z') <> L then Result := Result + ' apart';\n  L.Free;\n  M.Free;\nend;\n",
     "x3 134 apart", "Chain"},
    {"a routine giving an object keeps nil and a freed object as the tree does",
     "function Made(S: String): TStringList;\nbegin\n  if S = '' then\n    Result := nil\n  else\n"
     "    Result := TStringList.Create;\nend;\n//@ global\nfunction F(N: Integer): String;\nvar\n  L: TStringList;\n"
     "begin\n  L := Made('');\n  if L = nil then Result := 'nil';\n  L := Made('a');\n  L.Free;\n"
     "  Result := Result + ' ' + IntToStr(L.Count);\nend;\n",
     "nil 0", "Made"},
    {"a failure inside a routine giving an object keeps its place, its caller's statement after it unrun",
     "function Made(S: String): TStringList;\nbegin\n  Result := TStringList.Create;\n  Result.Add(S);\n"
     "  S := Result.Strings[Length(S)];\nend;\n//@ global\nfunction F(N: Integer): String;\nvar\n  L: TStringList;\n"
     "begin\n  Result := 'before';\n  L := Made('ab');\n  Result := 'after';\nend;\n",
     "Run failure in Made, line 5, column 8: List index out of bounds (2)", "Made"},
    {"members of casts whose owners compute in the frame: read, called and read again",
     "function F(N: Integer): String;\nvar\n  L, M: TStringList;\n  I, K: Integer;\nbegin\n  L := TStringList.Create;\n"
     "  M := TStringList.Create;\n  M.Add('a');\n  M.Add('b');\n  L.AddObject('none', nil);\n  L.AddObject('m', M);\n"
     "  I := N - 3;\n  K := TStringList(L.Objects[I + 1]).Count;\n  Result := IntToStr(K);\n"
     "  TStringList(L.Objects[I + 1]).Add('c');\n  K := TStringList(L.Objects[N - 2]).Count;\n"
     "  Result := Result + ' ' + TStringList(L.Objects[I + 1]).Strings[I + 2] + IntToStr(K);\n"
     "  M.Free;\n  L.Free;\nend;\n",
     "2 c3"},
    {"var parameters of a routine of the module given objects",
     "procedure Swap(var A, B: TStringList);\nvar\n  T: TStringList;\nbegin\n  T := A;\n  A := B;\n  B := T;\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  L, M: TStringList;\nbegin\n"
     "  L := TStringList.Create;\n  M := TStringList.Create;\n  L.Add('l');\n  Swap(L, M);\n"
     "  Result := IntToStr(L.Count) + IntToStr(M.Count) + M.Strings[0];\n  L.Free;\n  M.Free;\nend;\n",
     "01l"},
    {"a var parameter of a routine of the module given a Char",
     "procedure Next(var C: Char);\nbegin\n  C := Copy('abcdefgh', Pos(C, 'abcdefgh') + 1, 1);\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  C: Char;\nbegin\n  C := 'a';\n  Next(C);\n"
     "  Next(C);\n  Result := C;\nend;\n",
     "c"},
    {"a comparison of two calls of a recursive Char function keeps its right operand",
     "function G(N: Integer): Char;\nbegin\n  if N <= 1 then\n    Result := Copy('abcdefghijklmnop', N + 1, 1)\n"
     "  else if G(N - 2) < G(N - 1) then\n    Result := Copy('abcdefghijklmnop', Pos(G(N - 1), 'abcdefghijklmnop') + 2, 1)\n  else\n    Result := G(N - 2);\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n  Result := '';\n"
     "  for I := 0 to N + 3 do\n    Result := Result + G(I);\nend;\n",
     "abdfhjl", "G"},
    {"a comparison of two calls of a recursive Variant function keeps its right operand",
     "function H(N: Integer): Variant;\nbegin\n  if N <= 1 then\n    Result := N * 10\n"
     "  else if H(N - 2) < H(N - 1) then\n    Result := H(N - 1) + 3\n  else\n    Result := H(N - 2);\nend;\n"
     "//@ global\nfunction F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n  Result := '';\n"
     "  for I := 0 to N + 2 do\n    Result := Result + ' ' + IntToStr(H(I));\nend;\n",
     " 0 10 13 16 19 22", "H"},
    {"TObject and TPersistent variables hold a list's objects and the list itself",
     "function F(N: Integer): String;\nvar\n  L, M: TStringList;\n  O: TObject;\n  P: TPersistent;\n  K: Integer;\nbegin\n"
     "  L := TStringList.Create;\n  M := TStringList.Create;\n  M.Add('m');\n  L.AddObject('a', M);\n"
     "  L.AddObject('b', nil);\n  O := L.Objects[0];\n  K := -1;\n  if O is TStringList then K := TStringList(O).Count;\n"
     "  Result := 'list ' + IntToStr(K);\n"
     "  O := L.Objects[1];\n  if O = nil then Result := Result + ' nil';\n  P := L;\n  M.Assign(P);\n"
     "  Result := Result + ' ' + IntToStr(M.Count) + TStringList(P).Strings[1];\n  if P is TObject then Result := Result + ' obj';\n"
     "  O := P;\n  Result := Result + ' ' + O.ClassName;\n  L.Free;\n  M.Free;\nend;\n",
     "list 1 nil 2b obj TStringList"},
    {"a sorted list ignores a string it holds, in any case; an unsorted one keeps it",
     "function F(N: Integer): String;\nvar\n  L: TStringList;\n  K: Integer;\nbegin\n  L := TStringList.Create;\n"
     "  L.Sorted := True;\n  L.Add('b');\n  L.Add('a');\n  K := L.Add('a');\n  L.Add('B');\n"
     "  Result := IntToStr(L.Count) + ' ' + IntToStr(K) + ' ' + L.Strings[0] + L.Strings[1];\n  L.Sorted := False;\n"
     "  L.Add('a');\n  Result := Result + ' ' + IntToStr(L.Count);\n  L.Free;\nend;\n",
     "2 0 ab 3"},
    {"a named value written empty deletes its item, and adds none when there is none",
     "function F(N: Integer): String;\nvar\n  L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.Values['a'] := '1';\n"
     "  L.Add('b');\n  L.Values['a'] := '';\n  L.Values['c'] := '';\n  Result := IntToStr(L.Count) + L.Strings[0];\n"
     "  L.Free;\nend;\n",
     "1b"},
    {"a variable of the Integer type given a text that is no number fails as an Integer does",
     "function F(N: Integer): String;\nvar\n  V: TppVariable;\nbegin\n  V := TppVariable.Create(nil);\n"
     "  V.DataType := dtInteger;\n  V.Value := '12';\n  Result := IntToStr(V.AsInteger);\n  V.Value := 'abc';\n"
     "  Result := Result + ' not reached';\nend;\n",
     "Run failure in F, line 9, column 5: Could not convert variant of type (String) into type (Integer)"},
    {"an Integer given a Variant holding a text that is no number fails the same way",
     "function F(N: Integer): String;\nvar\n  X: Variant;\n  I: Integer;\nbegin\n  X := 'abc';\n  I := X;\n"
     "  Result := IntToStr(I);\nend;\n",
     "Run failure in F, line 7, column 3: Could not convert variant of type (String) into type (Integer)"},
    {"a variable of the Double type given a text from a String variable",
     "function F(N: Integer): String;\nvar\n  V: TppVariable;\n  S: String;\nbegin\n  V := TppVariable.Create(nil);\n"
     "  V.DataType := dtDouble;\n  S := '2.5';\n  V.Value := S;\n  Result := FloatToStr(V.AsDouble);\n  S := 'x' + S;\n"
     "  V.Value := S;\nend;\n",
     "Run failure in F, line 12, column 5: Could not convert variant of type (String) into type (Double)"},
    {"a write in a loop that the variable refuses on a later pass fails at its place",
     "function F(N: Integer): String;\nvar\n  V: TppVariable;\n  S: String;\n  I: Integer;\nbegin\n"
     "  V := TppVariable.Create(nil);\n  V.DataType := dtInteger;\n  S := '4';\n  for I := 1 to N do\n  begin\n"
     "    V.Value := S;\n    S := S + 'x';\n  end;\n  Result := IntToStr(V.AsInteger);\nend;\n",
     "Run failure in F, line 12, column 7: Could not convert variant of type (String) into type (Integer)"},
    {"a cast of an Integer that is no object's handle gives nil",
     "function F(N: Integer): String;\nvar\n  L: TStringList;\n  K: Integer;\nbegin\n  L := TStringList.Create;\n"
     "  K := N;\n  L := TStringList(K);\n  Result := L.Strings[0];\nend;\n",
     ""},
};

// Each row is checked three ways: the outcome against the row's text, F having a form, and the
// named helper having one. The second and third matter as much as the first, since a routine that
// silently stayed on the tree would still give the right value.
TEST(SlotObjects, objects_and_enumerations_in_the_form_give_what_the_node_tree_gives) {
    // This is a switch for the whole process, not an argument of the run, so it is set before the
    // first row and must hold for both runBothWays and takesForm. With tree parts allowed, F could
    // have a form although the very statement a row is about was left to the tree.
    script::SetSlotTreePartsEnabled(false);
    // Rows are built so that a lost operand shows in the text. With G(0) = 'a' and G(1) = 'b',
    // G(2) finds 'a' < 'b' and takes the letter two after 'b', which is 'd'; were the right
    // operand overwritten by the nested call and the test false, it would give G(0), 'a'. Going on
    // this way for 0 to 6 gives "abdfhjl".
    for (const ObjectCase& c : kObjectCases) {
        // All rows share the same EXPECT lines, so the row's name in the trace is what tells which
        // script went wrong.
        SCOPED_TRACE(c.name);
        // Main comes last and only hands on F's value, so what is compared is a String that also
        // passed through a call between two routines of the module.
        const QString text = QStringLiteral("//@ global\n") + QString::fromLatin1(c.function) +
                             QStringLiteral("//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n");
        const script::RunResult r = slottest::runBothWays(text);
        // The outcome picks which text is compared, so a row cannot pass by ending the wrong way:
        // a script expected to fail but giving a value is held against the failure message, and
        // one expected to give '' but failing shows its message. This is why an empty expected
        // text, as in the row casting 3 to a TStringList, still says something.
        EXPECT_EQ(r.outcome == script::Outcome::Failed ? r.failure : r.text, QString::fromLatin1(c.expected));
        // Asked of the same text that was just run, since whether F takes a form depends on all
        // its statements. A new row whose F holds a statement the form does not cover fails here
        // even when its value is right.
        EXPECT_TRUE(slottest::takesForm(text, QStringLiteral("F")));
        if (c.alsoForm) {
            EXPECT_TRUE(slottest::takesForm(text, QString::fromLatin1(c.alsoForm)));
        }
    }
    // Set to true outright, not to a remembered value, so these tests take it that tree parts are
    // on when they start. EXPECT checks do not leave the function, so this is reached after a
    // failed row too; an ASSERT in the loop would return early and leave the switch off for the
    // tests after it.
    script::SetSlotTreePartsEnabled(true);
}

// A script's string lists are bounded as its strings are: a change that would take a list
// past MaxStringLength characters (an item counting kItemSize more than its text) is the run
// failure "Out of memory" at its place, the change not made; before, a list grown in an
// endless loop took the machine's memory and then ended with "Out of memory" and no place.
TEST(SlotObjects, a_string_list_grown_past_the_bound_of_strings_fails_at_its_place) {
    // The bound is kept for the whole process, so the value found here is put back at the end of
    // the test.
    const qsizetype bound = script::MaxStringLength();
    // Small enough that every growing row meets it after at most some hundreds of passes. Going by
    // the 62 empty items that fit in 1000 characters, an item counts 16 besides its text: items of
    // 'abc' count 19 each, so 52 of them make 988 and the 53rd, at 1007, is refused.
    script::SetMaxStringLength(1000);
    // The rows reach the bound through each way a list can grow: Add, Insert, Strings, Values, a
    // sorted Add and Text. Two more rows do as many passes but must not fail, which shows that the
    // count follows what the list holds and not how often it was changed.
    static const struct {
        const char* name;
        // The text is set between F's begin and its last "Result := S", so it must end with a
        // newline, and a row that is to end without failing has to put its answer in S. The 2000
        // passes of the counted loops are far more than the bound allows: even the item growing by
        // one letter is refused at 985 letters, as 985 + 16 is 1001.
        const char* body;  ///< F's statements, L a new empty list, K an Integer, S a String
        // The place tells which step refused. A call or a write made as a statement is placed at
        // the member's name, as in column 7 for L.Add indented by four; a call inside an
        // expression is placed where its operand starts, as in column 10 for "K := L.Add('')".
        const char* expected;
    } cases[] = {
        {"an item added in an endless loop", "  while True do\n    L.Add('abc');\n",
         "Run failure in F, line 8, column 7: Out of memory: a string list of more than 1000 characters"},
        {"an empty item added in an endless loop, counted by its place in the list",
         "  while True do\n    K := L.Add('');\n",
         "Run failure in F, line 8, column 10: Out of memory: a string list of more than 1000 characters"},
        {"items inserted at the front", "  repeat\n    L.Insert(0, 'front');\n  until False;\n",
         "Run failure in F, line 8, column 7: Out of memory: a string list of more than 1000 characters"},
        {"an item written longer and longer",
         "  L.Add('a');\n  for K := 1 to 2000 do\n    L.Strings[0] := L.Strings[0] + 'a';\n",
         "Run failure in F, line 9, column 7: Out of memory: a string list of more than 1000 characters"},
        {"named values written", "  for K := 1 to 2000 do\n    L.Values['k' + IntToStr(K)] := 'v';\n",
         "Run failure in F, line 8, column 7: Out of memory: a string list of more than 1000 characters"},
        {"a sorted list adding new strings", "  L.Sorted := True;\n  for K := 1 to 2000 do\n    L.Add(IntToStr(K));\n",
         "Run failure in F, line 9, column 7: Out of memory: a string list of more than 1000 characters"},
        {"a sorted list ignoring the string it holds stays within the bound",
         "  L.Sorted := True;\n  for K := 1 to 2000 do\n    L.Add('same');\n  S := IntToStr(L.Count);\n", "1"},
        {"a list doubled by its own text",
         "  L.Add('abcdefgh');\n  while True do\n    L.Text := L.Text + L.Text;\n",
         "Run failure in F, line 9, column 7: Out of memory: a string list of more than 1000 characters"},
        {"items deleted make room again",
         "  for K := 1 to 2000 do\n  begin\n    L.Add('abcdefgh');\n    if L.Count > 20 then\n      L.Delete(0);\n"
         "  end;\n  S := IntToStr(L.Count);\n",
         "20"},
    };
    script::SetSlotTreePartsEnabled(false);
    // In the doubling row the list must be what gives out, not the string joined from it. The
    // items go 1, 2, 4 up to 32, counting 32 * 24 = 768; the next text has 64 lines of 8 letters,
    // at most 640 characters with two for each line end, and so is a legal string, but as a list
    // it would count 64 * 24 = 1536.
    for (const auto& c : cases) {
        // The row that deletes as it adds never holds more than 21 items of 'abcdefgh', which
        // count 21 * 24 = 504, while the 2000 items added in all would count 48000. It would fail
        // if Delete did not give back what its item counted.
        SCOPED_TRACE(c.name);
        // (The body's first line is line 7.)
        const QString module = QStringLiteral("//@ global\nfunction F(N: Integer): String;\nvar\n  L: TStringList;\n"
                                              "  K: Integer;\n  S: String;\nbegin  L := TStringList.Create;\n") +
                               QString::fromLatin1(c.body) +
                               QStringLiteral("  Result := S;\nend;\n//@ global\nfunction Main: String;\nbegin\n"
                                              "  Result := F(3);\nend;\n");
        const script::RunResult r = slottest::runBothWays(module);
        EXPECT_EQ(r.outcome == script::Outcome::Failed ? r.failure : r.text, QString::fromLatin1(c.expected));
        // Holds for the failing rows as well: the refusal has to come out of the form itself with
        // its place, not from a run that fell to the tree.
        EXPECT_TRUE(slottest::takesForm(module, QStringLiteral("F")));
    }
    script::SetSlotTreePartsEnabled(true);
    // Put back after the last run, because the bound would otherwise cut short scripts of later
    // tests that have nothing to do with it.
    script::SetMaxStringLength(bound);
}

// Object lists and the objects a script makes and keeps are bounded too: a TList's item
// counts TStrings::kItemSize characters of the bound (an Add or Insert past it fails at its
// place, the list as it was), and no more than raMadeObjectLimit made objects may be alive
// (a constructor past it fails at its place); a freed one makes room again. Before, a list of
// objects grown in an endless loop took 1.2 GB in two minutes. (The objects a run leaves are
// freed when it ends, so each row starts with none.)
TEST(SlotObjects, object_lists_and_made_objects_are_bounded_at_their_place) {
    // Two separate bounds are changed here, the characters that also limit list items and the
    // number of living made objects, and both are kept to be put back at the end.
    const qsizetype bound = script::MaxStringLength();
    const qsizetype objects = raMadeObjectLimit();
    script::SetMaxStringLength(1000);  // (a list of 62 items)
    // Lower than the 62 items a list may hold, so that each bound can be met alone. A list filled
    // with nil, with itself or with one object over and over reaches 62 items with hardly any
    // object made, while a list given a new object on each pass runs out of objects first.
    raSetMadeObjectLimit(50);
    // Making objects into a variable and dropping them counts as keeping them: the row that
    // assigns TList.Create to P a hundred times must fail, since giving the variable a new object
    // does not free the one it held. Only Free makes room.
    static const struct {
        const char* name;
        // N, the parameter, is also used as a spare Integer. The row that frees in three orders
        // sets it to 0, to Count - 1 or to Count div 2, which is below Count for any list that is
        // not empty, so the index stays in range until the list is emptied.
        const char* body;  ///< F's statements from line 8, P a new TList, K an Integer, S a String
        // Columns tell the two bounds apart within one statement: for "P.Add(TStringList.Create)"
        // the refused constructor is at column 11, inside the argument, where a refused Add would
        // be at column 7.
        const char* expected;
    } cases[] = {
        {"an object list added to in an endless loop", "  while True do\n    K := P.Add(nil);\n",
         "Run failure in F, line 9, column 10: Out of memory: a list of more than 62 items"},
        {"an object list inserted into", "  repeat\n    P.Insert(0, P);\n  until False;\n",
         "Run failure in F, line 9, column 7: Out of memory: a list of more than 62 items"},
        {"items deleted make room again",
         "  for K := 1 to 200 do\n  begin\n    P.Add(P);\n    if P.Count > 20 then\n      P.Delete(0);\n  end;\n"
         "  S := IntToStr(P.Count);\n",
         "20"},
        {"an object in a variable added in an endless loop", "  L := TStringList.Create;\n  while True do\n    P.Add(L);\n",
         "Run failure in F, line 10, column 7: Out of memory: a list of more than 62 items"},
        {"lists made and kept", "  for K := 1 to 100 do\n    P.Add(TStringList.Create);\n",
         "Run failure in F, line 9, column 11: Out of memory: more than 50 objects made by the script and not freed"},
        {"lists made into a variable and kept",
         "  for K := 1 to 100 do\n  begin\n    L := TStringList.Create;\n    P.Add(L);\n  end;\n",
         "Run failure in F, line 10, column 10: Out of memory: more than 50 objects made by the script and not freed"},
        {"object lists made into a variable and dropped", "  for K := 1 to 100 do\n    P := TList.Create;\n",
         "Run failure in F, line 9, column 10: Out of memory: more than 50 objects made by the script and not freed"},
        {"lists made and freed make room again",
         "  for K := 1 to 500 do\n  begin\n    L := TStringList.Create;\n    L.Add(IntToStr(K));\n"
         "    S := L[0];\n    L.Free;\n  end;\n",
         "500"},
        {"lists freed first to last, last to first and from the middle make room again, up to the bound",
         "  for K := 1 to 3 do\n  begin\n    while P.Count < 40 do\n      P.Add(TStringList.Create);\n"
         "    while P.Count > 0 do\n    begin\n      N := 0;\n      if K = 2 then\n        N := P.Count - 1;\n"
         "      if K = 3 then\n        N := P.Count div 2;\n      L := TStringList(P.Items[N]);\n      L.Free;\n"
         "      P.Delete(N);\n    end;\n  end;\n  for K := 1 to 60 do\n    P.Add(TStringList.Create);\n",
         "Run failure in F, line 25, column 11: Out of memory: more than 50 objects made by the script and not freed"},
    };
    script::SetSlotTreePartsEnabled(false);
    // The row with three freeing orders makes 40 lists per pass, 120 in all, and stays under 50
    // living objects only if every order gives its room back. The closing loop of 60 then has to
    // fail, which shows that freeing has not raised the bound or lost count of it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // (The body's first line is line 8.)
        const QString module = QStringLiteral("//@ global\nfunction F(N: Integer): String;\nvar\n  P: TList;\n"
                                              "  L: TStringList;\n  K: Integer;\n  S: String;\nbegin  P := TList.Create;\n") +
                               QString::fromLatin1(c.body) +
                               QStringLiteral("  Result := S;\nend;\n//@ global\nfunction Main: String;\nbegin\n"
                                              "  Result := F(3);\nend;\n");
        // Both ways start from no living objects, as what a run leaves is freed at its end.
        // Without that, the second run of a row that fills up to 50 would fail sooner than the
        // first.
        const script::RunResult r = slottest::runBothWays(module);
        // Only the outcome is checked here; unlike the tests before it, this one does not ask that
        // F take a form.
        EXPECT_EQ(r.outcome == script::Outcome::Failed ? r.failure : r.text, QString::fromLatin1(c.expected));
    }
    script::SetSlotTreePartsEnabled(true);
    // The next test needs the usual bounds: one of its rows ends with 2001 lists alive in one
    // TList, far past both 62 items and 50 objects.
    script::SetMaxStringLength(bound);
    raSetMadeObjectLimit(objects);
}

// A list of objects' Add and Items read and the plain constructors of lists are called by
// the class manager itself, without the adapter's parameter list: the values, failures and
// places stay the adapter's (an index past either end, a Variant index, a freed item reading
// nil, the default property, an object made and freed in the same pass, the first object made
// kept while thousands after it are made and freed).
TEST(SlotObjects, lists_of_objects_and_made_lists_give_what_the_adapter_gives) {
    // These rows run with both bounds and the tree parts as they are normally set, and none asks
    // whether F took a form. What they pin down is that the short way for Add, Items and the
    // constructors differs in nothing a script can see.
    static const struct {
        const char* name;
        const char* body;  ///< F's statements from line 9, P a new TList, L a TStringList, V a Variant
        // Several answers are packed into one text so that a single wrong index shows. In the
        // first row the three Adds give 0, 1 and 2, so K is 0 + 1 * 10 + 2 * 100 = 210, and with
        // the count 3 behind "pnl" the text is "pnl2103".
        const char* expected;
    } cases[] = {
        {"items added and read back", "  K := P.Add(P);\n  K := K + P.Add(nil) * 10;\n  L := TStringList.Create;\n"
         "  K := K + P.Add(L) * 100;\n  if P.Items[0] = P then S := 'p';\n  if P.Items[1] = nil then S := S + 'n';\n"
         "  if P[2] = L then S := S + 'l';\n  S := S + IntToStr(K) + IntToStr(P.Count);\n",
         "pnl2103"},
        {"an index past the end", "  P.Add(P);\n  S := 'a';\n  if P.Items[1] = nil then\n    S := 'b';\n",
         "Run failure in F, line 11, column 6: List index out of bounds (1)"},
        {"an index below the start", "  P.Add(P);\n  K := -1;\n  if TList(P.Items[K]).Count = 0 then\n    S := 'b';\n",
         "Run failure in F, line 11, column 12: List index out of bounds (-1)"},
        {"a Variant index", "  P.Add(nil);\n  P.Add(P);\n  V := 1;\n  S := IntToStr(TList(P.Items[V]).Count);\n", "2"},
        {"a freed item reads nil",
         "  L := TStringList.Create;\n  P.Add(L);\n  L.Free;\n  if P.Items[0] = nil then S := 'nil' else S := 'kept';\n",
         "nil"},
        {"the first list kept while others are made and freed",
         "  L := TStringList.Create;\n  L.Add('first');\n  P.Add(L);\n  for K := 1 to 3000 do\n  begin\n"
         "    L := TStringList.Create;\n    L.Add(IntToStr(K));\n    P.Add(L);\n    if K mod 3 = 0 then\n"
         "    begin\n      L := TStringList(P.Items[P.Count - 2]);\n      S := L[0];\n      L.Free;\n"
         "      P.Delete(P.Count - 2);\n    end;\n  end;\n"
         "  S := TStringList(P.Items[0]).Strings[0] + ' ' + S + ' ' + IntToStr(P.Count) + ' ' +\n"
         "    TStringList(P.Items[P.Count - 1]).Strings[0];\n  TStringList(P.Items[0]).Free;\n",
         "first 2999 2001 3000"},
        {"a freed object added reads nil",
         "  L := TStringList.Create;\n  L.Free;\n  K := P.Add(L);\n  P.Add(L);\n"
         "  if P.Items[1] = nil then S := 'nil' + IntToStr(K) + IntToStr(P.Count);\n",
         "nil02"},
        {"an object added to a freed list",
         "  L := TStringList.Create;\n  P.Add(L);\n  P.Free;\n  S := 'on';\n  P.Add(L);\n  S := S + ' after';\n",
         "on after"},
        {"a list freed through its variable twice, and nil freed",
         "  L := TStringList.Create;\n  P.Add(L);\n  L.Free;\n  L.Free;\n  S := 'twice';\n  L := nil;\n  L.Free;\n"
         "  if P.Items[0] = nil then S := S + ' nil';\n",
         "twice nil"},
        {"an object added to nil", "  L := TStringList.Create;\n  P := nil;\n  K := P.Add(L);\n  S := IntToStr(K);\n", "0"},
        {"a list made into the variable of a freed one, read through the variable, the list and a cast",
         "  L := TStringList.Create;\n  P.Add(L);\n  L.Free;\n  L := TStringList.Create;\n  L.Add('b');\n  P.Add(L);\n"
         "  if P.Items[0] = nil then S := 'nil ';\n  S := S + TStringList(P.Items[1]).Strings[0] + IntToStr(L.Count);\n",
         "nil b1"},
        {"a freed list read through its variable reads as nil", "  L := TStringList.Create;\n  L.Free;\n  S := IntToStr(L.Count);\n",
         "0"},
        {"a freed list read through a cast of the list's item reads as nil",
         "  L := TStringList.Create;\n  L.Add('a');\n  P.Add(L);\n  L.Free;\n"
         "  S := '<' + TStringList(P.Items[0]).Strings[0] + '>';\n",
         "<>"},
        {"a list made into a variable in a loop, each freed through a cast of the list's item",
         "  for K := 1 to 300 do\n  begin\n    L := TStringList.Create;\n    L.Add(IntToStr(K));\n    P.Add(L);\n"
         "  end;\n  for K := 0 to P.Count - 1 do\n  begin\n    L := TStringList(P.Items[K]);\n"
         "    N := N + StrToInt(L[0]);\n    L.Free;\n  end;\n  S := IntToStr(N);\n  if P.Items[299] = nil then S := S + ' nil';\n",
         "45153 nil"},
    };
    // The row with 3000 lists frees the last but one on every third pass, so each three passes
    // leave two. That gives 1 + 2000 = 2001 items, the last freed text is 2999 and the last item
    // 3000. A store that reused the place of a living object would spoil 'first', which is read
    // only at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // (The body's first line is line 9.)
        const QString module = QStringLiteral("//@ global\nfunction F(N: Integer): String;\nvar\n  P: TList;\n"
                                              "  L: TStringList;\n  K: Integer;\n  S: String;\n  V: Variant;\n"
                                              "begin  P := TList.Create;\n") +
                               QString::fromLatin1(c.body) +
                               QStringLiteral("  Result := S;\nend;\n//@ global\nfunction Main: String;\nbegin\n"
                                              "  Result := F(3);\nend;\n");
        const script::RunResult r = slottest::runBothWays(module);
        // In the last row N is never set to zero, so the sum starts from the 3 that Main passes:
        // 300 * 301 / 2 = 45150, and 45153 in the text. A list freed through the cast must also
        // leave its item reading nil, which the final test of Items[299] checks.
        EXPECT_EQ(r.outcome == script::Outcome::Failed ? r.failure : r.text, QString::fromLatin1(c.expected));
    }
}

/// A report with a detail band holding Label1, Shape1 and Memo1, and its code module.
struct ObjectReport {
    // Declared before the pointers because members are initialised in the order they are declared,
    // and each part below is given the address of this form in its constructor. The struct itself
    // deletes none of the parts.
    TComponent form;
    TppReport* report = new TppReport(&form);
    TppDetailBand* detail = new TppDetailBand(&form);
    TppLabel* label = new TppLabel(&form);
    TppShape* shape = new TppShape(&form);
    TppMemo* memo = new TppMemo(&form);
    // Stays null until the constructor's last step, when the report has its band and named parts.
    TraCodeModule* module = nullptr;

    // Builds a new report for each run. The scripts change it, so two runs sharing one would not
    // start alike: the memo row adds three lines and expects the third at index 2, where a second
    // run on the same memo would find it at index 5.
    ObjectReport() {
        // The classes and adapters are registered before the module is created and any script is
        // compiled. This happens again with every report built, twice for each row, so the three
        // calls have to bear being repeated.
        script::RegisterCodeModuleClasses();
        report::RegisterReportClasses();
        script::RegisterObjectAdapters();
        report->SetName(QStringLiteral("ppReport1"));
        detail->SetReport(report);
        // Each part gets two different names on purpose, as they come out in different places.
        // Scripts write the user name, Label1 or Shape1, and read it back through UserName, while
        // the failure for freeing a report object gives the component name: "Cannot free
        // ppShape1".
        label->SetName(QStringLiteral("ppLabel1"));
        label->SetUserName(QStringLiteral("Label1"));
        label->SetBand(detail);
        shape->SetName(QStringLiteral("ppShape1"));
        shape->SetUserName(QStringLiteral("Shape1"));
        shape->SetBand(detail);
        memo->SetName(QStringLiteral("ppMemo1"));
        memo->SetUserName(QStringLiteral("Memo1"));
        memo->SetBand(detail);
        // Comes last, so that the module belongs to a report that already holds the label, shape
        // and memo the scripts name.
        module = TppReportModule::CreateForReport<TraCodeModule>(report);
    }
};

/// Main's outcome with slot forms on or off; aFormOfF: whether F took a form.
script::RunResult runReportMain(const QString& aText, bool aSlotForms, bool& aFormOfF) {
    // Has to come before the module is read and compiled, since it decides whether the routines
    // get slot forms at all.
    script::SetSlotFormsEnabled(aSlotForms);
    ObjectReport r;
    script::ReadCodeModuleText(*r.module, aText);
    // All routines are compiled before Main is looked up, so F has had its chance of a form by the
    // time it is asked about below.
    r.module->CompileAll(true);
    TraProgram* main = r.module->FindGlobalProgram(QStringLiteral("Main"));
    script::RunResult result;
    // With no Main in the module nothing is run and the result stays as constructed. Such a row
    // does not pass by accident when it expects an empty text, as F must also be found and have a
    // form.
    if (main)
        result = script::RunProgram(*main);
    TraProgram* f = r.module->FindGlobalProgram(QStringLiteral("F"));
    // False both when F has no form and when the module has no F, so the caller can take true as
    // proof that F was compiled to the form.
    aFormOfF = f && f->SlotForm();
    // Leaves forms on whichever way this run went, so a run on the tree does not switch them off
    // for what follows.
    script::SetSlotFormsEnabled(true);
    return result;
}

// These rows need a living report behind the names Label1, Shape1, Memo1 and Report, so they go
// through runReportMain. In the memo row the Add gives index 2 while Count, read in the same
// expression, gives 2 and not 3: it sees the lines as they were before that Add, and both ways
// must agree on this.
const ObjectCase kReportCases[] = {
    {"report objects tested with is, cast, and given to variables",
     "function F(N: Integer): String;\nvar\n  L: TppLabel;\n  V: Variant;\nbegin\n"
     "  if Label1 is TppLabel then Result := 'label';\n  if Shape1 is TppLabel then Result := Result + ' shape?';\n"
     "  L := TppLabel(Label1);\n  Result := Result + ' ' + L.UserName + ' ' + TppLabel(Label1).UserName;\n"
     "  L := TppLabel(Shape1);\n  if L = nil then Result := Result + ' nil';\n  V := Label1;\n  L := TppLabel(V);\n"
     "  if L is TppLabel then Result := Result + ' again';\nend;\n",
     "label Label1 Label1 nil again"},
    {"methods of a member called as statements and in expressions",
     "function F(N: Integer): String;\nbegin\n  Memo1.Lines.Add('first');\n  Memo1.Lines.Add(IntToStr(N));\n"
     "  Result := IntToStr(Memo1.Lines.Add('third')) + ' ' + IntToStr(Memo1.Lines.Count) + ' ' + Memo1.Lines.Strings[1];\n"
     "end;\n",
     "2 2 3"},
    {"a variable holding a memo's lines: each change goes back to the memo",
     "function F(N: Integer): String;\nvar\n  L: TStrings;\n  I: Integer;\nbegin\n  L := Memo1.Lines;\n"
     "  L.Add('first');\n  L.Add('second');\n  L.Exchange(0, 1);\n  L[0] := 'changed';\n  L.Delete(1);\n"
     "  I := L.Add('x');\n  Result := IntToStr(I) + ' ' + IntToStr(L.IndexOf('X')) + ' ' + Memo1.Lines[0] + ' ' +\n"
     "    IntToStr(Memo1.Lines.Count);\nend;\n",
     "1 1 changed 2"},
    {"the report's members compared",
     "function F(N: Integer): String;\nbegin\n  if Report.DetailBand = Report.Detail then Result := 'same';\n"
     "  if Report.DetailBand <> nil then Result := Result + ' set';\nend;\n",
     "same set"},
    {"a report object freed through a cast",
     "function F(N: Integer): String;\nbegin\n  Result := Shape1.UserName;\n  TppShape(Shape1).Free;\n"
     "  if (TppShape(Shape1) = nil) then Result := Result + ' gone';\nend;\n",
     "Run failure in F, line 4, column 20: Cannot free ppShape1: the script did not create it"},
    {"a report object freed through a variable",
     "function F(N: Integer): String;\nvar\n  S: TppShape;\nbegin\n  Result := Shape1.UserName;\n  S := TppShape(Shape1);\n"
     "  S.Free;\n  Result := Result + ' gone';\nend;\n",
     "Run failure in F, line 7, column 5: Cannot free ppShape1: the script did not create it"},
    {"a report component's constructor called as a statement, given nil and a report object",
     "function F(N: Integer): String;\nbegin\n  TppVariable.Create(nil);\n  TppLabel.Create(Report);\n"
     "  Result := Label1.UserName;\nend;\n",
     "Label1"},
    {"a member of a cast that does not match gives nothing",
     "function F(N: Integer): String;\nbegin\n  Result := 'x';\n  Result := TppLabel(Shape1).UserName;\nend;\n",
     ""},
};

TEST(SlotObjects, report_objects_in_the_form_give_what_the_node_tree_gives) {
    script::SetSlotTreePartsEnabled(false);
    // The row with a memo's lines in a variable checks that changes reach the memo itself: 'first'
    // and 'second' are exchanged, item 0 becomes 'changed', item 1 is deleted and 'x' is added at
    // index 1. IndexOf('X') finds it at 1 whatever its case, and the memo, read directly, has 2
    // lines.
    for (const ObjectCase& c : kReportCases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("//@ global\n") + QString::fromLatin1(c.function) +
                             QStringLiteral("//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n");
        bool treeForm = false, slotForm = false;
        // The tree's run is the measure and the form's run is held to it. Each builds its own
        // report, so nothing the first script did to the label, shape or memo reaches the second.
        const script::RunResult tree = runReportMain(text, false, treeForm);
        const script::RunResult fast = runReportMain(text, true, slotForm);
        // Guards the comparison: if the switch did not work and F had a form here too, the two
        // runs would agree without saying anything about the tree.
        EXPECT_FALSE(treeForm);
        EXPECT_TRUE(slotForm);
        // Comparing the whole results here lets the check below look at the tree's run alone; a
        // difference between the two ways is reported as such, and not as a wrong expected text.
        slottest::expectSameEnd(fast, tree);
        EXPECT_EQ(tree.outcome == script::Outcome::Failed ? tree.failure : tree.text, QString::fromLatin1(c.expected));
    }
    // As in the tests above, the switch goes back on only after all rows have run.
    script::SetSlotTreePartsEnabled(true);
}

}  // namespace
