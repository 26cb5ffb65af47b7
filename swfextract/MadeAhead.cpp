/*
 * Stores and reads the pictures made ahead for one cache entry, one file per id and kind, named
 * from the entry's stem. Each picture is written through a temporary file and rename and is read
 * back through pv_read_picture checked against the entry's key. Processes coordinate through one
 * lock file per stem, which this object opens once and caches. Byte id*2+kind guards the making of
 * one picture, and each maker process holds kMakerByte shared, so waitForMakers can block on it
 * exclusively until all of them have let go. The locks are open-file-description locks, so they
 * belong to the descriptor rather than to the process.
 */
#include "MadeAhead.h"

#include "ImageCache.h"
#include "QuickCopy.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace swf::cache {

namespace {

// Bytes of the lock file: two per id for the pictures, one far beyond them for
// the processes making pictures.
constexpr uint64_t kMakerByte = PV_MAKER_BYTE;

uint64_t pictureByte(uint16_t id, ImageKind kind) {
    // For example, id 5 gives byte 10 for Jpeg and 11 for Png, so every (id, kind) pair has its
    // own byte.
    return uint64_t(id) * 2 + (kind == ImageKind::Png ? 1 : 0);
}

struct flock regionOf(short type, uint64_t byte) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = off_t(byte);
    region.l_len = 1;
    return region;
}

bool setLock(int fd, short type, uint64_t byte, bool wait) {
    struct flock region = regionOf(type, byte);
    for (;;) {
        // Only EINTR is retried; without `wait`, a conflicting lock fails at once.
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &region) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Takes a write lock, waiting at most `wait` for its holder to let go: a timer
// signal to this thread (which does nothing else) breaks the wait off now and
// then to look at the clock.
bool setLockWithin(int fd, uint64_t byte, std::chrono::milliseconds wait) {
    // The first attempt does not wait, so an uncontended lock never touches signals or timers.
    if (setLock(fd, F_WRLCK, byte, false)) {
        return true;
    }
    if (wait.count() <= 0) {
        return false;
    }
    struct sigaction quiet {};
    struct sigaction previous {};
    // The handler does nothing and sa_flags is zero (no SA_RESTART), so each SIGALRM makes the
    // blocked fcntl return EINTR; that is how the wait is broken off.
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    ::sigaction(SIGALRM, &quiet, &previous);
    sigset_t alarmOnly;
    sigset_t previousMask;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarmOnly, &previousMask); // a mask inherited from the caller
    sigevent toThisThread{};
    toThisThread.sigev_notify = SIGEV_THREAD_ID;
    toThisThread.sigev_signo = SIGALRM;
    toThisThread._sigev_un._tid = ::gettid(); // sigev_notify_thread_id, unnamed in this C library
    timer_t timer{};
    const bool timed = ::timer_create(CLOCK_MONOTONIC, &toThisThread, &timer) == 0;
    if (timed) {
        itimerspec every{};
        // The timer fires every 20 ms, so a 100 ms wait checks the clock about five times.
        every.it_value.tv_nsec = 20'000'000;
        every.it_interval.tv_nsec = 20'000'000; // again and again: one may come before the wait
        ::timer_settime(timer, 0, &every, nullptr);
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    struct flock region = regionOf(F_WRLCK, byte);
    bool taken = false;
    // If no timer could be created, no blocking wait is tried and the call returns false after the
    // failed non-blocking attempt.
    while (timed) {
        if (::fcntl(fd, F_OFD_SETLKW, &region) == 0) {
            taken = true;
            break;
        }
        if (errno != EINTR || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
    // The timer, the signal mask and the handler are restored in the reverse order of setting them
    // up.
    if (timed) {
        ::timer_delete(timer);
    }
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    return taken;
}

} // namespace

std::string MadeAhead::path(uint16_t id, ImageKind kind) const {
    char name[PV_PATH_MAX];
    if (pv_picture_path(stem_.c_str(), id, kind == ImageKind::Png, name, sizeof name) != 0) {
        // An empty path means failure; store then does nothing, and has() reports false because
        // access fails.
        return {};
    }
    return name;
}

std::optional<std::vector<uint8_t>> MadeAhead::load(uint16_t id, ImageKind kind) const {
    std::vector<uint8_t> picture;
    // The callback appends each chunk it is given and returns 0.
    const auto append = [](void* context, const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        static_cast<std::vector<uint8_t>*>(context)->insert(
            static_cast<std::vector<uint8_t>*>(context)->end(), bytes, bytes + size);
        return 0;
    };
    if (pv_read_picture(path(id, kind).c_str(), key_.data(), key_.size(), append, &picture) != 1 ||
        picture.empty()) {
        return std::nullopt; // none, damaged, or one the maker could not make
    }
    return picture;
}

// Only checks that the file exists; load is what verifies its contents.
bool MadeAhead::has(uint16_t id, ImageKind kind) const {
    return ::access(path(id, kind).c_str(), F_OK) == 0;
}

void MadeAhead::store(uint16_t id, ImageKind kind, std::span<const uint8_t> image) const {
    const std::span<const uint8_t> pieces[] = {image};
    store(id, kind, pieces);
}

void MadeAhead::store(uint16_t id, ImageKind kind,
                      std::span<const std::span<const uint8_t>> pieces) const {
    const std::string target = path(id, kind);
    // With an empty key no picture is stored, since load could never match it.
    if (target.empty() || key_.empty()) {
        return;
    }
    const std::string temporary = temporaryPathIn(target.substr(0, target.rfind('/')));
    FileDescriptor file(::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
    if (!file.valid()) {
        return;
    }
    std::vector<pv_piece> picture;
    std::vector<iovec> all;
    size_t size = 0;
    for (const std::span<const uint8_t> piece : pieces) {
        picture.push_back({piece.data(), piece.size()});
        all.push_back({const_cast<uint8_t*>(piece.data()), piece.size()});
        size += piece.size();
    }
    uint8_t trailer[PV_PICTURE_TRAILER];
    pv_picture_trailer(picture.data(), picture.size(), key_.data(), key_.size(), trailer);
    all.push_back({const_cast<char*>(key_.data()), key_.size()});
    all.push_back({trailer, sizeof trailer});
    size += key_.size() + sizeof trailer;
    // Short writes only happen on a full disk: then nothing is kept.
    const bool written =
        all.size() <= IOV_MAX && ::writev(file.get(), all.data(), int(all.size())) == ssize_t(size);
    if (!file.close() || !written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return;
    }
    // Charges the picture to the size bound but does not trigger a scan.
    noteWritten(target.substr(0, target.rfind('/')), size);
}

int MadeAhead::lockFile() const {
    // Opened once and reused, so every lock taken through this object shares one open file
    // description.
    if (!lockFile_.valid()) {
        lockFile_.reset(
            ::open((stem_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    }
    return lockFile_.get();
}

MadeAhead::Lock MadeAhead::lock(uint16_t id, ImageKind kind, std::chrono::milliseconds wait) const {
    Lock lock;
    const int fd = lockFile();
    // On failure the Lock keeps fd_ at -1, so its destructor unlocks nothing.
    if (fd >= 0 && setLockWithin(fd, pictureByte(id, kind), wait)) {
        lock.fd_ = fd;
        lock.byte_ = pictureByte(id, kind);
    }
    return lock;
}

MadeAhead::Lock::~Lock() {
    if (fd_ >= 0) {
        setLock(fd_, F_UNLCK, byte_, false);
    }
}

bool MadeAhead::markMaker() const {
    const int fd = lockFile();
    // A shared lock taken without waiting: many makers can hold it at once.
    return fd >= 0 && setLock(fd, F_RDLCK, kMakerByte, false);
}

void MadeAhead::waitForMakers() const {
    const int fd = lockFile();
    // Blocks until no other open file description holds the maker byte, then releases it at once.
    if (fd >= 0 && setLock(fd, F_WRLCK, kMakerByte, true)) {
        setLock(fd, F_UNLCK, kMakerByte, false);
    }
}

} // namespace swf::cache
