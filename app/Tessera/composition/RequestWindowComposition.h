#pragma once

// The request flow over the shell: the request windows the main view
// controller opens, and the consent events it hands to the customer lookup.

#include <memory>

namespace tessera {
class JoinBookkeeping;
class RequestFlowApplication;
class SessionWindows;
class TSMainViewController;
} // namespace tessera

namespace tessera::composition {

// What the request window and its screens ask, answered by the coordinator
// main hands in (held weakly: it keeps the window maker and lists the
// windows that hold the answer) and its delegate, with the application's
// windows and the join coordinator.
std::shared_ptr<RequestFlowApplication> requestFlowApplication(const std::shared_ptr<TSMainViewController>& controller,
                                                               std::shared_ptr<SessionWindows> windows,
                                                               std::shared_ptr<JoinBookkeeping> joins);
void composeRequestWindow(const std::shared_ptr<TSMainViewController>& controller,
                          std::shared_ptr<SessionWindows> windows, std::shared_ptr<JoinBookkeeping> joins);

} // namespace tessera::composition
