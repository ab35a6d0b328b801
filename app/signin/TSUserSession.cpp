#include "app/signin/TSUserSession.h"

#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/SingleSignOn.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/DataBase64Text.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSUserSessionImpl.h"
#include "platform/AlertPresenter.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

#include "LTProcessMonitor.h"

#include <mutex>

namespace tessera {

namespace {

using platform::Error;
using platform::OptionalError;

platform::Mutex sharedMutex;
std::shared_ptr<TSUserSession> sharedSession TESSERA_GUARDED_BY(sharedMutex);

// The sign-in-in-progress flag of the process.
platform::Mutex signInMutex;
bool signInInProgress TESSERA_GUARDED_BY(signInMutex) = false;

void endSignIn() {
    platform::MutexLock lock(signInMutex);
    signInInProgress = false;
}

platform::Mutex queuesMutex;
TSUserSession::Queues queueOverrides TESSERA_GUARDED_BY(queuesMutex);

// The message of the quit alert when another person's ticket arrives.
QString userMismatchMessage() {
    const auto mode = SignInNeighbours::current().mode;
    if (mode->isStandalone())
        return localizedText(QStringLiteral("LOC_TSInvalidUserLoggedInMessage"));
    // Every locale's text names the host: unformatted, it would show its placeholder.
    return localizedFormat(QStringLiteral("LOC_TSInvalidUserLoggedInMessageFromQUILLET"), mode->hostApp());
}

const QString PasswellErrorKey = QStringLiteral("passwellError");
constexpr qint64 UserMismatchErrorCode = 105;

void goOffline() {
    SignInNeighbours::current().mode->setApplicationState(ApplicationMode::Offline);
}

} // namespace

std::shared_ptr<TSUserSession> TSUserSession::makeSession() {
    auto session = std::make_shared<TSUserSession>();
    session->registerForNewAuthToken();
    return session;
}

std::shared_ptr<TSUserSession> TSUserSession::currentSession() {
    platform::MutexLock lock(sharedMutex);
    if (!sharedSession) {
        sharedSession = makeSession();
        // Every application line carries the advisor's id once there is one.
        setTesseraIdProvider([] { return TSUserSession::currentSession()->info().value(signin_detail::TesseraIdKey); });
    }
    return sharedSession;
}

void TSUserSession::resetCurrentSessionForTesting() {
    {
        platform::MutexLock lock(sharedMutex);
        sharedSession = makeSession();
    }
    platform::MutexLock lock(signInMutex);
    signInInProgress = false;
}

void TSUserSession::setQueuesForTesting(Queues queues) {
    platform::MutexLock lock(queuesMutex);
    queueOverrides = std::move(queues);
}

platform::QueuePtr TSUserSession::mainQueue() {
    platform::MutexLock lock(queuesMutex);
    return queueOverrides.main ? queueOverrides.main : platform::Queue::main();
}

platform::QueuePtr TSUserSession::backgroundQueue() {
    platform::MutexLock lock(queuesMutex);
    return queueOverrides.background ? queueOverrides.background : platform::Queue::global();
}

void TSUserSession::registerForNewAuthToken() {
    const std::weak_ptr<TSUserSession> weak = weak_from_this();
    d_->newAuthTokenObserver = platform::NotificationCenter::defaultCenter().addObserver(
        NewAuthTokenNotification, nullptr, [weak](const platform::Notification& notification) {
            if (const auto self = weak.lock())
                self->receiveNewAuthTokenNotification(notification);
        });
}

TSUserSession::TSUserSession() : d_(std::make_unique<Impl>()) {}

TSUserSession::~TSUserSession() {
    if (d_->newAuthTokenObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(d_->newAuthTokenObserver);
}

// --- state -----------------------------------------------------------------------------------

QVariantMap TSUserSession::info() const {
    platform::MutexLock lock(d_->mutex);
    return d_->info.value_or(QVariantMap());
}

bool TSUserSession::hasInfo() const {
    platform::MutexLock lock(d_->mutex);
    return d_->info.has_value();
}

void TSUserSession::setInfo(const QVariantMap& info) {
    // Readers on other threads get copies; detach ours from the caller's.
    const QVariantMap copy = platform::deepCopy(info).toMap();
    platform::MutexLock lock(d_->mutex);
    d_->info = copy;
}

void TSUserSession::setInfoValue(const QString& key, const QVariant& value) {
    const QVariant copy = platform::deepCopy(value);
    {
        platform::MutexLock lock(d_->mutex);
        QVariantMap& info = d_->info.emplace(d_->info.value_or(QVariantMap()));
        if (copy.isValid())
            info.insert(key, copy);
        else
            info.remove(key);
    }
    d_->infoObservers.notify(key, copy);
}

void TSUserSession::changeInfoValue(const QString& key,
                                    const std::function<std::optional<QVariant>(const QVariant&)>& change) {
    std::optional<QVariant> changed;
    {
        platform::MutexLock lock(d_->mutex);
        changed = change(d_->info ? d_->info->value(key) : QVariant());
        if (!changed)
            return;
        QVariantMap& info = d_->info.emplace(d_->info.value_or(QVariantMap()));
        if (changed->isValid())
            info.insert(key, platform::deepCopy(*changed));
        else
            info.remove(key);
    }
    d_->infoObservers.notify(key, *changed);
}

platform::ObserverToken TSUserSession::addInfoObserver(const QString& key, std::function<void(const QVariant& value)> observer) {
    return d_->infoObservers.add([key, observer = std::move(observer)](const QString& changed, const QVariant& value) {
        if (changed == key)
            observer(value);
    });
}

void TSUserSession::removeInfoObserver(platform::ObserverToken token) {
    d_->infoObservers.remove(token);
}

void TSUserSession::updateInfo(const std::function<void(QVariantMap& info)>& change) {
    platform::MutexLock lock(d_->mutex);
    QVariantMap& info = d_->info.emplace(d_->info.value_or(QVariantMap()));
    change(info);
}

bool TSUserSession::isValid() const {
    platform::MutexLock lock(d_->mutex);
    return d_->valid;
}

void TSUserSession::setIsValid(bool valid) {
    platform::MutexLock lock(d_->mutex);
    d_->valid = valid;
}

bool TSUserSession::isSessionValid() const {
    return d_->sessionValid.get();
}

void TSUserSession::setIsSessionValid(bool valid) {
    d_->sessionValid.set(valid);
}

platform::ObserverToken TSUserSession::addSessionValidObserver(platform::Observable<bool>::Observer observer) {
    return d_->sessionValid.addObserver(std::move(observer));
}

void TSUserSession::removeSessionValidObserver(platform::ObserverToken token) {
    d_->sessionValid.removeObserver(token);
}

std::optional<QVariantMap> TSUserSession::authenticationResponseinfo() const {
    platform::MutexLock lock(d_->mutex);
    return d_->authenticationResponseinfo;
}

void TSUserSession::setAuthenticationResponseinfo(std::optional<QVariantMap> reply) {
    platform::MutexLock lock(d_->mutex);
    d_->authenticationResponseinfo = std::move(reply);
}

QVariant TSUserSession::isUserLoggein() const {
    platform::MutexLock lock(d_->mutex);
    return platform::number(qint64(d_->userLoggedIn ? 1 : 0));
}

qint32 TSUserSession::autoRegistrationRetryCount() const {
    platform::MutexLock lock(d_->mutex);
    return d_->autoRegistrationRetryCount;
}

void TSUserSession::setAutoRegistrationRetryCount(qint32 count) {
    platform::MutexLock lock(d_->mutex);
    d_->autoRegistrationRetryCount = count;
}

qint32 TSUserSession::autoRegistrationMaxRetryCount() const {
    platform::MutexLock lock(d_->mutex);
    return d_->autoRegistrationMaxRetryCount;
}

void TSUserSession::setAutoRegistrationMaxRetryCount(qint32 count) {
    platform::MutexLock lock(d_->mutex);
    d_->autoRegistrationMaxRetryCount = count;
}

qint32 TSUserSession::autoRegistrationState() const {
    return d_->autoRegistrationState.get();
}

void TSUserSession::setAutoRegistrationState(qint32 state) {
    d_->autoRegistrationState.set(state);
}

platform::ObserverToken TSUserSession::addAutoRegistrationStateObserver(platform::Observable<qint32>::Observer observer) {
    return d_->autoRegistrationState.addObserver(std::move(observer));
}

bool TSUserSession::autoRegistrationTryAgainClick() const {
    platform::MutexLock lock(d_->mutex);
    return d_->autoRegistrationTryAgainClick;
}

void TSUserSession::setAutoRegistrationTryAgainClick(bool clicked) {
    platform::MutexLock lock(d_->mutex);
    d_->autoRegistrationTryAgainClick = clicked;
}

std::shared_ptr<LTProcessMonitor> TSUserSession::processApi() const {
    platform::MutexLock lock(d_->mutex);
    return d_->processApi;
}

// --- sign-in chain ----------------------------------------------------------------------------

void TSUserSession::observeAutoRegistrationStateOnce() {
    {
        platform::MutexLock lock(d_->mutex);
        // One registration for the life of the session, however many
        // sign-ins follow: each change is handled once.
        if (std::exchange(d_->observingAutoRegistrationState, true))
            return;
    }
    const std::weak_ptr<TSUserSession> weak = weak_from_this();
    d_->autoRegistrationState.addObserver([weak](const qint32&, const qint32& state) {
        if (const auto self = weak.lock())
            self->autoRegistrationStateDidChange(state);
    });
}

void TSUserSession::loginWithHandler(SessionHandler handler) {
    TS_LOG_FUNCTION("+[TSUserSession loginWithHandler:]");
    std::shared_ptr<TSUserSession> session;
    {
        platform::MutexLock lock(signInMutex);
        if (signInInProgress)
            return;
        signInInProgress = true;
    }
    session = currentSession();
    session->observeAutoRegistrationStateOnce();
    session->setIsValid(false);
    session->authenticateUserUsingPasswell([session, handler](bool, const OptionalError& error,
                                                              const std::optional<QString>& userName,
                                                              const std::optional<QByteArray>& ticket) {
        TS_LOG_FUNCTION("+[TSUserSession loginWithHandler:]_block_invoke");
        endSignIn();
        if (error) {
            if (handler)
                handler(nullptr, error);
            return;
        }
        if (!session->hasInfo() && session->isValid()) {
            session->validateNimbraIdAndCreateUserSessionWithID(
                userName.value_or(QString()), ticket.value_or(QByteArray()),
                [session, handler](const std::shared_ptr<TSUserSession>& created, const OptionalError& creationError) {
                    if (creationError) {
                        if (handler)
                            handler(nullptr, creationError);
                        return;
                    }
                    if (handler)
                        handler(created, std::nullopt);
                    session->setUpTokenExpiryTimer();
                });
            return;
        }
        if (userName && ticket) {
            TS_LOG_INFO("Renewal of CS Auth Token");
            if (handler)
                handler(nullptr, std::nullopt);
        }
    });
}

void TSUserSession::authenticateUserUsingPasswell(TicketCompletion completion) {
    TS_LOG_FUNCTION("-[TSUserSession authenticateUserUsingPasswell:]");
    TS_LOG_INFO("START");
    const auto passwell = SignInNeighbours::current().environment->singleSignOn();
    if (!passwell) {
        // No wrapper: its settings are missing. The sign-in ends as a failed
        // sign-on does.
        const Error error(HalyardErrorDomain, signin_detail::NoSingleSignOnErrorCode,
                          QVariantMap{{QStringLiteral("PasswellLogin"), QStringLiteral("Single sign-on is not available")}});
        TS_LOG_ERROR("kTSOffline Passwell Error--->%@", error);
        goOffline();
        if (completion)
            completion(false, error, std::nullopt, std::nullopt);
        TS_LOG_INFO("END");
        return;
    }
    const std::weak_ptr<TSUserSession> weak = weak_from_this();
    passwell->authenticateUser(std::nullopt, [weak, completion](const std::optional<QString>& userName,
                                                                const std::optional<QByteArray>& ticket,
                                                                const OptionalError& error) {
        TS_LOG_FUNCTION("-[TSUserSession authenticateUserUsingPasswell:]_block_invoke");
        const auto self = weak.lock();
        if (!self)
            return;
        if (error) {
            TS_LOG_ERROR("Passwell Error:%@%@", *error, userName.value_or(QString()));
            TS_LOG_ERROR("Passwell API Error:%@", *error);
            if (error->code() == platform::PasswellAuthenticationUnavailableError
                && error->domain() == platform::PasswellErrorDomain) {
                // The application ends through the quit alert; the sign-in
                // reports no outcome, yet it is over.
                endSignIn();
                self->showQuitAlert(*error);
                TS_LOG_ERROR("kTSOffline Passwell Error--->%@", *error);
                goOffline();
                return;
            }
            TS_LOG_INFO("Unable to get the username and service ticket from Passwell API, changing the application status to offline");
            TS_LOG_ERROR("kTSOffline Passwell Error--->%@", *error);
            goOffline();
            if (completion)
                completion(false, error, std::nullopt, std::nullopt);
            return;
        }
        TS_LOG_INFO("Passwell Authentication Successful for user:%@", userName.value_or(QString()));
        self->setIsValid(true);
        if (self->hasInfo() && self->info().contains(signin_detail::ServiceTicketKey)) {
            const QVariant storedUser = self->info().value(signin_detail::UserIdKey);
            if (storedUser == QVariant(userName.value_or(QString()))) {
                self->updateInfo([&](QVariantMap& info) {
                    info.insert(signin_detail::ServiceTicketKey, tav::base64EncodedString(ticket.value_or(QByteArray())));
                    info.insert(signin_detail::UserIdKey, userName.value_or(QString()));
                });
            } else {
                TS_LOG_ERROR("kTSOffline Passwell Error--->%@", QVariant());
                goOffline();
                TS_LOG_INFO("Passwell Authentication Failure as there are two different users trying to login. "
                            "LoggedInUser:%@, DifferentLoggedInUser:%@",
                            storedUser, userName.value_or(QString()));
                self->setIsValid(false);
                self->setInfoValue(PasswellErrorKey, QStringLiteral("YES"));
                self->showQuitAlert(Error(HalyardErrorDomain, UserMismatchErrorCode, userMismatchMessage()));
            }
        }
        if (completion)
            completion(false, std::nullopt, userName, ticket);
    });
    TS_LOG_INFO("END");
}

void TSUserSession::showQuitAlert(const Error& error) {
    const bool unavailable =
        error.domain() == platform::PasswellErrorDomain && error.code() == platform::PasswellAuthenticationUnavailableError;
    const bool mismatch = error.domain() == HalyardErrorDomain && error.code() == UserMismatchErrorCode;
    if (!unavailable && !mismatch)
        return;
    const std::weak_ptr<TSUserSession> weak = weak_from_this();
    mainQueue()->async([weak, error, unavailable] {
        platform::Alert alert;
        alert.alertStyle = platform::AlertStyle::Critical;
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSQuitTitle")));
        alert.messageText = localizedText(QStringLiteral("LOC_TesseraAuthenticationFailedTitle"));
        if (unavailable) {
            alert.informativeText = localizedText(QStringLiteral("LOC_TesseraAuthenticationFailedMsg"));
            if (const auto self = weak.lock())
                self->setInfoValue(PasswellErrorKey, QStringLiteral("YES"));
        } else {
            alert.informativeText = error.localizedDescription();
        }
        platform::AlertPresenter::shared()->runModal(alert, [](int) {
            const auto mode = SignInNeighbours::current().mode;
            mode->setApplicationState(ApplicationMode::Offline);
            mode->closeAllAdvisorWindowsAndQuitApp(false);
        });
    });
}

void TSUserSession::validateNimbraIdAndCreateUserSessionWithID(const QString& userName, const QByteArray& serviceTicket,
                                                               SessionHandler handler) {
    TS_LOG_FUNCTION("-[TSUserSession validateNimbraIdAndCreateUserSessionWithID:serviceTicket:withHandler:]");
    TS_LOG_INFO("Tessera Id Creation");
    OptionalError lookupError;
    const std::optional<QString> identifiers = loggedInNimbraID(&lookupError);
    setIsValid(true);
    setInfo({{signin_detail::ServiceTicketKey, tav::base64EncodedString(serviceTicket)},
             {signin_detail::UserIdKey, userName},
             {signin_detail::FromIdKey, identifiers.value_or(QStringLiteral(""))}});
    TS_LOG_INFO("get nimbraid %@", identifiers ? QVariant(*identifiers) : QVariant());
    createUserSession([handler](const std::shared_ptr<TSUserSession>& session, const OptionalError& error) {
        TS_LOG_FUNCTION("-[TSUserSession validateNimbraIdAndCreateUserSessionWithID:serviceTicket:withHandler:]_block_invoke");
        if (handler)
            handler(session, error);
        if (error) {
            TS_LOG_ERROR("Create User Session and Authentication User Status=Failed");
            TS_LOG_ERROR("Create User session failed with Error=%@", *error);
        }
    });
}

void TSUserSession::passwellUserDidSignOutNotification(const platform::Notification& notification) {
    TS_LOG_FUNCTION("-[TSUserSession passwellUserDidSignOutNotification:]");
    const QVariant userName = notification.userInfo.value(platform::PasswellUserNameKey);
    const QString voluntary = platform::stringValue(notification.userInfo.value(platform::PasswellIsUserLogoutKey));
    TS_LOG_INFO("%@ %@", userName, voluntary);
    setIsValid(false);
    if (voluntary == QStringLiteral("1"))
        TS_LOG_INFO("Passwell User has voluntarily logged out:%@", userName);
    else
        TS_LOG_INFO("Passwell User not voluntarily logged out:%@", userName);
    TS_LOG_INFO("kTSOffline Passwell User not voluntarily logged out--->%@", userName);
    goOffline();
    loginWithHandler([](const std::shared_ptr<TSUserSession>&, const OptionalError& error) {
        TS_LOG_FUNCTION("-[TSUserSession passwellUserDidSignOutNotification:]_block_invoke");
        if (!error)
            return;
        TS_LOG_ERROR("Passwell ReSignIn Status=FAILED");
        TS_LOG_ERROR("Passwell Re Sign In Failed with Error=%@", *error);
    });
}

} // namespace tessera
