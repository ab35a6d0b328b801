#include "LTHTTPServiceRequest.h"

#include "LTHTTPService.h"

#include "platform/InputStream.h"

using transfer::HTTPClientFlavor;

LTHTTPServiceRequest::LTHTTPServiceRequest(const QString& url, qint32 httpMethod, const QByteArray& httpBody)
    : HTTPServiceRequest(HTTPClientFlavor::networking(), url, httpMethod, httpBody, nullptr) {}

LTHTTPServiceRequest::LTHTTPServiceRequest(const QString& url, qint32 httpMethod,
                                           std::shared_ptr<platform::InputStream> httpInputStream)
    : HTTPServiceRequest(HTTPClientFlavor::networking(), url, httpMethod, QByteArray(), std::move(httpInputStream)) {}

std::shared_ptr<LTHTTPServiceRequest> LTHTTPServiceRequest::copy() const {
    auto copy = requestHTTPBodyStream()
                    ? std::make_shared<LTHTTPServiceRequest>(originalUrlText(), httpMethod(), requestHTTPBodyStream())
                    : std::make_shared<LTHTTPServiceRequest>(originalUrlText(), httpMethod(), requestHTTPBody());
    copySettingsTo(*copy);
    return copy;
}

std::shared_ptr<LTHTTPService> LTHTTPServiceRequest::service() const {
    return std::static_pointer_cast<LTHTTPService>(serviceBase());
}
