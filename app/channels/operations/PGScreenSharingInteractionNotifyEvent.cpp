#include "app/channels/operations/PGScreenSharingInteractionNotifyEvent.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NotificationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Queue.h"
#include "platform/Value.h"

namespace tessera {

namespace {

const QString ScreenSharingType = QStringLiteral("SSR");

QString textIn(const QVariantMap& map, const QString& key) {
    return platform::stringValue(map.value(key));
}

// Absent, or nothing but white space.
bool isBlank(const QVariant& value) {
    return !value.isValid() || platform::isNull(value) || platform::stringValue(value).trimmed().isEmpty();
}

QVariant textOrEmptyValue(const QVariant& value) {
    return value.isValid() && !platform::isNull(value) ? value : QVariant(QString(""));
}

QVariant advisorTesseraId() {
    return TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId"));
}

} // namespace

void PGScreenSharingInteractionNotifyEvent::excecuteWithCompletionHandler(CompletionHandler) {
    TS_LOG_FUNCTION("-[PGScreenSharingInteractionNotifyEvent excecuteWithCompletionHandler:]");
    using namespace hostmessage;
    const QVariantMap event = message();
    TS_LOG_INFO("Interaction Notify message from Quillet:%@", loggable(event));
    qint64 code = Success;
    QString responseMessage;
    if (isBlank(event.value(InteractionIdKey))) {
        code = InteractionFieldMissing;
        responseMessage = QStringLiteral("Interaction Id is mandatory.");
    }
    if (isBlank(event.value(TxnGuidKey))) {
        code = InteractionFieldMissing;
        responseMessage = QStringLiteral("Transaction GUID is mandatory.");
    }
    operations::sendToHostUnlessStandalone(*neighbours().mode, socketResponseWithCode(code, responseMessage));
    if (code != Success)
        finish();
}

QVariantMap PGScreenSharingInteractionNotifyEvent::socketResponseWithCode(qint64 code, const QString& responseMessage) {
    using namespace hostmessage;
    if (code == Success)
        startTransferProcessing();
    const QVariantMap event = message();
    QVariantMap reply;
    putIfPresent(reply, ApiVersionKey, operations::apiVersion());
    putIfPresent(reply, MessageIdKey, event.value(MessageIdKey));
    reply.insert(InteractionIdKey, textOrEmptyValue(event.value(InteractionIdKey)));
    reply.insert(EventTypeKey, InteractionNotifyEvent);
    reply.insert(ResponseCodeKey, QString::number(code));
    putIfPresent(reply, TxnGuidKey, event.value(TxnGuidKey));
    if (code == InteractionFieldMissing)
        reply.insert(MessageKey, responseMessage);
    return reply;
}

QVariantMap PGScreenSharingInteractionNotifyEvent::firstParameter() const {
    const QVariantList parameters = message().value(hostmessage::EventParamKey).toList();
    return parameters.isEmpty() ? QVariantMap() : parameters.first().toMap();
}

void PGScreenSharingInteractionNotifyEvent::startTransferProcessing() {
    TS_LOG_FUNCTION("-[PGScreenSharingInteractionNotifyEvent socketResponseWithCode:withResponseMessage:]");
    using namespace hostmessage;
    const QVariantMap parameter = firstParameter();
    const QString type = textIn(parameter, TypeKey).toUpper();
    const QString interactionId = textIn(message(), InteractionIdKey);
    if (type == QStringLiteral("NORMAL")) {
        TS_LOG_INFO("As transfer type is NORMAL");
        const QString lsid = textIn(parameter, LsidKey);
        if (lsid.isEmpty()) {
            TS_LOG_INFO("LSID is not present for NORMAL transfer type, executing get all active sessions with interaction id:%@",
                        interactionId);
        } else {
            TS_LOG_INFO("LSID is present for NORMAL transfer type lsid:%@, interactionId:%@", lsid, interactionId);
            if (const auto request = neighbours().windows->screenSharingRequestWithID(lsid)) {
                TS_LOG_INFO("LSID is present for NORMAL transfer type and Tessera session is running:%@", lsid);
                finish();
                return;
            }
            TS_LOG_INFO("LSID is present for NORMAL transfer type,but there are no active tessera sessions with lsid:%@, "
                        "interaction id:%@, executing getAllActiveSessions",
                        lsid, interactionId);
        }
        executeGetAllActiveSessionsApiWithInteractionId(interactionId);
    } else if (type == QStringLiteral("CONSULT_TAKEOVER")) {
        executeConsultTakeoverFlow();
    } else {
        executeGetAllActiveSessionsApiWithInteractionId(interactionId);
    }
}

void PGScreenSharingInteractionNotifyEvent::executeConsultTakeoverFlow() {
    TS_LOG_FUNCTION("-[PGScreenSharingInteractionNotifyEvent executeConsultTakeoverFlow]");
    using namespace hostmessage;
    const QString consultInteraction = textIn(message(), InteractionIdKey);
    const QString primaryInteraction = textIn(firstParameter(), PrimaryInteractionIdKey);
    TS_LOG_INFO("executeConsultTakeoverFlow with interactionId:%@ and primaryInteractionId:%@", consultInteraction,
                primaryInteraction);
    if (consultInteraction.isEmpty()) {
        TS_LOG_INFO("Interaction Id is not received from Quillet for Consult TakeOver flow.");
        finish();
        return;
    }
    const auto request = neighbours().windows->screenSharingRequestWithID(consultInteraction);
    if (!request) {
        TS_LOG_INFO("ConsultTakeoverFlow  for executing get all active sessions api");
        executeGetAllActiveSessionsApiWithInteractionId(primaryInteraction);
        return;
    }
    TS_LOG_INFO("ConsultTakeoverFlow executing request object:%@", request->userInfo());
    if (primaryInteraction.isEmpty()) {
        TS_LOG_INFO("Primary Interaction Id is not received from Quillet for Consult TakeOver flow.");
        finish();
        return;
    }
    request->setUserInfoValue(QStringLiteral("interactionId"), primaryInteraction);
    request->setUserInfoValue(InteractionIdKey, primaryInteraction);
    for (const auto& session : request->sessions().value_or(std::vector<std::shared_ptr<ScreenSharingSession>>()))
        session->setUserInfoValue(QStringLiteral("interactionId"), primaryInteraction);
    executeUpdatePrimaryInteractionIdFromScreenSharingRequest(request, consultInteraction);
}

void PGScreenSharingInteractionNotifyEvent::executeUpdatePrimaryInteractionIdFromScreenSharingRequest(
    const std::shared_ptr<TSScreenSharingRequest>& request, const QString& interactionId) {
    const QVariantMap info = request->userInfo();
    const QString newInteraction = textIn(info, QStringLiteral("interactionId"));
    QVariantMap parameters;
    hostmessage::putIfPresent(parameters, QStringLiteral("tesseraId"), advisorTesseraId());
    parameters.insert(QStringLiteral("interactionId"), interactionId.isNull() ? QString("") : interactionId);
    parameters.insert(QStringLiteral("newInteractionId"), newInteraction.isNull() ? QString("") : newInteraction);
    parameters.insert(QStringLiteral("lsid"), textOrEmptyValue(info.value(QStringLiteral("lsid"))));
    const QVariantMap update{{QStringLiteral("api"), platform::number(qint64(1015))},
                             {QStringLiteral("inputParams"), parameters}};
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        finish();
        return;
    }
    auto self = std::static_pointer_cast<PGScreenSharingInteractionNotifyEvent>(shared_from_this());
    channel->sendData(update, [self, newInteraction, interactionId](const QVariant& reply, const platform::OptionalError& error) {
        operations::mainQueue()->async([self, newInteraction, interactionId, reply, error] {
            TS_LOG_FUNCTION("-[PGScreenSharingInteractionNotifyEvent executeUpdatePrimaryInteractionIdFromScreenSharingRequest:forInteractionId:]_block_invoke");
            if (error)
                TS_LOG_INFO("Error occured while updating the Primary Interaction Id: %@ interactionId:%@ to TWSError:%@",
                            newInteraction, interactionId, *error);
            else if (operations::responseCode(reply) != 0)
                TS_LOG_INFO("Error occured while updating the Primary Interaction Id: %@ interactionId:%@ to TWSReturnedData:%@",
                            newInteraction, interactionId, loggable(reply));
            else
                TS_LOG_INFO("Updated Primary Interaction Id to TWS");
            self->finish();
        });
    });
}

void PGScreenSharingInteractionNotifyEvent::executeGetAllActiveSessionsApiWithInteractionId(const QString& interactionId) {
    TS_LOG_FUNCTION("-[PGScreenSharingInteractionNotifyEvent executeGetAllActiveSessionsApiWithInteractionId:]");
    using namespace hostmessage;
    const QVariantList eventParameters = message().value(EventParamKey).toList();
    const QVariantMap parameter = firstParameter();
    QVariantMap parameters;
    if (!eventParameters.isEmpty()) {
        putIfPresent(parameters, QStringLiteral("communicationMode"), parameter.value(CommunicationTypeKey));
        if (!textIn(parameter, LsidKey).isEmpty())
            parameters.insert(QStringLiteral("lsid"), parameter.value(LsidKey));
        if (!textIn(parameter, ConsultTransferKeyKey).isEmpty())
            parameters.insert(QStringLiteral("consultTransferKey"), parameter.value(ConsultTransferKeyKey));
    }
    putIfPresent(parameters, QStringLiteral("tesseraId"), advisorTesseraId());
    parameters.insert(QStringLiteral("caseId"), textOrEmptyValue(parameter.value(CaseIdKey)));
    parameters.insert(QStringLiteral("interactionId"), interactionId.isNull() ? QString("") : interactionId);
    parameters.insert(QStringLiteral("transferType"), textOrEmptyValue(parameter.value(TypeKey)));
    const QVariantMap lookup{{QStringLiteral("api"), platform::number(qint64(1010))},
                             {QStringLiteral("inputParams"), parameters}};
    TS_LOG_DEBUG("GetAllActiveSessions API payload: %@", loggable(lookup));
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        finish();
        return;
    }
    auto self = std::static_pointer_cast<PGScreenSharingInteractionNotifyEvent>(shared_from_this());
    channel->sendData(lookup, [self, interactionId](const QVariant& reply, const platform::OptionalError& error) {
        TS_LOG_INFO_IN("-[PGScreenSharingInteractionNotifyEvent executeGetAllActiveSessionsApiWithInteractionId:]_block_invoke",
                       "returnedData: %@", loggable(reply));
        operations::mainQueue()->async([self, interactionId, reply, error] {
            self->activeSessionsArrived(interactionId, reply, error);
            self->finish();
        });
    });
}

void PGScreenSharingInteractionNotifyEvent::activeSessionsArrived(const QString& interactionId, const QVariant& reply,
                                                                  const platform::OptionalError& error) {
    TS_LOG_FUNCTION("-[PGScreenSharingInteractionNotifyEvent executeGetAllActiveSessionsApiWithInteractionId:]_block_invoke_2");
    using namespace hostmessage;
    if (error) {
        TS_LOG_INFO("Error occurred while fetching the active sessions: %@", *error);
        return;
    }
    if (operations::responseCode(reply) != 0) {
        TS_LOG_INFO("Error occurred while fetching the active sessions with returned data:%@", loggable(reply));
        return;
    }
    const QVariantMap returnParams = reply.toMap().value(QStringLiteral("returnParams")).toMap();
    const QVariantMap parameter = firstParameter();
    const QVariant placeStation = message().value(PlaceStationIdKey);
    const QString shareType = textIn(returnParams, QStringLiteral("shareType"));

    QVariantMap join;
    join.insert(QStringLiteral("CASEID"), textOrEmptyValue(parameter.value(CaseIdKey)));
    putIfPresent(join, QStringLiteral("SWITCH_MODE"), parameter.value(TypeKey));
    join.insert(QStringLiteral("INTERACTION_ID"), interactionId.isNull() ? QString("") : interactionId);
    join.insert(QStringLiteral("PLACE_STATION_ID"), isBlank(placeStation) ? QVariant(QStringLiteral("NA")) : placeStation);
    join.insert(QStringLiteral("COMMUNICATION_TYPE"), textOrEmptyValue(parameter.value(CommunicationTypeKey)));
    join.insert(QStringLiteral("EVENT_TYPE"), InteractionNotifyEvent);
    join.insert(QStringLiteral("JOIN_SS_FLAG"), QStringLiteral("YES"));
    putIfPresent(join, QStringLiteral("shareType"), returnParams.value(QStringLiteral("shareType")));

    const auto joins = neighbours().joins;
    QVariantMap session;
    if (shareType == ScreenSharingType) {
        const QVariantList sessions = returnParams.value(QStringLiteral("ssrSessions")).toList();
        if (sessions.isEmpty()) {
            joins->updatePendingInteractionIdDictForPushNotificationFlow(join);
            return;
        }
        session = sessions.first().toMap();
        if (!session.value(QStringLiteral("sessionId")).isValid())
            TS_LOG_INFO("SSR - SessionId is nil for Transfer scenario");
        putIfPresent(join, QStringLiteral("Transfer_sessionId"), session.value(QStringLiteral("sessionId")));
    } else {
        const QVariantList sessions = returnParams.value(QStringLiteral("sstSessions")).toList();
        if (sessions.isEmpty()) {
            TS_LOG_INFO("Get Active Sessions API, no active SST sessions:%@", loggable(returnParams));
            joins->updatePendingInteractionIdDictForPushNotificationFlow(join);
            return;
        }
        session = sessions.first().toMap();
        if (!session.value(QStringLiteral("sstSessionId")).isValid())
            TS_LOG_INFO("SST - SessionId is nil for Transfer scenario");
        putIfPresent(join, QStringLiteral("sstSessionId"), session.value(QStringLiteral("sstSessionId")));
        putIfPresent(join, QStringLiteral("sstId"), session.value(QStringLiteral("sstId")));
    }

    const QString lsid = textIn(session, QStringLiteral("lsid"));
    bool notify = true;
    if (!lsid.isEmpty()) {
        if (shareType == ScreenSharingType) {
            if (neighbours().windows->screenSharingRequestWithID(lsid)) {
                TS_LOG_INFO("LSID is present in Tessera:%@", lsid);
                notify = false;
            }
        } else {
            const auto lookup = neighbours().sharedSettings->windowsForID(lsid);
            if (lookup.hasWindow && lookup.activeSessionDetails) {
                TS_LOG_WARNING("LSID is present in SST:%@", lsid);
                notify = false;
            }
        }
        if (joins->isLsIdPresentInJoinInfoDictionary(lsid)) {
            TS_LOG_INFO("LSID is present in Join notification:%@", lsid);
            notify = false;
        }
    }

    putIfPresent(join, QStringLiteral("primaryInteractionId"), returnParams.value(QStringLiteral("primaryInteractionId")));
    join.insert(QStringLiteral("CUSTOMER_CORVANA_ID"), textOrEmptyValue(session.value(QStringLiteral("customerCorvanaId"))));
    putIfPresent(join, QStringLiteral("SS_TYPE"), session.value(QStringLiteral("ssType")));
    join.insert(QStringLiteral("lsid"), lsid.isNull() ? QString("") : lsid);
    putIfPresent(join, QStringLiteral("caseId"), parameter.value(CaseIdKey));

    if (!notify) {
        TS_LOG_INFO("As LSID %@ is already present in Tessera, not showing the join notification:%@", lsid,
                    loggable(join));
        return;
    }
    if (textIn(session, QStringLiteral("ssType")) == QStringLiteral("RA")) {
        join.insert(QStringLiteral("externalKey"), textOrEmptyValue(session.value(QStringLiteral("externalKey"))));
        createOutpostRequestObjectWithDictionary(join);
    }
    notifyJoin(interactionId, join, shareType, lsid);
}

void PGScreenSharingInteractionNotifyEvent::notifyJoin(const QString& interactionId, const QVariantMap& join,
                                                       const QString& shareType, const QString& lsid) {
    TS_LOG_FUNCTION("-[PGScreenSharingInteractionNotifyEvent executeGetAllActiveSessionsApiWithInteractionId:]_block_invoke_2");
    neighbours().joins->initiateJoinScreenSharingWithInfo(join);

    const auto actions = neighbours().application;
    std::optional<platform::NotificationSound> sound;
    if (platform::boolValue(actions->preferenceValue(5))) {
        sound = NotificationManager::mutedNotification();
    } else {
        const QString name = platform::stringValue(actions->preferenceValue(2));
        if (!name.isEmpty())
            sound = platform::NotificationSound{platform::NotificationSound::Named, name};
    }
    const bool screenSharing = shareType == ScreenSharingType;
    const auto notification = NotificationManager::showNotificationWithTitle(
        localizedText(screenSharing ? QStringLiteral("LOC_JoinScreenSharingTitle") : QStringLiteral("LOC_ViewSharedSettingTitle")),
        localizedText(screenSharing ? QStringLiteral("LOC_JoinScreenSharingMessage") : QStringLiteral("LOC_ViewSharedSettingMessage")),
        screenSharing ? QStringLiteral("joinCategoryNotification") : QStringLiteral("viewCategoryNotification"),
        screenSharing ? QStringLiteral("joinRequestIdentifierNotification") : QStringLiteral("viewRequestIdentifierNotification"),
        join, sound);
    {
        platform::MutexLock lock(notificationMutex_);
        joinNotification_ = notification;
    }
    TS_LOG_INFO("As LSID %@ is not present in Tessera, showing the join notification:%@", lsid, loggable(join));
    TSEventManager::logEventWithEventId(3059, QStringLiteral("Interaction notify from Quillet for InteractionID:%1 LSID:%2")
                                                  .arg(interactionId.isNull() ? QString("") : interactionId, lsid));
}

void PGScreenSharingInteractionNotifyEvent::createOutpostRequestObjectWithDictionary(const QVariantMap& join) {
    TS_LOG_FUNCTION("-[PGScreenSharingInteractionNotifyEvent createOutpostRequestObjectWithDictionary:]");
    const QVariantMap info = platform::DictionaryBuilder()
                                 .set(QStringLiteral("lsid"), join.value(QStringLiteral("lsid")))
                                 .set(QStringLiteral("ssType"), join.value(QStringLiteral("SS_TYPE")))
                                 .set(QStringLiteral("INTERACTION_ID"), join.value(QStringLiteral("INTERACTION_ID")))
                                 .set(QStringLiteral("interactionId"), join.value(QStringLiteral("INTERACTION_ID")))
                                 .set(QStringLiteral("sessionId"), join.value(QStringLiteral("externalKey")));
    TS_LOG_INFO("Outpost Session Request Dictionary in INTERACTION_NOTIFY EVENT:%@", info);
    const auto request = TSScreenSharingRequest::requestWithInfo(info);
    request->addSessionWithInfo(info);
    neighbours().windows->addScreenSharingRequest(request);
}

std::optional<platform::NotificationRequest> PGScreenSharingInteractionNotifyEvent::joinNotification() const {
    platform::MutexLock lock(notificationMutex_);
    return joinNotification_;
}

} // namespace tessera
