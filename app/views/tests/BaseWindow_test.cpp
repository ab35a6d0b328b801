// The base advisor window's own flows in virtual time: the training
// count-down in the title and the end-session question of the host.

#include "app/session/tests/SessionTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/shell/TSMainViewController.h"
#include "app/views/TSBaseAdvisorWindowController.h"

#include <QWidget>

#include <chrono>

namespace {

using namespace session_testing;
using namespace std::chrono_literals;

class TestWindow : public tessera::TSBaseAdvisorWindowController {
public:
    QWidget* windowWidget() const override { return window.get(); }
    void updateCallChatTimerEventsWithEvent(const QString& answer) override { answers.append(answer); }

    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QStringList answers;
};

class BaseWindowTest : public SessionTest {
public:
    void SetUp() override {
        SessionTest::SetUp();
        // Again: the set-up above gave the coordinator the test's delegate.
        composeApplication();
        signIn();
        tessera::TSBaseAdvisorWindowController::setTimerQueueForTesting(timers);
        tessera::TSMainViewController::sharedController()->setHostApp(QStringLiteral("Quillet"));
        base.window->show();
    }
    void TearDown() override {
        tessera::TSBaseAdvisorWindowController::setTimerQueueForTesting(nullptr);
        SessionTest::TearDown();
    }
    void useRequest(const QVariantMap& info) { base.setRequestSession(tessera::TSScreenSharingRequest::requestWithInfo(info)); }
    QString infoText() const {
        const auto shown = alerts->shown();
        return shown.empty() ? QString() : shown.back().alert.informativeText;
    }

    std::shared_ptr<platform::ManualQueue> timers = platform::ManualQueue::create(QStringLiteral("timers"));
    TestWindow base;
};

TEST_F(BaseWindowTest, TheTrainingCountDownRunsOnceAndClosesTheWindowAtItsEnd) {
    useRequest({});
    base.startTrainingScreenSharingTimer();
    EXPECT_FALSE(base.isTrainingTimerRunning()) << "not a training request";

    loadConfiguration({{QStringLiteral("TRAINING_SESSION_EXPIRY_TIME"), QStringLiteral("90")}});
    useRequest({{QStringLiteral("isTrainingSession"), true}});
    base.startTrainingScreenSharingTimer();
    base.startTrainingScreenSharingTimer();
    timers->advance(1s);
    EXPECT_EQ(base.window->windowTitle(), tessera::localizedText(QStringLiteral("LOC_TrainingTitle")) + QStringLiteral(" - 1:29:59"));
    EXPECT_EQ(timers->pendingCount(), 1u) << "one count-down";
    timers->advance(std::chrono::seconds(90 * 60 - 1));
    EXPECT_TRUE(base.window->isVisible());
    timers->advance(1s);
    EXPECT_FALSE(base.window->isVisible());
    EXPECT_FALSE(base.isTrainingTimerRunning());
}

TEST_F(BaseWindowTest, TheCountDownStartsAtFiveMinutesAndTakesAConfiguredTimeThatComesLate) {
    useRequest({{QStringLiteral("isTrainingSession"), true}});
    const QString title = tessera::localizedText(QStringLiteral("LOC_TrainingTitle"));
    base.startTrainingScreenSharingTimer();
    timers->advance(1s);
    EXPECT_EQ(base.window->windowTitle(), title + QStringLiteral(" - 04:59")) << "no configuration yet";

    loadConfiguration({{QStringLiteral("TRAINING_SESSION_EXPIRY_TIME"), QStringLiteral("2")}});
    timers->advance(1s);
    EXPECT_EQ(base.window->windowTitle(), title + QStringLiteral(" - 01:59"));
    timers->advance(119s);
    EXPECT_TRUE(base.window->isVisible());
    timers->advance(1s);
    EXPECT_FALSE(base.window->isVisible());
}

// Asks, lets the configured time run out, and checks the question closed
// itself a second before it.
void closesItselfOneSecondBeforeItsTime(BaseWindowTest& test, qint64 duration) {
    test.loadConfiguration({{QStringLiteral("CALL_CHAT_TIMER_ALERT_DURATION"), QString::number(duration)}});
    test.alerts->holdSheets(true);
    test.useRequest({});
    test.base.terminateSessionFromQuilletWithHandler();
    ASSERT_EQ(test.alerts->heldSheetCount(), 1u);
    test.timers->advance(std::chrono::seconds(duration - 2));
    EXPECT_TRUE(test.base.window->isVisible());
    EXPECT_TRUE(test.infoText().contains(QStringLiteral(" 2 "))) << test.infoText().toStdString();
    test.timers->advance(1s);
    EXPECT_FALSE(test.base.window->isVisible());
    EXPECT_EQ(test.base.answers, QStringList{QStringLiteral("Auto Closed")});
    EXPECT_TRUE(platform::boolValue(test.base.requestSession()->userInfo().value(QStringLiteral("isClickedOnEndSessionForTimerAlert"))));
}

TEST_F(BaseWindowTest, AQuestionOfAMinuteClosesItselfAfter59Seconds) {
    closesItselfOneSecondBeforeItsTime(*this, 60);
}

TEST_F(BaseWindowTest, AQuestionOfTwoMinutesClosesItselfAfter119Seconds) {
    closesItselfOneSecondBeforeItsTime(*this, 120);
}

// A question shorter than two ticks still ends: no tick may step over the end.
TEST_F(BaseWindowTest, AQuestionOfOneSecondClosesItselfAtItsFirstTick) {
    loadConfiguration({{QStringLiteral("CALL_CHAT_TIMER_ALERT_DURATION"), QStringLiteral("1")}});
    alerts->holdSheets(true);
    useRequest({});
    base.terminateSessionFromQuilletWithHandler();
    timers->advance(1s);
    EXPECT_FALSE(base.window->isVisible());
    EXPECT_EQ(base.answers, QStringList{QStringLiteral("Auto Closed")});
}

// The session's device goes while the host's question is up: the window
// closes at once as at the question's end (the host hears at once), and with
// no question up nothing happens.
TEST_F(BaseWindowTest, AQuestionOverASessionWhoseDeviceHasGoneClosesAtOnce) {
    alerts->holdSheets(true);
    useRequest({});
    base.hostsQuestionOutlivedItsSession();
    EXPECT_TRUE(base.window->isVisible()) << "no question, nothing to close";
    base.terminateSessionFromQuilletWithHandler();
    ASSERT_EQ(alerts->heldSheetCount(), 1u);
    base.hostsQuestionOutlivedItsSession();
    EXPECT_FALSE(base.window->isVisible());
    EXPECT_EQ(base.answers, QStringList{QStringLiteral("Auto Closed")});
    timers->advance(120s);
    EXPECT_EQ(base.answers, QStringList{QStringLiteral("Auto Closed")}) << "the question's count-down ended with it";
}

TEST_F(BaseWindowTest, ContinueAsksAgainOnlyInHostMode) {
    loadConfiguration({});
    useRequest({});
    tessera::TSMainViewController::sharedController()->setIsStandalone(false);
    alerts->answerNextWith(platform::AlertFirstButtonReturn);
    base.terminateSessionFromQuilletWithHandler();
    EXPECT_EQ(base.answers, QStringList{QStringLiteral("Continue")});
    EXPECT_TRUE(platform::boolValue(base.requestSession()->userInfo().value(QStringLiteral("isClickedOnContinueSessionForTimerAlert"))));
    EXPECT_TRUE(base.isQuilletDisconnectShown());
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    timers->advance(5min);
    ASSERT_EQ(alerts->shown().size(), 2u) << "asked again after the frequency";
    QString afterContinue = tessera::localizedText(QStringLiteral("LOC_TSSCloseAllSessionsForQuilletAfterContinue"));
    afterContinue.replace(afterContinue.indexOf(QStringLiteral("%@")), 2, QStringLiteral("5"));
    afterContinue.replace(afterContinue.indexOf(QStringLiteral("%@")), 2, QStringLiteral("60"));
    EXPECT_EQ(alerts->shown().back().alert.informativeText, afterContinue) << "the after-continue text";
    EXPECT_EQ(base.answers, (QStringList{QStringLiteral("Continue"), QStringLiteral("End Session")}));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !base.window->isVisible(); }));

    // Standalone: no second question.
    base.window->show();
    tessera::TSMainViewController::sharedController()->setIsStandalone(true);
    alerts->clear();
    alerts->answerNextWith(platform::AlertFirstButtonReturn);
    base.terminateSessionFromQuilletWithHandler();
    timers->advance(10min);
    EXPECT_EQ(alerts->shown().size(), 1u);
}

// The host asks again: while the question is up, no second one covers it;
// after a Continue, at once, in place of the one due later (never two due).
TEST_F(BaseWindowTest, AHostThatAsksAgainGetsOneQuestionAtATime) {
    loadConfiguration({});
    useRequest({});
    tessera::TSMainViewController::sharedController()->setIsStandalone(false);
    alerts->holdSheets(true);
    base.terminateSessionFromQuilletWithHandler();
    base.terminateSessionFromQuilletWithHandler();
    EXPECT_EQ(alerts->heldSheetCount(), 1u) << "a question over the question";
    alerts->answerHeldSheets(platform::AlertFirstButtonReturn);
    EXPECT_EQ(base.answers, QStringList{QStringLiteral("Continue")});

    timers->advance(1min);
    base.terminateSessionFromQuilletWithHandler();
    ASSERT_EQ(alerts->heldSheetCount(), 1u) << "asked again at once";
    alerts->answerHeldSheets(platform::AlertFirstButtonReturn);
    // The re-ask is five minutes after this Continue; the one due after the first is gone.
    timers->advance(4min + 59s);
    EXPECT_EQ(alerts->heldSheetCount(), 0u) << "the earlier Continue's re-ask still came";
    timers->advance(1s);
    EXPECT_EQ(alerts->heldSheetCount(), 1u);
    EXPECT_EQ(alerts->shown().size(), 3u);
}

TEST_F(BaseWindowTest, ATransferStopClosesWithoutAsking) {
    useRequest({{QStringLiteral("isTransfer_ConsultInitiated"), true}, {QStringLiteral("isStopNotificationFromQuillet"), true}});
    base.terminateSessionFromQuilletWithHandler();
    EXPECT_TRUE(alerts->shown().empty());
    EXPECT_FALSE(base.window->isVisible());
}

} // namespace
