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

constexpr int kVarFontN = 500000;
constexpr int kListValuesN = 300000;
constexpr int kListOpsN = 300000;
constexpr int kCharDateN = 1000000;
constexpr int kCharCaseN = 2000000;
constexpr int kUserDoublesN = 1000000;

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

const char* const kHandlerWorkloads[] = {"VarFont", "ListValues", "ListOps", "CharDate", "CharCase", "UserDoubles"};

/// A report with a detail band holding Label1 (a TppLabel) and Variable1 (a TppVariable),
/// and the handler workloads in its code module.
class OurReportWork {
public:
    OurReportWork() {
        script::RegisterCodeModuleClasses();
        report::RegisterReportClasses();
        script::RegisterObjectAdapters();
        m_report->SetName(QStringLiteral("ppReport1"));
        m_detail->SetReport(m_report);
        m_label->SetName(QStringLiteral("ppLabel1"));
        m_label->SetUserName(QStringLiteral("Label1"));
        m_label->SetBand(m_detail);
        m_variable->SetName(QStringLiteral("ppVariable1"));
        m_variable->SetUserName(QStringLiteral("Variable1"));
        m_variable->SetBand(m_detail);
        m_module = TppReportModule::CreateForReport<TraCodeModule>(m_report);
        QString text = QString::fromLatin1(kHandlerPascal);
        text.replace(QStringLiteral("VARFONTN"), QString::number(kVarFontN));
        text.replace(QStringLiteral("LISTVALUESN"), QString::number(kListValuesN));
        text.replace(QStringLiteral("LISTOPSN"), QString::number(kListOpsN));
        text.replace(QStringLiteral("CHARDATEN"), QString::number(kCharDateN));
        text.replace(QStringLiteral("CHARCASEN"), QString::number(kCharCaseN));
        text.replace(QStringLiteral("USERDOUBLESN"), QString::number(kUserDoublesN));
        script::ReadCodeModuleText(*m_module, text);
        m_module->CompileAll(true);
    }
    long long run(const char* aName) {
        TraProgram* p = m_module->FindGlobalProgram(QString::fromLatin1(aName));
        const script::RunResult r = script::RunProgram(*p);
        if (r.outcome != script::Outcome::Done)
            std::fprintf(stderr, "%s: %s\n", aName, qPrintable(r.failure));
        return r.outcome == script::Outcome::Done ? r.text.toLongLong() : -1;
    }

private:
    TComponent m_form;
    TppReport* m_report = new TppReport(&m_form);
    TppDetailBand* m_detail = new TppDetailBand(&m_form);
    TppLabel* m_label = new TppLabel(&m_form);
    TppVariable* m_variable = new TppVariable(&m_form);
    TraCodeModule* m_module = nullptr;
};

#if SCRIPT_BENCH_LUA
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
work.VarFont, work.ListValues, work.ListOps = varfont, listvalues, listops
work.CharDate, work.CharCase, work.UserDoubles = chardate, charcase, userdoubles
)";
#endif

}  // namespace
