#include "platform/gui/WindowCapture.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <mutex>

namespace platform {

namespace {

std::mutex sharedLock;
std::shared_ptr<WindowCapture> sharedImplementation;

} // namespace

std::shared_ptr<WindowCapture> WindowCapture::shared() {
    std::lock_guard lock(sharedLock);
    if (!sharedImplementation)
        sharedImplementation = std::make_shared<QtWindowCapture>();
    return sharedImplementation;
}

void WindowCapture::setShared(std::shared_ptr<WindowCapture> implementation) {
    std::shared_ptr<WindowCapture> previous;  // released outside the lock
    std::lock_guard lock(sharedLock);
    previous = std::exchange(sharedImplementation, std::move(implementation));
}

QImage QtWindowCapture::captureWindow(quint32 windowNumber) {
    if (windowNumber == 0 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QImage();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    QImage image = screen->grabWindow(WId(windowNumber)).toImage();
    image.setDevicePixelRatio(1.0);
    return image;
}

} // namespace platform
