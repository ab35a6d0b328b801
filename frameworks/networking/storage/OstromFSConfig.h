#pragma once

// The storage client's configuration: environment and topic, concurrency,
// treatment of folders, large files and segmented transfers, the cache folder,
// reachability, and the settings of the service that initialisation fetches
// (GetConfig). Built by the caller and handed to OstromFS once; the client
// writes the service's settings into it and reads it for every decision.
//
// Fields are read and written under the object's lock; a transfer may see a
// value from before or after a change made while it runs. The setters marked
// below also act on the client that uses the configuration (none before
// initialisation).

#include "frameworks/networking/storage/OstromFSProperty.h"
#include "platform/Mutex.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>

class OstromFS;

class OstromFSConfig {
public:
    enum Environment : qint32 { Dev = 0, QA = 1, Test = 2, Production = 3 };
    enum VirusScan : qint32 { VirusScanOff = 0, VirusScanSync = 1, VirusScanAsync = 2 };

    static std::shared_ptr<OstromFSConfig> initWithEnvironment(qint32 environment, const QString& appName,
                                                               const QString& serviceName);

    OSTROMFS_PROPERTY(bool, supportFolderUploads, setSupportFolderUploads, true)
    OSTROMFS_PROPERTY(bool, pauseTransfersOnNetworkFailure, setPauseTransfersOnNetworkFailure, true)
    OSTROMFS_PROPERTY(bool, enableStateManagment, setEnableStateManagment, false)
    OSTROMFS_PROPERTY(bool, enableDynamicPartSize, setEnableDynamicPartSize, false)
    OSTROMFS_PROPERTY(bool, includeTopicVersionInRequests, setIncludeTopicVersionInRequests, true)
    OSTROMFS_PROPERTY(bool, downloadPathIncludesFileName, setDownloadPathIncludesFileName, false)
    OSTROMFS_PROPERTY(bool, initializeSynchronously, setInitializeSynchronously, false)
    OSTROMFS_PROPERTY(bool, taggingEnabled, setTaggingEnabled, false)
    OSTROMFS_PROPERTY(bool, useOstromTrafficServer, setUseOstromTrafficServer, true)
    OSTROMFS_PROPERTY(bool, allowsPayloadWOScan, setAllowsPayloadWOScan, false)
    OSTROMFS_PROPERTY(qint32, defaultChecksum, setDefaultChecksum, 0)
    OSTROMFS_PROPERTY(qint32, environment, setEnvironment, 0)
    OSTROMFS_PROPERTY(qint32, virusScan, setVirusScan, VirusScanOff)
    // A local folder; empty for the temporary folder.
    OSTROMFS_PROPERTY(QString, cacheFolder, setCacheFolder, {})
    OSTROMFS_PROPERTY(quint64, autoFolderTarThreshold, setAutoFolderTarThreshold, 100)
    OSTROMFS_PROPERTY(quint64, segmentedTransferFileSizeThreshold, setSegmentedTransferFileSizeThreshold, 104857600)
    OSTROMFS_PROPERTY(quint64, preferredPartCountPerFile, setPreferredPartCountPerFile, 10)
    OSTROMFS_PROPERTY(quint64, maxPartSize, setMaxPartSize, 0)
    OSTROMFS_PROPERTY(QString, appName, setAppName, {})
    OSTROMFS_PROPERTY(QString, serviceName, setServiceName, {})
    OSTROMFS_PROPERTY(quint64, scanFileThreshold, setScanFileThreshold, 0)
    // The topic revision: a number, or absent while the service has given none.
    OSTROMFS_PROPERTY(QVariant, version, setVersion, {})
    OSTROMFS_PROPERTY(QStringList, regionalLocations, setRegionalLocations, {})

    // Setters that act on the client as well; each does nothing when the
    // value does not change.
    bool enableSegmentedTransfer() const;
    void setEnableSegmentedTransfer(bool enable);  // the transfer limit follows
    bool performReachabilityChecks() const;
    void setPerformReachabilityChecks(bool perform);  // monitoring starts or stops
    QString customEndpoint() const;
    void setCustomEndpoint(const QString& endpoint);  // the new host is watched
    quint64 concurrentFileTransfers() const;
    void setConcurrentFileTransfers(quint64 count);  // kept within 1 to 5
    quint64 segmentedTransferConcurrency() const;
    void setSegmentedTransferConcurrency(quint64 count);  // at least 1

    std::shared_ptr<OstromFS> ostromFS() const;
    void setOstromFS(std::weak_ptr<OstromFS> client);

    // Uploads are limited in size while virus scanning is on and payloads
    // without a scan are not allowed.
    bool _limitSizeToTwoGB() const;

    QString description() const;

    // "Production" and so on; "Error!" outside the table.
    static QString environmentDescription(qint32 environment);

private:
    OstromFSConfig() = default;

    mutable platform::Mutex mutex_;
    bool enableSegmentedTransfer_ TESSERA_GUARDED_BY(mutex_) = false;
    bool performReachabilityChecks_ TESSERA_GUARDED_BY(mutex_) = true;
    QString customEndpoint_ TESSERA_GUARDED_BY(mutex_);
    quint64 concurrentFileTransfers_ TESSERA_GUARDED_BY(mutex_) = 3;
    quint64 segmentedTransferConcurrency_ TESSERA_GUARDED_BY(mutex_) = 2;
    std::weak_ptr<OstromFS> ostromFS_ TESSERA_GUARDED_BY(mutex_);
};

using OstromFSConfigPtr = std::shared_ptr<OstromFSConfig>;
