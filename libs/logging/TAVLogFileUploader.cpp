#include "libs/logging/TAVLogFileUploader.h"

#include "libs/logging/TAVLogFileUploadOperation.h"
#include "libs/logging/TAVLogger.h"
#include "libs/logging/TAVLoggerFileUploadDelegate.h"
#include "libs/logging/TAVMultiPartInputStream.h"
#include "libs/logging/TAVMultiPartPart.h"
#include "libs/logging/TAVzlibNSInputStream.h"
#include "platform/Format.h"
#include "platform/InputStream.h"
#include "platform/Mutex.h"
#include "platform/Operation.h"
#include "platform/http/Request.h"

#include <QFileInfo>

#include <mutex>
#include <vector>

namespace tav {

namespace {

const QString FilePathKey = QStringLiteral("filepath");

struct BodyDescription {
    QString fileName;
    QString fileDescription;
    QString contentName;
};

const BodyDescription LogFileBody{QString(), QStringLiteral("log file"), QStringLiteral("InputStream")};
const BodyDescription CrashReportBody{QStringLiteral("crashReport"), QStringLiteral("crash log data"),
                                      QStringLiteral("crashReport")};

platform::Error endPointNotSetError() {
    return platform::Error(TAVLoggerErrorDomain, TAVLoggerErrorInvalidRequest,
                           QStringLiteral("Webservice URL is not set."));
}

std::shared_ptr<TAVMultiPartInputStream> makeBody(const BodyDescription& description, const QString& fileName,
                                                  std::shared_ptr<platform::InputStream> content, qint64 length) {
    auto body = std::make_shared<TAVMultiPartInputStream>();
    body->addPart(std::make_shared<TAVMultiPartPart>(QStringLiteral("fileName"), fileName));
    body->addPart(std::make_shared<TAVMultiPartPart>(QStringLiteral("fileDescription"), description.fileDescription));
    auto attachment = std::make_shared<TAVMultiPartPart>(
        QStringLiteral("attachment"), std::make_shared<TAVzlibNSInputStream>(std::move(content)),
        description.contentName, length);
    // Deflated while it is sent: the uncompressed length is no length of the part.
    attachment->setLengthIsEstimate(true);
    body->addPart(attachment);
    return body;
}

// A failed log-file upload in the library's domain, with the file's path.
platform::Error fileUploadError(const platform::Error& received, const QString& path) {
    QVariantMap userInfo = received.userInfo();
    userInfo.insert(FilePathKey, path);
    return platform::Error(TAVLoggerErrorDomain, received.code(), userInfo);
}

platform::Mutex instanceMutex;
std::unique_ptr<TAVLogFileUploader> instance TESSERA_GUARDED_BY(instanceMutex);
// Uploaders replaced by resetForTesting stay alive: callers may hold them.
std::vector<std::unique_ptr<TAVLogFileUploader>> retiredInstances TESSERA_GUARDED_BY(instanceMutex);

} // namespace

struct TAVLogFileUploader::Impl {
    Impl() { blockOperationQueue.setMaxConcurrentOperationCount(1); }

    mutable platform::OperationQueue blockOperationQueue;
    mutable platform::Mutex mutex;
    QUrl endPoint TESSERA_GUARDED_BY(mutex);
    std::weak_ptr<TAVLoggerFileUploadDelegate> delegate TESSERA_GUARDED_BY(mutex);
    platform::OptionalError uploadLogFilesError TESSERA_GUARDED_BY(mutex);
    platform::OptionalError uploadCrashReportsError TESSERA_GUARDED_BY(mutex);

    std::shared_ptr<TAVLoggerFileUploadDelegate> currentDelegate() const {
        platform::MutexLock lock(mutex);
        return delegate.lock();
    }

    platform::OptionalError error(platform::OptionalError Impl::*field) const {
        platform::MutexLock lock(mutex);
        return this->*field;
    }

    void setError(platform::OptionalError Impl::*field, const platform::OptionalError& error) {
        platform::MutexLock lock(mutex);
        this->*field = error;
    }
};

TAVLogFileUploader& TAVLogFileUploader::sharedInstance() {
    platform::MutexLock lock(instanceMutex);
    if (!instance)
        instance.reset(new TAVLogFileUploader);
    return *instance;
}

void TAVLogFileUploader::resetForTesting() {
    platform::MutexLock lock(instanceMutex);
    if (instance)
        retiredInstances.push_back(std::move(instance));
}

TAVLogFileUploader::TAVLogFileUploader() : d(std::make_shared<Impl>()) {}

TAVLogFileUploader::~TAVLogFileUploader() = default;

QUrl TAVLogFileUploader::endPoint() const {
    platform::MutexLock lock(d->mutex);
    return d->endPoint;
}

void TAVLogFileUploader::setEndPoint(const QUrl& url) {
    platform::MutexLock lock(d->mutex);
    d->endPoint = url;
}

std::shared_ptr<TAVLoggerFileUploadDelegate> TAVLogFileUploader::fileUploadDelegate() const {
    return d->currentDelegate();
}

void TAVLogFileUploader::setFileUploadDelegate(std::weak_ptr<TAVLoggerFileUploadDelegate> delegate) {
    platform::MutexLock lock(d->mutex);
    d->delegate = std::move(delegate);
}

platform::OperationQueue& TAVLogFileUploader::blockOperationQueue() const {
    return d->blockOperationQueue;
}

platform::OptionalError TAVLogFileUploader::uploadLogFilesError() const {
    return d->error(&Impl::uploadLogFilesError);
}

platform::OptionalError TAVLogFileUploader::uploadCrashReportsError() const {
    return d->error(&Impl::uploadCrashReportsError);
}

void TAVLogFileUploader::uploadFileAtPath(const QString& path, CompletionHandler handler) {
    queueUploadOfFileAtPath(path, std::move(handler));
}

std::shared_ptr<TAVLogFileUploadOperation> TAVLogFileUploader::queueUploadOfFileAtPath(const QString& path,
                                                                                      CompletionHandler handler) {
    if (endPoint().isEmpty()) {
        if (handler)
            handler(endPointNotSetError());
        return nullptr;
    }
    const QFileInfo file(path);
    auto body = makeBody(LogFileBody, file.fileName(), platform::InputStream::withFileAtPath(path),
                         file.exists() ? file.size() : 0);
    platform::http::Request request = tavHTTPServiceRequestWithInputStream(body);
    attachCredentials(request);
    auto operation = std::make_shared<TAVLogFileUploadOperation>(request);
    operation->setCompletionCallbackBlock([uploader = std::weak_ptr(d), path, handler](const platform::OptionalError& error) {
        const auto d = uploader.lock();
        if (!d)
            return;
        const platform::OptionalError reported = error ? std::optional(fileUploadError(*error, path)) : std::nullopt;
        d->setError(&Impl::uploadLogFilesError, reported);
        if (reported) {
            if (const auto delegate = d->currentDelegate())
                delegate->didFailToUploadWithError(*reported);
        }
        if (handler)
            handler(reported);
    });
    d->blockOperationQueue.addOperation(operation);
    return operation;
}

void TAVLogFileUploader::uploadCrashReports(const QList<QByteArray>& reports, CompletionHandler handler) {
    if (endPoint().isEmpty()) {
        if (handler)
            handler(endPointNotSetError());
        return;
    }
    d->setError(&Impl::uploadCrashReportsError, std::nullopt);
    auto batchEnd = platform::BlockOperation::create([uploader = std::weak_ptr(d), handler] {
        const auto d = uploader.lock();
        if (d && handler)
            handler(d->error(&Impl::uploadCrashReportsError));
    });
    std::vector<std::shared_ptr<TAVLogFileUploadOperation>> uploads;
    for (const QByteArray& report : reports) {
        if (report.isEmpty())
            continue;
        auto body = makeBody(CrashReportBody, CrashReportBody.fileName, platform::InputStream::withData(report),
                             report.size());
        body->open();
        platform::http::Request request = tavHTTPServiceRequestWithInputStream(body);
        attachCredentials(request);
        auto operation = std::make_shared<TAVLogFileUploadOperation>(request);
        operation->setCompletionCallbackBlock([uploader = std::weak_ptr(d)](const platform::OptionalError& error) {
            const auto d = uploader.lock();
            if (!d || !error)
                return;
            d->setError(&Impl::uploadCrashReportsError, error);
            if (const auto delegate = d->currentDelegate())
                delegate->didFailToUploadWithError(*error);
        });
        batchEnd->addDependency(operation);
        uploads.push_back(std::move(operation));
    }
    for (const auto& operation : uploads)
        d->blockOperationQueue.addOperation(operation);
    d->blockOperationQueue.addOperation(batchEnd);
}

platform::http::Request TAVLogFileUploader::tavHTTPServiceRequestWithInputStream(
    const std::shared_ptr<TAVMultiPartInputStream>& stream) const {
    const QUrl url = endPoint();
    platform::http::Request request(url.toString(QUrl::FullyEncoded));
    request.setCachePolicy(platform::http::Request::CachePolicy::UseProtocolCachePolicy);
    request.setTimeoutInterval(RequestTimeoutInterval);
    request.setValueForHTTPHeaderField(url.host(), QStringLiteral("host"));
    request.setValueForHTTPHeaderField(platform::format("multipart/form-data; boundary=%@", stream->multiPartBoundary()),
                                       QStringLiteral("Content-Type"));
    request.setValueForHTTPHeaderField(QStringLiteral("8bit"), QStringLiteral("Content-Transfer-Encoding"));
    request.setHttpMethod(QStringLiteral("POST"));
    request.setHttpBodyStream(stream);
    return request;
}

// Credentials travel only over https: a plain endpoint would carry them in
// the clear.
void TAVLogFileUploader::attachCredentials(platform::http::Request& request) const {
    const auto delegate = fileUploadDelegate();
    if (!delegate)
        return;
    const QUrl url(request.url());
    if (url.scheme() == QLatin1String("https")) {
        delegate->attachAuthTokenToRequest(request);
        return;
    }
    TAVLogger::logWarning("Log file upload to %@ goes without credentials: the log service URL is not https.",
                          url.host());
}

} // namespace tav
