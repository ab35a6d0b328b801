// The console request controller's session key: its request and reply, the
// console request created with the first key, the key's lifetime and the
// panel moves, and the key's hand-over by chat, e-mail or voice.

#include "app/console/TSOutpostScreenSharingRequestViewController.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/channels/operations/TSHostRequests.h"
#include "app/channels/operations/TSOperation.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/console/KeySharing.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/requestflow/TSTrainingScreenSharing.h"
#include "app/foundation/ApplicationMode.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "platform/Bundle.h"
#include "platform/Value.h"

namespace tessera {

namespace {

const char* const KeyFunction = "-[TSOutpostScreenSharingRequestViewController]";
const QColor ExpiredKeyColour{255, 0, 0, 204};

QString tesseraId() {
    return platform::stringValue(TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId")));
}

// A refused or failed reply as a log line: its code and message, never the
// rest (a key reply carries the key).
QString refusal(const QVariant& reply) {
    const QVariantMap map = reply.toMap();
    return QStringLiteral("responseCode=%1 responseMessage=%2")
        .arg(platform::stringValue(map.value(QStringLiteral("responseCode"))),
             platform::stringValue(map.value(QStringLiteral("responseMessage"))).left(200));
}

bool succeeded(const QVariant& reply, const platform::OptionalError& error) {
    return !error && operations::responseCode(reply) == 0;
}

QVariantMap returnParams(const QVariant& reply) {
    return reply.toMap().value(QStringLiteral("returnParams")).toMap();
}

QString stringOf(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    return platform::isString(value) || platform::isNumber(value) ? platform::stringValue(value) : QString();
}

} // namespace

void TSOutpostScreenSharingRequestViewController::sendWebService(
    const QVariantMap& request,
    std::function<void(TSOutpostScreenSharingRequestViewController&, const QVariant&, const platform::OptionalError&)> handle) {
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    const auto deliver = [weak = weak_from_this(), handle](const QVariant& reply, const platform::OptionalError& error) {
        if (const auto self = weak.lock())
            self->onMain([handle, reply, error](TSOutpostScreenSharingRequestViewController& controller) {
                handle(controller, reply, error);
            });
    };
    if (!channel) {
        deliver(QVariant(), platform::Error(QStringLiteral("TSCommunicationChannel"), -1));
        return;
    }
    channel->sendData(request, deliver);
}

// --- the key request ---------------------------------------------------------------------

void TSOutpostScreenSharingRequestViewController::fetchOutpostSessionKey() {
    centre(QStringLiteral("progressView"));
    startProgressIndicatorFields();
    if (requestSession_) {
        view_->setShown(QStringLiteral("progressView"), false);
        view_->setShown(QStringLiteral("outpostContainerView"), true);
        return;
    }
    view_->setText(QStringLiteral("progressMessage"), localizedText(QStringLiteral("LOC_OutpostFetchingSessionkeyMessage")));
    fetchSessionKey();
}

void TSOutpostScreenSharingRequestViewController::fetchSessionKey() {
    view_->setEnabled(QStringLiteral("tesseraImageButton"), false);
    view_->setEnabled(QStringLiteral("iOSImageButton"), false);
    console::SessionKeyRequestInputs inputs;
    inputs.advisorInfo = TSUserSession::currentSession()->info();
    if (delegate_)
        inputs.caseId = delegate_->getCustomerCaseId();
    inputs.standalone = standaloneRequest();
    const auto window = window_.lock();
    inputs.training = window && window->isTrainingSessionInitiated();
    inputs.hostDetails = quilletSessionInfo_;
    inputs.externalKey = externalKey_;
    const QVariantMap request = console::sessionKeyRequest(inputs);
    if (view_->isOn(QStringLiteral("chatButton"))) {
        view_->setShown(QStringLiteral("chatSessionKeyRefreshButton"), false);
        view_->setShown(QStringLiteral("chatSessionKeyProgressIndicator"), true);
        view_->setAnimating(QStringLiteral("chatSessionKeyProgressIndicator"), true);
    } else if (view_->isOn(QStringLiteral("emailButton"))) {
        view_->setShown(QStringLiteral("emailSessionKeyRefreshButton"), false);
        view_->setShown(QStringLiteral("emailSessionKeyProgressIndicator"), true);
        view_->setAnimating(QStringLiteral("emailSessionKeyProgressIndicator"), true);
    } else if (view_->isOn(QStringLiteral("verbalButton"))) {
        view_->setShown(QStringLiteral("refreshSessionKeyButton"), false);
        view_->setShown(QStringLiteral("refreshProgressIndicator"), true);
        view_->setAnimating(QStringLiteral("refreshProgressIndicator"), true);
    }
    view_->setEnabled(QStringLiteral("doneButton"), false);
    executeFetchSessionKeyWithPayload(request);
}

void TSOutpostScreenSharingRequestViewController::executeFetchSessionKeyWithPayload(const QVariantMap& request) {
    sendWebService(request, [request](TSOutpostScreenSharingRequestViewController& self, const QVariant& reply,
                                      const platform::OptionalError& error) { self.handleSessionKeyReply(request, reply, error); });
}

void TSOutpostScreenSharingRequestViewController::handleSessionKeyReply(const QVariantMap& request, const QVariant& reply,
                                                                        const platform::OptionalError& error) {
    registerObservers();
    if (!error) {
        if (const auto delay = throttle_.retryAfter(reply, console::SessionKeyThrottle::configuredSettings())) {
            // The refused request goes again as it was; the spinner stays.
            mainQueue_->after(*delay, [weak = weak_from_this(), request] {
                if (const auto self = weak.lock())
                    self->executeFetchSessionKeyWithPayload(request);
            });
            return;
        }
    }
    enableOrDisableCommunicateModeFieldsWithFlag(true);
    view_->setEnabled(QStringLiteral("doneButton"), true);
    stopProgressIndicatorFields();
    view_->detach(QStringLiteral("progressView"));

    const std::optional<qint64> code = operations::responseCode(reply);
    if (error) {
        TS_LOG_INFO_IN(KeyFunction, "Fetch Session Key Failed with TWS Error:%@", platform::description(*error));
        setRecordValue(QStringLiteral("shareSessionKeyState"), QStringLiteral("Failure"));
        enableTheErrorViewWithError(console::consoleError(console::SessionFailed));
    } else if (code != 0) {
        TS_LOG_INFO_IN(KeyFunction, "Error occured while fetching Session Key Response Data:%@", refusal(reply));
        setRecordValue(QStringLiteral("shareSessionKeyState"), QStringLiteral("Failure"));
        enableTheErrorViewWithError(console::consoleError(code == console::LicenseLimit ? console::LicenseLimit : console::SessionFailed));
    } else if (!(outpostError_ && outpostError_->code() == console::SignInFailed)) {
        TS_LOG_INFO_IN(KeyFunction, "*********** outpostError %@ *******",
                       outpostError_ ? platform::description(*outpostError_) : QStringLiteral("(null)"));
        const std::optional<QVariantMap> training = TSTrainingScreenSharing::sharedTrainingScreenSharing()->trainingSessionInfo();
        view_->setWindowHeight(KeyPanelHeight, true);
        outpostError_.reset();
        const QVariantMap params = returnParams(reply);
        const QString key = stringOf(params, QStringLiteral("outpostSessionKey"));
        const QString sessionId = stringOf(params, QStringLiteral("externalKey"));
        if (params.contains(QStringLiteral("externalKey")))
            externalKey_ = sessionId;
        if (requestSession_) {
            setRecordValue(QStringLiteral("outpostSessionKey"), key);
            setRecordValue(QStringLiteral("sessionId"), sessionId);
            setRecordValue(QStringLiteral("shareSessionKeyMessage"), QString());
        } else if (!createRequest(request, params, key, sessionId)) {
            return;
        }
        {
            requestSession_->setUserInfoValue(QStringLiteral("outpostSessionKey"), key);
            requestSession_->setUserInfoValue(QStringLiteral("sessionId"), sessionId);
        }
        setRecordValue(QStringLiteral("outpostSessionKey"), key);
        setRecordValue(QStringLiteral("sessionId"), sessionId);
        setRecordValue(QStringLiteral("shareSessionKeyState"), QStringLiteral("Success"));
        for (const char* reset : {"customerDownloadedState", "customerDownloadedMessage", "customerJoinedState", "customerJoinedMessage",
                                  "customerLaunchingState", "customerLaunchingMessage"})
            setRecordValue(QLatin1String(reset), QString());
        view_->setShown(QStringLiteral("progressView"), false);
        view_->setText(QStringLiteral("sessionKeyField"), key);
        showOutpostContainerView();
        if (training && platform::boolValue(training->value(QStringLiteral("isTrainingSession"))))
            if (const auto window = window_.lock())
                window->startTrainingScreenSharingTimer();
    }
    initializeOutpostProgressStatusLabels();
    if (view_->text(QStringLiteral("emailTextField")).isEmpty())
        view_->setEnabled(QStringLiteral("emailSendButton"), false);
    updateChatContentWithSessionKey();
}

bool TSOutpostScreenSharingRequestViewController::createRequest(const QVariantMap& request, const QVariantMap& params,
                                                                const QString& key, const QString& sessionId) {
    view_->setEnabled(QStringLiteral("tesseraImageButton"), false);
    const QVariantMap input = request.value(QStringLiteral("inputParams")).toMap();
    QVariantMap info = input;
    info.insert(QStringLiteral("INTERACTION_ID"), input.value(QStringLiteral("interactionId")));
    if (standaloneRequest()) {
        info.insert(QStringLiteral("appName"), QStringLiteral("STANDALONE"));
        info.insert(QStringLiteral("isStandAloneSesionFromQuillet"), true);
        const std::optional<QVariantMap> training = TSTrainingScreenSharing::sharedTrainingScreenSharing()->trainingSessionInfo();
        if (training && !training->isEmpty() && platform::boolValue(training->value(QStringLiteral("isTrainingSession")))) {
            info.insert(QStringLiteral("AUX_CODE"), QStringLiteral("training"));
            info.insert(QStringLiteral("isTrainingSession"), true);
        }
        TSEventManager::logEventWithEventId(3103, QStringLiteral("Standalone outpost session created from Quillet"));
        TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("TSStandaloneOutpostSessionFromQuillet.outpost_Session"),
                                                         QStringLiteral("TSOutpostScreenSharingRequestViewController"),
                                                         QStringLiteral("Tessera Standalone Outpost Session From Quillet"));
    } else {
        info.insert(QStringLiteral("appName"), QStringLiteral("QUILLET"));
    }
    if (delegate_)
        if (const std::optional<QString> caseId = delegate_->getCustomerCaseId())
            info.insert(QStringLiteral("caseId"), *caseId);
    info.insert(QStringLiteral("outpostSessionKey"), key);
    info.insert(QStringLiteral("sessionId"), sessionId);
    for (const char* flag : {"session_ended_update", "isClickedOnContinueSessionForTimerAlert", "isClickedOnEndSessionForTimerAlert"})
        info.insert(QLatin1String(flag), false);
    info.insert(QStringLiteral("ssType"), params.value(QStringLiteral("ssType")));
    info.insert(QStringLiteral("QUILLETInteractionId"), input.value(QStringLiteral("interactionId")));
    const auto created = TSScreenSharingRequest::requestWithInfo(info);
    const auto session = created->addSessionWithInfo(info);
    if (!session) {
        // A session type without a console record ("ssType" other than
        // "RA"): there is no console session to follow.
        TS_LOG_INFO_IN(KeyFunction, "No console session record for ssType:%@", stringOf(params, QStringLiteral("ssType")));
        enableTheErrorViewWithError(console::consoleError(console::SessionFailed));
        return false;
    }
    requestSession_ = created;
    currentSession_ = session;
    observeRecord();
    application_->windows()->addScreenSharingRequest(requestSession_);
    return true;
}

void TSOutpostScreenSharingRequestViewController::enableOrDisableCommunicateModeFieldsWithFlag(bool enabled) {
    struct ModeControls {
        const char* mode;
        const char* refresh;
        const char* spinner;
        std::vector<const char*> controls;
    };
    const ModeControls modes[] = {
        {"chatButton", "chatSessionKeyRefreshButton", "chatSessionKeyProgressIndicator",
         {"countriesPopupButton", "chatLanguagesPopupButton", "chatCopyButton", "chatCancelButton", "chatAddToChatButton"}},
        {"emailButton", "emailSessionKeyRefreshButton", "emailSessionKeyProgressIndicator",
         {"emailTextField", "countriesPopupButton", "emailLanguagesPopupButton", "emailCancelButton", "emailSendButton"}},
        {"verbalButton", "refreshSessionKeyButton", "refreshProgressIndicator", {}},
    };
    // The selected mode swaps its refresh button and spinner and takes its
    // controls along.
    for (const ModeControls& mode : modes) {
        if (!view_->isOn(QLatin1String(mode.mode)))
            continue;
        view_->setShown(QLatin1String(mode.refresh), enabled);
        view_->setShown(QLatin1String(mode.spinner), !enabled);
        if (enabled)
            view_->setAnimating(QLatin1String(mode.spinner), false);
        for (const char* control : mode.controls)
            view_->setEnabled(QLatin1String(control), enabled);
    }
    if (view_->isOn(QStringLiteral("chatButton")))
        view_->setEditable(QStringLiteral("chatContentTextView"), enabled);
    for (const char* other : {"emailButton", "verbalButton"})
        if (!view_->isOn(QLatin1String(other)))
            view_->setEnabled(QLatin1String(other), enabled);
    if (!view_->isOn(QStringLiteral("chatButton")) && !application_->mode()->isStandalone()
        && platform::stringValue(quilletSessionInfo_.value(QStringLiteral("COMMUNICATION_TYPE"))).toUpper() == QLatin1String("CHAT"))
        view_->setEnabled(QStringLiteral("chatButton"), enabled);
}

void TSOutpostScreenSharingRequestViewController::refreshSessionKey() {
    enableOrDisableCommunicateModeFieldsWithFlag(false);
    windowTimer_.cancel();
    fetchSessionKey();
}

// --- the key's lifetime and the panel moves ------------------------------------------------

void TSOutpostScreenSharingRequestViewController::displaySessionExpiry() {
    for (const char* field : {"sessionKeyField", "chatSessionKeyField", "emailSessionKeyField"})
        view_->setTextColour(QLatin1String(field), QColor());
    const QDateTime expiry = expiry_.start(QDateTime::currentDateTime(), console::SessionKeyExpiry::configuredLifetime(),
                                           [weak = weak_from_this()] {
                                               if (const auto self = weak.lock())
                                                   self->sessionKeyExpired();
                                           });
    setRecordValue(QStringLiteral("sessionExpiryKey"), QStringLiteral("Success"));
    const QString shown = console::SessionKeyExpiry::expiryText(expiry);
    for (const char* label : {"sessionExpiryTime", "chatSessionKeyExpiryTime", "emailSessionKeyExpiryTime"})
        view_->setText(QLatin1String(label), shown);
}

void TSOutpostScreenSharingRequestViewController::sessionKeyExpired() {
    if (view_->isAttached(QStringLiteral("outpostProgressStatusView"))) {
        bool customerMoved = false;
        for (const char* step : {"customerDownloadedState", "customerJoinedState", "customerLaunchingState"})
            customerMoved = customerMoved || recordText(QLatin1String(step)) == QLatin1String("Success");
        if (!customerMoved) {
            view_->setShown(QStringLiteral("sessionKeyExpireKeyView"), true);
            view_->setShown(QStringLiteral("sessionKeyField"), false);
        }
        view_->setShown(QStringLiteral("sessionKeyDateExpireView"), false);
    } else {
        view_->setTextColour(QStringLiteral("sessionKeyField"), ExpiredKeyColour);
    }
    view_->setTextColour(QStringLiteral("chatSessionKeyField"), ExpiredKeyColour);
    view_->setTextColour(QStringLiteral("emailSessionKeyField"), ExpiredKeyColour);
}

void TSOutpostScreenSharingRequestViewController::fetchNewSessionKeyAction() {
    view_->setShown(QStringLiteral("outpostContainerView"), false);
    centre(QStringLiteral("progressView"));
    startProgressIndicatorFields();
    view_->setShown(QStringLiteral("refreshSessionKeyButton"), true);
    fetchSessionKey();
}

void TSOutpostScreenSharingRequestViewController::newKey() {
    view_->detach(QStringLiteral("outpostProgressStatusView"));
    cleanupObjectsBeforeRemovingOutpostWindowController();
    for (const char* shown : {"doneButton", "clickDoneStatusMessageLabel", "sessionKeyField", "sessionKeyDateExpireView", "sessionKeyButton"})
        view_->setShown(QLatin1String(shown), true);
    view_->setShown(QStringLiteral("sessionKeyExpireKeyView"), false);
    fetchNewSessionKeyAction();
    centre(QStringLiteral("outpostContainerView"));
    resetOutpostStatusView();
    if (view_->isOn(QStringLiteral("chatButton")) || view_->isOn(QStringLiteral("emailButton"))) {
        view_->setShown(QStringLiteral("doneButton"), false);
        view_->setShown(QStringLiteral("clickDoneStatusMessageLabel"), false);
    }
}

void TSOutpostScreenSharingRequestViewController::fetchSessionKeyDoneAction() {
    onMain([](TSOutpostScreenSharingRequestViewController& self) {
        auto& view = *self.view_;
        view.setShown(QStringLiteral("errorCancelButton"), true);
        view.setShown(QStringLiteral("errorTryAgainButton"), true);
        view.setShown(QStringLiteral("doneButton"), false);
        view.setShown(QStringLiteral("clickDoneStatusMessageLabel"), false);
        view.setShown(QStringLiteral("sessionKeyCoreView"), false);
        view.moveInto(QStringLiteral("sessionKeyCoreView"), QStringLiteral("outpostProgressStatusContainerView"));
        view.setShown(QStringLiteral("outpostProgressStatusMessage"), true);
        view.setShown(QStringLiteral("outpostProgressStatusView"), true);
        view.setShown(QStringLiteral("outpostContainerView"), false);
        if (self.delegate_)
            self.delegate_->showFolderViewOnLeftSide(true);
        self.updateLaunchOutpostState();
        self.centre(QStringLiteral("outpostProgressStatusView"));
        self.outpostProgressStatusAction(KeyTag);
        self.initializeOutpostProgressStatusLabels();
        view.setShown(QStringLiteral("refreshSessionKeyButton"), false);
        view.setShown(QStringLiteral("refreshProgressIndicator"), false);
        // The progress screen has a New Key of its own beside the key block.
        view.setShown(QStringLiteral("sessionKeyButton"), false);
        if (self.expiry_.isExpired()) {
            view.setShown(QStringLiteral("sessionKeyDateExpireView"), false);
            view.setShown(QStringLiteral("sessionKeyField"), false);
            view.setShown(QStringLiteral("sessionKeyExpireKeyView"), true);
        }
        if (view.isOn(QStringLiteral("verbalButton")))
            TSEventManager::logEventWithEventId(
                3084, QStringLiteral("Verbal With Session Key:%1").arg(self.recordText(QStringLiteral("outpostSessionKey"))));
    });
}

void TSOutpostScreenSharingRequestViewController::bringSessionKeyWindowToFront() {
    windowTimer_.arm(consoleRunning(), console::SessionKeyWindowTimer::configuredDelay(), [weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->bringTesseraWindowToFront();
    });
}

// --- the key's hand-over -------------------------------------------------------------------

void TSOutpostScreenSharingRequestViewController::selectCommunicationMode(int tag) {
    const auto mode = static_cast<console::ShareMode>(tag);
    if (mode != console::ShareMode::Chat && mode != console::ShareMode::Email && mode != console::ShareMode::Voice)
        return;
    const bool chat = mode == console::ShareMode::Chat;
    const bool email = mode == console::ShareMode::Email;
    const bool voice = mode == console::ShareMode::Voice;
    view_->setOn(QStringLiteral("chatButton"), chat);
    view_->setOn(QStringLiteral("emailButton"), email);
    view_->setOn(QStringLiteral("verbalButton"), voice);
    view_->setShown(QStringLiteral("baseChatView"), chat);
    view_->setShown(QStringLiteral("baseEmailView"), email);
    view_->setShown(QStringLiteral("countriesPopupButton"), !voice);
    view_->setShown(QStringLiteral("chatLanguagesPopupButton"), chat);
    view_->setShown(QStringLiteral("emailLanguagesPopupButton"), email);
    view_->setShown(QStringLiteral("sessionKeyCoreContainerView"), voice);
    view_->setShown(QStringLiteral("clickDoneStatusMessageLabel"), voice);
    view_->setShown(QStringLiteral("doneButton"), voice);
    if (voice) {
        view_->setShown(QStringLiteral("refreshProgressIndicator"), false);
        return;
    }
    languagesPopUpButtonAction();
    if (email)
        view_->focus(QStringLiteral("emailTextField"));
}

void TSOutpostScreenSharingRequestViewController::showVerbalEmailOptionsOnly() {
    view_->setShown(QStringLiteral("chatButton"), false);
    view_->moveInto(QStringLiteral("emailVerbalContainerView"), QStringLiteral("chatButtonPlace"));
}

void TSOutpostScreenSharingRequestViewController::executeForFetchingCountriesLanguagesList() {
    TS_LOG_INFO_IN(KeyFunction, "executeForFetchingCountriesLanguagesListApi");
    const QVariantMap request{{QStringLiteral("api"), platform::number(qint64(1056))},
                              {QStringLiteral("inputParams"),
                               QVariantMap{{QStringLiteral("tesseraId"), tesseraId()},
                                           {QStringLiteral("locale"), console::countriesRequestLocale(platform::Bundle::main().preferredLocalization())}}}};
    sendWebService(request, [](TSOutpostScreenSharingRequestViewController& self, const QVariant& reply, const platform::OptionalError& error) {
        if (error) {
            TS_LOG_INFO_IN(KeyFunction, "executeForFetchingCountriesLanguagesList error:%@", platform::description(*error));
            return;
        }
        if (operations::responseCode(reply) != 0) {
            TS_LOG_INFO_IN(KeyFunction, "executeForFetchingCountriesLanguagesList response code failure:%@", refusal(reply));
            return;
        }
        const QVariant countries = returnParams(reply).value(QStringLiteral("countries"));
        self.countryLanguagesDict_ = platform::isDictionary(countries) ? countries.toMap() : QVariantMap();
        const QStringList sorted = console::sortedCountries(self.countryLanguagesDict_);
        if (sorted.isEmpty())
            return;
        // A further list adds its names; one of the same title replaces its item.
        QStringList items = self.view_->items(QStringLiteral("countriesPopupButton"));
        for (const QString& country : sorted)
            if (!items.contains(country))
                items.append(country);
        self.view_->setItems(QStringLiteral("countriesPopupButton"), items);
        const std::optional<QString> preselected =
            console::preselectedCountry(items, localizedText(QStringLiteral("LOC_UnitedStatesTitle")));
        if (preselected) {
            self.view_->selectItem(QStringLiteral("countriesPopupButton"), *preselected);
            self.selectedCountryTitle_ = *preselected;
        }
        self.countriesPopUpButtonAction();
        self.setLanguagesForLanguagePopupButton();
        self.populateDefaultQuilletValues();
    });
}

void TSOutpostScreenSharingRequestViewController::setLanguagesForLanguagePopupButton() {
    const QStringList languages =
        console::sortedLanguages(countryLanguagesDict_, view_->selectedItem(QStringLiteral("countriesPopupButton")));
    if (languages.isEmpty())
        return;
    for (const char* popup : {"emailLanguagesPopupButton", "chatLanguagesPopupButton"}) {
        view_->setItems(QLatin1String(popup), languages);
        view_->selectItem(QLatin1String(popup), languages.first());
    }
    languagesPopUpButtonAction();
}

void TSOutpostScreenSharingRequestViewController::countriesPopUpButtonAction() {
    const QString shown = view_->selectedItem(QStringLiteral("countriesPopupButton"));
    if (selectedCountryTitle_.isEmpty() || QString::localeAwareCompare(selectedCountryTitle_, shown) == 0)
        return;
    selectedCountryTitle_ = shown;
    setLanguagesForLanguagePopupButton();
}

void TSOutpostScreenSharingRequestViewController::languagesPopUpButtonAction() {
    const QVariantMap languages = countryLanguagesDict_.value(view_->selectedItem(QStringLiteral("countriesPopupButton"))).toMap();
    if (languages.isEmpty())
        return;
    if (view_->isEnabled(QStringLiteral("chatButton")) && view_->isOn(QStringLiteral("chatButton"))) {
        const QString title = view_->selectedItem(QStringLiteral("chatLanguagesPopupButton"));
        selectedLocaleTitle_ = platform::stringValue(languages.value(title));
        view_->selectItem(QStringLiteral("emailLanguagesPopupButton"), title);
    }
    if (view_->isEnabled(QStringLiteral("emailButton")) && view_->isOn(QStringLiteral("emailButton"))) {
        const QString title = view_->selectedItem(QStringLiteral("emailLanguagesPopupButton"));
        selectedLocaleTitle_ = platform::stringValue(languages.value(title));
        view_->selectItem(QStringLiteral("chatLanguagesPopupButton"), title);
    }
    executeForChatTextApiWithLocale(selectedLocaleTitle_);
}

void TSOutpostScreenSharingRequestViewController::executeForChatTextApiWithLocale(const QString& locale) {
    TS_LOG_INFO_IN(KeyFunction, "executeForChatText");
    if (locale.isEmpty())
        return;
    const QVariantMap request{{QStringLiteral("api"), platform::number(qint64(1057))},
                              {QStringLiteral("inputParams"), QVariantMap{{QStringLiteral("tesseraId"), tesseraId()},
                                                                          {QStringLiteral("locale"), locale},
                                                                          {QStringLiteral("key"), QStringLiteral("chatText")}}}};
    sendWebService(request, [](TSOutpostScreenSharingRequestViewController& self, const QVariant& reply, const platform::OptionalError& error) {
        if (error)
            TS_LOG_INFO_IN(KeyFunction, "executeForChatText error:%@", platform::description(*error));
        else if (operations::responseCode(reply) != 0)
            TS_LOG_INFO_IN(KeyFunction, "executeForChatText response code failure:%@", refusal(reply));
        const QString value = succeeded(reply, error) ? stringOf(returnParams(reply), QStringLiteral("value")) : QString();
        if (value.isEmpty()) {
            self.view_->setText(QStringLiteral("chatContentTextView"), QString());
            self.view_->setTextColour(QStringLiteral("chatContentTextView"), QColor());
            return;
        }
        self.selectedChatContentString_ = value;
        self.updateChatContentWithSessionKey();
    });
}

QString TSOutpostScreenSharingRequestViewController::chatTemplateText(bool forHost) const {
    if (selectedChatContentString_.isEmpty())
        return QString();
    const QString key = recordText(QStringLiteral("outpostSessionKey"));
    return forHost ? console::chatHostText(selectedChatContentString_, key)
                   : console::chatDisplayText(selectedChatContentString_, key);
}

void TSOutpostScreenSharingRequestViewController::updateChatContentWithSessionKey() {
    if (selectedChatContentString_.isEmpty())
        return;
    view_->setText(QStringLiteral("chatContentTextView"), chatTemplateText(false));
    view_->setTextColour(QStringLiteral("chatContentTextView"), QColor());
}

void TSOutpostScreenSharingRequestViewController::outpostCopyChat() {
    const QString chat = view_->text(QStringLiteral("chatContentTextView"));
    if (view_->copyToClipboard(chat))
        TS_LOG_INFO_IN(KeyFunction, "Chat Content is copied:%@", QStringLiteral("(%1 characters)").arg(chat.size()));
}

void TSOutpostScreenSharingRequestViewController::outpostAddToChat() {
    if (application_->mode()->isStandalone() || !requestSession_)
        return;
    const QString hostText = chatTemplateText(true);
    if (hostText.isEmpty())
        return;
    const QVariantMap info = console::addToChatUserInfo(requestSession_->userInfo(), hostText);
    for (const char* key : {"QUILLETInteractionId", "communicationMode", "SESSION_KEY_MSG"})
        requestSession_->setUserInfoValue(QLatin1String(key), info.value(QLatin1String(key)));
    const auto operation = TSOperation::eventOperationWithID(QStringLiteral("SHARE_SESSION_KEY"), requestSession_->userInfo());
    if (!operation) {
        enableTheErrorViewWithError(console::consoleError(console::ChatNotSent));
        return;
    }
    operation->excecuteWithCompletionHandler([weak = weak_from_this()](const QVariant& reply, const platform::OptionalError& error) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->onMain([reply, error](TSOutpostScreenSharingRequestViewController& controller) {
            if (error) {
                TS_LOG_INFO_IN(KeyFunction, "outpostAddToChat error:%@", platform::description(*error));
                controller.enableTheErrorViewWithError(console::consoleError(console::ChatNotSent));
                return;
            }
            // The host answers in its own protocol: a "RESPONSE_CODE".
            if (!console::hostTookTheKey(reply)) {
                TS_LOG_INFO_IN(KeyFunction, "outpostAddToChat response code failure:%@", refusal(reply));
                controller.enableTheErrorViewWithError(console::consoleError(console::ChatNotSent));
                return;
            }
            TSEventManager::logEventWithEventId(3078, QStringLiteral("Add To Chat With Session Key:%1 Locale:%2")
                                                          .arg(controller.recordText(QStringLiteral("outpostSessionKey")),
                                                               controller.selectedLocaleTitle_));
            controller.fetchSessionKeyDoneAction();
        });
    });
}

void TSOutpostScreenSharingRequestViewController::emailTextDidChange() {
    view_->setShown(QStringLiteral("errorMailButton"), false);
    if (console::normalizedEmailAddress(view_->text(QStringLiteral("emailTextField"))).isEmpty()) {
        view_->focus(QStringLiteral("emailTextField"));
        view_->setEnabled(QStringLiteral("emailSendButton"), false);
    } else {
        view_->setEnabled(QStringLiteral("emailSendButton"), true);
    }
}

void TSOutpostScreenSharingRequestViewController::sendEmail() {
    view_->setShown(QStringLiteral("errorMailButton"), false);
    const QString typed = view_->text(QStringLiteral("emailTextField"));
    if (!NSStringTSString::validateEmail(console::normalizedEmailAddress(typed))) {
        view_->setShown(QStringLiteral("errorMailButton"), true);
        view_->setToolTip(QStringLiteral("errorMailButton"), localizedText(QStringLiteral("LOC_EmailAddressMandatoryMessage")));
        view_->focus(QStringLiteral("emailTextField"));
        return;
    }
    TSPausedCustomerRequest::initiatePausedCustomerRequest(typed, [weak = weak_from_this()](const platform::OptionalError& error) {
        if (const auto self = weak.lock())
            self->onMain([error](TSOutpostScreenSharingRequestViewController& controller) {
                if (error) {
                    TS_LOG_INFO_IN(KeyFunction, "PausedCustomerRequest error:%@", platform::description(*error));
                    controller.enableTheErrorViewWithError(console::consoleError(console::EmailNotSent));
                    return;
                }
                controller.sendMail();
            });
    });
}

void TSOutpostScreenSharingRequestViewController::sendMail() {
    const QString typed = view_->text(QStringLiteral("emailTextField"));
    const QVariantMap request{
        {QStringLiteral("api"), platform::number(qint64(1014))},
        {QStringLiteral("inputParams"), console::sendMailInput(tesseraId(), selectedLocaleTitle_, typed,
                                                               recordText(QStringLiteral("outpostSessionKey")), quilletSessionInfo_)}};
    sendWebService(request, [typed](TSOutpostScreenSharingRequestViewController& self, const QVariant& reply, const platform::OptionalError& error) {
        if (error) {
            TS_LOG_INFO_IN(KeyFunction, "executeSendMailApi error:%@", platform::description(*error));
            self.enableTheErrorViewWithError(console::consoleError(console::EmailNotSent));
            return;
        }
        if (operations::responseCode(reply) != 0) {
            TS_LOG_INFO_IN(KeyFunction, "executeSendMailApi response code failure:%@", refusal(reply));
            self.enableTheErrorViewWithError(console::consoleError(console::EmailNotSent));
            return;
        }
        TSEventManager::logEventWithEventId(3083, QStringLiteral("Send Email With Session Key:%1 Locale:%2 CustomerEmailId:%3")
                                                      .arg(self.recordText(QStringLiteral("outpostSessionKey")), self.selectedLocaleTitle_, typed));
        self.fetchSessionKeyDoneAction();
    });
}

} // namespace tessera
