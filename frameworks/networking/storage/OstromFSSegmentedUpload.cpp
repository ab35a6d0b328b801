// Uploads of large files in parts: initialise (or ask what the service holds),
// send the parts through a sliding window, finalise, check the checksum of the
// part checksums, and fetch what was stored.
#include "frameworks/networking/storage/OstromFSPrivate.h"

#include "frameworks/networking/storage/OFSFileInputStream.h"
#include "frameworks/networking/storage/OstromFSReplies.h"

#include "platform/Json.h"
#include "platform/Value.h"
#include "platform/http/Response.h"

#include <QFileInfo>

#include <cmath>
#include <map>

namespace {

using namespace ostromfs::detail;

// Used only for the body that initialises an upload. The Content-Type header and each delimiter
// line must carry the same string, so all of them take it from here.
const QString Boundary = QStringLiteral("0xKhTmLbOuNdArY");
// In seconds. The finalisation and the metadata fetch each get this wait to themselves, so the two
// together may take up to 60 seconds. The part requests are not bounded by it.
constexpr double AnswerWait = 30.0;

// A step that ends when its work says so (or when it is cancelled), so that
// waiting for an answer holds no thread.
class AsyncStep : public platform::Operation {
public:
    using Body = std::function<void(const std::function<void()>& done)>;
    explicit AsyncStep(Body body) : body_(std::move(body)) {}

    bool isAsynchronous() const override { return true; }
    // Starts the body and returns; the step stays open until the body calls done. The callback
    // holds the step weakly, so an answer that arrives after the step is gone does nothing.
    // shared_from_this needs the step to be owned by a shared pointer, which is why the steps are
    // created with make_shared.
    void main() override {
        body_([weak = std::weak_ptr<Operation>(shared_from_this())] {
            if (const auto self = weak.lock())
                static_cast<AsyncStep&>(*self).finish();
        });
    }
    // Ends a running step at once, because its body may still be waiting for an answer and steps
    // that depend on it would wait too. A step that has not started is only marked as cancelled.
    void cancel() override {
        Operation::cancel();
        if (isExecuting())
            finish();
    }

private:
    Body body_;
};

// What a segmented upload shares between its steps.
struct SegmentedUpload {
    // Both links are weak, so each callback must lock them and handle null. A late answer then
    // finds the client or the operation gone instead of keeping it alive.
    std::weak_ptr<OstromFS> client;
    std::weak_ptr<OstromFSOperation> operation;
    OstromFSBucketFilePtr item;
    QString fileID;
    QString bucketID;
    // The part requests, in the order they are sent.
    struct Part {
        OFSServiceRequestPtr request;
    };
    // Holds only the parts that still have to be sent. After a resume that is the missing ones, so
    // a position in this vector is not a part number.
    std::vector<Part> parts;
    // These run in this order: startStep once the service has answered the first request,
    // finalizeStep after the part requests, metadataStep after finalizeStep. The order comes from
    // dependencies, not from the moment they are queued.
    std::shared_ptr<platform::Operation> startStep, finalizeStep, metadataStep;
    // The finalisation succeeded: only then is the stored item fetched.
    std::atomic<bool> finalized{false};
};
using SegmentedUploadPtr = std::shared_ptr<SegmentedUpload>;

platform::Error timeoutError(const char* text) {
    return ostromfs::error(ostromfs::ErrorValidation, QString::fromLatin1(text));
}

// The end of a segmented upload: the operation's state (already set) goes to
// its file; the handler runs on the global queue.
void completeSegmented(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& file,
                       const platform::OptionalError& error) {
    // Several routes can end the same upload, such as a failed part and a time-out. A caller whose
    // claim is refused leaves here, before it touches the file's state or calls the handler.
    if (!operation->claimCompletion())
        return;
    if (const auto item = operation->actionOnFile())
        item->setState(operation->state());
    // The block holds the client, the operation and the file strongly, so they outlive the caller
    // until the handler has run. The operation leaves the list of active transfers only after the
    // handler returns.
    platform::Queue::global()->async([client = client.shared_from_this(), operation, file, error] {
        if (const auto handler = operation->uploadCompletionHandler())
            handler(file, error);
        client->_removeOperationFromActiveTransfers(operation);
    });
}

// The state must be set before completeSegmented, which copies it from the operation to the file.
// The handler receives a null file unless the caller passes one.
void fail(OstromFS& client, const OstromFSOperationPtr& operation, const platform::Error& error,
          const OstromFSBucketFilePtr& file = nullptr) {
    operation->setState(FileTransferState_Error);
    completeSegmented(client, operation, file, error);
}

// Rounds up, so a shorter last part counts as a part: 10 MiB in parts of 4 MiB gives ceil(2.5) =
// 3. An empty file gives 0, and so does a part size of 0, which would otherwise be a division by
// zero.
quint64 partCount(const OstromFSBucketFile& item) {
    return item.partSize() == 0 ? 0 : quint64(std::ceil(double(item.fileSize()) / double(item.partSize())));
}

// Builds the request for one part but does not send it. The index counts from 0 and must be below
// partCount; beyond that, the unsigned subtraction that gives the length would wrap around to a
// huge number.
SegmentedUpload::Part makePartRequest(OstromFS& client, const SegmentedUploadPtr& upload, quint64 index,
                                      const QString& uploadID) {
    const auto& item = upload->item;
    const QString path = item->filePath();
    const quint64 partSize = item->partSize();
    const qint32 algorithm = item->checksumAlgo();
    // A shared slot for the body made most recently. The completion block reads the checksum from
    // it, and since the body may be made more than once, a pointer to the first one could be out
    // of date.
    auto latest = std::make_shared<std::shared_ptr<OFSFileInputStream>>();
    auto makeBody = [path, index, partSize, algorithm, latest]() {
        auto body = std::make_shared<OFSFileInputStream>(path);
        // Each body opens the file anew and starts at its own part: with parts of 4 MiB, index 2
        // skips 8 MiB. Parts can therefore be read side by side without sharing a file position.
        body->setSkipBytes(qint64(index * partSize));
        body->setNumberOfBytesToRead(qint64(partSize));
        body->setChecksumAlgo(algorithm);
        *latest = body;
        return body;
    };
    // The request gets a first body now and a function that makes another one. A body asked for
    // again starts at the first byte of the part, with a checksum of its own, and replaces the one
    // in the shared slot.
    auto request = OFSServiceRequest::initWithURL(client._urlOfVerb(QStringLiteral("PutFilePart"), upload->fileID),
                                                  OFSServiceRequest::POST, makeBody(),
                                                  [makeBody]() -> std::shared_ptr<platform::InputStream> { return makeBody(); });
    // The last part is usually shorter. For 10 MiB in parts of 4 MiB, index 2 has min(10 - 8, 4) =
    // 2 MiB to send, and Content-Length must say so.
    const quint64 length = std::min(item->fileSize() - index * partSize, partSize);
    // The service counts parts from 1, while indexes here count from 0.
    request->addHTTPHeaderFields({{QStringLiteral("x-ostrom-part"), QString::number(index + 1)},
                                  {QStringLiteral("x-ostrom-upload-id"), uploadID},
                                  {QStringLiteral("x-ostrom-bucket"), upload->bucketID},
                                  {QStringLiteral("Content-Length"), QString::number(length)}});
    // The upload owns its part requests, and the requests own these handlers. A strong pointer
    // back to the upload, or from a request to itself, would form a cycle that is never freed.
    const std::weak_ptr<SegmentedUpload> weakUpload = upload;
    request->setProgressHandlerForSendRequest([weakUpload](qint64 bytesSent, qint64, qint64) {
        const auto upload = weakUpload.lock();
        const auto client = upload ? upload->client.lock() : nullptr;
        const auto operation = upload ? upload->operation.lock() : nullptr;
        if (!client || !operation)
            return;
        // The reported count is added to the running total, so it is taken as the bytes sent since
        // the last report. Clamping at 0 keeps a negative count from turning into a huge unsigned
        // one.
        operation->addBytesTransferred(quint64(std::max<qint64>(bytesSent, 0)));
        reportUploadProgress(*client, operation, false);
    });
    const std::weak_ptr<OFSServiceRequest> weakRequest = request;
    request->setCompletionBlock([weakUpload, weakRequest, index, latest] {
        const auto upload = weakUpload.lock();
        const auto request = weakRequest.lock();
        const auto client = upload ? upload->client.lock() : nullptr;
        const auto operation = upload ? upload->operation.lock() : nullptr;
        if (!client || !operation || !request)
            return;
        // The checksum of a part the service took, of the bytes last sent; it
        // stays with the upload when a resume takes over.
        const auto body = *latest;
        // The key is the part number as text, which validateChecksums turns back into a number for
        // sorting. A part that was not answered with 200 adds nothing here.
        if (request->statusCode() == 200 && body && !body->checksum().isEmpty())
            operation->addChecksum(QString::number(index + 1), body->checksum());
        // Status 0 means that no answer came. That interrupts the whole operation, unless the
        // request was cancelled, in which case whoever cancelled it decides the state. A part
        // refused with another status is only logged here; finalizeStep deals with it.
        if (const int status = request->statusCode(); status != 0) {
            client->_logDebugMessage("Finished uploading part %i of %@ with status code %li", index + 1,
                                     upload->item->fileName(), qint64(status));
        } else if (!request->isCancelled()) {
            client->_logDebugMessage("Timeout when uploading part %i of %@", index + 1, upload->item->fileName());
            operation->_interrupt();
        }
    });
    return {request};
}

// Makes the requests and ties finalizeStep to each one before startStep is queued, so the
// finalisation cannot overtake a part. If a resume finds nothing missing, the list is empty and
// finalizeStep has no part to wait for.
void addParts(OstromFS& client, const SegmentedUploadPtr& upload, const std::vector<quint64>& indexes,
              const QString& uploadID) {
    for (const quint64 index : indexes) {
        auto part = makePartRequest(client, upload, index, uploadID);
        upload->finalizeStep->addDependency(part.request);
        upload->parts.push_back(std::move(part));
    }
    client.processingQ().addOperation(upload->startStep);
}

// Runs as startStep. The requests are registered with the operation before any of them is sent, so
// a cancel that comes in between can reach them.
void startParts(OstromFS& client, const SegmentedUploadPtr& upload) {
    const auto operation = upload->operation.lock();
    if (!operation || operation->state() == FileTransferState_Cancelled)
        return;
    for (const auto& part : upload->parts)
        operation->addStep(part.request);
    operation->addStep(upload->metadataStep);
    operation->setTransferStartTime(now());
    // A cancel that came since the look above has cancelled the steps added so
    // far, or finds them; it is never undone.
    const auto cancelled = [](qint32 state) { return state == FileTransferState_Cancelled; };
    // Test and change happen in one call. With a separate look and a plain setState, a cancel
    // arriving between the two would be overwritten by Uploading.
    if (!operation->setStateUnless(FileTransferState_Uploading, cancelled))
        return;
    upload->item->setState(FileTransferState_Uploading);
    const auto config = client.config();
    // At least 1, because with a window of 0 a part would depend on itself and never start.
    // Without a configuration, two parts are sent at a time.
    const std::size_t window = std::size_t(std::max<quint64>(1, config ? config->segmentedTransferConcurrency() : 2));
    for (std::size_t k = 0; k < upload->parts.size(); ++k) {
        // Each part waits for the one a window earlier. With a window of 2, parts 0 and 1 start at
        // once, part 2 waits for 0 and part 3 for 1, so no more than two are under way. The
        // dependency has to be in place before the request is sent.
        if (k >= window)
            upload->parts[k].request->addDependency(upload->parts[k - window].request);
        client._sendRequest(upload->parts[k].request, upload->bucketID, OstromFSOperationType_Upload);
    }
    // Queued only on this path. If the upload was cancelled before the start, neither closing step
    // is queued.
    client.processingQ().addOperation(upload->finalizeStep);
    client.processingQ().addOperation(upload->metadataStep);
}

// The checksum of the part checksums in part order against the service's;
// an error when they differ (the stored file is then deleted).
platform::OptionalError validateChecksums(OstromFS& client, const OstromFSOperationPtr& operation,
                                          const OstromFSBucketFilePtr& item, const QString& serviceChecksum) {
    client._logInfoMessage("Validating checksum....");
    const QVariantMap checksums = operation->allChecksums();
    // Sorted by number, since the order of the text keys would be wrong from ten parts on: "10"
    // comes before "2" as text. The concatenation must follow the part order, or the result
    // differs even when every part is correct.
    std::map<qint64, QString> ordered;
    for (auto it = checksums.cbegin(); it != checksums.cend(); ++it)
        ordered[it.key().toLongLong()] = platform::stringValue(it.value());
    QString concatenated;
    for (const auto& [part, checksum] : ordered)
        concatenated += checksum;
    client._logDebugMessage("Concatenated %li Checksums: %@", qint64(ordered.size()), concatenated);
    // This is a checksum over the joined text of the part checksums, not over the bytes of the
    // file, so it cannot be compared with an ordinary checksum of the same file.
    const QString calculated = OFSFileInputStream::checksumOfString(concatenated, item->checksumAlgo());
    client._logDebugMessage("Checksum of Checksums: %@", calculated);
    client._logDebugMessage("Checksum from Ostrom: %@", serviceChecksum);
    if (calculated == serviceChecksum) {
        client._logInfoMessage("Checksums matched");
        // Kept on the local item, from where metadataStep hands it on to the stored item.
        item->setChecksumValue(serviceChecksum);
        return std::nullopt;
    }
    client._logErrorMessage("Checksum Mismatched. Calculated: %@, Ostorm has: %@", calculated, serviceChecksum);
    // The deletion is started and not waited for: the mismatch is returned at once, and the
    // outcome of the deletion does not change it. The client is held weakly, so a pending deletion
    // does not prolong its life.
    client.deleteFile(item, [weak = client.weak_from_this(), name = item->fileName()](const platform::OptionalError&) {
        if (const auto client = weak.lock())
            client->_logInfoMessage("Deleted checksum mismatch file (%@).", name);
    });
    return ostromfs::error(ostromfs::ErrorChecksumMismatch,
                           QStringLiteral("Calculated checksum did not match checksum returned by Ostrom."));
}

// Runs once the part requests are over, whatever their outcome, and decides between failure,
// interruption and finalisation. metadataStep waits for this step, so the early exits call done as
// well.
void finalizeStep(const SegmentedUploadPtr& upload, const std::function<void()>& done) {
    const auto client = upload->client.lock();
    const auto operation = upload->operation.lock();
    if (!client || !operation) {
        done();
        return;
    }
    // A part that got no answer has stopped the upload and reported it already.
    // The file may be resumed by now: it keeps the state the resume gave it.
    if (operation->state() == FileTransferState_UploadInterrupted) {
        done();
        return;
    }
    const auto& item = upload->item;
    bool failed = false;
    // Looks for the first part without a 200. The state is read again for each part, because a
    // pause or cancel may arrive during the loop, and then an unfinished part is no failure. Once
    // one part has failed the rest are passed over, so a single error is reported.
    for (const auto& part : upload->parts) {
        const auto& request = part.request;
        const qint32 state = operation->state();
        if (request->statusCode() == 200 || failed || state == FileTransferState_UploadPaused
            || state == FileTransferState_Cancelled)
            continue;
        failed = true;
        const platform::Error error = client->_parseErrorFromCompletedRequest(*request);
        // A network failure leaves the upload interrupted, and the completion handler is not
        // called from here. Any other answer is final: the state becomes Error and the handler
        // gets the parsed error.
        const bool interrupted = client->_isNetworkFailureError(error) || request->statusCode() == 0;
        operation->setState(interrupted ? FileTransferState_UploadInterrupted : FileTransferState_Error);
        if (!interrupted)
            completeSegmented(*client, operation, nullptr, error);
    }
    // Reads the state afresh, so it sees what the loop set as well as a pause or cancel from
    // outside. Only a state not listed here goes on to the finalisation.
    switch (operation->state()) {
    case FileTransferState_UploadPaused:
    case FileTransferState_Cancelled:
    case FileTransferState_Error:
        done();
        return;
    case FileTransferState_UploadInterrupted:
        reportUploadProgress(*client, operation, true);
        done();
        return;
    default:
        break;
    }
    const double seconds = now() - operation->transferStartTime();
    client->_logInfoMessage(
        "Finished uploading all parts of %@. Transfer Rate :%f bytes/sec, duration: %f seconds, bytes transferred: %lli",
        item->fileName(), double(item->fileSize()) / seconds, seconds, qint64(item->fileSize()));
    client->_logDebugMessage("Finalizing upload....");
    // The answer or the time-out, whichever comes first, ends the step.
    platform::Cancellable answered;
    // Shared by the answer and the time-out. exchange returns the old value, so the first to
    // arrive sees false and goes on, while the second sees true and leaves.
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto conclude = [upload, done, once, answered](const platform::OptionalError& error) {
        if (once->exchange(true))
            return;
        // Stops the pending time-out. The token is created before the request is sent, so even an
        // answer that comes before the timer is set up finds something to cancel.
        answered.cancel();
        const auto client = upload->client.lock();
        const auto operation = upload->operation.lock();
        if (client && operation) {
            if (error)
                fail(*client, operation, *error);
            else
                upload->finalized = true;
        }
        done();
    };
    const auto finalizing = client->_finalizeSegmentedUploadForFile(item, [upload, conclude](const QString& checksum, const platform::OptionalError& error) {
        const auto client = upload->client.lock();
        const auto operation = upload->operation.lock();
        if (!client || !operation)
            return;
        // A finalisation the service accepted can still fail here, if the checksums differ. With
        // no part checksums recorded there is nothing to compare, and the service's answer stands.
        platform::OptionalError kept = error;
        if (error)
            client->_logErrorMessage("Error when finalizing upload of %@: %@", upload->item->fileName(), *error);
        else if (!operation->allChecksums().isEmpty())
            kept = validateChecksums(*client, operation, upload->item, checksum);
        conclude(kept);
    });
    // The finalisation given up on ends its transfer (a token already
    // cancelled by its answer starts nothing).
    afterSeconds(*client, AnswerWait, answered, [conclude, finalizing] {
        // The time-out is recorded before the request is cancelled. In the other order, the
        // cancelled request could answer first and its error would be reported in place of the
        // time-out.
        conclude(timeoutError("Timeout when finalizing segmented upload."));
        finalizing->cancel();
    });
}

// Asks the service for the stored item and completes the operation with it. It is also reached
// after a failed, paused or interrupted upload, since a dependency only waits for the step before
// it to end; the finalized flag tells these cases apart.
void metadataStep(const SegmentedUploadPtr& upload, const std::function<void()>& done) {
    const auto client = upload->client.lock();
    const auto operation = upload->operation.lock();
    if (!client || !operation || !upload->finalized || operation->state() == FileTransferState_Error) {
        done();
        return;
    }
    platform::Cancellable answered;
    auto once = std::make_shared<std::atomic<bool>>(false);
    const auto fetching = client->_getMetadataOfFileWithID(upload->fileID, upload->bucketID,
                                    [upload, done, once, answered](const OstromFSBucketFilePtr& stored,
                                                                   const platform::OptionalError& error) {
                                        // Guards against the time-out below in the same way as in
                                        // finalizeStep: whichever comes first sets the flag, and
                                        // the other does nothing.
                                        if (once->exchange(true))
                                            return;
                                        answered.cancel();
                                        const auto client = upload->client.lock();
                                        const auto operation = upload->operation.lock();
                                        if (client && operation) {
                                            if (error) {
                                                // The error and whatever item came with it both go
                                                // to the completion handler.
                                                fail(*client, operation, *error, stored);
                                            } else if (stored && stored->fileSize() != upload->item->fileSize()) {
                                                // A size that differs in either direction fails the
                                                // upload, even though the service accepted the
                                                // finalisation.
                                                fail(*client, operation,
                                                     ostromfs::error(ostromfs::ErrorValidation,
                                                                     platform::format("%@ was not stored whole: the storage service holds %lli of %lli bytes.",
                                                                                      upload->item->fileName(), qint64(stored->fileSize()),
                                                                                      qint64(upload->item->fileSize()))));
                                            } else {
                                                // The state comes first, because completeSegmented
                                                // copies it to the file the operation works on.
                                                operation->setState(FileTransferState_Completed);
                                                // The fetched item is a different object from the
                                                // uploaded one, so the checksum confirmed by
                                                // validateChecksums has to be carried over. A reply
                                                // without an item or an error still completes the
                                                // upload, with a null file.
                                                if (stored)
                                                    stored->setChecksumValue(upload->item->checksumValue());
                                                completeSegmented(*client, operation, stored, std::nullopt);
                                            }
                                        }
                                        done();
                                    });
    // The fetch given up on ends its transfer (a token already cancelled by
    // its answer starts nothing).
    afterSeconds(*client, AnswerWait, answered, [upload, done, once, fetching] {
        if (once->exchange(true))
            return;
        fetching->cancel();
        const auto client = upload->client.lock();
        const auto operation = upload->operation.lock();
        // Here the local item is passed along: the finalisation did succeed, and only the look at
        // the stored item is lacking.
        if (client && operation)
            fail(*client, operation, timeoutError("Timeout when fetching uploaded files metadata."), upload->item);
        done();
    });
}

// The part numbers the service holds must be parts of this file.
platform::OptionalError checkStatus(const OstromFSBucketFile& item, const ostromfs::MultipartStatus& status) {
    // Depends on the part size kept with the file. With 3 parts, the numbers 1 to 3 are accepted,
    // while 0 and 4 are refused.
    const quint64 count = partCount(item);
    for (const qint64 part : status.parts) {
        if (part < 1 || quint64(part) > count)
            return ostromfs::error(ostromfs::ErrorValidation,
                                   platform::format("The storage service holds part %lli of %@, which has %lli parts.", part,
                                                    item.fileName(), qint64(count)));
    }
    // The cast is sound because multipartStatusOfReply has already refused a negative length.
    if (quint64(status.totalStoredLength) > item.fileSize())
        return ostromfs::error(ostromfs::ErrorValidation,
                               platform::format("The storage service holds %lli bytes of %@, which has %lli.",
                                                status.totalStoredLength, item.fileName(), qint64(item.fileSize())));
    return std::nullopt;
}

// The size of the parts of a file, without changing the file.
quint64 partSizeFor(const OstromFSConfig& config, const OstromFSBucketFile& file) {
    // The preferred count is a goal, not a promise. With 10 parts preferred and a maximum of 20
    // MiB, 300 MiB gives 30 MiB, cut to 20 MiB, so 15 parts; 5 MiB gives 512 KiB, raised to 1 MiB,
    // so 5 parts. The maximum is applied last and wins even when it is below 1 MiB.
    const quint64 maxPartSize = config.maxPartSize();
    if (!config.enableDynamicPartSize() || file.partSize() != 0 || maxPartSize == 0)
        return maxPartSize;
    // At least 1, to keep the division below valid.
    const quint64 count = std::max<quint64>(1, config.preferredPartCountPerFile());
    quint64 size = file.fileSize() / count;
    if (size < 1048577)
        size = 1048576;
    return std::min(size, maxPartSize);
}

// A file without a path in its bucket goes to the top level under its own name.
QString uploadPathOf(const OstromFSBucketFile& file) {
    return file.pathInBucket().isEmpty() ? QStringLiteral("/") + file.fileName() : file.pathInBucket();
}

} // namespace

// Answers without changing the file, which is why it asks partSizeFor and not
// _calculatePartSizeForFile. A file exactly as large as the threshold already qualifies.
bool OstromFS::_canUploadInSegmentsFile(const OstromFSBucketFile& file) {
    const auto config = this->config();
    if (file.isFolder() || !config || !config->enableSegmentedTransfer()
        || file.fileSize() < config->segmentedTransferFileSizeThreshold())
        return false;
    // Without a part size the file goes whole.
    const bool resumed = !file.uploadID().isEmpty();
    // A file with an upload ID is judged by the part size it was begun with, since the parts the
    // service holds were cut to that size. A new file is judged by the size it would get.
    if ((resumed ? file.partSize() : partSizeFor(*config, file)) == 0)
        return false;
    _logDebugMessage("Can upload %@ in segments.", file.fileName());
    return true;
}

quint64 OstromFS::_calculatePartSizeForFile(const OstromFSBucketFilePtr& file) const {
    const auto config = this->config();
    if (!config)
        return 0;
    const quint64 size = partSizeFor(*config, *file);
    // The size is stored only when it was worked out for this file. In the other cases it is just
    // returned, and the caller decides whether to keep it.
    if (config->enableDynamicPartSize() && file->partSize() == 0 && config->maxPartSize() != 0)
        file->setPartSize(size);
    return size;
}

OstromFSOperationPtr OstromFS::uploadInSegmentsFile(const OstromFSBucketFilePtr& file,
                                                    OstromFSProgressHandler progressHandler,
                                                    OstromFSUploadCompletionHandler completionHandler) {
    // On this path the completion handler runs before the method returns, on the caller's thread,
    // and no operation is created.
    if (const auto error = _uploadValidationOfFile(file, false)) {
        if (completionHandler)
            completionHandler(nullptr, error);
        return nullptr;
    }
    OstromFSBucketFilePtr item;
    if (file->state() == FileTransferState_WaitingForUpload) {
        // A new upload works on a copy, so its part size, upload ID and state do not show on the
        // caller's object. A resumed file is used itself, because it carries the upload ID and
        // part size the service already knows.
        item = file->copy();
        item->setPartSize(_calculatePartSizeForFile(item));
    } else {
        file->setState(FileTransferState_ResumingUpload);
        item = file;
    }
    auto operation = OstromFSOperation::init();
    operation->setType(OstromFSOperationType_Upload);
    operation->setActionOnFile(item);
    operation->setUploadProgressHandler(std::move(progressHandler), std::move(completionHandler));
    operation->setTotayBytesToTransfer(item->fileSize());
    // Starts from zero on a resume too; the bytes the service already holds are added once it has
    // reported them.
    operation->setBytesTransferred(0);

    auto upload = std::make_shared<SegmentedUpload>();
    upload->client = weak_from_this();
    upload->operation = operation;
    upload->item = item;
    upload->fileID = item->fileID();
    upload->bucketID = item->bucketID();
    // The upload owns the three steps, so their blocks hold it weakly to avoid a cycle. If the
    // upload is gone when a step runs, the step must still call done, or it would never end.
    const std::weak_ptr<SegmentedUpload> weakUpload = upload;
    upload->metadataStep = std::make_shared<AsyncStep>([weakUpload](const std::function<void()>& done) {
        if (const auto upload = weakUpload.lock())
            metadataStep(upload, done);
        else
            done();
    });
    upload->finalizeStep = std::make_shared<AsyncStep>([weakUpload](const std::function<void()>& done) {
        if (const auto upload = weakUpload.lock())
            finalizeStep(upload, done);
        else
            done();
    });
    upload->startStep = platform::BlockOperation::create([weakUpload] {
        const auto upload = weakUpload.lock();
        const auto client = upload ? upload->client.lock() : nullptr;
        if (client)
            startParts(*client, upload);
    });
    // The dependencies on the part requests are added later, in addParts, when it is known which
    // parts have to be sent.
    upload->metadataStep->addDependency(upload->finalizeStep);
    operation->setTransferContext(upload);
    // Listed before its work starts: a transfer that fails at once is
    // removed from the list after it was added, never before.
    operation->setOstrom(shared_from_this());
    item->setTransferOp(operation);
    _addOperationToActiveTransfers(operation);

    const qint32 state = item->state();
    // Resuming needs an upload ID. A file in the resuming state without one takes the other branch
    // and is initialised from the start.
    if ((state == FileTransferState_UploadPaused || state == FileTransferState_ResumingUpload) && !item->uploadID().isEmpty()) {
        _logDebugMessage("Resuming Segmented upload...");
        _fetchSegmtedUploadStatusForFile(item, [upload](const std::optional<QList<qint64>>& parts, qint64 stored,
                                                        const platform::OptionalError& error) {
            const auto client = upload->client.lock();
            const auto operation = upload->operation.lock();
            if (!client || !operation)
                return;
            if (error) {
                fail(*client, operation, *error);
                return;
            }
            const ostromfs::MultipartStatus status{parts.value_or(QList<qint64>()), stored};
            // The answer is checked against this file before any part is skipped. A part number
            // out of range or too many stored bytes means it does not fit the file, and the upload
            // fails with nothing sent.
            if (const auto mismatch = checkStatus(*upload->item, status)) {
                client->_logErrorMessage("%@", mismatch->localizedDescription());
                fail(*client, operation, *mismatch);
                return;
            }
            // Counts the stored bytes as done, so that progress goes on from there and does not
            // begin again at zero.
            operation->addBytesTransferred(quint64(stored));
            const quint64 count = partCount(*upload->item);
            client->_logInfoMessage("Resuming upload of %@. Uploaded Parts: %i,  Remaining Parts: %i", upload->item->fileName(),
                                    qint64(status.parts.size()), qint64(count) - qint64(status.parts.size()));
            std::vector<quint64> missing;
            // Turns the service's numbers, counted from 1, into indexes counted from 0. With 5
            // parts of which 1, 2 and 4 are held, the missing indexes are 2 and 4.
            for (quint64 n = 1; n <= count; ++n) {
                if (!status.parts.contains(qint64(n)))
                    missing.push_back(n - 1);
            }
            addParts(*client, upload, missing, upload->item->uploadID());
        });
    } else {
        _logDebugMessage("Initializing Segmented upload...");
        _initializeSegmentedUploadForFile(item, [upload](const QString& uploadID, const platform::OptionalError& error) {
            const auto client = upload->client.lock();
            const auto operation = upload->operation.lock();
            if (!client || !operation)
                return;
            if (error) {
                fail(*client, operation, *error);
                return;
            }
            // Must be set before the parts go out: the finalisation reads the ID from the item,
            // and so does a later resume.
            upload->item->setUploadID(uploadID);
            const quint64 count = partCount(*upload->item);
            client->_logInfoMessage("Uploading %@ in %i parts", upload->item->fileName(), count);
            std::vector<quint64> all;
            for (quint64 index = 0; index < count; ++index)
                all.push_back(index);
            addParts(*client, upload, all, uploadID);
        });
    }
    return operation;
}

// Announces the file to the service and passes the upload ID from the answer to the handler. The
// body is a multipart form with the metadata as JSON and, if tagging is on and there are tags, a
// second section for them.
void OstromFS::_initializeSegmentedUploadForFile(const OstromFSBucketFilePtr& file,
                                                 std::function<void(const QString&, const platform::OptionalError&)> handler) {
    const QByteArray metadata = platform::writeJson(_createMetaDataDictForFile(file)).valueOr({});
    QByteArray body = platform::format("--%@\r\nContent-Length:%li\r\nContent-Disposition: form-data; name=metadata\r\n\r\n",
                                       Boundary, qint64(metadata.size()))
                          .toUtf8();
    body += metadata + "\r\n";
    const auto config = this->config();
    const QVariantMap tags = file->uploadTags();
    if (config && config->taggingEnabled() && !tags.isEmpty()) {
        const QByteArray tagsJson = platform::writeJson(tags).valueOr({});
        body += platform::format("--%@\r\nContent-Length:%li\r\nContent-Disposition: form-data; name=tags\r\n\r\n", Boundary,
                                 qint64(tagsJson.size()))
                    .toUtf8();
        body += "\r\n" + tagsJson;
    }
    body += platform::format("\r\n--%@--\r\n", Boundary).toUtf8();
    // Built after the body is complete, because Content-Length is the size of this form. The size
    // of the file itself travels separately in x-ostrom-content-length, next to the part size that
    // the later parts keep to.
    QVariantMap headers{{QStringLiteral("Content-Type"), platform::format("multipart/form-data; boundary=%@", Boundary)},
                        {QStringLiteral("x-ostrom-filepath"), _URLEncodeFileID(uploadPathOf(*file))},
                        {QStringLiteral("x-ostrom-encoded-filePath"), QStringLiteral("true")},
                        {QStringLiteral("x-ostrom-bucket"), file->bucketID()},
                        {QStringLiteral("x-ostrom-part-size"), QString::number(file->partSize())},
                        {QStringLiteral("Content-Length"), QString::number(body.size())},
                        {QStringLiteral("x-ostrom-content-length"), QString::number(file->fileSize())}};
    // Sent only when the algorithm has a name; otherwise the header is left out, not sent empty.
    if (const QString algorithm = ostromfs::checksumAlgorithmAsString(file->checksumAlgo()); !algorithm.isEmpty())
        headers.insert(QStringLiteral("x-ostrom-checksum"), algorithm);
    auto request = verbRequest(*this, QStringLiteral("InitializeMultipartPutFile"), file->fileID(), OFSServiceRequest::POST,
                               headers, body);
    sendRequest(*this, request, file->bucketID(), OstromFSOperationType_Upload, [handler](OstromFS& client, OFSServiceRequest& request) {
        if (request.statusCode() != 200) {
            handler({}, client._parseErrorFromCompletedRequest(request));
            return;
        }
        const QString uploadID = request.httpResponse()->valueForHTTPHeaderField(QStringLiteral("x-ostrom-upload-id"));
        // A 200 without an ID counts as a failure, since the part, status and finalise requests
        // all have to name the upload.
        if (uploadID.isEmpty())
            handler({}, ostromfs::error(ostromfs::ErrorValidation, QStringLiteral("The storage service gave no upload id.")));
        else
            handler(uploadID, std::nullopt);
    });
}

// Asks which parts of the upload the service holds. The handler gets either an error with no list,
// or the checked list and the stored length. Whether the numbers fit the file is for the caller to
// check, with checkStatus.
void OstromFS::_fetchSegmtedUploadStatusForFile(
    const OstromFSBucketFilePtr& file,
    std::function<void(const std::optional<QList<qint64>>&, qint64, const platform::OptionalError&)> handler) {
    auto request = verbRequest(*this, QStringLiteral("GetMultipartPutFileStatus"), file->fileID(), OFSServiceRequest::POST,
                               {{QStringLiteral("x-ostrom-bucket"), file->bucketID()},
                                {QStringLiteral("x-ostrom-upload-id"), file->uploadID()}});
    sendRequest(*this, request, file->bucketID(), OstromFSOperationType_Upload, [handler](OstromFS& client, OFSServiceRequest& request) {
        if (request.statusCode() != 200) {
            handler(std::nullopt, 0, client._parseErrorFromCompletedRequest(request));
            return;
        }
        const auto status = ostromfs::multipartStatusOfReply(request.responseHTTPBody());
        if (!status) {
            client._logErrorMessage("%@", status.error().localizedDescription());
            handler(std::nullopt, 0, status.error());
            return;
        }
        handler(status->parts, status->totalStoredLength, std::nullopt);
    });
}

// Asks the service to join the parts and hands its checksum, taken from a header, to the handler.
// The request is returned so that finalizeStep can cancel it when the wait runs out.
OFSServiceRequestPtr OstromFS::_finalizeSegmentedUploadForFile(const OstromFSBucketFilePtr& file,
                                                               std::function<void(const QString&, const platform::OptionalError&)> handler) {
    auto request = verbRequest(*this, QStringLiteral("FinalizeMultipartPutFile"), file->fileID(), OFSServiceRequest::POST,
                               {{QStringLiteral("x-ostrom-bucket"), file->bucketID()},
                                {QStringLiteral("x-ostrom-upload-id"), file->uploadID()}});
    sendRequest(*this, request, file->bucketID(), OstromFSOperationType_Upload, [handler](OstromFS& client, OFSServiceRequest& request) {
        if (request.statusCode() != 200)
            handler({}, client._parseErrorFromCompletedRequest(request));
        else
            handler(request.httpResponse()->valueForHTTPHeaderField(QStringLiteral("x-ostrom-checksum")), std::nullopt);
    });
    return request;
}
