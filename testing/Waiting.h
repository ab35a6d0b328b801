#pragma once

// Waiting in tests for what another thread hands over, with a deadline, so that
// a broken test fails instead of hanging and a working one never sleeps.

#include "platform/Queue.h"

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace testing_support {

// How long a test waits for something that should happen at once; only a
// failing test ever waits this long.
inline constexpr std::chrono::milliseconds Patience = std::chrono::seconds(10);

// A value handed over from another thread. The first value put stays.
template <typename T>
class Slot {
public:
    void put(T value) {
        std::lock_guard lock(mutex_);
        if (!value_)
            value_ = std::move(value);
        cv_.notify_all();
    }

    std::optional<T> wait(std::chrono::milliseconds timeout = Patience) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, timeout, [this] { return value_.has_value(); });
        return value_;
    }

    bool isSet() {
        std::lock_guard lock(mutex_);
        return value_.has_value();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<T> value_;
};

// A flag that one thread sets and another waits for.
class Event {
public:
    void set() { slot_.put(true); }
    bool wait(std::chrono::milliseconds timeout = Patience) { return slot_.wait(timeout).has_value(); }
    bool isSet() { return slot_.isSet(); }

private:
    Slot<bool> slot_;
};

// Waits until the condition holds, running the calling thread's event loop
// meanwhile (work for the main queue and Qt's sockets arrives through it);
// false when it still does not hold after the timeout.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = Patience) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs the work that the main queue holds now; false when it did not run in
// time. Work that it posts runs at the next drain.
inline bool drainMainQueue() {
    bool drained = false;
    platform::Queue::main()->async([&drained] { drained = true; });
    return waitUntil([&] { return drained; });
}

} // namespace testing_support
