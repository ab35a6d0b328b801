#pragma once

// The project's frame classification model: a small dense network over the
// frame's features (model/FrameFeatures.h). Class 0 is an invalid or corrupt
// frame (a passcode screen, a garbled picture), class 1 a normal frame.
//
// The model file (".mlmodel") is JSON; compiling validates it and writes a
// binary form (a folder ".mlmodelc" with "model.bin") that loads quickly.

#include "platform/Error.h"
#include "vision/Services.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kelvane::model {

struct DenseLayer {
    enum class Activation { relu, softmax };
    int inputs = 0;
    int outputs = 0;
    Activation activation = Activation::relu;
    std::vector<float> weights;  // outputs x inputs, row by row
    std::vector<float> bias;
};

struct NetworkDefinition {
    int inputWidth = 0;
    int inputHeight = 0;
    QStringList classLabels;
    std::vector<DenseLayer> layers;

    // The JSON of a model file; `parse` checks every size and value.
    QByteArray toJson() const;
    static platform::Expected<NetworkDefinition> parse(const QByteArray& json);
    // The compiled form.
    QByteArray toBinary() const;
    static platform::Expected<NetworkDefinition> fromBinary(const QByteArray& binary);

    // The class probabilities for a feature vector.
    std::vector<float> evaluate(const std::vector<float>& features) const;
};

class FrameClassifierModel : public vision::FrameClassifier {
public:
    explicit FrameClassifierModel(NetworkDefinition network) : network_(std::move(network)) {}

    // Outputs "classLabel" (a text, no array) and "classProbability" (1, n).
    platform::Expected<std::vector<vision::FeatureValueObservation>> evaluate(
        const QImage& image, vision::ImageCropAndScaleOption option) override;

    const NetworkDefinition& network() const { return network_; }

private:
    NetworkDefinition network_;
};

// Compiles model files and loads compiled models.
//
// A compilation's output goes to a folder of its own in the user's temporary
// folder, named after the process (its id and start time). A process killed
// before it let go of its output leaves the folder behind; the next
// compilation removes the folders of processes that no longer run and leaves
// those of copies that do.
class FrameClassifierModelService : public vision::ModelService {
public:
    platform::Expected<vision::CompiledModel> compileModel(const QString& modelPath) override;
    platform::Expected<std::shared_ptr<vision::FrameClassifier>> loadModel(const QString& compiledPath) override;

    static inline const QString compiledFileName = QStringLiteral("model.bin");
    static inline const QString outputFolderPrefix = QStringLiteral("KelvaneModel-");
};

} // namespace kelvane::model
