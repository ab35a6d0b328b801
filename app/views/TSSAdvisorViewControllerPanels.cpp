// The session tab's device-invite progress panel and its error panel.

#include "app/views/TSSAdvisorViewController.h"
#include "app/signin/SignInNeighbours.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "app/views/TSSAdvisorViewControllerWidgets.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSSessionRecoveryAttempter.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/signin/TSUserSession.h"
#include "app/views/DeviceInviteSummary.h"
#include "app/views/SessionErrorPanel.h"
#include "app/views/SessionViewControls.h"
#include "app/views/TSClickableTextField.h"
#include "app/views/TSSessionViewControllerDelegate.h"
#include "app/views/ViewNeighbours.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"

#include <QLabel>
#include <QLayout>
#include <QProgressBar>

namespace tessera {

namespace {

// The count of devices that received the invitation is kept under "count" and the devices found
// under "deviceCount"; inviteCounts reads both from the session's information.
const QString CountKey = QStringLiteral("count");
const QString DeviceCountKey = QStringLiteral("deviceCount");

// A count of the session's information: a number or its decimal text (as
// the request flow writes "deviceCount"), 0 when absent, or none (logged) for
// a value of another kind.
std::optional<qint64> countOf(const QVariantMap& info, const QString& key) {
    // Text is tried first and must be a whole decimal number once trimmed: " 3 " gives 3, while
    // "3.5" fails the conversion, is logged and gives none. Callers have to tell none from 0,
    // because 0 is a real count that the panel shows.
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController countOf]");
    const QVariant value = info.value(key);
    // An absent key is an ordinary state before the first counts arrive, so it gives 0 without a
    // log line.
    if (!value.isValid())
        return 0;
    if (platform::isString(value)) {
        bool decimal = false;
        const qint64 count = value.toString().trimmed().toLongLong(&decimal);
        if (decimal)
            return count;
    } else if (platform::isInteger(value) || value.metaType().id() == QMetaType::Double) {
        return platform::integerValue(value);
    }
    // Reached both by text that is not a whole number and by values that are neither text nor
    // number, such as a list or a dictionary.
    TS_LOG_ERROR("Ignored %@ that is no number: %@", key, value);
    return std::nullopt;
}

// The invitation's counts as the panel tells them: the devices found (none
// while nobody has counted them: no count is no device), those that received
// the invitation, and whether one accepted it. A device that accepted was
// found and received it, whatever the counts said before.
struct InviteCounts {
    // Both counts are optional, and the panel methods return early on a missing one instead of
    // showing it as 0.
    std::optional<qint64> total;
    std::optional<qint64> received;
    bool accepted = false;
};

// An acceptance raises the counts to at least 1. With deviceCount "0", count 0 and an acceptance,
// the result is total 1 and received 1; with deviceCount absent, total still becomes 1. Counts
// already higher, such as 3 and 2, stay as they are.
InviteCounts inviteCounts(const QVariantMap& info) {
    InviteCounts counts;
    counts.accepted = platform::boolValue(info.value(SessionInfoKey::invitationAccepted));
    // The validity check comes before countOf because countOf turns an absent key into 0, and
    // updateDeviceCountUI would then mark the device step as failed before anyone had counted.
    counts.total = info.value(DeviceCountKey).isValid() ? countOf(info, DeviceCountKey) : std::nullopt;
    counts.received = countOf(info, CountKey);
    if (counts.accepted) {
        counts.total = std::max<qint64>(counts.total.value_or(0), 1);
        // An unreadable received count stays none even after an acceptance, so
        // generateDeviceInformation still leaves the panel as it was in that case.
        if (counts.received)
            counts.received = std::max<qint64>(*counts.received, 1);
    }
    return counts;
}

bool isYes(const QVariant& value) {
    return platform::boolValue(value);
}

} // namespace

// --- the progress panel ----------------------------------------------------------------

QWidget* TSSAdvisorViewController::pergolaStateFlow() const {
    return widgets_->pergolaStateFlow;
}
TSPergolaProgressButton* TSSAdvisorViewController::stepMarker(Step step) const {
    return widgets_->markers[step];
}
QLabel* TSSAdvisorViewController::stepTitle(Step step) const {
    return widgets_->titles[step];
}
QLabel* TSSAdvisorViewController::deviceSessionInfoMessage() const {
    return widgets_->deviceSessionInfoMessage;
}

// Puts the panel back to its state before any device is known. The texts that updateErrorMessage
// and the status methods build on are cleared as well, so nothing of an earlier attempt shows up
// in the next summary.
void TSSAdvisorViewController::initializePergolaFlow() {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController initializePergolaFlow]");
    TS_LOG_INFO("%s", "initializePergolaFlow");
    deviceFound_.clear();
    deviceValidation_.clear();
    customerSessionStatus_.clear();
    finalDeviceStatus_.clear();
    isIXSCountCame_ = false;
    // The first step counts as passed from the outset. Its marker is set directly and its title is
    // left alone, which is why it also needs its own repaint after the loop.
    widgets_->markers[CustomerIDValidation]->progressState = QStringLiteral("Success");
    for (int step = DevicesFound; step <= CustomerSessionStatus; ++step) {
        // The marker's result has to be cleared here, since updateStateUI with Inactive changes
        // only the title and would leave a former "Success" or "Failure" in place.
        // showAcceptedInvitation also reads the last step's result to learn whether the session
        // has ended.
        widgets_->markers[step]->progressState = QStringLiteral("");
        updateStateUI(Step(step), widgets_->titles[step]->text(), Inactive);
    }
    widgets_->markers[CustomerIDValidation]->update();
    // The zoom button stays disabled until updateCustomerSessionStatusUI posts "EnableZoomButton"
    // on a successful join.
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("DisableZoomButton"), this);
}

// The reset has to come first: it clears deviceFound_, which updateDeviceCountUI fills again from
// the counts already in the session's information.
void TSSAdvisorViewController::initializePergolaFlowForConnectScenario() {
    initializePergolaFlow();
    showPergolaFlow();
    updateDeviceCountUI();
    generateDeviceInformation();
}

// The step row and the text under it are separate widgets, so both are switched before the layouts
// are placed once for the two changes.
void TSSAdvisorViewController::showPergolaFlow() {
    widgets_->pergolaStateFlow->show();
    widgets_->deviceSessionInfoMessage->show();
    placePanels();
}

void TSSAdvisorViewController::hidePergolaFlow() {
    widgets_->pergolaStateFlow->hide();
    widgets_->deviceSessionInfoMessage->hide();
    placePanels();
}

// A panel shown or hidden moves the customer's screen; the move is made in
// this turn, so that no frame is painted where the screen stood before it.
void TSSAdvisorViewController::placePanels() {
    // The panels' own layout first: its new size is what the tab's lays out.
    for (QWidget* holder : {widgets_->pergolaStateFlow->parentWidget(), static_cast<QWidget*>(view_.data())})
        if (QLayout* layout = holder ? holder->layout() : nullptr)
            layout->activate();
}

// Sets one step's title and marker. The title shows which step is current (bold) or not (grey),
// while the marker keeps the step's last result. Calling it with Succeeded and then Inactive
// therefore leaves a "Success" marker beside a grey title, and the other methods use this to show
// a step that has been passed.
void TSSAdvisorViewController::updateStateUI(Step step, const QString& title, int state) {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController updateStateUI]");
    TS_LOG_INFO("Pergola_State=%u", state);
    TSPergolaProgressButton* marker = widgets_->markers[step];
    QLabel* label = widgets_->titles[step];
    QFont font = label->font();
    font.setPointSize(10);
    switch (state) {
    // progressState is left untouched on purpose of the scheme above: a caller that wants an empty
    // marker must clear it itself, as initializePergolaFlow does.
    case Inactive:
        TS_LOG_INFO("Pergola_State=InActive");
        font.setBold(false);
        label->setStyleSheet(QStringLiteral("color: rgb(136, 136, 136);"));
        break;
    case Succeeded:
        TS_LOG_INFO("Pergola_State=Successfull");
        marker->progressState = QStringLiteral("Success");
        font.setBold(true);
        // An empty style sheet removes the grey set by Inactive, so the title returns to its
        // inherited colour.
        label->setStyleSheet(QString());
        break;
    case Failed:
        TS_LOG_INFO("Pergola_State=Failure");
        marker->progressState = QStringLiteral("Failure");
        font.setBold(true);
        label->setStyleSheet(QString());
        break;
    // An unknown state changes neither title nor result; the two widgets are merely repainted.
    default:
        break;
    }
    // The range test relies on Inactive being the lowest and Failed the highest of the three
    // states handled in the switch. A new state needs a case above and a place within this range.
    if (state >= Inactive && state <= Failed) {
        label->setFont(font);
        label->setText(title);
    }
    marker->update();
    label->update();
}

// Shows how many devices were found: 0 marks the step as failed, 1 or more as succeeded. Without a
// count the step is left as it stands.
void TSSAdvisorViewController::updateDeviceCountUI() {
    const QVariantMap values = info();
    const std::optional<qint64> count = inviteCounts(values).total;
    if (!count)
        return;
    updateStateUI(DevicesFound, localizedFormat(QStringLiteral("LOC_DeviceFound"), *count), *count == 0 ? Failed : Succeeded);
    // deviceFound_ is set before generateDeviceInformation, because that call ends in
    // updateErrorMessage, which joins deviceFound_ with the other two texts.
    deviceFound_ = deviceCountMessage(*count, isYes(values.value(SessionInfoKey::iOSSession)));
    generateDeviceInformation();
}

// Moves the highlight from the found devices to the received invitations. Once the session is
// connected the steps no longer follow the counts, so late updates are dropped here.
void TSSAdvisorViewController::updateDeviceReceivedInvitationUI() {
    if (isSessionConnected_)
        return;
    const QVariantMap values = info();
    const auto [total, received, accepted] = inviteCounts(values);
    if (!total || !received)
        return;
    // Only the title turns grey; the marker of the found devices keeps the result that
    // updateDeviceCountUI gave it.
    updateStateUI(DevicesFound, widgets_->titles[DevicesFound]->text(), Inactive);
    const QString title = localizedFormat(QStringLiteral("LOC_DeviceReceivedInvitation"), *received);
    // With 0 received the step is not marked as succeeded, but its title still has to tell the
    // number, so the text is set separately further down.
    if (*received != 0)
        updateStateUI(DeviceReceivedInvitation, title, Succeeded);
    deviceValidation_ = deviceReceivedInvitationMessage(*total, *received, TSUtility::preferredBundleLocalization());
    widgets_->titles[DeviceReceivedInvitation]->setText(title);
    generateDeviceInformation();
}

// Ends the progress flow with the customer's result. "Success" replaces the panel with the
// customer's screen; any other text marks the last step as failed and leaves the visibility of the
// panel to the caller.
void TSSAdvisorViewController::updateCustomerSessionStatusUI(const QString& status) {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController updateCustomerSessionStatusUI]");
    // While the session is paused the progress view stays as it is, since a status message does
    // not end a pause. presentError stops it on its own before calling here.
    if (platform::integerValue(info().value(SessionInfoKey::sessionPaused)) == 0)
        stopProgressView();
    if (status == QLatin1String("Success")) {
        TS_LOG_INFO("Customer Session Status=Success");
        updateStateUI(InviteTCAccepted, widgets_->titles[InviteTCAccepted]->text(), Succeeded);
        updateStateUI(CustomerSessionStatus, widgets_->titles[CustomerSessionStatus]->text(), Succeeded);
        customerSessionStatus_ = localizedText(QStringLiteral("LOC_CustomerJoined"));
        hidePergolaFlow();
        // A paused session keeps its screen view hidden or shown as it was; only a running one
        // brings it up.
        if (screenSharingView_ && platform::integerValue(info().value(SessionInfoKey::sessionPaused)) == 0)
            screenSharingView_->show();
        // hidePergolaFlow has placed the panels already, but the screen view may have been shown
        // since, so the layouts are activated a second time.
        placePanels();
        platform::NotificationCenter::defaultCenter().post(QStringLiteral("EnableZoomButton"), this);
    } else {
        TS_LOG_INFO("Customer Session Status=Fail");
        updateStateUI(CustomerSessionStatus, widgets_->titles[CustomerSessionStatus]->text(), Failed);
    }
    // Runs for both results and greys the three earlier titles, so that only the last step stands
    // out. On success this also greys the acceptance title that was made bold above, while its
    // marker keeps "Success".
    for (Step step : {DevicesFound, DeviceReceivedInvitation, InviteTCAccepted})
        updateStateUI(step, widgets_->titles[step]->text(), Inactive);
    generateDeviceInformation();
}

// Takes a status message for the tab. One without "CustomerSessionStatus" leaves the panel alone
// and still marks the session as connected.
void TSSAdvisorViewController::upgradeStatusToAdvisorViewController(const QVariantMap& status) {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController upgradeStatusToAdvisorViewController:]");
    const QVariant value = status.value(QStringLiteral("CustomerSessionStatus"));
    if (value.isValid()) {
        TS_LOG_INFO("Updating customer session status, Status=%@", value);
        updateCustomerSessionStatusUI(platform::stringValue(value));
    }
    // Set last because generateDeviceInformation returns at once when the flag is set; set
    // earlier, the status update above could not refresh the device text any more.
    isSessionConnected_ = true;
}

// Rebuilds the device text and the steps from the session's information. It can be called at any
// time and as often as wanted: it reads the counts and the device state afresh, and leaves the
// panel untouched when the session is connected or a count is missing.
void TSSAdvisorViewController::generateDeviceInformation() {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController generateDeviceInformation]");
    if (isSessionConnected_)
        return;
    const QVariantMap values = info();
    const auto [total, received, accepted] = inviteCounts(values);
    if (!total || !received)
        return;
    const QVariant state = values.value(SessionInfoKey::deviceState);
    // An absent state is accepted and passed on as none. A present one of another kind stops the
    // update before isIXSCountCame_ is set.
    if (state.isValid() && !platform::isDictionary(state)) {
        TS_LOG_ERROR("Ignored a deviceState that is no dictionary: %@", state);
        return;
    }
    isIXSCountCame_ = true;
    std::optional<QVariantMap> deviceState = platform::isDictionary(state) ? std::optional(state.toMap()) : std::nullopt;
    if (accepted) {
        // The acceptance counts as the device's own message of it would.
        QVariantMap counted = deviceState.value_or(QVariantMap());
        // A missing, zero or negative "InviteAccepted" becomes 1, and a higher number is kept. The
        // change is made in a copy, so the session's own information is not altered.
        if (platform::integerValue(counted.value(QStringLiteral("InviteAccepted"))) <= 0)
            counted.insert(QStringLiteral("InviteAccepted"), platform::number(qint64(1)));
        deviceState = counted;
        // Called before the summary is applied: it fills deviceFound_ and deviceValidation_ if
        // they are still empty, and the summary may then replace deviceValidation_ with a newer
        // text.
        showAcceptedInvitation(*total, *received);
    }
    const DeviceSummary summary = deviceSummary(*total, *received, deviceState, TSUtility::preferredBundleLocalization());
    finalDeviceStatus_ = summary.finalDeviceStatus;
    if (summary.termsAccepted) {
        // The received step hands the highlight over to the acceptance: its title turns grey and
        // its marker stays.
        updateStateUI(DeviceReceivedInvitation, widgets_->titles[DeviceReceivedInvitation]->text(), Inactive);
        updateStateUI(InviteTCAccepted, widgets_->titles[InviteTCAccepted]->text(), Succeeded);
    }
    // A summary without a validation text leaves both the earlier text and the step's title in
    // place, unlike finalDeviceStatus_, which is replaced on each pass.
    if (summary.deviceValidation) {
        deviceValidation_ = *summary.deviceValidation;
        widgets_->titles[DeviceReceivedInvitation]->setText(
            localizedFormat(QStringLiteral("LOC_DeviceReceivedInvitation"), summary.receivedForTitle.value_or(0)));
    }
    updateErrorMessage();
}

// Brings the panel up to the acceptance even if the earlier count messages never arrived. Texts
// already present are kept, so a more detailed earlier message is not overwritten.
void TSSAdvisorViewController::showAcceptedInvitation(qint64 total, qint64 received) {
    if (deviceFound_.isEmpty())
        deviceFound_ = deviceCountMessage(total, isYes(info().value(SessionInfoKey::iOSSession)));
    if (deviceValidation_.isEmpty() && received > 0)
        deviceValidation_ = deviceReceivedInvitationMessage(total, received, TSUtility::preferredBundleLocalization());
    // The steps up to the acceptance are passed; the acceptance is the step
    // the advisor waits at until the customer joins, or the session ended.
    const bool ended = !widgets_->markers[CustomerSessionStatus]->progressState.value_or(QString()).isEmpty();
    // The order must follow the enumeration from DevicesFound to InviteTCAccepted, because the
    // loop finds a title by subtracting DevicesFound from the step.
    const QString titles[] = {localizedFormat(QStringLiteral("LOC_DeviceFound"), total),
                              localizedFormat(QStringLiteral("LOC_DeviceReceivedInvitation"), std::max<qint64>(received, 1)),
                              widgets_->titles[InviteTCAccepted]->text()};
    // Each step first gets Succeeded, which writes the marker, and then Inactive where only the
    // title should fade. While waiting for the customer the first two titles end grey and the
    // acceptance stays bold; once the last step has a result, all three end grey.
    for (Step step : {DevicesFound, DeviceReceivedInvitation, InviteTCAccepted}) {
        const QString& title = titles[step - DevicesFound];
        updateStateUI(step, title, Succeeded);
        if (ended || step != InviteTCAccepted)
            updateStateUI(step, title, Inactive);
    }
}

// Fills the text under the progress steps, not the label of the error panel, which presentError
// sets. Callers update deviceFound_, deviceValidation_ and finalDeviceStatus_ first.
void TSSAdvisorViewController::updateErrorMessage() {
    // The summary separates its parts with carriage returns; a label breaks
    // lines only at line feeds.
    QString text = deviceSummaryText(deviceFound_, deviceValidation_, finalDeviceStatus_);
    widgets_->deviceSessionInfoMessage->setText(text.replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

// --- the error panel ---------------------------------------------------------------------

QWidget* TSSAdvisorViewController::errorOptionsView() const {
    return widgets_->errorOptionsView;
}
QLabel* TSSAdvisorViewController::errorMessageLabel() const {
    return widgets_->errorMessageLabel;
}
TSErrorButton* TSSAdvisorViewController::errorRetryButton() const {
    return widgets_->errorRetryButton;
}
TSErrorButton* TSSAdvisorViewController::errorEndSessionButton() const {
    return widgets_->errorEndSessionButton;
}
TSClickableTextField* TSSAdvisorViewController::helpLinkLabel() const {
    return widgets_->helpLinkLabel;
}
QProgressBar* TSSAdvisorViewController::progressIndicator() const {
    return widgets_->progressIndicator;
}

// The help link is decided anew at each showing, from the current user session, and is left out
// for a retail unit.
void TSSAdvisorViewController::showErrorView() {
    widgets_->errorOptionsView->show();
    widgets_->errorMessageLabel->show();
    widgets_->helpLinkLabel->setVisible(!TSUserSession::currentSession()->isRetailUnit());
}

void TSSAdvisorViewController::hideErrorView() {
    widgets_->errorOptionsView->hide();
}

// The indicator and its label are switched together; updateCustomerSessionStatusUI and
// presentError take them away again through stopProgressView.
void TSSAdvisorViewController::startProgressView() {
    widgets_->progressIndicator->show();
    widgets_->progressLabel->show();
}

void TSSAdvisorViewController::stopProgressView() {
    widgets_->progressIndicator->hide();
    widgets_->progressLabel->hide();
}

// Builds an error whose description is the message. With recovery wanted, the same message also
// serves as the suggestion, and the error carries an attempter made for the tab's present session
// together with that attempter's options.
platform::Error TSSAdvisorViewController::errorWithDomain(const QString& domain, qint64 code, const QString& message,
                                                          bool shouldAttemptRecovery) {
    QVariantMap userInfo{{platform::Error::LocalizedDescriptionKey, message}};
    if (shouldAttemptRecovery) {
        // The attempter is shared through the error's user info, so it lives at least as long as a
        // copy of that information does.
        userInfo.insert(TSSessionRecoveryAttempter::RecoveryAttempterErrorKey,
                        QVariant::fromValue(std::make_shared<TSSessionRecoveryAttempter>(session())));
        userInfo.insert(TSSessionRecoveryAttempter::RecoverySuggestionErrorKey, message);
        userInfo.insert(TSSessionRecoveryAttempter::RecoveryOptionsErrorKey, TSSessionRecoveryAttempter::recoveryOptions());
    }
    return platform::Error(domain, code, userInfo);
}

// Turns an error into the state of the error panel. It first brings the progress panel in line,
// then gathers the inputs, lets errorPanelState decide on message and buttons, and applies that
// result. The panel is shown at the end, after its text and buttons are filled.
bool TSSAdvisorViewController::presentError(const platform::OptionalError& error) {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController presentError]");
    TS_LOG_INFO("%s", "presentError");
    // Stopped here without a condition, because updateCustomerSessionStatusUI below leaves the
    // progress view running during a pause.
    stopProgressView();
    if (isSessionConnected_) {
        hidePergolaFlow();
    } else {
        showPergolaFlow();
        // Before a connection an error means that the customer did not join: the last step is
        // marked as failed and the device text is refreshed. The panel must be visible for this,
        // so it is shown first.
        updateCustomerSessionStatusUI(QStringLiteral("Failure"));
    }
    TSUtility::reloadIXSCacheAtConnect();
    const auto current = session();
    // Window and delegate are held weakly by the tab and may be gone. The locked pointers keep
    // them alive until the end of this method, and each use checks for null.
    const auto window = window_.lock();
    const auto delegate = delegate_.lock();
    const auto request = window ? window->requestSession() : nullptr;
    if (delegate) {
        delegate->resetOCRMaskForSession(current);
        delegate->setIsPauseTimerRunning(false);
    }
    const QVariantMap values = info();
    ErrorPanelInput input;
    // Without an error a default one is used, so that the decision can still rest on the ended
    // reason and the other inputs.
    input.error = error.value_or(platform::Error());
    input.sessionEndedReason = platform::stringValue(values.value(SessionInfoKey::sessionEndedReason));
    const ViewNeighbours neighbours = ViewNeighbours::current();
    input.liveOrTraining =
        neighbours.liveMonitoring->isLiveMonitoringInProgress() || neighbours.training->isTrainingSessionRunning();
    input.continueClicked =
        request && platform::boolValue(request->userInfo().value(QStringLiteral("isClickedOnContinueSessionForTimerAlert")));
    input.sessionViewState = screenSharingView_ ? screenSharingView_->sessionState() : 0;
    // The callback writes into the local input, so the value counts only if it arrives before
    // errorPanelState is called. An invalid value leaves the default limit of the input in force.
    TSConfigurationManager::configurationForName(QStringLiteral("TS_MAX_RETRIES_FOR_INVITE_DECLINE"),
                                                 [&input](const QVariant& value, const platform::OptionalError&) {
                                                     if (value.isValid())
                                                         input.maxDeclineRetries = platform::integerValue(value);
                                                 });
    // The key is tested first so that a missing count leaves the input's default instead of
    // storing a converted empty value; the spam block below is treated in the same way.
    if (values.contains(SessionInfoKey::sessionInviteDeclineCount))
        input.declineCount = platform::integerValue(values.value(SessionInfoKey::sessionInviteDeclineCount));
    if (values.contains(QStringLiteral("SessionSpamBlock")))
        input.spamBlock = platform::integerValue(values.value(QStringLiteral("SessionSpamBlock")));
    input.maskedCustomerId = getMaskCorvanaID();

    const ErrorPanelState state = errorPanelState(input);
    widgets_->errorMessageLabel->setText(state.message);
    for (auto [button, spec] : {std::pair{widgets_->errorEndSessionButton, state.endButton},
                                std::pair{widgets_->errorRetryButton, state.retryButton}}) {
        // errorRecovery and errorEndSession get only the button, and decide by the error and the
        // tag stored on it. Both must be renewed at each presentation, or a click would act on an
        // earlier error.
        button->error = error;
        button->setText(localizedText(spec.titleKey));
        button->setProperty("tag", spec.tag);
        button->setEnabled(spec.enabled);
        button->setDefault(spec.returnKey);
    }
    // A customer who accepted and then ended did not fail to accept: the
    // joined step says what failed.
    if (state.acceptedStepFailed && !platform::boolValue(values.value(SessionInfoKey::invitationAccepted)))
        updateStateUI(InviteTCAccepted, widgets_->titles[InviteTCAccepted]->text(), Failed);
    // Masking is stopped in two places, the delegate's overlay timer and the session's own
    // recognition, and only when both delegate and session are present.
    if (state.stopMasking && delegate && current) {
        delegate->stopOverlayTimerForSession(current);
        current->stopOCR();
    }
    if (state.inviteLimitReached)
        TS_LOG_INFO("TS_DISABLED_RETRY_AFTER_MULTIPLE_INVITE_DECLINES");
    if (error && error->domain() == QLatin1String("serverResponseErrorDomain"))
        TS_LOG_INFO("GetToken API error: %@", state.message);
    showErrorView();
    return true;
}

// Handles the first choice of the panel. Its meaning depends on the error: it may end the session,
// ask to resume the screen, or reconnect, which is also what happens without a button or an error.
void TSSAdvisorViewController::errorRecovery(TSErrorButton* button) {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController errorRecovery]");
    TS_LOG_INFO("%s", "errorRecovery");
    const platform::OptionalError error = button ? button->error : std::nullopt;
    const QString domain = error ? error->domain() : QString();
    // Both domain and tag must match. After the customer disconnected, this button can carry the
    // end tag; with any other tag the click goes on to reconnect.
    if (domain == QLatin1String("RemoteUserDisconnected") && button->property("tag").toInt() == EndSessionTag) {
        setSessionRemoved(true);
        hideErrorView();
        return;
    }
    if (domain == QLatin1String("ResumeErrorResult")) {
        if (screenSharingView_)
            screenSharingView_->requestToResumeScreenSharing();
        // The resume marker is cleared after the request is sent, and the progress view then shows
        // that an answer is awaited.
        if (const auto current = session())
            current->setUserInfoValue(SessionInfoKey::sessionResumeProgress, false);
        TS_LOG_INFO("SessionID=%@ Operation=Pause_Resume Type=Resend", info().value(SessionInfoKey::sessionId));
        TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("TSSAdvisorViewController.advisorResumedScreenSharing"),
                                                         QStringLiteral("TSSAdvisorViewController"),
                                                         QStringLiteral("Advisor Resumed ScreenSharingSession"));
        startProgressView();
        hideErrorView();
        return;
    }
    reconnect(error);
    hideErrorView();
}

// Handles the second choice. For "RemoteUserDisconnected" the roles are exchanged with
// errorRecovery: this button reconnects, while the other one can end the session. For other errors
// it ends the session only if it carries the end tag, and otherwise does nothing.
void TSSAdvisorViewController::errorEndSession(TSErrorButton* button) {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController errorEndSession]");
    TS_LOG_INFO("%s", "errorEndSession");
    const platform::OptionalError error = button ? button->error : std::nullopt;
    if (error && error->domain() == QLatin1String("RemoteUserDisconnected")) {
        reconnect(error);
        hideErrorView();
        return;
    }
    if (button && button->property("tag").toInt() == EndSessionTag)
        setSessionRemoved(true);
}

// Chooses between a new token and a new invitation from the profile's "autoLogin" and the
// registration state. A missing profile or a value that is no integer is passed on as none, so
// reconnectDecision can tell it from a stored 0.
void TSSAdvisorViewController::reconnect(const platform::OptionalError&) {
    const QVariant profile = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile"));
    const QVariant autoLogin = platform::isDictionary(profile) ? profile.toMap().value(QStringLiteral("autoLogin")) : QVariant();
    switch (reconnectDecision(platform::isInteger(autoLogin) ? std::optional(autoLogin.toLongLong()) : std::nullopt,
                              TSUserSession::currentSession()->autoRegistrationState())) {
    case ReconnectAction::NewToken:
        TSUserSession::currentSession()->initiateGetNewToken();
        break;
    // A new invitation goes through stopNarwhalWriter, so that a running recording is asked to
    // stop before the request goes out.
    case ReconnectAction::NewInvitation:
        stopNarwhalWriter();
        break;
    case ReconnectAction::None:
        break;
    }
}

// The request does not wait for the recorder: stopRecording reports its end through a callback. If
// nothing is being recorded, stopRecording returns at once and the request is still made.
void TSSAdvisorViewController::stopNarwhalWriter() {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController stopNarwhalWriter]");
    TS_LOG_INFO("%s", "stopNarwhalWriter");
    stopRecording("Stoping Narwhal recording, error=");
    initiateRequest();
}

} // namespace tessera
