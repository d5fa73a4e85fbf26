// Generated programs over number variables of every width (Integer, Extended, Double, Single,
// Currency, and the five mixed), run on the node tree and in the slot form: both must end
// alike (value, kind, failure with its place). The value is an Extended shown with 18
// significant digits, so a Double or Single that differs in its last bit differs in the text.
// A fixed seed makes the same programs on every run.

#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

const char* const kTypes[] = {"Integer", "Extended", "Double", "Single", "Currency"};
const char* const kLiterals[] = {"0.5", "1.25", "3", "7", "0.1", "2.75", "100", "0.0125", "1000.0", "0.999", "12345.6789"};
const char* const kWholeLiterals[] = {"3", "7", "100", "12345", "2", "46341"};
const char* const kVariables[] = {"A", "B", "C", "I"};
const char* const kRelations[] = {"<", ">", "=", "<>", "<=", ">="};

class ProgramMaker {
public:
    explicit ProgramMaker(unsigned aSeed) : m_random(aSeed) {}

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
    int below(int aCount) { return int(m_random() % unsigned(aCount)); }
    template <size_t N>
    const char* pick(const char* const (&aFrom)[N]) {
        return aFrom[below(int(N))];
    }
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

    std::mt19937 m_random;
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

}  // namespace
