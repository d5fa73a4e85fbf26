/*
 * Plays the EMF+ records of a metafile onto a QPainter. Play splits a block of data into records,
 * checks their sizes and hands each body to Record through a bounds-checked Reader. Object records
 * fill a table of 64 slots, and later drawing records refer to those slots by number and expected
 * type, so an object must be made before it is used. Transforms, clip and page unit live in one
 * state that save and container records stack. Broken data throws a Fault, which Play turns into
 * its returned message. With a null painter the records are still read and checked, but nothing is
 * drawn.
 */
#include "platform/paint/emf_plus.h"

#include "platform/paint/metafile.h"
#include "platform/paint/metafile_objects.h"

#include <QBrush>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QRawFont>
#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>
#include <variant>
#include <vector>

namespace paint::detail {

namespace {

// Record types.
enum : quint16 {
    // Play takes this value as the lower bound of the EMF+ types, so it has to stay the smallest
    // in the list.
    kHeader = 0x4001,
    kEndOfFile = 0x4002,
    kGetDc = 0x4004,
    kMultiFormatSection = 0x4006,
    kMultiFormatEnd = 0x4007,
    kObject = 0x4008,
    kClear = 0x4009,
    kFillRects = 0x400A,
    kDrawRects = 0x400B,
    kFillPolygon = 0x400C,
    kDrawLines = 0x400D,
    kFillEllipse = 0x400E,
    kDrawEllipse = 0x400F,
    kFillPie = 0x4010,
    kDrawPie = 0x4011,
    kDrawArc = 0x4012,
    kFillRegion = 0x4013,
    kFillPath = 0x4014,
    kDrawPath = 0x4015,
    kFillClosedCurve = 0x4016,
    kDrawClosedCurve = 0x4017,
    kDrawCurve = 0x4018,
    kDrawBeziers = 0x4019,
    kDrawImage = 0x401A,
    kDrawImagePoints = 0x401B,
    kDrawString = 0x401C,
    kSetCompositingMode = 0x4023,
    kSave = 0x4025,
    kRestore = 0x4026,
    kBeginContainer = 0x4027,
    kBeginContainerNoParams = 0x4028,
    kEndContainer = 0x4029,
    kSetWorldTransform = 0x402A,
    kResetWorldTransform = 0x402B,
    kMultiplyWorldTransform = 0x402C,
    kTranslateWorldTransform = 0x402D,
    kScaleWorldTransform = 0x402E,
    kRotateWorldTransform = 0x402F,
    kSetPageTransform = 0x4030,
    kResetClip = 0x4031,
    kSetClipRect = 0x4032,
    kSetClipPath = 0x4033,
    kSetClipRegion = 0x4034,
    kOffsetClip = 0x4035,
    kDrawDriverString = 0x4036,
};

// Flags of the drawing records.
constexpr quint16 kColorNotBrush = 0x8000;  ///< the brush field holds a colour
constexpr quint16 kShortPoints = 0x4000;    ///< points and rectangles in 16-bit integers
// In kFillClosedCurve the same bit chooses the winding fill rule instead.
constexpr quint16 kAfter = 0x2000;          ///< a transform applied after the world's; a closed line
// Reader::Points lets this flag win over kShortPoints when both are set.
constexpr quint16 kRelative = 0x0800;       ///< points relative to the one before

// Object types.
enum : int { kBrush = 1, kPen = 2, kPath = 3, kRegion = 4, kImage = 5, kFont = 6, kStringFormat = 7 };

// Slot numbers come from a byte or from a 32-bit field, so they can exceed this and are checked
// before the table is indexed.
constexpr int kObjects = 64;
// More points, rectangles or letters than a file could hold are a lie.
constexpr qint64 kMaxCount = 1 << 24;
// A picture inside a picture inside ... : deeper than this is refused.
thread_local int t_depth = 0;
// readImage refuses once this many nested reads are open, so four levels are read and a fifth is a
// Fault. The count belongs to the thread, not to a player, because the nesting runs through
// Metafile::Read.
constexpr int kMaxDepth = 4;

// Thrown from any depth of the parsing and caught in Play. The text keeps its %1 open, since the
// number of the record is not known here; the code that receives the message has to fill it in.
struct Fault {
    QString why;
};

/// Reads the little-endian fields of one record, every read checked against its end.
class Reader {
public:
    // Keeps a bare pointer and copies nothing, so the data must outlive the reader. Nested readers
    // over a slice from Take rely on this too: they confine a sub-object to its own stated size.
    Reader(const char* data, qint64 size) : m_data(data), m_size(size) {}
    qint64 Left() const { return m_size - m_pos; }
    qint64 Pos() const { return m_pos; }
    void Need(qint64 bytes) const {
        // The negative case matters as much as the large one: a negative length would pass the
        // comparison with Left and move the position backwards.
        if (bytes < 0 || bytes > Left()) throw Fault{QStringLiteral("record %1 holds less EMF+ data than it claims")};
    }
    quint32 U32() {
        Need(4);
        // qFromLittleEndian reads from an address of any alignment, which is needed because fields
        // may follow odd-sized data.
        const quint32 v = qFromLittleEndian<quint32>(m_data + m_pos);
        m_pos += 4;
        return v;
    }
    qint32 S32() { return qint32(U32()); }
    quint16 U16() {
        Need(2);
        const quint16 v = qFromLittleEndian<quint16>(m_data + m_pos);
        m_pos += 2;
        return v;
    }
    qint16 S16() { return qint16(U16()); }
    quint8 U8() {
        Need(1);
        return quint8(m_data[m_pos++]);
    }
    /// A float that is a number of sensible size.
    double F32() {
        const quint32 bits = U32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        // The limit of 1e9 on top of the finite test keeps later products and sums of coordinates
        // well within the range of a double. Zero and negative values pass, so callers that divide
        // must check for themselves.
        if (!std::isfinite(v) || std::abs(v) > 1e9) throw Fault{QStringLiteral("record %1 has an EMF+ value that is not a number")};
        return v;
    }
    /// A count of items of `each` bytes that the rest of the record holds.
    qint64 Count(qint64 each) {
        // Call it right where the count stands, since it consumes those four bytes and compares
        // with what follows them. With 20 bytes left, Count(8) accepts 2 and refuses 3, as 24 is
        // more than 20. Callers can therefore allocate for the result without being led into a
        // huge reservation.
        const qint64 n = U32();
        if (n > kMaxCount || n * each > Left()) throw Fault{QStringLiteral("record %1 counts more EMF+ items than it holds")};
        return n;
    }
    const char* Take(qint64 bytes) {
        Need(bytes);
        // The result points into the record itself; it is valid only as long as the buffer given
        // to the constructor.
        const char* p = m_data + m_pos;
        m_pos += bytes;
        return p;
    }
    QRectF RectF() {
        // The reads stand in a declaration because its initialisers run from left to right.
        // Written as constructor arguments their order would be unspecified and the fields could
        // be swapped. The same holds for the other grouped reads below.
        const double x = F32(), y = F32(), w = F32(), h = F32();
        return QRectF(x, y, w, h);
    }
    QRectF Rect(bool shortForm) {
        if (!shortForm) return RectF();
        // The short form takes 8 bytes and the float form 16, the sizes that kFillRects and
        // kDrawRects use to check their count.
        const double x = S16(), y = S16(), w = S16(), h = S16();
        return QRectF(x, y, w, h);
    }
    QTransform Matrix() {
        double m[6];
        for (double& v : m) v = F32();
        // The six values are the two rows of the linear part followed by the translation, in the
        // order of QTransform's affine constructor.
        return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    QColor Argb() {
        // Alpha is in the top byte and blue in the lowest, so 0x80FF0000 is half-transparent red.
        // This is the reverse of the red-low order of TColor.
        const quint32 v = U32();
        return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int(v >> 24));
    }
    /// `count` points: floats, 16-bit integers, or each relative to the one before in
    /// one or two bytes a coordinate.
    std::vector<QPointF> Points(qint64 count, bool shortForm, bool relative) {
        // For relative points two bytes is the least a point can take, so this check is only a
        // lower bound there; the reads in RelativeCoordinate catch the rest. It has to come before
        // the reserve, which would otherwise trust the count.
        if (count > kMaxCount || count * (relative ? 2 : shortForm ? 4 : 8) > Left())
            throw Fault{QStringLiteral("record %1 counts more EMF+ points than it holds")};
        std::vector<QPointF> points;
        points.reserve(size_t(count));
        QPointF last;
        for (qint64 i = 0; i < count; ++i) {
            if (relative) {
                const double dx = RelativeCoordinate(), dy = RelativeCoordinate();
                // The running sum starts at the origin, so the first point is in effect absolute.
                // Offsets (10, 5) and (-3, 0) give the points (10, 5) and (7, 5).
                last += QPointF(dx, dy);
                points.push_back(last);
            } else if (shortForm) {
                const double x = S16(), y = S16();
                points.emplace_back(x, y);
            } else {
                const double x = F32(), y = F32();
                points.emplace_back(x, y);
            }
        }
        return points;
    }

private:
    int RelativeCoordinate() {
        // The top bit of the first byte tells the length. Clear, the other seven bits are a signed
        // value from -64 to 63: 0x05 is 5 and 0x7F is -1. Set, those seven bits and the next byte
        // form a signed 15-bit value, high part first: 0x81 0x00 is 256 and 0xFF 0xFF is -1.
        const quint8 first = U8();
        if (!(first & 0x80)) return (first & 0x40) ? int(first) - 0x80 : int(first);
        const int value = ((first & 0x7F) << 8) | U8();
        return (value & 0x4000) ? value - 0x8000 : value;
    }

    const char* m_data;
    qint64 m_size;
    qint64 m_pos = 0;
};

// The width stays in its own unit because its size in world units depends on the page transform in
// force when the pen is used; penOf works it out then. Unit 0 means world units.
struct Pen {
    QPen pen;
    double width = 0;
    int unit = 0;
};
// As with Pen, the size is kept in the unit of the file and converted by fontOf at drawing time.
// Unit 3 is points in unitScale.
struct Font {
    double emSize = 12;
    int unit = 3;
    int style = 0;
    QString family;
};
// The defaults, left and top with no flags, also serve text whose format slot does not hold a
// string format.
struct StringFormat {
    quint32 flags = 0;
    int align = 0;
    int lineAlign = 0;
};
// readImage fills either bitmap or metafile, and the users test bitmap first. The shared pointer
// lets copies of the object share one parsed picture.
struct Image {
    QImage bitmap;
    std::shared_ptr<const Metafile> metafile;
    QSizeF size;
};
struct Region {
    QPainterPath path;  ///< in world units
    bool infinite = false;
};
using Object = std::variant<std::monostate, QBrush, Pen, QPainterPath, Region, Image, Font, StringFormat>;

// Copied whole on save and put back whole on restore, so anything a save must preserve belongs
// here. The clip is kept in device pixels, so a later change of the world transform does not move
// it. Page unit 2 means pixels, which unitScale leaves at 1.
struct GraphicsState {
    QTransform world;
    QTransform containerBase;  ///< the world of the container drawn in
    int pageUnit = 2;
    double pageScale = 1;
    QPainterPath clip;  ///< in device pixels; empty while nothing is clipped
    bool clipped = false;
    bool sourceCopy = false;
};

const char* kNotANumber = "record %1 has an EMF+ value that is not a number";

/// Whether the device can replace what it holds by a half-transparent colour (a PDF file
/// cannot: there the colour is drawn over).
bool replaces(QPainter& painter) {
    // A painter that is not active has no engine; that counts as not able to replace.
    return painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::PorterDuff);
}

}  // namespace

class EmfPlusState {
public:
    EmfPlusState(QPainter* painter, const QTransform& base, const QRectF& frame, qint64 fileSize)
        : m_painter(painter), m_base(base), m_frame(frame), m_fileSize(fileSize) {}

    void Header(Reader& r, quint16 flags);
    void Record(quint16 type, quint16 flags, Reader& r);

private:
    /// Device pixels of one unit of the given kind, across and down.
    QPointF unitScale(int unit) const;
    /// World to device pixels: the world transform, then the page's unit and scale.
    QTransform device() const;
    void begin(const QTransform& extra = QTransform());
    void end();
    template <typename T>
    const T& object(int id, const char* what);
    QBrush brushOf(quint16 flags, quint32 field);
    QPen penOf(int id);
    void fill(const QPainterPath& path, const QBrush& brush);
    void stroke(const QPainterPath& path, const QPen& pen);

    void makeObject(quint16 flags, Reader& r);
    Object readObject(int type, Reader& r);
    QBrush readBrush(Reader& r);
    Pen readPen(Reader& r);
    QPainterPath readPath(Reader& r);
    Region readRegion(Reader& r, int depth, qint64& nodes);
    Image readImage(Reader& r);
    Font readFont(Reader& r);
    StringFormat readStringFormat(Reader& r);

    void combineClip(const QPainterPath& devicePath, int mode);
    void drawString(quint16 flags, Reader& r);
    void drawDriverString(quint16 flags, Reader& r);
    void drawImage(quint16 type, quint16 flags, Reader& r);
    QFont fontOf(const Font& f, double& worldSize) const;

    QPainter* m_painter;
    QTransform m_base;
    QRectF m_frame;
    // The upper bound for the total size that a continued object may claim.
    qint64 m_fileSize;
    // Holds until a header record brings the resolution of the file, so unitScale has a usable
    // value from the start.
    QPointF m_dpi{96, 96};
    std::array<Object, kObjects> m_objects;
    GraphicsState m_state;
    // The number a save record gave, with the state at that moment, oldest first. Restore looks
    // the number up instead of simply popping the last entry.
    std::vector<std::pair<quint32, GraphicsState>> m_saved;
    // An object continued over several records.
    int m_pendingId = -1;
    quint16 m_pendingFlags = 0;
    qint64 m_pendingTotal = 0;
    QByteArray m_pending;
};

QPointF EmfPlusState::unitScale(int unit) const {
    // At 96 dots per inch a point is 96 / 72 = 1.333 pixels and a millimetre 96 / 25.4 = 3.78.
    // Units not listed, 0 among them, scale by 1, so callers handle world units (0) themselves
    // where the page matters.
    switch (unit) {
    case 3: return m_dpi / 72;          // points
    case 4: return m_dpi;               // inches
    case 5: return m_dpi / 300;         // document units
    case 6: return m_dpi / 25.4;        // millimetres
    default: return QPointF(1, 1);      // world, display, pixels
    }
}

QTransform EmfPlusState::device() const {
    // QTransform products apply the left operand first. On a page in inches with scale 2 at 96
    // dots per inch, a world length of 1 becomes 192 pixels. The result is still in the pixels of
    // the picture; m_base then carries it to the painter.
    const QPointF s = unitScale(m_state.pageUnit) * m_state.pageScale;
    return m_state.world * QTransform::fromScale(s.x(), s.y());
}

void EmfPlusState::begin(const QTransform& extra) {
    // Paired with the restore in end(), so each begin needs one end on every path that follows it,
    // or the painter's state stack grows.
    m_painter->save();
    // The clip and the frame are in device pixels, so they are set while only m_base is in force.
    // Setting the clip after the full transform would scale it by the world and page a second
    // time.
    m_painter->setTransform(m_base);
    QPainterPath frame;
    frame.addRect(m_frame);
    m_painter->setClipPath(m_state.clipped ? m_state.clip.intersected(frame) : frame);
    // The extra transform is applied first, so it maps the caller's own coordinates to world
    // units: 64-pixel letters for text, source pixels for images.
    m_painter->setTransform(extra * device() * m_base);
    m_painter->setBackgroundMode(Qt::TransparentMode);
    if (m_state.sourceCopy && replaces(*m_painter)) m_painter->setCompositionMode(QPainter::CompositionMode_Source);
}

void EmfPlusState::end() { m_painter->restore(); }

template <typename T>
const T& EmfPlusState::object(int id, const char* what) {
    // The type test covers an empty slot too, which holds monostate. The reference returned points
    // into the table and is good only until an object record refills that slot.
    if (id < 0 || id >= kObjects || !std::holds_alternative<T>(m_objects[size_t(id)]))
        throw Fault{QStringLiteral("record %1 uses an EMF+ ") + QLatin1String(what) + QStringLiteral(" it has not made")};
    return std::get<T>(m_objects[size_t(id)]);
}

QBrush EmfPlusState::brushOf(quint16 flags, quint32 field) {
    // The flag decides what the field means: with it 0xFF0000FF is opaque blue, without it the
    // field must be a slot number below 64.
    if (flags & kColorNotBrush)
        return QBrush(QColor(int((field >> 16) & 0xFF), int((field >> 8) & 0xFF), int(field & 0xFF), int(field >> 24)));
    if (field >= kObjects) throw Fault{QStringLiteral("record %1 uses an EMF+ brush it has not made")};
    return object<QBrush>(int(field), "brush");
}

QPen EmfPlusState::penOf(int id) {
    const Pen& p = object<Pen>(id, "pen");
    QPen pen = p.pen;
    // The width in world units: a pen of world units keeps it, one of device units is
    // measured through the page.
    double width = p.width;
    // The pen's unit and the world unit are both measured in pixels and divided. A pen of 1 point
    // at 96 dots per inch is 1.333 pixels: on a pixel page of scale 1 that is 1.333 world units,
    // on a page in inches 1.333 / 96 = 0.0139. The lower bound keeps the divisor from being zero.
    if (p.unit != 0) {
        const QPointF perUnit = unitScale(p.unit);
        const QPointF perWorld = unitScale(m_state.pageUnit) * m_state.pageScale;
        width = p.width * perUnit.x() / std::max(perWorld.x(), 1e-9);
    }
    // The root of the determinant is the mean scale, which gives one figure even when the axes are
    // scaled differently or the page is rotated.
    const double devicePerWorld = std::sqrt(std::abs((device() * m_base).determinant()));
    // A line thinner than one pixel on the painter becomes a cosmetic pen of width 1, which the
    // transform does not shrink, so hairlines stay visible. The negated comparison also sends a
    // NaN down this branch.
    if (width <= 0 || !(width * devicePerWorld >= 1.0)) {
        pen.setCosmetic(true);
        width = 1;
    }
    pen.setWidthF(std::min(width, 32767.0));
    return pen;
}

void EmfPlusState::fill(const QPainterPath& path, const QBrush& brush) {
    // The caller has already looked up its brush by now, so a reference to a missing object is
    // reported even when nothing is drawn.
    if (!m_painter) return;
    begin();
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(brush);
    m_painter->drawPath(path);
    end();
}

void EmfPlusState::stroke(const QPainterPath& path, const QPen& pen) {
    if (!m_painter) return;
    begin();
    m_painter->setPen(pen);
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawPath(path);
    end();
}

void EmfPlusState::Header(Reader& r, quint16) {
    r.U32();  // version
    r.U32();  // flags: the reference device is a display
    const qint64 dpiX = r.U32(), dpiY = r.U32();
    // A zero resolution would make the scales in unitScale zero, and with them every length given
    // in points, inches or millimetres.
    if (dpiX < 1 || dpiY < 1 || dpiX > 100000 || dpiY > 100000)
        throw Fault{QStringLiteral("record %1 has an EMF+ header without a resolution")};
    m_dpi = QPointF(double(dpiX), double(dpiY));
}

// ---- objects

QBrush EmfPlusState::readBrush(Reader& r) {
    r.U32();  // version
    // The fields after the type differ in number and order between the kinds, so each case reads
    // its own layout from here.
    const quint32 type = r.U32();
    switch (type) {
    case 0: return QBrush(r.Argb());
    case 1: {
        const quint32 style = r.U32();
        const QColor fore = r.Argb(), back = r.Argb();
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // The hatch over its ground, as a tile of eight by eight pixels.
        QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
        // The ground goes down first because a pattern brush paints only its strokes and leaves
        // the gaps as they were. Styles past the six that Qt has a match for become an even dot
        // pattern.
        tile.fill(back);
        QPainter p(&tile);
        p.fillRect(tile.rect(), QBrush(fore, style < 6 ? hatches[style] : Qt::Dense4Pattern));
        p.end();
        return QBrush(tile);
    }
    case 2: {  // a texture
        const quint32 flags = r.U32();
        r.S32();  // wrap mode
        QTransform t;
        // Bit 0x02 says that a matrix is stored. Here it stands before the image, while in a path
        // gradient it comes after the boundary.
        if (flags & 0x02) t = r.Matrix();
        const Image image = readImage(r);
        QImage texture = image.bitmap;
        // A Qt brush cannot hold a metafile, so a vector texture is rendered to pixels at its own
        // size, over a transparent ground.
        if (texture.isNull() && image.metafile) texture = image.metafile->Render(image.metafile->Size(), Qt::transparent);
        if (texture.isNull()) return QBrush(Qt::gray);
        QBrush brush(texture);
        brush.setTransform(t);
        return brush;
    }
    case 3: {  // a path gradient: drawn from its centre colour to its first surrounding one
        const quint32 flags = r.U32();
        r.S32();
        const QColor center = r.Argb();
        const double cx = r.F32(), cy = r.F32();
        const qint64 colors = r.Count(4);
        // With no surrounding colours the outer colour stays equal to the centre one, which gives
        // a flat fill.
        QColor outer = center;
        for (qint64 i = 0; i < colors; ++i) {
            // All colours are read although just the first is used, because the boundary is stored
            // behind them.
            const QColor c = r.Argb();
            if (i == 0) outer = c;
        }
        std::vector<QPointF> boundary;
        if (flags & 0x01) {
            const qint64 size = r.Count(1);
            // A reader of its own keeps the path inside its stated size. The curve's control
            // points count as boundary points too, which can make the radius somewhat larger than
            // the outline needs.
            Reader path(r.Take(size), size);
            const QPainterPath p = readPath(path);
            for (int i = 0; i < p.elementCount(); ++i) boundary.emplace_back(p.elementAt(i).x, p.elementAt(i).y);
        } else {
            boundary = r.Points(r.Count(8), false, false);
        }
        // The radius reaches the boundary point farthest from the centre: for a square from 0 to
        // 100 with its centre at (50, 50) it is 70.7. It starts at 1 so that an empty or collapsed
        // boundary still gives a usable gradient.
        double radius = 1;
        for (const QPointF& b : boundary) radius = std::max(radius, std::hypot(b.x() - cx, b.y() - cy));
        QRadialGradient gradient(QPointF(cx, cy), radius);
        gradient.setColorAt(0, center);
        gradient.setColorAt(1, outer);
        QBrush brush(gradient);
        if (flags & 0x02) brush.setTransform(r.Matrix());
        return brush;
    }
    case 4: {  // a linear gradient along the rectangle's width
        const quint32 flags = r.U32();
        const qint32 wrap = r.S32();
        const QRectF rect = r.RectF();
        const QColor start = r.Argb(), finish = r.Argb();
        r.U32();
        r.U32();
        QTransform t;
        if (flags & 0x02) t = r.Matrix();
        QLinearGradient gradient(rect.topLeft(), rect.topRight());
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, finish);
        if (flags & 0x04) {  // preset colours
            // An entry takes eight bytes, four for its position and four for its colour, but all
            // positions are stored before the first colour. Hence the two loops and the vector
            // between them.
            const qint64 n = r.Count(8);
            std::vector<double> at;
            for (qint64 i = 0; i < n; ++i) at.push_back(r.F32());
            QGradientStops stops;
            for (qint64 i = 0; i < n; ++i) stops.append({std::clamp(at[size_t(i)], 0.0, 1.0), r.Argb()});
            if (!stops.isEmpty()) gradient.setStops(stops);
        } else if (flags & 0x18) {  // blend factors: how far from the start colour at each place
            const qint64 n = r.Count(8);
            std::vector<double> at;
            for (qint64 i = 0; i < n; ++i) at.push_back(r.F32());
            QGradientStops stops;
            for (qint64 i = 0; i < n; ++i) {
                // A factor of 0 is the start colour and 1 the finish: between channel values 0 and
                // 200 a factor of 0.25 gives 50. The clamp keeps the mixed channels within 0 to
                // 255.
                const double f = std::clamp(r.F32(), 0.0, 1.0);
                auto mix = [&](int a, int b) { return int(std::lround(a + (b - a) * f)); };
                stops.append({std::clamp(at[size_t(i)], 0.0, 1.0),
                              QColor(mix(start.red(), finish.red()), mix(start.green(), finish.green()),
                                     mix(start.blue(), finish.blue()), mix(start.alpha(), finish.alpha()))});
            }
            if (!stops.isEmpty()) gradient.setStops(stops);
        }
        gradient.setSpread(wrap == 4 ? QGradient::PadSpread
                           : (wrap == 1 || wrap == 2 || wrap == 3) ? QGradient::ReflectSpread
                                                                   : QGradient::RepeatSpread);
        QBrush brush(gradient);
        brush.setTransform(t);
        return brush;
    }
    default: throw Fault{QStringLiteral("record %1 makes an EMF+ brush of no known kind")};
    }
}

Pen EmfPlusState::readPen(Reader& r) {
    r.U32();  // version
    r.U32();  // type
    // Each bit announces one optional field, and the fields follow in rising order of their bits.
    // A field that is not used must still be read, or all that come after it, the brush included,
    // would be read from the wrong place.
    const quint32 flags = r.U32();
    Pen p;
    p.unit = int(r.U32());
    p.width = r.F32();
    QPen pen;
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    auto cap = [](qint32 c) { return c == 1 ? Qt::SquareCap : c == 2 ? Qt::RoundCap : Qt::FlatCap; };
    if (flags & 0x0001) r.Matrix();
    if (flags & 0x0002) pen.setCapStyle(cap(r.S32()));
    if (flags & 0x0004) r.S32();  // the end cap: Qt has one cap for both ends
    if (flags & 0x0008) {
        const quint32 join = r.U32();
        pen.setJoinStyle(join == 1 ? Qt::BevelJoin : join == 2 ? Qt::RoundJoin : Qt::MiterJoin);
    }
    if (flags & 0x0010) pen.setMiterLimit(std::clamp(r.F32(), 1.0, 100.0));
    qint32 style = 0;
    if (flags & 0x0020) style = r.S32();
    if (flags & 0x0040) r.S32();  // dash cap
    if (flags & 0x0080) pen.setDashOffset(r.F32());
    QList<qreal> dashes;
    if (flags & 0x0100) {
        const qint64 n = r.Count(4);
        // The lower bound keeps zero and negative lengths out of the dash pattern.
        for (qint64 i = 0; i < n; ++i) dashes.append(std::max(r.F32(), 0.01));
    }
    if (flags & 0x0200) r.S32();  // alignment
    if (flags & 0x0400) {
        const qint64 n = r.Count(4);
        r.Take(n * 4);
    }
    if (flags & 0x0800) r.Take(r.Count(1));
    if (flags & 0x1000) r.Take(r.Count(1));
    switch (style) {
    case 1: pen.setStyle(Qt::DashLine); break;
    case 2: pen.setStyle(Qt::DotLine); break;
    case 3: pen.setStyle(Qt::DashDotLine); break;
    case 4: pen.setStyle(Qt::DashDotDotLine); break;
    case 5:
        // Qt wants an even number of entries, dash and gap in turn, so an odd pattern is written
        // twice: 3, 1, 2 becomes 3, 1, 2, 3, 1, 2.
        if (dashes.size() >= 2) pen.setDashPattern(dashes.size() % 2 ? dashes + dashes : dashes);
        break;
    default: break;
    }
    // The pen's brush is a complete brush object with its own version and type, stored behind the
    // last optional field.
    pen.setBrush(readBrush(r));
    p.pen = pen;
    return p;
}

QPainterPath EmfPlusState::readPath(Reader& r) {
    r.U32();  // version
    const qint64 count = r.U32();
    const quint32 flags = r.U32();
    if (count > kMaxCount) throw Fault{QStringLiteral("record %1 counts more EMF+ points than it holds")};
    // The two bits have the same values as kShortPoints and kRelative in the drawing records, but
    // are taken from the path's own flags.
    const std::vector<QPointF> points = r.Points(count, flags & 0x4000, flags & 0x0800);
    std::vector<quint8> types;
    types.reserve(size_t(count));
    if (flags & 0x1000) {  // runs of one type
        while (qint64(types.size()) < count) {
            // A run is a pair of bytes, a length in the low six bits and a type: 0x03 0x01 makes
            // three points of type 1. An empty run or one past the count is refused, so there is
            // exactly one type for each point when the loop below indexes both.
            const quint8 run = r.U8() & 0x3F;
            const quint8 type = r.U8();
            if (run == 0 || qint64(types.size()) + run > count)
                throw Fault{QStringLiteral("record %1 has EMF+ point types that do not match its points")};
            types.insert(types.end(), run, type);
        }
    } else {
        const char* bytes = r.Take(count);
        types.assign(bytes, bytes + count);
    }
    QPainterPath path;
    std::vector<QPointF> curve;
    for (qint64 i = 0; i < count; ++i) {
        const quint8 type = types[size_t(i)];
        const QPointF& p = points[size_t(i)];
        // The low three bits are the kind of point: 0 starts a figure, 3 belongs to a Bezier
        // curve, the rest are drawn as lines. Curve points are gathered until two handles and an
        // end are there. Types 0, 3, 3, 3, 0x81 give a move, one curve, then a line that closes
        // the figure.
        switch (type & 0x07) {
        case 0:
            curve.clear();
            path.moveTo(p);
            break;
        case 3:
            curve.push_back(p);
            if (curve.size() == 3) {
                path.cubicTo(curve[0], curve[1], curve[2]);
                curve.clear();
            }
            break;
        default: path.lineTo(p); break;
        }
        if (type & 0x80) path.closeSubpath();
    }
    return path;
}

Region EmfPlusState::readRegion(Reader& r, int depth, qint64& nodes) {
    // The node budget is shared by the whole tree through the reference, one taken per call, while
    // the depth limit bounds the recursion, and so the use of the stack.
    if (depth > 64 || --nodes < 0) throw Fault{QStringLiteral("record %1 has an EMF+ region deeper than it counts")};
    const quint32 type = r.U32();
    Region region;
    switch (type) {
    case 0x10000000: region.path.addRect(r.RectF()); return region;
    case 0x10000001: {
        const qint64 size = r.Count(1);
        Reader path(r.Take(size), size);
        region.path = readPath(path);
        return region;
    }
    case 0x10000002: return region;
    // Sets only the flag and leaves the path empty, so a caller that wants the area has to look at
    // the flag first.
    case 0x10000003: region.infinite = true; return region;
    case 1: case 2: case 3: case 4: case 5: {
        // The two operands follow their operator directly, left before right, and the order
        // matters for the two subtractions below.
        const Region left = readRegion(r, depth + 1, nodes);
        const Region right = readRegion(r, depth + 1, nodes);
        QPainterPath everything;
        // A path cannot be unbounded, so a square from -1e7 to 1e7 stands for the infinite region
        // in the path operations. Infinite minus a rectangle thus becomes that square with a hole,
        // no longer marked infinite.
        everything.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
        const QPainterPath a = left.infinite ? everything : left.path;
        const QPainterPath b = right.infinite ? everything : right.path;
        switch (type) {
        case 1: region.path = a.intersected(b); region.infinite = left.infinite && right.infinite; break;
        case 2: region.path = a.united(b); region.infinite = left.infinite || right.infinite; break;
        case 3: region.path = a.united(b).subtracted(a.intersected(b)); break;
        case 4: region.path = a.subtracted(b); break;
        default: region.path = b.subtracted(a); break;
        }
        if (region.infinite) region.path = everything;
        return region;
    }
    default: throw Fault{QStringLiteral("record %1 has an EMF+ region of no known kind")};
    }
}

Image EmfPlusState::readImage(Reader& r) {
    r.U32();  // version
    const quint32 type = r.U32();
    Image image;
    if (type == 1) {
        const qint64 width = r.S32(), height = r.S32(), stride = r.S32();
        const quint32 format = r.U32();
        const quint32 kind = r.U32();
        if (width <= 0 || height <= 0 || width > 1 << 16 || height > 1 << 16 || width * height > kMaxCount)
            throw Fault{QStringLiteral("record %1 has an EMF+ bitmap of no size or of too many pixels")};
        image.size = QSizeF(double(width), double(height));
        if (kind == 1) {  // PNG, JPEG, GIF, ... as their files hold them
            QByteArray bytes(r.Take(r.Left()), qsizetype(r.Left()));
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            // The size is asked for before the picture is decoded, so a small file that unpacks to
            // a huge image is refused before its pixels are allocated.
            const QSize size = reader.size();
            if (!size.isValid() || qint64(size.width()) * size.height() > kMaxCount || !reader.read(&image.bitmap))
                throw Fault{QStringLiteral("the EMF+ bitmap of record %1 cannot be decoded")};
            return image;
        }
        std::vector<QRgb> palette;
        if (format & 0x00010000) {  // indexed: the colours come first
            r.U32();
            const qint64 n = r.Count(4);
            if (n > 256) throw Fault{QStringLiteral("the EMF+ bitmap of record %1 cannot be decoded")};
            for (qint64 i = 0; i < n; ++i) palette.push_back(r.U32());
        }
        // The second byte of the format is the number of bits per pixel: 0x00030402 has 4 and
        // 0x00021808 has 0x18, which is 24.
        const int bits = int((format >> 8) & 0xFF);
        // A row needs its bits rounded up to bytes: 10 pixels of 4 bits take (40 + 7) / 8 = 5.
        // This check also rejects a negative stride, and it is what keeps the row accesses in the
        // loop below within the data.
        if (stride < (width * bits + 7) / 8 || stride * height > r.Left())
            throw Fault{QStringLiteral("the EMF+ bitmap of record %1 holds fewer bits than its size")};
        const uchar* data = reinterpret_cast<const uchar*>(r.Take(stride * height));
        QImage bitmap(int(width), int(height), QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            const uchar* row = data + y * stride;
            QRgb* out = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
            for (int x = 0; x < width; ++x) {
                QRgb v = 0xFF000000u;
                switch (format) {
                case 0x00030101:  // 1 bit
                case 0x00030402:  // 4 bits
                case 0x00030803: {  // 8 bits
                    // Small pixels are packed from the high bits down. With 4 bits, pixel 2 is the
                    // upper half of byte 1 and pixel 3 its lower half; with 1 bit, pixel 0 is the
                    // top bit of byte 0.
                    const int index = bits == 8 ? row[x] : bits == 4 ? (row[x / 2] >> ((1 - x % 2) * 4)) & 0x0F
                                                                     : (row[x / 8] >> (7 - x % 8)) & 1;
                    // An index past the end of the palette gives opaque black instead of reading
                    // beyond it.
                    v = size_t(index) < palette.size() ? palette[size_t(index)] : 0xFF000000u;
                    break;
                }
                // Pixels are stored blue, green, red.
                case 0x00021808: v = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
                // This format has no alpha, so its top byte is overwritten to make the pixel
                // opaque.
                case 0x00022009: v = 0xFF000000u | qFromLittleEndian<quint32>(row + x * 4); break;
                case 0x0026200A: v = qFromLittleEndian<quint32>(row + x * 4); break;
                // The target image holds plain colours, so the multiplied alpha is taken out
                // again.
                case 0x000E200B: v = qUnpremultiply(qFromLittleEndian<quint32>(row + x * 4)); break;
                default: v = 0; break;  // a format not read here is left transparent
                }
                out[x] = v;
            }
        }
        image.bitmap = bitmap;
        return image;
    }
    if (type == 2) {
        r.U32();  // the kind of metafile: its header tells
        const qint64 size = r.Count(1);
        const QByteArray bytes(r.Take(size), qsizetype(size));
        if (t_depth >= kMaxDepth) throw Fault{QStringLiteral("record %1 nests EMF+ pictures too deep")};
        ++t_depth;
        // The depth is raised around this call because reading a picture can lead back here
        // through the images it contains.
        base::Result<Metafile> nested = Metafile::Read(bytes);
        --t_depth;
        if (!nested.ok()) throw Fault{QStringLiteral("the EMF+ picture of record %1 cannot be read")};
        image.size = QSizeF(nested->Size());
        image.metafile = std::make_shared<const Metafile>(std::move(nested).value());
        return image;
    }
    throw Fault{QStringLiteral("record %1 makes an EMF+ image of no known kind")};
}

Font EmfPlusState::readFont(Reader& r) {
    r.U32();  // version
    Font f;
    f.emSize = r.F32();
    f.unit = int(r.U32());
    f.style = r.S32();
    r.U32();
    const qint64 length = r.Count(2);
    for (qint64 i = 0; i < length; ++i) f.family += QChar(r.U16());
    return f;
}

StringFormat EmfPlusState::readStringFormat(Reader& r) {
    r.U32();  // version
    StringFormat s;
    // Only the fields drawString uses are kept. What follows them in the record stays unread,
    // which does no harm because Play moves on by the record's size.
    s.flags = r.U32();
    r.U32();  // language
    s.align = int(r.U32());
    s.lineAlign = int(r.U32());
    return s;
}

Object EmfPlusState::readObject(int type, Reader& r) {
    switch (type) {
    case kBrush: return readBrush(r);
    case kPen: return readPen(r);
    case kPath: return readPath(r);
    case kRegion: {
        r.U32();  // version
        // The stored count leaves out the root, so one is added: a plain rectangle has count 0 and
        // one node, two rectangles joined by an operator have count 2 and three nodes.
        qint64 nodes = qint64(r.U32()) + 1;
        return readRegion(r, 0, nodes);
    }
    case kImage: return readImage(r);
    case kFont: return readFont(r);
    case kStringFormat: return readStringFormat(r);
    // This still overwrites the slot, so a drawing record that asks for a brush, pen or other
    // known type there gets a Fault, not the object that was there before.
    default: return std::monostate{};  // image attributes, custom caps, ...: not drawn with here
    }
}

void EmfPlusState::makeObject(quint16 flags, Reader& r) {
    // The low byte is the slot, the next seven bits the type and the top bit marks a continued
    // object: 0x0205 puts a pen (type 2) in slot 5.
    const int id = flags & 0xFF;
    const int type = (flags >> 8) & 0x7F;
    if (id >= kObjects) throw Fault{QStringLiteral("record %1 makes an EMF+ object beyond the table")};
    if (flags & 0x8000) {  // one part of an object larger than a record
        const qint64 total = r.U32();
        if (total > m_fileSize) throw Fault{QStringLiteral("record %1 continues an EMF+ object larger than the file")};
        // A part that differs in slot, type or total size begins a new object and drops whatever
        // had been collected for the last one.
        if (m_pendingId != id || m_pendingFlags != (flags & 0x7FFF) || m_pendingTotal != total) {
            m_pending.clear();
            m_pendingId = id;
            m_pendingFlags = flags & 0x7FFF;
            m_pendingTotal = total;
        }
        m_pending.append(r.Take(r.Left()), qsizetype(r.Left()));
        if (m_pending.size() > total) throw Fault{QStringLiteral("record %1 continues an EMF+ object past its size")};
        if (m_pending.size() < total) return;
        // The collected bytes are moved out before they are parsed, so a Fault in readObject
        // leaves nothing behind for a later object. The local must live until the parse ends, as
        // the reader points into it.
        const QByteArray whole = std::exchange(m_pending, QByteArray());
        m_pendingId = -1;
        Reader all(whole.constData(), whole.size());
        m_objects[size_t(id)] = readObject(type, all);
        return;
    }
    // The object is built before it is assigned, so when reading fails the slot keeps its old
    // content.
    m_objects[size_t(id)] = readObject(type, r);
}

// ---- clipping

void EmfPlusState::combineClip(const QPainterPath& devicePath, int mode) {
    // No clip is treated as the whole frame, which gives the set operations something to work on:
    // excluding a rectangle from an unclipped picture leaves the frame with a hole in it.
    QPainterPath current;
    if (m_state.clipped) current = m_state.clip;
    else current.addRect(m_frame);
    switch (mode) {
    case 0: current = devicePath; break;
    case 1: current = current.intersected(devicePath); break;
    case 2: current = current.united(devicePath); break;
    case 3: current = current.united(devicePath).subtracted(current.intersected(devicePath)); break;
    case 4: current = current.subtracted(devicePath); break;
    case 5: current = devicePath.subtracted(current); break;
    default: throw Fault{QStringLiteral("record %1 combines EMF+ clips in no known way")};
    }
    m_state.clip = current;
    // An empty path is a valid outcome, for example from two areas that do not meet, so a separate
    // flag has to tell it from no clip at all.
    m_state.clipped = true;
}

// ---- text

QFont EmfPlusState::fontOf(const Font& f, double& worldSize) const {
    // worldSize is the second result: the letter height in world units, which the callers use to
    // scale. The font itself is returned without a size. 12 points at 96 dots per inch on a pixel
    // page of scale 1 give 12 * 1.333 = 16.
    worldSize = f.emSize;
    if (f.unit != 0) {
        const QPointF perUnit = unitScale(f.unit);
        const QPointF perWorld = unitScale(m_state.pageUnit) * m_state.pageScale;
        worldSize = f.emSize * perUnit.y() / std::max(perWorld.y(), 1e-9);
    }
    // Callers divide 64 by this value, so it must not reach zero.
    worldSize = std::clamp(std::abs(worldSize), 1e-3, 1e6);
    QFont font(f.family.isEmpty() ? QStringLiteral("DejaVu Sans") : f.family);
    font.setBold(f.style & 1);
    font.setItalic(f.style & 2);
    font.setUnderline(f.style & 4);
    font.setStrikeOut(f.style & 8);
    return font;
}

void EmfPlusState::drawString(quint16 flags, Reader& r) {
    const quint32 brushField = r.U32();
    const quint32 formatId = r.U32();
    const qint64 length = r.U32();
    const QRectF layout = r.RectF();
    if (length > kMaxCount || length * 2 > r.Left()) throw Fault{QStringLiteral("record %1 has less text than it counts")};
    QString text(qsizetype(length), Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i) text[qsizetype(i)] = QChar(r.U16());
    // The font and the brush are looked up before the test for a painter, so a wrong reference is
    // reported either way. A missing format is not an error and leaves the defaults.
    const Font& f = object<Font>(flags & 0xFF, "font");
    const QBrush brush = brushOf(flags, brushField);
    StringFormat format;
    if (formatId < kObjects && std::holds_alternative<StringFormat>(m_objects[formatId]))
        format = std::get<StringFormat>(m_objects[formatId]);
    if (!m_painter) return;
    double size = 0;
    QFont font = fontOf(f, size);
    // The letters are shaped at a size of some pixels and scaled to the world's units.
    const double k = 64.0 / size;
    font.setPixelSize(64);
    const bool noWrap = (format.flags & 0x1000) || layout.width() <= 0;
    int align = format.align == 1 ? Qt::AlignHCenter : format.align == 2 ? Qt::AlignRight : Qt::AlignLeft;
    align |= format.lineAlign == 1 ? Qt::AlignVCenter : format.lineAlign == 2 ? Qt::AlignBottom : Qt::AlignTop;
    if (!noWrap) align |= Qt::TextWordWrap;
    QRectF box(layout.x() * k, layout.y() * k, layout.width() * k, layout.height() * k);
    constexpr double kFar = 1e6;
    // A width of zero means no limit. The box becomes very wide and is shifted so that the aligned
    // edge, or the middle, stays at the given x: it begins at x for left, 500000 before it for
    // centred and 1000000 before it for right-aligned text.
    if (layout.width() <= 0) {
        const double x = box.x() - (format.align == 1 ? kFar / 2 : format.align == 2 ? kFar : 0);
        box = QRectF(x, box.y(), kFar, box.height());
    }
    if (layout.height() <= 0) {
        const double y = box.y() - (format.lineAlign == 1 ? kFar / 2 : format.lineAlign == 2 ? kFar : 0);
        box = QRectF(box.x(), y, box.width(), kFar);
    }
    begin(QTransform::fromScale(1 / k, 1 / k));
    // The clip is set after begin(), so the box is in the enlarged letter coordinates. Flag 0x4000
    // in the format lets text run out of its box.
    if (!(format.flags & 0x4000) && layout.width() > 0 && layout.height() > 0)
        m_painter->setClipRect(box, Qt::IntersectClip);
    m_painter->setFont(font);
    m_painter->setPen(QPen(brush, 0));
    if (LettersAsOutlines(*m_painter, 64)) {
        // Letters larger than the glyph cache handles: each line as outlines, unwrapped.
        const QFontMetricsF metrics(font);
        const QStringList lines = text.split(QLatin1Char('\n'));
        const double height = metrics.height() * double(lines.size());
        // Placing is done by hand here: the block of lines is set at the top, middle or bottom of
        // the box, and the ascent is added because letters are placed by their baseline.
        double y = (format.lineAlign == 1   ? box.center().y() - height / 2
                    : format.lineAlign == 2 ? box.bottom() - height
                                            : box.top()) +
                   metrics.ascent();
        for (const QString& line : lines) {
            const double width = metrics.horizontalAdvance(line);
            const double x = format.align == 1 ? box.center().x() - width / 2 : format.align == 2 ? box.right() - width : box.left();
            DrawLetters(*m_painter, QPointF(x, y), font, line);
            y += metrics.height();
        }
    } else {
        m_painter->drawText(box, align, text);
    }
    end();
}

void EmfPlusState::drawDriverString(quint16 flags, Reader& r) {
    const quint32 brushField = r.U32();
    const quint32 options = r.U32();
    const quint32 withMatrix = r.U32();
    // Ten bytes an item, two for the glyph and eight for its position, though all glyphs are
    // stored before the first position. The check thus covers both arrays at once.
    const qint64 count = r.Count(2 + 8);
    std::vector<quint16> glyphs;
    glyphs.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) glyphs.push_back(r.U16());
    const std::vector<QPointF> positions = r.Points(count, false, false);
    QTransform matrix;
    if (withMatrix) matrix = r.Matrix();
    const Font& f = object<Font>(flags & 0xFF, "font");
    const QBrush brush = brushOf(flags, brushField);
    // An empty string has to leave here, since both branches below read positions[0].
    if (!m_painter || count == 0) return;
    double size = 0;
    QFont font = fontOf(f, size);
    const double k = 64.0 / size;
    font.setPixelSize(64);
    // Letters are scaled down to world units first, then go through the record's own matrix, then
    // through the world.
    begin(QTransform::fromScale(1 / k, 1 / k) * matrix);
    m_painter->setFont(font);
    m_painter->setPen(QPen(brush, 0));
    const bool letters = options & 0x1;
    const bool onlyFirst = options & 0x4;
    if (letters) {
        // Letters: each at its place, or from the first place on by its own advance.
        const QFontMetricsF metrics(font);
        QPointF at = positions[0] * k;
        for (qint64 i = 0; i < count; ++i) {
            const QString letter = QString(QChar(glyphs[size_t(i)]));
            // With a position for each letter the advance added at the end of the loop is
            // overwritten here; it counts only when just the first position is used.
            if (!onlyFirst) at = positions[size_t(i)] * k;
            DrawLetters(*m_painter, at, font, letter);
            at.rx() += metrics.horizontalAdvance(letter);
        }
    } else {
        // Glyph numbers of the font the file names, drawn from the font that stands for it.
        const QRawFont raw = QRawFont::fromFont(font);
        QVector<quint32> indexes;
        QVector<QPointF> places;
        QPointF at = positions[0] * k;
        for (qint64 i = 0; i < count; ++i) {
            indexes.append(glyphs[size_t(i)]);
            if (!onlyFirst) at = positions[size_t(i)] * k;
            places.append(at);
            if (onlyFirst && raw.isValid()) {
                // Glyph numbers have no text to measure, so the advance comes from the raw font.
                const QList<QPointF> advance = raw.advancesForGlyphIndexes({glyphs[size_t(i)]});
                if (!advance.isEmpty()) at += advance.first();
            }
        }
        if (raw.isValid() && LettersAsOutlines(*m_painter, 64)) {
            QPainterPath outlines;
            // A glyph's outline starts at its own origin, so each is moved to its place before all
            // are filled together.
            for (qsizetype i = 0; i < indexes.size(); ++i) outlines.addPath(raw.pathForGlyph(indexes[i]).translated(places[i]));
            m_painter->fillPath(outlines, brush);
        } else if (raw.isValid()) {
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(indexes);
            run.setPositions(places);
            m_painter->drawGlyphRun(QPointF(0, 0), run);
        }
    }
    end();
}

// ---- images

void EmfPlusState::drawImage(quint16 type, quint16 flags, Reader& r) {
    r.U32();  // image attributes
    r.S32();  // the source's unit: pixels
    const QRectF source = r.RectF();
    QTransform place;  // the source rectangle onto the destination
    if (type == kDrawImage) {
        // Example: a source of 200 by 100 at the origin drawn into (10, 20, 100, 50) is scaled by
        // 0.5 and then moved, so the source corner (200, 100) lands on (110, 70).
        const QRectF dest = r.Rect(flags & kShortPoints);
        // An empty source shows nothing, and leaving here avoids a division by zero in the scale.
        if (source.width() == 0 || source.height() == 0) return;
        place = QTransform::fromTranslate(-source.x(), -source.y()) *
                QTransform::fromScale(dest.width() / source.width(), dest.height() / source.height()) *
                QTransform::fromTranslate(dest.x(), dest.y());
    } else {
        const qint64 count = r.U32();
        if (count != 3) throw Fault{QStringLiteral("record %1 places an EMF+ image by other than three points")};
        const std::vector<QPointF> p = r.Points(3, flags & kShortPoints, flags & kRelative);
        if (source.width() == 0 || source.height() == 0) return;
        // Upper left, upper right, lower left: a parallelogram.
        const QPointF across = (p[1] - p[0]) / source.width(), down = (p[2] - p[0]) / source.height();
        place = QTransform::fromTranslate(-source.x(), -source.y()) *
                QTransform(across.x(), across.y(), down.x(), down.y(), p[0].x(), p[0].y());
    }
    const Image& image = object<Image>(flags & 0xFF, "image");
    if (!m_painter) return;
    begin(place);
    // Drawing happens in source coordinates, so this crops to the wanted part. A metafile is drawn
    // whole at its own size and depends on it.
    m_painter->setClipRect(source, Qt::IntersectClip);
    if (!image.bitmap.isNull()) {
        m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        m_painter->drawImage(source, image.bitmap, source);
    } else if (image.metafile) {
        image.metafile->Draw(*m_painter, QRectF(QPointF(0, 0), image.size));
    }
    end();
}

// ---- records

void EmfPlusState::Record(quint16 type, quint16 flags, Reader& r) {
    const bool shortForm = flags & kShortPoints;
    switch (type) {
    case kObject: makeObject(flags, r); return;
    case kClear: {
        const QColor color = r.Argb();
        if (!m_painter) return;
        // Clearing works on the whole frame in device pixels, so it uses m_base alone and not
        // begin(), which would bring in the world transform. The clip still applies, and where the
        // device allows it the colour replaces what is there, even if transparent.
        m_painter->save();
        m_painter->setTransform(m_base);
        QPainterPath frame;
        frame.addRect(m_frame);
        m_painter->setClipPath(m_state.clipped ? m_state.clip.intersected(frame) : frame);
        if (replaces(*m_painter)) m_painter->setCompositionMode(QPainter::CompositionMode_Source);
        m_painter->fillRect(m_frame, color);
        m_painter->restore();
        return;
    }
    case kFillRects:
    case kDrawRects: {
        // Filling records carry a brush field ahead of the count, drawing records have none and
        // name their pen in the low byte of the flags. The same split recurs in the shapes below.
        const quint32 brush = type == kFillRects ? r.U32() : 0;
        const qint64 count = r.Count(shortForm ? 8 : 16);
        QPainterPath path;
        for (qint64 i = 0; i < count; ++i) path.addRect(r.Rect(shortForm));
        if (type == kFillRects) fill(path, brushOf(flags, brush));
        else stroke(path, penOf(flags & 0xFF));
        return;
    }
    case kFillPolygon: {
        const quint32 brush = r.U32();
        const std::vector<QPointF> points = r.Points(r.U32(), shortForm, flags & kRelative);
        QPainterPath path;
        if (!points.empty()) path.addPolygon(QPolygonF(QList<QPointF>(points.begin(), points.end())));
        path.closeSubpath();
        fill(path, brushOf(flags, brush));
        return;
    }
    case kDrawLines:
    case kDrawBeziers: {
        const std::vector<QPointF> points = r.Points(r.U32(), shortForm, flags & kRelative);
        const QPen pen = penOf(flags & 0xFF);
        QPainterPath path;
        if (points.empty()) return;
        path.moveTo(points[0]);
        if (type == kDrawLines) {
            for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
            if (flags & kAfter) path.closeSubpath();
        } else {
            // After the first point the points come in threes; one or two left over at the end are
            // ignored. Seven points make two curves.
            for (size_t i = 1; i + 2 < points.size(); i += 3)
                path.cubicTo(points[i], points[i + 1], points[i + 2]);
        }
        stroke(path, pen);
        return;
    }
    case kDrawCurve:
    case kDrawClosedCurve:
    case kFillClosedCurve: {
        const quint32 brush = type == kFillClosedCurve ? r.U32() : 0;
        const double tension = r.F32();
        qint64 offset = 0, segments = -1;
        if (type == kDrawCurve) {
            offset = r.U32();
            segments = r.U32();
        }
        const std::vector<QPointF> p = r.Points(r.U32(), shortForm, flags & kRelative);
        const bool closed = type != kDrawCurve;
        const qint64 n = qint64(p.size());
        if (n < 2) return;
        if (segments < 0) segments = closed ? n : n - 1;
        // A range that runs past the end is cut to what is there: with 5 points in an open curve,
        // offset 1 and 10 segments become 4 - 1 = 3. An offset beyond the points gives none.
        if (offset >= n || offset + segments > (closed ? n : n - 1)) segments = std::max<qint64>(0, (closed ? n : n - 1) - offset);
        // A cardinal spline: each piece a Bezier curve whose handles follow the neighbours.
        auto at = [&](qint64 i) {
            // A closed curve wraps round, and the double modulo is for the index before the first:
            // with 5 points, -1 becomes 4. An open curve repeats its end points instead.
            if (closed) return p[size_t(((i % n) + n) % n)];
            return p[size_t(std::clamp<qint64>(i, 0, n - 1))];
        };
        QPainterPath path(at(offset));
        const double t = tension / 3;
        for (qint64 i = offset; i < offset + segments; ++i) {
            // The handle runs parallel to the line between the two neighbours. With tension 0.5
            // the factor is 1/6, so between (10, 0) and (20, 10), after (0, 0), the first handle
            // is (13.33, 1.67). Tension 0 gives straight lines.
            const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) * t;
            const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) * t;
            path.cubicTo(c1, c2, at(i + 1));
        }
        if (closed) path.closeSubpath();
        if (type == kFillClosedCurve) {
            path.setFillRule(flags & kAfter ? Qt::WindingFill : Qt::OddEvenFill);
            fill(path, brushOf(flags, brush));
        } else {
            stroke(path, penOf(flags & 0xFF));
        }
        return;
    }
    case kFillEllipse:
    case kDrawEllipse: {
        const quint32 brush = type == kFillEllipse ? r.U32() : 0;
        QPainterPath path;
        path.addEllipse(r.Rect(shortForm));
        if (type == kFillEllipse) fill(path, brushOf(flags, brush));
        else stroke(path, penOf(flags & 0xFF));
        return;
    }
    case kFillPie:
    case kDrawPie:
    case kDrawArc: {
        const quint32 brush = type == kFillPie ? r.U32() : 0;
        const double start = r.F32(), sweep = std::clamp(r.F32(), -360.0, 360.0);
        const QRectF box = r.Rect(shortForm);
        // Angles clockwise from the x axis, as y grows downwards.
        QPainterPath path;
        if (type == kDrawArc) {
            // Qt counts angles anticlockwise, hence the minus signs: start 0 and sweep 90 run from
            // the right edge down to the bottom. The move matters, as arcTo would otherwise draw a
            // line to the start of the arc.
            path.arcMoveTo(box, -start);
            path.arcTo(box, -start, -sweep);
        } else {
            path.moveTo(box.center());
            path.arcTo(box, -start, -sweep);
            path.closeSubpath();
        }
        if (type == kFillPie) fill(path, brushOf(flags, brush));
        else stroke(path, penOf(flags & 0xFF));
        return;
    }
    case kFillPath: {
        const quint32 brush = r.U32();
        fill(object<QPainterPath>(flags & 0xFF, "path"), brushOf(flags, brush));
        return;
    }
    case kDrawPath: {
        const quint32 pen = r.U32();
        // Here the low byte of the flags names the path, and the pen comes in a full 32-bit field,
        // checked before it is narrowed to int.
        if (pen >= kObjects) throw Fault{QStringLiteral("record %1 uses an EMF+ pen it has not made")};
        stroke(object<QPainterPath>(flags & 0xFF, "path"), penOf(int(pen)));
        return;
    }
    case kFillRegion: {
        const quint32 brush = r.U32();
        const Region& region = object<Region>(flags & 0xFF, "region");
        fill(region.path, brushOf(flags, brush));
        return;
    }
    case kDrawImage:
    case kDrawImagePoints: drawImage(type, flags, r); return;
    case kDrawString: drawString(flags, r); return;
    case kDrawDriverString: drawDriverString(flags, r); return;
    case kSetCompositingMode: m_state.sourceCopy = (flags & 0xFF) == 1; return;
    case kSave:
    case kBeginContainerNoParams: m_saved.emplace_back(r.U32(), m_state); return;
    case kBeginContainer: {
        const QRectF dest = r.RectF(), source = r.RectF();
        // The state is saved before the world changes below, so ending the container brings back
        // the outer transform.
        m_saved.emplace_back(r.U32(), m_state);
        if (source.width() != 0 && source.height() != 0) {
            const QTransform map = QTransform::fromTranslate(-source.x(), -source.y()) *
                                   QTransform::fromScale(dest.width() / source.width(), dest.height() / source.height()) *
                                   QTransform::fromTranslate(dest.x(), dest.y());
            // The map goes in front of the old world: a source of 10 by 10 on a destination of 100
            // by 100 makes one unit inside the container cover ten outside.
            m_state.world = map * m_state.world;
        }
        // Setting or resetting the world inside the container works relative to this, so it cannot
        // escape the container's mapping.
        m_state.containerBase = m_state.world;
        return;
    }
    case kRestore:
    case kEndContainer: {
        const quint32 index = r.U32();
        // The search runs from the newest entry, so a number used twice finds the later one.
        // Entries saved after the match are dropped with it, and an unknown number changes
        // nothing.
        for (size_t i = m_saved.size(); i-- > 0;) {
            if (m_saved[i].first == index) {
                m_state = m_saved[i].second;
                m_saved.resize(i);
                break;
            }
        }
        return;
    }
    case kSetWorldTransform: m_state.world = r.Matrix() * m_state.containerBase; return;
    case kResetWorldTransform: m_state.world = m_state.containerBase; return;
    case kMultiplyWorldTransform:
    case kTranslateWorldTransform:
    case kScaleWorldTransform:
    case kRotateWorldTransform: {
        QTransform m;
        if (type == kMultiplyWorldTransform) {
            m = r.Matrix();
        } else if (type == kTranslateWorldTransform) {
            const double dx = r.F32(), dy = r.F32();
            m = QTransform::fromTranslate(dx, dy);
        } else if (type == kScaleWorldTransform) {
            const double sx = r.F32(), sy = r.F32();
            m = QTransform::fromScale(sx, sy);
        } else {
            m.rotate(r.F32());
        }
        // The order decides in which coordinates the change happens. With a world that scales by 2
        // and a shift of 10, the origin ends at 20 by default, as the shift is scaled too, and at
        // 10 with kAfter.
        m_state.world = (flags & kAfter) ? m_state.world * m : m * m_state.world;
        return;
    }
    case kSetPageTransform: {
        const double scale = r.F32();
        // F32 lets zero and negative values through, but penOf and fontOf divide by the page
        // scale, so they are refused here.
        if (scale <= 0) throw Fault{QString::fromLatin1(kNotANumber)};
        m_state.pageUnit = flags & 0xFF;
        m_state.pageScale = scale;
        return;
    }
    case kResetClip: m_state.clipped = false; m_state.clip = QPainterPath(); return;
    case kSetClipRect: {
        QPainterPath path;
        path.addRect(r.RectF());
        // The rectangle is mapped to device pixels at once, with the transform now in force. Bits
        // 8 to 11 of the flags are the combine mode.
        combineClip(device().map(path), (flags >> 8) & 0x0F);
        return;
    }
    case kSetClipPath:
        combineClip(device().map(object<QPainterPath>(flags & 0xFF, "path")), (flags >> 8) & 0x0F);
        return;
    case kSetClipRegion: {
        const Region& region = object<Region>(flags & 0xFF, "region");
        if (region.infinite) {
            QPainterPath all;
            all.addRect(m_frame);
            combineClip(all, (flags >> 8) & 0x0F);
        } else {
            combineClip(device().map(region.path), (flags >> 8) & 0x0F);
        }
        return;
    }
    case kOffsetClip: {
        const double dx = r.F32(), dy = r.F32();
        if (m_state.clipped) {
            // An offset is a distance, so the mapped origin is subtracted to cancel any
            // translation: under a world that scales by 2 and shifts by 100, an offset of 5 moves
            // the clip by 10.
            const QPointF d = device().map(QPointF(dx, dy)) - device().map(QPointF(0, 0));
            m_state.clip.translate(d);
        }
        return;
    }
    default:
        // Rendering hints, text contrast, comments, multi-format sections, ...: of no
        // visible effect here.
        return;
    }
}

EmfPlusPlayer::EmfPlusPlayer(QPainter* painter, const QTransform& base, const QRectF& frame, qint64 fileSize)
    : m_state(std::make_unique<EmfPlusState>(painter, base, frame, fileSize)) {}

// Defined here, where EmfPlusState is a complete type, because destroying it through the
// unique_ptr needs that.
EmfPlusPlayer::~EmfPlusPlayer() = default;

// Returns nothing on success and a message otherwise; whatever came before the faulty record has
// been drawn by then. Objects, transforms and the flags of the player outlast the call, so a
// drawing may be spread over several blocks given in order.
std::optional<QString> EmfPlusPlayer::Play(const char* data, qsizetype length) {
    qsizetype at = 0;
    try {
        while (at < length) {
            if (length - at < 12) return QStringLiteral("record %1 has an EMF+ record cut short");
            const quint16 type = qFromLittleEndian<quint16>(data + at);
            const quint16 flags = qFromLittleEndian<quint16>(data + at + 2);
            const qint64 size = qFromLittleEndian<quint32>(data + at + 4);
            const qint64 dataSize = qFromLittleEndian<quint32>(data + at + 8);
            // The size counts the 12 bytes of header and any padding: a record of 28 bytes may
            // carry 14 bytes of data and two of padding. Requiring at least 12 also makes sure
            // that each turn of the loop moves forward.
            if (size < 12 || size % 4 || size > length - at || dataSize > size - 12)
                return QStringLiteral("record %1 has an EMF+ record cut short");
            Reader r(data + at + 12, dataSize);
            // Moved on before the record is handled, so each continue below already stands at the
            // next one.
            at += qsizetype(size);
            // Cleared by each record, so after a block that held records it is set only if the
            // last of them was kGetDc.
            m_getDc = false;
            if (type == kHeader) {
                m_state->Header(r, flags);
                m_active = true;
                continue;
            }
            if (type < kHeader || type > 0x403A) continue;  // not of EMF+
            if (!m_active) return QStringLiteral("record %1 has EMF+ records before their header");
            if (type == kGetDc) {
                m_getDc = true;
                continue;
            }
            // Of the forms of a multi-format part the first is drawn; the other sections
            // are the same drawing for other players.
            if (type == kMultiFormatSection) m_otherSection = true;
            if (type == kMultiFormatEnd) m_otherSection = false;
            // Skips whatever the later section holds, object records included, so its objects do
            // not overwrite slots of the table. The end record has cleared the flag just above and
            // passes through.
            if (m_otherSection) continue;
            if (type == kEndOfFile) continue;
            m_state->Record(type, flags, r);
        }
    } catch (const Fault& fault) {
        return fault.why;
    }
    return std::nullopt;
}

}  // namespace paint::detail
