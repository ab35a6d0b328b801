/*
 * Gives a window two shortcuts, each calling its close(), so its closeEvent can still refuse.
 */
#include "platform/ui/CloseShortcuts.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace platform::ui {

void closeOnEscapeAndCloseKey(QWidget* window) {
    if (!window)
        return;
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        // The window owns the shortcuts, and they go when it does.
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

} // namespace platform::ui
