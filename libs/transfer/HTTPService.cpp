#include "libs/transfer/HTTPService.h"

#include "libs/transfer/HTTPServiceDelegate.h"
#include "libs/transfer/HTTPServiceRequest.h"
#include "libs/transfer/RaisedException.h"
#include "libs/transfer/ServiceToken.h"
#include "platform/Mutex.h"
#include "platform/Operation.h"
#include "platform/Queue.h"

#include <mutex>

namespace transfer {

namespace {

const QString BothCompletionsReason = QStringLiteral(
    "You can either set completionBlock on the request or pass in a completionHandler. You should not do both!");
const QString MissingUrlReason =
    QStringLiteral("Request URL missing. Please use the designated initializers to create the request.");

} // namespace

struct HTTPService::Impl {
    Impl(const HTTPClientFlavor& flavor, const QString& identifier, std::shared_ptr<ServiceToken> token)
        : serviceIdentifier(identifier),
          delegateQueue(platform::SerialQueue::create(HTTPClientFlavor::queueLabel(flavor.serviceDelegateQueueLabel))),
          token(std::move(token)) {
        operationQ.setMaxConcurrentOperationCount(int(DefaultMaxNumberOfConcurrentRequests));
    }

    const QString serviceIdentifier;
    const platform::QueuePtr delegateQueue;
    mutable platform::OperationQueue operationQ;

    mutable platform::Mutex mutex;
    std::shared_ptr<ServiceToken> token TESSERA_GUARDED_BY(mutex);
    std::weak_ptr<HTTPServiceDelegate> delegate TESSERA_GUARDED_BY(mutex);
    unsigned maxConcurrent TESSERA_GUARDED_BY(mutex) = DefaultMaxNumberOfConcurrentRequests;
};

HTTPService::HTTPService(const HTTPClientFlavor& flavor, const QString& serviceIdentifier,
                         std::shared_ptr<ServiceToken> token)
    : d(std::make_unique<Impl>(flavor, serviceIdentifier, std::move(token))) {}

HTTPService::~HTTPService() = default;

QString HTTPService::serviceIdentifier() const {
    return d->serviceIdentifier;
}

std::shared_ptr<ServiceToken> HTTPService::authToken() const {
    platform::MutexLock lock(d->mutex);
    return d->token;
}

void HTTPService::setAuthToken(std::shared_ptr<ServiceToken> token) {
    platform::MutexLock lock(d->mutex);
    d->token = std::move(token);
}

unsigned HTTPService::maxNumberOfConcurrentRequests() const {
    platform::MutexLock lock(d->mutex);
    return d->maxConcurrent;
}

void HTTPService::setMaxNumberOfConcurrentRequests(unsigned count) {
    {
        platform::MutexLock lock(d->mutex);
        if (d->maxConcurrent == count)
            return;
        d->maxConcurrent = count;
    }
    d->operationQ.setMaxConcurrentOperationCount(int(count));
}

void HTTPService::addOperation(const std::shared_ptr<platform::Operation>& operation) {
    if (operation)
        d->operationQ.addOperation(operation);
}

int HTTPService::operationsInQueue() const {
    return d->operationQ.operationCount();
}

platform::OperationQueue& HTTPService::operationQ() const {
    return d->operationQ;
}

QString HTTPService::delegateQueueLabel() const {
    return d->delegateQueue->label();
}

void HTTPService::setDelegateBase(std::weak_ptr<HTTPServiceDelegate> delegate) {
    platform::MutexLock lock(d->mutex);
    d->delegate = std::move(delegate);
}

std::shared_ptr<HTTPServiceDelegate> HTTPService::delegateBase() const {
    platform::MutexLock lock(d->mutex);
    return d->delegate.lock();
}

void HTTPService::addServiceRequest(const std::shared_ptr<HTTPServiceRequest>& request, RequestCompletion completion) {
    if (!request)
        return;
    if (completion && request->completionBlock())
        throw RaisedException(InternalInconsistencyException, BothCompletionsReason);
    if (request->url().isEmpty())
        throw RaisedException(InvalidArgumentException, MissingUrlReason);
    if (completion) {
        request->setCompletionBlock([weakRequest = std::weak_ptr(request), completion] {
            if (const auto finished = weakRequest.lock())
                completion(finished, finished->error());
        });
    }
    const auto token = authToken();
    request->joinService(shared_from_this(), token);
    if (!token || !token->hasExpired()) {
        queueRequest(request);
        return;
    }
    token->renewTokenWithCompletionHandler(
        [service = shared_from_this(), request, token, completion](const platform::OptionalError& error) {
            if (error) {
                if (completion)
                    completion(request, error);
                return;
            }
            if (const auto delegate = service->delegateBase())
                service->d->delegateQueue->sync([&] { delegate->serviceDidRenewToken(*service, *token); });
            service->queueRequest(request);
        });
}

void HTTPService::queueRequest(const std::shared_ptr<HTTPServiceRequest>& request) {
    d->operationQ.addOperation(request);
}

} // namespace transfer
