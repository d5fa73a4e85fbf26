// The script language against Lua 5.4 (embedded through its C API, the usual way a program
// hosts Lua), Qt's JavaScript engine (QJSEngine, its JIT on as shipped) and the same
// programs compiled by Free Pascal (-O3, timed inside the program with the monotonic
// clock). Two programs, written as a skilled user of each language would:
//   - Loop(N): integer arithmetic with a string grown one digit per iteration and restarted
//     at 100 characters, N = 1,000,000;
//   - Fib(27), recursive.
// Every side's results are computed before timing and must agree, or the benchmark fails.
//
// Workloads against Lua 5.4 (one program of each kind, each run as the entry program, that
// is as an event handler's body runs): an integer loop, a float loop, calls (recursive
// Fib), string work, and members of an object through its adapter (a TStringList: Add,
// Count, Strings[], Clear; Lua reaches the same C++ class through a userdata whose methods
// are C functions, the way a host exposes its objects to Lua); then what handlers do most:
// calls of built-in routines (Sqrt, Frac), Double, Single and Currency arithmetic (Lua's
// doubles hold the same values: the Single values are multiples of 1/8 below 2^23, the
// Currency values an integer count of ten-thousandths on Lua's side), Integer and float
// mixed, reading a string list's items (L[i], L.Strings[i]; Lua calls the list's get; the
// ListTable line sets the same reads beside a Lua table of strings), working with a list's
// lines (ListWork: each line read into a String, compared with a literal, given to Pos, Copy
// and UpperCase, measured, every 16th written back, Count in the loop's bound; Lua on a table
// of strings, as a Lua programmer keeps them) and an object's members (Count, Sorted). Before the Google Benchmark
// runs, each workload is timed on both sides, alternating, best of five by processor time,
// and the ratio ours / Lua is printed per workload.
// Handler-shaped workloads, run in a report's code module as its handlers run: a report
// variable's AsInteger and a label's Font.Size read and written (VarFont; Lua on tables of the
// same shape), a list's named value read and an item written per pass (ListValues; Lua on a
// table by name), IndexOf, Exchange, Add and Delete on a 20-item list (ListOps; Lua on a table
// of strings), module functions taking a Double, a Char and a Date and giving a Char
// (CharDate; Lua's characters their codes, dates their day numbers), a case on a Char with
// labels and ranges (CharCase; Lua's if chain on byte codes) and module functions with Double
// parameters as a user writes them (UserDoubles).
// Compiling (or loading) the programs is outside the timed part. Peak memory: each side runs
// Loop at 1 and 10 million iterations in a child process of its own, which reports its peak
// resident size (getrusage); the counters peak_kb give it.

#include "bench/script/handler_work.h"
#include "report/script/code_module.h"
#include "report/script/object_adapters.h"
#include "report/script/run.h"

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

#if SCRIPT_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif
#if SCRIPT_BENCH_QJS
#include <QJSEngine>
#endif

namespace {

constexpr int kLoopN = 1000000;
constexpr int kFibN = 27;

// ---- this language ---------------------------------------------------------------------

const char* kPascal = R"(//@ global
function Loop(N: Integer): Integer;
var
  I, Acc: Integer;
  S: String;
begin
  Acc := 0;
  S := '';
  for I := 1 to N do
  begin
    Acc := (Acc + I * 7) mod 1000003;
    S := S + IntToStr(I mod 10);
    if Length(S) >= 100 then
      S := '';
  end;
  Result := Acc + Length(S);
end;
//@ global
function Fib(N: Integer): Integer;
begin
  if N < 2 then
    Result := N
  else
    Result := Fib(N - 1) + Fib(N - 2);
end;
//@ global
function RunLoop: Integer;
begin
  Result := Loop(LOOPN);
end;
//@ global
function RunFib: Integer;
begin
  Result := Fib(FIBN);
end;
)";

/// A code module holding the programs, compiled once.
class OurSide {
public:
    explicit OurSide(int aLoopN = kLoopN) {
        QString text = QString::fromLatin1(kPascal);
        text.replace(QStringLiteral("LOOPN"), QString::number(aLoopN));
        text.replace(QStringLiteral("FIBN"), QString::number(kFibN));
        script::ReadCodeModuleText(m_module, text);
        m_module.CompileAll(true);
    }
    long long run(const char* aEntry) {
        TraProgram* p = m_module.FindGlobalProgram(QString::fromLatin1(aEntry));
        const script::RunResult r = script::RunProgram(*p);
        return r.outcome == script::Outcome::Done ? r.text.toLongLong() : -1;
    }
    long long loop() { return run("RunLoop"); }
    long long fib() { return run("RunFib"); }

private:
    TraCodeModule m_module;
};

// ---- Lua -------------------------------------------------------------------------------

#if SCRIPT_BENCH_LUA
const char* kLua = R"(
function loop(n)
  local acc, s = 0, ''
  for i = 1, n do
    acc = (acc + i * 7) % 1000003
    s = s .. (i % 10)
    if #s >= 100 then s = '' end
  end
  return acc + #s
end
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
_G.fib = fib  -- the host finds it by name once per call; the recursion reaches the local
)";

class LuaSide {
public:
    LuaSide() : L(luaL_newstate()) {
        luaL_openlibs(L);
        if (luaL_dostring(L, kLua) != LUA_OK)
            std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    }
    ~LuaSide() { lua_close(L); }
    long long call(const char* aName, int aArg) {
        lua_getglobal(L, aName);
        lua_pushinteger(L, aArg);
        if (lua_pcall(L, 1, 1, 0) != LUA_OK)
            return -1;
        const long long v = lua_tointeger(L, -1);
        lua_pop(L, 1);
        return v;
    }
    long long loop(int n = kLoopN) { return call("loop", n); }
    long long fib() { return call("fib", kFibN); }

private:
    lua_State* L;
};
#endif

// ---- QJSEngine -------------------------------------------------------------------------

#if SCRIPT_BENCH_QJS
const char* kJs = R"(
function loop(n) {
  let acc = 0, s = '';
  for (let i = 1; i <= n; i++) {
    acc = (acc + i * 7) % 1000003;
    s += i % 10;
    if (s.length >= 100) s = '';
  }
  return acc + s.length;
}
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
)";

class JsSide {
public:
    JsSide() { m_engine.evaluate(QString::fromLatin1(kJs)); }
    long long call(const char* aName, int aArg) {
        QJSValue f = m_engine.globalObject().property(QString::fromLatin1(aName));
        return f.call({QJSValue(aArg)}).toVariant().toLongLong();
    }
    long long loop(int n = kLoopN) { return call("loop", n); }
    long long fib() { return call("fib", kFibN); }

private:
    QJSEngine m_engine;
};
#endif

// ---- Free Pascal -----------------------------------------------------------------------

#ifdef SCRIPT_BENCH_FPC
/// Runs the compiled program: its result and the nanoseconds of one run it measured.
std::pair<long long, long long> fpcTimed(const char* aWhat, int aN, int aRepeats) {
    QProcess p;
    p.start(QStringLiteral(SCRIPT_BENCH_FPC), {QStringLiteral("time"), QString::fromLatin1(aWhat),
                                               QString::number(aN), QString::number(aRepeats)});
    p.waitForFinished(-1);
    const QStringList lines = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return {-1, 0};
    return {lines[0].toLongLong(), lines[1].toLongLong()};
}
#endif

// ---- workloads against Lua --------------------------------------------------------------

constexpr int kIntN = 3000000;
constexpr int kFloatN = 2000000;
constexpr int kStringN = 300000;
constexpr int kMemberN = 200000;
constexpr int kBuiltinN = 1000000;
constexpr int kDoubleN = 2000000;
constexpr int kSingleN = 2000000;
constexpr int kCurrencyN = 1000000;
constexpr int kMixedN = 2000000;
constexpr int kListN = 500000;
constexpr int kObjectN = 500000;
constexpr int kListWorkN = 2000;  // passes over a list of 100 lines
constexpr int kDoubleParamsN = 1000000;
constexpr int kRoundTruncN = 2000000;
constexpr int kIntToDoubleN = 2000000;
constexpr int kIntParamsN = 1000000;

const char* kWorkPascal = R"(//@ global
function IntLoop: Integer;
var
  I, A, B, C: Integer;
begin
  A := 0;
  B := 1;
  C := 0;
  for I := 1 to INTN do
  begin
    A := (A + I * 7) mod 1000003;
    B := (B * 3 + A) mod 65521;
    if A > B then
      C := C + 1
    else
      C := C - 1;
  end;
  Result := A + B + C;
end;
//@ global
function FloatLoop: Integer;
var
  I: Integer;
  S, X: Extended;
begin
  S := 0.0;
  for I := 1 to FLOATN do
  begin
    X := I;
    S := S + 1.0 / (X * X) - 0.5 / (X + 1.0);
  end;
  Result := Round(S * 1000000.0);
end;
//@ global
function Fib(N: Integer): Integer;
begin
  if N < 2 then
    Result := N
  else
    Result := Fib(N - 1) + Fib(N - 2);
end;
//@ global
function Calls: Integer;
begin
  Result := Fib(FIBN);
end;
//@ global
function Strings: Integer;
var
  I, Total: Integer;
  S, T: String;
begin
  S := '';
  Total := 0;
  for I := 1 to STRINGN do
  begin
    S := S + IntToStr(I mod 1000) + ',';
    if Length(S) > 200 then
    begin
      T := Copy(S, 50, 20);
      Total := Total + Length(T) + Pos(',', T);
      S := UpperCase(T);
    end;
  end;
  Result := Total + Length(S);
end;
//@ global
function Members: Integer;
var
  I, Total: Integer;
  L: TStringList;
begin
  L := TStringList.Create;
  Total := 0;
  for I := 1 to MEMBERN do
  begin
    L.Add(IntToStr(I mod 97));
    if L.Count >= 50 then
    begin
      Total := Total + L.Count + Length(L.Strings[10]);
      L.Clear;
    end;
  end;
  Result := Total + L.Count;
  L.Free;
end;
//@ global
function Builtins: Integer;
var
  I: Integer;
  S: Double;
begin
  S := 0.0;
  for I := 1 to BUILTINN do
    S := S + Sqrt(I) + Frac(I / 8);
  Result := Trunc(S);
end;
//@ global
function Doubles: Integer;
var
  I: Integer;
  S, X: Double;
begin
  S := 0.0;
  X := 0.5;
  for I := 1 to DOUBLEN do
  begin
    X := X * 0.999 + 1.5;
    S := S + X / 3.0;
  end;
  Result := Trunc(S / 1000.0);
end;
//@ global
function Singles: Integer;
var
  I, C: Integer;
  S, X: Single;
begin
  S := 0.0;
  X := 0.0;
  C := 0;
  for I := 1 to SINGLEN do
  begin
    X := X + 0.25;
    if X > 100.0 then
      X := X - 100.0;
    S := S + X * 0.5;
    if S > 1000000.0 then
    begin
      S := S - 1000000.0;
      C := C + 1;
    end;
  end;
  Result := C * 1000 + Trunc(S);
end;
//@ global
function Currencies: Integer;
var
  I: Integer;
  Price, Total: Currency;
begin
  Total := 0;
  Price := 0.05;
  for I := 1 to CURRENCYN do
  begin
    Price := Price + 0.0125;
    if Price > 100 then
      Price := Price - 100;
    Total := Total + Price * (I mod 5);
    if Total > 1000000 then
      Total := Total - 1000000;
  end;
  Result := Trunc(Total * 100);
end;
//@ global
function Mixed: Integer;
var
  I, K: Integer;
  X: Double;
begin
  X := 0.0;
  K := 0;
  for I := 1 to MIXEDN do
  begin
    X := X + I / 4 + K * 0.5;
    K := (K + I) mod 7;
    if X > 1000000.0 then
      X := X - 1000000.0;
  end;
  Result := Trunc(X) + K;
end;
//@ global
function ListItems: Integer;
var
  I, Total: Integer;
  L: TStringList;
begin
  L := TStringList.Create;
  for I := 0 to 99 do
    L.Add(IntToStr(I * 7));
  Total := 0;
  for I := 1 to LISTN do
    Total := Total + Length(L[I mod 100]) + Length(L.Strings[I * 3 mod 100]);
  Result := Total + L.Count;
  L.Free;
end;
//@ global
function ListWork: Integer;
var
  I, J, Total: Integer;
  L: TStringList;
  S, T: String;
begin
  L := TStringList.Create;
  for I := 0 to 99 do
    L.Add('code' + IntToStr(I * 37 mod 1000));
  Total := 0;
  for J := 1 to LISTWORKN do
  begin
    for I := 0 to L.Count - 1 do
    begin
      S := L[I];
      if S = 'code370' then
        Total := Total + 100;
      if Pos('9', S) > 0 then
        Total := Total + 1;
      T := Copy(S, 5, 3);
      Total := Total + Length(T) + Length(UpperCase(S));
      if (I + J) mod 16 = 0 then
        L[I] := T + Copy(S, 1, 4);
    end;
  end;
  Result := Total + L.Count;
  L.Free;
end;
//@ global
function ObjectMembers: Integer;
var
  I, Total: Integer;
  L: TStringList;
begin
  L := TStringList.Create;
  L.Add('alpha');
  L.Add('beta');
  Total := 0;
  for I := 1 to OBJECTN do
  begin
    if L.Sorted then
      Total := Total + 1;
    Total := (Total + L.Count * 3) mod 1000003;
  end;
  Result := Total;
  L.Free;
end;
//@ global
function Blend(A, B: Double): Double;
begin
  Result := A * 0.75 + B * 0.25;
end;
//@ global
function DoubleParams: Integer;
var
  I: Integer;
  X, S: Double;
begin
  X := 1.0;
  S := 0.0;
  for I := 1 to DOUBLEPARAMSN do
  begin
    X := Blend(X, I * 0.5);
    S := S + X;
    if S > 1000000.0 then
      S := S - 1000000.0;
  end;
  Result := Trunc(S);
end;
//@ global
function RoundTrunc: Integer;
var
  I, Total: Integer;
  X: Double;
begin
  Total := 0;
  X := 0.0;
  for I := 1 to ROUNDTRUNCN do
  begin
    X := X + 0.37;
    if X > 1000.0 then
      X := X - 1000.0;
    Total := (Total + Round(X) + Trunc(X * 3.0)) mod 1000003;
  end;
  Result := Total;
end;
//@ global
function IntToDouble: Integer;
var
  I, K, Total: Integer;
  X: Double;
begin
  Total := 0;
  for I := 1 to CASTN do
  begin
    K := I mod 1000;
    X := K;
    X := X * 1.5;
    Total := (Total + Trunc(X)) mod 1000003;
  end;
  Result := Total;
end;
//@ global
function Step(A, B: Integer): Integer;
begin
  Result := (A * 3 + B) mod 1000003;
end;
//@ global
function IntParams: Integer;
var
  I, Total: Integer;
begin
  Total := 0;
  for I := 1 to INTPARAMSN do
    Total := Step(Total, I);
  Result := Total;
end;
)";

const char* const kWorkloads[] = {"IntLoop",    "FloatLoop", "Calls", "Strings",   "Members",       "Builtins",
                                  "Doubles",    "Singles",   "Currencies", "Mixed", "ListItems", "ListWork",
                                  "ObjectMembers", "DoubleParams", "RoundTrunc", "IntToDouble", "IntParams"};

class OurWork {
public:
    OurWork() {
        QString text = QString::fromLatin1(kWorkPascal);
        text.replace(QStringLiteral("INTN"), QString::number(kIntN));
        text.replace(QStringLiteral("FLOATN"), QString::number(kFloatN));
        text.replace(QStringLiteral("FIBN"), QString::number(kFibN));
        text.replace(QStringLiteral("STRINGN"), QString::number(kStringN));
        text.replace(QStringLiteral("MEMBERN"), QString::number(kMemberN));
        text.replace(QStringLiteral("BUILTINN"), QString::number(kBuiltinN));
        text.replace(QStringLiteral("DOUBLEN"), QString::number(kDoubleN));
        text.replace(QStringLiteral("SINGLEN"), QString::number(kSingleN));
        text.replace(QStringLiteral("CURRENCYN"), QString::number(kCurrencyN));
        text.replace(QStringLiteral("MIXEDN"), QString::number(kMixedN));
        text.replace(QStringLiteral("LISTN"), QString::number(kListN));
        text.replace(QStringLiteral("OBJECTN"), QString::number(kObjectN));
        text.replace(QStringLiteral("LISTWORKN"), QString::number(kListWorkN));
        text.replace(QStringLiteral("DOUBLEPARAMSN"), QString::number(kDoubleParamsN));
        text.replace(QStringLiteral("ROUNDTRUNCN"), QString::number(kRoundTruncN));
        text.replace(QStringLiteral("CASTN"), QString::number(kIntToDoubleN));
        text.replace(QStringLiteral("INTPARAMSN"), QString::number(kIntParamsN));
        script::ReadCodeModuleText(m_module, text);
        m_module.CompileAll(true);
    }
    long long run(const char* aName) {
        TraProgram* p = m_module.FindGlobalProgram(QString::fromLatin1(aName));
        const script::RunResult r = script::RunProgram(*p);
        if (r.outcome != script::Outcome::Done)
            std::fprintf(stderr, "%s: %s\n", aName, qPrintable(r.failure));
        return r.outcome == script::Outcome::Done ? r.text.toLongLong() : -1;
    }

private:
    TraCodeModule m_module;
};

#if SCRIPT_BENCH_LUA
const char* kLuaWork = R"(
local function intloop(n)
  local a, b, c = 0, 1, 0
  for i = 1, n do
    a = (a + i * 7) % 1000003
    b = (b * 3 + a) % 65521
    if a > b then c = c + 1 else c = c - 1 end
  end
  return a + b + c
end
local floor = math.floor
local function floatloop(n)
  local s = 0.0
  for i = 1, n do
    local x = i + 0.0
    s = s + 1.0 / (x * x) - 0.5 / (x + 1.0)
  end
  return floor(s * 1000000.0 + 0.5)
end
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local function strings(n)
  local s, total = '', 0
  for i = 1, n do
    s = s .. (i % 1000) .. ','
    if #s > 200 then
      local t = s:sub(50, 69)
      total = total + #t + (t:find(',', 1, true) or 0)
      s = t:upper()
    end
  end
  return total + #s
end
local function members(n)
  local l = newstringlist()
  local total = 0
  for i = 1, n do
    l:add(tostring(i % 97))
    if l:count() >= 50 then
      total = total + l:count() + #l:get(10)
      l:clear()
    end
  end
  return total + l:count()
end
local sqrt = math.sqrt
local function builtins(n)
  local s = 0.0
  for i = 1, n do
    s = s + sqrt(i) + (i / 8) % 1
  end
  return floor(s)
end
local function doubles(n)
  local s, x = 0.0, 0.5
  for i = 1, n do
    x = x * 0.999 + 1.5
    s = s + x / 3.0
  end
  return floor(s / 1000.0)
end
-- Single: every value a multiple of 1/8 below 2^23, so a double holds the same values.
local function singles(n)
  local s, x, c = 0.0, 0.0, 0
  for i = 1, n do
    x = x + 0.25
    if x > 100.0 then x = x - 100.0 end
    s = s + x * 0.5
    if s > 1000000.0 then
      s = s - 1000000.0
      c = c + 1
    end
  end
  return c * 1000 + floor(s)
end
-- Currency: an integer count of ten-thousandths, as the type is.
local function currencies(n)
  local price, total = 500, 0
  for i = 1, n do
    price = price + 125
    if price > 1000000 then price = price - 1000000 end
    total = total + price * (i % 5)
    if total > 10000000000 then total = total - 10000000000 end
  end
  return total // 100
end
local function mixed(n)
  local x, k = 0.0, 0
  for i = 1, n do
    x = x + i / 4 + k * 0.5
    k = (k + i) % 7
    if x > 1000000.0 then x = x - 1000000.0 end
  end
  return floor(x) + k
end
local function listitems(n)
  local l = newstringlist()
  for i = 0, 99 do l:add(tostring(i * 7)) end
  local total = 0
  for i = 1, n do
    total = total + #l:get(i % 100) + #l:get((i * 3) % 100)
  end
  return total + l:count()
end
-- The same reads as a Lua programmer keeps such a list: a table of strings.
local function listitemstable(n)
  local l, count = {}, 0
  for i = 0, 99 do l[i] = tostring(i * 7); count = count + 1 end
  local total = 0
  for i = 1, n do
    total = total + #l[i % 100] + #l[(i * 3) % 100]
  end
  return total + count
end
-- What handlers do with a list's lines, on a table of strings as a Lua programmer keeps
-- them (1-based, its length by #): each line read into a local, compared with a literal,
-- searched, cut, upper-cased, measured, and every 16th written back.
local function listwork(n)
  local l = {}
  for i = 0, 99 do l[i + 1] = 'code' .. (i * 37 % 1000) end
  local total = 0
  for j = 1, n do
    for k = 1, #l do
      local s = l[k]
      if s == 'code370' then total = total + 100 end
      if s:find('9', 1, true) then total = total + 1 end
      local t = s:sub(5, 7)
      total = total + #t + #s:upper()
      if (k - 1 + j) % 16 == 0 then l[k] = t .. s:sub(1, 4) end
    end
  end
  return total + #l
end
local function objectmembers(n)
  local l = newstringlist()
  l:add('alpha')
  l:add('beta')
  local total = 0
  for i = 1, n do
    if l:sorted() then total = total + 1 end
    total = (total + l:count() * 3) % 1000003
  end
  return total
end
-- Module functions with Double parameters, a Lua programmer's local functions.
local function blend(a, b)
  return a * 0.75 + b * 0.25
end
local function doubleparams(n)
  local x, s = 1.0, 0.0
  for i = 1, n do
    x = blend(x, i * 0.5)
    s = s + x
    if s > 1000000.0 then s = s - 1000000.0 end
  end
  return floor(s)
end
-- Round (ties to even, as the script's Round) and Trunc (toward zero) of positive values:
-- math.floor of x + 0.5 where no tie occurs (x is a multiple of 0.01 plus float error), and
-- math.floor.
local function roundtrunc(n)
  local total, x = 0, 0.0
  for i = 1, n do
    x = x + 0.37
    if x > 1000.0 then x = x - 1000.0 end
    total = (total + floor(x + 0.5) + floor(x * 3.0)) % 1000003
  end
  return total
end
local function inttodouble(n)
  local total = 0
  for i = 1, n do
    local k = i % 1000
    local x = k + 0.0
    x = x * 1.5
    total = (total + floor(x)) % 1000003
  end
  return total
end
local function step(a, b)
  return (a * 3 + b) % 1000003
end
local function intparams(n)
  local total = 0
  for i = 1, n do total = step(total, i) end
  return total
end
work = {IntLoop = intloop, FloatLoop = floatloop, Calls = fib, Strings = strings, Members = members,
        Builtins = builtins, Doubles = doubles, Singles = singles, Currencies = currencies, Mixed = mixed,
        ListItems = listitems, ListItemsTable = listitemstable, ListWork = listwork, ObjectMembers = objectmembers,
        DoubleParams = doubleparams, RoundTrunc = roundtrunc, IntToDouble = inttodouble, IntParams = intparams}
)";

/// The string list as Lua reaches it: a userdata holding the C++ object, methods in C.
TStringList* checkList(lua_State* L) {
    return *static_cast<TStringList**>(luaL_checkudata(L, 1, "TStringList"));
}
int listAdd(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 2, &length);
    lua_pushinteger(L, checkList(L)->AddObject(QString::fromUtf8(text, qsizetype(length)), nullptr));
    return 1;
}
int listCount(lua_State* L) {
    lua_pushinteger(L, checkList(L)->Count());
    return 1;
}
int listGet(lua_State* L) {
    const QByteArray text = checkList(L)->Strings(int(luaL_checkinteger(L, 2))).toUtf8();
    lua_pushlstring(L, text.constData(), size_t(text.size()));
    return 1;
}
int listSorted(lua_State* L) {
    lua_pushboolean(L, checkList(L)->Sorted());
    return 1;
}
int listClear(lua_State* L) {
    checkList(L)->Clear();
    return 0;
}
int listFree(lua_State* L) {
    delete *static_cast<TStringList**>(luaL_checkudata(L, 1, "TStringList"));
    return 0;
}
/// l:free(): frees the list at once, as a script's L.Free does (the emptied userdata is left to
/// the collector).
int listFreeNow(lua_State* L) {
    auto** box = static_cast<TStringList**>(luaL_checkudata(L, 1, "TStringList"));
    delete *box;
    *box = nullptr;
    return 0;
}
int newStringList(lua_State* L) {
    auto** box = static_cast<TStringList**>(lua_newuserdatauv(L, sizeof(TStringList*), 0));
    *box = new TStringList;
    luaL_setmetatable(L, "TStringList");
    return 1;
}

class LuaWork {
public:
    LuaWork() : L(luaL_newstate()) {
        luaL_openlibs(L);
        static const luaL_Reg methods[] = {
            {"add", listAdd}, {"count", listCount}, {"get", listGet}, {"sorted", listSorted}, {"clear", listClear},
            {"free", listFreeNow}, {nullptr, nullptr}};
        luaL_newmetatable(L, "TStringList");
        luaL_newlib(L, methods);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, listFree);
        lua_setfield(L, -2, "__gc");
        lua_pop(L, 1);
        lua_register(L, "newstringlist", newStringList);
        if (luaL_dostring(L, kLuaWork) != LUA_OK || luaL_dostring(L, kLuaHandlerWork) != LUA_OK)
            std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    }
    ~LuaWork() { lua_close(L); }
    /// A whole collection: between timed runs (untimed), so that each run starts from a
    /// collected heap as our side's does (its garbage no longer finalized inside the other
    /// side's run, nor in some of its own rounds and not others).
    void collect() { lua_gc(L, LUA_GCCOLLECT); }
    long long run(const char* aName) {
        static const std::map<std::string, int> arguments = {
            {"IntLoop", kIntN},         {"FloatLoop", kFloatN},   {"Calls", kFibN},         {"Strings", kStringN},
            {"Members", kMemberN},      {"Builtins", kBuiltinN},  {"Doubles", kDoubleN},    {"Singles", kSingleN},
            {"Currencies", kCurrencyN}, {"Mixed", kMixedN},       {"ListItems", kListN},    {"ObjectMembers", kObjectN},
            {"ListItemsTable", kListN}, {"ListWork", kListWorkN},  {"DoubleParams", kDoubleParamsN},
            {"RoundTrunc", kRoundTruncN}, {"IntToDouble", kIntToDoubleN}, {"IntParams", kIntParamsN},
            {"VarFont", kVarFontN},     {"ListValues", kListValuesN}, {"ListOps", kListOpsN},
            {"CharDate", kCharDateN},   {"CharCase", kCharCaseN}, {"UserDoubles", kUserDoublesN},
            {"ByAlias", kReachN},       {"BySender", kReachN},    {"ByList", kReachN},      {"Geometry", kReachN},
            {"Looks", kReachN},         {"Kinds", kReachN},       {"Dates", kDatesN},       {"Made", kMadeN},
            {"EnumParams", kReachN},    {"EnumResults", kReachN}};
        lua_getglobal(L, "work");
        lua_getfield(L, -1, aName);
        lua_pushinteger(L, arguments.at(aName));
        if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
            std::fprintf(stderr, "lua %s: %s\n", aName, lua_tostring(L, -1));
            lua_pop(L, 2);
            return -1;
        }
        const long long v = lua_tointeger(L, -1);
        lua_pop(L, 2);
        return v;
    }

private:
    lua_State* L;
};

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

/// Times one workload on both sides (alternating, best of five by processor time), checks that
/// both give the same answer and prints the ratio ours / Lua.
template <class Ours>
void printRatio(Ours& aOurs, LuaWork& aLua, const char* aName) {
    double bestOurs = 1e30, bestLua = 1e30;
    long long ourAnswer = 0, luaAnswer = 0;
    for (int round = 0; round < 5; ++round) {
        double t0 = processSeconds();
        ourAnswer = aOurs.run(aName);
        double t1 = processSeconds();
        bestOurs = std::min(bestOurs, t1 - t0);
        t0 = processSeconds();
        luaAnswer = aLua.run(aName);
        t1 = processSeconds();
        bestLua = std::min(bestLua, t1 - t0);
        aLua.collect();
    }
    std::printf("  %-10s %12.2f %12.2f %8.2f  %lld%s\n", aName, bestOurs * 1e3, bestLua * 1e3, bestOurs / bestLua,
                ourAnswer, ourAnswer == luaAnswer ? " (same)" : " (DIFFERENT from Lua's)");
    if (ourAnswer != luaAnswer)
        std::printf("  Lua answered %lld\n", luaAnswer);
}

/// Times each workload on both sides and prints the ratios ours / Lua.
void printWorkloadRatios() {
    OurWork ours;
    OurReportWork ourReport;
    LuaWork lua;
    std::printf("workload ratios (processor time, best of 5, alternating; Lua 5.4 through its C API in this\n"
                "process, luaL_openlibs, default GC, a whole collection after each Lua run, untimed;\n"
                "programs in local functions):\n");
    std::printf("  %-10s %12s %12s %8s  %s\n", "workload", "ours ms", "Lua ms", "ratio", "answer");
    // SCRIPT_BENCH_WORKLOADS=Doubles,Singles times only the workloads named (for profiling).
    const QStringList only = QString::fromLocal8Bit(qgetenv("SCRIPT_BENCH_WORKLOADS")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const char* name : kWorkloads)
        if (only.isEmpty() || only.contains(QLatin1String(name)))
            printRatio(ours, lua, name);
    for (const char* name : kHandlerWorkloads)
        if (only.isEmpty() || only.contains(QLatin1String(name)))
            printRatio(ourReport, lua, name);
    // A script's string list against the way a Lua programmer keeps strings: a plain table.
    if (only.isEmpty() || only.contains(QLatin1String("ListItems"))) {
        double bestOurs = 1e30, bestLua = 1e30;
        long long ourAnswer = 0, luaAnswer = 0;
        for (int round = 0; round < 5; ++round) {
            double t0 = processSeconds();
            ourAnswer = ours.run("ListItems");
            double t1 = processSeconds();
            bestOurs = std::min(bestOurs, t1 - t0);
            t0 = processSeconds();
            luaAnswer = lua.run("ListItemsTable");
            t1 = processSeconds();
            bestLua = std::min(bestLua, t1 - t0);
            lua.collect();
        }
        std::printf("  %-10s %12.2f %12.2f %8.2f  %lld%s  (ListItems against a Lua table of strings)\n", "ListTable",
                    bestOurs * 1e3, bestLua * 1e3, bestOurs / bestLua, ourAnswer,
                    ourAnswer == luaAnswer ? " (same)" : " (DIFFERENT from Lua's)");
    }
    std::fflush(stdout);
}
#endif

void workSide(benchmark::State& state, int aSide, const char* aName) {
    if (aSide == 0) {
        OurWork ours;
        for (auto _ : state)
            benchmark::DoNotOptimize(ours.run(aName));
    }
#if SCRIPT_BENCH_LUA
    if (aSide == 1) {
        LuaWork lua;
        for (auto _ : state)
            benchmark::DoNotOptimize(lua.run(aName));
    }
#endif
}
BENCHMARK_CAPTURE(workSide, IntLoop_Script, 0, "IntLoop")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(workSide, FloatLoop_Script, 0, "FloatLoop")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(workSide, Calls_Script, 0, "Calls")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(workSide, Strings_Script, 0, "Strings")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(workSide, Members_Script, 0, "Members")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#if SCRIPT_BENCH_LUA
BENCHMARK_CAPTURE(workSide, IntLoop_Lua, 1, "IntLoop")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(workSide, FloatLoop_Lua, 1, "FloatLoop")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(workSide, Calls_Lua, 1, "Calls")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(workSide, Strings_Lua, 1, "Strings")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(workSide, Members_Lua, 1, "Members")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#endif

// ---- agreement -------------------------------------------------------------------------

struct Expected {
    long long loop = 0;
    long long fib = 0;
    bool agreed = true;
    std::string why;
};

const Expected& expected() {
    static const Expected e = [] {
        Expected x;
        OurSide ours;
        x.loop = ours.loop();
        x.fib = ours.fib();
        const auto check = [&](const char* side, long long loop, long long fib) {
            if (loop != x.loop || fib != x.fib) {
                x.agreed = false;
                x.why += std::string(side) + " gives " + std::to_string(loop) + "/" + std::to_string(fib) +
                         " where the script gives " + std::to_string(x.loop) + "/" + std::to_string(x.fib) + "; ";
            }
        };
#if SCRIPT_BENCH_LUA
        LuaSide lua;
        check("Lua", lua.loop(), lua.fib());
#endif
#if SCRIPT_BENCH_QJS
        JsSide js;
        check("QJSEngine", js.loop(), js.fib());
#endif
#ifdef SCRIPT_BENCH_FPC
        check("Free Pascal", fpcTimed("loop", kLoopN, 1).first, fpcTimed("fib", kFibN, 1).first);
#endif
        return x;
    }();
    return e;
}

bool agreed(benchmark::State& state) {
    if (expected().agreed)
        return true;
    state.SkipWithError(expected().why.c_str());
    return false;
}

template <class Side>
void timeSide(benchmark::State& state, bool aLoop) {
    if (!agreed(state))
        return;
    Side side;
    for (auto _ : state)
        benchmark::DoNotOptimize(aLoop ? side.loop() : side.fib());
}

void BM_Loop_Script(benchmark::State& state) { timeSide<OurSide>(state, true); }
void BM_Fib_Script(benchmark::State& state) { timeSide<OurSide>(state, false); }
BENCHMARK(BM_Loop_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fib_Script)->Unit(benchmark::kMillisecond);
#if SCRIPT_BENCH_LUA
void BM_Loop_Lua(benchmark::State& state) { timeSide<LuaSide>(state, true); }
void BM_Fib_Lua(benchmark::State& state) { timeSide<LuaSide>(state, false); }
BENCHMARK(BM_Loop_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fib_Lua)->Unit(benchmark::kMillisecond);
#endif
#if SCRIPT_BENCH_QJS
void BM_Loop_QJSEngine(benchmark::State& state) { timeSide<JsSide>(state, true); }
void BM_Fib_QJSEngine(benchmark::State& state) { timeSide<JsSide>(state, false); }
BENCHMARK(BM_Loop_QJSEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fib_QJSEngine)->Unit(benchmark::kMillisecond);
#endif
#ifdef SCRIPT_BENCH_FPC
void fpcSide(benchmark::State& state, const char* aWhat, int aN) {
    if (!agreed(state))
        return;
    for (auto _ : state) {
        const auto [result, ns] = fpcTimed(aWhat, aN, 5);
        benchmark::DoNotOptimize(result);
        state.SetIterationTime(double(ns) / 1e9);
    }
}
void BM_Loop_FreePascal(benchmark::State& state) { fpcSide(state, "loop", kLoopN); }
void BM_Fib_FreePascal(benchmark::State& state) { fpcSide(state, "fib", kFibN); }
BENCHMARK(BM_Loop_FreePascal)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fib_FreePascal)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

// ---- peak memory -----------------------------------------------------------------------

/// Runs aWork in a child process and answers the child's peak resident size in KiB (the
/// parent's own size at the fork is part of it, the same for every side).
long peakKb(const std::function<void()>& aWork) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        aWork();
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

void BM_PeakMemory(benchmark::State& state, int aSide) {
    if (!agreed(state))
        return;
    const int n = int(state.range(0));
    long kb = 0;
    for (auto _ : state) {
        switch (aSide) {
        case 0: kb = peakKb([n] { OurSide(n).loop(); }); break;
#if SCRIPT_BENCH_LUA
        case 1: kb = peakKb([n] { LuaSide().loop(n); }); break;
#endif
#if SCRIPT_BENCH_QJS
        case 2: kb = peakKb([n] { JsSide().loop(n); }); break;
#endif
        default: break;
        }
    }
    state.counters["peak_kb"] = double(kb);
}
BENCHMARK_CAPTURE(BM_PeakMemory, Script, 0)->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond);
#if SCRIPT_BENCH_LUA
BENCHMARK_CAPTURE(BM_PeakMemory, Lua, 1)->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
#if SCRIPT_BENCH_QJS
BENCHMARK_CAPTURE(BM_PeakMemory, QJSEngine, 2)->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
#if !SCRIPT_BENCH_LUA
    std::fprintf(stderr, "script bench: Lua 5.4 (liblua5.4-dev) not found, its side is left out\n");
#endif
#if !SCRIPT_BENCH_QJS
    std::fprintf(stderr, "script bench: Qt Qml (qt6-declarative-dev) not found, its side is left out\n");
#endif
#ifndef SCRIPT_BENCH_FPC
    std::fprintf(stderr, "script bench: fpc not found, the Free Pascal side is left out\n");
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!std::getenv("SCRIPT_BENCH_WORKLOADS"))
        std::printf("results: Loop(%d) = %lld, Fib(%d) = %lld (all sides agree: %s)\n", kLoopN, expected().loop,
                    kFibN, expected().fib, expected().agreed ? "yes" : "no");
#if SCRIPT_BENCH_LUA
    if (!std::getenv("SCRIPT_BENCH_NO_RATIOS"))
        printWorkloadRatios();
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
