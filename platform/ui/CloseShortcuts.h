#pragma once

// The keys that close a window (Escape and the desktop's Close key, Ctrl+W),
// for windows that are closed as a dialog is, also where no window manager
// draws them a close button.

class QWidget;

namespace platform::ui {

void closeOnEscapeAndCloseKey(QWidget* window);

} // namespace platform::ui
