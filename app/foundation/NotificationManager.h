#pragma once

// The application's local user notifications: permission and the four
// categories of buttons at start-up, then posting and removing notifications.
// The application delegate is the centre's delegate and acts on the answers.

#include "platform/UserNotificationCenter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tessera {

class NotificationManager {
public:
    // Asks for permission, makes the delegate the centre's delegate and
    // registers the categories. Called once at launch.
    static void setupUserNotificationWithDelegate(std::weak_ptr<platform::UserNotificationCenterDelegate> delegate);

    // Posts a notification due 1.0 s from now and returns its request. Without
    // a message it has no body; without a sound it plays the default sound;
    // with mutedNotification() it plays none.
    static platform::NotificationRequest showNotificationWithTitle(
        const QString& title, const std::optional<QString>& message, const QString& categoryIdentifier,
        const QString& requestIdentifier, const std::optional<QVariantMap>& userInfo = std::nullopt,
        const std::optional<platform::NotificationSound>& sound = std::nullopt);

    static void removeNotificationsWith(const QStringList& requestIdentifiers);
    static void removeAllDeliveredNotifications();

    // The marker sound of notifications that play no sound.
    static const platform::NotificationSound& mutedNotification();

    // The categories that set-up registers.
    static QList<platform::NotificationCategory> notificationCategories();

private:
    NotificationManager() = delete;
};

} // namespace tessera
