/* Reading and writing files, in C so that the tool and its small front share
 * one copy: the read and write loops that go on after a signal, the names of
 * temporary files, and the writer that puts a file in place whole or not at
 * all. */
#ifndef SWFEXTRACT_FILE_IO_H
#define SWFEXTRACT_FILE_IO_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <sys/uio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads up to `size` bytes from the descriptor's position, fewer only at the
 * end of the file. Returns the count, or -1 on an error (errno says which). */
ptrdiff_t io_read_all(int fd, void* out, size_t size);

/* Reads exactly `size` bytes at `offset`. Returns 0, or -1 on an error or a
 * short file. */
int io_read_at(int fd, void* out, size_t size, uint64_t offset);

/* Copies `size` bytes at `offset` of `from` to the position of `to`, by the
 * kernel where it can (copy_file_range, else sendfile), else read and written
 * here in small pieces. Returns 0, or -1 on an error (errno says which; EIO
 * when `from` ends early, ENOSPC when nothing more could be written). */
int io_copy_range(int from, uint64_t offset, uint64_t size, int to);

/* Whether io_copy_range asks the kernel to copy (1, the default); a test sets
 * 0 to take the way every pair of files allows. */
extern int io_copy_in_kernel;

/* Writes every byte of the `count` pieces, one after another, at the
 * descriptor's position. Returns 0, or -1 on an error (errno says which;
 * ENOSPC when nothing more could be written). */
int io_write_all(int fd, const struct iovec* pieces, size_t count);

enum { IO_TEMPORARY_NAME_SIZE = 256 };

/* A temporary name beside `leaf` in its folder, ".LEAF.RANDOM~" with 16 hex
 * digits of randomness, the leaf cut to 200 bytes so that the name stays
 * within the longest file name. */
void io_temporary_name(const char* leaf, char name[IO_TEMPORARY_NAME_SIZE]);

/* What failed when io_write_whole returns -1. */
enum io_failure {
    IO_FAILED_CREATE, /* no file could be made in the folder */
    IO_FAILED_WRITE,
    IO_FAILED_CLOSE,
    IO_FAILED_PLACE /* the file could not take the name */
};

/* Puts the `count` pieces at `name` (relative to the open folder `folder`, or
 * to the working folder for AT_FDCWD), whole or not at all: they go to an
 * unnamed file in the name's folder, which is then linked in under the name,
 * or, when the name is taken, under a temporary name renamed over it. Where
 * no unnamed file can be made or linked (a file system without them, no
 * /proc), a temporary file is written and renamed instead. A failure leaves
 * nothing under either name. A file of `mode` (less the umask) is made; what
 * is at the name is replaced whatever it is, a link included, never
 * followed: a caller that must keep a folder, device or FIFO there checks
 * first. Returns 0, or -1 with errno set and `*failure` saying what failed. */
int io_write_whole(int folder, const char* name, const struct iovec* pieces, size_t count,
                   mode_t mode, enum io_failure* failure);

/* What io_write_whole_with puts in the new file: writes it all through `fd`
 * (a new empty file, open for reading and writing) and returns 0, or -1 with
 * errno set, which leaves nothing at the name. It may be called a second time,
 * on another new file, when the first cannot be placed. */
typedef int (*io_fill)(int fd, void* context);

/* io_write_whole with the content written by `fill`. */
int io_write_whole_with(int folder, const char* name, io_fill fill, void* context, mode_t mode,
                        enum io_failure* failure);

/* Where the descriptors of this process are seen as links (/proc/self/fd);
 * a test points it elsewhere to take the links away. */
extern const char* io_descriptor_links;

#ifdef __cplusplus
}
#endif

#endif
