#pragma once

// The older storage client's configuration: environment and topic,
// concurrency, folders, segmented downloads, the cache folder, reachability,
// and the service settings that initialisation fetches (GetConfig). Built by
// the caller and handed to the client once.
//
// A class of its own: the storage client configures segmented transfers (not
// only downloads), keeps regional locations as text, has no
// segDownloadFileSizeThreshold or fileProcessingBufferSize, and its setters
// act on the client in other ways.
//
// Setters store their value and do nothing else, except
// setEnableSegmentedDownload (a change updates the client's download limit)
// and setSegDownloadConcurrency (0 is ignored, at most 10 is kept, and the
// client's download limit is updated). Fields are read and written under the
// object's lock.
//
// It is used from any thread: what its lock guards is marked so, and read
// and written only under it.

#include "app/legacystorage/OlderOstromFSTypes.h"
#include "platform/Mutex.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace legacystorage {

class OstromFSConfig {
public:
    enum Environment : qint32 { Dev = 0, QA = 1, Test = 2, Production = 3 };
    enum VirusScan : qint32 { VirusScanOff = 0, VirusScanSync = 1, VirusScanAsync = 2 };
    static constexpr quint64 LargestSegDownloadConcurrency = 10;

    static std::shared_ptr<OstromFSConfig> initWithEnvironment(qint32 environment, const QString& appName,
                                                               const QString& serviceName);

    OSTROMFS_PROPERTY(bool, supportFolderUploads, setSupportFolderUploads, true)
    OSTROMFS_PROPERTY(bool, pauseTransfersOnNetworkFailure, setPauseTransfersOnNetworkFailure, true)
    OSTROMFS_PROPERTY(bool, enableStateManagment, setEnableStateManagment, false)
    // The platform's reachability interface is always there.
    OSTROMFS_PROPERTY(bool, performReachabilityChecks, setPerformReachabilityChecks, true)
    OSTROMFS_PROPERTY(bool, enableDynamicPartSize, setEnableDynamicPartSize, false)
    OSTROMFS_PROPERTY(bool, includeTopicVersionInRequests, setIncludeTopicVersionInRequests, true)
    OSTROMFS_PROPERTY(bool, downloadPathIncludesFileName, setDownloadPathIncludesFileName, false)
    OSTROMFS_PROPERTY(bool, useOstromTrafficServer, setUseOstromTrafficServer, true)
    OSTROMFS_PROPERTY(bool, allowsPayloadWOScan, setAllowsPayloadWOScan, false)
    OSTROMFS_PROPERTY(qint32, defaultChecksum, setDefaultChecksum, 0)
    OSTROMFS_PROPERTY(qint32, environment, setEnvironment, 0)
    OSTROMFS_PROPERTY(qint32, virusScan, setVirusScan, VirusScanOff)
    OSTROMFS_PROPERTY(QString, customEndpoint, setCustomEndpoint, {})
    // A local folder; empty for the temporary folder.
    OSTROMFS_PROPERTY(QString, cacheFolder, setCacheFolder, {})
    OSTROMFS_PROPERTY(quint64, autoFolderTarThreshold, setAutoFolderTarThreshold, 100)
    OSTROMFS_PROPERTY(quint64, concurrentFileTransfers, setConcurrentFileTransfers, 3)
    OSTROMFS_PROPERTY(quint64, fileProcessingBufferSize, setFileProcessingBufferSize, 10485760)
    OSTROMFS_PROPERTY(quint64, segDownloadFileSizeThreshold, setSegDownloadFileSizeThreshold, 10485760)
    OSTROMFS_PROPERTY(quint64, preferredPartCountPerFile, setPreferredPartCountPerFile, 10)
    OSTROMFS_PROPERTY(quint64, maxPartSize, setMaxPartSize, 0)
    OSTROMFS_PROPERTY(QString, appName, setAppName, {})
    OSTROMFS_PROPERTY(QString, serviceName, setServiceName, {})
    OSTROMFS_PROPERTY(quint64, scanFileThreshold, setScanFileThreshold, 0)
    // The topic revision: a number, or absent while the service has given none.
    OSTROMFS_PROPERTY(QVariant, version, setVersion, {})
    OSTROMFS_PROPERTY(QVariantList, regionalLocations, setRegionalLocations, {})

    bool enableSegmentedDownload() const;
    void setEnableSegmentedDownload(bool enable);
    quint64 segDownloadConcurrency() const;
    void setSegDownloadConcurrency(quint64 count);

    std::shared_ptr<OstromFS> ostromFS() const;
    void setOstromFS(std::weak_ptr<OstromFS> client);

    // Uploads are limited in size while virus scanning is on and payloads
    // without a scan are not allowed.
    bool _limitSizeToTwoGB() const;

    QString description() const;
    // "Dev", "QA", "UAT", "Production"; "Error!" outside the table.
    static QString environmentDescription(qint32 environment);

private:
    OstromFSConfig() = default;

    mutable platform::Mutex mutex_;
    bool enableSegmentedDownload_ TESSERA_GUARDED_BY(mutex_) = false;
    quint64 segDownloadConcurrency_ TESSERA_GUARDED_BY(mutex_) = 2;
    std::weak_ptr<OstromFS> ostromFS_ TESSERA_GUARDED_BY(mutex_);
};

using OstromFSConfigPtr = std::shared_ptr<OstromFSConfig>;

} // namespace legacystorage
