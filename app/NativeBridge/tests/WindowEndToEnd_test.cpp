// A whole remote diagnostics run: a host's 4000 message reaches the
// application delegate, the bridge opens the window, the window's session
// manager talks to a scripted back end (session, then notifications 8001 to
// 8005 one poll at a time, in virtual time), and Show Diagnostics sends the
// 4004 reply on channel 1. Pictures of each screen, light and dark.

#include "app/Tessera/composition/NativeBridgeComposition.h"
#include "app/NativeBridge/manager/NativeBridgeManager.h"
#include "app/NativeBridge/base/NativeBridgeConstants.h"
#include "app/NativeBridge/NativeBridgeStoryboard.h"
#include "app/NativeBridge/NativeBridgeViewController.h"
#include "app/NativeBridge/NotEligibleViewController.h"
#include "app/NativeBridge/http/FeldsparNativeClient.h"
#include "app/NativeBridge/http/tests/ScriptedTransport.h"
#include "app/NativeBridge/tests/BridgeTestSupport.h"
#include "app/channels/TSCommunicationChannel.h"
#include "app/shell/TSSAppDelegate.h"

#include "platform/Json.h"
#include "testing/Screenshots.h"
#include "testing/TestClock.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

using namespace tessera;
using namespace tessera::bridge_test;
using tessera::test_support::ScriptedTransport;

namespace {

// Channel 1, the link to the agent: what the application sends the host.
class RecordingAgentLink : public TSCommunicationChannel {
public:
    // Stores the payload under the lock, then reports success with an empty reply and no error.
    // The handler runs after the lock is released, so it may call sent() or sendData() itself
    // without a deadlock.
    void sendData(const QVariant& payload, ReplyHandler handler) override {
        {
            std::lock_guard lock(mutex_);
            sent_.append(payload.toMap());
        }
        if (handler)
            handler(QVariant(), std::nullopt);
    }
    void stopWithBlock(CompletionBlock) override {}
    // Returns a copy made under the lock, so a test can go through it while more messages arrive.
    QList<QVariantMap> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    mutable std::mutex mutex_;
    QList<QVariantMap> sent_;
};

// Passes what the host message handler asks for on to the application delegate. The delegate's
// hooks, set in SetUp(), then lead to the bridge, so a test request takes the whole route instead
// of calling the bridge directly.
class DelegateHost : public NativeBridgeHost {
public:
    explicit DelegateHost(std::shared_ptr<TSSAppDelegate> delegate) : delegate_(std::move(delegate)) {}
    void startDiagnostics(const NBRequestPtr& request) override { delegate_->startDiagnostics(request); }
    void closeDiagnosticsRow(const QString& tabId, const QString& suiteId) override { delegate_->closeDiagnosticsRow(tabId, suiteId); }

private:
    std::shared_ptr<TSSAppDelegate> delegate_;
};

QByteArray json(const QVariantMap& map) {
    return platform::writeJson(map).value();
}

// The answer to the session request. Its session id, D-1, is the one that event() puts in each
// notification, so the two must be changed together.
ScriptedTransport::Answer sessionCreated() {
    return ScriptedTransport::reply(
        200, json({{"responseCode", platform::number(qint64(0))},
                   {"responseMessage", "invited"},
                   {"data", QVariantMap{{"diagInfo", QVariantMap{{"diagSessionId", "D-1"}, {"notificationSent", true}}},
                                        {"deviceInfo", QVariantMap{{"pushEligible", true}}}}}}));
}

// The answer to one poll, carrying a single notification. The response field is a list, so the
// event is wrapped in one even when alone.
ScriptedTransport::Answer event(qint64 id) {
    return ScriptedTransport::reply(
        200, json({{"responseCode", platform::number(qint64(0))},
                   {"responseMessage", "news"},
                   {"response", QVariantList{QVariantMap{{"eventId", platform::number(id)}, {"sessionId", "D-1"}, {"ssType", "NBR"}}}}}));
}

// Builds the host's 4000 message. The tab and suite ids are what the tests later use to find the
// window, and the last four characters of the masked serial number, HG7F, are looked for in its
// title. The model decides which text a refused request shows.
QVariantMap hostRequest(const QString& tabId, const QString& suiteId, const QString& model) {
    return {{"MESSAGE_ID", platform::number(qint64(4000))},
            {"SHARE_TYPE", "NBR"},
            {"TAB_ID", tabId},
            {"SUITE_ID", suiteId},
            {"SUITE_NAME", "Resource inspector"},
            {"COMMUNICATION_TYPE", "CHAT"},
            {"SERIAL_NO", "F2LXK0AAHG7F"},
            {"MASKED_SERIAL_NO", "********HG7F"},
            {"DEVICE_MODEL", model},
            {"DIAGNOSTICS_SESSION_ID", "Q-77"},
            {"TXN_GUID", "guid-1"},
            {"CASEID", "900123"},
            {"CUSTOMER_NAME", "Ada"},
            {"DIAGNOSTICS_SUITE_MIN_DURATION", platform::number(qint64(2))},
            {"DIAGNOSTICS_SUITE_MAX_DURATION", platform::number(qint64(4))}};
}

// The parameter is the name of the interface style. It is stored as the style setting before
// anything is built and is also used to choose the appearance of the saved pictures.
class WindowEndToEndTest : public ::testing::TestWithParam<const char*> {
protected:
    // The order matters here. The style, channel, transport and manager factory are ready before
    // the bridge exists, and the hooks are set before the configuration is fetched, so the first
    // host message finds the whole chain connected.
    void SetUp() override {
        platform::UserDefaults::standardUserDefaults()->setObject(QString::fromLatin1(GetParam()), NativeBridgeConstants::interfaceStyleKey);
        TSCommunicationChannel::setChannelForTesting(1, agentLink);
        transport->setHeaderStorage({{QStringLiteral("X-Corvana-PWM-Token"), QStringLiteral("tok")}});
        // The session request is answered at once. Other requests stay open in the transport until
        // backEndSends() answers them, which lets a test look at the window between two
        // notifications.
        transport->setResponder([](const platform::http::Request& request) -> std::optional<ScriptedTransport::Answer> {
            if (request.url().endsWith(NativeBridgeConstants::ServiceConstants::sessionsPath))
                return sessionCreated();
            return std::nullopt;  // a poll waits for the test's next event
        });
        // Managers built here get two clients with different base addresses but one transport and
        // one virtual clock, so the test controls the traffic and the timing of both.
        DiagnosticsViewController::setManagerFactory([this](std::weak_ptr<NativeBridgeDelegate> delegate) {
            return NativeBridgeManager::create(std::move(delegate), client(QStringLiteral("https://facade.example")),
                                               client(QStringLiteral("https://ws.example")), clock.queue());
        });
        NativeBridge::Dependencies dependencies;
        dependencies.fetchConfig = [this](const QString&, std::function<void(bool)> completion) {
            // The configuration is stored before completion(true), so whoever is told of the
            // success can already read it.
            environment.data->setNativeBridgeConfigurations(configuration());
            completion(true);
        };
        bridge = makeApplicationNativeBridge(appDelegate, std::move(dependencies));
        TSSAppDelegate::DiagnosticsHooks hooks;
        // The bridge was made from the delegate and the delegate now calls back into the bridge.
        // The hooks go through the fixture's member, so they use whatever bridge it holds at the
        // time of the call.
        hooks.launchDiagnosticsUI = [this](const NBRequestPtr& request) { bridge->launchDiagnosticsUI(request); };
        hooks.closeDiagnosticsUI = [this](const QString& tabId, const QString& suiteId) { bridge->closeDiagnosticsUI(tabId, suiteId); };
        appDelegate->setDiagnosticsHooks(std::move(hooks));
        // This id comes back as tesseraId in the body of the session request, where the first test
        // checks it.
        appDelegate->fetchNativeBridgeConfig(QStringLiteral("12345"));
        settle();
    }
    // The bridge goes first, while the clock and transport still exist. The factory is cleared
    // because its lambda holds a pointer to this fixture. Both queues then run, so that leftover
    // work finishes while channel 1 is still the recorder and not the restored one.
    void TearDown() override {
        bridge.reset();
        DiagnosticsViewController::setManagerFactory(nullptr);
        testing_support::drainMainQueue();
        clock.runUntilIdle();
        TSCommunicationChannel::setChannelForTesting(1, nullptr);
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(NativeBridgeConstants::interfaceStyleKey);
    }

    std::shared_ptr<FeldsparNativeClient> client(const QString& baseURL) {
        FeldsparNativeClient::Configuration configuration;
        configuration.baseURL = baseURL;
        configuration.authenticationStrategy =
            std::make_shared<PasswellAuthenticationStrategy>(QStringLiteral("/login"), QStringLiteral("tok"), QStringLiteral("advisor"));
        configuration.transport = transport;
        configuration.retries = 3;
        // Pauses are scheduled on the test clock, so they pass in virtual time and the test does
        // not really wait.
        configuration.pauseQueue = clock.queue();
        return FeldsparNativeClient::create(std::move(configuration));
    }
    // The back end's answers run, then what they post to the main queue.
    void settle() {
        // Work on one queue may post to the other: an answer goes to the main queue, and the code
        // there may send the next request. Three rounds let such a chain run on. A failed ASSERT
        // leaves only this helper, not the test that called it.
        for (int round = 0; round < 3; ++round) {
            clock.runUntilIdle();
            ASSERT_TRUE(testing_support::drainMainQueue());
        }
    }
    void hostSends(const QVariantMap& message) {
        // The reply callback reports each message as sent but keeps none of them. The replies the
        // tests examine are those on channel 1.
        NBHostMessages::handle(message, std::make_shared<DelegateHost>(appDelegate), [](const QVariantMap&, std::function<void()> sent) {
            if (sent)
                sent();
        });
        settle();
    }
    // Answers one open poll with one event. The clock has to run inside the wait, because the next
    // poll may be due only after some virtual time; without a waiting request there would be
    // nothing to answer.
    void backEndSends(qint64 eventId) {
        ASSERT_TRUE(testing_support::waitUntil([this] {
            clock.runUntilIdle();
            return transport->waitingCount() > 0;
        }));
        ASSERT_TRUE(transport->answerWaiting(event(eventId)));
        settle();
    }
    QString status(DiagnosticsViewController* window) { return window->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(); }
    void picture(QWidget* window, const char* name) {
        // The screens follow the system's appearance, and so does the desktop's palette.
        const auto appearance = QLatin1String(GetParam()) == QLatin1String("Dark") ? testing_support::Appearance::Dark
                                                                                  : testing_support::Appearance::Light;
        EXPECT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("remote-diagnostics/") + QLatin1String(name), appearance));
    }

    BridgeEnvironment environment;
    // Declared before the transport, whose initializer already uses clock.queue(): members are
    // built in the order of declaration and destroyed in reverse.
    testing_support::TestClock clock;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>(clock.queue());
    std::shared_ptr<RecordingAgentLink> agentLink = std::make_shared<RecordingAgentLink>();
    std::shared_ptr<TSSAppDelegate> appDelegate = std::make_shared<TSSAppDelegate>();
    std::shared_ptr<NativeBridge> bridge;
};

} // namespace

// Follows a successful run from the host's request to its reply. Suite 12 is one the configuration
// accepts, so a diagnostics window opens; suite 99 in the next test leads to the refusal screen.
TEST_P(WindowEndToEndTest, AHostRequestRunsToTheResultReplyOnChannelOne) {
    const auto& t = *environment.texts;
    hostSends(hostRequest(QStringLiteral("7"), QStringLiteral("12"), QStringLiteral("iPad Pro")));
    DiagnosticsViewController* window = bridge->diagnosticsViewController(QStringLiteral("7"), QStringLiteral("12"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->parentWindow());
    // The serial number's ending is required only if the title text has a placeholder to take it;
    // a title without %@ passes as it is.
    EXPECT_TRUE(window->parentWindow()->title().contains(QStringLiteral("HG7F")) || !t.title().contains(QStringLiteral("%@")));
    // The session reply came: the invitation is out.
    EXPECT_EQ(status(window).isEmpty(), false);
    const QList<platform::http::Request> requests = transport->requests();
    ASSERT_FALSE(requests.isEmpty());
    // The first request the transport saw must be the one that creates the session, since polls
    // can only follow it.
    const QVariantMap session = platform::parseJson(requests.front().httpBody()).value().toMap();
    EXPECT_EQ(session.value(QStringLiteral("tesseraId")).toString(), QStringLiteral("12345"));
    picture(window->parentWindow(), "sending");

    backEndSends(8001);
    EXPECT_EQ(status(window), t.inviteAccepted());
    picture(window->parentWindow(), "invite-accepted");
    // The run goes from 8001 straight to 8003, so the window must not depend on seeing 8002 in
    // between.
    backEndSends(8003);
    EXPECT_EQ(status(window), t.termsAndConditionAccepted());
    picture(window->parentWindow(), "started");
    backEndSends(8004);
    EXPECT_EQ(status(window), t.diagnosticsCompleted());
    picture(window->parentWindow(), "completed");

    // The click both sends the result and closes the window: the count at the end is 0, and the
    // window pointer is not used after this point.
    window->findChild<QPushButton*>(QStringLiteral("showDiagnosticsButton"))->click();
    settle();
    const QList<QVariantMap> sent = agentLink->sent();
    ASSERT_EQ(sent.size(), 1);
    // The reply repeats the request's tab id, 7, by which the host can tell which request it
    // belongs to.
    EXPECT_EQ(sent.front().value(QStringLiteral("MESSAGE_ID")).toLongLong(), 4004);
    EXPECT_EQ(sent.front().value(QStringLiteral("TAB_ID")).toString(), QStringLiteral("7"));
    EXPECT_EQ(sent.front().value(QStringLiteral("RESPONSE_CODE")).toLongLong(), 0);
    EXPECT_EQ(bridge->diagnosticsWindowCount(), 0);
}

// Covers the runs that must leave the host without a result: a failed one whose window is closed
// by hand, two devices that are not eligible, and an advisor without access.
TEST_P(WindowEndToEndTest, AFailedRunAndTheRefusalScreens) {
    hostSends(hostRequest(QStringLiteral("8"), QStringLiteral("12"), QStringLiteral("iPhone 15")));
    DiagnosticsViewController* window = bridge->diagnosticsViewController(QStringLiteral("8"), QStringLiteral("12"));
    ASSERT_TRUE(window);
    backEndSends(8001);
    backEndSends(8003);
    // The failure arrives after the terms were accepted, at the point where the other test sends
    // 8004.
    backEndSends(8005);
    EXPECT_EQ(status(window), environment.texts->diagnosticsFailed());
    picture(window->parentWindow(), "failed");
    // A closed window sends nothing to the host.
    window->parentWindow()->close();
    settle();
    // Closing the window is not the same as pressing Show Diagnostics: only the button leads to a
    // 4004 message.
    EXPECT_TRUE(agentLink->sent().isEmpty());

    // Two requests for the same suite under different tabs. Both screens must exist side by side,
    // so a screen is found by tab and suite together and the second does not replace the first.
    hostSends(hostRequest(QStringLiteral("9"), QStringLiteral("99"), QStringLiteral("MacBook Pro")));
    hostSends(hostRequest(QStringLiteral("10"), QStringLiteral("99"), QStringLiteral("iPhone 15")));
    NotEligibleViewController* mac = bridge->notEligibleViewController(QStringLiteral("9"), QStringLiteral("99"));
    NotEligibleViewController* phone = bridge->notEligibleViewController(QStringLiteral("10"), QStringLiteral("99"));
    ASSERT_TRUE(mac && phone);
    // The Mac's text has a link to the article; the phone's, checked in the screen tests, is
    // plain.
    EXPECT_TRUE(mac->findChild<QLabel*>(QStringLiteral("diagnosticsInfoLabel"))->text().contains(QStringLiteral("<a href")));
    picture(mac->parentWindow(), "not-eligible-mac");
    picture(phone->parentWindow(), "not-eligible-ios");

    // Access is withdrawn after the bridge was built and must count for the next request. Suite 12
    // on an iPad opens a diagnostics window in the first test, so the access setting alone makes
    // the difference here.
    environment.data->setDiagnosticsAccess(false);
    hostSends(hostRequest(QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("iPad Pro")));
    ASSERT_TRUE(bridge->notProvisionedWindow() && bridge->notProvisionedWindow()->isVisible());
    picture(bridge->notProvisionedWindow(), "not-provisioned");
    bridge->notProvisionedWindow()->close();
    // Still empty after all the requests above, so none of the refusals sent a message on channel
    // 1 either.
    EXPECT_TRUE(agentLink->sent().isEmpty());
}

// Runs each test twice, once per style, so both appearances get their checks and pictures.
INSTANTIATE_TEST_SUITE_P(Appearances, WindowEndToEndTest, ::testing::Values("Light", "Dark"));
