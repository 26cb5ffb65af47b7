// Overhead of one extraction command: from launch to return, with a tool that
// exits at once. Usage: runner_bench [RUNS]
#include "EngineFakes.h"
#include "ToolRunners.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

template <typename Work> double medianMs(int runs, Work work) {
    std::vector<double> took;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        took.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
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
    const double plain = medianMs(runs, [&] { pictavon::ShellAndWait(quick, 0); });
    const double withBar =
        medianMs(runs, [&] { pictavon::ShellAndWait(quick, 0, &bar, bar.text(), 25, 4); });
    const double output =
        medianMs(runs, [&] { pictavon::GetCommandOutput(quick, true, false, true); });
    std::printf("ShellAndWait, tool exits at once:        median %.2f ms over %d runs\n", plain,
                runs);
    std::printf("ShellAndWait with a progress bar:        median %.2f ms\n", withBar);
    std::printf("GetCommandOutput, tool exits at once:    median %.2f ms\n", output);
    return 0;
}
