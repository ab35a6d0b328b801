#pragma once

// The two timers of a console session key on screen: its lifetime (the key
// expires after the configured minutes; a new key ends the old one's
// lifetime) and the window timer that brings the application back in front
// of a console that is starting. Both run on a queue (virtual time in tests).

#include "platform/Queue.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>

namespace tessera::console {

class SessionKeyExpiry {
public:
    static constexpr std::chrono::minutes DefaultLifetime{10};

    explicit SessionKeyExpiry(platform::QueuePtr queue = platform::Queue::main());
    ~SessionKeyExpiry();

    // "OUTPOST_SESSIONKEY_EXPIRY_INTERVAL" in minutes when the configuration
    // holds it, else 10.
    static std::chrono::minutes configuredLifetime();
    // The expiry as shown: the locale's long date and medium time.
    static QString expiryText(const QDateTime& expiry);

    // A key arrived at `now`: it expires after `lifetime`, when `expired`
    // runs on the queue; an earlier key's expiry is cancelled. The expiry time.
    QDateTime start(const QDateTime& now, std::chrono::minutes lifetime, std::function<void()> expired);
    void cancel();
    bool isExpired() const { return expired_; }

private:
    platform::QueuePtr queue_;
    platform::Cancellable pending_;
    bool expired_ = false;
};

class SessionKeyWindowTimer {
public:
    static constexpr std::chrono::seconds DefaultDelay{10};

    explicit SessionKeyWindowTimer(platform::QueuePtr queue = platform::Queue::main());
    ~SessionKeyWindowTimer();

    // "OUTPOST_SESSIONKEY_WINDOW_TIMER" in seconds when the configuration
    // holds it, else 10.
    static std::chrono::seconds configuredDelay();

    // Arms the timer unless the console already runs; false when not armed.
    bool arm(bool consoleRunning, std::chrono::seconds delay, std::function<void()> bringToFront);
    void cancel();
    bool isArmed() const { return armed_; }

private:
    platform::QueuePtr queue_;
    platform::Cancellable pending_;
    bool armed_ = false;
};

} // namespace tessera::console
