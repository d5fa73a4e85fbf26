// Random programs reading and writing the members of a report's objects, each access reaching
// its object one of the ways a handler reaches it: by the object's name, through a variable
// holding it (an alias), through an object variable cast to its class, through a routine's
// Sender parameter cast to its class, through a cast of a string list's object, and (a font's
// members) through a variable holding the font. Every way reaches the same object, so a
// program must end as the same program with every access by name: that reference runs on the
// node tree, the program itself on the tree and in the slot form (which must end alike). A
// fixed seed makes the same programs on every run.
//
// Grammar drawn (F's statements in a report holding Label1, Label2 (font Courier) and
// Variable1; A1, A2 and V1 hold them, O1 and O2 hold them as TObjects, Fa and Fb the labels'
// fonts, L a list of the three objects in that order):
//   members: a label's Font.Size, Font.Name, Font.Bold, Font.Color, Caption, Color, Visible,
//     Left and Width (Single members, quarters of an inch), the variable's AsInteger and
//     AsString;
//   a member written from a literal, from a read of a member of its kind (any object, any
//     way) joined with a literal (+ for numbers and texts, not for a Boolean);
//   a member read into the result (as its text);
//   each access one of the ways above, drawn independently;
//   inside a loop of 1 to N now and then (the accesses reached again and again);
//   every fourth program's F past 32 K characters (its form built while it compiles, the
//   statements' trees freed as they are built).
// Left out: writes the objects refuse (none of these members refuses a value of its kind),
//   members of other kinds (dates, Variants: the member-write generator), objects freed or
//   renamed between accesses (slot_member_chains_test's rows), a failed cast (the same test).

#include "report/script/tests/labels_report.h"
#include "report/script/tests/random_text.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

namespace member_reach {

/// One member: its path, the class of the object it belongs to, its kind and the literals
/// written to it.
struct Member {
    const char* path;
    bool ofLabel;  ///< a label's (else the variable's)
    char kind;     ///< 'i' Integer, 's' String, 'b' Boolean, 'f' Single
    std::vector<const char*> literals;
};

const std::vector<Member>& members() {
    static const std::vector<Member> list = {
        {"Font.Size", true, 'i', {"8", "12", "17", "30"}},
        {"Font.Name", true, 's', {"'Arial'", "'Courier'", "'Tahoma'"}},
        {"Font.Bold", true, 'b', {"True", "False"}},
        {"Font.Color", true, 'i', {"255", "65280", "7"}},
        {"Caption", true, 's', {"'total'", "'Net'", "''"}},
        {"Color", true, 'i', {"16777215", "12632256", "0"}},
        {"Visible", true, 'b', {"True", "False"}},
        {"Left", true, 'f', {"0.25", "1.5", "3"}},
        {"Width", true, 'f', {"0.75", "2", "4.25"}},
        {"AsInteger", false, 'i', {"0", "41", "0 - 7"}},
        {"AsString", false, 's', {"'page'", "'x'"}},
    };
    return list;
}

class ReachProgramMaker : scripttest::RandomText {
public:
    explicit ReachProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    /// F's statements, drawn once; then written with accesses as drawn (aByName false) or all
    /// by name.
    void draw() {
        m_statements.clear();
        const int count = 4 + below(10);
        for (int i = 0; i < count; ++i) {
            Statement s;
            s.loop = below(5) == 0;
            s.member = below(int(members().size()));
            s.target = access(s.member);
            s.write = below(3) != 0;
            if (s.write) {
                const Member& m = members()[size_t(s.member)];
                s.literal = m.literals[size_t(below(int(m.literals.size())))];
                if (below(2) == 0) {
                    // A read of a member of the same kind, reached any way, with the literal.
                    int other = below(int(members().size()));
                    while (members()[size_t(other)].kind != m.kind)
                        other = (other + 1) % int(members().size());
                    s.source = access(other);
                    s.sourceMember = other;
                }
            }
            m_statements.push_back(s);
        }
    }
    std::string text(bool aByName) const {
        std::string body;
        for (const Statement& s : m_statements) {
            std::string line;
            const Member& m = members()[size_t(s.member)];
            if (s.write) {
                std::string value = s.literal;
                if (s.sourceMember >= 0) {
                    const std::string read = reach(s.source, s.sourceMember, aByName);
                    value = m.kind == 'b' ? read + " = False" : read + " + " + s.literal;
                }
                line = write(s.target, s.member, value, aByName);
            } else {
                line = "Result := Result + " + asText(m.kind, reach(s.target, s.member, aByName)) + " + ',';";
            }
            body += s.loop ? "  for I := 1 to N do\n    " + line + "\n" : "  " + line + "\n";
        }
        return body;
    }

private:
    enum class Way { Name, Alias, Cast, Sender, Element, Font };
    struct Access {
        Way way = Way::Name;
        bool second = false;  ///< Label2 (else Label1; the variable is one)
    };
    struct Statement {
        bool loop = false;
        int member = 0;
        Access target;
        bool write = false;
        const char* literal = "";
        int sourceMember = -1;
        Access source;
    };

    Access access(int aMember) {
        Access a;
        a.second = members()[size_t(aMember)].ofLabel && below(2) == 0;
        const bool font = std::string(members()[size_t(aMember)].path).rfind("Font.", 0) == 0;
        a.way = Way(below(font ? 6 : 5));
        return a;
    }
    static std::string objectName(const Member& aMember, const Access& aAccess) {
        return aMember.ofLabel ? (aAccess.second ? "Label2" : "Label1") : "Variable1";
    }
    static std::string className(const Member& aMember) { return aMember.ofLabel ? "TppLabel" : "TppVariable"; }
    /// The object's expression and the path after it, by the access's way.
    static std::string reach(const Access& aAccess, int aMember, bool aByName) {
        const Member& m = members()[size_t(aMember)];
        const std::string path = m.path;
        if (aByName)
            return objectName(m, aAccess) + "." + path;
        const std::string n = aAccess.second ? "2" : "1";
        switch (aAccess.way) {
        case Way::Name:
            return objectName(m, aAccess) + "." + path;
        case Way::Alias:
            return (m.ofLabel ? "A" + n : std::string("V1")) + "." + path;
        case Way::Cast:
            return className(m) + "(O" + (m.ofLabel ? n : std::string("3")) + ")." + path;
        case Way::Sender:
            return std::string("Get") + std::to_string(aMember) + "(" + objectName(m, aAccess) + ")";
        case Way::Element:
            return className(m) + "(L.Objects[" + (m.ofLabel ? (aAccess.second ? "1" : "0") : "2") + "])." + path;
        case Way::Font:
            return std::string("F") + (aAccess.second ? "b" : "a") + "." + path.substr(5);
        }
        return {};
    }
    static std::string write(const Access& aAccess, int aMember, const std::string& aValue, bool aByName) {
        const Member& m = members()[size_t(aMember)];
        if (!aByName && aAccess.way == Way::Sender)
            return std::string("Put") + std::to_string(aMember) + "(" + objectName(m, aAccess) + ", " + aValue + ");";
        return reach(aAccess, aMember, aByName) + " := " + aValue + ";";
    }
    static std::string asText(char aKind, const std::string& aRead) {
        switch (aKind) {
        case 'i':
            return "IntToStr(" + aRead + ")";
        case 'b':
            return "Mark(" + aRead + ")";
        case 'f':
            return "FloatToStr(" + aRead + ")";
        default:
            return aRead;
        }
    }

    std::vector<Statement> m_statements;
};

/// The module: the Sender routines of every member (Get<n>, Put<n>), Mark, F with its locals
/// set up and aBody, and Main calling F(3). aLong: F past 32 K characters (a comment), so that
/// its form is built while it compiles and its statements' trees are freed.
QString moduleText(const std::string& aBody, bool aLong = false) {
    std::string text = "//@ global\nfunction Mark(X: Boolean): String;\nbegin\n  if X then Result := 'T' else Result := 'F';\nend;\n";
    static const char* const kTypes[] = {"Integer", "String", "Boolean", "Double"};
    for (size_t i = 0; i < members().size(); ++i) {
        const Member& m = members()[i];
        const std::string type = kTypes[m.kind == 'i' ? 0 : m.kind == 's' ? 1 : m.kind == 'b' ? 2 : 3];
        const std::string cls = m.ofLabel ? "TppLabel" : "TppVariable";
        text += "//@ global\nfunction Get" + std::to_string(i) + "(Sender: TObject): " + type + ";\nbegin\n  Result := " + cls +
                "(Sender)." + m.path + ";\nend;\n";
        text += "//@ global\nprocedure Put" + std::to_string(i) + "(Sender: TObject; X: " + type + ");\nbegin\n  " + cls +
                "(Sender)." + m.path + " := X;\nend;\n";
    }
    text += "//@ global\nfunction F(N: Integer): String;\nvar\n  I: Integer;\n  A1, A2: TppLabel;\n  V1: TppVariable;\n"
            "  O1, O2, O3: TObject;\n  Fa, Fb: TFont;\n  L: TStringList;\nbegin\n  Result := '';\n"
            "  A1 := Label1; A2 := Label2; V1 := Variable1; O1 := Label1; O2 := Label2; O3 := Variable1;\n"
            "  Fa := Label1.Font; Fb := Label2.Font;\n  L := TStringList.Create;\n"
            "  L.AddObject('one', Label1); L.AddObject('two', Label2); L.AddObject('var', Variable1);\n";
    if (aLong)
        text += "  { " + std::string(33 * 1024, '-') + " }\n";
    text += aBody;
    text += "  L.Free;\n  Result := Result + ' ' + IntToStr(Label1.Font.Size) + Label2.Font.Name + Label1.Caption +\n"
            "    IntToStr(Variable1.AsInteger) + FloatToStr(Label2.Left);\nend;\n"
            "//@ global\nfunction Main: String;\nbegin\n  Result := F(3);\nend;\n";
    return QString::fromStdString(text);
}

QString ending(const script::RunResult& aRun) {
    return aRun.outcome == script::Outcome::Done ? aRun.text : QStringLiteral("failed ") + aRun.failure;
}

TEST(MemberReachGenerator, members_reached_every_way_end_as_by_name_on_the_tree_and_in_the_form) {
    ReachProgramMaker maker(20261217u);
    constexpr int kPrograms = 120;
    for (int n = 0; n < kPrograms; ++n) {
        maker.draw();
        const QString program = moduleText(maker.text(false), n % 4 == 3);
        const QString reference = moduleText(maker.text(true));
        SCOPED_TRACE(program.toStdString());
        bool referenceForm = false, treeForm = false, slotForm = false;
        const script::RunResult byName = slottest::runInReport(reference, false, referenceForm);
        const script::RunResult tree = slottest::runInReport(program, false, treeForm);
        const script::RunResult fast = slottest::runInReport(program, true, slotForm);
        EXPECT_EQ(byName.outcome, script::Outcome::Done) << byName.failure.toStdString();
        EXPECT_EQ(ending(tree), ending(byName));
        EXPECT_EQ(ending(fast), ending(tree));
        EXPECT_TRUE(slotForm);
    }
}

}  // namespace member_reach
