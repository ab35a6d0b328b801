#include "app/Tessera/composition/DiagnosticsComposition.h"

#include "app/diagnostics/TSPXAuthenticator.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"

namespace tessera::composition {

void composeDiagnostics() {
    // Read at each sign-in: the delegate the coordinator has then.
    TSPXAuthenticator::setAppEnvironmentSource([] {
        const auto delegate = TSMainViewController::sharedController()->appDelegate();
        return delegate ? delegate->appEnvironment() : -1;
    });
}

} // namespace tessera::composition
