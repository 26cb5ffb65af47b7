/*
 * Builds a small zlib SWF holding one JPEG picture, then runs the tool's listing once with a
 * private run folder named in its environment. It keeps the bytes of every file the listing left
 * there, keyed by path, and prepares an extraction command for picture 1 with the same
 * environment. Callers call restore, run command(), then ask answeredFromEntry: restore writes
 * back only the kept files that are missing, and answeredFromEntry reports true once any of them
 * is gone.
 */
#include "PictureCall.h"

#include "SwfWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

// Prints the reason and exits with status 1, since the benchmark cannot go on without a working
// setup.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "picture call: %s\n", what);
    std::exit(1);
}

} // namespace

PictureCall::PictureCall(const QString& tool) {
    using namespace swfwriter;
    const QString file = scratch_.filePath("one-picture.swf");
    const Bytes jpeg = encodeJpeg(gradientPicture(800, 600, 1), 92);
    SwfBuilder builder;
    // Id 1 here is the "1" the extraction command asks for below.
    builder.tag(21, defineBitsJpeg2(1, jpeg)).end();
    writeFile(file.toStdString(), builder.build(Compression::Zlib));
    // The run folder must exist before its path goes into the environment the listing and the
    // extraction share.
    if (!folder_.create()) {
        fail("no run folder");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(pictavon::PrivateRunFolder::environmentName(), folder_.path());

    pictavon::ToolCommand listing = pictavon::ListingCommand(tool, file);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(listing.program, listing.arguments);
    // Waits with no time limit; a process that does not finish or exits nonzero ends the
    // benchmark.
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        fail("the listing failed");
    }
    const QDir folder(folder_.path());
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile entry(folder.filePath(name));
        if (entry.open(QIODevice::ReadOnly)) {
            // The key is the full path the QFile was opened with, so restore can open it directly.
            entries_.insert(entry.fileName(), entry.readAll());
        }
    }
    if (entries_.isEmpty()) {
        fail("the listing left no entry");
    }
    command_ = pictavon::ExtractionCommand(tool, pictavon::ImageKind::Jpeg, QStringLiteral("1"),
                                           file, scratch_.filePath("picture.jpg"));
    command_.environment = environment;
}

void PictureCall::restore() const {
    for (auto entry = entries_.cbegin(); entry != entries_.cend(); ++entry) {
        QFile file(entry.key());
        // Entries still present are left untouched; a missing one that cannot be opened, or is
        // written short, ends the benchmark.
        if (!file.exists() &&
            (!file.open(QIODevice::WriteOnly) || file.write(entry.value()) != entry->size())) {
            fail("an entry could not be put back");
        }
        // Owner read and write is set on every entry, whether or not it was rewritten.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

bool PictureCall::answeredFromEntry() const {
    for (auto entry = entries_.cbegin(); entry != entries_.cend(); ++entry) {
        // One missing entry is enough to count the call as answered from it.
        if (!QFile::exists(entry.key())) {
            return true;
        }
    }
    return false;
}

} // namespace bench
