#pragma once

// The application's holder of the image-analysis configuration (api 1032):
// fetched from the web service for the signed-in advisor, kept for the rest
// of the process, one reply per advisor, and the values the application
// applies itself published as properties: the memory limits of frame
// sampling, the masking flicker guard's switch and thresholds and the
// explicit-content threshold. Safe from any thread.

#include "frameworks/imageanalysis/KelvaneConfiguration.h"
#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class JsonObject;
}

namespace tessera {

// The api 1032 reply: {"api", "responseCode", "responseMessage"?, "returnParams":
// {"kelvaneConfiguration": {...}}}; any response code is accepted.
struct KelvaneConfigurationResponse {
    qint64 api = 0;
    qint64 responseCode = 0;
    std::optional<QString> responseMessage;
    kelvane::KelvaneConfiguration kelvaneConfiguration;

    static KelvaneConfigurationResponse fromJson(const platform::JsonObject& json);
};

class TSKelvaneConfigurationManager : public std::enable_shared_from_this<TSKelvaneConfigurationManager> {
public:
    // The application's errors of the fetch (domain KelvaneErrorDomain).
    enum KelvaneError { missingPayLoadError = 0, jsonParsingError = 1, decodingError = 2 };
    static inline const QString KelvaneErrorDomain = QStringLiteral("Tessera.KelvaneError");

    // Exactly one of the two is given.
    using Completion =
        std::function<void(const std::optional<KelvaneConfigurationResponse>& response, const platform::OptionalError& error)>;

    static std::shared_ptr<TSKelvaneConfigurationManager> sharedManager();
    // A fresh manager (tests).
    static void resetForTesting();

    // Answers at once from the advisor's kept reply; otherwise asks the web
    // service and answers on its reply thread. Without the web-service channel
    // nothing is asked and nothing answers.
    void fetchKelvaneConfigurationWithCompletionHandler(Completion completion);

    qint64 memoryThreshold() const;
    qint64 iOSMemoryThreshold() const;
    qint64 macOSMemoryThreshold() const;
    bool kelvaneMaskDisablingIsSupported() const;
    qint64 maskingUnmaskingEventsCountThreshold() const;
    qint64 consecutiveEventsIntervalThreshold() const;
    qint64 maskingIntervalThreshold() const;
    double vireoConfidenceThreshold() const;

private:
    void handleReply(const QString& advisor, const QVariant& reply, const Completion& completion);

    mutable platform::Mutex mutex_;
    QMap<QString, KelvaneConfigurationResponse> responses_ TESSERA_GUARDED_BY(mutex_);
    qint64 memoryThreshold_ TESSERA_GUARDED_BY(mutex_) = 1000;
    qint64 iOSMemoryThreshold_ TESSERA_GUARDED_BY(mutex_) = 0;
    qint64 macOSMemoryThreshold_ TESSERA_GUARDED_BY(mutex_) = 0;
    bool kelvaneMaskDisablingIsSupported_ TESSERA_GUARDED_BY(mutex_) = true;
    qint64 maskingUnmaskingEventsCountThreshold_ TESSERA_GUARDED_BY(mutex_) = 10;
    qint64 consecutiveEventsIntervalThreshold_ TESSERA_GUARDED_BY(mutex_) = 20;
    qint64 maskingIntervalThreshold_ TESSERA_GUARDED_BY(mutex_) = 5;
    double vireoConfidenceThreshold_ TESSERA_GUARDED_BY(mutex_) = 0.9;
};

} // namespace tessera
