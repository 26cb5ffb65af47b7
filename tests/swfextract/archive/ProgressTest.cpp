// The progress line of -a on a terminal.
#include "Progress.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace pictavon::test {
namespace {

TEST(Progress, DrawsOnATerminalAtMostOncePerIntervalThenSumsUp) {
    char* text = nullptr;
    size_t size = 0;
    // Everything written to err lands in one buffer that grows as needed; text and size hold their
    // final values only after fclose, and the buffer is then the caller's to free.
    std::FILE* err = open_memstream(&text, &size);
    double now = 0;
    {
        // The clock is the lambda over now, so the test moves time by hand; 4 is the count of
        // files the summary divides by, and 1.0 s must pass between draws.
        swf::Progress progress(
            err, true, 4, [&] { return now; }, 1.0);
        progress.fileDone(2, 2000, false, false); // drawn: the first
        now = 0.5;
        progress.fileDone(1, 1000, false, false); // too soon
        now = 1.5;
        progress.fileDone(0, 0, true, false); // drawn
        progress.message("x.swf", "broken");
        progress.fileDone(0, 0, false, true);
        now = 2;
        progress.finish();
    }
    std::fclose(err);
    const QByteArray written(text, qsizetype(size));
    std::free(text);
    // Two drawn lines and the summary carry a rate; the call at 0.5 s and the one right after the
    // message draw nothing.
    EXPECT_EQ(written.count("files/s"), 3) << written.toStdString();
    EXPECT_TRUE(written.contains("\r\033[Kswfextract: 1/4 files, 2 pictures, 2.0 KB"));
    EXPECT_TRUE(written.contains("3/4 files, 3 pictures, 3.0 KB"));
    EXPECT_TRUE(written.contains("\r\033[Kswfextract: x.swf: broken\n"));
    // The rate leaves out the file already done: 4 files less 1 is 3 files over 2 s, 1.5 files/s;
    // 3000 bytes show as 3.0 KB.
    EXPECT_TRUE(written.endsWith("swfextract: 4/4 files, 3 pictures, 3.0 KB, 1.5 files/s "
                                 "(1 already done, 1 failed) in 2.00 s\n"))
        << written.toStdString();
}

} // namespace
} // namespace pictavon::test
