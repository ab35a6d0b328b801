#pragma once

// The shared-settings windows over the shell: the windows the main view
// controller opens.

#include "app/sharedsettings/window/SharedSettingsWindowApplication.h"

#include <memory>

namespace tessera {
class TSMainViewController;
} // namespace tessera

namespace tessera::composition {

// What the shared-settings window and its engine ask, answered by the
// coordinator main hands in (held weakly: it keeps the opener that holds the
// answer) and its delegate.
std::shared_ptr<SharedSettingsWindowApplication> sharedSettingsApplication(
    const std::shared_ptr<TSMainViewController>& controller);
void composeSharedSettings(const std::shared_ptr<TSMainViewController>& controller);

} // namespace tessera::composition
