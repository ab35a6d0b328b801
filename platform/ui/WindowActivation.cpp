#include "platform/ui/WindowActivation.h"

#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QEvent>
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
    // The filter of the application object that exists now.
    static QObject* filteredApplication = nullptr;
    auto* application = QCoreApplication::instance();
    if (!application || application == filteredApplication)
        return;
    filteredApplication = application;
    application->installEventFilter(new ActivationFilter(application));
}

} // namespace platform::ui
