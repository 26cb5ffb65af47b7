// The folder scans the window hands to a thread of their own: the order their
// results come back in, stopping them, and walks that fail.
#include "BackgroundScan.h"
#include "RecordingMessages.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace pictavon {
namespace {

using test::RecordingMessages;

// The window goes on with its events while a walk runs; results, and steps
// queued after them, come back in the order asked.
TEST(BackgroundScan, RunsOffTheAskingThreadAndAnswersInTheOrderAsked) {
    RecordingMessages messages;
    ErrorReporter reporter(messages, "");
    QSemaphore release;
    std::atomic<QThread*> scannedOn = nullptr;
    BackgroundScan scans(reporter, [&](FolderList& folders, DirectoryCache&, ErrorReporter& r,
                                       const std::function<bool()>&) {
        scannedOn = QThread::currentThread();
        release.acquire();
        folders.append(folders.first() + "sub/");
        r.report("in the scan ", ReportForm::Short, 7, "Broken");
    });
    QStringList order;
    scans.scan({"/a/"}, [&](FolderList folders, DirectoryCache) { order << folders.join(","); });
    scans.then([&] { order << "step"; });
    scans.scan({"/b/"}, [&](FolderList folders, DirectoryCache) { order << folders.join(","); });
    EXPECT_FALSE(scans.isIdle());
    QCoreApplication::processEvents(); // the asking thread goes on while the walk waits
    EXPECT_TRUE(order.isEmpty());
    release.release(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scans.isIdle(); }));
    EXPECT_NE(scannedOn.load(), QThread::currentThread());
    EXPECT_EQ(order, (QStringList{"/a/,/a/sub/", "step", "/b/,/b/sub/"}));
    ASSERT_EQ(messages.shown.size(), 2); // a walk's report is shown here, not on its thread
    EXPECT_TRUE(messages.shown[0].text.startsWith("Broken\r\nin the scan at line 7"));

    bool ran = false; // with nothing queued, a step runs at once
    scans.then([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// Closing the window ends the walk under way; nothing it found is added.
TEST(BackgroundScan, AStoppedWalkEndsAndDropsItsResultItsReportsAndWhatWasQueued) {
    RecordingMessages messages;
    ErrorReporter reporter(messages, "");
    std::atomic_int started = 0;
    std::atomic_int ended = 0;
    bool answered = false;
    {
        BackgroundScan scans(reporter, [&](FolderList&, DirectoryCache&, ErrorReporter& r,
                                           const std::function<bool()>& stopRequested) {
            ++started;
            while (!stopRequested()) {
                QThread::msleep(1);
            }
            r.report("in the scan ", ReportForm::Short, 7, "Too late");
            ++ended;
        });
        scans.scan({"/a/"}, [&](FolderList, DirectoryCache) { answered = true; });
        scans.then([&] { answered = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return started == 1; }));
        scans.stop(); // told, not waited for
        EXPECT_TRUE(scans.isIdle());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 1; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(messages.shown.isEmpty()); // the stopped walk's report is dropped
        scans.scan({"/b/"}, [&](FolderList, DirectoryCache) { answered = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return started == 2; }));
    } // destroyed in the middle of the second walk
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(messages.shown.isEmpty());
}

// What escapes a walk ends it with what it found; the queue goes on.
TEST(BackgroundScan, AWalkThatFailsStillAnswersAndTheQueueGoesOn) {
    RecordingMessages messages;
    ErrorReporter reporter(messages, "");
    BackgroundScan scans(reporter, [](FolderList& folders, DirectoryCache&, ErrorReporter&,
                                      const std::function<bool()>&) {
        folders.append(folders.first() + "found/");
        throw std::bad_alloc();
    });
    QStringList order;
    scans.scan({"/a/"}, [&](FolderList folders, DirectoryCache) { order << folders.join(","); });
    scans.then([&] { order << "step"; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return scans.isIdle(); }));
    EXPECT_EQ(order, (QStringList{"/a/,/a/found/", "step"}));
}

} // namespace
} // namespace pictavon
