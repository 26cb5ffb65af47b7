/*
 * Reads a .cur or .ico file into a QCursor. The header is checked by hand, Qt's "ico" image reader
 * decodes the picture, and for a cursor the hotspot comes from the first directory entry.
 */
#include "CursorFile.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace pictavon {

std::optional<QCursor> loadCursorFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // ICONDIR (reserved, type, count) and the first 16-byte ICONDIRENTRY.
    const QByteArray head = file.read(6 + 16);
    if (head.size() < 22) {
        return std::nullopt;
    }
    // Little-endian 16-bit value starting at byte at.
    const auto u16 = [&](int at) { return int(uchar(head[at]) | uchar(head[at + 1]) << 8); };
    const int type = u16(2);
    if (u16(0) != 0 || (type != 1 && type != 2) || u16(4) < 1) {
        return std::nullopt;
    }
    // The reader needs the file from its start.
    file.seek(0);
    QImageReader reader(&file, "ico");
    const QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    // An icon has no hotspot, so QCursor's default, the centre, is used.
    if (type == 1) {
        return QCursor(QPixmap::fromImage(image));
    }
    // In a cursor's directory entry, the fields at offsets 4 and 6 hold the hotspot's x and y.
    return QCursor(QPixmap::fromImage(image), u16(6 + 4), u16(6 + 6));
}

} // namespace pictavon
