// Writes the installed icon files from the program's own icon drawing:
// FOLDER/hicolor/SIZExSIZE/apps/pictavon.png for each size, and
// FOLDER/hicolor/scalable/apps/pictavon.svg. Usage: make_icons FOLDER
#include "ProgramIcon.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <cstdio>

namespace {

// QSaveFile writes to a temporary file and only replaces the file at path on commit(), so a failed
// open or a short write returns false before commit and leaves no half-written icon behind.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int main(int argc, char* argv[]) {
    // Painting into images needs the GUI module, but no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is built before the argument count is checked because QGuiApplication takes
    // its own options out of argc and argv, so only FOLDER is left to count.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons FOLDER\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor/");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = root + QStringLiteral("%1x%1/apps").arg(size);
        // Each PNG is first encoded into this in-memory array, so the file is written only once
        // encoding has succeeded.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The chain stops at the first failure and exits with status 1, which leaves the sizes
        // already written in place; a usage error exits with 2 instead.
        if (!QDir().mkpath(folder) || !pictavon::programIconImage(size).save(&buffer, "PNG") ||
            !writeWhole(folder + QStringLiteral("/pictavon.png"), png)) {
            std::fprintf(stderr, "make_icons: cannot write the %dx%d icon\n", size, size);
            return 1;
        }
    }
    const QString scalable = root + QStringLiteral("scalable/apps");
    if (!QDir().mkpath(scalable) ||
        !writeWhole(scalable + QStringLiteral("/pictavon.svg"), pictavon::programIconSvg())) {
        std::fprintf(stderr, "make_icons: cannot write the scalable icon\n");
        return 1;
    }
    return 0;
}
