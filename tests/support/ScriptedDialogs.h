#pragma once

#include "Dialogs.h"
#include "RuntimeError.h"

#include <QList>
#include <QStringList>

namespace pictavon::test {

// Answers the window's dialogs from a script and remembers what was asked.
class ScriptedDialogs : public Dialogs {
public:
    QList<QStringList> fileAnswers;
    QStringList folderAnswers;
    QStringList textAnswers;
    QStringList
        asked; // one line per question: "files|title|filter|start", "folder|title|start", ...
    QString failWith; // when set, every dialog fails with this description

    QStringList openFiles(const QString& title, const QString& filter,
                          const QString& startFolder) override {
        asked << "files|" + title + "|" + filter + "|" + startFolder;
        failIfAsked();
        return fileAnswers.isEmpty() ? QStringList() : fileAnswers.takeFirst();
    }
    QString chooseFolder(const QString& title, const QString& startFolder) override {
        asked << "folder|" + title + "|" + startFolder;
        failIfAsked();
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }
    QString askText(const QString& title, const QString& prompt, const QString& initial) override {
        asked << "text|" + title + "|" + prompt + "|" + initial;
        failIfAsked();
        return textAnswers.isEmpty() ? QString() : textAnswers.takeFirst();
    }

private:
    void failIfAsked() const {
        if (!failWith.isEmpty()) {
            throw RuntimeError(76, failWith);
        }
    }
};

} // namespace pictavon::test
