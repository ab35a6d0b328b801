#pragma once

// The mnemonics of menus, as the desktop's applications have them: each
// title of a menu bar and each item of a menu gets a letter of its own
// (Alt with it opens the menu, the letter alone chooses the item), the first
// letter of a word where one is free. A text that names its own (an "&")
// keeps it. F10 opens a window's first menu.

#include <QList>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace platform::ui {

// Marks a letter in each text of the actions that has none yet; the texts
// are otherwise unchanged.
void assignMnemonics(const QList<QAction*>& actions);
void assignMnemonics(QMenuBar* bar);
void assignMnemonics(QMenu* menu);
// The text without its mnemonic mark ("&File" reads "File").
QString withoutMnemonic(const QString& text);
// F10 in the window opens the bar's first menu.
void openFirstMenuOnF10(QWidget* window, QMenuBar* bar);
// The letters are underlined while Alt is held, as the desktops show them;
// for the application, once its QApplication exists. The style it installs
// also makes the desktop palette's placeholder texts legible on their fields.
void underlineMnemonicsWhileAltIsHeld();

} // namespace platform::ui
