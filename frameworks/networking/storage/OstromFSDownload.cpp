// Downloads: checks, the GetFile requests of each member (whole, from a part,
// or as ranges of its parts in segment files), the member steps, and the
// final step that places the item beside what is there and then in its place.
// The steps are those of the download core (OstromFSDownloadCore.h), which
// the older build of the client shares; this file says how this build fills
// them in.
#include "frameworks/networking/storage/OstromFSPrivate.h"

#include "frameworks/networking/storage/FolderArchive.h"
#include "frameworks/networking/storage/OstromFSDownloadCore.h"

#include "platform/http/Response.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cmath>

namespace {

using ostromfs::core::downloadError;
using ostromfs::core::DownloadTargets;
using ostromfs::core::ExpectedAnswer;

quint64 expectedPartCount(const OstromFSBucketFile& file) {
    return file.partSize() == 0 ? 0 : quint64(std::ceil(double(file.fileSize()) / double(file.partSize())));
}

// This build in the download core.
struct DownloadFlavor : ostromfs::detail::CoreTypes {
    using CompletionHandler = OstromFSDownloadCompletionHandler;

    static constexpr bool SetsErrorStateOnFailure = false;
    static constexpr bool ClaimsBeforeClearing = false;
    static constexpr bool ForcedInfectedNeedsScan = false;
    static constexpr bool ClearsSegmentsOnNewDownload = false;
    static constexpr bool SkipsMembersInError = true;
    static constexpr bool SumsRequestRates = true;
    static constexpr bool JoinsBeforeFinishedLine = false;
    static constexpr bool LogsProcessedMove = true;
    static constexpr bool TreatsRefusalAsInfected = true;
    static constexpr bool RestoresArchiveSuffix = true;
    static constexpr bool AppliesPermissions = true;
    static constexpr bool MarksItemCompleted = false;
    static constexpr bool RefusesNulInName = false;
    static constexpr bool LogsFolderMembers = true;
    static constexpr bool MarksResumedMembers = false;
    static constexpr bool QueuesStepsWithRequests = false;

    static bool isSegmented(const Config* config, const File& file) {
        return config && config->enableSegmentedTransfer() && file.fileSize() > config->segmentedTransferFileSizeThreshold()
               && file.numberOfParts() > 1;
    }

    static quint64 concurrency(const Config& config) { return config.segmentedTransferConcurrency(); }

    // A part is a byte range; the file from a part on names its first part.
    static void addPartHeaders(QVariantMap& headers, const File& file, quint64 part, bool perPart) {
        if (perPart) {
            const quint64 start = file.partSize() * (part - 1);
            const quint64 length = std::min(file.partSize(), file.fileSize() - start);
            headers.insert(QStringLiteral("Range"), platform::format("bytes=%li-%li", qint64(start), qint64(start + length) - 1));
            headers.insert(QStringLiteral("Accept-Ranges"), QStringLiteral("bytes"));
        } else if (part >= 2) {
            headers.insert(QStringLiteral("x-ostrom-start-part"), QString::number(part));
        }
    }

    // A part count that does not fit the size would read the wrong ranges.
    static platform::OptionalError planningError(const File& file, bool segmented) {
        if (!segmented || file.numberOfParts() == expectedPartCount(file))
            return std::nullopt;
        return downloadError(platform::format("%@ cannot be downloaded: the storage service gives it %lli parts of "
                                              "%lli bytes for %lli bytes.",
                                              file.fileName(), qint64(file.numberOfParts()), qint64(file.partSize()),
                                              qint64(file.fileSize())));
    }

    // A resumed segmented file asks again for each short segment, into that
    // segment; otherwise the cache file keeps its whole parts and the rest is
    // asked for after them, as ranges or as the file from the next part on.
    static DownloadTargets planTargets(Client& client, Operation& operation, const OstromFSBucketFilePtr& member,
                                       bool resumed, bool segmented) {
        const auto config = client.config();
        const QString cacheFile = member->cachedFilePath();
        const quint64 partSize = member->partSize();
        const QStringList segments = member->downloadedSegPaths();
        const bool segmentedResume = resumed && !segments.isEmpty() && partSize > 0;
        DownloadTargets plan;
        std::vector<std::pair<quint64, QString>> targets;  // part number, file it writes
        bool append = false;
        quint64 present = 0;
        if (segmentedResume) {
            for (qsizetype k = 0; k < segments.size(); ++k) {
                const QFileInfo segment(segments[k]);
                if (quint64(segment.exists() ? segment.size() : 0) < partSize)
                    targets.emplace_back(quint64(k) + 1, segments[k]);
                else
                    ++present;
            }
            if (!targets.empty() && present > 0)
                operation.addBytesTransferred(partSize * present);
        } else {
            if (resumed) {
                present = ostromfs::core::keepWholePartsOfCacheFile(client, cacheFile, partSize);
                operation.addBytesTransferred(present * partSize);
            }
            if (segmented) {
                for (quint64 part = present + 1; part <= member->numberOfParts(); ++part)
                    targets.emplace_back(part, QString());
            } else {
                targets.emplace_back(present + 1, QString());
            }
            append = present > 0;
        }
        if (segmented && member->numberOfParts() - present >= 2 && config)
            plan.window = std::size_t(std::max<quint64>(1, config->segmentedTransferConcurrency()));
        // After a whole-file resume the parts join the data already there.
        if (!segmentedResume && append)
            plan.window = 1;
        for (std::size_t k = 0; k < targets.size(); ++k) {
            const auto& [part, segment] = targets[k];
            ostromfs::core::DownloadTarget target{part, segmented || segmentedResume, {}, true, std::nullopt};
            if (segmentedResume) {
                target.path = segment;
                target.context = qint64(part - 1);
            } else if (targets.size() == 1) {
                target.path = cacheFile;
                target.afresh = !append;
            } else if (plan.window >= 2) {
                target.path = platform::format("%@.%li", cacheFile, qint64(k));
                plan.newSegments << target.path;
            } else {
                target.path = cacheFile;
                target.afresh = k == 0 && !append;
            }
            plan.targets.push_back(target);
        }
        // Parts that go one after another into the cache file.
        plan.appended = !segmentedResume && plan.window == 1 && targets.size() > 1;
        return plan;
    }

    // What a GetFile answer must be to count as the bytes asked for: 206 with
    // the range asked for, or 200 for a file from a part on.
    static bool accepts(const ExpectedAnswer& expected, const Request& request) {
        if (request.statusCode() != (expected.perPart ? 206 : 200))
            return false;
        if (!expected.perPart)
            return true;
        const auto response = request.httpResponse();
        const QString given =
            response ? response->valueForHTTPHeaderField(QStringLiteral("Content-Range")).trimmed() : QString();
        return given
               == platform::format("bytes %lli-%lli/%lli", qint64(expected.start), qint64(expected.start + expected.length) - 1,
                                   qint64(expected.total));
    }

    static bool carriesData(int status) { return status == 200 || status == 206; }

    static platform::Error wrongAnswerError(const File& member, qint64, quint64) {
        return downloadError(platform::format("%@ cannot be downloaded: the storage service did not send the bytes asked for.",
                                              member.fileName()));
    }

    // The item's place in the target folder, or the error of the final move.
    static platform::Error placementError(const File& item, const platform::Error& moveError) {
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

    static OFSServiceRequestPtr verbRequest(Client& client, const QString& verb, const QString& identifier, qint32 method,
                                            const QVariantMap& headers) {
        return ostromfs::detail::verbRequest(client, verb, identifier, method, headers);
    }

    static bool isContainedPath(const QString& path) { return ostromfs::isContainedPath(path); }

    static void setHandlers(Operation& operation, ProgressHandler progress, CompletionHandler completion) {
        operation.setDownloadProgressHandler(std::move(progress), std::move(completion));
    }
};

using Download = ostromfs::core::DownloadCore<DownloadFlavor>;

} // namespace

OstromFSOperationPtr OstromFS::downloadFile(const OstromFSBucketFilePtr& file, const QString& localPath,
                                            OstromFSProgressHandler progressHandler,
                                            OstromFSDownloadCompletionHandler completionHandler) {
    return Download::downloadFile(*this, file, localPath, std::move(progressHandler), std::move(completionHandler));
}

OstromFSOperationPtr OstromFS::resumeDownloadOfOperation(const OstromFSOperationPtr& operation,
                                                         OstromFSProgressHandler progressHandler,
                                                         OstromFSDownloadCompletionHandler completionHandler) {
    return Download::resumeDownloadOfOperation(*this, operation, std::move(progressHandler), std::move(completionHandler));
}
