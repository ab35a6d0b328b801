#pragma once

// The whole-file upload of the storage client, written once for every build
// of the client that uploads this way: this client (OstromFSUpload.cpp) and
// the older build carried in the application (app/legacystorage), which has
// records, request layer and client classes of its own under the same names.
//
// UploadCore<Flavor> runs the upload step by step: validation of the file,
// the transfer operation and its cache folder, links, packages and folders
// (enumeration, archiving threshold), the archive and processing step, the
// PutFile and PutFileResume requests, the final step that fetches what was
// stored, and resumption. A Flavor names the client's types and says where
// its build differs:
//
//   types      Client, File, Operation, Request, Config, Delegate, MultiPart
//              (the multipart body), MultiPartPart, ProgressHandler,
//              CompletionHandler
//   bool       SetsStateWithoutHandler   the end state is set even when no
//                                        completion handler was given
//   bool       LogsLinkResolution        the two debug lines about links
//   bool       ChecksArchiveSizeOnSend   an archived file's size is checked
//                                        again before its request is built
//   bool       LogsCompletedAtInfo       "Completed uploading" at info (else
//                                        debug) level
//   bool       KeepsOffsetWithoutLength  a resumed file keeps its offset when
//                                        the service gives no usable length
//   checksumName(file)                   the "x-ostrom-checksum" value
//   partSizeOfNewUpload(client, config, file)  settles and returns the part size
//   newUploadBody(config, file, source, metadata)  the maker of the PutFile body
//   resumedUploadRequest(client, url, source, offset)  the PutFileResume request
//                                        with its body, and the body's length
//   enterUploading(operation)            at a send report, before the files
//                                        are marked uploading; false to drop it
//   afterFilesUploading(operation, file, item)  after they are; false to drop it
//   carryOverLocalMetadata(stored, sent) what the result takes of the local file
//   isContainedPath(path)                a path that stays inside the cache
//   setHandlers(operation, progress, completion)
//   addFinalStep(operation, step)
//   resume(client, old, file, progress, completion)  the upload that resumes
//
// The client's members used are those both builds share (config(),
// credential(), delegate(), the queues, _sendRequest, _logXMessage, ...).

#include "frameworks/networking/storage/OstromFSTypes.h"

#include "libs/transfer/RaisedException.h"
#include "platform/Error.h"
#include "platform/FileItems.h"
#include "platform/Format.h"
#include "platform/Json.h"
#include "platform/Mutex.h"
#include "platform/Operation.h"
#include "platform/PercentEncoding.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/http/Response.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ostromfs::core {

inline platform::Error uploadError(const QString& description) {
    return ostromfs::error(ostromfs::ErrorValidation, description);
}

inline bool isUploadResume(qint32 state) {
    return state == FileTransferState_UploadPaused || state == FileTransferState_ResumingUpload;
}

inline bool isSymbolicLink(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

inline std::optional<int> posixPermissions(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return int(status.st_mode & 07777);
}

// Whether the folder is a file package (an application or another bundle).
inline bool isFilePackage(const QString& path) {
    static const QStringList packageExtensions{QStringLiteral("app"), QStringLiteral("bundle"),
                                               QStringLiteral("framework"), QStringLiteral("plugin"),
                                               QStringLiteral("xpc"), QStringLiteral("pkg")};
    const QFileInfo info(path);
    return info.isDir() && packageExtensions.contains(info.suffix(), Qt::CaseInsensitive);
}

// Whether a transfer in this state has stopped (for good or until resumed):
// late reports of its requests must not make it look busy again.
inline bool hasStopped(qint32 state) {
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

// A name for a folder of the client's cache made from an outside identifier:
// the identifier itself when it is a plain name, else an encoded form that
// cannot leave the cache (`fallback` when it cannot be encoded).
inline QString cacheComponent(const QString& identifier, const std::function<QString()>& fallback) {
    if (platform::isPlainFileName(identifier))
        return identifier;
    return platform::percentEncoded(identifier, platform::CharacterSet::unreserved().removing(u"."))
        .value_or(fallback());
}

template <typename F>
struct UploadCore {
    using Client = typename F::Client;
    using File = typename F::File;
    using FilePtr = std::shared_ptr<File>;
    using Operation = typename F::Operation;
    using OperationPtr = std::shared_ptr<Operation>;
    using Request = typename F::Request;
    using RequestPtr = std::shared_ptr<Request>;
    using Config = typename F::Config;
    using Delegate = typename F::Delegate;

    static QString cacheComponent(const QString& identifier) {
        return core::cacheComponent(identifier, [] { return Client::generateBucketID(); });
    }

    // --- validation helpers -------------------------------------------------------------

    static platform::OptionalError hasReadAccess(const QString& path, bool isFolder) {
        const int mode = R_OK | (isFolder ? X_OK : 0);
        if (::access(QFile::encodeName(path).constData(), mode) != 0)
            return uploadError(platform::format("You do not have read access to: %@", QFileInfo(path).fileName()));
        return std::nullopt;
    }

    static platform::OptionalError fileSizeIsInLimits(const Config* config, const File& file) {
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

    // --- reports ----------------------------------------------------------------------------

    // Delivers a progress report of an upload (the item, and the caller's
    // file when one is given, take UploadInterrupted with the interrupted flag).
    static void reportUploadProgress(Client& client, const OperationPtr& operation, bool interrupted,
                                     const FilePtr& callersFile = nullptr) {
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

    // Ends an upload once: the state (Completed, or Error with an error), the
    // handler on the global queue, then the operation is no longer tracked.
    static void completeUpload(Client& client, const OperationPtr& operation, const FilePtr& file,
                               const platform::OptionalError& error) {
        if (!operation->claimCompletion())
            return;
        platform::Queue::global()->async([client = client.shared_from_this(), operation, file, error] {
            const auto handler = operation->uploadCompletionHandler();
            // A failed upload never counts as completed.
            if (handler || F::SetsStateWithoutHandler)
                operation->setState(error ? FileTransferState_Error : FileTransferState_Completed);
            if (handler)
                handler(file, error);
            client->_removeOperationFromActiveTransfers(operation);
        });
    }

    // --- folders ----------------------------------------------------------------------------

    // The entries of a folder to upload file by file, as the enumeration of
    // the platform finds them: a folder that cannot be read is passed over.
    struct FolderEntries {
        QList<FilePtr> files;
        int readable = 0;
        int found = 0;
        bool hasLink = false;
        platform::OptionalError error;
    };

    static void enumerate(Client& client, const QString& folder, const FilePtr& item, const QString& parentPath,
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
            auto file = File::createForUploadingFileAtPath(path, item->bucketID());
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

    // --- the request of one file ------------------------------------------------------------

    // PutFile with the multipart body, or PutFileResume from the upload offset.
    static platform::Expected<RequestPtr> buildUploadRequest(Client& client, const OperationPtr& operation,
                                                             const FilePtr& file, const FilePtr& item,
                                                             const QString& bucketID) {
        const QString source = file->cachedFilePath().isEmpty() ? file->filePath() : file->cachedFilePath();
        if (const auto permissions = posixPermissions(file->filePath()))
            file->setOstromFSMetaDataValue(File::FilePosixPermissionsKey, platform::number(qint64(*permissions)));
        const auto credential = client.credential();
        file->setOstromFSMetaDataValue(File::CreatorZUIDKey, credential ? credential->userZUID() : QVariant());
        const qint64 offset = file->uploadOffset();
        operation->addTotayBytesToTransfer(quint64(std::max<qint64>(offset, 0)));
        operation->addBytesTransferred(quint64(std::max<qint64>(offset, 0)));
        if (file->pathInBucket().isEmpty())
            file->setPathInBucket(QStringLiteral("/") + file->fileName());
        const auto config = client.config();
        const QString algorithm = F::checksumName(*file);
        RequestPtr request;
        qint64 bodyLength = 0;
        if (offset < 1) {
            const QByteArray metadata = platform::writeJson(client._createMetaDataDictForFile(file)).valueOr({});
            auto makeBody = F::newUploadBody(config.get(), file, source, metadata);
            decltype(makeBody()) body;
            try {
                body = makeBody();
            } catch (const transfer::RaisedException& exception) {
                return uploadError(exception.reason());
            }
            request = Request::initWithURL(client._urlOfVerb(QStringLiteral("PutFile"), file->fileID()), Request::POST, body,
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
                                {QStringLiteral("x-ostrom-filepath"), Client::_URLEncodeFileID(file->pathInBucket())},
                                {QStringLiteral("x-ostrom-encoded-filePath"), QStringLiteral("true")},
                                {QStringLiteral("x-ostrom-bucket"), bucketID}};
            if (const quint64 partSize = F::partSizeOfNewUpload(client, config.get(), file); partSize != 0)
                headers.insert(QStringLiteral("x-ostrom-part-size"), QString::number(partSize));
            if (!algorithm.isEmpty())
                headers.insert(QStringLiteral("x-ostrom-checksum"), algorithm);
            request->addHTTPHeaderFields(headers);
            operation->addTotayBytesToTransfer(quint64(bodyLength));
        } else {
            auto resumed =
                F::resumedUploadRequest(client, client._urlOfVerb(QStringLiteral("PutFileResume"), file->fileID()), source, offset);
            if (!resumed)
                return resumed.error();
            request = resumed->first;
            bodyLength = resumed->second;
            QVariantMap headers{{QStringLiteral("x-ostrom-bucket"), bucketID},
                                {QStringLiteral("Content-Length"), QString::number(bodyLength)},
                                {QStringLiteral("x-ostrom-resume-length"), QString::number(offset)},
                                {QStringLiteral("x-ostrom-filepath"), Client::_URLEncodeFileID(file->pathInBucket())},
                                {QStringLiteral("x-ostrom-encoded-filePath"), QStringLiteral("true")}};
            if (!algorithm.isEmpty())
                headers.insert(QStringLiteral("x-ostrom-checksum"), algorithm);
            request->addHTTPHeaderFields(headers);
            operation->addTotayBytesToTransfer(quint64(std::max<qint64>(bodyLength, 0)));
        }
        double timeout = 60.0;
        if (config && config->virusScan() == Config::VirusScanSync)
            timeout = std::max(timeout, double(bodyLength / 1024) * 0.1);
        request->setTimeoutInteval(timeout);
        const std::weak_ptr<Operation> weakOperation = operation;
        request->setProgressHandlerForSendRequest([weakClient = client.weak_from_this(), weakOperation, file,
                                                   item](qint64 bytesSent, qint64, qint64) {
            const auto client = weakClient.lock();
            const auto operation = weakOperation.lock();
            if (!client || !operation || !F::enterUploading(*operation))
                return;
            file->setState(FileTransferState_Uploading);
            item->setState(FileTransferState_Uploading);
            if (!F::afterFilesUploading(*operation, *file, *item))
                return;
            operation->addBytesTransferred(quint64(std::max<qint64>(bytesSent, 0)));
            reportUploadProgress(*client, operation, false);
        });
        Client::_assignPriorityForTransferRequest(*request, *file);
        return request;
    }

    // --- the steps ----------------------------------------------------------------------------

    // The metadata of what was stored, for the completion handler.
    static void fetchStoredItem(Client& client, const OperationPtr& operation, const FilePtr& item) {
        auto finish = [client = client.shared_from_this(), operation](const FilePtr& stored,
                                                                     const platform::OptionalError& error) {
            completeUpload(*client, operation, stored, error);
        };
        if (item->isFolder() && !item->autoArchived()) {
            client._fetchOstromItemWithID(QStringLiteral("/") + QFileInfo(item->filePath()).fileName(), item->bucketID(), 1,
                                          finish);
            return;
        }
        client.getMetadataOfFileWithID(
            item->fileID(), item->bucketID(), [item, finish](const FilePtr& stored, const platform::OptionalError& error) {
                if (error || !stored) {
                    finish(stored, error);
                    return;
                }
                F::carryOverLocalMetadata(*stored, *item);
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

    // The last step of an upload: finds the first failed request, pauses on
    // a network loss, or fetches what was stored.
    static void finalStep(Client& client, const OperationPtr& operation, const FilePtr& item, const FilePtr& callersFile) {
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
            const auto request = std::dynamic_pointer_cast<Request>(each);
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
            const QString message =
                platform::format("%@ was not uploaded because it does not contain any content.", item->fileName());
            client._logErrorMessage("%@", message);
            completeUpload(client, operation, nullptr, uploadError(message));
            return;
        }
        client._logInfoMessage("Finished uploading. Bytes transferred: %lu", operation->bytesTransferred());
        client._logInfoMessage("Fetching metadata from Ostrom");
        fetchStoredItem(client, operation, item);
    }

    // The archive (and processing) step of one file.
    static void archiveStep(Client& client, const OperationPtr& operation, const FilePtr& file,
                            const std::shared_ptr<platform::Operation>& self) {
        const QString cacheFolder = operation->cacheFolder();
        QString target;
        const QString pathInBucket = file->pathInBucket();
        if (!pathInBucket.isEmpty() && F::isContainedPath(pathInBucket)) {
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
            const bool canArchive = delegate && delegate->implements(Delegate::Method::ArchiveFolderAtPath);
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
        if (delegate && delegate->implements(Delegate::Method::ProcessForUpload)) {
            if (archived) {
                const QString moved = QFileInfo(target).path() + QLatin1Char('/') + Client::generateBucketID()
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
    static void sendStep(Client& client, const OperationPtr& operation, const FilePtr& file, const FilePtr& item,
                         const QString& bucketID, const std::shared_ptr<platform::Operation>& finalOperation) {
        if (operation->state() == FileTransferState_Cancelled || file->fileSize() == 0)
            return;
        if (F::ChecksArchiveSizeOnSend && file->autoArchived()) {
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
        const RequestPtr request = *built;
        const std::weak_ptr<Request> weakRequest = request;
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
            constexpr std::string_view completed =
                "Completed uploading: %@, Transfer Rate: %f bytes/sec, duration: %f seconds, bytes transferred: %lli";
            const QString name = file->pathInBucket().isEmpty() ? file->fileName() : file->pathInBucket();
            if constexpr (F::LogsCompletedAtInfo)
                client->_logInfoMessage(completed, name, request->uploadTransferRate(), request->uploadDuration(),
                                        qint64(request->bytesUploaded()));
            else
                client->_logDebugMessage(completed, name, request->uploadTransferRate(), request->uploadDuration(),
                                         qint64(request->bytesUploaded()));
            if (const QString cached = file->cachedFilePath(); !cached.isEmpty())
                QFile::remove(cached);
        });
        finalOperation->addDependency(request);
        operation->addStep(request);
        client._sendRequest(request, bucketID, OstromFSOperationType_Upload);
    }

    // Settles the offset of a resumed file with the service; true when it
    // still needs its archive step.
    static bool settleResumeOffset(Client& client, const FilePtr& file) {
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
        else if (!F::KeepsOffsetWithoutLength)
            file->setUploadOffset(0);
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

    static void setUpUpload(Client& client, const OperationPtr& operation, const FilePtr& item, const FilePtr& callersFile) {
        platform::OptionalError authError;
        client._fetchAuthroizationHeadersForOpType(OstromFSOperationType_Upload, item->bucketID(), authError);
        if (authError) {
            completeUpload(client, operation, nullptr, authError);
            return;
        }
        const bool resuming = isUploadResume(item->state());
        QList<FilePtr> files;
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
        const std::weak_ptr<Operation> weakOperation = operation;
        const auto weakClient = client.weak_from_this();
        auto finalOperation = platform::BlockOperation::create([weakClient, weakOperation, item, callersFile] {
            const auto client = weakClient.lock();
            const auto operation = weakOperation.lock();
            if (client && operation)
                finalStep(*client, operation, item, callersFile);
        });
        finalOperation->setQueuePriority(platform::Operation::VeryHigh);
        F::addFinalStep(*operation, finalOperation);
        const QString bucketID = item->bucketID();
        for (const auto& file : files) {
            const bool needsArchive = isUploadResume(file->state()) ? settleResumeOffset(client, file) : true;
            const std::weak_ptr<platform::Operation> weakFinal = finalOperation;
            auto send = platform::BlockOperation::create([weakClient, weakOperation, file, item, bucketID, weakFinal] {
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
                auto archive = platform::BlockOperation::create([weakClient, weakOperation, file, self] {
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

    // --- the entry points ---------------------------------------------------------------------

    // The whole-file upload. With `tellCallersFile` the file given here also
    // takes UploadInterrupted when the upload is interrupted.
    static OperationPtr uploadFile(Client& client, const FilePtr& file, typename F::ProgressHandler progressHandler,
                                   typename F::CompletionHandler completionHandler, bool tellCallersFile) {
        auto refuse = [&completionHandler](const platform::Error& error) -> OperationPtr {
            if (completionHandler)
                completionHandler(nullptr, error);
            return nullptr;
        };
        const auto credential = client.credential();
        file->setOstromFSMetaDataValue(File::CreatorZUIDKey, credential ? credential->userZUID() : QVariant());
        file->setUploadedByPersonName(credential ? credential->userName() : QString());
        if (const auto error = client._ostromConnectivityCheck())
            return refuse(*error);
        const auto config = client.config();
        const quint64 maxPartSize = config ? config->maxPartSize() : 0;
        if (maxPartSize != 0 && file->partSize() > maxPartSize)
            return refuse(ostromfs::error(ostromfs::ErrorPartTooLarge,
                                          platform::format("Specified segment size (%.2f MB) is larger than the maximum allowed "
                                                           "segment size (%.2f MB). Please try with a smaller segment size.",
                                                           double(file->partSize()) / 1048576.0, double(maxPartSize) / 1048576.0)));
        if (!QFileInfo::exists(file->filePath()))
            return refuse(uploadError(platform::format("No file exists at path: %@", file->filePath())));
        if (const auto error = client._hasReadAccessToFileAtURL(file->filePath(), file->isFolder()))
            return refuse(*error);
        if (file->isFolder() && config && !config->supportFolderUploads())
            return refuse(uploadError(QStringLiteral("Folder uploads are not supported.")));

        auto operation = Operation::init();
        operation->setType(OstromFSOperationType_Upload);
        F::setHandlers(*operation, progressHandler, completionHandler);
        FilePtr item;
        if (file->state() == FileTransferState_UploadPaused) {
            file->setState(FileTransferState_ResumingUpload);
            item = file;
        } else {
            file->setState(FileTransferState_WaitingForUpload);
            item = file->copy();
        }
        const QString cacheFolder =
            QDir(QDir(client._cacheDirectory()).filePath(cacheComponent(item->bucketID()))).filePath(QStringLiteral("uploads"));
        if (!QDir().mkpath(cacheFolder))
            return refuse(platform::Error(QStringLiteral("NSCocoaErrorDomain"), 513,
                                          platform::format("You don’t have permission to save the file “%@”.", cacheFolder)));
        operation->setCacheFolder(cacheFolder);

        if (isSymbolicLink(item->filePath())) {
            if constexpr (F::LogsLinkResolution)
                client._logDebugMessage("Input file/folder (%@) at path (%@) is an sym link. Will try to resolve actual file/folder",
                                        item->fileName(), item->filePath());
            if (const auto resolved = client._stringByIterativelyResolvingSymlinkOrAliasPath(item->filePath())) {
                if constexpr (F::LogsLinkResolution)
                    client._logDebugMessage("Resolved path: %@", *resolved);
                item->setFilePath(*resolved);
            }
        }
        const bool limitSize = config && config->_limitSizeToTwoGB();
        if (isFilePackage(item->filePath())) {
            item->setAutoArchived(true);
            item->setFolder(false);
        } else if (item->isFolder() && !isUploadResume(item->state())) {
            FolderEntries entries;
            item->setSubfiles({});
            const QString parentPath = QFileInfo(item->filePath()).path();
            enumerate(client, item->filePath(), item, parentPath, limitSize, entries);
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
            if (const auto error = client._fileSizeIsInLimts(*item))
                return refuse(*error);
        }

        operation->setActionOnFile(item);
        // Listed before its work starts: a transfer that fails at once is
        // removed from the list after it was added, never before.
        operation->setOstrom(client.shared_from_this());
        item->setTransferOp(operation);
        client._addOperationToActiveTransfers(operation);
        client.uploadHandlingQ()->async(
            [weak = client.weak_from_this(), operation, item, callersFile = tellCallersFile ? file : FilePtr()] {
                if (const auto client = weak.lock())
                    setUpUpload(*client, operation, item, callersFile);
            });
        return operation;
    }

    static OperationPtr resumeUploadOfOperation(Client& client, const OperationPtr& operation,
                                                typename F::ProgressHandler progressHandler,
                                                typename F::CompletionHandler completionHandler) {
        if (const auto error = client._ostromConnectivityCheck()) {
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
        auto resumed = F::resume(client, operation, file, std::move(progressHandler), std::move(completionHandler));
        if (resumed) {
            if (!operation->cacheFolder().isEmpty())
                resumed->setCacheFolder(operation->cacheFolder());
            resumed->setOstrom(client.shared_from_this());
        }
        return resumed;
    }
};

} // namespace ostromfs::core
