// Plain properties of a report's named objects, and of the objects their members give, read
// and written through the adapters' bound accesses in the slot form (Variable1.AsInteger,
// Label1.Font.Size := ...), against the node tree: Integer, String and Boolean members read and
// written in loops, an object member giving another object between two reads, a renamed
// object no longer reached (each read then gives what it gave last, none before: nothing;
// writes write nothing), a Variant source and a failure inside a write placed where the tree places it,
// Integer operators over members (div and mod of negatives, results past 32 bits, a division by
// 0). Each row runs F through Main with slot forms off and on; F must take a form, and each row
// states what it must give (a failure: where the tree places it). Then a font reached through
// its label between runs in which the label is freed, made anew and the font's adapter
// replaced (what a chain holds of its named object must not outlive them). Then objects passed
// to a routine's Sender parameter by name, by variable and as nil, told apart there by `is`,
// across a name given to another object and a variable given another object between calls.
// Then the typed accessors of
// the bound accesses (published, a table's, the printable adapter's; Integer, String, Boolean
// and object values) against their Get and Set.

#include "report/model/band_classes.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/page/report_font.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"
#include "report/script/tests/labels_report.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <QStringList>

#include <functional>
#include <string>

namespace {

// One row of the four tables below: a piece of script and the text it must lead to. A row can use
// just the locals and routines declared by its own table's head, and the same letter can differ
// between them: V is a Variant in kCases and a TppVariable in kReachedCases. The pointers are to
// string literals, which live as long as the program, so the tables own nothing.
struct ChainCase {
    // Goes into the failure output through SCOPED_TRACE and is used for nothing else here. The
    // rows run in a loop inside one test, so this text is what tells which of them failed.
    const char* name;
    const char* statements;  ///< F's body after its locals are set; Result is F's value
    const char* expected;    ///< Main's value as a text, or "*line L, column C" for a failure there
};

/// F's locals and their first values (Label2's font 10 points), then the row's statements (from
/// line 8 of F's text), in a report holding Label1, Label2 and Variable1 (labels_report.h).
const char* const kHead =
    "function F(N: Integer): String;\n"
    "var\n"
    "  I, K: Integer;\n  S: String;\n  V: Variant;\n"
    "begin\n"
    "  K := 0; S := 'Quarry'; V := 'abc'; Label2.Font.Size := 10;\n";

// A read whose object is not reached falls back on what that same place in the text read last, not
// on the member's last known value. In the row renaming Label1 to 'Gone', S and K already hold
// 'one' and 14, but the reads in the last statement are places that had not read before, so they
// give an empty text and 0. That empty Caption is why "one" is followed by two spaces in the
// expected text.
const ChainCase kCases[] = {
    {"Integer, String and Boolean members of a font read and written",
     "  Label1.Font.Size := N * 3;\n  Label1.Font.Name := S;\n  Label1.Font.Bold := N > 2;\n"
     "  Label1.Font.Size := Label1.Font.Size + Label2.Font.Size;\n"
     "  Result := IntToStr(Label1.Font.Size) + ' ' + Label1.Font.Name + ' ' + Label2.Font.Name;\n"
     "  if Label1.Font.Bold and not Label2.Font.Bold then\n    Result := Result + ' bold';\n",
     "19 Quarry Courier bold"},
    {"a font's name written the same text again, read, changed by its reader and given on",
     "  for I := 1 to N do\n  begin\n    Label1.Font.Name := 'Arial';\n    S := Label1.Font.Name;\n"
     "    S := S + 'x';\n  end;\n  Label2.Font.Name := Label1.Font.Name;\n  Label1.Font.Name := S;\n"
     "  K := Length(Label1.Font.Name);\n  S := S + 'y';\n"
     "  Result := S + ' ' + Label1.Font.Name + ' ' + IntToStr(K) + ' ' + Label2.Font.Name;\n",
     "Arialxy Arialx 6 Arial"},
    {"members of named objects read and written in a loop",
     "  Variable1.AsInteger := 0;\n  Label1.Font.Size := 8;\n  for I := 1 to N * 7 do\n  begin\n"
     "    Variable1.AsInteger := Variable1.AsInteger + I mod 7;\n    if Label1.Font.Size >= 12 then\n"
     "      Label1.Font.Size := 8\n    else\n      Label1.Font.Size := Label1.Font.Size + 1;\n"
     "    K := K + Variable1.AsInteger * Label1.Font.Size;\n    Label1.Caption := Label1.Caption + 'a';\n"
     "  end;\n  Result := IntToStr(K) + ' ' + IntToStr(Length(Label1.Caption)) + ' ' + IntToStr(Variable1.AsInteger);\n",
     "6651 27 63"},
    {"an object member giving another object between two reads",
     "  Label1.Font.Size := 30;\n  K := Label1.Font.Size;\n  Label1.Font := Label2.Font;\n"
     "  Result := IntToStr(K) + ' ' + IntToStr(Label1.Font.Size) + ' ' + Label1.Font.Name;\n",
     "30 10 Courier"},
    {"a renamed object is no longer reached: its members give what they gave last",
     "  Label1.Caption := 'one';\n  Label1.Font.Size := 14;\n  S := Label1.Caption;\n  K := Label1.Font.Size;\n"
     "  Label2.UserName := 'Other';\n  Result := Label2.Caption + '|' + IntToStr(Label2.Font.Size);\n"
     "  TppLabel(Label1).UserName := 'Gone';\n  Label1.Caption := 'two';\n  Label1.Font.Size := 30;\n"
     "  Result := Result + '|' + S + ' ' + Label1.Caption + ' ' + IntToStr(Label1.Font.Size) + ' ' + IntToStr(K);\n",
     "|0|one  0 14"},
    {"an object given the name between two accesses is reached at once, not the one met before",
     "  for I := 1 to 2 do\n  begin\n    Label1.Caption := Label1.Caption + IntToStr(I);\n"
     "    Label1.Font.Size := Label1.Font.Size + I;\n    if I = 1 then\n    begin\n"
     "      Label1.UserName := 'Gone';\n      Label2.UserName := 'Label1';\n    end;\n  end;\n"
     "  Result := Label1.Caption + ' ' + IntToStr(Label1.Font.Size);\n",
     "Label12 12"},
    {"Integer operators over members: div and mod of negatives, past 32 bits and back",
     "  Variable1.AsInteger := 100000;\n  Label1.Font.Size := 7;\n"
     "  K := (0 - Variable1.AsInteger) div Label1.Font.Size;\n  Result := IntToStr(K);\n"
     "  K := (0 - Variable1.AsInteger) mod Label1.Font.Size;\n  Result := Result + ' ' + IntToStr(K);\n"
     "  K := Variable1.AsInteger - Label1.Font.Size * 3 + N;\n  Result := Result + ' ' + IntToStr(K);\n"
     "  K := 2147483647 + Label1.Font.Size - Variable1.AsInteger;\n  Result := Result + ' ' + IntToStr(K);\n"
     "  Variable1.AsInteger := Variable1.AsInteger * 3;\n  Result := Result + ' ' + IntToStr(Variable1.AsInteger);\n"
     "  K := Variable1.AsInteger * Variable1.AsInteger div 1000000;\n  Result := Result + ' ' + IntToStr(K);\n",
     "-14285 -5 99982 2147383654 300000 90000"},
    {"an Integer member written a product past 32 bits fails at the member",
     "  Variable1.AsInteger := 100000;\n  Variable1.AsInteger := Variable1.AsInteger * 30000;\n",
     "*line 9, column 13: Range check error"},
    {"an Integer operator over a member dividing by 0 fails at the operator",
     "  Variable1.AsInteger := 12;\n  K := Label1.Font.Size - Label1.Font.Size;\n  Result := IntToStr(Variable1.AsInteger div K);\n",
     "*line 10, column 42: Division by zero"},
    {"a Variant source goes through the member's assignment and fails at the write",
     "  Variable1.AsInteger := 5;\n  Label1.Caption := V;\n  Result := Label1.Caption;\n  Variable1.AsInteger := V;\n"
     "  Result := 'not reached';\n",
     "*line 11, column 13"},
};

// Puts a row of kCases between the head that opens F and the tail that closes it and adds Main.
// The texts are taken as Latin-1, one byte to a character, so a row must not hold characters
// outside that set.
QString moduleText(const char* aStatements) {
    // Each marker line starts another routine's text, which is why Main needs one of its own. The
    // argument 3 is built into the rows: N * 7 gives 21 passes and N * 3 a size of 9, so another
    // argument would change many expected texts.
    return QStringLiteral("//@ global\n") + QString::fromLatin1(kHead) + QString::fromLatin1(aStatements) +
           QStringLiteral("end;\n//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n");
}

// Integer steps may pass 32 bits as long as the stored result fits. 2147483647 + 7 - 100000 comes
// back to 2147383654, and 300000 * 300000 div 1000000 gives 90000, while 100000 * 30000 is still
// 3000000000 when AsInteger is written and fails there. Division cuts towards zero: -100000 div 7
// is -14285, and since -14285 * 7 is -99995, mod gives -5.
TEST(SlotMemberChains, report_object_members_read_and_written_through_bound_accesses_as_on_the_tree) {
    // The whole table runs twice, since a row must give one and the same text whether parts of F
    // may stay on the tree or not. A row that passes in one pass and fails in the other points at
    // the joint between the two ways of running.
    for (const bool treeParts : {false, true})
    for (const ChainCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(treeParts ? "parts on the tree on" : "parts on the tree off");
        // Needs its name: an unnamed temporary would end with this statement, before the row is
        // run, while the named object lasts until the end of this pass of the loop.
        const slottest::TreeParts parts(treeParts);
        const QString text = moduleText(c.statements);
        // The rows count on a report in its starting state. The loop row expects a caption 27
        // letters long, the 6 of "Label1" plus one for each of 21 passes, so nothing an earlier
        // row wrote may still be there.
        slottest::expectRowInReport(text, c.expected);
    }
}

/// F's locals for the rows reaching objects otherwise than by name (from line 14 of F's text),
/// with Grow, a routine whose Sender parameter is cast to a label, before F.
const char* const kReachedHead =
    "function Grow(Sender: TObject; K: Integer): Integer;\n"
    "begin\n"
    "  TppLabel(Sender).Font.Size := TppLabel(Sender).Font.Size + K;\n"
    "  Result := TppLabel(Sender).Font.Size;\n"
    "end;\n"
    "//@ global\n"
    "function F(N: Integer): String;\n"
    "var\n"
    "  I, K: Integer;\n  S: String;\n  X: Double;\n  V: TppVariable;\n  A: TppLabel;\n  Ft: TFont;\n"
    "  O: TObject;\n  L: TStringList;\n  P: TList;\n"
    "begin\n"
    "  K := 0; S := ''; L := TStringList.Create; P := TList.Create; Label2.Font.Size := 10;\n";

// The same members reached through a variable, an alias of a named object, a parameter (a
// handler's Sender), a cast and a list's objects: one way for all of them, each giving what
// the tree gives (and what the named object's members give).
const ChainCase kReachedCases[] = {
    {"an alias of a named object and a variable holding its font",
     "  V := Variable1;\n  A := Label1;\n  Ft := Label2.Font;\n  V.AsInteger := N;\n  A.Font.Size := 8;\n"
     "  for I := 1 to 5 do\n  begin\n    V.AsInteger := V.AsInteger + Variable1.AsInteger;\n"
     "    A.Font.Size := A.Font.Size + Label1.Font.Size mod 3;\n    Ft.Size := Ft.Size + I;\n"
     "    Ft.Bold := not Ft.Bold;\n    A.Caption := A.Caption + Ft.Name;\n  end;\n"
     "  Result := IntToStr(Variable1.AsInteger) + ' ' + IntToStr(Label1.Font.Size) + ' ' + IntToStr(V.AsInteger) + ' ' +\n"
     "    IntToStr(Label2.Font.Size) + ' ' + IntToStr(Length(Label1.Caption));\n  if Label2.Font.Bold then\n"
     "    Result := Result + ' bold';\n",
     "96 16 96 25 41 bold"},
    {"a parameter cast to a label: no label, nothing written and the read gives what it gave last",
     "  A := Label1;\n  O := Variable1;\n  K := Grow(A, 2);\n  K := K * 100 + Grow(O, 5);\n  O := nil;\n"
     "  K := K * 100 + Grow(O, 1);\n"
     "  Result := IntToStr(K) + ' ' + IntToStr(Label1.Font.Size);\n",
     "101010 10"},
    {"a list's objects cast, read and written",
     "  L.AddObject('v', Variable1);\n  L.AddObject('f', Label1.Font);\n  TppVariable(L.Objects[0]).AsInteger := 7;\n"
     "  for I := 0 to N do\n    TFont(L.Objects[1]).Size := TFont(L.Objects[1]).Size + TppVariable(L.Objects[I mod 2]).AsInteger;\n"
     "  Result := IntToStr(Label1.Font.Size) + ' ' + IntToStr(Variable1.AsInteger) + ' ' + TFont(L.Objects[1]).Name;\n",
     "36 7 MS Sans Serif"},
    {"a list's item at a fixed index read again after it is set, inserted before, deleted, freed, not a font, "
     "and its list made anew",
     "  Label1.Font.Size := 5;\n  L.AddObject('f', Label1.Font);\n"
     "  for I := 1 to 9 do\n  begin\n    S := S + IntToStr(TFont(L.Objects[0]).Size) + ' ';\n"
     "    if I = 1 then\n      L.Objects[0] := Label2.Font\n"
     "    else if I = 2 then\n      L.Insert(0, 'x')\n"
     "    else if I = 3 then\n    begin\n      L.Delete(0);\n      Label2.Font.Size := 11;\n    end\n"
     "    else if I = 4 then\n    begin\n      O := TFont.Create;\n      TFont(O).Size := 12;\n      L.Objects[0] := O;\n    end\n"
     "    else if I = 5 then\n    begin\n      O.Free;\n      O := TFont.Create;\n      TFont(O).Size := 13;\n    end\n"
     "    else if I = 6 then\n    begin\n      L.Free;\n      L := TStringList.Create;\n      L.AddObject('n', Label1.Font);\n    end\n"
     "    else if I = 7 then\n      L.Objects[0] := Variable1\n"
     "    else if I = 8 then\n    begin\n      L.Objects[0] := Label1.Font;\n      Label1.Font.Size := 6;\n    end;\n"
     "  end;\n  Result := S;\n",
     "5 10 10 11 12 12 5 5 6 "},
    {"a TList's items by Items and by its default",
     "  P.Add(Label1);\n  P.Add(Label2);\n  TppLabel(P.Items[1]).Font.Size := 12;\n  TppLabel(P[0]).Caption := 'x';\n"
     "  Result := IntToStr(Label2.Font.Size) + Label1.Caption + TppLabel(P[1]).Font.Name + IntToStr(TppLabel(P[N - 3]).Font.Size);\n",
     "12xCourier8"},
    {"a cast that fails, and a variable given another object and nil",
     "  O := Label1;\n  for I := 1 to 2 do\n  begin\n    K := K + TppLabel(O).Font.Size;\n    TppLabel(O).Font.Size := 20;\n"
     "    O := Variable1;\n  end;\n  A := Label1;\n  A.Caption := 'one';\n  A := Label2;\n  A.Caption := 'two';\n"
     "  S := A.Caption;\n  A := nil;\n  A.Caption := 'three';\n"
     "  Result := IntToStr(K) + ' ' + IntToStr(Label1.Font.Size) + ' ' + Label1.Caption + Label2.Caption + S + A.Caption;\n",
     "16 20 onetwotwo"},
    {"a cast of an object member (a font, a band) read and written, a cast that fails and a member of nil",
     "  A := Label1;\n  for I := 1 to 3 do\n    TFont(A.Font).Size := TFont(Label1.Font).Size + I;\n"
     "  K := TFont(A.Font).Size;\n  TppBand(A.Band).Visible := False;\n"
     "  if TppBand(Label1.Band).Visible then S := 'shown' else S := 'hidden';\n"
     "  TppBand(A.Band).Visible := True;\n  O := Label2;\n  K := K * 100 + TppVariable(TppLabel(O).Font).AsInteger;\n"
     "  A := nil;\n  TFont(A.Font).Size := 30;\n  K := K * 100 + TFont(A.Font).Size;\n"
     "  if TppBand(Label2.Band).Visible then S := S + ' shown';\n"
     "  Result := IntToStr(K) + ' ' + S + ' ' + IntToStr(Label1.Font.Size);\n",
     "140000 hidden shown 14"},
    {"an element past the list's end fails at the element",
     "  L.AddObject('a', Label1);\n  K := TppLabel(L.Objects[N]).Font.Size;\n",
     "*line 15, column 17: List index out of bounds (3)"},
    {"Single members of a variable's object read and written from numbers",
     "  A := Label1;\n  A.Left := 1.5;\n  A.Width := A.Left * N;\n  Label1.Top := A.Width + 0.25;\n  X := A.Top;\n"
     "  A.Height := I;\n  A.Height := A.Height + 2;\n"
     "  Result := FloatToStr(Label1.Left) + ' ' + FloatToStr(A.Width) + ' ' + FloatToStr(X) + ' ' + FloatToStr(A.Height);\n",
     "1.5 4.5 4.75 2"},
    {"Single members of a variable's object written and read back in inches, millimetres and screen pixels",
     "  A := Label1;\n  A.Units := utInches;\n  A.Left := 1;\n  A.Width := 0.5;\n  A.Top := A.Left + A.Width;\n"
     "  S := IntToStr(A.mmLeft) + ' ' + IntToStr(A.mmTop) + ' ' + FloatToStr(A.Top);\n  A.Units := utMillimeters;\n"
     "  A.Left := A.Top + 0.25;\n  A.Width := A.Width * 2;\n  S := S + ' ' + IntToStr(A.mmLeft) + ' ' + IntToStr(A.mmWidth);\n"
     "  A.Units := utScreenPixels;\n  A.Left := A.Left + 11;\n"
     "  Result := S + ' ' + IntToStr(Label1.mmLeft) + ' ' + FloatToStr(A.Left);\n",
     "25400 38100 1.5 38350 25400 41275 156"},
    {"Boolean members written from comparisons, and Single members compared with Integer constants",
     "  A := Label1;\n  A.Units := utMillimeters;\n  A.Left := 0;\n  Ft := Label2.Font;\n"
     "  for I := 1 to 9 do\n  begin\n    A.Left := A.Left + 0.75;\n    A.Visible := I mod 3 <> 0;\n"
     "    Ft.Bold := A.Left >= 3;\n    Label2.Visible := A.Visible;\n"
     "    if A.Left > 4 then\n      S := S + '>'\n    else if A.Left = 3 then\n      S := S + '='\n"
     "    else if A.Left <= N then\n      S := S + '<';\n"
     "    if Label2.Visible then\n      S := S + 'v';\n    if Ft.Bold then\n      S := S + 'b';\n  end;\n"
     "  Result := S;\n",
     "<v<v<=vbvb>b>vb>vb>b"},
    {"Single members and a Double computed from members, exact steps and steps that are not",
     "  A := Label1;\n  A.Units := utMillimeters;\n  A.Left := 1.25;\n  A.Top := 2.5;\n  X := 0.1;\n"
     "  for I := 1 to N do\n  begin\n    A.Width := A.Top - A.Left + 1;\n    A.Top := A.Left * 3 + A.Width;\n"
     "    A.Left := A.Left + X * I;\n    X := X + A.Left * 0.25 - A.Top;\n  end;\n"
     "  S := FloatToStr(A.Left) + ' ' + FloatToStr(A.Top) + ' ' + FloatToStr(A.Width) + ' ' + FloatToStr(X);\n"
     "  A.Units := utInches;\n  A.Left := A.Left + A.Width * 2;\n  X := A.Left - 1;\n  A.Top := 1e-30 + A.Left;\n"
     "  Result := S + ' ' + FloatToStr(A.Left) + ' ' + IntToStr(A.mmLeft) + ' ' + FloatToStr(X) + ' ' + FloatToStr(A.Top);\n",
     "0 10.6999998092651 10.6999998092651 -25.9624996125698 0.842599987983704 21402 -0.157400012016296 0.842599987983704"},
    {"number members in steps of every shape into a Double, a Single member and comparisons, exact or not",
     "  A := Label1;\n  A.Units := utMillimeters;\n  A.Left := 1.25;\n  A.Top := 2.5;\n  A.Width := 4;\n  X := 0.5;\n"
     "  X := X + A.Width;\n  S := FloatToStr(X);\n  X := A.Left + (A.Top - X);\n  S := S + ' ' + FloatToStr(X);\n"
     "  X := (A.Top - X) + A.Left;\n  S := S + ' ' + FloatToStr(X);\n"
     "  A.Height := A.Top - A.Left + 1;\n  X := X + A.Left * A.Top - A.Width + 1;\n"
     "  S := S + ' ' + FloatToStr(A.Height) + ' ' + FloatToStr(X);\n"
     "  X := 0.1;\n  A.Width := A.Left - X * A.Top + 10;\n  X := X * A.Left + A.Top;\n"
     "  S := S + ' ' + FloatToStr(A.Width) + ' ' + FloatToStr(X);\n"
     "  if A.Height >= 2 then\n    S := S + ' h';\n  if A.Width < 11 then\n    S := S + ' w';\n"
     "  if A.Left <> 1 then\n    S := S + ' l';\n  if A.Top = 2 then\n    S := S + ' t';\n"
     "  Result := S;\n",
     "4.5 -0.75 4.5 2.25 4.625 11 2.625 h l"},
    {"number members through a cast, a list's element and a failed cast into a Double and compared",
     "  A := Label1;\n  A.Units := utMillimeters;\n  A.Left := 2;\n  A.Width := 3;\n  O := Label1;\n  P.Add(Label1);\n"
     "  X := 1;\n  X := X + TppLabel(O).Width;\n  X := TppLabel(P[0]).Left * 2 + X;\n  S := FloatToStr(X);\n"
     "  if TppLabel(P[0]).Left > 1 then\n    S := S + ' a';\n  O := Variable1;\n  X := X + TppLabel(O).Width;\n"
     "  if TppLabel(O).Width >= 3 then\n    S := S + ' b';\n  if TppLabel(P[N - 3]).Width < 3 then\n    S := S + ' c';\n"
     "  Result := S + ' ' + FloatToStr(X);\n",
     "8 a 8"},
    {"a Double computed from a member past a Double's range in Extended steps",
     "  A := Label1;\n  A.Left := 2;\n  X := 1e300;\n  X := X * X - A.Left;\n  Result := FloatToStr(X);\n",
     "*line 17, column 3: Floating point overflow"},
    {"a Single member computed past its range in Extended steps fails at the member",
     "  A := Label1;\n  A.Left := 2;\n  X := 1e300;\n  A.Width := A.Left * X + 1;\n",
     "*line 17, column 5: Floating point overflow"},
    {"a Single member given a number past its range fails at the member",
     "  A := Label1;\n  X := 1e300;\n  A.Left := X;\n",
     "*line 16, column 5: Floating point overflow"},
    {"ClassName by name, variable, alias, cast and a list's objects, of a failed cast and of nil",
     "  A := Label1;\n  O := Variable1;\n  Ft := Label2.Font;\n  L.AddObject('f', Label1.Font);\n  P.Add(Label2);\n"
     "  for I := 1 to 2 do\n  begin\n"
     "    S := S + Label1.ClassName + A.ClassName + O.ClassName + Ft.ClassName + A.Font.ClassName + '/' +\n"
     "      TppLabel(O).ClassName + '/' + TFont(L.Objects[0]).ClassName + TppLabel(P[0]).Font.ClassName + ';';\n"
     "    O := Label2;\n  end;\n  O := nil;\n  A := nil;\n"
     "  Result := S + O.ClassName + '/' + A.ClassName + '/' + TObject(P.Items[0]).ClassName;\n",
     "TppLabelTppLabelTppVariableTppFontTppFont//TppFontTppFont;TppLabelTppLabelTppLabelTppFontTppFont/TppLabel/TppFontTppFont;"
     "//TppLabel"},
    {"Assign of fonts by name, variable, alias, cast and a list's objects, and to nil",
     "  A := Label1;\n  Ft := Label2.Font;\n  O := Label2;\n  L.AddObject('f', Label1.Font);\n  P.Add(Label2);\n"
     "  for I := 1 to N do\n  begin\n    Ft.Size := 10 + I;\n    A.Font.Assign(Label2.Font);\n    S := S + IntToStr(Label1.Font.Size);\n"
     "    Ft.Size := 20 + I;\n    TFont(L.Objects[0]).Assign(TppLabel(O).Font);\n    S := S + IntToStr(A.Font.Size);\n"
     "    Ft.Size := 30 + I;\n    Label1.Font.Assign(Ft);\n    S := S + IntToStr(Label1.Font.Size);\n"
     "    Label2.Font.Assign(TppLabel(P[0]).Font);\n    S := S + IntToStr(Label2.Font.Size) + ';';\n  end;\n"
     "  Ft.Size := 7;\n"
     "  A := nil;\n  A.Font.Assign(Ft);\n"
     "  Result := S + ' ' + IntToStr(Label2.Font.Size);\n",
     "11213131;12223232;13233333; 7"},
    {"ClassName of a list's objects cast to TObject at a varying index, a font assigned between",
     "  A := Label1;\n  Ft := A.Font;\n  L.AddObject('label', Label1);\n  L.AddObject('variable', Variable1);\n"
     "  for I := 1 to 6 do\n  begin\n    Label2.Font.Size := I mod 30 + 8;\n    A.Font.Assign(Label2.Font);\n"
     "    K := K + Length(A.ClassName) + Length(TObject(L.Objects[I mod 2]).ClassName) + Ft.Size;\n  end;\n"
     "  Result := IntToStr(K);\n",
     "174"},
    {"ClassName of a list's element at an index running a routine",
     "  A := Label1;\n  L.AddObject('label', Label1);\n  A.Font.Size := 8;\n"
     "  for I := 1 to 2 do\n    S := S + TObject(L.Objects[Grow(A, 0) - 8]).ClassName + '!';\n"
     "  K := Length(TObject(L.Objects[Grow(A, 0) - 8]).ClassName);\n  Result := S + IntToStr(K);\n",
     "TppLabel!TppLabel!8"},
    {"Assign of what a font does not take, and of nil, fails at the member",
     "  Ft := Label1.Font;\n  O := nil;\n  if N = 3 then\n    Ft.Assign(Variable1);\n  Label1.Font.Assign(TFont(O));\n",
     "*line 17, column 8: Cannot assign a TppVariable to a TppFont"},
    {"Assign of a failed cast's font fails at the member",
     "  O := Variable1;\n  Label1.Font.Assign(TppLabel(O).Font);\n",
     "*line 15, column 15: Cannot assign a nil to a TppFont"},
    {"Assign from a list's element past its end fails at the element",
     "  Ft := Label1.Font;\n  Ft.Assign(TFont(L.Objects[N]));\n",
     "*line 15, column 19: List index out of bounds (3)"},
    {"a cast's object freed and an object of another class made after it, by variable and by a list's element",
     "  for I := 1 to 3 do\n  begin\n    O := TStringList.Create;\n    TStringList(O).Add('a');\n"
     "    L.AddObject('made', O);\n    K := K * 10 + TStringList(O).Count + TStringList(L.Objects[0]).Count;\n"
     "    O.Free;\n    O := TList.Create;\n    L.Objects[0] := O;\n"
     "    K := K * 10 + TStringList(O).Count + TStringList(L.Objects[0]).Count;\n    O.Free;\n    L.Clear;\n  end;\n"
     "  Result := IntToStr(K);\n",
     "202020"},
    {"an Integer member of a variable's object written a product past 32 bits fails at the member",
     "  V := Variable1;\n  V.AsInteger := 100000;\n  V.AsInteger := V.AsInteger * 30000;\n",
     "*line 16, column 5: Range check error"},
    {"Single members written from exact steps through one cast meeting a label and a variable in turn, units changed between",
     "  Label1.Units := utMillimeters;\n  Variable1.Units := utMillimeters;\n  Label1.Left := 1;\n  Variable1.Left := 2;\n"
     "  for I := 1 to 6 do\n  begin\n    if I mod 2 = 0 then\n      O := Variable1\n    else\n      O := Label1;\n"
     "    TppComponent(O).Left := TppComponent(O).Left + 0.25;\n    TppComponent(O).Width := TppComponent(O).Left * 2 - 1;\n"
     "    if I = 3 then\n      Label1.Units := utInches;\n"
     "    S := S + FloatToStr(TppComponent(O).Left) + ' ' + FloatToStr(TppComponent(O).Width) + ',';\n  end;\n"
     "  Result := S + IntToStr(Label1.mmLeft) + ' ' + IntToStr(Variable1.mmWidth);\n",
     "1.25 1.5,2.25 3.5,0.0590999983251095 0.0786999985575676,2.5 4,0.3091000020504 0,2.75 4.5,7851 4500"},
    {"Single members written from exact steps on a variable given another object, nil and a freed object between",
     "  A := Label1;\n  A.Units := utMillimeters;\n  A.Left := 3;\n  Label2.Units := utMillimeters;\n  Label2.Left := 7;\n"
     "  for I := 1 to 5 do\n  begin\n    A.Left := A.Left + 0.5;\n    A.Top := A.Left * 2;\n"
     "    S := S + FloatToStr(A.Left) + ' ' + FloatToStr(A.Top) + ',';\n"
     "    if I = 1 then\n      A := Label2\n    else if I = 2 then\n      A := nil\n"
     "    else if I = 3 then\n    begin\n      A := TppLabel.Create(nil);\n      A.Units := utMillimeters;\n    end\n"
     "    else if I = 4 then\n      A.Free;\n  end;\n"
     "  Result := S + FloatToStr(Label1.Left);\n",
     "3.5 7,7.5 15,7.5 15,0.5 1,0.5 1,3.5"},
    {"Single members written from exact steps past what the label takes read back as it keeps them",
     "  A := Label1;\n  A.Units := utMillimeters;\n  A.Left := 5;\n  A.Width := 4;\n"
     "  A.Left := A.Left - 10;\n  A.Width := A.Left - A.Width;\n  S := FloatToStr(A.Left) + ' ' + FloatToStr(A.Width);\n"
     "  A.Left := A.Left + 100000;\n  A.Top := A.Left - 100000;\n  A.Width := A.Width + 0.0001220703125;\n"
     "  Result := S + ' ' + FloatToStr(A.Left) + ' ' + FloatToStr(A.Top) + ' ' + FloatToStr(A.Width);\n",
     "0 0 203.199996948242 0 0"},
    {"Single members written exact sums a float does not hold, rounded to the float",
     "  A := Label1;\n  A.Units := utMillimeters;\n  A.Left := 3;\n  X := 1 / 1073741824;\n"
     "  A.Width := A.Left + X;\n  A.Top := A.Left - X;\n  S := FloatToStr(A.Width) + ' ' + FloatToStr(A.Top);\n"
     "  X := X * 3;\n  A.Left := A.Left * 4 + X;\n  X := A.Left + X;\n"
     "  Result := S + ' ' + FloatToStr(A.Left) + ' ' + IntToStr(A.mmLeft) + ' ' + FloatToStr(X - 12);\n",
     "3 3 12 12000 2.79396772384644E-9"},
    {"a Single member written an exact sum past a float's range fails at the member",
     "  X := 1e39;\n  A := Label1;\n  A.Left := 0;\n  A.Width := A.Left + X;\n",
     "*line 17, column 5: Floating point overflow"},
    {"one place meeting objects of two classes in turn, its cast failing after it succeeded there",
     "  L.AddObject('label', Label1);\n  L.AddObject('variable', Variable1);\n  Label1.Font.Size := 9;\n"
     "  Variable1.AsInteger := 5;\n  Label2.Visible := False;\n  P.Add(Label2);\n  P.Add(Variable1);\n"
     "  for I := 1 to 4 do\n  begin\n    O := L.Objects[I mod 2];\n"
     "    S := S + IntToStr(Grow(O, 1)) + ',' + IntToStr(TppLabel(L.Objects[I mod 2]).Font.Size) + ',' +\n"
     "      IntToStr(TppLabel(O).Font.Size) + ',' + IntToStr(TppLabel(P[I mod 2]).Font.Size) + ',';\n"
     "    TppVariable(O).AsInteger := TppVariable(O).AsInteger + I;\n"
     "    TppLabel(L.Objects[(I + 1) mod 2]).Font.Size := TppLabel(L.Objects[I mod 2]).Font.Size + 2;\n"
     "    if TppComponent(L.Objects[I mod 2]).Visible then\n      S := S + 'v';\n"
     "    if TppComponent(P[I mod 2]).Visible then\n      S := S + 'w';\n"
     "    S := S + O.ClassName + ';';\n  end;\n"
     "  Result := S + IntToStr(Variable1.AsInteger) + ' ' + IntToStr(Label1.Font.Size);\n",
     "0,0,0,0,vwTppVariable;3,2,2,10,vTppLabel;3,2,2,10,vwTppVariable;6,5,5,10,vTppLabel;9 6"},
};

// A cast that does not fit acts here like nil and raises nothing: writes are dropped and a read
// gives what its place gave last. Grow shows it: on Label1 it raises 8 to 10, then on Variable1
// and on nil its last read still gives 10, so K becomes 10, 1010 and 101010. Where a place has not
// yet read with success it gives 0: in the row putting a TList after a freed TStringList, each
// pass appends 2 and then 0, giving 202020.
TEST(SlotMemberChains, members_reached_by_variable_alias_parameter_cast_and_list_give_what_the_tree_gives) {
    // The row reading L.Objects[0] nine times traces what may be kept for a fixed index. It gives
    // 5, then 10 for the font set there, 10 again while the inserted 'x' has no object, 11 and 12
    // for the next fonts, 12 again once that font is freed although another font was made after
    // it, 5 from the new list, 5 again while a variable stands there, and 6. Keeping the object
    // without checking list, item, class and lifetime would break one of these steps.
    for (const bool treeParts : {false, true})
    for (const ChainCase& c : kReachedCases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(treeParts ? "parts on the tree on" : "parts on the tree off");
        // Set before the row is compiled and run, and held by name so that it is still in force
        // when expectRowInReport works.
        const slottest::TreeParts parts(treeParts);
        const QString text = QStringLiteral("//@ global\n") + QString::fromLatin1(kReachedHead) +
                             QString::fromLatin1(c.statements) +
                             QStringLiteral("end;\n//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n");
        // The expected numbers include the rounding done by each write. With 1/1073741824 in X, 3
        // + X stored in a Single is 3 again, while a Double keeps 12 plus three times that
        // fraction. Positions are also kept in thousandths of a millimetre and read in the current
        // unit: 38350 reads as 145 screen pixels, and 145 + 11 = 156 pixels is stored as 41275.
        // Skipping the round trip through the member would give other digits.
        slottest::expectRowInReport(text, c.expected);
    }
}

/// Globals GA (a label) and GF (a font), routines that change them or a variable passed by
/// reference (ToTwo, Give, DropFont), then F's locals for the rows below (from line 32 of the
/// module's text).
const char* const kChangedHead =
    "//@ var\nprocedure Variables;\nvar\n  GA: TppLabel;\n  GF: TFont;\nbegin\nend;\n"
    "//@ global\nfunction ToTwo(K: Integer): Integer;\nbegin\n  GA := Label2;\n  Result := K;\nend;\n"
    "//@ global\nprocedure Give(var X: TppLabel);\nbegin\n  X := Label2;\nend;\n"
    "//@ global\nfunction DropFont(K: Integer): Integer;\nbegin\n  GF.Free;\n  Result := K;\nend;\n"
    "//@ global\nfunction F(N: Integer): String;\nvar\n  I, K: Integer;\n  S: String;\n  A: TppLabel;\n  Ft: TFont;\n"
    "begin\n"
    "  K := 0; S := ''; Label1.Font.Size := 9; Label2.Font.Size := 12;\n";

// A variable's object changed where the statements reaching its members do not write the
// variable (a routine writing a global, inside a statement and between statements; a variable
// passed by reference; a routine's own call holding another object in the same variable; the
// object freed by a routine and another made after it): each member reached afresh, as the
// tree reaches it.
const ChainCase kChangedCases[] = {
    {"a global given another object by a routine called inside a statement and between statements",
     "  GA := Label1;\n  K := GA.Font.Size;\n  K := K * 100 + GA.Font.Size + ToTwo(0) * 0 + GA.Font.Size;\n"
     "  GA := Label1;\n  for I := 1 to 3 do\n  begin\n    GA.Font.Size := GA.Font.Size + 1;\n"
     "    S := S + IntToStr(GA.Font.Size) + GA.Font.Name + ',';\n    if I = 1 then\n      K := ToTwo(K);\n  end;\n"
     "  Result := IntToStr(K) + ' ' + S + IntToStr(Label1.Font.Size) + ' ' + IntToStr(Label2.Font.Size);\n",
     "921 10MS Sans Serif,13Courier,14Courier,10 14"},
    {"a variable passed by reference and given another object there",
     "  A := Label1;\n  K := A.Font.Size;\n  Give(A);\n  K := K * 100 + A.Font.Size;\n  A.Caption := 'moved';\n"
     "  Result := IntToStr(K) + ' ' + Label2.Caption + Label1.Caption;\n",
     "912 movedLabel1"},
    {"a routine's variable read after its own call, which held another object in it",
     "  if N mod 2 = 0 then\n    A := Label1\n  else\n    A := Label2;\n  K := A.Font.Size;\n"
     "  if N > 0 then\n    S := F(N - 1);\n  A.Font.Size := A.Font.Size + 0;\n"
     "  Result := S + IntToStr(K) + IntToStr(A.Font.Size) + A.Font.Name + ',';\n",
     "99MS Sans Serif,1212Courier,99MS Sans Serif,1212Courier,"},
    {"a global's font freed by a routine and another font made after it",
     "  GF := TFont.Create;\n  GF.Size := 11;\n  K := GF.Size;\n  K := K * 100 + DropFont(GF.Size);\n"
     "  Ft := TFont.Create;\n  Ft.Size := 13;\n  K := K * 100 + GF.Size;\n  GF := Ft;\n  K := K * 100 + GF.Size;\n"
     "  Ft.Free;\n  Result := IntToStr(K);\n",
     "11110013"},
};

// The object behind a variable can change in the middle of one expression. With GA on Label1 (size
// 9), K * 100 + GA.Font.Size + ToTwo(0) * 0 + GA.Font.Size is 900 + 9 + 0 + 12 = 921: ToTwo moves
// GA to Label2 before the second read. Reusing the font reached by the first read would give 918.
TEST(SlotMemberChains, a_variables_object_changed_where_the_statement_does_not_write_it_is_reached_afresh) {
    // The row where F calls itself goes down from N = 3 to N = 0, each call choosing its label by
    // the parity of N and setting the sizes 9 and 12 again in the head. After the inner call
    // returns, A must be the caller's label once more, which is why the four pieces alternate
    // between 99MS Sans Serif and 1212Courier.
    for (const bool treeParts : {false, true})
    for (const ChainCase& c : kChangedCases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(treeParts ? "parts on the tree on" : "parts on the tree off");
        const slottest::TreeParts parts(treeParts);
        // No marker is put in front here, unlike in the other tests: this head opens with its own
        // "//@ var" section, which declares GA and GF, and carries a marker before each routine.
        const QString text = QString::fromLatin1(kChangedHead) + QString::fromLatin1(c.statements) +
                             QStringLiteral("end;\n//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n");
        // In the row freeing a global's font, K goes 11, 1111, 111100, 11110013. The 00 is a read
        // of GF after DropFont freed its font, at a place that had not read before; the font of
        // size 13 made in the meantime must not be met there until GF := Ft hands it over.
        slottest::expectRowInReport(text, c.expected);
    }
}

/// F's locals for the rows passing objects to a routine's Sender parameter, with Kind, a
/// routine telling the parameter's class by `is` before F.
const char* const kSenderHead =
    "function Kind(Sender: TObject; K: Integer): Integer;\n"
    "begin\n"
    "  if Sender is TppLabel then\n"
    "    Result := TppLabel(Sender).Font.Size + K\n"
    "  else if Sender is TppVariable then\n"
    "    Result := TppVariable(Sender).AsInteger + K\n"
    "  else\n"
    "    Result := -1;\n"
    "end;\n"
    "//@ global\n"
    "function Drop(Sender: TObject; K: Integer): Integer;\n"
    "begin\n"
    "  Result := TStringList(Sender).Count + K;\n"
    "  Sender.Free;\n"
    "  Result := Result * 10 + Kind(Sender, 0);\n"
    "  Result := Result * 10 + TStringList(Sender).Count;\n"
    "end;\n"
    "//@ global\n"
    "function Nest(Sender: TObject; K: Integer): Integer;\n"
    "var\n"
    "  O: TObject;\n"
    "begin\n"
    "  if K mod 2 = 0 then\n    O := Label1\n  else\n    O := Variable1;\n"
    "  Result := 0;\n"
    "  if K > 0 then\n    Result := Nest(O, K - 1) * 100;\n"
    "  Result := Result + Kind(Sender, 0);\n"
    "  Sender := Label2;\n"
    "  Result := Result + TppLabel(Sender).Font.Size * 0;\n"
    "end;\n"
    "//@ global\n"
    "function Pair(A: TObject; B: TObject; K: Integer): Integer;\n"
    "begin\n"
    "  Result := Kind(A, K) * 100 + Kind(B, 0);\n"
    "  if K > 0 then\n    Result := Result * 10000 + Pair(B, A, K - 1);\n"
    "  B := nil;\n"
    "  Result := Result * 10 + Kind(A, 0) mod 10 + Kind(B, 1) + 1;\n"
    "end;\n"
    "//@ global\n"
    "function Five(A: TObject; B: TObject; C: TObject; D: TObject; E: TObject): Integer;\n"
    "begin\n"
    "  Result := (((Kind(A, 0) * 20 + Kind(B, 0)) * 20 + Kind(C, 0)) * 20 + Kind(D, 0)) * 20 + Kind(E, 0);\n"
    "  if D is TStringList then\n  begin\n    D.Free;\n    Result := Result * 10 + Kind(D, 1) + 2;\n  end;\n"
    "end;\n"
    "//@ global\n"
    "function Twice(Sender: TObject; K: Integer): Integer;\n"
    "begin\n"
    "  Result := 0;\n"
    "  if K > 0 then\n    Result := Twice(Label1, K - 1) * 100;\n"
    "  if Sender is TppLabel then\n    Result := Result + TppLabel(Sender).Font.Size\n  else\n    Result := Result + 1;\n"
    "end;\n"
    "//@ global\n"
    "function Deep(Sender: TObject; K: Integer): Integer;\n"
    "begin\n"
    "  Result := TppLabel(Sender).Font.Size;\n"
    "  if K > 0 then\n    Result := Result * 100 + Deep(Label2, K - 1);\n"
    "end;\n"
    "//@ global\n"
    "function F(N: Integer): String;\n"
    "var\n"
    "  I: Integer;\n  S: String;\n  A: TppLabel;\n  O: TObject;\n"
    "begin\n"
    "  S := ''; Label1.Font.Size := 9; Variable1.AsInteger := 4; Label2.Font.Size := 10;\n";

// Objects passed to a routine's object parameter by name, by a variable and as nil, the
// parameter tested with `is` alone and cast: each call gives what the tree's call gives.
const ChainCase kSenderCases[] = {
    {"named objects, variables and nil passed as Sender and told apart by is",
     "  A := Label1;\n  O := Variable1;\n  for I := 1 to N do\n"
     "    S := S + IntToStr(Kind(Label1, I)) + ',' + IntToStr(Kind(Variable1, I)) + ',' + IntToStr(Kind(A, 0)) + ',' +\n"
     "      IntToStr(Kind(O, 0)) + ';';\n"
     "  O := nil;\n  A := nil;\n  Result := S + IntToStr(Kind(O, 0)) + IntToStr(Kind(A, 0)) + IntToStr(Kind(nil, 0));\n",
     "10,5,9,4;11,6,9,4;12,7,9,4;-1-1-1"},
    {"a name given to another object between calls passes that object",
     "  for I := 1 to 2 do\n  begin\n    S := S + IntToStr(Kind(Label1, I)) + ' ';\n"
     "    Label1.UserName := 'Gone';\n    Label2.UserName := 'Label1';\n  end;\n"
     "  Result := S + IntToStr(Kind(Label2, 0));\n",
     "10 12 -1"},
    {"a variable given another object between calls passes that object",
     "  O := Label1;\n  for I := 1 to 4 do\n  begin\n    S := S + IntToStr(Kind(O, I)) + ' ';\n"
     "    if O is TppLabel then\n      O := Variable1\n    else\n      O := Label2;\n  end;\n  Result := S;\n",
     "10 6 13 8 "},
    {"an object passed beside an Integer argument that calls the same routine, nested three deep",
     "  for I := 1 to 2 do\n    S := S + IntToStr(Kind(Label1, Kind(Variable1, I) + Kind(Label2, 0))) + ' ';\n"
     "  O := Variable1;\n"
     "  Result := S + IntToStr(Kind(Label1, Kind(Label1, Kind(Label1, 1)))) + ' ' + IntToStr(Kind(Label2, Kind(O, 2)));\n",
     "24 25 28 16"},
    {"a routine re-entered through one place with another object reads its own Sender after",
     "  O := Label2;\n  Result := IntToStr(Nest(O, 3)) + ' ' + IntToStr(Nest(Label1, 2)) + ' ' + IntToStr(Kind(O, 0));\n",
     "4090410 40909 10"},
    {"a routine freeing its own Sender reads it freed as the tree does",
     "  O := TStringList.Create;\n  TStringList(O).Add('a');\n  TStringList(O).Add('b');\n"
     "  Result := IntToStr(Kind(O, 0)) + ' ' + IntToStr(Drop(O, 1)) + ' ' + IntToStr(Kind(O, 0));\n",
     "-1 290 -1"},
    {"routines taking two and five object parameters, swapped, re-entered, freed and given nil",
     "  A := Label1;\n  O := Variable1;\n"
     "  for I := 1 to 2 do\n  begin\n    S := S + IntToStr(Pair(A, O, I)) + ' ' + IntToStr(Pair(O, nil, 0)) + ' ';\n"
     "    O := Label2;\n  end;\n"
     "  O := TStringList.Create;\n"
     "  Result := S + IntToStr(Five(Label1, Variable1, nil, A, Label2)) + ' ' +\n"
     "    IntToStr(Five(A, A, Variable1, O, Label1)) + ' ' + IntToStr(Kind(O, 0));\n",
     "100440949 3994 1220910909 9990 1471790 15135891 -1"},
    {"a routine given nil re-entered with an object reads nil again after, its object parameter "
     "holding nothing between calls",
     "  O := nil;\n"
     "  Result := IntToStr(Twice(nil, 1)) + ' ' + IntToStr(Twice(O, 2)) + ' ' + IntToStr(Kind(nil, 0)) + ' ' +\n"
     "    IntToStr(Twice(Label1, 1)) + ' ' + IntToStr(Twice(O, 0)) + ' ' + IntToStr(Kind(Label2, 0));\n",
     "901 90901 -1 909 1 10"},
    {"a routine re-entered with another object while its own is held reads the other's member there",
     "  Result := IntToStr(Deep(Label1, 1)) + ' ' + IntToStr(Deep(Label2, 1)) + ' ' + IntToStr(Deep(Label1, 0));\n",
     "910 1010 9"},
};

// Kind answers -1 for nil and for an object that is neither a label nor a variable, so the result
// shows which object arrived. In the row exchanging names, Label1 is size 9 on the first pass and
// 9 + 1 gives 10; on the second the name belongs to Label2, size 10, and 10 + 2 gives 12. Nothing
// is called Label2 by then, so that name passes nil and gives -1.
TEST(SlotMemberChains, objects_passed_as_sender_and_told_apart_by_is_give_what_the_tree_gives) {
    // Nest calls itself with another object and then reads its own Sender, so a parameter kept per
    // routine instead of per call would show the inner object. Nest(Label2, 3) builds 4, then 409,
    // 40904 and 4090410: two digits for each level, the outermost being Label2's 10. Each level
    // also sets Sender to Label2 at its end, which must not reach the caller.
    for (const ChainCase& c : kSenderCases) {
        SCOPED_TRACE(c.name);
        // The head brings the routines taking objects (Kind, Drop, Nest, Pair, Five, Twice and
        // Deep), each after its own marker except Kind, which gets the one added here.
        const QString text = QStringLiteral("//@ global\n") + QString::fromLatin1(kSenderHead) +
                             QString::fromLatin1(c.statements) +
                             QStringLiteral("end;\n//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n");
        // Drop frees the object it was given and goes on using the parameter. For a list of two
        // items and K = 1 it has 3, then 3 * 10 - 1 = 29 because Kind finds no live object, then
        // 29 * 10 + 0 = 290 because the Count read after the free has nothing to fall back on. The
        // caller's O refers to the same freed list, hence the last -1.
        slottest::expectRowInReport(text, c.expected);
    }
}

/// A font adapter that reads Size otherwise (a thousand more) and gives no bound access of its
/// own (a derived adapter is asked by name): registered in the font adapter's place, it serves
/// fonts from then on.
class ThousandFontRTTI final : public TraTFontRTTI {
public:
    // Changes reading alone; writes still go through the inherited code. A script's Size := Size +
    // 1 therefore stores the extra thousand as well, and the stored size grows by 1001 each time.
    bool GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override {
        // When the base adapter cannot read the property, its false is passed on and aValue is
        // left as the base left it.
        if (!TraTFontRTTI::GetPropValue(aObject, aName, aValue))
            return false;
        // Compared without regard to case, as names in Pascal script may be written in any case.
        // Other properties pass through with the value the base gave.
        if (aName.compare(QLatin1String("Size"), Qt::CaseInsensitive) == 0)
            aValue = aValue.toInt() + 1000;
        return true;
    }
};

/// What each run of Main gives in a report whose Label1 is freed, then made anew, and whose
/// font adapter is replaced and given back between runs, with slot forms on or off.
QStringList runsAcrossChanges(bool aSlotForms) {
    // Set before the module is read and compiled, so that F is compiled with the wanted setting.
    script::SetSlotFormsEnabled(aSlotForms);
    // A new report for each call of this function, so the slot runs do not start from sizes and
    // sums left by the tree runs.
    slottest::WriteReport r;
    script::ReadCodeModuleText(*r.module, QStringLiteral(
        "//@ global\nfunction F(N: Integer): String;\nvar\n  I: Integer;\nbegin\n"
        "  for I := 1 to N do\n    Label1.Font.Size := Label1.Font.Size + 1;\n"
        "  Variable1.AsInteger := Variable1.AsInteger + Label1.Font.Size;\n"
        "  Result := IntToStr(Label1.Font.Size) + ' ' + IntToStr(Variable1.AsInteger);\nend;\n"
        "//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n"));
    // Compiled once for all five runs. What the reads remember must last from one run to the next,
    // since the fourth run depends on it.
    r.module->CompileAll(true);
    TraProgram* main = r.module->FindGlobalProgram(QStringLiteral("Main"));
    QStringList runs;
    const auto run = [&] {
        const script::RunResult result = script::RunProgram(*main);
        // A failed run adds its message in place of a value, so a failure that occurs in one mode
        // alone still shows as a difference between the two lists.
        runs << (result.outcome == script::Outcome::Failed ? result.failure : result.text);
    };
    // Run one: three steps take the font from 8 to 11, and the variable goes from 0 to 11.
    run();
    ThousandFontRTTI thousand;
    // A reference to the shared instance, kept so that this same adapter can be put back after the
    // second run.
    const TraRTTI& font = RTTIInstance<TraTFontRTTI>();
    // Both adapters serve the same font class, so the ordinary one is taken out before the other
    // goes in.
    raUnRegisterRTTI(font);
    raRegisterRTTI(thousand);
    // Run two: the stored size goes 11, 1012, 2013, 3014, as each step reads 1000 more and adds 1.
    // The final read gives 4014, and 11 + 4014 makes 4025. A bound access kept from the first run
    // would bypass the new adapter and give 14.
    run();
    // Taken out before the function ends, because thousand is a local object and the next runs
    // must meet the ordinary adapter again.
    raUnRegisterRTTI(thousand);
    raRegisterRTTI(font);
    // Run three: plain reads find the stored 3014, three steps make it 3017, and the variable
    // becomes 4025 + 3017 = 7042.
    run();
    // Frees the label together with the font that the chains in F reached during the run before.
    // From here on the name Label1 leads to no object.
    delete r.label1;
    // Run four: the writes go nowhere and both reads after the loop repeat the 3017 they gave
    // last, so the variable still grows, to 7042 + 3017 = 10059. Variable1 is not affected by the
    // missing label.
    run();
    // Owned by the form, which deletes it, so nothing here has to free it.
    auto* again = new TppLabel(&r.form);
    again->SetName(QStringLiteral("ppLabel3"));
    // The user name is what the script's Label1 is matched with. The component name set above is a
    // different one on purpose of the check: if it decided, this label would not be found.
    again->SetUserName(QStringLiteral("Label1"));
    again->SetBand(r.detail);
    // Run five: the new label's font starts at 8 and ends at 11, and the variable becomes 10059 +
    // 11 = 10070. Giving 3017 again would mean that the chain had not looked for the name anew.
    run();
    TraProgram* f = r.module->FindGlobalProgram(QStringLiteral("F"));
    // Without this check both lists could come from the tree and agree while proving nothing about
    // slot forms. A missing F counts as having no form. EXPECT is needed rather than ASSERT, since
    // a fatal assertion returns without a value and does not compile in a function giving a
    // QStringList.
    EXPECT_EQ(f && f->SlotForm(), aSlotForms);
    // The setting outlives this function, so it is turned on again for the tests that follow; no
    // return stands between the first line and this one.
    script::SetSlotFormsEnabled(true);
    return runs;
}

TEST(SlotMemberChains, a_font_reached_again_after_its_label_is_freed_or_made_anew_or_its_adapter_changes) {
    const QStringList tree = runsAcrossChanges(false);
    const QStringList slot = runsAcrossChanges(true);
    // Compares the two ways first, then the tree's list with fixed texts. Together they also hold
    // the slot runs to those texts, and a mistake shared by both ways would still be noticed.
    EXPECT_EQ(slot, tree);
    // (Label1's font starts at 8 points; with the other adapter a read gives 1000 more, and
    // each write of Size + 1 then stores that; a freed Label1 is not reached: the reads give
    // what they gave last, the writes write nothing; the new Label1 starts at 8 again.)
    EXPECT_EQ(tree, QStringList({QStringLiteral("11 11"), QStringLiteral("4014 4025"), QStringLiteral("3017 7042"),
                                 QStringLiteral("3017 10059"), QStringLiteral("11 10070")}));
}

/// One property of a report object read and written through its bound access's typed
/// accessors and through Get and Set, into two objects set up alike.
struct TypedCase {
    const char* name;
    // The name as a script writes it, looked up through the adapter of the object's class.
    const char* property;
    // Makes the object under the given owner. For the font rows the owner holds the label and the
    // result is that label's font, so the pointer stays valid while the owner lives.
    std::function<QObject*(TComponent& aOwner)> make;
};

// Object a is written by the typed setter and b by Set; then a is read by the typed getter and
// compared with what Get reads from b. Each typed accessor is thus measured against its general
// partner on a separate object, so neither write can cover for the other.
TEST(SlotMemberChains, typed_accessors_read_and_write_what_get_and_set_do) {
    report::RegisterReportClasses();
    script::RegisterObjectAdapters();
    // Both registrations above must come first: the adapters looked up in the loop are found
    // through them.
    const TypedCase cases[] = {
        {"a font's Integer (published, int)", "Size", [](TComponent& o) -> QObject* { return (new TppLabel(&o))->Font(); }},
        {"a font's String (published, QString)", "Name", [](TComponent& o) -> QObject* { return (new TppLabel(&o))->Font(); }},
        {"a font's Boolean (the adapter's own)", "Bold", [](TComponent& o) -> QObject* { return (new TppLabel(&o))->Font(); }},
        {"a variable's Integer (a table's function)", "AsInteger",
         [](TComponent& o) -> QObject* { return new TppVariable(&o); }},
        {"a variable's String", "AsString", [](TComponent& o) -> QObject* { return new TppVariable(&o); }},
        {"a variable's Boolean", "AsBoolean", [](TComponent& o) -> QObject* { return new TppVariable(&o); }},
        {"a label's String (the printable adapter)", "Caption", [](TComponent& o) -> QObject* { return new TppLabel(&o); }},
        {"a label's Boolean", "Visible", [](TComponent& o) -> QObject* { return new TppLabel(&o); }},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each row's two objects are destroyed at the end of its pass
        // and no value carries over to the next row.
        TComponent ownerA, ownerB;
        QObject* a = c.make(ownerA);
        QObject* b = c.make(ownerB);
        // Looked up from the object's own class, so the font rows meet the font adapter and not
        // the label's.
        const TraRTTI* adapter = raGetRTTI(a->metaObject());
        ASSERT_NE(adapter, nullptr);
        const QString name = QString::fromLatin1(c.property);
        // Its DataType chooses the typed accessor to try in both switches below, so a row does not
        // have to state its type.
        TraPropRec rec;
        ASSERT_TRUE(adapter->GetPropRec(a->metaObject(), name, rec));
        // Bound to a class and a name, not to an object: the same access serves a and b below,
        // each time with the object passed in.
        const TraMemberAccessPtr access = adapter->MemberAccess(a->metaObject(), name);
        QVariant sample;
        switch (rec.DataType) {
        case TraDataType::daInteger:
            sample = 23;
            // A fatal assertion leaves the whole test, so a typed setter that declines the
            // property ends it here and later rows are not tried.
            ASSERT_TRUE(access->SetInteger(a, 23));
            break;
        case TraDataType::daString:
            sample = QStringLiteral("Juniper");
            ASSERT_TRUE(access->SetString(a, QStringLiteral("Juniper")));
            break;
        default:
            // Any type other than the three handled here stops the test at this line instead of
            // being tried as a Boolean.
            ASSERT_EQ(rec.DataType, TraDataType::daBoolean);
            sample = true;
            ASSERT_TRUE(access->SetBoolean(a, true));
            break;
        }
        // The same value goes into b as a QVariant of the matching type: an int, a QString or a
        // bool.
        ASSERT_TRUE(access->Set(b, sample));
        QVariant viaGetA, viaGetB;
        ASSERT_TRUE(access->Get(a, viaGetA));
        ASSERT_TRUE(access->Get(b, viaGetB));
        // Both sides are read by Get, so a difference here comes from the writes: the typed setter
        // stored something other than Set did.
        EXPECT_EQ(viaGetA, viaGetB);
        // The starting values 0, empty and false differ from the samples 23, "Juniper" and true,
        // so an accessor that reports success without filling its argument is noticed.
        qint32 i = 0;
        QString s;
        bool flag = false;
        switch (rec.DataType) {
        case TraDataType::daInteger:
            ASSERT_TRUE(access->GetInteger(a, i));
            EXPECT_EQ(i, viaGetB.toInt());
            // Agreement alone is not enough, since two writes that both did nothing would leave
            // equal values. The fixed sample shows that the value really arrived; the other two
            // branches do the same.
            EXPECT_EQ(i, 23);
            break;
        case TraDataType::daString:
            ASSERT_TRUE(access->GetString(a, s));
            EXPECT_EQ(s, viaGetB.toString());
            EXPECT_EQ(s, QStringLiteral("Juniper"));
            break;
        default:
            ASSERT_TRUE(access->GetBoolean(a, flag));
            EXPECT_EQ(flag, viaGetB.toBool());
            EXPECT_TRUE(flag);
            break;
        }
    }
}

// Covers the typed read of object members, through the label's adapter and through a variable's
// table, including a member that holds no object.
TEST(SlotMemberChains, typed_object_reads_give_the_object_get_gives) {
    report::RegisterReportClasses();
    script::RegisterObjectAdapters();
    TComponent owner;
    auto* label = new TppLabel(&owner);
    auto* variable = new TppVariable(&owner);
    // Stored explicitly as QObject* and not as TppLabel*, the type in which object values are
    // exchanged here and read back with value<QObject*>() below.
    QVariant reset = QVariant::fromValue<QObject*>(label);
    const TraRTTI* variableAdapter = raGetRTTI(variable->metaObject());
    ASSERT_NE(variableAdapter, nullptr);
    // Gives the variable an object to return. CalcComponent is left unset, which supplies the row
    // expecting none.
    ASSERT_TRUE(variableAdapter->SetPropValue(variable, QStringLiteral("ResetComponent"), reset));
    struct ObjectCase {
        const char* name;
        QObject* object;
        const char* property;
        QObject* expected;
    };
    // The expected pointers are taken from the objects themselves, so the font row also needs
    // Font() to return the same object at each call.
    const ObjectCase cases[] = {
        {"a label's font (the printable adapter's own read)", label, "Font", label->Font()},
        {"a variable's reset component (a table's object member)", variable, "ResetComponent", label},
        {"a variable's calc component, none (a table's object member)", variable, "CalcComponent", nullptr},
    };
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TraRTTI* adapter = raGetRTTI(c.object->metaObject());
        ASSERT_NE(adapter, nullptr);
        const TraMemberAccessPtr access = adapter->MemberAccess(c.object->metaObject(), QString::fromLatin1(c.property));
        QVariant viaGet;
        ASSERT_TRUE(access->Get(c.object, viaGet));
        // Starts as an address that is no object and not null. In the CalcComponent row the answer
        // is null, so a null start would let an accessor pass that returned true and wrote
        // nothing. The value is compared but not followed.
        QObject* typed = reinterpret_cast<QObject*>(quintptr(1));
        // Having no object is still a successful read: the accessor must return true and give
        // null, not report failure.
        ASSERT_TRUE(access->GetObjectValue(c.object, typed));
        // value<QObject*>() gives null for a variant of an unrelated type too, so this line alone
        // could pass by accident; the next one compares with the known object.
        EXPECT_EQ(typed, viaGet.value<QObject*>());
        EXPECT_EQ(typed, c.expected);
    }
}

}  // namespace
