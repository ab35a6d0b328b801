#include "LFPWAuthenticator.h"

#include "NarwhalBundle.h"
#include "NarwhalTypes.h"

#include "platform/Bundle.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/session/DistributedNotificationCenter.h"

#include <cstdio>
#include <mutex>
#include <semaphore>

using platform::Notification;
using platform::OptionalError;

namespace {

void printLine(const QString& text) {
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Texts of the main bundle's default table, the English text being the key.
QString localized(const QString& english) {
    return platform::Bundle::main().localizedString(english);
}

std::optional<QString> stringEntry(const QVariantMap& userInfo, const QString& key) {
    const QVariant value = userInfo.value(key);
    return platform::isString(value) ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

struct LFPWAuthenticator::Impl {
    Impl(const QVariantMap& settings, platform::PasswellEnvironment environment, qint64 applicationId,
         const QString& ssoServiceId)
        : realm(stringEntry(settings, QStringLiteral("Realm")).value_or(QString())),
          serviceHost(stringEntry(settings, QStringLiteral("ServiceHost")).value_or(QString())),
          ssoServiceId(ssoServiceId), applicationId(applicationId), environment(environment) {}

    // From the settings at creation.
    const QString realm;
    const QString serviceHost;

    mutable platform::Mutex mutex;
    std::optional<QString> currentUser TESSERA_GUARDED_BY(mutex);
    std::optional<QString> serviceTicketStr TESSERA_GUARDED_BY(mutex);
    bool userIsSignedIn TESSERA_GUARDED_BY(mutex) = false;
    bool userIsConnectedToCorvanaNetwork TESSERA_GUARDED_BY(mutex) = false;
    std::shared_ptr<std::counting_semaphore<>> semaphore TESSERA_GUARDED_BY(mutex);
    std::optional<QString> accountName TESSERA_GUARDED_BY(mutex);
    std::optional<QByteArray> serviceTicket TESSERA_GUARDED_BY(mutex);
    OptionalError outError TESSERA_GUARDED_BY(mutex);
    bool isAuthenticationInProgress TESSERA_GUARDED_BY(mutex) = false;
    std::vector<CompletionHandler> handlers TESSERA_GUARDED_BY(mutex);
    QString ssoServiceId TESSERA_GUARDED_BY(mutex);
    qint64 applicationId TESSERA_GUARDED_BY(mutex);
    platform::PasswellEnvironment environment TESSERA_GUARDED_BY(mutex);
    std::chrono::milliseconds timeout TESSERA_GUARDED_BY(mutex) = std::chrono::seconds(60);

    std::shared_ptr<platform::DistributedNotificationCenter> center;
    std::vector<platform::ObserverToken> observers;
};

LFPWAuthenticator::LFPWAuthenticator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LFPWAuthenticator::~LFPWAuthenticator() {
    for (const platform::ObserverToken& token : impl_->observers)
        impl_->center->removeObserver(token);
}

QVariantMap LFPWAuthenticator::loadSettings(platform::PasswellEnvironment environment) {
    const QVariantMap settings = narwhal::FrameworkBundle::dictionaryResource(QStringLiteral("PasswellSettings"));
    const QVariant entry =
        settings.value(environment == 1 ? QStringLiteral("UserAcceptanceTest") : QStringLiteral("Production"));
    return platform::isDictionary(entry) ? entry.toMap() : QVariantMap();
}

std::shared_ptr<LFPWAuthenticator> LFPWAuthenticator::initWithEnvironment(platform::PasswellEnvironment environment,
                                                                          qint64 applicationId,
                                                                          const QString& ssoServiceId) {
    const QVariantMap settings = loadSettings(environment);
    if (settings.isEmpty())
        return nullptr;
    std::shared_ptr<LFPWAuthenticator> authenticator(
        new LFPWAuthenticator(std::make_unique<Impl>(settings, environment, applicationId, ssoServiceId)));
    Impl& impl = *authenticator->impl_;

    impl.center = platform::DistributedNotificationCenter::shared();
    using Handler = void (LFPWAuthenticator::*)(const Notification&);
    const std::pair<QString, Handler> broadcasts[] = {
        {platform::PasswellUserDidSignInNotification, &LFPWAuthenticator::passwellUserDidSignIn},
        {platform::PasswellUserDidSignOutNotification, &LFPWAuthenticator::passwellUserDidSignOutNotification},
        {platform::PasswellNetworkStateDidChangeNotification, &LFPWAuthenticator::passwellNetworkStateDidChange},
    };
    const std::weak_ptr<LFPWAuthenticator> weak = authenticator;
    for (const auto& [name, handler] : broadcasts) {
        impl.observers.push_back(impl.center->addObserver(
            name, QString(),
            [weak, handler = handler](const Notification& notification) {
                if (const auto self = weak.lock())
                    ((*self).*handler)(notification);
            },
            platform::Queue::main()));
    }
    return authenticator;
}

// --- authentication ------------------------------------------------------------------

void LFPWAuthenticator::authenticateUser(const std::optional<QString>&, CompletionHandler completionHandler) {
    const bool onMainThread = platform::Queue::main()->isCurrent();
    std::shared_ptr<std::counting_semaphore<>> answer;
    std::chrono::milliseconds timeout;
    {
        platform::MutexLock lock(impl_->mutex);
        timeout = impl_->timeout;
        impl_->handlers.push_back(std::move(completionHandler));
        if (impl_->isAuthenticationInProgress)
            return;
        impl_->isAuthenticationInProgress = true;
        // Made before the request goes out, so that its answer finds it.
        if (!onMainThread)
            answer = impl_->semaphore = std::make_shared<std::counting_semaphore<>>(0);
    }
    printLine(QStringLiteral("Passwell Verification Started"));
    sendAuthenticationRequest();
    if (onMainThread)
        return;

    const bool answered = answer->try_acquire_for(timeout);
    if (!answered)
        printLine(QStringLiteral("Authentication Semaphore Timeout"));
    std::vector<CompletionHandler> handlers;
    std::optional<QString> accountName;
    std::optional<QByteArray> serviceTicket;
    OptionalError error;
    {
        platform::MutexLock lock(impl_->mutex);
        impl_->semaphore.reset();
        // An answer that never came must not hold up every later request.
        if (!answered)
            impl_->isAuthenticationInProgress = false;
        handlers = std::exchange(impl_->handlers, {});
        accountName = impl_->accountName;
        serviceTicket = impl_->serviceTicket;
        error = impl_->outError;
    }
    if (!answered && !serviceTicket && !error)
        error = platform::Error(ErrorDomain, TimedOut, QStringLiteral("The single sign-on did not answer in time"));
    for (const CompletionHandler& handler : handlers)
        handler(accountName, serviceTicket, error);
}

void LFPWAuthenticator::sendAuthenticationRequest() {
    createAuthenticationContext().authenticate(
        platform::PasswellAuthenticationRequest(),
        [self = shared_from_this()](const platform::PasswellAuthenticationResponse& response) {
            self->handleAuthenticationResponse(response);
        });
}

void LFPWAuthenticator::fetchServiceTicket() {
    sendAuthenticationRequest();
}

void LFPWAuthenticator::handleAuthenticationResponse(const platform::PasswellAuthenticationResponse& response) {
    printLine(QStringLiteral("Passwell Authentication Completed"));
    std::vector<CompletionHandler> handlers;
    std::optional<QString> accountName;
    std::optional<QByteArray> serviceTicket;
    OptionalError error;
    {
        platform::MutexLock lock(impl_->mutex);
        impl_->currentUser = response.userName;
        impl_->isAuthenticationInProgress = false;
        if (response.error || !response.serviceTicket) {
            impl_->outError = response.error ? *response.error
                                             : platform::Error(ErrorDomain, NoTicket,
                                                               QStringLiteral("The single sign-on answered without a ticket"));
            if (impl_->semaphore) {
                impl_->semaphore->release();
                return;
            }
            // The handlers stay: the next answer goes to them again.
            handlers = impl_->handlers;
            error = impl_->outError;
        } else {
            impl_->outError.reset();
            impl_->serviceTicketStr = response.serviceTicket;
            impl_->accountName = response.userName;
            impl_->serviceTicket = response.serviceTicket->toUtf8();
            if (impl_->semaphore) {
                impl_->semaphore->release();
                return;
            }
            handlers = std::exchange(impl_->handlers, {});
            accountName = impl_->accountName;
            serviceTicket = impl_->serviceTicket;
        }
    }
    for (const CompletionHandler& handler : handlers)
        handler(accountName, serviceTicket, error);
}

platform::PasswellAuthenticationContext LFPWAuthenticator::createAuthenticationContext() const {
    platform::PasswellAuthenticationContext context;
    platform::MutexLock lock(impl_->mutex);
    context.setAppID(impl_->applicationId);
    context.setEnvironment(impl_->environment);
    return context;
}

platform::PasswellNetworkingContext LFPWAuthenticator::createNetworkStatusContext() const {
    return platform::PasswellNetworkingContext();
}

// --- broadcasts ---------------------------------------------------------------------------

void LFPWAuthenticator::passwellUserDidSignIn(const Notification& notification) {
    const QString user = stringEntry(notification.userInfo, platform::PasswellUserNameKey).value_or(localized(QStringLiteral("User")));
    const QString realm =
        stringEntry(notification.userInfo, platform::PasswellRealmKey).value_or(localized(QStringLiteral("unknown Realm")));
    if (realm != this->realm())
        return;
    printLine(QStringLiteral("Message: ") + localized(QStringLiteral("Sign In")) + QStringLiteral(". InfoText: ") + user +
              localized(QStringLiteral(" has signed in to ")) + realm);
}

void LFPWAuthenticator::passwellUserDidSignOutNotification(const Notification& notification) {
    const QString user = stringEntry(notification.userInfo, platform::PasswellUserNameKey).value_or(QString());
    const QString realm = stringEntry(notification.userInfo, platform::PasswellRealmKey).value_or(QStringLiteral("Unknown Realm"));
    if (realm != this->realm())
        return;
    printLine(QStringLiteral("Message: ") + localized(QStringLiteral("Sign Out")) + QStringLiteral(". InfoText: ") + user +
              localized(QStringLiteral(" has sign out from ")) + realm);
    createNetworkStatusContext().fetchStatus(
        [weak = weak_from_this(), user](const std::optional<platform::PasswellNetworkStatus>& status,
                                        const OptionalError& error) {
            platform::Queue::main()->async([weak, user, status, error] {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (status && status->isConnected) {
                    {
                        platform::MutexLock lock(self->impl_->mutex);
                        self->impl_->userIsConnectedToCorvanaNetwork = true;
                    }
                    platform::NotificationCenter::defaultCenter().post(
                        PWUserDidSignOut, nullptr,
                        {{QStringLiteral("userName"), user}, {QStringLiteral("connectedToVPN"), true}});
                } else if (error) {
                    printLine(quotedText(QStringLiteral("Error while user trying to Sign out: ") + error->localizedDescription()));
                }
            });
        });
}

void LFPWAuthenticator::passwellNetworkStateDidChange(const Notification& notification) {
    printLine(QStringLiteral("Message: ") + localized(QStringLiteral("Network State Changed")) +
              QStringLiteral(". InfoText: ") + localized(QStringLiteral("Network state has been changed")));
    const QVariant stateValue = notification.userInfo.value(platform::PasswellNetworkStateKey);
    const std::optional<bool> state =
        platform::isBool(stateValue) ? std::optional<bool>(stateValue.toBool()) : std::nullopt;
    const std::optional<QString> status = stringEntry(notification.userInfo, platform::PasswellNetworkStatusKey);
    const std::optional<QString> type = stringEntry(notification.userInfo, platform::PasswellNetworkTypeKey);
    const QVariantMap shown{
        {platform::PasswellNetworkTypeKey, type.value_or(QString())},
        {platform::PasswellNetworkStatusKey, status.value_or(QString())},
        {platform::PasswellNetworkStateKey, state ? QVariant(*state) : QVariant(QString())},
    };
    printLine(QStringLiteral("Network State Changed, userInfo: ") + platform::description(QVariant(shown)));

    auto& center = platform::NotificationCenter::defaultCenter();
    if (status == QLatin1String("Connecting") || status == QLatin1String("Disconnecting")) {
        center.post(PWPendingStatus);
        return;
    }
    if (status) {
        bool fetch = false;
        {
            platform::MutexLock lock(impl_->mutex);
            fetch = !impl_->serviceTicket;
            impl_->userIsSignedIn = !fetch;
            impl_->userIsConnectedToCorvanaNetwork = true;
        }
        if (fetch)
            fetchServiceTicket();
        center.post(PWUserDidConnectToCorvanaNetwork);
        return;
    }
    {
        platform::MutexLock lock(impl_->mutex);
        impl_->userIsConnectedToCorvanaNetwork = false;
    }
    center.post(PWUserDidDisconnectFromCorvanaNetwork);
}

// --- properties ---------------------------------------------------------------------------

QString LFPWAuthenticator::ssoServiceId() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->ssoServiceId;
}
void LFPWAuthenticator::setSsoServiceId(const QString& value) {
    platform::MutexLock lock(impl_->mutex);
    impl_->ssoServiceId = value;
}
qint64 LFPWAuthenticator::applicationId() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->applicationId;
}
void LFPWAuthenticator::setApplicationId(qint64 value) {
    platform::MutexLock lock(impl_->mutex);
    impl_->applicationId = value;
}
platform::PasswellEnvironment LFPWAuthenticator::environment() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->environment;
}
void LFPWAuthenticator::setEnvironment(platform::PasswellEnvironment value) {
    platform::MutexLock lock(impl_->mutex);
    impl_->environment = value;
}
QString LFPWAuthenticator::realm() const {
    return impl_->realm;
}
QString LFPWAuthenticator::serviceHost() const {
    return impl_->serviceHost;
}
std::optional<QString> LFPWAuthenticator::currentUser() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->currentUser;
}
bool LFPWAuthenticator::userIsSignedIn() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->userIsSignedIn;
}
bool LFPWAuthenticator::userIsConnectedToCorvanaNetwork() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->userIsConnectedToCorvanaNetwork;
}
bool LFPWAuthenticator::isAuthenticationInProgress() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->isAuthenticationInProgress;
}
void LFPWAuthenticator::setAuthenticationTimeout(std::chrono::milliseconds timeout) {
    platform::MutexLock lock(impl_->mutex);
    impl_->timeout = timeout;
}
