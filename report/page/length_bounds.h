#pragma once

#include "platform/stream/stream_error.h"
#include "platform/stream/value.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace report {

/// The most a stored length (a position or a size in thousandths of a millimetre: a
/// printable's mmLeft, mmTop, mmWidth and mmHeight, a band's height and offsets, the page's
/// size and margins, column widths and positions, thresholds) may be either way: 100 metres,
/// far past any paper a report prints on. Bounded so that what adds a few of them (a left
/// and a width, a band's top and height, a page less its margins) stays within an int.
inline constexpr int kMaxStoredLength = 100'000'000;

/// The most a pen may be wide either way, in screen pixels (a shape's and a line's pen, a
/// region's frame): 100,000, some 26 metres at 96 pixels per inch.
inline constexpr int kMaxPenWidth = 100'000;

/// The largest font size either way, in points: 10,000 (letters 3.5 metres high). Bounded so
/// that a size in the pixels of any device, or of the text layout's 7,200 units per inch,
/// stays within an int.
inline constexpr int kMaxFontSize = 10'000;

/// `v` rounded to the nearest whole number within -`bound` .. `bound` (NaN: 0).
inline int RoundWithin(double v, int bound) {
    if (std::isnan(v)) return 0;
    return int(std::clamp(std::nearbyint(v), -double(bound), double(bound)));
}

/// A length written by a script or a dialog, kept within the bound (as counts are kept by
/// their setters): a value past it becomes the bound.
constexpr int BoundedLength(int v) {
    return std::clamp(v, -kMaxStoredLength, kMaxStoredLength);
}

/// A length read from a template: an integer, or a float of older versions, truncated
/// (`rounded`: rounded). A value past the bound is a reading error (the property keeps its
/// value), in the form a bounded count's is.
inline int ReadBoundedLength(const stream::Value& aValue, bool rounded = false) {
    const bool isFloat = aValue.IsFloat();
    const long double f = isFloat ? aValue.AsExtended() : 0;
    const long double whole = rounded ? (long double)std::nearbyint(double(f)) : std::trunc(f);
    const bool within = isFloat ? (whole >= -kMaxStoredLength && whole <= kMaxStoredLength)
                                : (aValue.AsInteger() >= -kMaxStoredLength && aValue.AsInteger() <= kMaxStoredLength);
    if (!within)
        throw stream::StreamError(stream::StreamErrorKind::WrongValueKind,
                                  QStringLiteral("Invalid property value: %1 is out of range (%2 to %3)")
                                      .arg(isFloat ? QString::number(double(f), 'g', 17) : QString::number(aValue.AsInteger()))
                                      .arg(-kMaxStoredLength)
                                      .arg(kMaxStoredLength));
    return isFloat ? int(whole) : int(aValue.AsInteger());
}

}  // namespace report
