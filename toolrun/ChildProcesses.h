#pragma once

class QProcess;

namespace pictavon {

// The child processes running right now, so that closing the program can end
// them all and leave nothing behind.
namespace ChildProcesses {
void add(QProcess* process);
void remove(QProcess* process);
int running();
// Kills every running child and waits until each has ended.
void killAll();
} // namespace ChildProcesses

} // namespace pictavon
