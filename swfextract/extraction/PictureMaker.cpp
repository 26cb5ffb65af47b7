#include "PictureMaker.h"

#include "SwfError.h"
#include "SwfFile.h"

#include <algorithm>

namespace swf {

uint64_t PictureMaker::estimatedCost(const ImageInfo& image, size_t bodySize) {
    // A JPEG that is copied needs its body twice at most; anything decoded
    // needs its samples in and out of the decoder and the encoded picture.
    uint64_t pixels = uint64_t(image.width) * image.height;
    if (pixels == 0) {
        pixels = uint64_t(bodySize) * 4; // the data does not say: as if it compressed 16 to 1
    }
    const bool copied = image.kind == ImageKind::Jpeg;
    return uint64_t(bodySize) * 2 + (copied ? 0 : pixels * 12);
}

PictureMaker::PictureMaker(PictureSink& sink, int workers, uint64_t budget)
    : sink_(sink), budget_(budget) {
    for (int i = 0; i < std::max(1, workers); ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

PictureMaker::~PictureMaker() {
    finish();
}

void PictureMaker::add(uint16_t code, const ImageInfo& image, std::span<const uint8_t> body,
                       std::span<const uint8_t> tables) {
    const uint64_t cost = estimatedCost(image, body.size());
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return spent_ == 0 || spent_ + cost <= budget_; });
        spent_ += cost;
    }
    Job job{code, image, {body.begin(), body.end()}, {}, cost};
    if (code == kDefineBits) {
        job.tables.assign(tables.begin(), tables.end());
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void PictureMaker::finish() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

void PictureMaker::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            const Picture picture = renderBitmap(job.code, job.body, job.tables);
            sink_.made(job.image, picture.bytes());
        } catch (const SwfError& error) {
            sink_.failed(job.image, error.what());
        } catch (const std::bad_alloc&) {
            sink_.failed(job.image, "not enough memory");
        }
        {
            std::lock_guard lock(mutex_);
            spent_ -= job.cost;
        }
        room_.notify_all();
    }
}

} // namespace swf
