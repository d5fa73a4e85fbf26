#include "platform/paint/picture.h"

#include "platform/paint/metafile.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QScopeGuard>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace paint {

namespace {

bool startsWith(const QByteArray& bytes, std::initializer_list<unsigned char> sig, qsizetype offset = 0) {
    if (bytes.size() < offset + qsizetype(sig.size())) return false;
    qsizetype i = offset;
    for (unsigned char c : sig)
        if (static_cast<unsigned char>(bytes.at(i++)) != c) return false;
    return true;
}

const char* qtFormatOf(PictureFormat format) {
    switch (format) {
    case PictureFormat::Bitmap: return "BMP";
    case PictureFormat::Jpeg: return "JPEG";
    case PictureFormat::Png: return "PNG";
    case PictureFormat::Icon: return "ICO";
    case PictureFormat::Gif: return "GIF";
    case PictureFormat::Metafile:
    case PictureFormat::EnhancedMetafile: break;
    }
    return nullptr;
}

const char* nameOf(PictureFormat format) {
    switch (format) {
    case PictureFormat::Bitmap: return "bitmap";
    case PictureFormat::Jpeg: return "JPEG image";
    case PictureFormat::Png: return "PNG image";
    case PictureFormat::Icon: return "icon";
    case PictureFormat::Gif: return "GIF image";
    case PictureFormat::Metafile: return "Windows metafile";
    case PictureFormat::EnhancedMetafile: return "enhanced Windows metafile";
    }
    return "picture";
}

/// The bytes the image data of a PNG image's header (IHDR's 13 bytes) decompresses to at
/// least: for each row of each pass, a filter byte and the row's pixels.
quint64 pngImageBytes(const unsigned char* ihdr) {
    const quint64 width = qFromBigEndian<quint32>(ihdr), height = qFromBigEndian<quint32>(ihdr + 4);
    const int depth = ihdr[8], colourType = ihdr[9], interlace = ihdr[12];
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const auto passBytes = [&](quint64 w, quint64 h) { return w == 0 || h == 0 ? 0 : h * (1 + (w * depth * channels + 7) / 8); };
    if (interlace != 1) return passBytes(width, height);
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    quint64 total = 0;
    for (const auto& p : passes) {
        const quint64 w = width > quint64(p[0]) ? (width - p[0] + p[2] - 1) / p[2] : 0;
        const quint64 h = height > quint64(p[1]) ? (height - p[1] + p[3] - 1) / p[3] : 0;
        total += passBytes(w, h);
    }
    return total;
}

/// The size a bitmap's header (BITMAPINFOHEADER or later) declares; invalid when it has none.
QSize bitmapSize(const QByteArray& bytes) {
    if (bytes.size() < 26 || qFromLittleEndian<quint32>(bytes.constData() + 14) < 40) return {};
    const qint32 width = qFromLittleEndian<qint32>(bytes.constData() + 18);
    const qint32 height = qFromLittleEndian<qint32>(bytes.constData() + 22);
    if (width <= 0 || height == std::numeric_limits<qint32>::min()) return {};
    return QSize(width, std::abs(height));
}

/// A bitmap's problem found before Qt's reader sees it: an uncompressed bitmap whose pixels
/// cannot all be in the file (the reader would make the image at its declared size first).
/// Empty when nothing is wrong or the bitmap is compressed.
QString bitmapProblem(const QByteArray& bytes) {
    if (bytes.size() < 54) return QStringLiteral("cut short");
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const quint32 offset = qFromLittleEndian<quint32>(d + 10), header = qFromLittleEndian<quint32>(d + 14);
    if (header < 40) return {};  // the old OS/2 header: left to the reader
    const qint64 width = qFromLittleEndian<qint32>(d + 18), height = std::abs(qint64(qFromLittleEndian<qint32>(d + 22)));
    const int bits = qFromLittleEndian<quint16>(d + 28);
    const quint32 compression = qFromLittleEndian<quint32>(d + 30);
    if (compression != 0 && compression != 3) return {};  // run-length and other encodings
    const qint64 stride = (width * bits + 31) / 32 * 4;
    if (width > 0 && stride > 0 && qint64(offset) + stride * height > bytes.size())
        return QStringLiteral("its pixels are cut short");
    return {};
}

/// What is wrong with the chunks of a PNG image, checked before Qt's reader (libpng) sees
/// it: libpng writes its own text on standard error for a file that is cut short or damaged.
/// Chunks (after the 8-byte signature): a 4-byte big-endian length, a 4-byte type, the data
/// and a CRC-32 of type and data; IHDR first, IEND last, the image in the IDAT chunks as one
/// zlib stream. A checksum is checked for the critical chunks (a type beginning with a
/// capital), as libpng does; with `inflateImageData` the zlib stream is inflated to its end
/// without keeping its bytes (after the image's size was found acceptable), and must give at
/// least the bytes the header's size needs (each row's filter byte and pixels, per pass of
/// an interlaced image), so an image is never made at a size its data cannot fill. Empty
/// when nothing is wrong.
QString pngProblem(const QByteArray& bytes, bool inflateImageData) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qint64 size = bytes.size();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return QStringLiteral("no memory to check it");
    const auto done = qScopeGuard([&] { inflateEnd(&z); });
    bool first = true;
    quint64 needed = 0;
    bool streamEnded = false;
    bool anyImageData = false;
    unsigned char sink[16384];
    for (qint64 at = 8;;) {
        if (size - at < 12) return QStringLiteral("cut short");
        const quint32 length = qFromBigEndian<quint32>(data + at);
        const unsigned char* type = data + at + 4;
        if (length > 0x7FFFFFFFu || size - at - 12 < qint64(length)) return QStringLiteral("cut short");
        const unsigned char* body = type + 4;
        const bool critical = type[0] >= 'A' && type[0] <= 'Z';
        if (critical && qFromBigEndian<quint32>(body + length) != quint32(crc32(crc32(0, type, 4), body, length)))
            return QStringLiteral("a checksum does not match");
        const QByteArray name(reinterpret_cast<const char*>(type), 4);
        if (first && (name != "IHDR" || length < 13)) return QStringLiteral("it does not begin with its header");
        if (first) needed = pngImageBytes(body);
        first = false;
        if (name == "IDAT") anyImageData = true;
        if (name == "IDAT" && inflateImageData && !streamEnded) {
            z.next_in = const_cast<unsigned char*>(body);
            z.avail_in = length;
            while (z.avail_in > 0 && !streamEnded) {
                z.next_out = sink;
                z.avail_out = sizeof sink;
                const int result = inflate(&z, Z_NO_FLUSH);
                if (result == Z_STREAM_END) streamEnded = true;
                else if (result != Z_OK && result != Z_BUF_ERROR) return QStringLiteral("its image data is damaged");
                else if (result == Z_BUF_ERROR && z.avail_out == sizeof sink) break;
            }
        }
        if (name == "IEND") {
            if (!anyImageData || (inflateImageData && (!streamEnded || z.total_out < needed)))
                return QStringLiteral("its image data is cut short");
            return {};
        }
        at += 12 + qint64(length);
    }
}

}  // namespace

std::optional<PictureFormat> DetectPictureFormat(const QByteArray& b) {
    if (startsWith(b, {'B', 'M'})) return PictureFormat::Bitmap;
    if (startsWith(b, {0xFF, 0xD8, 0xFF})) return PictureFormat::Jpeg;
    if (startsWith(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return PictureFormat::Png;
    if (startsWith(b, {'G', 'I', 'F', '8'})) return PictureFormat::Gif;
    if (startsWith(b, {0x00, 0x00, 0x01, 0x00})) return PictureFormat::Icon;
    if (startsWith(b, {0xD7, 0xCD, 0xC6, 0x9A})) return PictureFormat::Metafile;  // placeable
    if (startsWith(b, {0x01, 0x00, 0x09, 0x00}) || startsWith(b, {0x02, 0x00, 0x09, 0x00}))
        return PictureFormat::Metafile;
    if (startsWith(b, {0x01, 0x00, 0x00, 0x00}) && startsWith(b, {' ', 'E', 'M', 'F'}, 40))
        return PictureFormat::EnhancedMetafile;
    return std::nullopt;
}

base::Result<Picture> Picture::FromData(const QByteArray& bytes) {
    const std::optional<PictureFormat> format = DetectPictureFormat(bytes);
    if (!format) return base::MakeError(kPictureUnknownFormat, QStringLiteral("Unknown picture format."));
    if (*format == PictureFormat::Metafile || *format == PictureFormat::EnhancedMetafile) {
        base::Result<Metafile> metafile = Metafile::Read(bytes);
        if (!metafile) return metafile.error();
        Picture p;
        p.m_format = *format;
        p.m_metafile = std::make_shared<const Metafile>(std::move(metafile).value());
        p.m_image = p.m_metafile->Render(p.m_metafile->Size(), Qt::transparent);
        p.m_data = bytes;
        return p;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const auto pngDamaged = [&](bool inflateImageData) -> std::optional<base::Error> {
        if (*format != PictureFormat::Png) return std::nullopt;
        const QString problem = pngProblem(bytes, inflateImageData);
        if (problem.isEmpty()) return std::nullopt;
        return base::MakeError(kPictureDamaged, QStringLiteral("The PNG image is damaged and cannot be read (%1).").arg(problem));
    };
    if (auto damaged = pngDamaged(false)) return *damaged;
    QImageReader reader(&buffer, qtFormatOf(*format));
    // The reader's own allocation limit (far below a large photograph) gives way to ours,
    // checked on the size the header declares before anything is decoded.
    QSize declared = reader.size();
    if (!declared.isValid() && *format == PictureFormat::Bitmap) declared = bitmapSize(bytes);  // a header it refuses
    if (declared.isValid()) {
        if (qint64(declared.width()) * declared.height() * 4 > kMaxPictureImageBytes)
            return base::MakeError(kPictureTooLarge,
                                   QStringLiteral("The %1 is too large to be shown: %2 x %3 pixels, where at most "
                                                  "%4 million pixels can be shown.")
                                       .arg(QLatin1String(nameOf(*format)))
                                       .arg(declared.width())
                                       .arg(declared.height())
                                       .arg(kMaxPictureImageBytes / 4 / 1000000));
    }
    if (auto damaged = pngDamaged(true)) return *damaged;
    if (*format == PictureFormat::Bitmap) {
        if (const QString problem = bitmapProblem(bytes); !problem.isEmpty())
            return base::MakeError(kPictureDamaged, QStringLiteral("The bitmap is damaged and cannot be read (%1).").arg(problem));
    }
    reader.setAllocationLimit(int(kMaxPictureImageBytes / (1024 * 1024)) + 1);
    QImage image = reader.read();
    if (image.isNull())
        return base::MakeError(kPictureDamaged, QStringLiteral("The %1 is damaged and cannot be read (%2).")
                                                    .arg(QLatin1String(nameOf(*format)), reader.errorString()));
    Picture p;
    p.m_format = *format;
    p.m_image = std::move(image);
    p.m_data = bytes;
    return p;
}

base::Result<Picture> Picture::FromGraphicData(const QByteArray& data) {
    if (data.isEmpty()) return base::MakeError(kPictureUnknownFormat, QStringLiteral("Unknown picture format."));
    const int nameLength = static_cast<unsigned char>(data.at(0));
    if (data.size() < 1 + nameLength)
        return base::MakeError(kPictureDamaged, QStringLiteral("The picture data is cut short."));
    const QString className = QString::fromLatin1(data.mid(1, nameLength));
    QByteArray rest = data.mid(1 + nameLength);
    // Bitmaps and JPEG images write their length first (metafiles may too).
    if (rest.size() >= 4) {
        const quint32 length = qFromLittleEndian<quint32>(rest.constData());
        if (length == quint32(rest.size() - 4)) rest = rest.mid(4);
    }
    if (className.compare(QLatin1String("TMetafile"), Qt::CaseInsensitive) == 0) {
        const std::optional<PictureFormat> format = DetectPictureFormat(rest);
        if (format != PictureFormat::Metafile && format != PictureFormat::EnhancedMetafile)
            return base::MakeError(kPictureDamaged, QStringLiteral("The Windows metafile is damaged and cannot be read."));
    }
    return FromData(rest);
}

QImage Picture::Placeholder(int width, int height) {
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    image.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter p(&image);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(0, 0, image.width() - 1, image.height() - 1);
    p.drawLine(0, 0, image.width() - 1, image.height() - 1);
    p.drawLine(0, image.height() - 1, image.width() - 1, 0);
    return image;
}

bool GraphicClass::Reads(PictureFormat format) const {
    return std::find(m_formats.begin(), m_formats.end(), format) != m_formats.end();
}

base::Result<Picture> GraphicClass::Load(const QByteArray& bytes) const {
    base::Result<Picture> picture = DetectPictureFormat(bytes) ? Picture::FromData(bytes) : Picture::FromGraphicData(bytes);
    if (!picture) return picture;
    if (!Reads(picture->Format()))
        return base::MakeError(kPictureOtherClass, QStringLiteral("The %1 is no picture of the class %2.")
                                                       .arg(QLatin1String(nameOf(picture->Format())), ClassName()));
    return picture;
}

const GraphicClass& BitmapGraphicClass() {
    static const GraphicClass c("TBitmap", {PictureFormat::Bitmap, PictureFormat::Png, PictureFormat::Jpeg,
                                            PictureFormat::Gif, PictureFormat::Icon});
    return c;
}

const GraphicClass& MetafileGraphicClass() {
    static const GraphicClass c("TMetafile", {PictureFormat::Metafile, PictureFormat::EnhancedMetafile});
    return c;
}

const GraphicClass& IconGraphicClass() {
    static const GraphicClass c("TIcon", {PictureFormat::Icon});
    return c;
}

const GraphicClass& GifGraphicClass() {
    static const GraphicClass c("TGIFImage", {PictureFormat::Gif});
    return c;
}

const GraphicClass& JpegGraphicClass() {
    static const GraphicClass c("TJPEGImage", {PictureFormat::Jpeg});
    return c;
}

QImage TransparentPicture(const QImage& picture) {
    if (picture.isNull() || picture.hasAlphaChannel()) return picture;
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = result.pixel(0, result.height() - 1);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return result;
}

QImage TransparentPictureOf(const QByteArray& bytes) { return TransparentPicture(QImage::fromData(bytes)); }

}  // namespace paint
