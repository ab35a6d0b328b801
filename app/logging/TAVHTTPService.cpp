#include "app/logging/TAVHTTPService.h"

namespace tav {

std::shared_ptr<TAVHTTPService> TAVHTTPService::create() {
    return create(nullptr);
}

std::shared_ptr<TAVHTTPService> TAVHTTPService::create(std::shared_ptr<TAVServiceToken> authToken) {
    return create(QString(), std::move(authToken));
}

std::shared_ptr<TAVHTTPService> TAVHTTPService::create(const QString& serviceIdentifier,
                                                       std::shared_ptr<TAVServiceToken> authToken) {
    return std::shared_ptr<TAVHTTPService>(new TAVHTTPService(serviceIdentifier, std::move(authToken)));
}

TAVHTTPService::TAVHTTPService(const QString& serviceIdentifier, std::shared_ptr<TAVServiceToken> authToken)
    : HTTPService(transfer::HTTPClientFlavor::logging(), serviceIdentifier, std::move(authToken)) {}

void TAVHTTPService::addRequest(const std::shared_ptr<TAVHTTPServiceRequest>& request, CompletionHandler handler) {
    RequestCompletion completion;
    if (handler) {
        completion = [handler = std::move(handler)](const std::shared_ptr<transfer::HTTPServiceRequest>& finished,
                                                    const platform::OptionalError& error) {
            handler(std::static_pointer_cast<TAVHTTPServiceRequest>(finished), error);
        };
    }
    addServiceRequest(request, std::move(completion));
}

std::shared_ptr<TAVHTTPServiceDelegate> TAVHTTPService::delegate() const {
    return std::static_pointer_cast<TAVHTTPServiceDelegate>(delegateBase());
}

void TAVHTTPService::setDelegate(std::weak_ptr<TAVHTTPServiceDelegate> delegate) {
    setDelegateBase(std::move(delegate));
}

// The delegate's engine side.

void TAVHTTPServiceDelegate::serviceWillProcessRequest(transfer::HTTPService& service,
                                                       transfer::HTTPServiceRequest& request) {
    tavHTTPServiceWillProcessRequest(static_cast<TAVHTTPService&>(service), static_cast<TAVHTTPServiceRequest&>(request));
}

void TAVHTTPServiceDelegate::serviceWillSendRequest(transfer::HTTPService& service,
                                                    transfer::HTTPServiceRequest& request) {
    tavHTTPServiceWillSendRequest(static_cast<TAVHTTPService&>(service), static_cast<TAVHTTPServiceRequest&>(request));
}

void TAVHTTPServiceDelegate::serviceDidSendRequest(transfer::HTTPService& service,
                                                   transfer::HTTPServiceRequest& request) {
    tavHTTPServiceDidSendRequest(static_cast<TAVHTTPService&>(service), static_cast<TAVHTTPServiceRequest&>(request));
}

void TAVHTTPServiceDelegate::serviceDidFinishRequest(transfer::HTTPService& service,
                                                     transfer::HTTPServiceRequest& request) {
    tavHTTPServiceDidFinishRequest(static_cast<TAVHTTPService&>(service), static_cast<TAVHTTPServiceRequest&>(request));
}

void TAVHTTPServiceDelegate::serviceDidRenewToken(transfer::HTTPService& service, transfer::ServiceToken& token) {
    tavHTTPServiceDidRenewToken(static_cast<TAVHTTPService&>(service), token);
}

} // namespace tav
