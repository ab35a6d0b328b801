#include "platform/ui/ReturnKey.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace platform::ui {

namespace {

constexpr const char* ReturnButton = "platform.ui.returnButton";

bool isReturn(const QKeyEvent& key) {
    return key.type() == QEvent::KeyPress && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter);
}

// Return alone: Enter on the keypad too.
bool isPlain(const QKeyEvent& key) {
    return !(key.modifiers() & ~Qt::KeypadModifier) && !key.isAutoRepeat();
}

bool pressable(const QAbstractButton* button) {
    return button && button->isVisible() && button->isEnabled();
}

void press(QAbstractButton* button) {
    auto* tool = qobject_cast<QToolButton*>(button);
    // The menu runs a loop of its own: not inside the key's delivery.
    if (tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup)
        QMetaObject::invokeMethod(tool, &QToolButton::showMenu, Qt::QueuedConnection);
    else
        button->animateClick();
}

// The visible default button nearest the widget: in the smallest part of
// the window around it that shows one. It may be disabled (a field not yet
// filled in): then Return presses nothing, not another part's.
QAbstractButton* nearestDefault(QWidget* from) {
    for (QWidget* around = from; around; around = around->isWindow() ? nullptr : around->parentWidget()) {
        const QList<QAbstractButton*> buttons = around->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons) {
            auto* push = qobject_cast<QPushButton*>(button);
            const bool isDefault = (push && push->isDefault()) || button->property(ReturnButton).toBool();
            if (isDefault && button->window() == from->window() && button->isVisible())
                return button;
        }
    }
    return nullptr;
}

class ReturnPresses final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        return pressWithReturn(watched, *static_cast<QKeyEvent*>(event));
    }
};

} // namespace

bool pressWithReturn(QObject* receiver, const QKeyEvent& key) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || !isReturn(key))
        return false;
    // The focused button, in a dialog as out of it: Return alone presses it
    // once however long it is held; with a modifier it presses nothing
    // (Qt's dialog buttons would take any Return).
    if (auto* button = qobject_cast<QAbstractButton*>(widget);
        button && button->hasFocus() && (qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))) {
        if (isPlain(key) && pressable(button))
            press(button);
        return true;
    }
    // Return that no widget took comes to its window last: the window's
    // default button, nearest where the keyboard is. A dialog has its own.
    if (!widget->isWindow() || qobject_cast<QDialog*>(widget) || !isPlain(key))
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != widget)
        return false;
    QAbstractButton* fallback = nearestDefault(focus);
    if (!fallback || !fallback->isEnabled())
        return false;
    fallback->animateClick();
    return true;
}

void pressOnReturnAround(QAbstractButton* button) {
    if (button)
        button->setProperty(ReturnButton, true);
}

void pressButtonsWithReturn() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    static QPointer<QObject> filter;
    if (!application || filter)
        return;
    filter = new ReturnPresses(application);
    application->installEventFilter(filter);
}

} // namespace platform::ui
