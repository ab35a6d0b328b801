#pragma once

// The delegate of LTHTTPService; every method is optional. It hears of the
// requests the service queued with addRequest (not of operations added with
// addOperation):
//  - ltHTTPServiceWillProcessRequest, then ltHTTPServiceWillSendRequest: on the
//    thread that starts the request, before its URL request is built;
//  - ltHTTPServiceDidSendRequest: after the transfer started, on the request's
//    callback queue;
//  - ltHTTPServiceDidFinishRequest: once the request is finished, on its
//    callback queue, before its completion runs;
//  - ltHTTPServiceDidRenewToken: after an expired token was renewed, on the
//    service's delegate queue.

#include "LTServiceToken.h"

#include "libs/transfer/HTTPServiceDelegate.h"

class LTHTTPService;
class LTHTTPServiceRequest;

class LTHTTPServiceDelegate : public transfer::HTTPServiceDelegate {
public:
    virtual void ltHTTPServiceWillProcessRequest(LTHTTPService&, LTHTTPServiceRequest&) {}
    virtual void ltHTTPServiceWillSendRequest(LTHTTPService&, LTHTTPServiceRequest&) {}
    virtual void ltHTTPServiceDidSendRequest(LTHTTPService&, LTHTTPServiceRequest&) {}
    virtual void ltHTTPServiceDidFinishRequest(LTHTTPService&, LTHTTPServiceRequest&) {}
    virtual void ltHTTPServiceDidRenewToken(LTHTTPService&, LTServiceToken&) {}

private:
    // Only an LTHTTPService takes this delegate, and it queues only its own
    // requests, so the engine's objects are always of these kinds.
    void serviceWillProcessRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) final;
    void serviceWillSendRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) final;
    void serviceDidSendRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) final;
    void serviceDidFinishRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) final;
    void serviceDidRenewToken(transfer::HTTPService& service, transfer::ServiceToken& token) final;
};
