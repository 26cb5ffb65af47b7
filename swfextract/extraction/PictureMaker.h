#pragma once

#include "Bitmap.h"
#include "ToolContext.h"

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
    // A picture made; its damage() says when it will not decode.
    virtual void made(const ImageInfo& image, const Picture& picture) = 0;
    virtual void failed(const ImageInfo& image, const std::string& why) = 0;
};

// Makes pictures from bitmap tags on worker threads while the file is read on.
// Memory stays bounded whatever the file: each picture is taken on only once
// its estimated need has been taken from the run's budget (see MemoryBudget),
// which every maker of the run shares.
class PictureMaker {
public:
    // The pictures are made within the run's limits; `context` must outlive the maker.
    PictureMaker(PictureSink& sink, int workers, const ToolContext& context);
    ~PictureMaker();
    PictureMaker(const PictureMaker&) = delete;
    PictureMaker& operator=(const PictureMaker&) = delete;

    // Takes a copy of the bitmap's body (and of the tables for a DefineBits
    // picture); waits until the budget has room for it.
    void add(uint16_t code, const ImageInfo& image, std::span<const uint8_t> body,
             std::span<const uint8_t> tables);
    // Waits for every picture taken on; the sink has seen them all after it.
    void finish();

    // What making this picture is estimated to need at most, in bytes: the
    // body as read and as copied, and what rendering it takes.
    static uint64_t estimatedCost(uint16_t code, const ImageInfo& image,
                                  std::span<const uint8_t> body, std::span<const uint8_t> tables);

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
    const ToolContext& context_;
    MemoryBudget& budget_;
    std::mutex mutex_;
    std::condition_variable ready_; // a job is queued, or the maker closes
    std::deque<Job> queue_;
    bool closed_ = false;
    size_t workers_;                   // at most
    std::vector<std::thread> threads_; // started as pictures come
};

} // namespace swf
