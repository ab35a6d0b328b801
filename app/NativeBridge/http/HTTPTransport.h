#pragma once

// The lower layer of the newer code's HTTP client: HTTP methods and status
// series, request building, the transport over a URL session with its header
// storage, and the error handler that calls a status recoverable.
//
// Asynchronous operations take a cancellation token and end exactly once,
// through their completion: with a value, an error, or the URL session's
// cancellation error (-999) when the token is cancelled first.

#include "platform/Error.h"
#include "platform/Queue.h"
#include "platform/UnifiedLog.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace platform::http {
class Session;
}

namespace tessera {

// Header fields by name, as a transport stores them.
using HTTPHeaders = QMap<QString, QString>;

template <typename T>
using Completion = std::function<void(platform::Expected<T>)>;

struct HTTPReply {
    QByteArray body;
    platform::http::Response response;
};

enum class HTTPMethod { DELETE, GET, PATCH, POST, PUT };
QString rawValue(HTTPMethod method);
// Exactly one of the five names; "get" gives none.
std::optional<HTTPMethod> httpMethodFromRawValue(const QString& text);

enum class HTTPStatusCodeSeries { informational = 100, success = 200, redirect = 300, clientError = 400, serverError = 500 };
// Only for exactly 100, 200, 300, 400 and 500.
std::optional<HTTPStatusCodeSeries> statusCodeSeriesFromRawValue(qint64 value);

// The transport's failures as errors of the domain "HTTPTransportError".
namespace HTTPTransportError {
inline const QString Domain = QStringLiteral("HTTPTransportError");
inline const QString StatusCodeKey = QStringLiteral("statusCode");
enum Code : int { recoverableHTTPError = 0, permenantFailureHTTPError = 1, unableToCastToHTTPURLResponse = 2 };

platform::Error make(Code code, std::optional<qint64> statusCode = std::nullopt);
bool isRecoverable(const platform::Error& error);
std::optional<qint64> statusCode(const platform::Error& error);
} // namespace HTTPTransportError

// The error that ends an operation whose token was cancelled.
platform::Error cancellationError(const QString& url = QString());
bool isCancellation(const platform::Error& error);

class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;

    // Header fields kept between requests; safe from any thread.
    virtual HTTPHeaders headerStorage() const = 0;
    virtual void setHeaderStorage(HTTPHeaders headers) = 0;

    // Sends the request once; every HTTP response, whatever its status, is a reply.
    virtual void send(const platform::http::Request& request, platform::Cancellable token, Completion<HTTPReply> completion) = 0;
};

// A transport over a URL session. After every response it keeps the value of
// each header named in `persistentHeaders` (looked up without regard to case)
// under the name as listed, and removes that entry when the response lacks it.
class URLSessionHTTPTransport : public HTTPTransport, public std::enable_shared_from_this<URLSessionHTTPTransport> {
public:
    // A null session is the process's shared one.
    explicit URLSessionHTTPTransport(platform::UnifiedLog logger = {}, std::shared_ptr<platform::http::Session> session = nullptr,
                                     QStringList persistentHeaders = {});
    ~URLSessionHTTPTransport() override;

    HTTPHeaders headerStorage() const override;
    void setHeaderStorage(HTTPHeaders headers) override;
    // Changes the storage in place, under its lock.
    void modifyHeaderStorage(const std::function<void(HTTPHeaders&)>& change);

    // Completes on the session's queue. A transfer error goes to the caller
    // unchanged; no response at all gives unableToCastToHTTPURLResponse.
    void send(const platform::http::Request& request, platform::Cancellable token, Completion<HTTPReply> completion) override;
    virtual void capturePersistentHeaders(const platform::http::Response& response);

    const QStringList& persistentHeaders() const;
    const std::shared_ptr<platform::http::Session>& session() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class DefaultHTTPTransport : public URLSessionHTTPTransport {
public:
    using URLSessionHTTPTransport::URLSessionHTTPTransport;
};

class HTTPErrorHandler {
public:
    virtual ~HTTPErrorHandler() = default;
    virtual QList<qint64> recoverableHTTPStatusCodes() const = 0;
    virtual QList<HTTPStatusCodeSeries> recoverableHTTPStatusCodeSeries() const = 0;
    // Fails with recoverableHTTPError for a status it calls recoverable.
    virtual platform::Expected<void> handle(const platform::http::Response& response) const = 0;
};

// Recoverable: a listed status, or a status at or above a listed series (a
// series is a lower bound: clientError covers every status from 400 up).
class URLSessionHTTPErrorHandler : public HTTPErrorHandler {
public:
    explicit URLSessionHTTPErrorHandler(QList<qint64> recoverableHTTPStatusCodes = {429},
                                        QList<HTTPStatusCodeSeries> recoverableHTTPStatusCodeSeries = {HTTPStatusCodeSeries::serverError});
    ~URLSessionHTTPErrorHandler() override;

    QList<qint64> recoverableHTTPStatusCodes() const override;
    void setRecoverableHTTPStatusCodes(QList<qint64> codes);
    QList<HTTPStatusCodeSeries> recoverableHTTPStatusCodeSeries() const override;
    void setRecoverableHTTPStatusCodeSeries(QList<HTTPStatusCodeSeries> series);

    platform::Expected<void> handle(const platform::http::Response& response) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class DefaultHTTPErrorHandler : public URLSessionHTTPErrorHandler {
public:
    using URLSessionHTTPErrorHandler::URLSessionHTTPErrorHandler;
};

namespace FeldsparNativeClientUtilities {

// A request with the default cache policy, a 60-second time-out, the method
// and every header added (joined with "," to a field already set).
platform::http::Request makeRequest(HTTPMethod method, const QString& url, const HTTPHeaders& headers);
// The same with the body written as compact JSON; a value JSON cannot hold
// leaves the request without a body.
platform::http::Request makeRequest(HTTPMethod method, const QString& url, const HTTPHeaders& headers, const QVariant& body);

template <typename T>
    requires requires(const T& value) { value.toJson(); }
platform::http::Request makeRequest(HTTPMethod method, const QString& url, const HTTPHeaders& headers, const T& body) {
    return makeRequest(method, url, headers, QVariant(body.toJson()));
}

// Scheme, host and port of the base followed by the path ("/" put in front
// when missing); the base's own path, query and fragment are not kept. None
// when the base lacks scheme or host, or the result is no URL.
std::optional<QString> makeURL(const QString& baseURL, const QString& path);
std::optional<QString> makeURL(const std::optional<QString>& baseURL, const QString& path);

} // namespace FeldsparNativeClientUtilities

// The asynchronous data call of a URL session: the body and the response, or
// the transfer's error; badServerResponse when neither arrives. Completes on
// the session's queue.
void dataBackwardsCompatible(const std::shared_ptr<platform::http::Session>& session, const platform::http::Request& request,
                             platform::Cancellable token, Completion<HTTPReply> completion);

} // namespace tessera
