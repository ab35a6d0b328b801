#pragma once

#include "VQServiceRequest.h"

#include "platform/Error.h"
#include "platform/http/Response.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class VQService;

// The owner of a VQServiceChannel: it supplies the user name and token and hears
// of the client's sessions, failures, retries and log lines. Every method is
// required.
class VQServiceChannelDelegate {
public:
    using Response = std::optional<platform::http::Response>;
    using TokenHandler =
        std::function<void(const QString& userName, const QString& token, const platform::OptionalError& error)>;

    virtual ~VQServiceChannelDelegate() = default;

    virtual void provideAuthenticationTokenWithCompletionHandler(TokenHandler handler) = 0;
    virtual void vqServiceDidCreateNewSessionWithVqService(VQService& service) = 0;
    virtual platform::OptionalError vqServiceParseErrorFromHTTPResponse(VQService& service, const Response& response,
                                                                        const QByteArray& responseBody) = 0;
    virtual void vqServiceLogMessage(VQService& service, const QString& message, qint64 logType) = 0;
    virtual void vqServiceHostBecameReachable(VQService& service, const QString& host, bool reachable) = 0;
    virtual bool vqServiceShouldRetryFailedRequest(VQService& service, const VQServiceRequestPtr& request,
                                                   const Response& response, const QByteArray& responseBody,
                                                   const platform::OptionalError& error) = 0;
    virtual void vqServiceWillCreateNewSessionUsing(VQService& service, const VQServiceRequestPtr& request) = 0;
    virtual void vqServiceCreatedNewSessionFrom(VQService& service, const Response& response,
                                                const QByteArray& responseBody, const VQServiceRequestPtr& authRequest,
                                                const platform::OptionalError& error) = 0;
};
