#pragma once

// Turns the platform's per-frame sensitive-content verdicts into results:
// explicit content is reported only after confidenceFrameCount sensitive
// frames in a row.

#include "KelvaneCompletionHandlers.h"
#include "KelvaneConfiguration.h"
#include "explicitcontent/SensitiveContentInterface.h"

#include <memory>

namespace kelvane {

class ExplicitContentClassifier {
public:
    void configure(const KelvaneConfiguration& configuration);
    void processSensitivity(bool isSensitive, double score, const ExplicitContentCompletionHandler& completionHandler);

    std::unique_ptr<SensitiveContentInterface> sensitiveContentInterface;
    qint64 numberOfFramesDetected = 0;
    qint64 numberOfFramesProcessed = 0;
    qint64 confidenceFrameCount = 3;
    double vireoConfidenceThreshold = 0.9;
    bool isExplicitContentProcessingEnabled = false;
    bool isHumanMappingEnabled = false;
};

} // namespace kelvane
