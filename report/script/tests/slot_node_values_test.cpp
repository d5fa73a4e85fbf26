// Char and Variant values inside expressions, a Variant given a Double, Single, Currency or
// Variant, and V := V <op> X, in the slot form against the node tree: with parts on the tree
// switched off, so that F takes a form only when every statement of it compiles to the form,
// each program runs with slot forms off and on, and both must end alike (value, kind,
// failure with its place). Each case also states what it must give.

#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <exception>
#include <random>
#include <string>

namespace {

struct NodeValueCase {
    const char* name;
    const char* function;  ///< F(N: Integer): String, which may set the global Variant G
    const char* expected;  ///< Main's value as a text (G's, when F sets it), or the failure
};

const char* const kNodeValueGlobals =
    "//@ var\nprocedure Variables;\nvar\n  G: Variant;\n  GC: Char;\n  GY: Currency;\nbegin\nend;\n";

const NodeValueCase kNodeValueCases[] = {
    {"a Char joined to a String and a String to a Char",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  C: Char;\n  S: String;\nbegin\n  S := '';\n"
     "  for I := 1 to N do\n  begin\n    C := Copy('abc', I mod 3 + 1, 1);\n    S := S + C;\n    S := C + S + '.';\n"
     "  end;\n  Result := S;\nend;\n",
     "ba."},
    {"two Chars joined give a String, into a String slot and inside a sum",
     "function F(N: Integer): String;\nvar\n  C, D: Char;\n  S, T: String;\nbegin\n  C := 'x';\n  D := 'y';\n"
     "  T := C + D;\n  S := T + '|' + (D + C) + '|' + IntToStr(Length(C + D + C));\n  Result := S;\nend;\n",
     "xy|yx|3"},
    {"Chars compare by code, with Chars, Strings (their first character) and literals",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  C: Char;\n  S: String;\nbegin\n  S := '';\n"
     "  for I := 1 to N do\n  begin\n    C := Copy('abcd', I mod 4 + 1, 1);\n"
     "    if (C >= 'b') and (C <> 'd') then S := S + 'y' else S := S + 'n';\n"
     "    if C = 'ab' then S := S + '=';\n    if C < GC then S := S + '<';\n  end;\n  Result := S;\nend;\n",
     "y<ynn=<y<yn"},
    {"a Char from a Variant text is not taken; a Variant from a Char is its text",
     "function F(N: Integer): String;\nvar\n  C: Char;\n  V: Variant;\nbegin\n  C := 'q';\n  V := 'xyz';\n"
     "  C := V;\n  V := C;\n  V := V + C;\n  G := V;\n  Result := C;\nend;\n",
     "qq"},
    {"a Variant read in Integer, Extended, String and Boolean expressions",
     "function F(N: Integer): String;\nvar\n  I, K: Integer;\n  E: Extended;\n  B: Boolean;\n  V: Variant;\n"
     "  S: String;\nbegin\n  K := 0;\n  E := 0;\n  S := '';\n  for I := 1 to N do\n  begin\n    V := I * 3;\n"
     "    K := K + V;\n    E := E + V / 4;\n    B := V > 10;\n    if B then S := S + 'b';\n    S := S + V + ',';\n  end;\n"
     "  Result := S + IntToStr(K) + ' ' + FloatToStr(E);\nend;\n",
     "3,6,9,b12,b15,b18,b21,84 21"},
    {"a Variant promotes: Integer, then a Double, a Currency and a Single",
     "function F(N: Integer): String;\nvar\n  D: Double;\n  Y: Currency;\n  X: Single;\n  V: Variant;\n"
     "  S: String;\nbegin\n  D := 0.1;\n  Y := 0.1;\n  X := 0.1;\n  V := N;\n  S := '' + V;\n  V := V + D;\n"
     "  S := S + '|' + V;\n  V := Y;\n  S := S + '|' + V;\n  V := V * 3;\n  S := S + '|' + V;\n  V := X;\n"
     "  S := S + '|' + V;\n  if V = X then S := S + '=';\n  if V = 0.1 then S := S + '!';\n  V := GY;\n"
     "  S := S + '|' + V;\n  Result := S;\nend;\n",
     "7|7.1|0.1|0.3|0.100000001490116=|1.25"},
    {"a Variant given a Double, a Currency, a Single and another Variant keeps the source's kind",
     "function F(N: Integer): String;\nvar\n  D: Double;\n  Y: Currency;\n  X: Single;\n  V, W: Variant;\n"
     "begin\n  D := N / 4;\n  Y := N / 8;\n  X := N / 16;\n  V := D;\n  W := V;\n  V := Y;\n  V := V + W;\n"
     "  W := X;\n  V := V + W;\n  G := V;\n  Result := 'ok';\nend;\n",
     "3.0625"},
    {"V := V <op> X for each operator and operand kind",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  D: Double;\n  V: Variant;\n  S: String;\nbegin\n"
     "  D := 1.5;\n  V := N;\n  S := '';\n  for I := 1 to 3 do\n  begin\n    V := V + I;\n    V := V - 0.25;\n"
     "    V := V * D;\n    V := V / 2;\n    S := S + V + ' ';\n  end;\n  V := 100;\n  V := V div 7;\n  V := V mod 5;\n"
     "  S := S + V;\n  V := 'ab';\n  V := V + 'cd';\n  V := V + 'ef';\n  Result := S + ' ' + V;\nend;\n",
     "5.8125 5.671875 6.31640625 4 abcdef"},
    {"Null passes through arithmetic and equals only Null",
     "function F(N: Integer): String;\nvar\n  V, W: Variant;\n  S: String;\nbegin\n  V := Null;\n  V := V + N;\n"
     "  W := V * 2;\n  if V = Null then S := 'n' else S := 'v';\n  if W <> Null then S := S + 'x' else S := S + 'N';\n"
     "  if V < 3 then S := S + '<' else S := S + '-';\n  W := 5;\n  if W = Null then S := S + 'y' else S := S + 'z';\n"
     "  Result := S;\nend;\n",
     "nN-z"},
    {"an Integer and a Variant's text give no value: the Integer keeps its value",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  V: Variant;\nbegin\n  V := 'ab';\n  I := 1;\n"
     "  I := I + V;\n  Result := IntToStr(I);\nend;\n",
     "1"},
    {"a Variant's text and a number fail at the operator's place",
     "function F(N: Integer): String;\nvar\n  I: Integer;\n  V: Variant;\nbegin\n  V := 'ab';\n  I := 1;\n"
     "  I := (V + I) * 2;\n  Result := 'not reached';\nend;\n",
     "Run failure in F, line 8, column 11: Could not convert variant of type (String) into type (Double)"},
    {"V := V div 0 fails at the operator's place",
     "function F(N: Integer): String;\nvar\n  V: Variant;\nbegin\n  V := 7;\n  V := V div (N - N);\n"
     "  Result := 'not reached';\nend;\n",
     "Run failure in F, line 6, column 10: Division by zero"},
    {"a function's Currency inside Variant, Char and date expressions stays a Currency",
     "function Y(N: Integer): Currency;\nbegin\n  Result := N / 8;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  V, W: Variant;\n  C: Char;\n  D: DateTime;\n  S: String;\nbegin\n"
     "  V := 1;\n  V := V + Y(N);\n  W := Y(N);\n  W := W * 3;\n  C := 'a';\n  S := C + CurrToStr(Y(N));\n"
     "  D := EncodeDate(2024, 2, 28) + Y(N * 8);\n  if V > Y(N) then S := S + '>';\n  W := Y(N) + W;\n"
     "  Result := '' + V + '|' + W + '|' + S + '|' + FormatDateTime('yyyymmdd', D);\nend;\n",
     "1.875|3.5|a0>|20240306"},
    {"StrToCurr's Currency and a Currency function in a Variant sum and a comparison",
     "function Y(N: Integer): Currency;\nbegin\n  Result := N / 3;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nvar\n  V: Variant;\nbegin\n  V := StrToCurr('2.5') + N;\n  V := V * Y(N);\n"
     "  G := V;\n  if Y(N) = V then\n    G := 0;\n  Result := 'ok';\nend;\n",
     "22.16635"},
    {"a recursive call inside a Variant's operand keeps each call's Variant",
     "function H(N: Integer): Integer;\nvar\n  V: Variant;\nbegin\n  V := N;\n  if N > 0 then\n"
     "    V := V * 10 + H(N - 1);\n  if N > 0 then\n    V := H(N - 1) + V;\n  Result := V;\nend;\n//@ global\n"
     "function F(N: Integer): String;\nbegin\n  Result := IntToStr(H(N));\nend;\n",
     "2470"},
};

TEST(SlotFormNodeValues, chars_and_variants_in_the_form_give_what_the_node_tree_gives) {
    script::SetSlotTreePartsEnabled(false);
    for (const NodeValueCase& c : kNodeValueCases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(kNodeValueGlobals) + QStringLiteral("//@ global\n") +
                             QString::fromLatin1(c.function) +
                             QStringLiteral("//@ global\nfunction Main: Variant;\nbegin\n  GC := 'c';\n  GY := 1.25;\n"
                                            "  G := Null;\n  Result := F(7);\n  if not (G = Null) then Result := G;\nend;\n");
        const script::RunResult r = slottest::runBothWays(text);
        EXPECT_EQ(r.outcome == script::Outcome::Failed ? r.failure : r.text, QString::fromLatin1(c.expected));
    }
    script::SetSlotTreePartsEnabled(true);
}

/// Random programs over Char and Variant values, run on the node tree and in the slot form
/// (parts on the tree off: F takes a form only when every statement of it compiles to the
/// form); both must end alike (value, kind, failure with its place). A fixed seed makes the
/// same programs on every run. Drawn: a function F(N) with Integer, Extended, Double,
/// Currency, Char, Variant, String and Boolean locals whose loop assigns Variants from
/// expressions over every kind (Null, Chars, texts, numbers of each width), V := V <op> X with
/// every arithmetic operator, Chars from literals and one-character texts, Strings joined
/// with Chars and Variants, Integer and Extended totals over Variants, comparisons of Chars
/// and Variants in conditions, and Chars and Variants passed to Length and IntToStr. Left out:
/// Free Pascal as the judge (a Char joined to a String takes the String's first character
/// here, and a Variant's Null and text arithmetic follow this language's own rules), Variant
/// conditions (if V then), and Variant members and function results.
class NodeValueProgramMaker {
public:
    explicit NodeValueProgramMaker(unsigned aSeed) : m_random(aSeed) {}

    std::string function() {
        std::string text =
            "function F(N: Integer): String;\nvar\n  I, K: Integer;\n  E: Extended;\n  D: Double;\n  Y: Currency;\n"
            "  C, C2: Char;\n  V, W: Variant;\n  S: String;\n  B: Boolean;\nbegin\n  K := 0;\n  E := 0;\n  D := 0.5;\n"
            "  Y := 1.25;\n  C := 'a';\n  C2 := 'm';\n  V := N;\n  W := 'x';\n  S := '';\n  B := False;\n"
            "  for I := 1 to N do\n  begin\n";
        const int statements = 3 + below(6);
        for (int i = 0; i < statements; ++i)
            text += "    " + statement() + "\n";
        text += "  end;\n  Result := S + '|' + IntToStr(K) + '|' + FloatToStr(E) + '|' + C + C2 + '|' + V + '|' + W;\n"
                "end;\n";
        return text;
    }

private:
    int below(int aCount) { return int(m_random() % unsigned(aCount)); }
    template <size_t N>
    const char* pick(const char* const (&aFrom)[N]) {
        return aFrom[below(int(N))];
    }
    std::string variantOperand() {
        static const char* const kOperands[] = {"V", "W", "I", "D", "Y", "E", "K", "2.5", "3", "C", "'ab'", "'7'"};
        return pick(kOperands);
    }
    std::string charOperand() {
        static const char* const kOperands[] = {"C", "C2", "'q'", "'b'", "'ab'", "S"};
        return pick(kOperands);
    }
    std::string variantExpression() {
        static const char* const kOps[] = {"+", "-", "*", "/", "div", "mod"};
        switch (below(6)) {
        case 0:
            return variantOperand();
        case 1:
            return below(4) == 0 ? "Null" : "(V " + std::string(pick(kOps)) + " " + variantOperand() + ")";
        case 2:
            return "V + " + variantOperand();
        case 3:
            return variantOperand() + " " + pick(kOps) + " W";
        case 4:
            return "C + " + charOperand();
        default:
            return "V * 2 + I";
        }
    }
    std::string statement() {
        static const char* const kOps[] = {"+", "-", "*", "/", "div", "mod"};
        static const char* const kRelations[] = {"<", ">", "=", "<>", "<=", ">="};
        switch (below(10)) {
        case 0:
            return "V := " + variantExpression() + ";";
        case 1:
            return "W := " + variantExpression() + ";";
        case 2:
            return "V := V " + std::string(pick(kOps)) + " " + variantOperand() + ";";
        case 3:
            return below(2) ? "C := Copy('abcxyz', I mod 6 + 1, 1);" : "C2 := " + charOperand() + ";";
        case 4:
            return "S := S + " + std::string(below(2) ? "C" : "V") + " + " + charOperand() + ";";
        case 5:
            return "K := K + " + std::string(below(2) ? "V" : "Length(C + " + charOperand() + ")") + ";";
        case 6:
            return "E := E + V / " + std::string(below(2) ? "4" : "D") + ";";
        case 7:
            return "if " + (below(2) ? "C " + std::string(pick(kRelations)) + " " + charOperand()
                                     : "V " + std::string(pick(kRelations)) + " " + variantOperand()) +
                   " then S := S + 'y' else S := S + 'n';";
        case 8:
            return "B := V " + std::string(pick(kRelations)) + " W;";
        default:
            return "S := S + IntToStr(Length(" + std::string(below(2) ? "V" : "C + C2") + "));";
        }
    }
    std::mt19937 m_random;
};

TEST(SlotFormNodeValues, random_char_and_variant_programs_give_what_the_node_tree_gives) {
    NodeValueProgramMaker maker(20261214u);
    constexpr int kPrograms = 150;
    int ended = 0;
    script::SetSlotTreePartsEnabled(false);
    for (int n = 0; n < kPrograms; ++n) {
        const std::string function = maker.function();
        SCOPED_TRACE(function);
        const std::string module = std::string(kNodeValueGlobals) + "//@ global\n" + function +
                                   "//@ global\nfunction Main: Variant;\nbegin\n  Result := F(" +
                                   std::to_string(1 + n % 7) + ");\nend;\n";
        script::RunResult r;
        try {
            r = slottest::runBothWays(QString::fromStdString(module));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << function;
            break;
        }
        ended += r.outcome == script::Outcome::Done ? 1 : 0;
    }
    script::SetSlotTreePartsEnabled(true);
    EXPECT_GT(ended, kPrograms / 4);  // enough of them run to their end, beside the failures
}

/// Random programs over the results of functions of the module giving a Currency, a Double
/// and a Single (N / 3, N / 7: numbers a narrower class rounds) inside Variant, Char and date
/// expressions, run on the node tree and in the slot form (parts on the tree off: F takes a
/// form only when every statement of it compiles to the form); both must end alike. A fixed
/// seed makes the same programs on every run. Drawn: Variants given such a result, summed,
/// multiplied and divided with it and joined to texts (which show each class's own digits),
/// comparisons with Variants, a date plus such a result shown by FormatDateTime, a Char joined
/// to CurrToStr of one, a Double total. Left out: Free Pascal as the judge (a Variant's
/// arithmetic and text follow this language's rules), members and var parameters.
class NumberResultProgramMaker {
public:
    explicit NumberResultProgramMaker(unsigned aSeed) : m_random(aSeed) {}

    std::string function() {
        std::string text =
            "function F(N: Integer): String;\nvar\n  I: Integer;\n  X: Double;\n  C: Char;\n  D: DateTime;\n"
            "  V, W: Variant;\n  S: String;\nbegin\n  X := 0;\n  C := 'k';\n  D := EncodeDate(2024, 1, 1);\n"
            "  V := 1;\n  W := 'w';\n  S := '';\n  for I := 1 to N do\n  begin\n";
        const int statements = 3 + below(5);
        for (int i = 0; i < statements; ++i)
            text += "    " + statement() + "\n";
        return text + "  end;\n  Result := S + '|' + V + '|' + W + '|' + FloatToStr(X) + '|' +\n"
                      "    FormatDateTime('yyyymmddhhnn', D);\nend;\n";
    }

private:
    int below(int aCount) { return int(m_random() % unsigned(aCount)); }
    std::string call() {
        static const char* const kFunctions[] = {"Cur", "Dbl", "Sgl"};
        static const char* const kArguments[] = {"I", "N", "I + 1", "7"};
        return std::string(kFunctions[below(3)]) + "(" + kArguments[below(4)] + ")";
    }
    std::string statement() {
        static const char* const kOps[] = {"+", "-", "*", "/"};
        static const char* const kRelations[] = {"<", ">", "=", "<>"};
        switch (below(9)) {
        case 0:
            return "V := " + call() + ";";
        case 1:
            return "V := V " + std::string(kOps[below(4)]) + " " + call() + ";";
        case 2:
            return "W := " + call() + " " + kOps[below(4)] + " V;";
        case 3:
            return "S := S + V + ',';";
        case 4:
            return "if V " + std::string(kRelations[below(4)]) + " " + call() + " then S := S + 'y' else S := S + 'n';";
        case 5:
            return "D := D + " + call() + ";";
        case 6:
            return "S := S + (C + CurrToStr(Cur(I)));";
        case 7:
            return "X := X + " + call() + ";";
        default:
            return "W := W + " + call() + ";";
        }
    }
    std::mt19937 m_random;
};

TEST(SlotFormNodeValues, random_programs_over_currency_double_and_single_results_give_what_the_node_tree_gives) {
    NumberResultProgramMaker maker(20261216u);
    constexpr int kPrograms = 60;
    const std::string functions =
        "//@ global\nfunction Cur(N: Integer): Currency;\nbegin\n  Result := N / 3;\nend;\n"
        "//@ global\nfunction Dbl(N: Integer): Double;\nbegin\n  Result := N / 7;\nend;\n"
        "//@ global\nfunction Sgl(N: Integer): Single;\nbegin\n  Result := N / 3;\nend;\n";
    int ended = 0;
    script::SetSlotTreePartsEnabled(false);
    for (int n = 0; n < kPrograms; ++n) {
        const std::string function = maker.function();
        SCOPED_TRACE(function);
        const std::string module = functions + "//@ global\n" + function +
                                   "//@ global\nfunction Main: Variant;\nbegin\n  Result := F(" +
                                   std::to_string(1 + n % 5) + ");\nend;\n";
        const QString text = QString::fromStdString(module);
        const script::RunResult r = slottest::runBothWays(text);
        ended += r.outcome == script::Outcome::Done ? 1 : 0;
        TraCodeModule check;
        script::ReadCodeModuleText(check, text);
        check.CompileAll(true);
        TraProgram* f = check.FindGlobalProgram(QStringLiteral("F"));
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->SlotForm());
    }
    script::SetSlotTreePartsEnabled(true);
    EXPECT_GT(ended, kPrograms / 2);
}

}  // namespace
