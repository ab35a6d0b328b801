#include "explicitcontent/SensitiveContentInterface.h"

#include "explicitcontent/ExplicitContentClassifier.h"
#include "support/FrameworkBundle.h"
#include "support/Log.h"

#include <QDir>

namespace kelvane {

using support::logInfo;

std::unique_ptr<SensitiveContentInterface> SensitiveContentInterface::create() {
    const auto analysis = SensitiveContentAnalysis::shared();
    if (!analysis->isAvailable()) {
        logInfo(QStringLiteral("Sensitive content analysis framework is not available on this system"));
        return nullptr;
    }
    SensitiveContentAnalysisOptions options;
    const QString resources = support::FrameworkBundle::resourceDirectory();
    if (!resources.isEmpty())
        options.modelDirectory = QDir(resources).filePath(ModelFolder);
    auto handler = analysis->makeHandler(options);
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
    if (!(lastVerdict_ && lastFrame_.repeats(image))) {
        lastFrame_.forget();
        lastVerdict_.reset();
        auto verdict = handler_->analyzeImage(image);
        if (!verdict) {
            answerNone();  // the error is not passed on
            return;
        }
        lastFrame_.take(image);
        lastVerdict_ = std::move(verdict.value());
    }
    classifier.processSensitivity(lastVerdict_->isSensitive, lastVerdict_->score, completionHandler);
}

} // namespace kelvane
