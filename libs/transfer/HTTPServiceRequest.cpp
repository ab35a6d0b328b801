#include "libs/transfer/HTTPServiceRequest.h"

#include "libs/transfer/HTTPService.h"
#include "libs/transfer/HTTPServiceDelegate.h"
#include "libs/transfer/RequestCore.h"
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

// The core, and what only this client's requests keep, under the core's lock.
struct HTTPServiceRequest::Impl : RequestCore {
    Impl(const HTTPClientFlavor& flavor, const QString& url, qint32 method, const QByteArray& body,
         std::shared_ptr<platform::InputStream> bodyStream)
        : RequestCore(url, validUrlText(url), method, body, std::move(bodyStream), nullptr,
                      HTTPClientFlavor::queueLabel(flavor.requestCallbackQueueLabel)),
          flavor(flavor) {}

    const HTTPClientFlavor& flavor;

    CancelCompleteHandler cancelHandler_ TESSERA_GUARDED_BY(mutex);
    platform::http::Request::RedirectCheck redirectCheck_ TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<ServiceToken> token_ TESSERA_GUARDED_BY(mutex);
    std::weak_ptr<HTTPService> service_ TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<Listener> listener_ TESSERA_GUARDED_BY(mutex);
    platform::http::SessionPtr session_ TESSERA_GUARDED_BY(mutex);
    platform::http::SessionTaskPtr task_ TESSERA_GUARDED_BY(mutex);

    CancelCompleteHandler cancelHandler() const TESSERA_EXCLUDES(mutex) {
        platform::MutexLock lock(mutex);
        return cancelHandler_;
    }

    platform::http::Request::RedirectCheck redirectCheck() const TESSERA_EXCLUDES(mutex) {
        platform::MutexLock lock(mutex);
        return redirectCheck_;
    }

    std::shared_ptr<ServiceToken> token() const TESSERA_EXCLUDES(mutex) {
        platform::MutexLock lock(mutex);
        return token_;
    }

    std::shared_ptr<HTTPService> service() const TESSERA_EXCLUDES(mutex) {
        platform::MutexLock lock(mutex);
        return service_.lock();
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
            if (auto handler = d.sendHandler())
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
        d.receivedResponse(response);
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
        if (auto handler = d.receiveHandler()) {
            d.queue()->async([request, handler, chunk] {
                handler(chunk, request->d->totalBytesDownloaded.load(), request->d->totalBytesExpectedToDownload.load());
            });
        } else {
            d.appendToBody(chunk);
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
        const auto handler = request->d->challengeHandler();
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
    if (d->session_ && d->flavor.transport == HTTPClientFlavor::Transport::Session)
        d->session_->invalidateAndCancel();
}

QString HTTPServiceRequest::url() const {
    return d->url();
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
    return d->urlRequest();
}

std::optional<platform::http::Response> HTTPServiceRequest::httpResponse() const {
    return d->response();
}

QByteArray HTTPServiceRequest::responseHTTPBody() const {
    return d->responseBody();
}

platform::OptionalError HTTPServiceRequest::error() const {
    return d->error();
}

QStringList HTTPServiceRequest::urlParameters() const {
    return d->parameters();
}

void HTTPServiceRequest::setUrlParameters(const QStringList& parameters) {
    d->setParameters(parameters);
}

double HTTPServiceRequest::timeoutInteval() const {
    return d->timeout();
}

void HTTPServiceRequest::setTimeoutInteval(double seconds) {
    d->setTimeout(seconds);
}

bool HTTPServiceRequest::shouldHandleCookies() const {
    return d->handlesCookies();
}

void HTTPServiceRequest::setShouldHandleCookies(bool handle) {
    d->setHandlesCookies(handle);
}

bool HTTPServiceRequest::shouldExecuteIfDependenciesCancelled() const {
    return d->executesIfDependenciesCancelled();
}

void HTTPServiceRequest::setShouldExecuteIfDependenciesCancelled(bool execute) {
    d->setExecutesIfDependenciesCancelled(execute);
}

QVariant HTTPServiceRequest::contextInfo() const {
    return d->contextInfo();
}

void HTTPServiceRequest::setContextInfo(const QVariant& info) {
    d->setContextInfo(info);
}

HTTPServiceRequest::SendProgressHandler HTTPServiceRequest::progressHandlerForSendRequest() const {
    return d->sendHandler();
}

void HTTPServiceRequest::setProgressHandlerForSendRequest(SendProgressHandler handler) {
    d->setSendHandler(std::move(handler));
}

HTTPServiceRequest::ReceiveProgressHandler HTTPServiceRequest::progressHandlerForReceivingResponse() const {
    return d->receiveHandler();
}

void HTTPServiceRequest::setProgressHandlerForReceivingResponse(ReceiveProgressHandler handler) {
    d->setReceiveHandler(std::move(handler));
}

HTTPServiceRequest::CancelCompleteHandler HTTPServiceRequest::cancelCompleteHandler() const {
    return d->cancelHandler();
}

void HTTPServiceRequest::setCancelCompleteHandler(CancelCompleteHandler handler) {
    platform::MutexLock lock(d->mutex);
    d->cancelHandler_ = std::move(handler);
}

HTTPServiceRequest::AuthenticationChallengeHandler HTTPServiceRequest::authenticationChallengeHandler() const {
    return d->challengeHandler();
}

void HTTPServiceRequest::setAuthenticationChallengeHandler(AuthenticationChallengeHandler handler) {
    d->setChallengeHandler(std::move(handler));
}

HTTPServiceRequest::StreamProvider HTTPServiceRequest::streamProvider() const {
    return d->streamProvider();
}

void HTTPServiceRequest::setStreamProvider(StreamProvider provider) {
    d->setStreamProvider(std::move(provider));
}

platform::http::Request::RedirectCheck HTTPServiceRequest::redirectCheck() const {
    return d->redirectCheck();
}

void HTTPServiceRequest::setRedirectCheck(platform::http::Request::RedirectCheck check) {
    platform::MutexLock lock(d->mutex);
    d->redirectCheck_ = std::move(check);
}

void HTTPServiceRequest::addHTTPHeaderFields(const QVariantMap& fields) {
    d->addHeaders(fields);
}

QVariantMap HTTPServiceRequest::httpHeaderFields() const {
    return d->headers();
}

std::shared_ptr<ServiceToken> HTTPServiceRequest::authToken() const {
    return d->token();
}

quint64 HTTPServiceRequest::bytesUploaded() const {
    return d->totalBytesUploaded;
}

quint64 HTTPServiceRequest::bytesDownloaded() const {
    return d->totalBytesDownloaded;
}

double HTTPServiceRequest::uploadDuration() const {
    return d->uploadDuration();
}

double HTTPServiceRequest::downloadDuration() const {
    return d->downloadDuration();
}

double HTTPServiceRequest::uploadTransferRate() const {
    return d->uploadTransferRate();
}

double HTTPServiceRequest::downloadTransferRate() const {
    return d->downloadTransferRate();
}

QString HTTPServiceRequest::callbackQueueLabel() const {
    return d->callbackQueueLabel;
}

void HTTPServiceRequest::setClockForTesting(std::shared_ptr<const platform::Clock> clock) {
    d->setClock(std::move(clock));
}

QString HTTPServiceRequest::originalUrlText() const {
    return d->originalUrl;
}

void HTTPServiceRequest::copySettingsTo(HTTPServiceRequest& copy) const {
    d->copySettingsTo(*copy.d);
    // Read under this request's lock, then written under the copy's: never
    // both locks at once.
    CancelCompleteHandler cancelHandler;
    AuthenticationChallengeHandler challengeHandler;
    platform::http::Request::RedirectCheck redirectCheck;
    {
        platform::MutexLock lock(d->mutex);
        cancelHandler = d->cancelHandler_;
        challengeHandler = d->challengeHandler_;
        redirectCheck = d->redirectCheck_;
    }
    platform::MutexLock lock(copy.d->mutex);
    copy.d->cancelHandler_ = std::move(cancelHandler);
    copy.d->challengeHandler_ = std::move(challengeHandler);
    copy.d->redirectCheck_ = std::move(redirectCheck);
}

std::shared_ptr<HTTPService> HTTPServiceRequest::serviceBase() const {
    return d->service();
}

void HTTPServiceRequest::joinService(const std::shared_ptr<HTTPService>& service, std::shared_ptr<ServiceToken> token) {
    platform::MutexLock lock(d->mutex);
    d->service_ = service;
    d->token_ = std::move(token);
}

std::shared_ptr<HTTPServiceRequest> HTTPServiceRequest::self() {
    return std::static_pointer_cast<HTTPServiceRequest>(shared_from_this());
}

void HTTPServiceRequest::start() {
    if (!d->mayStart(*this, [this] { windUpCancelled(); }))
        return;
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
        if (!d->parameters_.isEmpty())
            d->url_ = validUrlText(urlWithParameters(d->flavor, d->url_, d->parameters_));
        request.setUrl(d->url_);
        request.setTimeoutInterval(d->timeout_);
        for (auto it = d->headers_.cbegin(); it != d->headers_.cend(); ++it) {
            request.setValueForHTTPHeaderField(platform::stringValue(it.value()), it.key());
            if (d->flavor.transport == HTTPClientFlavor::Transport::Session)
                configuration.httpAdditionalHeaders.setValue(it.key(), platform::stringValue(it.value()));
        }
        request.setHttpShouldHandleCookies(d->handleCookies_);
        request.setRedirectCheck(d->redirectCheck_);
        // A body kept for the caller is a service's answer; one handed on as
        // it comes is bounded by whoever takes it.
        if (!d->receiveHandler_)
            request.setMaximumResponseLength(platform::http::Request::DocumentLimit);
        token = d->token_;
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
    d->setUrlRequest(request);
    if (isCancelled()) {
        windUpCancelled();
        return;
    }

    auto listener = std::make_shared<Listener>(self());
    auto session = platform::http::Session::create(std::move(configuration), listener);
    auto task = session->dataTask(request);
    {
        platform::MutexLock lock(d->mutex);
        d->listener_ = std::move(listener);
        d->session_ = session;
        d->task_ = task;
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
        if (d->ended_)
            return;
        d->ended_ = true;
        session = d->session_;
        task = d->task_;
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
        if (d->ended_)
            return;
        d->ended_ = true;
        if (!fromInvalidation)
            d->error_ = error;
        if (!error || d->flavor.keepsBodyOfFailedRequest)
            d->responseBody_ = d->buffer_;
        d->buffer_.clear();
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
        d->task_.reset();
        d->session_.reset();
    }
}

} // namespace transfer
