#pragma once

#include "VQServiceRequest.h"

#include "platform/Error.h"
#include "platform/http/Response.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class VQService;

// Log types of vqServiceLogMessage; the engine itself writes Flow and Error.
enum VQServiceLogType : qint64 {
    VQServiceLogTypeFlow = 0,
    VQServiceLogTypeRequestResponse = 1,
    VQServiceLogTypeStatistics = 2,
    VQServiceLogTypeError = 3,
};

// Optional hooks of a service. The engine asks implements() before each call and
// behaves differently when a method is not implemented (no log formatting, no
// retries, the token path of session creation...), so a subclass overrides a
// method and lists it in implements().
class VQServiceDelegate {
public:
    enum class Method {
        CreateAppSessionAndInvokeCompletionHandler,
        LogMessage,
        ParseErrorFromHTTPResponse,
        HostBecameReachable,
        ShouldRetryFailedRequest,
        WillCreateNewSessionUsingRequest,
        CreatedNewSessionFromResponse,
        DidCreateNewSession,
    };
    using AppSessionHandler =
        std::function<void(const VQServiceHeaders& headers, double validity, const platform::OptionalError& error)>;
    using Response = std::optional<platform::http::Response>;

    virtual ~VQServiceDelegate() = default;

    virtual bool implements(Method) const { return false; }

    // The application provides the session itself (headers valid for `validity`
    // seconds, 0 for ever) instead of the authentication request. Called on a
    // session-creation thread, which waits (with a time-out) for the handler.
    virtual void vqServiceCreateAppSessionAndInvokeCompletionHandler(VQService&, AppSessionHandler) {}
    // Every log line, in order, on the service's logging queue.
    virtual void vqServiceLogMessage(VQService&, const QString& /*message*/, qint64 /*logType*/) {}
    // The error for a failed response (and for an unexpected authentication reply).
    virtual platform::OptionalError vqServiceParseErrorFromHTTPResponse(VQService&, const Response&,
                                                                        const QByteArray& /*body*/) {
        return std::nullopt;
    }
    virtual void vqServiceHostBecameReachable(VQService&, const QString& /*host*/, bool /*reachable*/) {}
    // Asked for a failed request that has retries left and is neither the logout
    // request nor refused with the authentication-failure status.
    virtual bool vqServiceShouldRetryFailedRequest(VQService&, const VQServiceRequestPtr&, const Response&,
                                                   const QByteArray& /*body*/, const platform::OptionalError&) {
        return false;
    }
    // The authentication request, before it is sent: headers may be added.
    virtual void vqServiceWillCreateNewSessionUsingRequest(VQService&, const VQServiceRequestPtr& /*authRequest*/) {}
    virtual void vqServiceCreatedNewSessionFromResponse(VQService&, const Response&, const QByteArray& /*body*/,
                                                        const VQServiceRequestPtr& /*authRequest*/,
                                                        const platform::OptionalError&) {}
    // After a session was created for a queued request, before that request goes out.
    virtual void vqServiceDidCreateNewSession(VQService&) {}
};
