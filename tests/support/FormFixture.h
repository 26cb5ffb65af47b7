#pragma once

#include "Form1.h"
#include "JobListModel.h"
#include "RecordingMessages.h"
#include "ScriptedDialogs.h"
#include "UserSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace pictavon::test {

// A main window on a fresh settings store, with recorded messages and
// scripted dialogs, in a private program folder.
struct FormFixture {
    QTemporaryDir programDir;
    UserSettings settings;
    RecordingMessages messages;
    ScriptedDialogs dialogs;
    std::unique_ptr<Form1> form;

    explicit FormFixture(const QString& toolFolder = QString()) {
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Brenmoor.conf");
        if (!toolFolder.isEmpty()) {
            QFile::link(toolFolder + "/swfextract", programDir.filePath("swfextract"));
        }
        Form1Environment environment;
        environment.programFolder = programDir.path();
        environment.settings = &settings;
        environment.messages = &messages;
        environment.dialogs = &dialogs;
        environment.desktopFolder = [] { return QStringLiteral("/home/someone/Desktop/"); };
        environment.drawOneToHundred = [] { return 1; };
        form = std::make_unique<Form1>(environment);
        form->Form_Load();
    }

    // Folder scans run off the window's thread; their rows arrive through the
    // event loop.
    bool scansDone() const {
        return QTest::qWaitFor([&] { return !form->isScanning(); });
    }

    // The list's rows, top to bottom.
    QStringList rows() const {
        QStringList texts;
        for (int row = 1; row <= form->jobs().count(); ++row) {
            texts << form->jobs().rowText(row);
        }
        return texts;
    }

    template <typename T> T* child(const char* name) const {
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        if (!widget) {
            qFatal("no control %s", name);
        }
        return widget;
    }
};

} // namespace pictavon::test
