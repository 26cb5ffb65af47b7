// "Start Extracting" lists the next file while the one before it is listed and
// extracted. A stand-in tool shows what that may change (when the listings
// run) and what it must not (the calls, their order, the closing message, and
// what stopping and closing leave behind).
#include "ChildProcesses.h"
#include "EngineFakes.h"
#include "ExtractionRun.h"
#include "RecordingMessages.h"
#include "StandInTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>

namespace pictavon {
namespace {

using test::Bar;
using test::Pointer;
using test::RecordingMessages;
using test::Rows;

class ListAheadTest : public testing::Test, protected test::RunSurroundings {
protected:
    void SetUp() override {
        QDir().mkpath(dir.filePath("run-base"));
        writeTool();
    }

    // The stand-in tool. Every call logs "start ARGS run=FOLDER" when it
    // begins and "end ARGS" when it is done. A listing leaves a stand-in entry
    // "entry-NAME" in the run folder, waits while "hold-NAME" exists, lists
    // the file's own text when it holds any, else ids 1 and 2, and for a name
    // with "bad" in it id 1 only, saying the file is damaged (exit 1); "listed-NAME" marks its end.
    // An image call waits (10 s at most) for the file named in "calls-wait-for", when that exists,
    // then writes its -o file.
    void writeTool() {
        const QString written = test::writeStandInTool(
            tool(), "d='" + dir.path() +
                        "'\n"
                        "echo \"start $* run=$SWFEXTRACT_RUN_DIR\" >> \"$d/calls.log\"\n"
                        "if [ \"$1\" = -j ] || [ \"$1\" = -p ]; then\n"
                        "  if [ -e \"$d/calls-wait-for\" ]; then\n"
                        "    w=$(cat \"$d/calls-wait-for\"); i=0\n"
                        "    while [ ! -e \"$w\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); "
                        "done\n"
                        "  fi\n"
                        "  printf x > \"$5\"; echo \"end $*\" >> \"$d/calls.log\"; exit $done\n"
                        "fi\n"
                        "name=$(basename \"$1\")\n"
                        "touch \"$SWFEXTRACT_RUN_DIR/entry-$name\"\n"
                        "while [ -e \"$d/hold-$name\" ]; do sleep 0.01; done\n"
                        "code=$done\n"
                        "if [ -s \"$1\" ]; then cat \"$1\"; else\n"
                        "case \"$name\" in\n"
                        "  *bad*) echo '" +
                        test::jpegListing("1") +
                        "'\n"
                        "         echo \"swfextract: $1: the file is damaged: cut short\" >&2; "
                        "code=$failed ;;\n"
                        "  *) echo '" +
                        test::jpegListing("1, 2") +
                        "' ;;\n"
                        "esac; fi\n"
                        "echo \"end $*\" >> \"$d/calls.log\"; touch \"$d/listed-$name\"\n"
                        "exit $code\n");
        ASSERT_FALSE(written.isEmpty());
    }
    QString tool() const { return dir.filePath("tool.sh"); }
    QString source(const QString& name) const { return dir.filePath("in/" + name); }
    void touch(const QString& name) const { QFile(dir.filePath(name)).open(QIODevice::WriteOnly); }
    void callsWaitFor(const QString& name) const {
        QFile file(dir.filePath("calls-wait-for"));
        file.open(QIODevice::WriteOnly);
        file.write(QFile::encodeName(dir.filePath(name)));
    }

    std::unique_ptr<ExtractionRun> makeRun(bool listAhead) {
        ExtractionRun::Parts parts{jobs,      [] { return Destination{false, true, ""}; },
                                   bar,       pointer,
                                   messages,  reporter,
                                   procedure, tool()};
        parts.runFolderBase = dir.filePath("run-base");
        parts.listAhead = listAhead;
        // Every file made by the test counts as settled long before.
        parts.now = [] { return timespec{std::numeric_limits<time_t>::max() / 2, 0}; };
        for (const QString& row : jobs.rows) {
            if (!QFileInfo::exists(row)) {
                QFile(row).open(QIODevice::WriteOnly);
            }
        }
        return std::make_unique<ExtractionRun>(std::move(parts));
    }

    // Runs to its end; `poll` is called every few milliseconds meanwhile.
    static void runToEnd(
        ExtractionRun& run, const std::function<void()>& poll = [] {}) {
        QEventLoop loop;
        QObject::connect(&run, &ExtractionRun::finished, &loop, &QEventLoop::quit);
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            poll();
            if (!run.isExtracting()) {
                loop.quit(); // abandoned: no end is reported
            }
        });
        ticker.start(2);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit); // never for ever
        run.start();
        if (run.isExtracting()) {
            loop.exec();
        }
    }

    // The log, with this run's folder written as FOLDER.
    QStringList log(const QString& runFolder = {}) const {
        QFile file(dir.filePath("calls.log"));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QString text = QString::fromUtf8(file.readAll());
        if (!runFolder.isEmpty()) {
            text.replace(runFolder, "FOLDER");
        }
        return text.split('\n', Qt::SkipEmptyParts);
    }
    QStringList lines(const QStringList& log, const QString& start) const {
        QStringList found;
        for (const QString& line : log) {
            if (line.startsWith(start)) {
                found << line;
            }
        }
        return found;
    }
    static qsizetype at(const QStringList& log, const QString& line) { return log.indexOf(line); }

    void reset() {
        QFile::remove(dir.filePath("calls.log"));
        QDir(dir.filePath("in")).removeRecursively();
        QDir().mkpath(dir.filePath("in"));
        for (const QString& name : QDir(dir.path()).entryList({"listed-*", "hold-*", "release"})) {
            QFile::remove(dir.filePath(name));
        }
        QFile::remove(dir.filePath("calls-wait-for"));
        messages.shown.clear();
    }
};

// The same run with and without listing ahead: the same listings and the same
// calls with the same command lines, the calls in the same order, and the
// same closing message, which names the file whose listing failed, although
// that listing ended while the file before it was still being extracted.
TEST_F(ListAheadTest, TheCallsTheirOrderAndTheMessageStayWhileTheNextFileIsListedEarly) {
    jobs.rows = {source("a.swf"), source("b-bad.swf"), source("c.swf")};
    QStringList logs[2];
    QString texts[2];
    for (const bool ahead : {false, true}) {
        reset();
        if (ahead) {
            callsWaitFor("listed-b-bad.swf"); // a.swf's calls end after b-bad.swf is listed
        }
        auto run = makeRun(ahead);
        QString folder;
        runToEnd(*run, [&] {
            if (folder.isEmpty()) {
                folder = run->runFolder();
            }
        });
        logs[ahead] = log(folder);
        ASSERT_EQ(messages.shown.size(), 1);
        texts[ahead] = messages.shown[0].text;
        EXPECT_EQ(ChildProcesses::running(), 0);
    }
    EXPECT_EQ(lines(logs[true], "start -j"), lines(logs[false], "start -j"));
    QStringList listings[2] = {lines(logs[false], "start " + dir.path()),
                               lines(logs[true], "start " + dir.path())};
    listings[true].sort(); // two may start at the same moment
    EXPECT_EQ(listings[true], listings[false]);
    EXPECT_EQ(lines(logs[false], "start -j").size(), 5);
    EXPECT_EQ(texts[true], texts[false]);
    EXPECT_TRUE(texts[true].contains(source("b-bad.swf") + ": cut short"))
        << texts[true].toStdString();
    EXPECT_TRUE(texts[true].contains("5 images written")) << texts[true].toStdString();
    // Listed ahead: b-bad.swf's listing ended before a.swf's last call did.
    const qsizetype listed = at(logs[true], "end " + source("b-bad.swf"));
    ASSERT_GE(listed, 0);
    EXPECT_LT(listed,
              at(logs[true], "end -j 2 " + source("a.swf") + " -o " + dir.filePath("in/a_2.jpg")));
}

// Stopping after the current image, or closing the window, while the next
// file is being listed ahead: that listing is killed, never reports, and its
// entries go with the run folder; the file after it is never listed.
TEST_F(ListAheadTest, StoppingOrClosingKillsTheListingAheadAndRemovesItsEntries) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closing the window" : "stopping");
        reset();
        jobs.rows = {source("a.swf"), source("b.swf"), source("c.swf")};
        touch("hold-b.swf");     // b.swf's listing goes on until killed
        callsWaitFor("release"); // a.swf's calls go on until released
        messages.answer = MessageAnswer::Yes;
        auto run = makeRun(true);
        QString folder;
        bool acted = false;
        runToEnd(*run, [&] {
            if (acted || run->runFolder().isEmpty()) {
                return;
            }
            folder = run->runFolder();
            const bool bothRun = lines(log(), "start -j 1").size() == 1 &&
                                 QFileInfo::exists(folder + "/entry-b.swf");
            if (!bothRun) {
                return;
            }
            acted = true;
            if (close) {
                run->abandon();
                return;
            }
            run->askToStop();
            touch("release");
        });
        ASSERT_TRUE(acted);
        EXPECT_FALSE(run->isExtracting());
        EXPECT_EQ(ChildProcesses::running(), 0);
        EXPECT_FALSE(QFileInfo::exists(folder));
        const QStringList calls = log(folder);
        EXPECT_GE(at(calls, "start " + source("b.swf") + " run=FOLDER"), 0);
        EXPECT_LT(at(calls, "end " + source("b.swf")), 0);
        EXPECT_TRUE(lines(calls, "start " + source("c.swf")).isEmpty());
        if (close) {
            EXPECT_TRUE(messages.shown.isEmpty());
        } else {
            ASSERT_EQ(messages.shown.size(), 2);
            EXPECT_EQ(messages.shown[1].text,
                      "Stopped.\r\nExtracting was stopped after 1 of 3 files.\r\n"
                      "1 image written next to each file.");
        }
    }
}

// Rows moved after the next file was listed ahead: the run follows the list
// as it now stands, and the listing made ahead of another file is not used.
TEST_F(ListAheadTest, RowsMovedAfterTheNextFileWasListedAheadAreFollowed) {
    reset();
    jobs.rows = {source("a.swf"), source("b.swf"), source("c.swf")};
    callsWaitFor("release");
    auto run = makeRun(true);
    bool moved = false;
    runToEnd(*run, [&] {
        if (!moved && !lines(log(), "end " + source("b.swf")).isEmpty()) {
            moved = true;
            jobs.setRowText(2, source("c.swf")); // c.swf dragged above b.swf
            jobs.setRowText(3, source("b.swf"));
            touch("release");
        }
    });
    ASSERT_TRUE(moved);
    const QString folder = log()[0].section(" run=", 1);
    const QStringList calls = log(folder);
    EXPECT_EQ(lines(calls, "start -j 1 "),
              (QStringList{
                  "start -j 1 " + source("a.swf") + " -o " + source("a_1.jpg") + " run=FOLDER",
                  "start -j 1 " + source("c.swf") + " -o " + source("c_1.jpg") + " run=FOLDER",
                  "start -j 1 " + source("b.swf") + " -o " + source("b_1.jpg") + " run=FOLDER"}));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "Done.\r\n6 images written next to each file.");
}

// A file changed after it was listed ahead: at its turn it is listed anew, so
// that its pictures are asked for as the file now holds them.
TEST_F(ListAheadTest, AFileChangedAfterItWasListedAheadIsListedAnew) {
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    struct Case {
        const char* name;
        std::function<void(const QString&)> change;
        int listings; // of b.swf
        int images;   // of b.swf
    } cases[] = {
        {"replaced by another file",
         [&](const QString& b) {
             write(b + ".new", (test::jpegListing("1, 2, 3, 4") + "\n").toUtf8());
             QFile::remove(b);
             QFile::rename(b + ".new", b);
         },
         2, 4},
        {"rewritten in place, same size",
         [&](const QString& b) { write(b, (test::jpegListing("7, 8") + "\n").toUtf8()); }, 2, 2},
        {"left alone", [](const QString&) {}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        jobs.rows = {source("a.swf"), source("b.swf")};
        write(source("b.swf"), (test::jpegListing("1, 2") + "\n").toUtf8());
        callsWaitFor("release");
        auto run = makeRun(true);
        bool changed = false;
        runToEnd(*run, [&] {
            if (!changed && !lines(log(), "end " + source("b.swf")).isEmpty()) {
                changed = true;
                c.change(source("b.swf"));
                touch("release");
            }
        });
        ASSERT_TRUE(changed);
        const QStringList calls = log();
        EXPECT_EQ(lines(calls, "start " + source("b.swf")).size(), c.listings);
        const QStringList images = lines(calls, "end -j");
        EXPECT_EQ(images.filter(source("b.swf") + " -o").size(), c.images);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].text,
                  QString("Done.\r\n%1 images written next to each file.").arg(2 + c.images));
    }
}

} // namespace
} // namespace pictavon
