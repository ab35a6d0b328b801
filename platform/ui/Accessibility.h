#pragma once

// Announcements to assistive technology (a screen reader): the text is given
// to an announcer element of the active window and an alert event for it goes
// through Qt's accessibility layer, which hands it to the desktop's
// accessibility bus and to every installed update handler. Qt has no
// announcement event of its own.
//
// Tests record the announcements in order, with their priority, and the
// elements that layout changes focus. A widget can be given the role it
// plays (a group) where its class has none of its own.

#include <QAccessible>
#include <QString>

#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QWidget;

namespace platform {

class Accessibility {
public:
    // The platform's priorities of an announcement.
    enum class Priority { Low = 10, Medium = 50, High = 90 };

    struct Announcement {
        QString text;
        Priority priority = Priority::Medium;
        friend bool operator==(const Announcement&, const Announcement&) = default;
    };

    // On the main thread. Without a window there is nothing to announce from:
    // the announcement is recorded (in tests) and goes no further.
    static void announce(const QString& text, Priority priority = Priority::Medium);

    // The element of a window that carries its announcements (created on first use).
    static QWidget* announcer(QWidget* window);

    // Whether a screen reader is running (an assistive-technology client is
    // listening); tests set the answer.
    static bool isScreenReaderRunning();
    static void setScreenReaderRunningForTesting(std::optional<bool> running);

    // The role assistive technology gives the widget (a group, say) in place
    // of its class's. Set it as the widget is made, before its name or
    // anything else that assistive technology hears of it.
    static void setRole(QWidget* widget, QAccessible::Role role);

    // Whether the button, while it is checkable, chooses one of several (a
    // radio button, though it looks as it likes) or stands alone (a check
    // box). It may change at any time; call it first as the button is made.
    static void setOneOfSeveral(QAbstractButton* button, bool oneOfSeveral);

    // The combo box is heard by the label beside it (its buddy) or its own
    // name, its choice as its value: on this desktop the toolkit names a
    // combo box by its current choice. Its list still opens by assistive
    // technology's press. Call it before the box is given a name or shown:
    // an interface the toolkit made for it before stays the toolkit's.
    static void nameByLabel(QComboBox* box);

    // From now on a button that shows no text and has no name of its own is
    // heard by its tool tip, which says what it does (Qt gives such a button
    // an empty name). For the application, once its QApplication exists.
    static void nameIconOnlyButtonsByTheirToolTips();
    // The name such a button is heard by while it has no tool tip (the label
    // shown beside it); a tool tip given later says more and replaces it.
    static void setFallbackName(QAbstractButton* button, const QString& name);

    // The layout of a screen changed: assistive technology hears it and moves
    // to `focus`, which also takes the keyboard focus (none: it stays where it
    // is). Main thread.
    static void layoutChanged(QWidget* focus);

    // Tests: every announcement and layout change from now on is recorded.
    static void startRecording();
    static std::vector<Announcement> recorded();
    // The elements handed to layoutChanged, in order (nullptr for none).
    static std::vector<const QWidget*> recordedLayoutChanges();
    static void stopRecording();
};

} // namespace platform
