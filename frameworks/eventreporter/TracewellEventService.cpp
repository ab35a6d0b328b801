#include "TracewellEventService.h"

#include "TracewellAuthToken.h"
#include "TracewellReporter.h"
#include "TracewellReporterConfig.h"
#include "TracewellReporterDelegate.h"
#include "TracewellReporterRemoteConfig.h"
#include "TracewellReporterUtils.h"

#include "platform/Json.h"
#include "platform/Mutex.h"
#include "platform/Value.h"
#include "platform/http/Session.h"
#include "platform/http/UrlError.h"

#include <QUrl>

#include <atomic>
#include <mutex>
#include <vector>

namespace tracewell {

namespace {

using platform::http::Request;
using platform::http::Response;

using DataCompletion =
    std::function<void(const QByteArray& data, const std::optional<Response>& response, const platform::OptionalError&)>;

const QString ReporterIDHeader = QStringLiteral("X-Corvana-Tracewell-ID");

platform::Error tracewellError(const QString& message, qint64 code) {
    return platform::Error(TracewellReporterUtils::ErrorDomain, code, message);
}

} // namespace

struct TracewellEventService::Impl {
    Impl(std::weak_ptr<TracewellReporter> reporter, platform::QueuePtr serviceQueue, platform::QueuePtr delegateQueue)
        : reporter(std::move(reporter)), serviceQueue(std::move(serviceQueue)), delegateQueue(std::move(delegateQueue)) {}

    const std::weak_ptr<TracewellReporter> reporter;
    const platform::QueuePtr serviceQueue;
    const platform::QueuePtr delegateQueue;

    mutable platform::Mutex mutex;
    QString eventVIP TESSERA_GUARDED_BY(mutex);
    QString configVIP TESSERA_GUARDED_BY(mutex);
    quint64 retryCounter TESSERA_GUARDED_BY(mutex) = 0;
    quint64 appID TESSERA_GUARDED_BY(mutex) = 0;
    quint64 moduleID TESSERA_GUARDED_BY(mutex) = 0;
    QString tracewellID TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<platform::http::Session> session TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<TracewellAuthTokenProtocol> authToken TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<TracewellReporterConfig> config TESSERA_GUARDED_BY(mutex);
    // Requests waiting for the token fetch under way: one fetch serves them
    // all. A request that gives up leaves the list, so that the next one asks
    // again when no other waits.
    using TokenWaiter = std::function<void(const platform::OptionalError&, bool initiator)>;
    std::vector<std::pair<quint64, TokenWaiter>> tokenWaiters TESSERA_GUARDED_BY(mutex);
    quint64 nextWaiter TESSERA_GUARDED_BY(mutex) = 1;

    bool reporterIDKind() const {
        platform::MutexLock lock(mutex);
        return !tracewellID.isEmpty();
    }

    void log(const QString& kind, const QString& message, unsigned level) const {
        if (const auto owner = reporter.lock())
            owner->logMessage(QStringLiteral("TracewellEventService %1: %2").arg(kind, message), level);
    }
    void logDebug(const QString& message) const { log(QStringLiteral("Debug"), message, TracewellReporter::Debug); }
    void logInfo(const QString& message) const { log(QStringLiteral("Info"), message, TracewellReporter::Info); }
    void logError(const QString& message) const { log(QStringLiteral("Error"), message, TracewellReporter::Error); }
};

TracewellEventService::TracewellEventService(std::weak_ptr<TracewellReporter> reporter,
                                             platform::QueuePtr serviceQueue, platform::QueuePtr delegateQueue)
    : d_(std::make_unique<Impl>(std::move(reporter), std::move(serviceQueue), std::move(delegateQueue))) {}

TracewellEventService::~TracewellEventService() {
    if (d_->session)
        d_->session->invalidateAndCancel();
}

std::shared_ptr<TracewellEventService> TracewellEventService::sharedInstance() {
    return TracewellReporter::sharedInstance()->eventService();
}

QString TracewellEventService::apiVersion() const {
    return d_->reporterIDKind() ? QStringLiteral("2.0") : QStringLiteral("1.1.5");
}

QString TracewellEventService::hostForConfig(const TracewellReporterConfig& config) {
    if (const QString custom = config.customVIP(); !custom.isEmpty())
        return custom;
    const bool external = config.connectExternally();
    switch (config.tracewellEnvironment()) {
    case TracewellReporterConfig::Test:
        return external ? AcceptancePublicHost : AcceptanceInternalHost;
    case TracewellReporterConfig::Production:
        return external ? ProductionPublicHost : ProductionInternalHost;
    default:
        return QString();
    }
}

void TracewellEventService::initializeWithConfig(std::shared_ptr<TracewellReporterConfig> config) {
    const QString host = config ? hostForConfig(*config) : QString();
    const bool reporterIDKind = d_->reporterIDKind();
    platform::http::SessionConfiguration configuration;
    configuration.requestCachePolicy = Request::CachePolicy::ReloadIgnoringLocalCacheData;
    // The background network service type has no counterpart here; the
    // setting is kept in the configuration only.
    auto session = platform::http::Session::create(configuration, {}, d_->delegateQueue);
    std::shared_ptr<platform::http::Session> previous;
    {
        platform::MutexLock lock(d_->mutex);
        d_->config = std::move(config);
        d_->configVIP = host + (reporterIDKind ? QStringLiteral("/api/v2/cid/config/TracewellReporterConfig")
                                               : QStringLiteral("/api/config/TracewellReporterConfig"));
        d_->eventVIP = host + (reporterIDKind ? QStringLiteral("/api/v2/cid/service") : QStringLiteral("/api/v1-1/service"));
        previous = std::exchange(d_->session, std::move(session));
        d_->retryCounter = 0;
    }
    if (previous)
        previous->finishTasksAndInvalidate();
}

void TracewellEventService::resetRetryCounter() {
    {
        platform::MutexLock lock(d_->mutex);
        if (d_->retryCounter == 0)
            return;
        d_->retryCounter = 0;
    }
    d_->logInfo(QStringLiteral("Retry counter reset"));
}

quint64 TracewellEventService::retryCounter() const {
    platform::MutexLock lock(d_->mutex);
    return d_->retryCounter;
}

// --- Sending ---

// The steps of one request, from the counter check to its answer. A retry or a
// request that got its token starts again from the counter check.
class TracewellEventServiceSending {
public:
    static void send(const std::shared_ptr<TracewellEventService>& service, Request request, bool retry,
                     bool requiresAuth, DataCompletion completion) {
        auto& d = *service->d_;
        request.setValueForHTTPHeaderField(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
        quint64 counter;
        {
            platform::MutexLock lock(d.mutex);
            counter = d.retryCounter;
        }
        if (counter >= TracewellEventService::MaximumAttempts) {
            completion({}, std::nullopt,
                       tracewellError(QStringLiteral("Cannot upload because a valid ZU Z4 token could not be obtained "
                                                     "after %1 attempts.")
                                          .arg(counter),
                                      TracewellEventService::RetriesExhaustedCode));
            return;
        }
        d.serviceQueue->async([weak = std::weak_ptr(service), request, retry, requiresAuth, completion] {
            if (const auto self = weak.lock())
                start(self, request, retry, requiresAuth, completion);
        });
    }

private:
    static void start(const std::shared_ptr<TracewellEventService>& service, const Request& request, bool retry,
                      bool requiresAuth, const DataCompletion& completion) {
        auto& d = *service->d_;
        std::shared_ptr<TracewellAuthTokenProtocol> token;
        std::shared_ptr<platform::http::Session> session;
        {
            platform::MutexLock lock(d.mutex);
            token = d.authToken;
            session = d.session;
        }
        if (requiresAuth && (!token || token->hasExpired())) {
            awaitToken(service, request, retry, requiresAuth, completion);
            return;
        }
        if (!session)
            return;
        Request sent = request;
        if (token)
            token->attachToRequest(sent);
        session
            ->dataTask(sent, [weak = std::weak_ptr(service), request, retry, requiresAuth, completion](
                                 const QByteArray& data, const std::optional<Response>& response,
                                 const platform::OptionalError& error) {
                if (const auto self = weak.lock())
                    answer(self, request, retry, requiresAuth, completion, data, response, error);
            })
            ->resume();
    }

    static void answer(const std::shared_ptr<TracewellEventService>& service, const Request& request, bool retry,
                       bool requiresAuth, const DataCompletion& completion, const QByteArray& data,
                       const std::optional<Response>& response, const platform::OptionalError& error) {
        auto& d = *service->d_;
        const int status = response ? response->statusCode() : 0;
        if (!error && status >= 200 && status < 300) {
            service->resetRetryCounter();
            completion(data, response, std::nullopt);
            return;
        }
        if (!retry) {
            const auto parsed = parseError(d, status, data, error);
            d.logError(QStringLiteral("Error when uploading to Tracewell: %1").arg(platform::description(parsed)));
            completion(data, response, parsed);
            return;
        }
        quint64 counter;
        {
            platform::MutexLock lock(d.mutex);
            counter = ++d.retryCounter;
        }
        if (status == 401 || status == 403) {
            d.logError(QStringLiteral("Authentication Error when uploading to Tracewell."));
            platform::MutexLock lock(d.mutex);
            d.authToken.reset();
        } else {
            d.logError(QStringLiteral("Error when uploading to Tracewell: %1")
                           .arg(platform::description(parseError(d, status, data, error))));
        }
        d.logDebug(QStringLiteral("Retry counter updated to: %1").arg(counter));
        d.logInfo(QStringLiteral("Retrying request"));
        send(service, request, retry, requiresAuth, completion);
    }

    static platform::Error parseError(const TracewellEventService::Impl& d, int status, const QByteArray& body,
                                      const platform::OptionalError& transportError) {
        if (transportError)
            return *transportError;
        bool unparsed = false;
        auto error = TracewellEventService::errorFromAnswer(status, body, &unparsed);
        if (unparsed)
            d.logError(QStringLiteral("Unable to parse error Response: %1").arg(QString::fromUtf8(body)));
        return error;
    }

    // Waits for a token without holding the service queue; gives up after
    // TokenWait by the queue's clock.
    static void awaitToken(const std::shared_ptr<TracewellEventService>& service, const Request& request, bool retry,
                           bool requiresAuth, const DataCompletion& completion) {
        auto& d = *service->d_;
        auto finished = std::make_shared<std::atomic<bool>>(false);
        quint64 id;
        {
            platform::MutexLock lock(d.mutex);
            id = d.nextWaiter++;
        }
        const auto timeout = d.serviceQueue->after(TracewellEventService::TokenWait,
                                                   [weak = std::weak_ptr(service), id, finished, completion, request] {
            if (finished->exchange(true))
                return;
            if (const auto self = weak.lock()) {
                platform::MutexLock lock(self->d_->mutex);
                std::erase_if(self->d_->tokenWaiters, [id](const auto& waiter) { return waiter.first == id; });
            }
            completion({}, std::nullopt, platform::http::UrlError::make(platform::http::UrlError::TimedOut, request.url()));
        });
        auto waiter = [weak = std::weak_ptr(service), finished, timeout, request, retry, requiresAuth, completion](
                          const platform::OptionalError& error, bool initiator) {
            if (finished->exchange(true))
                return;
            timeout.cancel();
            const auto self = weak.lock();
            if (!self)
                return;
            if (error) {
                completion({}, std::nullopt, error);
                return;
            }
            std::shared_ptr<TracewellAuthTokenProtocol> token;
            {
                platform::MutexLock lock(self->d_->mutex);
                token = self->d_->authToken;
                // Only the request that asked for the token counts it as an attempt.
                if (token && !token->hasExpired() && initiator)
                    ++self->d_->retryCounter;
            }
            if (token && !token->hasExpired())
                send(self, request, retry, requiresAuth, completion);
            else
                completion({}, std::nullopt, tracewellError(QStringLiteral("App Provided nil/invalid auth token"), -1));
        };
        bool first;
        {
            platform::MutexLock lock(d.mutex);
            first = d.tokenWaiters.empty();
            d.tokenWaiters.emplace_back(id, std::move(waiter));
        }
        if (first)
            fetchToken(service);
    }

    static void tokenArrived(const std::weak_ptr<TracewellEventService>& weak, const platform::OptionalError& error) {
        const auto service = weak.lock();
        if (!service)
            return;
        decltype(service->d_->tokenWaiters) waiters;
        {
            platform::MutexLock lock(service->d_->mutex);
            waiters.swap(service->d_->tokenWaiters);
        }
        for (std::size_t i = 0; i < waiters.size(); ++i)
            waiters[i].second(error, i == 0);
    }

    static void fetchToken(const std::shared_ptr<TracewellEventService>& service) {
        auto& d = *service->d_;
        quint64 appID;
        quint64 moduleID;
        {
            platform::MutexLock lock(d.mutex);
            d.authToken.reset();
            appID = d.appID;
            moduleID = d.moduleID;
        }
        const std::weak_ptr<TracewellEventService> weak = service;
        if (d.reporterIDKind()) {
            d.logInfo(QStringLiteral("Fetching new JWT using TracewellID..."));
            service->fetchConfigWithCompletionHandler(
                [weak](const std::optional<TracewellReporterRemoteConfig>&, const platform::OptionalError& error) {
                    if (const auto self = weak.lock(); self && error)
                        self->d_->logError(
                            QStringLiteral("Error when fetching new JWT token: %1").arg(platform::description(*error)));
                    tokenArrived(weak, error);
                });
            return;
        }
        const auto reporter = d.reporter.lock();
        const auto delegate = reporter ? reporter->delegate() : nullptr;
        if (!delegate || !delegate->implements(TracewellReporterDelegate::Method::NeedsAuthToken)) {
            d.logError(QStringLiteral("Delegate does not provide Z4 token."));
            tokenArrived(weak, tracewellError(QStringLiteral("Delegate does not provide Z4 token."), -1));
            return;
        }
        d.logInfo(QStringLiteral("Asking for new Z4 token from app..."));
        delegate->tracewellReporterNeedsAuthToken(
            *reporter, [weak, appID, moduleID](std::shared_ptr<TracewellAuthToken> token,
                                               const platform::OptionalError& error) {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (error) {
                    self->d_->logError(QStringLiteral("Error when fetching Z4 token: %1").arg(platform::description(*error)));
                } else {
                    // The token itself never goes into the log.
                    const quint64 ttl = token ? token->ttl() : 0;
                    self->d_->logInfo(QStringLiteral("App provided Z4 token %1%2")
                                          .arg(token ? QStringLiteral("(hidden)") : QStringLiteral("(null)"),
                                               ttl ? QStringLiteral(" valid for %1 seconds").arg(ttl / 1000) : QString()));
                }
                if (token) {
                    token->setZuAppID(appID);
                    token->setModuleID(moduleID);
                }
                {
                    platform::MutexLock lock(self->d_->mutex);
                    self->d_->authToken = token;
                }
                tokenArrived(weak, error);
            });
    }
};

// --- The requests ---

namespace {

Request serviceRequest(const QString& url, const QString& method, const QByteArray& body = {}) {
    Request request(url);
    request.setHttpMethod(method);
    request.setCachePolicy(Request::CachePolicy::ReloadIgnoringLocalCacheData);
    request.setMaximumResponseLength(Request::DocumentLimit);
    if (!body.isEmpty())
        request.setHttpBody(body);
    return request;
}

} // namespace

void TracewellEventService::checkThrottlingWithCompletionHandler(ThrottleCompletion completion) {
    Request request = serviceRequest(eventVIP() + QStringLiteral("/throttleCheck"), QStringLiteral("GET"));
    const bool reporterIDKind = d_->reporterIDKind();
    if (reporterIDKind)
        request.setValueForHTTPHeaderField(tracewellID(), ReporterIDHeader);
    TracewellEventServiceSending::send(
        shared_from_this(), request, true, !reporterIDKind,
        [weak = weak_from_this(), completion](const QByteArray& data, const std::optional<Response>& response,
                                              const platform::OptionalError& error) {
            if (error) {
                completion(false, error);
                return;
            }
            if (const auto self = weak.lock(); self && response)
                self->captureBearerToken(*response);
            const auto allowed = throttleAnswer(data);
            completion(allowed.ok() && allowed.value(), allowed.ok() ? std::nullopt : platform::OptionalError(allowed.error()));
        });
}

void TracewellEventService::fetchConfigWithCompletionHandler(ConfigCompletion completion) {
    const QByteArray query = QUrl::toPercentEncoding(QStringLiteral("platform=OS X&clientVersion=%1").arg(apiVersion()),
                                                     QByteArrayLiteral("=&"));
    Request request = serviceRequest(configVIP() + QLatin1Char('?') + QString::fromLatin1(query), QStringLiteral("GET"));
    const bool reporterIDKind = d_->reporterIDKind();
    if (reporterIDKind)
        request.setValueForHTTPHeaderField(tracewellID(), ReporterIDHeader);
    TracewellEventServiceSending::send(
        shared_from_this(), request, true, !reporterIDKind,
        [weak = weak_from_this(), completion](const QByteArray& data, const std::optional<Response>& response,
                                              const platform::OptionalError& error) {
            const auto self = weak.lock();
            if (error || !self) {
                completion(std::nullopt, error);
                return;
            }
            if (response)
                self->captureBearerToken(*response);
            auto remote = remoteConfigAnswer(data);
            if (!remote) {
                completion(std::nullopt, remote.error());
                return;
            }
            self->applyServicePath(*remote);
            completion(*remote, std::nullopt);
        });
}

void TracewellEventService::uploadSessionData(const QByteArray& data, const QString& sessionID, Completion completion) {
    TracewellEventServiceSending::send(
        shared_from_this(), serviceRequest(eventVIP() + QStringLiteral("/Session/") + sessionID, QStringLiteral("POST"), data),
        true, true, [completion](const QByteArray&, const std::optional<Response>&, const platform::OptionalError& error) {
            completion(error);
        });
}

void TracewellEventService::uploadTelemetryData(const QByteArray& data, bool retryFailedRequest, Completion completion) {
    TracewellEventServiceSending::send(
        shared_from_this(), serviceRequest(eventVIP() + QStringLiteral("/events"), QStringLiteral("POST"), data),
        retryFailedRequest, true,
        [completion](const QByteArray&, const std::optional<Response>&, const platform::OptionalError& error) {
            completion(error);
        });
}

void TracewellEventService::reportCrashedSessionWithID(const QString& sessionID, Completion completion) {
    const QByteArray body = platform::writeJson(QVariantMap{{QStringLiteral("crashed"), true}}).value();
    TracewellEventServiceSending::send(
        shared_from_this(),
        serviceRequest(eventVIP() + QStringLiteral("/Session/%1/crash").arg(sessionID), QStringLiteral("POST"), body),
        false, true, [completion](const QByteArray&, const std::optional<Response>&, const platform::OptionalError& error) {
            completion(error);
        });
}

void TracewellEventService::captureBearerToken(const Response& response) {
    if (!d_->reporterIDKind())
        return;
    platform::MutexLock lock(d_->mutex);
    if (!d_->authToken)
        d_->authToken = TracewellJWTToken::fromHTTPResponse(response);
}

void TracewellEventService::applyServicePath(const TracewellReporterRemoteConfig& remote) {
    const QString path = remote.serviceRelativeURI();
    d_->logDebug(QStringLiteral("relative Service path from remote config: %1").arg(path));
    platform::MutexUniqueLock lock(d_->mutex);
    if (path.isEmpty() || d_->eventVIP.contains(path)) {
        lock.unlock();
        d_->logDebug(QStringLiteral("Continuing with existing service path"));
        return;
    }
    if (d_->config && d_->config->customVIP().isEmpty())
        d_->eventVIP = hostForConfig(*d_->config) + QLatin1Char('/') + path;
    const QString vip = d_->eventVIP;
    lock.unlock();
    d_->logInfo(QStringLiteral("Updated to new service path (%1)").arg(vip));
}

// --- Answers from outside ---

platform::Expected<bool> TracewellEventService::throttleAnswer(const QByteArray& body) {
    const auto parsed = platform::parseJson(body);
    if (!parsed)
        return parsed.error();
    return platform::boolValue(parsed->toMap().value(QStringLiteral("allowEvents")));
}

platform::Expected<TracewellReporterRemoteConfig> TracewellEventService::remoteConfigAnswer(const QByteArray& body) {
    const auto parsed = platform::parseJson(body);
    if (!parsed)
        return parsed.error();
    return TracewellReporterRemoteConfig(platform::isDictionary(*parsed) ? parsed->toMap() : QVariantMap());
}

platform::Error TracewellEventService::errorFromAnswer(int status, const QByteArray& body, bool* unparsed) {
    const auto parsed = platform::parseJson(body);
    const bool object = parsed.ok() && platform::isDictionary(*parsed);
    if (unparsed)
        *unparsed = !object;
    if (object) {
        const QVariantMap map = parsed->toMap();
        const QString message = platform::stringValue(map.value(QStringLiteral("error")));
        // An error object without a text is still a failure, not a success.
        if (!message.isEmpty())
            return tracewellError(message, platform::integerValue(map.value(QStringLiteral("errorCode"))));
    }
    return tracewellError(QStringLiteral("Unexpected server error (%1)").arg(status), status);
}

// --- Fields ---

quint64 TracewellEventService::appID() const {
    platform::MutexLock lock(d_->mutex);
    return d_->appID;
}

void TracewellEventService::setAppID(quint64 id) {
    platform::MutexLock lock(d_->mutex);
    d_->appID = id;
}

quint64 TracewellEventService::moduleID() const {
    platform::MutexLock lock(d_->mutex);
    return d_->moduleID;
}

void TracewellEventService::setModuleID(quint64 id) {
    platform::MutexLock lock(d_->mutex);
    d_->moduleID = id;
}

QString TracewellEventService::tracewellID() const {
    platform::MutexLock lock(d_->mutex);
    return d_->tracewellID;
}

void TracewellEventService::setTracewellID(const QString& id) {
    platform::MutexLock lock(d_->mutex);
    d_->tracewellID = id;
}

QString TracewellEventService::eventVIP() const {
    platform::MutexLock lock(d_->mutex);
    return d_->eventVIP;
}

void TracewellEventService::setEventVIP(const QString& vip) {
    platform::MutexLock lock(d_->mutex);
    d_->eventVIP = vip;
}

QString TracewellEventService::configVIP() const {
    platform::MutexLock lock(d_->mutex);
    return d_->configVIP;
}

std::shared_ptr<TracewellAuthTokenProtocol> TracewellEventService::authToken() const {
    platform::MutexLock lock(d_->mutex);
    return d_->authToken;
}

void TracewellEventService::setAuthToken(std::shared_ptr<TracewellAuthTokenProtocol> token) {
    platform::MutexLock lock(d_->mutex);
    d_->authToken = std::move(token);
}

} // namespace tracewell
