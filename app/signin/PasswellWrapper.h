#pragma once

// The application's one wrapper of the single-sign-on client, held by the
// application delegate as its `passwell`. It makes one client, fills the
// client's authentication request from the bundle table "PasswellSettings"
// for the environment, obtains service tickets for the application's service
// and hands the client's call-backs and broadcasts on to one delegate.
//
// One authentication runs at a time: a second one is refused at once with
// code 751. A caller on the main thread (or on the client's call-back queue)
// never blocks: its completion runs on the client's call-back queue. A caller
// on any other thread blocks until the client answers and gets the completion
// on its own thread. Every
// authentication ends within the ticket time-out: one that the client has
// not answered by then ends with -1001 (NSURLErrorDomain), and the client's
// late answer is dropped.

#include "app/foundation/SingleSignOn.h"
#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/NotificationCenter.h"
#include "platform/Queue.h"
#include "platform/session/PasswellClient.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tessera {

// The settings entry that the wrapper reads: 0 "UserAcceptanceTest", 1 "Production".
enum class TSEnvironment : int { UserAcceptanceTest = 0, Production = 1 };
enum class Environment : int { UAT = 0, PROD = 1 };
enum class PasswellEnvironment : int { uat = 0, production = 1 };

// The wrapper's own delegate; every method is optional.
class PasswellNotificationDelegate {
public:
    virtual ~PasswellNotificationDelegate() = default;
    virtual void passwellClientAuthenticationDidEndWith(platform::PasswellClient& /*client*/,
                                                        const platform::PasswellAuthenticationResponse& /*response*/) {}
    virtual void passwellClientPostLoginDidEndWith(platform::PasswellClient& /*client*/,
                                                   const platform::PasswellPostLoginResponse& /*response*/) {}
    virtual void passwellClientVerifyServiceTicketDidEndWith(platform::PasswellClient& /*client*/,
                                                             const platform::PasswellVerificationResponse& /*response*/) {}
    virtual void passwellUserDidSignIn(const platform::Notification& /*notification*/) {}
    virtual void passwellUserDidSignOutNotification(const platform::Notification& /*notification*/) {}
    virtual void passwellNetworkStateDidChange(const platform::Notification& /*notification*/) {}
};

class PasswellWrapper : public SingleSignOn,
                        public platform::PasswellClientDelegate,
                        public std::enable_shared_from_this<PasswellWrapper> {
public:
    // The account name and the service ticket, each none when the client gave
    // none, and an error or none.
    using AuthenticationHandler = SingleSignOn::AuthenticationHandler;

    static inline const QString SettingsTable = QStringLiteral("PasswellSettings");
    static inline const QString ProductionEntry = QStringLiteral("Production");
    static inline const QString UserAcceptanceTestEntry = QStringLiteral("UserAcceptanceTest");
    static constexpr qint64 AuthenticationInProgressErrorCode = 751;
    static constexpr std::chrono::minutes DefaultTicketTimeout{5};

    // The deployment's application and service identifiers (settings of the build).
    static qint64 deploymentApplicationId();
    static QString deploymentServiceId();

    // initWithEnvironment:applicationId:ssoServiceId:isStealthModeEnabled: —
    // none when the settings table has no dictionary for the environment.
    // `framework`: the installed single-sign-on framework unless given.
    static std::shared_ptr<PasswellWrapper> initWithEnvironment(
        TSEnvironment environment, qint64 applicationId, const QString& ssoServiceId, bool isStealthModeEnabled,
        std::shared_ptr<platform::PasswellFramework> framework = nullptr);
    ~PasswellWrapper() override;
    PasswellWrapper(const PasswellWrapper&) = delete;
    PasswellWrapper& operator=(const PasswellWrapper&) = delete;

    // The settings entry of the environment; empty when the table, the entry
    // or its kind is missing.
    static QVariantMap settingsForEnvironment(TSEnvironment environment);

    // authenticateUser(_:completionHandler:): signs on, for the given user name
    // or (none) the account the client knows; the handler runs once.
    void authenticateUser(const std::optional<QString>& userName, AuthenticationHandler handler) override;
    void postLoginWithToken(const QByteArray& token);
    void connectToNetworkIfNeeded();
    void disconnectFromNetworkIfConnected();
    bool isPasswellInstalled() const;
    bool isClientNetworkConnected() const;
    bool isSSOEnabled() const;

    std::shared_ptr<PasswellNotificationDelegate> delegate() const;
    void setDelegate(std::weak_ptr<PasswellNotificationDelegate> delegate);

    QString realm() const;
    QString serviceHost() const;
    QString ssoServiceId() const;
    qint64 applicationId() const;
    TSEnvironment environment() const;
    bool isAuthenticationInProgress() const;

    // Tests: the time after which an unanswered authentication ends, measured
    // on `queue`.
    void setTicketTimeoutForTesting(std::chrono::milliseconds timeout, platform::QueuePtr queue);

    // --- the client's call-backs ---
    void authenticationDidEnd(platform::PasswellClient& client,
                              const platform::PasswellAuthenticationResponse& response) override;
    void postLoginDidEnd(platform::PasswellClient& client, const platform::PasswellPostLoginResponse& response) override;
    void verifyServiceTicketDidEnd(platform::PasswellClient& client,
                                   const platform::PasswellVerificationResponse& response) override;
    void userDidSignIn(const platform::Notification& notification) override;
    void userDidSignOut(const platform::Notification& notification) override;
    void networkStateDidChange(const platform::Notification& notification) override;

protected:
    // For stand-ins of the wrapper that answer authenticateUser themselves.
    PasswellWrapper();

private:
    struct Waiter;
    void startAuthenticationForUser(const std::optional<QString>& userName);
    void authenticationTimedOut(quint64 attempt);

    // Set once at creation, before the wrapper is shared; read anywhere.
    std::shared_ptr<platform::PasswellFramework> framework_;
    std::shared_ptr<platform::PasswellClient> pwClientInstance_;
    mutable platform::Mutex mutex_;
    QString realm_ TESSERA_GUARDED_BY(mutex_);
    QString serviceHost_ TESSERA_GUARDED_BY(mutex_);
    std::shared_ptr<Waiter> semaphore_ TESSERA_GUARDED_BY(mutex_);
    std::optional<QString> accountName_ TESSERA_GUARDED_BY(mutex_);
    std::optional<QByteArray> serviceTicket_ TESSERA_GUARDED_BY(mutex_);
    QVariant clientContext_ TESSERA_GUARDED_BY(mutex_);
    QVariant personId_ TESSERA_GUARDED_BY(mutex_);
    platform::OptionalError outError_ TESSERA_GUARDED_BY(mutex_);
    bool isAuthenticationInProgress_ TESSERA_GUARDED_BY(mutex_) = false;
    bool isVerificationInProgress_ TESSERA_GUARDED_BY(mutex_) = false;
    AuthenticationHandler authenticationCompletedCallback_ TESSERA_GUARDED_BY(mutex_);
    std::weak_ptr<PasswellNotificationDelegate> delegate_ TESSERA_GUARDED_BY(mutex_);
    QString ssoServiceId_ TESSERA_GUARDED_BY(mutex_);
    qint64 applicationId_ TESSERA_GUARDED_BY(mutex_) = 0;
    TSEnvironment environment_ TESSERA_GUARDED_BY(mutex_) = TSEnvironment::UserAcceptanceTest;
    // Ticket time-out: its queue, the running attempt's number and its timer.
    std::chrono::milliseconds ticketTimeout_ TESSERA_GUARDED_BY(mutex_) = DefaultTicketTimeout;
    platform::QueuePtr timeoutQueue_ TESSERA_GUARDED_BY(mutex_);
    quint64 attempt_ TESSERA_GUARDED_BY(mutex_) = 0;
    platform::Cancellable timeoutToken_ TESSERA_GUARDED_BY(mutex_);
    // The client's identifier of the request under way (0: none): only its
    // answer counts. Its own lock, taken before mutex_, holds an answer back
    // until the identifier is known.
    platform::Mutex requestMutex_;
    quint64 currentRequest_ TESSERA_GUARDED_BY(mutex_) = 0;
};

} // namespace tessera
