// The end of a run over many files, in the window: each row of the shown list
// marked with how its file fared, and the list painted. The outcome is made up:
// one file in ten could not be read, one in ten had a picture fail, one in
// twenty a damaged one, one in fifty a problem the tool reported.
// Usage: QT_QPA_PLATFORM=offscreen run_end_bench [ROWS]
#include "JobListModel.h"
#include "JobListView.h"
#include "RunOutcome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace pictavon;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    JobListModel model;
    JobListView view(&model);
    view.setColumn("SWF File(s)", 467);
    view.resize(520, 169);
    view.show();

    QStringList paths;
    RunOutcome outcome;
    for (int i = 0; i < rows; ++i) {
        const QString path =
            QStringLiteral("/home/someone/games/level-%1/intro-banner-%2.swf").arg(i / 100).arg(i);
        paths.append(path);
        outcome.filesInOrder.append(path);
        if (i % 10 == 0) {
            outcome.emptyFiles.append({path, QStringLiteral("not an SWF file"), true});
            continue;
        }
        outcome.writtenBy.insert(path, 3);
        if (i % 10 == 1) {
            outcome.failed.append({path, QStringLiteral("4"), QStringLiteral("No space left")});
        }
        if (i % 20 == 2) {
            outcome.damaged.append({path, QStringLiteral("5"), QStringLiteral("damaged")});
        }
        if (i % 50 == 3) {
            outcome.problems.append({path, QStringLiteral("the data ends early")});
        }
    }
    model.appendRows(paths);
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    markRows(model, outcome);
    const double markMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    view.viewport()->repaint();
    QApplication::processEvents();
    const double paintMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("%d rows marked with how their files fared: %.1f ms, then painted: %.1f ms\n", rows,
                markMs, paintMs);
    return 0;
}
