#include "platform/ui/WindowActivation.h"

#include "platform/NotificationCenter.h"
#include "platform/Queue.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>

namespace platform::ui {

namespace {

class ActivationFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow())
                NotificationCenter::defaultCenter().post(WindowDidBecomeMainNotification, widget);
        }
        return false;
    }
};

} // namespace

void startWindowActivationNotifications() {
    auto* application = QCoreApplication::instance();
    if (!application)
        return;
    // The filter belongs to the application's thread: a start from another
    // thread installs it there.
    if (QThread::currentThread() != application->thread()) {
        Queue::main()->async([] { startWindowActivationNotifications(); });
        return;
    }
    // The filter of the application object that exists now (main thread only).
    static QObject* filteredApplication = nullptr;
    if (application == filteredApplication)
        return;
    filteredApplication = application;
    application->installEventFilter(new ActivationFilter(application));
}

QWidget* frontWindow() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // A window's type is a value, not a set of bits: every type holds Qt::Window's.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip)
            return window;
    return nullptr;
}

QWidget* bringApplicationToFront() {
    QWidget* front = frontWindow();
    if (front) {
        front->raise();
        front->activateWindow();
    }
    return front;
}

} // namespace platform::ui
