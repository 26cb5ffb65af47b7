#include "BackgroundScan.h"

#include <QMetaObject>
#include <system_error>

namespace pictavon {

namespace {

// Shows, on the thread of `owner`, what a scan on another thread reports, unless
// that scan has been stopped by then; the scan goes on meanwhile (a report only
// ever offers OK).
class QueuedMessages : public MessageSink {
public:
    using Show = std::function<void(const QString& title, const QString& text, MessageIcon icon,
                                    MessageButtons buttons)>;
    QueuedMessages(QObject* owner, Show show) : owner_(owner), show_(std::move(show)) {}
    MessageAnswer show(const QString& title, const QString& text, MessageIcon icon,
                       MessageButtons buttons) override {
        QMetaObject::invokeMethod(
            owner_,
            [show = show_, title, text, icon, buttons] { show(title, text, icon, buttons); },
            Qt::QueuedConnection);
        return MessageAnswer::Ok;
    }

private:
    QObject* owner_;
    Show show_;
};

void scanWithRecursion(FolderList& folders, DirectoryCache& seen, ErrorReporter& reporter,
                       const std::function<bool()>& stopRequested) {
    GetSubDirectories2016(reporter, stopRequested)(folders, true, &seen);
}

// Sets a flag for as long as it lives.
class Raised {
public:
    explicit Raised(bool& flag) : flag_(flag) { flag_ = true; }
    ~Raised() { flag_ = false; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    bool& flag_;
};

} // namespace

BackgroundScan::BackgroundScan(ErrorReporter& reporter, Scan scan)
    : reporter_(reporter), scan_(scan ? std::move(scan) : Scan(scanWithRecursion)) {}

BackgroundScan::~BackgroundScan() {
    stop();
    endThread();
}

// The walk under way is told to end and is not waited for: it ends on its own
// at its next folder, and nothing it finds or reports arrives.
void BackgroundScan::stop() {
    if (stop_) {
        *stop_ = true;
    }
    queue_.clear();
    pendingDone_ = {};
    scanning_ = false;
    ++generation_;
}

void BackgroundScan::endThread() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void BackgroundScan::scan(FolderList folders, Done done) {
    queue_.push_back({std::move(folders), std::move(done), {}});
    next();
}

void BackgroundScan::then(std::function<void()> step) {
    queue_.push_back({{}, {}, std::move(step)});
    next();
}

// Takes the queue's work in order: steps run here and now, a scan goes to its
// thread and the queue waits for its result.
void BackgroundScan::next() {
    if (running_ || scanning_) {
        return;
    }
    {
        const Raised running(running_);
        while (!queue_.empty() && !scanning_) {
            Work work = std::move(queue_.front());
            queue_.pop_front();
            if (work.step) {
                work.step();
                continue;
            }
            startScan(std::move(work));
        }
    }
    if (isIdle()) {
        emit becameIdle();
    }
}

void BackgroundScan::startScan(Work work) {
    endThread(); // a stopped walk that has not ended yet
    const quint64 generation = ++generation_;
    auto stop = std::make_shared<std::atomic_bool>(false);
    MessageSink& sink = reporter_.sink();
    auto walk = [this, generation, folders = work.folders, stop, &sink,
                 address = reporter_.supportAddress(), scan = scan_]() mutable {
        QueuedMessages messages(
            this, [this, generation, &sink](const QString& title, const QString& text,
                                            MessageIcon icon, MessageButtons buttons) {
                if (generation == generation_) {
                    sink.show(title, text, icon, buttons);
                }
            });
        ErrorReporter reporter(messages, address);
        DirectoryCache seen;
        try {
            scan(folders, seen, reporter, [stop] { return stop->load(); });
        } catch (...) {
            // The scan reports its own failures; what escapes it still ends
            // the walk with what it found.
        }
        if (*stop) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, folders = std::move(folders), seen = std::move(seen)]() mutable {
                finished(generation, std::move(folders), std::move(seen));
            },
            Qt::QueuedConnection);
    };
    stop_ = stop;
    pendingDone_ = std::move(work.done);
    scanning_ = true;
    try {
        thread_ = std::thread(std::move(walk));
    } catch (const std::system_error&) {
        // No thread to be had: the walk runs here, as it did before there were
        // threads for it.
        scanning_ = false;
        FolderList folders = std::move(work.folders);
        DirectoryCache seen;
        scan_(folders, seen, reporter_, [] { return false; });
        Done done = std::move(pendingDone_);
        pendingDone_ = {};
        done(std::move(folders), std::move(seen));
    }
}

void BackgroundScan::finished(quint64 generation, FolderList folders, DirectoryCache seen) {
    if (generation != generation_) {
        return; // from a scan that was stopped
    }
    endThread(); // it has nothing left to do but end
    scanning_ = false;
    Done done = std::move(pendingDone_);
    pendingDone_ = {};
    {
        const Raised running(running_); // what `done` asks for queues behind the rest
        done(std::move(folders), std::move(seen));
    }
    next();
}

} // namespace pictavon
