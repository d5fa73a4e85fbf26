// Generated programs over number variables of every width (Integer, Extended, Double, Single,
// Currency, and the five mixed), and over string lists, run on the node tree and in the slot
// form: both must end alike (value, kind, failure with its place). The value is an Extended shown with 18
// significant digits, so a Double or Single that differs in its last bit differs in the text.
// A fixed seed makes the same programs on every run.

#include "report/script/tests/random_text.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kTypes[] = {"Integer", "Extended", "Double", "Single", "Currency"};
const char* const kLiterals[] = {"0.5", "1.25", "3", "7", "0.1", "2.75", "100", "0.0125", "1000.0", "0.999", "12345.6789"};
const char* const kWholeLiterals[] = {"3", "7", "100", "12345", "2", "46341"};
const char* const kVariables[] = {"A", "B", "C", "I"};
const char* const kRelations[] = {"<", ">", "=", "<>", "<=", ">="};

class ProgramMaker : scripttest::RandomText {
public:
    explicit ProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    /// A code module whose Main gives F's Extended result; the three variables of F have the
    /// given types.
    /// aWhole: the variables are Integers (a float does not go into one: the compiler refuses it).
    std::string module(const std::string& aA, const std::string& aB, const std::string& aC, bool aWhole) {
        m_whole = aWhole;
        std::string text = "//@ global\nfunction F(N: Integer): Extended;\nvar\n  I: Integer;\n  A: " + aA +
                           ";\n  B: " + aB + ";\n  C: " + aC + ";\nbegin\n";
        for (const char* v : {"A", "B", "C"})
            text += std::string("  ") + v + " := " + literal() + ";\n";
        text += "  for I := 1 to N do\n  begin\n";
        const int statements = 2 + below(4);
        for (int s = 0; s < statements; ++s)
            text += "    " + statement() + "\n";
        text += "  end;\n  Result := A + B - C;\nend;\n"
                "//@ global\nfunction Main: Extended;\nbegin\n  Result := F(" +
                std::to_string(1 + below(6)) + ");\nend;\n";
        return text;
    }
    /// A float type (mixed programs).
    std::string floatType() { return kTypes[1 + below(4)]; }

private:
    const char* literal() { return m_whole ? pick(kWholeLiterals) : pick(kLiterals); }
    std::string target() { return std::string(1, "ABC"[below(3)]); }
    std::string expression(int aDepth) {
        if (aDepth == 0 || below(3) == 0)
            return below(2) ? pick(kVariables) : literal();
        switch (below(7)) {
        case 0:
            return "-(" + expression(aDepth - 1) + ")";
        case 1:
            return expression(aDepth - 1) + " * " + expression(aDepth - 1);
        case 2:
            if (m_whole)
                return "(" + expression(aDepth - 1) + ") " + (below(2) ? "div " : "mod ") + literal();
            return "(" + expression(aDepth - 1) + ") / " + literal();
        case 3:
            return expression(aDepth - 1) + " - " + expression(aDepth - 1);
        default:
            return expression(aDepth - 1) + " + " + expression(aDepth - 1);
        }
    }
    std::string statement() {
        if (below(3) == 0) {  // a variable updated from itself (X := X * Y ...)
            const std::string t = target();
            const char* op = m_whole ? (below(2) ? " + " : " * ") : (below(2) ? " + " : below(2) ? " / " : " * ");
            return t + " := " + t + op + (below(2) ? "(" + expression(2) + ")" : std::string(literal())) + ";";
        }
        if (below(3) == 0)
            // (Relational operators bind as + and - do: each side in parentheses.)
            return "if (" + expression(1) + ") " + pick(kRelations) + " (" + expression(1) + ") then " + target() +
                   " := " + expression(2) + " else " + target() + " := " + expression(2) + ";";
        return target() + " := " + expression(3) + ";";
    }

    bool m_whole = false;
};

TEST(SlotFormRandom, number_programs_of_every_width_give_what_the_node_tree_gives) {
    ProgramMaker maker(20261213u);
    for (int n = 0; n < 300; ++n) {
        // Each width alone, then mixed widths.
        const int round = n % 6;
        std::string a, b, c;
        if (round < 5) {
            a = b = c = kTypes[round];
        } else {
            a = maker.floatType();
            b = maker.floatType();
            c = maker.floatType();
        }
        const std::string text = maker.module(a, b, c, round == 0);
        SCOPED_TRACE(text);
        if (std::getenv("SLOT_RANDOM_SHOW")) std::fprintf(stderr, "%s\n----\n", text.c_str());
        slottest::runBothWays(QString::fromStdString(text));
    }
}

// ---- String lists ------------------------------------------------------------------------

const char* const kLines[] = {"alpha", "Beta", "gamma7", "", "d", "alpha", "x9y", "ZED"};

/// Programs over two string lists (L, M), two Strings and Integers: items read by the default
/// and the named member (into a String, into Length, compared with constants, given to Pos,
/// Copy, UpperCase, LowerCase; several of one list in a statement, inside another's index),
/// items written, lines inserted, deleted, exchanged, sorted, cleared, the lists swapped,
/// freed and made again inside the loop. An index now and then lies outside the list: both
/// ways must then fail alike, at the same place. Main runs more than once (a global counts
/// the rounds, which move the indexes and the frees), so a round that failed is followed by
/// one whose reads find freed lists and give what each read took last. aLong: the function
/// is long enough to be built as it compiles, its reads of one list sharing a member node.
class ListProgramMaker : scripttest::RandomText {
public:
    explicit ListProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    std::string module(bool aLong) {
        std::string text = "//@ var\nprocedure Variables;\nvar\n  Pass: Integer;\nbegin\nend;\n"
                           "//@ global\nfunction F(N: Integer): String;\nvar\n  I, K, Total: Integer;\n"
                           "  L, M, X: TStringList;\n  S, T: String;\nbegin\n";
        if (aLong)
            for (int i = 0; i < 460; ++i)
                text += "  { The reads of this function are built as it compiles: a long comment. }\n";
        text += "  L := TStringList.Create;\n  M := TStringList.Create;\n";
        for (const char* list : {"L", "M"}) {
            const int lines = 2 + below(5);
            for (int i = 0; i < lines; ++i)
                text += std::string("  ") + list + ".Add('" + pick(kLines) + "');\n";
        }
        text += "  S := '';\n  T := '';\n  Total := 0;\n  K := 0;\n  for I := 1 to N do\n  begin\n";
        const int statements = 3 + below(5);
        for (int i = 0; i < statements; ++i)
            text += "    " + statement() + "\n";
        text += "  end;\n  Result := S + '|' + T + '|' + IntToStr(Total) + '|' + IntToStr(K);\nend;\n"
                "//@ global\nfunction Main: String;\nbegin\n  Pass := Pass + 1;\n  Result := F(" +
                std::to_string(2 + below(8)) + ");\nend;\n";
        return text;
    }

private:
    std::string list() { return below(3) ? "L" : "M"; }
    std::string constant() { return std::string("'") + pick(kLines) + "'"; }
    /// An index: mostly inside the list (its Count read now), now and then past it.
    std::string index(const std::string& aList) {
        switch (below(10)) {
        case 0:
            return "I + " + std::to_string(below(3));
        case 1:
            return std::to_string(below(3));
        case 2:
            return "(I + Pass * " + std::to_string(below(3)) + ") mod (" + aList + ".Count + " + std::to_string(below(2)) + ")";
        case 3:
            // (an item read inside the index: it runs to its end before the outer read)
            return m_nested < 2 ? "Length(" + nestedItem() + ") mod " + aList + ".Count" : "0";
        default:
            return "(I + K + " + std::to_string(below(5)) + ") mod " + aList + ".Count";
        }
    }
    std::string item() {
        const std::string l = list();
        return l + (below(2) ? "[" : ".Strings[") + index(l) + "]";
    }
    std::string nestedItem() {
        ++m_nested;
        std::string read = item();
        --m_nested;
        return read;
    }
    std::string text() {
        switch (below(6)) {
        case 0:
            return "S";
        case 1:
            return constant();
        case 2:
            return "UpperCase(" + item() + ")";
        case 3:
            return "Copy(" + item() + ", " + std::to_string(below(4)) + ", " + std::to_string(below(4)) + ")";
        default:
            return item();
        }
    }
    std::string statement() {
        switch (below(20)) {
        case 18: {
            // Members whose arguments hold members: an item, the same member of the same list.
            const std::string l = list();
            return "K := K + " + l + ".IndexOf(" + item() + ") + " + l + ".IndexOf(IntToStr(" + l + ".IndexOf(" +
                   (below(2) ? "S" : "T") + ")));";
        }
        case 19:
            return "if " + list() + ".Count < 9 then " + list() + ".Add(" + text() + ");";
        case 17:
            // Other members of a list, shared as the items are: on a freed list each read
            // gives what it took last.
            return "Total := Total + " + list() + ".Count * 3 + " + list() + ".IndexOf(" + (below(2) ? "S" : "T") + ");";
        case 14: {
            // Several reads of one list in one statement.
            const std::string l = list();
            return "T := " + l + "[" + index(l) + "] + " + l + ".Strings[" + index(l) + "] + " + l + "[" + index(l) + "];";
        }
        case 15: {
            const std::string l = list();
            return "if I = (Pass + " + std::to_string(below(3)) + ") then\n    begin\n      " + l + ".Free;\n      if I > " +
                   std::to_string(1 + below(3)) + " then\n      begin\n        " + l + " := TStringList.Create;\n        " + l +
                   ".Add(" + constant() + ");\n        " + l + ".Add(S);\n      end;\n    end;";
        }
        case 16:
            return "if I = Pass then " + list() + ".Free;";
        case 0:
            return "S := Copy(" + item() + " + S, 1, 12);";
        case 1:
            return "T := " + text() + " + " + text() + ";";
        case 2:
            return "Total := Total + Length(" + item() + ") + Pos(" + constant() + ", " + item() + ");";
        case 3:
            return std::string("if ") + (below(2) ? item() + " " + pick(kRelations) + " " + constant()
                                                   : constant() + " " + pick(kRelations) + " " + item()) +
                   " then Total := Total + " + std::to_string(1 + below(9)) + ";";
        case 4: {
            const std::string l = list();
            return l + "[" + index(l) + "] := " + text() + " + 'w';";
        }
        case 5:
            return "if " + list() + ".Count < 9 then " + list() + ".Insert(" + std::to_string(below(2)) + ", " + text() + ");";
        case 6: {
            const std::string l = list();
            return "if " + l + ".Count > 2 then " + l + ".Delete(I mod " + l + ".Count);";
        }
        case 7:
            return "if " + list() + ".Count > 1 then " + list() + ".Exchange(0, 1);";
        case 8:
            return list() + ".Sort;";
        case 9:
            return "if I = " + std::to_string(1 + below(4)) + " then\n    begin\n      X := L;\n      L := M;\n      M := X;\n    end;";
        case 10:
            return "if I = " + std::to_string(1 + below(3)) + " then " + list() + ".Free;";
        case 11:
            return "K := K + Length(LowerCase(" + item() + "));";
        case 12:
            return "if I = " + std::to_string(1 + below(6)) + " then\n    begin\n      " + list() +
                   ".Clear;\n      L.Add(" + constant() + ");\n      M.Add(S);\n    end;";
        default:
            return "S := S + Copy(" + item() + ", 1, 2);";
        }
    }

    int m_nested = 0;  ///< item reads around the index being made
};

TEST(SlotFormRandom, string_list_programs_give_what_the_node_tree_gives) {
    ListProgramMaker maker(20261213u);
    for (int n = 0; n < 250; ++n) {
        const std::string text = maker.module(n % 2 == 1);
        SCOPED_TRACE(text);
        if (std::getenv("SLOT_RANDOM_SHOW")) std::fprintf(stderr, "%s\n----\n", text.c_str());
        slottest::runBothWays(QString::fromStdString(text), true, 3);
    }
}

// ---- Case statements ---------------------------------------------------------------------

/// Programs of case statements (nested, in loops) whose selectors are Integers, Strings,
/// Extendeds, Booleans, calls with effects (the count of their runs shows in the result),
/// expressions that fail or give no value, and whose labels are numbers, ranges, constants
/// of every kind, a variable's value when compiled, and else.
class CaseProgramMaker : scripttest::RandomText {
public:
    explicit CaseProgramMaker(unsigned aSeed) : RandomText(aSeed) {}

    std::string module() {
        std::string text =
            "//@ const\nprocedure Constants;\nconst\n  Low = 2;\n  High = 5;\n  Letter = 'b';\n  First = 'a';\n"
            "  Last = 'm';\n  Half = 2.5;\n  Word = 'ab';\nbegin\nend;\n"
            "//@ var\nprocedure Variables;\nvar\n  Calls: Integer;\nbegin\nend;\n"
            "//@ global\nfunction Tick(N: Integer): Integer;\nbegin\n  Calls := Calls + 1;\n  Result := N mod 7;\nend;\n"
            "//@ global\nfunction F(N: Integer): String;\nvar\n  I, A, B: Integer;\n  S: String;\n  X: Extended;\n"
            "  Flag: Boolean;\nbegin\n  A := " +
            std::to_string(below(6)) + ";\n  B := " + std::to_string(below(4)) +
            ";\n  S := 'b';\n  X := 2.5;\n  Flag := False;\n  for I := 1 to N do\n  begin\n";
        const int statements = 1 + below(3);
        for (int i = 0; i < statements; ++i)
            text += "    " + caseStatement(2) + "\n";
        text += "    A := (A + I) mod 9;\n  end;\n"
                "  Result := IntToStr(A) + '|' + IntToStr(B) + '|' + S + '|' + FloatToStr(X) + '|' + IntToStr(Calls);\n"
                "  if Flag then Result := Result + '!';\nend;\n"
                "//@ global\nfunction Main: String;\nbegin\n  Result := F(" +
                std::to_string(1 + below(7)) + ");\nend;\n";
        return text;
    }

private:
    std::string number() { return std::to_string(below(7)); }
    std::string label() {
        static const char* const kNamed[] = {"Low", "High", "Letter", "Word", "Half", "B", "Low..High",
                                             "First..Last", "Letter..Last", "High..Low", "Low..Letter"};
        switch (below(6)) {
        case 0:
        case 1:
        case 2:
            return number();
        case 3:
            return number() + ".." + number();
        default:
            return pick(kNamed);
        }
    }
    std::string selector() {
        static const char* const kSelectors[] = {
            "A", "A mod 5", "Tick(A + I)", "S", "Copy(S, 1, 1)", "X", "A / 2", "Flag", "A div B", "S + 'a'",
            "Length(S) mod 4", "B - A", "Copy(S + 'ma', I mod 3 + 1, 1)", "A > B", "X * A"};
        return pick(kSelectors);
    }
    std::string simple(int aDepth) {
        switch (below(aDepth > 0 ? 7 : 6)) {
        case 0:
            return "A := A + " + number() + ";";
        case 1:
            return "B := (B * 3 + " + number() + ") mod 11;";
        case 2:
            return "S := Copy(S + '" + std::string(1, "abmz"[below(4)]) + "', 2, 3);";
        case 3:
            return "Flag := not Flag;";
        case 4:
            return "X := X + 0.5;";
        case 5:
            return "begin A := A + 1; S := S + 'a'; end;";
        default:
            return caseStatement(aDepth - 1);
        }
    }
    std::string caseStatement(int aDepth) {
        std::string text = "case " + selector() + " of ";
        const int arms = 1 + below(4);
        for (int a = 0; a < arms; ++a) {
            const int labels = 1 + below(3);
            for (int l = 0; l < labels; ++l)
                text += (l ? ", " : "") + label();
            text += ": " + simple(aDepth) + " ";
        }
        if (below(2))
            text += "else " + simple(aDepth) + " ";
        return text + "end;";
    }

};

TEST(SlotFormRandom, case_statements_give_what_the_node_tree_gives) {
    CaseProgramMaker maker(20261213u);
    int compiled = 0;
    for (int n = 0; n < 300; ++n) {
        const std::string text = maker.module();
        SCOPED_TRACE(text);
        if (std::getenv("SLOT_RANDOM_SHOW")) std::fprintf(stderr, "%s\n----\n", text.c_str());
        const script::RunResult r = slottest::runBothWays(QString::fromStdString(text));
        compiled += r.outcome == script::Outcome::Done ? 1 : 0;
    }
    EXPECT_GT(compiled, 150);  // most programs run to their end
}

/// Char case programs, run here (tree and slot form) and by Free Pascal, which must print the
/// same. Drawn: a function F(N) whose loop gives the Char variable C one of a dozen characters
/// (by I mod a number), then a case statement on C whose arms carry single Char labels and
/// Char ranges ('b'..'d'), several labels an arm, with or without else; the arm appends a
/// letter to S, or a nested Char case does. Labels never overlap (Free Pascal refuses that):
/// they are cut in order from one sorted run of characters. Left out: Char selectors other
/// than a variable, string selectors, labels of other kinds.
class CharCaseMaker : scripttest::RandomText {
public:
    explicit CharCaseMaker(unsigned aSeed) : RandomText(aSeed) {}

    /// The function FName(N: Integer): String.
    std::string function(const std::string& aName) {
        std::string text = "function " + aName + "(N: Integer): String;\nvar\n  I: Integer;\n  C: Char;\n  S: String;\n"
                           "begin\n  S := '';\n  C := 'a';\n  for I := 1 to N do\n  begin\n";
        const int step = 2 + below(5);
        for (int k = 0; k < step; ++k)
            text += "    if I mod " + std::to_string(step) + " = " + std::to_string(k) + " then C := '" +
                    std::string(1, pick(kValues)[0]) + "';\n";
        text += "    " + caseStatement(1) + "\n  end;\n  Result := S;\nend;\n";
        return text;
    }

private:
    static constexpr const char* kValues[] = {"a", "b", "c", "d", "m", "z", "A", "Z", "0", "5", "9", "-", "k", "Q", "!"};
    std::string charLiteral(char c) { return std::string("'") + c + "'"; }
    std::string caseStatement(int aDepth) {
        // The sorted run cut into pieces; each piece a label (one character or a range) of a
        // random arm, or of none.
        static const std::string kRun = "-059AZabcdmz";
        const int arms = 1 + below(4);
        std::vector<std::string> labels(static_cast<size_t>(arms));
        size_t at = 0;
        while (at < kRun.size()) {
            const size_t length = 1 + size_t(below(3));
            const size_t end = std::min(kRun.size(), at + length);
            const int arm = below(arms + 1);
            if (arm < arms) {
                std::string label = charLiteral(kRun[at]);
                if (end - at > 1 || below(4) == 0)
                    label += ".." + charLiteral(kRun[end - 1]);
                std::string& list = labels[size_t(arm)];
                list += (list.empty() ? "" : ", ") + label;
            }
            at = end;
        }
        if (std::all_of(labels.begin(), labels.end(), [](const std::string& l) { return l.empty(); }))
            labels[0] = charLiteral('m');
        std::string text = "case C of ";
        for (int a = 0; a < arms; ++a)
            if (!labels[size_t(a)].empty())
                text += labels[size_t(a)] + ": " + action(aDepth) + " ";
        if (below(2))
            text += "else " + action(aDepth) + " ";
        return text + "end;";
    }
    std::string action(int aDepth) {
        if (aDepth > 0 && below(5) == 0)
            return "begin " + caseStatement(aDepth - 1) + " end;";
        return "S := S + '" + std::string(1, "xyzw"[below(4)]) + "';";
    }
};

TEST(SlotFormRandom, char_case_programs_print_what_free_pascal_prints) {
    CharCaseMaker maker(20261213u);
    constexpr int kPrograms = 120;
    std::string pascal = "program charcase;\n{$mode objfpc}{$H+}\nuses SysUtils;\n\n";
    std::string calls;
    QString ours;
    for (int n = 0; n < kPrograms; ++n) {
        const std::string name = "F" + std::to_string(n);
        const std::string function = maker.function(name);
        const int passes = 1 + n % 9;
        SCOPED_TRACE(function);
        const std::string module = "//@ global\n" + function + "//@ global\nfunction Main: String;\nbegin\n  Result := " +
                                   name + "(" + std::to_string(passes) + ");\nend;\n";
        const script::RunResult r = slottest::runBothWays(QString::fromStdString(module));
        ASSERT_EQ(int(r.outcome), int(script::Outcome::Done)) << r.failure.toStdString();
        ours += QString::fromStdString(name) + QStringLiteral(": ") + r.text + QLatin1Char('\n');
        pascal += function + "\n";
        calls += "  writeln('" + name + ": ', " + name + "(" + std::to_string(passes) + "));\n";
    }
    pascal += "begin\n" + calls + "end.\n";
    const std::optional<QString> theirs = slottest::freePascalOutput(QStringLiteral("charcase"), pascal);
    if (!theirs)
        return;
    EXPECT_EQ(*theirs, ours);
}

}  // namespace
