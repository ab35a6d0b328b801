#include "app/window/AdvisorKeyboard.h"

#include <cmath>
#include <unordered_map>

namespace tessera::keyboard {

std::optional<int> keyCodeForQtKey(int qtKey) {
    static const std::unordered_map<int, int> codes{
        {Qt::Key_A, 0},          {Qt::Key_S, 1},           {Qt::Key_D, 2},          {Qt::Key_F, 3},
        {Qt::Key_H, 4},          {Qt::Key_G, 5},           {Qt::Key_Z, 6},          {Qt::Key_X, 7},
        {Qt::Key_C, 8},          {Qt::Key_V, 9},           {Qt::Key_B, 11},         {Qt::Key_Q, 12},
        {Qt::Key_W, 13},         {Qt::Key_E, 14},          {Qt::Key_R, 15},         {Qt::Key_Y, 16},
        {Qt::Key_T, 17},         {Qt::Key_1, 18},          {Qt::Key_2, 19},         {Qt::Key_3, 20},
        {Qt::Key_4, 21},         {Qt::Key_6, 22},          {Qt::Key_5, 23},         {Qt::Key_Equal, 24},
        {Qt::Key_9, 25},         {Qt::Key_7, 26},          {Qt::Key_Minus, 27},     {Qt::Key_8, 28},
        {Qt::Key_0, 29},         {Qt::Key_BracketRight, 30}, {Qt::Key_O, 31},       {Qt::Key_U, 32},
        {Qt::Key_BracketLeft, 33}, {Qt::Key_I, 34},        {Qt::Key_P, 35},         {Qt::Key_Return, 36},
        {Qt::Key_L, 37},         {Qt::Key_J, 38},          {Qt::Key_Apostrophe, 39}, {Qt::Key_K, 40},
        {Qt::Key_Semicolon, 41}, {Qt::Key_Backslash, 42},  {Qt::Key_Comma, 43},     {Qt::Key_Slash, 44},
        {Qt::Key_N, 45},         {Qt::Key_M, 46},          {Qt::Key_Period, 47},    {Qt::Key_Tab, 48},
        {Qt::Key_Backtab, 48},   {Qt::Key_Space, 49},      {Qt::Key_QuoteLeft, 50}, {Qt::Key_Backspace, 51},
        {Qt::Key_Escape, 53},    {Qt::Key_F11, 103},
    };
    const auto it = codes.find(qtKey);
    return it == codes.end() ? std::nullopt : std::optional<int>(it->second);
}

quint64 modifierFlags(Qt::KeyboardModifiers modifiers) {
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= Shift;
    if (modifiers & Qt::AltModifier)
        flags |= Option;
    if (modifiers & Qt::ControlModifier)
        flags |= Command;
    return flags;
}

Held Held::fromFlags(quint64 flags) {
    return {bool(flags & Command), bool(flags & Control), bool(flags & Shift), bool(flags & Option)};
}

std::vector<Action> reactionsToKeyDown(int keyCode, quint64 eventFlags, const Held& held, const WindowState& state) {
    std::vector<Action> actions;
    // Escape closes the switcher first, and stays on the session shown.
    if (keyCode == KeyEscape && state.switcherShown)
        actions.push_back({Reaction::CloseSwitcher});
    else if (keyCode == KeyEscape && state.fullScreen)
        actions.push_back({Reaction::LeaveFullScreen});
    if (keyCode == KeyF11 && !held.command && !held.option)
        actions.push_back({Reaction::ToggleFullScreen});
    if (held.command && held.shift && keyCode == KeyT)
        actions.push_back({Reaction::CommandShiftT});
    if (keyCode == KeyTab && state.switcherShown)
        actions.push_back({Reaction::AdvanceSwitcher});
    if (keyCode == KeyTab && (eventFlags & Command) && !state.switcherShown)
        actions.push_back({Reaction::ShowSwitcher});
    if (held.command && held.option && keyCode == KeyI)
        actions.push_back({Reaction::RequestSystemReport});
    if (state.displaysVisible) {
        if (held.command && held.shift && keyCode == KeyA)
            actions.push_back({Reaction::SelectDisplay, 0});
        else if (held.command && keyCode >= KeyT)
            actions.push_back({Reaction::SelectDisplay, keyCode - KeyT});
    }
    if (held.command && held.option && keyCode == KeyS)
        actions.push_back({Reaction::ToggleScaling});
    if (held.command && !held.shift && !held.option && keyCode == KeyA && state.sessionViewActive && !state.editingText)
        actions.push_back({Reaction::TogglePointer});
    return actions;
}

int nextSwitcherIndex(std::optional<int> selected, int count) {
    const int next = selected ? *selected + 1 : 0;
    return next < count ? next : 0;
}

SwitcherGeometry switcherGeometry(int nextIndex, QSizeF item, int count, QSizeF content) {
    SwitcherGeometry geometry;
    geometry.highlightX = float(double(nextIndex) * item.width() + 22);
    const float width = float(double(count) * item.width());
    const float x = float(content.width()) / 2 - width / 2;
    const float y = float(content.height()) / 2 - float(item.height()) / 2;
    geometry.strip = QRectF(x, y, width, item.height());
    return geometry;
}

int countDownRemaining(double elapsedSeconds, int length) {
    return int(std::trunc(double(length) - elapsedSeconds));
}

bool countDownEnded(int remaining) {
    return remaining <= 1;
}

} // namespace tessera::keyboard
