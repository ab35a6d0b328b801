#pragma once

// Tells the application's default notification centre when one of its
// windows becomes the main (active) window: WindowDidBecomeMainNotification,
// with the window's top-level widget as the sender. Started once while the
// application object exists (from another thread, on the main queue); later
// calls do nothing.

#include <QString>

namespace platform::ui {

inline const QString WindowDidBecomeMainNotification = QStringLiteral("WindowDidBecomeMainNotification");

void startWindowActivationNotifications();

} // namespace platform::ui
