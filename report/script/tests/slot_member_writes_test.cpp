// Members written with values the slot form's Val does not carry, in the form against the
// node tree: Char, Variant, date, enumerated and object properties of a report's objects and
// of string lists, carried properties given a Char, a Variant, a Currency or a date, objects
// reached through members, casts and a constructor (their indexes read from the frame too),
// indexes of other kinds, indexes that run a function writing the same members, a write begun
// again from inside its own index, and object variables given any object. Each row runs F
// through Main with slot forms off and on, with parts on the tree switched off, so that F
// takes a form only when every statement of it, these writes too, is the form's own; each row
// states what it must give (a failure: where the tree places it).

#include "report/model/band_classes.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"
#include "report/script/tests/labels_report.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

struct WriteCase {
    const char* name;
    const char* statements;  ///< F's body after its locals are set; Result is F's value
    const char* expected;    ///< Main's value as a text, or "*line L, column C" for a failure there
};

/// F's locals (%1: more of them) and their first values, then the row's statements (from line
/// 14 of F's text, 15 with one more local).
const char* const kHead =
    "function F(N: Integer): String;\n"
    "var\n"
    "  I, K: Integer;\n  S: String;\n  C: Char;\n  V, W: Variant;\n  D: TDateTime;\n  X: Double;\n"
    "  Cu: Currency;\n  L: TStringList;\n%1begin\n"
    "  I := N; K := 0; S := 'text'; C := 'q'; V := 42; W := Null; D := EncodeDate(2024, 2, 29) + 0.5;\n"
    "  X := N / 8; Cu := N / 7; L := TStringList.Create; L.Add('a=1'); L.Add('b=2'); L.Add('c=3');\n";

// Rows over the report's objects: Label1, Label2 (TppLabel), Variable1 (TppVariable).
const WriteCase kReportCases[] = {
    {"a Variant property from a Variant, a Char and Null",
     "  Variable1.Value := V;\n  S := Variable1.Value;\n  Result := S;\n  Variable1.Value := C;\n"
     "  S := Variable1.Value;\n  Result := Result + ' ' + S;\n  Variable1.Value := W;\n"
     "  S := Variable1.Value;\n  Result := Result + ' [' + S + ']';\n",
     "42 q [q]"},
    {"a Variant property from an Integer, a String, a Double and a Boolean",
     "  Variable1.Value := I * 3;\n  S := Variable1.Value;\n  Result := S;\n  Variable1.Value := S + '!';\n"
     "  S := Variable1.Value;\n  Result := Result + ' ' + S;\n  Variable1.Value := X;\n"
     "  S := Variable1.Value;\n  Result := Result + ' ' + S;\n  Variable1.DataType := dtDouble;\n"
     "  Variable1.Value := X * 2;\n  S := Variable1.Value;\n  Result := Result + ' ' + S;\n"
     "  Variable1.DataType := dtBoolean;\n  Variable1.Value := I > 2;\n  S := Variable1.Value;\n"
     "  Result := Result + ' ' + S;\n",
     "9 9! 0.375 0.75 True"},
    {"a Char property from a Char, a literal, a String and a Variant",
     "  Variable1.AsChar := C;\n  C := 'a';\n  C := Variable1.AsChar;\n  Result := C;\n  Variable1.AsChar := 'z';\n"
     "  C := Variable1.AsChar;\n  Result := Result + C;\n  Variable1.AsChar := S;\n  C := Variable1.AsChar;\n"
     "  Result := Result + C;\n",
     "qzt"},
    {"date properties from a date, date routines and a Variant",
     "  Variable1.AsDateTime := D;\n  V := Variable1.AsDateTime;\n  X := V;\n  Result := FloatToStr(X);\n"
     "  Variable1.AsDate := EncodeDate(2000, 1, 2) + 0.75;\n  V := Variable1.AsDate;\n  X := V;\n"
     "  Result := Result + ' ' + FloatToStr(X);\n  Variable1.AsTime := EncodeTime(6, 0, 0, 0);\n"
     "  V := Variable1.AsTime;\n  X := V;\n  Result := Result + ' ' + FloatToStr(X);\n  V := D + 1;\n"
     "  Variable1.AsDateTime := V;\n  V := Variable1.AsDateTime;\n  X := V;\n  Result := Result + ' ' + FloatToStr(X);\n",
     "45351.5 36527.75 0.25 45352.5"},
    {"String and Integer properties from a Char, a Variant and expressions over them",
     "  Label1.Caption := C;\n  Result := Label1.Caption;\n  Label1.Caption := V;\n"
     "  Result := Result + ' ' + Label1.Caption;\n  Variable1.AsInteger := V;\n"
     "  Result := Result + ' ' + IntToStr(Variable1.AsInteger);\n  Label1.Caption := C + S;\n"
     "  Result := Result + ' ' + Label1.Caption;\n  Variable1.AsInteger := V * 2 + I;\n"
     "  Result := Result + ' ' + IntToStr(Variable1.AsInteger);\n",
     "q 42 42 qt 87"},
    {"object properties from a report object, nil and another object's member",
     "  L.AddObject('label', Label1);\n  Variable1.ResetComponent := Label1;\n"
     "  Result := IntToStr(L.IndexOfObject(Variable1.ResetComponent));\n  Variable1.ResetComponent := nil;\n"
     "  Result := Result + ' ' + IntToStr(L.IndexOfObject(Variable1.ResetComponent));\n"
     "  Label1.Font := Label2.Font;\n  Label2.Font.Name := 'Arial';\n  Label1.Font.Size := I * 4;\n"
     "  Label1.Font.Bold := C = 'q';\n  Fo := Label1.Font;\n"
     "  Result := Result + ' ' + Fo.Name + ' ' + IntToStr(Fo.Size);\n  if Fo.Bold then Result := Result + ' bold';\n",
     "3 0 Courier 12 bold"},
    {"objects reached through a cast, through members and a constructor",
     "  L.Objects[0] := Label1;\n  TppLabel(L.Objects[0]).Caption := S + C;\n  TStringList(L).Values['z'] := C;\n"
     "  Label2.Font.Name := 'Arial';\n  Label2.Font := TppFont.Create;\n  Fo := Label2.Font;\n"
     "  Result := Label1.Caption + ' ' + L.Values['z'] + ' ' + Fo.Name;\n",
     "textq q MS Sans Serif"},
    // (Width from the date: 45,351.5 inches, past the 100 metres a length is kept within.)
    {"carried properties from a Variant, a Currency and a date, enumerated values",
     "  V := 3;\n  Label1.Left := V;\n  Label1.Top := Cu;\n  Label1.Width := D;\n  Label1.Visible := V;\n"
     "  Result := FloatToStr(Label1.Left) + ' ' + FloatToStr(Label1.Top) + ' ' + FloatToStr(Label1.Width);\n"
     "  if Label1.Visible then\n    Result := Result + ' shown';\n  Variable1.CalcType := veTraversal;\n"
     "  Variable1.ResetType := Variable1.CalcType;\n  if Variable1.ResetType = veTraversal then\n"
     "    Result := Result + ' traversal';\n",
     "3 0.428600013256073 3937 shown traversal"},
    {"an object reached through a member whose index is read from the frame",
     "  L.AddObject('x', Label2);\n  TppLabel(L.Objects[K + 3]).Caption := C + S;\n"
     "  TppLabel(L.Objects[I]).Font.Size := I * 5;\n  Fo := Label2.Font;\n"
     "  Result := Label2.Caption + ' ' + IntToStr(Fo.Size);\n",
     "qt 15"},
    {"sources read through members, casts and a constructor",
     "  L.AddObject('x', Label2);\n  Label2.Font.Name := 'Arial';\n  Label1.Caption := Label2.Font.Name + C;\n"
     "  Variable1.AsChar := TppLabel(L.Objects[K + 3]).Caption;\n  Label1.Font.Size := Label2.Font.Size + I;\n"
     "  L[0] := TStringList.Create.Text + Label1.Caption;\n  C := Variable1.AsChar;\n"
     "  Result := Label1.Caption + ' ' + C + ' ' + IntToStr(Label1.Font.Size) + ' ' + L[0] + ' ' + Label1.Font.Name;\n",
     "Arialq L 11 Arialq MS Sans Serif"},
    {"an index of the member reaching the object fails at that member",
     "  TppLabel(L.Objects[K + 9]).Caption := C;\n  Result := 'not reached';\n", "*line 15, column 12"},
    {"a Variant holding a text an Integer property cannot take fails at the write",
     "  V := 'abc';\n  Variable1.AsInteger := V;\n  Result := 'not reached';\n", "*line 16, column 13"},
};

// Rows over string lists only (a module without a report). G writes the members of the
// global list GL and gives K; R writes GL[R(N - 1)] := C + IntToStr(N) from within its own
// index, down to N = 0; Made gives a new list holding T.
const char* const kListFunctions =
    "//@ var\nprocedure Variables;\nvar\n  GL: TStringList;\nbegin\nend;\n"
    "//@ global\nfunction G(K: Integer): Integer;\nbegin\n"
    "  GL[0] := 'G' + IntToStr(K);\n  GL.Values['g'] := 'from G';\n  Result := K;\nend;\n"
    "//@ global\nfunction R(N: Integer): Integer;\nvar\n  C: Char;\nbegin\n"
    "  C := 'r';\n  if N > 0 then\n    GL[R(N - 1)] := C + IntToStr(N);\n  Result := N;\nend;\n"
    "//@ global\nfunction Made(T: String): TStringList;\nbegin\n  Result := TStringList.Create;\n  Result.Add(T);\nend;\n";

const WriteCase kListCases[] = {
    {"list objects from a list variable, nil and a constructor",
     "  L.Objects[0] := L;\n  Result := IntToStr(L.IndexOfObject(L));\n  L.Objects[1] := TStringList.Create;\n"
     "  L.Objects[2] := L;\n  Result := Result + ' ' + IntToStr(L.IndexOfObject(L));\n  L.Objects[0] := nil;\n"
     "  L.Objects[2] := nil;\n  Result := Result + ' ' + IntToStr(L.IndexOfObject(L));\n",
     "0 0 -1"},
    {"list items written at Variant indexes",
     "  V := 1;\n  L[V] := 'x';\n  L[V + 1] := 'y';\n  V := 'c';\n  L.Values[V] := 'z';\n  Result := L.Text;\n",
     "a=1\nx\ny\nc=z\n"},
    {"a list item from a Char and a Variant",
     "  L[0] := C;\n  L[1] := V;\n  L.Values[C] := V + 1;\n  Result := L.Text;\n", "q\n42\nc=3\nq=43\n"},
    {"an index that runs a function writing the same members",
     "  GL := TStringList.Create;\n  GL.Add('a=1');\n  GL.Add('b=2');\n  GL[G(1)] := V;\n  GL.Values[C] := 'q';\n"
     "  GL.Values[S + IntToStr(G(2))] := C;\n  GL.Objects[G(0)] := L;\n"
     "  Result := GL.Text + IntToStr(GL.IndexOfObject(L));\n",
     "G0\n42\ng=from G\nq=q\ntext2=q\n0"},
    {"a write begun again from inside its own index",
     "  GL := TStringList.Create;\n  GL.Add('a');\n  GL.Add('b');\n  GL.Add('c');\n  GL.Add('d');\n  K := R(3);\n"
     "  Result := GL.Text + IntToStr(K);\n",
     "r1\nr2\nr3\nd\n3"},
    {"a Variant given back from a method's var parameter",
     "  L.Sorted := True;\n  if L.Find('b=2', V) then\n    Result := 'found ' + V;\n", "found 1"},
    {"list objects from a function of the module giving a list",
     "  L.Objects[0] := Made(S);\n  L.Objects[1] := Made(C + 'x');\n  L.Objects[2] := L.Objects[0];\n"
     "  Result := IntToStr(L.IndexOfObject(L.Objects[0])) + ' ' + IntToStr(L.IndexOfObject(L.Objects[1]));\n",
     "0 1"},
    {"list variables given nil, another list, a function's list and a list's object",
     "  GL := L;\n  GL.Add('via GL');\n  L.Objects[0] := Made(S);\n  GL := Made(C + 'x');\n"
     "  Result := L.Text + GL.Text;\n  GL := L.Objects[0];\n  Result := Result + GL.Text;\n  GL := nil;\n"
     "  GL.Add('lost');\n  Result := Result + IntToStr(L.Count);\n",
     "a=1\nb=2\nc=3\nvia GL\nqx\ntext\n4"},
    {"an object written outside the list fails at the write",
     "  L.Objects[5] := L;\n  Result := 'not reached';\n", "*line 14, column 5"},
    {"a Variant index holding a text fails at the write",
     "  V := 'abc';\n  L[V] := C;\n  Result := 'not reached';\n", "*line 15, column 3"},
    {"a write to a freed list",
     "  L.Free;\n  L[0] := C;\n  L.Objects[0] := nil;\n  Result := 'after';\n", "after"},
};

/// F with the row's statements (aLocals: more of F's locals), then Main calling it.
QString moduleText(const char* aStatements, const QString& aLocals, const QString& aFunctions = QString()) {
    return aFunctions + QStringLiteral("//@ global\n") + QString::fromLatin1(kHead).arg(aLocals) +
           QString::fromLatin1(aStatements) +
           QStringLiteral("end;\n//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n");
}

// (Parts on the tree off proves the form compiles each write; on, as programs run, the same.)
TEST(SlotMemberWrites, report_object_properties_of_every_kind_written_in_the_form) {
    for (const bool treeParts : {false, true})
    for (const WriteCase& c : kReportCases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(treeParts ? "parts on the tree on" : "parts on the tree off");
        const slottest::TreeParts parts(treeParts);
        const QString text = moduleText(c.statements, QStringLiteral("  Fo: TppFont;\n"));
        slottest::expectRowInReport(text, c.expected);
    }
}

TEST(SlotMemberWrites, string_list_members_of_every_kind_written_in_the_form) {
    for (const bool treeParts : {false, true})
    for (const WriteCase& c : kListCases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(treeParts ? "parts on the tree on" : "parts on the tree off");
        const slottest::TreeParts parts(treeParts);
        slottest::expectRow(c.expected, slottest::runBothWays(moduleText(c.statements, QString(), QString::fromLatin1(kListFunctions))));
    }
}

}  // namespace

