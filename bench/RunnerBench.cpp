// Overhead of one extraction command: from launch to its report, with a tool
// that exits at once. Each call starts from the last one's report, as the
// run's calls do. Usage: runner_bench [RUNS]
#include "EngineFakes.h"
#include "ToolRunners.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using pictavon::ToolCall;
using Clock = std::chrono::steady_clock;

// Makes `runs` calls through `start`, one after the other, in the event loop;
// the median time from a call's start to its report.
double medianMs(int runs,
                const std::function<std::unique_ptr<ToolCall>(std::function<void()>)>& start) {
    std::vector<double> took;
    std::unique_ptr<ToolCall> call;
    Clock::time_point begun;
    std::function<void()> next = [&] {
        if (int(took.size()) == runs) {
            call.reset();
            QCoreApplication::quit();
            return;
        }
        begun = Clock::now();
        call = start([&] {
            took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
            next();
        });
    };
    QTimer::singleShot(0, next);
    QCoreApplication::exec();
    std::sort(took.begin(), took.end());
    return took[took.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const QString tool = QCoreApplication::applicationDirPath() + "/../pictavon/swfextract";
    const pictavon::ToolCommand quick{tool, {"--version"}};
    pictavon::test::Bar bar;
    bar.setValue(25);
    bar.setText("Processing: a.swf");
    const double plain = medianMs(runs, [&](std::function<void()> done) {
        return pictavon::ShellAndWait(quick, 0, nullptr, {}, 0, 1, {},
                                      [done](int32_t, const pictavon::CallEnd&) { done(); });
    });
    const double withBar = medianMs(runs, [&](std::function<void()> done) {
        return pictavon::ShellAndWait(quick, 0, &bar, bar.text(), 25, 4, {},
                                      [done](int32_t, const pictavon::CallEnd&) { done(); });
    });
    const double output = medianMs(runs, [&](std::function<void()> done) {
        return pictavon::GetCommandOutput(
            quick, true, false, true, [done](const QString&, const pictavon::CallEnd&) { done(); });
    });
    std::printf("ShellAndWait, tool exits at once:        median %.2f ms over %d runs\n", plain,
                runs);
    std::printf("ShellAndWait with a progress bar:        median %.2f ms\n", withBar);
    std::printf("GetCommandOutput, tool exits at once:    median %.2f ms\n", output);
    return 0;
}
