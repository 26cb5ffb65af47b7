/*
 * Writes every bitmap of an SWF file into a folder in one pass, as base_id.jpg or base_id.png.
 * extractAll walks the tags on the calling thread, keeps the first definition of each id and
 * queues each body as a Job for Writers, whose worker threads render and write the files
 * atomically in parallel. DefineBits jobs met before the first JPEGTables wait until it arrives,
 * or until the end; the tables are handed to Writers before those jobs, so each worker that takes
 * one finds them. Once the file is open, failures from reading, describing, rendering and writing
 * are collected rather than thrown.
 */
#include "ExtractAll.h"

#include "AtomicFile.h"
#include "Bitmap.h"
#include "SwfError.h"
#include "SwfFile.h"

#include <bitset>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace swf {

namespace {

struct Job {
    uint16_t code;
    uint16_t id;
    ImageKind kind;
    std::vector<uint8_t> body;
};

// A bounded queue of pictures to encode and write, drained by worker threads.
class Writers {
public:
    Writers(std::string folder, std::string base, int workers)
        : folder_(std::move(folder)), base_(std::move(base)) {
        for (int i = 0; i < workers; ++i) {
            threads_.emplace_back([this] { work(); });
        }
    }
    ~Writers() { finish(); }

    void setTables(std::vector<uint8_t> tables) {
        std::lock_guard lock(mutex_);
        tables_ = std::move(tables);
    }

    void add(Job job) {
        std::unique_lock lock(mutex_);
        // The queue is bounded by bytes: add blocks while 64 MiB of bodies wait, but always admits
        // a job into an empty queue, so a single larger body cannot block forever.
        room_.wait(lock, [&] { return queuedBytes_ < kMaxQueuedBytes || queue_.empty(); });
        queuedBytes_ += job.body.size();
        queue_.push_back(std::move(job));
        ready_.notify_one();
    }

    void finish() {
        {
            std::lock_guard lock(mutex_);
            // Workers return only once the queue is empty, so closing still lets them drain the
            // remaining jobs before the joins below; a second call finds no threads left.
            closed_ = true;
        }
        ready_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

    int written() const { return written_; }
    // Both counts are read without the mutex, so they are meaningful only after finish() has
    // joined the workers.
    std::vector<std::string> failures() const { return failures_; }

private:
    static constexpr size_t kMaxQueuedBytes = 64u << 20;

    void work() {
        for (;;) {
            Job job;
            std::vector<uint8_t> tables;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
                if (queue_.empty()) {
                    return;
                }
                job = std::move(queue_.front());
                queue_.pop_front();
                queuedBytes_ -= job.body.size();
                // The tables are copied under the lock, and only for DefineBits jobs.
                if (job.code == kDefineBits) {
                    tables = tables_;
                }
            }
            // Taking a job lowered queuedBytes_, so a blocked add may proceed.
            room_.notify_one();
            // Example: folder "out", file "/a/movie.swf" and JPEG id 7 give "out/movie_7.jpg".
            const std::string name = folder_ + "/" + base_ + "_" + std::to_string(job.id) +
                                     (job.kind == ImageKind::Jpeg ? ".jpg" : ".png");
            try {
                // A failing image only adds a failure line; the worker goes on to the next job.
                writeFileAtomically(name, renderBitmap(job.code, job.body, tables));
                std::lock_guard lock(mutex_);
                ++written_;
            } catch (const SwfError& error) {
                std::lock_guard lock(mutex_);
                failures_.push_back("image " + std::to_string(job.id) + ": " + error.what());
            } catch (const std::bad_alloc&) {
                std::lock_guard lock(mutex_);
                failures_.push_back("image " + std::to_string(job.id) + ": not enough memory");
            }
        }
    }

    std::string folder_;
    std::string base_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<Job> queue_;
    size_t queuedBytes_ = 0;
    bool closed_ = false;
    std::vector<uint8_t> tables_;
    int written_ = 0;
    std::vector<std::string> failures_;
    std::vector<std::thread> threads_;
};

} // namespace

// Example: "/a/b.c/movie.swf" gives "movie", because the dot is looked for only after the last
// slash.
std::string baseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

ExtractAllResult extractAll(const std::string& path, const std::string& folder, int workers) {
    SwfFile file(path);
    ExtractAllResult result;
    // At least one worker, so queued jobs are always taken.
    Writers writers(folder, baseNameOf(path), std::max(1, workers));
    std::bitset<65536> seen;
    bool sawTables = false;
    std::vector<Job> waitingForTables; // DefineBits images met before the tables
    try {
        Tag tag;
        while (file.next(tag,
                         [](uint16_t code) { return code == kJpegTables || isBitmapTag(code); })) {
            if (tag.code == kJpegTables) {
                if (!sawTables) {
                    // The tables go to Writers before the held-back jobs are queued, so any worker
                    // taking one of them copies the tables.
                    writers.setTables({tag.body.begin(), tag.body.end()});
                    sawTables = true;
                    for (Job& job : waitingForTables) {
                        writers.add(std::move(job));
                    }
                    waitingForTables.clear();
                }
                continue;
            }
            const std::optional<uint16_t> id = bitmapId(tag.body);
            if (!id || seen.test(*id)) {
                continue;
            }
            seen.set(*id);
            ImageInfo info;
            try {
                info = describeBitmap(tag.code, tag.body);
            } catch (const SwfError& error) {
                result.failures.push_back("image " + std::to_string(*id) + ": " + error.what());
                continue;
            }
            Job job{tag.code, *id, info.kind, {tag.body.begin(), tag.body.end()}};
            if (tag.code == kDefineBits && !sawTables) {
                waitingForTables.push_back(std::move(job));
            } else {
                writers.add(std::move(job));
            }
        }
        const std::string damage = file.checkRemainder();
        if (!damage.empty()) {
            result.failures.push_back(damage);
        }
    } catch (const SwfError& error) {
        result.failures.push_back(error.what());
    }
    // With no tables in the whole file, the held-back jobs are written from their own data, with
    // empty tables and a warning.
    if (!waitingForTables.empty()) {
        result.warnings.emplace_back(
            "DefineBits image without JPEGTables in the file; written from its own data");
        for (Job& job : waitingForTables) {
            writers.add(std::move(job));
        }
    }
    // Results are read only after every worker has been joined.
    writers.finish();
    result.written = writers.written();
    const std::vector<std::string> failed = writers.failures();
    result.failures.insert(result.failures.end(), failed.begin(), failed.end());
    return result;
}

} // namespace swf
