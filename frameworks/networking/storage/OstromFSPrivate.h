#pragma once

// The state of the storage client, shared by the files of its parts.

#include "frameworks/networking/storage/OstromFS.h"
#include "frameworks/networking/storage/OstromFSBucketFile.h"
#include "frameworks/networking/storage/OstromFSOperation.h"

#include "frameworks/networking/storage/OstromFSClientCore.h"

#include "platform/Mutex.h"
#include "platform/Operation.h"
#include "platform/Queue.h"

#include <QMap>

#include <mutex>

namespace platform {
class Reachability;
class Timer;
}

struct OstromFS::Impl {
    // Bucket ID to the tracked operations by file key.
    using Transfers = QMap<QString, QMap<QString, OstromFSOperationPtr>>;

    platform::QueuePtr progressCallBackQ;
    platform::QueuePtr loggingQ;
    platform::QueuePtr stateManagementQ;
    platform::QueuePtr uploadHandlingQ;
    OFSServicePtr uploadService;
    OFSServicePtr miscService;
    std::unique_ptr<platform::OperationQueue> processingQ;

    mutable platform::Mutex mutex;
    OstromFSConfigPtr config TESSERA_GUARDED_BY(mutex);
    OstromFSCredentialPtr credential TESSERA_GUARDED_BY(mutex);
    std::weak_ptr<OstromFSDelegate> delegate TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<platform::Reachability> reachability TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<platform::Timer> stateManagementTimer TESSERA_GUARDED_BY(mutex);
    platform::QueuePtr timerQueue TESSERA_GUARDED_BY(mutex);

    // Changed on stateManagementQ only; read anywhere under the lock.
    mutable platform::Mutex transfersMutex;
    Transfers activeTransfers TESSERA_GUARDED_BY(transfersMutex);

    // The client's own lock: GetConfig is prepared and sent under it.
    platform::RecursiveMutex clientLock;
};

namespace ostromfs::detail {

// The key of an operation's file in the active transfers: its file ID, or its
// path in the bucket when it has none.
QString fileKey(const OstromFSBucketFile& file);

// The request for a verb with the headers given; "Content-Length" "0" is
// added when there is no body.
OFSServiceRequestPtr verbRequest(const OstromFS& client, const QString& verb, const QString& identifier, qint32 method,
                                 const QVariantMap& headers, const QByteArray& body = {});


// Queues the request; `finished` runs in its completion block with the
// client, which the block holds, and the request, which it holds weakly.
void sendRequest(OstromFS& client, const OFSServiceRequestPtr& request, const QString& bucketID, qint32 operationType,
                 std::function<void(OstromFS& client, OFSServiceRequest& request)> finished, bool veryHighPriority = false);

// Runs `work` once the client's timer queue says `seconds` have passed,
// unless `done` is cancelled first.
void afterSeconds(const OstromFS& client, double seconds, platform::Cancellable done, std::function<void()> work);

// The seconds since the platform's reference date, now.
double now();

// This build's types, as the upload and download cores name them.
using CoreTypes = ostromfs::core::CoreTypes<OstromFS, OstromFSBucketFile, OstromFSOperation, OFSServiceRequest, OstromFSConfig,
                                           OstromFSDelegate, OstromFSProgressHandler>;

} // namespace ostromfs::detail

namespace ostromfs::detail {

// A name for a folder of the client's cache made from an outside identifier:
// the identifier itself when it is a plain name, else an encoded form that
// cannot leave the cache.
QString cacheComponent(const QString& identifier);

// Whether a transfer in this state has stopped (for good or until resumed):
// late reports of its requests must not make it look busy again.
bool hasStopped(qint32 state);

// Whether the folder is a file package (an application or another bundle).
bool isFilePackage(const QString& path);

// Delivers a progress report of an upload (the item, and the caller's file,
// take UploadInterrupted with the interrupted flag).
void reportUploadProgress(OstromFS& client, const OstromFSOperationPtr& operation, bool interrupted,
                          const OstromFSBucketFilePtr& callersFile = nullptr);
// Ends an upload once: the state (Completed, or Error with an error), the
// handler on the global queue, then the operation is no longer tracked.
void completeUpload(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& file,
                    const platform::OptionalError& error);

} // namespace ostromfs::detail
