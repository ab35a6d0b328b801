#include "VQServiceConnection.h"

#include "VQServiceConfig.h"
#include "VQServiceError.h"
#include "VQServiceSessionToken.h"
#include "VQServiceURLSessionManager.h"

#include "platform/Mutex.h"
#include "platform/Url.h"
#include "platform/http/Request.h"
#include "platform/http/Session.h"
#include "platform/http/SessionTask.h"
#include "platform/http/UrlError.h"

#include <stdexcept>

using platform::http::Request;
using platform::http::SessionTask;
using platform::http::UrlError;

namespace {

const QString ClientTypeHeader = QStringLiteral("X-Corvana-Client-Type");
const QString ClientTypeValue = QStringLiteral("MACOS");

QString urlOf(const VQServiceRequest& request, const VQServiceConfig& config) {
    if (request.isAuthenticationRequest)
        return config.authURL;
    if (request.isLogoutRequest)
        return config.logoutURL;
    QString url;
    if (!request.servicePath.isEmpty())
        url = config.baseURL.isEmpty() ? request.servicePath : platform::resolvedUrl(config.baseURL, request.servicePath);
    else
        url = config.baseURL;
    const QString parameterText = request.allParameters().join(QLatin1Char('&'));
    if (!url.isEmpty() && !parameterText.isEmpty())
        url += QLatin1Char('?') + parameterText;
    return url;
}

} // namespace

// --- creation and state ---------------------------------------------------------------

VQServiceConnection::VQServiceConnection(VQServiceRequestPtr request, std::shared_ptr<const VQServiceConfig> config,
                                         std::shared_ptr<VQServiceURLSessionManager> urlSessionManager,
                                         CompletionBlock completionBlock)
    : request_(std::move(request)), config_(std::move(config)), urlSessionManager_(std::move(urlSessionManager)),
      completionBlock_(std::move(completionBlock)) {}

VQServiceConnection::~VQServiceConnection() = default;

std::shared_ptr<VQServiceConnection> VQServiceConnection::initWithServiceRequest(
    VQServiceRequestPtr request, std::shared_ptr<const VQServiceConfig> config,
    std::shared_ptr<VQServiceURLSessionManager> urlSessionManager, CompletionBlock completionBlock) {
    std::shared_ptr<VQServiceConnection> connection(new VQServiceConnection(
        std::move(request), std::move(config), std::move(urlSessionManager), std::move(completionBlock)));
    std::weak_ptr<VQServiceConnection> weak = connection;
    connection->setCompletionBlock([weak] {
        if (auto self = weak.lock(); self && !self->isCancelled())
            self->deliverOutcome();
    });
    return connection;
}

std::optional<platform::http::Response> VQServiceConnection::urlResponse() const {
    platform::MutexLock lock(lock_);
    return urlResponse_;
}

QByteArray VQServiceConnection::responseBody() const {
    platform::MutexLock lock(lock_);
    return responseBody_;
}

platform::OptionalError VQServiceConnection::error() const {
    platform::MutexLock lock(lock_);
    return error_;
}

std::shared_ptr<SessionTask> VQServiceConnection::task() const {
    platform::MutexLock lock(lock_);
    return task_;
}

void VQServiceConnection::setError(const platform::Error& error) {
    platform::MutexLock lock(lock_);
    error_ = error;
}

// --- running ----------------------------------------------------------------------------

bool VQServiceConnection::hasCancelledDependency() const {
    for (const auto& dependency : dependencies())
        if (dependency->isCancelled())
            return true;
    return false;
}

void VQServiceConnection::start() {
    if (isCancelled() || (!config_->shouldExecuteIfDependenciesAreCancelled && hasCancelledDependency())) {
        finish();
        return;
    }
    setExecuting();
    std::optional<Request> urlRequest;
    try {
        urlRequest = _urlRequest();
    } catch (const std::invalid_argument& invalid) {
        finishWithError(platform::Error(VQServiceErrorDomain, VQServiceErrorInvalidRequest,
                                        QString::fromStdString(invalid.what())));
        return;
    }
    if (!urlRequest) {
        finishWithError(UrlError::make(UrlError::BadURL, QString()));
        return;
    }
    if (isCancelled()) {
        finish();
        return;
    }
    _startURLSessionTaskWithRequest(*urlRequest);
}

void VQServiceConnection::cancel() {
    if (const auto running = task())
        running->cancel();
    Operation::cancel();
    if (isExecuting())
        finish();
}

std::optional<Request> VQServiceConnection::_urlRequest() const {
    const QString url = urlOf(*request_, *config_);
    if (url.isEmpty())
        return std::nullopt;
    Request urlRequest(url);
    urlRequest.setHttpMethod(VQServiceRequest::_httpMethodToString(request_->httpMethod));
    if (!request_->requestBody.isEmpty())
        urlRequest.setHttpBody(request_->requestBody);
    else if (request_->requestStream)
        urlRequest.setHttpBodyStream(request_->requestStream);
    else
        urlRequest.setValueForHTTPHeaderField(QStringLiteral("0"), QStringLiteral("Content-Length"));

    const VQServiceHeaders headers = request_->allHeaders();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        urlRequest.setValueForHTTPHeaderField(it.value(), it.key());
    if (const auto token = urlSessionManager_->authToken())
        for (auto it = token->headers.cbegin(); it != token->headers.cend(); ++it)
            urlRequest.setValueForHTTPHeaderField(it.value(), it.key());
    urlRequest.setValueForHTTPHeaderField(ClientTypeValue, ClientTypeHeader);

    urlRequest.setTimeoutInterval(config_->requestTimeout);
    // A body kept for the caller is a service's answer; one handed on as it
    // comes is bounded by whoever takes it.
    if (!progressHandlerForReceivingResponse)
        urlRequest.setMaximumResponseLength(Request::DocumentLimit);
    urlRequest.setCachePolicy(Request::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    return urlRequest;
}

void VQServiceConnection::_startURLSessionTaskWithRequest(const Request& urlRequest) {
    std::shared_ptr<SessionTask> newTask;
    if (!progressHandlerForSendRequest && !progressHandlerForReceivingResponse) {
        std::weak_ptr<VQServiceConnection> weak =
            std::static_pointer_cast<VQServiceConnection>(shared_from_this());
        newTask = urlSessionManager_->defaultSession()->dataTask(
            urlRequest, [weak](const QByteArray& data, const std::optional<platform::http::Response>& response,
                               const platform::OptionalError& error) {
                if (auto self = weak.lock())
                    self->downloadCompletedWithData(data, response, error);
            });
    } else {
        newTask = urlSessionManager_->fileTransferSession()->dataTask(urlRequest);
        urlSessionManager_->setConnectionForTask(std::static_pointer_cast<VQServiceConnection>(shared_from_this()),
                                                 *newTask);
    }
    {
        platform::MutexLock lock(lock_);
        task_ = newTask;
    }
    // A cancel that came before the task was stored could not reach it.
    if (isCancelled()) {
        newTask->cancel();
        return;
    }
    newTask->setCancellationToken(request_->cancellation);
    newTask->resume();
}

// --- outcome ----------------------------------------------------------------------------

void VQServiceConnection::downloadCompletedWithData(const QByteArray& data,
                                                    const std::optional<platform::http::Response>& response,
                                                    const platform::OptionalError& error) {
    {
        platform::MutexLock lock(lock_);
        responseBody_.append(data);
        urlResponse_ = response;
        error_ = error;
    }
    finish();
}

void VQServiceConnection::downloadCompletedWithURLResponse(const std::optional<platform::http::Response>& response,
                                                           const platform::OptionalError& error) {
    {
        platform::MutexLock lock(lock_);
        urlResponse_ = response;
        error_ = error;
    }
    finish();
}

void VQServiceConnection::connectionDidReceiveDataForTask(VQServiceConnection& connection, const QByteArray& chunk,
                                                          SessionTask& task) {
    if (&connection != this)
        return;
    {
        platform::MutexLock lock(lock_);
        if (!urlResponse_)
            urlResponse_ = task.response();
        if (!progressHandlerForReceivingResponse)
            responseBody_.append(chunk);
    }
    if (progressHandlerForReceivingResponse)
        progressHandlerForReceivingResponse(chunk, chunk.size(), task.countOfBytesExpectedToReceive());
}

void VQServiceConnection::finishWithError(const platform::Error& error) {
    setError(error);
    finish();
}

void VQServiceConnection::finishWithSessionError(const platform::Error& error) {
    sessionCreationFailed_.store(true);
    finishWithError(error);
}

bool VQServiceConnection::claimReport() {
    return !reported_.exchange(true);
}

void VQServiceConnection::deliverOutcome() {
    urlSessionManager_->connectionCompletionQ().addOperation(
        std::make_shared<Delivery>(std::static_pointer_cast<VQServiceConnection>(shared_from_this())));
}

void VQServiceConnection::Delivery::main() {
    if (!connection_->claimReport() || !connection_->completionBlock_)
        return;
    connection_->completionBlock_(connection_->urlResponse(), connection_->responseBody(), connection_->error());
}
