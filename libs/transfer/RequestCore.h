#pragma once

// What a request of the transfer client (HTTPServiceRequest) and of the
// storage client (OFSServiceRequest) keeps while it lives: what the caller set
// before it started, what it sent and received, its transfer figures and its
// callback queue. Each client's request holds one core and adds its own
// fields, guarded by the same lock.
//
// One lock guards every field. The accessors take it for one field each and
// must not be called with it held; code that reads or writes several fields
// at once (building the URL request, winding up) holds `mutex` itself. The
// thread-safety analysis checks both: a field touched without the lock, or an
// accessor called with it, does not build.

#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/http/AuthenticationChallenge.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class InputStream;
class Operation;
}

namespace transfer {

class RequestCore {
public:
    static constexpr quint64 UnknownLength = ~quint64(0);
    static constexpr double DefaultTimeoutInterval = 30.0;

    using SendProgressHandler = std::function<void(qint64 bytesSent, qint64 totalSent, qint64 totalExpected)>;
    using ReceiveProgressHandler =
        std::function<void(const QByteArray& chunk, quint64 totalReceived, quint64 totalExpected)>;
    using StreamProvider = std::function<std::shared_ptr<platform::InputStream>()>;
    // The outputs start empty: a credential, a flag whose meaning is the
    // client's, and a cancel flag.
    using ChallengeHandler = std::function<void(const platform::http::AuthenticationChallenge& challenge,
                                                std::optional<platform::http::Credential>& credential,
                                                bool& firstFlag, bool& cancel)>;

    // `url` is the target as the request starts out, `originalUrl` the
    // initialiser's text.
    RequestCore(QString originalUrl, QString url, qint32 method, QByteArray body,
                std::shared_ptr<platform::InputStream> bodyStream, StreamProvider streamProvider,
                QString callbackQueueLabel);
    RequestCore(const RequestCore&) = delete;
    RequestCore& operator=(const RequestCore&) = delete;

    // Fixed at creation.
    const QString originalUrl;
    const qint32 method;
    const QByteArray body;
    const std::shared_ptr<platform::InputStream> bodyStream;
    const QString callbackQueueLabel;

    QString url() const TESSERA_EXCLUDES(mutex);
    QStringList parameters() const TESSERA_EXCLUDES(mutex);
    void setParameters(const QStringList& parameters) TESSERA_EXCLUDES(mutex);
    double timeout() const TESSERA_EXCLUDES(mutex);
    void setTimeout(double seconds) TESSERA_EXCLUDES(mutex);
    bool handlesCookies() const TESSERA_EXCLUDES(mutex);
    void setHandlesCookies(bool handle) TESSERA_EXCLUDES(mutex);
    bool executesIfDependenciesCancelled() const TESSERA_EXCLUDES(mutex);
    void setExecutesIfDependenciesCancelled(bool execute) TESSERA_EXCLUDES(mutex);
    QVariant contextInfo() const TESSERA_EXCLUDES(mutex);
    void setContextInfo(const QVariant& info) TESSERA_EXCLUDES(mutex);
    SendProgressHandler sendHandler() const TESSERA_EXCLUDES(mutex);
    void setSendHandler(SendProgressHandler handler) TESSERA_EXCLUDES(mutex);
    ReceiveProgressHandler receiveHandler() const TESSERA_EXCLUDES(mutex);
    void setReceiveHandler(ReceiveProgressHandler handler) TESSERA_EXCLUDES(mutex);
    ChallengeHandler challengeHandler() const TESSERA_EXCLUDES(mutex);
    void setChallengeHandler(ChallengeHandler handler) TESSERA_EXCLUDES(mutex);
    StreamProvider streamProvider() const TESSERA_EXCLUDES(mutex);
    void setStreamProvider(StreamProvider provider) TESSERA_EXCLUDES(mutex);
    // Merges the fields in; later values replace earlier ones.
    void addHeaders(const QVariantMap& fields) TESSERA_EXCLUDES(mutex);
    QVariantMap headers() const TESSERA_EXCLUDES(mutex);

    std::optional<platform::http::Request> urlRequest() const TESSERA_EXCLUDES(mutex);
    void setUrlRequest(const platform::http::Request& request) TESSERA_EXCLUDES(mutex);
    std::optional<platform::http::Response> response() const TESSERA_EXCLUDES(mutex);
    // A new response starts the body again.
    void receivedResponse(const platform::http::Response& response) TESSERA_EXCLUDES(mutex);
    void appendToBody(const QByteArray& chunk) TESSERA_EXCLUDES(mutex);
    QByteArray responseBody() const TESSERA_EXCLUDES(mutex);
    platform::OptionalError error() const TESSERA_EXCLUDES(mutex);
    void setError(const platform::OptionalError& error) TESSERA_EXCLUDES(mutex);

    // Whether `request`, this core's, goes on at its start: not when it
    // already runs or has finished, nor when it or (unless it runs anyway) one
    // of its prerequisites was cancelled, where it is cancelled and `windUp`
    // ends it.
    bool mayStart(platform::Operation& request, const std::function<void()>& windUp) const TESSERA_EXCLUDES(mutex);

    // Gives `copy` what a copy carries: time-out, cookie handling and the
    // progress handlers. Never holds both locks at once.
    void copySettingsTo(RequestCore& copy) const TESSERA_EXCLUDES(mutex, copy.mutex);

    // The callback queue, made when first needed: a request that never runs
    // costs no thread.
    platform::QueuePtr queue() TESSERA_EXCLUDES(mutex);

    // Seconds since the platform's reference date, on the request's clock.
    double now() const TESSERA_EXCLUDES(mutex);
    // Tests: null for the system clock.
    void setClock(std::shared_ptr<const platform::Clock> clock) TESSERA_EXCLUDES(mutex);

    // Seconds from the start to the last upload (download) event, or to now
    // while there was none; rates are the totals over these, in bytes/s.
    double uploadDuration() const TESSERA_EXCLUDES(mutex);
    double downloadDuration() const TESSERA_EXCLUDES(mutex);
    double uploadTransferRate() const TESSERA_EXCLUDES(mutex);
    double downloadTransferRate() const TESSERA_EXCLUDES(mutex);

    mutable platform::Mutex mutex;

    // The fields, for work that needs several at once under `mutex`.
    QString url_ TESSERA_GUARDED_BY(mutex);
    QStringList parameters_ TESSERA_GUARDED_BY(mutex);
    double timeout_ TESSERA_GUARDED_BY(mutex) = DefaultTimeoutInterval;
    bool handleCookies_ TESSERA_GUARDED_BY(mutex) = true;
    bool executeIfDependenciesCancelled_ TESSERA_GUARDED_BY(mutex) = false;
    QVariant contextInfo_ TESSERA_GUARDED_BY(mutex);
    SendProgressHandler sendHandler_ TESSERA_GUARDED_BY(mutex);
    ReceiveProgressHandler receiveHandler_ TESSERA_GUARDED_BY(mutex);
    ChallengeHandler challengeHandler_ TESSERA_GUARDED_BY(mutex);
    StreamProvider streamProvider_ TESSERA_GUARDED_BY(mutex);
    QVariantMap headers_ TESSERA_GUARDED_BY(mutex);
    std::optional<platform::http::Request> urlRequest_ TESSERA_GUARDED_BY(mutex);
    std::optional<platform::http::Response> response_ TESSERA_GUARDED_BY(mutex);
    QByteArray responseBody_ TESSERA_GUARDED_BY(mutex);
    QByteArray buffer_ TESSERA_GUARDED_BY(mutex);  // the body while it comes
    platform::OptionalError error_ TESSERA_GUARDED_BY(mutex);
    bool ended_ TESSERA_GUARDED_BY(mutex) = false;  // the first end wins

    // Transfer figures, written by the transfer as it goes.
    std::atomic<quint64> totalBytesUploaded{0};
    std::atomic<quint64> totalBytesDownloaded{0};
    std::atomic<quint64> totalBytesExpectedToDownload{UnknownLength};
    std::atomic<double> startTime{0};
    std::atomic<double> uploadEndTime{0};
    std::atomic<double> downloadEndTime{0};

private:
    std::shared_ptr<const platform::Clock> clock_ TESSERA_GUARDED_BY(mutex);
    platform::QueuePtr callbackQueue_ TESSERA_GUARDED_BY(mutex);
};

} // namespace transfer
