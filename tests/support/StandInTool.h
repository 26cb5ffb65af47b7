// Stand-ins for swfextract that the window's tests start: shell scripts that
// answer as the tool does, with its exit statuses and its listing lines.
#pragma once

#include "ExitStatus.h"
#include "ListingFormat.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace pictavon::test {

// Writes `body` as an executable shell script at `path`, after lines that name
// the tool's exit statuses ($done, $failed, $bad_command_line, $damaged), and
// returns `path`; an empty path when it could not be written.
inline QString writeStandInTool(const QString& path, const QString& body) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    const QString script = QStringLiteral("#!/bin/sh\ndone=%1 failed=%2 bad_command_line=%3 "
                                          "damaged=%4\n")
                               .arg(SWFEXTRACT_EXIT_DONE)
                               .arg(SWFEXTRACT_EXIT_FAILED)
                               .arg(SWFEXTRACT_EXIT_BAD_COMMAND_LINE)
                               .arg(SWFEXTRACT_EXIT_WRITTEN_DAMAGED) +
                           body;
    const QByteArray bytes = script.toUtf8();
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
               ? path
               : QString();
}

// The tool's listing line for these ids ("1, 2") of one kind.
inline QString listingLine(bool jpeg, const QString& ids) {
    const bool one = !ids.contains(QLatin1Char(','));
    const qsizetype count = ids.split(QLatin1Char(',')).size();
    const char* marker = jpeg ? (one ? SWFEXTRACT_LISTING_JPEG_ONE : SWFEXTRACT_LISTING_JPEG_MANY)
                              : (one ? SWFEXTRACT_LISTING_PNG_ONE : SWFEXTRACT_LISTING_PNG_MANY);
    return QLatin1String(jpeg ? SWFEXTRACT_LISTING_JPEG_OPTION : SWFEXTRACT_LISTING_PNG_OPTION) +
           QString::number(count) + QLatin1Char(' ') + QLatin1String(marker) + QLatin1Char(' ') +
           ids;
}
inline QString jpegListing(const QString& ids) {
    return listingLine(true, ids);
}
inline QString pngListing(const QString& ids) {
    return listingLine(false, ids);
}

} // namespace pictavon::test
