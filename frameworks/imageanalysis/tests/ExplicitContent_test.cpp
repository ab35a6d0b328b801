// The explicit-content check: confirmation over sensitive frames in a row
// (on a scripted analysis), the analysis unavailable or its model missing or
// malformed, and the system's own classifier on ordinary frames.

#include "KelvaneImageProcessor.h"
#include "explicitcontent/ExplicitContentClassifier.h"
#include "support/FrameworkBundle.h"
#include "testing/TemporaryHome.h"
#include "KelvaneTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <deque>

using namespace kelvane;

namespace {

// A platform analysis that answers from a script.
class ScriptedAnalysis : public SensitiveContentAnalysis {
public:
    // Every handler keeps a reference to the same owner, so all of them draw from one queue, and a
    // test can refill the script after the processor has been created. The owner must outlive its
    // handlers.
    struct Handler : SensitiveContentAnalysisHandler {
        explicit Handler(ScriptedAnalysis& owner) : owner(owner) {}
        platform::Expected<SensitivityVerdict> analyzeImage(const QImage&) override {
            // A script that has run out gives a default verdict instead of calling front() on an
            // empty deque, which would be undefined behaviour.
            if (owner.verdicts.empty())
                return SensitivityVerdict{};
            auto next = owner.verdicts.front();
            owner.verdicts.pop_front();
            if (!next)
                return platform::Error(QStringLiteral("Test"), 1, QStringLiteral("analysis failed"));
            return *next;
        }
        ScriptedAnalysis& owner;
    };

    bool isAvailable() const override { return available; }
    platform::Expected<std::shared_ptr<SensitiveContentAnalysisHandler>> makeHandler(
        const SensitiveContentAnalysisOptions& options) override {
        // Recorded before the failure check, so the options can be inspected even when no handler
        // is returned.
        lastOptions = options;
        if (failCreation)
            return platform::Error(QStringLiteral("Test"), 2, QStringLiteral("no handler"));
        return std::shared_ptr<SensitiveContentAnalysisHandler>(std::make_shared<Handler>(*this));
    }

    std::deque<std::optional<SensitivityVerdict>> verdicts;  // nothing = an analysis error
    bool failCreation = false;
    bool available = true;
    std::optional<SensitiveContentAnalysisOptions> lastOptions;
};

struct Answer {
    ImageProcessorResult result;
    ExplicitContentType type;
    double threshold;
    double score;
};

class ExplicitContent : public ::testing::Test {
protected:
    // setShared hands back the analysis it replaces. Tests that later call setShared(nullptr)
    // ignore that return value, so previous still holds the one to restore.
    void SetUp() override { previous = SensitiveContentAnalysis::setShared(analysis); }
    // The shared analysis, the resource directory and the logger delegate are process-wide, so
    // they are reset here or they would leak into the next test. This also runs when an ASSERT
    // ends a test body early.
    void TearDown() override {
        SensitiveContentAnalysis::setShared(previous);
        support::FrameworkBundle::setResourceDirectoryForTesting(std::nullopt);
        KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(nullptr);
    }

    // Whether the check is on is settled during creation, so the shared analysis and the resource
    // directory must be set up before this call. The change callback edits the JSON before it is
    // turned into a configuration.
    void create(std::function<void(QJsonObject&)> change = {}) {
        QJsonObject json = test::configurationJson(QJsonArray{}, 3);
        if (change)
            change(json);
        auto created = KelvaneImageProcessor::create(test::configuration(json), nullptr, true, log, scripted.services());
        ASSERT_TRUE(created);
        // On a second call in one test, the earlier processor is destroyed only here, after its
        // replacement has been built.
        processor = std::move(created.value());
    }

    // One frame per verdict; each must be answered exactly once.
    std::vector<Answer> run(std::initializer_list<std::optional<SensitivityVerdict>> verdicts) {
        // Replaces whatever an earlier run left in the script. The processor's own count of
        // sensitive frames is not touched, so a second run continues from it unless the test
        // resets it.
        analysis->verdicts.assign(verdicts.begin(), verdicts.end());
        std::vector<Answer> answers;
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            const std::size_t before = answers.size();
            // Each frame differs from the last, as frames with other verdicts do.
            QImage frame(8, 8, QImage::Format_RGB32);
            // The counter is a fixture member, so the first frame of a second run also differs
            // from the last frame of the first. Two equal frames in a row would reuse a verdict
            // and leave a script entry unread. The remainder keeps the blue value within 0 to 255.
            frame.fill(qRgb(0, 0, int(++frames % 256)));
            processor->process(frame,
                               [&](const std::optional<platform::Error>& error, ImageProcessorResult result,
                                   ExplicitContentType type, double threshold, double score) {
                                   // Holds for scripted failures too: a failed analysis is
                                   // expected to reach the caller as an ordinary answer, not as an
                                   // error.
                                   EXPECT_FALSE(error);
                                   answers.push_back(Answer{result, type, threshold, score});
                               });
            // Checked inside the loop, so a missing, repeated or late answer is pinned to its own
            // frame. The callback has to run before process returns.
            EXPECT_EQ(answers.size(), before + 1);
        }
        return answers;
    }

    static std::vector<ImageProcessorResult> results(const std::vector<Answer>& answers) {
        std::vector<ImageProcessorResult> list;
        for (const Answer& a : answers)
            list.push_back(a.result);
        return list;
    }

    testing_support::TemporaryHome home;
    test::ScriptedServices scripted;
    std::shared_ptr<ScriptedAnalysis> analysis = std::make_shared<ScriptedAnalysis>();
    std::shared_ptr<SensitiveContentAnalysis> previous;
    std::shared_ptr<test::RecordingDelegate> log = std::make_shared<test::RecordingDelegate>();
    // Declared after the log, the services and the analysis, so it is destroyed before them. The
    // handlers' plain reference to the analysis relies on this order.
    std::unique_ptr<KelvaneImageProcessor> processor;
    int frames = 0;
};

// The two scores lie on either side of the 0.9 threshold that the tests expect by default, so flag
// and score agree in both verdicts.
const SensitivityVerdict sensitive{true, 0.97};
const SensitivityVerdict clean{false, 0.1};
constexpr auto None = ImageProcessorResult::None;
constexpr auto Explicit = ImageProcessorResult::ExplicitContent;

} // namespace

TEST_F(ExplicitContent, ReportsOnlyAfterEnoughSensitiveFramesInARow) {
    create();
    auto answers = run({sensitive, sensitive, sensitive, sensitive});
    // With a count of three, frames one and two only raise the count, frame three confirms, and
    // frame four stays reported because the row is unbroken.
    EXPECT_EQ(results(answers), (std::vector{None, None, Explicit, Explicit}));
    EXPECT_EQ(answers[2].type, ExplicitContentType::HumanAnatomy);
    EXPECT_EQ(answers[2].threshold, 0.9);
    EXPECT_EQ(answers[2].score, 0.97);

    // Without the reset the row from the first run would carry over and the next sensitive frame
    // would be reported at once. Afterwards the count goes 1, 2, back to 0 on the clean frame,
    // then 1, 2, 3, so only the sixth frame is reported.
    processor->resetPIIDetection();
    answers = run({sensitive, sensitive, clean, sensitive, sensitive, sensitive});
    EXPECT_EQ(results(answers), (std::vector{None, None, None, None, None, Explicit}));
    EXPECT_EQ(answers[2].score, 0.1);
}

// The same frame again keeps its verdict, which counts as a new frame's
// would; a changed frame is analysed, and a failed analysis is not kept.
TEST_F(ExplicitContent, AnUnchangedFrameKeepsItsVerdictAndCountsAsAnAnalysedOneWould) {
    create();
    QImage frame(8, 8, QImage::Format_RGB32);
    frame.fill(Qt::white);
    QImage other(8, 8, QImage::Format_RGB32);
    other.fill(Qt::black);
    // Three entries serve five frames: the white frame uses the first one once, and the black
    // frame uses the error and then the clean verdict.
    analysis->verdicts.assign({sensitive, std::nullopt, clean});
    std::vector<Answer> answers;
    const auto check = [&](const QImage& image) {
        processor->process(image, [&](const std::optional<platform::Error>&, ImageProcessorResult result, ExplicitContentType type,
                                      double threshold, double score) { answers.push_back(Answer{result, type, threshold, score}); });
    };
    // The copy has the same pixels in a different buffer, so the match must rest on content and
    // not on the identity of the image.
    for (const QImage& image : {frame, frame.copy(), frame})
        check(image);
    EXPECT_EQ(results(answers), (std::vector{None, None, Explicit}));
    EXPECT_EQ(answers[2].score, 0.97);
    EXPECT_EQ(analysis->verdicts.size(), 2u);  // one analysis for the three
    check(other);  // fails
    check(other);  // analysed again: clean
    EXPECT_EQ(results(answers), (std::vector{None, None, Explicit, None, None}));
    // This is the clean verdict's score, which shows that the second black frame got an analysis
    // of its own.
    EXPECT_EQ(answers[4].score, 0.1);
    EXPECT_TRUE(analysis->verdicts.empty());
}

TEST_F(ExplicitContent, AnAnalysisErrorRestartsTheCount) {
    create();
    // Four sensitive frames, but never three in a row. If the error were merely skipped, the
    // fourth frame would be the third sensitive one and would be reported.
    const auto answers = run({sensitive, sensitive, std::nullopt, sensitive, sensitive});
    EXPECT_EQ(results(answers), (std::vector{None, None, None, None, None}));
    // A failed analysis scores zero but still carries the configured threshold, unlike a check
    // that is switched off, which answers with a threshold of 0.0.
    EXPECT_EQ(answers[2].score, 0.0);
    EXPECT_EQ(answers[2].threshold, 0.9);
}

TEST_F(ExplicitContent, TakesCountAndThresholdFromTheConfiguration) {
    create([](QJsonObject& json) {
        // The key must be spelled exactly as here to take effect. A count of one makes the first
        // sensitive frame enough.
        json.insert(QStringLiteral("confidanceFrameCount"), 1);
        json.insert(QStringLiteral("vireoConfidenceThreshold"), 0.8);
    });
    const auto answers = run({sensitive});
    EXPECT_EQ(answers[0].result, Explicit);
    EXPECT_EQ(answers[0].threshold, 0.8);
    EXPECT_TRUE(analysis->lastOptions && analysis->lastOptions->vImageScaling && analysis->lastOptions->useAnyAvailableComputeDevice);

    // A count of zero falls back to three. The threshold is not set this time, so the 0.9 looked
    // for in the log belongs to this creation and not to the earlier one with 0.8.
    create([](QJsonObject& json) { json.insert(QStringLiteral("confidanceFrameCount"), 0); });
    EXPECT_EQ(processor->explicitContentClassifier()->confidenceFrameCount, 3);
    EXPECT_TRUE(log->contains(QStringLiteral("Vireo Confidence Threshold: 0.9")));
}

TEST_F(ExplicitContent, IsSwitchedOffWhereTheAnalysisIsUnavailableOrHasNoHandler) {
    analysis->available = false;
    create();
    EXPECT_FALSE(processor->explicitContentClassifier()->isHumanMappingEnabled);
    EXPECT_TRUE(log->contains(QStringLiteral("Sensitive content analysis framework is not available on this system")));
    EXPECT_TRUE(log->contains(QStringLiteral("Unable to create SensitiveContentInterface. Human Mapping Detection Disabled")));
    // Set to one short of the confirming count, so a working check would report the next sensitive
    // frame. The expected answer is None, with the count cleared to 0.
    processor->explicitContentClassifier()->numberOfFramesDetected = 2;
    const auto answers = run({sensitive});
    EXPECT_EQ(answers[0].result, None);
    EXPECT_EQ(answers[0].threshold, 0.0);
    EXPECT_EQ(processor->explicitContentClassifier()->numberOfFramesDetected, 0);

    analysis->available = true;
    // The analysis now counts as available, so creation gets as far as makeHandler, whose error
    // text ends the logged message.
    analysis->failCreation = true;
    create();
    EXPECT_FALSE(processor->explicitContentClassifier()->isHumanMappingEnabled);
    EXPECT_TRUE(log->contains(QStringLiteral("Unable to initialize sensitive content analysis handler: no handler")));
}

TEST_F(ExplicitContent, TheSystemsClassifierWithoutItsModelOrWithABrokenOneSwitchesTheCheckOff) {
    SensitiveContentAnalysis::setShared(nullptr);  // the system's own classifier
    // Kelvane's resources, but for the classifier's folder.
    const QDir shipped(support::FrameworkBundle::resourceDirectory());
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    // Everything except the model folder is linked, so the missing model is the only difference
    // from the shipped resources.
    for (const QString& entry : shipped.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry != SensitiveContentInterface::ModelFolder) {
            ASSERT_TRUE(QFile::link(shipped.filePath(entry), resources.filePath(entry)));
        }
    support::FrameworkBundle::setResourceDirectoryForTesting(resources.path());
    create();
    EXPECT_FALSE(processor->explicitContentClassifier()->isHumanMappingEnabled);
    EXPECT_TRUE(log->containsPrefix(QStringLiteral("Unable to initialize sensitive content analysis handler: "
                                                   "The classifier model cannot be read: there is no description")));

    // The folder was left out above and not linked, so this creates a real one. Through a link,
    // the broken file would end up in the shipped resources.
    ASSERT_TRUE(QDir(resources.path()).mkpath(SensitiveContentInterface::ModelFolder));
    QFile broken(resources.filePath(SensitiveContentInterface::ModelFolder + QStringLiteral("/model.min.js")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The text stops right after a key, with no value and all its brackets open, so the literal
    // cannot be parsed.
    broken.write("a.exports={modelTopology:{model_config:{config:{layers:[{name:\"input_1\",class_name:");
    // Closing flushes the buffered text to disk before create reads the file.
    broken.close();
    create();
    EXPECT_FALSE(processor->explicitContentClassifier()->isHumanMappingEnabled);
    // The log still holds the message from the first creation. The different ending shows that the
    // file was found this time and failed while being parsed.
    EXPECT_TRUE(log->containsPrefix(QStringLiteral("Unable to initialize sensitive content analysis handler: "
                                                   "The classifier model cannot be read: The script literal cannot be read")));
}

TEST_F(ExplicitContent, TheSystemsClassifierFromKelvanesResourcesFindsNothingInAnOrdinaryScreen) {
    SensitiveContentAnalysis::setShared(nullptr);
    // With a count of one, a None answer cannot come from a row that is still too short.
    create([](QJsonObject& json) { json.insert(QStringLiteral("confidanceFrameCount"), 1); });
    // A switched-off check would also answer None, so the test stops here if the model did not
    // load.
    ASSERT_TRUE(processor->explicitContentClassifier()->isHumanMappingEnabled);
    QImage screen(1280, 800, QImage::Format_RGB32);
    screen.fill(QColor(236, 236, 236));
    // The temporary painter is destroyed at the end of this statement, so painting is finished
    // before the image is processed.
    QPainter(&screen).fillRect(80, 60, 600, 400, QColor(40, 90, 180));
    std::vector<Answer> answers;
    processor->process(screen, [&](const std::optional<platform::Error>&, ImageProcessorResult result,
                                   ExplicitContentType type, double threshold, double score) {
        answers.push_back(Answer{result, type, threshold, score});
    });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].result, None);
    EXPECT_EQ(answers[0].threshold, 0.9);
    EXPECT_GT(answers[0].score, 0.0) << "the classifier's score is passed on";
    EXPECT_LT(answers[0].score, platform::DefaultSensitiveContentThreshold);
}
