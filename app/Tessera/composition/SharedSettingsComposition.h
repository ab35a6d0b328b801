#pragma once

// The shared-settings windows over the shell: the windows the main view
// controller opens.

#include "app/sharedsettings/window/SharedSettingsWindowApplication.h"

#include <memory>

namespace tessera::composition {

// What the shared-settings window and its engine ask, answered by the shell
// at each call.
std::shared_ptr<SharedSettingsWindowApplication> sharedSettingsApplication();
void composeSharedSettings();

} // namespace tessera::composition
