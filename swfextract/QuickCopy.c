/*
 * Serves one image call from the cache without the full tool. It finds the cache folder, derives a
 * key from the source file's identity and the bytes at its two ends, hashes that key into a file
 * stem, and names the picture file from the stem, the id and the kind. A picture file holds the
 * picture, then the key, then a trailer with both lengths, a checksum chained over 16384-byte
 * blocks of picture and key, and a mark. Output goes through pv_new_file_open, _write and _commit
 * (or _discard), so the target appears whole or not at all. pv_quick_call runs these steps in that
 * order and returns 0 as soon as any of them fails.
 */
#define _GNU_SOURCE
#include "QuickCopy.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* ---- checksum: the rounds of XXH64 ---- */

static const uint64_t P1 = 11400714785074694791ull;
static const uint64_t P2 = 14029467366897019727ull;
static const uint64_t P3 = 1609587929392839161ull;
static const uint64_t P4 = 9650029242287828579ull;
static const uint64_t P5 = 2870177450012600261ull;

/* Callers pass r from 1 to 63; r = 0 would shift by 64, which C leaves undefined. */
static uint64_t rotl(uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

/* Assembled byte by byte, so the value is little-endian on any host and p need not be aligned. */
static uint64_t read64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

static uint32_t read32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void write64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = (unsigned char)(v >> (8 * i));
    }
}

static uint64_t round64(uint64_t acc, uint64_t input) {
    acc += input * P2;
    acc = rotl(acc, 31);
    return acc * P1;
}

static uint64_t merge64(uint64_t acc, uint64_t value) {
    acc ^= round64(0, value);
    return acc * P1 + P4;
}

/* Inputs of 32 bytes or more run through four lanes of 32-byte stripes, which are then merged. The
   remainder, or a short input as a whole, is folded in 8, then 4, then 1 byte at a time before the
   final mixing. The seed lets checker_add chain blocks, with each block's hash seeding the next. */
uint64_t pv_hash64(const void* data, size_t size, uint64_t seed) {
    const unsigned char* p = (const unsigned char*)data;
    const unsigned char* end = p + size;
    uint64_t h;
    if (size >= 32) {
        uint64_t v1 = seed + P1 + P2;
        uint64_t v2 = seed + P2;
        uint64_t v3 = seed;
        uint64_t v4 = seed - P1;
        do {
            v1 = round64(v1, read64(p));
            v2 = round64(v2, read64(p + 8));
            v3 = round64(v3, read64(p + 16));
            v4 = round64(v4, read64(p + 24));
            p += 32;
        } while (end - p >= 32);
        h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
        h = merge64(h, v1);
        h = merge64(h, v2);
        h = merge64(h, v3);
        h = merge64(h, v4);
    } else {
        h = seed + P5;
    }
    h += (uint64_t)size;
    for (; end - p >= 8; p += 8) {
        h ^= round64(0, read64(p));
        h = rotl(h, 27) * P1 + P4;
    }
    if (end - p >= 4) {
        h ^= (uint64_t)read32(p) * P1;
        h = rotl(h, 23) * P2 + P3;
        p += 4;
    }
    for (; p < end; ++p) {
        h ^= *p * P5;
        h = rotl(h, 11) * P1;
    }
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}

/* The checksum of a stream in blocks of PV_CHECK_BLOCK bytes. */
enum { PV_CHECK_BLOCK = 16384 };
/* Gathers a stream into blocks of exactly PV_CHECK_BLOCK bytes and hashes each one with the
   previous value as seed. The result therefore depends only on the bytes, never on how the caller
   split them. */
struct checker {
    uint64_t value;
    size_t fill;
    unsigned char block[PV_CHECK_BLOCK];
};

/* A whole block that arrives while nothing is buffered is hashed in place; other bytes are
   buffered until a block fills. Example: adding 10000 and then 10000 bytes buffers the first
   10000, hashes a block once 6384 more arrive, and leaves 3616 buffered. */
static void checker_add(struct checker* c, const void* data, size_t size) {
    const unsigned char* p = (const unsigned char*)data;
    while (size > 0) {
        size_t n = PV_CHECK_BLOCK - c->fill;
        if (n > size) {
            n = size;
        }
        if (c->fill == 0 && n == PV_CHECK_BLOCK) {
            c->value = pv_hash64(p, n, c->value); /* a whole block: no copy */
        } else {
            memcpy(c->block + c->fill, p, n);
            c->fill += n;
            if (c->fill == PV_CHECK_BLOCK) {
                c->value = pv_hash64(c->block, PV_CHECK_BLOCK, c->value);
                c->fill = 0;
            }
        }
        p += n;
        size -= n;
    }
}

/* Hashes a final partial block, if there is one; for an empty stream the starting value comes back
   unchanged. */
static uint64_t checker_end(struct checker* c) {
    if (c->fill > 0) {
        c->value = pv_hash64(c->block, c->fill, c->value);
        c->fill = 0;
    }
    return c->value;
}

/* ---- the cache folder and keys ---- */

static int append(char* out, size_t capacity, size_t* used, const char* text) {
    /* Appends text at *used and keeps out NUL-terminated; when text and its terminator do not fit,
       it fails without writing anything. */
    const size_t n = strlen(text);
    if (*used + n + 1 > capacity) {
        return -1;
    }
    memcpy(out + *used, text, n + 1);
    *used += n;
    return 0;
}

/* Uses $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache, ignoring relative or unset
   values, and adds the tool's folder below it. With create set, both folders are made with mode
   0700; without it, nothing is made. */
int pv_cache_folder(char* out, size_t capacity, int create) {
    size_t used = 0;
    out[0] = '\0';
    const char* xdg = getenv("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    if (xdg && xdg[0] == '/') {
        if (append(out, capacity, &used, xdg) != 0) {
            return -1;
        }
    } else if (home && home[0] == '/') {
        if (append(out, capacity, &used, home) != 0 ||
            append(out, capacity, &used, "/.cache") != 0) {
            return -1;
        }
    } else {
        return -1;
    }
    if (create) {
        mkdir(out, 0700);
    }
    if (append(out, capacity, &used, "/pictavon-swfextract") != 0) {
        return -1;
    }
    /* chmod runs only on a folder just made, and gives it exactly 0700 whatever the umask took
       away. */
    if (create && mkdir(out, 0700) == 0) {
        chmod(out, 0700);
    }
    struct stat st;
    /* The folder is accepted only if it is a real directory rather than a link, is owned by the
       effective user, and is closed to group and others; anything else returns -1. */
    if (lstat(out, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
        return -1;
    }
    return 0;
}

/* pread leaves the file position alone. Reaching end of file before size bytes have been read
   counts as failure. */
static int read_fully(int fd, void* buffer, size_t size, uint64_t offset) {
    unsigned char* p = (unsigned char*)buffer;
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, (off_t)offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return -1;
        }
        p += n;
        size -= (size_t)n;
        offset += (uint64_t)n;
    }
    return 0;
}

/* The path the open file `fd` was reached by, with every link followed. */
static int canonical_path(int fd, const char* path, char* out, size_t capacity) {
    /* The /proc link names the file that was actually opened, rather than whatever the path names
       now; realpath on the path is the fallback. Either result must fit in capacity together with
       its terminator. */
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, capacity - 1);
    if (n > 0 && (size_t)n < capacity - 1 && out[0] == '/') {
        out[n] = '\0';
        return 0;
    }
    char* real = realpath(path, NULL); /* no /proc */
    if (!real || strlen(real) + 1 > capacity) {
        free(real);
        return -1;
    }
    strcpy(out, real);
    free(real);
    return 0;
}

/* The key stands for the content without reading all of it. It holds the canonical path, the size,
   the modification and change times to the nanosecond, the inode, the device, and hashes of the
   first and last min(size, 4096) bytes. Changing any of these gives a new key and so a new stem.
   Returns the key's length, or -1 when the file is not regular, cannot be read, or the key does
   not fit. */
int pv_source_key(const char* path, char* key, size_t capacity) {
    enum { HEAD_AND_TAIL = 4096 };
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    int length = -1;
    struct stat st;
    char canonical[PV_PATH_MAX];
    unsigned char buffer[HEAD_AND_TAIL];
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        canonical_path(fd, path, canonical, sizeof canonical) == 0) {
        const uint64_t size = (uint64_t)st.st_size;
        const size_t n = size < HEAD_AND_TAIL ? (size_t)size : HEAD_AND_TAIL;
        uint64_t head = 0;
        uint64_t tail = 0;
        int readable = 1;
        /* For a file under 4096 bytes the head and tail hash the same bytes; for an empty file
           both hashes stay 0. */
        if (n > 0) {
            readable = read_fully(fd, buffer, n, 0) == 0;
            head = pv_hash64(buffer, n, 0);
            /* The tail is read from size − n, so it overlaps the head for files under 8192 bytes;
               a 5000-byte file has its tail read from offset 904. */
            readable = readable && read_fully(fd, buffer, n, size - n) == 0;
            tail = pv_hash64(buffer, n, 0);
        }
        if (readable) {
            const int written = snprintf(
                key, capacity,
                "swfextract cache 2\n%s\n%llu %lld.%09ld %lld.%09ld %llu %llu %016llx "
                "%016llx",
                canonical, (unsigned long long)size, (long long)st.st_mtim.tv_sec,
                (long)st.st_mtim.tv_nsec, (long long)st.st_ctim.tv_sec, (long)st.st_ctim.tv_nsec,
                (unsigned long long)st.st_ino, (unsigned long long)st.st_dev,
                (unsigned long long)head, (unsigned long long)tail);
            length = written > 0 && (size_t)written < capacity ? written : -1;
        }
    }
    close(fd);
    return length;
}

/* Runs FNV-1a over the whole key and writes the result as 16 hex digits after the folder.
   Different keys can share a stem, which is why each picture file also stores its full key and it
   is compared on reading. */
int pv_cache_stem(const char* folder, const char* key, size_t keyLength, char* out,
                  size_t capacity) {
    uint64_t hash = 1469598103934665603ull; /* FNV-1a */
    for (size_t i = 0; i < keyLength; ++i) {
        hash = (hash ^ (unsigned char)key[i]) * 1099511628211ull;
    }
    const int n = snprintf(out, capacity, "%s/%016llx", folder, (unsigned long long)hash);
    return n > 0 && (size_t)n < capacity ? 0 : -1;
}

/* ---- made pictures ---- */

static const char kPictureMark[8] = {'P', 'V', 'S', 'W', 'F', 'P', '0', '2'};

/* Example: stem S, id 7 and png give S.7.png.out. */
int pv_picture_path(const char* stem, unsigned id, int png, char* out, size_t capacity) {
    const int n = snprintf(out, capacity, "%s.%u.%s.out", stem, id, png ? "png" : "jpg");
    return n > 0 && (size_t)n < capacity ? 0 : -1;
}

/* The checksum runs over all the pieces and then the key, using the same 16384-byte blocking that
   check_picture reads in. A picture stored in pieces therefore checks the same as one read whole.
   The picture length, key length and checksum are stored little-endian at offsets 0, 8 and 16, and
   the mark at 24. */
void pv_picture_trailer(const struct pv_piece* pieces, size_t count, const char* key,
                        size_t keyLength, unsigned char trailer[PV_PICTURE_TRAILER]) {
    struct checker checker;
    checker.value = 0;
    checker.fill = 0;
    size_t pictureLength = 0;
    for (size_t i = 0; i < count; ++i) {
        checker_add(&checker, pieces[i].data, pieces[i].size);
        pictureLength += pieces[i].size;
    }
    checker_add(&checker, key, keyLength);
    memset(trailer, 0, PV_PICTURE_TRAILER);
    write64(trailer, (uint64_t)pictureLength);
    write64(trailer + 8, (uint64_t)keyLength); /* 4 bytes, then 4 zero bytes */
    write64(trailer + 16, checker_end(&checker));
    memcpy(trailer + 24, kPictureMark, 8);
}

/* Opens a made picture and checks its trailer: the file, with the picture's
 * length and checksum, or -1 (`*absent` set when there is no such file). */
static int open_picture(const char* path, size_t keyLength, uint64_t* pictureLength, uint64_t* sum,
                        int* absent) {
    *absent = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *absent = errno == ENOENT;
        return -1;
    }
    struct stat st;
    unsigned char trailer[PV_PICTURE_TRAILER];
    /* Rejects a file too short for trailer and key, one without the mark, and one with a different
       key length. It also rejects a file whose stored picture length does not account for exactly
       the remaining bytes, so a cut-short or extended file fails here. */
    if (fstat(fd, &st) != 0 || (uint64_t)st.st_size < PV_PICTURE_TRAILER + keyLength ||
        read_fully(fd, trailer, PV_PICTURE_TRAILER, (uint64_t)st.st_size - PV_PICTURE_TRAILER) !=
            0 ||
        memcmp(trailer + 24, kPictureMark, 8) != 0 || read64(trailer + 8) != keyLength ||
        read64(trailer) != (uint64_t)st.st_size - PV_PICTURE_TRAILER - keyLength) {
        close(fd);
        return -1; /* cut short, or not one of ours */
    }
    *pictureLength = read64(trailer);
    *sum = read64(trailer + 16);
    return fd;
}

/* Checks a picture against the checksum in its file `file`: its bytes read
 * from `picture` (the same file, or a copy of them), the key that follows
 * from `file`. The picture's bytes go to `sink` when there is one. */
static int check_picture(int file, int picture, uint64_t pictureLength, const char* key,
                         size_t keyLength, uint64_t expected, pv_sink sink, void* context) {
    /* Reads in the same 16384-byte blocks the writer hashed: picture bytes from picture, followed,
       once the picture ends, by key bytes from file. Example: for a 20000-byte picture and a
       200-byte key, the first block is 16384 picture bytes and the second is 3616 picture bytes
       plus 200 key bytes. */
    const uint64_t total = pictureLength + keyLength;
    unsigned char block[PV_CHECK_BLOCK];
    uint64_t sum = 0;
    for (uint64_t offset = 0; offset < total;) {
        const size_t n =
            total - offset < PV_CHECK_BLOCK ? (size_t)(total - offset) : PV_CHECK_BLOCK;
        size_t inPicture = 0;
        if (offset < pictureLength) {
            inPicture = pictureLength - offset < n ? (size_t)(pictureLength - offset) : n;
        }
        if ((inPicture > 0 && read_fully(picture, block, inPicture, offset) != 0) ||
            (n > inPicture &&
             read_fully(file, block + inPicture, n - inPicture, offset + inPicture) != 0)) {
            return 0;
        }
        sum = pv_hash64(block, n, sum);
        /* The sink receives picture bytes before the checksum is known, so a caller must throw
           away what it received whenever this returns 0. */
        if (inPicture > 0 && sink && sink(context, block, inPicture) != 0) {
            return 0;
        }
        /* The key that follows must be this content's. */
        const size_t keyAt = (size_t)(offset + inPicture - pictureLength);
        if (memcmp(block + inPicture, key + keyAt, n - inPicture) != 0) {
            return 0;
        }
        offset += n;
    }
    /* Returns 1 only when every read succeeded, every key byte matched and the checksum equals the
       trailer's. */
    return sum == expected;
}

/* Returns -1 when there is no picture file and 0 when it is damaged, belongs to other content or
   the sink failed. Returns 1 when the picture is whole. */
int pv_read_picture(const char* path, const char* key, size_t keyLength, pv_sink sink,
                    void* context) {
    uint64_t pictureLength = 0;
    uint64_t sum = 0;
    int absent = 0;
    const int fd = open_picture(path, keyLength, &pictureLength, &sum, &absent);
    if (fd < 0) {
        return absent ? -1 : 0;
    }
    const int whole = check_picture(fd, fd, pictureLength, key, keyLength, sum, sink, context);
    close(fd);
    return whole;
}

/* Asks, without taking a lock, whether any lock is held on the maker byte. The probe uses a write
   lock, so shared locks held there are reported too. A freshly opened description has no locks of
   its own that could hide them. */
static int maker_at_work(int lockFile) {
    struct flock region;
    memset(&region, 0, sizeof region);
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = (off_t)PV_MAKER_BYTE;
    region.l_len = 1;
    return fcntl(lockFile, F_OFD_GETLK, &region) == 0 && region.l_type != F_UNLCK;
}

/* Uses the monotonic clock, so clock changes do not move the deadline. */
static long long now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* Returns 1 once the picture exists before the deadline. It returns 0 at once when the lock file
   cannot be opened, inotify is unavailable, path has no folder part, or no maker is marked. It
   stops waiting as soon as the last maker lets go. */
int pv_wait_for_picture(const char* stem, const char* path, int milliseconds) {
    char lockPath[PV_PATH_MAX];
    if (snprintf(lockPath, sizeof lockPath, "%s.lock", stem) >= (int)sizeof lockPath) {
        return 0;
    }
    const int lockFile = open(lockPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (lockFile < 0) {
        return 0;
    }
    int there = 0;
    const int events = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const char* slash = strrchr(path, '/');
    char folder[PV_PATH_MAX];
    if (events >= 0 && slash && (size_t)(slash - path) < sizeof folder && maker_at_work(lockFile)) {
        memcpy(folder, path, (size_t)(slash - path));
        folder[slash - path] = '\0';
        /* Pictures are renamed into place. */
        inotify_add_watch(events, folder, IN_MOVED_TO);
        const long long deadline = now_ms() + milliseconds;
        for (;;) {
            there = access(path, F_OK) == 0;
            const long long left = deadline - now_ms();
            if (there || left <= 0 || !maker_at_work(lockFile)) {
                break;
            }
            /* Woken by any picture put in place; looked at now and then
             * anyway, in case the maker has ended. */
            struct pollfd wake = {events, POLLIN, 0};
            /* Sleeps at most 20 ms at a time, because a maker that ends releases its lock without
               causing any file event. */
            poll(&wake, 1, left < 20 ? (int)left : 20);
            /* Events serve only as wake-ups; the nonblocking descriptor is emptied so that the
               next poll waits again. */
            char drained[4096];
            while (read(events, drained, sizeof drained) > 0) {
            }
        }
    }
    if (events >= 0) {
        close(events);
    }
    close(lockFile);
    return there;
}

/* ---- files written whole or not at all ---- */

uint64_t pv_random(void) {
    /* GRND_NONBLOCK makes getrandom fail rather than wait while the kernel generator is not ready. */
    uint64_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != (ssize_t)sizeof value) {
        /* No kernel generator: the time and an address still make clashes
         * unlikely, and every temporary file is created exclusively. */
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        value = (uint64_t)now.tv_nsec * 0x9e3779b97f4a7c15ull ^ (uint64_t)now.tv_sec ^
                (uint64_t)(uintptr_t)&value ^ (uint64_t)getpid() << 40;
    }
    return value;
}

/* Gives an O_TMPFILE file a name by linking its /proc descriptor path; linkat fails with EEXIST
   when that name is taken. */
static int link_unnamed(int fd, const char* name) {
    char procPath[64];
    snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, procPath, AT_FDCWD, name, AT_SYMLINK_FOLLOW);
}

int pv_new_file_open(struct pv_new_file* file, const char* target) {
    file->fd = -1;
    file->named = 0;
    file->target = target;
    const char* slash = strrchr(target, '/');
    const char* name = slash ? slash + 1 : target;
    const size_t folderLength = slash ? (size_t)(slash - target) : 0;
    /* Leaves room for the folder plus the temporary name: a slash, a dot, at most 200 bytes of
       name, a dot, 16 hex digits, a tilde and a terminator. */
    if (folderLength + 260 > sizeof file->folder) {
        return ENAMETOOLONG;
    }
    if (!slash) {
        strcpy(file->folder, ".");
    } else if (folderLength == 0) {
        strcpy(file->folder, "/");
    } else {
        memcpy(file->folder, target, folderLength);
        file->folder[folderLength] = '\0';
    }
    /* .NAME.RANDOM~ beside the target, the name cut to stay within the longest
     * file name */
    const int prefix = slash ? (int)folderLength + 1 : 0;
    snprintf(file->temporary, sizeof file->temporary, "%.*s.%.200s.%016llx~", prefix, target, name,
             (unsigned long long)pv_random());
    /* Preferred: an unnamed file, so that a killed run leaves nothing at all. */
    /* (Open for reading too: what was written can be read back.) */
    file->fd = open(file->folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (file->fd < 0) {
        /* Without O_TMPFILE, a named temporary is used instead; O_EXCL makes a clash with an
           existing name fail rather than reuse that file. */
        file->fd = open(file->temporary, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (file->fd < 0) {
            return errno;
        }
        file->named = 1;
    }
    return 0;
}

/* Loops over short writes and EINTR, and reports a write that returns 0 as ENOSPC. Returns 0, or
   an errno value with *step naming the failed call. */
int pv_new_file_write(struct pv_new_file* file, const void* data, size_t size, const char** step) {
    const unsigned char* p = (const unsigned char*)data;
    while (size > 0) {
        const ssize_t n = write(file->fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            *step = "write";
            return n < 0 ? errno : ENOSPC;
        }
        p += n;
        size -= (size_t)n;
    }
    return 0;
}

/* Returns 0 with the file in place as target, or an errno value. *step is "close" when a close
   failed and stays NULL when a link or rename failed. In every case the descriptor ends up closed
   and no temporary name is left behind. */
int pv_new_file_commit(struct pv_new_file* file, const char** step) {
    *step = NULL;
    int error = 0;
    if (!file->named) {
        /* A new file is linked under its name at once; one that exists is
         * replaced through a temporary name. */
        if (link_unnamed(file->fd, file->target) == 0) {
            const int closed = close(file->fd);
            file->fd = -1;
            if (closed != 0) {
                error = errno;
                unlink(file->target);
                *step = "close";
                return error;
            }
            return 0;
        }
        if (link_unnamed(file->fd, file->temporary) != 0) {
            error = errno;
            close(file->fd);
            file->fd = -1;
            return error;
        }
        file->named = 1;
    }
    const int closed = close(file->fd);
    file->fd = -1;
    if (closed != 0) {
        error = errno;
        *step = "close";
    } else if (rename(file->temporary, file->target) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(file->temporary);
    }
    return error;
}

/* Closing an unnamed file frees it, and a named temporary is removed. fd and named are reset, so a
   second call does nothing. */
void pv_new_file_discard(struct pv_new_file* file) {
    if (file->fd >= 0) {
        close(file->fd);
        file->fd = -1;
    }
    if (file->named) {
        unlink(file->temporary);
        file->named = 0;
    }
}

/* ---- the call ---- */

static int to_output(void* context, const void* data, size_t size) {
    /* Adapts pv_new_file_write to the sink signature: 0 lets check_picture go on, and -1 stops it. */
    const char* step = NULL;
    return pv_new_file_write((struct pv_new_file*)context, data, size, &step) == 0 ? 0 : -1;
}

/* Copies `length` bytes from the start of `from` to `to` inside the kernel. */
static int copy_range(int from, int to, uint64_t length) {
    /* copy_file_range advances offset itself, and the output's own file position moves with what
       is written. A call that copies nothing, as when the source holds fewer than length bytes,
       counts as failure. */
    loff_t offset = 0;
    while ((uint64_t)offset < length) {
        const ssize_t n = copy_file_range(from, &offset, to, NULL, (size_t)(length - offset), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return 0;
        }
    }
    return 1;
}

/* Returns 1 only when output now holds the checked picture; on 0, no output is left in place and
   the call is left to the caller. The cache folder is only looked up here, never made. */
int pv_quick_call(const char* source, unsigned id, int png, const char* output,
                  int waitMilliseconds) {
    /* One call per process: room of its own, off the stack. */
    static char key[PV_KEY_MAX];
    static char folder[PV_PATH_MAX];
    static char stem[PV_PATH_MAX];
    static char picture[PV_PATH_MAX];
    static struct pv_new_file out;
    if (pv_cache_folder(folder, sizeof folder, 0) != 0) {
        return 0;
    }
    const int keyLength = pv_source_key(source, key, sizeof key);
    if (keyLength < 0 || pv_cache_stem(folder, key, (size_t)keyLength, stem, sizeof stem) != 0 ||
        pv_picture_path(stem, id, png, picture, sizeof picture) != 0) {
        return 0;
    }
    uint64_t pictureLength = 0;
    uint64_t sum = 0;
    int absent = 0;
    int file = open_picture(picture, (size_t)keyLength, &pictureLength, &sum, &absent);
    /* Waits only when the file is absent; a damaged or mismatched file is not waited for. */
    if (file < 0 && absent && waitMilliseconds > 0 &&
        pv_wait_for_picture(stem, picture, waitMilliseconds)) {
        file = open_picture(picture, (size_t)keyLength, &pictureLength, &sum, &absent);
    }
    /* An empty picture marks one the maker could not make. */
    if (file < 0 || pictureLength == 0 || pv_new_file_open(&out, output) != 0) {
        if (file >= 0) {
            close(file);
        }
        return 0;
    }
    /* Copied inside the kernel, then read back from the new file, which
     * nobody else can reach yet, to be checked; where the system cannot copy
     * between the two, through the checker. */
    int whole = copy_range(file, out.fd, pictureLength) &&
                check_picture(file, out.fd, pictureLength, key, (size_t)keyLength, sum, NULL, NULL);
    /* When the copy or its check fails, the partial output is dropped. A fresh output is then
       streamed through check_picture, which writes the picture bytes while it verifies them. */
    if (!whole) {
        pv_new_file_discard(&out);
        whole =
            pv_new_file_open(&out, output) == 0 &&
            check_picture(file, file, pictureLength, key, (size_t)keyLength, sum, to_output, &out);
    }
    close(file);
    const char* step = NULL;
    /* Committed only after a passing check, so a damaged picture never reaches output. */
    if (whole && pv_new_file_commit(&out, &step) == 0) {
        return 1;
    }
    pv_new_file_discard(&out);
    return 0;
}
