#pragma once

// The application's notification centre: shows each delivered notification
// through the desktop notification service (org.freedesktop.Notifications on
// the session bus) with the buttons of its category, and tells the delegate
// which button the user pressed. While one of the application's windows is
// active the delegate's presentation options apply: no banner shows nothing,
// no sound suppresses it, and no list makes the notification transient.
// Without a reachable service it only records, as the recording centre does.

#include "platform/UserNotificationCenter.h"

#include <QString>

#include <memory>

class QDBusConnection;

namespace platform::ui {

class DesktopNotificationCenter : public RecordingUserNotificationCenter {
public:
    static inline const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");

    // On the session bus.
    static std::shared_ptr<DesktopNotificationCenter> create(std::shared_ptr<Queue> queue = nullptr);
    // On the given bus (tests use a private one).
    static std::shared_ptr<DesktopNotificationCenter> create(const QDBusConnection& connection,
                                                             std::shared_ptr<Queue> queue = nullptr);

    explicit DesktopNotificationCenter(const QDBusConnection& connection, std::shared_ptr<Queue> queue);
    ~DesktopNotificationCenter() override;

    // Whether the desktop notification service answered when the centre was made.
    bool isServiceReachable() const;

protected:
    void didDeliver(const NotificationRequest& request) override;
    void didRemove(const QStringList& identifiers) override;

private:
    void actionInvoked(quint32 notificationId, const QString& actionKey);

    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace platform::ui
