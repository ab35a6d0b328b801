#include "app/Tessera/composition/DiagnosticsComposition.h"

#include "app/diagnostics/TSPXAuthenticator.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"

namespace tessera::composition {

void composeDiagnostics(std::shared_ptr<TSMainViewController> controller) {
    // Read at each sign-in: the delegate the coordinator has then. Nothing
    // the coordinator holds keeps the source, so it holds the coordinator.
    TSPXAuthenticator::setAppEnvironmentSource([controller = std::move(controller)] {
        const auto delegate = controller->appDelegate();
        return delegate ? delegate->appEnvironment() : -1;
    });
}

} // namespace tessera::composition
