// The training request sheet: the training queue with its 5 s re-checks, an
// account used at once or 15 s after a wait (Cancel withdraws it), the
// training request it starts, and the error panel of each failure. Timers run
// in virtual time; the start operation is a fake that the test answers.

#include "app/Tessera/composition/RequestWindowComposition.h"
#include "app/requestflow/tests/RequestFlowScreenTestSupport.h"

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/requestflow/TSTrainingRequestViewController.h"
#include "app/requestflow/TSTrainingScreenSharing.h"
#include "platform/ManualQueue.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

using namespace operations_testing;
using namespace std::chrono_literals;
using requestflow_testing::FakeRequestWindow;
using requestflow_testing::FakeStart;
using tessera::TSTrainingRequestViewController;
using testing_support::waitUntil;

const QString Trainee = QStringLiteral("trainee7@corvana.example");

class TrainingSheetTest : public requestflow_testing::RequestFlowScreenTest {
protected:
    void SetUp() override {
        RequestFlowScreenTest::SetUp();
        identity->setDevices(platform::IdentityMessaging::ScreenSharingServiceName, "mailto:" + Trainee, {"mac-1"});
        hostOfNewerProtocol();
        signIn({{"tesseraId", "4242"}});
        coordinator->initiateTrainingScreenSharingWithInfo(coordinator->populateDefaultValuesForTraining({}));
        sheet = std::make_unique<TSTrainingRequestViewController>(
            tessera::composition::requestFlowApplication(tessera::TSMainViewController::sharedController(), windows, joins));
        sheet->setTimerQueueForTesting(timers);
        sheet->setCoordinatorForTesting(coordinator);
        sheet->requestWindow = &requestWindow;
        window.show();
        sheet->setParent(&window);
    }
    void TearDown() override {
        if (sheet)
            sheet->setParent(nullptr);
        sheet.reset();
        coordinator->stopTrainingSession();
        RequestFlowScreenTest::TearDown();
    }
    // The sheet's question for an account, answered with the training reply.
    void answerQueue(const QVariantMap& training) {
        ASSERT_TRUE(waitUntil([&] { return webService->heldCount() > 0; }));
        webService->answerCode(0, {{"training", training}}, 1065);
    }
    bool errorPanelSays(const char* key) const {
        return !sheet->errorTraining()->isHidden() && sheet->errorMessage()->text() == tessera::localizedText(key);
    }

    std::shared_ptr<tessera::TSTrainingScreenSharing> coordinator = std::make_shared<tessera::TSTrainingScreenSharing>();
    std::shared_ptr<platform::ManualQueue> timers = platform::ManualQueue::create(QStringLiteral("timers"));
    FakeRequestWindow requestWindow;
    QWidget window;
    std::unique_ptr<TSTrainingRequestViewController> sheet;
};

TEST_F(TrainingSheetTest, TheQueueShare) {
    EXPECT_EQ(TSTrainingRequestViewController::queueProgress(3, 12), 25);
    EXPECT_EQ(TSTrainingRequestViewController::queueProgress(1, 3), 33);
    EXPECT_EQ(TSTrainingRequestViewController::queueProgress(2, 0), 0) << "an empty queue shows 0 %";
}

TEST_F(TrainingSheetTest, AnAccountAtOnceStartsATrainingRequest) {
    sheet->connectPressed();
    EXPECT_FALSE(sheet->connectButton()->isEnabled());
    answerQueue({{"code", 1}, {"NimbraId", "  Trainee7@Corvana.example "}});
    ASSERT_TRUE(FakeStart::waitForCount(1));
    const QVariantMap request = FakeStart::at(0).details;
    EXPECT_EQ(request.value("CUSTOMER_CORVANA_ID"), Trainee);
    EXPECT_EQ(request.value("sessionType"), "TR");
    EXPECT_EQ(request.value("iOSSession"), "NO");
    EXPECT_EQ(request.value("primarySession"), "YES");
    EXPECT_EQ(request.value("INTERACTION_ID"), "DEAF");
    EXPECT_EQ(request.value("isTrainingSession"), true);
    EXPECT_EQ(request.value("SS_ORIGIN"), "QUILLET");
    EXPECT_EQ(request.value("deviceCount"), "1");

    FakeStart::at(0).handler(QVariantMap{{"responseCode", number(0)}, {"mergeParams", QVariantMap{{"lsid", "L-9"}}}}, std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(windows->mutex);
        return windows->shownRequests.size() == 1;
    }));
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
}

TEST_F(TrainingSheetTest, TheQueueIsAskedAgainAndAnAccountAfterItWaits15Seconds) {
    sheet->connectPressed();
    answerQueue({{"code", 0}, {"queuePosition", 3}, {"queueSize", 12}});
    drainMainQueue();
    EXPECT_TRUE(sheet->isQueue());
    EXPECT_FALSE(sheet->queueTraining()->isHidden());
    EXPECT_EQ(sheet->progressTraining()->value(), 25);
    EXPECT_EQ(sheet->progressSessionTrainingLabel()->text(), tessera::localizedFormat("LOC_TrainingQueuePosition", qint64(3)));

    timers->advance(4900ms);
    EXPECT_EQ(webService->requestsOf(1065).size(), 1u);
    timers->advance(100ms);
    EXPECT_EQ(webService->requestsOf(1065).size(), 2u);
    answerQueue({{"code", 1}, {"NimbraId", Trainee}});
    drainMainQueue();
    EXPECT_FALSE(sheet->progressSessionTraining()->isHidden());
    EXPECT_FALSE(sheet->isQueue());
    timers->advance(14900ms);
    drainMainQueue();
    EXPECT_EQ(FakeStart::count(), 0u);
    timers->advance(100ms);
    EXPECT_TRUE(FakeStart::waitForCount(1));
}

TEST_F(TrainingSheetTest, CancelWithdrawsTheWaitingCreation) {
    sheet->connectPressed();
    answerQueue({{"code", 0}, {"queuePosition", 1}, {"queueSize", 1}});
    drainMainQueue();
    timers->advance(5s);
    answerQueue({{"code", 1}, {"NimbraId", Trainee}});
    drainMainQueue();
    sheet->cancelPressed();
    timers->advance(30s);
    drainMainQueue();
    EXPECT_EQ(FakeStart::count(), 0u);
    EXPECT_FALSE(coordinator->isTrainingSessionRunning());
    EXPECT_EQ(webService->requestsOf(1065).size(), 2u) << "no re-check after Cancel";
}

TEST_F(TrainingSheetTest, ClosingTheSheetWhileItsAccountIsCheckedLeavesTheCheckNothingOfItToUse) {
    // The identity service is slow to answer: the check waits on a pool thread.
    identity->scriptStatuses(platform::IdentityMessaging::ScreenSharingServiceName, {platform::FakeIdentityMessaging::Held});
    sheet->handleTrainingReply(QVariantMap{{"code", 1}, {"NimbraId", Trainee}}, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !identity->queries().isEmpty(); }));
    // The advisor closes the sheet meanwhile; then the service answers.
    sheet->setParent(nullptr);
    sheet.reset();
    const int lookupsBefore = identity->deviceLookupCount();
    ASSERT_GE(identity->answerHeld(platform::IdentityIDStatusValid), 1);
    // The check goes on to count the customer's devices; what it found finds no sheet.
    ASSERT_TRUE(waitUntil([&] { return identity->deviceLookupCount() > lookupsBefore; }));
    drainMainQueue();
    EXPECT_EQ(FakeStart::count(), 0u);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(TrainingSheetTest, EachFailureEndsOnTheErrorPanel) {
    struct Case {
        const char* what;
        QVariantMap training;
        const char* message;
    };
    const std::vector<Case> cases{
        {"no code", {{"queueSize", 3}}, "LOC_trainingQueueError"},
        {"the queue failed", {{"code", -1}}, "LOC_trainingQueueError"},
        {"queued without a size", {{"code", 0}, {"queuePosition", 2}}, "LOC_trainingQueueError"},
        {"an account without its identifier", {{"code", 1}}, "LOC_trainingQueueError"},
        {"an identifier of white space", {{"code", 1}, {"NimbraId", "   "}}, "LOC_trainingQueueError"},
        {"an unknown code", {{"code", 7}}, "LOC_trainingQueueError"},
    };
    for (const Case& c : cases) {
        sheet->handleTrainingReply(c.training, std::nullopt);
        EXPECT_TRUE(waitUntil([&] { return errorPanelSays(c.message); })) << c.what;
        EXPECT_FALSE(sheet->isQueue()) << c.what;
        sheet->errorMessage()->clear();
    }
    ASSERT_TRUE(sheet->error());
    EXPECT_EQ(sheet->error()->code(), 1);

    // An account the identity service does not know.
    identity->scriptStatuses(platform::IdentityMessaging::ScreenSharingServiceName,
                             {platform::IdentityIDStatusInvalid, platform::IdentityIDStatusInvalid});
    sheet->handleTrainingReply(QVariantMap{{"code", 1}, {"NimbraId", Trainee}}, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return errorPanelSays("LOC_CorvanaIdInvalidMessage"); }));

    // The start's error and its refusal.
    sheet->initiateTSStartOperation({{"iOSSession", "NO"}});
    ASSERT_TRUE(FakeStart::waitForCount(1));
    sheet->errorMessage()->clear();
    FakeStart::at(0).handler(QVariant(), platform::Error("channel", 5));
    EXPECT_TRUE(waitUntil([&] { return errorPanelSays("LOC_TSSServerCommunicationErrorMsg"); }));
    sheet->initiateTSStartOperation({{"iOSSession", "NO"}});
    ASSERT_TRUE(FakeStart::waitForCount(2));
    sheet->errorMessage()->clear();
    FakeStart::at(1).handler(QVariantMap{{"responseCode", number(1500)}, {"responseMessage", "No"}}, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return errorPanelSays("LOC_TSSServerCommunicationErrorMsg"); }));
    EXPECT_TRUE(window.isVisible());
}

} // namespace
