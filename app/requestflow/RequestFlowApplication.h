#pragma once

// What the request window and its screens ask of the application: what every
// window asks (WindowApplication), the application's environment (whether
// the Brisane environment is on, and the headset choice of the session being
// started), the listed window in front, the application's windows (where a
// request is shown and a window's request dropped), the join coordinator, and
// the main menu's items that the advisor's profile hides.

#include "app/views/WindowApplication.h"

#include <memory>

namespace tessera {

class ApplicationEnvironment;
class JoinBookkeeping;
class SessionWindows;

class RequestFlowApplication : public WindowApplication {
public:
    // The application delegate's environment; none before there is one.
    virtual std::shared_ptr<ApplicationEnvironment> environment() const = 0;
    // The listed window that became the main window last; none before.
    virtual std::shared_ptr<TSBaseAdvisorWindowController> activeWindowController() const = 0;
    // The main view controller's coordination of the advisor and request windows.
    virtual std::shared_ptr<SessionWindows> windows() const = 0;
    // The request flow's bookkeeping of join requests.
    virtual std::shared_ptr<JoinBookkeeping> joins() const = 0;
    // Hides the main menu's handheld and feedback items when the advisor's
    // profile does not support them.
    virtual void hideUnsupportedMenuItems() = 0;
};

} // namespace tessera
