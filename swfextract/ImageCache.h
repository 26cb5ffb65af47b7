#pragma once

#include "Bitmap.h"
#include "MadeAhead.h"
#include "MappedRegion.h"
#include "SwfFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace swf {

// A per-user cache that lets a single-image call skip decompressing the file up
// to its image. Listing a file records, for the very same file content, where
// each bitmap's data lies: its offset in an uncompressed file, or a copy of the
// data for a compressed one. Entries live in $XDG_CACHE_HOME/pictavon-swfextract
// (0700, files 0600), are written whole or not at all, are checked before use
// and rebuilt when damaged or foreign; the folder is kept under a size bound by
// dropping the oldest entries. Beside an entry are the PNG pictures made ahead
// for it (MadeAhead, AheadMaker). Without a usable cache everything still works.
namespace cache {

// The folder, created when missing; nothing when it cannot be used safely.
std::optional<std::string> folder();

// Returns once no background process is making pictures for the file as it is
// now (see AheadMaker).
void waitForMakers(const std::string& path);

// Counts a file of `bytes` just written into the cache folder `dir` against
// the size bound.
void noteWritten(const std::string& dir, uint64_t bytes);

// The size bound: SWFEXTRACT_CACHE_MAX_BYTES, or 1 GiB.
uint64_t sizeLimit();

// A new name for a file being written in the cache folder `dir`; the size
// bound removes such files left behind by a killed run.
std::string temporaryPathIn(const std::string& dir);

// One bitmap (or the JPEG tables) as an entry's index describes it.
struct IndexRecord {
    uint16_t code;
    uint16_t id;
    ImageKind kind;
    uint64_t offset; // in the entry's data, or in the source file
    uint64_t length;
    uint32_t crc;

    // Whether `body` is the data this record describes (its checksum).
    bool describes(std::span<const uint8_t> body) const;

    static constexpr size_t kSize = 32;
    void encode(uint8_t* out) const; // kSize bytes
    static IndexRecord decode(const uint8_t* in);
};

class AheadMaker;

// Records the bitmaps of one file while it is listed.
class Recorder {
public:
    // Nothing is recorded when the cache cannot be used. Compressed files have
    // their bitmaps' data copied; uncompressed ones only their offsets noted.
    // With `makeAhead`, the PNG pictures are made in a background process as
    // their data is recorded (see AheadMaker).
    Recorder(const std::string& path, bool makeAhead);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool active() const { return fd_ >= 0; }
    // A tag's body as the listing reads it; `bodyOffset` counts in the
    // uncompressed file.
    void add(uint16_t code, std::span<const uint8_t> body, uint64_t bodyOffset, ImageKind kind);
    // Puts the entry in place; after damage nothing is kept.
    void commit();

private:
    void write(const void* data, size_t size);

    std::string key_;
    std::string entryPath_;
    std::string temporaryPath_;
    bool copyData_ = false;
    int fd_ = -1;
    bool makeAhead_ = false;
    FileDescriptor source_; // where an uncompressed file's bitmaps are read ahead
    std::unique_ptr<AheadMaker> maker_;
    uint64_t written_ = 0;
    std::vector<IndexRecord> records_;
    bool failed_ = false;
};

// A bitmap's body (and the file's JPEG tables) as the cache holds them.
struct CachedBitmap {
    uint16_t code = 0;
    HeldBytes body;
    HeldBytes tables;
    bool hadTables = false;
};

// A valid entry for one file: its bitmaps' data, and pictures made ahead of the
// calls that will ask for them.
class Entry {
public:
    // The entry for the file as it is now; nothing when there is none, or when
    // it is damaged or belongs to other content.
    static std::optional<Entry> open(const std::string& path);

    // The bitmap with this id (its first definition) and the file's JPEG tables.
    std::optional<CachedBitmap> bitmap(uint16_t id) const;

    // The pictures made ahead for this file's content.
    const MadeAhead& madeAhead() const { return made_; }

    // Starts a maker for the PNG pictures not made yet (see AheadMaker); none
    // when nothing is missing or it cannot start.
    std::unique_ptr<AheadMaker> makeMissingAhead() const;
    // Marks the entry as used now (the size bound drops the entries used
    // longest ago first) and keeps the folder within the bound.
    void markUsed() const;

private:
    bool load(const IndexRecord& record, HeldBytes& out) const;

    std::string entryPath_;
    MadeAhead made_{"", ""};
    FileDescriptor data_; // the entry's copied data, or the uncompressed file
    bool copied_ = false;
    uint64_t dataEnd_ = 0;
    std::vector<IndexRecord> records_;
};

} // namespace cache
} // namespace swf
