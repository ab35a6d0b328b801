#include "LTHTTPService.h"

std::shared_ptr<LTHTTPService> LTHTTPService::create() {
    return create(nullptr);
}

std::shared_ptr<LTHTTPService> LTHTTPService::create(std::shared_ptr<LTServiceToken> authToken) {
    return create(QString(), std::move(authToken));
}

std::shared_ptr<LTHTTPService> LTHTTPService::create(const QString& serviceIdentifier,
                                                     std::shared_ptr<LTServiceToken> authToken) {
    return std::shared_ptr<LTHTTPService>(new LTHTTPService(serviceIdentifier, std::move(authToken)));
}

LTHTTPService::LTHTTPService(const QString& serviceIdentifier, std::shared_ptr<LTServiceToken> authToken)
    : HTTPService(transfer::HTTPClientFlavor::networking(), serviceIdentifier, std::move(authToken)) {}

void LTHTTPService::addRequest(const std::shared_ptr<LTHTTPServiceRequest>& request, CompletionHandler handler) {
    RequestCompletion completion;
    if (handler) {
        completion = [handler = std::move(handler)](const std::shared_ptr<transfer::HTTPServiceRequest>& finished,
                                                    const platform::OptionalError& error) {
            handler(std::static_pointer_cast<LTHTTPServiceRequest>(finished), error);
        };
    }
    addServiceRequest(request, std::move(completion));
}

std::shared_ptr<LTHTTPServiceDelegate> LTHTTPService::delegate() const {
    return std::static_pointer_cast<LTHTTPServiceDelegate>(delegateBase());
}

void LTHTTPService::setDelegate(std::weak_ptr<LTHTTPServiceDelegate> delegate) {
    setDelegateBase(std::move(delegate));
}

// The delegate's engine side.

void LTHTTPServiceDelegate::serviceWillProcessRequest(transfer::HTTPService& service,
                                                      transfer::HTTPServiceRequest& request) {
    ltHTTPServiceWillProcessRequest(static_cast<LTHTTPService&>(service), static_cast<LTHTTPServiceRequest&>(request));
}

void LTHTTPServiceDelegate::serviceWillSendRequest(transfer::HTTPService& service,
                                                   transfer::HTTPServiceRequest& request) {
    ltHTTPServiceWillSendRequest(static_cast<LTHTTPService&>(service), static_cast<LTHTTPServiceRequest&>(request));
}

void LTHTTPServiceDelegate::serviceDidSendRequest(transfer::HTTPService& service,
                                                  transfer::HTTPServiceRequest& request) {
    ltHTTPServiceDidSendRequest(static_cast<LTHTTPService&>(service), static_cast<LTHTTPServiceRequest&>(request));
}

void LTHTTPServiceDelegate::serviceDidFinishRequest(transfer::HTTPService& service,
                                                    transfer::HTTPServiceRequest& request) {
    ltHTTPServiceDidFinishRequest(static_cast<LTHTTPService&>(service), static_cast<LTHTTPServiceRequest&>(request));
}

void LTHTTPServiceDelegate::serviceDidRenewToken(transfer::HTTPService& service, transfer::ServiceToken& token) {
    ltHTTPServiceDidRenewToken(static_cast<LTHTTPService&>(service), token);
}
