#include "VQService.h"

#include "VQPerson.h"
#include "VQServiceConnection.h"
#include "VQServiceOperation.h"
#include "VQServicePrivate.h"
#include "VQServiceSessionToken.h"
#include "VQServiceURLSessionManager.h"

#include "platform/http/Response.h"
#include "platform/http/UrlError.h"

using platform::OperationQueue;
using platform::OptionalError;
using platform::http::UrlError;
using Response = std::optional<platform::http::Response>;

namespace {

const QString LibraryVersion = QStringLiteral("1.4.3");

std::unique_ptr<OperationQueue> operationQueue(const QString& name, int width,
                                               std::shared_ptr<platform::Queue> underlying = nullptr) {
    auto queue = std::make_unique<OperationQueue>(std::move(underlying));
    queue->setName(name);
    queue->setMaxConcurrentOperationCount(width);
    return queue;
}

// The delegate's error of a failure without a response says nothing of why
// it failed (a refused certificate, a refused redirect): the transport's
// error goes with it, as its underlying error.
platform::Error withUnderlying(const platform::Error& error, const platform::Error& transportError) {
    if (error.userInfo().contains(platform::Error::UnderlyingErrorKey))
        return error;
    QVariantMap info = error.userInfo();
    info.insert(platform::Error::UnderlyingErrorKey, QVariant::fromValue(transportError));
    return platform::Error(error.domain(), error.code(), info);
}

} // namespace

// --- creation --------------------------------------------------------------------------

VQService::VQService() : impl_(std::make_unique<Impl>()) {}

std::shared_ptr<VQService> VQService::initWithDatasource(VQServiceBuild& build,
                                                         std::weak_ptr<VQServiceDatasource> datasource,
                                                         std::weak_ptr<VQServiceDelegate> delegate,
                                                         std::shared_ptr<VQServiceConfig> config,
                                                         Environment environment) {
    std::shared_ptr<VQService> service(new VQService());
    Impl& impl = *service->impl_;
    impl.self = service;
    impl.build = &build;
    impl.datasource = std::move(datasource);
    impl.delegate = std::move(delegate);
    impl.config = config ? std::move(config) : std::make_shared<VQServiceConfig>();
    if (!environment.callbackQueue)
        environment.callbackQueue = platform::Queue::global();
    if (!environment.mainQueue)
        environment.mainQueue = platform::Queue::main();
    if (!environment.clock)
        environment.clock = platform::Clock::system();
    if (!environment.retryQueue)
        environment.retryQueue = platform::Queue::global();
    impl.environment = std::move(environment);

    impl.serviceQ = operationQueue(QStringLiteral("serviceQ"), int(impl.config->maxConcurrentConnections));
    // Session creation blocks its thread while it waits: it gets a thread of its own.
    impl.authQ = operationQueue(QStringLiteral("authQ"), 1,
                                platform::SerialQueue::create(QStringLiteral("com.corvana.qor.tolmek.vqservice.authQ")));
    impl.delegateQ = operationQueue(QStringLiteral("delegateQ"), 1);
    impl.loggingQ = operationQueue(QStringLiteral("loggingQ"), 1);
    impl.log(VQServiceLogTypeFlow, "VQService %@ init started...", LibraryVersion);
    impl.reachabilityCheckerQ =
        platform::SerialQueue::create(QStringLiteral("com.corvana.qor.tolmek.vqservice.reachabilityCheckerQ"));
    impl.urlSessionManager = VQServiceURLSessionManager::initWithConfig(*impl.config);
    impl.log(VQServiceLogTypeFlow, "VQService initialized with config: %@", impl.config->description());
    return service;
}

VQService::~VQService() {
    impl_->stopReachabilityMonitoring();
    impl_->urlSessionManager->invalidate();
}

bool VQService::_isErrorResponse(const Response& response) {
    if (!response)
        return true;
    const int status = response->statusCode();
    return status == 0 || (status >= 400 && status <= 598);
}

QString VQService::libraryVersion() {
    return LibraryVersion;
}

std::shared_ptr<const VQPerson> VQService::loggedInPerson() const {
    return impl_->currentPerson();
}

std::shared_ptr<VQServiceDatasource> VQService::datasource() const {
    return impl_->datasource.lock();
}

std::shared_ptr<VQServiceDelegate> VQService::delegate() const {
    return impl_->delegate.lock();
}

const std::shared_ptr<VQServiceConfig>& VQService::config() const {
    return impl_->config;
}

const std::shared_ptr<VQServiceURLSessionManager>& VQService::urlSessionManager() const {
    return impl_->urlSessionManager;
}

VQServiceBuild& VQService::build() const {
    return *impl_->build;
}

// --- logging and delegate calls ------------------------------------------------------

void VQService::Impl::postLine(const QString& text, VQServiceLogType type) {
    loggingQ->addOperationWithBlock([weak = self, text, type] {
        const auto service = weak.lock();
        if (!service)
            return;
        if (const auto current = service->delegate())
            current->vqServiceLogMessage(*service, text, type);
    });
}

void VQService::Impl::onDelegateQ(std::function<void(VQService&)> call) {
    delegateQ->addOperationWithBlock([weak = self, call = std::move(call)] {
        if (const auto service = weak.lock())
            call(*service);
    });
}

void VQService::Impl::reportToCaller(const VQServiceCompletionHandler& handler, const Response& response,
                                     const QByteArray& body, const OptionalError& error) const {
    if (!handler)
        return;
    environment.callbackQueue->async([handler, response, body, error] { handler(response, body, error); });
}

// --- sending -----------------------------------------------------------------------------

std::shared_ptr<VQServiceOperation> VQService::sendServiceRequest(const VQServiceRequestPtr& request,
                                                                  VQServiceCompletionHandler completionHandler) {
    // A bad method code is the caller's programming error: raise it here, on the
    // caller's thread, rather than on one of the engine's.
    VQServiceRequest::_httpMethodToString(request->httpMethod);
    return impl_->send(request, std::move(completionHandler), false);
}

std::shared_ptr<VQServiceOperation> VQService::Impl::send(const VQServiceRequestPtr& request,
                                                          VQServiceCompletionHandler handler, bool resentByEngine) {
    if (request->cancellation.isCancelled()) {
        reportToCaller(resentByEngine ? request->completionHandler : handler, std::nullopt, QByteArray(),
                       UrlError::make(UrlError::Cancelled, request->servicePath));
        return nullptr;
    }
    if (const auto unreachable = reachabilityError()) {
        // A re-send fails on the caller's queue like every other outcome.
        if (resentByEngine)
            reportToCaller(handler, std::nullopt, QByteArray(), unreachable);
        else if (handler)
            handler(std::nullopt, QByteArray(), unreachable);
        return nullptr;
    }
    if (request->retryCount == -1)
        request->retryCount = config->maxRetryCount;
    if (!request->completionHandler)
        request->completionHandler = std::move(handler);

    // The engine's completion needs the connection it was made for.
    auto madeFor = std::make_shared<std::weak_ptr<VQServiceConnection>>();
    auto connection = VQServiceConnection::initWithServiceRequest(
        request, config, urlSessionManager,
        [weak = self, request, madeFor, callbackQueue = environment.callbackQueue](
            const Response& response, const QByteArray& body, const OptionalError& error) {
            if (const auto service = weak.lock()) {
                service->impl_->requestCompleted(request, madeFor->lock(), response, body, error);
            } else if (request->completionHandler) {
                // The service is gone: the caller still hears how the request ended.
                callbackQueue->async([handler = request->completionHandler, response, body, error] {
                    handler(response, body, error);
                });
            }
        });
    *madeFor = connection;

    std::shared_ptr<VQServiceOperation> operation(new VQServiceOperation(request, connection));
    // The caller started a request once; nobody would start its re-send.
    if (request->startRequestImmediately || resentByEngine)
        queue(operation, false);
    else
        operation->service_ = self;
    return operation;
}

void VQService::queueOperation(const std::shared_ptr<VQServiceOperation>& operation) {
    impl_->queue(operation, false);
}

void VQService::Impl::queue(const std::shared_ptr<VQServiceOperation>& operation, bool sessionJustCreated) {
    const auto& request = operation->request();
    // A session created for this request is used as it is, even when it has
    // already expired again: otherwise a very short validity would loop.
    if (request->needsAuthentication && !sessionJustCreated && !hasValidSession()) {
        const auto service = self.lock();
        if (!service)
            return;
        service->createServerSessionWithCompletionHandler(
            [weak = self, operation](const std::shared_ptr<const VQPerson>&, const OptionalError& error) {
                if (error) {
                    operation->connection()->finishWithSessionError(*error);
                    return;
                }
                if (operation->request()->cancellation.isCancelled()) {
                    operation->connection()->finishWithError(UrlError::make(UrlError::Cancelled, operation->request()->servicePath));
                    return;
                }
                const auto service = weak.lock();
                if (!service) {
                    operation->connection()->finishWithError(UrlError::make(UrlError::Cancelled, QString()));
                    return;
                }
                if (service->impl_->delegateImplementing(Method::DidCreateNewSession))
                    service->impl_->onDelegateQ([](VQService& s) {
                        if (const auto current = s.delegate())
                            current->vqServiceDidCreateNewSession(s);
                    });
                service->impl_->queue(operation, true);
            });
        return;
    }
    log(VQServiceLogTypeFlow, "Adding request %@ to Q", request->description(build->traits().headerRedaction));
    operation->connection()->setSessionGeneration(currentGeneration());
    serviceQ->addOperation(operation->connection());
}

// --- the engine's completion --------------------------------------------------------------

void VQService::Impl::requestCompleted(const VQServiceRequestPtr& request,
                                       const std::shared_ptr<VQServiceConnection>& connection,
                                       const Response& response, const QByteArray& body,
                                       const OptionalError& transportError) {
    const qint64 allowedRetries = request->retryCount >= 0 ? request->retryCount : qint64(config->maxRetryCount);
    OptionalError resultError;
    std::vector<VQServiceRequestPtr> resend;

    // Its caller has gone on: it ends here, whatever its attempt brought.
    if (request->cancellation.isCancelled()) {
        reportToCaller(request->completionHandler, std::nullopt, QByteArray(),
                       UrlError::make(UrlError::Cancelled, request->servicePath));
        return;
    }
    if (transportError || _isErrorResponse(response)) {
        log(VQServiceLogTypeFlow, "Received error response.");
        if (const auto parser = delegateImplementing(Method::ParseErrorFromHTTPResponse))
            if (const auto service = self.lock())
                resultError = parser->vqServiceParseErrorFromHTTPResponse(*service, response, body);
        if (!resultError)
            resultError = transportError;
        else if (transportError && !response)
            resultError = withUnderlying(*resultError, *transportError);

        if (qint64(request->requestCounter) + 1 > allowedRetries) {
            log(VQServiceLogTypeFlow, "All re-try attempts(%i) exhausted.", allowedRetries);
        } else if (connection && connection->sessionCreationFailed()) {
            // The request never went out: sending it again would only repeat a
            // sign-in that was refused, once per waiting request.
        } else if (request->isLogoutRequest) {
            resultError.reset();
        } else if (response && response->statusCode() == int(config->authFailureErrorCode)) {
            log(VQServiceLogTypeFlow, "Session Expired.");
            resend.push_back(request);
            // A refusal of a session that was already replaced only sends the
            // request again, under the new session.
            if (!connection || connection->sessionGeneration() == currentGeneration()) {
                for (auto& running : killSession(false))
                    resend.push_back(std::move(running));
                log(VQServiceLogTypeFlow, "Will attempt to recreate session.");
            }
        } else if (const auto retrier = delegateImplementing(Method::ShouldRetryFailedRequest)) {
            const auto service = self.lock();
            if (service && retrier->vqServiceShouldRetryFailedRequest(*service, request, response, body, transportError))
                resend.push_back(request);
        }
    }

    if (resend.empty()) {
        reportToCaller(request->completionHandler, response, body, resultError);
        return;
    }
    // A server that says when to come back (429, 503 with Retry-After) gets
    // the failed request then, not at once.
    const std::chrono::seconds wait =
        (response ? response->retryAfter(environment.clock->now()) : std::nullopt).value_or(std::chrono::seconds::zero());
    for (const auto& again : resend) {
        ++again->requestCounter;
        log(VQServiceLogTypeFlow, "Retrying request. Attempt %i of %i", again->requestCounter + 1, allowedRetries);
        // Every request goes again with its own caller's handler: a re-send that
        // fails at once must reach that caller, not the one whose refusal
        // started the re-sending.
        if (again != request || wait <= std::chrono::seconds::zero()) {
            send(again, again->completionHandler, true);
            continue;
        }
        // A cancel while it waits ends it at once.
        environment.retryQueue->after(wait, [weak = self, again, response, body, resultError,
                                              callbackQueue = environment.callbackQueue] {
            if (const auto service = weak.lock()) {
                service->impl_->send(again, again->completionHandler, true);
            } else if (again->completionHandler) {
                // The service is gone: the caller hears how the request ended.
                callbackQueue->async([handler = again->completionHandler, response, body, resultError] {
                    handler(response, body, resultError);
                });
            }
        }, again->cancellation, [again, callbackQueue = environment.callbackQueue] {
            if (again->completionHandler)
                callbackQueue->async([handler = again->completionHandler, url = again->servicePath] {
                    handler(std::nullopt, QByteArray(), UrlError::make(UrlError::Cancelled, url));
                });
        });
    }
}

// --- operations --------------------------------------------------------------------------

void VQServiceOperation::start() {
    if (const auto owner = service_.lock())
        owner->queueOperation(shared_from_this());
}

void VQServiceOperation::cancel() {
    connection_->cancel();
}

std::shared_ptr<platform::Operation> VQServiceOperation::operation() const {
    if (request_->startRequestImmediately || connection_->isExecuting())
        return nullptr;
    return connection_;
}
