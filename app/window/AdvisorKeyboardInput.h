#pragma once

// How an advisor window takes the keyboard: the application-wide event
// filter through which the window sees its keys, clicks and window events
// before its widgets do (installed by the part, removed when it stops or
// goes), the modifier keys held as of their last change, and whether the
// session switcher's strip has been styled. A key press reads the held
// modifiers, not its own, and letting go of Ctrl (the Command bit), which
// holds the switcher up as the desktop's own switchers are held, commits its
// choice: both are functions of the held keys, tested as tables.
//
// Main queue: the part is the window's, and all of it lives there.

#include "app/window/AdvisorKeyboard.h"
#include "platform/WeakPtr.h"

#include <QObject>

#include <memory>
#include <vector>

namespace tessera {

class AdvisorKeyboardInput {
public:
    AdvisorKeyboardInput() = default;
    ~AdvisorKeyboardInput();
    AdvisorKeyboardInput(const AdvisorKeyboardInput&) = delete;
    AdvisorKeyboardInput& operator=(const AdvisorKeyboardInput&) = delete;

    // --- the decisions ---------------------------------------------------------------------

    // Letting go of Ctrl (the Command bit), alone or with others held.
    static bool releasesCommand(const keyboard::Held& before, const keyboard::Held& now);

    // --- the application's events ------------------------------------------------------------

    // Every event of the application goes through the filter first, until
    // the part stops filtering or goes (which deletes the filter).
    void filterApplicationEvents(std::unique_ptr<QObject> filter);
    void stopFiltering();

    // --- the keys ----------------------------------------------------------------------------

    // Notes the modifiers now held; true when that lets go of Ctrl.
    bool modifiersChanged(quint64 flags);
    // The flags of a modifier key's own event: the modifiers it reports with
    // the key's own bit as the event leaves it (held after a press, let go
    // after a release), whichever state the keyboard reports.
    static quint64 flagsAfterModifierKey(int qtKey, bool press, Qt::KeyboardModifiers reported);
    const keyboard::Held& held() const { return held_; }
    // The shortcuts a key press fires, with the modifiers held.
    std::vector<keyboard::Action> reactionsToKeyDown(int keyCode, quint64 eventFlags, const keyboard::WindowState& state) const {
        return keyboard::reactionsToKeyDown(keyCode, eventFlags, held_, state);
    }

    // --- the switcher's strip ---------------------------------------------------------------

    // The strip is styled once, when it is first shown.
    bool isSwitcherStyled() const { return switcherStyled_; }
    void setSwitcherStyled() { switcherStyled_ = true; }

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    std::unique_ptr<QObject> filter_;
    keyboard::Held held_;
    bool switcherStyled_ = false;
};

} // namespace tessera
