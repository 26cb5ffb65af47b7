/*
 * Turns the program's arguments into a StartCommand. A parse error, help or version each ends
 * parsing; otherwise every positional argument becomes an absolute path or, when it names nothing,
 * a missing entry.
 */
#include "StartCommand.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace pictavon {

StartCommand parseStartCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    // In this mode "-help" and "-version" count as the long options, and single letters such as -h
    // still match their registered names.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);

    StartCommand command;
    if (!parser.parse(arguments)) {
        command.action = StartCommand::Action::Error;
        command.error = parser.errorText();
        return command;
    }
    // Help is checked before version, so asking for both gives help.
    if (parser.isSet(help)) {
        command.action = StartCommand::Action::Help;
        return command;
    }
    if (parser.isSet(version)) {
        command.action = StartCommand::Action::Version;
        return command;
    }
    for (const QString& argument : parser.positionalArguments()) {
        const QFileInfo info(argument);
        // Example: with the arguments a.swf and nothere, where only a.swf exists, paths gets a.swf
        // made absolute and missing gets "nothere" as given.
        if (argument.isEmpty() || !info.exists()) {
            command.missing.append(argument);
            continue;
        }
        command.paths.append(info.absoluteFilePath());
    }
    return command;
}

QString startHelpText() {
    return QStringLiteral(
        "Usage: pictavon [FILE|FOLDER]...\n"
        "Pulls the embedded JPEG and PNG pictures out of SWF files.\n"
        "\n"
        "Each FILE is added to the job list; each FOLDER adds every file of its tree,\n"
        "as dropping it on the list does.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version number and exit\n");
}

} // namespace pictavon
