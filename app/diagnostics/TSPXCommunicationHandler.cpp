#include "app/diagnostics/TSPXCommunicationHandler.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "platform/AlertPresenter.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <utility>

namespace tessera {
namespace {

constexpr const char* AgentClient = "TSPXCommunicationHandler";
constexpr int AgentChannel = 3;

platform::Mutex instanceMutex;
std::shared_ptr<TSPXCommunicationHandler> instance TESSERA_GUARDED_BY(instanceMutex);

// Sends never overlap. A handler that the channel's error reaches inside a
// send may send again on the same thread.
platform::RecursiveMutex sendMutex;
// The request this thread is handing to the channel: an error the channel
// reports inside that send is that request's too.
thread_local const QVariantMap* requestBeingSent = nullptr;

qint64 typeOf(const QVariantMap& message) {
    const QVariant type = message.value(QStringLiteral("requestType"));
    return platform::isInteger(type) ? type.toLongLong() : -1;
}

bool hasHandlerSlot(qint64 type) {
    switch (type) {
    case pxrequest::StartLogCollection:
    case pxrequest::StartTesting:
    case pxrequest::Resources:
    case pxrequest::Feedback:
    case pxrequest::LoggingMetadata:
    case pxrequest::TestingMetadata:
    case pxrequest::StopLogCollection:
    case pxrequest::StopTesting:
    case pxrequest::Authenticate:
        return true;
    default:
        return false;
    }
}

} // namespace

std::shared_ptr<TSPXCommunicationHandler> TSPXCommunicationHandler::getInstance() {
    platform::MutexLock lock(instanceMutex);
    if (!instance)
        instance = create(TSPXAuthenticator::create());
    return instance;
}

void TSPXCommunicationHandler::setInstanceForTesting(std::shared_ptr<TSPXCommunicationHandler> handler) {
    platform::MutexLock lock(instanceMutex);
    instance = std::move(handler);
}

std::shared_ptr<TSPXCommunicationHandler> TSPXCommunicationHandler::create(std::shared_ptr<TSPXAuthenticator> authenticator) {
    std::shared_ptr<TSPXCommunicationHandler> handler(new TSPXCommunicationHandler(std::move(authenticator)));
    if (const auto channel = TSCommunicationChannel::channelWithIdentifier(AgentChannel)) {
        channel->listenWithBlock([weak = std::weak_ptr<TSPXCommunicationHandler>(handler)](const QVariant& payload,
                                                                                          const platform::OptionalError& error) {
            if (const auto self = weak.lock())
                self->parser(payload, error);
        });
    }
    return handler;
}

TSPXCommunicationHandler::TSPXCommunicationHandler(std::shared_ptr<TSPXAuthenticator> authenticator)
    : plexaAuthenticator_(std::move(authenticator)) {}

QString TSPXCommunicationHandler::ssoAppID() {
    const QString configured = platform::UserDefaults::standardUserDefaults()->stringForKey(QStringLiteral("PXSSOAppID"));
    return configured.isEmpty() ? QStringLiteral("TesseraDiagnostics") : configured;
}

TSPXCommunicationHandler::AuthenticationStatus TSPXCommunicationHandler::authenticationStatus() const {
    platform::MutexLock lock(mutex_);
    return status_;
}

qsizetype TSPXCommunicationHandler::queuedRequestCount() const {
    platform::MutexLock lock(mutex_);
    return requestQueue_.size();
}

// --- requests ----------------------------------------------------------------------------------

void TSPXCommunicationHandler::request(qint64 type, Handler handler) {
    {
        platform::MutexLock lock(mutex_);
        handlers_[type] = std::move(handler);
    }
    sendEventToPlexa({{QStringLiteral("requestType"), platform::number(type)}});
}

void TSPXCommunicationHandler::startLogCollectionWithHandler(Handler handler) {
    request(pxrequest::StartLogCollection, std::move(handler));
}
void TSPXCommunicationHandler::startTestingWithHandler(Handler handler) {
    request(pxrequest::StartTesting, std::move(handler));
}
void TSPXCommunicationHandler::getResourcesWithHandler(Handler handler) {
    request(pxrequest::Resources, std::move(handler));
}
void TSPXCommunicationHandler::getFeedbackWithHandler(Handler handler) {
    request(pxrequest::Feedback, std::move(handler));
}
void TSPXCommunicationHandler::getGetLoggingMetadataWithHandler(Handler handler) {
    request(pxrequest::LoggingMetadata, std::move(handler));
}
void TSPXCommunicationHandler::getGetTestingMetadataWithHandler(Handler handler) {
    request(pxrequest::TestingMetadata, std::move(handler));
}
void TSPXCommunicationHandler::stopLogCollectionWithHandler(Handler handler) {
    request(pxrequest::StopLogCollection, std::move(handler));
}
void TSPXCommunicationHandler::stopTestingWithHandler(Handler handler) {
    request(pxrequest::StopTesting, std::move(handler));
}

void TSPXCommunicationHandler::sendSysDiagnoseEventWithStatus(bool status) {
    sendEventToPlexa({{QStringLiteral("requestType"), platform::number(pxrequest::SysDiagnoseStatus)}, {QStringLiteral("Status"), status}});
}

void TSPXCommunicationHandler::sendTAndCEventWithStatus(bool status) {
    sendEventToPlexa({{QStringLiteral("requestType"), platform::number(pxrequest::TermsStatus)}, {QStringLiteral("Status"), status}});
}

void TSPXCommunicationHandler::sendEventToPlexa(const QVariantMap& request) {
    TS_LOG_INFO_IN(AgentClient, "Request=%@", loggable(request));
    bool sendNow = false;
    bool signIn = false;
    {
        platform::MutexLock lock(mutex_);
        switch (status_) {
        case AuthenticationStatus::Authenticated:
            sendNow = true;
            break;
        case AuthenticationStatus::InProgress:
            requestQueue_.append(request);
            break;
        case AuthenticationStatus::NotAuthenticated:
            requestQueue_.append(request);
            status_ = AuthenticationStatus::InProgress;
            signIn = true;
            break;
        }
    }
    if (sendNow) {
        TS_LOG_INFO_IN(AgentClient, "Authenication already done, sending event to Plexa.");
        sendPlexaEvent(request);
    } else if (signIn) {
        authenticatePlexa();
    } else {
        TS_LOG_INFO_IN(AgentClient, "Authentication in progress, queing the request.");
    }
}

// --- sign-in -------------------------------------------------------------------------------------

void TSPXCommunicationHandler::authenticatePlexa() {
    {
        platform::MutexLock lock(mutex_);
        status_ = AuthenticationStatus::InProgress;
        handlers_[pxrequest::Authenticate] = [weak = weak_from_this()](const QVariant& data, const platform::OptionalError& error) {
            if (const auto self = weak.lock())
                self->handleSignInReply(data, error);
        };
    }
    // The sign-in request goes out whatever the single sign-on answered: the
    // agent's refusal then ends the attempt.
    plexaAuthenticator_->authenticateUserWithSSOAppID(
        ssoAppID(), [weak = weak_from_this()](const std::optional<QVariantMap>& signIn, const platform::OptionalError&) {
            const auto self = weak.lock();
            if (!self)
                return;
            QVariantMap request = signIn.value_or(QVariantMap());
            request.insert(QStringLiteral("requestType"), platform::number(pxrequest::Authenticate));
            self->sendPlexaEvent(request);
        });
}

void TSPXCommunicationHandler::handleSignInReply(const QVariant& data, const platform::OptionalError& error) {
    if (error) {
        {
            platform::MutexLock lock(mutex_);
            status_ = AuthenticationStatus::NotAuthenticated;
        }
        showAlertMessage(localizedText("LOC_AuthenticationFailed"));
        TS_LOG_ERROR_IN(AgentClient, "Authentication=Fail");
        return;
    }
    const QVariantMap reply = data.toMap();
    if (reply.value(QStringLiteral("status")).toString() == QLatin1String("success") && platform::isString(reply.value(QStringLiteral("status")))) {
        QList<QVariantMap> queued;
        {
            platform::MutexLock lock(mutex_);
            status_ = AuthenticationStatus::Authenticated;
            queued.swap(requestQueue_);
        }
        for (const QVariantMap& request : queued)
            sendPlexaEvent(request);
        TS_LOG_INFO_IN(AgentClient, "Authentication=Success");
        return;
    }
    {
        platform::MutexLock lock(mutex_);
        status_ = AuthenticationStatus::NotAuthenticated;
    }
    const QVariant codeValue = reply.value(QStringLiteral("statusCode"));
    const qint64 code = platform::isInteger(codeValue) ? codeValue.toLongLong() : 0;
    const QVariant message = reply.value(QStringLiteral("message"));
    const bool hasMessage = platform::isString(message) && !message.toString().isEmpty();
    if (code == 401 || code == 403) {
        TS_LOG_INFO_IN(AgentClient, "Authentication=Fail");
        showAlertMessage(localizedText("LOC_AuthenticationFailed"));
    } else {
        if (hasMessage)
            showAlertMessage(message.toString());
        if (code != 503)
            TS_LOG_ERROR_IN(AgentClient, "Authentication=Fail");
    }
    cleanUpAllQueuedOperationWithError(platform::Error(
        AuthenticationErrorDomain, code, hasMessage ? message.toString() : localizedText("LOC_AuthenticationFailed")));
}

// --- sending and replies --------------------------------------------------------------------------

void TSPXCommunicationHandler::sendPlexaEvent(const QVariantMap& request) {
    platform::RecursiveMutexLock lock(sendMutex);
    TS_LOG_INFO_IN(AgentClient, "Sending Request=%@", loggable(request));
    const auto channel = TSCommunicationChannel::channelWithIdentifier(AgentChannel);
    const QVariantMap* const outer = std::exchange(requestBeingSent, &request);
    if (channel) {
        channel->sendData(request, [](const QVariant& reply, const platform::OptionalError&) {
            TS_LOG_INFO_IN(AgentClient, "Retrun Data=%@", loggable(reply));
        });
    } else {
        parser(QVariant(), platform::Error(QStringLiteral("NSPOSIXErrorDomain"), SocketNotOpenedErrorCode,
                                           localizedText("LOC_FeedbackSocketIsNotOpened")));
    }
    requestBeingSent = outer;
}

TSPXCommunicationHandler::Handler TSPXCommunicationHandler::handlerFor(qint64 type) const {
    platform::MutexLock lock(mutex_);
    const auto found = handlers_.find(type);
    return found == handlers_.end() ? Handler() : found->second;
}

void TSPXCommunicationHandler::parser(const QVariant& payload, const platform::OptionalError& error) {
    TS_LOG_INFO_IN(AgentClient, "Incoming event from Plexa Agent=%@", loggable(payload));
    if (error && error->code() == SocketNotOpenedErrorCode) {
        showAlertMessage(error->localizedDescription());
        // A request that was sent directly and found no socket fails too.
        if (requestBeingSent) {
            const qint64 type = typeOf(*requestBeingSent);
            if (type != pxrequest::Authenticate && hasHandlerSlot(type)) {
                if (const Handler handler = handlerFor(type))
                    handler(QVariant(), error);
            }
        }
        cleanUpAllQueuedOperationWithError(*error);
        return;
    }
    if (!platform::isDictionary(payload)) {
        TS_LOG_INFO_IN(AgentClient, "Ignored a message of the agent that is not a dictionary");
        return;
    }
    const QVariantMap reply = payload.toMap();
    const qint64 type = typeOf(reply);
    if (!hasHandlerSlot(type)) {
        TS_LOG_INFO_IN(AgentClient, "Ignored a message of the agent with an unknown requestType");
        return;
    }
    const Handler handler = handlerFor(type);
    if (!handler)
        return;
    const bool passesError = type == pxrequest::StopLogCollection || type == pxrequest::StopTesting || type == pxrequest::Authenticate;
    handler(reply.value(QStringLiteral("data")), passesError ? error : std::nullopt);
}

void TSPXCommunicationHandler::cleanUpAllQueuedOperationWithError(const platform::Error& error) {
    QList<QVariantMap> queued;
    {
        platform::MutexLock lock(mutex_);
        status_ = AuthenticationStatus::NotAuthenticated;
        queued.swap(requestQueue_);
    }
    for (const QVariantMap& request : queued) {
        const qint64 type = typeOf(request);
        if (type == pxrequest::Authenticate || !hasHandlerSlot(type))
            continue;
        if (const Handler handler = handlerFor(type))
            handler(QVariant(), error);
    }
}

void TSPXCommunicationHandler::showAlertMessage(const QString& text) {
    platform::Queue::main()->async([text] {
        platform::Alert alert;
        alert.alertStyle = platform::AlertStyle::Critical;
        alert.messageText = text;
        alert.addButtonWithTitle(QStringLiteral("OK"));
        platform::AlertPresenter::shared()->runModal(alert, nullptr);
    });
}

} // namespace tessera
