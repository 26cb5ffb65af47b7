// Every bound the tool keeps to comes from the Limits it is run with: lowered,
// a small file reaches each one, and the message names the lowered value.
#include "Limits.h"
#include "ImageContext.h"
#include "InProcessTool.h"
#include "KeptBuffer.h"
#include "SwfFixture.h"

#include <bit>
#include <functional>
#include <thread>

namespace pictavon::test {
namespace {

using namespace swfwriter;

Bytes withPicture(uint32_t width, uint32_t height, const Bytes& extra = {},
                  Compression compression = Compression::Zlib) {
    SwfBuilder b;
    b.tag(20, defineBitsLossless(1, 5, gradientPicture(width, height, 1)));
    if (!extra.empty()) {
        b.tag(87, defineBinaryData(9, extra), true);
    }
    return b.end().build(compression);
}

struct Case {
    const char* bound;
    std::function<void(swf::Limits&)> lower;
    Bytes swf;
    QStringList arguments; // FILE, OUT and MANIFEST stand for the test's paths
    const char* message;   // what the lowered run says
};

using LimitsTest = SwfFixture;

// With the defaults the call succeeds; with one bound lowered the same call
// fails, naming the bound as lowered.
TEST_F(LimitsTest, EachBoundIsTheOneTheToolIsGiven) {
    const Bytes progressive = encodeJpeg(gradientPicture(512, 384, 2), 90, true);
    const Bytes nested = withPicture(4, 3, withPicture(4, 3));
    const Case cases[] = {
        {"the largest tag held",
         [](swf::Limits& l) { l.heldTagBytes = 100; },
         withPicture(32, 32),
         {"-p", "1", "FILE", "-o", "OUT"},
         "is too large ("},
        {"the LZMA dictionary",
         [](swf::Limits& l) { l.lzmaDictionaryBytes = 4096; },
         withPicture(4, 3, Bytes(8192, 7), Compression::Lzma),
         {"FILE"},
         "the LZMA dictionary is larger than 4096 bytes"},
        {"the pixels of a picture",
         [](swf::Limits& l) { l.pixels = 4 * 3 - 1; },
         withPicture(4, 3),
         {"-p", "1", "FILE", "-o", "OUT"},
         "the bitmap is too large (4x3 pixels)"},
        {"what a decoder holds",
         [](swf::Limits& l) { l.decoderBytes = 4096; },
         SwfBuilder().tag(21, defineBitsJpeg2(1, progressive)).end().build(Compression::Zlib),
         {"--thumbnail", "16", "FILE", "OUT"},
         "decoding the JPEG data would take more than 4096 bytes"},
        {"the levels of movies inside",
         [](swf::Limits& l) { l.nesting = 0; },
         nested,
         {"--json", "--nested", "FILE"},
         "nested deeper than 0 movies; not read"},
        {"what movies inside decompress to",
         [](swf::Limits& l) { l.nestedBytes = 10; },
         nested,
         {"-a", "--nested", "FILE", "-o", "OUT"},
         "more than the movies inside one file may hold together (10 bytes)"},
        {"a manifest line",
         [](swf::Limits& l) { l.manifestLineBytes = 10; },
         withPicture(4, 3),
         {"-a", "FILE", "-o", "OUT", "--manifest", "MANIFEST", "--resume"},
         "line 1 is not a manifest line"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString folder = path(QString::number(n++));
        QDir().mkpath(folder);
        const QString file = folder + "/in.swf";
        swfwriter::writeFile(file.toStdString(), c.swf);
        QStringList arguments = c.arguments;
        arguments.replaceInStrings("MANIFEST", folder + "/m.jsonl");
        arguments.replaceInStrings("FILE", file);
        arguments.replaceInStrings("OUT", folder + "/out");

        const InProcessRun plain = runWith(arguments, swf::Limits{});
        EXPECT_EQ(plain.status, 0) << c.bound << ": " << plain.err;
        swf::Limits lowered;
        c.lower(lowered);
        const InProcessRun run = runWith(arguments, lowered);
        EXPECT_NE(run.status, 0) << c.bound;
        EXPECT_NE((run.out + run.err).find(c.message), std::string::npos)
            << c.bound << ": " << run.out << run.err;
    }
}

// Two runs in one process at the same time, one with a lowered bound and a
// PNG level of its own, one as the tool runs: each keeps to its own, and
// writes what a run of the tool alone writes, before and after the other.
TEST_F(LimitsTest, TwoRunsInOneProcessKeepEachToItsOwn) {
    SwfBuilder b;
    b.tag(20, defineBitsLossless(1, 5, gradientPicture(8, 6, 1)));
    b.tag(20, defineBitsLossless(2, 5, gradientPicture(64, 64, 2)));
    const QString file = writeSwf("in.swf", b.end().build(Compression::Zlib));
    swf::Limits lowered;
    lowered.pixels = 100; // picture 2 is too large
    lowered.pictureBytes = 1;
    lowered.keptTotalBytes = 0;
    const QStringList low = {"-a", file, "-o", path("low"), "--png-level", "0"};
    const auto plain = [&](const QString& out) { return QStringList{"-a", file, "-o", out}; };
    ASSERT_EQ(runSwfExtract({"-a", file, "-o", path("tool-low"), "--png-level", "0"}).exitCode, 0);
    ASSERT_EQ(runSwfExtract(plain(path("tool"))).exitCode, 0);

    InProcessRun lowRun;
    InProcessRun plainRun;
    std::thread lowThread([&] { lowRun = runWith(low, lowered); });
    std::thread plainThread([&] { plainRun = runWith(plain(path("plain")), swf::Limits{}); });
    lowThread.join();
    plainThread.join();
    const InProcessRun after = runWith(plain(path("after")), swf::Limits{});

    EXPECT_EQ(lowRun.status, 1);
    EXPECT_NE(lowRun.err.find("the bitmap is too large (64x64 pixels)"), std::string::npos)
        << lowRun.err;
    EXPECT_EQ(filesBelow(path("low")), QStringList{"in_1.png"});
    EXPECT_EQ(readAll(path("low/in_1.png")), readAll(path("tool-low/in_1.png")));
    EXPECT_NE(readAll(path("tool-low/in_1.png")), readAll(path("tool/in_1.png")))
        << "the level tells";
    for (const InProcessRun& run : {plainRun, after}) {
        EXPECT_EQ(run.status, 0) << run.err;
    }
    for (const QString& out : {path("plain"), path("after")}) {
        EXPECT_EQ(filesBelow(out), filesBelow(path("tool")));
        for (const QString& name : filesBelow(path("tool"))) {
            EXPECT_EQ(readAll(out + "/" + name), readAll(path("tool/") + name))
                << (out + "/" + name).toStdString();
        }
    }
}

// What a thread keeps between pictures: a buffer past the kept size, or past
// what all threads may keep together, is the picture's own.
TEST(KeptBufferLimits, ABufferPastTheBoundIsNotKept) {
    struct Row {
        const char* what;
        swf::KeptBuffer::Slot slot;
        size_t size;
        std::function<void(swf::Limits&)> lower;
        bool kept;
    };
    const Row rows[] = {
        {"within the kept size", swf::KeptBuffer::Rows, 1000,
         [](swf::Limits& l) { l.keptBufferBytes = 1000; }, true},
        {"past the kept size", swf::KeptBuffer::Rows, 1001,
         [](swf::Limits& l) { l.keptBufferBytes = 1000; }, false},
        {"an alpha plane past a quarter of it", swf::KeptBuffer::Alpha, 251,
         [](swf::Limits& l) { l.keptBufferBytes = 1000; }, false},
        {"past what all threads keep", swf::KeptBuffer::Packed, 1000,
         [](swf::Limits& l) { l.keptTotalBytes = 0; }, false},
    };
    for (const Row& row : rows) {
        swf::Limits limits;
        row.lower(limits);
        const swf::ImageContext context(limits, std::nullopt);
        bool kept = false;
        std::thread([&] { // a thread that keeps nothing yet
            kept = swf::KeptBuffer(row.slot, row.size, context).kept();
        })
            .join();
        EXPECT_EQ(kept, row.kept) << row.what;
    }
}

// What threads keep between pictures is counted per run: what one run keeps
// leaves another's bound whole, and a thread that goes on to another run gives
// back what it kept for the first.
TEST(KeptBufferLimits, EachRunCountsWhatItsOwnThreadsKeep) {
    swf::Limits small;
    small.keptTotalBytes = 1000;
    const swf::ImageContext first(swf::Limits{}, std::nullopt);
    const swf::ImageContext second(small, std::nullopt);
    EXPECT_TRUE(swf::KeptBuffer(swf::KeptBuffer::Rows, 1000, first).kept());
    EXPECT_EQ(first.keptTotal()->bytes, 1000u);
    bool kept = false;
    std::thread([&] { // a thread that keeps nothing yet
        kept = swf::KeptBuffer(swf::KeptBuffer::Rows, 1000, second).kept();
    })
        .join();
    EXPECT_TRUE(kept) << "what the first run keeps counted against the second's bound";
    EXPECT_EQ(second.keptTotal()->bytes, 0u) << "a thread that ends gives back what it kept";
    EXPECT_TRUE(swf::KeptBuffer(swf::KeptBuffer::Rows, 600, second).kept());
    EXPECT_EQ(first.keptTotal()->bytes, 0u);
    EXPECT_EQ(second.keptTotal()->bytes, 600u);
}

// The manual promises these bounds in words: they are the defaults.
TEST(LimitsManual, TheManualQuotesTheDefaults) {
    QFile page(QStringLiteral(PICTAVON_SOURCE_DIR) + "/dist/swfextract.1.in");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(page.readAll()).simplified();
    const swf::Limits limits;
    const std::string quoted[] = {
        "at most " + swf::sizeText(limits.nestedBytes) + " once decompressed",
        "would take more than " + swf::sizeText(limits.decoderBytes) + " is",
        "at most " + swf::sizeText(limits.pictureBytes) + "; a picture",
        "at most " + swf::sizeText(limits.keptTotalBytes) + " between pictures",
        "(2^" + std::to_string(std::countr_zero(limits.pixels)) + " pixels)",
        "the largest tag (" + swf::sizeText(limits.heldTagBytes) + ")",
        "the largest tag (" + swf::sizeText(limits.heldMovieBytes) + ")",
        "less than " + swf::sizeText(limits.runFolderMinimumFree) + ", free",
    };
    for (const std::string& words : quoted) {
        EXPECT_TRUE(text.contains(QString::fromStdString(words))) << words;
    }
    EXPECT_EQ(limits.pixels, uint64_t(1) << std::countr_zero(limits.pixels)) << "a power of two";
    EXPECT_EQ(limits.nesting, 4u) << "the manual refuses a fifth level";
    EXPECT_TRUE(text.contains("a fifth level"));
}

} // namespace
} // namespace pictavon::test
