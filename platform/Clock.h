#pragma once

#include <QDateTime>

#include <chrono>
#include <memory>

namespace platform {

// Wall time and monotonic time, injectable so that tests control both.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time (UTC).
    virtual QDateTime now() const = 0;
    // Monotonic time since an arbitrary origin; never goes back.
    virtual std::chrono::nanoseconds monotonic() const = 0;

    // Milliseconds since 1970-01-01 UTC of now().
    qint64 currentTimeMillis() const { return now().toMSecsSinceEpoch(); }

    // The real clock.
    static std::shared_ptr<Clock> system();
};

// A clock that moves only when told to; both times advance together. Copies
// share one time, so a test and the queue it drives read the same clock.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));

    QDateTime now() const override;
    std::chrono::nanoseconds monotonic() const override;

    void advance(std::chrono::nanoseconds by);
    void setNow(const QDateTime& wall);  // moves wall time only

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform
