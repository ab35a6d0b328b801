#pragma once

// The state of the older storage client, shared by the files of its parts,
// and the helpers of those parts.

#include "app/legacystorage/OlderOstromFS.h"
#include "app/legacystorage/OlderOstromFSBucketFile.h"
#include "app/legacystorage/OlderOstromFSOperation.h"

#include "frameworks/networking/storage/OstromFSClientCore.h"

#include "platform/Mutex.h"
#include "platform/Operation.h"
#include "platform/Queue.h"

#include <QMap>


namespace platform {
class Reachability;
}

namespace legacystorage {

struct OstromFS::Impl {
    // Bucket ID to the tracked operations by file key.
    using Transfers = QMap<QString, QMap<QString, OstromFSOperationPtr>>;

    platform::QueuePtr progressCallBackQ;
    platform::QueuePtr loggingQ;
    platform::QueuePtr stateManagementQ;
    platform::QueuePtr uploadHandlingQ;
    OFSServicePtr uploadService;
    OFSServicePtr downloadService;
    OFSServicePtr miscService;
    std::unique_ptr<platform::OperationQueue> processingQ;

    mutable platform::Mutex mutex;
    OstromFSConfigPtr config TESSERA_GUARDED_BY(mutex);
    OstromFSCredentialPtr credential TESSERA_GUARDED_BY(mutex);
    std::weak_ptr<OstromFSDelegate> delegate TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<platform::Reachability> reachability TESSERA_GUARDED_BY(mutex);
    bool useReachabilityAPI TESSERA_GUARDED_BY(mutex) = true;

    // Changed on stateManagementQ only; read anywhere under the lock.
    mutable platform::Mutex transfersMutex;
    Transfers activeTransfers TESSERA_GUARDED_BY(transfersMutex);

    // The client's own lock: GetConfig is prepared and queued under it.
    platform::RecursiveMutex clientLock;
};

namespace detail {

// The request for a verb with the headers given; "Content-Length" "0" is
// added when there is no body.
OFSServiceRequestPtr verbRequest(const OstromFS& client, const QString& verb, const QString& identifier, qint32 method,
                                 const QVariantMap& headers);

// Queues the request; `finished` runs in its completion block with the
// client, which the block holds, and the request, which it holds weakly.
void sendRequest(OstromFS& client, const OFSServiceRequestPtr& request, const QString& bucketID, qint32 operationType,
                 std::function<void(OstromFS& client, OFSServiceRequest& request)> finished);

// A name for a folder or file of the client's cache made from an outside
// identifier: the identifier itself when it is a plain name, else an encoded
// form that cannot leave the cache.
QString cacheComponent(const QString& identifier);

// Whether a transfer in this state has stopped (for good or until resumed):
// late reports of its requests must not make it look busy again.
bool hasStopped(qint32 state);

// The value of a response header of a finished request; empty without one.
QString responseHeader(const OFSServiceRequest& request, const QString& name);

// The older build's types, as the storage client's upload and download cores
// name them.
using CoreTypes = ostromfs::core::CoreTypes<OstromFS, OstromFSBucketFile, OstromFSOperation, OFSServiceRequest, OstromFSConfig,
                                           OstromFSDelegate, OstromFSProgressHandler>;

} // namespace detail

} // namespace legacystorage
