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
#include "app/window/TSSAdvisorWindowControllerPrivate.h"
#include "app/window/TSSummaryViewController.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/DateStyle.h"
#include "platform/NotificationCenter.h"
#include "platform/Queue.h"
#include "platform/Value.h"

#include <QCloseEvent>
#include <QDateTime>

namespace tessera {

namespace {

constexpr int YesTag = 200;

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

// The window's close button asks the controller; every close that goes
// ahead is followed by the clean-up.
class AdvisorWindowCloseGuard : public QObject {
public:
    explicit AdvisorWindowCloseGuard(TSSAdvisorWindowController& controller) : controller_(controller) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close)
            return QObject::eventFilter(watched, event);
        if (!controller_.closeDecisionForCloseEvent()) {
            event->ignore();
            return true;
        }
        controller_.closeInItsCloseEvent();
        return false;
    }

private:
    TSSAdvisorWindowController& controller_;
};

bool TSSAdvisorWindowController::closeDecisionForCloseEvent() {
    switch (d_->close) {
    case CloseState::ClosingByCode:
        d_->close = CloseState::Open;
        return true;
    case CloseState::Open: {
        // A question answered at once may close the window from inside this event.
        d_->close = CloseState::Asking;
        const bool close = windowShouldClose();
        // The question may also have ended the window's close (it is then
        // cleaned up or closed), which stays as it is.
        const bool closedWhileAsking = d_->close == CloseState::ClosedWhileAsking;
        if (d_->close == CloseState::Asking || closedWhileAsking)
            d_->close = CloseState::Open;
        return close || closedWhileAsking;
    }
    case CloseState::Asking:
    case CloseState::ClosedWhileAsking:
    case CloseState::CleaningUpInCloseEvent:
    case CloseState::Closed:
        return false;
    }
    return false;
}

void TSSAdvisorWindowController::closeInItsCloseEvent() {
    // The controller may go with the clean-up: its window then goes once
    // this event is over.
    const std::weak_ptr<TSSAdvisorWindowController> weak = weak_from_this();
    if (d_->windowClosed())
        return;
    d_->close = CloseState::CleaningUpInCloseEvent;
    cleanUp();
    if (const auto alive = weak.lock())
        alive->d_->close = CloseState::Closed;
}

void TSSAdvisorWindowController::installCloseGuard() {
    d_->closeGuard = std::make_unique<AdvisorWindowCloseGuard>(*this);
    d_->window->installEventFilter(d_->closeGuard.get());
}

// --- sheets ----------------------------------------------------------------------------------------------

void TSSAdvisorWindowController::beginSheet(const platform::Alert& alert, std::function<void(int response)> completion) {
    ++ui().openSheets;
    platform::AlertPresenter::shared()->beginSheetModal(
        alert, d_->window.get(), [weak = weak_from_this(), completion = std::move(completion)](int response) {
            const auto self = weak.lock();
            if (!self)
                return;
            --self->d_->openSheets;
            completion(response);
        });
}

bool TSSAdvisorWindowController::hasAttachedSheet() const {
    return d_->openSheets > 0 || (d_->connectionSheet && d_->connectionSheet->isVisible());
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
    d_->isIOSSession = active && platform::stringValue(active->userInfo().value(SessionInfoKey::iOSSession)) == QLatin1String("YES");
    d_->summaryViewController->reload();
}

// --- the close button and closing everything ----------------------------------------------------------------

bool TSSAdvisorWindowController::windowShouldClose() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController windowShouldClose:]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController windowShouldClose:]");
    if (d_->tabs.count() == 0)
        return true;
    const auto request = requestSession();
    if (requestFlag(request, QStringLiteral("isTrainingSession")) && !trainingTimerRuns())
        return closeCurrentWindow();
    if (d_->isCloseRequestCameFromQuillet) {
        TS_LOG_INFO("Session close request from Bastion/Lumenor");
        const bool nonConnected = request
                                  && platform::stringValue(request->userInfo().value(
                                         QStringLiteral("closeTheSessionFromQuilletForNonConnectedSessions")))
                                         == QLatin1String("YES");
        if (requestFlag(request, QStringLiteral("isClickedOnEndSessionForTimerAlert")) || nonConnected
            || (requestFlag(request, QStringLiteral("isTransfer_ConsultInitiated"))
                && requestFlag(request, QStringLiteral("isStopNotificationFromQuillet"))))
            return closeCurrentWindow();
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
    if (!d_->window)
        return;
    switch (d_->close) {
    case CloseState::Asking:
    case CloseState::ClosedWhileAsking:
        // The close event that is asking goes ahead.
        d_->close = CloseState::ClosedWhileAsking;
        return;
    case CloseState::Open:
    case CloseState::ClosingByCode:
        d_->close = CloseState::ClosingByCode;
        d_->window->close();
        return;
    case CloseState::CleaningUpInCloseEvent:
    case CloseState::Closed:
        return;
    }
}

// --- the clean-up ------------------------------------------------------------------------------------------------

void TSSAdvisorWindowController::windowWillClose() {
    if (d_->windowClosed())
        return;
    d_->close = CloseState::Closed;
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
        if (const auto join = JoinBookkeeping::shared()) {
            join->removePendingScreenSharingDictWithInteractionId(interactionId);
            join->removeJoinScreenSharingWithInteractionId(interactionId);
        }
    }
    if (request)
        request->finishWithHandler([](const QVariant&, const platform::OptionalError&) {});
    while (d_->tabs.count() > 0)
        removeActiveSessionViewController();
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
    d_->sCloseSession = std::move(completion);
    d_->isCloseRequestCameFromQuillet = true;
}

void TSSAdvisorWindowController::declineCloseRequestFromQuillet() {
    // The host hears of the advisor's refusal once.
    if (const CloseCompletion completion = std::exchange(d_->sCloseSession, nullptr))
        completion({{QStringLiteral("responseCode"), platform::number(qint64(1))}});
}

bool TSSAdvisorWindowController::isCloseRequestCameFromQuillet() const {
    return d_->isCloseRequestCameFromQuillet;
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
        // The second button ("Yes") answers with its tag.
        if (response == platform::AlertSecondButtonReturn || response == YesTag) {
            const bool fromHost = self->d_->isSessionCreatedFromQuillet;
            if (self->d_->tabs.count() > 0)
                TS_LOG_INFO(fromHost ? "Closing all the sessions and respective tabs from Quillet."
                                     : "Closing all the sessions and respective tabs on individual launch.");
            if (fromHost) {
                self->d_->isSessionCreatedFromQuillet = false;
                self->closeWindow();
            } else {
                TS_LOG_INFO("Application has been terminated by the advisor.");
                application.mode->closeAllAdvisorWindowsAndQuitApp(false);
            }
        } else if (response == platform::AlertFirstButtonReturn) {
            self->closeAllSessionsBeforeClosingTheWindow();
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
    if (const CloseCompletion completion = std::exchange(d_->sCloseSession, nullptr))
        completion({{QStringLiteral("responseCode"), platform::number(qint64(0))}});
}

} // namespace tessera
