// The cache folder of a test's own, and what the cache tests need around it.
#pragma once

#include "ImageCache.h"
#include "SwfFixture.h"

#include <QDir>
#include <QFile>
#include <optional>

namespace pictavon::test {

using namespace swfwriter;

class CacheTest : public SwfFixture {
protected:
    QString cacheHome() const { return path("cache-home"); }
    QStringList env() const { return {"XDG_CACHE_HOME=" + cacheHome()}; }
    QString cacheFolder() const { return cacheHome() + "/pictavon-swfextract"; }

    QStringList entries() const { return QDir(cacheFolder()).entryList({"*.entry"}, QDir::Files); }
    QStringList madeAhead() const { return QDir(cacheFolder()).entryList({"*.out"}, QDir::Files); }

    // Returns once the background maker a listing of `swf` started has ended.
    void waitForMakers(const QString& swf) const {
        const QByteArray saved = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome()));
        swf::cache::waitForMakers(QFile::encodeName(swf).toStdString());
        qputenv("XDG_CACHE_HOME", saved);
    }

    // The cache entry for `swf` as it is now.
    std::optional<swf::cache::Entry> entryFor(const QString& swf) const {
        const QByteArray saved = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome()));
        std::optional<swf::cache::Entry> entry =
            swf::cache::Entry::open(QFile::encodeName(swf).toStdString());
        qputenv("XDG_CACHE_HOME", saved);
        return entry;
    }

    // The picture in a made picture's file, without the key and trailer after it.
    QByteArray pictureIn(const QString& name) const {
        const QByteArray file = readAll(cacheFolder() + "/" + name);
        if (file.size() < 32) {
            return {};
        }
        qint64 length = 0;
        for (int i = 7; i >= 0; --i) {
            length = length << 8 | quint8(file[file.size() - 32 + i]);
        }
        return file.left(length);
    }

    // Lists `swf`, lets the maker finish and drops what it made: the cache then
    // holds the entry alone.
    void listWithoutPicturesMadeAhead(const QString& swf) const {
        ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
        waitForMakers(swf);
        for (const QString& name : madeAhead()) {
            QFile::remove(cacheFolder() + "/" + name);
        }
    }

    // A file with a JPEG, a lossless picture and a PNG, made from `seed`.
    Bytes makeSwf(uint32_t seed, Compression compression) const {
        SwfBuilder b;
        const SplitJpeg split = splitJpeg(encodeJpeg(gradientPicture(16, 12, seed)));
        b.tag(8, split.tables).tag(6, defineBits(1, split.image));
        b.tag(20, defineBitsLossless(2, 5, gradientPicture(9, 7, seed + 1)));
        b.tag(21, defineBitsJpeg2(3, encodePng(gradientPicture(5, 5, seed + 2), false)));
        return b.end().build(compression);
    }

    QByteArray extract(const QString& swf, const char* kind, int id) {
        const QString out = path(QString("out_%1").arg(id));
        const ToolRun run = runSwfExtract({kind, QString::number(id), swf, "-o", out}, env());
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QByteArray bytes = readAll(out);
        QFile::remove(out);
        return bytes;
    }
};

} // namespace pictavon::test
