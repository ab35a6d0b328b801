#include "app/NativeBridge/http/PasswellAuthenticator.h"

#include "app/NativeBridge/base/NativeBridgeLogger.h"
#include "platform/Bundle.h"
#include "platform/Mutex.h"
#include "platform/Value.h"
#include "platform/session/DistributedNotificationCenter.h"
#include "platform/session/PasswellClient.h"

#include <condition_variable>
#include <limits>
#include <mutex>

namespace tessera {

namespace {

struct SignOnEnvironment {
    const char* realm;
    const char* serviceHost;
};

// The sign-on environments: 1 is acceptance, every other code production.
constexpr SignOnEnvironment AcceptanceEnvironment{"CORVANA-UAT.COM", "passwell-uat.corvana.example"};
constexpr SignOnEnvironment ProductionEnvironment{"CORVANA.COM", "passwell.corvana.example"};

const QString NoTicketDomain = QStringLiteral("com.corvana.PasswellAuthenticator");

QString localized(const QString& text) {
    return platform::Bundle::main().localizedString(text);
}

QString textOr(const QVariantMap& userInfo, const QString& key, const QString& fallback) {
    const QVariant value = userInfo.value(key);
    return platform::isString(value) ? value.toString() : fallback;
}

void logDebug(const QString& message, const QString& function) {
    NB_LOG(NativeBridgeLogLevel::debug, message, function);
}

// A one-shot wake-up for a caller that waits for the framework's answer.
struct Semaphore {
    platform::Mutex mutex;
    std::condition_variable_any condition;
    bool signaled TESSERA_GUARDED_BY(mutex) = false;
    bool timedOut TESSERA_GUARDED_BY(mutex) = false;

    void signal(bool byTimeout) {
        platform::MutexLock lock(mutex);
        if (signaled)
            return;
        signaled = true;
        timedOut = byTimeout;
        condition.notify_all();
    }
    // True when the time-out woke it.
    bool wait() {
        platform::MutexUniqueLock lock(mutex);
        while (!signaled)
            condition.wait(lock);
        return timedOut;
    }
};

} // namespace

struct PasswellAuthenticator::Impl {
    // Set by the constructor and create(); only read after.
    Environment services;
    int environment = 0;
    qint64 applicationId = 0;
    QString ssoServiceId;
    QString realm;
    QString serviceHost;
    std::vector<platform::ObserverToken> observers;

    mutable platform::Mutex mutex;
    std::optional<QString> currentUser TESSERA_GUARDED_BY(mutex);
    std::optional<QString> serviceTicketStr TESSERA_GUARDED_BY(mutex);
    std::optional<QString> accountName TESSERA_GUARDED_BY(mutex);
    std::optional<QByteArray> serviceTicket TESSERA_GUARDED_BY(mutex);
    platform::OptionalError outError TESSERA_GUARDED_BY(mutex);
    bool isAuthenticationInProgress TESSERA_GUARDED_BY(mutex) = false;
    std::shared_ptr<Semaphore> semaphore TESSERA_GUARDED_BY(mutex);
    Completion authenticationCompletedCallback TESSERA_GUARDED_BY(mutex);
};

std::shared_ptr<PasswellAuthenticator> PasswellAuthenticator::create(int environment, qint64 applicationId, const QString& ssoServiceId,
                                                                     Environment services) {
    std::shared_ptr<PasswellAuthenticator> authenticator(
        new PasswellAuthenticator(environment, applicationId, ssoServiceId, std::move(services)));
    const std::weak_ptr<PasswellAuthenticator> weak = authenticator;
    const auto observe = [&](const QString& name, void (PasswellAuthenticator::*handler)(const platform::Notification&)) {
        authenticator->d_->observers.push_back(authenticator->d_->services.distributedCenter->addObserver(
            name, QString(), [weak, handler](const platform::Notification& notification) {
                if (const auto self = weak.lock())
                    ((*self).*handler)(notification);
            }));
    };
    observe(platform::PasswellUserDidSignInNotification, &PasswellAuthenticator::passwellUserDidSignIn);
    observe(platform::PasswellUserDidSignOutNotification, &PasswellAuthenticator::passwellUserDidSignOutNotification);
    observe(platform::PasswellNetworkStateDidChangeNotification, &PasswellAuthenticator::passwellNetworkStateDidChange);
    return authenticator;
}

std::shared_ptr<PasswellAuthenticator> PasswellAuthenticator::create(int environment, qint64 applicationId, const QString& ssoServiceId) {
    return create(environment, applicationId, ssoServiceId, Environment());
}

PasswellAuthenticator::PasswellAuthenticator(int environment, qint64 applicationId, const QString& ssoServiceId, Environment services)
    : d_(std::make_unique<Impl>()) {
    if (!services.framework)
        services.framework = platform::PasswellFramework::shared();
    if (!services.distributedCenter)
        services.distributedCenter = platform::DistributedNotificationCenter::shared();
    if (!services.notificationCenter)
        services.notificationCenter = &platform::NotificationCenter::defaultCenter();
    if (!services.mainQueue)
        services.mainQueue = platform::Queue::main();
    if (!services.timerQueue)
        services.timerQueue = platform::Queue::global();
    d_->services = std::move(services);
    d_->environment = environment;
    d_->applicationId = applicationId;
    d_->ssoServiceId = ssoServiceId;
    const SignOnEnvironment& row = environment == 1 ? AcceptanceEnvironment : ProductionEnvironment;
    d_->realm = QLatin1String(row.realm);
    d_->serviceHost = QLatin1String(row.serviceHost);
}

PasswellAuthenticator::~PasswellAuthenticator() {
    for (const platform::ObserverToken token : d_->observers)
        d_->services.distributedCenter->removeObserver(token);
}

std::optional<QString> PasswellAuthenticator::currentUser() const {
    platform::MutexLock lock(d_->mutex);
    return d_->currentUser;
}

std::optional<QString> PasswellAuthenticator::accountName() const {
    platform::MutexLock lock(d_->mutex);
    return d_->accountName;
}

std::optional<QByteArray> PasswellAuthenticator::serviceTicket() const {
    platform::MutexLock lock(d_->mutex);
    return d_->serviceTicket;
}

bool PasswellAuthenticator::isAuthenticationInProgress() const {
    platform::MutexLock lock(d_->mutex);
    return d_->isAuthenticationInProgress;
}

QString PasswellAuthenticator::realm() const {
    return d_->realm;
}

QString PasswellAuthenticator::serviceHost() const {
    return d_->serviceHost;
}

void PasswellAuthenticator::authenticateUser(const std::optional<QString>& /*userName*/, Completion completion) {
    const QString function = QStringLiteral("authenticateUser(_:completionHandler:)");
    std::shared_ptr<Semaphore> semaphore;
    {
        platform::MutexLock lock(d_->mutex);
        d_->authenticationCompletedCallback = std::move(completion);
        if (d_->isAuthenticationInProgress)
            return;  // the authentication under way answers the new completion
        d_->isAuthenticationInProgress = true;
        if (!d_->services.mainQueue->isCurrent()) {
            semaphore = std::make_shared<Semaphore>();
            d_->semaphore = semaphore;  // before the start, so that an early answer still wakes this caller
        }
    }
    logDebug(QStringLiteral("Passwell Verification Started"), function);
    if (!semaphore) {
        startAuthentication();
        return;
    }

    const platform::Cancellable timeout = d_->services.timerQueue->after(d_->services.waitTimeout, [semaphore] { semaphore->signal(true); });
    startAuthentication();
    const bool timedOut = semaphore->wait();
    if (timedOut) {
        logDebug(QStringLiteral("Authentication Semaphore Timeout.."), function);
    }
    timeout.cancel();

    Completion callback;
    std::optional<QString> accountName;
    std::optional<QString> ticket;
    platform::OptionalError error;
    {
        platform::MutexLock lock(d_->mutex);
        if (d_->semaphore == semaphore) {
            d_->semaphore.reset();
            // An answer that never came must not block every later request.
            if (timedOut)
                d_->isAuthenticationInProgress = false;
        }
        callback = std::exchange(d_->authenticationCompletedCallback, nullptr);
        accountName = d_->accountName;
        ticket = d_->serviceTicketStr;
        error = d_->outError;
    }
    if (callback)
        callback(accountName, ticket, error);
}

platform::PasswellAuthenticationRequest PasswellAuthenticator::createAuthenticationRequest() const {
    platform::PasswellAuthenticationRequest request;
    request.canUseFallbackAuth = true;
    request.fallbackAuthClientParameters = {{platform::PasswellClientMessageAppIDKey, QVariant::fromValue<qint64>(d_->applicationId)}};
    return request;
}

void PasswellAuthenticator::startAuthentication() {
    platform::PasswellAuthenticationContext context(d_->services.framework);
    context.setAppID(d_->applicationId);
    context.setEnvironment(d_->environment);
    const std::weak_ptr<PasswellAuthenticator> weak = weak_from_this();
    context.authenticate(createAuthenticationRequest(), [weak](const platform::PasswellAuthenticationResponse& response) {
        if (const auto self = weak.lock())
            self->authenticationDidEndWithResponse(response);
    });
}

void PasswellAuthenticator::authenticationDidEndWithResponse(const platform::PasswellAuthenticationResponse& response) {
    logDebug(QStringLiteral("Passwell Authentication Completed"), QStringLiteral("authenticationDidEndWithResponse(_:)"));
    platform::OptionalError error = response.error;
    if (!error && !response.serviceTicket) {
        error = platform::Error(NoTicketDomain, 1, QStringLiteral("The single sign-on answered without a service ticket."));
    }
    Completion callback;
    std::optional<QString> accountName;
    std::optional<QString> ticket;
    std::shared_ptr<Semaphore> semaphore;
    {
        platform::MutexLock lock(d_->mutex);
        d_->currentUser = response.userName;
        d_->outError.reset();
        d_->isAuthenticationInProgress = false;
        if (error) {
            d_->outError = error;
        } else {
            d_->serviceTicketStr = response.serviceTicket;
            d_->accountName = response.userName;
            d_->serviceTicket = response.serviceTicketData();
        }
        semaphore = d_->semaphore;
        if (!semaphore) {
            // After an error the completion stays, for a later answer.
            callback = error ? d_->authenticationCompletedCallback : std::exchange(d_->authenticationCompletedCallback, nullptr);
            accountName = d_->accountName;
            ticket = d_->serviceTicketStr;
        }
    }
    if (semaphore) {
        semaphore->signal(false);
        return;
    }
    if (!callback)
        return;
    if (error)
        callback(std::nullopt, std::nullopt, error);
    else
        callback(accountName, ticket, std::nullopt);
}

void PasswellAuthenticator::onMainQueue(std::function<void()> work) {
    if (d_->services.mainQueue->isCurrent()) {
        work();
        return;
    }
    const std::weak_ptr<PasswellAuthenticator> weak = weak_from_this();
    d_->services.mainQueue->async([weak, work = std::move(work)] {
        if (const auto self = weak.lock())
            work();
    });
}

bool PasswellAuthenticator::passesFilter(const QVariantMap& userInfo, const QString& realm) const {
    const QVariant name = userInfo.value(platform::PasswellUserNameKey);
    const qint64 number = platform::isNumber(name) ? platform::integerValue(name) : std::numeric_limits<qint64>::min();
    return number == d_->environment || realm == d_->realm;
}

void PasswellAuthenticator::post(const QString& name, const QVariantMap& userInfo) {
    d_->services.notificationCenter->post(name, nullptr, userInfo);
}

void PasswellAuthenticator::passwellUserDidSignIn(const platform::Notification& notification) {
    onMainQueue([this, userInfo = notification.userInfo] {
        const QString name = textOr(userInfo, platform::PasswellUserNameKey, localized(QStringLiteral("User")));
        const QString realm = textOr(userInfo, platform::PasswellRealmKey, localized(QStringLiteral("unknown Realm")));
        if (!passesFilter(userInfo, realm))
            return;
        post(PasswellNotification::userDidSignIn);
        logDebug(QStringLiteral("Message: ") + localized(QStringLiteral("Sign In")) + QStringLiteral(". InfoText: ") + name +
                     localized(QStringLiteral(" has signed in to ")) + realm,
                 QStringLiteral("passwellUserDidSign(in:)"));
    });
}

void PasswellAuthenticator::passwellUserDidSignOutNotification(const platform::Notification& notification) {
    onMainQueue([this, userInfo = notification.userInfo] {
        const QString function = QStringLiteral("passwellUserDidSignOutNotification(_:)");
        const QString name = textOr(userInfo, platform::PasswellUserNameKey, QString());
        const QString realm = textOr(userInfo, platform::PasswellRealmKey, QStringLiteral("Unknown Realm"));
        if (!passesFilter(userInfo, realm))
            return;
        logDebug(QStringLiteral("Message: ") + localized(QStringLiteral("Sign Out")) + QStringLiteral(". InfoText: ") + name +
                     localized(QStringLiteral(" has sign out from ")) + realm,
                 function);
        const std::weak_ptr<PasswellAuthenticator> weak = weak_from_this();
        platform::PasswellNetworkingContext(d_->services.framework)
            .fetchStatus([weak, userInfo, function](const std::optional<platform::PasswellNetworkStatus>& status,
                                                    const platform::OptionalError& error) {
                const auto self = weak.lock();
                if (!self)
                    return;
                self->onMainQueue([self, userInfo, status, error, function] {
                    if (status && status->isConnected) {
                        QVariantMap info = userInfo;
                        if (!info.isEmpty())
                            info.insert(PasswellNotification::connectedToVPNKey, true);
                        self->post(PasswellNotification::userDidSignOut, info);
                    } else if (error) {
                        logDebug(QStringLiteral("Error while user trying to Signout: ") + error->localizedDescription(), function);
                    }
                });
            });
    });
}

void PasswellAuthenticator::passwellNetworkStateDidChange(const platform::Notification& notification) {
    onMainQueue([this, userInfo = notification.userInfo] {
        const QString function = QStringLiteral("passwellNetworkStateDidChange(_:)");
        logDebug(QStringLiteral("Network State Changed"), function);
        const QVariant stateValue = userInfo.value(platform::PasswellNetworkStateKey);
        const bool state = platform::isBool(stateValue) && stateValue.toBool();
        const QString status = textOr(userInfo, platform::PasswellNetworkStatusKey, QString());
        const QString type = textOr(userInfo, platform::PasswellNetworkTypeKey, QString());
        logDebug(QStringLiteral("Network State Changed, userInfo: ") +
                     platform::description(QVariantMap{{QStringLiteral("networkType"), type},
                                                       {QStringLiteral("networkStatus"), status},
                                                       {QStringLiteral("networkState"), state}}),
                 function);
        if (status == QLatin1String("Connected")) {
            if (!serviceTicket())
                startAuthentication();
            post(PasswellNotification::userDidConnectedToCorvanaNetwork);
        } else if (state || !status.isEmpty()) {
            if (type == QLatin1String("Offline") || status == QLatin1String("Disconnecting"))
                post(PasswellNotification::userDidDisconnectedFromCorvanaNetwork);
            else if (status == QLatin1String("Connecting"))
                post(PasswellNotification::didConnectingToCorvanaNetwork);
        } else {
            post(PasswellNotification::userNotConnectedToCorvanaNetwork);
        }
    });
}

} // namespace tessera
