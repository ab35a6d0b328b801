#pragma once

// The kind of token an HTTP service accepts. Callers supply the
// implementation; the service renews an expired token before it queues a
// request and has every request carry it.

#include "platform/Error.h"

#include <functional>

namespace platform::http {
class Request;
}

namespace transfer {

class ServiceToken {
public:
    // Called once when the renewal has ended: no error means renewed.
    using RenewalCompletion = std::function<void(const platform::OptionalError& error)>;

    virtual ~ServiceToken() = default;

    virtual bool hasExpired() const = 0;
    virtual void renewTokenWithCompletionHandler(RenewalCompletion completion) = 0;
    // Adds whatever the token needs (a header field, say) to the request.
    virtual void attachTokenToRequest(platform::http::Request& request) = 0;
};

} // namespace transfer
