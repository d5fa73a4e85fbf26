// Enhanced metafiles (EMF): the header, the record list and the player over QPainter.

#include "platform/paint/metafile.h"

#include "platform/paint/emf_plus.h"
#include "platform/paint/metafile_objects.h"
#include "platform/paint/picture.h"

#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRegion>
#include <QTransform>
#include <QtEndian>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <variant>

namespace paint {

namespace {

// Record types.
enum : quint16 {
    kHeader = 1,
    kPolyBezier = 2,
    kPolygon = 3,
    kPolyline = 4,
    kPolyBezierTo = 5,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kSetWindowExt = 9,
    kSetWindowOrg = 10,
    kSetViewportExt = 11,
    kSetViewportOrg = 12,
    kEof = 14,
    kSetPixel = 15,
    kSetMapMode = 17,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetRop2 = 20,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kSetBkColor = 25,
    kMoveTo = 27,
    kExcludeClipRect = 29,
    kIntersectClipRect = 30,
    kScaleViewportExt = 31,
    kScaleWindowExt = 32,
    kSaveDc = 33,
    kRestoreDc = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrush = 39,
    kDeleteObject = 40,
    kAngleArc = 41,
    kEllipse = 42,
    kRectangle = 43,
    kRoundRect = 44,
    kArc = 45,
    kChord = 46,
    kPie = 47,
    kCreatePalette = 49,
    kLineTo = 54,
    kArcTo = 55,
    kSetArcDirection = 57,
    kComment = 70,
    kBeginPath = 59,
    kEndPath = 60,
    kCloseFigure = 61,
    kFillPath = 62,
    kStrokeAndFillPath = 63,
    kStrokePath = 64,
    kSelectClipPath = 67,
    kAbortPath = 68,
    kExtSelectClipRegion = 75,
    kBitBlt = 76,
    kStretchBlt = 77,
    kStretchDiBits = 81,
    kCreateFont = 82,
    kExtTextOutW = 84,
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyBezierTo16 = 88,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kCreateMonoBrush = 93,
    kCreateDibPatternBrush = 94,
    kExtCreatePen = 95,
    // Record types too large for 16 bits are stored as this value by readEnhanced, so that cutting
    // them down can never turn them into a known type.
    kUnknown = 0xFFFF,
};

// The largest side of a picture, in pixels at 96 dpi, as for Windows metafiles.
constexpr int kMaxSide = 4096;
// More points, letters or rectangles than a file of this size could hold are a lie.
constexpr qint64 kMaxCount = 1 << 24;

// `why` may carry its own %1 for the record number. arg() fills only the marker of the message
// here, so that the inner %1 survives until Play puts the number in.
base::Error damaged(const QString& why) {
    return base::MakeError(kPictureDamaged,
                           QStringLiteral("The enhanced Windows metafile is damaged and cannot be read (%1).").arg(why));
}

using detail::BrushObject;
using detail::FontObject;
using detail::GdiObject;
using detail::OtherObject;
using detail::PenObject;

QColor colorRef(quint32 value) { return detail::ColorRef(value); }

// The drawing state that SaveDC copies and RestoreDC brings back as a whole. Pen, brush and font
// are held by value, so deleting or replacing an entry of the object table leaves the selected one
// as it was. The clip and the path being recorded are not part of it: the clip is saved with the
// painter.
struct DcState {
    PenObject pen;
    BrushObject brush;
    FontObject font;
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    bool opaque = true;
    // Bit 1 draws from the current position. The bits of 6 choose left (0), right (2) or centre
    // (6), and those of 24 choose top (0), bottom (8) or baseline (24).
    int textAlign = 0;
    int rop2 = detail::kCopyPen;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    // Mode 1 has no case in page() and so takes its default: one unit is one device pixel.
    int mapMode = 1;
    QPointF windowOrg, viewportOrg;
    // Starting at 1 by 1 gives a scale of 1 if a file picks mode 7 or 8 before it sets any extent.
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QTransform world;
    QPointF position;
    // Angles grow counter-clockwise here, so false makes arc() sweep by a positive span and true
    // by a negative one.
    bool clockwise = false;
};

}  // namespace

/// Plays the records of an enhanced metafile, on a painter, or without one to check them.
class EnhancedMetafilePlayer {
public:
    // Keeps a reference to `file`, which must outlive the player. The object table has its full
    // size from the start and never grows: an index outside it is a fault.
    EnhancedMetafilePlayer(const Metafile& file, QPainter* painter, const QRectF& target)
        : m_file(file), m_painter(painter), m_target(target), m_objects(size_t(file.m_objectCount)) {}

    std::optional<base::Error> Play();

private:
    // Reading the parameters of the current record (its bytes after type and size).
    bool has(qint64 bytes) const { return bytes >= 0 && m_record->length >= bytes; }
    // Does no bounds check: has() must have covered the bytes first. Offsets count from the
    // parameters, which begin 8 bytes into the record, so an offset counted from the record's
    // start needs 8 taken off.
    const char* at(qsizetype offset) const { return m_file.m_bytes.constData() + m_record->params + offset; }
    qint32 s32(qsizetype offset) const { return qFromLittleEndian<qint32>(at(offset)); }
    quint32 u32(qsizetype offset) const { return quint32(s32(offset)); }
    qint16 s16(qsizetype offset) const { return qFromLittleEndian<qint16>(at(offset)); }
    // The bits are put in the machine's byte order as an integer first and then copied into the
    // float, which avoids reading memory through a pointer of the wrong type.
    float f32(qsizetype offset) const {
        const quint32 bits = u32(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    /// A 32-bit value kept within ±2^24, so that the integer rectangles made of it never
    /// overflow (no picture reaches that far).
    int bounded(qsizetype offset) const { return std::clamp<qint32>(s32(offset), -(1 << 24), 1 << 24); }
    QPointF point(qsizetype offset) const { return QPointF(s32(offset), s32(offset + 4)); }
    // Files may give the corners in any order; normalizing swaps them so that width and height are
    // not negative.
    QRectF box(qsizetype offset) const {
        return QRectF(QPointF(s32(offset), s32(offset + 4)), QPointF(s32(offset + 8), s32(offset + 12))).normalized();
    }

    /// Page space to device space: the window mapped onto the viewport by the mapping mode.
    QTransform page() const;
    /// Logical to device space: the world transform, then the page.
    QTransform logical() const { return m_state.world * page(); }
    // `scale` is 1 when the painter draws in logical units, and the logical scale when it draws a
    // path already held in device space.
    QPen pen(double scale) const;
    QBrush brush() const;
    // Needs a painter: callers test m_painter before.
    void prepare(const QTransform& transform);
    /// Draws a figure given in logical units, or adds it to the path being recorded.
    void figure(const QPainterPath& path, bool fill, bool stroke);
    /// Lines from the current position through `points` (logical), moving the position.
    void lineTo(const QPolygonF& points, bool bezier);

    // Works on m_record, which Play sets before each call. A fault's text still holds %1 for the
    // record number.
    std::optional<base::Error> playRecord();
    std::optional<base::Error> addObject(quint32 index, GdiObject object);
    // `wide` true reads points of two 16-bit numbers (4 bytes), false points of two 32-bit numbers
    // (8 bytes). `poly` says that the record holds several figures with a count for each.
    std::optional<base::Error> points(bool wide, bool poly, quint16 kind);
    std::optional<base::Error> arc(quint16 kind);
    std::optional<base::Error> text();
    std::optional<base::Error> dib(qint64 offBmi, qint64 cbBmi, qint64 offBits, qint64 cbBits, QImage& image);
    std::optional<base::Error> blit(quint32 rop, const QRectF& dest, QRect source, qint64 offBmi, qint64 cbBmi,
                                    qint64 offBits, qint64 cbBits);
    std::optional<base::Error> transform(qsizetype offset, QTransform& out) const;
    // `devicePath` is in the reference device's pixels, not in logical units. `mode` is 1 and, 2
    // or, 3 xor, 4 difference, and copy for the rest.
    void clip(const QPainterPath& devicePath, int mode);

    const Metafile& m_file;
    // Null in a check, and also during plain records that must only keep their state. Play
    // switches it from record to record.
    QPainter* m_painter;
    QRectF m_target;
    QTransform m_base;  ///< device space (the reference device's pixels) to the painter's
    const Metafile::Record* m_record = nullptr;
    // Slot 0 is never filled: addObject and the select record both refuse it.
    std::vector<GdiObject> m_objects;
    DcState m_state;
    // Grows with each SaveDC record, whether or not a painter is present, so that the levels
    // RestoreDC names stay right.
    std::vector<DcState> m_saved;
    // How many of the painter's saves come from SaveDC records. It can be less than the size of
    // m_saved, because records played with m_painter null do not save the painter.
    int m_savedPainter = 0;
    std::unique_ptr<detail::EmfPlusPlayer> m_plus;  ///< the EMF+ records of the comments
    // While true, figures go into m_path instead of onto the painter, and this happens without a
    // painter too.
    bool m_inPath = false;
    QPainterPath m_path;  ///< in device space
};

// Moves the window origin to zero, scales, then moves to the viewport origin; in a QTransform
// product the left factor applies first. With window origin 10, scale 2 and viewport origin 5, the
// logical x 30 gives (30 - 10) * 2 + 5 = 45.
QTransform EnhancedMetafilePlayer::page() const {
    const DcState& s = m_state;
    double sx = 1, sy = 1;
    const double mm = m_file.m_pixelsPerMm;
    switch (s.mapMode) {
    // In modes 2 to 6 y grows upwards, hence the negative sy. At 4 pixels per millimetre mode 2
    // has a scale of 0.4, so 100 units make 40 pixels.
    case 2: sx = mm / 10; sy = -sx; break;        // tenths of a millimetre
    case 3: sx = mm / 100; sy = -sx; break;       // hundredths of a millimetre
    case 4: sx = mm * 0.254; sy = -sx; break;     // hundredths of an inch
    case 5: sx = mm * 0.0254; sy = -sx; break;    // thousandths of an inch
    case 6: sx = mm * 25.4 / 1440; sy = -sx; break;  // twips
    case 7:
    case 8:
        // A window extent of zero would divide by zero; the scale then stays 1 on both axes.
        if (s.windowExt.width() != 0 && s.windowExt.height() != 0) {
            sx = s.viewportExt.width() / s.windowExt.width();
            sy = s.viewportExt.height() / s.windowExt.height();
            if (s.mapMode == 7) {
                // Mode 7 keeps shapes undistorted by using the smaller scale on both axes, each
                // with its own sign: 0.2 and -0.4 become 0.2 and -0.2. Mode 8 leaves them as they
                // are.
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = sx < 0 ? -m : m;
                sy = sy < 0 ? -m : m;
            }
        }
        break;
    default: break;
    }
    return QTransform::fromTranslate(-s.windowOrg.x(), -s.windowOrg.y()) * QTransform::fromScale(sx, sy) *
           QTransform::fromTranslate(s.viewportOrg.x(), s.viewportOrg.y());
}

// Reads the painter's current transform, so prepare() must run first. The root of the determinant
// is the mean scale of the two axes: scales of 2 and 8 give 4.
QPen EnhancedMetafilePlayer::pen(double scale) const {
    const QTransform device = m_painter ? m_painter->transform() : QTransform();
    return detail::MakePen(m_state.pen, scale, std::sqrt(std::abs(device.determinant())));
}

QBrush EnhancedMetafilePlayer::brush() const { return detail::MakeBrush(m_state.brush); }

// Replaces the painter's transform rather than adding to it, so earlier records leave no trace.
// `transform` leads to device space and m_base from there to the painter's own coordinates.
void EnhancedMetafilePlayer::prepare(const QTransform& transform) {
    m_painter->setTransform(transform * m_base);
    m_painter->setBackground(m_state.bkColor);
    m_painter->setBackgroundMode(m_state.opaque ? Qt::OpaqueMode : Qt::TransparentMode);
}

// Drawing goes through the current pen, brush, fill rule and raster operation. The painter keeps
// logical coordinates, so the pen needs no scale of its own.
void EnhancedMetafilePlayer::figure(const QPainterPath& path, bool fill, bool stroke) {
    // The points are mapped at once, because the transform may change before the path is painted.
    // `fill` and `stroke` do not count here: the record that later paints the path decides.
    if (m_inPath) {
        m_path.addPath(logical().map(path));
        return;
    }
    if (!m_painter) return;
    prepare(logical());
    // The path is copied because it arrives const and the fill rule belongs to the drawing state,
    // not to the figure.
    QPainterPath filled = path;
    filled.setFillRule(m_state.fillRule);
    detail::DrawWithRop2(*m_painter, stroke ? pen(1.0) : QPen(Qt::NoPen), fill ? brush() : QBrush(Qt::NoBrush),
                         m_state.rop2, [&](QPainter& p) { p.drawPath(filled); });
}

// `points` leaves out the start, which is the current position. Curves take three points each and
// an incomplete last group is dropped: of 7 points 6 are used, and the position becomes points[5].
void EnhancedMetafilePlayer::lineTo(const QPolygonF& points, bool bezier) {
    // Nothing to draw, and points.last() below needs at least one point.
    if (points.isEmpty()) return;
    if (m_inPath) {
        const QTransform t = logical();
        // A new subpath begins only if the path is empty or ended elsewhere. Moving every time
        // would break joined lines into separate figures, and CloseFigure would close just the
        // last piece.
        if (m_path.elementCount() == 0 || m_path.currentPosition() != t.map(m_state.position))
            m_path.moveTo(t.map(m_state.position));
        if (bezier) {
            for (qsizetype i = 0; i + 2 < points.size(); i += 3)
                m_path.cubicTo(t.map(points[i]), t.map(points[i + 1]), t.map(points[i + 2]));
        } else {
            for (const QPointF& p : points) m_path.lineTo(t.map(p));
        }
    } else {
        QPainterPath path(m_state.position);
        if (bezier) {
            for (qsizetype i = 0; i + 2 < points.size(); i += 3) path.cubicTo(points[i], points[i + 1], points[i + 2]);
        } else {
            for (const QPointF& p : points) path.lineTo(p);
        }
        // Open lines are stroked but never filled. This runs before the position moves, since the
        // path starts from the old one.
        figure(path, false, true);
    }
    if (!bezier) m_state.position = points.last();
    else if (points.size() >= 3) m_state.position = points[(points.size() / 3) * 3 - 1];
}

// Sets up the map from the frame to the target, then runs the records in order and stops at the
// first fault. Drawing and checking share this one loop, so what passes the check follows the same
// size tests when drawn.
std::optional<base::Error> EnhancedMetafilePlayer::Play() {
    const QRectF frame = m_file.m_frame;
    if (m_painter) {
        m_painter->save();
        QTransform t;
        // Calls on a QTransform apply in reverse: the frame's corner goes to zero, then comes the
        // scale, then the target's corner. A frame from 100 to 300 on a target from 0 to 50 puts
        // 200 at (200 - 100) * 0.25 = 25.
        t.translate(m_target.left(), m_target.top());
        t.scale(m_target.width() / frame.width(), m_target.height() / frame.height());
        t.translate(-frame.left(), -frame.top());
        m_base = m_painter->transform();
        // The painter's own transform comes last, so that the caller's placement of the picture is
        // kept.
        m_base = t * m_base;
        m_painter->setTransform(m_base);
        // Set while m_base is the transform, since the frame is in device pixels. Intersecting
        // keeps any clip the caller had set.
        m_painter->setClipRect(frame, Qt::IntersectClip);
    }
    // Made anew for each play, so that no EMF+ state is left from an earlier one, and made only
    // now because it needs the finished m_base.
    m_plus = std::make_unique<detail::EmfPlusPlayer>(m_painter, m_base, frame, m_file.m_bytes.size());
    // Remembers the real painter, as m_painter is null during records that may not draw.
    QPainter* const painter = m_painter;
    std::optional<base::Error> fault;
    for (size_t i = 0; i < m_file.m_records.size() && !fault; ++i) {
        m_record = &m_file.m_records[i];
        // Once the file draws with EMF+ records, the plain ones only keep their state (a
        // dual file draws the same picture with both): they draw only after a GetDC.
        m_painter = m_record->function == kComment || m_plus->PlainRecordsDraw() ? painter : nullptr;
        // Without a painter the record still updates the state and is still checked. Record
        // numbers in messages start at 1, and the header is the first entry of m_records.
        fault = playRecord();
        if (fault) fault->text = fault->text.arg(i + 1);
    }
    // The last record may have left m_painter null, and then the saves below would not be undone.
    m_painter = painter;
    if (m_painter) {
        while (m_savedPainter-- > 0) m_painter->restore();
        // Matches the save at the start of Play, after the loop has undone those of SaveDC records
        // that no RestoreDC matched.
        m_painter->restore();
    }
    return fault;
}

// An object table of 3 entries takes the indices 1 and 2. Making an object in a slot already in
// use replaces what was there.
std::optional<base::Error> EnhancedMetafilePlayer::addObject(quint32 index, GdiObject object) {
    if (index == 0 || index >= m_objects.size())
        return damaged(QStringLiteral("record %1 makes an object beyond the table the header declares"));
    m_objects[index] = std::move(object);
    return std::nullopt;
}

// Reads 24 bytes, which the caller has checked. `out` is written only once all six numbers have
// passed, so a fault leaves the old transform in place.
std::optional<base::Error> EnhancedMetafilePlayer::transform(qsizetype offset, QTransform& out) const {
    double m[6];
    for (int i = 0; i < 6; ++i) {
        m[i] = f32(offset + i * 4);
        // An infinite or NaN entry would spread to every point mapped later; the limit also keeps
        // products of transforms within the range of a double.
        if (!std::isfinite(m[i]) || std::abs(m[i]) > 1e9)
            return damaged(QStringLiteral("record %1 has a transform that is not a number"));
    }
    // The file's order is that of the QTransform constructor: the two rows of the matrix, then the
    // shift.
    out = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    return std::nullopt;
}

void EnhancedMetafilePlayer::clip(const QPainterPath& devicePath, int mode) {
    if (!m_painter) return;
    // The painter takes and returns clip paths in its current coordinates. Without this reset,
    // `current` and `devicePath` would be in different spaces.
    m_painter->setTransform(m_base);
    QPainterPath current;
    if (m_painter->hasClipping()) {
        current = m_painter->clipPath();
    } else {
        // With no clip set the whole frame counts as the current one, so that a difference has
        // something to cut from.
        current.addRect(m_file.m_frame);
    }
    QPainterPath result;
    switch (mode) {
    case 1: result = current.intersected(devicePath); break;  // and
    case 2: result = current.united(devicePath); break;       // or
    // What lies in either path but not in both.
    case 3: result = current.united(devicePath).subtracted(current.intersected(devicePath)); break;  // xor
    case 4: result = current.subtracted(devicePath); break;   // difference
    default: result = devicePath; break;                       // copy
    }
    // Copy, or and xor can reach beyond the frame, so each result is cut back to it.
    QPainterPath frame;
    frame.addRect(m_file.m_frame);
    m_painter->setClipPath(result.intersected(frame));
}

std::optional<base::Error> EnhancedMetafilePlayer::points(bool wide, bool poly, quint16 kind) {
    // bounds (16), then a count of figures and of points, the counts, the points; or one
    // count and the points.
    const qint64 size = wide ? 4 : 8;
    // Covers the bounds and the first count, the least that both layouts need.
    if (!has(20)) return damaged(QStringLiteral("record %1 is too short"));
    std::vector<qint64> counts;
    qint64 offset;
    if (poly) {
        if (!has(24)) return damaged(QStringLiteral("record %1 is too short"));
        // The counts are widened to 64 bits, so that the products in the next test cannot
        // overflow.
        const qint64 figures = u32(16), total = u32(20);
        if (figures > kMaxCount || total > kMaxCount || !has(24 + figures * 4 + total * size))
            return damaged(QStringLiteral("record %1 has fewer points than it counts"));
        // The size test covers only `total` points, so the counts of the figures must add up to
        // exactly that. Counts of 3 and 4 need a total of 7; with larger ones pointAt would read
        // past the record.
        qint64 sum = 0;
        for (qint64 i = 0; i < figures; ++i) {
            counts.push_back(u32(qsizetype(24 + i * 4)));
            sum += counts.back();
        }
        if (sum != total) return damaged(QStringLiteral("record %1 has fewer points than it counts"));
        offset = 24 + figures * 4;
    } else {
        const qint64 total = u32(16);
        if (total > kMaxCount || !has(20 + total * size))
            return damaged(QStringLiteral("record %1 has fewer points than it counts"));
        counts.push_back(total);
        offset = 20;
    }
    // Takes an index into the flat list of all points and checks nothing, relying on the size
    // tests above.
    auto pointAt = [&](qint64 i) {
        const qsizetype o = qsizetype(offset + i * size);
        return wide ? QPointF(s16(o), s16(o + 2)) : QPointF(s32(o), s32(o + 4));
    };
    // A path being recorded needs its points even without a painter. counts[0] exists here,
    // because the two kinds that move the position come with a single count.
    if (!m_painter && !m_inPath) {
        // Nothing to draw; only the current position moves.
        if ((kind == kPolylineTo || kind == kPolyBezierTo) && counts[0] > 0) m_state.position = pointAt(counts[0] - 1);
        return std::nullopt;
    }
    // Index of the current figure's first point in the flat list. With counts of 3 and 4 the
    // second figure reads the points 3 to 6.
    qint64 next = 0;
    QPainterPath path;
    // The figures of one record are gathered in a single path, so that the fill rule applies
    // across them and an inner polygon can cut a hole.
    for (qint64 count : counts) {
        QPolygonF polygon;
        polygon.reserve(qsizetype(count));
        for (qint64 i = 0; i < count; ++i) polygon << pointAt(next + i);
        next += count;
        // A count of zero is allowed in the file, and polygon[0] below must not be read then.
        if (polygon.isEmpty()) continue;
        switch (kind) {
        // These two kinds come with one figure only, so returning from inside the loop skips
        // nothing.
        case kPolylineTo: lineTo(polygon, false); return std::nullopt;
        case kPolyBezierTo: lineTo(polygon, true); return std::nullopt;
        case kPolyBezier:
            path.moveTo(polygon[0]);
            // The first point is the start and each curve takes three more: 7 points give two
            // curves, at i = 1 and i = 4.
            for (qsizetype i = 1; i + 2 < polygon.size(); i += 3) path.cubicTo(polygon[i], polygon[i + 1], polygon[i + 2]);
            break;
        case kPolygon:
            path.addPolygon(polygon);
            // Makes the pen draw the side from the last point back to the first.
            path.closeSubpath();
            break;
        default:
            path.addPolygon(polygon);
            break;
        }
    }
    figure(path, kind == kPolygon, true);
    return std::nullopt;
}

// Draws the part of the ellipse in the box between two directions. The two points only give
// directions from the centre and need not lie on the ellipse.
std::optional<base::Error> EnhancedMetafilePlayer::arc(quint16 kind) {
    if (!has(32)) return damaged(QStringLiteral("record %1 is too short"));
    const QRectF r = box(0);
    const QPointF start = point(16), end = point(24);
    const QPointF c = r.center();
    // A box without width or height would divide by zero below.
    const double rw = std::max(r.width() / 2, 1e-9), rh = std::max(r.height() / 2, 1e-9);
    // The angles where the lines from the centre through the two points meet the ellipse.
    const double a0 = std::atan2((c.y() - start.y()) / rh, (start.x() - c.x()) / rw) * 180.0 / M_PI;
    // y is turned over because it grows downwards while the angles of arcTo grow counter-clockwise
    // from the right. In a box from (0, 0) to (200, 100) the point (200, 50) gives 0 degrees and
    // (100, 0) gives 90.
    const double a1 = std::atan2((c.y() - end.y()) / rh, (end.x() - c.x()) / rw) * 180.0 / M_PI;
    double span = a1 - a0;
    // The sign of the span sets the direction. From 90 to 0 degrees the difference is -90: kept
    // when clockwise, 270 when counter-clockwise. Equal angles give a full turn, not an empty arc.
    if (m_state.clockwise) {
        while (span >= 0) span -= 360.0;
    } else {
        while (span <= 0) span += 360.0;
    }
    QPainterPath path;
    if (kind == kPie) {
        // Starting at the centre makes arcTo draw the first side of the slice; closing the path
        // draws the second.
        path.moveTo(c);
        path.arcTo(r, a0, span);
        path.closeSubpath();
    } else if (kind == kArcTo) {
        // arcTo joins the current position to the start of the arc with a line, and the arc's end
        // becomes the new position.
        path.moveTo(m_state.position);
        path.arcTo(r, a0, span);
        m_state.position = path.currentPosition();
    } else {
        // Moves to the start of the arc without drawing; otherwise arcTo would draw a line from
        // the origin.
        path.arcMoveTo(r, a0);
        path.arcTo(r, a0, span);
        if (kind == kChord) path.closeSubpath();
    }
    // figure() would add the arc as a subpath of its own. Copying the elements one by one and
    // leaving out the first, a move, continues the open figure instead.
    if (kind == kArcTo && m_inPath) {
        const QTransform t = logical();
        QPainterPath mapped = t.map(path);
        if (m_path.elementCount() == 0) m_path.moveTo(mapped.elementAt(0));
        for (int i = 1; i < mapped.elementCount(); ++i) {
            const QPainterPath::Element e = mapped.elementAt(i);
            if (e.isLineTo()) {
                m_path.lineTo(e);
            } else if (e.isCurveTo() && i + 2 < mapped.elementCount()) {
                // QPainterPath stores a curve as three elements, so two more are used up here and
                // skipped.
                m_path.cubicTo(e, mapped.elementAt(i + 1), mapped.elementAt(i + 2));
                i += 2;
            }
        }
        return std::nullopt;
    }
    figure(path, kind == kPie || kind == kChord, true);
    return std::nullopt;
}

// Checks the letters and advances against the record's length first, then lays the text out in
// logical units, with the reference point as the origin.
std::optional<base::Error> EnhancedMetafilePlayer::text() {
    // bounds (16), graphics mode, x and y scales, then the text: reference point, count,
    // offset of the letters, options, rectangle, offset of the advances.
    if (!has(68)) return damaged(QStringLiteral("record %1 is too short"));
    const QPointF reference = point(28);
    // Both offsets count from the record's start, so a value below 8 would point into its type and
    // size.
    const qint64 count = u32(36), offString = u32(40), offDx = u32(64);
    const quint32 options = u32(44);
    const QRectF rect = box(48);
    if (count > kMaxCount || offString < 8 || !has(offString - 8 + count * 2))
        return damaged(QStringLiteral("record %1 has less text than it counts"));
    // With this option each letter has a pair of advances, x and y; the step becomes 8 bytes and
    // only the x is read.
    const qint64 dxSize = (options & 0x2000) ? 8 : 4;
    // Without advances the letters are spaced by the font's own metrics.
    const bool withDx = count > 0 && offDx != 0;
    if (withDx && (offDx < 8 || !has(offDx - 8 + count * dxSize)))
        return damaged(QStringLiteral("record %1 has fewer advances than letters"));
    const QPointF origin = (m_state.textAlign & 1) ? m_state.position : reference;
    if (!m_painter) return std::nullopt;
    // Left unfilled, since the loop sets each of its letters.
    QString string(qsizetype(count), Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i)
        string[qsizetype(i)] = QChar(quint16(s16(qsizetype(offString - 8 + i * 2))));
    std::vector<double> dx;
    if (withDx)
        for (qint64 i = 0; i < count; ++i) dx.push_back(s32(qsizetype(offDx - 8 + i * dxSize)));

    const FontObject& f = m_state.font;
    // The font is made in logical units and drawn through the record's transform.
    const QFont font = detail::MakeFont(f);
    const QFontMetricsF metrics(font);
    double width = 0;
    if (!dx.empty()) {
        // The given advances decide the width used for alignment: 10, 12 and 8 make 30, whatever
        // the font measures.
        for (double d : dx) width += d;
    } else {
        width = metrics.horizontalAdvance(string);
    }
    // Clip, transform, font and pen are changed for this record only and must not reach the next
    // ones.
    m_painter->save();
    prepare(logical());
    if (options & 0x0002) m_painter->fillRect(rect, m_state.bkColor);
    if (options & 0x0004) m_painter->setClipRect(rect, Qt::IntersectClip);
    // The rectangle is in logical coordinates, so filling and clipping come before the origin
    // moves to the reference point. The flip and the rotation then turn around that point.
    m_painter->translate(origin);
    // Logical units whose y grows upwards would draw the letters upside down.
    if (logical().m22() < 0) m_painter->scale(1, -1);
    // Escapement is in tenths of a degree counter-clockwise, while rotate() turns clockwise: 900
    // becomes -90 and the text runs upwards.
    if (f.escapement) m_painter->rotate(-(f.escapement / 10.0));
    const int horizontal = m_state.textAlign & 6;
    const int vertical = m_state.textAlign & 24;
    // For a width of 30, centred text starts at -15, right-aligned text at -30 and left-aligned
    // text at 0.
    const double left = horizontal == 6 ? -width / 2 : horizontal == 2 ? -width : 0;
    // Offset from the reference point to the baseline: none, up by the descent when the point
    // marks the bottom, or down by the ascent when it marks the top.
    const double baseline = vertical == 24 ? 0 : vertical == 8 ? -metrics.descent() : metrics.ascent();
    m_painter->setFont(font);
    // If the option has already filled the record's rectangle, the background of the letters is
    // not painted a second time.
    if (m_state.opaque && !(options & 0x0002))
        m_painter->fillRect(QRectF(left, baseline - metrics.ascent(), width, metrics.height()), m_state.bkColor);
    m_painter->setPen(m_state.textColor);
    // The background has been painted by now, so the painter must not fill behind the letters
    // itself.
    m_painter->setBackgroundMode(Qt::TransparentMode);
    if (!dx.empty()) {
        double pos = left;
        // Each letter is placed at the sum of the advances before it: 10, 12 and 8 put three
        // letters at 0, 10 and 22 from the left.
        for (qsizetype i = 0; i < string.size(); ++i) {
            detail::DrawLetters(*m_painter, QPointF(pos, baseline), font, QString(string.at(i)));
            pos += dx[size_t(i)];
        }
    } else {
        detail::DrawLetters(*m_painter, QPointF(left, baseline), font, string);
    }
    m_painter->restore();
    // Lets the next text that draws from the current position continue where this one ended.
    if (m_state.textAlign & 1) m_state.position += QPointF(width, 0);
    return std::nullopt;
}

// Checks the header against the bits the record holds, then joins both into one block for the
// decoder. `image` is set only on success.
std::optional<base::Error> EnhancedMetafilePlayer::dib(qint64 offBmi, qint64 cbBmi, qint64 offBits, qint64 cbBits,
                                                        QImage& image) {
    // The offsets count from the start of the record, whose type and size come first.
    if (offBmi < 8 || offBits < 8 || cbBmi > m_record->length || cbBits > m_record->length || !has(offBmi - 8 + cbBmi) ||
        !has(offBits - 8 + cbBits))
        return damaged(QStringLiteral("the bitmap of record %1 lies outside the record"));
    // A header that claims more pixels than the bits hold is a lie: the image is never made.
    if (cbBmi < 12) return damaged(QStringLiteral("the bitmap of record %1 cannot be decoded"));
    const char* header = at(qsizetype(offBmi - 8));
    // A header of 12 bytes keeps width and height in 16 bits without sign; the others need at
    // least 40 bytes and keep them in 32.
    const bool core = qFromLittleEndian<quint32>(header) == 12;
    if (!core && cbBmi < 40) return damaged(QStringLiteral("the bitmap of record %1 cannot be decoded"));
    const qint64 width = core ? qFromLittleEndian<quint16>(header + 4) : qFromLittleEndian<qint32>(header + 4);
    const qint64 height = core ? qFromLittleEndian<quint16>(header + 6) : qFromLittleEndian<qint32>(header + 8);
    const qint64 bits = qFromLittleEndian<quint16>(header + (core ? 10 : 14));
    const quint32 compression = core ? 0 : qFromLittleEndian<quint32>(header + 16);
    // A negative height means that rows are stored from the top; for the size only its amount
    // counts.
    const qint64 rows = height < 0 ? -height : height;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits and take (240 + 31) / 32 * 4 =
    // 32 bytes. Only kinds 0 and 3 are measured this way, as the length of compressed rows does
    // not follow from the size. The pixel limit holds for all.
    if (width <= 0 || rows == 0 || width > 1 << 16 || rows > 1 << 16 || bits == 0 || bits > 32 ||
        ((compression == 0 || compression == 3) && ((width * bits + 31) / 32) * 4 * rows > cbBits) ||
        width * rows > kMaxCount)
        return damaged(QStringLiteral("the bitmap of record %1 holds fewer bits than its size"));
    // The record may keep the header and the bits apart, while the block passed on has the bits
    // right after the header and its colours.
    QByteArray bytes(header, qsizetype(cbBmi));
    bytes.append(at(qsizetype(offBits - 8)), qsizetype(cbBits));
    const std::optional<QImage> decoded = detail::DecodeDib(bytes.constData(), bytes.size());
    if (!decoded) return damaged(QStringLiteral("the bitmap of record %1 cannot be decoded"));
    image = *decoded;
    return std::nullopt;
}

// A negative width or height in `dest` mirrors the image. `source` is in pixels of the bitmap,
// with rows counted from the top.
std::optional<base::Error> EnhancedMetafilePlayer::blit(quint32 rop, const QRectF& dest, QRect source, qint64 offBmi,
                                                         qint64 cbBmi, qint64 offBits, qint64 cbBits) {
    if (cbBmi == 0) {
        // No bitmap: the operation fills with the brush, black or white.
        if (!m_painter) return std::nullopt;
        prepare(logical());
        detail::FillWithRop3(*m_painter, dest.normalized(), brush(), rop);
        return std::nullopt;
    }
    QImage image;
    // Done before looking at the painter, so that a check also finds a damaged bitmap.
    if (std::optional<base::Error> fault = dib(offBmi, cbBmi, offBits, cbBits, image)) return fault;
    if (!m_painter) return std::nullopt;
    // Only pixels that exist can be copied; a source wholly outside the bitmap draws nothing.
    source = source.normalized().intersected(image.rect());
    if (source.isEmpty()) return std::nullopt;
    m_painter->save();
    prepare(logical());
    // Images flip when the destination's width or height is negative.
    const QImage part = image.copy(source).mirrored(dest.width() < 0, dest.height() < 0);
    // When this returns false, the image is drawn plainly, without the raster operation.
    if (!detail::DrawImageWithRop3(*m_painter, dest.normalized(), part, brush(), rop))
        m_painter->drawImage(dest.normalized(), part);
    m_painter->restore();
    return std::nullopt;
}

// Each case checks the record's length before it reads a parameter. Records that set state act
// with or without a painter; those that draw directly stop after their checks when there is none.
std::optional<base::Error> EnhancedMetafilePlayer::playRecord() {
    const quint16 type = m_record->function;
    static const auto tooShort = [] { return damaged(QStringLiteral("record %1 is too short")); };
    switch (type) {
    case kPolyBezier:
    case kPolygon:
    case kPolyline:
    case kPolyBezierTo:
    case kPolylineTo:
        return points(false, false, type);
    case kPolyBezier16:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezierTo16:
    case kPolylineTo16:
        // The 16-bit types stand in the same order as the 32-bit ones, so a shift finds the
        // partner: 86 - 85 + 2 = 3, the polygon. points() then knows only one set of kinds.
        return points(true, false, quint16(type - kPolyBezier16 + kPolyBezier));
    case kPolyPolyline:
    case kPolyPolygon:
        return points(false, true, type == kPolyPolygon ? kPolygon : kPolyline);
    case kPolyPolyline16:
    case kPolyPolygon16:
        return points(true, true, type == kPolyPolygon16 ? kPolygon : kPolyline);
    case kSetWindowExt:
    case kSetViewportExt:
    case kSetWindowOrg:
    case kSetViewportOrg: {
        if (!has(8)) return tooShort();
        const double x = s32(0), y = s32(4);
        if (type == kSetWindowExt) m_state.windowExt = QSizeF(x, y);
        else if (type == kSetViewportExt) m_state.viewportExt = QSizeF(x, y);
        else if (type == kSetWindowOrg) m_state.windowOrg = QPointF(x, y);
        else m_state.viewportOrg = QPointF(x, y);
        return std::nullopt;
    }
    case kScaleViewportExt:
    case kScaleWindowExt: {
        if (!has(16)) return tooShort();
        const double xNum = s32(0), xDen = s32(4), yNum = s32(8), yDen = s32(12);
        QSizeF& ext = type == kScaleWindowExt ? m_state.windowExt : m_state.viewportExt;
        // Both ratios must be usable, otherwise the extent stays unchanged. An extent of 100
        // scaled by 3 / 2 becomes 150.
        if (xDen != 0 && yDen != 0) ext = QSizeF(ext.width() * xNum / xDen, ext.height() * yNum / yDen);
        return std::nullopt;
    }
    case kSetPixel: {
        if (!has(12)) return tooShort();
        if (!m_painter) return std::nullopt;
        prepare(logical());
        // The pixel is a square of one logical unit, so it grows or shrinks with the picture. The
        // pen, brush and raster operation play no part.
        m_painter->fillRect(QRectF(point(0), QSizeF(1, 1)), colorRef(u32(8)));
        return std::nullopt;
    }
    case kSetMapMode:
        if (!has(4)) return tooShort();
        // Any number is taken; page() treats those it does not know like mode 1.
        m_state.mapMode = s32(0);
        return std::nullopt;
    case kSetBkMode:
        if (!has(4)) return tooShort();
        m_state.opaque = u32(0) == 2;
        return std::nullopt;
    case kSetRop2:
        if (!has(4)) return tooShort();
        // Keeps the operation within 1 to 16: 0 becomes 1 and 20 becomes 16.
        m_state.rop2 = int(std::clamp<quint32>(u32(0), 1, 16));
        return std::nullopt;
    case kSetPolyFillMode:
        if (!has(4)) return tooShort();
        m_state.fillRule = u32(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        return std::nullopt;
    case kSetTextAlign:
        if (!has(4)) return tooShort();
        m_state.textAlign = int(u32(0) & 0xFFFF);
        return std::nullopt;
    case kSetTextColor:
    case kSetBkColor:
        if (!has(4)) return tooShort();
        (type == kSetBkColor ? m_state.bkColor : m_state.textColor) = colorRef(u32(0));
        return std::nullopt;
    case kSetArcDirection:
        if (!has(4)) return tooShort();
        m_state.clockwise = u32(0) == 2;
        return std::nullopt;
    case kMoveTo:
        if (!has(8)) return tooShort();
        m_state.position = point(0);
        // While a path is recorded, a move starts a new figure in it.
        if (m_inPath) m_path.moveTo(logical().map(m_state.position));
        return std::nullopt;
    case kLineTo:
        if (!has(8)) return tooShort();
        lineTo(QPolygonF{point(0)}, false);
        return std::nullopt;
    case kRectangle:
    case kEllipse: {
        if (!has(16)) return tooShort();
        QPainterPath path;
        if (type == kRectangle) path.addRect(box(0));
        else path.addEllipse(box(0));
        figure(path, true, true);
        return std::nullopt;
    }
    case kRoundRect: {
        if (!has(24)) return tooShort();
        QPainterPath path;
        // The file gives the full width and height of the corner ellipse, Qt wants its radii: 20
        // becomes 10.
        path.addRoundedRect(box(0), std::abs(double(s32(16))) / 2.0, std::abs(double(s32(20))) / 2.0);
        figure(path, true, true);
        return std::nullopt;
    }
    case kArc:
    case kChord:
    case kPie:
    case kArcTo:
        return arc(type);
    case kAngleArc: {
        if (!has(20)) return tooShort();
        const QPointF c = point(0);
        const double radius = u32(8), start = f32(12), sweep = f32(16);
        // Checked before the clamp below, since a NaN would pass through it.
        if (!std::isfinite(start) || !std::isfinite(sweep))
            return damaged(QStringLiteral("record %1 has an angle that is not a number"));
        const QRectF r(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
        // Starting from the current position draws the line that leads to the arc.
        QPainterPath path(m_state.position);
        // Both sides count angles counter-clockwise, so no sign changes. More than a full turn
        // would only draw over the same ellipse.
        path.arcTo(r, start, std::clamp(sweep, -360.0, 360.0));
        m_state.position = path.currentPosition();
        figure(path, false, true);
        return std::nullopt;
    }
    case kSaveDc:
        m_saved.push_back(m_state);
        // The clip lives in the painter and not in DcState, so the painter is saved alongside.
        if (m_painter) {
            m_painter->save();
            ++m_savedPainter;
        }
        return std::nullopt;
    case kRestoreDc: {
        if (!has(4)) return tooShort();
        const qint64 n = s32(0);
        // A negative number counts back from the latest save: -1 undoes one. A positive one names
        // a level: with 3 saved, 1 undoes all three and 3 only the last.
        qint64 pops = n < 0 ? -n : qint64(m_saved.size()) - n + 1;
        // Ends when nothing is left, so a number beyond the saved levels falls back to the first
        // save.
        while (pops-- > 0 && !m_saved.empty()) {
            m_state = m_saved.back();
            m_saved.pop_back();
            // Never takes back more than SaveDC saved, which would undo the save made by Play
            // itself.
            if (m_painter && m_savedPainter > 0) {
                m_painter->restore();
                --m_savedPainter;
            }
        }
        return std::nullopt;
    }
    case kSetWorldTransform: {
        if (!has(24)) return tooShort();
        return transform(0, m_state.world);
    }
    case kModifyWorldTransform: {
        if (!has(28)) return tooShort();
        QTransform t;
        // Read for each mode, so bad numbers are a fault even where the transform is then ignored.
        if (std::optional<base::Error> fault = transform(0, t)) return fault;
        switch (u32(24)) {
        case 1: m_state.world = QTransform(); break;
        // Mode 2 applies the new transform before the world, mode 3 after it. With a scale of 2
        // and a world that shifts by 10, x = 1 becomes 12 in mode 2 and 22 in mode 3.
        case 2: m_state.world = t * m_state.world; break;
        case 3: m_state.world = m_state.world * t; break;
        case 4: m_state.world = t; break;
        default: break;
        }
        return std::nullopt;
    }
    case kSelectObject:
    case kDeleteObject: {
        if (!has(4)) return tooShort();
        const quint32 index = u32(0);
        // The high bit marks a stock object, which is not in the table; deleting one does nothing.
        if (index & 0x80000000u) {
            if (type == kDeleteObject) return std::nullopt;
            // The stock objects.
            switch (index & 0x7FFFFFFFu) {
            case 0: m_state.brush = BrushObject{0, Qt::white, 0, {}}; break;
            case 1: m_state.brush = BrushObject{0, QColor(0xC0, 0xC0, 0xC0), 0, {}}; break;
            case 2: m_state.brush = BrushObject{0, QColor(0x80, 0x80, 0x80), 0, {}}; break;
            case 3: m_state.brush = BrushObject{0, QColor(0x40, 0x40, 0x40), 0, {}}; break;
            case 4: m_state.brush = BrushObject{0, Qt::black, 0, {}}; break;
            // Style 1 is the brush that paints nothing, and style 5 in case 8 is the pen that
            // draws nothing.
            case 5: m_state.brush = BrushObject{1, Qt::black, 0, {}}; break;
            case 6: m_state.pen = PenObject{0, 0, Qt::white}; break;
            case 7: m_state.pen = PenObject{0, 0, Qt::black}; break;
            case 8: m_state.pen = PenObject{5, 0, Qt::black}; break;
            // The stock fonts are not told apart: each gives the default font.
            case 10: case 11: case 12: case 13: case 14: case 16: case 17: m_state.font = FontObject{}; break;
            default: break;
            }
            return std::nullopt;
        }
        if (index == 0 || index >= m_objects.size())
            return damaged(QStringLiteral("record %1 names an object the header does not declare"));
        // Selecting copies the object into the state. An empty slot, or an object kept only to
        // hold its place, changes nothing.
        GdiObject& object = m_objects[index];
        if (type == kDeleteObject) {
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
    case kCreatePen:
        if (!has(20)) return tooShort();
        // The width is stored as a point, of which only the x counts; the colour therefore follows
        // at 16, not at 12.
        return addObject(u32(0), PenObject{s32(4), double(s32(8)), colorRef(u32(16))});
    case kExtCreatePen: {
        if (!has(44)) return tooShort();
        PenObject pen{s32(20), double(u32(24)), colorRef(u32(32))};
        if (u32(28) == 1) pen.style = 5;  // a pen of the null brush draws nothing
        return addObject(u32(0), pen);
    }
    case kCreateBrush:
        if (!has(16)) return tooShort();
        return addObject(u32(0), BrushObject{s32(4), colorRef(u32(8)), s32(12), {}});
    case kCreateMonoBrush:
    case kCreateDibPatternBrush: {
        if (!has(24)) return tooShort();
        QImage pattern;
        // The bitmap is decoded once, here, and the brush keeps the finished image.
        if (std::optional<base::Error> fault = dib(u32(8), u32(12), u32(16), u32(20), pattern)) return fault;
        return addObject(u32(0), BrushObject{3, Qt::black, 0, pattern});
    }
    case kCreateFont: {
        // The table index and the 92 bytes of the font description: five 32-bit numbers, eight
        // single bytes and 32 letters of the name.
        if (!has(4 + 92)) return tooShort();
        FontObject f;
        f.height = s32(4);
        f.escapement = s32(12);
        f.weight = s32(20);
        f.italic = *at(24) != 0;
        f.underline = *at(25) != 0;
        f.strikeOut = *at(26) != 0;
        // The name ends at the first zero, or after 32 letters if it has none.
        for (int i = 0; i < 32; ++i) {
            const quint16 c = quint16(s16(32 + i * 2));
            if (c == 0) break;
            f.face += QChar(c);
        }
        f.face = f.face.trimmed();
        return addObject(u32(0), std::move(f));
    }
    case kCreatePalette:
        if (!has(4)) return tooShort();
        // The colours are not used, but the slot is filled so that later records may name it.
        return addObject(u32(0), OtherObject{});
    case kBeginPath:
        m_inPath = true;
        // Drops a path that was recorded before but never painted.
        m_path = QPainterPath();
        return std::nullopt;
    case kEndPath:
        // The path stays in m_path, ready for the record that fills, strokes or clips with it.
        m_inPath = false;
        return std::nullopt;
    case kAbortPath:
        m_inPath = false;
        m_path = QPainterPath();
        return std::nullopt;
    case kCloseFigure:
        if (m_inPath) m_path.closeSubpath();
        return std::nullopt;
    case kFillPath:
    case kStrokePath:
    case kStrokeAndFillPath: {
        if (m_painter && !m_inPath) {
            // The path is already in device space, so no logical transform may be applied again.
            // The pen's width is still in logical units and gets the logical scale: 0.5 on both
            // axes gives a determinant of 0.25 and a scale of 0.5.
            prepare(QTransform());
            const double scale = std::sqrt(std::abs(logical().determinant()));
            QPainterPath path = m_path;
            path.setFillRule(m_state.fillRule);
            detail::DrawWithRop2(*m_painter, type == kFillPath ? QPen(Qt::NoPen) : pen(scale),
                                 type == kStrokePath ? QBrush(Qt::NoBrush) : brush(), m_state.rop2,
                                 [&](QPainter& p) { p.drawPath(path); });
        }
        // The path is used up even when nothing was drawn, so later records find the same state
        // with and without a painter.
        m_path = QPainterPath();
        return std::nullopt;
    }
    case kSelectClipPath:
        if (!has(4)) return tooShort();
        clip(m_path, int(u32(0)));
        m_path = QPainterPath();
        return std::nullopt;
    case kIntersectClipRect:
    case kExcludeClipRect: {
        if (!has(16)) return tooShort();
        QPainterPath path;
        path.addRect(box(0));
        // Mapped as a path, because a rotated or sheared rectangle is no longer a rectangle in
        // device space.
        clip(logical().map(path), type == kIntersectClipRect ? 1 : 4);
        return std::nullopt;
    }
    case kExtSelectClipRegion: {
        if (!has(8)) return tooShort();
        const qint64 size = u32(0);
        const int mode = int(u32(4));
        if (size == 0) {
            // No region: the clip is reset (only a copy may name none).
            if (m_painter && mode == 5) {
                // The frame is in device pixels and must not go through the transform a drawing
                // record left behind.
                m_painter->setTransform(m_base);
                m_painter->setClipRect(m_file.m_frame);
            }
            return std::nullopt;
        }
        // `size` does not count the 8 bytes before the region, whose own header takes 32.
        if (size < 32 || !has(8 + size)) return damaged(QStringLiteral("record %1 has a region larger than itself"));
        const qint64 rects = u32(16);
        // The count must fit the size the region states: two rectangles need 32 + 2 * 16 = 64
        // bytes.
        if (rects > kMaxCount || 32 + rects * 16 > size)
            return damaged(QStringLiteral("record %1 has a region larger than itself"));
        if (!m_painter) return std::nullopt;
        // The rectangles of a region never overlap: they are set at once, not united one by one.
        std::vector<QRect> parts;
        parts.reserve(size_t(rects));
        for (qint64 i = 0; i < rects; ++i) {
            const qsizetype o = qsizetype(40 + i * 16);
            // Right and bottom edges lie just outside the rectangle, while the corner QRect takes
            // lies inside: 0 to 10 becomes 0 to 9, still 10 pixels wide.
            parts.push_back(QRect(QPoint(bounded(o), bounded(o + 4)), QPoint(bounded(o + 8) - 1, bounded(o + 12) - 1)));
        }
        QRegion region;
        region.setRects(parts.data(), int(parts.size()));
        QPainterPath path;
        path.addRegion(region);
        // Regions are given in device space, so unlike the clip rectangles they skip the logical
        // transform.
        clip(path, mode);
        return std::nullopt;
    }
    case kBitBlt: {
        if (!has(92)) return tooShort();
        const QRectF dest(s32(16), s32(20), s32(24), s32(28));
        // This record has no source size of its own: the size of the destination serves for both.
        const QRect source(bounded(36), bounded(40), bounded(24), bounded(28));
        return blit(u32(32), dest, source, u32(76), u32(80), u32(84), u32(88));
    }
    case kStretchBlt: {
        if (!has(100)) return tooShort();
        const QRectF dest(s32(16), s32(20), s32(24), s32(28));
        // Here the source has its own size, at the end of the record, and the image is stretched
        // to the destination.
        const QRect source(bounded(36), bounded(40), bounded(92), bounded(96));
        return blit(u32(32), dest, source, u32(76), u32(80), u32(84), u32(88));
    }
    case kStretchDiBits: {
        if (!has(72)) return tooShort();
        const QRectF dest(s32(16), s32(20), s32(64), s32(68));
        QRect source(bounded(24), bounded(28), bounded(32), bounded(36));
        // blit() would take a missing bitmap for a fill with the brush, which this record does not
        // mean.
        if (u32(44) == 0) return damaged(QStringLiteral("record %1 copies a bitmap it does not hold"));
        QImage image;
        // The height is needed to turn the source rectangle over; blit() decodes the bitmap again
        // for drawing.
        if (std::optional<base::Error> fault = dib(u32(40), u32(44), u32(48), u32(52), image)) return fault;
        // The source rectangle counts its rows from the bottom of the bitmap.
        source.moveTop(image.height() - source.top() - source.height());
        // In a bitmap of 100 rows, a source of 30 rows that starts 10 above the bottom now has its
        // top at 100 - 10 - 30 = 60.
        return blit(u32(60), dest, source, u32(40), u32(44), u32(48), u32(52));
    }
    case kExtTextOutW:
        return text();
    case kComment: {
        // EMF+ records follow the identifier "EMF+"; other comments are passed over.
        if (!has(8) || u32(4) != 0x2B464D45u) return std::nullopt;
        // The size counts the identifier but not itself, so the EMF+ records take 4 bytes less and
        // begin at 8.
        const qint64 size = u32(0);
        if (size < 4 || !has(4 + size)) return damaged(QStringLiteral("record %1 has a comment larger than itself"));
        if (std::optional<QString> why = m_plus->Play(at(8), qsizetype(size - 4))) return damaged(*why);
        return std::nullopt;
    }
    default:
        // Records of no visible effect here: the header, palettes, colour adjustment,
        // mapper flags, ...
        return std::nullopt;
    }
}

// Reads the header, splits the rest into records, works out the size and then plays everything
// once as a check. Messages made here get their record number at once, since Play is not there to
// fill it in.
base::Result<Metafile> Metafile::readEnhanced(const QByteArray& bytes) {
    Metafile file;
    file.m_enhanced = true;
    file.m_bytes = bytes;
    const char* data = bytes.constData();
    auto s32 = [&](qsizetype at) { return qFromLittleEndian<qint32>(data + at); };
    if (bytes.size() < 88) return damaged(QStringLiteral("the header is cut short"));
    const quint32 headerSize = quint32(s32(4));
    // The header may be longer than the 88 bytes read here; the first record starts after its
    // stated size.
    if (headerSize < 88 || headerSize % 4 || headerSize > quint32(bytes.size()))
        return damaged(QStringLiteral("the header is cut short"));
    const QRect bounds(QPoint(s32(8), s32(12)), QPoint(s32(16), s32(20)));
    const QRect frame(QPoint(s32(24), s32(28)), QPoint(s32(32), s32(36)));
    const int handles = qFromLittleEndian<quint16>(data + 56);
    const qint64 deviceWidth = s32(72), deviceHeight = s32(76), mmWidth = s32(80), mmHeight = s32(84);
    // These four are divisors or scales below, and zero would leave the picture without a measure.
    if (deviceWidth <= 0 || deviceHeight <= 0 || mmWidth <= 0 || mmHeight <= 0)
        return damaged(QStringLiteral("the header gives no reference device"));
    file.m_objectCount = handles;
    const double pxPerMmX = double(deviceWidth) / mmWidth, pxPerMmY = double(deviceHeight) / mmHeight;
    // page() uses this horizontal density for both axes.
    file.m_pixelsPerMm = pxPerMmX;

    qsizetype at = headerSize;
    bool ended = false;
    // The header counts as record 1, so it takes the first place; playRecord passes over it.
    file.m_records.push_back({kHeader, 8, qsizetype(headerSize) - 8});
    while (at < bytes.size()) {
        if (bytes.size() - at < 8)
            return damaged(QStringLiteral("record %1 is cut short").arg(file.m_records.size() + 1));
        const quint32 type = quint32(s32(at));
        const quint32 size = quint32(s32(at + 4));
        // A size below 8 could not hold the record's own start, and zero would keep the loop on
        // the same spot for ever.
        if (size < 8 || size % 4 || qint64(size) > qint64(bytes.size() - at))
            return damaged(QStringLiteral("record %1 is cut short").arg(file.m_records.size() + 1));
        // Only positions are stored, not copies: at() finds the parameters in m_bytes.
        file.m_records.push_back({type > 0xFFFF ? quint16(kUnknown) : quint16(type), at + 8, qsizetype(size) - 8});
        at += size;
        // Bytes after the end record are not looked at.
        if (type == kEof) {
            ended = true;
            break;
        }
    }
    if (!ended) return damaged(QStringLiteral("it ends before its last record"));

    // The picture's frame in the reference device's pixels: the header's frame (in
    // hundredths of a millimetre), else its bounds.
    QRectF device;
    QSizeF inches;
    if (frame.right() > frame.left() && frame.bottom() > frame.top()) {
        // At 4 pixels per millimetre a frame edge at 2540 lies at 2540 * 4 / 100 = 101.6 pixels.
        // The same 2540 hundredths of a millimetre are one inch, or 96 pixels of the final size.
        device = QRectF(QPointF(frame.left() * pxPerMmX / 100, frame.top() * pxPerMmY / 100),
                        QPointF(frame.right() * pxPerMmX / 100, frame.bottom() * pxPerMmY / 100));
        inches = QSizeF((double(frame.right()) - frame.left()) / 2540, (double(frame.bottom()) - frame.top()) / 2540);
    } else if (bounds.right() >= bounds.left() && bounds.bottom() >= bounds.top()) {
        // The bounds name the last pixel inside, so one is added to reach the outer edge: 0 to 99
        // is 100 pixels wide.
        device = QRectF(QPointF(bounds.left(), bounds.top()), QPointF(bounds.right() + 1.0, bounds.bottom() + 1.0));
        inches = QSizeF(device.width() / pxPerMmX / 25.4, device.height() / pxPerMmY / 25.4);
    } else {
        return damaged(QStringLiteral("it has no size"));
    }
    // Keeps the edges well within an int before they are rounded to whole pixels.
    if (std::abs(device.left()) > 1e8 || std::abs(device.top()) > 1e8 || std::abs(device.right()) > 1e8 ||
        std::abs(device.bottom()) > 1e8)
        return damaged(QStringLiteral("it is larger than %1 pixels").arg(kMaxSide));
    // Capped before rounding, so that a huge size cannot overflow the int and slip under the limit
    // tested below.
    file.m_size = QSize(qRound(std::min(inches.width() * 96, 1e9)), qRound(std::min(inches.height() * 96, 1e9)));
    if (file.m_size.width() < 1 || file.m_size.height() < 1 || device.width() < 1 || device.height() < 1)
        return damaged(QStringLiteral("it has no size"));
    if (file.m_size.width() > kMaxSide || file.m_size.height() > kMaxSide)
        return damaged(QStringLiteral("it is larger than %1 pixels").arg(kMaxSide));
    // Rounds outwards to whole pixels, so nothing on the edge is lost. Play divides by this width
    // and height, which the tests above keep above zero.
    file.m_frame = device.toAlignedRect();

    // One play without a painter checks every record, so that Draw never meets a fault.
    EnhancedMetafilePlayer check(file, nullptr, QRectF());
    // The target may be empty here, as Play uses it only with a painter.
    if (std::optional<base::Error> fault = check.Play()) return *fault;
    return file;
}

// Each drawing has its own player, so it starts from a fresh state and leaves the metafile
// unchanged.
void Metafile::drawEnhanced(QPainter& painter, const QRectF& target) const {
    EnhancedMetafilePlayer player(*this, &painter, target);
    (void)player.Play();
}

}  // namespace paint
