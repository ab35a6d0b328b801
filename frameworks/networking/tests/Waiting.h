#pragma once

// Values that the framework's threads hand to a test, waited for with the
// shared deadline while the main event loop keeps running (the clients rebuild
// their connections on the main queue).

#include "testing/Waiting.h"

#include <QList>

#include <chrono>
#include <mutex>

namespace lintel_test {

using namespace std::chrono_literals;
using testing_support::Patience;
using testing_support::waitUntil;

// Values recorded from any thread, in order.
template <typename T>
class Recorded {
public:
    void append(const T& value) {
        std::lock_guard lock(mutex_);
        values_.append(value);
    }
    QList<T> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    qsizetype size() const {
        std::lock_guard lock(mutex_);
        return values_.size();
    }
    bool waitForCount(qsizetype count, std::chrono::milliseconds timeout = Patience) const {
        return waitUntil([&] { return size() >= count; }, timeout);
    }

private:
    mutable std::mutex mutex_;
    QList<T> values_;
};

} // namespace lintel_test
