// The text recognition decision: judges the recognized lines of one frame
// against the enabled kinds of personal data, confirms findings over frames
// and reports the result.

#include "pipeline/ImageProcessingManager.h"

#include "configuration/ConfigurationInternals.h"
#include "pii/PatternFigures.h"
#include "support/Log.h"

#include <algorithm>
#include <limits>

namespace kelvane {

using support::logDebug;
using support::logInfo;

namespace {

const QString enabledStatus = QStringLiteral("enabled");
const QString paymentWindowName = QStringLiteral("PaymentWindow");
// The figures its date field's label holds in a row: "MM/YY" with the tall
// letters and dotted i's before it reach seven or more in the common faces,
// narrow, wide and monospaced, at any size; six leaves a margin. Lines with
// fewer (amounts, dates, words with tall letters) cannot be the label.
constexpr int paymentFormDateFigures = 6;

const QStringList& identityNumberNames() {
    static const QStringList names{
        QStringLiteral("CPF"),
        QStringLiteral("CURP"),
        QStringLiteral("ResidentIDCardNumber"),
        QStringLiteral("TaiwanIDCardNumber"),
        QStringLiteral("SingaporeIDCardNumber"),
        QStringLiteral("HongKongIDCardNumber"),
        QStringLiteral("MacaoResidentIDCardNumber"),
        QStringLiteral("JapanMyNumber"),
    };
    return names;
}

std::optional<QString> patternOf(const PII& record) {
    return record.textFormat ? record.textFormat->regEx : std::nullopt;
}

QStringList keywordsOf(const PII& record) {
    if (!record.imageFormat || !record.imageFormat->preValidationCheckList)
        return {};
    return *record.imageFormat->preValidationCheckList;
}

bool isEnabled(const PII& record) {
    if (record.status == enabledStatus)
        return true;
    logDebug(QStringLiteral("PII is disabled=") + record.name);
    return false;
}

} // namespace

// The fewest figures a line must be able to hold in a row for the decision
// to find anything in it: over the enabled kinds, what their patterns need. A
// kind whose pattern cannot be followed needs every line. The payment form is
// found by the words of its labels, every one of which it needs in the frame:
// only once a line read holds its date field's label are the other lines
// read (everyLineWhenRead()).
//
// A kind's keywords need no line of their own: a keyword only narrows what a
// frame is searched for (its kind's pattern, over lines that can hold it), and
// a card's keyword counts only on the card's own line. A keyword line left
// unread thus hides nothing; the frame is searched for every enabled kind
// instead of the keyword's alone, and a number after the keyword of another
// kind is found too.
int ImageProcessingManager::minimumFiguresToRead() const {
    if (!configurationManager_)
        return 0;
    std::optional<int> fewest;
    for (const PII& record : ConfigurationInternals::piiSupported(configurationManager_->configuration())) {
        if (record.status != enabledStatus)
            continue;
        if (record.name == paymentWindowName)
            continue;
        const auto pattern = patternOf(record);
        if (!pattern)
            continue;  // finds nothing
        const auto figures = minimumFigures(*pattern);
        if (!figures)
            return 0;
        fewest = std::min(fewest.value_or(*figures), *figures);
    }
    // The payment form alone needs only what its date field's label has read.
    return fewest.value_or(everyLineWhenRead().empty() ? 0 : std::numeric_limits<int>::max());
}

std::vector<vision::TextNeedingEveryLine> ImageProcessingManager::everyLineWhenRead() const {
    if (!configurationManager_)
        return {};
    const QList<PII>& records = ConfigurationInternals::piiSupported(configurationManager_->configuration());
    const bool paymentForm = std::any_of(records.cbegin(), records.cend(), [](const PII& record) {
        return record.status == enabledStatus && record.name == paymentWindowName;
    });
    if (!paymentForm)
        return {};
    // A card that masks at once (its number without one of its keywords on
    // its line) masks the frame whatever the form's labels say.
    std::shared_ptr<const std::function<bool(const QString&)>> masksAtOnce;
    const auto card = std::find_if(records.cbegin(), records.cend(), [](const PII& record) {
        return record.status == enabledStatus && fromRawValue<PiiTypes>(record.name) == PiiTypes::CreditCard;
    });
    if (card != records.cend() && patternOf(*card)) {
        masksAtOnce = std::make_shared<const std::function<bool(const QString&)>>(
            [pattern = *patternOf(*card), keywords = keywordsOf(*card), handler = std::make_shared<PIIRecognitionHdlr>()](
                const QString& line) {
                return handler->recognizePII(PiiTypes::CreditCard, pattern, line)
                       && std::none_of(keywords.cbegin(), keywords.cend(), [&](const QString& keyword) { return line.contains(keyword); });
            });
    }
    return {vision::TextNeedingEveryLine{paymentFormDateLabel(), paymentFormDateFigures, masksAtOnce}};
}

struct ImageProcessingManager::Decision {
    QStringList lines;
    PiiTypes likelyKind = PiiTypes::None;
    std::size_t hintAt = 0;  // the line of the keyword that gave the likely kind
    bool detected = false;
};

void ImageProcessingManager::recordFinding(const vision::RecognizedText& candidate, PiiTypes kind, const QString& matched) {
    foundInFrame_ = true;
    maxConfidencePII_ = std::make_pair(kind, 0.0f);
    numbers_ << matched;
    findQuadrant(candidate, matched, false);
}

void ImageProcessingManager::firstPass(const std::vector<vision::RecognizedTextObservation>& observations,
                                       Decision& decision) {
    const QList<PII>& records = ConfigurationInternals::piiSupported(configurationManager_->configuration());
    for (std::size_t index = 0; index < observations.size(); ++index) {
        const auto top = observations[index].topCandidates(1);
        if (top.empty())
            continue;
        const vision::RecognizedText& candidate = top.front();
        const QString& line = candidate.string();
        decision.lines << line;

        for (const PII& record : records) {
            if (!isEnabled(record))
                continue;

            if (record.name == paymentWindowName) {
                if (isPaymentWindowDetected(line)) {
                    recordFinding(candidate, PiiTypes::PaymentWindow, line);
                    decision.detected = true;
                    preferACardFrom(observations, index, records);
                    return;
                }
                continue;
            }

            const auto pattern = patternOf(record);
            const auto kind = fromRawValue<PiiTypes>(record.name);
            if (identityNumberNames().contains(record.name)) {
                if (!pattern || !kind)
                    continue;
                if (const auto match = piiRecognitionhandler_.recognizePII(*kind, *pattern, line)) {
                    recordFinding(candidate, *kind, *match);
                    decision.detected = true;
                    preferACardFrom(observations, index, records);
                    return;
                }
                continue;
            }

            if (!kind)
                continue;
            bool matched = false;
            if (pattern) {
                if (const auto match = piiRecognitionhandler_.recognizePII(*kind, *pattern, line)) {
                    recordFinding(candidate, *kind, *match);
                    matched = true;
                }
            }
            for (const QString& keyword : keywordsOf(record)) {
                if (matched) {
                    // A card number beside one of its keywords is taken for a
                    // sample on screen; for other kinds the keywords change nothing.
                    if (*kind == PiiTypes::CreditCard && line.contains(keyword)) {
                        decision.likelyKind = PiiTypes::None;
                        return;
                    }
                    if (*kind != PiiTypes::CreditCard)
                        break;
                } else if (line.contains(keyword)) {
                    decision.likelyKind = *kind;
                    decision.hintAt = index;
                    return;
                }
            }
            if (matched) {
                decision.detected = true;
                if (*kind != PiiTypes::CreditCard)
                    preferACardFrom(observations, index, records);
                return;
            }
        }
    }
    decision.likelyKind = PiiTypes::None;
}

// A first finding of another kind does not hide a card further on: from the
// finding's line on, a card that would mask at once (a match on a line without
// one of the card's keywords) becomes the frame's finding, as if it had come
// first. Without one the first finding stands. This holds whatever the
// confirmation count: a number that waits leaves the card bare for frames, one
// confirmed at once would have the mask name the number's place and not the
// card's, and some kinds are reported without masking at all.
void ImageProcessingManager::preferACardFrom(const std::vector<vision::RecognizedTextObservation>& observations,
                                             std::size_t from, const QList<PII>& records) {
    (void)maskingCardFrom(observations, from, records);
}

// The first card from the line on that would mask at once, taken for the
// frame's finding in place of any other; false when there is none.
bool ImageProcessingManager::maskingCardFrom(const std::vector<vision::RecognizedTextObservation>& observations,
                                             std::size_t from, const QList<PII>& records) {
    const auto card = std::find_if(records.cbegin(), records.cend(), [](const PII& record) {
        return record.status == enabledStatus && fromRawValue<PiiTypes>(record.name) == PiiTypes::CreditCard;
    });
    if (card == records.cend())
        return false;
    const auto pattern = patternOf(*card);
    if (!pattern)
        return false;
    const QStringList keywords = keywordsOf(*card);
    for (std::size_t index = from; index < observations.size(); ++index) {
        const auto top = observations[index].topCandidates(1);
        if (top.empty())
            continue;
        const QString& line = top.front().string();
        const auto match = piiRecognitionhandler_.recognizePII(PiiTypes::CreditCard, *pattern, line);
        if (!match || std::any_of(keywords.cbegin(), keywords.cend(), [&](const QString& keyword) { return line.contains(keyword); }))
            continue;
        numbers_.clear();
        recordFinding(top.front(), PiiTypes::CreditCard, *match);
        return true;
    }
    return false;
}

void ImageProcessingManager::secondPass(const std::vector<vision::RecognizedTextObservation>& observations,
                                        Decision& decision) {
    logDebug(QStringLiteral("PII likely present"));
    const QList<PII>& records = ConfigurationInternals::piiSupported(configurationManager_->configuration());
    for (const auto& observation : observations) {
        const auto top = observation.topCandidates(1);
        if (top.empty())
            continue;
        const vision::RecognizedText& candidate = top.front();
        for (const PII& record : records) {
            if (!isEnabled(record))
                continue;
            if (record.name == paymentWindowName || identityNumberNames().contains(record.name)
                || record.name == QStringLiteral("CreditCard"))
                continue;
            const auto kind = fromRawValue<PiiTypes>(record.name);
            if (!kind) {
                logDebug(QStringLiteral("PIIType is empty."));
                continue;
            }
            if (*kind != decision.likelyKind)
                continue;
            const auto pattern = patternOf(record);
            if (!pattern)
                continue;
            if (const auto match = piiRecognitionhandler_.recognizePII(*kind, *pattern, candidate.string())) {
                recordFinding(candidate, *kind, *match);
                decision.detected = true;
                return;
            }
        }
    }
}

void ImageProcessingManager::applyDetectedFrame() {
    frameCount = 0;
    numberTracker_.trackFrame(numbers_);
    numberTracker_.falseBestCount = 0;
    if (!maxConfidencePII_)
        return;
    if (maxConfidencePII_->first == PiiTypes::CreditCard) {
        processingResult = ImageProcessorResult::Pii;
        piiType = PiiTypes::CreditCard;
    } else if (numberTracker_.confirmedString()) {
        processingResult = ImageProcessorResult::Pii;
        piiType = maxConfidencePII_->first;
    }
}

void ImageProcessingManager::applyFrameWithoutPii(vision::RecognizeTextRequest& request) {
    numberTracker_.falseBestCount += 1;
    logDebug(QStringLiteral("PII False Count:") + QString::number(numberTracker_.falseBestCount));
    if (numberTracker_.falseBestCount >= numberTracker_.confidenceFrameCount) {
        processingResult = ImageProcessorResult::None;
        piiType = PiiTypes::None;
        piiQuadrant.reset();
        setNormToWdwCoordinates(std::nullopt);
    }
    if (frameCount == numberTracker_.confidenceFrameCount) {
        piiExists = false;
        frameCount = 0;
        const QString best = numberTracker_.bestString;
        numberTracker_.reset(best);
    } else {
        frameCount += 1;
    }
    request.regionOfInterest = regionOfInterest_;
}

bool ImageProcessingManager::settled() const {
    const StringTracker& tracker = numberTracker_;
    return configurationManager_ && tracker.falseBestCount >= tracker.confidenceFrameCount && tracker.bestCount == 0
           && tracker.bestString.isEmpty() && !piiExists && processingResult == ImageProcessorResult::None
           && piiType == PiiTypes::None && !piiQuadrant && !normToWdwCoordinates();
}

void ImageProcessingManager::recognizeTextHandler(vision::RecognizeTextRequest& request,
                                                  const std::optional<platform::Error>& error) {
    (void)error;  // not read: the results say all
    logDebug(QStringLiteral("recognizeTextHandler(request:error:)"));
    const double visionSeconds = startDecisionTiming();
    numbers_.clear();
    foundInFrame_ = false;

    // A recognition without results leaves the state as it is. One that found
    // no text in the frame (a plain desktop the classifier took for a usable
    // frame) decides a frame without personal data, like any other frame with
    // nothing in it.
    const auto& results = request.results();
    if (!results || !configurationManager_) {
        logInfo(QStringLiteral("Error=No text extracted by Vision"));
        return;
    }
    if (numberTracker_.bestCount == 0 || numberTracker_.bestCount == 3)
        request.regionOfInterest = regionOfInterest_;

    Decision decision;
    firstPass(*results, decision);

    if (ConfigurationInternals::enableVisionLogs(configurationManager_->configuration()) && !decision.lines.isEmpty()) {
        // The recognized text itself never reaches the log.
        logDebug(QStringLiteral("Vision Text=") + support::redactedList(QStringLiteral("recognized line"), decision.lines)
                 + u'\n');
    }
    if (!decision.detected && decision.likelyKind != PiiTypes::None) {
        secondPass(*results, decision);
        // A keyword ended the first pass before the lines after it were
        // looked at: what the second pass found for its kind waits like any
        // other finding, and a card further on masks all the same.
        const QList<PII>& records = ConfigurationInternals::piiSupported(configurationManager_->configuration());
        if (decision.detected)
            preferACardFrom(*results, decision.hintAt, records);
        else
            decision.detected = maskingCardFrom(*results, decision.hintAt, records);
    }

    logDebug(QStringLiteral("Kelvane Framework: PII Detection status=")
             + (decision.detected ? QStringLiteral("true") : QStringLiteral("false")));
    if (decision.detected)
        applyDetectedFrame();
    else
        applyFrameWithoutPii(request);

    lastFoundNothing_ = !decision.detected && !foundInFrame_;
    maxConfidencePII_.reset();
    userCredentialsList_.clear();
    logDebug(QStringLiteral("Sending Response back to client app"));
    report();
    logDebug(QStringLiteral("Response sent back to client app"));
    endDecisionTiming(visionSeconds);
}

} // namespace kelvane
