#include "app/logging/TAVHTTPService.h"
#include "libs/transfer/RaisedException.h"
#include "libs/transfer/tests/TransferTestSupport.h"
#include "platform/Clock.h"
#include "platform/Operation.h"
#include "platform/Queue.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "testing/Waiting.h"
#include "testing/http/HttpServer.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace tav;
using testing_support::Event;
using testing_support::HttpServer;
using testing_support::Slot;
using transfer::RaisedException;

namespace {

using RequestPtr = std::shared_ptr<TAVHTTPServiceRequest>;

class FakeToken : public TAVServiceToken {
public:
    explicit FakeToken(bool expired, platform::OptionalError renewalError = std::nullopt)
        : expired_(expired), renewalError_(std::move(renewalError)) {}

    bool hasExpired() const override { return expired_; }
    void renewTokenWithCompletionHandler(RenewalCompletion completion) override {
        ++renewals;
        if (!renewalError_)
            expired_ = false;
        completion(renewalError_);
    }
    void attachTokenToRequest(platform::http::Request& request) override {
        request.setValueForHTTPHeaderField(QStringLiteral("abc"), QStringLiteral("X-Token"));
    }

    std::atomic<int> renewals{0};

private:
    std::atomic<bool> expired_;
    platform::OptionalError renewalError_;
};

// Records the delegate calls, and where they ran.
class RecordingDelegate : public TAVHTTPServiceDelegate {
public:
    void tavHTTPServiceWillProcessRequest(TAVHTTPService&, TAVHTTPServiceRequest& request) override {
        record(QStringLiteral("willProcess"));
        executingWhenProcessed = request.isExecuting();
    }
    void tavHTTPServiceWillSendRequest(TAVHTTPService&, TAVHTTPServiceRequest&) override {
        record(QStringLiteral("willSend"));
    }
    void tavHTTPServiceDidSendRequest(TAVHTTPService&, TAVHTTPServiceRequest& request) override {
        record(QStringLiteral("didSend"));
        didSendQueue = currentQueueLabel();
        requestCallbackQueue = request.callbackQueueLabel();
    }
    void tavHTTPServiceDidFinishRequest(TAVHTTPService&, TAVHTTPServiceRequest& request) override {
        record(QStringLiteral("didFinish"));
        finishedWhenReported = request.isFinished();
    }
    void tavHTTPServiceDidRenewToken(TAVHTTPService& service, TAVServiceToken&) override {
        record(QStringLiteral("didRenewToken"));
        renewQueue = currentQueueLabel();
        serviceDelegateQueue = service.delegateQueueLabel();
    }

    void record(const QString& event) {
        std::lock_guard lock(mutex);
        events << event;
    }
    QStringList recorded() {
        std::lock_guard lock(mutex);
        return events;
    }

    static QString currentQueueLabel() {
        const platform::Queue* queue = platform::Queue::current();
        return queue ? queue->label() : QString();
    }

    std::mutex mutex;
    QStringList events;
    std::atomic<bool> executingWhenProcessed{false};
    std::atomic<bool> finishedWhenReported{false};
    QString didSendQueue, requestCallbackQueue, renewQueue, serviceDelegateQueue;
};

class TAVHTTPServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        server.setFallback([](const HttpServer::CapturedRequest&) { return HttpServer::Reply::text(200, "fallback"); });
    }

    RequestPtr request(const QString& path, qint32 method = TAVHTTPServiceRequest::HTTPMethodGET,
                       const QByteArray& body = QByteArray()) const {
        return std::make_shared<TAVHTTPServiceRequest>(server.url(path), method, body);
    }

    // Queues the request and waits for its completion; the completion's error.
    static platform::OptionalError run(TAVHTTPService& service, const RequestPtr& request) {
        // Shared with the handler, which may still come after a failed wait.
        auto ended = std::make_shared<Slot<platform::OptionalError>>();
        service.addRequest(request, [ended](const RequestPtr&, const platform::OptionalError& error) {
            ended->put(error);
        });
        const std::optional<platform::OptionalError> error = ended->wait();
        if (!error) {
            ADD_FAILURE() << "no completion";
            return std::nullopt;
        }
        return *error;
    }

    HttpServer server;
};

TEST_F(TAVHTTPServiceTest, ParametersBecomeTheQuery) {
    struct Case {
        QString path;
        QStringList parameters;
        QByteArray target;
    } cases[] = {
        // An entry without "=" and one without a value are dropped; the blank
        // and the full stop are encoded.
        {"/q", {"term=a b.c", "noequals", "empty="}, "/q?term=a%20b%2Ec"},
        // A URL that has a query already gets the parameters after "&".
        {"/q?x=1", {"term=v"}, "/q?x=1&term=v"},
        {"/q", {"all=*!'();:@+$,/?%#[]\"<>~`{}|^.\\&="},
         "/q?all=%2A%21%27%28%29%3B%3A%40%2B%24%2C%2F%3F%25%23%5B%5D%22%3C%3E%7E%60%7B%7D%7C%5E%2E%5C%26%3D"},
        // Split at the first "="; letters, digits, "-" and "_" stay.
        {"/q", {"a=1=2", "b=x-y_z"}, "/q?a=1%3D2&b=x-y_z"},
        {"/q", {}, "/q"},
    };
    auto service = TAVHTTPService::create();
    for (const Case& c : cases) {
        auto get = request(c.path);
        get->setUrlParameters(c.parameters);
        EXPECT_FALSE(run(*service, get));
        EXPECT_EQ(server.requests().back().target, c.target);
        EXPECT_EQ(get->url().toStdString(), server.url(QString::fromUtf8(c.target)).toStdString());
    }
}

TEST_F(TAVHTTPServiceTest, MethodCodesChooseTheMethodAndAnErrorStatusIsNoFailure) {
    server.setFallback([](const HttpServer::CapturedRequest&) { return HttpServer::Reply::text(404, "missing"); });
    const std::pair<qint32, QByteArray> cases[] = {{0, "GET"}, {1, "POST"}, {2, "PUT"}, {3, "DELETE"}, {7, "GET"}};
    auto service = TAVHTTPService::create();
    for (const auto& [code, method] : cases) {
        auto r = request(QStringLiteral("/m"), code, code == 1 || code == 2 ? QByteArray("body") : QByteArray());
        EXPECT_FALSE(run(*service, r)) << code;
        EXPECT_EQ(server.requests().back().method, method) << code;
        ASSERT_TRUE(r->httpResponse());
        EXPECT_EQ(r->httpResponse()->statusCode(), 404);
        EXPECT_EQ(r->responseHTTPBody(), "missing");
    }
    EXPECT_EQ(server.requests()[1].body, "body");
}

TEST_F(TAVHTTPServiceTest, MisuseRaisesBeforeAnythingIsQueued) {
    auto service = TAVHTTPService::create();
    auto both = request(QStringLiteral("/x"));
    both->setCompletionBlock([] {});
    try {
        service->addRequest(both, [](const RequestPtr&, const platform::OptionalError&) {});
        ADD_FAILURE() << "no exception for two completions";
    } catch (const RaisedException& exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("NSInternalInconsistencyException"));
        EXPECT_EQ(exception.reason(), QStringLiteral("You can either set completionBlock on the request or pass in a "
                                                     "completionHandler. You should not do both!"));
    }
    auto noUrl = std::make_shared<TAVHTTPServiceRequest>(QStringLiteral("http://exa mple.com/"), 0, QByteArray());
    EXPECT_TRUE(noUrl->url().isEmpty());
    try {
        service->addRequest(noUrl);
        ADD_FAILURE() << "no exception for a request without URL";
    } catch (const RaisedException& exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("NSInvalidArgumentException"));
        EXPECT_EQ(exception.reason(),
                  QStringLiteral("Request URL missing. Please use the designated initializers to create the request."));
    }
    EXPECT_EQ(service->operationsInQueue(), 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(TAVHTTPServiceTest, AReceiveHandlerTakesTheBodyInsteadOfTheRequest) {
    const QByteArray payload = QByteArray(300'000, 'p');
    server.route("GET", "/big", HttpServer::Reply::text(200, payload));
    auto service = TAVHTTPService::create();
    for (const bool withHandler : {true, false}) {
        auto r = request(QStringLiteral("/big"));
        QByteArray received;
        quint64 lastTotal = 0, lastExpected = 0;
        if (withHandler) {
            r->setProgressHandlerForReceivingResponse([&](const QByteArray& chunk, quint64 total, quint64 expected) {
                received += chunk;
                lastTotal = total;
                lastExpected = expected;
            });
        }
        EXPECT_FALSE(run(*service, r));
        EXPECT_EQ(r->bytesDownloaded(), quint64(payload.size()));
        if (withHandler) {
            EXPECT_TRUE(r->responseHTTPBody().isEmpty());
            EXPECT_EQ(received, payload);
            EXPECT_EQ(lastTotal, quint64(payload.size()));
            EXPECT_EQ(lastExpected, quint64(payload.size()));
        } else {
            EXPECT_EQ(r->responseHTTPBody(), payload);
        }
    }
}

TEST_F(TAVHTTPServiceTest, TheDelegateFollowsQueuedRequestsOnly) {
    auto token = std::make_shared<FakeToken>(false);
    auto service = TAVHTTPService::create(QStringLiteral("svc"), token);
    auto delegate = std::make_shared<RecordingDelegate>();
    service->setDelegate(delegate);
    EXPECT_EQ(service->serviceIdentifier(), QStringLiteral("svc"));

    auto queued = request(QStringLiteral("/d"));
    Event ended;
    service->addRequest(queued, [&](const RequestPtr& finished, const platform::OptionalError& error) {
        EXPECT_EQ(finished, queued);
        EXPECT_FALSE(error);
        delegate->record(QStringLiteral("completion"));
        ended.set();
    });
    ASSERT_TRUE(ended.wait());
    EXPECT_EQ(delegate->recorded(), (QStringList{"willProcess", "willSend", "didSend", "didFinish", "completion"}));
    EXPECT_TRUE(delegate->executingWhenProcessed);
    EXPECT_TRUE(delegate->finishedWhenReported);
    EXPECT_EQ(delegate->didSendQueue, delegate->requestCallbackQueue);
    EXPECT_EQ(queued->service(), service);
    EXPECT_EQ(queued->authToken(), token);
    EXPECT_EQ(server.requests().back().header("X-Token"), "abc");

    // An operation added as it is: no service, no token, no delegate calls.
    auto plain = request(QStringLiteral("/plain"));
    Event plainEnded;
    plain->setCompletionBlock([&] { plainEnded.set(); });
    service->addOperation(plain);
    ASSERT_TRUE(plainEnded.wait());
    EXPECT_EQ(delegate->recorded().size(), 5);
    EXPECT_FALSE(plain->service());
    EXPECT_FALSE(plain->authToken());
    EXPECT_TRUE(server.requests().back().header("X-Token").isNull());
}

TEST_F(TAVHTTPServiceTest, ACancelledRequestWindsUpWithoutSending) {
    auto service = TAVHTTPService::create();
    struct Case {
        const char* name;
        bool cancelItself;
        bool prerequisiteCancelled;
        bool executeAnyway;
        bool sends;
    } cases[] = {
        {"cancelled before its start", true, false, false, false},
        {"prerequisite cancelled", false, true, false, false},
        {"prerequisite cancelled, runs anyway", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = server.requestCount();
        auto r = request(QStringLiteral("/c"));
        std::atomic<int> cancelHandlerCalls{0};
        r->setCancelCompleteHandler([&] { ++cancelHandlerCalls; });
        r->setShouldExecuteIfDependenciesCancelled(c.executeAnyway);
        if (c.prerequisiteCancelled) {
            auto prerequisite = platform::BlockOperation::create([] {});
            prerequisite->cancel();
            r->addDependency(prerequisite);
            service->addOperation(prerequisite);
        }
        if (c.cancelItself)
            r->cancel();
        EXPECT_FALSE(run(*service, r));
        EXPECT_TRUE(r->isFinished());
        EXPECT_EQ(server.requestCount() - before, c.sends ? 1u : 0u);
        EXPECT_EQ(cancelHandlerCalls.load(), c.sends ? 0 : 1);
        EXPECT_EQ(r->isCancelled(), !c.sends);
        EXPECT_EQ(bool(r->httpResponse()), c.sends);
        EXPECT_FALSE(r->error());
    }
}

TEST_F(TAVHTTPServiceTest, AnExpiredTokenIsRenewedBeforeTheRequestIsQueued) {
    const platform::Error renewalFailure(QStringLiteral("com.example.token"), 7, QStringLiteral("no renewal"));
    {
        auto token = std::make_shared<FakeToken>(true, renewalFailure);
        auto service = TAVHTTPService::create(token);
        auto r = request(QStringLiteral("/t"));
        RequestPtr reported;
        platform::OptionalError error;
        service->addRequest(r, [&](const RequestPtr& request, const platform::OptionalError& e) {
            reported = request;
            error = e;
        });
        EXPECT_EQ(reported, r);
        EXPECT_EQ(error, renewalFailure);
        service->addRequest(request(QStringLiteral("/t")));  // no closure: nothing is called
        EXPECT_EQ(token->renewals.load(), 2);
        EXPECT_EQ(service->operationsInQueue(), 0);
        EXPECT_FALSE(r->isExecuting() || r->isFinished());
        EXPECT_EQ(server.requestCount(), 0u);
    }
    auto token = std::make_shared<FakeToken>(true);
    auto service = TAVHTTPService::create(token);
    auto delegate = std::make_shared<RecordingDelegate>();
    service->setDelegate(delegate);
    EXPECT_FALSE(run(*service, request(QStringLiteral("/t"))));
    EXPECT_EQ(delegate->recorded().front(), QStringLiteral("didRenewToken"));
    EXPECT_EQ(delegate->renewQueue, delegate->serviceDelegateQueue);
    EXPECT_EQ(server.requests().back().header("X-Token"), "abc");
}

TEST_F(TAVHTTPServiceTest, TransferRatesAreBytesOverTheTimeSinceTheStart) {
    server.route("POST", "/rate", HttpServer::Reply::text(200, "ok"));
    auto clock = std::make_shared<platform::ManualClock>();
    auto body = std::make_shared<transfer_testing::GatedInputStream>(QByteArray(1000, 'r'));
    auto r = std::make_shared<TAVHTTPServiceRequest>(server.url(QStringLiteral("/rate")),
                                                     TAVHTTPServiceRequest::HTTPMethodPOST, body);
    r->setClockForTesting(clock);
    auto service = TAVHTTPService::create();
    Event ended;
    service->addRequest(r, [&](const RequestPtr&, const platform::OptionalError&) { ended.set(); });

    ASSERT_TRUE(body->waitUntilAsked());  // started, and waiting for its body
    clock->advance(std::chrono::seconds(2));
    body->release();
    ASSERT_TRUE(ended.wait());
    EXPECT_EQ(r->bytesUploaded(), 1000u);
    EXPECT_DOUBLE_EQ(r->uploadDuration(), 2.0);
    EXPECT_DOUBLE_EQ(r->uploadTransferRate(), 500.0);
    EXPECT_EQ(server.requests().back().body, QByteArray(1000, 'r'));
}

TEST_F(TAVHTTPServiceTest, DefaultsQueueLabelsAndCopies) {
    auto service = TAVHTTPService::create();
    EXPECT_EQ(service->maxNumberOfConcurrentRequests(), 5u);
    EXPECT_EQ(service->operationQ().maxConcurrentOperationCount(), 5);
    service->setMaxNumberOfConcurrentRequests(2);
    EXPECT_EQ(service->operationQ().maxConcurrentOperationCount(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^com\\.corvana\\.qor\\.TAVHTTPService\\.delegateCallbackQ\\.-?\\d+$"))
                    .match(service->delegateQueueLabel())
                    .hasMatch());

    auto original = std::make_shared<TAVHTTPServiceRequest>(QStringLiteral("https://h.example/p"), 2, QByteArray("b"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^com\\.corvana\\.qor\\.TAVHTTPServiceRequest\\.callbackQ\\.-?\\d+$"))
            .match(original->callbackQueueLabel())
            .hasMatch());
    EXPECT_EQ(original->timeoutInteval(), 30.0);
    EXPECT_TRUE(original->shouldHandleCookies());
    EXPECT_FALSE(original->shouldExecuteIfDependenciesCancelled());
    original->setTimeoutInteval(5);
    original->setShouldHandleCookies(false);
    original->setCancelCompleteHandler([] {});
    original->addHTTPHeaderFields({{QStringLiteral("A"), QStringLiteral("1")}});
    original->setUrlParameters({QStringLiteral("p=1")});
    original->setContextInfo(QStringLiteral("context"));

    const auto copy = original->copy();
    EXPECT_EQ(copy->url(), original->url());
    EXPECT_EQ(copy->httpMethod(), 2);
    EXPECT_EQ(copy->requestHTTPBody(), "b");
    EXPECT_EQ(copy->timeoutInteval(), 5.0);
    EXPECT_FALSE(copy->shouldHandleCookies());
    EXPECT_TRUE(bool(copy->cancelCompleteHandler()));
    EXPECT_TRUE(copy->httpHeaderFields().isEmpty());
    EXPECT_TRUE(copy->urlParameters().isEmpty());
    EXPECT_FALSE(copy->contextInfo().isValid());
}

} // namespace
