#pragma once

#include <QCursor>
#include <QString>
#include <optional>

namespace pictavon {

// Loads a Windows cursor (.cur) or icon (.ico) file as a mouse pointer. The
// picture comes from Qt's icon reader; a cursor's hotspot is read from the
// file's first directory entry (an icon's hotspot is its centre).
std::optional<QCursor> loadCursorFile(const QString& path);

} // namespace pictavon
