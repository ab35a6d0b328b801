#include "NarwhalNetworkManager.h"

#include "LFPWAuthenticator.h"
#include "NarwhalBundle.h"
#include "NarwhalConfiguration.h"
#include "NarwhalLogger.h"
#include "NarwhalServiceBuild.h"
#include "NarwhalUploadModel.h"

#include "VQPerson.h"
#include "VQService.h"
#include "VQServiceConfig.h"

#include "platform/Format.h"
#include "platform/Json.h"
#include "platform/Mutex.h"
#include "platform/http/SessionConfiguration.h"

#include <QUrl>

#include <mutex>

using platform::Error;
using platform::OptionalError;

namespace {

const QString ProfilePath = QStringLiteral("/api/v2/recorder/profiles/");
const QString EventPath = QStringLiteral("/api/v1/recorder/event");

void addJsonHeaders(VQServiceRequest& request) {
    request.addHeaderWithName(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request.addHeaderWithName(QStringLiteral("Accept"), QStringLiteral("application/json"));
}

bool usableURL(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

} // namespace

struct NarwhalNetworkManager::Impl {
    // Set by init before the manager is handed out; only read after.
    qint64 environment = 0;
    QString sessionID;
    std::shared_ptr<NarwhalLogger> logger;
    NarwhalRuntime runtime;
    std::shared_ptr<LFPWAuthenticator> passwellPw;

    mutable platform::Mutex mutex;
    std::shared_ptr<NarwhalUploadController> segmentUploader TESSERA_GUARDED_BY(mutex);
    std::optional<ResourceAllocatorResponse> resourceAllocatorResponse TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<VQService> vqService TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<NarwhalUploadModel> uploadConfig TESSERA_GUARDED_BY(mutex);
    std::weak_ptr<NarwhalUploadControllerDelegate> recorderDelegate TESSERA_GUARDED_BY(mutex);
    // The event of a failed server session needs a session itself: reported
    // once until a session opens again, lest each report start another.
    bool sessionFailureReported TESSERA_GUARDED_BY(mutex) = false;

    std::shared_ptr<VQService> service() const {
        platform::MutexLock lock(mutex);
        return vqService;
    }
};

NarwhalNetworkManager::NarwhalNetworkManager() : impl_(std::make_unique<Impl>()) {}

NarwhalNetworkManager::~NarwhalNetworkManager() = default;

std::shared_ptr<NarwhalNetworkManager> NarwhalNetworkManager::init(qint64 environment,
                                                                   std::shared_ptr<NarwhalLogger> logger,
                                                                   const QString& sessionID, NarwhalRuntime runtime) {
    std::shared_ptr<NarwhalNetworkManager> manager(new NarwhalNetworkManager());
    Impl& impl = *manager->impl_;
    impl.environment = environment;
    impl.logger = std::move(logger);
    impl.sessionID = sessionID;
    impl.runtime = std::move(runtime);
    const auto settings = narwhal::RecordingServiceSettings::load();
    const bool production = environment == qint64(NarwhalEnvironment::preProduction) ||
                            environment == qint64(NarwhalEnvironment::production);
    impl.passwellPw =
        LFPWAuthenticator::initWithEnvironment(production ? 0 : 1, settings.ssoApplicationId, settings.ssoServiceId);
    return manager;
}

void NarwhalNetworkManager::configureVQService() {
    const auto& logger = impl_->logger;
    logger->logInfo(QStringLiteral("configureVQService()"));
    const QString baseURL = narwhal::RecordingServiceSettings::load().baseURL(impl_->environment);
    if (!usableURL(baseURL)) {
        logger->logInfo(statusFailed);
        logger->logError(QStringLiteral("ResourceAllocator:Error=Missing_EndPoint"));
        return;
    }
    logger->logInfo(QStringLiteral("Resource Allocation Service URL=") + baseURL);
    auto config =
        VQServiceConfig::configWithBaseURL(baseURL, std::make_shared<platform::http::SessionConfiguration>());
    auto service = VQService::initWithDatasource(narwhalServiceBuild(), weak_from_this(), weak_from_this(),
                                                 std::move(config), impl_->runtime.serviceEnvironment);
    platform::MutexLock lock(impl_->mutex);
    impl_->vqService = std::move(service);
}

// --- profile ----------------------------------------------------------------------------------

void NarwhalNetworkManager::fetchConfiguration(const QString& token, ConfigurationCompletion completion) {
    const auto& logger = impl_->logger;
    logger->logDebug(QStringLiteral("ProfileServiceEndPoint=") + ProfilePath);
    logger->logInfo(QStringLiteral("createProfileServiceRequestBody(token:)"));
    // The body holds the caller's token: it is never logged.
    const platform::Expected<QByteArray> body = ProfileRequest{token, impl_->sessionID}.json();
    if (!body) {
        completion(body.error());
        return;
    }
    const auto service = impl_->service();
    if (!service) {
        completion(NarwhalErrors::makeNetworkError(1, QStringLiteral("Internal Server error")));
        return;
    }
    auto request = std::make_shared<VQServiceRequest>(ProfilePath, VQServiceRequest::POST, *body);
    addJsonHeaders(*request);
    service->sendServiceRequest(request, [weak = weak_from_this(), completion](const Response& response,
                                                                               const QByteArray& data,
                                                                               const OptionalError& error) {
        const auto self = weak.lock();
        if (!self) {
            completion(NarwhalErrors::makeNetworkError(1, QStringLiteral("Internal Server error")));
            return;
        }
        if (error) {
            self->sendEvent(qint64(EventID::recordingError), QStringLiteral("Profile:Error = ") + NarwhalErrors::textForm(*error));
            completion(*error);
            return;
        }
        if (!response || response->statusCode() != 200) {
            const Error failure =
                NarwhalErrors::makeNetworkError(response ? response->statusCode() : 1, QStringLiteral("Internal Server error"));
            self->sendEvent(qint64(EventID::recordingError), QStringLiteral("Profile Error: ") + NarwhalErrors::textForm(failure));
            completion(failure);
            return;
        }
        self->impl_->logger->logInfo(QStringLiteral("Actual Profile Response=") + narwhalUtf8Text(data).value_or(QString()));
        const auto configuration = NarwhalConfiguration::decode(data);
        if (!configuration) {
            self->sendEvent(qint64(EventID::recordingError),
                            QStringLiteral("Profile Error: ") + NarwhalErrors::textForm(configuration.error()));
            completion(configuration.error());
            return;
        }
        if ((*configuration)->responseCode != 0) {
            const Error failure =
                NarwhalErrors::makeProfileError((*configuration)->responseCode, (*configuration)->responseMessage);
            self->sendEvent(qint64(EventID::recordingError), QStringLiteral("Profile Error: ") + NarwhalErrors::textForm(failure));
            completion(failure);
            return;
        }
        completion(configuration);
    });
}

// --- allocation ------------------------------------------------------------------------------

std::optional<QByteArray> NarwhalNetworkManager::createResourceAllocatorBody() {
    impl_->logger->logInfo(QStringLiteral("createResourceAllocatorBody()"));
    const auto configuration = uploadConfig();
    if (!configuration)
        return std::nullopt;
    const platform::Expected<QByteArray> body =
        platform::writeJson(QVariantMap{{QStringLiteral("entityId"), configuration->sessionID()},
                                        {QStringLiteral("primaryCountry"), configuration->primaryCountry()},
                                        {QStringLiteral("advisorSiteName"), configuration->advisorSiteName()},
                                        {QStringLiteral("businessUnit"), configuration->businessUnit()}},
                            true);
    if (!body) {
        impl_->logger->logInfo(statusFailed);
        impl_->logger->logError(QStringLiteral("ResourceAllocator:Error=") + body.error().localizedDescription());
        return std::nullopt;
    }
    return *body;
}

void NarwhalNetworkManager::fetchRecorder(std::function<void(bool)> completion) {
    const auto& logger = impl_->logger;
    logger->logInfo(QStringLiteral("fetchRecorder()"));
    const auto configuration = uploadConfig();
    if (!configuration) {
        // Without an upload context there is neither path nor body.
        logger->logInfo(statusFailed);
        logger->logError(QStringLiteral("ResourceAllocator:Error=Missing_Upload_Configuration"));
        completion(false);
        return;
    }
    const QString path = platform::format("/api/v1/%@/recorder", configuration->clientAppId());
    logger->logDebug(QStringLiteral("ResourceAllocatorEndPoint=") + path);
    const std::optional<QByteArray> body = createResourceAllocatorBody();
    if (!body) {
        logger->logError(QStringLiteral("ResourceAllocator:Error=JSONError"));
        completion(false);
        return;
    }
    logger->logDebug(narwhalUtf8Text(*body).value_or(QStringLiteral("No Body")));
    const auto service = impl_->service();
    if (!service) {
        logger->logInfo(statusFailed);
        logger->logError(QStringLiteral("ResourceAllocator:Error=Missing_EndPoint"));
        completion(false);
        return;
    }
    auto request = std::make_shared<VQServiceRequest>(path, VQServiceRequest::POST, *body);
    addJsonHeaders(*request);
    service->sendServiceRequest(request, [weak = weak_from_this(), completion](const Response& response,
                                                                               const QByteArray& data,
                                                                               const OptionalError& error) {
        if (const auto self = weak.lock())
            self->handleAllocationReply(response, data, error, completion);
        else
            completion(false);
    });
}

void NarwhalNetworkManager::handleAllocationReply(const Response& response, const QByteArray& body,
                                                  const OptionalError& error, const std::function<void(bool)>& completion) {
    const auto& logger = impl_->logger;
    if (error) {
        logger->logInfo(statusFailed);
        logger->logError(QStringLiteral("ResourceAllocator:Error=") + error->localizedDescription());
        sendEvent(qint64(EventID::recordingError), QStringLiteral("ResourceAllocator Error: ") + NarwhalErrors::textForm(*error));
        completion(false);
        return;
    }
    if (!response) {
        logger->logInfo(statusFailed);
        logger->logError(QStringLiteral("ResourceAllocator:Error=NoHTTPResponse"));
        completion(false);
        return;
    }
    if (response->statusCode() != 200) {
        allocationFailed(QStringLiteral("ResourceAllocator:ErrorStatusCode=") + QString::number(response->statusCode()),
                         completion);
        return;
    }
    if (body.isEmpty()) {
        allocationFailed(QStringLiteral("ResourceAllocator:Error=Missing_Response_Data"), completion);
        return;
    }
    platform::Expected<ResourceAllocatorResponse> reply = ResourceAllocatorResponse::decode(body);
    if (!reply) {
        const QString message = QStringLiteral("ResourceAllocator:Error=") + reply.error().localizedDescription();
        logger->logError(QStringLiteral("ResourceAllocator:ActualResponse=") + narwhalUtf8Text(body).value_or(QString()));
        allocationFailed(message, completion);
        return;
    }
    {
        platform::MutexLock lock(impl_->mutex);
        impl_->resourceAllocatorResponse = *reply;
    }
    if (reply->responseCode != 0) {
        allocationFailed(platform::format("ResourceAllocator:ErrorCode=%d, ErrorMessage=%@", reply->responseCode,
                                          reply->responseMessage),
                         completion);
        return;
    }
    const QString nodeID = response->valueForHTTPHeaderField(QStringLiteral("X-Corvana-Node-ID"));
    const QString uploadHost = response->valueForHTTPHeaderField(QStringLiteral("X-Corvana-VIP"));
    // Header names match without regard to case; a missing header reads null.
    if (!reply->recordingUUID || reply->recordingUUID->isEmpty() || nodeID.isNull() || uploadHost.isNull()) {
        allocationFailed(QStringLiteral("ResourceAllocator:Error=Missing_Mandatory_Data_In_Response"), completion);
        return;
    }
    {
        platform::MutexLock lock(impl_->mutex);
        impl_->resourceAllocatorResponse->responseHeader = nodeID;
    }
    configureUploader(uploadHost);
    logger->logInfo(QStringLiteral("ResourceAllocator:Status=Success"));
    logger->logInfo(QStringLiteral("X-Corvana-Node-ID=") + nodeID + QStringLiteral(", X-Corvana-VIP=") + uploadHost);
    completion(true);
}

void NarwhalNetworkManager::allocationFailed(const QString& message, const std::function<void(bool)>& completion) {
    sendEvent(qint64(EventID::recordingError), QStringLiteral("ResourceAllocator Error: ") + message);
    impl_->logger->logInfo(statusFailed);
    impl_->logger->logError(message);
    completion(false);
}

void NarwhalNetworkManager::configureUploader(const QString& baseURL) {
    const auto& logger = impl_->logger;
    logger->logInfo(QStringLiteral("configureUploader(with:)"));
    std::optional<ResourceAllocatorResponse> reply = resourceAllocatorResponse();
    if (!reply || !reply->recordingUUID) {
        logger->logInfo(QStringLiteral("NarwhalUploaderInitialization:Status=Failed"));
        logger->logError(QStringLiteral("NarwhalUploaderInitializationError:Missing_RecordingUUID"));
        return;
    }
    const auto configuration = uploadConfig();
    const QString path = platform::format("/api/v1/%@/recordings/%@", configuration->clientAppId(), *reply->recordingUUID);
    logger->logDebug(QStringLiteral("NarwhalUploaderEndPoint=") + path);
    if (reply->responseHeader)
        configuration->setResponseHeader(reply->responseHeader);
    std::shared_ptr<NarwhalUploadController> uploader;
    {
        platform::MutexLock lock(impl_->mutex);
        uploader = impl_->segmentUploader;
    }
    if (uploader) {
        uploader->setMediaServicePath(path);
        uploader->setUploadConfiguration(configuration);
        uploader->resourceDidChange();
    } else {
        uploader = NarwhalUploadController::init(path, configuration, impl_->environment, baseURL, impl_->runtime);
        uploader->setLogger(impl_->logger);
        uploader->setRecorderDelegate(weak_from_this());
        platform::MutexLock lock(impl_->mutex);
        impl_->segmentUploader = uploader;
    }
    uploader->setUploadDataSource(weak_from_this());
}

// --- events -------------------------------------------------------------------------------------

void NarwhalNetworkManager::sendEvent(qint64 eventId, const QString& eventText) {
    const auto& logger = impl_->logger;
    logger->logInfo(QStringLiteral("sendEvent(eventId:eventText:)"));
    logger->logDebug(QStringLiteral("QSREventEndPoint=") + EventPath);
    const qint64 eventTime = impl_->runtime.wallClock()->now().toSecsSinceEpoch();
    const platform::Expected<QByteArray> body = EventRequest{impl_->sessionID, eventId, eventText, eventTime}.json();
    if (!body) {
        logger->logError(QStringLiteral("QSREvent:Error=") + body.error().localizedDescription());
        return;
    }
    logger->logDebug(narwhalUtf8Text(*body).value_or(QStringLiteral("No Body")));
    const auto service = impl_->service();
    if (!service)
        return;
    auto request = std::make_shared<VQServiceRequest>(EventPath, VQServiceRequest::POST, *body);
    addJsonHeaders(*request);
    service->sendServiceRequest(request, [logger](const Response& response, const QByteArray& data,
                                                  const OptionalError& error) {
        if (error)
            logger->logError(QStringLiteral("QSREvent:Error=") + error->localizedDescription());
        else if (!response)
            logger->logError(QStringLiteral("QSREvent:Error = Internal Server error"));
        else if (response->statusCode() != 200)
            logger->logError(QStringLiteral("QSREvent:Error = Server error with code ") +
                             QString::number(response->statusCode()));
        else if (!data.isEmpty())
            logger->logInfo(QStringLiteral("QSREvent Response=") + narwhalUtf8Text(data).value_or(QString()));
    });
}

// --- re-allocation and the segment writer ----------------------------------------------------------

void NarwhalNetworkManager::retryResourceAllocationService(std::function<void(bool)> completion) {
    fetchRecorder([weak = weak_from_this(), completion](bool allocated) {
        const auto self = weak.lock();
        if (!allocated || !self) {
            completion(allocated);
            return;
        }
        const auto delegate = self->recorderDelegate();
        if (!delegate) {
            completion(true);
            return;
        }
        delegate->restartScreenRecorder([completion](const OptionalError& error) { completion(!error); });
    });
}

void NarwhalNetworkManager::stopRecorder(NarwhalCompletion completion) {
    stopRecording(std::move(completion));
}

void NarwhalNetworkManager::stopRecording(NarwhalCompletion completion) {
    if (const auto delegate = recorderDelegate())
        delegate->stopRecording(std::move(completion));
    else if (completion)
        completion(std::nullopt);
}

void NarwhalNetworkManager::restartScreenRecorder(NarwhalCompletion completion) {
    if (const auto delegate = recorderDelegate())
        delegate->restartScreenRecorder(std::move(completion));
    else if (completion)
        completion(std::nullopt);
}

// --- the service request client ---------------------------------------------------------------------

void NarwhalNetworkManager::vqServiceProvideAuthenticationTokenByInvokingCompletionHandler(VQService&,
                                                                                          TokenHandler handler) {
    if (!impl_->passwellPw) {
        // No settings for the environment: no ticket can come, so the session
        // fails at once instead of waiting.
        handler(QString(), VQServiceAuthToken(),
                Error(LFPWAuthenticator::ErrorDomain, LFPWAuthenticator::NoTicket,
                      QStringLiteral("No single sign-on settings for this environment")));
        return;
    }
    impl_->passwellPw->authenticateUser(
        std::nullopt, [logger = impl_->logger, handler](const std::optional<QString>& accountName,
                                                        const std::optional<QByteArray>& ticket,
                                                        const OptionalError& error) {
            logger->logInfo(QStringLiteral("Token generated for ") + accountName.value_or(QString()));
            handler(accountName.value_or(QString()), ticket ? VQServiceAuthToken(*ticket) : VQServiceAuthToken(), error);
        });
}

bool NarwhalNetworkManager::implements(Method method) const {
    return method == Method::LogMessage || method == Method::ShouldRetryFailedRequest ||
           method == Method::CreatedNewSessionFromResponse;
}

void NarwhalNetworkManager::vqServiceLogMessage(VQService&, const QString& message, qint64 logType) {
    const auto& logger = impl_->logger;
    switch (logType) {
    case VQServiceLogTypeFlow:
    case VQServiceLogTypeRequestResponse:
    case VQServiceLogTypeStatistics:
        logger->logInfo(QStringLiteral("Narwhal_Resource_Service:VQServiceMessage=") + message);
        break;
    case VQServiceLogTypeError:
        logger->logError(QStringLiteral("Narwhal_Resource_Service:VQServiceErrorMessage=") + message);
        break;
    default:
        logger->logError(QStringLiteral("Unknown Case: Narwhal_Resource_Service:VQServiceErrorMessage=") + message);
    }
}

bool NarwhalNetworkManager::vqServiceShouldRetryFailedRequest(VQService&, const VQServiceRequestPtr&,
                                                              const Response& response, const QByteArray&,
                                                              const OptionalError&) {
    return response && (response->statusCode() == 400 || response->statusCode() == 401);
}

void NarwhalNetworkManager::vqServiceCreatedNewSessionFromResponse(VQService& service, const Response& response,
                                                                   const QByteArray&, const VQServiceRequestPtr&,
                                                                   const OptionalError& error) {
    if (!response)
        return;
    const auto& logger = impl_->logger;
    if (response->statusCode() == 200) {
        {
            platform::MutexLock lock(impl_->mutex);
            impl_->sessionFailureReported = false;
        }
        logger->logInfo(QStringLiteral("Narwhal_Resource_Service:Narwhal_Authentication_Status=Success"));
        const auto person = service.loggedInPerson();
        logger->logInfo(QStringLiteral("Narwhal_Resource_Service:LoggedIn_Person=") + (person ? person->fullName() : QString()));
        return;
    }
    logger->logError(QStringLiteral("Narwhal_Resource_Service:Authentication_Status=Failed"));
    logger->logError(QStringLiteral("Narwhal_Resource_Service:Narwhal_Authentication_ErrorCode=") +
                     QString::number(response->statusCode()) + QStringLiteral(", ") + QStringLiteral("errorMessage=") +
                     (error ? error->localizedDescription() : QString()));
    {
        platform::MutexLock lock(impl_->mutex);
        if (std::exchange(impl_->sessionFailureReported, true))
            return;
    }
    sendEvent(qint64(EventID::recordingError), QStringLiteral("Narwhal_Resource_Service:Authentication_Status=Failed"));
}

// --- fields ---------------------------------------------------------------------------------------------

qint64 NarwhalNetworkManager::environment() const {
    return impl_->environment;
}
const QString& NarwhalNetworkManager::sessionID() const {
    return impl_->sessionID;
}
const std::shared_ptr<NarwhalLogger>& NarwhalNetworkManager::logger() const {
    return impl_->logger;
}
const NarwhalRuntime& NarwhalNetworkManager::runtime() const {
    return impl_->runtime;
}
std::shared_ptr<NarwhalUploadController> NarwhalNetworkManager::segmentUploader() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->segmentUploader;
}
std::optional<ResourceAllocatorResponse> NarwhalNetworkManager::resourceAllocatorResponse() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->resourceAllocatorResponse;
}
std::shared_ptr<VQService> NarwhalNetworkManager::vqService() const {
    return impl_->service();
}
const std::shared_ptr<LFPWAuthenticator>& NarwhalNetworkManager::passwellPw() const {
    return impl_->passwellPw;
}
std::shared_ptr<NarwhalUploadModel> NarwhalNetworkManager::uploadConfig() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->uploadConfig;
}
void NarwhalNetworkManager::setUploadConfig(std::shared_ptr<NarwhalUploadModel> configuration) {
    platform::MutexLock lock(impl_->mutex);
    impl_->uploadConfig = std::move(configuration);
}
void NarwhalNetworkManager::setRecorderDelegate(std::weak_ptr<NarwhalUploadControllerDelegate> delegate) {
    platform::MutexLock lock(impl_->mutex);
    impl_->recorderDelegate = std::move(delegate);
}
std::shared_ptr<NarwhalUploadControllerDelegate> NarwhalNetworkManager::recorderDelegate() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->recorderDelegate.lock();
}
