#pragma once

// The storage client: talks to the in-house file storage service, a REST
// service whose files live in buckets under a topic. It uploads files and
// folders (whole, or large files in parts), resumes interrupted transfers,
// downloads, lists and manages stored items, and keeps its unfinished
// transfers across restarts through its delegate.
//
// A caller takes sharedInstance(), builds a configuration, a credential and
// a delegate (OstromFSConfig.h, OstromFSCredential.h, OstromFSDelegate.h),
// calls initializeWithConfig once, then starts operations.
//
// Threads: validation runs on the calling thread; the client has four serial
// queues (progress reports, logging, state management, upload set-up), a
// processing queue of width 10 on workers of its own, and two request
// services (uploads and downloads share one, everything else goes to the
// other). Progress handlers run on the progress queue, in order; completion
// handlers of uploads and downloads on the global queue; those of the
// single-request operations on the request's callback queue. A refusal found
// before any work calls the completion handler on the calling thread and
// returns no operation.
//
// Members whose names begin with "_" are the client's own steps, shared
// between its parts; they are public for the client's classes and tests.

#include "frameworks/networking/storage/OFSService.h"
#include "frameworks/networking/storage/OstromFSConfig.h"
#include "frameworks/networking/storage/OstromFSCredential.h"
#include "frameworks/networking/storage/OstromFSDelegate.h"
#include "frameworks/networking/storage/OstromFSTypes.h"

#include "platform/Error.h"
#include "platform/Format.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class OperationQueue;
class Queue;
}

class OstromFS : public OFSServiceDelegate, public std::enable_shared_from_this<OstromFS> {
public:
    using ErrorHandler = std::function<void(const platform::OptionalError& error)>;
    using ItemHandler = std::function<void(const OstromFSBucketFilePtr& item, const platform::OptionalError& error)>;
    using ItemsHandler =
        std::function<void(const QList<OstromFSBucketFilePtr>& items, const platform::OptionalError& error)>;

    static QString version();
    static std::shared_ptr<OstromFS> sharedInstance();
    // A client of its own, beside the shared one (tests).
    static std::shared_ptr<OstromFS> create();
    // A fresh UUID as 32 upper-case hexadecimal characters.
    static QString generateBucketID();
    // "OstromFSOperationType_Upload" and so on; "Unknown" above 16.
    static QString stringReprenstationOfOperationType(qint32 type);

    ~OstromFS() override;
    OstromFS(const OstromFS&) = delete;
    OstromFS& operator=(const OstromFS&) = delete;

    void initializeWithConfig(const OstromFSConfigPtr& config, const OstromFSCredentialPtr& credential,
                              const std::weak_ptr<OstromFSDelegate>& delegate);

    // The base URL of every request (ending in "/"), or empty when none is known.
    QString ostromFSEndpoint() const;
    // The endpoint of a configuration: its custom endpoint, else the built-in
    // one of its environment, which a deployment may name in the user
    // defaults under these keys.
    static QString _endpointForConfig(const OstromFSConfig& config);
    static inline const QString TrafficServerEndpointKey = QStringLiteral("OstromFSTrafficServerEndpoint");
    static inline const QString ServersEndpointKey = QStringLiteral("OstromFSServersEndpoint");
    static inline const QString ProductionEndpointKey = QStringLiteral("OstromFSProductionEndpoint");
    QStringList regionalLocations() const;
    bool canConnectToOstromServers();
    bool transfersInProgress() const;
    quint64 countOfTransfersInProgressForBucket(const QString& bucketID) const;
    void interruptAllTransfers();
    void startPeriodicStateManagementCallbacksWithInterval(double seconds);
    void stopPeriodicStateManagementCallbacks();

    OstromFSConfigPtr config() const;
    OstromFSCredentialPtr credential() const;
    std::shared_ptr<OstromFSDelegate> delegate() const;
    OFSServicePtr uploadService() const;
    OFSServicePtr downloadService() const;
    OFSServicePtr miscService() const;
    platform::OperationQueue& processingQ() const;
    std::shared_ptr<platform::Queue> progressCallBackQ() const;
    std::shared_ptr<platform::Queue> loggingQ() const;
    std::shared_ptr<platform::Queue> stateManagementQ() const;
    std::shared_ptr<platform::Queue> uploadHandlingQ() const;

    // --- uploads --------------------------------------------------------------------

    OstromFSOperationPtr uploadFile(const OstromFSBucketFilePtr& file, OstromFSProgressHandler progressHandler,
                                    OstromFSUploadCompletionHandler completionHandler);
    // Continues an upload in UploadPaused or UploadInterrupted; any other
    // operation raises transfer::RaisedException.
    OstromFSOperationPtr resumeUploadOfOperation(const OstromFSOperationPtr& operation,
                                                 OstromFSProgressHandler progressHandler,
                                                 OstromFSUploadCompletionHandler completionHandler);
    OstromFSOperationPtr uploadInSegmentsFile(const OstromFSBucketFilePtr& file, OstromFSProgressHandler progressHandler,
                                              OstromFSUploadCompletionHandler completionHandler);

    // --- downloads ------------------------------------------------------------------

    OstromFSOperationPtr downloadFile(const OstromFSBucketFilePtr& file, const QString& localPath,
                                      OstromFSProgressHandler progressHandler,
                                      OstromFSDownloadCompletionHandler completionHandler);
    // Continues a download in DownloadPaused or DownloadInterrupted; any other
    // operation raises transfer::RaisedException.
    OstromFSOperationPtr resumeDownloadOfOperation(const OstromFSOperationPtr& operation,
                                                   OstromFSProgressHandler progressHandler,
                                                   OstromFSDownloadCompletionHandler completionHandler);

    // --- items and buckets ----------------------------------------------------------

    void deleteFile(const OstromFSBucketFilePtr& item, ErrorHandler completionHandler);
    void renameFile(const OstromFSBucketFilePtr& item, const QString& newName, ErrorHandler completionHandler);
    void copyFile(const OstromFSBucketFilePtr& item, const QString& toBucketWithID, ErrorHandler completionHandler);
    void fetchCheckSumOfFile(const OstromFSBucketFilePtr& item,
                             std::function<void(const QString& checksum, const platform::OptionalError&)> completionHandler);
    void recalculateCheckSumOfFile(const OstromFSBucketFilePtr& item, ErrorHandler completionHandler);
    void checkExistenceOfFileWithID(const QString& fileID, const QString& bucketID,
                                    std::function<void(bool exists, const platform::OptionalError&)> completionHandler);
    void getMetadataOfFileWithID(const QString& fileID, const QString& bucketID, ItemHandler completionHandler);
    void findFileWithID(const QString& fileID, const QString& bucketID, ItemHandler completionHandler);
    void deleteBucketWithID(const QString& bucketID, ErrorHandler completionHandler);
    void fetchCountOfFilesInOstromBucketWithID(const QString& bucketID,
                                               std::function<void(qint64 count, const platform::OptionalError&)> completionHandler);
    void fetchContentsOfOstromBucketWithID(const QString& bucketID, ItemsHandler completionHandler);
    void replicateFile(const OstromFSBucketFilePtr& item, const QString& location, ErrorHandler completionHandler);
    void virusScanStatusOfFile(const OstromFSBucketFilePtr& item,
                               std::function<void(qint32 status, const platform::OptionalError&)> completionHandler);
    // Not offered: raises transfer::RaisedException.
    void moveFile(const OstromFSBucketFilePtr& item, const QString& toBucketWithID, ErrorHandler completionHandler);

    // --- shared steps ---------------------------------------------------------------

    static QString _truncatePilkinAccessKey(const QString& bucketID);
    static QString _topicNameWithEnvironment(qint32 environment, const QString& appName, const QString& serviceName);
    QString _topicName() const;
    // "yyyy-MM-dd HH:mm:ss z" in GMT.
    static QString _tsStringFromDate(const QDateTime& date);
    static QDateTime _tsDateFromString(const QString& text);
    static QString _URLEncodeFileID(const QString& fileID);
    static QString _reachabilityFlagsAsString(quint32 flags);
    QString _cacheDirectory() const;
    QVariantMap _createMetaDataDictForFile(const OstromFSBucketFilePtr& file) const;
    // The URL of a verb for an identifier: "<endpoint><verb>/<topic>/<identifier>".
    QString _urlOfVerb(const QString& verb, const QString& identifier) const;

    void _sendRequest(const OFSServiceRequestPtr& request, const QString& bucketID, qint32 operationType);
    platform::Error _parseErrorFromCompletedRequest(const OFSServiceRequest& request);
    bool _isNetworkFailureError(const platform::OptionalError& error) const;
    platform::OptionalError _ostromConnectivityCheck();
    std::optional<QVariantMap> _fetchAuthroizationHeadersForOpType(qint32 operationType, const QString& bucketID,
                                                                   platform::OptionalError& error);
    static void _assignPriorityForTransferRequest(platform::Operation& request, const OstromFSBucketFile& file);

    void _addOperationToActiveTransfers(const OstromFSOperationPtr& operation);
    void _removeOperationFromActiveTransfers(const OstromFSOperationPtr& operation);
    QList<OstromFSOperationPtr> _activeTransfersForBucketWithID(const QString& bucketID) const;
    void _updateTransferConcurrency();
    void _startReachabilityMonitoring();
    void _stopReachabilityMonitoring();

    static QList<OstromFSBucketFilePtr> _flattenFileHeirarchy(const OstromFSBucketFilePtr& file);
    static void _updateParentsAfterDeletingChild(const OstromFSBucketFilePtr& item);
    static void _updateFileSizeOfParent(const OstromFSBucketFilePtr& folder);
    static quint64 _countOfFilesInOstromFile(const OstromFSBucketFilePtr& item);

    void _fetchLengthOfFileInOstromFS(const OstromFSBucketFilePtr& item,
                                      std::function<void(qint64 length, const platform::OptionalError&)> completionHandler);
    void _fetchOstromItemWithID(const QString& itemID, const QString& bucketID, qint32 type, ItemHandler completionHandler);

    platform::OptionalError _uploadValidationOfFile(const OstromFSBucketFilePtr& file, bool supportFolderUploads);
    platform::OptionalError _hasReadAccessToFileAtURL(const QString& path, bool isFolder) const;
    platform::OptionalError _fileSizeIsInLimts(const OstromFSBucketFile& file) const;
    static std::optional<QString> _stringByIterativelyResolvingSymlinkOrAliasPath(const QString& path);
    static std::optional<QString> _stringByConditionallyResolvingSymlink(const QString& path);
    void _cancelFileUpload(const QList<OstromFSBucketFilePtr>& files, ErrorHandler completionHandler);
    bool _canUploadInSegmentsFile(const OstromFSBucketFile& file);
    quint64 _calculatePartSizeForFile(const OstromFSBucketFilePtr& file) const;
    void _initializeSegmentedUploadForFile(const OstromFSBucketFilePtr& file,
                                           std::function<void(const QString& uploadID, const platform::OptionalError&)> handler);
    void _fetchSegmtedUploadStatusForFile(
        const OstromFSBucketFilePtr& file,
        std::function<void(const std::optional<QList<qint64>>& parts, qint64 totalStoredLength, const platform::OptionalError&)>
            handler);
    // Both hand back their request, which a caller that stops waiting cancels.
    OFSServiceRequestPtr _finalizeSegmentedUploadForFile(
        const OstromFSBucketFilePtr& file, std::function<void(const QString& checksum, const platform::OptionalError&)> handler);
    OFSServiceRequestPtr _getMetadataOfFileWithID(const QString& fileID, const QString& bucketID, ItemHandler completionHandler);

    // Log lines to the delegate, in order, at levels error, info, debug and
    // transaction; formatted on the calling thread.
    template <typename... Args>
    void _logErrorMessage(std::string_view format, const Args&... args) {
        log(OstromFSDelegate::Error, format, args...);
    }
    template <typename... Args>
    void _logInfoMessage(std::string_view format, const Args&... args) {
        log(OstromFSDelegate::Info, format, args...);
    }
    template <typename... Args>
    void _logDebugMessage(std::string_view format, const Args&... args) {
        log(OstromFSDelegate::Debug, format, args...);
    }
    template <typename... Args>
    void _logTransactionMessage(std::string_view format, const Args&... args) {
        log(OstromFSDelegate::Transaction, format, args...);
    }

    // OFSServiceDelegate.
    void ofsHTTPServiceWillSendRequest(OFSService& service, OFSServiceRequest& request) override;
    void ofsHTTPServiceDidSendRequest(OFSService& service, OFSServiceRequest& request) override;
    void ofsHTTPServiceDidFinishRequest(OFSService& service, OFSServiceRequest& request) override;

    // Tests: the queue whose clock times the 30-second waits of the upload
    // steps (the global queue unless set).
    void setTimerQueueForTesting(std::shared_ptr<platform::Queue> queue);
    std::shared_ptr<platform::Queue> timerQueue() const;

    struct Impl;

private:
    OstromFS();
    template <typename... Args>
    void log(int level, std::string_view format, const Args&... args) {
        if (delegate())
            deliverLog(level, platform::format(format, args...));
    }
    void deliverLog(int level, const QString& text);
    void changeTracking(const OstromFSOperationPtr& operation, bool track);

    std::unique_ptr<Impl> d;
};
