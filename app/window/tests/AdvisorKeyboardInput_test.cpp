// The modifiers a window holds from one change to the next: which change
// commits the switcher's choice, the flags of a modifier key's own event, what a key press fires with them, and the
// application's events through the part's filter only while it filters.

#include "app/window/AdvisorKeyboardInput.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <vector>

namespace {

using tessera::AdvisorKeyboardInput;
using namespace tessera::keyboard;

// Ctrl holds the switcher up, as the desktop's own switchers are held:
// letting go of it, alone or with others, commits; other keys do not.
TEST(AdvisorKeyboardInput, OnlyTheChangeThatLetsGoOfCtrlCommits) {
    const quint64 commandShift = Command | Shift;
    const struct {
        const char* name;
        std::vector<quint64> changes;
        std::vector<bool> commits;
    } rows[] = {
        {"ctrl alone", {Command, 0}, {false, true}},
        {"shift let go first", {Command, commandShift, Command, 0}, {false, false, false, true}},
        {"ctrl let go first", {Shift, commandShift, Shift, 0}, {false, false, true, false}},
        {"both at once", {commandShift, 0}, {false, true}},
        {"alt on top and let go again", {Command, Command | Option, Command}, {false, false, false}},
        {"shift alone", {Shift, 0}, {false, false}},
        {"held again after the commit", {Command, 0, Command, 0}, {false, true, false, true}},
    };
    for (const auto& row : rows) {
        AdvisorKeyboardInput keys;
        std::vector<bool> commits;
        for (const quint64 flags : row.changes)
            commits.push_back(keys.modifiersChanged(flags));
        EXPECT_EQ(commits, row.commits) << row.name;
    }
}

// A modifier key's own event leaves its bit as the event does, whether the
// keyboard reports the state before the event or after it.
TEST(AdvisorKeyboardInput, AModifierKeysEventLeavesItsOwnBit) {
    const struct {
        const char* name;
        int key;
        bool press;
        Qt::KeyboardModifiers reported;
        quint64 flags;
    } rows[] = {
        {"ctrl pressed, reported before", Qt::Key_Control, true, Qt::NoModifier, Command},
        {"ctrl pressed, reported after", Qt::Key_Control, true, Qt::ControlModifier, Command},
        {"ctrl let go, reported before", Qt::Key_Control, false, Qt::ControlModifier, 0},
        {"ctrl let go with shift held", Qt::Key_Control, false, Qt::ControlModifier | Qt::ShiftModifier, Shift},
        {"shift pressed with ctrl held", Qt::Key_Shift, true, Qt::ControlModifier, Command | Shift},
        {"alt let go, reported after", Qt::Key_Alt, false, Qt::NoModifier, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AdvisorKeyboardInput::flagsAfterModifierKey(row.key, row.press, row.reported), row.flags) << row.name;
}

// A press fires by the modifiers held as of their last change, not by its
// own flags (but for Ctrl+Tab, which shows the switcher by the press's own).
TEST(AdvisorKeyboardInput, AKeyPressFiresByTheModifiersHeld) {
    const WindowState plain;
    using R = Reaction;
    const struct {
        const char* name;
        quint64 held;
        int key;
        quint64 eventFlags;
        std::vector<Action> expected;
    } rows[] = {
        {"ctrl+alt+I held, the press says none", Command | Option, KeyI, 0, {{R::RequestSystemReport}}},
        {"the press says ctrl+alt, nothing held", 0, KeyI, Command | Option, {}},
        {"F11 while ctrl is held", Command, KeyF11, 0, {}},
        {"ctrl+tab by the press alone", 0, KeyTab, Command, {{R::ShowSwitcher}}},
    };
    for (const auto& row : rows) {
        AdvisorKeyboardInput keys;
        keys.modifiersChanged(row.held);
        EXPECT_EQ(keys.reactionsToKeyDown(row.key, row.eventFlags, plain), row.expected) << row.name;
    }
}

class CountingFilter : public QObject {
public:
    explicit CountingFilter(int& seen) : seen_(seen) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::User)
            ++seen_;
        return false;
    }

private:
    int& seen_;
};

TEST(AdvisorKeyboardInput, TheFilterSeesTheApplicationsEventsUntilThePartStopsAndGoesWithThePart) {
    int seen = 0;
    QObject target;
    const auto send = [&] {
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&target, &event);
    };
    QPointer<QObject> filter;
    {
        AdvisorKeyboardInput keys;
        auto made = std::make_unique<CountingFilter>(seen);
        filter = made.get();
        keys.filterApplicationEvents(std::move(made));
        send();
        EXPECT_EQ(seen, 1);
        keys.stopFiltering();
        send();
        EXPECT_EQ(seen, 1) << "removed, though still alive";
        ASSERT_TRUE(filter);
    }
    EXPECT_FALSE(filter) << "the part deletes its filter";
    AdvisorKeyboardInput again;
    again.filterApplicationEvents(std::make_unique<CountingFilter>(seen));
    again.filterApplicationEvents(std::make_unique<CountingFilter>(seen));
    send();
    EXPECT_EQ(seen, 2) << "a filter handed anew replaces the one before";
}

} // namespace
