// The connection sheet: opening it for a kind of device, the input rules of
// its fields, Connect through the automatic-registration gate, the checks of
// the customer's identifier and account, the start operation and its reply,
// the error markers and alerts, and a host request connected without it.

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSOperation.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/signin/TSUserSession.h"
#include "app/window/AdvisorWindowUi.h"
#include "app/window/TSSAdvisorWindowControllerPrivate.h"
#include "app/window/TSSummaryViewController.h"
#include "app/window/TSWindowListStore.h"
#include "frameworks/networking/LTUtility.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Queue.h"
#include "platform/ui/ToolTip.h"
#include "platform/Value.h"

#include <QRegularExpression>

namespace tessera {

namespace {

constexpr int CaseIdMaxLength = 20;
constexpr int CorvanaIdMaxLength = 100;
const QString TWSResponseDomain = QStringLiteral("TWSResponse");
const QString URLErrorDomain = QStringLiteral("NSURLErrorDomain");

QString requestText(const QVariantMap& info, const QString& key) {
    const QVariant value = info.value(key);
    return value.isValid() && !platform::isNull(value) ? platform::stringValue(value) : QStringLiteral("");
}

qint64 advisorAutoLogin() {
    return platform::integerValue(
        TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile")).toMap().value(QStringLiteral("autoLogin")));
}

} // namespace

// --- the sheet's parts ------------------------------------------------------------------------------

QDialog* TSSAdvisorWindowController::connectionSheet() const {
    return ui().connectionSheet;
}

QLineEdit* TSSAdvisorWindowController::customerCaseId() const {
    return ui().customerCaseId;
}

QPushButton* TSSAdvisorWindowController::connectButton() const {
    return ui().connectButton;
}

QPushButton* TSSAdvisorWindowController::cancelButton() const {
    return ui().cancelButton;
}

QToolButton* TSSAdvisorWindowController::errorCorvanaIdButton() const {
    return ui().errorCorvanaIdButton;
}

QToolButton* TSSAdvisorWindowController::errorCaseIdButton() const {
    return ui().errorCaseIdButton;
}

QWidget* TSSAdvisorWindowController::corvanaIdProgressIndicator() const {
    return ui().corvanaIdProgressIndicator;
}

// --- opening and ending ---------------------------------------------------------------------------------

void TSSAdvisorWindowController::validateCorvanaCustomer(const std::optional<QVariantMap>& parameters) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController validateCorvanaCustomer:withParam:]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController validateCorvanaCustomer:withParam:]");
    TS_LOG_DEBUG("START");
    Impl& d = ui();
    if (parameters) {
        const QString type = parameters->value(QStringLiteral("sessionType")).toString();
        if (type == QLatin1String("Mac"))
            d.tabState.setDeviceKind(false, false);
        else if (type == QLatin1String("iOS"))
            d.tabState.setDeviceKind(true, false);
        else if (type == QLatin1String("visionOS"))
            d.tabState.setDeviceKind(true, true);
        d.tabState.setFormHeaderText(localizedText(d.tabState.formHeaderKey()));
    }
    d.summaryViewController->addButtonPopup()->setEnabled(false);
    d.addButtonPopup->setEnabled(false);
    d.application.menu->setAppMenuState(1);
    if (!verifySessionCount())
        return;

    const auto request = requestSession();
    if (d.isSessionCreatedFromQuillet) {
        d.customerCaseId->setEnabled(false);
    } else {
        d.customerCaseId->setEnabled(!request || !request->userInfo().contains(QStringLiteral("caseId")));
        d.customerCorvanaIdTextField->setEnabled(true);
    }
    setRequestSessionInfoToConnectionSheetParameters();
    d.formHeader->setText(d.tabState.formHeaderText());
    d.connectButton->hide();
    d.cancelButton->hide();
    d.connectionSheet->open();
    d.connectButton->show();
    d.cancelButton->show();
    // The keyboard starts in the first field it may type in, or on Connect:
    // never where the sheet last had it (its fields were off while the last
    // session connected, which left it on Cancel).
    QWidget* first = d.connectButton;
    for (QWidget* field : {static_cast<QWidget*>(d.customerCorvanaIdTextField), static_cast<QWidget*>(d.customerCaseId)})
        if (field->isEnabled() && field->isVisible()) {
            first = field;
            break;
        }
    first->setFocus(Qt::OtherFocusReason);
}

bool TSSAdvisorWindowController::verifySessionCount() const {
    const auto request = requestSession();
    return d_->isSessionCreatedFromQuillet || !request || request->canAddSessions();
}

void TSSAdvisorWindowController::setRequestSessionInfoToConnectionSheetParameters() {
    const auto request = requestSession();
    if (!request)
        return;
    ui().customerCorvanaIdTextField->setEnabled(true);
    const QString shown = verifiedCustometIdForQuillet();
    d_->customerCorvanaIdTextField->setText(shown);
    d_->customerCaseId->setText(requestText(request->userInfo(), QStringLiteral("caseId")));
}

void TSSAdvisorWindowController::questionAnswered() {
    d_->summaryViewController->isPreferenceEnabled = true;
    if (!d_->application.windows->activeWindow())
        return;
    enableDisableSummaryViewPanelAddButtonOnlyForEnableState();
    d_->application.menu->setAppMenuState(0);
}

void TSSAdvisorWindowController::endConnectionSheet(int returnCode) {
    if (d_->connectionSheet && d_->connectionSheet->isVisible())
        d_->connectionSheet->done(returnCode);
}

void TSSAdvisorWindowController::sheetDidEnd(int returnCode) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController sheetDidEnd:returnCode:contextInfo:]");
    TS_LOG_INFO("sheetDidEnd:%ld", qint64(returnCode));
    questionAnswered();
    disableProgressIndicatorFields();
    validateMaxSession();
}

// --- input ----------------------------------------------------------------------------------------------

void TSSAdvisorWindowController::controlTextDidChange(QLineEdit* field) {
    Impl& d = ui();
    if (field == d.customerCaseId) {
        QString digits = field->text();
        NSStringTSString::validateForNumeric(&digits);
        const QString kept = digits.left(CaseIdMaxLength);
        if (kept != field->text())
            field->setText(kept);
    } else if (field == d.customerCorvanaIdTextField) {
        if (field->text().size() > CorvanaIdMaxLength)
            field->setText(field->text().left(CorvanaIdMaxLength));
    } else {
        return;
    }
    hideErrorButtons();
    if (d.isSessionCreatedFromQuillet) {
        d.connectButton->setEnabled(true);
        return;
    }
    d.connectButton->setEnabled(d.customerCaseId->text().size() >= 3 && !d.customerCorvanaIdTextField->text().isEmpty()
                                && d.application.settings->isReachable());
}

void TSSAdvisorWindowController::hideErrorButtons() {
    ui().errorCorvanaIdButton->hide();
    d_->errorCaseIdButton->hide();
}

void TSSAdvisorWindowController::enableProgressIndicatorFields() {
    ui().corvanaIdProgressIndicator->show();
    d_->connectButton->setEnabled(false);
}

void TSSAdvisorWindowController::disableProgressIndicatorFields() {
    ui().corvanaIdProgressIndicator->hide();
    d_->connectionSheetStatusLabel->hide();
    d_->connectButton->setEnabled(true);
}

void TSSAdvisorWindowController::setInputFieldState(bool enabled) {
    platform::Queue::main()->async([weak = weak_from_this(), enabled] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->ui().customerCorvanaIdTextField->setEnabled(enabled);
        self->d_->customerCaseId->setEnabled(enabled);
    });
}

void TSSAdvisorWindowController::updateConnectionSheetParameters() {
    if (d_->tabs.count() == 0) {
        setInputFieldState(true);
    } else {
        ui().customerCorvanaIdTextField->setEnabled(true);
    }
}

void TSSAdvisorWindowController::showCorvanaIdError(const QString& toolTip, bool showAtOnce) {
    ui().errorCorvanaIdButton->setToolTip(toolTip);
    d_->errorCorvanaIdButton->show();
    if (showAtOnce)
        platform::ui::forceShowToolTip(d_->errorCorvanaIdButton);
}

// --- the buttons ------------------------------------------------------------------------------------------

void TSSAdvisorWindowController::connectScreenSharingWithCustomer(int tag) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController connectScreenSharingWithCustomer:]");
    TS_LOG_DEBUG("START");
    TS_LOG_DEBUG("button tag %ld", qint64(tag));
    if (tag == 100) {
        endConnectionSheet(1);
        questionAnswered();
        if (d_->tabs.count() == 0) {
            updateUIToIntialState();
            closeWindow();
        }
        hideErrorButtons();
    } else if (tag == 200) {
        if (d_->tabState.isVisionOSSession())
            showVisionOSWarningAlert();
        else
            connectFromSummaryViewPanel();
    }
}

void TSSAdvisorWindowController::showVisionOSWarningAlert() {
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Warning;
    alert.messageText = localizedText(QStringLiteral("LOC_VisionOSWarning"));
    alert.buttonTitles = {localizedText(QStringLiteral("LOC_TSSConnectTitle")),
                          localizedText(QStringLiteral("LOC_TSSCancelLabelTitle"))};
    platform::AlertPresenter::shared()->runModal(alert, [weak = weak_from_this(), settings = d_->application.settings](int response) {
        const bool connect = response == platform::AlertFirstButtonReturn;
        settings->setConnectingToVisionPro(connect);
        if (const auto self = weak.lock(); self && connect)
            self->connectFromSummaryViewPanel();
    });
}

void TSSAdvisorWindowController::connectFromSummaryViewPanel() {
    enableDisableSummaryViewPanelAddButtonOnlyForEnableState();
    d_->application.menu->setAppMenuState(0);
    connectByAutoRegistrationState();
}

void TSSAdvisorWindowController::connectByAutoRegistrationState() {
    if (advisorAutoLogin() != 1) {
        executeConnectAction();
        return;
    }
    const qint32 state = TSUserSession::currentSession()->autoRegistrationState();
    if (state == 2) {
        executeConnectAction();
    } else if (state == 1 || state >= 3) {
        TSUserSession::currentSession()->initiateGetNewToken();
        enableProgressIndicatorFields();
    }
}

void TSSAdvisorWindowController::autoRegistrationStatus() {
    if (TSUserSession::currentSession()->autoRegistrationState() == 2 && d_->connectionSheet
        && d_->connectionSheet->isVisible())
        executeConnectAction();
}

void TSSAdvisorWindowController::executeConnectAction() {
    enableProgressIndicatorFields();
    verifyConnectionSheetParametersAndCreateSession();
}

// --- the checks ---------------------------------------------------------------------------------------------

void TSSAdvisorWindowController::verifyConnectionSheetParametersAndCreateSession() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController verifyConnectionSheetParametersAndCreateSession]");
    const QString identifier = TSWindowListStore::trimmedOfBlanksAndTabs(getOriginalCorvanaID()).toLower();
    Impl& d = ui();
    if (identifier.isEmpty()) {
        disableProgressIndicatorFields();
        showCorvanaIdError(localizedText(QStringLiteral("LOC_TSSEmptyCorvanaIdMessage")), false);
        d.customerCorvanaIdTextField->setFocus();
        return;
    }
    if (!TSUtility::validateCorvanaId(identifier)) {
        disableProgressIndicatorFields();
        showCorvanaIdError(TSUtility::getToolTipForInvalidCorvanaID(), true);
        d.customerCorvanaIdTextField->setFocus();
        return;
    }
    QVariantMap parameters = createRequestDictionaryForScreenSharingRequest(requestSession());
    platform::OptionalError error;
    const std::optional<QString> account = TSUserSession::currentSession()->loggedInNimbraID(&error);
    TS_LOG_DEBUG("Logged in Nimbra id %@", account.value_or(QString()));
    if (error && error->code() == 100) {
        platform::Queue::main()->async([weak = weak_from_this(), description = error->localizedDescription()] {
            const auto self = weak.lock();
            if (!self)
                return;
            const bool noSession = self->d_->tabs.count() == 0;
            platform::Alert alert;
            alert.messageText = localizedText(QStringLiteral("LOC_NimbraNotLoggedAlertTitle"));
            alert.informativeText = description;
            alert.buttonTitles = {localizedText(QStringLiteral("LOC_TSSRetryAppTitle")),
                                  localizedText(noSession ? QStringLiteral("LOC_TSSQuitAppTitle")
                                                          : QStringLiteral("LOC_TSSCancelLabelTitle"))};
            platform::AlertPresenter::shared()->runModal(alert, [weak, noSession](int response) {
                const auto window = weak.lock();
                if (!window)
                    return;
                if (response == platform::AlertFirstButtonReturn) {
                    window->connectByAutoRegistrationState();
                    return;
                }
                // Only the button titled Quit ends the application.
                if (noSession)
                    platform::Application::terminate();
                window->disableProgressIndicatorFields();
            });
        });
        return;
    }
    const bool iOS = d.tabState.isIOSSession();
    TSUtility::getLoggedInMacIOSdevice(identifier, [weak = weak_from_this(), parameters, iOS](
                                                       const QList<QByteArray>& macDevices,
                                                       const QList<QByteArray>& mobileDevices) mutable {
        parameters.insert(QStringLiteral("deviceCount"), QString::number(iOS ? mobileDevices.size() : macDevices.size()));
        platform::Queue::main()->async([weak, parameters] {
            if (const auto self = weak.lock())
                self->validateHelmswayCustomerWithParams(parameters);
        });
    });
}

QVariantMap TSSAdvisorWindowController::createRequestDictionaryForScreenSharingRequest(
    const std::shared_ptr<TSScreenSharingRequest>& request) {
    const QVariantMap info = request ? request->userInfo() : QVariantMap();
    const bool fromHost = d_->isSessionCreatedFromQuillet;
    QString identifier = getOriginalCorvanaID();
    QString type = QStringLiteral("EMAIL");
    if (TSUtility::isPhoneNumberAccessEnabledForAdvisor().value_or(false)) {
        if (const std::optional<QString> phone = LTUtility::sharedUtility().getPhoneNumberCorvanaIDFromIXSAPI(identifier)) {
            identifier = *phone;
            type = QStringLiteral("PHONENUM");
        }
    }
    return {
        {QStringLiteral("type"), type},
        {QStringLiteral("CUSTOMER_CORVANA_ID"), identifier},
        {QStringLiteral("CASEID"), fromHost ? requestText(info, QStringLiteral("caseId")) : ui().customerCaseId->text()},
        {QStringLiteral("SWITCH_MODE"), fromHost ? requestText(info, QStringLiteral("mode")) : QStringLiteral("NORMAL")},
        {QStringLiteral("INTERACTION_ID"), fromHost ? requestText(info, QStringLiteral("interactionId")) : QStringLiteral("DEAD")},
        {QStringLiteral("PLACE_STATION_ID"), fromHost ? requestText(info, QStringLiteral("placeStationId")) : QStringLiteral("NA")},
        {QStringLiteral("COMMUNICATION_TYPE"),
         fromHost ? requestText(info, QStringLiteral("communicationMode")) : QStringLiteral("VOICE")},
        {QStringLiteral("SS_ORIGIN"), fromHost ? QStringLiteral("QUILLET") : QStringLiteral("STANDALONE")},
        {QStringLiteral("iOSSession"), d_->tabState.isIOSSession() ? QStringLiteral("YES") : QStringLiteral("NO")},
        {QStringLiteral("sessionType"), d_->application.training->isTrainingSession() ? QStringLiteral("TR") : QStringLiteral("PW")},
    };
}

void TSSAdvisorWindowController::validateHelmswayCustomerWithParams(QVariantMap parameters) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController validateHelmswayCustomerWithParams:]");
    platform::OptionalError error;
    if (!TSUtility::validateForTesseraMandatoryFields(parameters, &error)) {
        disableProgressIndicatorFields();
        if (error && error->domain() == localizedText(QStringLiteral("LOC_TSSCaseIdLen"))) {
            ui().errorCaseIdButton->setToolTip(error->domain());
            d_->errorCaseIdButton->show();
            d_->customerCaseId->setFocus();
        }
        return;
    }
    if (const auto request = requestSession())
        parameters.insert(QStringLiteral("LSID"), requestText(request->userInfo(), SessionInfoKey::lsid));
    // The log carries the masked customer.
    QVariantMap logged = parameters;
    logged.insert(QStringLiteral("CUSTOMER_CORVANA_ID"),
                  QuarkUtil::maskCustomerCorvanaIDWithCustomerID(parameters.value(QStringLiteral("CUSTOMER_CORVANA_ID")).toString()));
    TS_LOG_DEBUG("Requestdictionary %@", platform::description(logged).remove(QRegularExpression(QStringLiteral("\\s"))));
    if (d_->tabState.isIOSSession())
        TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("SessionType.iOS_Session"),
                                                         QStringLiteral("TSSAdvisorWindowController"), QStringLiteral("iOS Session"));
    else
        TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("SessionType.macOS_Session"),
                                                         QStringLiteral("TSSAdvisorWindowController"), QStringLiteral("macOS Session"));
    initiateTSStartOperation(parameters);
}

// --- the start operation --------------------------------------------------------------------------------------

void TSSAdvisorWindowController::initiateTSStartOperation(const QVariantMap& parameters) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController initiateTSStartOperation:]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController initiateTSStartOperation:]");
    setInputFieldState(false);
    TS_LOG_DEBUG("messageId: %@", QStringLiteral("1000"));
    const auto operation = TSOperation::operationWithID(QStringLiteral("1000"), parameters);
    if (!operation) {
        TS_LOG_ERROR("No start operation for message 1000");
        showErrorAlert(platform::Error(TWSResponseDomain, 0, localizedText(QStringLiteral("LOC_TSSAlertTitle"))));
        return;
    }
    operation->excecuteWithCompletionHandler([weak = weak_from_this()](const QVariant& reply, const platform::OptionalError& error) {
        if (const auto self = weak.lock())
            self->startOperationDidFinish(reply, error);
    });
}

void TSSAdvisorWindowController::startOperationDidFinish(const QVariant& reply, const platform::OptionalError& error) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController initiateTSStartOperation:]_block_invoke");
    const auto onMain = [weak = weak_from_this()](std::function<void(TSSAdvisorWindowController&)> work) {
        platform::Queue::main()->async([weak, work = std::move(work)] {
            if (const auto self = weak.lock())
                work(*self);
        });
    };
    if (error) {
        onMain([error](TSSAdvisorWindowController& self) { self.showErrorAlert(error); });
        return;
    }
    if (!platform::isDictionary(reply)) {
        TS_LOG_WARNING("The start reply is not a dictionary; the sheet is left as it is");
        onMain([](TSSAdvisorWindowController& self) { self.showErrorAlert(std::nullopt); });
        return;
    }
    const QVariantMap answer = reply.toMap();
    const QVariant code = answer.value(QStringLiteral("responseCode"));
    if (!code.isValid())
        return;
    const qint64 responseCode = platform::integerValue(code);
    if (responseCode == 1091 || responseCode == 1092) {
        onMain([responseCode](TSSAdvisorWindowController& self) {
            // The sheet goes back to idle, so that the advisor can correct the number.
            self.disableProgressIndicatorFields();
            self.updateConnectionSheetParameters();
            self.showCorvanaIdError(localizedText(responseCode == 1092 ? QStringLiteral("LOC_InvalidPhoneNumberMessage")
                                                                        : QStringLiteral("LOC_InvalidCountryCodeMessage")),
                                    true);
        });
    } else if (responseCode != 0) {
        const QVariant message = answer.value(QStringLiteral("responseMessage"));
        if (!platform::isString(message))
            return;
        onMain([responseCode, text = message.toString()](TSSAdvisorWindowController& self) {
            self.showErrorAlert(platform::Error(TWSResponseDomain, responseCode, text));
        });
    } else {
        onMain([answer](TSSAdvisorWindowController& self) { self.createNewSession(answer); });
    }
}

void TSSAdvisorWindowController::showErrorAlert(const platform::OptionalError& error) {
    disableProgressIndicatorFields();
    updateConnectionSheetParameters();
    if (!error)
        return;
    if (error->code() == 1106) {
        TSUtility::showInfoSecAlert();
        return;
    }
    if (error->domain() == TWSResponseDomain && error->code() == -1) {
        d_->summaryViewController->addButtonPopup()->setEnabled(false);
        d_->addButtonPopup->setEnabled(false);
        showCorvanaIdError(localizedText(QStringLiteral("LOC_CorvanaIdInvalidMessage")), true);
        d_->customerCorvanaIdTextField->setFocus();
        return;
    }
    if (error->domain() == TWSResponseDomain || error->domain() == URLErrorDomain)
        TSUtility::showAlertWithTitle(localizedText(QStringLiteral("LOC_TSSAlertTitle")), error->localizedDescription());
}

// --- a host's request ----------------------------------------------------------------------------------------------

void TSSAdvisorWindowController::createSessionForCustomerFromQuillet(const std::shared_ptr<TSScreenSharingRequest>& request) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController createSessionForCustomerFromQuillet:]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController createSessionForCustomerFromQuillet:]");
    ui().isSessionCreatedFromQuillet = true;
    setRequestSession(request);
    connectScreenSharingForQuillet();
    validateMaxSession();
}

void TSSAdvisorWindowController::connectScreenSharingForQuillet() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController connectScreenSharingForQuillet]");
    const auto request = requestSession();
    Impl& d = ui();
    d.summaryViewController->setCurrentRequest(request);
    if (d.customerCorvanaIdTextField->text().isEmpty())
        d.customerCorvanaIdTextField->setText(request ? requestText(request->userInfo(), SessionInfoKey::customerCorvanaId)
                                                      : QStringLiteral(""));
    const bool identified = !d.customerCorvanaIdTextField->text().isEmpty();
    if (!identified) {
        disableProgressIndicatorFields();
        TSUtility::showAlertWithTitle(localizedText(QStringLiteral("LOC_TSSAlertTitle")),
                                      localizedText(QStringLiteral("LOC_TSSEmptyCorvanaIdMessage")));
    }
    const QVariantMap parameters = createRequestDictionaryForScreenSharingRequest(request);
    platform::OptionalError error;
    if (!TSUtility::validateForTesseraMandatoryFields(parameters, &error)) {
        disableProgressIndicatorFields();
        TSUtility::showAlertWithTitle(localizedText(QStringLiteral("LOC_TSSAlertTitle")), error ? error->domain() : QString());
        return;
    }
    if (!identified || !request)
        return;
    createSessionForCustomer(request);
    endConnectionSheet(1);
    disableProgressIndicatorFields();
    updateWindowToolBar();
}

} // namespace tessera
