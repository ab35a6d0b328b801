#pragma once

// The one public object of the image analysis framework: created per
// screen-sharing session from the server's configuration, it analyses frames
// for personal data and explicit content and reports through completion
// handlers, synchronously on the caller's thread.

#include "KelvaneCompletionHandlers.h"
#include "KelvaneConfiguration.h"
#include "KelvaneLoggerInterface.h"
#include "KelvaneWindow.h"
#include "pipeline/LastFrame.h"
#include "platform/Error.h"

#include <QImage>

#include <memory>

namespace kelvane {

class ExplicitContentClassifier;
class ImageProcessingManager;
namespace vision {
struct VisionServices;
}

class KelvaneImageProcessor {
public:
    // Fails only when the frame classifier's model cannot be set up: a
    // KelvaneError "CoreML model not found" when the framework lacks it, or
    // the error of the folder, compile, copy or load step.
    static platform::Expected<std::unique_ptr<KelvaneImageProcessor>> create(
        const KelvaneConfiguration& withConfiguration, std::shared_ptr<KelvaneWindow> window,
        bool explicitContentProcessingEnabled, std::shared_ptr<KelvaneLoggerDelegate> delegate);

    // The same with other recognition services (tests and tools).
    static platform::Expected<std::unique_ptr<KelvaneImageProcessor>> create(
        const KelvaneConfiguration& withConfiguration, std::shared_ptr<KelvaneWindow> window,
        bool explicitContentProcessingEnabled, std::shared_ptr<KelvaneLoggerDelegate> delegate,
        const vision::VisionServices& services);

    ~KelvaneImageProcessor();
    KelvaneImageProcessor(const KelvaneImageProcessor&) = delete;
    KelvaneImageProcessor& operator=(const KelvaneImageProcessor&) = delete;

    // Personal-data analysis of one frame; modes 1 and below are denoised and
    // made gray first. The handler runs exactly once, before this returns.
    // Two analyses of one processor must not overlap. A frame that is the
    // last one again (the same image unchanged, or the same pixels) is not
    // classified or read again: its readings go through the decision as a
    // new frame's would, so that it decides what analysing it would. While
    // the last frame found nothing and nothing waits (no confirmation being
    // counted, no mask held against flicker), it is not decided again either.
    void process(const QImage& image, int screenQualityMode, PiiCompletionHandler completionHandler);

    // Explicit-content check of one frame; may run beside a personal-data
    // analysis on another thread. The handler runs exactly once. The last
    // frame again keeps its verdict, which counts as a new frame's would.
    void process(const QImage& image, ExplicitContentCompletionHandler completionHandler);

    // Tests: every frame analysed anew, as without the shortcut above.
    void setReusesUnchangedFrames(bool reuses);

    // Forgets the reported personal-data state and the explicit-content run.
    void resetPIIDetection();

    double inputNoiseLevel() const { return inputNoiseLevel_; }
    double inputSharpness() const { return inputSharpness_; }
    double saturationkey() const { return saturationkey_; }

    ImageProcessingManager& imageProcessorManager();
    ExplicitContentClassifier* explicitContentClassifier();

private:
    explicit KelvaneImageProcessor(const vision::VisionServices& services);
    // Given the frame before and what this gave for it, only what changed is
    // worked out again (null images: the whole frame).
    QImage convertToDenoiseAndGrayScale(const QImage& image, const QImage& previousImage, const QImage& previousResult) const;

    // The frame to analyse for `image`: the last one when `image` is the last
    // input again (`unchanged` then).
    const QImage& analysedFrame(const QImage& image, int screenQualityMode, bool& unchanged);

    std::unique_ptr<ImageProcessingManager> imageProcessorManager_;
    std::unique_ptr<ExplicitContentClassifier> explicitContentClassifier_;
    // The last personal-data input with its mode, and what was analysed of it.
    LastFrame lastInput_;
    QImage lastAnalysed_;
    const double inputNoiseLevel_ = 0.02;
    const double inputSharpness_ = 0.4;
    const double saturationkey_ = 0.0;
};

} // namespace kelvane
