#include "Response.h"

namespace platform::http {

Response::Response(QString url, int statusCode, HeaderFields headers)
    : url_(std::move(url)), statusCode_(statusCode), headers_(std::move(headers)) {}

qint64 Response::expectedContentLength() const {
    bool ok = false;
    const qint64 length = headers_.value(QStringLiteral("Content-Length")).trimmed().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

} // namespace platform::http
