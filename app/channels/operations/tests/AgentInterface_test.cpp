// The object the agent calls: diagnostics requests and row closes, the
// agent's error reports, the launch configuration, auto-registration progress
// and live-monitoring token checks, directly and over a real link.
#include "OperationTestSupport.h"

#include "app/channels/operations/TSInterfaceImp.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSSGlobalData.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSUserSession.h"
#include "libs/launchagent/TSLaunchAgentLink.h"
#include "platform/UserDefaults.h"
#include "platform/ipc/LinkConnection.h"
#include "platform/ipc/LinkServer.h"
#include "testing/Waiting.h"

#include <thread>

namespace operations_testing {
namespace {

using tessera::TSInterfaceImp;

// The error codes count in this domain; the same code from another domain is expected to do
// nothing.
const QString AgentDomain = QStringLiteral("com.corvana.Halyard.TesseraAgent.distributedObject");

// Alerts stay open until the test answers them.
class HeldAlerts : public platform::AlertPresenter {
public:
    // Returns at once with the completion kept, unlike a real modal alert, so a test can look at
    // the interface while the alert is still open.
    void runModal(const platform::Alert& alert, Completion completion) override {
        std::lock_guard lock(mutex_);
        shown_.push_back(alert);
        open_.push_back(std::move(completion));
    }
    // A sheet is recorded like a modal alert and its parent widget is ignored, so tests need not
    // care which of the two was used.
    void beginSheetModal(const platform::Alert& alert, QWidget*, Completion completion) override {
        runModal(alert, std::move(completion));
    }
    // Answers the oldest open alert first. The completion is called after the lock is released: it
    // may present another alert, and runModal would then wait for a mutex that this thread already
    // holds.
    void answer(int response) {
        Completion completion;
        {
            std::lock_guard lock(mutex_);
            ASSERT_FALSE(open_.empty());
            completion = std::move(open_.front());
            open_.pop_front();
        }
        completion(response);
    }
    // Returns a copy made under the lock. Answered alerts stay in the list, so sizes and indexes
    // in a test count from its start: the third alert is shown()[2] even when the first two are
    // closed.
    std::vector<platform::Alert> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<platform::Alert> shown_;
    // Completions of the alerts not yet answered, in the order shown; shorter than shown_ as soon
    // as one is answered.
    std::deque<Completion> open_;
};

// Gives each test a signed-in advisor, a host of the newer protocol and an application delegate,
// with the interface built on the fixture's neighbours. A test that needs other neighbours
// replaces the interface itself.
class AgentInterfaceTest : public OperationTest {
public:
    void SetUp() override {
        OperationTest::SetUp();
        interface = std::make_shared<TSInterfaceImp>(neighbours());
        signIn();
        hostOfNewerProtocol();
        // The delegate is held by a process-wide object. Without it a diagnostics request does not
        // reach the bridge, as the first test shows by taking it away.
        tessera::TSSGlobalData::sharedInstance().setAppDelegate(std::make_shared<tessera::TSSAppDelegate>());
    }
    // The delegate and the token patience outlive the fixture, so they are put back here, or the
    // next test would start with them.
    void TearDown() override {
        tessera::TSSGlobalData::sharedInstance().setAppDelegate(nullptr);
        TSInterfaceImp::setTokenValidationPatienceForTesting(std::nullopt);
        OperationTest::TearDown();
    }

    std::shared_ptr<TSInterfaceImp> interface;
    // Not installed by SetUp: a test that wants alerts to stay open makes this the shared
    // presenter itself. Other tests find their alerts in the fixture's alerts.
    std::shared_ptr<HeldAlerts> heldAlerts = std::make_shared<HeldAlerts>();
};

// Covers both ways a message 4000 can go: share type NBR with a delegate present reaches the
// bridge and is acknowledged, and taking away either condition leaves the bridge and the host
// untouched.
TEST_F(AgentInterfaceTest, ADiagnosticsRequestGoesToTheBridgeIsAcknowledgedAndStillReachesTheFactory) {
    const QVariantMap request{{QStringLiteral("MESSAGE_ID"), number(4000)},
                              {QStringLiteral("SHARE_TYPE"), QStringLiteral("NBR")},
                              {QStringLiteral("TAB_ID"), number(5)},
                              {QStringLiteral("SUITE_ID"), QStringLiteral("S-9")},
                              {QStringLiteral("SERIAL_NO"), QStringLiteral("C02")},
                              {QStringLiteral("DIAGNOSTICS_SUITE_MAX_DURATION"), number(30)},
                              {QStringLiteral("TXN_GUID"), QStringLiteral("g-4000")}};
    interface->sendData(request, std::nullopt);
    ASSERT_EQ(application->diagnostics.size(), 1u);
    // Fields that the request lacks are expected as empty strings, not left out. The tab number 5
    // becomes the text "5", while the duration 30 stays a number; the minimum of 1 and the device
    // type Mac are defaults, since the request names neither.
    EXPECT_EQ(application->diagnostics[0]->toJson(), (QVariantMap{{QStringLiteral("tabId"), QStringLiteral("5")},
                                                                  {QStringLiteral("suiteId"), QStringLiteral("S-9")},
                                                                  {QStringLiteral("suiteName"), QString("")},
                                                                  {QStringLiteral("communicationType"), QString("")},
                                                                  {QStringLiteral("serialNumber"), QStringLiteral("C02")},
                                                                  {QStringLiteral("maskedSerialNumber"), QStringLiteral("C02")},
                                                                  {QStringLiteral("deviceModel"), QString("")},
                                                                  {QStringLiteral("qrt2SessionId"), QString("")},
                                                                  {QStringLiteral("txnGuid"), QStringLiteral("g-4000")},
                                                                  {QStringLiteral("caseId"), QString("")},
                                                                  {QStringLiteral("customerName"), QString("")},
                                                                  {QStringLiteral("deviceType"), QStringLiteral("Mac")},
                                                                  {QStringLiteral("minTestDuration"), number(1)},
                                                                  {QStringLiteral("maxTestDuration"), number(30)}}));
    ASSERT_EQ(agent->hostMessages().size(), 1u);
    // The acknowledgement repeats the request's TXN_GUID and tab, the latter as text here too. The
    // session identifier is empty, as the request brought none.
    EXPECT_EQ(agent->hostMessages()[0], (QVariantMap{{QStringLiteral("MESSAGE_ID"), number(4000)},
                                                     {QStringLiteral("DIAGNOSTICS_SESSION_ID"), QString("")},
                                                     {QStringLiteral("TXN_GUID"), QStringLiteral("g-4000")},
                                                     {QStringLiteral("TAB_ID"), QStringLiteral("5")},
                                                     {QStringLiteral("RESPONSE_CODE"), number(0)}}));
    EXPECT_EQ(loggedMessages().filter(QStringLiteral("Operation ID=4000, operation data=")).size(), 1);

    // Another share type, or no application delegate yet: only the factory.
    agent->clear();
    // The delegate is still set here, so the share type alone keeps this request from the bridge.
    interface->sendData(QVariantMap{{QStringLiteral("MESSAGE_ID"), number(4000)}, {QStringLiteral("SHARE_TYPE"), QStringLiteral("SSR")}},
                        std::nullopt);
    // The same request that was bridged above is sent again without a delegate, followed by a row
    // close (4003), which needs the delegate just as much.
    tessera::TSSGlobalData::sharedInstance().setAppDelegate(nullptr);
    interface->sendData(request, std::nullopt);
    interface->sendData(QVariantMap{{QStringLiteral("MESSAGE_ID"), number(4003)}, {QStringLiteral("TAB_ID"), number(5)}}, std::nullopt);
    // The bridge's list was not cleared, so its size of 1 is the first request; the agent's list
    // was, so it must be empty.
    EXPECT_EQ(application->diagnostics.size(), 1u);
    EXPECT_TRUE(application->closedRows.empty());
    EXPECT_TRUE(agent->sent().empty());
}

// Walks through the agent's error codes: 1000 asks the advisor whether to quit or continue, 1001
// reports a full queue, 1003 quits without asking. Code 1002, a foreign domain and a missing error
// must have no effect.
TEST_F(AgentInterfaceTest, TheAgentsErrorReportsShowTheirAlertsOnceAndQuitWhenAsked) {
    // Replaces the shared presenter for the length of this test; the override undoes itself when
    // it goes out of scope.
    const platform::ScopedOverride<platform::AlertPresenter> held(&platform::AlertPresenter::setShared, heldAlerts);
    const platform::Error standaloneError(AgentDomain, 1000);
    interface->sendData(QVariant(), standaloneError);
    // The second report arrives before the main queue has run, so the first alert is not even on
    // screen; still, one alert must come of the two.
    interface->sendData(QVariant(), standaloneError);
    EXPECT_TRUE(heldAlerts->shown().empty()) << "alerts wait for the main queue";
    mainQueue->runUntilIdle();
    ASSERT_EQ(heldAlerts->shown().size(), 1u);
    const platform::Alert standalone = heldAlerts->shown()[0];
    EXPECT_EQ(standalone.buttonTitles, (QStringList{tessera::localizedText(QStringLiteral("LOC_TSSQuitAppTitle")),
                                                    tessera::localizedText(QStringLiteral("LOC_Continue"))}));
    EXPECT_EQ(standalone.alertStyle, platform::AlertStyle::Critical);
    // The flag stays true because the held alert has not run its completion yet. Answering it is
    // what lets a later report show the alert again.
    EXPECT_TRUE(interface->standaloneModeAlert());
    // The button order above is Quit, then Continue, so the second button continues: the flag
    // falls and no window is asked to quit.
    heldAlerts->answer(platform::AlertSecondButtonReturn);
    EXPECT_FALSE(interface->standaloneModeAlert());
    EXPECT_TRUE(windows->quits.empty());

    // Once answered, the next report shows it again; Quit closes every window.
    interface->sendData(QVariant(), standaloneError);
    mainQueue->runUntilIdle();
    heldAlerts->answer(platform::AlertFirstButtonReturn);
    // The list holds one entry for each quit, with the flag it was called with, so this means one
    // quit, with false.
    EXPECT_EQ(windows->quits, std::vector<bool>{false});

    interface->sendData(QVariant(), platform::Error(AgentDomain, 1001));
    mainQueue->runUntilIdle();
    // Three in all: the standalone alert twice, then the full queue. Nobody answers this one, and
    // the later steps do not need it answered.
    ASSERT_EQ(heldAlerts->shown().size(), 3u);
    EXPECT_EQ(heldAlerts->shown()[2].messageText, tessera::localizedText(QStringLiteral("LOC_AgentQueueFullMessage")));
    EXPECT_EQ(heldAlerts->shown()[2].alertStyle, platform::AlertStyle::Critical);

    // Of these four reports the first alone may act. The quit list therefore grows from one entry
    // to two, and the alerts stay at three.
    interface->sendData(QVariant(), platform::Error(AgentDomain, 1003));
    interface->sendData(QVariant(), platform::Error(AgentDomain, 1002));
    interface->sendData(QVariant(), platform::Error(QStringLiteral("elsewhere"), 1003));
    interface->sendData(QVariant(), std::nullopt);
    mainQueue->runUntilIdle();
    EXPECT_EQ(windows->quits, (std::vector<bool>{false, false}));
    EXPECT_EQ(heldAlerts->shown().size(), 3u);
}

// The agent's quit reaches the main view controller: the advisor is signed
// out and the application quits after the quit's pause.
TEST_F(AgentInterfaceTest, WithoutAWindowsSubsystemTheAgentsQuitSignsOutAndQuits) {
    // The windows come from the real main view controller here, not from the fixture's recorder,
    // so the quit runs through to the application's termination.
    interface = std::make_shared<TSInterfaceImp>(neighbours(tessera::TSMainViewController::makeSessionWindows(tessera::TSMainViewController::sharedController())));
    // Puts the application delegate's timers on the test's queue, so that the pause before
    // quitting passes by advance() and not by real time.
    tessera::TSSAppDelegate::setTimerQueueForTesting(mainQueue);
    tessera::TSUserSession::currentSession()->setIsSessionValid(false);
    openWindow(tessera::TSScreenSharingRequest::requestWithInfo({{QStringLiteral("lsid"), QStringLiteral("LS-1")}}));
    interface->sendData(QVariant(), platform::Error(AgentDomain, 1003));
    EXPECT_EQ(applicationTerminations, 0) << "the quit waits for the main queue";
    mainQueue->runUntilIdle();
    // The timer may be queued only some time after runUntilIdle returns. Advancing before it is
    // there would move the clock past nothing, and the termination would never come.
    ASSERT_TRUE(testing_support::waitUntil([&] { return mainQueue->pendingCount() > 0; })) << "the quit's pause";
    EXPECT_EQ(applicationTerminations, 0);
    // Advancing by exactly the pause is enough to fire the timer; the zero checked just before
    // shows that nothing quit earlier.
    mainQueue->advance(tessera::TSMainViewController::QuitPause);
    EXPECT_TRUE(testing_support::waitUntil([&] { return applicationTerminations == 1; }));
    // The timer queue is process-wide and TearDown does not reset it, so the test does.
    tessera::TSSAppDelegate::setTimerQueueForTesting(nullptr);
}

// Each setConfiguration call starts from what the one before left behind, so the order of the
// steps matters: host name, flags and the count of initializations carry over.
TEST_F(AgentInterfaceTest, TheAgentsLaunchStateSetsTheFlagsAndKeepsTheTokenOutOfTheDefaultsFile) {
    const auto controller = tessera::TSMainViewController::sharedController();
    // A launch without any configuration is accepted too: it initializes the application and
    // leaves it out of standalone mode.
    EXPECT_EQ(interface->setConfiguration(QVariant()).value(), true);
    EXPECT_EQ(application->initializations.load(), 1);
    EXPECT_FALSE(controller->isStandalone());

    // Has to match the Environment entry below. With a different value this call would take the
    // path of the last step, which is refused and quits.
    application->environment = QStringLiteral("UAT");
    const QVariantMap configuration{{QStringLiteral("LaunchMode"), true},
                                    {QStringLiteral("ISNewQuillet"), false},
                                    {QStringLiteral("LaunchToken"), QStringLiteral("launch-secret")},
                                    {QStringLiteral("Environment"), QStringLiteral("UAT")},
                                    {QStringLiteral("HOST_APPLICATION"), QStringLiteral("Harbour")}};
    EXPECT_EQ(interface->setConfiguration(configuration).value(), true);
    EXPECT_EQ(application->initializations.load(), 2);
    EXPECT_TRUE(controller->isStandalone());
    EXPECT_FALSE(controller->isNewQuillet());
    EXPECT_EQ(controller->hostApp(), QStringLiteral("Harbour"));
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    // The token can be read through the defaults object although it must not be in the file behind
    // it. synchronize() comes before the file is read, so that a token meant for the file would
    // have been written by then.
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("launchToken")), QStringLiteral("launch-secret"));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("reuseLaunchToken")), QStringLiteral("YES"));
    ASSERT_TRUE(defaults->synchronize());
    QFile file(defaults->filePath());
    // A file that cannot be opened, for instance because nothing was written, skips the check, as
    // there is no content to search.
    if (file.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(file.readAll().contains("launch-secret"));
    }
    for (const QString& line : loggedMessages())
        EXPECT_FALSE(line.contains(QStringLiteral("launch-secret"))) << line.toStdString();

    // No host application named: the default; no environment: no check.
    EXPECT_EQ(interface->setConfiguration(QVariantMap{{QStringLiteral("ISNewQuillet"), true}}).value(), true);
    // The previous call had set Harbour; a configuration without a host name falls back to the
    // default and does not keep the old name.
    EXPECT_EQ(controller->hostApp(), QStringLiteral("Bastion"));
    EXPECT_TRUE(controller->isNewQuillet());
    EXPECT_TRUE(loggedMessages().contains(QStringLiteral("Host app is nil, setting it to Default=Bastion")));
    // Shows that the matching and the missing environment raised no alert, so the one counted
    // below belongs to the mismatch.
    EXPECT_TRUE(alerts->shown().empty());

    // Another environment than the application's ends the application.
    EXPECT_EQ(interface->setConfiguration(QVariantMap{{QStringLiteral("Environment"), QStringLiteral("PROD")}}).value(), false);
    // The false comes back at once, while the alert and the quit wait for the main queue. The
    // alert has a single button, so quitting is the advisor's one choice.
    mainQueue->runUntilIdle();
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown()[0].alert.buttonTitles, QStringList{tessera::localizedText(QStringLiteral("LOC_TSQuitTitle"))});
    EXPECT_EQ(windows->quits, std::vector<bool>{false});
}

// An observer of the state must find the counters of the same message, so they have to be stored
// before the state is.
TEST_F(AgentInterfaceTest, AutoRegistrationProgressSetsTheCountersBeforeTheState) {
    const auto session = tessera::TSUserSession::currentSession();
    // Progress without a state is ignored as a whole: the retry count of 1 is not taken over and
    // stays 0.
    EXPECT_FALSE(interface->autoRegistrationHandshake({{QStringLiteral("retryCount"), number(1)}}).value().isValid());
    EXPECT_EQ(session->autoRegistrationRetryCount(), 0);

    std::vector<std::pair<qint32, qint32>> seen;  // (state, retry count) as the observer finds them
    // Reads the count from the session at the moment the state changes. With the state stored
    // first, the observer would record (1, 0) and not (1, 2).
    session->addAutoRegistrationStateObserver([&](const qint32&, const qint32& state) {
        seen.emplace_back(state, session->autoRegistrationRetryCount());
    });
    const auto reply = interface->autoRegistrationHandshake(
        {{QStringLiteral("autoRegistrationState"), number(1)}, {QStringLiteral("retryCount"), number(2)},
         {QStringLiteral("maxRetryCount"), number(2)}});
    EXPECT_FALSE(reply.value().isValid());
    EXPECT_EQ(session->autoRegistrationMaxRetryCount(), 2);
    // One pair also means one notification: storing the two counters does not call the observer.
    EXPECT_EQ(seen, (std::vector<std::pair<qint32, qint32>>{{1, 2}}));
}

// The check blocks its caller until the web service has answered or the patience runs out; both
// ends are tested, as are the verdict sent to the agent and the log.
TEST_F(AgentInterfaceTest, ATokenCheckAnswersTheAgentWithTheVerdictAndNeverLogsTheToken) {
    const QVariantMap check{{QStringLiteral("kqToken"), QStringLiteral("kq-secret")}, {QStringLiteral("fromID"), QStringLiteral("a")}};
    // Code 0 is the one answer that makes a token valid. A reply without a code counts as a
    // refusal and carries no error; an error goes to the agent when the request itself failed.
    const struct {
        const char* name;
        std::function<void(FakeWebService&)> answer;
        bool valid;
        std::optional<qint64> errorCode;
    } rows[] = {
        {"valid", [](FakeWebService& w) { w.answerCode(0); }, true, std::nullopt},
        {"refused", [](FakeWebService& w) { w.answerCode(3); }, false, std::nullopt},
        {"no code", [](FakeWebService& w) { w.answer(QVariantMap{}); }, false, std::nullopt},
        {"no reply", [](FakeWebService& w) { w.fail(platform::Error(QStringLiteral("NSURLErrorDomain"), -1001)); }, false, -1001},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        agent->clear();
        // The call runs on a thread of its own because it waits for an answer that this test has
        // yet to give.
        std::thread agentCall([&] { interface->validateKQToken(check); });
        // The request must have arrived before it can be answered, and the other thread decides
        // when that is.
        ASSERT_TRUE(testing_support::waitUntil([&] { return webService->heldCount() == 1; }));
        row.answer(*webService);
        // After the join the call has returned and its response has been sent, so the agent's list
        // can be read without another wait.
        agentCall.join();
        ASSERT_EQ(agent->sent().size(), 1u);
        const QVariantMap response = agent->sent()[0].toMap().value(QStringLiteral("LiveMonitoring")).toMap();
        EXPECT_EQ(response.value(QStringLiteral("validateKQToken")), row.valid);
        // The error key must be absent, not empty, when the service did reply.
        if (row.errorCode)
            EXPECT_EQ(response.value(QStringLiteral("error")).value<platform::Error>().code(), *row.errorCode);
        else
            EXPECT_FALSE(response.contains(QStringLiteral("error")));
    }
    // The last of the requests of the four rows; they send the same parameters. The tesseraId is
    // not part of the check above, so the interface has to add it.
    const QVariantMap request = webService->requestsOf(1021).back();
    EXPECT_EQ(request.value(QStringLiteral("inputParams")).toMap(),
              (QVariantMap{{QStringLiteral("tesseraId"), QStringLiteral("4242")},
                           {QStringLiteral("kqToken"), QStringLiteral("kq-secret")},
                           {QStringLiteral("fromID"), QStringLiteral("a")}}));
    for (const QString& line : loggedMessages())
        EXPECT_FALSE(line.contains(QStringLiteral("kq-secret"))) << line.toStdString();

    // A web service that never answers does not hold the agent for ever.
    TSInterfaceImp::setTokenValidationPatienceForTesting(std::chrono::milliseconds(1));
    agent->clear();
    // Can run on the test's own thread, although nobody answers: with a patience of 1 ms the call
    // gives up by itself and reports the token as not valid.
    interface->validateKQToken(check);
    ASSERT_EQ(agent->sent().size(), 1u);
    EXPECT_EQ(agent->sent()[0].toMap().value(QStringLiteral("LiveMonitoring")).toMap().value(QStringLiteral("validateKQToken")), false);
    webService->answerCode(0);  // late: changes nothing
    EXPECT_EQ(agent->sent().size(), 1u);
}

// Plays the agent's side through a real connection, to show that calls, return values and waiting
// survive the way through the link.
TEST_F(AgentInterfaceTest, OverARealLinkTheAgentsCallsRunOnTheLinkThread) {
    // The object has to be vended before the connection is made, since the connection looks for it
    // under this name.
    auto server = platform::ipc::LinkServer::vend(tessera::launchagent::applicationLinkName(),
                                                  std::make_shared<tessera::TSLaunchAgentLinkObject>(interface));
    ASSERT_TRUE(server) << server.error().localizedDescription().toStdString();
    auto connection = platform::ipc::LinkConnection::connect(tessera::launchagent::applicationLinkName());
    ASSERT_TRUE(connection);
    tessera::TSLaunchAgentProxy application((*connection)->rootProxy().value());

    // One window with one session, which is why the reply below lists exactly one active session.
    openWindow(requestWithSessions({{QStringLiteral("lsid"), QStringLiteral("LS-1")}},
                                   {{{QStringLiteral("lsid"), QStringLiteral("LS-1")}, {QStringLiteral("caseId"), QStringLiteral("7")}}}));
    ASSERT_TRUE(application.sendData(QVariantMap{{QStringLiteral("MESSAGE_ID"), number(2002)},
                                                 {QStringLiteral("EVENT_TYPE"), QStringLiteral("GET_ACTIVE_SESSIONS")},
                                                 {QStringLiteral("TXN_GUID"), QStringLiteral("over-the-link")}},
                                     std::nullopt));
    ASSERT_EQ(agent->hostMessages().size(), 1u) << "the call returns once the reply has left";
    const QVariantMap reply = agent->hostMessages()[0];
    EXPECT_EQ(reply.value(QStringLiteral("TXN_GUID")), QStringLiteral("over-the-link"));
    EXPECT_EQ(reply.value(QStringLiteral("EVENT_PARAM")).toList().size(), 1);

    // Two things are checked: that the call came through the link, and then the answer it carried,
    // which is the interface's own true.
    const auto accepted = application.setConfiguration(QVariantMap{{QStringLiteral("HOST_APPLICATION"), QStringLiteral("Harbour")}});
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(*accepted);
    EXPECT_EQ(tessera::TSMainViewController::sharedController()->hostApp(), QStringLiteral("Harbour"));

    // The agent's validation call waits while the web service answers on another thread.
    agent->clear();
    // The validation below blocks the test's thread until it is answered, so the answer has to
    // come from this one, once the request is held.
    std::thread answering([this] {
        ASSERT_TRUE(testing_support::waitUntil([this] { return webService->heldCount() == 1; }));
        webService->answerCode(0);
    });
    // This check has no fromID, unlike the one in the test above, and is validated all the same.
    ASSERT_TRUE(application.validateKQToken({{QStringLiteral("kqToken"), QStringLiteral("t")}}));
    answering.join();
    ASSERT_EQ(agent->sent().size(), 1u);
    EXPECT_EQ(agent->sent()[0].toMap().value(QStringLiteral("LiveMonitoring")).toMap().value(QStringLiteral("validateKQToken")), true);

    (*connection)->invalidate();
    (*server)->invalidate();
}

} // namespace
} // namespace operations_testing
