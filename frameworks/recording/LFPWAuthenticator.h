#pragma once

#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "platform/session/PasswellClient.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The framework's wrapper of the single-sign-on client: service tickets for
// the signed-in advisor, and the client's sign-in, sign-out and network
// broadcasts, printed and partly posted on again within the process.
//
// A caller off the main thread waits for the answer (at most
// authenticationTimeout); on the main thread authenticateUser returns at once
// and the handler runs on the client's thread. While an authentication runs,
// further callers join it: the answer goes to every handler given meanwhile,
// the last one given included. Tickets never reach the output.
class LFPWAuthenticator : public std::enable_shared_from_this<LFPWAuthenticator> {
public:
    using CompletionHandler = std::function<void(const std::optional<QString>& accountName,
                                                 const std::optional<QByteArray>& serviceTicket,
                                                 const platform::OptionalError& error)>;

    // The local notifications it posts.
    static inline const QString PWUserDidSignIn = QStringLiteral("PWUserDidSignIn");  // never posted
    static inline const QString PWUserDidSignOut = QStringLiteral("PWUserDidSignOut");
    static inline const QString PWPendingStatus = QStringLiteral("PWPendingStatus");
    static inline const QString PWUserDidConnectToCorvanaNetwork = QStringLiteral("PWUserDidConnectToCorvanaNetwork");
    static inline const QString PWUserDidDisconnectFromCorvanaNetwork =
        QStringLiteral("PWUserDidDisconnectFromCorvanaNetwork");

    static inline const QString ErrorDomain = QStringLiteral("com.corvana.Narwhal.LFPWAuthenticator");
    enum ErrorCode : int { NoTicket = 1, TimedOut = 2 };

    // Nothing when the framework's settings have no entry for the environment.
    static std::shared_ptr<LFPWAuthenticator> initWithEnvironment(platform::PasswellEnvironment environment,
                                                                  qint64 applicationId, const QString& ssoServiceId);
    ~LFPWAuthenticator();
    LFPWAuthenticator(const LFPWAuthenticator&) = delete;
    LFPWAuthenticator& operator=(const LFPWAuthenticator&) = delete;

    // The settings of "PasswellSettings" for the environment: "UserAcceptanceTest"
    // for 1, "Production" otherwise; empty when missing.
    static QVariantMap loadSettings(platform::PasswellEnvironment environment);

    // The user name is not used.
    void authenticateUser(const std::optional<QString>& userName, CompletionHandler completionHandler);

    platform::PasswellAuthenticationContext createAuthenticationContext() const;
    platform::PasswellNetworkingContext createNetworkStatusContext() const;

    // The broadcast handlers (run on the main queue).
    void passwellUserDidSignIn(const platform::Notification& notification);
    void passwellUserDidSignOutNotification(const platform::Notification& notification);
    void passwellNetworkStateDidChange(const platform::Notification& notification);

    QString ssoServiceId() const;
    void setSsoServiceId(const QString& value);
    qint64 applicationId() const;
    void setApplicationId(qint64 value);
    platform::PasswellEnvironment environment() const;
    void setEnvironment(platform::PasswellEnvironment value);

    QString realm() const;
    QString serviceHost() const;
    std::optional<QString> currentUser() const;
    bool userIsSignedIn() const;
    bool userIsConnectedToCorvanaNetwork() const;
    bool isAuthenticationInProgress() const;

    // How long a caller off the main thread waits for an answer (60 s).
    void setAuthenticationTimeout(std::chrono::milliseconds timeout);

private:
    struct Impl;
    explicit LFPWAuthenticator(std::unique_ptr<Impl> impl);
    void fetchServiceTicket();
    void sendAuthenticationRequest();
    void handleAuthenticationResponse(const platform::PasswellAuthenticationResponse& response);

    std::unique_ptr<Impl> impl_;
};
