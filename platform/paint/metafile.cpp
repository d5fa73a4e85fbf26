/*
 * Reads a Windows metafile into a list of record offsets over its bytes, checks it and plays it on
 * a QPainter. Reading walks the records up to the end record, then plays them once without a
 * painter, so that faults surface before anything is drawn; drawing plays the same list again onto
 * a target. The player carries a device state, an object table and a stack of saved states from
 * record to record, so the records must run in file order. Enhanced metafiles branch off to their
 * own reader and drawing routine, and rendering to an image goes through the ordinary drawing
 * path.
 */
#include "platform/paint/metafile.h"

#include "platform/paint/metafile_objects.h"
#include "platform/paint/picture.h"

#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <optional>
#include <variant>

namespace paint {

namespace {

// Record functions.
enum : quint16 {
    kEof = 0x0000,
    kRealizePalette = 0x0035,
    kSaveDc = 0x001E,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetRop2 = 0x0104,
    kSetPolyFillMode = 0x0106,
    kRestoreDc = 0x0127,
    kSelectClipRegion = 0x012C,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kDeleteObject = 0x01F0,
    kCreatePatternBrush = 0x01F9,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kOffsetWindowOrg = 0x020F,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kSelectPalette = 0x0234,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kCreatePalette = 0x00F7,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kScaleWindowExt = 0x0410,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kSetPixel = 0x041F,
    kTextOut = 0x0521,
    kPolyPolygon = 0x0538,
    kRoundRect = 0x061C,
    kPatBlt = 0x061D,
    kCreateRegion = 0x06FF,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
    kDibBitBlt = 0x0940,
    kExtTextOut = 0x0A32,
    kDibStretchBlt = 0x0B41,
    kDibCreatePatternBrush = 0x0142,
    kStretchDib = 0x0F43,
};

// The largest side of a picture, in pixels at 96 dpi (about a metre): the image made of it
// stays below 64 MB.
constexpr int kMaxSide = 4096;

// The reason may itself contain a %1. It survives this call, because arg doesn't expand markers in
// the text it inserts, and Play later puts the record number there.
base::Error damaged(const QString& why) {
    return base::MakeError(kPictureDamaged, QStringLiteral("The Windows metafile is damaged and cannot be read (%1).").arg(why));
}

using detail::BrushObject;
using detail::FontObject;
using detail::GdiObject;
using detail::OtherObject;
using detail::PenObject;

QColor colorRef(quint32 value) { return detail::ColorRef(value); }

// The part of the device context that a save record copies and a restore record brings back. Pen,
// brush and font are held as copies, so deleting an object from the table doesn't disturb the one
// in use.
struct DcState {
    PenObject pen{0, 0, Qt::black};
    BrushObject brush{0, Qt::white, 0, {}};
    FontObject font;
    int rop2 = detail::kCopyPen;
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    bool opaque = true;
    int textAlign = 0;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    QPoint windowOrg;
    QSize windowExt;  ///< invalid until the file sets one
    // Already in frame coordinates, as map returned it, and not in logical units.
    QPointF position;
};

}  // namespace

/// Plays the records of a metafile, on a painter, or without one to check them.
class MetafilePlayer {
public:
    // The object table gets its full size from the header's count and starts with empty slots; it
    // doesn't grow later. The file is held by reference and must outlive the player.
    MetafilePlayer(const Metafile& file, QPainter* painter, const QRectF& target)
        : m_file(file), m_painter(painter), m_target(target), m_objects(size_t(file.m_objectCount)) {}

    /// Plays every record; the first fault ends the play with its reason.
    std::optional<base::Error> Play();
    /// The box of the logical points drawn (for a file without a frame of its own).
    QRectF Drawn() const { return m_drawn; }
    /// The first window the file set, if any.
    std::optional<QRect> FirstWindow() const { return m_firstWindow; }

private:
    // Counts from the first parameter byte, after the 6 bytes of size and function. The readers
    // below take byte offsets and check nothing themselves, so a case must call this before it
    // reads.
    bool has(qsizetype bytes) const { return m_record->length >= bytes; }
    qint16 s16(qsizetype at) const {
        return qFromLittleEndian<qint16>(m_file.m_bytes.constData() + m_record->params + at);
    }
    quint16 u16(qsizetype at) const { return quint16(s16(at)); }
    quint32 u32(qsizetype at) const {
        return qFromLittleEndian<quint32>(m_file.m_bytes.constData() + m_record->params + at);
    }
    const char* at(qsizetype offset) const { return m_file.m_bytes.constData() + m_record->params + offset; }

    /// A logical point in frame coordinates (the window mapped onto the frame).
    QPointF map(int x, int y) {
        // With a window 100 units wide from 0 and a frame 200 wide from 0, x = 50 lands on 100.
        // Without a usable window or frame the point passes through unchanged, which is what
        // happens during Read's check, since the frame is set only after it.
        QPointF p(x, y);
        if (m_state.windowExt.isValid() && m_state.windowExt.width() != 0 && m_state.windowExt.height() != 0 &&
            m_frame.width() != 0 && m_frame.height() != 0) {
            p = QPointF(m_frame.left() + (x - m_state.windowOrg.x()) * double(m_frame.width()) / m_state.windowExt.width(),
                        m_frame.top() + (y - m_state.windowOrg.y()) * double(m_frame.height()) / m_state.windowExt.height());
        }
        if (!m_painter) m_drawn = m_drawn.isNull() ? QRectF(p, QSizeF(0, 0)) : m_drawn.united(QRectF(p, QSizeF(0, 0)));
        return p;
    }
    double scaleX() const {
        return m_state.windowExt.isValid() && m_state.windowExt.width() != 0 && m_frame.width() != 0
                   ? std::abs(double(m_frame.width()) / m_state.windowExt.width())
                   : 1.0;
    }
    double scaleY() const {
        return m_state.windowExt.isValid() && m_state.windowExt.height() != 0 && m_frame.height() != 0
                   ? std::abs(double(m_frame.height()) / m_state.windowExt.height())
                   : 1.0;
    }
    /// A rectangle given as left, top, right, bottom at `offset` in the order bottom, right,
    /// top, left (as the records store it).
    QRectF rectAt(qsizetype offset) {
        const QPointF a = map(s16(offset + 6), s16(offset + 4));
        const QPointF b = map(s16(offset + 2), s16(offset));
        return QRectF(a, b).normalized();
    }

    /// A figure's box as the device draws it: the right and bottom edges one device pixel
    /// in, so that a box of left..right covers left..right-1 with its outline inside.
    QRectF figure(QRectF box) const {
        if (!m_painter) return box;
        const QTransform& t = m_painter->transform();
        // One device pixel expressed in frame units: at a scale of 2 it is 0.5, so a box 10 wide
        // becomes 9.5. Boxes no larger than a pixel keep their size, so they don't vanish.
        const double px = t.m11() != 0 ? 1.0 / std::abs(t.m11()) : 0, py = t.m22() != 0 ? 1.0 / std::abs(t.m22()) : 0;
        if (box.width() > px) box.setWidth(box.width() - px);
        if (box.height() > py) box.setHeight(box.height() - py);
        return box;
    }

    std::optional<base::Error> playRecord();
    std::optional<base::Error> addObject(GdiObject object);
    QPen pen() const;
    QBrush brush() const;
    void shape(const std::function<void(QPainter&)>& draw);
    std::optional<base::Error> text(int x, int y, const QByteArray& bytes, const std::vector<int>& dx,
                                    std::optional<QRectF> box, int options);
    std::optional<base::Error> blit(quint32 rop, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc,
                                    int wSrc, int hSrc, qsizetype dibOffset);
    void arc(int kind);

    const Metafile& m_file;
    QPainter* m_painter;
    QRectF m_target;
    QRectF m_frame;
    // The record being played. Play sets it before each call of playRecord, and the parameter
    // readers above depend on it.
    const Metafile::Record* m_record = nullptr;
    // The index of a slot is the handle by which later records select or delete the object, so
    // objects must never be moved between slots.
    std::vector<GdiObject> m_objects;
    DcState m_state;
    std::vector<DcState> m_saved;
    QRectF m_drawn;
    std::optional<QRect> m_firstWindow;
    // Painter saves made by save records and not yet restored. The save that Play makes for itself
    // isn't counted.
    int m_savedPainter = 0;
};

std::optional<base::Error> MetafilePlayer::Play() {
    m_frame = m_file.m_frame;
    if (m_painter) {
        // Paired with the last restore below, so the caller gets the painter back with its own
        // transform, clip and pen.
        m_painter->save();
        if (m_frame.width() != 0 && m_frame.height() != 0) {
            // Applied to a point from the last call to the first: the frame's corner goes to the
            // origin, the frame is scaled to the target's size, then moved to the target. A frame
            // 1000 wide on a target 500 wide gives a scale of 0.5. It is combined with the
            // caller's transform and doesn't replace it.
            QTransform t;
            t.translate(m_target.left(), m_target.top());
            t.scale(m_target.width() / m_frame.width(), m_target.height() / m_frame.height());
            t.translate(-m_frame.left(), -m_frame.top());
            m_painter->setTransform(t, true);
        }
        m_painter->setClipRect(m_frame, Qt::IntersectClip);
    }
    std::optional<base::Error> fault;
    for (size_t i = 0; i < m_file.m_records.size() && !fault; ++i) {
        m_record = &m_file.m_records[i];
        fault = playRecord();
        // Fills the %1 left in the reason with the record's number, counted from 1. A reason
        // returned by playRecord therefore needs that marker.
        if (fault) fault->text = fault->text.arg(i + 1);
    }
    // A file may save more often than it restores, or stop at a fault in between, so the leftover
    // saves are unwound before Play's own.
    if (m_painter) {
        while (m_savedPainter-- > 0) m_painter->restore();
        m_painter->restore();
    }
    return fault;
}

// Takes the lowest free slot, the way Windows hands out metafile handles. The file doesn't store
// the index of a new object, so this order is what makes later select records find the right one.
std::optional<base::Error> MetafilePlayer::addObject(GdiObject object) {
    for (GdiObject& slot : m_objects) {
        if (std::holds_alternative<std::monostate>(slot)) {
            slot = std::move(object);
            return std::nullopt;
        }
    }
    return damaged(QStringLiteral("record %1 makes more objects than the header declares"));
}

QPen MetafilePlayer::pen() const {
    return detail::MakePen(m_state.pen, scaleX(), m_painter ? std::abs(m_painter->transform().m11()) : 1.0);
}

QBrush MetafilePlayer::brush() const { return detail::MakeBrush(m_state.brush); }

// Common path for outlined and filled figures: the caller supplies just the geometry, while pen,
// brush and raster operation come from the current state. The callback isn't run in a play without
// a painter, so records must be checked, and their points mapped, before the call.
void MetafilePlayer::shape(const std::function<void(QPainter&)>& draw) {
    if (!m_painter) return;
    // Hatches are drawn over the background colour when the mode is opaque.
    m_painter->setBackground(m_state.bkColor);
    m_painter->setBackgroundMode(m_state.opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    detail::DrawWithRop2(*m_painter, pen(), brush(), m_state.rop2, draw);
}

void MetafilePlayer::arc(int kind) {
    // The end point is stored first, then the start point, then the box from byte 8, each with y
    // before x.
    const QRectF box = figure(rectAt(8));
    const QPointF start = map(s16(6), s16(4));
    const QPointF end = map(s16(2), s16(0));
    const QPointF c = box.center();
    // Y grows downwards here, while Qt counts angles counter-clockwise from three o'clock, so the
    // y difference is taken as centre minus point.
    const double a0 = std::atan2(c.y() - start.y(), start.x() - c.x()) * 180.0 / M_PI;
    const double a1 = std::atan2(c.y() - end.y(), end.x() - c.x()) * 180.0 / M_PI;
    // The figure runs counter-clockwise from start to end, so the span must be positive. A start
    // at 90 and an end at 0 degrees give -90, hence 270; equal angles give a full turn of 360. Qt
    // wants sixteenths of a degree, so 270 becomes 4320.
    double span = a1 - a0;
    while (span <= 0) span += 360.0;
    const int from = qRound(a0 * 16);
    const int length = qRound(span * 16);
    shape([&](QPainter& p) {
        if (kind == kArc) p.drawArc(box, from, length);
        else if (kind == kPie) p.drawPie(box, from, length);
        else p.drawChord(box, from, length);
    });
}

std::optional<base::Error> MetafilePlayer::text(int x, int y, const QByteArray& bytes, const std::vector<int>& dx,
                                                std::optional<QRectF> box, int options) {
    // Latin-1 turns each byte into exactly one character, so the string stays as long as the byte
    // count and can be matched with the list of advances.
    const QString string = QString::fromLatin1(bytes);
    // Bit 1 of the alignment means that text starts at the current position and that the record's
    // own x and y are ignored. When drawing, the position then moves on by the text's width at the
    // end.
    QPointF origin = (m_state.textAlign & 1) ? m_state.position : map(x, y);
    if (!m_painter) return std::nullopt;
    const FontObject& f = m_state.font;
    // The font is made in logical units and drawn through a scale, so small units keep
    // their precision; a positive height is the cell's, a negative one the characters'.
    const QFont font = detail::MakeFont(f);
    const QFontMetricsF metrics(font);
    double width = 0;
    // The record's own advances decide the width when it has them, so alignment and background
    // agree with where the characters are placed.
    if (!dx.empty()) {
        for (int d : dx) width += d;
    } else {
        width = metrics.horizontalAdvance(string);
    }
    m_painter->save();
    if (box && (options & 0x0002)) m_painter->fillRect(*box, m_state.bkColor);
    if (box && (options & 0x0004)) m_painter->setClipRect(*box, Qt::IntersectClip);
    // From here on the reference point is (0, 0) and lengths are logical units. The escapement is
    // in tenths of a degree counter-clockwise and Qt rotates clockwise, hence the minus: 900
    // becomes -90 and the text runs upwards.
    m_painter->translate(origin);
    m_painter->scale(scaleX(), scaleY());
    if (f.escapement) m_painter->rotate(-(f.escapement / 10.0));
    const int horizontal = m_state.textAlign & 6;
    const int vertical = m_state.textAlign & 24;
    // Shifts the text relative to the reference point. For a width of 40, centred text starts at
    // -20, right-aligned at -40 and left-aligned at 0. Vertically the point is the baseline (24),
    // the bottom of the cell (8) or otherwise its top, where the baseline lies one ascent below.
    const double left = horizontal == 6 ? -width / 2 : horizontal == 2 ? -width : 0;
    const double baseline = vertical == 24 ? 0 : vertical == 8 ? -metrics.descent() : metrics.ascent();
    m_painter->setFont(font);
    // Skipped when the record asked for its whole box to be filled, as that has been done above.
    if (m_state.opaque && !(options & 0x0002))
        m_painter->fillRect(QRectF(left, baseline - metrics.ascent(), width, metrics.height()), m_state.bkColor);
    m_painter->setPen(m_state.textColor);
    // Each character is drawn on its own at the sum of the advances before it: with advances 7 and
    // 5, the second starts at left + 7. Without a matching list the string is drawn in one piece
    // with the font's own widths.
    if (!dx.empty() && size_t(string.size()) == dx.size()) {
        double pos = left;
        for (qsizetype i = 0; i < string.size(); ++i) {
            detail::DrawLetters(*m_painter, QPointF(pos, baseline), font, QString(string.at(i)));
            pos += dx[size_t(i)];
        }
    } else {
        detail::DrawLetters(*m_painter, QPointF(left, baseline), font, string);
    }
    m_painter->restore();
    // The width is in logical units and the position in frame units, hence the scale.
    if (m_state.textAlign & 1) m_state.position += QPointF(width * scaleX(), 0);
    return std::nullopt;
}

std::optional<base::Error> MetafilePlayer::blit(quint32 rop, int xDest, int yDest, int wDest, int hDest, int xSrc,
                                                int ySrc, int wSrc, int hSrc, qsizetype dibOffset) {
    // Opposite corners are mapped and then put in order, because a width or height may be
    // negative. The signs are still needed below to flip the image.
    const QRectF dest = QRectF(map(xDest, yDest), map(xDest + wDest, yDest + hDest)).normalized();
    if (dibOffset < 0) {
        // No bitmap: the operation fills with the brush, black or white.
        if (!m_painter) return std::nullopt;
        detail::FillWithRop3(*m_painter, dest, brush(), rop);
        return std::nullopt;
    }
    // Decoded before the painter is tested, so the check in Read already refuses a file whose
    // bitmap can't be decoded.
    const std::optional<QImage> image = detail::DecodeDib(at(dibOffset), m_record->length - dibOffset);
    if (!image) return damaged(QStringLiteral("the bitmap of record %1 cannot be decoded"));
    if (!m_painter) return std::nullopt;
    QRect source(xSrc, ySrc, wSrc, hSrc);
    // Limits the part to pixels the image really has; a source rectangle wholly outside it draws
    // nothing.
    source = source.normalized().intersected(image->rect());
    if (source.isEmpty()) return std::nullopt;
    m_painter->save();
    // Images flip when the destination's width or height is negative.
    const QImage part = image->copy(source).mirrored(wDest < 0, hDest < 0);
    // When the helper returns false, the part is drawn as a plain copy and the raster operation is
    // passed over.
    if (!detail::DrawImageWithRop3(*m_painter, dest, part, brush(), rop)) m_painter->drawImage(dest, part);
    m_painter->restore();
    return std::nullopt;
}

// Runs one record, which changes the state, changes the object table or draws. Most records store
// the arguments of the Windows call in reverse, so y comes before x and height before width.
// Lengths are tested with or without a painter, which is what lets Read use the same code as its
// check.
std::optional<base::Error> MetafilePlayer::playRecord() {
    const quint16 function = m_record->function;
    // The fixed parameters of each record: the high byte of the function is their count of
    // 16-bit words for most records; the variable ones are checked where they are read.
    static const auto tooShort = [] { return damaged(QStringLiteral("record %1 is too short")); };
    auto need = [&](qsizetype bytes) { return has(bytes); };
    switch (function) {
    // Mapping mode and viewport have no effect because the window is mapped straight onto the
    // frame. The end record needs no action, as Read adds nothing to the list after it.
    case kEof:
    case kRealizePalette:
    case kSetMapMode:
    case kSetViewportOrg:
    case kSetViewportExt:
    case kSelectPalette:
        return std::nullopt;
    case kSaveDc:
        m_saved.push_back(m_state);
        if (m_painter) {
            m_painter->save();
            ++m_savedPainter;
        }
        return std::nullopt;
    case kRestoreDc: {
        if (!need(2)) return tooShort();
        const int n = s16(0);
        // A negative number counts back from the latest save, so -1 undoes one. A positive number
        // names a level: with 3 saves, 1 gives 3 - 1 + 1 = 3 pops and returns to the state of the
        // first save. The loop stops when the stack is empty, whatever number the file gives.
        int pops = n < 0 ? -n : int(m_saved.size()) - n + 1;
        while (pops-- > 0 && !m_saved.empty()) {
            m_state = m_saved.back();
            m_saved.pop_back();
            // The painter is popped along with the state so that its clip matches. The count keeps
            // a surplus restore from taking back Play's own save.
            if (m_painter && m_savedPainter > 0) {
                m_painter->restore();
                --m_savedPainter;
            }
        }
        return std::nullopt;
    }
    case kSetBkMode:
        if (!need(2)) return tooShort();
        m_state.opaque = u16(0) == 2;
        return std::nullopt;
    case kSetRop2:
        if (!need(2)) return tooShort();
        // Raster operations for pens are numbered 1 to 16; other values are pulled into that
        // range.
        m_state.rop2 = std::clamp(int(u16(0)), 1, 16);
        return std::nullopt;
    case kPatBlt: {
        if (!need(12)) return tooShort();
        // The operation fills with the brush and has no bitmap, which the -1 tells blit. The
        // source arguments are then unused.
        const int h = s16(4), w = s16(6), y = s16(8), x = s16(10);
        return blit(u32(0), x, y, w, h, 0, 0, w, h, -1);
    }
    case kSetPolyFillMode:
        if (!need(2)) return tooShort();
        m_state.fillRule = u16(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        return std::nullopt;
    case kSetTextAlign:
        if (!need(2)) return tooShort();
        m_state.textAlign = u16(0);
        return std::nullopt;
    case kSetBkColor:
    case kSetTextColor:
        if (!need(4)) return tooShort();
        (function == kSetBkColor ? m_state.bkColor : m_state.textColor) = colorRef(u32(0));
        return std::nullopt;
    case kSetWindowOrg:
        if (!need(4)) return tooShort();
        m_state.windowOrg = QPoint(s16(2), s16(0));
        return std::nullopt;
    case kOffsetWindowOrg:
        if (!need(4)) return tooShort();
        m_state.windowOrg += QPoint(s16(2), s16(0));
        return std::nullopt;
    case kSetWindowExt:
        if (!need(4)) return tooShort();
        m_state.windowExt = QSize(s16(2), s16(0));
        // Kept for Read, which takes it as the frame when the file has no placeable header. It
        // uses the origin known at this moment; an origin set later doesn't change it.
        if (!m_firstWindow) m_firstWindow = QRect(m_state.windowOrg, m_state.windowExt);
        return std::nullopt;
    case kScaleWindowExt: {
        if (!need(8)) return tooShort();
        const int yDen = s16(0), yNum = s16(2), xDen = s16(4), xNum = s16(6);
        // A zero divisor leaves the window as it was. Multiplying before dividing keeps the
        // fraction's effect: 1000 x 1 / 2 is 500, while 1 / 2 alone would be 0 in integers.
        if (xDen && yDen && m_state.windowExt.isValid())
            m_state.windowExt = QSize(m_state.windowExt.width() * xNum / xDen, m_state.windowExt.height() * yNum / yDen);
        return std::nullopt;
    }
    case kSelectObject:
    case kDeleteObject: {
        if (!need(2)) return tooShort();
        const int index = u16(0);
        // The index comes from the file, so it is tested against the table before use.
        if (index >= int(m_objects.size()))
            return damaged(QStringLiteral("record %1 names an object the header does not declare"));
        GdiObject& object = m_objects[size_t(index)];
        // Deleting empties the slot for the next object created. Selecting copies the object into
        // the state; an empty slot, palette or region matches none of the tests and leaves the
        // state alone.
        if (function == kDeleteObject) {
            object = std::monostate{};
        } else if (const auto* p = std::get_if<PenObject>(&object)) {
            m_state.pen = *p;
        } else if (const auto* b = std::get_if<BrushObject>(&object)) {
            m_state.brush = *b;
        } else if (const auto* f = std::get_if<FontObject>(&object)) {
            m_state.font = *f;
        }
        return std::nullopt;
    }
    case kSelectClipRegion:
        if (!need(2)) return tooShort();
        // Handle 0 sets the clip back to the whole frame. Regions are kept as placeholders without
        // a shape, so selecting one leaves the clip unchanged.
        if (m_painter && u16(0) == 0) m_painter->setClipRect(m_frame);
        return std::nullopt;
    case kCreatePenIndirect:
        if (!need(10)) return tooShort();
        // The width is stored as a point, of which just x at byte 2 is used; that puts the colour
        // at byte 6.
        return addObject(PenObject{u16(0), double(s16(2)), colorRef(u32(6))});
    case kCreateBrushIndirect:
        if (!need(8)) return tooShort();
        return addObject(BrushObject{u16(0), colorRef(u32(2)), s16(6), {}});
    case kCreateFontIndirect: {
        if (!need(18)) return tooShort();
        FontObject f;
        f.height = s16(0);
        f.escapement = s16(4);
        f.weight = s16(8);
        f.italic = *at(10) != 0;
        f.underline = *at(11) != 0;
        f.strikeOut = *at(12) != 0;
        // The name fills the rest of the record, up to 32 bytes, and may or may not end in a zero
        // byte, so both cases are handled. A record of exactly 18 bytes gives an empty name.
        const QByteArray face(at(18), std::min<qsizetype>(32, m_record->length - 18));
        f.face = QString::fromLatin1(face.left(face.indexOf('\0') < 0 ? face.size() : face.indexOf('\0'))).trimmed();
        return addObject(std::move(f));
    }
    case kDibCreatePatternBrush: {
        // The bitmap starts after two 16-bit words, which aren't used here.
        if (!need(4)) return tooShort();
        const std::optional<QImage> image = detail::DecodeDib(at(4), m_record->length - 4);
        if (!image) return damaged(QStringLiteral("the pattern of record %1 cannot be decoded"));
        return addObject(BrushObject{3, Qt::black, 0, *image});
    }
    case kCreatePatternBrush:
        return addObject(BrushObject{3, Qt::black, 0, {}});
    // These objects draw nothing but must still take a slot. If a palette created first were
    // skipped, the pen after it would land in slot 0 in place of 1, and later select records would
    // pick the wrong objects.
    case kCreatePalette:
    case kCreateRegion:
        return addObject(OtherObject{});
    case kMoveTo:
        if (!need(4)) return tooShort();
        m_state.position = map(s16(2), s16(0));
        return std::nullopt;
    case kLineTo: {
        if (!need(4)) return tooShort();
        const QPointF to = map(s16(2), s16(0));
        const QPointF from = m_state.position;
        shape([&](QPainter& p) { p.drawLine(from, to); });
        // The end becomes the current position, so a run of such records draws a connected line.
        m_state.position = to;
        return std::nullopt;
    }
    case kSetPixel: {
        if (!need(8)) return tooShort();
        const QPointF p = map(s16(6), s16(4));
        const QColor color = colorRef(u32(0));
        // The dot covers one logical unit, so it grows with the picture when that is scaled up.
        if (m_painter) m_painter->fillRect(QRectF(p, QSizeF(scaleX(), scaleY())), color);
        return std::nullopt;
    }
    case kRectangle:
    case kEllipse: {
        if (!need(8)) return tooShort();
        const QRectF box = figure(rectAt(0));
        shape([&](QPainter& p) {
            if (function == kRectangle) p.drawRect(box);
            else p.drawEllipse(box);
        });
        return std::nullopt;
    }
    case kRoundRect: {
        if (!need(12)) return tooShort();
        // The record gives the full height and width of the corner ellipse, while Qt wants radii,
        // hence the halves: a width of 20 at scale 1 gives a radius of 10.
        const double h = std::abs(s16(0) * scaleY()) / 2, w = std::abs(s16(2) * scaleX()) / 2;
        const QRectF box = figure(rectAt(4));
        shape([&](QPainter& p) { p.drawRoundedRect(box, w, h); });
        return std::nullopt;
    }
    case kArc:
    case kPie:
    case kChord:
        if (!need(16)) return tooShort();
        arc(function);
        return std::nullopt;
    case kPolygon:
    case kPolyline: {
        if (!need(2)) return tooShort();
        const int count = s16(0);
        // Each point takes 4 bytes after the 2 of the count, so 3 points need 14. Testing before
        // the reserve keeps a false count from allocating or reading beyond the record. Points are
        // stored x first, unlike single coordinates elsewhere.
        if (count < 0 || !need(2 + qsizetype(count) * 4)) return damaged(QStringLiteral("record %1 has fewer points than it counts"));
        QPolygonF polygon;
        polygon.reserve(count);
        for (int i = 0; i < count; ++i) polygon << map(s16(2 + i * 4), s16(4 + i * 4));
        shape([&](QPainter& p) {
            if (function == kPolygon) p.drawPolygon(polygon, m_state.fillRule);
            else p.drawPolyline(polygon);
        });
        return std::nullopt;
    }
    case kPolyPolygon: {
        if (!need(2)) return tooShort();
        const int polygons = s16(0);
        if (polygons < 0 || !need(2 + qsizetype(polygons) * 2)) return tooShort();
        // The counts come first and the points of all polygons follow in one run. With 3 and 4
        // points, the first polygon starts at byte 2 + 2 x 2 = 6 and the second at 6 + 12 = 18.
        qsizetype offset = 2 + qsizetype(polygons) * 2;
        QPainterPath path;
        path.setFillRule(m_state.fillRule);
        for (int i = 0; i < polygons; ++i) {
            const int count = s16(2 + i * 2);
            if (count < 0 || !need(offset + qsizetype(count) * 4))
                return damaged(QStringLiteral("record %1 has fewer points than it counts"));
            QPolygonF polygon;
            for (int k = 0; k < count; ++k) polygon << map(s16(offset + k * 4), s16(offset + k * 4 + 2));
            offset += qsizetype(count) * 4;
            if (!polygon.isEmpty()) {
                // Repeats the first point to close the outline, as a path strokes just the
                // segments it is given. All polygons share one path so that the fill rule works
                // across them and an inner one can leave a hole.
                polygon << polygon.first();
                path.addPolygon(polygon);
            }
        }
        shape([&](QPainter& p) { p.drawPath(path); });
        return std::nullopt;
    }
    case kTextOut: {
        if (!need(2)) return tooShort();
        const int count = s16(0);
        // Text is padded to an even length and the position follows it. Five characters take 6
        // bytes, so y is at byte 8 and x at byte 10, and the record needs 12 bytes.
        const qsizetype padded = (qsizetype(std::max(count, 0)) + 1) & ~qsizetype(1);
        if (count < 0 || !need(2 + padded + 4)) return damaged(QStringLiteral("record %1 has less text than it counts"));
        return text(s16(2 + padded + 2), s16(2 + padded), QByteArray(at(2), count), {}, std::nullopt, 0);
    }
    case kExtTextOut: {
        if (!need(8)) return tooShort();
        const int y = s16(0), x = s16(2), count = s16(4), options = u16(6);
        qsizetype offset = 8;
        std::optional<QRectF> box;
        // The rectangle is present only when one of the options that use it is set, and it moves
        // the text 8 bytes on. Unlike other boxes it is stored as left, top, right, bottom.
        if (options & 0x0006) {
            if (!need(offset + 8)) return tooShort();
            box = QRectF(map(s16(offset), s16(offset + 2)), map(s16(offset + 4), s16(offset + 6))).normalized();
            offset += 8;
        }
        if (count < 0 || !need(offset + count)) return damaged(QStringLiteral("record %1 has less text than it counts"));
        const QByteArray string(at(offset), count);
        offset += (qsizetype(count) + 1) & ~qsizetype(1);
        std::vector<int> dx;
        // The advances are optional, so a record too short to hold one for every character isn't a
        // fault: the list stays empty and text uses the font's widths. They start after the padded
        // text.
        if (count > 0 && need(offset + qsizetype(count) * 2))
            for (int i = 0; i < count; ++i) dx.push_back(s16(offset + i * 2));
        return text(x, y, string, dx, box, options);
    }
    case kIntersectClipRect:
    case kExcludeClipRect: {
        if (!need(8)) return tooShort();
        const QRectF box = rectAt(0);
        if (!m_painter) return std::nullopt;
        if (function == kIntersectClipRect) {
            m_painter->setClipRect(box, Qt::IntersectClip);
        } else {
            // Qt has no clip operation that subtracts, so the new clip is computed as a path, from
            // the current clip or else the frame, less the box.
            QPainterPath clip;
            if (m_painter->hasClipping()) clip = m_painter->clipPath();
            else clip.addRect(m_frame);
            QPainterPath hole;
            hole.addRect(box);
            m_painter->setClipPath(clip.subtracted(hole));
        }
        return std::nullopt;
    }
    case kDibBitBlt: {
        // The form without a bitmap is exactly 9 words and has one extra word ahead of the height,
        // so height, width and destination sit 2 bytes later. The source position read in that
        // form is of no account, as blit ignores it without a bitmap.
        const bool withBitmap = m_record->length > 9 * 2;
        const qsizetype base = withBitmap ? 4 : 6;
        if (!need(base + 12)) return tooShort();
        const quint32 rop = u32(0);
        const int ySrc = s16(base), xSrc = s16(base + 2), h = s16(base + 4), w = s16(base + 6);
        const int yDest = s16(base + 8), xDest = s16(base + 10);
        return blit(rop, xDest, yDest, w, h, xSrc, ySrc, w, h, withBitmap ? base + 12 : -1);
    }
    case kDibStretchBlt: {
        // Works as for the record above, with 11 words for the form without a bitmap because the
        // source has its own height and width.
        const bool withBitmap = m_record->length > 11 * 2;
        const qsizetype base = withBitmap ? 4 : 6;
        if (!need(base + 16)) return tooShort();
        const quint32 rop = u32(0);
        const int hSrc = s16(base), wSrc = s16(base + 2), ySrc = s16(base + 4), xSrc = s16(base + 6);
        const int hDest = s16(base + 8), wDest = s16(base + 10), yDest = s16(base + 12), xDest = s16(base + 14);
        return blit(rop, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, withBitmap ? base + 16 : -1);
    }
    case kStretchDib: {
        if (!need(22)) return tooShort();
        const quint32 rop = u32(0);
        // Offsets 4 and 5 hold a word that isn't used, so the sizes start at 6. The bitmap follows
        // the fixed part at byte 22.
        const int hSrc = s16(6), wSrc = s16(8), ySrc = s16(10), xSrc = s16(12);
        const int hDest = s16(14), wDest = s16(16), yDest = s16(18), xDest = s16(20);
        return blit(rop, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, 22);
    }
    default:
        // Records of no visible effect here (escapes, palettes, mapper flags, ...).
        return std::nullopt;
    }
}

base::Result<Metafile> Metafile::Read(const QByteArray& bytes) {
    // An enhanced file starts with a 32-bit 1 and has its signature at byte 40, so 44 bytes must
    // be there to test both. This comes first because the plain header test below would refuse
    // such a file.
    if (bytes.size() >= 44 && qFromLittleEndian<quint32>(bytes.constData()) == 1 &&
        qFromLittleEndian<quint32>(bytes.constData() + 40) == 0x464D4520u)
        return readEnhanced(bytes);
    Metafile file;
    // Records are kept as offsets into these bytes and not as pointers, so they hold for a copy of
    // the Metafile too.
    file.m_bytes = bytes;
    const char* data = bytes.constData();
    qsizetype offset = 0;
    std::optional<QRect> box;
    int unitsPerInch = 0;
    if (bytes.size() >= 4 && qFromLittleEndian<quint32>(data) == 0x9AC6CDD7u) {
        if (bytes.size() < 22) return damaged(QStringLiteral("the header is cut short"));
        const int left = qFromLittleEndian<qint16>(data + 6), top = qFromLittleEndian<qint16>(data + 8);
        const int right = qFromLittleEndian<qint16>(data + 10), bottom = qFromLittleEndian<qint16>(data + 12);
        unitsPerInch = qFromLittleEndian<quint16>(data + 14);
        if (unitsPerInch == 0) return damaged(QStringLiteral("the header gives no units per inch"));
        // QRect takes its last column and row as inclusive, hence the -1: left 0 and right 1440
        // give a width of 1440. The corners may be stored in either order.
        box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).normalized();
        offset = 22;
    }
    if (bytes.size() < offset + 18) return damaged(QStringLiteral("the header is cut short"));
    const quint16 type = qFromLittleEndian<quint16>(data + offset);
    const quint16 headerWords = qFromLittleEndian<quint16>(data + offset + 2);
    if ((type != 1 && type != 2) || headerWords != 9) return damaged(QStringLiteral("the header is not a metafile's"));
    file.m_objectCount = qFromLittleEndian<quint16>(data + offset + 10);
    qsizetype at = offset + 18;
    bool ended = false;
    while (at < bytes.size()) {
        if (bytes.size() - at < 6)
            return damaged(QStringLiteral("record %1 is cut short").arg(file.m_records.size() + 1));
        const quint32 words = qFromLittleEndian<quint32>(data + at);
        const quint16 function = qFromLittleEndian<quint16>(data + at + 4);
        // The size counts 16-bit words and includes the 6 bytes of size and function, so less than
        // 3 is impossible, and 0 would keep the loop in place. The product is taken in 64 bits
        // because the count can fill 32. A record of 5 words is 10 bytes long and leaves 4 for
        // parameters.
        if (words < 3 || qint64(words) * 2 > qint64(bytes.size() - at))
            return damaged(QStringLiteral("record %1 is cut short").arg(file.m_records.size() + 1));
        file.m_records.push_back({function, at + 6, qsizetype(words) * 2 - 6});
        at += qsizetype(words) * 2;
        // Bytes after the end record are ignored; a file that runs out without one is refused
        // below.
        if (function == kEof) {
            ended = true;
            break;
        }
    }
    if (!ended) return damaged(QStringLiteral("it ends before its last record"));

    // One play without a painter checks every record and finds the frame of a file
    // without a placeable header.
    MetafilePlayer check(file, nullptr, QRectF());
    if (std::optional<base::Error> fault = check.Play()) return *fault;
    if (box) {
        file.m_frame = *box;
        // The placeable header gives a physical size: 2880 units at 1440 per inch are 2 inches,
        // hence 192 pixels at 96 dpi. It takes precedence over a window set in the records.
        file.m_size = QSize(qRound(box->width() * 96.0 / unitsPerInch), qRound(box->height() * 96.0 / unitsPerInch));
    } else if (check.FirstWindow() && check.FirstWindow()->width() != 0 && check.FirstWindow()->height() != 0) {
        // Without a physical size, one window unit counts as one pixel. Extents may be negative,
        // so the size takes their magnitude.
        file.m_frame = *check.FirstWindow();
        file.m_size = QSize(std::abs(file.m_frame.width()), std::abs(file.m_frame.height()));
    } else {
        const QRect drawn = check.Drawn().toAlignedRect();
        file.m_frame = drawn;
        file.m_size = drawn.size();
    }
    if (file.m_size.width() < 1 || file.m_size.height() < 1)
        return damaged(QStringLiteral("it has no size"));
    if (file.m_size.width() > kMaxSide || file.m_size.height() > kMaxSide)
        return damaged(QStringLiteral("it is larger than %1 pixels").arg(kMaxSide));
    return file;
}

void Metafile::Draw(QPainter& painter, const QRectF& target) const {
    if (m_enhanced) {
        drawEnhanced(painter, target);
        return;
    }
    // A plain file leaves Read only after a full play without a fault, so the result is dropped
    // here. The player is made anew for each drawing, so no state carries over from one to the
    // next.
    MetafilePlayer player(*this, &painter, target);
    (void)player.Play();
}

QImage Metafile::Render(const QSize& size, const QColor& background, bool antialiased) const {
    // An empty size is raised to 1 x 1, because a QImage without pixels can't be painted on. The
    // format has an alpha channel, so a transparent background is kept.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    painter.setRenderHint(QPainter::TextAntialiasing, antialiased);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, antialiased);
    Draw(painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    // Ends painting before the image is returned, so that no painter is still active on it.
    painter.end();
    return image;
}

}  // namespace paint
