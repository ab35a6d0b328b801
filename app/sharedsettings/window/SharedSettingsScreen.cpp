/*
 * Owns a screen's root widget, finds its elements by object name, and queues work that is skipped
 * once the screen is gone.
 */
#include "app/sharedsettings/window/SharedSettingsScreen.h"

#include "app/sharedsettings/data/TSBaseViewModel.h"

namespace tessera {

SharedSettingsScreen::SharedSettingsScreen(const char* name) : root_(new QWidget) {
    root_->setObjectName(QLatin1String(name));
}

SharedSettingsScreen::~SharedSettingsScreen() {
    // A root with a parent is left to that parent, and the QPointer is already null if the root
    // was destroyed earlier.
    if (root_ && !root_->parent())
        delete root_.data();
}

QWidget* SharedSettingsScreen::element(const char* name) const {
    return root_ ? root_->findChild<QWidget*>(QLatin1String(name)) : nullptr;
}

QLabel* SharedSettingsScreen::label(const char* name) const {
    return qobject_cast<QLabel*>(element(name));
}

void SharedSettingsScreen::onMain(std::function<void()> work, std::chrono::milliseconds delay) const {
    // The check happens when the work runs, not when it is queued, so callers may capture this.
    auto guarded = [alive = weak_.weakPtr(), work = std::move(work)] {
        if (alive.get())
            work();
    };
    const auto queue = TSBaseViewModel::workQueue();
    if (delay.count() > 0)
        queue->after(delay, std::move(guarded));
    else
        queue->async(std::move(guarded));
}

} // namespace tessera
