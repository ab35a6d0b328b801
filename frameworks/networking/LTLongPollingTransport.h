#pragma once

#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class Clock;
class Queue;
namespace http {
class Session;
}
} // namespace platform

class SessionListDelegate;
class TransportControllerDelegate;

// HTTP long polling against the event server: one request stands at a time,
// and each reply starts the next poll. The loop keeps the transport alive (the
// outstanding request's completion or the pending retry holds it) and ends at
// the first poll that finds the caller delegate stopped or gone.
class LTLongPollingTransport : public std::enable_shared_from_this<LTLongPollingTransport> {
public:
    // What the polls run on; empty members take the process's own.
    struct Environment {
        std::shared_ptr<platform::http::Session> session;  // the shared URL session
        std::shared_ptr<platform::Queue> retryQueue;       // the main queue
        std::shared_ptr<const platform::Clock> clock;      // the system clock
    };

    // The argument of longPoll.
    struct Poll {
        QVariant sessionId;  // text or number: the poll's client identifier
        QString serverURL;
        std::weak_ptr<TransportControllerDelegate> callerDelegate;
    };

    static std::shared_ptr<LTLongPollingTransport> create(Environment environment = {});

    // One poll cycle.
    void longPoll(const Poll& poll);
    // Polls again with what the last poll stored.
    void conxnRetryAfterTimeout();

    std::shared_ptr<SessionListDelegate> sessionListDelegate() const;
    void setSessionListDelegate(std::weak_ptr<SessionListDelegate> delegate);
    std::shared_ptr<TransportControllerDelegate> callerDelegate() const;
    void setCallerDelegate(std::weak_ptr<TransportControllerDelegate> delegate);

    QVariant sessionId() const;
    QString serverUrl() const;
    // The identifiers fetched at the last reply; none before the first.
    std::optional<QVariantList> sessionList() const;

    // What a poll's reply hands to the caller: the parsed reply when it is a
    // JSON object with a "response" that is not null; none otherwise.
    static std::optional<QVariant> eventsOfReply(const QByteArray& data);

private:
    explicit LTLongPollingTransport(Environment environment);

    QVariantMap requestBody() const;
    Poll storedPoll() const;
    void didComplete(const QByteArray& data, int statusCode, bool hasResponse, const platform::OptionalError& error);
    void refreshSessionList();
    void scheduleRetry();
    void deliver(const QByteArray& data);

    const Environment environment_;
    mutable platform::Mutex mutex_;
    QVariant sessionId_ TESSERA_GUARDED_BY(mutex_);
    QString serverUrl_ TESSERA_GUARDED_BY(mutex_);
    std::optional<QVariantList> sessionList_ TESSERA_GUARDED_BY(mutex_);
    std::weak_ptr<SessionListDelegate> sessionListDelegate_ TESSERA_GUARDED_BY(mutex_);
    std::weak_ptr<TransportControllerDelegate> callerDelegate_ TESSERA_GUARDED_BY(mutex_);
};
