#pragma once

// Local user notifications in place of the platform's notification centre:
// categories of action buttons, requests posted with a time trigger, removal of
// delivered notifications, and a delegate told of the user's answers.
//
// The application's centre shows notifications through the desktop
// notification service (platform/ui); the recording centre here keeps every
// request and delivers it when its trigger comes due, on the queue it was
// given, so that tests drive time.

#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class Queue;

// Option bits, with the platform's values.
enum NotificationAuthorizationOption { AuthorizationBadge = 1, AuthorizationSound = 2, AuthorizationAlert = 4 };
enum NotificationActionOption { ActionAuthenticationRequired = 1, ActionDestructive = 2, ActionForeground = 4 };
enum NotificationCategoryOption { CategoryCustomDismissAction = 1 };
// How a notification shows while the application is in front.
enum NotificationPresentationOption {
    PresentationNone = 0,
    PresentationBadge = 1,
    PresentationSound = 2,
    PresentationList = 8,
    PresentationBanner = 16,
    PresentationAll = PresentationBadge | PresentationSound | PresentationList | PresentationBanner,
};

struct NotificationAction {
    QString identifier;
    QString title;
    int options = 0;
};

struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;
    QStringList intentIdentifiers;
    int options = 0;
};

// A sound: the default one, none at all, or one by name.
struct NotificationSound {
    enum Kind { Default, None, Named };
    Kind kind = Default;
    QString name;

    friend bool operator==(const NotificationSound&, const NotificationSound&) = default;
};

struct NotificationContent {
    QString title;
    std::optional<QString> body;
    NotificationSound sound;
    QString categoryIdentifier;
    QVariantMap userInfo;
};

struct NotificationRequest {
    QString identifier;
    NotificationContent content;
    double timeInterval = 0;  // seconds until delivery
    bool repeats = false;
};

class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // The user pressed an action button (its identifier) or clicked the
    // notification ("default").
    virtual void didReceiveNotificationResponse(const QString& actionIdentifier, const NotificationRequest& request) = 0;
    // The presentation options (NotificationPresentationOption bits) of a
    // notification delivered while the application is in front.
    virtual int willPresentNotification(const NotificationRequest& /*request*/) { return PresentationAll; }
};

class UserNotificationCenter {
public:
    using AuthorizationHandler = std::function<void(bool granted, const OptionalError& error)>;
    using AddHandler = std::function<void(const OptionalError& error)>;

    static inline const QString DefaultActionIdentifier = QStringLiteral("com.corvana.notifications.default-action");

    // The centre of the process; a recording centre until the application
    // installs its own.
    static std::shared_ptr<UserNotificationCenter> current();
    static std::shared_ptr<UserNotificationCenter> setCurrent(std::shared_ptr<UserNotificationCenter> center);

    virtual ~UserNotificationCenter() = default;

    virtual void requestAuthorizationWithOptions(int options, AuthorizationHandler handler) = 0;
    virtual void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) = 0;
    virtual void setNotificationCategories(const QList<NotificationCategory>& categories) = 0;
    virtual void addNotificationRequest(const NotificationRequest& request, AddHandler handler) = 0;
    virtual void removeDeliveredNotificationsWithIdentifiers(const QStringList& identifiers) = 0;
    virtual void removeAllDeliveredNotifications() = 0;
};

// Keeps everything it is given. Requests are delivered on the queue when their
// time comes; a delivered notification stays until it is removed. Create it
// with make_shared: a delivery due after the centre is gone does not happen.
class RecordingUserNotificationCenter : public UserNotificationCenter,
                                        public std::enable_shared_from_this<RecordingUserNotificationCenter> {
public:
    // Delivery times are taken from the queue (the main queue by default).
    explicit RecordingUserNotificationCenter(std::shared_ptr<Queue> queue = nullptr);

    void requestAuthorizationWithOptions(int options, AuthorizationHandler handler) override;
    void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) override;
    void setNotificationCategories(const QList<NotificationCategory>& categories) override;
    void addNotificationRequest(const NotificationRequest& request, AddHandler handler) override;
    void removeDeliveredNotificationsWithIdentifiers(const QStringList& identifiers) override;
    void removeAllDeliveredNotifications() override;

    // Scripted answers: the authorization's grant, and an error for adds.
    void setAuthorizationAnswer(bool granted, OptionalError error = std::nullopt);
    void setAddError(OptionalError error);
    // Passes the user's answer to the delegate.
    void respond(const QString& actionIdentifier, const QString& requestIdentifier);

    std::optional<int> requestedAuthorizationOptions() const;
    std::shared_ptr<UserNotificationCenterDelegate> delegate() const;
    QList<NotificationCategory> categories() const;
    std::vector<NotificationRequest> addedRequests() const;
    std::vector<NotificationRequest> deliveredNotifications() const;

protected:
    // Called on the queue when a request is delivered.
    virtual void didDeliver(const NotificationRequest& request);
    virtual void didRemove(const QStringList& identifiers);

private:
    void deliver(const NotificationRequest& request);

    std::shared_ptr<Queue> queue_;
    mutable platform::Mutex mutex_;
    bool granted_ TESSERA_GUARDED_BY(mutex_) = true;
    OptionalError authorizationError_ TESSERA_GUARDED_BY(mutex_);
    OptionalError addError_ TESSERA_GUARDED_BY(mutex_);
    std::optional<int> authorizationOptions_ TESSERA_GUARDED_BY(mutex_);
    std::weak_ptr<UserNotificationCenterDelegate> delegate_ TESSERA_GUARDED_BY(mutex_);
    QList<NotificationCategory> categories_ TESSERA_GUARDED_BY(mutex_);
    std::vector<NotificationRequest> added_ TESSERA_GUARDED_BY(mutex_);
    std::vector<NotificationRequest> delivered_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform
