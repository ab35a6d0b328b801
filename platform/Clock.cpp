#include "platform/Clock.h"
#include "platform/Mutex.h"

#include <mutex>

namespace platform {

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    std::chrono::nanoseconds monotonic() const override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
};

} // namespace

std::shared_ptr<Clock> Clock::system() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

struct ManualClock::State {
    mutable platform::Mutex mutex;
    QDateTime wall TESSERA_GUARDED_BY(mutex);
    std::chrono::nanoseconds monotonic TESSERA_GUARDED_BY(mutex){0};
};

ManualClock::ManualClock(QDateTime start) : state_(std::make_shared<State>()) {
    state_->wall = start.toUTC();
}

QDateTime ManualClock::now() const {
    platform::MutexLock lock(state_->mutex);
    return state_->wall;
}

std::chrono::nanoseconds ManualClock::monotonic() const {
    platform::MutexLock lock(state_->mutex);
    return state_->monotonic;
}

void ManualClock::advance(std::chrono::nanoseconds by) {
    if (by <= std::chrono::nanoseconds::zero())
        return;  // monotonic time never goes back
    platform::MutexLock lock(state_->mutex);
    state_->monotonic += by;
    // QDateTime keeps milliseconds; carry the remainder so that many small
    // steps add up on the wall clock as they do on the monotonic one.
    const auto wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(state_->monotonic).count()
                        - std::chrono::duration_cast<std::chrono::milliseconds>(state_->monotonic - by).count();
    state_->wall = state_->wall.addMSecs(wallMs);
}

void ManualClock::setNow(const QDateTime& wall) {
    platform::MutexLock lock(state_->mutex);
    state_->wall = wall.toUTC();
}

} // namespace platform
