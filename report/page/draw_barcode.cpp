/*
 * Encodes a barcode command's data, works out the symbol's size in device pixels and paints bars,
 * add-on and readable text. Measuring and drawing share one routine, run, which stops after the
 * geometry when it has no painter, so both arrive at the same sizes. Each pass stores its results
 * in the command (encoded data, CodeOK, module rows, symbol size, fitted font size), and Extent
 * reads them, so it is meaningful only after a Measure or Render at the wanted resolution.
 * RenderImage and RenderScaled draw through a picture of their own, while TakeMeasuredSize turns
 * the pixels back into the command's width and height.
 */
#include "report/page/draw_barcode.h"

#include "report/page/length_bounds.h"
#include "report/page/report_font.h"
#include "report/page/units.h"

#include "platform/paint/color.h"
#include "platform/stream/property_table.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using report::barcode::Pixels;

// One handler serves all barcode commands; an empty one means that encoding errors are not
// reported.
std::function<void(const QString&)>& messageHandler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

int roundEven(double v) { return int(std::nearbyint(v)); }

// Relies on the order of the enumeration: moving a type across bcEAN_8 would change which symbols
// get the nine-module quiet zone and the lengthened bars.
bool isUpcEan(TppBarCodeType t) { return t <= TppBarCodeType::bcEAN_8; }

/// The most sizes the fitting of the text's font tries one point at a time.
constexpr int kPointSteps = 64;

/// The columns (symbol coordinates along the sequence, from and to) the painter's device and
/// clip show, with one column to spare either side.
std::pair<qint64, qint64> shownColumns(const QPainter& p) {
    // Stands for "no limit" when the visible part can't be worked out, so that everything is drawn
    // rather than nothing.
    constexpr qint64 all = std::numeric_limits<qint64>::max() / 4;
    const QPaintDevice* device = p.device();
    if (!device || device->width() <= 0 || device->height() <= 0) return {-all, all};
    bool invertible = false;
    const QTransform toSymbol = p.combinedTransform().inverted(&invertible);
    if (!invertible) return {-all, all};
    QRectF shown = toSymbol.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (p.hasClipping()) shown &= p.clipBoundingRect();
    if (shown.isEmpty()) return {0, 0};
    const double from = std::floor(shown.left()) - 1, to = std::ceil(shown.right()) + 1;
    return {qint64(std::clamp(from, double(-all), double(all))), qint64(std::clamp(to, double(-all), double(all)))};
}

QFont qfontOf(const TppFont& f, int aResolution) {
    QFont font(f.Name());
    // Points become pixels at 72 to the inch: 8 points at 600 pixels per inch give 66.67, so 67
    // pixels. The sign of the size is dropped, and the floor of 1 is there because Qt refuses a
    // pixel size of 0.
    font.setPixelSize(std::max(1, report::RoundWithin(std::abs(double(f.Size())) * aResolution / 72.0,
                                                      report::kMaxFontSize * 100)));
    font.setBold(f.Style().Contains(paint::TFontStyle::fsBold));
    font.setItalic(f.Style().Contains(paint::TFontStyle::fsItalic));
    font.setUnderline(f.Style().Contains(paint::TFontStyle::fsUnderline));
    font.setStrikeOut(f.Style().Contains(paint::TFontStyle::fsStrikeOut));
    return font;
}

}  // namespace

TppDrawBarCode::TppDrawBarCode(TComponent* AOwner) : TppDrawCommand(AOwner), m_font(std::make_unique<TppFont>()) {
    m_font->SetName(QStringLiteral("Courier New"));
    m_font->SetSize(8);
    m_font->SetColorDefault(paint::clBlack);
}

TppDrawBarCode::~TppDrawBarCode() = default;

void TppDrawBarCode::SetMessageHandler(std::function<void(const QString&)> aHandler) {
    messageHandler() = std::move(aHandler);
}

void TppDrawBarCode::SetFont(TppFont* aFont) {
    // The command keeps its own font object and only takes over the content, so the caller's font
    // stays the caller's; null leaves the font as it was.
    if (aFont) m_font->Assign(aFont);
}

QSize TppDrawBarCode::Extent() const {
    // The stored width runs along the sequence of bars and the stored height along the bars
    // themselves, so a symbol turned a quarter swaps them on the page.
    const bool vertical = m_orientation == TppBarCodeOrientation::orTopToBottom ||
                          m_orientation == TppBarCodeOrientation::orBottomToTop;
    return vertical ? QSize(m_symbolHeight, m_symbolWidth) : QSize(m_symbolWidth, m_symbolHeight);
}

// Without a painter run still encodes and stores its results, so this can change the data, CodeOK
// and the font size as well as the symbol's size.
void TppDrawBarCode::Measure(int aResolutionX, int aResolutionY) { run(nullptr, {}, aResolutionX, aResolutionY); }

void TppDrawBarCode::Render(QPainter& aPainter, QPoint aOrigin, int aResolutionX, int aResolutionY) {
    run(&aPainter, aOrigin, aResolutionX, aResolutionY);
}

QImage TppDrawBarCode::RenderImage(int aResolutionX, int aResolutionY) {
    // The image can't be created before its size is known, hence a measuring pass ahead of the
    // drawing one.
    Measure(aResolutionX, aResolutionY);
    const QSize e = Extent();
    QImage image(std::max(1, e.width()), std::max(1, e.height()), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(roundEven(aResolutionX / 0.0254));
    image.setDotsPerMeterY(roundEven(aResolutionY / 0.0254));
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Render(painter, QPoint(0, 0), aResolutionX, aResolutionY);
    return image;
}

void TppDrawBarCode::RenderScaled(QPainter& aPainter, const QRect& aTarget, int aResolutionX, int aResolutionY) {
    if (aTarget.width() <= 0 || aTarget.height() <= 0) return;
    // Measures the unscaled picture first; only the part of it that will be seen is then rendered,
    // so a huge symbol doesn't need a huge image.
    Measure(aResolutionX, aResolutionY);
    const QSize e = Extent();
    const int width = std::max(1, e.width()), height = std::max(1, e.height());
    // The part of the target the painter's device and clip show, in the picture's pixels
    // (with one to spare either side).
    QRectF shown(aTarget);
    if (const QPaintDevice* device = aPainter.device(); device && device->width() > 0 && device->height() > 0) {
        bool invertible = false;
        const QTransform toTarget = aPainter.combinedTransform().inverted(&invertible);
        if (invertible) shown &= toTarget.mapRect(QRectF(0, 0, device->width(), device->height()));
    }
    if (aPainter.hasClipping()) shown &= aPainter.clipBoundingRect();
    if (shown.isEmpty()) return;
    // Picture pixels per target unit. A picture 1200 wide in a target 300 wide gives 4; if units
    // 10 to 20 of the target show, x0 is 40 - 1 = 39 and x1 is 80 + 1 = 81, so the part is 42
    // pixels wide.
    const double scaleX = double(width) / aTarget.width(), scaleY = double(height) / aTarget.height();
    const auto from = [](double v, int most) { return int(std::clamp(std::floor(v) - 1, 0.0, double(most))); };
    const auto to = [](double v, int most) { return int(std::clamp(std::ceil(v) + 1, 0.0, double(most))); };
    const int x0 = from((shown.left() - aTarget.left()) * scaleX, width);
    const int x1 = to((shown.right() - aTarget.left()) * scaleX, width);
    const int y0 = from((shown.top() - aTarget.top()) * scaleY, height);
    const int y1 = to((shown.bottom() - aTarget.top()) * scaleY, height);
    if (x1 <= x0 || y1 <= y0) return;
    QImage part(x1 - x0, y1 - y0, QImage::Format_ARGB32_Premultiplied);
    if (part.isNull()) return;
    part.setDotsPerMeterX(roundEven(aResolutionX / 0.0254));
    part.setDotsPerMeterY(roundEven(aResolutionY / 0.0254));
    part.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is read below; an image should not be
        // drawn while a painter is still active on it.
        QPainter painter(&part);
        // The negative origin puts picture pixel (x0, y0) at the part's top left corner.
        Render(painter, QPoint(-x0, -y0), aResolutionX, aResolutionY);
    }
    if (x0 == 0 && y0 == 0 && x1 == width && y1 == height) {
        // All of it shown: the whole picture, as drawn into the target.
        aPainter.drawImage(aTarget, part);
        return;
    }
    // Maps the part back by the same scales: with a scale of 4, x0 = 39 lands 9.75 units into the
    // target. Fractional coordinates are kept so that the part sits where the whole picture would
    // have put it.
    aPainter.drawImage(QRectF(aTarget.left() + x0 / scaleX, aTarget.top() + y0 / scaleY, (x1 - x0) / scaleX, (y1 - y0) / scaleY),
                       part);
}

void TppDrawBarCode::TakeMeasuredSize(int aResolutionX, int aResolutionY) {
    const QSize e = Extent();
    // An inch is 25,400 thousandths of a millimetre, so 600 pixels at 300 pixels per inch become
    // 50,800.
    SetWidth(roundEven(e.width() * 25400.0 / aResolutionX));
    SetHeight(roundEven(e.height() * 25400.0 / aResolutionY));
}

void TppDrawBarCode::MeasureForPrinter(int aResolutionX, int aResolutionY) {
    const bool was = m_printing;
    // While this flag is set, run doesn't call the message handler; the former value is put back
    // for nested use.
    m_printing = true;
    Measure(aResolutionX, aResolutionY);
    m_printing = was;
    TakeMeasuredSize(aResolutionX, aResolutionY);
}

// Chooses the font size from the symbol's height, then lowers it until the text fits the modules
// or the width it has. It needs m_symbolHeight without the text line, and m_symbolWidth, already
// set by run. With 300 pixels of height at 300 per inch and a screen of 96, s is 96 and UPC-A
// starts at 19 points.
void TppDrawBarCode::fitFont(int aResolutionV, int m) {
    const int screen = report::ScreenPixelsPerInch();
    const int s = roundEven(double(m_symbolHeight) * screen / aResolutionV);
    int size = m_font->Size();
    auto shrinkWhile = [&](auto tooWide) {
        const auto tooWideAt = [&](int aSize) {
            // Sizes are tried on a copy, so m_font changes only once, at the end.
            TppFont probe;
            probe.Assign(m_font.get());
            probe.SetSize(aSize);
            return tooWide(QFontMetrics(qfontOf(probe, aResolutionV)));
        };
        // One point at a time from the first size down; sizes far past a page's (the symbol
        // of a bar width near the length bound) are halved first, each step one font's
        // metrics, so the work stays within some tens of steps.
        size = std::min(size, report::kMaxFontSize);
        if (size - 1 > kPointSteps && tooWideAt(size)) {
            // Bisection: size is always known to be too wide, and fits is taken to fit. From 1000
            // the first middle is 500; whichever end it replaces, the gap shrinks until it is at
            // most 64 points, and the loop below walks the rest.
            int fits = 1;
            while (size - fits > kPointSteps) {
                const int middle = fits + (size - fits) / 2;
                if (tooWideAt(middle)) size = middle;
                else fits = middle;
            }
        }
        // Stops at 1 point even if the text is still too wide, so the result is always usable as a
        // font size.
        while (size > 1) {
            if (!tooWideAt(size)) break;
            --size;
        }
    };
    const int W = m_symbolWidth;
    const int dataLength = int(m_data.size());
    switch (m_barCodeType) {
    case TppBarCodeType::bcUPC_A:
        size = roundEven(s * 0.2);
        // Five digits must fit 36 modules. With modules of 3 pixels that is 108 pixels, so a digit
        // may be up to 21 wide.
        shrinkWhile([&](const QFontMetrics& fm) { return 5 * fm.horizontalAdvance(u'0') > 36 * m; });
        break;
    case TppBarCodeType::bcUPC_E:
        size = roundEven(s * 0.2);
        shrinkWhile([&](const QFontMetrics& fm) { return 6 * fm.horizontalAdvance(u'0') > 42 * m; });
        break;
    case TppBarCodeType::bcEAN_13:
        size = roundEven(s * 0.2);
        shrinkWhile([&](const QFontMetrics& fm) { return fm.horizontalAdvance(QStringLiteral("000000")) > 42 * m; });
        break;
    case TppBarCodeType::bcEAN_8:
        size = roundEven(s * 0.2);
        shrinkWhile([&](const QFontMetrics& fm) { return fm.horizontalAdvance(QStringLiteral("0000")) > 28 * m; });
        break;
    case TppBarCodeType::bcInt2of5:
        size = roundEven(s * 0.15);
        shrinkWhile([&](const QFontMetrics& fm) { return fm.horizontalAdvance(u'0') * dataLength > W; });
        break;
    case TppBarCodeType::bcCode128:
    case TppBarCodeType::bcCode39:
    case TppBarCodeType::bcCodabar:
        size = roundEven(s * 0.25);
        shrinkWhile([&](const QFontMetrics& fm) { return fm.horizontalAdvance(u'0') * dataLength > W; });
        break;
    // POSTNET is sized by height alone, and FIM keeps the size the font already has.
    case TppBarCodeType::bcPostnet: size = s / 2; break;
    case TppBarCodeType::bcFIM: break;
    }
    // A very low symbol can round to 0 points, so 1 is the least.
    m_font->SetSize(std::max(1, size));
}

// Does the whole work in fixed order: encode, compute the geometry, fit the font, add the text
// line, then paint if there is a painter. Later steps read members set by earlier ones, so the
// order matters.
void TppDrawBarCode::run(QPainter* p, QPoint origin, int resX, int resY) {
    const bool vertical = m_orientation == TppBarCodeOrientation::orTopToBottom ||
                          m_orientation == TppBarCodeOrientation::orBottomToTop;
    const int resU = vertical ? resY : resX;  // along the bars' sequence
    const int resV = vertical ? resX : resY;  // along the bars
    // Encoding.
    report::barcode::EncodeInput in;
    in.Type = m_barCodeType;
    in.Data = m_data;
    in.CalcCheckDigit = m_calcCheckDigit;
    in.AutoEncode = m_autoEncode;
    in.BarWidth = m_barWidth;
    in.WideBarRatio = m_wideBarRatio;
    in.CodeOK = m_codeOK;
    const report::barcode::EncodeResult r = report::barcode::Encode(in, resU);
    // The encoded data replaces the original, because the text drawn below needs the check digit
    // and the chosen code sets.
    m_data = r.Data;
    // Compares with the old m_codeOK, so it must come before the assignment below. An error is
    // reported when the command turns from good to bad, not again on each later pass.
    if (!r.CodeOK && m_codeOK && !r.Message.isEmpty() && !m_printing && messageHandler()) messageHandler()(r.Message);
    m_codeOK = r.CodeOK;
    m_main = r.Modules;
    m_addOn = m_codeOK ? report::barcode::EncodeAddOn(m_barCodeType, m_addOnCode, m_barWidth, resU)
                       : report::barcode::ModuleRow();

    // Geometry, within the most pixels a symbol takes (MaxSymbolPixels): what is added and
    // multiplied from it below stays within an int.
    const int capU = report::barcode::MaxSymbolPixels(resU);
    const int capV = report::barcode::MaxSymbolPixels(resV);
    // The narrow module in pixels: 254 thousandths of a millimetre at 600 pixels per inch make 6.
    const int m = Pixels(m_barWidth, 1, resU);
    const qint64 L = m_main.Length();
    int q = 0;
    // Nine bar widths are rounded as one length, not as nine rounded modules: 330 thousandths at
    // 300 pixels per inch give 35, where nine modules of 4 would give 36.
    if (isUpcEan(m_barCodeType)) q = Pixels(m_barWidth, 9, resX);
    else if (m_barCodeType == TppBarCodeType::bcInt2of5) q = report::RoundWithin(L * 0.03, capU);
    // Summed in 64 bits and cut to an int only afterwards. A main row of 570 pixels with quiet
    // zones of 54 makes 678; an add-on brings its own length and a gap of nine modules.
    qint64 wide = m_barCodeType == TppBarCodeType::bcPostnet ? L : L + 2 * qint64(q);
    if (!m_addOn.IsEmpty()) wide += m_addOn.Length() + 9 * qint64(m);
    int W = int(std::clamp<qint64>(wide, -capU, capU));
    int H = 0;
    // Automatic height follows from the length or the bar width, by type: a Code 39 symbol 800
    // pixels wide gets 200. Without it the command's own size decides, taken across the sequence
    // of bars.
    if (m_autoSize) {
        switch (m_barCodeType) {
        case TppBarCodeType::bcEAN_13:
        case TppBarCodeType::bcEAN_8: H = report::RoundWithin(L * 0.85, capV); break;
        case TppBarCodeType::bcInt2of5: H = report::RoundWithin(W * 0.6, capV); break;
        case TppBarCodeType::bcCode128:
        case TppBarCodeType::bcCode39:
        case TppBarCodeType::bcCodabar: H = report::RoundWithin(W * 0.25, capV); break;
        case TppBarCodeType::bcPostnet: H = report::RoundWithin(m * 6.25, capV) + 1; break;
        case TppBarCodeType::bcFIM: H = report::RoundWithin(m * 20.0, capV); break;
        case TppBarCodeType::bcUPC_A:
        case TppBarCodeType::bcUPC_E:
            // The pixels of 73.85 bar widths, the width rounded to thousandths of a millimetre first.
            H = report::RoundWithin(std::nearbyint(m_barWidth * 73.85) / 25400.0 * resX, capV);
            break;
        }
        H = std::max(H, 5);
    } else {
        H = report::RoundWithin((vertical ? Width() : Height()) / 25400.0 * resV, capV);
    }
    if (!m_codeOK) {
        // Nothing to encode: the command's own rectangle keeps its background.
        W = report::RoundWithin((vertical ? Height() : Width()) / 25400.0 * resU, capU);
        // With a fixed height H already comes from the command, so only the automatic case needs
        // replacing.
        if (m_autoSize) H = report::RoundWithin((vertical ? Width() : Height()) / 25400.0 * resV, capV);
    }
    // The height is stored here without the text line because fitFont reads it; it is stored again
    // once the text line is counted in.
    m_symbolWidth = W;
    m_symbolHeight = H;
    m_quietZone = q;
    if (m_autoSizeFont && m_codeOK) fitFont(resV, m);
    // Built after fitFont, so that the line height t belongs to the fitted size.
    QFont font = qfontOf(*m_font, resV);
    QFontMetrics fm(font);
    const int t = fm.height();
    int barEnd = H;
    // An automatic height grows by the text line, a fixed one gives it up from the bars. With H =
    // 200 and t = 30 the bars end at 200 of 230 in the first case and at 170 of 200 in the second.
    if (m_printHumanReadable) {
        if (m_autoSize) H += t;
        else barEnd = std::max(0, H - t);
    }
    m_symbolHeight = H;
    if (!p) return;

    // Painting in symbol coordinates (u along the sequence, v along the bars).
    const QSize e = Extent();
    // Each way out below this point must restore the painter, or the caller would be left with the
    // turned coordinates.
    p->save();
    QTransform tr;
    // Each case moves the origin to the corner where the turned symbol begins, so that it falls
    // inside the extent. Top to bottom starts at the top right: after 90 degrees u runs down and v
    // runs left.
    switch (m_orientation) {
    case TppBarCodeOrientation::orLeftToRight: tr.translate(origin.x(), origin.y()); break;
    case TppBarCodeOrientation::orRightToLeft: tr.translate(origin.x() + e.width(), origin.y() + e.height()); tr.rotate(180); break;
    case TppBarCodeOrientation::orTopToBottom: tr.translate(origin.x() + e.width(), origin.y()); tr.rotate(90); break;
    case TppBarCodeOrientation::orBottomToTop: tr.translate(origin.x(), origin.y() + e.height()); tr.rotate(-90); break;
    }
    // Combined with the caller's transform, not put in its place, so scaling set outside still
    // applies.
    p->setTransform(tr, true);
    p->setRenderHint(QPainter::Antialiasing, false);
    const QColor background = paint::ToQColor(m_color);
    const QColor bars = paint::ToQColor(m_barColor);
    if (!m_transparent) p->fillRect(QRect(0, 0, W, H), background);
    if (!m_codeOK) {
        p->restore();
        return;
    }
    p->setFont(font);
    p->setPen(bars);
    // Bars drawn a column at a time are drawn where the device shows them.
    const auto [shownFrom, shownTo] = shownColumns(*p);
    if (m_barCodeType == TppBarCodeType::bcPostnet) {
        // Half bars start at 60% of the height and reach the bottom: with barEnd = 50 they cover
        // rows 30 to 49.
        const int half = roundEven(barEnd * 0.6);
        const qint64 end = std::min(shownTo, qint64(capU));
        qint64 u = 0;
        for (const report::barcode::ModuleRow::Run& run : m_main.Runs()) {
            const qint64 to = std::min(u + run.length, end);
            // Only columns between the visible bounds are filled, so a run of millions of pixels
            // costs no more than what shows.
            if (run.kind == '2' || run.kind == '1')
                for (qint64 c = std::max(u, shownFrom); c < to; ++c) {
                    if (run.kind == '2') p->fillRect(QRect(int(c), 0, 1, barEnd), bars);
                    else p->fillRect(QRect(int(c), half, 1, barEnd - half), bars);
                }
            u += run.length;
            if (u >= end) break;
        }
    } else {
        int barLength = barEnd;
        // UPC and EAN bars reach into the text line: with barEnd = 200, H = 230 and m = 6 they end
        // at 209. The digits' strips are blanked afterwards, which leaves only the guard bars (and
        // UPC-A's outer digits) long.
        if (isUpcEan(m_barCodeType) && m_printHumanReadable) barLength = barEnd + std::max(0, (H - barEnd) / 2 - m);
        // Every run of bars that starts within W (each run as long as the symbol holds it).
        qint64 u = q;
        for (const report::barcode::ModuleRow::Run& run : m_main.Runs()) {
            if (u >= W) break;
            if (run.kind == '1') p->fillRect(QRect(int(u), 0, int(std::min(run.length, W - u)), barLength), bars);
            u += run.length;
        }
    }
    if (m_bearerBars) {
        p->fillRect(QRect(0, 0, W, 3 * m), bars);
        p->fillRect(QRect(0, barEnd - 3 * m, W, 3 * m), bars);
    }
    if (m_printHumanReadable) {
        // Clears the text line between two module positions, counted from the first bar after the
        // quiet zone. It must run after the bars and before the text of the same strip.
        auto blank = [&](int from, int to, int extra = 0) {
            p->fillRect(QRect(q + from * m, barEnd, (to - from) * m + extra, t), background);
        };
        // Centres the text between two module positions: from 10 to 45 with m = 4, a text 100 wide
        // starts at (40 + 180 - 100) / 2 = 60 past the quiet zone.
        auto textIn = [&](int from, int to, const QString& s, int top) {
            const int w = fm.horizontalAdvance(s);
            p->drawText(QPoint(q + (from * m + to * m - w) / 2, top + fm.ascent()), s);
        };
        // Writes a digit two points smaller, but at least 1 point, and gives the painter its
        // normal font back for the text that follows.
        auto smallText = [&](int u, const QString& s) {
            QFont small = font;
            TppFont smaller;
            smaller.Assign(m_font.get());
            smaller.SetSize(m_font->Size() < 3 ? 1 : m_font->Size() - 2);
            small = qfontOf(smaller, resV);
            const QFontMetrics sm(small);
            p->setFont(small);
            p->drawText(QPoint(u, barEnd + sm.height() / 2 + sm.ascent() / 2), s);
            p->setFont(font);
        };
        const QString& d = m_data;
        switch (m_barCodeType) {
        case TppBarCodeType::bcUPC_A:
            // The length checks here and in the next cases leave out the digits, and the blanking
            // with them, when the data is too short to be split this way.
            if (d.size() >= 12) {
                blank(10, 45);
                textIn(10, 45, d.mid(1, 5), barEnd + m);
                blank(50, 85);
                textIn(50, 85, d.mid(6, 5), barEnd + m);
                smallText(1, d.left(1));
                // One module after the guard bars, so that the digit stays inside the quiet zone.
                smallText(q + 96 * m, d.right(1));
            }
            break;
        case TppBarCodeType::bcUPC_E:
            if (d.size() >= 7) {
                blank(3, 42, 3);
                textIn(3, 42, d.left(6), barEnd + m);
                // The data holds six digits and the check digit but no number system, so the 0 is
                // written as a constant.
                smallText(1, QStringLiteral("0"));
                smallText(q + 52 * m, d.right(1));
            }
            break;
        case TppBarCodeType::bcEAN_13:
            if (d.size() >= 13) {
                // The twelve digits with bars stand in two groups of six, each 42 modules wide, on
                // either side of the centre guard; the first digit has no bars of its own and goes
                // to the left of them.
                blank(3, 45);
                textIn(3, 45, d.mid(1, 6), barEnd);
                blank(50, 92);
                textIn(50, 92, d.mid(7, 6), barEnd);
                p->drawText(QPoint(1, barEnd + fm.ascent()), d.left(1));
            }
            break;
        case TppBarCodeType::bcEAN_8:
            if (d.size() >= 8) {
                blank(3, 31);
                textIn(3, 31, d.left(4), barEnd);
                blank(36, 64);
                textIn(36, 64, d.mid(4, 4), barEnd);
            }
            break;
        case TppBarCodeType::bcFIM: break;
        default: {
            // Code 128 shows what the symbol reads as: its letters, not its code-set characters.
            QString s = d;
            if (m_barCodeType == TppBarCodeType::bcCode128) {
                s = report::barcode::Code128Text(d);
                // Data that doesn't read as well-formed Code 128 falls back to its printable ASCII
                // characters.
                if (s.isEmpty()) {
                    for (QChar c : d)
                        if (c.unicode() >= 32 && c.unicode() <= 126) s.append(c);
                }
            }
            const int w = fm.horizontalAdvance(s);
            int u = 0;
            // The text is aligned within the whole symbol, quiet zones and add-on included; left
            // alignment starts at 0.
            if (m_alignment == TAlignment::taRightJustify) u = W - w;
            else if (m_alignment == TAlignment::taCenter) u = (W - w) / 2;
            p->drawText(QPoint(u, barEnd + fm.ascent()), s);
        }
        }
    }
    if (!m_addOn.IsEmpty()) {
        // The same nine-module gap as in the width above, so the add-on ends one quiet zone short
        // of the right edge. Its bars start one text line down, which leaves room for its digits
        // above them.
        const qint64 start = q + L + 9 * qint64(m);
        const int top = t;
        qint64 u = start;
        for (const report::barcode::ModuleRow::Run& run : m_addOn.Runs()) {
            const qint64 to = std::min(u + run.length, shownTo);
            if (run.kind == '1')
                for (qint64 c = std::max(u, shownFrom); c < to; ++c)
                    p->fillRect(QRect(int(c), top, 1, std::max(0, barEnd - top)), bars);
            u += run.length;
            if (u >= shownTo) break;
        }
        if (m_printHumanReadable) {
            const qint64 x = start + m_addOn.Length() - fm.horizontalAdvance(m_addOnCode);
            // The digits end flush with the add-on's last pixel. The position is checked in 64
            // bits before it is narrowed to an int.
            if (x >= -capU && x <= capU) p->drawText(QPoint(int(x), fm.ascent()), m_addOnCode);
        }
    }
    p->restore();
}

void TppDrawBarCode::Assign(TPersistent* Source) {
    // The base copies its own part first; a source that is not a barcode adds nothing more.
    // Measured sizes and module rows are not copied, so the copy must be measured before its
    // Extent is used.
    TppDrawCommand::Assign(Source);
    auto* s = qobject_cast<TppDrawBarCode*>(Source);
    if (!s) return;
    m_alignment = s->m_alignment;
    m_addOnCode = s->m_addOnCode;
    m_autoEncode = s->m_autoEncode;
    m_autoSize = s->m_autoSize;
    m_autoSizeFont = s->m_autoSizeFont;
    m_barCodeType = s->m_barCodeType;
    m_barColor = s->m_barColor;
    m_barWidth = s->m_barWidth;
    m_bearerBars = s->m_bearerBars;
    m_calcCheckDigit = s->m_calcCheckDigit;
    m_codeOK = s->m_codeOK;
    m_color = s->m_color;
    m_data = s->m_data;
    // Copies the content into this command's own font, since each command owns its font object.
    m_font->Assign(s->m_font.get());
    m_orientation = s->m_orientation;
    m_printHumanReadable = s->m_printHumanReadable;
    m_transparent = s->m_transparent;
    m_wideBarRatio = s->m_wideBarRatio;
}

const stream::PropertyList& TppDrawBarCode::StreamProperties() const {
    using T = TppDrawBarCode;
    // Built once, on the first call, on top of the base command's properties, and then shared by
    // all instances. A property missing here is not part of what this class adds to the stream, so
    // a new one needs an entry as well as a line in Assign.
    static const auto table = stream::PropertyTable<T>(TppDrawCommand::StreamProperties())
        .Enum("Alignment", &T::Alignment, &T::SetAlignment, EnumTypeOf(TAlignment{}).values, TAlignment::taLeftJustify)
        .String("AddOnCode", &T::AddOnCode, &T::SetAddOnCode)
        .Boolean("AutoEncode", &T::AutoEncode, &T::SetAutoEncode, false)
        .Boolean("AutoSize", &T::AutoSize, &T::SetAutoSize, true)
        .Boolean("AutoSizeFont", &T::AutoSizeFont, &T::SetAutoSizeFont, true)
        .Enum("BarCodeType", &T::BarCodeType, &T::SetBarCodeType, EnumTypeOf(TppBarCodeType{}).values, -1)
        .IdentInteger("BarColor", &T::BarColor, &T::SetBarColor, report::ColorIdents(), paint::clBlack)
        .Integer("BarWidth", &T::BarWidth, &T::SetBarWidth, -1)
        .Boolean("BearerBars", &T::BearerBars, &T::SetBearerBars, false)
        .Boolean("CalcCheckDigit", &T::CalcCheckDigit, &T::SetCalcCheckDigit, true)
        .Boolean("CodeOK", &T::CodeOK, &T::SetCodeOK, true)
        .IdentInteger("Color", &T::Color, &T::SetColor, report::ColorIdents(), paint::clWhite)
        .String("Data", &T::Data, &T::SetData)
        .Object("Font", [](const T& t) -> const TppFont& { return *t.m_font; })
        .Enum("Orientation", &T::Orientation, &T::SetOrientation, EnumTypeOf(TppBarCodeOrientation{}).values,
              TppBarCodeOrientation::orLeftToRight)
        .Boolean("PrintHumanReadable", &T::PrintHumanReadable, &T::SetPrintHumanReadable, true)
        .Boolean("Transparent", &T::Transparent, &T::SetTransparent, false)
        .Single("WideBarRatio", &T::WideBarRatio, &T::SetWideBarRatio, -1.0);
    return table;
}
