#include "app/channels/operations/PGStartOpeartion.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/TSInboundOperationManager.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "libs/launchagent/HostMessage.h"
#include "libs/launchagent/TSLaunchAgentInterface.h"
#include "platform/Value.h"

namespace tessera {

namespace {

platform::Error startRefusal(const QString& message) {
    return platform::Error(PGStartOpeartion::ValidationErrorDomain, 1, QVariantMap{{QStringLiteral("message"), message}});
}

} // namespace

void PGStartOpeartion::excecuteWithCompletionHandler(CompletionHandler handler) {
    TS_LOG_FUNCTION("-[PGStartOpeartion excecuteWithCompletionHandler:]");
    using namespace hostmessage;
    const QVariantMap request = message();
    const QVariant shareTypeValue = request.value(ShareTypeKey);
    const QString shareType = shareTypeValue.isValid() ? platform::stringValue(shareTypeValue) : ScreenSharingShareType;

    if (!neighbours().windows->showRestrictedWindow(shareType)) {
        if (request.value(InteractionIdKey) == TrainingInteractionId) {
            const auto training = neighbours().training;
            if (training->isAdvisorHasTrainingAccess()) {
                if (neighbours().windows->isAnyActiveScreenSharingSessionGoingOn()) {
                    responseWithCode(RequestRefused,
                                     QStringLiteral("Tessera regular session is active, training session can not be initiated."),
                                     handler);
                    training->showOnGoingTrainingSessionErrorAlert();
                } else {
                    TS_LOG_INFO("Training Flow Initiated");
                    neighbours().windows->addScreenSharingRequestDictionary(training->populateDefaultValuesForTraining(request));
                    responseWithCode(Success, QString(), handler);
                }
            } else {
                TS_LOG_INFO("Training Flow is not enabled at Tessera");
                responseWithCode(RequestRefused, QStringLiteral("Training flow is not enabled"), handler);
                training->showTrainingAccessErrorAlert();
            }
        } else {
            platform::OptionalError error;
            if (validateForQuilletMandatoryFields(request, &error)) {
                responseWithCode(Success, QString(), handler);
                neighbours().windows->addScreenSharingRequestDictionary(request);
            } else {
                responseWithCode(error->code(), error->userInfo().value(QStringLiteral("message")).toString(), handler);
            }
        }
    }

    // Whatever came of the request: the agent stops its registration retries.
    if (const auto channel = TSCommunicationChannel::channelWithIdentifier(1))
        channel->sendData(QVariantMap{{launchagent::AutoRegistrationKey,
                                       QVariantMap{{QStringLiteral("key"), QStringLiteral("setMaxRetryCount")}}}},
                          nullptr);
    finish();
}

void PGStartOpeartion::responseWithCode(qint64 code, const QString& text, const CompletionHandler& handler) {
    using namespace hostmessage;
    const QVariantMap request = message();
    QVariantMap reply = echoReply(request, operations::apiVersion().toString());
    reply.insert(ResponseCodeKey, platform::number(code));
    if (!text.isEmpty())
        reply.insert(MessageKey, text);
    TSInboundOperationManager::sendDataToQuillet(reply, [](const platform::OptionalError&) {});
    if (handler)
        handler(reply, std::nullopt);
}

bool PGStartOpeartion::validateForQuilletMandatoryFields(const QVariantMap& request, platform::OptionalError* error) {
    using namespace hostmessage;
    const auto refuse = [error](const QString& message) {
        if (error)
            *error = startRefusal(message);
        return false;
    };
    const auto isEmptyText = [&](const QString& key) {
        const QVariant value = request.value(key);
        return platform::isString(value) && value.toString().isEmpty();
    };
    if (isEmptyText(CommunicationTypeKey))
        return refuse(localizedText(QStringLiteral("LOC_TSSCaseIdLen")));
    if (isEmptyText(InteractionIdKey))
        return refuse(localizedText(QStringLiteral("LOC_TSSInteractionIdEmpty")));
    if (platform::stringValue(request.value(InteractionIdKey)).size() > 100)
        return refuse(localizedText(QStringLiteral("LOC_TSSInteractionIdLen")));
    if (isEmptyText(TxnGuidKey))
        return refuse(QStringLiteral("TXN_GUID cannot be empty"));
    const QVariant shareType = request.value(ShareTypeKey);
    if (shareType.isValid() && !platform::isString(shareType))
        return refuse(QStringLiteral("SHARE_TYPE must be of type NSString."));
    if (shareType.isValid()) {
        const QString type = shareType.toString();
        if (type != ScreenSharingShareType && type != SharedSettingsShareType)
            return refuse(QStringLiteral("SHARE_TYPE cannot be empty it should be SCR or SST."));
    }
    return true;
}

} // namespace tessera
