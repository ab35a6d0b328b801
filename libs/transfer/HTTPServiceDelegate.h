#pragma once

// What the HTTP service tells its delegate about the requests it queued
// itself. Every method is optional. The copies of the client offer typed
// delegates with their own method names on top of this one.

namespace transfer {

class HTTPService;
class HTTPServiceRequest;
class ServiceToken;

class HTTPServiceDelegate {
public:
    virtual ~HTTPServiceDelegate() = default;

    // On the thread that starts the request, before its URL request is built.
    virtual void serviceWillProcessRequest(HTTPService&, HTTPServiceRequest&) {}
    // Right after the previous one.
    virtual void serviceWillSendRequest(HTTPService&, HTTPServiceRequest&) {}
    // After the transfer started, on the request's callback queue.
    virtual void serviceDidSendRequest(HTTPService&, HTTPServiceRequest&) {}
    // When the request has been marked finished, on its callback queue, before
    // its completion runs.
    virtual void serviceDidFinishRequest(HTTPService&, HTTPServiceRequest&) {}
    // After an expired token was renewed, on the service's delegate queue.
    virtual void serviceDidRenewToken(HTTPService&, ServiceToken&) {}
};

} // namespace transfer
