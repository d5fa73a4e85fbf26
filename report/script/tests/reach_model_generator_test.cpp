// Random handler programs over a report's objects, each held against a model of what the
// language and the class library promise, written apart from the engine: the model runs the
// program as it is drawn and knows the text it must give, the state every object must be left
// in, and (for a program that ends refused) the exact failure and its place. The same program
// runs on the node tree and in the slot form the engine builds, as a global function Main and
// as the OnCalc handler of the report's variable (which the report calls through its event;
// the handler hands its text back through its var parameter Value). A program without renames
// is also written with every object reached by name, and must end alike. A program that ends
// with its objects named as at its start runs a second time in the same report (a handler
// fired for the next record), against the model of the same program drawn from where the
// first run left the objects. A fixed seed makes the same programs on every run; under
// DOSSARA_LONG_LOOPS 5,000 seeds (REACH_MODEL_FIRST_SEED and REACH_MODEL_SEEDS choose others;
// REACH_MODEL_SHOW prints every program with its expected ending).
//
// The report: a detail band holding Label1 and Label2 (no auto size, in inches) and Variable1
// (an Integer variable). The program's objects: LA, LC (Label1), LB, LD (Label2) as TppLabel;
// O1, O2, O3 as TObject (the labels and the variable); FA, FB the labels' fonts as TFont, OF1,
// OF2 the same as TObject; VV the variable; U a string list of three objects (labels, fonts,
// variable) reached also as UA and TStringList(OU); S a sorted string list, also SA and
// TStringList(OS); L a TList of Label2, Label1's font and the variable; N1, N2 labels the
// program makes.
//
// Grammar drawn (one statement a line, some inside "for K := 1 to 3 do begin ... end"):
//   an object reached by its name, a variable, an alias, a cast of a TObject variable, a cast
//     of U's Objects[i], a cast of L's items (L[i], Items[i], First, Last), a function's result (Lab(1), Lab(2)); a member reached on it directly,
//     through a routine's Sender parameter cast to the class (the argument reached any of
//     those ways or uncast), or through a routine's typed parameter;
//   label members: Caption, Text, Left, Top, Width, Height (quarters of an inch), Color,
//     Visible, Font.Name, Font.Size, Font.Color, Font.Bold, Font.Italic; font members: Name,
//     Size, Color, Bold, Italic, Assign(another font); the variable's AsInteger and Value;
//     ClassName of any object (cast, uncast, a list's element);
//   each member written from a literal, from a read of a member of its kind (+ a word, +/- a
//     step, not; a colour copied), or read into the text;
//   U: Strings, the default item and Objects read and written, Values read and written (a new
//     name appends), Count, IndexOf, IndexOfObject, Exchange; a loop over U's objects passed
//     as Sender to a routine that tests their class with "is", and one reading their
//     ClassName;
//   S (sorted): Add (its index; a line it holds is not added again), Delete, items, IndexOf,
//     Count, Values read, a Values write of a name it does not hold (added in its place);
//   a loop reaching Lab(K)'s members for K = 1 and 2 (one chain, two objects);
//   a label renamed through a variable and named back; while renamed, writes by its name
//     reach nothing and reads by it give their node's empty value; a new label made, given
//     the name, reached by it, by Lab and by its variable beside the renamed one, and freed;
//   U or S freed and made anew (the aliases set again);
//   at most one refusal, which ends the program: Insert, InsertObject, Move, an item write or
//     a Values write over a name held, on the sorted list (directly, through an alias, a cast
//     or a routine's Sender), and a text that is no number given to the Integer variable's
//     Value.
// Left out: indexes out of a list's bounds and Exchange on a sorted list (the list
//   generator), members of date and floating kinds other than the quarters, objects freed
//   while a variable still reaches them, reads by a gone name after the same statement read
//   through it (the node's previous value), Font.Underline and StrikeOut, Color arithmetic
//   (an enumerated value has no operators). Programs reaching a member of a function's result
//   allow parts of the slot form on the node tree (the form does not cover that yet).

#include "report/model/errors.h"
#include "report/script/tests/labels_report.h"
#include "report/script/tests/random_text.h"
#include "report/script/tests/tree_parts_check.h"
#include "testsupport/loop_length.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace reach_model {

// ---- the model ----------------------------------------------------------------------------

struct FontModel {
    std::string name;
    int size = 10;
    int color = 0;
    bool bold = false;
    bool italic = false;
};

struct LabelModel {
    std::string userName;
    std::string caption;
    int quarters[4] = {0, 0, 0, 0};  ///< Left, Top, Width, Height in quarters of an inch
    int color = 0;
    bool visible = true;
    FontModel font;
};

/// The objects a list may hold.
enum Object { kLabel1, kLabel2, kFont1, kFont2, kVariable, kNone = -1 };

struct Line {
    std::string text;
    int object = kNone;
};

struct World {
    LabelModel label[2];
    int variable = 0;
    std::vector<Line> u;
    std::vector<std::string> s;  ///< sorted, no line twice
    std::string out;
    /// A new label given the name of a renamed one (while it stands): its caption and size.
    bool standIn[2] = {false, false};
    std::string standInCaption[2];
    int standInSize[2] = {0, 0};

    FontModel& font(int aObject) { return label[aObject == kLabel1 || aObject == kFont1 ? 0 : 1].font; }
};

/// The report's objects as designed, before a program runs.
World designed() {
    World w;
    w.label[0] = {"Label1", "Ledger", {1, 2, 6, 1}, 16777215, true, {"Arial", 10, 0, false, false}};
    w.label[1] = {"Label2", "Net total", {8, 2, 5, 1}, 12632256, true, {"Courier", 12, 255, true, false}};
    w.variable = 41;
    w.u = {{"a=1", kLabel1}, {"b=2", kFont2}, {"c=3", kVariable}};
    w.s = {"d", "m", "t"};
    return w;
}

enum class Kind { Text, Quarter, Int, Bool, Color };

/// A member of a class: its path in the program, the stem of its routines' names, its kind and
/// the group of members whose values it takes from.
struct Member {
    char owner;  ///< 'L' a label's, 'F' a font's, 'V' the variable's
    const char* path;
    const char* stem;
    Kind kind;
    char group;  ///< 's' text, 'q' geometry, 'z' font size, 'c' colour number, 'b' flag, 'e' TColor, 'n' count
};

const std::vector<Member>& members() {
    static const std::vector<Member> list = {
        {'L', "Caption", "Caption", Kind::Text, 's'},       {'L', "Text", "Text", Kind::Text, 's'},
        {'L', "Left", "Left", Kind::Quarter, 'q'},
        {'L', "Top", "Top", Kind::Quarter, 'q'},             {'L', "Width", "Width", Kind::Quarter, 'q'},
        {'L', "Height", "Height", Kind::Quarter, 'q'},       {'L', "Color", "Color", Kind::Color, 'e'},
        {'L', "Visible", "Visible", Kind::Bool, 'b'},        {'L', "Font.Name", "FontName", Kind::Text, 's'},
        {'L', "Font.Size", "FontSize", Kind::Int, 'z'},      {'L', "Font.Color", "FontColor", Kind::Int, 'c'},
        {'L', "Font.Bold", "FontBold", Kind::Bool, 'b'},     {'L', "Font.Italic", "FontItalic", Kind::Bool, 'b'},
        {'F', "Name", "FName", Kind::Text, 's'},             {'F', "Size", "FSize", Kind::Int, 'z'},
        {'F', "Color", "FColor", Kind::Int, 'c'},            {'F', "Bold", "FBold", Kind::Bool, 'b'},
        {'F', "Italic", "FItalic", Kind::Bool, 'b'},         {'V', "AsInteger", "VAsInteger", Kind::Int, 'n'},
        {'V', "Value", "VValue", Kind::Int, 'n'},
    };
    return list;
}

/// A value of the model: a text, or a number (quarters for geometry, 0/1 for a flag).
struct Value {
    std::string text;
    long long number = 0;
};

Value get(World& w, int aObject, const Member& m) {
    const std::string path = m.path;
    if (m.owner == 'V')
        return {{}, w.variable};
    FontModel& f = w.font(aObject);
    const std::string field = m.owner == 'F' ? path : path.rfind("Font.", 0) == 0 ? path.substr(5) : std::string();
    if (!field.empty()) {
        if (field == "Name")
            return {f.name, 0};
        if (field == "Size")
            return {{}, f.size};
        if (field == "Color")
            return {{}, f.color};
        if (field == "Bold")
            return {{}, f.bold};
        return {{}, f.italic};
    }
    LabelModel& l = w.label[aObject];
    if (path == "Caption" || path == "Text")  // (a label's text is its caption)
        return {l.caption, 0};
    if (path == "Color")
        return {{}, l.color};
    if (path == "Visible")
        return {{}, l.visible};
    static const char* const geometry[] = {"Left", "Top", "Width", "Height"};
    for (int i = 0; i < 4; ++i)
        if (path == geometry[i])
            return {{}, l.quarters[i]};
    ADD_FAILURE() << "no member " << path;
    return {};
}

void set(World& w, int aObject, const Member& m, const Value& v) {
    const std::string path = m.path;
    if (m.owner == 'V') {
        w.variable = int(v.number);
        return;
    }
    FontModel& f = w.font(aObject);
    const std::string field = m.owner == 'F' ? path : path.rfind("Font.", 0) == 0 ? path.substr(5) : std::string();
    if (!field.empty()) {
        if (field == "Name")
            f.name = v.text;
        else if (field == "Size")
            f.size = int(v.number);
        else if (field == "Color")
            f.color = int(v.number);
        else if (field == "Bold")
            f.bold = v.number != 0;
        else
            f.italic = v.number != 0;
        return;
    }
    LabelModel& l = w.label[aObject];
    if (path == "Caption" || path == "Text")
        l.caption = v.text;
    else if (path == "Color")
        l.color = int(v.number);
    else if (path == "Visible")
        l.visible = v.number != 0;
    else {
        static const char* const geometry[] = {"Left", "Top", "Width", "Height"};
        for (int i = 0; i < 4; ++i)
            if (path == geometry[i])
                l.quarters[i] = int(v.number);
    }
}

/// A quarter count as the general floating format shows it ("1.75", "2", "0.25").
std::string quarterText(long long q) {
    std::string text = std::to_string(q / 4);
    static const char* const parts[] = {"", ".25", ".5", ".75"};
    if (q < 0 && q % 4 != 0)
        return "-" + quarterText(-q);
    return text + parts[q % 4];
}

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

/// The name part of a name=value line ("" without "=").
std::string namePart(const std::string& line) {
    const size_t at = line.find('=');
    return at == std::string::npos ? std::string() : line.substr(0, at);
}

int indexOfName(const std::vector<Line>& lines, const std::string& name) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lower(namePart(lines[i].text)) == lower(name))
            return int(i);
    return -1;
}

std::string valueOf(const std::string& line) {
    const size_t at = line.find('=');
    return at == std::string::npos ? std::string() : line.substr(at + 1);
}

/// Where a sorted list puts a line: the first place whose line does not sort before it
/// (lines compared without regard to case, as the class library's default list does).
int sortedPlace(const std::vector<std::string>& s, const std::string& line) {
    int i = 0;
    while (i < int(s.size()) && lower(s[size_t(i)]) < lower(line))
        ++i;
    return i;
}

// ---- the program maker --------------------------------------------------------------------

/// A statement drawn: its text (as drawn and with every object by name) and whether the same
/// text by name exists.
struct Statement {
    std::string text;
    std::string byName;
};

/// The refusal a program may end with: its cause, the member refused (its place is that
/// name's; for the default item the list's name in front of the bracket), and, when it fails
/// inside a routine (a Sender's), the routine and the place there.
struct Refusal {
    std::string cause;
    std::string member;
    std::string routine;
    int routineLine = 0;
    int routineColumn = 0;
};

class Maker : scripttest::RandomText {
public:
    /// aStart: the objects as a run before this one left them (none: as designed).
    Maker(unsigned aSeed, bool aHandler, const World* aStart = nullptr)
        : RandomText(aSeed), model(aStart ? *aStart : designed()), m_handler(aHandler) {}

    World model;
    std::vector<Statement> statements;
    bool renames = false;
    bool refused = false;
    Refusal refusal;
    int refusalIndex = -1;  ///< the statement that ends the program

    void draw() {
        const int count = 6 + below(14);
        for (int i = 0; i < count && !refused; ++i) {
            if (below(40) == 0 && i > 1) {
                refuse();
                refusalIndex = int(statements.size()) - 1;
                break;
            }
            statement();
        }
    }

    /// The module: the routines the statements use, then Main (or the handler) with the
    /// statements, aByName: written by name.
    std::string module(bool aByName) const {
        std::string text;
        for (const std::string& r : m_routineOrder)
            text += "//@ global\n" + m_routines.at(r);
        text += m_handler ? "//@ handler Variable1 OnCalc\n" : "//@ global\n";
        text += body(aByName);
        return text;
    }

    /// Main's or the handler's text alone (its lines are counted from its heading).
    std::string body(bool aByName) const {
        std::string text = start();
        for (const Statement& s : statements)
            text += "  " + (aByName ? s.byName : s.text) + "\n";
        text += "  U.Free; S.Free; L.Free;\n";
        text += m_handler ? "  Value := Out;\n" : "  Result := Out;\n";
        text += "end;\n";
        return text;
    }

    /// The line (from 1) of statement aIndex in the body's text.
    int statementLine(int aIndex) const {
        const std::string text = start();
        return int(std::count(text.begin(), text.end(), '\n')) + 1 + aIndex;
    }

    bool handler() const { return m_handler; }

    /// Whether a statement reaches a member of Lab's result.
    bool usesResultMembers() const { return m_routines.count("Lab") > 0; }

private:
    /// The body up to the first statement.
    std::string start() const {
        std::string text = m_handler ? "procedure Variable1OnCalc(var Value: Variant);\n" : "function Main: String;\n";
        text += "var\n"
                "  Out: String;\n  K, N: Integer;\n  LA, LB, LC, LD, N1, N2: TppLabel;\n  VV: TppVariable;\n"
                "  FA, FB: TFont;\n  O1, O2, O3, OF1, OF2, OU, OS: TObject;\n  U, UA, S, SA: TStringList;\n  L: TList;\n"
                "begin\n"
                "  Out := '';\n"
                "  LA := Label1; LB := Label2; LC := LA; LD := LB; VV := Variable1;\n"
                "  FA := Label1.Font; FB := LB.Font; O1 := Label1; O2 := LB; O3 := Variable1; OF1 := FA; OF2 := "
                "Label2.Font;\n"
                "  U := TStringList.Create; UA := U; OU := U;\n"
                "  U.AddObject('a=1', Label1); U.AddObject('b=2', Label2.Font); U.AddObject('c=3', Variable1);\n"
                "  S := TStringList.Create; SA := S; OS := S;\n"
                "  S.Sorted := True; S.Add('m'); S.Add('d'); S.Add('t');\n"
                "  L := TList.Create; L.Add(Label2); L.Add(FA); L.Add(VV);\n";
        return text;
    }

    bool m_handler;
    std::map<std::string, std::string> m_routines;
    std::vector<std::string> m_routineOrder;
    World& w = model;

    void use(const std::string& aName, const std::string& aText) {
        if (m_routines.emplace(aName, aText).second)
            m_routineOrder.push_back(aName);
    }

    static const char* className(char aOwner) {
        return aOwner == 'L' ? "TppLabel" : aOwner == 'F' ? "TFont" : "TppVariable";
    }

    static const char* typeName(Kind k) {
        switch (k) {
            case Kind::Text: return "String";
            case Kind::Quarter: return "Double";
            case Kind::Int: return "Integer";
            case Kind::Bool: return "Boolean";
            case Kind::Color: return "TColor";
        }
        return "";
    }

    // -- objects reached every way --

    /// Where U holds aObject (-1: nowhere).
    int inU(int aObject) const {
        for (size_t i = 0; i < w.u.size(); ++i)
            if (w.u[i].object == aObject)
                return int(i);
        return -1;
    }

    std::string uHandle() { return pickOf({"U", "UA", "TStringList(OU)"}); }
    std::string sHandle() { return pickOf({"S", "SA", "TStringList(OS)"}); }

    std::string pickOf(const std::vector<std::string>& from) { return from[size_t(below(int(from.size())))]; }

    static std::string byNameOf(int aObject) {
        switch (aObject) {
            case kLabel1: return "Label1";
            case kLabel2: return "Label2";
            case kFont1: return "Label1.Font";
            case kFont2: return "Label2.Font";
            default: return "Variable1";
        }
    }

    /// A label reached one of the typed ways.
    std::string labelHandle(int k) {
        std::vector<std::string> ways = {k == 0 ? "LA" : "LB", k == 0 ? "LC" : "LD",
                                         k == 0 ? "TppLabel(O1)" : "TppLabel(O2)"};
        if (!w.label[k].userName.empty() && !isRenamed(k)) {
            ways.push_back(k == 0 ? "Label1" : "Label2");
            ways.push_back(k == 0 ? "Lab(1)" : "Lab(2)");
            useLab();
        }
        if (const int at = inU(k); at >= 0)
            ways.push_back("TppLabel(" + uHandle() + ".Objects[" + std::to_string(at) + "])");
        if (k == 1)
            ways.push_back(pickOf({"TppLabel(L[0])", "TppLabel(L.Items[0])", "TppLabel(L.First)"}));
        return pickOf(ways);
    }

    std::string typedHandle(int aObject) {
        if (aObject == kLabel1 || aObject == kLabel2)
            return labelHandle(aObject);
        std::vector<std::string> ways;
        if (aObject == kVariable) {
            ways = {"Variable1", "VV", "TppVariable(O3)", pickOf({"TppVariable(L[2])", "TppVariable(L.Last)"})};
        } else {
            const int k = aObject == kFont1 ? 0 : 1;
            ways = {k == 0 ? "FA" : "FB", k == 0 ? "TFont(OF1)" : "TFont(OF2)", labelHandle(k) + ".Font"};
            if (k == 0)
                ways.push_back("TFont(L.Items[1])");
        }
        if (const int at = inU(aObject); at >= 0)
            ways.push_back(std::string(aObject == kVariable ? "TppVariable(" : "TFont(") + uHandle() + ".Objects[" +
                           std::to_string(at) + "])");
        return pickOf(ways);
    }

    /// The object as a TObject (for a Sender parameter): typed, or uncast.
    std::string anyHandle(int aObject) {
        if (below(3) == 0) {
            std::vector<std::string> ways;
            static const char* const vars[] = {"O1", "O2", "OF1", "OF2", "O3"};
            ways.push_back(vars[aObject]);
            static const char* const inL[] = {"", "L[0]", "L.Items[1]", "", "L.Last"};
            if (*inL[aObject])
                ways.push_back(inL[aObject]);
            if (const int at = inU(aObject); at >= 0)
                ways.push_back(uHandle() + ".Objects[" + std::to_string(at) + "]");
            return pickOf(ways);
        }
        return typedHandle(aObject);
    }

    bool isRenamed(int k) const { return w.label[k].userName != (k == 0 ? "Label1" : "Label2"); }
    bool anyRenamed() const { return isRenamed(0) || isRenamed(1); }

    void useLab() {
        use("Lab", "function Lab(K: Integer): TppLabel;\nbegin\n  if K = 1 then Result := Label1 else Result := Label2;\nend;\n");
    }

    /// An object of the member's owner class.
    int objectFor(const Member& m) {
        if (m.owner == 'V')
            return kVariable;
        if (m.owner == 'F')
            return below(2) == 0 ? kFont1 : kFont2;
        return below(2);
    }

    // -- member accesses --

    /// A read of m on aObject, reached one way (and by name).
    std::pair<std::string, std::string> read(const Member& m, int aObject) {
        const std::string byName = byNameOf(aObject) + "." + m.path;
        const int way = below(4);
        const std::string cls = className(m.owner);
        if (way == 0) {
            const std::string routine = std::string("Get") + m.stem;
            use(routine, "function " + routine + "(Sender: TObject): " + typeName(m.kind) + ";\nbegin\n  Result := " + cls +
                             "(Sender)." + m.path + ";\nend;\n");
            return {routine + "(" + anyHandle(aObject) + ")", byName};
        }
        if (way == 1) {
            const std::string routine = std::string("Get") + m.stem + "P";
            use(routine, "function " + routine + "(O: " + cls + "): " + typeName(m.kind) + ";\nbegin\n  Result := O." + m.path +
                             ";\nend;\n");
            return {routine + "(" + typedHandle(aObject) + ")", byName};
        }
        return {typedHandle(aObject) + "." + m.path, byName};
    }

    /// A write of aSource (text as drawn, by name) to m on aObject, reached one way.
    Statement write(const Member& m, int aObject, const std::pair<std::string, std::string>& aSource) {
        const std::string byName = byNameOf(aObject) + "." + m.path + " := " + aSource.second;
        const int way = below(4);
        // (an argument begins with a name, a number or a string: a negation is written as a
        // comparison with False there)
        const std::string argument =
            aSource.first.rfind("not ", 0) == 0 ? "False = " + aSource.first.substr(4) : aSource.first;
        const std::string cls = className(m.owner);
        if (way == 0) {
            const std::string routine = std::string("Put") + m.stem;
            use(routine, "procedure " + routine + "(Sender: TObject; X: " + typeName(m.kind) + ");\nbegin\n  " + cls +
                             "(Sender)." + m.path + " := X;\nend;\n");
            return {routine + "(" + anyHandle(aObject) + ", " + argument + ");", byName + ";"};
        }
        if (way == 1) {
            const std::string routine = std::string("Put") + m.stem + "P";
            use(routine, "procedure " + routine + "(O: " + cls + "; X: " + typeName(m.kind) + ");\nbegin\n  O." + m.path +
                             " := X;\nend;\n");
            return {routine + "(" + typedHandle(aObject) + ", " + argument + ");", byName + ";"};
        }
        return {typedHandle(aObject) + "." + m.path + " := " + aSource.first + ";", byName + ";"};
    }

    /// A literal of m's kind: its text and value.
    std::pair<std::string, Value> literal(const Member& m) {
        switch (m.group) {
            case 's': {
                static const char* const words[] = {"Arial", "Courier", "Tahoma", "Ledger", "Net total", "Carried forward",
                                                    "Page sum", "Verdana"};
                const std::string word = pick(words);
                return {"'" + word + "'", {word, 0}};
            }
            case 'q': {
                static const int quarters[] = {0, 1, 2, 4, 7, 12};
                const int q = quarters[below(6)];
                return {q % 4 == 0 ? std::to_string(q / 4) : quarterText(q), {{}, q}};
            }
            case 'z': {
                static const int sizes[] = {8, 10, 12, 14, 17, 24};
                const int v = sizes[below(6)];
                return {std::to_string(v), {{}, v}};
            }
            case 'c':
            case 'e': {
                static const int colours[] = {0, 255, 65280, 8421504, 16777215, 12632256};
                const int v = colours[below(6)];
                return {std::to_string(v), {{}, v}};
            }
            case 'b': {
                const bool v = below(2) == 0;
                return {v ? "True" : "False", {{}, v}};
            }
            default: {
                static const int counts[] = {0, 7, 41, 1200, 65536};
                const int v = counts[below(5)];
                return {std::to_string(v), {{}, v}};
            }
        }
    }

    // -- statements --

    void add(const std::string& aText, const std::string& aByName) { statements.push_back({aText, aByName}); }

    /// A statement that may run three times in a loop: its text, by name, and its effect.
    void repeatable(const Statement& s, const std::function<void()>& effect) {
        if (below(4) == 0) {
            add("for K := 1 to 3 do begin " + s.text + " end;", "for K := 1 to 3 do begin " + s.byName + " end;");
            for (int i = 0; i < 3; ++i)
                effect();
        } else {
            add(s.text, s.byName);
            effect();
        }
    }

    void statement() {
        for (int k = 0; k < 2; ++k)
            if (w.standIn[k] && below(3) == 0) {
                standInAccess(k);
                return;
            }
        const int what = below(100);
        if (what < 20)
            writeLiteral();
        else if (what < 36)
            writeFromRead();
        else if (what < 54)
            readOut();
        else if (what < 58)
            assignFont();
        else if (what < 62)
            classNameOut();
        else if (what < 72)
            unsortedList();
        else if (what < 80)
            sortedList();
        else if (what < 84)
            loops();
        else if (what < 94)
            rename();
        else
            remake();
    }

    void writeLiteral() {
        const Member& m = members()[size_t(below(int(members().size())))];
        const int object = objectFor(m);
        const auto lit = literal(m);
        const Statement s = write(m, object, {lit.first, lit.first});
        add(s.text, s.byName);
        set(w, object, m, lit.second);
    }

    void writeFromRead() {
        const Member& m = members()[size_t(below(int(members().size())))];
        std::vector<const Member*> sources;
        for (const Member& other : members())
            if (other.group == m.group)
                sources.push_back(&other);
        const Member& from = *sources[size_t(below(int(sources.size())))];
        const int object = objectFor(m);
        const int source = objectFor(from);
        const auto r = read(from, source);
        std::string op;
        std::function<Value(Value)> change;
        switch (m.group) {
            case 's': {
                static const char* const words[] = {"a", "net", "sum"};
                const std::string word = pick(words);
                op = " + ' " + word + "'";
                change = [word](Value v) {
                    v.text += " " + word;
                    return v;
                };
                break;
            }
            case 'q': {
                const int step = 1 + below(3);
                op = " + " + quarterText(step);
                // (past ten inches the statement sets the value back to 0 instead)
                const bool reset = get(w, source, from).number > 40;
                if (reset)
                    op = " * 0";
                change = [step, reset](Value v) {
                    v.number = reset ? 0 : v.number + step;
                    return v;
                };
                break;
            }
            case 'z':
            case 'c':
            case 'n': {
                const int step = 1 + below(3);
                const bool down = get(w, source, from).number > 60 && m.group == 'z';
                op = (down ? " - " : " + ") + std::to_string(step);
                change = [step, down](Value v) {
                    v.number += down ? -step : step;
                    return v;
                };
                break;
            }
            case 'b':
                change = [](Value v) {
                    v.number = !v.number;
                    return v;
                };
                break;
            default:
                change = [](Value v) { return v; };  // an enumerated value copied
        }
        const bool negate = m.group == 'b';
        const std::string source1 = (negate ? "not " : "") + r.first + op;
        const std::string source2 = (negate ? "not " : "") + r.second + op;
        // A caption or name grown past 60 characters is copied without growing.
        const bool tooLong = m.group == 's' && get(w, source, from).text.size() > 60;
        const Statement s = write(m, object, tooLong ? std::pair{r.first, r.second} : std::pair{source1, source2});
        const Member* target = &m;
        const Member* origin = &from;
        repeatable(s, [this, target, origin, object, source, change, tooLong] {
            Value v = get(w, source, *origin);
            set(w, object, *target, tooLong ? v : change(v));
        });
    }

    static std::string outOf(const Member& m, const std::string& aRead) {
        switch (m.kind) {
            case Kind::Text: return "Out := Out + " + aRead + " + '|';";
            case Kind::Quarter: return "Out := Out + FloatToStr(" + aRead + ") + '|';";
            case Kind::Bool: return "if " + aRead + " then Out := Out + 'T|' else Out := Out + 'F|';";
            case Kind::Color: return "N := " + aRead + "; Out := Out + IntToStr(N) + '|';";
            default: return "Out := Out + IntToStr(" + aRead + ") + '|';";
        }
    }

    static std::string shown(const Member& m, const Value& v) {
        switch (m.kind) {
            case Kind::Text: return v.text + "|";
            case Kind::Quarter: return quarterText(v.number) + "|";
            case Kind::Bool: return v.number ? "T|" : "F|";
            default: return std::to_string(v.number) + "|";
        }
    }

    void readOut() {
        const Member& m = members()[size_t(below(int(members().size())))];
        const int object = objectFor(m);
        const auto r = read(m, object);
        const Member* member = &m;
        repeatable({outOf(m, r.first), outOf(m, r.second)},
                   [this, member, object] { w.out += shown(*member, get(w, object, *member)); });
    }

    void assignFont() {
        const int to = kFont1 + below(2);
        const int from = kFont1 + below(2);
        std::string target = typedHandle(to);
        add(target + ".Assign(" + typedHandle(from) + ");", byNameOf(to) + ".Assign(" + byNameOf(from) + ");");
        w.font(to) = FontModel(w.font(from));
    }

    static std::string classOf(int aObject) {
        // (every printable's font is a TppFont, the class library's font's descendant)
        return aObject == kVariable ? "TppVariable" : aObject == kFont1 || aObject == kFont2 ? "TppFont" : "TppLabel";
    }

    void classNameOut() {
        const int object = below(5);
        const std::string h = anyHandle(object);
        repeatable({"Out := Out + " + h + ".ClassName + '|';", "Out := Out + " + byNameOf(object) + ".ClassName + '|';"},
                   [this, object] { w.out += classOf(object) + "|"; });
    }

    void unsortedList() {
        const std::string u = uHandle();
        const int n = int(w.u.size());
        const int i = below(n);
        static const char* const names[] = {"a", "b", "c", "d", "e"};
        const std::string name = pick(names);
        const std::string digits = std::to_string(below(1000));
        switch (below(10)) {
            case 8: {
                // Another object put at a line: what a cast of that line reaches from now on.
                const int object = below(5);
                add(u + ".Objects[" + std::to_string(i) + "] := " + anyHandle(object) + ";",
                    "U.Objects[" + std::to_string(i) + "] := " + byNameOf(object) + ";");
                w.u[size_t(i)].object = object;
                break;
            }
            case 9: {
                const int object = below(5);
                add("Out := Out + IntToStr(" + u + ".IndexOfObject(" + anyHandle(object) + ")) + '|';",
                    "Out := Out + IntToStr(U.IndexOfObject(" + byNameOf(object) + ")) + '|';");
                w.out += std::to_string(inU(object)) + "|";
                break;
            }
            case 0: {
                const bool item = below(2) == 0;
                const std::string at = std::to_string(i);
                add("Out := Out + " + u + (item ? "[" + at + "]" : ".Strings[" + at + "]") + " + '|';",
                    "Out := Out + U.Strings[" + at + "] + '|';");
                w.out += w.u[size_t(i)].text + "|";
                break;
            }
            case 1: {
                add("Out := Out + " + u + ".Values['" + name + "'] + '|';", "Out := Out + U.Values['" + name + "'] + '|';");
                const int at = indexOfName(w.u, name);
                w.out += (at < 0 ? std::string() : valueOf(w.u[size_t(at)].text)) + "|";
                break;
            }
            case 2:
                add("Out := Out + IntToStr(" + u + ".Count) + '|';", "Out := Out + IntToStr(U.Count) + '|';");
                w.out += std::to_string(n) + "|";
                break;
            case 3: {
                const std::string line = below(2) == 0 ? w.u[size_t(i)].text : name + "=" + digits;
                add("Out := Out + IntToStr(" + u + ".IndexOf('" + line + "')) + '|';",
                    "Out := Out + IntToStr(U.IndexOf('" + line + "')) + '|';");
                int at = -1;
                for (int j = 0; j < n && at < 0; ++j)
                    if (lower(w.u[size_t(j)].text) == lower(line))
                        at = j;
                w.out += std::to_string(at) + "|";
                break;
            }
            case 4: {
                const std::string line = name + "=" + digits;
                const std::string at = std::to_string(i);
                add(u + (below(2) == 0 ? "[" + at + "]" : ".Strings[" + at + "]") + " := '" + line + "';",
                    "U.Strings[" + at + "] := '" + line + "';");
                w.u[size_t(i)].text = line;
                break;
            }
            case 5: {
                add(u + ".Values['" + name + "'] := '" + digits + "';", "U.Values['" + name + "'] := '" + digits + "';");
                const int at = indexOfName(w.u, name);
                if (at < 0)
                    w.u.push_back({name + "=" + digits, kNone});
                else
                    w.u[size_t(at)].text = name + "=" + digits;
                break;
            }
            default: {
                const int j = below(n);
                const Statement s{u + ".Exchange(" + std::to_string(i) + ", " + std::to_string(j) + ");",
                                  "U.Exchange(" + std::to_string(i) + ", " + std::to_string(j) + ");"};
                repeatable(s, [this, i, j] { std::swap(w.u[size_t(i)], w.u[size_t(j)]); });
            }
        }
    }

    void sortedList() {
        const std::string s = sHandle();
        const int n = int(w.s.size());
        static const char* const lines[] = {"b", "d", "f", "m", "q", "t", "w", "n=5"};
        const std::string line = pick(lines);
        switch (below(7)) {
            case 6:
                if (std::find(w.s.begin(), w.s.end(), std::string("n=5")) == w.s.end()) {
                    // A value of a name the sorted list does not hold: added in its place, as
                    // the class library's Values does (writing over one it holds is refused).
                    add(s + ".Values['n'] := '5';", "S.Values['n'] := '5';");
                    w.s.insert(w.s.begin() + sortedPlace(w.s, "n=5"), "n=5");
                    break;
                }
                [[fallthrough]];
            case 0: {
                add("Out := Out + IntToStr(" + s + ".Add('" + line + "')) + '|';",
                    "Out := Out + IntToStr(S.Add('" + line + "')) + '|';");
                const auto found = std::find(w.s.begin(), w.s.end(), line);
                if (found != w.s.end()) {
                    w.out += std::to_string(found - w.s.begin()) + "|";
                } else {
                    const int at = sortedPlace(w.s, line);
                    w.s.insert(w.s.begin() + at, line);
                    w.out += std::to_string(at) + "|";
                }
                break;
            }
            case 1:
                if (n > 2) {
                    const int i = below(n);
                    add(s + ".Delete(" + std::to_string(i) + ");", "S.Delete(" + std::to_string(i) + ");");
                    w.s.erase(w.s.begin() + i);
                    break;
                }
                [[fallthrough]];
            case 2: {
                const int i = below(n);
                add("Out := Out + " + s + "[" + std::to_string(i) + "] + '|';",
                    "Out := Out + S[" + std::to_string(i) + "] + '|';");
                w.out += w.s[size_t(i)] + "|";
                break;
            }
            case 3: {
                add("Out := Out + IntToStr(" + s + ".IndexOf('" + line + "')) + '|';",
                    "Out := Out + IntToStr(S.IndexOf('" + line + "')) + '|';");
                const auto found = std::find(w.s.begin(), w.s.end(), line);
                w.out += std::to_string(found == w.s.end() ? -1 : int(found - w.s.begin())) + "|";
                break;
            }
            case 4:
                add("Out := Out + IntToStr(" + s + ".Count) + '|';", "Out := Out + IntToStr(S.Count) + '|';");
                w.out += std::to_string(n) + "|";
                break;
            default: {
                add("Out := Out + " + s + ".Values['n'] + '|';", "Out := Out + S.Values['n'] + '|';");
                const auto found = std::find(w.s.begin(), w.s.end(), std::string("n=5"));
                w.out += std::string(found == w.s.end() ? "" : "5") + "|";
            }
        }
    }

    void loops() {
        const int what = below(3);
        if (what == 0 && !anyRenamed()) {
            // One chain reaching both labels in turn.
            std::vector<const Member*> labelMembers;
            for (const Member& m : members())
                if (m.owner == 'L')
                    labelMembers.push_back(&m);
            const Member& m = *labelMembers[size_t(below(int(labelMembers.size())))];
            useLab();
            std::string r = "Lab(K)." + std::string(m.path);
            if (below(2) == 0) {
                const std::string routine = std::string("Get") + m.stem;
                use(routine, "function " + routine + "(Sender: TObject): " + typeName(m.kind) +
                                 ";\nbegin\n  Result := TppLabel(Sender)." + m.path + ";\nend;\n");
                r = routine + "(Lab(K))";
            }
            // (by name: the loop written as two statements)
            add("for K := 1 to 2 do begin " + outOf(m, r) + " end;", outOf(m, std::string("Label1.") + m.path) + " " +
                                                       outOf(m, std::string("Label2.") + m.path));
            for (int k = 0; k < 2; ++k)
                w.out += shown(m, get(w, k, m));
            return;
        }
        const std::string u = uHandle();
        bool allHeld = true;
        for (const Line& l : w.u)
            allHeld = allHeld && l.object != kNone;
        if (what == 1 || !allHeld) {
            use("Describe", "function Describe(Sender: TObject): String;\nbegin\n"
                            "  if Sender is TppLabel then Result := TppLabel(Sender).Caption\n"
                            "  else if Sender is TppVariable then Result := IntToStr(TppVariable(Sender).AsInteger)\n"
                            "  else if Sender is TFont then Result := TFont(Sender).Name\n"
                            "  else Result := '?';\nend;\n");
            const std::string text = "for K := 0 to " + u + ".Count - 1 do begin Out := Out + Describe(" + u +
                                     ".Objects[K]) + '|'; end;";
            add(text, text);
            for (const Line& l : w.u) {
                if (l.object == kNone)
                    w.out += "?|";
                else if (l.object == kVariable)
                    w.out += std::to_string(w.variable) + "|";
                else if (l.object == kLabel1 || l.object == kLabel2)
                    w.out += w.label[l.object].caption + "|";
                else
                    w.out += w.font(l.object).name + "|";
            }
            return;
        }
        const std::string text =
            "for K := 0 to " + u + ".Count - 1 do begin Out := Out + " + u + ".Objects[K].ClassName + '|'; end;";
        add(text, text);
        for (const Line& l : w.u)
            w.out += classOf(l.object) + "|";
    }

    void rename() {
        const int k = below(2);
        renames = true;
        const std::string name = k == 0 ? "Label1" : "Label2";
        const std::string own = k == 0 ? "LA" : "LB";
        const std::string made = k == 0 ? "N1" : "N2";
        if (!isRenamed(k)) {
            const std::string moved = k == 0 ? "Moved1" : "Moved2";
            std::string h = pickOf({own, k == 0 ? "TppLabel(O1)" : "TppLabel(O2)", labelHandle(k)});
            add(h + ".UserName := '" + moved + "';", "");
            w.label[k].userName = moved;
            return;
        }
        if (w.standIn[k]) {
            standInAccess(k);
            return;
        }
        const int what = below(3);
        if (what == 0) {
            // Writes by the name that is gone reach nothing; a read by it leaves what its node
            // held, here the empty value of the node's kind (the statement never read before).
            switch (below(4)) {
                case 0: add(name + ".Caption := 'lost';", ""); break;
                case 1: add(name + ".Font.Size := 99;", ""); break;
                case 2:
                    add("for K := 1 to 2 do begin Out := Out + " + name + ".Caption + '|'; end;", "");
                    w.out += "||";
                    break;
                default:
                    add("Out := Out + IntToStr(" + name + ".Font.Size) + '|';", "");
                    w.out += "0|";
            }
            return;
        }
        if (what == 1) {
            // A new label takes the name: by that name the new one is reached.
            static const char* const captions[] = {"Stand-in", "Brought forward", "Balance"};
            const std::string caption = pick(captions);
            const int size = 7 + below(20);
            add(made + " := TppLabel.Create(LB.Owner); " + made + ".Band := LB.Band; " + made + ".UserName := '" +
                    name + "'; " + made + ".Caption := '" + caption + "'; " + made + ".Font.Size := " +
                    std::to_string(size) + ";",
                "");
            w.standIn[k] = true;
            w.standInCaption[k] = caption;
            w.standInSize[k] = size;
            return;
        }
        const std::string h = pickOf({k == 0 ? "LC" : "LD", k == 0 ? "TppLabel(O1)" : "TppLabel(O2)"});
        add(h + ".UserName := '" + name + "';", "");
        w.label[k].userName = name;
    }

    /// A statement reaching the label that took label k's name (by that name, by Lab, by its
    /// variable), beside the renamed one; or the new label freed.
    void standInAccess(int k) {
        const std::string name = k == 0 ? "Label1" : "Label2";
        const std::string made = k == 0 ? "N1" : "N2";
        const std::string own = k == 0 ? "LC" : "LD";
        std::string h = pickOf({name, made, k == 0 ? "Lab(1)" : "Lab(2)"});
        if (h[0] == 'L' && h[1] == 'a')
            useLab();
        switch (below(6)) {
            case 0:
                add("Out := Out + " + h + ".Caption + '|' + " + own + ".Caption + '|';", "");
                w.out += w.standInCaption[k] + "|" + w.label[k].caption + "|";
                break;
            case 1:
                add("Out := Out + IntToStr(" + h + ".Font.Size) + '|';", "");
                w.out += std::to_string(w.standInSize[k]) + "|";
                break;
            case 2:
                add(h + ".Caption := " + own + ".Caption + ' copy';", "");
                w.standInCaption[k] = w.label[k].caption + " copy";
                break;
            case 3:
                add(own + ".Font.Size := " + h + ".Font.Size + 1;", "");
                w.label[k].font.size = w.standInSize[k] + 1;
                break;
            case 4: {
                const int size = 8 + below(30);
                add(h + ".Font.Size := " + std::to_string(size) + ";", "");
                w.standInSize[k] = size;
                break;
            }
            default:
                add(made + ".Free;", "");
                w.standIn[k] = false;
        }
    }

    void remake() {
        if (below(2) == 0) {
            std::vector<int> objects = {kLabel1, kLabel2, kFont1, kFont2, kVariable};
            for (int i = 0; i < 3; ++i)
                std::swap(objects[size_t(i)], objects[size_t(i + below(5 - i))]);
            std::string text = "U.Free; U := TStringList.Create; UA := U; OU := U;";
            std::string byName = text;
            static const char* const names[] = {"a", "b", "c", "d", "e"};
            w.u.clear();
            for (int i = 0; i < 3; ++i) {
                const std::string line = std::string(pick(names)) + "=" + std::to_string(below(100));
                const int o = objects[size_t(i)];
                static const char* const own[] = {"LA", "LB", "FA", "FB", "VV"};
                text += " U.AddObject('" + line + "', " + (below(2) == 0 ? byNameOf(o) : std::string(own[o])) + ");";
                byName += " U.AddObject('" + line + "', " + byNameOf(o) + ");";
                w.u.push_back({line, o});
            }
            if (anyRenamed()) {
                // (no object by its name while a label's name is gone)
                text = "U.Free; U := TStringList.Create; UA := U; OU := U;";
                static const char* const own[] = {"LA", "LB", "FA", "FB", "VV"};
                for (const Line& l : w.u)
                    text += " U.AddObject('" + l.text + "', " + own[l.object] + ");";
            }
            add(text, byName);
            return;
        }
        std::string text = "S.Free; S := TStringList.Create; SA := S; OS := S; S.Sorted := True;";
        static const char* const lines[] = {"w", "b", "q", "f", "n=5", "d"};
        w.s.clear();
        const int count = 2 + below(3);
        for (int i = 0; i < count; ++i) {
            const std::string line = pick(lines);
            text += " S.Add('" + line + "');";
            if (std::find(w.s.begin(), w.s.end(), line) == w.s.end())
                w.s.insert(w.s.begin() + sortedPlace(w.s, line), line);
        }
        add(text, text);
    }

    /// Ends the program with a refusal; its place is the refused member's name (for the
    /// default item, the list's name in front of the bracket).
    void refuse() {
        refused = true;
        const std::string s = sHandle();
        const std::string plain = pickOf({"S", "SA"});
        int kind = below(8);
        if (kind == 2 && w.s.size() < 2)
            kind = 0;
        if (kind == 4 && std::find(w.s.begin(), w.s.end(), std::string("n=5")) == w.s.end())
            kind = 3;
        std::string text;
        std::string at;
        std::string cause = "Operation not allowed on sorted list";
        switch (kind) {
            case 0: text = s + ".Insert(0, 'z');"; at = "Insert"; add(text, "S.Insert(0, 'z');"); break;
            case 1:
                text = s + ".InsertObject(0, 'z', LA);";
                at = "InsertObject";
                add(text, "S.InsertObject(0, 'z', Label1);");
                break;
            case 2: text = s + ".Move(0, 1);"; at = "Move"; add(text, "S.Move(0, 1);"); break;
            case 3: text = s + ".Strings[0] := 'z';"; at = "Strings"; add(text, "S.Strings[0] := 'z';"); break;
            case 4: text = s + ".Values['n'] := '6';"; at = "Values"; add(text, "S.Values['n'] := '6';"); break;
            case 5: text = plain + "[0] := 'z';"; at = "[0]"; add(text, "S[0] := 'z';"); break;
            case 6: {
                use("SortedInsert", "procedure SortedInsert(Sender: TObject; X: String);\nbegin\n"
                                    "  TStringList(Sender).Insert(0, X);\nend;\n");
                add("SortedInsert(" + pickOf({"S", "SA", "OS"}) + ", 'z');", "S.Insert(0, 'z');");
                refusal = {cause, "Insert", "SortedInsert", 3, 23};
                return;
            }
            default:
                text = typedHandle(kVariable) + ".Value := 'no number';";
                at = "Value";
                cause = "Could not convert variant of type (String) into type (Integer)";
                add(text, "Variable1.Value := 'no number';");
        }
        refusal = {cause, at, "", 0, 0};
    }
};

// ---- running a program --------------------------------------------------------------------

/// How a program ended: its text (Main's result, the handler's Value) or its failure, and the
/// objects' state afterwards.
struct Ending {
    bool failed = false;
    std::string text;
    std::string failure;
    LabelModel label[2];
    int variable = 0;
};

/// The report as designed (the model's designed()).
void design(slottest::WriteReport& r) {
    const World w = designed();
    TppLabel* labels[] = {r.label1, r.label2};
    for (int k = 0; k < 2; ++k) {
        TppLabel* l = labels[k];
        const LabelModel& m = w.label[k];
        l->SetAutoSize(false);
        l->SetUnits(TppUnitType::utInches);
        l->SetCaption(QString::fromStdString(m.caption));
        l->SetmmLeft(m.quarters[0] * 6350);
        l->SetmmTop(m.quarters[1] * 6350);
        l->SetmmWidth(m.quarters[2] * 6350);
        l->SetmmHeight(m.quarters[3] * 6350);
        l->SetColor(m.color);
        l->SetVisible(m.visible);
        l->Font()->SetName(QString::fromStdString(m.font.name));
        l->Font()->SetSize(m.font.size);
        l->Font()->SetColor(m.font.color);
        paint::TFontStyles style;
        if (m.font.bold)
            style.Include(paint::TFontStyle::fsBold);
        if (m.font.italic)
            style.Include(paint::TFontStyle::fsItalic);
        l->Font()->SetStyle(style);
    }
    r.variable->SetDataType(TppDataType::dtInteger);
    r.variable->SetAsInteger(w.variable);
}

/// The first syntax error of the module's programs that did not compile ("" none).
std::string syntaxError(TraCodeModule& aModule) {
    for (TraProgram* p : aModule.Programs())
        if (p->SyntaxErrorCount() > 0)
            return p->ProgramName.toStdString() + ": " + p->SyntaxErrors(0)->ErrorText().toStdString();
    return {};
}

/// The objects' state after a run.
void readState(slottest::WriteReport& r, Ending& e) {
    TppLabel* labels[] = {r.label1, r.label2};
    for (int k = 0; k < 2; ++k) {
        TppLabel* l = labels[k];
        LabelModel& m = e.label[k];
        m.userName = l->UserName().toStdString();
        m.caption = l->Caption().toStdString();
        const int mm[] = {l->mmLeft(), l->mmTop(), l->mmWidth(), l->mmHeight()};
        for (int i = 0; i < 4; ++i)
            m.quarters[i] = mm[i] % 6350 == 0 ? mm[i] / 6350 : -1000000 - mm[i];
        m.color = l->Color();
        m.visible = l->Visible();
        m.font.name = l->Font()->Name().toStdString();
        m.font.size = l->Font()->Size();
        m.font.color = l->Font()->Color();
        m.font.bold = l->Font()->Style().Contains(paint::TFontStyle::fsBold);
        m.font.italic = l->Font()->Style().Contains(paint::TFontStyle::fsItalic);
    }
    e.variable = r.variable->AsInteger();
}

/// Compiles the program once and runs it aRuns times in the same report (the handler as the
/// report fires it for one record after another): each run's ending.
std::vector<Ending> run(const Maker& aMaker, bool aByName, bool aSlotForms, int aRuns) {
    script::SetSlotFormsEnabled(aSlotForms);
    std::vector<Ending> endings;
    {
        slottest::WriteReport r;
        design(r);
        script::ReadCodeModuleText(*r.module, QString::fromStdString(aMaker.module(aByName)));
        r.module->BindEventHandlers();
        bool compiled = true;
        try {
            r.module->CompileAll(true);
        } catch (const std::exception&) {
            compiled = false;
        }
        for (int i = 0; i < aRuns; ++i) {
            Ending e;
            if (!compiled) {
                e.failed = true;
                e.failure = "compile: " + syntaxError(*r.module);
            } else if (aMaker.handler()) {
                TraParamList params;
                params.AddParam(QStringLiteral("Value"), TraDataType::daVariant, nullptr, QString(), false, true);
                QVariant value = QStringLiteral("unset");
                params.SetParamValuePtr(0, &value);
                try {
                    ppSendEventNotify(r.variable, r.variable, report::ciVariableCalc, &params);
                    e.text = value.toString().toStdString();
                } catch (const ECodeError& x) {
                    e.failed = true;
                    e.failure = x.Cause().toStdString();
                }
            } else {
                const script::RunResult result = script::RunProgram(*r.module->FindGlobalProgram(QStringLiteral("Main")));
                e.failed = result.outcome != script::Outcome::Done;
                e.failure = result.failure.toStdString();
                e.text = result.text.toStdString();
            }
            readState(r, e);
            endings.push_back(e);
        }
    }
    script::SetSlotFormsEnabled(true);
    return endings;
}

std::string stateText(const LabelModel (&labels)[2], int variable) {
    std::string text;
    for (const LabelModel& l : labels) {
        text += l.userName + " '" + l.caption + "' " + std::to_string(l.quarters[0]) + "," + std::to_string(l.quarters[1]) +
                "," + std::to_string(l.quarters[2]) + "," + std::to_string(l.quarters[3]) + " colour " +
                std::to_string(l.color) + (l.visible ? " visible" : " hidden") + " font " + l.font.name + " " +
                std::to_string(l.font.size) + " " + std::to_string(l.font.color) + (l.font.bold ? " bold" : "") +
                (l.font.italic ? " italic" : "") + "\n";
    }
    return text + "variable " + std::to_string(variable) + "\n";
}

/// The ending the model expects of the program (aByName: written by name).
std::string expectedEnding(const Maker& m, bool aByName) {
    std::string text;
    if (m.refused) {
        const Refusal& r = m.refusal;
        std::string program = m.handler() ? "Variable1OnCalc" : "Main";
        int line = m.statementLine(m.refusalIndex);
        int column = 3;  // the statement's first character (after two spaces)
        if (!r.routine.empty() && !aByName) {
            program = r.routine;
            line = r.routineLine;
            column = r.routineColumn;
        } else {
            const Statement& s = m.statements[size_t(m.refusalIndex)];
            const std::string& written = aByName ? s.byName : s.text;
            const size_t at = written.rfind("." + r.member);
            if (at != std::string::npos)
                column += int(at) + 1;
        }
        text = "failed: Run failure in " + program + ", line " + std::to_string(line) + ", column " +
               std::to_string(column) + ": " + r.cause;
    } else {
        text = "ended: " + m.model.out;
    }
    return text + "\n" + stateText(m.model.label, m.model.variable);
}

std::string endingText(const Ending& e) {
    return (e.failed ? "failed: " + e.failure : "ended: " + e.text) + "\n" + stateText(e.label, e.variable);
}

/// Seeds whose difference is known and open (none).
const std::set<unsigned>& openSeeds() {
    static const std::set<unsigned> seeds = {};
    return seeds;
}

/// Runs the program of aSeed every way and holds each ending against the model; answers
/// whether all agreed. A program that ends with every object named as at its start runs a
/// second time in the same report (what its first run left, the start of the second), when
/// the same seed drawn from that start gives the same program: the model of that draw is the
/// second ending.
bool checkSeed(unsigned aSeed, std::string& aReport) {
    const bool handler = aSeed % 2 == 1;
    Maker maker(aSeed, handler);
    maker.draw();
    std::optional<Maker> again;
    const World& end = maker.model;
    if (!maker.refused && !end.standIn[0] && !end.standIn[1] && end.label[0].userName == "Label1" &&
        end.label[1].userName == "Label2") {
        World start = designed();
        start.label[0] = end.label[0];
        start.label[1] = end.label[1];
        start.variable = end.variable;
        again.emplace(aSeed, handler, &start);
        again->draw();
        if (again->module(false) != maker.module(false))
            again.reset();
    }
    bool same = true;
    // (a member of a function's result runs as a part on the tree inside the slot form)
    std::optional<slottest::ExpectTreeParts> resultMembers;
    if (maker.usesResultMembers())
        resultMembers.emplace();
    for (const bool byName : {false, true}) {
        if (byName && maker.renames)
            continue;
        const std::string expected = expectedEnding(maker, byName);
        for (const bool slot : {false, true}) {
            const std::vector<Ending> endings = run(maker, byName, slot, again ? 2 : 1);
            for (size_t i = 0; i < endings.size(); ++i) {
                const std::string want = i == 0 ? expected : expectedEnding(*again, byName);
                const std::string got = endingText(endings[i]);
                if (got != want) {
                    same = false;
                    aReport += "seed " + std::to_string(aSeed) + (byName ? " by name" : "") +
                               (slot ? " slot form" : " tree") + (i > 0 ? " second run" : "") + "\nexpected " + want +
                               "got      " + got + "\n";
                }
            }
        }
    }
    if (!same || !qEnvironmentVariableIsEmpty("REACH_MODEL_SHOW"))
        aReport += maker.module(false) + "\nexpected " + expectedEnding(maker, false) + "\n" +
                   (again ? "then " + expectedEnding(*again, false) + "\n" : std::string());
    return same;
}

/// Runs Main of aModule in the report as designed, on the tree or in the slot form: its text
/// or its failure (a compile failure names the program and its first error).
std::string mainEnding(const std::string& aModule, bool aSlotForms) {
    script::SetSlotFormsEnabled(aSlotForms);
    std::string ending;
    {
        slottest::WriteReport r;
        design(r);
        script::ReadCodeModuleText(*r.module, QString::fromStdString(aModule));
        try {
            r.module->CompileAll(true);
            const script::RunResult result = script::RunProgram(*r.module->FindGlobalProgram(QStringLiteral("Main")));
            ending = (result.outcome == script::Outcome::Done ? result.text : result.failure).toStdString();
        } catch (const std::exception&) {
            ending = "compile: " + syntaxError(*r.module);
        }
    }
    script::SetSlotFormsEnabled(true);
    return ending;
}

TEST(ReachModelGenerator, a_member_follows_a_functions_object_result_read_written_and_called) {
    // (seeds 1 and 3: the result was taken as a TObject, and a statement could not start with
    // a member of a call)
    const std::string module =
        "//@ global\nfunction Lab(K: Integer): TppLabel;\nbegin\n"
        "  if K = 1 then Result := Label1 else Result := Label2;\nend;\n"
        "//@ global\nfunction Main: String;\nvar K: Integer;\nbegin\n"
        "  Result := Lab(2).Caption + '|' + Lab(1).Font.Name + '|';\n"
        "  Lab(1).Caption := 'Carried forward';\n"
        "  Lab(2).Font.Size := 31;\n"
        "  Lab(1).Font.Assign(Lab(2).Font);\n"
        "  for K := 1 to 2 do begin Lab(K).Font.Bold := K = 2; Result := Result + Lab(K).Caption + '|'; end;\n"
        "  Result := Result + IntToStr(Label1.Font.Size) + Label1.Font.Name + '|';\n"
        "  if Label2.Font.Bold and not Label1.Font.Bold then Result := Result + 'bold 2';\nend;\n";
    const slottest::ExpectTreeParts resultMembers;  // (the slot form keeps them on the tree)
    for (const bool slot : {false, true}) {
        SCOPED_TRACE(slot ? "slot form" : "tree");
        EXPECT_EQ(mainEnding(module, slot), "Net total|Arial|Carried forward|Net total|31Courier|bold 2");
    }
}

TEST(ReachModelGenerator, handlers_reaching_objects_every_way_end_as_the_model_says) {
    const int first = testsupport::EnvironmentInt("REACH_MODEL_FIRST_SEED", 1);
    const int count = testsupport::EnvironmentInt("REACH_MODEL_SEEDS", testsupport::LoopLength(100, 5000));
    int differing = 0;
    for (int seed = first; seed < first + count; ++seed) {
        if (openSeeds().count(unsigned(seed)))
            continue;
        std::string report;
        const bool same = checkSeed(unsigned(seed), report);
        if (same && !report.empty())
            std::printf("%s", report.c_str());  // (REACH_MODEL_SHOW: every program and its ending)
        if (!same) {
            ++differing;
            ADD_FAILURE() << report;
            if (differing >= 5)
                break;
        }
    }
}

}  // namespace reach_model

