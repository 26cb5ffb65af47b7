// The small front the program starts as swfextract: it answers a single-image
// call from a picture made ahead, byte for byte as the full tool would, and
// hands everything else over. Run here alone, without the full tool beside it,
// a call it hands over ends in "cannot start", which shows which way it went.
#include "CacheFixture.h"
#include "QuickCopy.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace pictavon::test {
namespace {

class QuickCallTest : public CacheTest {
protected:
    void SetUp() override {
        QDir(dir.path()).mkpath("front");
        ASSERT_TRUE(QFile::copy(programFolder() + "/swfextract", front()));
        QDir(dir.path()).mkpath("out");
    }

    QString front() const { return path("front/swfextract"); }

    ToolRun runFront(const QStringList& arguments) const {
        return runProgram(front(), arguments, QString(), env());
    }

    // Lists `swf` with the real tool and lets the maker finish.
    void listAndWait(const QString& swf) const {
        ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
        waitForMakers(swf);
    }

    QString madeFile(const QString& suffix) const {
        for (const QString& name : madeAhead()) {
            if (name.endsWith(suffix)) {
                return cacheFolder() + "/" + name;
            }
        }
        return {};
    }

    static bool handedOver(const ToolRun& run) {
        return run.exitCode == 127 && run.err.contains("cannot start swfextract-full");
    }
};

TEST_F(QuickCallTest, CopiesPicturesMadeAheadAsTheToolWritesThem) {
    // Every kind of bitmap: DefineBits with the file's tables, lossless, PNG
    // data, JPEG data of its own, JPEG with an alpha plane.
    SwfBuilder b;
    const SplitJpeg split = splitJpeg(encodeJpeg(gradientPicture(16, 12, 11)));
    Picture glass = gradientPicture(8, 8, 12);
    addTransparency(glass);
    b.tag(8, split.tables).tag(6, defineBits(1, split.image));
    b.tag(20, defineBitsLossless(2, 5, gradientPicture(9, 7, 13)));
    b.tag(21, defineBitsJpeg2(3, encodePng(gradientPicture(5, 5, 14), false)));
    b.tag(21, defineBitsJpeg2(4, encodeJpeg(gradientPicture(10, 6, 15))));
    b.tag(35, defineBitsJpeg3(5, encodeJpeg(glass), alphaPlane(glass)));
    const QString swf = writeSwf("clip.swf", b.end().build(Compression::Lzma));
    ASSERT_EQ(runSwfExtract({"-a", swf, "-o", path("out")}, env()).exitCode, 0);
    listAndWait(swf);
    const struct {
        const char* kind;
        const char* id;
        const char* written;
    } calls[] = {{"-j", "1", "clip_1.jpg"},
                 {"-p", "2", "clip_2.png"},
                 {"-p", "3", "clip_3.png"},
                 {"-j", "4", "clip_4.jpg"},
                 {"-p", "5", "clip_5.png"}};
    ASSERT_EQ(QDir(path("out")).entryList(QDir::Files).size(), std::size(calls));
    for (const auto& call : calls) {
        const QString out = path(QString("front/") + call.written);
        const ToolRun run = runFront({call.kind, call.id, swf, "-o", out});
        EXPECT_EQ(run.exitCode, 0) << call.written << ": " << run.err.toStdString();
        EXPECT_EQ(readAll(out), readAll(path(QString("out/") + call.written))) << call.written;
    }
    // Onto another file system (where the kernel may not copy between them).
    if (QFileInfo("/dev/shm").isDir()) {
        QTemporaryDir elsewhere("/dev/shm/pictavon-test-XXXXXX");
        ASSERT_TRUE(elsewhere.isValid());
        const QString out = elsewhere.filePath("clip_2.png");
        EXPECT_EQ(runFront({"-p", "2", swf, "-o", out}).exitCode, 0);
        EXPECT_EQ(readAll(out), readAll(path("out/clip_2.png")));
        EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"clip_2.png"});
    }
    // An existing file is replaced whole.
    const ToolRun again = runFront({"-j", "1", swf, "-o", path("front/clip_1.jpg")});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(readAll(path("front/clip_1.jpg")), readAll(path("out/clip_1.jpg")));
}

TEST_F(QuickCallTest, HandsOverWhatItCannotAnswerAndLeavesNothingBehind) {
    const QString swf = writeSwf("clip.swf", makeSwf(12, Compression::Zlib));
    const QString other = writeSwf("other.swf", makeSwf(13, Compression::Zlib));
    listAndWait(swf);
    const QString picture = madeFile(".2.png.out");
    listAndWait(other);
    const QString out = path("front/out.png");

    // Command lines other than a single-image call, and ids not written plainly.
    for (const QStringList& arguments : QList<QStringList>{{swf},
                                                           {"-a", swf, "-o", path("out")},
                                                           {"-p", "02", swf, "-o", out},
                                                           {"-p", "+2", swf, "-o", out},
                                                           {"-o", out, "-p", "2", swf}}) {
        EXPECT_TRUE(handedOver(runFront(arguments))) << arguments.join(' ').toStdString();
    }
    // A picture of the other kind, and one not in the file.
    EXPECT_TRUE(handedOver(runFront({"-j", "2", swf, "-o", out})));
    EXPECT_TRUE(handedOver(runFront({"-p", "9", swf, "-o", out})));

    // Damaged, cut short, or made from other content.
    const QByteArray whole = readAll(picture);
    const auto replace = [&](const QByteArray& bytes) {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    QByteArray damaged = whole;
    damaged[10] = char(damaged[10] ^ 1);
    replace(damaged);
    EXPECT_TRUE(handedOver(runFront({"-p", "2", swf, "-o", out})));
    replace(whole.chopped(1));
    EXPECT_TRUE(handedOver(runFront({"-p", "2", swf, "-o", out})));
    QStringList others;
    for (const QString& name : madeAhead()) {
        if (name.endsWith(".2.png.out") && cacheFolder() + "/" + name != picture) {
            others << name;
        }
    }
    ASSERT_EQ(others.size(), 1);
    replace(readAll(cacheFolder() + "/" + others[0]));
    EXPECT_TRUE(handedOver(runFront({"-p", "2", swf, "-o", out})));

    // Whatever it tried left no file in the output folder.
    EXPECT_EQ(QDir(path("front")).entryList(QDir::Files | QDir::Hidden), QStringList{"swfextract"});
    replace(whole);
    EXPECT_EQ(runFront({"-p", "2", swf, "-o", out}).exitCode, 0);
}

TEST_F(QuickCallTest, APictureTheMakerCouldNotMakeIsLeftToTheFullTool) {
    // DefineBits without tables in the file: its call writes it from its own
    // data, with a warning, which only the full tool gives.
    SwfBuilder b;
    b.tag(6, defineBits(1, encodeJpeg(gradientPicture(8, 8, 21))));
    const QString swf = writeSwf("clip.swf", b.end().build(Compression::Zlib));
    listAndWait(swf);
    ASSERT_TRUE(madeFile(".1.jpg.out").size() > 0);
    EXPECT_EQ(pictureIn(QFileInfo(madeFile(".1.jpg.out")).fileName()), QByteArray());
    EXPECT_TRUE(handedOver(runFront({"-j", "1", swf, "-o", path("front/x.jpg")})));
    const ToolRun full = runSwfExtract({"-j", "1", swf, "-o", path("out/x.jpg")}, env());
    EXPECT_EQ(full.exitCode, 0);
    EXPECT_TRUE(full.err.contains("without JPEGTables")) << full.err.toStdString();
    EXPECT_FALSE(decode(readAll(path("out/x.jpg"))).isNull());
}

// Whether the process has an inotify watch open: it waits for a picture.
bool waitsForAPicture(qint64 pid) {
    QDirIterator fds(QString("/proc/%1/fd").arg(pid), QDir::Files | QDir::System);
    while (fds.hasNext()) {
        if (QFile::symLinkTarget(fds.next()).contains("inotify")) {
            return true;
        }
    }
    return false;
}

TEST_F(QuickCallTest, WaitsForAPictureAMakerIsStillToMake) {
    const QString swf = writeSwf("clip.swf", makeSwf(14, Compression::Zlib));
    listAndWait(swf);
    const QString picture = madeFile(".2.png.out");
    const QByteArray made = readAll(picture);
    ASSERT_TRUE(QFile::remove(picture));

    // This test plays a maker that makes the picture while the call waits.
    std::optional<swf::cache::Entry> entry = entryFor(swf);
    ASSERT_TRUE(entry && entry->madeAhead().markMaker());
    QProcess call;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CACHE_HOME", cacheHome());
    call.setProcessEnvironment(environment);
    call.start(front(), {"-p", "2", swf, "-o", path("out/waited.png")});
    ASSERT_TRUE(call.waitForStarted());
    QDeadlineTimer deadline(20000);
    while (!waitsForAPicture(call.processId()) && call.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        QThread::msleep(2);
    }
    ASSERT_TRUE(waitsForAPicture(call.processId())) << "the call did not wait";
    QFile put(path("put"));
    ASSERT_TRUE(put.open(QIODevice::WriteOnly));
    put.write(made);
    put.close();
    ASSERT_EQ(::rename(QFile::encodeName(path("put")).constData(),
                       QFile::encodeName(picture).constData()),
              0);
    ASSERT_TRUE(call.waitForFinished(20000));
    EXPECT_EQ(call.exitCode(), 0);
    EXPECT_EQ(readAll(path("out/waited.png")), pictureIn(QFileInfo(picture).fileName()));

    // Without a maker at work the call does not wait, and a maker that ends
    // without the picture leaves it to the full tool.
    ASSERT_TRUE(QFile::remove(picture));
    entry.reset();
    EXPECT_TRUE(handedOver(runFront({"-p", "2", swf, "-o", path("out/none.png")})));
}

TEST(QuickCopyTest, ChecksumIsXxh64) {
    EXPECT_EQ(pv_hash64("", 0, 0), 0xef46db3751d8e999ull);
}

} // namespace
} // namespace pictavon::test
