#include "KeptBuffer.h"

#include "ImageContext.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <sys/mman.h>

namespace swf {

namespace {

// Kept per slot and thread; a larger picture's buffer is given back after it.
// The slots for an alpha plane and a JPEG to decode keep a quarter: they are
// a quarter of a picture's rows or smaller, and what threads keep between
// pictures is memory the budget of pictures in flight does not see. Inflated
// pixel data comes a strip at a time: 1 MiB holds it.
size_t keptBytes(KeptBuffer::Slot slot, const Limits& limits) {
    switch (slot) {
    case KeptBuffer::Inflated:
        return std::min(limits.keptBufferBytes, size_t(1) << 20);
    case KeptBuffer::Alpha:
    case KeptBuffer::Jpeg:
        return limits.keptBufferBytes / 4;
    default:
        return limits.keptBufferBytes;
    }
}

// Buffers this large are placed on huge pages where the system allows: one
// page fault for 2 MB rather than one for every 4 kB.
constexpr size_t kHugePage = size_t(2) << 20;

uint8_t* allocate(size_t size) {
    if (size < kHugePage) {
        auto* p = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
        if (!p) {
            throw std::bad_alloc();
        }
        return p;
    }
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, rounded));
    if (!p) {
        throw std::bad_alloc();
    }
    madvise(p, rounded, MADV_HUGEPAGE); // only advice: without it, ordinary pages
    return p;
}

// A slot's memory, counted in the total of the run it last served. What the
// threads of a run keep together stays within its bound: past it a buffer is
// the picture's own, so that what is kept stays the same however many
// threads make pictures.
struct Kept {
    uint8_t* data = nullptr;
    size_t size = 0;
    bool taken = false;
    std::shared_ptr<KeptTotal> total; // held, as the thread may outlive the run

    // Frees the memory and takes it off its run's total.
    void giveBack() {
        std::free(data);
        data = nullptr;
        if (total) {
            total->bytes -= size;
        }
        size = 0;
    }
    ~Kept() { giveBack(); }
};

// Counts `more` bytes in the total kept, unless that would pass its bound.
bool reserveKept(KeptTotal& kept, size_t more, size_t bound) {
    size_t total = kept.bytes.load();
    do {
        if (total + more > bound) {
            return false;
        }
    } while (!kept.bytes.compare_exchange_weak(total, total + more));
    return true;
}

thread_local Kept keptSlots[KeptBuffer::kSlots];

} // namespace

bool KeptBuffer::fits(Slot slot, size_t size, const Limits& limits) {
    return size <= keptBytes(slot, limits);
}

KeptBuffer::KeptBuffer(Slot slot, size_t size, const ImageContext& context) : slot_(slot) {
    const Limits& limits = context.limits();
    Kept& k = keptSlots[slot];
    if (!k.taken && k.total != context.keptTotal()) { // kept for another run
        k.giveBack();
        k.total = context.keptTotal();
    }
    if (k.taken || !fits(slot, size, limits) ||
        (k.size < size && !reserveKept(*k.total, size - k.size, limits.keptTotalBytes))) {
        data_ = allocate(size);
        own_ = true;
        return;
    }
    if (k.size < size) {
        std::free(k.data);
        k.data = nullptr;
        try {
            k.data = allocate(size);
        } catch (...) {
            k.total->bytes -= size;
            k.size = 0;
            throw;
        }
        k.size = size;
    }
    k.taken = true;
    data_ = k.data;
}

KeptBuffer::~KeptBuffer() {
    if (own_) {
        std::free(data_);
    } else {
        keptSlots[slot_].taken = false;
    }
}

} // namespace swf
