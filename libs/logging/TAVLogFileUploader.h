#pragma once

// Sends finished log files, and batches of crash reports, to the log service
// endpoint: one multipart/form-data POST per file or report, its content
// deflated while it is sent, one request at a time (blockOperationQueue runs
// one operation at a time).
//
// Body parts, in order: "fileName" (the file's name, or "crashReport"),
// "fileDescription" ("log file", or "crash log data") and "attachment" (the
// deflated content, announced with its uncompressed length). The delegate's
// credentials are attached only to requests for an https endpoint; over plain
// http the upload goes without them and a warning is logged.
//
// Completions run on the upload operations' delegate queue, except the
// immediate "Webservice URL is not set." report, which runs on the caller's
// thread before the call returns.

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace platform {
class OperationQueue;
}

namespace platform::http {
class Request;
}

namespace tav {

class TAVLogFileUploadOperation;
class TAVLoggerFileUploadDelegate;
class TAVMultiPartInputStream;

class TAVLogFileUploader {
public:
    using CompletionHandler = std::function<void(const platform::OptionalError& error)>;

    static constexpr double RequestTimeoutInterval = 300;

    // The shared uploader, created on first use.
    static TAVLogFileUploader& sharedInstance();
    // Tests: the next sharedInstance() is a new uploader.
    static void resetForTesting();

    ~TAVLogFileUploader();
    TAVLogFileUploader(const TAVLogFileUploader&) = delete;
    TAVLogFileUploader& operator=(const TAVLogFileUploader&) = delete;

    // Read when each upload is queued (and the endpoint when its request is built).
    QUrl endPoint() const;
    void setEndPoint(const QUrl& url);
    std::shared_ptr<TAVLoggerFileUploadDelegate> fileUploadDelegate() const;
    void setFileUploadDelegate(std::weak_ptr<TAVLoggerFileUploadDelegate> delegate);

    platform::OperationQueue& blockOperationQueue() const;
    // The error of the last completed log-file upload.
    platform::OptionalError uploadLogFilesError() const;
    // The last error of the current crash-report batch.
    platform::OptionalError uploadCrashReportsError() const;

    // Queues the upload of one file. A failure is reported in the logging
    // library's domain with the received code and "filepath" in the user info.
    void uploadFileAtPath(const QString& path, CompletionHandler handler);
    // Queues one upload per non-empty report, then one report of the batch to
    // the handler: nil, or the error of the last report that failed.
    void uploadCrashReports(const QList<QByteArray>& reports, CompletionHandler handler);

    // The upload request for a body: POST to the endpoint, time-out 300 s,
    // "host", "Content-Type" and "Content-Transfer-Encoding" set, the body
    // sent as a stream without a declared length.
    platform::http::Request tavHTTPServiceRequestWithInputStream(
        const std::shared_ptr<TAVMultiPartInputStream>& stream) const;

    // As uploadFileAtPath, giving the queued operation (nullptr when nothing
    // was queued), so that a caller that waits for it can give up on it.
    std::shared_ptr<TAVLogFileUploadOperation> queueUploadOfFileAtPath(const QString& path,
                                                                       CompletionHandler handler);

private:
    TAVLogFileUploader();
    void attachCredentials(platform::http::Request& request) const;

    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace tav
