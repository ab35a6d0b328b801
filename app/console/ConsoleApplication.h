#pragma once

// What the console's windows and panels ask of the application: what every
// window asks (WindowApplication), whether the web service's host is
// reachable, for the case-id panel's connect button, the application's windows
// (where a console request is shown) and the join coordinator (which forgets
// the joins of an interaction whose console closed).

#include "app/views/WindowApplication.h"

#include <memory>

namespace tessera {

class JoinBookkeeping;
class SessionWindows;

class ConsoleApplication : public WindowApplication {
public:
    // YES while the web service's host is reachable; NO before the
    // application knows.
    virtual bool isReachable() const = 0;
    // The main view controller's coordination of the advisor and request windows.
    virtual std::shared_ptr<SessionWindows> windows() const = 0;
    // The request flow's bookkeeping of join requests.
    virtual std::shared_ptr<JoinBookkeeping> joins() const = 0;
};

} // namespace tessera
