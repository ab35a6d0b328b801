// The advisor window's toolbar: the items by profile, switches and device
// kind, their enabling by the selected session's state, the pause texts, the
// pointer item's two forms, the displays item and the server switches that
// hide items.

#include "AdvisorWindowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/window/AdvisorToolbarModel.h"
#include "platform/NotificationCenter.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

using namespace window_testing;
using namespace tessera::toolbar;
using testing_support::waitUntil;

namespace {

QStringList identifiersOf(const tessera::TSSToolbar& toolbar) {
    QStringList identifiers;
    for (const auto& item : toolbar.items())
        identifiers << item->itemIdentifier();
    return identifiers;
}

TEST(ToolbarModel, TheDefaultSetFollowsProfileSwitchesAndDeviceKind) {
    const QStringList head{FlexibleSpace, ProductsItem, AddNewDeviceItem};
    const QStringList computerTail{DisplaysItem, FlexibleSpace, ZoomItem, QualityItem};
    const struct {
        const char* name;
        Profile profile;
        QStringList expected;
    } rows[] = {
        {"computer, everything", {true, true, true, true, false},
         head + QStringList{AnnotationItem, DrawingAnnotationItem, PauseResumeItem, ManualMaskingItem, MessageItem, ScreenShotItem,
                            FlexibleSpace} + computerTail},
        {"handheld: no displays, zoom or quality", {true, true, true, true, true},
         head + QStringList{AnnotationItem, DrawingAnnotationItem, PauseResumeItem, ManualMaskingItem, MessageItem, ScreenShotItem,
                            FlexibleSpace}},
        {"no pointer switch, no messages, manual masking without automatic", {false, false, true, false, false},
         head + QStringList{AnnotationWithoutOptionsItem, DrawingAnnotationItem, PauseResumeItem, ScreenShotItem, FlexibleSpace} +
             computerTail},
    };
    for (const auto& row : rows)
        EXPECT_EQ(defaultItemIdentifiers(row.profile), row.expected) << row.name;
    EXPECT_EQ(allowedItemIdentifiers({false, true, true, false, false}),
              (QStringList{AnnotationWithoutOptionsItem, DrawingAnnotationItem, ZoomItem, CustomItem, DisplaysItem, StatusImageItem,
                           QualityItem, ManualMaskingItem}));
}

// The items that act on the customer's screen are on while it is connected
// and not paused; the pause item, which resumes, while it is connected.
TEST(ToolbarModel, EnablingFollowsConnectionAndPause) {
    const std::optional<bool> absent;
    const struct {
        QString item;
        bool connected;
        std::optional<bool> paused;
        bool before;
        std::optional<bool> expected;
    } rows[] = {
        {ProductsItem, false, absent, false, true},
        {QStringLiteral("customtoolbarforslidebaritemid"), true, false, false, true},  // case does not matter
        {QualityItem, true, true, true, false},
        {QualityItem, false, absent, true, false},  // not connected (never, or no longer): off
        {PauseResumeItem, false, false, true, false},
        {PauseResumeItem, true, true, false, true},  // paused: it resumes
        {PauseResumeItem, true, false, false, true},  // back on once connected again
        {DrawingAnnotationItem, false, false, true, false},
        {DrawingAnnotationItem, true, false, false, true},
        {DrawingAnnotationItem, true, true, true, false},
        {ScreenShotItem, true, false, false, true},
        {ScreenShotItem, true, true, true, false},
        {MessageItem, true, true, true, std::nullopt},
        {MessageItem, false, absent, true, std::nullopt},
        {ManualMaskingItem, false, absent, true, false},
        {ManualMaskingItem, true, false, false, true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(enabledState(row.item, row.connected, row.paused, row.before), row.expected)
            << row.item.toStdString() << " connected " << row.connected << " paused " << (row.paused ? int(*row.paused) : -1);

    EXPECT_EQ(pauseResumeTexts(false, true).itemLabel, QStringLiteral("LOC_PauseTitle"));
    EXPECT_EQ(pauseResumeTexts(false, true).toolTip, QStringLiteral("LOC_CustomerOSVersionNotSupportedMessage"));
    EXPECT_EQ(pauseResumeTexts(true, true).menuTitle, QStringLiteral("LOC_ResumeCurrentSessionTitle"));
    EXPECT_EQ(pauseResumeTexts(true, true).itemLabel, QStringLiteral("LOC_ResumeTitle"));
    EXPECT_EQ(pauseResumeTexts(true, false).toolTip, QStringLiteral("LOC_PauseResumeToolTip"));
    EXPECT_EQ(pauseResumeTexts(true, std::nullopt).toolTip, QStringLiteral("LOC_CustomerOSVersionNotSupportedMessage"));
}

class AdvisorWindowToolbarTest : public AdvisorWindowTest {};

TEST_F(AdvisorWindowToolbarTest, TheToolbarFollowsTheSelectedSessionsDeviceKind) {
    const auto sessions = openTabs(2);
    sessions[0]->setUserInfoValue(SessionInfoKey::iOSSession, QStringLiteral("YES"));
    window->selectTabWithIndex(0);
    window->updateWindowToolBar();
    ASSERT_EQ(window->windowToolbar(), window->iOSDeviceSessionToolbar());
    const QStringList handheld = identifiersOf(*window->windowToolbar());
    EXPECT_FALSE(handheld.contains(DisplaysItem));
    EXPECT_FALSE(handheld.contains(ZoomItem));
    EXPECT_FALSE(handheld.contains(QualityItem));
    EXPECT_EQ(window->windowToolbar()->centeredItemIdentifier(), DrawingAnnotationItem);

    window->selectTabWithIndex(1);
    window->updateWindowToolBar();
    ASSERT_EQ(window->windowToolbar(), window->macDeviceSessionToolbar());
    EXPECT_TRUE(identifiersOf(*window->windowToolbar()).contains(QualityItem));
    EXPECT_TRUE(window->iOSDeviceSessionToolbar()->isHidden());
    // Both toolbars show the window's same controls: the one shown again has
    // them back from the other.
    const auto pause = window->toolBarItemWithIdenifier(PauseResumeItem);
    EXPECT_EQ(pause->view()->parentWidget(), pause->container());
    // Before any session names its image, the pause button shows one.
    EXPECT_FALSE(window->window()->findChild<QToolButton*>(QStringLiteral("pauseResumeButton"))->icon().isNull());
    EXPECT_TRUE(window->iOSDeviceSessionToolbar()->identifier().startsWith(QStringLiteral("iOSDeviceSessionToobarIdentifier_")));

    // The toolbar cannot be customised, shown as labels only nor small.
    tessera::TSSToolbar& toolbar = *window->windowToolbar();
    EXPECT_FALSE(toolbar.allowsUserCustomization());
    EXPECT_FALSE(toolbar.setDisplayMode(tessera::TSSToolbar::DisplayModeLabelOnly));
    EXPECT_FALSE(toolbar.setSizeMode(tessera::TSSToolbar::SizeModeSmall));
    EXPECT_EQ(toolbar.displayMode(), tessera::TSSToolbar::DisplayModeIconAndLabel);
    EXPECT_FALSE(window->toolbarItemForItemIdentifier(QStringLiteral("unknown")));
    EXPECT_TRUE(tessera::TSSAdvisorWindowController::isiOSSession(std::nullopt));
    EXPECT_FALSE(tessera::TSSAdvisorWindowController::isiOSSession(QVariantMap()));
}

TEST_F(AdvisorWindowToolbarTest, ItemsOfTheSessionGroupFollowItsPauseAndThePauseItemItsButton) {
    const auto sessions = openTabs(1);
    window->updateWindowToolBar();
    // A session that never connected: the pause item's texts say so.
    window->enableDisableToolBarText();
    const auto pause = window->toolBarItemWithIdenifier(PauseResumeItem);
    ASSERT_TRUE(pause);
    EXPECT_EQ(pause->label(), tessera::localizedText(QStringLiteral("LOC_PauseTitle")));
    EXPECT_EQ(window->pauseResumeMenuTitle(), tessera::localizedText(QStringLiteral("LOC_PauseCurrentSessionTitle")));

    // Paused: the group is off, the screenshot too.
    sessions[0]->setUserInfoValue(SessionInfoKey::sessionPaused, true);
    for (const QString& identifier : {QualityItem, ScreenShotItem, ZoomItem})
        window->toolBarItemWithIdenifier(identifier)->setEnabled(true);
    window->enableDisableToolBarText();
    for (const QString& identifier : {QualityItem, ScreenShotItem, ZoomItem})
        EXPECT_FALSE(window->toolBarItemWithIdenifier(identifier)->isEnabled()) << identifier.toStdString();
    EXPECT_TRUE(window->toolBarItemWithIdenifier(ProductsItem)->isEnabled());
}

// An item off is off whole, every control of it, and its label greys with
// them, also when a control of it goes off or on by itself.
TEST_F(AdvisorWindowToolbarTest, AnItemOffIsOffWholeAndItsLabelWithIt) {
    openTabs(1);
    window->updateWindowToolBar();
    const auto labelOf = [](const tessera::TSSToolbarItemPtr& item) {
        return item->container()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    };
    for (const QString& identifier : {PauseResumeItem, QualityItem, DrawingAnnotationItem}) {
        const auto item = window->toolBarItemWithIdenifier(identifier);
        ASSERT_TRUE(item && item->container() && labelOf(item));
        item->setEnabled(false);
        for (const QWidget* control : item->view()->findChildren<QWidget*>()) {
            if (qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QSlider*>(control)) {
                EXPECT_FALSE(control->isEnabled()) << identifier.toStdString() << " " << control->objectName().toStdString();
            }
        }
        EXPECT_FALSE(labelOf(item)->isEnabled()) << identifier.toStdString();
        item->setEnabled(true);
        EXPECT_TRUE(labelOf(item)->isEnabled()) << identifier.toStdString();
    }
    QToolButton* pause = window->window()->findChild<QToolButton*>(QStringLiteral("pauseResumeButton"));
    pause->setEnabled(false);
    EXPECT_FALSE(labelOf(window->toolBarItemWithIdenifier(PauseResumeItem))->isEnabled());
    pause->setEnabled(true);
    EXPECT_TRUE(labelOf(window->toolBarItemWithIdenifier(PauseResumeItem))->isEnabled());
}

TEST_F(AdvisorWindowToolbarTest, ThePointerItemTakesItsPlainFormWhenTheViewCannotChangeColourAndDirection) {
    openTabs(1);
    window->updateWindowToolBar();
    tessera::TSSToolbar& toolbar = *window->windowToolbar();
    const qsizetype at = identifiersOf(toolbar).indexOf(AnnotationItem);
    ASSERT_GT(at, 0);
    window->TSSAdvisorWindowController::updateArrowPointerButtonForToolBar();
    EXPECT_EQ(identifiersOf(toolbar).indexOf(AnnotationWithoutOptionsItem), at);
    EXPECT_FALSE(identifiersOf(toolbar).contains(AnnotationItem));
    // Asked again, the plain form stays where it is.
    window->TSSAdvisorWindowController::updateArrowPointerButtonForToolBar();
    EXPECT_EQ(identifiersOf(toolbar).indexOf(AnnotationWithoutOptionsItem), at);
    EXPECT_EQ(identifiersOf(toolbar).count(AnnotationWithoutOptionsItem), 1);
}

TEST_F(AdvisorWindowToolbarTest, TheDisplaysItemKeepsItsPlaceAcrossRemovalsAndIsNeverAddedTwice) {
    openTabs(1);
    window->updateWindowToolBar();
    tessera::TSSToolbar& toolbar = *window->windowToolbar();
    const qsizetype at = identifiersOf(toolbar).indexOf(DisplaysItem);
    ASSERT_GT(at, 0);
    window->removeDisplayToolBarItem();
    window->removeDisplayToolBarItem();
    EXPECT_FALSE(identifiersOf(toolbar).contains(DisplaysItem));
    window->addDisplayToolBarItem();
    window->addDisplayToolBarItem();
    EXPECT_EQ(identifiersOf(toolbar).count(DisplaysItem), 1);
    EXPECT_EQ(identifiersOf(toolbar).indexOf(DisplaysItem), at);
    const auto displays = window->toolBarItemWithIdenifier(DisplaysItem);
    EXPECT_EQ(displays->view()->parentWidget(), displays->container()) << "the window's control, back in the toolbar";
    EXPECT_FALSE(displays->view()->isHidden());
}

TEST_F(AdvisorWindowToolbarTest, ServerSwitchesTurnedOffHideTheZoomAndScreenshotItemsAndExplainTheOthers) {
    openTabs(1);
    window->updateWindowToolBar();
    webService->setConfiguration({{QStringLiteral("ENABLE_SCALE_MODE"), QStringLiteral("false")},
                                  {QStringLiteral("ENABLE_SCREENSHOT_MODE"), QStringLiteral("true")},
                                  {QStringLiteral("TS_ENABLE_MESSAGES"), QStringLiteral("0")},
                                  {QStringLiteral("TS_ENABLE_PAUSE_RESUME_ADVISOR"), QStringLiteral("0")},
                                  {QStringLiteral("TS_ENABLE_POINTER_COLOR_DIRECTION"), QStringLiteral("1")}});
    tessera::TSConfigurationManager::validateConfiguration();
    ASSERT_TRUE(waitUntil([&] { return window->toolBarItemWithIdenifier(ZoomItem)->label().isEmpty(); }));
    EXPECT_TRUE(tessera::TSSToolbar::isViewHidden(window->toolBarItemWithIdenifier(ZoomItem)->view()));
    EXPECT_FALSE(tessera::TSSToolbar::isViewHidden(window->toolBarItemWithIdenifier(ScreenShotItem)->view()));
    EXPECT_FALSE(window->toolBarItemWithIdenifier(ScreenShotItem)->label().isEmpty());
    // Messages and pause turned off: their controls say the advisor's system
    // does not support them.
    const QString unsupported = tessera::localizedText(QStringLiteral("LOC_AdvisorOSVersionNotSupportedMessage"));
    ASSERT_TRUE(waitUntil([&] { return window->messageToolTip() == unsupported; }));
    EXPECT_EQ(window->window()->findChild<QWidget*>(QStringLiteral("composeBtnView"))->toolTip(), unsupported);
    EXPECT_EQ(window->window()->findChild<QToolButton*>(QStringLiteral("pauseResumeButton"))->toolTip(), unsupported);
}

TEST_F(AdvisorWindowToolbarTest, TheTabsZoomNoticesAndTheSessionsQualityReachTheWindowsControls) {
    window->window()->show();
    EXPECT_TRUE(window->isZoomButtonEnabled());
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("DisableZoomButton"));
    ASSERT_TRUE(waitUntil([&] { return !window->isZoomButtonEnabled(); }));
    EXPECT_TRUE(window->window()->isVisible());
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("EnableZoomButton"));
    ASSERT_TRUE(waitUntil([&] { return window->isZoomButtonEnabled(); }));

    platform::NotificationCenter::defaultCenter().post(QStringLiteral("TSChangeScreenQualityGrayscaleNotification"));
    auto* slider = window->window()->findChild<QSlider*>(QStringLiteral("screenQualityModeSlidebar"));
    ASSERT_TRUE(slider);
    EXPECT_TRUE(waitUntil([&] { return slider->value() == 1; }));
    EXPECT_EQ(window->screenQualitySliderPosition(), 1);
}

TEST_F(AdvisorWindowToolbarTest, TheAdvisorsDefaultsShowTheSessionActionsAndATabSizesTheWindow) {
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults()->setObject(true, QStringLiteral("ShowClipBoardControls")));
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults()->setObject(false, QStringLiteral("EnableRemoteScreenShot")));
    window->updateDefaultState();
    EXPECT_FALSE(window->window()->findChild<QToolButton*>(QStringLiteral("getRemoteClipboard"))->isHidden());
    EXPECT_FALSE(window->window()->findChild<QToolButton*>(QStringLiteral("sendLocalClipboard"))->isHidden());
    EXPECT_TRUE(window->window()->findChild<QToolButton*>(QStringLiteral("getRemoteScreenshot"))->isHidden());

    const auto sessions = openTabs(3);
    sessions[0]->setUserInfoValue(SessionInfoKey::customerScreenSize, QStringLiteral("{{0, 0}, {1000, 700}}"));
    sessions[0]->setUserInfoValue(SessionInfoKey::defaultScreenSize, QStringLiteral("{{0, 0}, {900, 600}}"));
    sessions[1]->setUserInfoValue(SessionInfoKey::defaultScreenSize, QStringLiteral("{{0, 0}, {900, 600}}"));
    sessions[2]->setUserInfoValue(SessionInfoKey::customerScreenSize, QStringLiteral("not a rectangle"));
    window->selectTabWithIndex(0);
    EXPECT_EQ(window->window()->size(), QSize(1000, 700));
    window->selectTabWithIndex(1);
    EXPECT_EQ(window->window()->size(), QSize(900, 600));
    window->selectTabWithIndex(2);
    EXPECT_EQ(window->window()->size(), QSize(900, 600)) << "nothing readable: the size stays";
}

} // namespace
