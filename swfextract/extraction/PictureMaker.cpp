/*
 * Runs a queue between the reading thread and worker threads. add reserves a picture's estimated
 * cost from the run's shared budget, copies its bytes into a Job and queues it; each worker pops
 * jobs, renders them, reports each to the sink and gives the cost back. finish closes the queue
 * and joins the workers once they have emptied it, and the destructor calls it.
 */
#include "PictureMaker.h"

#include "SwfError.h"
#include "SwfFile.h"

#include <algorithm>

namespace swf {

uint64_t PictureMaker::estimatedCost(uint16_t code, const ImageInfo& image,
                                     std::span<const uint8_t> body,
                                     std::span<const uint8_t> tables) {
    // Tables count only for DefineBits, the one code whose tables add copies: a 1000-byte body
    // with 200 bytes of tables gives 1200 plus renderCost, and other codes give 1000 plus
    // renderCost.
    const size_t tablesKept = code == kDefineBits ? tables.size() : 0;
    return body.size() + tablesKept + renderCost(code, body, image, tablesKept);
}

PictureMaker::PictureMaker(PictureSink& sink, int workers, const ToolContext& context)
    : sink_(sink), context_(context), budget_(context.budget()),
      workers_(size_t(std::max(1, workers))) {}

PictureMaker::~PictureMaker() {
    finish();
}

void PictureMaker::add(uint16_t code, const ImageInfo& image, std::span<const uint8_t> body,
                       std::span<const uint8_t> tables) {
    // A worker more for each picture until there are as many as asked for:
    // a file without pictures starts none. Started before the budget is
    // waited for, so that one is there to give it back.
    if (threads_.size() < workers_) {
        threads_.emplace_back([this] { work(); });
    }
    const uint64_t cost = estimatedCost(code, image, body, tables);
    // Blocks the reading thread until the budget lets the cost in, which holds the reading back
    // while memory is short.
    budget_.take(cost);
    Job job;
    try {
        job = Job{code, image, {body.begin(), body.end()}, {}, cost};
        if (code == kDefineBits) {
            job.tables.assign(tables.begin(), tables.end());
        }
    } catch (...) {
        budget_.giveBack(cost);
        throw;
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
            // Returns only once the maker is closed and the queue is empty, so every job queued
            // before finish is made.
            if (queue_.empty()) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            const Picture picture = renderBitmap(job.code, job.body, job.tables, context_);
            sink_.made(job.image, picture);
        } catch (const SwfError& error) {
            sink_.failed(job.image, error.what());
        } catch (const std::bad_alloc&) {
            sink_.failed(job.image, "not enough memory");
        }
        // The cost is kept aside because the job is cleared on the next line.
        const uint64_t cost = job.cost;
        job = Job(); // its memory goes before the budget is given back
        budget_.giveBack(cost);
    }
}

} // namespace swf
