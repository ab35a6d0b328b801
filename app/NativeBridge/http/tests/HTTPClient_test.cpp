/*
 * Drives the client through a scripted transport and a hand-moved clock, so sign-in, re-sends,
 * pauses, cancellation and logout are checked with no network and no real waiting. The fixture
 * gives transport and client the same clock queue: a test scripts replies, calls the client, runs
 * the clock, then reads the recorded requests, the completion's outcome and the captured log. The
 * transport's header storage is the shared state that decides whether a send signs in first, so a
 * test fills it with signIn() or leaves it empty on purpose.
 */
#include "app/NativeBridge/http/FeldsparNativeClient.h"
#include "app/NativeBridge/http/tests/LogCapture.h"
#include "app/NativeBridge/http/tests/ScriptedTransport.h"

#include "platform/Json.h"
#include "platform/http/UrlError.h"
#include "testing/TestClock.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace tessera;
using tessera::test_support::LogCapture;
using tessera::test_support::ScriptedTransport;
using platform::http::Request;

namespace {

using namespace std::chrono_literals;

// What a completion received, and how often it was called.
template <typename T>
struct Outcome {
    // Counted apart from the result, because a second call would overwrite the first value and
    // otherwise go unnoticed.
    int calls = 0;
    std::optional<platform::Expected<T>> result;

    // The callback captures this, so the Outcome must neither move nor be destroyed while a call
    // is still pending.
    Completion<T> completion() {
        return [this](platform::Expected<T> value) {
            ++calls;
            result = std::move(value);
        };
    }
    // Also false when the completion ran twice or not at all, so a passing check proves exactly
    // one call.
    bool failedWith(const QString& domain, qint64 code) const {
        return calls == 1 && result && !result->ok() && result->error().domain() == domain && result->error().code() == code;
    }
    // Gives -1 both for a missing answer and for an error. It doesn't look at calls; tests that
    // need a single call check that separately.
    int status() const { return result && result->ok() ? (*result)->response.statusCode() : -1; }
};

// The sign-in tests read these values back from the client: 3600 as the session expiry and "42" as
// the user's id.
const QByteArray SignedInReply = R"({"sessionExpiry":3600,"userAttributes":{"prsId":"42","name":"Ada"}})";

class ClientTest : public ::testing::Test {
protected:
    // Must be declared before the transport, whose initializer already asks for the clock's queue;
    // members are initialized in declaration order.
    testing_support::TestClock clock;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>(clock.queue());
    // The token and user name reappear as header values in the recorded requests. Each client gets
    // a clone, so this one stays with the fixture.
    PasswellAuthenticationStrategy strategy{AuthConstants::AuthPath::login, QStringLiteral("tok"), QStringLiteral("advisor")};
    LogCapture log;

    // The default base URL has both a port and a path, so tests can tell which parts a built URL
    // keeps. Three retries mean up to four sends.
    std::shared_ptr<FeldsparNativeClient> makeClient(qint64 retries = 3,
                                                     const QString& baseURL = QStringLiteral("https://facade.example:8443/base")) {
        FeldsparNativeClient::Configuration configuration;
        configuration.baseURL = baseURL;
        configuration.authenticationStrategy = strategy.clone();
        configuration.transport = transport;
        configuration.retries = retries;
        // Pauses between re-sends are queued on the test clock, so they elapse only when a test
        // advances it.
        configuration.pauseQueue = clock.queue();
        return FeldsparNativeClient::create(std::move(configuration));
    }
    // Sends nothing. A non-empty storage is enough for the client to skip its own sign-in request.
    void signIn() { transport->setHeaderStorage({{AuthConstants::Headers::pwmToken, QStringLiteral("tok")}}); }
    static Request post(const QString& url, const QByteArray& body = {}) {
        Request request(url);
        request.setHttpMethod(QStringLiteral("POST"));
        // Null and empty differ here: QByteArray("") is not null and is set as a body, while the
        // default argument leaves the request without one.
        if (!body.isNull())
            request.setHttpBody(body);
        return request;
    }
};

} // namespace

TEST_F(ClientTest, RequestsThatCannotBeSentFailBeforeAnythingGoesOut) {
    struct Case {
        const char* name;
        QString method;
        QString url;
        QByteArray body;  // null: none
        int code;         // -1: sent
    };
    const QString url = QStringLiteral("https://facade.example/api");
    // The method check is exact: "GET" is refused with any non-null body, even an empty one, while
    // "get" with the same "{}" is sent.
    const Case cases[] = {
        {"no method", QString(), url, QByteArray(), FeldsparNativeClientError::malformedRequest},
        {"no URL", QStringLiteral("POST"), QString(), QByteArray(), FeldsparNativeClientError::malformedRequest},
        {"GET with an empty body", QStringLiteral("GET"), url, QByteArray(""), FeldsparNativeClientError::getRequestWithBody},
        {"GET with a body", QStringLiteral("GET"), url, QByteArray("{}"), FeldsparNativeClientError::getRequestWithBody},
        {"get in lower case with a body", QStringLiteral("get"), url, QByteArray("{}"), -1},
        {"POST with a body", QStringLiteral("POST"), url, QByteArray("{}"), -1},
        {"GET without body", QStringLiteral("GET"), url, QByteArray(), -1},
    };
    signIn();
    auto client = makeClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request request(c.url);
        request.setHttpMethod(c.method);
        if (!c.body.isNull())
            request.setHttpBody(c.body);
        // One transport serves all the cases, so its count keeps growing and each case compares
        // with the value at its own start.
        const qsizetype before = transport->requestCount();
        // Refused cases leave their reply unused. Since every scripted reply is the same 200, a
        // leftover can't change what a later case sees.
        transport->script(ScriptedTransport::reply(200));
        Outcome<HTTPReply> outcome;
        client->send(request, std::nullopt, outcome.completion());
        clock.runUntilIdle();
        if (c.code < 0) {
            EXPECT_EQ(outcome.status(), 200);
            EXPECT_EQ(transport->requestCount(), before + 1);
        } else {
            EXPECT_TRUE(outcome.failedWith(FeldsparNativeClientError::Domain, c.code));
            EXPECT_EQ(transport->requestCount(), before);
        }
    }
    // Checked once after the loop, since the capture gathers messages from all the cases.
    EXPECT_TRUE(log.contains(QStringLiteral("GET request made with body. This operation is not supported by Feldspar Native Client.")));
    EXPECT_TRUE(log.contains(QStringLiteral("URLRequest is missing either the URL or HTTP method.")));
}

TEST_F(ClientTest, WithoutAStrategyNothingIsSent) {
    auto client = makeClient();
    client->setAuthenticationStrategy(nullptr);
    Outcome<HTTPReply> outcome;
    client->send(post(QStringLiteral("https://facade.example/api")), std::nullopt, outcome.completion());
    // The clock has not been run, so the completion must already have been called when send
    // returns.
    EXPECT_TRUE(outcome.failedWith(FeldsparNativeClientError::Domain, FeldsparNativeClientError::noAuthenticationStrategy));
    EXPECT_EQ(transport->requestCount(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("AuthenticationStrategy is nil. Unable to send request without an authentication strategy.")));
}

TEST_F(ClientTest, AnEmptyStorageSignsInOnTheRequestsOwnServerThenSendsOnceWithoutRetries) {
    auto client = makeClient();
    // Replies are used up in order: the first answers the sign-in, the second the request itself.
    transport->script(ScriptedTransport::reply(200, SignedInReply));
    transport->script(ScriptedTransport::reply(503));
    Outcome<HTTPReply> outcome;
    client->send(post(QStringLiteral("http://other.example:8080/v1/items?x=1"), "{}"), std::nullopt, outcome.completion());
    clock.runUntilIdle();

    ASSERT_EQ(transport->requestCount(), 2);
    const Request login = transport->requests().at(0);
    EXPECT_EQ(login.url(), QStringLiteral("http://other.example:8080/login"));
    EXPECT_EQ(login.httpMethod(), QStringLiteral("POST"));
    EXPECT_TRUE(login.httpBody().isNull());
    EXPECT_EQ(login.valueForHTTPHeaderField(AuthConstants::Headers::pwmToken), QStringLiteral("tok"));
    // The total is checked too, so that an extra header on the sign-in request would be noticed.
    EXPECT_EQ(login.allHTTPHeaderFields().fields().size(), 3);
    const Request sent = transport->requests().at(1);
    EXPECT_EQ(sent.url(), QStringLiteral("http://other.example:8080/v1/items?x=1"));
    EXPECT_EQ(sent.valueForHTTPHeaderField(AuthConstants::Headers::userName), QStringLiteral("advisor"));
    EXPECT_EQ(sent.httpBody(), QByteArray("{}"));

    // The 503 on this path is the result: no handlers, no re-send.
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.status(), 503);
    // Expiry and user were read from the sign-in reply and stay on the client, although the
    // request after it ended with a 503.
    EXPECT_EQ(client->sessionExpiry(), 3600);
    ASSERT_TRUE(client->currentUser<DefaultFeldsparNativeClientUser>());
    EXPECT_EQ(client->currentUser<DefaultFeldsparNativeClientUser>()->id(), QStringLiteral("42"));
    EXPECT_TRUE(log.contains(QStringLiteral("Header storage is empty. Authenticating.")));
}

TEST_F(ClientTest, AnAuthenticationReplyWithoutUserFailsAndTheRequestIsNotSent) {
    auto client = makeClient();
    // The reply is a 200 with valid JSON; the empty userAttributes alone make the sign-in fail.
    transport->script(ScriptedTransport::reply(200, R"({"sessionExpiry":60,"userAttributes":{}})"));
    Outcome<HTTPReply> outcome;
    client->send(post(QStringLiteral("https://facade.example/api")), std::nullopt, outcome.completion());
    clock.runUntilIdle();
    EXPECT_TRUE(outcome.failedWith(FeldsparNativeClientError::Domain, FeldsparNativeClientError::authenticationError));
    // The one request is the sign-in; the caller's own request never goes out.
    EXPECT_EQ(transport->requestCount(), 1);
    // The expiry is taken over even though the sign-in failed, so a set expiry doesn't prove that
    // there is a user.
    EXPECT_EQ(client->sessionExpiry(), 60);
    EXPECT_FALSE(client->currentUser<DefaultFeldsparNativeClientUser>());
}

TEST_F(ClientTest, A503ForeverIsSentFourTimesWithThreePausesInVirtualTimeAndTheLastIsTheResult) {
    signIn();
    auto client = makeClient();
    // A responder answers every request the same way, where script() supplies one reply per call.
    // Here the number of sends is what is being tested.
    transport->setResponder([](const Request&) { return ScriptedTransport::reply(503); });
    Outcome<HTTPReply> outcome;
    client->send(post(QStringLiteral("https://facade.example/api")), std::nullopt, outcome.completion());
    clock.runUntilIdle();
    // Running the queue without moving the clock gives only the first send; the re-send waits for
    // its pause.
    EXPECT_EQ(transport->requestCount(), 1);
    for (int resend = 1; resend <= 3; ++resend) {
        // Stops one millisecond short of the pause and then completes it. For resend = 1 the count
        // is 1 at 1999 ms and 2 at 2000 ms, so the sends fall at 0, 2, 4 and 6 seconds.
        clock.advance(1999ms);
        EXPECT_EQ(transport->requestCount(), resend) << "the pause is two seconds";
        clock.advance(1ms);
        EXPECT_EQ(transport->requestCount(), resend + 1);
    }
    // An hour more would set off any pause still queued; the count of 4 shows that the retries are
    // used up.
    clock.advance(1h);
    EXPECT_EQ(transport->requestCount(), 4);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.status(), 503);
}

TEST_F(ClientTest, StatusesThatAreNotRecoverableAndTransferErrorsAreNotSentAgain) {
    struct Case {
        const char* name;
        ScriptedTransport::Answer answer;
        // Passed to send(): no value falls back to the client's own 3, while 0 turns re-sends off
        // for this request even though a 503 is recoverable.
        std::optional<qint64> retries;
    };
    const Case cases[] = {
        {"401", ScriptedTransport::reply(401), std::nullopt},
        {"404", ScriptedTransport::reply(404), std::nullopt},
        {"503 with no re-sends", ScriptedTransport::reply(503), 0},
        {"no connection", platform::http::UrlError::make(platform::http::UrlError::CannotConnectToHost, QString()), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated for each case so that none starts with an empty storage, which would add a
        // sign-in request and upset the count.
        signIn();
        auto client = makeClient();
        const qsizetype before = transport->requestCount();
        transport->script(c.answer);
        Outcome<HTTPReply> outcome;
        client->send(post(QStringLiteral("https://facade.example/api")), c.retries, outcome.completion());
        // Long enough for several two-second pauses, so an unwanted re-send would show in the
        // count below.
        clock.advance(1h);
        EXPECT_EQ(transport->requestCount(), before + 1);
        EXPECT_EQ(outcome.calls, 1);
        // A 401, 404 or final 503 reaches the caller as a successful result holding that status;
        // of these cases only the failed connection is an error.
        EXPECT_EQ(outcome.result->ok(), c.answer.ok());
        // The client signs in again on nothing: the storage stays.
        EXPECT_FALSE(transport->headerStorage().isEmpty());
    }
}

TEST_F(ClientTest, ARecoverableStatusOnTheLastTryEndsTheRetriesAndLaterSuccessEndsThemEarly) {
    signIn();
    // One re-send allows two sends in all: the 429 uses the first, and the 200 arrives on the last
    // one permitted.
    auto client = makeClient(1);
    transport->script(ScriptedTransport::reply(429));
    transport->script(ScriptedTransport::reply(200, "done"));
    Outcome<HTTPReply> outcome;
    client->send(post(QStringLiteral("https://facade.example/api")), std::nullopt, outcome.completion());
    clock.advance(1h);
    EXPECT_EQ(transport->requestCount(), 2);
    EXPECT_EQ(outcome.status(), 200);
    EXPECT_EQ((*outcome.result)->body, QByteArray("done"));
}

TEST_F(ClientTest, CancellingDuringThePauseEndsTheRequestAtOnceWithTheCancellation) {
    signIn();
    auto client = makeClient();
    transport->setResponder([](const Request&) { return ScriptedTransport::reply(503); });
    platform::Cancellable token;
    Outcome<HTTPReply> outcome;
    client->send(post(QStringLiteral("https://facade.example/api")), std::nullopt, outcome.completion(), token);
    clock.runUntilIdle();
    // The pause is two seconds, so 1500 ms are left when the token is cancelled. The completion
    // can't have come from the pause running out.
    clock.advance(500ms);
    token.cancel();
    clock.runUntilIdle();  // runs what is due now, without moving the clock
    EXPECT_TRUE(outcome.failedWith(platform::http::UrlError::Domain, platform::http::UrlError::Cancelled));
    // Moves far past the end of the abandoned pause to show that it neither sends again nor calls
    // the completion a second time.
    clock.advance(1h);
    EXPECT_EQ(transport->requestCount(), 1);
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(ClientTest, ARequestCancelledInFlightEndsOnce) {
    signIn();
    auto client = makeClient();
    platform::Cancellable token;
    Outcome<HTTPReply> outcome;
    client->send(post(QStringLiteral("https://facade.example/api")), std::nullopt, outcome.completion(), token);
    // No reply was scripted, so the request has gone out but stays unanswered, and the
    // cancellation meets it in flight.
    clock.runUntilIdle();
    EXPECT_EQ(outcome.calls, 0);
    token.cancel();
    clock.runUntilIdle();
    EXPECT_TRUE(outcome.failedWith(platform::http::UrlError::Domain, platform::http::UrlError::Cancelled));
}

TEST_F(ClientTest, RepliesDecodeIntoTheWantedTypeOrGiveNoneWithTheResponse) {
    // The decoded type supplies a static fromJson, through which sendDecoding builds the value
    // from the reply's JSON object.
    struct Item {
        qint64 count = 0;
        static Item fromJson(const platform::JsonObject& json) { return Item{json.value<qint64>(QStringLiteral("count"))}; }
    };
    signIn();
    auto client = makeClient();
    // The replies go to the two sends in order: the first has a number for count, the second a
    // string where a number is wanted.
    transport->script(ScriptedTransport::reply(200, R"({"count":7})"));
    transport->script(ScriptedTransport::reply(200, R"({"count":"seven"})"));
    Outcome<Decoded<Item>> good;
    Outcome<Decoded<Item>> bad;
    client->sendDecoding<Item>(HTTPMethod::POST, QStringLiteral("/items"), {}, std::nullopt, QVariantMap(), good.completion());
    client->sendDecoding<Item>(HTTPMethod::POST, QStringLiteral("/items"), {}, std::nullopt, QVariantMap(), bad.completion());
    clock.runUntilIdle();
    ASSERT_TRUE(good.result && good.result->ok());
    EXPECT_EQ((*good.result)->value->count, 7);
    ASSERT_TRUE(bad.result && bad.result->ok());
    // A failed decoding is not an error result. Callers have to test value separately; the
    // response stays available beside the empty value.
    EXPECT_FALSE((*bad.result)->value);
    EXPECT_EQ((*bad.result)->response.statusCode(), 200);
    // The expected text uses the typographic apostrophe U+2019; a plain one would not match.
    EXPECT_TRUE(log.contains(QStringLiteral("Error decoding response The data couldn\u2019t be read because it isn\u2019t in the correct format.")));
}

TEST_F(ClientTest, PathFormsKeepTheBaseURLsPathAndCarryHeadersAndAJsonBody) {
    signIn();
    auto client = makeClient();
    transport->script(ScriptedTransport::reply(200));
    Outcome<HTTPReply> outcome;
    client->send(HTTPMethod::POST, QStringLiteral("/api/v1/nativebridge/config"), {{QStringLiteral("Accept"), QStringLiteral("application/json")}},
                 std::nullopt, QVariantMap{{QStringLiteral("tesseraId"), QStringLiteral("12345")}}, outcome.completion());
    clock.runUntilIdle();
    ASSERT_EQ(transport->requestCount(), 1);
    const Request sent = transport->requests().at(0);
    // The path is appended to the base URL's own /base. Sign-in and logout differ: they replace
    // the path and keep only scheme, host and port.
    EXPECT_EQ(sent.url(), QStringLiteral("https://facade.example:8443/base/api/v1/nativebridge/config"));
    EXPECT_EQ(sent.httpMethod(), QStringLiteral("POST"));
    // The variant map is sent as compact JSON, so the bytes can be compared directly.
    EXPECT_EQ(sent.httpBody(), QByteArray(R"({"tesseraId":"12345"})"));
    EXPECT_EQ(sent.valueForHTTPHeaderField(QStringLiteral("Accept")), QStringLiteral("application/json"));
    // The stored token is added after the strategy's own: one field, both values.
    EXPECT_EQ(sent.valueForHTTPHeaderField(AuthConstants::Headers::pwmToken), QStringLiteral("tok,tok"));
    EXPECT_EQ(sent.timeoutInterval(), 60.0);
}

TEST_F(ClientTest, LogoutDropsStorageAndStrategyEvenWhenItsRequestFails) {
    signIn();
    auto client = makeClient();
    // The transfer itself fails, so the cleanup checked below can't depend on a reply from the
    // server.
    transport->script(platform::http::UrlError::make(platform::http::UrlError::TimedOut, QString()));
    Outcome<HTTPReply> outcome;
    client->logout(outcome.completion());
    clock.runUntilIdle();
    ASSERT_EQ(transport->requestCount(), 1);
    // The base URL's /base is replaced, not extended, while port 8443 is kept.
    EXPECT_EQ(transport->requests().at(0).url(), QStringLiteral("https://facade.example:8443/logout"));
    EXPECT_EQ(transport->requests().at(0).httpMethod(), QStringLiteral("GET"));
    // The logout request carries no headers at all, not even the token that was in the storage
    // when logout was called.
    EXPECT_TRUE(transport->requests().at(0).allHTTPHeaderFields().isEmpty());
    EXPECT_TRUE(outcome.failedWith(platform::http::UrlError::Domain, platform::http::UrlError::TimedOut));
    EXPECT_TRUE(transport->headerStorage().isEmpty());
    EXPECT_FALSE(client->authenticationStrategy());

    // With the strategy gone, a later send fails at once, before the clock runs, and does not try
    // to sign in again.
    Outcome<HTTPReply> after;
    client->send(post(QStringLiteral("https://facade.example/api")), std::nullopt, after.completion());
    EXPECT_TRUE(after.failedWith(FeldsparNativeClientError::Domain, FeldsparNativeClientError::noAuthenticationStrategy));
}

TEST_F(ClientTest, LogoutWithoutAHostChangesNothing) {
    signIn();
    // A file URL has no host, so no logout URL can be built from it.
    auto client = makeClient(3, QStringLiteral("file:///tmp/base"));
    Outcome<HTTPReply> outcome;
    client->logout(outcome.completion());
    EXPECT_TRUE(outcome.failedWith(FeldsparNativeClientError::Domain, FeldsparNativeClientError::invalidURL));
    // The URL is checked before anything is dropped: unlike a logout whose request fails, this one
    // keeps both storage and strategy.
    EXPECT_FALSE(transport->headerStorage().isEmpty());
    EXPECT_TRUE(client->authenticationStrategy());
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to make valid URL for logout. Make sure you set your base path.")));
}

TEST_F(ClientTest, ReplacingTheStrategyEmptiesTheStorageAndTheNoOpStrategyNeverSignsIn) {
    signIn();
    auto client = makeClient();
    const NoOpAuthenticationStrategy noOp;
    // Emptying the storage keeps headers gained under the old strategy from going out under the
    // new one.
    client->setAuthenticationStrategy(&noOp);
    EXPECT_TRUE(transport->headerStorage().isEmpty());
    transport->script(ScriptedTransport::reply(200));
    Outcome<HTTPReply> outcome;
    client->send(post(QStringLiteral("https://facade.example/api")), std::nullopt, outcome.completion());
    clock.runUntilIdle();
    EXPECT_EQ(outcome.status(), 200);
    // An empty storage would normally bring a sign-in request first. The single request here is
    // the caller's own, without added headers, and no user is set.
    ASSERT_EQ(transport->requestCount(), 1);
    EXPECT_TRUE(transport->requests().at(0).allHTTPHeaderFields().isEmpty());
    EXPECT_FALSE(client->currentUser<DefaultFeldsparNativeClientUser>());
}
