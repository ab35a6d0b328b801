#include "app/NativeBridge/widgets/TSKeyPanel.h"

#include <QGuiApplication>
#include <QScreen>

namespace tessera {

TSKeyPanel::TSKeyPanel(QWidget* parent) : QWidget(parent, Qt::Window) {}

TSKeyPanel::TSKeyPanel(const QRect& contentRect, int styleMask, QWidget* parent) : TSKeyPanel(parent) {
    setGeometry(contentRect);
    setStyleMask(styleMask);
}

void TSKeyPanel::setStyleMask(int styleMask) {
    styleMask_ = styleMask;
    const bool visible = isVisible();
    setWindowFlags((styleMask & UtilityWindowMask) ? Qt::Tool : Qt::Window);
    if (visible)
        show();
}

void TSKeyPanel::center() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

} // namespace tessera
