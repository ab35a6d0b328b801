/*
 * Runs recognition and classification on one image and hands the outcome to a completion. The
 * handler passes its image to each request in turn; a request either reuses its stored results or
 * calls its service, stores what comes back with the image key and settings it came from, and then
 * calls the completion. Failures travel only through the return value: the completion is skipped
 * and results() is left empty.
 */
#include "vision/Requests.h"

namespace kelvane::vision {

// The languages are read from service before it is moved from, because recognitionLanguages is
// declared ahead of service_ in the class. Swapping those declarations would read an emptied
// pointer.
RecognizeTextRequest::RecognizeTextRequest(std::shared_ptr<TextRecognitionService> service, Completion completion)
    : recognitionLanguages(service ? service->defaultRecognitionLanguages() : QStringList()),
      service_(std::move(service)),
      completion_(std::move(completion)) {}

platform::Expected<QStringList> RecognizeTextRequest::supportedRecognitionLanguages() const {
    if (!service_)
        return QStringList();
    return service_->supportedRecognitionLanguages(recognitionLevel == RecognitionLevel::accurate, revision);
}

TextRecognitionOptions RecognizeTextRequest::options() const {
    TextRecognitionOptions options;
    options.recognitionLanguages = recognitionLanguages;
    options.regionOfInterest = regionOfInterest;
    options.accurate = recognitionLevel == RecognitionLevel::accurate;
    options.usesLanguageCorrection = usesLanguageCorrection;
    options.revision = revision;
    options.minimumFigures = minimumFigures;
    options.everyLineWhenRead = everyLineWhenRead;
    return options;
}

platform::Expected<void> RecognizeTextRequest::makeEngine() {
    if (!service_)
        return platform::Error(recognitionErrorDomain, 9, QStringLiteral("No text recognizer is available."));
    // The engine is made once and kept, so one started by prepare() is the one perform() later
    // reads with.
    if (!engine_)
        engine_ = service_->makeEngine();
    return {};
}

platform::Expected<void> RecognizeTextRequest::prepare() {
    if (auto made = makeEngine(); !made)
        return made;
    return engine_->prepare(options());
}

platform::Expected<void> RecognizeTextRequest::perform(const QImage& image) {
    const TextRecognitionOptions current = options();
    // A null image never counts as a repeat. The settings are compared as a whole, so changing a
    // single public field between runs forces a new recognition.
    if (!(results_ && !image.isNull() && image.cacheKey() == resultsImageKey_ && current == resultsOptions_)) {
        // Cleared before anything can fail, so that a failed run doesn't leave the previous
        // image's lines behind.
        results_.reset();
        if (auto made = makeEngine(); !made)
            return made;
        auto recognized = engine_->recognize(image, current);
        if (!recognized)
            return recognized.error();
        results_ = std::move(recognized.value());
        resultsImageKey_ = image.cacheKey();
        resultsOptions_ = current;
    }
    // Reached for reused results as well as fresh ones, so callers get one completion per
    // successful perform.
    if (completion_)
        completion_(*this, std::nullopt);
    return {};
}

CoreMLRequest::CoreMLRequest(std::shared_ptr<FrameClassifier> model, Completion completion)
    : model_(std::move(model)), completion_(std::move(completion)) {}

platform::Expected<void> CoreMLRequest::perform(const QImage& image) {
    // The fitting option is part of the match because it changes what the model gets to see of the
    // same image.
    if (!(results_ && !image.isNull() && image.cacheKey() == resultsImageKey_ && imageCropAndScaleOption == resultsOption_)) {
        results_.reset();
        if (!model_)
            return platform::Error(recognitionErrorDomain, 9, QStringLiteral("The request has no model."));
        auto outputs = model_->evaluate(image, imageCropAndScaleOption);
        if (!outputs)
            return outputs.error();
        results_ = std::move(outputs.value());
        resultsImageKey_ = image.cacheKey();
        resultsOption_ = imageCropAndScaleOption;
    }
    if (completion_)
        completion_(*this, std::nullopt);
    return {};
}

platform::Expected<void> ImageRequestHandler::perform(const std::vector<std::shared_ptr<Request>>& requests) {
    for (const auto& request : requests) {
        // Requests after a failed one don't run, while those before it have already completed and
        // keep their results.
        if (auto done = request->perform(image_); !done)
            return done;
    }
    return {};
}

} // namespace kelvane::vision
