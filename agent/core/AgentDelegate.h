#pragma once

// The agent's start-up and its live-monitoring token validation service.
//
// applicationDidFinishLaunching() brings everything up in order: the logger,
// the screen-lock monitor, the channels (through the operation manager), user
// notifications, then the validation service.
//
// The validation service accepts only peers of this user whose executable is
// on the allow-list of the live-monitoring entitlement, and only while the
// screen is unlocked. It validates one token at a time by asking the
// application, which it starts in the requested environment when it does not
// run; every validation is answered within its time-out.

#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/UserNotificationCenter.h"
#include "platform/ipc/ServiceListener.h"

#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace agent {

class TSUNNotificationManager {
public:
    static inline const QString RegularAlertCategory = QStringLiteral("TSRegularAlertCategory");
    static void setupUserNotificationWithDelegate(std::weak_ptr<platform::UserNotificationCenterDelegate> delegate);
    static void removeNotificationsWith(const QStringList& identifiers);
};

class AgentDelegate : public platform::ipc::ServiceListenerDelegate,
                      public platform::UserNotificationCenterDelegate,
                      public std::enable_shared_from_this<AgentDelegate> {
public:
    using ReplyBlock = std::function<void(bool valid, const platform::OptionalError& error)>;

    static inline const QString LiveMonitoringServiceName = QStringLiteral("com.corvana.Halyard.app.TesseraLive");
    static inline const QString LiveMonitoringEntitlement = QStringLiteral("com.corvana.private.tessera.livemonitoring");
    static inline const QString ValidateSelector = QStringLiteral("validateKQToken:withReply:");
    static constexpr std::chrono::seconds LiveMonitoringTimeout{60};

    // `liveMonitoringClients`: the executables that hold the entitlement.
    static std::shared_ptr<AgentDelegate> create(QStringList liveMonitoringClients);
    ~AgentDelegate() override;

    // Logging to the console file logger (and the terminal when asked).
    static void initializeLogger(bool alsoToTerminal = false);
    // The executables on the entitlement's allow-list, from the bundle's
    // "Entitlements" table.
    static QStringList entitledExecutables();

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    void startXPCServiceForLiveMonitoring();

    bool shouldAcceptNewConnection(platform::ipc::ServiceListener& listener,
                                   const std::shared_ptr<platform::ipc::ServiceConnection>& newConnection) override;
    void validateKQToken(const QVariantMap& request, ReplyBlock reply);
    void validateLiveMonitoring(const QVariantMap& parameters);
    void updateLiveMonitoringStatus(const QVariant& reply);
    bool liveMonitoringRequestStatus() const;

    void didReceiveNotificationResponse(const QString& actionIdentifier,
                                        const platform::NotificationRequest& request) override;

private:
    explicit AgentDelegate(QStringList liveMonitoringClients);
    void onAuthenticationChanged(quint64 validation);
    void onTimerExpired(quint64 validation);
    // Ends the pending validation (when it is still `validation`) and hands
    // back its reply block.
    ReplyBlock endValidation(std::optional<quint64> validation = std::nullopt);

    QStringList liveMonitoringClients_;
    std::shared_ptr<platform::ipc::ServiceListener> listener_;
    std::shared_ptr<platform::Queue> linkSendQueue_;

    mutable platform::Mutex mutex_;
    bool liveMonitoringRequestStatus_ TESSERA_GUARDED_BY(mutex_) = false;
    QVariantMap liveMonitoringParam_ TESSERA_GUARDED_BY(mutex_);
    ReplyBlock liveMonitoringStatusBlock_ TESSERA_GUARDED_BY(mutex_);
    quint64 validation_ TESSERA_GUARDED_BY(mutex_) = 0;
    quint64 authenticationObservation_ TESSERA_GUARDED_BY(mutex_) = 0;
    platform::Cancellable timer_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace agent
