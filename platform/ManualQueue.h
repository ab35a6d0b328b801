#pragma once

#include "platform/Clock.h"
#include "platform/Queue.h"

#include <cstddef>

namespace platform {

// A queue in virtual time for tests. Nothing runs until the test drives it:
// work runs only inside runUntilIdle() and advance(), on the calling thread, in
// order of due time and then in the order it was added. Work added while the
// queue runs runs in the same call when it is due by then.
//
// Delays of `after` are measured by the queue's ManualClock, which the test
// shares (manualClock(); copies of a ManualClock share one time). While a
// delayed item runs, the clock stands at the item's due time.
//
// async/after may be called from any thread. sync runs the work in place, on
// the calling thread, marked as this queue's work: it does not wait for the
// work already queued.
class ManualQueue : public Queue {
public:
    static std::shared_ptr<ManualQueue> create(const QString& label = QStringLiteral("manual"),
                                               ManualClock clock = ManualClock());
    ~ManualQueue() override;

    void async(Work work) override;
    void sync(Work work) override;
    bool isCurrent() const override;
    const Clock& clock() const override;
    bool isSerial() const override { return true; }
    QString label() const override;

    ManualClock& manualClock();

    // Runs everything due now, including work that comes due meanwhile; returns
    // how many items ran. Calls from inside the queue's own work do nothing.
    std::size_t runUntilIdle();

    // Moves the clock forward by `by`, running each item as its time comes, and
    // leaves the clock `by` later than it was; returns how many items ran.
    std::size_t advance(Duration by);

    // Items waiting, due or not (cancelled ones are counted until their time).
    std::size_t pendingCount() const;

    // Marks the calling thread as running this queue's work while it lives,
    // as sync() does for one call: a test calls an object that belongs to the
    // queue as the queue's own work would. Work it adds waits for the queue.
    class AsItsWork : MarkedScope {
    public:
        explicit AsItsWork(ManualQueue& queue) : MarkedScope(&queue) {}
    };

protected:
    void schedule(Duration delay, Work work) override;

private:
    ManualQueue(const QString& label, ManualClock clock);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
