#include "app/window/AdvisorKeyboardInput.h"

#include <QCoreApplication>

#include <utility>

namespace tessera {

AdvisorKeyboardInput::~AdvisorKeyboardInput() {
    stopFiltering();
}

bool AdvisorKeyboardInput::releasesCommandShift(const keyboard::Held& before, const keyboard::Held& now) {
    return before.command && before.shift && !(now.command && now.shift);
}

void AdvisorKeyboardInput::filterApplicationEvents(std::unique_ptr<QObject> filter) {
    stopFiltering();
    filter_ = std::move(filter);
    if (filter_ && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(filter_.get());
}

void AdvisorKeyboardInput::stopFiltering() {
    if (filter_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(filter_.get());
}

bool AdvisorKeyboardInput::modifiersChanged(quint64 flags) {
    const keyboard::Held now = keyboard::Held::fromFlags(flags);
    return releasesCommandShift(std::exchange(held_, now), now);
}

} // namespace tessera
