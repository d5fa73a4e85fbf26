/*
 * Converts between the stored bytes and a QImage, taking empty or unreadable bytes as a null image
 * and a null image as empty bytes.
 */
#include "platform/db/gui/picture.h"

#include <QBuffer>

namespace db::gui {

QImage PictureFromBytes(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QImage image;
    if (!image.loadFromData(bytes)) return {};
    return image;
}

QByteArray PictureToBytes(const QImage& picture) {
    if (picture.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

}  // namespace db::gui
