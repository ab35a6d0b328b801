#include "LTScreenLock.h"

#include "agent/logger/StandardLog.h"
#include "platform/session/ScreenLock.h"

#include <atomic>
#include <mutex>

using platform::ScreenLock;

namespace {

std::mutex instanceLock;
std::shared_ptr<LTScreenLock> instance;

} // namespace

struct LTScreenLock::Impl {
    std::shared_ptr<ScreenLock> session = ScreenLock::shared();
    std::atomic<bool> screenLocked{false};
    platform::ObserverToken lockedObserver = 0;
    platform::ObserverToken unlockedObserver = 0;
};

std::shared_ptr<LTScreenLock> LTScreenLock::getInstance() {
    std::lock_guard lock(instanceLock);
    if (instance)
        return instance;
    instance.reset(new LTScreenLock());
    const std::weak_ptr<LTScreenLock> weak = instance;
    Impl& impl = *instance->impl_;
    impl.lockedObserver = impl.session->addObserver(ScreenLock::LockedNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock())
            self->screenIsLocked();
    });
    impl.unlockedObserver = impl.session->addObserver(ScreenLock::UnlockedNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock())
            self->screenIsUnlocked();
    });
    // The state the session is in already, read once the notifications are heard.
    impl.screenLocked = impl.session->isLocked();
    return instance;
}

void LTScreenLock::resetForTesting() {
    std::shared_ptr<LTScreenLock> previous;
    std::lock_guard lock(instanceLock);
    previous = std::exchange(instance, nullptr);
}

LTScreenLock::LTScreenLock() : impl_(std::make_unique<Impl>()) {}

LTScreenLock::~LTScreenLock() {
    impl_->session->removeObserver(impl_->lockedObserver);
    impl_->session->removeObserver(impl_->unlockedObserver);
}

bool LTScreenLock::isScreenLocked() const {
    return impl_->screenLocked;
}

void LTScreenLock::screenIsLocked() {
    agent::standardLog(QStringLiteral("Screen locked"));
    impl_->screenLocked = true;
}

void LTScreenLock::screenIsUnlocked() {
    agent::standardLog(QStringLiteral("Screen is unlocked"));
    impl_->screenLocked = false;
}
