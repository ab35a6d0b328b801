#pragma once

#include "platform/http/HeaderFields.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class InputStream;
}

namespace platform::http {

// A URL request: what the platform's mutable URL request holds.
//
// The body is the bytes of httpBody(), or else the stream of httpBodyStream(),
// read while the request is sent. A stream body goes out with its length when the
// request carries a "Content-Length" field, and chunked otherwise.
class Request {
public:
    // The platform's cache policy values. No response cache is kept here, so every
    // policy loads from the origin; the value is kept for callers that read it.
    enum class CachePolicy {
        UseProtocolCachePolicy = 0,
        ReloadIgnoringLocalCacheData = 1,
        ReturnCacheDataElseLoad = 2,
        ReturnCacheDataDontLoad = 3,
        ReloadIgnoringLocalAndRemoteCacheData = 4,
    };

    // Makes a fresh stream over the same body, positioned at its start, when the
    // body must be sent again (a redirect that keeps the method, a connection
    // retried by the transport). Called on the session's network thread.
    using BodyStreamProvider = std::function<std::shared_ptr<InputStream>()>;

    Request() = default;
    explicit Request(QString url) : url_(std::move(url)) {}

    const QString& url() const { return url_; }
    void setUrl(const QString& url) { url_ = url; }

    // "GET" unless set.
    const QString& httpMethod() const { return method_; }
    void setHttpMethod(const QString& method) { method_ = method; }

    const HeaderFields& allHTTPHeaderFields() const { return headers_; }
    QString valueForHTTPHeaderField(const QString& name) const { return headers_.value(name); }
    void setValueForHTTPHeaderField(const QString& value, const QString& name) { headers_.setValue(name, value); }
    void addValueForHTTPHeaderField(const QString& value, const QString& name);

    const QByteArray& httpBody() const { return body_; }
    // Setting a body drops a body stream, and the other way round.
    void setHttpBody(const QByteArray& body);
    const std::shared_ptr<InputStream>& httpBodyStream() const { return bodyStream_; }
    void setHttpBodyStream(std::shared_ptr<InputStream> stream);
    const BodyStreamProvider& bodyStreamProvider() const { return bodyStreamProvider_; }
    void setBodyStreamProvider(BodyStreamProvider provider) { bodyStreamProvider_ = std::move(provider); }

    // Seconds without a byte in either direction after which the request fails
    // with the time-out error (-1001). Unset: the session configuration's value.
    std::optional<double> timeoutInterval() const { return timeout_; }
    void setTimeoutInterval(double seconds) { timeout_ = seconds; }

    // Seconds from the moment the request has gone out whole (its body sent)
    // to the end of its reply, after which the request fails with the
    // time-out error (-1001) however steadily the reply comes. Unset: the
    // session configuration's value; 0 or less: no such limit.
    std::optional<double> replyTimeoutInterval() const { return replyTimeout_; }
    void setReplyTimeoutInterval(double seconds) { replyTimeout_ = seconds; }

    CachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(CachePolicy policy) { cachePolicy_ = policy; }

    // Whether cookies of the session's store are sent with the request and cookies
    // of the response are stored; true unless set.
    bool httpShouldHandleCookies() const { return handleCookies_; }
    void setHttpShouldHandleCookies(bool handle) { handleCookies_ = handle; }

    // The most bytes of response body a task takes, whether it collects the body
    // for its completion handler, hands it to its delegate or writes it to a
    // file; a longer body fails the task with DataLengthExceedsMaximum, before
    // its body when the response announces its length. 0, the default, sets no
    // limit.
    qint64 maximumResponseLength() const { return maximumResponseLength_; }
    // Limits that fit what replies carry: a document that its caller reads
    // whole (a service's JSON answer, a page), and a short answer or one that
    // nobody reads.
    static constexpr qint64 DocumentLimit = 16 * 1024 * 1024;
    static constexpr qint64 ShortAnswerLimit = 64 * 1024;
    void setMaximumResponseLength(qint64 bytes) { maximumResponseLength_ = std::max<qint64>(0, bytes); }

    // Redirects. A request follows a redirect to its own origin (the scheme,
    // host and port of its URL), and to another only where its redirect check
    // allows it: the check is asked on the session's network thread, with the
    // address that answered and the one the redirect leads to, for each hop
    // off the request's origin. Nothing is followed from https to http. A GET
    // or HEAD follows every kind of redirect; any other method follows only
    // 307 and 308, which keep the method and the body (301, 302 and 303 would
    // turn it into a body-less GET, whose answer is not the request's). A
    // redirect that is not followed ends the task with
    // UrlError::redirectRefused before anything is sent to its address.
    using RedirectCheck = std::function<bool(const QString& from, const QString& to)>;
    const RedirectCheck& redirectCheck() const { return redirectCheck_; }
    void setRedirectCheck(RedirectCheck check) { redirectCheck_ = std::move(check); }

private:
    QString url_;
    QString method_ = QStringLiteral("GET");
    HeaderFields headers_;
    QByteArray body_;
    std::shared_ptr<InputStream> bodyStream_;
    BodyStreamProvider bodyStreamProvider_;
    std::optional<double> timeout_;
    std::optional<double> replyTimeout_;
    CachePolicy cachePolicy_ = CachePolicy::UseProtocolCachePolicy;
    bool handleCookies_ = true;
    qint64 maximumResponseLength_ = 0;
    RedirectCheck redirectCheck_;
};

} // namespace platform::http
