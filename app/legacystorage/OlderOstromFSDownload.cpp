// Downloads by part number: the GetFile requests of each file (the whole
// file from a part on, or one request per part into segment files), the
// resume rules (whole parts kept, the rest asked for again), the per-file
// step that judges the answers and joins the segments, and the final step
// that places the item beside what is there and then in its place. The steps
// are the storage client's download core
// (frameworks/networking/storage/OstromFSDownloadCore.h); this file says
// where the older build differs: parts asked for by number under its own
// segmented-download settings, a resume that keeps only the unbroken run of
// whole segments at the front, only a 200 counts as a part's answer, and the
// bookkeeping around the steps.
#include "app/legacystorage/OlderOstromFSPrivate.h"
#include "app/legacystorage/OlderOstromFSReplies.h"

#include "frameworks/networking/storage/OstromFSDownloadCore.h"

#include <QFileInfo>

namespace legacystorage {

namespace {

using ostromfs::core::downloadError;
using ostromfs::core::DownloadTargets;
using ostromfs::core::ExpectedAnswer;

qint64 sizeOfFileAt(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

// The older build in the download core.
struct OlderDownloadFlavor : detail::CoreTypes {
    using CompletionHandler = OstromFSDownloadCompletionHandler;

    static constexpr bool SetsErrorStateOnFailure = true;
    static constexpr bool ClaimsBeforeClearing = true;
    static constexpr bool ForcedInfectedNeedsScan = true;
    static constexpr bool ClearsSegmentsOnNewDownload = true;
    static constexpr bool SkipsMembersInError = false;
    static constexpr bool SumsRequestRates = false;
    static constexpr bool JoinsBeforeFinishedLine = true;
    static constexpr bool LogsProcessedMove = false;
    static constexpr bool TreatsRefusalAsInfected = false;
    static constexpr bool RestoresArchiveSuffix = false;
    static constexpr bool AppliesPermissions = false;
    static constexpr bool MarksItemCompleted = true;
    static constexpr bool RefusesNulInName = true;
    static constexpr bool LogsFolderMembers = false;
    static constexpr bool MarksResumedMembers = true;
    static constexpr bool QueuesStepsWithRequests = true;

    static bool isSegmented(const Config* config, const File& file) {
        return config && config->enableSegmentedDownload() && file.fileSize() > config->segDownloadFileSizeThreshold()
               && file.numberOfParts() > 1;
    }

    static quint64 concurrency(const Config& config) { return config.segDownloadConcurrency(); }

    // A part is asked for by its number; the file from a part on names its
    // first part. No byte range is ever sent.
    static void addPartHeaders(QVariantMap& headers, const File&, quint64 part, bool perPart) {
        if (perPart)
            headers.insert(QStringLiteral("x-ostrom-part"), QString::number(part));
        else if (part >= 2)
            headers.insert(QStringLiteral("x-ostrom-start-part"), QString::number(part));
    }

    static platform::OptionalError planningError(const File&, bool) { return std::nullopt; }

    // The number of whole parts a paused file keeps: the unbroken run of full
    // segments at the front, or the whole parts of its cache file, which is
    // cut to them.
    static quint64 keptParts(OstromFS& client, const OstromFSBucketFilePtr& member) {
        const quint64 partSize = member->partSize();
        if (partSize == 0)
            return 0;
        const QStringList segments = member->downloadedSegPaths();
        if (segments.isEmpty())
            return ostromfs::core::keepWholePartsOfCacheFile(client, member->cachedFilePath(), partSize);
        quint64 kept = 0;
        for (const QString& segment : segments) {
            const quint64 size = quint64(sizeOfFileAt(segment));
            if (size < partSize)
                break;
            kept += size / partSize;
        }
        return kept;
    }

    // Every part after the kept ones is asked for again: one request per part
    // when segmented, else the file from the next part on. Several parts at
    // once, or a resumed segmented file, write into segment files named by
    // part; otherwise the parts are appended to the cache file one after
    // another, each behind a step that lets it go only when its predecessor
    // came whole.
    static DownloadTargets planTargets(Client& client, Operation& operation, const OstromFSBucketFilePtr& member,
                                       bool resumed, bool segmented) {
        const auto config = client.config();
        const quint64 kept = resumed ? keptParts(client, member) : 0;
        if (kept > 0)
            operation.addBytesTransferred(member->partSize() * kept);
        DownloadTargets plan;
        std::vector<std::pair<quint64, bool>> parts;  // part number, one part alone
        if (segmented) {
            for (quint64 part = kept + 1; part <= member->numberOfParts(); ++part)
                parts.emplace_back(part, true);
        } else {
            parts.emplace_back(kept + 1, false);
        }
        if (segmented && member->numberOfParts() - kept >= 2)
            plan.window = std::size_t(std::max<quint64>(1, config->segDownloadConcurrency()));
        const QString cacheFile = member->cachedFilePath();
        // A resumed segmented file keeps writing into its segment files,
        // whatever the concurrency, so that the join finds every part in its
        // place.
        const bool intoSegments = (resumed && !member->downloadedSegPaths().isEmpty()) || plan.window >= 2;
        QStringList newSegments;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const auto [part, perPart] = parts[k];
            ostromfs::core::DownloadTarget target{part, perPart, {}, true, std::nullopt};
            if (intoSegments) {
                target.path = platform::format("%@.%i", cacheFile, qint64(part - 1));
                newSegments << target.path;
            } else {
                // One after another into the cache file, behind the parts kept.
                target.path = cacheFile;
                target.afresh = k == 0 && kept == 0;
            }
            plan.targets.push_back(target);
        }
        if (intoSegments && !resumed)
            plan.newSegments = newSegments;
        plan.gated = !intoSegments;
        return plan;
    }

    // Only a 200 is file data: a 206 or an error page never joins the file.
    static bool accepts(const ExpectedAnswer&, const Request& request) { return request.statusCode() == 200; }

    static bool carriesData(int status) { return status == 200; }

    // Another length than the part asked for.
    static platform::Error wrongAnswerError(const File& member, qint64 written, quint64 length) {
        return downloadError(platform::format("%@ cannot be downloaded: the storage service sent %lli of %lli bytes.",
                                              member.fileName(), written, qint64(length)));
    }

    static platform::Error placementError(const File&, const platform::Error& moveError) { return moveError; }

    static OFSServiceRequestPtr verbRequest(Client& client, const QString& verb, const QString& identifier, qint32 method,
                                            const QVariantMap& headers) {
        return detail::verbRequest(client, verb, identifier, method, headers);
    }

    static bool isContainedPath(const QString& path) { return legacystorage::isContainedPath(path); }

    static void setHandlers(Operation& operation, ProgressHandler progress, CompletionHandler completion) {
        operation.setDownloadProgressHandler(std::move(progress));
        operation.setDownloadCompletionHandler(std::move(completion));
    }
};

using Download = ostromfs::core::DownloadCore<OlderDownloadFlavor>;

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

} // namespace legacystorage
