/*
 * Lets arrow keys and Space work a group of buttons. All live managers share one event filter on
 * the application, created with the first manager and deleted with the last. The filter offers a
 * key press to the managers in turn, oldest first, until groupViewKeyDown returns true; that
 * method checks its own state and the focus, and selectButton then makes the change. A press that
 * no manager takes goes on to the focused widget as usual.
 */
#include "app/views/KeyboardAwareGroupManager.h"

#include "app/logging/TSLogger.h"
#include "app/views/KeyboardAwareGroupView.h"
#include "platform/ui/Accessibility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include <vector>

namespace tessera {

namespace {

class GroupKeyFilter;

// The live managers, newest last, and the filter that serves them.
std::vector<KeyboardAwareGroupManager*>& managers() {
    // A function-local static is built on first use, so managers can register regardless of the
    // order in which static objects are set up.
    static std::vector<KeyboardAwareGroupManager*> list;
    return list;
}

QPointer<QObject>& filterObject() {
    // QPointer turns null when the application deletes the filter as its child, so the destructor
    // below then touches neither the filter nor qApp.
    static QPointer<QObject> filter;
    return filter;
}

class GroupKeyFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each key press reaches the filter once for the widget that has the
        // focus; its propagation to parents is not offered again.
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The loop runs over a copy because a click handler may create or destroy managers, which
        // would invalidate iterators into the live list.
        const std::vector<KeyboardAwareGroupManager*> current = managers();
        for (KeyboardAwareGroupManager* manager : current)
            if (manager->groupViewKeyDown(*key))
                return true;
        return false;
    }
};

QString describe(const QObject* object) {
    return object ? QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ') + object->objectName()
                  : QStringLiteral("(null)");
}

} // namespace

KeyboardAwareGroupManager::KeyboardAwareGroupManager() {
    managers().push_back(this);
    // If no application object exists yet, the filter is left out and a manager created later
    // installs it.
    if (!filterObject() && qApp) {
        auto* filter = new GroupKeyFilter();
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
        filterObject() = filter;
    }
}

KeyboardAwareGroupManager::~KeyboardAwareGroupManager() {
    std::erase(managers(), this);
    if (managers().empty() && filterObject()) {
        qApp->removeEventFilter(filterObject());
        delete filterObject().data();
    }
}

int KeyboardAwareGroupManager::liveManagerCount() {
    return int(managers().size());
}

bool KeyboardAwareGroupManager::groupViewKeyDown(const QKeyEvent& event) {
    const QString name = QStringLiteral("groupViewKeyDown(with:)");
    TSLogger::logDebug(name + describe(QApplication::activeWindow()));
    TSLogger::logDebug(name + QString::number(event.key()));
    TSLogger::logDebug(name + (buttonIndex ? QString::number(*buttonIndex) : QStringLiteral("nil")));
    TSLogger::logDebug(name + QString::number(currentAwareGroupIndex));
    TSLogger::logDebug(name + QStringLiteral("KeyPress key=%1 modifiers=%2").arg(event.key()).arg(int(event.modifiers())));

    const Qt::KeyboardModifiers screenReaderKeys = Qt::ControlModifier | Qt::AltModifier;
    // Both Control and Alt must be held for the key to be left to the screen reader; Control alone
    // goes on to the handling below.
    if (platform::Accessibility::isScreenReaderRunning() && (event.modifiers() & screenReaderKeys) == screenReaderKeys)
        return false;
    if (!parentView)
        return false;
    if (currentAwareGroupIndex < 0 || currentAwareGroupIndex >= allAwareGroupArray.size())
        return false;
    const QList<KeyboardAwareGroupViewButton*> buttons = allAwareGroupArray.at(currentAwareGroupIndex)->allButtons();
    QWidget* focus = QApplication::focusWidget();
    // Both key branches need the focus on a button of the current group, so arrows and Space typed
    // elsewhere, such as in a text field, are passed on.
    const bool focused = std::any_of(buttons.begin(), buttons.end(), [focus](QWidget* b) { return b && b == focus; });

    switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        if (!focused)
            return false;
        // Arrow movement starts from the checked button, not from buttonIndex. With nothing
        // checked the key is passed on.
        const auto on = std::find_if(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b && b->isChecked(); });
        if (on == buttons.end())
            return false;
        const qsizetype i = on - buttons.begin();
        const bool back = event.key() == Qt::Key_Left || event.key() == Qt::Key_Up;
        // With three buttons and the middle one (1) checked, Left gives 0 and Right gives 2. There
        // is no wrap-around: at an end buttonIndex keeps its value, and if it was never set
        // selectButton returns false.
        if (back)
            buttonIndex = i >= 1 ? std::optional(i - 1) : buttonIndex;
        else
            buttonIndex = i + 1 < buttons.size() ? std::optional(i + 1) : buttonIndex;
        return selectButton(buttonIndex, false);
    }
    case Qt::Key_Space:
        if (!focused)
            return false;
        // Space acts on buttonIndex, the position last stored, and clicks that button so that its
        // handlers run. Arrows only move the check mark and the focus.
        return selectButton(buttonIndex, true);
    default:
        return false;
    }
}

bool KeyboardAwareGroupManager::selectButton(std::optional<qsizetype> index, bool performClick) {
    if (!index || currentAwareGroupIndex < 0 || currentAwareGroupIndex >= allAwareGroupArray.size())
        return false;
    const QList<KeyboardAwareGroupViewButton*> buttons = allAwareGroupArray.at(currentAwareGroupIndex)->allButtons();
    // buttonIndex outlives a single key press while the group may change, so it is checked against
    // the present buttons each time.
    if (*index < 0 || *index >= buttons.size())
        return false;
    KeyboardAwareGroupViewButton* taken = buttons.at(*index);
    // The click comes first because it can toggle a checkable button off; setChecked(true) below
    // leaves it on either way.
    if (performClick)
        taken->click();
    // Unchecks the rest by hand, so one button stays checked even if the buttons are not in an
    // exclusive group.
    for (KeyboardAwareGroupViewButton* button : buttons)
        if (button != taken)
            button->setChecked(false);
    taken->setChecked(true);
    if (parentView && parentView->window())
        taken->setFocus(Qt::TabFocusReason);
    return true;
}

} // namespace tessera
