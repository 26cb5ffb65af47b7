// The job list with 100,000 rows: appending them one by one into the shown
// list, scrolling through, and reading them back as the run does.
// Usage: QT_QPA_PLATFORM=offscreen joblist_bench [ROWS]
#include "JobListModel.h"
#include "JobListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <cstdio>

using namespace pictavon;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A missing, zero or non-numeric argument gives at least one row: "abc" reads as 0 through
    // atoi and becomes 1.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    JobListModel model;
    JobListView view(&model);
    view.setColumn("SWF File(s)", 467);
    view.resize(520, 169);
    view.show();
    // Lets the window appear before the timer starts, so showing it is not counted as append time.
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; ++i) {
        model.append(
            QStringLiteral("/home/someone/games/level-%1/intro-banner-%2.swf").arg(i / 100).arg(i));
    }
    // Runs whatever the appends left queued, so that work is counted in the append time.
    QApplication::processEvents();
    const double appendMs = double(timer.nsecsElapsed()) / 1e6;

    timer.restart();
    QScrollBar* bar = view.verticalScrollBar();
    for (int step = 0; step <= 100; ++step) {
        // Integer steps from 0 to 100 give 101 positions from the top to the bottom; with a
        // maximum of 99,000, step 37 sets 36,630.
        bar->setValue(bar->maximum() * step / 100);
        // repaint paints at once rather than queuing, so each position's painting falls inside the
        // timer.
        view.viewport()->repaint();
    }
    const double scrollMs = double(timer.nsecsElapsed()) / 1e6;

    timer.restart();
    qsizetype characters = 0;
    // rowText is called with 1 through count(), as the model numbers its rows.
    for (int row = 1; row <= model.count(); ++row) {
        // The summed length is printed, so every read has a use.
        characters += model.rowText(row).size();
    }
    const double readMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("%d appends into the shown list: %.1f ms\n", rows, appendMs);
    std::printf("101 scroll positions, each painted: %.1f ms\n", scrollMs);
    std::printf("reading every row back: %.1f ms (%lld characters)\n", readMs,
                static_cast<long long>(characters));
    return 0;
}
