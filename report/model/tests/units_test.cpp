#include "report/page/units.h"
#include "report/page/length_bounds.h"
#include "testsupport/qt_printers.h"

#include "platform/stream/stream_error.h"
#include "platform/stream/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using U = TppUnitType;

struct Printer600x300 : report::PrinterResolution {
    int PixelsPerInchX() const override { return 600; }
    int PixelsPerInchY() const override { return 300; }
};

class Units : public ::testing::Test {
protected:
    void SetUp() override { report::SetScreenPixelsPerInch(96); }
    void TearDown() override { report::SetScreenPixelsPerInch(0); }
};

TEST_F(Units, conversions_keep_their_constants_and_rounding) {
    static const Printer600x300 printer;
    const auto* p = &printer;
    constexpr auto bad = static_cast<U>(7);
    static const struct {
        const char* what;
        std::function<double()> got;
        double expected;
    } cases[] = {
        // inches to mm-thousandths: 0.03937 inches per millimetre, not 1/25.4
        {"11 in", [] { return ppToMMThousandths(U::utInches, 0, nullptr, 11); }, 279401},
        {"8.5 in", [] { return ppToMMThousandths(U::utInches, 0, nullptr, 8.5f); }, 215900},
        {"1 in", [] { return ppToMMThousandths(U::utInches, 0, nullptr, 1); }, 25400},
        // mm-thousandths shown in inches, four decimals
        {"279400 as in", [] { return ppFromMMThousandths(279400, U::utInches, 0, nullptr); }, 11.0f},
        {"1000 as in", [] { return ppFromMMThousandths(1000, U::utInches, 0, nullptr); }, 0.0394f},
        // screen pixels at 96 per inch
        {"25400 as px", [] { return ppFromMMThousandths(25400, U::utScreenPixels, 0, nullptr); }, 96},
        {"1 px", [] { return ppToMMThousandths(U::utScreenPixels, 0, nullptr, 1); }, 265},
        {"10 px", [] { return ppToMMThousandths(U::utScreenPixels, 0, nullptr, 10); }, 2646},
        {"10 px back", [] { return ppFromScreenPixels(10, U::utMMThousandths, 0, nullptr); }, 2646},
        {"1 in to px", [] { return ppToScreenPixels(U::utInches, 0, nullptr, 1); }, 96},
        {"2646 to px", [] { return ppToScreenPixels(U::utMMThousandths, 0, nullptr, 2646); }, 10},
        // mm-thousandths truncate, millimetres round
        {"1234.9 thousandths", [] { return ppToMMThousandths(U::utMMThousandths, 0, nullptr, 1234.9f); }, 1234},
        {"-1234.9 thousandths", [] { return ppToMMThousandths(U::utMMThousandths, 0, nullptr, -1234.9f); }, -1234},
        {"1.2349 mm", [] { return ppToMMThousandths(U::utMillimeters, 0, nullptr, 1.2349f); }, 1235},
        {"1500 as mm", [] { return ppFromMMThousandths(1500, U::utMillimeters, 0, nullptr); }, 1.5f},
        // halves round to even
        {"2.5 tenths", [] { return ppToTenthsMM(U::utMMThousandths, 0, nullptr, 250); }, 2},
        {"3.5 tenths", [] { return ppToTenthsMM(U::utMMThousandths, 0, nullptr, 350); }, 4},
        // printer pixels: the selected direction of the printer, the screen without one
        {"1 in at 600 x", [p] { return ppFromMMThousandths(25400, U::utPrinterPixels, 0, p); }, 600},
        {"1 in at 300 y", [p] { return ppFromMMThousandths(25400, U::utPrinterPixels, 1, p); }, 300},
        {"600 px x", [p] { return ppToMMThousandths(U::utPrinterPixels, 0, p, 600); }, 25400},
        {"300 px y", [p] { return ppToMMThousandths(U::utPrinterPixels, 1, p, 300); }, 25400},
        {"no printer", [] { return ppFromMMThousandths(25400, U::utPrinterPixels, 0, nullptr); }, 96},
        {"no printer back", [] { return ppToMMThousandths(U::utPrinterPixels, 1, nullptr, 96); }, 25400},
        // tenths of a millimetre
        {"2794 tenths as mm", [] { return ppFromTenthsMM(2794, U::utMillimeters, 0, nullptr); }, 279},
        {"2795 tenths as mm", [] { return ppFromTenthsMM(2795, U::utMillimeters, 0, nullptr); }, 280},
        {"2794 tenths", [] { return ppFromTenthsMM(2794, U::utMMThousandths, 0, nullptr); }, 279400},
        {"2794 tenths as px", [] { return ppFromTenthsMM(2794, U::utScreenPixels, 0, nullptr); }, 1056},
        // inches from tenths go through whole screen pixels: 1056 px = 11.0 in
        {"2794 tenths as in", [] { return ppFromTenthsMM(2794, U::utInches, 0, nullptr); }, 11.0f},
        {"11 in as tenths", [] { return ppToTenthsMM(U::utInches, 0, nullptr, 11); }, 2794},
        {"27.94 mm as tenths", [] { return ppToTenthsMM(U::utMillimeters, 0, nullptr, 27.94f); }, 279},
        {"96 px as tenths", [] { return ppToTenthsMM(U::utScreenPixels, 0, nullptr, 96); }, 254},
        {"279401 as tenths", [] { return ppToTenthsMM(U::utMMThousandths, 0, nullptr, 279401); }, 2794},
        // a unit outside the type converts to 0 both ways
        {"bad from", [] { return ppFromMMThousandths(25400, bad, 0, nullptr); }, 0},
        {"bad to", [] { return ppToMMThousandths(bad, 0, nullptr, 1); }, 0},
        {"bad from tenths", [] { return ppFromTenthsMM(100, bad, 0, nullptr); }, 0},
        {"bad to tenths", [] { return ppToTenthsMM(bad, 0, nullptr, 1); }, 0},
        // lengths beyond 32 bits are clamped, not wrapped
        {"huge inches", [] { return ppToMMThousandths(U::utInches, 0, nullptr, 1e9f); }, std::numeric_limits<int>::max()},
        {"huge negative", [] { return ppToMMThousandths(U::utMMThousandths, 0, nullptr, -1e12f); },
         std::numeric_limits<int>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got(), c.expected);
    }
}

// Millimetres convert without the x87 unit; they must give what the Extended arithmetic of
// the other units gives (a quotient rounded once to a float, a product rounded half to even,
// clamped): lengths at float and rounding edges, the quotient's ties and a stride through every
// 32-bit count.
TEST_F(Units, millimetres_convert_as_extended_arithmetic_converts_them) {
    using Extended = long double;
    const auto extendedFrom = [](int v) { return float(Extended(v) / 1000); };
    const auto extendedTo = [](float v) {
        const Extended r = std::rint(Extended(v) * 1000);
        if (!(r >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
        if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
        return int(r);
    };
    std::vector<int> counts = {0, 1, -1, 500, 1500, 2500, -2500, 16777216, 16777217, 33554431, -33554433,
                               std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    for (long long v = std::numeric_limits<int>::min(); v <= std::numeric_limits<int>::max(); v += 4099)
        counts.push_back(int(v));
    // the quotient's float ties: multiples of 125 past 2^24 of them
    for (long long v = 125LL << 24; v <= std::numeric_limits<int>::max(); v += 125 * 89) {
        counts.push_back(int(v));
        counts.push_back(int(-v));
    }
    for (const int v : counts) {
        SCOPED_TRACE(v);
        const float mm = ppFromMMThousandths(v, U::utMillimeters, 0, nullptr);
        ASSERT_EQ(mm, extendedFrom(v));
        ASSERT_EQ(ppToMMThousandths(U::utMillimeters, 0, nullptr, mm), extendedTo(mm));
        // halves of a thousandth round to even, as the Extended rounding does
        const float half = float(v) / 1000 + 0.0005f;
        ASSERT_EQ(ppToMMThousandths(U::utMillimeters, 0, nullptr, half), extendedTo(half));
    }
    for (const float v : {0.0025f, 0.0035f, -0.0025f, 2147483.75f, 2147483.5f, -2147483.5f, -2147483.75f, -2147483.25f,
                          1073741.875f, -1073741.875f, 3e9f, -3e9f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(ppToMMThousandths(U::utMillimeters, 0, nullptr, v), extendedTo(v));
    }
}

/// An Extended value rounded to the nearest integer (ties to even) and held to the 32-bit range,
/// as the Extended steps store a length.
static int round32(long double v) {
    const long double r = std::rint(v);
    if (!(r >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return int(r);
}

// Inches, screen pixels and printer pixels go in double where the double decides the rounding
// and through Extended where a length lies at a tie: every answer is the Extended steps' own.
// Counts across the 32-bit range, the counts whose exact inches (thousandths times 0.3937) end
// in a half, whole and half pixels, quarters of inches and the floats near the ties of the
// way back, at three screen resolutions and a printer's two.
TEST_F(Units, inches_and_pixels_convert_as_extended_arithmetic_converts_them) {
    using Extended = long double;
    constexpr Extended c = 0.03937L;
    static const Printer600x300 printer;
    std::vector<int> counts = {0, 1, -1, 500, 1500, 2500, -2500, 25400, 279400, 16777216, 16777217,
                               std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    for (long long v = std::numeric_limits<int>::min(); v <= std::numeric_limits<int>::max(); v += 65537)
        counts.push_back(int(v));
    // 3937 v = 5000 (mod 10000): the exact inches end in a half ten-thousandth
    for (long long v = 5000; v <= std::numeric_limits<int>::max(); v += 10000 * 97) {
        counts.push_back(int(v));
        counts.push_back(int(-v));
    }
    // 3937 v ppi = 5000000 (mod 1000000), near: every count in a run for each resolution's ties
    for (int v = -30000; v <= 30000; ++v) counts.push_back(v);
    std::vector<float> lengths = {0.0f, 0.5f, -0.5f, 1.5f, 2.5f, 0.25f, 11.0f, 8.5f, 3e9f, -3e9f,
                                  std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (int k = -4000; k <= 4000; ++k) {
        lengths.push_back(float(k) / 4);
        lengths.push_back(float(k) / 2 + 0.5f);
        // the length whose thousandths lie at a half: (m + 1/2) thousandths in inches
        lengths.push_back(float((Extended(k) * 37 + 0.5L) / 1000 * c));
        lengths.push_back(std::nextafter(float((Extended(k) * 37 + 0.5L) / 1000 * c), 1e9f));
    }
    for (const int ppi : {96, 120, 144}) {
        report::SetScreenPixelsPerInch(ppi);
        for (const int v : counts) {
            SCOPED_TRACE(testing::Message() << v << " at " << ppi);
            const Extended inches = Extended(v) / 1000 * c;
            ASSERT_EQ(ppFromMMThousandths(v, U::utInches, 0, nullptr), float(Extended(round32(inches * 10000)) / 10000));
            ASSERT_EQ(ppFromMMThousandths(v, U::utScreenPixels, 0, nullptr), float(round32(inches * ppi)));
            ASSERT_EQ(ppFromMMThousandths(v, U::utPrinterPixels, report::kVertical, &printer),
                      float(round32(inches * 300)));
            ASSERT_EQ(ppFromMMThousandths(v, U::utPrinterPixels, report::kHorizontal, &printer),
                      float(round32(inches * 600)));
        }
        for (const float f : lengths) {
            SCOPED_TRACE(testing::Message() << f << " at " << ppi);
            ASSERT_EQ(ppToMMThousandths(U::utInches, 0, nullptr, f), round32(Extended(f) / c * 1000));
            ASSERT_EQ(ppToMMThousandths(U::utScreenPixels, 0, nullptr, f), round32(Extended(f) / ppi / c * 1000));
            ASSERT_EQ(ppToMMThousandths(U::utPrinterPixels, report::kHorizontal, &printer, f),
                      round32(Extended(f) / 600 / c * 1000));
        }
    }
}

// A printable's lengths in screen pixels (spLeft, spTop, spWidth, spHeight) convert by the
// settled resolution's factors: every whole pixel count within the bound of a stored length
// and a run past it, at the common screen resolutions and a few odd ones, written as the
// Extended steps write it, and each stored value it gives, and its neighbours, read back as
// they read it (through a float, truncated). Then counts across the whole 32-bit range.
TEST_F(Units, screen_pixels_convert_by_the_settled_factor_as_extended_arithmetic_converts_them) {
    using Extended = long double;
    constexpr Extended c = 0.03937L;
    std::vector<int> wide = {std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 16777216, 16777217,
                             -16777217, 33554431, 2147483000, -2147483000};
    for (long long v = std::numeric_limits<int>::min(); v <= std::numeric_limits<int>::max(); v += 1000003)
        wide.push_back(int(v));
    for (const int ppi : {96, 120, 144, 192, 72, 97, 133, 300, 1}) {
        report::SetScreenPixelsPerInch(ppi);
        ASSERT_NE(report::SettledScreenScale(), nullptr);
        ASSERT_EQ(report::SettledScreenScale()->pixelsPerInch, ppi);
        const auto written = [&](int pixels) { return round32(Extended(float(pixels)) / ppi / c * 1000); };
        const auto read = [&](int mm) { return int(float(round32(Extended(mm) / 1000 * c * ppi))); };
        // the pixels of the stored bound, and a thousand more
        const int most = int(Extended(report::kMaxStoredLength) / 1000 * c * ppi) + 1000;
        for (int pixels = -most; pixels <= most; ++pixels) {
            const int mm = ppThousandthsFromScreenPixels(pixels);
            if (mm != written(pixels)) FAIL() << pixels << " px at " << ppi << ": " << mm << ", not " << written(pixels);
            for (const int stored : {mm - 1, mm, mm + 1})
                if (ppScreenPixelsFromThousandths(stored) != read(stored))
                    FAIL() << stored << " read at " << ppi << ": " << ppScreenPixelsFromThousandths(stored) << ", not "
                           << read(stored);
        }
        for (const int v : wide) {
            SCOPED_TRACE(testing::Message() << v << " at " << ppi);
            ASSERT_EQ(ppThousandthsFromScreenPixels(v), written(v));
            if (std::fabs(Extended(v) / 1000 * c * ppi) < 2147483000) {  // (past it the float of a clamped count is no int)
                ASSERT_EQ(ppScreenPixelsFromThousandths(v), read(v));
            }
            // the general conversions take the same factors
            ASSERT_EQ(ppToMMThousandths(U::utScreenPixels, 0, nullptr, float(v)), written(v));
            ASSERT_EQ(ppFromMMThousandths(v, U::utScreenPixels, 0, nullptr), float(round32(Extended(v) / 1000 * c * ppi)));
        }
    }
}

TEST_F(Units, the_screen_resolution_decides_screen_pixels) {
    report::SetScreenPixelsPerInch(120);
    EXPECT_EQ(ppFromMMThousandths(25400, U::utScreenPixels, 0, nullptr), 120);
    EXPECT_EQ(ppFromMMThousandths(25400, U::utPrinterPixels, 0, nullptr), 120);
    EXPECT_EQ(ppToMMThousandths(U::utScreenPixels, 0, nullptr, 1), 212);
}

// The resolution of the moment at each conversion: an override set, changed and removed
// (the screen's own answer again, as before the override), and the screen's answer asked
// while the override stood.
TEST_F(Units, a_changed_screen_resolution_is_used_at_once) {
    report::SetScreenPixelsPerInch(0);
    const int screen = report::ScreenPixelsPerInch();
    ASSERT_GT(screen, 0);
    for (const int ppi : {144, 72, 0, 120, 0}) {
        SCOPED_TRACE(ppi);
        report::SetScreenPixelsPerInch(ppi);
        const int now = ppi > 0 ? ppi : screen;
        EXPECT_EQ(report::ScreenPixelsPerInch(), now);
        EXPECT_EQ(ppFromMMThousandths(25400, U::utScreenPixels, 0, nullptr), now);
        EXPECT_EQ(ppToMMThousandths(U::utScreenPixels, 0, nullptr, float(now)), 25400);
        // a printable's pixel lengths take the new resolution's factors
        EXPECT_EQ(ppScreenPixelsFromThousandths(25400), now);
        EXPECT_EQ(ppThousandthsFromScreenPixels(now), 25400);
    }
}

TEST_F(Units, lists_convert_item_by_item) {
    QStringList list = {"279400", "1000", "abc", "25400"};
    ppConvertListFromMM(list, U::utInches, 0, nullptr);
    EXPECT_EQ(list, QStringList({"11", "0.0394", "0", "1"}));
    ppConvertListToMM(list, U::utInches, 0, nullptr);
    EXPECT_EQ(list, QStringList({"279401", "1001", "0", "25400"}));
    QStringList mm = {"1500", "x"};
    ppConvertListFromMM(mm, U::utMillimeters, 0, nullptr);
    EXPECT_EQ(mm, QStringList({"1.5", "0"}));
}

TEST_F(Units, tab_stops_become_pixels_for_pixel_units_only) {
    std::vector<int> positions = {7};
    int count = -1;
    ppGetTabStopPixels(U::utInches, {"25400"}, positions, nullptr, count);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(positions, std::vector<int>({7}));
    ppGetTabStopPixels(U::utScreenPixels, {"25400", "x", "12700"}, positions, nullptr, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(positions, std::vector<int>({96, 48}));
    const Printer600x300 printer;
    ppGetTabStopPixels(U::utPrinterPixels, {"25400"}, positions, &printer, count);
    EXPECT_EQ(positions, std::vector<int>({600}));
}

TEST_F(Units, stored_lengths_of_older_templates_are_truncated_floats) {
    EXPECT_EQ(ppReadMMValue(stream::Value::Integer(279400)), 279400);
    EXPECT_EQ(ppReadMMValue(stream::Value::Extended(2794.99L)), 2794);
    EXPECT_EQ(ppReadMMValue(stream::Value::Single(-3.7f)), -3);
    // Past the bound of a stored length: a reading error (stored_lengths_test has the rest).
    EXPECT_THROW(ppReadMMValue(stream::Value::Extended(1e30L)), stream::StreamError);
}

}  // namespace

// A length in screen pixels past the int range (a long length at a very high resolution; a
// memo's Leading, which has no bound, read as spLeading or laid out) reads as the range's end
// with its sign, never as a wrapped count; within the range as before.
TEST_F(Units, a_pixel_length_past_the_int_range_reads_as_the_ends_of_the_range) {
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    static const struct {
        int ppi;
        int mm;
        int expected;
    } cases[] = {
        {96, 25400, 96},
        {96, most, int(float(round32((long double)most / 1000 * 0.03937L * 96)))},  // 8,1xx,xxx: within
        {96, -most, int(float(round32(-(long double)most / 1000 * 0.03937L * 96)))},
        {30000, most, most},
        {30000, -most, least},
        {30000, least, least},
        {30000, 1000000, int(float(round32(1000.0L * 0.03937L * 30000)))},
        {2000000, 30000000, most},
        {2000000, -30000000, least},
        {2000000, 27000, int(float(round32(27.0L * 0.03937L * 2000000)))},  // 2,125,746,000: within
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mm << " at " << c.ppi);
        report::SetScreenPixelsPerInch(c.ppi);
        EXPECT_EQ(ppScreenPixelsFromThousandths(c.mm), c.expected);
        EXPECT_EQ(ppWholePixels(ppFromMMThousandths(c.mm, U::utScreenPixels, report::kVertical, nullptr)), c.expected);
    }
    // The float and double forms at and around the range's ends.
    static const struct {
        double pixels;
        int expected;
    } ends[] = {
        {2147483647.0, most},     {2147483648.0, most},  {1e300, most},          {-2147483648.0, least},
        {-2147483649.0, least},   {-1e300, least},       {2147483520.0, 2147483520}, {-2147483520.0, -2147483520},
        {12.9, 12},               {-12.9, -12},          {std::nan(""), least},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.pixels);
        EXPECT_EQ(ppWholePixels(e.pixels), e.expected);
        if (std::isnan(e.pixels) || std::fabs(e.pixels) > 2147483520.0 || float(e.pixels) == float(e.expected)) {
            EXPECT_EQ(ppWholePixels(float(e.pixels)), e.expected);
        }
    }
}
