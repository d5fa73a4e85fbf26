// Report objects' members of enumerated, Char, date and Currency kinds (a shape's Shape, a
// label's band's PrintHeight, a label's Alignment, a variable's DataType, AsChar, AsDate, AsDateTime, AsTime,
// AsCurrency, the report's PrintDateTime) written and read every way a handler reaches them:
// by name, through a variable holding the object (alias), through a cast of a TObject, through
// a string list's object cast, and through a routine's Sender (a Put routine writing the
// member from its parameter of the member's own type, a Get routine giving it as its Result).
// Each value read is kept in a local of the member's type, compared with a literal, given to a
// routine's value parameter and swapped with another local through var parameters. Every
// program runs on the node tree and in the slot form: both must end alike, every routine takes
// a form, and no part of a form is built to run on the tree (tree_parts_check.cpp fails the
// test otherwise). A second table holds routines whose parameters and locals are of those
// kinds, called in a loop (`procedure SetShape(S: TppShape; T: TShapeType; I: Integer)`).

#include "report/model/graphic_components.h"
#include "report/script/tests/labels_report.h"
#include "report/script/tests/tree_parts_check.h"

#include <gtest/gtest.h>

#include <QString>

#include <exception>
#include <string>
#include <vector>

namespace slot_member_kinds {

/// A report with a detail band holding Label1, Label2, Variable1 and Shape1, and its module.
struct KindsReport : slottest::WriteReport {
    TppShape* shape = new TppShape(&form);
    KindsReport() {
        shape->SetName(QStringLiteral("ppShape1"));
        shape->SetUserName(QStringLiteral("Shape1"));
        shape->SetBand(detail);
    }
};

/// Main's outcome with slot forms on or off; aForms: whether each of the global programs
/// aNames (F and the routines it calls) took a form.
script::RunResult runInReport(const QString& aText, bool aSlotForms, bool& aForms,
                              const std::vector<const char*>& aNames = {"F", "Swap", "Shown"}) {
    script::SetSlotFormsEnabled(aSlotForms);
    KindsReport r;
    script::ReadCodeModuleText(*r.module, aText);
    try {
        r.module->CompileAll(true);
    } catch (const std::exception& e) {
        script::SetSlotFormsEnabled(true);
        ADD_FAILURE() << e.what();
        aForms = false;
        return {};
    }
    TraProgram* main = r.module->FindGlobalProgram(QStringLiteral("Main"));
    script::RunResult result;
    if (main)
        result = script::RunProgram(*main);
    aForms = true;
    for (const char* name : aNames) {
        TraProgram* p = r.module->FindGlobalProgram(QString::fromLatin1(name));
        aForms = aForms && p && p->SlotForm();
    }
    script::SetSlotFormsEnabled(true);
    return result;
}

struct MemberKind {
    const char* type;    ///< the member's type, as a routine declares it
    const char* cls;     ///< the object's class
    const char* object;  ///< the object's name
    const char* member;  ///< the member's path from the object
    const char* a;       ///< two values it takes (literals or expressions)
    const char* b;
    bool writes = true;  ///< false: read only
};

const MemberKind kKinds[] = {
    {"TShapeType", "TppShape", "Shape1", "Shape", "stCircle", "stRoundRect"},
    {"TppPrintHeightType", "TppLabel", "Label1", "Band.PrintHeight", "phDynamic", "phStatic"},
    {"TAlignment", "TppLabel", "Label1", "Alignment", "taCenter", "taRightJustify"},
    {"TppDataType", "TppVariable", "Variable1", "DataType", "dtInteger", "dtString"},
    {"Char", "TppVariable", "Variable1", "AsChar", "'x'", "'Q'"},
    {"TDateTime", "TppVariable", "Variable1", "AsDate", "EncodeDate(2024, 2, 28)", "EncodeDate(2001, 1, 1)"},
    {"TDateTime", "TppVariable", "Variable1", "AsDateTime", "EncodeDate(2023, 7, 4)", "EncodeDate(1999, 12, 31)"},
    {"TDateTime", "TppVariable", "Variable1", "AsTime", "EncodeTime(6, 0, 0, 0)", "EncodeTime(18, 30, 0, 0)"},
    {"Currency", "TppVariable", "Variable1", "AsCurrency", "3.5", "1.2346"},
    {"TDateTime", "TppReport", "Report", "PrintDateTime", "EncodeDate(2024, 2, 28)", "0", false},
};

bool isEnum(const std::string& aType) {
    return aType != "Char" && aType != "TDateTime" && aType != "Currency";
}

/// Statements giving Result the text of X, a value of aKind's type.
std::string shownBody(const MemberKind& aKind) {
    const std::string t = aKind.type;
    if (isEnum(t))
        return std::string("  if X = ") + aKind.a + " then\n    Result := 'a'\n  else if X = " + aKind.b +
               " then\n    Result := 'b'\n  else\n    Result := '?';\n";
    if (t == "Char")
        return "  Result := X;\n";
    if (t == "Currency")
        return "  Result := CurrToStr(X);\n";
    return "  Result := FormatDateTime('yyyymmddhhnn', X);\n";
}

enum class Way { Name, Alias, Cast, Element, Sender };
const char* const kWayNames[] = {"name", "alias", "cast", "element", "sender"};

std::string reached(const MemberKind& aKind, Way aWay) {
    const std::string cls = aKind.cls, member = aKind.member;
    switch (aWay) {
    case Way::Name:
        return std::string(aKind.object) + "." + member;
    case Way::Alias:
        return "A." + member;
    case Way::Cast:
        return cls + "(O)." + member;
    case Way::Element:
        return cls + "(L.Objects[0])." + member;
    case Way::Sender:
        return std::string("Get(") + aKind.object + ")";
    }
    return {};
}

std::string written(const MemberKind& aKind, Way aWay, const std::string& aValue) {
    if (aWay == Way::Sender)
        return std::string("Put(") + aKind.object + ", " + aValue + ")";
    return reached(aKind, aWay) + " := " + aValue;
}

QString moduleText(const MemberKind& aKind, Way aWay) {
    const std::string t = aKind.type, cls = aKind.cls, obj = aKind.object, m = aKind.member;
    std::string text;
    text += "//@ global\nprocedure Put(Sender: TObject; X: " + t + ");\nbegin\n";
    if (aKind.writes)
        text += "  " + cls + "(Sender)." + m + " := X;\n";
    text += "end;\n";
    text += "//@ global\nfunction Get(Sender: TObject): " + t + ";\nbegin\n  Result := " + cls + "(Sender)." + m +
            ";\nend;\n";
    text += "//@ global\nprocedure Swap(var X: " + t + "; var Y: " + t + ");\nvar\n  Z: " + t +
            ";\nbegin\n  Z := X;\n  X := Y;\n  Y := Z;\nend;\n";
    text += "//@ global\nfunction Shown(X: " + t + "): String;\nbegin\n" + shownBody(aKind) + "end;\n";
    text += "//@ global\nfunction F: String;\nvar\n  I: Integer;\n  A: " + cls +
            ";\n  O: TObject;\n  L: TStringList;\n  P, Q: " + t + ";\nbegin\n  A := " + obj + ";\n  O := " + obj +
            ";\n  L := TStringList.Create;\n  L.AddObject('x', " + obj + ");\n  Result := '';\n" +
            "  for I := 1 to 4 do\n  begin\n";
    const std::string r = reached(aKind, aWay);
    if (aKind.writes)
        text += "    if I mod 2 = 0 then\n      " + written(aKind, aWay, aKind.a) + "\n    else\n      " +
                written(aKind, aWay, aKind.b) + ";\n";
    text += "    P := " + r + ";\n    Q := " + aKind.a + ";\n";
    text += "    if " + r + " = " + aKind.a + " then\n      Result := Result + '='\n    else\n      Result := Result + '#';\n";
    text += "    if " + r + " <> Q then\n      Result := Result + '!';\n";
    text += "    Result := Result + Shown(" + r + ");\n";
    text += "    Swap(P, Q);\n    Result := Result + Shown(P) + Shown(Q) + ',';\n";
    if (aKind.writes) {
        // (Written from a local and from another read of the member.)
        text += "    " + written(aKind, aWay, "P") + ";\n    " + written(aKind, aWay, r) + ";\n";
        text += "    Result := Result + Shown(" + r + ") + ';';\n";
    }
    text += "  end;\n  L.Free;\nend;\n//@ global\nfunction Main: String;\nbegin\n  Result := F;\nend;\n";
    return QString::fromStdString(text);
}

TEST(SlotMemberKinds, members_of_each_kind_reached_every_way_run_in_the_form_as_on_the_tree) {
    for (const MemberKind& kind : kKinds) {
        for (int w = 0; w < 5; ++w) {
            const Way way = Way(w);
            const QString text = moduleText(kind, way);
            SCOPED_TRACE(std::string(kind.cls) + "." + kind.member + " by " + kWayNames[w] + "\n" + text.toStdString());
            bool treeForms = false, slotForms = false;
            const script::RunResult tree = runInReport(text, false, treeForms);
            const script::RunResult fast =
                way != Way::Sender ? runInReport(text, true, slotForms)
                : kind.writes      ? runInReport(text, true, slotForms, {"F", "Put", "Get", "Swap", "Shown"})
                                   : runInReport(text, true, slotForms, {"F", "Get", "Swap", "Shown"});
            EXPECT_EQ(tree.outcome, script::Outcome::Done) << tree.failure.toStdString();
            EXPECT_FALSE(tree.text.isEmpty());
            EXPECT_TRUE(slotForms);
            slottest::expectSameEnd(fast, tree);
        }
    }
}

// The members' answers, one row each by name (the table above holds every other way to them).
TEST(SlotMemberKinds, members_of_each_kind_give_what_they_hold) {
    struct Row {
        int kind;
        const char* expected;
    };
    const Row rows[] = {
        {0, "#!baba;=aaaa;#!baba;=aaaa;"},
        {4, "#!QxQx;=xxxx;#!QxQx;=xxxx;"},
        {5, "#!200101010000202402280000200101010000202402280000;=202402280000202402280000202402280000202402280000;"
            "#!200101010000202402280000200101010000202402280000;=202402280000202402280000202402280000202402280000;"},
        {8, "#!1.23463.51.23463.5;=3.53.53.53.5;#!1.23463.51.23463.5;=3.53.53.53.5;"},
    };
    for (const Row& row : rows) {
        const QString text = moduleText(kKinds[row.kind], Way::Name);
        SCOPED_TRACE(text.toStdString());
        bool forms = false;
        const script::RunResult fast = runInReport(text, true, forms);
        QString got = fast.text;
        got.remove(QLatin1Char(','));
        EXPECT_EQ(got, QString::fromLatin1(row.expected));
    }
}

// Routines with parameters and locals of those kinds called in a loop, as handlers write them.
TEST(SlotMemberKinds, routines_with_parameters_and_locals_of_each_kind_run_in_the_form_as_on_the_tree) {
    struct Case {
        const char* name;
        const char* module;
        std::vector<const char*> routines;  ///< each must take a form
    };
    const Case cases[] = {
        {"an enumerated parameter written to a shape's member",
         "//@ global\nprocedure SetShape(S: TppShape; T: TShapeType; I: Integer);\nbegin\n  if I mod 3 = 0 then\n"
         "    S.Shape := T\n  else\n    S.Shape := stRectangle;\nend;\n"
         "//@ global\nfunction F: String;\nvar\n  I, N: Integer;\nbegin\n  N := 0;\n  for I := 1 to 30 do\n  begin\n"
         "    SetShape(Shape1, stCircle, I);\n    if Shape1.Shape = stCircle then\n      N := N + 1;\n  end;\n"
         "  Result := IntToStr(N);\nend;\n",
         {"F", "SetShape"}},
        {"an enumerated function, its Result, locals and var parameters",
         "//@ global\nfunction Next(T: TShapeType): TShapeType;\nbegin\n  if T = stRectangle then\n"
         "    Result := stCircle\n  else if T = stCircle then\n    Result := stEllipse\n  else\n    Result := stRectangle;\nend;\n"
         "//@ global\nprocedure Step(var T: TShapeType; var N: Integer);\nvar\n  U: TShapeType;\nbegin\n  U := Next(T);\n"
         "  if U = stEllipse then\n    N := N + 1;\n  T := U;\nend;\n"
         "//@ global\nfunction F: String;\nvar\n  I, N: Integer;\n  T: TShapeType;\nbegin\n  N := 0;\n  T := stRectangle;\n"
         "  for I := 1 to 20 do\n  begin\n    Step(T, N);\n    Shape1.Shape := T;\n  end;\n"
         "  Result := IntToStr(N);\n  if Shape1.Shape = stEllipse then\n    Result := Result + 'e';\nend;\n"},
        {"an enumerated parameter given a member, a local and a literal, compared with an Integer-free literal",
         "//@ global\nfunction Same(A, B: TAlignment): Boolean;\nbegin\n  Result := A = B;\nend;\n"
         "//@ global\nfunction F: String;\nvar\n  I: Integer;\n  T: TAlignment;\nbegin\n  Result := '';\n  T := taCenter;\n"
         "  for I := 1 to 6 do\n  begin\n    if I mod 2 = 0 then\n      Label1.Alignment := taCenter\n    else\n"
         "      Label1.Alignment := taLeftJustify;\n    if Same(Label1.Alignment, T) then\n      Result := Result + 'c'\n"
         "    else if Same(taLeftJustify, Label1.Alignment) then\n      Result := Result + 'l';\n  end;\nend;\n"},
        {"Char and date parameters and Currency locals written to a variable's members in a loop",
         "//@ global\nprocedure Fill(V: TppVariable; C: Char; D: TDateTime; M: Currency);\nbegin\n  V.AsChar := C;\n"
         "  V.AsDateTime := D;\n  V.AsCurrency := M;\nend;\n"
         "//@ global\nfunction F: String;\nvar\n  I: Integer;\n  M: Currency;\n  D: TDateTime;\nbegin\n  Result := '';\n"
         "  M := 0.25;\n  D := EncodeDate(2020, 1, 1);\n  for I := 1 to 5 do\n  begin\n    Fill(Variable1, 'k', D + I, M * I);\n"
         "    Result := Result + Variable1.AsChar + FormatDateTime('yyyymmdd', Variable1.AsDateTime) + ' ' +\n"
         "      CurrToStr(Variable1.AsCurrency) + ',';\n  end;\nend;\n",
         {"F", "Fill"}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.module) +
                             QStringLiteral("//@ global\nfunction Main: String;\nbegin\n  Result := F;\nend;\n");
        SCOPED_TRACE(std::string(c.name) + "\n" + text.toStdString());
        bool treeForm = false, slotForm = false;
        const script::RunResult tree = runInReport(text, false, treeForm, c.routines);
        const script::RunResult fast = runInReport(text, true, slotForm, c.routines);
        EXPECT_EQ(tree.outcome, script::Outcome::Done) << tree.failure.toStdString();
        EXPECT_TRUE(slotForm);
        slottest::expectSameEnd(fast, tree);
    }
}

}  // namespace slot_member_kinds
