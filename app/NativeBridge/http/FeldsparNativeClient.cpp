#include "app/NativeBridge/http/FeldsparNativeClient.h"

#include "platform/Mutex.h"
#include "platform/Url.h"

#include <chrono>
#include <mutex>

namespace tessera {

namespace {

using platform::http::Request;
using platform::http::Response;

constexpr double LogoutTimeoutSeconds = 60;
const QString LogoutPath = QStringLiteral("/logout");

} // namespace

platform::Error FeldsparNativeClientError::make(Code code) {
    return platform::Error(Domain, code, QVariantMap());
}

bool FeldsparNativeClientError::is(const platform::Error& error) {
    return error.domain() == Domain;
}

struct FeldsparNativeClient::Impl {
    QString baseURL;
    platform::UnifiedLog logger;
    QList<std::shared_ptr<const HTTPErrorHandler>> errorHandlers;
    quint64 retryDelay = 0;
    platform::QueuePtr pauseQueue;

    // Requests on one client may overlap: the fields below change under this lock.
    mutable platform::Mutex mutex;
    std::shared_ptr<const AuthenticationStrategy> strategy TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<HTTPTransport> transport TESSERA_GUARDED_BY(mutex);
    std::optional<qint64> sessionExpiry TESSERA_GUARDED_BY(mutex);
    std::optional<DefaultFeldsparNativeClientUser> user TESSERA_GUARDED_BY(mutex);
    qint64 retries TESSERA_GUARDED_BY(mutex) = 0;
};

std::shared_ptr<FeldsparNativeClient> FeldsparNativeClient::create(Configuration configuration) {
    return std::shared_ptr<FeldsparNativeClient>(new FeldsparNativeClient(std::move(configuration)));
}

std::shared_ptr<FeldsparNativeClient> FeldsparNativeClient::create(const QString& baseURL, const AuthenticationStrategy& strategy,
                                                                   platform::UnifiedLog logger) {
    Configuration configuration;
    configuration.baseURL = baseURL;
    configuration.transport = std::make_shared<DefaultHTTPTransport>(logger);
    configuration.logger = std::move(logger);
    configuration.authenticationStrategy = strategy.clone();
    configuration.retries = Constants::maxRetryCount;
    return create(std::move(configuration));
}

FeldsparNativeClient::FeldsparNativeClient(Configuration configuration) : d_(std::make_unique<Impl>()) {
    d_->baseURL = std::move(configuration.baseURL);
    d_->logger = std::move(configuration.logger);
    d_->errorHandlers = std::move(configuration.errorHandlers);
    d_->retryDelay = configuration.retryDelay;
    d_->pauseQueue = configuration.pauseQueue ? std::move(configuration.pauseQueue) : platform::Queue::global();
    d_->strategy = configuration.authenticationStrategy ? configuration.authenticationStrategy->clone() : nullptr;
    d_->transport = std::move(configuration.transport);
    d_->retries = configuration.retries;
}

FeldsparNativeClient::~FeldsparNativeClient() = default;

std::shared_ptr<const AuthenticationStrategy> FeldsparNativeClient::authenticationStrategy() const {
    platform::MutexLock lock(d_->mutex);
    return d_->strategy;
}

void FeldsparNativeClient::setAuthenticationStrategy(const AuthenticationStrategy* strategy) {
    std::shared_ptr<HTTPTransport> transport;
    {
        platform::MutexLock lock(d_->mutex);
        d_->strategy = strategy ? strategy->clone() : nullptr;
        transport = d_->transport;
    }
    transport->setHeaderStorage({});
}

std::shared_ptr<HTTPTransport> FeldsparNativeClient::transport() const {
    platform::MutexLock lock(d_->mutex);
    return d_->transport;
}

void FeldsparNativeClient::setTransport(std::shared_ptr<HTTPTransport> transport) {
    platform::MutexLock lock(d_->mutex);
    d_->transport = std::move(transport);
}

std::optional<qint64> FeldsparNativeClient::sessionExpiry() const {
    platform::MutexLock lock(d_->mutex);
    return d_->sessionExpiry;
}

qint64 FeldsparNativeClient::retries() const {
    platform::MutexLock lock(d_->mutex);
    return d_->retries;
}

void FeldsparNativeClient::setRetries(qint64 retries) {
    platform::MutexLock lock(d_->mutex);
    d_->retries = retries;
}

const QString& FeldsparNativeClient::baseURL() const {
    return d_->baseURL;
}

quint64 FeldsparNativeClient::retryDelay() const {
    return d_->retryDelay;
}

const platform::UnifiedLog& FeldsparNativeClient::logger() const {
    return d_->logger;
}

std::optional<DefaultFeldsparNativeClientUser> FeldsparNativeClient::user() const {
    platform::MutexLock lock(d_->mutex);
    return d_->user;
}

void FeldsparNativeClient::logDecodingError(const platform::Error& error) const {
    d_->logger.error("Error decoding response %{public}s", error.localizedDescription());
}

QString FeldsparNativeClient::urlForPath(const QString& path) const {
    return platform::urlByAppendingPathComponent(d_->baseURL, path);
}

platform::Expected<void> FeldsparNativeClient::validate(const Request& request) const {
    if (request.httpMethod().isEmpty() || request.url().isEmpty()) {
        d_->logger.error("URLRequest is missing either the URL or HTTP method.");
        return FeldsparNativeClientError::make(FeldsparNativeClientError::malformedRequest);
    }
    const bool hasBody = !request.httpBody().isNull() || request.httpBodyStream();
    if (hasBody && request.httpMethod() == QLatin1String("GET")) {
        d_->logger.error("GET request made with body. This operation is not supported by Feldspar Native Client.");
        return FeldsparNativeClientError::make(FeldsparNativeClientError::getRequestWithBody);
    }
    d_->logger.debug("Sending %s request to %s", request.httpMethod(), request.url());
    return {};
}

void FeldsparNativeClient::send(const Request& request, std::optional<qint64> retries, Completion<HTTPReply> completion,
                                platform::Cancellable token) {
    const std::shared_ptr<const AuthenticationStrategy> strategy = authenticationStrategy();
    if (!strategy) {
        d_->logger.error("AuthenticationStrategy is nil. Unable to send request without an authentication strategy.");
        completion(FeldsparNativeClientError::make(FeldsparNativeClientError::noAuthenticationStrategy));
        return;
    }
    if (const platform::Expected<void> valid = validate(request); !valid) {
        completion(valid.error());
        return;
    }
    if (dynamic_cast<const NoOpAuthenticationStrategy*>(strategy.get())) {
        platform::MutexLock lock(d_->mutex);
        d_->user.reset();
    } else if (transport()->headerStorage().isEmpty()) {
        d_->logger.debug("Header storage is empty. Authenticating.");
        authenticateAndSend(request, std::move(completion), std::move(token));
        return;
    }
    const Request authenticated = strategy->authenticatedRequest(request, transport()->headerStorage());
    sendWithRetries(authenticated, retries.value_or(this->retries()), std::move(completion), std::move(token));
}

void FeldsparNativeClient::sendWithRetries(const Request& request, qint64 retries, Completion<HTTPReply> completion,
                                           platform::Cancellable token) {
    auto self = shared_from_this();
    transport()->send(request, token, [self, request, retries, completion = std::move(completion), token](platform::Expected<HTTPReply> reply) {
        if (!reply) {
            // Only a status that a handler called recoverable is sent again, never a transfer error.
            if (retries > 0 && HTTPTransportError::isRecoverable(reply.error()))
                self->resend(request, retries, completion, token);
            else
                completion(reply.error());
            return;
        }
        if (retries > 0) {
            for (const std::shared_ptr<const HTTPErrorHandler>& handler : self->d_->errorHandlers) {
                const platform::Expected<void> handled = handler->handle(reply->response);
                if (handled)
                    continue;
                if (HTTPTransportError::isRecoverable(handled.error()))
                    self->resend(request, retries, completion, token);
                else
                    completion(handled.error());
                return;
            }
        }
        completion(std::move(reply));
    });
}

void FeldsparNativeClient::resend(const Request& request, qint64 retries, Completion<HTTPReply> completion,
                                  platform::Cancellable token) {
    auto self = shared_from_this();
    const QString url = request.url();
    d_->pauseQueue->after(
        std::chrono::nanoseconds(d_->retryDelay),
        [self, request, retries, completion, token] { self->sendWithRetries(request, retries - 1, completion, token); }, token,
        [completion, url] { completion(cancellationError(url)); });
}

void FeldsparNativeClient::authenticateAndSend(const Request& request, Completion<HTTPReply> completion,
                                               platform::Cancellable token) {
    const std::shared_ptr<const AuthenticationStrategy> strategy = authenticationStrategy();
    if (!strategy) {
        d_->logger.error("AuthenticationStrategy is nil. Unable to send request without an authentication strategy.");
        completion(FeldsparNativeClientError::make(FeldsparNativeClientError::noAuthenticationStrategy));
        return;
    }
    const Request authenticated = strategy->authenticatedRequest(request, transport()->headerStorage());
    auto self = shared_from_this();
    authenticate(
        authenticated,
        [self, authenticated, completion = std::move(completion), token](platform::Expected<HTTPReply> signedIn) {
            if (!signedIn) {
                completion(signedIn.error());
                return;
            }
            // Once, without handlers: the fields captured from the reply go on later requests.
            self->transport()->send(authenticated, token, completion);
        },
        token);
}

void FeldsparNativeClient::authenticate(const Request& request, Completion<HTTPReply> completion, platform::Cancellable token) {
    const std::shared_ptr<const AuthenticationStrategy> strategy = authenticationStrategy();
    const std::optional<QString> authenticationURL =
        strategy && !request.url().isEmpty() ? FeldsparNativeClientUtilities::makeURL(request.url(), strategy->authenticationPath())
                                             : std::nullopt;
    if (!authenticationURL) {
        d_->logger.error("Failed to make valid URL for authentication");
        completion(FeldsparNativeClientError::make(FeldsparNativeClientError::invalidURL));
        return;
    }
    d_->logger.debug("Sending auth request to %s then sending request to %s", *authenticationURL, request.url());
    const Request authenticationRequest = strategy->authenticatedRequest(
        FeldsparNativeClientUtilities::makeRequest(HTTPMethod::POST, *authenticationURL, {}), transport()->headerStorage());
    auto self = shared_from_this();
    transport()->send(authenticationRequest, std::move(token),
                      [self, strategy, completion = std::move(completion)](platform::Expected<HTTPReply> reply) {
                          if (!reply) {
                              completion(reply.error());
                              return;
                          }
                          completion(self->handleAuthenticationResponse(reply->body, reply->response, *strategy));
                      });
}

platform::Expected<HTTPReply> FeldsparNativeClient::handleAuthenticationResponse(const QByteArray& body, const Response& response,
                                                                                 const AuthenticationStrategy& strategy) {
    const std::optional<qint64> expiry = strategy.sessionExpiry(body, response);
    const std::optional<DefaultFeldsparNativeClientUser> user = strategy.user(body, response);
    platform::MutexLock lock(d_->mutex);
    d_->sessionExpiry = expiry;
    if (!user)
        return FeldsparNativeClientError::make(FeldsparNativeClientError::authenticationError);
    d_->user = DefaultFeldsparNativeClientUser(user->id(), user->attributes());
    return HTTPReply{body, response};
}

void FeldsparNativeClient::logout(Completion<HTTPReply> completion, platform::Cancellable token) {
    const std::optional<QString> url = FeldsparNativeClientUtilities::makeURL(d_->baseURL, LogoutPath);
    if (!url) {
        d_->logger.error("Failed to make valid URL for logout. Make sure you set your base path.");
        completion(FeldsparNativeClientError::make(FeldsparNativeClientError::invalidURL));
        return;
    }
    d_->logger.debug("Sending logout request to %s", *url);
    const std::shared_ptr<HTTPTransport> transport = this->transport();
    transport->setHeaderStorage({});
    setAuthenticationStrategy(nullptr);
    Request request(*url);
    request.setTimeoutInterval(LogoutTimeoutSeconds);
    transport->send(request, std::move(token), std::move(completion));
}

void FeldsparNativeClient::send(HTTPMethod method, const QString& path, const HTTPHeaders& headers, std::optional<qint64> retries,
                                Completion<HTTPReply> completion, platform::Cancellable token) {
    send(FeldsparNativeClientUtilities::makeRequest(method, urlForPath(path), headers), retries, std::move(completion),
         std::move(token));
}

void FeldsparNativeClient::send(HTTPMethod method, const QString& path, const HTTPHeaders& headers, std::optional<qint64> retries,
                                const QVariant& body, Completion<HTTPReply> completion, platform::Cancellable token) {
    send(FeldsparNativeClientUtilities::makeRequest(method, urlForPath(path), headers, body), retries, std::move(completion),
         std::move(token));
}

void FeldsparNativeClient::send(HTTPMethod method, const QUrl& url, const HTTPHeaders& headers, std::optional<qint64> retries,
                                Completion<HTTPReply> completion, platform::Cancellable token) {
    send(FeldsparNativeClientUtilities::makeRequest(method, url.toString(), headers), retries, std::move(completion),
         std::move(token));
}

void FeldsparNativeClient::send(HTTPMethod method, const QUrl& url, const HTTPHeaders& headers, std::optional<qint64> retries,
                                const QVariant& body, Completion<HTTPReply> completion, platform::Cancellable token) {
    send(FeldsparNativeClientUtilities::makeRequest(method, url.toString(), headers, body), retries, std::move(completion),
         std::move(token));
}

} // namespace tessera
