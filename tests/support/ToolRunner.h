#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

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

// Whether `run` refused its command line: exit status 2, and standard error
// that says "swfextract: MESSAGE" then the usage line.
testing::AssertionResult refusedWith(const ToolRun& run, const QString& message);

// Every file below `folder` (hidden ones too), as paths relative to it, sorted.
QStringList filesBelow(const QString& folder);

} // namespace pictavon::test
