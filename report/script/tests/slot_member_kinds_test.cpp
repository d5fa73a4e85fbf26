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
#include "report/page/class_library.h"
#include "report/script/calls.h"
#include "report/script/enum_types.h"
#include "report/script/members.h"
#include "report/script/object_adapters.h"
#include "report/script/slot_member_kinds.h"
#include "report/script/tests/labels_report.h"
#include "report/script/tests/tree_parts_check.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <map>
#include <random>
#include <set>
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


// Every Char and date member of every class the adapter registry holds (daChar, daDate,
// daDateTime, daTime in each adapter's list), of one object of each such class a report holds
// (the report itself reached through its band), reached by name, alias, cast, a list's element
// and a routine's Sender: read where a Char or a day number is taken (a local of the member's
// kind, a routine's value parameter, a comparison with a literal, Trunc, Round, Frac, Int
// and Sqrt of its day number and those in arithmetic with numbers, a date shifted by days, a
// text), and written (when the adapter writes it) from a literal, a number,
// a local of its kind, a routine's date, another read of the member and a Variant. Each
// program runs on the node tree and in the slot form with no part on the tree; both must end
// alike (value, failure, its text and place). The failures drawn: a read and a write through
// a variable holding nil (a read gives what the member gave last; a write writes nothing), a
// cast of an object of another class (the cast fails at its place), a Variant holding a text
// that is no date written to a date member and one holding a text written to a Char member
// (the conversion fails at the member or writes the text's first character), and a date
// member written a day number past an Integer's range then given to Trunc and Round (the
// routine fails at its call, or its Frac runs on).
// Left out: abstract classes (their members are read through the classes deriving from them);
// classes a report cannot hold made alone (their objects come from a report's parts: only the
// report's own class is reached, through its band); writes of read-only members (the compiler
// refuses them); the clock (a variable's date member read while its data type is no date:
// the member-write generator's note).
namespace {

struct KindMember {
    QString cls;      ///< the class holding it (registry order)
    QString member;
    TraDataType kind = TraDataType::daUnknown;
    bool writes = false;
};

bool isDateKind(TraDataType aKind) {
    return aKind == TraDataType::daDateTime || aKind == TraDataType::daDate || aKind == TraDataType::daTime;
}

/// A report holding one object of each class of the registry a report holds made alone (a
/// component in its detail band, a band of its own), named after the class (Variable1,
/// DetailBand1 ...); the detail band is Detail.
struct RegistryReport : slottest::WriteReport {
    std::map<QString, QString> names;  ///< class -> how a script names its object
    RegistryReport() {
        detail->SetUserName(QStringLiteral("Detail"));
        names[QStringLiteral("TppReport")] = QStringLiteral("TppReport(Detail.Report)");
        names[QStringLiteral("TppVariable")] = QStringLiteral("Variable1");
        names[QStringLiteral("TppLabel")] = QStringLiteral("Label1");
        names[QStringLiteral("TppDetailBand")] = QStringLiteral("Detail");
        for (const TraRTTIEntry& e : raGetRTTIClassList()) {
            const TClass cls = e.Adapter->RefClass();
            const QString name = raClassName(cls);
            if (names.count(name) || report::GetClass(name) != cls)
                continue;
            const bool component = cls->inherits(&TppComponent::staticMetaObject);
            const bool band = cls->inherits(&TppBand::staticMetaObject);
            if (!component && !band)
                continue;
            QObject* made = cls->newInstance(Q_ARG(TComponent*, &form));
            if (!made)
                continue;
            const QString user = name.mid(name.startsWith(QLatin1String("Tpp")) ? 3 : 1) + QStringLiteral("1");
            made->setObjectName(QStringLiteral("pp") + user);
            if (auto* c = qobject_cast<TppComponent*>(made)) {
                c->SetUserName(user);
                c->SetBand(detail);
            } else if (auto* b = qobject_cast<TppBand*>(made)) {
                b->SetUserName(user);
                b->SetReport(report);
            }
            names[name] = user;
        }
    }
};

/// Each plain member (no event, array, constructor or parameters) of every class the registry
/// holds that RegistryReport holds an object of, once per class declaring or inheriting it, in
/// name order: aEach(class name, member, its record).
template <class Each>
void eachRegistryMember(Each aEach) {
    RegistryReport r;
    std::set<QString> seen;
    for (const TraRTTIEntry& e : raGetRTTIClassList()) {
        const TClass cls = e.Adapter->RefClass();
        const QString name = raClassName(cls);
        if (!r.names.count(name) || !seen.insert(name).second)
            continue;
        TraPropList list;
        e.Adapter->GetPropList(cls, list);
        QStringList members = list.Names();
        members.removeDuplicates();
        std::sort(members.begin(), members.end());
        for (const QString& m : members) {
            TraPropRec rec;
            if (!e.Adapter->GetPropRec(cls, m, rec) || rec.EventID >= 0 || rec.IsArray || rec.IsConstructor || rec.Params)
                continue;
            aEach(name, m, rec);
        }
    }
}

/// The Char and date members of every class the registry holds that RegistryReport holds an
/// object of, each once per class declaring or inheriting it.
std::vector<KindMember> registryKindMembers() {
    std::vector<KindMember> out;
    eachRegistryMember([&](const QString& aClass, const QString& aMember, const TraPropRec& aRec) {
        if (aRec.DataType == TraDataType::daChar || isDateKind(aRec.DataType))
            out.push_back({aClass, aMember, aRec.DataType, !aRec.ReadOnly});
    });
    return out;
}

/// Main's outcome in a RegistryReport with slot forms on or off; aForms: whether every global
/// program but Main took a form.
script::RunResult runInRegistryReport(const QString& aText, bool aSlotForms, bool& aForms) {
    script::SetSlotFormsEnabled(aSlotForms);
    RegistryReport r;
    script::ReadCodeModuleText(*r.module, aText);
    script::RunResult result;
    try {
        r.module->CompileAll(true);
    } catch (const std::exception& e) {
        script::SetSlotFormsEnabled(true);
        ADD_FAILURE() << e.what();
        aForms = false;
        return {};
    }
    if (TraProgram* main = r.module->FindGlobalProgram(QStringLiteral("Main")))
        result = script::RunProgram(*main);
    aForms = true;
    for (const char* name : {"F", "Put", "Get", "Shown"}) {
        TraProgram* p = r.module->FindGlobalProgram(QString::fromLatin1(name));
        if (aSlotForms && p && !p->SlotForm())
            ADD_FAILURE() << name << " took no form";
        aForms = aForms && (!p || p->SlotForm());
    }
    script::SetSlotFormsEnabled(true);
    return result;
}

/// What a failure program ends with (none: it ends without one).
enum class Ending { None, NilObject, WrongClass, VariantText, OutOfRange };

QString registryModule(const KindMember& aMember, const QString& aObject, Way aWay, Ending aEnding) {
    const bool date = isDateKind(aMember.kind);
    const QString t = date ? QStringLiteral("TDateTime") : QStringLiteral("Char");
    const QString cls = aMember.cls, m = aMember.member;
    const QString a = date ? QStringLiteral("EncodeDate(2024, 2, 28) + 0.75") : QStringLiteral("'x'");
    const QString b = date ? QStringLiteral("EncodeDate(2001, 1, 1)") : QStringLiteral("'Q'");
    QString r;
    switch (aWay) {
    case Way::Name: r = aObject + QLatin1Char('.') + m; break;
    case Way::Alias: r = QStringLiteral("A.") + m; break;
    case Way::Cast: r = cls + QStringLiteral("(O).") + m; break;
    case Way::Element: r = cls + QStringLiteral("(L.Objects[0]).") + m; break;
    case Way::Sender: r = QStringLiteral("Get(") + aObject + QLatin1Char(')'); break;
    }
    const auto write = [&](const QString& aValue) {
        return aWay == Way::Sender ? QStringLiteral("Put(%1, %2)").arg(aObject, aValue)
                                   : QStringLiteral("%1 := %2").arg(r, aValue);
    };
    QString text;
    if (aMember.writes)
        text += QStringLiteral("//@ global\nprocedure Put(Sender: TObject; X: %1);\nbegin\n  %2(Sender).%3 := X;\nend;\n")
                    .arg(t, cls, m);
    text += QStringLiteral("//@ global\nfunction Get(Sender: TObject): %1;\nbegin\n  Result := %2(Sender).%3;\nend;\n")
                .arg(t, cls, m);
    text += QStringLiteral("//@ global\nfunction Shown(X: %1): String;\nbegin\n").arg(t);
    text += date ? QStringLiteral("  Result := FormatDateTime('yyyymmddhhnn', X);\n") : QStringLiteral("  Result := X;\n");
    text += QStringLiteral("end;\n");
    text += QStringLiteral("//@ global\nfunction F: String;\nvar\n  I, N: Integer;\n  A: %1;\n  O: TObject;\n"
                           "  L: TStringList;\n  P, Q: %2;\n  V: Variant;\nbegin\n")
                .arg(cls, t);
    // (The wrong class: a label for every class but the label's, the variable for it.)
    const QString other = cls == QLatin1String("TppLabel") ? QStringLiteral("Variable1") : QStringLiteral("Label1");
    text += QStringLiteral("  A := %1;\n  O := %2;\n  L := TStringList.Create;\n  L.AddObject('x', %2);\n")
                .arg(aObject, aEnding == Ending::WrongClass && aWay != Way::Name && aWay != Way::Alias ? other : aObject);
    text += QStringLiteral("  Result := '';\n  Q := %1;\n  V := 'no date';\n").arg(b);
    text += QStringLiteral("  for I := 1 to 3 do\n  begin\n");
    if (aMember.writes) {
        text += QStringLiteral("    if I mod 2 = 0 then\n      %1\n    else\n      %2;\n").arg(write(a), write(b));
        if (date)
            text += QStringLiteral("    %1;\n    Result := Result + Shown(%2);\n    %3;\n")
                        .arg(write(QStringLiteral("I * 1000 + 0.5")), r, write(QStringLiteral("Q + I")));
        else
            text += QStringLiteral("    %1;\n").arg(write(QStringLiteral("Copy('ABC', I, 1)")));
    }
    text += QStringLiteral("    P := %1;\n").arg(r);
    text += QStringLiteral("    if %1 = %2 then\n      Result := Result + '='\n    else\n      Result := Result + '#';\n")
                .arg(r, date ? QStringLiteral("Q") : a);
    if (date) {
        text += QStringLiteral("    N := Trunc(%1) * 4 + Trunc(Frac(%1) * 4);\n    Result := Result + IntToStr(N) + ' ';\n")
                    .arg(r);
        // (Its day number in the one-number routines and in arithmetic with numbers, no finer
        // than minutes: a member of no object read before any write gives the clock's time.)
        text += QStringLiteral("    N := Round(%1) - Trunc(Int(%1) / 7) + Round(Frac(%1) * 24 * 60) * 8 + Trunc(Frac(%1) * 96 + 0.5) +\n"
                               "      Trunc(Sqrt(Frac(%1)) * 2) - Round(2 * Frac(%1)) + Trunc(Int(%1) - Frac(%1));\n"
                               "    Result := Result + IntToStr(N) + ' ';\n")
                    .arg(r);
        text += QStringLiteral("    P := %1 + I;\n    Result := Result + Shown(P) + Shown(%1 - 1);\n").arg(r);
    } else {
        text += QStringLiteral("    Result := Result + %1 + Shown(%1) + P;\n").arg(r);
    }
    if (aMember.writes)
        text += QStringLiteral("    %1;\n    %2;\n    Result := Result + Shown(%3) + ';';\n").arg(write(QStringLiteral("P")), write(r), r);
    text += QStringLiteral("  end;\n");
    switch (aEnding) {
    case Ending::None:
        break;
    case Ending::NilObject:
        // A read and a write of no object: the read gives what the member gave last.
        text += aWay == Way::Sender ? QStringLiteral("  O := nil;\n  P := Get(O);\n")
                                    : QStringLiteral("  A := nil;\n  O := nil;\n  L.Objects[0] := nil;\n");
        if (aWay != Way::Sender && aWay != Way::Name) {
            if (aMember.writes)
                text += QStringLiteral("  %1;\n").arg(write(b));
            text += QStringLiteral("  P := %1;\n").arg(r);
        }
        text += QStringLiteral("  Result := Result + Shown(P);\n");
        break;
    case Ending::WrongClass:
        // A cast of an object of another class fails at the cast.
        if (aWay == Way::Sender)
            text += QStringLiteral("  P := Get(%1);\n").arg(other);
        else if (aWay == Way::Cast || aWay == Way::Element)
            text += QStringLiteral("  P := %1;\n").arg(r);
        break;
    case Ending::VariantText:
        if (aMember.writes)
            text += QStringLiteral("  %1;\n  Result := Result + Shown(%2);\n").arg(write(QStringLiteral("V")), r);
        break;
    case Ending::OutOfRange:
        // A day number past an Integer's range: Frac of it runs on, Trunc and Round fail.
        text += QStringLiteral("  %1;\n  Result := Result + IntToStr(Trunc(Frac(%2) * 4));\n  N := Trunc(%2);\n"
                               "  Result := Result + IntToStr(N) + IntToStr(Round(%2));\n")
                    .arg(write(QStringLiteral("3000000000.25")), r);
        break;
    }
    text += QStringLiteral("  L.Free;\nend;\n//@ global\nfunction Main: String;\nbegin\n  Result := F;\nend;\n");
    return text;
}

}  // namespace

TEST(SlotMemberKinds, every_char_and_date_member_of_the_registry_runs_in_the_form_as_on_the_tree_every_way) {
    const std::vector<KindMember> members = registryKindMembers();
    // (The registry's own members of these kinds: a variable's four, a report's date.)
    std::set<QString> names;
    for (const KindMember& k : members)
        names.insert(k.member);
    for (const char* expected : {"AsChar", "AsDate", "AsDateTime", "AsTime", "PrintDateTime"})
        EXPECT_TRUE(names.count(QString::fromLatin1(expected))) << expected;
    std::map<QString, QString> objects;
    {
        const RegistryReport r;
        objects = r.names;
    }
    int failed = 0;
    for (const KindMember& k : members) {
        for (int w = 0; w < 5; ++w) {
            for (const Ending ending :
                 {Ending::None, Ending::NilObject, Ending::WrongClass, Ending::VariantText, Ending::OutOfRange}) {
                if (ending == Ending::OutOfRange && !(isDateKind(k.kind) && k.writes))
                    continue;
                const QString text = registryModule(k, objects.at(k.cls), Way(w), ending);
                SCOPED_TRACE((k.cls + QLatin1Char('.') + k.member + QStringLiteral(" by ")).toStdString() + kWayNames[w] +
                             " ending " + std::to_string(int(ending)) + "\n" + text.toStdString());
                bool treeForms = false, slotForms = false;
                const script::RunResult tree = runInRegistryReport(text, false, treeForms);
                const script::RunResult fast = runInRegistryReport(text, true, slotForms);
                EXPECT_TRUE(slotForms);
                EXPECT_FALSE(tree.text.isEmpty() && tree.outcome == script::Outcome::Done);
                failed += tree.outcome == script::Outcome::Failed;
                slottest::expectSameEnd(fast, tree);
            }
        }
    }
    EXPECT_GT(failed, 0);  // (the failure endings do fail)
}

// The typed reads and writes of those members (GetNumber and SetNumber of a date's day number,
// GetChar and SetChar of a Char) against the buffer's way the member node takes: the parameter
// bridge loading Get's buffer into a node of the member's class, and storing such a node into
// the buffer Set is given. Every Char and date member of the registry's classes, each value
// of a table (a null character, a letter, a lone surrogate, the last unit; dates before, at
// and after the epoch, with a time of day), read and written both ways on two objects of the
// class; both must end alike.
TEST(SlotMemberKinds, typed_char_and_date_accesses_read_and_write_what_the_buffer_way_does) {
    const std::vector<KindMember> members = registryKindMembers();
    RegistryReport r;
    const auto objectOf = [&](const QString& aClass) -> QObject* {
        for (QObject* o : r.form.findChildren<QObject*>())
            if (raClassName(o->metaObject()) == aClass)
                return o;
        return nullptr;
    };
    const char16_t chars[] = {0, u'x', 0xD800, 0xDC01, 0xFFFF, u' '};
    const double days[] = {-693593.25, 0, 0.75, 45350.125, 2958465.999};
    int checked = 0;
    for (const KindMember& k : members) {
        SCOPED_TRACE((k.cls + QLatin1Char('.') + k.member).toStdString());
        QObject* object = objectOf(k.cls);
        if (!object || !k.writes)
            continue;
        const TraMemberAccess* access = script::MemberAccessFor(object, k.member);
        ASSERT_NE(access, nullptr);
        const bool date = isDateKind(k.kind);
        for (size_t i = 0; i < (date ? std::size(days) : std::size(chars)); ++i) {
            SCOPED_TRACE(i);
            // Written through the buffer as the member node would write a node of its class.
            std::unique_ptr<TraValue> node = date ? std::unique_ptr<TraValue>(std::make_unique<TraDateTimeValue>(days[i]))
                                                  : std::make_unique<TraCharValue>(char32_t(chars[i]));
            QVariant buffer;
            TraParamRec rec;
            rec.DataType = k.kind;
            rec.Value = &buffer;
            raStoreValueToParam(node.get(), rec);
            ASSERT_TRUE(access->Set(object, buffer));
            QVariant byBuffer;
            ASSERT_TRUE(access->Get(object, byBuffer));
            // Written through the typed write.
            if (date)
                ASSERT_TRUE(access->SetNumber(object, days[i], false));
            else
                ASSERT_TRUE(access->SetChar(object, script::slot::bufferChar(char32_t(chars[i]))));
            QVariant byTyped;
            ASSERT_TRUE(access->Get(object, byTyped));
            EXPECT_EQ(byTyped, byBuffer);
            // Read both ways.
            std::unique_ptr<TraValue> loaded = node->CreateSame();
            rec.Value = &byTyped;
            raLoadValueFromParam(rec, loaded.get());
            if (date) {
                double typed = -1;
                ASSERT_TRUE(access->GetNumber(object, typed));
                EXPECT_EQ(typed, static_cast<script::DayNumberValue*>(loaded.get())->Value());
            } else {
                char32_t typed = 1;
                ASSERT_TRUE(access->GetChar(object, typed));
                EXPECT_EQ(typed, static_cast<TraCharValue*>(loaded.get())->Value());
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// Every writable Extended and enumerated member of the registry, on its report's object:
// written through its typed write (an Extended whole, an ordinal) and through the buffer a
// node of its kind fills, then read back through both; the typed way must write and read what
// the buffer way does (an Extended's last bits kept: 1 / 3 times 3 less 1 is 0).
TEST(SlotMemberKinds, typed_extended_and_enumerated_accesses_write_and_read_what_the_buffer_way_does) {
    std::vector<KindMember> members;
    eachRegistryMember([&](const QString& aClass, const QString& aMember, const TraPropRec& aRec) {
        if (!aRec.ReadOnly && (aRec.DataType == TraDataType::daExtended || aRec.DataType == TraDataType::daEnum))
            members.push_back({aClass, aMember, aRec.DataType, true});
    });
    RegistryReport r;
    const auto objectOf = [&](const QString& aClass) -> QObject* {
        for (QObject* o : r.form.findChildren<QObject*>())
            if (raClassName(o->metaObject()) == aClass)
                return o;
        return nullptr;
    };
    const long double extendeds[] = {1.0L / 3.0L, -0.0L, 1e-4940L, 1e4000L, -2.5L, 0.1L};
    int extended = 0, enumerated = 0;
    for (const KindMember& k : members) {
        SCOPED_TRACE((k.cls + QLatin1Char('.') + k.member).toStdString());
        QObject* object = objectOf(k.cls);
        if (!object)
            continue;
        const TraMemberAccess* access = script::MemberAccessFor(object, k.member);
        ASSERT_NE(access, nullptr);
        if (k.kind == TraDataType::daExtended) {
            for (const long double x : extendeds) {
                SCOPED_TRACE(double(x));
                QVariant buffer = ExtendedVariant(x);
                ASSERT_TRUE(access->Set(object, buffer));
                QVariant byBuffer;
                ASSERT_TRUE(access->Get(object, byBuffer));
                long double typedRead = 7;
                ASSERT_TRUE(access->GetExtended(object, typedRead));
                EXPECT_EQ(typedRead, ExtendedOf(byBuffer));
                EXPECT_EQ(std::signbit(typedRead), std::signbit(x));
                ASSERT_TRUE(access->Set(object, buffer = ExtendedVariant(7)));
                ASSERT_TRUE(access->SetExtended(object, x));
                QVariant byTyped;
                ASSERT_TRUE(access->Get(object, byTyped));
                EXPECT_EQ(ExtendedOf(byTyped), ExtendedOf(byBuffer));
                EXPECT_EQ(std::signbit(ExtendedOf(byTyped)), std::signbit(x));
                ++extended;
            }
            ASSERT_TRUE(access->SetExtended(object, 1.0L / 3.0L));
            long double third = 0;
            ASSERT_TRUE(access->GetExtended(object, third));
            EXPECT_EQ(third * 3 - 1, 0.0L);
            continue;
        }
        // (Every ordinal of the member's type: those the buffer's setter takes and writes.)
        for (qint32 ordinal = 0; ordinal < 12; ++ordinal) {
            SCOPED_TRACE(ordinal);
            QVariant start;
            ASSERT_TRUE(access->Get(object, start));
            QVariant buffer(ordinal);
            const bool setByBuffer = access->Set(object, buffer);
            QVariant byBuffer;
            ASSERT_TRUE(access->Get(object, byBuffer));
            ASSERT_TRUE(access->Set(object, start));
            EXPECT_EQ(access->SetInteger(object, ordinal), setByBuffer);
            QVariant byTyped;
            ASSERT_TRUE(access->Get(object, byTyped));
            EXPECT_EQ(byTyped.toInt(), byBuffer.toInt());
            qint32 typedRead = -1;
            ASSERT_TRUE(access->GetInteger(object, typedRead));
            EXPECT_EQ(typedRead, byBuffer.toInt());
            ++enumerated;
        }
    }
    EXPECT_GE(extended, 6);  // (a variable's AsExtended at least)
    EXPECT_GT(enumerated, 100);
}

// Every enumerated member a script may write, of every class of the registry that a report
// holds an object of (RegistryReport), written by every reach (by name, through a variable, a
// cast of a TObject, a string list's object cast, a routine's Sender) from every source kind
// its type takes: a constant of its type (each value in turn), a local of its type, a value
// parameter, a var parameter (which the routine then changes), a module function's Result, a
// read of the member itself and a local given the member; each write read back and compared
// with each constant (=, <>, <, >=). The run ends drawn from a fixed seed: normally, with no
// object (a write writes nothing, a read gives what the member gave last), with an object of
// another class (the cast fails at its place), or with a source the compiler may refuse or
// convert (a Boolean, an Integer, a Variant, a constant of another enumerated type), whose
// refusal must be alike. Every program runs on the node tree and in the slot form: both must
// end alike (value, failure and its place), and every routine takes a form with no part on
// the tree.
//
// Left out: read-only enumerated members (the member table reads them), sets, members with
// arguments, enumerated members of objects no report holds (pipelines, printer lists), and
// ordinals outside the type's values (no constant gives one).
namespace {

struct EnumMember {
    QString cls;
    QString member;
    QStringList values;  ///< the type's value names (in ordinal order)
    QString type;
};

std::vector<EnumMember> registryEnumMembers() {
    std::vector<EnumMember> out;
    eachRegistryMember([&](const QString& aClass, const QString& aMember, const TraPropRec& aRec) {
        if (aRec.DataType != TraDataType::daEnum || aRec.ReadOnly)
            return;
        const report::EnumType* type = FindEnumType(aRec.TypeName);
        if (type && type->values.size() >= 2)
            out.push_back({aClass, aMember, type->values, aRec.TypeName});
    });
    return out;
}

enum class EnumEnding { None, NilObject, WrongClass, Refusable };

QString enumModule(const EnumMember& aMember, const QString& aObject, Way aWay, EnumEnding aEnding,
                   const QString& aRefusable) {
    const QString t = aMember.type, cls = aMember.cls, m = aMember.member;
    const QStringList& v = aMember.values;
    const QString first = v.front(), second = v.at(1), last = v.back();
    QString r;
    switch (aWay) {
    case Way::Name: r = aObject + QLatin1Char('.') + m; break;
    case Way::Alias: r = QStringLiteral("A.") + m; break;
    case Way::Cast: r = cls + QStringLiteral("(O).") + m; break;
    case Way::Element: r = cls + QStringLiteral("(L.Objects[0]).") + m; break;
    case Way::Sender: r = QStringLiteral("Get(O)"); break;
    }
    const auto write = [&](const QString& aValue) {
        return aWay == Way::Sender ? QStringLiteral("Put(O, %1)").arg(aValue) : QStringLiteral("%1 := %2").arg(r, aValue);
    };
    QString text;
    text += QStringLiteral("//@ global\nfunction G(K: Integer): %1;\nbegin\n  if K mod 2 = 0 then\n    Result := %2\n"
                           "  else\n    Result := %3;\nend;\n")
                .arg(t, second, last);
    text += QStringLiteral("//@ global\nprocedure Put(Sender: TObject; X: %1);\nbegin\n  %2(Sender).%3 := X;\nend;\n")
                .arg(t, cls, m);
    text += QStringLiteral("//@ global\nprocedure PutVar(Sender: TObject; var X: %1);\nbegin\n  %2(Sender).%3 := X;\n"
                           "  if X = %4 then\n    X := %5\n  else\n    X := %4;\nend;\n")
                .arg(t, cls, m, first, last);
    text += QStringLiteral("//@ global\nfunction Get(Sender: TObject): %1;\nbegin\n  Result := %2(Sender).%3;\nend;\n")
                .arg(t, cls, m);
    text += QStringLiteral("//@ global\nfunction Shown(X: %1): String;\nvar\n  E: %1;\nbegin\n  E := X;\n").arg(t);
    for (int i = 0; i < v.size(); ++i)
        text += QStringLiteral("  if E = %1 then\n    Result := '%2'\n  else\n").arg(v.at(i)).arg(i);
    text += QStringLiteral("    Result := '?';\nend;\n");
    text += QStringLiteral("//@ global\nfunction F: String;\nvar\n  I: Integer;\n  A: %1;\n  O: TObject;\n"
                           "  L: TStringList;\n  P, Q: %2;\n  V: Variant;\nbegin\n")
                .arg(cls, t);
    const QString other = cls == QLatin1String("TppLabel") ? QStringLiteral("Variable1") : QStringLiteral("Label1");
    const bool wrong = aEnding == EnumEnding::WrongClass && aWay != Way::Name && aWay != Way::Alias;
    text += QStringLiteral("  A := %1;\n  O := %2;\n  L := TStringList.Create;\n  L.AddObject('x', %2);\n")
                .arg(aObject, wrong ? other : aObject);
    text += QStringLiteral("  Result := '';\n  Q := %1;\n  V := 1;\n").arg(second);
    text += QStringLiteral("  for I := 0 to %1 do\n  begin\n").arg(v.size());
    // (Each constant in turn, by the loop's count.)
    for (int i = 0; i < v.size(); ++i)
        text += QStringLiteral("    if I = %1 then\n      %2;\n").arg(i).arg(write(v.at(i)));
    text += QStringLiteral("    Result := Result + Shown(%1);\n").arg(r);
    text += QStringLiteral("    P := %1;\n    %2;\n    Result := Result + Shown(%1);\n").arg(r, write(QStringLiteral("Q")));
    text += QStringLiteral("    %1;\n    Result := Result + Shown(%2);\n").arg(write(QStringLiteral("G(I)")), r);
    text += QStringLiteral("    %1;\n    %2;\n").arg(write(QStringLiteral("P")), write(r));
    text += QStringLiteral("    Put(O, Q);\n    Result := Result + Shown(%1);\n").arg(r);
    text += QStringLiteral("    PutVar(O, P);\n    Result := Result + Shown(%1) + Shown(P);\n").arg(r);
    text += QStringLiteral("    if %1 = %2 then\n      Result := Result + '='\n    else\n      Result := Result + '#';\n")
                .arg(r, first);
    text += QStringLiteral("    if %1 <> %2 then\n      Result := Result + '!';\n").arg(r, last);
    text += QStringLiteral("    if %1 < %2 then\n      Result := Result + '<';\n").arg(r, second);
    text += QStringLiteral("    if %1 >= %2 then\n      Result := Result + '>';\n").arg(r, second);
    text += QStringLiteral("    if P < %1 then\n      Result := Result + 'p';\n    if P >= %2 then\n      Result := Result + 'q';\n")
                .arg(second, last);
    text += QStringLiteral("    Q := P;\n    Result := Result + ';';\n  end;\n");
    switch (aEnding) {
    case EnumEnding::None:
        break;
    case EnumEnding::NilObject:
        // A write and a read of no object: nothing written, the read giving what it gave last.
        if (aWay == Way::Sender) {
            text += QStringLiteral("  O := nil;\n  P := Get(O);\n");
        } else {
            text += QStringLiteral("  A := nil;\n  O := nil;\n  L.Objects[0] := nil;\n");
            if (aWay != Way::Name)
                text += QStringLiteral("  %1;\n  P := %2;\n").arg(write(first), r);
        }
        text += QStringLiteral("  Result := Result + Shown(P);\n");
        break;
    case EnumEnding::WrongClass:
        if (aWay == Way::Sender)
            text += QStringLiteral("  P := Get(%1);\n").arg(other);
        else if (aWay == Way::Cast || aWay == Way::Element)
            text += QStringLiteral("  %1;\n").arg(write(first));
        break;
    case EnumEnding::Refusable:
        text += QStringLiteral("  %1;\n  Result := Result + Shown(%2);\n").arg(write(aRefusable), r);
        break;
    }
    text += QStringLiteral("  L.Free;\nend;\n//@ global\nfunction Main: String;\nbegin\n  Result := F;\nend;\n");
    return text;
}

/// runInRegistryReport for a program the compiler may refuse: a refusal is its result.
script::RunResult runRefusable(const QString& aText, bool aSlotForms, bool& aForms) {
    script::SetSlotFormsEnabled(aSlotForms);
    RegistryReport r;
    script::ReadCodeModuleText(*r.module, aText);
    try {
        r.module->CompileAll(true);
    } catch (const std::exception& e) {
        script::SetSlotFormsEnabled(true);
        aForms = true;
        script::RunResult refused;
        refused.outcome = script::Outcome::Failed;
        refused.failure = QString::fromUtf8(e.what());
        return refused;
    }
    script::SetSlotFormsEnabled(true);
    return runInRegistryReport(aText, aSlotForms, aForms);
}

}  // namespace

TEST(SlotMemberKinds, every_enumerated_member_of_the_registry_written_from_every_source_runs_as_on_the_tree) {
    const std::vector<EnumMember> members = registryEnumMembers();
    std::set<QString> names;
    for (const EnumMember& k : members)
        names.insert(k.member);
    for (const char* expected : {"Alignment", "Shape", "PassSetting", "CalcType", "DataType"})
        EXPECT_TRUE(names.count(QString::fromLatin1(expected))) << expected;
    std::map<QString, QString> objects;
    {
        const RegistryReport r;
        objects = r.names;
    }
    // (Sources the compiler may refuse or convert: drawn for the Refusable ending.)
    std::vector<QString> otherConstants;
    for (const TraEnumTypeEntry& e : GetEnumTypeList())
        if (e.TypeInfo && !e.TypeInfo->values.isEmpty() && e.Name.compare(QLatin1String("Boolean"), Qt::CaseInsensitive) != 0)
            otherConstants.push_back(e.TypeInfo->values.back());
    std::mt19937 random(170);
    const auto pick = [&](size_t aCount) { return size_t(std::uniform_int_distribution<size_t>(0, aCount - 1)(random)); };
    int failed = 0, ran = 0;
    for (const EnumMember& k : members) {
        for (int w = 0; w < 5; ++w) {
            const auto ending = EnumEnding(pick(4));
            QString refusable;
            switch (pick(4)) {
            case 0: refusable = QStringLiteral("True"); break;
            case 1: refusable = QStringLiteral("1"); break;
            case 2: refusable = QStringLiteral("V"); break;
            default: refusable = otherConstants[pick(otherConstants.size())]; break;
            }
            const QString text = enumModule(k, objects.at(k.cls), Way(w), ending, refusable);
            SCOPED_TRACE((k.cls + QLatin1Char('.') + k.member + QStringLiteral(" by ")).toStdString() + kWayNames[w] +
                         " ending " + std::to_string(int(ending)) + "\n" + text.toStdString());
            bool treeForms = false, slotForms = false;
            const script::RunResult tree = runRefusable(text, false, treeForms);
            const script::RunResult fast = runRefusable(text, true, slotForms);
            EXPECT_TRUE(slotForms);
            failed += tree.outcome == script::Outcome::Failed;
            ran += tree.outcome == script::Outcome::Done;
            slottest::expectSameEnd(fast, tree);
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(failed, 0);  // (the failure endings do fail)
    EXPECT_GT(ran, int(members.size()));
}

// Every string-list member (a TStrings object member: a memo's Lines, the report's
// ColumnPositions, a printer setup's names) of every class the registry holds that a
// RegistryReport holds an object of, reached by name (the report through its band's cast
// `TppReport(Detail.Report)`), alias, cast, a list's element and a routine's Sender: its Count,
// Text and first line read at each pass and given to routines; a writable one changed through
// its list (Add: the object's list read again shows the line, unless the object's lines are
// its data field's, read afresh) and assigned another list's lines, then read again. The last pass reads it
// through a variable holding nil (alias, cast, element: the read gives what it gave last), or
// every pass reaches an object of another class through the cast (no object: no lines read,
// none taken). Each program runs
// on the node tree and in the slot form; both must end alike (value, failure, its text and
// place).
// Left out: string lists' named values and objects (the script bench's ListValues), lines no
// number (ColumnPositions and TabStopPositions keep numbers: every line written is one), and
// members read only through a running job (a printer's names outside a job read the machine's
// printers: both runs read the same list, so they are drawn, but their lines are not shown).
namespace {
struct ListMember {
    QString cls;
    QString member;
    bool writes = false;
    bool fromData = false;  ///< the class has a DataField: its lines are its field's, read afresh
};
std::vector<ListMember> registryStringListMembers() {
    std::vector<ListMember> out;
    std::set<QString> dataAware;
    eachRegistryMember([&](const QString& aClass, const QString& aMember, const TraPropRec& aRec) {
        if (aMember == QLatin1String("DataField"))
            dataAware.insert(aClass);
        if (aRec.DataType == TraDataType::daClass && aRec.ClassType && aRec.ClassType->inherits(&TStrings::staticMetaObject))
            out.push_back({aClass, aMember, !aRec.ReadOnly});
    });
    for (ListMember& m : out)
        m.fromData = dataAware.count(m.cls) > 0;
    return out;
}
bool machineLines(const ListMember& aMember) {
    return aMember.member == QLatin1String("PrinterNames") || aMember.member == QLatin1String("BinNames") ||
           aMember.member == QLatin1String("PaperNames");
}
enum class ListEnding { None, NilObject, WrongClass };
QString listModule(const ListMember& aMember, const QString& aObject, Way aWay, ListEnding aEnding) {
    const QString cls = aMember.cls, m = aMember.member;
    QString root;
    switch (aWay) {
    case Way::Name: root = aObject; break;
    case Way::Alias: root = QStringLiteral("A"); break;
    case Way::Cast: root = cls + QStringLiteral("(O)"); break;
    case Way::Element: root = cls + QStringLiteral("(L.Objects[0])"); break;
    case Way::Sender: root = QStringLiteral("X"); break;
    }
    const QString r = root + QLatin1Char('.') + m;
    const bool shown = !machineLines(aMember);
    QString text;
    text += QStringLiteral("//@ global\nfunction Count(Sender: TObject): Integer;\nbegin\n  Result := %1(Sender).%2.Count;\nend;\n")
                .arg(cls, m);
    text += QStringLiteral("//@ global\nfunction Shown(Sender: TObject): String;\nbegin\n  Result := %1(Sender).%2.Text;\nend;\n")
                .arg(cls, m);
    text += QStringLiteral("//@ global\nfunction F: String;\nvar\n  I: Integer;\n  A: %1;\n  O: TObject;\n  L, S: TStringList;\n"
                           "  X: TObject;\n  N: Integer;\nbegin\n")
                .arg(cls);
    const QString other = cls == QLatin1String("TppLabel") ? QStringLiteral("Variable1") : QStringLiteral("Label1");
    text += QStringLiteral("  A := %1;\n  O := %2;\n  X := %2;\n  L := TStringList.Create;\n  L.AddObject('x', %2);\n"
                           "  S := TStringList.Create;\n  Result := '';\n")
                .arg(aObject, aEnding == ListEnding::WrongClass && aWay != Way::Name && aWay != Way::Alias ? other : aObject);
    text += QStringLiteral("  for I := 1 to 3 do\n  begin\n");
    if (aMember.writes) {
        const QString target = aWay == Way::Sender ? cls + QStringLiteral("(X).") + m : r;
        text += QStringLiteral("    if I = 2 then\n      %1.Add(IntToStr(I * 3))\n    else\n    begin\n"
                               "      S.Clear;\n      S.Add(IntToStr(I));\n      S.Add('2.5');\n      %1 := S;\n    end;\n")
                    .arg(target);
        // (A line added through the list goes back to the object: read again, it shows it.)
        text += QStringLiteral("    N := %1.Count;\n    %1.Add('7');\n    N := N + 1 - %1.Count;\n    if N <> 0 then\n"
                               "      Result := Result + 'lost';\n")
                    .arg(target);
    }
    if (aWay == Way::Sender) {
        text += QStringLiteral("    Result := Result + IntToStr(Count(X)) + '|';\n");
        if (shown)
            text += QStringLiteral("    Result := Result + Shown(X) + '|';\n");
    } else {
        text += QStringLiteral("    Result := Result + IntToStr(%1.Count) + '|';\n").arg(r);
        if (shown)
            text += QStringLiteral("    Result := Result + %1.Text + '|';\n    if %1.Count > 0 then\n"
                                   "      Result := Result + %1.Strings[0] + IntToStr(%1.IndexOf('2.5'));\n")
                        .arg(r);
    }
    text += QStringLiteral("    Result := Result + ';';\n  end;\n");
    switch (aEnding) {
    case ListEnding::None: break;
    case ListEnding::NilObject:
        if (aWay == Way::Alias || aWay == Way::Cast || aWay == Way::Element)
            text += QStringLiteral("  A := nil;\n  O := nil;\n  L.Objects[0] := nil;\n  Result := Result + IntToStr(%1.Count);\n").arg(r);
        break;
    case ListEnding::WrongClass:
        if (aWay == Way::Sender)
            text += QStringLiteral("  Result := Result + IntToStr(Count(%1));\n").arg(other);
        else if (aWay == Way::Cast || aWay == Way::Element)
            text += QStringLiteral("  Result := Result + IntToStr(%1.Count);\n").arg(r);
        break;
    }
    text += QStringLiteral("  L.Free;\n  S.Free;\nend;\n//@ global\nfunction Main: String;\nbegin\n  Result := F;\nend;\n");
    return text;
}
}  // namespace

TEST(SlotMemberKinds, every_string_list_member_of_the_registry_runs_in_the_form_as_on_the_tree_every_way) {
    const std::vector<ListMember> members = registryStringListMembers();
    std::set<QString> names;
    for (const ListMember& k : members)
        names.insert(k.cls + QLatin1Char('.') + k.member);
    for (const char* expected : {"TppReport.ColumnPositions", "TppDBMemo.Lines"})
        EXPECT_TRUE(names.count(QString::fromLatin1(expected))) << expected;
    std::map<QString, QString> objects;
    {
        const RegistryReport r;
        objects = r.names;
    }
    int failed = 0, ran = 0;
    for (const ListMember& k : members) {
        for (int w = 0; w < 5; ++w) {
            for (const ListEnding ending : {ListEnding::None, ListEnding::NilObject, ListEnding::WrongClass}) {
                const QString text = listModule(k, objects.at(k.cls), Way(w), ending);
                SCOPED_TRACE((k.cls + QLatin1Char('.') + k.member + QStringLiteral(" by ")).toStdString() + kWayNames[w] +
                             " ending " + std::to_string(int(ending)) + "\n" + text.toStdString());
                bool treeForms = false, slotForms = false;
                const script::RunResult tree = runInRegistryReport(text, false, treeForms);
                const script::RunResult fast = runInRegistryReport(text, true, slotForms);
                EXPECT_TRUE(slotForms);
                failed += tree.outcome == script::Outcome::Failed;
                ran += tree.outcome == script::Outcome::Done;
                slottest::expectSameEnd(fast, tree);
                const bool wrongClass = ending == ListEnding::WrongClass && w != int(Way::Name) && w != int(Way::Alias);
                if (!wrongClass && !k.fromData) {
                    EXPECT_FALSE(tree.text.contains(QLatin1String("lost")));
                }
                if (HasFailure())
                    return;
            }
        }
    }
    // (Every program runs to its end: a cast of an object of another class gives no object,
    // whose list reads no lines and takes none.)
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(ran, int(members.size()) * 5 * 3);
}

// A chain reading a string-list member's Count, Text or a line takes the list it gave last
// while that list shows its object's lines as given (see MemberChain::viewHolds). Drawn from
// the registry: every string-list member of every class a RegistryReport holds an object of,
// reached by name, alias, cast, a list's element and a routine's Sender, a seeded run of
// steps three times over in a loop: reads of the member's Count, Text and last line (and of a
// list the script holds, taken from the member), between changes a script makes through the
// list it holds (Add, Insert, Delete, Clear, Text written, a line written, Assign, Sort,
// Sorted switched, a line given an object or none, taken again), of another list it assigns
// from, of the member itself (a writable one assigned a list), and of what the lines are made
// of (the report's Units for ColumnPositions, a memo's Text for its Lines, a data memo's
// AutoDisplay); some runs end freeing the held list (refused). Each program runs on the node
// tree (each read asks the member) and in the slot form; both must end alike.
// Left out: a data memo reading a pipeline's field (no pipeline in the report: its lines are
// empty while AutoDisplay is on) and OnGetMemo; a designer's display (a memo read there is
// redrawn: the chain asks the member at every read); printers' name lists are read by Count
// only (the machine's printers); named values and Exchange/Move (list operations the list's
// own tests cover, changing the lines as Insert and Delete do).
namespace {
QString viewStepsModule(const ListMember& aMember, const QString& aObject, Way aWay, std::mt19937& aRandom,
                        bool& aEndsFreeing) {
    const QString cls = aMember.cls, m = aMember.member;
    QString root;
    switch (aWay) {
    case Way::Name: root = aObject; break;
    case Way::Alias: root = QStringLiteral("A"); break;
    case Way::Cast: root = cls + QStringLiteral("(O)"); break;
    case Way::Element: root = cls + QStringLiteral("(L.Objects[0])"); break;
    case Way::Sender: root = cls + QStringLiteral("(X)"); break;
    }
    const QString r = root + QLatin1Char('.') + m;
    const bool shown = !machineLines(aMember);
    const bool sender = aWay == Way::Sender;
    const QString count = sender ? QStringLiteral("IntToStr(Count(X))") : QStringLiteral("IntToStr(%1.Count)").arg(r);
    const QString text = sender ? QStringLiteral("Shown(X)") : r + QStringLiteral(".Text");
    const QString lineStep = sender ? QStringLiteral("Result := Result + LastLine(X) + '|';")
                                    : QStringLiteral("if %1.Count > 0 then Result := Result + %1.Strings[%1.Count - 1];").arg(r);
    std::vector<QString> steps = {
        QStringLiteral("Result := Result + %1 + '|';").arg(count),
        QStringLiteral("V := TStringList(%1);").arg(r),
        QStringLiteral("V.Add('#');"),
        QStringLiteral("if not V.Sorted then V.Insert(0, '#.5');"),
        QStringLiteral("if V.Count > 0 then V.Delete(0);"),
        QStringLiteral("V.Clear;"),
        QStringLiteral("V.Text := S.Text;"),
        QStringLiteral("if (V.Count > 0) and not V.Sorted then V.Strings[0] := '#';"),
        QStringLiteral("V.Assign(S);"),
        QStringLiteral("V.Sort;"),
        QStringLiteral("V.Sorted := not V.Sorted;"),
        QStringLiteral("if V.Count > 0 then V.Objects[0] := O;"),
        QStringLiteral("if V.Count > 0 then V.Objects[0] := nil;"),
        QStringLiteral("S.Add('#');"),
        QStringLiteral("S.Clear;"),
        QStringLiteral("Result := Result + IntToStr(V.Count) + '|';"),
    };
    if (shown) {
        steps.push_back(QStringLiteral("Result := Result + %1 + '|';").arg(text));
        steps.push_back(lineStep);
        steps.push_back(QStringLiteral("Result := Result + V.Text + '|';"));
    }
    if (aMember.writes)
        steps.push_back(QStringLiteral("%1 := S;").arg(r));
    if (m == QLatin1String("ColumnPositions")) {
        for (const char* units : {"utInches", "utMillimeters", "utScreenPixels", "utMMThousandths"})
            steps.push_back(QStringLiteral("%1.Units := %2;").arg(root, QLatin1String(units)));
    }
    if (m == QLatin1String("Lines"))
        steps.push_back(QStringLiteral("%1.Text := S.Text;").arg(root));
    if (cls == QLatin1String("TppDBMemo"))
        steps.push_back(QStringLiteral("%1.AutoDisplay := not %1.AutoDisplay;").arg(root));
    QString program;
    program += QStringLiteral("//@ global\nfunction Count(Sender: TObject): Integer;\nbegin\n  Result := %1(Sender).%2.Count;\nend;\n")
                   .arg(cls, m);
    program += QStringLiteral("//@ global\nfunction Shown(Sender: TObject): String;\nbegin\n  Result := %1(Sender).%2.Text;\nend;\n")
                   .arg(cls, m);
    program += QStringLiteral("//@ global\nfunction LastLine(Sender: TObject): String;\nbegin\n  Result := '-';\n"
                              "  if %1(Sender).%2.Count > 0 then\n"
                              "    Result := %1(Sender).%2.Strings[%1(Sender).%2.Count - 1];\nend;\n")
                   .arg(cls, m);
    program += QStringLiteral("//@ global\nfunction F: String;\nvar\n  I: Integer;\n  A: %1;\n  O, X: TObject;\n"
                              "  L, S, V: TStringList;\nbegin\n  A := %2;\n  O := %2;\n  X := %2;\n"
                              "  L := TStringList.Create;\n  L.AddObject('x', %2);\n  S := TStringList.Create;\n"
                              "  S.Add('3');\n  S.Add('1.5');\n  V := TStringList(%3);\n  Result := '';\n"
                              "  for I := 1 to 3 do\n  begin\n")
                   .arg(cls, aObject, r);
    std::uniform_int_distribution<std::size_t> pick(0, steps.size() - 1);
    const int n = 6 + int(aRandom() % 7);
    for (int i = 0; i < n; ++i) {
        QString step = steps[pick(aRandom)];
        // (Each line written differs by the pass and the step: numbers, as every list takes.)
        step.replace(QLatin1Char('#'), QStringLiteral("' + IntToStr(I * 100 + %1) + '").arg(i));
        // (A read is given again right after, so that a chain reads what it kept.)
        program += QStringLiteral("    ") + step + QLatin1Char('\n');
        if (step.contains(QLatin1String("Result :=")))
            program += QStringLiteral("    ") + step + QLatin1Char('\n');
    }
    program += QStringLiteral("    Result := Result + %1 + ';';\n  end;\n  L.Free;\n  S.Free;\n").arg(count);
    aEndsFreeing = aRandom() % 4 == 0;
    if (aEndsFreeing)
        program += QStringLiteral("  V.Free;\n");
    program += QStringLiteral("end;\n//@ global\nfunction Main: String;\nbegin\n  Result := F;\nend;\n");
    return program;
}
}  // namespace

TEST(SlotMemberKinds, string_list_members_read_between_changes_of_their_lists_run_in_the_form_as_on_the_tree) {
    const std::vector<ListMember> members = registryStringListMembers();
    std::map<QString, QString> objects;
    {
        const RegistryReport r;
        objects = r.names;
    }
    std::mt19937 random(176);
    int freed = 0, ran = 0;
    for (const ListMember& k : members) {
        for (int w = 0; w < 5; ++w) {
            for (int round = 0; round < 4; ++round) {
                bool endsFreeing = false;
                const QString text = viewStepsModule(k, objects.at(k.cls), Way(w), random, endsFreeing);
                SCOPED_TRACE((k.cls + QLatin1Char('.') + k.member + QStringLiteral(" by ")).toStdString() + kWayNames[w] +
                             "\n" + text.toStdString());
                bool treeForms = false, slotForms = false;
                const script::RunResult tree = runInRegistryReport(text, false, treeForms);
                const script::RunResult fast = runInRegistryReport(text, true, slotForms);
                EXPECT_TRUE(slotForms);
                slottest::expectSameEnd(fast, tree);
                // (Only freeing the list the member gave fails: a script may not free it.)
                EXPECT_EQ(tree.outcome == script::Outcome::Failed, endsFreeing) << tree.text.toStdString();
                freed += endsFreeing;
                ran += tree.outcome == script::Outcome::Done;
                if (HasFailure())
                    return;
            }
        }
    }
    EXPECT_GT(freed, 0);
    EXPECT_GT(ran, 0);
}

// The string list a member shows is kept across reads while it is the owner's child under the
// member's view name; given another name it is no longer the one a search finds, so the next
// read shows the lines in a list of that name (made anew), and the renamed one keeps its name.
TEST(SlotMemberKinds, a_string_list_member_read_after_its_list_was_renamed_gives_a_list_of_its_own_name) {
    slottest::WriteReport r;
    r.report->SetColumnPositions({QStringLiteral("1"), QStringLiteral("2")});
    const TraRTTI* adapter = raGetRTTI(r.report->metaObject());
    ASSERT_NE(adapter, nullptr);
    const QString member = QStringLiteral("ColumnPositions");
    const TraMemberAccessPtr access = adapter->MemberAccess(r.report->metaObject(), member);
    ASSERT_NE(access, nullptr);
    const auto read = [&] {
        QObject* view = nullptr;
        EXPECT_TRUE(access->GetObjectValue(r.report, view));
        return qobject_cast<TStrings*>(view);
    };
    TStrings* first = read();
    ASSERT_NE(first, nullptr);
    const QString name = first->objectName();
    EXPECT_EQ(read(), first);
    first->setObjectName(QStringLiteral("renamed"));
    TStrings* second = read();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->objectName(), name);
    EXPECT_EQ(second->Lines(), r.report->ColumnPositions());
    EXPECT_EQ(first->objectName(), QStringLiteral("renamed"));
    // (By name as well: the adapter's read gives the same list.)
    QVariant byName;
    ASSERT_TRUE(adapter->GetPropValue(r.report, member, byName));
    EXPECT_EQ(byName.value<QObject*>(), second);
}

// The members whose access says they give a part their object owns (GivesOwnPart: a chain
// through one keeps the part while its object lives), of every class the registry holds that
// RegistryReport holds an object of: reached by name, alias, cast and a list's element, each
// Integer and Boolean member of the part read and written at every pass (a reach kept), the
// member itself written from nil between (its object's part kept, or none) and the object's
// own members written; every program runs in the slot form as on the tree. Left out: the
// Sender's way (its chains keep nothing across calls of another object), parts' members of
// other kinds, parts two links deep (a part's part: each link is kept the same way).
namespace {

struct PartMember {
    QString cls, member;
    bool writable = false;
    QString partClass;  ///< the class the member is declared with
    std::vector<std::pair<QString, TraDataType>> inner;  ///< the part's Integer and Boolean members
};

std::vector<PartMember> registryPartMembers() {
    std::vector<PartMember> out;
    eachRegistryMember([&](const QString& aClass, const QString& aMember, const TraPropRec& aRec) {
        if (aRec.DataType != TraDataType::daClass || !aRec.ClassType) return;
        const TClass cls = report::GetClass(aClass);
        const TraRTTI* adapter = cls ? raGetRTTI(cls) : nullptr;
        const TraMemberAccessPtr access = adapter ? adapter->MemberAccess(cls, aMember) : nullptr;
        if (!access || !access->GivesOwnPart()) return;
        PartMember p{aClass, aMember, !aRec.ReadOnly,
                     aRec.TypeName.isEmpty() ? raClassName(aRec.ClassType) : aRec.TypeName, {}};
        if (const TraRTTI* part = raGetRTTI(aRec.ClassType)) {
            TraPropList list;
            part->GetPropList(aRec.ClassType, list);
            QStringList names = list.Names();
            names.removeDuplicates();
            std::sort(names.begin(), names.end());
            for (const QString& n : names) {
                TraPropRec rec;
                if (!part->GetPropRec(aRec.ClassType, n, rec) || rec.EventID >= 0 || rec.IsArray || rec.IsConstructor ||
                    rec.Params || rec.ReadOnly)
                    continue;
                if (rec.DataType == TraDataType::daInteger || rec.DataType == TraDataType::daBoolean)
                    p.inner.emplace_back(n, rec.DataType);
            }
        }
        out.push_back(std::move(p));
    });
    return out;
}

QString partModule(const PartMember& aPart, const QString& aObject, Way aWay) {
    QString r;
    switch (aWay) {
    case Way::Name: r = aObject; break;
    case Way::Alias: r = QStringLiteral("A"); break;
    case Way::Cast: r = aPart.cls + QStringLiteral("(O)"); break;
    default: r = aPart.cls + QStringLiteral("(L.Objects[0])"); break;
    }
    r += QLatin1Char('.') + aPart.member;
    QString text = QStringLiteral("//@ global\nfunction F: String;\nvar\n  I, N: Integer;\n  A: %1;\n  O: TObject;\n"
                                  "  L: TStringList;\n  K: TObject;\nbegin\n  A := %2;\n  O := %2;\n"
                                  "  L := TStringList.Create;\n  L.AddObject('x', %2);\n  Result := '';\n")
                       .arg(aPart.cls, aObject);
    text += QStringLiteral("  K := %1;\n").arg(aObject + QLatin1Char('.') + aPart.member);
    text += QStringLiteral("  for I := 1 to 3 do\n  begin\n");
    for (const auto& [name, kind] : aPart.inner) {
        const QString m = r + QLatin1Char('.') + name;
        if (kind == TraDataType::daInteger)
            text += QStringLiteral("    N := %1;\n    %1 := N mod 7 + I;\n    Result := Result + IntToStr(%1) + ',';\n").arg(m);
        else
            text += QStringLiteral("    %1 := not %1;\n    if %1 then Result := Result + 'T' else Result := Result + 'F';\n").arg(m);
    }
    if (aPart.writable && !aPart.inner.empty()) {
        // (No part between: a write of it writes nothing, a read gives what it gave last.)
        const auto& [name, kind] = aPart.inner.front();
        const QString m = r + QLatin1Char('.') + name;
        text += QStringLiteral("    %1.%2 := nil;\n").arg(aObject, aPart.member);
        text += kind == TraDataType::daInteger ? QStringLiteral("    %1 := I * 3;\n").arg(m)
                                               : QStringLiteral("    %1 := I = 2;\n").arg(m);
        text += QStringLiteral("    %1.%2 := K;\n").arg(aObject, aPart.member);
        text += kind == TraDataType::daInteger ? QStringLiteral("    Result := Result + IntToStr(%1) + ';';\n").arg(m)
                                               : QStringLiteral("    if %1 then Result := Result + 't' else Result := Result + 'f';\n").arg(m);
    }
    text += QStringLiteral("  end;\n  L.Free;\nend;\n//@ global\nfunction Main: String;\nbegin\n  Result := F;\nend;\n");
    return text;
}

}  // namespace

TEST(SlotMemberKinds, every_own_part_member_of_the_registry_runs_in_the_form_as_on_the_tree_every_way) {
    const std::vector<PartMember> parts = registryPartMembers();
    std::set<QString> names;
    for (const PartMember& p : parts)
        names.insert(p.member);
    for (const char* expected : {"Font", "Pen", "Brush", "PrinterSetup", "ActiveReport"})
        EXPECT_TRUE(names.count(QString::fromLatin1(expected))) << expected;
    std::map<QString, QString> objects;
    {
        const RegistryReport r;
        objects = r.names;
    }
    int ran = 0, done = 0;
    for (const PartMember& p : parts) {
        for (const Way way : {Way::Name, Way::Alias, Way::Cast, Way::Element}) {
            const QString text = partModule(p, objects.at(p.cls), way);
            SCOPED_TRACE((p.cls + QLatin1Char('.') + p.member + QStringLiteral(" by ")).toStdString() +
                         kWayNames[int(way)] + "\n" + text.toStdString());
            bool treeForms = false, slotForms = false;
            const script::RunResult tree = runInRegistryReport(text, false, treeForms);
            const script::RunResult fast = runInRegistryReport(text, true, slotForms);
            EXPECT_TRUE(slotForms);
            slottest::expectSameEnd(fast, tree);
            ++ran;
            done += tree.outcome == script::Outcome::Done;
        }
    }
    EXPECT_GT(ran, 40);
    EXPECT_EQ(done, ran);  // (every program runs to its end: each write and read is reached)
}

}  // namespace slot_member_kinds
