#include "app/logging/TAVHTTPServiceRequest.h"

#include "app/logging/TAVHTTPService.h"
#include "platform/InputStream.h"

namespace tav {

using transfer::HTTPClientFlavor;

TAVHTTPServiceRequest::TAVHTTPServiceRequest(const QString& url, qint32 httpMethod, const QByteArray& httpBody)
    : HTTPServiceRequest(HTTPClientFlavor::logging(), url, httpMethod, httpBody, nullptr) {}

TAVHTTPServiceRequest::TAVHTTPServiceRequest(const QString& url, qint32 httpMethod,
                                             std::shared_ptr<platform::InputStream> httpInputStream)
    : HTTPServiceRequest(HTTPClientFlavor::logging(), url, httpMethod, QByteArray(), std::move(httpInputStream)) {}

std::shared_ptr<TAVHTTPServiceRequest> TAVHTTPServiceRequest::copy() const {
    auto copy = requestHTTPBodyStream()
                    ? std::make_shared<TAVHTTPServiceRequest>(originalUrlText(), httpMethod(), requestHTTPBodyStream())
                    : std::make_shared<TAVHTTPServiceRequest>(originalUrlText(), httpMethod(), requestHTTPBody());
    copySettingsTo(*copy);
    return copy;
}

std::shared_ptr<TAVHTTPService> TAVHTTPServiceRequest::service() const {
    return std::static_pointer_cast<TAVHTTPService>(serviceBase());
}

} // namespace tav
