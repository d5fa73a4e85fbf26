/*
 * Checks that Picture decodes images by their content, or by class name in streamed data, and
 * refuses damaged or oversized ones with an error code. The inputs are made in memory: encoded
 * turns one small drawing into each format, while pngChunk and bitmapClaiming help build headers
 * that overstate the image. Loads that must stay silent run inside standardErrorOf, which swaps
 * descriptor 2 for the whole process, so what another thread writes there meanwhile is captured
 * too.
 */
#include "platform/paint/picture.h"

#include "testsupport/qt_warnings.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstdio>
#include <functional>
#include <optional>

#include <unistd.h>
#include <zlib.h>

namespace paint {
namespace {

// The red square covers pixels 4 to 11 both ways, so the pixel (8, 8) sampled after decoding lies
// inside it. The unequal sides, 24 and 16, would show width and height swapped.
QImage sampleImage() {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(4, 4, 8, 8, QColor(0xC0, 0x20, 0x20));
    return image;
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

TEST(Picture, the_formats_templates_hold_decode_by_their_content) {
    static const struct {
        const char* qtFormat;
        PictureFormat format;
    } cases[] = {
        {"BMP", PictureFormat::Bitmap}, {"PNG", PictureFormat::Png}, {"JPEG", PictureFormat::Jpeg},
        {"ICO", PictureFormat::Icon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qtFormat);
        const QByteArray bytes = encoded(sampleImage(), c.qtFormat);
        const auto picture = Picture::FromData(bytes);
        ASSERT_TRUE(picture.ok()) << picture.error().text.toStdString();
        EXPECT_EQ(picture->Format(), c.format);
        EXPECT_EQ(picture->Width(), 24);
        EXPECT_EQ(picture->Height(), 16);
        // The picture must keep the file's bytes as they came, not an encoding made anew from the
        // decoded image.
        EXPECT_EQ(picture->Data(), bytes);
        const QColor inside = picture->Image().pixelColor(8, 8);
        // JPEG is lossy, so the bounds are loose: red was drawn as 192 and green as 32.
        EXPECT_GT(inside.red(), 150);
        EXPECT_LT(inside.green(), 90);
    }
}

/// What the calls write to standard error (file descriptor 2) while `run` runs.
QByteArray standardErrorOf(const std::function<void()>& run) {
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    // Text already buffered goes to the real standard error first, or the flush after the run
    // would put it in the file.
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    run();
    // This flush must come before descriptor 2 is restored, or text still buffered from the run
    // would miss the file.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // Descriptor 2 shared its offset with the file's own handle, so the writes left the position
    // at their end.
    file.seek(0);
    return file.readAll();
}

/// A PNG chunk with its length and checksum.
QByteArray pngChunk(const char* type, const QByteArray& body) {
    QByteArray c(4, '\0');
    // The length counts the body alone, while the checksum covers type and body: an empty IEND has
    // length 0 and takes 12 bytes in all.
    qToBigEndian<quint32>(quint32(body.size()), c.data());
    const QByteArray typed = QByteArray(type, 4) + body;
    char crc[4];
    qToBigEndian<quint32>(quint32(::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(typed.constData()),
                                          uInt(typed.size()))),
                          crc);
    return c + typed + QByteArray(crc, 4);
}

/// A 24-bit bitmap's header claiming that size, with 12 bytes of pixels.
QByteArray bitmapClaiming(qint32 width, qint32 height) {
    QByteArray b(54 + 12, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // The pixels start after 14 bytes of file header and 40 of info header, hence the offset 54.
    // Fields not set here stay zero.
    qToLittleEndian<quint32>(54, b.data() + 10);
    qToLittleEndian<quint32>(40, b.data() + 14);
    qToLittleEndian<qint32>(width, b.data() + 18);
    qToLittleEndian<qint32>(height, b.data() + 22);
    qToLittleEndian<quint16>(1, b.data() + 26);
    qToLittleEndian<quint16>(24, b.data() + 28);
    return b;
}

// Bytes that are no picture, or a damaged one, give an error saying why. A picture whose data
// cannot be what its header says is refused before the image reader sees it: nothing on
// standard error (libpng writes its own text there), and no image made at the size the
// header claims.
TEST(Picture, metafiles_and_unknown_or_damaged_bytes_give_clear_errors) {
    QByteArray placeableWmf("\xD7\xCD\xC6\x9A", 4);
    placeableWmf += QByteArray(40, '\0');
    QByteArray emf("\x01\x00\x00\x00", 4);
    emf += QByteArray(36, '\0');
    emf += " EMF";
    emf += QByteArray(40, '\0');
    QByteArray damagedPng = encoded(sampleImage(), "PNG");
    // The 40 bytes hold the 8-byte signature, the 25-byte IHDR chunk and 7 bytes of the next
    // chunk, too few for its length and type.
    damagedPng.truncate(40);
    const QByteArray png = encoded(sampleImage(), "PNG");
    // The 4-byte length stands before the type, so this is where the chunk starts. Its data begins
    // 8 bytes on, and with the closing checksum the whole chunk takes 12 + idatLength bytes.
    const qsizetype idat = png.indexOf("IDAT") - 4;
    const quint32 idatLength = qFromBigEndian<quint32>(png.constData() + idat);
    QByteArray flipped = png;
    flipped[idat + 8 + 3] = char(flipped[idat + 8 + 3] ^ 0x55);  // checksum no longer matches
    // The 24 by 16 image's data under a header of 2,000 by 2,000 pixels.
    QByteArray ihdr = png.mid(16, 13);
    // Width and height are the first two fields of the IHDR body. pngChunk then computes a
    // matching checksum, so the header is well formed and only the amount of image data gives it
    // away.
    qToBigEndian<quint32>(2000, ihdr.data());
    qToBigEndian<quint32>(2000, ihdr.data() + 4);
    const QByteArray overstatedPng = png.left(8) + pngChunk("IHDR", ihdr) + png.mid(idat, 12 + idatLength) +
                                     pngChunk("IEND", {});
    // The two bitmap claims fall on either side of the pixel limit: 100,000 squared is 10 billion,
    // over 134 million, while 5,000 squared is 25 million and passes, so that one must fail for
    // lack of its 75,000,000 bytes of pixels.
    const struct {
        const char* name;
        QByteArray bytes;
        int code;
        const char* text;
    } cases[] = {
        {"placeable WMF of zeros", placeableWmf, kPictureDamaged,
         "The Windows metafile is damaged and cannot be read (the header gives no units per inch)."},
        {"standard WMF cut short", QByteArray("\x01\x00\x09\x00\x00\x03", 6), kPictureDamaged,
         "The Windows metafile is damaged and cannot be read (the header is cut short)."},
        {"EMF of zeros", emf, kPictureDamaged,
         "The enhanced Windows metafile is damaged and cannot be read (the header is cut short)."},
        {"text", QByteArray("just some text"), kPictureUnknownFormat, "Unknown picture format."},
        {"empty", QByteArray(), kPictureUnknownFormat, nullptr},
        {"cut PNG", damagedPng, kPictureDamaged, nullptr},
        {"PNG cut inside its image data", png.left(idat + 12), kPictureDamaged,
         "The PNG image is damaged and cannot be read (cut short)."},
        {"PNG with a damaged checksum", flipped, kPictureDamaged,
         "The PNG image is damaged and cannot be read (a checksum does not match)."},
        {"PNG claiming more pixels than its data holds", overstatedPng, kPictureDamaged,
         "The PNG image is damaged and cannot be read (its image data is cut short)."},
        {"bitmap claiming 100,000 by 100,000 pixels", bitmapClaiming(100000, 100000), kPictureTooLarge,
         "The bitmap is too large to be shown: 100000 x 100000 pixels, where at most 134 million pixels can be shown."},
        {"bitmap claiming 5,000 by 5,000 pixels in 12 bytes", bitmapClaiming(5000, 5000), kPictureDamaged,
         "The bitmap is damaged and cannot be read (its pixels are cut short)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<base::Result<Picture>> read;
        EXPECT_EQ(standardErrorOf([&] { read = Picture::FromData(c.bytes); }), QByteArray());
        const base::Result<Picture>& picture = *read;
        ASSERT_FALSE(picture.ok());
        EXPECT_EQ(picture.error().code, c.code);
        if (c.text) {
            EXPECT_EQ(picture.error().text, QString::fromLatin1(c.text));
        }
    }
}

TEST(Picture, every_prefix_of_every_format_loads_or_fails_cleanly) {
    for (const char* format : {"BMP", "PNG", "JPEG", "ICO"}) {
        SCOPED_TRACE(format);
        const QByteArray bytes = encoded(sampleImage(), format);
        // The JPEG decoder reports what it finds in cut data; that is expected here.
        std::optional<testsupport::ExpectQtWarning> jpegNoise;
        if (qstrcmp(format, "JPEG") == 0) jpegNoise.emplace(QStringLiteral("."));
        // Lengths 0, 7, 14 and so on are tried, starting with no data and stopping short of the
        // full size.
        for (qsizetype n = 0; n < bytes.size(); n += 7) {
            std::optional<base::Result<Picture>> picture;
            // Nothing on standard error, where libpng writes its own text (the JPEG decoder's
            // reports are Qt warnings, expected above, which the guard passes on there).
            const QByteArray said = standardErrorOf([&] { picture = Picture::FromData(bytes.left(n)); });
            if (!jpegNoise) {
                EXPECT_EQ(said, QByteArray()) << n;
            }
            // A cut picture may still load, but success must then come with a usable image.
            if (picture->ok()) {
                EXPECT_FALSE((*picture)->Image().isNull());
            }
        }
    }
}

// The class name follows a single byte holding its length, with no terminator: "TBitmap" gives 7,
// then seven letters. The optional payload length is four bytes, little-endian; the tests below
// include it for TBitmap and TJPEGImage and leave it out for TIcon and TMetafile.
QByteArray graphicData(const char* className, const QByteArray& payload, bool withLength) {
    QByteArray data;
    data += char(qstrlen(className));
    data += className;
    if (withLength) {
        char length[4];
        qToLittleEndian<quint32>(quint32(payload.size()), length);
        data += QByteArray(length, 4);
    }
    return data + payload;
}

TEST(Picture, streamed_picture_data_is_read_by_its_graphic_class) {
    const auto bitmap = Picture::FromGraphicData(graphicData("TBitmap", encoded(sampleImage(), "BMP"), true));
    ASSERT_TRUE(bitmap.ok());
    EXPECT_EQ(bitmap->Format(), PictureFormat::Bitmap);
    const auto jpeg = Picture::FromGraphicData(graphicData("TJPEGImage", encoded(sampleImage(), "JPEG"), true));
    ASSERT_TRUE(jpeg.ok());
    EXPECT_EQ(jpeg->Format(), PictureFormat::Jpeg);
    const auto icon = Picture::FromGraphicData(graphicData("TIcon", encoded(sampleImage(), "ICO"), false));
    ASSERT_TRUE(icon.ok());
    EXPECT_EQ(icon->Format(), PictureFormat::Icon);
    const auto meta = Picture::FromGraphicData(graphicData("TMetafile", QByteArray(60, '\0'), false));
    ASSERT_FALSE(meta.ok());
    EXPECT_EQ(meta.error().code, kPictureDamaged);
    // The first byte promises a class name of 16 characters, but only four follow.
    const auto cut = Picture::FromGraphicData(QByteArray("\x10TBit", 5));
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().code, kPictureDamaged);
    EXPECT_FALSE(Picture::FromGraphicData(QByteArray()).ok());
}

TEST(Picture, placeholder_is_a_framed_crossed_box) {
    const QImage p = Picture::Placeholder(20, 10);
    EXPECT_EQ(p.size(), QSize(20, 10));
    EXPECT_EQ(p.pixelColor(0, 5), QColor(0x80, 0x80, 0x80));
    // The diagonals of a 20 by 10 box cross near (10, 5), so (10, 2) lies off both and inside the
    // frame, where the background shows.
    EXPECT_EQ(p.pixelColor(10, 2), QColor(0xE0, 0xE0, 0xE0));
    // A size of zero or less must still give an image that can be drawn.
    EXPECT_FALSE(Picture::Placeholder(0, -3).isNull());
}

}  // namespace
}  // namespace paint
