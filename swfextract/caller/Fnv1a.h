/* FNV-1a, 64 bits: spreads names (run folder entries, shards of a run) where
 * only an even spread matters, never identity. Stored names and shard
 * numbers depend on it, so it stays as it is. C, shared with the front. */
#ifndef SWFEXTRACT_FNV1A_H
#define SWFEXTRACT_FNV1A_H

#include <stddef.h>
#include <stdint.h>

static inline uint64_t swf_fnv1a(const void* data, size_t size) {
    const unsigned char* bytes = (const unsigned char*)data;
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    }
    return hash;
}

#endif
