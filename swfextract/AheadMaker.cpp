#include "AheadMaker.h"

#include "Bitmap.h"
#include "Catalog.h"
#include "ProgramWatch.h"
#include "SwfFile.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace swf::cache {

namespace {

// One record from the feed; false at its end. Records are written whole and
// are smaller than the pipe's atomic size, so a read never splits one.
bool readRecord(int feed, uint8_t* bytes) {
    for (;;) {
        const ssize_t n = ::read(feed, bytes, IndexRecord::kSize);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n == ssize_t(IndexRecord::kSize);
    }
}

// A bitmap's data from where the listing recorded it, checked, in `body`
// (whose room each thread uses again).
bool readBody(int data, const IndexRecord& record, std::vector<uint8_t>& body) {
    if (record.length > SwfFile::kMaxHeldTag) {
        return false;
    }
    body.resize(size_t(record.length));
    return readAt(data, body.data(), body.size(), record.offset) && record.describes(body);
}

// The records the listing sends, taken by both threads in turn. The JPEG
// tables are taken in as they come, before any record after them is handed
// out, so that the DefineBits pictures after them always find them.
class Feed {
public:
    Feed(int feed, int data) : feed_(feed), data_(data) {}

    std::optional<IndexRecord> next() {
        const std::lock_guard<std::mutex> guard(feedMutex_);
        uint8_t bytes[IndexRecord::kSize];
        while (readRecord(feed_, bytes)) {
            const IndexRecord record = IndexRecord::decode(bytes);
            if (record.code != kJpegTables) {
                return record;
            }
            std::vector<uint8_t> tables;
            if (!this->tables() && readBody(data_, record, tables)) {
                const std::lock_guard<std::mutex> tablesGuard(tablesMutex_);
                tables_ = std::make_shared<const std::vector<uint8_t>>(std::move(tables));
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<const std::vector<uint8_t>> tables() const {
        const std::lock_guard<std::mutex> guard(tablesMutex_);
        return tables_;
    }

private:
    const int feed_;
    const int data_;
    std::mutex feedMutex_; // held while waiting for the listing
    mutable std::mutex tablesMutex_;
    std::shared_ptr<const std::vector<uint8_t>> tables_;
};

void makeOne(const MadeAhead& made, int data, const IndexRecord& record, const Feed& feed) {
    thread_local std::vector<uint8_t> body;
    const MadeAhead::Lock lock = made.lock(record.id, record.kind, std::chrono::milliseconds(0));
    if (!lock.held() || made.has(record.id, record.kind)) {
        return; // a call is making it, or it is made
    }
    // What cannot be made here is kept as an empty picture, so that its call
    // need not wait: it makes the picture itself or reports what is wrong.
    // DefineBits needs the tables; one that comes before them (or in a file
    // without them, which its call warns about) is left to its call.
    ExtractedImage picture;
    const std::shared_ptr<const std::vector<uint8_t>> tables = feed.tables();
    try {
        if (readBody(data, record, body) && (record.code != kDefineBits || tables)) {
            const std::span<const uint8_t> jpegTables = record.code == kDefineBits
                                                            ? std::span<const uint8_t>(*tables)
                                                            : std::span<const uint8_t>();
            picture = pictureOf(record.code, body, jpegTables, record.kind);
        }
    } catch (const std::exception&) {
        picture = {};
    }
    made.store(record.id, record.kind, picture.pieces);
}

[[noreturn]] void makePictures(int feed, int data, const std::string& stem, const std::string& key,
                               pid_t program) {
    // Nothing of the listing's output may stay open here: the program reads it
    // to its end.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    // Only time nobody else wants: the listing, the calls and everything else
    // on the machine come first, and take a core back at once. (A call waits
    // only a short while for a picture being made here.)
    sched_param idle{};
    if (::sched_setscheduler(0, SCHED_IDLE, &idle) != 0) {
        ::setpriority(PRIO_PROCESS, 0, 19);
    }
    // Picture after picture needs memory of about the same size: keep it
    // rather than give it back and have every page faulted in again.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    const MadeAhead made(stem, key);
    made.markMaker(); // also opens the lock file before the threads share it
    const ProgramWatch watch(program);
    Feed records(feed, data);
    const auto work = [&] {
        while (!watch.ended()) {
            const std::optional<IndexRecord> record = records.next();
            if (!record) {
                break;
            }
            makeOne(made, data, *record, records);
        }
    };
    try {
        std::thread second(work);
        work();
        second.join();
    } catch (const std::system_error&) {
        work(); // one core is still better than none
    }
    ::_exit(0);
}

} // namespace

bool makerMakes(const IndexRecord& record) {
    return record.code != kJpegTables;
}

AheadMaker::AheadMaker(const std::string& stem, const std::string& key, int data) {
    int pipe[2];
    if (data < 0 || ::pipe2(pipe, O_CLOEXEC) != 0) {
        return;
    }
    ::fcntl(pipe[1], F_SETPIPE_SZ, 1 << 20); // room for every record of a large file
    const pid_t program = ::getppid();
    // Marked as a maker before the listing ends; the mark is the maker's alone
    // once this process has closed its side.
    const MadeAhead marker(stem, key);
    marker.markMaker();
    const pid_t maker = ::fork();
    if (maker == 0) {
        ::close(pipe[1]);
        makePictures(pipe[0], data, stem, key, program);
    }
    ::close(pipe[0]);
    if (maker < 0) {
        ::close(pipe[1]);
        return;
    }
    ::fcntl(pipe[1], F_SETFL, O_NONBLOCK);
    std::signal(SIGPIPE, SIG_IGN); // a maker that has gone must not end the listing
    feed_ = pipe[1];
}

AheadMaker::~AheadMaker() {
    if (feed_ >= 0) {
        ::close(feed_);
    }
}

void AheadMaker::add(const IndexRecord& record) {
    if (feed_ < 0) {
        return;
    }
    uint8_t bytes[IndexRecord::kSize];
    record.encode(bytes);
    // When the pipe is full or the maker has gone, the call for this picture
    // makes it itself.
    const ssize_t sent = ::write(feed_, bytes, sizeof bytes);
    (void)sent;
}

} // namespace swf::cache
