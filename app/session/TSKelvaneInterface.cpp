/*
 * Turns a session's frames into masking statuses and detection events. A fetched configuration
 * builds the image processor, which is swapped in under a lock, and each frame takes a shared hold
 * on it for its analysis. The processor's reports reach one handler for text and one for explicit
 * content, and both pass their status through one posting method that joins the two verdicts, so
 * neither analysis lifts a mask the other still wants. Atomic flags remember what was last
 * reported or masked, which keeps repeated frames from repeating events.
 */
#include "app/session/TSKelvaneInterface.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSEventManager.h"
#include "app/logging/TSLogger.h"
#include "app/session/TSKelvaneConfigurationManager.h"
#include "frameworks/imageanalysis/KelvaneLoggerInterface.h"
#include "platform/Mutex.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"


namespace tessera {

using kelvane::ImageProcessorResult;
using kelvane::PIIQuadrant;
using kelvane::PiiTypes;

namespace {

// The framework's log lines go to the application's log. One forwarder for
// the process: the framework holds its delegate strongly, and a wrapper (with
// its processor) must not outlive its session for it.
class LogForwarder : public kelvane::KelvaneLoggerDelegate {
public:
    void logMessage(kelvane::KelvaneLogLevel level, const QString& message) override {
        if (level == kelvane::KelvaneLogLevel::debug)
            TSLogger::logDebug(message);
        else
            TSLogger::logInfo(message);
    }
};

std::shared_ptr<LogForwarder> logForwarder() {
    static const auto forwarder = std::make_shared<LogForwarder>();
    return forwarder;
}

platform::Mutex factoryMutex;
TSKelvaneInterface::ProcessorFactory processorFactory TESSERA_GUARDED_BY(factoryMutex);

platform::Expected<std::shared_ptr<kelvane::KelvaneImageProcessor>> makeProcessor(
    const kelvane::KelvaneConfiguration& configuration, bool explicitContent) {
    TSKelvaneInterface::ProcessorFactory factory;
    {
        platform::MutexLock lock(factoryMutex);
        factory = processorFactory;
    }
    if (factory)
        return factory(configuration, explicitContent);
    auto made = kelvane::KelvaneImageProcessor::create(configuration, nullptr, explicitContent, logForwarder());
    if (!made)
        return made.error();
    return std::shared_ptr<kelvane::KelvaneImageProcessor>(std::move(made).value());
}

const char* resultName(ImageProcessorResult result) {
    switch (result) {
    case ImageProcessorResult::Pii: return "Pii";
    case ImageProcessorResult::ExplicitContent: return "ExplicitContent";
    case ImageProcessorResult::InvalidFrame: return "InvalidFrame";
    case ImageProcessorResult::None: return "None";
    }
    return "None";
}

// The status without a quadrant. postPiiDetectionStatus takes a missing piiQuadrant as the sign to
// put in the general wording, so a caller adds the key only when it has a text of its own.
QVariantMap status(bool exists, const QString& type, qint32 sessionId) {
    return {{QStringLiteral("piiExists"), exists},
            {QStringLiteral("piiType"), type},
            {QStringLiteral("sessionID"), platform::number(qint64(sessionId))}};
}

void logOCREvent(qint64 eventId, qint32 sessionId, const QString& type, const QString& message,
                 const QVariant& threshold = QVariant(), const QVariant& score = QVariant()) {
    TSEventManager::logOCREventWithEventId(eventId, platform::number(qint64(sessionId)), type, message, threshold, score);
}

} // namespace

TSKelvaneInterface::TSKelvaneInterface() = default;

TSKelvaneInterface::~TSKelvaneInterface() = default;

TSKelvaneInterface::ProcessorFactory TSKelvaneInterface::setProcessorFactoryForTesting(ProcessorFactory factory) {
    platform::MutexLock lock(factoryMutex);
    return std::exchange(processorFactory, std::move(factory));
}

// The caller gets its own share, so a processor replaced by a new configuration lives on until the
// frames that already hold it have been handed over.
std::shared_ptr<kelvane::KelvaneImageProcessor> TSKelvaneInterface::processor() const {
    platform::MutexLock lock(processorMutex_);
    return kelvaneImageProcessor_;
}

// The processor to analyse the frame with; none (the frame answered at once)
// before the configuration, or without an image.
std::shared_ptr<kelvane::KelvaneImageProcessor> TSKelvaneInterface::processorFor(const QImage& image,
                                                                                const Callback& callback) const {
    const auto current = processor();
    const char* missing = !current ? "Kelvane_Error=Not_Yet_Initialized" : image.isNull() ? "Kelvane_Error=Image_Not_Found" : nullptr;
    if (!missing)
        return current;
    // With a processor present it is the image that is missing, and that is logged at each such
    // frame. Without one, exchange gives false only to the first caller, so the line appears once
    // for the wrapper, even with both analyses running side by side.
    if (current || !notInitializedLogged_.exchange(true))
        TSLogger::logError(QLatin1String(missing));
    // Answered without an error, but answered: the bridge frees its text slot in this callback and
    // would take no further frame if it never came.
    if (callback)
        callback(std::nullopt);
    return nullptr;
}

bool TSKelvaneInterface::hasImageProcessor() const {
    return bool(processor());
}

// --- Mask texts ---------------------------------------------------------------------------

QString TSKelvaneInterface::automaticMaskWording() {
    static const QString text = localizedText(QStringLiteral("LOC_AutomaticMaskWording"));
    return text;
}

QString TSKelvaneInterface::maskText(std::optional<PIIQuadrant> quadrant) {
    static const QString topLeft = localizedText(QStringLiteral("LOC_KelvaneTopLeftQuadrant"));
    static const QString topRight = localizedText(QStringLiteral("LOC_KelvaneTopRightQuadrant"));
    static const QString bottomLeft = localizedText(QStringLiteral("LOC_KelvaneBottomLeftQuadrant"));
    static const QString bottomRight = localizedText(QStringLiteral("LOC_KelvaneBottomRightQuadrant"));
    static const QString leftHalf = localizedText(QStringLiteral("LOC_KelvaneLeftHalfPortion"));
    static const QString rightHalf = localizedText(QStringLiteral("LOC_KelvaneRightHalfPortion"));
    static const QString topHalf = localizedText(QStringLiteral("LOC_KelvaneTopHalfPortion"));
    static const QString bottomHalf = localizedText(QStringLiteral("LOC_KelvaneBottomHalfPortion"));
    static const QString center = localizedText(QStringLiteral("LOC_KelvaneCenterOfScreen"));
    // A finding without a place, like a quadrant not named below, is described as the centre of
    // the screen.
    if (!quadrant)
        return center;
    switch (*quadrant) {
    case PIIQuadrant::TopLeft: return topLeft;
    case PIIQuadrant::TopRight: return topRight;
    case PIIQuadrant::BottomLeft: return bottomLeft;
    case PIIQuadrant::BottomRight: return bottomRight;
    case PIIQuadrant::LeftHalf: return leftHalf;
    case PIIQuadrant::RightHalf: return rightHalf;
    case PIIQuadrant::TopHalf: return topHalf;
    case PIIQuadrant::BottomHalf: return bottomHalf;
    default: return center;
    }
}

// A kind not listed here masks, so a kind newly added to the framework masks until it is entered
// in this list. handlePiiResult reports the listed kinds as event 6000 instead.
bool TSKelvaneInterface::isNonMaskingKind(PiiTypes type) {
    switch (type) {
    case PiiTypes::PersonalPublicServiceNumber:
    case PiiTypes::NationalInsuranceNumber:
    case PiiTypes::NationalHealthIndexNumber:
    case PiiTypes::ResidentIDCardNumber:
    case PiiTypes::TaiwanIDCardNumber:
    case PiiTypes::SingaporeIDCardNumber:
    case PiiTypes::HongKongIDCardNumber:
    case PiiTypes::AustraliaTaxFileNumber:
    case PiiTypes::MacaoResidentIDCardNumber:
    case PiiTypes::JapanMyNumber:
        return true;
    default:
        return false;
    }
}

// --- Configuration -----------------------------------------------------------------------------

void TSKelvaneInterface::configureKelvane() {
    TSLogger::logDebug(QStringLiteral("configureKelvane()"));
    fetchKelvaneConfiguration();
}

void TSKelvaneInterface::fetchKelvaneConfiguration() {
    TSLogger::logDebug(QStringLiteral("fetchKelvaneConfiguration()"));
    std::weak_ptr<TSKelvaneInterface> weak = weak_from_this();
    TSKelvaneConfigurationManager::sharedManager()->fetchKelvaneConfigurationWithCompletionHandler(
        [weak](const std::optional<KelvaneConfigurationResponse>& response, const platform::OptionalError&) {
            const auto self = weak.lock();
            // A failed fetch changes nothing: the present processor and masking switch stay in
            // use.
            if (!self || !response)
                return;
            const kelvane::KelvaneConfiguration& configuration = response->kelvaneConfiguration;
            self->vireoPrivacyMaskingEnabled_ = configuration.vireoPrivacyMaskingEnabled;
            // Built before the lock is taken, so frames go on with the earlier processor
            // meanwhile. The human-mapping flag is read here, when the answer arrives; a later
            // change of it reaches a processor only through another fetch.
            auto made = makeProcessor(configuration, self->isHumanMappingEnabled_);
            std::shared_ptr<kelvane::KelvaneImageProcessor> processor;
            if (made)
                processor = std::move(made).value();
            else
                TSLogger::logError(QStringLiteral("Kelvane_Error=") + made.error().localizedDescription());
            platform::MutexLock lock(self->processorMutex_);
            // After a failed build this stores an empty pointer, which also drops an earlier
            // processor; processorFor then answers the frames without analysis until a later fetch
            // succeeds.
            self->kelvaneImageProcessor_ = std::move(processor);
        });
}

void TSKelvaneInterface::resetKelvane() {
    if (const auto current = processor())
        current->resetPIIDetection();
}

// --- Text recognition ----------------------------------------------------------------------------

void TSKelvaneInterface::processImage(const QImage& image, int screenQualityMode, qint32 sessionId, Callback callback) {
    TSLogger::logDebug(QStringLiteral("processImage(_:screenQualityMode:sessionId:callback:)"));
    const auto current = processorFor(image, callback);
    if (!current)
        return;
    current->process(image, screenQualityMode,
                     [weak = weak_from_this(), sessionId, callback = std::move(callback)](
                         const std::optional<platform::Error>& error, ImageProcessorResult result, std::optional<PiiTypes> type,
                         std::optional<PIIQuadrant> quadrant, std::optional<QRectF> rect) {
                         // The status goes out before the callback runs, and the callback is what
                         // lets the bridge send its next frame, so one text frame's status is
                         // posted before the next frame is submitted. The callback runs even when
                         // the wrapper is gone.
                         if (const auto self = weak.lock())
                             self->handlePiiResult(sessionId, error, result, type, quadrant, rect);
                         TSLogger::logDebug(QStringLiteral("Sending call back to Kelvane Tessera Bridge"));
                         if (callback)
                             callback(error);
                     });
}

void TSKelvaneInterface::handlePiiResult(qint32 sessionId, const platform::OptionalError& error, ImageProcessorResult result,
                                         std::optional<PiiTypes> type, std::optional<PIIQuadrant> quadrant,
                                         std::optional<QRectF> rect) {
    // Starts as not masking; only a finding that masks changes it. The type is the text nil and
    // not a null, because postPiiDetectionStatus drops a status whose type is no string.
    QVariantMap current = status(false, QStringLiteral("nil"), sessionId);
    TSLogger::logDebug(QStringLiteral("Kelvane result=%1 piiType=%2 quadrant=%3 rect=%4")
                           .arg(QLatin1String(resultName(result)), type ? kelvane::rawValue(*type) : QStringLiteral("nil"),
                                quadrant ? QString::number(int(*quadrant)) : QStringLiteral("nil"),
                                rect ? QStringLiteral("(%1, %2, %3, %4)")
                                           .arg(rect->x()).arg(rect->y()).arg(rect->width()).arg(rect->height())
                                     : QStringLiteral("nil")));
    if (error)
        TSLogger::logError(QStringLiteral("Error From Kelvane=") + error->localizedDescription());
    switch (result) {
    case ImageProcessorResult::InvalidFrame:
        TSLogger::logInfo(QStringLiteral("Invalid Frame"));
        // Nothing is posted for an invalid frame, so a mask in place stays until a frame that can
        // be judged.
        return;
    case ImageProcessorResult::ExplicitContent:
    case ImageProcessorResult::None:
        // At every frame: in the log among the frame's other lines, not on the console.
        TSLogger::logDebug(QStringLiteral("No PII detected."));
        break;
    case ImageProcessorResult::Pii:
        if (type && isNonMaskingKind(*type)) {
            // Reports a kind when it differs from the last one reported. Frames with kinds A, A, B
            // give two events. A frame without a finding leaves the memory as it is, so A, none, A
            // gives one; a finding that masks clears it, so A, masking, A gives two.
            if (kelvane::rawValue(*type) != kelvane::rawValue(previousNonAMRDetected_.load())) {
                logOCREvent(6000, sessionId, kelvane::rawValue(*type), kelvane::rawValue(*type) + QStringLiteral(" Detected"));
                previousNonAMRDetected_ = *type;
            }
        } else {
            // A finding of no known kind masks all the same.
            current.insert(QStringLiteral("piiExists"), true);
            current.insert(QStringLiteral("piiType"), type ? kelvane::rawValue(*type) : QStringLiteral("nil"));
            current.insert(QStringLiteral("piiQuadrant"), maskText(quadrant));
            previousNonAMRDetected_ = PiiTypes::None;
        }
        break;
    }
    TSLogger::logDebug(QStringLiteral("Posting notification for PII detection status"));
    // Posted at every frame judged, changed or not, so the first one without a masking finding
    // withdraws the text analysis's demand for a mask.
    postPiiDetectionStatus(current);
}

// --- Explicit content ------------------------------------------------------------------------------

void TSKelvaneInterface::processImageForExplicitContent(const QImage& image, qint32 sessionId, const Callback& callback) {
    const auto current = processorFor(image, callback);
    if (!current)
        return;
    current->process(image, [weak = weak_from_this(), sessionId](const std::optional<platform::Error>&, ImageProcessorResult result,
                                                                 kelvane::ExplicitContentType, double threshold, double score) {
        if (const auto self = weak.lock())
            self->handleExplicitContentResult(sessionId, result, threshold, score);
    });
    // Runs as soon as process has returned and doesn't wait for the report, whose error it
    // therefore can't carry.
    if (callback)
        callback(std::nullopt);
}

void TSKelvaneInterface::handleExplicitContentResult(qint32 sessionId, ImageProcessorResult result, double threshold,
                                                     double score) {
    QVariantMap current = status(false, QStringLiteral("ExplicitContent"), sessionId);
    bool masked = false;
    const QString type = QStringLiteral("HumanAnatomy");
    const auto report = [&](qint64 eventId, const char* message) {
        logOCREvent(eventId, sessionId, type, QLatin1String(message), threshold, score);
    };
    // One flag stands for a reported certain detection, the other for a possible one, and an event
    // goes out only when a flag changes. With a threshold of 0.9, scores of 0.95, 0.95 and 0.5 and
    // then no finding give 6006, nothing, 6018 with 6008, and 6019. Without a positive session id
    // no event is sent and masked stays false, which can still lift a mask.
    if (sessionId > 0) {
        if (result != ImageProcessorResult::ExplicitContent) {
            if (explicitContentReported_.exchange(false))
                report(6008, "HUMAN_ANATOMY_REMOVED");
            if (possibleExplicitContentReported_.exchange(false))
                report(6019, "POSSIBLE_HUMAN_ANATOMY_REMOVED");
        } else if (score >= threshold) {
            // A score equal to the threshold is already certain. Only the first such frame is
            // reported, but each one asks for the mask.
            if (!explicitContentReported_.exchange(true)) {
                report(6006, "HUMAN_ANATOMY_DETECTED");
                if (possibleExplicitContentReported_.exchange(false))
                    report(6019, "POSSIBLE_HUMAN_ANATOMY_REMOVED");
            }
            current.insert(QStringLiteral("piiExists"), true);
            current.insert(QStringLiteral("piiQuadrant"), automaticMaskWording());
            masked = true;
        } else {
            // Below the threshold a finding is reported but doesn't mask, so a mask set by a
            // higher score can be lifted further down.
            if (!possibleExplicitContentReported_.exchange(true)) {
                report(6018, "POSSIBLE_HUMAN_ANATOMY_DETECTED");
                if (explicitContentReported_.exchange(false))
                    report(6008, "HUMAN_ANATOMY_REMOVED");
            }
        }
    }
    // The configuration's switch holds back the status alone; the events above have gone out.
    // Unlike the text analysis, this one posts only on a change, and it is postPiiDetectionStatus
    // that updates the flag compared here.
    if (vireoPrivacyMaskingEnabled_ && masked != isExplicitContentMasked_)
        postPiiDetectionStatus(current);
}

// --- Posting -----------------------------------------------------------------------------------------

void TSKelvaneInterface::postPiiDetectionStatus(QVariantMap status) {
    const QVariant exists = status.value(QStringLiteral("piiExists"));
    const QVariant type = status.value(QStringLiteral("piiType"));
    if (!platform::isBool(exists) || !platform::isString(type))
        return;
    if (type.toString() == QLatin1String("ExplicitContent"))
        isExplicitContentMasked_ = exists.toBool();
    else
        isPIIContentMasked_ = exists.toBool();
    // Each analysis writes its own flag, and the mask holds while either is set. If explicit
    // content is masked and a text frame finds nothing, the status comes in with piiExists false
    // and goes out with true and the general wording, its piiType still nil.
    if (isExplicitContentMasked_ || isPIIContentMasked_) {
        status.insert(QStringLiteral("piiExists"), true);
        // A quadrant text survives only while the text analysis alone masks. When explicit content
        // ends first, its status brings no quadrant, so the general wording is posted until the
        // next text finding supplies one.
        if (isExplicitContentMasked_ || !status.contains(QStringLiteral("piiQuadrant")))
            status.insert(QStringLiteral("piiQuadrant"), automaticMaskWording());
    }
    platform::NotificationCenter::defaultCenter().post(PiiDetectionStatusNotification, nullptr, status);
}

} // namespace tessera
