#pragma once

// A request service of the older storage client: an operation queue (5
// requests at a time unless changed) on which each request runs over a
// connection of its own, and a delegate that hears of each request before it
// is sent, once it is on its way, and when it ended. There is no shared
// session and no service-wide challenge handler.
// The engine and its rules: transfer::HTTPService.

#include "app/legacystorage/OlderOFSServiceRequest.h"
#include "libs/transfer/HTTPService.h"
#include "libs/transfer/HTTPServiceDelegate.h"

namespace legacystorage {

class OFSService;

// Every method is optional. will-send runs on the thread that starts the
// request, before its URL request is built (headers and parameters can still
// be added, and the request cancelled); the other two on the request's
// callback queue, did-finish before the request's completion.
class OFSServiceDelegate : public transfer::HTTPServiceDelegate {
public:
    virtual void ofsHTTPServiceWillSendRequest(OFSService&, OFSServiceRequest&) {}
    virtual void ofsHTTPServiceDidSendRequest(OFSService&, OFSServiceRequest&) {}
    virtual void ofsHTTPServiceDidFinishRequest(OFSService&, OFSServiceRequest&) {}

private:
    // Only an OFSService takes this delegate, and it queues only its own requests.
    void serviceWillSendRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) final;
    void serviceDidSendRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) final;
    void serviceDidFinishRequest(transfer::HTTPService& service, transfer::HTTPServiceRequest& request) final;
};

class OFSService : public transfer::HTTPService {
public:
    using CompletionHandler =
        std::function<void(const OFSServiceRequestPtr& request, const platform::OptionalError& error)>;

    static std::shared_ptr<OFSService> initWithServiceIdentifier(const QString& identifier = {});

    // Queues the request. Raises transfer::RaisedException
    // "NSInternalInconsistencyException" when a handler is given for a request
    // that has a completion block already, and "NSInvalidArgumentException"
    // for a request without URL; nothing is queued then. The handler gets the
    // request (held weakly) and its error once it finished.
    void addRequest(const OFSServiceRequestPtr& request, CompletionHandler handler = nullptr);

    std::shared_ptr<OFSServiceDelegate> delegate() const;
    void setDelegate(std::weak_ptr<OFSServiceDelegate> delegate);

private:
    explicit OFSService(const QString& identifier);
};

using OFSServicePtr = std::shared_ptr<OFSService>;

} // namespace legacystorage
