#pragma once

#include <QString>

namespace pictavon {

// The per-user store of named text values the program remembers between runs.
// Reading an absent key gives the caller's default; a key holding the empty
// text reads as the empty text. Every write goes to the store at once.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QString read(const QString& key, const QString& defaultValue) const = 0;
    virtual void write(const QString& key, const QString& value) = 0;
};

// Keys of the settings store.
namespace SettingKeys {
inline const QString Option1 = QStringLiteral("Option1");
inline const QString Option2 = QStringLiteral("Option2");
inline const QString Text1 = QStringLiteral("Text1");
inline const QString Extension = QStringLiteral("Extension");
inline const QString LastFolder = QStringLiteral("LastFolder");
inline const QString LastFolderDot = QStringLiteral("LastFolderDot");
inline const QString Snapshot = QStringLiteral("Snapshot");
// Ours: the address completing error reports, the maker's web site, and the
// folder of the last file added with "Add SWF File(s)" (where its dialog opens).
inline const QString SupportAddress = QStringLiteral("SupportAddress");
inline const QString MakerSite = QStringLiteral("MakerSite");
inline const QString LastFileFolder = QStringLiteral("LastFileFolder");
} // namespace SettingKeys

// A stored truth value: "True" or "False" in any letter case, or a number
// (non-zero is true). Throws RuntimeError 13 for anything else.
bool toTruth(const QString& text);

// How truth values are written.
inline QString fromTruth(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace pictavon
