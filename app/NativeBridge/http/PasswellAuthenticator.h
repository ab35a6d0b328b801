#pragma once

// Obtains a single-sign-on service ticket for the signed-in advisor from the
// organisation's sign-on framework, and turns the framework's sign-in,
// sign-out and network broadcasts into notifications of the application.
//
// Asking for a ticket (authenticateUser):
//  - on the main queue the call returns at once and the completion runs when
//    the framework answers, on the framework's queue;
//  - on any other thread the call waits until the framework answers, or until
//    the wait's time-out (measured on the timer queue), and then runs the
//    completion itself;
//  - a request while another is under way only replaces the completion: the
//    answer of the one under way goes to the latest completion, once, and the
//    replaced one is never called.
// A completion that received an error stays stored when no caller waited, so a
// later successful authentication reports to it again.
//
// Broadcasts are handled on the main queue. Tickets stay in memory and never
// reach a log line.

#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "platform/Queue.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class DistributedNotificationCenter;
class PasswellFramework;
struct PasswellAuthenticationRequest;
struct PasswellAuthenticationResponse;
}

namespace tessera {

// What the authenticator posts on the application's notification centre.
namespace PasswellNotification {
inline const QString userDidSignIn = QStringLiteral("PW_UserDidSignIn");
inline const QString userDidSignOut = QStringLiteral("PW_UserDidSignOut");
inline const QString userDidConnectedToCorvanaNetwork = QStringLiteral("PW_UserDidConnectedToCorvanaNetwork");
inline const QString didConnectingToCorvanaNetwork = QStringLiteral("PW_DidConnectingToCorvanaNetwork");
inline const QString userDidDisconnectedFromCorvanaNetwork = QStringLiteral("PW_UserDidDisconnectedFromCorvanaNetwork");
inline const QString userNotConnectedToCorvanaNetwork = QStringLiteral("PW_UserNotConnectedToCorvanaNetwork");
inline const QString connectedToVPNKey = QStringLiteral("connectedToVPN");
} // namespace PasswellNotification

class PasswellAuthenticator : public std::enable_shared_from_this<PasswellAuthenticator> {
public:
    using Completion =
        std::function<void(const std::optional<QString>& accountName, const std::optional<QString>& serviceTicket,
                            const platform::OptionalError& error)>;

    // Where the authenticator meets the rest of the process; empty fields take
    // the process's own.
    struct Environment {
        std::shared_ptr<platform::PasswellFramework> framework;
        std::shared_ptr<platform::DistributedNotificationCenter> distributedCenter;
        platform::NotificationCenter* notificationCenter = nullptr;
        platform::QueuePtr mainQueue;
        platform::QueuePtr timerQueue;  // null: the global queue
        std::chrono::nanoseconds waitTimeout = std::chrono::seconds(60);
    };

    // The realm and service host come from the environment code: 1 is the
    // acceptance environment, every other code production.
    static std::shared_ptr<PasswellAuthenticator> create(int environment, qint64 applicationId, const QString& ssoServiceId,
                                                         Environment services);
    static std::shared_ptr<PasswellAuthenticator> create(int environment, qint64 applicationId, const QString& ssoServiceId);
    ~PasswellAuthenticator();
    PasswellAuthenticator(const PasswellAuthenticator&) = delete;
    PasswellAuthenticator& operator=(const PasswellAuthenticator&) = delete;

    // `userName` is accepted and not used.
    void authenticateUser(const std::optional<QString>& userName, Completion completion);

    std::optional<QString> currentUser() const;
    std::optional<QString> accountName() const;
    std::optional<QByteArray> serviceTicket() const;
    bool isAuthenticationInProgress() const;
    QString realm() const;
    QString serviceHost() const;

private:
    PasswellAuthenticator(int environment, qint64 applicationId, const QString& ssoServiceId, Environment services);

    platform::PasswellAuthenticationRequest createAuthenticationRequest() const;
    void startAuthentication();
    void authenticationDidEndWithResponse(const platform::PasswellAuthenticationResponse& response);
    void passwellUserDidSignIn(const platform::Notification& notification);
    void passwellUserDidSignOutNotification(const platform::Notification& notification);
    void passwellNetworkStateDidChange(const platform::Notification& notification);
    void onMainQueue(std::function<void()> work);
    bool passesFilter(const QVariantMap& userInfo, const QString& realm) const;
    void post(const QString& name, const QVariantMap& userInfo = {});

    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
