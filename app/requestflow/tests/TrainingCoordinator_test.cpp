// The training coordinator: the default training request, the running
// state, the advisor's access, the alerts and the training-queue request.

#include "app/channels/operations/tests/OperationTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/requestflow/TSTrainingScreenSharing.h"
#include "testing/Waiting.h"

namespace {

using namespace operations_testing;
using tessera::TSTrainingScreenSharing;

class TrainingCoordinatorTest : public OperationTest {
protected:
    void TearDown() override {
        training.stopTrainingSession();
        OperationTest::TearDown();
    }
    TSTrainingScreenSharing training;
};

TEST_F(TrainingCoordinatorTest, TheDefaultTrainingRequest) {
    const QVariantMap fromNothing{{"AUX_CODE", "training"},      {"isTrainingSession", true},      {"INTERACTION_ID", "DEAF"},
                                  {"PLACE_STATION_ID", QString()}, {"COMMUNICATION_TYPE", "VOICE"}, {"SWITCH_MODE", "NORMAL"}};
    EXPECT_EQ(training.populateDefaultValuesForTraining({}), fromNothing);

    const QVariantMap host{{"INTERACTION_ID", "DEAF"}, {"PLACE_STATION_ID", "NA"}, {"SWITCH_MODE", "TRANSFER"}, {"CASEID", "77"}};
    const QVariantMap fromHost = training.populateDefaultValuesForTraining(host);
    EXPECT_EQ(fromHost.value("INTERACTION_ID"), QStringLiteral("DEAF"));
    EXPECT_EQ(fromHost.value("PLACE_STATION_ID"), QString());
    EXPECT_EQ(fromHost.value("SWITCH_MODE"), QStringLiteral("NORMAL"));
    EXPECT_EQ(fromHost.value("CASEID"), QStringLiteral("77"));
    EXPECT_FALSE(fromHost.contains("AUX_CODE"));
    EXPECT_EQ(training.populateDefaultValuesForTraining({{"CASEID", "77"}}).value("INTERACTION_ID"), QString())
        << "no interaction: empty, not the training marker";
}

TEST_F(TrainingCoordinatorTest, RunningStateAndAccess) {
    EXPECT_FALSE(training.isTrainingSessionRunning());
    training.initiateTrainingScreenSharingWithValue(QStringLiteral("not a request"));
    EXPECT_FALSE(training.isTrainingSessionRunning());
    training.initiateTrainingScreenSharingWithInfo({{"INTERACTION_ID", "DEAF"}});
    EXPECT_TRUE(training.isTrainingSessionRunning());
    EXPECT_FALSE(training.isTrainingSession()) << "the stored request does not say it is one";
    training.initiateTrainingScreenSharingWithInfo(training.populateDefaultValuesForTraining({}));
    EXPECT_TRUE(training.isTrainingSession());
    training.stopTrainingSession();
    EXPECT_FALSE(training.isTrainingSession());
    EXPECT_FALSE(training.trainingSessionInfo());

    signIn();
    EXPECT_FALSE(training.isAdvisorHasTrainingAccess());
    signIn({{"tesseraProfile", QVariantMap{{"trainingModeAccess", "YES"}}}});
    EXPECT_FALSE(training.isAdvisorHasTrainingAccess()) << "only the boolean counts";
    signIn({{"tesseraProfile", QVariantMap{{"trainingModeAccess", true}}}});
    EXPECT_TRUE(training.isAdvisorHasTrainingAccess());
}

TEST_F(TrainingCoordinatorTest, TheAlertsShowOnTheMainQueue) {
    training.showOnGoingTrainingSessionErrorAlert();
    training.showTrainingAccessErrorAlert();
    ASSERT_TRUE(testing_support::waitUntil([&] { return alerts->shown().size() == 2; }));
    EXPECT_EQ(alerts->shown()[0].alert.messageText, tessera::localizedText(QStringLiteral("LOC_CloseScreenSharingSessionsTitle")));
    EXPECT_EQ(alerts->shown()[1].alert.informativeText, tessera::localizedText(QStringLiteral("LOC_TrainingModeUnavailableMessage")));
    EXPECT_EQ(alerts->shown()[1].alert.alertStyle, platform::AlertStyle::Critical);
}

TEST_F(TrainingCoordinatorTest, TheTrainingQueueRequest) {
    signIn({{"tesseraId", "4242"}});
    struct Answer {
        std::optional<QVariantMap> training;
        platform::OptionalError error;
    };
    std::vector<Answer> answers;
    const auto ask = [&] {
        training.getAvailableZEB([&](const auto& account, const auto& error) { answers.push_back({account, error}); });
    };
    ask();
    const auto requests = webService->requestsOf(1065);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().value("inputParams").toMap().value("tesseraId"), QStringLiteral("4242"));
    webService->answerCode(0, {{"training", QVariantMap{{"queueSize", 3}}}}, 1065);
    // A success without "training", a refusal and a failed channel: the error.
    ask();
    webService->answerCode(0, {}, 1065);
    ask();
    webService->answerCode(7, {{"training", QVariantMap{{"queueSize", 1}}}}, 1065);
    ask();
    webService->fail(platform::Error(QStringLiteral("channel"), 3, QStringLiteral("gone")), 1065);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0].training, (QVariantMap{{"queueSize", 3}}));
    EXPECT_FALSE(answers[0].error);
    for (std::size_t index = 1; index < 4; ++index) {
        EXPECT_FALSE(answers[index].training);
        ASSERT_TRUE(answers[index].error);
        EXPECT_EQ(answers[index].error->domain(), QStringLiteral("com.corvana.Tessera.app"));
        EXPECT_EQ(answers[index].error->code(), 1);
        EXPECT_EQ(answers[index].error->userInfo().value("Message"), tessera::localizedText(QStringLiteral("LOC_TSConnFailedTryAgain")));
    }
}

} // namespace
