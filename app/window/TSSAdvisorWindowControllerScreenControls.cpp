// How the customer's screen is shown in the selected tab: its quality (the
// slider, its step buttons and menu), scaling, the choice of display, the
// products drawer, the pasteboard both ways, and pausing and resuming.
#include "app/window/AdvisorObservations.h"
#include "app/window/TSSAdvisorWindowControllerPrivate.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/signin/TSUserSession.h"
#include "app/window/AdvisorToolbarModel.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/TSSummaryViewController.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/RectString.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "platform/ui/SegmentedControl.h"

#include <QIcon>

namespace tessera {

namespace {

struct QualityLevel {
    int mode;
    qint64 eventId;
    const char* message;
    const char* telemetryId;
    const char* telemetryValue;
};

// By slider position.
const QualityLevel QualityLevels[] = {
    {1, 2027, "Screen quality changed to black and white mode", "TSSAdvisorWindowController.ScreenQualityBlackAndWhite",
     "Screen Quality Black And White"},
    {2, 2026, "Screen quality changed to gray scale mode", "TSSAdvisorWindowController.ScreenQualityGrey", "Screen Quality Grey"},
    {3, 2025, "Screen quality changed to adaptive mode", "TSSAdvisorWindowController.ScreenQualityFullScreenQualityAdaptive",
     "Screen Quality Adaptive"},
    {4, 2024, "Screen quality changed to high mode", "TSSAdvisorWindowController.ScreenQualityFull", "Screen Quality Full"},
};

const QString ControlsClassName = QStringLiteral("TSSAdvisorWindowController");

QVariant eventSessionOf(const std::shared_ptr<ScreenSharingSession>& session) {
    return platform::number(session ? platform::integerValue(session->userInfo().value(SessionInfoKey::sessionId)) : 0);
}

void report(const char* id, const char* value) {
    TracewellReporterHelper::reportEventWithUniqueID(QString::fromLatin1(id), ControlsClassName, QString::fromLatin1(value));
}

} // namespace

// --- quality ------------------------------------------------------------------------------------

bool TSSAdvisorWindowController::hasEntireScreen() const {
    const auto session = getActiveSession();
    return session && platform::boolValue(session->userInfo().value(SessionInfoKey::entireScreen));
}

void TSSAdvisorWindowController::setSliderPosition(int position) {
    Impl& d = ui();
    d.toolbarState.moveSliderByCode([&] { d.screenQualityModeSlidebar->setValue(position); });
    d.toolbarState.qualityPosition = d.screenQualityModeSlidebar->value();
}

void TSSAdvisorWindowController::storeSliderPosition() {
    Impl& d = ui();
    d.toolbarState.noteSliderValue(d.screenQualityModeSlidebar->value());
}

void TSSAdvisorWindowController::changeScreenQualityMode(int tag) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController changeScreenQualityMode:]");
    if (!hasEntireScreen())
        return;
    Impl& d = ui();
    QSlider* slider = d.screenQualityModeSlidebar;
    TS_LOG_DEBUG("Info--Screen quality change mode entered");
    TS_LOG_DEBUG("Slider min value:%f", double(slider->minimum()));
    TS_LOG_DEBUG("Slider max value:%f", double(slider->maximum()));
    TS_LOG_DEBUG("Slider Int value:%d", slider->value());
    if (!activeSessionView())
        return;
    if (tag == 100) {
        TS_LOG_INFO("Decrease Quality");
        setSliderPosition(slider->value() - 1);
    } else if (tag == 200) {
        setSliderPosition(slider->value() + 1);
    }
    storeSliderPosition();
    if (const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(getActiveSession())) {
        session->setScreenQualityModeValue(slider->value());
        TS_LOG_DEBUG("changeScreenQualityMode : %d", session->screenQualityModeValue());
    }
    sliderDidMove();
}

void TSSAdvisorWindowController::sliderDidMove() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController sliderDidMove:]");
    if (!hasEntireScreen())
        return;
    // The slider snaps to its tick marks by itself: its values are the ticks.
    sliderMovedForDisplay();
    const int position = ui().screenQualityModeSlidebar->value();
    ui().toolbarState.qualityPosition = position;
    if (const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(getActiveSession()))
        session->setScreenQualityModeValue(position);
    TS_LOG_DEBUG("SliderDidMove intValue: %d", position);
}

void TSSAdvisorWindowController::sliderMovedForDisplay() {
    if (!hasEntireScreen())
        return;
    platform::screensharing::ScreenSharingView* view = activeSessionView();
    const int position = ui().screenQualityModeSlidebar->value();
    if (view && position >= 0 && position <= 3 && view->screenQualityMode() != QualityLevels[position].mode) {
        const QualityLevel& level = QualityLevels[position];
        view->setScreenQualityMode(level.mode);
        TSEventManager::logEventWithIdentifier(level.eventId, eventSessionOf(getActiveSession()), QString::fromLatin1(level.message));
        report(level.telemetryId, level.telemetryValue);
    }
    storeSliderPosition();
}

void TSSAdvisorWindowController::screenQuality(int tag) {
    if (!hasEntireScreen())
        return;
    if (tag >= 811 && tag <= 814)
        setSliderPosition(tag - 811);
    sliderDidMove();
}

void TSSAdvisorWindowController::tabChangedForDisplay(int) {
    if (!hasEntireScreen())
        return;
    platform::screensharing::ScreenSharingView* view = activeSessionView();
    const int mode = view ? view->screenQualityMode() : 0;
    if (mode >= 1 && mode <= 4) {
        const QualityLevel& level = QualityLevels[mode - 1];
        setSliderPosition(mode - 1);
        TSEventManager::logEventWithIdentifier(level.eventId, eventSessionOf(getActiveSession()), QString::fromLatin1(level.message));
        report(level.telemetryId, level.telemetryValue);
    }
    storeSliderPosition();
}

bool TSSAdvisorWindowController::isMinQualitySlider() const {
    return d_->toolbarState.isMinQuality();
}

bool TSSAdvisorWindowController::isMaxQualitySlider() const {
    return d_->toolbarState.isMaxQuality();
}

// --- scaling ------------------------------------------------------------------------------------

void TSSAdvisorWindowController::zoomAction() {
    Impl& d = ui();
    const auto tab = getActiveContentViewController();
    platform::screensharing::ScreenSharingView* view = tab ? tab->screenSharingView() : nullptr;
    const QVariant session = eventSessionOf(getActiveSession());
    const AdvisorToolbarState::Zoom zoom = AdvisorToolbarState::zoom(d.toolbarState.scalePressed);
    if (view)
        view->setShouldScaleScreen(zoom.viewScales);
    TSEventManager::logEventWithIdentifier(zoom.eventId, session, QString::fromLatin1(zoom.eventMessage));
    d.zoomSegment->setChecked(false);
    d.toolbarState.scalePressed = zoom.scalePressedAfter;
    report(zoom.telemetryId, zoom.telemetryValue);
    d.zoomSegment->setIcon(imageForZoomTool(d.toolbarState.scalePressed));
}

void TSSAdvisorWindowController::scaling() {
    Impl& d = ui();
    d.zoomSegment->setChecked(!d.zoomSegment->isChecked());
    zoomAction();
}

bool TSSAdvisorWindowController::isScalePressed() const {
    return d_->toolbarState.scalePressed;
}

// --- displays -----------------------------------------------------------------------------------

void TSSAdvisorWindowController::selectFromMultipleDisplay() {
    Impl& d = ui();
    const auto tab = getActiveContentViewController();
    platform::screensharing::ScreenSharingView* view = tab ? tab->screenSharingView() : nullptr;
    if (!view)
        return;
    if (!d.toolbarState.scalePressed)
        view->setShouldScaleScreen(true);
    const QList<Screen> screens = view->screens();
    const int selected = d.displaysControl->selectedSegment();
    if (selected < 0)
        return;
    const int index = selected + 1 == screens.size() ? 0 : selected + 1;
    if (const auto session = tab->session())
        session->setDefaultSelectedScreen(quint64(index));
    updateDisplaysControls(screens, index);
    static const char* const messages[] = {nullptr, "View customer's first display", "View customer's second display",
                                           "View customer's third display"};
    if (index >= 1 && index <= 3)
        updateMultipleIndexSelectionDisplay(2058 + index, QString::fromLatin1(messages[index]));
}

void TSSAdvisorWindowController::updateMultipleIndexSelectionDisplay(qint64 eventId, const QString& message) {
    const auto session = getActiveSession();
    if (session && !session->userInfo().contains(QStringLiteral("multiDisplayIndexSelected")))
        session->setUserInfoValue(QStringLiteral("multiDisplayIndexSelected"), QStringLiteral("Y"));
    TSEventManager::logEventWithIdentifier(eventId, eventSessionOf(session), message);
}

void TSSAdvisorWindowController::hideDisplaysControl() {
    Impl& d = ui();
    d.displaysControl->hide();
    if (const auto item = toolBarItemWithIdenifier(toolbar::DisplaysItem))
        item->setLabel(QString());
}

void TSSAdvisorWindowController::updateDisplaysControls(const QList<Screen>& screens, qint64 selectedIndex) {
    Impl& d = ui();
    hideDisplaysControl();
    if (screens.size() < 2) {
        removeDisplayToolBarItem();
        d.displaysControl->setProperty("rectArray", QStringList());
        return;
    }
    addDisplayToolBarItem();
    d.displaysControl->show();
    d.displaysControl->setFocus();
    if (const auto item = toolBarItemWithIdenifier(toolbar::DisplaysItem))
        item->setLabel(localizedText(QStringLiteral("LOC_TSSDisplaySelectionLabelTitle")));
    QStringList rects;
    for (const Screen& screen : screens)
        if (!screen.isGlobalScreen)
            rects << platform::stringFromRect(screen.frame);
    const int count = int(screens.size());
    d.displaysControl->setSegmentCount(count);
    const int width = 135 / count;
    for (int segment = 0; segment < count; ++segment) {
        if (QToolButton* button = d.displaysControl->button(segment))
            button->setFixedWidth(width);
    }
    if (selectedIndex >= 1) {
        if (selectedIndex - 1 < count)
            d.displaysControl->setSelected(true, int(selectedIndex - 1));
    } else if (selectedIndex == 0) {
        d.displaysControl->setSelected(true, count - 1);
        TSEventManager::logEventWithIdentifier(2058, eventSessionOf(getActiveSession()),
                                               QStringLiteral("View all the customer display"));
    }
    d.displaysControl->setProperty("rectArray", rects);
    d.displaysControl->update();
    updateMenuItem();
}

// --- the products drawer ------------------------------------------------------------------------

void TSSAdvisorWindowController::toggleLeftDrawer() {
    Impl& d = ui();
    QWidget* drawer = d.summaryViewController->view();
    if (drawer->isVisible()) {
        const AdvisorToolbarState::DrawerTexts texts = AdvisorToolbarState::drawerTexts(false);
        d.navigationInfoButton->setToolTip(localizedText(texts.toolTipKey));
        drawer->hide();
        d.toolbarState.devicesMenuTitle = localizedText(texts.devicesMenuTitleKey);
        return;
    }
    report("TSSAdvisorWindowController.showProducts", "Show Products");
    const AdvisorToolbarState::DrawerTexts texts = AdvisorToolbarState::drawerTexts(true);
    d.navigationInfoButton->setToolTip(localizedText(texts.toolTipKey));
    drawer->show();
    d.toolbarState.devicesMenuTitle = localizedText(texts.devicesMenuTitleKey);
    QWidget* window = d.window.get();
    if (window->x() <= 299) {
        window->move(300, window->y());
        window->update();
    }
}

void TSSAdvisorWindowController::showHideDevices() {
    if (const auto active = std::dynamic_pointer_cast<TSSAdvisorWindowController>(d_->application.windows->activeWindow()))
        active->toggleLeftDrawer();
}

QString TSSAdvisorWindowController::devicesMenuTitle() const {
    return d_->toolbarState.devicesMenuTitle;
}

// --- the pasteboard -----------------------------------------------------------------------------

void TSSAdvisorWindowController::sendLocalPasteboard(QObject* sender) {
    platform::screensharing::ScreenSharingView* view = activeSessionView();
    if (!view)
        return;
    TSEventManager::logEventWithIdentifier(2009, eventSessionOf(getActiveSession()), QString());
    view->sendLocalPasteboard(sender);
}

void TSSAdvisorWindowController::getRemotePasteboard(QObject* sender) {
    platform::screensharing::ScreenSharingView* view = activeSessionView();
    if (!view)
        return;
    TSEventManager::logEventWithIdentifier(2008, eventSessionOf(getActiveSession()), QString());
    view->getRemotePasteboard(sender);
}

// --- pause and resume ---------------------------------------------------------------------------

void TSSAdvisorWindowController::pauseResumeAction() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController pauseResumeAction:]");
    const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(getActiveSession());
    if (!session)
        return;
    const bool paused = platform::boolValue(session->userInfo().value(SessionInfoKey::sessionPaused));
    const QVariant businessUnit = TSUserSession::currentSession()->info().value(QStringLiteral("advisorBusinessUnit"));
    const bool reportsToHost = !(platform::isString(businessUnit) && businessUnit.toString() == QLatin1String("PW"));
    const auto tab = getActiveContentViewController();
    platform::screensharing::ScreenSharingView* view = tab ? tab->screenSharingView() : nullptr;
    const QString sessionId = platform::stringValue(session->userInfo().value(SessionInfoKey::sessionId));
    QString label;
    if (paused) {
        label = localizedText(QStringLiteral("LOC_ResumeTitle"));
        if (view)
            view->requestToResumeScreenSharing();
        session->setUserInfoValue(QStringLiteral("sessionResumeProgress"), false);
        if (view)
            view->hide();
        d_->masking->updatePauseMaskWithTitle(localizedText(QStringLiteral("LOC_TSSSessionStatusConnecting")));
        d_->masking->setPauseTimerRunning(true);
        if (tab) {
            tab->startProgressView();
            tab->hideErrorView();
        }
        TS_LOG_INFO("SessionID=%s Operation=Pause_Resume Type=Resume", qUtf8Printable(sessionId));
        TSEventManager::logEventWithIdentifier(2071, eventSessionOf(session), QStringLiteral("Advisor has Resumed ScreenSharing."));
        report("TSSAdvisorWindowController.advisorResumedScreenSharing", "Advisor Resumed ScreenSharingSession");
        if (reportsToHost)
            updateSessionStateToHostAppFor(true);
    } else {
        if (session->isManualMasked()) {
            session->setIsManualMasked(false);
            d_->masking->setIsManualMaskingButtonSelected(false);
            startOverlayTimer();
        }
        label = localizedText(QStringLiteral("LOC_PauseTitle"));
        session->setUserInfoValue(SessionInfoKey::sessionPaused, QStringLiteral("YES"));
        session->setUserInfoValue(QStringLiteral("sessionResumeProgress"), true);
        if (view)
            view->pauseScreenSharing();
        TS_LOG_INFO("SessionID=%s Operation=Pause_Resume Type=Pause", qUtf8Printable(sessionId));
        TSEventManager::logEventWithIdentifier(2071, eventSessionOf(session), QStringLiteral("Advisor has Paused ScreenSharing."));
        report("TSSAdvisorWindowController.advisorPausedScreenSharing", "Advisor Paused ScreenSharingSession");
        if (reportsToHost)
            updateSessionStateToHostAppFor(false);
    }
    if (const auto item = toolBarItemWithIdenifier(toolbar::PauseResumeItem))
        item->setLabel(label);
}

void TSSAdvisorWindowController::updateResumeResultForSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    if (!session || !platform::boolValue(session->userInfo().value(SessionInfoKey::sessionPaused)))
        return;
    session->setUserInfoValue(QStringLiteral("sessionResumeProgress"), true);
    session->setUserInfoValue(QStringLiteral("pauseResumeImage"), QStringLiteral("play.fill"));
    session->setUserInfoValue(QStringLiteral("resumeReceivedResult"), true);
}

// The customer's displays came or went: for the shown tab, the event, the
// selected display and the displays control, on the main queue.
ObservationEnd observed::screenCountChanged(TSSAdvisorWindowController& window, const ObservedChange& change) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController observeValueForKeyPath:ofObject:change:context:]");
    const auto tab = change.tab.lock();
    const auto view = tab ? tab->screenSharingView() : nullptr;
    if (!view || (!view->isConnected() && view->screens().isEmpty())) {
        TS_LOG_INFO("observeValueForKeyPath: tsSession screen count zero return %d", __LINE__);
        return ObservationEnd::Silent;
    }
    onMainQueue(window, [change](TSSAdvisorWindowController& self) {
        TAV_LOG_FUNCTION("-[TSSAdvisorWindowController observeValueForKeyPath:ofObject:change:context:]_block_invoke");
        TS_LOG_INFO("observeValueForKeyPath: inside dispatch_async(dispatch_get_main_queue() %d", __LINE__);
        const auto observed = change.session.lock();
        const auto tab = change.tab.lock();
        if (!observed || !tab) {
            TS_LOG_INFO("observeValueForKeyPath: tsSession became nil or NULL %@ %d", QString(), __LINE__);
            return;
        }
        if (tab->screenSharingView() == self.activeSessionView()) {
            const bool both = change.newValue.isValid() && change.oldValue.isValid();
            if (both) {
                const qint64 oldCount = platform::integerValue(change.oldValue);
                const qint64 newCount = platform::integerValue(change.newValue);
                const auto active = self.getActiveSession();
                const QVariant sessionId = platform::number(platform::integerValue(
                    active ? active->userInfo().value(SessionInfoKey::sessionId) : QVariant()));
                if (newCount < oldCount) {
                    TS_LOG_INFO("Customer removed the additional display");
                    TSEventManager::logEventWithIdentifier(2063, sessionId, QStringLiteral("Customer removed the additional display"));
                } else if (newCount > oldCount) {
                    TS_LOG_INFO("Customer added the additional display");
                    TSEventManager::logEventWithIdentifier(2062, sessionId, QStringLiteral("Customer added additional display"));
                }
                if (newCount > oldCount) {
                    observed->setDefaultSelectedScreen(1);
                } else if (newCount == 1) {
                    self.hideDisplaysControl();
                    self.updateMenuItem();
                }
                if (newCount != oldCount)
                    self.updateDisplaysControls(tab->screenSharingView()->screens(), 1);
            } else if (change.newValue.isValid()) {
                self.updateDisplaysControls(tab->screenSharingView()->screens(), 1);
            }
        }
        TS_LOG_INFO("observeValueForKeyPath: exit from dispatch_async(dispatch_get_main_queue() %d", __LINE__);
    });
    return ObservationEnd::Logged;
}

ObservationEnd observed::resumeResultChanged(TSSAdvisorWindowController& window, const ObservedChange& change) {
    onMainQueue(window, [weakSession = change.session](TSSAdvisorWindowController& self) {
        self.updateResumeResultForSession(weakSession.lock());
    });
    return ObservationEnd::Logged;
}

} // namespace tessera
