#pragma once

// The console library over the shell: the console request's window in the
// main view controller's list, the console segment of the request windows
// and the console's SAML sign-in.

#include <memory>

namespace tessera {
class ConsoleApplication;
}

namespace tessera::composition {

// What the console's windows ask, answered by the shell at each call.
std::shared_ptr<ConsoleApplication> consoleApplication();
void composeConsole();

} // namespace tessera::composition
