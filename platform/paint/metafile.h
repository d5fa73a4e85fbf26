#pragma once

// Windows metafiles (WMF, with or without the placeable header): a list of drawing records
// read and checked once, then played on any QPainter: a widget, a preview page, a printer
// page, a PDF file or an image.

#include "platform/base/result.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <vector>

class QPainter;
class QRectF;

namespace paint {

/// A Windows metafile. Read checks every record against the bytes and the object table the
/// header declares, and plays the whole file once without drawing, so that a damaged file
/// is an error there and Draw never meets one. Drawn: lines, rectangles, rounded rectangles,
/// ellipses, arcs, pies and chords, polygons and poly-polygons with both fill modes, pens
/// (styles and widths), solid, hatched and pattern brushes, text with its font, colour,
/// alignment, background and escapement, device-independent bitmaps (copied; AND, OR and
/// XOR on images), pixels, clipping rectangles and saved states. Palettes, regions as clip
/// shapes, raster operations on lines and the escape records are read and passed over.
class Metafile {
public:
    /// Reads the bytes of a metafile; errors carry the picture code kPictureDamaged.
    static base::Result<Metafile> Read(const QByteArray& bytes);

    /// The picture's frame in the file's logical units: the placeable header's box, else
    /// the first window the file sets (or the extent of what it draws when it sets none).
    QRect Frame() const { return m_frame; }
    /// The picture's own size in pixels at 96 dots per inch (placeable: its box at its units
    /// per inch; otherwise one logical unit is one pixel).
    QSize Size() const { return m_size; }

    /// Plays the records so that the frame fills `target` (in the painter's coordinates).
    void Draw(QPainter& painter, const QRectF& target) const;
    /// The picture drawn into an image of `size` over `background` (transparent allowed).
    QImage Render(const QSize& size, const QColor& background, bool antialiased = true) const;

private:
    struct Record {
        quint16 function = 0;
        qsizetype params = 0;  ///< offset of the parameters in m_bytes
        qsizetype length = 0;  ///< bytes of parameters
    };
    friend class MetafilePlayer;

    QByteArray m_bytes;
    std::vector<Record> m_records;
    int m_objectCount = 0;
    QRect m_frame;
    QSize m_size;
};

}  // namespace paint
