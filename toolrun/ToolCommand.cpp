/*
 * Builds the commands for the two calls made to the tool: a listing passes only the source path,
 * and an extraction puts its kind switch, id, source, output switch and output name at the
 * argument slots the SWFEXTRACT_CALL constants fix.
 */
#include "ToolCommand.h"

#include "ToolCall.h"

namespace pictavon {

ToolCommand ListingCommand(const QString& tool, const QString& sourcePath) {
    return {tool, {sourcePath}};
}

ToolCommand ExtractionCommand(const QString& tool, ImageKind kind, const QString& id,
                              const QString& sourcePath, const QString& outputName) {
    // The shape the tool's front answers from the run folder.
    QStringList arguments(SWFEXTRACT_CALL_ARGUMENT_COUNT);
    arguments[SWFEXTRACT_CALL_KIND_AT] = QLatin1String(
        kind == ImageKind::Jpeg ? SWFEXTRACT_CALL_JPEG_SWITCH : SWFEXTRACT_CALL_PNG_SWITCH);
    arguments[SWFEXTRACT_CALL_ID_AT] = id;
    arguments[SWFEXTRACT_CALL_SOURCE_AT] = sourcePath;
    arguments[SWFEXTRACT_CALL_OUTPUT_SWITCH_AT] = QStringLiteral(SWFEXTRACT_CALL_OUTPUT_SWITCH);
    arguments[SWFEXTRACT_CALL_OUTPUT_AT] = outputName;
    return {tool, arguments};
}

} // namespace pictavon
