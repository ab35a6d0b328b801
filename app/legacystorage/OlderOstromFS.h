#pragma once

// The older build of the storage client (version "1.5"), carried in the
// application under the storage client's class names in a namespace of its
// own; nothing else in the application calls it. It talks to the file
// storage service, a REST service whose files live in buckets under a topic:
// uploads of files and folders as single requests (resumed from what the
// service holds), downloads by part number (resumed from the whole parts
// that arrived), listing, deleting and cancelling.
//
// A caller takes sharedInstance() (or create()), builds a configuration, a
// credential and a delegate, calls initializeWithConfig once, then starts
// operations.
//
// Threads: checks run on the calling thread; the client has four serial
// queues (progress reports, logging, state management, upload set-up), a
// processing queue of width 10 and three request services: uploads,
// downloads, and everything else, each with its own request limit. Progress
// handlers run on the progress queue, in order; completion handlers of
// uploads and downloads on the global queue; those of the single-request
// operations on the request's callback queue. A refusal found before any
// work calls the completion handler on the calling thread.
//
// Members whose names begin with "_" are the client's own steps, shared
// between its parts; they are public for the client's classes and tests.

#include "app/legacystorage/OlderOFSService.h"
#include "app/legacystorage/OlderOstromFSConfig.h"
#include "app/legacystorage/OlderOstromFSCredential.h"
#include "app/legacystorage/OlderOstromFSDelegate.h"
#include "app/legacystorage/OlderOstromFSTypes.h"

#include "platform/Error.h"
#include "platform/Format.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class OperationQueue;
class Queue;
}

namespace legacystorage {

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
    // A fresh UUID without its hyphens.
    static QString generateBucketID();
    // "OstromFSOperationType_Upload" and so on; "Unknown" above 14.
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
    bool canConnectToOstromServers();
    bool transfersInProgress() const;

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

    // --- transfers ----------------------------------------------------------------------

    OstromFSOperationPtr uploadFile(const OstromFSBucketFilePtr& file, OstromFSProgressHandler progressHandler,
                                    OstromFSUploadCompletionHandler completionHandler);
    // Continues an upload in UploadPaused or UploadInterrupted by uploading
    // the file again from what the service holds; any other operation raises
    // transfer::RaisedException.
    OstromFSOperationPtr resumeUploadOfOperation(const OstromFSOperationPtr& operation,
                                                 OstromFSProgressHandler progressHandler,
                                                 OstromFSUploadCompletionHandler completionHandler);
    OstromFSOperationPtr downloadFile(const OstromFSBucketFilePtr& file, const QString& localPath,
                                      OstromFSProgressHandler progressHandler,
                                      OstromFSDownloadCompletionHandler completionHandler);
    // Continues a download in DownloadPaused or DownloadInterrupted; any other
    // operation raises transfer::RaisedException.
    OstromFSOperationPtr resumeDownloadOfOperation(const OstromFSOperationPtr& operation,
                                                   OstromFSProgressHandler progressHandler,
                                                   OstromFSDownloadCompletionHandler completionHandler);

    // --- items and buckets --------------------------------------------------------------

    void deleteFile(const OstromFSBucketFilePtr& item, ErrorHandler completionHandler);
    void getMetadataOfFileWithID(const QString& fileID, const QString& bucketID, ItemHandler completionHandler);
    void fetchContentsOfOstromBucketWithID(const QString& bucketID, ItemsHandler completionHandler);
    // Not offered by this build: both raise transfer::RaisedException and
    // never call their handler.
    void copyFile(const OstromFSBucketFilePtr& item, const QString& toBucketWithID, ErrorHandler completionHandler);
    void moveFile(const OstromFSBucketFilePtr& item, const QString& toBucketWithID, ErrorHandler completionHandler);

    // --- shared steps -------------------------------------------------------------------

    static QString _truncatePilkinAccessKey(const QString& bucketID);
    static QString _topicNameWithEnvironment(qint32 environment, const QString& appName, const QString& serviceName);
    QString _topicName() const;
    // "yyyy-MM-dd HH:mm:ss GMT", and back (a trailing "GMT", "UTC" or "Z", or none).
    static QString _tsStringFromDate(const QDateTime& date);
    static QDateTime _tsDateFromString(const QString& text);
    // Letters, digits, "-", "_", ".", "~", "'" and "/" stay; every other
    // character becomes %XX per UTF-8 byte.
    static QString _URLEncodeFileID(const QString& fileID);
    static QString _reachabilityFlagsAsString(quint32 flags);
    QString _cacheDirectory() const;
    QVariantMap _createMetaDataDictForFile(const OstromFSBucketFilePtr& file) const;
    // "<endpoint><verb>/<topic>/<identifier>".
    QString _urlOfVerb(const QString& verb, const QString& identifier) const;

    void _sendRequest(const OFSServiceRequestPtr& request, const QString& bucketID, qint32 operationType);
    platform::Error _parseErrorFromCompletedRequest(const OFSServiceRequest& request);
    bool _isNetworkFailureError(const platform::OptionalError& error) const;
    platform::OptionalError _ostromConnectivityCheck();
    std::optional<QVariantMap> _fetchAuthroizationHeadersForOpType(qint32 operationType, const QString& bucketID,
                                                                   platform::OptionalError& error);
    static void _assignPriorityForTransferRequest(platform::Operation& request, const OstromFSBucketFile& file);
    void _fetchAndUpdateConfig(const OstromFSConfigPtr& config);
    void _startReachabilityMonitoring();
    void _updateDownloadConcurrency();

    void _addOperationToActiveTransfers(const OstromFSOperationPtr& operation);
    void _removeOperationFromActiveTransfers(const OstromFSOperationPtr& operation);

    static QList<OstromFSBucketFilePtr> _flattenFileHeirarchy(const OstromFSBucketFilePtr& file);
    static void _updateParentsAfterDeletingChild(const OstromFSBucketFilePtr& item);
    static std::optional<QString> _stringByIterativelyResolvingSymlinkOrAliasPath(const QString& path);
    platform::OptionalError _hasReadAccessToFileAtURL(const QString& path, bool isFolder) const;
    platform::OptionalError _fileSizeIsInLimts(const OstromFSBucketFile& file) const;

    void _fetchLengthOfFileInOstromFS(const OstromFSBucketFilePtr& item,
                                      std::function<void(qint64 length, const platform::OptionalError&)> completionHandler);
    void _fetchOstromItemWithID(const QString& itemID, const QString& bucketID, qint32 type, ItemHandler completionHandler);
    void _cancelFileUpload(const QList<OstromFSBucketFilePtr>& files, ErrorHandler completionHandler);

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

    // Tests: the platform's reachability interface is always there; without
    // it, unreachable flags are checked again by a request to the endpoint.
    void setUseReachabilityAPIForTesting(bool use);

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

} // namespace legacystorage
