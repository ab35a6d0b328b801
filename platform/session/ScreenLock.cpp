#include "platform/session/ScreenLock.h"

#include "platform/session/LogindScreenLock.h"

#include <atomic>
#include <mutex>

namespace platform {

struct ScreenLock::Impl {
    std::atomic<bool> locked{false};
    NotificationCenter center;
};

namespace {

std::mutex sharedLock;
std::shared_ptr<ScreenLock> sharedScreenLock;

} // namespace

ScreenLock::ScreenLock() : impl_(std::make_unique<Impl>()) {}

ScreenLock::~ScreenLock() = default;

std::shared_ptr<ScreenLock> ScreenLock::shared() {
    std::lock_guard lock(sharedLock);
    if (!sharedScreenLock)
        sharedScreenLock = std::make_shared<LogindScreenLock>();
    return sharedScreenLock;
}

void ScreenLock::setShared(std::shared_ptr<ScreenLock> screenLock) {
    std::shared_ptr<ScreenLock> previous;  // released outside the lock
    std::lock_guard lock(sharedLock);
    previous = std::exchange(sharedScreenLock, std::move(screenLock));
}

bool ScreenLock::isLocked() const {
    return impl_->locked;
}

ObserverToken ScreenLock::addObserver(const QString& name, NotificationCenter::Handler handler, QueuePtr queue) {
    return impl_->center.addObserver(name, this, std::move(handler), std::move(queue));
}

void ScreenLock::removeObserver(ObserverToken token) {
    impl_->center.removeObserver(token);
}

// Changes come from one source, one after the other.
void ScreenLock::setLocked(bool locked) {
    if (impl_->locked.exchange(locked) == locked)
        return;
    impl_->center.post(locked ? LockedNotification : UnlockedNotification, this);
}

} // namespace platform
