#pragma once

// A termination request (SIGTERM, or SIGINT from a terminal) ends a program
// the way its own quit does: the signal is only noted, and the handler runs on
// the thread of the context's event loop, where any code may run.

#include <QObject>

#include <functional>

namespace platform {

// Called once, as the program starts. False when the
// signals could not be taken (they then end the process as before).
bool handleTerminationSignals(QObject* context, std::function<void()> handler);

} // namespace platform
