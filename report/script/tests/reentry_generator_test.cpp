// Random recursive programs whose call sites are re-entered from their own arguments: a
// function F(N) holds one call (the "site") one of whose arguments calls F(N - 1), which runs
// the same site again before the outer call has run. Each call must keep its own arguments
// and its own result. Every program runs on the node tree (slot forms off) and in the slot
// form (parts on the tree off, so F runs in the form whole); both must end alike. Programs
// that use only what Free Pascal shares are also compiled with Free Pascal, which must print
// the same (skipped when fpc is absent). A fixed seed makes the same programs on every run.
//
// Grammar drawn (F's body, for N > 0; N <= 0 gives a fixed text):
//   site (the re-entered call), one of
//     module functions of each result kind: HI (Integer), HD (Double), HS (String),
//       HC (Char), HV (Variant), HT (DateTime), HB (Boolean);
//     string routines: Copy, Pos, UpperCase, LowerCase, IntToStr, StrToInt, StrToIntDef,
//       Length, CompareText;
//     number routines: Round, Trunc, Int, Frac, Sqr, IntPower;
//     date routines: EncodeDate, FormatDateTime (digit-only formats), DayOfWeek;
//     a string list's Add, IndexOf, Values[] and Strings[] read;
//     statement sites: a module procedure with a var parameter (HP), Delete and Insert on a
//       local text, DecodeDate into local variables, the list's Add, Insert, Values[] := and
//       Strings[] := ;
//   the site's arguments: the re-entering argument F(N - 1) (inside Length, Pos, operators
//     on either side, a module function, a conversion, EncodeDate ...) in one argument
//     position, now and then in two; the other positions plain expressions of N and literals;
//   where the site stands: the whole of Result, an operand of a concatenation on either
//     side, an if condition (either side of a comparison) or a case selector.
//   Every F appends its result to a global trace; Main prints F's result, the trace and the
//   list's lines.
// Left out: Free Pascal for programs with a Variant (its own conversions) or CompareText (the
//   size of its difference is this language's own), with the site in a
//   case selector (this language runs the selector again for every label it tests), with two
//   recursions in one site (Free Pascal's argument order is its own) and with a list write
//   beside another recursion; dates from the clock and platform date texts (DateToStr,
//   StrToDate); floating formats beyond FloatToStr of quarters; members other than a
//   TStringList's; recursion through a second function.

#include "report/script/slot_form.h"
#include "report/script/tests/random_text.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace reentry_generator {

enum Kind { kInt, kDbl, kStr, kChr, kVar, kDt, kBool };

// The module's helpers (Free Pascal takes the same text without the "//@ global" lines).
const char* const kHelpers =
    "//@ global\nfunction HI(A: Integer; S: String): Integer;\nbegin\n  Result := A * 7 + Length(S);\nend;\n"
    "//@ global\nfunction HD(X: Double; S: String): Double;\nbegin\n  Result := X / 2 + Length(S);\nend;\n"
    "//@ global\nfunction HS(S: String; A: Integer): String;\nbegin\n"
    "  Result := Copy(S + 'abcdef', A mod 4 + 1, 3) + IntToStr(A);\nend;\n"
    "//@ global\nfunction HC(A: Integer; S: String): Char;\nvar\n  K: Integer;\nbegin\n  K := A + Length(S);\n  case K mod 4 of\n"
    "    0: Result := 'a';\n    1: Result := 'n';\n    2: Result := 'q';\n  else\n    Result := 'z';\n  end;\nend;\n"
    "//@ global\nfunction HT(Y: Integer; S: String): DateTime;\nbegin\n"
    "  Result := EncodeDate(2000 + Y mod 50, 1 + Length(S) mod 12, 1 + Y mod 28);\nend;\n"
    "//@ global\nfunction HB(A: Integer; S: String): Boolean;\nbegin\n  Result := (A + Length(S)) mod 3 = 0;\nend;\n"
    "//@ global\nprocedure HP(var S: String; A: Integer);\nbegin\n  S := S + IntToStr(A);\nend;\n";

// Only in the module (a Variant's rules are this language's own).
const char* const kVariantHelper =
    "//@ global\nfunction HV(V: Variant; S: String): Variant;\nbegin\n  Result := V;\n"
    "  Result := Result + Length(S);\nend;\n";

struct Drawn {
    std::string function;  ///< F's text; "%WORD%" stands for DecodeDate's part type
    int start = 1;         ///< Main calls F(start)
    bool pascal = true;    ///< Free Pascal shares everything the program uses
};

/// A call site: its text with one '%' per argument, the arguments' kinds and the result's.
struct Site {
    const char* text;
    Kind result;
    std::vector<Kind> arguments;
    bool mutates = false;  ///< writes the list
    bool pascal = true;
};

const Site kExpressionSites[] = {
    {"HI(%, %)", kInt, {kInt, kStr}},
    {"HD(%, %)", kDbl, {kDbl, kStr}},
    {"HS(%, %)", kStr, {kStr, kInt}},
    {"HC(%, %)", kChr, {kInt, kStr}},
    {"HV(%, %)", kVar, {kVar, kStr}, false, false},
    {"HT(%, %)", kDt, {kInt, kStr}},
    {"HB(%, %)", kBool, {kInt, kStr}},
    {"Copy(%, %, %)", kStr, {kStr, kInt, kInt}},
    {"Pos(%, %)", kInt, {kStr, kStr}},
    {"UpperCase(%)", kStr, {kStr}},
    {"LowerCase(%)", kStr, {kStr}},
    {"IntToStr(%)", kStr, {kInt}},
    {"StrToInt(IntToStr(%))", kInt, {kInt}},
    {"StrToIntDef(%, %)", kInt, {kStr, kInt}},
    {"Length(%)", kInt, {kStr}},
    {"CompareText(%, %)", kInt, {kStr, kStr}, false, false},  // (its difference is this language's own)
    {"Round(%)", kInt, {kDbl}},
    {"Trunc(%)", kInt, {kDbl}},
    {"Int(%)", kDbl, {kDbl}},
    {"Frac(%)", kDbl, {kDbl}},
    {"Sqr(%)", kDbl, {kDbl}},
    {"IntPower(%, % mod 3)", kDbl, {kDbl, kInt}},
    {"EncodeDate(2000 + (%) mod 50, 1 + (%) mod 12, 1 + (%) mod 28)", kDt, {kInt, kInt, kInt}},
    {"FormatDateTime('yyyymmdd' + IntToStr(%), %)", kStr, {kInt, kDt}},
    {"DayOfWeek(%)", kInt, {kDt}},
    {"L.Add(%)", kInt, {kStr}, true},
    {"L.IndexOf(%)", kInt, {kStr}},
    {"L.Values[%]", kStr, {kStr}},
    {"L.Strings[Length(%) mod 4]", kStr, {kStr}},
};

/// Statement sites: the text run before Result is set, and how Result is made after it.
struct StatementSite {
    Site site;
    const char* after;
};

const StatementSite kStatementSites[] = {
    {{"HP(T, %);", kStr, {kInt}}, "Result := T;"},
    {{"Delete(T, %, %);", kStr, {kInt, kInt}}, "Result := T + IntToStr(N);"},
    {{"Insert(%, T, %);", kStr, {kStr, kInt}}, "Result := T;"},
    {{"DecodeDate(%, Y, M, D);", kStr, {kDt}}, "Result := IntToStr(Y) + '-' + IntToStr(M) + '-' + IntToStr(D);"},
    {{"L.Add(%);", kStr, {kStr}, true}, "Result := IntToStr(L.Count) + 'a';"},
    {{"L.Insert(Length(%) mod 3, %);", kStr, {kStr, kStr}, true}, "Result := 'i' + IntToStr(N);"},
    {{"L.Values[%] := 'w' + %;", kStr, {kStr, kStr}, true}, "Result := 'v' + IntToStr(L.Count);"},
    {{"L.Strings[Length(%) mod 4] := %;", kStr, {kStr, kStr}, true}, "Result := 's' + IntToStr(N);"},
};

class ReentryProgramMaker : scripttest::RandomText {
public:
    explicit ReentryProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    Drawn draw(const std::string& aName) {
        m_name = aName;
        m_recursions = 0;
        m_ownRules = false;
        m_case = false;
        std::string body;
        if (below(4) == 0) {
            const StatementSite& s = kStatementSites[below(int(std::size(kStatementSites)))];
            body = "    T := 'p' + IntToStr(N);\n    " + fill(s.site) + "\n    " + s.after + "\n";
        } else {
            const Site& s = kExpressionSites[below(int(std::size(kExpressionSites)))];
            if (!s.pascal)
                m_ownRules = true;
            const std::string call = fill(s);
            body = place(call, s.result);
        }
        Drawn d;
        d.function = "function " + aName +
                     "(N: Integer): String;\nvar\n  T: String;\n  Y, M, D: %WORD%;\nbegin\n  T := '';\n"
                     "  if N <= 0 then\n    Result := 'b'\n  else\n  begin\n" +
                     body + "  end;\n  Trace := Trace + Result + ';';\nend;\n";
        d.start = 1 + below(4);
        d.pascal = !m_ownRules && !m_case && m_recursions == 1;
        return d;
    }

private:
    std::string recursion() {
        ++m_recursions;
        return m_name + "(N - 1)";
    }

    std::string plain(Kind aKind) {
        static const char* const kInts[] = {"N", "N + 2", "3", "N * 2"};
        static const char* const kDbls[] = {"N / 2", "1.5", "N + 0.25"};
        static const char* const kStrs[] = {"'ab'", "'q' + IntToStr(N)", "IntToStr(N) + 'z'", "'k1'"};
        switch (aKind) {
        case kInt:
            return pick(kInts);
        case kDbl:
            return pick(kDbls);
        case kDt:
            return "EncodeDate(2001, 2, N + 1)";
        case kVar:
            return "N";
        default:
            return pick(kStrs);
        }
    }

    /// An argument of the given kind that calls F(N - 1).
    std::string reentering(Kind aKind) {
        const std::string r = recursion();
        switch (aKind) {
        case kInt: {
            const std::string forms[] = {"Length(" + r + ")",
                                         "Length(" + r + ") + N",
                                         "N * 3 + Length(" + r + ")",
                                         "Pos('1', " + r + ")",
                                         "StrToInt(IntToStr(Length(" + r + ")))",
                                         "HI(N, " + r + ")",
                                         "Trunc(Length(" + r + ") / 3)",
                                         "Round(Length(" + r + ") / 4)"};
            return forms[below(8)];
        }
        case kDbl: {
            const std::string forms[] = {"Length(" + r + ") / 4", "N + Length(" + r + ") / 2", "HD(N / 2, " + r + ")",
                                         "Sqr(Length(" + r + ") / 2)"};
            return forms[below(4)];
        }
        case kDt: {
            const std::string forms[] = {"EncodeDate(2000 + Length(" + r + "), 1 + N, 1)", "HT(N, " + r + ")",
                                         "EncodeDate(2000 + N, 1, 1) + Length(" + r + ")"};
            return forms[below(3)];
        }
        case kVar:
            return "Length(" + r + ")";
        default: {
            const std::string forms[] = {r,
                                         r + " + 'x'",
                                         "'y' + " + r,
                                         "UpperCase(" + r + ")",
                                         "Copy(" + r + ", 2, N) + 'c'",  // (never empty: Pos of '' is this language's own)
                                         "LowerCase('Q' + " + r + ")"};
            return forms[below(6)];
        }
        }
    }

    /// The site's text with its arguments: one (now and then two) re-entering.
    std::string fill(const Site& aSite) {
        const int count = int(aSite.arguments.size());
        const int first = below(count);
        const int second = count > 1 && below(6) == 0 ? below(count) : -1;
        std::string out;
        int argument = 0;
        for (const char* p = aSite.text; *p; ++p) {
            if (*p != '%') {
                out += *p;
                continue;
            }
            const Kind kind = aSite.arguments[size_t(argument)];
            out += argument == first || argument == second ? reentering(kind) : plain(kind);
            ++argument;
        }
        return out;
    }

    std::string asText(const std::string& aCall, Kind aKind) {
        switch (aKind) {
        case kInt:
        case kVar:
            return "IntToStr(" + aCall + ")";
        case kDbl:
            return "FloatToStr(" + aCall + ")";
        case kChr:
            return "'c' + " + aCall;
        case kDt:
            return "FormatDateTime('yyyymmdd', " + aCall + ")";
        default:
            return aCall;
        }
    }

    std::string condition(const std::string& aCall, Kind aKind) {
        const bool left = below(2) == 0;
        auto relation = [&](const std::string& aOther, const char* aOp, const char* aFlipped) {
            return left ? aCall + " " + aOp + " " + aOther : aOther + " " + aFlipped + " " + aCall;
        };
        switch (aKind) {
        case kBool:
            return left ? aCall : "N > 0) and (" + aCall;
        case kInt:
            return relation("N", ">", "<");
        case kVar:
            return relation("3", ">", "<");
        case kDbl:
            return relation("2.5", ">=", "<=");
        case kChr:
            return relation("'m'", "<", ">");
        case kDt:
            return relation("EncodeDate(2010, 1, 1)", ">", "<");
        default:
            return relation("'m'", "<", ">");
        }
    }

    std::string selector(const std::string& aCall, Kind aKind) {
        switch (aKind) {
        case kInt:
            return aCall + " mod 3";
        case kDbl:
        case kVar:
            return "Round(" + aCall + ") mod 3";
        case kDt:
            return "DayOfWeek(" + aCall + ") mod 3";
        default:
            return "Length(" + aCall + ") mod 3";
        }
    }

    /// The statements of F that use the site's value.
    std::string place(const std::string& aCall, Kind aKind) {
        const int shape = aKind == kBool ? 1 : below(4);
        if (shape == 1) {
            const std::string test = aKind == kBool && below(2) ? aCall : condition(aCall, aKind);
            return "    if (" + test + ") then\n      Result := 'a' + IntToStr(N)\n    else\n      Result := 'e' + IntToStr(N);\n";
        }
        if (shape == 2) {
            m_case = true;  // (this language runs a case selector once more for every label it tests)
            if (aKind == kChr)
                return "    case " + aCall + " of\n      'a'..'m': Result := 'l' + IntToStr(N);\n"
                       "      'n', 'q': Result := 'u' + IntToStr(N);\n    else\n      Result := 'o';\n    end;\n";
            return "    case " + selector(aCall, aKind) + " of\n      0: Result := 'z' + IntToStr(N);\n"
                   "      1, 2: Result := 'o' + IntToStr(N);\n    else\n      Result := 'n';\n    end;\n";
        }
        const std::string text = asText(aCall, aKind);
        switch (below(3)) {
        case 0:
            return "    Result := " + text + ";\n";
        case 1:
            return "    Result := IntToStr(N) + ':' + " + text + ";\n";
        default:
            return "    Result := " + text + " + '<' + IntToStr(N);\n";
        }
    }

    std::string m_name;
    int m_recursions = 0;
    bool m_ownRules = false;
    bool m_case = false;
};

QString moduleOf(const Drawn& aDrawn, const std::string& aName) {
    std::string function = aDrawn.function;
    function.replace(function.find("%WORD%"), 6, "Integer");
    const std::string module =
        "//@ var\nprocedure Variables;\nvar\n  L: TStringList;\n  Trace: String;\nbegin\nend;\n" + std::string(kHelpers) +
        kVariantHelper + "//@ global\n" + function +
        "//@ global\nfunction Main: String;\nvar\n  I: Integer;\nbegin\n  L := TStringList.Create;\n"
        "  L.Add('k0');\n  L.Add('k1=v');\n  L.Add('2');\n  L.Add('k3');\n  Trace := '';\n  Result := " +
        aName + "(" + std::to_string(aDrawn.start) +
        ") + '#' + Trace + '#';\n  for I := 0 to L.Count - 1 do\n    Result := Result + L[I] + '|';\n  L.Free;\nend;\n";
    return QString::fromStdString(module);
}

constexpr int kPrograms = 300;

TEST(ScriptReentryGenerator, random_calls_re_entered_from_their_arguments_end_alike_both_ways_and_as_free_pascal) {
    ReentryProgramMaker maker(20261214u);
    std::string pascal = "program reentry;\n{$mode objfpc}{$H+}\nuses SysUtils, Classes, Math;\n\n"
                         "var\n  L: TStringList;\n  Trace: String;\n  I: Integer;\n\n";
    {
        std::string helpers = kHelpers;
        for (size_t at; (at = helpers.find("//@ global\n")) != std::string::npos;)
            helpers.erase(at, 11);
        for (size_t at = 0; (at = helpers.find(": DateTime;", at)) != std::string::npos; at += 12)
            helpers.replace(at, 11, ": TDateTime;");
        pascal += helpers + "\n";
    }
    std::string calls;
    QString ours;
    script::SetSlotTreePartsEnabled(false);
    for (int n = 0; n < kPrograms; ++n) {
        const std::string name = "F" + std::to_string(n);
        const Drawn d = maker.draw(name);
        const QString module = moduleOf(d, name);
        SCOPED_TRACE(module.toStdString());
        const script::RunResult r = slottest::runBothWays(module);
        EXPECT_EQ(int(r.outcome), int(script::Outcome::Done)) << r.failure.toStdString();
        if (!d.pascal)
            continue;
        std::string function = d.function;
        function.replace(function.find("%WORD%"), 6, "Word");
        pascal += function + "\n";
        ours += QString::fromStdString(name) + QStringLiteral(": ") + r.text + QLatin1Char('\n');
        calls += "  L := TStringList.Create;\n  L.Add('k0');\n  L.Add('k1=v');\n  L.Add('2');\n  L.Add('k3');\n"
                 "  Trace := '';\n  write('" +
                 name + ": ', " + name + "(" + std::to_string(d.start) +
                 ") + '#' + Trace + '#');\n  for I := 0 to L.Count - 1 do\n    write(L[I] + '|');\n"
                 "  writeln;\n  L.Free;\n";
    }
    script::SetSlotTreePartsEnabled(true);
    pascal += "begin\n" + calls + "end.\n";
    const std::optional<QString> output = slottest::freePascalOutput(QStringLiteral("reentry"), pascal);
    if (!output)
        return;
    const QStringList theirs = output->split(QLatin1Char('\n'));
    const QStringList mine = ours.split(QLatin1Char('\n'));
    EXPECT_EQ(theirs.size(), mine.size());
    for (qsizetype i = 0; i < theirs.size() && i < mine.size(); ++i)
        EXPECT_EQ(mine[i], theirs[i]);
}

}  // namespace reentry_generator
