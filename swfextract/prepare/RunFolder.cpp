#include "RunFolder.h"

#include "AtomicFile.h"
#include "LittleEndian.h"
#include "SwfError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

namespace swf {

namespace {

constexpr char kMagic[8] = {'P', 'V', 'R', 'U', 'N', '0', '0', '1'};

// Largest entry ever read back: a picture of the largest bitmap, encoded
// without any gain, is well below it.
constexpr uint64_t kMaxEntry = uint64_t(2) << 30;

uint8_t kindByte(ImageKind kind) {
    return kind == ImageKind::Jpeg ? 1 : 2;
}

uint32_t entryChecksum(std::span<const uint8_t> header, std::span<const uint8_t> picture) {
    uint32_t crc = libdeflate_crc32(0, header.data(), 80);
    return libdeflate_crc32(crc, picture.data(), picture.size());
}

// FNV-1a: spreads paths over entry names; which file an entry belongs to is
// told by the identity inside it, not by its name.
uint64_t nameHash(const std::string& text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const unsigned char c : text) {
        h = (h ^ c) * 0x100000001b3ull;
    }
    return h;
}

} // namespace

std::optional<RunFolder> RunFolder::open(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
        return std::nullopt;
    }
    return RunFolder(std::move(folder));
}

std::optional<RunFolder> RunFolder::fromEnvironment() {
    const char* path = std::getenv(kRunFolderVariable);
    return path ? open(path) : std::nullopt;
}

std::string RunFolder::entryName(const std::string& source, uint16_t id, ImageKind kind) {
    char name[64];
    std::snprintf(name, sizeof name, "%016llx-%u.%s",
                  static_cast<unsigned long long>(nameHash(source)), unsigned(id),
                  kind == ImageKind::Jpeg ? "jpg" : "png");
    return name;
}

std::vector<uint8_t> RunFolder::encodeHeader(const SourceIdentity& identity, uint16_t id,
                                             ImageKind kind, std::span<const uint8_t> picture) {
    std::vector<uint8_t> header(kHeaderSize, 0);
    uint8_t* p = header.data();
    std::memcpy(p, kMagic, sizeof kMagic);
    putLe(p + 8, identity.device, 8);
    putLe(p + 16, identity.inode, 8);
    putLe(p + 24, identity.size, 8);
    putLe(p + 32, uint64_t(identity.modifiedSeconds), 8);
    putLe(p + 40, identity.modifiedNanoseconds, 4);
    putLe(p + 44, identity.changedNanoseconds, 4);
    putLe(p + 48, uint64_t(identity.changedSeconds), 8);
    putLe(p + 56, identity.headChecksum, 4);
    putLe(p + 60, identity.tailChecksum, 4);
    putLe(p + 64, id, 2);
    p[66] = kindByte(kind);
    putLe(p + 72, picture.size(), 8);
    putLe(p + 80, entryChecksum(header, picture), 4);
    return header;
}

void RunFolder::store(const std::string& source, const SourceIdentity& identity, uint16_t id,
                      ImageKind kind, std::span<const uint8_t> picture) const {
    const std::vector<uint8_t> header = encodeHeader(identity, id, kind, picture);
    const std::span<const uint8_t> pieces[] = {header, picture};
    writeFileAtomically(folder_.get(), entryName(source, id, kind), pieces, 0600);
}

std::optional<RunFolder::Picture> RunFolder::take(const std::string& source, uint16_t id,
                                                  ImageKind kind) const {
    // Never a link, and never blocking on a FIFO or device put in its place.
    const std::string name = entryName(source, id, kind);
    FileDescriptor entry(
        ::openat(folder_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!entry.valid() || ::fstat(entry.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        uint64_t(st.st_size) < kHeaderSize || uint64_t(st.st_size) > kMaxEntry) {
        return std::nullopt;
    }
    // Read straight into memory that is not cleared first: every byte is read.
    Picture taken{std::unique_ptr<uint8_t[]>(new uint8_t[size_t(st.st_size)]), size_t(st.st_size)};
    uint8_t probe = 0;
    if (!readAt(entry.get(), taken.entry.get(), taken.entrySize, 0) ||
        ::pread(entry.get(), &probe, 1, off_t(taken.entrySize)) != 0) {
        return std::nullopt; // shorter or longer than it was a moment ago
    }
    const uint8_t* p = taken.entry.get();
    const std::span<const uint8_t> picture = taken.bytes();
    if (std::memcmp(p, kMagic, sizeof kMagic) != 0 || getLe(p + 72, 8) != picture.size() ||
        getLe(p + 80, 4) != entryChecksum({p, kHeaderSize}, picture) || getLe(p + 64, 2) != id ||
        p[66] != kindByte(kind)) {
        return std::nullopt;
    }
    // The path must still name the very file the picture was made from.
    FileDescriptor current(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const std::optional<SourceIdentity> now =
        current.valid() ? SourceIdentity::of(current.get()) : std::nullopt;
    if (!now) {
        return std::nullopt;
    }
    const std::vector<uint8_t> expected = encodeHeader(*now, id, kind, {});
    if (std::memcmp(expected.data() + 8, p + 8, 56) != 0) { // the identity's bytes
        return std::nullopt;
    }
    return taken;
}

void RunFolder::remove(const std::string& source, uint16_t id, ImageKind kind) const {
    ::unlinkat(folder_.get(), entryName(source, id, kind).c_str(), 0);
}

} // namespace swf
