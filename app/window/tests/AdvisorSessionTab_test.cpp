// The session tab's own views: the device-invite progress panel, the error
// panel and its buttons, the customer's answer to a resume, and the stop.

#include "AdvisorWindowTestSupport.h"

#include "testing/RecordingLogger.h"

#include "app/foundation/LocalizedText.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/views/SessionViewControls.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/MaskingEngine.h"
#include "platform/ManualQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserNotificationCenter.h"

#include <QLabel>
#include <QLayout>

namespace {

using namespace window_testing;
using testing_support::waitUntil;
using tessera::SessionInfoKey;
using tessera::TSSAdvisorViewController;

// Each test starts from a window with one open tab: sessions holds the session behind it and tab
// the controller that shows it. The tests write to the session's user info, then post a
// notification or call the tab, and read the tab's views.
class AdvisorSessionTabTest : public AdvisorWindowTest {
protected:
    void SetUp() override {
        AdvisorWindowTest::SetUp();
        sessions = openTabs(1);
        // A failed ASSERT here ends SetUp, and GoogleTest then skips the test body. That is why
        // the tests use sessions.front() and tab without checking them again.
        ASSERT_EQ(sessions.size(), 1u);
        tab = window->getActiveContentViewController();
        ASSERT_TRUE(tab);
    }
    // Errors differ only in domain and code; the description is "It failed" for each of them, so a
    // test can tell which part of a panel's text came from the error and which from the session.
    static platform::Error error(const char* domain, qint64 code) {
        return platform::Error(QString::fromLatin1(domain), code,
                               QVariantMap{{platform::Error::LocalizedDescriptionKey, QStringLiteral("It failed")}});
    }
    // What the web service was sent under 1003 for one event id. The tests look at the size only,
    // so two entries mean that the same event was reported twice.
    QStringList events(qint64 id) const { return webService->eventTexts(1003, id); }

    std::vector<std::shared_ptr<QuietSession>> sessions;
    std::shared_ptr<TSSAdvisorViewController> tab;
};

TEST_F(AdvisorSessionTabTest, TheProgressPanelSummarisesTheDevicesUntilTheCustomerJoins) {
    const auto session = sessions.front();
    // Five devices, of which one is counted and two are off the Wi-Fi, leave 5 - 1 - 2 = 2
    // unreachable ones. Both lines of the summary therefore carry the number 2 and are told apart
    // by their localized text.
    session->setUserInfoValue(QStringLiteral("deviceCount"), platform::number(qint64(5)));
    session->setUserInfoValue(QStringLiteral("count"), platform::number(qint64(1)));
    session->setUserInfoValue(SessionInfoKey::deviceState, QVariantMap{{"Ignore_NoWiFi", 2}});
    tab->updateDeviceCountUI();
    EXPECT_EQ(tab->stepMarker(TSSAdvisorViewController::DevicesFound)->progressState, QStringLiteral("Success"));
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("DeviceInformation"));
    // The text is read straight after the post, with no turn of the main queue between them, so
    // the panel has to be rebuilt within the post itself. The copy is also the reference for the
    // unchanged text further down.
    const QString summary = tab->deviceSessionInfoMessage()->text();
    EXPECT_TRUE(summary.contains(tessera::localizedFormat(QStringLiteral("LOC_UnreachableDevice"), qint64(2))));
    EXPECT_TRUE(summary.contains(tessera::localizedFormat(QStringLiteral("LOC_NotConnectedToWiFi"), qint64(2))));

    // Bad input leaves the panel as it is.
    session->setUserInfoValue(QStringLiteral("count"), QStringLiteral("three"));
    tab->generateDeviceInformation();
    // The count is made valid again before the next value is spoiled, so that the second call can
    // only be stopped by the device state and not by the count left over from the first.
    session->setUserInfoValue(QStringLiteral("count"), platform::number(qint64(1)));
    session->setUserInfoValue(SessionInfoKey::deviceState, QStringLiteral("not a dictionary"));
    tab->generateDeviceInformation();
    EXPECT_EQ(tab->deviceSessionInfoMessage()->text(), summary);

    // Joined: the panel goes, and nothing changes it any more.
    tab->upgradeStatusToAdvisorViewController({{"CustomerSessionStatus", "Success"}});
    // The status alone joins the customer: no start handler has run in this test, only the
    // dictionary was handed to the tab.
    EXPECT_TRUE(tab->isSessionConnected());
    EXPECT_FALSE(tab->pergolaStateFlow()->isVisibleTo(tab->view()));
    // The customer's screen takes the panel's room in the same turn (the tab
    // here is not shown, so no later turn would lay it out): a frame painted
    // before the next turn stands where it will stay.
    EXPECT_LE(tab->screenSharingView()->geometry().top(), tab->view()->layout()->spacing());
    // QRect's bottom() is top + height - 1, so the last row of pixels in a view of height h is h -
    // 1. Equality here means that the sharing view reaches the lower edge with nothing left below
    // it.
    EXPECT_EQ(tab->screenSharingView()->geometry().bottom(), tab->view()->height() - 1);
    EXPECT_EQ(tab->stepMarker(TSSAdvisorViewController::CustomerSessionStatus)->progressState, QStringLiteral("Success"));
    // Four ignored invitations would alter the summary if it were built again. Both ways to
    // refresh it, the notification and the direct call, are tried after the join and must leave
    // the old text.
    session->setUserInfoValue(SessionInfoKey::deviceState, QVariantMap{{"InviteIgnored", 4}});
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("DeviceInformation"));
    tab->updateDeviceReceivedInvitationUI();
    EXPECT_EQ(tab->deviceSessionInfoMessage()->text(), summary);
}

// A count written as decimal text (as the request flow writes it) counts;
// a device that accepted the invitation was found and received it, and a
// customer who then ends has failed to join, not to accept.
TEST_F(AdvisorSessionTabTest, AnAcceptedInvitationIsShownAsPassedWhateverTheCountsSaid) {
    const auto session = sessions.front();
    session->setUserInfoValue(QStringLiteral("deviceCount"), QStringLiteral("2"));
    tab->updateDeviceCountUI();
    // The title takes the number 2 out of the text "2", the same as it would for a numeric value.
    EXPECT_EQ(tab->stepTitle(TSSAdvisorViewController::DevicesFound)->text(), tessera::localizedFormat(QStringLiteral("LOC_DeviceFound"), qint64(2)));

    // A new attempt, whose devices nobody counted.
    tab->initializePergolaFlow();
    // An invalid QVariant takes away the count of the attempt before. Otherwise the 2 set above
    // could mark the devices as found, and the test would not show that the accepted invitation
    // does it.
    session->setUserInfoValue(QStringLiteral("deviceCount"), QVariant());
    session->setUserInfoValue(SessionInfoKey::invitationAccepted, true);
    // The same call has to fill in the steps that were passed and mark the one that failed: with
    // the invitation accepted, the failure belongs to the customer's session and the three steps
    // before it become "Success".
    tab->presentError(error("RemoteUserDisconnected", 7));
    for (const auto step : {TSSAdvisorViewController::DevicesFound, TSSAdvisorViewController::DeviceReceivedInvitation,
                            TSSAdvisorViewController::InviteTCAccepted})
        EXPECT_EQ(tab->stepMarker(step)->progressState, QStringLiteral("Success")) << step;
    EXPECT_EQ(tab->stepMarker(TSSAdvisorViewController::CustomerSessionStatus)->progressState, QStringLiteral("Failure"));
    const QString summary = tab->deviceSessionInfoMessage()->text();
    // Nobody counted a device, yet the summary speaks of one: the device that accepted must exist,
    // so it stands in for the unknown count.
    EXPECT_TRUE(summary.contains(tessera::localizedFormat(QStringLiteral("LOC_macOSDeviceFound"), qint64(1)))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(tessera::localizedText(QStringLiteral("LOC_InviteAccepted")))) << summary.toStdString();
    // Each of these texts would contradict the accepted invitation. A missing count must not be
    // read as zero devices, nor as devices that all failed.
    for (const char* untrue : {"LOC_NomacOSDeviceFound", "LOC_AllDeviceValidationFailed"})
        EXPECT_FALSE(summary.contains(tessera::localizedText(QString::fromLatin1(untrue)))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(tessera::localizedFormat(QStringLiteral("LOC_UnreachableDevice"), qint64(1)))) << summary.toStdString();
}

// The customer gone, the window's masking checks of the session stop.
TEST_F(AdvisorSessionTabTest, TheCustomerLeavingStopsTheMaskingChecks) {
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("PW")}});  // a unit that masks
    window->startOverlayTimer();
    // Without a running timer the last expectation would hold even if the error stopped nothing,
    // so the test gives up here when the timer did not start.
    ASSERT_TRUE(window->masking().isOverlayTimerRunning());
    tab->presentError(error("RemoteUserDisconnected", 2));
    EXPECT_FALSE(window->masking().isOverlayTimerRunning());
}

TEST_F(AdvisorSessionTabTest, TheErrorPanelsButtonsFollowTheError) {
    // The reason is set before the error is presented, because the message is put together while
    // the panel is filled.
    sessions.front()->setUserInfoValue(SessionInfoKey::sessionEndedReason, QStringLiteral("12"));
    tab->presentError(error("UserDeclined", 2));
    EXPECT_TRUE(tab->errorOptionsView()->isVisibleTo(tab->view()));
    // The message joins the error's own description with the session's reason: "It failed" and 12
    // give "It failed (Code 12)". The error's code, 2, does not appear while the session has a
    // reason.
    EXPECT_EQ(tab->errorMessageLabel()->text(), QStringLiteral("It failed (Code 12)"));
    EXPECT_EQ(tab->errorRetryButton()->text(), tessera::localizedText(QStringLiteral("LOC_TSTryAgain")));
    // The default push button of a Qt dialog is the one that the Return key presses, so trying
    // again is the keyboard's choice for a declined invitation.
    EXPECT_TRUE(tab->errorRetryButton()->isDefault()) << "Return";
    // The domain decides which step fails: a declined invitation fails at its acceptance, while a
    // customer who disconnects after accepting fails at the session step.
    EXPECT_EQ(tab->stepMarker(TSSAdvisorViewController::InviteTCAccepted)->progressState, QStringLiteral("Failure"));

    // The customer left: the buttons swap, the session's masking analysis
    // stops, and the "end" one removes the tab.
    tab->presentError(error("RemoteUserDisconnected", 2));
    EXPECT_EQ(tab->errorEndSessionButton()->text(), tessera::localizedText(QStringLiteral("LOC_TSReConnect")));
    // The widgets keep their places and exchange their roles. After a disconnect
    // errorEndSessionButton offers to reconnect, and errorRetryButton carries the tag that ends
    // the session, so the click below on the "retry" button is the one that removes the tab.
    EXPECT_EQ(tab->errorRetryButton()->property("tag").toInt(), TSSAdvisorViewController::EndSessionTag);
    std::vector<bool> removed;
    // The observer keeps only the second value, the new one. It is added before the click, so that
    // both changes of the flag are caught and not just its final state.
    const auto token = tab->sessionRemoved().addObserver([&removed](bool, bool now) { removed.push_back(now); });
    tab->errorRetryButton()->click();
    // The window takes the request and sets the flag back.
    EXPECT_TRUE(waitUntil([&] { return removed == std::vector<bool>{true, false}; }));
    // The observer writes into a local vector by reference, so it is taken off before that vector
    // goes out of scope.
    tab->sessionRemoved().removeObserver(token);
    EXPECT_FALSE(tab->errorOptionsView()->isVisibleTo(tab->view()));
}

TEST_F(AdvisorSessionTabTest, TheCustomersAnswerToAResume) {
    const auto session = sessions.front();
    session->setUserInfoValue(SessionInfoKey::iOSSession, QStringLiteral("NO"));
    // The session has to count as paused before an answer arrives: the answers below are those to
    // a resume, and the unknown one at the end shows the panel for a paused session.
    session->setUserInfoValue(SessionInfoKey::sessionPaused, platform::number(qint64(1)));
    // The answer 0 is a refusal. It brings up the panel with the declined text and reports event
    // 2073 once.
    session->setUserInfoValue(SessionInfoKey::resumeResultKey, platform::number(qint64(0)));
    ASSERT_TRUE(waitUntil([&] { return tab->errorOptionsView()->isVisibleTo(tab->view()); }));
    // Only the first ten characters are compared, so anything that the panel adds after the
    // localized text, such as a code, does not matter here.
    EXPECT_EQ(tab->errorMessageLabel()->text().left(10),
              tessera::localizedText(QStringLiteral("LOC_CustomerDeclinedForResumeScreenSharing")).left(10));
    EXPECT_TRUE(waitUntil([&] { return events(2073).size() == 1; }));

    // Selecting the tab again leaves one observation: one answer, one event.
    tab->setSession(session);
    session->setUserInfoValue(SessionInfoKey::resumeResultKey, platform::number(qint64(2)));
    EXPECT_TRUE(waitUntil([&] { return events(2074).size() == 1; }));
    // The wait above ends with the first event. Draining the queue lets a second one that is still
    // pending arrive, so that the count after it really proves there was only one.
    drainMainQueue();
    EXPECT_EQ(events(2074).size(), 1u);

    // Resumed: the screen again.
    session->setUserInfoValue(SessionInfoKey::resumeResultKey, platform::number(qint64(1)));
    ASSERT_TRUE(waitUntil([&] { return !tab->errorOptionsView()->isVisibleTo(tab->view()); }));

    // An unknown answer for a paused session: the panel without an error.
    session->setUserInfoValue(SessionInfoKey::resumeResultKey, platform::number(qint64(4)));
    ASSERT_TRUE(waitUntil([&] { return tab->errorOptionsView()->isVisibleTo(tab->view()); }));
    // The panel is visible with no error attached to its button, unlike one filled by
    // presentError, so code that reads the button's error has to cope with an empty one.
    EXPECT_FALSE(tab->errorRetryButton()->error);
}

TEST_F(AdvisorSessionTabTest, StoppingTwiceKeepsTheFirstEndTime) {
    tab->stopSession();
    const auto first = tab->sessionEndTime();
    // Two empty times would compare equal as well, so the test first makes sure that the first
    // stop set one.
    ASSERT_TRUE(first);
    tab->stopSession();
    EXPECT_EQ(tab->sessionEndTime(), first);
}

TEST_F(AdvisorSessionTabTest, DeviceInformationRebuildsEachTabFromItsOwnSession) {
    const auto second = std::dynamic_pointer_cast<QuietSession>(request->addSessionWithInfo(sessionInfo(1)));
    ASSERT_TRUE(second);
    window->createSession(second);
    ASSERT_TRUE(waitUntil([&] { return window->sessionCollection().size() == 2; }));
    const auto secondTab = window->getActiveContentViewController();
    // The new session's tab has become the active one, while tab still points to the first. From
    // here on the notification has to reach a tab in front and one behind it.
    ASSERT_NE(secondTab, tab);
    // The numbers differ on purpose: 4 devices with 1 counted leave 3 unreachable for the first
    // session, 2 with 1 counted leave 1 for the second. A panel built from the other tab's session
    // would show the wrong number.
    for (const auto& [session, unreachable] : {std::pair{sessions.front(), 3}, std::pair{second, 1}}) {
        session->setUserInfoValue(QStringLiteral("deviceCount"), platform::number(qint64(unreachable + 1)));
        session->setUserInfoValue(QStringLiteral("count"), platform::number(qint64(1)));
    }
    // One post serves both tabs. The notification names no session, so each tab must take the
    // figures from the session it holds itself.
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("DeviceInformation"));
    EXPECT_TRUE(tab->deviceSessionInfoMessage()->text().contains(tessera::localizedFormat(QStringLiteral("LOC_UnreachableDevice"), qint64(3))));
    EXPECT_TRUE(secondTab->deviceSessionInfoMessage()->text().contains(
        tessera::localizedFormat(QStringLiteral("LOC_UnreachableDevice"), qint64(1))));
}

TEST_F(AdvisorSessionTabTest, AFailedStartShowsTheErrorAndCompletesOnce) {
    const auto session = sessions.front();
    int completions = 0;
    platform::OptionalError reported;
    tab->startSessionWithModelObject(session, [&](const platform::OptionalError& error) {
        ++completions;
        reported = error;
    });
    // The session keeps the handler it was given and does not answer by itself, so the test
    // decides when the start fails and with which error.
    ASSERT_TRUE(session->startHandler);
    session->startHandler(QVariant(), error("UserDeclined", 2));
    // The completion has already run when the handler returns; nothing is waited for. The panel is
    // different: it is waited for below.
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->domain(), QStringLiteral("UserDeclined"));
    EXPECT_TRUE(tab->screensharingResponseReceived().get());
    EXPECT_TRUE(tab->sessionEndTime());
    ASSERT_TRUE(waitUntil([&] { return tab->errorOptionsView()->isVisibleTo(tab->view()); }));
    // Work that the failure left on the main queue gets its chance to run before the completions
    // are counted a second time.
    drainMainQueue();
    EXPECT_EQ(completions, 1);
}

TEST_F(AdvisorSessionTabTest, TheEndNoticeGoesOnlyForASessionWhoseCreationWasReported) {
    const auto notifications = std::make_shared<platform::RecordingUserNotificationCenter>();
    // The notification centre in use is replaced for the whole process, so the former one is kept
    // and put back at the end of the test.
    const auto previous = platform::UserNotificationCenter::setCurrent(notifications);
    const QString endTitle = tessera::localizedText(QStringLiteral("LOC_TSSTesseraScreenSharingEndTitle"));
    // Requests are counted by title, so notices of another kind sent during the stop do not change
    // the result.
    const auto endNotices = [&] {
        int count = 0;
        for (const auto& request : notifications->addedRequests())
            count += request.content.title == endTitle;
        return count;
    };
    struct Row {
        QVariant sent;
        int notices;
    };
    // Only the number 1 counts as a reported creation. A missing value, the number 0 and the text
    // "1" all stay silent, so text is not converted here, unlike the device count, where "2" is
    // accepted.
    for (const Row& row : {Row{QVariant(), 0}, Row{platform::number(qint64(0)), 0}, Row{QStringLiteral("1"), 0},
                           Row{platform::number(qint64(1)), 1}}) {
        SCOPED_TRACE(row.sent.toString().toStdString());
        const auto session = std::dynamic_pointer_cast<QuietSession>(request->addSessionWithInfo(sessionInfo(5)));
        ASSERT_TRUE(session);
        session->setUserInfoValue(SessionInfoKey::sessionCreationStatusSent, row.sent);
        // This controller belongs to no window: setting the session and stopping it is enough for
        // the notice. Each row gets a fresh one, because a stop leaves its end time behind.
        TSSAdvisorViewController stopped;
        stopped.setSession(session);
        // The recorded requests pile up over the rows, so each row is judged by the difference it
        // makes and not by the total.
        const int before = endNotices();
        stopped.stopSession();
        EXPECT_EQ(endNotices() - before, row.notices);
    }
    platform::UserNotificationCenter::setCurrent(previous);
}

} // namespace

namespace {

// Records what the tab asks of its recorder; starts answer as scripted.
class FakeRecorder : public TSSAdvisorViewController::SessionRecorder {
public:
    // Each start uses up the first entry of the script, and an empty script answers with success.
    // With a script of two errors the third start would therefore succeed. The completion runs
    // before the method returns, so the caller must be ready for an answer within its own call.
    void startRecordingWith(qint64, const QString& token, Completion completion) override {
        calls.append(QStringLiteral("start:") + token);
        const platform::OptionalError answer = script.empty() ? std::nullopt : script.front();
        if (!script.empty())
            script.erase(script.begin());
        if (completion)
            completion(answer);
    }
    bool pauseRecording() override {
        calls.append(QStringLiteral("pause"));
        return true;
    }
    bool resumeRecording() override {
        calls.append(QStringLiteral("resume"));
        return true;
    }
    void stopRecordingWithCompletionHandler(Completion completion) override {
        calls.append(QStringLiteral("stop"));
        if (completion)
            completion(std::nullopt);
    }
    QStringList calls;
    std::vector<platform::OptionalError> script;
};

// All tabs opened here record into one FakeRecorder, and the token service grants "T-1" unless a
// test changes its reply. The list of calls therefore shows the order of starts, pauses and stops
// across all tabs.
class AdvisorSessionRecordingTest : public AdvisorWindowTest {
protected:
    void SetUp() override {
        AdvisorWindowTest::SetUp();
        // The factory has to be in place before a tab is opened, so it is set in SetUp and the
        // tests open their tabs afterwards. It notes the session id at each creation, which lets a
        // test count how many recorders were asked for.
        TSSAdvisorViewController::setRecorderFactoryForTesting(
            [this](const QString& sessionId, qint64, std::shared_ptr<TSSAdvisorViewController::RecorderCallbacks>) {
                sessionIds.append(sessionId);
                return recorder;
            });
        webService->setReplyForApi(999, {{"responseCode", platform::number(qint64(0))}, {"returnParams", QVariantMap{{"qsrToken", "T-1"}}}});
    }
    void TearDown() override {
        // The factory captures this fixture and is kept in a static place, so it is removed before
        // the fixture goes away. A later tab would otherwise call into a destroyed object.
        TSSAdvisorViewController::setRecorderFactoryForTesting(nullptr);
        AdvisorWindowTest::TearDown();
    }

    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
    QStringList sessionIds;
};

TEST_F(AdvisorSessionRecordingTest, TheRecordingStartsOnceTokenAndSessionAreThereAndFollowsTheTab) {
    openTabs(2);
    const auto first = window->getActiveContentViewController();
    ASSERT_TRUE(first);
    // The token's answer is given time to arrive, so that the empty list below is down to the
    // session not being established and not to a token still on its way.
    drainMainQueue();
    EXPECT_TRUE(recorder->calls.isEmpty()) << "a token without an established session records nothing";
    EXPECT_TRUE(first->provideMetadata().isEmpty());

    window->startScreenSharingInActiveContentView();
    ASSERT_TRUE(waitUntil([&] { return first->isNarwhalRecordingStarted(); }));
    EXPECT_EQ(recorder->calls, QStringList{QStringLiteral("start:T-1")});
    // Two tabs are open but only the active one was established, and only that one asked the
    // factory for a recorder.
    EXPECT_EQ(sessionIds.size(), 1);
    EXPECT_TRUE(first->provideMetadata().contains("SessionStartTime"));

    // Hidden, it pauses; shown again, it resumes. A tab that does not record sends neither.
    window->selectTabWithIndex(1 - window->selectedSession());
    window->selectTabWithIndex(1 - window->selectedSession());
    EXPECT_EQ(recorder->calls, (QStringList{"start:T-1", "pause", "resume"}));

    first->stopSession();
    ASSERT_TRUE(waitUntil([&] { return !first->isNarwhalRecordingStarted(); }));
    EXPECT_EQ(recorder->calls.last(), QStringLiteral("stop"));
    EXPECT_TRUE(first->provideMetadata().contains("SessionEndTime"));
}

TEST_F(AdvisorSessionRecordingTest, ARejectedTokenIsRenewedOnce) {
    // Both starts are refused, with different codes. Only the first refusal leads to a new token;
    // the second, which answers the renewed token, ends the attempts.
    recorder->script = {platform::Error(QStringLiteral("com.corvana.qsr"), 1001), platform::Error(QStringLiteral("com.corvana.qsr"), 1002)};
    openTabs(1);
    const auto tab = window->getActiveContentViewController();
    window->startScreenSharingInActiveContentView();
    ASSERT_TRUE(waitUntil([&] { return recorder->calls.size() == 2; }));
    // A third start would show up during this drain. It would find the script empty and succeed,
    // so it would also turn the last expectation of the test around.
    drainMainQueue();
    EXPECT_EQ(recorder->calls, (QStringList{"start:T-1", "start:T-1"})) << "one renewal, then only a log line";
    // One request is the tab's own when it opens and one is the renewal.
    EXPECT_EQ(webService->requestCount(999), 2);
    EXPECT_FALSE(tab->isNarwhalRecordingStarted());
}

TEST_F(AdvisorSessionRecordingTest, ATokenArrivingAfterTheEstablishedSessionStartsTheRecording) {
    // Any code but 0 refuses the token, so the session is established here without one and the
    // recording has to wait.
    webService->setReplyForApi(999, {{"responseCode", platform::number(qint64(7))}});
    openTabs(1);
    const auto tab = window->getActiveContentViewController();
    window->startScreenSharingInActiveContentView();
    drainMainQueue();
    EXPECT_TRUE(recorder->calls.isEmpty()) << "a refused token records nothing";

    webService->setReplyForApi(999, {{"responseCode", platform::number(qint64(0))}, {"returnParams", QVariantMap{{"qsrToken", "T-2"}}}});
    // The order is the reverse of the usual one: the session is established already, so the
    // arriving token is what starts the recording. The different token, "T-2", shows that the new
    // answer was used.
    tab->getNarwhalToken();
    ASSERT_TRUE(waitUntil([&] { return tab->isNarwhalRecordingStarted(); }));
    EXPECT_EQ(recorder->calls, QStringList{QStringLiteral("start:T-2")});
}

TEST_F(AdvisorSessionRecordingTest, AFailedTokenFetchIsLoggedAsWhatTheServiceAnswered) {
    using platform::number;
    const auto lines = std::make_shared<testing_support::RecordingLogger>();
    tav::LogRegistry::shared().addLogger(lines);
    // The reply is accepted but carries no token, so opening the tab leaves it without one. A
    // token fetched here would spoil the last check, that nothing is recorded.
    webService->setReplyForApi(999, {{"responseCode", number(qint64(0))}, {"returnParams", QVariantMap{}}});
    openTabs(1);
    const auto tab = window->getActiveContentViewController();
    // Two of the cases carry this good token together with a bad or absent response code. They
    // show that the code is checked first: a token is not accepted unless the code is the number
    // 0.
    const QVariantMap token{{"qsrToken", "T-3"}};
    struct Case {
        QVariantMap reply;
        QString line;
    };
    // The cases follow the order of the checks: first the response code, then the parameters,
    // which must be a dictionary, then the token in them. An absent code is written as "none" and
    // an absent message as nothing, so the line still ends with "responseMessage=".
    const std::vector<Case> cases{
        {{{"responseCode", number(qint64(1))},
          {"responseMessage", "Recording is not enabled for this advisor"},
          {"returnParams", QVariantMap{}}},
         "Narwhal Token Failed with responseCode=1, responseMessage=Recording is not enabled for this advisor"},
        {{{"responseCode", "zero"}, {"returnParams", token}}, "Narwhal Token Failed with responseCode=zero, responseMessage="},
        {{{"returnParams", token}}, "Narwhal Token Failed with responseCode=none, responseMessage="},
        {{{"responseCode", number(qint64(0))}}, "Narwhal Token Failed as response param is nil"},
        {{{"responseCode", number(qint64(0))}, {"returnParams", "T-3"}}, "Narwhal Token Failed as response param is nil"},
        {{{"responseCode", number(qint64(0))}, {"returnParams", QVariantMap{}}}, "Narwhal Token Failed as QSRToken is nil"},
    };
    // Opening the tab has logged a failure of its own for the reply without a token. It is thrown
    // away here, or the first case would find two lines.
    lines->take();
    for (const Case& c : cases) {
        webService->setReplyForApi(999, c.reply);
        tab->getNarwhalToken();
        const QStringList failures = lines->takeTexts().filter(QStringLiteral("Narwhal Token Failed"));
        // Exactly one line per fetch: each failure is logged by the first check that stops it, and
        // the later checks add nothing.
        ASSERT_EQ(failures.size(), 1) << c.line.toStdString();
        // Only the end of the line is compared, which leaves room for whatever the logger puts
        // before it.
        EXPECT_TRUE(failures[0].endsWith(c.line)) << failures[0].toStdString();
    }
    window->startScreenSharingInActiveContentView();
    drainMainQueue();
    EXPECT_TRUE(recorder->calls.isEmpty()) << "no token, no recording";
}

TEST_F(AdvisorSessionRecordingTest, TheRecordersLinesGoToTheLogByLevelAndOthersAreDropped) {
    const auto lines = std::make_shared<testing_support::RecordingLogger>();
    tav::LogRegistry::shared().addLogger(lines);
    openTabs(1);
    const auto tab = window->getActiveContentViewController();
    tav::TAVLogger::setLogLevel(6);
    lines->take();
    tab->logMessageWithLogLevel(0, QStringLiteral("recorder error line"));
    tab->logMessageWithLogLevel(1, QStringLiteral("recorder information line"));
    tab->logMessageWithLogLevel(2, QStringLiteral("recorder debug line"));
    // Levels 0, 1 and 2 have a counterpart in the log. Level 5 has none, and its line is dropped
    // rather than logged at some default level.
    tab->logMessageWithLogLevel(5, QStringLiteral("recorder line of level five"));
    // The lines are joined into one text, so each check finds its words wherever they stand and
    // whatever precedes them.
    const QString logged = lines->takeTexts().join(QLatin1Char('\n'));
    EXPECT_TRUE(logged.contains(QStringLiteral("recorder error line")));
    EXPECT_TRUE(logged.contains(QStringLiteral("recorder information line")));
    EXPECT_TRUE(logged.contains(QStringLiteral("recorder debug line")));
    EXPECT_FALSE(logged.contains(QStringLiteral("level five")));
}

} // namespace

namespace {

TEST_F(AdvisorSessionTabTest, AFinishedAutomaticRegistrationInvitesAgainFiveSecondsLaterWhileThePanelShows) {
    // The five seconds pass only when the test advances this queue, so the exact moment can be
    // tested without waiting.
    const auto timers = platform::ManualQueue::create(QStringLiteral("tab timers"));
    tessera::TSBaseAdvisorWindowController::setTimerQueueForTesting(timers);
    const auto devicesFound = [&] { return tab->stepMarker(TSSAdvisorViewController::DevicesFound)->progressState; };
    // The marker is set by hand and serves as a flag: a new invitation refills the panel and
    // clears it. As long as it reads "Success", no invitation has gone out.
    tab->stepMarker(TSSAdvisorViewController::DevicesFound)->progressState = QStringLiteral("Success");
    tessera::TSUserSession::currentSession()->setAutoRegistrationState(1);
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("AutoRegistrationStatus"));
    // The main queue is drained before the time is advanced, so that a timer set in answer to the
    // notification is already there when the five seconds pass.
    drainMainQueue();
    timers->advance(std::chrono::seconds(5));
    EXPECT_EQ(devicesFound(), QStringLiteral("Success")) << "not registered yet";

    // The registration now reports its end with state 2, so the hidden panel is the only thing
    // left that can hold the invitation back.
    tab->hidePergolaFlow();
    tessera::TSUserSession::currentSession()->setAutoRegistrationState(2);
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("AutoRegistrationStatus"));
    drainMainQueue();
    timers->advance(std::chrono::seconds(5));
    EXPECT_EQ(devicesFound(), QStringLiteral("Success")) << "the panel is hidden";

    tab->showPergolaFlow();
    // The state is still 2 from before; showing the panel is the only change. The notification is
    // posted again because the five seconds are counted from it.
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("AutoRegistrationStatus"));
    drainMainQueue();
    timers->advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(devicesFound(), QStringLiteral("Success")) << "before its five seconds";
    // 4999 ms and 1 ms make up the five seconds. The two steps together pin the moment: not
    // earlier, and not later either.
    timers->advance(std::chrono::milliseconds(1));
    // The new invitation refills the panel: no device count known yet says
    // nothing of the devices, neither found nor missing.
    EXPECT_EQ(devicesFound(), QString());
    // The queue was set for all windows of the process, so the regular one is put back before the
    // next test.
    tessera::TSBaseAdvisorWindowController::setTimerQueueForTesting(nullptr);
}

} // namespace
