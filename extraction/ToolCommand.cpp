/*
 * Builds the command lines for the image tool: a listing call that passes only the source path, an
 * extraction call made of a kind switch, the id, the source path, -o and the output name, and a
 * one-line form of either call for display.
 */
#include "ToolCommand.h"

namespace pictavon {

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString ToolCommand::displayText() const {
    // The tool's own switches and ids stand bare; paths are quoted.
    QString line = quoted(program);
    bool nextIsBare = false;
    for (const QString& argument : arguments) {
        const bool isSwitch = argument == QLatin1String("-j") || argument == QLatin1String("-p") ||
                              argument == QLatin1String("-o");
        line += QLatin1Char(' ') + (isSwitch || nextIsBare ? argument : quoted(argument));
        // Only the argument after -j or -p, the id, stays bare. The output name after -o is
        // quoted, so {"-p","12","a.swf","-o","out"} shows as "tool" -p 12 "a.swf" -o "out".
        nextIsBare = argument == QLatin1String("-j") || argument == QLatin1String("-p");
    }
    return line;
}

ToolCommand ListingCommand(const QString& tool, const QString& sourcePath) {
    return {tool, {sourcePath}};
}

ToolCommand ExtractionCommand(const QString& tool, ImageKind kind, const QString& id,
                              const QString& sourcePath, const QString& outputName) {
    const QString kindSwitch =
        kind == ImageKind::Jpeg ? QStringLiteral("-j") : QStringLiteral("-p");
    return {tool, {kindSwitch, id, sourcePath, QStringLiteral("-o"), outputName}};
}

} // namespace pictavon
