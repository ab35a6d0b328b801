// The session object, its connection and the view's callbacks.

#include "SessionTestSupport.h"

#include "app/channels/operations/TSSessionRecoveryAttempter.h"
#include "app/foundation/LocalizedText.h"
#include "testing/Waiting.h"

#include <QCoreApplication>

using namespace session_testing;
using operations_testing::number;
using tessera::SessionInfoKey;
using tessera::ScreenSharingSession;

namespace {

// Counts calls as well as keeping the error, because a handler that was not called and one called
// without an error both leave `error` empty. Each call overwrites `error`: in the restart test it
// holds a failure after the first call and nothing after the second.
struct StartOutcome {
    int calls = 0;
    platform::OptionalError error;
};

// The handler keeps a reference to `outcome`, and the session can store the handler past the start
// and call it again. The outcome therefore has to be declared before the session and live until
// the session's last callback. The handler's first argument is ignored.
ScreenSharingSession::Handler collectInto(StartOutcome& outcome) {
    return [&outcome](const QVariant&, const platform::OptionalError& error) {
        ++outcome.calls;
        outcome.error = error;
    };
}

class SessionLifeTest : public SessionTest {
public:
    // A session started and connected with the standard configuration.
    std::shared_ptr<TSScreenSharingSession> startedSession(StartOutcome& outcome, QVariantMap info = {}) {
        // Order matters here: the start comes first and finds no environment code, then the
        // configuration supplies it and the view connects. On return the view counts one
        // connection, but the start handler has not been called, since it waits for a finished
        // connection or a failure. A test that wants its own connection count replaces `view`
        // before calling this.
        auto session = makeSession(std::move(info));
        session->startWithOptions({{SessionInfoKey::shouldScaleScreen, true}}, collectInto(outcome));
        loadConfiguration(standardConfiguration());
        return session;
    }
};

TEST_F(SessionLifeTest, TheFactoryMakesTheClassOfTheSessionType) {
    const struct {
        QVariant type;
        bool screenSharing;
        bool console;
    } rows[] = {{QStringLiteral("TS"), true, false}, {QStringLiteral("RA"), false, true},
                {QStringLiteral("XX"), false, false}, {QVariant(), false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type.toString().toStdString());
        QVariantMap info{{SessionInfoKey::sessionId, QStringLiteral("1")}};
        // An invalid type leaves the key out altogether, so the last row covers a session without
        // a type, while "XX" covers a type that is present but unknown.
        if (row.type.isValid())
            info.insert(SessionInfoKey::ssType, row.type);
        auto owner = tessera::TSScreenSharingRequest::requestWithInfo({});
        const auto made = owner->addSessionWithInfo(info);
        EXPECT_EQ(bool(std::dynamic_pointer_cast<TSScreenSharingSession>(made)), row.screenSharing);
        // The null check comes first, so a row for which no session is made counts as "not a
        // console" instead of dereferencing null. "RA" gives a console session that is not a
        // TSScreenSharingSession.
        EXPECT_EQ(made && made->kind() == ScreenSharingSession::Kind::OutpostConsole, row.console);
        if (made) {
            EXPECT_EQ(made->parentRequest(), owner);
            EXPECT_EQ(made->userInfo().value(SessionInfoKey::sessionId), QVariant(QStringLiteral("1")));
        }
    }
    auto fresh = makeSession();
    // -1 means that no end has been recorded yet. It has to differ from 0, which is the code
    // recorded for a normal termination.
    EXPECT_EQ(fresh->terminationStatusCodeForTWS(), -1);
    EXPECT_EQ(fresh->kelvaneMaskMessage(), QString());
    EXPECT_FALSE(fresh->oneWayChannelBlocked());
}

// A first start sets the view up and waits for the environment code; the
// connection carries the hints of the session and the advisor.
TEST_F(SessionLifeTest, StartSetsUpTheViewAndConnectsWithTheHintsOnceTheEnvironmentCodeIsKnown) {
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("PW")}});
    StartOutcome outcome;
    // Both modes have a visible effect during the start: control mode 1 is handed to the view, and
    // quality mode 2 posts the adaptive notification.
    auto session = makeSession({{SessionInfoKey::kqToken, QStringLiteral("kq-1")},
                                {SessionInfoKey::controlMode, number(1)},
                                {SessionInfoKey::screenQualityMode, number(2)}});
    QStringList posted;
    // Both notifications are observed so that the list comparison further down shows two things at
    // once: the adaptive one was posted exactly once and the full one not at all. The observers
    // have to be in place before the start, which does the posting.
    for (const char* name : {"TSChangeScreenQualityAdaptiveNotification", "TSChangeScreenQualityFullNotification"})
        platform::NotificationCenter::defaultCenter().addObserver(QLatin1String(name), nullptr,
                                                                  [&posted](const platform::Notification& n) {
                                                                      posted.append(n.name);
                                                                  });
    session->startWithOptions({{SessionInfoKey::shouldScaleScreen, true}}, collectInto(outcome));

    EXPECT_TRUE(view->hidden);
    EXPECT_TRUE(view->delegate.lock());
    EXPECT_EQ(view->controlMode, 1);
    EXPECT_TRUE(view->fillsWindow);
    EXPECT_EQ(posted, QStringList{QStringLiteral("TSChangeScreenQualityAdaptiveNotification")});
    // Message support starts as false. It turns true in the later full-screen test, where the view
    // reports that it can handle text messages.
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::messageSupport), QVariant(false));
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::shouldScaleScreen), QVariant(true));
    EXPECT_EQ(session->userInfo().value(QStringLiteral("CustomerDeviceModel")), QVariant(QStringLiteral("greyiMacIcon")));
    EXPECT_EQ(view->connects, 0) << "no connection before the environment code";

    loadConfiguration(standardConfiguration());
    ASSERT_EQ(view->connects, 1);
    EXPECT_EQ(view->connectedAccount, QStringLiteral("customer@example.com"));
    EXPECT_EQ(view->viewerApp, 5);
    EXPECT_FALSE(view->lastOptions.connectingToIOSdevice());
    // The whole map is compared, so an extra hint fails the test just as a missing one does.
    // `kqToken` is in it because this session was given one, and `corvanaName` is the advisor's
    // business unit.
    EXPECT_EQ(view->hints(), (QVariantMap{{QStringLiteral("sessionToken"), QStringLiteral("token-1")},
                                          {QStringLiteral("kqToken"), QStringLiteral("kq-1")},
                                          {QStringLiteral("isprod"), QStringLiteral("PROD")},
                                          {QStringLiteral("shareType"), QStringLiteral("SSR")},
                                          {QStringLiteral("resourcepath"), QStringLiteral("/ValidateSSToken")},
                                          {QStringLiteral("timeout"), number(60)},
                                          {QStringLiteral("isQSM"), false},
                                          {QStringLiteral("corvanaName"), QStringLiteral("PW")}}));
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::defaultScreenSize), QVariant(QStringLiteral("{{0, 0}, {1020, 615}}")));
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::updatePergolaState), QVariant(false));
    // Both timers are running once the view has connected. They end differently: the first full
    // screen or a disconnection disarms the reconnect timer, while a stop disarms the duration
    // timer. The start handler is still waiting at this point.
    EXPECT_TRUE(session->isReconnectTimerArmed());
    EXPECT_TRUE(session->isDurationTimerArmed());
    EXPECT_EQ(outcome.calls, 0);
}

TEST_F(SessionLifeTest, HintsFollowTheBusinessUnitTheTokensAndThePreProductionEnvironment) {
    const struct {
        QVariant businessUnit;
        bool withKq;
        bool iOS;
        int environment;
        QString corvanaName;
        QString isprod;
    } rows[] = {
        {QStringLiteral("PW"), false, false, 4, QStringLiteral("PW"), QStringLiteral("PROD")},
        {QStringLiteral("RQ"), true, true, 4, QStringLiteral("RQ"), QStringLiteral("PROD")},
        {QStringLiteral("KTRS"), false, false, 4, QStringLiteral("RQ"), QStringLiteral("PROD")},
        {QString(), false, false, 4, QStringLiteral("PW"), QStringLiteral("PROD")},
        {QVariant(), false, false, 3, QStringLiteral("PW"), QStringLiteral("PRE-PROD")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.businessUnit.toString().toStdString() + " " + row.isprod.toStdString());
        QVariantMap advisor;
        // Leaving the key out keeps the absent unit of the last row apart from the empty string of
        // the row before it. Both have to end as PW.
        if (row.businessUnit.isValid())
            advisor.insert(QStringLiteral("advisorBusinessUnit"), row.businessUnit);
        signIn(advisor);
        appDelegate->setAppEnvironment(row.environment);
        // A new view for each row starts the connection count at zero, which the check for exactly
        // one connection relies on.
        view = std::make_shared<RecordingSessionView>();
        QVariantMap info{{SessionInfoKey::iOSSession, row.iOS ? QStringLiteral("YES") : QStringLiteral("NO")}};
        if (row.withKq)
            info.insert(SessionInfoKey::kqToken, QStringLiteral("kq"));
        auto session = makeSession(info);
        session->startWithOptions({}, nullptr);
        loadConfiguration(standardConfiguration());
        ASSERT_EQ(view->connects, 1);
        EXPECT_EQ(view->hints().value(QStringLiteral("corvanaName")), QVariant(row.corvanaName));
        EXPECT_EQ(view->hints().value(QStringLiteral("isprod")), QVariant(row.isprod));
        EXPECT_EQ(view->hints().contains(QStringLiteral("kqToken")), row.withKq);
        EXPECT_EQ(view->lastOptions.connectingToIOSdevice(), row.iOS);
        // Ends this row's session before the next row signs in another advisor, changes the
        // environment and replaces the view.
        session->stopWithError(std::nullopt, nullptr);
    }
}

// Without a customer identifier or an environment code nothing connects, and
// the start handler hears why.
TEST_F(SessionLifeTest, AStartWithoutCustomerOrEnvironmentCodeFailsTheStartHandler) {
    signIn();
    StartOutcome withoutCustomer;
    auto session = makeSession();
    // The support code's session comes with a customer identifier, so it has to be taken out. The
    // failure then arrives before `startWithOptions` returns, with no configuration loaded at all.
    session->removeUserInfoValue(SessionInfoKey::customerCorvanaId);
    session->startWithOptions({}, collectInto(withoutCustomer));
    EXPECT_EQ(withoutCustomer.calls, 1);
    ASSERT_TRUE(withoutCustomer.error);
    EXPECT_EQ(withoutCustomer.error->domain(), QStringLiteral("SSConnectFailure"));
    EXPECT_EQ(view->connects, 0);
    EXPECT_TRUE(loggedMessages().contains(QStringLiteral("Could not start screen sharing session, customer corvana Id not found")));

    StartOutcome withoutCode;
    view = std::make_shared<RecordingSessionView>();
    auto other = makeSession();
    other->startWithOptions({}, collectInto(withoutCode));
    // This time the customer is known and the start has to wait. The configuration that arrives
    // has a setting but no environment code, which turns the wait into a failure with the same
    // error domain as above.
    loadConfiguration({{QStringLiteral("IXS_CACHE_LOAD_INTERVAL"), QStringLiteral("30")}});
    EXPECT_EQ(view->connects, 0);
    EXPECT_EQ(withoutCode.calls, 1);
    ASSERT_TRUE(withoutCode.error);
    EXPECT_EQ(withoutCode.error->domain(), QStringLiteral("SSConnectFailure"));
    // The alert is shown on the application's event loop.
    EXPECT_TRUE(testing_support::waitUntil([&] {
        QCoreApplication::processEvents();
        return alerts->shown().size() == 1;
    }));
}

TEST_F(SessionLifeTest, ARestartKeepsTheFirstHandlerAndReportsTheReconnect) {
    signIn();
    StartOutcome first;
    auto session = startedSession(first);
    // The failure calls the first handler but leaves it stored. That stored handler is what makes
    // the next start count as a restart.
    session->connectDidFail(5);
    EXPECT_EQ(first.calls, 1);

    StartOutcome second;
    session->startWithOptions({{SessionInfoKey::sessionRestart, true}}, collectInto(second));
    // The reconnect is checked after the queued main-queue work has run. No configuration is
    // loaded again: the one from the first start still serves, and the connection count goes from
    // 1 to 2.
    mainQueue->runUntilIdle();
    EXPECT_EQ(auditEvents().back(), std::make_pair(qint64(2017), QStringLiteral("Screen sharing reconnect")));
    EXPECT_EQ(view->connects, 2);
    // The success goes to the handler of the first start, whose count rises from 1 to 2 and whose
    // error is cleared. The handler passed with the restart is dropped and hears nothing.
    session->sessionDidFinishConnecting();
    EXPECT_EQ(first.calls, 2);
    EXPECT_FALSE(first.error);
    EXPECT_EQ(second.calls, 0);

    // A restart without a stored handler is a first start, without the event.
    view = std::make_shared<RecordingSessionView>();
    auto fresh = makeSession();
    // The log already holds the reconnect event from above, so the check compares its size before
    // and after instead of looking at its last entry.
    const auto eventsBefore = auditEvents().size();
    StartOutcome third;
    fresh->startWithOptions({{SessionInfoKey::sessionRestart, true}}, collectInto(third));
    EXPECT_EQ(auditEvents().size(), eventsBefore);
    EXPECT_TRUE(fresh->hasStartupBlock());
}

TEST_F(SessionLifeTest, FailuresCloseOrKeepTheViewAndHandTheHandlerARecoverableError) {
    signIn();
    // A connection failure gives code 1 and termination status 1 whatever its value, and closes
    // the view; the value affects just the message. An authentication failure keeps its value as
    // the error code, records one less as the termination status (4 gives 3, 9 gives 8) and leaves
    // the view open. Values 0, 11 and 9 have no message of their own and get the "Unknown error"
    // text.
    const struct {
        bool connection;
        int value;
        qint64 code;
        qint64 termination;
        QString message;
        bool closes;
    } rows[] = {
        // The messages are looked up by key in the application's table (a key it lacks is its own text).
        {true, 5, 1, 1, tessera::localizedText(QStringLiteral("This session has ended due to server not found error.")), true},
        {true, 0, 1, 1, QStringLiteral("This session has ended due to Unknown error."), true},
        {true, 11, 1, 1, QStringLiteral("This session has ended due to Unknown error."), true},
        {false, 4, 4, 3,
         QStringLiteral("This session has ended due to Authenticated, but not allowed to control. Could try again using ask "
                        "to control."),
         false},
        {false, 9, 9, 8, QStringLiteral("This session has ended due to Unknown error."), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        view = std::make_shared<RecordingSessionView>();
        StartOutcome outcome;
        auto session = startedSession(outcome);
        ASSERT_EQ(view->connects, 1);
        if (row.connection)
            session->connectDidFail(row.value);
        else
            session->authenticationDidFail(row.value);
        EXPECT_EQ(view->calls.contains(QStringLiteral("closeSession")), row.closes);
        EXPECT_EQ(session->terminationStatusCodeForTWS(), row.termination);
        EXPECT_EQ(session->terminationStatusMessageForTWS(), row.message);
        ASSERT_EQ(outcome.calls, 1);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(),
                  row.connection ? QStringLiteral("SSConnectFailure") : QStringLiteral("SSAuthenticationFailure"));
        EXPECT_EQ(outcome.error->code(), row.code);
        EXPECT_EQ(outcome.error->localizedDescription(), row.message);
        // The error carries its own way back: the attempter attached to it refers to the very
        // session that failed. The start handler is still stored too, so a retry on that session
        // can report through it.
        const auto attempter = tessera::TSSessionRecoveryAttempter::attempterOfError(*outcome.error);
        ASSERT_TRUE(attempter);
        EXPECT_EQ(attempter->session(), session);
        EXPECT_TRUE(session->hasStartupBlock());
    }
    // A successful authentication is no failure.
    view = std::make_shared<RecordingSessionView>();
    StartOutcome outcome;
    auto session = startedSession(outcome);
    // Value 1 stands for success, so no handler call follows and the termination status stays at
    // its initial -1.
    session->authenticationDidFail(1);
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_EQ(session->terminationStatusCodeForTWS(), -1);
}

TEST_F(SessionLifeTest, ConnectedAndReadyAskForDetailsAndSetTheView) {
    signIn();
    StartOutcome outcome;
    auto session = startedSession(outcome);
    // The start handler hears of success when the connection is finished. It does not wait for the
    // session to be ready or for the first screen.
    session->sessionDidFinishConnecting();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(view->calls.contains(QStringLiteral("requestSystemInfo:3::3")));
    EXPECT_FALSE(view->assistMode);
    EXPECT_TRUE(session->sessionCreationStatusSent());

    session->sessionIsReady();
    EXPECT_EQ(view->flags, 0x40000005u);
    EXPECT_TRUE(view->scale);
    EXPECT_TRUE(session->startTime());
    // The start time is kept twice, in the session and in its user info, and the two have to
    // agree.
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::sessionStartTime).toDateTime(), *session->startTime());

    // The scaling choice is read anew each time the session becomes ready. A stored false turns
    // scaling off, and a missing value counts as true, which the removal below checks.
    session->setUserInfoValue(SessionInfoKey::shouldScaleScreen, false);
    session->sessionIsReady();
    EXPECT_FALSE(view->scale);
    session->removeUserInfoValue(SessionInfoKey::shouldScaleScreen);
    session->sessionIsReady();
    EXPECT_TRUE(view->scale);
}

// The first full screen shows the view and starts recognition once per
// session id; a later one does not start it again.
TEST_F(SessionLifeTest, TheEntireScreenShowsTheViewAndStartsRecognitionOnce) {
    // Recognition depends on the advisor's profile, so `ocrAccess` is granted at sign-in, before
    // the session is made.
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("KTRS")},
            {QStringLiteral("screenSharingProfile"), QVariantMap{{QStringLiteral("ocrAccess"), true}}}});
    StartOutcome outcome;
    auto session = startedSession(outcome, {{SessionInfoKey::iOSSession, QStringLiteral("NO")}});
    // The start has already made and configured the bridge, but recognition itself waits for the
    // first full screen.
    ASSERT_EQ(bridges.size(), 1u);
    EXPECT_EQ(bridges[0]->calls, QStringList{QStringLiteral("configureKelvane")});
    // Both answers have to be in place before the callbacks below, which read them: `textMessages`
    // ends up as the session's message support, and `qrAccepted` leads to audit event 2093.
    view->textMessages = true;
    view->qrAccepted = true;
    session->sessionDidFinishConnecting();
    session->sessionIsReady();
    session->sessionDidReceiveEntireScreen();

    EXPECT_FALSE(view->hidden);
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::entireScreen), QVariant(true));
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::sessionPaused), QVariant(false));
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::messageSupport), QVariant(true));
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::sessionInviteDeclineCount), number(0));
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::customerScreenSize), QVariant(QStringLiteral("{{0, 0}, {1440, 900}}")));
    EXPECT_FALSE(session->isReconnectTimerArmed());
    EXPECT_EQ(window->calls, (QStringList{QStringLiteral("setIsOCREnabled:1"), QStringLiteral("startOverlayTimer")}));
    // "NO" for `iOSSession` selects the Mac recognition. The handheld test passes "YES" and gets
    // the iOS one.
    EXPECT_EQ(bridges[0]->calls.last(), QStringLiteral("startMacOS:7001:0"));
    const auto ids = auditEventIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 2093), 1);

    // A second full screen may add other calls, so the checks count the single start calls instead
    // of comparing whole lists. The overlay timer, the recognition and the event each stay at one.
    session->sessionDidReceiveEntireScreen();
    EXPECT_EQ(window->calls.count(QStringLiteral("startOverlayTimer")), 1);
    EXPECT_EQ(bridges[0]->calls.count(QStringLiteral("startMacOS:7001:0")), 1);
    const auto later = auditEventIds();
    EXPECT_EQ(std::count(later.begin(), later.end(), 2093), 1) << "the QR event goes once per start";
}

TEST_F(SessionLifeTest, AHandheldOnAConnectedViewRecordsItsScreenAndStartsHandheldRecognition) {
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("PW")},
            {QStringLiteral("screenSharingProfile"), QVariantMap{{QStringLiteral("ocrAccess"), true}}}});
    tessera::TSMainViewController::sharedController()->setIsStandalone(true);
    StartOutcome outcome;
    auto session = startedSession(outcome, {{SessionInfoKey::iOSSession, QStringLiteral("YES")}});
    // With the view marked as connected, the full screen callback is enough by itself; the
    // finished and ready callbacks are not needed first.
    view->connected = true;
    view->viewFrame = QRectF(10, 20, 390, 844);
    session->sessionDidReceiveEntireScreen();
    // Just the size of the view's frame is recorded. The frame (10, 20, 390, 844) loses its origin
    // and becomes {{0, 0}, {390, 844}}.
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::customerScreenSize), QVariant(QStringLiteral("{{0, 0}, {390, 844}}")));
    EXPECT_EQ(bridges[0]->calls.last(), QStringLiteral("startIOS:7001:0"));
    EXPECT_TRUE(agent->hostMessages().empty()) << "a standalone application tells no host";
    EXPECT_FALSE(request->userInfo().contains(tessera::RequestInfoKey::sessionDuration));
}

TEST_F(SessionLifeTest, PauseAndResumeTellTheWindowAndAnAcceptedResumeReportsHalfASecondLater) {
    signIn();
    StartOutcome outcome;
    auto session = startedSession(outcome);
    session->sessionPaused();
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::sessionPaused), QVariant(true));
    EXPECT_FALSE(session->userInfo().contains(SessionInfoKey::pauseResumeImage)) << "the view cannot ask to resume";
    // The pause image is set when the view can ask to resume, so the same callback is repeated
    // with that ability switched on. The second pause then stores the play image.
    view->askToResume = view->pause = true;
    session->sessionPaused();
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::pauseResumeImage), QVariant(QStringLiteral("play.fill")));

    // A refusal, 0, is recorded but leaves the session paused. That is why the acceptance that
    // follows still takes effect, since an answer outside a pause is ignored.
    session->sessionRequestToResumeResult(0);
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::resumeResultKey), number(0));
    session->sessionRequestToResumeResult(1);
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::sessionPaused), QVariant(false));
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::pauseResumeImage), QVariant(QStringLiteral("pause.fill")));
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::resumeResultKey), number(1));
    // The two pauses give 2001 twice and the accepted resume gives 2002. The refusal in between
    // sends the window nothing.
    EXPECT_EQ(window->events, (std::vector<qint64>{2001, 2001, 2002}));

    const auto countOf2072 = [this] {
        const auto ids = auditEventIds();
        return std::count(ids.begin(), ids.end(), 2072);
    };
    // The test queue's clock moves only as far as it is told, so the boundary is exact: nothing at
    // 499 ms, and the event with the next millisecond, at 500.
    mainQueue->advance(std::chrono::milliseconds(499));
    EXPECT_EQ(countOf2072(), 0);
    mainQueue->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(countOf2072(), 1);

    // Not paused: an answer changes nothing.
    session->sessionRequestToResumeResult(0);
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::resumeResultKey), number(1));
}

TEST_F(SessionLifeTest, ADisconnectionRecordsItsStatusAndAStopReportsItOnce) {
    signIn();
    StartOutcome outcome;
    auto session = startedSession(outcome);
    // A disconnection by itself records status 1 and ends the wait for a reconnection. It does not
    // clean up: the stop below closes the view, disarms the duration timer and clears the start
    // handler.
    session->sessionDidDisconnect();
    EXPECT_EQ(session->terminationStatusCodeForTWS(), 1);
    EXPECT_FALSE(session->isReconnectTimerArmed());

    int stopCalls = 0;
    session->stopWithError(std::nullopt, [&](const QVariant&, const platform::OptionalError& error) {
        ++stopCalls;
        EXPECT_FALSE(error);
    });
    EXPECT_EQ(stopCalls, 1);
    // A stop without an error clears the start handler without calling it. With an error, as in
    // the next test, the handler is called once before it is cleared.
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_FALSE(session->hasStartupBlock());
    EXPECT_FALSE(session->isDurationTimerArmed());
    EXPECT_TRUE(view->calls.contains(QStringLiteral("closeSession")));
    // Letting go of the delegate is the last call on the view, so it comes after the session has
    // been closed.
    EXPECT_EQ(view->calls.last(), QStringLiteral("setDelegate:nil"));
    EXPECT_EQ(auditEvents().back(), std::make_pair(qint64(2016), QStringLiteral("Advisor ended the session")));
    const auto terminations = webService->requestsOf(1111);
    ASSERT_EQ(terminations.size(), 1u);
    const QVariantMap parameters = terminations[0].value(QStringLiteral("inputParams")).toMap();
    // The disconnection stays the reported status.
    EXPECT_EQ(parameters.value(QStringLiteral("reasonCode")), number(1));
    EXPECT_EQ(parameters.value(QStringLiteral("reason")), QVariant(QStringLiteral("The session was disconnected from the customer.")));
    EXPECT_EQ(parameters.value(QStringLiteral("sessionType")), QVariant(QStringLiteral("PW")));
    EXPECT_EQ(parameters.value(QStringLiteral("tesseraId")), QVariant(QStringLiteral("4242")));
}

TEST_F(SessionLifeTest, AStopOfAReconnectionReportsNothingAndAStopWithAnErrorTellsTheStartHandler) {
    signIn();
    StartOutcome outcome;
    // The reconnect mark suppresses the report to the web service for one stop. That stop sets the
    // mark back to "NO", so the second stop below sends the termination request as usual.
    auto session = startedSession(outcome, {{SessionInfoKey::reconnectScenario, QStringLiteral("YES")}});
    const platform::Error failure(QStringLiteral("com.corvana.Tessera.app"), 1096, QStringLiteral("monitoring"));
    session->stopWithError(failure, nullptr);
    EXPECT_EQ(outcome.calls, 1);
    // The handler receives the very error given to the stop, not one wrapped in a session failure.
    EXPECT_EQ(outcome.error, failure);
    EXPECT_TRUE(webService->requestsOf(1111).empty());
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::reconnectScenario), QVariant(QStringLiteral("NO")));
    EXPECT_EQ(session->terminationStatusCodeForTWS(), 0);
    EXPECT_EQ(session->terminationStatusMessageForTWS(), QStringLiteral("Normal Termination"));

    session->stopWithError(std::nullopt, nullptr);
    ASSERT_EQ(webService->requestsOf(1111).size(), 1u);
    EXPECT_EQ(outcome.calls, 1) << "the start handler was cleared by the first stop";
}

// The host's stop has terminated the session at the web service already: its
// end reports the end's reason but no second termination.
TEST_F(SessionLifeTest, ASessionTerminatedAtTheWebServiceReportsNoSecondTermination) {
    signIn();
    StartOutcome outcome;
    auto session = startedSession(outcome);
    // The mark is set by hand in place of the host's stop. Without it, the same stop would send
    // one termination request, as the disconnection test shows.
    session->setUserInfoValue(tessera::ScreenSharingSession::TerminatedAtWebServiceKey, true);
    session->stopWithError(std::nullopt, nullptr);
    EXPECT_TRUE(webService->requestsOf(1111).empty());
}

TEST_F(SessionLifeTest, ATransferredSessionFetchesItsEarlierMessages) {
    signIn({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("messageAccess"), true}}}});
    // Here the configuration is loaded before the start, the reverse of `startedSession`, so the
    // environment code is already known when the session starts.
    loadConfiguration(standardConfiguration());
    auto session = makeSession({{SessionInfoKey::mode, QStringLiteral("TRANSFER")},
                                {SessionInfoKey::transferSessionId, QStringLiteral("6000")}});
    session->startWithOptions({}, nullptr);
    const auto fetches = webService->requestsOf(1059);
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].value(QStringLiteral("inputParams")).toMap(),
              (QVariantMap{{QStringLiteral("tesseraId"), QStringLiteral("4242")}, {QStringLiteral("sessionId"), QStringLiteral("6000")}}));
    // The three entries differ on purpose: one is complete, one lacks its id, type and status, and
    // one is no dictionary at all.
    webService->answerCode(
        0,
        {{QStringLiteral("messages"),
          QVariantList{QVariantMap{{QStringLiteral("message"), QStringLiteral("hello")},
                                   {QStringLiteral("messageId"), QStringLiteral("m1")},
                                   {QStringLiteral("sentTime"), 1700000000.0},
                                   {QStringLiteral("type"), QStringLiteral("URL")},
                                   {QStringLiteral("status"), QStringLiteral("MAYBE")}},
                       QVariantMap{{QStringLiteral("message"), QStringLiteral("no type")}, {QStringLiteral("sentTime"), 1700000001.0}},
                       QStringLiteral("not a dictionary")}}},
        1059);
    mainQueue->runUntilIdle();
    const QVariantList list = session->userInfo().value(SessionInfoKey::messageList).toList();
    // The entry that is not a dictionary is dropped without spoiling the rest, and the other two
    // keep their order.
    ASSERT_EQ(list.size(), 2);
    const QVariantMap first = list[0].toMap();
    EXPECT_EQ(first.value(QStringLiteral("messageText")), QVariant(QStringLiteral("hello")));
    EXPECT_EQ(first.value(QStringLiteral("messageType")), QVariant(QStringLiteral("URL")));
    // The service's `status` is stored under `messageStatus`, even a value such as "MAYBE". In the
    // stored entry, `status` holds a line of text instead, so the two keys must not be mixed up.
    EXPECT_EQ(first.value(QStringLiteral("messageStatus")), QVariant(QStringLiteral("MAYBE")));
    EXPECT_EQ(first.value(QStringLiteral("status")).toString().count(QStringLiteral(" - ")), 1) << "the plain line";
    const QVariantMap second = list[1].toMap();
    // Without a type the message is still kept with its time, but it gets neither a type nor a
    // status line.
    EXPECT_TRUE(second.contains(QStringLiteral("messageTime")));
    EXPECT_FALSE(second.contains(QStringLiteral("status")));
    EXPECT_FALSE(second.contains(QStringLiteral("messageType")));

    // Without the transferred session's id there is no request.
    view = std::make_shared<RecordingSessionView>();
    auto other = makeSession({{SessionInfoKey::mode, QStringLiteral("CONSULT")}});
    other->startWithOptions({}, nullptr);
    // The count is still the one fetch of the first session. The consultation start logs the
    // missing id instead of sending a request.
    EXPECT_EQ(webService->requestsOf(1059).size(), 1u);
    EXPECT_TRUE(loggedMessages().contains(QStringLiteral("SessionId is nil for Consult Transfer Scenario.")));
}

// A quick double click on the view of all displays picks the display under
// the pointer, whatever place the entry of all displays has in the list.
TEST_F(SessionLifeTest, ADoubleClickOnAllDisplaysSelectsTheDisplayItHits) {
    using Event = platform::screensharing::ScreenSharingInputEvent;
    using Screen = platform::screensharing::ScreenSharingScreen;
    using namespace std::chrono_literals;
    auto session = makeSession();
    // The two displays lie side by side and split the full area at x = 100. A press at x = 150
    // therefore hits the right one and a press at x = 50 the left one, both at y = 50.
    const Screen all{true, QRectF(0, 0, 200, 100), {0, 0, 200, 100}, -1, {}};
    const Screen left{false, QRectF(0, 0, 100, 100), {0, 0, 100, 100}, 0, {}};
    const Screen right{false, QRectF(100, 0, 100, 100), {100, 0, 100, 100}, 1, {}};
    view->screenList = {all, left, right};
    view->assistMode = false;
    // The result says who gets the press: true means the session has used it up, false lets it go
    // on to the device.
    const auto press = [&](qint64 x, int button = Event::LeftButton) {
        Event event;
        event.kind = Event::MouseButton;
        event.button = button;
        event.state = Event::Down;
        event.x = x;
        event.y = 50;
        return session->handleSSInputEvent(event);
    };
    // The gap between the presses has to be above 0 and below 300 ms, with both ends excluded: 299
    // ms selects a display, while 300 ms and 0 ms do not.
    const struct {
        std::chrono::milliseconds apart;
        bool selects;
    } rows[] = {{299ms, true}, {300ms, false}, {0ms, false}, {1000ms, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.apart.count());
        // A row that succeeds leaves the right display selected, and a double click picks a
        // display just while all of them are shown, so each row goes back to the full view.
        view->selected = all;
        mainQueue->advance(5s);  // a press long after the last one only records its time
        EXPECT_FALSE(press(150));
        mainQueue->advance(row.apart);
        EXPECT_EQ(press(150), row.selects);
        EXPECT_EQ(view->selected == right, row.selects);
    }
    // Once a display is selected, presses go on to the device.
    view->selected = right;
    // 100 ms would be quick enough for a double click. The press is passed on because a single
    // display is already selected.
    mainQueue->advance(100ms);
    EXPECT_FALSE(press(50));

    // A right-button press leaves the time of the last press as it was.
    view->selected = all;
    mainQueue->advance(5s);
    // The left presses come at 0 and 200 ms with the right press at 100 ms between them. The last
    // one is still within 300 ms of the first, so it selects the left display, while the right
    // press itself goes on to the device.
    EXPECT_FALSE(press(50));
    mainQueue->advance(100ms);
    EXPECT_FALSE(press(50, Event::RightButton));
    mainQueue->advance(100ms);
    EXPECT_TRUE(press(50));
    EXPECT_EQ(view->selected, left);

    // In assist mode a double click only records the time.
    view->selected = all;
    view->assistMode = true;
    mainQueue->advance(5s);
    press(50);
    mainQueue->advance(100ms);
    // The timing alone would make this a double click, but in assist mode the press goes on to the
    // device.
    EXPECT_FALSE(press(50));

    // Escape leaves full screen; every key is taken.
    Event key;
    key.kind = Event::Keyboard;
    key.keyCode = Event::EscapeKeyCode;
    // Escape is taken whether or not the view fills the screen; the window is toggled just when it
    // does. The first press, outside full screen, must leave no toggle call behind.
    EXPECT_TRUE(session->handleSSInputEvent(key));
    EXPECT_FALSE(view->calls.contains(QStringLiteral("toggleWindowFullScreen")));
    view->fullScreen = true;
    EXPECT_TRUE(session->handleSSInputEvent(key));
    EXPECT_FALSE(view->fullScreen);
    Event motion;
    // Pointer motion without a button is not taken, so it goes on to the device.
    motion.kind = Event::Mouse;
    EXPECT_FALSE(session->handleSSInputEvent(motion));
}

} // namespace
