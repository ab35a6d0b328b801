#pragma once

class QWidget;

namespace platform::ui {

// Shows the view's tool tip at once, at the view's origin on the screen,
// instead of waiting for the pointer. A view that is not inside a window
// shows nothing. Main thread.
void forceShowToolTip(QWidget* view);

} // namespace platform::ui
