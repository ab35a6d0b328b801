#pragma once

// One HTTP exchange as an operation: it builds its URL request when it
// starts (query parameters, method, header fields, token, cookies, body),
// transfers it and keeps the response, the body, the transfer figures and the
// failure of the transfer. HTTP error statuses are no failure here: callers
// read httpResponse().
//
// Callbacks of a request (progress handlers, the cancel handler, the finish
// step and the delegate's did-send and did-finish calls) are serialised on its
// own callback queue. cancel() only sets the flag: a request that is running
// winds up at the next event of its transfer (response, data, body sent,
// challenge); one that has not started winds up when the queue starts it, with
// its cancel handler and neither response nor error. A request finishes
// exactly once.
//
// The authentication-challenge handler runs on the network thread while the
// TLS handshake waits for it: it must answer at once.

#include "libs/transfer/HTTPClientFlavor.h"
#include "platform/Error.h"
#include "platform/Operation.h"
#include "platform/http/AuthenticationChallenge.h"
#include "platform/http/Request.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class InputStream;
}

namespace platform::http {
class Request;
class Response;
}

namespace transfer {

class HTTPService;
class ServiceToken;

class HTTPServiceRequest : public platform::Operation {
public:
    // Method codes; any other code leaves the default method (GET).
    enum HTTPMethod : qint32 { HTTPMethodGET = 0, HTTPMethodPOST = 1, HTTPMethodPUT = 2, HTTPMethodDELETE = 3 };
    static constexpr quint64 UnknownLength = ~quint64(0);
    static constexpr double DefaultTimeoutInterval = 30.0;

    using SendProgressHandler =
        std::function<void(qint64 bytesWritten, qint64 totalBytesWritten, qint64 totalBytesExpectedToWrite)>;
    using ReceiveProgressHandler =
        std::function<void(const QByteArray& chunk, quint64 totalBytesReceived, quint64 totalBytesExpected)>;
    using CancelCompleteHandler = std::function<void()>;
    // A fresh body stream for a transfer that must send its body again.
    using StreamProvider = std::function<std::shared_ptr<platform::InputStream>()>;
    // Outputs start empty: a credential is used for the challenge; else the
    // first flag (its meaning is the flavor's); else cancelChallenge cancels
    // it; else default handling.
    using AuthenticationChallengeHandler =
        std::function<void(const platform::http::AuthenticationChallenge& challenge,
                           std::optional<platform::http::Credential>& credential, bool& firstFlag,
                           bool& cancelChallenge)>;

    ~HTTPServiceRequest() override;

    // The target: empty when the initialiser's text was not a valid URL;
    // replaced by the URL with the query when the request starts.
    QString url() const;
    qint32 httpMethod() const;
    const QByteArray& requestHTTPBody() const;
    const std::shared_ptr<platform::InputStream>& requestHTTPBodyStream() const;

    // What the request sent and received.
    std::optional<platform::http::Request> urlRequest() const;
    std::optional<platform::http::Response> httpResponse() const;
    QByteArray responseHTTPBody() const;
    platform::OptionalError error() const;

    // Each entry a name, "=" and a value; entries without a value are dropped.
    QStringList urlParameters() const;
    void setUrlParameters(const QStringList& parameters);
    double timeoutInteval() const;
    void setTimeoutInteval(double seconds);
    bool shouldHandleCookies() const;
    void setShouldHandleCookies(bool handle);
    // When false, the request cancels itself at start if a prerequisite
    // operation was cancelled.
    bool shouldExecuteIfDependenciesCancelled() const;
    void setShouldExecuteIfDependenciesCancelled(bool execute);
    QVariant contextInfo() const;
    void setContextInfo(const QVariant& info);

    SendProgressHandler progressHandlerForSendRequest() const;
    void setProgressHandlerForSendRequest(SendProgressHandler handler);
    // When set, received chunks go to it instead of the response body.
    ReceiveProgressHandler progressHandlerForReceivingResponse() const;
    void setProgressHandlerForReceivingResponse(ReceiveProgressHandler handler);
    CancelCompleteHandler cancelCompleteHandler() const;
    void setCancelCompleteHandler(CancelCompleteHandler handler);
    AuthenticationChallengeHandler authenticationChallengeHandler() const;
    void setAuthenticationChallengeHandler(AuthenticationChallengeHandler handler);
    StreamProvider streamProvider() const;
    void setStreamProvider(StreamProvider provider);
    // Decides each redirect before it is followed (platform::http::Request).
    platform::http::Request::RedirectCheck redirectCheck() const;
    void setRedirectCheck(platform::http::Request::RedirectCheck check);

    // Merges the fields in; later values replace earlier ones.
    void addHTTPHeaderFields(const QVariantMap& fields);
    QVariantMap httpHeaderFields() const;

    // The service's token, set when the service queued the request.
    std::shared_ptr<ServiceToken> authToken() const;

    quint64 bytesUploaded() const;
    quint64 bytesDownloaded() const;
    // Seconds from the start to the last upload (download) event, or to now
    // while there was none; rates are the totals over these, in bytes/s.
    double uploadDuration() const;
    double downloadDuration() const;
    double uploadTransferRate() const;
    double downloadTransferRate() const;

    QString callbackQueueLabel() const;

    void start() override;
    // Sets the flag; under a flavor that says so, a running request also ends
    // at once.
    void cancel() override;
    bool isAsynchronous() const override { return true; }

    // Tests: the clock of the start and end times.
    void setClockForTesting(std::shared_ptr<const platform::Clock> clock);

protected:
    HTTPServiceRequest(const HTTPClientFlavor& flavor, const QString& url, qint32 httpMethod, const QByteArray& body,
                       std::shared_ptr<platform::InputStream> bodyStream);

    // The initialiser's URL text (without the query added at start).
    QString originalUrlText() const;
    // Gives `copy` what a copy carries: timeout, cookie handling, progress,
    // cancel and challenge handlers.
    void copySettingsTo(HTTPServiceRequest& copy) const;
    std::shared_ptr<HTTPService> serviceBase() const;

private:
    friend class HTTPService;
    struct Impl;
    class Listener;

    void joinService(const std::shared_ptr<HTTPService>& service, std::shared_ptr<ServiceToken> token);
    std::shared_ptr<HTTPServiceRequest> self();
    void send();
    void windUpCancelled();
    void endTransfer(const platform::OptionalError& error, bool fromInvalidation);
    void finishOnCallbackQueue();

    std::shared_ptr<Impl> d;
};

} // namespace transfer
