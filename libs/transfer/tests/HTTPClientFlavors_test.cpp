// The differences between the two copies of the HTTP client, tested on the
// shared engine with each flavor.

#include "TransferTestSupport.h"

#include "libs/transfer/HTTPService.h"
#include "libs/transfer/HTTPServiceDelegate.h"
#include "libs/transfer/HTTPServiceRequest.h"
#include "platform/Operation.h"
#include "platform/http/Response.h"
#include "platform/http/ServerTrust.h"
#include "platform/http/UrlError.h"
#include "testing/Waiting.h"
#include "testing/http/HttpServer.h"
#include "testing/http/TestCertificates.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using transfer::HTTPClientFlavor;
using transfer::HTTPService;
using transfer::HTTPServiceRequest;
using testing_support::HttpServer;
using platform::http::UrlError;

namespace {

class Request : public HTTPServiceRequest {
public:
    Request(const HTTPClientFlavor& flavor, const QString& url, std::shared_ptr<platform::InputStream> body = nullptr)
        : HTTPServiceRequest(flavor, url, body ? HTTPMethodPOST : HTTPMethodGET, QByteArray(), std::move(body)) {}
};

class Service : public HTTPService {
public:
    static std::shared_ptr<Service> create(const HTTPClientFlavor& flavor) {
        return std::shared_ptr<Service>(new Service(flavor));
    }
    using HTTPService::addServiceRequest;
    using HTTPService::setDelegateBase;

private:
    explicit Service(const HTTPClientFlavor& flavor) : HTTPService(flavor, QString(), nullptr) {}
};

class CountingDelegate : public transfer::HTTPServiceDelegate {
public:
    void serviceDidFinishRequest(HTTPService&, HTTPServiceRequest&) override { ++finished; }
    std::atomic<int> finished{0};
};

const HTTPClientFlavor* const Flavors[] = {&HTTPClientFlavor::logging(), &HTTPClientFlavor::networking()};

// Runs a request through a service of the flavor and waits for its completion.
platform::OptionalError run(const HTTPClientFlavor& flavor, const std::shared_ptr<Request>& request) {
    auto service = Service::create(flavor);
    std::promise<platform::OptionalError> ended;
    service->addServiceRequest(request, [&ended](const auto&, const platform::OptionalError& error) {
        ended.set_value(error);
    });
    auto result = ended.get_future();
    EXPECT_EQ(result.wait_for(testing_support::Patience), std::future_status::ready);
    return result.get();
}

TEST(HTTPClientFlavorsTest, OnlyTheNetworkingClientKeepsTheBodyOfAFailedTransfer) {
    HttpServer server;
    ASSERT_TRUE(server.listen());
    HttpServer::Reply cut = HttpServer::Reply::text(200, QByteArray(1000, 'b'));
    cut.pieces = {{QByteArray(100, 'b'), std::chrono::milliseconds(0)}, {QByteArray(900, 'b'), std::chrono::milliseconds(0)}};
    cut.dropAfterBodyBytes = 100;
    server.route("GET", "/cut", cut);

    for (const HTTPClientFlavor* flavor : Flavors) {
        auto request = std::make_shared<Request>(*flavor, server.url(QStringLiteral("/cut")));
        const auto error = run(*flavor, request);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), UrlError::Domain);
        EXPECT_EQ(request->error(), error);
        EXPECT_EQ(request->responseHTTPBody(), flavor->keepsBodyOfFailedRequest ? QByteArray(100, 'b') : QByteArray());
        EXPECT_EQ(request->bytesDownloaded(), 100u);
    }
}

TEST(HTTPClientFlavorsTest, HeaderFieldsAreSentOnceEach) {
    HttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("GET", "/h", HttpServer::Reply::text(200, "ok"));
    for (const HTTPClientFlavor* flavor : Flavors) {
        auto request = std::make_shared<Request>(*flavor, server.url(QStringLiteral("/h")));
        request->addHTTPHeaderFields({{QStringLiteral("X-Trace"), QStringLiteral("a")}});
        request->addHTTPHeaderFields({{QStringLiteral("X-Trace"), QStringLiteral("b")}});
        EXPECT_FALSE(run(*flavor, request));
        const auto captured = server.requests().back();
        int count = 0;
        for (const auto& field : captured.headers)
            count += field.first.compare("X-Trace", Qt::CaseInsensitive) == 0;
        EXPECT_EQ(count, 1);
        EXPECT_EQ(captured.header("X-Trace"), "b");
    }
}

TEST(HTTPClientFlavorsTest, ChallengeHandlerAnswersDecideTheServerTrust) {
    const auto certificates = testing_support::TestCertificates::generate();
    HttpServer server(HttpServer::TlsOptions{certificates.serverCertificatePem, certificates.serverKeyPem, {}});
    ASSERT_TRUE(server.listen());
    server.route("GET", "/tls", HttpServer::Reply::text(200, "secure"));

    enum class Answer { Credential, FirstFlag, CancelFlag, Nothing };
    struct Case {
        Answer answer;
        int expectedErrorCode;  // 0: success
    } cases[] = {
        {Answer::Credential, 0},
        // Continuing without a credential (logging) and default handling
        // (networking) both leave the chain to the session's authorities.
        {Answer::FirstFlag, UrlError::ServerCertificateUntrusted},
        {Answer::CancelFlag, UrlError::Cancelled},
        {Answer::Nothing, UrlError::ServerCertificateUntrusted},
    };
    for (const HTTPClientFlavor* flavor : Flavors) {
        for (const Case& c : cases) {
            auto request = std::make_shared<Request>(*flavor, server.url(QStringLiteral("/tls")));
            std::atomic<int> asked{0};
            request->setAuthenticationChallengeHandler(
                [&](const platform::http::AuthenticationChallenge& challenge,
                    std::optional<platform::http::Credential>& credential, bool& firstFlag, bool& cancelChallenge) {
                    ++asked;
                    EXPECT_FALSE(credential || firstFlag || cancelChallenge);  // outputs start empty
                    switch (c.answer) {
                    case Answer::Credential: credential = platform::http::Credential::forTrust(challenge.serverTrust); break;
                    case Answer::FirstFlag: firstFlag = true; break;
                    case Answer::CancelFlag: cancelChallenge = true; break;
                    case Answer::Nothing: break;
                    }
                });
            const auto error = run(*flavor, request);
            EXPECT_GE(asked.load(), 1);
            if (c.expectedErrorCode == 0) {
                EXPECT_FALSE(error);
                EXPECT_EQ(request->responseHTTPBody(), "secure");
            } else {
                ASSERT_TRUE(error) << int(c.answer);
                EXPECT_EQ(error->code(), c.expectedErrorCode) << int(c.answer);
            }
        }
    }
}

TEST(HTTPClientFlavorsTest, ARequestCancelledWhileSendingFinishesOnce) {
    HttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("POST", "/up", HttpServer::Reply::text(200, "ok"));
    for (const HTTPClientFlavor* flavor : Flavors) {
        auto body = std::make_shared<transfer_testing::GatedInputStream>(QByteArray(100000, 'u'));
        auto request = std::make_shared<Request>(*flavor, server.url(QStringLiteral("/up")), body);
        auto service = Service::create(*flavor);
        auto delegate = std::make_shared<CountingDelegate>();
        service->setDelegateBase(delegate);
        std::atomic<int> cancelHandlerCalls{0};
        std::atomic<int> completions{0};
        request->setCancelCompleteHandler([&] { ++cancelHandlerCalls; });
        service->addServiceRequest(request, [&](const auto&, const platform::OptionalError&) { ++completions; });

        ASSERT_TRUE(body->waitUntilAsked());  // the transfer runs and waits for the body
        request->cancel();
        body->release();                      // the next body event finds the request cancelled
        ASSERT_TRUE(testing_support::waitUntil([&] { return completions.load() == 1; }));
        // The transfer's own end (and the session's invalidation) come later and change nothing.
        EXPECT_FALSE(testing_support::waitUntil([&] { return completions.load() > 1 || delegate->finished > 1; },
                                               std::chrono::milliseconds(300)));
        EXPECT_EQ(cancelHandlerCalls.load(), 1);
        EXPECT_EQ(delegate->finished.load(), 1);
        EXPECT_TRUE(request->isFinished());
        EXPECT_FALSE(request->error());
    }
}

} // namespace
