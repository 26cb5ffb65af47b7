#include "ChildProcesses.h"
#include "Form1.h"
#include "RunFolder.h"
#include "UserSettings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QRandomGenerator>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Run folders a crashed copy of the program left behind.
    pictavon::RunFolder::removeStale();
    pictavon::UserSettings settings;
    pictavon::Form1Environment environment;
    environment.programFolder = QCoreApplication::applicationDirPath();
    environment.settings = &settings;
    environment.drawOneToHundred = [] { return QRandomGenerator::global()->bounded(1, 101); };
    environment.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    environment.endProgram = [] {
        // Children were ended by the window; nothing else is left to write.
        std::_Exit(0);
    };
    pictavon::Form1 form(environment);
    form.Form_Load();
    form.show();
    return QApplication::exec();
}
