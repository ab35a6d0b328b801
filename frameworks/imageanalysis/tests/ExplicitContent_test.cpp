// The explicit-content check: confirmation over sensitive frames in a row,
// and the platform analysis being unavailable on this system.

#include "KelvaneImageProcessor.h"
#include "explicitcontent/ExplicitContentClassifier.h"
#include "testing/TemporaryHome.h"
#include "KelvaneTestSupport.h"

#include <gtest/gtest.h>

#include <deque>

using namespace kelvane;

namespace {

// A platform analysis that answers from a script.
class ScriptedAnalysis : public SensitiveContentAnalysis {
public:
    struct Handler : SensitiveContentAnalysisHandler {
        explicit Handler(ScriptedAnalysis& owner) : owner(owner) {}
        platform::Expected<SensitivityVerdict> analyzeImage(const QImage&) override {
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

    bool isAvailable() const override { return true; }
    platform::Expected<std::shared_ptr<SensitiveContentAnalysisHandler>> makeHandler(
        const SensitiveContentAnalysisOptions& options) override {
        lastOptions = options;
        if (failCreation)
            return platform::Error(QStringLiteral("Test"), 2, QStringLiteral("no handler"));
        return std::shared_ptr<SensitiveContentAnalysisHandler>(std::make_shared<Handler>(*this));
    }

    std::deque<std::optional<SensitivityVerdict>> verdicts;  // nothing = an analysis error
    bool failCreation = false;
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
    void SetUp() override { SensitiveContentAnalysis::setSharedForTesting(analysis); }
    void TearDown() override {
        SensitiveContentAnalysis::setSharedForTesting(nullptr);
        KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(nullptr);
    }

    void create(std::function<void(QJsonObject&)> change = {}) {
        QJsonObject json = test::configurationJson(QJsonArray{}, 3);
        if (change)
            change(json);
        auto created = KelvaneImageProcessor::create(test::configuration(json), nullptr, true, log, scripted.services());
        ASSERT_TRUE(created);
        processor = std::move(created.value());
    }

    // One frame per verdict; each must be answered exactly once.
    std::vector<Answer> run(std::initializer_list<std::optional<SensitivityVerdict>> verdicts) {
        analysis->verdicts.assign(verdicts.begin(), verdicts.end());
        std::vector<Answer> answers;
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            const std::size_t before = answers.size();
            processor->process(QImage(8, 8, QImage::Format_RGB32),
                               [&](const std::optional<platform::Error>& error, ImageProcessorResult result,
                                   ExplicitContentType type, double threshold, double score) {
                                   EXPECT_FALSE(error);
                                   answers.push_back(Answer{result, type, threshold, score});
                               });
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
    std::shared_ptr<test::RecordingDelegate> log = std::make_shared<test::RecordingDelegate>();
    std::unique_ptr<KelvaneImageProcessor> processor;
};

const SensitivityVerdict sensitive{true, 0.97};
const SensitivityVerdict clean{false, 0.1};
constexpr auto None = ImageProcessorResult::None;
constexpr auto Explicit = ImageProcessorResult::ExplicitContent;

} // namespace

TEST_F(ExplicitContent, ReportsOnlyAfterEnoughSensitiveFramesInARow) {
    create();
    auto answers = run({sensitive, sensitive, sensitive, sensitive});
    EXPECT_EQ(results(answers), (std::vector{None, None, Explicit, Explicit}));
    EXPECT_EQ(answers[2].type, ExplicitContentType::HumanAnatomy);
    EXPECT_EQ(answers[2].threshold, 0.9);
    EXPECT_EQ(answers[2].score, 0.97);

    processor->resetPIIDetection();
    answers = run({sensitive, sensitive, clean, sensitive, sensitive, sensitive});
    EXPECT_EQ(results(answers), (std::vector{None, None, None, None, None, Explicit}));
    EXPECT_EQ(answers[2].score, 0.1);
}

TEST_F(ExplicitContent, AnAnalysisErrorRestartsTheCount) {
    create();
    const auto answers = run({sensitive, sensitive, std::nullopt, sensitive, sensitive});
    EXPECT_EQ(results(answers), (std::vector{None, None, None, None, None}));
    EXPECT_EQ(answers[2].score, 0.0);
    EXPECT_EQ(answers[2].threshold, 0.9);
}

TEST_F(ExplicitContent, TakesCountAndThresholdFromTheConfiguration) {
    create([](QJsonObject& json) {
        json.insert(QStringLiteral("confidanceFrameCount"), 1);
        json.insert(QStringLiteral("vireoConfidenceThreshold"), 0.8);
    });
    const auto answers = run({sensitive});
    EXPECT_EQ(answers[0].result, Explicit);
    EXPECT_EQ(answers[0].threshold, 0.8);
    EXPECT_TRUE(analysis->lastOptions && analysis->lastOptions->vImageScaling && analysis->lastOptions->useAnyAvailableComputeDevice);

    create([](QJsonObject& json) { json.insert(QStringLiteral("confidanceFrameCount"), 0); });
    EXPECT_EQ(processor->explicitContentClassifier()->confidenceFrameCount, 3);
    EXPECT_TRUE(log->contains(QStringLiteral("Vireo Confidence Threshold: 0.9")));
}

TEST_F(ExplicitContent, IsSwitchedOffWhereThePlatformHasNoAnalysis) {
    SensitiveContentAnalysis::setSharedForTesting(nullptr);  // this system's own: unavailable
    create();
    EXPECT_FALSE(processor->explicitContentClassifier()->isHumanMappingEnabled);
    EXPECT_TRUE(log->contains(QStringLiteral("Unable to create SensitiveContentInterface. Human Mapping Detection Disabled")));
    processor->explicitContentClassifier()->numberOfFramesDetected = 2;
    const auto answers = run({sensitive});
    EXPECT_EQ(answers[0].result, None);
    EXPECT_EQ(answers[0].threshold, 0.0);
    EXPECT_EQ(processor->explicitContentClassifier()->numberOfFramesDetected, 0);

    SensitiveContentAnalysis::setSharedForTesting(analysis);
    analysis->failCreation = true;
    create();
    EXPECT_FALSE(processor->explicitContentClassifier()->isHumanMappingEnabled);
}
