/*
 * Sends a desktop notification by calling the freedesktop Notify method on the given bus, or on
 * the session bus fetched at the first call, without waiting for an answer.
 */
#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace pictavon {

void FreedesktopNotifier::notify(const QString& summary, const QString& body) {
    if (!bus_) {
        bus_ = QDBusConnection::sessionBus();
    }
    QDBusConnection& bus = *bus_;
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("pictavon")}};
    // Notify's arguments in order: application name, 0 to ask for a new note, icon, summary, body,
    // no actions, hints, and -1 for the server's default timeout.
    call << QStringLiteral("Pictavon") << uint(0) << QStringLiteral("pictavon") << summary << body
         << QStringList() << hints << int(-1);
    bus.send(call);
}

} // namespace pictavon
