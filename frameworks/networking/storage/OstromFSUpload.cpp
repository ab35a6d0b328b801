// Uploads of whole files: validation, folders and archives, the PutFile and
// PutFileResume requests, the final step, resume and cancel.
#include "OstromFSPrivate.h"

#include "FolderArchive.h"
#include "OFSFileInputStream.h"
#include "OFSMultiPartInputStream.h"

#include "libs/transfer/RaisedException.h"
#include "platform/FileItems.h"
#include "platform/Json.h"
#include "platform/Mutex.h"
#include "platform/PercentEncoding.h"
#include "platform/Value.h"
#include "platform/http/Response.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <condition_variable>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ostromfs::detail;

const QString PutFileCancelVerb = QStringLiteral("PutFileCancel");
const QString CancelMultipartVerb = QStringLiteral("CancelMultipartPutFile");
constexpr int MostLinksFollowed = 32;

platform::Error uploadError(const QString& description) {
    return ostromfs::error(ostromfs::ErrorValidation, description);
}

bool isUploadResume(qint32 state) {
    return state == FileTransferState_UploadPaused || state == FileTransferState_ResumingUpload;
}

bool isSymbolicLink(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::optional<int> posixPermissions(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return int(status.st_mode & 07777);
}

QString sizeLimitMessage(const OstromFSBucketFile& file, quint64 threshold) {
    const double gigabytes = double(threshold) / 1073741824.0;
    return platform::format("File (%@) is larger than %.2f GB. Only files upto %.2f GB can be uploaded.", file.fileName(),
                            gigabytes, gigabytes);
}

// The stored size of the uploaded item, as the service's metadata gives it.
bool storedWhole(const OstromFSBucketFile& sent, const OstromFSBucketFile& stored) {
    return sent.isFolder() || stored.isFolder() || stored.fileSize() == sent.fileSize();
}

} // namespace

namespace ostromfs::detail {

QString cacheComponent(const QString& identifier) {
    if (platform::isPlainFileName(identifier))
        return identifier;
    return platform::percentEncoded(identifier, platform::CharacterSet::unreserved().removing(u"."))
        .value_or(OstromFS::generateBucketID());
}

bool hasStopped(qint32 state) {
    switch (state) {
    case FileTransferState_Cancelled:
    case FileTransferState_UploadPaused:
    case FileTransferState_DownloadPaused:
    case FileTransferState_UploadInterrupted:
    case FileTransferState_DownloadInterrupted:
    case FileTransferState_Completed:
    case FileTransferState_Error:
        return true;
    default:
        return false;
    }
}

bool isFilePackage(const QString& path) {
    static const QStringList packageExtensions{QStringLiteral("app"), QStringLiteral("bundle"),
                                               QStringLiteral("framework"), QStringLiteral("plugin"),
                                               QStringLiteral("xpc"), QStringLiteral("pkg")};
    const QFileInfo info(path);
    return info.isDir() && packageExtensions.contains(info.suffix(), Qt::CaseInsensitive);
}

void reportUploadProgress(OstromFS& client, const OstromFSOperationPtr& operation, bool interrupted,
                          const OstromFSBucketFilePtr& callersFile) {
    if (interrupted) {
        if (const auto item = operation->actionOnFile())
            item->setState(FileTransferState_UploadInterrupted);
        if (callersFile)
            callersFile->setState(FileTransferState_UploadInterrupted);
    }
    const quint64 transferred = operation->bytesTransferred(), total = operation->totayBytesToTransfer();
    client.progressCallBackQ()->async([operation, transferred, total, interrupted] {
        if (const auto handler = operation->uploadProgressHandler())
            handler(transferred, total, interrupted);
    });
}

void completeUpload(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& file,
                    const platform::OptionalError& error) {
    if (!operation->claimCompletion())
        return;
    platform::Queue::global()->async([client = client.shared_from_this(), operation, file, error] {
        if (const auto handler = operation->uploadCompletionHandler()) {
            // A failed upload never counts as completed.
            operation->setState(error ? FileTransferState_Error : FileTransferState_Completed);
            handler(file, error);
        }
        client->_removeOperationFromActiveTransfers(operation);
    });
}

} // namespace ostromfs::detail

// --- validation helpers ---------------------------------------------------------------

platform::OptionalError OstromFS::_hasReadAccessToFileAtURL(const QString& path, bool isFolder) const {
    const int mode = R_OK | (isFolder ? X_OK : 0);
    if (::access(QFile::encodeName(path).constData(), mode) != 0)
        return uploadError(platform::format("You do not have read access to: %@", QFileInfo(path).fileName()));
    return std::nullopt;
}

platform::OptionalError OstromFS::_fileSizeIsInLimts(const OstromFSBucketFile& file) const {
    const auto config = this->config();
    if (!config || !config->_limitSizeToTwoGB())
        return std::nullopt;
    const quint64 threshold = config->scanFileThreshold();
    if (file.fileSize() >= threshold + 1048576)
        return uploadError(sizeLimitMessage(file, threshold));
    return std::nullopt;
}

std::optional<QString> OstromFS::_stringByConditionallyResolvingSymlink(const QString& path) {
    if (!isSymbolicLink(path))
        return std::nullopt;
    const QString target = QFile::symLinkTarget(path);
    if (target.isEmpty()) {
        // A link to nothing: its text, made absolute, still names where it points.
        char text[4096];
        const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
        if (length <= 0)
            return std::nullopt;
        const QString destination = QFile::decodeName(QByteArray(text, int(length)));
        return destination.startsWith(QLatin1Char('/')) ? destination
                                                        : QDir::cleanPath(QFileInfo(path).path() + QLatin1Char('/') + destination);
    }
    return QDir::cleanPath(target);
}

std::optional<QString> OstromFS::_stringByIterativelyResolvingSymlinkOrAliasPath(const QString& path) {
    QString current = path;
    // A chain of links that leads back to itself ends after this many.
    for (int followed = 0; followed <= MostLinksFollowed; ++followed) {
        struct stat status {};
        if (::lstat(QFile::encodeName(current).constData(), &status) != 0)
            return std::nullopt;
        if (!S_ISLNK(status.st_mode))
            return current;
        const auto next = _stringByConditionallyResolvingSymlink(current);
        if (!next)
            return std::nullopt;
        current = *next;
    }
    return std::nullopt;
}

platform::OptionalError OstromFS::_uploadValidationOfFile(const OstromFSBucketFilePtr& file, bool supportFolderUploads) {
    if (auto error = _ostromConnectivityCheck())
        return error;
    if (file->isFolder()) {
        if (!supportFolderUploads)
            return uploadError(QStringLiteral("Folder uploads are not supported."));
    } else if (!QFileInfo::exists(file->filePath())) {
        return uploadError(platform::format("No file exists at path: %@", file->filePath()));
    }
    if (auto error = _hasReadAccessToFileAtURL(file->filePath(), file->isFolder()))
        return error;
    if (auto error = _fileSizeIsInLimts(*file))
        return error;
    const auto config = this->config();
    const quint64 maxPartSize = config ? config->maxPartSize() : 0;
    if (maxPartSize != 0 && file->partSize() > maxPartSize)
        return ostromfs::error(ostromfs::ErrorPartTooLarge,
                               platform::format("Specified segment size (%.2f MB) is larger than the maximum allowed "
                                                "segment size (%.2f MB). Please try with a smaller segment size.",
                                                double(file->partSize()) / 1048576.0, double(maxPartSize) / 1048576.0));
    if (isSymbolicLink(file->filePath())) {
        _logDebugMessage("Input file/folder (%@) at path (%@) is an sym link. Will try to resolve actual file/folder",
                         file->fileName(), file->filePath());
        if (const auto resolved = _stringByIterativelyResolvingSymlinkOrAliasPath(file->filePath())) {
            _logDebugMessage("Resolved path: %@", *resolved);
            file->setFilePath(*resolved);
        }
    }
    const auto credential = this->credential();
    file->setOstromFSMetaDataValue(OstromFSBucketFile::CreatorZUIDKey, credential ? credential->userZUID() : QVariant());
    file->setUploadedByPersonName(credential ? credential->userName() : QString());
    return std::nullopt;
}

// --- the whole-file upload ----------------------------------------------------------------------

namespace {

// The entries of a folder to upload file by file, as the enumeration of the
// platform finds them: hidden items and the insides of packages are skipped,
// and a folder that cannot be read is passed over.
struct FolderEntries {
    QList<OstromFSBucketFilePtr> files;
    int readable = 0;
    int found = 0;
    bool hasLink = false;
    platform::OptionalError error;
};

void enumerate(OstromFS& client, const QString& folder, const OstromFSBucketFilePtr& item, const QString& parentPath,
               bool limitSize, FolderEntries& entries) {
    const QFileInfoList listing =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : listing) {
        if (entries.hasLink || entries.error)
            return;
        ++entries.found;
        const QString path = entry.absoluteFilePath();
        const bool isFolder = entry.isDir() && !entry.isSymLink();
        if (client._hasReadAccessToFileAtURL(path, isFolder)) {
            client._logInfoMessage("No Read access to file. Not uploading. %@", QUrl::fromLocalFile(path).toString());
            continue;
        }
        ++entries.readable;
        if (entry.isSymLink()) {
            entries.hasLink = true;
            return;
        }
        const bool package = isFolder && isFilePackage(path);
        if (isFolder && !package) {
            enumerate(client, path, item, parentPath, limitSize, entries);
            continue;
        }
        auto file = OstromFSBucketFile::createForUploadingFileAtPath(path, item->bucketID());
        file->setAutoArchived(package);
        const QString relative = parentPath == QLatin1String("/") ? path.mid(1) : path.mid(parentPath.size() + 1);
        file->setPathInBucket(QStringLiteral("/") + relative);
        file->setState(item->state());
        if (limitSize) {
            if (auto error = client._fileSizeIsInLimts(*file)) {
                entries.error = error;
                return;
            }
        }
        entries.files.append(file);
        item->setFileSize(item->fileSize() + quint64(std::max<qint64>(entry.size(), 0)));
    }
}

// Runs `work` on the client's processing queue as a step of the operation.
std::shared_ptr<platform::BlockOperation> step(std::function<void()> work) {
    return platform::BlockOperation::create(std::move(work));
}

// The request of one file: PutFile with the multipart body, or PutFileResume
// from the stored length; nullptr and an error when the file to send is gone.
platform::Expected<OFSServiceRequestPtr> buildUploadRequest(OstromFS& client, const OstromFSOperationPtr& operation,
                                                            const OstromFSBucketFilePtr& file,
                                                            const OstromFSBucketFilePtr& item, const QString& bucketID) {
    const QString source = file->cachedFilePath().isEmpty() ? file->filePath() : file->cachedFilePath();
    if (const auto permissions = posixPermissions(file->filePath()))
        file->setOstromFSMetaDataValue(OstromFSBucketFile::FilePosixPermissionsKey, platform::number(qint64(*permissions)));
    const auto credential = client.credential();
    file->setOstromFSMetaDataValue(OstromFSBucketFile::CreatorZUIDKey, credential ? credential->userZUID() : QVariant());
    const qint64 offset = file->uploadOffset();
    operation->addTotayBytesToTransfer(quint64(std::max<qint64>(offset, 0)));
    operation->addBytesTransferred(quint64(std::max<qint64>(offset, 0)));
    if (file->pathInBucket().isEmpty())
        file->setPathInBucket(QStringLiteral("/") + file->fileName());
    const auto config = client.config();
    const QString algorithm = ostromfs::checksumAlgorithmAsString(file->checksumAlgo());
    OFSServiceRequestPtr request;
    qint64 bodyLength = 0;
    if (offset < 1) {
        const QByteArray metadata = platform::writeJson(client._createMetaDataDictForFile(file)).valueOr({});
        const QVariantMap tags = file->uploadTags();
        const bool sendTags = config && config->taggingEnabled() && !tags.isEmpty();
        const QByteArray tagsJson = sendTags ? platform::writeJson(tags).valueOr({}) : QByteArray();
        auto makeBody = [source, metadata, sendTags, tagsJson]() -> std::shared_ptr<OFSMultiPartInputStream> {
            auto body = std::make_shared<OFSMultiPartInputStream>();
            body->addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("metadata"), QString::fromUtf8(metadata)));
            if (sendTags)
                body->addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("tags"), QString::fromUtf8(tagsJson)));
            body->addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("file"), QUrl::fromLocalFile(source)));
            body->initStreams();
            return body;
        };
        std::shared_ptr<OFSMultiPartInputStream> body;
        try {
            body = makeBody();
        } catch (const transfer::RaisedException& exception) {
            return uploadError(exception.reason());
        }
        request = OFSServiceRequest::initWithURL(client._urlOfVerb(QStringLiteral("PutFile"), file->fileID()),
                                                 OFSServiceRequest::POST, body,
                                                 [makeBody]() -> std::shared_ptr<platform::InputStream> {
                                                     try {
                                                         return makeBody();
                                                     } catch (const transfer::RaisedException&) {
                                                         return nullptr;
                                                     }
                                                 });
        bodyLength = qint64(body->contentLength());
        QVariantMap headers{{QStringLiteral("Content-Length"), QString::number(bodyLength)},
                            {QStringLiteral("Content-Type"),
                             platform::format("multipart/form-data; boundary=%@", body->multiPartBoundary())},
                            {QStringLiteral("x-ostrom-filepath"), OstromFS::_URLEncodeFileID(file->pathInBucket())},
                            {QStringLiteral("x-ostrom-encoded-filePath"), QStringLiteral("true")},
                            {QStringLiteral("x-ostrom-bucket"), bucketID}};
        file->setPartSize(client._calculatePartSizeForFile(file));
        if (file->partSize() != 0)
            headers.insert(QStringLiteral("x-ostrom-part-size"), QString::number(file->partSize()));
        if (!algorithm.isEmpty())
            headers.insert(QStringLiteral("x-ostrom-checksum"), algorithm);
        request->addHTTPHeaderFields(headers);
        operation->addTotayBytesToTransfer(quint64(bodyLength));
    } else {
        auto makeBody = [&client, source, offset]() {
            auto body = OFSSeekableInputStream::initWithFileAtPath(source);
            client._logDebugMessage("Seeking to %lli bytes", offset);
            body->seek(quint64(offset));
            client._logDebugMessage("Finished seeking");
            return body;
        };
        const auto body = makeBody();
        request = OFSServiceRequest::initWithURL(
            client._urlOfVerb(QStringLiteral("PutFileResume"), file->fileID()), OFSServiceRequest::POST, body,
            [client = client.shared_from_this(), source, offset]() -> std::shared_ptr<platform::InputStream> {
                auto fresh = OFSSeekableInputStream::initWithFileAtPath(source);
                fresh->seek(quint64(offset));
                return fresh;
            });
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
    double timeout = 60.0;
    if (config && config->virusScan() == OstromFSConfig::VirusScanSync)
        timeout = std::max(timeout, double(bodyLength / 1024) * 0.1);
    request->setTimeoutInteval(timeout);
    const std::weak_ptr<OstromFSOperation> weakOperation = operation;
    request->setProgressHandlerForSendRequest([weakClient = client.weak_from_this(), weakOperation, file,
                                               item](qint64 bytesSent, qint64, qint64) {
        const auto client = weakClient.lock();
        const auto operation = weakOperation.lock();
        if (!client || !operation || !operation->setStateUnless(FileTransferState_Uploading, hasStopped))
            return;
        file->setState(FileTransferState_Uploading);
        item->setState(FileTransferState_Uploading);
        // A stop that came meanwhile has its own state on the files as well.
        if (const qint32 now = operation->state(); hasStopped(now)) {
            file->setState(now);
            item->setState(now);
            return;
        }
        operation->addBytesTransferred(quint64(std::max<qint64>(bytesSent, 0)));
        reportUploadProgress(*client, operation, false);
    });
    OstromFS::_assignPriorityForTransferRequest(*request, *file);
    return request;
}

// The metadata of what was stored, for the completion handler.
void fetchStoredItem(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& item) {
    auto finish = [client = client.shared_from_this(), operation](const OstromFSBucketFilePtr& stored,
                                                                 const platform::OptionalError& error) {
        completeUpload(*client, operation, stored, error);
    };
    if (item->isFolder() && !item->autoArchived()) {
        client._fetchOstromItemWithID(QStringLiteral("/") + QFileInfo(item->filePath()).fileName(), item->bucketID(), 1,
                                      finish);
        return;
    }
    client.getMetadataOfFileWithID(
        item->fileID(), item->bucketID(),
        [item, finish](const OstromFSBucketFilePtr& stored, const platform::OptionalError& error) {
            if (error || !stored) {
                finish(stored, error);
                return;
            }
            stored->setChecksumAlgorithm(item->checksumAlgo());
            stored->setChecksumValue(item->checksumValue());
            stored->setAppMetaData(item->appMetaData());
            if (!storedWhole(*item, *stored)) {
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
void finalStep(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& item,
               const OstromFSBucketFilePtr& callersFile) {
    const qint32 state = operation->state();
    if (state == FileTransferState_Cancelled || state == FileTransferState_UploadPaused) {
        if (state == FileTransferState_Cancelled)
            client._logInfoMessage("Upload of %@ was cancelled.", item->fileName());
        return;
    }
    if (state == FileTransferState_UploadInterrupted) {
        reportUploadProgress(client, operation, true, callersFile);
        client._logInfoMessage("Upload of %@ was Interrupted.", item->fileName());
        return;
    }
    for (const auto& each : operation->operations()) {
        const auto request = std::dynamic_pointer_cast<OFSServiceRequest>(each);
        if (!request || request->isCancelled())
            continue;
        const int status = request->statusCode();
        if (status == 200 || status == 202)
            continue;
        const platform::Error error = client._parseErrorFromCompletedRequest(*request);
        if (client._isNetworkFailureError(error)) {
            client._logErrorMessage("Network lost when uploading %@, bytes transferred: %li, expected total bytes: %li",
                                    item->fileName(), operation->bytesTransferred(), operation->totayBytesToTransfer());
            operation->pause();
            operation->setState(FileTransferState_UploadInterrupted);
            reportUploadProgress(client, operation, true, callersFile);
        } else {
            completeUpload(client, operation, nullptr, error);
        }
        return;
    }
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
void archiveStep(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& file,
                 const std::shared_ptr<platform::Operation>& self) {
    const QString cacheFolder = operation->cacheFolder();
    QString target;
    const QString pathInBucket = file->pathInBucket();
    if (!pathInBucket.isEmpty() && ostromfs::isContainedPath(pathInBucket)) {
        const QString folder = QDir(cacheFolder).filePath(QFileInfo(pathInBucket.mid(1)).path());
        QDir().mkpath(folder);
        target = QDir(folder).filePath(QFileInfo(pathInBucket).fileName());
    } else {
        target = QDir(cacheFolder).filePath(cacheComponent(file->fileName()));
    }
    const auto delegate = client.delegate();
    const auto config = client.config();
    bool succeeded = false;
    bool archived = false;
    if (file->autoArchived() && !self->isCancelled()) {
        const bool canArchive = delegate && delegate->implements(OstromFSDelegate::Method::ArchiveFolderAtPath);
        target = QFileInfo(target).path() + QLatin1Char('/') + QFileInfo(target).completeBaseName() + QStringLiteral(".zip");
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
            const QString moved = QFileInfo(target).path() + QLatin1Char('/') + OstromFS::generateBucketID()
                                  + QStringLiteral(".") + QFileInfo(target).suffix();
            QFile::rename(target, moved);
            if (!delegate->ostromFSProcessForUpload(client, file, moved, target))
                target = moved;
        } else {
            succeeded = delegate->ostromFSProcessForUpload(client, file, file->filePath(), target);
        }
    }
    if (!succeeded)
        return;
    if (self->isCancelled()) {
        QFile::remove(target);
        return;
    }
    file->setCachedFilePath(target);
    file->setFileSize(quint64(QFileInfo(target).size()));
    if (const auto error = client._fileSizeIsInLimts(*file)) {
        operation->cancel();
        completeUpload(client, operation, nullptr, error);
    }
}

// The send step of one file.
void sendStep(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& file,
              const OstromFSBucketFilePtr& item, const QString& bucketID,
              const std::shared_ptr<platform::Operation>& finalOperation) {
    if (operation->state() == FileTransferState_Cancelled || file->fileSize() == 0)
        return;
    if (file->autoArchived()) {
        if (const auto error = client._fileSizeIsInLimts(*file)) {
            completeUpload(client, operation, nullptr, error);
            operation->cancel();
            return;
        }
    }
    auto built = buildUploadRequest(client, operation, file, item, bucketID);
    if (!built) {
        completeUpload(client, operation, nullptr, built.error());
        return;
    }
    const OFSServiceRequestPtr request = *built;
    const std::weak_ptr<OFSServiceRequest> weakRequest = request;
    request->setCompletionBlock([weakClient = client.weak_from_this(), weakRequest, file] {
        const auto client = weakClient.lock();
        const auto request = weakRequest.lock();
        if (!client || !request)
            return;
        const int status = request->statusCode();
        if (status != 200 && status != 202)
            return;
        file->setState(FileTransferState_Completed);
        file->setChecksumValue(request->httpResponse()->valueForHTTPHeaderField(QStringLiteral("x-ostrom-checksum")));
        client->_logInfoMessage("Completed uploading: %@, Transfer Rate: %f bytes/sec, duration: %f seconds, bytes transferred: %lli",
                                file->pathInBucket().isEmpty() ? file->fileName() : file->pathInBucket(),
                                request->uploadTransferRate(), request->uploadDuration(), qint64(request->bytesUploaded()));
        if (const QString cached = file->cachedFilePath(); !cached.isEmpty())
            QFile::remove(cached);
    });
    finalOperation->addDependency(request);
    operation->addStep(request);
    client._sendRequest(request, bucketID, OstromFSOperationType_Upload);
}

// Settles the offset of a resumed file with the service; true when it still
// needs its archive step.
bool settleResumeOffset(OstromFS& client, const OstromFSBucketFilePtr& file) {
    struct Answer {
        platform::Mutex mutex;
        platform::ConditionVariable cv;
        std::optional<std::pair<qint64, bool>> value TESSERA_GUARDED_BY(mutex);
    };
    auto answer = std::make_shared<Answer>();
    client._fetchLengthOfFileInOstromFS(file, [answer](qint64 length, const platform::OptionalError& error) {
        platform::MutexLock lock(answer->mutex);
        answer->value = std::pair(length, !error);
        answer->cv.notify_all();
    });
    std::pair<qint64, bool> value;
    {
        platform::MutexUniqueLock lock(answer->mutex);
        answer->cv.wait(lock, [&]() TESSERA_REQUIRES(answer->mutex) { return answer->value.has_value(); });
        value = *answer->value;
    }
    const auto [length, ok] = value;
    if (ok && length > 0 && quint64(length) < file->fileSize())
        file->setUploadOffset(length);
    if (!file->cachedFilePath().isEmpty() && file->uploadOffset() > 0) {
        const QFileInfo cached(file->cachedFilePath());
        if (!cached.exists() || cached.size() == 0) {
            file->setUploadOffset(0);
            return true;
        }
        return false;
    }
    return true;
}

void setUpUpload(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& item,
                 const OstromFSBucketFilePtr& callersFile) {
    platform::OptionalError authError;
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
    if (item->subfiles().isEmpty()) {
        const auto config = client.config();
        if (item->checksumAlgo() == OstromFSChecksum_None && config)
            item->setChecksumAlgorithm(config->defaultChecksum());
        files.append(item);
    }
    const std::weak_ptr<OstromFSOperation> weakOperation = operation;
    const auto weakClient = client.weak_from_this();
    auto finalOperation = step([weakClient, weakOperation, item, callersFile] {
        const auto client = weakClient.lock();
        const auto operation = weakOperation.lock();
        if (client && operation)
            finalStep(*client, operation, item, callersFile);
    });
    finalOperation->setQueuePriority(platform::Operation::VeryHigh);
    operation->insertStepAtFront(finalOperation);
    const QString bucketID = item->bucketID();
    for (const auto& file : files) {
        const bool needsArchive = isUploadResume(file->state()) ? settleResumeOffset(client, file) : true;
        const std::weak_ptr<platform::Operation> weakFinal = finalOperation;
        auto send = step([weakClient, weakOperation, file, item, bucketID, weakFinal] {
            const auto client = weakClient.lock();
            const auto operation = weakOperation.lock();
            const auto finalOperation = weakFinal.lock();
            if (client && operation && finalOperation)
                sendStep(*client, operation, file, item, bucketID, finalOperation);
        });
        operation->addStep(send);
        if (needsArchive) {
            // The step sees whether it was cancelled while it ran.
            auto self = std::make_shared<std::weak_ptr<platform::Operation>>();
            auto archive = step([weakClient, weakOperation, file, self] {
                const auto client = weakClient.lock();
                const auto operation = weakOperation.lock();
                const auto me = self->lock();
                if (client && operation && me)
                    archiveStep(*client, operation, file, me);
            });
            *self = archive;
            operation->addStep(archive);
            finalOperation->addDependency(archive);
            send->addDependency(archive);
            client.processingQ().addOperation(archive);
        }
        finalOperation->addDependency(send);
        client.processingQ().addOperation(send);
    }
    client.processingQ().addOperation(finalOperation);
}

} // namespace

OstromFSOperationPtr OstromFS::uploadFile(const OstromFSBucketFilePtr& file, OstromFSProgressHandler progressHandler,
                                          OstromFSUploadCompletionHandler completionHandler) {
    if (_canUploadInSegmentsFile(*file)) {
        _logDebugMessage("Uploading %@ in segments", file->fileName());
        return uploadInSegmentsFile(file, std::move(progressHandler), std::move(completionHandler));
    }
    auto refuse = [&completionHandler](const platform::Error& error) -> OstromFSOperationPtr {
        if (completionHandler)
            completionHandler(nullptr, error);
        return nullptr;
    };
    const auto credential = this->credential();
    file->setOstromFSMetaDataValue(OstromFSBucketFile::CreatorZUIDKey, credential ? credential->userZUID() : QVariant());
    file->setUploadedByPersonName(credential ? credential->userName() : QString());
    if (const auto error = _ostromConnectivityCheck())
        return refuse(*error);
    const auto config = this->config();
    const quint64 maxPartSize = config ? config->maxPartSize() : 0;
    if (maxPartSize != 0 && file->partSize() > maxPartSize)
        return refuse(ostromfs::error(ostromfs::ErrorPartTooLarge,
                                      platform::format("Specified segment size (%.2f MB) is larger than the maximum allowed "
                                                       "segment size (%.2f MB). Please try with a smaller segment size.",
                                                       double(file->partSize()) / 1048576.0, double(maxPartSize) / 1048576.0)));
    if (!QFileInfo::exists(file->filePath()))
        return refuse(uploadError(platform::format("No file exists at path: %@", file->filePath())));
    if (const auto error = _hasReadAccessToFileAtURL(file->filePath(), file->isFolder()))
        return refuse(*error);
    if (file->isFolder() && config && !config->supportFolderUploads())
        return refuse(uploadError(QStringLiteral("Folder uploads are not supported.")));

    auto operation = OstromFSOperation::init();
    operation->setType(OstromFSOperationType_Upload);
    operation->setUploadProgressHandler(progressHandler, completionHandler);
    OstromFSBucketFilePtr item;
    if (file->state() == FileTransferState_UploadPaused) {
        file->setState(FileTransferState_ResumingUpload);
        item = file;
    } else {
        file->setState(FileTransferState_WaitingForUpload);
        item = file->copy();
    }
    const QString cacheFolder = QDir(QDir(_cacheDirectory()).filePath(ostromfs::detail::cacheComponent(item->bucketID())))
                                    .filePath(QStringLiteral("uploads"));
    if (!QDir().mkpath(cacheFolder))
        return refuse(platform::Error(QStringLiteral("NSCocoaErrorDomain"), 513,
                                      platform::format("You don’t have permission to save the file “%@”.", cacheFolder)));
    operation->setCacheFolder(cacheFolder);

    if (isSymbolicLink(item->filePath())) {
        _logDebugMessage("Input file/folder (%@) at path (%@) is an sym link. Will try to resolve actual file/folder",
                         item->fileName(), item->filePath());
        if (const auto resolved = _stringByIterativelyResolvingSymlinkOrAliasPath(item->filePath())) {
            _logDebugMessage("Resolved path: %@", *resolved);
            item->setFilePath(*resolved);
        }
    }
    const bool limitSize = config && config->_limitSizeToTwoGB();
    if (ostromfs::detail::isFilePackage(item->filePath())) {
        item->setAutoArchived(true);
        item->setFolder(false);
    } else if (item->isFolder() && !isUploadResume(item->state())) {
        FolderEntries entries;
        item->setSubfiles({});
        const QString parentPath = QFileInfo(item->filePath()).path();
        enumerate(*this, item->filePath(), item, parentPath, limitSize, entries);
        if (entries.error)
            return refuse(*entries.error);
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
        if (const auto error = _fileSizeIsInLimts(*item))
            return refuse(*error);
    }

    operation->setActionOnFile(item);
    // Listed before its work starts: a transfer that fails at once is
    // removed from the list after it was added, never before.
    operation->setOstrom(shared_from_this());
    item->setTransferOp(operation);
    _addOperationToActiveTransfers(operation);
    d->uploadHandlingQ->async([weak = weak_from_this(), operation, item, file] {
        if (const auto client = weak.lock())
            setUpUpload(*client, operation, item, file);
    });
    return operation;
}

OstromFSOperationPtr OstromFS::resumeUploadOfOperation(const OstromFSOperationPtr& operation,
                                                       OstromFSProgressHandler progressHandler,
                                                       OstromFSUploadCompletionHandler completionHandler) {
    if (const auto error = _ostromConnectivityCheck()) {
        if (completionHandler)
            completionHandler(nullptr, error);
        return operation;
    }
    const qint32 state = operation->state();
    if (state != FileTransferState_UploadPaused && state != FileTransferState_UploadInterrupted)
        throw transfer::RaisedException(transfer::InternalInconsistencyException,
                                        QStringLiteral("Resume can only be performed on a paused action item."));
    if (operation->type() != OstromFSOperationType_Upload)
        throw transfer::RaisedException(transfer::InternalInconsistencyException,
                                        QStringLiteral("You can only resume on an action item of type 'upload'"));
    const auto file = operation->actionOnFile();
    file->setState(FileTransferState_UploadPaused);
    OstromFSOperationPtr resumed;
    if (!file->uploadID().isEmpty()) {
        resumed = uploadInSegmentsFile(file, std::move(progressHandler), std::move(completionHandler));
        if (resumed)
            resumed->setAllChecksums(operation->allChecksums());
    } else {
        resumed = uploadFile(file, std::move(progressHandler), std::move(completionHandler));
    }
    if (resumed) {
        if (!operation->cacheFolder().isEmpty())
            resumed->setCacheFolder(operation->cacheFolder());
        resumed->setOstrom(shared_from_this());
    }
    return resumed;
}

void OstromFS::_cancelFileUpload(const QList<OstromFSBucketFilePtr>& files, ErrorHandler completionHandler) {
    if (files.isEmpty()) {
        completionHandler(std::nullopt);
        return;
    }
    // One request per file; with several, the handler hears when all ended.
    std::shared_ptr<platform::BlockOperation> all;
    if (files.size() > 1)
        all = platform::BlockOperation::create([completionHandler] { completionHandler(std::nullopt); });
    for (const auto& file : files) {
        const QString uploadID = file->uploadID();
        QVariantMap headers{{QStringLiteral("x-ostrom-bucket"), file->bucketID()}};
        if (!uploadID.isEmpty())
            headers.insert(QStringLiteral("x-ostrom-upload-id"), uploadID);
        auto request = verbRequest(*this, uploadID.isEmpty() ? PutFileCancelVerb : CancelMultipartVerb, file->fileID(),
                                   OFSServiceRequest::POST, headers);
        if (all)
            all->addDependency(request);
        sendRequest(*this, request, file->bucketID(), OstromFSOperationType_CancelFileUpload,
                    [completionHandler, single = !all](OstromFS& client, OFSServiceRequest& request) {
                        if (!single)
                            return;
                        if (request.statusCode() == 200 || request.isCancelled())
                            completionHandler(std::nullopt);
                        else
                            completionHandler(client._parseErrorFromCompletedRequest(request));
                    });
    }
    if (all)
        d->miscService->addOperation(all);
}
