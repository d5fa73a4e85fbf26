#pragma once

// Windows metafiles (WMF, with or without the placeable header) and enhanced metafiles
// (EMF): a list of drawing records read and checked once, then played on any QPainter: a
// widget, a preview page, a printer page, a PDF file or an image.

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
/// alignment, background and escapement, device-independent bitmaps, pixels, clipping
/// rectangles and saved states, every raster operation of lines, shapes and bitmaps (on a
/// device that cannot combine with what it holds, such as a PDF file or a printer, the
/// result over white paper). Palettes, regions as clip shapes and the escape records are
/// read and passed over.
class Metafile {
public:
    /// Reads the bytes of a metafile, WMF or EMF by its header; errors carry the picture
    /// code kPictureDamaged.
    static base::Result<Metafile> Read(const QByteArray& bytes);

    /// True for an enhanced metafile (EMF). Its records are played by their own player:
    /// headers, polygons and polylines (16- and 32-bit points), Bezier curves, rectangles,
    /// ellipses, arcs, pies and chords, lines and moves, paths (filled, stroked, clipped),
    /// pens, brushes and fonts (made, selected, deleted, and the stock ones), wide text,
    /// bitmaps copied by BitBlt, StretchBlt and StretchDIBits, window and viewport extents
    /// and origins with every mapping mode, world transforms, saved states, clipping
    /// rectangles and regions, colours and modes; and the EMF+ records that comments carry
    /// (emf_plus.h), which once present draw the picture in place of the plain records
    /// (those still draw after an EMF+ GetDC record). Palettes and the rest are read and
    /// passed over.
    bool Enhanced() const { return m_enhanced; }

    /// The picture's frame in the file's logical units: the placeable header's box, else
    /// the first window the file sets (or the extent of what it draws when it sets none).
    /// For an enhanced metafile, the header's frame in the pixels of its reference device.
    QRect Frame() const { return m_frame; }
    /// The picture's own size in pixels at 96 dots per inch (placeable: its box at its units
    /// per inch; enhanced: its frame in hundredths of a millimetre; otherwise one logical
    /// unit is one pixel).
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
    friend class EnhancedMetafilePlayer;

    static base::Result<Metafile> readEnhanced(const QByteArray& bytes);
    void drawEnhanced(QPainter& painter, const QRectF& target) const;

    QByteArray m_bytes;
    std::vector<Record> m_records;
    int m_objectCount = 0;
    QRect m_frame;
    QSize m_size;
    bool m_enhanced = false;
    double m_pixelsPerMm = 96 / 25.4;  ///< the enhanced metafile's reference device
};

}  // namespace paint
