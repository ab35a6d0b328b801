#pragma once

// Holds the pipeline's two requests, text recognition and frame
// classification, sets them up once and runs either on a frame on demand.

#include "platform/Error.h"
#include "vision/Requests.h"

#include <QImage>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelvane {

class TSVisionTrackerProcessor {
public:
    using TextCompletion = vision::RecognizeTextRequest::Completion;
    using ModelCompletion = vision::CoreMLRequest::Completion;

    explicit TSVisionTrackerProcessor(vision::VisionServices services);

    void setupTextDetection(const QStringList& customerLanguages, TextCompletion completionHandler);
    // Compiles the framework's model into the per-user data folder, loads it
    // and creates the classification request.
    platform::Expected<void> setupModel(ModelCompletion completionHandler);
    // Runs the text request (true) or the classification request (false).
    void processImage(bool forTextRecognition, const QImage& image);

    std::shared_ptr<vision::RecognizeTextRequest> textRecognitionRequest() const { return textRecognitionRequest_; }
    std::shared_ptr<vision::CoreMLRequest> classificationRequest() const { return classificationRequest_; }
    const std::vector<std::shared_ptr<vision::Request>>& requests() const { return requests_; }
    QRectF regionOfInterest() const { return regionOfInterest_; }

    // Where setupModel keeps the compiled model: a folder of its own in the
    // per-user Application Support folder, named after the application.
    static platform::Expected<QString> compiledModelDirectory();

    static inline const QString modelResourceName = QStringLiteral("Model/pwguxbp34t_11493");
    static inline const QString modelResourceType = QStringLiteral("mlmodel");

private:
    vision::VisionServices services_;
    std::vector<std::shared_ptr<vision::Request>> requests_;
    std::shared_ptr<vision::RecognizeTextRequest> textRecognitionRequest_;
    std::shared_ptr<vision::CoreMLRequest> classificationRequest_;
    QRectF regionOfInterest_{0, 0, 1, 1};
};

} // namespace kelvane
