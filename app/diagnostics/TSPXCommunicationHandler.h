#pragma once

// The application's one client of the local diagnostics agent: each page
// request becomes a request dictionary on channel 3, the advisor is signed in
// to the agent before the first request goes out (requests wait meanwhile),
// and each reply of the agent goes to the handler the page stored for that
// request type.

#include "app/diagnostics/TSPXAuthenticator.h"
#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>

namespace tessera {

namespace pxrequest {
constexpr qint64 StartLogCollection = 1;
constexpr qint64 StartTesting = 2;
constexpr qint64 Resources = 8;
constexpr qint64 Feedback = 16;
constexpr qint64 LoggingMetadata = 32;
constexpr qint64 TestingMetadata = 64;
constexpr qint64 StopLogCollection = 128;
constexpr qint64 StopTesting = 256;
constexpr qint64 Authenticate = 512;
constexpr qint64 SysDiagnoseStatus = 1024;
constexpr qint64 TermsStatus = 2048;
} // namespace pxrequest

class TSPXCommunicationHandler : public std::enable_shared_from_this<TSPXCommunicationHandler> {
public:
    using Handler = std::function<void(const QVariant& data, const platform::OptionalError& error)>;
    enum class AuthenticationStatus { InProgress = 1, Authenticated = 2, NotAuthenticated = 3 };

    static inline const QString AuthenticationErrorDomain = QStringLiteral("com.corvana.tavexuserror");
    static constexpr qint64 SocketNotOpenedErrorCode = 9001;

    static std::shared_ptr<TSPXCommunicationHandler> getInstance();
    // Tests: a handler of its own (none: the next getInstance makes a new one).
    static void setInstanceForTesting(std::shared_ptr<TSPXCommunicationHandler> handler);
    // A handler listening on channel 3, signing in through the authenticator.
    static std::shared_ptr<TSPXCommunicationHandler> create(std::shared_ptr<TSPXAuthenticator> authenticator);

    void startLogCollectionWithHandler(Handler handler);
    void startTestingWithHandler(Handler handler);
    void getResourcesWithHandler(Handler handler);
    void getFeedbackWithHandler(Handler handler);
    void getGetLoggingMetadataWithHandler(Handler handler);
    void getGetTestingMetadataWithHandler(Handler handler);
    void stopLogCollectionWithHandler(Handler handler);
    void stopTestingWithHandler(Handler handler);
    void sendSysDiagnoseEventWithStatus(bool status);
    void sendTAndCEventWithStatus(bool status);

    AuthenticationStatus authenticationStatus() const;
    qsizetype queuedRequestCount() const;
    // The single-sign-on id of the agent link: the user default
    // "PXSSOAppID", "TesseraDiagnostics" without one.
    static QString ssoAppID();

    // A message of channel 3 (a reply, or the channel's error).
    void parser(const QVariant& payload, const platform::OptionalError& error);

private:
    explicit TSPXCommunicationHandler(std::shared_ptr<TSPXAuthenticator> authenticator);
    void request(qint64 type, Handler handler);
    void sendEventToPlexa(const QVariantMap& request);
    void authenticatePlexa();
    void handleSignInReply(const QVariant& data, const platform::OptionalError& error);
    void sendPlexaEvent(const QVariantMap& request);
    Handler handlerFor(qint64 type) const;
    void cleanUpAllQueuedOperationWithError(const platform::Error& error);
    static void showAlertMessage(const QString& text);

    const std::shared_ptr<TSPXAuthenticator> plexaAuthenticator_;
    // The status and the queue together: the main thread and the channel's
    // delivery queue both change them.
    mutable platform::Mutex mutex_;
    AuthenticationStatus status_ TESSERA_GUARDED_BY(mutex_) = AuthenticationStatus::NotAuthenticated;
    QList<QVariantMap> requestQueue_ TESSERA_GUARDED_BY(mutex_);
    std::map<qint64, Handler> handlers_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
