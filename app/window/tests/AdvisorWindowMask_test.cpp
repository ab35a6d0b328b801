// The privacy mask in the advisor window, over a tab connected to the
// simulated device: detection results posted as the session's analysis posts
// them, the bar, the blur and the handheld overlay window, the window's size
// and movement, the events and the sound.

#include "AdvisorWindowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/session/TSKelvaneInterface.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/views/AdvisorFeedbackVC.h"
#include "app/views/TSSTitlebarAccessoryVC.h"
#include "app/window/MaskPresenter.h"
#include "app/window/MaskingEngine.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/SystemSound.h"
#include "testing/Screenshots.h"
#include "testing/device/DeviceProcess.h"

#include <QGraphicsBlurEffect>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

using namespace window_testing;
using testing_support::DeviceProcess;
using testing_support::waitUntil;

namespace {

class AdvisorWindowMaskTest : public AdvisorWindowTest {
protected:
    // A unit with automatic masking; the toolbar's manual-masking and
    // Message items take their room, as the shipped advisor's do.
    QVariantMap advisorInfo() const override {
        return {{QStringLiteral("advisorBusinessUnit"), QStringLiteral("PW")},
                {QStringLiteral("screenSharingProfile"),
                 QVariantMap{{QStringLiteral("ocrAccess"), true}, {QStringLiteral("kelvaneManualMaskingEnabled"), true}}},
                {QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("messageAccess"), true}}}};
    }
    void SetUp() override {
        AdvisorWindowTest::SetUp();
        // The main menu along the top, as the shipped window carries it.
        auto* menus = new QMenuBar(window->window());
        menus->setNativeMenuBar(false);
        for (const char* title : {"&File", "&Edit", "&View", "&Session", "&Window", "&Help"})
            menus->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
        window->window()->layout()->setMenuBar(menus);
        platform::SystemSound::setPlayerForTesting([this](const QString& name) {
            std::lock_guard lock(soundsMutex);
            sounds << name;
        });
    }
    void TearDown() override {
        platform::SystemSound::setPlayerForTesting(nullptr);
        AdvisorWindowTest::TearDown();
    }

    // One tab, its view connected to the simulated device and its session
    // known to the tick.
    std::shared_ptr<QuietSession> connectedTab() {
        const auto sessions = openTabs(1);
        const QString account =
            QStringLiteral("%1@customers.example").arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
        if (sessions.empty() || !device.start({QStringLiteral("--account"), account, QStringLiteral("--size"), QStringLiteral("640x400")}))
            return nullptr;
        window->window()->show();
        const auto tab = window->getActiveContentViewController();
        tab->screenSharingView()->connectToURL(account, platform::screensharing::ScreenSharingConnectionOptions());
        if (!waitUntil([&] { return tab->screenSharingView()->isConnected(); }))
            return nullptr;
        window->startOverlayTimer();
        if (!waitUntil([&] { return window->masking().curSessionID() == 100; }))
            return nullptr;
        return sessions.front();
    }

    static void post(bool exists) {
        platform::NotificationCenter::defaultCenter().post(
            tessera::TSKelvaneInterface::PiiDetectionStatusNotification, nullptr,
            {{QStringLiteral("sessionID"), 100}, {QStringLiteral("piiExists"), exists},
             {QStringLiteral("piiType"), QStringLiteral("CreditCard")},
             {QStringLiteral("piiQuadrant"), QStringLiteral("top left quarter of the screen")}});
    }
    bool maskIs(tessera::MaskType type) {
        return waitUntil([&] { return window->masking().maskType() == type; }) && drainMainQueue();
    }
    QStringList maskingEvents(qint64 eventId) const { return webService->eventTexts(1029, eventId); }
    QStringList playedSounds() {
        std::lock_guard lock(soundsMutex);
        return sounds;
    }

    DeviceProcess device;
    std::mutex soundsMutex;
    QStringList sounds;
};

// The relative luminance of a colour, as contrast ratios are reckoned.
double relativeLuminance(const QColor& colour) {
    const auto channel = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

TEST_F(AdvisorWindowMaskTest, ACardMasksTheSessionAreaWithBlurAndBarAndItsRemovalGivesTheWindowBack) {
    ASSERT_TRUE(connectedTab());
    tessera::MaskPresenter* mask = window->maskPresenter();
    QWidget* content = window->contentView();
    const QSize before = window->window()->size();

    post(true);
    ASSERT_TRUE(maskIs(tessera::MaskTypeAutomatic));
    // The blur lies on the session area; icon and text over it, unblurred.
    auto* blur = qobject_cast<QGraphicsBlurEffect*>(content->graphicsEffect());
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->blurRadius(), 50);
    ASSERT_TRUE(mask->blurView());
    EXPECT_EQ(mask->blurView()->geometry(), QRect(content->mapTo(window->window(), QPoint(0, 0)), content->size()));
    EXPECT_TRUE(mask->blurView()->isVisible());
    EXPECT_EQ(mask->blurView()->findChild<QLabel*>(QStringLiteral("maskLabel"))->text(), QStringLiteral("Personal information may be on the customer’s screen"));
    // The message stands out of whatever lies behind it: its white text
    // against the plate it lies on, as the window shows them.
    QWidget* plate = mask->blurView()->findChild<QWidget*>(QStringLiteral("maskPlate"));
    ASSERT_TRUE(plate);
    const QImage shown = window->window()->grab().toImage().copy(
        QRect(plate->mapTo(window->window(), QPoint(0, 0)), plate->size()));
    std::vector<double> luminances;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            luminances.push_back(relativeLuminance(shown.pixelColor(x, y)));
    std::sort(luminances.begin(), luminances.end());
    const double behind = luminances[luminances.size() / 2];
    const double text = luminances.back();
    EXPECT_GE((text + 0.05) / (behind + 0.05), 4.5) << "text " << text << ", behind " << behind;
    EXPECT_TRUE(testing_support::saveScreenshot(window->window(), QStringLiteral("advisor-window/masked")));
    // The bar under the title.
    EXPECT_TRUE(mask->maskTopBar()->isVisible());
    EXPECT_EQ(mask->windowSecondaryLabel()->text(), QStringLiteral("top left quarter of the screen"));
    EXPECT_EQ(mask->lineColor(), QColor::fromRgbF(0.92f, 0.30f, 0.23f));
    EXPECT_EQ(mask->kelvaneOverrideButton()->text(), QStringLiteral(" Unmask"));
    {
        // Its title shows whole, beside its icon, inside the window, however
        // long the position: the position gives way.
        ASSERT_TRUE(window->toolBarItemWithIdenifier(QStringLiteral("CustomToolbarMessageID")));
        for (const QString& position :
             {QStringLiteral("top left quarter of the screen"),
              QStringLiteral("top left quarter of the screen, beside the second window of the customer's mail program, where the card shows again and again")}) {
            SCOPED_TRACE(position.toStdString());
            mask->updateAutomaticMaskMessage(position);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QPushButton* button = mask->kelvaneOverrideButton();
            const int needed = button->fontMetrics().horizontalAdvance(button->text()) + button->iconSize().width();
            EXPECT_GE(button->width(), needed) << "hint " << button->sizeHint().width();
            EXPECT_GE(button->mapTo(window->window(), QPoint(0, 0)).x(), 0);
            EXPECT_LE(button->mapTo(window->window(), QPoint(button->width(), 0)).x(), window->window()->width());
            const QLabel* label = mask->windowSecondaryLabel();
            EXPECT_LE(label->mapTo(window->window(), QPoint(label->width(), 0)).x(), button->mapTo(window->window(), QPoint(0, 0)).x());
            EXPECT_EQ(label->toolTip(), position) << "the whole position, where the bar has no room for it";
        }
        mask->updateAutomaticMaskMessage(QStringLiteral("top left quarter of the screen"));
    }
    EXPECT_TRUE(mask->kelvaneOverrideButton()->isFlat());
    EXPECT_TRUE(mask->isMovable());
    EXPECT_FALSE(mask->overlayWindow());
    EXPECT_EQ(mask->frameRect().size(), before);
    EXPECT_EQ(window->window()->size(), before) << "the bar takes its height from the customer's screen";
    ASSERT_TRUE(waitUntil([&] { return maskingEvents(6001).size() == 1; }));
    EXPECT_EQ(maskingEvents(6000), QStringList{QStringLiteral("CreditCard Detected")});
    EXPECT_EQ(maskingEvents(6001), QStringList{QStringLiteral("Tessera Window Masked")});
    EXPECT_EQ(playedSounds(), QStringList{QString()}) << "no preference: the default sound";

    // The button asks for feedback, as a popover outside full screen.
    mask->kelvaneOverrideButton()->click();
    EXPECT_TRUE(waitUntil([&] { return window->advisorFeedbackVC() && window->advisorFeedbackVC()->isPresented(); }));
    EXPECT_TRUE(waitUntil([&] { return maskingEvents(6012).size() == 1; }));

    post(false);
    ASSERT_TRUE(maskIs(tessera::MaskTypeNone));
    EXPECT_FALSE(content->graphicsEffect());
    EXPECT_FALSE(mask->blurView());
    EXPECT_FALSE(mask->maskTopBar()->isVisible());
    EXPECT_FALSE(mask->hasTitlebarAccessory());
    EXPECT_EQ(window->window()->size(), before);
    EXPECT_TRUE(waitUntil([&] { return maskingEvents(6002) == QStringList{QStringLiteral("Tessera Window Unmasked")}; }));
}

TEST_F(AdvisorWindowMaskTest, AHandheldMaskIsAFramelessWindowOverTheContentAndLocksTheWindowUntilRemoved) {
    const auto session = connectedTab();
    ASSERT_TRUE(session);
    session->setUserInfoValue(tessera::SessionInfoKey::iOSSession, QStringLiteral("YES"));
    // The advisor muted the mask's sound.
    tessera::TSPreferencesManager().saveTSPreferencesModelWithObject(QVariantMap{
        {QStringLiteral("zuid"), tessera::TSPreferencesManager::currentAdvisorZuid()},
        {QStringLiteral("preferences"),
         QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("privacyMaskMuted")}, {QStringLiteral("value"), QStringLiteral("true")}}}}});
    ASSERT_EQ(tessera::TSPreferencesManager().getTSPreferenceValueWithKey(tessera::TSPreferencesManager::privacyMaskMuted),
              QStringLiteral("true"));
    tessera::MaskPresenter* mask = window->maskPresenter();

    const QSize unmasked = window->window()->size();
    post(true);
    ASSERT_TRUE(maskIs(tessera::MaskTypeAutomatic));
    QWidget* overlay = mask->overlayWindow();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isWindow());
    EXPECT_TRUE(overlay->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(overlay->parentWidget(), window->window());
    EXPECT_EQ(overlay->geometry(), QRect(window->window()->mapToGlobal(QPoint(0, 0)), window->window()->size()));
    EXPECT_TRUE(mask->isIOSMaskOn());
    EXPECT_FALSE(window->contentView()->graphicsEffect()) << "the analysis of a handheld session reads the window";
    EXPECT_TRUE(overlay->autoFillBackground()) << "opaque over the content";
    EXPECT_FALSE(mask->isMovable());
    EXPECT_EQ(mask->styleMask() & (tessera::MaskPresenter::Resizable | tessera::MaskPresenter::Miniaturizable), 0);
    EXPECT_EQ(mask->collectionBehavior(), tessera::MaskPresenter::CollectionBehaviorDefault);
    EXPECT_EQ(window->window()->minimumSize(), window->window()->maximumSize());
    EXPECT_TRUE(playedSounds().isEmpty());

    // A removal without the frame restored still gives back the bar's height,
    // as a title bar's accessory does: the window is as high as before the mask.

    window->resetOCRMaskForSession(session);
    ASSERT_TRUE(maskIs(tessera::MaskTypeNone));
    EXPECT_FALSE(mask->overlayWindow());
    EXPECT_FALSE(mask->isIOSMaskOn());
    EXPECT_TRUE(mask->isMovable());
    EXPECT_EQ(mask->styleMask(), 15);
    EXPECT_EQ(mask->collectionBehavior(), tessera::MaskPresenter::CollectionBehaviorFullScreenNone);
    EXPECT_NE(window->window()->minimumSize(), window->window()->maximumSize());
    EXPECT_EQ(window->window()->size(), unmasked);
}

TEST_F(AdvisorWindowMaskTest, ThePauseMaskWaitsForTheAutomaticOneAndItsButtonResumes) {
    const auto session = connectedTab();
    ASSERT_TRUE(session);
    post(true);
    ASSERT_TRUE(maskIs(tessera::MaskTypeAutomatic));
    window->masking().addOCROverlayMask(tessera::MaskTypePause, session);
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(window->masking().maskType(), tessera::MaskTypeAutomatic);

    window->resetOCRMaskForSession(session);
    window->masking().addOCROverlayMask(tessera::MaskTypePause, session);
    ASSERT_TRUE(maskIs(tessera::MaskTypePause));
    tessera::MaskPresenter* mask = window->maskPresenter();
    EXPECT_EQ(mask->windowSecondaryLabel()->text(), QStringLiteral("The customer paused screen sharing"));
    EXPECT_EQ(mask->lineColor(), QColor::fromRgbF(0.83f, 0.51f, 0.18f));
    EXPECT_EQ(mask->kelvaneOverrideButton()->text(), QStringLiteral("Resume"));
    EXPECT_FALSE(mask->kelvaneOverrideButton()->isFlat());
    // The customer paused: the button asks the customer to resume.
    session->setUserInfoValue(tessera::SessionInfoKey::sessionPaused, true);
    mask->kelvaneOverrideButton()->click();
    EXPECT_TRUE(waitUntil([&] {
        return webService->eventTexts(1003, 2071) == QStringList{QStringLiteral("Advisor has Resumed ScreenSharing.")};
    }));
    EXPECT_TRUE(window->masking().isPauseTimerRunning());

    // The resume's checking text is the bar's and the plate's, and the
    // button, which can do nothing now, goes.
    window->masking().updatePauseMaskWithTitle(QStringLiteral("checking"));
    EXPECT_EQ(mask->windowSecondaryLabel()->text(), QStringLiteral("checking"));
    EXPECT_EQ(mask->blurView()->findChild<QLabel*>(QStringLiteral("maskLabel"))->text(), QStringLiteral("checking"));
    EXPECT_FALSE(mask->kelvaneOverrideButton()->isEnabled());
    EXPECT_TRUE(mask->kelvaneOverrideButton()->isHidden());
    // The next mask offers its button again.
    window->resetOCRMaskForSession(session);
    window->masking().addOCROverlayMask(tessera::MaskTypePause, session);
    ASSERT_TRUE(maskIs(tessera::MaskTypePause));
    EXPECT_FALSE(window->maskPresenter()->kelvaneOverrideButton()->isHidden());
}

TEST_F(AdvisorWindowMaskTest, TheFeedbackPanelOnTheOverrideButtonReportsTheReasonsAndLiftsTheMask) {
    ASSERT_TRUE(connectedTab());
    post(true);
    ASSERT_TRUE(maskIs(tessera::MaskTypeAutomatic));
    window->showAdvisorFeedback(true);
    tessera::AdvisorFeedbackVC* panel = window->advisorFeedbackVC();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isPresented());
    panel->optionButtons().at(1)->click();
    panel->optionButtons().at(3)->click();
    panel->textField()->setText(QStringLiteral("a photo of a card"));
    panel->submitAndUnmaskButton()->click();
    EXPECT_FALSE(panel->isPresented());
    ASSERT_TRUE(maskIs(tessera::MaskTypeNone));
    EXPECT_TRUE(waitUntil([&] { return maskingEvents(6013) == QStringList{QStringLiteral("Advisor Feedback Submitted")}; }));
    EXPECT_TRUE(waitUntil([&] { return maskingEvents(6015).size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return maskingEvents(6017) == QStringList{QStringLiteral("a photo of a card")}; }));
}

// The mask's bar is a pane of its own: F6 from the toolbar reaches its
// button, and Return presses it as Space does.
TEST_F(AdvisorWindowMaskTest, F6ReachesTheMasksButtonAndReturnPressesIt) {
    ASSERT_TRUE(connectedTab());
    post(true);
    ASSERT_TRUE(maskIs(tessera::MaskTypeAutomatic));
    QApplication::setActiveWindow(window->window());
    const QList<QWidget*> controls = window->windowToolbar()->keyboardControls();
    ASSERT_FALSE(controls.isEmpty());
    controls.first()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == controls.first(); }));
    const auto key = [](int code) {
        for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, code, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &event);
        }
    };
    key(Qt::Key_F6);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("kelvaneOverrideButton")) << "F6 from the toolbar";
    key(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return window->advisorFeedbackVC() && window->advisorFeedbackVC()->isPresented(); }))
        << "Return on the mask's button";
}

TEST_F(AdvisorWindowMaskTest, TheManualMaskAndTheReenableBar) {
    const auto session = connectedTab();
    ASSERT_TRUE(session);
    tessera::MaskPresenter* mask = window->maskPresenter();
    window->masking().enableManualMasking();
    ASSERT_TRUE(maskIs(tessera::MaskTypeManual));
    EXPECT_EQ(mask->windowSecondaryLabel()->text(), QStringLiteral("You masked the customer’s screen"));
    EXPECT_EQ(mask->kelvaneOverrideButton()->text(), QStringLiteral("Unmask"));
    EXPECT_EQ(mask->manualMaskingToolTip(), QStringLiteral("Mask the customer’s screen"));
    EXPECT_TRUE(waitUntil([&] { return maskingEvents(6009) == QStringList{QStringLiteral("Privacy mask activated")}; }));

    // Overridden meanwhile: lifting it leaves the grey re-enable bar.
    session->setIsMaskOverride(true);
    mask->kelvaneOverrideButton()->click();
    ASSERT_TRUE(maskIs(tessera::MaskTypeNone));
    EXPECT_TRUE(mask->maskTopBar()->isVisible());
    EXPECT_EQ(mask->windowSecondaryLabel()->text(), QStringLiteral("Automatic masking is off for this session"));
    EXPECT_EQ(mask->kelvaneOverrideButton()->text(), QStringLiteral("Turn On Masking"));
    EXPECT_EQ(mask->kelvaneOverrideButton()->toolTip(), QStringLiteral("Mask personal information on the customer’s screen again"));
    EXPECT_FALSE(window->contentView()->graphicsEffect());

    const QSize withBar = window->window()->size();
    mask->kelvaneOverrideButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !mask->hasTitlebarAccessory(); }));
    EXPECT_FALSE(session->isMaskOverride());
    EXPECT_TRUE(waitUntil([&] { return maskingEvents(6005).size() == 1; }));
    EXPECT_EQ(window->window()->size(), withBar) << "the window keeps its size";
}

// Two tabs on the device, a card found on the second. A tab brought to the
// front, by a switch or by the close of the tab before it, is masked before
// the window draws it: with the checking text until its first result, with
// the mask it had when it was left; each time at the size of the tab shown,
// and with no masking event for a switch.
TEST_F(AdvisorWindowMaskTest, ATabBroughtToTheFrontIsMaskedBeforeItIsDrawnUntilItsScreenIsChecked) {
    const auto sessions = openTabs(2);
    ASSERT_EQ(sessions.size(), 2u);
    const QString account = QStringLiteral("%1@customers.example").arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(device.start({QStringLiteral("--account"), account, QStringLiteral("--size"), QStringLiteral("640x400")}));
    window->window()->show();
    for (const auto& session : sessions) {
        auto* view = window->getActiveContentViewControllerForSessionObject(session.get())->screenSharingView();
        view->connectToURL(account, platform::screensharing::ScreenSharingConnectionOptions());
        ASSERT_TRUE(waitUntil([&] { return view->isConnected(); }));
    }
    const auto postFor = [](int sessionId, bool exists) {
        platform::NotificationCenter::defaultCenter().post(
            tessera::TSKelvaneInterface::PiiDetectionStatusNotification, nullptr,
            {{QStringLiteral("sessionID"), sessionId}, {QStringLiteral("piiExists"), exists},
             {QStringLiteral("piiType"), QStringLiteral("CreditCard")},
             {QStringLiteral("piiQuadrant"), QStringLiteral("top left quarter of the screen")}});
    };
    sessions[0]->setUserInfoValue(SessionInfoKey::customerScreenSize, QStringLiteral("{{0, 0}, {900, 600}}"));
    sessions[1]->setUserInfoValue(SessionInfoKey::customerScreenSize, QStringLiteral("{{0, 0}, {1000, 700}}"));
    window->startOverlayTimer();
    ASSERT_TRUE(waitUntil([&] { return window->masking().curSessionID() == 101; }));
    tessera::MaskPresenter* mask = window->maskPresenter();
    const QString checking = tessera::localizedText(QStringLiteral("LOC_kSessionCheckingPII"));
    const auto masked = [&](const QString& bar) {
        return window->contentView()->graphicsEffect() && mask->maskTopBar()->isVisible() && mask->windowSecondaryLabel()->toolTip() == bar;
    };

    // The card on the second tab, which was in front.
    postFor(101, true);
    ASSERT_TRUE(maskIs(tessera::MaskTypeAutomatic));
    ASSERT_TRUE(waitUntil([&] { return maskingEvents(6001).size() == 1; }));

    // To the first: masked as the switch returns, before the queue runs,
    // and still once it has run; the checking text, and the mask's button.
    window->selectTabWithIndex(0);
    EXPECT_TRUE(masked(checking)) << "the tab in front is drawn unmasked";
    EXPECT_TRUE(window->masking().isCheckingFrontSession());
    ASSERT_TRUE(drainMainQueue());
    EXPECT_TRUE(masked(checking));
    ASSERT_TRUE(mask->blurView());
    EXPECT_EQ(mask->blurView()->findChild<QLabel*>(QStringLiteral("maskLabel"))->text(), checking);
    EXPECT_TRUE(mask->kelvaneOverrideButton()->isVisible()) << "a way to lift it, whatever the check does";
    EXPECT_TRUE(testing_support::saveScreenshot(window->window(), QStringLiteral("advisor-window/checking-after-switch")));
    // The other session's results are not this tab's.
    postFor(101, false);
    ASSERT_TRUE(drainMainQueue());
    EXPECT_TRUE(masked(checking));
    // Its first result: nothing to mask. The mask goes, the window keeps the
    // size the first tab gave it.
    const QSize firstTabsSize = window->window()->size();
    postFor(100, false);
    ASSERT_TRUE(maskIs(tessera::MaskTypeNone));
    EXPECT_FALSE(window->contentView()->graphicsEffect());
    EXPECT_EQ(window->window()->size(), firstTabsSize);

    // Back to the second: its automatic mask, as it was left, with no new event.
    window->selectTabWithIndex(1);
    EXPECT_TRUE(masked(QStringLiteral("top left quarter of the screen")));
    EXPECT_FALSE(window->masking().isCheckingFrontSession());
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(window->masking().maskType(), tessera::MaskTypeAutomatic);
    EXPECT_EQ(maskingEvents(6001).size(), 1);

    // To the first again, where a card has come meanwhile: checked, then masked
    // as a card found is, with its events.
    window->selectTabWithIndex(0);
    EXPECT_TRUE(masked(checking));
    const QSize againFirstTabsSize = window->window()->size();
    postFor(100, true);
    ASSERT_TRUE(waitUntil([&] { return masked(QStringLiteral("top left quarter of the screen")); }));
    EXPECT_EQ(mask->blurView()->findChild<QLabel*>(QStringLiteral("maskLabel"))->text(),
              QStringLiteral("Personal information may be on the customer’s screen"));
    EXPECT_TRUE(waitUntil([&] { return maskingEvents(6001).size() == 2; }));
    postFor(100, false);
    ASSERT_TRUE(maskIs(tessera::MaskTypeNone));
    EXPECT_EQ(window->window()->size(), againFirstTabsSize);

    // The first tab closed: the second, shown in its place, has its mask at
    // once, and the closing's own reset does not take it away.
    window->removeActiveSessionViewController();
    EXPECT_TRUE(masked(QStringLiteral("top left quarter of the screen")));
    ASSERT_TRUE(drainMainQueue());
    EXPECT_TRUE(masked(QStringLiteral("top left quarter of the screen")));
}

// The device drops while the mask is up: the view keeps the last frame and
// the mask stays (results for a view without a connection are dropped);
// when the session's error takes the mask down, the frame goes before it.
TEST_F(AdvisorWindowMaskTest, AFrameLeftByADroppedDeviceGoesBeforeTheMaskDoes) {
    const auto session = connectedTab();
    ASSERT_TRUE(session);
    auto* view = window->activeSessionView();
    post(true);
    ASSERT_TRUE(maskIs(tessera::MaskTypeAutomatic));
    device.command(QStringLiteral("disconnect"));
    ASSERT_TRUE(waitUntil([&] { return !view->isConnected(); }));
    ASSERT_FALSE(view->frameBufferView()->frameBuffer()->newCGImage().isNull()) << "the view keeps the last frame";
    post(false);
    EXPECT_TRUE(drainMainQueue());
    EXPECT_EQ(window->masking().maskType(), tessera::MaskTypeAutomatic) << "the mask stays";

    window->resetOCRMaskForSession(session);
    ASSERT_TRUE(maskIs(tessera::MaskTypeNone));
    EXPECT_TRUE(view->frameBufferView()->frameBuffer()->newCGImage().isNull()) << "the frame went with the mask";
}

TEST(TitlebarAccessory, TheBarGrowsTwentyPointsForEachWholeFieldWidthOfItsMessage) {
    const struct {
        double text, field;
        int height;
    } rows[] = {{100, 200, 35}, {199.2, 200, 55}, {200, 200, 55}, {500, 200, 75}, {599, 200, 75}, {100, 0, 35}};
    for (const auto& row : rows)
        EXPECT_EQ(tessera::TSSTitlebarAccessoryVC::barHeight(row.text, row.field), row.height) << row.text << " in " << row.field;
}

} // namespace
