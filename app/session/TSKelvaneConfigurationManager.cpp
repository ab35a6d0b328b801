#include "app/session/TSKelvaneConfigurationManager.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSTWSChannel.h"
#include "app/logging/TSLogger.h"
#include "app/signin/TSUserSession.h"
#include "platform/JsonDecoding.h"
#include "platform/SharedInstance.h"
#include "platform/Value.h"

namespace tessera {

namespace {

platform::SharedInstance<TSKelvaneConfigurationManager>& sharedSlot() {
    static platform::SharedInstance<TSKelvaneConfigurationManager> slot(
        [] { return std::make_shared<TSKelvaneConfigurationManager>(); });
    return slot;
}

platform::Error kelvaneError(TSKelvaneConfigurationManager::KelvaneError code) {
    return platform::Error(TSKelvaneConfigurationManager::KelvaneErrorDomain, code);
}

struct ReturnParams {
    kelvane::KelvaneConfiguration kelvaneConfiguration;
    static ReturnParams fromJson(const platform::JsonObject& json) {
        return {json.value<kelvane::KelvaneConfiguration>("kelvaneConfiguration")};
    }
};

} // namespace

KelvaneConfigurationResponse KelvaneConfigurationResponse::fromJson(const platform::JsonObject& json) {
    KelvaneConfigurationResponse response;
    response.api = json.value<qint64>("api");
    response.responseCode = json.value<qint64>("responseCode");
    response.responseMessage = json.optional<QString>("responseMessage");
    response.kelvaneConfiguration = json.value<ReturnParams>("returnParams").kelvaneConfiguration;
    return response;
}

std::shared_ptr<TSKelvaneConfigurationManager> TSKelvaneConfigurationManager::sharedManager() {
    return sharedSlot().get();
}

void TSKelvaneConfigurationManager::resetForTesting() {
    sharedSlot().set(std::make_shared<TSKelvaneConfigurationManager>());
}

void TSKelvaneConfigurationManager::fetchKelvaneConfigurationWithCompletionHandler(Completion completion) {
    TSLogger::logInfo(QStringLiteral("fetchKelvaneConfiguration(withCompletionHandler:)"));
    const auto session = TSUserSession::currentSession();
    const QVariantMap advisorInfo = session ? session->info() : QVariantMap();
    const QVariant tesseraId = advisorInfo.value(QStringLiteral("tesseraId"));
    // The advisor's id goes as text, whether it is kept as a number or as text.
    const QString advisor = platform::isString(tesseraId) || platform::isNumber(tesseraId)
        ? platform::stringValue(tesseraId)
        : QString();
    std::optional<KelvaneConfigurationResponse> kept;
    {
        platform::MutexLock lock(mutex_);
        if (!advisor.isEmpty() && responses_.contains(advisor))
            kept = responses_.value(advisor);
    }
    if (kept) {
        if (completion)
            completion(kept, std::nullopt);
        return;
    }
    const auto channel = std::dynamic_pointer_cast<TSTWSChannel>(TSCommunicationChannel::channelWithIdentifier(0));
    if (advisor.isEmpty()) {
        TSLogger::logError(QStringLiteral("Kelvane_Error=Missing_TS_ID"));
        TSLogger::logError(QStringLiteral("Kelvane_Error=Missing_Payload"));
        if (completion)
            completion(std::nullopt, kelvaneError(missingPayLoadError));
        return;
    }
    const QVariant businessUnit = advisorInfo.value(QStringLiteral("businessUnit"));
    const QVariantMap request{
        {QStringLiteral("api"), QStringLiteral("1032")},
        {QStringLiteral("inputParams"),
         QVariantMap{{QStringLiteral("tesseraId"), advisor},
                     {QStringLiteral("businessUnit"), businessUnit.isValid() ? businessUnit : platform::null()}}}};
    TSLogger::logInfo(QStringLiteral("Kelvane Configuration Payload: ") + platform::description(request));
    TSLogger::logInfo(QStringLiteral("Fetching Kelvane configuration..."));
    if (!channel)
        return;
    // The request keeps this manager until it is answered.
    channel->sendData(request, [self = shared_from_this(), advisor, completion](const QVariant& reply,
                                                                                 const platform::OptionalError&) {
        self->handleReply(advisor, reply, completion);
    });
}

void TSKelvaneConfigurationManager::handleReply(const QString& advisor, const QVariant& reply, const Completion& completion) {
    if (!platform::isDictionary(reply)) {
        TSLogger::logError(QStringLiteral("Kelvane_Error=Response_Decode_Error"));
        TSLogger::logInfo(QStringLiteral("Actual Kelvane Config Response=") +
                          (reply.isValid() ? platform::description(reply) : QStringLiteral("nil")));
        if (completion)
            completion(std::nullopt, kelvaneError(decodingError));
        return;
    }
    TSLogger::logInfo(QStringLiteral("Kelvane_Configuration=") + platform::description(reply));
    platform::Expected<KelvaneConfigurationResponse> decoded =
        platform::decodeThroughJson<KelvaneConfigurationResponse>(reply);
    if (!decoded) {
        TSLogger::logDebug(QStringLiteral("Kelvane_Error=") + decoded.error().localizedDescription());
        if (completion)
            completion(std::nullopt, kelvaneError(jsonParsingError));
        return;
    }
    const kelvane::KelvaneConfiguration& configuration = decoded->kelvaneConfiguration;
    {
        platform::MutexLock lock(mutex_);
        responses_.insert(advisor, *decoded);
        memoryThreshold_ = configuration.memoryThreshold.value_or(1000);
        iOSMemoryThreshold_ = configuration.iOSMemoryThreshold.value_or(1000);
        macOSMemoryThreshold_ = configuration.macOSMemoryThreshold.value_or(2000);
        kelvaneMaskDisablingIsSupported_ = configuration.kelvaneMaskDisablingIsSupported;
        maskingUnmaskingEventsCountThreshold_ = configuration.maskingUnmaskingEventsCountThreshold.value_or(10);
        consecutiveEventsIntervalThreshold_ = configuration.consecutiveEventsIntervalThreshold.value_or(20);
        maskingIntervalThreshold_ = configuration.maskingIntervalThreshold.value_or(5);
        vireoConfidenceThreshold_ = configuration.vireoConfidenceThreshold.value_or(0.9);
    }
    if (completion)
        completion(*decoded, std::nullopt);
}

#define TS_KELVANE_PROPERTY(Type, name)                    \
    Type TSKelvaneConfigurationManager::name() const {     \
        platform::MutexLock lock(mutex_);                      \
        return name##_;                                    \
    }

TS_KELVANE_PROPERTY(qint64, memoryThreshold)
TS_KELVANE_PROPERTY(qint64, iOSMemoryThreshold)
TS_KELVANE_PROPERTY(qint64, macOSMemoryThreshold)
TS_KELVANE_PROPERTY(bool, kelvaneMaskDisablingIsSupported)
TS_KELVANE_PROPERTY(qint64, maskingUnmaskingEventsCountThreshold)
TS_KELVANE_PROPERTY(qint64, consecutiveEventsIntervalThreshold)
TS_KELVANE_PROPERTY(qint64, maskingIntervalThreshold)
TS_KELVANE_PROPERTY(double, vireoConfidenceThreshold)

#undef TS_KELVANE_PROPERTY

} // namespace tessera
