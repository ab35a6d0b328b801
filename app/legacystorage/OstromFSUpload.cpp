// Uploads: every file or folder goes up as single requests (PutFile with a
// multipart body, or PutFileResume from what the service holds), then the
// final step fetches what was stored. Resume and validation helpers.
#include "app/legacystorage/OFSInputStreams.h"
#include "app/legacystorage/OstromFSPrivate.h"
#include "app/legacystorage/OstromFSReplies.h"

#include "libs/transfer/RaisedException.h"
#include "platform/Json.h"
#include "platform/Mutex.h"
#include "platform/Value.h"
#include "platform/http/Response.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <condition_variable>
#include <sys/stat.h>
#include <unistd.h>

namespace legacystorage {

namespace {

using detail::hasStopped;

// Bounds the walk in _stringByIterativelyResolvingSymlinkOrAliasPath: a chain of 32 links still
// resolves, while a chain of 33 or a loop ends with no result.
constexpr int MostLinksFollowedOnUpload = 32;

platform::Error uploadError(const QString& description) {
    return error(ErrorValidation, description);
}

// The two states in which an upload continues earlier work. In them a folder keeps its earlier
// list of subfiles, completed subfiles are left out, and the service is asked how much of a file
// it already holds.
bool isUploadResume(qint32 state) {
    return state == FileTransferState_UploadPaused || state == FileTransferState_ResumingUpload;
}

// lstat looks at the link itself; stat would follow it and report the target, so a link would
// never be recognised. A path that cannot be examined counts as no link.
bool isSymbolicLinkAt(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// stat follows links, so the mode is that of the target. The mask drops the file type bits and
// keeps the permission, setuid, setgid and sticky bits: a regular file with mode 0100644 gives
// 0644, which is 420 in decimal.
std::optional<int> posixPermissionsOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return int(status.st_mode & 07777);
}

// Matches directories whose last suffix is in the list, in either letter case, so a folder
// Tool.APP is a package. A plain file named setup.pkg is not, because it is no directory and can
// be sent as it stands.
bool isFilePackageAt(const QString& path) {
    static const QStringList packageExtensions{QStringLiteral("app"), QStringLiteral("bundle"),
                                               QStringLiteral("framework"), QStringLiteral("plugin"),
                                               QStringLiteral("xpc"), QStringLiteral("pkg")};
    const QFileInfo info(path);
    return info.isDir() && packageExtensions.contains(info.suffix(), Qt::CaseInsensitive);
}

// An interrupted report also marks the item itself, not just the operation.
// resumeUploadOfOperation relies on the operation state and later moves the item back to paused.
void reportUploadProgress(OstromFS& client, const OstromFSOperationPtr& operation, bool interrupted) {
    if (interrupted) {
        if (const auto item = operation->actionOnFile())
            item->setState(FileTransferState_UploadInterrupted);
    }
    // The counters are read here rather than in the queued block, so each report carries the
    // numbers of the moment it was made even if more bytes are counted before the handler runs.
    const quint64 transferred = operation->bytesTransferred(), total = operation->totayBytesToTransfer();
    client.progressCallBackQ()->async([operation, transferred, total, interrupted] {
        if (const auto handler = operation->uploadProgressHandler())
            handler(transferred, total, interrupted);
    });
}

// The single way an upload reports its end. Several steps may arrive here for one operation, such
// as a failed send followed by the final step; claimCompletion lets one of them through and the
// others return without calling the handler.
void completeUpload(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& file,
                    const platform::OptionalError& failure) {
    if (!operation->claimCompletion())
        return;
    // The block holds strong references to the client and the operation, so both live until the
    // handler has run. The state is set before the handler is called, so the handler sees the
    // final state, and the operation leaves the active transfers last.
    platform::Queue::global()->async([client = client.shared_from_this(), operation, file, failure] {
        // A failed upload never counts as completed.
        operation->setState(failure ? FileTransferState_Error : FileTransferState_Completed);
        if (const auto handler = operation->uploadCompletionHandler())
            handler(file, failure);
        client->_removeOperationFromActiveTransfers(operation);
    });
}

// The entries of a folder to upload file by file: a folder that cannot be
// read is passed over.
struct FolderEntries {
    QList<OstromFSBucketFilePtr> files;
    // Compared with the archive threshold in uploadFile. Subfolders are counted here as well as
    // the entries inside them, and a package counts as one.
    int readable = 0;
    // Counts unreadable entries too, which lets uploadFile tell an empty folder (found is 0) from
    // one in which nothing may be read (found above 0, readable 0).
    int found = 0;
    // Set at the first readable link. The whole folder is then archived, so the listing stops and
    // the files gathered so far are not used.
    bool hasLink = false;
    platform::OptionalError failure;
};

// Walks the tree depth first in name order and collects the files in one flat list. item and
// parentPath stay the same through the recursion, so sizes add up on the top item and bucket paths
// are all relative to the same parent.
void enumerateFolder(OstromFS& client, const QString& folder, const OstromFSBucketFilePtr& item, const QString& parentPath,
                     bool limitSize, FolderEntries& entries) {
    // QDir::System makes Qt list broken links and special files too. They then count as found even
    // when they cannot be read.
    const QFileInfoList listing =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : listing) {
        // A nested call can set either flag, so the check is repeated for each entry to unwind the
        // outer levels as well.
        if (entries.hasLink || entries.failure)
            return;
        ++entries.found;
        const QString path = entry.absoluteFilePath();
        // isDir follows links, so a link to a folder has to be ruled out explicitly; otherwise the
        // walk could leave the tree or run in circles.
        const bool isFolder = entry.isDir() && !entry.isSymLink();
        // The helper returns an error when access is denied and nothing when it is granted, so a
        // true condition here means the entry cannot be read.
        if (client._hasReadAccessToFileAtURL(path, isFolder)) {
            client._logInfoMessage("No Read access to file. Not uploading. %@", QUrl::fromLocalFile(path).toString());
            continue;
        }
        ++entries.readable;
        // A link gets this far only if its target is readable, because the access check follows
        // links. A dangling link has already been passed over as unreadable.
        if (entry.isSymLink()) {
            entries.hasLink = true;
            return;
        }
        const bool package = isFolder && isFilePackageAt(path);
        if (isFolder && !package) {
            enumerateFolder(client, path, item, parentPath, limitSize, entries);
            continue;
        }
        auto file = OstromFSBucketFile::createForUploadingFileAtPath(path, item->bucketID());
        file->setAutoArchived(package);
        // Cuts the parent folder off the path so that the uploaded folder's own name stays in
        // front. With parentPath /data, the file /data/Photos/x/1.jpg loses its first 6 characters
        // and becomes /Photos/x/1.jpg in the bucket. The root needs its own case because its path
        // already ends in the slash.
        const QString relative = parentPath == QLatin1String("/") ? path.mid(1) : path.mid(parentPath.size() + 1);
        file->setPathInBucket(QStringLiteral("/") + relative);
        file->setState(item->state());
        // One file over the limit refuses the whole folder: uploadFile returns this failure before
        // anything is queued.
        if (limitSize) {
            if (auto failure = client._fileSizeIsInLimts(*file)) {
                entries.failure = failure;
                return;
            }
        }
        entries.files.append(file);
        item->setFileSize(item->fileSize() + quint64(std::max<qint64>(entry.size(), 0)));
    }
}

// The part size a new upload announces: only a dynamic one is worked out
// here; a preset part size is kept as it is.
quint64 settlePartSize(const OstromFSConfig* config, const OstromFSBucketFilePtr& file) {
    if (config && config->enableDynamicPartSize() && file->partSize() == 0 && config->maxPartSize() != 0) {
        // A configured count of 0 is raised to 1, which avoids a division by zero.
        const quint64 count = std::max<quint64>(1, config->preferredPartCountPerFile());
        // The size per part is lifted to at least 1 MiB and then capped, so a maximum below 1 MiB
        // wins. With 10 preferred parts and a maximum of 50 MiB, a 100 MiB file gets 10 MiB parts,
        // a 4 MiB file gets 1 MiB parts and a 1000 MiB file gets 50 MiB parts.
        file->setPartSize(std::min(std::max<quint64>(file->fileSize() / count, 1048576), config->maxPartSize()));
    }
    return file->partSize();
}

// The request of one file: PutFile with the multipart body, or PutFileResume
// from the upload offset.
platform::Expected<OFSServiceRequestPtr> buildUploadRequest(OstromFS& client, const OstromFSOperationPtr& operation,
                                                            const OstromFSBucketFilePtr& file,
                                                            const OstromFSBucketFilePtr& item, const QString& bucketID) {
    // The archived or processed copy made by prepareForUpload takes precedence over the source
    // file. The permissions below are still read from the source, so they describe the user's file
    // and not the copy in the cache.
    const QString source = file->cachedFilePath().isEmpty() ? file->filePath() : file->cachedFilePath();
    if (const auto permissions = posixPermissionsOf(file->filePath()))
        file->setOstromFSMetaDataValue(OstromFSBucketFile::FilePosixPermissionsKey, platform::number(qint64(*permissions)));
    const auto credential = client.credential();
    file->setOstromFSMetaDataValue(OstromFSBucketFile::CreatorZUIDKey, credential ? credential->userZUID() : QVariant());
    const qint64 offset = file->uploadOffset();
    // Bytes the service already holds count as both expected and transferred, so progress goes on
    // from where it stood. For a 1000 byte file resumed at 400, the total becomes 400 plus the
    // remaining 600 and the transferred count starts at 400.
    operation->addTotayBytesToTransfer(quint64(std::max<qint64>(offset, 0)));
    operation->addBytesTransferred(quint64(std::max<qint64>(offset, 0)));
    // Has to happen before the headers are built, since both kinds of request send this path.
    if (file->pathInBucket().isEmpty())
        file->setPathInBucket(QStringLiteral("/") + file->fileName());
    const auto config = client.config();
    const QString algorithm = file->_checksumAlgorithmAsString();
    OFSServiceRequestPtr request;
    qint64 bodyLength = 0;
    if (offset < 1) {
        // The metadata is serialised once and captured by value, so a body that is built again
        // carries the same text even if the file object has changed since.
        const QByteArray metadata = platform::writeJson(client._createMetaDataDictForFile(file)).valueOr({});
        // Opening the body builds its part streams and fixes its length.
        auto makeBody = [source, metadata]() {
            auto body = std::make_shared<OFSMultiPartInputStream>();
            body->addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("metadata"), QString::fromUtf8(metadata)));
            body->addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("file"), QUrl::fromLocalFile(source)));
            body->open();
            return body;
        };
        std::shared_ptr<OFSMultiPartInputStream> body;
        // The parts are opened here, so a source that cannot be opened ends as an ordinary error
        // for sendFile to report instead of an exception that escapes the queued step.
        try {
            body = makeBody();
        } catch (const transfer::RaisedException& exception) {
            return uploadError(exception.reason());
        }
        request = OFSServiceRequest::initWithURL(client._urlOfVerb(QStringLiteral("PutFile"), file->fileID()),
                                                 OFSServiceRequest::POST, body,
                                                 [makeBody]() -> std::shared_ptr<platform::InputStream> {
                                                     // This factory runs later, outside the try block
                                                     // above, so it needs its own. A failure is passed on
                                                     // as a null stream.
                                                     try {
                                                         return makeBody();
                                                     } catch (const transfer::RaisedException&) {
                                                         return nullptr;
                                                     }
                                                 });
        // Known only after open has run inside makeBody. It covers the whole multipart body, so it
        // is larger than the file: the metadata part and the boundaries are included, and the
        // progress total below counts them too.
        bodyLength = qint64(body->contentLength());
        QVariantMap headers{{QStringLiteral("Content-Length"), QString::number(bodyLength)},
                            {QStringLiteral("Content-Type"),
                             platform::format("multipart/form-data; boundary=%@", body->multiPartBoundary())},
                            {QStringLiteral("x-ostrom-filepath"), OstromFS::_URLEncodeFileID(file->pathInBucket())},
                            {QStringLiteral("x-ostrom-encoded-filePath"), QStringLiteral("true")},
                            {QStringLiteral("x-ostrom-bucket"), bucketID}};
        // A part size of 0 means none was preset and none was worked out, and the header is then
        // left out.
        if (const quint64 partSize = settlePartSize(config.get(), file); partSize != 0)
            headers.insert(QStringLiteral("x-ostrom-part-size"), QString::number(partSize));
        if (!algorithm.isEmpty())
            headers.insert(QStringLiteral("x-ostrom-checksum"), algorithm);
        request->addHTTPHeaderFields(headers);
        operation->addTotayBytesToTransfer(quint64(bodyLength));
    } else {
        const std::weak_ptr<OstromFS> weakClient = client.weak_from_this();
        // The client is held weakly because the factory is stored in the request and may outlive
        // it; the client is needed just for logging. The offset is captured by value, so a rebuilt
        // body starts at the same byte that the resume header announces.
        auto makeBody = [weakClient, source, offset]() {
            auto body = OFSSeekableInputStream::initWithFileAtPath(source);
            body->open();
            const auto client = weakClient.lock();
            if (client)
                client->_logDebugMessage("Seeking to %lli bytes", offset);
            body->seek(quint64(offset));
            if (client)
                client->_logDebugMessage("Finished seeking");
            return body;
        };
        std::shared_ptr<OFSSeekableInputStream> body;
        try {
            body = makeBody();
        } catch (const transfer::RaisedException& exception) {
            return uploadError(exception.reason());
        }
        // Opening or seeking may fail without an exception and leave the stream in its error
        // state. Checking here keeps a request with an unusable body from being created.
        if (const auto failure = body->streamError(); failure && body->streamStatus() == platform::InputStream::Status::Error)
            return *failure;
        request = OFSServiceRequest::initWithURL(client._urlOfVerb(QStringLiteral("PutFileResume"), file->fileID()),
                                                 OFSServiceRequest::POST, body,
                                                 [makeBody]() -> std::shared_ptr<platform::InputStream> {
                                                     try {
                                                         return makeBody();
                                                     } catch (const transfer::RaisedException&) {
                                                         return nullptr;
                                                     }
                                                 });
        // Measured after the seek, so it is what is left and not the file size: a 1000 byte source
        // resumed at 400 sends 600 bytes with a resume length of 400.
        bodyLength = body->remainingLength();
        QVariantMap headers{{QStringLiteral("x-ostrom-bucket"), bucketID},
                            {QStringLiteral("Content-Length"), QString::number(bodyLength)},
                            {QStringLiteral("x-ostrom-resume-length"), QString::number(offset)},
                            {QStringLiteral("x-ostrom-filepath"), OstromFS::_URLEncodeFileID(file->pathInBucket())},
                            {QStringLiteral("x-ostrom-encoded-filePath"), QStringLiteral("true")}};
        if (!algorithm.isEmpty())
            headers.insert(QStringLiteral("x-ostrom-checksum"), algorithm);
        request->addHTTPHeaderFields(headers);
        operation->addTotayBytesToTransfer(quint64(std::max<qint64>(bodyLength, 0)));
    }
    // 60 seconds is the floor. With a synchronous virus scan the timeout grows by 0.1 seconds per
    // KiB, which overtakes the floor above 600 KiB: a body of 100 MiB is 102400 KiB and gets 10240
    // seconds.
    double timeout = 60.0;
    if (config && config->virusScan() == OstromFSConfig::VirusScanSync)
        timeout = std::max(timeout, double(bodyLength / 1024) * 0.1);
    request->setTimeoutInteval(timeout);
    // The operation keeps the request among its steps and the request keeps this handler. A strong
    // reference back would form a cycle and neither would be freed.
    const std::weak_ptr<OstromFSOperation> weakOperation = operation;
    request->setProgressHandlerForSendRequest([weakClient = client.weak_from_this(), weakOperation, file,
                                               item](qint64 bytesSent, qint64, qint64) {
        const auto client = weakClient.lock();
        const auto operation = weakOperation.lock();
        // A report may still arrive after the operation has stopped. Dropping it keeps the state
        // from being turned back to uploading.
        if (!client || !operation || hasStopped(operation->state()))
            return;
        file->setState(FileTransferState_Uploading);
        item->setState(FileTransferState_Uploading);
        operation->setState(FileTransferState_Uploading);
        // The value is added to the running count, so it is taken as the bytes sent since the
        // previous report; negative values count as 0.
        operation->addBytesTransferred(quint64(std::max<qint64>(bytesSent, 0)));
        reportUploadProgress(*client, operation, false);
    });
    OstromFS::_assignPriorityForTransferRequest(*request, *file);
    return request;
}

// The metadata of what was stored, for the completion handler: the local
// checksum algorithm and value are carried over, nothing else.
void fetchStoredItem(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& item) {
    // The strong client reference is carried by the callback, which keeps the client alive until
    // the reply has been handled.
    auto finish = [client = client.shared_from_this(), operation](const OstromFSBucketFilePtr& stored,
                                                                 const platform::OptionalError& failure) {
        completeUpload(*client, operation, stored, failure);
    };
    // A folder sent file by file has no single stored file to ask for, so it is looked up by its
    // name at the top of the bucket, where enumerateFolder placed its files. An archived folder
    // went up as one file and takes the other path.
    if (item->isFolder() && !item->autoArchived()) {
        client._fetchOstromItemWithID(QStringLiteral("/") + QFileInfo(item->filePath()).fileName(), item->bucketID(), 1,
                                      finish);
        return;
    }
    client.getMetadataOfFileWithID(
        item->fileID(), item->bucketID(),
        [item, finish](const OstromFSBucketFilePtr& stored, const platform::OptionalError& failure) {
            if (failure || !stored) {
                finish(stored, failure);
                return;
            }
            // The algorithm and checksum are copied from the local item, whose value sendFile took
            // from the upload response.
            stored->setChecksumAlgorithm(item->checksumAlgo());
            stored->setChecksumValue(item->checksumValue());
            // A reply that says less arrived than was sent is no success.
            if (!item->isFolder() && !stored->isFolder() && stored->fileSize() != item->fileSize()) {
                finish(nullptr, uploadError(platform::format("%@ was not stored whole: the storage service holds %lli of %lli bytes.",
                                                             item->fileName(), qint64(stored->fileSize()),
                                                             qint64(item->fileSize()))));
                return;
            }
            finish(stored, std::nullopt);
        });
}

// The last step of an upload: finds the first failed request, pauses on a
// network loss, or fetches what was stored.
void finishUpload(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& item) {
    // Cancelled and paused uploads end here without calling the completion handler. An interrupted
    // one reports progress with its interrupted flag set, so the caller learns that it can be
    // resumed.
    const qint32 state = operation->state();
    if (state == FileTransferState_Cancelled || state == FileTransferState_UploadPaused) {
        if (state == FileTransferState_Cancelled)
            client._logInfoMessage("Upload of %@ was cancelled.", item->fileName());
        return;
    }
    if (state == FileTransferState_UploadInterrupted) {
        reportUploadProgress(client, operation, true);
        client._logInfoMessage("Upload of %@ was Interrupted.", item->fileName());
        return;
    }
    for (const auto& each : operation->operations()) {
        // The steps also include the archive, send and final blocks. The cast picks out the
        // requests, and cancelled ones are skipped because they have no outcome to judge.
        const auto request = std::dynamic_pointer_cast<OFSServiceRequest>(each);
        if (!request || request->isCancelled())
            continue;
        const int status = request->statusCode();
        if (status == 200 || status == 202)
            continue;
        const platform::Error failure = client._parseErrorFromCompletedRequest(*request);
        if (client._isNetworkFailureError(failure)) {
            client._logErrorMessage("Network lost when uploading %@, bytes transferred: %li, expected total bytes: %li",
                                    item->fileName(), operation->bytesTransferred(), operation->totayBytesToTransfer());
            // pause comes first and the state is written after it, so the operation ends as
            // interrupted and not as paused. resumeUploadOfOperation accepts both.
            operation->pause();
            operation->setState(FileTransferState_UploadInterrupted);
            reportUploadProgress(client, operation, true);
        } else {
            // The loop returns after the first failed request, so the caller gets one error even
            // when several files failed.
            completeUpload(client, operation, nullptr, failure);
        }
        return;
    }
    // sendFile creates no request for a file of size 0, so an upload made up of empty files
    // reaches this point with no failed request and nothing transferred. It must not pass as a
    // success.
    if (operation->bytesTransferred() == 0) {
        const QString message = platform::format("%@ was not uploaded because it does not contain any content.", item->fileName());
        client._logErrorMessage("%@", message);
        completeUpload(client, operation, nullptr, uploadError(message));
        return;
    }
    client._logInfoMessage("Finished uploading. Bytes transferred: %lu", operation->bytesTransferred());
    client._logInfoMessage("Fetching metadata from Ostrom");
    fetchStoredItem(client, operation, item);
}

// The archive (and processing) step of one file.
void prepareForUpload(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& file,
                      const std::shared_ptr<platform::Operation>& self) {
    // Produces the local copy to send, in up to two stages: the delegate archives the item if it
    // is marked for that, then may process the result. When neither stage yields a file,
    // cachedFilePath is left alone and buildUploadRequest decides what to read.
    const QString cacheFolder = operation->cacheFolder();
    QString target;
    const QString pathInBucket = file->pathInBucket();
    // The bucket path is mirrored below the cache folder, so files of the same name from different
    // subfolders do not overwrite one another. A path that isContainedPath rejects is not used as
    // a location, and the file name alone decides.
    if (!pathInBucket.isEmpty() && isContainedPath(pathInBucket)) {
        const QString folder = QDir(cacheFolder).filePath(QFileInfo(pathInBucket.mid(1)).path());
        QDir().mkpath(folder);
        target = QDir(folder).filePath(QFileInfo(pathInBucket).fileName());
    } else {
        target = QDir(cacheFolder).filePath(detail::cacheComponent(file->fileName()));
    }
    const auto delegate = client.delegate();
    const auto config = client.config();
    bool succeeded = false;
    bool archived = false;
    if (file->autoArchived() && !self->isCancelled()) {
        const bool canArchive = delegate && delegate->implements(OstromFSDelegate::Method::ArchiveFolderAtPath);
        // The local archive swaps the last suffix for zip, while the bucket path below gets zip
        // appended. For /Apps/Tool.app the archive is Apps/Tool.zip in the cache folder and the
        // stored path is /Apps/Tool.app.zip.
        target = QFileInfo(target).path() + QLatin1Char('/') + QFileInfo(target).completeBaseName() + QStringLiteral(".zip");
        // An archive is mandatory for an item marked for it, since a directory cannot be sent as a
        // request body. A missing delegate, one without the method and a failed attempt all end
        // the whole upload.
        if (canArchive && delegate->ostromFSArchiveFolderAtPath(client, file->filePath(), target)) {
            if (!pathInBucket.isEmpty() && QFileInfo(pathInBucket).suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) != 0)
                file->setPathInBucket(pathInBucket + QStringLiteral(".zip"));
            file->setFileSize(quint64(QFileInfo(target).size()));
            succeeded = archived = true;
        } else {
            const QString reason =
                file->isFolder()
                    ? platform::format("Folders that have more than %i files or contain symbolic links have to be archived before uploading.",
                                       config ? config->autoFolderTarThreshold() : 0)
                    : QStringLiteral("Applications have to be archived before uploading.");
            const QString message =
                platform::format("%@ could not be uploaded because it could not be archived. %@", file->fileName(), reason);
            client._logErrorMessage("%@", message);
            operation->cancel();
            completeUpload(client, operation, nullptr, uploadError(message));
            return;
        }
    }
    if (delegate && delegate->implements(OstromFSDelegate::Method::ProcessForUpload)) {
        if (archived) {
            // The archive is moved to a generated name so that the delegate reads from one path
            // and writes to another. If it declines by returning false, the moved archive itself
            // is uploaded.
            const QString moved = QFileInfo(target).path() + QLatin1Char('/') + OstromFS::generateBucketID()
                                  + QStringLiteral(".") + QFileInfo(target).suffix();
            QFile::rename(target, moved);
            if (!delegate->ostromFSProcessForUpload(client, file, moved, target))
                target = moved;
        } else {
            // Without an archive the delegate reads the user's file directly. A false result means
            // there is no processed copy, and the step ends below without setting a cached path.
            succeeded = delegate->ostromFSProcessForUpload(client, file, file->filePath(), target);
        }
    }
    if (!succeeded)
        return;
    // Archiving and processing can take long, so cancellation is checked again afterwards; the
    // copy just made is removed because no request will send it.
    if (self->isCancelled()) {
        QFile::remove(target);
        return;
    }
    // From here on the copy stands for the file: its path is what gets opened, and its size is
    // what resume offsets and the stored size are compared with.
    file->setCachedFilePath(target);
    file->setFileSize(quint64(QFileInfo(target).size()));
    // The size was checked in uploadFile or during the folder walk, but an archive of many files
    // can exceed the limit although no single file does.
    if (const auto failure = client._fileSizeIsInLimts(*file)) {
        operation->cancel();
        completeUpload(client, operation, nullptr, failure);
    }
}

// The send step of one file.
void sendFile(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& file,
              const OstromFSBucketFilePtr& item, const QString& bucketID,
              const std::shared_ptr<platform::Operation>& finalOperation) {
    // The size is read when the step runs, after the archive step it depends on, so it is the size
    // of what would really be sent. An empty file is passed over without an error; finishUpload
    // objects if nothing at all was transferred.
    if (operation->state() == FileTransferState_Cancelled || file->fileSize() == 0)
        return;
    auto built = buildUploadRequest(client, operation, file, item, bucketID);
    if (!built) {
        completeUpload(client, operation, nullptr, built.error());
        return;
    }
    const OFSServiceRequestPtr request = *built;
    // The completion block is stored in the request, so a strong reference to the request inside
    // it would keep the request alive for good.
    const std::weak_ptr<OFSServiceRequest> weakRequest = request;
    request->setCompletionBlock([weakClient = client.weak_from_this(), weakRequest, file] {
        const auto client = weakClient.lock();
        const auto request = weakRequest.lock();
        if (!client || !request)
            return;
        // Failures are left to finishUpload, which looks at the requests once they have ended.
        // This block handles success alone.
        const int status = request->statusCode();
        if (status != 200 && status != 202)
            return;
        // This mark lets a resumed folder upload leave the file out in setUpUpload.
        file->setState(FileTransferState_Completed);
        file->setChecksumValue(detail::responseHeader(*request, QStringLiteral("x-ostrom-checksum")));
        client->_logDebugMessage("Completed uploading: %@, Transfer Rate: %f bytes/sec, duration: %f seconds, bytes transferred: %lli",
                                 file->pathInBucket().isEmpty() ? file->fileName() : file->pathInBucket(),
                                 request->uploadTransferRate(), request->uploadDuration(), qint64(request->bytesUploaded()));
        // The cached copy is deleted only after success. After a failure it stays, so that
        // settleResumeOffset can continue from the same bytes without building the archive again.
        if (const QString cached = file->cachedFilePath(); !cached.isEmpty())
            QFile::remove(cached);
    });
    // The final operation already depends on the send step that is running now, so it cannot have
    // started and can still take on a new dependency. Adding it after this step ended could let
    // the final step run before the request is done.
    finalOperation->addDependency(request);
    operation->addStep(request);
    client._sendRequest(request, bucketID, OstromFSOperationType_Upload);
}

// A resumed file takes what the service holds as its offset when that is a
// proper start of the file; true when it still needs its archive step.
bool settleResumeOffset(OstromFS& client, const OstromFSBucketFilePtr& file) {
    struct Answer {
        platform::Mutex mutex;
        std::condition_variable_any cv;
        std::optional<std::pair<qint64, bool>> value TESSERA_GUARDED_BY(mutex);
    };
    // Shared with the callback, so the mutex and the condition outlive whichever side finishes
    // last.
    auto answer = std::make_shared<Answer>();
    client._fetchLengthOfFileInOstromFS(file, [answer](qint64 length, const platform::OptionalError& failure) {
        platform::MutexLock lock(answer->mutex);
        answer->value = std::pair(length, !failure);
        answer->cv.notify_all();
    });
    std::pair<qint64, bool> settled;
    {
        platform::MutexUniqueLock lock(answer->mutex);
        // Turns the asynchronous query into a blocking one: setup stays here until the callback
        // has stored an answer. The loop is needed because a condition variable may wake without a
        // notification.
        while (!answer->value.has_value())
            answer->cv.wait(lock);
        settled = *answer->value;
    }
    const auto [length, ok] = settled;
    // For a file of 1000 bytes, a held length of 400 gives offset 400. A length of 1000 or more, a
    // length of 0 and a failed query all give 0, so the file is sent from the start.
    file->setUploadOffset(ok && length > 0 && quint64(length) < file->fileSize() ? length : 0);
    if (!file->cachedFilePath().isEmpty() && file->uploadOffset() > 0) {
        const QFileInfo cached(file->cachedFilePath());
        // An offset into a copy that no longer exists or is empty has no meaning. The file starts
        // over and the archive step makes a new copy.
        if (!cached.exists() || cached.size() == 0) {
            file->setUploadOffset(0);
            return true;
        }
        // The copy is still there, so archiving is skipped. Building it again could give different
        // bytes, which would not continue what the service already holds.
        return false;
    }
    return true;
}

// Builds the graph of steps for one upload: for each file an optional archive step, then a send
// step that adds its request while running, and one final step that waits for all of them. It runs
// on the upload handling queue and may block there while resume offsets are queried.
void setUpUpload(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& item) {
    platform::OptionalError authError;
    // Called here for its error alone: an upload that cannot be authorised ends before any archive
    // is made or file is read.
    client._fetchAuthroizationHeadersForOpType(OstromFSOperationType_Upload, item->bucketID(), authError);
    if (authError) {
        completeUpload(client, operation, nullptr, authError);
        return;
    }
    const bool resuming = isUploadResume(item->state());
    QList<OstromFSBucketFilePtr> files;
    for (const auto& subfile : item->subfiles()) {
        if (!resuming || subfile->state() != FileTransferState_Completed)
            files.append(subfile);
    }
    // A single file, a package and an archived folder have no subfiles, so the item itself is the
    // file to send. The configured checksum fills in only when the item names none.
    if (item->subfiles().isEmpty()) {
        const auto config = client.config();
        if (item->checksumAlgo() == OstromFSChecksum_None && config)
            item->setChecksumAlgorithm(config->defaultChecksum());
        files.append(item);
    }
    const std::weak_ptr<OstromFSOperation> weakOperation = operation;
    const auto weakClient = client.weak_from_this();
    // The operation holds this step, so the step refers back to it weakly. The step does nothing
    // if the client or the operation is gone by the time it runs.
    auto finalOperation = platform::BlockOperation::create([weakClient, weakOperation, item] {
        const auto client = weakClient.lock();
        const auto operation = weakOperation.lock();
        if (client && operation)
            finishUpload(*client, operation, item);
    });
    finalOperation->setQueuePriority(platform::Operation::VeryHigh);
    operation->addStep(finalOperation);
    const QString bucketID = item->bucketID();
    for (const auto& file : files) {
        const bool needsArchive = isUploadResume(file->state()) ? settleResumeOffset(client, file) : true;
        // The final step depends on the send step. A strong reference in the other direction would
        // tie the two together in a cycle.
        const std::weak_ptr<platform::Operation> weakFinal = finalOperation;
        auto send = platform::BlockOperation::create([weakClient, weakOperation, file, item, bucketID, weakFinal] {
            const auto client = weakClient.lock();
            const auto operation = weakOperation.lock();
            const auto finalOperation = weakFinal.lock();
            if (client && operation && finalOperation)
                sendFile(*client, operation, file, item, bucketID, finalOperation);
        });
        operation->addStep(send);
        if (needsArchive) {
            // The step sees whether it was cancelled while it ran.
            auto self = std::make_shared<std::weak_ptr<platform::Operation>>();
            // The block needs its own operation to ask about cancellation, but that exists only
            // once create has returned. The shared holder is filled in right after, before the
            // step is queued, and it is weak so that the step does not keep itself alive.
            auto archive = platform::BlockOperation::create([weakClient, weakOperation, file, self] {
                const auto client = weakClient.lock();
                const auto operation = weakOperation.lock();
                const auto me = self->lock();
                if (client && operation && me)
                    prepareForUpload(*client, operation, file, me);
            });
            *self = archive;
            operation->addStep(archive);
            // Dependencies are set before a step enters the queue, as a queued step with none left
            // may start at once. The final step waits for the archive as well as the send.
            finalOperation->addDependency(archive);
            send->addDependency(archive);
            client.processingQ().addOperation(archive);
        }
        finalOperation->addDependency(send);
        client.processingQ().addOperation(send);
    }
    // Queued last, when it depends on the steps of all files; queued earlier it could run with
    // part of the uploads still to come.
    client.processingQ().addOperation(finalOperation);
}

} // namespace

// --- validation helpers ---------------------------------------------------------------

platform::OptionalError OstromFS::_hasReadAccessToFileAtURL(const QString& path, bool isFolder) const {
    // A folder also needs the execute permission: read access lists its names, but reaching the
    // entries inside requires search access.
    const int mode = R_OK | (isFolder ? X_OK : 0);
    if (::access(QFile::encodeName(path).constData(), mode) != 0)
        return uploadError(platform::format("You do not have read access to: %@", QFileInfo(path).fileName()));
    return std::nullopt;
}

// Applies when the configuration limits sizes. The margin of 1 MiB is added to the threshold: with
// a threshold of 2147483648 bytes, a file is refused from 2148532224 bytes on, while the message
// names the threshold itself.
platform::OptionalError OstromFS::_fileSizeIsInLimts(const OstromFSBucketFile& file) const {
    const auto config = this->config();
    if (!config || !config->_limitSizeToTwoGB())
        return std::nullopt;
    const quint64 threshold = config->scanFileThreshold();
    if (file.fileSize() >= threshold + 1048576) {
        const double gigabytes = double(threshold) / 1073741824.0;
        return uploadError(platform::format("File (%@) is larger than %.2f GB. Only files upto %.2f GB can be uploaded.",
                                            file.fileName(), gigabytes, gigabytes));
    }
    return std::nullopt;
}

// Follows links one at a time and returns the first path that is not a link, provided it exists. A
// dangling link, an unreadable link and a chain that is too long give no result.
std::optional<QString> OstromFS::_stringByIterativelyResolvingSymlinkOrAliasPath(const QString& path) {
    QString current = path;
    // A chain of links that leads back to itself ends after this many.
    for (int followed = 0; followed <= MostLinksFollowedOnUpload; ++followed) {
        if (!isSymbolicLinkAt(current))
            return QFileInfo::exists(current) ? std::optional(current) : std::nullopt;
        char text[4096];
        const ssize_t length = ::readlink(QFile::encodeName(current).constData(), text, sizeof text);
        if (length <= 0)
            return std::nullopt;
        // readlink does not end its text with a null byte, so the length has to be passed along.
        const QString destination = QFile::decodeName(QByteArray(text, int(length)));
        // A relative target is resolved against the folder of the link and not the working
        // directory: /data/links/a pointing to ../files/b becomes /data/files/b.
        current = destination.startsWith(QLatin1Char('/'))
                      ? QDir::cleanPath(destination)
                      : QDir::cleanPath(QFileInfo(current).path() + QLatin1Char('/') + destination);
    }
    return std::nullopt;
}

// --- the upload -------------------------------------------------------------------------

OstromFSOperationPtr OstromFS::uploadFile(const OstromFSBucketFilePtr& file, OstromFSProgressHandler progressHandler,
                                          OstromFSUploadCompletionHandler completionHandler) {
    // Refusals made in this method call the completion handler at once on the caller's thread and
    // return null. The handler is captured by reference, which is fine as refuse does not outlive
    // the call.
    auto refuse = [&completionHandler](const platform::Error& failure) -> OstromFSOperationPtr {
        if (completionHandler)
            completionHandler(nullptr, failure);
        return nullptr;
    };
    const auto credential = this->credential();
    file->setOstromFSMetaDataValue(OstromFSBucketFile::CreatorZUIDKey, credential ? credential->userZUID() : QVariant());
    file->setUploadedByPersonName(credential ? credential->userName() : QString());
    if (const auto failure = _ostromConnectivityCheck())
        return refuse(*failure);
    const auto config = this->config();
    const quint64 maxPartSize = config ? config->maxPartSize() : 0;
    // A maximum of 0 means there is none to check. Dynamic sizes are capped in settlePartSize, so
    // this concerns sizes set by the caller.
    if (maxPartSize != 0 && file->partSize() > maxPartSize)
        return refuse(error(ErrorPartTooLarge,
                            platform::format("Specified segment size (%.2f MB) is larger than the maximum allowed "
                                             "segment size (%.2f MB). Please try with a smaller segment size.",
                                             double(file->partSize()) / 1048576.0, double(maxPartSize) / 1048576.0)));
    if (!QFileInfo::exists(file->filePath()))
        return refuse(uploadError(platform::format("No file exists at path: %@", file->filePath())));
    if (const auto failure = _hasReadAccessToFileAtURL(file->filePath(), file->isFolder()))
        return refuse(*failure);
    if (file->isFolder() && config && !config->supportFolderUploads())
        return refuse(uploadError(QStringLiteral("Folder uploads are not supported.")));

    auto operation = OstromFSOperation::init();
    operation->setType(OstromFSOperationType_Upload);
    operation->setUploadProgressHandler(progressHandler);
    operation->setUploadCompletionHandler(completionHandler);
    OstromFSBucketFilePtr item;
    // A paused file is continued as the same object, so its subfiles with their completed marks
    // and its cached path carry over. A new upload works on a copy, which keeps the later changes
    // to path, size and subfiles away from the caller's object.
    if (file->state() == FileTransferState_UploadPaused) {
        file->setState(FileTransferState_ResumingUpload);
        item = file;
    } else {
        file->setState(FileTransferState_WaitingForUpload);
        item = file->copy();
    }
    const QString cacheFolder = QDir(QDir(_cacheDirectory()).filePath(detail::cacheComponent(item->bucketID())))
                                    .filePath(QStringLiteral("uploads"));
    if (!QDir().mkpath(cacheFolder))
        return refuse(platform::Error(QStringLiteral("NSCocoaErrorDomain"), 513,
                                      platform::format("You don’t have permission to save the file “%@”.", cacheFolder)));
    operation->setCacheFolder(cacheFolder);

    // Resolved before the package check and the folder walk, so both see the real location. When
    // the link cannot be resolved the path is left as it is.
    if (isSymbolicLinkAt(item->filePath())) {
        if (const auto resolved = _stringByIterativelyResolvingSymlinkOrAliasPath(item->filePath()))
            item->setFilePath(*resolved);
    }
    const bool limitSize = config && config->_limitSizeToTwoGB();
    // A package is a directory on disk but is stored as one archived file, so it loses its folder
    // mark and fetchStoredItem asks for it by file ID.
    if (isFilePackageAt(item->filePath())) {
        item->setAutoArchived(true);
        // A resumed folder is not walked again: that would replace the subfiles and lose which of
        // them are already completed.
        item->setFolder(false);
    } else if (item->isFolder() && !isUploadResume(item->state())) {
        FolderEntries entries;
        item->setSubfiles({});
        const QString parentPath = QFileInfo(item->filePath()).path();
        enumerateFolder(*this, item->filePath(), item, parentPath, limitSize, entries);
        if (entries.failure)
            return refuse(*entries.failure);
        if (entries.hasLink) {
            item->setAutoArchived(true);
        } else if (entries.found == 0) {
            return refuse(uploadError(platform::format("%@ is empty.", item->fileName())));
        } else if (entries.readable == 0) {
            return refuse(uploadError(
                platform::format("%@ cannot be uploaded because it does not contain any readable files.", item->fileName())));
        } else if (quint64(entries.readable) > (config ? config->autoFolderTarThreshold() : 100)) {
            item->setAutoArchived(true);
        } else {
            item->setSubfiles(entries.files);
        }
    } else if (!item->isFolder() && limitSize) {
        if (const auto failure = _fileSizeIsInLimts(*item))
            return refuse(*failure);
    }

    // The item and the client are attached and the operation is registered before the setup is
    // queued, because the setup may fail at once and completeUpload then removes the operation
    // from the active transfers.
    operation->setActionOnFile(item);
    operation->setOstrom(shared_from_this());
    item->setTransferOp(operation);
    _addOperationToActiveTransfers(operation);
    // The setup runs elsewhere since it may wait for the service, so the caller gets the operation
    // back right away. The client is held weakly, and nothing happens if it is gone by then.
    d->uploadHandlingQ->async([weak = weak_from_this(), operation, item] {
        if (const auto client = weak.lock())
            setUpUpload(*client, operation, item);
    });
    return operation;
}

// Continues through uploadFile with a new operation, and the caller has to use the returned one
// from then on. Without connectivity the handler gets the error and the old operation comes back
// unchanged, so it can be resumed later; any other refusal returns null.
OstromFSOperationPtr OstromFS::resumeUploadOfOperation(const OstromFSOperationPtr& operation,
                                                       OstromFSProgressHandler progressHandler,
                                                       OstromFSUploadCompletionHandler completionHandler) {
    if (const auto failure = _ostromConnectivityCheck()) {
        if (completionHandler)
            completionHandler(nullptr, failure);
        return operation;
    }
    const qint32 state = operation->state();
    // Calling this in another state, or for another type of operation, is treated as a programming
    // error and throws instead of reaching the completion handler.
    if (state != FileTransferState_UploadPaused && state != FileTransferState_UploadInterrupted)
        throw transfer::RaisedException(transfer::InternalInconsistencyException,
                                        QStringLiteral("Resume can only be performed on a paused action item."));
    if (operation->type() != OstromFSOperationType_Upload)
        throw transfer::RaisedException(transfer::InternalInconsistencyException,
                                        QStringLiteral("You can only resume on an action item of type 'upload'"));
    const auto file = operation->actionOnFile();
    // An interrupted item carries a different state, and uploadFile recognises a continuation by
    // the paused state alone. Without this line it would copy the item and start over as a new
    // upload.
    file->setState(FileTransferState_UploadPaused);
    auto resumed = uploadFile(file, std::move(progressHandler), std::move(completionHandler));
    if (resumed) {
        if (!operation->cacheFolder().isEmpty())
            resumed->setCacheFolder(operation->cacheFolder());
        resumed->setOstrom(shared_from_this());
    }
    return resumed;
}

} // namespace legacystorage
