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
// A second generator (LoopsAndBranchesGenerator) holds the loop's own statements: for loops
// counting up and down in an Integer variable (bounds from constants and variables, near
// MaxInt and MinInt, none to run, the control read after the loop, nested; bodies of no
// statement, of one to four, each called in a row, and of five or six), ifs comparing an
// Integer variable with a constant, with another variable, or an Integer member with a
// constant, or an Integer variable's remainder by a constant with a constant, by each relation
// (then and else branches of no statement, of one and of two, else-ifs), and an Integer variable given an Integer member's read
// under + - * div mod of a constant or a variable (0 among the divisors, MaxInt and MinInt among
// the constants), every Integer member of TppVariable its adapter
// lists, and the writable ones written from the loop variable; and an Integer variable given a
// line of two or three + - * div mod, each over an Integer variable or a constant (0, MaxInt
// and MinInt among them: a divisor of 0, a result leaving 32 bits at any operator).
// Left out: a loop's control written in its body and bounds far apart (the generator's loops
//   stay short); members of report objects found by name and the other reaches (the plain module
//   has no report; the member path is the same chain, held by the member generators);
//   unary minus and the quotient / in the Integer trees (not made into steps); Char, String,
//   Boolean members (their own generators) and date members (the third generator below, of
//   a date member's day number under Trunc, Round and the one-number routines); the other units (the conversion is the
//   model's, the same both ways).

#include "report/model/report_adapters.h"
#include "report/model/script_adapter.h"
#include "report/model/variable.h"
#include "report/script/tests/random_text.h"
#include "report/script/tests/slot_form_runner.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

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

/// Runs aPrograms programs of aMaker both ways (each must end alike: runBothWays checks) and
/// counts those that end in a failure; stops at the first that differs.
template <class Maker>
int runEachBothWays(Maker& aMaker, int aPrograms) {
    int failures = 0;
    for (int n = 0; n < aPrograms; ++n) {
        const std::string text = aMaker.module();
        SCOPED_TRACE(text);
        const script::RunResult tree = slottest::runBothWays(QString::fromStdString(text));
        if (tree.outcome != script::Outcome::Done)
            ++failures;
        if (::testing::Test::HasFailure())
            break;  // (the first program that differs is the one to read)
    }
    return failures;
}

TEST(IntegerShapesGenerator, loops_of_the_member_tables_shape_end_alike_both_ways) {
    ShapeMaker maker(20261217u);
    const int failures = runEachBothWays(maker, 400);
    // (The draws reach the failures too: a division by zero, a Range check error, an overflow.)
    EXPECT_GT(failures, 10);
    EXPECT_LT(failures, 390);
}

/// The members of a report variable of the given data types as its adapter lists them (the
/// readable ones and those it writes), in the order listed.
void membersOfVariable(std::initializer_list<TraDataType> aTypes, std::vector<std::string>& aRead,
                       std::vector<std::string>& aWritten) {
    report::RegisterReportAdapters();  // (as a script's first compile does: the test may run alone)
    const TClass cls = &TppVariable::staticMetaObject;
    const TraRTTI* adapter = raGetRTTI(cls);
    ASSERT_NE(adapter, nullptr);
    TraPropList list;
    adapter->GetPropList(cls, list);
    for (const QString& name : list.Names()) {
        TraPropRec rec;
        if (!adapter->GetPropRec(cls, name, rec) || rec.EventID >= 0 || rec.IsArray || rec.IsConstructor || rec.Params ||
            std::find(aTypes.begin(), aTypes.end(), rec.DataType) == aTypes.end())
            continue;
        aRead.push_back(name.toStdString());
        if (!rec.ReadOnly)
            aWritten.push_back(name.toStdString());
    }
}

const char* const kRelations[] = {" = ", " <> ", " < ", " > ", " <= ", " >= "};
// (A remainder's divisors: small ones, as a handler's every other record takes, and the edges.)
const char* const kDivisors[] = {"2", "3", "7", "1", "0", "-1", "1024", "2147483647", "(-2147483647 - 1)"};
// (A bound starts with a name or a number in this language: negative ones as 0 - N.)
const char* const kBounds[] = {"0", "1", "3", "0 - 2", "A", "B", "N", "2147483646", "2147483647", "0 - 2147483647 - 1",
                               "0 - 2147483647"};

class LoopMaker : scripttest::RandomText {
public:
    LoopMaker(unsigned aSeed, std::vector<std::string> aRead, std::vector<std::string> aWritten)
        : RandomText(aSeed), m_read(std::move(aRead)), m_written(std::move(aWritten)) {}

    std::string module() {
        std::string text = "//@ global\nfunction F(N: Integer): String;\nvar\n  I, J, T, C, A, B: Integer;\n"
                           "  OV: TppVariable;\nbegin\n  OV := TppVariable.Create(nil);\n  T := 7;\n  C := 0;\n";
        text += std::string("  A := ") + pick(kIntegerValues) + ";\n  B := " + pick(kIntegerValues) + ";\n";
        text += loop("I", 0);
        text += "  Result := IntToStr(T) + ' ' + IntToStr(C) + ' ' + IntToStr(I) + ' ' + IntToStr(J);\nend;\n"
                "//@ global\nfunction Main: String;\nbegin\n  Result := F(" +
                std::to_string(below(5)) + ");\nend;\n";
        return text;
    }

private:
    /// A loop over aControl: bounds near each other (a few passes) or drawn apart.
    std::string loop(const std::string& aControl, int aDepth) {
        const bool down = below(3) == 0;
        // (A few passes, or none: the last bound a few steps from the first either way.)
        const std::string first = pick(kBounds);
        const bool none = below(4) == 0;
        std::string last = first + ((down != none) ? " - " : " + ") + std::to_string(none ? 1 + below(3) : below(4));
        if (first == "2147483647" || first == "0 - 2147483647 - 1")
            last = first;  // (a bound past 32 bits is a Range check error, not the loop's end)
        std::string text = "  for " + aControl + " := " + first + (down ? " downto " : " to ") + last + " do\n  begin\n";
        // (Mostly one to four statements; now and then none, five or six.)
        const int statements = below(6) ? 1 + below(4) : below(3) ? 5 + below(2) : 0;
        for (int s = 0; s < statements; ++s)
            text += "    " + statement(aDepth) + "\n";
        text += "  end;\n";
        return text;
    }
    std::string relation() {
        return std::string(below(2) ? "C" : "T") + pick(kRelations) + pick(kIntegerValues);
    }
    /// An if's condition: an Integer variable and a constant, two variables, a member and a
    /// constant, or a variable's remainder by a constant and a constant (`I mod 2 = 0`), by each
    /// relation.
    std::string condition() {
        switch (below(5)) {
        case 0:
            return std::string(below(2) ? "C" : "T") + pick(kRelations) + pick(kIntegerVariables);
        case 1:
            return "OV." + std::string(pick(m_read)) + pick(kRelations) + pick(kIntegerValues);
        case 2:
            // (Mostly against a small remainder, as a handler compares it.)
            return std::string(pick(kIntegerVariables)) + " mod " + pick(kDivisors) + pick(kRelations) +
                   (below(3) ? std::to_string(below(3)) : std::string(pick(kIntegerValues)));
        default:
            return relation();
        }
    }
    /// A branch of an if: no statement, one or two.
    std::string branch() {
        switch (below(4)) {
        case 0:
            return "begin end";
        case 1:
            return "begin C := C - 1; T := T + C end";
        default:
            return below(2) ? "C := C + 7" : "T := T - 5";
        }
    }
    std::string statement(int aDepth) {
        switch (below(9)) {
        case 8:
            return "if " + condition() + " then " + branch() + (below(3) ? " else " + branch() : std::string()) + ";";
        case 0:
            if (aDepth == 0)
                return loop("J", 1);
            return "T := T + J;";
        case 1:
            return "if " + relation() + " then C := C + 1024;";
        case 2:
            return "if " + relation() + " then C := C - 3 else T := T mod 1000 + C;";
        case 3:
            return "if " + relation() + " then C := 1 else if " + relation() + " then C := 2 else C := C + 1;";
        case 4:
            if (!m_written.empty() && below(2))
                return "OV." + std::string(pick(m_written)) + " := I mod " + std::to_string(1 + below(50)) + " + " +
                       std::to_string(below(9)) + ";";
            [[fallthrough]];
        case 5:
            return "C := OV." + std::string(pick(m_read)) + pick(kIntegerOperators) +
                   (below(3) ? pick(kIntegerValues) : below(2) ? "A" : "B") + ";";
        case 6:
            return line();
        default:
            return "T := (T * 31 + C) mod 1000003;";
        }
    }
    /// An Integer variable given a line of two or three operators, each over an Integer
    /// variable or a constant (`T := ((C * 31) + I) mod A`).
    std::string line() {
        const auto operand = [&] { return std::string(below(2) ? pick(kIntegerVariables) : pick(kIntegerValues)); };
        std::string text = operand();
        const int operators = 2 + below(2);
        for (int i = 0; i < operators; ++i)
            text = "(" + text + pick(kIntegerOperators) + operand() + ")";
        return std::string(below(2) ? "T" : "C") + " := " + text + ";";
    }
    const char* pick(const std::vector<std::string>& aFrom) { return aFrom[size_t(below(int(aFrom.size())))].c_str(); }
    using RandomText::pick;
    std::vector<std::string> m_read, m_written;
};

TEST(LoopsAndBranchesGenerator, integer_loops_ifs_and_member_reads_end_alike_both_ways) {
    std::vector<std::string> read, written;
    membersOfVariable({TraDataType::daInteger}, read, written);
    ASSERT_FALSE(read.empty());
    LoopMaker maker(20261218u, read, written);
    const int failures = runEachBothWays(maker, 300);
    // (The draws reach the failures too: a division by zero, a Range check error.)
    EXPECT_GT(failures, 5);
    EXPECT_LT(failures, 290);
}

// Date members taken as numbers: Trunc and Round of a date member's day number, of Frac,
// Int and Sqrt of it, and of those under + - * with a constant, the loop variable or another
// date member's (the day number read without a value, the routine's number given on), into
// C under mod or div; the members written from numbers (`(I mod 40) * 1.25 + 36000`, past an
// Integer's range with 1.0E300: Trunc's Range check error) and from a date shifted by days.
// Grammar drawn (a fixed seed): every date member of TppVariable its adapter lists (AsDate,
// AsDateTime, AsTime ...), reached through a variable holding the object, a cast of a TObject
// holding it and a cast of a string list's object; the rest as the first generator.
// Left out: the report's PrintDateTime and date members of other classes (the member
// generators reach them, Trunc and Frac under the same ways); a variable's date member read
// while its data type is no date (it gives the clock: the values are written before the loop).

const char* const kDateRoots[] = {"OV", "TppVariable(O)", "TppVariable(L.Objects[0])"};
const char* const kDateRoutines[] = {"Frac", "Int", "Sqrt"};

class DateFoldMaker : scripttest::RandomText {
public:
    DateFoldMaker(unsigned aSeed, std::vector<std::string> aRead, std::vector<std::string> aWritten)
        : RandomText(aSeed), m_read(std::move(aRead)), m_written(std::move(aWritten)) {}

    std::string module() {
        std::string text = "//@ global\nfunction F(N: Integer): String;\nvar\n  I, T, C, A, B: Integer;\n"
                           "  OV, OW: TppVariable;\n  O: TObject;\n  L: TStringList;\nbegin\n"
                           "  OV := TppVariable.Create(nil);\n  OW := TppVariable.Create(nil);\n"
                           "  OV.AsDateTime := EncodeDate(2024, 2, 28) + 0.75;\n  OW.AsDateTime := EncodeDate(1999, 12, 31) + 0.125;\n"
                           "  O := OV;\n  L := TStringList.Create;\n  L.AddObject('x', OV);\n  T := 7;\n  C := 0;\n";
        text += std::string("  A := ") + pick(kIntegerValues) + ";\n  B := " + pick(kIntegerValues) + ";\n";
        text += "  for I := 1 to N do\n  begin\n";
        const int statements = 1 + below(4);
        for (int s = 0; s < statements; ++s)
            text += "    " + statement() + "\n";
        text += "  end;\n  L.Free;\n  Result := IntToStr(T) + ' ' + IntToStr(C) + ' ' + FloatToStr(OV.AsDateTime);\nend;\n"
                "//@ global\nfunction Main: String;\nbegin\n  Result := F(" +
                std::to_string(1 + below(9)) + ");\nend;\n";
        return text;
    }

private:
    std::string member() { return std::string(pick(kDateRoots)) + "." + pick(m_read); }
    std::string number() {
        switch (below(4)) {
        case 0:
            return member();
        case 1:
            return std::string(pick(kDateRoutines)) + "(" + member() + ")";
        default:
            return std::string("Frac(") + member() + ")";
        }
    }
    std::string truncArgument() {
        switch (below(6)) {
        case 0:
            return member();
        case 1:
            return number();
        case 2:
            return number() + pick(kNumberOperators) + pick(kNumberConstants);
        case 3:
            return std::string(pick(kNumberConstants)) + pick(kNumberOperators) + number();
        case 4:
            return number() + pick(kNumberOperators) + "Frac(OW." + pick(m_read) + ")";
        default:
            return number() + pick(kNumberOperators) + "I" + pick(kNumberOperators) + pick(kNumberConstants);
        }
    }
    std::string statement() {
        switch (below(4)) {
        case 0: {
            const std::string target = std::string(pick(kDateRoots)) + "." + pick(m_written);
            switch (below(3)) {
            case 0:
                return target + " := (I mod 40) * " + pick(kNumberConstants) + " + 36000;";
            case 1:
                return target + " := " + member() + " + I;";
            default:
                return target + " := OW.AsDateTime - I * 0.25;";
            }
        }
        case 1:
            return std::string("C := ") + (below(2) ? "Trunc(" : "Round(") + truncArgument() + ")" +
                   (below(2) ? " mod " : " div ") + (below(3) ? "1024" : below(2) ? "A" : "B") + ";";
        case 2:
            return "if C < 0 then C := C + 1024;";
        default:
            return "T := (T * 31 + C) mod 1000003;";
        }
    }
    const char* pick(const std::vector<std::string>& aFrom) { return aFrom[size_t(below(int(aFrom.size())))].c_str(); }
    using RandomText::pick;
    std::vector<std::string> m_read, m_written;
};

TEST(IntegerShapesGenerator, date_members_under_trunc_round_and_number_routines_end_alike_both_ways) {
    std::vector<std::string> read, written;
    membersOfVariable({TraDataType::daDateTime, TraDataType::daDate, TraDataType::daTime}, read, written);
    ASSERT_FALSE(read.empty());
    ASSERT_FALSE(written.empty());
    DateFoldMaker maker(20261219u, read, written);
    const int failures = runEachBothWays(maker, 300);
    // (The draws reach the failures too: a division by zero, a Range check error.)
    EXPECT_GT(failures, 5);
    EXPECT_LT(failures, 290);
}

}  // namespace

// An Integer variable's remainder by a constant compared with a constant (`if I mod 2 = 0`,
// one step in the slot form): every divisor of kDivisors, every relation, remainders -2 to 2
// and the edges, over loop values from -9 to 9 and at MaxInt and MinInt, in an if and as a
// Boolean's value, both ways alike (a divisor of 0 failing as the operator fails).
TEST(LoopsAndBranchesGenerator, remainders_compared_with_constants_end_alike_both_ways) {
    const char* const constants[] = {"-2", "-1", "0", "1", "2", "2147483647"};
    int programs = 0;
    for (const char* divisor : kDivisors) {
        std::string text = "//@ global\nfunction F(N: Integer): String;\nvar\n  I, T, K: Integer;\n  B: Boolean;\nbegin\n"
                           "  T := 0;\n  for K := 0 - 9 to 11 do\n  begin\n"
                           "    if K = 10 then I := 2147483647 else if K = 11 then I := 0 - 2147483647 - 1 else I := K;\n";
        int weight = 1;
        for (const char* relation : kRelations)
            for (const char* constant : constants) {
                text += std::string("    if I mod ") + divisor + relation + constant + " then T := (T * 3 + " +
                        std::to_string(weight++ % 7) + ") mod 1000003;\n";
                text += std::string("    B := I mod ") + divisor + relation + constant + ";\n    if B then T := T + 1;\n";
            }
        text += "  end;\n  Result := IntToStr(T);\nend;\n//@ global\nfunction Main: String;\nbegin\n  Result := F(1);\nend;\n";
        SCOPED_TRACE(text);
        slottest::runBothWays(QString::fromStdString(text));
        ++programs;
    }
    EXPECT_EQ(programs, int(std::size(kDivisors)));
}
