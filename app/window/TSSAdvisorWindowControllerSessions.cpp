// The advisor window's sessions: the request and tab of an accepted customer,
// the advisor's preferences stamped on a new session, the tab's set-up (also
// for a reconnection), the start's outcome, making a session current, and the
// token request of a reconnection.

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/session/TSSessionView.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/TSSAdvisorWindowControllerPrivate.h"
#include "app/window/TSSummaryViewController.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/AlertPresenter.h"
#include "platform/DateStyle.h"
#include "platform/Queue.h"
#include "platform/Value.h"

#include <QDateTime>

#include <algorithm>
#include <QLayout>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(advisorWindowLog)

namespace tessera {

namespace {

// The session values of the advisor's preferences, by the preference's text.
int pointerColorTag(const std::optional<QString>& color) {
    static const QStringList colours{QStringLiteral("FC2B2D"), QStringLiteral("000000"), QStringLiteral("106BFF"),
                                     QStringLiteral("30D33B"), QStringLiteral("FECF0F"), QStringLiteral("FFFFFF")};
    const qsizetype index = color ? colours.indexOf(*color) : -1;
    return 1211 + int(std::max<qsizetype>(0, index));
}

int pointerDirectionTag(const std::optional<QString>& direction) {
    if (direction == QStringLiteral("up"))
        return 1204;
    if (direction == QStringLiteral("down"))
        return 1203;
    if (direction == QStringLiteral("left"))
        return 1202;
    return 1201;
}

int screenQualityValue(const std::optional<QString>& quality) {
    static const QStringList values{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    const qsizetype index = quality ? values.indexOf(*quality) : -1;
    return index < 0 ? 2 : int(index);
}

} // namespace

// --- an accepted customer ------------------------------------------------------------------------

void TSSAdvisorWindowController::createNewSession(const QVariantMap& reply) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController createNewSession:]");
    disableProgressIndicatorFields();
    const QVariant returnParams = reply.value(QStringLiteral("returnParams"));
    const QVariantMap params = platform::isDictionary(returnParams) ? returnParams.toMap() : QVariantMap();
    const QVariant lsid = params.value(SessionInfoKey::lsid);
    const QVariant sessionId = params.value(SessionInfoKey::sessionId);
    qCInfo(advisorWindowLog, "SessionID%s", qPrintable(platform::stringValue(sessionId)));
    const auto present = [](const QVariant& value) {
        return (platform::isString(value) && !value.toString().isEmpty()) || platform::isNumber(value);
    };
    if (present(lsid) && present(sessionId)) {
        if (!requestSession()) {
            const QVariantMap merged = reply.value(QStringLiteral("mergeParams")).toMap();
            const auto request = TSScreenSharingRequest::requestWithInfo(merged);
            request->addSessionWithInfo(merged);
            setRequestSession(request);
        }
        ui().summaryViewController->setCurrentRequest(requestSession());
        createSessionForCustomer(requestSession());
        disableProgressIndicatorFields();
        endConnectionSheet(1);
        validateMaxSession();
        return;
    }
    TS_LOG_WARNING("The start reply has no session details (lsid %@, sessionId %@)", lsid, sessionId);
    updateConnectionSheetParameters();
    platform::Alert alert;
    alert.messageText = localizedText(QStringLiteral("LOC_TSSAlertTitle"));
    alert.informativeText = localizedText(QStringLiteral("LOC_TSSSessionDetailsMissingMessage"));
    alert.buttonTitles = {localizedText(QStringLiteral("LOC_TSSOKTitle"))};
    // A sheet of the window, counted as the window's other sheets are.
    beginSheet(alert, [weak = weak_from_this()](int response) {
        TAV_LOG_FUNCTION("-[TSSAdvisorWindowController createNewSession:]_block_invoke");
        const auto self = weak.lock();
        if (!self)
            return;
        self->questionAnswered();
        if (response == platform::AlertFirstButtonReturn) {
            TS_LOG_INFO("NSAlertFirstButtonReturn");
            if (self->d_->tabs.count() == 0)
                self->closeWindow();
        }
    });
}

void TSSAdvisorWindowController::createSessionForCustomer(const std::shared_ptr<TSScreenSharingRequest>& request) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController createSessionForCustomer:]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController createSessionForCustomer:]");
    if (!request)
        return;
    setRequestSession(request);
    request->setUserInfoValue(QStringLiteral("isClickedOnContinueSessionForTimerAlert"), false);
    d_->application.menu->setAppMenuState(0);
    const auto sessions = request->sessions().value_or(std::vector<std::shared_ptr<ScreenSharingSession>>());
    const auto session = sessions.empty() ? nullptr : std::dynamic_pointer_cast<TSScreenSharingSession>(sessions.back());
    if (!session) {
        TS_LOG_WARNING("The request has no screen-sharing session to show");
        return;
    }
    applyPreferences(session);
    addNewSession(session);
    setWindowStyleMaskForSessionIsConnected(false, ui().window->isFullScreen());
    TS_LOG_DEBUG("END");
}

void TSSAdvisorWindowController::applyPreferences(const std::shared_ptr<TSScreenSharingSession>& session) const {
    const AdvisorApplicationSettings& settings = *d_->application.settings;
    session->setUserInfoValue(SessionInfoKey::startTimeText,
                              platform::shortDateMediumTimeText(QDateTime::currentDateTime()));
    session->setUserInfoValue(QStringLiteral("arrowPointerColor"),
                              platform::number(qint64(pointerColorTag(settings.preference(AdvisorPreference::PointerColor)))));
    session->setUserInfoValue(QStringLiteral("arrowPointerDirection"),
                              platform::number(qint64(pointerDirectionTag(settings.preference(AdvisorPreference::PointerDirection)))));
    session->setUserInfoValue(SessionInfoKey::screenQualityMode,
                              platform::number(qint64(screenQualityValue(settings.preference(AdvisorPreference::DisplayQuality)))));
    if (const auto sound = settings.preference(AdvisorPreference::SystemNotificationSound))
        session->setUserInfoValue(QStringLiteral("systemNotificationSound"), *sound);
    session->setUserInfoValue(SessionInfoKey::reconnectScenario, QStringLiteral("NO"));
    session->setUserInfoValue(QStringLiteral("sessionResumeProgress"), true);
    session->setUserInfoValue(QStringLiteral("pauseResumeImage"), QStringLiteral("pause.fill"));
}

void TSSAdvisorWindowController::addNewSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController addNewSession:]");
    TS_LOG_DEBUG("START");
    addCustomerIdInWindowList(platform::stringValue(session->userInfo().value(SessionInfoKey::sessionId)));
    const auto request = requestSession();
    if (request && platform::boolValue(request->userInfo().value(QStringLiteral("isTrainingSession"))))
        startTrainingScreenSharingTimer();
    else
        ui().window->setWindowTitle(d_->windowTitlePlaceholder);
    session->setDelegate(weak_from_this());
    createSession(session);
    ui().summaryViewController->addSessionView();
    TS_LOG_DEBUG("END");
}

// --- the tab --------------------------------------------------------------------------------------

void TSSAdvisorWindowController::createSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    platform::Queue::main()->async([weak = weak_from_this(), session] {
        if (const auto self = weak.lock())
            self->buildTab(session);
    });
}

void TSSAdvisorWindowController::buildTab(const std::shared_ptr<TSScreenSharingSession>& session) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController createSession:]_block_invoke");
    TS_LOG_DEBUG("START");
    // A session that ended before its tab was built (its window closed and
    // finished its request: the host left, the advisor quit) starts nothing:
    // no token, no configuration, no invitation after its terminate.
    const auto owner = requestSession();
    const auto listed = owner ? owner->sessions().value_or(std::vector<std::shared_ptr<ScreenSharingSession>>())
                              : std::vector<std::shared_ptr<ScreenSharingSession>>();
    if (!session || std::find(listed.begin(), listed.end(), session) == listed.end()) {
        TS_LOG_INFO("The session ended before its tab was built: it does not start");
        return;
    }
    if (const auto active = std::dynamic_pointer_cast<TSScreenSharingSession>(getActiveSession()))
        active->stopOCR();
    if (const auto existing = d_->tabs.tabForSession(session.get()))
        d_->tabState.removeObservationsOf(existing.get());
    // The new tab comes in front: the one it hides stops recording what the
    // window shows, as when the advisor chooses another tab.
    if (const auto leavingTab = getActiveContentViewController())
        leavingTab->viewWillDisappear();
    removeAllContentView();
    if (session && session->sessionView()) {
        session->stopWithError(std::nullopt, [](const QVariant&, const platform::OptionalError& error) {
            TAV_LOG_FUNCTION("-[TSSAdvisorWindowController createSession:]_block_invoke_2");
            TS_LOG_DEBUG("error :%@", error ? error->localizedDescription() : QString());
        });
        session->sessionView()->setDelegate({});
    }
    resetOCRMaskForSession(nullptr);

    const auto tab = std::make_shared<TSSAdvisorViewController>();
    tab->setSession(session);
    tab->setWindow(weak_from_this());
    tab->setDelegate(weak_from_this());
    addActiveSessionView(tab);
    if (ui().contentView) {
        tab->view()->setParent(ui().contentView);
        if (QLayout* layout = ui().contentView->layout())
            layout->addWidget(tab->view());
        tab->view()->show();
    }
    updateDisplaysControls(tab->screenSharingView()->screens(), 0);
    // A reconnection observes the session anew.
    if (session)
        d_->tabState.removeObservationsOf(session.get());
    registerObservations(session, tab);

    if (session) {
        const auto request = requestSession();
        const auto sessions = request ? request->sessions().value_or(std::vector<std::shared_ptr<ScreenSharingSession>>())
                                      : std::vector<std::shared_ptr<ScreenSharingSession>>();
        const bool onlyIOS = sessions.size() == 1
                             && platform::stringValue(sessions.front()->userInfo().value(SessionInfoKey::iOSSession))
                                    == QLatin1String("YES");
        session->setUserInfoValue(SessionInfoKey::iOSSession,
                                  onlyIOS || d_->tabState.isIOSSession() ? QStringLiteral("YES") : QStringLiteral("NO"));
        updateWindowToolBar();
        tab->setSession(session);
        std::weak_ptr<TSSAdvisorViewController> weakTab = tab;
        tab->startSessionWithModelObject(session, [weak = weak_from_this(), weakTab](const platform::OptionalError& error) {
            if (const auto self = weak.lock())
                self->sessionStarted(weakTab, error);
        });
    }
    d_->application.menu->updateMenuItemNewWindow(true);
    enableDisableToolBarText();
    if (session && session->isManualMasked()) {
        session->setIsManualMasked(false);
        d_->masking->setIsManualMaskingButtonSelected(false);
    }
    TS_LOG_DEBUG("END");
}

void TSSAdvisorWindowController::sessionStarted(const std::weak_ptr<TSSAdvisorViewController>& weakTab,
                                                const platform::OptionalError& error) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController createSession:]_block_invoke_3");
    const auto tab = weakTab.lock();
    if (error || !tab) {
        setWindowStyleMaskForSessionIsConnected(false, ui().window->isFullScreen());
        return;
    }
    const auto session = tab->session();
    if (session) {
        const QVariantMap info = session->userInfo();
        setPointerDirectionForSession(session, int(platform::integerValue(info.value(QStringLiteral("arrowPointerDirection")))));
        setPointerColorForSession(session, int(platform::integerValue(info.value(QStringLiteral("arrowPointerColor")))));
        d_->toolbarState.qualityPosition = int(platform::integerValue(info.value(SessionInfoKey::screenQualityMode)));
    }
    const auto active = std::dynamic_pointer_cast<TSScreenSharingSession>(getActiveSession());
    if (const auto view = activeSessionView(); view && view->screens().size() > 1)
        updateDisplaysControlsForView(view);
    setWindowStyleMaskForSessionIsConnected(true, ui().window->isFullScreen());
    resetToolbarToMaintainState();
    if (d_->masking->isOCREnabled() && active && active->isMaskOverride()) {
        active->setIsMaskOverride(false);
        active->setIsKelvaneOCRDisabled(false);
        startOverlayTimer();
        const QVariant sessionId = active->userInfo().value(SessionInfoKey::sessionId);
        if (platform::boolValue(active->userInfo().value(SessionInfoKey::iOSSession))) {
            TS_LOG_DEBUG("Starting Kelvane for iOS for session with ID %@", sessionId);
            active->startOCRForiOS();
        } else {
            TS_LOG_DEBUG("Starting Kelvane for Mac for session with ID %@", sessionId);
            active->startOCRForMac();
        }
    }
}

// --- making a session current ------------------------------------------------------------------------

void TSSAdvisorWindowController::handleCurrentSession(const std::shared_ptr<TSScreenSharingSession>& session,
                                                      const QString& osVersion, const QString& osType) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController handleCurrentSession:osVersion:osType:]");
    if (!session)
        return;
    if (d_->masking->isOCREnabled() && !session->isMaskOverride()) {
        if (session->isManualMasked()) {
            d_->masking->setIsManualMaskingButtonSelected(true);
            stopOverlayTimerForSession(session);
            d_->masking->addOCROverlayMask(MaskTypeManual, session);
            session->stopOCR();
        } else {
            if (!session->isKelvaneOCRDisabled()) {
                const QVariant sessionId = session->userInfo().value(SessionInfoKey::sessionId);
                if (osType == QLatin1String("iOS")) {
                    TS_LOG_INFO("Starting OCR for iOS for session %@", sessionId);
                    startOverlayTimer();
                    session->startOCRForiOS();
                } else if (osType == QLatin1String("macOS")) {
                    TS_LOG_INFO("Starting OCR for macOS for session %@", sessionId);
                    startOverlayTimer();
                    session->startOCRForMac();
                }
            }
            d_->masking->setIsManualMaskingButtonSelected(false);
        }
    } else if (d_->masking->isOCREnabled()) {
        d_->masking->showKelvaneReenableBar();
        d_->masking->setIsManualMaskingButtonSelected(false);
    }
    d_->isDrawingAnnotationSupported = TSUtility::isCustomerOSLaterThanTenmileAndCatilina(osVersion, osType);
    if (d_->isDrawingAnnotationSupported) {
        setAnnotationButtonToolTip(localizedText(QStringLiteral("LOC_DrawingAnnotationToolTipEnabled")));
    } else {
        disableDrawingAnnotation();
        TS_LOG_INFO("Setting kTSDrawingAnnotationToolTip_Disabled");
        setAnnotationButtonToolTip(localizedText(QStringLiteral("LOC_DrawingAnnotationToolTipDisabled")));
    }
}

// --- the token request of a reconnection -----------------------------------------------------------------

std::optional<QVariantMap> TSSAdvisorWindowController::payloadForGetTokenForTWS(quint64 deviceCount) const {
    const auto userSession = TSUserSession::currentSession();
    if (!userSession || !userSession->hasInfo())
        return std::nullopt;
    const QVariantMap advisor = userSession->info();
    const auto session = getActiveSession();
    const QVariantMap info = session ? session->userInfo() : QVariantMap();
    QVariantMap input;
    const auto put = [&](const QString& key, const QVariant& value) {
        if (value.isValid() && !platform::isNull(value))
            input.insert(key, value);
    };
    put(QStringLiteral("tesseraId"), advisor.value(QStringLiteral("tesseraId")));
    put(QStringLiteral("lsid"), info.value(SessionInfoKey::lsid));
    put(QStringLiteral("sessionId"), info.value(SessionInfoKey::sessionId));
    const QVariantMap profile = advisor.value(QStringLiteral("tesseraProfile")).toMap();
    put(QStringLiteral("fromId"), platform::integerValue(profile.value(QStringLiteral("autoLogin"))) != 0
                                      ? profile.value(QStringLiteral("tesseraEmailId"))
                                      : advisor.value(QStringLiteral("fromId")));
    put(QStringLiteral("toId"), info.value(SessionInfoKey::customerCorvanaId));
    put(QStringLiteral("osType"), platform::stringValue(info.value(SessionInfoKey::iOSSession)) == QLatin1String("YES")
                                      ? QStringLiteral("iOS")
                                      : QStringLiteral("macOS"));
    put(QStringLiteral("deviceCount"), QString::number(deviceCount));
    return QVariantMap{{QStringLiteral("api"), QStringLiteral("1008")}, {QStringLiteral("inputParams"), input}};
}

} // namespace tessera
