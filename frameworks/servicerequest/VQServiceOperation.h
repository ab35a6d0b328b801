#pragma once

#include "VQServiceRequest.h"

#include <memory>

class VQService;
class VQServiceConnection;

namespace platform {
class Operation;
}

// The handle of a sent request.
class VQServiceOperation : public std::enable_shared_from_this<VQServiceOperation> {
public:
    const VQServiceRequestPtr& request() const { return request_; }
    const std::shared_ptr<VQServiceConnection>& connection() const { return connection_; }
    // Set only for a request that does not start immediately.
    std::shared_ptr<VQService> service() const { return service_.lock(); }

    // Hands a request that does not start immediately to the engine; otherwise
    // does nothing.
    void start();
    // Cancels the connection: the request then reports nothing.
    void cancel();
    // For a request that does not start immediately, its connection while that is
    // not executing, so that it can be made to depend on other operations before
    // start(); otherwise nullptr.
    std::shared_ptr<platform::Operation> operation() const;

private:
    friend class VQService;
    VQServiceOperation(VQServiceRequestPtr request, std::shared_ptr<VQServiceConnection> connection)
        : request_(std::move(request)), connection_(std::move(connection)) {}

    VQServiceRequestPtr request_;
    std::weak_ptr<VQService> service_;
    std::shared_ptr<VQServiceConnection> connection_;
};
