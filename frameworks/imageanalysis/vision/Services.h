#pragma once

// The recognition services behind the pipeline's two requests: a text
// recognizer with its languages, and the frame classification model with its
// compiler. The standard services are Tesseract and the project's own model;
// tests script them.

#include "platform/Error.h"
#include "vision/Observations.h"

#include <QImage>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kelvane::vision {

// The domain of the recognition services' own errors.
inline const QString recognitionErrorDomain = QStringLiteral("Kelvane.Recognition");

struct TextNeedingEveryLine {
    QString text;
    int figures = 0;  // that it holds in a row
    // A line read that makes the others needless after all (a finding that
    // decides the frame whatever they hold); none when there is no such line.
    std::shared_ptr<const std::function<bool(const QString& line)>> enough{};

    bool operator==(const TextNeedingEveryLine&) const = default;
};

struct TextRecognitionOptions {
    QStringList recognitionLanguages;
    QRectF regionOfInterest{0, 0, 1, 1};
    bool accurate = true;
    bool usesLanguageCorrection = false;
    int revision = 2;
    // Lines that cannot hold this many figures (digits and capitals) in a row
    // are not read: nothing the analysis looks for could be in them. 0 reads all.
    int minimumFigures = 0;
    // Once a line read holds one of these texts, the other lines of the frame
    // are read too, whatever they can hold: the words the analysis looks for
    // beside that text (a form's labels) are in them. A line that could be
    // one of them, as wide as its characters and with its figures in a row,
    // is read for it.
    std::vector<TextNeedingEveryLine> everyLineWhenRead;

    bool operator==(const TextRecognitionOptions&) const = default;
};

// Recognizes the lines of one frame. One engine serves one pipeline, on one
// thread at a time; it may keep what it learnt from earlier frames.
class TextRecognitionEngine {
public:
    virtual ~TextRecognitionEngine() = default;
    virtual platform::Expected<std::vector<RecognizedTextObservation>> recognize(const QImage& image,
                                                                                 const TextRecognitionOptions& options) = 0;
    // Starts making what reading with these options takes (the recognizers
    // of their languages) ahead of the first frame, which would otherwise
    // wait for all of it, without keeping the caller waiting. Without it, or
    // after its failure, recognition makes it itself.
    virtual platform::Expected<void> prepare(const TextRecognitionOptions&) { return {}; }
};

class TextRecognitionService {
public:
    virtual ~TextRecognitionService() = default;
    virtual platform::Expected<QStringList> supportedRecognitionLanguages(bool accurate, int revision) const = 0;
    virtual QStringList defaultRecognitionLanguages() const = 0;
    virtual std::shared_ptr<TextRecognitionEngine> makeEngine() = 0;
};

// How a frame is fitted to the model's input.
enum class ImageCropAndScaleOption { centerCrop, scaleFit, scaleFill };

class FrameClassifier {
public:
    virtual ~FrameClassifier() = default;
    // The model's outputs, in the model's order.
    virtual platform::Expected<std::vector<FeatureValueObservation>> evaluate(const QImage& image,
                                                                              ImageCropAndScaleOption option) = 0;
};

// A compiled model where the compiler put it. The temporary location it lies
// in goes with the last copy of this, so that nothing is left of it once the
// model is copied and loaded.
struct CompiledModel {
    QString path;
    std::shared_ptr<const void> location;
};

class ModelService {
public:
    virtual ~ModelService() = default;
    // Compiles a model file into a temporary location.
    virtual platform::Expected<CompiledModel> compileModel(const QString& modelPath) = 0;
    // Loads a compiled model.
    virtual platform::Expected<std::shared_ptr<FrameClassifier>> loadModel(const QString& compiledPath) = 0;
};

struct VisionServices {
    std::shared_ptr<TextRecognitionService> textRecognition;
    std::shared_ptr<ModelService> models;

    // Tesseract and the project's own classification model.
    static VisionServices standard();
};

} // namespace kelvane::vision
