#pragma once

// A trained image classifier read from a layers-model description and its
// weights, and our own inference of it. The description is the exported
// literal of a script module ({modelTopology, weightsManifest}); each weight
// group is a module exporting its bytes in base64. The layer kinds read are
// those of a MobileNetV2 classifier: InputLayer, ZeroPadding2D, Conv2D,
// DepthwiseConv2D, BatchNormalization, ReLU, Add, AveragePooling2D, Flatten,
// Dense and Dropout, channels last. Anything else is refused when the model
// is read, never met during inference.

#include "platform/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Values in height × width × channels order.
struct Tensor {
    int height = 0;
    int width = 0;
    int channels = 0;
    std::vector<float> values;

    Tensor() = default;
    Tensor(int h, int w, int c) : height(h), width(w), channels(c), values(size_t(h) * w * c) {}
    size_t size() const { return values.size(); }
};

// Bytes of one module file, values of one weight tensor, and the values that
// inference holds at once (its tensors and working matrices: 256 MiB of floats,
// where the shipped classifier takes 10 MiB),
// each checked when the model is read.
struct LayersModelLimits {
    qint64 moduleBytes = 64LL << 20;
    qint64 tensorValues = 16LL << 20;
    qint64 inferenceValues = 64LL << 20;
};

class LayersModel {
public:
    using Limits = LayersModelLimits;

    // The weight group's module text for a path of the manifest, or nothing.
    using WeightGroupSource = std::function<std::optional<QByteArray>(const QString& path)>;

    static Expected<std::shared_ptr<const LayersModel>> read(QByteArrayView descriptionModule,
                                                             const WeightGroupSource& weightGroups,
                                                             const Limits& limits = Limits());
    // The same from a folder: "model.min.js" and "<path>.min.js" for each path.
    static Expected<std::shared_ptr<const LayersModel>> load(const QString& directory,
                                                             const Limits& limits = Limits());

    ~LayersModel();
    LayersModel(const LayersModel&) = delete;
    LayersModel& operator=(const LayersModel&) = delete;

    int inputHeight() const;
    int inputWidth() const;
    int inputChannels() const;
    int outputCount() const;
    int layerCount() const;

    // The output of the model for one input of the input's shape; the caller's
    // thread does the work and several threads may predict at once.
    std::vector<float> predict(const Tensor& input) const;

    struct Impl;

private:
    explicit LayersModel(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
