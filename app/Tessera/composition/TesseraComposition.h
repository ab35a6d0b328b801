#pragma once

// The application composed as it runs: the request flow's and the windows'
// parts made over the coordinator, the libraries composed with them
// (composeApplication, which the tests compose through too), then what only
// the running application has: its channels, the upload helper, the
// delegate's start, the sessions' factory, and each window library's makers
// and compositions. Main calls it once, before the event loop runs, and
// hands on what comes back. Main thread.

#include "app/shell/ApplicationComposition.h"

#include <memory>

namespace tessera {
class TSMainViewController;
}

namespace tessera::composition {

ComposedApplication composeTessera(const std::shared_ptr<TSMainViewController>& controller);

} // namespace tessera::composition
