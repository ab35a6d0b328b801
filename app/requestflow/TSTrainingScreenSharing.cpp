#include "app/requestflow/TSTrainingScreenSharing.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSUtilityAlerts.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"
#include "platform/Queue.h"
#include "platform/Value.h"

namespace tessera {

namespace {

void queueAlert(const char* message, const char* informative) {
    const QString messageKey = QLatin1String(message);
    const QString informativeKey = QLatin1String(informative);
    platform::Queue::main()->async([messageKey, informativeKey] {
        TSUtilityAlerts::showAlertWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")), localizedText(messageKey),
                                            localizedText(informativeKey), platform::AlertStyle::Critical);
    });
}

} // namespace

std::shared_ptr<TSTrainingScreenSharing> TSTrainingScreenSharing::sharedTrainingScreenSharing() {
    static const auto coordinator = std::make_shared<TSTrainingScreenSharing>();
    return coordinator;
}

bool TSTrainingScreenSharing::isTrainingSessionRunning() {
    platform::MutexLock lock(mutex_);
    return trainingSessionStatus_;
}

bool TSTrainingScreenSharing::isTrainingSession() {
    const std::optional<QVariantMap> stored = trainingSessionInfo();
    if (!stored || stored->isEmpty())
        return false;
    const QVariant flag = stored->value(QStringLiteral("isTrainingSession"));
    return flag.typeId() == QMetaType::Bool && flag.toBool();
}

bool TSTrainingScreenSharing::isAdvisorHasTrainingAccess() {
    const QVariant profile = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile"));
    const QVariant access = profile.toMap().value(QStringLiteral("trainingModeAccess"));
    return profile.isValid() && access.typeId() == QMetaType::Bool && access.toBool();
}

void TSTrainingScreenSharing::showTrainingAccessErrorAlert() {
    queueAlert("LOC_TrainingModeUnavailableTitle", "LOC_TrainingModeUnavailableMessage");
}

void TSTrainingScreenSharing::showOnGoingTrainingSessionErrorAlert() {
    queueAlert("LOC_CloseScreenSharingSessionsTitle", "LOC_CloseAllScreenSharingSessionsMessage");
}

void TSTrainingScreenSharing::initiateTrainingScreenSharingWithInfo(const QVariantMap& request) {
    initiateTrainingScreenSharingWithValue(QVariant(request));
}

void TSTrainingScreenSharing::initiateTrainingScreenSharingWithValue(const QVariant& request) {
    if (request.typeId() != QMetaType::QVariantMap)
        return;
    platform::MutexLock lock(mutex_);
    trainingSessionStatus_ = true;
    trainingSessionInfoDictionary_ = request.toMap();
}

void TSTrainingScreenSharing::stopTrainingSession() {
    platform::MutexLock lock(mutex_);
    trainingSessionStatus_ = false;
    trainingSessionInfoDictionary_.reset();
}

std::optional<QVariantMap> TSTrainingScreenSharing::trainingSessionInfo() {
    platform::MutexLock lock(mutex_);
    return trainingSessionInfoDictionary_;
}

QVariantMap TSTrainingScreenSharing::populateDefaultValuesForTraining(const QVariantMap& request) {
    QVariantMap training;
    QVariant interaction;
    if (!request.isEmpty()) {
        training = request;
        interaction = request.value(QStringLiteral("INTERACTION_ID"));
    } else {
        training.insert(QStringLiteral("AUX_CODE"), QStringLiteral("training"));
        interaction = QStringLiteral("DEAF");
    }
    training.insert(QStringLiteral("isTrainingSession"), true);
    training.insert(QStringLiteral("INTERACTION_ID"), interaction.isValid() ? interaction : QVariant(QString()));
    training.insert(QStringLiteral("PLACE_STATION_ID"), QString());
    training.insert(QStringLiteral("COMMUNICATION_TYPE"), QStringLiteral("VOICE"));
    training.insert(QStringLiteral("SWITCH_MODE"), QStringLiteral("NORMAL"));
    return training;
}

QVariantMap TSTrainingScreenSharing::generateZEBNimbraApiPayload() {
    const QVariant tesseraId = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId"));
    const QVariantMap payload{{QStringLiteral("api"), platform::number(qint64(1065))},
                              {QStringLiteral("inputParams"), QVariantMap{{QStringLiteral("tesseraId"), tesseraId}}}};
    TS_LOG_INFO_IN("-[TSTrainingScreenSharing generateZEBNimbraApiPayload]", "Generate Nimbra Api Payload=%@", payload);
    return payload;
}

platform::Error TSTrainingScreenSharing::trainingQueueError() {
    const QString message = localizedText(QStringLiteral("LOC_TSConnFailedTryAgain"));
    return platform::Error(QStringLiteral("com.corvana.Tessera.app"), 1,
                           {{QStringLiteral("Message"), message},
                            {QStringLiteral("Title"), QString()},
                            {QStringLiteral("Button"), QStringList{localizedText(QStringLiteral("LOC_TSSOKTitle"))}},
                            {platform::Error::LocalizedDescriptionKey, message}});
}

void TSTrainingScreenSharing::getAvailableZEB(ZEBHandler handler) {
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        if (handler)
            handler(std::nullopt, trainingQueueError());
        return;
    }
    channel->sendData(generateZEBNimbraApiPayload(), [handler](const QVariant& reply, const platform::OptionalError& error) {
        TS_LOG_INFO_IN("-[TSTrainingScreenSharing getAvailableZEB:]_block_invoke", "Get Advisor NimbraID api response=%@, error=%@",
                       loggable(reply), error ? QVariant(error->localizedDescription()) : QVariant());
        if (!handler)
            return;
        const QVariantMap answer = reply.toMap();
        const QVariant code = answer.value(QStringLiteral("responseCode"));
        const QVariant training = answer.value(QStringLiteral("returnParams")).toMap().value(QStringLiteral("training"));
        if (reply.isValid() && platform::integerValue(code) == 0 && training.typeId() == QMetaType::QVariantMap)
            handler(training.toMap(), std::nullopt);
        else
            handler(std::nullopt, trainingQueueError());
    });
}

} // namespace tessera
