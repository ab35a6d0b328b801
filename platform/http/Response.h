#pragma once

#include "platform/http/HeaderFields.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <chrono>
#include <optional>

namespace platform::http {

// The head of an HTTP response (the platform's HTTP URL response): the URL that
// answered (after redirects), the status code and the header fields as received.
class Response {
public:
    Response() = default;
    Response(QString url, int statusCode, HeaderFields headers);

    const QString& url() const { return url_; }
    int statusCode() const { return statusCode_; }
    const HeaderFields& headers() const { return headers_; }
    QVariantMap allHeaderFields() const { return headers_.toMap(); }
    QString valueForHTTPHeaderField(const QString& name) const { return headers_.value(name); }

    // The "Content-Length" of the response, or -1 when it has none.
    qint64 expectedContentLength() const;
    // How long the server asks the client to wait before it sends the request
    // again: its "Retry-After" in seconds or as an HTTP date (one passed
    // already is no wait); none without the field or when it is neither.
    std::optional<std::chrono::seconds> retryAfter(const QDateTime& now) const;
    // The longest wait retryAfter answers (a year): a longer one reads as it.
    static constexpr std::chrono::seconds MaximumRetryAfter{31'536'000};

private:
    QString url_;
    int statusCode_ = 0;
    HeaderFields headers_;
};

} // namespace platform::http

// Responses travel in result dictionaries.
Q_DECLARE_METATYPE(platform::http::Response)
