#pragma once

// Proves the advisor's identity to the local diagnostics agent: a service
// ticket from the single-sign-on client, turned into the content of the
// agent's sign-in request. One sign-in at a time; each replaces the last.
//
// It is used from any thread: what its lock guards is marked so, and read
// and written only under it.

#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/session/PasswellClient.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class TSPXAuthenticator : public platform::PasswellClientDelegate, public std::enable_shared_from_this<TSPXAuthenticator> {
public:
    // The sign-in content, or the single-sign-on framework's error.
    using Completion = std::function<void(const std::optional<QVariantMap>& signIn, const platform::OptionalError& error)>;

    // The name the agent is told and the settings group, by the
    // application's environment number.
    struct EnvironmentChoice {
        QString environment;
        QString settingsKey;
        friend bool operator==(const EnvironmentChoice&, const EnvironmentChoice&) = default;
    };
    static EnvironmentChoice environmentFor(int appEnvironment);
    // The "PasswellSettings" entry of a settings group ("Production" or
    // "UserAcceptanceTest").
    static QVariantMap getPasswellSettingsForenvironment(const QString& settingsKey);

    // The shared framework and distributed centre unless others are given.
    static std::shared_ptr<TSPXAuthenticator> create(std::shared_ptr<platform::PasswellFramework> framework = nullptr,
                                                     std::shared_ptr<platform::DistributedNotificationCenter> center = nullptr);

    void authenticateUserWithSSOAppID(const QString& appID, Completion completion);
    QString environment() const;

    void authenticationDidEnd(platform::PasswellClient& client, const platform::PasswellAuthenticationResponse& response) override;

    // Where the application's environment number comes from (the
    // application delegate's; -1 while there is none). The application hands
    // it in when it starts; without it the number is -1.
    static void setAppEnvironmentSource(std::function<int()> source);
    // Tests: the application's environment number (none: the source's).
    static void setAppEnvironmentForTesting(std::optional<int> environment);

private:
    TSPXAuthenticator() = default;

    std::shared_ptr<platform::PasswellClient> passwellClient_;
    mutable platform::Mutex mutex_;
    Completion completionBlock_ TESSERA_GUARDED_BY(mutex_);
    QString environment_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
