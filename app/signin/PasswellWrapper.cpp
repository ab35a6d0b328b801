#include "app/signin/PasswellWrapper.h"

#include "platform/Bundle.h"
#include "platform/Mutex.h"
#include "platform/Value.h"
#include "platform/http/UrlError.h"

#include <condition_variable>

namespace tessera {

namespace {

const QString RealmKey = QStringLiteral("Realm");
const QString ServiceHostKey = QStringLiteral("ServiceHost");
const QString ServiceTicketPolicyId = QStringLiteral("INT");

platform::Error authenticationInProgressError() {
    return platform::Error(QString(), PasswellWrapper::AuthenticationInProgressErrorCode,
                           QVariantMap{{QStringLiteral("error"), QStringLiteral("authError")}});
}

QString textEntry(const QVariantMap& entry, const QString& key) {
    const QVariant value = entry.value(key);
    return platform::isString(value) ? value.toString() : QStringLiteral("");
}

} // namespace

// The semaphore of a caller off the main thread: signalled by the client's
// answer or by the ticket time-out.
struct PasswellWrapper::Waiter {
    platform::Mutex mutex;
    std::condition_variable_any signalled;
    bool done TESSERA_GUARDED_BY(mutex) = false;
    platform::OptionalError timeout TESSERA_GUARDED_BY(mutex);

    void signal(platform::OptionalError timedOut = std::nullopt) {
        {
            platform::MutexLock lock(mutex);
            if (done)
                return;
            done = true;
            timeout = std::move(timedOut);
        }
        signalled.notify_all();
    }
    platform::OptionalError wait() {
        platform::MutexUniqueLock lock(mutex);
        while (!done)
            signalled.wait(lock);
        return timeout;
    }
};

qint64 PasswellWrapper::deploymentApplicationId() {
    return TESSERA_PASSWELL_APPLICATION_ID;
}

QString PasswellWrapper::deploymentServiceId() {
    return QStringLiteral(TESSERA_PASSWELL_SERVICE_ID);
}

PasswellWrapper::PasswellWrapper() : timeoutQueue_(platform::Queue::global()) {}

std::shared_ptr<PasswellWrapper> PasswellWrapper::initWithEnvironment(
    TSEnvironment environment, qint64 applicationId, const QString& ssoServiceId, bool isStealthModeEnabled,
    std::shared_ptr<platform::PasswellFramework> framework) {
    const QVariantMap settings = settingsForEnvironment(environment);
    if (settings.isEmpty())
        return nullptr;
    std::shared_ptr<PasswellWrapper> wrapper(new PasswellWrapper());
    platform::MutexLock lock(wrapper->mutex_);
    wrapper->realm_ = textEntry(settings, RealmKey);
    wrapper->serviceHost_ = textEntry(settings, ServiceHostKey);
    wrapper->ssoServiceId_ = ssoServiceId;
    wrapper->environment_ = environment;
    wrapper->applicationId_ = applicationId;
    wrapper->framework_ = framework ? std::move(framework) : platform::PasswellFramework::shared();
    wrapper->pwClientInstance_ = platform::PasswellClient::create(isStealthModeEnabled, wrapper->framework_);
    wrapper->pwClientInstance_->setDelegate(std::weak_ptr<platform::PasswellClientDelegate>(wrapper));
    return wrapper;
}

PasswellWrapper::~PasswellWrapper() {
    if (pwClientInstance_)
        pwClientInstance_->setDelegate({});
    timeoutToken_.cancel();
}

QVariantMap PasswellWrapper::settingsForEnvironment(TSEnvironment environment) {
    const auto table = platform::Bundle::main().dictionaryForResource(SettingsTable);
    if (!table)
        return {};
    const QVariant entry =
        table->value(environment == TSEnvironment::Production ? ProductionEntry : UserAcceptanceTestEntry);
    return platform::isDictionary(entry) ? entry.toMap() : QVariantMap();
}

void PasswellWrapper::setTicketTimeoutForTesting(std::chrono::milliseconds timeout, platform::QueuePtr queue) {
    platform::MutexLock lock(mutex_);
    ticketTimeout_ = timeout;
    timeoutQueue_ = std::move(queue);
}

void PasswellWrapper::authenticateUser(const std::optional<QString>& userName, AuthenticationHandler handler) {
    std::shared_ptr<Waiter> waiter;
    {
        platform::MutexUniqueLock lock(mutex_);
        if (isAuthenticationInProgress_ || !pwClientInstance_) {
            lock.unlock();
            if (handler)
                handler(std::nullopt, std::nullopt, authenticationInProgressError());
            return;
        }
        isAuthenticationInProgress_ = true;
        // Made before the client is asked, so that an answer that comes at
        // once still wakes the caller. A caller on the client's own call-back
        // queue (a broadcast's handler) would wait for itself: it is answered
        // there later, as a caller on the main thread is.
        const bool waits = !platform::Queue::main()->isCurrent()
                           && !(framework_ && framework_->callbackQueue()->isCurrent());
        if (waits) {
            waiter = std::make_shared<Waiter>();
            semaphore_ = waiter;
        }
        authenticationCompletedCallback_ = std::move(handler);
        const quint64 attempt = ++attempt_;
        const std::weak_ptr<PasswellWrapper> weakSelf = weak_from_this();
        timeoutToken_ = timeoutQueue_->after(ticketTimeout_, [weakSelf, attempt] {
            if (const auto self = weakSelf.lock())
                self->authenticationTimedOut(attempt);
        });
    }
    startAuthenticationForUser(userName);
    if (!waiter)
        return;

    const platform::OptionalError timedOut = waiter->wait();
    AuthenticationHandler completion;
    std::optional<QString> accountName;
    std::optional<QByteArray> ticket;
    platform::OptionalError error;
    {
        platform::MutexLock lock(mutex_);
        if (semaphore_ == waiter)
            semaphore_.reset();
        completion = std::exchange(authenticationCompletedCallback_, nullptr);
        if (timedOut) {
            error = timedOut;
        } else {
            accountName = accountName_;
            ticket = serviceTicket_;
            error = outError_;
        }
    }
    if (completion)
        completion(accountName, ticket, error);
}

void PasswellWrapper::startAuthenticationForUser(const std::optional<QString>& userName) {
    platform::PasswellAuthenticationRequest request = pwClientInstance_->authenticationRequest();
    {
        platform::MutexLock lock(mutex_);
        request.realm = realm_;
        request.serviceHost = serviceHost_;
        request.serviceName = ssoServiceId_;
    }
    request.userName = userName;
    request.serviceTicketPolicyId = ServiceTicketPolicyId;
    // Set before the answer can come (it comes on the framework's queue).
    platform::MutexLock lock(requestMutex_);
    const quint64 identifier = pwClientInstance_->authenticate(request);
    platform::MutexLock stateLock(mutex_);
    currentRequest_ = identifier;
}

void PasswellWrapper::authenticationTimedOut(quint64 attempt) {
    std::shared_ptr<Waiter> waiter;
    AuthenticationHandler completion;
    const platform::Error timeout = platform::http::UrlError::make(platform::http::UrlError::TimedOut, QString());
    {
        platform::MutexLock lock(mutex_);
        if (attempt != attempt_ || !isAuthenticationInProgress_)
            return;
        isAuthenticationInProgress_ = false;
        // Its answer, should it still come, belongs to nobody.
        currentRequest_ = 0;
        waiter = semaphore_;
        if (!waiter)
            completion = std::exchange(authenticationCompletedCallback_, nullptr);
    }
    if (waiter)
        waiter->signal(timeout);
    else if (completion)
        completion(std::nullopt, std::nullopt, timeout);
}

void PasswellWrapper::authenticationDidEnd(platform::PasswellClient& client,
                                           const platform::PasswellAuthenticationResponse& response) {
    std::shared_ptr<Waiter> waiter;
    AuthenticationHandler completion;
    std::optional<QString> accountName;
    std::optional<QByteArray> ticket;
    {
        platform::MutexLock requestLock(requestMutex_);
        platform::MutexLock lock(mutex_);
        // Only the answer to the request under way counts: one to a request
        // that timed out is no answer to a later one.
        if (response.requestIdentifier == currentRequest_ && currentRequest_ != 0) {
            currentRequest_ = 0;
            isAuthenticationInProgress_ = false;
            timeoutToken_.cancel();
            if (response.error) {
                outError_ = response.error;
            } else {
                serviceTicket_ = response.serviceTicketData();
                accountName_ = response.userName;
                clientContext_ = response.clientContext;
                outError_.reset();
            }
            waiter = semaphore_;
            if (!waiter) {
                completion = std::exchange(authenticationCompletedCallback_, nullptr);
                accountName = accountName_;
                ticket = serviceTicket_;
            }
        }
    }
    if (waiter)
        waiter->signal();
    else if (completion && response.error)
        completion(std::nullopt, std::nullopt, response.error);
    else if (completion)
        completion(accountName, ticket, std::nullopt);
    if (const auto receiver = delegate())
        receiver->passwellClientAuthenticationDidEndWith(client, response);
}

void PasswellWrapper::postLoginWithToken(const QByteArray& token) {
    platform::PasswellPostLoginRequest request = pwClientInstance_->postLoginRequest();
    request.mutualAuthenticationToken = token;
    {
        platform::MutexLock lock(mutex_);
        if (clientContext_.isValid())
            request.clientContext = clientContext_;
    }
    pwClientInstance_->postLogin(request);
}

void PasswellWrapper::connectToNetworkIfNeeded() {
    if (!pwClientInstance_->isNetworkConnected())
        pwClientInstance_->connectToNetwork();
}

void PasswellWrapper::disconnectFromNetworkIfConnected() {
    if (pwClientInstance_->isNetworkConnected())
        pwClientInstance_->disconnectFromNetwork();
}

bool PasswellWrapper::isPasswellInstalled() const {
    return framework_->isInstalled();
}

bool PasswellWrapper::isClientNetworkConnected() const {
    return pwClientInstance_->isNetworkConnected();
}

bool PasswellWrapper::isSSOEnabled() const {
    return pwClientInstance_->isSSOEnabled(ssoServiceId(), realm());
}

std::shared_ptr<PasswellNotificationDelegate> PasswellWrapper::delegate() const {
    platform::MutexLock lock(mutex_);
    return delegate_.lock();
}

void PasswellWrapper::setDelegate(std::weak_ptr<PasswellNotificationDelegate> delegate) {
    platform::MutexLock lock(mutex_);
    delegate_ = std::move(delegate);
}

QString PasswellWrapper::realm() const {
    platform::MutexLock lock(mutex_);
    return realm_;
}

QString PasswellWrapper::serviceHost() const {
    platform::MutexLock lock(mutex_);
    return serviceHost_;
}

QString PasswellWrapper::ssoServiceId() const {
    platform::MutexLock lock(mutex_);
    return ssoServiceId_;
}

qint64 PasswellWrapper::applicationId() const {
    platform::MutexLock lock(mutex_);
    return applicationId_;
}

TSEnvironment PasswellWrapper::environment() const {
    platform::MutexLock lock(mutex_);
    return environment_;
}

bool PasswellWrapper::isAuthenticationInProgress() const {
    platform::MutexLock lock(mutex_);
    return isAuthenticationInProgress_;
}

void PasswellWrapper::postLoginDidEnd(platform::PasswellClient& client, const platform::PasswellPostLoginResponse& response) {
    if (const auto receiver = delegate())
        receiver->passwellClientPostLoginDidEndWith(client, response);
}

void PasswellWrapper::verifyServiceTicketDidEnd(platform::PasswellClient& client,
                                                const platform::PasswellVerificationResponse& response) {
    if (const auto receiver = delegate())
        receiver->passwellClientVerifyServiceTicketDidEndWith(client, response);
    platform::MutexLock lock(mutex_);
    isVerificationInProgress_ = false;
    if (response.error)
        outError_ = response.error;
    else
        personId_ = response.personId;
}

void PasswellWrapper::userDidSignIn(const platform::Notification& notification) {
    if (const auto receiver = delegate())
        receiver->passwellUserDidSignIn(notification);
}

void PasswellWrapper::userDidSignOut(const platform::Notification& notification) {
    if (const auto receiver = delegate())
        receiver->passwellUserDidSignOutNotification(notification);
}

void PasswellWrapper::networkStateDidChange(const platform::Notification& notification) {
    if (const auto receiver = delegate())
        receiver->passwellNetworkStateDidChange(notification);
}

} // namespace tessera
