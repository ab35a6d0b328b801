// Uploads of whole files: validation, folders and archives, the PutFile and
// PutFileResume requests, the final step, resume and cancel. The steps are
// those of the upload core (OstromFSUploadCore.h), which the older build of
// the client shares; this file says how this build fills them in.
#include "frameworks/networking/storage/OstromFSPrivate.h"

#include "frameworks/networking/storage/FolderArchive.h"
#include "frameworks/networking/storage/OFSFileInputStream.h"
#include "frameworks/networking/storage/OFSMultiPartInputStream.h"
#include "frameworks/networking/storage/OstromFSUploadCore.h"

#include "libs/transfer/RaisedException.h"
#include "platform/FileItems.h"
#include "platform/Json.h"
#include "platform/Value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ostromfs::detail;
using ostromfs::core::isSymbolicLink;
using ostromfs::core::uploadError;

const QString PutFileCancelVerb = QStringLiteral("PutFileCancel");
const QString CancelMultipartVerb = QStringLiteral("CancelMultipartPutFile");
// Counts links, not paths looked at: the loop that uses it runs from 0 to 32 inclusive, so 33
// paths are examined. A chain of 32 links still reaches its file on the last round, while one of
// 33 gives nothing.
constexpr int MostLinksFollowed = 32;

// This build in the upload core.
struct UploadFlavor : ostromfs::detail::CoreTypes {
    using CompletionHandler = OstromFSUploadCompletionHandler;

    static constexpr bool SetsStateWithoutHandler = false;
    static constexpr bool LogsLinkResolution = true;
    static constexpr bool ChecksArchiveSizeOnSend = true;
    static constexpr bool LogsCompletedAtInfo = true;
    static constexpr bool KeepsOffsetWithoutLength = true;

    static QString checksumName(const File& file) { return ostromfs::checksumAlgorithmAsString(file.checksumAlgo()); }

    // The part size of _calculatePartSizeForFile, stored in the file.
    static quint64 partSizeOfNewUpload(Client& client, const Config*, const OstromFSBucketFilePtr& file) {
        // Replaces any part size the file held before. The result is read back from the file, so
        // the caller works with the value the file really keeps.
        file->setPartSize(client._calculatePartSizeForFile(file));
        return file->partSize();
    }

    // Metadata, the tags when tagging is on and there are any, the file.
    static auto newUploadBody(const Config* config, const OstromFSBucketFilePtr& file, const QString& source,
                              const QByteArray& metadata) {
        const QVariantMap tags = file->uploadTags();
        // Without a config no tags are sent. The answer is fixed here and captured below, so each
        // body built for this upload has the same parts.
        const bool sendTags = config && config->taggingEnabled() && !tags.isEmpty();
        const QByteArray tagsJson = sendTags ? platform::writeJson(tags).valueOr({}) : QByteArray();
        // A stream that has been read cannot serve a second sending, so the caller gets a function
        // that builds a new body on each call. It captures by value and needs neither the file
        // object nor the config later; the source is held as a path, not as content.
        return [source, metadata, sendTags, tagsJson]() -> std::shared_ptr<OFSMultiPartInputStream> {
            auto body = std::make_shared<OFSMultiPartInputStream>();
            body->addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("metadata"), QString::fromUtf8(metadata)));
            if (sendTags)
                body->addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("tags"), QString::fromUtf8(tagsJson)));
            body->addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("file"), QUrl::fromLocalFile(source)));
            body->initStreams();
            return body;
        };
    }

    // The body is moved to the offset by setting the file's offset.
    static platform::Expected<std::pair<OFSServiceRequestPtr, qint64>> resumedUploadRequest(Client& client, const QString& url,
                                                                                           const QString& source,
                                                                                           qint64 offset) {
        auto body = OFSSeekableInputStream::initWithFileAtPath(source);
        client._logDebugMessage("Seeking to %lli bytes", offset);
        // The cast needs an offset of 0 or more: -1 would turn into 18446744073709551615.
        body->seek(quint64(offset));
        client._logDebugMessage("Finished seeking");
        // The function passed along builds a replacement body and must seek to the same offset as
        // the first one, or a repeated request would send bytes from the wrong position. Its
        // captured pointer also keeps the client alive for as long as the function exists.
        auto request = OFSServiceRequest::initWithURL(
            url, OFSServiceRequest::POST, body,
            [client = client.shared_from_this(), source, offset]() -> std::shared_ptr<platform::InputStream> {
                auto fresh = OFSSeekableInputStream::initWithFileAtPath(source);
                fresh->seek(quint64(offset));
                return fresh;
            });
        // Asked after the seek, so that the length belongs to the body as positioned at the offset
        // and not to the whole file.
        return std::pair(request, body->remainingLength());
    }

    static bool enterUploading(Operation& operation) {
        // The stop test is handed to the setter instead of being made beforehand, since a stop
        // arriving between a separate test and the change would be overwritten by the uploading
        // state.
        return operation.setStateUnless(FileTransferState_Uploading, hasStopped);
    }
    // A stop that came meanwhile has its own state on the files as well.
    static bool afterFilesUploading(Operation& operation, File& file, File& item) {
        // The state is read once, so both file objects get the same value even if the operation
        // changes again meanwhile. The result false means that the operation has stopped.
        if (const qint32 now = operation.state(); hasStopped(now)) {
            file.setState(now);
            item.setState(now);
            return false;
        }
        return true;
    }

    // Overwrites these three values in the stored item with those of the file that was sent, even
    // where the sent ones are empty.
    static void carryOverLocalMetadata(File& stored, const File& sent) {
        stored.setChecksumAlgorithm(sent.checksumAlgo());
        stored.setChecksumValue(sent.checksumValue());
        stored.setAppMetaData(sent.appMetaData());
    }

    // The qualification is needed: inside this struct the bare name would find this method itself
    // and recurse without end.
    static bool isContainedPath(const QString& path) { return ostromfs::isContainedPath(path); }

    static void setHandlers(Operation& operation, const ProgressHandler& progress, const CompletionHandler& completion) {
        operation.setUploadProgressHandler(progress, completion);
    }

    static void addFinalStep(Operation& operation, const std::shared_ptr<platform::Operation>& step) {
        operation.insertStepAtFront(step);
    }

    // An upload in segments resumes in segments, with the part checksums so far.
    static OstromFSOperationPtr resume(Client& client, const OstromFSOperationPtr& old, const OstromFSBucketFilePtr& file,
                                       ProgressHandler progressHandler, CompletionHandler completionHandler) {
        // Without an upload ID there is no segmented upload to continue. The file goes through
        // uploadFile, which makes its own choice between one request and segments.
        if (file->uploadID().isEmpty())
            return client.uploadFile(file, std::move(progressHandler), std::move(completionHandler));
        auto resumed = client.uploadInSegmentsFile(file, std::move(progressHandler), std::move(completionHandler));
        // The segmented upload may return no operation, and that null is passed on as it is.
        // Otherwise the new operation takes over the checksums the old one had gathered.
        if (resumed)
            resumed->setAllChecksums(old->allChecksums());
        return resumed;
    }
};

using Upload = ostromfs::core::UploadCore<UploadFlavor>;

} // namespace

namespace ostromfs::detail {

// The core's instantiation for this build sits in the unnamed namespace above, out of reach of
// other sources. This function and those after it in the namespace give it names that can be
// linked to.
QString cacheComponent(const QString& identifier) {
    return Upload::cacheComponent(identifier);
}

bool hasStopped(qint32 state) {
    return ostromfs::core::hasStopped(state);
}

bool isFilePackage(const QString& path) {
    return ostromfs::core::isFilePackage(path);
}

void reportUploadProgress(OstromFS& client, const OstromFSOperationPtr& operation, bool interrupted,
                          const OstromFSBucketFilePtr& callersFile) {
    Upload::reportUploadProgress(client, operation, interrupted, callersFile);
}

void completeUpload(OstromFS& client, const OstromFSOperationPtr& operation, const OstromFSBucketFilePtr& file,
                    const platform::OptionalError& error) {
    Upload::completeUpload(client, operation, file, error);
}

} // namespace ostromfs::detail

// --- validation helpers ---------------------------------------------------------------

platform::OptionalError OstromFS::_hasReadAccessToFileAtURL(const QString& path, bool isFolder) const {
    return Upload::hasReadAccess(path, isFolder);
}

platform::OptionalError OstromFS::_fileSizeIsInLimts(const OstromFSBucketFile& file) const {
    // The raw pointer is meant for the length of this call only and must not be kept; it is null
    // when the client has no config.
    return Upload::fileSizeIsInLimits(config().get(), file);
}

// Follows a single link, so the result may be a link again. Nothing is returned both for a path
// that is no link and for a link that cannot be read, so a caller who must tell these apart has to
// test the path first.
std::optional<QString> OstromFS::_stringByConditionallyResolvingSymlink(const QString& path) {
    if (!isSymbolicLink(path))
        return std::nullopt;
    const QString target = QFile::symLinkTarget(path);
    if (target.isEmpty()) {
        // A link to nothing: its text, made absolute, still names where it points.
        char text[4096];
        // readlink writes no terminating zero, so the text is valid only up to the returned
        // length, which is why the byte array below is built with it.
        const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
        if (length <= 0)
            return std::nullopt;
        const QString destination = QFile::decodeName(QByteArray(text, int(length)));
        // A relative target counts from the folder of the link, not from the working directory: a
        // link /data/a/link holding ../b/file gives /data/a/../b/file, cleaned to /data/b/file.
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
        // lstat describes the link itself; stat would follow it and the link test below would
        // never be true. A link whose target is missing ends here one round later, when the target
        // is looked up.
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

// The first failing check decides the error. The file object is changed only after all checks have
// passed, so a rejected file keeps its path and creator.
platform::OptionalError OstromFS::_uploadValidationOfFile(const OstromFSBucketFilePtr& file, bool supportFolderUploads) {
    if (auto error = _ostromConnectivityCheck())
        return error;
    if (file->isFolder()) {
        if (!supportFolderUploads)
            return uploadError(QStringLiteral("Folder uploads are not supported."));
    } else if (!QFileInfo::exists(file->filePath())) {
        // QFileInfo::exists follows links, so a link to a missing file is reported here as well.
        // Folders skip this test and go straight to the access check.
        return uploadError(platform::format("No file exists at path: %@", file->filePath()));
    }
    if (auto error = _hasReadAccessToFileAtURL(file->filePath(), file->isFolder()))
        return error;
    if (auto error = _fileSizeIsInLimts(*file))
        return error;
    const auto config = this->config();
    const quint64 maxPartSize = config ? config->maxPartSize() : 0;
    // A maximum of 0, also used when there is no config, means no limit, and a part exactly as
    // large as the maximum passes. With a maximum of 10485760 bytes, a part of 15728640 is refused
    // as 15.00 MB against 10.00 MB.
    if (maxPartSize != 0 && file->partSize() > maxPartSize)
        return ostromfs::error(ostromfs::ErrorPartTooLarge,
                               platform::format("Specified segment size (%.2f MB) is larger than the maximum allowed "
                                                "segment size (%.2f MB). Please try with a smaller segment size.",
                                                double(file->partSize()) / 1048576.0, double(maxPartSize) / 1048576.0));
    if (isSymbolicLink(file->filePath())) {
        _logDebugMessage("Input file/folder (%@) at path (%@) is an sym link. Will try to resolve actual file/folder",
                         file->fileName(), file->filePath());
        // If the link cannot be resolved, the file keeps its path and validation goes on. A
        // resolved path is written into the shared file object, so the caller sees it too.
        if (const auto resolved = _stringByIterativelyResolvingSymlinkOrAliasPath(file->filePath())) {
            _logDebugMessage("Resolved path: %@", *resolved);
            file->setFilePath(*resolved);
        }
    }
    // Fetched once so that ID and name come from the same credential. Having none is no error
    // here: both values are then overwritten with empty ones.
    const auto credential = this->credential();
    file->setOstromFSMetaDataValue(OstromFSBucketFile::CreatorZUIDKey, credential ? credential->userZUID() : QVariant());
    file->setUploadedByPersonName(credential ? credential->userName() : QString());
    return std::nullopt;
}

// --- the whole-file upload ----------------------------------------------------------------------

OstromFSOperationPtr OstromFS::uploadFile(const OstromFSBucketFilePtr& file, OstromFSProgressHandler progressHandler,
                                          OstromFSUploadCompletionHandler completionHandler) {
    // Decided before anything else, because the handlers are moved into whichever upload is chosen
    // and cannot be used here afterwards.
    if (_canUploadInSegmentsFile(*file)) {
        _logDebugMessage("Uploading %@ in segments", file->fileName());
        return uploadInSegmentsFile(file, std::move(progressHandler), std::move(completionHandler));
    }
    return Upload::uploadFile(*this, file, std::move(progressHandler), std::move(completionHandler), true);
}

OstromFSOperationPtr OstromFS::resumeUploadOfOperation(const OstromFSOperationPtr& operation,
                                                       OstromFSProgressHandler progressHandler,
                                                       OstromFSUploadCompletionHandler completionHandler) {
    return Upload::resumeUploadOfOperation(*this, operation, std::move(progressHandler), std::move(completionHandler));
}

void OstromFS::_cancelFileUpload(const QList<OstromFSBucketFilePtr>& files, ErrorHandler completionHandler) {
    if (files.isEmpty()) {
        // With nothing to cancel, the handler is called at once, before this method returns.
        completionHandler(std::nullopt);
        return;
    }
    // One request per file; with several, the handler hears when all ended.
    std::shared_ptr<platform::BlockOperation> all;
    // This operation sends nothing; it only waits for the requests and then calls the handler
    // without an error, whatever the single requests answered. For a single file it stays null and
    // the request's own callback reports.
    if (files.size() > 1)
        all = platform::BlockOperation::create([completionHandler] { completionHandler(std::nullopt); });
    for (const auto& file : files) {
        const QString uploadID = file->uploadID();
        QVariantMap headers{{QStringLiteral("x-ostrom-bucket"), file->bucketID()}};
        if (!uploadID.isEmpty())
            headers.insert(QStringLiteral("x-ostrom-upload-id"), uploadID);
        // The upload ID decides the verb as well as the extra header: with one, the segmented
        // upload is cancelled, without one, the whole-file upload.
        auto request = verbRequest(*this, uploadID.isEmpty() ? PutFileCancelVerb : CancelMultipartVerb, file->fileID(),
                                   OFSServiceRequest::POST, headers);
        // Added before the request is sent, so that the closing operation is already tied to it
        // when it ends.
        if (all)
            all->addDependency(request);
        sendRequest(*this, request, file->bucketID(), OstromFSOperationType_CancelFileUpload,
                    [completionHandler, single = !all](OstromFS& client, OFSServiceRequest& request) {
                        if (!single)
                            return;
                        // A request that was itself cancelled counts as success, like status 200;
                        // any other outcome is turned into an error from the answer.
                        if (request.statusCode() == 200 || request.isCancelled())
                            completionHandler(std::nullopt);
                        else
                            completionHandler(client._parseErrorFromCompletedRequest(request));
                    });
    }
    // Queued only after the loop, when every request is a dependency. Queued earlier, it could run
    // once the first requests had ended and call the handler too soon.
    if (all)
        d->miscService->addOperation(all);
}
