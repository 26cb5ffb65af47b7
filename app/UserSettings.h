#pragma once

#include "SettingsStore.h"

namespace pictavon {

// The settings store on QSettings: the user's native store, application
// "Brenmoor", section "Pictavon". A damaged store reads as empty (every read
// gives its default); a store that cannot be written never stops the program.
class UserSettings : public SettingsStore {
public:
    QString read(const QString& key, const QString& defaultValue) const override;
    void write(const QString& key, const QString& value) override;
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
// Ours: the address completing error reports, and the maker's web site.
inline const QString SupportAddress = QStringLiteral("SupportAddress");
inline const QString MakerSite = QStringLiteral("MakerSite");
} // namespace SettingKeys

inline QString defaultSupportAddress() {
    return QStringLiteral("support@brenmoor.example");
}

} // namespace pictavon
