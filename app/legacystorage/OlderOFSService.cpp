#include "app/legacystorage/OlderOFSService.h"

#include "platform/InputStream.h"
#include "platform/http/Response.h"

namespace legacystorage {

using transfer::HTTPClientFlavor;

// --- the request ---------------------------------------------------------------------

OFSServiceRequest::OFSServiceRequest(const QString& url, qint32 httpMethod, const QByteArray& body,
                                     std::shared_ptr<platform::InputStream> stream)
    : HTTPServiceRequest(HTTPClientFlavor::olderStorage(), url, httpMethod, body, std::move(stream)) {}

std::shared_ptr<OFSServiceRequest> OFSServiceRequest::initWithURL(const QString& url, qint32 httpMethod,
                                                                  const QByteArray& body) {
    return std::shared_ptr<OFSServiceRequest>(new OFSServiceRequest(url, httpMethod, body, nullptr));
}

std::shared_ptr<OFSServiceRequest> OFSServiceRequest::initWithURL(const QString& url, qint32 httpMethod,
                                                                  std::shared_ptr<platform::InputStream> stream,
                                                                  StreamProvider newStreamProvider) {
    std::shared_ptr<OFSServiceRequest> request(new OFSServiceRequest(url, httpMethod, QByteArray(), std::move(stream)));
    request->setStreamProvider(std::move(newStreamProvider));
    return request;
}

int OFSServiceRequest::statusCode() const {
    const auto response = httpResponse();
    return response ? response->statusCode() : 0;
}

std::shared_ptr<OFSServiceRequest> OFSServiceRequest::copy() const {
    std::shared_ptr<OFSServiceRequest> copy(
        new OFSServiceRequest(originalUrlText(), httpMethod(), requestHTTPBody(), requestHTTPBodyStream()));
    copySettingsTo(*copy);
    return copy;
}

std::shared_ptr<OFSService> OFSServiceRequest::service() const {
    return std::static_pointer_cast<OFSService>(serviceBase());
}

// --- the service ---------------------------------------------------------------------

OFSService::OFSService(const QString& identifier)
    : HTTPService(HTTPClientFlavor::olderStorage(), identifier, nullptr) {}

std::shared_ptr<OFSService> OFSService::initWithServiceIdentifier(const QString& identifier) {
    return std::shared_ptr<OFSService>(new OFSService(identifier));
}

void OFSService::addRequest(const OFSServiceRequestPtr& request, CompletionHandler handler) {
    RequestCompletion completion;
    if (handler) {
        completion = [handler = std::move(handler)](const std::shared_ptr<transfer::HTTPServiceRequest>& finished,
                                                    const platform::OptionalError& error) {
            handler(std::static_pointer_cast<OFSServiceRequest>(finished), error);
        };
    }
    addServiceRequest(request, std::move(completion));
}

std::shared_ptr<OFSServiceDelegate> OFSService::delegate() const {
    return std::static_pointer_cast<OFSServiceDelegate>(delegateBase());
}

void OFSService::setDelegate(std::weak_ptr<OFSServiceDelegate> delegate) {
    setDelegateBase(std::move(delegate));
}

// --- the delegate's engine side --------------------------------------------------------

void OFSServiceDelegate::serviceWillSendRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) {
    ofsHTTPServiceWillSendRequest(static_cast<OFSService&>(service), static_cast<OFSServiceRequest&>(request));
}

void OFSServiceDelegate::serviceDidSendRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) {
    ofsHTTPServiceDidSendRequest(static_cast<OFSService&>(service), static_cast<OFSServiceRequest&>(request));
}

void OFSServiceDelegate::serviceDidFinishRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) {
    ofsHTTPServiceDidFinishRequest(static_cast<OFSService&>(service), static_cast<OFSServiceRequest&>(request));
}

} // namespace legacystorage
