/*
 * Handles events exchanged with the host: one operation looks up the class for an incoming event
 * and runs it, and the others send an event or take the host's reply. The session-key and status
 * events run twice: the first run stores the completion handler and a new transaction GUID and
 * then sends, and the second, recognised by a response code in the message, hands the reply to the
 * stored handler and finishes. The remaining operations finish within a single run.
 */
#include "app/channels/operations/TSScreenSharingEvents.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/TSInboundOperationManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Bundle.h"
#include "platform/Value.h"

namespace tessera {

namespace {

// Only the presence of the key counts, not its value, so a reply that carries an error code is
// taken as a reply just like one that reports success.
bool isHostReply(const QVariantMap& message) {
    return message.contains(hostmessage::ResponseCodeKey);
}

// Calls the kept handler with the host's reply; a handler that throws is logged.
void deliverHostReply(const TSOperation::CompletionHandler& handler, const QVariantMap& reply) {
    // Calling an empty std::function would throw, so a run that kept no handler drops the reply
    // here.
    if (!handler)
        return;
    // Catching here lets the caller go on to finish() even when the handler throws.
    try {
        handler(reply, std::nullopt);
    } catch (const std::exception& exception) {
        TS_LOG_ERROR_IN("-[PGScreenSharingShareSessionKeyEvent excecuteWithCompletionHandler:]",
                        "Tessera Agent Exception: %@", QString::fromUtf8(exception.what()));
    } catch (...) {
        TS_LOG_ERROR_IN("-[PGScreenSharingShareSessionKeyEvent excecuteWithCompletionHandler:]",
                        "Tessera Agent Exception: %@", QStringLiteral("unknown"));
    }
}

} // namespace

// --- TSScreenSharingEvents -----------------------------------------------------

void TSScreenSharingEvents::excecuteWithCompletionHandler(CompletionHandler handler) {
    TS_LOG_FUNCTION("-[TSScreenSharingEvents excecuteWithCompletionHandler:]");
    TS_LOG_INFO("-[TSScreenSharingEvents excecuteWithCompletionHandler:]");
    const QVariantMap event = message();
    const auto mapping = platform::Bundle::main().dictionaryForResource(QStringLiteral("EventMapping"));
    const QVariant eventType = event.value(hostmessage::EventTypeKey);
    // The handler is moved on only once an operation exists. If the table is missing, the event
    // type is not a string or the class is unknown, nothing runs and the dispatcher just finishes.
    if (mapping && platform::isString(eventType)) {
        const QVariant className = mapping->value(eventType.toString());
        if (const auto operation = platform::isString(className) ? instanceOfClassNamed(className.toString()) : nullptr) {
            // The user data must be in place before the call below, because the operation reads
            // its message as soon as it runs.
            operation->setUserData(userData());
            operation->excecuteWithCompletionHandler(std::move(handler));
        }
    }
    finish();
}

// --- PGScreenSharingShareSessionKeyEvent ----------------------------------------

void PGScreenSharingShareSessionKeyEvent::excecuteWithCompletionHandler(CompletionHandler handler) {
    using namespace hostmessage;
    const QVariantMap data = message();
    if (isHostReply(data)) {
        // The reply goes to the handler stored by the first run; the handler passed to this second
        // run is not used.
        deliverHostReply(requestBlock(), data);
        finish();
        return;
    }
    // The handler and the transaction GUID are stored before anything is sent, so a reply that
    // comes back quickly finds both.
    setRequestBlock(std::move(handler));
    setTxtID(TSUtility::generateGUID());

    QVariantMap parameter;
    // The values change their key names here: "communicationMode" and "outpostSessionKey" are the
    // names in the application's message, while the constants are the names the host reads.
    putIfPresent(parameter, CommunicationTypeKey, data.value(QStringLiteral("communicationMode")));
    putIfPresent(parameter, SessionKeyKey, data.value(QStringLiteral("outpostSessionKey")));
    putIfPresent(parameter, SessionKeyMessageKey, data.value(SessionKeyMessageKey));
    QVariantMap event;
    putIfPresent(event, ApiVersionKey, operations::apiVersion());
    event.insert(MessageIdKey, QStringLiteral("2002"));
    const QVariant interaction = data.value(QStringLiteral("QUILLETInteractionId"));
    // A missing or null interaction still produces the key, with "NA" as its value.
    event.insert(InteractionIdKey, interaction.isValid() && !platform::isNull(interaction) ? interaction
                                                                                            : QVariant(QStringLiteral("NA")));
    event.insert(TxnGuidKey, txtID());
    event.insert(EventTypeKey, ShareSessionKeyEvent);
    // The host gets the parameters as a list holding one dictionary, not as a bare dictionary.
    event.insert(EventParamKey, QVariantList{parameter});
    // The send's own callback does nothing, and finish() is not called here: the operation stays
    // open for the host's reply.
    TSInboundOperationManager::sendDataToQuillet(event, [](const platform::OptionalError&) {});
}

// --- PGScreenSharingSessionStatusEvent ------------------------------------------

void PGScreenSharingSessionStatusEvent::excecuteWithCompletionHandler(CompletionHandler handler) {
    TS_LOG_FUNCTION("-[PGScreenSharingSessionStatusEvent excecuteWithCompletionHandler:]");
    TS_LOG_INFO("-[PGScreenSharingSessionStatusEvent excecuteWithCompletionHandler:]");
    using namespace hostmessage;
    const QVariantMap data = message();
    if (isHostReply(data)) {
        // As in the session-key event, the stored handler gets the reply and not the one passed to
        // this run.
        if (const auto kept = requestBlock())
            kept(data, std::nullopt);
        finish();
        return;
    }
    // The GUID and the handler are stored ahead of the send, for the same reason as in the
    // session-key event. This event carries no parameter list.
    setTxtID(TSUtility::generateGUID());
    setRequestBlock(std::move(handler));
    QVariantMap event;
    putIfPresent(event, ApiVersionKey, operations::apiVersion());
    event.insert(MessageIdKey, QStringLiteral("2002"));
    event.insert(TxnGuidKey, txtID());
    event.insert(EventTypeKey, SessionStatusEvent);
    TS_LOG_INFO("session_status %@", loggable(event));
    TSInboundOperationManager::sendDataToQuillet(event, [](const platform::OptionalError&) {});
}

// --- TSScreenSharingCustomerMachineDetailsEvent ---------------------------------

void TSScreenSharingCustomerMachineDetailsEvent::excecuteWithCompletionHandler(CompletionHandler handler) {
    const QVariantMap data = message();
    if (isHostReply(data)) {
        // Unlike the two events above, this one keeps no handler between runs, so the reply goes
        // to the handler passed to this run.
        if (handler)
            handler(data, std::nullopt);
        finish();
        return;
    }
    sendSocketEndEvent(std::move(handler));
}

void TSScreenSharingCustomerMachineDetailsEvent::sendSocketEndEvent(CompletionHandler handler) {
    // The callback owns the handler and does not refer to the operation, so it stays valid after
    // finish() below. It passes an error on with an empty result.
    operations::sendToHostUnlessStandalone(*neighbours().mode, message(), [handler = std::move(handler)](const platform::Error& error) {
        if (handler)
            handler(QVariant(), error);
    });
    finish();
}

// --- TSScreenSharingUpdateSessionSuccess ----------------------------------------

void TSScreenSharingUpdateSessionSuccess::excecuteWithCompletionHandler(CompletionHandler) {
    finish();
}

// --- TSTerminateOperation -------------------------------------------------------

void TSTerminateOperation::excecuteWithCompletionHandler(CompletionHandler) {
    // The notice is handed over and the operation finished before terminate(), since nothing after
    // that call can be counted on to run.
    operations::sendToHostUnlessStandalone(*neighbours().mode, {{hostmessage::MessageIdKey, platform::number(TerminateMessageId)}});
    finish();
    neighbours().application->terminate();
}

} // namespace tessera
