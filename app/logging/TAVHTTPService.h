#pragma once

// The logging library's operation-based HTTP client: a queue of
// TAVHTTPServiceRequests (at most 5 at a time unless changed), an optional
// token that is renewed before use when it has expired and that every
// request it queues carries, and an optional delegate (held weakly).
// The engine and its rules: transfer::HTTPService.

#include "app/logging/TAVHTTPServiceDelegate.h"
#include "app/logging/TAVHTTPServiceRequest.h"
#include "app/logging/TAVServiceToken.h"
#include "libs/transfer/HTTPService.h"

namespace tav {

class TAVHTTPService : public transfer::HTTPService {
public:
    // The request (held weakly: nothing is called once it is gone) and its
    // error, or the renewal error of an expired token.
    using CompletionHandler =
        std::function<void(const std::shared_ptr<TAVHTTPServiceRequest>& request, const platform::OptionalError& error)>;

    static std::shared_ptr<TAVHTTPService> create();
    static std::shared_ptr<TAVHTTPService> create(std::shared_ptr<TAVServiceToken> authToken);
    static std::shared_ptr<TAVHTTPService> create(const QString& serviceIdentifier,
                                                  std::shared_ptr<TAVServiceToken> authToken);

    // Queues the request. Raises transfer::RaisedException
    // "NSInternalInconsistencyException" when a handler is given for a request
    // that has a completion block already, and "NSInvalidArgumentException"
    // for a request without URL. With an expired token, the token is renewed
    // first; when that fails, the handler gets the renewal error and the
    // request is not queued.
    void addRequest(const std::shared_ptr<TAVHTTPServiceRequest>& request, CompletionHandler handler = nullptr);

    std::shared_ptr<TAVHTTPServiceDelegate> delegate() const;
    void setDelegate(std::weak_ptr<TAVHTTPServiceDelegate> delegate);

private:
    TAVHTTPService(const QString& serviceIdentifier, std::shared_ptr<TAVServiceToken> authToken);
};

} // namespace tav
