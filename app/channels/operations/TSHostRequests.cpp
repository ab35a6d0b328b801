#include "app/channels/operations/TSHostRequests.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/channels/operations/TSInboundOperationManager.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Value.h"
#include "platform/http/UrlError.h"

#include <atomic>

namespace tessera {

// --- HYStopPrimaryInteractionOperation -----------------------------------------

void HYStopPrimaryInteractionOperation::excecuteWithCompletionHandler(CompletionHandler) {
    using namespace hostmessage;
    const QString interactionId = platform::stringValue(message().value(InteractionIdKey));
    const auto windows = neighbours().windows;
    if (const auto request = windows->screenSharingRequestWithID(interactionId))
        request->setUserInfoValue(QStringLiteral("isStopNotificationFromQuillet"), true);

    // The windows run the handler once for the shared-settings windows and once
    // for the advisor windows; the host is answered once.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto self = std::static_pointer_cast<HYStopPrimaryInteractionOperation>(shared_from_this());
    windows->stopSessionFromQuillet(interactionId, [self, interactionId, answered](const QVariant&) {
        if (!answered->exchange(true))
            self->answerAfterStop(interactionId);
    });
}

void HYStopPrimaryInteractionOperation::answerAfterStop(const QString& interactionId) {
    using namespace hostmessage;
    TS_LOG_FUNCTION("-[HYStopPrimaryInteractionOperation excecuteWithCompletionHandler:]_block_invoke");
    const QVariantMap request = message();
    QVariantMap reply;
    putIfPresent(reply, ApiVersionKey, operations::apiVersion());
    putIfPresent(reply, MessageIdKey, request.value(MessageIdKey));
    reply.insert(ResponseCodeKey, platform::number(qint64(Success)));
    putIfPresent(reply, InteractionIdKey, request.value(InteractionIdKey));
    putIfPresent(reply, TxnGuidKey, request.value(TxnGuidKey));

    if (!interactionId.isEmpty()) {
        const auto join = neighbours().joins;
        try {
            join->removePendingScreenSharingDictWithInteractionId(interactionId);
            join->removeJoinScreenSharingWithInteractionId(interactionId);
        } catch (const std::exception& exception) {
            TS_LOG_ERROR("Join clean-up failed: %@", QString::fromUtf8(exception.what()));
        } catch (...) {
            TS_LOG_ERROR("Join clean-up failed");
        }
        const auto windows = neighbours().windows;
        const auto open = windows->screenSharingRequestWithID(interactionId);
        if (open && open->userInfo().value(QStringLiteral("ssType")).toString() == QStringLiteral("RA"))
            windows->removeScreenSharingRequest(open, [] {});
    }
    TSInboundOperationManager::sendDataToQuillet(reply, nullptr);
    finish();
}

// --- TSScreenSharingActiveSessionsIdEvent ----------------------------------------

void TSScreenSharingActiveSessionsIdEvent::excecuteWithCompletionHandler(CompletionHandler handler) {
    using namespace hostmessage;
    const QVariantMap request = message();
    QVariantMap reply;
    putIfPresent(reply, ApiVersionKey, operations::apiVersion());
    const auto messageId = messageIdentifier(request);
    if (messageId == OlderEvent)
        putIfPresent(reply, TxnIdKey, request.value(TxnIdKey));
    else if (messageId == Event)
        putIfPresent(reply, TxnGuidKey, request.value(TxnGuidKey));
    putIfPresent(reply, MessageIdKey, request.value(MessageIdKey));
    reply.insert(ResponseCodeKey, QStringLiteral("0"));

    QVariantList entries;
    for (const auto& windowRequest : neighbours().windows->advisorWindowRequests()) {
        for (const auto& session : windowRequest->sessions().value_or(std::vector<std::shared_ptr<ScreenSharingSession>>())) {
            const QVariantMap info = session->userInfo();
            QVariantMap entry;
            putIfPresent(entry, InteractionIdKey, info.value(QStringLiteral("QUILLETInteractionId")));
            putIfPresent(entry, LsidKey, info.value(QStringLiteral("lsid")));
            putIfPresent(entry, CaseIdKey, info.value(QStringLiteral("caseId")));
            putIfPresent(entry, CorvanaIdKey, info.value(QStringLiteral("customerCorvanaId")));
            entries.append(entry);
        }
    }
    reply.insert(EventParamKey, entries);
    reply.insert(EventTypeKey, GetActiveSessionsEvent);

    operations::sendToHostUnlessStandalone(*neighbours().mode, reply, [handler](const platform::Error& error) {
        if (handler)
            handler(QVariant(), error);
    });
    finish();
}

// --- TSScreenSharingEndedEvent ---------------------------------------------------

void TSScreenSharingEndedEvent::excecuteWithCompletionHandler(CompletionHandler) {
    finish();
}

// --- TSPausedCustomerRequest -------------------------------------------------------

void TSPausedCustomerRequest::initiatePausedCustomerRequest(const QString& customerIdentifier, Block block) {
    const qint64 tesseraId =
        platform::integerValue(TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId")));
    const QVariantMap request{
        {QStringLiteral("api"), platform::number(qint64(1064))},
        {QStringLiteral("inputParams"),
         QVariantMap{{QStringLiteral("tesseraId"), QString::number(tesseraId)}, {QStringLiteral("fromId"), customerIdentifier}}}};
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        if (block)
            block(platform::Error(operations::WebServiceRefusalDomain, -1, QStringLiteral("No web-service channel.")));
        return;
    }
    channel->sendData(request, [block = std::move(block)](const QVariant& reply, const platform::OptionalError& error) {
        if (!block)
            return;
        if (!platform::isDictionary(reply)) {
            // Whether the customer is restricted is unknown: the start is refused.
            block(error ? *error
                        : platform::Error(platform::http::UrlError::Domain, platform::http::UrlError::BadServerResponse,
                                          QStringLiteral("The restricted-customer check got no reply.")));
            return;
        }
        const QVariantMap returnParams = reply.toMap().value(QStringLiteral("returnParams")).toMap();
        if (operations::responseCode(reply) == 0
            && platform::boolValue(returnParams.value(QStringLiteral("restrictedCustomer")))) {
            block(platform::Error(operations::WebServiceRefusalDomain, -1, TSUtility::getToolTipForInvalidCorvanaID()));
            return;
        }
        block(std::nullopt);
    });
}

} // namespace tessera
