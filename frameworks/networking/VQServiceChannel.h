#pragma once

#include "VQServiceDatasource.h"
#include "VQServiceDelegate.h"
#include "VQServiceRequest.h"

#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class VQService;
class VQServiceChannelDelegate;

// Status codes offered to callers that classify responses.
inline constexpr int kHTTPStatusUnauthorized = 401;
inline constexpr int kHTTPStatusForbidden = 403;
inline constexpr int kHTTPStatusServiceUnavailable = 503;

enum class VQCommunicationState : qint64 { failed = 0, authenticated = 1 };
// None for any other integer.
std::optional<VQCommunicationState> VQCommunicationStateFromRawValue(qint64 rawValue);

// The networking framework's front of the service request client: the
// application's web-service channel configures it with the web service's base URL,
// sends every web-service request through it and is its delegate. The wrapper
// answers the client's data-source and delegate calls by passing them on.
//
// Held by std::shared_ptr (it is the data source and delegate of its client).
class VQServiceChannel : public VQServiceDatasource,
                         public VQServiceDelegate,
                         public std::enable_shared_from_this<VQServiceChannel> {
public:
    using AuthenticationHandler =
        std::function<void(VQCommunicationState state, const QVariant& personID, const platform::OptionalError& error)>;

    // The refusals that ask to be sent again, and the longest wait a 429's
    // Retry-After gets: a web-service call waits no longer (Tessera's
    // WebServiceReplyTimeout, 20 s).
    static constexpr int HTTPStatusRequestTimeout = 408;
    static constexpr int HTTPStatusTooManyRequests = 429;
    static constexpr std::chrono::seconds LongestRetryAfter{20};

    static std::shared_ptr<VQServiceChannel> init();
    ~VQServiceChannel() override;

    std::shared_ptr<VQService> vqService() const;
    std::shared_ptr<VQServiceChannelDelegate> delegate() const;
    QString endPoint() const;

    // Stores delegate and end point, then builds a new client for the end point
    // (10 connections, 3 retries). An unusable end point fails with
    // NSURLErrorDomain 751 "Server end point not set" and keeps the earlier client.
    platform::Expected<void> configureVQServiceInterfaceFor(const QString& endPoint,
                                                            std::weak_ptr<VQServiceChannelDelegate> delegate);
    // Sends a request and passes the client's outcome on unchanged. Before any
    // client exists it fails with NSURLErrorDomain 751 "Server end point not set".
    // Cancelling the token ends the request and its retries (VQServiceRequest).
    void serviceRequestWithServicePath(const QString& servicePath, const VQServiceHeaders& headerList,
                                       const QByteArray& requestBody, qint64 httpMethod,
                                       VQServiceCompletionHandler completionHandler,
                                       platform::Cancellable cancellation = platform::Cancellable());
    // Ends the server session (and logs out) through the current client.
    void endSession();
    // Builds a new client and creates a server session with it. Success is
    // reported on the main queue with the person's identifier (-1 without one).
    void startAuthenticationWithHandler(AuthenticationHandler handler);

    // --- the client's data source and delegate ---
    void vqServiceProvideAuthenticationTokenByInvokingCompletionHandler(VQService& service,
                                                                        TokenHandler handler) override;
    bool implements(Method method) const override;
    void vqServiceLogMessage(VQService& service, const QString& message, qint64 logType) override;
    void vqServiceDidCreateNewSession(VQService& service) override;
    platform::OptionalError vqServiceParseErrorFromHTTPResponse(VQService& service, const Response& response,
                                                                const QByteArray& body) override;
    void vqServiceHostBecameReachable(VQService& service, const QString& host, bool reachable) override;
    bool vqServiceShouldRetryFailedRequest(VQService& service, const VQServiceRequestPtr& request,
                                           const Response& response, const QByteArray& body,
                                           const platform::OptionalError& error) override;
    void vqServiceWillCreateNewSessionUsingRequest(VQService& service, const VQServiceRequestPtr& request) override;
    void vqServiceCreatedNewSessionFromResponse(VQService& service, const Response& response, const QByteArray& body,
                                                const VQServiceRequestPtr& authRequest,
                                                const platform::OptionalError& error) override;

private:
    VQServiceChannel() = default;
    std::shared_ptr<VQService> makeService(const QString& endPoint);

    mutable platform::Mutex lock_;
    std::shared_ptr<VQService> vqService_ TESSERA_GUARDED_BY(lock_);
    std::weak_ptr<VQServiceChannelDelegate> delegate_ TESSERA_GUARDED_BY(lock_);
    QString endPoint_ TESSERA_GUARDED_BY(lock_);
};
