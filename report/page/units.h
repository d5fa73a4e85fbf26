#pragma once

// Conversions between the lengths of a report. Every length is held as an integer in
// thousandths of a millimetre; users see it in the report's Units (a 4-byte float), drawing
// needs screen or printer pixels, and printer drivers give tenths of a millimetre. The
// constant is 0.03937 inches per millimetre (this decimal, at extended precision; not
// 1/25.4), "round" rounds halves to even and "truncate" cuts toward zero, so that a length
// typed, stored and shown again comes out the same everywhere. Results beyond the range of
// a 32-bit length are clamped to it.

#include "report/page/report_types.h"

#include <QStringList>

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <atomic>
#include <limits>

#include <vector>

namespace stream {
class Value;
}

namespace report {

/// The resolution of a printer, for the printer-pixel conversions; the printer class of the
/// output side implements it. Without one, printer pixels are screen pixels.
class PrinterResolution {
public:
    virtual ~PrinterResolution() = default;
    virtual int PixelsPerInchX() const = 0;
    virtual int PixelsPerInchY() const = 0;
};

/// The screen's logical pixels per inch (one value for both directions): the override when
/// one is set, else the primary screen's, else 96.
int ScreenPixelsPerInch();
/// Overrides the screen's pixels per inch; 0 removes the override.
void SetScreenPixelsPerInch(int pixelsPerInch);

/// Resolution selector of the conversions: it matters only for printer pixels.
inline constexpr int kHorizontal = 0;
inline constexpr int kVertical = 1;

/// A screen resolution with the factors of its two conversions, each the double nearest the
/// Extended steps' factor: mm-thousandths a pixel, 1000 / ppi / 0.03937, and pixels an
/// mm-thousandth, 0.03937 * ppi / 1000. One is made for each resolution that settles and kept
/// to the end of the process (a conversion may still hold one while another settles).
struct ScreenScale {
    int pixelsPerInch = 0;
    double thousandthsPerPixel = 0;
    double pixelsPerThousandth = 0;
};

namespace units_detail {
/// The scale of ScreenPixelsPerInch's settled answer; null while none is settled. Set with it,
/// under its lock, at each change of the override or of the screen's kept answer.
extern std::atomic<const ScreenScale*> g_settledScale;
}  // namespace units_detail

/// The scale of the resolution ScreenPixelsPerInch answers now, when that answer is settled
/// (null: none yet; the conversions then take ScreenPixelsPerInch's way, which settles it).
inline const ScreenScale* SettledScreenScale() {
    return units_detail::g_settledScale.load(std::memory_order_acquire);
}

/// rint(y) into aRounded when y decides it for the Extended steps y stands for: y is within
/// 2^-52 or so of their value relative to it (a product of a count and a factor, each the
/// double nearest its exact value, against three Extended roundings), so far less than 2^-16
/// apart below 2^31. Decided: |y| under 2147483000 and y nearer than 0.4999 to a whole
/// number, so the Extended value lies between the same two halves. Else false, and the caller
/// takes the Extended steps.
inline bool RoundedInDouble(double y, int& aRounded) {
    if (!(std::fabs(y) < 2147483000.0)) return false;  // also NaN
#if defined(__SSE2__)
    const int r = _mm_cvtsd_si32(_mm_set_sd(y));  // half to even, in the rounding mode rint uses
#else
    const int r = int(std::rint(y));
#endif
    if (!(std::fabs(y - double(r)) < 0.4999)) return false;
    aRounded = r;
    return true;
}

}  // namespace report

/// mm-thousandths to millimetres: ppFromMMThousandths for utMillimeters (a 32-bit count over
/// 1000 in double gives the same float as through an Extended: checked for every int). Taken
/// as a product by the double nearest 0.001, which rounds to the quotient's float for every
/// int (checked for each; the doubles differ for about one in seven): a multiplication in
/// place of a division at every read.
inline float ppMillimetresFromThousandths(int aValue) { return float(double(aValue) * 0.001); }
/// Millimetres to mm-thousandths: ppToMMThousandths for utMillimeters (a float times 1000 is
/// exact in a double, 24 bits and 10; rounded half to even, clamped to 32 bits).
inline int ppThousandthsFromMillimetres(float aValue) {
    const double d = double(aValue) * 1000;
    // (Within the 32-bit range the conversion instruction rounds as rint does, in the same
    // rounding mode, without rint's steps; a NaN and the rest take them.)
#if defined(__SSE2__)
    if (d > -2147483648.5 && d < 2147483647.5) return _mm_cvtsd_si32(_mm_set_sd(d));
#endif
    const double r = std::rint(d);
    if (!(r >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();  // also NaN
    if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}
/// A length in pixels given as a float (ppFromMMThousandths' answer) as a whole count toward
/// zero, held to the int range: a length past it (a long length at a high resolution, a
/// memo's Leading, which has no bound) reads as the range's end, never as a wrapped or
/// undefined count. Within the range it is int(aPixels).
inline int ppWholePixels(float aPixels) {
    if (aPixels >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (!(aPixels > -2147483648.0f)) return std::numeric_limits<int>::min();  // (also NaN)
    return static_cast<int>(aPixels);
}
/// The same for a length in pixels computed in double.
inline int ppWholePixels(double aPixels) {
    if (aPixels >= 2147483648.0) return std::numeric_limits<int>::max();
    if (!(aPixels > -2147483649.0)) return std::numeric_limits<int>::min();  // (also NaN)
    return static_cast<int>(aPixels);
}
/// mm-thousandths to aUnits.
float ppFromMMThousandths(int aValue, TppUnitType aUnits, int aResolution, const report::PrinterResolution* aPrinter);
/// aUnits to mm-thousandths.
int ppToMMThousandths(TppUnitType aUnits, int aResolution, const report::PrinterResolution* aPrinter, float aValue);
/// Whole screen pixels to mm-thousandths: ppToMMThousandths(utScreenPixels, .., float(aPixels))
/// (a printable's spLeft, spTop, spWidth and spHeight written), by the settled resolution's
/// factor: a product in place of two quotients, the same rounding.
inline int ppThousandthsFromScreenPixels(int aPixels) {
    if (const report::ScreenScale* scale = report::SettledScreenScale()) [[likely]] {
        int rounded = 0;
        if (report::RoundedInDouble(double(float(aPixels)) * scale->thousandthsPerPixel, rounded)) return rounded;
    }
    return ppToMMThousandths(TppUnitType::utScreenPixels, report::kHorizontal, nullptr, float(aPixels));
}
/// mm-thousandths to whole screen pixels: int(ppFromMMThousandths(aValue, utScreenPixels, ..))
/// (a printable's spLeft, spTop, spWidth and spHeight read), by the settled resolution's factor.
inline int ppScreenPixelsFromThousandths(int aValue) {
    if (const report::ScreenScale* scale = report::SettledScreenScale()) [[likely]] {
        int rounded = 0;
        if (report::RoundedInDouble(double(aValue) * scale->pixelsPerThousandth, rounded)) return int(float(rounded));
    }
    return ppWholePixels(ppFromMMThousandths(aValue, TppUnitType::utScreenPixels, report::kHorizontal, nullptr));
}
/// Screen pixels to aUnits (through mm-thousandths).
float ppFromScreenPixels(int aPixels, TppUnitType aUnits, int aResolution, const report::PrinterResolution* aPrinter);
/// aUnits to screen pixels (through mm-thousandths), truncated.
int ppToScreenPixels(TppUnitType aUnits, int aResolution, const report::PrinterResolution* aPrinter, float aValue);
/// Tenths of a millimetre to aUnits; inches go through whole screen pixels.
float ppFromTenthsMM(int aValue, TppUnitType aUnits, int aResolution, const report::PrinterResolution* aPrinter);
/// aUnits to tenths of a millimetre; inches go through whole screen pixels.
int ppToTenthsMM(TppUnitType aUnits, int aResolution, const report::PrinterResolution* aPrinter, float aValue);
/// Each item (mm-thousandths; not an integer counts as 0) becomes its value in aUnits,
/// written in general float format with 7 significant digits.
void ppConvertListFromMM(QStringList& aList, TppUnitType aUnits, int aResolution,
                         const report::PrinterResolution* aPrinter);
/// Each item (a float in aUnits; unreadable counts as 0) becomes its mm-thousandths.
void ppConvertListToMM(QStringList& aList, TppUnitType aUnits, int aResolution,
                       const report::PrinterResolution* aPrinter);
/// For screen and printer pixels only: aCount := 0, then each integer item of aTabStops
/// (mm-thousandths) is converted horizontally to pixels, truncated, and stored at
/// aPositions[aCount++]; other items are skipped. Other units change nothing.
void ppGetTabStopPixels(TppUnitType aUnits, const QStringList& aTabStops, std::vector<int>& aPositions,
                        const report::PrinterResolution* aPrinter, int& aCount);
/// A stored length: older templates stored lengths as floats, which are truncated.
int ppReadMMValue(const stream::Value& aValue);
