// Requests on the wire, the success rule, retries, prerequisites and progress.

#include "ServiceTestSupport.h"

#include "VQServiceConnection.h"
#include "VQServiceOperation.h"

#include "platform/ManualQueue.h"
#include "platform/Operation.h"
#include "platform/http/UrlError.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

namespace service_test {
namespace {

using Reply = HttpServer::Reply;
using M = VQServiceDelegate::Method;

class RequestTest : public ServiceFixture {
protected:
    // A request that needs no session, so that only it reaches the server.
    static VQServiceRequestPtr plain(const QString& path, qint64 method = VQServiceRequest::GET,
                                     const QByteArray& body = {}) {
        auto request = std::make_shared<VQServiceRequest>(path, method, body);
        request->needsAuthentication = false;
        return request;
    }
    Completion sendAndWait(const VQServiceRequestPtr& request) {
        auto recorder = CompletionRecorder::create();
        service->sendServiceRequest(request, recorder->handler());
        return recorder->wait();
    }
};

TEST_F(RequestTest, WireForms) {
    service = makeService();
    auto withQuery = plain("x");
    withQuery->addParameterWithName("a", "1");
    withQuery->addParameterWithName("b", "2");
    auto rootWithQuery = plain("");
    rootWithQuery->addParameterWithName("q", "1");
    auto posted = plain("/v1/a b", VQServiceRequest::POST, "payload");
    posted->addHeaderWithName("X-Corvana-Client-Type", "IOS");
    posted->addHeaderWithName("X-Custom", "c");

    for (const auto& request : {withQuery, rootWithQuery, posted})
        sendAndWait(request);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].target, "/api/x?a=1&b=2");
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].header("Content-Length"), "0");
    EXPECT_EQ(seen[1].target, "/api/?q=1");
    EXPECT_EQ(seen[2].target, "/api/v1/a%20b");
    EXPECT_EQ(seen[2].method, "POST");
    EXPECT_EQ(seen[2].body, "payload");
    EXPECT_EQ(seen[2].header("X-Corvana-Client-Type"), "MACOS");
    EXPECT_EQ(seen[2].header("X-Custom"), "c");
}

TEST_F(RequestTest, EveryMethodCode) {
    service = makeService();
    const QByteArray texts[] = {"GET", "POST", "PUT", "DELETE", "PATCH"};
    for (qint64 code = 0; code < 5; ++code)
        sendAndWait(plain("m", code));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(seen[i].method, texts[i]);
}

TEST_F(RequestTest, BadMethodCodeRaisesBeforeAnythingIsSent) {
    service = makeService();
    EXPECT_THROW(service->sendServiceRequest(plain("m", 9), nullptr), std::invalid_argument);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(RequestTest, NoURLEndsWithAnError) {
    service = makeService([](VQServiceConfig& config) { config.baseURL.clear(); });
    const Completion done = sendAndWait(plain(""));
    ASSERT_TRUE(done.error);
    EXPECT_EQ(done.error->code(), platform::http::UrlError::BadURL);
}

TEST(SuccessRule, Table) {
    EXPECT_TRUE(VQService::_isErrorResponse(std::nullopt));
    const std::pair<int, bool> table[] = {{0, true},    {100, false}, {200, false}, {302, false}, {399, false},
                                          {400, true},  {401, true},  {500, true},  {598, true},  {599, false},
                                          {600, false}};
    for (const auto& [status, failed] : table)
        EXPECT_EQ(VQService::_isErrorResponse(platform::http::Response("http://h/", status, {})), failed) << status;
}

TEST_F(RequestTest, SuccessRuleOnTheWire) {
    // A parser that names the status shows which responses count as failures.
    delegate->methods = {M::ParseErrorFromHTTPResponse};
    delegate->parser = [](const VQServiceDelegate::Response& response) -> platform::OptionalError {
        if (!response)
            return std::nullopt;
        return platform::Error("test.parser", response->statusCode());
    };
    const std::pair<int, bool> table[] = {{200, true}, {204, true}, {302, true}, {399, true}, {400, false},
                                          {404, false}, {500, false}, {598, false}, {599, true}};
    for (const auto& [status, succeeds] : table)
        server.route("GET", "/api/s" + QByteArray::number(status), Reply::text(status, "b"));
    service = makeService();
    for (const auto& [status, succeeds] : table) {
        const Completion done = sendAndWait(plain("s" + QString::number(status)));
        EXPECT_EQ(done.status(), status);
        EXPECT_EQ(!done.error, succeeds) << status;
        if (done.error) {
            EXPECT_EQ(done.error->code(), status);
        }
    }
}

TEST_F(RequestTest, TransportFailureIsAFailureWithoutStatus) {
    delegate->methods = {M::ShouldRetryFailedRequest};
    delegate->retryAnswer = [] { return false; };
    service = makeService();
    server.stop();
    const Completion done = sendAndWait(plain("gone"));
    EXPECT_FALSE(done.response);
    ASSERT_TRUE(done.error);
    EXPECT_EQ(done.error->domain(), platform::http::UrlError::Domain);
    EXPECT_EQ(delegate->read(&RecordingDelegate::retryQuestions), 1);
}

TEST_F(RequestTest, RetryCounts) {
    struct Case {
        const char* path;
        qint64 retryCount;
        bool delegateRetries;
        bool answer;
        std::size_t sends;
        bool startedByCaller = false;  // the engine sends it again all the same
    };
    const Case table[] = {
        {"zero", 0, true, true, 1},
        {"default", -1, true, true, 4},  // maxRetryCount 3
        {"two", 2, true, true, 3},
        {"declined", -1, true, false, 1},
        {"nodelegate", -1, false, true, 1},
        {"started", -1, true, true, 4, true},
    };
    server.setFallback([](const HttpServer::CapturedRequest&) { return Reply::text(500, "down"); });
    for (const auto& c : table) {
        delegate = std::make_shared<RecordingDelegate>();
        if (c.delegateRetries)
            delegate->methods.insert(M::ShouldRetryFailedRequest);
        delegate->retryAnswer = [answer = c.answer] { return answer; };
        service = makeService();
        auto request = plain(c.path);
        request->retryCount = c.retryCount;
        request->startRequestImmediately = !c.startedByCaller;
        auto recorder = CompletionRecorder::create();
        const auto operation = service->sendServiceRequest(request, recorder->handler());
        operation->start();
        const Completion done = recorder->wait();
        EXPECT_EQ(done.status(), 500) << c.path;
        EXPECT_EQ(done.body, "down");
        EXPECT_EQ(requestsTo("/api/" + QByteArray(c.path)).size(), c.sends) << c.path;
    }
}

// A server that says when to come back gets the re-send then, not at once:
// Retry-After in seconds or as a date; without it, or with a date passed,
// the re-send goes at once.
TEST_F(RequestTest, ARetryWaitsWhatTheResponsesRetryAfterAsks) {
    const auto retries = platform::ManualQueue::create(QStringLiteral("retries"));
    environment.retryQueue = retries;
    environment.clock = std::make_shared<platform::ManualClock>(retries->manualClock());
    delegate->methods.insert(M::ShouldRetryFailedRequest);
    service = makeService();
    // A date is written from the clock when the request is sent.
    const auto inSeconds = [&](qint64 seconds) { return retries->manualClock().now().addSecs(seconds).toString(Qt::RFC2822Date).toLatin1(); };
    const struct {
        const char* path;
        std::function<QByteArray()> retryAfter;
        std::chrono::seconds wait;
    } cases[] = {
        {"seconds", [] { return QByteArray("30"); }, std::chrono::seconds(30)},
        {"date", [&] { return inSeconds(12); }, std::chrono::seconds(12)},
        {"past", [&] { return inSeconds(-60); }, std::chrono::seconds(0)},
        {"unreadable", [] { return QByteArray("soon"); }, std::chrono::seconds(0)},
        {"none", [] { return QByteArray(); }, std::chrono::seconds(0)},
    };
    std::mutex mutex;
    std::map<QByteArray, int> answered;
    QByteArray retryAfter;
    server.setFallback([&](const HttpServer::CapturedRequest& request) {
        std::lock_guard lock(mutex);
        if (answered[request.path]++ > 0)
            return Reply::text(200, "ok");
        Reply throttled = Reply::text(429, "slow down");
        if (!retryAfter.isEmpty())
            throttled.headers.append({"Retry-After", retryAfter});
        return throttled;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        {
            std::lock_guard lock(mutex);
            retryAfter = c.retryAfter();
        }
        auto recorder = CompletionRecorder::create();
        service->sendServiceRequest(plain(c.path), recorder->handler());
        if (c.wait > std::chrono::seconds::zero()) {
            ASSERT_TRUE(testing_support::waitUntil([&] { return retries->pendingCount() == 1; })) << "the re-send waits";
            retries->advance(c.wait - std::chrono::seconds(1));
            EXPECT_EQ(requestsTo("/api/" + QByteArray(c.path)).size(), 1u) << "nothing sent before its time";
            EXPECT_EQ(recorder->snapshot().calls, 0);
            retries->advance(std::chrono::seconds(1));
        }
        const Completion done = recorder->wait();
        EXPECT_EQ(done.status(), 200);
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(requestsTo("/api/" + QByteArray(c.path)).size(), 2u);
        EXPECT_EQ(retries->pendingCount(), 0u);
    }
}

// A request whose caller has gone on: cancelling its token ends the attempt
// on the wire (its connection closes) and leaves every retry unsent, and
// the completion hears the cancellation once; a token cancelled before the
// request is sent sends nothing.
TEST_F(RequestTest, ACancelledRequestEndsItsTransferAndIsNotSentAgain) {
    delegate->methods.insert(M::ShouldRetryFailedRequest);
    Reply silent;
    silent.neverAnswer = true;
    server.route("GET", "/api/silent", silent);
    service = makeService();
    auto request = plain("silent");
    auto recorder = CompletionRecorder::create();
    service->sendServiceRequest(request, recorder->handler());
    ASSERT_TRUE(server.waitForRequests(1));
    request->cancellation.cancel();
    const Completion done = recorder->wait();
    ASSERT_TRUE(done.error);
    EXPECT_EQ(done.error->code(), platform::http::UrlError::Cancelled);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !server.connectionIsOpen(server.requests().front().connection); }))
        << "the cancelled attempt's connection stays open";
    EXPECT_EQ(requestsTo("/api/silent").size(), 1u) << "a cancelled request was sent again";
    EXPECT_EQ(recorder->snapshot().calls, 1);

    auto early = plain("silent");
    early->cancellation.cancel();
    EXPECT_EQ(sendAndWait(early).error->code(), platform::http::UrlError::Cancelled);
    EXPECT_EQ(requestsTo("/api/silent").size(), 1u);
}

TEST_F(RequestTest, RetriesAreLogged) {
    delegate->methods.insert(M::ShouldRetryFailedRequest);
    server.setFallback([](const HttpServer::CapturedRequest&) { return Reply::text(503); });
    service = makeService();
    sendAndWait(plain("x"));
    // Log lines are delivered in order, on their own queue.
    ASSERT_TRUE(delegate->waitForLine("0 All re-try attempts(3) exhausted."));
    const QStringList lines = delegate->logLines();
    EXPECT_EQ(lines.filter("Retrying request").size(), 3);
    EXPECT_TRUE(lines.contains("0 Retrying request. Attempt 2 of 3"));
    EXPECT_TRUE(lines.contains("0 Retrying request. Attempt 4 of 3"));
}

TEST_F(RequestTest, CancelledPrerequisite) {
    for (const bool executeAnyway : {false, true}) {
        service = makeService([&](VQServiceConfig& config) { config.shouldExecuteIfDependenciesAreCancelled = executeAnyway; });
        auto request = plain("items");
        request->startRequestImmediately = false;
        auto recorder = CompletionRecorder::create();
        const auto operation = service->sendServiceRequest(request, recorder->handler());
        ASSERT_TRUE(operation->operation());

        auto prerequisite = platform::BlockOperation::create([] {});
        prerequisite->cancel();
        operation->operation()->addDependency(prerequisite);
        platform::OperationQueue queue;
        queue.addOperation(prerequisite);
        ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished(Patience));
        operation->start();

        const Completion done = recorder->wait();
        if (executeAnyway) {
            EXPECT_EQ(done.status(), 200);
        } else {
            EXPECT_FALSE(done.response);
            EXPECT_FALSE(done.error);
        }
    }
    EXPECT_EQ(requestsTo("/api/items").size(), 1u);
}

TEST_F(RequestTest, ImmediateRequestOffersNoOperation) {
    service = makeService();
    auto recorder = CompletionRecorder::create();
    const auto operation = service->sendServiceRequest(plain("items"), recorder->handler());
    EXPECT_EQ(operation->operation(), nullptr);
    EXPECT_EQ(operation->service(), nullptr);
    recorder->wait();
}

TEST_F(RequestTest, SendProgressKeepsTheResponseBody) {
    server.route("POST", "/api/upload", Reply::text(200, "stored"));
    service = makeService();
    const QByteArray body(256 * 1024, 'u');
    auto request = plain("upload", VQServiceRequest::POST, body);
    request->startRequestImmediately = false;
    auto recorder = CompletionRecorder::create();
    const auto operation = service->sendServiceRequest(request, recorder->handler());

    Monitor monitor;
    qint64 sent = 0;
    qint64 expected = 0;
    operation->connection()->progressHandlerForSendRequest = [&](qint64 step, qint64 total) {
        monitor.update([&] {
            sent += step;
            expected = total;
        });
    };
    operation->start();
    const Completion done = recorder->wait();
    EXPECT_EQ(done.status(), 200);
    EXPECT_EQ(done.body, "stored");
    std::lock_guard lock(monitor.mutex());
    EXPECT_EQ(sent, body.size());
    EXPECT_EQ(expected, body.size());
}

TEST_F(RequestTest, ReceiveProgressTakesTheChunks) {
    const QByteArray payload(300 * 1024, 'd');
    server.route("GET", "/api/download", Reply::text(200, payload));
    service = makeService();
    auto request = plain("download");
    request->startRequestImmediately = false;
    auto recorder = CompletionRecorder::create();
    const auto operation = service->sendServiceRequest(request, recorder->handler());

    Monitor monitor;
    QByteArray received;
    qint64 expected = 0;
    operation->connection()->progressHandlerForReceivingResponse = [&](const QByteArray& chunk, qint64 length,
                                                                       qint64 total) {
        monitor.update([&] {
            EXPECT_EQ(length, chunk.size());
            received += chunk;
            expected = total;
        });
    };
    operation->start();
    const Completion done = recorder->wait();
    EXPECT_EQ(done.status(), 200);
    EXPECT_TRUE(done.body.isEmpty());
    std::lock_guard lock(monitor.mutex());
    EXPECT_EQ(received, payload);
    EXPECT_EQ(expected, payload.size());
}

TEST_F(RequestTest, AnAnswerLongerThanADocumentIsAnErrorWhileADownloadHandedOnIsWhole) {
    const QByteArray payload(platform::http::Request::DocumentLimit + 1, 'd');
    server.route("GET", "/api/huge", Reply::text(200, payload));
    service = makeService();
    const Completion refused = sendAndWait(plain("huge"));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), platform::http::UrlError::DataLengthExceedsMaximum);
    EXPECT_TRUE(refused.body.isEmpty());

    auto request = plain("huge");
    request->startRequestImmediately = false;
    auto recorder = CompletionRecorder::create();
    const auto operation = service->sendServiceRequest(request, recorder->handler());
    std::atomic<qint64> received{0};
    operation->connection()->progressHandlerForReceivingResponse = [&](const QByteArray& chunk, qint64, qint64) {
        received += chunk.size();
    };
    operation->start();
    const Completion done = recorder->wait();
    EXPECT_EQ(done.status(), 200);
    EXPECT_EQ(received.load(), payload.size());
}

TEST_F(RequestTest, ReleasedServiceStillEndsItsRequests) {
    Reply never;
    never.neverAnswer = true;
    server.route("GET", "/api/hang", never);
    service = makeService();
    auto recorder = CompletionRecorder::create();
    service->sendServiceRequest(plain("hang"), recorder->handler());
    ASSERT_TRUE(server.waitForRequests(1));
    service.reset();
    const Completion done = recorder->wait();
    ASSERT_TRUE(done.error);
    EXPECT_EQ(done.error->code(), platform::http::UrlError::Cancelled);
}

} // namespace
} // namespace service_test
