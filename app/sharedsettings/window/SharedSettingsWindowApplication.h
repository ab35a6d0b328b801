#pragma once

// What the shared-settings window asks of the application beyond its
// engine's questions: the main menu's entries on its frame where the desktop
// has no menu bar of its own.

#include "app/sharedsettings/engine/SharedSettingsApplication.h"

class QWidget;

namespace tessera {

class SharedSettingsWindowApplication : public SharedSettingsApplication {
public:
    virtual void attachMainMenu(QWidget* window) = 0;
};

} // namespace tessera
