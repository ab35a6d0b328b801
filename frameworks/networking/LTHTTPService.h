#pragma once

// The networking framework's operation-based HTTP client: a queue of
// LTHTTPServiceRequests (at most 5 at a time unless changed), an optional
// token that is renewed before use when it has expired and that every request
// it queues carries, and an optional delegate (held weakly). The engine and its
// rules: transfer::HTTPService; the delegate queue is labelled
// "com.corvana.Lintel.LTHTTPService.delegateCallbackQ.<random>".

#include "LTHTTPServiceDelegate.h"
#include "LTHTTPServiceRequest.h"
#include "LTServiceToken.h"

#include "libs/transfer/HTTPService.h"

class LTHTTPService : public transfer::HTTPService {
public:
    // The request (held weakly: nothing is called once it is gone) and its
    // error, or the renewal error of an expired token.
    using CompletionHandler =
        std::function<void(const std::shared_ptr<LTHTTPServiceRequest>& request, const platform::OptionalError& error)>;

    static std::shared_ptr<LTHTTPService> create();
    static std::shared_ptr<LTHTTPService> create(std::shared_ptr<LTServiceToken> authToken);
    static std::shared_ptr<LTHTTPService> create(const QString& serviceIdentifier,
                                                 std::shared_ptr<LTServiceToken> authToken);

    // Queues the request. Raises transfer::RaisedException
    // "NSInternalInconsistencyException" when a handler is given for a request
    // that has a completion block already, and "NSInvalidArgumentException" for
    // a request without URL. With an expired token, the token is renewed first;
    // when that fails, the handler gets the renewal error and the request is not
    // queued.
    void addRequest(const std::shared_ptr<LTHTTPServiceRequest>& request, CompletionHandler handler = nullptr);

    std::shared_ptr<LTHTTPServiceDelegate> delegate() const;
    void setDelegate(std::weak_ptr<LTHTTPServiceDelegate> delegate);

private:
    LTHTTPService(const QString& serviceIdentifier, std::shared_ptr<LTServiceToken> authToken);
};
