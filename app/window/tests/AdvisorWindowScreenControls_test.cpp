// The screen controls of the advisor window: quality by buttons, slider and
// menu with their events, scaling, the display control against the simulated
// device's displays, the drawer, the pasteboard and pause and resume.

#include "AdvisorWindowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/window/AdvisorToolbarModel.h"
#include "app/window/MaskingEngine.h"
#include "app/window/TSSummaryViewController.h"
#include "platform/ui/SegmentedControl.h"
#include "testing/device/DeviceProcess.h"

#include <QSlider>
#include <QToolButton>

using namespace window_testing;
using testing_support::DeviceProcess;
using testing_support::waitUntil;

namespace {

class AdvisorWindowScreenControlsTest : public AdvisorWindowTest {
protected:
    void SetUp() override {
        AdvisorWindowTest::SetUp();
        window->window()->show();
    }

    std::shared_ptr<QuietSession> oneTab(bool entireScreen = true) {
        const auto sessions = openTabs(1);
        window->updateWindowToolBar();
        if (entireScreen)
            sessions[0]->setUserInfoValue(SessionInfoKey::entireScreen, true);
        return sessions[0];
    }
    QStringList events(qint64 id) const { return webService->eventTexts(1003, id); }
    int qualityEvents() const {
        int count = 0;
        for (qint64 id : {2024, 2025, 2026, 2027})
            count += webService->eventTexts(1003, id).size();
        return count;
    }
    QSlider* slider() const { return window->window()->findChild<QSlider*>(QStringLiteral("screenQualityModeSlidebar")); }
    platform::ui::SegmentedControl* displays() const {
        return window->window()->findChild<platform::ui::SegmentedControl*>(QStringLiteral("displaysControl"));
    }

    DeviceProcess device;
};

TEST_F(AdvisorWindowScreenControlsTest, QualityChangesOnlyWithTheEntireScreenAndReportsOnlyARealChange) {
    const auto session = oneTab(false);
    auto* view = window->activeSessionView();
    ASSERT_TRUE(view);
    const int before = slider()->value();
    window->changeScreenQualityMode(100);
    window->screenQuality(811);
    window->tabChangedForDisplay(0);
    EXPECT_EQ(slider()->value(), before);
    EXPECT_EQ(qualityEvents(), 0);

    session->setUserInfoValue(SessionInfoKey::entireScreen, true);
    window->screenQuality(811);  // black and white
    EXPECT_EQ(view->screenQualityMode(), 1);
    EXPECT_EQ(session->screenQualityModeValue(), 0);
    EXPECT_EQ(events(2027), QStringList{QStringLiteral("Screen quality changed to black and white mode")});
    window->changeScreenQualityMode(100);  // below 0: stays, nothing sent
    EXPECT_EQ(slider()->value(), 0);
    EXPECT_TRUE(window->isMinQualitySlider());
    EXPECT_EQ(qualityEvents(), 1);

    window->screenQuality(813);
    window->screenQuality(813);
    EXPECT_EQ(view->screenQualityMode(), 3);
    EXPECT_EQ(events(2025).size(), 1) << "the quality in force is not reported again";
    window->changeScreenQualityMode(200);
    window->changeScreenQualityMode(200);
    EXPECT_EQ(slider()->value(), 3);
    EXPECT_TRUE(window->isMaxQualitySlider());
    EXPECT_EQ(events(2024).size(), 1);

    // A tab change reports the tab's quality, changed or not.
    window->tabChangedForDisplay(0);
    EXPECT_EQ(events(2024).size(), 2);
}

TEST_F(AdvisorWindowScreenControlsTest, TheZoomControlTurnsScaleToFitOffAndOnWithItsEvents) {
    oneTab();
    auto* view = window->activeSessionView();
    view->setShouldScaleScreen(true);
    window->zoomAction();
    EXPECT_TRUE(window->isScalePressed());
    EXPECT_FALSE(view->shouldScaleScreen());
    EXPECT_EQ(events(2028), QStringList{QStringLiteral("Scaled Display On")});
    window->scaling();
    EXPECT_FALSE(window->isScalePressed());
    EXPECT_TRUE(view->shouldScaleScreen());
    EXPECT_EQ(events(2029), QStringList{QStringLiteral("Scaled Display Off")});
}

TEST_F(AdvisorWindowScreenControlsTest, TheDisplayControlFollowsTheCustomersDisplays) {
    oneTab();
    const QString account = QStringLiteral("displays@customers.example");
    ASSERT_TRUE(device.start({QStringLiteral("--account"), account, QStringLiteral("--size"), QStringLiteral("320x200"),
                              QStringLiteral("--displays"), QStringLiteral("3")}));
    auto* view = window->activeSessionView();
    view->connectToURL(account, platform::screensharing::ScreenSharingConnectionOptions());
    ASSERT_TRUE(waitUntil([&] { return view->isConnected() && view->screens().size() == 4; }));

    // Three displays and the combined entry: four segments of 33.
    window->updateDisplaysControls(view->screens(), 0);
    ASSERT_EQ(displays()->segmentCount(), 4);
    EXPECT_EQ(displays()->button(0)->width(), 33);
    EXPECT_TRUE(displays()->isSelected(3));
    EXPECT_EQ(displays()->property("rectArray").toStringList().size(), 3);
    EXPECT_EQ(events(2058).size(), 1);
    EXPECT_TRUE(window->toolBarItemWithIdenifier(tessera::toolbar::DisplaysItem));

    // The first display: 2059, and the session marked.
    displays()->setSelected(true, 0);
    window->selectFromMultipleDisplay();
    EXPECT_EQ(events(2059), QStringList{QStringLiteral("View customer's first display")});
    EXPECT_EQ(window->getActiveSession()->userInfo().value(QStringLiteral("multiDisplayIndexSelected")), QStringLiteral("Y"));
    // The combined segment: index 0, 2058 and nothing of 2059 to 2061.
    displays()->setSelected(true, 3);
    window->selectFromMultipleDisplay();
    EXPECT_EQ(events(2058).size(), 2);
    EXPECT_EQ(events(2059).size() + events(2060).size() + events(2061).size(), 1);

    // One display: the displays item leaves the toolbar.
    window->updateDisplaysControls(view->screens().mid(0, 1), 1);
    EXPECT_FALSE(window->toolBarItemWithIdenifier(tessera::toolbar::DisplaysItem));
    EXPECT_TRUE(displays()->isHidden());
}

TEST_F(AdvisorWindowScreenControlsTest, OpeningTheDrawerMovesAWindowNearTheLeftEdge) {
    oneTab();
    QWidget* drawer = window->summaryViewController()->view();
    ASSERT_TRUE(drawer->isVisible());
    window->toggleLeftDrawer();
    EXPECT_FALSE(drawer->isVisible());
    EXPECT_EQ(window->devicesMenuTitle(), tessera::localizedText(QStringLiteral("LOC_ShowDevices")));
    window->window()->move(120, 80);
    const QSize size = window->window()->size();
    window->toggleLeftDrawer();
    EXPECT_TRUE(drawer->isVisible());
    EXPECT_EQ(window->window()->x(), 300);
    EXPECT_EQ(window->window()->size(), size);
    window->toggleLeftDrawer();
    window->window()->move(300, 80);
    window->toggleLeftDrawer();
    EXPECT_EQ(window->window()->x(), 300);
}

TEST_F(AdvisorWindowScreenControlsTest, PauseClearsTheManualMaskAndResumeAsksTheCustomer) {
    const auto session = oneTab();
    session->setIsManualMasked(true);
    window->pauseResumeAction();
    EXPECT_FALSE(session->isManualMasked());
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::sessionPaused), QStringLiteral("YES"));
    EXPECT_TRUE(waitUntil([&] { return events(2071) == QStringList{QStringLiteral("Advisor has Paused ScreenSharing.")}; }));
    EXPECT_EQ(window->toolBarItemWithIdenifier(tessera::toolbar::PauseResumeItem)->label(),
              tessera::localizedText(QStringLiteral("LOC_PauseTitle")));

    window->pauseResumeAction();
    EXPECT_TRUE(window->masking().isPauseTimerRunning());
    EXPECT_FALSE(session->userInfo().value(QStringLiteral("sessionResumeProgress")).toBool());
    EXPECT_TRUE(waitUntil([&] { return events(2071).size() == 2; }));
    EXPECT_EQ(events(2071).last(), QStringLiteral("Advisor has Resumed ScreenSharing."));

    // A resume result for a paused session marks it; for another, nothing.
    window->updateResumeResultForSession(session);
    EXPECT_TRUE(session->userInfo().value(QStringLiteral("resumeReceivedResult")).toBool());
    session->setUserInfoValue(SessionInfoKey::sessionPaused, false);
    session->removeUserInfoValue(QStringLiteral("resumeReceivedResult"));
    window->updateResumeResultForSession(session);
    EXPECT_FALSE(session->userInfo().contains(QStringLiteral("resumeReceivedResult")));
}

TEST_F(AdvisorWindowScreenControlsTest, ThePasteboardActionsReportAndNeedAView) {
    window->sendLocalPasteboard(nullptr);
    window->getRemotePasteboard(nullptr);
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(webService->requestCount(1003), 0);
    oneTab();
    window->sendLocalPasteboard(nullptr);
    window->getRemotePasteboard(nullptr);
    EXPECT_TRUE(waitUntil([&] { return events(2009).size() == 1 && events(2008).size() == 1; }));
}

} // namespace
