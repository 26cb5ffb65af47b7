#include "MadeAhead.h"

#include "ImageCache.h"
#include "LittleEndian.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <libdeflate.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace swf::cache {

namespace {

constexpr char kPictureMagic[8] = {'P', 'V', 'S', 'W', 'F', 'P', '0', '1'};
constexpr size_t kPictureTrailer = 20; // checksum, length, magic

// Bytes of the lock file: two per id for the pictures, one far beyond them for
// the processes making pictures.
constexpr uint64_t kMakerByte = uint64_t(1) << 20;

uint64_t pictureByte(uint16_t id, ImageKind kind) {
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
    if (setLock(fd, F_WRLCK, byte, false)) {
        return true;
    }
    if (wait.count() <= 0) {
        return false;
    }
    struct sigaction quiet {};
    struct sigaction previous {};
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
        every.it_value.tv_nsec = 20'000'000;
        every.it_interval.tv_nsec = 20'000'000; // again and again: one may come before the wait
        ::timer_settime(timer, 0, &every, nullptr);
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    struct flock region = regionOf(F_WRLCK, byte);
    bool taken = false;
    while (timed) {
        if (::fcntl(fd, F_OFD_SETLKW, &region) == 0) {
            taken = true;
            break;
        }
        if (errno != EINTR || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
    if (timed) {
        ::timer_delete(timer);
    }
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    return taken;
}

} // namespace

std::string MadeAhead::path(uint16_t id, ImageKind kind) const {
    return stem_ + "." + std::to_string(id) + (kind == ImageKind::Jpeg ? ".jpg" : ".png") + ".out";
}

std::optional<HeldBytes> MadeAhead::load(uint16_t id, ImageKind kind) const {
    FileDescriptor file(::open(path(id, kind).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || uint64_t(st.st_size) < kPictureTrailer) {
        return std::nullopt;
    }
    // Picture files are only ever replaced whole, so they can be mapped.
    HeldBytes picture;
    picture.region = MappedRegion::map(file.get(), 0, uint64_t(st.st_size));
    if (!picture.region) {
        return std::nullopt;
    }
    const std::span<const uint8_t> bytes = picture.region->bytes();
    if (std::memcmp(bytes.data() + bytes.size() - 8, kPictureMagic, 8) != 0) {
        return std::nullopt;
    }
    const size_t length = bytes.size() - kPictureTrailer;
    if (getLe(bytes.data() + length + 4, 8) != length ||
        uint32_t(getLe(bytes.data() + length, 4)) != libdeflate_crc32(0, bytes.data(), length)) {
        return std::nullopt;
    }
    picture.view = bytes.first(length);
    return picture;
}

bool MadeAhead::has(uint16_t id, ImageKind kind) const {
    return ::access(path(id, kind).c_str(), F_OK) == 0;
}

void MadeAhead::store(uint16_t id, ImageKind kind, std::span<const uint8_t> image) const {
    const std::string target = path(id, kind);
    const std::string temporary = temporaryPathIn(target.substr(0, target.rfind('/')));
    FileDescriptor file(::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
    if (!file.valid()) {
        return;
    }
    uint8_t trailer[kPictureTrailer];
    putLe(trailer, libdeflate_crc32(0, image.data(), image.size()), 4);
    putLe(trailer + 4, image.size(), 8);
    std::memcpy(trailer + 12, kPictureMagic, 8);
    const bool written = ::write(file.get(), image.data(), image.size()) == ssize_t(image.size()) &&
                         ::write(file.get(), trailer, sizeof trailer) == ssize_t(sizeof trailer);
    if (!file.close() || !written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return;
    }
    noteWritten(target.substr(0, target.rfind('/')), image.size() + kPictureTrailer);
}

int MadeAhead::lockFile() const {
    if (!lockFile_.valid()) {
        lockFile_.reset(
            ::open((stem_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    }
    return lockFile_.get();
}

MadeAhead::Lock MadeAhead::lock(uint16_t id, ImageKind kind, std::chrono::milliseconds wait) const {
    Lock lock;
    const int fd = lockFile();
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
    return fd >= 0 && setLock(fd, F_RDLCK, kMakerByte, false);
}

void MadeAhead::waitForMakers() const {
    const int fd = lockFile();
    if (fd >= 0 && setLock(fd, F_WRLCK, kMakerByte, true)) {
        setLock(fd, F_UNLCK, kMakerByte, false);
    }
}

} // namespace swf::cache
