#pragma once

// The advisor window's keyboard, apart from its widgets: the keyboard's key
// codes and modifier bits as the window's shortcuts name them, which
// shortcuts a key press fires, and where the session switcher's strip and
// highlight go.
//
// The shortcuts are this desktop's: Ctrl where the system was designed for
// Command (the Command bit below is the Ctrl key), Alt for Option, F11 for
// full screen, and nothing on the Super key, which the desktop keeps. The
// system's Control key has no key of its own here: its two shortcuts are
// Ctrl+Tab (the switcher) and Ctrl+A (the pointer).

#include <QRectF>
#include <QSizeF>
#include <Qt>

#include <optional>
#include <vector>

namespace tessera::keyboard {

// Modifier bits of a key event's flags.
enum Modifier : quint64 { Shift = 0x20000, Control = 0x40000, Option = 0x80000, Command = 0x100000 };

// Key codes of the shortcuts.
enum KeyCode : int { KeyA = 0, KeyS = 1, KeyF = 3, KeyT = 17, KeyI = 34, KeyTab = 48, KeyEscape = 53, KeyF11 = 103 };

// The hardware key code of a Qt key on the standard layout; none for a key
// without one. The Ctrl key gives the Command bit; Super (Qt's Meta) gives none.
std::optional<int> keyCodeForQtKey(int qtKey);
quint64 modifierFlags(Qt::KeyboardModifiers modifiers);

// The modifier keys held, as of the last change.
struct Held {
    bool command = false;
    bool control = false;
    bool shift = false;
    bool option = false;
    static Held fromFlags(quint64 flags);
};

struct WindowState {
    bool fullScreen = false;
    bool switcherShown = false;
    bool displaysVisible = false;
    bool sessionViewActive = false;
    // The keyboard is in a text field, whose Ctrl+A selects its text.
    bool editingText = false;
};

enum class Reaction {
    LeaveFullScreen,
    ToggleFullScreen,
    CommandShiftT,
    AdvanceSwitcher,
    ShowSwitcher,
    CloseSwitcher,
    RequestSystemReport,
    SelectDisplay,
    ToggleScaling,
    TogglePointer,
};

struct Action {
    Reaction reaction;
    int display = -1;  // SelectDisplay
    bool operator==(const Action&) const = default;
};

// Every shortcut a key press fires, in the order they run.
std::vector<Action> reactionsToKeyDown(int keyCode, quint64 eventFlags, const Held& held, const WindowState& state);

// The session switcher: the item the next step moves to, and the strip of
// `count` items of `item` size centred in a session area of `content` size,
// with the highlight's x.
int nextSwitcherIndex(std::optional<int> selected, int count);
struct SwitcherGeometry {
    float highlightX = 0;
    QRectF strip;
};
SwitcherGeometry switcherGeometry(int nextIndex, QSizeF item, int count, QSizeF content);

// What is left of the minimised window's count-down after `elapsed` seconds,
// and whether it has ended (at one second or less left).
int countDownRemaining(double elapsedSeconds, int length = 30);
bool countDownEnded(int remaining);

} // namespace tessera::keyboard
