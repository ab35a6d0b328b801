// The service-channel wrapper against the stand-in server.

#include "VQServiceChannel.h"
#include "VQServiceChannelDelegate.h"

#include "LintelLog.h"
#include "NSDictionaryJSONCategories.h"
#include "Waiting.h"

#include "VQPerson.h"
#include "VQService.h"
#include "VQServiceConfig.h"
#include "VQServiceError.h"

#include "platform/http/UrlError.h"
#include "testing/Waiting.h"
#include "testing/http/HttpServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using testing_support::HttpServer;
using Reply = HttpServer::Reply;
using platform::http::UrlError;

using lintel_test::waitUntil;
using testing_support::Patience;

// The web-service channel's part: a token, and a record of what it heard.
class ChannelOwner : public VQServiceChannelDelegate {
public:
    bool retryAnswer = false;

    void provideAuthenticationTokenWithCompletionHandler(TokenHandler handler) override {
        handler(QStringLiteral("advisor"), QStringLiteral("plain-token"), std::nullopt);
    }
    void vqServiceDidCreateNewSessionWithVqService(VQService&) override { bump(sessions); }
    platform::OptionalError vqServiceParseErrorFromHTTPResponse(VQService&, const Response&,
                                                                const QByteArray&) override {
        return std::nullopt;
    }
    void vqServiceLogMessage(VQService&, const QString& message, qint64) override {
        std::lock_guard lock(mutex);
        lines.append(message);
        changed.notify_all();
    }
    // Log lines arrive on the client's logging queue, after the outcomes.
    QStringList waitForLineContaining(const QString& part) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, Patience, [&] { return !lines.filter(part).isEmpty(); });
        return lines;
    }
    // So does the news of a new session, on the client's delegate queue.
    int waitForCount(const int& counter, int expected) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, Patience, [&] { return counter >= expected; });
        return counter;
    }
    void vqServiceHostBecameReachable(VQService&, const QString&, bool) override {}
    bool vqServiceShouldRetryFailedRequest(VQService&, const VQServiceRequestPtr&, const Response&, const QByteArray&,
                                           const platform::OptionalError&) override {
        bump(retryQuestions);
        return retryAnswer;
    }
    void vqServiceWillCreateNewSessionUsing(VQService&, const VQServiceRequestPtr&) override { bump(willCreate); }
    void vqServiceCreatedNewSessionFrom(VQService&, const Response&, const QByteArray&, const VQServiceRequestPtr&,
                                        const platform::OptionalError&) override {
        bump(created);
    }

    int count(const int& counter) {
        std::lock_guard lock(mutex);
        return counter;
    }

    std::mutex mutex;
    std::condition_variable changed;
    QStringList lines;
    int sessions = 0;
    int retryQuestions = 0;
    int willCreate = 0;
    int created = 0;

private:
    void bump(int& counter) {
        std::lock_guard lock(mutex);
        ++counter;
        changed.notify_all();
    }
};

struct Outcome {
    std::optional<platform::http::Response> response;
    QByteArray body;
    platform::OptionalError error;
    int calls = 0;
};

// Collects one completion; shared so that a late call finds it alive.
struct Waiter : std::enable_shared_from_this<Waiter> {
    std::mutex mutex;
    std::condition_variable done;
    Outcome outcome;

    VQServiceCompletionHandler handler() {
        return [self = shared_from_this()](const auto& response, const QByteArray& body,
                                           const platform::OptionalError& error) {
            std::lock_guard lock(self->mutex);
            self->outcome = {response, body, error, self->outcome.calls + 1};
            self->done.notify_all();
        };
    }
    Outcome wait() {
        std::unique_lock lock(mutex);
        done.wait_for(lock, Patience, [this] { return outcome.calls > 0; });
        return outcome;
    }
};

class ServiceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The framework's file log stays out of the user's folders.
        lintel::setLogWriter([](const QString&) {});
        ASSERT_TRUE(server.listen());
        server.route("POST", "/auth",
                     Reply::text(200, R"({"userDetails":{"id":77,"firstName":"Ann","lastName":"Lee"}})"));
        server.route("POST", "/tws/api",
                     Reply::text(200, R"({"responseCode":0,"responseMessage":"OK","returnParams":{"n":5}})"));
    }

    void TearDown() override { lintel::setLogWriter(nullptr); }

    void configure() {
        ASSERT_TRUE(channel->configureVQServiceInterfaceFor(server.url("/tws"), owner).ok());
    }

    Outcome request(const QString& path, qint64 method = 1, const VQServiceHeaders& headers = {},
                    const QByteArray& body = {}) {
        auto waiter = std::make_shared<Waiter>();
        channel->serviceRequestWithServicePath(path, headers, body, method, waiter->handler());
        return waiter->wait();
    }

    std::size_t countOf(const QByteArray& path) const {
        std::size_t n = 0;
        for (const auto& r : server.requests())
            n += r.path == path;
        return n;
    }

    HttpServer server;
    std::shared_ptr<ChannelOwner> owner = std::make_shared<ChannelOwner>();
    std::shared_ptr<VQServiceChannel> channel = VQServiceChannel::init();
};

TEST_F(ServiceChannelTest, NewWrapperIsEmpty) {
    EXPECT_EQ(channel->vqService(), nullptr);
    EXPECT_EQ(channel->delegate(), nullptr);
    EXPECT_TRUE(channel->endPoint().isEmpty());
    EXPECT_EQ(VQCommunicationStateFromRawValue(1), VQCommunicationState::authenticated);
    EXPECT_EQ(VQCommunicationStateFromRawValue(0), VQCommunicationState::failed);
    EXPECT_FALSE(VQCommunicationStateFromRawValue(2));
}

TEST_F(ServiceChannelTest, ConfiguringNeedsAUsableEndPoint) {
    for (const QString& bad : {QString(""), QString("not a url")}) {
        const auto result = channel->configureVQServiceInterfaceFor(bad, owner);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().domain(), UrlError::Domain);
        EXPECT_EQ(result.error().code(), 751);
        EXPECT_EQ(result.error().localizedDescription(), "Server end point not set");
        EXPECT_EQ(channel->vqService(), nullptr);
        EXPECT_EQ(channel->endPoint(), bad);
        EXPECT_EQ(channel->delegate(), owner);
    }
    configure();
    const auto service = channel->vqService();
    ASSERT_TRUE(service);
    EXPECT_EQ(service->config()->maxConcurrentConnections, 10u);
    EXPECT_EQ(service->config()->maxRetryCount, 3u);
    EXPECT_EQ(service->config()->baseURL, server.url("/tws/"));

    // A bad end point later keeps the working client.
    EXPECT_FALSE(channel->configureVQServiceInterfaceFor("", owner).ok());
    EXPECT_EQ(channel->vqService(), service);
}

TEST_F(ServiceChannelTest, RequestReturnsTheParsedReply) {
    configure();
    const Outcome done = request("/api", 1, {{"X-Case", "case-header-value"}}, R"({"api":1001,"inputParams":{}})");
    ASSERT_FALSE(done.error);
    ASSERT_TRUE(done.response);
    EXPECT_EQ(done.response->statusCode(), 200);
    platform::OptionalError parseError;
    const QVariantMap reply = NSDictionaryJSONCategories::jsonDataToDictionary(done.body, &parseError).toMap();
    EXPECT_EQ(reply.value("responseCode"), 0);
    EXPECT_EQ(reply.value("returnParams").toMap().value("n"), 5);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/auth");
    EXPECT_EQ(seen[0].header("X-Corvana-ZU-Username"), "advisor");
    EXPECT_EQ(seen[0].header("X-Corvana-OSX-SSO-Token"), "plain-token");  // text goes as it is
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].header("X-Case"), "case-header-value");
    EXPECT_EQ(seen[1].header("X-Corvana-Client-Type"), "MACOS");
    EXPECT_EQ(seen[1].body, R"({"api":1001,"inputParams":{}})");
    EXPECT_EQ(owner->count(owner->willCreate), 1);
    EXPECT_EQ(owner->count(owner->created), 1);
    EXPECT_EQ(owner->waitForCount(owner->sessions, 1), 1);
    const QStringList lines = owner->waitForLineContaining("Adding request");
    EXPECT_TRUE(lines.contains("Session Created for Ann Lee."));
    EXPECT_FALSE(lines.join('\n').contains("case-header-value")) << "header values stay out of log lines";
    EXPECT_FALSE(lines.join('\n').contains("plain-token"));
}

TEST_F(ServiceChannelTest, ConcurrentRequestsShareOneSession) {
    Reply slowAuth = Reply::text(200, R"({"userDetails":{"id":77,"firstName":"Ann","lastName":"Lee"}})");
    slowAuth.delay = 200ms;
    slowAuth.headers.append(HttpServer::Field("Set-Cookie", "twsid=t1; Path=/"));
    server.route("POST", "/auth", slowAuth);
    configure();
    std::vector<std::shared_ptr<Waiter>> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.push_back(std::make_shared<Waiter>());
        channel->serviceRequestWithServicePath("/api", {}, "{}", 1, waiters.back()->handler());
    }
    for (auto& waiter : waiters)
        EXPECT_FALSE(waiter->wait().error);
    EXPECT_EQ(countOf("/auth"), 1u);
    for (const auto& seen : server.requests()) {
        if (seen.path != "/tws/api")
            continue;
        EXPECT_EQ(seen.header("X-Corvana-Client-Type"), "MACOS");
        EXPECT_TRUE(seen.header("Cookie").contains("twsid=t1"));
    }
    // This framework's build of the client logs the waiting path.
    const QStringList lines = owner->waitForLineContaining("Finished waiting for session...");
    EXPECT_TRUE(lines.contains("Waiting for session..."));
}

TEST_F(ServiceChannelTest, NoHeadersAndNoBody) {
    configure();
    const Outcome done = request("/api", 0);
    EXPECT_FALSE(done.error);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_TRUE(seen[1].body.isEmpty());
    EXPECT_EQ(seen[1].header("Content-Length"), "0");
}

TEST_F(ServiceChannelTest, RequestBeforeAnyClientFails) {
    const Outcome done = request("/api");
    ASSERT_TRUE(done.error);
    EXPECT_EQ(done.error->code(), 751);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ServiceChannelTest, RetryAnswer) {
    struct Case {
        const char* path;
        int status;
        std::size_t sends;
        QByteArray retryAfter = {};
    };
    // Server errors are sent again up to the configured count, and so are the
    // refusals that ask for it (408, 429) unless the wait asked for is longer
    // than a web-service call waits; any other refusal is final.
    const Case table[] = {{"/tws/down", 500, 4},      {"/tws/busy", 503, 4},        {"/tws/missing", 404, 1},
                          {"/tws/forbidden", 403, 1}, {"/tws/bad", 400, 1},         {"/tws/slow", 408, 4},
                          {"/tws/throttled", 429, 4}, {"/tws/throttled-now", 429, 4, "0"},
                          {"/tws/throttled-for-an-hour", 429, 1, "3600"}};
    for (const auto& c : table) {
        Reply reply = Reply::text(c.status, "x");
        if (!c.retryAfter.isEmpty())
            reply.headers.append({"Retry-After", c.retryAfter});
        server.route("POST", c.path, reply);
    }
    configure();
    for (const auto& c : table) {
        const Outcome done = request(QString(c.path).mid(5));
        ASSERT_TRUE(done.response) << c.path;
        EXPECT_EQ(done.response->statusCode(), c.status);
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(countOf(c.path), c.sends) << c.path;
    }
}

TEST_F(ServiceChannelTest, TransportFailureIsRetriedEvenWhenTheOwnerSaysNo) {
    owner->retryAnswer = false;
    configure();
    ASSERT_FALSE(request("/api").error);  // a session first
    server.stop();
    const Outcome done = request("/api");
    ASSERT_TRUE(done.error);
    EXPECT_EQ(done.error->domain(), UrlError::Domain);
    EXPECT_FALSE(done.response);
    // Asked after each of the first three failures; the fourth used up the count.
    EXPECT_EQ(owner->count(owner->retryQuestions), 3);
}

TEST_F(ServiceChannelTest, ExplicitSignIn) {
    const auto signIn = [this] {
        std::mutex mutex;
        std::optional<std::tuple<VQCommunicationState, QVariant, platform::OptionalError>> result;
        channel->startAuthenticationWithHandler(
            [&](VQCommunicationState state, const QVariant& id, const platform::OptionalError& error) {
                std::lock_guard lock(mutex);
                result.emplace(state, id, error);
            });
        waitUntil([&] {
            std::lock_guard lock(mutex);
            return result.has_value();
        });
        std::lock_guard lock(mutex);
        return result;
    };

    // No end point yet.
    auto result = signIn();
    ASSERT_TRUE(result);
    EXPECT_EQ(std::get<0>(*result), VQCommunicationState::failed);
    ASSERT_TRUE(std::get<2>(*result));
    EXPECT_EQ(std::get<2>(*result)->domain(), "");
    EXPECT_EQ(std::get<2>(*result)->code(), 1001);
    EXPECT_EQ(std::get<2>(*result)->userInfo().value("error"), "Server end point not set");

    configure();
    const auto firstClient = channel->vqService();
    result = signIn();
    ASSERT_TRUE(result);
    EXPECT_EQ(std::get<0>(*result), VQCommunicationState::authenticated);
    EXPECT_EQ(std::get<1>(*result).toLongLong(), 77);
    EXPECT_FALSE(std::get<2>(*result));
    EXPECT_NE(channel->vqService(), firstClient);

    // A person without identifier; a second sign-in makes a new session all the same.
    server.route("POST", "/auth", Reply::text(200, R"({"userDetails":{"firstName":"No","lastName":"Id"}})"));
    result = signIn();
    ASSERT_TRUE(result);
    EXPECT_EQ(std::get<0>(*result), VQCommunicationState::authenticated);
    EXPECT_EQ(std::get<1>(*result).toLongLong(), -1);
    EXPECT_EQ(countOf("/auth"), 2u);

    server.route("POST", "/auth", Reply::text(401));
    result = signIn();
    ASSERT_TRUE(result);
    EXPECT_EQ(std::get<0>(*result), VQCommunicationState::failed);
    ASSERT_TRUE(std::get<2>(*result));
    EXPECT_EQ(std::get<2>(*result)->code(), 401);
    EXPECT_EQ(std::get<2>(*result)->localizedDescription(), "Authentication Failed.");
}

TEST_F(ServiceChannelTest, EndSessionLogsOut) {
    server.route("POST", "/logout", Reply::text(200));
    channel->endSession();  // no client: nothing happens
    configure();
    ASSERT_FALSE(request("/api").error);
    channel->endSession();
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_EQ(countOf("/logout"), 1u);
    EXPECT_EQ(channel->vqService()->loggedInPerson(), nullptr);
}

} // namespace
