#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pictavon::test {

struct ToolRun {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

// The program folder the build made (where pictavon and swfextract live).
QString programFolder();
// The shared test material: PICTAVON_SHARED_DIR, by default ../shared beside the project.
QString sharedFolder();

// Runs a program with arguments (no shell) and waits for it.
ToolRun runProgram(const QString& program, const QStringList& arguments,
                   const QString& workingDirectory = QString(),
                   const QStringList& extraEnvironment = {});
// Runs the swfextract of the program folder.
ToolRun runSwfExtract(const QStringList& arguments, const QStringList& extraEnvironment = {});

} // namespace pictavon::test
