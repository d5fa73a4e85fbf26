// Random loops of the member table's shape, run on the node tree and in the slot form: both must
// end alike (value, kind, failure with its line and column). They hold the typed ways of the
// Integer results against the general operators: an Integer slot given an expression of
// Integer slots and constants under + - * div mod (its steps in one statement), Trunc and
// Round of a number member's read or of + - * over one (the member's number without a value),
// and a number member written from an operator of pure operands (`(I mod 40) * 1.00`).
//
// Grammar drawn (a fixed seed makes the same programs on every run):
//   a loop of 1 to 4 statements, run N times (N from 1 to 9), in a routine Main calls;
//   number member writes: OV.M := E, M one of a TppVariable's number members of each width
//     (AsInteger, AsDouble, AsSingle, AsExtended, AsCurrency, Left (Single)), E an operator of
//     the loop variable and constants (`(I mod 40) * 1.25`, `I * 1.0E300`, `I - 0.5`);
//   Trunc or Round of: the member, the member under + - * with a constant (either side), the
//     member under an operator with another member, or with the loop variable, then mod or div
//     an Integer constant or a variable (0 among the values: Division by zero), into C;
//   `if C < 0 then C := C + 1024`;
//   T := a tree of 1 to 4 levels of + - * div mod over the Integer variables T, C, I, A, B
//     and constants (0, 1, -1, 31, 1024, 1000003, 46341, MaxInt, MinInt), which leaves 32
//     bits (the Extended the tree gives, then its write into T), divides by 0, and nests
//     deeper than the steps' registers now and then.
// Left out: members of report objects found by name and the other reaches (the plain module
//   has no report; the member path is the same chain, held by the member generators);
//   unary minus and the quotient / in the Integer trees (not made into steps); Char, String,
//   Boolean and date members (their own generators); the other units (the conversion is the
//   model's, the same both ways).

#include "report/script/tests/random_text.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

const char* const kIntegerOperators[] = {" + ", " - ", " * ", " div ", " mod "};
const char* const kNumberOperators[] = {" + ", " - ", " * "};
const char* const kIntegerValues[] = {"0", "1", "-1", "31", "1024", "1000003", "46341", "2147483647", "(-2147483647 - 1)"};
const char* const kIntegerVariables[] = {"T", "C", "I", "A", "B"};
const char* const kNumberMembers[] = {"AsInteger", "AsDouble", "AsSingle", "AsExtended", "AsCurrency", "Left"};
const char* const kNumberConstants[] = {"1.00", "1.25", "0.5", "4", "3", "1.0E300", "0.1", "1024"};

class ShapeMaker : scripttest::RandomText {
public:
    explicit ShapeMaker(unsigned aSeed) : RandomText(aSeed) {}

    std::string module() {
        std::string text = "//@ global\nfunction F(N: Integer): String;\nvar\n  I, T, C, A, B: Integer;\n"
                           "  OV, OW: TppVariable;\nbegin\n  OV := TppVariable.Create(nil);\n"
                           "  OW := TppVariable.Create(nil);\n  OW.AsDouble := 2.5;\n  T := 7;\n  C := 0;\n";
        text += std::string("  A := ") + pick(kIntegerValues) + ";\n  B := " + pick(kIntegerValues) + ";\n";
        text += "  for I := 1 to N do\n  begin\n";
        const int statements = 1 + below(4);
        for (int s = 0; s < statements; ++s)
            text += "    " + statement() + "\n";
        text += "  end;\n  Result := IntToStr(T) + ' ' + IntToStr(C) + ' ' + FloatToStr(OV.AsDouble);\nend;\n"
                "//@ global\nfunction Main: String;\nbegin\n  Result := F(" +
                std::to_string(1 + below(9)) + ");\nend;\n";
        return text;
    }

private:
    std::string member() { return std::string("OV.") + pick(kNumberMembers); }
    std::string integerTree(int aDepth) {
        if (aDepth == 0 || below(4) == 0)
            return below(2) ? pick(kIntegerVariables) : pick(kIntegerValues);
        return "(" + integerTree(aDepth - 1) + pick(kIntegerOperators) + integerTree(aDepth - 1) + ")";
    }
    std::string truncArgument() {
        switch (below(5)) {
        case 0:
            return member();
        case 1:
            return member() + pick(kNumberOperators) + pick(kNumberConstants);
        case 2:
            return std::string(pick(kNumberConstants)) + pick(kNumberOperators) + member();
        case 3:
            return member() + pick(kNumberOperators) + "OW.AsDouble";
        default:
            // (an argument does not start with a parenthesis in this language)
            return member() + pick(kNumberOperators) + "I" + pick(kNumberOperators) + pick(kNumberConstants);
        }
    }
    std::string statement() {
        switch (below(4)) {
        case 0: {
            const std::string target = member();
            if (target == "OV.AsInteger")
                return target + " := (I mod 40) * " + std::to_string(1 + below(5)) + ";";
            return target + " := (I mod 40)" + pick(kNumberOperators) + pick(kNumberConstants) + ";";
        }
        case 1:
            return std::string("C := ") + (below(2) ? "Trunc(" : "Round(") + truncArgument() + ")" +
                   (below(2) ? " mod " : " div ") + (below(3) ? "1024" : below(2) ? "A" : "B") + ";";
        case 2:
            return "if C < 0 then C := C + 1024;";
        default:
            return "T := " + integerTree(1 + below(4)) + ";";
        }
    }
};

TEST(IntegerShapesGenerator, loops_of_the_member_tables_shape_end_alike_both_ways) {
    ShapeMaker maker(20261217u);
    int failures = 0;
    for (int n = 0; n < 400; ++n) {
        const std::string text = maker.module();
        SCOPED_TRACE(text);
        const script::RunResult tree = slottest::runBothWays(QString::fromStdString(text));
        if (tree.outcome != script::Outcome::Done)
            ++failures;
        if (::testing::Test::HasFailure())
            break;  // (the first program that differs is the one to read)
    }
    // (The draws reach the failures too: a division by zero, a Range check error, an overflow.)
    EXPECT_GT(failures, 10);
    EXPECT_LT(failures, 390);
}

}  // namespace
