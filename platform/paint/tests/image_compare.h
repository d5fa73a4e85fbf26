#pragma once

// Comparing a picture with another player's picture of the same file.

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace paint::testing {

/// The share of pixels of `a` that have no pixel of a like colour within one pixel in `b`.
/// With `blends`, a pixel also matches a mix of two such pixels: the edges of shapes that
/// both players smooth are mixes of the colours on either side, in shares that differ.
inline double unmatched(const QImage& a, const QImage& b, bool blends = false) {
    auto like = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= 48 && std::abs(qGreen(p) - qGreen(q)) <= 48 &&
               std::abs(qBlue(p) - qBlue(q)) <= 48;
    };
    auto between = [&](QRgb p, QRgb q, QRgb r) {
        const double d[3] = {double(qRed(r) - qRed(q)), double(qGreen(r) - qGreen(q)), double(qBlue(r) - qBlue(q))};
        const double v[3] = {double(qRed(p) - qRed(q)), double(qGreen(p) - qGreen(q)), double(qBlue(p) - qBlue(q))};
        const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (length == 0) return false;
        const double t = std::clamp((v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / length, 0.0, 1.0);
        for (int i = 0; i < 3; ++i)
            if (std::abs(v[i] - t * d[i]) > 48) return false;
        return true;
    };
    int misses = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            QRgb near[9];
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (b.valid(x + dx, y + dy)) near[count++] = b.pixel(x + dx, y + dy);
            bool found = false;
            for (int i = 0; i < count && !found; ++i) found = like(p, near[i]);
            for (int i = 0; i < count && blends && !found; ++i)
                for (int k = i + 1; k < count && !found; ++k) found = between(p, near[i], near[k]);
            if (!found) ++misses;
        }
    }
    return double(misses) / (a.width() * a.height());
}

}  // namespace paint::testing
