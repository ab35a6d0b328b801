#pragma once

// The diagnostics library over the application: the agent's sign-in reads
// the environment number of the application delegate.

namespace tessera::composition {

void composeDiagnostics();

} // namespace tessera::composition
