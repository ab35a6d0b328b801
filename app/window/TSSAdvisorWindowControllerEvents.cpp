// What the advisor window does when a session's sharing pauses or resumes,
// the status message that tells the host of the advisor's pause or resume,
// the reconnect a tab asks for, the answers to the call/chat timer alert, and
// a tab's state notice.

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/AdvisorObservations.h"
#include "app/window/TSSAdvisorWindowControllerPrivate.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/Format.h"
#include "platform/Queue.h"
#include "platform/Value.h"

namespace tessera {

namespace {

QVariant sessionNumber(const QVariantMap& info) {
    return platform::number(platform::integerValue(info.value(SessionInfoKey::sessionId)));
}

void putIfPresent(QVariantMap& map, const QString& key, const QVariant& value) {
    if (value.isValid() && !platform::isNull(value))
        map.insert(key, value);
}

} // namespace

// --- pause and resume ----------------------------------------------------------------------------------

void TSSAdvisorWindowController::listenEventWithSession(const std::shared_ptr<ScreenSharingSession>& session,
                                                        qint64 eventID, const QVariant& /*data*/) {
    // The session tells from its own callbacks; the window reacts on the main queue.
    if (!platform::Queue::main()->isCurrent()) {
        platform::Queue::main()->async([weak = weak_from_this(), session, eventID] {
            if (const auto self = weak.lock())
                self->listenEventWithSession(session, eventID, QVariant());
        });
        return;
    }
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController listenEventWithSession:withEventID:withData:]");
    if (eventID == ScreenSharingSession::SessionEndedEvent) {
        hostsQuestionOutlivedItsSession();
        return;
    }
    const auto paused = std::dynamic_pointer_cast<TSScreenSharingSession>(session);
    if (!paused || (eventID != 2001 && eventID != 2002))
        return;
    const QVariantMap info = paused->userInfo();
    const QVariant clear = info.value(SessionInfoKey::customerCorvanaId);
    const QString masked =
        platform::isString(clear) ? QuarkUtil::maskCustomerCorvanaIDWithCustomerID(clear.toString()) : QString();
    const QString text = localizedFormat(QStringLiteral("LOC_TSSCustomerCorvanaIdSessionMessage"), masked,
                                         platform::stringValue(info.value(QStringLiteral("ComputerName"))));
    const std::shared_ptr<ApplicationActions>& actions = d_->application.actions;
    if (eventID == 2001) {
        actions->showOSNotification(localizedText(QStringLiteral("LOC_TSSTesseraScreenSharingPausedTitle")), text);
        TSEventManager::logEventWithIdentifier(2001, sessionNumber(info), QStringLiteral("Screensharing paused"));
        // The paused session is no longer analysed; the visible one goes on.
        TS_LOG_DEBUG("Stopping Kelvane for session with ID %@", info.value(SessionInfoKey::sessionId));
        paused->stopOCR();
        TS_LOG_INFO("Session Paused with session id=%@", info.value(SessionInfoKey::sessionId));
        TS_LOG_INFO("Activating pause mask id=%@", info.value(SessionInfoKey::sessionId));
        const auto active = getActiveSession();
        const QString activeId = active ? platform::stringValue(active->userInfo().value(SessionInfoKey::sessionId)) : QString();
        if (active && activeId == platform::stringValue(info.value(SessionInfoKey::sessionId))) {
            if (const MaskType shown = d_->masking->maskType(); shown == MaskTypeAutomatic || shown == MaskTypeManual)
                resetOCRMaskForSession(paused);
            d_->masking->addOCROverlayMask(MaskTypePause, paused);
        }
        return;
    }
    actions->showOSNotification(localizedText(QStringLiteral("LOC_TSSTesseraScreenSharingResumedTitle")), text);
    TSEventManager::logEventWithIdentifier(2002, sessionNumber(info), QStringLiteral("Screensharing resumed"));
    d_->masking->handlePauseMaskAfterSessionResumeForSession(paused);
}

qint64 TSSAdvisorWindowController::maskType() const {
    return d_->masking->maskType();
}

// --- the host's status message -----------------------------------------------------------------------------

void TSSAdvisorWindowController::updateSessionStateToHostAppFor(bool resumed) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController updateSessionStateToHostAppFor:]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController updateSessionStateToHostAppFor:]");
    const std::optional<QVariantMap> payload = payloadForUpdateSessionStatusOperationFor(resumed);
    TS_LOG_INFO("update session state payload %@", payload ? QVariant(maskedPayloadForLog(*payload)) : QVariant());
    if (payload) {
        if (const auto link = TSCommunicationChannel::channelWithIdentifier(1)) {
            link->sendData(*payload, [](const QVariant& reply, const platform::OptionalError& error) {
                TAV_LOG_FUNCTION("-[TSSAdvisorWindowController updateSessionStateToHostAppFor:]_block_invoke");
                if (error)
                    TS_LOG_ERROR("Failed to update session state to Quillet with Error=%@", *error);
                TS_LOG_INFO("update session state returnedData %@", reply);
            });
        }
    }
    const auto active = getActiveSession();
    const QVariantMap info = active ? active->userInfo() : QVariantMap();
    TSEventManager::logEventWithIdentifier(
        2068, sessionNumber(info),
        QStringLiteral("Updated Tessera Session Success State to Quillet with LsId:%1")
            .arg(platform::stringValue(info.value(SessionInfoKey::lsid))));
}

std::optional<QVariantMap> TSSAdvisorWindowController::payloadForUpdateSessionStatusOperationFor(bool resumed) const {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController payloadForUpdateSessionStatusOperationFor:]");
    if (isStandaloneSessionFromQuillet())
        return std::nullopt;
    TS_LOG_INFO("create payload for pause resume START");
    const auto active = getActiveSession();
    const QVariantMap info = active ? active->userInfo() : QVariantMap();
    QVariantMap parameter;
    putIfPresent(parameter, QStringLiteral("LSID"), info.value(SessionInfoKey::lsid));
    parameter.insert(QStringLiteral("SS_TYPE"), QStringLiteral("TS"));
    putIfPresent(parameter, QStringLiteral("SESSION_KEY"), info.value(SessionInfoKey::sessionId));
    putIfPresent(parameter, QStringLiteral("CUSTOMER_CORVANA_ID"), info.value(SessionInfoKey::customerCorvanaId));
    parameter.insert(QStringLiteral("SESSION_TYPE"), resumed ? QStringLiteral("SESSION_RESUME") : QStringLiteral("SESSION_PAUSE"));
    putIfPresent(parameter, QStringLiteral("SESSION_ID"), info.value(SessionInfoKey::sessionId));
    QVariantMap payload;
    putIfPresent(payload, QStringLiteral("API_VERSION"), operations::apiVersion());
    putIfPresent(payload, QStringLiteral("INTERACTION_ID"), info.value(SessionInfoKey::quilletInteractionId));
    payload.insert(QStringLiteral("MESSAGE_ID"), QStringLiteral("2002"));
    payload.insert(QStringLiteral("EVENT_TYPE"), QStringLiteral("SESSION_STATUS"));
    payload.insert(QStringLiteral("TXN_GUID"), TSUtility::generateGUID());
    payload.insert(QStringLiteral("STATUS_CODE"), platform::number(qint64(0)));
    payload.insert(QStringLiteral("EVENT_PARAM"), QVariantList{parameter});
    TS_LOG_INFO("Payload created for pause resume END %@", maskedPayloadForLog(payload));
    return payload;
}

QVariantMap TSSAdvisorWindowController::maskedPayloadForLog(QVariantMap payload) {
    QVariantList parameters;
    for (const QVariant& entry : payload.value(QStringLiteral("EVENT_PARAM")).toList()) {
        QVariantMap parameter = entry.toMap();
        const QVariant clear = parameter.value(QStringLiteral("CUSTOMER_CORVANA_ID"));
        if (platform::isString(clear))
            parameter.insert(QStringLiteral("CUSTOMER_CORVANA_ID"), QuarkUtil::maskCustomerCorvanaIDWithCustomerID(clear.toString()));
        parameters.append(parameter);
    }
    if (payload.contains(QStringLiteral("EVENT_PARAM")))
        payload.insert(QStringLiteral("EVENT_PARAM"), parameters);
    return payload;
}

// --- a tab's reconnect --------------------------------------------------------------------------------------------

void TSSAdvisorWindowController::sessionViewControllerDidReturnError(const std::shared_ptr<TSSAdvisorViewController>& /*tab*/,
                                                                    const platform::OptionalError& /*error*/,
                                                                    std::function<void(const platform::OptionalError&)> block) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController sessionViewController:didReturnError:withBlock:]");
    const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(getActiveSession());
    if (!session)
        return;
    session->sendEndReasonToTWS();
    const QVariantMap info = session->userInfo();
    d_->tabState.setIOSSession(platform::stringValue(info.value(SessionInfoKey::iOSSession)) == QLatin1String("YES"));
    const QString identifier =
        NSStringTSString::stringByReplacingControlCharacters(platform::stringValue(info.value(SessionInfoKey::customerCorvanaId)))
            .toLower();
    const bool iOS = d_->tabState.isIOSSession();
    std::weak_ptr<TSSAdvisorWindowController> weak = weak_from_this();
    std::weak_ptr<TSScreenSharingSession> weakSession = session;
    TSUtility::getLoggedInMacIOSdevice(identifier, [weak, weakSession, iOS, block](const QList<QByteArray>& macDevices,
                                                                                  const QList<QByteArray>& mobileDevices) {
        const qint64 count = iOS ? mobileDevices.size() : macDevices.size();
        // The session's information is written on the main queue.
        platform::Queue::main()->async([weak, weakSession, count, block] {
            const auto self = weak.lock();
            const auto session = weakSession.lock();
            if (!self || !session)
                return;
            self->reconnect(session, count, block);
        });
    });
}

void TSSAdvisorWindowController::reconnect(const std::shared_ptr<TSScreenSharingSession>& session, qint64 deviceCount,
                                           const std::function<void(const platform::OptionalError&)>& block) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController sessionViewController:didReturnError:withBlock:]_block_invoke");
    session->setUserInfoValue(SessionInfoKey::reconnectScenario, QStringLiteral("YES"));
    // A new invitation: none of the last one's answers holds.
    session->setUserInfoValue(SessionInfoKey::invitationAccepted, QVariant());
    session->setUserInfoValue(QStringLiteral("deviceCount"), platform::number(deviceCount));
    const std::optional<QVariantMap> request = payloadForGetTokenForTWS(quint64(std::max<qint64>(0, deviceCount)));
    TSEventManager::logEventWithIdentifier(2090, sessionNumber(session->userInfo()), QStringLiteral("Initiate session reconnect"));
    const auto webService = TSCommunicationChannel::channelWithIdentifier(0);
    if (!request || !webService)
        return;
    std::weak_ptr<TSSAdvisorWindowController> weak = weak_from_this();
    std::weak_ptr<TSScreenSharingSession> weakSession = session;
    webService->sendData(*request, [weak, weakSession, block](const QVariant& reply, const platform::OptionalError& error) {
        TAV_LOG_FUNCTION("-[TSSAdvisorWindowController sessionViewController:didReturnError:withBlock:]_block_invoke_2");
        if (error) {
            TS_LOG_INFO("Session reconnect API failed with error:%@", *error);
            return;
        }
        const QVariantMap answer = reply.toMap();
        const QVariant code = answer.value(QStringLiteral("responseCode"));
        if (!platform::isNumber(code) && !platform::isString(code)) {
            TS_LOG_INFO("Session reconnect API failed with server error response code:%ld", qint64(0));
            return;
        }
        const qint64 responseCode = platform::integerValue(code);
        if (responseCode != 0) {
            TS_LOG_INFO("Session reconnect API failed with server error response code:%ld", responseCode);
            if (responseCode == 1090 && block)
                platform::Queue::main()->async([block, message = platform::stringValue(answer.value(QStringLiteral("responseMessage")))] {
                    block(platform::Error(QStringLiteral("serverResponseErrorDomain"), 1090, message));
                });
            return;
        }
        TS_LOG_DEBUG("returnedData: %@", QStringLiteral("(token reply)"));
        const QVariant token = answer.value(QStringLiteral("returnParams")).toMap().value(SessionInfoKey::ssToken);
        platform::Queue::main()->async([weak, weakSession, token] {
            const auto self = weak.lock();
            const auto session = weakSession.lock();
            if (!self || !session)
                return;
            session->setUserInfoValue(SessionInfoKey::ssToken, token);
            self->createSession(session);
        });
    });
}

void TSSAdvisorWindowController::sessionViewcontrollerDidChangeState(const std::shared_ptr<TSSAdvisorViewController>& /*tab*/,
                                                                    int state) {
    if (state != 3)
        return;
    ui().window->show();
    d_->window->raise();
}

// --- the call/chat timer ----------------------------------------------------------------------------------------

void TSSAdvisorWindowController::updateCallChatTimerEventsWithEvent(const QString& answer) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController updateCallChatTimerEventsWithEvent:]");
    TS_LOG_INFO("Session_Status_Event=%@", answer);
    const auto active = getActiveSession();
    const QVariant sessionId = active ? active->userInfo().value(SessionInfoKey::sessionId) : QVariant();
    if (!sessionId.isValid() || platform::isNull(sessionId))
        return;
    struct Answer {
        const char* text;
        const char* uniqueId;
        const char* value;
        qint64 event;
        const char* message;
    };
    static constexpr Answer answers[] = {
        {"Continue", "Tessera_Session.TimerAlert_ContinueSession", "CallChatTimerAlert ContinueSession Clicked", 2099,
         "Tessera call chat timer alert continue session clicked."},
        {"End Session", "Tessera_Session.TimerAlert_EndSession", "CallChatTimerAlert EndSession Clicked", 2100,
         "Tessera call chat timer alert end session  clicked."},
        {"Auto Closed", "Tessera_Session.TimerAlert_AutoClosed", "CallChatTimerAlert AutoClosed", 2101,
         "Tessera call chat timer alert auto session closed"},
    };
    for (const Answer& known : answers) {
        if (answer != QLatin1String(known.text))
            continue;
        TracewellReporterHelper::reportEventWithUniqueID(QString::fromLatin1(known.uniqueId),
                                                         QStringLiteral("TSSAdvisorWindowController"),
                                                         QString::fromLatin1(known.value));
        TSEventManager::logEventWithIdentifier(known.event, platform::number(platform::integerValue(sessionId)),
                                               QString::fromLatin1(known.message));
        return;
    }
}

void TSSAdvisorWindowController::invalidateCallChatTimer() {
    const std::optional<platform::Cancellable> timer = callChatFrequencyTimer();
    if (timer && !timer->isCancelled()) {
        timer->cancel();
        setCallChatFrequencyTimer(std::nullopt);
    }
}

// The host's session answered: a window the host opened comes to the front,
// and a call that has not begun ends its chat timer.
ObservationEnd observed::screenSharingResponseChanged(TSSAdvisorWindowController& window, const ObservedChange&) {
    onMainQueue(window, [](TSSAdvisorWindowController& self) {
        const auto tab = self.getActiveContentViewController();
        if (self.isSessionCreatedFromQuillet() && tab && tab->screensharingResponseReceived().get()) {
            self.window()->raise();
            self.window()->activateWindow();
        }
        if (tab && tab->screenSharingView() && tab->screenSharingView()->sessionState() <= 1)
            self.invalidateCallChatTimer();
    });
    return ObservationEnd::Logged;
}

} // namespace tessera
