#pragma once

#include "Bitmap.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace swf {

// Where made pictures go. Called from the maker's threads, several at once.
class PictureSink {
public:
    virtual ~PictureSink() = default;
    virtual void made(const ImageInfo& image, std::span<const uint8_t> picture) = 0;
    virtual void failed(const ImageInfo& image, const std::string& why) = 0;
};

// Makes pictures from bitmap tags on worker threads while the file is read on.
// Memory stays bounded whatever the file: a picture is taken on only while
// the pictures taken on and not yet done are estimated to need no more than
// `budget` bytes together, or when it is the only one; so the peak stays
// below the budget plus the largest single picture.
class PictureMaker {
public:
    static constexpr uint64_t kDefaultBudget = uint64_t(512) << 20;

    PictureMaker(PictureSink& sink, int workers, uint64_t budget = kDefaultBudget);
    ~PictureMaker();
    PictureMaker(const PictureMaker&) = delete;
    PictureMaker& operator=(const PictureMaker&) = delete;

    // Takes a copy of the bitmap's body (and of the tables for a DefineBits
    // picture); waits while the budget is spent.
    void add(uint16_t code, const ImageInfo& image, std::span<const uint8_t> body,
             std::span<const uint8_t> tables);
    // Waits for every picture taken on; the sink has seen them all after it.
    void finish();

    // What making this picture is estimated to need at most, in bytes.
    static uint64_t estimatedCost(const ImageInfo& image, size_t bodySize);

private:
    struct Job {
        uint16_t code = 0;
        ImageInfo image;
        std::vector<uint8_t> body;
        std::vector<uint8_t> tables;
        uint64_t cost = 0;
    };

    void work();

    PictureSink& sink_;
    const uint64_t budget_;
    std::mutex mutex_;
    std::condition_variable ready_; // a job is queued, or the maker closes
    std::condition_variable room_;  // budget was given back
    std::deque<Job> queue_;
    uint64_t spent_ = 0; // estimated cost of the jobs queued or being made
    bool closed_ = false;
    std::vector<std::thread> threads_;
};

} // namespace swf
