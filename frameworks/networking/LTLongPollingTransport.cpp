#include "LTLongPollingTransport.h"

#include "LintelLog.h"
#include "ServerConnection.h"
#include "SessionListDelegate.h"
#include "TransportControllerDelegate.h"

#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Json.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/http/Session.h"

#include <chrono>

using platform::format;

namespace {

// After a refused poll, and after a poll that got no whole answer (the
// network is down, the reply broke off or ran over its limit or its time), the
// next one waits this long instead of hammering the server.
constexpr std::chrono::seconds RetryDelay{60};

constexpr int FirstFailureStatus = 300;

} // namespace

std::shared_ptr<LTLongPollingTransport> LTLongPollingTransport::create(Environment environment) {
    if (!environment.session)
        environment.session = platform::http::Session::shared();
    if (!environment.retryQueue)
        environment.retryQueue = platform::Queue::main();
    if (!environment.clock)
        environment.clock = platform::Clock::system();
    return std::shared_ptr<LTLongPollingTransport>(new LTLongPollingTransport(std::move(environment)));
}

LTLongPollingTransport::LTLongPollingTransport(Environment environment) : environment_(std::move(environment)) {}

void LTLongPollingTransport::longPoll(const Poll& poll) {
    {
        platform::MutexLock lock(mutex_);
        sessionId_ = poll.sessionId;
        serverUrl_ = poll.serverURL;
        callerDelegate_ = poll.callerDelegate;
    }
    const auto caller = poll.callerDelegate.lock();
    // A controller that is gone has nobody left to deliver to: the loop ends too.
    if (!caller || caller->isStopped()) {
        lintel::infoLog("-[LTLongPollingTransport longPoll:]", __LINE__, QStringLiteral("[LongPolling][STOPPED]"));
        return;
    }

    const QVariantMap body = requestBody();
    lintel::infoLog("-[LTLongPollingTransport longPoll:]", __LINE__,
                    format("[LongPolling][Connection Request][sessionId: %@][serverUrl: %@] requestdata:%@",
                           poll.sessionId, poll.serverURL, body));

    const auto request = ServerConnection::conxnReqToTWS(body, platform::stringValue(poll.sessionId), poll.serverURL, QString());
    const auto self = shared_from_this();
    environment_.session
        ->dataTask(request,
                   [self](const QByteArray& data, const std::optional<platform::http::Response>& response,
                          const platform::OptionalError& error) {
                       self->didComplete(data, response ? response->statusCode() : 0, response.has_value(), error);
                   })
        ->resume();
}

QVariantMap LTLongPollingTransport::requestBody() const {
    platform::MutexLock lock(mutex_);
    QVariantMap inputParams{{QStringLiteral("clientId"), platform::number(qint64(platform::intValue(sessionId_)))}};
    if (sessionList_)
        inputParams.insert(QStringLiteral("sessionIds"), *sessionList_);
    // Whole milliseconds, so the number goes out without a fraction.
    const qint64 timestamp = environment_.clock->currentTimeMillis();
    return QVariantMap{
        {QStringLiteral("channel"), QStringLiteral("events")},
        {QStringLiteral("timestamp"), platform::number(timestamp)},
        {QStringLiteral("inputParams"), inputParams},
    };
}

void LTLongPollingTransport::didComplete(const QByteArray& data, int statusCode, bool hasResponse,
                                        const platform::OptionalError& error) {
    lintel::infoLog("-[LTLongPollingTransport longPoll:]_block_invoke", __LINE__,
                    format("response status code: %ld", long(statusCode)));
    refreshSessionList();
    // A reply that broke off, ran over its limit or its time is no answer,
    // whatever its status said.
    if (error)
        lintel::infoLog("-[LTLongPollingTransport longPoll:]_block_invoke", __LINE__,
                        format("[LongPolling][Error] %@", *error));
    if (error || !hasResponse || statusCode >= FirstFailureStatus) {
        scheduleRetry();
        return;
    }
    // The next request goes out before this reply is handled, so that a stop
    // set meanwhile still lets the reply of the outstanding request through.
    longPoll(storedPoll());
    deliver(data);
}

void LTLongPollingTransport::refreshSessionList() {
    const auto source = sessionListDelegate();
    std::optional<QVariantList> list = source ? source->sessionList() : std::nullopt;
    platform::MutexLock lock(mutex_);
    sessionList_ = std::move(list);
}

void LTLongPollingTransport::scheduleRetry() {
    const auto self = shared_from_this();
    environment_.retryQueue->after(RetryDelay, [self] { self->conxnRetryAfterTimeout(); });
}

std::optional<QVariant> LTLongPollingTransport::eventsOfReply(const QByteArray& data) {
    if (data.isEmpty())
        return std::nullopt;
    auto parsed = platform::parseJson(data);
    if (!parsed || !platform::isDictionary(*parsed))
        return std::nullopt;
    const QVariant response = parsed->toMap().value(QStringLiteral("response"));
    if (!response.isValid() || platform::isNull(response))
        return std::nullopt;
    return std::move(parsed).value();
}

void LTLongPollingTransport::deliver(const QByteArray& data) {
    const auto events = eventsOfReply(data);
    if (!events)
        return;
    lintel::infoLog("-[LTLongPollingTransport longPoll:]_block_invoke", __LINE__,
                    QStringLiteral("response didReceiveData"));
    if (const auto caller = callerDelegate())
        caller->recvdData(*events);
}

void LTLongPollingTransport::conxnRetryAfterTimeout() {
    lintel::infoLog("-[LTLongPollingTransport conxnRetryAfterTimeout]", __LINE__, QStringLiteral("conxnRetryAfterTimeout"));
    longPoll(storedPoll());
}

LTLongPollingTransport::Poll LTLongPollingTransport::storedPoll() const {
    platform::MutexLock lock(mutex_);
    return Poll{sessionId_, serverUrl_, callerDelegate_};
}

std::shared_ptr<SessionListDelegate> LTLongPollingTransport::sessionListDelegate() const {
    platform::MutexLock lock(mutex_);
    return sessionListDelegate_.lock();
}

void LTLongPollingTransport::setSessionListDelegate(std::weak_ptr<SessionListDelegate> delegate) {
    platform::MutexLock lock(mutex_);
    sessionListDelegate_ = std::move(delegate);
}

std::shared_ptr<TransportControllerDelegate> LTLongPollingTransport::callerDelegate() const {
    platform::MutexLock lock(mutex_);
    return callerDelegate_.lock();
}

void LTLongPollingTransport::setCallerDelegate(std::weak_ptr<TransportControllerDelegate> delegate) {
    platform::MutexLock lock(mutex_);
    callerDelegate_ = std::move(delegate);
}

QVariant LTLongPollingTransport::sessionId() const {
    platform::MutexLock lock(mutex_);
    return sessionId_;
}

QString LTLongPollingTransport::serverUrl() const {
    platform::MutexLock lock(mutex_);
    return serverUrl_;
}

std::optional<QVariantList> LTLongPollingTransport::sessionList() const {
    platform::MutexLock lock(mutex_);
    return sessionList_;
}
