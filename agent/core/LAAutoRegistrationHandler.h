#pragma once

// Signs the Mac's identity-service account in for the advisor, on the
// application's request, through the networking framework's auto-login
// controller; retries a failed sign-in after two minutes (at most once after
// the agent's start, twice after a host has connected) and pushes every state
// to the application.

#include "LTAutoLoginControllerDelegate.h"
#include "LTAutoLoginData.h"

#include "platform/Mutex.h"
#include "platform/Queue.h"

#include <QVariantMap>

#include <chrono>
#include <memory>
#include <mutex>

class LTAutoLoginController;

namespace agent {

class LAAutoRegistrationHandler : public LTAutoLoginControllerDelegate,
                                  public std::enable_shared_from_this<LAAutoRegistrationHandler> {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.corvana.Halyard.TesseraAgent.AutoRegistration");
    static constexpr int MaxRetryCount = 2;
    static constexpr std::chrono::seconds RetryDelay{120};

    static std::shared_ptr<LAAutoRegistrationHandler> currentSession();
    static void resetForTesting();

    // A request of the application ({"autoRegistration": {...}}) and its reply.
    QVariantMap startWithBlock(const QVariantMap& request);
    void startAutoLogin();
    void resetAutoRegistrationRetryCounter();
    void autoLoginState(int state) override;

    int autoRegistrationState() const;
    int loginAttemptCount() const;
    bool retryPending() const;
    LTAutoLoginData loginData() const;

    LAAutoRegistrationHandler();
    ~LAAutoRegistrationHandler() override;

private:
    QVariantMap startRegistration(const QVariantMap& parameters);
    std::optional<QVariantMap> handleState(const QVariantMap& parameters);
    std::optional<QVariantMap> validateInputParam(const QVariantMap& parameters);
    bool emailIdValidation(const QString& email);
    void cancelRetry();
    void push(const QVariantMap& state);

    std::weak_ptr<LTAutoLoginController> autoLoginController_;
    mutable platform::Mutex mutex_;
    LTAutoLoginData loginData_ TESSERA_GUARDED_BY(mutex_);
    int autoRegistrationState_ TESSERA_GUARDED_BY(mutex_) = -1;
    int loginAttemptCount_ TESSERA_GUARDED_BY(mutex_) = 1;
    platform::Cancellable timerRetryRegitration_ TESSERA_GUARDED_BY(mutex_);
    bool retryPending_ TESSERA_GUARDED_BY(mutex_) = false;
};

} // namespace agent
