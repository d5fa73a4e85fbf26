#pragma once

// What the Windows metafile player and the enhanced metafile player share: the pens,
// brushes and fonts their records make, and how each becomes Qt's; the bitmaps their
// records carry; and the raster operations of their records. Internal to the drawing layer.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

class QPainter;

namespace paint::detail {

/// A colour as the records keep it: red, green and blue in the low three bytes.
QColor ColorRef(quint32 value);

struct PenObject {
    int style = 0;  ///< the low four bits the dash (5 none), then the cap and the join
    double width = 0;
    QColor color = Qt::black;
};
struct BrushObject {
    int style = 0;  ///< 0 solid, 1 none, 2 hatched, 3 pattern
    QColor color = Qt::white;
    int hatch = 0;
    QImage pattern;
};
struct FontObject {
    int height = 0;  ///< positive: the cell's height; negative: the characters'
    int escapement = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QString face;
};
struct OtherObject {};
using GdiObject = std::variant<std::monostate, PenObject, BrushObject, FontObject, OtherObject>;

/// The pen drawn with: `scale` turns the pen's width into the painter's units, and
/// `devicePerUnit` is the device pixels of one of those units. A pen of width 0, or
/// thinner than a pixel of the device, is one pixel wide; a width Qt refuses (from 2^15 on)
/// is cut to the largest it takes.
QPen MakePen(const PenObject& pen, double scale, double devicePerUnit);
QBrush MakeBrush(const BrushObject& brush);
/// The font made in logical units: its pixel size is the height (a cell's height a fifth
/// smaller), at most 2^16 units so that a lying height never asks for a giant face.
QFont MakeFont(const FontObject& font);

/// Draws `text` with the left end of its baseline at `at` (in the painter's units) in
/// `font`, whose pixel size may be anything up to 2^16, in the pen's colour. The letters are
/// shaped at most 256 pixels high and scaled the rest of the way (the glyph cache would
/// otherwise make images of the full size), and on an image or a screen letters the device
/// would make larger than 2048 pixels along an axis are filled as outlines.
void DrawLetters(QPainter& painter, const QPointF& at, const QFont& font, const QString& text);
/// Whether letters of `pixelSize` in the painter's units are drawn as outlines.
bool LettersAsOutlines(const QPainter& painter, double pixelSize);

/// A device-independent bitmap as a record carries it (header, colours, bits), decoded.
std::optional<QImage> DecodeDib(const char* data, qsizetype length);

/// Binary raster operations of lines and shapes (1 black ... 13 copy the pen ... 16 white).
constexpr int kCopyPen = 13;
/// Draws a figure (`draw` draws it with the painter's pen and brush) filled with `brush` and
/// outlined with `pen` through the binary raster operation `rop2`: the fill first, then the
/// outline, each combined with what is below.
void DrawWithRop2(QPainter& painter, const QPen& pen, const QBrush& brush, int rop2,
                  const std::function<void(QPainter&)>& draw);
/// Draws `image` into `target` through the ternary raster operation `rop` (whose pattern
/// is `brush`); answers false for an operation that is a plain copy of the source, which
/// the caller draws itself.
bool DrawImageWithRop3(QPainter& painter, const QRectF& target, const QImage& image, const QBrush& brush, quint32 rop);
/// Fills `target` through a ternary raster operation that uses no source: the pattern
/// `brush`, black, white, the destination inverted, or nothing.
void FillWithRop3(QPainter& painter, const QRectF& target, const QBrush& brush, quint32 rop);

}  // namespace paint::detail
