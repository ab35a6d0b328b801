/*
 * Test doubles for text recognition, frame classification and logging, with builders for the
 * configuration that a processor is made from. A test queues frames on a scripted service; the
 * engine or classifier that the service makes takes one from the front of that queue per call and
 * answers with its observations or an error. The queue, the counters and the recorded inputs live
 * in the service, not in the engine, so a test can still read them after the processor has made
 * engines of its own. The builders go from a record to a JSON object to a decoded configuration.
 */
#include "KelvaneTestSupport.h"

#include "KelvaneImageProcessor.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

#include <unistd.h>

namespace kelvane::test {

// Text and level are appended under one lock, so entry i of one list always belongs to entry i of
// the other, even when several threads log.
void RecordingDelegate::logMessage(KelvaneLogLevel level, const QString& message) {
    std::lock_guard lock(mutex_);
    messages_ << message;
    levels_ << level;
}

QStringList RecordingDelegate::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

QList<KelvaneLogLevel> RecordingDelegate::levels() const {
    std::lock_guard lock(mutex_);
    return levels_;
}

// Searches a copy taken through messages(), which locks by itself. Holding the mutex here as well
// would deadlock, since std::mutex is not recursive.
bool RecordingDelegate::containsPrefix(const QString& prefix) const {
    const QStringList all = messages();
    return std::any_of(all.begin(), all.end(), [&](const QString& m) { return m.startsWith(prefix); });
}

void RecordingDelegate::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
    levels_.clear();
}

StandardOutputCapture::StandardOutputCapture() {
    file_.open();
    // Text still buffered from before the capture goes to the real output; without the flush it
    // would land in the file.
    std::fflush(stdout);
    // The duplicate keeps the real output reachable once descriptor 1 points to the file.
    // Redirecting the descriptor rather than a stream catches whatever the process writes there,
    // by whichever interface.
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(file_.handle(), STDOUT_FILENO);
}

StandardOutputCapture::~StandardOutputCapture() { restore(); }

QByteArray StandardOutputCapture::text() {
    restore();
    // The redirected descriptor shares its offset with the file's handle, so the writes have left
    // the position at the end.
    file_.seek(0);
    return file_.readAll();
}

// Runs twice when text() was called, the second time from the destructor; the -1 in saved_ makes
// that second call do nothing.
void StandardOutputCapture::restore() {
    if (saved_ < 0)
        return;
    // Must come before descriptor 1 is switched back, or the last buffered text would miss the
    // file and appear on the real output.
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
}

vision::RecognizedTextObservation line(const QString& text, const QRectF& box) {
    std::vector<QRectF> boxes;
    // The lower limit of 1 avoids dividing by zero for an empty text, which gets no character
    // boxes. A box 0.3 wide with 10 characters gives each 0.03, so character 4 starts 0.12 from
    // the left edge.
    const double width = box.width() / std::max<qsizetype>(1, text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        boxes.emplace_back(box.x() + i * width, box.y(), width, box.height());
    vision::RecognizedTextObservation observation;
    observation.boundingBox = box;
    observation.candidates.emplace_back(text, 1.0f, std::move(boxes));
    return observation;
}

class ScriptedTextEngine : public vision::TextRecognitionEngine {
public:
    explicit ScriptedTextEngine(ScriptedTextService& service) : service_(service) {}

    platform::Expected<std::vector<vision::RecognizedTextObservation>> recognize(
        const QImage&, const vision::TextRecognitionOptions& options) override {
        // Counted and recorded before the script is consulted, so scripted failures and frames
        // beyond the script's end are included.
        ++service_.recognitions_;
        service_.options_.push_back(options);
        if (service_.script_.empty())
            return std::vector<vision::RecognizedTextObservation>{};
        // Moved out first, because pop_front() destroys the element.
        ScriptedTextService::Frame frame = std::move(service_.script_.front());
        service_.script_.pop_front();
        if (std::holds_alternative<ScriptedTextService::Failure>(frame))
            return platform::Error(QStringLiteral("Test"), 1, QStringLiteral("scripted recognition failure"));
        return std::get<0>(std::move(frame));
    }

private:
    ScriptedTextService& service_;
};

void ScriptedTextService::push(Frame frame) { script_.push_back(std::move(frame)); }

void ScriptedTextService::pushLines(const QStringList& lines) {
    std::vector<vision::RecognizedTextObservation> observations;
    for (qsizetype i = 0; i < lines.size(); ++i)
        observations.push_back(line(lines.at(i), QRectF(0.1, 0.9 - 0.05 * static_cast<double>(i), 0.3, 0.02)));
    push(std::move(observations));
}

platform::Expected<QStringList> ScriptedTextService::supportedRecognitionLanguages(bool, int) const {
    // Resetting `supported` produces this error; an empty list is a different case and is returned
    // as a successful answer.
    if (!supported)
        return platform::Error(QStringLiteral("Test"), 2, QStringLiteral("no language list"));
    return *supported;
}

// Engines refer back to this service, so it must outlive them. Several engines draw from the same
// script in the order of their calls.
std::shared_ptr<vision::TextRecognitionEngine> ScriptedTextService::makeEngine() {
    return std::make_shared<ScriptedTextEngine>(*this);
}

class ScriptedClassifier : public vision::FrameClassifier {
public:
    explicit ScriptedClassifier(ScriptedModelService& service) : service_(service) {}

    platform::Expected<std::vector<vision::FeatureValueObservation>> evaluate(const QImage& image,
                                                                              vision::ImageCropAndScaleOption) override {
        // QImage shares its pixels until one side writes, so the recorded frame keeps its content
        // if the caller later paints into its own image.
        service_.images_.push_back(image);
        if (service_.script_.empty())
            return ScriptedModelService::outputs({0.05, 0.95});
        ScriptedModelService::Frame frame = std::move(service_.script_.front());
        service_.script_.pop_front();
        if (std::holds_alternative<ScriptedModelService::Failure>(frame))
            return platform::Error(QStringLiteral("Test"), 3, QStringLiteral("scripted classification failure"));
        return std::get<0>(std::move(frame));
    }

private:
    ScriptedModelService& service_;
};

std::vector<vision::FeatureValueObservation> ScriptedModelService::outputs(const std::vector<double>& confidences) {
    vision::FeatureValueObservation label;
    label.featureName = QStringLiteral("classLabel");
    label.stringValue = QStringLiteral("scripted");
    vision::FeatureValueObservation probabilities;
    probabilities.featureName = QStringLiteral("classProbability");
    // The shape is one row with a column per confidence: {0.05, 0.95} becomes a 1 by 2 array.
    probabilities.multiArrayValue = vision::MultiArray{{1, static_cast<int>(confidences.size())}, confidences};
    return {label, probabilities};
}

void ScriptedModelService::pushConfidences(const std::vector<double>& confidences) { push(outputs(confidences)); }

void ScriptedModelService::push(Frame frame) { script_.push_back(std::move(frame)); }

platform::Expected<vision::CompiledModel> ScriptedModelService::compileModel(const QString& modelPath) {
    ++compilations_;
    // The result shares ownership of the temporary directory, which is deleted with its last
    // owner; the compiled path is valid only that long.
    auto output = std::make_shared<QTemporaryDir>();
    const QString compiled = output->filePath(QStringLiteral("compiled"));
    // QFile::copy() does not create directories, so the target has to exist first.
    QDir().mkpath(compiled);
    QFile::copy(modelPath, QDir(compiled).filePath(QStringLiteral("model.bin")));
    return vision::CompiledModel{compiled, std::move(output)};
}

platform::Expected<std::shared_ptr<vision::FrameClassifier>> ScriptedModelService::loadModel(const QString&) {
    return std::shared_ptr<vision::FrameClassifier>(std::make_shared<ScriptedClassifier>(*this));
}

QJsonObject record(const QString& name, const std::optional<QString>& regEx, const QStringList& keywords,
                   const QString& status) {
    QJsonObject object{{QStringLiteral("name"), name}, {QStringLiteral("status"), status}};
    // An absent pattern or an empty keyword list leaves its whole section out, rather than sending
    // an empty one.
    if (regEx)
        object.insert(QStringLiteral("textFormat"), QJsonObject{{QStringLiteral("regEx"), *regEx}});
    if (!keywords.isEmpty()) {
        object.insert(QStringLiteral("imageFormat"),
                      QJsonObject{{QStringLiteral("preValidationCheckList"), QJsonArray::fromStringList(keywords)}});
    }
    return object;
}

QJsonObject configurationJson(const QJsonArray& records, qint64 confidanceFrameCount, const QStringList& languages) {
    return QJsonObject{
        {QStringLiteral("confidanceFrameCount"), confidanceFrameCount},
        {QStringLiteral("enableVisionLogs"), true},
        {QStringLiteral("countryList"), QJsonArray{QStringLiteral("US")}},
        {QStringLiteral("languageList"), QJsonArray::fromStringList(languages)},
        {QStringLiteral("piiSupported"), records},
        {QStringLiteral("kelvaneMaskDisablingIsSupported"), true},
        {QStringLiteral("vireoPrivacyMaskingEnabled"), true},
    };
}

// A configuration that does not decode ends the test program through qFatal(), so value() is
// reached only on success.
KelvaneConfiguration configuration(const QJsonObject& json) {
    auto decoded = KelvaneConfiguration::decode(json.toVariantMap());
    if (!decoded)
        qFatal("test configuration does not decode: %s", qPrintable(decoded.error().localizedDescription()));
    return decoded.value();
}

platform::Expected<std::unique_ptr<KelvaneImageProcessor>> makeWithStandardModels(const KelvaneConfiguration& configuration) {
    return KelvaneImageProcessor::create(configuration, nullptr, false, nullptr,
                                         vision::VisionServices{std::make_shared<ScriptedTextService>(),
                                                                vision::VisionServices::standard().models});
}

} // namespace kelvane::test
