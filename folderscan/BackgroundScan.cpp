#include "BackgroundScan.h"

#include <QMetaObject>

namespace pictavon {

namespace {

// Shows, on the thread of `owner`, what a scan on another thread reports; the
// scan goes on meanwhile (a report only ever offers OK).
class QueuedMessages : public MessageSink {
public:
    QueuedMessages(QObject* owner, MessageSink& target) : owner_(owner), target_(target) {}
    MessageAnswer show(const QString& title, const QString& text, MessageIcon icon,
                       MessageButtons buttons) override {
        MessageSink& target = target_;
        QMetaObject::invokeMethod(
            owner_,
            [&target, title, text, icon, buttons] { target.show(title, text, icon, buttons); },
            Qt::QueuedConnection);
        return MessageAnswer::Ok;
    }

private:
    QObject* owner_;
    MessageSink& target_;
};

void scanWithRecursion(FolderList& folders, DirectoryCache& seen, ErrorReporter& reporter,
                       const std::function<bool()>& stopRequested) {
    GetSubDirectories2016(reporter, stopRequested)(folders, true, &seen);
}

} // namespace

BackgroundScan::BackgroundScan(ErrorReporter& reporter, Scan scan)
    : reporter_(reporter), scan_(scan ? std::move(scan) : Scan(scanWithRecursion)) {}

BackgroundScan::~BackgroundScan() {
    stop();
}

void BackgroundScan::stop() {
    if (stop_) {
        *stop_ = true;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    queue_.clear();
    pendingDone_ = {};
    scanning_ = false;
    ++generation_;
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
    running_ = true;
    while (!queue_.empty() && !scanning_) {
        Work work = std::move(queue_.front());
        queue_.pop_front();
        if (work.step) {
            work.step();
            continue;
        }
        scanning_ = true;
        pendingDone_ = std::move(work.done);
        stop_ = std::make_shared<std::atomic_bool>(false);
        thread_ = std::thread([this, generation = ++generation_, folders = std::move(work.folders),
                               stop = stop_, &sink = reporter_.sink(),
                               address = reporter_.supportAddress(), scan = scan_]() mutable {
            QueuedMessages messages(this, sink);
            ErrorReporter reporter(messages, address);
            DirectoryCache seen;
            scan(folders, seen, reporter, [stop] { return stop->load(); });
            if (*stop) {
                return;
            }
            QMetaObject::invokeMethod(
                this,
                [this, generation, folders = std::move(folders), seen = std::move(seen)]() mutable {
                    finished(generation, std::move(folders), std::move(seen));
                },
                Qt::QueuedConnection);
        });
    }
    running_ = false;
    if (isIdle()) {
        emit becameIdle();
    }
}

void BackgroundScan::finished(quint64 generation, FolderList folders, DirectoryCache seen) {
    if (generation != generation_) {
        return; // from a scan that was stopped
    }
    thread_.join(); // it has nothing left to do but end
    scanning_ = false;
    Done done = std::move(pendingDone_);
    pendingDone_ = {};
    running_ = true; // what `done` asks for queues behind what was asked before it
    done(std::move(folders), std::move(seen));
    running_ = false;
    next();
}

} // namespace pictavon
