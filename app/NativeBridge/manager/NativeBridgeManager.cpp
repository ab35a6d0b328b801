#include "app/NativeBridge/manager/NativeBridgeManager.h"

#include "app/NativeBridge/base/NativeBridgeLogger.h"
#include "app/NativeBridge/base/NativeBridgeData.h"
#include "app/NativeBridge/base/NativeBridgeConstants.h"
#include "app/NativeBridge/http/FeldsparNativeClient.h"
#include "app/NativeBridge/http/NetworkManager.h"
#include "platform/Clock.h"
#include "platform/JsonDecoding.h"
#include "platform/Mutex.h"

#include <atomic>
#include <mutex>

namespace tessera {

namespace {

namespace services = NativeBridgeConstants::ServiceConstants;

const QString InitiateFunction = QStringLiteral("initiateDiagnostics(withDetails:)");
const QString PollFunction = QStringLiteral("fetchDiagnosticsStatus()");
const QString TimeoutFunction = QStringLiteral("checkIfTimedout()");

void managerLog(NativeBridgeLogLevel level, const QString& message, const QString& function) {
    NB_LOG(level, message, function);
}

// The message of a client error's case.
QString clientErrorText(const platform::Error& error) {
    switch (error.code()) {
    case FeldsparNativeClientError::authenticationError: return QStringLiteral("Authentication failed.");
    case FeldsparNativeClientError::noAuthenticationStrategy: return QStringLiteral("No authentication strategy provided.");
    case FeldsparNativeClientError::invalidURL: return QStringLiteral("Invalid URL.");
    case FeldsparNativeClientError::malformedRequest: return QStringLiteral("Malformed request.");
    case FeldsparNativeClientError::getRequestWithBody: return QStringLiteral("Unsupported operation: GET request with body.");
    default: return QString();
    }
}

} // namespace

struct NativeBridgeManager::Impl {
    const HTTPHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                              {QStringLiteral("Accept"), QStringLiteral("application/json")}};
    platform::QueuePtr networkQueue;
    // Every request of the session carries it; stop() cancels it.
    platform::Cancellable token;

    mutable platform::Mutex mutex;
    std::shared_ptr<FeldsparNativeClient> nativeClient TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<FeldsparNativeClient> nativeClientForLongPolling TESSERA_GUARDED_BY(mutex);
    std::weak_ptr<NativeBridgeDelegate> delegate TESSERA_GUARDED_BY(mutex);
    std::optional<QString> diagSessionId TESSERA_GUARDED_BY(mutex);
    std::optional<BubbleState> bubbleState TESSERA_GUARDED_BY(mutex);
    std::atomic<qint64> currentBubbleStateStartTime{0};

    // Held while a state is delivered and while stopping.
    platform::RecursiveMutex delivery;
    bool stopped TESSERA_GUARDED_BY(delivery) = false;
};

std::shared_ptr<NativeBridgeManager> NativeBridgeManager::create(std::weak_ptr<NativeBridgeDelegate> delegate) {
    const auto network = NetworkManager::shared();
    return create(std::move(delegate), network->nativeClient(), network->nativeClientForLongPolling(), platform::Queue::global());
}

std::shared_ptr<NativeBridgeManager> NativeBridgeManager::create(std::weak_ptr<NativeBridgeDelegate> delegate,
                                                                 std::shared_ptr<FeldsparNativeClient> nativeClient,
                                                                 std::shared_ptr<FeldsparNativeClient> nativeClientForLongPolling,
                                                                 platform::QueuePtr networkQueue) {
    return std::shared_ptr<NativeBridgeManager>(new NativeBridgeManager(std::move(delegate), std::move(nativeClient),
                                                                        std::move(nativeClientForLongPolling), std::move(networkQueue)));
}

NativeBridgeManager::NativeBridgeManager(std::weak_ptr<NativeBridgeDelegate> delegate, std::shared_ptr<FeldsparNativeClient> nativeClient,
                                         std::shared_ptr<FeldsparNativeClient> nativeClientForLongPolling, platform::QueuePtr networkQueue)
    : d_(std::make_unique<Impl>()) {
    d_->delegate = std::move(delegate);
    d_->nativeClient = std::move(nativeClient);
    d_->nativeClientForLongPolling = std::move(nativeClientForLongPolling);
    d_->networkQueue = networkQueue ? std::move(networkQueue) : platform::Queue::global();
}

NativeBridgeManager::~NativeBridgeManager() {
    d_->token.cancel();
}

void NativeBridgeManager::stop() {
    {
        platform::RecursiveMutexLock lock(d_->delivery);
        d_->stopped = true;
    }
    d_->token.cancel();
}

std::shared_ptr<FeldsparNativeClient> NativeBridgeManager::nativeClient() const {
    platform::MutexLock lock(d_->mutex);
    return d_->nativeClient;
}

std::shared_ptr<FeldsparNativeClient> NativeBridgeManager::nativeClientForLongPolling() const {
    platform::MutexLock lock(d_->mutex);
    return d_->nativeClientForLongPolling;
}

std::shared_ptr<NativeBridgeDelegate> NativeBridgeManager::delegate() const {
    platform::MutexLock lock(d_->mutex);
    return d_->delegate.lock();
}

void NativeBridgeManager::setDelegate(std::weak_ptr<NativeBridgeDelegate> delegate) {
    platform::MutexLock lock(d_->mutex);
    d_->delegate = std::move(delegate);
}

std::optional<QString> NativeBridgeManager::diagSessionId() const {
    platform::MutexLock lock(d_->mutex);
    return d_->diagSessionId;
}

void NativeBridgeManager::setDiagSessionId(std::optional<QString> id) {
    platform::MutexLock lock(d_->mutex);
    d_->diagSessionId = std::move(id);
}

std::optional<BubbleState> NativeBridgeManager::bubbleState() const {
    platform::MutexLock lock(d_->mutex);
    return d_->bubbleState;
}

void NativeBridgeManager::setBubbleState(std::optional<BubbleState> state) {
    platform::MutexLock lock(d_->mutex);
    d_->bubbleState = state;
}

qint64 NativeBridgeManager::currentBubbleStateStartTime() const {
    return d_->currentBubbleStateStartTime.load();
}

void NativeBridgeManager::setCurrentBubbleStateStartTime(qint64 milliseconds) {
    d_->currentBubbleStateStartTime.store(milliseconds);
}

qint64 NativeBridgeManager::now() const {
    return d_->networkQueue->clock().currentTimeMillis();
}

void NativeBridgeManager::deliver(NativeBridgeState state, const QString& statusMessage) {
    platform::RecursiveMutexLock lock(d_->delivery);
    if (d_->stopped)
        return;
    if (const auto delegate = this->delegate())
        delegate->didReceivedUpdate(state, statusMessage);
}

void NativeBridgeManager::initiateDiagnostics(const NBSessionPayload& details) {
    managerLog(NativeBridgeLogLevel::debug, QString(), InitiateFunction);
    const std::weak_ptr<NativeBridgeManager> weak = weak_from_this();
    d_->networkQueue->async([weak, details] {
        if (const auto self = weak.lock())
            self->startSession(details);
    });
}

void NativeBridgeManager::startSession(const NBSessionPayload& details) {
    const auto client = nativeClient();
    if (!client || d_->token.isCancelled())
        return;
    setCurrentBubbleStateStartTime(now());
    const std::weak_ptr<NativeBridgeManager> weak = weak_from_this();
    client->send(
        HTTPMethod::POST, services::sessionsPath, d_->headers, std::nullopt, details.toJson(),
        [weak](platform::Expected<HTTPReply> reply) {
            if (const auto self = weak.lock())
                self->handleSessionReply(reply);
        },
        d_->token);
}

void NativeBridgeManager::handleSessionReply(const platform::Expected<HTTPReply>& reply) {
    if (d_->token.isCancelled())
        return;
    const NativeBridgeState failed = NativeBridgeState::notificationFailed;
    if (!reply) {
        if (FeldsparNativeClientError::is(reply.error())) {
            handleFeldsparClientError(failed, reply.error(), true);
        } else {
            const QString description = reply.error().localizedDescription();
            managerLog(NativeBridgeLogLevel::error, QStringLiteral("Exception encountered for session service=") + description, InitiateFunction);
            deliver(failed, description);
        }
        return;
    }
    managerLog(NativeBridgeLogLevel::debug, QStringLiteral("session service call finished"), InitiateFunction);
    const platform::Expected<NBSessionResponse> response = platform::decodeJson<NBSessionResponse>(reply->body);
    if (!response) {
        handleDecodingError(failed, response.error(), true);
        return;
    }
    managerLog(NativeBridgeLogLevel::debug, QStringLiteral("initiateDiagnostics response=") + bodyTextForLog(reply->body), InitiateFunction);
    if (response->responseCode != NativeBridgeConstants::ErrorCode::success) {
        deliver(failed, response->responseMessage);
        return;
    }
    setBubbleState(BubbleState::notificationSuccess);
    deliver(NativeBridgeState::notificationSuccess, response->responseMessage);
    setDiagSessionId(response->data.diagInfo.diagSessionId);
    fetchDiagnosticsStatus();
}

void NativeBridgeManager::fetchDiagnosticsStatus() {
    managerLog(NativeBridgeLogLevel::debug, QString(), PollFunction);
    const std::weak_ptr<NativeBridgeManager> weak = weak_from_this();
    d_->networkQueue->async([weak] {
        const auto self = weak.lock();
        if (!self || !self->nativeClientForLongPolling() || !self->diagSessionId())
            return;
        self->pollOnce();
    });
}

void NativeBridgeManager::pollOnce() {
    const std::optional<QString> sessionId = diagSessionId();
    const auto client = nativeClientForLongPolling();
    if (!sessionId || !client || d_->token.isCancelled())
        return;
    if (checkIfTimedout()) {
        switch (bubbleState().value_or(BubbleState::diagnosticsCompleted)) {
        case BubbleState::notificationSuccess:
            deliver(NativeBridgeState::inviteTimedOut, QStringLiteral("Diagnostics failed due to invite timeout..."));
            break;
        case BubbleState::inviteAccepted:
            deliver(NativeBridgeState::termsTimedOut, QStringLiteral("Diagnostics failed due to t&c timeout..."));
            break;
        case BubbleState::diagnosticsStarted:
            deliver(NativeBridgeState::diagnosticsFailed, QStringLiteral("Diagnostics failed due to timeout..."));
            break;
        case BubbleState::diagnosticsCompleted: break;
        }
        return;
    }
    const NBDiagData poll{NBDiagInfo{*sessionId, std::nullopt}, now()};
    const std::weak_ptr<NativeBridgeManager> weak = weak_from_this();
    client->send(
        HTTPMethod::POST, services::notificationsPath, d_->headers, std::nullopt, poll.toJson(),
        [weak](platform::Expected<HTTPReply> reply) {
            if (const auto self = weak.lock())
                self->handlePollReply(reply);
        },
        d_->token);
}

void NativeBridgeManager::handlePollReply(const platform::Expected<HTTPReply>& reply) {
    if (d_->token.isCancelled())
        return;
    const NativeBridgeState failed = NativeBridgeState::diagnosticsFailed;
    if (!reply) {
        if (FeldsparNativeClientError::is(reply.error())) {
            handleFeldsparClientError(failed, reply.error(), false);
        } else {
            managerLog(NativeBridgeLogLevel::error,
                       QStringLiteral("Exception encountered for notification service=") + reply.error().localizedDescription(), PollFunction);
        }
        return;
    }
    managerLog(NativeBridgeLogLevel::debug, QStringLiteral("notification service call got finished"), PollFunction);
    managerLog(NativeBridgeLogLevel::debug, QStringLiteral("fetchDiagnostics response=") + bodyTextForLog(reply->body), PollFunction);
    const platform::Expected<NBDiagStatusResponse> status = platform::decodeJson<NBDiagStatusResponse>(reply->body);
    if (!status) {
        handleDecodingError(failed, status.error(), false);
        return;
    }
    if (status->responseCode != NativeBridgeConstants::ErrorCode::success) {
        managerLog(NativeBridgeLogLevel::debug, QStringLiteral("diagStatusResponse.responseCode is not successful"), PollFunction);
        deliver(NativeBridgeState::inviteDeclined, status->responseMessage);
        return;
    }
    if (!status->response) {
        managerLog(NativeBridgeLogLevel::debug, QStringLiteral("diagStatusResponse.response is nil"), PollFunction);
        fetchDiagnosticsStatus();
        return;
    }
    const QString& message = status->responseMessage;
    for (const NBEventData& event : *status->response) {
        const std::optional<NBEventType> type = eventTypeFromRawValue(event.eventId);
        if (!type)
            continue;
        switch (*type) {
        case NBEventType::retry: fetchDiagnosticsStatus(); break;
        case NBEventType::invitationAccepted:
            setBubbleState(BubbleState::inviteAccepted);
            deliver(NativeBridgeState::inviteAccepted, message);
            fetchDiagnosticsStatus();
            break;
        case NBEventType::invitationDeclined: deliver(NativeBridgeState::inviteDeclined, message); break;
        case NBEventType::sessionStarted:
            setBubbleState(BubbleState::diagnosticsStarted);
            deliver(NativeBridgeState::diagnosticsStarted, message);
            fetchDiagnosticsStatus();
            break;
        case NBEventType::sessionPassed: deliver(NativeBridgeState::diagnosticsCompleted, message); break;
        case NBEventType::sessionFailed: deliver(NativeBridgeState::diagnosticsFailed, message); break;
        }
    }
}

bool NativeBridgeManager::checkIfTimedout() {
    const qint64 elapsed = (now() - currentBubbleStateStartTime() + 1) / 1000;
    managerLog(NativeBridgeLogLevel::info, QStringLiteral("Time elapsed: %1 seconds").arg(elapsed), TimeoutFunction);
    const std::optional<NBConfigurations> configurations = NativeBridgeData::shared()->nativeBridgeConfigurations();
    if (!configurations) {
        managerLog(NativeBridgeLogLevel::info, QStringLiteral("Session timeout not configured."), TimeoutFunction);
        return false;
    }
    if (configurations->sessionStatusTimeout >= elapsed)
        return false;
    managerLog(NativeBridgeLogLevel::info,
               QStringLiteral("Session timeout occurred. %1 seconds have passed.").arg(configurations->sessionStatusTimeout), TimeoutFunction);
    return true;
}

void NativeBridgeManager::handleDecodingError(NativeBridgeState state, const platform::Error& error, bool sendTrigger) {
    const QVariantMap info = error.userInfo();
    const QString failure = info.value(platform::JsonDecodingFailureKey).toString();
    const QString type = info.value(platform::JsonDecodingExpectedTypeKey).toString();
    const QString context = info.value(platform::Error::DebugDescriptionKey).toString();
    QString message;
    if (failure == QLatin1String("typeMismatch"))
        message = QStringLiteral("Type mismatch error for type '") + type + QStringLiteral("': ") + context;
    else if (failure == QLatin1String("valueNotFound"))
        message = QStringLiteral("Value not found for type '") + type + QStringLiteral("': ") + context;
    else if (failure == QLatin1String("keyNotFound"))
        message = QStringLiteral("Key not found '") + info.value(platform::JsonDecodingKeyKey).toString() + QStringLiteral("': ") + context;
    else if (failure == QLatin1String("dataCorrupted"))
        message = QStringLiteral("Data corrupted: ") + context;
    else
        message = QStringLiteral("Unknown decoding error: ") + error.localizedDescription();
    managerLog(NativeBridgeLogLevel::error, message, QStringLiteral("handleDecodingError(state:_:sendTrigger:)"));
    if (sendTrigger)
        deliver(state, QStringLiteral("Decoding error occurred."));
}

void NativeBridgeManager::handleFeldsparClientError(NativeBridgeState state, const platform::Error& error, bool sendTrigger) {
    managerLog(NativeBridgeLogLevel::error, QStringLiteral("FeldsparNativeClientError: ") + clientErrorText(error),
               QStringLiteral("handleFeldsparClientError(state:_:sendTrigger:)"));
    if (sendTrigger)
        deliver(state, QStringLiteral("FeldsparNativeClientError encountered."));
}

} // namespace tessera
