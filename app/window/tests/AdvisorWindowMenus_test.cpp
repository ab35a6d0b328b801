// The main menu's items that act on the advisor window: validation by the
// selected session's state, and the Displays menu from the simulated
// device's displays.

#include "AdvisorWindowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "platform/ui/SegmentedControl.h"
#include "testing/device/DeviceProcess.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSlider>

using namespace window_testing;
using testing_support::DeviceProcess;
using testing_support::waitUntil;
using MenuAction = tessera::TSSAdvisorWindowController::MenuAction;

namespace {

class AdvisorWindowMenusTest : public AdvisorWindowTest {
protected:
    void SetUp() override {
        AdvisorWindowTest::SetUp();
        tessera::TSMainViewController::sharedController()->setActiveWindowController(window);
        window->window()->show();
    }
    bool connect(int displays = 1) { return (view = connectSelectedTab(device, displays)) != nullptr; }
    bool valid(MenuAction action, int tag = 0) {
        QAction item;
        item.setProperty("tag", tag);
        const bool enabled = window->validateUserInterfaceItem(action, &item);
        lastChecked = item.isChecked();
        lastTitle = item.text();
        return enabled;
    }

    DeviceProcess device;
    platform::screensharing::ScreenSharingView* view = nullptr;
    bool lastChecked = false;
    QString lastTitle;
};

TEST_F(AdvisorWindowMenusTest, WithoutASessionScalingAndQualityAreOffAndThePointerChoicesOn) {
    EXPECT_FALSE(valid(MenuAction::Scaling));
    EXPECT_FALSE(valid(MenuAction::ScreenQuality, 811));
    EXPECT_TRUE(valid(MenuAction::PointerAnnotationColor, 1211));
    EXPECT_TRUE(valid(MenuAction::PointerAnnotationDirection, 1201));
    EXPECT_FALSE(valid(MenuAction::PointerAnnotation));
    EXPECT_TRUE(valid(MenuAction::Other));
}

TEST_F(AdvisorWindowMenusTest, QualityIsCheckedAtTheSlidersPositionForAConnectedComputer) {
    const auto sessions = openTabs(1);
    window->updateWindowToolBar();
    ASSERT_TRUE(connect());
    window->setScreenQualitySliderPosition(2);
    for (int tag = 811; tag <= 814; ++tag) {
        EXPECT_TRUE(valid(MenuAction::ScreenQuality, tag));
        EXPECT_EQ(lastChecked, tag == 813) << tag;
    }
    EXPECT_TRUE(valid(MenuAction::Scaling));
    EXPECT_EQ(lastTitle, tessera::localizedText(view->shouldScaleScreen() ? QStringLiteral("LOC_ScalingOff")
                                                                          : QStringLiteral("LOC_ScalingOn")));
    EXPECT_TRUE(valid(MenuAction::PointerAnnotation));
    EXPECT_EQ(lastTitle, tessera::localizedText(QStringLiteral("LOC_PointerOn")));

    // A handheld: scaling and quality off, nothing checked.
    sessions[0]->setUserInfoValue(SessionInfoKey::iOSSession, QStringLiteral("YES"));
    EXPECT_FALSE(valid(MenuAction::Scaling));
    EXPECT_FALSE(valid(MenuAction::ScreenQuality, 813));
    EXPECT_FALSE(lastChecked);

    // A headset: the pointer and its settings off.
    sessions[0]->setUserInfoValue(QStringLiteral("visionOSDevice"), true);
    EXPECT_FALSE(valid(MenuAction::PointerAnnotation));
    EXPECT_FALSE(window->isPointerSettingsMenuItemEnabled());
}

TEST_F(AdvisorWindowMenusTest, TheDisplaysMenuListsEachDisplayThenAll) {
    openTabs(1);
    window->updateWindowToolBar();
    ASSERT_TRUE(connect(2));
    window->updateDisplaysControls(view->screens(), 0);
    window->updateMenuItem();
    const QList<QAction*> items = window->displaysMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+1")));
    EXPECT_EQ(items[0]->property("tag").toInt(), 10001);
    EXPECT_EQ(items[1]->shortcut(), QKeySequence(QStringLiteral("Ctrl+2")));
    EXPECT_EQ(items[1]->property("tag").toInt(), 10002);
    EXPECT_EQ(items[2]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    EXPECT_EQ(items[2]->property("tag").toInt(), 10000);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Display 1 (320 x 200)"));
    EXPECT_EQ(items[0]->isChecked() + items[1]->isChecked() + items[2]->isChecked(), 1);

    // One display: the menu empties.
    window->updateDisplaysControls(view->screens().mid(0, 1), 1);
    window->updateMenuItem();
    EXPECT_TRUE(window->displaysMenu()->actions().isEmpty());
}

TEST_F(AdvisorWindowMenusTest, AWindowMovingToAnotherScreenBringsTheMenusUpToDate) {
    // A customer with two displays: the Displays menu lists them.
    openTabs(1);
    window->updateWindowToolBar();
    ASSERT_TRUE(connect(2));
    ASSERT_TRUE(waitUntil([&] { return window->displaysMenu()->actions().size() == 3; }));
    // The window's activation when it was shown comes first.
    ASSERT_TRUE(drainMainQueue());
    window->displaysMenu()->clear();
    QEvent moved(QEvent::ScreenChangeInternal);
    QApplication::sendEvent(window->window(), &moved);
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(window->displaysMenu()->actions().size(), 3);
}

} // namespace
