#pragma once

// Screens for tests: the list the test set.

#include "platform/gui/Screens.h"

#include <mutex>

namespace platform {

class FakeScreens : public Screens {
public:
    void setScreens(QList<Screen> screens) {
        std::lock_guard lock(mutex_);
        screens_ = std::move(screens);
    }
    QList<Screen> screens() const override {
        std::lock_guard lock(mutex_);
        return screens_;
    }

private:
    mutable std::mutex mutex_;
    QList<Screen> screens_;
};

} // namespace platform
