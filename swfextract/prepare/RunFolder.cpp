/*
 * Wraps the run folder's C entry functions behind a class that owns the folder's descriptor. Each
 * entry's file name comes from the source path, id and kind, so store, take and remove for the
 * same three values reach the same file. store builds a header from the source identity and the
 * picture, then writes header and picture as one file through writeFileAtomically. take hands back
 * the whole entry buffer with the picture after kHeaderSize bytes, and space reports the file
 * system through fstatvfs on the same descriptor.
 */
#include "RunFolder.h"

#include "AtomicFile.h"
#include "RunEntry.h"
#include "ToolCall.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace swf {

namespace {

// Every kind other than Jpeg is coded as a PNG entry.
int kindCode(ImageKind kind) {
    return kind == ImageKind::Jpeg ? RUN_ENTRY_JPEG : RUN_ENTRY_PNG;
}

} // namespace

std::optional<RunFolder> RunFolder::open(const std::string& path) {
    FileDescriptor folder(run_folder_open(path.c_str()));
    // An invalid descriptor means run_folder_open refused the path, and no RunFolder is made.
    if (!folder.valid()) {
        return std::nullopt;
    }
    return RunFolder(std::move(folder));
}

std::optional<RunFolder> RunFolder::fromEnvironment() {
    const char* path = std::getenv(SWFEXTRACT_RUN_DIR_VARIABLE);
    // An unset variable gives nothing without trying to open anything.
    return path ? open(path) : std::nullopt;
}

std::string RunFolder::entryName(const std::string& source, uint16_t id, ImageKind kind) {
    char name[RUN_ENTRY_NAME_SIZE];
    // run_entry_name fills the fixed buffer of RUN_ENTRY_NAME_SIZE, which is then copied into the
    // returned string.
    run_entry_name(source.c_str(), id, kindCode(kind), name);
    return name;
}

std::vector<uint8_t> RunFolder::encodeHeader(const SourceIdentity& identity, uint16_t id,
                                             ImageKind kind, std::span<const uint8_t> picture) {
    std::vector<uint8_t> header(kHeaderSize);
    // The header is built from the identity, id, kind code and the picture's bytes and size, into
    // exactly kHeaderSize bytes.
    run_entry_header(&identity, id, kindCode(kind), picture.data(), picture.size(), header.data());
    return header;
}

void RunFolder::store(const std::string& source, const SourceIdentity& identity, uint16_t id,
                      ImageKind kind, std::span<const uint8_t> picture) const {
    const std::vector<uint8_t> header = encodeHeader(identity, id, kind, picture);
    // The header goes first and the picture after it, the layout that Picture::bytes relies on
    // when it skips kHeaderSize bytes.
    const std::span<const uint8_t> pieces[] = {header, picture};
    // Anything in an entry's place in this private folder is replaced.
    writeFileAtomically(folder_.get(), entryName(source, id, kind), pieces, 0600,
                        AtSpecialFile::Replace);
}

std::optional<RunFolder::Picture> RunFolder::take(const std::string& source, uint16_t id,
                                                  ImageKind kind) const {
    uint8_t* entry = nullptr;
    size_t size = 0;
    // On a non-zero return no entry pointer is adopted.
    if (run_entry_take(folder_.get(), source.c_str(), id, kindCode(kind), &entry, &size) != 0) {
        return std::nullopt;
    }
    // The buffer is released with std::free through FreeDeleter when the Picture goes.
    return Picture{std::unique_ptr<uint8_t[], FreeDeleter>(entry), size};
}

std::optional<FolderSpace> RunFolder::space() const {
    struct statvfs info {};
    // A fragment size of zero counts as unknown, which also keeps leavesEnoughFree from dividing
    // by a zero blockSize.
    if (::fstatvfs(folder_.get(), &info) != 0 || info.f_frsize == 0) {
        return std::nullopt;
    }
    // Sizes are block counts times the fragment size: 1000 blocks of 4096 bytes make 4096000.
    // f_bavail is used, so available is the room left for unprivileged users.
    return FolderSpace{uint64_t(info.f_blocks) * info.f_frsize,
                       uint64_t(info.f_bavail) * info.f_frsize, uint64_t(info.f_frsize)};
}

void RunFolder::remove(const std::string& source, uint16_t id, ImageKind kind) const {
    ::unlinkat(folder_.get(), entryName(source, id, kind).c_str(), 0);
}

} // namespace swf
