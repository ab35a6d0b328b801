// The web service's pushed events: consent answers, the end of a live
// monitoring shift, the device progress of the product's sessions, join
// invitations, and the progress of remote-support console sessions.
//
// The controller's lock only guards the reading of the window list here; no
// work waits for the main thread while holding it.

#include "app/logging/Loggable.h"
#include "app/shell/TSMainViewController.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSLintelChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NotificationManager.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "platform/ApplicationLauncher.h"
#include "platform/NotificationCenter.h"
#include "platform/Queue.h"
#include "platform/Value.h"

namespace tessera {

namespace {

using Window = std::shared_ptr<TSBaseAdvisorWindowController>;

// A key absent from the map reaches platform::stringValue as an invalid QVariant, because
// QVariantMap::value default-constructs it. Callers test the result with isEmpty() instead of
// checking contains() first.
QString valueText(const QVariantMap& map, const char* key) {
    return platform::stringValue(map.value(QLatin1String(key)));
}

// Matches the letters anywhere and in either case, so "sst" and "X_SST" both count while "RA" and
// "TS" do not. Callers may pass the type exactly as the event carries it.
bool isSharedSettingsType(const QString& type) {
    return type.toUpper().contains(QLatin1String("SST"));
}

// The applications the console's force-quit must never reach.
bool isOwnApplication(const QString& bundleIdentifier) {
    // An empty identifier is treated as one of our own, so the termination code stops before it
    // looks up running applications with an empty string. The two names are compared exactly, case
    // included.
    return bundleIdentifier.isEmpty() || bundleIdentifier == QLatin1String("com.corvana.Halyard.app")
           || bundleIdentifier == QLatin1String("com.corvana.Halyard.app.TesseraAgent");
}

// A null request and a request without a session list both give an empty vector, so callers can
// loop without checking first. The vector is returned by value: the loop holds its own shared
// pointers, and the sessions stay alive even if the request's list changes during the loop.
std::vector<std::shared_ptr<ScreenSharingSession>> sessionsOf(const std::shared_ptr<TSScreenSharingRequest>& request) {
    return request ? request->sessions().value_or(std::vector<std::shared_ptr<ScreenSharingSession>>())
                   : std::vector<std::shared_ptr<ScreenSharingSession>>();
}

} // namespace

// Entry point for pushed events. It moves itself to the main queue, then routes by eventName first
// and by ssType second. Consent and monitoring events are consumed before ssType is looked at.
void TSMainViewController::receivedNewNotificationFromTWS(const platform::Notification& notification) {
    if (notification.name != TSLintelChannel::NewLintelDataNotification)
        return;
    // The server's events come on the push channel's thread; the windows they
    // change belong to the main queue.
    if (!platform::Queue::main()->isCurrent()) {
        // The block holds the controller weakly, so an event still queued does not keep it alive;
        // if the controller is gone by then, the event is dropped. The notification is captured by
        // value because the caller's reference may not outlive this call. The second entry runs on
        // the main queue, passes the check above and does the work.
        platform::Queue::main()->async([weak = weak_from_this(), notification] {
            if (const auto self = weak.lock())
                self->receivedNewNotificationFromTWS(notification);
        });
        return;
    }
    const QVariantMap event = notification.userInfo;
    if (event.isEmpty())
        return;
    TS_LOG_INFO_IN("-[TSMainViewController receivedNewNotificationFromTWS:]",
                   "Successfully received the new notification from TWS:%@", loggableEvent(QVariant(event)));
    const QString eventName = valueText(event, "eventName");
    if (eventName == QLatin1String("CONSENT_RESPONSE")) {
        // The event ends here whether or not a handler is set; without one the answer is simply
        // dropped.
        if (const auto handler = consentResponseHandler())
            handler(event);
        return;
    }
    if (eventName == QLatin1String("NON_PRODUCTIVE_AUX_STATE")) {
        TSLiveMonitoringHandler::getInstance()->stopSession();
        return;
    }
    // The type is upper-cased once so the comparisons ignore case: "ra" goes to the console
    // sessions, "ts" or anything containing "sst" to the product's own. An event with a missing or
    // different type changes nothing.
    const QString type = valueText(event, "ssType").toUpper();
    if (type == QLatin1String("RA"))
        updateOutpostEventStatusWithEventSessionDict(event);
    else if (type == QLatin1String("TS") || isSharedSettingsType(type))
        updateTesseraEventStatusWithEventSessionDict(event);
}

// Handles two event ids: 3002 is passed on as a join invitation, and 2000 updates the device
// counters of the tabs whose sessionId matches. Other ids are ignored after logging.
void TSMainViewController::updateTesseraEventStatusWithEventSessionDict(const QVariantMap& event) {
    const char* const function = "-[TSMainViewController updateTesseraEventStatusWithEventSessionDict:]";
    TS_LOG_INFO_IN(function, "updateTesseraEventStatusWithEventSessionDict: %@", loggableEvent(QVariant(event)));
    const qint64 eventId = platform::integerValue(event.value(QStringLiteral("eventId")));
    // Tested before the sessionId check below, so an invitation is still handled when it carries
    // no sessionId.
    if (eventId == 3002) {
        invokeJoinScreenSharingWithRequestDictionary(event);
        return;
    }
    if (eventId != 2000)
        return;
    const QString sessionId = valueText(event, "sessionId");
    if (sessionId.isEmpty()) {
        TS_LOG_INFO_IN(function, "Tessera Session Id is not available in Event notification dictionary");
        return;
    }
    // Neither loop stops at the first hit: if the same sessionId is open in several tabs or
    // windows, each of them is updated and redrawn.
    for (const Window& window : advisorWindowControllerArray()) {
        if (window->windowKind() != AdvisorWindowKind::Classic)
            continue;
        for (const auto& session : window->tabSessions()) {
            if (!session || platform::stringValue(session->userInfo().value(QStringLiteral("sessionId"))) != sessionId)
                continue;
            // A copy taken before anything is written. The later count comparison therefore uses
            // the values the session had when the event arrived.
            const QVariantMap info = session->userInfo();
            // The event's own value wins, then the value already stored, then -1 for a session
            // that never had one. With 3 stored, an event carrying 5 gives 5 and an event without
            // deviceCount leaves 3.
            const QVariant found = event.contains(QStringLiteral("deviceCount")) ? event.value(QStringLiteral("deviceCount"))
                                   : info.contains(QStringLiteral("deviceCount"))
                                       ? info.value(QStringLiteral("deviceCount"))
                                       : platform::number(qint64(-1));
            session->setUserInfoValue(QStringLiteral("deviceCount"), found);
            TS_LOG_INFO_IN(function, "Session ID:'%@' Device found:'%@'", sessionId, found);
            if (event.contains(QStringLiteral("count"))) {
                // The validated count never goes down.
                const QVariant count = event.value(QStringLiteral("count"));
                // With 4 stored, a late event carrying 3 or a repeated 4 is ignored, and 5
                // replaces it. The log line below reads the session again, since info still holds
                // the old count.
                if (platform::integerValue(count) > platform::integerValue(info.value(QStringLiteral("count"))))
                    session->setUserInfoValue(QStringLiteral("count"), count);
                TS_LOG_INFO_IN(function, "Session ID:'%@' Device Validated:'%@'", sessionId,
                               session->userInfo().value(QStringLiteral("count")));
            }
            // Runs for each matching tab even when the event carried neither counter, after both
            // values are in place.
            window->updateDeviceReceivedInvitationUI(session);
        }
    }
}

// Turns an invitation event into a join dictionary, drops it if the interaction is not pending or
// its lsid is already known here, and otherwise hands it to the joins object and shows a
// notification. The console and product handlers both end up here for event 3002.
void TSMainViewController::invokeJoinScreenSharingWithRequestDictionary(const QVariantMap& event) {
    const char* const function = "-[TSMainViewController invokeJoinScreenSharingWithRequestDictionary:]";
    const QString command = valueText(event, "command").toUpper();
    const QString consultId = valueText(event, "consultIxnId");
    // A consult has its own interaction id, which is used when present. With consultIxnId "C7" and
    // txnId "T1", the command "consult" gives "C7", while "TRANSFER", or a consult with an empty
    // consultIxnId, gives "T1".
    const QString interactionId =
        command == QLatin1String("CONSULT") && !consultId.isEmpty() ? consultId : valueText(event, "txnId");
    const QString type = valueText(event, "ssType");
    const QString lsid = valueText(event, "lsid");
    // The dictionary is built from the event alone and is used twice below: to start the join and
    // as the data given to the notification. An event without a command gets the switch mode
    // "NORMAL".
    QVariantMap join{{QStringLiteral("CASEID"), QString(QLatin1String(""))},
                     {QStringLiteral("SWITCH_MODE"), command.isEmpty() ? QStringLiteral("NORMAL") : command},
                     {QStringLiteral("INTERACTION_ID"), interactionId},
                     {QStringLiteral("PLACE_STATION_ID"), QStringLiteral("NA")},
                     {QStringLiteral("COMMUNICATION_TYPE"), valueText(event, "mode")},
                     {QStringLiteral("EVENT_TYPE"), QStringLiteral("INTERACTION_NOTIFY")},
                     {QStringLiteral("JOIN_SS_FLAG"), QStringLiteral("YES")},
                     {QStringLiteral("CUSTOMER_CORVANA_ID"), valueText(event, "corvanaId")},
                     {QStringLiteral("lsid"), lsid}};
    if (event.contains(QStringLiteral("ssType")))
        join.insert(QStringLiteral("SS_TYPE"), event.value(QStringLiteral("ssType")));

    // Nothing outside this method has been changed up to this point, so leaving here has no side
    // effects. The lookup uses the id chosen above, so a consult must be pending under its consult
    // id when it has one.
    const auto joins = this->joins();
    if (!joins || !joins->isPendingScreenSharingAvailableForInteractionId(interactionId))
        return;
    TS_LOG_INFO_IN(function, "Push notification Screen Sharing available for pending Interaction Id:%@", interactionId);

    const bool sharedSettings = isSharedSettingsType(type);
    // The duplicate checks are keyed by lsid. An event without one skips them all and goes
    // straight on to the invitation.
    if (!lsid.isEmpty()) {
        bool here = false;
        // Shared settings sessions are looked up in their own window registry, other types among
        // the screen sharing requests. The sstSessionId entry is added only for shared settings.
        if (sharedSettings) {
            join.insert(QStringLiteral("sstSessionId"), event.value(QStringLiteral("sessionId")));
            const auto registry = sharedSettingsWindows();
            const SharedSettingsWindows::Lookup lookup = registry ? registry->windowsForID(lsid) : SharedSettingsWindows::Lookup{};
            if (lookup.hasWindow && !lookup.activeSessionDetails) {
                TS_LOG_WARNING_IN(function, "No active Share Setting session associated with LSID=%@", lsid);
                here = true;
            }
        } else if (screenSharingRequestWithID(lsid)) {
            TS_LOG_INFO_IN(function, "LsId is present in Tessera in MainViewController:%@", lsid);
            here = true;
        }
        // Applies to both kinds of session: an invitation already recorded under this lsid also
        // suppresses a second one.
        if (joins->isLsIdPresentInJoinInfoDictionary(lsid)) {
            TS_LOG_INFO_IN(function, "LsId is present in JoinNotification in MainViewController:%@", lsid);
            here = true;
        }
        // This exit comes before the request is created and before the join starts, so a duplicate
        // leaves no half-made state behind.
        if (here) {
            TS_LOG_INFO_IN(function, "As lsId %@ is already present in Tessera, not showing the join notification in MainViewController",
                           lsid);
            return;
        }
    }
    // A console invitation also needs a request with one session in it, registered before the join
    // starts. Request and session are built from the same info, whose sessionId is the value later
    // console events are matched by.
    if (type.toUpper() == QLatin1String("RA")) {
        join.insert(QStringLiteral("externalKey"), valueText(event, "sessionId"));
        join.insert(QStringLiteral("eventIdKey"), event.value(QStringLiteral("eventId")));
        // The interaction id is stored under two keys; the session status message built later
        // reads it from "interactionId".
        const QVariantMap info{{QStringLiteral("lsid"), lsid},
                               {QStringLiteral("ssType"), QStringLiteral("RA")},
                               {QStringLiteral("INTERACTION_ID"), interactionId},
                               {QStringLiteral("interactionId"), interactionId},
                               {QStringLiteral("sessionId"), valueText(event, "sessionId")}};
        TS_LOG_INFO_IN(function, "Push notification Consult/Transfer Outpost request session creation in MainViewController:%@",
                       loggable(QVariant(info)));
        const auto request = TSScreenSharingRequest::requestWithInfo(info);
        request->addSessionWithInfo(info);
        addScreenSharingRequest(request);
    }
    TS_LOG_INFO_IN(function, "Push notification dictionary for Consult/Transfer scenarios in mainViewController:%@",
                   loggable(QVariant(join)));
    joins->initiateJoinScreenSharingWithInfo(join);

    const auto delegate = appDelegate();
    // Without an application delegate the sound is nullopt, and the notification is still shown.
    const std::optional<platform::NotificationSound> sound = delegate ? delegate->notificationSound() : std::nullopt;
    // The two kinds differ in text, category and request identifier, while the join dictionary and
    // the sound are the same for both.
    const platform::NotificationRequest shown =
        sharedSettings
            ? NotificationManager::showNotificationWithTitle(localizedText(QStringLiteral("LOC_ViewSharedSettingTitle")),
                                                             localizedText(QStringLiteral("LOC_ViewSharedSettingMessage")),
                                                             QStringLiteral("viewCategoryNotification"),
                                                             QStringLiteral("viewRequestIdentifierNotification"), join, sound)
            : NotificationManager::showNotificationWithTitle(localizedText(QStringLiteral("LOC_JoinScreenSharingTitle")),
                                                             localizedText(QStringLiteral("LOC_JoinScreenSharingMessage")),
                                                             QStringLiteral("joinCategoryNotification"),
                                                             QStringLiteral("joinRequestIdentifierNotification"), join, sound);
    // The controller keeps the request that was just shown, replacing what it held from an earlier
    // invitation.
    setJoinNotification(shown);
    TS_LOG_INFO_IN(function, "As lsId %@ is not present in Tessera, showing the join notification:%@", lsid,
                   loggable(QVariant(join)));
    TSEventManager::logEventWithEventId(
        3060, QStringLiteral("Interaction notify from Push Notification Alert for interactionId:%1 lsid:%2").arg(interactionId, lsid));
}

// --- remote-support console sessions -----------------------------------------------------

void TSMainViewController::updateOutpostEventStatusWithEventSessionDict(const QVariantMap& event) {
    // Offers the event to each console session with the same sessionId, then passes a 3002 on as
    // an invitation.
    const char* const function = "-[TSMainViewController updateOutpostEventStatusWithEventSessionDict:]";
    TS_LOG_INFO_IN(function, "updateOutpostEventStatusWithEventSessionDict: %@", loggableEvent(QVariant(event)));
    const QString sessionId = valueText(event, "sessionId");
    // An empty sessionId skips the session loop but does not return, because the invitation check
    // at the end must still run.
    if (sessionId.isEmpty()) {
        TS_LOG_INFO_IN(function, "Outpost session key is not available in Event notification dictionary");
    } else {
        // Over a snapshot: ending a session may unlist its window.
        for (const Window& window : advisorWindowControllerArray()) {
            if (window->windowKind() != AdvisorWindowKind::Console)
                continue;
            const auto request = window->requestSession();
            // Loops over a copy of the session list, since applying an end event removes the
            // window that owns the request.
            for (const auto& session : sessionsOf(request)) {
                if (!session)
                    continue;
                if (platform::stringValue(session->userInfo().value(QStringLiteral("sessionId"))) != sessionId) {
                    TS_LOG_INFO_IN(function, "Outpost session key is not available in Tessera app%@", sessionId);
                    continue;
                }
                applyOutpostEvent(event, window, session);
            }
        }
    }
    // Comes after the loop and does not depend on a match: an invitation usually concerns a
    // session that no window here shows yet.
    if (platform::integerValue(event.value(QStringLiteral("eventId"))) == 3002)
        invokeJoinScreenSharingWithRequestDictionary(event);
}

// Applies one event to one session already matched by sessionId. Progress events only write
// strings into the session's userInfo; 1005 also reports to the other side, and 1007 and 3003 end
// the session.
void TSMainViewController::applyOutpostEvent(const QVariantMap& event, const std::shared_ptr<TSBaseAdvisorWindowController>& window,
                                             const std::shared_ptr<ScreenSharingSession>& session) {
    // Names the calling method, so the lines logged here appear under the same name as the
    // caller's.
    const char* const function = "-[TSMainViewController updateOutpostEventStatusWithEventSessionDict:]";
    const qint64 eventId = platform::integerValue(event.value(QStringLiteral("eventId")));
    const auto request = window->requestSession();
    const QString sessionId = valueText(event, "sessionId");
    switch (eventId) {
    case 1000:
        session->setUserInfoValue(QStringLiteral("customerDownloadedState"), QStringLiteral("Success"));
        break;
    case 1001:
        session->setUserInfoValue(QStringLiteral("customerLaunchingState"), QStringLiteral("Success"));
        break;
    case 1003:
        session->setUserInfoValue(QStringLiteral("customerJoinedState"), QStringLiteral("Success"));
        break;
    // The lsid is taken from the window's request, not from the event; without one nothing is
    // sent. It must be copied to the session first, because outpostSessionEvent builds its message
    // from the session's userInfo alone. The view update is posted last, once the session is
    // complete.
    case 1005: {
        const QString lsid = request ? valueText(request->userInfo(), "lsid") : QString();
        if (lsid.isEmpty())
            break;
        session->setUserInfoValue(QStringLiteral("lsid"), lsid);
        TS_LOG_INFO_IN(function, "Sending session status to Quillet session object:%@",
                       loggable(QVariant(session->userInfo())));
        outpostSessionEvent(session);
        TSEventManager::logEventWithIdentifierLsId(5012, lsid, QStringLiteral("Updated RA Session Success State to Quillet with LsId:%1").arg(lsid));
        platform::NotificationCenter::defaultCenter().post(ConsultTransferOutpostViewUpdate, nullptr,
                                                           {{QStringLiteral("sessionId"), sessionId}});
        break;
    }
    case 3001:
        session->setUserInfoValue(QStringLiteral("customerName"), valueText(event, "name"));
        break;
    // Stored on the request as well as the session, because the 1005 case reads it from the
    // request. An event with an empty lsid leaves the earlier value in place.
    case 3000: {
        const QString lsid = valueText(event, "lsid");
        if (lsid.isEmpty())
            break;
        if (request)
            request->setUserInfoValue(QStringLiteral("lsid"), lsid);
        session->setUserInfoValue(QStringLiteral("lsid"), lsid);
        break;
    }
    case 1007:
        TS_LOG_INFO_IN(function, "Support Session Ended Event for External Key %@", sessionId);
        endOutpostSessionForTWSEvent(window, session);
        break;
    // Ends like 1007, but first marks the request. The mark has to be set before the call below,
    // which removes the window.
    case 3003:
        TS_LOG_INFO_IN(function, "Outpost Stop Session Event Received for external key %@", sessionId);
        if (request)
            request->setUserInfoValue(QStringLiteral("stopSessionEventForConsultTransferScenario"), QStringLiteral("YES"));
        endOutpostSessionForTWSEvent(window, session);
        break;
    // Event 3002 also lands here; the caller handles it after its loop.
    default:
        break;
    }
}

// Shared ending for events 1007 and 3003. The request and session are updated first and the window
// removed last, so code that runs during the removal already sees the final values.
void TSMainViewController::endOutpostSessionForTWSEvent(const std::shared_ptr<TSBaseAdvisorWindowController>& window,
                                                        const std::shared_ptr<ScreenSharingSession>& session) {
    if (const auto request = window->requestSession())
        request->setUserInfoValue(QStringLiteral("TRANSFER"), QStringLiteral("NO"));
    // Overwrites the "Success" that event 1003 may have stored.
    session->setUserInfoValue(QStringLiteral("customerJoinedState"), QStringLiteral("Failure"));
    removeOutpostWindowController(window);
}

// Builds the status message without sending it or changing the session. Optional entries are left
// out altogether when their value is unavailable, so the receiver sees a missing key, not an empty
// one. TXN_GUID is generated anew on each call, so two messages for one session differ.
QVariantMap TSMainViewController::outpostSessionStatusMessage(const std::shared_ptr<ScreenSharingSession>& session) {
    const QVariantMap info = session->userInfo();
    QVariantMap parameters{{QStringLiteral("SS_TYPE"), QStringLiteral("RA")}};
    if (info.contains(QStringLiteral("lsid")))
        parameters.insert(QStringLiteral("LSID"), info.value(QStringLiteral("lsid")));
    // Tested for emptiness, not just presence: a stored but empty key is left out, whereas an lsid
    // is copied as soon as its key exists.
    if (!valueText(info, "outpostSessionKey").isEmpty())
        parameters.insert(QStringLiteral("SESSION_KEY"), info.value(QStringLiteral("outpostSessionKey")));
    QVariantMap message{{QStringLiteral("MESSAGE_ID"), QStringLiteral("2002")},
                        {QStringLiteral("EVENT_TYPE"), QStringLiteral("SESSION_STATUS")},
                        {QStringLiteral("TXN_GUID"), TSUtility::generateGUID()},
                        {QStringLiteral("STATUS_CODE"), platform::number(qint64(0))},
                        {QStringLiteral("EVENT_PARAM"), QVariantList{parameters}}};
    // An invalid QVariant means no version is known, and the entry is omitted.
    if (const QVariant version = operations::apiVersion(); version.isValid())
        message.insert(QStringLiteral("API_VERSION"), version);
    if (info.contains(QStringLiteral("interactionId")))
        message.insert(QStringLiteral("INTERACTION_ID"), info.value(QStringLiteral("interactionId")));
    return message;
}

void TSMainViewController::outpostSessionEvent(const std::shared_ptr<ScreenSharingSession>& session) {
    // The mere presence of the key stops the message, whatever value is stored under it.
    if (!session || session->userInfo().contains(QStringLiteral("isStandAloneSesionFromQuillet")))
        return;
    if (!isNewQuillet() || isStandalone())
        return;
    const QVariantMap message = outpostSessionStatusMessage(session);
    TS_LOG_INFO_IN("-[TSMainViewController outpostSessionEvent:]", "RA Session Success State Dictionary:%@",
                   loggable(QVariant(message)));
    // Sent without waiting: the completion ignores both reply and error, and without a channel the
    // message is dropped.
    if (const auto link = TSCommunicationChannel::channelWithIdentifier(1))
        link->sendData(message, [](const QVariant&, const platform::OptionalError&) {});
}

// Force-quits the console application once no console window holds a request any more. The
// identifier is fetched through a callback that captures nothing, so it does not depend on this
// controller still existing.
void TSMainViewController::checkForOutpostWindowControllersAndTerminateOutpostApp() {
    const char* const function = "-[TSMainViewController checkForOutpostWindowControllersAndTerminateOutpostApp]";
    TS_LOG_INFO_IN(function, "%s", function);
    // One console window with a request is enough to leave the application running; console
    // windows without a request do not count.
    for (const Window& window : advisorWindowControllerArray())
        if (window->windowKind() == AdvisorWindowKind::Console && window->requestSession())
            return;
    TSConfigurationManager::configurationForName(QStringLiteral("OUTPOST_BUNDLE_IDENTIFIER"), [](const QVariant& value,
                                                                                                const platform::OptionalError&) {
        const QString identifier = platform::stringValue(value);
        // The identifier comes from the server: it never names this suite.
        if (isOwnApplication(identifier))
            return;
        const auto launcher = platform::ApplicationLauncher::shared();
        // Several copies of the application may be running under one identifier, and each is
        // terminated. If none is running the loop does nothing.
        for (const platform::RunningApplication& application : launcher->runningApplicationsWithBundleIdentifier(identifier)) {
            TS_LOG_INFO_IN("-[TSMainViewController checkForOutpostWindowControllersAndTerminateOutpostApp]_block_invoke",
                           "Terminating Outpost Rep Console");
            launcher->forceTerminate(application);
        }
    });
}

} // namespace tessera
