#pragma once

#include "platform/base/result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <initializer_list>
#include <optional>
#include <vector>

namespace paint {

class Metafile;

/// The stored forms of a picture.
enum class PictureFormat { Bitmap, Jpeg, Png, Icon, Gif, Metafile, EnhancedMetafile };

/// Codes of the errors that loading a picture answers.
enum PictureError {
    kPictureUnknownFormat = 1,  ///< the bytes are none of the formats above
    kPictureDamaged = 2,        ///< a known format whose content cannot be decoded
    kPictureMetafile = 3,       ///< a metafile that cannot be drawn (no reader answers it now)
    kPictureOtherClass = 4,     ///< a picture of a form the graphic class asked for does not read
    kPictureTooLarge = 5,       ///< a picture whose decoded image would pass kMaxPictureImageBytes
};

/// The most memory one decoded picture may take (its image at 4 bytes a pixel): 512 MiB,
/// 134,217,728 pixels (a 12,000 x 9,000 photograph takes 432 MB). A picture whose header
/// gives a larger size is refused as too large before anything is decoded.
constexpr qint64 kMaxPictureImageBytes = qint64(512) * 1024 * 1024;

/// A decoded picture: the image and the bytes it came from (kept so that it can be stored
/// again unchanged). Pictures come from files and from templates, so every input is
/// untrusted: anything that cannot be decoded is an error with a clear text, never a crash.
class Picture {
public:
    /// Decodes BMP, JPEG, PNG, ICO or GIF bytes or a Windows metafile (placeable or
    /// standard WMF, or enhanced EMF), recognised by their content. A metafile's image is
    /// the metafile drawn at its own size on a transparent ground; Vector() keeps it for
    /// drawing at any size. A picture larger than kMaxPictureImageBytes allows is
    /// kPictureTooLarge, with its size in the text.
    static base::Result<Picture> FromData(const QByteArray& bytes);

    /// Decodes a picture in the form a picture property is streamed: a short string (one
    /// length byte, then the characters) naming the graphic class ("TBitmap", "TJPEGImage",
    /// "TIcon", "TMetafile", ...), then the graphic's data, which for bitmaps and JPEG
    /// images starts with its 32-bit little-endian length.
    static base::Result<Picture> FromGraphicData(const QByteArray& data);

    /// What a report draws in place of a picture it cannot show: a light grey box with a
    /// dark grey frame and a cross, of the given size in pixels.
    static QImage Placeholder(int width, int height);

    PictureFormat Format() const { return m_format; }
    const QImage& Image() const { return m_image; }
    const QByteArray& Data() const { return m_data; }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    /// The metafile of a metafile picture, to be drawn at the device's own resolution;
    /// null for other pictures.
    const Metafile* Vector() const { return m_metafile.get(); }

private:
    PictureFormat m_format = PictureFormat::Bitmap;
    QImage m_image;
    QByteArray m_data;
    std::shared_ptr<const Metafile> m_metafile;
};

/// The format of picture bytes by their signature; none when unknown.
std::optional<PictureFormat> DetectPictureFormat(const QByteArray& bytes);

/// A graphic class of the class library: the name a picture of the class is streamed under
/// and the stored forms it reads. A picture field names the class its pictures are read
/// with; bytes of another form are no picture of that class.
class GraphicClass {
public:
    GraphicClass(const char* className, std::initializer_list<PictureFormat> formats)
        : m_className(className), m_formats(formats) {}
    QString ClassName() const { return QString::fromLatin1(m_className); }
    bool Reads(PictureFormat format) const;
    /// A picture of this class from its stored bytes, or from its streamed form (the class
    /// name first, see Picture::FromGraphicData). Bytes that are no picture, a damaged one
    /// or a picture of another form are an error (kPictureOtherClass for the last).
    base::Result<Picture> Load(const QByteArray& bytes) const;

private:
    const char* m_className;
    std::vector<PictureFormat> m_formats;
};

/// "TBitmap": every raster form (graphic fields keep their pictures as image files: BMP,
/// PNG, JPEG, GIF or ICO).
const GraphicClass& BitmapGraphicClass();
/// "TMetafile": Windows metafiles, placeable or standard WMF and EMF.
const GraphicClass& MetafileGraphicClass();
/// "TIcon": icons.
const GraphicClass& IconGraphicClass();
/// "TGIFImage": GIF images.
const GraphicClass& GifGraphicClass();
/// "TJPEGImage": JPEG images.
const GraphicClass& JpegGraphicClass();

/// A picture drawn "transparently": one without an alpha channel takes the colour of its
/// bottom-left pixel as transparent, as bitmaps of small icons are drawn.
QImage TransparentPicture(const QImage& picture);
/// The picture stored in a graphic field's bytes, drawn transparently; null for no picture.
QImage TransparentPictureOf(const QByteArray& bytes);

}  // namespace paint
