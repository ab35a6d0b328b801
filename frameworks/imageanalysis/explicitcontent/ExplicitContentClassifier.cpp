#include "explicitcontent/ExplicitContentClassifier.h"

#include "configuration/ConfigurationInternals.h"
#include "support/Log.h"

namespace kelvane {

using support::logDebug;
using support::logInfo;

namespace {
constexpr qint64 defaultConfidenceFrameCount = 3;
}

void ExplicitContentClassifier::configure(const KelvaneConfiguration& configuration) {
    logDebug(QStringLiteral("configure(configuration:)"));
    const qint64 count = ConfigurationInternals::confidanceFrameCount(configuration);
    confidenceFrameCount = count > 0 ? count : defaultConfidenceFrameCount;
    logInfo(QStringLiteral("Confidence Frame Count: ") + QString::number(confidenceFrameCount));
    if (configuration.vireoConfidenceThreshold)
        vireoConfidenceThreshold = *configuration.vireoConfidenceThreshold;
    logInfo(QStringLiteral("Vireo Confidence Threshold: ") + support::decimal(vireoConfidenceThreshold));

    if (!isExplicitContentProcessingEnabled) {
        logInfo(QStringLiteral("Explicit Content Processing Disabled"));
        return;
    }
    if (!isHumanMappingEnabled) {
        logInfo(QStringLiteral("Human Mapping Detection Disabled"));
        return;
    }
    logInfo(QStringLiteral("Human Mapping Detection Enabled"));
    sensitiveContentInterface = SensitiveContentInterface::create();
    if (!sensitiveContentInterface) {
        logInfo(QStringLiteral("Unable to create SensitiveContentInterface. Human Mapping Detection Disabled"));
        isHumanMappingEnabled = false;
    }
}

void ExplicitContentClassifier::processSensitivity(bool isSensitive, double score,
                                                   const ExplicitContentCompletionHandler& completionHandler) {
    auto answer = [&](ImageProcessorResult result, ExplicitContentType type) {
        if (completionHandler)
            completionHandler(std::nullopt, result, type, vireoConfidenceThreshold, score);
    };
    if (!isSensitive) {
        numberOfFramesDetected = 0;
        answer(ImageProcessorResult::None, ExplicitContentType::None);
        return;
    }
    numberOfFramesDetected += 1;
    logDebug(QStringLiteral("Explicit Content Detection. Number of Frames: ") + QString::number(numberOfFramesDetected));
    if (numberOfFramesDetected < confidenceFrameCount) {
        answer(ImageProcessorResult::None, ExplicitContentType::None);
        return;
    }
    logDebug(QStringLiteral("sensitive Content Detected"));
    answer(ImageProcessorResult::ExplicitContent, ExplicitContentType::HumanAnatomy);
}

} // namespace kelvane
