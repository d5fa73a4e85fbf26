#include "platform/paint/metafile.h"

#include "platform/paint/picture.h"
#include "platform/paint/tests/image_compare.h"
#include "platform/paint/tests/pdf_text.h"
#include "platform/paint/tests/wmf_builder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <random>

namespace paint {
namespace {

using testing::unmatched;
using testing::WmfBuilder;

/// Shapes without text (whose fonts differ from player to player) on a window of 400 by 300:
/// a frame round the whole picture, a framed rectangle, a hollow ellipse, a triangle, a wide
/// polyline, two lines and a bitmap.
WmfBuilder shapes() {
    WmfBuilder b;
    b.Window(0, 0, 400, 300);
    b.Record(0x0102, {1});  // transparent background
    b.Pen(0, 1, 0, 0, 0).Brush(1, 0, 0, 0);
    b.Record(0x041B, {300, 400, 0, 0});  // rectangle: bottom, right, top, left
    b.Pen(0, 4, 0, 0, 0).Brush(0, 200, 30, 30);
    b.Record(0x041B, {120, 180, 20, 20});
    b.Pen(0, 2, 10, 10, 90).Brush(1, 0, 0, 0);
    b.Record(0x0418, {120, 380, 20, 220});  // ellipse, hollow (wmf2gd fills none)
    b.Pen(0, 1, 0, 120, 0).Brush(0, 40, 170, 60);
    b.Record(0x0324, {3, 30, 280, 100, 160, 170, 280});  // polygon: count, x y pairs
    b.Pen(0, 6, 120, 0, 140);
    b.Record(0x0325, {4, 220, 200, 270, 150, 310, 200, 360, 150});  // polyline
    b.Record(0x0214, {140, 20}).Record(0x0213, {140, 380});          // line: y, x
    b.Pen(0, 3, 200, 120, 0);
    b.Record(0x0214, {260, 200}).Record(0x0213, {230, 390});
    // A bitmap of 40 by 20 pixels in four quarters (red, green over blue, yellow), copied at
    // its size (players smooth stretched bitmaps each their own way).
    QByteArray dib;
    for (int w : {40, 0, 40, 0, 20, 0, 1, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) WmfBuilder::put16(dib, w);
    for (int row = 0; row < 20; ++row)  // bottom row first; blue, green, red
        for (int x = 0; x < 40; ++x)
            dib += row < 10 ? QByteArray::fromHex(x < 20 ? "ff0000" : "00ffff") : QByteArray::fromHex(x < 20 ? "0000ff" : "00ff00");
    b.Record(0x0F43, {0x0020, 0x00CC, 0, 20, 40, 0, 0, 20, 40, 260, 320}, dib);
    b.DeleteAll();
    return b;
}

// The reference is libwmf's player (wmf2gd) on the same file: the pictures agree pixel for
// pixel, up to a pixel at the edges of shapes.
TEST(Metafile, draws_like_an_independent_player) {
    const QString wmf2gd = QStandardPaths::findExecutable(QStringLiteral("wmf2gd"));
    if (wmf2gd.isEmpty()) GTEST_SKIP() << "wmf2gd (libwmf-bin) is not installed";
    QTemporaryDir dir;
    const QRect box(0, 0, 400, 300);
    const QByteArray bytes = shapes().Bytes(&box, 96);
    const QString wmfPath = dir.filePath(QStringLiteral("shapes.wmf"));
    const QString pngPath = dir.filePath(QStringLiteral("shapes.png"));
    {
        QFile f(wmfPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QProcess p;
    p.start(wmf2gd, {QStringLiteral("-t"), QStringLiteral("png"), QStringLiteral("--maxwidth=400"),
                     QStringLiteral("--maxheight=300"), QStringLiteral("--maxsize"), QStringLiteral("-o"), pngPath, wmfPath});
    ASSERT_TRUE(p.waitForFinished(300000));
    QImage reference(pngPath);
    ASSERT_FALSE(reference.isNull()) << p.readAllStandardError().toStdString();
    reference = reference.convertToFormat(QImage::Format_RGB32);

    const auto metafile = Metafile::Read(bytes);
    ASSERT_TRUE(metafile.ok()) << metafile.error().text.toStdString();
    EXPECT_EQ(metafile->Size(), QSize(400, 300));
    const QImage ours = metafile->Render(reference.size(), Qt::white, false).convertToFormat(QImage::Format_RGB32);
    const double ourMisses = unmatched(ours, reference);
    const double theirMisses = unmatched(reference, ours);
    EXPECT_LT(ourMisses, 0.002) << "size " << reference.width() << "x" << reference.height();
    EXPECT_LT(theirMisses, 0.002);
    // The shapes are where they should be: the rectangle's red inside, the ellipse's line.
    const double sx = reference.width() / 400.0, sy = reference.height() / 300.0;
    EXPECT_EQ(ours.pixelColor(int(100 * sx), int(70 * sy)), QColor(200, 30, 30));
    EXPECT_EQ(ours.pixelColor(int(300 * sx), int(70 * sy)), QColor(Qt::white));
    EXPECT_EQ(ours.pixelColor(int(300 * sx), int(20 * sy)), QColor(10, 10, 90));
    EXPECT_EQ(ours.pixelColor(int(325 * sx), int(265 * sy)), QColor(255, 0, 0));
    EXPECT_EQ(ours.pixelColor(int(355 * sx), int(275 * sy)), QColor(255, 255, 0));
}

// Curves follow the records' rules: an arc, a pie and a chord run counter-clockwise from
// their start point's angle to their end point's; a rounded rectangle leaves its corners out.
TEST(Metafile, arcs_pies_and_rounded_corners_follow_the_records) {
    WmfBuilder b;
    b.Window(0, 0, 200, 100);
    b.Pen(5, 0, 0, 0, 0).Brush(0, 240, 200, 0);
    // A pie from 0 degrees (right) to 90 (top) in the box 0..100 x 0..100.
    b.Record(0x081A, {0, 50, 50, 100, 100, 100, 0, 0});
    // A chord from 90 degrees (top) to 270 (bottom): the left half.
    b.Brush(0, 30, 60, 200);
    b.Record(0x0830, {100, 150, 0, 150, 100, 200, 0, 100});
    b.DeleteAll();
    const auto metafile = Metafile::Read(b.Bytes());
    ASSERT_TRUE(metafile.ok()) << metafile.error().text.toStdString();
    const QImage image = metafile->Render(QSize(200, 100), Qt::white, false);
    static const struct {
        int x, y;
        QColor color;
    } probes[] = {
        {75, 25, QColor(240, 200, 0)},  {25, 25, Qt::white},       {75, 75, Qt::white},
        {120, 50, QColor(30, 60, 200)}, {180, 50, Qt::white},
    };
    for (const auto& p : probes) EXPECT_EQ(image.pixelColor(p.x, p.y), p.color) << p.x << "," << p.y;

    WmfBuilder r;
    r.Window(0, 0, 100, 100);
    r.Pen(5, 0, 0, 0, 0).Brush(0, 30, 60, 200);
    r.Record(0x061C, {60, 60, 100, 100, 0, 0});  // corner ellipse 60 by 60
    const auto rounded = Metafile::Read(r.Bytes());
    ASSERT_TRUE(rounded.ok());
    const QImage corners = rounded->Render(QSize(100, 100), Qt::white, false);
    EXPECT_EQ(corners.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(corners.pixelColor(50, 50), QColor(30, 60, 200));
    EXPECT_EQ(corners.pixelColor(50, 2), QColor(30, 60, 200));
}

// Raster operations combine the pen, brush or bitmap with what is below, bit by bit: a
// ground of one colour, then a strip for each operation, each checked against the
// operation worked out by hand on the colours' bits. Drawn into a PDF file (which cannot
// combine with what is below) the same picture draws without a complaint from Qt.
TEST(Metafile, raster_operations_combine_with_what_is_below) {
    // The ground D = c8 64 32; the brush or pen P = 0f f0 ff; the bitmap's one pixel S = 55 aa 0f.
    WmfBuilder b;
    b.Window(0, 0, 100, 100);
    b.Pen(5, 0, 0, 0, 0).Brush(0, 0xC8, 0x64, 0x32);
    b.Record(0x041B, {100, 100, 0, 0});
    b.Brush(0, 0x0F, 0xF0, 0xFF);
    QByteArray dib;
    for (int w : {40, 0, 1, 0, 1, 0, 1, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) WmfBuilder::put16(dib, w);
    dib += QByteArray::fromHex("0faa5500");  // blue, green, red, padding
    static const struct {
        const char* what;
        int kind;  ///< 0 a rectangle through SetROP2, 1 a pattern fill, 2 a stretched bitmap
        quint32 rop;
        QColor expected;
    } cases[] = {
        {"xor pen", 0, 7, QColor(0xC7, 0x94, 0xCD)},
        {"not the ground", 0, 6, QColor(0x37, 0x9B, 0xCD)},
        {"mask pen", 0, 9, QColor(0x08, 0x60, 0x32)},
        {"merge the inverse pen", 0, 12, QColor(0xF8, 0x6F, 0x32)},
        {"no operation", 0, 11, QColor(0xC8, 0x64, 0x32)},
        {"copy pen", 0, 13, QColor(0x0F, 0xF0, 0xFF)},
        {"inverted ground by a pattern fill", 1, 0x00550009, QColor(0x37, 0x9B, 0xCD)},
        {"pattern xored", 1, 0x005A0049, QColor(0xC7, 0x94, 0xCD)},
        {"inverse of the source", 2, 0x00330008, QColor(0xAA, 0x55, 0xF0)},
        {"source and the inverse ground", 2, 0x00440328, QColor(0x15, 0x8A, 0x0D)},
        {"inverse source or the ground", 2, 0x00BB0226, QColor(0xEA, 0x75, 0xF2)},
        {"pattern and source", 2, 0x00C000CA, QColor(0x05, 0xA0, 0x0F)},
    };
    int left = 0;
    for (const auto& c : cases) {
        const int low = int(c.rop & 0xFFFF), high = int(c.rop >> 16);
        if (c.kind == 0) {
            b.Record(0x0104, {int(c.rop)});
            b.Record(0x041B, {90, left + 8, 10, left});
            b.Record(0x0104, {13});
        } else if (c.kind == 1) {
            b.Record(0x061D, {low, high, 80, 8, 10, left});
        } else {
            b.Record(0x0F43, {low, high, 0, 1, 1, 0, 0, 80, 8, 10, left}, dib);
        }
        left += 8;
    }
    b.DeleteAll();
    const auto metafile = Metafile::Read(b.Bytes());
    ASSERT_TRUE(metafile.ok()) << metafile.error().text.toStdString();
    const QImage image = metafile->Render(QSize(100, 100), Qt::white, false);
    left = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(image.pixelColor(left + 4, 50).name(), c.expected.name());
        EXPECT_EQ(image.pixelColor(left + 4, 95).name(), QColor(0xC8, 0x64, 0x32).name());  // below the strip
        left += 8;
    }

    QTemporaryDir dir;
    QPdfWriter writer(dir.filePath(QStringLiteral("rops.pdf")));
    QPainter painter(&writer);
    metafile->Draw(painter, QRectF(0, 0, 2000, 2000));
}

// A pen as wide as a file may ask, on a window of one unit stretched over 4000 pixels, is
// cut to the widest Qt draws (Qt refuses wider ones with a complaint).
TEST(Metafile, the_widest_pen_draws_without_a_complaint) {
    WmfBuilder b;
    b.Window(0, 0, 1, 1);
    b.Pen(0, 32767, 0, 0, 200).Brush(1, 0, 0, 0);
    b.Record(0x0214, {0, 0}).Record(0x0213, {1, 1});
    b.DeleteAll();
    const QRect box(0, 0, 4000, 4000);
    const auto metafile = Metafile::Read(b.Bytes(&box, 96));
    ASSERT_TRUE(metafile.ok()) << metafile.error().text.toStdString();
    const QImage image = metafile->Render(QSize(100, 100), Qt::white, false);
    EXPECT_EQ(image.pixelColor(50, 50), QColor(0, 0, 200));
}

// Pictures: a metafile is a picture of its own size (the placeable box at its units per
// inch), drawn on a transparent ground, from its bytes and from a template's stream.
TEST(Metafile, is_a_picture_of_its_own_size_from_bytes_and_from_a_template) {
    const QRect box(0, 0, 400, 300);
    const QByteArray bytes = shapes().Bytes(&box, 192);
    const auto picture = Picture::FromData(bytes);
    ASSERT_TRUE(picture.ok()) << picture.error().text.toStdString();
    EXPECT_EQ(picture->Format(), PictureFormat::Metafile);
    EXPECT_EQ(QSize(picture->Width(), picture->Height()), QSize(200, 150));
    ASSERT_NE(picture->Vector(), nullptr);
    EXPECT_EQ(picture->Image().pixelColor(50, 35), QColor(200, 30, 30));
    EXPECT_EQ(picture->Image().pixelColor(195, 30).alpha(), 0);
    EXPECT_EQ(picture->Data(), bytes);

    QByteArray streamed;
    streamed.append(char(9));
    streamed.append("TMetafile");
    WmfBuilder::put32(streamed, quint32(bytes.size()));
    streamed += bytes;
    const auto fromTemplate = Picture::FromGraphicData(streamed);
    ASSERT_TRUE(fromTemplate.ok()) << fromTemplate.error().text.toStdString();
    EXPECT_EQ(fromTemplate->Data(), bytes);

    // Without the placeable header the first window gives the frame, one unit a pixel.
    const auto standard = Picture::FromData(shapes().Bytes());
    ASSERT_TRUE(standard.ok()) << standard.error().text.toStdString();
    EXPECT_EQ(QSize(standard->Width(), standard->Height()), QSize(400, 300));
}

// Text keeps its letters when the metafile is played into a PDF file.
TEST(Metafile, text_is_drawn_as_text_into_a_pdf) {
    QByteArray font;
    for (int w : {-200, 0, 0, 0, 700}) WmfBuilder::put16(font, w);
    font += QByteArray(8, '\0');
    font += "DejaVu Sans";
    font.append('\0');
    const QRect box(0, 0, 2000, 1000);
    // The text record: its length, its letters (to an even length), then y and x.
    WmfBuilder t;
    t.Window(0, 0, 2000, 1000);
    t.Record(0x02FB, {}, font).Select();
    QByteArray text("Harbour Road 12");
    text.append('\0');
    QByteArray tail;
    WmfBuilder::put16(tail, 400);  // y
    WmfBuilder::put16(tail, 100);  // x
    t.Record(0x0521, {15}, text + tail);
    const QByteArray bytes = t.Bytes(&box, 1000);
    const auto metafile = Metafile::Read(bytes);
    ASSERT_TRUE(metafile.ok()) << metafile.error().text.toStdString();

    const QByteArray shown = testing::PdfTextOf(*metafile, 0.4);
    EXPECT_TRUE(shown.contains("Harbour Road 12"));
}

// A damaged metafile is an error with a reason, never a crash: cut at every length, with
// records that lie about their sizes, counts or objects, and with bytes changed at random
// (a fixed seed); whatever reads without error also draws.
TEST(Metafile, damaged_files_are_errors_and_never_crash) {
    const QRect box(0, 0, 400, 300);
    const QByteArray good = shapes().Bytes(&box, 96);
    for (qsizetype cut = 0; cut < good.size(); ++cut) {
        const auto read = Picture::FromData(good.left(cut));
        ASSERT_FALSE(read.ok()) << "cut at " << cut;
    }

    auto withRecord = [](quint16 function, std::initializer_list<int> words) {
        WmfBuilder b;
        b.Window(0, 0, 100, 100).Pen(0, 1, 0, 0, 0);
        b.Record(function, words);
        return b.Bytes();
    };
    QByteArray noUnits = shapes().Bytes(&box, 96);
    noUnits[14] = 0;
    noUnits[15] = 0;
    QByteArray objectOverflow = withRecord(0x02FC, {0, 0, 0, 0});  // a second object in a table of one
    static const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"no units per inch", noUnits, "no units per inch"},
        {"object beyond the table", withRecord(0x012D, {7}), "record 5 names an object"},
        {"more objects than declared", objectOverflow, "record 5 makes more objects"},
        {"polygon counting more points", withRecord(0x0324, {50, 1, 2}), "record 5 has fewer points"},
        {"text counting more letters", withRecord(0x0521, {40, 0x4142}), "record 5 has less text"},
        {"short rectangle", withRecord(0x041B, {1, 2}), "record 5 is too short"},
        {"bitmap that is no bitmap", withRecord(0x0F43, {0x20, 0xCC, 0, 1, 1, 0, 0, 1, 1, 0, 0, 40, 0}),
         "the bitmap of record 5"},
        {"huge box", [&] {
             const QRect huge(-30000, -30000, 60000, 60000);
             return shapes().Bytes(&huge, 96);
         }(),
         "larger than 4096 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = Metafile::Read(c.bytes);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().code, kPictureDamaged);
        EXPECT_TRUE(read.error().text.contains(QLatin1String(c.reason))) << read.error().text.toStdString();
        EXPECT_TRUE(read.error().text.startsWith(QLatin1String("The Windows metafile is damaged")));
    }

    std::mt19937 random(107);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = good;
        const int changes = 1 + int(random() % 8);
        for (int i = 0; i < changes; ++i) bytes[qsizetype(random() % quint32(bytes.size()))] = char(random() & 0xFF);
        const auto read = Metafile::Read(bytes);
        if (read.ok()) (void)read->Render(QSize(80, 60), Qt::white);
    }
}

}  // namespace
}  // namespace paint
