#pragma once

// The system's sensitive-content analysis: a handler created with options
// judges one image at a time, giving a sensitive flag and a score. Here it is
// an image classifier (LayersModel) trained to tell explicit images from
// others; the score is the probability it gives the explicit classes, and the
// flag is that score at or above the user default "SensitiveContentThreshold"
// (0.5 unless set).

#include "platform/Error.h"
#include "platform/contentanalysis/LayersModel.h"

#include <QImage>
#include <QString>

#include <memory>

namespace platform {

struct SensitivityVerdict {
    bool isSensitive = false;
    double score = 0;
};

struct SensitiveContentAnalysisOptions {
    bool vImageScaling = true;
    bool useAnyAvailableComputeDevice = true;
    // The folder of the classifier's model files.
    QString modelDirectory;
};

class SensitiveContentAnalysisHandler {
public:
    virtual ~SensitiveContentAnalysisHandler() = default;
    // Judges one image on the calling thread.
    virtual Expected<SensitivityVerdict> analyzeImage(const QImage& image) = 0;
};

class SensitiveContentAnalysis {
public:
    virtual ~SensitiveContentAnalysis() = default;
    virtual bool isAvailable() const = 0;
    virtual Expected<std::shared_ptr<SensitiveContentAnalysisHandler>> makeHandler(
        const SensitiveContentAnalysisOptions& options) = 0;

    // The process's analysis: the classifier's, unless a test installed another.
    static std::shared_ptr<SensitiveContentAnalysis> shared();
    // Installs another (nullptr: the classifier's again) and returns the one before.
    static std::shared_ptr<SensitiveContentAnalysis> setShared(std::shared_ptr<SensitiveContentAnalysis> analysis);
};

// The classifier's classes, in the order of its output.
inline constexpr const char* ExplicitContentClasses[] = {"Drawing", "Hentai", "Neutral", "Porn", "Sexy"};

// The default of "SensitiveContentThreshold", and the threshold a value gives:
// the default unless it is a number from 0 to 1.
inline constexpr double DefaultSensitiveContentThreshold = 0.5;
double sensitiveContentThreshold(const QVariant& setting);

// The score of five class probabilities: those of "Hentai", "Porn" and "Sexy".
double explicitContentScore(const std::vector<float>& probabilities);

// The image as the classifier takes it: its RGB values from 0 to 1, scaled to
// height × width bilinearly with the corners aligned.
Tensor classifierInput(const QImage& image, int height, int width);

// A handler over a model already read.
std::shared_ptr<SensitiveContentAnalysisHandler> makeClassifierHandler(std::shared_ptr<const LayersModel> model,
                                                                      double threshold);

} // namespace platform
