#include "ToolCommand.h"

namespace pictavon {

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
