#pragma once

// Scripted recognition services, a recording log delegate and configuration
// builders for the framework's tests.

#include "KelvaneConfiguration.h"
#include "KelvaneImageProcessor.h"
#include "KelvaneLoggerInterface.h"
#include "vision/Services.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryFile>

#include <deque>
#include <mutex>
#include <optional>
#include <variant>

namespace kelvane::test {

// Keeps every message the framework logs.
class RecordingDelegate : public KelvaneLoggerDelegate {
public:
    void logMessage(KelvaneLogLevel level, const QString& message) override;

    QStringList messages() const;
    QList<KelvaneLogLevel> levels() const;
    bool contains(const QString& message) const { return messages().contains(message); }
    bool containsPrefix(const QString& prefix) const;
    qsizetype count(const QString& message) const { return messages().count(message); }
    // Messages logged since the last clear().
    void clear();

private:
    mutable std::mutex mutex_;
    QStringList messages_;
    QList<KelvaneLogLevel> levels_;
};

// Captures what the process writes to standard output meanwhile.
class StandardOutputCapture {
public:
    StandardOutputCapture();
    ~StandardOutputCapture();
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;

    // What was written; the capture ends.
    QByteArray text();

private:
    void restore();

    QTemporaryFile file_;
    int saved_ = -1;
};

// A recognized line whose characters are spread evenly over `box`
// (normalized, origin at the lower left).
vision::RecognizedTextObservation line(const QString& text, const QRectF& box = QRectF(0.1, 0.8, 0.3, 0.02));

// A text recognizer that answers each frame from a script: the lines of the
// frame, or a failure. An empty script answers an empty list of lines.
class ScriptedTextService : public vision::TextRecognitionService {
public:
    struct Failure {};
    using Frame = std::variant<std::vector<vision::RecognizedTextObservation>, Failure>;

    void push(Frame frame);
    void pushLines(const QStringList& lines);
    int recognitions() const { return recognitions_; }
    const std::vector<vision::TextRecognitionOptions>& options() const { return options_; }

    std::optional<QStringList> supported = QStringList{QStringLiteral("en-US"), QStringLiteral("fr-FR")};
    QStringList defaults{QStringLiteral("en-US")};

    platform::Expected<QStringList> supportedRecognitionLanguages(bool accurate, int revision) const override;
    QStringList defaultRecognitionLanguages() const override { return defaults; }
    std::shared_ptr<vision::TextRecognitionEngine> makeEngine() override;

private:
    friend class ScriptedTextEngine;
    std::deque<Frame> script_;
    int recognitions_ = 0;
    std::vector<vision::TextRecognitionOptions> options_;
};

// A frame classifier whose outputs follow a script; by default every frame
// is normal with confidence 0.95.
class ScriptedModelService : public vision::ModelService {
public:
    struct Failure {};
    // The model's outputs for one frame.
    using Frame = std::variant<std::vector<vision::FeatureValueObservation>, Failure>;

    void pushConfidences(const std::vector<double>& confidences);
    void push(Frame frame);
    const std::vector<QImage>& classifiedImages() const { return images_; }
    int compilations() const { return compilations_; }

    platform::Expected<vision::CompiledModel> compileModel(const QString& modelPath) override;
    platform::Expected<std::shared_ptr<vision::FrameClassifier>> loadModel(const QString& compiledPath) override;

    static std::vector<vision::FeatureValueObservation> outputs(const std::vector<double>& confidences);

private:
    friend class ScriptedClassifier;
    std::deque<Frame> script_;
    std::vector<QImage> images_;
    int compilations_ = 0;
};

struct ScriptedServices {
    std::shared_ptr<ScriptedTextService> text = std::make_shared<ScriptedTextService>();
    std::shared_ptr<ScriptedModelService> models = std::make_shared<ScriptedModelService>();

    vision::VisionServices services() const { return vision::VisionServices{text, models}; }
};

// A personal-data record as the server sends it.
QJsonObject record(const QString& name, const std::optional<QString>& regEx, const QStringList& keywords = {},
                   const QString& status = QStringLiteral("enabled"));

// A complete configuration object with the given records.
QJsonObject configurationJson(const QJsonArray& records, qint64 confidanceFrameCount = 1,
                              const QStringList& languages = {QStringLiteral("en-US")});

KelvaneConfiguration configuration(const QJsonObject& json);

// A processor with the standard frame classifier (its model compiled and
// shared as in the product) and a text reader of its own that reads nothing.
platform::Expected<std::unique_ptr<KelvaneImageProcessor>> makeWithStandardModels(const KelvaneConfiguration& configuration);

// Patterns as the server might send them.
inline const QString cardPattern = QStringLiteral("\\b\\d{4}[ -]?\\d{4}[ -]?\\d{4}[ -]?\\d{4}\\b");
inline const QString ssnPattern = QStringLiteral("\\b\\d{3}-\\d{2}-\\d{4}\\b");
inline const QString routingPattern = QStringLiteral("\\b\\d{9}\\b");
inline const QString cpfPattern = QStringLiteral("\\d{3}\\.\\d{3}\\.\\d{3}-\\d{2}");
// Card numbers as a server describes them: 13 to 19 digits in groups of four
// with optional blanks or dashes between the groups, and the 4-6-5 (and 4-6-4) form.
inline const QString serverCardPattern = QStringLiteral(
    "\\b(?:\\d{4}[ -]?\\d{6}[ -]?\\d{4,5}|\\d{4}(?:[ -]?\\d{4}){2}[ -]?\\d{1,4}(?:[ -]?\\d{1,3})?)\\b");

} // namespace kelvane::test
