// What compiling a long program costs in memory, per byte of its text, by how deeply its
// statements are nested. A generated function of handler code (assignments, if statements,
// calls of built-in routines, strings built from pieces) is compiled and run once in a
// child process of its own; the child reports the peak of its resident memory from just
// before the program gets its source to the end of the run, less what was resident before.
// The statements stand at the top of the body (depth 0) or inside 1, 3 or 8 nested blocks
// (if ... then begin, for ... do begin, alternating), the whole body in the innermost one.
// Every depth of one size runs the same statements, so each child's result must agree.
//
// Three kinds of statements: Integer assignments and if statements only (Arithmetic),
// handler code (Handler): those, strings built from pieces and calls of built-in routines
// (IntToStr, Copy, Length, Pos, UpperCase), and code of a module (Module): the function is
// one of a code module with small functions and procedures of its own, global variables and
// constants, and its statements call them, read and write the globals, use the constants,
// choose by case statements and use a local string list (Add, Count, Strings[...], its
// default array). A fourth kind (Objects) writes and calls members of a local string list:
// items and named values written, lines inserted, deleted and exchanged, items read, IndexOf.
// A fifth (Members) reads members of the list: Count, Strings[], Values[], Names[], IndexOf,
// Sorted; a sixth (LiteralMember) only reads a named value by a literal name, as in
// "Line := Items.Values['k1'];". A seventh (IndexCharVariant) writes the list's items at an
// index that can fail (Items[Length(Line) div (Qty * Qty + 1) mod 3] := ...), finds lines
// with a var parameter (Items.Find(Line, Qty)), and chooses by case statements over a Char
// and a Variant (with Char labels and ranges), assigning both. Three more are one kind of
// date statement each: EncodeDate into a date variable (EncodeDate), DecodeDate into three
// Integer variables (DecodeDate) and FormatDateTime of a date variable into a string
// (FormatDateTime), each varied by its literals and variables. An eleventh (MemberWrite)
// writes one kind of member a program, its argument kind naming it: 0 a report variable's AsChar from
// a Char (V.AsChar := Letter), 1 its AsDate from a date plus a number (V.AsDate := Day + 3), 2
// its Value from a variable (V.Value := Total), 3 its DataType (V.DataType := dtInteger), 4 an
// item of a list through a cast (TStringList(Items).Strings[1] := 'a1'), 5 a font's style
// through a cast of a list's object (TFont(Items.Objects[3]).Bold := True); and two reads, 6 a
// variable's font's Size (Total := Total + V.Font.Size + 3) and 7 a list object's through a cast
// (Total := Total + TFont(Items.Objects[2]).Size + 3); the variables are made with
// TppVariable.Create(nil), the fonts with TFont.Create.
//
// LongStatement draws one statement as long as the whole program, of a kind its argument
// names: 0 a sum of members (N := N + V.Font.Size + k + V.Font.Size + ...), 1 a sum of calls
// of built-in routines (Length, Pos, StrToInt, Round of a variable or a literal), 2 a sum of the lengths
// of string concatenations (Length('Harbour' + S + IntToStr(k))), 3 a chain of Boolean
// operators over comparisons (B := B or (N > k) and (Length(S) < k) ...), 4 a sum of groups in
// nested parentheses (((N mod 7) * (k + 1) - (k div 2)) mod 5), 5 date arithmetic on a date
// (D1 := D1 + Step + k + Step - D2 ..., D1 and D2 dates, Step a Double), 6 the same on a Double
// (X := X + Step + k + Step - Step ...), 7 a string concatenation (S := S + 'H' + T + 'Gr' + T ...); sizes of
// 16, 64, 128 and 512 KB, 2 MB and 10 MB (the other kinds: 16, 64, 128 and 512 KB, 1 MB and 12 MB).
// Every size and kind is a peak_per_text of its own (the goal: at most 10).
//
// Counters: text_mb (the program's text, UTF-8 bytes), peak_per_text (the peak resident
// bytes per byte of text, the compile and the first run), compile_peak_per_text (the same
// when the compile has returned, before the run, which finishes the slot form and holds a
// deep expression's values), heap_after_per_text (the heap's bytes in use after the run, per
// byte of text: what the compiled program keeps), compile_s and run_s (the child's
// processor time for the compile and for the run, first run included: it finishes the slot
// form).
//
//   taskset -c 5 build/bench/dossara_script_compile_memory_bench

#include "report/model/report_classes.h"
#include "report/script/code_module.h"
#include "report/script/program.h"
#include "report/script/run.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>

namespace {

// ---- the generated program -----------------------------------------------------------------

const char* const kWords[] = {"Invoice", "Harbour", "Granite", "Lantern", "Meadow", "Copper",   "Saffron",
                              "Quarry",  "Willow",  "Beacon",  "Thistle", "Orchard", "Falcon",  "Juniper",
                              "Pewter",  "Cobalt",  "Marlin",  "Bramble", "Tundra",  "Garnet",  "Kestrel",
                              "Walnut",  "Ember",   "Sorrel",  "Anvil",   "Heron",   "Larch",   "Pebble"};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

/// The statements: Integer arithmetic and if statements only, or handler code with calls
/// of built-in routines and strings too.
enum class Mix {
    Arithmetic,
    Handler,
    Module,
    Objects,
    Members,
    LiteralMember,
    IndexCharVariant,
    EncodeDate,
    DecodeDate,
    FormatDateTime,
    MemberWrite
};

bool isDateMix(Mix aMix) {
    return aMix == Mix::EncodeDate || aMix == Mix::DecodeDate || aMix == Mix::FormatDateTime;
}

/// Date formats of digits and separators only (the same text in every locale).
const char* const kDateFormats[] = {"yyyy-mm-dd", "dd.mm.yyyy", "yyyymmdd", "d/m/yy", "hh:nn", "yyyy", "mm/dd/yyyy"};

/// The MemberWrite kinds (the benchmark's kind argument).
enum class Write { AsChar, AsDate, Value, DataType, CastItem, CastFontStyle, FontRead, CastFontRead };

/// One member write of the kind aWrite, varied by its number.
void appendMemberWrite(std::string& aText, int aNo, Write aWrite) {
    const char* const object = aNo % 2 ? "V" : "W";
    const std::string k = std::to_string(aNo % 89 + 1);
    static const char* const kChars[] = {"Letter", "Mark"};
    static const char* const kSources[] = {"Total", "Qty", "Cell", "Line"};
    static const char* const kDataTypes[] = {"dtInteger", "dtString", "dtDouble", "dtBoolean"};
    aText += "  ";
    switch (aWrite) {
    case Write::AsChar:
        aText += std::string(object) + ".AsChar := " + kChars[(aNo / 2) % 2] + ";";
        break;
    case Write::AsDate:
        aText += std::string(object) + ".AsDate := Day + " + k + ";";
        break;
    case Write::Value:
        aText += std::string(object) + ".Value := " + kSources[(aNo / 2) % 4] + ";";
        break;
    case Write::DataType:
        aText += std::string(object) + ".DataType := " + kDataTypes[(aNo / 2) % 4] + ";";
        break;
    case Write::CastItem:
        aText += "TStringList(Items).Strings[" + std::to_string(aNo % 4) + "] := '" +
                 std::string(kWords[aNo % kWordCount]).substr(0, 1 + aNo % 5) + "';";
        break;
    case Write::CastFontStyle:
        aText += "TFont(Items.Objects[" + std::to_string(aNo % 4) + "])." + (aNo % 3 ? "Bold" : "Italic") + " := " +
                 (aNo / 4 % 2 ? "True" : "False") + ";";
        break;
    case Write::FontRead:
        aText += "Total := Total + " + std::string(object) + ".Font.Size + " + k + ";";
        break;
    case Write::CastFontRead:
        aText += "Total := Total + TFont(Items.Objects[" + std::to_string(aNo % 4) + "]).Size + " + k + ";";
        break;
    }
    aText += "\r\n";
}

/// One statement, varied by its number.
void appendStatement(std::string& aText, int aNo, Mix aMix, Write aWrite) {
    const std::string w1 = kWords[aNo % kWordCount];
    const std::string w2 = kWords[(aNo / kWordCount + 7) % kWordCount];
    const std::string n = std::to_string(aNo % 997 + 3);
    const std::string m = std::to_string(aNo % 89 + 2);
    aText += "  ";  // the same at every depth, so that the text per statement is too
    static const int kArithmetic[] = {0, 1, 6, 8};
    if (aMix == Mix::Module) {
        switch (aNo % 8) {
        case 0:
            aText += "Total := Scaled(Total, Qty + " + n + ");";
            break;
        case 1:
            aText += "Bump(Count mod " + m + ");";
            break;
        case 2:
            aText += "Caption := Tag(Name, Total) + '" + w1.substr(0, 2) + "';";
            break;
        case 3:
            aText += "case Total mod 4 of 0: Qty := Qty + " + m + "; 1: Count := (Count + Rate) mod 10007; 2: Tally := "
                     "(Tally + " + m + ") mod 65521; else Flag := not Flag; end;";
            break;
        case 4:
            aText += "if Items.Count < 40 then Items.Add('" + w1 + " ' + IntToStr(Total)) else Count := (Count + "
                     "Length(Items.Strings[Total mod 40])) mod 10007;";
            break;
        case 5:
            aText += "Tally := (Tally + Length(Items[Qty mod Items.Count]) * " + m + ") mod 65521;";
            break;
        case 6:
            aText += "if Caption <> Prefix then Total := (Total + Limit - " + n + ") mod 100003 else Qty := Qty + 1;";
            break;
        default:
            aText += "Count := (Count * " + m + " + Calls - " + n + ") mod 10007;";
            break;
        }
        aText += "\r\n";
        return;
    }
    if (aMix == Mix::EncodeDate) {
        aText += std::string(aNo % 2 ? "Due" : "Day") + " := EncodeDate(" + std::to_string(1950 + aNo % 70) +
                 ", Qty mod 12 + " + std::to_string(aNo % 7 + 1) + ", " + std::to_string(aNo % 28 + 1) + ");\r\n";
        return;
    }
    if (aMix == Mix::DecodeDate) {
        aText += aNo % 2 ? "DecodeDate(Due, Year, Month, DayNo);\r\n" : "DecodeDate(Day, Total, Count, Qty);\r\n";
        return;
    }
    if (aMix == Mix::FormatDateTime) {
        aText += std::string(aNo % 2 ? "Line" : "Name") + " := FormatDateTime('" +
                 kDateFormats[aNo % int(sizeof(kDateFormats) / sizeof(kDateFormats[0]))] + "', " +
                 (aNo % 3 ? "Day" : "Due") + ");\r\n";
        return;
    }
    if (aMix == Mix::MemberWrite) {
        appendMemberWrite(aText, aNo, aWrite);
        return;
    }
    if (aMix == Mix::LiteralMember) {
        aText += "Line := Items.Values['k" + std::to_string(aNo % 50) + "'];\r\n";
        return;
    }
    if (aMix == Mix::IndexCharVariant) {
        switch (aNo % 8) {
        case 0:
            aText += "Items[Length(Line) div (Qty * Qty + 1) mod 3] := Name + IntToStr(Total mod " + m + ");";
            break;
        case 1:
            aText += "if Items.Find(Line, Qty) then Total := (Total + Qty + " + n + ") mod 100003;";
            break;
        case 2:
            aText += "Letter := Copy(Name, Qty mod 5 + 1, 1);";
            break;
        case 3:
            aText += "case Letter of 'a'..'m': Total := (Total + " + m + ") mod 100003; 'S', 'H': Count := (Count + 1) "
                     "mod 10007; else Flag := not Flag; end;";
            break;
        case 4:
            aText += "Cell := Total mod 7;";
            break;
        case 5:
            aText += "case Cell of 0, 1: Qty := Qty mod " + m + " + 1; 2..4: Count := (Count + " + m +
                     ") mod 10007; else Line := Items[Length(Name) mod 3]; end;";
            break;
        case 6:
            aText += "Total := (Total + Qty * " + m + " - " + n + ") mod 100003;";
            break;
        default:
            aText += "Count := (Count * " + m + " + Total - " + n + ") mod 10007;";
            break;
        }
        aText += "\r\n";
        return;
    }
    if (aMix == Mix::Members) {
        switch (aNo % 8) {
        case 0:
            aText += "Total := (Total + Items.Count * " + m + ") mod 100003;";
            break;
        case 1:
            aText += "Line := Items.Strings[Qty mod 3];";
            break;
        case 2:
            aText += "Name := Items.Values['" + w2 + "'];";
            break;
        case 3:
            aText += "Line := Items.Names[Total mod 3];";
            break;
        case 4:
            aText += "Count := (Count + Items.IndexOf(Name) + " + n + ") mod 10007;";
            break;
        case 5:
            aText += "if Items.Sorted then Flag := not Flag;";
            break;
        case 6:
            aText += "Total := (Total + Length(Items.Values[Line])) mod 100003;";
            break;
        default:
            aText += "Qty := Qty mod " + m + " + 1;";
            break;
        }
        aText += "\r\n";
        return;
    }
    if (aMix == Mix::Objects) {
        switch (aNo % 8) {
        case 0:
            aText += "Items[Qty mod 3] := Name + IntToStr(Total);";
            break;
        case 1:
            aText += "Items.Insert(1, Line + '" + w1.substr(0, 3) + "'); Items.Delete(2);";
            break;
        case 2:
            aText += "Items.Exchange(0, Total mod 3);";
            break;
        case 3:
            aText += "Items.Values['" + w2 + "'] := Name;";
            break;
        case 4:
            aText += "Total := (Total + Length(Items[Qty mod 3]) * " + m + ") mod 100003;";
            break;
        case 5:
            aText += "Line := Copy(Items[1] + Name, 2, 6);";
            break;
        case 6:
            aText += "Count := (Count + Items.IndexOf(Line) + " + n + ") mod 10007;";
            break;
        default:
            aText += "Qty := Qty mod " + m + " + 1;";
            break;
        }
        aText += "\r\n";
        return;
    }
    switch (aMix == Mix::Arithmetic ? kArithmetic[aNo % 4] : aNo % 8) {
    case 0:
        aText += "Total := (Total + Qty * " + m + " - " + n + ") mod 100003;";
        break;
    case 1:
        aText += "if Total > " + n + " then Count := Count + " + m + " else Count := Count - 1;";
        break;
    case 2:
        aText += "Line := '" + w1 + " ' + IntToStr(Total) + ', ' + Copy(Name, 1, " + std::to_string(aNo % 9 + 1) + ");";
        break;
    case 3:
        aText += "Count := (Count + Length(Line) * " + m + ") mod 10007;";
        break;
    case 4:
        aText += "if Pos('" + w2.substr(0, 3) + "', Line) > 0 then Flag := not Flag;";
        break;
    case 5:
        aText += "Name := '" + w2 + " " + w1 + "';";
        break;
    case 6:
        aText += "if (Total > Count) and (Qty < " + n + ") then Qty := Qty + " + m + " else Qty := Qty mod " + m + " + 1;";
        break;
    case 7:
        aText += "Total := Total + Length(UpperCase(Name)) + " + m + ";";
        break;
    default:
        aText += "Count := (Count * " + m + " + Total - " + n + ") mod 10007;";
        break;
    }
    aText += "\r\n";
}

/// The kinds of one long statement (LongStatement's kind argument).
enum class Long { MemberSum, CallSum, Concatenation, BooleanChain, Parentheses, DateSum, DoubleSum, StringSum };

/// A function whose body is one statement of the kind aKind, of about aBytes of text.
std::string generateLongStatement(long aBytes, Long aKind) {
    std::string text;
    text.reserve(size_t(aBytes) + 4096);
    text += "function Handler: Integer;\r\nvar\r\n  N: Integer;\r\n  S, T: String;\r\n  B: Boolean;\r\n"
            "  V: TppVariable;\r\n  D1, D2: TDateTime;\r\n  X, Step: Double;\r\nbegin\r\n"
            "  V := TppVariable.Create(nil);\r\n  N := 3;\r\n  S := 'Quarry';\r\n  T := 'Heron';\r\n  B := False;\r\n"
            "  D1 := EncodeDate(2001, 1, 1);\r\n  D2 := EncodeTime(12, 0, 0, 0);\r\n  X := 0;\r\n  Step := 0.25;\r\n  ";
    text += aKind == Long::BooleanChain ? "B := B"
            : aKind == Long::DateSum    ? "D1 := D1"
            : aKind == Long::DoubleSum  ? "X := X"
            : aKind == Long::StringSum  ? "S := S"
                                        : "N := N";
    const long end = aBytes - 200;
    for (int no = 0; long(text.size()) < end; ++no) {
        const std::string k = std::to_string(no % 89 + 1);
        const std::string word = kWords[no % kWordCount];
        switch (aKind) {
        case Long::MemberSum:
            text += " + V.Font.Size + " + k;
            break;
        case Long::CallSum:
            switch (no % 4) {
            case 0:
                text += " + Length(S)";
                break;
            case 1:
                text += " + Pos('" + word.substr(0, 2) + "', S)";
                break;
            case 2:
                text += " + StrToInt('" + k + "')";
                break;
            default:
                text += " + Round(" + k + " / (N mod 50 + 1))";
                break;
            }
            break;
        case Long::Concatenation:
            text += " + Length('" + word + "' + S + IntToStr(" + k + "))";
            break;
        case Long::BooleanChain:
            text += no % 2 ? " and (Length(S) < " + k + ")" : " or (N > " + k + ")";
            break;
        case Long::Parentheses:
            text += " + ((N mod 7) * (" + k + " + 1) - (" + k + " div 2)) mod 5";
            break;
        case Long::DateSum:
            text += no % 4 == 3 ? " - D2" : no % 4 == 1 ? " + " + k : " + Step";
            break;
        case Long::DoubleSum:
            text += no % 4 == 3 ? " - Step" : no % 4 == 1 ? " + " + k : " + Step";
            break;
        case Long::StringSum:
            text += no % 2 ? " + T" : " + '" + word.substr(0, 1 + no % 4) + "'";
            break;
        }
        if (no % 8 == 7)
            text += "\r\n   ";
    }
    text += ";\r\n  if B then\r\n    N := N + 1;\r\n  Result := N mod 1000003 + Length(S) + Trunc(D1) mod 1000003 + "
            "Trunc(X) mod 1000003;\r\n  V.Free;\r\nend;\r\n";
    return text;
}

/// A function whose body holds statements until the text reaches aBytes, nested aDepth deep.
std::string generateProgram(long aBytes, int aDepth, Mix aMix, Write aWrite) {
    std::string text;
    text.reserve(size_t(aBytes) + 4096);
    text += "function Handler: Integer;\r\nvar\r\n  Total, Qty, Count: Integer;\r\n";
    for (int d = 1; d <= aDepth; ++d)
        text += "  Level" + std::to_string(d) + ": Integer;\r\n";
    text += "  Line, Name: String;\r\n  Flag: Boolean;\r\n";
    const bool list = aMix == Mix::Module || aMix == Mix::Objects || aMix == Mix::Members || aMix == Mix::LiteralMember ||
                      aMix == Mix::IndexCharVariant || aMix == Mix::MemberWrite;
    if (list)
        text += "  Items: TStringList;\r\n";
    if (aMix == Mix::MemberWrite)
        text += "  V, W: TppVariable;\r\n  Letter, Mark: Char;\r\n  Day: TDateTime;\r\n  Cell: Variant;\r\n  At: Integer;\r\n"
                "  Font: TFont;\r\n";
    if (aMix == Mix::IndexCharVariant)
        text += "  Letter: Char;\r\n  Cell: Variant;\r\n";
    if (isDateMix(aMix))
        text += "  Day, Due: TDateTime;\r\n  Year, Month, DayNo: Integer;\r\n";
    text += "begin\r\n";
    text += "  Total := 0;\r\n  Qty := 5;\r\n  Count := 0;\r\n  Line := '';\r\n  Name := 'Start';\r\n  Flag := False;\r\n";
    if (aMix == Mix::Module)
        text += "  Items := TStringList.Create;\r\n";
    if (aMix == Mix::Members || aMix == Mix::LiteralMember)
        text += "  Items := TStringList.Create;\r\n  Items.Add('k1=Harbour');\r\n  Items.Add('Granite=k2');\r\n"
                "  Items.Add('k3=Lantern');\r\n";
    if (aMix == Mix::IndexCharVariant)
        text += "  Letter := 'a';\r\n  Cell := 0;\r\n";
    if (isDateMix(aMix))
        text += "  Day := EncodeDate(2001, 4, 17);\r\n  Due := EncodeDate(1999, 12, 31);\r\n  Year := 0;\r\n  Month := 0;\r\n"
                "  DayNo := 0;\r\n";
    if (aMix == Mix::MemberWrite) {
        text += "  V := TppVariable.Create(nil);\r\n  W := TppVariable.Create(nil);\r\n  Letter := 'q';\r\n"
                "  Mark := 'Z';\r\n  Day := EncodeDate(2024, 3, 1);\r\n  Cell := 41;\r\n  Line := '17';\r\n"
                "  Items := TStringList.Create;\r\n";
        text += "  for At := 0 to 3 do\r\n    Items.AddObject('Harbour' + IntToStr(At), TFont.Create);\r\n";
        if (aWrite == Write::AsDate)
            text += "  V.DataType := dtDate;\r\n  W.DataType := dtDate;\r\n";
    }
    if (aMix == Mix::Objects || aMix == Mix::IndexCharVariant)
        text += "  Items := TStringList.Create;\r\n  Items.Add('Harbour');\r\n  Items.Add('Granite');\r\n"
                "  Items.Add('Lantern');\r\n  Items.Add('Meadow');\r\n";
    std::string indent = "  ";
    for (int d = 1; d <= aDepth; ++d) {
        if (d % 2 == 1)
            text += indent + "if Count >= -1000000000 then\r\n" + indent + "begin\r\n";
        else
            text += indent + "for Level" + std::to_string(d) + " := 1 to 1 do\r\n" + indent + "begin\r\n";
        indent += "  ";
    }
    // The same statements at every depth: as many as fill the size at depth 0.
    const long statementBytes = aBytes - 400;
    long written = 0;
    for (int no = 0; written < statementBytes; ++no) {
        const size_t before = text.size();
        appendStatement(text, no, aMix, aWrite);
        written += long(text.size() - before);
    }
    for (int d = aDepth; d >= 1; --d) {
        indent.resize(indent.size() - 2);
        text += indent + "end;\r\n";
    }
    if (aMix == Mix::Module)
        text += "  Result := Total + Count + Qty + Tally + Calls + Items.Count + Length(Caption);\r\n  Items.Free;\r\nend;\r\n";
    else if (aMix == Mix::MemberWrite)
        text += std::string("  Result := Total + Length(Items.Text) + ") +
                (aWrite == Write::AsDate ? "Trunc(V.AsDate) + Trunc(W.AsDate)" : "Length(V.AsString + W.AsString)") +
                ";\r\n  for At := 0 to 3 do\r\n  begin\r\n    Font := TFont(Items.Objects[At]);\r\n    Font.Free;\r\n"
                "  end;\r\n  Items.Free;\r\n  V.Free;\r\n  W.Free;\r\nend;\r\n";
    else if (aMix == Mix::Objects || aMix == Mix::Members || aMix == Mix::LiteralMember || aMix == Mix::IndexCharVariant)
        text += "  Result := Total + Count + Qty + Items.Count + Length(Items.Text);\r\n  Items.Free;\r\nend;\r\n";
    else if (isDateMix(aMix))
        text += "  Result := Total + Count + Qty + Length(Line) + Length(Name) + Year + Month + DayNo + DayOfWeek(Day) + "
                "DayOfWeek(Due);\r\nend;\r\n";
    else
        text += "  Result := Total + Count + Qty + Length(Line);\r\nend;\r\n";
    return text;
}

/// The rest of the module the Module kind's function stands in: its constants, global
/// variables and the small programs it calls (the function itself comes last).
const char* const kModuleHead =
    "//@ const\nprocedure Constants;\nconst\n  Rate = 7;\n  Limit = 5000;\n  Prefix = 'No. ';\nbegin\nend;\n"
    "//@ var\nprocedure Variables;\nvar\n  Calls, Tally: Integer;\n  Caption: String;\nbegin\nend;\n"
    "//@ global\nfunction Scaled(A, B: Integer): Integer;\nbegin\n  Result := (A * Rate + B) mod 10007;\nend;\n"
    "//@ global\nprocedure Bump(N: Integer);\nbegin\n  Calls := Calls + 1;\n  Tally := (Tally + N) mod 65521;\nend;\n"
    "//@ global\nfunction Tag(S: String; N: Integer): String;\nbegin\n"
    "  Result := Prefix + Copy(S, 1, 4) + IntToStr(N mod 100);\nend;\n"
    "//@ global\n";

// ---- the child process ---------------------------------------------------------------------

long statusKb(const char* aKey) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t keyLength = std::strlen(aKey);
    while (std::getline(status, line))
        if (line.compare(0, keyLength, aKey) == 0)
            return std::stol(line.substr(keyLength));
    return 0;
}

/// Makes every page of the files the process maps (its code, its libraries' code and
/// read-only data) resident, so that the peak measured is the memory a compile and a run take,
/// not the code they run for the first time (shared, loaded once a process: 2 MB of it, which
/// a program of 16 KB would count as 130 bytes a byte of its text).
void makeMappedFilesResident() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const unsigned long page = (unsigned long)sysconf(_SC_PAGESIZE);
    while (std::getline(maps, line)) {
        unsigned long from = 0, to = 0;
        char perms[5] = {};
        unsigned long offset = 0;
        char device[16] = {};
        unsigned long inode = 0;
        char path[512] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %lx %15s %lu %511s", &from, &to, perms, &offset, device, &inode,
                        path) != 7)
            continue;
        // Regular files only, read and mapped privately (not devices, not the anonymous).
        if (perms[0] != 'r' || perms[3] != 'p' || inode == 0 || path[0] != '/' || std::strncmp(path, "/dev/", 5) == 0)
            continue;
        for (unsigned long at = from; at < to; at += page)
            (void)*reinterpret_cast<const volatile char*>(at);
    }
}

double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Measured {
    double textBytes = 0;
    double peakBytes = 0;
    double compilePeakBytes = 0;
    double keptBytes = 0;
    double compileSeconds = 0;
    double runSeconds = 0;
    long long result = 0;
    bool ok = false;
};

/// In the child: compiles and runs the program, measuring from just before it gets its text.
Measured measureInChild(long aBytes, int aDepth, Mix aMix, Write aWrite, int aLong) {
    Measured m;
    {
        // The registries and pools that any compile sets up, made before the baseline.
        TraProgram warm;
        warm.SetSource(QStringLiteral("function W: Integer;\r\nbegin\r\n  Result := Length(IntToStr(1));\r\nend;\r\n"));
        warm.CompileProgram();
        script::RunProgram(warm);
    }
    // What a process sets up once for programs of this kind (the slot form's builder of long
    // programs and its tables, the classes the program creates, a report variable's font),
    // set up by a short program of the same kind (10 KB: built while compiling, as the long
    // ones are), compiled, run and freed before the baseline. (Three more such programs one
    // after another left the heap within 0.5 KB a program but the concatenation's, 1 to 3 KB.)
    const auto warmUp = [&] {
        const long warmBytes = 10 * 1024;
        const std::string warmText = aLong >= 0 ? generateLongStatement(warmBytes, Long(aLong))
                                                : generateProgram(warmBytes, aDepth, aMix, aWrite);
        if (aMix == Mix::Module) {
            TraCodeModule warmModule;
            script::ReadCodeModuleText(warmModule, QString::fromUtf8(kModuleHead) +
                                                       QStringLiteral("function Handler: Integer;\nbegin\n  Result := 0;\nend;\n"));
            TraProgram* handler = warmModule.FindGlobalProgram(QStringLiteral("Handler"));
            if (!handler)
                return;
            handler->SetSource(QString::fromUtf8(warmText.data(), qsizetype(warmText.size())));
            try {
                warmModule.CompileAll(true);
            } catch (...) {
                return;
            }
            script::RunProgram(*handler);
            return;
        }
        TraProgram warm;
        warm.SetSource(QString::fromUtf8(warmText.data(), qsizetype(warmText.size())));
        warm.CompileProgram();
        script::RunProgram(warm);
    };
    warmUp();
    const std::string text =
        aLong >= 0 ? generateLongStatement(aBytes, Long(aLong)) : generateProgram(aBytes, aDepth, aMix, aWrite);
    m.textBytes = double(text.size());
    // The Module kind's module, read with a short function in place of the long one (which
    // gets its text below, as the other kinds' program does).
    std::unique_ptr<TraCodeModule> module;
    if (aMix == Mix::Module) {
        module = std::make_unique<TraCodeModule>();
        script::ReadCodeModuleText(*module, QString::fromUtf8(kModuleHead) +
                                                QStringLiteral("function Handler: Integer;\nbegin\n  Result := 0;\nend;\n"));
    }
    malloc_trim(0);
    makeMappedFilesResident();
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // the peak resident size starts again from the current one
    }
    const long baseKb = statusKb("VmRSS:");
    const struct mallinfo2 before = mallinfo2();
    const double baseHeap = double(before.uordblks + before.hblkhd);
    std::unique_ptr<TraProgram> alone;
    TraProgram* program = nullptr;
    double t0 = 0;
    if (aMix == Mix::Module) {
        program = module->FindGlobalProgram(QStringLiteral("Handler"));
        if (!program)
            return m;
        program->SetSource(QString::fromUtf8(text.data(), qsizetype(text.size())));
        t0 = processorSeconds();
        try {
            module->CompileAll(true);
        } catch (...) {
            return m;
        }
    } else {
        alone = std::make_unique<TraProgram>();
        program = alone.get();
        program->SetSource(QString::fromUtf8(text.data(), qsizetype(text.size())));
        t0 = processorSeconds();
        program->CompileProgram();
    }
    double t1 = processorSeconds();
    m.compileSeconds = t1 - t0;
    if (!program || !program->Compiled() || program->HasErrors())
        return m;
    m.compilePeakBytes = double(statusKb("VmHWM:") - baseKb) * 1024.0;
    const script::RunResult r = script::RunProgram(*program);
    m.runSeconds = processorSeconds() - t1;
    m.peakBytes = double(statusKb("VmHWM:") - baseKb) * 1024.0;
    const struct mallinfo2 after = mallinfo2();
    m.keptBytes = double(after.uordblks + after.hblkhd) - baseHeap;
    m.result = r.text.toLongLong();
    m.ok = r.outcome == script::Outcome::Done && r.hasValue;
    return m;
}

Measured measure(long aBytes, int aDepth, Mix aMix, Write aWrite = Write::AsChar, int aLong = -1) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Measured m = measureInChild(aBytes, aDepth, aMix, aWrite, aLong);
        const ssize_t written = write(fds[1], &m, sizeof m);
        _exit(written == ssize_t(sizeof m) ? 0 : 1);
    }
    close(fds[1]);
    Measured m;
    const ssize_t got = read(fds[0], &m, sizeof m);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != ssize_t(sizeof m) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return m;
}

/// The result of each size's first depth, which the other depths must give too.
std::map<std::pair<int, long>, long long>& resultsBySize() {
    static std::map<std::pair<int, long>, long long> results;
    return results;
}

/// The figures of one measured program, as counters of its benchmark.
void report(benchmark::State& state, const Measured& m) {
    state.counters["text_mb"] = m.textBytes / 1e6;
    state.counters["peak_per_text"] = m.peakBytes / m.textBytes;
    state.counters["compile_peak_per_text"] = m.compilePeakBytes / m.textBytes;
    state.counters["heap_after_per_text"] = m.keptBytes / m.textBytes;
    state.counters["compile_s"] = m.compileSeconds;
    state.counters["run_s"] = m.runSeconds;
    state.counters["result"] = double(m.result);
}

void compileMemory(benchmark::State& state, Mix aMix, int aKind = 0) {
    const long bytes = long(state.range(0)) * 1024;
    const int depth = int(state.range(1));
    const int kind = aKind;  // (each kind of member write is a mix of its own)
    Measured m;
    for (auto _ : state) {
        m = measure(bytes, depth, aMix, Write(kind));
        state.SetIterationTime(m.compileSeconds + m.runSeconds);
    }
    if (!m.ok) {
        state.SkipWithError("the program did not compile and run");
        return;
    }
    auto [known, fresh] = resultsBySize().emplace(std::make_pair(int(aMix) * 16 + kind, long(state.range(0))), m.result);
    if (!fresh && known->second != m.result) {
        state.SkipWithError("the result differs from the other depths' result");
        return;
    }
    report(state, m);
}
void BM_CompileMemory_LongStatement(benchmark::State& state) {
    const long bytes = long(state.range(0)) * 1024;
    const int kind = int(state.range(1));
    Measured m;
    for (auto _ : state) {
        m = measure(bytes, 0, Mix::Arithmetic, Write::AsChar, kind);
        state.SetIterationTime(m.compileSeconds + m.runSeconds);
    }
    if (!m.ok) {
        state.SkipWithError("the program did not compile and run");
        return;
    }
    report(state, m);
}
BENCHMARK(BM_CompileMemory_LongStatement)
    ->ArgNames({"kb", "kind"})
    ->ArgsProduct({{16, 64, 128, 512, 2048, 10240}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
void BM_CompileMemory_Arithmetic(benchmark::State& state) { compileMemory(state, Mix::Arithmetic); }
void BM_CompileMemory_Handler(benchmark::State& state) { compileMemory(state, Mix::Handler); }
void BM_CompileMemory_Module(benchmark::State& state) { compileMemory(state, Mix::Module); }
void BM_CompileMemory_Objects(benchmark::State& state) { compileMemory(state, Mix::Objects); }
void BM_CompileMemory_Members(benchmark::State& state) { compileMemory(state, Mix::Members); }
void BM_CompileMemory_LiteralMember(benchmark::State& state) { compileMemory(state, Mix::LiteralMember); }
void BM_CompileMemory_IndexCharVariant(benchmark::State& state) { compileMemory(state, Mix::IndexCharVariant); }
void BM_CompileMemory_EncodeDate(benchmark::State& state) { compileMemory(state, Mix::EncodeDate); }
void BM_CompileMemory_DecodeDate(benchmark::State& state) { compileMemory(state, Mix::DecodeDate); }
void BM_CompileMemory_FormatDateTime(benchmark::State& state) { compileMemory(state, Mix::FormatDateTime); }
BENCHMARK(BM_CompileMemory_EncodeDate)
    ->ArgNames({"kb", "depth"})
    ->ArgsProduct({{16, 64, 128, 512, 1024, 12288}, {0, 1, 3, 8}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileMemory_DecodeDate)
    ->ArgNames({"kb", "depth"})
    ->ArgsProduct({{16, 64, 128, 512, 1024, 12288}, {0, 1, 3, 8}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileMemory_FormatDateTime)
    ->ArgNames({"kb", "depth"})
    ->ArgsProduct({{16, 64, 128, 512, 1024, 12288}, {0, 1, 3, 8}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
void BM_CompileMemory_MemberWrite(benchmark::State& state) {
    compileMemory(state, Mix::MemberWrite, int(state.range(2)));
}
BENCHMARK(BM_CompileMemory_MemberWrite)
    ->ArgNames({"kb", "depth", "kind"})
    ->ArgsProduct({{16, 64, 128, 512, 1024}, {0, 3}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileMemory_IndexCharVariant)
    ->ArgNames({"kb", "depth"})
    ->ArgsProduct({{16, 64, 128, 512, 1024, 12288}, {0, 1, 3, 8}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileMemory_Members)
    ->ArgNames({"kb", "depth"})
    ->ArgsProduct({{16, 64, 128, 512, 1024, 12288}, {0, 1, 3, 8}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileMemory_LiteralMember)
    ->ArgNames({"kb", "depth"})
    ->ArgsProduct({{16, 64, 128, 512, 1024, 12288}, {0, 1, 3, 8}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileMemory_Arithmetic)
    ->ArgNames({"kb", "depth"})
    ->ArgsProduct({{16, 64, 128, 512, 1024, 12288}, {0, 1, 3, 8}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileMemory_Handler)
    ->ArgNames({"kb", "depth"})
    ->ArgsProduct({{16, 64, 128, 512, 1024, 12288}, {0, 1, 3, 8}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileMemory_Module)
    ->ArgNames({"kb", "depth"})
    ->ArgsProduct({{16, 64, 128, 512, 1024, 12288}, {0, 1, 3, 8}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileMemory_Objects)
    ->ArgNames({"kb", "depth"})
    ->ArgsProduct({{16, 64, 128, 512, 1024, 12288}, {0, 1, 3, 8}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    report::RegisterReportClasses();  // TppVariable, for the member writes
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
