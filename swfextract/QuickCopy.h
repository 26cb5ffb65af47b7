/* The part of the tool that a single-image call needs when the picture was
 * made ahead: finding the cache, naming a file's content, checking a made
 * picture and copying it whole into place. Plain C on the C library alone, so
 * that the small front program (QuickCall.c) can be built on a C library that
 * starts in a fraction of the time; the full tool uses the very same code. */
#ifndef PICTAVON_QUICK_COPY_H
#define PICTAVON_QUICK_COPY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Longest key and path the cache deals with; longer ones are not cached. */
enum { PV_KEY_MAX = 4400, PV_PATH_MAX = 4400 };

/* A 64-bit checksum of `size` bytes, continuing from `seed` (0 to start). */
uint64_t pv_hash64(const void* data, size_t size, uint64_t seed);

/* The cache folder ($XDG_CACHE_HOME or ~/.cache, then "pictavon-swfextract"),
 * created first when `create`; 0 when it is there and the user's alone, -1
 * otherwise. */
int pv_cache_folder(char* out, size_t capacity, int create);

/* What identifies the very same content of the file at `path`: its canonical
 * path, size, times, inode and device, and checksums of its head and tail.
 * The key's length, or -1 when the file cannot be read or is no regular file. */
int pv_source_key(const char* path, char* key, size_t capacity);

/* The start of the names of the cache files for a key: FOLDER/HASH. */
int pv_cache_stem(const char* folder, const char* key, size_t keyLength, char* out,
                  size_t capacity);

/* A made picture's file: STEM.ID.jpg.out or STEM.ID.png.out. It holds the
 * picture, then the key of the content it was made from, then a trailer of
 * PV_PICTURE_TRAILER bytes: the picture's length (8 bytes, little-endian),
 * the key's length (4), zero (4), pv_checksum over picture and key (8), and
 * the mark "PVSWFP02". The checksum is
 * pv_hash64 over blocks of 16 KiB, each block's result the seed of the next. */
enum { PV_PICTURE_TRAILER = 32 };
int pv_picture_path(const char* stem, unsigned id, int png, char* out, size_t capacity);
struct pv_piece {
    const void* data;
    size_t size;
};
/* The trailer for a picture given in pieces, one after another. */
void pv_picture_trailer(const struct pv_piece* pieces, size_t count, const char* key,
                        size_t keyLength, unsigned char trailer[PV_PICTURE_TRAILER]);

/* Reads the made picture at `path` for `key` and hands it to `sink` in
 * pieces; 1 when the whole picture was handed over and checked, -1 when there
 * is no such file, 0 when it is damaged or another content's, or `sink`
 * failed (returned nonzero). After anything but 1 whatever the sink got must
 * be thrown away. A checked picture of no bytes marks one the maker could not
 * make: its call makes it, or reports what is wrong with it. */
typedef int (*pv_sink)(void* context, const void* data, size_t size);
int pv_read_picture(const char* path, const char* key, size_t keyLength, pv_sink sink,
                    void* context);

/* A file being written whole or not at all: the bytes go to an unnamed file
 * (or a temporary one) in the target's folder, which takes the target's name
 * in one step at the end. */
struct pv_new_file {
    int fd;
    int named; /* written under `temporary`, not unnamed */
    const char* target;
    char folder[PV_PATH_MAX];
    char temporary[PV_PATH_MAX];
};
/* Each returns 0, or an errno value with `*step` naming what failed ("write",
 * "close"; NULL: the target itself). */
int pv_new_file_open(struct pv_new_file* file, const char* target);
int pv_new_file_write(struct pv_new_file* file, const void* data, size_t size, const char** step);
int pv_new_file_commit(struct pv_new_file* file, const char** step);
/* Drops a file not committed; nothing is left behind. */
void pv_new_file_discard(struct pv_new_file* file);

/* The lock file STEM.lock: one byte of it per picture, taken by whoever makes
 * that picture, and this one read-locked by every process making pictures. */
#define PV_MAKER_BYTE ((uint64_t)1 << 20)

/* Waits until the picture file at `path` appears, as long as a process makes
 * pictures for `stem` and at most `milliseconds`; 1 when it is there. */
int pv_wait_for_picture(const char* stem, const char* path, int milliseconds);

/* A random number for temporary names. */
uint64_t pv_random(void);

/* A single-image call answered from a picture made ahead: when the cache
 * holds the checked picture with this id and kind for the content of
 * `source`, copies it to `output` whole and returns 1. A picture a maker is
 * still to make is waited for at most `waitMilliseconds`. 0 otherwise, having
 * written nothing. Not for use by several threads at once. */
int pv_quick_call(const char* source, unsigned id, int png, const char* output,
                  int waitMilliseconds);

#ifdef __cplusplus
}
#endif

#endif
