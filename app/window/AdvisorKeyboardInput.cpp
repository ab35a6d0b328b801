#include "app/window/AdvisorKeyboardInput.h"

#include <QCoreApplication>

#include <utility>

namespace tessera {

AdvisorKeyboardInput::~AdvisorKeyboardInput() {
    stopFiltering();
}

bool AdvisorKeyboardInput::releasesCommand(const keyboard::Held& before, const keyboard::Held& now) {
    return before.command && !now.command;
}

quint64 AdvisorKeyboardInput::flagsAfterModifierKey(int qtKey, bool press, Qt::KeyboardModifiers reported) {
    Qt::KeyboardModifier own = Qt::NoModifier;
    switch (qtKey) {
    case Qt::Key_Control:
        own = Qt::ControlModifier;
        break;
    case Qt::Key_Shift:
        own = Qt::ShiftModifier;
        break;
    case Qt::Key_Alt:
        own = Qt::AltModifier;
        break;
    default:
        break;
    }
    return keyboard::modifierFlags(press ? reported | own : reported & ~Qt::KeyboardModifiers(own));
}

void AdvisorKeyboardInput::filterApplicationEvents(std::unique_ptr<QObject> filter) {
    mainQueue_.check("the advisor window's keyboard");
    stopFiltering();
    filter_ = std::move(filter);
    if (filter_ && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(filter_.get());
}

void AdvisorKeyboardInput::stopFiltering() {
    mainQueue_.check("the advisor window's keyboard");
    if (filter_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(filter_.get());
}

bool AdvisorKeyboardInput::modifiersChanged(quint64 flags) {
    mainQueue_.check("the advisor window's keyboard");
    const keyboard::Held now = keyboard::Held::fromFlags(flags);
    return releasesCommand(std::exchange(held_, now), now);
}

} // namespace tessera
