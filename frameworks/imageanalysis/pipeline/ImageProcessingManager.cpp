#include "pipeline/ImageProcessingManager.h"

#include "configuration/ConfigurationInternals.h"
#include "platform/Mutex.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"
#include "platform/Queue.h"
#include "support/FrameworkBundle.h"
#include "support/Log.h"

#include <mutex>

namespace kelvane {

using support::decimal;
using support::logDebug;
using support::logInfo;

namespace {

constexpr double defaultPasscodeConfidenceThreshold = 0.9;

std::chrono::nanoseconds steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

platform::Mutex timingMutex;
ImageProcessingManager::Timing timingSums TESSERA_GUARDED_BY(timingMutex);

} // namespace

struct ImageProcessingManager::RectState {
    mutable platform::Mutex mutex;
    std::optional<QRectF> rect TESSERA_GUARDED_BY(mutex);
};

// The client's handler for one frame: runs at most once.
class ImageProcessingManager::FrameReport {
public:
    explicit FrameReport(PiiCompletionHandler handler) : handler_(std::move(handler)) {}

    void operator()(ImageProcessorResult result, std::optional<PiiTypes> type, std::optional<PIIQuadrant> quadrant,
                    std::optional<QRectF> rect) {
        if (done_)
            return;
        done_ = true;
        if (handler_)
            handler_(std::nullopt, result, type, quadrant, rect);
    }
    bool done() const { return done_; }

private:
    PiiCompletionHandler handler_;
    bool done_ = false;
};

ImageProcessingManager::ImageProcessingManager(vision::VisionServices services)
    : visionTracker_(std::move(services)),
      rect_(std::make_shared<RectState>()) {}

ImageProcessingManager::~ImageProcessingManager() = default;

std::optional<QRectF> ImageProcessingManager::normToWdwCoordinates() const {
    platform::MutexLock lock(rect_->mutex);
    return rect_->rect;
}

void ImageProcessingManager::setNormToWdwCoordinates(std::optional<QRectF> rect) {
    platform::MutexLock lock(rect_->mutex);
    rect_->rect = rect;
}

platform::Expected<void> ImageProcessingManager::configureManager(const KelvaneConfiguration& configuration,
                                                                  std::shared_ptr<KelvaneWindow> window) {
    logDebug(QStringLiteral("configureManager(configuration:window:)"));
    window_ = std::move(window);
    loadCheckList();

    configurationManager_.emplace(configuration);
    configurationManager_->buildPIIIndexList();

    numberTracker_.confidenceFrameCount = ConfigurationInternals::confidanceFrameCount(configuration);
    numberTracker_.isVisionLogsEnabled = ConfigurationInternals::enableVisionLogs(configuration);

    visionTracker_.setupTextDetection(ConfigurationInternals::languageList(configuration),
                                      [this](vision::RecognizeTextRequest& request, const std::optional<platform::Error>& error) {
                                          recognizeTextHandler(request, error);
                                      });
    if (const auto request = visionTracker_.textRecognitionRequest()) {
        request->minimumFigures = minimumFiguresToRead();
        request->everyLineWhenRead = everyLineWhenRead();
        logDebug(QStringLiteral("Lines read hold at least %1 figures").arg(request->minimumFigures));
    }

    logDebug(QStringLiteral("setupImagePrediction(withCompletionHandler:)"));
    return visionTracker_.setupModel([this](vision::CoreMLRequest& request, const std::optional<platform::Error>& error) {
        processPrediction(request, error);
    });
}

namespace {

// "PIIConditionsList" as a dictionary from text to a list of texts, or nothing.
std::optional<QMap<QString, QStringList>> checkListFrom(const QVariant& root) {
    const QVariant entry = root.toMap().value(QStringLiteral("PIIConditionsList"));
    if (root.typeId() != QMetaType::QVariantMap || entry.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QMap<QString, QStringList> table;
    const QVariantMap map = entry.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantList)
            return std::nullopt;
        QStringList texts;
        for (const QVariant& text : it.value().toList()) {
            if (text.typeId() != QMetaType::QString)
                return std::nullopt;
            texts << text.toString();
        }
        table.insert(it.key(), texts);
    }
    return table;
}

QVariant asValue(const QMap<QString, QStringList>& table) {
    QVariantMap map;
    for (auto it = table.begin(); it != table.end(); ++it)
        map.insert(it.key(), QVariant(it.value()).toList());
    return map;
}

} // namespace

void ImageProcessingManager::loadCheckList() {
    logDebug(QStringLiteral("loadCheckList()"));
    const auto path = support::FrameworkBundle::pathForResource(QStringLiteral("PIIConditions"), QStringLiteral("plist"));
    if (!path)
        return;
    const auto root = platform::readPropertyListFile(*path);
    if (!root)
        return;
    piiCheckList_ = checkListFrom(root.value());
    if (piiCheckList_)
        logDebug(QStringLiteral("Pre Validation Check List=") + platform::description(asValue(*piiCheckList_)));
}

void ImageProcessingManager::process(const QImage& image, PiiCompletionHandler completionHandler, bool unchanged) {
    logDebug(QStringLiteral("ImageProcessingManager.cpp process(image:completionHandler:)"));
    auto report = std::make_shared<FrameReport>(std::move(completionHandler));
    callBackBlock_ = report;
    image_ = image;

    // The same frame again would be classified and read as the last was and
    // found to hold nothing again: once that changes no state but the counts
    // of frames without personal data, those counts are all it does.
    const auto textRequest = visionTracker_.textRecognitionRequest();
    if (unchanged && lastFoundNothing_ && textRequest && settled()) {
        logDebug(QStringLiteral("Unchanged frame: nothing found, nothing waits"));
        applyFrameWithoutPii(*textRequest);
        this->report();
        return;
    }
    lastFoundNothing_ = false;

    // Every frame gets one report. Frames that end without one of their own
    // (no usable classification, a failed request, no recognized text) report
    // the state that persists across frames, as later frames would.
    struct ReportGuard {
        ImageProcessingManager& manager;
        std::shared_ptr<FrameReport> report;
        ~ReportGuard() {
            if (!report->done()) {
                logDebug(QStringLiteral("Sending Response back to client app"));
                (*report)(manager.processingResult, manager.piiType, manager.piiQuadrant, manager.normToWdwCoordinates());
            }
        }
    } guard{*this, report};

    visionTracker_.processImage(false, image_);
}

void ImageProcessingManager::report() {
    if (callBackBlock_)
        (*callBackBlock_)(processingResult, piiType, piiQuadrant, normToWdwCoordinates());
}

void ImageProcessingManager::processPrediction(vision::CoreMLRequest& request, const std::optional<platform::Error>& error) {
    logDebug(QStringLiteral("processPrediction(for:error:)"));
    startTime_ = steadyNow();
    const auto& results = request.results();
    if (!results) {
        logInfo(QStringLiteral("Unable to run object detection on image.") + (error ? error->localizedDescription() : QString()));
        return;
    }
    if (results->empty()) {
        logInfo(QStringLiteral("No objects recognized..."));
        return;
    }
    if (results->size() == 1)
        return;
    const auto& array = (*results)[1].multiArrayValue;
    if (array)
        classifyPII(*array);
}

void ImageProcessingManager::classifyPII(const vision::MultiArray& array) {
    logDebug(QStringLiteral("classifyPII(from:)"));
    const double threshold = configurationManager_
        ? configurationManager_->configuration().passcodeConfidenceThreshold.value_or(defaultPasscodeConfidenceThreshold)
        : defaultPasscodeConfidenceThreshold;

    QList<double> confidences;
    for (int i = 0; i < array.count(); ++i)
        confidences << array.at({0, i});
    logDebug(QStringLiteral("ConfidenceArray=") + support::decimalList(confidences));
    if (confidences.isEmpty())
        return;  // no class to act on: the frame reports the current state

    qsizetype best = 0;
    for (qsizetype i = 1; i < confidences.size(); ++i) {
        if (confidences.at(i) > confidences.at(best))
            best = i;
    }
    const double value = confidences.at(best);
    logDebug(QStringLiteral("maxConfidenceIdx=") + QString::number(best) + QStringLiteral(", maxConfidenceValue: ") + decimal(value));

    mlframeCount = 0;
    switch (best) {
    case 0:
        logInfo(QStringLiteral("Invalid/corrupt frame detected with confidence: ") + decimal(value));
        if (callBackBlock_) {
            (*callBackBlock_)(value > threshold ? ImageProcessorResult::InvalidFrame : ImageProcessorResult::None,
                              std::nullopt, std::nullopt, std::nullopt);
        }
        break;
    case 1:
        logDebug(QStringLiteral("Normal/none frame detected with confidence: ") + decimal(value));
        sendImageToVisionForTextExtraction();
        break;
    default:
        logDebug(QStringLiteral("Default case. maxConfidenceValue: ") + decimal(value));
        sendImageToVisionForTextExtraction();
        break;
    }
}

void ImageProcessingManager::sendImageToVisionForTextExtraction() {
    logDebug(QStringLiteral("sendImageToVisionForTextExtraction()"));
    logDebug(QStringLiteral("Sending image to Vision for text extraction"));
    visionTracker_.processImage(true, image_);
}

void ImageProcessingManager::findQuadrant(const vision::RecognizedText& candidate, const QString& piiText, bool setROI) {
    (void)setROI;  // every caller passes false: the region of interest never changes
    logDebug(QStringLiteral("findQuadrant(for:piiText:setROI:)"));
    const qsizetype start = candidate.string().indexOf(piiText);
    if (start < 0)
        return;
    const auto box = candidate.boundingBox(start, piiText.size());
    if (!box)
        return;
    const QPointF bottomLeft = box->bottomLeft;
    const QPointF topRight = box->topRight;
    if (bottomLeft.x() < 0 || bottomLeft.y() < 0 || topRight.x() < 0 || topRight.y() < 0)
        return;

    setNormToWdwCoordinates(nullRect());
    if (window_) {
        const QRectF normalized(bottomLeft.x(), bottomLeft.y(), topRight.x() - bottomLeft.x(), topRight.y() - bottomLeft.y());
        // The window is read on the main thread only; the result lands later.
        platform::Queue::main()->async([state = rect_, window = window_, normalized] {
            const auto bounds = window->contentViewBounds();
            if (!bounds)
                return;  // no content view: the null rectangle stays
            const QRectF converted(normalized.x() * bounds->width() + bounds->x(),
                                   normalized.y() * bounds->height() + bounds->y(),
                                   normalized.width() * bounds->width(), normalized.height() * bounds->height());
            platform::MutexLock lock(state->mutex);
            state->rect = converted;
        });
    }
    piiQuadrant = piiQuadrantDetection(bottomLeft, topRight);
}

namespace {

struct PaymentKeyword {
    QString keyword;
    int group;  // 0 card information, 1 card number, 2 expiration, 3 CVV, 4 brand
    QString logWhenTrue;
    QString logWhenFalse;
};

const std::vector<PaymentKeyword>& paymentKeywords() {
    static const std::vector<PaymentKeyword> keywords{
        {QStringLiteral("Enter your card information"), 0, QStringLiteral("isPaymentWindowDetected(from:)1-Eyci_CDCN_EMY_C_V_M_A_D"), QStringLiteral("isPaymentWindowDetected(from:)1-Eyci")},
        {QStringLiteral("Credit/Debit Card Number"), 1, QStringLiteral("isPaymentWindowDetected(from:)2-CDCN_Eyci_EMY_C_V_M_A_D"), QStringLiteral("isPaymentWindowDetected(from:)2-CDCN")},
        {ImageProcessingManager::paymentFormDateLabel(), 2, QStringLiteral("isPaymentWindowDetected(from:)3-EMY_Eyci_CDCN_C_V_M_A_D"), QStringLiteral("isPaymentWindowDetected(from:)3-EMY")},
        {QStringLiteral("CVV"), 3, QStringLiteral("isPaymentWindowDetected(from:)4-C_Eyci_CDCN_EMY_V_M_A_D"), QStringLiteral("isPaymentWindowDetected(from:)4-C")},
        {QStringLiteral("Visa"), 4, QStringLiteral("isPaymentWindowDetected(from:)5-V_Eyci_CDCN_EMY_C"), QStringLiteral("isPaymentWindowDetected(from:)5-V")},
        {QStringLiteral("Mastercard"), 4, QStringLiteral("isPaymentWindowDetected(from:)6-M_Eyci_CDCN_EMY_C"), QStringLiteral("isPaymentWindowDetected(from:)6-M")},
        {QStringLiteral("AMEX"), 4, QStringLiteral("isPaymentWindowDetected(from:)7-A_Eyci_CDCN_EMY_C"), QStringLiteral("isPaymentWindowDetected(from:)7-A")},
        {QStringLiteral("Discover"), 4, QStringLiteral("isPaymentWindowDetected(from:)8-D_Eyci_CDCN_EMY_C"), QStringLiteral("isPaymentWindowDetected(from:)8-D")},
    };
    return keywords;
}

bool groupSeen(const QStringList& seen, int group) {
    for (const PaymentKeyword& entry : paymentKeywords()) {
        if (entry.group == group && seen.contains(entry.keyword))
            return true;
    }
    return false;
}

} // namespace

const QString& ImageProcessingManager::paymentFormDateLabel() {
    static const QString label = QStringLiteral("Expiration MM/YY");
    return label;
}

bool ImageProcessingManager::isPaymentWindowDetected(const QString& line) {
    logDebug(QStringLiteral("isPaymentWindowDetected(from:)"));
    for (const PaymentKeyword& entry : paymentKeywords()) {
        if (!line.contains(entry.keyword))
            continue;
        bool othersSeen = true;
        for (int group = 0; group < 5 && othersSeen; ++group) {
            if (group != entry.group)
                othersSeen = groupSeen(userCredentialsList_, group);
        }
        if (othersSeen) {
            logDebug(entry.logWhenTrue);
            return true;
        }
        logDebug(entry.logWhenFalse);
        userCredentialsList_ << entry.keyword;
        return false;
    }
    return false;
}

double ImageProcessingManager::secondsSince(std::optional<std::chrono::nanoseconds> start) const {
    if (!start)
        return 0;
    return std::chrono::duration<double>(steadyNow() - *start).count();
}

double ImageProcessingManager::startDecisionTiming() {
    const double visionSeconds = secondsSince(startTime_);
    Timing sums;
    {
        platform::MutexLock lock(timingMutex);
        timingSums.visionTime += visionSeconds;
        timingSums.frames += 1;
        sums = timingSums;
    }
    logDebug(QStringLiteral("Vision Processing Time for current frame=") + decimal(visionSeconds));
    logDebug(QStringLiteral("Average Vision processing time=") + decimal(sums.visionTime / sums.frames));
    startTime_ = steadyNow();
    return visionSeconds;
}

void ImageProcessingManager::endDecisionTiming(double visionSeconds) {
    const double decisionSeconds = secondsSince(startTime_);
    Timing sums;
    {
        platform::MutexLock lock(timingMutex);
        timingSums.decisionTime += decisionSeconds;
        timingSums.totalTime += decisionSeconds + visionSeconds;
        sums = timingSums;
    }
    logDebug(QStringLiteral("Kelvane processing Time for current frame: ") + decimal(decisionSeconds));
    logDebug(QStringLiteral("Average Kelvane processing time: ") + decimal(sums.decisionTime / sums.frames));
    logDebug(QStringLiteral("Average total processing time: ") + decimal(sums.totalTime / sums.frames));
}

ImageProcessingManager::Timing ImageProcessingManager::timing() {
    platform::MutexLock lock(timingMutex);
    return timingSums;
}

} // namespace kelvane
