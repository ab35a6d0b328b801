#include "platform/ManualQueue.h"

#include "platform/DelayedWork.h"
#include "platform/Mutex.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace platform {

struct ManualQueue::Impl {
    QString label;
    ManualClock clock;
    mutable platform::Mutex mutex;
    detail::DelayedHeap items TESSERA_GUARDED_BY(mutex);
    quint64 sequence TESSERA_GUARDED_BY(mutex) = 0;
    bool running TESSERA_GUARDED_BY(mutex) = false;

    void push(Duration due, Work work) {
        platform::MutexLock lock(mutex);
        items.push({due, sequence++, std::move(work)});
    }

    // Takes the earliest item due by `until`, or nothing.
    std::optional<detail::DelayedWork> takeDue(Duration until) {
        platform::MutexLock lock(mutex);
        if (items.empty() || items.top().due > until)
            return std::nullopt;
        return detail::takeEarliest(items);
    }
};

std::shared_ptr<ManualQueue> ManualQueue::create(const QString& label, ManualClock clock) {
    return std::shared_ptr<ManualQueue>(new ManualQueue(label, std::move(clock)));
}

ManualQueue::ManualQueue(const QString& label, ManualClock clock) : impl_(std::make_unique<Impl>()) {
    impl_->label = label;
    impl_->clock = std::move(clock);
}

ManualQueue::~ManualQueue() = default;

void ManualQueue::async(Work work) {
    impl_->push(impl_->clock.monotonic(), std::move(work));
}

void ManualQueue::schedule(Duration delay, Work work) {
    impl_->push(impl_->clock.monotonic() + delay, std::move(work));
}

void ManualQueue::sync(Work work) {
    runMarked(work);
}

bool ManualQueue::isCurrent() const {
    return heldByCallingThread();
}

const Clock& ManualQueue::clock() const {
    return impl_->clock;
}

QString ManualQueue::label() const {
    return impl_->label;
}

ManualClock& ManualQueue::manualClock() {
    return impl_->clock;
}

std::size_t ManualQueue::runUntilIdle() {
    return advance(Duration::zero());
}

std::size_t ManualQueue::advance(Duration by) {
    {
        platform::MutexLock lock(impl_->mutex);
        if (impl_->running)
            return 0;  // re-entered from its own work: the outer call runs what comes due
        impl_->running = true;
    }
    struct Done {
        Impl& impl;
        ~Done() {
            platform::MutexLock lock(impl.mutex);
            impl.running = false;
        }
    } done{*impl_};

    const Duration target = impl_->clock.monotonic() + std::max(by, Duration::zero());
    std::size_t ran = 0;
    while (auto item = impl_->takeDue(target)) {
        impl_->clock.advance(item->due - impl_->clock.monotonic());
        runMarked(item->work);
        ++ran;
    }
    impl_->clock.advance(target - impl_->clock.monotonic());
    return ran;
}

std::size_t ManualQueue::pendingCount() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->items.size();
}

} // namespace platform
