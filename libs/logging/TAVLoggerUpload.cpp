// The facade's upload entry points: the log service endpoint with its
// delegate, and the upload of every finished remote log file.

#include "libs/logging/TAVLogFileManager.h"
#include "libs/logging/TAVLogFileUploader.h"
#include "libs/logging/TAVLogger.h"
#include "libs/logging/FileLogger.h"
#include "platform/Format.h"
#include "platform/Queue.h"

#include <QUrl>

namespace tav {

namespace {

const QString InternalInconsistencyException = QStringLiteral("NSInternalInconsistencyException");
const QString UploadLogException = QStringLiteral("UpdloadLogException");
const QString UploadsOffReason = QStringLiteral(
    "Could not sent log files to server. Please set the 'shouldUploadLogs' to YES and add TAVLoggerTypeRemote to "
    "loggerTypes, to enable uploading of log files.");

} // namespace

void TAVLogger::setLogServiceURL(const QUrl& url, std::weak_ptr<TAVLoggerFileUploadDelegate> delegate) {
    if (!url.isEmpty() && url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        throw TAVLoggerException(InternalInconsistencyException,
                                 platform::format("Only %@ scheme is supported", QStringLiteral("http")));
    TAVLogFileUploader& uploader = TAVLogFileUploader::sharedInstance();
    uploader.setEndPoint(url);
    uploader.setFileUploadDelegate(std::move(delegate));
}

void TAVLogger::sendAllPendingLogFilesWithCompletionHandler(UploadCompletionHandler handler) {
    TAVLogger* logger = sharedInstance();
    if (!logger || !logger->shouldUploadLogs()) {
        logWarning("Could not sent log files to server.");
        throw TAVLoggerException(UploadLogException, UploadsOffReason);
    }
    logger->uploaderQueue()->async([logger, handler = std::move(handler)] {
        const auto fileLogger = logger->fileLogger();
        const auto manager = fileLogger ? std::static_pointer_cast<TAVLogFileManager>(fileLogger->logFileManager())
                                        : nullptr;
        if (!manager) {
            if (handler)
                handler(std::nullopt);
            return;
        }
        manager->sendAllArchivedLogFilesToServerWithCompletionHandler([&handler](const platform::OptionalError& error) {
            if (handler)
                handler(error);
        });
    });
}

} // namespace tav
