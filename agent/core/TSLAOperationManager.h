#pragma once

// Starts the agent's channels and keeps the host's messages in a small queue
// until the application's authentication reply has passed with code 0, then
// forwards them to the application in the order they arrived.
//
// Every request waits at most ten seconds from the moment it was queued; at
// most six wait at once, and a seventh is refused (the application is told
// with error 1001). A request whose forward the link reports as failed goes
// back to the head of the queue, within its own ten seconds.
//
// All queue work runs on the agent's main queue: stores of "AuthResponse" on
// the link's thread start their run there.

#include "agent/core/LACommunicationChannel.h"

#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/Timer.h"

#include <QVariant>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace agent {

class MessageQueue {
public:
    static constexpr int Capacity = 6;
    static constexpr std::chrono::seconds Expiry{10};

    using Block = std::function<void(const QVariant& request)>;
    using CountObserver = std::function<void(int oldCount, int newCount)>;

    // A queued request and when it expires, by the main queue's clock.
    struct Item {
        quint64 identifier = 0;
        QVariant data;
        std::chrono::nanoseconds deadline{};
        qint64 bytes = 0;  // about what the message takes in memory
    };

    MessageQueue() = default;
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    bool enqueueRequest(const QVariant& request);
    bool enqueueRequest(const QVariant& request, int index);
    void dequeueFirstRequest(const Block& block);
    void dequeueAllRequest(const Block& block);

    // Takes the first item off with its expiry still running; nothing when empty.
    std::optional<Item> takeFirst();
    // Puts an item taken off back at the head, unless it expired meanwhile or
    // the queue is full; false when it is dropped. Observers are not told.
    bool putBack(Item item);

    int count() const;
    // About the memory the queued messages take.
    qint64 queuedBytes() const;
    void setCountObserver(CountObserver observer);

private:
    bool insert(const QVariant& request, int index);
    // Drops the expired items one by one, then waits for the next deadline.
    void onTick();
    void armTimerLocked() TESSERA_REQUIRES(mutex_);
    void notify(int oldCount);

    mutable platform::Mutex mutex_;
    std::deque<Item> items_ TESSERA_GUARDED_BY(mutex_);
    quint64 nextIdentifier_ TESSERA_GUARDED_BY(mutex_) = 1;
    // One timer for the earliest deadline: a timer per request would pile up
    // at thousands of messages a second.
    platform::TimerPtr timer_ TESSERA_GUARDED_BY(mutex_);
    std::chrono::nanoseconds timerDeadline_ TESSERA_GUARDED_BY(mutex_){};
    CountObserver observer_ TESSERA_GUARDED_BY(mutex_);
};

class TSLAOperationManager : public std::enable_shared_from_this<TSLAOperationManager> {
public:
    static constexpr std::chrono::seconds RetryWithoutAuthentication{10};
    static constexpr std::chrono::seconds RetryAfterForward{1};

    static std::shared_ptr<TSLAOperationManager> defaultManager();
    static void resetForTesting();

    void processRequest();
    // The host socket's listen handler: a message, or a connection event.
    void listen(const QVariant& message, const platform::OptionalError& error);
    // The queue, once the first host event has made it.
    std::shared_ptr<MessageQueue> messageQueue() const;

    ~TSLAOperationManager();

private:
    TSLAOperationManager() = default;
    void start();
    void scheduleRun(std::chrono::seconds delay);
    void runOnMainQueue();

    mutable platform::Mutex mutex_;
    std::shared_ptr<MessageQueue> queue_ TESSERA_GUARDED_BY(mutex_);
    platform::Cancellable pendingRun_ TESSERA_GUARDED_BY(mutex_);
    std::optional<std::chrono::nanoseconds> pendingRunDue_ TESSERA_GUARDED_BY(mutex_);
    // Written once by start(), read by the destructor.
    platform::ObserverToken authResponseObservation_ = 0;
    platform::ObserverToken socketStateObservation_ = 0;
};

} // namespace agent
