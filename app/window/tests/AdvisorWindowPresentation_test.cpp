// The advisor window as a window: its style by connection and full screen,
// entering and leaving full screen, clicks on the shared screen, and the
// light and dark look of its controls.

#include "AdvisorWindowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/views/TSMessageHandler.h"
#include "app/views/TSMessagesListWC.h"
#include "app/views/TSMessagesPopoverVC.h"
#include "app/window/MaskPresenter.h"
#include "platform/NotificationCenter.h"
#include "platform/screensharing/ScreenSharingFrameBuffer.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "platform/ui/SegmentedControl.h"
#include "testing/device/DeviceProcess.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

using namespace window_testing;
using testing_support::DeviceProcess;
using testing_support::waitUntil;

namespace {

TEST(WindowStyle, ResizableOnlyWhileConnectedAndMarkedInFullScreen) {
    using W = tessera::TSSAdvisorWindowController;
    EXPECT_EQ(W::styleMaskForSession(15, true, false), 15);
    EXPECT_EQ(W::styleMaskForSession(15, false, false), 7);
    EXPECT_EQ(W::styleMaskForSession(15, true, true), 0x4007);
    EXPECT_EQ(W::styleMaskForSession(15, false, true), 0x4007);
    EXPECT_EQ(W::styleMaskForSession(7 | 0x4000, true, false), 15 | 0x4000) << "nothing but the two bits changes";
}

class AdvisorWindowPresentationTest : public AdvisorWindowTest {
protected:
    void SetUp() override {
        AdvisorWindowTest::SetUp();
        window->window()->show();
    }
    // One tab connected to the device with that many displays.
    bool connectedTab(int displays = 1) {
        openTabs(1);
        window->updateWindowToolBar();
        return (view = connectSelectedTab(device, displays)) != nullptr;
    }
    // A click on the shared frame, at a point of the frame.
    void click(QEvent::Type type, QPointF inFrame) {
        QWidget* target = view->frameBufferView();
        QMouseEvent event(type, inFrame, target->mapToGlobal(inFrame), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    QPointF frameAt(QPointF inView) const { return view->frameBufferView()->mapFrom(view, inView.toPoint()); }
    QStringList events(qint64 id) const { return webService->eventTexts(1003, id); }

    DeviceProcess device;
    platform::screensharing::ScreenSharingView* view = nullptr;
};

TEST_F(AdvisorWindowPresentationTest, FullScreenClosesTheDrawerFlipsTheDevicesControlAndTellsTheView) {
    ASSERT_TRUE(connectedTab());
    const auto delegate = tessera::TSMainViewController::sharedController()->appDelegate();
    delegate->setEnableProductIconOnMainWindow(true);
    QWidget* drawer = window->summaryViewController()->view();
    ASSERT_TRUE(drawer->isVisible());

    window->window()->showFullScreen();
    ASSERT_TRUE(waitUntil([&] { return window->windowFullScreen(); }));
    EXPECT_FALSE(drawer->isVisible());
    EXPECT_FALSE(delegate->enableProductIconOnMainWindow());
    EXPECT_FALSE(window->window()->findChild<QToolButton*>(QStringLiteral("navigationInfoButton"))->isEnabled());
    EXPECT_EQ(window->fullScreenMenuTitle(), tessera::localizedText(QStringLiteral("LOC_TSSExitFullScreen")));
    EXPECT_EQ(window->windowStyleMask(), 0x4007);
    EXPECT_TRUE(view->session().receivedFullScreen());

    window->window()->showNormal();
    ASSERT_TRUE(waitUntil([&] { return !window->windowFullScreen(); }));
    EXPECT_FALSE(drawer->isVisible()) << "leaving does not reopen the drawer";
    EXPECT_TRUE(delegate->enableProductIconOnMainWindow());
    EXPECT_EQ(window->fullScreenMenuTitle(), tessera::localizedText(QStringLiteral("LOC_TSSEnterFullScreen")));
    EXPECT_EQ(window->windowStyleMask(), 15) << "connected: resizable";
    EXPECT_FALSE(view->session().receivedFullScreen());
}

TEST_F(AdvisorWindowPresentationTest, APressReachesTheCustomersPointerOnlyWhileThePointerIsOn) {
    ASSERT_TRUE(connectedTab());
    view->setShouldScaleScreen(false);
    click(QEvent::MouseButtonPress, QPointF(40, 50));
    window->selectAnnotation(nullptr);
    ASSERT_TRUE(window->isPointerSegmentSelected());
    click(QEvent::MouseButtonPress, QPointF(100, 120));
    const auto shown = device.waitFor(QStringLiteral("assist-pointer "));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->startsWith(QStringLiteral("assist-pointer 100 120 "))) << shown->toStdString();
}

TEST_F(AdvisorWindowPresentationTest, ADoubleClickOnADisplayOfTheAllDisplaysViewSelectsIt) {
    ASSERT_TRUE(connectedTab(3));
    // All three displays and the view of all of them are listed before the
    // latter is asked for: the last screen is the view of all displays.
    ASSERT_TRUE(waitUntil([&] {
        const auto listed = view->screens();
        return listed.size() == 4 && listed.last().isGlobalScreen;
    }));
    // The device takes the view of all displays. Right after the displays
    // arrive the window selects the first one by itself: the request waits
    // for that selection, which would otherwise undo it, and is made again
    // until the view shows all displays, drawn from the device's picture.
    ASSERT_TRUE(device.waitFor(QStringLiteral("selected 1")).has_value()) << device.lines().join(QStringLiteral(" | ")).toStdString();
    const auto showsAllDisplays = [&] {
        const auto shown = view->screens();
        return shown.size() == 4 && view->selectedScreen().isGlobalScreen && !shown[2].destinationFrame.isEmpty() &&
               view->frameBufferView()->frameBuffer()->size() == shown.last().frame.size().toSize();
    };
    bool allDisplays = false;
    for (int attempt = 0; attempt < 3 && !allDisplays; ++attempt) {
        view->setSelectedScreen(view->screens().last());
        allDisplays = device.waitFor(QStringLiteral("selected -1")).has_value() && waitUntil(showsAllDisplays);
    }
    ASSERT_TRUE(allDisplays) << device.lines().join(QStringLiteral(" | ")).toStdString();
    // The displays control of all the displays, all of them selected.
    window->updateDisplaysControls(view->screens(), 0);
    const QList<platform::screensharing::ScreenSharingScreen> screens = view->screens();

    click(QEvent::MouseButtonDblClick, frameAt(screens[2].destinationFrame.center()));
    EXPECT_TRUE(waitUntil([&] { return view->selectedScreen().index == screens[2].index; }));
    EXPECT_TRUE(waitUntil([&] { return events(2060) == QStringList{QStringLiteral("View customer's second display")}; }));

    // Outside every display: -1, no event. A second double click now shows
    // one display: nothing at all.
    window->updateDisplaysControls(view->screens(), 0);
    view->setSelectedScreen(view->screens().last());
    ASSERT_TRUE(waitUntil([&] { return view->selectedScreen().isGlobalScreen; }));
    auto* control = window->window()->findChild<platform::ui::SegmentedControl*>(QStringLiteral("displaysControl"));
    ASSERT_TRUE(control);
    const int all = control->segmentCount() - 1;
    ASSERT_TRUE(control->isSelected(all));
    click(QEvent::MouseButtonDblClick, frameAt(QPointF(-5, -5)));
    // All displays stay shown and chosen.
    EXPECT_EQ(control->selectedSegment(), all);
    EXPECT_TRUE(view->selectedScreen().isGlobalScreen);
    EXPECT_EQ(events(2059).size() + events(2061).size(), 0);
}

TEST_F(AdvisorWindowPresentationTest, TheThemeTintsTheMessageControlAndThePointerStaysWhiteWhileOn) {
    // The pointer turns on for a customer's screen only.
    ASSERT_TRUE(connectedTab());
    auto* compose = window->window()->findChild<QToolButton*>(QStringLiteral("composeBtn"));
    EXPECT_FALSE(window->isDarkMode());
    EXPECT_EQ(compose->property("tintColor").value<QColor>(), QColor(115, 115, 115));
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults()->setObject(QStringLiteral("Dark"), QStringLiteral("CorvanaInterfaceStyle")));
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("CorvanaInterfaceThemeChangedNotification"));
    ASSERT_TRUE(waitUntil([&] { return compose->property("tintColor").value<QColor>() == QColor(Qt::white); }));

    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults()->setObject(QStringLiteral("light"), QStringLiteral("CorvanaInterfaceStyle")));
    window->selectAnnotation(nullptr);
    window->themeChanged();
    auto* pointer = window->window()->findChild<platform::ui::SegmentedControl*>(QStringLiteral("annotationSegmentsBtn"));
    EXPECT_EQ(pointer->property("tintColor").value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(compose->property("tintColor").value<QColor>(), QColor(115, 115, 115));
}

TEST_F(AdvisorWindowPresentationTest, TheMessageControlOpensThePopoverForTheActiveSession) {
    const auto sessions = openTabs(2);
    ASSERT_EQ(sessions.size(), 2u);
    window->window()->show();
    auto* compose = window->window()->findChild<QToolButton*>(QStringLiteral("composeBtn"));
    compose->click();
    tessera::TSMessagesPopoverVC* popover = window->messagesPopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isPresented());
    EXPECT_EQ(popover->session(), window->getActiveSession());
    EXPECT_EQ(popover->messageHandler()->session(), window->getActiveSession());
    popover->dismiss();

    // The see-all button shows the messages window for the active session.
    popover->seeAllMessagesBtn()->click();
    ASSERT_TRUE(waitUntil([] { return tessera::TSMessagesListWC::shared()->isWindowOpen(); }));
    EXPECT_EQ(tessera::TSMessagesListWC::shared()->session(), window->getActiveSession());
    tessera::TSMessagesListWC::shared()->window()->close();
    tessera::TSMessagesListWC::resetSharedForTesting();
}

} // namespace
