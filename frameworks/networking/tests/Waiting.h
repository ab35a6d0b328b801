#pragma once

// Waiting for what other threads and processes do, with a deadline; the main
// event loop keeps running meanwhile (the clients rebuild their connections on
// the main queue).

#include "testing/Waiting.h"

#include <QCoreApplication>
#include <QList>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace lintel_test {

using namespace std::chrono_literals;
using testing_support::Patience;

inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = Patience) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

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
