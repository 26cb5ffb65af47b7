#include "ChildProcesses.h"
#include "Form1.h"
#include "InheritedDescriptors.h"
#include "PictavonVersion.h"
#include "PrivateRunFolder.h"
#include "StartCommand.h"
#include "UserSettings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

QStringList rawArguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

// Answers --help and --version (or a bad command line); -1 when the window is to start.
int answerWithoutWindow(const pictavon::StartCommand& command) {
    using Action = pictavon::StartCommand::Action;
    switch (command.action) {
    case Action::Help:
        std::fputs(qPrintable(pictavon::startHelpText()), stdout);
        return 0;
    case Action::Version:
        std::printf("pictavon %s\n", PICTAVON_VERSION);
        return 0;
    case Action::Error:
        std::fprintf(stderr, "pictavon: %s\nTry 'pictavon --help'.\n", qPrintable(command.error));
        return 2;
    case Action::Run:
        break;
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    // What the program was started with stays out of every child it starts,
    // the tool's calls and the folder opener alike.
    pictavon::keepDescriptorsFromChildren();
    // --help and --version need no display; Qt's own options (-platform ...) are
    // only known once the application has taken them out.
    const pictavon::StartCommand early = pictavon::parseStartCommand(rawArguments(argc, argv));
    if (early.action == pictavon::StartCommand::Action::Help ||
        early.action == pictavon::StartCommand::Action::Version) {
        return answerWithoutWindow(early);
    }

    QApplication application(argc, argv);
    const pictavon::StartCommand command =
        pictavon::parseStartCommand(QCoreApplication::arguments());
    if (const int status = answerWithoutWindow(command); status >= 0) {
        return status;
    }
    for (const QString& missing : command.missing) {
        std::fprintf(stderr, "pictavon: %s: no such file or folder\n", qPrintable(missing));
    }

    // Run folders a crashed copy of the program left behind.
    pictavon::PrivateRunFolder::removeStale();

    pictavon::UserSettings settings;
    pictavon::Form1Environment environment;
    // The folder of the program itself, with any link to it resolved.
    environment.programFolder = QCoreApplication::applicationDirPath();
    environment.settings = &settings;
    environment.drawOneToHundred = [] { return QRandomGenerator::global()->bounded(1, 101); };
    environment.openUrl = [](const QUrl& url) {
        pictavon::keepDescriptorsFromChildren();
        QDesktopServices::openUrl(url);
    };
    environment.endProgram = [] {
        // Children were ended by the window; nothing else is left to write.
        std::_Exit(0);
    };
    pictavon::Form1 form(environment);
    form.Form_Load();
    form.addPaths(command.paths);
    form.show();
    // Once the window stands, over it.
    QTimer::singleShot(
        0, &form, [&form, missing = command.missing] { form.reportMissingStartPaths(missing); });
    return QApplication::exec();
}
