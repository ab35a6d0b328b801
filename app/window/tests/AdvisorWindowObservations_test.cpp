// What the advisor window hears of its sessions, their screen views and tabs:
// displays added and removed by the customer's device, the connection, the
// tab asking to close, and the session's details.

#include "AdvisorWindowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/window/AdvisorObservations.h"
#include "app/window/TSSummaryViewController.h"
#include "platform/ui/SegmentedControl.h"
#include "testing/device/DeviceProcess.h"

using namespace window_testing;
using testing_support::DeviceProcess;
using testing_support::waitUntil;

namespace {

class AdvisorWindowObservationTest : public AdvisorWindowTest {
protected:
    QString account() const {
        return QStringLiteral("%1@customers.example").arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Connects the selected tab's screen view to the simulated device.
    bool connectSelectedTab() {
        if (!device.start({QStringLiteral("--account"), account(), QStringLiteral("--size"), QStringLiteral("640x400")}))
            return false;
        window->window()->show();
        const auto tab = window->getActiveContentViewController();
        tab->screenSharingView()->connectToURL(account(), platform::screensharing::ScreenSharingConnectionOptions());
        return waitUntil([&] { return tab->screenSharingView()->isConnected(); });
    }

    QStringList sessionEvents(qint64 eventId) const { return webService->eventTexts(1003, eventId); }
    platform::ui::SegmentedControl* displays() const {
        return window->window()->findChild<platform::ui::SegmentedControl*>(QStringLiteral("displaysControl"));
    }

    DeviceProcess device;
};

TEST_F(AdvisorWindowObservationTest, TheCustomersDisplaysComingAndGoingAreReportedAndShown) {
    // The recording is on for this advisor; the window is the one the menus follow.
    webService->setConfiguration({{QStringLiteral("SCREEN_RECORD"), QStringLiteral("YES")},
                                  {QStringLiteral("SCREENRECORDING_FILENAME"), QStringLiteral("rec")}});
    tessera::TSConfigurationManager::validateConfiguration();
    tessera::TSMainViewController::sharedController()->setActiveWindowController(window);
    const auto sessions = openTabs(1);
    request->setUserInfoValue(QStringLiteral("metaDataToken"), QStringLiteral("token"));
    // The session's own quality reaches the slider first; the advisor's choice follows it.
    ASSERT_TRUE(waitUntil([&] { return sessions[0]->viewsSetUp.load() == 1; }));
    ASSERT_TRUE(drainMainQueue());
    window->setScreenQualitySliderPosition(1);
    ASSERT_TRUE(connectSelectedTab());
    // The connection: the slider's quality on the view, the recording starts.
    const auto view = window->getActiveContentViewController()->screenSharingView();
    EXPECT_TRUE(waitUntil([&] { return view->screenQualityMode() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return window->screenCaptureInProgress(); }));

    // 1 → 2 displays: event 2062, the second display selected on the device,
    // and the control shows each of the two and all of them, rebuilt with
    // index 1: its first segment chosen.
    device.command(QStringLiteral("displays 2"));
    ASSERT_TRUE(waitUntil([&] { return sessionEvents(2062).size() == 1; }));
    EXPECT_EQ(sessionEvents(2062), QStringList{QStringLiteral("Customer added additional display")});
    EXPECT_TRUE(device.waitFor(QStringLiteral("selected 1")));
    ASSERT_TRUE(displays());
    EXPECT_TRUE(waitUntil([&] { return !displays()->isHidden() && displays()->segmentCount() == 3; }));
    EXPECT_TRUE(displays()->isSelected(0)) << displays()->selectedSegment();
    // The Displays menu lists both and all of them.
    EXPECT_TRUE(waitUntil([&] { return window->displaysMenu()->actions().size() == 3; }));

    // 2 → 1: event 2063, the control hidden, the menu rebuilt.
    device.command(QStringLiteral("displays 1"));
    ASSERT_TRUE(waitUntil([&] { return sessionEvents(2063).size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return displays()->isHidden(); }));
    EXPECT_TRUE(waitUntil([&] { return window->displaysMenu()->actions().isEmpty(); }));
    EXPECT_EQ(sessionEvents(2062).size(), 1);

    // A closed connection is no count change to report.
    view->closeSession();
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(sessionEvents(2063).size(), 1);
}

TEST_F(AdvisorWindowObservationTest, ABackgroundTabsDisplaysOnlyLog) {
    const auto sessions = openTabs(2);
    window->selectTabWithIndex(0);
    // Connect the second tab's view while the first is selected.
    ASSERT_TRUE(device.start({QStringLiteral("--account"), account()}));
    const auto background = window->getActiveContentViewControllerForSessionObject(sessions[1].get());
    background->screenSharingView()->connectToURL(account(), platform::screensharing::ScreenSharingConnectionOptions());
    ASSERT_TRUE(waitUntil([&] { return background->screenSharingView()->isConnected(); }));
    device.command(QStringLiteral("displays 2"));
    ASSERT_TRUE(device.waitFor(QStringLiteral("displays 2")));
    ASSERT_TRUE(waitUntil([&] { return background->screenSharingView()->screens().size() == 3; }));
    ASSERT_TRUE(drainMainQueue());
    EXPECT_TRUE(sessionEvents(2062).isEmpty());
}

TEST_F(AdvisorWindowObservationTest, ATabAskingToCloseIsClosedOnceAndItsFlagReset) {
    const auto sessions = openTabs(2);
    const auto tab = window->getActiveContentViewController();
    tab->setSessionRemoved(true);
    ASSERT_TRUE(waitUntil([&] { return !tab->sessionRemoved().get(); }));
    ASSERT_TRUE(drainMainQueue());
    // Its tab is gone, the other one left and shown, its session stopped once.
    EXPECT_EQ(window->sessionCollection().size(), 1u);
    EXPECT_EQ(window->getActiveContentViewController()->session(), sessions[0]);
    EXPECT_EQ(sessions[1]->stops, 1);
    EXPECT_EQ(sessions[0]->stops, 0);
}

TEST_F(AdvisorWindowObservationTest, TheSessionsDetailsUpdateTheTitleItemsAndTooltipsAtOnceOrOnTheMainQueue) {
    const auto sessions = openTabs(2);
    // A device model change rewrites that session's item in place.
    sessions[0]->setUserInfoValue(QStringLiteral("CustomerDeviceModel"), QStringLiteral("Laptop9,1"));
    const auto items = window->overlayItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].sessionIcon, QStringLiteral("Laptop9,1"));
    EXPECT_EQ(items[1].sessionIcon, QStringLiteral("Model1"));

    // A computer name changes the title before the change returns.
    window->window()->setWindowTitle(QStringLiteral("stale"));
    sessions[1]->setUserInfoValue(QStringLiteral("ComputerName"), QStringLiteral("Desk"));
    EXPECT_NE(window->window()->windowTitle(), QStringLiteral("stale"));

    // Message support, while the server allows messages.
    sessions[1]->setUserInfoValue(QStringLiteral("MessageSupport"), false);
    EXPECT_TRUE(waitUntil([&] {
        return window->messageToolTip() == tessera::localizedText(QStringLiteral("LOC_CustomerOSVersionNotSupportedMessage"));
    }));
    sessions[1]->setUserInfoValue(QStringLiteral("MessageSupport"), true);
    EXPECT_TRUE(waitUntil(
        [&] { return window->messageToolTip() == tessera::localizedText(QStringLiteral("LOC_MessgaeSessionTooltip")); }));

    // The customer's answer to a resume, while paused: the session shows it
    // resuming, with the play image.
    sessions[1]->setUserInfoValue(QStringLiteral("sessionPaused"), true);
    sessions[1]->setUserInfoValue(QStringLiteral("resumeResultKey"), 1);
    EXPECT_TRUE(waitUntil([&] { return platform::boolValue(sessions[1]->userInfo().value(QStringLiteral("resumeReceivedResult"))); }));
    EXPECT_EQ(sessions[1]->userInfo().value(QStringLiteral("pauseResumeImage")).toString(), QStringLiteral("play.fill"));
    EXPECT_TRUE(platform::boolValue(sessions[1]->userInfo().value(QStringLiteral("sessionResumeProgress"))));

    // A handheld's session: the window takes the handhelds' toolbar.
    window->updateWindowToolBar();
    ASSERT_EQ(window->windowToolbar(), window->macDeviceSessionToolbar());
    sessions[1]->setUserInfoValue(SessionInfoKey::iOSSession, QStringLiteral("YES"));
    sessions[1]->setUserInfoValue(QStringLiteral("iosDevice"), true);
    EXPECT_TRUE(waitUntil([&] { return window->windowToolbar() == window->iOSDeviceSessionToolbar(); }));
}

// A key path registered without a route, or routed under a name nothing
// registers, is a change the window never reacts to.
TEST_F(AdvisorWindowObservationTest, EveryKeyPathTheWindowObservesIsRoutedAndEveryRouteObserved) {
    openTabs(1);
    const QStringList observed = window->observedKeyPaths();
    ASSERT_FALSE(observed.isEmpty());
    QStringList routed;
    for (const tessera::ObservationRoute& route : tessera::observationRoutes())
        routed.append(QString::fromLatin1(route.keyPath));
    for (const QString& keyPath : observed)
        EXPECT_TRUE(routed.contains(keyPath)) << keyPath.toStdString() << " has no route";
    for (const QString& keyPath : routed)
        EXPECT_TRUE(observed.contains(keyPath)) << keyPath.toStdString() << " is routed but never observed";
}

} // namespace
