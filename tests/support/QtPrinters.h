#pragma once

// Lets GoogleTest print Qt values readably in failure messages. Included into
// every GoogleTest file by the build.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (const QString& item : list) {
        *out << " \"" << item.toStdString() << '"';
    }
    *out << " }";
}
