#include "app/channels/operations/TSScreenSharingConsultTransferEvent.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/NSStringTSString.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Value.h"

namespace tessera {

namespace {

QVariant consultTesseraId() {
    return TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId"));
}

QVariantMap firstEventParameter(const QVariantMap& event) {
    const QVariantList parameters = event.value(hostmessage::EventParamKey).toList();
    return parameters.isEmpty() ? QVariantMap() : parameters.first().toMap();
}

bool isAbsent(const QVariant& value) {
    return !value.isValid() || platform::isNull(value);
}

} // namespace

void TSScreenSharingConsultTransferEvent::excecuteWithCompletionHandler(CompletionHandler handler) {
    updateTransferConsultEventTWS(handler);
}

void TSScreenSharingConsultTransferEvent::updateTransferConsultEventTWS(const CompletionHandler& handler) {
    TS_LOG_FUNCTION("-[TSScreenSharingConsultTransferEvent updateTransferConsultEventTWS:]");
    using namespace hostmessage;
    const QVariantMap event = message();
    const auto messageId = messageIdentifier(event);
    std::optional<QVariantMap> request;
    if (messageId == OlderEvent) {
        request = TWSTransferConsultWithPayload();
    } else if (messageId != Event) {
        respondBackToSocketAfterTWSSessionUpdatedCaseID(Success, handler);
        finish();
        return;
    } else if (isAbsent(event.value(InteractionIdKey))) {
        TS_LOG_WARNING("Quillet Error=IXN_ID missing in CONSULT_TRANSFER event!");
        respondBackToSocketAfterTWSSessionUpdatedCaseID(NotProcessedCode, handler);
        finish();
        return;
    } else {
        request = TWSPGTransferConsultWithPayload();
    }
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!request || !channel) {
        respondBackToSocketAfterTWSSessionUpdatedCaseID(Success, handler);
        finish();
        return;
    }
    auto self = std::static_pointer_cast<TSScreenSharingConsultTransferEvent>(shared_from_this());
    channel->sendData(*request, [self, handler](const QVariant& reply, const platform::OptionalError& error) {
        TS_LOG_INFO_IN("-[TSScreenSharingConsultTransferEvent updateTransferConsultEventTWS:]_block_invoke",
                       "Consult/Transfer Response: %@", loggable(reply));
        // Without a reply nothing was reported: that is no success.
        const bool failed = error || !platform::isDictionary(reply);
        const qint64 code = failed ? NotProcessedCode
                                   : platform::integerValue(reply.toMap().value(QStringLiteral("responseCode")));
        self->respondBackToSocketAfterTWSSessionUpdatedCaseID(code, handler);
        self->finish();
    });
}

QVariantMap TSScreenSharingConsultTransferEvent::TWSTransferConsultWithPayload() const {
    TS_LOG_FUNCTION("-[TSScreenSharingConsultTransferEvent TWSTransferConsultWithPayload]");
    TS_LOG_INFO("-[TSScreenSharingConsultTransferEvent TWSTransferConsultWithPayload]");
    using namespace hostmessage;
    const QVariantMap event = message();
    QVariantMap parameters;
    putIfPresent(parameters, QStringLiteral("tesseraId"), consultTesseraId());
    if (!event.value(EventParamKey).toList().isEmpty()) {
        const QVariantMap first = firstEventParameter(event);
        putIfPresent(parameters, QStringLiteral("lsid"), first.value(LsidKey));
        putIfPresent(parameters, QStringLiteral("transferType"), first.value(TypeKey));
    }
    return {{QStringLiteral("api"), QStringLiteral("1004")}, {QStringLiteral("inputParams"), parameters}};
}

std::optional<QVariantMap> TSScreenSharingConsultTransferEvent::TWSPGTransferConsultWithPayload() const {
    TS_LOG_FUNCTION("-[TSScreenSharingConsultTransferEvent TWSPGTransferConsultWithPayload]");
    TS_LOG_INFO("-[TSScreenSharingConsultTransferEvent TWSPGTransferConsultWithPayload]");
    using namespace hostmessage;
    const QVariantMap event = message();
    const QString interaction = platform::stringValue(event.value(InteractionIdKey));
    const bool hasParameters = !event.value(EventParamKey).toList().isEmpty();
    const QVariantMap first = firstEventParameter(event);
    const bool consultTransfer = event.value(EventTypeKey).toString() == ConsultTransferEvent;

    QVariantMap parameters;
    putIfPresent(parameters, QStringLiteral("tesseraId"), consultTesseraId());
    putIfPresent(parameters, QStringLiteral("interactionId"), event.value(InteractionIdKey));

    const auto request = neighbours().windows->screenSharingRequestWithID(interaction);
    const auto sessions = request ? request->sessions().value_or(std::vector<std::shared_ptr<ScreenSharingSession>>())
                                  : std::vector<std::shared_ptr<ScreenSharingSession>>();
    if (!sessions.empty()) {
        const QVariantMap info = sessions.front()->userInfo();
        const bool iOS = info.value(QStringLiteral("osType")).toString() == QStringLiteral("iOS");
        putIfPresent(parameters, QStringLiteral("ssType"), iOS ? QVariant(QStringLiteral("TSIOS")) : info.value(QStringLiteral("ssType")));
        putIfPresent(parameters, QStringLiteral("externalKey"), info.value(QStringLiteral("sessionId")));
        if (neighbours().mode->isNewQuillet()
            && info.value(QStringLiteral("ssType")).toString() == QStringLiteral("RA") && consultTransfer
            && first.value(TypeKey).toString() == QStringLiteral("TRANSFER"))
            request->setUserInfoValue(QStringLiteral("TRANSFER"), QStringLiteral("YES"));
    } else {
        if (!request)
            TS_LOG_WARNING("No active Screensharing request associated with IXN_ID=%@", interaction);
        else
            TS_LOG_WARNING("No active Screensharing session associated with IXN_ID=%@", interaction);
        bool found = false;
        if (hasParameters) {
            const QString lsid = platform::stringValue(first.value(LsidKey));
            const auto lookup = neighbours().sharedSettings->windowsForID(lsid);
            if (lookup.activeSessionDetails) {
                const QVariantMap details = *lookup.activeSessionDetails;
                parameters.insert(QStringLiteral("ssType"), details.value(QStringLiteral("iOSSession")).toString() == QStringLiteral("YES")
                                                                ? QStringLiteral("SSTIOS")
                                                                : QStringLiteral("SST"));
                putIfPresent(parameters, QStringLiteral("sstId"), details.value(QStringLiteral("sstId")));
                putIfPresent(parameters, QStringLiteral("externalKey"), details.value(QStringLiteral("sstSessionId")));
                found = true;
            } else if (lookup.hasWindow) {
                TS_LOG_INFO("No active Share Setting session associated with LSID=%@", lsid);
            }
        }
        if (!found) {
            TS_LOG_WARNING("No active session");
            return std::nullopt;
        }
    }

    if (hasParameters) {
        if (!platform::stringValue(first.value(LsidKey)).isEmpty())
            parameters.insert(QStringLiteral("lsid"), first.value(LsidKey));
        if (!platform::stringValue(first.value(ConsultTransferKeyKey)).isEmpty())
            parameters.insert(QStringLiteral("consultTransferKey"), first.value(ConsultTransferKeyKey));
        putIfPresent(parameters, QStringLiteral("transferType"), first.value(TypeKey));
        if (consultTransfer && request)
            request->setUserInfoValue(QStringLiteral("isTransfer_ConsultInitiated"), true);
        if (first.value(TypeKey).toString() == QStringLiteral("CONSULT")) {
            if (isAbsent(first.value(ConsultInteractionIdKey))) {
                TS_LOG_WARNING("Quillet Error=Consult_IXN_ID missing in CONSULT_TRANSFER event for TYPE=CONSULT!");
                return std::nullopt;
            }
            parameters.insert(QStringLiteral("consultInteractionId"), first.value(ConsultInteractionIdKey));
        }
    } else {
        TS_LOG_ERROR("No Event for Consult/Transfer");
    }
    const QVariantMap request1013{{QStringLiteral("api"), QStringLiteral("1013")}, {QStringLiteral("inputParams"), parameters}};
    TS_LOG_INFO("Consult/Transfer Payload=%@", loggable(request1013));
    return request1013;
}

void TSScreenSharingConsultTransferEvent::respondBackToSocketAfterTWSSessionUpdatedCaseID(qint64 code,
                                                                                         const CompletionHandler& handler) {
    operations::sendToHostUnlessStandalone(*neighbours().mode, socketResponseWithCode(code), [handler](const platform::Error& error) {
        if (handler)
            handler(QVariant(), error);
    });
}

QVariantMap TSScreenSharingConsultTransferEvent::socketResponseWithCode(qint64 code) const {
    TS_LOG_FUNCTION("-[TSScreenSharingConsultTransferEvent socketResponseWithCode:]");
    TS_LOG_INFO("-[TSScreenSharingConsultTransferEvent socketResponseWithCode:]");
    using namespace hostmessage;
    const QVariantMap event = message();
    QVariantMap reply = operations::eventReply(event, code, ConsultTransferEvent);
    if (neighbours().mode->isNewQuillet())
        putIfPresent(reply, InteractionIdKey, event.value(InteractionIdKey));
    TS_LOG_DEBUG("socket payload: %@", NSStringTSString::removeWhitespaceAndNewlineCharacterSet(loggable(reply)));
    return reply;
}

} // namespace tessera
