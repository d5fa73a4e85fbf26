#include "platform/paint/metafile_objects.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>

namespace paint::detail {

QColor ColorRef(quint32 value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QPen MakePen(const PenObject& p, double scale, double devicePerUnit) {
    const int style = p.style & 0x0F;
    if (style == 5) return QPen(Qt::NoPen);
    QPen pen(p.color);
    double width = p.width * scale;
    if (p.width <= 0 || !(width * devicePerUnit >= 1.0)) {
        pen.setCosmetic(true);
        width = 1;
    }
    pen.setWidthF(std::min(width, 32767.0));
    switch (style) {
    case 1: pen.setStyle(Qt::DashLine); break;
    case 2: pen.setStyle(Qt::DotLine); break;
    case 3: pen.setStyle(Qt::DashDotLine); break;
    case 4: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    const int cap = p.style & 0x0F00;
    pen.setCapStyle(cap == 0x0100 ? Qt::SquareCap : cap == 0x0200 ? Qt::FlatCap : Qt::RoundCap);
    const int join = p.style & 0xF000;
    pen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
    return pen;
}

QBrush MakeBrush(const BrushObject& b) {
    switch (b.style) {
    case 1: return QBrush(Qt::NoBrush);
    case 2: {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern,   Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(b.color, b.hatch >= 0 && b.hatch < 6 ? hatches[b.hatch] : Qt::SolidPattern);
    }
    case 3: return b.pattern.isNull() ? QBrush(Qt::gray) : QBrush(b.pattern);
    default: return QBrush(b.color);
    }
}

QFont MakeFont(const FontObject& f) {
    const int logicalHeight =
        std::clamp(f.height ? (f.height == INT_MIN ? 1 << 16 : std::abs(f.height)) : 12, 1, 1 << 16);
    QFont font(f.face.isEmpty() ? QStringLiteral("DejaVu Sans") : f.face);
    font.setPixelSize(f.height > 0 ? std::max(1, qRound(logicalHeight * 0.8)) : logicalHeight);
    font.setWeight(QFont::Weight(std::clamp(f.weight ? f.weight : 400, 100, 900)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

std::optional<QImage> DecodeDib(const char* data, qsizetype length) {
    if (length < 12) return std::nullopt;
    const quint32 headerSize = qFromLittleEndian<quint32>(data);
    if (headerSize != 12 && (headerSize < 40 || headerSize > quint32(length))) return std::nullopt;
    // In 64 bits: a lying count of colours must not wrap round to a small table.
    qint64 colorBytes = 0;
    if (headerSize == 12) {
        const quint16 bits = qFromLittleEndian<quint16>(data + 10);
        colorBytes = bits <= 8 ? (1u << bits) * 3 : 0;
    } else {
        const quint16 bits = qFromLittleEndian<quint16>(data + 14);
        const quint32 compression = qFromLittleEndian<quint32>(data + 16);
        const quint32 used = qFromLittleEndian<quint32>(data + 32);
        if (used > 256 && bits <= 8) return std::nullopt;
        const quint32 entries = used ? used : (bits <= 8 ? (1u << bits) : 0);
        colorBytes = qint64(entries) * 4 + (compression == 3 && headerSize == 40 ? 12 : 0);
    }
    if (qint64(headerSize) + colorBytes > length) return std::nullopt;
    QByteArray file("BM");
    const quint32 fileSize = quint32(14 + length);
    const quint32 offBits = quint32(14 + headerSize + colorBytes);
    char word[4];
    qToLittleEndian<quint32>(fileSize, word);
    file.append(word, 4);
    file.append(4, '\0');
    qToLittleEndian<quint32>(offBits, word);
    file.append(word, 4);
    file.append(data, length);
    QImage image;
    if (!image.loadFromData(file, "BMP") || image.isNull()) return std::nullopt;
    return image;
}

bool LettersAsOutlines(const QPainter& painter, double pixelSize) {
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster) return false;
    const QTransform t = painter.combinedTransform();
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22())) * pixelSize > 2048;
}

void DrawLetters(QPainter& painter, const QPointF& at, const QFont& font, const QString& text) {
    const double size = font.pixelSize() > 0 ? font.pixelSize() : 12;
    const double k = size > 256 ? size / 256 : 1;
    QFont shaped = font;
    if (k != 1) shaped.setPixelSize(256);
    const bool outlines = LettersAsOutlines(painter, size);
    painter.save();
    painter.translate(at);
    painter.scale(k, k);
    if (outlines) {
        QPainterPath path;
        path.addText(QPointF(0, 0), shaped, text);
        painter.fillPath(path, painter.pen().brush());
    } else {
        painter.setFont(shaped);
        painter.drawText(QPointF(0, 0), text);
    }
    painter.restore();
}

namespace {

// A raster operation is a table of the result bit for each combination of the pattern (or
// pen) P, the source S and the destination D. Every such operation is, bit by bit,
//     result = A xor (C and D),   with A = op(P, S, 0) and C = A xor op(P, S, 1),
// so it is drawn as two of Qt's raster operations: C anded into the destination, then A
// xored into it. A device that cannot combine with what it already holds (PDF, printer)
// gets the result over white paper, op(P, S, 1).

/// The operation on all bits at once: bit i of `table` is the result for P, S, D being the
/// bits 2, 1 and 0 of i.
quint32 apply3(int table, quint32 p, quint32 s, quint32 d) {
    quint32 result = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(table & (1 << i))) continue;
        result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return result;
}

bool combines(const QPainter& painter) {
    return painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
}

QColor rgb(quint32 value) { return QColor::fromRgb(QRgb(0xFF000000u | (value & 0xFFFFFFu))); }

/// A brush of the same style and pattern in another colour.
QBrush recoloured(const QBrush& brush, const QColor& color) {
    QBrush b = brush;
    b.setColor(color);
    return b;
}

}  // namespace

void DrawWithRop2(QPainter& painter, const QPen& pen, const QBrush& brush, int rop2,
                  const std::function<void(QPainter&)>& draw) {
    // The binary operations on the pen P and the destination D, numbered from 1.
    const int table2 = std::clamp(rop2, 1, 16) - 1;
    // As a ternary table whose source is ignored: bit (P, S, D) = bit (P, D) of the binary one.
    int table = 0;
    for (int i = 0; i < 8; ++i)
        if (table2 & (1 << (((i & 4) >> 1) | (i & 1)))) table |= 1 << i;
    auto pass = [&](const QPen& onePen, const QBrush& oneBrush) {
        painter.setPen(onePen);
        painter.setBrush(oneBrush);
        draw(painter);
    };
    if (rop2 == kCopyPen) {
        pass(pen, brush);
        return;
    }
    if (table2 == 10) return;  // the destination left as it is
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The fill, then the outline, each combined with what is below.
    for (int part = 0; part < 2; ++part) {
        const bool filling = part == 0;
        if (filling ? brush.style() == Qt::NoBrush : pen.style() == Qt::NoPen) continue;
        const quint32 p = (filling ? brush.color() : pen.color()).rgb() & 0xFFFFFFu;
        const quint32 a = apply3(table, p, 0, 0) & 0xFFFFFFu;
        const quint32 b = apply3(table, p, 0, 0xFFFFFFu) & 0xFFFFFFu;
        const quint32 c = a ^ b;
        auto drawIn = [&](const QColor& color) {
            if (filling) pass(QPen(Qt::NoPen), recoloured(brush, color));
            else {
                QPen coloured = pen;
                coloured.setColor(color);
                pass(coloured, QBrush(Qt::NoBrush));
            }
        };
        if (!combines(painter) || c == 0) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            drawIn(rgb(combines(painter) ? a : b));
            continue;
        }
        if (c != 0xFFFFFFu) {
            painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            drawIn(rgb(c));
        }
        if (a != 0) {
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            drawIn(rgb(a));
        }
    }
    painter.restore();
}

bool DrawImageWithRop3(QPainter& painter, const QRectF& target, const QImage& image, const QBrush& brush, quint32 rop) {
    const int table = int((rop >> 16) & 0xFF);
    if (table == 0xCC) return false;  // the source copied
    if (table == 0xAA) return true;   // the destination left as it is
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    QImage pattern(source.size(), QImage::Format_RGB32);
    {
        QPainter p(&pattern);
        p.fillRect(pattern.rect(), brush.style() == Qt::NoBrush ? QBrush(Qt::black) : brush);
    }
    QImage a(source.size(), QImage::Format_RGB32), c(source.size(), QImage::Format_RGB32),
        white(source.size(), QImage::Format_RGB32);
    bool anyA = false, anyC = false, allC = true;
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        const QRgb* pt = reinterpret_cast<const QRgb*>(pattern.constScanLine(y));
        QRgb* pa = reinterpret_cast<QRgb*>(a.scanLine(y));
        QRgb* pc = reinterpret_cast<QRgb*>(c.scanLine(y));
        QRgb* pw = reinterpret_cast<QRgb*>(white.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const quint32 va = apply3(table, pt[x], s[x], 0) & 0xFFFFFFu;
            const quint32 vb = apply3(table, pt[x], s[x], 0xFFFFFFu) & 0xFFFFFFu;
            pa[x] = 0xFF000000u | va;
            pc[x] = 0xFF000000u | (va ^ vb);
            pw[x] = 0xFF000000u | vb;
            anyA = anyA || va != 0;
            anyC = anyC || (va ^ vb) != 0;
            allC = allC && (va ^ vb) == 0xFFFFFFu;
        }
    }
    painter.save();
    if (!combines(painter) || !anyC) {
        painter.drawImage(target, combines(painter) ? a : white);
    } else {
        if (!allC) {
            painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            painter.drawImage(target, c);
        }
        if (anyA) {
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.drawImage(target, a);
        }
    }
    painter.restore();
    return true;
}

void FillWithRop3(QPainter& painter, const QRectF& target, const QBrush& brush, quint32 rop) {
    const int table = int((rop >> 16) & 0xFF);
    if (table == 0xAA) return;  // the destination left as it is
    // The source plays no part: the operation on the pattern and the destination, as a
    // binary one on the pen of a filled rectangle.
    int table2 = 0;
    for (int i = 0; i < 4; ++i)
        if (table & (1 << (((i & 2) << 1) | (i & 1)))) table2 |= 1 << i;
    DrawWithRop2(painter, QPen(Qt::NoPen), brush.style() == Qt::NoBrush ? QBrush(Qt::black) : brush, table2 + 1,
                 [&](QPainter& p) { p.drawRect(target); });
}

}  // namespace paint::detail
