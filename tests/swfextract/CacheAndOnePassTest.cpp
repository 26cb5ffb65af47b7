// The one-pass mode, and the cache that makes single-image calls cheap: never
// a stale or wrong image, and everything still works without it.
#include "CacheFixture.h"
#include "ProgramWatch.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QThread>
#include <sys/stat.h>
#include <utime.h>

namespace pictavon::test {
namespace {

// For each compression, "-a" writes every picture into one folder in a single pass. Listing the
// file then fills the cache, and each single-picture call must return exactly the bytes of the
// matching one-pass file, named from the file's base name and the picture's id.
TEST_F(CacheTest, OnePassWritesTheSameBytesAsSingleCalls) {
    for (const Compression compression :
         {Compression::None, Compression::Zlib, Compression::Lzma}) {
        const QString swf = writeSwf("clip.swf", makeSwf(1, compression));
        // The folder is made again each round because the round removes it at its end, and
        // writeSwf overwrites clip.swf with the new compression.
        QDir(dir.path()).mkpath("all");
        const ToolRun all = runSwfExtract({"-a", swf, "-o", path("all")}, env());
        ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
        EXPECT_EQ(QDir(path("all")).entryList(QDir::Files, QDir::Name),
                  (QStringList{"clip_1.jpg", "clip_2.png", "clip_3.png"}));
        ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0); // listed: the cache is filled
        EXPECT_EQ(extract(swf, "-j", 1), readAll(path("all/clip_1.jpg")));
        EXPECT_EQ(extract(swf, "-p", 2), readAll(path("all/clip_2.png")));
        EXPECT_EQ(extract(swf, "-p", 3), readAll(path("all/clip_3.png")));
        // Removed so the next round's entryList sees only that round's three files.
        QDir(path("all")).removeRecursively();
    }
}

// The cache folder must be 0700 and its entry 0600. Then the file is rewritten with seed 7's
// pictures, padded to its old size and given back its old times, so an entry matched on size and
// time alone would return the first picture.
TEST_F(CacheTest, EntriesArePrivateAndUsedForTheSameContentOnly) {
    const QString swf = writeSwf("clip.swf", makeSwf(1, Compression::Zlib));
    ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
    ASSERT_EQ(entries().size(), 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(cacheFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(cacheFolder() + "/" + entries()[0]).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray first = extract(swf, "-j", 1);

    // Same size, same modification time, different pictures.
    struct stat before {};
    ::stat(QFile::encodeName(swf).constData(), &before);
    Bytes changed = makeSwf(7, Compression::Zlib);
    // resize pads with zero bytes to exactly the old size.
    changed.resize(QFileInfo(swf).size(), 0);
    swfwriter::writeFile(swf.toStdString(), changed);
    // Both the access time and the modification time read before the write are put back.
    const struct utimbuf times { before.st_atime, before.st_mtime };
    ::utime(QFile::encodeName(swf).constData(), &times);
    const QByteArray second = extract(swf, "-j", 1);
    EXPECT_NE(second, first);
    // Compared as decoded pixels against a fresh seed-7 picture, so the check does not depend on
    // how the written JPEG's bytes are laid out.
    EXPECT_EQ(rgba(decode(second)), rgba(decode(bytes(encodeJpeg(gradientPicture(16, 12, 7))))));
}

// The entry is damaged three ways in turn: bytes in its first half flipped, the file cut to 10
// bytes, and another file's entry copied under its name. Each time, the call must give what a
// direct read gave.
TEST_F(CacheTest, DamagedOrForeignEntriesAreIgnored) {
    const QString swf = writeSwf("clip.swf", makeSwf(2, Compression::Lzma));
    const QByteArray expected = extract(swf, "-p", 2); // no entry yet: read directly
    listWithoutPicturesMadeAhead(swf);
    const QString entry = cacheFolder() + "/" + entries().value(0);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Every third byte of the first half is XORed with 0x55; a 300-byte entry has bytes 0, 3, …,
    // 147 changed.
    for (qsizetype i = 0; i < bytes.size() / 2; i += 3) {
        bytes[i] = char(bytes[i] ^ 0x55); // the copied picture data
    }
    // readAll left the position at the end, so the write goes back to 0; writing the same length
    // keeps the size.
    file.seek(0);
    file.write(bytes);
    file.close();
    EXPECT_EQ(extract(swf, "-p", 2), expected);

    // Truncated, and another file's entry under this file's name.
    QFile::resize(entry, 10);
    EXPECT_EQ(extract(swf, "-p", 2), expected);
    const QString other = writeSwf("other.swf", makeSwf(3, Compression::Lzma));
    listWithoutPicturesMadeAhead(other);
    listWithoutPicturesMadeAhead(swf);
    const QStringList names = entries();
    // Which name belongs to which file is unknown. After the copy both names hold one entry's
    // content, so one of the two calls below reads a foreign entry: swf if names[0] was its own,
    // otherwise other.
    ASSERT_EQ(names.size(), 2);
    QFile::remove(cacheFolder() + "/" + names[0]);
    QFile::copy(cacheFolder() + "/" + names[1], cacheFolder() + "/" + names[0]);
    EXPECT_EQ(extract(swf, "-p", 2), expected);
    EXPECT_EQ(extract(other, "-p", 2).isEmpty(), false);
}

// A listing starts a background maker that writes each picture ahead into a private ".out" file. A
// damaged made file must not be used, and a request of the wrong kind must fail. Listing again
// reuses the entry and makes only what is missing, and SWFEXTRACT_MAKE_AHEAD=0 stops any making.
TEST_F(CacheTest, PicturesAreMadeAheadInTheBackgroundAndUsedOnlyWhenWhole) {
    const QString swf = writeSwf("clip.swf", makeSwf(5, Compression::Zlib));
    const QByteArray expectedJpeg = extract(swf, "-j", 1); // before listing: read directly
    const QByteArray expected = extract(swf, "-p", 2);
    ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
    waitForMakers(swf);
    // Sorting puts ids 1, 2, 3 in order because the names share a prefix and the ids are single
    // digits.
    QStringList ahead = madeAhead();
    ahead.sort();
    ASSERT_EQ(ahead.size(), 3);
    EXPECT_TRUE(ahead[0].endsWith(".1.jpg.out")) << ahead[0].toStdString();
    EXPECT_TRUE(ahead[1].endsWith(".2.png.out")) << ahead[1].toStdString();
    EXPECT_TRUE(ahead[2].endsWith(".3.png.out")) << ahead[2].toStdString();
    for (const QString& name : QDir(cacheFolder()).entryList(QDir::Files)) {
        // Qt's permission flags use one hex digit per class, so the mask 0x0777 keeps the user,
        // group and other digits, and 0x0600 means read and write for the user alone.
        EXPECT_EQ(QFileInfo(cacheFolder() + "/" + name).permissions() & 0x0777, 0x0600)
            << name.toStdString();
    }
    EXPECT_EQ(pictureIn(ahead[0]), expectedJpeg); // DefineBits, with the file's tables
    EXPECT_EQ(extract(swf, "-j", 1), expectedJpeg);
    EXPECT_EQ(extract(swf, "-p", 2), expected);

    QFile made(cacheFolder() + "/" + ahead[1]);
    ASSERT_TRUE(made.open(QIODevice::ReadWrite));
    // Six bytes at offset 40 are overwritten inside the made PNG. The call must notice this and
    // still give the right picture.
    made.seek(40);
    made.write("damage");
    made.close();
    EXPECT_EQ(extract(swf, "-p", 2), expected);
    EXPECT_EQ(runSwfExtract({"-j", "2", swf, "-o", path("x")}, env()).exitCode, 1); // wrong kind

    // Listed again: the entry is used as it is, and what is missing is made again.
    const auto inode = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(cacheFolder() + "/" + entries().value(0)).constData(), &st);
        return st.st_ino;
    };
    const ino_t recorded = inode();
    // Only picture 3's file goes, so the second maker has one picture to make and the count
    // returns to 3.
    QFile::remove(cacheFolder() + "/" + ahead[2]);
    ASSERT_EQ(runSwfExtract({swf}, env()).exitCode, 0);
    waitForMakers(swf);
    EXPECT_EQ(madeAhead().size(), 3);
    EXPECT_EQ(inode(), recorded); // not written again
    EXPECT_EQ(extract(swf, "-p", 3), pictureIn(ahead[2]));

    // Turned off, a listing makes nothing ahead.
    QFile::remove(cacheFolder() + "/" + ahead[2]);
    // The environment is env() plus the switch, so the same cache is used. The count stays at 2
    // because picture 3 is not made again.
    ASSERT_EQ(runSwfExtract({swf}, env() << "SWFEXTRACT_MAKE_AHEAD=0").exitCode, 0);
    waitForMakers(swf);
    EXPECT_EQ(madeAhead().size(), 2);
}

// Whether some process waits for a lock on the file with this inode.
bool someoneWaitsForLock(quint64 inode) {
    // Without a readable /proc/locks the answer is false, and the caller's wait then ends at its
    // deadline.
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray wanted = ":" + QByteArray::number(inode) + " ";
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // A line with "->" is a blocked request, and its file shows as "major:minor:inode " with
        // the inode last, so ":<inode> " matches that field.
        if (line.contains("->") && line.contains(wanted)) {
            return true;
        }
    }
    return false;
}

// The test holds picture 2's lock while a separate call runs. It waits until the kernel shows the
// call blocked on the lock file, then stores a picture and lets go, and the call must write
// exactly that picture. Then a lock that is never released only delays a call, which makes its own
// picture. With nobody holding the lock, a call makes the picture and keeps it.
TEST_F(CacheTest, ACallWaitsForThePictureBeingMadeInsteadOfMakingItTwice) {
    const QString swf = writeSwf("clip.swf", makeSwf(6, Compression::Zlib));
    listWithoutPicturesMadeAhead(swf);
    // One lock file is expected. Its inode is what a blocked call shows in /proc/locks.
    const QStringList locks = QDir(cacheFolder()).entryList({"*.lock"}, QDir::Files);
    ASSERT_EQ(locks.size(), 1);
    const QString lockFile = cacheFolder() + "/" + locks[0];
    const std::optional<swf::cache::Entry> entry = entryFor(swf);
    ASSERT_TRUE(entry);
    const swf::cache::MadeAhead& made = entry->madeAhead();

    // This test plays the maker: it holds the picture's lock while "making" it.
    const Bytes picture = swfwriter::encodePng(swfwriter::gradientPicture(3, 3, 1), false);
    {
        std::optional<swf::cache::MadeAhead::Lock> lock(
            made.lock(2, swf::ImageKind::Png, std::chrono::milliseconds(0)));
        // A zero wait takes the lock at once or not at all. It must be free, because
        // listWithoutPicturesMadeAhead waited for the maker to end.
        ASSERT_TRUE(lock->held());
        QProcess call;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CACHE_HOME", cacheHome());
        call.setProcessEnvironment(environment);
        call.start(programFolder() + "/swfextract", {"-p", "2", swf, "-o", path("out.png")});
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(lockFile).constData(), &st), 0);
        QDeadlineTimer deadline(20000);
        // The loop also stops when 20 s pass or the call ends, so a call that never waits fails
        // the assertion below rather than hanging.
        while (!someoneWaitsForLock(st.st_ino) && !deadline.hasExpired() &&
               call.state() != QProcess::NotRunning) {
            QThread::msleep(5);
        }
        ASSERT_TRUE(someoneWaitsForLock(st.st_ino)) << "the call did not wait for the lock";
        // Stored before the lock is released, so the call finds the picture as soon as it gets the
        // lock.
        made.store(2, swf::ImageKind::Png, picture);
        lock.reset(); // the call goes on with the picture made for it
        ASSERT_TRUE(call.waitForFinished(20000));
        EXPECT_EQ(call.exitCode(), 0);
    }
    // The stored picture is a 3×3 gradient, unlike the file's own 9×7 picture 2, so equal bytes
    // show the call used what was stored.
    EXPECT_EQ(readAll(path("out.png")), bytes(picture));

    // A maker that does not let go is waited for only a short while.
    QFile::remove(cacheFolder() + "/" + madeAhead().value(0));
    QByteArray own;
    {
        const swf::cache::MadeAhead::Lock held =
            made.lock(2, swf::ImageKind::Png, std::chrono::milliseconds(0));
        ASSERT_TRUE(held.held());
        // The extraction runs while held is in scope, so it meets a lock that is never released
        // during the call.
        own = extract(swf, "-p", 2);
    }
    EXPECT_FALSE(decode(own).isNull());
    // Unequal bytes show the call made its own picture and did not take the stored 3×3 one.
    EXPECT_NE(own, bytes(picture));

    // With nobody making it, a call makes the picture itself and keeps it.
    QFile::remove(cacheFolder() + "/" + madeAhead().value(0));
    // A call made with nobody holding the lock must give the same bytes as the one made under the
    // held lock, and must leave exactly one made file holding them.
    EXPECT_EQ(extract(swf, "-p", 2), own);
    ASSERT_EQ(madeAhead().size(), 1);
    EXPECT_EQ(pictureIn(madeAhead()[0]), own);
}

// The maker stops making pictures once the program that ran the listing ends.
TEST(ProgramWatchTest, NoticesAProgramThatHasEnded) {
    // A long sleep gives a running program to watch. ended() must turn from false to true once it
    // is killed and reaped.
    QProcess program;
    program.start("sleep", {"600"});
    ASSERT_TRUE(program.waitForStarted());
    const swf::ProgramWatch watch(pid_t(program.processId()));
    EXPECT_FALSE(watch.ended());
    program.kill();
    ASSERT_TRUE(program.waitForFinished());
    EXPECT_TRUE(watch.ended());
}

// Three unusable caches are tried: XDG_CACHE_HOME naming a plain file, a cache folder others may
// write to, and both variables empty. Listing and extraction must still succeed with the same
// bytes, and nothing may be written into the open folder.
TEST_F(CacheTest, WithoutAUsableCacheEverythingStillWorks) {
    const QString swf = writeSwf("clip.swf", makeSwf(4, Compression::Zlib));
    const QByteArray expected = extract(swf, "-j", 1);
    QFile blocker(path("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QDir(dir.path()).mkpath("open-home/pictavon-swfextract");
    // The owner has full rights and others get read, execute and write, which makes the folder
    // writable by anyone.
    QFile::setPermissions(path("open-home/pictavon-swfextract"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadOther | QFile::ExeOther | QFile::WriteOther);
    for (const QStringList& environment :
         {QStringList{"XDG_CACHE_HOME=" + path("not-a-folder")},
          QStringList{"XDG_CACHE_HOME=" + path("open-home")}, // a folder others may write to
          QStringList{"XDG_CACHE_HOME=", "HOME="}}) {
        EXPECT_EQ(runSwfExtract({swf}, environment).exitCode, 0);
        const ToolRun run = runSwfExtract({"-j", "1", swf, "-o", path("x.jpg")}, environment);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(readAll(path("x.jpg")), expected);
    }
    // Empty because the tool refused to keep entries in a folder others can write to.
    EXPECT_TRUE(QDir(path("open-home/pictavon-swfextract")).entryList(QDir::Files).isEmpty());
}

// Twelve processes, two per file, list six files at once into one cache. Exactly six entries must
// result and every picture must decode. A byte bound below two entries then keeps only the newest
// entry. After the "usage" file holding the running total is deleted, the bound still holds
// because the tool counts the folder again.
TEST_F(CacheTest, TwoToolsFillingTheCacheAtOnceAndTheSizeBound) {
    QStringList swfs;
    for (uint32_t i = 0; i < 6; ++i) {
        swfs << writeSwf(QString("clip%1.swf").arg(i), makeSwf(10 + i, Compression::Zlib));
    }
    QList<QProcess*> running;
    // All twelve start before any is waited for, so the two listings of each file can overlap.
    for (int round = 0; round < 2; ++round) {
        for (const QString& swf : swfs) {
            auto* process = new QProcess;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("XDG_CACHE_HOME", cacheHome());
            process->setProcessEnvironment(environment);
            process->start(programFolder() + "/swfextract", {swf});
            running << process;
        }
    }
    for (QProcess* process : running) {
        process->waitForFinished();
        EXPECT_EQ(process->exitCode(), 0);
        delete process;
    }
    EXPECT_EQ(entries().size(), 6);
    for (const QString& swf : swfs) {
        EXPECT_FALSE(decode(extract(swf, "-p", 2)).isNull());
        // Waiting here means no maker is still writing when the size bound is tested below.
        waitForMakers(swf);
    }
    // A bound smaller than two entries keeps only the newest.
    const qint64 one = QFileInfo(cacheFolder() + "/" + entries()[0]).size();
    const QStringList small = {"XDG_CACHE_HOME=" + cacheHome(),
                               QString("SWFEXTRACT_CACHE_MAX_BYTES=%1").arg(one + one / 2)};
    ASSERT_EQ(runSwfExtract({swfs[0]}, small).exitCode, 0);
    EXPECT_EQ(entries().size(), 1);

    // The folder's running total lost: it is counted afresh.
    ASSERT_EQ(runSwfExtract({swfs[1]}, env()).exitCode, 0);
    // Listed without the bound, the folder grows to two entries.
    EXPECT_EQ(entries().size(), 2);
    ASSERT_TRUE(QFile::remove(cacheFolder() + "/usage"));
    // With "usage" gone, the tool must find the two existing entries by counting and trim back to
    // one.
    ASSERT_EQ(runSwfExtract({swfs[2]}, small).exitCode, 0);
    EXPECT_EQ(entries().size(), 1);
}

} // namespace
} // namespace pictavon::test
