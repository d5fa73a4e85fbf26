// Number expressions of report members computed in double where every step is exact
// (slot_chain_steps.h, ExactDoubleStep and ExactNumE): random trees of + - * over values a double
// holds, each step taken in double with its exactness told, held against the same steps in
// Extended (the operators' own arithmetic). Wherever every step is exact, the double is the
// Extended's number, bit for bit (the sign of a zero too), so a Single or Double member or slot
// written from it, a comparison or a truncation of it, is the same.
//
// Grammar drawn: trees of 1 to 4 levels (an operand a value or a tree one level less), each
// operator +, - or *; values: quarters and eighths below 2^21 (a report's lengths), small and
// large Integers, any 32-bit Integer, floats of any bit pattern (subnormals, the largest,
// infinities and NaN among them), floats near 1 and near the largest, doubles of any bit
// pattern, doubles a float does not hold, signed zeros. Left out: constants a double does not
// hold and Extended slots beyond a double (ExactNumE never takes them exactly: it computes
// those in Extended), division and the other operators (not made so).
//
// A fixed seed makes the same trees on every run: 200,000 in CI, 20,000,000 under
// DOSSARA_LONG_LOOPS.

#include "report/script/slot_chain_steps.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

using script::slot::ExactDoubleStep;

struct Drawn {
    double exactValue = 0;   ///< the steps in double
    long double extended = 0;  ///< the steps in Extended
    bool exact = true;
};

class Trees {
public:
    explicit Trees(std::uint64_t aSeed) : m_random(aSeed) {}

    double value() {
        switch (pick(10)) {
        case 0: return double(pick(1 << 23)) / 4;  // quarters below 2^21
        case 1: return double(pick(1 << 24)) / 8 - double(1 << 20);
        case 2: return double(int(pick(2001)) - 1000);
        case 3: return double(std::int32_t(m_random()));
        case 4: return double(std::bit_cast<float>(std::uint32_t(m_random())));
        case 5: return double(std::nextafter(1.0f, pick(2) ? 2.0f : 0.0f) * float(pick(7) + 1));
        case 6: return double(std::numeric_limits<float>::max()) * (pick(2) ? 1 : -1) / double(1 << pick(4));
        case 7: return std::bit_cast<double>(std::uint64_t(m_random()));
        case 8: return 0.1 * double(int(pick(200)) - 100);
        default: return pick(2) ? 0.0 : -0.0;
        }
    }

    /// An operand: a value, or a tree of at most aLevels levels.
    Drawn operand(int aLevels) {
        if (aLevels == 0 || pick(4) == 0) {
            const double v = value();
            return {v, static_cast<long double>(v), true};
        }
        return tree(aLevels);
    }
    /// An operator over two operands of at most aLevels - 1 levels.
    Drawn tree(int aLevels) {
        const Drawn l = operand(aLevels - 1);
        const Drawn r = operand(aLevels - 1);
        static const TraTokenType kOps[] = {TraTokenType::ttPlus, TraTokenType::ttMinus, TraTokenType::ttStar};
        const TraTokenType op = kOps[pick(3)];
        Drawn d;
        d.exact = ExactDoubleStep(op, l.exactValue, r.exactValue, d.exactValue) && l.exact && r.exact;
        d.extended = op == TraTokenType::ttPlus    ? l.extended + r.extended
                     : op == TraTokenType::ttMinus ? l.extended - r.extended
                                                   : l.extended * r.extended;
        return d;
    }

    unsigned pick(unsigned aBelow) { return unsigned(m_random() % aBelow); }

private:
    std::mt19937_64 m_random;
};

bool sameBits(long double a, long double b) {
    if (std::isnan(a) || std::isnan(b))
        return false;
    return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace

TEST(ExactNumbers, steps_exact_in_double_give_the_extended_number_bit_for_bit) {
    const bool longLoops = !qEnvironmentVariableIsEmpty("DOSSARA_LONG_LOOPS");
    const long trees = longLoops ? 20'000'000 : 200'000;
    Trees draw(20261216);
    long exactOnes = 0;
    for (long i = 0; i < trees; ++i) {
        const Drawn d = draw.tree(1 + int(draw.pick(4)));
        if (!d.exact)
            continue;
        ++exactOnes;
        ASSERT_TRUE(sameBits(static_cast<long double>(d.exactValue), d.extended))
            << "tree " << i << ": double " << d.exactValue << ", Extended " << double(d.extended);
        // (What the value becomes where it goes: a Single's float, a Double, a truncation.)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(d.exactValue)),
                  std::bit_cast<std::uint32_t>(static_cast<float>(d.extended)));
    }
    // (The trees must reach both ways: a fifth of them exact, the rest not.)
    EXPECT_GT(exactOnes, trees / 10);
    EXPECT_LT(exactOnes, trees - trees / 20);
}

TEST(ExactNumbers, a_step_is_exact_only_where_the_double_is_the_exact_value) {
    struct Case {
        TraTokenType op;
        double a, b;
        bool exact;
    };
    const double fmax = std::numeric_limits<float>::max();
    const Case cases[] = {
        {TraTokenType::ttPlus, 1.25, 0.25, true},
        {TraTokenType::ttMinus, 100.25, 0.5, true},
        {TraTokenType::ttPlus, 1.0, std::ldexp(1.0, -60), false},     // lost below a double's last bit
        {TraTokenType::ttMinus, std::ldexp(1.0, 80), 1.0, false},
        {TraTokenType::ttStar, 0.1, 3.0, false},                      // 0.1 is no float
        {TraTokenType::ttStar, 16777217.0, 3.0, false},               // nor 2^24 + 1
        {TraTokenType::ttStar, 16777216.0, 0.75, true},
        {TraTokenType::ttStar, fmax, fmax, true},                     // 2^256: a double holds it
        {TraTokenType::ttPlus, std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), false},
        {TraTokenType::ttPlus, std::numeric_limits<double>::infinity(), 1.0, false},
        {TraTokenType::ttStar, std::numeric_limits<double>::quiet_NaN(), 1.0, false},
        {TraTokenType::ttMinus, -0.0, 0.0, true},
    };
    for (const Case& c : cases) {
        double out = 0;
        EXPECT_EQ(ExactDoubleStep(c.op, c.a, c.b, out), c.exact) << c.a << " " << int(c.op) << " " << c.b;
    }
}
