// Scanning a folder tree and appending every file to the job list, against
// `find DIR -type f` over the same tree. Usage: scan_bench DATA_FOLDER
#include "BenchInputs.h"
#include "FolderScan.h"
#include "JobListModel.h"
#include "PathHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>

using namespace pictavon;

namespace {

// Answers every message with Ok and shows nothing, so the scan runs without anyone present.
class NoMessages : public MessageSink {
public:
    MessageAnswer show(const QString&, const QString&, MessageIcon, MessageButtons) override {
        return MessageAnswer::Ok;
    }
};

// 100,000 files in 5,000 folders: 70 folders of 70 (and the root and level one).
QString makeTree(const QString& data) {
    const QString root = data + "/tree";
    // The done marker is written last, so a tree whose making was cut short is removed and made
    // again on the next run.
    if (QFile::exists(root + "/done")) {
        return root;
    }
    QDir(root).removeRecursively();
    int folders = 0;
    int files = 0;
    auto fill = [&](const QString& folder) {
        QDir().mkpath(folder);
        ++folders;
        // Twenty empty files per folder, as long as fewer than 100,000 have been made.
        for (int i = 0; i < 20 && files < 100000; ++i, ++files) {
            QFile f(QString("%1/clip-%2.swf").arg(folder).arg(i));
            f.open(QIODevice::WriteOnly);
        }
    };
    fill(root);
    // Traced through the loops: the root, then each level-one folder with its 70 subfolders, gives
    // 1 + 70 × 71 = 4,971 folders and 99,420 files, so neither cap is reached.
    for (int a = 0; a < 70 && folders < 5000; ++a) {
        const QString level1 = QString("%1/level-%2").arg(root).arg(a);
        fill(level1);
        for (int b = 0; b < 70 && folders < 5000; ++b) {
            fill(QString("%1/folder-%2").arg(level1).arg(b));
        }
    }
    QFile(root + "/done").open(QIODevice::WriteOnly);
    std::printf("made %d folders and %d files\n", folders, files);
    return root;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString data = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "bench-data";
    const QString root = makeTree(data);
    NoMessages messages;
    ErrorReporter reporter(messages, QString());
    GetSubDirectories2016 scan(reporter);

    int rows = 0;
    const double ours = bench::bestSeconds(3, [&] {
        // Each timed run starts from a new model, folder list and cache, so nothing found by one
        // run helps the next.
        JobListModel jobs;
        FolderList folders{root + pathSeparator()};
        DirectoryCache seen;
        scan(folders, true, &seen);
        AddFilesOfFolders(folders, "*.*", jobs, &seen);
        rows = jobs.count();
    });
    // find's list goes to the null device, so its time is the walk without any terminal output.
    const double find = bench::bestSeconds(3, [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start("find", {root, "-type", "f"});
        process.waitForFinished(-1);
    });
    // A ratio above 1 means the scan took longer than find: 0.60 s against 0.30 s prints 2.00.
    std::printf("scan and append %d rows: %.3f s; find -type f: %.3f s; ratio %.2f\n", rows, ours,
                find, ours / find);
    return 0;
}
