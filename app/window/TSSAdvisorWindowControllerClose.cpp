// How the advisor window ends a session, closes itself or leads to the end of
// the application: the end-session and close-all questions, the close
// button, closing by code, the host's close request and removal of its
// request, the end report to the web service and the host, and the clean-up.

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/session/TSSessionView.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/AdvisorObservations.h"
#include "app/window/TSSAdvisorWindowControllerPrivate.h"
#include "app/window/TSSummaryViewController.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/DateStyle.h"
#include "platform/NotificationCenter.h"
#include "platform/Queue.h"
#include "platform/Value.h"

#include <QDateTime>

namespace tessera {

namespace {

bool requestFlag(const std::shared_ptr<TSScreenSharingRequest>& request, const QString& key) {
    return request && platform::boolValue(request->userInfo().value(key));
}

QString businessUnit() {
    return platform::stringValue(TSUserSession::currentSession()->info().value(QStringLiteral("advisorBusinessUnit")));
}

void disableAddButtons(TSSAdvisorWindowController& window) {
    window.addButtonPopup()->setEnabled(false);
    window.summaryViewController()->addButtonPopup()->setEnabled(false);
}

} // namespace

// --- sheets ----------------------------------------------------------------------------------------------

void TSSAdvisorWindowController::beginSheet(const platform::Alert& alert, std::function<void(int response)> completion) {
    ui().close->sheetOpened();
    platform::AlertPresenter::shared()->beginSheetModal(
        alert, d_->window.get(), [weak = weak_from_this(), completion = std::move(completion)](int response) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->d_->close->sheetAnswered();
            completion(response);
        });
}

bool TSSAdvisorWindowController::hasAttachedSheet() const {
    return d_->close->openSheets() > 0 || (d_->connectionSheet && d_->connectionSheet->isVisible());
}

// --- ending the selected session ----------------------------------------------------------------------------

void TSSAdvisorWindowController::closeCustomerSession() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController closeCustomerSession]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController closeCustomerSession]");
    disableAddButtons(*this);
    d_->summaryViewController->isPreferenceEnabled = false;
    const AdvisorWindowApplication& application = d_->application;
    application.menu->setAppMenuState(1);
    if (hasAttachedSheet())
        return;
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Critical;
    alert.buttonTitles = {localizedText(QStringLiteral("LOC_EndSession")), localizedText(QStringLiteral("LOC_TSSCancelLabelTitle"))};
    // Return keeps the sessions: ending them is a click, not a slip.
    alert.defaultButton = 1;
    if (application.mode->applicationState() == ApplicationMode::Offline) {
        alert.messageText = localizedText(QStringLiteral("LOC_Serveroffline"));
        alert.informativeText = localizedText(QStringLiteral("LOC_TSSEndScreenSharingOffline"));
    } else {
        alert.messageText = localizedText(QStringLiteral("LOC_TSSAlertEndScreenSharing"));
        alert.informativeText = localizedText(d_->tabs.count() < 2 ? QStringLiteral("LOC_TSSCloseAllSessions")
                                                                   : QStringLiteral("LOC_TSSWindowClosingAlertMessage"));
    }
    beginSheet(alert, [weak = weak_from_this()](int response) {
        TAV_LOG_FUNCTION("-[TSSAdvisorWindowController closeCustomerSession]_block_invoke");
        const auto self = weak.lock();
        if (!self)
            return;
        self->questionAnswered();
        if (response == platform::AlertFirstButtonReturn) {
            TS_LOG_INFO("NSAlertFirstButtonReturn");
            platform::Queue::main()->after(std::chrono::milliseconds(500), [weak] {
                if (const auto window = weak.lock())
                    window->handleCloseActiveSessionView();
            });
        } else if (response == platform::AlertSecondButtonReturn) {
            TS_LOG_INFO("NSAlertFirstSecindReturn");
        }
    });
}

void TSSAdvisorWindowController::handleCloseActiveSessionView() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController handleCloseActiveSessionView]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController handleCloseActiveSessionView]");
    removeActiveSessionViewController();
    if (d_->windowClosed())
        return;
    updateToolbarForMacOSDeviceSession();
    validateMaxSession();
    const auto active = getActiveSession();
    d_->tabState.setIOSSession(active &&
                               platform::stringValue(active->userInfo().value(SessionInfoKey::iOSSession)) == QLatin1String("YES"));
    d_->summaryViewController->reload();
}

// --- the close button and closing everything ----------------------------------------------------------------

bool TSSAdvisorWindowController::windowShouldClose() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController windowShouldClose:]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController windowShouldClose:]");
    const auto request = requestSession();
    AdvisorClose::CloseButtonFacts facts;
    facts.tabs = int(d_->tabs.count());
    facts.training = requestFlag(request, QStringLiteral("isTrainingSession"));
    facts.trainingTimerRuns = facts.training && trainingTimerRuns();
    facts.closeRequestFromHost = d_->close->isCloseRequestFromHost();
    facts.endedForTimerAlert = requestFlag(request, QStringLiteral("isClickedOnEndSessionForTimerAlert"));
    facts.hostClosesUnconnected =
        request
        && platform::stringValue(request->userInfo().value(QStringLiteral("closeTheSessionFromQuilletForNonConnectedSessions")))
               == QLatin1String("YES");
    facts.transferConsultInitiated = requestFlag(request, QStringLiteral("isTransfer_ConsultInitiated"));
    facts.stopNotificationFromHost = requestFlag(request, QStringLiteral("isStopNotificationFromQuillet"));
    const AdvisorClose::CloseButton button = AdvisorClose::closeButton(facts);
    if (button == AdvisorClose::CloseButton::EndsForHost || button == AdvisorClose::CloseButton::AsksForHost)
        TS_LOG_INFO("Session close request from Bastion/Lumenor");
    switch (button) {
    case AdvisorClose::CloseButton::ClosesEmpty:
        return true;
    case AdvisorClose::CloseButton::EndsTheTraining:
    case AdvisorClose::CloseButton::EndsForHost:
        return closeCurrentWindow();
    case AdvisorClose::CloseButton::AsksForHost:
    case AdvisorClose::CloseButton::Asks:
        break;
    }
    closeSessionsForWindow();
    return false;
}

void TSSAdvisorWindowController::closeSessionsForWindow() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController closeSessionsForWindow]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController closeSessionsForWindow]");
    if (d_->tabs.count() == 1) {
        closeCustomerSession();
        return;
    }
    d_->application.menu->setAppMenuState(1);
    disableAddButtons(*this);
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Critical;
    alert.buttonTitles = {localizedText(QStringLiteral("LOC_TSClose")), localizedText(QStringLiteral("LOC_TSSCancelLabelTitle"))};
    // Return keeps the sessions: ending them is a click, not a slip.
    alert.defaultButton = 1;
    alert.messageText = localizedText(QStringLiteral("LOC_ClosewindowTitle"));
    alert.informativeText = localizedText(d_->tabs.count() >= 2 ? QStringLiteral("LOC_TSSCloseAllActiveSessions")
                                                                : QStringLiteral("LOC_TSSCloseAllSessions"));
    beginSheet(alert, [weak = weak_from_this()](int response) {
        TAV_LOG_FUNCTION("-[TSSAdvisorWindowController closeSessionsForWindow]_block_invoke");
        const auto self = weak.lock();
        if (!self)
            return;
        self->d_->application.menu->setAppMenuState(0);
        self->enableDisableSummaryViewPanelAddButtonOnlyForEnableState();
        if (response == platform::AlertFirstButtonReturn) {
            self->closeAllSessionsBeforeClosingTheWindow();
        } else if (response == platform::AlertSecondButtonReturn) {
            TS_LOG_INFO("NSAlertFirstButtonReturn");
            self->declineCloseRequestFromQuillet();
        }
    });
}

void TSSAdvisorWindowController::closeAllSessionsBeforeClosingTheWindow() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController closeAllSessionsBeforeClosingTheWindow]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController closeAllSessionsBeforeClosingTheWindow]");
    disableAddButtons(*this);
    ApplicationMenu& menu = *d_->application.menu;
    menu.setAppMenuState(1);
    while (d_->tabs.count() > 0 && !d_->windowClosed())
        removeActiveSessionViewController();
    // Nothing is in progress any more once the sessions are closed.
    menu.setAppMenuState(0);
}

bool TSSAdvisorWindowController::closeCurrentWindow() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController closeCurrentWindow]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController closeCurrentWindow]");
    closeAllSessionsBeforeClosingTheWindow();
    return true;
}

void TSSAdvisorWindowController::closeWindow() {
    d_->close->closeByCode();
}

// --- the clean-up ------------------------------------------------------------------------------------------------

void TSSAdvisorWindowController::windowWillClose() {
    if (d_->close->beginCleanUp())
        cleanUp();
}

void TSSAdvisorWindowController::cleanUp() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController windowWillClose:]");
    invalidateCallChatTimer();
    stopScreenRecording();
    const auto request = requestSession();
    const QString interactionId = request ? platform::stringValue(request->userInfo().value(QStringLiteral("interactionId")))
                                          : QString();
    if (!interactionId.isEmpty()) {
        d_->application.joins->removePendingScreenSharingDictWithInteractionId(interactionId);
        d_->application.joins->removeJoinScreenSharingWithInteractionId(interactionId);
    }
    if (request)
        request->finishWithHandler([](const QVariant&, const platform::OptionalError&) {});
    while (d_->tabs.count() > 0)
        removeActiveSessionViewController();
    // A training's window gone, the training is over: a new one may start.
    if (requestFlag(request, QStringLiteral("isTrainingSession")) && d_->application.training)
        d_->application.training->stopTrainingSession();
    // The window list holds the controller: it leaves the list on the next
    // turn of the main queue, once the callers on the stack (this close, a
    // tab's removal) are done with it.
    for (const platform::ObserverToken token : std::exchange(d_->notificationObservations, {}))
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    platform::Queue::main()->async([weak = weak_from_this(), application = d_->application] {
        TAV_LOG_FUNCTION("-[TSSAdvisorWindowController windowWillClose:]");
        if (const auto self = weak.lock())
            application.windows->removeWindow(self);
        if (application.mode->applicationState() == ApplicationMode::Offline && !application.windows->anyWindowShowsARequest()) {
            TS_LOG_INFO("Application state is in offline mode and all Advisor windows has been closed and application will terminate now.");
            TS_LOG_INFO("Windows Count:%lu, Application State:%lu", quint64(application.windows->windowCount()),
                        quint64(application.mode->applicationState()));
            platform::Application::terminate();
        }
        platform::NotificationCenter::defaultCenter().post(QStringLiteral("AdvisorWindowIsClosing"));
    });
}

// --- the host ---------------------------------------------------------------------------------------------------

void TSSAdvisorWindowController::handleCloseRequestFromQuillet(CloseCompletion completion) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController handleCloseRequestFromQuillet:]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController handleCloseRequestFromQuillet:]");
    if (d_->application.mode->isStandalone())
        return;
    d_->close->takeHostCloseRequest(std::move(completion));
}

void TSSAdvisorWindowController::declineCloseRequestFromQuillet() {
    // The host hears of the advisor's refusal once.
    d_->close->declineHostCloseRequest();
}

bool TSSAdvisorWindowController::isCloseRequestCameFromQuillet() const {
    return d_->close->isCloseRequestFromHost();
}

bool TSSAdvisorWindowController::isScreenSharingSessionConnected() const {
    const auto request = requestSession();
    if (!request)
        return false;
    for (const auto& session : request->sessions().value_or(std::vector<std::shared_ptr<ScreenSharingSession>>())) {
        const auto screenSharing = std::dynamic_pointer_cast<TSScreenSharingSession>(session);
        const auto view = screenSharing ? screenSharing->sessionView() : nullptr;
        if (view && view->isConnected())
            return true;
    }
    return false;
}

void TSSAdvisorWindowController::closeAllTheSessionsBeforeQuittingTheApp() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController closeAllTheSessionsBeforeQuittingTheApp]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController closeAllTheSessionsBeforeQuittingTheApp]");
    if (d_->tabs.count() == 0)
        return;
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Warning;
    alert.buttonTitles = {localizedText(QStringLiteral("LOC_TSSNotTitle")), localizedText(QStringLiteral("LOC_TSSYesTitle"))};
    alert.messageText = localizedText(QStringLiteral("LOC_TSSAlertTitle"));
    alert.informativeText = localizedText(d_->isSessionCreatedFromQuillet ? QStringLiteral("LOC_TSSCloseWindow")
                                                                          : QStringLiteral("LOC_TSSQuitApp"));
    beginSheet(alert, [weak = weak_from_this()](int response) {
        TAV_LOG_FUNCTION("-[TSSAdvisorWindowController closeAllTheSessionsBeforeQuittingTheApp]_block_invoke");
        const auto self = weak.lock();
        if (!self)
            return;
        const AdvisorWindowApplication application = self->d_->application;
        application.menu->setAppMenuState(0);
        self->enableDisableSummaryViewPanelAddButtonOnlyForEnableState();
        const bool fromHost = self->d_->isSessionCreatedFromQuillet;
        const AdvisorClose::QuitAnswer answer = AdvisorClose::quitAnswer(response, fromHost);
        if ((answer == AdvisorClose::QuitAnswer::ClosesTheWindow || answer == AdvisorClose::QuitAnswer::QuitsTheApplication)
            && self->d_->tabs.count() > 0)
            TS_LOG_INFO(fromHost ? "Closing all the sessions and respective tabs from Quillet."
                                 : "Closing all the sessions and respective tabs on individual launch.");
        switch (answer) {
        case AdvisorClose::QuitAnswer::ClosesTheWindow:
            self->d_->isSessionCreatedFromQuillet = false;
            self->closeWindow();
            break;
        case AdvisorClose::QuitAnswer::QuitsTheApplication:
            TS_LOG_INFO("Application has been terminated by the advisor.");
            application.mode->closeAllAdvisorWindowsAndQuitApp(false);
            break;
        case AdvisorClose::QuitAnswer::EndsTheSessions:
            self->closeAllSessionsBeforeClosingTheWindow();
            break;
        case AdvisorClose::QuitAnswer::Nothing:
            break;
        }
    });
}

// --- the end report ------------------------------------------------------------------------------------------------

std::optional<QVariantMap> TSSAdvisorWindowController::payloadForEndOperation() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController payloadForEndOperation]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController payloadForEndOperation]");
    const auto request = requestSession();
    if (!request || isStandaloneSessionFromQuillet())
        return std::nullopt;
    const auto active = getActiveSession();
    if (!active) {
        TS_LOG_INFO("payload in end operation:%@", QString());
        return std::nullopt;
    }
    request->setUserInfoValue(QStringLiteral("session_ended_update"), true);
    const QVariantMap session = active->userInfo();
    const QVariantMap requestInfo = request->userInfo();
    const bool newer = d_->application.mode->isNewQuillet();
    const QString unit = businessUnit();
    TS_LOG_INFO("Advisor Business Unit %@", unit);

    // Seconds since the request started; 0 without a readable start.
    double duration = 0;
    if (const auto started =
            platform::dateFromShortDateMediumTimeText(platform::stringValue(requestInfo.value(QStringLiteral("TSRequestSessionDuration")))))
        duration = double(started->msecsTo(QDateTime::currentDateTime())) / 1000.0;
    TS_LOG_INFO("Request Session Time in Seconds:%f", duration);

    QVariantMap parameter{{QStringLiteral("LSID"), requestInfo.value(QStringLiteral("lsid"))},
                          {QStringLiteral("REASON"), QStringLiteral("0")},
                          {QStringLiteral("REASON_TEXT"), QStringLiteral("normal end")},
                          {QStringLiteral("SESSION_DURATION"), duration}};
    const QVariant sessionId = session.value(SessionInfoKey::sessionId);
    if (unit != QLatin1String("PW") && sessionId.isValid() && !platform::isNull(sessionId))
        parameter.insert(QStringLiteral("SESSION_ID"), sessionId);
    QVariantMap payload{{QStringLiteral("MESSAGE_ID"), newer ? QStringLiteral("2002") : QStringLiteral("1002")},
                        {QStringLiteral("EVENT_TYPE"), QStringLiteral("SS_ENDED")}};
    if (const QVariant version = operations::apiVersion(); version.isValid())
        payload.insert(QStringLiteral("API_VERSION"), version);
    if (newer) {
        payload.insert(QStringLiteral("INTERACTION_ID"), session.value(SessionInfoKey::interactionId));
        payload.insert(QStringLiteral("TXN_GUID"), TSUtility::generateGUID());
        parameter.insert(QStringLiteral("SS_TYPE"), session.value(SessionInfoKey::ssType));
    } else {
        payload.insert(QStringLiteral("TXN_ID"), session.value(SessionInfoKey::interactionId));
    }
    payload.insert(QStringLiteral("EVENT_PARAM"), QVariantList{parameter});
    TS_LOG_INFO("payload in end operation:%@", payload);
    return payload;
}

void TSSAdvisorWindowController::updateQuilletWithPayloadWhileClosingTheSession() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController updateQuilletWithPayloadWhileClosingTheSession]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController updateQuilletWithPayloadWhileClosingTheSession]");
    const auto request = requestSession();
    const bool reported = requestFlag(request, QStringLiteral("session_ended_update"));
    const QString unit = businessUnit();
    TS_LOG_INFO("Advisor Business Unit: %@", unit);
    if (reported && unit == QLatin1String("PW"))
        return;
    const std::optional<QVariantMap> payload = payloadForEndOperation();
    TS_LOG_INFO("End session payload: %@", payload ? QVariant(*payload) : QVariant());
    if (payload) {
        const auto active = getActiveSession();
        TSEventManager::logEventWithIdentifier(
            2069, platform::number(platform::integerValue(active ? active->userInfo().value(SessionInfoKey::sessionId) : QVariant())),
            QStringLiteral("Updated Tessera Session Ended State to Quillet with LsId:%1")
                .arg(platform::stringValue(request ? request->userInfo().value(QStringLiteral("lsid")) : QVariant())));
        if (!d_->application.mode->isStandalone()) {
            TS_LOG_INFO("Sending session ended payload to Bastion/Lumenor");
            if (const auto link = TSCommunicationChannel::channelWithIdentifier(1))
                link->sendData(*payload, [](const QVariant&, const platform::OptionalError&) {});
        }
    }
    // The host's close request is answered once.
    d_->close->answerHostCloseRequestEnded();
}

// A tab asks to close: its session view closes once and the flag is reset.
ObservationEnd observed::sessionRemovedChanged(TSSAdvisorWindowController& window, const ObservedChange& change) {
    onMainQueue(window, [weakTab = change.tab](TSSAdvisorWindowController& self) {
        const auto tab = weakTab.lock();
        if (!tab || !tab->sessionRemoved().get())
            return;
        self.handleCloseActiveSessionView();
        tab->setSessionRemoved(false);
    });
    return ObservationEnd::Logged;
}

} // namespace tessera
