#pragma once

#include <QString>
#include <QStringList>

namespace pictavon {

// What the program's command line asks for: pictavon [FILE|FOLDER]...
struct StartCommand {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QStringList paths;   // the files and folders to add, made absolute, in the given order
    QStringList missing; // the arguments that name nothing on disk, as given
    QString error;       // for Error: what is wrong with the command line
};

// Reads the arguments (the program's name first). Relative paths are taken from
// the current folder.
StartCommand parseStartCommand(const QStringList& arguments);

// The text --help prints.
QString startHelpText();

} // namespace pictavon
