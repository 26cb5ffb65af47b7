/*
 * Keeps one process-wide list of child QProcess pointers; callers add each child and remove it
 * before destroying it, since running() and killAll() call into every listed pointer.
 */
#include "ChildProcesses.h"

#include <QList>
#include <QProcess>

namespace pictavon::ChildProcesses {

namespace {
QList<QProcess*>& live() {
    static QList<QProcess*> processes;
    return processes;
}
} // namespace

void add(QProcess* process) {
    live().append(process);
}

void remove(QProcess* process) {
    live().removeOne(process);
}

int running() {
    int count = 0;
    for (QProcess* process : live()) {
        // An ended process still listed is not counted.
        count += process->state() != QProcess::NotRunning ? 1 : 0;
    }
    return count;
}

void killAll() {
    // A copy: an ended process's report may start or drop others.
    const QList<QProcess*> processes = live();
    for (QProcess* process : processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // At most five seconds per child, so closing cannot hang on one.
            process->waitForFinished(5000);
        }
    }
}

} // namespace pictavon::ChildProcesses
