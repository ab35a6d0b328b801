// The long-poll transport of the server event transport, against the stand-in
// HTTP server, with its 60 s retries driven by a ManualQueue.

#include "LintelLog.h"
#include "LintelReceiverDelegate.h"
#include "TransportProtocolController.h"
#include "Waiting.h"

#include "platform/Json.h"
#include "platform/http/Session.h"
#include "testing/TestClock.h"
#include "testing/http/HttpServer.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using testing_support::HttpServer;
using Reply = HttpServer::Reply;

using testing_support::Patience;

// Lines of the framework's log, waited for across threads.
class LogLines {
public:
    LogLines() {
        lintel::setLogWriter([this](const QString& line) {
            std::lock_guard lock(mutex_);
            lines_.append(line);
            changed_.notify_all();
        });
    }
    ~LogLines() { lintel::setLogWriter(nullptr); }

    int count(const QString& message) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& line : lines_)
            n += line.endsWith(QLatin1Char(' ') + message);
        return n;
    }
    bool waitFor(const QString& message, int times = 1) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, Patience, [&] {
            int n = 0;
            for (const auto& line : lines_)
                n += line.endsWith(QLatin1Char(' ') + message);
            return n >= times;
        });
    }
    QStringList lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int countContaining(const QString& text) const {
        std::lock_guard lock(mutex_);
        return int(std::count_if(lines_.begin(), lines_.end(), [&](const QString& line) { return line.contains(text); }));
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    QStringList lines_;
};

// The owner of the transport: records events, answers session lists by script.
class Owner : public LintelReceiverDelegate, public SessionListDelegate {
public:
    void eventHandler(const QVariant& event) override {
        std::lock_guard lock(mutex_);
        events_.append(event);
        changed_.notify_all();
    }
    std::optional<QVariantList> sessionList() override {
        std::lock_guard lock(mutex_);
        if (lists_.empty())
            return std::nullopt;
        const QVariant next = lists_.front();
        lists_.pop_front();
        if (!next.isValid())
            return std::nullopt;
        return next.toList();
    }

    // An invalid value stands for "no list".
    void queueSessionList(const QVariant& list) {
        std::lock_guard lock(mutex_);
        lists_.push_back(list);
    }
    QVariantList events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool waitForEvents(int count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, Patience, [&] { return events_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    QVariantList events_;
    std::deque<QVariant> lists_;
};

// Answers the polls in order from a script; past its end every poll is refused
// with 500, which parks the loop on its retry.
class PollScript {
public:
    explicit PollScript(HttpServer& server) {
        server.route("POST", "/events", [this](const HttpServer::CapturedRequest&) { return next(); });
    }
    void add(Reply reply) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(reply));
    }
    // A poll that the server holds until release().
    void addHeld(Reply reply) {
        std::lock_guard lock(mutex_);
        held_ = true;
        replies_.push_back(std::move(reply));
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }

private:
    Reply next() {
        std::unique_lock lock(mutex_);
        if (replies_.empty())
            return Reply::text(500);
        Reply reply = replies_.front();
        replies_.pop_front();
        if (replies_.empty())
            changed_.wait_for(lock, Patience, [this] { return !held_; });
        return reply;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Reply> replies_;
    bool held_ = false;
};

Reply json(int status, const QByteArray& body) {
    Reply reply = Reply::text(status, body);
    reply.headers.append(HttpServer::Field("Content-Type", "application/json"));
    return reply;
}

QVariantMap bodyOf(const HttpServer::CapturedRequest& request) {
    const auto parsed = platform::parseJson(request.body);
    return parsed ? parsed->toMap() : QVariantMap();
}

class LongPollingTest : public ::testing::Test {
protected:
    // The URL session of the polls: the platform's own settings.
    virtual platform::http::SessionConfiguration sessionConfiguration() const { return {}; }

    void SetUp() override {
        session = platform::http::Session::create(sessionConfiguration());
        ASSERT_TRUE(server.listen());
        TransportProtocolController::Environment environment;
        environment.longPolling.session = session;
        environment.longPolling.retryQueue = clock.queue();
        environment.longPolling.clock = std::make_shared<platform::ManualClock>(clock.clock());
        controller = TransportProtocolController::init(environment);
        controller->registerDelegate(owner);
    }

    void TearDown() override {
        controller->setStopped(true);
        server.stop();  // no request reaches the script once it is gone
        session->invalidateAndCancel();
        // Every poll has ended, and its handler returned, before the retry runs:
        // a retry parked later would never run, and the loop, holding the retry
        // queue that holds it, would outlive the test.
        EXPECT_TRUE(lintel_test::waitUntil([this] { return pollsSettled(); }));
        clock.advance(60s);
    }

    // No poll outstanding and no handler of one still running: the handler logs
    // the status first and parks its retry or starts the next poll afterwards.
    bool pollsSettled() const {
        const int started = pollsStarted();
        if (pollsEnded() != started)
            return false;
        session->delegateQueue()->sync([] {});
        return pollsStarted() == started;
    }

    int pollsStarted() const { return log.countContaining(QStringLiteral("[LongPolling][Connection Request]")); }
    int pollsEnded() const { return log.countContaining(QStringLiteral(" response status code: ")); }

    void connect(const QVariant& sessionId = QStringLiteral("4711")) {
        controller->connectToServer(TransportProtocolController::ProtocolLongPolling, sessionId, server.url("/events"), QString());
    }

    // The loop has parked on its 60 s retry (the script ran out, or a refusal).
    bool waitForRetry() {
        return lintel_test::waitUntil([this] { return clock.queue()->pendingCount() > 0; });
    }

    LogLines log;
    HttpServer server;
    PollScript script{server};
    testing_support::TestClock clock;
    std::shared_ptr<platform::http::Session> session;
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<TransportProtocolController> controller;
};

// The event server answers from the millisecond of its last answer on: an
// event of that millisecond comes in the next reply too, and is handled once.
// The same event after a reply without it is a new one.
TEST_F(LongPollingTest, AnEventThatTheReplyBeforeHeldIsHandledOnce) {
    script.add(json(200, R"({"response":[{"command":"GET_PENDING_UPLOADS","txnId":"T-1"}]})"));
    script.add(json(200, R"({"response":[{"command":"GET_PENDING_UPLOADS","txnId":"T-1"},{"command":"SPEEDTEST","txnId":"T-2"}]})"));
    script.add(json(200, R"({"response":[{"command":"SPEEDTEST","txnId":"T-2"}]})"));
    script.add(json(200, R"({"response":[]})"));
    script.add(json(200, R"({"response":[{"command":"SPEEDTEST","txnId":"T-2"}]})"));
    connect();
    ASSERT_TRUE(owner->waitForEvents(5));
    ASSERT_TRUE(waitForRetry());
    QStringList handled;
    for (const QVariant& reply : owner->events())
        for (const QVariant& event : reply.toMap().value("response").toList())
            handled.append(event.toMap().value("command").toString() + u' ' + event.toMap().value("txnId").toString());
    EXPECT_EQ(handled.join(", ").toStdString(), "GET_PENDING_UPLOADS T-1, SPEEDTEST T-2, SPEEDTEST T-2");
}

TEST_F(LongPollingTest, RequestCarriesTheBodyAndTheSessionListOfThePreviousReply) {
    script.add(json(200, R"({"response":[{"command":"A"}]})"));
    script.add(json(200, R"({"response":[{"command":"B"}]})"));
    script.add(json(200, R"({"response":[]})"));
    owner->queueSessionList(QVariantList{"s1", 22});
    owner->queueSessionList(QVariantList());
    owner->queueSessionList(QVariant());
    connect();
    ASSERT_TRUE(server.waitForRequests(4));
    ASSERT_TRUE(waitForRetry());

    const auto requests = server.requests();
    const auto& first = requests.at(0);
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.header("Accept"), "application/json");
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    EXPECT_EQ(first.header("Content-Length"), QByteArray::number(first.body.size()));
    EXPECT_EQ(first.header("Authorization"), QByteArray());
    // Whole milliseconds of the clock, written as the platform writes a whole number.
    EXPECT_TRUE(first.body.contains(R"("timestamp":1700000000000)")) << first.body.constData();
    const QVariantMap expectedFirst{
        {"channel", "events"},
        {"timestamp", qint64(1700000000000)},
        {"inputParams", QVariantMap{{"clientId", qint64(4711)}}},
    };
    EXPECT_EQ(bodyOf(first), expectedFirst);

    // Each later poll carries the list fetched at the reply before it: the
    // empty list too, and no key once the source has none.
    EXPECT_EQ(bodyOf(requests.at(1)).value("inputParams").toMap().value("sessionIds"), (QVariantList{"s1", qint64(22)}));
    const QVariantMap third = bodyOf(requests.at(2)).value("inputParams").toMap();
    ASSERT_TRUE(third.contains("sessionIds"));
    EXPECT_EQ(third.value("sessionIds").toList(), QVariantList());
    EXPECT_FALSE(bodyOf(requests.at(3)).value("inputParams").toMap().contains("sessionIds"));

    ASSERT_TRUE(owner->waitForEvents(3));
    const auto events = owner->events();
    EXPECT_EQ(events.at(0).toMap().value("response").toList().at(0).toMap().value("command"), "A");
    EXPECT_EQ(events.at(2).toMap().value("response").toList(), QVariantList());
    EXPECT_TRUE(log.lines().at(0).startsWith(
        "LogType=Lintel Type=Info -[LTLongPollingTransport longPoll:]:"))
        << log.lines().at(0).toStdString();
    EXPECT_GE(log.count("response didReceiveData"), 3);
}

TEST_F(LongPollingTest, ClientIdIsTheSessionIdAsA32BitInteger) {
    const struct {
        QVariant sessionId;
        qint64 clientId;
    } cases[] = {
        {QStringLiteral("4711"), 4711},
        {qint64(4711), 4711},
        {QStringLiteral("advisor"), 0},
        {qint64(0x100000005), 5},
    };
    for (const auto& c : cases) {
        const auto before = server.requestCount();
        connect(c.sessionId);
        ASSERT_TRUE(server.waitForRequests(before + 1));
        ASSERT_TRUE(waitForRetry());
        EXPECT_EQ(bodyOf(server.requests().back()).value("inputParams").toMap().value("clientId"), c.clientId)
            << c.sessionId.toString().toStdString();
        controller->setStopped(true);
        clock.advance(60s);
        controller->setStopped(false);
    }
}

TEST_F(LongPollingTest, RepliesBelow300PollAgainAtOnceAndOnlyAResponseIsDelivered) {
    script.add(Reply::text(204));
    script.add(json(200, R"({"response":null})"));
    script.add(json(200, "not json"));
    script.add(json(200, R"(["response"])"));
    script.add(json(200, R"({"other":1})"));
    script.add(json(299, R"({"response":[{"command":"LAST"}]})"));
    connect();
    ASSERT_TRUE(server.waitForRequests(7));
    ASSERT_TRUE(waitForRetry());
    ASSERT_TRUE(owner->waitForEvents(1));
    EXPECT_EQ(owner->events().size(), 1);
    EXPECT_EQ(owner->events().at(0).toMap().value("response").toList().at(0).toMap().value("command"), "LAST");
    EXPECT_EQ(log.count("response status code: 204"), 1);
}

TEST_F(LongPollingTest, RefusedPollIsDroppedAndRetriedOnce60SecondsLater) {
    script.add(json(300, R"({"response":[{"command":"DROPPED"}]})"));
    connect();
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(waitForRetry());
    EXPECT_EQ(clock.queue()->pendingCount(), 1u);

    clock.advance(59s);
    EXPECT_EQ(server.requestCount(), 1u);
    script.add(json(200, R"({"response":[{"command":"AFTER"}]})"));
    clock.advance(1s);
    EXPECT_EQ(log.count("conxnRetryAfterTimeout"), 1);
    ASSERT_TRUE(server.waitForRequests(3));  // the retry, then the poll its reply starts
    ASSERT_TRUE(owner->waitForEvents(1));
    EXPECT_EQ(owner->events().size(), 1);
    EXPECT_EQ(owner->events().at(0).toMap().value("response").toList().at(0).toMap().value("command"), "AFTER");
    EXPECT_EQ(log.count("response status code: 300"), 1);
}

TEST_F(LongPollingTest, DroppedConnectionWaitsForTheRetryInsteadOfPollingAtOnce) {
    Reply dropped;
    dropped.dropWithoutAnswer = true;
    script.add(dropped);
    connect();
    ASSERT_TRUE(waitForRetry());
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(log.count("response status code: 0"), 1);

    clock.advance(60s);
    EXPECT_TRUE(server.waitForRequests(2));
}

// Polls whose whole reply may take a second.
class LongPollingDeadlineTest : public LongPollingTest {
protected:
    platform::http::SessionConfiguration sessionConfiguration() const override {
        platform::http::SessionConfiguration configuration;
        configuration.timeoutIntervalForReply = 1;
        return configuration;
    }
};

// A reply with a status below 300 that is no whole answer (over the poll's
// limit, broken off, or past its time) is an error: the loop waits for its
// retry instead of polling again at once, and delivers nothing.
TEST_F(LongPollingDeadlineTest, AReplyOverItsLimitBrokenOffOrPastItsTimeWaitsForTheRetry) {
    Reply oversize = json(200, QByteArray());
    oversize.chunked = true;
    const QByteArray megabyte(1 << 20, 'x');
    oversize.pieces.push_back({QByteArray(R"({"response":[{"command":"HUGE"}],"pad":")")});
    for (int i = 0; i < 17; ++i)
        oversize.pieces.push_back({megabyte});
    Reply brokenOff = json(200, R"({"response":[{"command":"CUT"}]})");
    brokenOff.dropAfterBodyBytes = 10;
    Reply dripping = Reply::slowBody({"{\"response\"", ":[{\"command\"", ":\"SLOW\"}", "]}"}, 400ms);
    const struct {
        const char* what;
        Reply reply;
    } cases[] = {{"over the limit", oversize}, {"broken off", brokenOff}, {"past its time", dripping}};
    for (const auto& c : cases) {
        const auto before = server.requestCount();
        script.add(c.reply);
        connect();
        ASSERT_TRUE(server.waitForRequests(before + 1)) << c.what;
        ASSERT_TRUE(waitForRetry()) << c.what;
        EXPECT_TRUE(lintel_test::waitUntil([this] { return pollsSettled(); })) << c.what;
        EXPECT_EQ(server.requestCount(), before + 1) << c.what << ": polled again at once";
        EXPECT_TRUE(owner->events().isEmpty()) << c.what;
        controller->setStopped(true);
        clock.advance(60s);
        controller->setStopped(false);
    }
    EXPECT_EQ(log.countContaining(QStringLiteral("[LongPolling][Error]")), 3);
}

TEST_F(LongPollingTest, StopLetsTheOutstandingReplyThroughAndSendsNothingMore) {
    script.addHeld(json(200, R"({"response":[{"command":"LATE"}]})"));
    connect();
    ASSERT_TRUE(server.waitForRequests(1));
    controller->setStopped(true);
    script.release();

    ASSERT_TRUE(log.waitFor("[LongPolling][STOPPED]"));
    ASSERT_TRUE(owner->waitForEvents(1));
    EXPECT_EQ(owner->events().size(), 1);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(clock.queue()->pendingCount(), 0u);

    // Clearing the flag does not bring an ended loop back.
    controller->setStopped(false);
    clock.advance(120s);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(LongPollingTest, StopEndsTheLoopAtTheRetry) {
    connect();
    ASSERT_TRUE(waitForRetry());
    controller->setStopped(true);
    clock.advance(60s);
    EXPECT_EQ(log.count("[LongPolling][STOPPED]"), 1);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(clock.queue()->pendingCount(), 0u);
}

TEST_F(LongPollingTest, ControllerThatIsGoneEndsTheLoop) {
    connect();
    ASSERT_TRUE(waitForRetry());
    controller.reset();
    clock.advance(60s);
    EXPECT_EQ(server.requestCount(), 1u);
    controller = TransportProtocolController::init();  // for TearDown
}

TEST_F(LongPollingTest, OtherProtocolNumbersSendNothing) {
    for (int protocol : {-1, 3, 7}) {
        controller->connectToServer(protocol, "4711", server.url("/events"), QString());
        EXPECT_EQ(controller->webSocket(), nullptr);
    }
    controller->connectToServer(TransportProtocolController::ProtocolLogOnly, "4711", server.url("/events"), QString());
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.at(0).startsWith("LogType=Lintel Type=Info "
                                       "-[TransportProtocolController connectToServer:sessionID:serverURL:authToken:]:"));
    EXPECT_TRUE(lines.at(0).endsWith(
        QStringLiteral(" [CommetD][Connection Request][sessionId: 4711][serverUrl: %1]").arg(server.url("/events"))));
    EXPECT_EQ(server.requestCount(), 0u);
}

} // namespace
