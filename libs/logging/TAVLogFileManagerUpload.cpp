// What the remote log-file manager does for the upload path: upload finished
// files when uploads are on, and the upload pass of
// sendAllPendingLogFilesWithCompletionHandler.

#include "libs/logging/LogFileAttributes.h"
#include "libs/logging/LogRegistry.h"
#include "libs/logging/TAVLogFileManager.h"
#include "libs/logging/TAVLogFileUploadOperation.h"
#include "libs/logging/TAVLogFileUploader.h"
#include "libs/logging/TAVLogger.h"
#include "platform/Format.h"

#include <QFileInfo>

#include <chrono>
#include <future>

namespace tav {

namespace {

// An upload that has not ended after this long is given up (cancelled), so
// that the pass cannot hold the uploader queue for good. Each request also
// fails on its own after 300 s without traffic.
constexpr std::chrono::hours UploadWaitLimit{1};

const QString CocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr qint64 FileWriteUnknownError = 512;

bool uploadsAreOn() {
    const TAVLogger* logger = TAVLogger::sharedInstance();
    return logger && logger->shouldUploadLogs();
}

// Written as it is, outside the application line, when errors are logged.
void logUploadFailure(const platform::Error& error) {
    if (TAVLogger::logLevelMask() & TAVLogFlagError)
        LogRegistry::shared().log(TAVLogFlagError,
                                  platform::format("Failed to upload log file %@", error.localizedDescription()));
}

platform::OptionalError removeFile(const QString& path) {
    if (LogFileAttributes::removeItem(path))
        return std::nullopt;
    return platform::Error(CocoaErrorDomain, FileWriteUnknownError,
                           platform::format("\u201C%@\u201D couldn\u2019t be removed.", QFileInfo(path).fileName()));
}

void uploadArchivedFile(const QString& path) {
    if (!uploadsAreOn() || TAVLogFileManager::sizeOfFileAtPath(path) == 0)
        return;
    TAVLogFileUploader::sharedInstance().uploadFileAtPath(path, [path](const platform::OptionalError& error) {
        if (error)
            logUploadFailure(*error);
        else
            removeFile(path);
    });
}

// Uploads one file and waits for the end of its upload: the upload's error,
// or nullopt.
platform::OptionalError uploadAndWait(const QString& path) {
    auto ended = std::make_shared<std::promise<platform::OptionalError>>();
    std::future<platform::OptionalError> result = ended->get_future();
    const auto operation = TAVLogFileUploader::sharedInstance().queueUploadOfFileAtPath(
        path, [ended](const platform::OptionalError& error) { ended->set_value(error); });
    if (result.wait_for(UploadWaitLimit) != std::future_status::ready && operation)
        operation->cancel();  // completes it at once with error 300
    return result.get();
}

} // namespace

void TAVLogFileManager::didArchiveLogFile(const QString& path) {
    uploadArchivedFile(path);
}

void TAVLogFileManager::didRollAndArchiveLogFile(const QString& path) {
    uploadArchivedFile(path);
}

void TAVLogFileManager::sendAllArchivedLogFilesToServerWithCompletionHandler(
    const std::function<void(const platform::OptionalError& error)>& handler) {
    platform::OptionalError result;
    for (const LogFileInfo& info : unsortedLogFileInfos()) {
        if (!info.isArchived || sizeOfFileAtPath(info.filePath) == 0)
            continue;
        if (const platform::OptionalError error = uploadAndWait(info.filePath)) {
            logUploadFailure(*error);
            result = platform::Error(TAVLoggerErrorDomain, TAVLoggerErrorUploadFailed,
                                     QStringLiteral("One or more log file(s) upload failed."));
        } else if (platform::OptionalError removal = removeFile(info.filePath)) {
            result = std::move(removal);
        }
    }
    if (handler)
        handler(result);
}

} // namespace tav
