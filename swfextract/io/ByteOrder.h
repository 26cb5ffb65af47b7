/* Numbers stored in a fixed byte order: little-endian as SWF files and run
 * folder entries hold them, big-endian as PNG and JPEG data do. C, so that
 * the front and the C modules read them as the rest of the tool does. */
#ifndef SWFEXTRACT_BYTE_ORDER_H
#define SWFEXTRACT_BYTE_ORDER_H

#include <stdint.h>

/* The number in the `bytes` bytes at `at` (1 to 8), low byte first. */
static inline uint64_t swf_get_le(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | at[i];
    }
    return value;
}

/* Stores the low `bytes` bytes of `value` at `at`, low byte first. */
static inline void swf_put_le(uint8_t* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = (uint8_t)(value >> (8 * i));
    }
}

/* The number in the `bytes` bytes at `at` (1 to 8), high byte first. */
static inline uint64_t swf_get_be(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | at[i];
    }
    return value;
}

/* Stores the low `bytes` bytes of `value` at `at`, high byte first. */
static inline void swf_put_be(uint8_t* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = (uint8_t)(value >> (8 * (bytes - 1 - i)));
    }
}

#endif
