// Enhanced metafiles that draw with EMF+ records (inside their comments).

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

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace paint {
namespace {

// The files are made by tests/data/emf/make_emf.py (plus_*.emf): pictures of 192 by 144
// pixels, one unit a pixel unless a record says otherwise.
QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(PAINT_TEST_DATA "/emf/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool near(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

constexpr quint32 kPlusIdentifier = 0x2B464D45;

struct Comment {
    qsizetype record;  ///< where the comment record starts
    qsizetype data;    ///< where its EMF+ records start
    qsizetype length;  ///< their bytes
};

/// The comments of a file that hold EMF+ records.
std::vector<Comment> plusComments(const QByteArray& bytes) {
    std::vector<Comment> found;
    qsizetype at = qFromLittleEndian<quint32>(bytes.constData() + 4);
    while (at + 8 <= bytes.size()) {
        const quint32 type = qFromLittleEndian<quint32>(bytes.constData() + at);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        if (size < 8) break;
        if (type == 70 && qFromLittleEndian<quint32>(bytes.constData() + at + 12) == kPlusIdentifier)
            found.push_back({at, at + 16, qsizetype(qFromLittleEndian<quint32>(bytes.constData() + at + 8)) - 4});
        at += size;
    }
    return found;
}

/// The same file with its EMF+ comments made ordinary comments: only its plain records draw.
QByteArray withoutPlus(QByteArray bytes) {
    for (const Comment& c : plusComments(bytes)) qToLittleEndian<quint32>(0x2D464D45, bytes.data() + c.record + 12);
    return bytes;
}

QImage render(const QByteArray& bytes) {
    const auto metafile = Metafile::Read(bytes);
    EXPECT_TRUE(metafile.ok()) << metafile.error().text.toStdString();
    if (!metafile.ok()) return {};
    EXPECT_EQ(metafile->Size(), QSize(192, 144));
    return metafile->Render(metafile->Size(), Qt::white).convertToFormat(QImage::Format_RGB32);
}

// A dual file draws its picture twice over: once in EMF+ records and once in plain ones.
// Played by its EMF+ records, the picture is the one its plain records draw (filled
// rectangles, ellipses, polygons, wide lines with their ends and joins, pies, paths with
// curves, turned and moved shapes, clips inside saved states, outlines); and the plain
// records are drawn by another player too (emf2svg-conv, which reads no EMF+, made into
// pixels by rsvg-convert).
TEST(EmfPlus, draws_the_picture_its_plain_records_draw) {
    const QByteArray dual = fixture("plus_dual.emf");
    ASSERT_FALSE(dual.isEmpty());
    ASSERT_GT(plusComments(dual).size(), size_t(5));
    const QImage plus = render(dual);
    const QImage plain = render(withoutPlus(dual));
    ASSERT_FALSE(plus.isNull());
    ASSERT_FALSE(plain.isNull());
    EXPECT_LT(testing::unmatched(plus, plain, true), 0.002);
    EXPECT_LT(testing::unmatched(plain, plus, true), 0.002);

    // Places of every shape, so that both players missing one would not pass.
    static const struct {
        const char* what;
        QPoint at;
        QColor color;
    } places[] = {
        {"rectangle of a colour given in the record", {35, 30}, QColor(220, 0, 0)},
        {"ellipse of a brush object", {95, 30}, QColor(0, 0, 220)},
        {"beside the ellipse, in its box", {72, 12}, Qt::white},
        {"polygon", {155, 40}, QColor(0, 170, 0)},
        {"wide line", {35, 70}, QColor(200, 0, 200)},
        {"its mitred corner", {61, 68}, QColor(200, 0, 200)},
        {"its flat end", {8, 70}, Qt::white},
        {"pie, its upper right quarter", {108, 72}, QColor(230, 200, 0)},
        {"pie, not its lower left", {82, 98}, Qt::white},
        {"path, its square part", {155, 85}, QColor(0, 200, 200)},
        {"path, inside its curve", {188, 85}, QColor(0, 200, 200)},
        {"turned rectangle, its centre", {150, 120}, QColor(255, 128, 0)},
        {"turned rectangle, past the corner of its unturned box", {137, 128}, Qt::white},
        {"turned rectangle, a corner turned below that box", {158, 131}, QColor(255, 128, 0)},
        {"clipped rectangle, its left half", {20, 110}, QColor(120, 0, 160)},
        {"clipped rectangle, its right half clipped away", {50, 110}, Qt::white},
        {"outline", {75, 128}, Qt::black},
        {"inside the outline", {95, 128}, Qt::white},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.what);
        EXPECT_TRUE(near(plus.pixelColor(p.at), p.color)) << plus.pixelColor(p.at).name().toStdString();
    }

    const QString emf2svg = QStandardPaths::findExecutable(QStringLiteral("emf2svg-conv"));
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (emf2svg.isEmpty() || rsvg.isEmpty()) GTEST_SKIP() << "emf2svg-conv (emf2svg) or rsvg-convert (librsvg2-bin) is not installed";
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("picture.svg"));
    const QString png = dir.filePath(QStringLiteral("picture.png"));
    QProcess p;
    p.start(emf2svg, {QStringLiteral("-i"), QStringLiteral(PAINT_TEST_DATA "/emf/plus_dual.emf"), QStringLiteral("-o"), svg});
    ASSERT_TRUE(p.waitForFinished(300000));
    p.start(rsvg, {QStringLiteral("-b"), QStringLiteral("white"), QStringLiteral("-o"), png, svg});
    ASSERT_TRUE(p.waitForFinished(300000));
    QImage reference(png);
    ASSERT_FALSE(reference.isNull()) << p.readAllStandardError().toStdString();
    reference = reference.convertToFormat(QImage::Format_RGB32);
    const QImage ours = plus.copy(reference.rect());
    EXPECT_LT(testing::unmatched(ours, reference, true), 0.004);
    EXPECT_LT(testing::unmatched(reference, ours, true), 0.004);
}

// A file of EMF+ records alone: what no plain record could tell, checked by its pixels.
TEST(EmfPlus, draws_what_only_its_records_hold) {
    const QImage image = render(fixture("plus_only.emf"));
    ASSERT_FALSE(image.isNull());
    static const struct {
        const char* what;
        QPoint at;
        QColor color;
    } places[] = {
        {"square of millimetres, 2 to 12 mm", {25, 25}, QColor(0, 150, 0)},
        {"beyond 12 mm", {48, 25}, Qt::white},
        {"gradient, dark at its start", {62, 25}, QColor(5, 5, 5)},
        {"gradient, half way", {90, 25}, QColor(128, 128, 128)},
        {"gradient, light at its end", {118, 25}, QColor(250, 250, 250)},
        {"bitmap continued over two records, upper left", {14, 64}, QColor(255, 0, 0)},
        {"upper right", {46, 64}, QColor(0, 255, 0)},
        {"lower left", {14, 96}, QColor(0, 0, 255)},
        {"lower right", {46, 96}, QColor(255, 255, 0)},
        {"PNG mirrored by its three points, left", {74, 80}, QColor(255, 0, 255)},
        {"right", {106, 80}, QColor(0, 255, 255)},
        {"triangle of relative points", {155, 70}, QColor(255, 140, 0)},
        {"beside the triangle", {134, 95}, Qt::white},
        {"region clip, inside", {15, 120}, QColor(120, 0, 160)},
        {"region clip, its hole", {40, 120}, Qt::white},
        {"region clip, past its right", {95, 120}, Qt::white},
        {"region clip, above it", {15, 106}, Qt::white},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.what);
        EXPECT_TRUE(near(image.pixelColor(p.at), p.color, 30)) << image.pixelColor(p.at).name().toStdString();
    }

    // The text "Plus" in black in its box, and the letters "Ok" in blue at their places.
    auto count = [&](QRect box, auto test) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) n += test(image.pixelColor(x, y));
        return n;
    };
    const auto dark = [](const QColor& c) { return qGray(c.rgb()) < 100; };
    const auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 120 && c.green() < 120; };
    EXPECT_GT(count(QRect(130, 5, 60, 30), dark), 40);
    EXPECT_EQ(count(QRect(130, 35, 60, 20), dark), 0);
    EXPECT_GT(count(QRect(128, 112, 16, 22), blue), 15);  // the O
    EXPECT_GT(count(QRect(146, 112, 14, 22), blue), 10);  // the k
}

// In a dual file the plain copy is not drawn: the EMF+ square, half transparent, shows the
// white below it, not the red of the copy. Plain records after a GetDC record draw; after
// the next EMF+ record they are the copy again. Of a part written in two forms only the
// first is drawn.
TEST(EmfPlus, dual_files_draw_once_and_plain_records_draw_after_getdc) {
    const QImage image = render(fixture("plus_getdc.emf"));
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(near(image.pixelColor(40, 40), QColor(127, 127, 255), 8)) << image.pixelColor(40, 40).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(130, 40), QColor(0, 200, 0), 8));
    EXPECT_TRUE(near(image.pixelColor(130, 100), Qt::white, 0));
    // Of a part in two forms, the first.
    EXPECT_TRUE(near(image.pixelColor(40, 105), QColor(0, 120, 200), 8)) << image.pixelColor(40, 105).name().toStdString();
    // Without its EMF+ records the file draws its plain copy.
    const QImage plain = render(withoutPlus(fixture("plus_getdc.emf")));
    EXPECT_TRUE(near(plain.pixelColor(40, 40), QColor(255, 0, 0), 8));
    EXPECT_TRUE(near(plain.pixelColor(130, 100), QColor(255, 0, 0), 8));
}

// EMF+ text stays text in a PDF file.
TEST(EmfPlus, text_is_drawn_as_text_into_a_pdf) {
    const auto metafile = Metafile::Read(fixture("plus_only.emf"));
    ASSERT_TRUE(metafile.ok());
    const QByteArray text = testing::PdfTextOf(*metafile, 0.6);
    EXPECT_TRUE(text.contains("Plus")) << text.toStdString();
}

// Damaged EMF+ data is an error with a reason, never a crash: records cut at every length,
// lying sizes, counts and objects, and bytes changed at random inside the EMF+ records;
// whatever reads also draws.
TEST(EmfPlus, damaged_records_are_errors_and_never_crash) {
    for (const char* name : {"plus_dual.emf", "plus_only.emf", "plus_getdc.emf"}) {
        SCOPED_TRACE(name);
        const QByteArray good = fixture(name);
        for (const Comment& c : plusComments(good)) {
            // The comment's EMF+ data cut at every length, the records around it kept.
            std::vector<qsizetype> ends;
            for (qsizetype at = 0; at + 12 <= c.length;) {
                at += qFromLittleEndian<quint32>(good.constData() + c.data + at + 4);
                ends.push_back(at);
            }
            for (qsizetype cut = 0; cut < c.length; cut += 4) {
                QByteArray bytes = good.left(c.data + cut) + good.mid(c.data + c.length);
                qToLittleEndian<quint32>(quint32(cut + 16), bytes.data() + c.record + 4);
                qToLittleEndian<quint32>(quint32(cut + 4), bytes.data() + c.record + 8);
                const auto read = Metafile::Read(bytes);
                const bool whole = cut == 0 || std::find(ends.begin(), ends.end(), cut) != ends.end();
                if (!whole) {
                    ASSERT_FALSE(read.ok()) << "cut at " << cut;
                    EXPECT_TRUE(read.error().text.contains(QLatin1String("EMF+"))) << read.error().text.toStdString();
                } else if (read.ok()) {
                    (void)read->Render(QSize(96, 72), Qt::white);
                }
            }
        }
    }

    // A field of the n-th EMF+ record of `type` set to a lie.
    auto changed = [](const char* name, quint16 type, int nth, qsizetype offset, quint32 value) {
        QByteArray bytes = fixture(name);
        for (const Comment& c : plusComments(bytes)) {
            for (qsizetype at = c.data; at + 12 <= c.data + c.length;) {
                if (qFromLittleEndian<quint16>(bytes.constData() + at) == type && nth-- == 0) {
                    // The flags are 16 bits; every other field 32.
                    if (offset == 2) qToLittleEndian<quint16>(quint16(value), bytes.data() + at + offset);
                    else qToLittleEndian<quint32>(value, bytes.data() + at + offset);
                    return bytes;
                }
                at += qFromLittleEndian<quint32>(bytes.constData() + at + 4);
            }
        }
        ADD_FAILURE() << "no EMF+ record of type " << type;
        return bytes;
    };
    static const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"record larger than its comment", changed("plus_dual.emf", 0x400A, 0, 4, 4000), "EMF+ record cut short"},
        {"data larger than the record", changed("plus_dual.emf", 0x400A, 0, 8, 200), "EMF+ record cut short"},
        {"size not a multiple of four", changed("plus_dual.emf", 0x400A, 0, 4, 31), "EMF+ record cut short"},
        {"more rectangles than it holds", changed("plus_dual.emf", 0x400A, 0, 16, 9), "counts more EMF+ items"},
        {"a count that would wrap round", changed("plus_dual.emf", 0x400C, 0, 16, 0x40000001), "counts more EMF+"},
        {"a brush it has not made", changed("plus_dual.emf", 0x400E, 0, 12, 40), "uses an EMF+ brush it has not made"},
        {"a brush beyond the table", changed("plus_dual.emf", 0x400E, 0, 12, 64), "uses an EMF+ brush it has not made"},
        {"a path that is no path", changed("plus_dual.emf", 0x4014, 0, 2, 0x0004), "uses an EMF+ path it has not made"},
        {"a pen that is a brush", changed("plus_dual.emf", 0x400D, 0, 2, 0x0001), "uses an EMF+ pen it has not made"},
        {"a float that is no number", changed("plus_dual.emf", 0x402F, 0, 12, 0x7FC00000), "not a number"},
        {"an infinite float", changed("plus_dual.emf", 0x402D, 0, 12, 0x7F800000), "not a number"},
        {"a path of more points than it holds", changed("plus_dual.emf", 0x4008, 5, 16, 5000), "more EMF+ points"},
        {"a bitmap larger than its pixels", changed("plus_only.emf", 0x4008, 3, 24, 0x4000), "fewer bits than its size"},
        {"a bitmap of too many pixels", changed("plus_only.emf", 0x4008, 3, 24, 0x7FFFFFFF), "too many pixels"},
        {"a continued object larger than the file", changed("plus_only.emf", 0x4008, 3, 12, 0x7FFFFFFF),
         "larger than the file"},
        {"a PNG that is not one", changed("plus_only.emf", 0x4008, 5, 40, 0x12345678), "cannot be decoded"},
        {"a region of a kind unknown", changed("plus_only.emf", 0x4008, 8, 24, 77), "region of no known kind"},
        {"a region counting fewer nodes", changed("plus_only.emf", 0x4008, 8, 16, 0), "region deeper than it counts"},
        {"letters beyond the record", changed("plus_only.emf", 0x4036, 0, 24, 900), "counts more EMF+ items"},
        {"text beyond the record", changed("plus_only.emf", 0x401C, 0, 20, 900), "less text than it counts"},
        {"a header without a resolution", changed("plus_only.emf", 0x4001, 0, 20, 0), "without a resolution"},
        {"a brush of no known kind", changed("plus_dual.emf", 0x4008, 0, 16, 9), "brush of no known kind"},
        {"a clip combined in no known way", changed("plus_dual.emf", 0x4032, 0, 2, 0x0900), "no known way"},
        {"records before their header", changed("plus_dual.emf", 0x4001, 0, 0, 0x40304030), "before their header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = Metafile::Read(c.bytes);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().code, kPictureDamaged);
        EXPECT_TRUE(read.error().text.contains(QLatin1String(c.reason))) << read.error().text.toStdString();
        EXPECT_TRUE(read.error().text.startsWith(QLatin1String("The enhanced Windows metafile is damaged")))
            << read.error().text.toStdString();
        EXPECT_FALSE(read.error().text.contains(QLatin1String("%"))) << read.error().text.toStdString();
    }

    // Bytes changed at random inside the EMF+ records only (a fixed seed).
    std::mt19937 random(107);
    for (const char* name : {"plus_dual.emf", "plus_only.emf"}) {
        const QByteArray source = fixture(name);
        const std::vector<Comment> comments = plusComments(source);
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes = source;
            const int changes = 1 + int(random() % 6);
            for (int i = 0; i < changes; ++i) {
                const Comment& c = comments[random() % comments.size()];
                bytes[c.data + qsizetype(random() % quint32(c.length))] = char(random() & 0xFF);
            }
            const auto read = Metafile::Read(bytes);
            if (read.ok()) (void)read->Render(QSize(96, 72), Qt::white);
            else EXPECT_EQ(read.error().code, kPictureDamaged);
        }
    }
}

// A picture whose EMF+ image is a metafile holding itself, again and again, is refused at
// a depth; a shallow one draws.
TEST(EmfPlus, pictures_inside_pictures_are_drawn_to_a_depth) {
    const QByteArray inner = fixture("plus_dual.emf");
    ASSERT_FALSE(inner.isEmpty());
    // An EMF+-only file whose one image object is `picture`, drawn into the left half.
    auto wrap = [](const QByteArray& picture) {
        QByteArray plus;
        auto put32 = [](QByteArray& b, quint32 v) {
            char w[4];
            qToLittleEndian<quint32>(v, w);
            b.append(w, 4);
        };
        auto put16 = [](QByteArray& b, quint16 v) {
            char w[2];
            qToLittleEndian<quint16>(v, w);
            b.append(w, 2);
        };
        auto record = [&](quint16 type, quint16 flags, const QByteArray& data) {
            QByteArray padded = data;
            while (padded.size() % 4) padded.append('\0');
            put16(plus, type);
            put16(plus, flags);
            put32(plus, quint32(12 + padded.size()));
            put32(plus, quint32(padded.size()));
            plus += padded;
        };
        auto floats = [&](std::initializer_list<float> values) {
            QByteArray b;
            for (float v : values) {
                quint32 bits;
                std::memcpy(&bits, &v, 4);
                put32(b, bits);
            }
            return b;
        };
        QByteArray header;
        for (quint32 v : {0xDBC01002u, 1u, 96u, 96u}) put32(header, v);
        record(0x4001, 0, header);
        QByteArray image;
        for (quint32 v : {0xDBC01002u, 2u, 3u, quint32(picture.size())}) put32(image, v);
        image += picture;
        record(0x4008, 0x0500, image);
        QByteArray draw;
        put32(draw, 0);
        put32(draw, 2);
        draw += floats({0, 0, 192, 144, 0, 0, 96, 72});
        record(0x401A, 0, draw);
        record(0x4002, 0, {});
        // The enhanced metafile around it: the header of the inner picture, then one
        // comment and the end record.
        QByteArray file = picture.left(88);
        QByteArray comment;
        put32(comment, 70);
        put32(comment, quint32(16 + plus.size()));
        put32(comment, quint32(4 + plus.size()));
        put32(comment, kPlusIdentifier);
        comment += plus;
        file += comment;
        for (quint32 v : {14u, 20u, 0u, 0u, 20u}) put32(file, v);
        qToLittleEndian<quint32>(quint32(file.size()), file.data() + 48);
        qToLittleEndian<quint32>(3, file.data() + 52);
        return file;
    };
    QByteArray nested = wrap(inner);
    const QImage once = render(nested);
    ASSERT_FALSE(once.isNull());
    // The inner picture at half its size in the upper left: its ellipse at 47, 15.
    EXPECT_TRUE(near(once.pixelColor(47, 15), QColor(0, 0, 220))) << once.pixelColor(47, 15).name().toStdString();
    EXPECT_TRUE(near(once.pixelColor(150, 110), Qt::white, 0));
    for (int depth = 1; depth < 8; ++depth) nested = wrap(nested);
    const auto deep = Metafile::Read(nested);
    ASSERT_FALSE(deep.ok());
    EXPECT_TRUE(deep.error().text.contains(QLatin1String("cannot be read")) ||
                deep.error().text.contains(QLatin1String("too deep")))
        << deep.error().text.toStdString();
}

}  // namespace
}  // namespace paint
