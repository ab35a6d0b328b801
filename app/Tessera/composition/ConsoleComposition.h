#pragma once

// The console library over the shell: the console request's window in the
// main view controller's list, the console segment of the request windows
// and the console's SAML sign-in.

#include <memory>

namespace tessera {
class ConsoleApplication;
class JoinBookkeeping;
class SessionWindows;
} // namespace tessera

namespace tessera::composition {

// What the console's windows ask, answered by the shell at each call, with
// the application's windows and the join coordinator.
std::shared_ptr<ConsoleApplication> consoleApplication(std::shared_ptr<SessionWindows> windows,
                                                       std::shared_ptr<JoinBookkeeping> joins);
void composeConsole(std::shared_ptr<SessionWindows> windows, std::shared_ptr<JoinBookkeeping> joins);

} // namespace tessera::composition
