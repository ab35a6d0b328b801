#pragma once

// The request flow over the shell: the request windows the main view
// controller opens, and the consent events it hands to the customer lookup.

#include <memory>

namespace tessera {
class RequestFlowApplication;
}

namespace tessera::composition {

// What the request window and its screens ask, answered by the shell at
// each call.
std::shared_ptr<RequestFlowApplication> requestFlowApplication();
void composeRequestWindow();

} // namespace tessera::composition
