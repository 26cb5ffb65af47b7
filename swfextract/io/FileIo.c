#define _GNU_SOURCE
#include "FileIo.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <time.h>
#include <unistd.h>

const char* io_descriptor_links = "/proc/self/fd";
int io_copy_in_kernel = 1;

ptrdiff_t io_read_all(int fd, void* out, size_t size) {
    uint8_t* p = out;
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, p + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += (size_t)got;
    }
    return (ptrdiff_t)done;
}

int io_read_at(int fd, void* out, size_t size, uint64_t offset) {
    uint8_t* p = out;
    while (size > 0) {
        const ssize_t got = pread(fd, p, size, (off_t)offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return -1;
        }
        p += got;
        size -= (size_t)got;
        offset += (uint64_t)got;
    }
    return 0;
}

/* The ways io_copy_range copies, tried in this order. */
enum copy_way { COPY_IN_FILE_SYSTEM, COPY_SPLICED, COPY_READ_WRITE };

/* Whether the kernel refused to copy between these two files this way (rather
 * than failed to): the next way may still work. */
static int copy_refused(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

/* Copies up to `size` bytes at `offset` of `from` to the position of `to` one
 * way. Returns the count, 0 when nothing is left to read, -1 on an error. */
static ptrdiff_t copy_once(enum copy_way way, int from, uint64_t offset, uint64_t size, int to) {
    /* At most 1 GiB a call: the kernel copies less than 2 GiB at once anyway. */
    const size_t piece = size < ((size_t)1 << 30) ? (size_t)size : (size_t)1 << 30;
    if (way == COPY_IN_FILE_SYSTEM) {
        loff_t at = (loff_t)offset;
        return copy_file_range(from, &at, to, NULL, piece, 0);
    }
    if (way == COPY_SPLICED) {
        off_t at = (off_t)offset;
        return sendfile(to, from, &at, piece);
    }
    uint8_t buffer[16 * 1024];
    const size_t n = size < sizeof buffer ? (size_t)size : sizeof buffer;
    const ssize_t got = pread(from, buffer, n, (off_t)offset);
    if (got <= 0) {
        return got;
    }
    const struct iovec written = {buffer, (size_t)got};
    return io_write_all(to, &written, 1) == 0 ? got : -1;
}

int io_copy_range(int from, uint64_t offset, uint64_t size, int to) {
    enum copy_way way = io_copy_in_kernel ? COPY_IN_FILE_SYSTEM : COPY_READ_WRITE;
    while (size > 0) {
        const ptrdiff_t copied = copy_once(way, from, offset, size, to);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        /* A kernel copy that refuses these files, or copies nothing (as from
         * files that say they are empty), leaves it to the next way; what
         * was copied stays, and the next way goes on after it. */
        if (way != COPY_READ_WRITE && (copied == 0 || (copied < 0 && copy_refused(errno)))) {
            ++way;
            continue;
        }
        if (copied < 0) {
            return -1;
        }
        if (copied == 0) {
            errno = EIO; /* shorter than it was said to be */
            return -1;
        }
        offset += (uint64_t)copied;
        size -= (uint64_t)copied;
    }
    return 0;
}

int io_write_all(int fd, const struct iovec* pieces, size_t count) {
    struct iovec left[64];
    /* The pieces are taken in batches; `skip` is how much of the first piece
     * of a batch was written already. */
    size_t first = 0;
    size_t skip = 0;
    while (first < count) {
        size_t n = 0;
        size_t bytes = 0;
        for (size_t i = first; i < count && n < sizeof left / sizeof *left && n < IOV_MAX; ++i) {
            left[n] = pieces[i];
            if (i == first) {
                left[n].iov_base = (uint8_t*)left[n].iov_base + skip;
                left[n].iov_len -= skip;
            }
            bytes += left[n].iov_len;
            ++n;
        }
        const ssize_t written = writev(fd, left, (int)n);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return -1;
        }
        size_t done = (size_t)written;
        if (done == 0 && bytes > 0) {
            errno = ENOSPC;
            return -1;
        }
        /* Step past what was written, which may end inside a piece. */
        while (first < count && done >= pieces[first].iov_len - skip) {
            done -= pieces[first].iov_len - skip;
            skip = 0;
            ++first;
        }
        skip += done;
    }
    return 0;
}

/* A random number for temporary names: the kernel's, else one made of the
 * time and addresses (every temporary file is created exclusively, so a clash
 * only fails a write, and is unlikely even so). */
static uint64_t random_for_names(void) {
    uint64_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != (ssize_t)sizeof value) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        value = (uint64_t)now.tv_nsec * 0x9e3779b97f4a7c15ull ^ (uint64_t)now.tv_sec ^
                (uint64_t)(uintptr_t)&value ^ (uint64_t)getpid() << 40;
    }
    return value;
}

void io_temporary_name(const char* leaf, char name[IO_TEMPORARY_NAME_SIZE]) {
    snprintf(name, IO_TEMPORARY_NAME_SIZE, ".%.200s.%016llx~", leaf,
             (unsigned long long)random_for_names());
}

/* Gives the unnamed file `fd` the name `name` (relative to `folder`); fails
 * when the name is taken. */
static int link_unnamed(int fd, int folder, const char* name) {
    char self[PATH_MAX];
    const int length = snprintf(self, sizeof self, "%s/%d", io_descriptor_links, fd);
    if (length < 0 || (size_t)length >= sizeof self) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW);
}

static int fail(enum io_failure* failure, enum io_failure what, int error) {
    *failure = what;
    errno = error;
    return -1;
}

/* The folder part of `name` and the temporary name beside its leaf, both
 * relative to the same folder as `name`. */
static int split_name(const char* name, char folder[PATH_MAX], char temporary[PATH_MAX]) {
    const char* slash = strrchr(name, '/');
    char leafTemporary[IO_TEMPORARY_NAME_SIZE];
    io_temporary_name(slash ? slash + 1 : name, leafTemporary);
    const size_t folderLength = slash ? (size_t)(slash - name) : 0;
    if (folderLength + 1 + sizeof leafTemporary > PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (!slash) {
        strcpy(folder, ".");
    } else if (slash == name) {
        strcpy(folder, "/");
    } else {
        memcpy(folder, name, folderLength);
        folder[folderLength] = '\0';
    }
    snprintf(temporary, PATH_MAX, "%.*s%s", (int)(slash ? folderLength + 1 : 0), name,
             leafTemporary);
    return 0;
}

/* Writes a temporary file under `temporary` and renames it to `name`. */
static int write_through_temporary(int folder, const char* name, const char* temporary,
                                   io_fill fill, void* context, mode_t mode,
                                   enum io_failure* failure) {
    const int fd =
        openat(folder, temporary, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        return fail(failure, IO_FAILED_CREATE, errno);
    }
    enum io_failure what = IO_FAILED_WRITE;
    int error = 0;
    if (fill(fd, context) != 0) {
        error = errno;
        close(fd);
    } else if (close(fd) != 0) {
        error = errno;
        what = IO_FAILED_CLOSE;
    } else if (renameat(folder, temporary, folder, name) != 0) {
        error = errno;
        what = IO_FAILED_PLACE;
    } else {
        return 0;
    }
    unlinkat(folder, temporary, 0);
    return fail(failure, what, error);
}

struct pieces {
    const struct iovec* pieces;
    size_t count;
};

static int write_pieces(int fd, void* context) {
    const struct pieces* all = context;
    return io_write_all(fd, all->pieces, all->count);
}

int io_write_whole(int folder, const char* name, const struct iovec* pieces, size_t count,
                   mode_t mode, enum io_failure* failure) {
    struct pieces all = {pieces, count};
    return io_write_whole_with(folder, name, write_pieces, &all, mode, failure);
}

int io_write_whole_with(int folder, const char* name, io_fill fill, void* context, mode_t mode,
                        enum io_failure* failure) {
    char folderName[PATH_MAX];
    char temporary[PATH_MAX];
    if (split_name(name, folderName, temporary) != 0) {
        return fail(failure, IO_FAILED_CREATE, errno);
    }
    /* Preferred: an unnamed file, so that a killed run leaves nothing at all. */
    const int fd = openat(folder, folderName, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0) {
        return write_through_temporary(folder, name, temporary, fill, context, mode, failure);
    }
    if (fill(fd, context) != 0) {
        const int error = errno;
        close(fd);
        return fail(failure, IO_FAILED_WRITE, error);
    }
    /* A new name is linked at once; a name taken is replaced through a
     * temporary name. */
    int placed = link_unnamed(fd, folder, name);
    int temporaryLinked = 0;
    if (placed != 0 && errno == EEXIST) {
        placed = link_unnamed(fd, folder, temporary);
        temporaryLinked = placed == 0;
    }
    if (placed != 0) {
        const int error = errno;
        close(fd);
        if (error == ENOENT && faccessat(folder, folderName, F_OK, 0) == 0) {
            /* The folder is there but the descriptor's link is not (a
             * sandbox without /proc): written again, under a temporary name. */
            return write_through_temporary(folder, name, temporary, fill, context, mode, failure);
        }
        return fail(failure, IO_FAILED_PLACE, error);
    }
    if (close(fd) != 0) {
        const int error = errno;
        unlinkat(folder, temporaryLinked ? temporary : name, 0);
        return fail(failure, IO_FAILED_CLOSE, error);
    }
    if (temporaryLinked && renameat(folder, temporary, folder, name) != 0) {
        const int error = errno;
        unlinkat(folder, temporary, 0);
        return fail(failure, IO_FAILED_PLACE, error);
    }
    return 0;
}
