/*
 * Tells assistive technology what the widgets alone do not: announcements, layout changes, and
 * better roles and names for some widgets. An announcement goes through a hidden label in a
 * window, which is filled first and then reported with an alert event. Roles work through marks:
 * the setters leave dynamic properties on a widget, and a factory installed on their first use
 * reads them when Qt asks for the widget's interface. Names for buttons without telling text come
 * from an event filter on the application. What is recorded, and the screen reader's forced state,
 * share one mutex, which is released before any event is sent.
 */
#include "platform/ui/Accessibility.h"
#include "platform/Mutex.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QWidget>

#include <mutex>
#include <optional>

namespace platform {

namespace {

// The object name by which a window's label is found again, so that each window gets one label and
// not one for each announcement.
const char* const AnnouncerName = "platform.accessibility.announcer";

// Guards the two records and the screen reader override. The functions below hold it only while
// they touch these.
platform::Mutex recordingMutex;

// No value means that nothing is being recorded; an empty vector means that recording has begun
// and nothing has been announced yet.
std::optional<std::vector<Accessibility::Announcement>> recording TESSERA_GUARDED_BY(recordingMutex);

// To be called with recordingMutex held, and the reference not used after its release. The
// pointers are noted, not owned: a widget may be gone by the time the record is read. A null entry
// stands for a layout change that named no widget to focus.
std::optional<std::vector<const QWidget*>>& layoutRecording() {
    static std::optional<std::vector<const QWidget*>> changes;
    return changes;
}

// Prefers the active window and falls back to the first visible one, so that an announcement made
// while the application is in the background still has a window to go through. Null when no window
// is visible.
QWidget* announcingWindow() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            return window;
    return nullptr;
}

} // namespace

QWidget* Accessibility::announcer(QWidget* window) {
    if (!window)
        return nullptr;
    // Looks at direct children only, so that a label belonging to a window nested below this one
    // is not taken for its own.
    if (auto* existing = window->findChild<QLabel*>(QLatin1String(AnnouncerName), Qt::FindDirectChildrenOnly))
        return existing;
    // Out of sight but present, so that assistive technology can read it.
    auto* label = new QLabel(window);
    label->setObjectName(QLatin1String(AnnouncerName));
    label->setGeometry(0, 0, 1, 1);
    // Placed beneath its siblings so that it covers none of them. A child added to a window
    // already on screen stays hidden until it is shown, hence the call to show() next.
    label->lower();
    label->show();
    return label;
}

// The record is written before a window is sought, so an announcement is recorded even when there
// is no window to speak it through.
void Accessibility::announce(const QString& text, Priority priority) {
    {
        platform::MutexLock lock(recordingMutex);
        if (recording)
            recording->push_back({text, priority});
    }
    QWidget* window = announcingWindow();
    if (!window)
        return;
    // The cast holds because announcer() looks for and creates only a QLabel, and it returns null
    // only for a null window, ruled out above.
    auto* label = static_cast<QLabel*>(announcer(window));
    label->setText(text);
    label->setAccessibleName(text);
    // The event has no field for a priority, so it travels as the label's description. Text, name
    // and description are set before the alert, since a listener may read the label as soon as the
    // event arrives.
    label->setAccessibleDescription(priority == Priority::High     ? QStringLiteral("high priority")
                                    : priority == Priority::Medium ? QStringLiteral("medium priority")
                                                                   : QStringLiteral("low priority"));
    QAccessibleEvent event(label, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

namespace {
// No value leaves the answer to Qt; true or false replaces it. To be used with recordingMutex
// held.
std::optional<bool>& screenReaderOverride() {
    static std::optional<bool> running;
    return running;
}
} // namespace

bool Accessibility::isScreenReaderRunning() {
    {
        platform::MutexLock lock(recordingMutex);
        if (screenReaderOverride())
            return *screenReaderOverride();
    }
    return QAccessible::isActive();
}

void Accessibility::setScreenReaderRunningForTesting(std::optional<bool> running) {
    platform::MutexLock lock(recordingMutex);
    screenReaderOverride() = running;
}

namespace {

// Holds the role as an int, which widgetWithRole() turns back into a QAccessible::Role.
const char* const RoleProperty = "platform.accessibility.role";

const char* const NamedByLabelProperty = "platform.accessibility.namedByLabel";

// A combo box named as any widget is (its name, else its buddy label's
// text), its current choice its value; its list is its child and opens on a press.
class LabelledComboBox final : public QAccessibleWidget {
public:
    explicit LabelledComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    // An editable box reports what stands in its line edit, which need not be one of its choices.
    // Other kinds of text, the name among them, are left to the base class.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text() : box()->currentText();
        return QAccessibleWidget::text(kind);
    }
    // This, child() and indexOfChild() must agree: the list is child 0 and the only one, or there
    // is none.
    int childCount() const override { return box()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && box()->view() && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    // Both actions toggle the list: it closes if it is visible and opens otherwise.
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            box()->view() && box()->view()->isVisible() ? box()->hidePopup() : box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// Has three states. Unset, the button keeps the interface it would have anyway; set to either
// value, it gets a ChoiceButton, which reads the value afresh each time its role is asked for.
const char* const OneOfSeveralProperty = "platform.accessibility.oneOfSeveral";

// A button that may choose one of several: while it is checkable and one of
// several, it is heard as a radio button, chosen or not; otherwise as the
// toolkit hears its kind (a check box, a button menu or a push button). Qt
// hears every checkable button as a check box.
class ChoiceButton final : public QAccessibleWidget {
public:
    explicit ChoiceButton(QAbstractButton* button) : QAccessibleWidget(button) {}

    QAccessible::Role role() const override {
        if (button()->isCheckable())
            return button()->property(OneOfSeveralProperty).toBool() ? QAccessible::RadioButton : QAccessible::CheckBox;
        const auto* tool = qobject_cast<const QToolButton*>(button());
        return tool && tool->menu() ? QAccessible::ButtonMenu : QAccessible::PushButton;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        return state;
    }
    // Without a name of its own the button is called by its visible text, less the mark of the
    // keyboard shortcut: "&Save" is heard as "Save".
    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            text = QString(button()->text()).remove(u'&');
        return text;
    }
    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (button()->isCheckable())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }
    // A disabled button ignores every action, those of the base class included. Press and toggle
    // both go through click(), so the button's usual signals are sent and a checkable button
    // changes as it would under the mouse.
    void doAction(const QString& action) override {
        if (!button()->isEnabled())
            return;
        if (action == pressAction() || action == toggleAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// The special interfaces are tried before the plain role, so a button marked as a choice ignores a
// role set with setRole(). Null means that this factory has nothing to say, and Qt goes on to its
// other ways of making an interface.
QAccessibleInterface* widgetWithRole(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (auto* box = qobject_cast<QComboBox*>(object); box && box->property(NamedByLabelProperty).toBool())
        return new LabelledComboBox(box);
    if (auto* button = qobject_cast<QAbstractButton*>(object); button && button->property(OneOfSeveralProperty).isValid())
        return new ChoiceButton(button);
    const QVariant role = widget ? widget->property(RoleProperty) : QVariant();
    return role.isValid() ? new QAccessibleWidget(widget, QAccessible::Role(role.toInt())) : nullptr;
}

// The static's initializer runs once, on the first call, even if several threads arrive together.
void installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(&widgetWithRole);
        return true;
    }();
    (void)installed;
}

} // namespace

void Accessibility::setRole(QWidget* widget, QAccessible::Role role) {
    installFactory();
    if (widget)
        widget->setProperty(RoleProperty, int(role));
}

// Passing false is not the same as never calling this: the property then exists, and a checkable
// button is reported as a check box by ChoiceButton.
void Accessibility::setOneOfSeveral(QAbstractButton* button, bool oneOfSeveral) {
    installFactory();
    if (button)
        button->setProperty(OneOfSeveralProperty, oneOfSeveral);
}

void Accessibility::nameByLabel(QComboBox* box) {
    installFactory();
    if (box)
        box->setProperty(NamedByLabelProperty, true);
}

namespace {

// The name given from a tool tip, kept so that a name set by the code is
// never replaced and one given here follows the tip and the button's text.
constexpr const char* NameFromToolTip = "platform.accessibility.nameFromToolTip";
// What the button is heard as while it has no tool tip.
constexpr const char* FallbackName = "platform.accessibility.fallbackName";

// Works out the name anew each time. A button showing "+" with the tip "Add row" is named "Add
// row"; without a tip it takes the fallback name. Once its text is "Save", the computed name is
// empty, which clears one given here earlier.
void nameByToolTip(QAbstractButton* button) {
    const QString given = button->property(NameFromToolTip).toString();
    // A name that differs from the last one given here was set by other code and is left alone.
    if (!button->accessibleName().isEmpty() && button->accessibleName() != given)
        return;
    // Markup in a tip would be read aloud, so a rich text tip is reduced to its plain text.
    const QString tip = Qt::mightBeRichText(button->toolTip()) ? QTextDocumentFragment::fromHtml(button->toolTip()).toPlainText()
                                                               : button->toolTip();
    // A text of one sign ("+", "i") says nothing a listener can follow.
    const bool saysNothing = button->text().trimmed().size() <= 1;
    const QString fallback = button->property(FallbackName).toString();
    const QString name = !saysNothing ? QString() : !tip.trimmed().isEmpty() ? tip.simplified() : fallback;
    // Writes only on a change, and keeps name and property in step: the next call tells its own
    // name from a foreign one by comparing them.
    if (name != button->accessibleName()) {
        button->setAccessibleName(name);
        button->setProperty(NameFromToolTip, name);
    }
}

class ToolTipNames final : public QObject {
public:
    using QObject::QObject;

protected:
    // Names a button before it is first shown, on each showing and whenever its tip changes; a new
    // text alone is taken in at the next of these events. Returning false lets the event go on to
    // the widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Polish && type != QEvent::Show && type != QEvent::ToolTipChange)
            return false;
        if (auto* button = qobject_cast<QAbstractButton*>(watched))
            nameByToolTip(button);
        return false;
    }
};

} // namespace

// Renames at once, so that the fallback also counts for a button already on screen.
void Accessibility::setFallbackName(QAbstractButton* button, const QString& name) {
    if (!button)
        return;
    button->setProperty(FallbackName, name);
    nameByToolTip(button);
}

void Accessibility::nameIconOnlyButtonsByTheirToolTips() {
    // Empties itself when the application destroys the filter it owns, so a later application
    // object gets a filter of its own, while a second call under the same one adds nothing.
    static QPointer<QObject> names;
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || names)
        return;
    names = new ToolTipNames(application);
    application->installEventFilter(names);
}

// Without a widget to focus, only the reordering is reported, on the window announcements would
// use, and the focus stays where it is.
void Accessibility::layoutChanged(QWidget* focus) {
    {
        platform::MutexLock lock(recordingMutex);
        if (layoutRecording())
            layoutRecording()->push_back(focus);
    }
    QWidget* window = focus ? focus->window() : announcingWindow();
    if (window) {
        QAccessibleEvent layout(window, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&layout);
    }
    // The focus is moved before it is reported. The event is sent in any case, so that a listener
    // is led to the widget even if it already had the focus.
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
        QAccessibleEvent moved(focus, QAccessible::Focus);
        QAccessible::updateAccessibility(&moved);
    }
}

// Begins both records afresh; whatever an earlier recording held is dropped.
void Accessibility::startRecording() {
    platform::MutexLock lock(recordingMutex);
    recording = std::vector<Announcement>();
    layoutRecording() = std::vector<const QWidget*>();
}

std::vector<const QWidget*> Accessibility::recordedLayoutChanges() {
    platform::MutexLock lock(recordingMutex);
    return layoutRecording().value_or(std::vector<const QWidget*>());
}

// Returns a copy made under the lock. An empty result can mean either that nothing was announced
// or that no recording is running.
std::vector<Accessibility::Announcement> Accessibility::recorded() {
    platform::MutexLock lock(recordingMutex);
    return recording.value_or(std::vector<Announcement>());
}

// Discards the records as well, so they have to be read before this call.
void Accessibility::stopRecording() {
    platform::MutexLock lock(recordingMutex);
    recording.reset();
    layoutRecording().reset();
}

} // namespace platform
