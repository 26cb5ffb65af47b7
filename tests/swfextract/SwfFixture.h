#pragma once

#include "SwfWriter.h"
#include "ToolRunner.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pictavon::test {

using swfwriter::Bytes;

inline QByteArray bytes(const Bytes& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

inline QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A temporary folder for the SWF files a test builds and the images it extracts.
class SwfFixture : public testing::Test {
protected:
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    QString writeSwf(const QString& name, const Bytes& swf) const {
        swfwriter::writeFile(path(name).toStdString(), swf);
        return path(name);
    }

    // Files in the test folder other than the SWF inputs.
    QStringList leftovers() const {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeIf([](const QString& n) { return n.endsWith(".swf"); });
        return names;
    }
};

// Straight RGBA pixels of a decoded image, for exact comparisons.
inline QImage rgba(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGBA8888);
}

inline QImage toImage(const swfwriter::Picture& picture) {
    QImage image(int(picture.width), int(picture.height), QImage::Format_RGBA8888);
    for (uint32_t y = 0; y < picture.height; ++y) {
        memcpy(image.scanLine(int(y)), picture.at(0, y), size_t(picture.width) * 4);
    }
    return image;
}

inline QImage decode(const QByteArray& data) {
    return QImage::fromData(data);
}

} // namespace pictavon::test
