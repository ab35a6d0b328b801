#pragma once

// The application's wrapper around one image processor of a session: built
// from the masking configuration, it analyses the frames the bridge hands it,
// turns each result into a masking status, reports detections as events and
// posts the status as "PiiDetectionStatus" ({"piiExists", "piiType",
// "sessionID", "piiQuadrant"}) for the advisor window. Frames of one kind of
// analysis come from one queue; the two kinds may run side by side.
//
// It is used from any thread: what its lock guards is marked so, and read
// and written only under it.

#include "frameworks/imageanalysis/KelvaneCompletionHandlers.h"
#include "frameworks/imageanalysis/KelvaneImageProcessor.h"
#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

namespace tessera {

class TSKelvaneInterface : public std::enable_shared_from_this<TSKelvaneInterface> {
public:
    using Callback = std::function<void(const platform::OptionalError& error)>;

    static inline const QString PiiDetectionStatusNotification = QStringLiteral("PiiDetectionStatus");

    TSKelvaneInterface();
    ~TSKelvaneInterface();
    TSKelvaneInterface(const TSKelvaneInterface&) = delete;
    TSKelvaneInterface& operator=(const TSKelvaneInterface&) = delete;

    bool isHumanMappingEnabled() const { return isHumanMappingEnabled_; }
    void setIsHumanMappingEnabled(bool enabled) { isHumanMappingEnabled_ = enabled; }
    bool isExplicitContentMasked() const { return isExplicitContentMasked_; }
    bool isPIIContentMasked() const { return isPIIContentMasked_; }
    bool vireoPrivacyMaskingEnabled() const { return vireoPrivacyMaskingEnabled_; }
    bool hasImageProcessor() const;

    // Builds a fresh processor once the configuration is at hand.
    void configureKelvane();
    void fetchKelvaneConfiguration();
    // Forgets the processor's detection state; the wrapper's flags stay.
    void resetKelvane();

    // One frame of each kind of analysis; the callback runs once. The
    // processor's report holds its own copy of the callback and only a weak
    // hold on the wrapper, so that it may come after these return.
    void processImage(const QImage& image, int screenQualityMode, qint32 sessionId, Callback callback);
    void processImageForExplicitContent(const QImage& image, qint32 sessionId, const Callback& callback);

    // What one result of each analysis becomes (the processor's handlers).
    void handlePiiResult(qint32 sessionId, const platform::OptionalError& error, kelvane::ImageProcessorResult result,
                         std::optional<kelvane::PiiTypes> type, std::optional<kelvane::PIIQuadrant> quadrant,
                         std::optional<QRectF> rect);
    void handleExplicitContentResult(qint32 sessionId, kelvane::ImageProcessorResult result, double threshold, double score);

    // Posts the status, masking while either analysis demands it.
    void postPiiDetectionStatus(QVariantMap status);

    // The mask text of a quadrant, and the general one.
    static QString maskText(std::optional<kelvane::PIIQuadrant> quadrant);
    static QString automaticMaskWording();
    // Kinds that are reported and never mask.
    static bool isNonMaskingKind(kelvane::PiiTypes type);

    // Tests: how processors are made; nullptr restores the framework's.
    using ProcessorFactory = std::function<platform::Expected<std::shared_ptr<kelvane::KelvaneImageProcessor>>(
        const kelvane::KelvaneConfiguration& configuration, bool explicitContentProcessingEnabled)>;
    static ProcessorFactory setProcessorFactoryForTesting(ProcessorFactory factory);

private:
    std::shared_ptr<kelvane::KelvaneImageProcessor> processor() const;
    std::shared_ptr<kelvane::KelvaneImageProcessor> processorFor(const QImage& image, const Callback& callback) const;

    mutable platform::Mutex processorMutex_;
    std::shared_ptr<kelvane::KelvaneImageProcessor> kelvaneImageProcessor_ TESSERA_GUARDED_BY(processorMutex_);
    // The missing processor is logged once, not at every sample.
    mutable std::atomic<bool> notInitializedLogged_{false};
    std::atomic<bool> explicitContentReported_{false};
    std::atomic<bool> possibleExplicitContentReported_{false};
    std::atomic<bool> isHumanMappingEnabled_{false};
    std::atomic<kelvane::PiiTypes> previousNonAMRDetected_{kelvane::PiiTypes::None};
    std::atomic<bool> isExplicitContentMasked_{false};
    std::atomic<bool> isPIIContentMasked_{false};
    std::atomic<bool> vireoPrivacyMaskingEnabled_{false};
};

} // namespace tessera
