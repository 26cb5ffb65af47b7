// The one-pass mode and the run folder a listing fills for the calls after it:
// never a stale or wrong picture, never a hang, and without the folder a plain
// command-line tool that writes nothing but what it is asked to.
#include "RunFolder.h"
#include "FileIo.h"
#include "Preparation.h"
#include "RunEntry.h"
#include "SwfFixture.h"

#include <QDirIterator>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pictavon::test {
namespace {

using namespace swfwriter;

// Waits until the file's times are older than its file system's granule on
// the clock a listing starts by, as those of any file written before a run
// are (here a few milliseconds): a listing makes no entries for a file that
// changed in the granule it starts in.
void settle(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::optional<swf::SourceIdentity> identity = swf::SourceIdentity::of(fd);
    ::close(fd);
    ASSERT_TRUE(identity);
    timespec now{};
    while (::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && !identity->settledBefore(now)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A file system mounted for one test, unmounted at its end. Mounting needs
// root (and loop devices for an image); a test that cannot mount is skipped,
// saying why.
class ScratchMount {
public:
    ScratchMount() = default;
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    ~ScratchMount() {
        if (!folder_.isEmpty()) {
            runProgram("umount", {folder_});
        }
    }

    // Mounts on `folder` as `mount ARGUMENTS folder` does; why not, or empty.
    QString mount(const QStringList& arguments, const QString& folder) {
        if (::geteuid() != 0) {
            return "mounting a file system needs root";
        }
        const ToolRun run = runProgram("mount", arguments + QStringList{folder});
        if (run.exitCode != 0) {
            return "cannot mount: " + QString::fromLocal8Bit(run.err + run.out).trimmed();
        }
        folder_ = folder;
        return {};
    }

    // An ext4 file system of whole-second times (128-byte inodes), made in
    // the image file `image`, mounted on `folder`.
    QString mountWholeSecondExt4(const QString& image, const QString& folder) {
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(16 << 20)) {
            return "cannot make the image file";
        }
        file.close();
        const ToolRun made = runProgram("mkfs.ext4", {"-q", "-F", "-I", "128", image});
        if (made.exitCode != 0) {
            return "cannot make an ext4 file system: " + QString::fromLocal8Bit(made.err).trimmed();
        }
        return mount({"-o", "loop", image}, folder);
    }

private:
    QString folder_;
};

class RunFolderTest : public SwfFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(dir.path()).mkdir("run"));
        ASSERT_EQ(::chmod(QFile::encodeName(runFolder()).constData(), 0700), 0);
        // A listing leaves a quarter of the run folder's file system free.
        const std::optional<swf::FolderSpace> space =
            swf::RunFolder::open(runFolder().toStdString())->space();
        ASSERT_TRUE(space);
        if (space->available <
            std::max(space->size / 4, swf::Limits{}.runFolderMinimumFree) + (1 << 20)) {
            GTEST_SKIP() << "less than a quarter of the temporary folder's file system is free: "
                            "a listing makes no entries there";
        }
    }

    // The file, written and settled, as any file listed in a run is.
    QString writeSwf(const QString& name, const Bytes& swf) const {
        const QString file = SwfFixture::writeSwf(name, swf);
        settle(file);
        return file;
    }

    QString runFolder() const { return path("run"); }
    QStringList env() const { return {"SWFEXTRACT_RUN_DIR=" + runFolder()}; }
    QStringList entries() const { return QDir(runFolder()).entryList(QDir::Files | QDir::Hidden); }
    QString entry(int id, const char* kind) const {
        return runFolder() + "/" +
               QString::fromStdString(swf::RunFolder::entryName(
                   dir.filePath("clip.swf").toStdString(), uint16_t(id),
                   QByteArray(kind) == "-j" ? swf::ImageKind::Jpeg : swf::ImageKind::Png));
    }

    // A file with a JPEG (DefineBits and its tables), a lossless picture and a
    // PNG stored as a JPEG2 tag, all made from `seed`.
    static Bytes makeSwf(uint32_t seed, Compression compression) {
        SwfBuilder b;
        const SplitJpeg split = splitJpeg(encodeJpeg(gradientPicture(16, 12, seed)));
        b.tag(8, split.tables).tag(6, defineBits(1, split.image));
        b.tag(20, defineBitsLossless(2, 5, gradientPicture(9, 7, seed + 1)));
        b.tag(21, defineBitsJpeg2(3, encodePng(gradientPicture(5, 5, seed + 2), false)));
        return b.end().build(compression);
    }

    QByteArray extract(const QString& swf, const char* kind, int id,
                       const QStringList& environment) {
        const QString out = path(QString("out_%1").arg(id));
        const ToolRun run = runSwfExtract({kind, QString::number(id), swf, "-o", out}, environment);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QByteArray bytes = readAll(out);
        QFile::remove(out);
        return bytes;
    }

    // Writes `changed` over the file in place (same inode) and gives it back
    // its modification time.
    static void changeInPlace(const QString& swf, const Bytes& changed) {
        const QByteArray name = QFile::encodeName(swf);
        struct stat before {};
        ASSERT_EQ(::stat(name.constData(), &before), 0);
        {
            QFile file(swf);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_EQ(file.write(bytes(changed)), qint64(changed.size()));
        }
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
    }

    // makeSwf's pictures between 70 KiB of the same filler on each side, and
    // `extra` more filler after them: files that differ in their pictures
    // alone have the same first and last 64 KiB.
    static Bytes makeFilledSwf(uint32_t seed, size_t extra) {
        const Bytes filler(70 * 1024, 0x5a);
        SwfBuilder b;
        b.tag(77, filler, true);
        const SplitJpeg split = splitJpeg(encodeJpeg(gradientPicture(16, 12, seed)));
        b.tag(8, split.tables).tag(6, defineBits(1, split.image));
        b.tag(20, defineBitsLossless(2, 5, gradientPicture(9, 7, seed + 1)));
        b.tag(21, defineBitsJpeg2(3, encodePng(gradientPicture(5, 5, seed + 2), false)));
        b.tag(77, Bytes(extra, 0x5a), true);
        b.tag(77, filler, true);
        return b.end().build(Compression::None);
    }

    // Each picture of `swf` as a call without the run folder writes it.
    std::map<int, QByteArray> direct(const QString& swf) {
        return {{1, extract(swf, "-j", 1, {})},
                {2, extract(swf, "-p", 2, {})},
                {3, extract(swf, "-p", 3, {})}};
    }
};

const std::pair<const char*, int> kPictures[] = {{"-j", 1}, {"-p", 2}, {"-p", 3}};

TEST_F(RunFolderTest, OnePassListingAndCallsWriteTheSameBytes) {
    for (const Compression compression :
         {Compression::None, Compression::Zlib, Compression::Lzma}) {
        const QString swf = writeSwf("clip.swf", makeSwf(1, compression));
        QDir(dir.path()).mkpath("all");
        const ToolRun all = runSwfExtract({"-a", swf, "-o", path("all")});
        ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
        EXPECT_EQ(QDir(path("all")).entryList(QDir::Files, QDir::Name),
                  (QStringList{"clip_1.jpg", "clip_2.png", "clip_3.png"}));
        const std::map<int, QByteArray> expected = direct(swf);

        const ToolRun listing = runSwfExtract({swf}, env());
        ASSERT_EQ(listing.exitCode, 0) << listing.err.toStdString();
        EXPECT_EQ(listing.out, runSwfExtract({swf}).out); // the same listing either way
        ASSERT_EQ(entries().size(), 3);                   // every picture made by the listing
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(entry(2, "-p")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        for (const auto& [kind, id] : kPictures) {
            const QByteArray made = extract(swf, kind, id, env());
            EXPECT_EQ(made, expected.at(id)) << id;
            const QString ext = QByteArray(kind) == "-j" ? ".jpg" : ".png";
            EXPECT_EQ(made, readAll(path("all/clip_" + QString::number(id) + ext))) << id;
        }
        EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString(); // taken, gone
        QDir(path("all")).removeRecursively();
    }
}

// The swfextract callers start is a small front: it answers a call after a
// listing from the run folder on its own, and hands everything else, the
// arguments unchanged, to the full tool beside it.
TEST_F(RunFolderTest, TheFrontAnswersFromTheRunFolderAloneAndHandsOnEverythingElse) {
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    const std::map<int, QByteArray> expected = direct(swf);
    ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
    // A copy of the front without the full tool beside it.
    const QString alone = path("alone/swfextract");
    ASSERT_TRUE(QDir(dir.path()).mkdir("alone"));
    ASSERT_TRUE(QFile::copy(programFolder() + "/swfextract", alone));
    const auto run = [&](const QStringList& arguments) {
        return runProgram(alone, arguments, QString(), env());
    };
    EXPECT_EQ(run({"-p", "2", swf, "-o", path("two.png")}).exitCode, 0);
    EXPECT_EQ(readAll(path("two.png")), expected.at(2));
    QFile(path("taken.jpg")).open(QIODevice::WriteOnly); // a name already taken: replaced
    EXPECT_EQ(run({"-j", "1", swf, "-o", path("taken.jpg")}).exitCode, 0);
    EXPECT_EQ(readAll(path("taken.jpg")), expected.at(1));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter("taken"),
              QStringList{"taken.jpg"}); // no temporary name left

    // Each of these needs the full tool: the front says it cannot start it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
    ASSERT_TRUE(QFile::link(path("folder.png"), path("linked.png")));
    const QStringList others[] = {
        {"-p", "2", swf, "-o", path("again.png")},  // the entry is used up
        {"-p", "3", swf, "-o", path("folder.png")}, // a folder in the way
        {"-p", "3", swf, "-o", path("linked.png")}, // a link to a folder in the way
        {"-j", "01", swf, "-o", path("one.jpg")},   // an id not written plainly
        {swf, "-j", "1", "-o", path("one.jpg")},    // another order
        {"-j", "1", swf, "-o", path("none/x.jpg")}, // a folder that is not there
        {swf},
        {"--version"},
    };
    for (const QStringList& arguments : others) {
        const ToolRun call = run(arguments);
        EXPECT_EQ(call.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(call.err.contains("cannot start swfextract-full")) << call.err.toStdString();
    }
    EXPECT_TRUE(QFileInfo(path("folder.png")).isDir());
    EXPECT_TRUE(QFileInfo(path("linked.png")).isSymLink());
    // With the full tool there, the same calls get their answers.
    EXPECT_EQ(extract(swf, "-p", 2, env()), expected.at(2));
    EXPECT_EQ(runSwfExtract({"-p", "3", swf, "-o", path("folder.png")}, env()).exitCode, 1);
}

TEST_F(RunFolderTest, AFileReplacedAfterTheListingGivesTheNewPictures) {
    const QString other = writeSwf("other.swf", makeSwf(7, Compression::Zlib));
    const std::map<int, QByteArray> expected = direct(other);
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
    ASSERT_EQ(entries().size(), 3);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(swf).constData()),
              0); // replaced by rename, as a save does
    for (const auto& [kind, id] : kPictures) {
        EXPECT_EQ(extract(swf, kind, id, env()), expected.at(id)) << id;
    }
}

TEST_F(RunFolderTest, AFileChangedInPlaceGivesTheNewPictures) {
    // Same size, same modification time, same inode, other pictures (both
    // padded to one size).
    Bytes original = makeSwf(1, Compression::None);
    Bytes changed = makeSwf(7, Compression::None);
    const size_t size = std::max(original.size(), changed.size()) + 16;
    original.resize(size, 0);
    changed.resize(size, 0);
    const QString swf = writeSwf("clip.swf", original);
    ASSERT_TRUE(runSwfExtract({swf}, env()).out.contains("ID(s) 2, 3"));
    ASSERT_EQ(entries().size(), 3);
    changeInPlace(swf, changed);
    const QByteArray made = extract(swf, "-p", 2, env());
    EXPECT_EQ(rgba(decode(made)), rgba(toImage(gradientPicture(9, 7, 8))));
}

TEST_F(RunFolderTest, AFileReplacedWhileItIsListedGivesTheNewPictures) {
    const QString other = writeSwf("other.swf", makeSwf(7, Compression::Lzma));
    const std::map<int, QByteArray> expected = direct(other);
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Lzma));
    const std::optional<swf::RunFolder> folder = swf::RunFolder::open(runFolder().toStdString());
    ASSERT_TRUE(folder);
    // The rename lands after the listing has read the old file and made its
    // pictures, before the calls.
    swf::PreparationHooks hooks;
    hooks.afterRead = [&] {
        ASSERT_EQ(
            ::rename(QFile::encodeName(other).constData(), QFile::encodeName(swf).constData()), 0);
    };
    const swf::ToolContext context(swf::Limits{}, std::nullopt);
    const swf::Catalog catalog = swf::listAndPrepare(swf.toStdString(), *folder, 2, hooks, context);
    EXPECT_EQ(catalog.images.size(), 3u);
    for (const auto& [kind, id] : kPictures) {
        EXPECT_EQ(extract(swf, kind, id, env()), expected.at(id)) << id;
    }
}

TEST_F(RunFolderTest, DamagedForeignOrOddEntriesAreNeverUsed) {
    const QString foreignSwf = writeSwf("foreign.swf", makeSwf(9, Compression::Zlib));
    const std::map<int, QByteArray> foreignPictures = direct(foreignSwf);
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    const std::map<int, QByteArray> expected = direct(swf);
    auto flipByte = [](const QString& file, qint64 at) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray all = f.readAll();
        const qint64 place = at < 0 ? all.size() + at : at;
        all[place] = char(all[place] ^ 0x01);
        f.seek(0);
        f.write(all);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"entries of two pictures swapped",
         [&] {
             QFile::remove(entry(2, "-p"));
             QFile::copy(entry(3, "-p"), entry(2, "-p"));
         }},
        {"truncated", [&] { QFile(entry(2, "-p")).resize(QFileInfo(entry(2, "-p")).size() - 5); }},
        {"a bit flipped in the picture", [&] { flipByte(entry(2, "-p"), -10); }},
        {"a bit flipped in the header", [&] { flipByte(entry(2, "-p"), 30); }},
        {"another file's entry",
         [&] {
             const std::optional<swf::RunFolder> folder =
                 swf::RunFolder::open(runFolder().toStdString());
             swf::SourceIdentity identity;
             {
                 const int fd = ::open(QFile::encodeName(foreignSwf).constData(), O_RDONLY);
                 identity = *swf::SourceIdentity::of(fd);
                 ::close(fd);
             }
             const QByteArray picture = foreignPictures.at(2);
             folder->store(
                 swf.toStdString(), identity, 2, swf::ImageKind::Png,
                 {reinterpret_cast<const uint8_t*>(picture.data()), size_t(picture.size())});
         }},
        {"a FIFO in its place",
         [&] {
             QFile::remove(entry(2, "-p"));
             ASSERT_EQ(::mkfifo(QFile::encodeName(entry(2, "-p")).constData(), 0600), 0);
         }},
        {"a link to a sound entry in its place",
         [&] {
             QFile::rename(entry(2, "-p"), runFolder() + "/elsewhere");
             QFile::link(runFolder() + "/elsewhere", entry(2, "-p"));
         }},
    };
    for (const auto& [name, spoil] : cases) {
        for (const QString& e : entries()) {
            QFile::remove(runFolder() + "/" + e);
        }
        ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
        spoil();
        EXPECT_EQ(extract(swf, "-p", 2, env()), expected.at(2)) << name;
    }
}

// Flips the lowest bit of the byte `fromEnd` bytes before the file's end.
void flipBitFromEnd(const QString& file, qint64 fromEnd) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(f.size() - fromEnd));
    char byte = 0;
    ASSERT_TRUE(f.getChar(&byte));
    ASSERT_TRUE(f.seek(f.size() - fromEnd));
    ASSERT_TRUE(f.putChar(char(byte ^ 0x01)));
}

// The files in the test's folder whose names hold `part`, hidden ones too.
QStringList filesNamed(const QString& folder, const QString& part) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(part);
}

// The front copies an entry's picture into a new file without holding it in
// memory, and checks it there before the file takes its name: a damaged
// entry leaves nothing at a new name and what was at a taken one, whether
// the kernel copies or the picture is read and written.
TEST_F(RunFolderTest, ADamagedEntryIsNeverPutInPlaceByTheCopy) {
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    const QByteArray expected = extract(swf, "-p", 2, {});
    const auto copyPicture = [](int fd, void* entry) {
        return run_entry_copy(static_cast<run_entry*>(entry), fd);
    };
    for (const int inKernel : {1, 0}) {
        for (const bool damaged : {false, true}) {
            SCOPED_TRACE(std::string(inKernel ? "by the kernel" : "read and written") +
                         (damaged ? ", damaged" : ", sound"));
            ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
            if (damaged) {
                flipBitFromEnd(entry(2, "-p"), 10);
            }
            QFile taken(path("taken.png"));
            ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
            taken.write("before");
            taken.close();
            const struct KernelCopy {
                explicit KernelCopy(int on) : before(io_copy_in_kernel) { io_copy_in_kernel = on; }
                ~KernelCopy() { io_copy_in_kernel = before; }
                int before;
            } way(inKernel);
            const int folder = run_folder_open(QFile::encodeName(runFolder()).constData());
            run_entry open{};
            ASSERT_EQ(
                run_entry_open(folder, QFile::encodeName(swf).constData(), 2, RUN_ENTRY_PNG, &open),
                0);
            io_failure failure{};
            for (const char* name : {"new.png", "taken.png"}) {
                const int placed =
                    io_write_whole_with(AT_FDCWD, QFile::encodeName(path(name)).constData(),
                                        copyPicture, &open, 0644, &failure);
                EXPECT_EQ(placed, damaged ? -1 : 0) << name;
            }
            run_entry_close(&open);
            ::close(folder);
            EXPECT_EQ(readAll(path("taken.png")), damaged ? QByteArray("before") : expected);
            EXPECT_EQ(filesNamed(dir.path(), "new.png"),
                      damaged ? QStringList{} : QStringList{"new.png"});
            EXPECT_EQ(filesNamed(dir.path(), "taken"), QStringList{"taken.png"});
            QFile::remove(path("new.png"));
        }
    }
    // The front itself, without the full tool to fall back on: nothing placed.
    ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
    flipBitFromEnd(entry(3, "-p"), 1);
    const QString alone = path("alone/swfextract");
    ASSERT_TRUE(QDir(dir.path()).mkdir("alone"));
    ASSERT_TRUE(QFile::copy(programFolder() + "/swfextract", alone));
    const ToolRun call =
        runProgram(alone, {"-p", "3", swf, "-o", path("three.png")}, QString(), env());
    EXPECT_EQ(call.exitCode, 1);
    EXPECT_TRUE(call.err.contains("cannot start swfextract-full")) << call.err.toStdString();
    EXPECT_EQ(filesNamed(dir.path(), "three"), QStringList{});
}

TEST_F(RunFolderTest, AnUnsafeFolderIsNotUsed) {
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    const std::map<int, QByteArray> expected = direct(swf);
    QDir(dir.path()).mkdir("open");
    ::chmod(QFile::encodeName(path("open")).constData(), 0755);
    QDir(dir.path()).mkdir("foreign");
    ::chmod(QFile::encodeName(path("foreign")).constData(), 0700);
    QFile::link(runFolder(), path("link"));
    QStringList folders = {"open", "link", "clip.swf", "missing"};
    // Only root can give a folder away.
    if (::geteuid() == 0 &&
        ::chown(QFile::encodeName(path("foreign")).constData(), 65534, 65534) == 0) {
        folders << "foreign";
    }
    for (const QString& folder : folders) {
        const ToolRun listing = runSwfExtract({swf}, {"SWFEXTRACT_RUN_DIR=" + path(folder)});
        EXPECT_EQ(listing.exitCode, 0) << folder.toStdString();
        EXPECT_TRUE(listing.out.contains("ID(s) 2, 3")) << folder.toStdString();
        for (const char* unused : {"open", "foreign"}) {
            EXPECT_TRUE(QDir(path(unused)).isEmpty()) << folder.toStdString();
        }
        EXPECT_TRUE(entries().isEmpty()) << folder.toStdString(); // not through the link either
        EXPECT_EQ(extract(swf, "-p", 2, {"SWFEXTRACT_RUN_DIR=" + path(folder)}), expected.at(2));
    }
}

// Runs swfextract with its files limited to `maxBytes`, as on a full disk: a
// write beyond it fails (the signal that would end the tool is ignored, as a
// disk that is full sends none).
int runWithFileSizeLimit(const QStringList& arguments, const QStringList& environment,
                         rlim_t maxBytes) {
    const QByteArray tool = QFile::encodeName(programFolder() + "/swfextract");
    std::vector<QByteArray> storage = {tool};
    for (const QString& a : arguments) {
        storage.push_back(QFile::encodeName(a));
    }
    std::vector<char*> argv;
    for (QByteArray& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    std::vector<QByteArray> envStorage;
    for (const QString& e : environment) {
        envStorage.push_back(e.toLocal8Bit());
    }
    std::vector<char*> envp;
    for (QByteArray& s : envStorage) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const rlimit limit{maxBytes, maxBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RunFolderTest, AFullDiskLeavesTheListingAndTheCallsRight) {
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    const std::map<int, QByteArray> expected = direct(swf);
    const QStringList environment = {"SWFEXTRACT_RUN_DIR=" + runFolder()};
    // Room for the smaller entries only, then for none.
    for (const rlim_t room : {rlim_t(400), rlim_t(1)}) {
        EXPECT_EQ(runWithFileSizeLimit({swf}, environment, room), 0) << room;
        for (const QString& e : entries()) {
            EXPECT_LE(QFileInfo(runFolder() + "/" + e).size(), qint64(room)) << room;
        }
        for (const auto& [kind, id] : kPictures) {
            EXPECT_EQ(extract(swf, kind, id, env()), expected.at(id)) << id << " " << room;
        }
    }
    EXPECT_EQ(runWithFileSizeLimit({"-p", "2", swf, "-o", path("out.png")}, environment, 10), 1);
    EXPECT_FALSE(QFileInfo::exists(path("out.png"))); // nothing half-written
}

// A change within the file system's timestamp granule keeps the file's times
// (on ext4 with small inodes, vfat and many network mounts, a change in the
// same second), so a file changed within one granule before the listing gets
// no entries: its calls read it, and find what it holds then.
TEST_F(RunFolderTest, EntriesAreMadeOnlyForAFileThatSettledBeforeTheListingStarted) {
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    const QByteArray name = QFile::encodeName(swf);
    const std::optional<swf::RunFolder> folder = swf::RunFolder::open(runFolder().toStdString());
    ASSERT_TRUE(folder);
    // Sets the modification time; the change time becomes now.
    const auto setModified = [&](timespec modified) {
        const timespec times[2] = {{0, UTIME_OMIT}, modified};
        EXPECT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
        struct stat st {};
        EXPECT_EQ(::stat(name.constData(), &st), 0);
        return st.st_ctim;
    };
    // Times from a base 10 s after the change time, so that the change time
    // is settled and the modification time decides.
    const int64_t base = setModified({0, UTIME_NOW}).tv_sec + 10;
    const auto at = [&](int64_t nanoseconds) {
        return timespec{time_t(base + nanoseconds / 1000000000), long(nanoseconds % 1000000000)};
    };
    struct Case {
        const char* what;
        timespec modified;
        std::optional<timespec> start; // the change time when not set
        size_t entries;
    };
    const Case cases[] = {
        {"whole seconds, 1.5 s before (FAT stamps every 2 s)", at(0), at(1500000000), 0},
        {"whole seconds, 2 s before", at(0), at(2000000000), 3},
        {"nanoseconds, at the same instant", at(123456789), at(123456789), 0},
        {"nanoseconds, 1 ns before", at(123456789), at(123456790), 3},
        {"hundredths, within the same", at(120000000), at(125000000), 0},
        {"hundredths, one before", at(120000000), at(130000000), 3},
        {"an old time set just now, as unpacking does", at(-100000000000), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        for (const QString& e : entries()) {
            QFile::remove(runFolder() + "/" + e);
        }
        const timespec changed = setModified(c.modified);
        swf::PreparationHooks hooks;
        hooks.now = [&] { return c.start.value_or(changed); };
        hooks.space = [] { return swf::FolderSpace{uint64_t(1) << 40, uint64_t(1) << 39, 4096}; };
        const swf::ToolContext context(swf::Limits{}, std::nullopt);
        EXPECT_EQ(swf::listAndPrepare(swf.toStdString(), *folder, 2, hooks, context).images.size(),
                  3u);
        EXPECT_EQ(size_t(entries().size()), c.entries) << c.what;
    }
}

// The same on a real file system of whole-second times: a file changed in
// place in the second of its listing, keeping its size, first and last 64 KiB
// and modification time, gives its new picture.
TEST_F(RunFolderTest, OnAFileSystemOfWholeSecondsAChangeInTheListingsSecondGivesTheNewPicture) {
    ScratchMount mount;
    ASSERT_TRUE(QDir(dir.path()).mkdir("coarse"));
    const QString why = mount.mountWholeSecondExt4(path("coarse.img"), path("coarse"));
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    const size_t oldSize = makeFilledSwf(1, 0).size();
    const size_t newSize = makeFilledSwf(7, 0).size();
    const Bytes original = makeFilledSwf(1, oldSize < newSize ? newSize - oldSize : 0);
    const Bytes changed = makeFilledSwf(7, newSize < oldSize ? oldSize - newSize : 0);
    ASSERT_EQ(original.size(), changed.size());
    const QString swf = path("coarse/clip.swf");
    swfwriter::writeFile(swf.toStdString(), original);
    struct stat written {};
    ASSERT_EQ(::stat(QFile::encodeName(swf).constData(), &written), 0);
    ASSERT_EQ(written.st_mtim.tv_nsec, 0) << "not a file system of whole seconds";
    const ToolRun listing = runSwfExtract({swf}, env());
    ASSERT_TRUE(listing.out.contains("ID(s) 2, 3")) << listing.err.toStdString();
    changeInPlace(swf, changed);
    const QByteArray made = extract(swf, "-p", 2, env());
    EXPECT_EQ(rgba(decode(made)), rgba(toImage(gradientPicture(9, 7, 8)))) << "not the new picture";
}

// The run folder usually lives in the user's runtime folder, a small memory
// file system the session's other programs need too: an entry is made only
// when it leaves a quarter of the file system, and at least 64 MiB, free.
TEST_F(RunFolderTest, EntriesLeaveAQuarterOfTheFileSystemAndAtLeast64MiBFree) {
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    const std::optional<swf::RunFolder> folder = swf::RunFolder::open(runFolder().toStdString());
    ASSERT_TRUE(folder);
    const uint64_t MiB = 1 << 20;
    const uint64_t block = 4096; // every entry here takes one block
    struct Case {
        const char* what;
        std::optional<swf::FolderSpace> space;
        size_t entries;
        uint64_t minimumFree = swf::Limits{}.runFolderMinimumFree;
    };
    const Case cases[] = {
        {"plenty", swf::FolderSpace{1024 * MiB, 600 * MiB, block}, 3},
        {"a quarter left after the entry", swf::FolderSpace{1024 * MiB, 256 * MiB + block, block},
         3},
        {"a byte short of a quarter after it",
         swf::FolderSpace{1024 * MiB, 256 * MiB + block - 1, block}, 0},
        {"small, 64 MiB left after the entry", swf::FolderSpace{100 * MiB, 64 * MiB + block, block},
         3},
        {"small, a byte short of 64 MiB after it",
         swf::FolderSpace{100 * MiB, 64 * MiB + block - 1, block}, 0},
        {"a runtime folder of 64 KiB", swf::FolderSpace{64 * 1024, 60 * 1024, 1024}, 0},
        {"the same with the minimum lowered to 32 KiB",
         swf::FolderSpace{64 * 1024, 60 * 1024, 1024}, 3, 32 * 1024},
        {"space unknown", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        for (const QString& e : entries()) {
            QFile::remove(runFolder() + "/" + e);
        }
        swf::PreparationHooks hooks;
        hooks.space = [&] { return c.space; };
        swf::Limits limits;
        limits.runFolderMinimumFree = c.minimumFree;
        const swf::ToolContext context(limits, std::nullopt);
        EXPECT_EQ(swf::listAndPrepare(swf.toStdString(), *folder, 2, hooks, context).images.size(),
                  3u);
        EXPECT_EQ(size_t(entries().size()), c.entries) << c.what;
        for (const QString& e : entries()) {
            EXPECT_LE(QFileInfo(runFolder() + "/" + e).size(), qint64(block)) << c.what;
        }
    }
    // The real figures of the folder's file system.
    const std::optional<swf::FolderSpace> space = folder->space();
    ASSERT_TRUE(space);
    EXPECT_GT(space->size, 0u);
    EXPECT_LE(space->available, space->size);
}

TEST_F(RunFolderTest, ARunFolderOnASmallFileSystemGetsNoEntriesAndTheCallsAreRight) {
    ScratchMount mount;
    ASSERT_TRUE(QDir(dir.path()).mkdir("small"));
    const QString why =
        mount.mount({"-t", "tmpfs", "-o", "size=1m,mode=0700", "tmpfs"}, path("small"));
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    const std::map<int, QByteArray> expected = direct(swf);
    const QStringList small = {"SWFEXTRACT_RUN_DIR=" + path("small")};
    ASSERT_EQ(runSwfExtract({swf}, small).exitCode, 0);
    EXPECT_TRUE(QDir(path("small")).isEmpty());
    for (const auto& [kind, id] : kPictures) {
        EXPECT_EQ(extract(swf, kind, id, small), expected.at(id)) << id;
    }
}

// Everything a reader of `fd` gets until its writers are gone.
QByteArray readToEnd(int fd) {
    QByteArray all;
    char piece[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, piece, sizeof piece)) > 0) {
        all.append(piece, n);
    }
    return all;
}

// A device or FIFO at the output is written into, as cp does, and stays what
// it is (as root, -o /dev/null must not replace the system's /dev/null); a
// link to one at -o leads to it; below an -a folder a link is replaced, never
// followed.
TEST_F(RunFolderTest, ADeviceOrFifoAtTheOutputIsWrittenIntoNeverReplaced) {
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    const std::map<int, QByteArray> expected = direct(swf);
    const QByteArray fifo = QFile::encodeName(path("fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("fifo"), path("fifo-link")));
    // A look-alike of /dev/null (1:3), where this user may make one and write into it.
    const QByteArray device = QFile::encodeName(path("null"));
    const bool haveDevice = ::mknod(device.constData(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 &&
                            ::access(device.constData(), W_OK) == 0 &&
                            ::close(::open(device.constData(), O_WRONLY)) == 0;
    ASSERT_TRUE(QFile::link(path("null"), path("null-link")));
    const auto kindOf = [](const QString& file) {
        struct stat st {};
        return ::lstat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & S_IFMT
                                                                      : mode_t(0);
    };
    const struct {
        const char* what;
        QStringList environment;
    } ways[] = {{"the full tool", {}}, {"the front, with the run folder's entry", env()}};
    for (const auto& way : ways) {
        for (const QString node : {"fifo", "fifo-link", "null", "null-link"}) {
            if (!haveDevice && node.startsWith("null")) {
                continue; // only root makes devices
            }
            const std::string what = std::string(way.what) + ", " + node.toStdString();
            if (!way.environment.isEmpty()) {
                ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
                ASSERT_TRUE(QFileInfo::exists(entry(2, "-p"))) << what;
            }
            // A reader is there before the call, so the call's open never waits.
            const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            const ToolRun call = runSwfExtract({"-p", "2", swf, "-o", path(node)}, way.environment);
            EXPECT_EQ(call.exitCode, 0) << what << ": " << call.err.toStdString();
            EXPECT_EQ(readToEnd(reader), node.startsWith("fifo") ? expected.at(2) : QByteArray())
                << what;
            ::close(reader);
            EXPECT_EQ(kindOf(path("fifo")), mode_t(S_IFIFO)) << what;
            EXPECT_EQ(kindOf(path("fifo-link")), mode_t(S_IFLNK)) << what;
            if (haveDevice) {
                struct stat st {};
                ASSERT_EQ(::lstat(device.constData(), &st), 0);
                EXPECT_TRUE(S_ISCHR(st.st_mode) && st.st_rdev == ::makedev(1, 3)) << what;
                EXPECT_EQ(kindOf(path("null-link")), mode_t(S_IFLNK)) << what;
            }
            EXPECT_FALSE(QFileInfo::exists(entry(2, "-p"))) << what; // the entry was used
            for (const QString& e : entries()) {
                QFile::remove(runFolder() + "/" + e);
            }
        }
    }
    // -a: a FIFO at a picture's name is written into; a link to it is replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir("all"));
    ASSERT_TRUE(QFile::rename(path("fifo"), path("all/clip_2.png")));
    ASSERT_TRUE(QFile::link(path("all/clip_2.png"), path("all/clip_3.png")));
    const int reader = ::open(QFile::encodeName(path("all/clip_2.png")).constData(),
                              O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const ToolRun all = runSwfExtract({"-a", swf, "-o", path("all")});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_EQ(readToEnd(reader), expected.at(2));
    ::close(reader);
    EXPECT_EQ(kindOf(path("all/clip_2.png")), mode_t(S_IFIFO));
    EXPECT_EQ(kindOf(path("all/clip_3.png")), mode_t(S_IFREG));
    EXPECT_EQ(readAll(path("all/clip_3.png")), expected.at(3));
}

// Processes whose command line names `file`.
QStringList processesNaming(const QString& file) {
    QStringList found;
    QDirIterator processes("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString folder = processes.next();
        const QByteArray commandLine = readAll(folder + "/cmdline");
        if (commandLine.contains(QFile::encodeName(file))) {
            found << folder;
        }
    }
    return found;
}

TEST_F(RunFolderTest, AListingLeavesNoProcessAndAPlainOneWritesNothing) {
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Lzma));
    QDir(dir.path()).mkpath("home/cache");
    const QStringList plain = {"HOME=" + path("home"), "XDG_CACHE_HOME=" + path("home/cache"),
                               "XDG_RUNTIME_DIR=" + path("home")};
    ASSERT_EQ(runSwfExtract({swf}, plain).exitCode, 0);
    EXPECT_TRUE(processesNaming(swf).isEmpty());
    QDirIterator written(path("home"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    QStringList names;
    while (written.hasNext()) {
        names << written.next();
    }
    EXPECT_EQ(names, QStringList{path("home/cache")});
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    EXPECT_TRUE(entries().isEmpty());

    ASSERT_EQ(runSwfExtract({swf}, plain + env()).exitCode, 0);
    EXPECT_TRUE(processesNaming(swf).isEmpty());
    EXPECT_EQ(entries().size(), 3);
}

// An entry is named after the FNV-1a hash of the source path and the id, as
// swfextract/README.md gives it: the front and the full tool find each other's entries.
TEST(RunEntryName, IsTheHashOfTheSourcePathThenTheIdAndKind) {
    char name[RUN_ENTRY_NAME_SIZE];
    run_entry_name("a", 3, RUN_ENTRY_PNG, name);
    EXPECT_STREQ(name, "af63dc4c8601ec8c-3.png");
    run_entry_name("", 65535, RUN_ENTRY_JPEG, name);
    EXPECT_STREQ(name, "cbf29ce484222325-65535.jpg");
}

} // namespace
} // namespace pictavon::test
