#include "VQServiceChannel.h"

#include "LintelServiceBuild.h"
#include "VQServiceChannelDelegate.h"

#include "VQPerson.h"
#include "VQService.h"
#include "VQServiceConfig.h"

#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/http/Response.h"
#include "platform/http/UrlError.h"

#include <QDateTime>
#include <QUrl>

#include <cstdio>

using platform::Error;
using platform::OptionalError;
using platform::http::UrlError;

namespace {

constexpr unsigned MaxConcurrentConnections = 10;
constexpr unsigned MaxRetryCount = 3;
constexpr qint64 EndPointNotSetCode = 751;
constexpr qint64 NoEndPointForSignInCode = 1001;

const QString ChannelErrorDomain = QStringLiteral("com.corvana.Lintel.VQServiceChannel");

bool isUsableURL(const QString& text) {
    return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid();
}

Error endPointNotSet() {
    return Error(UrlError::Domain, EndPointNotSetCode, QStringLiteral("Server end point not set"));
}

void printLine(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

} // namespace

std::optional<VQCommunicationState> VQCommunicationStateFromRawValue(qint64 rawValue) {
    switch (rawValue) {
    case qint64(VQCommunicationState::failed):
        return VQCommunicationState::failed;
    case qint64(VQCommunicationState::authenticated):
        return VQCommunicationState::authenticated;
    }
    return std::nullopt;
}

std::shared_ptr<VQServiceChannel> VQServiceChannel::init() {
    return std::shared_ptr<VQServiceChannel>(new VQServiceChannel());
}

VQServiceChannel::~VQServiceChannel() = default;

std::shared_ptr<VQService> VQServiceChannel::vqService() const {
    platform::MutexLock lock(lock_);
    return vqService_;
}

std::shared_ptr<VQServiceChannelDelegate> VQServiceChannel::delegate() const {
    platform::MutexLock lock(lock_);
    return delegate_.lock();
}

QString VQServiceChannel::endPoint() const {
    platform::MutexLock lock(lock_);
    return endPoint_;
}

std::shared_ptr<VQService> VQServiceChannel::makeService(const QString& endPoint) {
    auto config = VQServiceConfig::defaultConfigWithBaseURL(endPoint);
    config->maxConcurrentConnections = MaxConcurrentConnections;
    config->maxRetryCount = MaxRetryCount;
    const auto self = shared_from_this();
    return VQService::initWithDatasource(lintelServiceBuild(), self, self, config);
}

platform::Expected<void> VQServiceChannel::configureVQServiceInterfaceFor(
    const QString& endPoint, std::weak_ptr<VQServiceChannelDelegate> delegate) {
    {
        platform::MutexLock lock(lock_);
        delegate_ = std::move(delegate);
        endPoint_ = endPoint;
    }
    if (!isUsableURL(endPoint))
        return endPointNotSet();
    auto service = makeService(endPoint);
    platform::MutexLock lock(lock_);
    vqService_ = std::move(service);
    return {};
}

void VQServiceChannel::serviceRequestWithServicePath(const QString& servicePath, const VQServiceHeaders& headerList,
                                                     const QByteArray& requestBody, qint64 httpMethod,
                                                     VQServiceCompletionHandler completionHandler,
                                                     platform::Cancellable cancellation) {
    const auto service = vqService();
    if (!service) {
        // Nothing to send with: the caller hears so instead of waiting for ever.
        if (completionHandler)
            completionHandler(std::nullopt, QByteArray(), endPointNotSet());
        return;
    }
    auto request = std::make_shared<VQServiceRequest>(servicePath, httpMethod, requestBody);
    for (auto it = headerList.cbegin(); it != headerList.cend(); ++it)
        request->addHeaderWithName(it.key(), it.value());
    request->cancellation = std::move(cancellation);
    service->sendServiceRequest(request, std::move(completionHandler));
}

void VQServiceChannel::endSession() {
    if (const auto service = vqService())
        service->killSession();
}

void VQServiceChannel::startAuthenticationWithHandler(AuthenticationHandler handler) {
    const QString currentEndPoint = endPoint();
    if (!isUsableURL(currentEndPoint)) {
        handler(VQCommunicationState::failed, QVariant(),
                Error(QString(), NoEndPointForSignInCode,
                      QVariantMap{{QStringLiteral("error"), QStringLiteral("Server end point not set")}}));
        return;
    }
    auto service = makeService(currentEndPoint);
    {
        platform::MutexLock lock(lock_);
        vqService_ = service;
    }
    service->createServerSessionWithCompletionHandler(
        [handler](const std::shared_ptr<const VQPerson>& person, const OptionalError& error) {
            if (error) {
                handler(VQCommunicationState::failed, QVariant(), error);
                return;
            }
            if (!person) {
                handler(VQCommunicationState::failed, QVariant(),
                        Error(UrlError::Domain, EndPointNotSetCode, QStringLiteral("Person not allocated")));
                return;
            }
            const QVariant personID =
                person->zuPersonID.isValid() ? person->zuPersonID : QVariant::fromValue<qint64>(-1);
            platform::Queue::main()->async([handler, personID] {
                handler(VQCommunicationState::authenticated, personID, std::nullopt);
            });
        });
}

// --- the client's data source and delegate --------------------------------------------------

void VQServiceChannel::vqServiceProvideAuthenticationTokenByInvokingCompletionHandler(VQService&,
                                                                                       TokenHandler handler) {
    const auto owner = delegate();
    if (!owner) {
        // Nobody can answer: the session creation ends now rather than at its time-out.
        handler(QString(), std::monostate(),
                Error(ChannelErrorDomain, 1, QStringLiteral("No delegate to provide the authentication token.")));
        return;
    }
    owner->provideAuthenticationTokenWithCompletionHandler(
        [handler](const QString& userName, const QString& token, const OptionalError& error) {
            handler(userName, token.isNull() ? VQServiceAuthToken() : VQServiceAuthToken(token), error);
        });
}

bool VQServiceChannel::implements(Method method) const {
    // The session always comes from the data source's user name and token.
    return method != Method::CreateAppSessionAndInvokeCompletionHandler;
}

void VQServiceChannel::vqServiceLogMessage(VQService& service, const QString& message, qint64 logType) {
    if (const auto owner = delegate())
        owner->vqServiceLogMessage(service, message, logType);
}

void VQServiceChannel::vqServiceDidCreateNewSession(VQService& service) {
    if (const auto owner = delegate())
        owner->vqServiceDidCreateNewSessionWithVqService(service);
}

OptionalError VQServiceChannel::vqServiceParseErrorFromHTTPResponse(VQService& service, const Response& response,
                                                                    const QByteArray& body) {
    const auto owner = delegate();
    return owner ? owner->vqServiceParseErrorFromHTTPResponse(service, response, body) : std::nullopt;
}

void VQServiceChannel::vqServiceHostBecameReachable(VQService& service, const QString& host, bool reachable) {
    printLine("VQService become reachable");
    if (const auto owner = delegate())
        owner->vqServiceHostBecameReachable(service, host, reachable);
}

bool VQServiceChannel::vqServiceShouldRetryFailedRequest(VQService& service, const VQServiceRequestPtr& request,
                                                         const Response& response, const QByteArray& body,
                                                         const OptionalError& error) {
    printLine("VQService shouldRetryFailedRequest");
    if (const auto owner = delegate())
        owner->vqServiceShouldRetryFailedRequest(service, request, response, body, error);
    // Transport failures and server errors are worth another try, and so are
    // the two refusals that ask for one: a request that took the server too
    // long (408) and too many requests (429, sent again when its Retry-After
    // says, unless that is longer than a web-service call waits). Any other
    // refusal (4xx) would only be refused again, repeating its side effects.
    const int status = response ? response->statusCode() : 0;
    if (status == HTTPStatusRequestTimeout)
        return true;
    if (status == HTTPStatusTooManyRequests) {
        const auto wait = response->retryAfter(QDateTime::currentDateTimeUtc());
        return !wait || *wait <= LongestRetryAfter;
    }
    const bool refused = status >= 400 && status < 500 && status != int(service.config()->authFailureErrorCode);
    return !refused;
}

void VQServiceChannel::vqServiceWillCreateNewSessionUsingRequest(VQService& service,
                                                                 const VQServiceRequestPtr& request) {
    if (const auto owner = delegate())
        owner->vqServiceWillCreateNewSessionUsing(service, request);
}

void VQServiceChannel::vqServiceCreatedNewSessionFromResponse(VQService& service, const Response& response,
                                                              const QByteArray& body,
                                                              const VQServiceRequestPtr& authRequest,
                                                              const OptionalError& error) {
    if (const auto owner = delegate())
        owner->vqServiceCreatedNewSessionFrom(service, response, body, authRequest, error);
}
