#pragma once

// What a window that the application opens asks of it: how the application
// runs, whether the advisor may share standalone, to leave the application's
// window list once closed, and the main menu's entries on its frame. The
// application hands it to each window it makes; tests hand a fake.

#include <memory>

class QWidget;

namespace tessera {

class ApplicationMode;
class TSBaseAdvisorWindowController;

class WindowApplication {
public:
    virtual ~WindowApplication() = default;

    // Standalone or host-started, which host and protocol, online or not.
    virtual std::shared_ptr<const ApplicationMode> mode() const = 0;
    // The advisor's profile allows standalone sessions.
    virtual bool isAdvisorHasStandaloneAccess() const = 0;
    // A window that closed leaves the list (the last window of a host's
    // advisor tells the host).
    virtual void removeWindowController(const std::shared_ptr<TSBaseAdvisorWindowController>& window) = 0;
    // Where the desktop has no menu bar of its own, the window shows the
    // main menu's entries along its top edge.
    virtual void attachMainMenu(QWidget* window) = 0;
};

} // namespace tessera
