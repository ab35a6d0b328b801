#pragma once

// The diagnostics library over the application: the agent's sign-in reads
// the environment number of the coordinator's delegate.

#include <memory>

namespace tessera {
class TSMainViewController;
} // namespace tessera

namespace tessera::composition {

void composeDiagnostics(std::shared_ptr<TSMainViewController> controller);

} // namespace tessera::composition
