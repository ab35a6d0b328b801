// What a session reports: its status and termination to the web service, its
// audit events, its close reasons and errors, and its payloads for the host
// application.

#include "app/session/TSScreenSharingSession.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/TSOperation.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/channels/operations/TSSessionRecoveryAttempter.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TSUtilityAlerts.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSKelvaneInterfaceBridge.h"
#include "app/session/TSScreenSharingSessionPrivate.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/session/TSSessionView.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSUserSession.h"
#include "platform/Format.h"
#include "platform/Json.h"
#include "platform/Value.h"

#include <atomic>
#include <cmath>

namespace tessera {

using Key = SessionInfoKey;
using namespace session_support;

namespace {


// The unit as text, for the comparisons with "PW" below. Before sign-in the advisor information is
// empty, so there is no unit to read.
QString advisorBusinessUnit() {
    return platform::stringValue(advisorInfo().value(QStringLiteral("advisorBusinessUnit")));
}

} // namespace

// --- Session status (api 1002) ---------------------------------------------------------------

void TSScreenSharingSession::updateSessionStatusWithStatusCode(qint64 statusCode, const std::optional<QString>& reason) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession updateSessionStatusWithStatusCode:reason:]");
    // One copy of the session's info feeds the whole request. The local name hides the info()
    // method, so lookups in this method go to the copy, while the reply handler has to ask the
    // session itself.
    const QVariantMap info = userInfo();
    QVariantMap parameters;
    parameters.insert(QStringLiteral("sessionCreationStatus"), platform::number(statusCode));
    parameters.insert(QStringLiteral("lsid"), info.value(Key::lsid));
    parameters.insert(QStringLiteral("sessionId"), info.value(Key::sessionId));
    parameters.insert(QStringLiteral("reason"), reason.value_or(QString()));
    const auto started = startTime();
    // The start goes out in whole seconds since the epoch, rounded to the nearest:
    // 1,700,000,000,600 ms becomes 1,700,000,001. A session that has not started sends 0.
    const double seconds = started ? double(started->toMSecsSinceEpoch()) / 1000.0 : 0.0;
    parameters.insert(QStringLiteral("startTime"), std::round(seconds));
    parameters.insert(QStringLiteral("businessUnit"), advisorInfo().value(QStringLiteral("advisorBusinessUnit")));
    parameters.insert(QStringLiteral("tesseraId"), advisorTesseraIdText());
    // The test is for the key and not for its value, so a key that is present with a null value is
    // still copied. Absent keys stay out of the request.
    const auto copyIfPresent = [&](const QString& from, const QString& to) {
        if (info.contains(from))
            parameters.insert(to, info.value(from));
    };
    copyIfPresent(Key::caseId, QStringLiteral("caseId"));
    copyIfPresent(Key::customerCorvanaId, QStringLiteral("customerCorvanaId"));
    copyIfPresent(Key::systemInfoUsername, QStringLiteral("userName"));
    copyIfPresent(Key::computerName, QStringLiteral("machineName"));
    copyIfPresent(Key::systemInfoSerialNumber, QStringLiteral("serialNumber"));
    // Unlike the optional values around it, the model is sent in every request, as empty text when
    // it is not known.
    parameters.insert(QStringLiteral("machineModelId"),
                      info.contains(Key::computerModel) ? info.value(Key::computerModel) : QVariant(QString()));
    copyIfPresent(Key::systemInfoOSVersion, QStringLiteral("osVersion"));
    // The type is put into the request only where it disagrees with the headset flag. A headset
    // recorded as "iOS" is sent as "visionOS"; a device recorded as "visionOS" without the flag is
    // sent as "iOS" when iOSSession is "YES" and as "macOS" for another value. With no iOSSession
    // entry the second correction is not made.
    if (info.contains(Key::osType)) {
        const QString osType = platform::stringValue(info.value(Key::osType));
        const bool headset = platform::boolValue(info.value(Key::visionOSDevice));
        if (headset && osType != QLatin1String("visionOS")) {
            TS_LOG_INFO("Updating OS Type from %@ to visionOS.", osType);
            parameters.insert(QStringLiteral("osType"), QStringLiteral("visionOS"));
        } else if (!headset && osType == QLatin1String("visionOS") && info.contains(Key::iOSSession)) {
            if (platform::stringValue(info.value(Key::iOSSession)) == QLatin1String("YES")) {
                TS_LOG_INFO("Updating OS Type from %@ to iOS.", osType);
                parameters.insert(QStringLiteral("osType"), QStringLiteral("iOS"));
            } else {
                TS_LOG_INFO("Updating OS Type from %@ to macOS.", osType);
                parameters.insert(QStringLiteral("osType"), QStringLiteral("macOS"));
            }
        }
    }
    const QVariantMap request{{QStringLiteral("api"), platform::number(qint64(1002))},
                              {QStringLiteral("inputParams"), parameters}};
    std::weak_ptr<TSScreenSharingSession> weak = self();
    sendToWebService(request, [weak](const QVariant& reply, const platform::OptionalError& error) {
        TS_LOG_FUNCTION("-[TSScreenSharingSession updateSessionStatusWithStatusCode:reason:]_block_invoke");
        // The request does not keep the session alive, and a reply for a released session is
        // dropped before anything is stored or shown.
        const auto session = weak.lock();
        if (!session)
            return;
        TS_LOG_INFO("Receive the Update \"Session Creation\" Status from TWS");
        if (error) {
            TS_LOG_ERROR("error %@", *error);
            return;
        }
        TS_LOG_INFO("TWS Response %@",
                    NSStringTSString::removeWhitespaceAndNewlineCharacterSet(platform::description(reply)));
        // A reply that is no dictionary gives an empty map here, so the lookups below find nothing
        // instead of failing.
        const QVariantMap answer = reply.toMap();
        // The product name is stored before the code is judged, so a refused reply can set it too.
        // It has to precede the update to the host application below, whose payload sends it as
        // DEVICE_NAME.
        if (platform::isDictionary(reply))
            session->setInfo(Key::productName, QuarkUtil::getProductNameFromResponse(reply));
        const QVariant code = answer.value(QStringLiteral("responseCode"));
        // Acceptance needs all of it: a dictionary, a code that is present and 0, and a
        // returnParams dictionary. A reply with code 0 but no returnParams counts as not accepted.
        const bool accepted = platform::isDictionary(reply) && code.isValid() && platform::integerValue(code) == 0
            && platform::isDictionary(answer.value(QStringLiteral("returnParams")));
        if (!accepted) {
            // Code 1112 is the one refusal the advisor sees: the active session view is closed and
            // an alert says that the session is blocked. Other refusals are only logged.
            if (code.isValid() && platform::integerValue(code) == 1112) {
                // Windows and alerts are main-queue work. The block takes the windows object and
                // not the session, so it still runs if the session is released in between, and it
                // asks for the active window at that moment.
                mainQueue()->async([windows = session->neighbours_.windows] {
                    if (const auto window = windows->activeWindow())
                        window->handleCloseActiveSessionView();
                    TSUtilityAlerts::showAlertWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")),
                                                        localizedText(QStringLiteral("LOC_SSRSessionBlocked")), QString(),
                                                        platform::AlertStyle::Critical);
                });
            }
        } else {
            const auto advisor = TSUserSession::currentSession();
            // For retail advisors the host application is told as soon as the service accepts the
            // session. A standalone session is left out of this update.
            if (advisor && advisor->isRetailUnit() && !session->isStandalone()) {
                TS_LOG_INFO("Update session_status to Retail business unit");
                session->updateSessionStateToClientApp();
            }
            // The id is read now and captured by value, so the posted block does not depend on the
            // session still being there.
            const QVariant sessionId = session->info(Key::sessionId);
            mainQueue()->async([sessionId, windows = session->neighbours_.windows] {
                const auto window = windows->activeWindow();
                if (!window)
                    return;
                // The headset test looks at the session the window shows when the block runs.
                // Sharing starts unless that is a headset and the advisor's
                // visionOSRecordingEnabled is off.
                const auto active = window->getActiveSession();
                const bool headset = active && platform::boolValue(active->userInfo().value(Key::visionOSDevice));
                if (!headset || platform::boolValue(advisorInfo().value(QStringLiteral("visionOSRecordingEnabled"))))
                    window->startScreenSharingInActiveContentView();
                // The list entry is set to "Active" even when the headset rule above kept sharing
                // from starting.
                window->updateSessionStatusInWindowList(platform::stringValue(sessionId), QStringLiteral("Active"));
            });
        }
        TS_LOG_INFO("Response from TWS (Session Creation Status) - Response Code:%ld Message: %@",
                    platform::integerValue(code), answer.value(QStringLiteral("responseMessage")));
    });
}

// --- Termination status (api 1111) ------------------------------------------------------------

QVariantMap TSScreenSharingSession::sessionTerminateStatusMessageForTWSWithStatusCode(qint64 statusCode,
                                                                                     const QString& reason) const {
    // "PW" is the type when neither special mode applies. Training is tested first, so a training
    // session that is also being monitored is reported as "TR" and not as "LM".
    QString sessionType = QStringLiteral("PW");
    if (neighbours_.training->isTrainingSession())
        sessionType = QStringLiteral("TR");
    else if (neighbours_.liveMonitoring->isLiveMonitoringInProgress())
        sessionType = QStringLiteral("LM");
    const QVariantMap parameters{{QStringLiteral("sessionId"), info(Key::sessionId)},
                                 {QStringLiteral("tesseraId"), advisorTesseraIdText()},
                                 {QStringLiteral("lsid"), info(Key::lsid)},
                                 {QStringLiteral("reasonCode"), platform::number(statusCode)},
                                 {QStringLiteral("reason"), reason},
                                 {QStringLiteral("sessionType"), sessionType}};
    return {{QStringLiteral("api"), platform::number(qint64(1111))}, {QStringLiteral("inputParams"), parameters}};
}

void TSScreenSharingSession::updateSessionTerminateStatusWithTWSWithStatusCode(qint64 statusCode, const QString& reason) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession updateSessionTerminateStatusWithTWSWithStatusCode:reason:]");
    TS_LOG_INFO("Before Sending the request of Update \"Session Termination\" status to TWS");
    // The service identifies the session by these two ids. A session that ends before it received
    // both has nothing to terminate there, so no request goes out.
    if (!info(Key::lsid).isValid() || !info(Key::sessionId).isValid())
        return;
    // The handler captures nothing of the session and only logs. The request can therefore be sent
    // while the session is being torn down, and its answer may come after the session is gone.
    sendToWebService(sessionTerminateStatusMessageForTWSWithStatusCode(statusCode, reason),
                     [](const QVariant& reply, const platform::OptionalError& error) {
                         TS_LOG_FUNCTION(
                             "-[TSScreenSharingSession updateSessionTerminateStatusWithTWSWithStatusCode:reason:]_block_invoke");
                         if (error) {
                             TS_LOG_ERROR("Session Termination Update ststus=Failed");
                             TS_LOG_ERROR("Failed to update session termination ststus with Error=%@", *error);
                         }
                         TS_LOG_INFO("Receive the Update \"Session Termination\" Status from TWS");
                         const QVariantMap answer = reply.toMap();
                         TS_LOG_INFO("Response from TWS (Session Termination) - Response Code:%ld Message: %@",
                                     platform::integerValue(answer.value(QStringLiteral("responseCode"))),
                                     answer.value(QStringLiteral("responseMessage")));
                     });
}

// --- Connection finished ------------------------------------------------------------------------

void TSScreenSharingSession::updateSessionCreationStatusWithTWSWithStatusCode(qint64, const QString&) {
    // What happens here depends on whether the creation status was already marked and not on the
    // two arguments: a first connection only sets the marks, a later one is handled as a
    // reconnection.
    TS_LOG_FUNCTION("-[TSScreenSharingSession updateSessionCreationStatusWithTWSWithStatusCode:reason:]");
    TS_LOG_DEBUG("START");
    const qint64 sessionId = infoSessionId();
    if (sessionCreationStatusSent()) {
        logSessionEvent(2017, sessionId, QStringLiteral("Screen sharing reconnect"));
        const auto window = delegate();
        // The window may be absent. Then just its own settings and the overlay timer are skipped,
        // while image processing below can still start again.
        if (window) {
            window->setIsOverrideMask(false);
            window->setIsOCREnabled(advisorOCRAccess());
        }
        // Analysis is resumed only where it is enabled for the session and the mask is not
        // overridden; starting it regardless would undo the override.
        if (TSUtility::isKelvaneEnabledForCurrentSession() && !isMaskOverride()) {
            if (window)
                window->startOverlayTimer();
            const auto view = sessionView();
            const qint32 analysed = qint32(platform::integerValue(tsSessionID()));
            // The iOS processing needs both an iOS session and a connected view; the remaining
            // cases take the macOS call.
            if (infoText(Key::iOSSession) == QLatin1String("YES") && view && view->isConnected())
                kelvaneInterfaceBridge()->startImageProcessingForIOS(analysed, screenQualityModeValue());
            else
                kelvaneInterfaceBridge()->startImageProcessingForMacOS(analysed, screenQualityModeValue());
        }
    }
    d_->mainQueue.check("the creation status");
    // The mark is set after the test above. Set earlier, it would make the very first connection
    // look like a reconnection and log event 2017. It is kept twice, as a member for this class
    // and in the info map for readers of the session's info.
    d_->sessionCreationStatusSent = true;
    setInfo(Key::sessionCreationStatusSent, true);
    const auto request = parentRequest();
    // This stands outside the reconnection branch, so it is evaluated each time a connection
    // finishes. The value must be true here; the payload methods below already react to the mere
    // presence of the key.
    if (request && platform::boolValue(request->userInfo().value(RequestInfoKey::isStandAloneSessionFromQuillet))) {
        if (infoText(Key::iOSSession) == QLatin1String("YES")) {
            logSessionEvent(3102, sessionId, QStringLiteral("Tessera iOS Standalone session created from Quillet"));
            TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("TSStandaloneSessionFromQuillet.iOS_Session"),
                                                             SessionClassName,
                                                             QStringLiteral("Tessera Standalone iOS Session From Quillet"));
        } else {
            logSessionEvent(3101, sessionId, QStringLiteral("Tessera macOS Standalone session created from  Quillet"));
            TracewellReporterHelper::reportEventWithUniqueID(
                QStringLiteral("TSStandaloneSessionFromQuillet.macOS_Session"), SessionClassName,
                QStringLiteral("Tessera Standalone macOS Session From Quillet"));
        }
    }
    TS_LOG_DEBUG("END");
}

// --- Events -------------------------------------------------------------------------------------

void TSScreenSharingSession::sendEndReasonToTWS() {
    const QVariant reason = info(Key::sessionEndedReason);
    QString text;
    // The missing or empty reason is tested first, since it means the advisor's own end and would
    // otherwise fall through to the last text. For example, no reason gives the advisor, 7 the
    // customer, and 3 ScreenSharing.
    if (!reason.isValid() || platform::stringValue(reason).isEmpty())
        text = QStringLiteral("Advisor ended the session");
    else if (platform::integerValue(reason) == 7)
        text = QStringLiteral("Customer ended the session");
    else
        text = QStringLiteral("ScreenSharing ended the session");
    logSessionEvent(2016, infoSessionId(), text);
}

void TSScreenSharingSession::updateTWSWithEventForReloadIXSCacheSessionStatus() {
    // The flag is set by createSessionForReconnectScenario when a fresh token arrives. An ordinary
    // connection finds it unset and logs nothing.
    if (platform::boolValue(info(Key::reconnectIXSSession)))
        logSessionEvent(2031, infoSessionId(), QStringLiteral("Reloading IXS cache session was successful for reconnect scenario."));
    // Clearing the flag keeps one fresh token from being reported again at the next connection.
    setInfo(Key::reconnectIXSSession, false);
}

void TSScreenSharingSession::updateQREventToTWS() {
    // The session must be marked "NO" explicitly. Other sessions return before the flag below is
    // spent, so a later call can still report once the mark is there.
    if (infoText(Key::iOSSession) != QLatin1String("NO"))
        return;
    d_->mainQueue.check("the QR event flag");
    if (d_->isUpdateQREventToTWS)
        return;
    // The flag is set before the view is asked, so the first qualifying call decides for good: if
    // the invitation was not accepted over the QR service by then, no later call logs the event.
    d_->isUpdateQREventToTWS = true;
    const auto view = sessionView();
    if (view && view->ixsInviteAcceptedWithScreenSharingQRService())
        logSessionEvent(2093, infoSessionId(), QStringLiteral("Invite Accepted ON QR Service"));
}

void TSScreenSharingSession::updateSessionPergolaEvent() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession updateSessionPergolaEvent]");
    const QVariant state = info(Key::deviceState);
    if (!state.isValid()) {
        TS_LOG_ERROR("No Pergola Session Event to publish");
        return;
    }
    // A state that cannot be written as JSON is logged and dropped; the session's info is then
    // left unmarked.
    const auto json = platform::writeJson(state, true);
    if (!json) {
        TS_LOG_INFO("Got an error while parsing Pergola Session Event: %@", json.error());
        return;
    }
    logSessionEvent(2120, infoSessionId(), QString::fromUtf8(*json));
    // The mark follows the event, so it stands only for a state that was really handed on.
    setInfo(Key::updatePergolaState, true);
}

void TSScreenSharingSession::handleEventwithID(qint64 eventID) {
    // Without a delegate window the event is dropped and not kept for later.
    if (const auto window = delegate())
        window->listenEventWithSession(self(), eventID, QVariant());
}

// --- Close reasons and errors ---------------------------------------------------------------------

QVariantMap TSScreenSharingSession::CloseReason::toMap() const {
    return {{QStringLiteral("reasonCode"), reasonCode},
            {QStringLiteral("reason"), reason},
            {QStringLiteral("reasonLocalized"), reasonLocalized}};
}

std::optional<QString> TSScreenSharingSession::getMaskCorvanaID() const {
    TS_LOG_FUNCTION("-[TSScreenSharingSession getMaskCorvanaID]");
    TS_LOG_INFO("-[TSScreenSharingSession getMaskCorvanaID]");
    // The result can be empty. getSessionCloseReason then puts empty text in the customer's place
    // in its message.
    return TSUtility::customerCorvanaIDWithUserInfo(userInfo());
}

TSScreenSharingSession::CloseReason TSScreenSharingSession::getSessionCloseReason(const QString& name) const {
    TS_LOG_FUNCTION("-[TSScreenSharingSession getSessionCloseReason:]");
    // Names are matched whole and with case, so "userdeclined" would end in the unknown reason.
    // Several names can lead to one record.
    const auto is = [&name](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&name](const char* n) { return name == QLatin1String(n); });
    };
    // The text names the customer, as the decline's does.
    const auto unanswered = [&] {
        return localizedFormat(QStringLiteral("LOC_RemoteUnanswered"), getMaskCorvanaID().value_or(QString()));
    };
    CloseReason record;
    // The record's code can differ from the name passed in: "RemoteDeclined" and "UserCanceled"
    // both come back as "UserDeclined". Callers have to compare with the returned code. Code and
    // reason are fixed English texts; only reasonLocalized follows the advisor's language.
    if (is({"UserDeclined", "UserCanceled", "RemoteDeclined"})) {
        record = {QStringLiteral("UserDeclined"), QStringLiteral("The customer declined the request."),
                  localizedFormat(QStringLiteral("LOC_RemoteDeniedRequest"), getMaskCorvanaID().value_or(QString()))};
    } else if (is({"UserDidNotAnswer"})) {
        record = {QStringLiteral("UserDidNotAnswer"), QStringLiteral("The customer is not responding."), unanswered()};
    } else if (is({"PendingSessionActive"})) {
        record = {QStringLiteral("PendingSessionActive"), QStringLiteral("Pending Session Active"),
                  localizedText(QStringLiteral("LOC_PendingSessionActive"))};
    } else if (is({"BlockedUser"})) {
        // A blocked user carries the same two texts as one who does not answer, so the advisor is
        // not told of the block by this message. Only the code keeps the two cases apart.
        record = {QStringLiteral("BlockedUser"), QStringLiteral("The customer is not responding."), unanswered()};
    } else if (is({"RemoteUserDisconnected", "RemoteCanceled"})) {
        record = {QStringLiteral("RemoteUserDisconnected"), QStringLiteral("Customer ended screen sharing"),
                  localizedText(QStringLiteral("LOC_TSEndedSSessionByCustomer"))};
    } else if (is({"UnexpectedDisconnect"})) {
        // The connection dropped without the device's end: the customer did
        // nothing (the device may have given up on a viewer that did not
        // read). The same code and recovery; the advisor reads what happened.
        record = {QStringLiteral("RemoteUserDisconnected"), QStringLiteral("Customer ended screen sharing"),
                  localizedText(QStringLiteral("LOC_TSConnectionToCustomerLost"))};
    } else if (is({"TokenAuthenticationFailed"})) {
        record = {QStringLiteral("TokenAuthenticationFailed"), QStringLiteral("Authentication Fail"),
                  localizedText(QStringLiteral("LOC_TSConnFailedTryAgain"))};
    } else {
        // Any name not listed above, the empty one included, ends here. The record does not keep
        // the original name, so nothing later can recover it from the result.
        record = {QStringLiteral("IXSSessionEndedReasonNoReason"), QStringLiteral("Session closed; unknown reason"),
                  localizedText(QStringLiteral("LOC_UnknownReason"))};
    }
    TS_LOG_INFO("Session got closed with reason=%@", record.toMap());
    return record;
}

platform::Error TSScreenSharingSession::errorWithDomain(const QString& domain, qint64 code, const QString& message,
                                                        bool shouldAttemptRecovery) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession errorWithDomain:code:message:shouldAttemptRecovery:]");
    QVariantMap details{{platform::Error::LocalizedDescriptionKey, message}};
    if (shouldAttemptRecovery) {
        // The queue is checked only when recovery is wanted, because only then is the session's
        // guarded state touched.
        d_->mainQueue.check("the recovery attempter");
        // One attempter is made at the first recoverable error and reused for later ones.
        // shared_from_this requires that the session is already owned by a shared pointer, so this
        // must not be reached from the constructor.
        if (!d_->recoveryAttempter)
            d_->recoveryAttempter = std::make_shared<TSSessionRecoveryAttempter>(shared_from_this());
        details.insert(TSSessionRecoveryAttempter::RecoveryAttempterErrorKey, QVariant::fromValue(d_->recoveryAttempter));
        details.insert(TSSessionRecoveryAttempter::RecoverySuggestionErrorKey, TSSessionRecoveryAttempter::recoverySuggestion());
        details.insert(TSSessionRecoveryAttempter::RecoveryOptionsErrorKey, TSSessionRecoveryAttempter::recoveryOptions());
    }
    TS_LOG_ERROR("Tessera Error");
    TS_LOG_ERROR("Show Error Description with Domain=%@ and Code=%ld and Message=%@", domain, code, message);
    return platform::Error(domain, code, details);
}

// --- The host application -------------------------------------------------------------------------

std::optional<QVariantMap> TSScreenSharingSession::payloadForUpdateOperation() const {
    TS_LOG_FUNCTION("-[TSScreenSharingSession payloadForUpdateOperation]");
    const auto request = parentRequest();
    // The presence of the key is enough, whatever its value. Such a session yields no payload, and
    // updateSessionStateToClientApp then sends nothing.
    if (request && request->userInfo().contains(RequestInfoKey::isStandAloneSessionFromQuillet))
        return std::nullopt;
    const QVariantMap info = userInfo();
    // Absent values become empty text, so that the receiver finds each of these keys in the
    // message.
    const auto textOrEmpty = [&info](const QString& key) {
        return info.contains(key) ? info.value(key) : QVariant(QString());
    };
    // The older host gets a short message, "1002", with the lsid as its single parameter and the
    // interaction id as TXN_ID. The newer one gets "2002" with the interaction id under its own
    // key and a separate transaction id.
    if (!isNewQuillet()) {
        return QVariantMap{{QStringLiteral("API_VERSION"), operations::apiVersion()},
                           {QStringLiteral("MESSAGE_ID"), QStringLiteral("1002")},
                           {QStringLiteral("TXN_ID"), info.value(Key::quilletInteractionId)},
                           {QStringLiteral("EVENT_TYPE"), QStringLiteral("UPDATE_SESSION_SUCCESS_STATE")},
                           {QStringLiteral("EVENT_PARAM"), QVariantList{QVariantMap{{QStringLiteral("lsid"), info.value(Key::lsid)}}}}};
    }
    QVariantMap parameters{{QStringLiteral("LSID"), info.value(Key::lsid)},
                           {QStringLiteral("SS_TYPE"), QStringLiteral("TS")},
                           {QStringLiteral("SESSION_KEY"), info.value(Key::sessionId)},
                           {QStringLiteral("CUSTOMER_CORVANA_ID"), info.value(Key::customerCorvanaId)}};
    // A "PW" advisor's message keeps the four parameters above. Any other unit, an empty one
    // included, adds eight more, which makes twelve; the session id then appears twice, as
    // SESSION_KEY and as SESSION_ID.
    if (advisorBusinessUnit() != QLatin1String("PW")) {
        TS_LOG_INFO("payload user info %@", info);
        parameters.insert(QStringLiteral("SESSION_ID"), info.value(Key::sessionId));
        parameters.insert(QStringLiteral("SESSION_TYPE"), QStringLiteral("SESSION_START"));
        parameters.insert(QStringLiteral("OS_VERSION"), textOrEmpty(Key::systemInfoOSVersion));
        parameters.insert(QStringLiteral("DEVICE_MODEL"), textOrEmpty(Key::computerModel));
        parameters.insert(QStringLiteral("DEVICE_NAME"), textOrEmpty(Key::productName));
        parameters.insert(QStringLiteral("SERIAL_NO"), textOrEmpty(Key::systemInfoSerialNumber));
        parameters.insert(QStringLiteral("USER_NAME"), textOrEmpty(Key::computerName));
        parameters.insert(QStringLiteral("CUSTOMER_OS"), textOrEmpty(Key::osType));
    }
    // The GUID is generated anew at each call, so building the payload twice gives two different
    // transactions. Build it once for each message that is sent.
    return QVariantMap{{QStringLiteral("API_VERSION"), operations::apiVersion()},
                       {QStringLiteral("INTERACTION_ID"), info.value(Key::quilletInteractionId)},
                       {QStringLiteral("MESSAGE_ID"), QStringLiteral("2002")},
                       {QStringLiteral("EVENT_TYPE"), QStringLiteral("SESSION_STATUS")},
                       {QStringLiteral("TXN_GUID"), TSUtility::generateGUID()},
                       {QStringLiteral("STATUS_CODE"), platform::number(qint64(0))},
                       {QStringLiteral("EVENT_PARAM"), QVariantList{parameters}}};
}

std::optional<QVariantMap> TSScreenSharingSession::payloadForUpdateCustomerInfoUpdateOperation(qint64 updateKind) const {
    const auto request = parentRequest();
    if (request && request->userInfo().contains(RequestInfoKey::isStandAloneSessionFromQuillet))
        return std::nullopt;
    const QVariantMap info = userInfo();
    const bool newer = isNewQuillet();
    // The customer's id is the one parameter whose key depends on the host's version. Values the
    // session lacks are passed on as null here and not as empty text. The update kinds used below
    // are 0 and 2.
    const QVariantMap parameters{
        {QStringLiteral("USER_NAME"), info.value(Key::systemInfoUsername)},
        {QStringLiteral("SERIAL_NUMBER"), info.value(Key::systemInfoSerialNumber)},
        {QStringLiteral("OS_VERSION"), info.value(Key::systemInfoOSVersion)},
        {QStringLiteral("COMPUTER_NAME"), info.value(Key::computerName)},
        {newer ? QStringLiteral("CUSTOMER_CORVANA_ID") : QStringLiteral("CORVANAID"), info.value(Key::customerCorvanaId)},
        {QStringLiteral("LSID"), info.value(Key::lsid)},
        {QStringLiteral("SESSION_ID"), info.value(Key::sessionId)},
        {QStringLiteral("UPDATE_QUILLET"), platform::number(updateKind)},
        {QStringLiteral("PRIMARY_SESSION"), info.value(Key::quilletSession)}};
    QVariantMap payload{{QStringLiteral("API_VERSION"), operations::apiVersion()},
                        {QStringLiteral("MESSAGE_ID"), newer ? QStringLiteral("2002") : QStringLiteral("1002")},
                        {QStringLiteral("EVENT_TYPE"), QStringLiteral("CUSTOMER_INFO_UPDATE")},
                        {QStringLiteral("EVENT_PARAM"), QVariantList{parameters}}};
    // The transaction is identified differently for each host: the newer one gets the interaction
    // id and a fresh GUID, the older one a single TXN_ID.
    if (newer) {
        payload.insert(QStringLiteral("INTERACTION_ID"), info.value(Key::quilletInteractionId));
        payload.insert(QStringLiteral("TXN_GUID"), TSUtility::generateGUID());
    } else {
        payload.insert(QStringLiteral("TXN_ID"), info.value(Key::interactionId));
    }
    return payload;
}

void TSScreenSharingSession::updateSessionStateToClientApp() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession updateSessionStateToClientApp]");
    TS_LOG_INFO("-[TSScreenSharingSession updateSessionStateToClientApp]");
    const auto payload = payloadForUpdateOperation();
    // The payload carries customer identifiers, so it is masked before it reaches the log.
    TS_LOG_INFO("update session state payload %@", payload ? QuarkUtil::withCustomerIdentifiersMasked(*payload) : QVariant());
    const auto request = parentRequest();
    // The mark lives on the parent request and not on the session. Without a parent request there
    // is nowhere to remember a send, and each call counts as the first.
    const bool sentBefore = request && request->userInfo().contains(RequestInfoKey::sessionStatusUpdate);
    const QString businessUnit = advisorBusinessUnit();
    TS_LOG_INFO("Advisor Business Unit %@", businessUnit);
    // Only the "PW" unit is limited to one status per request; for other units a repeated call
    // sends again.
    if (sentBefore && businessUnit == QLatin1String("PW"))
        return;
    TS_LOG_INFO("send session_status");
    // Only a status the link took counts as sent: a session started
    // standalone from a host request has none, and a refused send is not
    // marked, so that a later status can go.
    const auto link = TSCommunicationChannel::channelWithIdentifier(1);
    if (!payload || !link)
        return;
    // The flag is shared because the handler may outlive this method, and atomic because the
    // handler may run on another thread.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    link->sendData(*payload, [refused](const QVariant& returned, const platform::OptionalError& error) {
        TS_LOG_FUNCTION("-[TSScreenSharingSession updateSessionStateToClientApp]_block_invoke");
        if (error) {
            refused->store(true);
            TS_LOG_ERROR("Failed to update session state to Quillet with Error=%@", *error);
        }
        TS_LOG_INFO("send session_status returnedData %@", returned);
    });
    // This sees a refusal only if the handler has run by the time sendData returns. An error that
    // arrives later is logged by the handler, with the event and the mark already made.
    if (refused->load())
        return;
    logSessionEvent(2068, infoSessionId(),
             platform::format("Updated Tessera Session Success State to Quillet with LsId:%@", infoText(Key::lsid)));
    // Marked last, so that the early returns above leave the request open for a later status.
    if (request)
        request->setUserInfoValue(RequestInfoKey::sessionStatusUpdate, QStringLiteral("YES"));
}

void TSScreenSharingSession::validateQuilletSerialNumber(const QString& serialNumber) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession validateQuilletSerialNumber:]");
    // The host's flag has three cases: "Y" compares serial numbers, "N" sends one customer update,
    // and no flag just takes over the device's number.
    const QVariant hostSession = info(Key::quilletSession);
    const QVariant decided = info(Key::isSerialNumberUpdatedForQuillet);
    if (hostSession.isValid() && platform::stringValue(hostSession) == QLatin1String("Y")) {
        // "N" records that the numbers were found not to match. The advisor then gets the sheet
        // each time this runs, and no update is sent from here.
        if (decided.isValid() && platform::stringValue(decided) == QLatin1String("N")) {
            if (const auto window = neighbours_.windows->activeWindow())
                window->showUpdateQuilletSheetForCustomerSerialNumberMismatch();
            return;
        }
        // The validity test keeps an empty argument from matching a host number that was never
        // set. An undecided session whose numbers differ passes through here without any change.
        if (serialNumber == infoText(Key::quilletSerialNo) && info(Key::quilletSerialNo).isValid() && !decided.isValid()) {
            QuilletCustomerInfoUpdateEvent(0);
            // Recording "Y" ends the undecided state, so the update of kind 0 goes out once even
            // if the serial number is validated again.
            setInfo(Key::isSerialNumberUpdatedForQuillet, QStringLiteral("Y"));
        }
        return;
    }
    // Where the host did not mark the session "Y" there is nothing to compare, so the device's own
    // number is taken as the host's.
    setInfo(Key::quilletSerialNo, info(Key::systemInfoSerialNumber));
    if (hostSession.isValid() && platform::stringValue(hostSession) == QLatin1String("N")
        && !info(Key::customerInfoUpdate).isValid()) {
        // The mark is set before the update is sent, so a further validation, even one caused by
        // the update itself, does not send kind 2 again.
        setInfo(Key::customerInfoUpdate, QStringLiteral("YES"));
        QuilletCustomerInfoUpdateEvent(2);
    }
}

void TSScreenSharingSession::QuilletCustomerInfoUpdateEvent(qint64 updateKind) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession QuilletCustomerInfoUpdateEvent:]");
    TS_LOG_INFO("-[TSScreenSharingSession QuilletCustomerInfoUpdateEvent:]");
    // A standalone session has no host record to update, so neither the operation nor the event
    // 2055 is produced.
    if (isStandalone())
        return;
    const auto payload = payloadForUpdateCustomerInfoUpdateOperation(updateKind);
    // The payload may be none for a session started standalone from the host; the operation is
    // then created with an invalid value. The operation id stays "1002" for both hosts, while the
    // MESSAGE_ID inside the payload depends on the version.
    const auto operation = TSOperation::operationWithID(QStringLiteral("1002"), payload ? QVariant(*payload) : QVariant());
    std::weak_ptr<TSScreenSharingSession> weak = self();
    if (operation) {
        // The operation may finish after the session has gone, so the handler holds it weakly and
        // then only logs a possible error.
        operation->excecuteWithCompletionHandler([weak](const QVariant&, const platform::OptionalError& error) {
            TS_LOG_FUNCTION("-[TSScreenSharingSession QuilletCustomerInfoUpdateEvent:]_block_invoke");
            if (error) {
                TS_LOG_ERROR("Quillet Customer Info Update Status=Failed");
                TS_LOG_ERROR("Quillet Customer Info Update Failed with Error=%@", *error);
            }
            if (const auto session = weak.lock())
                session->setInfo(Key::quilletSerialNo, session->info(Key::systemInfoSerialNumber));
        });
    }
    // The host's record now holds the device's serial number, whatever the
    // outcome: the operation answers only when it fails.
    setInfo(Key::quilletSerialNo, info(Key::systemInfoSerialNumber));
    // The event is logged as soon as the update has been handed over, without waiting for the
    // operation's result.
    logSessionEvent(2055, infoSessionId(), QStringLiteral("Customer Info Updated to Quillet"));
}

} // namespace tessera
