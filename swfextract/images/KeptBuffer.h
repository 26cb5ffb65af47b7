#pragma once

#include "Limits.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace swf {

class ImageContext;

// What the threads of one run keep together, in bytes.
struct KeptTotal {
    std::atomic<size_t> bytes{0};
};

// Uninitialised memory that a thread keeps from one picture to the next, so
// that a picture neither clears fresh memory nor faults its pages in again.
// Each slot is one buffer per thread; a slot already in use on the thread, or
// a size past what is kept, gets memory of its own, freed with the object.
// What is kept keeps to the run's limits (keptBufferBytes, keptTotalBytes) and
// is counted in the run's total; a slot that last served another run gives
// its memory back first, so that runs share neither memory nor its count.
class KeptBuffer {
public:
    enum Slot { Rows, Packed, Inflated, Alpha, Jpeg, kSlots };

    KeptBuffer(Slot slot, size_t size, const ImageContext& context);
    // Whether a buffer of `size` is small enough for the slot's kept memory.
    static bool fits(Slot slot, size_t size, const Limits& limits);
    ~KeptBuffer();
    KeptBuffer(const KeptBuffer&) = delete;
    KeptBuffer& operator=(const KeptBuffer&) = delete;

    uint8_t* data() const { return data_; }
    // Whether the memory is the thread's kept memory: its bytes then stay as
    // they are after this object goes, until the slot is next used on the thread.
    bool kept() const { return !own_; }

private:
    Slot slot_;
    uint8_t* data_ = nullptr;
    bool own_ = false;
};

} // namespace swf
