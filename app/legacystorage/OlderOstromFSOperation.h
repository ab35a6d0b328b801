#pragma once

// One transfer of the older storage client (an upload or a download) as its
// caller sees it: type, state, byte counts, the item it moves, the caller's
// handlers and the steps and requests that make it up. There is no transfer
// start time and no dictionary of part checksums, nor an interrupt, and its
// handlers name this build's item: a class of its own.
//
// The client's list of active transfers holds an operation while it is
// tracked; its steps hold it weakly. Fields are read and written under the
// operation's lock; the byte counts are atomic.
//
// It is used from any thread: what its lock guards is marked so, and read
// and written only under it.

#include "app/legacystorage/OlderOstromFSTypes.h"
#include "platform/Mutex.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <vector>

namespace platform {
class Operation;
}

namespace legacystorage {

class OstromFSOperation : public std::enable_shared_from_this<OstromFSOperation> {
public:
    using Step = std::shared_ptr<platform::Operation>;

    // An idle upload without bytes or steps.
    static OstromFSOperationPtr init();

    OSTROMFS_PROPERTY(qint32, type, setType, OstromFSOperationType_Upload)
    OSTROMFS_PROPERTY(qint32, state, setState, FileTransferState_Idle)
    OSTROMFS_PROPERTY(OstromFSBucketFilePtr, actionOnFile, setActionOnFile, {})
    OSTROMFS_PROPERTY(QString, cacheFolder, setCacheFolder, {})
    OSTROMFS_PROPERTY(OstromFSProgressHandler, uploadProgressHandler, setUploadProgressHandler, {})
    OSTROMFS_PROPERTY(OstromFSUploadCompletionHandler, uploadCompletionHandler, setUploadCompletionHandler, {})
    OSTROMFS_PROPERTY(OstromFSProgressHandler, downloadProgressHandler, setDownloadProgressHandler, {})
    OSTROMFS_PROPERTY(OstromFSDownloadCompletionHandler, downloadCompletionHandler, setDownloadCompletionHandler, {})

    std::shared_ptr<OstromFS> ostrom() const;
    void setOstrom(const std::shared_ptr<OstromFS>& client);

    quint64 bytesTransferred() const { return bytesTransferred_; }
    void setBytesTransferred(quint64 bytes) { bytesTransferred_ = bytes; }
    quint64 addBytesTransferred(quint64 bytes) { return bytesTransferred_ += bytes; }
    quint64 totayBytesToTransfer() const { return totayBytesToTransfer_; }
    void setTotayBytesToTransfer(quint64 bytes) { totayBytesToTransfer_ = bytes; }
    quint64 addTotayBytesToTransfer(quint64 bytes) { return totayBytesToTransfer_ += bytes; }
    bool completionHandlerInvoked() const { return completionHandlerInvoked_; }
    // Marks the completion handler as run; true for the one caller that set it.
    bool claimCompletion() { return !completionHandlerInvoked_.exchange(true); }

    // Every step and request of the transfer, in the order added.
    std::vector<Step> operations() const;
    void setOperations(std::vector<Step> operations);
    void addStep(const Step& step);

    // Stops the transfer so that it can be resumed (paused states); it stays tracked.
    void pause();
    // Stops the transfer for good: a single file's stored part is abandoned on
    // the service and cached copies are deleted; it is no longer tracked.
    void cancel();

    // What the client's steps of this transfer share; kept while the operation lives.
    void setTransferContext(std::shared_ptr<void> context);

    QVariantMap archiveValue() const;
    // Restored for a restart: handlers and client are not restored; work that
    // was under way counts as paused.
    static OstromFSOperationPtr fromArchiveValue(const QVariantMap& value);

private:
    OstromFSOperation() = default;
    void cancelSteps();

    mutable platform::Mutex mutex_;
    std::weak_ptr<OstromFS> ostrom_ TESSERA_GUARDED_BY(mutex_);
    std::vector<Step> operations_ TESSERA_GUARDED_BY(mutex_);
    std::shared_ptr<void> transferContext_ TESSERA_GUARDED_BY(mutex_);
    std::atomic<quint64> bytesTransferred_{0};
    std::atomic<quint64> totayBytesToTransfer_{0};
    std::atomic<bool> completionHandlerInvoked_{false};
};

} // namespace legacystorage
