#pragma once

// Waiting in tests for what another thread hands over, with a deadline, so that
// a broken test fails instead of hanging and a working one never sleeps.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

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

} // namespace testing_support
