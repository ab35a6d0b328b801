#include "Response.h"

#include <algorithm>

namespace platform::http {

Response::Response(QString url, int statusCode, HeaderFields headers)
    : url_(std::move(url)), statusCode_(statusCode), headers_(std::move(headers)) {}

qint64 Response::expectedContentLength() const {
    bool ok = false;
    const qint64 length = headers_.value(QStringLiteral("Content-Length")).trimmed().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

std::optional<std::chrono::seconds> Response::retryAfter(const QDateTime& now) const {
    const QString text = headers_.value(QStringLiteral("Retry-After")).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        bool ok = false;
        const qint64 seconds = text.toLongLong(&ok);
        return std::chrono::seconds(ok ? std::min<qint64>(seconds, MaximumRetryAfter.count()) : MaximumRetryAfter.count());
    }
    const QDateTime date = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!date.isValid())
        return std::nullopt;
    const qint64 seconds = now.secsTo(date);
    return std::chrono::seconds(std::clamp<qint64>(seconds, 0, MaximumRetryAfter.count()));
}

} // namespace platform::http
