#pragma once

// The request flow over the shell: the request windows the main view
// controller opens, and the consent events it hands to the customer lookup.

#include <memory>

namespace tessera {
class JoinBookkeeping;
class RequestFlowApplication;
class SessionWindows;
} // namespace tessera

namespace tessera::composition {

// What the request window and its screens ask, answered by the shell at
// each call, with the application's windows and the join coordinator.
std::shared_ptr<RequestFlowApplication> requestFlowApplication(std::shared_ptr<SessionWindows> windows,
                                                               std::shared_ptr<JoinBookkeeping> joins);
void composeRequestWindow(std::shared_ptr<SessionWindows> windows, std::shared_ptr<JoinBookkeeping> joins);

} // namespace tessera::composition
