#include "platform/paint/metafile.h"

#include "platform/paint/picture.h"
#include "platform/paint/tests/image_compare.h"
#include "platform/paint/tests/pdf_text.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <random>

#include <sys/resource.h>

namespace paint {
namespace {

// The files are made by tests/data/emf/make_emf.py, which places every shape at a known
// place of a picture of 192 by 144 pixels.
QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(PAINT_TEST_DATA "/emf/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 40 && std::abs(a.green() - b.green()) <= 40 &&
           std::abs(a.blue() - b.blue()) <= 40;
}

// Each shape is checked at places inside it and beside it, text and stretched bitmaps
// included, which the comparison with another player below leaves out.
TEST(EnhancedMetafile, draws_each_shape_where_its_records_place_it) {
    static const struct {
        const char* file;
        const char* what;
        QPoint at;
        QColor color;
    } cases[] = {
        {"shapes.emf", "rectangle fill", {35, 30}, QColor(220, 0, 0)},
        {"shapes.emf", "rectangle frame", {10, 30}, Qt::black},
        {"shapes.emf", "outside the rectangle", {64, 30}, Qt::white},
        {"shapes.emf", "ellipse", {95, 30}, QColor(0, 0, 220)},
        {"shapes.emf", "beside the ellipse, in its box", {72, 12}, Qt::white},
        {"shapes.emf", "triangle of 16-bit points", {155, 40}, QColor(0, 170, 0)},
        {"shapes.emf", "beside the triangle", {134, 14}, Qt::white},
        {"shapes.emf", "wide polyline of 32-bit points", {35, 72}, QColor(200, 0, 200)},
        {"shapes.emf", "flat end of the polyline", {63, 70}, Qt::white},
        {"shapes.emf", "pie, its upper right quarter", {108, 72}, QColor(230, 200, 0)},
        {"shapes.emf", "pie, not its lower left", {82, 98}, Qt::white},
        {"shapes.emf", "filled path", {155, 85}, QColor(0, 200, 200)},
        {"shapes.emf", "bitmap, upper left", {20, 100}, QColor(255, 0, 0)},
        {"shapes.emf", "bitmap, upper right", {40, 100}, QColor(0, 255, 0)},
        {"shapes.emf", "bitmap, lower left", {20, 120}, QColor(0, 0, 255)},
        {"shapes.emf", "bitmap, lower right", {40, 120}, QColor(255, 255, 0)},
        {"shapes.emf", "rectangle moved by the world transform", {150, 125}, QColor(255, 128, 0)},
        {"shapes.emf", "not at its own place", {10, 5}, Qt::white},
        {"mapping.emf", "window onto viewport, saved brush restored", {40, 30}, QColor(0, 0, 200)},
        {"mapping.emf", "clipped to the right half", {150, 110}, QColor(0, 180, 0)},
        {"mapping.emf", "clipped away on the left half", {60, 80}, Qt::white},
        {"mapping.emf", "bitmap copied at its size", {12, 102}, QColor(255, 0, 255)},
        {"mapping.emf", "chord, upper half", {140, 25}, QColor(250, 150, 0)},
        {"mapping.emf", "chord, not its lower half", {140, 50}, Qt::white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.what);
        const auto metafile = Metafile::Read(fixture(c.file));
        ASSERT_TRUE(metafile.ok()) << metafile.error().text.toStdString();
        EXPECT_TRUE(metafile->Enhanced());
        EXPECT_EQ(metafile->Size(), QSize(192, 144));
        const QImage image = metafile->Render(metafile->Size(), Qt::white, false);
        const QColor got = image.pixelColor(c.at);
        EXPECT_TRUE(near(got, c.color)) << got.name().toStdString() << " instead of " << c.color.name().toStdString();
    }

    // The text is drawn in its colour in the box after its reference point.
    const auto shapes = Metafile::Read(fixture("shapes.emf"));
    ASSERT_TRUE(shapes.ok());
    const QImage image = shapes->Render(QSize(192, 144), Qt::white, false);
    int dark = 0;
    for (int y = 118; y < 142; ++y)
        for (int x = 60; x < 104; ++x) dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 40);
}

// The reference is emf2svg-conv's SVG of the same file made into pixels by rsvg-convert:
// both smooth their edges, and the pictures agree pixel for pixel, up to a pixel at the
// edges of shapes. (The file
// compared leaves out text, whose fonts differ from player to player, and stretched
// bitmaps, which players smooth each their own way; the checks above place those.)
TEST(EnhancedMetafile, draws_like_an_independent_player) {
    const QString emf2svg = QStandardPaths::findExecutable(QStringLiteral("emf2svg-conv"));
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (emf2svg.isEmpty() || rsvg.isEmpty()) GTEST_SKIP() << "emf2svg-conv (emf2svg) or rsvg-convert (librsvg2-bin) is not installed";
    QTemporaryDir dir;
    for (const char* name : {"plain.emf", "mapping.emf"}) {
        SCOPED_TRACE(name);
        const QString emf = QStringLiteral(PAINT_TEST_DATA "/emf/") + QLatin1String(name);
        const QString svg = dir.filePath(QStringLiteral("picture.svg"));
        const QString png = dir.filePath(QStringLiteral("picture.png"));
        QProcess p;
        p.start(emf2svg, {QStringLiteral("-i"), emf, QStringLiteral("-o"), svg});
        ASSERT_TRUE(p.waitForFinished(300000));
        p.start(rsvg, {QStringLiteral("-b"), QStringLiteral("white"), QStringLiteral("-o"), png, svg});
        ASSERT_TRUE(p.waitForFinished(300000));
        QImage reference(png);
        ASSERT_FALSE(reference.isNull()) << p.readAllStandardError().toStdString();
        reference = reference.convertToFormat(QImage::Format_RGB32);

        // Both play one logical unit as one pixel; the other player's picture ends at the
        // last pixel of the bounds, ours at the frame's edge one pixel further.
        const auto metafile = Metafile::Read(fixture(name));
        ASSERT_TRUE(metafile.ok()) << metafile.error().text.toStdString();
        const QImage ours = metafile->Render(metafile->Size(), Qt::white)
                                .copy(reference.rect())
                                .convertToFormat(QImage::Format_RGB32);
        EXPECT_LT(testing::unmatched(ours, reference, true), 0.002);
        EXPECT_LT(testing::unmatched(reference, ours, true), 0.002);
    }
}

// The picture scales with its target: drawn at twice its size, every shape keeps its place.
TEST(EnhancedMetafile, is_a_picture_drawn_at_any_size) {
    const QByteArray bytes = fixture("shapes.emf");
    const auto picture = Picture::FromData(bytes);
    ASSERT_TRUE(picture.ok()) << picture.error().text.toStdString();
    EXPECT_EQ(picture->Format(), PictureFormat::EnhancedMetafile);
    EXPECT_EQ(QSize(picture->Width(), picture->Height()), QSize(192, 144));
    ASSERT_NE(picture->Vector(), nullptr);
    EXPECT_TRUE(near(picture->Image().pixelColor(95, 30), QColor(0, 0, 220)));
    EXPECT_EQ(picture->Image().pixelColor(64, 30).alpha(), 0);  // a transparent ground

    QByteArray streamed;
    streamed.append(char(9));
    streamed.append("TMetafile");
    char length[4];
    qToLittleEndian<quint32>(quint32(bytes.size()), length);
    streamed.append(length, 4);
    streamed += bytes;
    const auto fromTemplate = Picture::FromGraphicData(streamed);
    ASSERT_TRUE(fromTemplate.ok()) << fromTemplate.error().text.toStdString();
    EXPECT_EQ(fromTemplate->Data(), bytes);

    const QImage big = picture->Vector()->Render(QSize(384, 288), Qt::white, false);
    EXPECT_TRUE(near(big.pixelColor(190, 60), QColor(0, 0, 220)));
    EXPECT_TRUE(near(big.pixelColor(300, 250), QColor(255, 128, 0)));
    EXPECT_TRUE(near(big.pixelColor(310, 170), QColor(0, 200, 200)));
}

// Text keeps its letters when the metafile is played into a PDF file.
TEST(EnhancedMetafile, text_is_drawn_as_text_into_a_pdf) {
    const auto metafile = Metafile::Read(fixture("shapes.emf"));
    ASSERT_TRUE(metafile.ok());
    const QByteArray text = testing::PdfTextOf(*metafile, 0.6);
    EXPECT_TRUE(text.contains("EMF"));
}

void put32(QByteArray& bytes, qsizetype at, quint32 value) {
    qToLittleEndian<quint32>(value, bytes.data() + at);
}

/// The offset of the first record of `type` after the header, or -1.
qsizetype recordOf(const QByteArray& bytes, quint32 type) {
    qsizetype at = qFromLittleEndian<quint32>(bytes.constData() + 4);
    while (at + 8 <= bytes.size()) {
        if (qFromLittleEndian<quint32>(bytes.constData() + at) == type) return at;
        at += qFromLittleEndian<quint32>(bytes.constData() + at + 4);
    }
    return -1;
}

// A damaged file is an error with a reason, never a crash: cut at every length, with
// records that lie about their sizes, counts and objects, and with bytes changed at random
// (a fixed seed); whatever reads without error also draws.
TEST(EnhancedMetafile, damaged_files_are_errors_and_never_crash) {
    const QByteArray good = fixture("shapes.emf");
    ASSERT_FALSE(good.isEmpty());
    for (qsizetype cut = 0; cut < good.size(); ++cut) {
        const auto read = Picture::FromData(good.left(cut));
        ASSERT_FALSE(read.ok()) << "cut at " << cut;
    }

    auto changed = [&](quint32 type, qsizetype offset, quint32 value) {
        QByteArray bytes = good;
        const qsizetype at = recordOf(bytes, type);
        EXPECT_GE(at, 0) << "no record of type " << type;
        if (at >= 0) put32(bytes, at + offset, value);
        return bytes;
    };
    auto header = [&](qsizetype offset, quint32 value) {
        QByteArray bytes = good;
        put32(bytes, offset, value);
        return bytes;
    };
    static const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"no reference device", header(80, 0), "no reference device"},
        {"no frame and no bounds", [&] {
             QByteArray b = header(16, 0);
             put32(b, 8, 10);
             put32(b, 32, 0);
             return b;
         }(),
         "no size"},
        {"huge frame", header(32, 2000000), "larger than 4096 pixels"},
        {"header larger than the file", header(4, 1u << 30), "header is cut short"},
        {"record size beyond the file", changed(43, 4, 4000), "record 7 is cut short"},
        {"record size not a multiple of four", changed(43, 4, 23), "is cut short"},
        {"polygon counting more points", changed(86, 24, 5000), "has fewer points than it counts"},
        {"polyline counting more points", changed(4, 24, 0x40000000), "has fewer points than it counts"},
        {"object beyond the table", changed(37, 8, 300), "names an object the header does not declare"},
        {"object made beyond the table", changed(38, 8, 16), "makes an object beyond the table"},
        {"text counting more letters", changed(84, 44, 900), "has less text than it counts"},
        {"advances outside the record", changed(84, 72, 0x7FFFFFF0), "has fewer advances than letters"},
        {"bitmap outside the record", changed(81, 56, 5000), "the bitmap of record"},
        {"colour count that wraps round", changed(81, 80 + 32, 0x40000001), "cannot be decoded"},
        {"transform that is no number", changed(35, 8, 0x7FC00000), "transform that is not a number"},
        {"no end record", good.left(good.size() - 20), "ends before its last record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = Metafile::Read(c.bytes);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().code, kPictureDamaged);
        EXPECT_TRUE(read.error().text.contains(QLatin1String(c.reason))) << read.error().text.toStdString();
        EXPECT_TRUE(read.error().text.startsWith(QLatin1String("The enhanced Windows metafile is damaged")))
            << read.error().text.toStdString();
    }

    std::mt19937 random(118);
    for (const char* name : {"shapes.emf", "mapping.emf"}) {
        const QByteArray source = fixture(name);
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = source;
            const int changes = 1 + int(random() % 8);
            for (int i = 0; i < changes; ++i)
                bytes[qsizetype(random() % quint32(bytes.size()))] = char(random() & 0xFF);
            const auto read = Metafile::Read(bytes);
            if (read.ok()) (void)read->Render(QSize(96, 72), Qt::white);
        }
    }
}

// Every 32-bit field of every file set in turn to the values a lie is made of: what reads
// draws without a fault or a complaint from Qt (a huge pen width, a font of a billion
// pixels, a negative count).
TEST(EnhancedMetafile, every_field_at_its_extremes_reads_and_draws_or_is_refused) {
    static const quint32 extremes[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x00010000u};
    for (const char* name : {"shapes.emf", "mapping.emf", "label.emf", "plus_dual.emf", "plus_only.emf", "plus_getdc.emf"}) {
        SCOPED_TRACE(name);
        const QByteArray source = fixture(name);
        ASSERT_FALSE(source.isEmpty());
        for (qsizetype at = 0; at + 4 <= source.size(); at += 4) {
            for (quint32 value : extremes) {
                QByteArray bytes = source;
                put32(bytes, at, value);
                const auto read = Metafile::Read(bytes);
                if (read.ok()) {
                    (void)read->Render(QSize(48, 36), Qt::white);
                } else {
                    EXPECT_EQ(read.error().code, kPictureDamaged);
                }
            }
        }
    }
}

// Letters of any size drawn through any scale, equal or not across and down: the label's
// text of plain records (its font height and its window changed) and of EMF+ records (its
// font size and its world transform changed). Qt's glyph cache makes an image of a letter
// at the font's own size, so a font of 65536 units scaled down to a few pixels once took
// gigabytes and half a minute: letters are now shaped at most 256 pixels high, and those
// the device would make huge are drawn as outlines. The peak memory of the process shows it.
TEST(EnhancedMetafile, letters_of_any_size_through_any_scale_draw_without_giant_images) {
    auto peakKb = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return qint64(usage.ru_maxrss);
    };
    const qint64 before = peakKb();
    static const struct {
        int windowX, windowY, height;
    } plain[] = {
        {2000000, 1000000, -65536}, {2000000, 1000, -65536}, {2000, 100000000, -30000},
        {20, 10, -65536},           {2000, 1000, -1},         {1, 100000000, 65535},
    };
    const QByteArray label = fixture("label.emf");
    ASSERT_FALSE(label.isEmpty());
    for (const auto& c : plain) {
        SCOPED_TRACE(::testing::Message() << c.windowX << " by " << c.windowY << ", height " << c.height);
        QByteArray bytes = label;
        const qsizetype window = recordOf(bytes, 9), font = recordOf(bytes, 82);
        ASSERT_GE(window, 0);
        ASSERT_GE(font, 0);
        put32(bytes, window + 8, quint32(c.windowX));
        put32(bytes, window + 12, quint32(c.windowY));
        put32(bytes, font + 12, quint32(c.height));
        const auto metafile = Metafile::Read(bytes);
        ASSERT_TRUE(metafile.ok()) << metafile.error().text.toStdString();
        (void)metafile->Render(QSize(192, 96), Qt::white);
    }

    // The EMF+ label: its world transform's scales and its font's size (in world units).
    const QByteArray plusLabel = fixture("plus_label.emf");
    ASSERT_FALSE(plusLabel.isEmpty());
    auto plusRecord = [&](quint16 type) {
        for (qsizetype at = recordOf(plusLabel, 70) + 16; at + 12 <= plusLabel.size();) {
            if (qFromLittleEndian<quint16>(plusLabel.constData() + at) == type) return at;
            at += qFromLittleEndian<quint32>(plusLabel.constData() + at + 4);
        }
        return qsizetype(-1);
    };
    auto putFloat = [](QByteArray& bytes, qsizetype at, float value) {
        quint32 bits;
        std::memcpy(&bits, &value, 4);
        put32(bytes, at, bits);
    };
    static const struct {
        float scaleX, scaleY, size;
    } plus[] = {{1e-4f, 1e-4f, 1e5f}, {1e4f, 1e-6f, 100}, {1e-6f, 1e4f, 100}, {10, 10, 1e5f}, {0.096f, 0.096f, 1e-3f}};
    const qsizetype transform = plusRecord(0x402A), font = plusRecord(0x4008);
    ASSERT_GE(transform, 0);
    ASSERT_GE(font, 0);
    for (const auto& c : plus) {
        SCOPED_TRACE(::testing::Message() << "EMF+ " << c.scaleX << " by " << c.scaleY << ", size " << c.size);
        QByteArray bytes = plusLabel;
        putFloat(bytes, transform + 12, c.scaleX);
        putFloat(bytes, transform + 24, c.scaleY);
        putFloat(bytes, font + 16, c.size);
        const auto metafile = Metafile::Read(bytes);
        ASSERT_TRUE(metafile.ok()) << metafile.error().text.toStdString();
        (void)metafile->Render(QSize(192, 96), Qt::white);
    }
    EXPECT_LT(peakKb() - before, 512 * 1024) << "kilobytes more at the peak";
}

}  // namespace
}  // namespace paint
