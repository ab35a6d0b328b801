#include "libs/transfer/HTTPServiceRequest.h"

#include "libs/transfer/HTTPService.h"
#include "libs/transfer/HTTPServiceDelegate.h"
#include "libs/transfer/ServiceToken.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/InputStream.h"
#include "platform/Mutex.h"
#include "platform/PercentEncoding.h"
#include "platform/PropertyList.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Session.h"

#include <QUrl>

#include <atomic>
#include <mutex>
#include <type_traits>

namespace transfer {

namespace {

using platform::http::ChallengeDisposition;
using platform::http::ChallengeResponse;

// The characters encoded in parameter values: the client's own set of 30,
// and the blank, which cannot stand in a URL.
const QString EncodedInParameterValues = QStringLiteral("*!'();:@+$,/?%#[]\"<>~`{}|^.\\&= ");

QString validUrlText(const QString& text) {
    return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid() ? text : QString();
}

bool isAsciiAlphanumericOrDashOrUnderscore(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The URL with the parameters as its query, or added to the query it has.
QString urlWithParameters(const HTTPClientFlavor& flavor, const QString& url, const QStringList& parameters) {
    const auto encodedSet = flavor.escapesAllButAlphanumerics
                                ? platform::CharacterSet(isAsciiAlphanumericOrDashOrUnderscore)
                                : platform::CharacterSet::allExcept(EncodedInParameterValues);
    QStringList entries;
    for (const QString& parameter : parameters) {
        const qsizetype equals = parameter.indexOf(QLatin1Char('='));
        if (equals < 0 || equals == parameter.size() - 1)
            continue;
        const auto value = platform::percentEncoded(QStringView(parameter).mid(equals + 1), encodedSet);
        if (!value)
            continue;
        entries << platform::format("%@=%@", parameter.left(equals), *value);
    }
    if (entries.isEmpty())
        return url;
    const QLatin1Char separator(url.contains(QLatin1Char('?')) && !flavor.queryAfterQuestionMarkAlways ? '&' : '?');
    return url + separator + entries.join(QLatin1Char('&'));
}

QString methodName(qint32 method) {
    switch (method) {
    case HTTPServiceRequest::HTTPMethodGET: return QStringLiteral("GET");
    case HTTPServiceRequest::HTTPMethodPOST: return QStringLiteral("POST");
    case HTTPServiceRequest::HTTPMethodPUT: return QStringLiteral("PUT");
    case HTTPServiceRequest::HTTPMethodDELETE: return QStringLiteral("DELETE");
    default: return QString();
    }
}

} // namespace

struct HTTPServiceRequest::Impl {
    Impl(const HTTPClientFlavor& flavor, const QString& url, qint32 method, const QByteArray& body,
         std::shared_ptr<platform::InputStream> bodyStream)
        : flavor(flavor),
          originalUrl(url),
          method(method),
          body(body),
          bodyStream(std::move(bodyStream)),
          callbackQueueLabel(HTTPClientFlavor::queueLabel(flavor.requestCallbackQueueLabel)),
          url(validUrlText(url)) {}

    const HTTPClientFlavor& flavor;
    const QString originalUrl;
    const qint32 method;
    const QByteArray body;
    const std::shared_ptr<platform::InputStream> bodyStream;
    const QString callbackQueueLabel;

    mutable platform::Mutex mutex;
    std::shared_ptr<const platform::Clock> clock TESSERA_GUARDED_BY(mutex) = platform::Clock::system();
    QString url TESSERA_GUARDED_BY(mutex);
    QStringList parameters TESSERA_GUARDED_BY(mutex);
    double timeout TESSERA_GUARDED_BY(mutex) = DefaultTimeoutInterval;
    bool handleCookies TESSERA_GUARDED_BY(mutex) = true;
    bool executeIfDependenciesCancelled TESSERA_GUARDED_BY(mutex) = false;
    QVariant contextInfo TESSERA_GUARDED_BY(mutex);
    SendProgressHandler sendHandler TESSERA_GUARDED_BY(mutex);
    ReceiveProgressHandler receiveHandler TESSERA_GUARDED_BY(mutex);
    CancelCompleteHandler cancelHandler TESSERA_GUARDED_BY(mutex);
    AuthenticationChallengeHandler challengeHandler TESSERA_GUARDED_BY(mutex);
    StreamProvider streamProvider TESSERA_GUARDED_BY(mutex);
    platform::http::Request::RedirectCheck redirectCheck TESSERA_GUARDED_BY(mutex);
    QVariantMap headers TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<ServiceToken> token TESSERA_GUARDED_BY(mutex);
    std::weak_ptr<HTTPService> service TESSERA_GUARDED_BY(mutex);

    std::optional<platform::http::Request> urlRequest TESSERA_GUARDED_BY(mutex);
    std::optional<platform::http::Response> response TESSERA_GUARDED_BY(mutex);
    QByteArray responseBody TESSERA_GUARDED_BY(mutex);
    QByteArray buffer TESSERA_GUARDED_BY(mutex);
    platform::OptionalError error TESSERA_GUARDED_BY(mutex);
    bool ended TESSERA_GUARDED_BY(mutex) = false;  // the first end (completion, invalidation, cancel) wins

    std::shared_ptr<Listener> listener TESSERA_GUARDED_BY(mutex);
    platform::http::SessionPtr session TESSERA_GUARDED_BY(mutex);
    platform::http::SessionTaskPtr task TESSERA_GUARDED_BY(mutex);
    platform::QueuePtr callbackQueue TESSERA_GUARDED_BY(mutex);

    std::atomic<quint64> totalBytesUploaded{0};
    std::atomic<quint64> totalBytesDownloaded{0};
    std::atomic<quint64> totalBytesExpectedToDownload{UnknownLength};
    std::atomic<double> startTime{0};
    std::atomic<double> uploadEndTime{0};
    std::atomic<double> downloadEndTime{0};

    double now() const {
        std::shared_ptr<const platform::Clock> current;
        {
            platform::MutexLock lock(mutex);
            current = clock;
        }
        return double(current->now().toMSecsSinceEpoch()) / 1000.0 - double(platform::ReferenceDateOffset);
    }

    // Created when first needed: a request that never runs costs no thread.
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

// The delegate of the request's URL session; it holds the request weakly, as
// the session holds it.
class HTTPServiceRequest::Listener : public platform::http::SessionDelegate {
public:
    explicit Listener(std::weak_ptr<HTTPServiceRequest> request) : request_(std::move(request)) {}

    void didSendBodyData(platform::http::SessionTask&, qint64 bytesSent, qint64 totalBytesSent,
                         qint64 totalBytesExpectedToSend) override {
        const auto request = request_.lock();
        if (!request)
            return;
        Impl& d = *request->d;
        if (request->isCancelled()) {
            request->windUpCancelled();
        } else {
            d.totalBytesUploaded += quint64(bytesSent);
            if (auto handler = d.get(&Impl::sendHandler))
                d.queue()->async([handler, bytesSent, totalBytesSent, totalBytesExpectedToSend] {
                    handler(bytesSent, totalBytesSent, totalBytesExpectedToSend);
                });
        }
        d.uploadEndTime = d.now();
    }

    void didReceiveResponse(platform::http::SessionTask&, const platform::http::Response& response) override {
        const auto request = request_.lock();
        if (!request)
            return;
        if (request->isCancelled()) {
            request->windUpCancelled();
            return;
        }
        Impl& d = *request->d;
        const qint64 expected = response.expectedContentLength();
        d.totalBytesExpectedToDownload = expected < 0 ? UnknownLength : quint64(expected);
        platform::MutexLock lock(d.mutex);
        d.response = response;
        d.buffer.clear();
    }

    void didReceiveData(platform::http::SessionTask&, const QByteArray& chunk) override {
        const auto request = request_.lock();
        if (!request)
            return;
        Impl& d = *request->d;
        d.totalBytesDownloaded += quint64(chunk.size());
        if (request->isCancelled()) {
            request->windUpCancelled();
            return;
        }
        if (auto handler = d.get(&Impl::receiveHandler)) {
            d.queue()->async([request, handler, chunk] {
                handler(chunk, request->d->totalBytesDownloaded.load(), request->d->totalBytesExpectedToDownload.load());
            });
        } else {
            platform::MutexLock lock(d.mutex);
            d.buffer.append(chunk);
        }
        d.downloadEndTime = d.now();
    }

    void didCompleteWithError(platform::http::SessionTask&, const platform::OptionalError& error) override {
        if (const auto request = request_.lock())
            request->endTransfer(error, false);
    }

    void didBecomeInvalidWithError(const platform::OptionalError&) override {
        const auto request = request_.lock();
        if (request && request->d->flavor.transport == HTTPClientFlavor::Transport::Session)
            request->endTransfer(std::nullopt, true);
    }

    ChallengeResponse didReceiveChallenge(platform::http::SessionTask&,
                                          const platform::http::AuthenticationChallenge& challenge) override {
        const auto request = request_.lock();
        if (!request)
            return {};
        if (request->isCancelled()) {
            request->windUpCancelled();
            return {ChallengeDisposition::CancelAuthenticationChallenge, std::nullopt};
        }
        const auto handler = request->d->get(&Impl::challengeHandler);
        if (!handler)
            return {};
        std::optional<platform::http::Credential> credential;
        bool firstFlag = false;
        bool cancelChallenge = false;
        handler(challenge, credential, firstFlag, cancelChallenge);
        if (credential)
            return {ChallengeDisposition::UseCredential, credential};
        if (firstFlag) {
            if (request->d->flavor.firstChallengeFlag == HTTPClientFlavor::FirstChallengeFlag::ContinueWithoutCredential)
                return {ChallengeDisposition::UseCredential, std::nullopt};
            return {};
        }
        if (cancelChallenge)
            return {ChallengeDisposition::CancelAuthenticationChallenge, std::nullopt};
        return {};
    }

private:
    std::weak_ptr<HTTPServiceRequest> request_;
};

HTTPServiceRequest::HTTPServiceRequest(const HTTPClientFlavor& flavor, const QString& url, qint32 httpMethod,
                                       const QByteArray& body, std::shared_ptr<platform::InputStream> bodyStream)
    : d(std::make_shared<Impl>(flavor, url, httpMethod, body, std::move(bodyStream))) {}

HTTPServiceRequest::~HTTPServiceRequest() {
    if (d->session && d->flavor.transport == HTTPClientFlavor::Transport::Session)
        d->session->invalidateAndCancel();
}

QString HTTPServiceRequest::url() const {
    return d->get(&Impl::url);
}

qint32 HTTPServiceRequest::httpMethod() const {
    return d->method;
}

const QByteArray& HTTPServiceRequest::requestHTTPBody() const {
    return d->body;
}

const std::shared_ptr<platform::InputStream>& HTTPServiceRequest::requestHTTPBodyStream() const {
    return d->bodyStream;
}

std::optional<platform::http::Request> HTTPServiceRequest::urlRequest() const {
    return d->get(&Impl::urlRequest);
}

std::optional<platform::http::Response> HTTPServiceRequest::httpResponse() const {
    return d->get(&Impl::response);
}

QByteArray HTTPServiceRequest::responseHTTPBody() const {
    return d->get(&Impl::responseBody);
}

platform::OptionalError HTTPServiceRequest::error() const {
    return d->get(&Impl::error);
}

QStringList HTTPServiceRequest::urlParameters() const {
    return d->get(&Impl::parameters);
}

void HTTPServiceRequest::setUrlParameters(const QStringList& parameters) {
    d->set(&Impl::parameters, parameters);
}

double HTTPServiceRequest::timeoutInteval() const {
    return d->get(&Impl::timeout);
}

void HTTPServiceRequest::setTimeoutInteval(double seconds) {
    d->set(&Impl::timeout, seconds);
}

bool HTTPServiceRequest::shouldHandleCookies() const {
    return d->get(&Impl::handleCookies);
}

void HTTPServiceRequest::setShouldHandleCookies(bool handle) {
    d->set(&Impl::handleCookies, handle);
}

bool HTTPServiceRequest::shouldExecuteIfDependenciesCancelled() const {
    return d->get(&Impl::executeIfDependenciesCancelled);
}

void HTTPServiceRequest::setShouldExecuteIfDependenciesCancelled(bool execute) {
    d->set(&Impl::executeIfDependenciesCancelled, execute);
}

QVariant HTTPServiceRequest::contextInfo() const {
    return d->get(&Impl::contextInfo);
}

void HTTPServiceRequest::setContextInfo(const QVariant& info) {
    d->set(&Impl::contextInfo, info);
}

HTTPServiceRequest::SendProgressHandler HTTPServiceRequest::progressHandlerForSendRequest() const {
    return d->get(&Impl::sendHandler);
}

void HTTPServiceRequest::setProgressHandlerForSendRequest(SendProgressHandler handler) {
    d->set(&Impl::sendHandler, std::move(handler));
}

HTTPServiceRequest::ReceiveProgressHandler HTTPServiceRequest::progressHandlerForReceivingResponse() const {
    return d->get(&Impl::receiveHandler);
}

void HTTPServiceRequest::setProgressHandlerForReceivingResponse(ReceiveProgressHandler handler) {
    d->set(&Impl::receiveHandler, std::move(handler));
}

HTTPServiceRequest::CancelCompleteHandler HTTPServiceRequest::cancelCompleteHandler() const {
    return d->get(&Impl::cancelHandler);
}

void HTTPServiceRequest::setCancelCompleteHandler(CancelCompleteHandler handler) {
    d->set(&Impl::cancelHandler, std::move(handler));
}

HTTPServiceRequest::AuthenticationChallengeHandler HTTPServiceRequest::authenticationChallengeHandler() const {
    return d->get(&Impl::challengeHandler);
}

void HTTPServiceRequest::setAuthenticationChallengeHandler(AuthenticationChallengeHandler handler) {
    d->set(&Impl::challengeHandler, std::move(handler));
}

HTTPServiceRequest::StreamProvider HTTPServiceRequest::streamProvider() const {
    return d->get(&Impl::streamProvider);
}

void HTTPServiceRequest::setStreamProvider(StreamProvider provider) {
    d->set(&Impl::streamProvider, std::move(provider));
}

platform::http::Request::RedirectCheck HTTPServiceRequest::redirectCheck() const {
    return d->get(&Impl::redirectCheck);
}

void HTTPServiceRequest::setRedirectCheck(platform::http::Request::RedirectCheck check) {
    d->set(&Impl::redirectCheck, std::move(check));
}

void HTTPServiceRequest::addHTTPHeaderFields(const QVariantMap& fields) {
    platform::MutexLock lock(d->mutex);
    d->headers.insert(fields);
}

QVariantMap HTTPServiceRequest::httpHeaderFields() const {
    return d->get(&Impl::headers);
}

std::shared_ptr<ServiceToken> HTTPServiceRequest::authToken() const {
    return d->get(&Impl::token);
}

quint64 HTTPServiceRequest::bytesUploaded() const {
    return d->totalBytesUploaded;
}

quint64 HTTPServiceRequest::bytesDownloaded() const {
    return d->totalBytesDownloaded;
}

double HTTPServiceRequest::uploadDuration() const {
    const double end = d->uploadEndTime;
    return (end != 0 ? end : d->now()) - d->startTime;
}

double HTTPServiceRequest::downloadDuration() const {
    const double end = d->downloadEndTime;
    return (end != 0 ? end : d->now()) - d->startTime;
}

double HTTPServiceRequest::uploadTransferRate() const {
    return double(bytesUploaded()) / uploadDuration();
}

double HTTPServiceRequest::downloadTransferRate() const {
    return double(bytesDownloaded()) / downloadDuration();
}

QString HTTPServiceRequest::callbackQueueLabel() const {
    return d->callbackQueueLabel;
}

void HTTPServiceRequest::setClockForTesting(std::shared_ptr<const platform::Clock> clock) {
    d->set(&Impl::clock, clock ? std::move(clock) : std::shared_ptr<const platform::Clock>(platform::Clock::system()));
}

QString HTTPServiceRequest::originalUrlText() const {
    return d->originalUrl;
}

void HTTPServiceRequest::copySettingsTo(HTTPServiceRequest& copy) const {
    // Read under this request's lock, then written under the copy's: never
    // both locks at once.
    double timeout;
    bool handleCookies;
    SendProgressHandler sendHandler;
    ReceiveProgressHandler receiveHandler;
    CancelCompleteHandler cancelHandler;
    AuthenticationChallengeHandler challengeHandler;
    platform::http::Request::RedirectCheck redirectCheck;
    {
        platform::MutexLock lock(d->mutex);
        timeout = d->timeout;
        handleCookies = d->handleCookies;
        sendHandler = d->sendHandler;
        receiveHandler = d->receiveHandler;
        cancelHandler = d->cancelHandler;
        challengeHandler = d->challengeHandler;
        redirectCheck = d->redirectCheck;
    }
    platform::MutexLock lock(copy.d->mutex);
    copy.d->timeout = timeout;
    copy.d->handleCookies = handleCookies;
    copy.d->sendHandler = std::move(sendHandler);
    copy.d->receiveHandler = std::move(receiveHandler);
    copy.d->cancelHandler = std::move(cancelHandler);
    copy.d->challengeHandler = std::move(challengeHandler);
    copy.d->redirectCheck = std::move(redirectCheck);
}

std::shared_ptr<HTTPService> HTTPServiceRequest::serviceBase() const {
    return d->get(&Impl::service).lock();
}

void HTTPServiceRequest::joinService(const std::shared_ptr<HTTPService>& service, std::shared_ptr<ServiceToken> token) {
    platform::MutexLock lock(d->mutex);
    d->service = service;
    d->token = std::move(token);
}

std::shared_ptr<HTTPServiceRequest> HTTPServiceRequest::self() {
    return std::static_pointer_cast<HTTPServiceRequest>(shared_from_this());
}

void HTTPServiceRequest::start() {
    if (isExecuting() || isFinished())
        return;
    if (isCancelled()) {
        windUpCancelled();
        return;
    }
    if (!shouldExecuteIfDependenciesCancelled()) {
        for (const auto& dependency : dependencies()) {
            if (dependency->isCancelled()) {
                Operation::cancel();
                windUpCancelled();
                return;
            }
        }
    }
    setExecuting();
    const auto service = serviceBase();
    if (const auto delegate = service ? service->delegateBase() : nullptr) {
        delegate->serviceWillProcessRequest(*service, *this);
        delegate->serviceWillSendRequest(*service, *this);
    }
    send();
}

void HTTPServiceRequest::cancel() {
    Operation::cancel();
    if (d->flavor.cancelEndsRunningRequest && isExecuting())
        windUpCancelled();
}

void HTTPServiceRequest::send() {
    platform::http::Request request;
    platform::http::SessionConfiguration configuration;
    std::shared_ptr<ServiceToken> token;
    {
        platform::MutexLock lock(d->mutex);
        if (!d->parameters.isEmpty())
            d->url = validUrlText(urlWithParameters(d->flavor, d->url, d->parameters));
        request.setUrl(d->url);
        request.setTimeoutInterval(d->timeout);
        for (auto it = d->headers.cbegin(); it != d->headers.cend(); ++it) {
            request.setValueForHTTPHeaderField(platform::stringValue(it.value()), it.key());
            if (d->flavor.transport == HTTPClientFlavor::Transport::Session)
                configuration.httpAdditionalHeaders.setValue(it.key(), platform::stringValue(it.value()));
        }
        request.setHttpShouldHandleCookies(d->handleCookies);
        request.setRedirectCheck(d->redirectCheck);
        // A body kept for the caller is a service's answer; one handed on as
        // it comes is bounded by whoever takes it.
        if (!d->receiveHandler)
            request.setMaximumResponseLength(platform::http::Request::DocumentLimit);
        token = d->token;
    }
    if (const QString method = methodName(d->method); !method.isEmpty())
        request.setHttpMethod(method);
    if (token)
        token->attachTokenToRequest(request);
    request.setCachePolicy(platform::http::Request::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    if (!d->body.isEmpty())
        request.setHttpBody(d->body);
    else if (d->bodyStream) {
        request.setHttpBodyStream(d->bodyStream);
        request.setBodyStreamProvider(streamProvider());
    }
    d->set(&Impl::urlRequest, std::optional(request));
    if (isCancelled()) {
        windUpCancelled();
        return;
    }

    auto listener = std::make_shared<Listener>(self());
    auto session = platform::http::Session::create(std::move(configuration), listener);
    auto task = session->dataTask(request);
    {
        platform::MutexLock lock(d->mutex);
        d->listener = std::move(listener);
        d->session = session;
        d->task = task;
    }
    if (isCancelled()) {
        windUpCancelled();
        return;
    }
    // Queued before the transfer starts, so that it reaches the callback queue
    // ahead of the transfer's own end, however quick that is.
    const auto service = serviceBase();
    if (service && service->delegateBase())
        d->queue()->async([request = self(), service] {
            if (const auto delegate = service->delegateBase())
                delegate->serviceDidSendRequest(*service, *request);
        });
    d->startTime = d->now();
    if (task->state() == platform::http::SessionTask::State::Suspended)
        task->resume();
}

void HTTPServiceRequest::windUpCancelled() {
    platform::http::SessionPtr session;
    platform::http::SessionTaskPtr task;
    {
        platform::MutexLock lock(d->mutex);
        if (d->ended)
            return;
        d->ended = true;
        session = d->session;
        task = d->task;
    }
    if (session && d->flavor.transport == HTTPClientFlavor::Transport::Session)
        session->invalidateAndCancel();
    else if (task)
        task->cancel();
    const auto queue = d->queue();
    queue->async([handler = cancelCompleteHandler()] {
        if (handler)
            handler();
    });
    queue->async([request = self()] { request->finishOnCallbackQueue(); });
}

void HTTPServiceRequest::endTransfer(const platform::OptionalError& error, bool fromInvalidation) {
    {
        platform::MutexLock lock(d->mutex);
        if (d->ended)
            return;
        d->ended = true;
        if (!fromInvalidation)
            d->error = error;
        if (!error || d->flavor.keepsBodyOfFailedRequest)
            d->responseBody = d->buffer;
        d->buffer.clear();
    }
    d->queue()->async([request = self()] { request->finishOnCallbackQueue(); });
}

void HTTPServiceRequest::finishOnCallbackQueue() {
    // The delegate hears of the end before the completion runs.
    const auto completion = completionBlock();
    setCompletionBlock(nullptr);
    finish();
    const auto service = serviceBase();
    if (const auto delegate = service ? service->delegateBase() : nullptr)
        delegate->serviceDidFinishRequest(*service, *this);
    if (completion)
        completion();
    if (d->flavor.transport == HTTPClientFlavor::Transport::Connection) {
        platform::MutexLock lock(d->mutex);
        d->task.reset();
        d->session.reset();
    }
}

} // namespace transfer
