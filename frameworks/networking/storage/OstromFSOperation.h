#pragma once

// One transfer (an upload or a download) as its caller sees it: type, state,
// byte counts, the item it moves, the caller's handlers, the steps and
// requests that make it up, and pause, interrupt and cancel.
//
// The client's list of active transfers holds an operation while it is
// tracked; its steps hold it weakly. Fields are read and written under the
// operation's lock; the byte counts are atomic.

#include "frameworks/networking/storage/OstromFSProperty.h"
#include "frameworks/networking/storage/OstromFSTypes.h"
#include "platform/Mutex.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
class Operation;
}

class OstromFSOperation : public std::enable_shared_from_this<OstromFSOperation> {
public:
    using Step = std::shared_ptr<platform::Operation>;

    // An idle upload without bytes, steps or checksums.
    static OstromFSOperationPtr init();
    ~OstromFSOperation();

    OSTROMFS_PROPERTY(qint32, type, setType, OstromFSOperationType_Upload)
    OSTROMFS_PROPERTY(qint32, state, setState, FileTransferState_Idle)
    // Sets the state unless `keeps` says the current one stays, in one step, so
    // that a stop from another thread (a cancel) is never undone by a late
    // report. False when the current state stayed.
    bool setStateUnless(qint32 value, bool (*keeps)(qint32 current)) {
        platform::MutexLock lock(mutex_);
        if (keeps(state_))
            return false;
        state_ = value;
        return true;
    }
    OSTROMFS_PROPERTY(OstromFSBucketFilePtr, actionOnFile, setActionOnFile, {})
    OSTROMFS_PROPERTY(QString, cacheFolder, setCacheFolder, {})
    OSTROMFS_PROPERTY(double, transferStartTime, setTransferStartTime, 0)
    // Part number (as text) to that part's checksum, of a segmented upload.
    OSTROMFS_PROPERTY(QVariantMap, allChecksums, setAllChecksums, {})
    // Adds one part's checksum in one step: parts that end at once, on
    // different threads, all keep theirs.
    void addChecksum(const QString& part, const QVariant& checksum) {
        platform::MutexLock lock(mutex_);
        allChecksums_.insert(part, checksum);
    }
    OSTROMFS_PROPERTY(OstromFSProgressHandler, uploadProgressHandler, setUploadProgressHandlerOnly, {})
    OSTROMFS_PROPERTY(OstromFSUploadCompletionHandler, uploadCompletionHandler, setUploadCompletionHandler, {})
    OSTROMFS_PROPERTY(OstromFSProgressHandler, downloadProgressHandler, setDownloadProgressHandlerOnly, {})
    OSTROMFS_PROPERTY(OstromFSDownloadCompletionHandler, downloadCompletionHandler, setDownloadCompletionHandler, {})

    std::shared_ptr<OstromFS> ostrom() const;
    void setOstrom(const std::shared_ptr<OstromFS>& client);

    quint64 bytesTransferred() const { return bytesTransferred_; }
    void setBytesTransferred(quint64 bytes) { bytesTransferred_ = bytes; }
    // Adds and returns the new count.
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
    void insertStepAtFront(const Step& step);

    // The progress handler is always replaced; the completion handler only
    // when one is given.
    void setUploadProgressHandler(OstromFSProgressHandler progress, OstromFSUploadCompletionHandler completion);
    void setDownloadProgressHandler(OstromFSProgressHandler progress, OstromFSDownloadCompletionHandler completion);

    // Stops the transfer so that it can be resumed; it stays tracked.
    void pause();
    // Stops the transfer for good: the stored part of an upload is abandoned
    // on the service and cached copies are deleted; it is no longer tracked.
    void cancel();
    // As pause, with the interrupted states, then one progress report with the
    // interrupted flag.
    void _interrupt();
    void _cancelAndClearCache(bool clear);

    // What the client's steps of this transfer share; kept while the
    // operation lives.
    void setTransferContext(std::shared_ptr<void> context);

    QString description() const;

    QVariantMap archiveValue() const;
    // Restored for a restart: handlers and client are not restored; work that
    // was under way counts as paused.
    static OstromFSOperationPtr fromArchiveValue(const QVariantMap& value);

private:
    OstromFSOperation() = default;
    void stop(qint32 stateForDownload, qint32 stateForOthers);

    mutable platform::Mutex mutex_;
    std::weak_ptr<OstromFS> ostrom_ TESSERA_GUARDED_BY(mutex_);
    std::vector<Step> operations_ TESSERA_GUARDED_BY(mutex_);
    std::shared_ptr<void> transferContext_ TESSERA_GUARDED_BY(mutex_);
    std::atomic<quint64> bytesTransferred_{0};
    std::atomic<quint64> totayBytesToTransfer_{0};
    std::atomic<bool> completionHandlerInvoked_{false};
};
