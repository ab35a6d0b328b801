// The facade's upload entry points. Uploads stay off in this system; until
// the upload path is built in, no endpoint can be set and a request to send
// reports that no log service is configured.

#include "libs/logging/TAVLogger.h"

#include <QUrl>

namespace tav {

void TAVLogger::setLogServiceURL(const QUrl&, std::weak_ptr<TAVLoggerFileUploadDelegate>) {}

void TAVLogger::sendAllPendingLogFilesWithCompletionHandler(UploadCompletionHandler handler) {
    if (handler)
        handler(platform::Error(TAVLoggerErrorDomain, TAVLoggerErrorInvalidRequest, QStringLiteral("Webservice URL is not set.")));
}

} // namespace tav
