#include "agent/core/LAAutoRegistrationHandler.h"

#include "agent/core/AgentQueue.h"
#include "agent/core/LAAppState.h"
#include "agent/core/LACommunicationChannel.h"
#include "agent/core/LADistributedServerChannel.h"
#include "libs/agentlogger/AgentLogLine.h"
#include "libs/launchagent/TSLaunchAgentInterface.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

#include "LTAutoLoginController.h"
#include "NSDictionaryExtention.h"

namespace agent {

namespace {

const QString KeyKey = QStringLiteral("key");
const QString RequestParamKey = QStringLiteral("requestParam");
const QString ServiceNameKey = QStringLiteral("serviceName");
const QString StateKey = QStringLiteral("state");
const QString MessageKey = QStringLiteral("message");
const QString ErrorKey = QStringLiteral("error");
const QString TokenKey = QStringLiteral("token");
const QString EmailKey = QStringLiteral("emailId");
const QString ZuidKey = QStringLiteral("zuid");
const QString LoggedInKey = QStringLiteral("getLoggedInId");
const QString NimbraIdKey = QStringLiteral("NimbraId");

platform::Mutex handlerMutex;
std::shared_ptr<LAAutoRegistrationHandler> sharedHandler TESSERA_GUARDED_BY(handlerMutex);

QVariant malformed() {
    return QVariant::fromValue(platform::Error(LAAutoRegistrationHandler::ErrorDomain, 2));
}

QVariantMap reply(const QString& state, const QString& message, const QVariant& error = QString()) {
    return {{StateKey, state}, {MessageKey, message}, {ErrorKey, error}};
}

} // namespace

LAAutoRegistrationHandler::LAAutoRegistrationHandler() = default;

LAAutoRegistrationHandler::~LAAutoRegistrationHandler() {
    timerRetryRegitration_.cancel();
}

std::shared_ptr<LAAutoRegistrationHandler> LAAutoRegistrationHandler::currentSession() {
    std::shared_ptr<LAAutoRegistrationHandler> created;
    {
        platform::MutexLock lock(handlerMutex);
        if (sharedHandler)
            return sharedHandler;
        sharedHandler = std::make_shared<LAAutoRegistrationHandler>();
        created = sharedHandler;
    }
    const auto controller = LTAutoLoginController::sharedController();
    created->autoLoginController_ = controller;
    controller->setDelegate(created);
    return created;
}

void LAAutoRegistrationHandler::resetForTesting() {
    platform::MutexLock lock(handlerMutex);
    sharedHandler.reset();
}

int LAAutoRegistrationHandler::autoRegistrationState() const {
    platform::MutexLock lock(mutex_);
    return autoRegistrationState_;
}

int LAAutoRegistrationHandler::loginAttemptCount() const {
    platform::MutexLock lock(mutex_);
    return loginAttemptCount_;
}

bool LAAutoRegistrationHandler::retryPending() const {
    platform::MutexLock lock(mutex_);
    return retryPending_;
}

LTAutoLoginData LAAutoRegistrationHandler::loginData() const {
    platform::MutexLock lock(mutex_);
    return loginData_;
}

QVariantMap LAAutoRegistrationHandler::startWithBlock(const QVariantMap& request) {
    TAV_LOG_FUNCTION("-[LAAutoRegistrationHandler startWithBlock:]");
    TA_LOG_INFO("context=TOLINTEL data=%@", NSDictionaryExtention::hideValue(request, TokenKey));
    const QVariant body = request.value(tessera::launchagent::AutoRegistrationKey);
    const QVariantMap registration = body.toMap();
    const QString key = platform::stringValue(registration.value(KeyKey));
    const QVariantMap parameters = registration.value(RequestParamKey).toMap();
    const auto controller = autoLoginController_.lock();

    if (platform::isDictionary(body) && key == QStringLiteral("startAutoRegistration"))
        return startRegistration(parameters);
    if (platform::isDictionary(body) && (key == QStringLiteral("getLoggedInId") || key == QStringLiteral("getAliasesLoggedInId"))) {
        const int service = platform::intValue(registration.value(ServiceNameKey));
        std::optional<QStringList> found;
        if (controller)
            found = key == QStringLiteral("getLoggedInId") ? controller->loginEmailID(service)
                                                           : controller->loginAliasesEmailID(service);
        return {{LoggedInKey, QVariant(found.value_or(QStringList()))}};
    }
    if (platform::isDictionary(body) && key == QStringLiteral("validateCorvanaId")) {
        if (!registration.contains(RequestParamKey) || !parameters.contains(NimbraIdKey) || !controller)
            return {{ErrorKey, malformed()}};
        QVariantMap check = parameters;
        check.insert(QStringLiteral("UID"), QStringLiteral("TesseraAgent"));
        return controller->validateCorvanaID(check);
    }
    if (platform::isDictionary(body) && key == QStringLiteral("setMaxRetryCount")) {
        TA_LOG_INFO("Stoping the retry counter");
        {
            platform::MutexLock lock(mutex_);
            loginAttemptCount_ = MaxRetryCount;
        }
        cancelRetry();
        return {{ErrorKey, malformed()}};
    }
    TA_LOG_INFO("context=FROMLINTEL msg=ERROR data=input param is not in correct format");
    return {{ErrorKey, malformed()}};
}

QVariantMap LAAutoRegistrationHandler::startRegistration(const QVariantMap& parameters) {
    if (const auto handled = handleState(parameters))
        return *handled;
    if (const auto missing = validateInputParam(parameters))
        return *missing;
    startAutoLogin();
    return reply(QStringLiteral("1"), QStringLiteral("Auto Registration: started"));
}

std::optional<QVariantMap> LAAutoRegistrationHandler::handleState(const QVariantMap& parameters) {
    LTAutoLoginData data;
    int state;
    {
        platform::MutexLock lock(mutex_);
        data = loginData_;
        state = autoRegistrationState_;
    }
    const bool zuidChanged = data.zuid().isValid() && parameters.contains(ZuidKey)
        && platform::stringValue(parameters.value(ZuidKey)) != platform::stringValue(data.zuid());
    const bool emailChanged = !data.aliasEmailID().isEmpty()
        && !emailIdValidation(platform::stringValue(parameters.value(EmailKey)));
    if (zuidChanged || emailChanged) {
        if (const auto controller = autoLoginController_.lock())
            controller->logoutIXSAccount();
        return std::nullopt;
    }
    if (state == 1)
        return reply(QStringLiteral("1"), QStringLiteral("Already Registration Initialization in Progress"));
    if (state == 2)
        return reply(QStringLiteral("2"), QStringLiteral("Auto Registration Success"));
    return std::nullopt;
}

std::optional<QVariantMap> LAAutoRegistrationHandler::validateInputParam(const QVariantMap& parameters) {
    const auto missing = [](const QString& what) {
        return reply(QStringLiteral("0"), QStringLiteral("Auto registration: %1 param is missing").arg(what),
                     QVariant::fromValue(platform::Error(ErrorDomain, 1, QStringLiteral("%1 param is missing").arg(what))));
    };
    platform::MutexLock lock(mutex_);
    if (!parameters.contains(TokenKey))
        return missing(QStringLiteral("Token"));
    loginData_.setIxsToken(platform::stringValue(parameters.value(TokenKey)));
    if (!parameters.contains(EmailKey))
        return missing(QStringLiteral("Email"));
    loginData_.setAliasEmailID(platform::stringValue(parameters.value(EmailKey)));
    if (!parameters.contains(ZuidKey))
        return missing(QStringLiteral("ZUID"));
    loginData_.setZuid(parameters.value(ZuidKey));
    return std::nullopt;
}

bool LAAutoRegistrationHandler::emailIdValidation(const QString& email) {
    const auto controller = autoLoginController_.lock();
    const auto aliases = controller ? controller->loginAliasesEmailID(LTAutoLoginController::ServiceScreenSharing)
                                    : std::optional<QStringList>();
    if (!aliases || aliases->isEmpty())
        return true;
    return aliases->contains(email);
}

void LAAutoRegistrationHandler::startAutoLogin() {
    TAV_LOG_FUNCTION("-[LAAutoRegistrationHandler startAutoLogin]");
    TA_LOG_INFO("startAutoLogin");
    int state;
    LTAutoLoginData data;
    {
        platform::MutexLock lock(mutex_);
        state = autoRegistrationState_;
        data = loginData_;
        retryPending_ = false;
    }
    if (state == 1) {
        TA_LOG_INFO("Auto Regitrstion in progress");
        push({{tessera::launchagent::AutoRegistrationStateKey, 1}});
        return;
    }
    if (const auto controller = autoLoginController_.lock())
        controller->loginIXSAccount(data);
}

void LAAutoRegistrationHandler::resetAutoRegistrationRetryCounter() {
    TAV_LOG_FUNCTION("-[LAAutoRegistrationHandler resetAutoRegistrationRetryCounter]");
    {
        platform::MutexLock lock(mutex_);
        loginAttemptCount_ = 0;
    }
    TA_LOG_INFO("Reset Auto Registration Retry Counter");
}

void LAAutoRegistrationHandler::cancelRetry() {
    platform::MutexLock lock(mutex_);
    timerRetryRegitration_.cancel();
    retryPending_ = false;
}

void LAAutoRegistrationHandler::push(const QVariantMap& state) {
    if (const auto link = std::dynamic_pointer_cast<LADistributedServerChannel>(
            LACommunicationChannel::channelWithIdentifier(LACommunicationChannel::DistributedLink)))
        link->sendAutoRegistrationState(state);
}

void LAAutoRegistrationHandler::autoLoginState(int state) {
    TAV_LOG_FUNCTION("-[LAAutoRegistrationHandler autoLoginState:]");
    TA_LOG_INFO("state %d", state);
    int attempts;
    {
        platform::MutexLock lock(mutex_);
        autoRegistrationState_ = state;
        attempts = loginAttemptCount_;
    }
    const QString stateKey = tessera::launchagent::AutoRegistrationStateKey;
    if (state == StateStarted)
        push({{stateKey, state}, {QStringLiteral("retryCount"), attempts}, {QStringLiteral("maxRetryCount"), MaxRetryCount}});
    else
        push({{stateKey, state}});

    if (state == StateSignedIn) {
        {
            platform::MutexLock lock(mutex_);
            loginAttemptCount_ = 0;
        }
        cancelRetry();
        return;
    }
    if (state != StateFailed)
        return;
    TA_LOG_INFO("AutoRegistartion failed self.loginAttemptCount:%d, retryCount:%d", attempts, MaxRetryCount);
    const QVariant standalone = LAAppState::getInstance()->value(LAAppState::StandaloneKey);
    if (!standalone.isValid() || platform::boolValue(standalone)) {
        TA_LOG_INFO("Standalone so no more AutoRegistartion retry");
        return;
    }
    if (attempts > 1) {
        TA_LOG_INFO("No more AutoRegistartion retry left");
        return;
    }
    TA_LOG_INFO("AutoRegistartion will retry");
    cancelRetry();
    platform::Cancellable token;
    platform::MutexLock lock(mutex_);
    ++loginAttemptCount_;
    timerRetryRegitration_ = token;
    // Scheduled before the lock is let go: whoever sees the retry pending sees
    // its time already counting.
    mainQueue()->after(RetryDelay, [weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->startAutoLogin();
    }, token);
    retryPending_ = true;
}

} // namespace agent
