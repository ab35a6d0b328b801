/*
 * Judges images with a five-class classifier and compares the summed probability of three classes
 * with a user-set threshold. The shared analysis makes handlers: it finds or loads the model,
 * checks its shape, reads the threshold and puts both in a ClassifierHandler. The handler then
 * scales an image with classifierInput, runs the model and sums the probabilities with
 * explicitContentScore. The model is owned by the handlers, while the analysis keeps only a weak
 * reference, guarded by a mutex.
 */
#include "platform/contentanalysis/SensitiveContentAnalysis.h"

#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "platform/Mutex.h"

#include <cmath>
#include <mutex>

namespace platform {

namespace {

const QString ThresholdKey = QStringLiteral("SensitiveContentThreshold");

// Nothing is written after construction, and the shared pointer keeps the model alive for as long
// as the handler exists.
class ClassifierHandler : public SensitiveContentAnalysisHandler {
public:
    ClassifierHandler(std::shared_ptr<const LayersModel> model, double threshold)
        : model_(std::move(model)), threshold_(threshold) {}

    Expected<SensitivityVerdict> analyzeImage(const QImage& image) override {
        if (image.isNull() || image.width() < 1 || image.height() < 1)
            return Error(QStringLiteral("com.corvana.platform.SensitiveContentAnalysis"), 2,
                         QStringLiteral("The image is empty"));
        const auto probabilities =
            model_->predict(classifierInput(image, model_->inputHeight(), model_->inputWidth()));
        // makeClassifierHandler can be called with a model that makeHandler has not checked.
        // Without this test a wrong number of outputs would score 0 and pass as a harmless image.
        if (probabilities.size() != std::size(ExplicitContentClasses))
            return Error(QStringLiteral("com.corvana.platform.SensitiveContentAnalysis"), 3,
                         QStringLiteral("The classifier gave no verdict"));
        const double score = explicitContentScore(probabilities);
        // A score equal to the threshold is sensitive, so a threshold of 0 flags a score of 0 as
        // well.
        return SensitivityVerdict{score >= threshold_, score};
    }

private:
    std::shared_ptr<const LayersModel> model_;
    double threshold_;
};

// Keeps a weak reference to the last model loaded. Once the last handler using it is gone, its
// memory is freed and the next handler reads the files again.
class ClassifierAnalysis : public SensitiveContentAnalysis {
public:
    bool isAvailable() const override { return true; }

    // Handlers made while another holds the model share it: it is read once
    // and never changes.
    Expected<std::shared_ptr<const LayersModel>> model(const QString& directory) {
        // Held through the load, so that threads asking together wait for one read instead of each
        // reading the files.
        platform::MutexLock lock(mutex_);
        // Folders are compared as text, so another spelling of the same path causes a new load.
        if (directory == directory_)
            if (auto shared = model_.lock())
                return shared;
        auto loaded = LayersModel::load(directory);
        // A failed load leaves the remembered model as it was and is not remembered itself; the
        // next call tries again.
        if (loaded) {
            directory_ = directory;
            model_ = *loaded;
        }
        return loaded;
    }

    Expected<std::shared_ptr<SensitiveContentAnalysisHandler>> makeHandler(
        const SensitiveContentAnalysisOptions& options) override {
        if (options.modelDirectory.isEmpty())
            return Error(QStringLiteral("com.corvana.platform.SensitiveContentAnalysis"), 1,
                         QStringLiteral("No folder holds the classifier model"));
        // The local variable hides the method of the same name, hence this->.
        auto model = this->model(options.modelDirectory);
        if (!model)
            return model.error();
        // classifierInput produces three channels and the score reads five fixed positions, so a
        // model of another shape is refused before any image is judged.
        if ((*model)->inputChannels() != 3 || (*model)->outputCount() != int(std::size(ExplicitContentClasses)))
            return Error(QStringLiteral("com.corvana.platform.SensitiveContentAnalysis"), 1,
                         QStringLiteral("The classifier model does not take a colour image or does not give five classes"));
        // The threshold is read once per handler; a change to the user default reaches only
        // handlers made afterwards.
        return makeClassifierHandler(std::move(*model),
                                     sensitiveContentThreshold(UserDefaults::standardUserDefaults()->objectForKey(ThresholdKey)));
    }

private:
    platform::Mutex mutex_;
    QString directory_ TESSERA_GUARDED_BY(mutex_);
    std::weak_ptr<const LayersModel> model_ TESSERA_GUARDED_BY(mutex_);
};

// The function's static is built on first use, and C++ makes that initialisation happen once even
// with several threads.
SharedInstance<SensitiveContentAnalysis>& sharedAnalysis() {
    static SharedInstance<SensitiveContentAnalysis> instance(
        []() -> std::shared_ptr<SensitiveContentAnalysis> { return std::make_shared<ClassifierAnalysis>(); });
    return instance;
}

} // namespace

std::shared_ptr<SensitiveContentAnalysis> SensitiveContentAnalysis::shared() { return sharedAnalysis().get(); }

std::shared_ptr<SensitiveContentAnalysis> SensitiveContentAnalysis::setShared(std::shared_ptr<SensitiveContentAnalysis> analysis) {
    return sharedAnalysis().set(std::move(analysis));
}

// The type is tested as well as the conversion, because a QVariant holding a bool or the text
// "0.3" also converts to a double. The finite test is needed because NaN would get past both range
// comparisons.
double sensitiveContentThreshold(const QVariant& setting) {
    bool ok = false;
    const double value = setting.toDouble(&ok);
    const bool number = setting.typeId() == QMetaType::Double || setting.typeId() == QMetaType::Int
                        || setting.typeId() == QMetaType::LongLong || setting.typeId() == QMetaType::Float;
    if (!number || !ok || !std::isfinite(value) || value < 0 || value > 1)
        return DefaultSensitiveContentThreshold;
    return value;
}

// The positions follow ExplicitContentClasses and must change with it. For 0.05, 0.1, 0.2, 0.6,
// 0.05 the score is 0.1 + 0.6 + 0.05 = 0.75.
double explicitContentScore(const std::vector<float>& probabilities) {
    if (probabilities.size() != std::size(ExplicitContentClasses))
        return 0;
    // Drawing, Hentai, Neutral, Porn, Sexy
    return double(probabilities[1]) + double(probabilities[3]) + double(probabilities[4]);
}

// Needs a non-empty image and a positive height and width. Pixels are read below as 32-bit QRgb,
// so other formats are converted first. Alpha is not used: a transparent pixel counts with its
// stored colour.
Tensor classifierInput(const QImage& source, int height, int width) {
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32);
    Tensor input(height, width, 3);
    const int sourceHeight = image.height();
    const int sourceWidth = image.width();
    // As the reference runtime scales: with aligned corners, output row r reads
    // source row r × (H − 1) / (h − 1), between its floor and its ceiling.
    const double rowRatio = height > 1 ? double(sourceHeight - 1) / (height - 1) : double(sourceHeight) / height;
    // From 1280 columns to 224 the ratio is 1279 / 223, about 5.735: column 1 reads source columns
    // 5 and 6 with fraction 0.735. A width of 1 takes the other branch, which avoids dividing by
    // zero, and reads column 0.
    const double columnRatio = width > 1 ? double(sourceWidth - 1) / (width - 1) : double(sourceWidth) / width;
    std::vector<int> left(static_cast<size_t>(width)), right(static_cast<size_t>(width));
    std::vector<float> columnFraction(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c) {
        const double at = columnRatio * c;
        left[size_t(c)] = std::max(0, int(std::floor(at)));
        // Rounding may put the last position just above the last source column; its ceiling would
        // then lie outside the line.
        right[size_t(c)] = std::min(sourceWidth - 1, int(std::ceil(at)));
        columnFraction[size_t(c)] = float(at - left[size_t(c)]);
    }
    const auto channel = [](QRgb pixel, int k) {
        const int value = k == 0 ? qRed(pixel) : k == 1 ? qGreen(pixel) : qBlue(pixel);
        return float(value) / 255.0f;
    };
    // Advances once per value, so the loops must stay nested as row, column, channel to match the
    // Tensor's order.
    float* out = input.values.data();
    for (int r = 0; r < height; ++r) {
        const double at = rowRatio * r;
        const int top = std::max(0, int(std::floor(at)));
        const int bottom = std::min(sourceHeight - 1, int(std::ceil(at)));
        const float rowFraction = float(at - top);
        const auto* topLine = reinterpret_cast<const QRgb*>(image.constScanLine(top));
        const auto* bottomLine = reinterpret_cast<const QRgb*>(image.constScanLine(bottom));
        for (int c = 0; c < width; ++c) {
            const int l = left[size_t(c)], rr = right[size_t(c)];
            const float fraction = columnFraction[size_t(c)];
            for (int k = 0; k < 3; ++k) {
                const float topLeft = channel(topLine[l], k), topRight = channel(topLine[rr], k);
                const float bottomLeft = channel(bottomLine[l], k), bottomRight = channel(bottomLine[rr], k);
                // Blends along the columns first, then between the two rows. With upper 0.4, lower
                // 0.8 and a row fraction of 0.25 the result is 0.5.
                const float upper = topLeft + (topRight - topLeft) * fraction;
                const float lower = bottomLeft + (bottomRight - bottomLeft) * fraction;
                *out++ = upper + (lower - upper) * rowFraction;
            }
        }
    }
    return input;
}

std::shared_ptr<SensitiveContentAnalysisHandler> makeClassifierHandler(std::shared_ptr<const LayersModel> model,
                                                                      double threshold) {
    return std::make_shared<ClassifierHandler>(std::move(model), threshold);
}

} // namespace platform
