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

inline QString defaultSupportAddress() {
    return QStringLiteral("support@brenmoor.example");
}

} // namespace pictavon
