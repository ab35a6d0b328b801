#include "agent/core/LADistributedServerChannel.h"

#include "agent/core/LAAppState.h"
#include "agent/core/LAAutoRegistrationHandler.h"
#include "agent/core/TSLAUtility.h"
#include "libs/agentlogger/AgentLogLine.h"
#include "libs/launchagent/HostMessage.h"
#include "libs/launchagent/TSLaunchAgentLink.h"
#include "platform/ApplicationLauncher.h"
#include "platform/Bundle.h"
#include "platform/Mutex.h"
#include "platform/PosixError.h"
#include "platform/Value.h"
#include "platform/ipc/LinkConnection.h"
#include "platform/ipc/LinkQueue.h"
#include "platform/ipc/LinkServer.h"

#include <QDateTime>
#include <QLocale>

#include <optional>

namespace agent {

namespace hm = tessera::hostmessage;
namespace la = tessera::launchagent;

namespace {

constexpr qint64 NameNotFoundCode = -1;
const QString SessionsKey = QStringLiteral("sessions");
const QString SessionTypeKey = QStringLiteral("SS_TYPE");
const QString ScreenSharingSessionType = QStringLiteral("TS");
const QString InteractionIdSessionKey = QStringLiteral("interactionId");
const QString LsidSessionKey = QStringLiteral("lsid");
const QString SessionStartKey = QStringLiteral("TSRequestSessionDuration");

platform::Mutex liveMonitoringMutex;
LAInterfaceImp::LiveMonitoringHandler liveMonitoringHandler TESSERA_GUARDED_BY(liveMonitoringMutex);

std::shared_ptr<LACommunicationChannel> hostSocket() {
    return LACommunicationChannel::channelWithIdentifier(LACommunicationChannel::HostSocket);
}

// The agent-to-application configuration; nothing while no host is connected.
QVariant configurationForApplication() {
    TAV_LOG_FUNCTION("-[LADistributedServerChannel sendData:withHandler:]");
    const auto socket = hostSocket();
    if (!socket || socket->communicationState() != LACommunicationChannel::Connected) {
        TA_LOG_INFO("LADistributionServerChannel configuration nil");
        return QVariant();
    }
    const auto state = LAAppState::getInstance();
    return platform::DictionaryBuilder()
        .set(la::LaunchModeKey, state->value(LAAppState::StandaloneKey))
        .set(la::IsNewQuilletKey, state->quilletMode())
        .set(la::LaunchTokenKey, state->value(LAAppState::LaunchTokenKey))
        .set(la::EnvironmentKey, state->value(LAAppState::EnvironmentKey))
        .set(la::HostApplicationKey, state->value(LAAppState::HostApplicationKey))
        .map();
}

// The application's root object for the agent's own calls; nothing (and the
// failure logged) without a connection or a root object.
std::optional<tessera::TSLaunchAgentProxy> applicationProxy(const std::shared_ptr<platform::ipc::LinkConnection>& connection) {
    auto proxy = connection ? connection->rootProxy() : platform::Expected<platform::ipc::LinkProxy>(
        platform::Error(LADistributedServerChannel::DistributedObjectErrorDomain, NameNotFoundCode));
    if (!proxy) {
        TA_LOG_INFO_IN("-[LADistributedServerChannel sendData:withHandler:]", "NSConnection Root Proxy Exception: %@",
                       proxy.error());
        return std::nullopt;
    }
    return tessera::TSLaunchAgentProxy(*proxy);
}

} // namespace

LADistributedServerChannel::LADistributedServerChannel() = default;
LADistributedServerChannel::~LADistributedServerChannel() = default;

std::shared_ptr<LADistributedServerChannel> LADistributedServerChannel::create() {
    return std::shared_ptr<LADistributedServerChannel>(new LADistributedServerChannel());
}

bool LADistributedServerChannel::isTesseraRunning() {
    const auto link = channelWithIdentifier(DistributedLink);
    if (link && link->communicationState() == Connected)
        return true;
    return !platform::ApplicationLauncher::shared()
                ->runningApplicationsWithBundleIdentifier(TSLAUtility::TesseraBundleIdentifier)
                .isEmpty();
}

void LADistributedServerChannel::startWithBlock(ErrorBlock block) {
    TAV_LOG_FUNCTION("-[LADistributedServerChannel startServerWithBlock:]");
    setCommunicationState(Waiting);
    const auto linkQueue = platform::ipc::LinkQueue::create(QStringLiteral("com.corvana.TesseraAgent.link"));
    {
        platform::MutexLock lock(connectionMutex_);
        linkQueue_ = linkQueue;
    }
    auto vended = platform::ipc::LinkServer::vend(
        la::agentLinkName(), std::make_shared<tessera::TSLaunchAgentLinkObject>(std::make_shared<LAInterfaceImp>()),
        linkQueue);
    if (vended) {
        server_ = *vended;
    } else {
        TA_LOG_INFO("context=ERROR msg=Not able to find the Tessera service name");
        // Without its link no application can reach the agent: say why, at once.
        TA_LOG_ERROR("The agent cannot offer its link to Tessera (%@): %@", la::agentLinkName(),
                     vended.error().localizedDescription());
    }
    if (block)
        block(std::nullopt);
}

void LADistributedServerChannel::stopWithBlock(ErrorBlock) {
    TAV_LOG_FUNCTION("-[LADistributedServerChannel stopWithBlock:]");
    TA_LOG_INFO("context=STOP");
}

std::shared_ptr<platform::ipc::LinkConnection> LADistributedServerChannel::applicationConnection() {
    platform::MutexLock lock(connectionMutex_);
    if (!tesseraConnection_) {
        auto found = platform::ipc::LinkConnection::connect(la::applicationLinkName());
        if (found) {
            tesseraConnection_ = *found;
            // A hung application holds no queue of the agent for long.
            tesseraConnection_->setReplyTimeout(ReplyTimeout);
            setCommunicationState(Connected);
            tesseraConnection_->setDeathHandler(
                [weak = weak_from_this(), dead = std::weak_ptr(tesseraConnection_)] {
                    const auto self = weak.lock();
                    if (!self)
                        return;
                    {
                        platform::MutexLock lock(self->connectionMutex_);
                        if (self->tesseraConnection_ != dead.lock())
                            return;
                    }
                    self->connectionDidDie();
                },
                linkQueue_);
        }
    }
    return tesseraConnection_;
}

void LADistributedServerChannel::sendData(const QVariant& data, SendHandler handler) {
    TAV_LOG_FUNCTION("-[LADistributedServerChannel sendData:withHandler:]");
    const auto connection = applicationConnection();
    if (!connection) {
        if (handler)
            handler(QVariant(), platform::Error(DistributedObjectErrorDomain, NameNotFoundCode));
        return;
    }
    auto proxy = connection->rootProxy();
    if (!proxy) {
        TA_LOG_INFO("NSConnection Root Proxy Exception: %@", proxy.error());
        // Not delivered: the sender keeps its message for the application
        // that is started again.
        if (handler)
            handler(QVariant(), proxy.error());
        return;
    }
    tessera::TSLaunchAgentProxy application(*proxy);
    // What the host sent goes to the application as host data, whatever keys
    // it holds: the agent's own calls have methods of their own below.
    platform::Expected<void> delivered = isErrorObject(data) ? application.sendData(QVariant(), data.value<platform::Error>())
                                                             : application.sendData(data, std::nullopt);
    if (delivered && platform::isString(data) && data.toString().isEmpty()) {
        if (const auto configured = application.setConfiguration(configurationForApplication()); !configured)
            delivered = configured.error();
    }
    // A call that went out and had no reply in time has reached the
    // application, which takes it once it can (one that is frozen): sending
    // it again would have it twice.
    if (!delivered && delivered.error().domain() == platform::PosixErrorDomain && delivered.error().code() == ETIMEDOUT) {
        TA_LOG_INFO("Tessera has not answered in time; it takes the message once it can.");
        delivered = {};
    }
    // A call the application never took is reported, so that the sender can
    // keep its message for another try.
    if (handler)
        handler(QVariant(), delivered ? platform::OptionalError() : platform::OptionalError(delivered.error()));
}

void LADistributedServerChannel::sendAutoRegistrationState(const QVariantMap& state) {
    TAV_LOG_FUNCTION("-[LADistributedServerChannel sendData:withHandler:]");
    if (auto application = applicationProxy(applicationConnection()))
        (void)application->autoRegistrationHandshake(state);
}

void LADistributedServerChannel::validateLiveMonitoringToken(const QVariantMap& parameters) {
    TAV_LOG_FUNCTION("-[LADistributedServerChannel sendData:withHandler:]");
    if (auto application = applicationProxy(applicationConnection()))
        (void)application->validateKQToken(parameters, LiveMonitoringReplyTimeout);
}

void LADistributedServerChannel::connectionDidDie() {
    TAV_LOG_FUNCTION("-[LADistributedServerChannel connectionDidDie:]");
    TA_LOG_INFO("Distributed Connection closed");
    {
        platform::MutexLock lock(connectionMutex_);
        tesseraConnection_.reset();
    }
    setCommunicationState(Closed);
    const auto socket = hostSocket();
    // The sessions that the host heard of and not yet of their end: they went with the application.
    for (const QVariant& request : TesseraRequestSession::getInstance()->takeTesseraRequests()) {
        for (const QVariant& session : request.toMap().value(SessionsKey).toList()) {
            const QVariantMap fields = session.toMap();
            if (platform::stringValue(fields.value(SessionTypeKey)) == ScreenSharingSessionType && socket)
                socket->sendData(payloadForEndOperation(fields), [](const QVariant&, const platform::OptionalError&) {});
        }
    }
    const auto state = LAAppState::getInstance();
    if (socket && socket->communicationState() == Connected)
        state->setValue(LAAppState::AuthResponseKey, false);
    else
        state->cleanAppState();
}

QVariantMap LADistributedServerChannel::payloadForEndOperation(const QVariantMap& session) {
    double duration = 0;
    if (session.contains(SessionStartKey)) {
        const QLocale locale = QLocale::system();
        const QString format = locale.dateFormat(QLocale::ShortFormat) + u' ' + locale.timeFormat(QLocale::LongFormat);
        QDateTime start = locale.toDateTime(platform::stringValue(session.value(SessionStartKey)), format);
        if (!start.isValid())
            start = locale.toDateTime(platform::stringValue(session.value(SessionStartKey)), QLocale::ShortFormat);
        // A start time that cannot be read counts as no time at all.
        if (start.isValid())
            duration = double(start.msecsTo(QDateTime::currentDateTime())) / 1000.0;
    }
    const QString interaction = platform::stringValue(session.value(InteractionIdSessionKey));
    const QVariantMap parameters = platform::DictionaryBuilder()
                                       .set(hm::LsidKey, session.value(LsidSessionKey))
                                       .set(hm::ReasonKey, QStringLiteral("0"))
                                       .set(QStringLiteral("REASON_TEXT"), QStringLiteral("Tessera Crash"))
                                       .set(QStringLiteral("SESSION_DURATION"), platform::number(duration));
    return platform::DictionaryBuilder()
        .set(hm::ApiVersionKey, platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("ApiVersion")))
        .set(hm::MessageIdKey, QStringLiteral("2002"))
        .set(hm::TxnIdKey, interaction.isEmpty() ? QStringLiteral("NA") : interaction)
        .set(hm::EventTypeKey, hm::SessionEndedEvent)
        .set(hm::EventParamKey, QVariantList{parameters})
        .map();
}

void LADistributedServerChannel::shutDownForTesting() {
    std::shared_ptr<platform::ipc::LinkConnection> connection;
    {
        platform::MutexLock lock(connectionMutex_);
        connection = std::exchange(tesseraConnection_, nullptr);
    }
    if (connection)
        connection->invalidate();
    if (server_)
        server_->invalidate();
    server_.reset();
}

void LAInterfaceImp::setLiveMonitoringHandler(LiveMonitoringHandler handler) {
    platform::MutexLock lock(liveMonitoringMutex);
    liveMonitoringHandler = std::move(handler);
}

namespace {

// Keeps the sessions whose status the application sends the host, until
// their end goes: the host hears of their end should the application be lost.
void followReportedSessions(const QVariantMap& message) {
    const QString event = platform::stringValue(message.value(hm::EventTypeKey));
    const bool status = event == QLatin1String("SESSION_STATUS") || event == QLatin1String("UPDATE_SESSION_SUCCESS_STATE");
    if (!status && event != hm::SessionEndedEvent)
        return;
    const auto requests = TesseraRequestSession::getInstance();
    for (const QVariant& parameter : message.value(hm::EventParamKey).toList()) {
        const QVariantMap fields = parameter.toMap();
        const QString lsid = platform::stringValue(fields.value(hm::LsidKey).isValid() ? fields.value(hm::LsidKey)
                                                                                         : fields.value(LsidSessionKey));
        if (lsid.isEmpty())
            continue;
        if (!status) {
            requests->sessionEnded(lsid);
            continue;
        }
        // (The older protocol's status names no type: its sessions are screen sharing.)
        const QString type = platform::stringValue(fields.value(SessionTypeKey));
        if (!type.isEmpty() && type != ScreenSharingSessionType)
            continue;
        const QVariant interaction = message.contains(hm::InteractionIdKey) ? message.value(hm::InteractionIdKey)
                                                                             : message.value(hm::TxnIdKey);
        const QLocale locale = QLocale::system();
        requests->sessionReported({{SessionTypeKey, ScreenSharingSessionType},
                                   {LsidSessionKey, lsid},
                                   {InteractionIdSessionKey, interaction},
                                   {SessionStartKey, locale.toString(QDateTime::currentDateTime(),
                                                                     locale.dateFormat(QLocale::ShortFormat) + u' '
                                                                         + locale.timeFormat(QLocale::LongFormat))}});
    }
}

} // namespace

platform::Expected<void> LAInterfaceImp::sendData(const QVariant& data, const platform::OptionalError&) {
    if (!platform::isDictionary(data))
        return {};
    QVariantMap message = data.toMap();
    followReportedSessions(message);
    const auto state = LAAppState::getInstance();
    const auto socket = hostSocket();
    // Of another kind, an identifier names no reply and a code is no success.
    const qint64 identifier = hm::messageIdentifier(message).value_or(-1);
    const std::optional<qint64> responseCode = platform::exactInteger(message.value(hm::ResponseCodeKey));
    const bool authenticationReply =
        identifier == hm::OlderAuthenticationReply || identifier == hm::AuthenticationReply;

    if (identifier == hm::OlderAuthenticationReply && responseCode != hm::Success) {
        if (socket)
            socket->stopWithBlock(nullptr);
    } else {
        if (identifier == hm::AuthenticationReply) {
            const QVariant transaction = state->value(LAAppState::TxnGuidKey);
            if (transaction.isValid())
                message.insert(hm::TxnGuidKey, transaction);
        }
        if (socket)
            socket->sendData(message, nullptr);
    }
    if (authenticationReply) {
        if (message.contains(hm::TesseraIdKey))
            state->setValue(LAAppState::TsidKey, message.value(hm::TesseraIdKey));
        state->setValue(LAAppState::AuthResponseKey, responseCode == hm::Success);
    }
    return {};
}

platform::Expected<bool> LAInterfaceImp::setConfiguration(const QVariant& configuration) {
    const auto state = LAAppState::getInstance();
    if (!state->value(LAAppState::LaunchTokenKey).isValid() && platform::isDictionary(configuration)) {
        const QVariantMap values = configuration.toMap();
        if (values.contains(la::LaunchModeKey))
            state->setValue(LAAppState::StandaloneKey, values.value(la::LaunchModeKey));
        state->setQuilletMode(platform::boolValue(values.value(la::IsNewQuilletKey)));
        for (const QString& key : {la::LaunchTokenKey, la::EnvironmentKey, la::HostApplicationKey})
            if (values.contains(key))
                state->setValue(key, values.value(key));
    }
    if (const auto link = LACommunicationChannel::channelWithIdentifier(LACommunicationChannel::DistributedLink))
        link->sendData(QString(), nullptr);
    return true;
}

platform::Expected<void> LAInterfaceImp::setRequestObject(const QVariantList& requests) {
    TesseraRequestSession::getInstance()->setTesseraRequests(requests);
    return {};
}

platform::Expected<QVariant> LAInterfaceImp::autoRegistrationHandshake(const QVariantMap& request) {
    return QVariant(LAAutoRegistrationHandler::currentSession()->startWithBlock(request));
}

platform::Expected<void> LAInterfaceImp::validateKQTokenResponse(const QVariantMap& reply) {
    LiveMonitoringHandler handler;
    {
        platform::MutexLock lock(liveMonitoringMutex);
        handler = liveMonitoringHandler;
    }
    if (handler)
        handler(reply);
    return {};
}

platform::Expected<void> LAInterfaceImp::authenticationResponse(const QVariantMap& authentication) {
    const QString key = QStringLiteral("AuthenticationState");
    if (authentication.contains(key))
        LAAppState::getInstance()->setValue(LAAppState::AuthenticationKey, authentication.value(key));
    return {};
}

} // namespace agent
