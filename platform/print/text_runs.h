#pragma once

// Lines of text laid out once and printed as glyph runs.
//
// Report texts are laid out with a font whose pixel size is given at a fine layout
// resolution (7,200 units per inch: a 10-point font is 1,000 pixels high), so that widths
// are the same on every device. Qt's FreeType engine caches no glyph that large, so every
// QPainter::drawText of such a font shapes the line again and loads every glyph's outline
// for its advance; printing a long report spent most of its time there. TextRuns shapes
// each distinct line of a font once, keeps its glyphs placed in device pixels (a font of
// the device's size, positions scaled from the layout to the nearest device pixel, as a
// printer places glyphs), and draws them with QPainter::drawGlyphRun: the glyphs land
// within a device pixel of where the layout put them, with no painter transform or clip
// changed for a line whose ink lies inside its box. Whole pixels also keep a PDF page
// short: Qt writes every glyph's offset, and a whole number is written in a few digits
// where a fraction takes nine, and the page stream is compressed byte by byte.

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace print {

/// One line of text laid out with a font and placed on a device.
struct PlacedLine {
    /// The glyphs, in device pixels from the start of the line's baseline; in layout units
    /// when `layoutUnits` (a device whose horizontal and vertical resolutions differ, drawn
    /// under a painter scale).
    QList<QGlyphRun> runs;
    bool layoutUnits = false;
    /// The advance width in device pixels (QFontMetricsF's horizontal advance, scaled).
    qreal width = 0;
    /// What the glyphs' outlines cover, in device pixels from the start of the baseline:
    /// the whole line, and each glyph of each run.
    QRectF ink;
    QList<QList<QRectF>> glyphInk;
};

class TextRuns {
public:
    /// Lines of fonts whose pixel sizes are given at `unitsPerInch`, placed on a device of
    /// `dpiX` by `dpiY`. At most `capacity` lines are kept; past that they are laid out anew.
    TextRuns(qreal unitsPerInch, int dpiX, int dpiY, int capacity = 20000);

    int PixelsPerInchX() const { return m_dpiX; }
    int PixelsPerInchY() const { return m_dpiY; }

    /// The line `text` (one line; tabs are blanks) in `layoutFont`, laid out on first use;
    /// the reference holds until the next call of Line.
    const PlacedLine& Line(const QFont& layoutFont, const QString& text);

    /// Draws the line with its baseline starting at `origin` (device pixels, taken to the
    /// nearest) in `color`.
    /// The glyphs are clipped to `clip` (within any clip the painter has) when their ink
    /// reaches past it; glyphs wholly outside it are left out (they would not show, and a
    /// PDF file carries every glyph it is given). Glyphs may be held back and sent with the
    /// next lines of their font and colour as one run (a PDF page then states the font and
    /// colour once for them): those whose ink lies inside the box in one unclipped run, the
    /// glyphs cut by their box in one run clipped to all their boxes, as long as no box and
    /// no such glyph's ink meets another line's box (each then shows exactly what its own
    /// box lets through). Call Flush before anything else is drawn with the painter, and
    /// before the page ends. Leaves the painter's pen set.
    void Draw(QPainter& painter, const PlacedLine& line, const QPointF& origin, const QColor& color, const QRectF& clip);
    /// Draws the lines held back.
    void Flush(QPainter& painter);
    /// Drops the lines held back (a page given up).
    void Discard() {
        m_pendingGlyphs.clear();
        m_pendingPositions.clear();
        m_cutGlyphs.clear();
        m_cutPositions.clear();
        m_cutBoxes.clear();
        m_cutInks.clear();
    }

    /// Lines laid out so far and lines found already laid out (for tests and benchmarks).
    qint64 Misses() const { return m_misses; }
    qint64 Hits() const { return m_hits; }

private:
    struct FontLines {
        QFont font;
        QHash<QString, PlacedLine> lines;
    };
    FontLines& linesOf(const QFont& font);
    PlacedLine layOut(const QFont& font, const QString& text);
    QRawFont deviceFont(const QRawFont& layoutFont);
    /// Holds glyphs of `font` and `color` back: flushes what is held of another font or colour.
    void holdFor(QPainter& painter, const QRawFont& font, const QColor& color);
    /// Holds back the box of cut glyphs whose ink covers `ink` when it fits with the boxes
    /// held: answers false when it does not (the held glyphs must go first).
    bool holdCutBox(const QRectF& box, const QRectF& ink);
    void flushCut(QPainter& painter);

    qreal m_unitsPerInch;
    int m_dpiX;
    int m_dpiY;
    int m_capacity;
    int m_size = 0;
    std::vector<FontLines> m_fonts;
    int m_lastFont = -1;
    std::vector<std::pair<QRawFont, QRawFont>> m_deviceFonts;  ///< layout raw font → device raw font
    QRawFont m_pendingFont;
    QColor m_pendingColor;
    QList<quint32> m_pendingGlyphs;
    QList<QPointF> m_pendingPositions;
    /// Glyphs held back that their boxes cut (of m_pendingFont and m_pendingColor), and the
    /// boxes with the ink of their cut glyphs.
    /// Boxes of one column whose cut glyphs' ink lies within their own box's height are
    /// held as one box from the first to the last (the height between lets nothing more
    /// of those glyphs through).
    struct CutBox {
        QRectF box;
        bool withinHeight = false;
    };
    struct CutInk {
        QRectF ink;  ///< of one line's cut glyphs
        size_t box;  ///< in m_cutBoxes
    };
    QList<quint32> m_cutGlyphs;
    QList<QPointF> m_cutPositions;
    std::vector<CutBox> m_cutBoxes;
    std::vector<CutInk> m_cutInks;
    qint64 m_misses = 0;
    qint64 m_hits = 0;
};

}  // namespace print
