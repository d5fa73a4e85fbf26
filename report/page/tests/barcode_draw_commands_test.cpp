// The barcode's drawing at the bar widths a user can set (0.004 to 0.1 inch): every painter
// call the draw command makes (rectangles with their colours and transform, texts with their
// font and place) and its measured geometry, for every symbology of TppBarCodeType, compared
// with a record of what the command drew before its symbols were kept as runs
// (tests/data/barcode_draw_commands.txt, one digest a case).
//
// Drawn: every symbology with valid data and with data it refuses; four orientations; bar
// widths 0.004, 0.01, 0.013 and 0.1 inch; 96 and 600 pixels per inch, and 300 by 600; with
// and without the human-readable text; an add-on on the UPC and EAN symbols; bearer bars on
// Interleaved 2 of 5; a fixed height (AutoSize off) for the types that allow it; a wide bar
// ratio of 2.5 beside 3; a transparent background.
// Left out: fonts other than DejaVu Sans (the texts' places follow the font's metrics, so the
// record holds for the font the test programs load); widths outside the setter's limits
// (those are the extreme sizes generator's).
// BARCODE_DRAW_RECORD=<file> writes the record afresh instead of comparing;
// BARCODE_DRAW_KEEP=<folder/> keeps the screen's pictures of the symbols at the length bound.

#include "report/page/draw_barcode.h"
#include "report/page/enum_type.h"
#include "report/page/length_bounds.h"
#include "report/page/report_font.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFontInfo>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <cmath>
#include <limits>
#include <map>

namespace {

/// Writes every call a painter makes into a text.
class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& s) override {
        if (s.state() & QPaintEngine::DirtyTransform) {
            const QTransform t = s.transform();
            m_out += QStringLiteral("T %1 %2 %3 %4 %5 %6\n")
                         .arg(t.m11())
                         .arg(t.m12())
                         .arg(t.m21())
                         .arg(t.m22())
                         .arg(t.dx())
                         .arg(t.dy());
        }
        if (s.state() & QPaintEngine::DirtyBrush) m_out += QStringLiteral("B %1\n").arg(s.brush().color().name(QColor::HexArgb));
        if (s.state() & QPaintEngine::DirtyPen) m_out += QStringLiteral("P %1\n").arg(s.pen().color().name(QColor::HexArgb));
        if (s.state() & QPaintEngine::DirtyFont)
            m_out += QStringLiteral("F %1 %2\n").arg(s.font().family()).arg(s.font().pixelSize());
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i)
            m_out += QStringLiteral("R %1 %2 %3 %4\n").arg(rects[i].x()).arg(rects[i].y()).arg(rects[i].width()).arg(rects[i].height());
    }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i)
            m_out += QStringLiteral("RF %1 %2 %3 %4\n").arg(rects[i].x()).arg(rects[i].y()).arg(rects[i].width()).arg(rects[i].height());
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        m_out += QStringLiteral("X %1 %2 %3\n").arg(p.x()).arg(p.y()).arg(item.text());
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override {
        m_out += QStringLiteral("M %1 %2 %3 %4\n").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        m_out += QStringLiteral("G");
        for (int i = 0; i < count; ++i) m_out += QStringLiteral(" %1,%2").arg(points[i].x()).arg(points[i].y());
        m_out += u'\n';
    }
    Type type() const override { return QPaintEngine::User; }
    QString m_out;
};

class RecordingDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QString Text() const { return m_engine.m_out; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: case PdmHeight: return 200000;
        case PdmWidthMM: case PdmHeightMM: return 200000 * 254 / 6000;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 600;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return 1 * QPaintDevice::devicePixelRatioFScale();
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        default: return 0;
        }
    }

private:
    mutable RecordingEngine m_engine;
};

QString validData(TppBarCodeType t) {
    switch (t) {
    case TppBarCodeType::bcUPC_A: return QStringLiteral("01234567890");
    case TppBarCodeType::bcUPC_E: return QStringLiteral("0123456");
    case TppBarCodeType::bcEAN_13: return QStringLiteral("590123412345");
    case TppBarCodeType::bcEAN_8: return QStringLiteral("2012345");
    case TppBarCodeType::bcInt2of5: return QStringLiteral("0123456789");
    case TppBarCodeType::bcCode128: return QStringLiteral("Order 10248/A");
    case TppBarCodeType::bcCode39: return QStringLiteral("BARCODE 39");
    case TppBarCodeType::bcPostnet: return QStringLiteral("12345-6789");
    case TppBarCodeType::bcFIM: return QStringLiteral("B");
    case TppBarCodeType::bcCodabar: return QStringLiteral("A01234B");
    }
    return {};
}

struct Case {
    TppBarCodeType type;
    QString data;
    TppBarCodeOrientation orientation;
    int barWidth;  // mm-thousandths
    int resX, resY;
    bool humanReadable = true;
    QString addOn;
    bool bearer = false;
    bool fixedHeight = false;
    float ratio = 3;
    bool transparent = false;

    QString Name() const {
        return QStringLiteral("%1 '%2' o%3 w%4 %5x%6 hr%7 addon'%8' bearer%9 fixed%10 ratio%11 transparent%12")
            .arg(EnumTypeOf(TppBarCodeType{}).values.value(int(type)))
            .arg(data)
            .arg(int(orientation))
            .arg(barWidth)
            .arg(resX)
            .arg(resY)
            .arg(humanReadable)
            .arg(addOn)
            .arg(bearer)
            .arg(fixedHeight)
            .arg(ratio)
            .arg(transparent);
    }
};

std::vector<Case> cases() {
    std::vector<Case> out;
    const int widths[] = {102, 254, 330, 2540};  // 0.004, 0.01, 0.013, 0.1 inch
    const std::pair<int, int> resolutions[] = {{96, 96}, {600, 600}, {300, 600}};
    const int typeCount = int(EnumTypeOf(TppBarCodeType{}).values.size());
    for (int ti = 0; ti < typeCount; ++ti) {
        const auto type = TppBarCodeType(ti);
        const bool upcEan = type <= TppBarCodeType::bcEAN_8;
        for (int o = 0; o < 4; ++o)
            for (int w : widths)
                for (const auto& [rx, ry] : resolutions)
                    for (bool hr : {true, false}) {
                        Case c{type, validData(type), TppBarCodeOrientation(o), w, rx, ry};
                        c.humanReadable = hr;
                        out.push_back(c);
                    }
        for (int w : widths)
            for (const auto& [rx, ry] : resolutions) {
                Case c{type, validData(type), TppBarCodeOrientation(w == 330 ? 2 : 0), w, rx, ry};
                if (upcEan) c.addOn = w == 102 ? QStringLiteral("12") : QStringLiteral("54495");
                if (type == TppBarCodeType::bcInt2of5) c.bearer = true;
                c.fixedHeight = type != TppBarCodeType::bcPostnet && type != TppBarCodeType::bcFIM;
                c.ratio = 2.5f;
                c.transparent = w == 254;
                out.push_back(c);
                Case refused{type, QStringLiteral("x?"), TppBarCodeOrientation(w == 2540 ? 3 : 1), w, rx, ry};
                refused.fixedHeight = w != 254;
                out.push_back(refused);
            }
    }
    return out;
}

QString record(const Case& c) {
    TppDrawBarCode cmd;
    cmd.SetBarCodeType(c.type);
    cmd.SetData(c.data);
    cmd.SetOrientation(c.orientation);
    cmd.SetBarWidth(c.barWidth);
    cmd.SetAutoEncode(c.type == TppBarCodeType::bcCode128);
    cmd.SetPrintHumanReadable(c.humanReadable);
    cmd.SetAddOnCode(c.addOn);
    cmd.SetBearerBars(c.bearer);
    cmd.SetWideBarRatio(c.ratio);
    cmd.SetTransparent(c.transparent);
    cmd.SetPrinting(true);
    TppFont font;
    font.SetName(QStringLiteral("DejaVu Sans"));
    font.SetSize(8);
    cmd.SetFont(&font);
    if (c.fixedHeight) {
        cmd.SetAutoSize(false);
        cmd.SetWidth(76200);
        cmd.SetHeight(12700);
    }
    RecordingDevice device;
    {
        QPainter painter(&device);
        cmd.Render(painter, QPoint(1000, 2000), c.resX, c.resY);
    }
    return QStringLiteral("W %1 H %2 Q %3 E %4x%5 ok %6 data %7 font %8\n")
               .arg(cmd.SymbolWidth())
               .arg(cmd.SymbolHeight())
               .arg(cmd.QuietZone())
               .arg(cmd.Extent().width())
               .arg(cmd.Extent().height())
               .arg(cmd.CodeOK())
               .arg(cmd.Data())
               .arg(cmd.Font()->Size()) +
           device.Text();
}

QString digest(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

TEST(BarCodeDrawCommands, AtTheWidthsAUserCanSetEveryCommandIsAsRecorded) {
    QFont probe(QStringLiteral("DejaVu Sans"));
    ASSERT_EQ(QFontInfo(probe).family(), QStringLiteral("DejaVu Sans")) << "the test programs' font is not there";
    const QString file = QStringLiteral(TEST_DATA_DIR "/barcode_draw_commands.txt");
    const std::vector<Case> all = cases();
    if (const QByteArray out = qgetenv("BARCODE_DRAW_RECORD"); !out.isEmpty()) {
        QFile f(QString::fromLocal8Bit(out));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const Case& c : all) f.write((digest(record(c)) + u' ' + c.Name() + u'\n').toUtf8());
        return;
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    std::map<QString, QString> recorded;  // by case
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        const QString text = QString::fromUtf8(line);
        recorded[text.mid(41)] = text.left(40);
    }
    ASSERT_EQ(recorded.size(), all.size());
    int differ = 0;
    for (const Case& c : all) {
        const auto it = recorded.find(c.Name());
        ASSERT_NE(it, recorded.end()) << c.Name().toStdString();
        const QString text = record(c);
        if (digest(text) != it->second && ++differ <= 5) ADD_FAILURE() << c.Name().toStdString() << "\n" << text.left(2000).toStdString();
    }
    EXPECT_EQ(differ, 0);
}

}  // namespace

namespace {

// A bar width near the length bound (a template keeps any width within it; a page read back
// from an archive holds any integer): the work of measuring and drawing is bounded by what is
// drawn, never by the width. Drawn: every symbology, widths at the bound either way and at
// the integer's extremes, four orientations, three resolutions, with and without the text, an
// add-on, a fixed height at the bound, wide bar ratios at the extremes (NaN too).
TEST(BarCodeDrawCommands, AtBarWidthsNearTheLengthBoundTheWorkIsBoundedByWhatIsDrawn) {
    const int widths[] = {report::kMaxStoredLength, -report::kMaxStoredLength, report::kMaxStoredLength / 2,
                          std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    const float ratios[] = {3, 1e30f, -2, std::numeric_limits<float>::quiet_NaN()};
    const int resolutions[] = {96, 600, 2400};
    const int typeCount = int(EnumTypeOf(TppBarCodeType{}).values.size());
    int drawn = 0;
    for (int ti = 0; ti < typeCount; ++ti)
        for (int wi = 0; wi < int(std::size(widths)); ++wi)
            for (int o = 0; o < 4; ++o) {
                const auto type = TppBarCodeType(ti);
                const int res = resolutions[(wi + o) % 3];
                TppDrawBarCode cmd;
                cmd.SetBarCodeType(type);
                cmd.SetData(validData(type));
                cmd.SetAutoEncode(type == TppBarCodeType::bcCode128);
                cmd.SetBarWidth(widths[wi]);
                cmd.SetOrientation(TppBarCodeOrientation(o));
                cmd.SetWideBarRatio(ratios[(ti + o) % 4]);
                cmd.SetPrintHumanReadable(o % 2 == 0);
                if (type <= TppBarCodeType::bcEAN_8 && o == 1) cmd.SetAddOnCode(QStringLiteral("54495"));
                if (o == 3 && type != TppBarCodeType::bcPostnet && type != TppBarCodeType::bcFIM) {
                    cmd.SetAutoSize(false);
                    cmd.SetWidth(report::kMaxStoredLength);
                    cmd.SetHeight(report::kMaxStoredLength);
                }
                cmd.SetPrinting(true);
                const QString name = QStringLiteral("%1 width %2 orientation %3 at %4")
                                         .arg(EnumTypeOf(TppBarCodeType{}).values.value(ti))
                                         .arg(widths[wi])
                                         .arg(o)
                                         .arg(res);
                // The printer's path: measured, sized and painted on an A4 page's device.
                cmd.MeasureForPrinter(res, res);
                const int cap = report::barcode::MaxSymbolPixels(res);
                EXPECT_LE(cmd.ModuleBuffer().Runs().size(), 1000u) << name.toStdString();
                EXPECT_LE(std::abs(cmd.SymbolWidth()), cap) << name.toStdString();
                EXPECT_LE(std::abs(qint64(cmd.Width())), 2 * qint64(report::kMaxStoredLength)) << name.toStdString();
                EXPECT_LE(std::abs(qint64(cmd.Height())), 2 * qint64(report::kMaxStoredLength)) << name.toStdString();
                RecordingDevice device;
                {
                    QPainter painter(&device);
                    painter.setClipRect(QRect(0, 0, res * 827 / 100, res * 1169 / 100));
                    cmd.Render(painter, QPoint(res / 2, res / 2), res, res);
                }
                // A command a run or a column of the page, and a few more.
                const qsizetype commands = device.Text().count(u'\n');
                EXPECT_LE(commands, 2000 + 4 * res * 1169 / 100) << name.toStdString();
                // The screen's path: the picture made only where the bitmap shows it.
                cmd.Measure(96, 96);
                const QSize e = cmd.Extent();
                QImage bitmap(800, 1100, QImage::Format_RGB32);
                bitmap.fill(Qt::gray);
                {
                    QPainter painter(&bitmap);
                    cmd.RenderScaled(painter, QRect(QPoint(40, 40), e.isEmpty() ? QSize(1, 1) : e), 96, 96);
                }
                if (const QByteArray keep = qgetenv("BARCODE_DRAW_KEEP"); !keep.isEmpty() && widths[wi] == report::kMaxStoredLength)
                    bitmap.save(QString::fromLocal8Bit(keep) + QStringLiteral("bound_%1_%2.png").arg(ti).arg(o));
                if (widths[wi] > 0 && type == TppBarCodeType::bcCode39 && o == 0) {
                    // Code 39 begins with a bar: the corner shown is the first bar's.
                    EXPECT_EQ(bitmap.pixelColor(41, 41), QColor(Qt::black)) << name.toStdString();
                    EXPECT_EQ(bitmap.pixelColor(39, 39), QColor(Qt::gray)) << name.toStdString();
                }
                ++drawn;
            }
    EXPECT_EQ(drawn, typeCount * 5 * 4);
}

}  // namespace

namespace {

// The screen's path makes only the part of the symbol's picture its bitmap shows: what it
// shows is what the whole picture stretched into the same rectangle shows. Drawn: every
// symbology at 0.013 inch, hanging off each side of the bitmap and inside it, at zooms 1, 0.5,
// 1.5 and 3.
TEST(BarCodeDrawCommands, TheScreenShowsThePartOfThePictureItMakesAsTheWholePicture) {
    const int typeCount = int(EnumTypeOf(TppBarCodeType{}).values.size());
    const double zooms[] = {1, 0.5, 1.5, 3};
    const QPoint places[] = {{10, 10}, {60, 30}, {-40, -25}, {-40, 30}};
    int compared = 0;
    for (int ti = 0; ti < typeCount; ++ti)
        for (double zoom : zooms)
            for (const QPoint& place : places) {
                const auto type = TppBarCodeType(ti);
                TppDrawBarCode cmd;
                cmd.SetBarCodeType(type);
                cmd.SetData(validData(type));
                cmd.SetAutoEncode(type == TppBarCodeType::bcCode128);
                cmd.SetBarWidth(330);
                cmd.SetOrientation(TppBarCodeOrientation(compared % 4));
                cmd.SetPrinting(true);
                const QImage whole = cmd.RenderImage(96, 96);
                const QRect target(place, QSize(int(whole.width() * zoom), int(whole.height() * zoom)));
                QImage expected(160, 100, QImage::Format_RGB32), shown(160, 100, QImage::Format_RGB32);
                expected.fill(Qt::gray);
                shown.fill(Qt::gray);
                {
                    QPainter painter(&expected);
                    painter.drawImage(target, whole);
                }
                {
                    QPainter painter(&shown);
                    cmd.RenderScaled(painter, target, 96, 96);
                }
                EXPECT_EQ(shown, expected) << EnumTypeOf(TppBarCodeType{}).values.value(ti).toStdString() << " zoom " << zoom
                                           << " at " << place.x() << ", " << place.y();
                ++compared;
            }
    EXPECT_EQ(compared, typeCount * 16);
}

}  // namespace
