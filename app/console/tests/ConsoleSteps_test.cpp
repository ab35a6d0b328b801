// The console session's five steps: each state's look and the screen's moves,
// and the changes of the record handed to the main queue in order.

#include "app/channels/operations/tests/OperationTestSupport.h"

#include "app/console/ConsoleSteps.h"
#include "app/foundation/LocalizedText.h"
#include "platform/ManualQueue.h"

#include <thread>

namespace {

using namespace tessera::console;

class ConsoleStepsTest : public operations_testing::OperationTest {};

TEST_F(ConsoleStepsTest, EachStepsLookAndMoves) {
    StepContext launchSelected;
    launchSelected.selectedStep = 1;
    const auto launchFailed = stepReaction("launchOutpostState", "Failure", launchSelected);
    ASSERT_TRUE(launchFailed);
    EXPECT_EQ(launchFailed->buttonState, "Failure");
    EXPECT_EQ(launchFailed->labelColour, StepFailureColour);
    EXPECT_EQ(launchFailed->statusMessage, tessera::localizedText("LOC_OutpostReprsentativeConsoleNotLaunched"));

    const auto launching = stepReaction("customerLaunchingState", "Failure", {});
    EXPECT_EQ(launching->message, tessera::localizedText("LOC_CustomerLaunchingFailureMessage"));
    EXPECT_FALSE(launching->moveToProgressScreen);
    EXPECT_FALSE(launching->statusMessage);

    StepContext noTerms;
    noTerms.showTermsLabel = false;
    EXPECT_EQ(stepReaction("customerJoinedState", "Success", noTerms)->message, tessera::localizedText("LOC_AdvisorJoinedMessage"));
    const auto joined = stepReaction("customerJoinedState", "Success", {});
    EXPECT_EQ(joined->message, tessera::localizedText("LOC_OutpostCustomerJoinedSuccessMessage"));
    EXPECT_TRUE(joined->moveToProgressScreen && joined->hideKeyButton && joined->reportHandleTime && joined->selectButton);

    StepContext inConsole;
    inConsole.joinedInConsole = true;
    const auto downloaded = stepReaction("customerDownloadedState", "Success", inConsole);
    EXPECT_TRUE(downloaded->selectButton);
    EXPECT_FALSE(downloaded->moveToProgressScreen);
    EXPECT_FALSE(downloaded->hideExpiryCaption);
    EXPECT_FALSE(stepReaction("customerLaunchingState", "Success", inConsole)->selectButton);

    const auto pending = stepReaction("shareSessionKeyState", "", {});
    EXPECT_EQ(pending->buttonTitle, "2");
    EXPECT_EQ(pending->buttonState, "");
    EXPECT_EQ(pending->labelColour, StepPendingColour);
    EXPECT_EQ(pending->message, QString());
    EXPECT_FALSE(stepReaction("shareSessionKeyState", "Success", {})->message) << "the key step keeps its message";

    const auto closing = stepReaction("customerJoinedState", "Failure", {});
    EXPECT_TRUE(closing->closeWindow);
    EXPECT_FALSE(closing->labelColour);
    EXPECT_FALSE(stepReaction("customerName", "Pat", {}));
}

TEST_F(ConsoleStepsTest, ChangesFromAnyThreadReachTheQueueInOrder) {
    platform::ObservableDictionary record;
    auto queue = platform::ManualQueue::create(QStringLiteral("main"));
    std::vector<std::pair<QString, QVariant>> reactions;
    {
        StepObserver observer(record, queue, [&](const QString& key, const QVariant& atChange) { reactions.emplace_back(key, atChange); });
        std::thread([&] {
            record.setValue("launchOutpostState", "Success");
            record.setValue("sessionExpiryKey", "Success");
            record.setValue("customerJoinedState", "Success");
            record.setValue("sessionExpiryKey", "Failure");
            record.setValue("unrelated", 1);
        }).join();
        EXPECT_TRUE(reactions.empty()) << "nothing runs before the queue does";
        queue->runUntilIdle();
        ASSERT_EQ(reactions.size(), 4u);
        EXPECT_EQ(reactions[0].first, "launchOutpostState");
        EXPECT_EQ(reactions[1], std::make_pair(QString("sessionExpiryKey"), QVariant("Success"))) << "the value as it was set";
        EXPECT_EQ(reactions[2].first, "customerJoinedState");
        EXPECT_EQ(reactions[3].second, "Failure");
        record.setValue("customerName", "Pat");
    }
    queue->runUntilIdle();
    EXPECT_EQ(reactions.size(), 4u) << "nothing once the observer has ended";
}

} // namespace
