#pragma once

// The session's lock state from logind over D-Bus: the "LockedHint" of the
// user's session ("/org/freedesktop/login1/session/auto": the session of this
// process, or else the user's display session), read when the object is made
// and followed through its property changes, which arrive on the main thread's
// event loop. Where logind cannot be reached the state stays unlocked.

#include "platform/session/ScreenLock.h"

#include <QString>

#include <chrono>

namespace platform {

class LogindScreenLock : public ScreenLock {
public:
    // How long a question to logind may take.
    static constexpr std::chrono::milliseconds CallTimeout{2000};

    // `busAddress`: the bus to find logind on; empty for the system bus.
    explicit LogindScreenLock(const QString& busAddress = QString());
    ~LogindScreenLock() override;

    // Whether logind answered for a session.
    bool isReachable() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
