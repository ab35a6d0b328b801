#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include "platform/Mutex.h"

namespace platform {

// The process-wide instance of a stand-in service: made on first use by its
// factory, and replaceable, so that tests can install their fakes. A replaced
// instance is released outside the lock.
//
// Classes hand it on as `static std::shared_ptr<T> setShared(std::shared_ptr<T>)`,
// which returns what it replaced (nullptr when nothing was made yet), so that
// ScopedOverride can put that back.
template <typename T>
class SharedInstance {
public:
    using Factory = std::shared_ptr<T> (*)();

    explicit SharedInstance(Factory make) : make_(make) {}

    std::shared_ptr<T> get() {
        platform::MutexLock lock(mutex_);
        if (!instance_)
            instance_ = make_();
        return instance_;
    }

    // Installs `instance` (nullptr: the factory makes a new one on next use)
    // and returns the one it replaced, nullptr when none was made.
    std::shared_ptr<T> set(std::shared_ptr<T> instance) {
        platform::MutexLock lock(mutex_);
        return std::exchange(instance_, std::move(instance));
    }

private:
    platform::Mutex mutex_;
    std::shared_ptr<T> instance_ TESSERA_GUARDED_BY(mutex_);
    Factory make_ TESSERA_GUARDED_BY(mutex_);
};

// The process-wide instance of T that T's default constructor makes on first
// use: one per type in the whole program.
template <typename T>
SharedInstance<T>& defaultSharedInstance() {
    static SharedInstance<T> instance([] { return std::make_shared<T>(); });
    return instance;
}

// Replaces a process-wide instance for the life of a scope, in tests:
//
//     const platform::ScopedOverride alerts(&platform::AlertPresenter::setShared, fakeAlerts);
//
// The destructor puts back exactly what was there before, also "not made yet",
// so a test that fails early (an ASSERT returns from the test body) leaves no
// fake behind for the next test. Overrides nest; end them in reverse order.
template <typename T>
class ScopedOverride {
public:
    using Setter = std::shared_ptr<T> (*)(std::shared_ptr<T>);

    ScopedOverride(Setter set, std::type_identity_t<std::shared_ptr<T>> replacement)
        : set_(set), previous_(set(std::move(replacement))) {}
    ~ScopedOverride() { set_(std::move(previous_)); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    Setter set_;
    std::shared_ptr<T> previous_;
};

} // namespace platform
