#include "libs/transfer/RequestCore.h"

#include "platform/Clock.h"
#include "platform/InputStream.h"
#include "platform/Operation.h"
#include "platform/PropertyList.h"

namespace transfer {

RequestCore::RequestCore(QString originalUrl, QString url, qint32 method, QByteArray body,
                         std::shared_ptr<platform::InputStream> bodyStream, StreamProvider streamProvider,
                         QString callbackQueueLabel)
    : originalUrl(std::move(originalUrl)),
      method(method),
      body(std::move(body)),
      bodyStream(std::move(bodyStream)),
      callbackQueueLabel(std::move(callbackQueueLabel)),
      url_(std::move(url)),
      streamProvider_(std::move(streamProvider)),
      clock_(platform::Clock::system()) {}

QString RequestCore::url() const {
    platform::MutexLock lock(mutex);
    return url_;
}

QStringList RequestCore::parameters() const {
    platform::MutexLock lock(mutex);
    return parameters_;
}

void RequestCore::setParameters(const QStringList& parameters) {
    platform::MutexLock lock(mutex);
    parameters_ = parameters;
}

double RequestCore::timeout() const {
    platform::MutexLock lock(mutex);
    return timeout_;
}

void RequestCore::setTimeout(double seconds) {
    platform::MutexLock lock(mutex);
    timeout_ = seconds;
}

bool RequestCore::handlesCookies() const {
    platform::MutexLock lock(mutex);
    return handleCookies_;
}

void RequestCore::setHandlesCookies(bool handle) {
    platform::MutexLock lock(mutex);
    handleCookies_ = handle;
}

bool RequestCore::executesIfDependenciesCancelled() const {
    platform::MutexLock lock(mutex);
    return executeIfDependenciesCancelled_;
}

void RequestCore::setExecutesIfDependenciesCancelled(bool execute) {
    platform::MutexLock lock(mutex);
    executeIfDependenciesCancelled_ = execute;
}

QVariant RequestCore::contextInfo() const {
    platform::MutexLock lock(mutex);
    return contextInfo_;
}

void RequestCore::setContextInfo(const QVariant& info) {
    platform::MutexLock lock(mutex);
    contextInfo_ = info;
}

RequestCore::SendProgressHandler RequestCore::sendHandler() const {
    platform::MutexLock lock(mutex);
    return sendHandler_;
}

void RequestCore::setSendHandler(SendProgressHandler handler) {
    platform::MutexLock lock(mutex);
    sendHandler_ = std::move(handler);
}

RequestCore::ReceiveProgressHandler RequestCore::receiveHandler() const {
    platform::MutexLock lock(mutex);
    return receiveHandler_;
}

void RequestCore::setReceiveHandler(ReceiveProgressHandler handler) {
    platform::MutexLock lock(mutex);
    receiveHandler_ = std::move(handler);
}

RequestCore::ChallengeHandler RequestCore::challengeHandler() const {
    platform::MutexLock lock(mutex);
    return challengeHandler_;
}

void RequestCore::setChallengeHandler(ChallengeHandler handler) {
    platform::MutexLock lock(mutex);
    challengeHandler_ = std::move(handler);
}

RequestCore::StreamProvider RequestCore::streamProvider() const {
    platform::MutexLock lock(mutex);
    return streamProvider_;
}

void RequestCore::setStreamProvider(StreamProvider provider) {
    platform::MutexLock lock(mutex);
    streamProvider_ = std::move(provider);
}

void RequestCore::addHeaders(const QVariantMap& fields) {
    platform::MutexLock lock(mutex);
    headers_.insert(fields);
}

QVariantMap RequestCore::headers() const {
    platform::MutexLock lock(mutex);
    return headers_;
}

std::optional<platform::http::Request> RequestCore::urlRequest() const {
    platform::MutexLock lock(mutex);
    return urlRequest_;
}

void RequestCore::setUrlRequest(const platform::http::Request& request) {
    platform::MutexLock lock(mutex);
    urlRequest_ = request;
}

std::optional<platform::http::Response> RequestCore::response() const {
    platform::MutexLock lock(mutex);
    return response_;
}

void RequestCore::receivedResponse(const platform::http::Response& response) {
    platform::MutexLock lock(mutex);
    response_ = response;
    buffer_.clear();
}

void RequestCore::appendToBody(const QByteArray& chunk) {
    platform::MutexLock lock(mutex);
    buffer_.append(chunk);
}

QByteArray RequestCore::responseBody() const {
    platform::MutexLock lock(mutex);
    return responseBody_;
}

platform::OptionalError RequestCore::error() const {
    platform::MutexLock lock(mutex);
    return error_;
}

void RequestCore::setError(const platform::OptionalError& error) {
    platform::MutexLock lock(mutex);
    error_ = error;
}

bool RequestCore::mayStart(platform::Operation& request, const std::function<void()>& windUp) const {
    if (request.isExecuting() || request.isFinished())
        return false;
    if (request.isCancelled()) {
        windUp();
        return false;
    }
    if (!executesIfDependenciesCancelled()) {
        for (const auto& dependency : request.dependencies()) {
            if (dependency->isCancelled()) {
                request.platform::Operation::cancel();
                windUp();
                return false;
            }
        }
    }
    return true;
}

void RequestCore::copySettingsTo(RequestCore& copy) const {
    double timeout;
    bool handleCookies;
    SendProgressHandler sendHandler;
    ReceiveProgressHandler receiveHandler;
    {
        platform::MutexLock lock(mutex);
        timeout = timeout_;
        handleCookies = handleCookies_;
        sendHandler = sendHandler_;
        receiveHandler = receiveHandler_;
    }
    platform::MutexLock lock(copy.mutex);
    copy.timeout_ = timeout;
    copy.handleCookies_ = handleCookies;
    copy.sendHandler_ = std::move(sendHandler);
    copy.receiveHandler_ = std::move(receiveHandler);
}

platform::QueuePtr RequestCore::queue() {
    platform::MutexLock lock(mutex);
    if (!callbackQueue_)
        callbackQueue_ = platform::SerialQueue::create(callbackQueueLabel);
    return callbackQueue_;
}

double RequestCore::now() const {
    std::shared_ptr<const platform::Clock> clock;
    {
        platform::MutexLock lock(mutex);
        clock = clock_;
    }
    return double(clock->now().toMSecsSinceEpoch()) / 1000.0 - double(platform::ReferenceDateOffset);
}

void RequestCore::setClock(std::shared_ptr<const platform::Clock> clock) {
    platform::MutexLock lock(mutex);
    clock_ = clock ? std::move(clock) : std::shared_ptr<const platform::Clock>(platform::Clock::system());
}

double RequestCore::uploadDuration() const {
    const double end = uploadEndTime;
    return (end != 0 ? end : now()) - startTime;
}

double RequestCore::downloadDuration() const {
    const double end = downloadEndTime;
    return (end != 0 ? end : now()) - startTime;
}

double RequestCore::uploadTransferRate() const {
    return double(totalBytesUploaded) / uploadDuration();
}

double RequestCore::downloadTransferRate() const {
    return double(totalBytesDownloaded) / downloadDuration();
}

} // namespace transfer
