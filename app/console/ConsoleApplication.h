#pragma once

// What the console's windows and panels ask of the application: what every
// window asks (WindowApplication), and whether the web service's host is
// reachable, for the case-id panel's connect button.

#include "app/views/WindowApplication.h"

namespace tessera {

class ConsoleApplication : public WindowApplication {
public:
    // YES while the web service's host is reachable; NO before the
    // application knows.
    virtual bool isReachable() const = 0;
};

} // namespace tessera
