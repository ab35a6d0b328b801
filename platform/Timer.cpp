#include "platform/Timer.h"

#include "platform/Clock.h"
#include "platform/Mutex.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

// The platform's floor for a repeat interval; a zero interval would fire
// without end at one instant.
constexpr Queue::Duration MinimumInterval = std::chrono::microseconds(100);

} // namespace

struct Timer::State : std::enable_shared_from_this<Timer::State> {
    State(QueuePtr queue, Duration interval) : queue(std::move(queue)), interval(interval) {}

    const QueuePtr queue;
    const Duration interval;  // zero: one-shot

    mutable platform::Mutex mutex;
    bool valid TESSERA_GUARDED_BY(mutex) = true;
    Duration nextDue TESSERA_GUARDED_BY(mutex){0};  // by the queue's monotonic clock
    std::shared_ptr<Action> action TESSERA_GUARDED_BY(mutex);
    Cancellable pending TESSERA_GUARDED_BY(mutex);

    Duration now() const { return queue->clock().monotonic(); }

    // Caller holds the lock.
    void scheduleLocked() TESSERA_REQUIRES(mutex) {
        std::weak_ptr<State> weak = weak_from_this();
        pending = queue->after(nextDue - now(), [weak] {
            if (auto state = weak.lock())
                state->fire();
        });
    }

    void fire() {
        std::shared_ptr<Action> run;
        {
            platform::MutexLock lock(mutex);
            if (!valid)
                return;
            run = action;
            if (interval > Duration::zero()) {
                const Duration current = now();
                nextDue += interval;
                if (nextDue <= current)  // late: skip the firings already missed
                    nextDue += ((current - nextDue) / interval + 1) * interval;
                scheduleLocked();
            } else {
                valid = false;
                action.reset();
            }
        }
        (*run)();
    }

    void invalidate() {
        std::shared_ptr<Action> dropped;  // released outside the lock
        platform::MutexLock lock(mutex);
        valid = false;
        pending.cancel();
        dropped = std::move(action);
    }
};

std::shared_ptr<Timer> Timer::singleShot(QueuePtr queue, Duration delay, Action action) {
    return make(std::move(queue), delay, Duration::zero(), std::move(action));
}

std::shared_ptr<Timer> Timer::repeating(QueuePtr queue, Duration interval, Action action) {
    interval = std::max(interval, MinimumInterval);
    return make(std::move(queue), interval, interval, std::move(action));
}

std::shared_ptr<Timer> Timer::repeating(QueuePtr queue, Duration interval, Duration firstDelay, Action action) {
    return make(std::move(queue), firstDelay, std::max(interval, MinimumInterval), std::move(action));
}

std::shared_ptr<Timer> Timer::make(QueuePtr queue, Duration firstDelay, Duration interval, Action action) {
    auto state = std::make_shared<State>(std::move(queue), interval);
    platform::MutexLock lock(state->mutex);
    state->action = std::make_shared<Action>(std::move(action));
    state->nextDue = state->now() + std::max(firstDelay, Duration::zero());
    state->scheduleLocked();
    return std::shared_ptr<Timer>(new Timer(state));
}

Timer::Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}

Timer::~Timer() {
    state_->invalidate();
}

void Timer::invalidate() {
    state_->invalidate();
}

bool Timer::isValid() const {
    platform::MutexLock lock(state_->mutex);
    return state_->valid;
}

bool Timer::repeats() const {
    platform::MutexLock lock(state_->mutex);
    return state_->interval > Duration::zero();
}

Timer::Duration Timer::timeInterval() const {
    platform::MutexLock lock(state_->mutex);
    return state_->interval;
}

QDateTime Timer::fireDate() const {
    platform::MutexLock lock(state_->mutex);
    if (!state_->valid)
        return {};
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(state_->nextDue - state_->now());
    return state_->queue->clock().now().addMSecs(remaining.count());
}

Timer::Duration Timer::timeUntilFire() const {
    platform::MutexLock lock(state_->mutex);
    if (!state_->valid)
        return Duration::zero();
    return std::max(state_->nextDue - state_->now(), Duration::zero());
}

} // namespace platform
