#include "UserSettings.h"

#include <QSettings>

namespace pictavon {

namespace {

// Opened afresh for every access, so that each read sees what another copy of
// the program wrote and each write reaches the disk at once.
QSettings openStore() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brenmoor"));
}

const QString kSection = QStringLiteral("Pictavon/");

} // namespace

QString UserSettings::read(const QString& key, const QString& defaultValue) const {
    const QSettings store = openStore();
    if (store.status() != QSettings::NoError) {
        return defaultValue;
    }
    const QVariant value = store.value(kSection + key);
    return value.isValid() ? value.toString() : defaultValue;
}

void UserSettings::write(const QString& key, const QString& value) {
    QSettings store = openStore();
    store.setValue(kSection + key, value);
    store.sync(); // a store that cannot be written keeps the value for this run only
}

} // namespace pictavon
