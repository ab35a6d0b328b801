#include "OFSServiceRequest.h"

#include "OFSService.h"

#include "platform/Format.h"
#include "platform/InputStream.h"
#include "platform/Mutex.h"
#include "platform/PercentEncoding.h"
#include "platform/PropertyList.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/SessionTask.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <atomic>
#include <mutex>
#include <type_traits>

namespace {

// Seconds since the platform's reference date.
double secondsNow() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - double(platform::ReferenceDateOffset);
}

QString methodName(qint32 method) {
    switch (method) {
    case OFSServiceRequest::POST: return QStringLiteral("POST");
    case OFSServiceRequest::PUT: return QStringLiteral("PUT");
    case OFSServiceRequest::DELETE: return QStringLiteral("DELETE");
    default: return QStringLiteral("GET");
    }
}

// The URL with the parameters as its query: each entry split at its first
// "="; an entry without one, or without a value, is dropped; values are
// encoded down to the unreserved characters.
QString urlWithQuery(const QString& url, const QStringList& parameters) {
    QStringList kept;
    for (const QString& parameter : parameters) {
        const qsizetype equals = parameter.indexOf(QLatin1Char('='));
        if (equals < 0 || equals == parameter.size() - 1)
            continue;
        const auto value = platform::percentEncoded(QStringView(parameter).mid(equals + 1),
                                                    platform::CharacterSet::unreserved());
        if (value)
            kept << parameter.left(equals + 1) + *value;
    }
    return kept.isEmpty() ? url : url + QLatin1Char('?') + kept.join(QLatin1Char('&'));
}

} // namespace

struct OFSServiceRequest::Impl {
    Impl(const QString& url, qint32 method, const QByteArray& body, std::shared_ptr<platform::InputStream> stream,
         StreamProvider provider)
        : originalUrl(url),
          url(url),
          method(method),
          body(body),
          stream(std::move(stream)),
          callbackQueueLabel(platform::format("com.corvana.qor.OFSHTTPServiceRequest.callbackQ.%i",
                                              qint32(QRandomGenerator::global()->generate()))),
          provider(std::move(provider)) {}

    const QString originalUrl;
    QString url TESSERA_GUARDED_BY(mutex);
    const qint32 method;
    const QByteArray body;
    const std::shared_ptr<platform::InputStream> stream;
    const QString callbackQueueLabel;

    mutable platform::Mutex mutex;
    StreamProvider provider TESSERA_GUARDED_BY(mutex);
    QVariantMap headers TESSERA_GUARDED_BY(mutex);
    QStringList parameters TESSERA_GUARDED_BY(mutex);
    double timeout TESSERA_GUARDED_BY(mutex) = DefaultTimeoutInterval;
    bool handleCookies TESSERA_GUARDED_BY(mutex) = true;
    bool executeIfDependenciesCancelled TESSERA_GUARDED_BY(mutex) = false;
    QVariant contextInfo TESSERA_GUARDED_BY(mutex);
    SendProgressHandler sendHandler TESSERA_GUARDED_BY(mutex);
    ReceiveProgressHandler receiveHandler TESSERA_GUARDED_BY(mutex);
    ChallengeHandler challengeHandler TESSERA_GUARDED_BY(mutex);
    std::weak_ptr<OFSService> service TESSERA_GUARDED_BY(mutex);

    std::optional<platform::http::Request> urlRequest TESSERA_GUARDED_BY(mutex);
    std::optional<platform::http::Response> response TESSERA_GUARDED_BY(mutex);
    QByteArray responseBody TESSERA_GUARDED_BY(mutex);
    QByteArray buffer TESSERA_GUARDED_BY(mutex);
    platform::OptionalError error TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<platform::http::SessionTask> task TESSERA_GUARDED_BY(mutex);
    platform::QueuePtr callbackQueue TESSERA_GUARDED_BY(mutex);
    bool ended TESSERA_GUARDED_BY(mutex) = false;

    std::atomic<quint64> totalBytesUploaded{0};
    std::atomic<quint64> totalBytesDownloaded{0};
    std::atomic<double> startTime{0};
    std::atomic<double> uploadEndTime{0};
    std::atomic<double> downloadEndTime{0};

    // Made when first needed: a request that never runs costs no thread.
    platform::QueuePtr queue() {
        platform::MutexLock lock(mutex);
        if (!callbackQueue)
            callbackQueue = platform::SerialQueue::create(callbackQueueLabel);
        return callbackQueue;
    }

    template <typename T>
    T get(T Impl::*field) const {
        platform::MutexLock lock(mutex);
        return this->*field;
    }

    template <typename T>
    void set(T Impl::*field, std::type_identity_t<T> value) {
        platform::MutexLock lock(mutex);
        this->*field = std::move(value);
    }
};

std::shared_ptr<OFSServiceRequest> OFSServiceRequest::initWithURL(const QString& url, qint32 httpMethod,
                                                                  const QByteArray& body) {
    return std::shared_ptr<OFSServiceRequest>(new OFSServiceRequest(url, httpMethod, body, nullptr, nullptr));
}

std::shared_ptr<OFSServiceRequest> OFSServiceRequest::initWithURL(const QString& url, qint32 httpMethod,
                                                                  std::shared_ptr<platform::InputStream> stream,
                                                                  StreamProvider newStreamProvider) {
    return std::shared_ptr<OFSServiceRequest>(
        new OFSServiceRequest(url, httpMethod, {}, std::move(stream), std::move(newStreamProvider)));
}

OFSServiceRequest::OFSServiceRequest(const QString& url, qint32 method, const QByteArray& body,
                                     std::shared_ptr<platform::InputStream> stream, StreamProvider provider)
    : d(std::make_unique<Impl>(url, method, body, std::move(stream), std::move(provider))) {}

OFSServiceRequest::~OFSServiceRequest() = default;

QString OFSServiceRequest::url() const { return d->get(&Impl::url); }
qint32 OFSServiceRequest::httpMethod() const { return d->method; }
const QByteArray& OFSServiceRequest::requestHTTPBody() const { return d->body; }
const std::shared_ptr<platform::InputStream>& OFSServiceRequest::requestHTTPBodyStream() const { return d->stream; }

void OFSServiceRequest::addHTTPHeaderFields(const QVariantMap& fields) {
    platform::MutexLock lock(d->mutex);
    d->headers.insert(fields);
}

QVariantMap OFSServiceRequest::httpHeaderFields() const { return d->get(&Impl::headers); }
QStringList OFSServiceRequest::urlParameters() const { return d->get(&Impl::parameters); }
void OFSServiceRequest::setUrlParameters(const QStringList& parameters) { d->set(&Impl::parameters, parameters); }
double OFSServiceRequest::timeoutInteval() const { return d->get(&Impl::timeout); }
void OFSServiceRequest::setTimeoutInteval(double seconds) { d->set(&Impl::timeout, seconds); }
bool OFSServiceRequest::shouldHandleCookies() const { return d->get(&Impl::handleCookies); }
void OFSServiceRequest::setShouldHandleCookies(bool handle) { d->set(&Impl::handleCookies, handle); }
bool OFSServiceRequest::shouldExecuteIfDependenciesCancelled() const {
    return d->get(&Impl::executeIfDependenciesCancelled);
}
void OFSServiceRequest::setShouldExecuteIfDependenciesCancelled(bool execute) {
    d->set(&Impl::executeIfDependenciesCancelled, execute);
}
QVariant OFSServiceRequest::contextInfo() const { return d->get(&Impl::contextInfo); }
void OFSServiceRequest::setContextInfo(const QVariant& info) { d->set(&Impl::contextInfo, info); }
OFSServiceRequest::SendProgressHandler OFSServiceRequest::progressHandlerForSendRequest() const {
    return d->get(&Impl::sendHandler);
}
void OFSServiceRequest::setProgressHandlerForSendRequest(SendProgressHandler handler) {
    d->set(&Impl::sendHandler, std::move(handler));
}
OFSServiceRequest::ReceiveProgressHandler OFSServiceRequest::progressHandlerForReceivingResponse() const {
    return d->get(&Impl::receiveHandler);
}
void OFSServiceRequest::setProgressHandlerForReceivingResponse(ReceiveProgressHandler handler) {
    d->set(&Impl::receiveHandler, std::move(handler));
}
OFSServiceRequest::StreamProvider OFSServiceRequest::streamProvider() const { return d->get(&Impl::provider); }
void OFSServiceRequest::setStreamProvider(StreamProvider provider) { d->set(&Impl::provider, std::move(provider)); }
OFSServiceRequest::ChallengeHandler OFSServiceRequest::authenticationChallengeHandler() const {
    return d->get(&Impl::challengeHandler);
}
void OFSServiceRequest::setAuthenticationChallengeHandler(ChallengeHandler handler) {
    d->set(&Impl::challengeHandler, std::move(handler));
}

std::optional<platform::http::Request> OFSServiceRequest::urlRequest() const { return d->get(&Impl::urlRequest); }
std::optional<platform::http::Response> OFSServiceRequest::httpResponse() const { return d->get(&Impl::response); }

int OFSServiceRequest::statusCode() const {
    platform::MutexLock lock(d->mutex);
    return d->response ? d->response->statusCode() : 0;
}

QByteArray OFSServiceRequest::responseHTTPBody() const { return d->get(&Impl::responseBody); }
platform::OptionalError OFSServiceRequest::error() const { return d->get(&Impl::error); }
quint64 OFSServiceRequest::bytesUploaded() const { return d->totalBytesUploaded; }
quint64 OFSServiceRequest::bytesDownloaded() const { return d->totalBytesDownloaded; }

double OFSServiceRequest::uploadDuration() const {
    const double end = d->uploadEndTime;
    return (end > 0 ? end : secondsNow()) - d->startTime;
}

double OFSServiceRequest::downloadDuration() const {
    const double end = d->downloadEndTime;
    return (end > 0 ? end : secondsNow()) - d->startTime;
}

double OFSServiceRequest::uploadTransferRate() const { return double(bytesUploaded()) / uploadDuration(); }
double OFSServiceRequest::downloadTransferRate() const { return double(bytesDownloaded()) / downloadDuration(); }

std::shared_ptr<OFSService> OFSServiceRequest::service() const { return d->get(&Impl::service).lock(); }
QString OFSServiceRequest::callbackQueueLabel() const { return d->callbackQueueLabel; }

std::shared_ptr<OFSServiceRequest> OFSServiceRequest::copy() const {
    auto copy = d->stream ? initWithURL(d->originalUrl, d->method, d->stream) : initWithURL(d->originalUrl, d->method, d->body);
    // Read under this request's lock, then written under the copy's: never
    // both locks at once.
    platform::MutexUniqueLock lock(d->mutex);
    const double timeout = d->timeout;
    const bool handleCookies = d->handleCookies;
    auto sendHandler = d->sendHandler;
    auto receiveHandler = d->receiveHandler;
    lock.unlock();
    platform::MutexLock copyLock(copy->d->mutex);
    copy->d->timeout = timeout;
    copy->d->handleCookies = handleCookies;
    copy->d->sendHandler = std::move(sendHandler);
    copy->d->receiveHandler = std::move(receiveHandler);
    return copy;
}

std::shared_ptr<OFSServiceRequest> OFSServiceRequest::self() {
    return std::static_pointer_cast<OFSServiceRequest>(shared_from_this());
}

void OFSServiceRequest::setService(const std::shared_ptr<OFSService>& service) {
    d->set(&Impl::service, service);
}

void OFSServiceRequest::start() {
    if (isExecuting() || isFinished())
        return;
    if (isCancelled()) {
        setOperationCompleted();
        return;
    }
    if (!shouldExecuteIfDependenciesCancelled()) {
        for (const auto& dependency : dependencies()) {
            if (dependency->isCancelled()) {
                Operation::cancel();
                setOperationCompleted();
                return;
            }
        }
    }
    setExecuting();
    const auto service = this->service();
    if (const auto delegate = service ? service->delegate() : nullptr)
        delegate->ofsHTTPServiceWillSendRequest(*service, *this);

    platform::http::Request request;
    bool fileTransfer;
    bool streamed;
    {
        platform::MutexLock lock(d->mutex);
        if (!d->parameters.isEmpty())
            d->url = urlWithQuery(d->url, d->parameters);
        request.setUrl(d->url);
        request.setTimeoutInterval(d->timeout);
        request.setCachePolicy(platform::http::Request::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
        request.setHttpMethod(methodName(d->method));
        for (auto it = d->headers.cbegin(); it != d->headers.cend(); ++it)
            request.setValueForHTTPHeaderField(platform::stringValue(it.value()), it.key());
        request.setHttpShouldHandleCookies(d->handleCookies);
        if (!d->body.isEmpty()) {
            request.setHttpBody(d->body);
        } else if (d->stream) {
            request.setHttpBodyStream(d->stream);
            // A restart asks for a fresh body; without a provider there is none.
            request.setBodyStreamProvider([weak = weak_from_this()]() -> std::shared_ptr<platform::InputStream> {
                const auto operation = weak.lock();
                const auto self = std::static_pointer_cast<OFSServiceRequest>(operation);
                return self ? self->taskNeedsNewBodyStream() : nullptr;
            });
        }
        // A body kept for the caller is the service's answer; a download
        // handed on as it comes is bounded by whoever takes it.
        if (!d->receiveHandler)
            request.setMaximumResponseLength(platform::http::Request::DocumentLimit);
        else
            request.setReplyTimeoutInterval(0);  // the reply is the file: only the idle time-out holds
        d->urlRequest = request;
        fileTransfer = d->receiveHandler || d->sendHandler;
        streamed = !d->receiveHandler && d->sendHandler;
    }
    if (isCancelled()) {
        setOperationCompleted();
        return;
    }
    if (!service) {
        d->set(&Impl::error, platform::Error(QStringLiteral("NSURLErrorDomain"), -999, QStringLiteral("cancelled")));
        setOperationCompleted();
        return;
    }
    d->startTime = secondsNow();
    const auto task = service->startTask(self(), request, fileTransfer, streamed);
    {
        platform::MutexLock lock(d->mutex);
        if (!d->ended)
            d->task = task;
    }
    if (isCancelled() && task)
        task->cancel();
    if (const auto delegate = service->delegate())
        d->queue()->async([request = self(), service, delegate] { delegate->ofsHTTPServiceDidSendRequest(*service, *request); });
}

void OFSServiceRequest::cancel() {
    if (isFinished())
        return;
    Operation::cancel();
    if (const auto task = d->get(&Impl::task))
        task->cancel();
    if (isExecuting())
        setOperationCompleted();
}

void OFSServiceRequest::taskReceivedResponse(const platform::http::Response& response) {
    platform::MutexLock lock(d->mutex);
    d->response = response;
    d->buffer.clear();
}

void OFSServiceRequest::taskReceivedData(const QByteArray& chunk, qint64 totalReceived, qint64 totalExpected) {
    if (const auto handler = progressHandlerForReceivingResponse()) {
        d->totalBytesDownloaded = quint64(std::max<qint64>(totalReceived, 0));
        const quint64 expected = totalExpected < 0 ? ~quint64(0) : quint64(totalExpected);
        d->queue()->async([handler, chunk, received = quint64(d->totalBytesDownloaded), expected] {
            handler(chunk, received, expected);
        });
    } else {
        platform::MutexLock lock(d->mutex);
        d->buffer.append(chunk);
    }
    d->downloadEndTime = secondsNow();
}

void OFSServiceRequest::taskSentBodyData(qint64 bytesSent, qint64 totalSent, qint64 totalExpected) {
    d->uploadEndTime = secondsNow();
    d->totalBytesUploaded += quint64(std::max<qint64>(bytesSent, 0));
    if (const auto handler = progressHandlerForSendRequest())
        d->queue()->async([handler, bytesSent, totalSent, totalExpected] { handler(bytesSent, totalSent, totalExpected); });
}

std::shared_ptr<platform::InputStream> OFSServiceRequest::taskNeedsNewBodyStream() {
    const auto provider = streamProvider();
    return provider ? provider() : nullptr;
}

void OFSServiceRequest::taskCompleted(const platform::OptionalError& error) {
    d->set(&Impl::error, error);
    setOperationCompleted();
}

void OFSServiceRequest::dataTaskCompleted(const QByteArray& body, const std::optional<platform::http::Response>& response,
                                          const platform::OptionalError& error) {
    d->downloadEndTime = secondsNow();
    {
        platform::MutexLock lock(d->mutex);
        if (error)
            d->error = error;
        if (response)
            d->response = response;
        d->buffer = body;
    }
    setOperationCompleted();
}

void OFSServiceRequest::setOperationCompleted() {
    {
        platform::MutexLock lock(d->mutex);
        if (d->ended)
            return;
        d->ended = true;
        if (!d->buffer.isEmpty())
            d->responseBody = std::exchange(d->buffer, QByteArray());
        d->task.reset();
    }
    // On the callback queue the service's delegate hears of the end first,
    // so that the traffic log of a request comes before what its completion
    // block does; then the queue and the completion block learn of it.
    d->queue()->async([request = self()] {
        const auto service = request->service();
        if (const auto delegate = service ? service->delegate() : nullptr)
            delegate->ofsHTTPServiceDidFinishRequest(*service, *request);
        request->finish();
    });
}
