#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QTextFormat>

class QTextDocument;
class QTextImageFormat;

namespace richtext {

/// The kinds of picture data RTF carries (\pngblip, \jpegblip, \wmetafile, \emfblip).
enum class PictureKind { Png = 1, Jpeg, Wmf, Emf };

/// Properties of a QTextImageFormat that the reader sets and the writer writes back.
inline constexpr int kPictureDataProperty = QTextFormat::UserProperty + 10;   ///< QByteArray: the picture's bytes
inline constexpr int kPictureKindProperty = QTextFormat::UserProperty + 11;   ///< int: PictureKind
inline constexpr int kPictureSourceSizeProperty = QTextFormat::UserProperty + 12;  ///< QSize: \picw, \pich
inline constexpr int kPictureMapModeProperty = QTextFormat::UserProperty + 13;  ///< int: the N of \wmetafileN
/// QByteArray: the RTF of the embedded object the picture is the shown result of, up to its
/// \result group (the object's class, size and data), written back around the picture.
inline constexpr int kObjectRtfProperty = QTextFormat::UserProperty + 14;

/// What a metafile shows in a document: the picture played by the drawing layer's metafile
/// reader, or a placeholder of the picture's size (a grey frame with a cross) when the data
/// cannot be read. `size` is the picture's size in pixels at 96 dpi (the metafile's own size
/// when empty).
QImage MetafileImage(PictureKind kind, const QByteArray& data, QSize size);

/// The image a picture shows: PNG and JPEG decoded (a placeholder when the data is
/// damaged), metafiles through MetafileImage.
QImage PictureImage(PictureKind kind, const QByteArray& data, QSize size);

/// Inserts into `doc` (at `cursor`'s position through the format) the picture as an image
/// resource of its own, named "rtfpict:N", and answers the image format to insert: its
/// size in layout units, the bytes and kind kept for writing back.
QTextImageFormat AddPicture(QTextDocument& doc, PictureKind kind, const QByteArray& data, QSizeF sizeUnits,
                            QSize sourceSize, int mapMode);

}  // namespace richtext
