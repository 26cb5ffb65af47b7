#define _GNU_SOURCE
#include "RunEntry.h"

#include "ByteOrder.h"
#include "FileIo.h"
#include "Fnv1a.h"

#include <errno.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kMagic[8] = {'P', 'V', 'R', 'U', 'N', '0', '0', '1'};
static const uint64_t kSampled = 64 * 1024;
/* Largest entry ever read back: a picture of the largest bitmap, encoded
 * without any gain, is well below it. */
static const uint64_t kMaxEntry = (uint64_t)2 << 30;

/* The CRC `*crc` continued over `size` bytes at `offset`, read in small
 * pieces: a fresh buffer of the whole size would cost more in page faults than
 * the reading itself. */
static int checksum_of(int fd, uint64_t offset, uint64_t size, uint32_t* crc) {
    uint8_t piece[16 * 1024];
    while (size > 0) {
        const size_t n = size < sizeof piece ? (size_t)size : sizeof piece;
        if (io_read_at(fd, piece, n, offset) != 0) {
            return -1;
        }
        *crc = libdeflate_crc32(*crc, piece, n);
        offset += n;
        size -= n;
    }
    return 0;
}

int run_identity_of(int fd, struct run_identity* identity) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    memset(identity, 0, sizeof *identity);
    identity->device = (uint64_t)st.st_dev;
    identity->inode = (uint64_t)st.st_ino;
    identity->size = (uint64_t)st.st_size;
    identity->modified_seconds = (int64_t)st.st_mtim.tv_sec;
    identity->modified_nanoseconds = (uint32_t)st.st_mtim.tv_nsec;
    identity->changed_seconds = (int64_t)st.st_ctim.tv_sec;
    identity->changed_nanoseconds = (uint32_t)st.st_ctim.tv_nsec;
    const uint64_t sampled = identity->size < kSampled ? identity->size : kSampled;
    if (checksum_of(fd, 0, sampled, &identity->head_checksum) != 0 ||
        checksum_of(fd, identity->size - sampled, sampled, &identity->tail_checksum) != 0) {
        return -1;
    }
    return 0;
}

/* The coarsest timestamp granularity a stamp's nanoseconds allow, in
 * nanoseconds: a stamp is a multiple of its file system's granularity, so
 * 120000000 comes from a granularity of at most 10 ms, 0 from whole seconds or
 * the two seconds of FAT file systems. */
int run_identity_same(const struct run_identity* a, const struct run_identity* b) {
    return a->device == b->device && a->inode == b->inode && a->size == b->size &&
           a->modified_seconds == b->modified_seconds &&
           a->modified_nanoseconds == b->modified_nanoseconds &&
           a->changed_seconds == b->changed_seconds &&
           a->changed_nanoseconds == b->changed_nanoseconds &&
           a->head_checksum == b->head_checksum && a->tail_checksum == b->tail_checksum;
}

static int64_t granularity_of(uint32_t nanoseconds) {
    if (nanoseconds == 0) {
        return 2000000000;
    }
    int64_t granularity = 1;
    while (nanoseconds % 10 == 0) {
        nanoseconds /= 10;
        granularity *= 10;
    }
    return granularity;
}

/* Whether the stamp is older than `start` by at least its granularity. */
static int stamp_settled(int64_t seconds, uint32_t nanoseconds, const struct timespec* start) {
    if (seconds > (int64_t)start->tv_sec) {
        return 0;
    }
    if (seconds < (int64_t)start->tv_sec - 2) {
        return 1; /* older than any granularity */
    }
    const int64_t age =
        ((int64_t)start->tv_sec - seconds) * 1000000000 + (int64_t)start->tv_nsec - nanoseconds;
    return age >= granularity_of(nanoseconds);
}

int run_identity_settled(const struct run_identity* identity, const struct timespec* start) {
    return stamp_settled(identity->modified_seconds, identity->modified_nanoseconds, start) &&
           stamp_settled(identity->changed_seconds, identity->changed_nanoseconds, start);
}

void run_entry_name(const char* source, unsigned id, int kind, char name[RUN_ENTRY_NAME_SIZE]) {
    /* FNV-1a: spreads paths over entry names; which file an entry belongs to
     * is told by the identity inside it, not by its name. */
    const uint64_t h = swf_fnv1a(source, strlen(source));
    snprintf(name, RUN_ENTRY_NAME_SIZE, "%016llx-%u.%s", (unsigned long long)h, id,
             kind == RUN_ENTRY_JPEG ? "jpg" : "png");
}

static uint32_t entry_checksum(const uint8_t* header, const uint8_t* picture, uint64_t size) {
    const uint32_t crc = libdeflate_crc32(0, header, RUN_ENTRY_CHECKSUM_AT);
    return size > 0 ? libdeflate_crc32(crc, picture, (size_t)size) : crc;
}

void run_entry_header(const struct run_identity* identity, unsigned id, int kind,
                      const uint8_t* picture, uint64_t size,
                      uint8_t header[RUN_ENTRY_HEADER_SIZE]) {
    memset(header, 0, RUN_ENTRY_HEADER_SIZE);
    memcpy(header + RUN_ENTRY_MAGIC_AT, kMagic, sizeof kMagic);
    swf_put_le(header + RUN_ENTRY_DEVICE_AT, identity->device, 8);
    swf_put_le(header + RUN_ENTRY_INODE_AT, identity->inode, 8);
    swf_put_le(header + RUN_ENTRY_SIZE_AT, identity->size, 8);
    swf_put_le(header + RUN_ENTRY_MODIFIED_SECONDS_AT, (uint64_t)identity->modified_seconds, 8);
    swf_put_le(header + RUN_ENTRY_MODIFIED_NANOSECONDS_AT, identity->modified_nanoseconds, 4);
    swf_put_le(header + RUN_ENTRY_CHANGED_NANOSECONDS_AT, identity->changed_nanoseconds, 4);
    swf_put_le(header + RUN_ENTRY_CHANGED_SECONDS_AT, (uint64_t)identity->changed_seconds, 8);
    swf_put_le(header + RUN_ENTRY_HEAD_CHECKSUM_AT, identity->head_checksum, 4);
    swf_put_le(header + RUN_ENTRY_TAIL_CHECKSUM_AT, identity->tail_checksum, 4);
    swf_put_le(header + RUN_ENTRY_ID_AT, id, 2);
    header[RUN_ENTRY_KIND_AT] = (uint8_t)kind;
    swf_put_le(header + RUN_ENTRY_PICTURE_SIZE_AT, size, 8);
    swf_put_le(header + RUN_ENTRY_CHECKSUM_AT, entry_checksum(header, picture, size), 4);
}

int run_folder_open(const char* path) {
    if (!path || !*path) {
        return -1;
    }
    const int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (folder < 0) {
        return -1;
    }
    if (fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 07777) != 0700) {
        close(folder);
        return -1;
    }
    return folder;
}

/* Whether the header read from an entry of `size` bytes names picture `id` of
 * `kind`, as long as the rest of the entry, made from the file the path
 * `source` names now. */
static int header_is_sound(const uint8_t* header, uint64_t size, const char* source, unsigned id,
                           int kind) {
    if (memcmp(header + RUN_ENTRY_MAGIC_AT, kMagic, sizeof kMagic) != 0 ||
        swf_get_le(header + RUN_ENTRY_PICTURE_SIZE_AT, 8) != size - RUN_ENTRY_HEADER_SIZE ||
        swf_get_le(header + RUN_ENTRY_ID_AT, 2) != id || header[RUN_ENTRY_KIND_AT] != kind) {
        return 0;
    }
    const int current = open(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (current < 0) {
        return 0;
    }
    struct run_identity now;
    const int known = run_identity_of(current, &now) == 0;
    close(current);
    if (!known) {
        return 0;
    }
    uint8_t expected[RUN_ENTRY_HEADER_SIZE];
    run_entry_header(&now, id, kind, NULL, 0, expected);
    return memcmp(expected + RUN_ENTRY_IDENTITY_AT, header + RUN_ENTRY_IDENTITY_AT,
                  RUN_ENTRY_IDENTITY_END - RUN_ENTRY_IDENTITY_AT) == 0;
}

int run_entry_open(int folder, const char* source, unsigned id, int kind, struct run_entry* entry) {
    char name[RUN_ENTRY_NAME_SIZE];
    run_entry_name(source, id, kind, name);
    /* Never a link, and never blocking on a FIFO or device put in its place. */
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    uint8_t probe = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        (uint64_t)st.st_size >= RUN_ENTRY_HEADER_SIZE && (uint64_t)st.st_size <= kMaxEntry &&
        io_read_at(fd, entry->header, RUN_ENTRY_HEADER_SIZE, 0) == 0 &&
        pread(fd, &probe, 1, st.st_size) == 0 /* not longer than a moment ago */ &&
        header_is_sound(entry->header, (uint64_t)st.st_size, source, id, kind)) {
        entry->fd = fd;
        entry->picture_size = (uint64_t)st.st_size - RUN_ENTRY_HEADER_SIZE;
        return 0;
    }
    close(fd);
    return -1;
}

int run_entry_copy(const struct run_entry* entry, int to) {
    /* What is checked is what was written, so a picture that changes or
     * breaks on the way is caught too. */
    uint32_t crc = entry_checksum(entry->header, NULL, 0);
    if (io_copy_range(entry->fd, RUN_ENTRY_HEADER_SIZE, entry->picture_size, to) != 0 ||
        checksum_of(to, 0, entry->picture_size, &crc) != 0) {
        return -1;
    }
    if (crc != swf_get_le(entry->header + RUN_ENTRY_CHECKSUM_AT, 4)) {
        errno = EBADMSG;
        return -1;
    }
    return 0;
}

void run_entry_close(struct run_entry* entry) {
    close(entry->fd);
    entry->fd = -1;
}

int run_entry_take(int folder, const char* source, unsigned id, int kind, uint8_t** entry,
                   size_t* size) {
    struct run_entry open;
    if (run_entry_open(folder, source, id, kind, &open) != 0) {
        return -1;
    }
    const size_t total = RUN_ENTRY_HEADER_SIZE + (size_t)open.picture_size;
    uint8_t* bytes = malloc(total);
    uint8_t* picture = bytes ? bytes + RUN_ENTRY_HEADER_SIZE : NULL;
    const int taken =
        bytes != NULL &&
        io_read_at(open.fd, picture, (size_t)open.picture_size, RUN_ENTRY_HEADER_SIZE) == 0 &&
        entry_checksum(open.header, picture, open.picture_size) ==
            swf_get_le(open.header + RUN_ENTRY_CHECKSUM_AT, 4);
    if (taken) {
        memcpy(bytes, open.header, RUN_ENTRY_HEADER_SIZE);
    }
    run_entry_close(&open);
    if (!taken) {
        free(bytes);
        return -1;
    }
    *entry = bytes;
    *size = total;
    return 0;
}
