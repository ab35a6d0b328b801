/*
 * Tracks one transfer through its steps, its state and a weak link to the client, and lets it be
 * paused, cancelled, archived and restored. Pausing and cancelling both set the state first, then
 * cancel the steps, then carry the state over to the file. A completed operation is left alone by
 * both.
 */
#include "app/legacystorage/OlderOstromFSOperation.h"

#include "app/legacystorage/OlderOstromFS.h"
#include "app/legacystorage/OlderOstromFSBucketFile.h"

#include "frameworks/networking/storage/OstromFSRecordsCore.h"

#include "platform/Operation.h"
#include "platform/Value.h"

#include <QFile>

namespace legacystorage {

OstromFSOperationPtr OstromFSOperation::init() {
    return OstromFSOperationPtr(new OstromFSOperation());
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
    // Hands out a copy, so a caller can walk the steps without holding the lock.
    return operations_;
}

void OstromFSOperation::setOperations(std::vector<Step> operations) {
    platform::MutexLock lock(mutex_);
    // After the swap the old steps sit in the parameter, which is destroyed after the lock is
    // released, so no step is torn down under it.
    operations_.swap(operations);
}

void OstromFSOperation::addStep(const Step& step) {
    platform::MutexLock lock(mutex_);
    operations_.push_back(step);
}

void OstromFSOperation::cancelSteps() {
    // Works on the copy, so a step that reaches back into this operation while being cancelled
    // does not find the lock held.
    for (const auto& step : operations())
        step->cancel();
    setOperations({});
}

void OstromFSOperation::pause() {
    if (state() == FileTransferState_Completed)
        return;
    // Every type other than a download is paused as an upload.
    const qint32 paused = type() == OstromFSOperationType_Download ? FileTransferState_DownloadPaused
                                                                    : FileTransferState_UploadPaused;
    // Set before the steps are cancelled, so code that runs as they end already finds the paused
    // state.
    setState(paused);
    cancelSteps();
    if (const auto file = actionOnFile()) {
        file->setState(paused);
        for (const auto& subfile : file->subfiles()) {
            const qint32 state = subfile->state();
            // Only members in transfer are paused; one that is completed or still idle keeps its
            // state.
            if (state == FileTransferState_Uploading || state == FileTransferState_Downloading)
                subfile->setState(paused);
        }
    }
}

void OstromFSOperation::cancel() {
    if (state() == FileTransferState_Completed)
        return;
    setState(FileTransferState_Cancelled);
    cancelSteps();
    // Taken once as a strong reference, which keeps the client alive to the end of this method
    // and, through the handler below, until the cancel request is answered.
    const auto client = ostrom();
    if (const auto file = actionOnFile()) {
        file->setState(FileTransferState_Cancelled);
        // A folder's cache files belong to its members, while a single file stands for itself.
        const auto members = file->isFolder() ? file->subfiles() : QList<OstromFSBucketFilePtr>{file};
        for (const auto& member : members) {
            if (const QString cached = member->cachedFilePath(); !cached.isEmpty())
                QFile::remove(cached);
        }
        // The service is told only about single-file uploads; for downloads and folders the cancel
        // stays local.
        if (type() == OstromFSOperationType_Upload && !file->isFolder() && client)
            client->_cancelFileUpload({file}, [client](const platform::OptionalError& error) {
                if (error)
                    client->_logErrorMessage("Error cancelling upload in ostrom: %@", error->localizedDescription());
            });
    }
    // shared_from_this() needs an owning shared pointer, which init() provides.
    if (client)
        client->_removeOperationFromActiveTransfers(shared_from_this());
}

void OstromFSOperation::setTransferContext(std::shared_ptr<void> context) {
    platform::MutexLock lock(mutex_);
    transferContext_ = std::move(context);
}

QVariantMap OstromFSOperation::archiveValue() const {
    return ostromfs::core::operationArchiveValue(*this);
}

OstromFSOperationPtr OstromFSOperation::fromArchiveValue(const QVariantMap& value) {
    auto operation = init();
    // A negative count is read as 0.
    const qint32 state = ostromfs::core::restoreOperation<OstromFSBucketFile>(operation, value, true);
    // A restored operation has no running steps, so it must not come back as active. Processing
    // becomes Idle, and an upload archived as Uploading becomes UploadPaused. Apart from
    // Processing and Idle, uploads and downloads come back paused whatever their state was; other
    // types keep theirs.
    if (state == FileTransferState_Processing || state == FileTransferState_Idle)
        operation->setState(FileTransferState_Idle);
    else if (operation->type() == OstromFSOperationType_Upload)
        operation->setState(FileTransferState_UploadPaused);
    else if (operation->type() == OstromFSOperationType_Download)
        operation->setState(FileTransferState_DownloadPaused);
    else
        operation->setState(state);
    return operation;
}

} // namespace legacystorage
