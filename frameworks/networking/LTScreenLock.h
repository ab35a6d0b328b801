#pragma once

#include <memory>

namespace platform {
template <typename T>
class SharedInstance;
}

// The screen's lock state as the session reports it, for the whole process.
// It starts from the session's state when first taken and follows the
// session's lock and unlock notifications from then on.
class LTScreenLock {
public:
    // The first call creates the instance and subscribes it.
    static std::shared_ptr<LTScreenLock> getInstance();
    // Tests: the next getInstance() makes a new one over the screen lock of
    // that moment.
    static void resetForTesting();

    ~LTScreenLock();
    LTScreenLock(const LTScreenLock&) = delete;
    LTScreenLock& operator=(const LTScreenLock&) = delete;

    bool isScreenLocked() const;

    // The notification handlers.
    void screenIsLocked();
    void screenIsUnlocked();

private:
    LTScreenLock();
    // The holder of getInstance(), and its factory: an instance subscribed
    // to the session's notifications.
    static platform::SharedInstance<LTScreenLock>& shared();
    static std::shared_ptr<LTScreenLock> make();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
