/*
 * Checks the parts beneath the client: method and status series lookup, the handler that turns a
 * status into a recoverable error, URL and request building, and the transport itself. The first
 * groups are plain calls on values. The transport tests each start a local server, route replies,
 * send a request, wait for the completion and then read the result or the transport's header
 * storage. A status such as 401 is an ordinary reply in the transport and becomes an error only
 * once a handler classifies it.
 */
#include "app/NativeBridge/http/AuthenticationStrategy.h"
#include "app/NativeBridge/http/HTTPTransport.h"
#include "app/NativeBridge/http/tests/LogCapture.h"

#include "platform/http/Session.h"
#include "platform/http/UrlError.h"
#include "testing/Waiting.h"
#include "testing/http/HttpServer.h"

#include <gtest/gtest.h>

using namespace tessera;
using platform::http::HeaderFields;
using platform::http::Request;
using platform::http::Response;
using testing_support::HttpServer;

namespace {

using Result = platform::Expected<HTTPReply>;

HttpServer::Reply replyWithHeader(int status, const QByteArray& name, const QByteArray& value, const QByteArray& body = {}) {
    HttpServer::Reply reply = HttpServer::Reply::text(status, body);
    reply.headers.append({name, value});
    return reply;
}

// Turns the asynchronous send into a blocking call. If the wait ends without an answer, an error
// in the "test" domain is returned, so the caller's assertion fails instead of reading an empty
// optional.
Result sendAndWait(HTTPTransport& transport, const Request& request) {
    testing_support::Slot<Result> slot;
    transport.send(request, platform::Cancellable(), [&slot](Result result) { slot.put(std::move(result)); });
    std::optional<Result> result = slot.wait();
    return result ? *result : Result(platform::Error(QStringLiteral("test"), 1, QStringLiteral("no answer")));
}

// The handler tests vary nothing but the status, so the URL is fixed and the headers are empty.
Response responseWithStatus(int status) {
    return Response(QStringLiteral("https://h.example"), status, {});
}

} // namespace

TEST(HTTPVocabulary, MethodsAndSeriesComeOnlyFromTheirExactValues) {
    // The lookup is case-sensitive and has no fallback: "get" and "Post" give no value, and
    // neither does HEAD, which is not among the supported methods.
    EXPECT_EQ(httpMethodFromRawValue(QStringLiteral("PATCH")), HTTPMethod::PATCH);
    EXPECT_EQ(rawValue(HTTPMethod::DELETE), QStringLiteral("DELETE"));
    for (const char* text : {"get", "Post", "", "HEAD"})
        EXPECT_FALSE(httpMethodFromRawValue(QLatin1String(text))) << text;
    // A series is identified by its lower bound, so 400 names the client errors while 404, though
    // within that range, names nothing.
    EXPECT_EQ(statusCodeSeriesFromRawValue(400), HTTPStatusCodeSeries::clientError);
    EXPECT_FALSE(statusCodeSeriesFromRawValue(404));
}

TEST(HTTPErrorHandlers, ClassifyStatusesByCodeAndByLowerBoundSeries) {
    struct Case {
        const char* name;
        QList<qint64> codes;
        QList<HTTPStatusCodeSeries> series;
        QList<int> recoverable;
        QList<int> passing;
    };
    // A listed code matches exactly: with 429 listed, 428 and 430 pass. A series matches from its
    // lower bound upwards with no upper end, so listing only clientError makes 400, 404 and also
    // 503 recoverable, while 399 passes.
    const Case cases[] = {
        {"defaults", {429}, {HTTPStatusCodeSeries::serverError}, {429, 500, 503, 599}, {200, 400, 401, 403, 404, 428, 430, 499}},
        {"client errors", {}, {HTTPStatusCodeSeries::clientError}, {404, 400, 503}, {200, 399}},
        {"nothing listed", {}, {}, {}, {200, 429, 503}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DefaultHTTPErrorHandler handler(c.codes, c.series);
        for (int status : c.recoverable) {
            const platform::Expected<void> handled = handler.handle(responseWithStatus(status));
            // An Expected<void> without an error means the status passed. The assertion has to
            // stop the test here, because the next lines read the error.
            ASSERT_FALSE(handled) << status;
            EXPECT_TRUE(HTTPTransportError::isRecoverable(handled.error()));
            EXPECT_EQ(HTTPTransportError::statusCode(handled.error()), status);
        }
        for (int status : c.passing)
            EXPECT_TRUE(handler.handle(responseWithStatus(status))) << status;
    }
    // The lists are read at every call.
    DefaultHTTPErrorHandler handler;
    // A default handler treats 503 as recoverable through its series list. Once that list is
    // emptied, only the code list remains, and 503 isn't in it.
    handler.setRecoverableHTTPStatusCodeSeries({});
    EXPECT_TRUE(handler.handle(responseWithStatus(503)));
}

TEST(HTTPRequestBuilding, URLsKeepSchemeHostAndPortOnly) {
    using FeldsparNativeClientUtilities::makeURL;
    struct Case {
        const char* base;
        const char* path;
        std::optional<QString> expected;
    };
    // Path, query, fragment and user info of the base are dropped, and a missing leading slash is
    // added to the path. An explicit port stays, even 80 for http. A base without a host, or a
    // path with a raw space, gives no URL.
    const Case cases[] = {
        {"https://h.example:8443/base/path?q=1#f", "/logout", QStringLiteral("https://h.example:8443/logout")},
        {"https://h.example/base", "logout", QStringLiteral("https://h.example/logout")},
        {"https://h.example/base", "/logout", QStringLiteral("https://h.example/logout")},
        {"http://user:pw@h.example:80/x", "/login", QStringLiteral("http://h.example:80/login")},
        {"file:///tmp/x", "/logout", std::nullopt},
        {"", "/logout", std::nullopt},
        {"https://h.example", "/a b", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeURL(QString::fromLatin1(c.base), QString::fromLatin1(c.path)), c.expected) << c.base << " " << c.path;
    // A missing base is accepted as an argument and gives no URL, so callers need not test for it
    // first.
    EXPECT_EQ(makeURL(std::optional<QString>(), QStringLiteral("/x")), std::nullopt);
}

TEST(HTTPRequestBuilding, RequestsCarryMethodTimeoutHeadersAndAJsonBodyWhenItEncodes) {
    using FeldsparNativeClientUtilities::makeRequest;
    const Request get = makeRequest(HTTPMethod::GET, QStringLiteral("https://h.example/x"),
                                    {{QStringLiteral("Accept"), QStringLiteral("application/json")}, {QStringLiteral("X-A"), QStringLiteral("1")}});
    EXPECT_EQ(get.httpMethod(), QStringLiteral("GET"));
    EXPECT_EQ(get.timeoutInterval(), 60.0);
    EXPECT_EQ(get.cachePolicy(), Request::CachePolicy::UseProtocolCachePolicy);
    EXPECT_EQ(get.allHTTPHeaderFields().fields().size(), 2);
    // Without a body argument the body stays null, not empty, which matters because the client
    // refuses a GET that has even an empty body. No Content-Type is added either.
    EXPECT_TRUE(get.httpBody().isNull());
    EXPECT_FALSE(get.allHTTPHeaderFields().contains(QStringLiteral("Content-Type")));

    const Request post = makeRequest(HTTPMethod::POST, QStringLiteral("https://h.example/x"), {}, QVariantMap{{QStringLiteral("a"), 1.5}});
    EXPECT_EQ(post.httpBody(), QByteArray(R"({"a":1.5})"));
    // Bytes have no JSON form: the request goes without a body.
    const Request unencodable = makeRequest(HTTPMethod::POST, QStringLiteral("https://h.example/x"), {},
                                            QVariantMap{{QStringLiteral("a"), QByteArray("raw")}});
    // The failed encoding isn't reported to the caller; the request comes back with its method set
    // and only the body missing.
    EXPECT_TRUE(unencodable.httpBody().isNull());
    EXPECT_EQ(unencodable.httpMethod(), QStringLiteral("POST"));
}

TEST(HTTPTransports, PersistentHeadersAreCapturedAsListedAndDroppedWhenAResponseLacksThem) {
    HttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("GET", "/with", replyWithHeader(401, "x-session-TOKEN", "abc", "no"));
    server.route("GET", "/without", HttpServer::Reply::text(200, "ok"));
    // The name is listed in a different case from the one the server sends. The match ignores
    // case, and the stored key uses the spelling of this list, which later lookups can rely on.
    auto transport = std::make_shared<DefaultHTTPTransport>(platform::UnifiedLog(), nullptr, QStringList{QStringLiteral("X-Session-Token")});

    // Every status is a reply at this layer.
    const Result with = sendAndWait(*transport, Request(server.url(QStringLiteral("/with"))));
    ASSERT_TRUE(with);
    EXPECT_EQ(with->response.statusCode(), 401);
    EXPECT_EQ(with->body, QByteArray("no"));
    // The header was captured from a 401, so storing it doesn't depend on the status being a
    // success.
    EXPECT_EQ(transport->headerStorage(), (HTTPHeaders{{QStringLiteral("X-Session-Token"), QStringLiteral("abc")}}));

    // The storage follows the latest response: a reply without the listed header removes the value
    // captured before.
    ASSERT_TRUE(sendAndWait(*transport, Request(server.url(QStringLiteral("/without")))));
    EXPECT_TRUE(transport->headerStorage().isEmpty());
}

TEST(HTTPTransports, WithoutPersistentHeadersTheStorageKeepsWhatItsUsersWrote) {
    HttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("GET", "/with", replyWithHeader(200, "X-Session-Token", "abc"));
    // With no persistent headers listed, a response neither adds its own header to the storage nor
    // clears what was put there by hand.
    auto transport = std::make_shared<DefaultHTTPTransport>();
    transport->setHeaderStorage({{AuthConstants::Headers::pwmToken, QStringLiteral("tok")}});
    ASSERT_TRUE(sendAndWait(*transport, Request(server.url(QStringLiteral("/with")))));
    EXPECT_EQ(transport->headerStorage(), (HTTPHeaders{{AuthConstants::Headers::pwmToken, QStringLiteral("tok")}}));
}

TEST(HTTPTransports, TransferErrorsReachTheCallerUnchanged) {
    HttpServer server;
    ASSERT_TRUE(server.listen());
    // The address is taken while the server still listens. Stopping it afterwards leaves a
    // well-formed URL where nothing accepts connections.
    const QString url = server.url(QStringLiteral("/gone"));
    server.stop();
    auto transport = std::make_shared<DefaultHTTPTransport>();
    const Result result = sendAndWait(*transport, Request(url));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain(), platform::http::UrlError::Domain);
    EXPECT_EQ(result.error().code(), platform::http::UrlError::CannotConnectToHost);
}

TEST(HTTPTransports, AReplyLongerThanADocumentIsAnErrorOnBothCalls) {
    HttpServer server;
    ASSERT_TRUE(server.listen());
    // One byte over the limit, the smallest body that has to be refused.
    server.route("GET", "/huge", HttpServer::Reply::text(200, QByteArray(Request::DocumentLimit + 1, 'x')));
    const Request request(server.url(QStringLiteral("/huge")));
    auto transport = std::make_shared<DefaultHTTPTransport>();
    const Result sent = sendAndWait(*transport, request);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().code(), platform::http::UrlError::DataLengthExceedsMaximum);

    testing_support::Slot<Result> answered;
    // The free function is checked with the same request, since it takes a session directly and
    // doesn't go through a transport object.
    dataBackwardsCompatible(platform::http::Session::shared(), request, platform::Cancellable(),
                            [&](Result result) { answered.put(result); });
    const auto reply = answered.wait();
    ASSERT_TRUE(reply);
    ASSERT_FALSE(*reply);
    EXPECT_EQ(reply->error().code(), platform::http::UrlError::DataLengthExceedsMaximum);
}

TEST(HTTPTransports, TheDataCallGivesBodyAndResponseOrTheTransfersError) {
    HttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("POST", "/echo", [](const HttpServer::CapturedRequest& request) { return HttpServer::Reply::text(201, request.body); });
    HttpServer::Reply never;
    // Keeps the request open, so that the cancellation further down finds it still running.
    never.neverAnswer = true;
    server.route("GET", "/never", never);
    const auto session = platform::http::Session::shared();

    Request request(server.url(QStringLiteral("/echo")));
    request.setHttpMethod(QStringLiteral("POST"));
    request.setHttpBody("hello");
    testing_support::Slot<Result> echoed;
    dataBackwardsCompatible(session, request, platform::Cancellable(), [&](Result result) { echoed.put(result); });
    const auto reply = echoed.wait();
    // Two checks in one: an answer arrived in time, and it is a reply rather than an error.
    ASSERT_TRUE(reply && *reply);
    EXPECT_EQ((*reply)->response.statusCode(), 201);
    EXPECT_EQ((*reply)->body, QByteArray("hello"));

    platform::Cancellable token;
    testing_support::Slot<Result> cancelled;
    dataBackwardsCompatible(session, Request(server.url(QStringLiteral("/never"))), token, [&](Result result) { cancelled.put(result); });
    // The echo was the first request, so the count of two means /never has reached the server.
    // Without this wait the token could be cancelled before the request was under way.
    ASSERT_TRUE(server.waitForRequests(2));
    token.cancel();
    const auto ended = cancelled.wait();
    ASSERT_TRUE(ended);
    ASSERT_FALSE(*ended);
    EXPECT_TRUE(isCancellation(ended->error()));
}
