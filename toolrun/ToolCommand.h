#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace pictavon {

// A child process to run: the program and its arguments, each passed as it is
// (no shell ever parses them).
struct ToolCommand {
    QString program;
    QStringList arguments;
    // What it runs with: by default the program's own environment.
    QProcessEnvironment environment{QProcessEnvironment::InheritFromParent};
};

enum class ImageKind { Jpeg, Png };

// Lists the image ids of one SWF file.
ToolCommand ListingCommand(const QString& tool, const QString& sourcePath);

// Writes the image with one id to one output file.
ToolCommand ExtractionCommand(const QString& tool, ImageKind kind, const QString& id,
                              const QString& sourcePath, const QString& outputName);

} // namespace pictavon
