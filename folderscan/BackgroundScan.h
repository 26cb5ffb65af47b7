#pragma once

#include "FolderScan.h"
#include "GuardedProcedure.h"

#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

namespace pictavon {

// Runs the window's folder scans on a thread of their own, so that the window
// never waits inside one and no click runs in the middle of a handler. Work is
// done strictly in the order it was asked for: a scan's result, and any step
// queued after it, reach the asking thread one after the other, each through
// the event loop. Error reports of a scan are shown on the asking thread.
// Destroying it stops the scan under way and drops whatever is still queued:
// no result arrives after that.
class BackgroundScan : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(FolderList folders, DirectoryCache seen)>;
    // What runs on the scan's thread; by default GetSubDirectories2016 with
    // recursion on. `stopRequested` turns true when the scan is to end.
    using Scan =
        std::function<void(FolderList& folders, DirectoryCache& seen, ErrorReporter& reporter,
                           const std::function<bool()>& stopRequested)>;

    explicit BackgroundScan(ErrorReporter& reporter, Scan scan = {});
    ~BackgroundScan() override;

    // Extends `folders` as GetSubDirectories2016 does (recursion on), then
    // calls `done` with them and what the scan saw.
    void scan(FolderList folders, Done done);
    // Runs `step` once everything asked before it is done: at once when
    // nothing is.
    void then(std::function<void()> step);
    bool isIdle() const { return queue_.empty() && !scanning_; }
    // Tells the scan under way to end, without waiting for it, and drops its
    // result, its reports and what is queued, as destroying it does.
    void stop();

signals:
    void becameIdle();

private:
    struct Work {
        FolderList folders;
        Done done;                  // a scan
        std::function<void()> step; // or a plain step
    };
    void next();
    void startScan(Work work);
    void endThread();
    void finished(quint64 generation, FolderList folders, DirectoryCache seen);

    ErrorReporter& reporter_;
    Scan scan_;
    std::deque<Work> queue_;
    Done pendingDone_;
    bool scanning_ = false;
    bool running_ = false;   // inside next(): a step that asks for more waits its turn
    quint64 generation_ = 0; // of the scan under way; a stopped one's result is dropped
    std::shared_ptr<std::atomic_bool> stop_;
    std::thread thread_;
};

} // namespace pictavon
