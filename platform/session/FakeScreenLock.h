#pragma once

// A screen lock that tests lock and unlock.

#include "platform/session/ScreenLock.h"

namespace platform {

class FakeScreenLock : public ScreenLock {
public:
    explicit FakeScreenLock(bool locked = false) { setLocked(locked); }
    void lock() { setLocked(true); }
    void unlock() { setLocked(false); }
};

} // namespace platform
