#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace platform {

// The process-wide instance of a stand-in service: made on first use by its
// factory, and replaceable, so that tests can install their fakes. A replaced
// instance is released outside the lock.
template <typename T>
class SharedInstance {
public:
    using Factory = std::shared_ptr<T> (*)();

    explicit SharedInstance(Factory make) : make_(make) {}

    std::shared_ptr<T> get() {
        std::lock_guard lock(mutex_);
        if (!instance_)
            instance_ = make_();
        return instance_;
    }

    void set(std::shared_ptr<T> instance) {
        std::shared_ptr<T> previous;
        std::lock_guard lock(mutex_);
        previous = std::exchange(instance_, std::move(instance));
    }

private:
    std::mutex mutex_;
    std::shared_ptr<T> instance_;
    Factory make_;
};

} // namespace platform
