#include "agent/core/AgentDelegate.h"

#include "agent/core/AgentQueue.h"
#include "agent/core/LAAppState.h"
#include "agent/core/LADistributedServerChannel.h"
#include "agent/core/TSLAOperationManager.h"
#include "agent/core/TSLAUtility.h"
#include "libs/agentlogger/AgentLogLine.h"
#include "libs/launchagent/TSLaunchAgentInterface.h"
#include "libs/logging/TAVLogger.h"
#include "platform/Bundle.h"
#include "platform/Mutex.h"
#include "platform/Value.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/PeerCredentials.h"
#include "platform/ipc/ServiceConnection.h"

#include "LTScreenLock.h"
#include "NSDictionaryExtention.h"

#include <cstdio>

namespace agent {

namespace {

const QString ErrorInProgress = QStringLiteral("LiveMonitoring session in Progress.");
const QString ErrorDifferentEnvironment = QStringLiteral("Tessera is running in different environment.");
const QString ErrorNotInstalled = QStringLiteral("Tessera is not installed on the device.");
const QString ErrorTimerExpired = QStringLiteral("Tessera did not respond in time. Timer expired.");
const QString ErrorUnreadableReply = QStringLiteral("Tessera's reply could not be read.");
const QString DefaultEnvironment = QStringLiteral("PROD");
const QString EntitlementsTable = QStringLiteral("Entitlements");
// The console log file rolls before it would pass this size and this many
// rolled files are kept: with the live one, the whole log stays within 60 MB.
constexpr quint64 ConsoleLogFileSize = 10'000'000;
constexpr unsigned ConsoleLogFilesKept = 5;

platform::Error liveMonitoringError(const QString& text) {
    return platform::Error(AgentDelegate::LiveMonitoringEntitlement, 0, text);
}

// The service's exported object: hands each validation to the delegate.
class LiveMonitoringService : public platform::ipc::ExportedObject {
public:
    explicit LiveMonitoringService(std::weak_ptr<AgentDelegate> delegate) : delegate_(std::move(delegate)) {}

    void invoke(const platform::ipc::Invocation& invocation) override {
        const auto delegate = delegate_.lock();
        if (!delegate || invocation.selector() != AgentDelegate::ValidateSelector)
            return;
        const QVariantMap request = invocation.arguments().value(0).toMap();
        delegate->validateKQToken(request, [invocation](bool valid, const platform::OptionalError& error) {
            invocation.reply({valid, error ? QVariant::fromValue(*error) : QVariant()});
        });
    }

private:
    std::weak_ptr<AgentDelegate> delegate_;
};

platform::ipc::ServiceInterface liveMonitoringInterface() {
    return platform::ipc::ServiceInterface(QStringLiteral("TesseraLiveMonitoringProtocol"),
                                           {{AgentDelegate::ValidateSelector, true}});
}

} // namespace

void TSUNNotificationManager::setupUserNotificationWithDelegate(
    std::weak_ptr<platform::UserNotificationCenterDelegate> delegate) {
    const auto center = platform::UserNotificationCenter::current();
    center->requestAuthorizationWithOptions(
        platform::AuthorizationAlert | platform::AuthorizationSound | platform::AuthorizationBadge,
        [](bool granted, const platform::OptionalError&) {
            if (granted) {
                std::fputs("Access Granted\n", stdout);
                std::fflush(stdout);
            }
        });
    center->setDelegate(std::move(delegate));
    // The text is looked up once per process.
    static const QString dismiss = platform::Bundle::main().localizedString(QStringLiteral("LOC_Dismiss"), QString());
    platform::NotificationCategory category;
    category.identifier = RegularAlertCategory;
    category.actions = {{dismiss, dismiss, platform::ActionDestructive}};
    category.options = platform::CategoryCustomDismissAction;
    center->setNotificationCategories({category});
}

void TSUNNotificationManager::removeNotificationsWith(const QStringList& identifiers) {
    platform::UserNotificationCenter::current()->removeDeliveredNotificationsWithIdentifiers(identifiers);
}

AgentDelegate::AgentDelegate(QStringList liveMonitoringClients)
    : liveMonitoringClients_(std::move(liveMonitoringClients)),
      linkSendQueue_(platform::SerialQueue::create(QStringLiteral("com.corvana.TesseraAgent.livemonitoring"))) {}

AgentDelegate::~AgentDelegate() {
    LAInterfaceImp::setLiveMonitoringHandler(nullptr);
    if (listener_)
        listener_->invalidate();
    endValidation();
}

std::shared_ptr<AgentDelegate> AgentDelegate::create(QStringList liveMonitoringClients) {
    auto delegate = std::shared_ptr<AgentDelegate>(new AgentDelegate(std::move(liveMonitoringClients)));
    LAInterfaceImp::setLiveMonitoringHandler([weak = std::weak_ptr(delegate)](const QVariantMap& reply) {
        if (const auto self = weak.lock())
            self->updateLiveMonitoringStatus(reply);
    });
    return delegate;
}

QStringList AgentDelegate::entitledExecutables() {
    const auto table = platform::Bundle::main().dictionaryForResource(EntitlementsTable);
    if (!table)
        return {};
    QStringList executables;
    for (const QVariant& path : table->value(LiveMonitoringEntitlement).toList())
        executables.append(platform::stringValue(path));
    return executables;
}

void AgentDelegate::initializeLogger(bool alsoToTerminal) {
    tav::TAVLogger::initializeWithLoggers(
        tav::TAVLoggerTypeConsoleFile | (alsoToTerminal ? tav::TAVLoggerTypeTerminal : 0u), false);
    tav::TAVLogger::setLogLevel(4);
    tav::TAVLogger::setFileLoggerRollingFrequency(30.0);
    tav::TAVLogger::setFileLoggerMaxFileSize(1048576);
    // A host that sends without pause must not fill the disk with its messages.
    tav::TAVLogger::setConsoleFileLoggerLimits(ConsoleLogFileSize, ConsoleLogFilesKept);
}

void AgentDelegate::applicationDidFinishLaunching() {
    TAV_LOG_FUNCTION("-[AgentDelegate applicationDidFinishLaunching:]");
    LAAppState::getInstance();
    TA_LOG_INFO("Application is starting with version number:%@",
                platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")));
    LTScreenLock::getInstance();
    TSLAOperationManager::defaultManager();
    TSUNNotificationManager::setupUserNotificationWithDelegate(weak_from_this());
    startXPCServiceForLiveMonitoring();
}

void AgentDelegate::applicationWillTerminate() {
    TAV_LOG_FUNCTION("-[AgentDelegate applicationWillTerminate:]");
    TA_LOG_INFO("Tessera is going to terminate");
}

void AgentDelegate::startXPCServiceForLiveMonitoring() {
    TAV_LOG_FUNCTION("-[AgentDelegate startXPCServiceForLiveMonitoring]");
    TA_LOG_INFO("TesseraAgent startServerWithBlock");
    listener_ = platform::ipc::ServiceListener::create(LiveMonitoringServiceName);
    listener_->setEntitlementRequirements({platform::ipc::PeerRequirement(LiveMonitoringEntitlement, liveMonitoringClients_)});
    listener_->setDelegate(weak_from_this());
    // An unavailable name only means that no client can connect.
    (void)listener_->resume();
}

bool AgentDelegate::shouldAcceptNewConnection(platform::ipc::ServiceListener&,
                                              const std::shared_ptr<platform::ipc::ServiceConnection>& newConnection) {
    TAV_LOG_FUNCTION("-[AgentDelegate listener:shouldAcceptNewConnection:]");
    TA_LOG_INFO("LiveMonitoring XPC Listener: shouldAcceptNewConnection");
    const QVariant entitled = newConnection->valueForEntitlement(LiveMonitoringEntitlement);
    if (!entitled.isValid() || (platform::isBool(entitled) && !entitled.toBool())) {
        TA_LOG_INFO("LiveMonitoring XPC Listener: Entitlement Check Failed.");
        return false;
    }
    if (LTScreenLock::getInstance()->isScreenLocked()) {
        TA_LOG_INFO("LiveMonitoring XPC Listener: ScreenLock Check Failed.");
        return false;
    }
    newConnection->setExportedInterface(liveMonitoringInterface());
    newConnection->setExportedObject(std::make_shared<LiveMonitoringService>(weak_from_this()));
    newConnection->resume();
    TA_LOG_INFO("LiveMonitoring XPC Listener: Connection Accepted.");
    return true;
}

bool AgentDelegate::liveMonitoringRequestStatus() const {
    platform::MutexLock lock(mutex_);
    return liveMonitoringRequestStatus_;
}

void AgentDelegate::validateKQToken(const QVariantMap& request, ReplyBlock reply) {
    TAV_LOG_FUNCTION("-[AgentDelegate validateKQToken:withReply:]");
    TA_LOG_INFO("LiveMonitoring XPC Listener: Start validate KQ Token. Param= %@",
                NSDictionaryExtention::hideValue(request, QStringLiteral("kqToken")));
    const QVariantMap parameters = request.value(QStringLiteral("params")).toMap();
    QString environment = platform::stringValue(parameters.value(QStringLiteral("isProd")));
    if (environment.isEmpty())
        environment = DefaultEnvironment;
    TA_LOG_INFO("LiveMonitoring XPC Listener: environment=%@", environment);

    quint64 validation;
    {
        platform::MutexLock lock(mutex_);
        if (liveMonitoringRequestStatus_) {
            validation = 0;
        } else {
            liveMonitoringRequestStatus_ = true;
            liveMonitoringParam_ = parameters;
            validation = ++validation_;
        }
    }
    if (validation == 0) {
        TA_LOG_INFO("LiveMonitoring XPC Listener: error: Another validation session in progress.");
        reply(false, liveMonitoringError(ErrorInProgress));
        return;
    }
    TA_LOG_INFO("LiveMonitoring XPC Listener: New Validation session");
    // Every validation is bounded, also one that waits for an application
    // that already runs.
    platform::Cancellable timer;
    {
        platform::MutexLock lock(mutex_);
        timer_ = timer;
    }
    mainQueue()->after(LiveMonitoringTimeout, [weak = weak_from_this(), validation] {
        if (const auto self = weak.lock())
            self->onTimerExpired(validation);
    }, timer);

    const auto state = LAAppState::getInstance();
    if (LADistributedServerChannel::isTesseraRunning()) {
        if (platform::stringValue(state->value(LAAppState::EnvironmentKey)) == environment) {
            TA_LOG_INFO("LiveMonitoring XPC Listener: Tessera environment matched. Validation in Progress.");
            {
                platform::MutexLock lock(mutex_);
                liveMonitoringStatusBlock_ = std::move(reply);
            }
            if (platform::boolValue(state->value(LAAppState::AuthenticationKey)))
                validateLiveMonitoring(parameters);
            return;
        }
        TA_LOG_INFO("LiveMonitoring XPC Listener: Tessera is running in different environment. Quit Tessera and retry. "
                    "XPC=%@ Current=%@",
                    environment, state->value(LAAppState::EnvironmentKey));
        endValidation(validation);
        reply(false, liveMonitoringError(ErrorDifferentEnvironment));
        return;
    }

    state->setValue(LAAppState::AuthenticationKey, false);
    const auto observation = state->addObserver(LAAppState::AuthenticationKey, [weak = weak_from_this(), validation](
                                                                                  const QVariant&, const QVariant&) {
        if (const auto self = weak.lock())
            self->onAuthenticationChanged(validation);
    });
    {
        platform::MutexLock lock(mutex_);
        authenticationObservation_ = observation;
        liveMonitoringStatusBlock_ = reply;
    }
    bool launched;
    const auto token = state->value(LAAppState::LaunchTokenKey);
    const auto hostApp = state->value(LAAppState::HostApplicationKey);
    const auto host = hostApp.isValid() ? std::optional(platform::stringValue(hostApp)) : std::nullopt;
    if (token.isValid()) {
        TA_LOG_INFO("LiveMonitoring XPC Listener: Launch Tessera while Quillet is connected.");
        launched = TSLAUtility::launchTesseraWithEnvironment(environment, platform::stringValue(token), true, host).has_value();
    } else {
        TA_LOG_INFO("LiveMonitoring XPC Listener: Standalone Launch Tessera.");
        launched = TSLAUtility::launchTesseraWithEnvironment(environment, std::nullopt, false, host).has_value();
    }
    if (!launched) {
        TA_LOG_INFO("LiveMonitoring XPC Listener: Tessera launch failed.");
        if (const auto block = endValidation(validation))
            block(false, liveMonitoringError(ErrorNotInstalled));
    }
}

void AgentDelegate::onAuthenticationChanged(quint64 validation) {
    TAV_LOG_FUNCTION("-[AgentDelegate observeValueForKeyPath:ofObject:change:context:]");
    QVariantMap parameters;
    quint64 observation;
    {
        platform::MutexLock lock(mutex_);
        if (validation != validation_ || !liveMonitoringRequestStatus_)
            return;
        observation = std::exchange(authenticationObservation_, 0);
        parameters = liveMonitoringParam_;
    }
    // The observation ends with its first change, whatever the value.
    if (observation)
        LAAppState::getInstance()->removeObserver(observation);
    if (!observation)
        return;
    if (platform::boolValue(LAAppState::getInstance()->value(LAAppState::AuthenticationKey))) {
        TA_LOG_INFO("LiveMonitoring XPC Listener: Authentication is completed, going to start the validation of KQ token.");
        validateLiveMonitoring(parameters);
    }
}

void AgentDelegate::validateLiveMonitoring(const QVariantMap& parameters) {
    TAV_LOG_FUNCTION("-[AgentDelegate validateLiveMonitoring:]");
    TA_LOG_INFO("LiveMonitoring XPC Listener: Start validation live monitoring.");
    TA_LOG_INFO("LiveMonitoring XPC Listener: Starting the KQ validation timer with %f", 60.0);
    TA_LOG_INFO("LiveMonitoring XPC Listener: Sending the KQ token request to Tessera.");
    // The call blocks until the application has asked its server: keep it
    // off the threads that serve the link and the sockets.
    linkSendQueue_->async([parameters = platform::deepCopy(parameters)] {
        if (const auto link = std::dynamic_pointer_cast<LADistributedServerChannel>(
                LACommunicationChannel::channelWithIdentifier(LACommunicationChannel::DistributedLink)))
            link->validateLiveMonitoringToken(parameters.toMap());
    });
}

void AgentDelegate::updateLiveMonitoringStatus(const QVariant& reply) {
    TAV_LOG_FUNCTION("-[AgentDelegate updateLiveMonitoringStatus:]");
    TA_LOG_INFO("LiveMonitoring XPC Listener: KQ token validation response %@", reply);
    if (!liveMonitoringRequestStatus())
        return;
    const ReplyBlock block = endValidation();
    if (!block)
        return;
    // The client waits for its answer: a reply of the wrong kind fails it.
    if (!platform::isDictionary(reply)) {
        block(false, liveMonitoringError(ErrorUnreadableReply));
        return;
    }
    TA_LOG_INFO("LiveMonitoring XPC Listener: sending response to caller");
    const QVariantMap values = reply.toMap();
    const QVariant error = values.value(QStringLiteral("error"));
    platform::OptionalError clientError;
    if (error.metaType() == QMetaType::fromType<platform::Error>())
        clientError = error.value<platform::Error>();
    block(platform::boolValue(values.value(QStringLiteral("validateKQToken"))), clientError);
}

void AgentDelegate::onTimerExpired(quint64 validation) {
    TAV_LOG_FUNCTION("-[AgentDelegate liveMonitoringTimerExpired:]");
    const ReplyBlock block = endValidation(validation);
    if (!block)
        return;
    TA_LOG_INFO("LiveMonitoring XPC Listener: Live Monitoring timer expired returning error.");
    block(false, liveMonitoringError(ErrorTimerExpired));
}

AgentDelegate::ReplyBlock AgentDelegate::endValidation(std::optional<quint64> validation) {
    ReplyBlock block;
    quint64 observation;
    platform::Cancellable timer;
    {
        platform::MutexLock lock(mutex_);
        if (!liveMonitoringRequestStatus_ || (validation && *validation != validation_))
            return nullptr;
        liveMonitoringRequestStatus_ = false;
        liveMonitoringParam_.clear();
        block = std::exchange(liveMonitoringStatusBlock_, nullptr);
        observation = std::exchange(authenticationObservation_, 0);
        timer = timer_;
    }
    timer.cancel();
    if (observation)
        LAAppState::getInstance()->removeObserver(observation);
    return block;
}

void AgentDelegate::didReceiveNotificationResponse(const QString&, const platform::NotificationRequest& request) {
    TSUNNotificationManager::removeNotificationsWith({request.identifier});
}

} // namespace agent
