// Random programs whose statements write members of objects and read them back. Every program
// runs on the node tree (slot forms off) and in the slot form, once with parts on the tree
// allowed and once with them off; all four runs must end alike (value, kind, failure with its
// line and column). With parts on the tree off, a routine the form cannot take whole gets no
// form at all: every drawn shape is recorded as compiled or not, and every shape must compile
// but those of the marked list kStillOnTree. A fixed seed makes the same programs on every run.
//
// Grammar drawn (one to three shapes a program, each a write statement):
//   target, of objects the module makes itself (the plain module has no report around it):
//     a TStringList L: Strings[i], the default L[i], Values[key], Objects[i] (an object),
//       Text, Sorted;
//     a TppVariable OV: AsInteger, AsString, AsBoolean, AsDouble, AsSingle, AsExtended,
//       AsCurrency, AsChar, Value (Variant), DataType (an enumeration), Visible, CalcOrder,
//       Left (Single), Font (an object), and through the chain OV.Font.Size, .Name, .Bold;
//     a TppVariable OD of data type dtDateTime: AsDateTime, AsDate, AsTime;
//     a TFont F: Size, Name, Bold, Color;
//     nil objects (a TStringList and a TppVariable never made): NL.Strings[i], NO.AsInteger;
//       a freed TStringList FL: Strings[i], Text;
//     through a local object variable given L or OV, or made in the routine (LM[i],
//       LP.AsString); through a cast (TStringList(L).Strings[i],
//       TppVariable(LI.Items[0]).AsInteger);
//   source: a literal of each kind (Integer, Extended, String, Char, Boolean), nil; a local
//     variable of each kind (Integer, Double, Single, Currency, String, Char, Boolean,
//     TDateTime) and a Variant local holding an Integer, an Extended, a Currency, a numeric
//     text, a text that is no number, a Char, a Boolean or a date; a module function's result
//     of each kind (Integer, Double, Single, Currency, String, Char, Boolean, Variant,
//     TDateTime); another member's read (of each kind); an expression mixing them; the
//     member itself (L[i] := L[i] + 's', OV.Visible := not OV.Visible); a module function
//     that writes the same member before it gives its value (re-entry); a module function
//     that changes the index's variable through a var parameter (L[K] := Bump(K)); for object
//     targets another object, an object member, a nil variable and nil; for the enumeration
//     its constants;
//   index argument (indexed targets): a literal, a local variable, an expression, the loop's
//     variable, a call of a module function that itself writes the same member first
//     (re-entry), a module function that changes the source's variable through a var
//     parameter (L[BumpVS(VS)] := VS), now and then an index past the end (the list's run
//     failure), also one call down (the index function's own write fails);
//   placement: in Main itself (one shape a program), in a routine called once, in a routine
//     called from a for loop; inside that, the write alone or inside if, case, while, for or
//     repeat. Every fourth program runs Main twice in the same module.
//   A source the compiler refuses for the target ("Incompatible types") is drawn again; the
//   refused pairs are not part of the run. Each program ends by giving, as Main's result, every
//   member written read back (dates as day numbers, a date that is the clock's as "clock").
//   Run failures drawn: an index past the end; a Variant holding a text that is no number
//   written to a number member. A nil or freed object takes a write without failing.
// Left out: try blocks (the language has none); report objects found by name (the plain
//   module runs without a report, so there is no handler context: the objects are made by the
//   program); properties of bands, groups and reports; sets; members with var parameters;
//   members of a call's result (Fn(N).Strings[i] := X does not compile); object handles as
//   numbers (Integer(Obj)) and Variants holding objects (their numbers depend on the order
//   objects were made in); date members of a variable whose data type is not a date (they
//   read the clock); the data type set to a date kind (the variable's other members then read
//   the clock).
// MEMBER_WRITE_SHAPES=1 prints every shape with whether it compiled and the refused pairs;
// MEMBER_WRITE_SEED draws other programs (CI keeps the fixed seed).

#include "report/script/code_module.h"
#include "report/script/program.h"
#include "report/script/run.h"
#include "report/script/slot_form.h"
#include "report/script/tests/random_text.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace member_write_generator {

enum Kind { kInt, kDbl, kSgl, kCur, kStr, kChr, kBool, kVar, kDate, kEnum, kObj };

// ------------------------------------------------------------------------------------------
// Shapes that do not take the slot form whole (parts on the tree off). Each entry is "target <-
// source" as the generator names them (see kTargets and the sources below); '*' in an entry
// stands for any text. The equality of the two ways holds for these shapes too and is never
// excluded. Every shape drawn compiles now: the list is empty, and a shape that stops
// compiling fails the test. MEMBER_WRITE_SHAPES=1 lists each shape and whether it compiled.
const std::vector<const char*> kStillOnTree = {};
// ------------------------------------------------------------------------------------------

struct Target {
    const char* name;             ///< the shape's name of the target
    const char* text;             ///< the member, '#' standing for the index
    Kind kind;                    ///< what the member holds
    Kind index = kObj;            ///< the index's kind (kObj: not indexed)
    const char* local = nullptr;  ///< a local object variable the target goes through
};

const Target kTargets[] = {
    {"L.Strings[]", "L.Strings[#]", kStr, kInt},
    {"L[]", "L[#]", kStr, kInt},
    {"L.Values[]", "L.Values[#]", kStr, kStr},
    {"L.Objects[]", "L.Objects[#]", kObj, kInt},
    {"L.Text", "L.Text", kStr},
    {"L.Sorted", "L.Sorted", kBool},
    {"NL.Strings[]", "NL.Strings[#]", kStr, kInt},
    {"FL.Strings[]", "FL.Strings[#]", kStr, kInt},
    {"FL.Text", "FL.Text", kStr},
    {"local LL[] given L", "LL[#]", kStr, kInt, "LL"},
    {"local LM[] made here", "LM[#]", kStr, kInt, "LM"},
    {"local LO.AsString given OV", "LO.AsString", kStr, kObj, "LO"},
    {"local LP.AsString made here", "LP.AsString", kStr, kObj, "LP"},
    {"TStringList(L).Strings[]", "TStringList(L).Strings[#]", kStr, kInt},
    {"TppVariable(LI.Items[0]).AsInteger", "TppVariable(LI.Items[0]).AsInteger", kInt},
    {"OV.AsInteger", "OV.AsInteger", kInt},
    {"OV.AsString", "OV.AsString", kStr},
    {"OV.AsBoolean", "OV.AsBoolean", kBool},
    {"OV.AsDouble", "OV.AsDouble", kDbl},
    {"OV.AsSingle", "OV.AsSingle", kSgl},
    {"OV.AsExtended", "OV.AsExtended", kDbl},
    {"OV.AsCurrency", "OV.AsCurrency", kCur},
    {"OV.AsChar", "OV.AsChar", kChr},
    {"OV.Value", "OV.Value", kVar},
    {"OV.DataType", "OV.DataType", kEnum},
    {"OV.Visible", "OV.Visible", kBool},
    {"OV.CalcOrder", "OV.CalcOrder", kInt},
    {"OV.Left", "OV.Left", kSgl},
    {"OV.Font", "OV.Font", kObj},
    {"OV.Font.Size", "OV.Font.Size", kInt},
    {"OV.Font.Name", "OV.Font.Name", kStr},
    {"OV.Font.Bold", "OV.Font.Bold", kBool},
    {"OD.AsDateTime", "OD.AsDateTime", kDate},
    {"OD.AsDate", "OD.AsDate", kDate},
    {"OD.AsTime", "OD.AsTime", kDate},
    {"F.Size", "F.Size", kInt},
    {"F.Name", "F.Name", kStr},
    {"F.Bold", "F.Bold", kBool},
    {"F.Color", "F.Color", kInt},
    {"NO.AsInteger", "NO.AsInteger", kInt},
};

/// A source: its shape name, its text (N is the routine's parameter), the local it needs
/// (declared and set before the write) and the kind it gives.
struct Source {
    const char* name;
    const char* text;
    Kind kind;
    const char* local = nullptr;  ///< "VI" ... (see localDeclaration)
    const char* init = nullptr;   ///< a Variant local's content
};

const Source kSources[] = {
    {"literal Integer", "7", kInt},
    {"literal Extended", "2.75", kDbl},
    {"literal String", "'lit'", kStr},
    {"literal Char", "'q'", kChr},
    {"literal Boolean", "True", kBool},
    {"var Integer", "VI", kInt, "VI"},
    {"var Double", "VD", kDbl, "VD"},
    {"var Single", "VG", kSgl, "VG"},
    {"var Currency", "VU", kCur, "VU"},
    {"var String", "VS", kStr, "VS"},
    {"var Char", "VC", kChr, "VC"},
    {"var Boolean", "VB", kBool, "VB"},
    {"var TDateTime", "VT", kDate, "VT"},
    {"var Double beyond 32 bits", "VD", kDbl, "VD", "4294967301.5 + N"},
    {"var Double beyond 64 bits", "VD", kDbl, "VD", "1.0E30 * N"},
    {"var Double negative", "VD", kDbl, "VD", "-2.9 - N"},
    {"var Double at a Currency tie", "VD", kDbl, "VD", "N + 0.00005"},
    {"var Single beyond 24 bits", "VG", kSgl, "VG", "16777217 + N"},
    {"var Char of an empty text", "VC", kChr, "VC", "''"},
    {"Variant Null", "VV", kVar, "VV", "Null"},
    {"Variant of Integer", "VV", kVar, "VV", "N + 9"},
    {"Variant of Extended", "VV", kVar, "VV", "N + 0.5"},
    {"Variant of Currency", "VV", kVar, "VV", "GU(N)"},
    {"Variant of numeric String", "VV", kVar, "VV", "IntToStr(N + 10)"},
    {"Variant of other String", "VV", kVar, "VV", "'v' + IntToStr(N)"},
    {"Variant of Char", "VV", kVar, "VV", "GC(N)"},
    {"Variant of Boolean", "VV", kVar, "VV", "N > 1"},
    {"Variant of date", "VV", kVar, "VV", "EncodeDate(2003, 4, N)"},
    {"function Integer", "GI(N)", kInt},
    {"function Double", "GD(N)", kDbl},
    {"function Single", "GG(N)", kSgl},
    {"function Currency", "GU(N)", kCur},
    {"function String", "GS(N)", kStr},
    {"function Char", "GC(N)", kChr},
    {"function Boolean", "GB(N)", kBool},
    {"function Variant", "GV(N)", kVar},
    {"function TDateTime", "GT(N)", kDate},
    {"member Integer", "L.Count", kInt},
    {"member String", "L.Strings[1]", kStr},
    {"member Values", "L.Values['k1']", kStr},
    {"member Font.Size", "OV.Font.Size", kInt},
    {"member Double", "OV.AsDouble", kDbl},
    {"member Single", "OV.Left", kSgl},
    {"member Currency", "OV.AsCurrency", kCur},
    {"member Char", "OV.AsChar", kChr},
    {"member Boolean", "F.Bold", kBool},
    {"member Variant", "OV.Value", kVar},
    {"member date", "OD.AsDateTime", kDate},
    {"expression Integer", "VI * 2 + GI(N) - L.Count", kInt, "VI"},
    {"expression Extended", "GD(N) / 2 + VI", kDbl, "VI"},
    {"expression String", "GS(N) + IntToStr(L.Count) + VS", kStr, "VS"},
    {"expression Char + String", "GC(N) + VS", kStr, "VS"},
    {"expression Currency", "N + GU(N)", kDbl},
    {"expression Variant", "GV(N) + VI", kVar, "VI"},
    {"expression date", "VT + VD", kDate, "VT"},  // (VD too; see locals)
    {"expression Boolean", "(VI > 3) and GB(N)", kBool, "VI"},
};

const Source kObjectSources[] = {
    {"object F", "F", kObj},      {"object L", "L", kObj}, {"object member OV.Font", "OV.Font", kObj},
    {"nil variable", "NL", kObj}, {"nil", "nil", kObj},
};

const Source kEnumSources[] = {
    {"enum constant", "dtInteger", kEnum},
    {"enum constant", "dtString", kEnum},
    {"enum constant", "dtDouble", kEnum},
    {"member enum", "OV.DataType", kEnum},
};

/// The module's helpers: functions of each kind, the Boolean text, the object set-up and the
/// read-back of every member the targets name.
const char* const kHelpers =
    "//@ var\nprocedure Variables;\nvar\n  L: TStringList;\n  NL: TStringList;\n  OV: TppVariable;\n"
    "  OD: TppVariable;\n  NO: TppVariable;\n  F: TFont;\n  FL: TStringList;\n  LI: TList;\nbegin\nend;\n"
    "//@ global\nfunction GI(N: Integer): Integer;\nbegin\n  Result := N * 3 + 1;\nend;\n"
    "//@ global\nfunction GD(N: Integer): Double;\nbegin\n  Result := N / 4 + 0.5;\nend;\n"
    "//@ global\nfunction GG(N: Integer): Single;\nbegin\n  Result := N + 0.75;\nend;\n"
    "//@ global\nfunction GU(N: Integer): Currency;\nbegin\n  Result := N + 0.0625;\nend;\n"
    "//@ global\nfunction GS(N: Integer): String;\nbegin\n  Result := 'g' + IntToStr(N);\nend;\n"
    "//@ global\nfunction GC(N: Integer): Char;\nbegin\n  if N > 1 then\n    Result := 'x'\n  else\n"
    "    Result := 'y';\nend;\n"
    "//@ global\nfunction GB(N: Integer): Boolean;\nbegin\n  Result := N mod 2 = 0;\nend;\n"
    "//@ global\nfunction GV(N: Integer): Variant;\nbegin\n  Result := N * 2;\nend;\n"
    "//@ global\nfunction GT(N: Integer): TDateTime;\nbegin\n  Result := EncodeDate(2002, 1 + N mod 12, 5);\nend;\n"
    "//@ global\nfunction Tick(N: Integer): Integer;\nbegin\n  Result := N + 1;\nend;\n"
    "//@ global\nfunction BT(B: Boolean): String;\nbegin\n  if B then\n    Result := 'T'\n  else\n"
    "    Result := 'F';\nend;\n"
    "//@ global\nfunction DT(X: Double): String;\nbegin\n  if X > 46000 then\n    Result := 'clock'\n"
    "  else\n    Result := FloatToStr(X);\nend;\n"
    "//@ global\nprocedure Setup;\nbegin\n  L := TStringList.Create;\n  L.Add('k0');\n  L.Add('k1=v');\n"
    "  L.Add('2');\n  L.Add('k3');\n  OV := TppVariable.Create(nil);\n  OD := TppVariable.Create(nil);\n"
    "  OD.DataType := dtDateTime;\n  OD.AsDateTime := EncodeDate(2000, 1, 1);\n  F := TFont.Create;\n"
    "  F.Name := 'Serif';\n  F.Size := 10;\n  FL := TStringList.Create;\n  FL.Add('f');\n  FL.Free;\n"
    "  LI := TList.Create;\n  LI.Add(OV);\nend;\n"
    "//@ global\nfunction ReadBack: String;\nvar\n  I: Integer;\n  V: Variant;\n  S: String;\nbegin\n"
    "  Result := IntToStr(L.Count) + ':';\n  for I := 0 to L.Count - 1 do\n  begin\n"
    "    Result := Result + L.Strings[I];\n    if L.Objects[I] = nil then\n      Result := Result + '-|'\n"
    "    else\n      Result := Result + 'o|';\n  end;\n  Result := Result + BT(L.Sorted) + ';';\n"
    "  if (OV.DataType = dtDateTime) or (OV.DataType = dtDate) or (OV.DataType = dtTime) then\n"
    "    Result := Result + 'dated;'\n  else\n  begin\n    V := OV.Value;\n    S := V;\n"
    "  Result := Result + OV.AsString + '/' + S + '/' + IntToStr(OV.AsInteger) + '/' + FloatToStr(OV.AsDouble) +\n"
    "    '/' + FloatToStr(OV.AsSingle) + '/' + FloatToStr(OV.AsExtended) + '/' + CurrToStr(OV.AsCurrency) + '/' +\n"
    "    OV.AsChar + '/' + BT(OV.AsBoolean) + '/' + BT(OV.Visible) + '/' + IntToStr(OV.CalcOrder) + '/' +\n"
    "    FloatToStr(OV.Left) + '/' + IntToStr(OV.Font.Size) + OV.Font.Name + BT(OV.Font.Bold) + ';';\n  end;\n"
    "  if OV.DataType = dtInteger then\n    Result := Result + 'dtInteger;'\n"
    "  else if OV.DataType = dtDouble then\n    Result := Result + 'dtDouble;'\n"
    "  else if OV.DataType = dtString then\n    Result := Result + 'dtString;'\n"
    "  else if OV.DataType = dtDateTime then\n    Result := Result + 'dtDateTime;';\n"
    "  Result := Result + DT(OD.AsDateTime) + '/' + DT(OD.AsDate) + '/' + DT(OD.AsTime) + ';' +\n"
    "    IntToStr(F.Size) + F.Name + BT(F.Bold) + IntToStr(F.Color) + ';' + IntToStr(NO.AsInteger) + ';' +\n"
    "    IntToStr(FL.Count);\nend;\n";

/// The re-entering index functions: each writes its member before it gives the index.
std::string reentryFunction(const Target& aTarget) {
    const std::string member = aTarget.name;
    if (member == "L.Values[]")
        return "//@ global\nfunction RValues(N: Integer): String;\nbegin\n  L.Values['k' + IntToStr(N mod 3)] := 'r' + "
               "IntToStr(N);\n  Result := 'k' + IntToStr(N mod 2);\nend;\n";
    if (member == "L.Objects[]")
        return "//@ global\nfunction RObjects(N: Integer): Integer;\nbegin\n  L.Objects[N mod 4] := F;\n"
               "  Result := (N + 1) mod 4;\nend;\n";
    if (member == "L[]")
        return "//@ global\nfunction RDefault(N: Integer): Integer;\nbegin\n  L[N mod 4] := 'd' + IntToStr(N);\n"
               "  Result := (N + 2) mod 4;\nend;\n";
    if (member == "FL.Strings[]")
        return "//@ global\nfunction RFreed(N: Integer): Integer;\nbegin\n  FL.Strings[N mod 4] := 'n';\n"
               "  Result := N mod 4;\nend;\n";
    if (member == "NL.Strings[]")
        return "//@ global\nfunction RNil(N: Integer): Integer;\nbegin\n  NL.Strings[N mod 4] := 'n';\n"
               "  Result := N mod 4;\nend;\n";
    return "//@ global\nfunction RStrings(N: Integer): Integer;\nbegin\n  L.Strings[N mod 4] := 'r' + IntToStr(N);\n"
           "  Result := (N + 3) mod 4;\nend;\n";
}

std::string reentryName(const Target& aTarget) {
    const std::string member = aTarget.name;
    if (member == "L.Values[]") return "RValues";
    if (member == "L.Objects[]") return "RObjects";
    if (member == "L[]") return "RDefault";
    if (member == "NL.Strings[]") return "RNil";
    if (member == "FL.Strings[]") return "RFreed";
    return "RStrings";
}

/// A function of the target's kind that writes the same member before it gives its value.
std::string reentrySourceName(const Target& aTarget) {
    std::string name = "S";
    for (const char* p = aTarget.name; *p; ++p)
        if (isalnum((unsigned char)*p)) name += *p;
    return name;
}

std::string reentrySource(const Target& aTarget) {
    struct Values {
        const char* type;
        const char* written;
        const char* given;
    };
    static const std::map<Kind, Values> kValues = {
        {kInt, {"Integer", "N * 5", "N + 20"}},
        {kStr, {"String", "'in' + IntToStr(N)", "'out' + IntToStr(N)"}},
        {kBool, {"Boolean", "N > 2", "N mod 2 = 1"}},
        {kDbl, {"Double", "N / 8", "N / 16 + 1"}},
        {kSgl, {"Single", "N / 8", "N / 16 + 1"}},
        {kCur, {"Currency", "N + 0.5", "N + 0.25"}},
        {kChr, {"Char", "'r'", "'t'"}},
        {kVar, {"Variant", "N * 11", "'v' + IntToStr(N)"}},
        {kDate, {"TDateTime", "EncodeDate(2004, 5, N + 1)", "EncodeDate(2005, 6, N + 1)"}},
    };
    const Values& v = kValues.at(aTarget.kind);
    std::string member = aTarget.text;
    if (aTarget.local)  // (the function reaches the object through its global)
        member.replace(0, 2, std::string(aTarget.local) == "LL" ? "L" : "OV");
    if (const size_t at = member.find('#'); at != std::string::npos)
        member.replace(at, 1, aTarget.index == kStr ? "'k' + IntToStr(N mod 3)" : "N mod 4");
    return "//@ global\nfunction " + reentrySourceName(aTarget) + "(N: Integer): " + v.type + ";\nbegin\n  " + member +
           " := " + v.written + ";\n  Result := " + v.given + ";\nend;\n";
}

/// One drawn write: its shape's parts and the statements it makes.
struct Shape {
    const Target* target = nullptr;
    const Source* source = nullptr;
    std::string sourceName;  ///< the source's shape name
    std::string sourceText;
    std::string index;      ///< "literal", "variable", "expression", "re-entry", "past the end", ""
    std::string placement;  ///< "Main", "call", "loop call"
    std::string block;      ///< "alone", "if", "case", "while", "for", "repeat"
    std::string locals;     ///< declarations
    std::string body;       ///< statements (indented two blanks)
    std::string helper;     ///< a re-entry function, or ""
    std::string tail;       ///< reads back a local object the write went to

    std::string key() const {
        std::string k = std::string(target->name) + " <- " + sourceName;
        if (!index.empty()) k += " [" + index + "]";
        return k + " @" + placement + "/" + block;
    }
};

bool matches(const std::string& aPattern, const std::string& aText) {
    // '*' stands for any text.
    size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < aText.size()) {
        if (p < aPattern.size() && aPattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < aPattern.size() && aPattern[p] == aText[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < aPattern.size() && aPattern[p] == '*') ++p;
    return p == aPattern.size();
}

bool stillOnTree(const std::string& aKey) {
    for (const char* pattern : kStillOnTree)
        if (matches(pattern, aKey)) return true;
    return false;
}

class WriteProgramMaker : scripttest::RandomText {
public:
    explicit WriteProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    using RandomText::below;

    /// A shape aimed at a target; the source drawn among those of the target's kind family.
    Shape draw() {
        Shape s;
        s.target = &kTargets[below(int(std::size(kTargets)))];
        if (s.target->kind == kObj)
            s.source = &kObjectSources[below(int(std::size(kObjectSources)))];
        else if (s.target->kind == kEnum)
            s.source = below(3) ? &kEnumSources[below(int(std::size(kEnumSources)))]
                                : &kSources[below(int(std::size(kSources)))];
        else
            s.source = &kSources[below(int(std::size(kSources)))];
        s.sourceName = s.source->name;
        s.sourceText = s.source->text;
        // Now and then the member itself, or a function that writes it first (re-entry).
        const int special = below(12);
        const bool self = special == 0 && !sameMember(s.target->kind, "").empty();
        const bool madeHere = s.target->local && std::string(s.target->name).find("made here") != std::string::npos;
        const bool reentering = special == 1 && s.target->kind != kObj && s.target->kind != kEnum && !madeHere;
        if (self) s.sourceName = "the same member";
        if (reentering) {
            s.sourceName = "re-entry";
            s.sourceText = reentrySourceName(*s.target) + "(N)";
        }
        static const char* const kPlacements[] = {"Main", "call", "loop call"};
        static const char* const kBlocks[] = {"alone", "if", "case", "while", "for", "repeat"};
        s.placement = kPlacements[below(3)];
        s.block = kBlocks[below(6)];
        std::set<std::string> locals;
        std::string init;
        auto need = [&](const std::string& aLocal, const char* aInit) {
            if (!locals.insert(aLocal).second) return;
            s.locals += "  " + aLocal + ": " + localType(aLocal) + ";\n";
            init += "  " + aLocal + " := " + (aInit ? aInit : localInit(aLocal)) + ";\n";
        };
        if (s.target->local) {
            need(s.target->local, nullptr);
            const std::string local = s.target->local;
            if (s.target->index != kObj)
                s.tail = "  Result := Result + " + local + ".Strings[0] + " + local + ".Strings[1] + " + local +
                         ".Strings[2] + " + local + ".Strings[3];\n";
            else
                s.tail = "  Result := Result + " + local + ".AsString;\n";
        }
        if (s.source->local && !self && !reentering) {
            need(s.source->local, s.source->init);
            if (std::string(s.source->text) == "VT + VD") need("VD", nullptr);
        }
        std::string member = s.target->text;
        if (s.target->index != kObj) {
            static const char* const kIndexes[] = {"literal", "variable", "expression", "re-entry"};
            s.index = below(25) == 0 ? "past the end" : kIndexes[below(4)];
            const bool loop = s.block == "for" || s.block == "while" || s.block == "repeat";
            if (loop && below(4) == 0) s.index = "loop variable";
            if (s.index == "re-entry" && below(8) == 0) s.index = "re-entry past the end";
            if (madeHere && s.index.rfind("re-entry", 0) == 0)
                s.index = "expression";  // (no function reaches the routine's own list)
            const bool plainVariable = s.source->local && std::string(s.source->local) == s.source->text;
            if (plainVariable && !self && !reentering && below(3) == 0) s.index = "changes the source";
            std::string index;
            const bool text = s.target->index == kStr;
            if (s.index == "literal")
                index = text ? "'k1'" : "2";
            else if (s.index == "variable") {
                need(text ? "KS" : "K", nullptr);
                index = text ? "KS" : "K";
            } else if (s.index == "loop variable")
                index = text ? "'k' + IntToStr(J)" : "J";
            else if (s.index == "expression")
                index = text ? "'k' + IntToStr(N mod 3)" : "(N + 1) mod 4";
            else if (s.index == "re-entry") {
                s.helper = reentryFunction(*s.target);
                index = reentryName(*s.target) + "(N)";
            } else if (s.index == "re-entry past the end") {
                // (the index function fails in its own write, one call down)
                s.helper =
                    "//@ global\nfunction RFail(N: Integer): Integer;\nbegin\n  L.Strings[N + 7] := 'f';\n"
                    "  Result := 0;\nend;\n";
                index = text ? "'k' + IntToStr(RFail(N))" : "RFail(N)";
            } else if (s.index == "changes the source") {
                // (the index changes the source's variable through a var parameter: which is read first?)
                static const std::map<std::string, std::pair<std::string, std::string>> kBumps = {
                    {"VS", {"String", "  X := X + 't';\n  Result := Length(X) mod 4;\n"}},
                    {"VC", {"Char", "  X := 'z';\n  Result := 1;\n"}},
                    {"VV", {"Variant", "  X := 'w';\n  Result := 2;\n"}},
                    {"VI", {"Integer", "  X := X + 100;\n  Result := X mod 4;\n"}},
                    {"VD", {"Double", "  X := X * 3;\n  Result := 1;\n"}},
                    {"VG", {"Single", "  X := X * 3;\n  Result := 1;\n"}},
                    {"VU", {"Currency", "  X := X * 3;\n  Result := 1;\n"}},
                    {"VB", {"Boolean", "  X := not X;\n  Result := 3;\n"}},
                    {"VT", {"TDateTime", "  X := EncodeDate(2009, 9, 9);\n  Result := 0;\n"}},
                };
                const std::string local = s.source->local, name = "Bump" + local;
                const auto& [type, body] = kBumps.at(local);
                s.helper =
                    "//@ global\nfunction " + name + "(var X: " + type + "): Integer;\nbegin\n" + body + "end;\n";
                index = text ? "'k' + IntToStr(" + name + "(" + local + "))" : name + "(" + local + ")";
            } else
                index = text ? "'k9'" : "N + 7";  // (a new key for Values: no failure there)
            member.replace(member.find('#'), 1, index);
        }
        if (self) s.sourceText = sameMember(s.target->kind, member);
        if (s.index == "variable" && s.target->kind == kStr && !self && !reentering && below(3) == 0) {
            // The source changes the index's variable (a var parameter): which is read first?
            const bool text = s.target->index == kStr;
            s.sourceName = "changes the index";
            s.sourceText = text ? "BumpS(KS)" : "Bump(K)";
            s.helper += text ? "//@ global\nfunction BumpS(var X: String): String;\nbegin\n  X := X + '1';\n"
                               "  Result := 'b' + X;\nend;\n"
                             : "//@ global\nfunction Bump(var X: Integer): String;\nbegin\n  X := (X + 1) mod 4;\n"
                               "  Result := 'b' + IntToStr(X);\nend;\n";
        }
        if (reentering) s.helper += reentrySource(*s.target);
        const std::string write = member + " := " + s.sourceText + ";";
        s.body = init + placeIn(s.block, write, locals, s.locals) + s.tail;
        return s;
    }

private:
    /// The member itself in an expression of its kind, or "" for kinds without one here.
    static std::string sameMember(Kind aKind, const std::string& aMember) {
        switch (aKind) {
            case kStr:
                return aMember + " + 's'";
            case kInt:
                return aMember + " + 1";
            case kDbl:
            case kSgl:
            case kCur:
                return aMember + " / 2";
            case kBool:
                return "not " + aMember;
            default:
                return "";
        }
    }

    static std::string localType(const std::string& aLocal) {
        static const std::map<std::string, std::string> kTypes = {
            {"VI", "Integer"},     {"VD", "Double"},      {"VG", "Single"},      {"VU", "Currency"},
            {"VS", "String"},      {"VC", "Char"},        {"VB", "Boolean"},     {"VT", "TDateTime"},
            {"VV", "Variant"},     {"K", "Integer"},      {"KS", "String"},      {"J", "Integer"},
            {"LL", "TStringList"}, {"LO", "TppVariable"}, {"LM", "TStringList"}, {"LP", "TppVariable"}};
        return kTypes.at(aLocal);
    }
    static const char* localInit(const std::string& aLocal) {
        static const std::map<std::string, const char*> kInits = {
            {"VI", "N + 4"},
            {"VD", "N + 0.25"},
            {"VG", "N / 4"},
            {"VU", "N + 0.125"},
            {"VS", "'s' + IntToStr(N)"},
            {"VC", "'c'"},
            {"VB", "N > 1"},
            {"VT", "EncodeDate(2001, 2, N + 1)"},
            {"K", "N mod 4"},
            {"KS", "'k' + IntToStr(N mod 2)"},
            {"J", "0"},
            {"LL", "L"},
            {"LO", "OV"},
            {"LM", "TStringList.Create;\n  LM.Add('m0');\n  LM.Add('m1=w');\n  LM.Add('m2');\n  LM.Add('m3')"},
            {"LP", "TppVariable.Create(nil)"}};
        return kInits.at(aLocal);
    }

    std::string placeIn(const std::string& aBlock, const std::string& aWrite, std::set<std::string>& aLocals,
                        std::string& aDeclarations) {
        auto needJ = [&] {
            if (aLocals.insert("J").second) aDeclarations += "  J: Integer;\n";
        };
        if (aBlock == "if")
            return "  if N > 1 then\n    " + aWrite.substr(0, aWrite.size() - 1) + "\n  else\n    Result := 'e';\n";
        if (aBlock == "case")
            return "  case N mod 3 of\n    0, 1: " + aWrite + "\n  else\n    " + aWrite + "\n  end;\n";
        if (aBlock == "while") {
            needJ();
            return "  J := 0;\n  while J < 2 do\n  begin\n    " + aWrite + "\n    J := J + 1;\n  end;\n";
        }
        if (aBlock == "for") {
            needJ();
            return "  for J := 1 to 2 do\n    " + aWrite + "\n";
        }
        if (aBlock == "repeat") {
            needJ();
            return "  J := 0;\n  repeat\n    " + aWrite + "\n    J := J + 1;\n  until J >= 2;\n";
        }
        return "  " + aWrite + "\n";
    }
};

/// The module of a program of the given shapes. Shape k lives in routine Wk unless it is
/// placed in Main.
std::string moduleOf(const std::vector<Shape>& aShapes) {
    std::string text = kHelpers;
    std::set<std::string> helpers;
    std::string mainLocals = "  I: Integer;\n  N: Integer;\n";
    std::string mainBody;
    for (size_t k = 0; k < aShapes.size(); ++k) {
        const Shape& s = aShapes[k];
        for (size_t from = 0; from < s.helper.size();) {
            size_t next = s.helper.find("//@ global", from + 1);
            if (next == std::string::npos) next = s.helper.size();
            const std::string function = s.helper.substr(from, next - from);
            if (helpers.insert(function).second) text += function;
            from = next;
        }
        const std::string name = "W" + std::to_string(k);
        if (s.placement == "Main") {
            // (Main's locals carry the shape's number so that two shapes do not clash)
            std::string locals = s.locals, body = s.body;
            for (const char* local :
                 {"VI", "VD", "VG", "VU", "VS", "VC", "VB", "VT", "VV", "KS", "K", "J", "LL", "LO", "LM", "LP"}) {
                const std::string from = local, to = from + std::to_string(k);
                for (std::string* part : {&locals, &body}) {
                    for (size_t at = 0; (at = part->find(from, at)) != std::string::npos;) {
                        const bool wordStart = at == 0 || !isalnum((unsigned char)(*part)[at - 1]);
                        const size_t end = at + from.size();
                        const bool wordEnd = end >= part->size() || !isalnum((unsigned char)(*part)[end]);
                        if (wordStart && wordEnd) {
                            part->replace(at, from.size(), to);
                            at += to.size();
                        } else {
                            at = end;
                        }
                    }
                }
            }
            mainLocals += locals;
            mainBody += "  N := " + std::to_string(2 + int(k % 2)) + ";\n" + body;
            continue;
        }
        text += "//@ global\nfunction " + name + "(N: Integer): String;\n";
        if (!s.locals.empty()) text += "var\n" + s.locals;
        text += "begin\n  Result := 'w' + IntToStr(N);\n" + s.body + "end;\n";
        if (s.placement == "loop call")
            mainBody += "  for I := 1 to 3 do\n    Result := Result + " + name + "(I);\n";
        else
            mainBody += "  Result := Result + " + name + "(2);\n";
    }
    text += "//@ global\nfunction Main: String;\nvar\n" + mainLocals +
            "begin\n  Setup;\n  Result := IntToStr(Tick(1)) + ':';\n" + mainBody +
            "  Result := Result + '#' + ReadBack;\nend;\n";
    return text;
}

/// Whether every program of the module compiles (the compiler refuses some source kinds for
/// some targets); aWhy (if given) gets the first program's error that does not.
bool compilesClean(const std::string& aModule, std::string* aWhy = nullptr) {
    TraCodeModule module;
    script::ReadCodeModuleText(module, QString::fromStdString(aModule));
    module.CompileAll(false);
    for (TraProgram* program : module.GlobalPrograms()) {
        if (program->Compiled() && !program->HasErrors()) continue;
        if (aWhy) {
            *aWhy = program->ProgramName.toStdString() + ": ";
            *aWhy += program->HasErrors() ? program->SyntaxErrors(0)->ErrorText().toStdString() : "not compiled";
        }
        return false;
    }
    return true;
}

constexpr int kPrograms = 300;
constexpr unsigned kSeed = 20261214u;

TEST(ScriptMemberWriteGenerator, random_member_writes_end_alike_both_ways_and_compile_whole) {
    // (MEMBER_WRITE_SEED draws other programs when looking for faults; CI keeps the fixed one)
    const char* seed = std::getenv("MEMBER_WRITE_SEED");
    WriteProgramMaker maker(seed ? unsigned(std::strtoul(seed, nullptr, 10)) : kSeed);
    std::map<std::string, bool> compiled;        // shape key -> took the form whole
    std::map<std::string, std::string> refused;  // target <- source the compiler refuses, and why
    int programs = 0, failures = 0;
    for (int n = 0; n < kPrograms; ++n) {
        std::vector<Shape> shapes;
        const int count = 1 + maker.below(3);
        bool inMain = false;
        for (int tries = 0; int(shapes.size()) < count && tries < 40; ++tries) {
            Shape s = maker.draw();
            if (s.placement == "Main" && inMain)
                continue;  // (one shape in Main, so that Main's form tells of that shape)
            std::vector<Shape> alone{s};
            std::string why;
            if (!compilesClean(moduleOf(alone), &why)) {
                refused.emplace(std::string(s.target->name) + " <- " + s.sourceName, why);
                continue;
            }
            inMain = inMain || s.placement == "Main";
            shapes.push_back(s);
        }
        const std::string text = moduleOf(shapes);
        if (!compilesClean(text)) continue;
        ++programs;
        const QString module = QString::fromStdString(text);
        SCOPED_TRACE(text);
        script::SetSlotTreePartsEnabled(true);
        const int runs = n % 4 == 0 ? 2 : 1;  // (what a run leaves in the module carries over)
        const script::RunResult withParts = slottest::runBothWays(module, true, runs);
        script::SetSlotTreePartsEnabled(false);
        const script::RunResult whole = slottest::runBothWays(module, true, runs);
        slottest::expectSameEnd(whole, withParts);
        if (whole.outcome != script::Outcome::Done) ++failures;
        for (size_t k = 0; k < shapes.size(); ++k) {
            const std::string routine = shapes[k].placement == "Main" ? "Main" : "W" + std::to_string(k);
            const bool form = slottest::takesForm(module, QString::fromStdString(routine));
            const std::string key = shapes[k].key();
            auto [at, fresh] = compiled.emplace(key, form);
            if (!fresh) at->second = at->second && form;
        }
        script::SetSlotTreePartsEnabled(true);
        if (::testing::Test::HasFailure()) break;  // (the first program that differs is the one to read)
    }
    script::SetSlotTreePartsEnabled(true);
    std::vector<std::string> notCompiled, unexpected;
    for (const auto& [key, form] : compiled) {
        if (form) continue;
        notCompiled.push_back(key);
        if (!stillOnTree(key)) unexpected.push_back(key);
    }
    if (std::getenv("MEMBER_WRITE_SHAPES")) {
        std::printf("%d programs, %d ended in a run failure, %zu shapes, %zu not compiled\n", programs, failures,
                    compiled.size(), notCompiled.size());
        for (const std::string& key : notCompiled) std::printf("NOT COMPILED %s\n", key.c_str());
        for (const auto& [key, form] : compiled)
            if (form) std::printf("COMPILED %s\n", key.c_str());
        for (const auto& [pair, why] : refused) std::printf("REFUSED %s (%s)\n", pair.c_str(), why.c_str());
        for (const char* pattern : kStillOnTree) {
            int matched = 0, formed = 0;
            for (const auto& [key, form] : compiled)
                if (matches(pattern, key)) {
                    ++matched;
                    formed += form ? 1 : 0;
                }
            if (matched > 0 && formed == matched) std::printf("NOW COMPILES %s (%d shapes)\n", pattern, matched);
        }
    }
    EXPECT_GE(programs, kPrograms * 9 / 10);
    for (const std::string& key : unexpected)
        ADD_FAILURE() << "runs on the tree (parts on the tree off: no slot form): " << key;
}

}  // namespace member_write_generator
