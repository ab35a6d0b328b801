#include "app/NativeBridge/base/NativeBridgeData.h"
#include "app/NativeBridge/manager/NativeBridgeManager.h"
#include "app/NativeBridge/base/NativeBridgeConstants.h"
#include "app/NativeBridge/http/FeldsparNativeClient.h"
#include "app/NativeBridge/http/tests/LogCapture.h"
#include "app/NativeBridge/http/tests/ScriptedTransport.h"

#include "platform/Json.h"
#include "platform/SharedInstance.h"
#include "platform/http/UrlError.h"
#include "testing/TemporaryHome.h"
#include "testing/TestClock.h"

#include <gtest/gtest.h>

#include <deque>

using namespace tessera;
using tessera::test_support::LogCapture;
using tessera::test_support::ScriptedTransport;

namespace {

using namespace std::chrono_literals;

struct Update {
    int state;
    QString message;
};

class RecordingDelegate : public NativeBridgeDelegate {
public:
    void didReceivedUpdate(NativeBridgeState state, const QString& statusMessage) override {
        updates.push_back({static_cast<int>(state), statusMessage});
        if (onUpdate)
            onUpdate(state);
    }
    QList<int> states() const {
        QList<int> numbers;
        for (const Update& update : updates)
            numbers.append(update.state);
        return numbers;
    }

    std::vector<Update> updates;
    std::function<void(NativeBridgeState)> onUpdate;
};

QByteArray sessionReply(qint64 code, const QString& message = QStringLiteral("invited")) {
    return platform::writeJson(QVariantMap{
                                   {"responseCode", platform::number(code)},
                                   {"responseMessage", message},
                                   {"data", QVariantMap{{"diagInfo", QVariantMap{{"diagSessionId", "D-1"}, {"notificationSent", true}}},
                                                        {"deviceInfo", QVariantMap{{"pushEligible", true}}}}},
                               })
        .value();
}

// A poll reply with these event ids; none: without an event list.
QByteArray pollReply(std::optional<QList<qint64>> events, qint64 code = 0, const QString& message = QStringLiteral("news")) {
    QVariantMap reply{{"responseCode", platform::number(code)}, {"responseMessage", message}};
    if (events) {
        QVariantList list;
        for (qint64 id : *events)
            list.append(QVariantMap{{"eventId", platform::number(id)}, {"sessionId", "D-1"}, {"ssType", "NBR"}});
        reply.insert("response", list);
    }
    return platform::writeJson(reply).value();
}

NBConfigurations configurationWithTimeout(qint64 seconds) {
    NBConfigurations configurations;
    configurations.supportedTestSuiteIds = {QStringLiteral("12")};
    configurations.sessionStatusTimeout = seconds;
    configurations.maxSessionCount = 2;
    return configurations;
}

NBSessionPayload payload() {
    return NBSessionPayload{NBDiagnosticsInfo{QStringLiteral("12"), QStringLiteral("Q-1"), QStringLiteral("900"), QStringLiteral("iPad")},
                            NBDeviceInfo{true, QStringLiteral("SERIAL")}, QStringLiteral("12345")};
}

class SessionManagerTest : public ::testing::Test {
protected:
    testing_support::TemporaryHome home;
    LogCapture log;
    testing_support::TestClock clock;
    std::shared_ptr<ScriptedTransport> transport;
    std::shared_ptr<NativeBridgeData> data = std::make_shared<NativeBridgeData>();
    const platform::ScopedOverride<NativeBridgeData> sharedData{&NativeBridgeData::setShared, data};
    std::shared_ptr<RecordingDelegate> delegate;
    std::deque<ScriptedTransport::Answer> sessionAnswers;
    std::deque<ScriptedTransport::Answer> pollAnswers;
    std::shared_ptr<NativeBridgeManager> manager;

    void SetUp() override {
        data->setNativeBridgeConfigurations(configurationWithTimeout(60));
        startOver();
    }
    // Releasing the manager cancels a poll still waiting; its completion, queued
    // on the clock's queue, holds the clients, and they hold that queue.
    void TearDown() override {
        manager.reset();
        clock.runUntilIdle();
    }

    // A new transport, delegate and manager, as for a new window.
    void startOver() {
        if (manager)
            manager->stop();
        clock.runUntilIdle();
        transport = std::make_shared<ScriptedTransport>(clock.queue());
        delegate = std::make_shared<RecordingDelegate>();
        sessionAnswers.clear();
        pollAnswers.clear();
        transport->setHeaderStorage({{QStringLiteral("X-Corvana-PWM-Token"), QStringLiteral("tok")}});
        transport->setResponder([this](const platform::http::Request& request) -> std::optional<ScriptedTransport::Answer> {
            auto& answers = request.url().endsWith(NativeBridgeConstants::ServiceConstants::sessionsPath) ? sessionAnswers : pollAnswers;
            if (answers.empty())
                return std::nullopt;  // held until cancelled
            ScriptedTransport::Answer answer = answers.front();
            answers.pop_front();
            return answer;
        });
        manager = NativeBridgeManager::create(delegate, client(QStringLiteral("https://facade.example")),
                                              client(QStringLiteral("https://ws.example")), clock.queue());
    }

    std::shared_ptr<FeldsparNativeClient> client(const QString& baseURL) {
        FeldsparNativeClient::Configuration configuration;
        configuration.baseURL = baseURL;
        configuration.authenticationStrategy = std::make_shared<PasswellAuthenticationStrategy>(
            QStringLiteral("/login"), QStringLiteral("tok"), QStringLiteral("advisor"));
        configuration.transport = transport;
        configuration.retries = 3;
        configuration.pauseQueue = clock.queue();
        return FeldsparNativeClient::create(std::move(configuration));
    }

    qsizetype pollCount() const {
        qsizetype polls = 0;
        for (const auto& request : transport->requests())
            polls += request.url().endsWith(NativeBridgeConstants::ServiceConstants::notificationsPath) ? 1 : 0;
        return polls;
    }
};

} // namespace

TEST_F(SessionManagerTest, EventSequencesBecomeStatesAndDecideTheNextPoll) {
    struct Case {
        const char* name;
        ScriptedTransport::Answer session;
        std::vector<ScriptedTransport::Answer> polls;
        QList<int> states;
        qsizetype pollsSent;  // the last one may be waiting for its answer
        std::optional<BubbleState> bubble;
    };
    const auto ok = [](const QByteArray& body) { return ScriptedTransport::reply(200, body); };
    const Case cases[] = {
        {"accepted, started, passed", ok(sessionReply(0)), {ok(pollReply({{8001}})), ok(pollReply({{8003}})), ok(pollReply({{8004}}))},
         {2, 4, 7, 9}, 3, BubbleState::diagnosticsStarted},
        {"declined", ok(sessionReply(0)), {ok(pollReply({{8002}}))}, {2, 5}, 1, BubbleState::notificationSuccess},
        {"nothing new, then failed", ok(sessionReply(0)), {ok(pollReply({{0}})), ok(pollReply(std::nullopt)), ok(pollReply({{8005}}))},
         {2, 10}, 3, BubbleState::notificationSuccess},
        {"poll refused: its events are not looked at", ok(sessionReply(0)), {ok(pollReply({{8001}}, 1, QStringLiteral("refused")))},
         {2, 5}, 1, BubbleState::notificationSuccess},
        {"accepted and started in one reply: two polls follow", ok(sessionReply(0)), {ok(pollReply({{8001, 8003}}))}, {2, 4, 7}, 3,
         BubbleState::diagnosticsStarted},
        {"passed, then an event after it in the same list", ok(sessionReply(0)), {ok(pollReply({{8004, 8001}}))}, {2, 9, 4}, 2,
         BubbleState::inviteAccepted},
        {"an unknown event alone ends the polling", ok(sessionReply(0)), {ok(pollReply({{8006}}))}, {2}, 1, BubbleState::notificationSuccess},
        {"an empty list ends the polling", ok(sessionReply(0)), {ok(pollReply({{}}))}, {2}, 1, BubbleState::notificationSuccess},
        {"an undecodable poll reply only logs", ok(sessionReply(0)), {ok("{\"responseCode\":\"0\"}")}, {2}, 1, BubbleState::notificationSuccess},
        {"a poll that fails in transfer only logs", ok(sessionReply(0)),
         {platform::http::UrlError::make(platform::http::UrlError::NetworkConnectionLost, QString())}, {2}, 1, BubbleState::notificationSuccess},
        {"session refused", ok(sessionReply(7, QStringLiteral("refused"))), {}, {3}, 0, std::nullopt},
        {"session reply undecodable", ok("{\"responseCode\":0,\"responseMessage\":\"x\"}"), {}, {3}, 0, std::nullopt},
        {"session call fails", platform::http::UrlError::make(platform::http::UrlError::TimedOut, QString()), {}, {3}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        sessionAnswers = {c.session};
        pollAnswers.assign(c.polls.begin(), c.polls.end());
        manager->initiateDiagnostics(payload());
        clock.runUntilIdle();
        EXPECT_EQ(delegate->states(), c.states);
        EXPECT_EQ(pollCount(), c.pollsSent);
        EXPECT_EQ(manager->bubbleState(), c.bubble);
    }
}

TEST_F(SessionManagerTest, TheRequestsCarryThePayloadTheSessionIdAndTheTime) {
    sessionAnswers = {ScriptedTransport::reply(200, sessionReply(0, QStringLiteral("sent")))};
    manager->initiateDiagnostics(payload());
    clock.runUntilIdle();
    ASSERT_EQ(transport->requestCount(), 2);
    const auto session = transport->requests().at(0);
    EXPECT_EQ(session.url(), QStringLiteral("https://facade.example/api/v1/nativebridge/diagnostics/sessions"));
    EXPECT_EQ(session.valueForHTTPHeaderField(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
    EXPECT_EQ(platform::parseJson(session.httpBody()).value(), QVariant(payload().toJson()));
    const auto poll = transport->requests().at(1);
    EXPECT_EQ(poll.url(), QStringLiteral("https://ws.example/nativebridge/diagnostics/notifications"));
    const QVariantMap body = platform::parseJson(poll.httpBody()).value().toMap();
    EXPECT_EQ(body.value("diagInfo"), QVariant(QVariantMap{{"diagSessionId", "D-1"}}));
    EXPECT_EQ(body.value("timestamp").toLongLong(), clock.now().toMSecsSinceEpoch());
    EXPECT_EQ(manager->diagSessionId(), QStringLiteral("D-1"));
    EXPECT_EQ(manager->currentBubbleStateStartTime(), clock.now().toMSecsSinceEpoch());
    ASSERT_EQ(delegate->updates.size(), 1u);
    EXPECT_EQ(delegate->updates[0].message, QStringLiteral("sent"));
}

TEST_F(SessionManagerTest, AStageTimesOutAtTheFirstPollStartedMoreThanTheTimeoutAfterItBegan) {
    struct Case {
        const char* name;
        std::chrono::milliseconds sinceStageBegan;
        bool timedOut;
    };
    const Case cases[] = {
        {"60,998 ms", 60998ms, false},
        {"60,999 ms count as 61 s", 60999ms, true},
        {"just begun", 0ms, false},
        {"a start time in the future", -5min, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->setCurrentBubbleStateStartTime(clock.now().toMSecsSinceEpoch() - c.sinceStageBegan.count());
        EXPECT_EQ(manager->checkIfTimedout(), c.timedOut);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Time elapsed: 61 seconds")));
    EXPECT_TRUE(log.contains(QStringLiteral("Session timeout occurred. 60 seconds have passed.")));

    // The clock is set back after the stage began.
    manager->setCurrentBubbleStateStartTime(clock.now().toMSecsSinceEpoch());
    clock.clock().setNow(clock.now().addSecs(-3600));
    EXPECT_FALSE(manager->checkIfTimedout());

    data->setNativeBridgeConfigurations(std::nullopt);
    manager->setCurrentBubbleStateStartTime(0);
    EXPECT_FALSE(manager->checkIfTimedout());
    EXPECT_TRUE(log.contains(QStringLiteral("Session timeout not configured.")));
}

TEST_F(SessionManagerTest, ATimedOutPollReportsItsStagesFailureAndStops) {
    struct Case {
        std::optional<BubbleState> stage;
        std::optional<int> state;
        const char* message;
    };
    const Case cases[] = {
        {BubbleState::notificationSuccess, 6, "Diagnostics failed due to invite timeout..."},
        {BubbleState::inviteAccepted, 8, "Diagnostics failed due to t&c timeout..."},
        {BubbleState::diagnosticsStarted, 10, "Diagnostics failed due to timeout..."},
        {BubbleState::diagnosticsCompleted, std::nullopt, ""},
        {std::nullopt, std::nullopt, ""},
    };
    manager->setDiagSessionId(QStringLiteral("D-1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage ? rawValue(*c.stage).toStdString() : "none");
        delegate->updates.clear();
        const qsizetype sent = transport->requestCount();
        manager->setBubbleState(c.stage);
        manager->setCurrentBubbleStateStartTime(clock.now().toMSecsSinceEpoch() - 61'000);
        manager->fetchDiagnosticsStatus();
        clock.runUntilIdle();
        EXPECT_EQ(transport->requestCount(), sent) << "no poll goes out";
        if (c.state) {
            ASSERT_EQ(delegate->updates.size(), 1u);
            EXPECT_EQ(delegate->updates[0].state, *c.state);
            EXPECT_EQ(delegate->updates[0].message, QLatin1String(c.message));
        } else {
            EXPECT_TRUE(delegate->updates.empty());
        }
    }
}

TEST_F(SessionManagerTest, DecodingAndClientErrorsAreLoggedByKindAndReportedOnlyForTheSession) {
    struct Case {
        const char* name;
        QByteArray body;
        const char* line;
    };
    const Case cases[] = {
        {"type mismatch", R"({"responseCode":"0","responseMessage":"x","data":{}})",
         "Type mismatch error for type 'Int': Expected to decode an integer but found a string instead."},
        {"value not found", R"({"responseCode":null,"responseMessage":"x"})", "Value not found for type 'Int': Expected an integer value but found null instead."},
        {"key not found", R"({"responseMessage":"x"})", "Key not found 'responseCode': No value associated with key \"responseCode\" at \"responseCode\"."},
        {"data corrupted", "not json", "Data corrupted: The given data was not valid JSON."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->updates.clear();
        sessionAnswers = {ScriptedTransport::reply(200, c.body)};
        manager->initiateDiagnostics(payload());
        clock.runUntilIdle();
        ASSERT_EQ(delegate->updates.size(), 1u);
        EXPECT_EQ(delegate->updates[0].state, 3);
        EXPECT_EQ(delegate->updates[0].message, QStringLiteral("Decoding error occurred."));
        EXPECT_TRUE(log.contains(QLatin1String(c.line)));
    }

    // A client that cannot sign in: its request has no host to sign in on.
    auto unsigned_ = std::make_shared<ScriptedTransport>(clock.queue());
    FeldsparNativeClient::Configuration configuration;
    configuration.baseURL = QStringLiteral("file:///nowhere");
    configuration.authenticationStrategy = std::make_shared<NoOpAuthenticationStrategy>();
    configuration.transport = unsigned_;
    auto client = FeldsparNativeClient::create(std::move(configuration));
    const PasswellAuthenticationStrategy strategy(QStringLiteral("/login"), QStringLiteral("t"), QStringLiteral("u"));
    client->setAuthenticationStrategy(&strategy);
    delegate->updates.clear();
    auto failing = NativeBridgeManager::create(delegate, client, nullptr, clock.queue());
    failing->initiateDiagnostics(payload());
    clock.runUntilIdle();
    ASSERT_EQ(delegate->updates.size(), 1u);
    EXPECT_EQ(delegate->updates[0].state, 3);
    EXPECT_EQ(delegate->updates[0].message, QStringLiteral("FeldsparNativeClientError encountered."));
    EXPECT_TRUE(log.contains(QStringLiteral("FeldsparNativeClientError: Invalid URL.")));
    EXPECT_EQ(unsigned_->requestCount(), 0);
}

TEST_F(SessionManagerTest, AStoppedSessionSendsNothingMoreAndReportsNothingMore) {
    sessionAnswers = {ScriptedTransport::reply(200, sessionReply(0))};
    manager->initiateDiagnostics(payload());
    clock.runUntilIdle();
    ASSERT_EQ(pollCount(), 1) << "the first poll waits for its answer";
    manager->stop();
    pollAnswers = {ScriptedTransport::reply(200, pollReply({{8001}}))};
    clock.runUntilIdle();
    manager->initiateDiagnostics(payload());
    manager->fetchDiagnosticsStatus();
    clock.advance(1h);
    EXPECT_EQ(delegate->states(), QList<int>{2});
    EXPECT_EQ(transport->requestCount(), 2);
}

TEST_F(SessionManagerTest, AWindowThatClosesOnAStateGetsNoFurtherState) {
    delegate->onUpdate = [this](NativeBridgeState state) {
        if (state == NativeBridgeState::inviteAccepted)
            manager->stop();
    };
    sessionAnswers = {ScriptedTransport::reply(200, sessionReply(0))};
    pollAnswers = {ScriptedTransport::reply(200, pollReply({{8001, 8003}}))};
    manager->initiateDiagnostics(payload());
    clock.runUntilIdle();
    EXPECT_EQ(delegate->states(), (QList<int>{2, 4}));
    EXPECT_EQ(pollCount(), 1);
}

TEST_F(SessionManagerTest, ReleasingTheManagerCancelsItsPollAndWithoutADelegatePollingGoesOn) {
    sessionAnswers = {ScriptedTransport::reply(200, sessionReply(0))};
    pollAnswers = {ScriptedTransport::reply(200, pollReply({{8001}}))};
    std::weak_ptr<RecordingDelegate> weakDelegate = delegate;
    delegate.reset();
    manager->initiateDiagnostics(payload());
    clock.runUntilIdle();
    EXPECT_TRUE(weakDelegate.expired());
    EXPECT_EQ(manager->bubbleState(), BubbleState::inviteAccepted);
    EXPECT_EQ(pollCount(), 2) << "the second poll waits for its answer";

    const std::weak_ptr<NativeBridgeManager> weakManager = manager;
    manager.reset();
    EXPECT_TRUE(weakManager.expired());
    clock.runUntilIdle();
    EXPECT_EQ(pollCount(), 2);
}
