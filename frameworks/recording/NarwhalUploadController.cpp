#include "NarwhalUploadController.h"

#include "LFPWAuthenticator.h"
#include "NarwhalBundle.h"
#include "NarwhalLogger.h"
#include "NarwhalServiceBuild.h"
#include "NarwhalUploadModel.h"

#include "VQPerson.h"
#include "VQService.h"
#include "VQServiceConfig.h"

#include "platform/Format.h"
#include "platform/LogRedaction.h"
#include "platform/Json.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/Uuid.h"
#include "platform/Value.h"

#include <QStringDecoder>
#include <QUrl>

#include <mutex>

using platform::Error;
using platform::OptionalError;

namespace {

constexpr qint64 DefaultHeartbeatInterval = 30;
const QString HeartbeatPath = QStringLiteral("/api/v1/recorder/heartbeat");
const QString NodeHeader = QStringLiteral("X-Corvana-Node-ID");

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString narwhalResponseDescription(const VQServiceDelegate::Response& response) {
    if (!response)
        return QStringLiteral("(null)");
    return platform::format("<HTTPURLResponse: %p> { URL: %@ } { Status Code: %d }",
                            static_cast<const void*>(&*response), response->url(), response->statusCode());
}

std::optional<QString> narwhalUtf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

struct NarwhalUploadController::Impl {
    mutable platform::Mutex mutex;
    QString mediaServicePath TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<NarwhalUploadModel> uploadConfiguration TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<NarwhalLogger> logger TESSERA_GUARDED_BY(mutex) = std::make_shared<NarwhalLogger>(std::weak_ptr<NarwhalLoggerDelegate>(), QString());
    std::weak_ptr<NarwhalUploadControllerDelegate> recorderDelegate TESSERA_GUARDED_BY(mutex);
    std::weak_ptr<NarwhalUploadDataSource> uploadDataSource TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<VQService> vqService;
    std::shared_ptr<LFPWAuthenticator> authenticator;
    qint64 retryCount TESSERA_GUARDED_BY(mutex) = 0;
    bool isRecordingEnded TESSERA_GUARDED_BY(mutex) = false;
    qint64 totalSuccessSegmentCount TESSERA_GUARDED_BY(mutex) = 0;
    quint64 totalUploadedDataSize TESSERA_GUARDED_BY(mutex) = 0;
    QVariantMap metadata TESSERA_GUARDED_BY(mutex);
    NarwhalRuntime runtime;

    std::shared_ptr<NarwhalLogger> log() const {
        platform::MutexLock lock(mutex);
        return logger;
    }
    std::shared_ptr<NarwhalUploadControllerDelegate> delegate() const {
        platform::MutexLock lock(mutex);
        return recorderDelegate.lock();
    }
    std::shared_ptr<NarwhalUploadDataSource> dataSource() const {
        platform::MutexLock lock(mutex);
        return uploadDataSource.lock();
    }
};

NarwhalUploadController::NarwhalUploadController() : impl_(std::make_unique<Impl>()) {}

NarwhalUploadController::~NarwhalUploadController() = default;

std::shared_ptr<NarwhalUploadController> NarwhalUploadController::init(
    const QString& mediaServicePath, std::shared_ptr<NarwhalUploadModel> uploadConfiguration, qint64 environment,
    const QString& baseURL, NarwhalRuntime runtime) {
    std::shared_ptr<NarwhalUploadController> controller(new NarwhalUploadController());
    Impl& impl = *controller->impl_;
    {
        platform::MutexLock lock(impl.mutex);
        impl.mediaServicePath = mediaServicePath;
        impl.uploadConfiguration = std::move(uploadConfiguration);
    }
    impl.runtime = std::move(runtime);
    const auto settings = narwhal::RecordingServiceSettings::load();
    const bool production = environment == qint64(NarwhalEnvironment::preProduction) ||
                            environment == qint64(NarwhalEnvironment::production);
    impl.authenticator =
        LFPWAuthenticator::initWithEnvironment(production ? 0 : 1, settings.ssoApplicationId, settings.ssoServiceId);
    const QUrl url(baseURL, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return controller;
    impl.vqService = VQService::initWithDatasource(narwhalServiceBuild(), controller, controller,
                                                   VQServiceConfig::defaultConfigWithBaseURL(baseURL),
                                                   impl.runtime.serviceEnvironment);
    return controller;
}

// --- segments ------------------------------------------------------------------------------

void NarwhalUploadController::uploadSegment(const RecorderSegment& segment) {
    const auto logger = impl_->log();
    logger->logDebug(QStringLiteral("uploadSegment(_:):IsFinalSegment=") + boolText(segment.isFinalSegment));
    const QString boundary = QStringLiteral("Boundary-") + platform::uuidString();
    const std::optional<QByteArray> body = createBodyFromSegment(segment, boundary);
    const QString failureLine = platform::format("SegmentIndex=%d, Upload:Status=Failed", segment.index);
    if (!body) {
        logger->logInfo(failureLine);
        logger->logError(QStringLiteral("Upload:Error=No_Request_Body"));
        return;
    }
    if (!impl_->vqService) {
        // The upload host of the allocation was no URL: nothing can be sent.
        logger->logInfo(failureLine);
        logger->logError(QStringLiteral("Upload:Error=No_Service_Client"));
        return;
    }
    auto request = std::make_shared<VQServiceRequest>(mediaServicePath(), VQServiceRequest::POST, *body);
    request->addHeaderWithName(QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data; boundary=") + boundary);
    request->addHeaderWithName(NodeHeader, uploadConfiguration()->responseHeader().value_or(QString()));
    // The final segment is sent as the recording ends, often as its owner
    // lets go of the controller: its upload holds the controller, and so the
    // service client, until it is answered, so that the recording's last
    // seconds are not cancelled on their way.
    const auto keep = segment.isFinalSegment ? shared_from_this() : nullptr;
    impl_->vqService->sendServiceRequest(
        request, [weak = weak_from_this(), keep, segment](const Response& response, const QByteArray& data,
                                                          const OptionalError& error) {
            if (const auto self = weak.lock())
                self->handleUploadReply(segment, response, data, error);
        });
}

void NarwhalUploadController::handleUploadReply(const RecorderSegment& segment, const Response& response,
                                                const QByteArray& data, const OptionalError& error) {
    const auto logger = impl_->log();
    const int status = response ? response->statusCode() : -1;
    const QString failureLine = platform::format("SegmentIndex=%d, Upload:Status=Failed", segment.index);
    const auto detail = [&](const QString& text) {
        return platform::format("SegmentIndex=%d, Upload:Error=%@, HTTPStatusCode=%d", segment.index, text, status);
    };
    if (error) {
        logger->logInfo(failureLine);
        logger->logError(detail(error->localizedDescription()));
        retryOrGiveUp(segment, status);
        return;
    }
    if (!response) {
        logger->logError(failureLine);
        logger->logError(detail(QString()));
        platform::Queue::global()->async([self = shared_from_this()] { self->stopRecording([](const OptionalError&) {}); });
        return;
    }
    if (status == 200) {
        if (data.isEmpty()) {
            logger->logInfo(failureLine);
            logger->logError(detail(QStringLiteral("Status code 200 but no response data")));
            return;
        }
        const platform::Expected<QVariant> parsed = platform::parseJson(data);
        if (!parsed || !platform::isDictionary(*parsed)) {
            logger->logInfo(failureLine);
            if (!parsed) {
                logger->logError(detail(parsed.error().localizedDescription()));
                logger->logError(QStringLiteral("UploadSegment:Actual_Response=") + narwhalUtf8Text(data).value_or(QString()));
            }
            return;
        }
        const QVariantMap reply = parsed->toMap();
        const QVariant code = reply.value(QStringLiteral("responseCode"));
        if (platform::isInteger(code) && platform::integerValue(code) == 0) {
            {
                platform::MutexLock lock(impl_->mutex);
                impl_->retryCount = 0;
                ++impl_->totalSuccessSegmentCount;
                impl_->totalUploadedDataSize += quint64(segment.data ? segment.data->size() : 0);
            }
            logger->logInfo(platform::format("SegmentIndex=%d, Upload:Status=Success", segment.index));
        } else {
            logger->logError(detail(QStringLiteral("Code=") + platform::description(code) + QStringLiteral(",message=") +
                                    platform::description(reply.value(QStringLiteral("responseMessage")))));
        }
        return;
    }
    if (status == 401) {
        logger->logInfo(failureLine);
        logger->logError(detail(QStringLiteral("Authorization/Authentication_Error")));
        qint64 count = 0;
        {
            platform::MutexLock lock(impl_->mutex);
            count = impl_->retryCount > 2 ? -1 : ++impl_->retryCount;
        }
        if (count < 0) {
            logger->logError(QStringLiteral("401 received for Media Service, exhausted all retries. stoping now."));
            // The segment is given up: the service hears of it.
            if (const auto delegate = impl_->delegate())
                delegate->sendEvent(qint64(EventID::uploadRetriesExhausted),
                                    platform::format("Media service: Received error code=%d with exceeding max retry count", status));
            return;
        }
        logger->logInfo(QStringLiteral("Received 401 for Media Service, retrying again, count - ") + QString::number(count));
        uploadSegment(segment);
        return;
    }
    if (status == 404 || status == 500 || status == 502) {
        retryOrGiveUp(segment, status);
        return;
    }
    logger->logError(failureLine);
    logger->logError(detail(narwhalResponseDescription(response)));
    platform::Queue::global()->async([self = shared_from_this()] { self->stopRecording([](const OptionalError&) {}); });
}

void NarwhalUploadController::retryOrGiveUp(const RecorderSegment& segment, int status) {
    qint64 count = 0;
    {
        platform::MutexLock lock(impl_->mutex);
        count = impl_->retryCount;
        if (count <= 2)
            ++impl_->retryCount;
        else if (count == 3)
            impl_->retryCount = 0;
    }
    if (count <= 2) {
        impl_->log()->logError(platform::format("Received error code=%d for Media service, retrying again, retry count - %d",
                                                status, count));
        uploadSegment(segment);
    } else if (count == 3) {
        platform::Queue::global()->async([self = shared_from_this(), status] { self->giveUpOnServerErrors(status); });
    }
}

void NarwhalUploadController::giveUpOnServerErrors(int status) {
    stopRecording([weak = weak_from_this(), status](const OptionalError& error) {
        const auto self = weak.lock();
        if (!self || error)
            return;
        if (const auto delegate = self->impl_->delegate())
            delegate->sendEvent(qint64(EventID::uploadRetriesExhausted),
                                platform::format("Media service: Received error code=%d with exceeding max retry count", status));
        const auto dataSource = self->impl_->dataSource();
        const QString failed = QStringLiteral("Resource allocation service failed, stopping Media service retries.");
        if (!dataSource) {
            self->impl_->log()->logInfo(failed);
            return;
        }
        dataSource->retryResourceAllocationService([weak, failed](bool restarted) {
            if (const auto self = weak.lock())
                self->impl_->log()->logInfo(restarted ? QStringLiteral("Screen recorder restarted") : failed);
        });
    });
}

void NarwhalUploadController::stopRecording(NarwhalCompletion completion) {
    impl_->log()->logInfo(QStringLiteral("stopRecording()"));
    std::shared_ptr<NarwhalUploadControllerDelegate> delegate;
    {
        platform::MutexLock lock(impl_->mutex);
        delegate = impl_->recorderDelegate.lock();
        if (!impl_->isRecordingEnded && delegate) {
            impl_->isRecordingEnded = true;
            impl_->retryCount = 0;
        } else {
            delegate.reset();
        }
    }
    if (delegate)
        delegate->stopRecording(std::move(completion));
    else if (completion)
        completion(std::nullopt);
}

// --- the multipart body ------------------------------------------------------------------

QString NarwhalUploadController::convertFromFieldName(const QString& name, const QString& value,
                                                      const QString& boundary) const {
    impl_->log()->logDebug(QStringLiteral("convertFromFieldName(name:value:usingBoundary:)"));
    return QStringLiteral("--") + boundary + QStringLiteral("\r\n") +
           QStringLiteral("Content-Disposition: form-data; name=\"") + name + QStringLiteral("\"\r\n") +
           QStringLiteral("\r\n") + value + QStringLiteral("\r\n");
}

QString NarwhalUploadController::convertFileDataWithFieldName(const QString& fieldName, const QString& fileName,
                                                              const QString& mimeType, const QByteArray& fileData,
                                                              const QString& boundary) const {
    impl_->log()->logDebug(QStringLiteral("convertFileDataWithFieldName(fieldName:fileName:mimeType:fileData:usingBoundary:)"));
    return QStringLiteral("--") + boundary + QStringLiteral("\r\n") +
           QStringLiteral("Content-Disposition: form-data; name=\"") + fieldName + QStringLiteral("\"; filename=\"") +
           fileName + QStringLiteral("\"\r\n") + QStringLiteral("Content-Type: ") + mimeType + QStringLiteral("\r\n") +
           QStringLiteral("\r\n") + QString::fromLatin1(fileData.toBase64());
}

QString NarwhalUploadController::convertSessionMetadataWithFieldName(const QString& name, const RecorderSegment& segment,
                                                                     const QString& boundary) {
    const auto logger = impl_->log();
    logger->logDebug(QStringLiteral("convertSessionMetadataWithFieldName(name:segment:usingBoundary:)"));
    QVariantMap metadata;
    const auto configuration = uploadConfiguration();
    {
        platform::MutexLock lock(impl_->mutex);
        metadata = impl_->metadata;
        metadata.insert(QStringLiteral("SuccessSegmentCount"), platform::number(impl_->totalSuccessSegmentCount));
        metadata.insert(QStringLiteral("TotalSizeOfDataUploaded"), platform::number(qint64(impl_->totalUploadedDataSize)));
    }
    metadata.insert(QStringLiteral("SessionID"), configuration->sessionID());
    metadata.insert(QStringLiteral("SessionRecordingStartTime"),
                    segment.recStartTime ? QVariant(*segment.recStartTime) : platform::null());
    metadata.insert(QStringLiteral("SessionRecordingEndTime"),
                    segment.recEndTime ? QVariant(*segment.recEndTime) : platform::null());
    metadata.insert(QStringLiteral("TotalNoOfSegments"), platform::number(segment.index));
    QString part = QStringLiteral("--") + boundary + QStringLiteral("\r\n") +
                   QStringLiteral("Content-Disposition: form-data; name=\"") + name + QStringLiteral("\"\r\n") +
                   QStringLiteral("Content-Type: application/json\r\n") + QStringLiteral("\r\n");
    const platform::Expected<QByteArray> json = platform::writeJson(metadata, true);
    if (!json) {
        logger->logError(QStringLiteral("SessionMetadataJSONError=") + json.error().localizedDescription());
        return part;
    }
    return part + QString::fromUtf8(*json) + QStringLiteral("\r\n");
}

std::optional<QByteArray> NarwhalUploadController::createBodyFromSegment(const RecorderSegment& segment,
                                                                         const QString& boundary) {
    const auto logger = impl_->log();
    logger->logDebug(platform::format("createBodyFromSegment(segment:andBoundary:):IndexNo=%d, IsFinalSegment=%@",
                                      segment.index, boolText(segment.isFinalSegment)));
    const auto configuration = uploadConfiguration();
    const QString fileName = configuration->filePrefix() + u'-' + QString::number(segment.index) + u'.' +
                             (segment.isInitializationSegment ? QStringLiteral("mp4") : QStringLiteral("m4s"));
    const QString contentType =
        segment.isInitializationSegment ? QStringLiteral("video/mp4") : QStringLiteral("video/iso.segment");
    QString body;
    body += convertFromFieldName(QStringLiteral("lastFile"), boolText(segment.isFinalSegment), boundary);
    body += convertFromFieldName(QStringLiteral("fileName"), fileName, boundary);
    body += convertFromFieldName(QStringLiteral("finalFileName"), configuration->finalFilename(), boundary);
    body += convertFromFieldName(QStringLiteral("entityId"), configuration->sessionID(), boundary);
    body += convertFromFieldName(QStringLiteral("businessUnit"), configuration->businessUnit(), boundary);
    body += convertFromFieldName(QStringLiteral("primaryCountry"), configuration->primaryCountry(), boundary);
    body += convertFromFieldName(QStringLiteral("advisorSiteName"), configuration->advisorSiteName(), boundary);
    if (segment.isFinalSegment)
        body += convertSessionMetadataWithFieldName(QStringLiteral("sessionMetaData"), segment, boundary);
    logger->logDebug(QStringLiteral("HTTP Body=") + body);
    if (segment.data)
        body += convertFileDataWithFieldName(QStringLiteral("file"), fileName, contentType, *segment.data, boundary);
    body += QStringLiteral("\r\n--") + boundary + QStringLiteral("--\r\n");
    return body.toUtf8();
}

// --- heartbeat ---------------------------------------------------------------------------------

void NarwhalUploadController::sendQsrHeartbeat(std::function<void(qint64)> completion) {
    const auto logger = impl_->log();
    logger->logInfo(QStringLiteral("sendQsrHeartbeat()"));
    logger->logDebug(QStringLiteral("HeartbeatEndPoint=") + HeartbeatPath);
    const auto configuration = uploadConfiguration();
    const platform::Expected<QByteArray> body =
        platform::writeJson(QVariantMap{{QStringLiteral("entityId"), configuration->sessionID()}}, true);
    if (!body) {
        logger->logError(QStringLiteral("Heartbeat:Error=") + body.error().localizedDescription());
        completion(DefaultHeartbeatInterval);
        return;
    }
    if (!impl_->vqService) {
        logger->logError(QStringLiteral("Heartbeat:Error = Internal Server error"));
        completion(DefaultHeartbeatInterval);
        return;
    }
    auto request = std::make_shared<VQServiceRequest>(HeartbeatPath, VQServiceRequest::POST, *body);
    request->addHeaderWithName(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request->addHeaderWithName(NodeHeader, configuration->responseHeader().value_or(QString()));
    impl_->vqService->sendServiceRequest(
        request, [logger, completion = std::move(completion)](const Response& response, const QByteArray& data,
                                                              const OptionalError& error) {
            if (error) {
                logger->logError(QStringLiteral("Heartbeat:Error=") + error->localizedDescription());
                completion(DefaultHeartbeatInterval);
            } else if (!response) {
                logger->logError(QStringLiteral("Heartbeat:Error = Internal Server error"));
                completion(DefaultHeartbeatInterval);
            } else if (response->statusCode() != 200) {
                logger->logError(QStringLiteral("Heartbeat:Error = Server error with code ") +
                                 QString::number(response->statusCode()));
                completion(DefaultHeartbeatInterval);
            } else if (data.isEmpty()) {
                completion(DefaultHeartbeatInterval);
            } else {
                logger->logDebug(QStringLiteral("Heartbeat:Response = ") + platform::boundedForLog(platform::redactedJsonText(data)));
                const platform::Expected<QVariant> parsed = platform::parseJson(data);
                if (!parsed) {
                    logger->logError(QStringLiteral("Error while parsing Heartbeat JSON -->") +
                                     parsed.error().localizedDescription());
                    completion(DefaultHeartbeatInterval);
                    return;
                }
                const QVariant interval = parsed->toMap().value(QStringLiteral("heartBeatFrequency"));
                completion(platform::isDictionary(*parsed) && platform::isInteger(interval)
                               ? platform::integerValue(interval)
                               : DefaultHeartbeatInterval);
            }
        });
}

// --- the service request client -----------------------------------------------------------------

void NarwhalUploadController::vqServiceProvideAuthenticationTokenByInvokingCompletionHandler(VQService&,
                                                                                             TokenHandler handler) {
    impl_->log()->logInfo(QStringLiteral("vqService(_:provideAuthenticationTokenByInvokingCompletionHandler:)"));
    if (!impl_->authenticator) {
        // Without settings for the environment there is no ticket to be had:
        // the session fails at once instead of waiting.
        handler(QString(), VQServiceAuthToken(),
                Error(LFPWAuthenticator::ErrorDomain, LFPWAuthenticator::NoTicket,
                      QStringLiteral("No single sign-on settings for this environment")));
        return;
    }
    impl_->authenticator->authenticateUser(
        std::nullopt, [handler](const std::optional<QString>& accountName, const std::optional<QByteArray>& ticket,
                                const OptionalError& error) {
            handler(accountName.value_or(QString()), ticket ? VQServiceAuthToken(*ticket) : VQServiceAuthToken(), error);
        });
}

bool NarwhalUploadController::implements(Method method) const {
    return method == Method::LogMessage || method == Method::ShouldRetryFailedRequest ||
           method == Method::WillCreateNewSessionUsingRequest || method == Method::CreatedNewSessionFromResponse;
}

void NarwhalUploadController::vqServiceLogMessage(VQService&, const QString& message, qint64 logType) {
    const QString line = QStringLiteral("Narwhal_Media_Service:VQServiceMessage ") + message;
    if (logType == VQServiceLogTypeError)
        impl_->log()->logError(line);
    else
        impl_->log()->logInfo(line);
}

bool NarwhalUploadController::vqServiceShouldRetryFailedRequest(VQService&, const VQServiceRequestPtr&, const Response&,
                                                                const QByteArray&, const OptionalError&) {
    return false;
}

void NarwhalUploadController::vqServiceWillCreateNewSessionUsingRequest(VQService&, const VQServiceRequestPtr& authRequest) {
    authRequest->addHeaderWithName(NodeHeader, uploadConfiguration()->responseHeader().value_or(QString()));
}

void NarwhalUploadController::vqServiceCreatedNewSessionFromResponse(VQService& service, const Response& response,
                                                                     const QByteArray&, const VQServiceRequestPtr&,
                                                                     const OptionalError& error) {
    const auto logger = impl_->log();
    if (response && response->statusCode() == 200) {
        logger->logInfo(QStringLiteral("Narwhal_Media_Service:Authentication_Status=Success"));
        const auto person = service.loggedInPerson();
        logger->logInfo(QStringLiteral("Narwhal_Media_Service:LoggedIn_Person ") + (person ? person->fullName() : QString()));
        return;
    }
    logger->logInfo(QStringLiteral("Narwhal_Media_Service:Authentication_Status=Failed"));
    const QString text = QStringLiteral("Narwhal_Media_Service:") + QStringLiteral("ErrorCode ") +
                         (response ? QString::number(response->statusCode()) : QStringLiteral("nil")) +
                         QStringLiteral(", ") + QStringLiteral("message ") +
                         (error ? error->localizedDescription() : QString());
    logger->logInfo(text);
    if (const auto delegate = impl_->delegate())
        delegate->sendEvent(qint64(EventID::recordingError), text);
}

// --- fields ---------------------------------------------------------------------------------------

QString NarwhalUploadController::mediaServicePath() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->mediaServicePath;
}
void NarwhalUploadController::setMediaServicePath(const QString& path) {
    platform::MutexLock lock(impl_->mutex);
    impl_->mediaServicePath = path;
}
std::shared_ptr<NarwhalUploadModel> NarwhalUploadController::uploadConfiguration() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->uploadConfiguration;
}
void NarwhalUploadController::setUploadConfiguration(std::shared_ptr<NarwhalUploadModel> configuration) {
    platform::MutexLock lock(impl_->mutex);
    impl_->uploadConfiguration = std::move(configuration);
}
void NarwhalUploadController::resourceDidChange() {
    platform::MutexLock lock(impl_->mutex);
    impl_->isRecordingEnded = false;
}
std::shared_ptr<NarwhalLogger> NarwhalUploadController::logger() const {
    return impl_->log();
}
void NarwhalUploadController::setLogger(std::shared_ptr<NarwhalLogger> logger) {
    platform::MutexLock lock(impl_->mutex);
    impl_->logger = std::move(logger);
}
void NarwhalUploadController::setRecorderDelegate(std::weak_ptr<NarwhalUploadControllerDelegate> delegate) {
    platform::MutexLock lock(impl_->mutex);
    impl_->recorderDelegate = std::move(delegate);
}
void NarwhalUploadController::setUploadDataSource(std::weak_ptr<NarwhalUploadDataSource> dataSource) {
    platform::MutexLock lock(impl_->mutex);
    impl_->uploadDataSource = std::move(dataSource);
}
QVariantMap NarwhalUploadController::metadata() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->metadata;
}
void NarwhalUploadController::setMetadata(const QVariantMap& metadata) {
    platform::MutexLock lock(impl_->mutex);
    impl_->metadata = metadata;
}
const std::shared_ptr<VQService>& NarwhalUploadController::vqService() const {
    return impl_->vqService;
}
const std::shared_ptr<LFPWAuthenticator>& NarwhalUploadController::authenticator() const {
    return impl_->authenticator;
}
qint64 NarwhalUploadController::retryCount() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->retryCount;
}
bool NarwhalUploadController::isRecordingEnded() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->isRecordingEnded;
}
qint64 NarwhalUploadController::totalSuccessSegmentCount() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->totalSuccessSegmentCount;
}
quint64 NarwhalUploadController::totalUploadedDataSize() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->totalUploadedDataSize;
}
