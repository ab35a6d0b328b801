#pragma once

// The two requests that the pipeline runs on a frame, and the handler that
// runs them synchronously: each request's completion has run when perform
// returns, unless the request failed. A request run again on the image of its
// last run (the same image, unchanged since: QImage::cacheKey) with the same
// settings completes with that run's results instead of computing them anew.

#include "platform/Error.h"
#include "vision/Services.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelvane::vision {

class Request {
public:
    virtual ~Request() = default;
    virtual platform::Expected<void> perform(const QImage& image) = 0;
};

class RecognizeTextRequest : public Request {
public:
    using Completion = std::function<void(RecognizeTextRequest&, const std::optional<platform::Error>&)>;
    enum class RecognitionLevel { accurate, fast };

    RecognizeTextRequest(std::shared_ptr<TextRecognitionService> service, Completion completion);

    RecognitionLevel recognitionLevel = RecognitionLevel::accurate;
    bool usesLanguageCorrection = true;
    QRectF regionOfInterest{0, 0, 1, 1};
    int revision = 3;
    // The platform's default languages until set.
    QStringList recognitionLanguages;
    // See TextRecognitionOptions.
    int minimumFigures = 0;
    std::vector<TextNeedingEveryLine> everyLineWhenRead;

    platform::Expected<QStringList> supportedRecognitionLanguages() const;

    // The lines of the last run; nothing before a run or after a failed one.
    const std::optional<std::vector<RecognizedTextObservation>>& results() const { return results_; }

    platform::Expected<void> perform(const QImage& image) override;
    // Starts making the recognizer for the request's settings as they are now.
    platform::Expected<void> prepare();

private:
    TextRecognitionOptions options() const;
    platform::Expected<void> makeEngine();

    std::shared_ptr<TextRecognitionService> service_;
    std::shared_ptr<TextRecognitionEngine> engine_;
    Completion completion_;
    std::optional<std::vector<RecognizedTextObservation>> results_;
    // What the results were computed from.
    qint64 resultsImageKey_ = 0;
    TextRecognitionOptions resultsOptions_;
};

class CoreMLRequest : public Request {
public:
    using Completion = std::function<void(CoreMLRequest&, const std::optional<platform::Error>&)>;

    CoreMLRequest(std::shared_ptr<FrameClassifier> model, Completion completion);

    ImageCropAndScaleOption imageCropAndScaleOption = ImageCropAndScaleOption::centerCrop;

    const std::optional<std::vector<FeatureValueObservation>>& results() const { return results_; }

    platform::Expected<void> perform(const QImage& image) override;

private:
    std::shared_ptr<FrameClassifier> model_;
    Completion completion_;
    std::optional<std::vector<FeatureValueObservation>> results_;
    qint64 resultsImageKey_ = 0;
    ImageCropAndScaleOption resultsOption_ = ImageCropAndScaleOption::centerCrop;
};

class ImageRequestHandler {
public:
    explicit ImageRequestHandler(QImage image) : image_(std::move(image)) {}

    // Runs the requests in order; stops at the first failure.
    platform::Expected<void> perform(const std::vector<std::shared_ptr<Request>>& requests);

private:
    QImage image_;
};

} // namespace kelvane::vision
