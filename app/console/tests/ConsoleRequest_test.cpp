// The console request controller against a record of its screens: the
// console check at set-up, the connect with the key request and the console
// request it creates, the key's retries, errors and lifetime, the hand-over
// by chat and e-mail, the five steps, the error view's recoveries, the end of
// the console session, and a consult or transfer. The web service is the
// operations' fake; the main queue runs in virtual time.

#include "app/console/tests/ConsoleRequestTestSupport.h"
#include "testing/RecordingLogger.h"

#include <QRegularExpression>

#include <thread>

namespace {

using namespace console_testing;
using namespace std::chrono_literals;

// The check runs while the view opens, before any connect. A failing console replaces the launch
// container with the error view and logs one user event; an accepted one leaves the connect button
// enabled.
TEST_F(ConsoleRequestTest, TheConsoleCheckAtSetUp) {
    struct Case {
        const char* name;
        QString installed;  // empty: not installed
        // Empty means the console is accepted; the row's event is then not looked at.
        std::optional<qint64> error;
        qint64 event;
    };
    // The configuration asks for "4.1". "14.1.0" contains that text but does not start with it and
    // must be refused, so a plain substring search would not do. "4.1.7" adds a third number to
    // 4.1 and passes.
    const Case cases[] = {
        {"not installed", QString(), tessera::console::NotInstalled, 3021},
        {"another version", QStringLiteral("14.1.0"), tessera::console::VersionMismatch, 3050},
        {"the version with a build number", QStringLiteral("4.1.7"), std::nullopt, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The framework has already run SetUp() once, so a row first undoes the previous state and
        // then builds its own. The framework's final TearDown() closes the last row.
        TearDown();
        SetUp();
        configure({}, test.installed);
        open();
        if (test.error) {
            // Stops the test here if there is no error, because the next line dereferences it.
            ASSERT_TRUE(controller->outpostError());
            EXPECT_EQ(controller->outpostError()->code(), *test.error);
            EXPECT_TRUE(view->sees("errorView"));
            EXPECT_FALSE(view->at("outpostContainerView").shown);
            EXPECT_TRUE(view->hasErrorMark());
            EXPECT_EQ(view->frame.height(), Controller::ErrorViewHeight);
            EXPECT_TRUE(panel.folderShown);
            EXPECT_EQ(userEvents(test.event).size(), 1);
        } else {
            EXPECT_FALSE(controller->outpostError());
            EXPECT_FALSE(view->sees("errorView"));
            // Compared with true rather than tested for presence, so a panel that was told false
            // fails as well as one that was told nothing.
            EXPECT_EQ(panel.connectEnabled, true);  // the host's case id: nothing to type
        }
        // The launch screen is filled whatever the console.
        EXPECT_TRUE(panel.calls.contains("updateCaseIdField:98765"));
        EXPECT_EQ(view->at("outpostCustomerUrl").text, "https://get.example");
    }
}

// Try again after "not installed", once the console is there: the launch
// screen, with the three debug lines of the standalone state.
TEST_F(ConsoleRequestTest, TryAgainFindsTheConsoleInstalledAndShowsTheLaunchScreen) {
    const auto lines = std::make_shared<testing_support::RecordingLogger>();
    tav::LogRegistry::shared().addLogger(lines);
    // Set so that the debug lines counted below reach the recorder.
    tav::TAVLogger::setLogLevel(6);
    configure({}, QString());
    open();
    ASSERT_TRUE(controller->outpostError());
    // Just the bundle and the launcher change here. The configuration is not answered again, so
    // the retry checks the new console against the values already held.
    installConsole();
    // Drops the lines logged while opening; the counts below are those of the retry alone.
    lines->take();
    controller->errorTryAgainAction(tessera::console::TryAgainTag);
    run();
    EXPECT_FALSE(view->sees("errorView"));
    const QStringList texts = lines->takeTexts();
    // Two lines of this form and one of the next make the three. Either digit matches, so the test
    // fixes the number and form of the lines, not the state they report.
    EXPECT_EQ(texts.filter(QRegularExpression(QStringLiteral(" isStandalone=[01]$"))).size(), 2) << texts.join(u'\n').toStdString();
    EXPECT_EQ(texts.filter(QRegularExpression(QStringLiteral(" hasStandalone_Access=[01]$"))).size(), 1);
}

// Standalone is set in two places, by the emptied host and by the coordinator's flag, both before
// open(). With "12" in the panel the connect button must be told to stay off.
TEST_F(ConsoleRequestTest, AStandaloneRequestsConnectWaitsForATypedCaseId) {
    window->host.clear();
    tessera::TSMainViewController::sharedController()->setIsStandalone(true);
    panel.caseId = QStringLiteral("12");
    configure();
    open();
    EXPECT_TRUE(panel.calls.contains("hideQuilletCaseId:1"));
    EXPECT_TRUE(panel.calls.contains("hideCustomerCaseId:0"));
    EXPECT_EQ(panel.connectEnabled, false);
}

// Other host values remain, so this is still a host request. open() passes an empty case id, and
// the panel gets "nocase" as the customer's case id while the line itself is hidden.
TEST_F(ConsoleRequestTest, AHostRequestWithoutCaseIdHidesTheCaseLine) {
    window->host.remove("CASEID");
    configure();
    open();
    EXPECT_TRUE(panel.calls.contains("updateCaseIdField:"));
    EXPECT_TRUE(panel.calls.contains("updateCustomerCaseId:nocase"));
    EXPECT_TRUE(panel.calls.contains("hideCaseIdField:1"));
}

// Follows one request through two keys. The first key creates the request and its session record;
// the second has to change both in place, since a second request would be shown as another window.
TEST_F(ConsoleRequestTest, TheFirstKeyCreatesTheRequestAndARefreshUpdatesIt) {
    configure();
    open();
    connectWithKey();

    // The key request carries the host's values and the case id.
    const QVariantMap sent = webService->requestsOf(2001).front().value("inputParams").toMap();
    // QUILLET stands for a request with a host; the standalone test below gets STANDALONE from the
    // same field.
    EXPECT_EQ(sent.value("appName"), "QUILLET");
    EXPECT_EQ(sent.value("interactionId"), "I-7");
    EXPECT_EQ(sent.value("agentId"), "A-1");
    EXPECT_EQ(sent.value("placeStationId"), "");
    // The panel's case id, not the host's 98765.
    EXPECT_EQ(sent.value("caseId"), "123456");
    EXPECT_EQ(sent.value("sessionType"), "PW");
    // There is no console session to name yet. The refresh further down does send its id.
    EXPECT_FALSE(sent.contains("externalKey"));
    EXPECT_EQ(launcher->launches().size(), 1);  // the console started directly

    // One request, shown by the windows, with the key in both dictionaries.
    ASSERT_TRUE(controller->requestSession());
    // Checked before front(), which must not be called on an empty list.
    ASSERT_EQ(windows->shownRequests.size(), 1);
    EXPECT_EQ(windows->shownRequests.front(), controller->requestSession());
    EXPECT_EQ(controller->requestSession()->userInfo().value("outpostSessionKey"), "K-111");
    EXPECT_EQ(controller->requestSession()->userInfo().value("QUILLETInteractionId"), "I-7");
    EXPECT_EQ(record("shareSessionKeyState"), "Success");
    EXPECT_EQ(controller->externalKey(), "EXT-1");
    EXPECT_TRUE(view->sees("outpostContainerView"));
    EXPECT_FALSE(view->sees("progressView"));
    EXPECT_EQ(view->at("sessionKeyField").text, "K-111");
    EXPECT_FALSE(view->at("sessionExpiryTime").text.isEmpty());
    EXPECT_EQ(view->frame.height(), Controller::KeyPanelHeight);
    EXPECT_TRUE(view->at("chatButton").on);
    EXPECT_TRUE(view->at("baseChatView").shown);
    EXPECT_FALSE(view->at("baseEmailView").shown);

    // A customer step, then a refresh: the same request, the new key, the
    // customer steps pending again, the console session's id sent along.
    controller->currentSession()->setUserInfoValue("customerDownloadedState", "Success");
    // The step was set to Success just before, so that the empty value checked after the refresh
    // proves a reset rather than a step that was not reported at all.
    run();
    controller->refreshSessionKey();
    run();
    // The refresh names the session it replaces, EXT-1. The reply then brings EXT-2, which becomes
    // the record's sessionId.
    EXPECT_EQ(lastRequest(2001).value("externalKey"), "EXT-1");
    webService->answerCode(0, {{"outpostSessionKey", "K-222"}, {"externalKey", "EXT-2"}}, 2001);
    run();
    // Still one: the refresh updated the request already shown.
    EXPECT_EQ(windows->shownRequests.size(), 1);
    EXPECT_EQ(controller->requestSession()->userInfo().value("outpostSessionKey"), "K-222");
    EXPECT_EQ(record("sessionId"), "EXT-2");
    EXPECT_EQ(record("customerDownloadedState"), "");
    EXPECT_EQ(view->at("sessionKeyField").text, "K-222");
}

// Without a host there is no interaction to name: the id becomes the fixed "DEAD", the agent id is
// left out altogether rather than sent empty, and the mode is voice, with the chat button
// disabled.
TEST_F(ConsoleRequestTest, AStandaloneRequestAsksForAVoiceKey) {
    window->host.clear();
    tessera::TSMainViewController::sharedController()->setIsStandalone(true);
    configure();
    open();
    connectWithKey();
    const QVariantMap sent = webService->requestsOf(2001).front().value("inputParams").toMap();
    EXPECT_EQ(sent.value("appName"), "STANDALONE");
    EXPECT_EQ(sent.value("interactionId"), "DEAD");
    EXPECT_EQ(sent.value("communicationMode"), "VOICE");
    EXPECT_FALSE(sent.contains("agentId"));
    EXPECT_TRUE(view->at("verbalButton").on);
    EXPECT_FALSE(view->at("chatButton").enabled);
    EXPECT_EQ(controller->requestSession()->userInfo().value("isStandAloneSesionFromQuillet"), true);
    EXPECT_EQ(userEvents(3103), QStringList{"Standalone outpost session created from Quillet"});
}

TEST_F(ConsoleRequestTest, RefusedAndFailedKeyRequests) {
    struct Case {
        const char* name;
        // Takes the fixture and reads webService when called. The table is built before the rows
        // run SetUp(), which replaces webService, so a pointer captured here would belong to an
        // earlier set-up.
        std::function<void(ConsoleRequestTest&)> answer;
        qint64 shown;
    };
    // Refusal 1088 is shown under its own code; the other rows end in 801. The last row is
    // answered with code 0 and a key, yet fails because its session type is "PW" where a console
    // key has "RA".
    const Case cases[] = {
        {"transport error", [](ConsoleRequestTest& t) { t.webService->fail(platform::Error("NSURLErrorDomain", -1009), 2001); }, 801},
        {"refused 1088", [](ConsoleRequestTest& t) { t.webService->answerCode(1088, {}, 2001); }, 1088},
        {"refused otherwise", [](ConsoleRequestTest& t) { t.webService->answerCode(17, {}, 2001); }, 801},
        {"no reply at all", [](ConsoleRequestTest& t) { t.webService->answer(QVariant(), std::nullopt, 2001); }, 801},
        {"a key without a console session type",
         [](ConsoleRequestTest& t) { t.webService->answerCode(0, {{"outpostSessionKey", "K-1"}, {"ssType", "PW"}}, 2001); }, 801},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TearDown();
        SetUp();
        configure();
        open();
        controller->connectOutpostSession();
        run();
        // Runs after the row's own SetUp() and connect, so the reply meets the pending key request
        // of this row.
        test.answer(*this);
        run();
        ASSERT_TRUE(controller->outpostError());
        EXPECT_EQ(controller->outpostError()->code(), test.shown);
        EXPECT_TRUE(view->sees("errorView"));
        EXPECT_FALSE(controller->currentSession());  // no record before the first key
        EXPECT_FALSE(controller->requestSession());
        EXPECT_TRUE(windows->shownRequests.empty());
    }
}

// Two retries are allowed, five seconds apart. The error view appears after the third refusal, and
// the count of tries belongs to the view, not to a single connect.
TEST_F(ConsoleRequestTest, RefusedKeyRequestsAreRetriedWithinTheBudgetOfTheView) {
    configure({{"OUTPOST_THROTTLE_SESSIONKEY", true}, {"OUTPOST_THROTTLE_SESSIONKEY_MAXRETRY", 2},
               {"OUTPOST_THROTTLE_SESSIONKEY_RETRYDURATION", 5}});
    open();
    controller->connectOutpostSession();
    run();
    const QVariantMap first = webService->requestsOf(2001).front();
    // For retry 1 one request has been sent: after four seconds there is still one, after the
    // fifth there are two. Retry 2 goes from two to three in the same way.
    for (int retry = 1; retry <= 2; ++retry) {
        webService->answerCode(17, {}, 2001);
        run();
        EXPECT_FALSE(view->sees("errorView"));
        // Stops a second short of the wait, which shows that the retry is not sent early.
        mainQueue->advance(4s);
        EXPECT_EQ(webService->requestsOf(2001).size(), std::size_t(retry));
        mainQueue->advance(1s);
        ASSERT_EQ(webService->requestsOf(2001).size(), std::size_t(retry + 1));
        EXPECT_EQ(webService->requestsOf(2001).back(), first);  // the same request again
    }
    webService->answerCode(17, {}, 2001);
    run();
    ASSERT_TRUE(controller->outpostError());
    EXPECT_EQ(controller->outpostError()->code(), 801);
    EXPECT_EQ(controller->sessionKeyThrottledTries(), 2);

    // A later refusal in the same view is not retried.
    controller->errorTryAgainAction(tessera::console::TryAgainTag);
    run();
    webService->answerCode(17, {}, 2001);
    run();
    mainQueue->advance(10s);
    // One first request, two retries and one from Try again make four. Ten seconds, twice the
    // retry wait, add no fifth because the budget is used up.
    EXPECT_EQ(webService->requestsOf(2001).size(), 4);
    EXPECT_TRUE(view->sees("errorView"));
}

// The interval of 1 counts as a minute: at 59 seconds the key is valid, at 60 it has expired. The
// clock is the main queue's virtual time, so the test does not wait.
TEST_F(ConsoleRequestTest, TheKeyExpiresAndDoneShowsTheExpiredCaption) {
    configure({{"OUTPOST_SESSIONKEY_EXPIRY_INTERVAL", 1}});
    open();
    connectWithKey();
    EXPECT_EQ(record("sessionExpiryKey"), "Success");
    mainQueue->advance(59s);
    EXPECT_FALSE(controller->isSessionKeyTimerExpired());
    mainQueue->advance(1s);
    EXPECT_TRUE(controller->isSessionKeyTimerExpired());
    // The key is marked red in both places that show it, the key panel and the chat text's key
    // field.
    EXPECT_EQ(view->at("sessionKeyField").colour.red(), 255);
    EXPECT_EQ(view->at("chatSessionKeyField").colour.red(), 255);

    controller->fetchSessionKeyDoneAction();
    EXPECT_FALSE(view->sees("outpostProgressStatusView"));  // queued, even on the main queue
    run();
    EXPECT_TRUE(view->sees("outpostProgressStatusView"));
    EXPECT_FALSE(view->at("outpostContainerView").shown);
    // On the steps screen the caption takes the place of the expired key, so the advisor can't
    // read it out.
    EXPECT_TRUE(view->at("sessionKeyExpireKeyView").shown);
    EXPECT_FALSE(view->at("sessionKeyField").shown);
    // The core key view is moved rather than duplicated: after Done it sits in the container of
    // the steps screen.
    EXPECT_EQ(view->containerOf("sessionKeyCoreView"), "outpostProgressStatusContainerView");
    EXPECT_EQ(controller->selectedTag(), Controller::KeyTag);
    EXPECT_TRUE(panel.folderShown);
    EXPECT_TRUE(userEvents(3084).isEmpty());  // chat mode logs nothing here
}

// The steps are drawn from the session record, so changing the record is enough to move the screen
// on. Changes may come from another thread; the screen is checked after the main queue has run.
TEST_F(ConsoleRequestTest, TheStepsFollowTheRecordFromAnyThread) {
    configure({{"SHOW_T_AND_C_LABEL", "NO"}});
    open();
    connectWithKey();
    // Step 2 is the key step, done once the key is there. Step 3 has not been reported, so it
    // shows its number.
    EXPECT_EQ(view->step(2).progressState, "Success");
    EXPECT_EQ(view->step(3).progressTitle, "3");

    // The web service's events come on another thread.
    std::thread events([session = controller->currentSession()] {
        // The thread touches the captured session alone, not the controller or the view.
        session->setUserInfoValue("customerDownloadedState", "Success");
        session->setUserInfoValue("customerName", "Pat");
    });
    // Joined before run(), so both values are in the record when the main queue handles the
    // changes.
    events.join();
    run();
    EXPECT_TRUE(view->sees("outpostProgressStatusView"));
    EXPECT_EQ(controller->selectedTag(), Controller::DownloadedTag);
    EXPECT_EQ(view->step(3).progressState, "Success");
    // A reported step also becomes the selected one, and the step selected before it gives that
    // up.
    EXPECT_EQ(view->step(3).selectedState, "YES");
    EXPECT_EQ(view->step(2).selectedState, "NO");
    EXPECT_FALSE(view->at("sessionKeyDateExpireView").shown);
    EXPECT_EQ(view->at("outpostProgressStatusMessage").text, tessera::localizedText("LOC_OutpostCustomerDownloadedSuccessMessage"));
    EXPECT_EQ(view->at("customerOperatingSystemLabel").text, "Session with Pat");

    // Joined with the terms label off: the advisor-joined text.
    controller->currentSession()->setUserInfoValue("customerJoinedState", "Success");
    run();
    EXPECT_EQ(record("customerJoinedMessage"), tessera::localizedText("LOC_AdvisorJoinedMessage"));
    EXPECT_FALSE(view->at("sessionKeyButton").shown);

    // A step shown by its button: the key step hides the message and shows the key.
    controller->outpostProgressStatusAction(Controller::KeyTag);
    // No run() in between: a step chosen by its button is shown at once, unlike a change of the
    // record.
    EXPECT_FALSE(view->at("outpostProgressStatusMessage").shown);
    EXPECT_TRUE(view->at("sessionKeyCoreView").shown);
    controller->outpostProgressStatusAction(Controller::LaunchingTag);
    EXPECT_TRUE(view->at("outpostProgressStatusMessage").shown);
    // The launching step was not reported in this test, so it is selected but keeps its number,
    // although the later joined step has succeeded.
    EXPECT_EQ(view->step(4).progressState, "selected");
    EXPECT_EQ(view->step(4).progressTitle, "4");

    // The customer's end closes the window.
    EXPECT_EQ(view->closes, 0);
    controller->currentSession()->setUserInfoValue("customerJoinedState", "Failure");
    // Failure after a joined Success means the customer left. The close waits for the main queue
    // and happens once.
    run();
    EXPECT_EQ(view->closes, 1);
}

// The first step follows the console process. Code 0 marks it Success; code 1 marks it Failure,
// but just when no copy of the console is running any more.
TEST_F(ConsoleRequestTest, TheConsoleStatusSetsTheFirstStep) {
    configure();
    open();
    // Posts the status as another part of the program would. The results are read without run(),
    // so the record is changed during the post.
    const auto status = [](qint64 code) {
        platform::NotificationCenter::defaultCenter().post(tessera::TSUserSession::OutpostAppStatusNotification, nullptr,
                                                           {{"STATUS", "x"}, {"STATUS_CODE", code}, {"BUNDLE_ID", Console}});
    };
    status(0);  // before the record: nothing
    connectWithKey();
    status(0);
    EXPECT_EQ(record("launchOutpostState"), "Success");
    // One running copy is enough to keep the step at Success when code 1 arrives.
    launcher->setRunningApplications(Console, {platform::RunningApplication{}});
    status(1);  // another copy still runs
    EXPECT_EQ(record("launchOutpostState"), "Success");
    launcher->setRunningApplications(Console, {});
    status(1);
    EXPECT_EQ(record("launchOutpostState"), "Failure");
    // This notification carries no status; it makes the controller look again, and with the
    // console gone a new key can't be asked for.
    platform::NotificationCenter::defaultCenter().post(tessera::TSMainViewController::AppStatusNotification);
    run();
    EXPECT_FALSE(view->at("refreshSessionKeyButton").enabled);
}

// The window must close and the caller be released however the end goes: with no session to end,
// or with the server refusing.
TEST_F(ConsoleRequestTest, TheEndOfTheConsoleSession) {
    configure();
    open();
    // Without a console session id nothing is sent; the window closes at once.
    int completions = 0;
    controller->executeOutpostEndSessionApiWithResponseHandler([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    // The fake counts closes and stays usable, so the test can go on with the same controller.
    EXPECT_EQ(view->closes, 1);
    EXPECT_TRUE(webService->requestsOf(2222).empty());

    connectWithKey();
    // A refused end still closes the window; the caller is released on the
    // channel's thread before the main queue runs.
    controller->executeOutpostEndSessionApiWithResponseHandler([&] { ++completions; });
    // Read without run(), as the request goes out during the call.
    EXPECT_EQ(lastRequest(2222).value("externalKey"), "EXT-1");
    EXPECT_EQ(controller->requestSession()->userInfo().value("isOutpostEndSessionApiCalled"), true);
    webService->answerCode(5, {}, 2222);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(view->closes, 1);
    run();
    EXPECT_EQ(view->closes, 2);
}

// The flags are set one after another and stay set, so a later case also shows which flag wins
// over the earlier ones.
TEST_F(ConsoleRequestTest, TheEndSheetByTheTimerAlertsAnswer) {
    configure();
    open();
    connectWithKey();
    const auto request = controller->requestSession();

    // Told the host already, neither end nor continue chosen: nothing.
    request->setUserInfoValue("session_ended_update", true);
    controller->cancel(Controller::EndSheetTag);
    EXPECT_TRUE(alerts->shown().empty());
    EXPECT_TRUE(webService->requestsOf(2222).empty());

    // Continue chosen: the sheet asks; Continue keeps the session.
    request->setUserInfoValue("isClickedOnContinueSessionForTimerAlert", true);
    // Set before cancel(), so that the sheet finds its answer when it is shown.
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    controller->cancel(Controller::EndSheetTag);
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().front().alert.alertStyle, platform::AlertStyle::Critical);
    // Buttons count from 0 here, so 1 is the second button, the same Continue that was answered
    // above.
    EXPECT_EQ(alerts->shown().front().alert.defaultButton, 1) << "Return keeps the session";
    EXPECT_TRUE(webService->requestsOf(2222).empty());

    // End chosen in the timer alert: ends at once, without a sheet.
    request->setUserInfoValue("isClickedOnEndSessionForTimerAlert", true);
    controller->cancel(Controller::EndSheetTag);
    // Still the one sheet from before. The continue flag is also set, so this shows that the end
    // flag takes precedence.
    EXPECT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(webService->requestsOf(2222).size(), 1);

    // Any other cancel tag closes the window.
    const int closes = view->closes;
    controller->cancel(0);
    EXPECT_EQ(view->closes, closes + 1);
}

// What Try again does depends on the error shown: for a failed hand-over the key is still good and
// the key panel returns, for a failed session a new key is requested. Close does the same for both
// errors tried.
TEST_F(ConsoleRequestTest, TheErrorViewsRecoveries) {
    configure();
    open();
    connectWithKey();

    // 303 and 304: back to the key panel without the web service.
    const std::size_t sent = webService->requestsOf(2001).size();
    controller->enableTheErrorViewWithError(tessera::console::consoleError(tessera::console::ChatNotSent));
    run();
    // The button is renamed, since here it leads back instead of repeating the request.
    EXPECT_EQ(view->at("errorTryAgainButton").text, tessera::localizedText("LOC_GoBackTitle"));
    EXPECT_EQ(view->frame.height(), Controller::ErrorViewHeight);
    controller->errorTryAgainAction(tessera::console::TryAgainTag);
    EXPECT_FALSE(view->sees("errorView"));
    EXPECT_TRUE(view->sees("outpostContainerView"));
    EXPECT_EQ(view->frame.height(), Controller::KeyPanelHeight);
    EXPECT_FALSE(controller->outpostError());
    EXPECT_EQ(webService->requestsOf(2001).size(), sent);

    // 801 without a join: a new key is fetched.
    controller->enableTheErrorViewWithError(tessera::console::consoleError(tessera::console::SessionFailed));
    run();
    controller->errorTryAgainAction(tessera::console::TryAgainTag);
    run();
    // One request more than before, and the progress view stays because it has not been answered.
    EXPECT_EQ(webService->requestsOf(2001).size(), sent + 1);
    EXPECT_TRUE(view->sees("progressView"));

    // Close closes for every error, in the catalogue or not.
    for (const platform::Error& error : {tessera::console::consoleError(tessera::console::SignInFailed), platform::Error("elsewhere", 9)}) {
        controller->enableTheErrorViewWithError(error);
        // The second error has a foreign domain and code, which shows that closing does not depend
        // on knowing the error.
        run();
        const int closes = view->closes;
        controller->errorTryAgainAction(tessera::console::CloseTag);
        EXPECT_EQ(view->closes, closes + 1) << error.code();
    }
}

// The same 801 as above, but the host's join flag changes the recovery: no new key is fetched, the
// host's values go to the joins fake and this window closes. The flag is set before open() so that
// the controller sees it from the start.
TEST_F(ConsoleRequestTest, A801ForAPendingJoinJoinsInANewWindow) {
    window->host.insert("JOIN_SS_FLAG", "YES");
    window->host.insert("SS_TYPE", "RA");
    configure();
    open();
    controller->enableTheErrorViewWithError(tessera::console::consoleError(tessera::console::SessionFailed));
    run();
    controller->errorTryAgainAction(tessera::console::TryAgainTag);
    ASSERT_EQ(joins->joined.size(), 1);
    EXPECT_EQ(joins->joined.front().value("JOIN_SS_FLAG"), "YES");
    EXPECT_EQ(view->closes, 1);
}

// Leaves the key request unanswered at first, instead of using connectWithKey(), so that countries
// and template arrive before the key and the text has to be filled in later.
TEST_F(ConsoleRequestTest, TheChatHandOver) {
    configure();
    open();
    controller->connectOutpostSession();
    run();
    // The countries: the host's locale preselects France and its language.
    webService->answerCode(0, {{"countries", QVariantMap{{"France", QVariantMap{{"French", "fr_FR"}}},
                                                         {"United States", QVariantMap{{"English", "en_US"}}}}}},
                           1056);
    run();
    EXPECT_EQ(view->selectedItem("countriesPopupButton"), "France");
    EXPECT_EQ(controller->selectedLocaleTitle(), "fr_FR");
    // The preselected language is also what the template is asked for.
    EXPECT_EQ(lastRequest(1057).value("locale"), "fr_FR");
    EXPECT_EQ(view->at("emailTextField").text, "pat@example.com");
    // The bars separate four parts. The preview leaves out "Code" and sets the other three apart
    // by blank lines; "%@" is the key's place and "%%" a literal percent sign.
    webService->answerCode(0, {{"value", "Hello|Code|Your key: %@ (100%%)|Bye"}}, 1057);
    run();
    // A template before the key shows its places empty; the key fills them.
    EXPECT_EQ(view->at("chatContentTextView").text, "Hello\n\nYour key:  (100%)\n\nBye");
    webService->answerCode(0, {{"outpostSessionKey", "K-9"}, {"externalKey", "EXT-9"}, {"ssType", "RA"}}, 2001);
    run();
    ASSERT_TRUE(controller->requestSession());
    EXPECT_EQ(record("outpostSessionKey"), "K-9");
    EXPECT_EQ(view->at("chatContentTextView").text, "Hello\n\nYour key: K-9 (100%)\n\nBye");

    controller->outpostCopyChat();
    // The copy is the text as shown, with the key filled in.
    EXPECT_EQ(view->clipboard, "Hello\n\nYour key: K-9 (100%)\n\nBye");

    controller->outpostAddToChat();
    run();
    const QVariantMap info = controller->requestSession()->userInfo();
    // The message for the host is built differently from the preview: "Code" is now used as a
    // label, in brackets together with the key line, and the parts are joined by blanks instead of
    // line breaks.
    EXPECT_EQ(info.value("SESSION_KEY_MSG"), "Hello [Code Your key: K-9 (100%)] Bye");
    EXPECT_EQ(info.value("communicationMode"), "CHAT");
}

// Sending takes two requests, 1064 and then the mail itself, 1014. Both have to be answered before
// the steps are shown, which is why the test replies twice for one sendEmail().
TEST_F(ConsoleRequestTest, TheEmailHandOver) {
    configure();
    open();
    connectWithKey();
    controller->selectCommunicationMode(200);
    EXPECT_TRUE(view->at("baseEmailView").shown);
    // Hidden because an accepted mail moves on to the steps by itself.
    EXPECT_FALSE(view->at("doneButton").shown);
    EXPECT_TRUE(view->at("emailTextField").focused);

    // An address that is not one never reaches the web service.
    view->setText("emailTextField", "not an address");
    controller->sendEmail();
    EXPECT_TRUE(view->at("errorMailButton").shown);
    // The address is checked before anything is sent, so the error mark appears without a server
    // reply.
    EXPECT_TRUE(webService->requestsOf(1064).empty());

    // Blanks and capitals are checked away, but the typed text is sent.
    view->setText("emailTextField", "  Pat@Example.COM ");
    controller->emailTextDidChange();
    EXPECT_FALSE(view->at("errorMailButton").shown);
    EXPECT_TRUE(view->at("emailSendButton").enabled);
    controller->sendEmail();
    run();
    ASSERT_EQ(webService->requestsOf(1064).size(), 1);
    webService->answerCode(0, {}, 1064);
    run();
    EXPECT_EQ(lastRequest(1014).value("customerCorvanaId"), "  Pat@Example.COM ");
    EXPECT_EQ(lastRequest(1014).value("outpostSessionKey"), "K-111");
    webService->answerCode(0, {}, 1014);
    run();
    EXPECT_TRUE(view->sees("outpostProgressStatusView"));
    EXPECT_EQ(userEvents(3083).size(), 1);

    // A failed mail shows 304 with its way back.
    controller->sendEmail();
    // The address is still in the field, so this starts a second full round.
    run();
    webService->answerCode(0, {}, 1064);
    run();
    // Request 1064 was accepted just before, so the error shown comes from the refused mail.
    webService->answerCode(3, {}, 1014);
    run();
    ASSERT_TRUE(controller->outpostError());
    EXPECT_EQ(controller->outpostError()->code(), tessera::console::EmailNotSent);
}

// The advisor takes over a session that another one has joined. The host names it by lsid and
// sessionId, so the controller adopts the existing request and asks for no key.
TEST_F(ConsoleRequestTest, AConsultOrTransferShowsTheStepsOfTheRunningConsole) {
    window->host.insert("ssType", "RA");
    window->host.insert("isJoinOutpostSessionSuccesful", true);
    window->host.insert("lsid", "L-5");
    window->host.insert("sessionId", "EXT-5");
    // Set before open(), as the steps are shown for a console that is already running.
    launcher->setRunningApplications(Console, {platform::RunningApplication{}});
    configure();
    auto request = tessera::TSScreenSharingRequest::requestWithInfo({{"ssType", "RA"}, {"lsid", "L-5"}});
    // The adopted request needs a session of its own, since the steps are read from the session
    // record.
    request->addSessionWithInfo({{"ssType", "RA"}});
    // Lets the lookup by the host's lsid, L-5, find this request.
    windows->answerRequestWithID("L-5", request);
    open();
    EXPECT_TRUE(view->sees("outpostProgressStatusView"));
    EXPECT_EQ(view->frame.height(), Controller::KeyPanelHeight);

    controller->showOutpostProgressViewForConsultTransferScenario();
    run();
    EXPECT_EQ(controller->requestSession(), request);
    // Comes from the host's sessionId; neither the request nor a key reply gave one here.
    EXPECT_EQ(controller->externalKey(), "EXT-5");
    // No step was reported in this test. The controller fills in all five, because a joined
    // session must have passed them.
    for (const char* step : {"launchOutpostState", "shareSessionKeyState", "customerDownloadedState", "customerLaunchingState",
                             "customerJoinedState"})
        EXPECT_EQ(record(step), "Success") << step;
    EXPECT_EQ(request->userInfo().value("appName"), "QUILLET");
    // Joined in the console: the screen stays, the last step reported is shown.
    EXPECT_EQ(controller->selectedTag(), Controller::JoinedTag);
    EXPECT_TRUE(view->at("sessionKeyDateExpireView").shown == false);
    EXPECT_EQ(view->closes, 0);
}

} // namespace
