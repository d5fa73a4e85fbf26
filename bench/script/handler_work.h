// The script bench's handler-shaped workloads (see script_bench.cpp's header): the programs
// of a report's code module, the report they run in, and their Lua side as a chunk run after
// the bench's own, adding its functions to the table `work`.

#pragma once

#include "report/model/band_classes.h"
#include "report/model/report.h"
#include "report/model/report_classes.h"
#include "report/model/text_components.h"
#include "report/model/variable.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"
#include "report/script/run.h"

#include <QString>

#include <cstdio>

namespace {

// Builds a small report in memory, fills its code module with Pascal workload programs and runs
// one of them by name, giving its answer as a number. The loop counts below are pasted into the
// Pascal text before it is read and compiled, while the Lua functions take theirs as an argument.
// Each Lua function repeats the arithmetic of the Pascal function of its name, so for equal counts
// the answers can be compared. Construction does all the loading and compiling, and run relies on
// it. Workloads share one label and one variable, so each sets the properties it reads before
// relying on them.
constexpr int kVarFontN = 500000;
// Passes of ListValues. The lookup comes before the write in each pass, so the pass with I = 9
// still reads '27' (9 * 3) from 'k9=27' and then stores 'k9=9', which is what the pass with I = 10
// reads. Writes replace lines and add none, so the list keeps its 20 entries and T grows by the
// number of digits last stored under k9.
constexpr int kListValuesN = 300000;
// Passes of ListOps. The list must hold 20 entries at the start of a pass, because Delete(20) is
// there to drop the entry just added. The last Add and Delete then rotate the list by one. With I
// = 1, 'w35' is found at 5, exchanged to 6 and rotated back to 5, adding 5 * 3 + 6 = 21 to T. An
// exchange to position 0 rotates it to 19, so the entry is never lost and IndexOf keeps finding
// it.
constexpr int kListOpsN = 300000;
// Passes of CharDate. Weigh halves X before adding at most 7, so X stays below 14 and the final X
// * 1000 fits an Integer whatever the count. From 1 March 2024, a Friday, the first three passes
// go: 'n' on a Saturday gives 7, 'z' on a Sunday gives 3.5 + 1 = 4.5, and 'a' gives 2.25 + 1 =
// 3.25.
constexpr int kCharDateN = 1000000;
constexpr int kCharCaseN = 2000000;
// Passes of UserDoubles. A pass adds less than 265, so a single subtraction is enough to bring
// Total back under a million and Trunc stays within an Integer. With I = 1 the price is 1.25 and
// the pass adds 1.1875 + 0.09375 + 0.19 = 1.47125.
constexpr int kUserDoublesN = 1000000;
// Passes of the eight workloads whose loops end at REACHN. ByAlias, BySender and ByList do
// VarFont's sums by other routes, so all four answers agree as long as this equals kVarFontN. The
// variable is never reduced and ends at 1,499,998 here. Of the enumerated pair, EnumParams counts
// the multiples of three, 166,666, and EnumResults adds 2 for each of 333,333 right-justified
// answers to that same count, giving 833,332.
constexpr int kReachN = 500000;
// Passes of Dates. The two dates lie 366 + 365 = 731 days apart, so taking off 731 when D passes
// Last puts it on 2 January 2024, not on the first. A million steps wrap 1,367 times and stop 8
// days short of Last, so the answer is 1,367 * 1000 - 8 = 1,366,992. Changing either date means
// changing the 731 in both languages.
constexpr int kDatesN = 1000000;
// Lists built by Made, all of them alive together until its second loop frees them one by one,
// ahead of the TList that holds their pointers. The answer is the number of lists plus one line
// from each, so twice this count: 80,000.
constexpr int kMadeN = 40000;

// Handler-shaped loops over a report's own objects (Variable1, a TppVariable, and Label1, a
// TppLabel with its font) and over the script's own objects and routines, run in the code module
// of a report as its handlers run.
const char* kHandlerPascal = R"(//@ global
function VarFont: Integer;
var
  I, T: Integer;
begin
  Variable1.AsInteger := 0;
  Label1.Font.Size := 8;
  T := 0;
  for I := 1 to VARFONTN do
  begin
    Variable1.AsInteger := Variable1.AsInteger + I mod 7;
    if Label1.Font.Size >= 40 then
      Label1.Font.Size := 8
    else
      Label1.Font.Size := Label1.Font.Size + 1;
    T := (T + Variable1.AsInteger + Label1.Font.Size) mod 1000003;
  end;
  Result := T;
end;
//@ global
function ListValues: Integer;
var
  I, T: Integer;
  L: TStringList;
  S: String;
begin
  L := TStringList.Create;
  for I := 0 to 19 do
    L.Add('k' + IntToStr(I) + '=' + IntToStr(I * 3));
  T := 0;
  for I := 1 to LISTVALUESN do
  begin
    S := L.Values['k9'];
    T := (T + Length(S)) mod 1000003;
    L[I mod 20] := 'k' + IntToStr(I mod 20) + '=' + IntToStr(I);
  end;
  Result := T + L.Count;
  L.Free;
end;
//@ global
function ListOps: Integer;
var
  I, J, K, T: Integer;
  L: TStringList;
begin
  L := TStringList.Create;
  for I := 0 to 19 do
    L.Add('w' + IntToStr(I * 7));
  T := 0;
  for I := 1 to LISTOPSN do
  begin
    J := L.IndexOf('w35');
    K := (J + I) mod 20;
    L.Exchange(J, K);
    L.Add('w' + IntToStr(I mod 3));
    L.Delete(20);
    L.Add(L[0]);
    L.Delete(0);
    T := (T + J * 3 + K) mod 1000003;
  end;
  Result := T + L.Count;
  L.Free;
end;
//@ global
function Grade(N: Integer): Char;
begin
  if N mod 3 = 0 then
    Result := 'a'
  else if N mod 3 = 1 then
    Result := 'n'
  else
    Result := 'z';
end;
//@ global
function Weigh(X: Double; C: Char; D: TDateTime): Double;
begin
  Result := X * 0.5;
  if C > 'm' then
    Result := Result + DayOfWeek(D)
  else if C = 'a' then
    Result := Result + 1.0;
end;
//@ global
function CharDate: Integer;
var
  I: Integer;
  X: Double;
  C: Char;
  D: TDateTime;
begin
  X := 0.0;
  D := EncodeDate(2024, 3, 1);
  for I := 1 to CHARDATEN do
  begin
    C := Grade(I);
    X := Weigh(X, C, D + I mod 7);
  end;
  Result := Trunc(X * 1000.0);
end;
//@ global
function CharCase: Integer;
var
  I, T: Integer;
  C: Char;
  S: String;
begin
  T := 0;
  S := 'abcdefghijklmnopqrstuvwxyz';
  for I := 1 to CHARCASEN do
  begin
    C := Copy(S, I mod 26 + 1, 1);
    case C of
      'a', 'e', 'i', 'o', 'u': T := T + 1;
      'b'..'d': T := T + 2;
      'f'..'h', 'j'..'n': T := T + 3;
      'p'..'t': T := T + 4;
    else
      T := T + 5;
    end;
  end;
  Result := T;
end;
//@ global
function Net(Gross, Discount: Double): Double;
begin
  if Discount > 0 then
    Result := Gross - Gross * Discount
  else
    Result := Gross;
end;
//@ global
function Tax(Amount: Double; Rate: Double): Double;
begin
  Result := Amount * Rate / 100.0;
end;
//@ global
function UserDoubles: Integer;
var
  I: Integer;
  Price, Total: Double;
begin
  Total := 0.0;
  for I := 1 to USERDOUBLESN do
  begin
    Price := (I mod 200) * 1.25;
    Total := Total + Net(Price, 0.05) + Tax(Price, 7.5) + Tax(I mod 50, 19);
    if Total > 1000000.0 then
      Total := Total - 1000000.0;
  end;
  Result := Trunc(Total);
end;
)";

// The same members reached every way a handler reaches them (each workload one way, every
// member of VarFont and the others in it): through variables holding the named objects and
// their font (ByAlias), through a routine's Sender parameter cast to its class (BySender, the
// label and the variable passed in turn), through a list's objects cast (ByList); a label's
// geometry (Left, Top, Width: Single members, in millimetres, whose quarters the label keeps
// exactly in its thousandths of a millimetre) and looks (Font.Name, Color, Font.Color,
// Visible) through a variable; ClassName through a variable and a list's objects cast to
// TObject, a font's Assign through a variable's label (Kinds); date arithmetic (a date stepped by a day and compared with
// another); objects made and kept (40,000 string lists in a TList, then freed); a routine with an
// object, an enumerated and an Integer parameter writing the label's Alignment, called in a loop
// (EnumParams; Lua's enumerated values their ordinals); a function giving an enumerated value
// (the label's Alignment or a constant) kept in a local and compared (EnumResults).
const char* kReachPascal = R"(//@ global
function ByAlias: Integer;
var
  I, T: Integer;
  V: TppVariable;
  F: TFont;
begin
  V := Variable1;
  F := Label1.Font;
  V.AsInteger := 0;
  F.Size := 8;
  T := 0;
  for I := 1 to REACHN do
  begin
    V.AsInteger := V.AsInteger + I mod 7;
    if F.Size >= 40 then
      F.Size := 8
    else
      F.Size := F.Size + 1;
    T := (T + V.AsInteger + F.Size) mod 1000003;
  end;
  Result := T;
end;
//@ global
function Bump(Sender: TObject; K: Integer): Integer;
begin
  if Sender is TppLabel then
  begin
    if TppLabel(Sender).Font.Size >= 40 then
      TppLabel(Sender).Font.Size := 8
    else
      TppLabel(Sender).Font.Size := TppLabel(Sender).Font.Size + 1;
    Result := TppLabel(Sender).Font.Size;
  end
  else
  begin
    TppVariable(Sender).AsInteger := TppVariable(Sender).AsInteger + K;
    Result := TppVariable(Sender).AsInteger;
  end;
end;
//@ global
function BySender: Integer;
var
  I, T: Integer;
begin
  Variable1.AsInteger := 0;
  Label1.Font.Size := 8;
  T := 0;
  for I := 1 to REACHN do
    T := (T + Bump(Label1, 0) + Bump(Variable1, I mod 7)) mod 1000003;
  Result := T;
end;
//@ global
function ByList: Integer;
var
  I, T: Integer;
  L: TStringList;
begin
  L := TStringList.Create;
  L.AddObject('font', Label1.Font);
  L.AddObject('variable', Variable1);
  TppVariable(L.Objects[1]).AsInteger := 0;
  TFont(L.Objects[0]).Size := 8;
  T := 0;
  for I := 1 to REACHN do
  begin
    TppVariable(L.Objects[1]).AsInteger := TppVariable(L.Objects[1]).AsInteger + I mod 7;
    if TFont(L.Objects[0]).Size >= 40 then
      TFont(L.Objects[0]).Size := 8
    else
      TFont(L.Objects[0]).Size := TFont(L.Objects[0]).Size + 1;
    T := (T + TppVariable(L.Objects[1]).AsInteger + TFont(L.Objects[0]).Size) mod 1000003;
  end;
  L.Free;
  Result := T;
end;
//@ global
function Geometry: Integer;
var
  I: Integer;
  A: TppLabel;
  X: Double;
begin
  A := Label1;
  A.Units := utMillimeters;
  A.Left := 0;
  A.Top := 0;
  A.Width := 1;
  X := 0;
  for I := 1 to REACHN do
  begin
    A.Left := A.Left + 0.25;
    if A.Left > 100 then
      A.Left := 0;
    A.Top := A.Left * 2;
    A.Width := A.Top - A.Left + 1;
    X := X + A.Width;
    if X > 1000000 then
      X := X - 1000000;
  end;
  Result := Trunc(X);
end;
//@ global
function Looks: Integer;
var
  I, T: Integer;
  A: TppLabel;
  F: TFont;
begin
  A := Label1;
  F := A.Font;
  T := 0;
  for I := 1 to REACHN do
  begin
    A.Color := I mod 256;
    F.Color := A.Color * 2;
    A.Visible := I mod 3 <> 0;
    if A.Visible then
      F.Name := 'Arial'
    else
      F.Name := 'Courier';
    T := (T + F.Color + Length(F.Name)) mod 1000003;
  end;
  Result := T;
end;
//@ global
function Kinds: Integer;
var
  I, T: Integer;
  A: TppLabel;
  F, G: TFont;
  L: TStringList;
begin
  A := Label1;
  F := A.Font;
  G := TFont.Create;
  G.Name := 'Arial';
  L := TStringList.Create;
  L.AddObject('label', Label1);
  L.AddObject('variable', Variable1);
  T := 0;
  for I := 1 to REACHN do
  begin
    G.Size := I mod 30 + 8;
    A.Font.Assign(G);
    T := (T + Length(A.ClassName) + Length(TObject(L.Objects[I mod 2]).ClassName) + F.Size) mod 1000003;
  end;
  L.Free;
  G.Free;
  Result := T;
end;
//@ global
function Dates: Integer;
var
  I, T: Integer;
  D, Last: TDateTime;
begin
  D := EncodeDate(2024, 1, 1);
  Last := EncodeDate(2026, 1, 1);
  T := 0;
  for I := 1 to DATESN do
  begin
    D := D + 1;
    if D > Last then
    begin
      D := D - 731;
      T := T + 1;
    end;
  end;
  Result := T * 1000 + Trunc(D - Last);
end;
//@ global
procedure SetAlign(A: TppLabel; T: TAlignment; I: Integer);
begin
  if I mod 3 = 0 then
    A.Alignment := T
  else
    A.Alignment := taLeftJustify;
end;
//@ global
function EnumParams: Integer;
var
  I, T: Integer;
begin
  T := 0;
  for I := 1 to REACHN do
  begin
    SetAlign(Label1, taCenter, I);
    if Label1.Alignment = taCenter then
      T := T + 1;
  end;
  Result := T;
end;
//@ global
function KindOf(A: TppLabel; I: Integer): TAlignment;
begin
  if I mod 3 = 0 then
    Result := A.Alignment
  else
    Result := taRightJustify;
end;
//@ global
function EnumResults: Integer;
var
  I, T: Integer;
  E: TAlignment;
begin
  T := 0;
  Label1.Alignment := taCenter;
  for I := 1 to REACHN do
  begin
    E := KindOf(Label1, I);
    if E = taCenter then
      T := T + 1;
    if KindOf(Label1, I + 1) = taRightJustify then
      T := T + 2;
  end;
  Result := T;
end;
//@ global
function Made: Integer;
var
  I, T: Integer;
  P: TList;
  L: TStringList;
begin
  P := TList.Create;
  for I := 1 to MADEN do
  begin
    L := TStringList.Create;
    L.Add('x');
    P.Add(L);
  end;
  T := P.Count;
  for I := 0 to P.Count - 1 do
  begin
    L := TStringList(P.Items[I]);
    T := T + L.Count;
    L.Free;
  end;
  P.Free;
  Result := T;
end;
)";

// The names work as keys on both sides: run looks them up among the module's programs and the Lua
// chunk stores its functions under them in `work`, so an entry has to be spelled the same in all
// three places. Helpers such as Grade, Bump and KindOf are left out because they need arguments,
// and run passes none.
const char* const kHandlerWorkloads[] = {"VarFont",   "ListValues", "ListOps",  "CharDate", "CharCase", "UserDoubles",
                                         "ByAlias",   "BySender",   "ByList",   "Geometry", "Looks",    "Kinds",
                                         "Dates",     "Made",       "EnumParams", "EnumResults"};

/// A report with a detail band holding Label1 (a TppLabel) and Variable1 (a TppVariable),
/// and the handler workloads in its code module.
class OurReportWork {
public:
    // Works in a fixed order: registrations, then the report's objects with their names and
    // places, then the module, its text and the compile. The programs mention Label1 and Variable1
    // without declaring them, so both objects are named and put in the band before the compile.
    OurReportWork() {
        script::RegisterCodeModuleClasses();
        report::RegisterReportClasses();
        script::RegisterObjectAdapters();
        m_report->SetName(QStringLiteral("ppReport1"));
        m_detail->SetReport(m_report);
        m_label->SetName(QStringLiteral("ppLabel1"));
        // The user name is the one the Pascal text uses for the label; the name set just above
        // appears in none of the programs. Renaming it here means renaming it throughout both
        // texts.
        m_label->SetUserName(QStringLiteral("Label1"));
        m_label->SetBand(m_detail);
        m_variable->SetName(QStringLiteral("ppVariable1"));
        m_variable->SetUserName(QStringLiteral("Variable1"));
        m_variable->SetBand(m_detail);
        // The module is made for a report that already has its band, label and variable. The
        // pointer is kept because run searches this same module on each call.
        m_module = TppReportModule::CreateForReport<TraCodeModule>(m_report);
        // Both texts go into one module, so a program can call helpers from either. The first text
        // ends with a line break, which lets the marker line that opens the second stand on a line
        // of its own.
        QString text = QString::fromLatin1(kHandlerPascal) + QString::fromLatin1(kReachPascal);
        // Each marker is swapped for its digits, so "for I := 1 to VARFONTN do" becomes "for I :=
        // 1 to 500000 do". The match is case-sensitive and ignores word boundaries: the function
        // name VarFont is left alone, but a new marker that contained another one, or turned up
        // inside other text, would be damaged. No present marker contains another, so the order of
        // these calls does not matter.
        text.replace(QStringLiteral("VARFONTN"), QString::number(kVarFontN));
        text.replace(QStringLiteral("LISTVALUESN"), QString::number(kListValuesN));
        text.replace(QStringLiteral("LISTOPSN"), QString::number(kListOpsN));
        text.replace(QStringLiteral("CHARDATEN"), QString::number(kCharDateN));
        text.replace(QStringLiteral("CHARCASEN"), QString::number(kCharCaseN));
        text.replace(QStringLiteral("USERDOUBLESN"), QString::number(kUserDoublesN));
        // One call fills in every loop that shares this marker, since replace changes all
        // occurrences. A quick check of two of them at I = 1: Looks adds colour 2 and the 5
        // letters of 'Arial', making 7, and Kinds adds 8 + 11 + 9 = 28 for the two class names and
        // the font size.
        text.replace(QStringLiteral("REACHN"), QString::number(kReachN));
        text.replace(QStringLiteral("DATESN"), QString::number(kDatesN));
        text.replace(QStringLiteral("MADEN"), QString::number(kMadeN));
        // Reading must wait until the last marker is replaced, as a marker left in the text would
        // reach the compiler as an undeclared name.
        script::ReadCodeModuleText(*m_module, text);
        // The whole module is compiled once here, so run asks for no compile of its own and can be
        // called repeatedly for the same or different workloads.
        m_module->CompileAll(true);
    }
    // Finds the named program, runs it and turns its textual result into a number. The name has to
    // be one of the module's global programs, because the lookup's result is dereferenced straight
    // away. Changes a program makes to the label and variable stay in place for the next call.
    long long run(const char* aName) {
        TraProgram* p = m_module->FindGlobalProgram(QString::fromLatin1(aName));
        const script::RunResult r = script::RunProgram(*p);
        // A run that ends in any other way than Done reports the workload's name and the failure
        // text on stderr, which keeps it apart from anything written to stdout.
        if (r.outcome != script::Outcome::Done)
            std::fprintf(stderr, "%s: %s\n", aName, qPrintable(r.failure));
        // With the present counts no workload gives a negative answer, so -1 marks a failed run
        // unmistakably. Text that is not a whole number would convert to 0, which is why a
        // workload must return an Integer and use Trunc on its doubles.
        return r.outcome == script::Outcome::Done ? r.text.toLongLong() : -1;
    }

private:
    // Has to stay the first member: members are built in the order of declaration, and the four
    // initialisers below pass this object's address to the constructors.
    TComponent m_form;
    TppReport* m_report = new TppReport(&m_form);
    TppDetailBand* m_detail = new TppDetailBand(&m_form);
    TppLabel* m_label = new TppLabel(&m_form);
    TppVariable* m_variable = new TppVariable(&m_form);
    // Stays null until the constructor body creates the module, because that step needs the report
    // to be put together first.
    TraCodeModule* m_module = nullptr;
};

#if SCRIPT_BENCH_LUA
// Needs `work` and newstringlist from the chunk run before it. ClassName and isLabel are set on
// the shared tables while this chunk loads, so they are in place before any workload is called.
// Where Pascal uses Trunc this uses floor, which agrees because those values are not negative. The
// weekday formula gives (45353 + 6) % 7 + 1 = 7 for 2 March 2024, a Saturday, matching DayOfWeek.
// A change to a Pascal workload has to be repeated here or the answers part.
const char* kLuaHandlerWork = R"(
local floor = math.floor
-- The report's objects as a Lua programmer's tables of the same shape.
local variable1 = {AsInteger = 0}
local label1 = {Font = {Size = 8}}
local function varfont(n)
  variable1.AsInteger = 0
  label1.Font.Size = 8
  local t = 0
  for i = 1, n do
    variable1.AsInteger = variable1.AsInteger + i % 7
    if label1.Font.Size >= 40 then
      label1.Font.Size = 8
    else
      label1.Font.Size = label1.Font.Size + 1
    end
    t = (t + variable1.AsInteger + label1.Font.Size) % 1000003
  end
  return t
end
-- Named values as a Lua programmer keeps them: a table by name (where the list scans its
-- lines for "k9="), the item written as the pair it stands for.
local function listvalues(n)
  local values, count = {}, 0
  for i = 0, 19 do values['k' .. i] = tostring(i * 3); count = count + 1 end
  local t = 0
  for i = 1, n do
    local s = values.k9
    t = (t + #s) % 1000003
    values['k' .. (i % 20)] = tostring(i)
  end
  return t + count
end
-- A list's IndexOf, Exchange, Add and Delete on a table of strings (0-based positions in the
-- answer, as the list's).
local remove = table.remove
local function listops(n)
  local l = {}
  for i = 0, 19 do l[i + 1] = 'w' .. (i * 7) end
  local t = 0
  for i = 1, n do
    local j = -1
    for k = 1, #l do
      if l[k] == 'w35' then j = k - 1; break end
    end
    local k = (j + i) % 20
    l[j + 1], l[k + 1] = l[k + 1], l[j + 1]
    l[#l + 1] = 'w' .. (i % 3)
    remove(l, 21)
    l[#l + 1] = l[1]
    remove(l, 1)
    t = (t + j * 3 + k) % 1000003
  end
  return t + #l
end
-- Characters as their codes, dates as day numbers (DayOfWeek: 1 for a Sunday; day 0 was a
-- Saturday).
local function grade(n)
  local m = n % 3
  if m == 0 then return 97 elseif m == 1 then return 110 else return 122 end
end
local function weigh(x, c, d)
  local r = x * 0.5
  if c > 109 then r = r + (floor(d) + 6) % 7 + 1
  elseif c == 97 then r = r + 1.0 end
  return r
end
local function chardate(n)
  local x, d = 0.0, 45352  -- 1 March 2024
  for i = 1, n do
    local c = grade(i)
    x = weigh(x, c, d + i % 7)
  end
  return floor(x * 1000.0)
end
local byte = string.byte
local function charcase(n)
  local t, s = 0, 'abcdefghijklmnopqrstuvwxyz'
  for i = 1, n do
    local c = byte(s, i % 26 + 1)
    if c == 97 or c == 101 or c == 105 or c == 111 or c == 117 then t = t + 1
    elseif c >= 98 and c <= 100 then t = t + 2
    elseif (c >= 102 and c <= 104) or (c >= 106 and c <= 110) then t = t + 3
    elseif c >= 112 and c <= 116 then t = t + 4
    else t = t + 5 end
  end
  return t
end
local function net(gross, discount)
  if discount > 0 then return gross - gross * discount end
  return gross
end
local function tax(amount, rate)
  return amount * rate / 100.0
end
local function userdoubles(n)
  local total = 0.0
  for i = 1, n do
    local price = (i % 200) * 1.25
    total = total + net(price, 0.05) + tax(price, 7.5) + tax(i % 50, 19)
    if total > 1000000.0 then total = total - 1000000.0 end
  end
  return floor(total)
end
-- The same members reached as a Lua programmer reaches them: a local holding the table
-- (ByAlias), a function taking the object (BySender; the label and the variable told apart by a
-- field, as `is` tells their classes apart), a table of the objects (ByList); geometry and looks
-- on a local table; dates as day numbers; string lists made and kept in a table, then each freed
-- (l:free(), as the script's L.Free) and dropped.
local function byalias(n)
  local v, f = variable1, label1.Font
  v.AsInteger = 0
  f.Size = 8
  local t = 0
  for i = 1, n do
    v.AsInteger = v.AsInteger + i % 7
    if f.Size >= 40 then f.Size = 8 else f.Size = f.Size + 1 end
    t = (t + v.AsInteger + f.Size) % 1000003
  end
  return t
end
local function bump(sender, k)
  if sender.isLabel then
    local font = sender.Font
    if font.Size >= 40 then font.Size = 8 else font.Size = font.Size + 1 end
    return font.Size
  end
  sender.AsInteger = sender.AsInteger + k
  return sender.AsInteger
end
local function bysender(n)
  variable1.AsInteger = 0
  label1.Font.Size = 8
  local t = 0
  for i = 1, n do
    t = (t + bump(label1, 0) + bump(variable1, i % 7)) % 1000003
  end
  return t
end
local function bylist(n)
  local l = {label1.Font, variable1}
  l[2].AsInteger = 0
  l[1].Size = 8
  local t = 0
  for i = 1, n do
    l[2].AsInteger = l[2].AsInteger + i % 7
    if l[1].Size >= 40 then l[1].Size = 8 else l[1].Size = l[1].Size + 1 end
    t = (t + l[2].AsInteger + l[1].Size) % 1000003
  end
  return t
end
-- Single members: every value a multiple of 1/4 below 2^21, which a float holds exactly.
local function geometry(n)
  local a = label1
  a.Left, a.Top, a.Width = 0, 0, 1
  local x = 0
  for i = 1, n do
    a.Left = a.Left + 0.25
    if a.Left > 100 then a.Left = 0 end
    a.Top = a.Left * 2
    a.Width = a.Top - a.Left + 1
    x = x + a.Width
    if x > 1000000 then x = x - 1000000 end
  end
  return floor(x)
end
local function looks(n)
  local a = label1
  local f = a.Font
  local t = 0
  for i = 1, n do
    a.Color = i % 256
    f.Color = a.Color * 2
    a.Visible = i % 3 ~= 0
    if a.Visible then f.Name = 'Arial' else f.Name = 'Courier' end
    t = (t + f.Color + #f.Name) % 1000003
  end
  return t
end
-- ClassName as a field each object keeps; Assign as the copy of the font's fields.
label1.ClassName, variable1.ClassName = 'TppLabel', 'TppVariable'
local function assignfont(d, s)
  d.Name, d.Size, d.Color, d.Bold, d.Italic, d.Underline, d.StrikeOut =
    s.Name, s.Size, s.Color, s.Bold, s.Italic, s.Underline, s.StrikeOut
end
local function kinds(n)
  local a = label1
  local f = a.Font
  local g = {Name = 'Arial', Size = 8, Color = 0, Bold = false, Italic = false, Underline = false, StrikeOut = false}
  local l = {label1, variable1}
  local t = 0
  for i = 1, n do
    g.Size = i % 30 + 8
    assignfont(a.Font, g)
    t = (t + #a.ClassName + #l[i % 2 + 1].ClassName + f.Size) % 1000003
  end
  return t
end
local function dates(n)
  local d, last = 45292, 46023  -- 1 January 2024 and 2026
  local t = 0
  for i = 1, n do
    d = d + 1
    if d > last then
      d = d - 731
      t = t + 1
    end
  end
  return t * 1000 + (d - last)
end
local function made(n)
  local p = {}
  for i = 1, n do
    local l = newstringlist()
    l:add('x')
    p[#p + 1] = l
  end
  local t = #p
  for i = 1, #p do
    t = t + p[i]:count()
    p[i]:free()
    p[i] = nil
  end
  return t
end
-- A routine given the label, an enumerated value (its ordinal: taCenter 2, taLeftJustify 0)
-- and a number, as a Lua programmer passes them.
local function setalign(a, t, i)
  if i % 3 == 0 then
    a.Alignment = t
  else
    a.Alignment = 0
  end
end
local function enumparams(n)
  local t = 0
  for i = 1, n do
    setalign(label1, 2, i)
    if label1.Alignment == 2 then
      t = t + 1
    end
  end
  return t
end
-- A function giving an enumerated value (its ordinal: taRightJustify 1, taCenter 2), its
-- result kept in a local and compared.
local function kindof(a, i)
  if i % 3 == 0 then
    return a.Alignment
  else
    return 1
  end
end
local function enumresults(n)
  local t = 0
  label1.Alignment = 2
  for i = 1, n do
    local e = kindof(label1, i)
    if e == 2 then
      t = t + 1
    end
    if kindof(label1, i + 1) == 1 then
      t = t + 2
    end
  end
  return t
end
label1.isLabel = true
work.EnumParams = enumparams
work.EnumResults = enumresults
work.ByAlias, work.BySender, work.ByList, work.Geometry = byalias, bysender, bylist, geometry
work.Looks, work.Dates, work.Made, work.Kinds = looks, dates, made, kinds
work.VarFont, work.ListValues, work.ListOps = varfont, listvalues, listops
work.CharDate, work.CharCase, work.UserDoubles = chardate, charcase, userdoubles
)";
#endif

}  // namespace
