// Removing a run folder, a stale one at start or the run's own at its end,
// never reaches outside it: the links in it are removed, not followed, and no
// mode outside the folder changes, even when the folder is read-only.
#include "PrivateRunFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pictavon {
namespace {

// Runs `work` in a child process as an ordinary user (nobody, when this is
// root, to whom modes mean nothing) and returns its result, or -1.
int runAsOrdinaryUser(const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(100);
        }
        ::_exit(work());
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
               ? WEXITSTATUS(status)
               : -1;
}

bool chmodded(const QString& file, mode_t mode) {
    return ::chmod(QFile::encodeName(file).constData(), mode) == 0;
}

// A folder holding links to `target`, itself and its subfolder read-only.
bool plant(const QString& folder, const QString& target) {
    return QDir().mkpath(folder + "/inner") && QFile::link(target, folder + "/link") &&
           QFile::link(target, folder + "/inner/link") && chmodded(folder + "/inner", 0500) &&
           chmodded(folder, 0500);
}

TEST(RunFolderCleanupTest, RemovingARunFolderNeverChangesWhatItsLinksNameOutside) {
    QTemporaryDir base;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(base.path()).constData(), 65534, 65534), 0);
    }
    const QString outside = base.filePath("notes.txt"); // the user's read-only file
    // 4194303 is above any process id in use here.
    const QString stale = base.filePath("pictavon-run-4194303-AbC123");
    enum { Done, StaleStays, OwnStays, NoPlace = 10 };
    const int result = runAsOrdinaryUser([&] {
        QFile notes(outside);
        if (!notes.open(QIODevice::WriteOnly) || notes.write("keep") != 4 || !notes.flush() ||
            !chmodded(outside, 0444) || !plant(stale, outside)) {
            return int(NoPlace);
        }
        if (PrivateRunFolder::removeStale(base.path()) != 1 || QFileInfo::exists(stale)) {
            return int(StaleStays);
        }
        PrivateRunFolder own;
        if (!own.create(base.path()) || !plant(own.path(), outside)) {
            return int(NoPlace);
        }
        const QString ownPath = own.path();
        own.remove();
        return int(QFileInfo::exists(ownPath) ? OwnStays : Done);
    });
    if (result == NoPlace) {
        GTEST_SKIP() << "the temporary folder is not open to an ordinary user";
    }
    EXPECT_EQ(result, Done);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(outside).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0444));
    QFile notes(outside);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "keep");
}

} // namespace
} // namespace pictavon
