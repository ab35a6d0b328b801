#pragma once

// The download of the storage client, written once for every build of the
// client: this client (OstromFSDownload.cpp) and the older build carried in
// the application (app/legacystorage), which has records, request layer and
// client classes of its own under the same names.
//
// DownloadCore<Flavor> runs a download step by step: the checks, the cache
// folder, the members of a folder, the GetFile requests of each member and
// where each writes, the progress of their answers, the member step that
// judges the answers, joins the segments and processes the file, the final
// step that places the item, and resumption. A Flavor names the client's
// types and says where its build differs:
//
//   types      Client, File, Operation, Request, Config, Delegate,
//              ProgressHandler, CompletionHandler
//   bool       SetsErrorStateOnFailure   a failed download's operation ends
//                                        in the error state
//   bool       ClaimsBeforeClearing      the completion is claimed before the
//                                        operation's steps are let go
//   bool       ForcedInfectedNeedsScan   "x-ostrom-scan-result-status" "1" for
//                                        a forced infected file only with
//                                        scanning on
//   bool       ClearsSegmentsOnNewDownload  a new download forgets the
//                                        member's segment files
//   bool       SkipsMembersInError       a member already in error (refused
//                                        at planning) is not judged again
//   bool       SumsRequestRates          the single-request rate is the
//                                        request's own (else bytes/duration)
//   bool       JoinsBeforeFinishedLine   segments are joined and the size
//                                        checked before "Finished downloading"
//   bool       LogsProcessedMove         the debug line of a processed file
//   bool       TreatsRefusalAsInfected   403 or -1206 with scanning on means
//                                        infected
//   bool       RestoresArchiveSuffix     an archived item's path keeps ".zip"
//   bool       AppliesPermissions        the stored permission bits are set
//   bool       MarksItemCompleted        the item ends completed too
//   bool       RefusesNulInName          a name with a NUL is refused
//   bool       LogsFolderMembers         the debug lines about folder members
//   bool       MarksResumedMembers       a resumed folder's unfinished members
//                                        become resuming
//   bool       QueuesStepsWithRequests   member and final steps are queued
//                                        after the delegate's headers, with
//                                        the requests (else at once)
//   isSegmented(config, file)            whether a member goes up in parts
//   concurrency(config)                  parts of one member in flight
//   addPartHeaders(headers, file, part, perPart)  how a part is asked for
//   planningError(file, segmented)       a member that cannot be planned
//   planTargets(client, operation, member, resumed, segmented)  what each
//                                        request asks for and where it writes
//   accepts(expected, request)           an answer whose bytes are the file's
//   carriesData(status)                  a status that carries file data
//   wrongAnswerError(file, written, length)  other bytes than asked for
//   placementError(item, error)          the error of the final move
//   verbRequest(client, verb, id, method, headers)
//   isContainedPath(path)                a path that stays inside the item
//   setHandlers(operation, progress, completion)

#include "frameworks/networking/storage/OstromFSUploadCore.h"

#include "libs/transfer/RaisedException.h"
#include "platform/AppendingFile.h"
#include "platform/Error.h"
#include "platform/FileItems.h"
#include "platform/FileMove.h"
#include "platform/Format.h"
#include "platform/Operation.h"
#include "platform/PosixError.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/http/Response.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace ostromfs::core {

inline platform::Error downloadError(const QString& description, qint64 code = ostromfs::ErrorValidation) {
    return ostromfs::error(code, description);
}

inline bool isDownloadResume(qint32 state) {
    return state == FileTransferState_DownloadPaused || state == FileTransferState_ResumingDownload;
}

// What a GetFile request asks for: one part (perPart) or the file from a part
// on, as bytes from `start` of a file of `total`.
struct ExpectedAnswer {
    bool perPart = false;
    quint64 start = 0;   // first byte asked for
    quint64 length = 0;  // bytes asked for
    quint64 total = 0;   // the file's size
};

// One request of a member's plan: the part it asks for, the file it writes
// (afresh, or appending), and the context it carries, if any.
struct DownloadTarget {
    quint64 part = 1;
    bool perPart = false;
    QString path;
    bool afresh = true;
    std::optional<qint64> context;
};

// What a flavour plans for a member: its requests in order, how many run at
// once, whether a part appended behind another that did not come whole
// cancels the rest (appended) or waits behind a step that cancels it (gated),
// and the segment files a new download records.
struct DownloadTargets {
    std::vector<DownloadTarget> targets;
    std::size_t window = 1;
    bool appended = false;
    bool gated = false;
    QStringList newSegments;
};

// The whole parts a paused file keeps of its cache file, which is cut to
// them; 0 when there are none or it cannot be cut.
template <typename Client>
quint64 keepWholePartsOfCacheFile(Client& client, const QString& cacheFile, quint64 partSize) {
    const QFileInfo cached(cacheFile);
    const quint64 size = cached.exists() ? quint64(cached.size()) : 0;
    if (partSize == 0 || size < partSize)
        return 0;
    const quint64 present = size / partSize;
    if (::truncate(QFile::encodeName(cacheFile).constData(), off_t(present * partSize)) != 0) {
        client._logErrorMessage("Error write-accessing downloaded cache file at path (%@) : %@", cacheFile,
                                platform::posixError(errno, cacheFile));
        return 0;
    }
    client._logInfoMessage("Truncating cache file file from %lli. File Path: %@", qint64(present * partSize), cacheFile);
    return present;
}

template <typename F>
struct DownloadCore {
    using Client = typename F::Client;
    using File = typename F::File;
    using FilePtr = std::shared_ptr<File>;
    using Operation = typename F::Operation;
    using OperationPtr = std::shared_ptr<Operation>;
    using Request = typename F::Request;
    using RequestPtr = std::shared_ptr<Request>;
    using Config = typename F::Config;
    using Delegate = typename F::Delegate;

    // What the steps of one download share.
    struct Download {
        std::weak_ptr<Client> client;
        std::weak_ptr<Operation> operation;
        FilePtr item;
        struct Member {
            FilePtr file;
            std::vector<RequestPtr> requests;
            std::vector<std::shared_ptr<platform::AppendingFile>> sinks;
            std::vector<ExpectedAnswer> expected;
            // Between parts appended one after another: a part whose
            // predecessor failed is never sent, since it would take that
            // part's place.
            std::vector<std::shared_ptr<platform::Operation>> gates;
        };
        std::vector<Member> members;
    };
    using DownloadPtr = std::shared_ptr<Download>;

    static QString cacheComponent(const QString& identifier) {
        return core::cacheComponent(identifier, [] { return Client::generateBucketID(); });
    }

    static void reportDownloadProgress(Client& client, const OperationPtr& operation, bool interrupted) {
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

    static void completeDownload(Client& client, const OperationPtr& operation, const QString& path,
                                 const platform::OptionalError& failure) {
        if constexpr (F::ClaimsBeforeClearing) {
            if (!operation->claimCompletion()) {
                client._logDebugMessage("Not invoking download completion handler because its already invoked");
                return;
            }
            operation->setOperations({});
        } else {
            if (operation->completionHandlerInvoked()) {
                client._logDebugMessage("Not invoking download completion handler because its already invoked");
                return;
            }
            operation->setOperations({});
            if (!operation->claimCompletion()) {
                client._logDebugMessage("Not invoking download completion handler because its already invoked");
                return;
            }
        }
        platform::Queue::global()->async([client = client.shared_from_this(), operation, path, failure] {
            if constexpr (F::SetsErrorStateOnFailure) {
                if (failure)
                    operation->setState(FileTransferState_Error);
            }
            if (const auto handler = operation->downloadCompletionHandler())
                handler(path, failure);
            client->_removeOperationFromActiveTransfers(operation);
        });
    }

    // One GetFile request: one part (perPart) or the file from `part` on.
    static RequestPtr getFileRequest(Client& client, const FilePtr& member, quint64 part, bool perPart) {
        QVariantMap headers{{QStringLiteral("x-ostrom-bucket"), member->bucketID()},
                            {QStringLiteral("x-ostrom-metadata"), QStringLiteral("0")},
                            {QStringLiteral("x-ostrom-tags"), QStringLiteral("0")}};
        F::addPartHeaders(headers, *member, part, perPart);
        const auto config = client.config();
        const bool scanning = config && config->virusScan() != Config::VirusScanOff;
        if (scanning && member->fileSize() > config->scanFileThreshold())
            headers.insert(QStringLiteral("x-ostrom-scan-result-status"), QStringLiteral("-1"));
        else if ((scanning || !F::ForcedInfectedNeedsScan) && member->cachedScanStatus() == 4
                 && member->forceDownloadInfectedFile())
            headers.insert(QStringLiteral("x-ostrom-scan-result-status"), QStringLiteral("1"));
        auto request = F::verbRequest(client, QStringLiteral("GetFile"), member->fileID(), Request::GET, headers);
        Client::_assignPriorityForTransferRequest(*request, *member);
        return request;
    }

    // The requests of a member and where each writes.
    static void planMember(Client& client, const DownloadPtr& download, const OperationPtr& operation,
                           const FilePtr& member, const QString& cacheFolder) {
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
            member->setCachedFilePath(
                QDir(folder).filePath(cacheComponent(member->fileID().replace(QLatin1Char('-'), QLatin1Char('_')))));
            if constexpr (F::ClearsSegmentsOnNewDownload)
                member->setDownloadedSegPaths({});
        }
        typename Download::Member plan{member, {}, {}, {}, {}};
        const bool segmented = F::isSegmented(config.get(), *member);
        if (const auto refused = F::planningError(*member, segmented)) {
            client._logErrorMessage("%@", refused->localizedDescription());
            member->setError(refused);
            member->setState(FileTransferState_Error);
            download->item->setError(refused);
            download->members.push_back(std::move(plan));
            return;
        }
        const DownloadTargets targets = F::planTargets(client, *operation, member, resumed, segmented);
        for (const auto& target : targets.targets) {
            auto request = getFileRequest(client, member, target.part, target.perPart);
            if (target.context)
                request->setContextInfo(*target.context);
            plan.sinks.push_back(std::make_shared<platform::AppendingFile>(target.path, target.afresh));
            plan.requests.push_back(request);
            ExpectedAnswer expected;
            expected.total = member->fileSize();
            expected.perPart = target.perPart;
            expected.start = std::min(member->fileSize(), member->partSize() * (target.part - 1));
            expected.length = target.perPart ? std::min(member->partSize(), member->fileSize() - expected.start)
                                             : member->fileSize() - expected.start;
            plan.expected.push_back(expected);
        }
        if (!targets.newSegments.isEmpty())
            member->setDownloadedSegPaths(targets.newSegments);
        const std::weak_ptr<Download> weakDownload = download;
        for (std::size_t k = 0; k < plan.requests.size(); ++k) {
            const auto& request = plan.requests[k];
            if (targets.gated && k >= 1) {
                const std::weak_ptr<Request> previous = plan.requests[k - 1];
                const std::weak_ptr<platform::AppendingFile> previousSink = plan.sinks[k - 1];
                const ExpectedAnswer previousExpected = plan.expected[k - 1];
                auto self = std::make_shared<std::weak_ptr<platform::Operation>>();
                auto gate = platform::BlockOperation::create([previous, previousSink, previousExpected, self] {
                    const auto before = previous.lock();
                    const auto beforeSink = previousSink.lock();
                    const auto me = self->lock();
                    if (me && (!before || before->isCancelled() || !F::accepts(previousExpected, *before) || before->error()
                               || (beforeSink
                                   && (beforeSink->error() || quint64(beforeSink->written()) != previousExpected.length))))
                        me->cancel();
                });
                *self = gate;
                gate->addDependency(plan.requests[k - 1]);
                request->addDependency(gate);
                plan.gates.push_back(gate);
            } else if (k >= targets.window) {
                request->addDependency(plan.requests[k - targets.window]);
            }
            const auto sink = plan.sinks[k];
            const ExpectedAnswer expected = plan.expected[k];
            const std::weak_ptr<Request> weakRequest = request;
            request->setProgressHandlerForReceivingResponse(
                [weakDownload, member, sink, expected, weakRequest](const QByteArray& chunk, quint64, quint64) {
                    const auto download = weakDownload.lock();
                    const auto client = download ? download->client.lock() : nullptr;
                    const auto operation = download ? download->operation.lock() : nullptr;
                    const auto request = weakRequest.lock();
                    if (!client || !operation || !request || hasStopped(operation->state()))
                        return;
                    // Only the bytes asked for join the file: an error page,
                    // another part or range, or more than was asked for would
                    // be kept by a resume.
                    if (!F::accepts(expected, *request))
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
            std::vector<std::weak_ptr<Request>> later;
            for (std::size_t j = k + 1; j < plan.requests.size(); ++j)
                later.push_back(plan.requests[j]);
            const bool appended = targets.appended;
            // The completion runs before the next part may start, so that a
            // part is never appended in the place of one that did not come
            // whole (a resume would keep it as that part).
            request->setCompletionBlock([sink, expected, weakRequest, later, appended] {
                sink->close();
                const auto request = weakRequest.lock();
                if (!request || later.empty())
                    return;
                const bool whole = !request->isCancelled() && !request->error() && F::accepts(expected, *request)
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

    // Joins the segment files into the cache file, in order, removing them
    // once all are copied, and checks that the file is the item's size.
    static platform::OptionalError joinAndCheck(const FilePtr& member) {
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
        return std::nullopt;
    }

    // Processes or unarchives the joined file; the error when an archive
    // cannot be unpacked (the archive itself is not what was asked for).
    static platform::OptionalError postProcessMember(Client& client, const FilePtr& item, const FilePtr& member) {
        const QString cacheFile = member->cachedFilePath();
        const QString folder = QFileInfo(cacheFile).path();
        const QString finalName = QDir(folder).filePath(item->isFolder() ? cacheComponent(member->fileName())
                                                                         : Client::generateBucketID());
        const auto delegate = client.delegate();
        bool processed = false;
        if (delegate && delegate->implements(Delegate::Method::ProcessAfterDownload)) {
            const QString suffix = QFileInfo(cacheFile).suffix();
            const QString processedPath = QDir(folder).filePath(
                Client::generateBucketID() + (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix));
            processed = delegate->ostromFSProcessAfterDownload(client, member, cacheFile, processedPath);
            if (processed)
                member->setCachedFilePath(processedPath);
        }
        if (member->autoArchived() && !member->isPilkinMigratedFile()) {
            client._logInfoMessage("File: %@, is tarred. Will untar.", member->pathInBucket());
            if (delegate && delegate->implements(Delegate::Method::UnarchiveFileAtPath)) {
                const QFileInfo named(finalName);
                const QString extracted =
                    named.suffix().isEmpty() ? finalName : QDir(named.path()).filePath(named.completeBaseName());
                QDir().mkpath(extracted);
                if (!delegate->ostromFSUnarchiveFileAtPath(client, member->cachedFilePath(), extracted)) {
                    // Nothing is placed.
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
            if constexpr (F::LogsProcessedMove)
                client._logDebugMessage("Processed File. Moving %@ to %@", member->cachedFilePath(), finalName);
            if (QFile::rename(member->cachedFilePath(), finalName))
                member->setCachedFilePath(finalName);
        }
        return std::nullopt;
    }

    static void failMember(Client& client, const DownloadPtr& download, const FilePtr& member, const platform::Error& failure) {
        client._logErrorMessage("Error when downloading %@ : %@", member->fileName(), failure);
        member->setError(failure);
        member->setState(FileTransferState_Error);
        download->item->setError(failure);
    }

    // Judges the answers of one member in list order, joins its segments and
    // processes it.
    static void memberStep(const DownloadPtr& download, std::size_t index, const std::shared_ptr<platform::Operation>& self) {
        const auto client = download->client.lock();
        const auto operation = download->operation.lock();
        if (!client || !operation || self->isCancelled())
            return;
        const qint32 state = operation->state();
        if (state == FileTransferState_Cancelled || state == FileTransferState_DownloadPaused)
            return;
        const auto& plan = download->members[index];
        const auto& member = plan.file;
        // A member refused at planning keeps its error.
        if (F::SkipsMembersInError && member->state() == FileTransferState_Error && member->error())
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
            const platform::OptionalError writeError = plan.sinks[k]->error();
            if (F::accepts(expected, *request) && !request->error() && !request->isCancelled() && !writeError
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
                failure = downloadError(
                    platform::format("%@ cannot be downloaded because it is being scanned. Please try again later.",
                                     member->fileName()),
                    ostromfs::ErrorBeingScanned);
            } else if (F::carriesData(status) && (!request->error() || request->isCancelled())) {
                // A status that carries data, with other bytes than asked for.
                failure = F::wrongAnswerError(*member, plan.sinks[k]->written(), expected.length);
                wrongAnswer = true;
            } else {
                failure = client->_parseErrorFromCompletedRequest(*request);
            }
            break;
        }
        const auto config = client->config();
        if (!failure) {
            if constexpr (F::JoinsBeforeFinishedLine) {
                if (const auto joinFailure = joinAndCheck(member)) {
                    failMember(*client, download, member, *joinFailure);
                    return;
                }
            }
            if constexpr (!F::SumsRequestRates)
                rate = duration > 0 ? double(bytes) / duration : 0;
            if (plan.requests.size() > 1) {
                duration /= double(std::max<quint64>(1, config ? F::concurrency(*config) : 1));
                if constexpr (F::SumsRequestRates)
                    rate = double(bytes) / duration;
                else
                    rate = duration > 0 ? double(bytes) / duration : 0;
            }
            client->_logInfoMessage(
                "Finished downloading: %@, transfer rate: %f bytes/sec, duration: %f seconds, bytes transferred: %lli",
                member->fileName(), rate, duration, bytes);
            member->setState(FileTransferState_Processing);
            member->setError(std::nullopt);
            if constexpr (!F::JoinsBeforeFinishedLine) {
                if (const auto joinFailure = joinAndCheck(member)) {
                    failMember(*client, download, member, *joinFailure);
                    return;
                }
            }
            if (const auto unpackFailure = postProcessMember(*client, download->item, member)) {
                failMember(*client, download, member, *unpackFailure);
                return;
            }
            member->setState(FileTransferState_Completed);
            return;
        }
        member->setError(failure);
        if (wrongAnswer) {
            failMember(*client, download, member, *failure);
        } else if (client->_isNetworkFailureError(failure) || succeeded > 0) {
            // Some parts came whole: a resume keeps them.
            member->setState(FileTransferState_DownloadInterrupted);
            operation->setState(FileTransferState_DownloadInterrupted);
        } else if (F::TreatsRefusalAsInfected && config && config->virusScan() != Config::VirusScanOff
                   && (failure->code() == 403 || failure->code() == -1206)) {
            QFile::remove(member->cachedFilePath());
            member->setState(FileTransferState_Infected);
            member->setCachedScanStatus(4);
            client->_logInfoMessage("Download of %@ failed becuse its infected with a virus. Error from Ostrom: %@",
                                    member->fileName(), *failure);
            const auto infected = downloadError(
                platform::format("%@ cannot be downloaded as its infected with a virus.", member->fileName()),
                ostromfs::ErrorInfected);
            member->setError(infected);
            download->item->setError(infected);
        } else if (failure->code() == 404) {
            const auto deleted = downloadError(
                platform::format("%@ could not be downloaded as its been deleted.", download->item->fileName()));
            download->item->setError(deleted);
            member->setError(deleted);
            member->setState(FileTransferState_Error);
        } else {
            failMember(*client, download, member, *failure);
        }
    }

    static void applyPermissions(Client& client, const QString& path, const QVariantMap& metadata) {
        const QVariant permissions = metadata.value(File::FilePosixPermissionsKey);
        if (!permissions.isValid())
            return;
        // Only the permission bits: the service never makes a file set-user-ID.
        if (::chmod(QFile::encodeName(path).constData(), mode_t(platform::integerValue(permissions) & 0777)) != 0)
            client._logErrorMessage("Error when trying to set posix permissions: %@", platform::posixError(errno, path));
    }

    static void restoreArchiveSuffix(File& file) {
        if (file.autoArchived() && QFileInfo(file.pathInBucket()).suffix() != QLatin1String("zip"))
            file.setPathInBucket(file.pathInBucket() + QStringLiteral(".zip"));
    }

    static void finalStep(const DownloadPtr& download) {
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
        if (const auto failure = item->error()) {
            completeDownload(*client, operation, {}, failure);
            return;
        }
        const auto config = client->config();
        const bool includesName = config && config->downloadPathIncludesFileName();
        const QString destination = includesName ? item->downloadToFolderPath()
                                                 : QDir(item->downloadToFolderPath()).filePath(item->fileName());
        if (item->isFolder() && !item->subfiles().isEmpty()) {
            const QString itemPath = item->pathInBucket();
            // Everything is arranged inside the item's own cache folder first.
            for (const auto& subfile : item->subfiles()) {
                QString relative = subfile->pathInBucket();
                if (!relative.startsWith(itemPath + QLatin1Char('/')) || !F::isContainedPath(relative.mid(itemPath.size()))) {
                    completeDownload(*client, operation, {},
                                     downloadError(platform::format("The storage service placed %@ outside %@.", relative,
                                                                    itemPath)));
                    return;
                }
                relative = relative.mid(itemPath.size());
                const QString place = item->cachedFilePath() + relative;
                QDir().mkpath(QFileInfo(place).path());
                const QString holder = QFileInfo(subfile->cachedFilePath()).path();
                QFile::rename(subfile->cachedFilePath(), place);
                QDir(holder).removeRecursively();
                if constexpr (F::RestoresArchiveSuffix)
                    restoreArchiveSuffix(*subfile);
            }
        } else if constexpr (F::RestoresArchiveSuffix) {
            restoreArchiveSuffix(*item);
        }
        if (const auto placed = platform::placeItem(item->cachedFilePath(), destination); !placed) {
            completeDownload(*client, operation, {}, F::placementError(*item, placed.error()));
            return;
        }
        QDir(operation->cacheFolder()).removeRecursively();
        if constexpr (F::AppliesPermissions) {
            if (item->isFolder() && !item->subfiles().isEmpty()) {
                for (const auto& subfile : item->subfiles()) {
                    QString relative = subfile->pathInBucket().mid(item->pathInBucket().size());
                    if (subfile->autoArchived() && relative.endsWith(QLatin1String(".zip")))
                        relative.chop(4);
                    applyPermissions(*client, destination + relative, subfile->ostromFSMetaData());
                }
            } else {
                applyPermissions(*client, destination, item->ostromFSMetaData());
            }
        }
        operation->setState(FileTransferState_Completed);
        if constexpr (F::MarksItemCompleted)
            item->setState(FileTransferState_Completed);
        completeDownload(*client, operation, destination, std::nullopt);
    }

    static OperationPtr downloadFile(Client& client, const FilePtr& file, const QString& localPath,
                                     typename F::ProgressHandler progressHandler,
                                     typename F::CompletionHandler completionHandler) {
        auto refuse = [&completionHandler](const platform::Error& failure) -> OperationPtr {
            if (completionHandler)
                completionHandler({}, failure);
            return nullptr;
        };
        if (const auto failure = client._ostromConnectivityCheck())
            return refuse(*failure);
        if (file->cachedScanStatus() == 4 && !file->forceDownloadInfectedFile())
            return refuse(downloadError(
                platform::format("%@ cannot be downloaded as its infected with a virus.", file->fileName()),
                ostromfs::ErrorInfected));
        const auto config = client.config();
        const bool includesName = config && config->downloadPathIncludesFileName();
        const QString target = includesName ? QFileInfo(localPath).path() : localPath;
        if (!QFileInfo(target).isDir())
            return refuse(downloadError(QStringLiteral("Local path provided doesn't exist or is not a folder.")));
        if (::access(QFile::encodeName(target).constData(), W_OK | X_OK) != 0)
            return refuse(
                downloadError(platform::format("You do not have write access to: %@", QFileInfo(target).fileName())));
        struct statvfs volume {};
        if (::statvfs(QFile::encodeName(target).constData(), &volume) != 0)
            return refuse(platform::posixError(errno, target));
        const quint64 available = quint64(volume.f_bavail) * quint64(volume.f_frsize);
        if (available < file->fileSize())
            return refuse(downloadError(platform::format("Insufficient disk space. Required: %lli, Available: %lli",
                                                         qint64(file->fileSize()), qint64(available))));
        // The item's name becomes a name in the target folder.
        const QString name = file->fileName();
        if (!includesName
            && (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String(".")
                || (F::RefusesNulInName && name.contains(QChar(0)))))
            return refuse(downloadError(platform::format("The storage service described an item outside its bucket: %@",
                                                         file->pathInBucket())));
        QString cacheFolder;
        const bool paused = file->state() == FileTransferState_DownloadPaused;
        if (paused) {
            cacheFolder = QFileInfo(file->cachedFilePath()).path();
        } else {
            cacheFolder = QDir(client._cacheDirectory())
                              .filePath(cacheComponent(file->bucketID()) + QStringLiteral("/downloads/")
                                        + Client::generateBucketID());
            if (!QDir().mkpath(cacheFolder))
                return refuse(platform::posixError(EACCES, cacheFolder));
        }

        file->setError(std::nullopt);
        file->setDownloadToFolderPath(localPath);
        file->setState(paused ? FileTransferState_ResumingDownload : FileTransferState_WaitingForDownload);
        auto operation = Operation::init();
        operation->setType(OstromFSOperationType_Download);
        operation->setCacheFolder(cacheFolder);
        operation->setActionOnFile(file);
        F::setHandlers(*operation, std::move(progressHandler), std::move(completionHandler));

        QList<FilePtr> members;
        if (file->isFolder() && !file->autoArchived()) {
            if constexpr (F::LogsFolderMembers)
                client._logDebugMessage("INFile State: %i", file->state());
            if (!paused) {
                members = Client::_flattenFileHeirarchy(file);
                if constexpr (F::LogsFolderMembers)
                    client._logDebugMessage("inFile subfile count: %i", qint64(members.size()));
                file->setSubfiles(members);
                file->setCachedFilePath(QDir(cacheFolder).filePath(cacheComponent(file->fileName())));
                for (const auto& member : members)
                    member->setState(FileTransferState_WaitingForDownload);
            } else {
                const auto subfiles = file->subfiles();
                if constexpr (F::LogsFolderMembers)
                    client._logDebugMessage("inFile subfile count: %i", qint64(subfiles.size()));
                for (const auto& subfile : subfiles) {
                    if constexpr (F::LogsFolderMembers)
                        client._logDebugMessage("Subfile %@ state: %i", subfile->fileName(), subfile->state());
                    if (subfile->state() == FileTransferState_Completed) {
                        operation->addTotayBytesToTransfer(subfile->fileSize());
                        operation->addBytesTransferred(subfile->fileSize());
                    } else {
                        if constexpr (F::MarksResumedMembers)
                            subfile->setState(FileTransferState_ResumingDownload);
                        members.append(subfile);
                    }
                }
            }
        } else {
            members.append(file);
        }
        if (members.isEmpty()) {
            completeDownload(client, operation, {},
                             downloadError(platform::format("%@ cannot be downloaded because its empty.", file->fileName())));
            return nullptr;
        }

        auto download = std::make_shared<Download>();
        download->client = client.weak_from_this();
        download->operation = operation;
        download->item = file;
        operation->setTransferContext(download);
        const std::weak_ptr<Download> weakDownload = download;
        auto final = platform::BlockOperation::create([weakDownload] {
            if (const auto download = weakDownload.lock())
                finalStep(download);
        });
        std::vector<std::shared_ptr<platform::Operation>> memberSteps, gates;
        std::vector<RequestPtr> requests;
        for (const auto& member : members) {
            planMember(client, download, operation, member, cacheFolder);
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
            gates.insert(gates.end(), download->members[index].gates.begin(), download->members[index].gates.end());
            if constexpr (!F::QueuesStepsWithRequests)
                client.processingQ().addOperation(memberOperation);
            final->addDependency(memberOperation);
            memberSteps.push_back(memberOperation);
        }
        if constexpr (!F::QueuesStepsWithRequests)
            client.processingQ().addOperation(final);
        std::vector<typename Operation::Step> steps(memberSteps.begin(), memberSteps.end());
        steps.push_back(final);
        steps.insert(steps.end(), gates.begin(), gates.end());
        steps.insert(steps.end(), requests.begin(), requests.end());
        operation->setOperations(steps);
        if constexpr (F::QueuesStepsWithRequests) {
            operation->setOstrom(client.shared_from_this());
            file->setTransferOp(operation);
        }

        // Nothing is sent before the delegate has given its headers.
        platform::Queue::global()->async([weak = client.weak_from_this(), operation, memberSteps, gates, final, requests,
                                          bucketID = file->bucketID()] {
            const auto client = weak.lock();
            if (!client)
                return;
            platform::OptionalError failure;
            client->_fetchAuthroizationHeadersForOpType(OstromFSOperationType_Download, bucketID, failure);
            if (failure) {
                completeDownload(*client, operation, {}, failure);
                return;
            }
            // Listed before its requests go: one that fails at once is
            // removed from the list after it was added, never before.
            client->_addOperationToActiveTransfers(operation);
            if constexpr (F::QueuesStepsWithRequests) {
                for (const auto& step : memberSteps)
                    client->processingQ().addOperation(step);
                for (const auto& gate : gates)
                    client->processingQ().addOperation(gate);
                client->processingQ().addOperation(final);
            }
            for (const auto& request : requests)
                client->_sendRequest(request, bucketID, OstromFSOperationType_Download);
        });
        if constexpr (!F::QueuesStepsWithRequests) {
            operation->setOstrom(client.shared_from_this());
            file->setTransferOp(operation);
        }
        return operation;
    }

    static OperationPtr resumeDownloadOfOperation(Client& client, const OperationPtr& operation,
                                                  typename F::ProgressHandler progressHandler,
                                                  typename F::CompletionHandler completionHandler) {
        if (const auto failure = client._ostromConnectivityCheck()) {
            if (completionHandler)
                completionHandler({}, failure);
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
        client._logDebugMessage("Resuming download of %@, with %i subfiles", file->fileName(),
                                qint64(file->subfiles().size()));
        auto resumed =
            client.downloadFile(file, file->downloadToFolderPath(), std::move(progressHandler), std::move(completionHandler));
        if (resumed) {
            resumed->setCacheFolder(operation->cacheFolder());
            resumed->setOstrom(client.shared_from_this());
        }
        return resumed;
    }
};

} // namespace ostromfs::core
