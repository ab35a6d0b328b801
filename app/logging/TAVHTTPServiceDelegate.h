#pragma once

// The delegate of TAVHTTPService; every method is optional. It hears of the
// requests the service queued with addRequest (not of operations added with
// addOperation):
//  - tavHTTPServiceWillProcessRequest, then tavHTTPServiceWillSendRequest: on
//    the thread that starts the request, before its URL request is built;
//  - tavHTTPServiceDidSendRequest: after the transfer started, on the
//    request's callback queue;
//  - tavHTTPServiceDidFinishRequest: once the request is finished, on its
//    callback queue, before its completion runs;
//  - tavHTTPServiceDidRenewToken: after an expired token was renewed, on the
//    service's delegate queue.

#include "app/logging/TAVServiceToken.h"
#include "libs/transfer/HTTPServiceDelegate.h"

namespace tav {

class TAVHTTPService;
class TAVHTTPServiceRequest;

class TAVHTTPServiceDelegate : public transfer::HTTPServiceDelegate {
public:
    virtual void tavHTTPServiceWillProcessRequest(TAVHTTPService&, TAVHTTPServiceRequest&) {}
    virtual void tavHTTPServiceWillSendRequest(TAVHTTPService&, TAVHTTPServiceRequest&) {}
    virtual void tavHTTPServiceDidSendRequest(TAVHTTPService&, TAVHTTPServiceRequest&) {}
    virtual void tavHTTPServiceDidFinishRequest(TAVHTTPService&, TAVHTTPServiceRequest&) {}
    virtual void tavHTTPServiceDidRenewToken(TAVHTTPService&, TAVServiceToken&) {}

private:
    // Only a TAVHTTPService takes this delegate, and it queues only its own
    // requests, so the engine's objects are always of these kinds.
    void serviceWillProcessRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) final;
    void serviceWillSendRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) final;
    void serviceDidSendRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) final;
    void serviceDidFinishRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) final;
    void serviceDidRenewToken(transfer::HTTPService& service, transfer::ServiceToken& token) final;
};

} // namespace tav
