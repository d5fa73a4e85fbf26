// Random module programs over objects: string lists written, read, sorted and searched,
// general object variables (TObject, TPersistent) holding lists and their objects, casts,
// `is` and `as`, and dates passed to and given by routines of the module (one of them
// recursive without a loop). Every program runs on the node tree (slot forms off) and in the
// slot form, which must end alike, and all of them are compiled into one Free Pascal program
// (its own TStringList, with the class library's defaults), which must print the same. A
// fixed seed makes the same programs on every run.
//
// Grammar drawn (Main's statements, L and M new lists, L drawn sorted or not as it goes):
//   L.Add of a word, its index printed or not; IndexOf and a named value's read with the
//     word in any case; Find of a sorted list (its found flag and position); Sorted set True
//     or False; Sort; Count; an item read at an index within the list; Delete within the list;
//     AddObject of a word of its own with M or nil; an object read back into a TObject and
//     told by `is` (its list's Count, or nil); L held in a TObject and a TPersistent, read
//     back through a cast, `as` and Assign; M.Text given L.Text;
//   on an unsorted L only: Insert within the list, Exchange of the first and last, a named
//     value written;
//   dates: a date shifted by a routine taking and giving a date (D := Shift(D, K)), moved
//     back by a recursive one (D := Back(N, D)), its digits added to L (FormatDateTime with
//     a format of digits only), its parts (DecodeDate in a routine) and its day of the week
//     printed.
//   casts starting a condition: an if (or an else-if) on TStringList(O).Sorted, not and
//     and-ed with a count; while and until on TStrings(O).Count; a case on it (with else);
//   Char casts: Integer of a Char variable and of a letter, Char of a code (a Char's code
//     plus K, a list's count above 'a');
//   statements opening with a cast: after then and else (TStrings(O).Add, TStringList(O).Sorted
//     set True on L), after a for's and a while's do, in a case arm and a case's else;
//   arguments at every position of a routine of the module with three Integer arguments
//     (Mix), a built-in one (Copy, IntToStr) and the date routine (Shift), each an operand
//     opening with a name or a number as an argument must: K, a number, L's count, Integer of
//     a letter, a call of Mix, or one of those followed by a sum or difference with a
//     bracketed (nested, signed) operand; the same operands as a for's bounds, a case
//     selector opening with K, and an else-if condition opening with a bracket;
//   a Char beside a Variant holding a text (a word, a letter of either case, an empty text,
//     the Char itself): =, <>, <, >, <=, >= with the Char on either side, and + joining them
//     either way round;
//   Main prints what the statements printed, then L's and M's lines.
// Left out: an argument, a for bound or a case selector opening with a bracket or a sign, and
//   an else-if condition opening with a sign or not (the language refuses them where Free
//   Pascal takes them), a Variant holding a number beside a Char (Free Pascal fails converting the letter;
//   this language's conversions are its own), a case label with a sign (labels are constants
//   here, not expressions), what the class library refuses and this language allows or the
//   other way round (an item or a named value written into a sorted list, Insert and Exchange on one, Find on
//   an unsorted one), words equal but for their case added to one list (the class library's
//   sort is not stable, so their order after a sort is its own), failures (an index past the
//   end: the two name them
//   differently), Objects of a freed list, dates from the clock and texts of the locale, an
//   empty named value written (the class library deletes the item, Free Pascal 3.2 keeps
//   "name=": shown against the class library's rule in slot_objects_test instead).

#include "report/script/slot_form.h"
#include "report/script/tests/random_text.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>

namespace object_generator {

// The module's helpers (Free Pascal takes the same text without the "//@ global" lines).
const char* const kHelpers =
    "//@ global\nfunction Dump(X: TStringList): String;\nvar\n  I: Integer;\nbegin\n  Result := IntToStr(X.Count) + ':';\n"
    "  for I := 0 to X.Count - 1 do\n    Result := Result + X.Strings[I] + ',';\nend;\n"
    "//@ global\nfunction Shift(A: TDateTime; K: Integer): TDateTime;\nbegin\n  Result := A + K;\nend;\n"
    "//@ global\nfunction Back(N: Integer; A: TDateTime): TDateTime;\nbegin\n  if N <= 0 then\n    Result := A\n"
    "  else\n    Result := Back(N - 1, A - 7);\nend;\n"
    "//@ global\nfunction Stamp(A: TDateTime): String;\nvar\n  Y, M, D: Integer;\nbegin\n  DecodeDate(A, Y, M, D);\n"
    "  Result := IntToStr(Y) + '-' + IntToStr(M) + '-' + IntToStr(D);\nend;\n"
    "//@ global\nfunction Mix(X, Y, Z: Integer): Integer;\nbegin\n  Result := X * 100 + Y * 10 + Z;\nend;\n"
    "//@ global\nfunction Mark(X: Boolean): String;\nbegin\n  if X then Result := 'T' else Result := 'F';\nend;\n";

class ObjectProgramMaker : scripttest::RandomText {
public:
    explicit ObjectProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    /// Main<aSuffix>'s text: a function giving a String.
    std::string main(const std::string& aSuffix) {
        m_sorted = false;
        m_objects = 0;
        std::string text = "function Main" + aSuffix +
                           ": String;\nvar\n  L, M, N: TStringList;\n  O: TObject;\n  P: TPersistent;\n  I, K, C: Integer;\n"
                           "  Ch: Char;\n  D: TDateTime;\n  S: String;\n  V: Variant;\nbegin\n  Result := '';\n  L := TStringList.Create;\n"
                           "  M := TStringList.Create;\n  D := EncodeDate(" +
                           std::to_string(1950 + below(100)) + ", " + std::to_string(1 + below(12)) + ", " +
                           std::to_string(1 + below(28)) + ");\n  K := " + std::to_string(below(5)) + ";\n";
        const int statements = 4 + below(12);
        for (int i = 0; i < statements; ++i)
            text += "  " + statement() + "\n";
        text += "  Result := Result + '|' + Dump(L) + '|' + Dump(M);\n  L.Free;\n  M.Free;\nend;\n";
        return text;
    }

private:
    std::string word() {
        static const char* const kWords[] = {"pear", "apple", "fig", "kiwi", "lime", "plum", "a1", "b2", "10", "9"};
        return pick(kWords);
    }
    /// A word as added, or with its first letter in upper case (lists compare without case).
    std::string anyCase() {
        std::string w = word();
        if (below(2) && w[0] >= 'a' && w[0] <= 'z')
            w[0] = char(w[0] - 'a' + 'A');
        return w;
    }
    std::string number() { return std::to_string(below(7)); }
    std::string letter() { return std::string(1, char((below(2) ? 'a' : 'A') + below(20))); }
    std::string statement() {
        for (;;) {
            switch (below(41)) {
            case 0:
            case 1:
                return "L.Add('" + word() + "');";
            case 2:
                return "K := L.Add('" + word() + "');  Result := Result + IntToStr(K) + ';';";
            case 3:
                return "Result := Result + IntToStr(L.IndexOf('" + anyCase() + "')) + ';';";
            case 4:
                if (!m_sorted)
                    continue;
                return "I := -1;\n  if L.Find('" + anyCase() +
                       "', I) then Result := Result + 'f' + IntToStr(I) + ';' else Result := Result + 'n' + IntToStr(I) + ';';";
            case 5:
                m_sorted = below(3) != 0;
                return std::string("L.Sorted := ") + (m_sorted ? "True;" : "False;");
            case 6:
                return "L.Sort;  Result := Result + IntToStr(L.Count) + ';';";
            case 7:
                return "if L.Count > 0 then Result := Result + L[" + number() + " mod L.Count] + ';';";
            case 8:
                return "if L.Count > 0 then L.Delete(" + number() + " mod L.Count);";
            case 9:
                return "L.AddObject('o" + std::to_string(++m_objects) + "', " + (below(2) ? "M" : "nil") + ");";
            case 10:
                return "if L.Count > 0 then\n  begin\n    O := L.Objects[" + number() +
                       " mod L.Count];\n    if O is TStringList then\n    begin\n      C := TStringList(O).Count;\n"
                       "      Result := Result + 'o' + IntToStr(C) + ';';\n    end\n"
                       "    else if O = nil then Result := Result + 'nil;';\n  end;";
            case 11:
                return "P := L;\n  M.Assign(P);\n  if (P is TStringList) and (M.Count > 0) then Result := Result + "
                       "TStringList(P).Strings[0] + ';';";
            case 12:
                return "O := L;\n  if O is TStrings then\n  begin\n    C := TStrings(O).Count;\n    Result := Result + IntToStr(C) + ';';\n  end;";
            case 13:
                return "O := M;\n  N := O as TStringList;\n  Result := Result + IntToStr(N.Count) + ';';";
            case 14:
                return "M.Text := L.Text;";
            case 15:
                if (m_sorted)
                    continue;
                return "L.Insert(" + number() + " mod (L.Count + 1), '" + word() + "');";
            case 16:
                if (m_sorted)
                    continue;
                return "if L.Count > 1 then L.Exchange(0, L.Count - 1);";
            case 17: {
                if (m_sorted)
                    continue;
                static const char* const kValues[] = {"x", "yy", "zzz"};
                return "L.Values['k" + number() + "'] := '" + pick(kValues) + "';";
            }
            case 18:
                return "S := L.Values['" + std::string(below(2) ? "K" : "k") + number() + "'];  Result := Result + S + ';';";
            case 19:
                return "D := Shift(D, K " + std::string(below(2) ? "+ " : "- ") + std::to_string(below(200)) + ");";
            case 20:
                return "D := Back(" + std::to_string(below(30)) + ", D);";
            case 21: {
                static const char* const kFormats[] = {"yyyymmdd", "yymmdd", "ddmmyyyy"};
                return std::string("L.Add(FormatDateTime('") + pick(kFormats) + "', D));";
            }
            case 22:
                return "Result := Result + Stamp(D) + ';';";
            case 23:
                return "O := L;\n  if TStringList(O).Sorted then Result := Result + 's;' else Result := Result + 'u;';";
            case 24:
                return "O := L;\n  if not TStringList(O).Sorted and (TStrings(O).Count > K) then Result := Result + 'n;'\n"
                       "  else if TStringList(O).Sorted then Result := Result + 'y;';";
            case 25:
                return "O := M;\n  while TStrings(O).Count > K do\n    M.Delete(0);";
            case 26:
                return "I := 0;\n  O := L;\n  repeat\n    I := I + 1;\n  until TStrings(O).Count < I;\n"
                       "  Result := Result + IntToStr(I) + ';';";
            case 27:
                return "O := L;\n  case TStrings(O).Count mod 3 of\n    0: Result := Result + 'c0;';\n"
                       "    1: Result := Result + 'c1;';\n  else\n    Result := Result + 'c2;';\n  end;";
            case 28:
                return "Ch := '" + letter() + "';\n  Result := Result + IntToStr(Integer(Ch)) + Char(Integer(Ch) + K mod 5) + ';';";
            case 29:
                return "Ch := Char(Integer('a') + L.Count mod 26);\n  if Integer(Ch) > 98 then Result := Result + Ch + ';'"
                       " else Result := Result + IntToStr(Integer('" + letter() + "')) + ';';";
            case 30:
                return "O := M;\n  if K mod 2 = 0 then TStrings(O).Add('" + word() + "') else TStrings(O).Add('" + word() + "');";
            case 31:
                m_sorted = true;
                return "O := L;\n  if K >= 0 then TStringList(O).Sorted := True;";
            case 32:
                return "O := M;\n  for I := 0 to K do TStrings(O).Add('" + word() +
                       "');\n  while TStrings(O).Count > 6 do TStringList(O).Delete(0);";
            case 33:
                return "O := M;\n  case K mod 3 of\n    0: TStrings(O).Add('" + word() +
                       "');\n    1: TStringList(O).Sorted := False;\n  else\n    TStrings(O).Add('" + word() + "');\n  end;";
            case 35:
                return "Result := Result + IntToStr(Mix(" + argument(2) + ", " + argument(2) + ", " + argument(2) +
                       ")) + ';';";
            case 36:
                return "S := Copy('abcdefgh', " + argument(1) + " mod 5 + 1, " + argument(1) +
                       " mod 4 + 1);\n  Result := Result + S + IntToStr(" + argument(2) + ") + ';';";
            case 37:
                return "D := Shift(D, " + argument(2) + ");";
            case 38:
                return "for I := " + argument(1) + " to " + argument(1) + " do\n    Result := Result + IntToStr(I) + ',';";
            case 39:
                return "case K + " + argument(2) + " mod 3 of\n    0: Result := Result + 'z;';\n    1, 2: Result := Result + 'o;';\n"
                       "  else\n    Result := Result + 't;';\n  end;\n"
                       "  if K = 9 then Result := Result + '9;' else if " +
                       (below(2) ? "(-K < (" + argument(1) + "))" : "(not (L.Count > (" + argument(1) + ")))") +
                       " then Result := Result + 'e;';";
            case 40:
                return charBesideVariant();
            default:
                return "Result := Result + IntToStr(DayOfWeek(Shift(D, " + number() + "))) + ';';";
            }
        }
    }

    /// An Integer operand an argument, a bound or a selector may be, opening with a name or a
    /// number; aDepth: how deep brackets and calls may still nest.
    std::string argument(int aDepth) {
        std::string operand = inner(aDepth);
        if (operand[0] == '(' || operand[0] == '-' || operand[0] == '+')
            return std::string(below(2) ? "K - K + " : "0 + ") + operand;
        return operand;
    }
    /// An Integer operand of any opening: bracketed, signed, summed or nested.
    std::string inner(int aDepth) {
        switch (below(aDepth > 0 ? 10 : 4)) {
        case 0:
            return "K";
        case 1:
            return number();
        case 2:
            return "L.Count";
        case 3:
            return "Integer('" + letter() + "') - 90";
        case 4:
            return "(" + argument(aDepth - 1) + ")";
        case 5:
            return "-(" + argument(aDepth - 1) + ")";
        case 6:
            return std::string(below(2) ? "-" : "+") + (below(2) ? "K" : number());
        case 7:
            return "(" + argument(aDepth - 1) + " " + (below(2) ? "+" : "-") + " " + argument(aDepth - 1) + ")";
        case 8:
            return "Mix(" + argument(aDepth - 1) + ", " + argument(aDepth - 1) + ", " + argument(aDepth - 1) + ") mod 50";
        default:
            return "((" + argument(aDepth - 1) + "))";
        }
    }
    /// A Char and a Variant holding a text compared (the Char on either side) or joined.
    std::string charBesideVariant() {
        static const char* const kTexts[] = {"pear", "Pear", "p", "P", "", "a", "z", "pa"};
        static const char* const kRelations[] = {"=", "<>", "<", ">", "<=", ">="};
        std::string text = "Ch := '" + letter() + "';\n  ";
        text += below(4) == 0 ? std::string("V := Ch;") : std::string("V := '") + pick(kTexts) + "';";
        if (below(3) == 0)
            return text + "\n  S := " + (below(2) ? "Ch + V" : "V + Ch") + ";\n  Result := Result + S + ';';";
        const std::string relation = pick(kRelations);
        return text + "\n  Result := Result + Mark(" + (below(2) ? "Ch " + relation + " V" : "V " + relation + " Ch") +
               ") + ';';";
    }

    bool m_sorted = false;  ///< whether L is sorted after the statements drawn so far
    int m_objects = 0;      ///< the words of AddObject, each its own
};

TEST(ObjectGenerator, random_object_programs_end_alike_both_ways_and_print_what_free_pascal_prints) {
    ObjectProgramMaker maker(20261214u);
    constexpr int kPrograms = 80;
    const std::string helpers = kHelpers;
    std::string pascal =
        "program objects;\n{$mode objfpc}{$H+}\nuses Classes, SysUtils, Variants;\n\n"
        "procedure DecodeDate(aDate: TDateTime; var Y, M, D: Integer);\nvar\n  a, b, c: Word;\nbegin\n"
        "  SysUtils.DecodeDate(aDate, a, b, c);\n  Y := a;\n  M := b;\n  D := c;\nend;\n\n";
    std::string pascalHelpers = helpers;
    for (size_t at = pascalHelpers.find("//@ global\n"); at != std::string::npos; at = pascalHelpers.find("//@ global\n"))
        pascalHelpers.erase(at, 11);
    pascal += pascalHelpers + "\n";
    std::string calls;
    QString ours;
    script::SetSlotTreePartsEnabled(false);  // (a routine's form covers all its statements, or there is none)
    for (int n = 0; n < kPrograms; ++n) {
        const std::string suffix = std::to_string(n);
        const std::string program = maker.main(suffix);
        SCOPED_TRACE(program);
        const std::string module = helpers + "//@ global\n" + program + "//@ global\nfunction Main: String;\nbegin\n  Result := Main" +
                                   suffix + ";\nend;\n";
        const script::RunResult r = slottest::runBothWays(QString::fromStdString(module));
        EXPECT_EQ(int(r.outcome), int(script::Outcome::Done)) << r.failure.toStdString();
        ours += QString::fromStdString("P" + suffix + ": ") + r.text + QLatin1Char('\n');
        pascal += program + "\n";
        calls += "  writeln('P" + suffix + ": ', Main" + suffix + ");\n";
    }
    script::SetSlotTreePartsEnabled(true);
    pascal += "begin\n" + calls + "end.\n";
    const std::optional<QString> theirs = slottest::freePascalOutput(QStringLiteral("objects"), pascal);
    if (!theirs)
        return;
    EXPECT_EQ(*theirs, ours);
}

}  // namespace object_generator
