#pragma once

// Settings of the event reporter given by the host: service environment and
// address, batch thresholds, network service type and crash handling. The
// reporter and its service client keep the very object the host passed, so
// changes made after enabling take effect (a new period at once).

#include "platform/Mutex.h"
#include <QString>
#include <QStringList>

#include <mutex>

namespace tracewell {

class TracewellReporterConfig {
public:
    // Thresholds below these are raised to them.
    static constexpr quint64 MinimumEntriesThreshold = 5;
    static constexpr double MinimumSecondsThreshold = 5.0;

    enum Environment : quint64 { Test = 0, Production = 1 };

    TracewellReporterConfig() = default;
    TracewellReporterConfig(const TracewellReporterConfig&) = delete;
    TracewellReporterConfig& operator=(const TracewellReporterConfig&) = delete;

    bool useBackgroundNetworkService() const;
    void setUseBackgroundNetworkService(bool use);
    // The public host of the environment instead of the internal one.
    bool connectExternally() const;
    void setConnectExternally(bool external);
    bool installCrashExceptionHandler() const;
    void setInstallCrashExceptionHandler(bool install);
    // Stored only; capture does not read it.
    bool autoCaptureFromAllWindows() const;
    void setAutoCaptureFromAllWindows(bool all);

    quint64 tracewellEnvironment() const;
    void setTracewellEnvironment(quint64 environment);
    // Scheme and host used instead of the environment's host when non-empty.
    QString customVIP() const;
    void setCustomVIP(const QString& vip);

    quint64 numberOfEntriesThresholdForUpload() const;
    void setNumberOfEntriesThresholdForUpload(quint64 entries);
    double secondsThresholdForUploadingEntries() const;
    // A changed period restarts the shared reporter's upload timer.
    void setSecondsThresholdForUploadingEntries(double seconds);

    // Stored only; capture does not read it.
    QStringList viewControllersToIgnore() const;
    void setViewControllersToIgnore(const QStringList& names);

private:
    mutable platform::Mutex mutex_;
    bool backgroundNetworkService_ TESSERA_GUARDED_BY(mutex_) = false;
    bool connectExternally_ TESSERA_GUARDED_BY(mutex_) = false;
    bool installCrashExceptionHandler_ TESSERA_GUARDED_BY(mutex_) = true;
    bool autoCaptureFromAllWindows_ TESSERA_GUARDED_BY(mutex_) = true;
    quint64 environment_ TESSERA_GUARDED_BY(mutex_) = Test;
    QString customVIP_ TESSERA_GUARDED_BY(mutex_);
    quint64 entriesThreshold_ TESSERA_GUARDED_BY(mutex_) = 100;
    double secondsThreshold_ TESSERA_GUARDED_BY(mutex_) = 60.0;
    QStringList viewControllersToIgnore_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tracewell
