#include "libs/logging/TAVLogFileUploadOperation.h"

#include "libs/logging/TAVLogger.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Session.h"

#include <atomic>
#include <mutex>

namespace tav {

namespace {

constexpr int HighestSuccessStatus = 204;

platform::Error invalidResponseError() {
    return platform::Error(TAVLoggerErrorDomain, TAVLoggerErrorInvalidRequest, QStringLiteral("Invalid URL/Response."));
}

platform::Mutex configurationMutex;
std::shared_ptr<const platform::http::SessionConfiguration> testConfiguration TESSERA_GUARDED_BY(configurationMutex);

platform::http::SessionConfiguration sessionConfiguration() {
    platform::MutexLock lock(configurationMutex);
    return testConfiguration ? *testConfiguration : platform::http::SessionConfiguration();
}

platform::Error cancelledError() {
    return platform::Error(TAVLoggerErrorDomain, TAVLoggerErrorCancelled,
                           QStringLiteral("User has cancelled the operation."));
}

} // namespace

struct TAVLogFileUploadOperation::Impl {
    explicit Impl(const platform::http::Request& request) : request(request) {}

    const platform::http::Request request;
    std::atomic<bool> completed{false};

    mutable platform::Mutex mutex;
    CompletionCallbackBlock callback TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<Listener> listener TESSERA_GUARDED_BY(mutex);
    platform::http::SessionPtr session TESSERA_GUARDED_BY(mutex);
    platform::http::SessionTaskPtr task TESSERA_GUARDED_BY(mutex);

    platform::http::SessionTaskPtr currentTask() const {
        platform::MutexLock lock(mutex);
        return task;
    }
};

// The delegate of the operation's transfer; holds the operation weakly.
class TAVLogFileUploadOperation::Listener : public platform::http::SessionDelegate {
public:
    explicit Listener(std::weak_ptr<TAVLogFileUploadOperation> operation) : operation_(std::move(operation)) {}

    void didReceiveResponse(platform::http::SessionTask& task, const platform::http::Response& response) override {
        const auto operation = operation_.lock();
        if (!operation)
            return;
        if (operation->isCancelled()) {
            operation->completeCancelled();
        } else if (response.statusCode() > HighestSuccessStatus) {
            task.cancel();
            operation->complete(invalidResponseError());
        }
    }

    void didReceiveData(platform::http::SessionTask&, const QByteArray&) override { checkCancelled(); }

    void didSendBodyData(platform::http::SessionTask&, qint64, qint64, qint64) override { checkCancelled(); }

    void didCompleteWithError(platform::http::SessionTask&, const platform::OptionalError& error) override {
        const auto operation = operation_.lock();
        if (!operation)
            return;
        // A cancelled operation reports its cancellation, whatever end (-999,
        // say) the transfer came to after it.
        if (operation->isCancelled())
            operation->completeCancelled();
        else
            operation->complete(error);
    }

private:
    void checkCancelled() {
        if (const auto operation = operation_.lock(); operation && operation->isCancelled())
            operation->completeCancelled();
    }

    std::weak_ptr<TAVLogFileUploadOperation> operation_;
};

TAVLogFileUploadOperation::TAVLogFileUploadOperation(const platform::http::Request& request)
    : d(std::make_shared<Impl>(request)) {}

TAVLogFileUploadOperation::~TAVLogFileUploadOperation() = default;

std::shared_ptr<platform::Queue> TAVLogFileUploadOperation::connectionDelegateQueue() {
    static const auto queue = platform::SerialQueue::create(QStringLiteral("com.corvana.tavlogger.upload.delegateQ"));
    return queue;
}

void TAVLogFileUploadOperation::setSessionConfigurationForTesting(
    std::shared_ptr<const platform::http::SessionConfiguration> configuration) {
    platform::MutexLock lock(configurationMutex);
    testConfiguration = std::move(configuration);
}

std::shared_ptr<platform::http::SessionTask> TAVLogFileUploadOperation::task() const {
    return d->currentTask();
}

TAVLogFileUploadOperation::CompletionCallbackBlock TAVLogFileUploadOperation::completionCallbackBlock() const {
    platform::MutexLock lock(d->mutex);
    return d->callback;
}

void TAVLogFileUploadOperation::setCompletionCallbackBlock(CompletionCallbackBlock block) {
    platform::MutexLock lock(d->mutex);
    d->callback = std::move(block);
}

void TAVLogFileUploadOperation::start() {
    if (isCancelled() || isExecuting() || isFinished())
        return;  // a cancelled operation has already completed
    setExecuting();
    auto listener = std::make_shared<Listener>(std::static_pointer_cast<TAVLogFileUploadOperation>(shared_from_this()));
    auto session = platform::http::Session::create(sessionConfiguration(), listener, connectionDelegateQueue());
    auto task = session->dataTask(d->request);
    {
        platform::MutexLock lock(d->mutex);
        d->listener = std::move(listener);
        d->session = std::move(session);
        d->task = task;
    }
    task->resume();
}

void TAVLogFileUploadOperation::cancel() {
    Operation::cancel();
    completeCancelled();
    if (const auto task = d->currentTask())
        task->cancel();
}

void TAVLogFileUploadOperation::completeCancelled() {
    complete(cancelledError());
}

void TAVLogFileUploadOperation::complete(const platform::OptionalError& error) {
    if (d->completed.exchange(true))
        return;
    // The callback runs as the operation's completion block: after the state
    // changed, before a dependent operation (the end of a batch) may start.
    CompletionBlock previous = completionBlock();
    setCompletionBlock([previous, callback = completionCallbackBlock(), error] {
        if (previous)
            previous();
        if (callback)
            callback(error);
    });
    finish();
    platform::MutexLock lock(d->mutex);
    d->session.reset();  // lets the session go once its task has ended
}

} // namespace tav
