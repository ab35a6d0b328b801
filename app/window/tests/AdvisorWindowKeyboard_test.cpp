// What keeps the advisor on the window: the shortcut table with fake
// modifiers, the session switcher's geometry and keys, the minimised
// window's alert and count-down in virtual time, and the window brought to
// the front for a host.

#include "AdvisorWindowTestSupport.h"

#include "app/foundation/TSConfigurationManager.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/window/AdvisorKeyboard.h"
#include "app/window/TSSummaryViewController.h"
#include "platform/ManualQueue.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "testing/device/DeviceProcess.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

using namespace window_testing;
using namespace tessera::keyboard;
using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

// The desktop's keys: Ctrl where the system has Command, Alt for Option,
// F11 for full screen, nothing on Super.
TEST(KeyboardShortcuts, TheTableFiresEveryRowThatMatchesInItsOrder) {
    const Held none;
    // Held and WindowState are filled by position. In Held the first flag stands for Ctrl, the
    // third for Shift and the fourth for Alt, so reordering the struct's members would change what
    // these rows test without a compile error.
    const Held ctrl{true, false, false, false};
    const Held ctrlShift{true, false, true, false};
    const Held ctrlAlt{true, false, false, true};
    const WindowState plain;
    const WindowState fullScreen{true, false, false, false};
    const WindowState switcher{false, true, false, false};
    // The third and fourth flags are set together and serve both the rows about the displays
    // control and those about a session view, so no row here tells the two apart.
    const WindowState displays{false, false, true, true};
    // Differs from displays in editingText alone, so the two Ctrl+A rows over these states show
    // that the flag by itself keeps the pointer from toggling.
    WindowState typing = displays;
    typing.editingText = true;
    using R = Reaction;
    const struct {
        const char* name;
        int key;
        // The event's own flags and the keys held are separate inputs and may disagree: the Escape
        // rows with the switcher shown pass no flags although Ctrl is held.
        quint64 eventFlags;
        Held held;
        WindowState state;
        // Compared whole, so order and number both count: Ctrl+Shift+T must give CommandShiftT
        // before SelectDisplay, and an empty list means the key does nothing. The display number
        // for a digit is its key code less 17, so code 18 selects display 1.
        std::vector<Action> expected;
    } rows[] = {
        {"escape in full screen", KeyEscape, 0, none, fullScreen, {{R::LeaveFullScreen}}},
        {"escape outside full screen", KeyEscape, 0, none, plain, {}},
        {"escape with the switcher shown", KeyEscape, 0, ctrl, switcher, {{R::CloseSwitcher}}},
        {"escape with the switcher shown in full screen", KeyEscape, 0, ctrl, WindowState{true, true, false, false}, {{R::CloseSwitcher}}},
        {"F11", KeyF11, 0, none, plain, {{R::ToggleFullScreen}}},
        {"F11 in full screen", KeyF11, 0, none, fullScreen, {{R::ToggleFullScreen}}},
        {"ctrl+F is no longer full screen", KeyF, Command, ctrl, plain, {}},
        {"ctrl+shift+T with displays", KeyT, Command | Shift, ctrlShift, displays, {{R::CommandShiftT}, {R::SelectDisplay, 0}}},
        {"tab with the switcher shown", KeyTab, 0, none, switcher, {{R::AdvanceSwitcher}}},
        {"ctrl+tab with the switcher hidden", KeyTab, Command, ctrl, plain, {{R::ShowSwitcher}}},
        {"ctrl+tab with the switcher shown moves on", KeyTab, Command, ctrl, switcher, {{R::AdvanceSwitcher}}},
        {"tab alone with the switcher hidden", KeyTab, 0, none, plain, {}},
        {"ctrl+alt+I with displays", KeyI, Command | Option, ctrlAlt, displays, {{R::RequestSystemReport}, {R::SelectDisplay, 17}}},
        {"ctrl+1", 18, Command, ctrl, displays, {{R::SelectDisplay, 1}}},
        {"ctrl+1 without the displays control", 18, Command, ctrl, plain, {}},
        {"ctrl+shift+A", KeyA, Command | Shift, ctrlShift, displays, {{R::SelectDisplay, 0}}},
        {"ctrl+F: below 17, no display", KeyF, Command, ctrl, displays, {}},
        {"ctrl+alt+S", KeyS, Command | Option, ctrlAlt, plain, {{R::ToggleScaling}}},
        {"ctrl+A with a session view", KeyA, Command, ctrl, displays, {{R::TogglePointer}}},
        {"ctrl+A without one", KeyA, Command, ctrl, plain, {}},
        {"ctrl+A in a text field selects its text", KeyA, Command, ctrl, typing, {}},
    };
    // EXPECT lets the loop go on after a mismatch, and the row's name tells which shortcut failed.
    for (const auto& row : rows)
        EXPECT_EQ(reactionsToKeyDown(row.key, row.eventFlags, row.held, row.state), row.expected) << row.name;

    // Ties Qt's keys to the codes the table works with: the 1 key becomes 18, the code used in the
    // Ctrl+1 rows above.
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_1), 18);
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_4), 21);
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_I), KeyI);
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_F11), KeyF11);
    // A key without a code gives an empty optional, which a caller has to test before it can ask
    // for reactions.
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_F13), std::nullopt);
    EXPECT_EQ(modifierFlags(Qt::ControlModifier | Qt::ShiftModifier), quint64(Command | Shift));
    EXPECT_EQ(modifierFlags(Qt::AltModifier), quint64(Option));
    EXPECT_EQ(modifierFlags(Qt::MetaModifier), 0u) << "the Super key is the desktop's";
}

TEST(SessionSwitcher, TheHighlightMovesOnAndTheStripIsCentred) {
    const QSizeF item(200, 120);
    const QSizeF area(1000, 700);
    // The index moves from 1 to 2. Three items of 200 make a strip 600 wide, centred at (1000 -
    // 600) / 2 = 200 across and (700 - 120) / 2 = 290 down. The highlight is measured from the
    // strip's own left edge: 2 * 200 + 22 = 422.
    SwitcherGeometry geometry = switcherGeometry(nextSwitcherIndex(1, 3), item, 3, area);
    EXPECT_EQ(geometry.highlightX, 422.f);
    EXPECT_EQ(geometry.strip, QRectF(200, 290, 600, 120));
    // From the last of three the index wraps to 0, which puts the highlight back at the bare inset
    // of 22.
    EXPECT_EQ(nextSwitcherIndex(2, 3), 0);
    EXPECT_EQ(switcherGeometry(nextSwitcherIndex(2, 3), item, 3, area).highlightX, 22.f);
    // With nothing highlighted yet, the first step lands on item 0 and not on item 1.
    EXPECT_EQ(nextSwitcherIndex(std::nullopt, 3), 0);
    EXPECT_EQ(switcherGeometry(0, item, 0, area).strip.width(), 0);
}

TEST(MinimizeCountDown, LateTicksShowTwentyEightToTwoAndEndAtTheTwentyEighth) {
    std::vector<int> shown;
    // Declared outside the loop because the tick that ended it is checked afterwards. The loop has
    // no bound of its own: it stops only when countDownEnded says so.
    int tick = 1;
    for (;; ++tick) {
        // Each tick comes a hundredth of a second late, as real timers do. Tick 1 leaves 28.99,
        // shown as 28; tick 27 leaves 2.99, shown as 2; tick 28 leaves 1.99, which counts as 1 and
        // ends it.
        const int remaining = countDownRemaining(tick + 0.01);
        if (countDownEnded(remaining))
            break;
        shown.push_back(remaining);
    }
    EXPECT_EQ(tick, 28);
    EXPECT_EQ(shown.front(), 28);
    EXPECT_EQ(shown.back(), 2);
    // A tick so late that it passes 1 ends it all the same.
    EXPECT_TRUE(countDownEnded(countDownRemaining(30.5)));
}

class AdvisorWindowKeyboardTest : public AdvisorWindowTest {
protected:
    void SetUp() override {
        AdvisorWindowTest::SetUp();
        // The handler is shared by the whole process, so a monitoring flag set in one test would
        // carry over to the next. It is reset here and again in TearDown.
        tessera::TSLiveMonitoringHandler::resetForTesting();
        // Puts the alert, the count-down and the bring-to-front delay on virtual time, so that 300
        // s pass in one call to advance.
        window->setAttentionQueueForTesting(queue);
        window->window()->show();
    }
    void TearDown() override {
        tessera::TSLiveMonitoringHandler::resetForTesting();
        AdvisorWindowTest::TearDown();
    }

    // sendEvent delivers before it returns, so what the window does directly can be checked on the
    // next line. Only work it posts to the main queue needs drainMainQueue first.
    void press(int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(window->window(), &event);
    }
    void release(int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(window->window(), &event);
    }

    // Must stay declared above asWork, which is built from *queue: members are initialised in
    // order of declaration and destroyed in reverse.
    std::shared_ptr<platform::ManualQueue> queue = platform::ManualQueue::create();
    // The window's attention times on the queue: the test runs as its work,
    // as the window's calls run on the main queue.
    platform::ManualQueue::AsItsWork asWork{*queue};
};

// Ctrl+Tab shows the strip, Tab with Ctrl held moves on, and letting go of
// Ctrl selects the session moved to. Escape closes it on the session shown,
// and so does the window losing the keyboard. Each identifier is masked.
TEST_F(AdvisorWindowKeyboardTest, TheSwitcherStaysWhileCtrlIsHeldAndClosesWhenItIsLetGoOrOnEscape) {
    openTabs(3);
    window->selectTabWithIndex(0);
    ASSERT_TRUE(drainMainQueue());
    // As the keyboard reports them: a modifier key's own event carries the
    // state before it.
    press(Qt::Key_Control, Qt::NoModifier);
    press(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_TRUE(window->overlaySession()->isVisible());
    EXPECT_EQ(window->overlaySession()->geometry().width(), 600);
    // The search goes down through all descendants, so the count of three also fails if some other
    // part of the strip, such as the highlight, became a QLabel.
    const QList<QLabel*> items = window->overlaySession()->findChildren<QLabel*>();
    ASSERT_EQ(items.size(), 3);
    for (const QLabel* item : items) {
        EXPECT_FALSE(item->text().contains(QStringLiteral("customer"))) << item->text().toStdString();
        EXPECT_TRUE(item->text().contains(QStringLiteral("example.com"))) << item->text().toStdString();
        // Measures the text unwrapped with its line breaks kept, so for a title of several lines
        // this is the width of the widest one.
        const int widest = item->fontMetrics().boundingRect(QRect(), 0, item->text()).width();
        EXPECT_LE(widest, window->overlayHighlightSession()->width()) << "the title overflows its highlight";
    }
    press(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_TRUE(drainMainQueue());
    const auto chosen = window->overlaySelection();
    ASSERT_TRUE(chosen);
    EXPECT_NE(*chosen, 0u);
    EXPECT_TRUE(window->overlaySession()->isVisible()) << "Ctrl is still held";
    release(Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(drainMainQueue());
    EXPECT_FALSE(window->overlaySession()->isVisible());
    EXPECT_EQ(window->selectedSession(), *chosen);

    // Escape: the strip goes, the session shown stays.
    const quint64 shown = window->selectedSession();
    press(Qt::Key_Control, Qt::NoModifier);
    press(Qt::Key_Tab, Qt::ControlModifier);
    // Moves the highlight on once more, so that a switch wrongly made by Escape would show in
    // selectedSession().
    press(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_TRUE(window->overlaySession()->isVisible());
    press(Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_FALSE(window->overlaySession()->isVisible());
    // Letting go of Ctrl normally selects the highlighted session. After Escape it must select
    // nothing, which is why the session is compared only after this release.
    release(Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(window->selectedSession(), shown) << "Escape switched the session";

    // The window gives the keyboard away with Ctrl held.
    press(Qt::Key_Control, Qt::NoModifier);
    press(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_TRUE(window->overlaySession()->isVisible());
    // A window without the keyboard gets no release of Ctrl, so without this event's handling the
    // strip would stay up.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(window->window(), &deactivate);
    EXPECT_FALSE(window->overlaySession()->isVisible());
}

TEST_F(AdvisorWindowKeyboardTest, AMinimisedWindowDuringMonitoringAsksAfterFiveMinutesAndEndsWithoutAnAnswer) {
    const auto sessions = openTabs(1);
    // Outside monitoring nothing is timed.
    window->windowWillMiniaturize();
    EXPECT_TRUE(window->isWindowMinimized());
    EXPECT_FALSE(window->isMinimizeAlertPending());
    window->windowDidDeminiaturize();

    tessera::TSLiveMonitoringHandler::getInstance()->setIsLiveMonitoringInProgress(true);
    // Restored before 300 s: no alert.
    window->windowWillMiniaturize();
    EXPECT_TRUE(window->isMinimizeAlertPending());
    // One second short of the alert. The 10 s after the restore reach 309 s, so a timer that the
    // restore failed to cancel would fire there.
    queue->advance(299s);
    window->windowDidDeminiaturize();
    queue->advance(10s);
    EXPECT_FALSE(window->minimizeAlert());

    // Left minimised: the alert after 300 s, counting down from 30.
    alerts->clear();
    // A held sheet stays open unanswered, which lets the count-down run to its end, and
    // heldSheetCount then tells whether the window took the sheet down.
    alerts->holdSheets(true);
    window->windowWillMiniaturize();
    queue->advance(300s);
    ASSERT_TRUE(window->minimizeAlert());
    ASSERT_EQ(alerts->heldSheetCount(), 1u);
    // A copy, because the text of the alert is rewritten while the count-down runs.
    const QString thirty = alerts->shown().back().alert.informativeText;
    queue->advance(2s);
    EXPECT_NE(alerts->shown().back().alert.informativeText, thirty) << "the count-down moves";
    EXPECT_TRUE(window->window()->isVisible());
    // Brings the count-down to 28 s. Ticks on this queue come exactly on time, so the end falls on
    // the 29th second, where the late ticks of the MinimizeCountDown test reach it on the 28th.
    queue->advance(26s);
    EXPECT_TRUE(window->window()->isVisible()) << "not before one second is left";
    queue->advance(1s);
    EXPECT_FALSE(window->window()->isVisible()) << "the window closes";
    EXPECT_GE(sessions[0]->stops, 1);
    EXPECT_EQ(alerts->heldSheetCount(), 0u) << "the alert is ended with the window";
    EXPECT_FALSE(window->minimizeAlert());
}

TEST_F(AdvisorWindowKeyboardTest, ContinuingStopsTheCountDownAndTheSessionGoesOn) {
    const auto sessions = openTabs(1);
    tessera::TSLiveMonitoringHandler::getInstance()->setIsLiveMonitoringInProgress(true);
    alerts->holdSheets(true);
    window->windowWillMiniaturize();
    queue->advance(300s);
    ASSERT_EQ(alerts->heldSheetCount(), 1u);
    queue->advance(5s);
    alerts->answerHeldSheets(platform::AlertFirstButtonReturn);
    // Restoring after the alert came does not touch it; the count-down is over.
    window->windowDidDeminiaturize();
    // Well past what was left of the count-down after 5 s, so one still running would have closed
    // the window and stopped the session by now.
    queue->advance(60s);
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(sessions[0]->stops, 0);
    EXPECT_FALSE(window->minimizeAlert());
}

TEST_F(AdvisorWindowKeyboardTest, AHostsWindowComesToTheFrontAfterTheServersDelay) {
    webService->setConfiguration({{QStringLiteral("QUILLETCONNECTINGSTATE_TIMER"), QStringLiteral("5")}});
    // Comes before the timer is started, so that the delay in force is the 5 s just configured.
    tessera::TSConfigurationManager::validateConfiguration();
    window->window()->hide();
    window->bringTesseraWindowToFront();
    EXPECT_FALSE(window->window()->isVisible()) << "no timer started: nothing happens";
    window->startTimerToBringWindowFront();
    // Lets the start of the timer finish before virtual time moves; the 4 s and 1 s that follow
    // then add up to exactly the configured delay.
    ASSERT_TRUE(drainMainQueue());
    queue->advance(4s);
    EXPECT_FALSE(window->window()->isVisible());
    queue->advance(1s);
    EXPECT_TRUE(window->window()->isVisible());
}


// F6 moves the keyboard round the panes, the toolbar, the customer's screen
// and the side panel, Shift+F6 back, Tab goes along the toolbar and round,
// and neither reaches the customer; a letter on the customer's screen still does.
TEST_F(AdvisorWindowKeyboardTest, F6MovesTheKeyboardRoundThePanes) {
    testing_support::DeviceProcess device;
    openTabs(1);
    window->updateWindowToolBar();
    platform::screensharing::ScreenSharingView* view = connectSelectedTab(device);
    ASSERT_TRUE(view);
    view->setControlMode(platform::screensharing::ScreenSharingView::ControlModeShared);
    // Qt reports no focus widget while the application has no active window, and both the checks
    // and the key helper below depend on one.
    QApplication::setActiveWindow(window->window());
    QWidget* screen = view->frameBufferView();
    screen->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), screen);
    const QList<QWidget*> controls = window->windowToolbar()->keyboardControls();
    // With a single control, moving on, going round and staying put would all look the same.
    ASSERT_GE(controls.size(), 2);
    const auto key = [](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString()) {
        for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, code, modifiers, text);
            // The focus widget is looked up anew for each event: when the press moves the
            // keyboard, the release goes to the pane it moved to, as with a real keyboard.
            QApplication::sendEvent(QApplication::focusWidget(), &event);
        }
    };
    // F6 from the customer's screen: the side panel, then the toolbar.
    QWidget* side = window->summaryViewController()->view();
    key(Qt::Key_F6);
    // Kept so that the way back with Shift+F6 can be held to the same widget.
    QWidget* sideFirst = QApplication::focusWidget();
    EXPECT_TRUE(side->isAncestorOf(sideFirst)) << "F6 from the customer's screen reaches " << sideFirst->objectName().toStdString();
    key(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), controls.first()) << "F6 from the side panel";
    // Runs one step past the last control to see the wrap: with three controls the stops are 1, 2
    // and 0. It leaves the keyboard on the first control, where the Shift check below expects it.
    for (qsizetype i = 1; i <= controls.size(); ++i) {
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), controls[i % controls.size()]) << "Tab " << i;
    }
    // Shift itself leaves the keyboard where it is.
    key(Qt::Key_Shift);
    EXPECT_EQ(QApplication::focusWidget(), controls.first()) << "Shift pressed on the toolbar";
    // Qt delivers Shift+Tab as its own key, Key_Backtab, not as Key_Tab with a modifier.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), controls.last()) << "Shift+Tab from the first";
    // F6 from the toolbar: the screen; Shift+F6 goes back round.
    key(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), screen) << "F6 from the toolbar";
    key(Qt::Key_F6, Qt::ShiftModifier);
    // The toolbar was left from its last control but is entered again at its first: a pane does
    // not remember where the keyboard was.
    EXPECT_EQ(QApplication::focusWidget(), controls.first()) << "Shift+F6 from the customer's screen";
    key(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), sideFirst) << "Shift+F6 from the toolbar";
    key(Qt::Key_Shift);
    EXPECT_EQ(QApplication::focusWidget(), sideFirst) << "Shift pressed in the side panel";
    key(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), screen) << "Shift+F6 from the side panel";
    key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // 97 is the letter a. Waiting for it also gives the F6 check below its force: the F6 presses
    // came earlier, so any that had been passed on would be expected among the device's lines by
    // now.
    ASSERT_TRUE(testing_support::waitUntil([&] { return device.lines().contains(QStringLiteral("key 97 0")); }))
        << "the letter reaches the customer";
    // 0xffc3 is F6's key symbol.
    EXPECT_TRUE(device.lines().filter(QStringLiteral("key 65475 ")).isEmpty()) << device.lines().join(u'\n').toStdString();
}

} // namespace
