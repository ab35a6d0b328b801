// Uploads: every file or folder goes up as single requests (PutFile with a
// multipart body, or PutFileResume from what the service holds), then the
// final step fetches what was stored. The steps are the storage client's
// upload core (frameworks/networking/storage/OstromFSUploadCore.h); this
// file says where the older build differs: no segmented path,
// the part size, a body of metadata and file only that is built when it is
// opened, a resumed body moved ahead by reading, the returned metadata and
// the level of the completion line.
#include "app/legacystorage/OlderOFSInputStreams.h"
#include "app/legacystorage/OlderOstromFSPrivate.h"
#include "app/legacystorage/OlderOstromFSReplies.h"

#include "frameworks/networking/storage/OstromFSUploadCore.h"

#include "libs/transfer/RaisedException.h"
#include "platform/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

namespace legacystorage {

namespace {

constexpr int MostLinksFollowedOnUpload = 32;

// The older build in the upload core.
struct OlderUploadFlavor : detail::CoreTypes {
    using CompletionHandler = OstromFSUploadCompletionHandler;

    static constexpr bool SetsStateWithoutHandler = true;
    static constexpr bool LogsLinkResolution = false;
    static constexpr bool ChecksArchiveSizeOnSend = false;
    static constexpr bool LogsCompletedAtInfo = false;
    static constexpr bool KeepsOffsetWithoutLength = false;

    // The older numbering of the algorithms.
    static QString checksumName(const File& file) { return file._checksumAlgorithmAsString(); }

    // Only a dynamic part size is worked out here; a preset one is kept as it is.
    static quint64 partSizeOfNewUpload(Client&, const Config* config, const OstromFSBucketFilePtr& file) {
        if (config && config->enableDynamicPartSize() && file->partSize() == 0 && config->maxPartSize() != 0) {
            const quint64 count = std::max<quint64>(1, config->preferredPartCountPerFile());
            file->setPartSize(std::min(std::max<quint64>(file->fileSize() / count, 1048576), config->maxPartSize()));
        }
        return file->partSize();
    }

    // Metadata and file, never tags; opening the body builds its part
    // streams and fixes its length.
    static auto newUploadBody(const Config*, const OstromFSBucketFilePtr&, const QString& source, const QByteArray& metadata) {
        return [source, metadata]() {
            auto body = std::make_shared<OFSMultiPartInputStream>();
            body->addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("metadata"), QString::fromUtf8(metadata)));
            body->addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("file"), QUrl::fromLocalFile(source)));
            body->open();
            return body;
        };
    }

    // The body is opened and moved ahead by reading, for the first body and
    // for every fresh one the connection asks for.
    static platform::Expected<std::pair<OFSServiceRequestPtr, qint64>> resumedUploadRequest(Client& client, const QString& url,
                                                                                           const QString& source,
                                                                                           qint64 offset) {
        const std::weak_ptr<OstromFS> weakClient = client.weak_from_this();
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
            return ostromfs::core::uploadError(exception.reason());
        }
        if (const auto failure = body->streamError(); failure && body->streamStatus() == platform::InputStream::Status::Error)
            return *failure;
        auto request = OFSServiceRequest::initWithURL(url, OFSServiceRequest::POST, body,
                                                      [makeBody]() -> std::shared_ptr<platform::InputStream> {
                                                          try {
                                                              return makeBody();
                                                          } catch (const transfer::RaisedException&) {
                                                              return nullptr;
                                                          }
                                                      });
        return std::pair(request, body->remainingLength());
    }

    static bool enterUploading(Operation& operation) { return !ostromfs::core::hasStopped(operation.state()); }
    static bool afterFilesUploading(Operation& operation, File&, File&) {
        operation.setState(FileTransferState_Uploading);
        return true;
    }

    // The local checksum algorithm and value are carried over, nothing else.
    static void carryOverLocalMetadata(File& stored, const File& sent) {
        stored.setChecksumAlgorithm(sent.checksumAlgo());
        stored.setChecksumValue(sent.checksumValue());
    }

    static bool isContainedPath(const QString& path) { return legacystorage::isContainedPath(path); }

    static void setHandlers(Operation& operation, const ProgressHandler& progress, const CompletionHandler& completion) {
        operation.setUploadProgressHandler(progress);
        operation.setUploadCompletionHandler(completion);
    }

    static void addFinalStep(Operation& operation, const std::shared_ptr<platform::Operation>& step) {
        operation.addStep(step);
    }

    // There is no segmented upload: a resume uploads the file again from
    // what the service holds.
    static OstromFSOperationPtr resume(Client& client, const OstromFSOperationPtr&, const OstromFSBucketFilePtr& file,
                                       ProgressHandler progressHandler, CompletionHandler completionHandler) {
        return client.uploadFile(file, std::move(progressHandler), std::move(completionHandler));
    }
};

using Upload = ostromfs::core::UploadCore<OlderUploadFlavor>;

} // namespace

// --- validation helpers ---------------------------------------------------------------

platform::OptionalError OstromFS::_hasReadAccessToFileAtURL(const QString& path, bool isFolder) const {
    return Upload::hasReadAccess(path, isFolder);
}

platform::OptionalError OstromFS::_fileSizeIsInLimts(const OstromFSBucketFile& file) const {
    return Upload::fileSizeIsInLimits(config().get(), file);
}

std::optional<QString> OstromFS::_stringByIterativelyResolvingSymlinkOrAliasPath(const QString& path) {
    QString current = path;
    // A chain of links that leads back to itself ends after this many.
    for (int followed = 0; followed <= MostLinksFollowedOnUpload; ++followed) {
        if (!ostromfs::core::isSymbolicLink(current))
            return QFileInfo::exists(current) ? std::optional(current) : std::nullopt;
        char text[4096];
        const ssize_t length = ::readlink(QFile::encodeName(current).constData(), text, sizeof text);
        if (length <= 0)
            return std::nullopt;
        const QString destination = QFile::decodeName(QByteArray(text, int(length)));
        current = destination.startsWith(QLatin1Char('/'))
                      ? QDir::cleanPath(destination)
                      : QDir::cleanPath(QFileInfo(current).path() + QLatin1Char('/') + destination);
    }
    return std::nullopt;
}

// --- the upload -------------------------------------------------------------------------

OstromFSOperationPtr OstromFS::uploadFile(const OstromFSBucketFilePtr& file, OstromFSProgressHandler progressHandler,
                                          OstromFSUploadCompletionHandler completionHandler) {
    return Upload::uploadFile(*this, file, std::move(progressHandler), std::move(completionHandler), false);
}

OstromFSOperationPtr OstromFS::resumeUploadOfOperation(const OstromFSOperationPtr& operation,
                                                       OstromFSProgressHandler progressHandler,
                                                       OstromFSUploadCompletionHandler completionHandler) {
    return Upload::resumeUploadOfOperation(*this, operation, std::move(progressHandler), std::move(completionHandler));
}

} // namespace legacystorage
