#pragma once

// The asynchronous JSON HTTP client of the newer code. It sends requests to one
// back end through a transport, puts the header fields of its authentication
// strategy and of the transport's header storage on every request,
// authenticates first while that storage is empty, re-sends a request whose
// response an error handler calls recoverable (429 and 500 and above by
// default) after a pause, decodes JSON replies and signs out.
//
// Every operation ends exactly once through its completion: with a reply, an
// error, or the cancellation error when its token is cancelled first (a pause
// between re-sends ends at once). Failures found before anything is sent
// complete before the call returns; the others complete on the transport's
// queue, or on the pause queue for a cancelled pause. Pauses are taken from
// the pause queue, so tests run them in virtual time.
//
// Errors of the client itself have the domain "FeldsparNativeClientError".
// Any thread calls it; its state is kept under its lock, and completions run
// on the transport's queue.

#include "app/NativeBridge/http/AuthenticationStrategy.h"
#include "app/NativeBridge/http/Constants.h"
#include "app/NativeBridge/http/HTTPTransport.h"

#include "platform/JsonDecoding.h"
#include "platform/Queue.h"
#include "platform/UnifiedLog.h"
#include "platform/http/Request.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

namespace tessera {

namespace FeldsparNativeClientError {
inline const QString Domain = QStringLiteral("FeldsparNativeClientError");
enum Code : int {
    authenticationError = 0,
    noAuthenticationStrategy = 1,
    invalidURL = 2,
    malformedRequest = 3,
    getRequestWithBody = 4,
};
platform::Error make(Code code);
bool is(const platform::Error& error);
} // namespace FeldsparNativeClientError

// A decoded reply: the value (none when the body did not decode) and the response.
template <typename T>
struct Decoded {
    std::optional<T> value;
    platform::http::Response response;
};

class FeldsparNativeClient : public std::enable_shared_from_this<FeldsparNativeClient> {
public:
    struct Configuration {
        QString baseURL;
        platform::UnifiedLog logger;
        std::shared_ptr<const AuthenticationStrategy> authenticationStrategy;  // required
        std::shared_ptr<HTTPTransport> transport;                                // required
        QList<std::shared_ptr<const HTTPErrorHandler>> errorHandlers = {std::make_shared<DefaultHTTPErrorHandler>()};
        qint64 retries = 0;  // re-sends after the first attempt
        quint64 retryDelay = Constants::retryDelayNanoseconds;
        platform::QueuePtr pauseQueue;  // null: the global queue
    };

    static std::shared_ptr<FeldsparNativeClient> create(Configuration configuration);
    // A DefaultHTTPTransport on the shared URL session, the default handler,
    // Constants::maxRetryCount re-sends and the default pause.
    static std::shared_ptr<FeldsparNativeClient> create(const QString& baseURL, const AuthenticationStrategy& strategy,
                                                        platform::UnifiedLog logger = {});

    ~FeldsparNativeClient();
    FeldsparNativeClient(const FeldsparNativeClient&) = delete;
    FeldsparNativeClient& operator=(const FeldsparNativeClient&) = delete;

    std::shared_ptr<const AuthenticationStrategy> authenticationStrategy() const;
    // Stores a copy of the strategy (none: signed out), then empties the
    // transport's header storage so that the next request authenticates again.
    void setAuthenticationStrategy(const AuthenticationStrategy* strategy);
    std::shared_ptr<HTTPTransport> transport() const;
    void setTransport(std::shared_ptr<HTTPTransport> transport);
    std::optional<qint64> sessionExpiry() const;
    qint64 retries() const;
    void setRetries(qint64 retries);
    const QString& baseURL() const;
    quint64 retryDelay() const;
    const platform::UnifiedLog& logger() const;

    // The signed-in user as the wanted type; none before an authentication.
    template <typename User>
    std::optional<User> currentUser() const {
        const std::optional<DefaultFeldsparNativeClientUser> stored = user();
        if (!stored)
            return std::nullopt;
        return User(stored->id(), stored->attributes());
    }
    std::optional<DefaultFeldsparNativeClientUser> user() const;

    // Sends a request; `retries` none means the client's own count.
    void send(const platform::http::Request& request, std::optional<qint64> retries, Completion<HTTPReply> completion,
              platform::Cancellable token = platform::Cancellable());

    template <typename T>
    void sendDecoding(const platform::http::Request& request, std::optional<qint64> retries, Completion<Decoded<T>> completion,
                      platform::Cancellable token = platform::Cancellable()) {
        auto self = shared_from_this();
        send(request, retries,
             [self, completion = std::move(completion)](platform::Expected<HTTPReply> reply) {
                 if (!reply) {
                     completion(reply.error());
                     return;
                 }
                 completion(self->decode<T>(reply->body, reply->response));
             },
             std::move(token));
    }

    // Never fails: an undecodable body gives no value (logged).
    template <typename T>
    Decoded<T> decode(const QByteArray& body, const platform::http::Response& response) const {
        platform::Expected<T> decoded = platform::decodeJson<T>(body);
        if (!decoded) {
            logDecodingError(decoded.error());
            return Decoded<T>{std::nullopt, response};
        }
        return Decoded<T>{std::move(decoded).value(), response};
    }

    platform::Expected<void> validate(const platform::http::Request& request) const;
    // Sends once, then again after each recoverable status while re-sends remain.
    void sendWithRetries(const platform::http::Request& request, qint64 retries, Completion<HTTPReply> completion,
                         platform::Cancellable token = platform::Cancellable());
    // Posts to the strategy's path on the request URL's scheme, host and port.
    void authenticate(const platform::http::Request& request, Completion<HTTPReply> completion,
                      platform::Cancellable token = platform::Cancellable());
    platform::Expected<HTTPReply> handleAuthenticationResponse(const QByteArray& body, const platform::http::Response& response,
                                                               const AuthenticationStrategy& strategy);
    void authenticateAndSend(const platform::http::Request& request, Completion<HTTPReply> completion,
                             platform::Cancellable token = platform::Cancellable());
    // Empties the header storage, drops the strategy, then sends "GET" to
    // "/logout" on the base URL's scheme, host and port.
    void logout(Completion<HTTPReply> completion, platform::Cancellable token = platform::Cancellable());

    // Convenience forms: a path is appended to the base URL (keeping its own
    // path), a QUrl is taken as it is; a body is written as JSON.
    void send(HTTPMethod method, const QString& path, const HTTPHeaders& headers, std::optional<qint64> retries,
              Completion<HTTPReply> completion, platform::Cancellable token = platform::Cancellable());
    void send(HTTPMethod method, const QString& path, const HTTPHeaders& headers, std::optional<qint64> retries,
              const QVariant& body, Completion<HTTPReply> completion, platform::Cancellable token = platform::Cancellable());
    void send(HTTPMethod method, const QUrl& url, const HTTPHeaders& headers, std::optional<qint64> retries,
              Completion<HTTPReply> completion, platform::Cancellable token = platform::Cancellable());
    void send(HTTPMethod method, const QUrl& url, const HTTPHeaders& headers, std::optional<qint64> retries,
              const QVariant& body, Completion<HTTPReply> completion, platform::Cancellable token = platform::Cancellable());

    template <typename T>
    void sendDecoding(HTTPMethod method, const QString& path, const HTTPHeaders& headers, std::optional<qint64> retries,
                      Completion<Decoded<T>> completion, platform::Cancellable token = platform::Cancellable()) {
        sendDecoding<T>(FeldsparNativeClientUtilities::makeRequest(method, urlForPath(path), headers), retries,
                        std::move(completion), std::move(token));
    }
    template <typename T>
    void sendDecoding(HTTPMethod method, const QString& path, const HTTPHeaders& headers, std::optional<qint64> retries,
                      const QVariant& body, Completion<Decoded<T>> completion, platform::Cancellable token = platform::Cancellable()) {
        sendDecoding<T>(FeldsparNativeClientUtilities::makeRequest(method, urlForPath(path), headers, body), retries,
                        std::move(completion), std::move(token));
    }
    template <typename T>
    void sendDecoding(HTTPMethod method, const QUrl& url, const HTTPHeaders& headers, std::optional<qint64> retries,
                      Completion<Decoded<T>> completion, platform::Cancellable token = platform::Cancellable()) {
        sendDecoding<T>(FeldsparNativeClientUtilities::makeRequest(method, url.toString(), headers), retries,
                        std::move(completion), std::move(token));
    }
    template <typename T>
    void sendDecoding(HTTPMethod method, const QUrl& url, const HTTPHeaders& headers, std::optional<qint64> retries,
                      const QVariant& body, Completion<Decoded<T>> completion, platform::Cancellable token = platform::Cancellable()) {
        sendDecoding<T>(FeldsparNativeClientUtilities::makeRequest(method, url.toString(), headers, body), retries,
                        std::move(completion), std::move(token));
    }

private:
    explicit FeldsparNativeClient(Configuration configuration);

    QString urlForPath(const QString& path) const;
    void logDecodingError(const platform::Error& error) const;
    void resend(const platform::http::Request& request, qint64 retries, Completion<HTTPReply> completion,
                platform::Cancellable token);

    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
