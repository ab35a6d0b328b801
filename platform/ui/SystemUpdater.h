#pragma once

// The desktop's software updater, in place of the platform's software update
// settings: GNOME Software or KDE Discover, opened on its updates page (the
// current desktop's own first). A desktop without either has none, and what
// would open it is not offered.

namespace platform::ui {

class SystemUpdater {
public:
    // Whether the desktop has an updater on its program path.
    static bool available();
    // Starts it on its updates page; false when there is none or it did not
    // start. Any thread.
    static bool open();
};

} // namespace platform::ui
