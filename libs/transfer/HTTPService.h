#pragma once

// A queue of HTTP request operations with a concurrency limit (5 at
// creation), an optional token that is renewed before use when it has expired
// and that every request it queues carries, and an optional delegate that
// watches the life of those requests.
//
// The copies of the client (the logging library's, the networking
// framework's) derive from this with their typed requests and delegates; a
// service lives as long as its owner holds it, and queued requests run on.

#include "libs/transfer/HTTPClientFlavor.h"
#include "platform/Error.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {
class Operation;
class OperationQueue;
}

namespace transfer {

class HTTPServiceDelegate;
class HTTPServiceRequest;
class ServiceToken;

class HTTPService : public std::enable_shared_from_this<HTTPService> {
public:
    static constexpr unsigned DefaultMaxNumberOfConcurrentRequests = 5;

    virtual ~HTTPService();
    HTTPService(const HTTPService&) = delete;
    HTTPService& operator=(const HTTPService&) = delete;

    // Carried for the caller.
    QString serviceIdentifier() const;
    std::shared_ptr<ServiceToken> authToken() const;
    void setAuthToken(std::shared_ptr<ServiceToken> token);

    unsigned maxNumberOfConcurrentRequests() const;
    void setMaxNumberOfConcurrentRequests(unsigned count);

    // Adds any operation to the queue unchanged: a request queued this way has
    // no service and no token, and no delegate method is called for it.
    void addOperation(const std::shared_ptr<platform::Operation>& operation);
    int operationsInQueue() const;
    platform::OperationQueue& operationQ() const;

    QString delegateQueueLabel() const;

protected:
    using RequestCompletion =
        std::function<void(const std::shared_ptr<HTTPServiceRequest>& request, const platform::OptionalError& error)>;

    HTTPService(const HTTPClientFlavor& flavor, const QString& serviceIdentifier, std::shared_ptr<ServiceToken> token);

    // Queues a request of this service. Raises RaisedException
    // ("NSInternalInconsistencyException") when a completion is given for a
    // request that already has a completion block, and
    // ("NSInvalidArgumentException") for a request without URL. The
    // completion gets the request (held weakly) and its error once it has
    // finished, or the renewal error of an expired token; then the request is
    // not queued.
    void addServiceRequest(const std::shared_ptr<HTTPServiceRequest>& request, RequestCompletion completion);

    void setDelegateBase(std::weak_ptr<HTTPServiceDelegate> delegate);
    std::shared_ptr<HTTPServiceDelegate> delegateBase() const;

private:
    friend class HTTPServiceRequest;
    void queueRequest(const std::shared_ptr<HTTPServiceRequest>& request);

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace transfer
