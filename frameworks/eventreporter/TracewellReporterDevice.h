#pragma once

// The machine the reporter runs on, as the session metadata describes it:
// serial number as device identifier, hardware kind, model name, operating
// system version, number of screens, and the current network name.

#include "platform/Mutex.h"
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tracewell {

class TracewellReporterRemoteConfig;

class TracewellReporterDevice {
public:
    static inline const QString NoOrientation = QStringLiteral("N/A");
    static inline const QString UnknownText = QStringLiteral("unknown");
    // User defaults of the host.
    static inline const QString ModelNameKey = QStringLiteral("TracewellReporterDeviceModelName");
    static inline const QString KnownOSVersionsKey = QStringLiteral("TracewellReporterKnownOSVersionsRemote");
    static inline const QString OSVersionKey = QStringLiteral("TracewellReporterOSVersion");

    using ModelTable = std::vector<std::pair<QString, QString>>;

    // Where the record's facts come from; each read once, when the record is made,
    // except the network name, read at every call.
    struct Sources {
        std::function<std::optional<QString>()> serialNumber;
        std::function<std::optional<QString>()> modelIdentifier;
        // The system's version text ("12", "10.14.6").
        std::function<QString()> versionText;
        std::function<int()> screenCount;
        // The wireless network's name: none when no name is available.
        std::function<std::optional<QString>()> networkName;
    };
    // The machine's identity, the system's version, Qt's screens and the
    // wireless network (platform::WirelessNetwork).
    static Sources systemSources();

    explicit TracewellReporterDevice(Sources sources = systemSources());

    // The process's record, made on first use.
    static std::shared_ptr<TracewellReporterDevice> currentDevice();
    // The record if it was made already, else nullptr.
    static std::shared_ptr<TracewellReporterDevice> existingDevice();
    // Tests: replaces the process's record (nullptr: made anew on next use).
    static void setCurrentDeviceForTesting(std::shared_ptr<TracewellReporterDevice> device);

    QString deviceID() const;
    QString hardware() const { return QStringLiteral("Mac"); }
    QString model() const;
    QString osVersion() const;
    int numberOfScreens() const { return numberOfScreens_; }
    // {"hardware", "model", "osVersion", "numberOfScreens", "osType"}.
    QVariantMap deviceInfo() const;
    QString currentOrientation() const;
    void setCurrentOrientation(const QString& orientation);

    // The network name of the current device: a known name, "Unknown WiFi" or
    // "Cellular"; false only for "Cellular".
    static bool isConnectedToWifi(QString* networkName);

    // Completes an unknown OS version or model from the service's tables and
    // stores them for the next start; true when a field was updated.
    bool updateWithRemoteConfig(const TracewellReporterRemoteConfig& config);

    // The whole version text when an entry of the list is a prefix of it, else "unknown".
    static QString osVersionWithList(const QString& versionText, const QStringList& majorVersions);
    // The display name of the exact key, else of the first key that is a prefix.
    static std::optional<QString> modelWithTable(const QString& identifier, const ModelTable& table);
    // "%li.%li.%li" from the leading numbers of a version text ("12" gives "12.0.0").
    static QString normalizedVersion(const QString& versionText);
    static const ModelTable& builtInModels();
    static const QStringList& builtInOSVersions();

private:
    mutable platform::Mutex mutex_;
    Sources sources_;
    QString deviceID_;
    QString model_ TESSERA_GUARDED_BY(mutex_);
    QString osVersion_ TESSERA_GUARDED_BY(mutex_);
    QString versionText_ TESSERA_GUARDED_BY(mutex_);
    std::optional<QString> modelIdentifier_ TESSERA_GUARDED_BY(mutex_);
    int numberOfScreens_ = 0;
    QString orientation_ TESSERA_GUARDED_BY(mutex_) = NoOrientation;
    QVariantMap deviceInfo_ TESSERA_GUARDED_BY(mutex_);

    QVariantMap makeDeviceInfo() const TESSERA_REQUIRES(mutex_);
};

} // namespace tracewell
