#pragma once

// What the shared-settings window's screens built in code share: the root
// widget with the elements named after their outlets, and work for the
// screen on the main queue that does nothing once the screen is gone.

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include "platform/WeakPtr.h"

namespace tessera {

class SharedSettingsScreen {
public:
    SharedSettingsScreen(const SharedSettingsScreen&) = delete;
    SharedSettingsScreen& operator=(const SharedSettingsScreen&) = delete;

    QWidget* view() const { return root_; }
    // The element of the outlet's name; none when the screen has no such element.
    QWidget* element(const char* name) const;
    QLabel* label(const char* name) const;

protected:
    explicit SharedSettingsScreen(const char* name);
    // The root goes with the screen unless a container took it.
    virtual ~SharedSettingsScreen();

    // On the main queue of the share flows, at once or after the delay.
    void onMain(std::function<void()> work, std::chrono::milliseconds delay = std::chrono::milliseconds(0)) const;

    QPointer<QWidget> root_;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<SharedSettingsScreen> weak_{this};
};

} // namespace tessera
