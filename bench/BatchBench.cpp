// "Start Extracting" over a whole batch, through the engine's real run over a
// job list (the tool run once per file to list it and once per image), against
// the tool's one-pass mode (`swfextract -a`) over the same files.
// Usage: batch_bench OUTPUT_FOLDER FILE_OR_FOLDER...
#include "EngineFakes.h"
#include "ExtractionRun.h"
#include "ToolCommand.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

using namespace pictavon;

namespace {

using test::Bar;
using test::Pointer;
using test::Rows;

class CountingMessages : public MessageSink {
public:
    QString last;
    MessageAnswer show(const QString&, const QString& text, MessageIcon, MessageButtons) override {
        last = text;
        return MessageAnswer::Ok;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: batch_bench OUTPUT_FOLDER FILE_OR_FOLDER...\n");
        return 2;
    }
    Rows jobs;
    for (int i = 2; i < argc; ++i) {
        const QString input = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(input).isDir()) {
            QDirIterator files(input, {"*.swf"}, QDir::Files, QDirIterator::Subdirectories);
            QStringList found;
            while (files.hasNext()) {
                found << files.next();
            }
            found.sort();
            jobs.rows << found;
        } else {
            jobs.rows << input;
        }
    }
    Bar bar;
    Pointer pointer;
    CountingMessages messages;
    ErrorReporter reporter(messages, QString());
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);
    ExtractionRun run({jobs,
                       [&] {
                           return Destination{true, false, output};
                       },
                       bar, pointer, messages, reporter,
                       QCoreApplication::applicationDirPath() + "/../pictavon/swfextract",
                       [] { QCoreApplication::processEvents(); }});
    const QString tool = QCoreApplication::applicationDirPath() + "/../pictavon/swfextract";
    QElapsedTimer timer;
    timer.start();
    run.PushButton2_Click();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const qsizetype written = QDir(output).entryList(QDir::Files).size();

    const QString onePassOutput = output + "-one-pass";
    QDir(onePassOutput).removeRecursively();
    QDir().mkpath(onePassOutput);
    timer.restart();
    for (const QString& file : jobs.rows) {
        QProcess process;
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(tool, {"-a", file, "-o", onePassOutput});
        process.waitForFinished(-1);
    }
    const double onePass = double(timer.nsecsElapsed()) / 1e9;
    const qsizetype onePassWritten = QDir(onePassOutput).entryList(QDir::Files).size();
    std::printf("%lld files: Start Extracting wrote %lld images in %.2f s; one pass (-a) wrote "
                "%lld in %.2f s; ratio %.2f\n",
                static_cast<long long>(jobs.count()), static_cast<long long>(written), seconds,
                static_cast<long long>(onePassWritten), onePass, seconds / onePass);
    return 0;
}
