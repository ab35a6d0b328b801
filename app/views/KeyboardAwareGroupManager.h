#pragma once

// Keyboard navigation inside rows of radio-style buttons: while a button of
// the current group has the keyboard focus, the arrow keys move the selection
// within the group and the space bar activates it; the screen reader's own
// combinations (Control and Option held while it runs) pass through. One
// application-wide key filter serves every manager; it goes with the last.
// Main thread.

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace tessera {

class KeyboardAwareGroupView;

class KeyboardAwareGroupManager {
public:
    KeyboardAwareGroupManager();
    ~KeyboardAwareGroupManager();
    KeyboardAwareGroupManager(const KeyboardAwareGroupManager&) = delete;
    KeyboardAwareGroupManager& operator=(const KeyboardAwareGroupManager&) = delete;

    QList<KeyboardAwareGroupView*> allAwareGroupArray;
    QPointer<QWidget> parentView;
    qsizetype currentAwareGroupIndex = 0;
    QList<QAbstractButton*> allOtherButtons;  // kept for the owner
    std::optional<qsizetype> buttonIndex;

    // True when the key was used (and is swallowed).
    bool groupViewKeyDown(const QKeyEvent& event);
    // Selects the button at the index of the current group (clicking it
    // first when asked); false without an index.
    bool selectButton(std::optional<qsizetype> index, bool performClick);

    // Managers alive now; tests check the filter goes with the last.
    static int liveManagerCount();
};

} // namespace tessera
