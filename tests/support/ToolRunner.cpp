/*
 * Starts programs, most often the build's swfextract, as child processes and gathers their exit
 * code, crash flag and both outputs. It also checks that a run refused its command line and lists
 * the files a run wrote. Both folders come from environment variables, with build-time paths when
 * they are unset.
 */
#include "ToolRunner.h"

#include "ExitStatus.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>

namespace pictavon::test {

// ctest sets these; the build's own folders serve when a test runs by hand.
QString programFolder() {
    return qEnvironmentVariable("PICTAVON_PROGRAM_DIR", QStringLiteral(PICTAVON_BUILD_PROGRAM_DIR));
}

QString sharedFolder() {
    // cleanPath folds "." and ".." segments, so callers get one spelling of the folder.
    return QDir::cleanPath(
        qEnvironmentVariable("PICTAVON_SHARED_DIR", QStringLiteral(PICTAVON_SOURCE_SHARED_DIR)));
}

ToolRun runProgram(const QString& program, const QStringList& arguments,
                   const QString& workingDirectory, const QStringList& extraEnvironment) {
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    // The system environment is copied only when there is something to add. Each setting splits at
    // its first '=', so "A=b=c" sets A to "b=c", and "XDG_CACHE_HOME=" sets that variable to an
    // empty value.
    if (!extraEnvironment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& setting : extraEnvironment) {
            const qsizetype eq = setting.indexOf('=');
            environment.insert(setting.left(eq), setting.mid(eq + 1));
        }
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    ToolRun run;
    // A program that does not start within 30 s gives exitCode -1, crashed false, and Qt's error
    // text as its standard error.
    if (!process.waitForStarted(30000)) {
        run.err = process.errorString().toUtf8();
        return run;
    }
    // Closing the child's input at once means a program that reads standard input sees its end
    // instead of waiting.
    process.closeWriteChannel();
    process.waitForFinished(600000);
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

ToolRun runSwfExtract(const QStringList& arguments, const QStringList& extraEnvironment) {
    return runProgram(programFolder() + "/swfextract", arguments, QString(), extraEnvironment);
}

testing::AssertionResult refusedWith(const ToolRun& run, const QString& message) {
    const QByteArray expected = ("swfextract: " + message + "\nusage:").toUtf8();
    // Only the start of standard error is matched: for MESSAGE it must begin "swfextract:
    // MESSAGE\nusage:", and anything after "usage:" is not checked.
    if (run.exitCode == SWFEXTRACT_EXIT_BAD_COMMAND_LINE && run.err.startsWith(expected)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "exit status " << run.exitCode << ", standard error:\n"
                                       << run.err.toStdString();
}

QStringList filesBelow(const QString& folder) {
    QStringList names;
    // QDir::Hidden adds dot-files and Subdirectories descends. Each path is made relative, such as
    // "sub/a.png", and sorted so lists compare in a fixed order.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        names << QDir(folder).relativeFilePath(it.next());
    }
    names.sort();
    return names;
}

} // namespace pictavon::test
