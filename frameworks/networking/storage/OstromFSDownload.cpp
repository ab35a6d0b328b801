// Downloads: checks, the GetFile requests of each member (whole, from a part,
// or as ranges of its parts in segment files), the member steps, and the
// final step that places the item beside what is there and then in its place.
#include "OstromFSPrivate.h"

#include "FolderArchive.h"

#include "libs/transfer/RaisedException.h"
#include "platform/AppendingFile.h"
#include "platform/FileItems.h"
#include "platform/FileMove.h"
#include "platform/PosixError.h"
#include "platform/Value.h"
#include "platform/http/Response.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using namespace ostromfs::detail;

platform::Error downloadError(const QString& description, qint64 code = ostromfs::ErrorValidation) {
    return ostromfs::error(code, description);
}

bool isDownloadResume(qint32 state) {
    return state == FileTransferState_DownloadPaused || state == FileTransferState_ResumingDownload;
}

// What a GetFile answer must be to count as the bytes asked for: 206 with the
// range asked for, or 200 for a file from a part on, and exactly as many
// bytes as asked.
struct ExpectedAnswer {
    bool range = false;
    quint64 start = 0;   // first byte asked for
    quint64 length = 0;  // bytes asked for
    quint64 total = 0;   // the file's size

    bool headersMatch(const OFSServiceRequest& request) const {
        if (request.statusCode() != (range ? 206 : 200))
            return false;
        if (!range)
            return true;
        const auto response = request.httpResponse();
        const QString given = response ? response->valueForHTTPHeaderField(QStringLiteral("Content-Range")).trimmed() : QString();
        return given == platform::format("bytes %lli-%lli/%lli", qint64(start), qint64(start + length) - 1, qint64(total));
    }
};

// What the steps of one download share.
struct Download {
    std::weak_ptr<OstromFS> client;
    std::weak_ptr<OstromFSOperation> operation;
    OstromFSBucketFilePtr item;
    struct Member {
        OstromFSBucketFilePtr file;
        std::vector<OFSServiceRequestPtr> requests;
        std::vector<std::shared_ptr<platform::AppendingFile>> sinks;
        std::vector<ExpectedAnswer> expected;
    };
    std::vector<Member> members;
};

platform::Error wrongAnswerError(const OstromFSBucketFile& member) {
    return downloadError(platform::format("%@ cannot be downloaded: the storage service did not send the bytes asked for.",
                                          member.fileName()));
}
using DownloadPtr = std::shared_ptr<Download>;

void reportDownloadProgress(OstromFS& client, const OstromFSOperationPtr& operation, bool interrupted) {
    if (interrupted) {
        if (const auto item = operation->actionOnFile())
            item->setState(FileTransferState_DownloadInterrupted);
    }
    const quint64 transferred = operation->bytesTransferred(), total = operation->totayBytesToTransfer();
    client.progressCallBackQ()->async([operation, transferred, total, interrupted] {
        if (const auto handler = operation->downloadProgressHandler())
            handler(transferred, total, interrupted);
    });
}

void completeDownload(OstromFS& client, const OstromFSOperationPtr& operation, const QString& path,
                      const platform::OptionalError& error) {
    if (operation->completionHandlerInvoked()) {
        client._logDebugMessage("Not invoking download completion handler because its already invoked");
        return;
    }
    operation->setOperations({});
    if (!operation->claimCompletion()) {
        client._logDebugMessage("Not invoking download completion handler because its already invoked");
        return;
    }
    platform::Queue::global()->async([client = client.shared_from_this(), operation, path, error] {
        if (const auto handler = operation->downloadCompletionHandler())
            handler(path, error);
        client->_removeOperationFromActiveTransfers(operation);
    });
}

quint64 expectedPartCount(const OstromFSBucketFile& file) {
    return file.partSize() == 0 ? 0 : quint64(std::ceil(double(file.fileSize()) / double(file.partSize())));
}

OFSServiceRequestPtr getFileRequest(OstromFS& client, const OstromFSBucketFilePtr& member, quint64 part, bool range) {
    QVariantMap headers{{QStringLiteral("x-ostrom-bucket"), member->bucketID()},
                        {QStringLiteral("x-ostrom-metadata"), QStringLiteral("0")},
                        {QStringLiteral("x-ostrom-tags"), QStringLiteral("0")}};
    if (range) {
        const quint64 start = member->partSize() * (part - 1);
        const quint64 length = std::min(member->partSize(), member->fileSize() - start);
        headers.insert(QStringLiteral("Range"), platform::format("bytes=%li-%li", qint64(start), qint64(start + length) - 1));
        headers.insert(QStringLiteral("Accept-Ranges"), QStringLiteral("bytes"));
    } else if (part >= 2) {
        headers.insert(QStringLiteral("x-ostrom-start-part"), QString::number(part));
    }
    const auto config = client.config();
    if (config && config->virusScan() != OstromFSConfig::VirusScanOff && member->fileSize() > config->scanFileThreshold())
        headers.insert(QStringLiteral("x-ostrom-scan-result-status"), QStringLiteral("-1"));
    else if (member->cachedScanStatus() == 4 && member->forceDownloadInfectedFile())
        headers.insert(QStringLiteral("x-ostrom-scan-result-status"), QStringLiteral("1"));
    auto request = verbRequest(client, QStringLiteral("GetFile"), member->fileID(), OFSServiceRequest::GET, headers);
    OstromFS::_assignPriorityForTransferRequest(*request, *member);
    return request;
}

// The requests of a member and where each writes.
void planMember(OstromFS& client, const DownloadPtr& download, const OstromFSOperationPtr& operation,
                const OstromFSBucketFilePtr& member, const QString& cacheFolder) {
    operation->addTotayBytesToTransfer(member->fileSize());
    const auto config = client.config();
    const bool resumed = isDownloadResume(member->state());
    if (!resumed) {
        const QString base = download->item->isFolder() && !download->item->autoArchived()
                                 ? download->item->cachedFilePath()
                                 : cacheFolder;
        const QString folder = QDir(base).filePath(cacheComponent(member->fileID()));
        if (!QDir().mkpath(folder))
            client._logErrorMessage("%@", platform::format("The folder %@ cannot be created.", folder));
        member->setCachedFilePath(QDir(folder).filePath(cacheComponent(member->fileID().replace(QLatin1Char('-'), QLatin1Char('_')))));
    }
    Download::Member plan{member, {}, {}, {}};
    const bool segmented = config && config->enableSegmentedTransfer()
                           && member->fileSize() > config->segmentedTransferFileSizeThreshold() && member->numberOfParts() > 1;
    if (segmented && member->numberOfParts() != expectedPartCount(*member)) {
        // A part count that does not fit the size would read the wrong ranges.
        const auto error = downloadError(platform::format("%@ cannot be downloaded: the storage service gives it %lli parts of "
                                                          "%lli bytes for %lli bytes.",
                                                          member->fileName(), qint64(member->numberOfParts()),
                                                          qint64(member->partSize()), qint64(member->fileSize())));
        client._logErrorMessage("%@", error.localizedDescription());
        member->setError(error);
        member->setState(FileTransferState_Error);
        download->item->setError(error);
        download->members.push_back(std::move(plan));
        return;
    }
    const QString cacheFile = member->cachedFilePath();
    const quint64 partSize = member->partSize();
    const QStringList segments = member->downloadedSegPaths();
    std::vector<std::pair<quint64, QString>> targets;  // part number, file it writes
    bool append = false;
    quint64 present = 0;
    if (resumed && !segments.isEmpty() && partSize > 0) {
        for (qsizetype k = 0; k < segments.size(); ++k) {
            const QFileInfo segment(segments[k]);
            if (quint64(segment.exists() ? segment.size() : 0) < partSize)
                targets.emplace_back(quint64(k) + 1, segments[k]);
            else
                ++present;
        }
        if (!targets.empty() && present > 0)
            operation->addBytesTransferred(partSize * present);
    } else {
        if (resumed) {
            const QFileInfo cached(cacheFile);
            const quint64 size = cached.exists() ? quint64(cached.size()) : 0;
            if (partSize > 0 && size >= partSize)
                present = size / partSize;
            if (present > 0) {
                if (::truncate(QFile::encodeName(cacheFile).constData(), off_t(present * partSize)) != 0) {
                    client._logErrorMessage("Error write-accessing downloaded cache file at path (%@) : %@", cacheFile,
                                            platform::posixError(errno, cacheFile));
                    present = 0;
                } else {
                    client._logInfoMessage("Truncating cache file file from %lli. File Path: %@", qint64(present * partSize),
                                           cacheFile);
                }
            }
            operation->addBytesTransferred(present * partSize);
        }
        if (segmented) {
            for (quint64 part = present + 1; part <= member->numberOfParts(); ++part)
                targets.emplace_back(part, QString());
        } else {
            targets.emplace_back(present + 1, QString());
        }
        append = present > 0;
    }
    const bool segmentedResume = resumed && !segments.isEmpty() && partSize > 0;
    std::size_t window = 1;
    if (segmented && member->numberOfParts() - present >= 2 && config)
        window = std::size_t(std::max<quint64>(1, config->segmentedTransferConcurrency()));
    // After a whole-file resume the parts join the data already there.
    if (!segmentedResume && append)
        window = 1;
    QStringList newSegments;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const auto& [part, segment] = targets[k];
        auto request = getFileRequest(client, member, part, segmented || segmentedResume);
        QString path;
        bool afresh = true;
        if (segmentedResume) {
            path = segment;
            request->setContextInfo(qint64(part - 1));
        } else if (targets.size() == 1) {
            path = cacheFile;
            afresh = !append;
        } else if (window >= 2) {
            path = platform::format("%@.%li", cacheFile, qint64(k));
            newSegments << path;
        } else {
            path = cacheFile;
            afresh = k == 0 && !append;
        }
        plan.sinks.push_back(std::make_shared<platform::AppendingFile>(path, afresh));
        plan.requests.push_back(request);
        ExpectedAnswer expected;
        expected.total = member->fileSize();
        expected.range = segmented || segmentedResume;
        expected.start = std::min(member->fileSize(), partSize * (part - 1));
        expected.length = expected.range ? std::min(partSize, member->fileSize() - expected.start)
                                         : member->fileSize() - expected.start;
        plan.expected.push_back(expected);
    }
    if (!newSegments.isEmpty())
        member->setDownloadedSegPaths(newSegments);
    // Parts that go one after another into the cache file.
    const bool appended = !segmentedResume && window == 1 && targets.size() > 1;
    const std::weak_ptr<Download> weakDownload = download;
    for (std::size_t k = 0; k < plan.requests.size(); ++k) {
        const auto& request = plan.requests[k];
        if (plan.requests.size() > 1 && k >= window)
            request->addDependency(plan.requests[k - window]);
        const auto sink = plan.sinks[k];
        const ExpectedAnswer expected = plan.expected[k];
        const std::weak_ptr<OFSServiceRequest> weakRequest = request;
        request->setProgressHandlerForReceivingResponse([weakDownload, member, sink, expected, weakRequest](const QByteArray& chunk, quint64, quint64) {
            const auto download = weakDownload.lock();
            const auto client = download ? download->client.lock() : nullptr;
            const auto operation = download ? download->operation.lock() : nullptr;
            const auto request = weakRequest.lock();
            if (!client || !operation || !request || hasStopped(operation->state()))
                return;
            // Only the bytes asked for join the file: an error page, another
            // range or the file from its start would be kept by a resume.
            if (!expected.headersMatch(*request))
                return;
            if (quint64(sink->written()) + quint64(chunk.size()) > expected.length) {
                request->cancel();
                return;
            }
            if (!sink->write(chunk)) {
                request->cancel();
                return;
            }
            operation->addBytesTransferred(quint64(chunk.size()));
            reportDownloadProgress(*client, operation, false);
            member->setState(FileTransferState_Downloading);
            download->item->setState(FileTransferState_Downloading);
            operation->setState(FileTransferState_Downloading);
        });
        std::vector<std::weak_ptr<OFSServiceRequest>> later;
        for (std::size_t j = k + 1; j < plan.requests.size(); ++j)
            later.push_back(plan.requests[j]);
        const bool several = plan.requests.size() > 1;
        // The completion runs before the next part may start, so that a part
        // is never appended in the place of one that did not come whole (a
        // resume would keep it as that part).
        request->setCompletionBlock([sink, expected, weakRequest, later, several, appended] {
            sink->close();
            const auto request = weakRequest.lock();
            if (!several || !request)
                return;
            const bool whole = !request->isCancelled() && !request->error() && expected.headersMatch(*request)
                               && !sink->error() && quint64(sink->written()) == expected.length;
            const bool unauthorized = !request->isCancelled() && request->statusCode() == 401;
            if (unauthorized || (appended && !whole)) {
                for (const auto& each : later) {
                    if (const auto next = each.lock())
                        next->cancel();
                }
            }
        });
    }
    download->members.push_back(std::move(plan));
}

// The item's place in the target folder, or the error of the final move.
platform::Error placementError(const OstromFSBucketFile& item, const platform::Error& moveError) {
    QString name = item.fileName();
    if (item.autoArchived() && QFileInfo(name).suffix() == QLatin1String("zip"))
        name = QFileInfo(name).completeBaseName();
    const QString folder = QFileInfo(item.downloadToFolderPath()).fileName();
    switch (moveError.code()) {
    case EACCES:
    case EPERM:
    case EROFS:
        return downloadError(platform::format("%@ could not be downloaded to '%@' because you don't have write privileges to it.", name, folder));
    case ENOENT:
        return downloadError(platform::format("%@ could not be downloaded to '%@' because it has been deleted.", name, folder));
    case EEXIST:
    case ENOTEMPTY:
        return downloadError(platform::format("%@ couldn’t be moved to “%@” because an item with the same name already exists.", name, folder));
    default:
        return moveError;
    }
}

// Joins the segments into the cache file and checks that the file is the
// item's size, then processes it; the error when the file is not whole.
platform::OptionalError postProcessMember(OstromFS& client, const OstromFSBucketFilePtr& item,
                                          const OstromFSBucketFilePtr& member) {
    const QStringList segments = member->downloadedSegPaths();
    const QString cacheFile = member->cachedFilePath();
    if (!segments.isEmpty()) {
        if (auto failed = platform::joinFiles(segments, cacheFile))
            return failed;
        member->setDownloadedSegPaths({});
    }
    // What arrived must be the file the service described.
    if (quint64(QFileInfo(cacheFile).size()) != member->fileSize())
        return downloadError(platform::format("%@ cannot be downloaded: the storage service sent %lli of %lli bytes.",
                                              member->fileName(), qint64(QFileInfo(cacheFile).size()),
                                              qint64(member->fileSize())));
    const QString folder = QFileInfo(cacheFile).path();
    const QString finalName = QDir(folder).filePath(item->isFolder() ? cacheComponent(member->fileName())
                                                                     : OstromFS::generateBucketID());
    const auto delegate = client.delegate();
    bool processed = false;
    if (delegate && delegate->implements(OstromFSDelegate::Method::ProcessAfterDownload)) {
        const QString suffix = QFileInfo(cacheFile).suffix();
        const QString processedPath =
            QDir(folder).filePath(OstromFS::generateBucketID() + (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix));
        processed = delegate->ostromFSProcessAfterDownload(client, member, cacheFile, processedPath);
        if (processed)
            member->setCachedFilePath(processedPath);
    }
    if (member->autoArchived() && !member->isPilkinMigratedFile()) {
        client._logInfoMessage("File: %@, is tarred. Will untar.", member->pathInBucket());
        if (delegate && delegate->implements(OstromFSDelegate::Method::UnarchiveFileAtPath)) {
            const QFileInfo named(finalName);
            const QString extracted = named.suffix().isEmpty() ? finalName : QDir(named.path()).filePath(named.completeBaseName());
            QDir().mkpath(extracted);
            if (!delegate->ostromFSUnarchiveFileAtPath(client, member->cachedFilePath(), extracted)) {
                // The archive itself is not what was asked for: nothing is placed.
                QDir(extracted).removeRecursively();
                return downloadError(platform::format("%@ cannot be downloaded: its archive could not be unpacked.",
                                                      member->fileName()));
            }
            member->setCachedFilePath(extracted);
            const QString path = member->pathInBucket();
            if (QFileInfo(path).suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0)
                member->setPathInBucket(path.left(path.size() - 4));
        }
    } else if (processed) {
        client._logDebugMessage("Processed File. Moving %@ to %@", member->cachedFilePath(), finalName);
        if (QFile::rename(member->cachedFilePath(), finalName))
            member->setCachedFilePath(finalName);
    }
    member->setState(FileTransferState_Completed);
    return std::nullopt;
}

void memberStep(const DownloadPtr& download, std::size_t index, const std::shared_ptr<platform::Operation>& self) {
    const auto client = download->client.lock();
    const auto operation = download->operation.lock();
    if (!client || !operation || self->isCancelled())
        return;
    const qint32 state = operation->state();
    if (state == FileTransferState_Cancelled || state == FileTransferState_DownloadPaused)
        return;
    const auto& plan = download->members[index];
    const auto& member = plan.file;
    if (member->state() == FileTransferState_Error && member->error())
        return;
    double rate = 0, duration = 0;
    qint64 bytes = 0;
    int succeeded = 0;
    platform::OptionalError failure;
    bool wrongAnswer = false;
    for (std::size_t k = 0; k < plan.requests.size(); ++k) {
        const auto& request = plan.requests[k];
        const int status = request->statusCode();
        const auto& expected = plan.expected[k];
        platform::OptionalError writeError = plan.sinks[k]->error();
        const bool carriesData = status == 200 || status == 206;
        if (carriesData && !request->error() && !request->isCancelled() && !writeError && expected.headersMatch(*request)
            && quint64(plan.sinks[k]->written()) == expected.length) {
            ++succeeded;
            rate += request->downloadTransferRate();
            duration += request->downloadDuration();
            bytes += qint64(request->bytesDownloaded());
            continue;
        }
        if (writeError) {
            failure = writeError;
        } else if (status == 204 || status == 202) {
            failure = downloadError(platform::format("%@ cannot be downloaded because it is being scanned. Please try again later.",
                                                     member->fileName()),
                                    ostromfs::ErrorBeingScanned);
        } else if (carriesData && (!request->error() || request->isCancelled())) {
            // A status that carries data, with other bytes than asked for.
            failure = wrongAnswerError(*member);
            wrongAnswer = true;
        } else {
            failure = client->_parseErrorFromCompletedRequest(*request);
        }
        break;
    }
    if (!failure) {
        if (plan.requests.size() > 1) {
            const auto config = client->config();
            duration /= double(std::max<quint64>(1, config ? config->segmentedTransferConcurrency() : 1));
            rate = double(bytes) / duration;
        }
        client->_logInfoMessage("Finished downloading: %@, transfer rate: %f bytes/sec, duration: %f seconds, bytes transferred: %lli",
                                member->fileName(), rate, duration, bytes);
        member->setState(FileTransferState_Processing);
        member->setError(std::nullopt);
        if (const auto joinFailure = postProcessMember(*client, download->item, member)) {
            client->_logErrorMessage("Error when downloading %@ : %@", member->fileName(), *joinFailure);
            member->setError(joinFailure);
            member->setState(FileTransferState_Error);
            download->item->setError(joinFailure);
            return;
        }
        member->setState(FileTransferState_Completed);
        return;
    }
    member->setError(failure);
    const auto config = client->config();
    if (wrongAnswer) {
        client->_logErrorMessage("Error when downloading %@ : %@", member->fileName(), *failure);
        member->setState(FileTransferState_Error);
        download->item->setError(failure);
    } else if (client->_isNetworkFailureError(failure) || (plan.requests.size() > 1 && succeeded > 0)) {
        member->setState(FileTransferState_DownloadInterrupted);
        operation->setState(FileTransferState_DownloadInterrupted);
    } else if (config && config->virusScan() != OstromFSConfig::VirusScanOff
               && (failure->code() == 403 || failure->code() == -1206)) {
        QFile::remove(member->cachedFilePath());
        member->setState(FileTransferState_Infected);
        member->setCachedScanStatus(4);
        client->_logInfoMessage("Download of %@ failed becuse its infected with a virus. Error from Ostrom: %@",
                                member->fileName(), *failure);
        const auto infected = downloadError(platform::format("%@ cannot be downloaded as its infected with a virus.", member->fileName()),
                                            ostromfs::ErrorInfected);
        member->setError(infected);
        download->item->setError(infected);
    } else if (failure->code() == 404) {
        const auto deleted = downloadError(platform::format("%@ could not be downloaded as its been deleted.", download->item->fileName()));
        download->item->setError(deleted);
        member->setError(deleted);
        member->setState(FileTransferState_Error);
    } else {
        client->_logErrorMessage("Error when downloading %@ : %@", member->fileName(), *failure);
        member->setState(FileTransferState_Error);
        download->item->setError(failure);
    }
}

void finalStep(const DownloadPtr& download) {
    const auto client = download->client.lock();
    const auto operation = download->operation.lock();
    if (!client || !operation)
        return;
    const auto& item = download->item;
    switch (operation->state()) {
    case FileTransferState_Cancelled:
        client->_logInfoMessage("Download of %@ was cancelled.", item->fileName());
        return;
    case FileTransferState_DownloadPaused:
        client->_logInfoMessage("Download of %@ was Paused.", item->fileName());
        return;
    case FileTransferState_DownloadInterrupted:
        client->_logInfoMessage("Download of %@ was Interrupted.", item->fileName());
        reportDownloadProgress(*client, operation, true);
        return;
    default:
        break;
    }
    if (const auto error = item->error()) {
        completeDownload(*client, operation, {}, error);
        return;
    }
    const auto config = client->config();
    const bool includesName = config && config->downloadPathIncludesFileName();
    QString name = item->fileName();
    const QString destination = includesName ? item->downloadToFolderPath() : QDir(item->downloadToFolderPath()).filePath(name);
    if (item->isFolder() && !item->subfiles().isEmpty()) {
        const QString itemPath = item->pathInBucket();
        // Everything is arranged inside the item's own cache folder first.
        for (const auto& subfile : item->subfiles()) {
            QString relative = subfile->pathInBucket();
            if (!relative.startsWith(itemPath + QLatin1Char('/')) || !ostromfs::isContainedPath(relative.mid(itemPath.size()))) {
                completeDownload(*client, operation, {},
                                 downloadError(platform::format("The storage service placed %@ outside %@.", relative, itemPath)));
                return;
            }
            relative = relative.mid(itemPath.size());
            const QString place = item->cachedFilePath() + relative;
            QDir().mkpath(QFileInfo(place).path());
            const QString holder = QFileInfo(subfile->cachedFilePath()).path();
            QFile::rename(subfile->cachedFilePath(), place);
            QDir(holder).removeRecursively();
            if (subfile->autoArchived() && QFileInfo(subfile->pathInBucket()).suffix() != QLatin1String("zip"))
                subfile->setPathInBucket(subfile->pathInBucket() + QStringLiteral(".zip"));
        }
    } else if (item->autoArchived() && QFileInfo(item->pathInBucket()).suffix() != QLatin1String("zip")) {
        item->setPathInBucket(item->pathInBucket() + QStringLiteral(".zip"));
    }
    if (const auto placed = platform::placeItem(item->cachedFilePath(), destination); !placed) {
        completeDownload(*client, operation, {}, placementError(*item, placed.error()));
        return;
    }
    QDir(operation->cacheFolder()).removeRecursively();
    auto applyPermissions = [&client](const QString& path, const QVariantMap& metadata) {
        const QVariant permissions = metadata.value(OstromFSBucketFile::FilePosixPermissionsKey);
        if (!permissions.isValid())
            return;
        // Only the permission bits: the service never makes a file set-user-ID.
        if (::chmod(QFile::encodeName(path).constData(), mode_t(platform::integerValue(permissions) & 0777)) != 0)
            client->_logErrorMessage("Error when trying to set posix permissions: %@", platform::posixError(errno, path));
    };
    if (item->isFolder() && !item->subfiles().isEmpty()) {
        for (const auto& subfile : item->subfiles()) {
            QString relative = subfile->pathInBucket().mid(item->pathInBucket().size());
            if (subfile->autoArchived() && relative.endsWith(QLatin1String(".zip")))
                relative.chop(4);
            applyPermissions(destination + relative, subfile->ostromFSMetaData());
        }
    } else {
        applyPermissions(destination, item->ostromFSMetaData());
    }
    operation->setState(FileTransferState_Completed);
    completeDownload(*client, operation, destination, std::nullopt);
}

} // namespace

OstromFSOperationPtr OstromFS::downloadFile(const OstromFSBucketFilePtr& file, const QString& localPath,
                                            OstromFSProgressHandler progressHandler,
                                            OstromFSDownloadCompletionHandler completionHandler) {
    auto refuse = [&completionHandler](const platform::Error& error) -> OstromFSOperationPtr {
        if (completionHandler)
            completionHandler({}, error);
        return nullptr;
    };
    if (const auto error = _ostromConnectivityCheck())
        return refuse(*error);
    if (file->cachedScanStatus() == 4 && !file->forceDownloadInfectedFile())
        return refuse(downloadError(platform::format("%@ cannot be downloaded as its infected with a virus.", file->fileName()),
                                    ostromfs::ErrorInfected));
    const auto config = this->config();
    const QString target = config && config->downloadPathIncludesFileName() ? QFileInfo(localPath).path() : localPath;
    if (!QFileInfo(target).isDir())
        return refuse(downloadError(QStringLiteral("Local path provided doesn't exist or is not a folder.")));
    if (::access(QFile::encodeName(target).constData(), W_OK | X_OK) != 0)
        return refuse(downloadError(platform::format("You do not have write access to: %@", QFileInfo(target).fileName())));
    struct statvfs volume {};
    if (::statvfs(QFile::encodeName(target).constData(), &volume) != 0)
        return refuse(platform::posixError(errno, target));
    const quint64 available = quint64(volume.f_bavail) * quint64(volume.f_frsize);
    if (available < file->fileSize())
        return refuse(downloadError(platform::format("Insufficient disk space. Required: %lli, Available: %lli",
                                                     qint64(file->fileSize()), qint64(available))));
    // The item's name becomes a name in the target folder.
    const QString name = file->fileName();
    if (!config->downloadPathIncludesFileName() && (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String(".")))
        return refuse(downloadError(platform::format("The storage service described an item outside its bucket: %@",
                                                     file->pathInBucket())));
    QString cacheFolder;
    if (file->state() == FileTransferState_DownloadPaused) {
        cacheFolder = QFileInfo(file->cachedFilePath()).path();
    } else {
        cacheFolder = QDir(_cacheDirectory())
                          .filePath(cacheComponent(file->bucketID()) + QStringLiteral("/downloads/") + generateBucketID());
        if (!QDir().mkpath(cacheFolder))
            return refuse(platform::posixError(EACCES, cacheFolder));
    }

    file->setError(std::nullopt);
    file->setDownloadToFolderPath(localPath);
    file->setState(file->state() == FileTransferState_DownloadPaused ? FileTransferState_ResumingDownload
                                                                      : FileTransferState_WaitingForDownload);
    auto operation = OstromFSOperation::init();
    operation->setType(OstromFSOperationType_Download);
    operation->setCacheFolder(cacheFolder);
    operation->setActionOnFile(file);
    operation->setDownloadProgressHandler(std::move(progressHandler), std::move(completionHandler));

    QList<OstromFSBucketFilePtr> members;
    if (file->isFolder() && !file->autoArchived()) {
        _logDebugMessage("INFile State: %i", file->state());
        if (file->state() == FileTransferState_WaitingForDownload) {
            members = _flattenFileHeirarchy(file);
            _logDebugMessage("inFile subfile count: %i", qint64(members.size()));
            file->setSubfiles(members);
            file->setCachedFilePath(QDir(cacheFolder).filePath(cacheComponent(file->fileName())));
            for (const auto& member : members)
                member->setState(FileTransferState_WaitingForDownload);
        } else {
            const auto subfiles = file->subfiles();
            _logDebugMessage("inFile subfile count: %i", qint64(subfiles.size()));
            for (const auto& subfile : subfiles) {
                _logDebugMessage("Subfile %@ state: %i", subfile->fileName(), subfile->state());
                if (subfile->state() == FileTransferState_Completed) {
                    operation->addTotayBytesToTransfer(subfile->fileSize());
                    operation->addBytesTransferred(subfile->fileSize());
                } else {
                    members.append(subfile);
                }
            }
        }
    } else {
        members.append(file);
    }
    if (members.isEmpty()) {
        completeDownload(*this, operation,
                         {}, downloadError(platform::format("%@ cannot be downloaded because its empty.", file->fileName())));
        return nullptr;
    }

    auto download = std::make_shared<Download>();
    download->client = weak_from_this();
    download->operation = operation;
    download->item = file;
    operation->setTransferContext(download);
    const std::weak_ptr<Download> weakDownload = download;
    auto final = platform::BlockOperation::create([weakDownload] {
        if (const auto download = weakDownload.lock())
            finalStep(download);
    });
    std::vector<std::shared_ptr<platform::Operation>> memberSteps;
    std::vector<OFSServiceRequestPtr> requests;
    for (const auto& member : members) {
        planMember(*this, download, operation, member, cacheFolder);
        const std::size_t index = download->members.size() - 1;
        auto self = std::make_shared<std::weak_ptr<platform::Operation>>();
        auto memberOperation = platform::BlockOperation::create([weakDownload, index, self] {
            const auto download = weakDownload.lock();
            const auto me = self->lock();
            if (download && me)
                memberStep(download, index, me);
        });
        *self = memberOperation;
        for (const auto& request : download->members[index].requests) {
            memberOperation->addDependency(request);
            requests.push_back(request);
        }
        d->processingQ->addOperation(memberOperation);
        final->addDependency(memberOperation);
        memberSteps.push_back(memberOperation);
    }
    d->processingQ->addOperation(final);
    std::vector<OstromFSOperation::Step> steps(memberSteps.begin(), memberSteps.end());
    steps.push_back(final);
    steps.insert(steps.end(), requests.begin(), requests.end());
    operation->setOperations(steps);

    platform::Queue::global()->async([weak = weak_from_this(), operation, requests, bucketID = file->bucketID()] {
        const auto client = weak.lock();
        if (!client)
            return;
        platform::OptionalError error;
        client->_fetchAuthroizationHeadersForOpType(OstromFSOperationType_Download, bucketID, error);
        if (error) {
            completeDownload(*client, operation, {}, error);
            return;
        }
        // Listed before its requests go: one that fails at once is removed
        // from the list after it was added, never before.
        client->_addOperationToActiveTransfers(operation);
        for (const auto& request : requests)
            client->_sendRequest(request, bucketID, OstromFSOperationType_Download);
    });
    operation->setOstrom(shared_from_this());
    file->setTransferOp(operation);
    return operation;
}

OstromFSOperationPtr OstromFS::resumeDownloadOfOperation(const OstromFSOperationPtr& operation,
                                                         OstromFSProgressHandler progressHandler,
                                                         OstromFSDownloadCompletionHandler completionHandler) {
    if (const auto error = _ostromConnectivityCheck()) {
        if (completionHandler)
            completionHandler({}, error);
        return operation;
    }
    const qint32 state = operation->state();
    if (state != FileTransferState_DownloadPaused && state != FileTransferState_DownloadInterrupted)
        throw transfer::RaisedException(transfer::InternalInconsistencyException,
                                        QStringLiteral("Resume can only be performed on a paused action item."));
    if (operation->type() != OstromFSOperationType_Download)
        throw transfer::RaisedException(transfer::InternalInconsistencyException,
                                        QStringLiteral("You can only resume on an action item of type 'download'"));
    const auto file = operation->actionOnFile();
    file->setState(FileTransferState_DownloadPaused);
    _logDebugMessage("Resuming download of %@, with %i subfiles", file->fileName(), qint64(file->subfiles().size()));
    auto resumed = downloadFile(file, file->downloadToFolderPath(), std::move(progressHandler), std::move(completionHandler));
    if (resumed) {
        resumed->setCacheFolder(operation->cacheFolder());
        resumed->setOstrom(shared_from_this());
    }
    return resumed;
}
