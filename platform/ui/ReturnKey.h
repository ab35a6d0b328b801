#pragma once

// Return presses buttons as the desktop's applications have it: the focused
// push or tool button, as Space does (Qt's buttons answer Return only in a
// dialog), and otherwise the default button nearest the keyboard in its
// window; a dialog presses its own. A tool button with a menu opens it.

class QAbstractButton;
class QKeyEvent;
class QObject;

namespace platform::ui {

// For the application, once its QApplication exists.
void pressButtonsWithReturn();
// What that does with one key event on its way to `receiver`: true when it
// pressed a button (the key is then taken).
bool pressWithReturn(QObject* receiver, const QKeyEvent& key);
// The button Return presses from a field of the part of the window around
// it, as a default button is, where a default button's look would set it
// apart from the buttons beside it.
void pressOnReturnAround(QAbstractButton* button);

} // namespace platform::ui
