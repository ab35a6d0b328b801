#pragma once

#include "platform/Queue.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// A one-shot or repeating timer whose action runs on a queue, timed by that
// queue's clock (so a ManualQueue drives it in tests).
//
// A repeating timer keeps its schedule (first fire + n * interval); a firing
// that comes late runs once and the timer goes on with the next time still
// ahead. The timer runs until invalidated or until its last handle is
// dropped; invalidate() may be called from any thread, also from the action,
// and no action starts after it returned (one already running finishes).
class Timer {
public:
    using Action = std::function<void()>;
    using Duration = Queue::Duration;

    // Fires once, `delay` from now.
    static std::shared_ptr<Timer> singleShot(QueuePtr queue, Duration delay, Action action);
    // Fires every `interval`, first `firstDelay` from now (by default after one
    // interval). An interval below 0.1 ms is taken as 0.1 ms.
    static std::shared_ptr<Timer> repeating(QueuePtr queue, Duration interval, Action action);
    static std::shared_ptr<Timer> repeating(QueuePtr queue, Duration interval, Duration firstDelay, Action action);

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void invalidate();
    bool isValid() const;
    bool repeats() const;

    // The repeat interval; zero for a one-shot timer.
    Duration timeInterval() const;
    // When the timer fires next, by the queue's clock; invalid once the timer is.
    QDateTime fireDate() const;
    // Time left until the next firing (zero when due or invalid).
    Duration timeUntilFire() const;

private:
    struct State;
    explicit Timer(std::shared_ptr<State> state);
    static std::shared_ptr<Timer> make(QueuePtr queue, Duration firstDelay, Duration interval, Action action);
    std::shared_ptr<State> state_;
};

using TimerPtr = std::shared_ptr<Timer>;

} // namespace platform
