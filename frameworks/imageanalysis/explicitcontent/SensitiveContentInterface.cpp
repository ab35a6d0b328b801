#include "explicitcontent/SensitiveContentInterface.h"

#include "explicitcontent/ExplicitContentClassifier.h"
#include "platform/SharedInstance.h"
#include "support/Log.h"

namespace kelvane {

using support::logInfo;

namespace {

// This platform offers no sensitive-content analysis.
class UnavailableAnalysis : public SensitiveContentAnalysis {
public:
    bool isAvailable() const override { return false; }
    platform::Expected<std::shared_ptr<SensitiveContentAnalysisHandler>> makeHandler(
        const SensitiveContentAnalysisOptions&) override {
        return platform::Error(QStringLiteral("Kelvane.SensitiveContent"), 1,
                               QStringLiteral("Sensitive content analysis is not available."));
    }
};

platform::SharedInstance<SensitiveContentAnalysis>& sharedAnalysisInstance() {
    static platform::SharedInstance<SensitiveContentAnalysis> instance(
        []() -> std::shared_ptr<SensitiveContentAnalysis> { return std::make_shared<UnavailableAnalysis>(); });
    return instance;
}

} // namespace

std::shared_ptr<SensitiveContentAnalysis> SensitiveContentAnalysis::shared() {
    return sharedAnalysisInstance().get();
}

void SensitiveContentAnalysis::setSharedForTesting(std::shared_ptr<SensitiveContentAnalysis> analysis) {
    sharedAnalysisInstance().set(std::move(analysis));
}

std::unique_ptr<SensitiveContentInterface> SensitiveContentInterface::create() {
    const auto analysis = SensitiveContentAnalysis::shared();
    if (!analysis->isAvailable()) {
        logInfo(QStringLiteral("Sensitive content analysis framework is not available on this system"));
        return nullptr;
    }
    auto handler = analysis->makeHandler(SensitiveContentAnalysisOptions{});
    if (!handler) {
        logInfo(QStringLiteral("Unable to initialize sensitive content analysis handler: ")
                + handler.error().localizedDescription());
        return nullptr;
    }
    return std::unique_ptr<SensitiveContentInterface>(new SensitiveContentInterface(std::move(handler.value())));
}

void SensitiveContentInterface::analyze(const QImage& image, ExplicitContentClassifier& classifier,
                                        const ExplicitContentCompletionHandler& completionHandler) {
    auto answerNone = [&] {
        classifier.numberOfFramesDetected = 0;
        if (completionHandler)
            completionHandler(std::nullopt, ImageProcessorResult::None, ExplicitContentType::None,
                              classifier.vireoConfidenceThreshold, 0.0);
    };
    if (!handler_ || !SensitiveContentAnalysis::shared()->isAvailable()) {
        answerNone();
        return;
    }
    const auto verdict = handler_->analyzeImage(image);
    if (!verdict) {
        answerNone();  // the error is not passed on
        return;
    }
    classifier.processSensitivity(verdict->isSensitive, verdict->score, completionHandler);
}

} // namespace kelvane
