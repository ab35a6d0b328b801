// Connecting a session (set-up of the view, hints and the connect call), the
// view's callbacks, and the screen geometry and recognition switches they use.

#include "app/session/TSScreenSharingSession.h"

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TSUtilityAlerts.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSKelvaneInterfaceBridge.h"
#include "app/session/TSScreenSharingSessionPrivate.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/session/TSSessionView.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"

#include <QDebug>

namespace tessera {

using Key = SessionInfoKey;
using namespace session_support;

namespace {

constexpr quint32 AssistModeFlagBit30 = 0x40000000u;
constexpr int SupportInformationKind = 3;
const QString HintsDomain = QStringLiteral("com.corvana.private.helmsway");

QString connectFailureMessage(std::int32_t reason) {
    switch (reason) {
    case 1: return localizedText(QStringLiteral("LOC_TSSessionUnexpectedConnectionFailure"));
    case 2: return localizedText(QStringLiteral("LOC_TSSessionCommunicationError"));
    case 3: return localizedText(QStringLiteral("This session has ended due to protocol error."));
    case 4: return localizedText(QStringLiteral("This session has ended due to server incompatible error."));
    case 5: return localizedText(QStringLiteral("This session has ended due to server not found error."));
    case 6: return localizedText(QStringLiteral("This session has ended due to server management application is open."));
    case 7: return localizedText(QStringLiteral("This session has ended due to SSH configuration error."));
    case 8: return localizedText(QStringLiteral("This session has ended due to SSH connection failed error."));
    case 9: return localizedText(QStringLiteral("This session has ended due to Address resolution error."));
    case 10: return localizedText(QStringLiteral("This session has ended due to Self connection error."));
    default: return localizedText(QStringLiteral("This session has ended due to Unknown error."));
    }
}

QString authenticationFailureMessage(std::int32_t result) {
    switch (result) {
    case 2: return localizedText(QStringLiteral("This session has ended due to unexpected Authentication failure."));
    case 3: return localizedText(QStringLiteral("This session has ended due to Invalid Credentials."));
    case 4:
        return localizedText(QStringLiteral(
            "This session has ended due to Authenticated, but not allowed to control. Could try again using ask to control."));
    case 5:
        return localizedText(QStringLiteral("This session has ended due to Authenticated and allowed to control, but not "
                                            "able to lock the screen.  Could continue in kSSAbsoluteControl."));
    case 6: return localizedText(QStringLiteral("This session has ended due to Authentication Communication Error."));
    default: return localizedText(QStringLiteral("This session has ended due to Unknown error."));
    }
}

} // namespace

// --- Set-up and connection ---------------------------------------------------------------

void TSScreenSharingSession::setupSessionView() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession setupSessionView]");
    setIsSystemReportNotOpen(true);
    setInfo(Key::isSystemReportNotOpen, true);
    startTimer();
    const QVariant controlMode = info(Key::controlMode);
    const QVariant qualityMode = info(Key::screenQualityMode);
    const auto view = sessionView();
    if (view) {
        view->setShouldScaleScreen(false);
        view->setControlMode(int(platform::integerValue(controlMode)));
    }
    QString notification;
    if (!qualityMode.isValid()) {
        notification = QStringLiteral("TSChangeScreenQualityFullNotification");
    } else {
        switch (platform::integerValue(qualityMode)) {
        case 0: notification = QStringLiteral("TSChangeScreenQualityBlackAndWhiteNotification"); break;
        case 1: notification = QStringLiteral("TSChangeScreenQualityGrayscaleNotification"); break;
        case 2: notification = QStringLiteral("TSChangeScreenQualityAdaptiveNotification"); break;
        case 3: notification = QStringLiteral("TSChangeScreenQualityFullNotification"); break;
        default: break;
        }
    }
    if (!notification.isEmpty())
        platform::NotificationCenter::defaultCenter().post(notification);
    if (view)
        view->setFillsWindow(true);

    if (TSUtility::isKelvaneEnabledForCurrentSession()) {
        const auto bridge = workingBridge(view);
        bridge->setIsHumanMappingEnabled(platform::boolValue(
            advisorInfo().value(QStringLiteral("screenSharingProfile")).toMap().value(QStringLiteral("humanMappingEnabled"))));
        d_->mainQueue.check("the recognition bridge");
        d_->bridge = bridge;
        bridge->configureKelvane();
    }
}

void TSScreenSharingSession::establishScreenSharingSession() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession establishScreenSharingSession]");
    removeUserInfoValue(Key::deviceState);
    d_->mainQueue.check("the connection attempt");
    d_->messgaeEvents.clear();
    const quint64 attempt = ++d_->connectAttempt;
    setInfo(Key::updatePergolaState, false);

    if (!info(Key::customerCorvanaId).isValid()) {
        TS_LOG_ERROR("Could not start screen sharing session, customer corvana Id not found");
        callStartupBlock(errorWithDomain(QStringLiteral("SSConnectFailure"), 1, connectFailureMessage(1), true));
        return;
    }

    if (appEnvironment() == ApplicationEnvironment::KLX) {
        connectWithEnvironmentCode(QStringLiteral("PRE-PROD"));
        return;
    }
    // The connection waits for the environment code: at once when the
    // server configuration is there, otherwise once it arrives.
    std::weak_ptr<TSScreenSharingSession> weak = self();
    TSConfigurationManager::configurationForName(
        QStringLiteral("TS_ENVIRONMENT_CODE"), [weak, attempt](const QVariant& value, const platform::OptionalError&) {
            const auto proceed = [weak, attempt, code = platform::stringValue(value)] {
                const auto session = weak.lock();
                if (!session || !session->isConnectAttemptCurrent(attempt))
                    return;
                if (code.isEmpty()) {
                    TSUtilityAlerts::showServerCommunicationErrorMessageWithTerminateAppOption(
                        false, localizedText(QStringLiteral("LOC_TSSOKTitle")));
                    session->callStartupBlock(session->errorWithDomain(QStringLiteral("SSConnectFailure"), 1,
                                                                       connectFailureMessage(1), true));
                    return;
                }
                session->connectWithEnvironmentCode(code);
            };
            if (mainQueue()->isCurrent())
                proceed();
            else
                mainQueue()->async(proceed);
        });
}

void TSScreenSharingSession::connectWithEnvironmentCode(const QString& environmentCode) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession establishScreenSharingSession]");
    QVariantMap hints;
    if (info(Key::ssToken).isValid())
        hints.insert(QStringLiteral("sessionToken"), info(Key::ssToken));
    if (info(Key::kqToken).isValid())
        hints.insert(QStringLiteral("kqToken"), info(Key::kqToken));
    hints.insert(QStringLiteral("isprod"), environmentCode);
    hints.insert(QStringLiteral("shareType"), QStringLiteral("SSR"));
    hints.insert(QStringLiteral("resourcepath"), QStringLiteral("/ValidateSSToken"));
    hints.insert(QStringLiteral("timeout"), platform::number(qint64(60)));
    hints.insert(QStringLiteral("isQSM"), false);
    const QString businessUnit = platform::stringValue(advisorInfo().value(QStringLiteral("advisorBusinessUnit")));
    if (businessUnit.isEmpty()) {
        TS_LOG_INFO("Screen sharing Business Unit flag is empty, proceeding with corvanaName: PW");
        hints.insert(QStringLiteral("corvanaName"), QStringLiteral("PW"));
    } else {
        hints.insert(QStringLiteral("corvanaName"), businessUnit == QLatin1String("PW") ? QStringLiteral("PW")
                                                                                       : QStringLiteral("RQ"));
    }

    auto options = TSSessionView::ConnectionOptions::defaultOptions();
    options.setHints({{HintsDomain, hints}});
    if (infoText(Key::iOSSession) == QLatin1String("YES"))
        options.setConnectingToIOSdevice(true);

    d_->mainQueue.check("the termination status");
    d_->terminationStatusCode = -1;
    const auto view = sessionView();
    if (view)
        view->setViewerApp(5);
    const QPointF origin = view && view->windowFrame() ? view->windowFrame()->topLeft() : QPointF();
    setInfo(Key::defaultScreenSize, stringFromRect(QRectF(origin, QSizeF(1020, 615))));
    if (view)
        view->connectToURL(infoText(Key::customerCorvanaId), options);
    startReconnectingTimer();
}

bool TSScreenSharingSession::isConnectAttemptCurrent(quint64 attempt) const {
    d_->mainQueue.check("the connection attempt");
    return d_->connectAttempt == attempt;
}

void TSScreenSharingSession::setDefaultSelectedScreen(quint64 index) {
    const auto view = sessionView();
    if (!view)
        return;
    const auto screens = view->screens();
    if (screens.size() > 1 && index < quint64(screens.size()))
        view->setSelectedScreen(screens.at(qsizetype(index)));
}

bool TSScreenSharingSession::useAVConference() {
    return false;
}

bool TSScreenSharingSession::shouldConnectWithAddresses(const QStringList&) {
    if (const auto view = sessionView())
        view->setWindowMovableByBackground(false);
    return true;
}

void TSScreenSharingSession::userDidDismissUnencryptedLegacyVNCWarning(bool, bool) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession userDidDismissUnencryptedLegacyVNCWarning:suppressFutureWarnings:]");
    TS_LOG_WARNING("userDidDismissUnencryptedLegacyVNCWarning");
}

// --- The view's callbacks ------------------------------------------------------------------

void TSScreenSharingSession::connectDidFail(std::int32_t reason) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession connectDidFail:]");
    TS_LOG_WARNING("%s : Connection Failed : Reason Code = %d", "-[TSScreenSharingSession connectDidFail:]", reason);
    const QString message = connectFailureMessage(reason);
    if (const auto view = sessionView())
        view->closeSession();
    setTerminationStatus(1, message);
    if (hasStartupBlock())
        callStartupBlock(errorWithDomain(QStringLiteral("SSConnectFailure"), 1, message, true));
}

void TSScreenSharingSession::authenticationDidFail(std::int32_t result) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession authenticationDidFail:]");
    if (result == 1) {
        // A successful authentication is no failure: nothing to record or report.
        TS_LOG_INFO("authenticationDidFail with result 1 (authenticated)");
        return;
    }
    TS_LOG_WARNING("authenticationDidFail");
    const QString message = authenticationFailureMessage(result);
    setTerminationStatus(qint64(result) - 1, message);
    if (hasStartupBlock())
        callStartupBlock(errorWithDomain(QStringLiteral("SSAuthenticationFailure"), result, message, true));
}

void TSScreenSharingSession::sessionDidFinishConnecting() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession sessionDidFinishConnecting]");
    callStartupBlock(std::nullopt);
    updateSessionCreationStatusWithTWSWithStatusCode(1, QString());
    if (const auto view = sessionView()) {
        // A device that never answers (one without the screen-sharing
        // extension) leaves its details unknown once the time-out passes.
        platform::Cancellable token;
        d_->mainQueue.check("the details request");
        const auto earlier = std::exchange(d_->detailsRequestTimer, token);
        if (earlier)
            earlier->cancel();
        std::weak_ptr<TSScreenSharingSession> weak = self();
        mainQueue()->after(systemInfoTimeout(), [weak] {
            if (const auto session = weak.lock())
                session->detailsRequestTimedOut();
        }, token);
        view->requestSystemInfo(SupportInformationKind, QString(), SupportInformationKind);
        view->setAssistModeEnabled(false);
    }
}

void TSScreenSharingSession::cancelDetailsRequest() {
    d_->mainQueue.check("the details request");
    const auto timer = std::exchange(d_->detailsRequestTimer, std::nullopt);
    if (timer)
        timer->cancel();
}

void TSScreenSharingSession::sessionIsReady() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession sessionIsReady]");
    if (const auto view = sessionView()) {
        view->setAssistModeFlags(view->assistModeFlags() | AssistModeFlagBit30);
        const QVariant scale = info(Key::shouldScaleScreen);
        view->setShouldScaleScreen(scale.isValid() ? platform::boolValue(scale) : true);
    }
    const QDateTime started = now();
    d_->mainQueue.check("the start time");
    d_->startTime = started;
    setInfo(Key::sessionStartTime, started);
}

void TSScreenSharingSession::sessionDidReceiveEntireScreen() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession sessionDidReceiveEntireScreen]");
    setInfo(Key::sessionInviteDeclineCount, platform::number(qint64(0)));
    updateTWSWithEventForReloadIXSCacheSessionStatus();
    handleSession();
    setInfo(Key::entireScreen, true);
    if (!info(Key::sessionPaused).isValid())
        setInfo(Key::sessionPaused, false);
    updateCustomerScreenSizeOnceScreenSharingSessionisEstablished();
    stopReconnectingTimer();
    const auto view = sessionView();
    if (view)
        view->setHidden(false);

    if (!isStandalone()) {
        if (infoText(Key::quilletSession) == QLatin1String("Y"))
            if (const auto request = parentRequest())
                request->setUserInfoValue(RequestInfoKey::sessionDuration, shortDateMediumTimeText(now()));
        if (platform::stringValue(advisorInfo().value(QStringLiteral("advisorBusinessUnit"))) == QLatin1String("PW"))
            updateSessionStateToClientApp();
    }
    const bool iOSConnected = infoText(Key::iOSSession) == QLatin1String("YES") && view && view->isConnected();
    if (iOSConnected) {
        const QRectF frame = view->frame();
        setInfo(Key::customerScreenSize, stringFromRect(QRectF(0, 0, frame.width(), frame.height())));
    }
    updateQREventToTWS();
    const auto window = delegate();
    if (window)
        window->setIsOCREnabled(advisorOCRAccess());
    updateToolBarForDrawingAnnotation();

    const QVariant sessionId = info(Key::sessionId);
    if (TSUtility::isKelvaneEnabledForCurrentSession() && sessionId.isValid()) {
        d_->mainQueue.check("the analysed session id");
        const bool first = d_->tsSessionID != sessionId;
        if (first) {
            d_->tsSessionID = sessionId;
            if (window)
                window->startOverlayTimer();
            if (iOSConnected)
                startOCRForiOS();
            else
                startOCRForMac();
        }
    }
    const QVariant pergola = info(Key::updatePergolaState);
    if (pergola.isValid() && !platform::boolValue(pergola)) {
        TS_LOG_INFO("Before updateSessionPergolaEvent");
        updateSessionPergolaEvent();
    }
}

void TSScreenSharingSession::handleSession() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession handleSession]");
    const auto view = sessionView();
    const bool supported =
        view && (view->supportsTextMessage() || view->supportsAskToOpenURL() || view->supportsAskToPutTextIntoClipboard());
    setInfo(Key::messageSupport, supported);
    if (supported)
        TS_LOG_INFO("Message_Support=YES");
    else
        TS_LOG_INFO("Message_Support=NO");
}

void TSScreenSharingSession::sessionPaused() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession sessionPaused]");
    handleEventwithID(2001);
    setInfo(Key::sessionPaused, true);
    const auto view = sessionView();
    if (view && view->supportsViewerAskToResume() && view->supportsViewerPause())
        setInfo(Key::pauseResumeImage, QStringLiteral("play.fill"));
    TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("TSScreenSharingSession.sessionPaused"), SessionClassName,
                                                     QStringLiteral("ScreenSharingSession Paused"));
}

void TSScreenSharingSession::sessionResumed() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession sessionResumed]");
    sessionDidResume();
}

void TSScreenSharingSession::sessionDidResume() {
    handleEventwithID(2002);
    setInfo(Key::sessionResumeProgress, true);
    setInfo(Key::pauseResumeImage, QStringLiteral("pause.fill"));
    setInfo(Key::sessionPaused, false);
    setInfo(Key::resumeResultKey, platform::number(qint64(1)));
    TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("TSScreenSharingSession.sessionResumed"), SessionClassName,
                                                     QStringLiteral("ScreenSharingSession Resumed"));
}

void TSScreenSharingSession::sessionRequestToResumeResult(std::int32_t result) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession sessionRequestToResumeResult:]");
    if (result == 1) {
        sessionDidResume();
        TS_LOG_INFO("SessionID=%@ Operation=Pause_Resume Result=Success", info(Key::sessionId));
        // The event follows half a second later, off the view's callback.
        const qint64 sessionId = infoSessionId();
        auto token = mainQueue()->after(ResumeEventDelay, [sessionId] {
            TSEventManager::logEventWithIdentifier(
                2072, platform::number(sessionId),
                QStringLiteral("Advisor request to ResumeScreenSharing has accepted by customer."));
        });
        d_->mainQueue.check("the resume delay");
        d_->resumeDelay = token;
    }
    if (platform::integerValue(info(Key::sessionPaused)) == 1)
        setInfo(Key::resumeResultKey, platform::number(qint64(result)));
}

void TSScreenSharingSession::sessionDidDisconnect() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession sessionDidDisconnect]");
    setInfo(Key::reconnectIXSSession, false);
    stopReconnectingTimer();
    cancelDetailsRequest();
    setTerminationStatus(1, localizedText(QStringLiteral("The session was disconnected from the customer.")));
}

void TSScreenSharingSession::sessionWillClose() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession sessionWillClose]");
    TS_LOG_INFO("sessionWillClose");
}

void TSScreenSharingSession::sessionClosed() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession sessionClosed]");
    TS_LOG_INFO("sessionClosed");
    // A closed session's frames are analysed no more.
    kelvaneInterfaceBridge()->stopImageProcessing();
}

// --- Screen geometry ----------------------------------------------------------------------

void TSScreenSharingSession::updateCustomerScreenSizeOnceScreenSharingSessionisEstablished() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession updateCustomerScreenSizeOnceScreenSharingSessionisEstablished]");
    TS_LOG_INFO("updateCustomerScreenSizeOnceScreenSharingSessionisEstablished");
    const auto view = sessionView();
    const QRectF frame = view ? view->frame() : QRectF();
    const qsizetype screenCount = view ? view->screens().size() : 0;
    if (info(Key::defaultScreenSize).isValid() && !info(Key::customerScreenSize).isValid()) {
        const QPointF origin = view && view->windowFrame() ? view->windowFrame()->topLeft() : QPointF();
        setInfo(Key::defaultScreenSize, stringFromRect(QRectF(origin, frame.size())));
        if (screenCount < 2)
            setInfo(Key::customerScreenSize, stringFromRect(frame));
        else if (!info(Key::multipleDisplayAvailable).isValid())
            updateScreenSizeWhenMultipleDisplayIsConnected();
    }
    if (!info(Key::multipleDisplayAvailable).isValid() && screenCount >= 2)
        updateScreenSizeWhenMultipleDisplayIsConnected();
    if (info(Key::multipleDisplayAvailable).isValid() && screenCount == 1) {
        setInfo(Key::customerScreenSize, info(Key::multipleDisplayAvailable));
        removeUserInfoValue(Key::multipleDisplayAvailable);
    }
    if (info(Key::multiDisplayIndexSelected).isValid()) {
        setInfo(Key::customerScreenSize, stringFromRect(frame));
        removeUserInfoValue(Key::multiDisplayIndexSelected);
    }
}

void TSScreenSharingSession::updateScreenSizeWhenMultipleDisplayIsConnected() {
    const auto view = sessionView();
    if (!view)
        return;
    for (const auto& screen : view->screens()) {
        if (screen.isGlobalScreen || info(Key::multipleDisplayAvailable).isValid())
            continue;
        const QString rect = stringFromRect(QRectF(0, 0, screen.frame.width(), screen.frame.height()));
        setInfo(Key::multipleDisplayAvailable, rect);
        setInfo(Key::customerScreenSize, rect);
    }
}

// --- The advisor's input ------------------------------------------------------------------------

bool TSScreenSharingSession::handleSSInputEvent(const platform::screensharing::ScreenSharingInputEvent& event) {
    using Event = platform::screensharing::ScreenSharingInputEvent;
    qDebug().noquote() << "handleSSInputEvent" << int(event.kind) << event.button << event.state << event.x << event.y
                       << event.keyCode;
    const auto view = sessionView();
    if (event.kind == Event::Mouse)
        return false;
    if (event.kind == Event::Keyboard) {
        if (event.keyCode == Event::EscapeKeyCode && view && view->isWindowFullScreen())
            view->toggleWindowFullScreen();
        return true;
    }
    if (!view || event.button != Event::LeftButton || event.state != Event::Down)
        return false;
    if (!view->selectedScreen().isGlobalScreen)
        return false;
    const std::chrono::nanoseconds pressed = mainQueue()->clock().monotonic();
    d_->mainQueue.check("the last press");
    const auto previous = std::exchange(d_->lastMouseClickEventTime, pressed);
    if (!previous)
        return false;
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(pressed - *previous);
    if (since >= std::chrono::seconds(1) || since < std::chrono::milliseconds(1) || since >= DoubleClickInterval
        || view->assistModeEnabled())
        return false;
    // A double click on the view of all displays: the display hit, wherever
    // the entry of all displays stands in the list.
    const auto screens = view->screens();
    for (int position = 0, number = 0; position < screens.size(); ++position) {
        const auto& screen = screens.at(position);
        if (screen.isGlobalScreen)
            continue;
        const auto& frame = screen.scaledFrame;
        const bool inside = event.x >= frame.x && event.x < frame.x + qint64(frame.width) && event.y >= frame.y
            && event.y < frame.y + qint64(frame.height);
        if (inside) {
            TS_LOG_DEBUG_IN("-[TSScreenSharingSession handleSSInputEvent:]", "Inside screen %lu", quint64(number));
            view->setSelectedScreen(screen);
            return true;
        }
        ++number;
    }
    return true;
}

// --- Recognition switches and drawing annotation ----------------------------------------------

void TSScreenSharingSession::startOCRForMac() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession startOCRForMac]");
    TS_LOG_INFO("Kelvane::%s", "-[TSScreenSharingSession startOCRForMac]");
    if (!TSUtility::isKelvaneEnabledForCurrentSession())
        return;
    kelvaneInterfaceBridge()->startImageProcessingForMacOS(qint32(platform::integerValue(tsSessionID())),
                                                           screenQualityModeValue());
}

void TSScreenSharingSession::startOCRForiOS() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession startOCRForiOS]");
    TS_LOG_INFO("Kelvane::%s", "-[TSScreenSharingSession startOCRForiOS]");
    if (!TSUtility::isKelvaneEnabledForCurrentSession())
        return;
    kelvaneInterfaceBridge()->startImageProcessingForIOS(qint32(platform::integerValue(tsSessionID())),
                                                         screenQualityModeValue());
}

void TSScreenSharingSession::stopOCR() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession stopOCR]");
    TS_LOG_INFO("Kelvane::%s", "-[TSScreenSharingSession stopOCR]");
    kelvaneInterfaceBridge()->stopImageProcessing();
}

void TSScreenSharingSession::updateToolBarForDrawingAnnotation() {
    const auto window = delegate();
    if (!window)
        return;
    const bool supported = TSUtility::isCustomerOSLaterThanTenmileAndCatilina(
        infoText(Key::systemInfoOSVersion),
        infoText(Key::iOSSession) == QLatin1String("YES") ? QStringLiteral("iOS") : QStringLiteral("macOS"));
    window->setIsDrawingAnnotationSupported(supported);
    window->setAnnotationButtonToolTip(localizedText(window->isDrawingAnnotationSupported()
                                                         ? QStringLiteral("LOC_DrawingAnnotationToolTipEnabled")
                                                         : QStringLiteral("LOC_DrawingAnnotationToolTipDisabled")));
}

} // namespace tessera
