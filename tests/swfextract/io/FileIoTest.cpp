// The file writer the tool and its front share, and its read and write loops.
#include "FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pictavon::test {
namespace {

// An unreadable file yields a marker instead of empty bytes, so an expected empty file can't pass
// by failing to open.
QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Writes `text` whole at `name` in `folder`; the failure code, or -1 on success.
int writeWhole(const QString& folder, const std::string& name, const std::string& text) {
    // The name passed on is resolved relative to this folder descriptor, so names like
    // "sub/deep.png" reach below it.
    const int fd = ::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // iovec takes a non-const pointer; the piece is only read here.
    const iovec piece{const_cast<char*>(text.data()), text.size()};
    io_failure failure{};
    const int result = io_write_whole(fd, name.c_str(), &piece, 1, 0644, &failure);
    ::close(fd);
    return result == 0 ? -1 : int(failure);
}

// Points the writer's view of its descriptors somewhere else for one test.
class DescriptorLinks {
public:
    // Swaps the global setting in and restores the saved one on destruction, so an assertion that
    // leaves the scope early still puts it back. The pointer is kept, not copied, so `folder` must
    // outlive the object.
    explicit DescriptorLinks(const char* folder) : before_(io_descriptor_links) {
        io_descriptor_links = folder;
    }
    ~DescriptorLinks() { io_descriptor_links = before_; }

private:
    const char* before_;
};

TEST(FileIo, AFileIsPutInPlaceWholeWithOrWithoutDescriptorLinks) {
    // The second path doesn't exist, so the writer must put files in place whether or not it can
    // reach its descriptors through that folder.
    for (const char* links : {"/proc/self/fd", "/nonexistent/fd"}) {
        SCOPED_TRACE(links);
        const DescriptorLinks view(links);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("sub"));
        EXPECT_EQ(writeWhole(dir.path(), "new.png", "first"), -1);
        EXPECT_EQ(writeWhole(dir.path(), "new.png", "second, longer"), -1); // replaced
        EXPECT_EQ(writeWhole(dir.path(), "sub/deep.png", "deep"), -1);
        // link.png points at new.png. The write must replace the link itself with a regular file
        // rather than write through it, which is why new.png still reads "second, longer".
        ASSERT_EQ(::symlink("new.png", dir.filePath("link.png").toLocal8Bit().constData()), 0);
        EXPECT_EQ(writeWhole(dir.path(), "link.png", "not through"), -1);

        EXPECT_EQ(contents(dir.filePath("new.png")), "second, longer");
        EXPECT_EQ(contents(dir.filePath("sub/deep.png")), "deep");
        EXPECT_EQ(contents(dir.filePath("link.png")), "not through");
        EXPECT_FALSE(QFileInfo(dir.filePath("link.png")).isSymLink());
        // Hidden and system entries are listed too, so a temporary name left behind by any of the
        // writes would show here.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList({"link.png", "new.png"}));
        EXPECT_EQ(QDir(dir.filePath("sub")).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"deep.png"}));
    }
}

TEST(FileIo, AFailureSaysWhatFailedAndLeavesNothing) {
    QTemporaryDir dir;
    // A missing parent folder fails at creation, while an existing folder at the name fails only
    // when the file is put in place, and that folder and its contents survive.
    EXPECT_EQ(writeWhole(dir.path(), "missing/x.png", "x"), IO_FAILED_CREATE);
    QDir().mkpath(dir.filePath("folder/inside"));
    EXPECT_EQ(writeWhole(dir.path(), "folder", "x"), IO_FAILED_PLACE); // a full folder stays
    EXPECT_TRUE(QFileInfo(dir.filePath("folder/inside")).isDir());
    // Hidden entries included, only the folder remains, so neither failure left a temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"folder"}));
}

TEST(FileIo, ManyUnevenPiecesAreWrittenInOrder) {
    QTemporaryDir dir;
    std::string all;
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) {
        // Every seventh piece, starting with the first, is empty; the rest hold i * 37 % 5000
        // bytes. For example, i = 1 gives 37 and i = 136 gives 5032 % 5000 = 32, so empty, small
        // and large pieces interleave.
        texts.push_back(std::string(size_t(i % 7 == 0 ? 0 : i * 37 % 5000), char('a' + i % 26)));
        all += texts.back();
    }
    std::vector<iovec> pieces;
    for (std::string& text : texts) {
        pieces.push_back({text.data(), text.size()});
    }
    const std::string file = dir.filePath("out").toStdString();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(io_write_all(fd, pieces.data(), pieces.size()), 0);
    ::close(fd);
    EXPECT_EQ(contents(QString::fromStdString(file)).toStdString(), all);

    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::string back(all.size() + 10, '\0');
    // The buffer is ten bytes longer than the file, and the read returns the bytes it got once it
    // reaches the end, rather than failing.
    EXPECT_EQ(io_read_all(in, back.data(), back.size()), ptrdiff_t(all.size()));
    // Reading exactly the last ten bytes at an offset returns 0. Asking for eleven from the same
    // place runs past the end and returns -1.
    EXPECT_EQ(io_read_at(in, back.data(), 10, all.size() - 10), 0);
    EXPECT_EQ(back.substr(0, 10), all.substr(all.size() - 10));
    EXPECT_EQ(io_read_at(in, back.data(), 11, all.size() - 10), -1); // short
    ::close(in);
}

// Turns the kernel's copying off or on for one test.
class KernelCopy {
public:
    // Same save-and-restore pattern as DescriptorLinks, for the kernel-copy switch.
    explicit KernelCopy(int on) : before_(io_copy_in_kernel) { io_copy_in_kernel = on; }
    ~KernelCopy() { io_copy_in_kernel = before_; }

private:
    int before_;
};

// A range copied within the file system, spliced by the kernel where the file
// systems differ (a file of /proc to a file here), or read and written, lands
// whole at the target's position; a source shorter than the range fails the
// copy.
TEST(FileIo, ARangeIsCopiedWholeByTheKernelOrReadAndWritten) {
    QTemporaryDir dir;
    std::string text;
    // Comma-separated multiples of 7919 until the text reaches 100000 bytes, so bytes taken from
    // the wrong offset won't match.
    for (int i = 0; text.size() < 100000; ++i) {
        text += std::to_string(i * 7919) + ",";
    }
    const std::string file = dir.filePath("from").toStdString();
    {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
    }
    const std::string proc = contents("/proc/version").toStdString();
    ASSERT_FALSE(proc.empty());
    // Each case pairs a source with the bytes it is expected to hold. The copy starts at `offset`
    // in the source and runs to its end.
    const struct {
        const char* name;
        int inKernel;
        std::string source;
        std::string bytes; // the source's
        uint64_t offset;
    } cases[] = {
        {"within the file system", 1, file, text, 333},
        {"read and written", 0, file, text, 333},
        {"spliced from another file system", 1, "/proc/version", proc, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KernelCopy way(c.inKernel);
        const int from = ::open(c.source.c_str(), O_RDONLY | O_CLOEXEC);
        const std::string target = dir.filePath("to").toStdString();
        const int to = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        // Five bytes are already in the target, so the copy must land at the target's current
        // position (5), not at 0 or at the source offset.
        ASSERT_EQ(::write(to, "head:", 5), 5);
        // With the 333 offset, a source of N bytes gives a range of N - 333, ending exactly at the
        // source's last byte.
        const uint64_t size = c.bytes.size() - c.offset;
        EXPECT_EQ(io_copy_range(from, c.offset, size, to), 0) << std::strerror(errno);
        // Cleared first so that the EIO checked next comes from this call.
        errno = 0;
        EXPECT_EQ(io_copy_range(from, c.offset, size + 1, to), -1); // the source is shorter
        EXPECT_EQ(errno, EIO);
        ::close(from);
        ::close(to);
        const std::string copied = contents(QString::fromStdString(target)).toStdString();
        // Only the first 5 + size bytes are compared; whatever the failing second copy left after
        // them is not checked.
        ASSERT_GE(copied.size(), 5 + size);
        EXPECT_EQ(copied.substr(0, 5 + size), "head:" + c.bytes.substr(c.offset));
    }
}

TEST(FileIo, TemporaryNamesAreHiddenBesideTheirLeafAndFitAFolder) {
    char name[IO_TEMPORARY_NAME_SIZE];
    // The expected form is a dot, the leaf, a dot, 16 lowercase hex digits, then '~'.
    io_temporary_name("pic.png", name);
    EXPECT_TRUE(QString(name).contains(QRegularExpression("^\\.pic\\.png\\.[0-9a-f]{16}~$")))
        << name;
    char other[IO_TEMPORARY_NAME_SIZE];
    io_temporary_name("pic.png", other);
    // Two names for the same leaf must differ, so two writers of one file don't share a temporary
    // name.
    EXPECT_STRNE(name, other);
    // A 255-character leaf is cut to its first 200 characters before the suffix. The whole name
    // then stays within 255 bytes, the usual limit for one folder entry.
    io_temporary_name(std::string(255, 'x').c_str(), name);
    EXPECT_EQ(std::string(name), "." + std::string(200, 'x') + (name + 201));
    EXPECT_LE(std::strlen(name), 255u);
}

} // namespace
} // namespace pictavon::test
