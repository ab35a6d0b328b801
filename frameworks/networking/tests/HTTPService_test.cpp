#include "LTCommunicationChannel.h"
#include "LTHTTPChannel.h"
#include "LTHTTPService.h"
#include "LTMultiPartInputStream.h"
#include "LTMultiPartPart.h"

#include "libs/transfer/tests/TransferTestSupport.h"
#include "platform/Json.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/http/Request.h"
#include "testing/Waiting.h"
#include "testing/http/HttpServer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <future>
#include <mutex>

using testing_support::HttpServer;

namespace {

using RequestPtr = std::shared_ptr<LTHTTPServiceRequest>;
using testing_support::Patience;

class ExpiredToken : public LTServiceToken {
public:
    bool hasExpired() const override { return expired_; }
    void renewTokenWithCompletionHandler(RenewalCompletion completion) override {
        expired_ = false;
        completion(std::nullopt);
    }
    void attachTokenToRequest(platform::http::Request& request) override {
        request.setValueForHTTPHeaderField(QStringLiteral("t0k3n"), QStringLiteral("X-Token"));
    }

private:
    std::atomic<bool> expired_{true};
};

class RecordingDelegate : public LTHTTPServiceDelegate {
public:
    void ltHTTPServiceWillProcessRequest(LTHTTPService&, LTHTTPServiceRequest&) override { record("willProcess"); }
    void ltHTTPServiceWillSendRequest(LTHTTPService&, LTHTTPServiceRequest&) override { record("willSend"); }
    void ltHTTPServiceDidSendRequest(LTHTTPService&, LTHTTPServiceRequest& request) override {
        record("didSend");
        std::lock_guard lock(mutex);
        didSendOnCallbackQueue = platform::Queue::current() && platform::Queue::current()->label() == request.callbackQueueLabel();
    }
    void ltHTTPServiceDidFinishRequest(LTHTTPService&, LTHTTPServiceRequest&) override { record("didFinish"); }
    void ltHTTPServiceDidRenewToken(LTHTTPService& service, LTServiceToken&) override {
        record("didRenewToken");
        std::lock_guard lock(mutex);
        renewedOnDelegateQueue = platform::Queue::current() && platform::Queue::current()->label() == service.delegateQueueLabel();
    }

    void record(const char* event) {
        std::lock_guard lock(mutex);
        events << QString::fromLatin1(event);
    }
    QStringList recorded() {
        std::lock_guard lock(mutex);
        return events;
    }

    std::mutex mutex;
    QStringList events;
    bool didSendOnCallbackQueue = false;
    bool renewedOnDelegateQueue = false;
};

class LTHTTPServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    static platform::OptionalError run(LTHTTPService& service, const RequestPtr& request) {
        std::promise<platform::OptionalError> ended;
        service.addRequest(request, [&ended](const RequestPtr&, const platform::OptionalError& error) {
            ended.set_value(error);
        });
        auto result = ended.get_future();
        if (result.wait_for(Patience) != std::future_status::ready) {
            ADD_FAILURE() << "no completion";
            return std::nullopt;
        }
        return result.get();
    }

    HttpServer server;
};

TEST_F(LTHTTPServiceTest, TheDelegateHearsEachMilestoneUnderItsOwnNames) {
    auto service = LTHTTPService::create(QStringLiteral("channel"), std::make_shared<ExpiredToken>());
    auto delegate = std::make_shared<RecordingDelegate>();
    service->setDelegate(delegate);
    EXPECT_EQ(service->delegate(), delegate);
    EXPECT_EQ(service->maxNumberOfConcurrentRequests(), 5u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^com\\.corvana\\.Lintel\\.LTHTTPService\\.delegateCallbackQ\\.-?\\d+$"))
                    .match(service->delegateQueueLabel())
                    .hasMatch());

    server.route("GET", "/milestones", HttpServer::Reply::text(200, "ok"));
    auto request = std::make_shared<LTHTTPServiceRequest>(server.url(QStringLiteral("/milestones")),
                                                          LTHTTPServiceRequest::HTTPMethodGET, QByteArray());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^com\\.corvana\\.Lintel\\.LTHTTPServiceRequest\\.callbackQ\\.-?\\d+$"))
            .match(request->callbackQueueLabel())
            .hasMatch());
    EXPECT_FALSE(run(*service, request));

    EXPECT_EQ(delegate->recorded(), (QStringList{"didRenewToken", "willProcess", "willSend", "didSend", "didFinish"}));
    EXPECT_TRUE(delegate->didSendOnCallbackQueue);
    EXPECT_TRUE(delegate->renewedOnDelegateQueue);
    EXPECT_EQ(request->service(), service);
    EXPECT_EQ(request->responseHTTPBody(), "ok");
    EXPECT_EQ(server.requests().back().header("X-Token"), "t0k3n");
}

TEST_F(LTHTTPServiceTest, TheRequestsSessionSendsEachFieldOnceAndAFailureKeepsTheBytesReceived) {
    HttpServer::Reply cut = HttpServer::Reply::text(200, QByteArray(5000, 'p'));
    cut.dropAfterBodyBytes = 1000;
    server.route("POST", "/cut", cut);

    auto service = LTHTTPService::create();
    auto request = std::make_shared<LTHTTPServiceRequest>(server.url(QStringLiteral("/cut")),
                                                          LTHTTPServiceRequest::HTTPMethodPOST, QByteArray("{}"));
    request->addHTTPHeaderFields({{QStringLiteral("X-Advisor"), QStringLiteral("a1")}});
    const auto error = run(*service, request);

    ASSERT_TRUE(error);
    EXPECT_EQ(request->responseHTTPBody(), QByteArray(1000, 'p'));
    ASSERT_EQ(server.requestCount(), 1u);
    const auto sent = server.requests().front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("X-Advisor"), "a1");  // once, not "a1, a1"
    EXPECT_EQ(sent.body, "{}");
}

TEST_F(LTHTTPServiceTest, ACopyCarriesTheSettingsButNotTheFields) {
    auto original = std::make_shared<LTHTTPServiceRequest>(QStringLiteral("https://h.example/p"),
                                                           LTHTTPServiceRequest::HTTPMethodPUT, QByteArray("b"));
    original->setTimeoutInteval(5);
    original->addHTTPHeaderFields({{QStringLiteral("A"), QStringLiteral("1")}});
    const auto copy = original->copy();
    EXPECT_EQ(copy->url(), original->url());
    EXPECT_EQ(copy->httpMethod(), LTHTTPServiceRequest::HTTPMethodPUT);
    EXPECT_EQ(copy->requestHTTPBody(), "b");
    EXPECT_EQ(copy->timeoutInteval(), 5.0);
    EXPECT_TRUE(copy->httpHeaderFields().isEmpty());
    EXPECT_NE(copy->callbackQueueLabel(), original->callbackQueueLabel());
}

// --- the multipart body ----------------------------------------------------------------

TEST(LTMultiPart, AnEmptyBoundaryIsTheDefaultOneInEveryBoundaryLine) {
    const QByteArray boundary = "....................... 147378098314664998827466414491";
    ASSERT_EQ(boundary.size(), 54);
    LTMultiPartInputStream body{QString()};
    EXPECT_EQ(body.multiPartBoundary(), QString::fromLatin1(boundary));
    body.addPart(std::make_shared<LTMultiPartPart>(QStringLiteral("fileName"), QStringLiteral("speed.bin")));
    body.addPart(std::make_shared<LTMultiPartPart>(QString(), QStringLiteral("unnamed")));
    const QByteArray bytes = transfer_testing::readAll(body).bytes;

    EXPECT_TRUE(bytes.startsWith("--" + boundary + "\r\n"));
    EXPECT_EQ(bytes.count("\r\n--" + boundary + "\r\n"), 1);
    EXPECT_TRUE(bytes.endsWith("\r\n--" + boundary + "--\r\n"));
    EXPECT_TRUE(bytes.contains("Content-Disposition: form-data; name=\"\"\r\n"));  // an empty name is taken
    EXPECT_EQ(body.contentLength(), quint64(bytes.size()));
}

TEST(LTMultiPart, ThePartsAreStillListedAfterOpening) {
    LTMultiPartInputStream body(QStringLiteral("b0undary"));
    const auto first = std::make_shared<LTMultiPartPart>(QStringLiteral("a"), QStringLiteral("1"));
    body.addPart(first);
    body.open();
    const auto late = std::make_shared<LTMultiPartPart>(QStringLiteral("late"), QStringLiteral("2"));
    body.addPart(late);
    ASSERT_EQ(body.multiParts().size(), 2u);
    EXPECT_EQ(body.multiParts()[0], first);
    EXPECT_FALSE(transfer_testing::readAll(body).bytes.contains("late"));  // listed, not sent
}

// --- the HTTP channel ------------------------------------------------------------------

struct ChannelAnswer {
    QVariantMap result;
    platform::OptionalError error;
    bool answered = false;
};

class HTTPChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        server.route("POST", "/echo", [](const HttpServer::CapturedRequest& request) {
            HttpServer::Reply reply = HttpServer::Reply::text(201, "{\"received\":" + request.body + "}");
            reply.headers.append(HttpServer::Field("Content-Type", "application/json"));
            return reply;
        });
    }

    ChannelAnswer send(const QVariant& data) {
        std::promise<ChannelAnswer> answered;
        channel->sendData(data, [&](const QVariant& result, const platform::OptionalError& error) {
            answered.set_value({result.toMap(), error, true});
        });
        auto future = answered.get_future();
        if (future.wait_for(Patience) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return {};
        }
        return future.get();
    }

    HttpServer server;
    std::shared_ptr<LTHTTPChannel> channel = LTHTTPChannel::create();
};

TEST_F(HTTPChannelTest, ADictionaryGoesAsJsonAndTheReplyComesBackParsed) {
    const QVariantMap body{{QStringLiteral("api"), platform::number(qint64(1012))},
                           {QStringLiteral("inputParams"), QVariantMap{{QStringLiteral("speed"), 12.5}}}};
    const ChannelAnswer answer = send(QVariantMap{{QStringLiteral("httpURL"), server.url(QStringLiteral("/echo"))},
                                                  {QStringLiteral("httpMethod"), platform::number(qint64(1))},
                                                  {QStringLiteral("httpBody"), body},
                                                  {QStringLiteral("httpHeaders"),
                                                   QVariantMap{{QStringLiteral("X-Advisor"), QStringLiteral("a1")}}}});
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.result.value(QStringLiteral("responseDict")),
              QVariant(QVariantMap{{QStringLiteral("received"), body}}));
    const auto response = answer.result.value(QStringLiteral("httpResponse")).value<platform::http::Response>();
    EXPECT_EQ(response.statusCode(), 201);

    const auto sent = server.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("X-Advisor"), "a1");
    EXPECT_EQ(platform::parseJson(sent.body).valueOr({}), QVariant(body));
}

TEST_F(HTTPChannelTest, MethodAndContentTypeDefaultsGiveWayToTheCaller) {
    server.setFallback([](const HttpServer::CapturedRequest&) { return HttpServer::Reply::text(200, "not json"); });
    const ChannelAnswer answer =
        send(QVariantMap{{QStringLiteral("httpURL"), server.url(QStringLiteral("/plain"))},
                         {QStringLiteral("httpBody"), QByteArray("raw")},
                         {QStringLiteral("httpHeaders"), QVariantMap{{QStringLiteral("content-type"), QStringLiteral("text/plain")}}}});
    EXPECT_FALSE(answer.error);
    EXPECT_FALSE(answer.result.contains(QStringLiteral("responseDict")));  // a body that is no JSON
    EXPECT_TRUE(answer.result.contains(QStringLiteral("httpResponse")));
    const auto sent = server.requests().back();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.header("Content-Type"), "text/plain");
    EXPECT_EQ(sent.body, "raw");
}

TEST_F(HTTPChannelTest, RequestsThatCannotBeMadeAreAnsweredAtOnce) {
    const QString url = server.url(QStringLiteral("/echo"));
    const std::vector<std::tuple<const char*, QVariant, qint64>> cases{
        {"no URL", QVariantMap{{QStringLiteral("httpBody"), QVariantMap{}}}, LTHTTPChannel::MissingURLError},
        {"URL not text", QVariantMap{{QStringLiteral("httpURL"), platform::number(qint64(1))}}, LTHTTPChannel::MissingURLError},
        {"not a dictionary", QVariant(QVariantList{url}), LTHTTPChannel::MissingURLError},
        {"method above 3", QVariantMap{{QStringLiteral("httpURL"), url}, {QStringLiteral("httpMethod"), platform::number(qint64(4))}},
         LTHTTPChannel::InvalidMethodError},
        {"method as text", QVariantMap{{QStringLiteral("httpURL"), url}, {QStringLiteral("httpMethod"), QStringLiteral("1")}},
         LTHTTPChannel::InvalidMethodError},
        {"body JSON cannot hold", QVariantMap{{QStringLiteral("httpURL"), url},
                                              {QStringLiteral("httpBody"), QVariantMap{{QStringLiteral("d"), QDateTime::currentDateTimeUtc()}}}},
         LTHTTPChannel::InvalidBodyError},
    };
    for (const auto& [name, data, code] : cases) {
        ChannelAnswer answer;
        channel->sendData(data, [&](const QVariant& result, const platform::OptionalError& error) {
            answer = {result.toMap(), error, true};
        });
        ASSERT_TRUE(answer.answered) << name;
        ASSERT_TRUE(answer.error) << name;
        EXPECT_EQ(answer.error->domain(), LTHTTPChannel::ErrorDomain) << name;
        EXPECT_EQ(answer.error->code(), code) << name;
    }
    EXPECT_EQ(server.requestCount(), 0u);

    ChannelAnswer missing;
    channel->sendData(QVariantMap{}, [&](const QVariant&, const platform::OptionalError& error) { missing.error = error; });
    EXPECT_EQ(missing.error->localizedDescription(),
              QStringLiteral("Required keys are missing in data dictionary. Please verify whether you are passing the "
                             "key httpUrlString(NSString)"));
}

TEST_F(HTTPChannelTest, ATransferErrorComesWithWhatWasBuilt) {
    HttpServer::Reply dropped;
    dropped.dropWithoutAnswer = true;
    server.route("GET", "/drop", dropped);
    const ChannelAnswer answer = send(QVariantMap{{QStringLiteral("httpURL"), server.url(QStringLiteral("/drop"))}});
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->domain(), QStringLiteral("NSURLErrorDomain"));
    EXPECT_TRUE(answer.result.isEmpty());
}

TEST(HTTPChannelFactory, IdentifierFourIsTheOneHTTPChannel) {
    const auto channel = LTCommunicationChannel::channelWithIdentifier(4);
    ASSERT_TRUE(std::dynamic_pointer_cast<LTHTTPChannel>(channel));
    EXPECT_EQ(LTCommunicationChannel::channelWithIdentifier(4), channel);
    const auto http = std::static_pointer_cast<LTHTTPChannel>(channel);
    EXPECT_EQ(http->httpServiceObject()->delegate(), std::static_pointer_cast<LTHTTPServiceDelegate>(http));
}

} // namespace
