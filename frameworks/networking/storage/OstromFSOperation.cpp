/*
 * Stops, cancels, archives and restores one upload or download and keeps its steps and handlers.
 * Pausing and interrupting go through stop(), which has _cancelAndClearCache(false) cancel the
 * steps; cancel() passes true, which also deletes cached copies and has the client remove what an
 * upload stored. The lock is held only while fields are read or written, never while a step, a
 * handler or the client is called. The client is held weakly, so its users must expect null.
 */
#include "frameworks/networking/storage/OstromFSOperation.h"

#include "frameworks/networking/storage/OstromFSPrivate.h"
#include "frameworks/networking/storage/OstromFSRecordsCore.h"

#include "platform/Mutex.h"
#include "platform/Value.h"

#include <QFile>

// Handing out only shared pointers is what lets cancel() call shared_from_this() and
// _cancelAndClearCache() take a weak reference.
OstromFSOperationPtr OstromFSOperation::init() {
    return OstromFSOperationPtr(new OstromFSOperation());
}

OstromFSOperation::~OstromFSOperation() {
    // Declared outside the locked block so that the steps are released after the lock is gone;
    // releasing one may run the destructors of whatever it captured.
    std::vector<Step> steps;
    std::shared_ptr<OstromFS> client;
    qint32 type;
    {
        platform::MutexLock lock(mutex_);
        steps.swap(operations_);
        client = ostrom_.lock();
        type = type_;
    }
    if (client)
        client->_logDebugMessage("OstromFSOperation, opType: %@ Deallocd", OstromFS::stringReprenstationOfOperationType(type));
}

std::shared_ptr<OstromFS> OstromFSOperation::ostrom() const {
    platform::MutexLock lock(mutex_);
    return ostrom_.lock();
}

void OstromFSOperation::setOstrom(const std::shared_ptr<OstromFS>& client) {
    platform::MutexLock lock(mutex_);
    ostrom_ = client;
}

std::vector<OstromFSOperation::Step> OstromFSOperation::operations() const {
    platform::MutexLock lock(mutex_);
    return operations_;
}

void OstromFSOperation::setOperations(std::vector<Step> operations) {
    platform::MutexLock lock(mutex_);
    // The previous steps move into the parameter, which outlives the lock, so they are released
    // without it.
    operations_.swap(operations);
}

void OstromFSOperation::addStep(const Step& step) {
    platform::MutexLock lock(mutex_);
    operations_.push_back(step);
}

void OstromFSOperation::insertStepAtFront(const Step& step) {
    platform::MutexLock lock(mutex_);
    operations_.insert(operations_.begin(), step);
}

void OstromFSOperation::setUploadProgressHandler(OstromFSProgressHandler progress,
                                                 OstromFSUploadCompletionHandler completion) {
    platform::MutexLock lock(mutex_);
    uploadProgressHandler_ = std::move(progress);
    if (completion)
        uploadCompletionHandler_ = std::move(completion);
}

void OstromFSOperation::setDownloadProgressHandler(OstromFSProgressHandler progress,
                                                   OstromFSDownloadCompletionHandler completion) {
    platform::MutexLock lock(mutex_);
    downloadProgressHandler_ = std::move(progress);
    if (completion)
        downloadCompletionHandler_ = std::move(completion);
}

void OstromFSOperation::stop(qint32 stateForDownload, qint32 stateForOthers) {
    if (state() == FileTransferState_Completed)
        return;
    const qint32 stopped = type() == OstromFSOperationType_Download ? stateForDownload : stateForOthers;
    // The state goes first, so that a step ending because of the cancel below already finds the
    // transfer stopped.
    setState(stopped);
    _cancelAndClearCache(false);
    if (const auto file = actionOnFile()) {
        file->setState(stopped);
        for (const auto& subfile : file->subfiles()) {
            // Pausing an upload with one Completed, one Uploading and one Idle subfile changes
            // just the second, to UploadPaused; the finished one keeps its mark.
            const qint32 state = subfile->state();
            if (state == FileTransferState_Uploading || state == FileTransferState_Downloading)
                subfile->setState(stopped);
        }
    }
}

void OstromFSOperation::pause() {
    stop(FileTransferState_DownloadPaused, FileTransferState_UploadPaused);
}

void OstromFSOperation::_interrupt() {
    // stop() makes the same test but returns nothing, so without this one a completed transfer
    // would still report an interruption.
    if (state() == FileTransferState_Completed)
        return;
    stop(FileTransferState_DownloadInterrupted, FileTransferState_UploadInterrupted);
    const auto handler = uploadProgressHandler() ? uploadProgressHandler() : downloadProgressHandler();
    if (handler)
        handler(bytesTransferred(), totayBytesToTransfer(), true);
}

void OstromFSOperation::cancel() {
    if (state() == FileTransferState_Completed)
        return;
    setState(FileTransferState_Cancelled);
    if (const auto file = actionOnFile())
        file->setState(FileTransferState_Cancelled);
    _cancelAndClearCache(true);
    if (const auto client = ostrom())
        client->_removeOperationFromActiveTransfers(shared_from_this());
}

void OstromFSOperation::_cancelAndClearCache(bool clear) {
    const auto file = actionOnFile();
    const auto client = ostrom();
    std::vector<Step> steps = operations();
    // A pause has nothing to do without steps, but a cancel goes on: an earlier pause emptied the
    // list, and the cached copies must still be deleted.
    if (!clear && steps.empty())
        return;
    const bool upload = type() == OstromFSOperationType_Upload;
    if (upload && clear && file && file->isFolder()) {
        // What was already stored of the folder goes once every step ended.
        const std::weak_ptr<OstromFSOperation> weak = weak_from_this();
        auto final = platform::BlockOperation::create([weak, file, client] {
            if (!client)
                return;
            platform::Queue::main()->after(std::chrono::milliseconds(250), [weak, file, client] {
                client->deleteFile(file, [client](const platform::OptionalError& error) {
                    if (error)
                        client->_logErrorMessage("Error deleting folder in ostrom after upload was cancelled: %@",
                                                 error->localizedDescription());
                });
                if (const auto operation = weak.lock())
                    operation->setOperations({});
            });
        });
        // The dependencies are in place before the block is queued, so it cannot start while a
        // step is unfinished. The steps stay in the operation's list until the delayed work clears
        // it.
        for (const auto& step : steps) {
            final->addDependency(step);
            step->cancel();
        }
        if (client)
            client->uploadService()->addOperation(final);
    } else {
        for (const auto& step : steps)
            step->cancel();
        setOperations({});
        // Pausing ends here and leaves the cached files and subfiles for a resume.
        if (!clear)
            return;
    }
    if (!file)
        return;
    file->setState(FileTransferState_Cancelled);
    auto removeCache = [&](const QString& path) {
        // A missing file is no error, and a failed removal is only logged, so the other files are
        // still handled.
        if (path.isEmpty() || !QFile::exists(path))
            return;
        QFile cached(path);
        if (!cached.remove() && client)
            client->_logErrorMessage("Error deleting cache file: %@", cached.errorString());
    };
    if (file->isFolder()) {
        for (const auto& subfile : file->subfiles())
            removeCache(subfile->cachedFilePath());
        // Emptied after the loop, which takes the cache paths from the subfiles.
        file->setSubfiles({});
    } else {
        removeCache(file->cachedFilePath());
    }
    // A folder's upload is left to the block queued above, so only a single file is abandoned
    // here.
    if (upload && !file->isFolder() && client)
        client->_cancelFileUpload({file}, [client](const platform::OptionalError& error) {
            if (error)
                client->_logErrorMessage("Error deleting folder in ostrom after upload was cancelled: %@",
                                         error->localizedDescription());
        });
}

void OstromFSOperation::setTransferContext(std::shared_ptr<void> context) {
    platform::MutexLock lock(mutex_);
    transferContext_ = std::move(context);
}

QString OstromFSOperation::description() const {
    const qint32 kind = type();
    const QString typeText = kind == OstromFSOperationType_Upload     ? QStringLiteral("Upload")
                             : kind == OstromFSOperationType_Download ? QStringLiteral("Download")
                                                                      : QStringLiteral("Error!");
    const auto file = actionOnFile();
    return platform::format("--- OstromFSOperationType (%p) ---\nType: %@\nFile: %@\n--- OstromFSOperationType ---\n",
                            static_cast<const void*>(this), typeText, file ? file->fileName() : QString());
}

QVariantMap OstromFSOperation::archiveValue() const {
    return ostromfs::core::operationArchiveValue(*this);
}

OstromFSOperationPtr OstromFSOperation::fromArchiveValue(const QVariantMap& value) {
    auto operation = init();
    // The archived state decides only for Processing, which restarts as Idle without a cache
    // folder, and for a type that is neither upload nor download. An upload archived as Uploading
    // or Idle comes back as UploadPaused.
    const qint32 state = ostromfs::core::restoreOperation<OstromFSBucketFile>(operation, value, false);
    if (state == FileTransferState_Processing) {
        operation->setState(FileTransferState_Idle);
        operation->setCacheFolder({});
    } else if (operation->type() == OstromFSOperationType_Upload) {
        operation->setState(FileTransferState_UploadPaused);
    } else if (operation->type() == OstromFSOperationType_Download) {
        operation->setState(FileTransferState_DownloadPaused);
    } else {
        operation->setState(state);
    }
    return operation;
}
