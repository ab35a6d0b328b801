#include "app/NativeBridge/http/HTTPTransport.h"

#include "platform/Json.h"
#include "platform/Mutex.h"
#include "platform/http/Session.h"
#include "platform/http/UrlError.h"

#include <QUrl>

#include <array>
#include <mutex>
#include <utility>

namespace tessera {

namespace {

using platform::http::Request;
using platform::http::Response;
using platform::http::Session;
using platform::http::UrlError;

constexpr std::array<std::pair<HTTPMethod, const char*>, 5> HTTPMethods{{
    {HTTPMethod::DELETE, "DELETE"},
    {HTTPMethod::GET, "GET"},
    {HTTPMethod::PATCH, "PATCH"},
    {HTTPMethod::POST, "POST"},
    {HTTPMethod::PUT, "PUT"},
}};

constexpr double RequestTimeoutSeconds = 60;

// The request as sent: a reply is read whole, up to the size of a document,
// unless the caller set a limit of its own.
Request bounded(Request request) {
    if (request.maximumResponseLength() == 0)
        request.setMaximumResponseLength(Request::DocumentLimit);
    return request;
}

} // namespace

QString rawValue(HTTPMethod method) {
    for (const auto& [candidate, raw] : HTTPMethods) {
        if (candidate == method)
            return QLatin1String(raw);
    }
    return QString();
}

std::optional<HTTPMethod> httpMethodFromRawValue(const QString& text) {
    for (const auto& [method, raw] : HTTPMethods) {
        if (text == QLatin1String(raw))
            return method;
    }
    return std::nullopt;
}

std::optional<HTTPStatusCodeSeries> statusCodeSeriesFromRawValue(qint64 value) {
    switch (value) {
    case 100:
    case 200:
    case 300:
    case 400:
    case 500: return static_cast<HTTPStatusCodeSeries>(value);
    default: return std::nullopt;
    }
}

platform::Error HTTPTransportError::make(Code code, std::optional<qint64> statusCode) {
    QVariantMap userInfo;
    if (statusCode)
        userInfo.insert(StatusCodeKey, QVariant::fromValue<qint64>(*statusCode));
    return platform::Error(Domain, code, userInfo);
}

bool HTTPTransportError::isRecoverable(const platform::Error& error) {
    return error.domain() == Domain && error.code() == recoverableHTTPError;
}

std::optional<qint64> HTTPTransportError::statusCode(const platform::Error& error) {
    if (error.domain() != Domain || !error.userInfo().contains(StatusCodeKey))
        return std::nullopt;
    return error.userInfo().value(StatusCodeKey).toLongLong();
}

platform::Error cancellationError(const QString& url) {
    return UrlError::make(UrlError::Cancelled, url);
}

bool isCancellation(const platform::Error& error) {
    return error.domain() == UrlError::Domain && error.code() == UrlError::Cancelled;
}

// --- transport ---

struct URLSessionHTTPTransport::Impl {
    platform::UnifiedLog logger;
    std::shared_ptr<Session> session;
    QStringList persistentHeaders;
    mutable platform::Mutex mutex;
    HTTPHeaders headerStorage TESSERA_GUARDED_BY(mutex);
};

URLSessionHTTPTransport::URLSessionHTTPTransport(platform::UnifiedLog logger, std::shared_ptr<Session> session,
                                                 QStringList persistentHeaders)
    : d_(std::make_unique<Impl>()) {
    d_->logger = std::move(logger);
    d_->session = session ? std::move(session) : Session::shared();
    d_->persistentHeaders = std::move(persistentHeaders);
}

URLSessionHTTPTransport::~URLSessionHTTPTransport() = default;

HTTPHeaders URLSessionHTTPTransport::headerStorage() const {
    platform::MutexLock lock(d_->mutex);
    return d_->headerStorage;
}

void URLSessionHTTPTransport::setHeaderStorage(HTTPHeaders headers) {
    platform::MutexLock lock(d_->mutex);
    d_->headerStorage = std::move(headers);
}

void URLSessionHTTPTransport::modifyHeaderStorage(const std::function<void(HTTPHeaders&)>& change) {
    platform::MutexLock lock(d_->mutex);
    change(d_->headerStorage);
}

const QStringList& URLSessionHTTPTransport::persistentHeaders() const {
    return d_->persistentHeaders;
}

const std::shared_ptr<Session>& URLSessionHTTPTransport::session() const {
    return d_->session;
}

void URLSessionHTTPTransport::send(const Request& request, platform::Cancellable token, Completion<HTTPReply> completion) {
    // The transport lives while its transfer runs: the caller may let go of it.
    auto self = shared_from_this();
    auto task = d_->session->dataTask(
        bounded(request), [self, completion = std::move(completion)](const QByteArray& data, const std::optional<Response>& response,
                                                            const platform::OptionalError& error) {
            if (error) {
                completion(*error);
                return;
            }
            if (!response) {
                completion(HTTPTransportError::make(HTTPTransportError::unableToCastToHTTPURLResponse));
                return;
            }
            self->capturePersistentHeaders(*response);
            completion(HTTPReply{data, *response});
        });
    task->setCancellationToken(token);
    task->resume();
}

void URLSessionHTTPTransport::capturePersistentHeaders(const Response& response) {
    for (const QString& name : d_->persistentHeaders) {
        const QString value = response.valueForHTTPHeaderField(name);
        modifyHeaderStorage([&](HTTPHeaders& storage) {
            if (value.isNull())
                storage.remove(name);
            else
                storage.insert(name, value);
        });
    }
}

// --- error handler ---

struct URLSessionHTTPErrorHandler::Impl {
    mutable platform::Mutex mutex;
    QList<qint64> codes TESSERA_GUARDED_BY(mutex);
    QList<HTTPStatusCodeSeries> series TESSERA_GUARDED_BY(mutex);
};

URLSessionHTTPErrorHandler::URLSessionHTTPErrorHandler(QList<qint64> recoverableHTTPStatusCodes,
                                                       QList<HTTPStatusCodeSeries> recoverableHTTPStatusCodeSeries)
    : d_(std::make_unique<Impl>()) {
    d_->codes = std::move(recoverableHTTPStatusCodes);
    d_->series = std::move(recoverableHTTPStatusCodeSeries);
}

URLSessionHTTPErrorHandler::~URLSessionHTTPErrorHandler() = default;

QList<qint64> URLSessionHTTPErrorHandler::recoverableHTTPStatusCodes() const {
    platform::MutexLock lock(d_->mutex);
    return d_->codes;
}

void URLSessionHTTPErrorHandler::setRecoverableHTTPStatusCodes(QList<qint64> codes) {
    platform::MutexLock lock(d_->mutex);
    d_->codes = std::move(codes);
}

QList<HTTPStatusCodeSeries> URLSessionHTTPErrorHandler::recoverableHTTPStatusCodeSeries() const {
    platform::MutexLock lock(d_->mutex);
    return d_->series;
}

void URLSessionHTTPErrorHandler::setRecoverableHTTPStatusCodeSeries(QList<HTTPStatusCodeSeries> series) {
    platform::MutexLock lock(d_->mutex);
    d_->series = std::move(series);
}

platform::Expected<void> URLSessionHTTPErrorHandler::handle(const Response& response) const {
    const qint64 status = response.statusCode();
    if (recoverableHTTPStatusCodes().contains(status))
        return HTTPTransportError::make(HTTPTransportError::recoverableHTTPError, status);
    for (const HTTPStatusCodeSeries series : recoverableHTTPStatusCodeSeries()) {
        if (static_cast<qint64>(series) <= status)
            return HTTPTransportError::make(HTTPTransportError::recoverableHTTPError, status);
    }
    return {};
}

// --- request building ---

Request FeldsparNativeClientUtilities::makeRequest(HTTPMethod method, const QString& url, const HTTPHeaders& headers) {
    Request request(url);
    request.setCachePolicy(Request::CachePolicy::UseProtocolCachePolicy);
    request.setTimeoutInterval(RequestTimeoutSeconds);
    request.setHttpMethod(rawValue(method));
    for (auto header = headers.cbegin(); header != headers.cend(); ++header)
        request.addValueForHTTPHeaderField(header.value(), header.key());
    return request;
}

Request FeldsparNativeClientUtilities::makeRequest(HTTPMethod method, const QString& url, const HTTPHeaders& headers,
                                                   const QVariant& body) {
    Request request = makeRequest(method, url, headers);
    if (const platform::Expected<QByteArray> encoded = platform::writeJson(body))
        request.setHttpBody(*encoded);
    return request;
}

std::optional<QString> FeldsparNativeClientUtilities::makeURL(const QString& baseURL, const QString& path) {
    const QUrl base(baseURL);
    if (base.scheme().isEmpty() || base.host().isEmpty())
        return std::nullopt;
    QString composed = base.scheme() + QStringLiteral("://") + base.host();
    if (base.port() != -1)
        composed += QLatin1Char(':') + QString::number(base.port());
    composed += path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    if (!QUrl(composed, QUrl::StrictMode).isValid())
        return std::nullopt;
    return composed;
}

std::optional<QString> FeldsparNativeClientUtilities::makeURL(const std::optional<QString>& baseURL, const QString& path) {
    if (!baseURL)
        return std::nullopt;
    return makeURL(*baseURL, path);
}

void dataBackwardsCompatible(const std::shared_ptr<Session>& session, const Request& request, platform::Cancellable token,
                             Completion<HTTPReply> completion) {
    // A failed transfer may still have delivered the response head; it ends
    // with its error, so that a cancelled or broken transfer never counts as a reply.
    auto task = session->dataTask(bounded(request), [completion = std::move(completion)](
                                               const QByteArray& data, const std::optional<Response>& response,
                                               const platform::OptionalError& error) {
        if (error)
            completion(*error);
        else if (response)
            completion(HTTPReply{data, *response});
        else
            completion(platform::Error(UrlError::Domain, UrlError::BadServerResponse, QVariantMap()));
    });
    task->setCancellationToken(token);
    task->resume();
}

} // namespace tessera
