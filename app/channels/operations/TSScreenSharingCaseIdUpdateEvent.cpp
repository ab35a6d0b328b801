#include "app/channels/operations/TSScreenSharingCaseIdUpdateEvent.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Value.h"

namespace tessera {

namespace {

// A case identifier the host may set: present, digits only (empty passes).
bool isValidCaseId(const QVariant& value) {
    if (!value.isValid() || platform::isNull(value))
        return false;
    const QString text = platform::stringValue(value);
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// The interaction of the event: INTERACTIONID in the older protocol's 1002,
// INTERACTION_ID in the newer protocol's 2002.
QString eventInteraction(const QVariantMap& event) {
    const auto messageId = hostmessage::messageIdentifier(event);
    if (messageId == hostmessage::OlderEvent)
        return platform::stringValue(event.value(hostmessage::OlderInteractionIdKey));
    if (messageId == hostmessage::Event)
        return platform::stringValue(event.value(hostmessage::InteractionIdKey));
    return QString("");
}

} // namespace

void TSScreenSharingCaseIdUpdateEvent::excecuteWithCompletionHandler(CompletionHandler handler) {
    updateCaseIdtoTWS(handler);
}

void TSScreenSharingCaseIdUpdateEvent::updateCaseIdtoTWS(const CompletionHandler& handler) {
    // The walk itself counts as pending, so that an early reply cannot finish
    // the event before its last entry has been sent.
    pendingRequests_.store(1);
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    auto self = std::static_pointer_cast<TSScreenSharingCaseIdUpdateEvent>(shared_from_this());
    for (const QVariant& value : message().value(hostmessage::EventParamKey).toList()) {
        const auto request = TWSupdateCaseIdWithPayload(value.toMap(), handler);
        if (!request || !channel)
            continue;
        ++pendingRequests_;
        channel->sendData(*request, [self, handler](const QVariant& reply, const platform::OptionalError&) {
            self->replyArrived(reply, handler);
            self->requestDone();
        });
    }
    requestDone();
}

std::optional<QVariantMap> TSScreenSharingCaseIdUpdateEvent::TWSupdateCaseIdWithPayload(const QVariantMap& entry,
                                                                                        const CompletionHandler& handler) {
    TS_LOG_FUNCTION("-[TSScreenSharingCaseIdUpdateEvent TWSupdateCaseIdWithPayload:]");
    using namespace hostmessage;
    const QVariant caseIdValue = entry.value(CaseIdKey);
    if (!isValidCaseId(caseIdValue)) {
        respondBackToSocketAfterTWSSessionUpdatedCaseID(CaseIdNotNumeric, handler);
        return std::nullopt;
    }
    const QString lsid = platform::stringValue(entry.value(LsidKey));
    const auto request = neighbours().windows->screenSharingRequestWithID(lsid);
    if (!request) {
        TS_LOG_WARNING("No active screen sharing request associated with this LSID=%@", lsid);
        return std::nullopt;
    }
    const auto sessions = request->sessions();
    if (!sessions || sessions->empty()) {
        TS_LOG_WARNING("No active sessions associated with this LSID=%@", lsid);
        return std::nullopt;
    }
    QString ssType("");
    switch (sessions->front()->kind()) {
    case ScreenSharingSession::Kind::ScreenSharing:
        ssType = QStringLiteral("TS");
        break;
    case ScreenSharingSession::Kind::OutpostConsole:
        ssType = QStringLiteral("RA");
        break;
    case ScreenSharingSession::Kind::Other:
        break;
    }
    QVariantMap parameters;
    putIfPresent(parameters, QStringLiteral("tesseraId"), TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId")));
    putIfPresent(parameters, QStringLiteral("lsid"), entry.value(LsidKey));
    parameters.insert(QStringLiteral("caseId"), caseIdValue);
    parameters.insert(QStringLiteral("interactionId"), eventInteraction(message()));
    parameters.insert(QStringLiteral("ssType"), ssType);
    return QVariantMap{{QStringLiteral("api"), QString::number(UpdateApi)}, {QStringLiteral("inputParams"), parameters}};
}

void TSScreenSharingCaseIdUpdateEvent::replyArrived(const QVariant& reply, const CompletionHandler& handler) {
    // A failed request, or a reply without its code, answers nothing.
    const auto code = operations::responseCode(reply);
    if (!code)
        return;
    respondBackToSocketAfterTWSSessionUpdatedCaseID(*code, handler);
    updateCaseIDInSession();
}

void TSScreenSharingCaseIdUpdateEvent::requestDone() {
    if (--pendingRequests_ == 0)
        finish();
}

void TSScreenSharingCaseIdUpdateEvent::respondBackToSocketAfterTWSSessionUpdatedCaseID(qint64 code,
                                                                                      const CompletionHandler& handler) {
    operations::sendToHostUnlessStandalone(*neighbours().mode, socketResponseWithCode(code), [handler](const platform::Error& error) {
        if (handler)
            handler(QVariant(), error);
    });
}

QVariantMap TSScreenSharingCaseIdUpdateEvent::socketResponseWithCode(qint64 code) const {
    return operations::eventReply(message(), code, hostmessage::UpdateCaseIdEvent);
}

void TSScreenSharingCaseIdUpdateEvent::updateCaseIDInSession() {
    using namespace hostmessage;
    const QVariantMap event = message();
    const QString interaction = eventInteraction(event);
    const QVariantList entries = event.value(EventParamKey).toList();
    for (const auto& request : neighbours().windows->advisorWindowRequests()) {
        if (request->userInfo().value(QStringLiteral("interactionId")).toString() != interaction)
            continue;
        for (const auto& session : request->sessions().value_or(std::vector<std::shared_ptr<ScreenSharingSession>>())) {
            const QString sessionLsid = session->userInfo().value(QStringLiteral("lsid")).toString();
            for (const QVariant& value : entries) {
                // An entry the host was refused for (code 3) changes no session.
                const QVariantMap entry = value.toMap();
                if (platform::stringValue(entry.value(LsidKey)) == sessionLsid && isValidCaseId(entry.value(CaseIdKey)))
                    session->setUserInfoValue(QStringLiteral("caseId"), entry.value(CaseIdKey));
            }
        }
    }
}

} // namespace tessera
