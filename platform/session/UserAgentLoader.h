#pragma once

// Loads a per-user agent in place of "launchctl load" of its launch-agent job.
//
// The local loader asks the user's service manager (systemd's user instance,
// "org.freedesktop.systemd1" on the session bus) to start the agent's unit,
// when the manager has that unit loaded and the unit runs the agent's
// installed executable; otherwise it starts that executable itself, as a
// process of its own that outlives the caller (standard streams to /dev/null).
// A unit that runs another copy of the agent (one of another home, or of a
// build folder) is not this agent's: its agent would serve another runtime
// folder. Where the manager refuses to start the unit, the executable is
// started as well.
//
// load() blocks for the bus calls (each at most CallTimeout): call it off the
// main thread. shared() is the process's loader: the local one on the session
// bus unless a test installs another.

#include "platform/Error.h"

#include <QString>

#include <chrono>
#include <memory>

namespace platform {

struct UserAgent {
    QString unitName;        // the service manager's unit ("<name>.service")
    QString executablePath;  // the installed agent's executable
};

enum class UserAgentRoute { ServiceManager, DirectStart };

class UserAgentLoader {
public:
    virtual ~UserAgentLoader() = default;

    static std::shared_ptr<UserAgentLoader> shared();
    // Installs a loader (tests); nullptr restores the local one.
    static std::shared_ptr<UserAgentLoader> setShared(std::shared_ptr<UserAgentLoader> loader);

    // Starts the agent; how it was started, or the error of the start
    // ("NSPOSIXErrorDomain": ENOENT for an executable that is not there).
    virtual Expected<UserAgentRoute> load(const UserAgent& agent) = 0;
};

class LocalUserAgentLoader : public UserAgentLoader {
public:
    static inline const QString ManagerService = QStringLiteral("org.freedesktop.systemd1");
    static constexpr std::chrono::milliseconds CallTimeout{2000};

    // `busAddress`: the bus of the service manager; empty for the session bus.
    explicit LocalUserAgentLoader(QString busAddress = QString());

    Expected<UserAgentRoute> load(const UserAgent& agent) override;

private:
    QString busAddress_;
};

} // namespace platform
