/*
 * Carries a host's stop through three stages: the web service's verdict, the windows' outcome, the
 * answer to the host. excecuteWithCompletionHandler sends the request, terminated reads the
 * verdict, and stopLocally hands the LSID to the windows, whose outcomes come back through
 * stoppedLocally. A refusal, or an LSID that no window holds, skips the windows and goes to reply
 * directly. reply is where these paths meet: it sends one answer, then finishes the operation.
 * Since replied_ has no lock, the paths that start here queue their reply on the main queue.
 */
#include "app/channels/operations/TSStopOperation.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Queue.h"
#include "platform/Value.h"

namespace tessera {

void TSStopOperation::excecuteWithCompletionHandler(CompletionHandler handler) {
    TS_LOG_FUNCTION("-[TSStopOperation excecuteWithCompletionHandler:]");
    const QVariantMap request = message();
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (hostmessage::messageIdentifier(request) != StopMessageId || !channel) {
        finish();
        return;
    }
    // The callback owns a reference to the operation, so it is still there when the service
    // answers after this method has returned.
    auto self = std::static_pointer_cast<TSStopOperation>(shared_from_this());
    channel->sendData(TWSTerminateRequestWithLSID(request.value(hostmessage::LsidKey), request.value(hostmessage::ReasonKey)),
                      [self, handler = std::move(handler)](const QVariant& reply, const platform::OptionalError& error) {
                          self->terminated(reply, error, handler);
                      });
}

void TSStopOperation::terminated(const QVariant& reply, const platform::OptionalError& error,
                                 const CompletionHandler& handler) {
    TS_LOG_FUNCTION("-[TSStopOperation excecuteWithCompletionHandler:]_block_invoke");
    // The shape of the reply decides, not the error: with a dictionary in hand the error is not
    // looked at.
    if (!platform::isDictionary(reply)) {
        // No reply reads as code 0: the host asked for the end, and the
        // session ends here whether or not the service heard of it.
        TS_LOG_ERROR("Terminate request failed: %@", error ? platform::description(*error) : QStringLiteral("no reply"));
        stopLocally();
        return;
    }
    const QVariantMap replyMap = reply.toMap();
    const qint64 code = platform::integerValue(replyMap.value(QStringLiteral("responseCode")));
    if (code != 0) {
        const QString message = platform::stringValue(replyMap.value(QStringLiteral("responseMessage")));
        if (handler)
            handler(QVariant(), platform::Error(QStringLiteral("reasonCode"), code, message));
        // The session goes on; the host hears why it did not end.
        auto self = std::static_pointer_cast<TSStopOperation>(shared_from_this());
        // The handler got the service's whole message, the host gets a cut one: of 500 characters
        // the first 200 arrive.
        operations::mainQueue()->async([self, code, reason = message.left(MaxReasonLength)] { self->reply(code, reason); });
        return;
    }
    // Terminated there: the session's own end reports no second termination.
    const QString lsid = platform::stringValue(message().value(hostmessage::LsidKey));
    // The mark has to be set before stopLocally, because a session that ends without it would
    // report its termination again. A request can hold sessions of other LSIDs, so each one's own
    // lsid is compared; a request without sessions leaves nothing to mark.
    if (const auto request = neighbours().windows->screenSharingRequestWithID(lsid))
        for (const auto& session : request->sessions().value_or(std::vector<std::shared_ptr<ScreenSharingSession>>()))
            if (platform::stringValue(session->userInfo().value(QStringLiteral("lsid"))) == lsid)
                session->setUserInfoValue(ScreenSharingSession::TerminatedAtWebServiceKey, true);
    stopLocally();
}

void TSStopOperation::stopLocally() {
    auto self = std::static_pointer_cast<TSStopOperation>(shared_from_this());
    const QString lsid = platform::stringValue(message().value(hostmessage::LsidKey));
    // A session that no window holds (it ended, or its application before
    // this one was lost) is stopped already: the host hears so at once,
    // since no window will ever give an outcome.
    if (!neighbours().windows->screenSharingRequestWithID(lsid) && !neighbours().sharedSettings->windowsForID(lsid).hasWindow) {
        TS_LOG_INFO_IN("-[TSStopOperation excecuteWithCompletionHandler:]_block_invoke", "No window holds the session to stop");
        operations::mainQueue()->async([self] { self->reply(0, QString("")); });
        return;
    }
    // The callback can run more than once for one stop, as several windows may report; replied_
    // sorts that out.
    neighbours().windows->stopSessionFromQuillet(lsid, [self](const QVariant& result) { self->stoppedLocally(result); });
}

// An outcome without a dictionary leaves replied_ false, so a later one can still answer the host.
// Code 1 is the advisor's refusal and gets a localized reason; other codes go out with an empty
// one.
void TSStopOperation::stoppedLocally(const QVariant& result) {
    // The windows' calls without an outcome say nothing of the advisor's answer.
    if (!platform::isDictionary(result))
        return;
    const qint64 code = platform::integerValue(result.toMap().value(QStringLiteral("responseCode")));
    reply(code, code == 1 ? localizedText(QStringLiteral("Advisor Declined")) : QString(""));
}

void TSStopOperation::reply(qint64 code, const QString& reason) {
    // The first outcome answers the host; a second window's is not a second answer.
    if (replied_)
        return;
    replied_ = true;
    const QVariantMap reply = socketTerminateResponseWithCode(code, reason);
    // The delayed call holds the finished reply and the mode, not the operation, so finish() below
    // need not wait until the message has left.
    if (neighbours().application->delimiter())
        operations::sendToHostUnlessStandalone(*neighbours().mode, reply);
    else
        operations::mainQueue()->after(ReplyDelay, [reply, mode = neighbours().mode] { operations::sendToHostUnlessStandalone(*mode, reply); });
    finish();
}

// The reason key is present in every request: a missing or null reason becomes an empty string.
// The api is sent as a number, the reasonCode as the text "0".
QVariantMap TSStopOperation::TWSTerminateRequestWithLSID(const QVariant& lsid, const QVariant& reason) {
    QVariantMap parameters;
    hostmessage::putIfPresent(parameters, QStringLiteral("lsid"), lsid);
    hostmessage::putIfPresent(parameters, QStringLiteral("tesseraId"),
                              TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId")));
    parameters.insert(QStringLiteral("reason"), reason.isValid() && !platform::isNull(reason) ? reason : QVariant(QString("")));
    parameters.insert(QStringLiteral("reasonCode"), QStringLiteral("0"));
    return {{QStringLiteral("api"), platform::number(TerminateApi)}, {QStringLiteral("inputParams"), parameters}};
}

QVariantMap TSStopOperation::socketTerminateResponseWithCode(qint64 code, const QString& reason) {
    // A null reason is turned into an empty string, so the host finds the key with text in it. A
    // declined stop gives message 1001, response code 1 and the localized reason.
    QVariantMap reply{{hostmessage::MessageIdKey, platform::number(StopMessageId)},
                      {hostmessage::ResponseCodeKey, platform::number(code)},
                      {hostmessage::ReasonKey, reason.isNull() ? QString("") : reason}};
    hostmessage::putIfPresent(reply, hostmessage::ApiVersionKey, operations::apiVersion());
    return reply;
}

} // namespace tessera
