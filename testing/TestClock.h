#pragma once

#include "platform/ManualQueue.h"

#include <QDateTime>

#include <chrono>
#include <memory>

namespace testing_support {

// A ManualQueue-driven test clock: hand queue() to the code under test as the
// queue of its timers and delays, then move time with advance(). The queue's
// ManualClock is the one clock() returns.
class TestClock {
public:
    using Duration = platform::Queue::Duration;

    explicit TestClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));

    const std::shared_ptr<platform::ManualQueue>& queue() const { return queue_; }
    platform::ManualClock& clock() { return queue_->manualClock(); }

    QDateTime now() const { return queue_->clock().now(); }
    Duration monotonic() const { return queue_->clock().monotonic(); }

    // Moves time forward, running the work that comes due; returns how many
    // items ran.
    std::size_t advance(Duration by) { return queue_->advance(by); }
    std::size_t runUntilIdle() { return queue_->runUntilIdle(); }

private:
    std::shared_ptr<platform::ManualQueue> queue_;
};

} // namespace testing_support
