#include "app/foundation/NotificationManager.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/SSRConstants.h"
#include "app/logging/TSLogger.h"

namespace tessera {

namespace {

constexpr double DeliveryDelaySeconds = 1.0;

platform::NotificationAction action(const QString& identifier, const char* titleKey) {
    return {identifier, localizedText(QString::fromLatin1(titleKey)), platform::ActionDestructive};
}

platform::NotificationCategory category(const QString& identifier, QList<platform::NotificationAction> actions) {
    return {identifier, std::move(actions), {}, platform::CategoryCustomDismissAction};
}

} // namespace

QList<platform::NotificationCategory> NotificationManager::notificationCategories() {
    const auto open = action(SSRConstants::openActionIdentifier, "LOC_Open");
    const auto dismiss = action(SSRConstants::dismissActionIdentifier, "LOC_Dismiss");
    const auto join = action(SSRConstants::joinActionIdentifier, "LOC_JoinButtonTitle");
    const auto cancel = action(SSRConstants::cancelActionIdentifier, "LOC_TSSCancelLabelTitle");
    const auto view = action(SSRConstants::viewActionIdentifier, "LOC_ViewButtonTitle");
    return {
        category(SSRConstants::openCategoryIdentifier, {open, dismiss}),
        category(SSRConstants::joinCategoryIdentifier, {join, cancel}),
        category(SSRConstants::viewCategoryIdentifier, {view, cancel}),
        category(SSRConstants::dismissCategoryIdentifier, {dismiss}),
    };
}

void NotificationManager::setupUserNotificationWithDelegate(std::weak_ptr<platform::UserNotificationCenterDelegate> delegate) {
    const auto center = platform::UserNotificationCenter::current();
    center->requestAuthorizationWithOptions(
        platform::AuthorizationAlert | platform::AuthorizationSound | platform::AuthorizationBadge,
        [](bool granted, const platform::OptionalError&) {
            if (granted)
                TSLogger::logInfo(QStringLiteral("User Notifications Access Granted"));
        });
    center->setDelegate(std::move(delegate));
    center->setNotificationCategories(notificationCategories());
}

platform::NotificationRequest NotificationManager::showNotificationWithTitle(
    const QString& title, const std::optional<QString>& message, const QString& categoryIdentifier,
    const QString& requestIdentifier, const std::optional<QVariantMap>& userInfo,
    const std::optional<platform::NotificationSound>& sound) {
    platform::NotificationContent content;
    content.title = title;
    content.body = message;
    if (!sound)
        content.sound = {platform::NotificationSound::Default, {}};
    else if (*sound == mutedNotification())
        content.sound = {platform::NotificationSound::None, {}};
    else
        content.sound = *sound;
    content.categoryIdentifier = categoryIdentifier;
    if (userInfo)
        content.userInfo = *userInfo;

    const platform::NotificationRequest request{requestIdentifier, content, DeliveryDelaySeconds, false};
    platform::UserNotificationCenter::current()->addNotificationRequest(request, [](const platform::OptionalError& error) {
        if (error)
            TSLogger::logInfo(QStringLiteral("Error while adding notification to Queue"));
    });
    return request;
}

void NotificationManager::removeNotificationsWith(const QStringList& requestIdentifiers) {
    platform::UserNotificationCenter::current()->removeDeliveredNotificationsWithIdentifiers(requestIdentifiers);
}

void NotificationManager::removeAllDeliveredNotifications() {
    platform::UserNotificationCenter::current()->removeAllDeliveredNotifications();
}

const platform::NotificationSound& NotificationManager::mutedNotification() {
    static const platform::NotificationSound sound{platform::NotificationSound::Named, QStringLiteral("mutedNotification")};
    return sound;
}

} // namespace tessera
