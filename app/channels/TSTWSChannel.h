#pragma once

// Channel 0: the product web service, the application's only road to it.
//
// Callers hand it the request envelope, {"api": the operation code (a number
// or a text), "inputParams": {...}, ...}: getData sends an HTTP GET of the
// code's service path (nothing else of the envelope reaches the server),
// sendData a POST of the whole envelope as compact JSON ("api" left out for
// the shared-settings codes 5001 to 5014). The code's text form is the key
// into the bundle table TolmekServicePath; the base URL comes from the bundle
// table TSFacedeBaseURL for the environment. The handler is called exactly
// once, with (the reply dictionary, none), (none, an error), or (none, none)
// for a status-200 reply that is JSON but not an object: at once for the
// channel's own errors (10000 offline, 750 bad envelope, 751 unknown code),
// otherwise on a background queue of the service request client. The
// channel reads the reply's envelope once for every caller: a reply without
// a whole-number "responseCode", with "returnParams" that are no dictionary,
// or a success without what its reader needs (the advisor's session, the
// client configuration, the shared-settings sign-in), is an error (-1011),
// never handed on.
//
// The channel is also the delegate of its service-channel wrapper: it signs
// on through the application's single-sign-on wrapper when the client needs
// a server session, turns error responses into errors, and takes the
// application offline when sign-on fails or at the fourth authentication
// failure in a row (stopping the framework transport channel too).
//
// It is used from any thread: what its lock guards is marked so, and read
// and written only under it.

#include "app/channels/ChannelNeighbours.h"
#include "app/channels/TSCommunicationChannel.h"
#include "platform/Mutex.h"

#include "VQServiceChannelDelegate.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class VQServiceChannel;

namespace tessera {


class TSTWSChannel : public TSCommunicationChannel, public VQServiceChannelDelegate {
public:
    static inline const QString AuthTokenHeader = QStringLiteral("X-Corvana-MXR-Token");
    static inline const QString NewAuthTokenNotification = QStringLiteral("NewAuthTokenNotification");

    // Codes of the channel's own errors (NSURLErrorDomain).
    static constexpr qint64 OfflineErrorCode = 10000;
    static constexpr qint64 MissingDetailsErrorCode = 750;
    static constexpr qint64 InvalidApiCodeErrorCode = 751;

    // The channel refuses requests while the application is offline, takes
    // its base URL and single sign-on from the environment and keeps the
    // advisor's ticket; unconfigured until configureVQServiceChannel.
    explicit TSTWSChannel(ChannelNeighbours neighbours);
    ~TSTWSChannel() override;

    // Reads the environment's base URL and the service path table and
    // configures the wrapper with this channel as its delegate. The registry
    // runs it once, right after creating the channel (the wrapper holds its
    // delegate weakly, so the channel must be owned first).
    void configureVQServiceChannel();

    void getData(const QVariant& request, ReplyHandler handler) override;
    void sendData(const QVariant& payload, ReplyHandler handler) override;
    bool isProductWebService() const override;

    std::shared_ptr<VQServiceChannel> vqServiceWrapper() const;
    void setVqServiceWrapper(std::shared_ptr<VQServiceChannel> wrapper);
    QString baseURL() const;
    // Consecutive authentication failures (401 and 403) since the last
    // status-200 reply.
    int authRetryCount() const;

    // --- VQServiceChannelDelegate ---
    void provideAuthenticationTokenWithCompletionHandler(TokenHandler handler) override;
    void vqServiceDidCreateNewSessionWithVqService(VQService& service) override;
    platform::OptionalError vqServiceParseErrorFromHTTPResponse(VQService& service, const Response& response,
                                                                const QByteArray& responseBody) override;
    void vqServiceLogMessage(VQService& service, const QString& message, qint64 logType) override;
    void vqServiceHostBecameReachable(VQService& service, const QString& host, bool reachable) override;
    bool vqServiceShouldRetryFailedRequest(VQService& service, const VQServiceRequestPtr& request,
                                           const Response& response, const QByteArray& responseBody,
                                           const platform::OptionalError& error) override;
    void vqServiceWillCreateNewSessionUsing(VQService& service, const VQServiceRequestPtr& request) override;
    void vqServiceCreatedNewSessionFrom(VQService& service, const Response& response, const QByteArray& responseBody,
                                        const VQServiceRequestPtr& authRequest,
                                        const platform::OptionalError& error) override;

private:
    enum class Method { Get = 0, Post = 1 };

    std::optional<QString> baseURLForEnvironment();
    void processRequest(const QVariant& data, Method method, const ReplyHandler& handler);
    void processReply(const ReplyHandler& handler, const std::optional<platform::http::Response>& response,
                      const QByteArray& body, const platform::OptionalError& error, qint64 operationCode,
                      Method method, qsizetype requestBodySize, const QMap<QString, QString>& headers);
    // Counts an authentication failure; true when it is the one that takes
    // the application offline (the count starts again).
    bool countAuthenticationFailure();

    const ChannelNeighbours neighbours_;
    mutable platform::Mutex mutex_;
    int authRetryCount_ TESSERA_GUARDED_BY(mutex_) = 0;
    std::optional<QMap<QString, QString>> servicePathList_ TESSERA_GUARDED_BY(mutex_);
    std::shared_ptr<VQServiceChannel> vqServiceWrapper_ TESSERA_GUARDED_BY(mutex_);
    QString baseURL_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
