/*
 * Creates a panel whose style mask picks its window kind, and checks for the main queue in each
 * function here.
 */
#include "app/NativeBridge/widgets/TSKeyPanel.h"

#include <QGuiApplication>
#include <QScreen>

namespace tessera {

TSKeyPanel::TSKeyPanel(QWidget* parent) : QWidget(parent, Qt::Window) {
    mainQueue_.check("a key panel");
}

TSKeyPanel::TSKeyPanel(const QRect& contentRect, int styleMask, QWidget* parent) : TSKeyPanel(parent) {
    mainQueue_.check("a key panel");
    setGeometry(contentRect);
    setStyleMask(styleMask);
}

void TSKeyPanel::setStyleMask(int styleMask) {
    mainQueue_.check("a key panel");
    styleMask_ = styleMask;
    // Read first, because setWindowFlags() hides the widget; without the show() below, a visible
    // panel would vanish.
    const bool visible = isVisible();
    setWindowFlags((styleMask & UtilityWindowMask) ? Qt::Tool : Qt::Window);
    if (visible)
        show();
}

void TSKeyPanel::center() {
    mainQueue_.check("a key panel");
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame includes the title bar and move() places the frame's corner, so the whole window
    // is centred.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

} // namespace tessera
