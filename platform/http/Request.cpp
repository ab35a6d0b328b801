#include "Request.h"

#include "platform/InputStream.h"

namespace platform::http {

void Request::addValueForHTTPHeaderField(const QString& value, const QString& name) {
    const QString present = headers_.value(name);
    headers_.setValue(name, present.isNull() ? value : present + QLatin1Char(',') + value);
}

void Request::setHttpBody(const QByteArray& body) {
    body_ = body;
    bodyStream_.reset();
}

void Request::setHttpBodyStream(std::shared_ptr<InputStream> stream) {
    bodyStream_ = std::move(stream);
    body_.clear();
}

} // namespace platform::http
