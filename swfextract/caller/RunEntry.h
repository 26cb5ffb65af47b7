/* The run folder's entries, in C so that the tool and its front read and
 * write them through this one module (the format is in README.md). */
#ifndef SWFEXTRACT_RUN_ENTRY_H
#define SWFEXTRACT_RUN_ENTRY_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An entry's header: where each field starts (README.md has the table; all
 * numbers little-endian). The picture follows it. */
enum {
    RUN_ENTRY_MAGIC_AT = 0, /* "PVRUN001" */
    /* The source's identity, bytes 8 to 63 (struct run_identity): */
    RUN_ENTRY_DEVICE_AT = 8,
    RUN_ENTRY_INODE_AT = 16,
    RUN_ENTRY_SIZE_AT = 24,
    RUN_ENTRY_MODIFIED_SECONDS_AT = 32,
    RUN_ENTRY_MODIFIED_NANOSECONDS_AT = 40,
    RUN_ENTRY_CHANGED_NANOSECONDS_AT = 44,
    RUN_ENTRY_CHANGED_SECONDS_AT = 48,
    RUN_ENTRY_HEAD_CHECKSUM_AT = 56,
    RUN_ENTRY_TAIL_CHECKSUM_AT = 60,
    RUN_ENTRY_ID_AT = 64,
    RUN_ENTRY_KIND_AT = 66,
    RUN_ENTRY_PICTURE_SIZE_AT = 72,
    RUN_ENTRY_CHECKSUM_AT = 80, /* over the bytes before it and the picture */
    RUN_ENTRY_HEADER_SIZE = 88,
};
enum { RUN_ENTRY_IDENTITY_AT = RUN_ENTRY_DEVICE_AT, RUN_ENTRY_IDENTITY_END = RUN_ENTRY_ID_AT };
enum { RUN_ENTRY_NAME_SIZE = 64 };
enum { RUN_ENTRY_JPEG = 1, RUN_ENTRY_PNG = 2 };

/* What tells one file's content from another's without reading it all: the
 * file's device, inode, size, modification and change times, and CRC-32s of
 * its first and last 64 KiB. Any write to the file changes its change time; a
 * file put in its place by rename has another inode. */
struct run_identity {
    uint64_t device;
    uint64_t inode;
    uint64_t size;
    int64_t modified_seconds;
    uint32_t modified_nanoseconds;
    int64_t changed_seconds;
    uint32_t changed_nanoseconds;
    uint32_t head_checksum;
    uint32_t tail_checksum;
};

/* The identity of the regular file open as `fd`, through that descriptor.
 * Returns 0, or -1 for anything else or when it cannot be read. */
int run_identity_of(int fd, struct run_identity* identity);

/* Whether two identities are of the same content: every field equal.
 * Returns 1 when they are, 0 when not. */
int run_identity_same(const struct run_identity* a, const struct run_identity* b);

/* Whether the file with `identity` kept still long enough before `start` for
 * its identity to tell any later change: its modification and change times are
 * older than `start` by at least the file system's timestamp granularity. A
 * change in the same granule keeps the times (on a file system that stamps
 * whole seconds, a change in the same second), so a file that is not settled
 * gets no entries. `start` is a time on the clock file systems stamp with
 * (CLOCK_REALTIME_COARSE), taken before the file was opened. Returns 1 when
 * settled, 0 when not. */
int run_identity_settled(const struct run_identity* identity, const struct timespec* start);

/* The entry's file name for picture `id` of `kind` of the file at `source`
 * (the path as given): 16 hex digits of the path's FNV-1a hash, "-", the id,
 * ".jpg" or ".png". */
void run_entry_name(const char* source, unsigned id, int kind, char name[RUN_ENTRY_NAME_SIZE]);

/* The header of an entry holding `picture`, made from the file with `identity`. */
void run_entry_header(const struct run_identity* identity, unsigned id, int kind,
                      const uint8_t* picture, uint64_t size, uint8_t header[RUN_ENTRY_HEADER_SIZE]);

/* The run folder at `path`, open, when it is safe to use: a folder (not a
 * link to one) of the current user's, mode 0700. Returns its descriptor or -1. */
int run_folder_open(const char* path);

/* An entry opened by run_entry_open: everything checked but its picture. */
struct run_entry {
    int fd;
    uint64_t picture_size; /* the picture follows the header */
    uint8_t header[RUN_ENTRY_HEADER_SIZE];
};

/* The entry for picture `id` of `kind` of the file at `source`, open, when it
 * is a regular file (opened without following links or blocking) as long as
 * its header says, names this id and kind, and was made from the file the
 * path names now. Its picture is checked as it is copied (run_entry_copy);
 * run_entry_close() it. Returns 0, or -1 when there is no such entry. */
int run_entry_open(int folder, const char* source, unsigned id, int kind, struct run_entry* entry);

/* Copies the entry's picture into `to`, a new empty file open for reading and
 * writing, and checks what was written there against the entry's checksum, so
 * that the file holds the picture unharmed when this returns 0. Returns -1,
 * with errno set (EBADMSG when the copy does not match), when it does not. */
int run_entry_copy(const struct run_entry* entry, int to);

void run_entry_close(struct run_entry* entry);

/* The entry for picture `id` of `kind` of the file at `source`, read whole into
 * memory of its own (free() it; the picture follows the header), when it is a
 * regular file (opened without following links or blocking), whole, checked,
 * names this id and kind, and was made from the file the path names now.
 * Returns 0, or -1 when there is no such entry. */
int run_entry_take(int folder, const char* source, unsigned id, int kind, uint8_t** entry,
                   size_t* size);

#ifdef __cplusplus
}
#endif

#endif
