#pragma once

// The bridge as the application delegate's: the delegate fetches the
// bridge's configuration after sign-in, forwards the host's diagnostics and
// close requests to it, and sends its replies to the agent on channel 1.

#include "app/NativeBridge/NativeBridge.h"

#include <memory>

namespace tessera {

class TSSAppDelegate;

// Makes the bridge, with the delegate as its trigger delegate and the
// delegate's configuration fetch going to it. The delegate's diagnostics
// hooks are the caller's to set: launchDiagnosticsUI and closeDiagnosticsUI
// of the bridge returned.
std::shared_ptr<NativeBridge> makeApplicationNativeBridge(const std::shared_ptr<TSSAppDelegate>& delegate,
                                                          NativeBridge::Dependencies dependencies = {});

} // namespace tessera
