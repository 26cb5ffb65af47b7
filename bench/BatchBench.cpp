// "Start Extracting" over a whole batch, through the engine's real run over a
// job list (the tool run once per file to list it and once per image), against
// the tool's one-pass mode (`swfextract-full -a`) over the same files. The run makes
// and removes its own run folder, as in the program; the medians of the rounds
// (BATCH_BENCH_ROUNDS, 3 by default) make the ratio. BATCH_BENCH_COMPARE=1 also
// runs it without listing ahead in every round. What the run takes beyond the
// one pass, divided by its calls (one listing per file, one call per image
// written), is the overhead of a call as the user waits for it.
// Usage: batch_bench OUTPUT_FOLDER FILE_OR_FOLDER...
#include "EngineFakes.h"
#include "ExtractionRun.h"
#include "Median.h"
#include "ToolCommand.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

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

using bench::median;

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
    const QString tool = QCoreApplication::applicationDirPath() + "/../pictavon/swfextract";
    // The one pass runs the full tool itself, without the hop through the
    // front that a call to swfextract -a makes: the stricter comparison.
    const QString fullTool =
        QCoreApplication::applicationDirPath() + "/../pictavon/swfextract-full";
    const int rounds = qEnvironmentVariableIntValue("BATCH_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("BATCH_BENCH_ROUNDS")
                           : 3;
    // With BATCH_BENCH_COMPARE=1 every round also runs "Start Extracting"
    // without listing ahead, the two in alternating order.
    const bool compare = qEnvironmentVariableIntValue("BATCH_BENCH_COMPARE") == 1;
    // One "Start Extracting" into `folder`: its seconds and the images written.
    const auto startExtracting = [&](const QString& folder, bool listAhead) {
        QDir().mkpath(folder);
        ExtractionRun::Parts parts{jobs,
                                   [&] {
                                       return Destination{true, false, folder};
                                   },
                                   bar,
                                   pointer,
                                   messages,
                                   reporter,
                                   QStringLiteral("in the benchmark "),
                                   tool};
        parts.listAhead = listAhead;
        ExtractionRun run(std::move(parts));
        QElapsedTimer timer;
        timer.start();
        QObject::connect(&run, &ExtractionRun::finished, &app, &QCoreApplication::quit);
        run.start();
        if (run.isExtracting()) {
            QCoreApplication::exec();
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        return std::make_pair(seconds, QDir(folder).entryList(QDir::Files).size());
    };
    std::vector<double> startTimes;
    std::vector<double> plainTimes;
    std::vector<double> onePassTimes;
    std::vector<double> overheadMs;
    for (int round = 1; round <= rounds; ++round) {
        // Every round starts cold, with empty output folders.
        const QString roundFolder = output + QString("/round-%1").arg(round);
        QDir(roundFolder).removeRecursively();
        QDir().mkpath(roundFolder + "/one-pass");
        std::pair<double, qsizetype> plain{0, 0};
        if (compare && round % 2 == 1) {
            plain = startExtracting(roundFolder + "/plain", false);
        }
        const auto [seconds, written] = startExtracting(roundFolder + "/start", true);
        if (compare && round % 2 == 0) {
            plain = startExtracting(roundFolder + "/plain", false);
        }

        QElapsedTimer timer;
        timer.start();
        for (const QString& file : jobs.rows) {
            QProcess process;
            process.setStandardErrorFile(QProcess::nullDevice());
            process.start(fullTool, {"-a", file, "-o", roundFolder + "/one-pass"});
            process.waitForFinished(-1);
        }
        const double onePass = double(timer.nsecsElapsed()) / 1e9;
        const qsizetype onePassWritten =
            QDir(roundFolder + "/one-pass").entryList(QDir::Files).size();
        std::printf("round %d, %lld files: Start Extracting wrote %lld images in %.2f s; one pass "
                    "(-a) wrote %lld in %.2f s; ratio %.2f\n",
                    round, static_cast<long long>(jobs.count()), static_cast<long long>(written),
                    seconds, static_cast<long long>(onePassWritten), onePass, seconds / onePass);
        if (compare) {
            std::printf("round %d: without listing ahead wrote %lld images in %.2f s; with it "
                        "%.2f of that\n",
                        round, static_cast<long long>(plain.second), plain.first,
                        seconds / plain.first);
            plainTimes.push_back(plain.first);
        }
        const double calls = double(jobs.count() + written);
        const double perCall = (seconds - onePass) / calls * 1000.0;
        std::printf("round %d: %.0f calls (a listing per file, a call per image written), "
                    "%.2f ms a call beyond the one pass\n",
                    round, calls, perCall);
        startTimes.push_back(seconds);
        onePassTimes.push_back(onePass);
        overheadMs.push_back(perCall);
        QDir(roundFolder).removeRecursively();
    }
    const double start = median(startTimes);
    const double onePass = median(onePassTimes);
    std::printf("median of %d rounds: Start Extracting %.2f s, one pass %.2f s, ratio %.2f\n",
                rounds, start, onePass, start / onePass);
    std::printf("median of %d rounds: %.2f ms a call beyond the one pass\n", rounds,
                median(overheadMs));
    if (compare) {
        const double plain = median(plainTimes);
        std::printf("median of %d rounds without listing ahead: %.2f s; with it %.2f of that\n",
                    rounds, plain, start / plain);
    }
    return 0;
}
