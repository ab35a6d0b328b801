#pragma once

// Tells the application's default notification centre when one of its
// windows becomes the main (active) window: WindowDidBecomeMainNotification,
// with the window's top-level widget as the sender. Started once while the
// application object exists (from another thread, on the main queue); later
// calls do nothing.

#include <QString>

class QWidget;

namespace platform::ui {

inline const QString WindowDidBecomeMainNotification = QStringLiteral("WindowDidBecomeMainNotification");

void startWindowActivationNotifications();

// The application's window in front: the active one, else the first visible
// top-level window that is no popup or tool tip; nullptr when none shows.
QWidget* frontWindow();
// Raises the window in front and gives it the keyboard, whatever application
// had it (main thread). Gives that window, or nullptr when none shows.
QWidget* bringApplicationToFront();

} // namespace platform::ui
