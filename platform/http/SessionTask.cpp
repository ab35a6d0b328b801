#include "SessionTask.h"

#include "SessionCore.h"
#include "UrlError.h"
#include "platform/Mutex.h"

namespace platform::http {

using detail::SessionCore;

SessionTask::SessionTask(std::shared_ptr<detail::TaskState> state) : d_(std::move(state)) {}

SessionTask::~SessionTask() = default;

quint64 SessionTask::taskIdentifier() const {
    return d_->identifier;
}

SessionTask::Kind SessionTask::kind() const {
    return d_->kind;
}

const Request& SessionTask::originalRequest() const {
    return d_->request;
}

SessionTask::State SessionTask::state() const {
    return State(d_->state.load());
}

std::optional<Response> SessionTask::response() const {
    platform::MutexLock lock(d_->mutex);
    return d_->response;
}

OptionalError SessionTask::error() const {
    platform::MutexLock lock(d_->mutex);
    return d_->error;
}

qint64 SessionTask::countOfBytesSent() const {
    return d_->bytesSent;
}

qint64 SessionTask::countOfBytesExpectedToSend() const {
    return d_->expectedToSend;
}

qint64 SessionTask::countOfBytesReceived() const {
    return d_->bytesReceived;
}

qint64 SessionTask::countOfBytesExpectedToReceive() const {
    return d_->expectedToReceive;
}

void SessionTask::resume() {
    int expected = int(State::Suspended);
    if (!d_->state.compare_exchange_strong(expected, int(State::Running)))
        return;
    const auto core = d_->core.lock();
    if (!core || !core->submit(shared_from_this()))
        SessionCore::deliverCompletion(shared_from_this(), UrlError::make(UrlError::Cancelled, d_->request.url()));
}

void SessionTask::cancel() {
    if (d_->cancelRequested.exchange(true))
        return;
    int previous = d_->state.load();
    while (previous != int(State::Completed) && !d_->state.compare_exchange_weak(previous, int(State::Canceling))) {
    }
    if (previous == int(State::Completed))
        return;
    const auto core = d_->core.lock();
    if (previous == int(State::Suspended) || !core)
        SessionCore::deliverCompletion(shared_from_this(), std::nullopt);
    else
        core->cancel(shared_from_this());
}

void SessionTask::setCancellationToken(const Cancellable& token) {
    const quint64 registration = token.onCancel([weak = weak_from_this()] {
        if (const auto task = weak.lock())
            task->cancel();
    });
    if (registration == 0)
        return;  // it was cancelled already, and so is the task now
    std::optional<std::pair<Cancellable, quint64>> dropped{{token, registration}};
    {
        platform::MutexLock lock(d_->mutex);
        // After the end was delivered nobody releases it: drop it here.
        if (!d_->completionDelivered)
            dropped.swap(d_->cancellation);
    }
    if (dropped)
        dropped->first.removeCallback(dropped->second);
}

} // namespace platform::http
