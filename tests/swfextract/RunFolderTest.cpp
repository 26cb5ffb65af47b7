// The one-pass mode and the run folder a listing fills for the calls after it:
// never a stale or wrong picture, never a hang, and without the folder a plain
// command-line tool that writes nothing but what it is asked to.
#include "RunFolder.h"
#include "Preparation.h"
#include "SwfFixture.h"

#include <QDirIterator>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pictavon::test {
namespace {

using namespace swfwriter;

// Each test gets its own run folder under `dir`. Calls that pass env() point the tool at it
// through SWFEXTRACT_RUN_DIR. Calls without it do not add that variable, and their bytes serve as
// the reference.
class RunFolderTest : public SwfFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(dir.path()).mkdir("run"));
        // The mode is set outright because mkdir's result depends on the umask, and
        // AnUnsafeFolderIsNotUsed shows that a folder open to others (0755) is refused.
        ASSERT_EQ(::chmod(QFile::encodeName(runFolder()).constData(), 0700), 0);
    }

    QString runFolder() const { return path("run"); }
    QStringList env() const { return {"SWFEXTRACT_RUN_DIR=" + runFolder()}; }
    QStringList entries() const { return QDir(runFolder()).entryList(QDir::Files | QDir::Hidden); }
    // The name is worked out for clip.swf only, the file most tests write; "-j" selects the JPEG
    // kind and any other flag selects PNG.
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
        // Tag 8 carries the JPEG tables split off the encoded picture, so id 1 decodes only
        // together with them.
        b.tag(8, split.tables).tag(6, defineBits(1, split.image));
        // The seeds run up from `seed`, so makeSwf(7, …) gives id 2 from gradientPicture(9, 7, 8),
        // which AFileChangedInPlaceGivesTheNewPictures checks.
        b.tag(20, defineBitsLossless(2, 5, gradientPicture(9, 7, seed + 1)));
        b.tag(21, defineBitsJpeg2(3, encodePng(gradientPicture(5, 5, seed + 2), false)));
        return b.end().build(compression);
    }

    QByteArray extract(const QString& swf, const char* kind, int id,
                       const QStringList& environment) {
        // Each id has its own output name, and the file is removed once read, so a later call
        // cannot pass by reading an earlier result.
        const QString out = path(QString("out_%1").arg(id));
        const ToolRun run = runSwfExtract({kind, QString::number(id), swf, "-o", out}, environment);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QByteArray bytes = readAll(out);
        QFile::remove(out);
        return bytes;
    }

    // Each picture of `swf` as a call without the run folder writes it.
    std::map<int, QByteArray> direct(const QString& swf) {
        // An empty environment list adds no SWFEXTRACT_RUN_DIR, so these bytes come from decoding
        // the file itself.
        return {{1, extract(swf, "-j", 1, {})},
                {2, extract(swf, "-p", 2, {})},
                {3, extract(swf, "-p", 3, {})}};
    }
};

// The call flag and id of each picture in makeSwf: id 1 is taken as JPEG, ids 2 and 3 as PNG.
const std::pair<const char*, int> kPictures[] = {{"-j", 1}, {"-p", 2}, {"-p", 3}};

TEST_F(RunFolderTest, OnePassListingAndCallsWriteTheSameBytes) {
    for (const Compression compression :
         {Compression::None, Compression::Zlib, Compression::Lzma}) {
        const QString swf = writeSwf("clip.swf", makeSwf(1, compression));
        QDir(dir.path()).mkpath("all");
        // With -a the tool writes every picture into all/ as clip_<id> with its extension; these
        // bytes are compared with the per-id calls below.
        const ToolRun all = runSwfExtract({"-a", swf, "-o", path("all")});
        ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
        EXPECT_EQ(QDir(path("all")).entryList(QDir::Files, QDir::Name),
                  (QStringList{"clip_1.jpg", "clip_2.png", "clip_3.png"}));
        const std::map<int, QByteArray> expected = direct(swf);

        // The listing with env() fills the run folder; its stdout must be the same as a listing
        // without the folder.
        const ToolRun listing = runSwfExtract({swf}, env());
        ASSERT_EQ(listing.exitCode, 0) << listing.err.toStdString();
        EXPECT_EQ(listing.out, runSwfExtract({swf}).out); // the same listing either way
        ASSERT_EQ(entries().size(), 3);                   // every picture made by the listing
        // Entries must be readable by the owner only: only the 0600 bits may remain in the mode.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(entry(2, "-p")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        for (const auto& [kind, id] : kPictures) {
            // Each call with env() takes its entry, which is why the folder must be empty once the
            // loop ends.
            const QByteArray made = extract(swf, kind, id, env());
            EXPECT_EQ(made, expected.at(id)) << id;
            const QString ext = QByteArray(kind) == "-j" ? ".jpg" : ".png";
            EXPECT_EQ(made, readAll(path("all/clip_" + QString::number(id) + ext))) << id;
        }
        EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString(); // taken, gone
        // Cleared so that the next compression starts with an empty all/ and its listing check is
        // not confused by older files.
        QDir(path("all")).removeRecursively();
    }
}

// The swfextract callers start is a small front: it answers a call after a
// listing from the run folder on its own, and hands everything else, the
// arguments unchanged, to the full tool beside it.
TEST_F(RunFolderTest, TheFrontAnswersFromTheRunFolderAloneAndHandsOnEverythingElse) {
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    const std::map<int, QByteArray> expected = direct(swf);
    // This listing fills the run folder that the lone front then answers from.
    ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
    // A copy of the front without the full tool beside it.
    const QString alone = path("alone/swfextract");
    ASSERT_TRUE(QDir(dir.path()).mkdir("alone"));
    // With no swfextract-full beside this copy, any call it cannot answer on its own shows up as
    // "cannot start swfextract-full".
    ASSERT_TRUE(QFile::copy(programFolder() + "/swfextract", alone));
    const auto run = [&](const QStringList& arguments) {
        return runProgram(alone, arguments, QString(), env());
    };
    EXPECT_EQ(run({"-p", "2", swf, "-o", path("two.png")}).exitCode, 0);
    EXPECT_EQ(readAll(path("two.png")), expected.at(2));
    // The file is created empty first, so the call must replace an existing file rather than
    // create a new one.
    QFile(path("taken.jpg")).open(QIODevice::WriteOnly); // a name already taken: replaced
    EXPECT_EQ(run({"-j", "1", swf, "-o", path("taken.jpg")}).exitCode, 0);
    EXPECT_EQ(readAll(path("taken.jpg")), expected.at(1));
    // filter keeps any name containing "taken", so a hidden temporary left beside the output would
    // show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter("taken"),
              QStringList{"taken.jpg"}); // no temporary name left

    // Each of these needs the full tool: the front says it cannot start it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
    // A symlink to a folder, so a check that does not follow links would not see the folder behind
    // it.
    ASSERT_TRUE(QFile::link(path("folder.png"), path("linked.png")));
    // Each entry needs the full tool: entry 2 was taken above, and the others fail the front's
    // checks on layout, id or output path.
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
        // Exit code 1 together with the message marks a hand-over that failed, rather than an
        // answer from the front.
        EXPECT_EQ(call.exitCode, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(call.err.contains("cannot start swfextract-full")) << call.err.toStdString();
    }
    // The front touched neither the folder nor the link while handing these calls over.
    EXPECT_TRUE(QFileInfo(path("folder.png")).isDir());
    EXPECT_TRUE(QFileInfo(path("linked.png")).isSymLink());
    // With the full tool there, the same calls get their answers.
    EXPECT_EQ(extract(swf, "-p", 2, env()), expected.at(2));
    // Writing onto a folder fails with the full tool as well.
    EXPECT_EQ(runSwfExtract({"-p", "3", swf, "-o", path("folder.png")}, env()).exitCode, 1);
}

TEST_F(RunFolderTest, AFileReplacedAfterTheListingGivesTheNewPictures) {
    const QString other = writeSwf("other.swf", makeSwf(7, Compression::Zlib));
    const std::map<int, QByteArray> expected = direct(other);
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
    // All three entries exist, so stale pictures are really on offer when the file is replaced.
    ASSERT_EQ(entries().size(), 3);
    // The rename gives clip.swf a new inode holding other pictures; entries from the old listing
    // must not be used.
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
    // Sixteen extra zero bytes beyond the larger file make both the same length, so the rewrite
    // keeps the file size.
    const size_t size = std::max(original.size(), changed.size()) + 16;
    original.resize(size, 0);
    changed.resize(size, 0);
    const QString swf = writeSwf("clip.swf", original);
    ASSERT_TRUE(runSwfExtract({swf}, env()).out.contains("ID(s) 2, 3"));
    ASSERT_EQ(entries().size(), 3);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(swf).constData(), &before), 0);
    {
        QFile file(swf);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The file is opened without truncation, so the same inode is overwritten byte for byte.
        ASSERT_EQ(file.write(bytes(changed)), qint64(changed.size()));
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    // Putting back the old access and modification times leaves nothing but the content to tell
    // the two versions apart.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(swf).constData(), times, 0), 0);
    const QByteArray made = extract(swf, "-p", 2, env());
    // The answer must be the picture of the new content: seed 7 plus one gives id 2 from seed 8.
    EXPECT_EQ(rgba(decode(made)), rgba(toImage(gradientPicture(9, 7, 8))));
}

TEST_F(RunFolderTest, AFileReplacedWhileItIsListedGivesTheNewPictures) {
    const QString other = writeSwf("other.swf", makeSwf(7, Compression::Lzma));
    const std::map<int, QByteArray> expected = direct(other);
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Lzma));
    // The test opens the folder itself, so it can run the listing in-process and hook a step into
    // it.
    const std::optional<swf::RunFolder> folder = swf::RunFolder::open(runFolder().toStdString());
    ASSERT_TRUE(folder);
    // The rename lands after the listing has read the old file and made its
    // pictures, before the calls.
    const swf::Catalog catalog = swf::listAndPrepare(swf.toStdString(), *folder, 2, [&] {
        ASSERT_EQ(
            ::rename(QFile::encodeName(other).constData(), QFile::encodeName(swf).constData()), 0);
    });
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
        // A negative `at` counts back from the end: for a 500-byte entry, -10 flips byte 490.
        const qint64 place = at < 0 ? all.size() + at : at;
        all[place] = char(all[place] ^ 0x01);
        f.seek(0);
        f.write(all);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"entries of two pictures swapped",
         [&] {
             QFile::remove(entry(2, "-p"));
             // Entry 2's name now holds id 3's picture, a sound entry in every way except that it
             // belongs to another id.
             QFile::copy(entry(3, "-p"), entry(2, "-p"));
         }},
        {"truncated", [&] { QFile(entry(2, "-p")).resize(QFileInfo(entry(2, "-p")).size() - 5); }},
        {"a bit flipped in the picture", [&] { flipByte(entry(2, "-p"), -10); }},
        {"a bit flipped in the header", [&] { flipByte(entry(2, "-p"), 30); }},
        {"another file's entry",
         [&] {
             // The entry is stored under clip.swf's name but with foreign.swf's identity and
             // picture, as if it came from another file at that path.
             const std::optional<swf::RunFolder> folder =
                 swf::RunFolder::open(runFolder().toStdString());
             swf::SourceIdentity identity;
             {
                 const int fd = ::open(QFile::encodeName(foreignSwf).constData(), O_RDONLY);
                 // The descriptor is only needed while the identity is taken, and is closed
                 // straight away.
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
             // A blocking open of a FIFO for reading waits for a writer, so a call that opened it
             // as a file would hang.
             ASSERT_EQ(::mkfifo(QFile::encodeName(entry(2, "-p")).constData(), 0600), 0);
         }},
        {"a link to a sound entry in its place",
         [&] {
             QFile::rename(entry(2, "-p"), runFolder() + "/elsewhere");
             // The entry's name becomes a symlink to a valid entry moved elsewhere in the folder.
             QFile::link(runFolder() + "/elsewhere", entry(2, "-p"));
         }},
    };
    for (const auto& [name, spoil] : cases) {
        for (const QString& e : entries()) {
            // Every case starts from a fresh listing, so one spoiled entry cannot carry over into
            // the next case.
            QFile::remove(runFolder() + "/" + e);
        }
        ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
        spoil();
        EXPECT_EQ(extract(swf, "-p", 2, env()), expected.at(2)) << name;
    }
}

TEST_F(RunFolderTest, AnUnsafeFolderIsNotUsed) {
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    const std::map<int, QByteArray> expected = direct(swf);
    QDir(dir.path()).mkdir("open");
    ::chmod(QFile::encodeName(path("open")).constData(), 0755);
    QDir(dir.path()).mkdir("foreign");
    ::chmod(QFile::encodeName(path("foreign")).constData(), 0700);
    // A symlink to the good run folder; using it must not put entries into the real folder.
    QFile::link(runFolder(), path("link"));
    // "clip.swf" is a file rather than a folder, and "missing" does not exist.
    QStringList folders = {"open", "link", "clip.swf", "missing"};
    // Only root can give a folder away.
    if (::chown(QFile::encodeName(path("foreign")).constData(), 65534, 65534) == 0) {
        folders << "foreign";
    }
    for (const QString& folder : folders) {
        const ToolRun listing = runSwfExtract({swf}, {"SWFEXTRACT_RUN_DIR=" + path(folder)});
        EXPECT_EQ(listing.exitCode, 0) << folder.toStdString();
        EXPECT_TRUE(listing.out.contains("ID(s) 2, 3")) << folder.toStdString();
        for (const char* unused : {"open", "foreign"}) {
            // The unsafe folders must stay empty after each listing, whichever folder it was
            // given.
            EXPECT_TRUE(QDir(path(unused)).isEmpty()) << folder.toStdString();
        }
        EXPECT_TRUE(entries().isEmpty()) << folder.toStdString(); // not through the link either
        // Even with a refused folder, the call must still give the right picture.
        EXPECT_EQ(extract(swf, "-p", 2, {"SWFEXTRACT_RUN_DIR=" + path(folder)}), expected.at(2));
    }
}

// Runs swfextract with its files limited to `maxBytes`, as on a full disk: a
// write beyond it fails (the signal that would end the tool is ignored, as a
// disk that is full sends none).
int runWithFileSizeLimit(const QStringList& arguments, const QStringList& environment,
                         rlim_t maxBytes) {
    const QByteArray tool = QFile::encodeName(programFolder() + "/swfextract");
    // The QByteArrays must outlive argv and envp, which point into their data; the list starts
    // with the tool's path as argv[0].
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
        // Output goes to /dev/null, so a failing write to stdout or stderr cannot be confused with
        // the limited file writes.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // RLIMIT_FSIZE caps the size of any file this process writes; with SIGXFSZ ignored, a
        // write past the cap fails instead of killing it.
        const rlimit limit{maxBytes, maxBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 stands for an end by signal rather than by exit.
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
            // Any entry left behind must fit the limit, so no partly written entry remains.
            EXPECT_LE(QFileInfo(runFolder() + "/" + e).size(), qint64(room)) << room;
        }
        for (const auto& [kind, id] : kPictures) {
            // Whatever is missing from the folder, the calls must still give the reference bytes.
            EXPECT_EQ(extract(swf, kind, id, env()), expected.at(id)) << id << " " << room;
        }
    }
    // A 10-byte limit is too small for any picture, so the call must fail with 1 and leave no
    // output file.
    EXPECT_EQ(runWithFileSizeLimit({"-p", "2", swf, "-o", path("out.png")}, environment, 10), 1);
    EXPECT_FALSE(QFileInfo::exists(path("out.png"))); // nothing half-written
}

// Processes whose command line names `file`.
QStringList processesNaming(const QString& file) {
    QStringList found;
    // The iteration also takes non-process folders under /proc; for those, cmdline holds nothing
    // that names the file.
    QDirIterator processes("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString folder = processes.next();
        const QByteArray commandLine = readAll(folder + "/cmdline");
        // cmdline holds the arguments separated by NUL bytes, and a substring match finds the path
        // in any of them.
        if (commandLine.contains(QFile::encodeName(file))) {
            found << folder;
        }
    }
    return found;
}

TEST_F(RunFolderTest, AListingLeavesNoProcessAndAPlainOneWritesNothing) {
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Lzma));
    QDir(dir.path()).mkpath("home/cache");
    // The home, cache and runtime variables all point inside the test folder, so anything the tool
    // writes outside its output can be found there.
    const QStringList plain = {"HOME=" + path("home"), "XDG_CACHE_HOME=" + path("home/cache"),
                               "XDG_RUNTIME_DIR=" + path("home")};
    ASSERT_EQ(runSwfExtract({swf}, plain).exitCode, 0);
    // No process is left running with the file on its command line once the listing returns.
    EXPECT_TRUE(processesNaming(swf).isEmpty());
    QDirIterator written(path("home"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    QStringList names;
    while (written.hasNext()) {
        names << written.next();
    }
    // Only the cache folder made above may exist: a listing without the run folder writes nothing
    // there.
    EXPECT_EQ(names, QStringList{path("home/cache")});
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    EXPECT_TRUE(entries().isEmpty());

    // With the run folder, the listing makes all three entries and still leaves no process behind.
    ASSERT_EQ(runSwfExtract({swf}, plain + env()).exitCode, 0);
    EXPECT_TRUE(processesNaming(swf).isEmpty());
    EXPECT_EQ(entries().size(), 3);
}

} // namespace
} // namespace pictavon::test
