#pragma once

#include "Bitmap.h"
#include "FileDescriptor.h"
#include "SourceIdentity.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace swf {

// The size of a file system and the room left on it for the user, in bytes,
// and the block size entries are stored in.
struct FolderSpace {
    uint64_t size = 0;
    uint64_t available = 0;
    uint64_t blockSize = 1;
};

// The private folder of one run of calls: a listing leaves every picture of
// its file there, one entry per picture, and the extraction calls that follow
// take theirs from it when the entry is sound and the file is still the one
// it was made from. Entries are written whole or not at all; an entry that
// is missing, damaged, foreign or not a plain file is simply not used.
class RunFolder {
public:
    // The folder at `path` when it is safe to use: a folder (not a link to
    // one) of the current user's that nobody else may enter (mode 0700).
    static std::optional<RunFolder> open(const std::string& path);
    // The same for the folder the environment names (SWFEXTRACT_RUN_DIR,
    // ToolCall.h); nothing when unset.
    static std::optional<RunFolder> fromEnvironment();

    // The entry's file name for a picture of the file at `source` (the path
    // as given; which file it names is checked when the entry is used).
    static std::string entryName(const std::string& source, uint16_t id, ImageKind kind);

    // Stores a picture made from the file with `identity`. Throws SwfError
    // when it cannot be written (nothing is left behind then).
    void store(const std::string& source, const SourceIdentity& identity, uint16_t id,
               ImageKind kind, std::span<const uint8_t> picture) const;

    // The picture stored for this id and kind of the file at `source`, when
    // the entry is whole, names this id and kind, and was made from the file
    // that the path names now; nothing otherwise.
    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    struct Picture {
        std::unique_ptr<uint8_t[], FreeDeleter>
            entry; // the whole entry; the picture follows the header
        size_t entrySize = 0;
        std::span<const uint8_t> bytes() const {
            return {entry.get() + kHeaderSize, entrySize - kHeaderSize};
        }
    };
    std::optional<Picture> take(const std::string& source, uint16_t id, ImageKind kind) const;

    // The space of the file system the folder is on; nothing when it cannot
    // be told.
    std::optional<FolderSpace> space() const;

    // Removes an entry (done with, or made from content that changed).
    void remove(const std::string& source, uint16_t id, ImageKind kind) const;

    // The entry's bytes: a header, then the picture (see README.md and RunEntry.h).
    static std::vector<uint8_t> encodeHeader(const SourceIdentity& identity, uint16_t id,
                                             ImageKind kind, std::span<const uint8_t> picture);
    static constexpr size_t kHeaderSize = RUN_ENTRY_HEADER_SIZE;

private:
    explicit RunFolder(FileDescriptor folder) : folder_(std::move(folder)) {}

    FileDescriptor folder_;
};

} // namespace swf
