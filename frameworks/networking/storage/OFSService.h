#pragma once

// A request service of the storage client: an operation queue on which its
// requests run, two URL sessions (one for delegate-driven file transfers, at
// most 5 connections per host, one for plain data requests, at most 2), the
// map of the tasks in flight to their requests, and a delegate that hears of
// each request before it is sent, once it is on its way, and when it ended.

#include "frameworks/networking/storage/OFSServiceRequest.h"

#include <QString>

#include <memory>

namespace platform {
class OperationQueue;
}

namespace platform::http {
class Session;
class SessionTask;
}

class OFSService;

// Every method is optional. will-send runs on the thread that starts the
// request, before its URL request is built (the client adds its headers
// there and may cancel it); the other two on the request's callback queue.
class OFSServiceDelegate {
public:
    virtual ~OFSServiceDelegate() = default;
    virtual void ofsHTTPServiceWillSendRequest(OFSService&, OFSServiceRequest&) {}
    virtual void ofsHTTPServiceDidSendRequest(OFSService&, OFSServiceRequest&) {}
    virtual void ofsHTTPServiceDidFinishRequest(OFSService&, OFSServiceRequest&) {}
};

class OFSService : public std::enable_shared_from_this<OFSService> {
public:
    static constexpr unsigned DefaultMaxNumberOfConcurrentRequests = 5;

    static std::shared_ptr<OFSService> initWithServiceIdentifier(const QString& identifier = {});
    ~OFSService();
    OFSService(const OFSService&) = delete;
    OFSService& operator=(const OFSService&) = delete;

    const QString& serviceIdentifier() const;
    QString delegateCallbackQueueLabel() const;

    // Queues the request on this service.
    void addRequest(const OFSServiceRequestPtr& request);
    // Queues any operation as it is.
    void addOperation(const std::shared_ptr<platform::Operation>& operation);

    unsigned maxNumberOfConcurrentRequests() const;
    // Also the width of the queue (unlimited until first set).
    void setMaxNumberOfConcurrentRequests(unsigned count);
    int operationsInQueue() const;

    std::shared_ptr<OFSServiceDelegate> delegate() const;
    void setDelegate(std::weak_ptr<OFSServiceDelegate> delegate);
    OFSServiceRequest::ChallengeHandler authenticationChallengeHandler() const;
    void setAuthenticationChallengeHandler(OFSServiceRequest::ChallengeHandler handler);

private:
    friend class OFSServiceRequest;
    class Listener;
    struct Impl;
    explicit OFSService(const QString& identifier);

    // Starts the request's transfer on the session its handlers call for.
    std::shared_ptr<platform::http::SessionTask> startTask(const OFSServiceRequestPtr& request,
                                                           const platform::http::Request& urlRequest,
                                                           bool fileTransfer, bool streamed);
    void forgetTask(quint64 taskIdentifier);
    OFSServiceRequestPtr requestOfTask(quint64 taskIdentifier) const;

    std::unique_ptr<Impl> d;
};

using OFSServicePtr = std::shared_ptr<OFSService>;
