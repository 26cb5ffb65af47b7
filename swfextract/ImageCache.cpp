/*
 * Keeps, for each source file's content, an entry file that records where every bitmap's bytes
 * lie, so that a later call can fetch one bitmap without reading the whole file again. A Recorder
 * writes the entry to a temporary file while the listing reports bitmaps: it copies the bodies
 * when the source is compressed and notes their offsets when it is not. Recorder::commit then
 * appends an index and a trailer and renames the file into place. Entry::open checks the trailer,
 * the index checksum and the stored key against the key computed for the file now, and then serves
 * bitmaps by mapping or reading them. Recorder::commit and Entry::markUsed both end in
 * keepWithinBound, which reads the append-only usage file to decide when to rescan the folder and
 * delete the oldest entries.
 */
#include "ImageCache.h"

#include "AheadMaker.h"
#include "AtomicFile.h"
#include "Bitmap.h"
#include "FileDescriptor.h"
#include "LittleEndian.h"
#include "QuickCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

namespace swf::cache {

namespace {

constexpr char kMagic[8] = {'P', 'V', 'S', 'W', 'F', 'C', '0', '1'};
// Four 4-byte fields and then the 8-byte magic make 4+4+4+4+8 = 24 bytes; Entry::open reads them
// at offsets 0, 4, 8, 12 and 16.
constexpr size_t kTrailer = 24; // key length, record count, index CRC, flags, magic

// An entry's path less ".entry": the start of the names of its other files.
std::string stemOf(const std::string& entryPath) {
    // The 6 is the length of ".entry"; every path passed here is built by locate, which always
    // ends it that way.
    return entryPath.substr(0, entryPath.size() - 6);
}

// Where the entry for a file's content as it is now lies.
struct Location {
    std::string dir;
    std::string key;
    std::string entryPath;
};

// Returns nothing when the folder is unusable, when pv_source_key returns a negative length, or
// when pv_cache_stem reports failure.
std::optional<Location> locate(const std::string& path) {
    const std::optional<std::string> dir = folder();
    if (!dir) {
        return std::nullopt;
    }
    std::string key(PV_KEY_MAX, '\0');
    const int keyLength = pv_source_key(path.c_str(), key.data(), key.size());
    char stem[PV_PATH_MAX];
    if (keyLength < 0 ||
        pv_cache_stem(dir->c_str(), key.data(), size_t(keyLength), stem, sizeof stem) != 0) {
        return std::nullopt;
    }
    // The key buffer starts at PV_KEY_MAX bytes and is cut to the reported length, so no padding
    // takes part in later key comparisons or CRCs.
    key.resize(size_t(keyLength));
    return Location{*dir, std::move(key), std::string(stem) + ".entry"};
}

// The folder's running total: a file of 8-byte sizes, one appended for every
// file written, after a mark and the total of the last full count. Appends are
// atomic, so writers never wait for each other; the count happens only when
// the total passes the bound or every so many files (which also clears what
// killed runs left behind), so writing to a folder of many files stays cheap.
constexpr const char* kUsageName = "/usage";
constexpr char kUsageMark[8] = {'P', 'V', 'S', 'W', 'F', 'U', '0', '1'};
constexpr uint64_t kRecountEvery = 512;

// `total` sums every 8-byte value after the mark, including the stored total of the last count;
// `additions` counts those values, so it is 1 straight after a count.
struct Usage {
    bool known = false;
    uint64_t total = 0;
    uint64_t additions = 0;
};

Usage readUsage(const std::string& dir) {
    Usage usage;
    FileDescriptor file(::open((dir + kUsageName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    // A file over 1 MiB (131072 records) is treated as unknown, which forces a recount that
    // rewrites it as 16 bytes.
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || uint64_t(st.st_size) > (1u << 20)) {
        return usage; // none, or not ours: counted afresh
    }
    // Rounding down to a multiple of 8 drops a torn trailing append; for example, 21 bytes are
    // read as 16.
    std::vector<uint8_t> bytes(size_t(st.st_size) / 8 * 8);
    // At least the mark and one value (16 bytes) are needed before the file counts as a tally.
    if (bytes.size() < 16 || !readAt(file.get(), bytes.data(), bytes.size(), 0) ||
        std::memcmp(bytes.data(), kUsageMark, 8) != 0) {
        return usage; // made by appends alone, after it was lost: not a count
    }
    usage.known = true;
    // For example, mark, 1000, 200, 300 gives total 1500 and additions 3.
    for (size_t i = 8; i < bytes.size(); i += 8) {
        usage.total += getLe(bytes.data() + i, 8);
        ++usage.additions;
    }
    return usage;
}

// Replaces the usage file with the mark and one total, through a temporary file and rename, so
// readers never see a half-written count; on any failure the old file stays.
void writeUsage(const std::string& dir, uint64_t total) {
    const std::string temporary = temporaryPathIn(dir);
    FileDescriptor file(::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
    std::vector<uint8_t> record(kUsageMark, kUsageMark + 8);
    appendLe(record, total, 8);
    const bool written = file.valid() && ::write(file.get(), record.data(), 16) == 16;
    if (!file.close() || !written || ::rename(temporary.c_str(), (dir + kUsageName).c_str()) != 0) {
        ::unlink(temporary.c_str());
    }
}

// Drops the oldest entries and pictures (and temporary files left by killed
// runs) until the folder holds no more than the bound; `kept`, the entry just
// written or used, stays.
void keepWithinBound(const std::string& dir, const std::string& kept) {
    const Usage usage = readUsage(dir);
    const uint64_t limit = sizeLimit();
    // The scan is skipped only if the tally is known, within the bound, and holds fewer than 512
    // values; the stored total is one of them, so 511 appends after a count trigger the next scan.
    if (usage.known && usage.total <= limit && usage.additions < kRecountEvery) {
        return;
    }
    struct Item {
        std::string path;
        uint64_t size;
        time_t modified;
    };
    std::vector<Item> items;
    uint64_t total = 0;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        return;
    }
    const time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // Only ".entry" and ".out" files are counted toward the total and are candidates for
        // deletion; any other name is left alone.
        const bool entry = name.ends_with(".entry") || name.ends_with(".out");
        // Lock files hold nothing; they go with the temporaries once old.
        const bool temporary = name.starts_with("tmp.") || name.ends_with(".lock");
        if (!entry && !temporary) {
            continue;
        }
        struct stat st {};
        const std::string path = dir + "/" + name;
        // lstat together with S_ISREG means symlinks, directories and other non-regular files are
        // neither counted nor unlinked.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        if (temporary) {
            // Temporaries and lock files younger than an hour may still be in use by a live run,
            // so only older ones are removed.
            if (now - st.st_mtime > 3600) {
                ::unlink(path.c_str());
            }
            continue;
        }
        total += uint64_t(st.st_size);
        // `kept` is counted but never deleted, so the total can stay above the bound when `kept`
        // alone exceeds it.
        if (path != kept) {
            items.push_back({path, uint64_t(st.st_size), st.st_mtime});
        }
    }
    ::closedir(d);
    // Oldest modification time first; markUsed touches an entry's time, so recently used entries
    // survive longest.
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.modified < b.modified; });
    // Example: limit 100, total 150, candidates of 30 (oldest) and 40 bytes; deleting 30 leaves
    // 120, still over, deleting 40 leaves 80 and the loop stops.
    for (const Item& item : items) {
        if (total <= limit) {
            break;
        }
        ::unlink(item.path.c_str());
        total -= item.size;
    }
    // The total after deletions becomes the new baseline, resetting additions to 1.
    writeUsage(dir, total);
}

} // namespace

std::string temporaryPathIn(const std::string& dir) {
    char suffix[48];
    // "tmp." is the prefix keepWithinBound treats as a temporary; the pid and a 64-bit random
    // value in 16 hex digits keep names distinct, at most about 33 characters within the 48-byte
    // buffer.
    std::snprintf(suffix, sizeof suffix, "/tmp.%d.%016llx", int(::getpid()),
                  static_cast<unsigned long long>(randomForNames()));
    return dir + suffix;
}

// Layout: code at 0, id at 2, kind at 4 (1 for PNG, else 0), offset at 8, length at 16, CRC at 24,
// zero padding at 28, making kSize = 32.
void IndexRecord::encode(uint8_t* out) const {
    putLe(out, code, 2);
    putLe(out + 2, id, 2);
    putLe(out + 4, kind == ImageKind::Png ? 1 : 0, 4);
    putLe(out + 8, offset, 8);
    putLe(out + 16, length, 8);
    putLe(out + 24, crc, 4);
    putLe(out + 28, 0, 4);
}

IndexRecord IndexRecord::decode(const uint8_t* r) {
    return IndexRecord{uint16_t(getLe(r, 2)),
                       uint16_t(getLe(r + 2, 2)),
                       getLe(r + 4, 1) == 1 ? ImageKind::Png : ImageKind::Jpeg,
                       getLe(r + 8, 8),
                       getLe(r + 16, 8),
                       uint32_t(getLe(r + 24, 4))};
}

// A single 8-byte O_APPEND write needs no locking between writers; if the file was missing,
// O_CREAT makes one without the mark, which readUsage treats as unknown and so recounts. Failures
// are ignored.
void noteWritten(const std::string& dir, uint64_t bytes) {
    FileDescriptor file(::open((dir + kUsageName).c_str(),
                               O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    std::vector<uint8_t> record;
    appendLe(record, bytes, 8);
    if (file.valid()) {
        const ssize_t written = ::write(file.get(), record.data(), 8); // one atomic append
        (void)written;
    }
}

std::optional<std::string> folder() {
    char dir[PV_PATH_MAX];
    if (pv_cache_folder(dir, sizeof dir, 1) != 0) {
        return std::nullopt;
    }
    return std::string(dir);
}

void waitForMakers(const std::string& path) {
    if (const std::optional<Location> location = locate(path)) {
        MadeAhead(stemOf(location->entryPath), "").waitForMakers();
    }
}

// The whole string must be decimal digits; "" or "12k" falls back to 1 << 30 = 1073741824 bytes.
// "0" is accepted and leaves at most the kept entry after a scan.
uint64_t sizeLimit() {
    if (const char* text = std::getenv("SWFEXTRACT_CACHE_MAX_BYTES")) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        if (end != text && *end == '\0') {
            return value;
        }
    }
    return uint64_t(1) << 30;
}

// Every early return leaves fd_ at -1, so active() is false and add and commit do nothing.
Recorder::Recorder(const std::string& path, bool makeAhead) : makeAhead_(makeAhead) {
    const std::optional<Location> location = locate(path);
    if (!location) {
        return;
    }
    key_ = location->key;
    char signature = 0;
    FileDescriptor source(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0 || !readAt(source.get(), &signature, 1, 0)) {
        return;
    }
    // An uncompressed SWF starts with 'F'; any other first byte means the bodies must be copied,
    // because their offsets refer to decompressed data.
    copyData_ = signature != 'F';
    entryPath_ = location->entryPath;
    temporaryPath_ = temporaryPathIn(location->dir);
    // Read and write: a background maker reads the copied data back.
    fd_ = ::open(temporaryPath_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    // The source stays open only when a maker will need to read bodies from it; with copied data
    // the maker reads them back through fd_.
    if (makeAhead_ && !copyData_) {
        source_.reset(source.release()); // kept open for the maker
    }
}

Recorder::~Recorder() {
    // The maker is reset before fd_ is closed, because it may still read copied data from fd_.
    maker_.reset(); // the maker finishes what it was given
    // After commit fd_ is -1 and the temporary is already renamed or unlinked, so this only cleans
    // up an uncommitted recording.
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporaryPath_.c_str());
    }
}

// Retries short writes and EINTR; any other error, or a zero-byte write, sets failed_ for good.
// written_ grows only after a full write, so it stays equal to the file's length.
void Recorder::write(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (!failed_ && done < size) {
        const ssize_t n = ::write(fd_, p + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failed_ = true; // a full disk: nothing is kept
            return;
        }
        done += size_t(n);
    }
    written_ += size;
}

void Recorder::add(uint16_t code, std::span<const uint8_t> body, uint64_t bodyOffset,
                   ImageKind kind) {
    if (fd_ < 0 || failed_) {
        return;
    }
    // The id is the first two body bytes read little-endian; a body shorter than two bytes gets id
    // 0. The CRC covers the body exactly as given.
    IndexRecord record{code,        uint16_t(body.size() >= 2 ? body[0] | body[1] << 8 : 0),
                       kind,        bodyOffset,
                       body.size(), libdeflate_crc32(0, body.data(), body.size())};
    if (copyData_) {
        // For copied data the offset becomes the position in the entry; for example, bodies of 10
        // and 20 bytes land at 0 and 10.
        record.offset = written_;
        write(body.data(), body.size());
    }
    records_.push_back(record);
    if (makeAhead_ && !failed_) {
        // The maker is created on the first record and then fed every later one as it arrives.
        if (!maker_) {
            maker_ = std::make_unique<AheadMaker>(stemOf(entryPath_), key_,
                                                  copyData_ ? fd_ : source_.get());
        }
        maker_->add(record);
    }
}

void Recorder::commit() {
    if (fd_ < 0) {
        return;
    }
    // Index layout: the records, then the key, then the trailer. The CRC covers the records and
    // the key but not the trailer; for example, 3 records and a 20-byte key give 116 checksummed
    // bytes plus 24.
    std::vector<uint8_t> index(records_.size() * IndexRecord::kSize);
    for (size_t i = 0; i < records_.size(); ++i) {
        records_[i].encode(index.data() + i * IndexRecord::kSize);
    }
    index.insert(index.end(), key_.begin(), key_.end());
    const uint32_t crc = libdeflate_crc32(0, index.data(), index.size());
    appendLe(index, key_.size(), 4);
    appendLe(index, records_.size(), 4);
    appendLe(index, crc, 4);
    appendLe(index, copyData_ ? 1 : 0, 4);
    index.insert(index.end(), kMagic, kMagic + 8);
    write(index.data(), index.size());
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    // The rename happens only when every write and the close succeeded, so readers see either no
    // entry or a whole one.
    if (failed_ || !closed || ::rename(temporaryPath_.c_str(), entryPath_.c_str()) != 0) {
        ::unlink(temporaryPath_.c_str());
        return;
    }
    // written_ includes the index bytes, so the whole file size is charged to the bound.
    noteWritten(entryPath_.substr(0, entryPath_.rfind('/')), written_);
    keepWithinBound(entryPath_.substr(0, entryPath_.rfind('/')), entryPath_);
}

bool IndexRecord::describes(std::span<const uint8_t> body) const {
    // Both the length and the CRC-32 must match.
    return body.size() == length && libdeflate_crc32(0, body.data(), body.size()) == crc;
}

std::optional<Entry> Entry::open(const std::string& path) {
    const std::optional<Location> location = locate(path);
    if (!location) {
        return std::nullopt;
    }
    const std::string& key = location->key;
    Entry entry;
    entry.entryPath_ = location->entryPath;
    FileDescriptor file(::open(entry.entryPath_.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || uint64_t(st.st_size) < kTrailer) {
        return std::nullopt;
    }
    const uint64_t size = uint64_t(st.st_size);
    uint8_t trailer[kTrailer];
    if (!readAt(file.get(), trailer, kTrailer, size - kTrailer) ||
        std::memcmp(trailer + 16, kMagic, 8) != 0) {
        return std::nullopt;
    }
    const uint64_t keyLength = getLe(trailer, 4);
    const uint64_t count = getLe(trailer + 4, 4);
    const uint32_t crc = uint32_t(getLe(trailer + 8, 4));
    entry.copied_ = getLe(trailer + 12, 4) == 1;
    const uint64_t indexSize = count * IndexRecord::kSize + keyLength;
    // This rejects a key of the wrong length and counts or key lengths whose index could not fit
    // before the trailer; count is at most 2^32, so count * 32 cannot overflow 64 bits.
    if (keyLength != key.size() || indexSize > size - kTrailer) {
        return std::nullopt;
    }
    std::vector<uint8_t> index(indexSize);
    // The index ends where the trailer starts; a matching stored key ties the entry to this
    // content.
    if (!readAt(file.get(), index.data(), index.size(), size - kTrailer - indexSize) ||
        libdeflate_crc32(0, index.data(), index.size()) != crc ||
        std::memcmp(index.data() + count * IndexRecord::kSize, key.data(), key.size()) != 0) {
        return std::nullopt; // damaged, or another file's
    }
    // The bytes before the index are the copied data, and copied offsets must stay inside them.
    entry.dataEnd_ = size - kTrailer - indexSize;
    for (uint64_t i = 0; i < count; ++i) {
        entry.records_.push_back(IndexRecord::decode(index.data() + i * IndexRecord::kSize));
    }
    entry.made_ = MadeAhead(stemOf(entry.entryPath_), key);
    // The data is read from here for every bitmap asked for.
    entry.data_ = entry.copied_ ? std::move(file)
                                : FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return entry;
}

bool Entry::load(const IndexRecord& record, HeldBytes& out) const {
    // The length cap is checked before any allocation; the bound check is written as a subtraction
    // so it cannot overflow. For example, dataEnd_ 100, offset 90 and length 20 are rejected
    // because 20 > 10.
    if (record.length > SwfFile::kMaxHeldTag ||
        (copied_ && (record.offset > dataEnd_ || record.length > dataEnd_ - record.offset))) {
        return false;
    }
    if (!data_.valid()) {
        return false;
    }
    if (copied_) {
        // The entry is only ever replaced whole, so it can be mapped.
        out.region = MappedRegion::map(data_.get(), record.offset, record.length);
        if (!out.region) {
            return false;
        }
        out.view = out.region->bytes();
    } else {
        out.copy.resize(size_t(record.length));
        if (!readAt(data_.get(), out.copy.data(), out.copy.size(), record.offset)) {
            return false;
        }
        out.view = out.copy;
    }
    // The CRC check also catches a source file that changed after the entry was made.
    return record.describes(out.view);
}

std::unique_ptr<AheadMaker> Entry::makeMissingAhead() const {
    // Keeps the records makerMakes accepts whose picture file does not exist yet; returns null
    // when none are missing.
    std::vector<const IndexRecord*> missing;
    for (const IndexRecord& r : records_) {
        if (makerMakes(r) && !made_.has(r.id, r.kind)) {
            missing.push_back(&r);
        }
    }
    if (missing.empty()) {
        return nullptr;
    }
    auto maker = std::make_unique<AheadMaker>(stemOf(entryPath_), made_.key(), data_.get());
    // Only the first tables record is passed on.
    const auto tables = std::find_if(records_.begin(), records_.end(),
                                     [](const IndexRecord& r) { return r.code == kJpegTables; });
    if (tables != records_.end()) {
        maker->add(*tables); // before the DefineBits pictures that need them
    }
    for (const IndexRecord* r : missing) {
        maker->add(*r);
    }
    return maker;
}

void Entry::markUsed() const {
    ::utimensat(AT_FDCWD, entryPath_.c_str(), nullptr, 0);
    keepWithinBound(entryPath_.substr(0, entryPath_.rfind('/')), entryPath_);
}

std::optional<CachedBitmap> Entry::bitmap(uint16_t id) const {
    // Takes the first tables record and the first other record with a matching id, so a later
    // redefinition of the same id is ignored.
    const IndexRecord* tables = nullptr;
    const IndexRecord* wanted = nullptr;
    for (const IndexRecord& r : records_) {
        if (r.code == kJpegTables) {
            tables = tables ? tables : &r;
        } else if (r.id == id && !wanted) {
            wanted = &r;
        }
    }
    CachedBitmap found;
    if (!wanted || !load(*wanted, found.body)) {
        return std::nullopt;
    }
    found.code = wanted->code;
    // Only DefineBits needs the file's JPEG tables.
    found.hadTables = tables != nullptr;
    // Tables are loaded only for DefineBits, while hadTables reports whether the file has any
    // tables at all.
    if (found.code == kDefineBits && tables && !load(*tables, found.tables)) {
        return std::nullopt;
    }
    return found;
}

} // namespace swf::cache
