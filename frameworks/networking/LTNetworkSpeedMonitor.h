#pragma once

#include "platform/Mutex.h"
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

namespace platform {
class Clock;
class Ping;
namespace http {
class Request;
class Session;
} // namespace http
} // namespace platform

class LTMultiPartInputStream;
class NetworkSpeedMonitorDelegate;

// Measures the network on the server's request: downloads a test file,
// uploads it again as a multipart form, pings a host five times and hands one
// result dictionary to its delegate. The steps run one after the other, each
// from the completion of the one before; a running test keeps its monitor alive.
//
// The result says "FAIL" with a reason when an address is not acceptable
// (download and upload: an http or https URL; ping: a host name or address),
// when the download or the upload fails (no answer, a status outside 200-299,
// or, for the upload, a work file that cannot be sent) or when the ping gives
// no round-trip summary. A failed transfer ends the test at once.
class LTNetworkSpeedMonitor : public std::enable_shared_from_this<LTNetworkSpeedMonitor> {
public:
    // What the test runs on; empty members take the process's own.
    struct Environment {
        std::shared_ptr<platform::http::Session> downloadSession;  // the shared URL session
        std::shared_ptr<platform::Ping> ping;                      // the system's ping
        std::shared_ptr<const platform::Clock> clock;              // the system clock
    };

    static std::shared_ptr<LTNetworkSpeedMonitor> init(Environment environment = {});

    std::shared_ptr<NetworkSpeedMonitorDelegate> networkDelegate() const;
    void setNetworkDelegate(std::weak_ptr<NetworkSpeedMonitorDelegate> delegate);

    // Runs the whole test and returns at once.
    void startNetworkSpeedMonitoring(const QString& downloadUrl, const QString& uploadUrl, const QString& pingTestUrl,
                                     const QVariant& tesseraID, const QVariant& txnID);

    // The steps. The blocks run when their step succeeded.
    void startDownloadFromURL(const QString& url, std::function<void()> block);
    void startUploadToURL(const QString& url, std::function<void()> block);
    void startPingTestToURL(const QString& target);
    void calculateDownloadTime();
    void calculateUploadTime();
    void postDataToListner();
    // The work file: "speedtest.dat" in "SpeedTest/<bundle name>" of the user's
    // Library folder, created when missing.
    QUrl downloadUploadPath() const;
    // POST of the multipart body to the upload URL.
    platform::http::Request _ltHTTPServiceRequestWithInputStream(
        const std::shared_ptr<LTMultiPartInputStream>& stream, const QUrl& dataUrl) const;

    // Seconds since the reference date (2001) around the transfers, since 1970
    // for the test as a whole.
    double downloadTime() const;
    double uploadTime() const;
    double speedTestStartTime() const;
    QString pingLatency() const;
    quint64 fileLength() const;

private:
    explicit LTNetworkSpeedMonitor(Environment environment);

    double referenceDateNow() const;
    double unixNow() const;
    std::optional<QString> invalidAddress(const QString& downloadUrl, const QString& uploadUrl,
                                          const QString& pingTarget) const;
    void downloadEnded(const QString& location, const QString& failure, const std::function<void()>& block);
    void uploadEnded(const std::function<void()>& block);
    void fail(const QString& reason);
    void deliver(const QVariantMap& result);

    const Environment environment_;
    mutable platform::Mutex mutex_;
    std::weak_ptr<NetworkSpeedMonitorDelegate> networkDelegate_ TESSERA_GUARDED_BY(mutex_);
    double downloadStartTime_ TESSERA_GUARDED_BY(mutex_) = 0;
    double downloadEndTime_ TESSERA_GUARDED_BY(mutex_) = 0;
    double uploadStartTime_ TESSERA_GUARDED_BY(mutex_) = 0;
    double uploadEndTime_ TESSERA_GUARDED_BY(mutex_) = 0;
    double speedTestStartTime_ TESSERA_GUARDED_BY(mutex_) = 0;
    double speedTestEndTime_ TESSERA_GUARDED_BY(mutex_) = 0;
    double downloadTime_ TESSERA_GUARDED_BY(mutex_) = 0;
    double uploadTime_ TESSERA_GUARDED_BY(mutex_) = 0;
    QString pingLatency_ TESSERA_GUARDED_BY(mutex_);
    QString failureReason_ TESSERA_GUARDED_BY(mutex_);
    quint64 fileLength_ TESSERA_GUARDED_BY(mutex_) = 0;
    QVariant clientID_ TESSERA_GUARDED_BY(mutex_);
    QVariant txnID_ TESSERA_GUARDED_BY(mutex_);
};
