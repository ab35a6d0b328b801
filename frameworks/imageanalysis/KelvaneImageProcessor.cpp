#include "KelvaneImageProcessor.h"

#include "explicitcontent/ExplicitContentClassifier.h"
#include "pipeline/ImagePreprocessor.h"
#include "pipeline/ImageProcessingManager.h"
#include "support/Log.h"
#include "vision/Services.h"

namespace kelvane {

using support::logDebug;
using support::logInfo;

KelvaneImageProcessor::KelvaneImageProcessor(const vision::VisionServices& services)
    : imageProcessorManager_(std::make_unique<ImageProcessingManager>(services)) {}

KelvaneImageProcessor::~KelvaneImageProcessor() = default;

platform::Expected<std::unique_ptr<KelvaneImageProcessor>> KelvaneImageProcessor::create(
    const KelvaneConfiguration& withConfiguration, std::shared_ptr<KelvaneWindow> window,
    bool explicitContentProcessingEnabled, std::shared_ptr<KelvaneLoggerDelegate> delegate) {
    return create(withConfiguration, std::move(window), explicitContentProcessingEnabled, std::move(delegate),
                  vision::VisionServices::standard());
}

platform::Expected<std::unique_ptr<KelvaneImageProcessor>> KelvaneImageProcessor::create(
    const KelvaneConfiguration& withConfiguration, std::shared_ptr<KelvaneWindow> window,
    bool explicitContentProcessingEnabled, std::shared_ptr<KelvaneLoggerDelegate> delegate,
    const vision::VisionServices& services) {
    std::unique_ptr<KelvaneImageProcessor> processor(new KelvaneImageProcessor(services));
    KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(std::move(delegate));
    logDebug(QStringLiteral("Initializing Kelvane..."));

    if (auto configured = processor->imageProcessorManager_->configureManager(withConfiguration, std::move(window));
        !configured) {
        return configured.error();
    }

    if (explicitContentProcessingEnabled) {
        auto classifier = std::make_unique<ExplicitContentClassifier>();
        classifier->isExplicitContentProcessingEnabled = true;
        classifier->isHumanMappingEnabled = true;
        classifier->configure(withConfiguration);
        processor->explicitContentClassifier_ = std::move(classifier);
    }
    return processor;
}

void KelvaneImageProcessor::process(const QImage& image, int screenQualityMode, PiiCompletionHandler completionHandler) {
    const support::FrameLines frameLines;
    logDebug(QStringLiteral("process(image:screenQualityMode:completionHandler:)"));
    logDebug(QStringLiteral("screenQualityMode in KelvaneImageProcessor ") + QString::number(screenQualityMode));
    bool unchanged = false;
    const QImage& analysed = analysedFrame(image, screenQualityMode, unchanged);
    imageProcessorManager_->process(analysed, std::move(completionHandler), unchanged);
}

const QImage& KelvaneImageProcessor::analysedFrame(const QImage& image, int screenQualityMode, bool& unchanged) {
    unchanged = lastInput_.repeats(image, screenQualityMode);
    if (unchanged) {
        logDebug(QStringLiteral("Unchanged frame"));
        return lastAnalysed_;
    }
    // The pre-step works out again only the rows near those that changed.
    const bool follows = lastInput_.reuses() && lastInput_.settings() <= 1 && !lastInput_.image().isNull();
    QImage analysed = screenQualityMode > 1 ? image
                      : follows                ? convertToDenoiseAndGrayScale(image, lastInput_.image(), lastAnalysed_)
                                               : convertToDenoiseAndGrayScale(image, QImage(), QImage());
    lastInput_.take(image, screenQualityMode);
    lastAnalysed_ = std::move(analysed);
    return lastAnalysed_;
}

void KelvaneImageProcessor::setReusesUnchangedFrames(bool reuses) {
    lastInput_.setReuses(reuses);
    if (explicitContentClassifier_ && explicitContentClassifier_->sensitiveContentInterface)
        explicitContentClassifier_->sensitiveContentInterface->setReusesUnchangedFrames(reuses);
}

void KelvaneImageProcessor::process(const QImage& image, ExplicitContentCompletionHandler completionHandler) {
    const support::FrameLines frameLines;
    auto answerNone = [&] {
        if (completionHandler)
            completionHandler(std::nullopt, ImageProcessorResult::None, ExplicitContentType::None, 0.0, 0.0);
    };
    if (!explicitContentClassifier_) {
        logInfo(QStringLiteral("Kelvane_Error=Explicit Content Processing Not Enabled"));
        answerNone();
        return;
    }
    ExplicitContentClassifier& classifier = *explicitContentClassifier_;
    if (classifier.isHumanMappingEnabled && classifier.sensitiveContentInterface) {
        classifier.sensitiveContentInterface->analyze(image, classifier, completionHandler);
        return;
    }
    classifier.numberOfFramesDetected = 0;
    answerNone();
}

void KelvaneImageProcessor::resetPIIDetection() {
    ImageProcessingManager& manager = *imageProcessorManager_;
    manager.processingResult = ImageProcessorResult::None;
    manager.piiType = PiiTypes::None;
    manager.piiQuadrant.reset();
    manager.setNormToWdwCoordinates(std::nullopt);
    if (explicitContentClassifier_) {
        logDebug(QStringLiteral("resetPIIDetection()"));
        explicitContentClassifier_->numberOfFramesDetected = 0;
        explicitContentClassifier_->numberOfFramesProcessed = 0;
    }
}

ImageProcessingManager& KelvaneImageProcessor::imageProcessorManager() { return *imageProcessorManager_; }

ExplicitContentClassifier* KelvaneImageProcessor::explicitContentClassifier() { return explicitContentClassifier_.get(); }

QImage KelvaneImageProcessor::convertToDenoiseAndGrayScale(const QImage& image, const QImage& previousImage,
                                                           const QImage& previousResult) const {
    logDebug(QStringLiteral("convertToDenoiseAndGrayScale(image:)"));
    const auto processed =
        denoiseAndGrayScale(image, DenoiseSettings{inputNoiseLevel_, inputSharpness_, 0}, previousImage, previousResult);
    if (!processed) {
        logDebug(QStringLiteral("Image denoise convertion failure: nil"));
        return image;
    }
    return *processed;
}

} // namespace kelvane
