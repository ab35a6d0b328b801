#pragma once

// The console library over the shell: the console request's window in the
// main view controller's list, the console segment of the request windows
// and the console's SAML sign-in.

#include <memory>

namespace tessera {
class ConsoleApplication;
class JoinBookkeeping;
class SessionWindows;
class TSMainViewController;
} // namespace tessera

namespace tessera::composition {

// What the console's windows ask, answered by the coordinator main hands in
// (held weakly: it lists the windows that hold the answer) and its delegate,
// with the application's windows and the join coordinator.
std::shared_ptr<ConsoleApplication> consoleApplication(const std::shared_ptr<TSMainViewController>& controller,
                                                       std::shared_ptr<SessionWindows> windows,
                                                       std::shared_ptr<JoinBookkeeping> joins);
void composeConsole(const std::shared_ptr<TSMainViewController>& controller, std::shared_ptr<SessionWindows> windows,
                    std::shared_ptr<JoinBookkeeping> joins);

} // namespace tessera::composition
