/*
 * Tests whether a folder can take files by making, writing and removing a probe file with a unique
 * name, and turns any errno into the system's text. It also sorts what stands at a chosen path
 * into the four ChosenFolder cases and gives the refusal texts a run shows for them.
 */
#include "FolderCheck.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pictavon {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A block's worth: enough for a full file system to refuse it.
constexpr size_t kProbeSize = 4096;

} // namespace

QString folderWriteProblem(const QString& folder) {
    std::string probe = QFile::encodeName(folder).toStdString();
    // A slash is appended when missing, so "/out" gives the probe pattern
    // "/out/.pictavon-check-XXXXXX".
    if (probe.empty() || probe.back() != '/') {
        probe += '/';
    }
    probe += ".pictavon-check-XXXXXX";
    // mkstemp makes a new file of its own (O_EXCL): never one planted there.
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        return systemReason(errno);
    }
    const std::string block(kProbeSize, '\0');
    int error = 0;
    errno = 0;
    // A whole block is written, not a byte, so that a full file system refuses it instead of
    // taking it in a partly used block.
    if (::write(fd, block.data(), block.size()) != ssize_t(block.size())) {
        // A short write that leaves errno at zero is counted as a full disk.
        error = errno != 0 ? errno : ENOSPC;
    }
    struct statvfs space {};
    // Root may still use the reserved blocks, so zero available blocks counts as full only for
    // other users. A failing fstatvfs adds no error.
    if (error == 0 && ::fstatvfs(fd, &space) == 0 && space.f_bavail == 0 && ::geteuid() != 0) {
        error = ENOSPC; // only the blocks kept for the system are left
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return error == 0 ? QString() : systemReason(error);
}

ChosenFolder chosenFolderState(const QString& folder) {
    // Blank text such as "   " is Empty before the file system is asked at all.
    if (folder.trimmed().isEmpty()) {
        return ChosenFolder::Empty;
    }
    const QFileInfo there(folder);
    if (there.isDir()) {
        return ChosenFolder::Folder;
    }
    // QFileInfo follows links, so a link to nothing does not exist and lands in Missing.
    return there.exists() ? ChosenFolder::NotAFolder : ChosenFolder::Missing;
}

QString noFolderChosenText() {
    return QStringLiteral("Please choose a folder for the images.");
}

QString notAFolderText(const QString& folder) {
    return QStringLiteral("%1 is a file, not a folder. Please select a folder.").arg(folder);
}

QString missingFolderText(const QString& folder) {
    return QStringLiteral("Folder does not exist. Please select another folder.\r\n\r\n") + folder;
}

} // namespace pictavon
