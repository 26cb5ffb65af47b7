#pragma once

#include <QDBusConnection>
#include <QString>
#include <optional>

namespace pictavon {

// Desktop notifications: a short note the desktop shows outside the window.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    virtual void notify(const QString& summary, const QString& body) = 0;
};

// Through the freedesktop notification service, on the session bus unless
// another is given. Without a bus, or with no service on it, nothing is shown
// and nothing waits: the call is sent and its answer never awaited.
class FreedesktopNotifier : public DesktopNotifier {
public:
    FreedesktopNotifier() = default; // the session bus, reached at the first note
    explicit FreedesktopNotifier(const QDBusConnection& bus) : bus_(bus) {}
    void notify(const QString& summary, const QString& body) override;

private:
    std::optional<QDBusConnection> bus_;
};

} // namespace pictavon
