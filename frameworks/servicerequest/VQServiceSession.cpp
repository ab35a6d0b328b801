// Server sessions of the engine: creating them one at a time per build of the
// client, and killing them.

#include "VQService.h"

#include "VQPerson.h"
#include "VQServiceConnection.h"
#include "VQServiceError.h"
#include "VQServicePrivate.h"
#include "VQServiceSessionToken.h"
#include "VQServiceURLSessionManager.h"

#include "platform/Json.h"
#include "platform/Mutex.h"
#include "platform/Value.h"
#include "platform/http/CookieStore.h"
#include "platform/http/Response.h"
#include "platform/http/SessionTask.h"
#include "platform/http/UrlError.h"

#include <cxxabi.h>

#include <typeinfo>

using platform::Error;
using platform::OptionalError;
using platform::http::UrlError;
using Response = std::optional<platform::http::Response>;
using PersonPtr = std::shared_ptr<const VQPerson>;

namespace {

struct TokenAnswer {
    QString userName;
    VQServiceAuthToken token;
    OptionalError error;
};

struct AppSessionAnswer {
    VQServiceHeaders headers;
    double validity = 0;
    OptionalError error;
};

// The text that "%@" of an HTTP response gives in the "HTTPResponse" user info.
// Header fields are left out: they carry the session's cookies.
QString responseDescription(const Response& response) {
    if (!response)
        return QStringLiteral("(null)");
    return platform::format("<HTTPURLResponse: %p> { URL: %@ } { Status Code: %d }",
                            static_cast<const void*>(&*response), response->url(), response->statusCode());
}

} // namespace

QString VQServiceDatasource::description() const {
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return platform::format("<%@: %p>", name, static_cast<const void*>(this));
}

// --- state ------------------------------------------------------------------------------

bool VQService::Impl::hasValidSession() const {
    platform::MutexLock lock(stateLock);
    if (!loggedInPerson)
        return false;
    const auto token = urlSessionManager->authToken();
    return !token || !token->hasExpired(environment.clock->now());
}

PersonPtr VQService::Impl::currentPerson() const {
    platform::MutexLock lock(stateLock);
    return loggedInPerson;
}

void VQService::Impl::setLoggedInPerson(PersonPtr person) {
    platform::MutexLock lock(stateLock);
    loggedInPerson = std::move(person);
}

quint64 VQService::Impl::currentGeneration() const {
    platform::MutexLock lock(stateLock);
    return sessionGeneration;
}

Error VQService::Impl::timeoutError() const {
    return Error(VQServiceErrorDomain, VQServiceErrorSessionTimedOut,
                 QStringLiteral("Timed out while establishing the server session."));
}

// --- creating a session ------------------------------------------------------------------

quint64 VQService::Impl::beginOwnCreation() {
    platform::MutexLock lock(stateLock);
    creationInProgress = ++creationsStarted;
    return creationInProgress;
}

void VQService::Impl::endOwnCreation(quint64 creation, const OptionalError& error) {
    platform::MutexLock lock(stateLock);
    if (creationInProgress == creation)
        creationInProgress = 0;
    lastCreationEnded = creation;
    lastCreationError = error;
}

quint64 VQService::Impl::ownCreationInProgress() const {
    platform::MutexLock lock(stateLock);
    return creationInProgress;
}

OptionalError VQService::Impl::failureOfCreation(quint64 creation) const {
    platform::MutexLock lock(stateLock);
    return creation != 0 && lastCreationEnded == creation ? lastCreationError : std::nullopt;
}

void VQService::createServerSessionWithCompletionHandler(SessionCompletionHandler completionHandler) {
    platform::MutexLock lock(impl_->serviceLock);
    const std::weak_ptr<VQService> weak = impl_->self;
    if (!impl_->build->beginSessionCreation()) {
        if (impl_->build->traits().logsSessionWaits)
            impl_->log(VQServiceLogTypeFlow, "Waiting for session...");
        // 0 when the creation in progress is another service's.
        impl_->queueWaiter(impl_->ownCreationInProgress(), std::move(completionHandler));
        return;
    }
    const quint64 creation = impl_->beginOwnCreation();
    impl_->authQ->addOperationWithBlock([weak, creation, completionHandler, build = impl_->build] {
        if (const auto service = weak.lock()) {
            service->impl_->runCreationJob(
                *service, [&impl = *service->impl_, creation, completionHandler](const PersonPtr& person,
                                                                                  const OptionalError& error) {
                    impl.endOwnCreation(creation, error);
                    completionHandler(person, error);
                });
        } else {
            build->endSessionCreation();
            completionHandler(nullptr, UrlError::make(UrlError::Cancelled, QString()));
        }
    });
}

void VQService::Impl::runCreationJob(VQService& service, const SessionCompletionHandler& handler) {
    if (const auto provider = delegateImplementing(Method::CreateAppSessionAndInvokeCompletionHandler))
        runAppSessionJob(service, provider, handler);
    else
        runTokenJob(service, handler);
}

void VQService::Impl::queueWaiter(quint64 awaited, SessionCompletionHandler handler) {
    authQ->addOperationWithBlock([weak = self, awaited, handler = std::move(handler)] {
        if (const auto service = weak.lock())
            service->impl_->runWaiter(*service, awaited, handler);
        else
            handler(nullptr, UrlError::make(UrlError::Cancelled, QString()));
    });
}

void VQService::Impl::runWaiter(VQService& service, quint64 awaited, const SessionCompletionHandler& handler) {
    // A creation of this service that began after this waiter was queued runs
    // behind it on authQ: waiting for it here would hold it up for good.
    if (const quint64 own = ownCreationInProgress(); own != 0) {
        queueWaiter(own, handler);
        return;
    }
    // Another service of this build may be creating its session: wait for it.
    if (!build->waitUntilNoSessionCreation(environment.sessionWaitTimeout)) {
        handler(nullptr, timeoutError());
        return;
    }
    if (build->traits().logsSessionWaits)
        log(VQServiceLogTypeFlow, "Finished waiting for session...");
    if (hasValidSession()) {
        log(VQServiceLogTypeFlow, "Using newly created session.");
        handler(currentPerson(), std::nullopt);
        return;
    }
    // This service's own sign-in failed: asking again at once would only repeat
    // the refusal (and could lock the account).
    if (const auto failure = failureOfCreation(awaited)) {
        handler(nullptr, failure);
        return;
    }
    if (build->traits().logsSessionWaits)
        log(VQServiceLogTypeFlow, "No session found. Re-Trying.");
    service.createServerSessionWithCompletionHandler(handler);
}

void VQService::Impl::runAppSessionJob(VQService& service, const std::shared_ptr<VQServiceDelegate>& provider,
                                       const SessionCompletionHandler& handler) {
    log(VQServiceLogTypeFlow, "Establishing Server Session...");
    auto answer = std::make_shared<VQServiceHandOver<AppSessionAnswer>>();
    provider->vqServiceCreateAppSessionAndInvokeCompletionHandler(
        service, [answer](const VQServiceHeaders& headers, double validity, const OptionalError& error) {
            answer->set({headers, validity, error});
        });
    const auto got = answer->wait(environment.sessionWaitTimeout);
    const OptionalError error = got ? got->error : OptionalError(timeoutError());
    if (error) {
        log(VQServiceLogTypeError, "Application failed to provide session details. Error: %@", *error);
    } else {
        auto token = std::make_shared<VQServiceSessionToken>();
        token->headers = got->headers;
        if (got->validity > 0)
            token->expiryTime = environment.clock->now().addMSecs(qint64(got->validity * 1000));
        urlSessionManager->setAuthToken(std::move(token));
        auto person = std::make_shared<VQPerson>();
        person->firstName = QStringLiteral("Unknown");
        person->lastName = QStringLiteral("User");
        setLoggedInPerson(std::move(person));
        const QString validityText =
            got->validity > 0 ? platform::format("valid for %f seconds", got->validity) : QString();
        log(VQServiceLogTypeFlow, "Application has provided session details %@.", validityText);
    }
    build->endSessionCreation();
    handler(nullptr, error);
}

void VQService::Impl::runTokenJob(VQService& service, const SessionCompletionHandler& handler) {
    log(VQServiceLogTypeFlow, "Establishing Server Session...");
    OptionalError error;
    VQServiceRequestPtr authRequest;
    if (const auto source = datasource.lock()) {
        const QString sourceText = source->description();
        log(VQServiceLogTypeFlow, "Asking datasource (%@) for  authentication tokens.", sourceText);
        auto answer = std::make_shared<VQServiceHandOver<TokenAnswer>>();
        source->vqServiceProvideAuthenticationTokenByInvokingCompletionHandler(
            service, [answer](const QString& userName, const VQServiceAuthToken& token, const OptionalError& error) {
                answer->set({userName, token, error});
            });
        const auto got = answer->wait(environment.sessionWaitTimeout);
        error = got ? got->error : OptionalError(timeoutError());
        if (error) {
            log(VQServiceLogTypeError, "Datasource(%@) ended authorization with error: %@", sourceText, *error);
        } else {
            log(VQServiceLogTypeFlow, "Datasource(%@) provided authentication token for user %@", sourceText,
                got->userName);
            authRequest = VQServiceRequest::_authRequestWithUserName(got->userName, got->token, config->hostIsMobileProxy);
        }
    } else {
        // Without a data source nobody can answer: end instead of waiting.
        error = Error(VQServiceErrorDomain, VQServiceErrorNoDatasource,
                      QStringLiteral("No datasource to provide authentication tokens."));
        log(VQServiceLogTypeError, "Error when creating server session: %@", *error);
    }

    Response authResponse;
    if (!error) {
        if (const auto observer = delegateImplementing(Method::WillCreateNewSessionUsingRequest))
            observer->vqServiceWillCreateNewSessionUsingRequest(service, authRequest);
        auto outcome = std::make_shared<VQServiceHandOver<VQServiceAuthenticationOutcome>>();
        // The authentication request has a completion of its own, not the engine's:
        // it is sent once and never retried.
        auto connection = VQServiceConnection::initWithServiceRequest(
            authRequest, config, urlSessionManager,
            [weak = self, authRequest, outcome](const Response& response, const QByteArray& body,
                                                const OptionalError& transportError) {
                VQServiceAuthenticationOutcome result{response, nullptr, transportError};
                if (const auto service = weak.lock(); service && !transportError)
                    service->impl_->readAuthenticationReply(*service, authRequest, response, body, result);
                outcome->set(std::move(result));
            });
        log(VQServiceLogTypeFlow, "Firing Authentication request...");
        serviceQ->addOperation(connection);
        const auto got = outcome->wait(environment.sessionWaitTimeout);
        if (!got) {
            if (connection->claimReport())
                connection->cancel();
            error = timeoutError();
        } else {
            error = got->error;
            authResponse = got->response;
        }
        const PersonPtr person = got ? got->person : nullptr;
        if (error)
            log(VQServiceLogTypeError, "Error when creating server session: %@", *error);
        else if (person)
            log(VQServiceLogTypeFlow, "Session Created for %@.", person->fullName());
        setLoggedInPerson(error ? nullptr : person);
    }

    build->endSessionCreation();
    const PersonPtr person = currentPerson();
    if (person || error) {
        handler(person, error);
        return;
    }
    const int status = authResponse ? authResponse->statusCode() : 0;
    handler(nullptr, Error(VQServiceErrorDomain, status,
                           QVariantMap{{QStringLiteral("HTTPResponse"), responseDescription(authResponse)}}));
}

void VQService::Impl::readAuthenticationReply(VQService& service, const VQServiceRequestPtr& authRequest,
                                              const Response& response, const QByteArray& body,
                                              VQServiceAuthenticationOutcome& outcome) {
    const int status = response ? response->statusCode() : 0;
    if (status == 200 && !body.isEmpty()) {
        const auto parsed = platform::parseJson(body);
        if (!parsed.ok()) {
            outcome.error = parsed.error();
        } else {
            const QVariant details = parsed->toMap().value(QStringLiteral("userDetails"));
            if (platform::isDictionary(details) && !details.toMap().isEmpty())
                outcome.person = std::make_shared<VQPerson>(details.toMap());
        }
    } else if (status == int(config->authFailureErrorCode)) {
        outcome.error = Error(VQServiceErrorDomain, status, QStringLiteral("Authentication Failed."));
    } else if (const auto parser = delegateImplementing(Method::ParseErrorFromHTTPResponse)) {
        outcome.error = parser->vqServiceParseErrorFromHTTPResponse(service, response, body);
    }
    if (const auto observer = delegateImplementing(Method::CreatedNewSessionFromResponse))
        observer->vqServiceCreatedNewSessionFromResponse(service, response, body, authRequest, std::nullopt);
}

// --- killing a session -------------------------------------------------------------------

void VQService::killSession() {
    impl_->killSession(true);
}

std::vector<VQServiceRequestPtr> VQService::Impl::killSession(bool sendLogout) {
    urlSessionManager->setAuthToken(nullptr);
    {
        platform::MutexLock lock(stateLock);
        loggedInPerson.reset();
        ++sessionGeneration;
    }
    // A creation in progress owns the authentication request: it ends on its own.
    // A connection that has finished (the queue lets it go just after) has its
    // outcome on the way: the server has handled it, so it is neither sent again
    // nor abandoned.
    std::vector<VQServiceRequestPtr> toResend;
    for (const auto& operation : serviceQ->operations()) {
        const auto connection = std::static_pointer_cast<VQServiceConnection>(operation);
        const auto& request = connection->request();
        if (request->isAuthenticationRequest || connection->isCancelled() || connection->isFinished() ||
            !connection->claimReport())
            continue;
        connection->cancel();
        if (request->isLogoutRequest)
            continue;
        if (sendLogout) {
            const auto task = connection->task();
            reportToCaller(request->completionHandler, std::nullopt, QByteArray(),
                           UrlError::make(UrlError::Cancelled, task ? task->originalRequest().url() : QString()));
        } else {
            toResend.push_back(request);
        }
    }

    if (sendLogout && !config->logoutURL.isEmpty())
        send(VQServiceRequest::_logoutRequest(), [](const Response&, const QByteArray&, const OptionalError&) {},
             false);
    platform::http::CookieStore::shared()->deleteSessionOnlyCookies();
    log(VQServiceLogTypeFlow, "Session Killed.");
    return toResend;
}
