/*
 * Turns picture bytes into an image and registers it with a document under a unique name.
 * AddPicture gets the image through PictureImage, which sends metafiles to MetafileImage, and data
 * that cannot be read ends as a placeholder. The answered format carries the original bytes too,
 * since the resource holds only pixels.
 */
#include "platform/richtext/picture.h"

#include "platform/paint/metafile.h"

#include <QPainter>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>

namespace richtext {

namespace {

/// Pictures are shown at most this many pixels wide or high; larger sizes are drawn scaled.
constexpr int kMaxPlaceholderSide = 2000;

QImage placeholder(QSize size) {
    // Each side is limited on its own: 5000 x 100 becomes 2000 x 100, and an empty size becomes 8
    // x 8.
    const QSize side(std::clamp(size.width(), 8, kMaxPlaceholderSide), std::clamp(size.height(), 8, kMaxPlaceholderSide));
    QImage image(side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::gray, 1));
    // A one-pixel outline reaches one pixel past the rectangle's size, so the size is cut by one
    // to keep the right and bottom edges inside the image.
    painter.drawRect(QRect(QPoint(0, 0), side - QSize(1, 1)));
    painter.drawLine(0, 0, side.width() - 1, side.height() - 1);
    painter.drawLine(0, side.height() - 1, side.width() - 1, 0);
    return image;
}

}  // namespace

QImage MetafileImage(PictureKind, const QByteArray& data, QSize size) {
    const auto metafile = paint::Metafile::Read(data);
    if (!metafile) return placeholder(size);
    // One missing side is enough to drop both in favour of the metafile's own size.
    if (size.width() <= 0 || size.height() <= 0) size = metafile->Size();
    const QSize side(std::clamp(size.width(), 1, kMaxPlaceholderSide), std::clamp(size.height(), 1, kMaxPlaceholderSide));
    return metafile->Render(side, Qt::white);
}

QImage PictureImage(PictureKind kind, const QByteArray& data, QSize size) {
    if (kind == PictureKind::Wmf || kind == PictureKind::Emf) return MetafileImage(kind, data, size);
    QImage image = QImage::fromData(data, kind == PictureKind::Png ? "PNG" : "JPEG");
    return image.isNull() ? placeholder(size) : image;
}

QTextImageFormat AddPicture(QTextDocument& doc, PictureKind kind, const QByteArray& data, QSizeF sizeUnits,
                            QSize sourceSize, int mapMode) {
    // A name no other resource of the document has: the next number is kept with the document.
    static const char kNext[] = "richtextNextPicture";
    // An absent property reads as 0, so numbering starts at 1. The loop still probes for taken
    // names: if rtfpict:1 exists, 2 is used and 3 is stored.
    int n = std::max(1, doc.property(kNext).toInt());
    QUrl name;
    do {
        name = QUrl(QStringLiteral("rtfpict:%1").arg(n++));
    } while (doc.resource(QTextDocument::ImageResource, name).isValid());
    doc.setProperty(kNext, n);
    const QImage image = PictureImage(kind, data, sizeUnits.toSize());
    // This has to follow the decoding, as the image supplies the size when either side is missing.
    if (sizeUnits.width() <= 0 || sizeUnits.height() <= 0) sizeUnits = image.size();
    doc.addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    format.setWidth(sizeUnits.width());
    format.setHeight(sizeUnits.height());
    format.setProperty(kPictureDataProperty, data);
    format.setProperty(kPictureKindProperty, static_cast<int>(kind));
    if (sourceSize.isValid()) format.setProperty(kPictureSourceSizeProperty, sourceSize);
    if (kind == PictureKind::Wmf) format.setProperty(kPictureMapModeProperty, mapMode);
    return format;
}

}  // namespace richtext
