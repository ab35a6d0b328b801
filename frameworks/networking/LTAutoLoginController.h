#pragma once

#include "LTAutoLoginData.h"

#include "platform/Error.h"
#include "platform/IdentityMessaging.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LTAutoLoginControllerDelegate;

namespace platform {
template <typename T>
class SharedInstance;
}

// The process's link to the identity-messaging framework: signs this machine
// in with a token from the product's server and reports the progress to one
// delegate, watches the account of the screen-sharing service, tells which
// aliases are signed in and checks customer identifiers on the screen-sharing
// service and the product's mobile service.
class LTAutoLoginController : public std::enable_shared_from_this<LTAutoLoginController> {
public:
    // The product's mobile service.
    static inline const QString TesseraServiceName = QStringLiteral("com.corvana.private.alloy.tessera");
    // Values of `servicename`: 1 the mobile service, anything else screen sharing.
    static constexpr int ServiceTessera = 1;
    static constexpr int ServiceScreenSharing = 0;

    using LogoutCompletion = std::function<void(bool status, const platform::OptionalError& error)>;
    using CacheReloader = std::function<int()>;

    // Created once per process, on first use, over the identity framework of
    // that moment.
    static std::shared_ptr<LTAutoLoginController> sharedController();
    // Tests: the next sharedController() is a new one.
    static void resetSharedControllerForTesting();

    ~LTAutoLoginController();
    LTAutoLoginController(const LTAutoLoginController&) = delete;
    LTAutoLoginController& operator=(const LTAutoLoginController&) = delete;

    // Stored only while no delegate is set; later calls are ignored.
    void setDelegate(std::shared_ptr<LTAutoLoginControllerDelegate> delegate);
    std::shared_ptr<LTAutoLoginControllerDelegate> delegate() const;
    // The data of the last sign-in request.
    std::optional<LTAutoLoginData> loginInfo() const;

    // Asynchronous; the outcome arrives only as autoLoginState: 1, then 2 or 3.
    void loginIXSAccount(const LTAutoLoginData& data);
    // Asynchronous; the outcome is only logged.
    void logoutIXSAccount();
    void logoutIXSAccountAfterSigninFail(LogoutCompletion completion);

    // The aliases, or the login identifier, of one account signed in to the
    // selected service; none when no account is signed in.
    std::optional<QStringList> loginAliasesEmailID(int servicename);
    std::optional<QStringList> loginEmailID(int servicename);
    // Whether the screen-sharing account has this alias (case ignored).
    bool emailIdValidation(const QString& emailID);

    // Checks a customer identifier on both services and blocks until both have
    // answered or the query time-out has passed (the outcomes not reached
    // stay -1). Input keys "NimbraId", "UID", "reloadIXSCache",
    // "enablePhoneNumberBasedSession"; result keys "macNimbraIDValidate",
    // "iosNimbraIDValidate", "validateCorvanaId", "reloadCache".
    QVariantMap validateCorvanaID(const QVariantMap& parameters);

    // The status of the framework utility's identity-cache reload.
    int reloadIXSCacheAtConnect();
    QString uuid() const;

    // The identity framework's report of the screen-sharing service's accounts.
    void serviceActiveAccountsChanged(const QList<platform::IdentityAccount>& activeAccounts);

    static constexpr std::chrono::seconds DefaultQueryTimeout{60};
    void setQueryTimeoutForTesting(std::chrono::milliseconds timeout);
    // Tests: counts the reloads instead of signalling the identity daemon
    // (nullptr restores the utility's reload).
    static void setCacheReloaderForTesting(CacheReloader reloader);

private:
    LTAutoLoginController();
    // The holder of sharedController(): made watching on first use.
    static platform::SharedInstance<LTAutoLoginController>& shared();
    void startWatchingAccounts();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};
