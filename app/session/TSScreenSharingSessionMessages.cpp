// The identity-messaging side of a session (ends with their one automatic
// retry, declines, device-state messages), the advisor's messages, links and
// clipboard text with the customer's answers, and the system-report
// notification.

#include "app/session/TSScreenSharingSession.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/NotificationManager.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSessionPrivate.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/session/TSSessionView.h"
#include "app/signin/SignInNeighbours.h"
#include "platform/Format.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

namespace tessera {

using Key = SessionInfoKey;
using namespace session_support;

namespace {

// This is compared with the end code inside the info of IXSSessionDidEndWithInfo. It lies beyond
// the names in the table below, so endCodeName(21) would return a null string.
constexpr qint64 EndCodeOfUploadHostLoss = 21;

// The position in the table is the code, so the order of the names must not change. The code is
// unsigned, so one upper bound is enough: 7 gives the RemoteEnded name, while 8 gives a null
// string, which IXSSessionDidEnd takes as nothing to log.
QString endCodeName(quint32 code) {
    static const char* const names[] = {"IXSSessionEndedReasonNoReason",         "IXSSessionEndedReasonDisconnected",
                                        "IXSSessionEndedReasonReceiverDeclined", "IXSSessionEndedReasonLocalUnanswered",
                                        "IXSSessionEndedReasonRemoteUnanswered", "IXSSessionEndedReasonInitiatorCancelled",
                                        "IXSSessionEndedReasonCouldNotConnect",  "IXSSessionEndedReasonRemoteEnded"};
    return code < std::size(names) ? QLatin1String(names[code]) : QString();
}

// Used for the summary text alone. endHandling passes the untrimmed REASON to
// getSessionCloseReason, so trimming here has no influence on which close reason is chosen.
QString cleanedReason(const QVariant& reason) {
    return NSStringTSString::removeWhitespaceAndNewlineCharacterSet(platform::stringValue(reason));
}

// The reasons createDeviceState counts for an ignored invitation. Each string is compared exactly
// and then serves as the key of its own counter, so changing one here also changes the key found
// in the stored device state.
const QStringList IgnoreReasons{QStringLiteral("Ignore_NoWiFi"),
                                QStringLiteral("Ignore_DoNotDisturb"),
                                QStringLiteral("Ignore_DoNotDisturb_DisplaySleep"),
                                QStringLiteral("Ignore_PendingInvite"),
                                QStringLiteral("Ignore_AlreadyInSession"),
                                QStringLiteral("Ignore_ScreenSharingRestricted")};

} // namespace

// --- Ends of the identity-messaging session -------------------------------------------------

bool TSScreenSharingSession::retryIXS() const {
    d_->mainQueue.check("the identity-messaging retry");
    return d_->retryIXS;
}

// True from the moment an end starts its retry decision until that decision is settled. Another
// end that reaches the decision in between is dropped instead of being handled twice.
bool TSScreenSharingSession::ignoreRetryIXS() const {
    d_->mainQueue.check("the identity-messaging retry");
    return d_->ignoreRetryIXS;
}

// Logs the end, then lets the IXS_AUTOMATED_RETRY setting choose. With the setting off, the end
// goes straight to handleIXSError. With it on, the first end asks for a token validation and may
// reconnect; a later end finds retryIXS set and is handled like any other.
void TSScreenSharingSession::IXSSessionDidEndWithInfo(const QVariantMap& info) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession IXSSessionDidEndWithInfo:]");
    TS_LOG_DEBUG("START");
    // The update runs only when the key is present and false. A session that never stored this
    // state is left alone, which is why validity is tested before the boolean.
    const QVariant pergola = this->info(Key::updatePergolaState);
    if (pergola.isValid() && !platform::boolValue(pergola))
        updateSessionPergolaEvent();

    d_->mainQueue.check("the declined invitation");
    // Info kept from an earlier decline wins over this end's info. The summary shows both: the IXS
    // fields come from this end, the ScreenSharing fields from the decline. Without a decline the
    // two pairs are equal.
    const QVariantMap source = d_->ssErrorResponseDictionary.value_or(info);
    const qint64 code = platform::integerValue(info.value(Key::sessionEndedReason));
    const QString reason = cleanedReason(info.value(QStringLiteral("REASON")));
    const qint64 sessionId = infoSessionId();
    // Only the exact text NO yields macOS. A missing or different value is reported as iOS.
    const QString osType = infoText(Key::iOSSession) == QLatin1String("NO") ? QStringLiteral("macOS") : QStringLiteral("iOS");
    const QString summary = platform::format(
        "IXSCode=%d, IXSReason=%@, ScreenSharingCode=%d, ScreenSharingReason=%@, SessionID=%d, OSType=%@", code, reason,
        platform::integerValue(source.value(Key::sessionEndedReason)), cleanedReason(source.value(QStringLiteral("REASON"))),
        sessionId, osType);
    TS_LOG_INFO("%@", summary);
    logSessionEvent(2016, sessionId, summary);

    // The decision and the verdict of its validation run on the main queue:
    // the value may come with the configuration's reply, the verdict with the
    // validation's.
    std::weak_ptr<TSScreenSharingSession> weak = self();
    // The reply's error is ignored and the value alone decides. The blocks hold the session
    // weakly, so a reply that arrives after the session is gone does nothing.
    TSConfigurationManager::configurationForName(
        QStringLiteral("IXS_AUTOMATED_RETRY"), [weak, info](const QVariant& value, const platform::OptionalError&) {
            onMainQueue(weak, [weak, info, value](TSScreenSharingSession& session) {
                TS_LOG_FUNCTION("-[TSScreenSharingSession IXSSessionDidEndWithInfo:]_block_invoke");
                if (!platform::boolValue(value)) {
                    session.handleIXSError(info);
                    return;
                }
                session.d_->mainQueue.check("the identity-messaging retry");
                // Returning here does not lose the session's end: the block waiting for the
                // verdict finishes the job with the info it captured from the earlier end.
                if (session.d_->ignoreRetryIXS)
                    return;  // an earlier decision waits for its verdict
                const bool retried = session.d_->retryIXS;
                // Each way out below has to set this back to false: the already-retried branch
                // does so at once, the other one when the verdict arrives. A path that left it
                // true would make every later end return at the test above.
                session.d_->ignoreRetryIXS = true;
                TS_LOG_INFO("IXSSessionDidEndWithInfo retryIXS: %d", retried);
                if (retried) {
                    session.handleIXSError(info);
                    session.d_->ignoreRetryIXS = false;
                    return;
                }
                // Set before the validation is requested, so the retry is spent whatever the
                // verdict. Example: the first end reads false and asks for validation; the next
                // end after that verdict reads true and goes directly to handleIXSError.
                session.d_->retryIXS = true;
                // An already running reconnect timer must not act while the validation is still
                // undecided. It is started again only if the verdict is false.
                session.stopReconnectingTimer();
                session.requestTokenValidation([weak, info](std::optional<bool> verdict) {
                    onMainQueue(weak, [weak, info, verdict](TSScreenSharingSession& session) {
                        // A missing verdict and a false one both print 0 here, though they lead to
                        // opposite branches. Event 2108 in the session log is what tells that the
                        // retry was chosen.
                        TS_LOG_INFO("IXSSessionDidEndWithInfo validateToken: %d", verdict.value_or(false));
                        if (!verdict || *verdict) {
                            // Validated, or no verdict at all: the end is handled.
                            session.handleIXSError(info);
                        } else {
                            logSessionEvent(2108, session.infoSessionId(), QStringLiteral("Session is going to retry IXS error"));
                            // Queued rather than called directly, so this block finishes first and
                            // ignoreRetryIXS is already false when the reconnect timer starts. An
                            // end caused by the new attempt can then be decided normally.
                            mainQueue()->async([weak] {
                                if (const auto retrying = weak.lock())
                                    retrying->startReconnectingTimer();
                            });
                        }
                        session.d_->mainQueue.check("the identity-messaging retry");
                        session.d_->ignoreRetryIXS = false;
                    });
                });
            });
        });

    // Independent of the retry decision: an end with code 21 makes the application re-check the
    // upload host whether the session is retried or closed.
    if (code == EndCodeOfUploadHostLoss) {
        TS_LOG_INFO("Session closed with code 21, quit the tessera if no on going session and OstromHA notReachable");
        neighbours_.application->updateInterfaceWithUploadHostReachability();
    }
    TS_LOG_DEBUG("END");
}

// Only schedules endHandling in a later turn of the main queue. Callers therefore continue first,
// and the retry blocks clear ignoreRetryIXS before the end is really processed.
void TSScreenSharingSession::handleIXSError(const QVariantMap& info) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession handleIXSError:]");
    TS_LOG_DEBUG("START");
    std::weak_ptr<TSScreenSharingSession> weak = self();
    mainQueue()->async([weak, info] {
        if (const auto session = weak.lock())
            session->endHandling(info);
    });
    TS_LOG_DEBUG("END");
}

// Completes the end in a fixed order: record the reason and the final status, tell the startup
// block, answer the open system-information requests, drop the stored decline and the blocks, and
// inform the window last, when the state is already settled.
void TSScreenSharingSession::endHandling(const QVariantMap& info) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession handleIXSError:]_block_invoke");
    updateQREventToTWS();
    const auto view = sessionView();
    // Only the window's position is kept; the size stored is always 1020 by 615. A window at (40,
    // 80) gives the rectangle 40, 80, 1020, 615, and without a view or a frame the position is (0,
    // 0).
    const QPointF origin = view && view->windowFrame() ? view->windowFrame()->topLeft() : QPointF();
    setInfo(Key::defaultScreenSize, stringFromRect(QRectF(origin, QSizeF(1020, 615))));
    // Written even when the info has no reason, so that one left over from an earlier end does not
    // remain in the session info.
    setInfo(Key::sessionEndedReason,
            info.contains(Key::sessionEndedReason) ? info.value(Key::sessionEndedReason) : QVariant(QString()));
    stopReconnectingTimer();
    cancelDetailsRequest();

    d_->mainQueue.check("the end of a session");
    d_->endTime = now();
    // The decline's REASON is preferred here as well. This has to be read before
    // ssErrorResponseDictionary is reset near the end of the method.
    const CloseReason close = getSessionCloseReason(
        platform::stringValue(d_->ssErrorResponseDictionary.value_or(info).value(QStringLiteral("REASON"))));
    // A status of -1 means none has been recorded yet. Only then does the end write 1 and the
    // close reason's text; a status set earlier, including 0, is kept and decides below whether
    // the startup block receives an error.
    if (d_->terminationStatusCode == -1) {
        d_->terminationStatusCode = 1;
        d_->terminationStatusMessage = close.reason;
    }
    const qint64 code = d_->terminationStatusCode;
    const QString message = d_->terminationStatusMessage;
    TS_LOG_CRITICAL("SESSION_ID=%@ DISCONNECT_REASONCODE=%@", platform::number(infoSessionId()), close.reasonCode);
    setInfo(Key::reconnectIXSSession, false);
    logSessionEvent(2016, infoSessionId(), message);

    if (hasStartupBlock()) {
        platform::OptionalError error;
        // Status 0 leaves the error empty, so the startup block is called without one. Any other
        // status builds an error whose domain is the close reason's code, which is what the
        // UserDeclined comparison below relies on.
        if (code != 0)
            error = errorWithDomain(close.reasonCode, code, close.reasonLocalized, true);
        if (error && error->domain() == QLatin1String("UserDeclined")) {
            // Counts declines in a row. With 2 stored, another decline makes it 3, while any other
            // outcome delivered to a waiting startup block puts it back to 0.
            setInfo(Key::sessionInviteDeclineCount,
                    platform::number(platform::integerValue(this->info(Key::sessionInviteDeclineCount)) + 1));
            logSessionEvent(2032, infoSessionId(), error->localizedDescription());
        } else {
            setInfo(Key::sessionInviteDeclineCount, platform::number(qint64(0)));
        }
        callStartupBlock(error);
    }
    answerPendingSystemInformationRequests();
    // Cleared once its REASON has been used; otherwise a later end of this session would be
    // explained by an old decline. The blocks are dropped only after callStartupBlock, and with
    // them whatever they captured.
    d_->ssErrorResponseDictionary.reset();
    d_->closeBlock = nullptr;
    d_->startupBlock = nullptr;
    // The window asks the host's question about nothing any more.
    if (const auto window = delegate())
        window->listenEventWithSession(self(), SessionEndedEvent, QVariant());
}

// Handles the end that comes as a bare code: it stops reconnecting, closes the view and answers
// open requests. The termination status, the startup block and the decline count are left to
// endHandling.
void TSScreenSharingSession::IXSSessionDidEnd(quint32 code) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession IXSSessionDidEnd:]");
    TS_LOG_DEBUG("START");
    stopReconnectingTimer();
    const QString name = endCodeName(code);
    if (!name.isEmpty()) {
        TS_LOG_ERROR("%@", name);
        TS_LOG_INFO("IXSSessionEndStatus = %@", name);
    }
    std::weak_ptr<TSScreenSharingSession> weak = self();
    // The view is looked up when the block runs, not when the end arrives, so a view that has gone
    // in the meantime is simply skipped.
    mainQueue()->async([weak] {
        if (const auto session = weak.lock())
            if (const auto view = session->sessionView())
                view->closeSession();
    });
    answerPendingSystemInformationRequests();
    TS_LOG_DEBUG("END");
}

void TSScreenSharingSession::IXSSessionWasCanceledWithInfo(const QVariantMap&) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession IXSSessionWasCanceledWithInfo:]");
    TS_LOG_DEBUG("START");
}

// Does not end the session by itself. The info is kept so that IXSSessionDidEndWithInfo and
// endHandling can explain the end by the decline; a second decline before that replaces the first.
void TSScreenSharingSession::IXSSessionWasDeclinedWithInfo(const QVariantMap& info) {
    stopReconnectingTimer();
    d_->mainQueue.check("the declined invitation");
    d_->ssErrorResponseDictionary = info;
}

void TSScreenSharingSession::IXSSessionWasAcceptedWithInfo(const QVariantMap&) {
    // The invitation's progress tells it, whatever comes next.
    setUserInfoValue(SessionInfoKey::invitationAccepted, true);
}

std::optional<QString> TSScreenSharingSession::deviceIdFromSender(const QString& fromID) {
    // The id is the part between the first colon and the next slash. For "mailto:abc/123" the
    // colon is at 6 and the slash at 10, so three characters from 7 give "abc". A missing colon
    // (-1) or a leading one (0) is rejected.
    const qsizetype colon = fromID.indexOf(QLatin1Char(':'));
    if (colon < 1)
        return std::nullopt;
    const qsizetype slash = fromID.indexOf(QLatin1Char('/'), colon + 1);
    // A length of -1 makes mid take everything to the end, which covers a sender without a slash.
    // For "x:/y" the length is 0 and the empty result is turned into nullopt below.
    const QString device = fromID.mid(colon + 1, slash < 0 ? -1 : slash - colon - 1);
    if (device.isEmpty())
        return std::nullopt;
    return device;
}

void TSScreenSharingSession::IXSServiceMessageReceived(const QVariantMap& message,
                                                       const platform::screensharing::IXSMessageContext& context) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession IXSServiceMessageReceived:context:]");
    const auto device = deviceIdFromSender(context.fromID);
    TS_LOG_INFO("IXSServiceMessageReceived: %@, %@", message, device.value_or(QString()));
    // The event must be appended before createDeviceState, which counts from the stored events. A
    // message whose sender has no readable id is still kept, under N/A, and counts like the
    // others.
    appendMessgaeEvent(QVariantMap{{QStringLiteral("DeviceID"), device.value_or(QStringLiteral("N/A"))},
                                   {QStringLiteral("DeviceState"), message}});
    createDeviceState();
}

// --- Device state -----------------------------------------------------------------------------

void TSScreenSharingSession::createDeviceState() {
    // The counts are rebuilt from all stored events each time, so repeated calls never count an
    // event twice. Two InviteDisplayed events and one ignored for Ignore_NoWiFi give 2 and 1 under
    // those names; a status that never occurred has no key at all.
    QVariantMap counts;
    const auto raise = [&counts](const QString& name) {
        counts.insert(name, platform::number(platform::integerValue(counts.value(name)) + 1));
    };
    for (const QVariant& event : messgaeEvents()) {
        const QVariantMap state = event.toMap().value(QStringLiteral("DeviceState")).toMap();
        const QString status = platform::stringValue(state.value(QStringLiteral("status")));
        if (status == QLatin1String("InviteDisplayed") || status == QLatin1String("InviteAccepted")
            || status == QLatin1String("TCAccepted")) {
            raise(status);
        } else if (status == QLatin1String("InviteIgnored")) {
            // An ignored invitation is counted under its reason, not under InviteIgnored. A reason
            // outside IgnoreReasons adds nothing.
            const QString reason = platform::stringValue(state.value(QStringLiteral("REASON")));
            if (IgnoreReasons.contains(reason))
                raise(reason);
        }
    }
    // Stored before the notification is posted, so an observer that reads the session info in
    // response finds the new counts.
    setInfo(Key::deviceState, counts);
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("DeviceInformation"), this);
}

// --- Messages to the customer ---------------------------------------------------------------------

void TSScreenSharingSession::sendOneWayNotification(const std::optional<QVariantMap>& notice) {
    // Shows one message in the view and keeps an entry for it at the front of the message list.
    // The entry starts without an id; updateMessageToServer looks it up and fills the id in when
    // the service replies.
    TS_LOG_FUNCTION("-[TSScreenSharingSession sendOneWayNotification:]");
    if (!notice)
        return;
    QVariantList list = info(Key::messageList).toList();
    // Read once, so that the entry's time and its status text agree. The time also serves later to
    // recognise this entry among others with the same text.
    const QDateTime sent = now();
    QVariantMap entry{{QStringLiteral("messageTime"), sent}, {QStringLiteral("messageStatus"), QStringLiteral("Sent")}};
    QString text = platform::stringValue(notice->value(QStringLiteral("msgContent")));
    QString kind;
    const auto view = sessionView();
    // Both lambdas capture by reference and see the values at the time of the call. Each case must
    // therefore set kind before calling labelled, and the URL case must replace text before
    // calling report.
    const auto labelled = [&](const char* label) {
        entry.insert(QStringLiteral("messageType"), kind);
        entry.insert(QStringLiteral("status"),
                     QStringLiteral("%1 - %2").arg(localizedText(QLatin1String(label)), shortDateMediumTimeText(sent)));
    };
    const auto report = [&](const char* uniqueId, const char* value, qint64 event) {
        TracewellReporterHelper::reportEventWithUniqueID(QLatin1String(uniqueId), SessionClassName, QLatin1String(value));
        logSessionEvent(event, infoSessionId(), text, TSEventManager::MessageInLog::LengthOnly);
    };
    switch (platform::integerValue(notice->value(QStringLiteral("msgType")))) {
    case 0:
        kind = QStringLiteral("MESSAGE");
        labelled("LOC_MessageTypeMessage");
        if (view)
            view->showMessageToUser(text);
        report("TSMessageHandler.onSendMessage.Message", "Message", 2077);
        break;
    case 1:
        kind = QStringLiteral("URL");
        labelled("LOC_MessageTypeURL");
        // The validated form replaces the original from here on: it is what the view opens, what
        // the list stores and what the server receives.
        text = TSUtility::URLValidation(text);
        if (view)
            view->requestToOpenURL(text);
        report("TSMessageHandler.onSendMessage.URL", "URL", 2076);
        break;
    case 2:
        kind = QStringLiteral("CLIPBOARD");
        labelled("LOC_MessageTypeClipboard");
        if (view)
            view->requestToCopyTextToPasteboard(text);
        report("TSMessageHandler.onSendMessage.Clipboard", "Clipboard", 2078);
        break;
    default:
        break;
    }
    startMsgThrottleTimer();
    entry.insert(QStringLiteral("messageText"), text);
    entry.insert(QStringLiteral("messageId"), QString());
    // The list is kept newest first. updateMessageToServer and updateRequestOutcome depend on
    // this, as both stop at the first match. The entry must also be stored before the report
    // below, which searches the list for it.
    list.prepend(entry);
    setInfo(Key::messageList, list);
    updateMessageToServer(text, kind);
}

void TSScreenSharingSession::updateMessageToServer(const QString& text, const QString& type) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession updateMessageToServer:withIndex:]");
    // The entry this report belongs to: the newest with this text and no id yet.
    QVariant sentAt;
    // The time is remembered because the reply comes later, when another message with the same
    // text may be in front. With "Hi" sent at 10:00 and again at 10:05, the first reply still
    // finds the 10:00 entry.
    for (const QVariant& entry : info(Key::messageList).toList()) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("messageText")) == QVariant(text)
            && map.value(QStringLiteral("messageId")) == QVariant(QString())) {
            sentAt = map.value(QStringLiteral("messageTime"));
            break;
        }
    }
    // Call 1017 is used in two ways: here it carries text and type for a new message, in
    // updateMessageToServerWithStatus it carries the message id and a status for one already
    // reported.
    const QVariantMap request{{QStringLiteral("api"), platform::number(qint64(1017))},
                              {QStringLiteral("inputParams"),
                               QVariantMap{{QStringLiteral("sessionId"), infoText(Key::sessionId)},
                                           {QStringLiteral("tesseraId"), advisorTesseraIdText()},
                                           {QStringLiteral("message"), text},
                                           {QStringLiteral("type"), type}}}};
    std::weak_ptr<TSScreenSharingSession> weak = self();
    sendToWebService(request, [weak, text, sentAt](const QVariant& reply, const platform::OptionalError& error) {
        TS_LOG_FUNCTION("-[TSScreenSharingSession updateMessageToServer:withIndex:]_block_invoke");
        const auto session = weak.lock();
        if (!session)
            return;
        TS_LOG_INFO("Receive the Update \"Session Creation\" Status from TWS");
        const QVariantMap answer = reply.toMap();
        const qint64 code = platform::integerValue(answer.value(QStringLiteral("responseCode")));
        // A failed report is no answer: the entry keeps its empty id.
        if (error) {
            TS_LOG_ERROR("Sending Message to Server Status=Failed");
            TS_LOG_ERROR("Failed to send message to server with Error=%@", *error);
        } else if (code == 0) {
            const QVariant messageId = answer.value(QStringLiteral("returnParams")).toMap().value(QStringLiteral("messageId"));
            // The list is changed on the main queue and read afresh there, since messages may have
            // been added or updated while the request was under way. The session is locked again
            // because it may have gone since the reply.
            mainQueue()->async([weak, text, sentAt, messageId] {
                const auto session = weak.lock();
                if (!session)
                    return;
                QVariantList list = session->info(Key::messageList).toList();
                for (QVariant& entry : list) {
                    // The map is a copy, so the change reaches the list only through the
                    // assignment to entry below, and the session only through setInfo after the
                    // loop.
                    QVariantMap map = entry.toMap();
                    if (map.value(QStringLiteral("messageText")) != QVariant(text)
                        || map.value(QStringLiteral("messageTime")) != sentAt)
                        continue;
                    // A successful reply without an id removes the key, which keeps such an entry
                    // apart from one that still waits for its reply with an empty id.
                    if (messageId.isValid())
                        map.insert(QStringLiteral("messageId"), messageId);
                    else
                        map.remove(QStringLiteral("messageId"));
                    entry = map;
                    break;
                }
                session->setInfo(Key::messageList, list);
            });
        }
        TS_LOG_INFO("Response from TWS (Message Sending) - Response Code:%ld Message: %@", code, reply);
    });
}

void TSScreenSharingSession::updateMessageToServerWithStatus(const QString& status, const QVariant& messageId) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession updateMessageToServerWithStatus:withMessageId:]");
    const QVariantMap request{{QStringLiteral("api"), platform::number(qint64(1017))},
                              {QStringLiteral("inputParams"),
                               QVariantMap{{QStringLiteral("sessionId"), info(Key::sessionId)},
                                           {QStringLiteral("tesseraId"), advisorTesseraIdText()},
                                           {QStringLiteral("messageId"), messageId},
                                           {QStringLiteral("status"), status}}}};
    // The reply is only logged and nothing in the session depends on it, so the block captures
    // nothing and may run after the session is gone.
    sendToWebService(request, [](const QVariant& reply, const platform::OptionalError&) {
        TS_LOG_FUNCTION("-[TSScreenSharingSession updateMessageToServerWithStatus:withMessageId:]_block_invoke");
        TS_LOG_INFO("Receive the Update \"Session Creation\" Status from TWS");
        TS_LOG_INFO("Response from TWS (Message Sending) Message: %@", reply);
    });
}

void TSScreenSharingSession::checkForFlaggedMessage(const QString& text, const QString& type, FlaggedHandler handler) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession checkForFlaggedMessage:type:withHandler:]");
    const QVariantMap request{{QStringLiteral("api"), platform::number(qint64(1018))},
                              {QStringLiteral("inputParams"),
                               QVariantMap{{QStringLiteral("sessionId"), infoText(Key::sessionId)},
                                           {QStringLiteral("tesseraId"), advisorTesseraIdText()},
                                           {QStringLiteral("message"), text},
                                           {QStringLiteral("locale"), TSUtility::getCurrentLocale()},
                                           {QStringLiteral("type"), type}}}};
    // The handler is called for failures too, and then normally gets nullopt, meaning no verdict
    // rather than an unflagged message. It runs wherever the reply is delivered; there is no
    // switch to the main queue here.
    sendToWebService(request, [handler](const QVariant& reply, const platform::OptionalError& error) {
        TS_LOG_FUNCTION("-[TSScreenSharingSession checkForFlaggedMessage:type:withHandler:]_block_invoke");
        if (error) {
            TS_LOG_ERROR("Check for Flagged Message Status=Failed");
            TS_LOG_ERROR("Flagged Message returned with Error=%@", *error);
        }
        TS_LOG_INFO("Flagged message check Status returned from TWS");
        std::optional<QVariantMap> verdict;
        const QVariant returnParams = reply.toMap().value(QStringLiteral("returnParams"));
        // Both levels are checked because toMap on anything else gives an empty map, which the
        // handler could not tell from a real verdict without entries.
        if (platform::isDictionary(reply) && platform::isDictionary(returnParams))
            verdict = returnParams.toMap();
        if (handler)
            handler(verdict);
    });
}

void TSScreenSharingSession::startMsgThrottleTimer() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession startMsgThrottleTimer]");
    std::weak_ptr<TSScreenSharingSession> weak = self();
    TSConfigurationManager::configurationForName(
        QStringLiteral("TIME_BETWEEN_MESSAGES"), [weak](const QVariant& value, const platform::OptionalError&) {
            TS_LOG_FUNCTION("-[TSScreenSharingSession startMsgThrottleTimer]_block_invoke");
            // The setting is cut to 32 bits before the test, so 3000000000 becomes -1294967296.
            // Zero and negative results leave the channel open and start no timer.
            const qint64 seconds = qint64(qint32(platform::integerValue(value)));
            if (seconds <= 0)
                return;
            onMainQueue(weak, [weak, seconds](TSScreenSharingSession& session) {
                session.setOneWayChannelBlocked(true);
                TS_LOG_INFO("Block_OnewayChannel=YES");
                session.d_->mainQueue.check("the message throttle");
                if (session.d_->throttleTimer)
                    return;  // a running window is neither restarted nor lengthened
                platform::Cancellable token;
                // The stored token marks the window as running. With 10 seconds configured and
                // messages at 0 and 4 seconds, the second finds the token and returns, so the
                // channel opens again at 10, not at 14.
                session.d_->throttleTimer = token;
                mainQueue()->after(
                    std::chrono::seconds(seconds),
                    [weak] {
                        TS_LOG_FUNCTION("-[TSScreenSharingSession startMsgThrottleTimer]_block_invoke_2");
                        const auto session = weak.lock();
                        if (!session)
                            return;
                        TS_LOG_INFO("Msg throttle timer fired!");
                        session->d_->mainQueue.check("the message throttle");
                        // Without this reset the next message would take the finished window for a
                        // running one and return after blocking the channel, with no timer left to
                        // open it again.
                        session->d_->throttleTimer.reset();
                        session->setOneWayChannelBlocked(false);
                        TS_LOG_INFO("Block_OnewayChannel=NO");
                    },
                    token);
            });
        });
}

// --- Link and clipboard outcomes ------------------------------------------------------------------

void TSScreenSharingSession::sessionRequestToOpenURL(std::int32_t result) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession sessionRequestToOpenURL:]");
    updateRequestOutcome(result, true);
}

void TSScreenSharingSession::sessionRequestToAddTextToPasteboard(std::int32_t result) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession sessionRequestToAddTextToPasteboard:]");
    updateRequestOutcome(result, false);
}

// Turns the customer's answer into a session event, an updated list entry and a status report to
// the server. Links and clipboard texts share the code; the flag selects the event, the wording
// and the message type searched for.
void TSScreenSharingSession::updateRequestOutcome(std::int32_t result, bool link) {
    struct Row {
        qint64 linkEvent;
        const char* linkMessage;
        qint64 clipboardEvent;
        const char* clipboardMessage;
        const char* outcome;
    };
    // The row number is the result value: 0 declined, 1 done, 2 no action, 3 error. The order must
    // stay as it is, and the outcome column is the text sent to the server.
    static const Row rows[] = {
        {2080, "User decline to open the URL", 2085, "User decline to copy to pasteboard", "NO"},
        {2079, "User Open the URL", 2084, "User copy the data to pasteboard", "YES"},
        {2081, "User did not take action on URL", 2088, "User did not take action to copy the data to pasteboard", "TIMEOUT"},
        {2082, "Some error occur while sending the URL", 2083, "Some error occur while sending the data to client", "ERROR"},
    };
    // The result is signed, so both ends are checked. A value such as -1 or 4 logs no session
    // event, but is still reported for the message with the outcome ERROR.
    const bool known = result >= 0 && result < std::int32_t(std::size(rows));
    QString outcome = QStringLiteral("ERROR");
    if (known) {
        const Row& row = rows[result];
        logSessionEvent(link ? row.linkEvent : row.clipboardEvent, infoSessionId(),
                 QLatin1String(link ? row.linkMessage : row.clipboardMessage));
        outcome = QLatin1String(row.outcome);
    }
    // Stays empty for every result but 0 and 1, and an empty text leaves the list entry unchanged.
    // After a timeout the server is told TIMEOUT while the entry still shows Sent.
    QString statusText;
    if (result == 0)
        statusText = localizedText(QStringLiteral("LOC_MessageStatusDismiss"));
    else if (result == 1)
        statusText = localizedText(link ? QStringLiteral("LOC_MessageStatusURLOpened")
                                        : QStringLiteral("LOC_MessageStatusClipboardCopied"));

    const QString type = link ? QStringLiteral("URL") : QStringLiteral("CLIPBOARD");
    QVariantList list = info(Key::messageList).toList();
    // The optional separates finding no message of this type, when nothing is reported, from
    // finding one whatever its id holds.
    std::optional<QVariant> messageId;
    for (QVariant& entry : list) {
        QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("messageType")) != QVariant(type))
            continue;
        messageId = map.value(QStringLiteral("messageId"));
        if (!statusText.isEmpty()) {
            map.insert(QStringLiteral("messageStatus"), outcome);
            // The status line is built anew from the original sending time rather than extended,
            // so a second answer for the same entry replaces the first instead of adding to the
            // text.
            map.insert(QStringLiteral("status"),
                       QStringLiteral("%1 - %2 - %3")
                           .arg(localizedText(link ? QStringLiteral("LOC_MessageTypeURL") : QStringLiteral("LOC_MessageTypeClipboard")),
                                shortDateMediumTimeText(map.value(QStringLiteral("messageTime")).toDateTime()), statusText));
            entry = map;
        }
        break;
    }
    setInfo(Key::messageList, list);
    if (messageId)
        updateMessageToServerWithStatus(outcome, *messageId);
}

// --- The system-report notification ---------------------------------------------------------------

void TSScreenSharingSession::showNotificationWithTitle(const QString&, const QString& message, const QString& filePath,
                                                       const QString& fileName) {
    // The title argument is not used; the notification always carries the localized system-report
    // title.
    TS_LOG_FUNCTION("-[TSScreenSharingSession showNotificationWithTitle:message:withFilePath:withFileName:]");
    const auto application = neighbours_.application;
    const QVariant soundName = application->preferenceValue(2);
    const bool muted = platform::boolValue(application->preferenceValue(5));
    // During live monitoring or a training session the body is left out and only the title is
    // shown. The file path and name still travel with the notification's user info.
    std::optional<QString> body = message;
    if (neighbours_.liveMonitoring->isLiveMonitoringInProgress() || neighbours_.training->isTrainingSession())
        body.reset();
    platform::NotificationSound sound;
    // Muting wins over a chosen sound. When neither applies, the sound keeps its
    // default-constructed value.
    if (muted)
        sound = NotificationManager::mutedNotification();
    else if (!platform::stringValue(soundName).isEmpty())
        sound = {platform::NotificationSound::Named, platform::stringValue(soundName)};
    TS_LOG_DEBUG("systemNotificationSound = %@", sound.kind == platform::NotificationSound::Named ? sound.name : QString());
    const auto posted = NotificationManager::showNotificationWithTitle(
        localizedText(QStringLiteral("LOC_SystemReportTitle")), body, QStringLiteral("openCategoryNotification"),
        QStringLiteral("openRequestIdentifierNotification"),
        QVariantMap{{QStringLiteral("filePath"), filePath}, {QStringLiteral("fileNameString"), fileName}}, sound);
    d_->mainQueue.check("the system-report notification");
    // Only the latest notification is kept; posting another one replaces the stored value.
    d_->notification = posted;
}

} // namespace tessera
