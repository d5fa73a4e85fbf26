#include "platform/print/text_runs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace print {

TextRuns::TextRuns(qreal unitsPerInch, int dpiX, int dpiY, int capacity)
    : m_unitsPerInch(unitsPerInch > 0 ? unitsPerInch : 72),
      m_dpiX(std::max(1, dpiX)),
      m_dpiY(std::max(1, dpiY)),
      m_capacity(std::max(1, capacity)) {}

TextRuns::FontLines& TextRuns::linesOf(const QFont& font) {
    if (m_lastFont >= 0 && m_fonts[size_t(m_lastFont)].font == font) return m_fonts[size_t(m_lastFont)];
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].font == font) {
            m_lastFont = int(i);
            return m_fonts[i];
        }
    m_fonts.push_back({font, {}});
    m_lastFont = int(m_fonts.size() - 1);
    return m_fonts.back();
}

const PlacedLine& TextRuns::Line(const QFont& layoutFont, const QString& text) {
    FontLines* lines = &linesOf(layoutFont);
    if (auto it = lines->lines.constFind(text); it != lines->lines.constEnd()) {
        ++m_hits;
        return *it;
    }
    ++m_misses;
    if (m_size >= m_capacity) {
        for (FontLines& f : m_fonts) f.lines.clear();
        m_size = 0;
    }
    ++m_size;
    return *lines->lines.insert(text, layOut(layoutFont, text));
}

QRawFont TextRuns::deviceFont(const QRawFont& layoutFont) {
    for (const auto& [layout, device] : m_deviceFonts)
        if (layout == layoutFont) return device;
    QRawFont device = layoutFont;
    device.setPixelSize(layoutFont.pixelSize() * m_dpiY / m_unitsPerInch);
    m_deviceFonts.emplace_back(layoutFont, device);
    return device;
}

PlacedLine TextRuns::layOut(const QFont& font, const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    PlacedLine placed;
    if (line.isEmpty()) return placed;
    const qreal sx = m_dpiX / m_unitsPerInch;
    const qreal sy = m_dpiY / m_unitsPerInch;

    // One line, as QPainter::drawText lays a line out: left to right, unwrapped.
    QTextLayout layout(line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (!textLine.isValid()) {
        layout.endLayout();
        placed.width = QFontMetricsF(font).horizontalAdvance(line) * sx;
        return placed;
    }
    textLine.setLineWidth(1e7);
    textLine.setPosition(QPointF(0, 0));
    layout.endLayout();
    // The sum of the shaped glyphs' advances, as QFontMetricsF::horizontalAdvance gives it.
    placed.width = textLine.horizontalAdvance() * sx;
    const qreal baseline = textLine.ascent();

    const QList<QGlyphRun> layoutRuns = layout.glyphRuns();
    // Under a painter scale where the resolutions differ or a font cannot be had at the
    // device's size.
    placed.layoutUnits = m_dpiX != m_dpiY;
    for (const QGlyphRun& run : layoutRuns)
        if (!placed.layoutUnits && !deviceFont(run.rawFont()).isValid()) placed.layoutUnits = true;
    QRectF ink;
    for (const QGlyphRun& run : layoutRuns) {
        if (run.glyphIndexes().isEmpty()) continue;
        QList<QPointF> positions = run.positions();
        QGlyphRun placedRun = run;
        placedRun.setBoundingRect(QRectF());
        if (placed.layoutUnits) {
            for (QPointF& p : positions) p.ry() -= baseline;
            placedRun.setPositions(positions);
        } else {
            // The same glyphs in a font of the device's size, at the scaled positions taken to
            // the nearest device pixel, as a printer places them.
            for (QPointF& p : positions) p = QPointF(std::round(p.x() * sx), std::round((p.y() - baseline) * sy));
            placedRun.setRawFont(deviceFont(run.rawFont()));
            placedRun.setPositions(positions);
        }
        const qreal toX = placed.layoutUnits ? sx : 1, toY = placed.layoutUnits ? sy : 1;
        const QRawFont raw = placedRun.rawFont();
        const QList<quint32> glyphs = placedRun.glyphIndexes();
        QList<QRectF> glyphInk;
        glyphInk.reserve(glyphs.size());
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QRectF r = raw.boundingRect(glyphs[i]).translated(positions[i]);
            const QRectF g(r.left() * toX, r.top() * toY, r.width() * toX, r.height() * toY);
            glyphInk.push_back(g);
            if (!g.isEmpty()) ink = ink.isNull() ? g : ink.united(g);
        }
        placed.glyphInk.push_back(glyphInk);
        placed.runs.push_back(placedRun);
    }
    placed.ink = ink;
    return placed;
}

void TextRuns::flushCut(QPainter& painter) {
    if (m_cutGlyphs.isEmpty()) return;
    QPainterPath boxes;
    boxes.setFillRule(Qt::WindingFill);
    for (const CutBox& b : m_cutBoxes) boxes.addRect(b.box);
    QGlyphRun run;
    run.setRawFont(m_pendingFont);
    run.setGlyphIndexes(m_cutGlyphs);
    run.setPositions(m_cutPositions);
    painter.save();
    painter.setClipPath(boxes, Qt::IntersectClip);
    painter.setPen(m_pendingColor);
    painter.drawGlyphRun(QPointF(0, 0), run);
    painter.restore();
    m_cutGlyphs.clear();
    m_cutPositions.clear();
    m_cutBoxes.clear();
    m_cutInks.clear();
}

void TextRuns::Flush(QPainter& painter) {
    // Both runs are of one font and colour, so their order does not change the ink.
    flushCut(painter);
    if (m_pendingGlyphs.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(m_pendingFont);
    run.setGlyphIndexes(m_pendingGlyphs);
    run.setPositions(m_pendingPositions);
    painter.setPen(m_pendingColor);
    painter.drawGlyphRun(QPointF(0, 0), run);
    m_pendingGlyphs.clear();
    m_pendingPositions.clear();
}

void TextRuns::holdFor(QPainter& painter, const QRawFont& font, const QColor& color) {
    const bool holding = !m_pendingGlyphs.isEmpty() || !m_cutGlyphs.isEmpty();
    if (holding && (m_pendingColor != color || m_pendingFont != font)) Flush(painter);
    m_pendingFont = font;
    m_pendingColor = color;
}

bool TextRuns::holdCutBox(const QRectF& box, const QRectF& ink) {
    // At most this many boxes in one clip path and lines in one run (each is checked
    // against the others).
    constexpr size_t kMostBoxes = 256;
    constexpr size_t kMostLines = 1024;
    if (m_cutInks.size() >= kMostLines) return false;
    const bool withinHeight = ink.top() >= box.top() && ink.bottom() <= box.bottom();
    // The same box, else a box of the same column taken down (or up) to this one.
    size_t into = m_cutBoxes.size();
    for (size_t i = 0; i < m_cutBoxes.size(); ++i) {
        const CutBox& held = m_cutBoxes[i];
        if (held.box == box) {
            into = i;
            break;
        }
        if (withinHeight && held.withinHeight && held.box.left() == box.left() && held.box.right() == box.right() &&
            into == m_cutBoxes.size())
            into = i;
    }
    if (into == m_cutBoxes.size() && m_cutBoxes.size() >= kMostBoxes) return false;
    const QRectF target = into < m_cutBoxes.size() ? m_cutBoxes[into].box.united(box) : box;
    // Each box lets through only its own glyphs.
    for (size_t i = 0; i < m_cutBoxes.size(); ++i)
        if (i != into && (m_cutBoxes[i].box.intersects(target) || ink.intersects(m_cutBoxes[i].box))) return false;
    for (const CutInk& held : m_cutInks)
        if (held.box != into && held.ink.intersects(target)) return false;
    if (into < m_cutBoxes.size()) {
        CutBox& held = m_cutBoxes[into];
        held.withinHeight = held.withinHeight && withinHeight;
        held.box = target;
    } else {
        m_cutBoxes.push_back({box, withinHeight});
    }
    m_cutInks.push_back({ink, into});
    return true;
}

void TextRuns::Draw(QPainter& painter, const PlacedLine& line, const QPointF& origin, const QColor& color, const QRectF& clip) {
    if (line.runs.isEmpty()) return;
    // A pixel of room: glyphs whose ink lies inside their box are drawn unclipped.
    const bool clipped = !clip.contains(line.ink.translated(origin).adjusted(-1, -1, 1, 1));
    bool decorated = false;
    for (const QGlyphRun& run : line.runs) decorated = decorated || run.overline() || run.underline() || run.strikeOut();
    if (!clipped && !line.layoutUnits) {
        // Kept with the lines before it of the same font and colour, sent as one run.
        const QPointF at(std::round(origin.x()), std::round(origin.y()));
        for (const QGlyphRun& run : line.runs) {
            if (run.overline() || run.underline() || run.strikeOut()) {
                Flush(painter);
                painter.setPen(color);
                painter.drawGlyphRun(at, run);
                continue;
            }
            holdFor(painter, run.rawFont(), color);
            m_pendingGlyphs.append(run.glyphIndexes());
            for (const QPointF& p : run.positions()) m_pendingPositions.push_back(p + at);
        }
        return;
    }
    if (!line.layoutUnits && !decorated) {
        // Clipped: the glyphs inside the box are held with the unclipped ones, those the box
        // cuts with the cut glyphs, those outside it are left out.
        const QPointF at(std::round(origin.x()), std::round(origin.y()));
        const QRectF within = clip.translated(-at);  // the clip from the start of the baseline
        for (qsizetype r = 0; r < line.runs.size(); ++r) {
            const QGlyphRun& run = line.runs[r];
            const QList<QRectF>& ink = line.glyphInk[r];
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            QList<quint32> cutGlyphs;
            QList<QPointF> cutPositions;
            QRectF cutInk;
            holdFor(painter, run.rawFont(), color);
            enum Place : char { Outside, Inside, Cut };
            QVarLengthArray<Place, 64> place(ink.size());
            for (qsizetype i = 0; i < ink.size(); ++i) {
                const QRectF& g = ink[i];
                if (g.isEmpty()) place[i] = g.left() >= within.left() && g.left() <= within.right() ? Inside : Outside;
                else place[i] = within.contains(g) ? Inside : g.intersects(within) ? Cut : Outside;
            }
            // A word the box cuts goes with the cut glyphs as a whole: a text reader joins
            // glyphs into words only when they follow each other in the page.
            for (qsizetype i = 0; i < ink.size();) {
                qsizetype end = i;
                bool cut = false;
                for (; end < ink.size() && !ink[end].isEmpty(); ++end) cut = cut || place[end] == Cut;
                for (qsizetype j = i; cut && j < end; ++j)
                    if (place[j] == Inside) place[j] = Cut;
                i = std::max(end, i + 1);
            }
            for (qsizetype i = 0; i < ink.size(); ++i) {
                if (place[i] == Inside) {
                    m_pendingGlyphs.push_back(glyphs[i]);
                    m_pendingPositions.push_back(positions[i] + at);
                } else if (place[i] == Cut) {
                    cutGlyphs.push_back(glyphs[i]);
                    cutPositions.push_back(positions[i] + at);
                    cutInk = cutInk.isNull() ? ink[i] : cutInk.united(ink[i]);
                }
            }
            if (cutGlyphs.isEmpty()) continue;
            cutInk.translate(at);
            if (!holdCutBox(clip, cutInk)) {
                flushCut(painter);
                holdCutBox(clip, cutInk);
            }
            m_cutGlyphs.append(cutGlyphs);
            m_cutPositions.append(cutPositions);
        }
        return;
    }
    Flush(painter);
    painter.setPen(color);
    if (clipped || line.layoutUnits) {
        painter.save();
        if (clipped) painter.setClipRect(clip, Qt::IntersectClip);
    }
    QPointF at = line.layoutUnits ? origin : QPointF(std::round(origin.x()), std::round(origin.y()));
    const QRectF within = clip.translated(-at);  // the clip from the start of the baseline
    if (line.layoutUnits) {
        painter.translate(origin);
        painter.scale(m_dpiX / m_unitsPerInch, m_dpiY / m_unitsPerInch);
        at = QPointF(0, 0);
    }
    for (qsizetype r = 0; r < line.runs.size(); ++r) {
        const QGlyphRun& run = line.runs[r];
        const QList<QRectF>& ink = line.glyphInk[r];
        if (!clipped) {
            painter.drawGlyphRun(at, run);
            continue;
        }
        // Only the glyphs that show, in their places.
        QList<quint32> glyphs;
        QList<QPointF> positions;
        const QList<quint32> allGlyphs = run.glyphIndexes();
        const QList<QPointF> allPositions = run.positions();
        for (qsizetype i = 0; i < ink.size(); ++i)
            if (ink[i].isEmpty() ? ink[i].left() >= within.left() && ink[i].left() <= within.right() : ink[i].intersects(within)) {
                glyphs.push_back(allGlyphs[i]);
                positions.push_back(allPositions[i]);
            }
        if (glyphs.size() == allGlyphs.size()) {
            painter.drawGlyphRun(at, run);
        } else if (!glyphs.isEmpty()) {
            QGlyphRun shown = run;
            shown.setGlyphIndexes(glyphs);
            shown.setPositions(positions);
            painter.drawGlyphRun(at, shown);
        }
    }
    if (clipped || line.layoutUnits) painter.restore();
}

}  // namespace print
