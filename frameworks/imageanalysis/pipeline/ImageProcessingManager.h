#pragma once

// The per-processor frame pipeline: classifies each frame, runs text
// recognition on usable frames and decides whether they show personal data.
// Driven one frame at a time, synchronously on the caller's thread.

#include "KelvaneCompletionHandlers.h"
#include "KelvaneConfiguration.h"
#include "KelvaneTypes.h"
#include "KelvaneWindow.h"
#include "configuration/KelvaneConfigurationManager.h"
#include "pii/PIIRecognitionHdlr.h"
#include "pii/StringTracker.h"
#include "pipeline/TSVisionTrackerProcessor.h"

#include <QImage>
#include <QMap>
#include <QRectF>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kelvane {

class ImageProcessingManager {
public:
    explicit ImageProcessingManager(vision::VisionServices services);
    ~ImageProcessingManager();
    ImageProcessingManager(const ImageProcessingManager&) = delete;
    ImageProcessingManager& operator=(const ImageProcessingManager&) = delete;

    platform::Expected<void> configureManager(const KelvaneConfiguration& configuration,
                                              std::shared_ptr<KelvaneWindow> window);
    void loadCheckList();
    // The entry of every frame; the handler is called exactly once per frame,
    // before this returns. `unchanged`: the image is the last frame's again.
    void process(const QImage& image, PiiCompletionHandler completionHandler, bool unchanged = false);
    void processPrediction(vision::CoreMLRequest& request, const std::optional<platform::Error>& error);
    void classifyPII(const vision::MultiArray& array);
    void sendImageToVisionForTextExtraction();
    void recognizeTextHandler(vision::RecognizeTextRequest& request, const std::optional<platform::Error>& error);
    void findQuadrant(const vision::RecognizedText& candidate, const QString& piiText, bool setROI);
    bool isPaymentWindowDetected(const QString& line);
    // Lines that cannot hold this many figures in a row cannot show an
    // enabled kind, unless a line read holds one of everyLineWhenRead().
    int minimumFiguresToRead() const;
    std::vector<vision::TextNeedingEveryLine> everyLineWhenRead() const;
    // The payment form's label that every form it detects shows.
    static const QString& paymentFormDateLabel();

    // The reported state that persists across frames.
    ImageProcessorResult processingResult = ImageProcessorResult::None;
    std::optional<PiiTypes> piiType;
    std::optional<PIIQuadrant> piiQuadrant;
    bool piiExists = false;
    qint64 frameCount = 0;
    qint64 mlframeCount = 0;
    PiiTypes piiTypeWithMaxConfidance = PiiTypes::BankAccountNumber;

    // Written by the main thread when a window converts a finding.
    std::optional<QRectF> normToWdwCoordinates() const;
    void setNormToWdwCoordinates(std::optional<QRectF> rect);

    TSVisionTrackerProcessor& visionTracker() { return visionTracker_; }
    StringTracker& numberTracker() { return numberTracker_; }
    PIIRecognitionHdlr& piiRecognitionhandler() { return piiRecognitionhandler_; }
    const std::optional<KelvaneConfigurationManager>& configurationManager() const { return configurationManager_; }
    const std::optional<QMap<QString, QStringList>>& piiCheckList() const { return piiCheckList_; }
    const QStringList& userCredentialsList() const { return userCredentialsList_; }
    QRectF regionOfInterest() const { return regionOfInterest_; }

    // Process-wide timing sums, shared by every pipeline.
    struct Timing {
        double visionTime = 0;
        double frames = 0;
        double decisionTime = 0;
        double totalTime = 0;
    };
    static Timing timing();

private:
    class FrameReport;
    struct Decision;

    void recordFinding(const vision::RecognizedText& candidate, PiiTypes kind, const QString& matched);
    void report();
    // Ends the vision timing and starts the decision's; gives the vision seconds.
    double startDecisionTiming();
    void endDecisionTiming(double visionSeconds);
    double secondsSince(std::optional<std::chrono::nanoseconds> start) const;

    // The decision's steps (ImageProcessingManagerDecision.cpp).
    void firstPass(const std::vector<vision::RecognizedTextObservation>& observations, Decision& decision);
    void preferACardFrom(const std::vector<vision::RecognizedTextObservation>& observations, std::size_t from,
                         const QList<PII>& records);
    bool maskingCardFrom(const std::vector<vision::RecognizedTextObservation>& observations, std::size_t from,
                         const QList<PII>& records);
    void secondPass(const std::vector<vision::RecognizedTextObservation>& observations, Decision& decision);
    void applyDetectedFrame();
    void applyFrameWithoutPii(vision::RecognizeTextRequest& request);
    // Whether a frame in which nothing is found changes nothing any more:
    // nothing waits for confirmation, no mask is held against flicker, no
    // finding is left to clear.
    bool settled() const;

    TSVisionTrackerProcessor visionTracker_;
    StringTracker numberTracker_;
    QRectF regionOfInterest_{0, 0, 1, 1};
    std::optional<std::pair<PiiTypes, float>> maxConfidencePII_;
    std::shared_ptr<FrameReport> callBackBlock_;
    QImage image_;
    std::optional<QMap<QString, QStringList>> piiCheckList_;
    std::optional<std::chrono::nanoseconds> startTime_;
    std::shared_ptr<KelvaneWindow> window_;
    PIIRecognitionHdlr piiRecognitionhandler_;
    std::optional<KelvaneConfigurationManager> configurationManager_;
    QStringList numbers_;
    QStringList userCredentialsList_;
    // The last frame was read and its decision found nothing, not even a
    // number that its keyword set aside.
    bool lastFoundNothing_ = false;
    bool foundInFrame_ = false;

    // normToWdwCoordinates, shared with conversions queued on the main thread.
    struct RectState;
    std::shared_ptr<RectState> rect_;
};

} // namespace kelvane
