// The session object: its fields, the factory, start, stop and the messages
// of a transferred or consulted session.

#include "app/session/TSScreenSharingSession.h"

#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/channels/operations/TSSessionRecoveryAttempter.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NotificationManager.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSKelvaneInterfaceBridge.h"
#include "app/session/TSScreenSharingSessionPrivate.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/session/TSSessionView.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSUserSession.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"
#include "platform/Value.h"


namespace tessera {

using Key = SessionInfoKey;

// --- Helpers -------------------------------------------------------------------

namespace session_support {

std::shared_ptr<platform::Queue> mainQueue() {
    return operations::mainQueue();
}

void onMainQueue(const std::weak_ptr<TSScreenSharingSession>& weak, std::function<void(TSScreenSharingSession& session)> work) {
    // The state's owner is the main thread's queue (the one its checker names):
    // a caller there runs the work in place.
    if (platform::Queue::main()->isCurrent()) {
        if (const auto session = weak.lock())
            work(*session);
        return;
    }
    mainQueue()->async([weak, work = std::move(work)] {
        if (const auto session = weak.lock())
            work(*session);
    });
}

QDateTime now() {
    return mainQueue()->clock().now();
}

QVariantMap advisorInfo() {
    const auto session = TSUserSession::currentSession();
    return session ? session->info() : QVariantMap();
}

QString advisorTesseraIdText() {
    return QString::number(platform::integerValue(advisorInfo().value(QStringLiteral("tesseraId"))));
}

bool advisorOCRAccess() {
    return platform::boolValue(
        advisorInfo().value(QStringLiteral("screenSharingProfile")).toMap().value(QStringLiteral("ocrAccess")));
}

void logSessionEvent(qint64 eventId, qint64 sessionId, const QString& message, TSEventManager::MessageInLog shown) {
    TSEventManager::logEventWithIdentifier(eventId, platform::number(sessionId), message, shown);
}

void sendToWebService(const QVariantMap& request, TSCommunicationChannel::ReplyHandler handler) {
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (channel)
        channel->sendData(request, std::move(handler));
    else if (handler)
        handler(QVariant(), platform::Error(QStringLiteral("com.corvana.Tessera.app"), -1,
                                            QStringLiteral("The web service is not available.")));
}

} // namespace session_support

using namespace session_support;

namespace {

platform::Mutex bridgeFactoryMutex;
TSScreenSharingSession::BridgeFactory bridgeFactory TESSERA_GUARDED_BY(bridgeFactoryMutex);

} // namespace

std::shared_ptr<TSKelvaneInterfaceBridge> session_support::workingBridge(std::shared_ptr<TSSessionView> view) {
    TSScreenSharingSession::BridgeFactory factory;
    {
        platform::MutexLock lock(bridgeFactoryMutex);
        factory = bridgeFactory;
    }
    return factory ? factory(std::move(view)) : std::make_shared<TSKelvaneInterfaceBridge>(std::move(view));
}

namespace {

QString messageStatusLine(const QString& type, const QString& status, const QString& dateText) {
    const auto text = [](const char* key) { return localizedText(QLatin1String(key)); };
    if (type == QLatin1String("URL") && status == QLatin1String("YES"))
        return QStringLiteral("%1 - %2 - %3").arg(text("LOC_MessageTypeURL"), dateText, text("LOC_MessageStatusURLOpened"));
    if (type == QLatin1String("CLIPBOARD") && status == QLatin1String("YES"))
        return QStringLiteral("%1 - %2 - %3")
            .arg(text("LOC_MessageTypeClipboard"), dateText, text("LOC_MessageStatusClipboardCopied"));
    if (type == QLatin1String("URL") && status == QLatin1String("NO"))
        return QStringLiteral("%1 - %2 - %3").arg(text("LOC_MessageTypeURL"), dateText, text("LOC_MessageStatusDismiss"));
    if (type == QLatin1String("CLIPBOARD") && status == QLatin1String("NO"))
        return QStringLiteral("%1 - %2 - %3")
            .arg(text("LOC_MessageTypeClipboard"), dateText, text("LOC_MessageStatusDismiss"));
    return QStringLiteral("%1 - %2").arg(text("LOC_MessageTypeMessage"), dateText);
}

// One entry of "MessageList" from an element of the api 1059 reply.
QVariantMap messageEntry(const QVariantMap& element) {
    QVariantMap entry;
    if (element.contains(QStringLiteral("message")))
        entry.insert(QStringLiteral("messageText"), element.value(QStringLiteral("message")));
    if (element.contains(QStringLiteral("messageId")))
        entry.insert(QStringLiteral("messageId"), element.value(QStringLiteral("messageId")));
    if (element.contains(QStringLiteral("sentTime"))) {
        const double seconds = platform::doubleValue(element.value(QStringLiteral("sentTime")));
        const QDateTime sent = QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
        entry.insert(QStringLiteral("messageTime"), sent);
        if (element.contains(QStringLiteral("type"))) {
            entry.insert(QStringLiteral("messageStatus"), element.value(QStringLiteral("status")));
            entry.insert(QStringLiteral("status"),
                         messageStatusLine(platform::stringValue(element.value(QStringLiteral("type"))),
                                           platform::stringValue(element.value(QStringLiteral("status"))),
                                           shortDateMediumTimeText(sent)));
        }
    }
    if (element.contains(QStringLiteral("type")))
        entry.insert(QStringLiteral("messageType"), element.value(QStringLiteral("type")));
    return entry;
}

} // namespace

// --- Factory and construction -------------------------------------------------------

namespace {

// The session of the request's type, made with the neighbours.
std::shared_ptr<ScreenSharingSession> sessionOfType(const std::shared_ptr<TSScreenSharingRequest>& request,
                                                    const QVariantMap& userInfo,
                                                    const TSScreenSharingSession::Neighbours& neighbours) {
    const QVariant type = userInfo.value(Key::ssType);
    if (!type.isValid())
        return nullptr;
    if (platform::stringValue(type) == QLatin1String("TS"))
        return std::make_shared<TSScreenSharingSession>(request, userInfo, neighbours);
    if (platform::stringValue(type) == QLatin1String("RA"))
        return std::make_shared<ScreenSharingSession>(ScreenSharingSession::Kind::OutpostConsole, request, userInfo);
    return nullptr;
}

} // namespace

TSScreenSharingSession::Neighbours::Neighbours(std::shared_ptr<ApplicationMode> mode,
                                               std::shared_ptr<ApplicationEnvironment> environment,
                                               std::shared_ptr<SessionWindows> windows,
                                               std::shared_ptr<ApplicationActions> application,
                                               std::shared_ptr<TrainingCoordinator> training,
                                               std::shared_ptr<LiveMonitoringSignIn> liveMonitoring)
    : mode(mode),
      environment(environment),
      windows(std::move(windows)),
      application(std::move(application)),
      training(std::move(training)),
      liveMonitoring(std::move(liveMonitoring)) {
    if (!mode || !environment || !this->windows || !this->application || !this->training || !this->liveMonitoring)
        qFatal("The screen-sharing sessions were composed without one of their neighbours");
}

bool TSScreenSharingSession::isStandalone() const {
    const auto mode = neighbours_.mode.lock();
    return mode && mode->isStandalone();
}

bool TSScreenSharingSession::isNewQuillet() const {
    const auto mode = neighbours_.mode.lock();
    return mode && mode->isNewQuillet();
}

int TSScreenSharingSession::appEnvironment() const {
    const auto environment = neighbours_.environment.lock();
    return environment ? environment->appEnvironment() : int(ApplicationEnvironment::IT);
}

bool TSScreenSharingSession::connectingToVisionPro() const {
    const auto environment = neighbours_.environment.lock();
    return environment && environment->connectingToVisionPro();
}

TSScreenSharingSession::Factory TSScreenSharingSession::installFactory(Neighbours neighbours) {
    return setFactory([neighbours = std::move(neighbours)](const std::shared_ptr<TSScreenSharingRequest>& request,
                                                           const QVariantMap& userInfo) {
        return sessionOfType(request, userInfo, neighbours);
    });
}

TSScreenSharingSession::BridgeFactory TSScreenSharingSession::setBridgeFactoryForTesting(BridgeFactory factory) {
    platform::MutexLock lock(bridgeFactoryMutex);
    return std::exchange(bridgeFactory, std::move(factory));
}

TSScreenSharingSession::TSScreenSharingSession(const std::shared_ptr<TSScreenSharingRequest>& request,
                                               const QVariantMap& userInfo, Neighbours neighbours)
    : ScreenSharingSession(Kind::ScreenSharing, request, userInfo),
      neighbours_(std::move(neighbours)),
      d_(std::make_unique<Impl>()) {
    d_->bridge = std::make_shared<TSKelvaneInterfaceBridge>();
    d_->bridge->setScreenQualityMode(d_->screenQualityModeValue);
}

TSScreenSharingSession::~TSScreenSharingSession() {
    for (auto* timer : {&d_->reconnectTimer, &d_->durationTimer, &d_->resumeDelay, &d_->throttleTimer,
                        &d_->remoteSystemInfoRequestTimer, &d_->remoteSystemDefaultRequestTimer, &d_->detailsRequestTimer})
        if (*timer)
            (*timer)->cancel();
    d_->bridge->stopImageProcessing();
    // The view holds its delegate weakly: it tells this session nothing more.
    if (d_->notification)
        NotificationManager::removeNotificationsWith({d_->notification->identifier});
}

std::shared_ptr<TSScreenSharingSession> TSScreenSharingSession::self() {
    return std::static_pointer_cast<TSScreenSharingSession>(shared_from_this());
}

QVariant TSScreenSharingSession::info(const QString& key) const {
    return ScreenSharingSession::info().value(key);
}

QString TSScreenSharingSession::infoText(const QString& key) const {
    return platform::stringValue(info(key));
}

void TSScreenSharingSession::setInfo(const QString& key, const QVariant& value) {
    setUserInfoValue(key, value);
}

qint64 TSScreenSharingSession::infoSessionId() const {
    return platform::integerValue(info(Key::sessionId));
}

// --- Fields ---------------------------------------------------------------------------

std::shared_ptr<TSSessionView> TSScreenSharingSession::sessionView() const {
    d_->mainQueue.check("the session view");
    return d_->sessionView;
}

void TSScreenSharingSession::setSessionView(std::shared_ptr<TSSessionView> view) {
    d_->mainQueue.check("the session view");
    d_->sessionView = std::move(view);
}

std::shared_ptr<TSKelvaneInterfaceBridge> TSScreenSharingSession::kelvaneInterfaceBridge() const {
    d_->mainQueue.check("the recognition bridge");
    return d_->bridge;
}

std::shared_ptr<TSSessionRecoveryAttempter> TSScreenSharingSession::recoveryAttempter() const {
    d_->mainQueue.check("the recovery attempter");
    return d_->recoveryAttempter;
}

bool TSScreenSharingSession::isMaskOverride() const {
    d_->mainQueue.check("the mask override");
    return d_->isMaskOverride;
}
void TSScreenSharingSession::setIsMaskOverride(bool value) {
    d_->mainQueue.check("the mask override");
    d_->isMaskOverride = value;
}
bool TSScreenSharingSession::isManualMasked() const {
    d_->mainQueue.check("the manual mask");
    return d_->isManualMasked;
}
void TSScreenSharingSession::setIsManualMasked(bool value) {
    d_->mainQueue.check("the manual mask");
    d_->isManualMasked = value;
}
bool TSScreenSharingSession::isKelvaneOCRDisabled() const {
    d_->mainQueue.check("the recognition switch");
    return d_->isKelvaneOCRDisabled;
}
void TSScreenSharingSession::setIsKelvaneOCRDisabled(bool value) {
    d_->mainQueue.check("the recognition switch");
    d_->isKelvaneOCRDisabled = value;
}
bool TSScreenSharingSession::isPiiExist() const {
    d_->mainQueue.check("the personal data found");
    return d_->isPiiExist;
}
void TSScreenSharingSession::setIsPiiExist(bool value) {
    d_->mainQueue.check("the personal data found");
    d_->isPiiExist = value;
}
QString TSScreenSharingSession::piiType() const {
    d_->mainQueue.check("the personal data found");
    return d_->piiType;
}
void TSScreenSharingSession::setPiiType(const QString& value) {
    d_->mainQueue.check("the personal data found");
    d_->piiType = value;
}
QString TSScreenSharingSession::kelvaneMaskMessage() const {
    d_->mainQueue.check("the mask message");
    return d_->kelvaneMaskMessage;
}
void TSScreenSharingSession::setKelvaneMaskMessage(const QString& value) {
    d_->mainQueue.check("the mask message");
    d_->kelvaneMaskMessage = value;
}
qint32 TSScreenSharingSession::screenQualityModeValue() const {
    d_->mainQueue.check("the screen quality");
    return d_->screenQualityModeValue;
}
void TSScreenSharingSession::setScreenQualityModeValue(qint32 value) {
    d_->mainQueue.check("the screen quality");
    d_->screenQualityModeValue = value;
}
bool TSScreenSharingSession::oneWayChannelBlocked() const {
    return d_->oneWayChannelBlocked.get();
}
void TSScreenSharingSession::setOneWayChannelBlocked(bool value) {
    d_->oneWayChannelBlocked.set(value);
}
platform::ObserverToken TSScreenSharingSession::addOneWayChannelBlockedObserver(std::function<void(bool blocked)> observer) {
    return d_->oneWayChannelBlocked.addObserver(
        [observer = std::move(observer)](const bool&, const bool& blocked) { observer(blocked); });
}
void TSScreenSharingSession::removeOneWayChannelBlockedObserver(platform::ObserverToken token) {
    d_->oneWayChannelBlocked.removeObserver(token);
}
bool TSScreenSharingSession::isSystemReportNotOpen() const {
    d_->mainQueue.check("the system report flag");
    return d_->isSystemReportNotOpen;
}
void TSScreenSharingSession::setIsSystemReportNotOpen(bool value) {
    d_->mainQueue.check("the system report flag");
    d_->isSystemReportNotOpen = value;
}
std::optional<QDateTime> TSScreenSharingSession::startTime() const {
    d_->mainQueue.check("the start time");
    return d_->startTime;
}
std::optional<QDateTime> TSScreenSharingSession::endTime() const {
    d_->mainQueue.check("the end time");
    return d_->endTime;
}
void TSScreenSharingSession::setEndTime(std::optional<QDateTime> value) {
    d_->mainQueue.check("the end time");
    d_->endTime = std::move(value);
}
qint64 TSScreenSharingSession::terminationStatusCodeForTWS() const {
    d_->mainQueue.check("the termination status");
    return d_->terminationStatusCode;
}
QString TSScreenSharingSession::terminationStatusMessageForTWS() const {
    d_->mainQueue.check("the termination status");
    return d_->terminationStatusMessage;
}
void TSScreenSharingSession::setTerminationStatus(qint64 code, const QString& message) {
    d_->mainQueue.check("the termination status");
    d_->terminationStatusCode = code;
    d_->terminationStatusMessage = message;
}
bool TSScreenSharingSession::sessionCreationStatusSent() const {
    d_->mainQueue.check("the creation status");
    return d_->sessionCreationStatusSent;
}
bool TSScreenSharingSession::isUpdateQREventToTWS() const {
    d_->mainQueue.check("the QR event flag");
    return d_->isUpdateQREventToTWS;
}
QVariant TSScreenSharingSession::tsSessionID() const {
    d_->mainQueue.check("the analysed session id");
    return d_->tsSessionID;
}
QVariantList TSScreenSharingSession::messgaeEvents() const {
    d_->mainQueue.check("the device-state events");
    return d_->messgaeEvents;
}
void TSScreenSharingSession::appendMessgaeEvent(const QVariant& event) {
    d_->mainQueue.check("the device-state events");
    d_->messgaeEvents.append(event);
}
std::optional<platform::NotificationRequest> TSScreenSharingSession::notification() const {
    d_->mainQueue.check("the system-report notification");
    return d_->notification;
}
bool TSScreenSharingSession::hasStartupBlock() const {
    d_->mainQueue.check("the start-up handler");
    return bool(d_->startupBlock);
}
bool TSScreenSharingSession::isReconnectTimerArmed() const {
    d_->mainQueue.check("the reconnect timer");
    return d_->reconnectTimer.has_value();
}
bool TSScreenSharingSession::isDurationTimerArmed() const {
    d_->mainQueue.check("the duration timer");
    return d_->durationTimer.has_value();
}

void TSScreenSharingSession::callStartupBlock(const platform::OptionalError& error) {
    d_->mainQueue.check("the start-up handler");
    // A copy: the handler may start the session again, which replaces it.
    const Handler block = d_->startupBlock;
    if (block)
        block(QVariant(), error);
}

// --- Start and stop ---------------------------------------------------------------------

void TSScreenSharingSession::startWithOptions(const QVariantMap& options, Handler handler) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession startWithOptions:completionHandler:]");
    d_->mainQueue.check("a session's start");
    if (infoText(Key::mode) != QLatin1String("NORMAL"))
        getMessageForTransferConsult();

    // The default device image until the customer's details name the model.
    const QString deviceImage = connectingToVisionPro() ? QStringLiteral("visionProIcon")
                                : infoText(Key::iOSSession) == QLatin1String("YES")      ? QStringLiteral("greyiPhonesIcon")
                                                                                        : QStringLiteral("greyiMacIcon");
    setInfo(QStringLiteral("CustomerDeviceModel"), deviceImage);
    setInfo(QStringLiteral("CustomerDeviceModelSidePanel"), deviceImage);

    for (auto it = options.cbegin(); it != options.cend(); ++it)
        setInfo(it.key(), it.value());

    const auto view = sessionView();
    if (view)
        view->setDelegate(std::weak_ptr<platform::screensharing::ScreenSharingViewDelegate>(self()));
    setupSessionView();

    const bool restart = platform::boolValue(options.value(Key::sessionRestart)) && d_->startupBlock;
    if (!restart) {
        d_->startupBlock = std::move(handler);
        d_->closeBlock = nullptr;
    }
    if (restart)
        TSEventManager::logEventWithIdentifier(2017, platform::number(infoSessionId()), QStringLiteral("Screen sharing reconnect"));

    if (view)
        view->setHidden(true);
    d_->isUpdateQREventToTWS = false;
    establishScreenSharingSession();
    setInfo(Key::messageSupport, false);
}

void TSScreenSharingSession::startSessionWithHandler(Handler handler) {
    d_->mainQueue.check("a session's start");
    d_->startupBlock = std::move(handler);
    if (const auto view = sessionView())
        view->setDelegate(std::weak_ptr<platform::screensharing::ScreenSharingViewDelegate>(self()));
    establishScreenSharingSession();
}

void TSScreenSharingSession::stopWithError(const platform::OptionalError& error, Handler handler) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession stopWithError:WithHandler:]");
    // A failure that a callback stored stays as the status to report; a stop
    // turns only a status still unset into a normal termination.
    d_->mainQueue.check("a session's stop");
    if (d_->terminationStatusCode == -1) {
        d_->terminationStatusCode = 0;
        d_->terminationStatusMessage = QStringLiteral("Normal Termination");
    }
    if (error) {
        TS_LOG_ERROR("Failed to stop Session with Error=%@", *error);
        callStartupBlock(error);
    }
    d_->startupBlock = nullptr;
    ++d_->connectAttempt;  // a connection still waiting for its environment code stays undone
    stopTimer();
    stopReconnectingTimer();
    cancelDetailsRequest();
    if (const auto view = sessionView()) {
        view->closeSession();
        view->setDelegate({});
    }
    if (infoText(Key::reconnectScenario) == QLatin1String("NO")) {
        sendEndReasonToTWS();
        // The host's stop has terminated it at the web service already.
        if (!platform::boolValue(info(TerminatedAtWebServiceKey)))
            updateSessionTerminateStatusWithTWSWithStatusCode(terminationStatusCodeForTWS(), terminationStatusMessageForTWS());
    } else {
        setInfo(Key::reconnectScenario, QStringLiteral("NO"));
    }
    if (const auto posted = notification())
        NotificationManager::removeNotificationsWith({posted->identifier});
    if (handler)
        handler(QVariant(), error);
}

// --- Messages of a transferred or consulted session (api 1059) ----------------------------------

void TSScreenSharingSession::getMessageForTransferConsult() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession getMessageForTransferConsult]");
    const QVariantMap profile = advisorInfo().value(QStringLiteral("tesseraProfile")).toMap();
    if (!platform::boolValue(profile.value(QStringLiteral("messageAccess"))))
        return;
    std::weak_ptr<TSScreenSharingSession> weak = self();
    TSConfigurationManager::configurationForName(
        QStringLiteral("TS_ENABLE_MESSAGES"), [weak](const QVariant& value, const platform::OptionalError&) {
            TS_LOG_FUNCTION("-[TSScreenSharingSession getMessageForTransferConsult]_block_invoke");
            const auto session = weak.lock();
            if (!session || !platform::boolValue(value))
                return;
            const QVariant transferred = session->info(Key::transferSessionId);
            if (!transferred.isValid()) {
                TS_LOG_INFO("SessionId is nil for Consult Transfer Scenario.");
                return;
            }
            const QVariantMap request{
                {QStringLiteral("api"), platform::number(qint64(1059))},
                {QStringLiteral("inputParams"),
                 QVariantMap{{QStringLiteral("tesseraId"), advisorTesseraIdText()}, {QStringLiteral("sessionId"), transferred}}}};
            sendToWebService(request, [weak](const QVariant& reply, const platform::OptionalError&) {
                QVariantList entries;
                const QVariant messages =
                    reply.toMap().value(QStringLiteral("returnParams")).toMap().value(QStringLiteral("messages"));
                for (const QVariant& element : messages.toList())
                    if (platform::isDictionary(element))
                        entries.append(messageEntry(element.toMap()));
                mainQueue()->async([weak, entries] {
                    if (const auto session = weak.lock())
                        session->setInfo(Key::messageList, entries);
                });
            });
        });
}

} // namespace tessera
