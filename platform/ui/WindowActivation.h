#pragma once

// Tells the application's default notification centre when one of its
// windows becomes the main (active) window: WindowDidBecomeMainNotification,
// with the window's top-level widget as the sender. Started once, from the
// main thread, while the application object exists; later calls do nothing.

#include <QString>

namespace platform::ui {

inline const QString WindowDidBecomeMainNotification = QStringLiteral("WindowDidBecomeMainNotification");

void startWindowActivationNotifications();

} // namespace platform::ui
