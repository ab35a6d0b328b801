#include "app/sharedsettings/engine/SharedSettingsProgressViewController.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/SSTAccessiblities.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/sharedsettings/data/SharedSettingsConstants.h"
#include "app/sharedsettings/data/SharedSettingsUtility.h"
#include "app/shareflows/ProgressViewModel.h"
#include "app/shareflows/SessionInfo.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "app/signin/TSUserSession.h"
#include "app/views/DeviceInviteSummary.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

namespace tessera {

namespace {

const char* const Screen = "SharedSettingsProgressViewController";


qint64 decimal(const QString& text, qint64 unreadable) {
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? number : unreadable;
}

} // namespace

// --- accessibility of the steps --------------------------------------------------------------

std::vector<QString> stepAccessibilityLabels(int step, PergolaState state, const StepAccessibilityTexts& texts) {
    using Text = const QString& (*)();
    using A = SSTAccessiblities;
    static constexpr Text completedTexts[] = {&A::Step1Completed, &A::Step2Completed, &A::Step3Completed, &A::Step4Completed, &A::Step5Completed};
    static constexpr Text currentTexts[] = {&A::Step1Current, &A::Step2Current, &A::Step3Current, &A::Step4Current};
    static constexpr Text failureTexts[] = {&A::ProgressStep1FailureLabel, &A::ProgressStep2FailureLabel, &A::ProgressStep3FailureLabel,
                                            &A::ProgressStep4FailureLabel, &A::ProgressStep5FailureLabel};
    // Texts of step 2 take (2, devices), of step 3 (3, validated), the others their number.
    const auto text = [&texts](const QString& format, int box) {
        if (box == 2)
            return formattedText(format, qint64(2), texts.deviceCount);
        if (box == 3)
            return formattedText(format, qint64(3), texts.validatedDeviceCount);
        return formattedText(format, qint64(box));
    };
    std::vector<QString> labels(5);
    const QString parts[] = {A::ProgressStep1Label(), texts.deviceCountLabel, texts.invitationLabel, A::ProgressStep4Label(), A::ProgressStep5Label()};
    for (int box = 1; box <= 5; ++box)
        labels[box - 1] = formattedText(A::ProgressStep(), qint64(box)) + QStringLiteral(" - ") + parts[box - 1];
    const auto completed = [&](int box) { labels[box - 1] = text(completedTexts[box - 1](), box); };
    // Steps 1 to 4 are ever current: the last one only finishes.
    const auto current = [&](int box) { labels[box - 1] = text(currentTexts[box - 1](), box); };
    const auto finished = [&](int box) {
        if (state == PergolaState::Successful)
            completed(box);
        else if (state == PergolaState::Failure)
            labels[box - 1] = text(failureTexts[box - 1](), box);
    };
    switch (step) {
    case 1: current(1); break;
    case 2: current(2); finished(1); break;
    case 3: completed(1); current(3); finished(2); break;
    case 4: completed(1); completed(2); current(4); finished(3); break;
    case 5: completed(1); completed(2); completed(3); finished(4); finished(5); break;
    default: for (int box = 1; box <= 4; ++box) completed(box); finished(5); break;
    }
    return labels;
}

// --- creation -----------------------------------------------------------------------------------

std::shared_ptr<SharedSettingsProgressViewController> SharedSettingsProgressViewController::create(
    std::unique_ptr<SharedSettingsProgressView> view, std::shared_ptr<SharedSettingsApplication> application) {
    return std::shared_ptr<SharedSettingsProgressViewController>(
        new SharedSettingsProgressViewController(std::move(view), std::move(application)));
}

SharedSettingsProgressViewController::SharedSettingsProgressViewController(std::unique_ptr<SharedSettingsProgressView> view,
                                                                           std::shared_ptr<SharedSettingsApplication> application)
    : view_(std::move(view)), application_(std::move(application)),
      viewModel_(SharedSettingsProgressViewModel::create(application_->mode())) {}

SharedSettingsProgressViewController::~SharedSettingsProgressViewController() {
    if (observed_)
        for (const platform::ObserverToken token : observers_)
            observed_->removeObserver(token);
    if (deviceStateObserver_)
        platform::NotificationCenter::defaultCenter().removeObserver(deviceStateObserver_);
}

void SharedSettingsProgressViewController::onMain(std::function<void(SharedSettingsProgressViewController&)> work,
                                                  std::chrono::milliseconds delay) {
    const std::weak_ptr<SharedSettingsProgressViewController> weak = weak_from_this();
    const auto run = [weak, work] {
        if (const auto self = weak.lock()) {
            self->sequence_.check("the shared-settings progress");
            work(*self);
        }
    };
    if (delay.count() > 0)
        SharedSettingsProgressViewModel::workQueue()->after(delay, run);
    else
        SharedSettingsProgressViewModel::workQueue()->async(run);
}

void SharedSettingsProgressViewController::viewDidLoad() {
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(Screen, "initializeUI()Active session not found.");
    } else if (viewModel_->sessionRequest()) {
        observed_ = session->progressViewDetailsModel();
        const std::weak_ptr<SharedSettingsProgressViewController> weak = weak_from_this();
        const auto observe = [this, weak](const QString& key, std::function<void(SharedSettingsProgressViewController&)> action) {
            observers_.push_back(observed_->addObserver(key, [weak, action](const QString&, const QVariant&, const QVariant&) {
                if (const auto self = weak.lock())
                    action(*self);
            }));
        };
        observe(ProgressViewModel::deviceFoundFlagKey, [](SharedSettingsProgressViewController& self) { self.updateDeviceReceivedInvitationUI(); });
        observe(ProgressViewModel::tcAcceptedKey, [](SharedSettingsProgressViewController& self) { self.updateTCAcceptedUI(); });
        observe(ProgressViewModel::customerSessionStatusKey, [](SharedSettingsProgressViewController& self) {
            self.updateSessionStatusUI();
            // Only a successful status hands the settings on, a second later.
            self.onMain(
                [](SharedSettingsProgressViewController& later) {
                    const auto active = later.viewModel_->getActiveSession();
                    const auto delegate = later.delegate_.lock();
                    if (!active || !delegate)
                        return;
                    const QString status = active->progressViewDetailsModel()->customerSessionStatus();
                    if (status == QLatin1String("Settings") || status == QLatin1String("StartScreenSend"))
                        delegate->sessionStatusSucceed(active->progressViewDetailsModel()->userSettings());
                },
                std::chrono::seconds(1));
        });
        deviceStateObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            SharedSettingsConstants::sharedSettingsNotificationDeviceState, nullptr, [weak](const platform::Notification&) {
                if (const auto self = weak.lock())
                    self->generateDeviceInformation();
            });
    }
    view_->setAccessibilityLabel(QStringLiteral("pergolaStateFlow"), SSTAccessiblities::ProgressView());
    view_->setAccessibilityLabel(QStringLiteral("progressView"), SSTAccessiblities::ProgressConnecting());
    updateStepAccessibility(1, PergolaState::Inactive);
    initializePergolaFlow();
    view_->setText(QStringLiteral("helpLinkLabel"), SharedSettingsLocalizations::Here());
    createSessionView();
}

void SharedSettingsProgressViewController::viewDidAppear() {
    startProgressView();
}

void SharedSettingsProgressViewController::createSessionView() {
    sessionView_ = view_->makeSessionView();
    viewModel_->createSession(shared_from_this());
}

// --- the steps --------------------------------------------------------------------------------------

void SharedSettingsProgressViewController::drawStep(int step, PergolaState state) {
    switch (state) {
    case PergolaState::Failure:
        view_->setStepState(step, QStringLiteral("Failure"));
        view_->setStepLabelDone(step, true);
        break;
    case PergolaState::Successful:
        view_->setStepState(step, QStringLiteral("Success"));
        view_->setStepLabelDone(step, true);
        break;
    case PergolaState::Inactive:
        view_->setStepLabelDone(step, false);
        break;
    case PergolaState::Active:
        break;
    }
}

void SharedSettingsProgressViewController::updateStepAccessibility(int step, PergolaState state) {
    StepAccessibilityTexts texts;
    texts.deviceCountLabel = view_->text(QStringLiteral("lblDeviceCount"));
    texts.invitationLabel = view_->text(QStringLiteral("lblDeviceReceivedInvitationCount"));
    texts.deviceCount = progressCount(false, 0);
    texts.validatedDeviceCount = progressCount(true, 0);
    const std::vector<QString> labels = stepAccessibilityLabels(step, state, texts);
    for (int box = 1; box <= 5; ++box)
        view_->setAccessibilityLabel(QStringLiteral("step%1View").arg(box), labels[box - 1]);
}

qint64 SharedSettingsProgressViewController::progressCount(bool validated, qint64 unreadable) const {
    const auto session = viewModel_->getActiveSession();
    if (!session)
        return unreadable;
    const auto progress = session->progressViewDetailsModel();
    return decimal(validated ? progress->validatedDeviceCount() : progress->deviceCount(), unreadable);
}

void SharedSettingsProgressViewController::initializePergolaFlow() {
    deviceFound_.clear();
    deviceValidation_.clear();
    finalDeviceStatus_.clear();
    view_->setStepState(1, QStringLiteral("Success"));
    for (int step = 2; step <= 5; ++step)
        view_->setStepState(step, QString());
    updateStepAccessibility(2, PergolaState::Inactive);
    view_->setText(QStringLiteral("lblDeviceReceivedInvitationCount"), formattedText(SharedSettingsLocalizations::DeviceReceivedInvitation(), qint64(0)));
    for (int step = 2; step <= 5; ++step)
        drawStep(step, PergolaState::Inactive);
    hideErrorView();
}

void SharedSettingsProgressViewController::updateDeviceCountUI() {
    onMain([](SharedSettingsProgressViewController& self) {
        const auto session = self.viewModel_->getActiveSession();
        if (!session) {
            TS_LOG_INFO_IN(Screen, "updateDeviceCountUI()Active session not found.");
            return;
        }
        const qint64 count = self.progressCount(false, -1);
        const PergolaState state = count < 1 ? PergolaState::Inactive : PergolaState::Successful;
        self.drawStep(2, state);
        const bool iOS = platform::stringValue(session->customerSessionInfo().value(QStringLiteral("iOSSession"))) == QLatin1String("YES");
        self.deviceFound_ = count < 0 ? QString() : deviceCountMessage(count, iOS);
        self.view_->setText(QStringLiteral("lblDeviceCount"), formattedText(SharedSettingsLocalizations::DeviceFound(), qint64(count)));
        self.updateStepAccessibility(3, state);
        self.generateDeviceInformation();
        self.updateErrorMessage();
    });
}

void SharedSettingsProgressViewController::updateDeviceReceivedInvitationUI() {
    onMain([](SharedSettingsProgressViewController& self) {
        if (!self.viewModel_->getActiveSession())
            return;
        const qint64 devices = self.progressCount(false, 0);
        const qint64 validated = self.progressCount(true, 0);
        const PergolaState state = validated != 0 ? PergolaState::Successful : PergolaState::Inactive;
        self.drawStep(3, state);
        self.deviceValidation_ =
            validated < 1 || devices >= validated
                ? deviceReceivedInvitationMessage(devices, validated, platform::Bundle::main().preferredLocalization())
                : QString();
        self.view_->setText(QStringLiteral("lblDeviceReceivedInvitationCount"), formattedText(SharedSettingsLocalizations::DeviceReceivedInvitation(), qint64(validated)));
        self.updateStepAccessibility(4, state);
        self.generateDeviceInformation();
        self.updateErrorMessage();
    });
}

void SharedSettingsProgressViewController::updateTCAcceptedUI() {
    onMain([](SharedSettingsProgressViewController& self) {
        const auto session = self.viewModel_->getActiveSession();
        if (!session)
            return;
        const PergolaState state =
            session->progressViewDetailsModel()->tcAccepted() == QLatin1String("YES") ? PergolaState::Successful : PergolaState::Failure;
        self.drawStep(4, state);
        self.updateStepAccessibility(5, state);
    });
}

void SharedSettingsProgressViewController::updateSessionStatusUI() {
    onMain([](SharedSettingsProgressViewController& self) {
        const auto session = self.viewModel_->getActiveSession();
        if (!session)
            return;
        const QString status = session->progressViewDetailsModel()->customerSessionStatus();
        const PergolaState state = status == QLatin1String("Settings") || status == QLatin1String("StartScreenSend")
                                       ? PergolaState::Successful
                                       : PergolaState::Failure;
        self.drawStep(5, state);
        self.updateStepAccessibility(6, state);
    });
}

void SharedSettingsProgressViewController::updateCustomerSessionStatusUI(const std::optional<QString>& status) {
    stopProgressView();
    if (status == QStringLiteral("Success")) {
        drawStep(4, PergolaState::Successful);
        updateStepAccessibility(4, PergolaState::Successful);
        drawStep(5, PergolaState::Successful);
        updateStepAccessibility(5, PergolaState::Successful);
        hidePergolaFlow();
    } else {
        drawStep(5, PergolaState::Failure);
        updateStepAccessibility(5, PergolaState::Failure);
    }
    for (int step = 2; step <= 4; ++step)
        view_->setStepLabelDone(step, false);
    generateDeviceInformation();
    updateErrorMessage();
}

void SharedSettingsProgressViewController::generateDeviceInformation() {
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(Screen, "generateDeviceInformation()Active session not found.");
        return;
    }
    const qint64 devices = progressCount(false, 0);
    const qint64 validated = progressCount(true, 0);
    const QVariant state = session->progressViewDetailsModel()->sessionUserInfo().value(QStringLiteral("deviceState"));
    const DeviceSummary summary = deviceSummary(devices, validated, platform::isDictionary(state) ? std::optional(state.toMap()) : std::nullopt,
                                                platform::Bundle::main().preferredLocalization());
    finalDeviceStatus_ = summary.finalDeviceStatus;
    if (summary.termsAccepted) {
        drawStep(3, PergolaState::Successful);
        updateStepAccessibility(4, PergolaState::Successful);
        drawStep(4, PergolaState::Successful);
        updateStepAccessibility(5, PergolaState::Successful);
    }
    if (summary.deviceValidation) {
        deviceValidation_ = *summary.deviceValidation;
        view_->setText(QStringLiteral("lblDeviceReceivedInvitationCount"),
                       formattedText(SharedSettingsLocalizations::DeviceReceivedInvitation(), qint64(summary.receivedForTitle.value_or(0))));
    }
    updateErrorMessage();
}

void SharedSettingsProgressViewController::updateErrorMessage() {
    view_->setText(QStringLiteral("lblDeviceSessionInfoMessage"), deviceSummaryText(deviceFound_, deviceValidation_, finalDeviceStatus_));
}

// --- spinner, tracker and error area ----------------------------------------------------------------

void SharedSettingsProgressViewController::startProgressView() {
    view_->setAnimating(true);
    for (const char* element : {"progressIndicator", "progressLabel", "progressView"})
        view_->setShown(QLatin1String(element), true);
    onMain([](SharedSettingsProgressViewController& self) { self.view_->announce(SSTAccessiblities::ProgressConnecting()); },
           std::chrono::milliseconds(500));
}

void SharedSettingsProgressViewController::stopProgressView() {
    view_->setAnimating(false);
    for (const char* element : {"progressIndicator", "progressLabel", "progressView"})
        view_->setShown(QLatin1String(element), false);
}

void SharedSettingsProgressViewController::showPergolaFlow() {
    view_->setShown(QStringLiteral("pergolaStateFlow"), true);
    view_->setShown(QStringLiteral("lblDeviceSessionInfoMessage"), true);
}

void SharedSettingsProgressViewController::hidePergolaFlow() {
    view_->setShown(QStringLiteral("pergolaStateFlow"), false);
    view_->setShown(QStringLiteral("lblDeviceSessionInfoMessage"), false);
}

void SharedSettingsProgressViewController::showErrorView() {
    view_->setShown(QStringLiteral("errorOptionsView"), true);
    view_->setShown(QStringLiteral("errorMessageLabel"), true);
    view_->setShown(QStringLiteral("helpLinkLabel"), !TSUserSession::currentSession()->isRetailUnit());
}

void SharedSettingsProgressViewController::hideErrorView() {
    onMain([](SharedSettingsProgressViewController& self) { self.view_->announce(SSTAccessiblities::ProgressConnecting()); },
           std::chrono::milliseconds(100));
    for (const char* element : {"errorOptionsView", "errorMessageLabel", "helpLinkLabel"})
        view_->setShown(QLatin1String(element), false);
}

bool SharedSettingsProgressViewController::isErrorShown() const {
    return view_->isShown(QStringLiteral("errorOptionsView"));
}

void SharedSettingsProgressViewController::presentSessionError(const std::optional<platform::Error>& error) {
    onMain([error](SharedSettingsProgressViewController& self) {
        if (!self.view_->hasWindow())
            return;
        self.view_->setWindowSize(1020, 615);
        if (error)
            self.presentError(*error);
    });
}

QString SharedSettingsProgressViewController::errorStringWithErrorCode(const QString& text) const {
    const auto session = viewModel_->getActiveSession();
    if (!session)
        return QString();
    const QVariant reason = session->progressViewDetailsModel()->sessionUserInfo().value(QStringLiteral("sessionEndedReason"));
    if (platform::isString(reason) && !reason.toString().isEmpty())
        return text + QStringLiteral(" (Code ") + reason.toString() + QLatin1Char(')');
    return text;
}

void SharedSettingsProgressViewController::presentError(const platform::Error& error) {
    stopProgressView();
    showPergolaFlow();
    updateCustomerSessionStatusUI(QStringLiteral("Failure"));
    TSUtility::reloadIXSCacheAtConnect();
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(Screen, "presentError(_:)Active session not found.");
        return;
    }
    const QVariantMap progressInfo = session->progressViewDetailsModel()->sessionUserInfo();
    const QVariant continued = progressInfo.value(QStringLiteral("isClickedOnContinueSessionForTimerAlert"));
    shownError_ = error;
    view_->setText(QStringLiteral("errorMessageLabel"), error.localizedDescription());
    view_->setButton(QStringLiteral("errorEndSessionButton"), localizedText(QStringLiteral("LOC_EndSession")), EndSessionTag);
    view_->setButton(QStringLiteral("errorRetryButton"), localizedText(QStringLiteral("LOC_TSReConnect")), RecoverTag);
    view_->setEnabled(QStringLiteral("errorEndSessionButton"), true);
    view_->setEnabled(QStringLiteral("errorRetryButton"), true);
    const QString domain = error.domain();
    const QString maskedCustomer = session->corvanaIDDetail().getMaskCorvanaID();
    const QString spamText = localizedFormat(QStringLiteral("LOC_SessionCreationSpamFailed"), maskedCustomer);
    if (domain == QLatin1String("UserDeclined")) {
        drawStep(4, PergolaState::Failure);
        updateStepAccessibility(5, PergolaState::Failure);
        view_->setButton(QStringLiteral("errorRetryButton"), localizedText(QStringLiteral("LOC_TSTryAgain")), RecoverTag);
    } else if (domain == QLatin1String("RemoteUserDisconnected")) {
        // Reconnect stays where every other error's recovery is.
        drawStep(4, PergolaState::Failure);
        updateStepAccessibility(5, PergolaState::Failure);
    } else if (domain == QLatin1String("UserDidNotAnswer")) {
        view_->setButton(QStringLiteral("errorRetryButton"), localizedText(QStringLiteral("LOC_TSTryAgain")), RecoverTag);
    } else if (domain == QLatin1String("kTSServerResponseErrorDomain")) {
        // The service's refusal: its own text, else the spam text, shown.
        const QVariant described = error.userInfo().value(platform::Error::LocalizedDescriptionKey);
        view_->setText(QStringLiteral("errorMessageLabel"), platform::isString(described) ? described.toString() : spamText);
        view_->setEnabled(QStringLiteral("errorRetryButton"), false);
    } else if (domain == QLatin1String("com.corvana.Tessera.app") && error.code() == 1096) {
        view_->setEnabled(QStringLiteral("errorRetryButton"), false);
        view_->setEnabled(QStringLiteral("errorEndSessionButton"), true);
    }
    if (error.code() >= 0 && error.code() <= 3) {
        view_->setDefaultButton(QStringLiteral("errorRetryButton"));
        const QVariant described = error.userInfo().value(platform::Error::LocalizedDescriptionKey);
        if (platform::isString(described))
            view_->setText(QStringLiteral("errorMessageLabel"), errorStringWithErrorCode(described.toString()));
    }
    if (!sessionView_)
        return;
    const QString recovering = QStringLiteral("errorRetryButton");
    if (platform::isBool(continued) && continued.toBool())
        view_->setEnabled(recovering, false);
    const std::optional<QVariant> limitValue = TSConfigurationManager::loadedValueForName(QStringLiteral("TS_MAX_RETRIES_FOR_INVITE_DECLINE"));
    const qint64 limit = limitValue ? (platform::isNumber(*limitValue) || platform::isString(*limitValue) ? decimal(platform::stringValue(*limitValue), 0) : 0) : -1;
    const QVariant declines = viewModel_->privateUserInfo().contains(QStringLiteral("SessionInviteDeclineCount"))
                                  ? viewModel_->privateUserInfo().value(QStringLiteral("SessionInviteDeclineCount"))
                                  : progressInfo.value(QStringLiteral("SessionInviteDeclineCount"));
    const bool tooManyDeclines = limit >= 1 && platform::isNumber(declines) && platform::integerValue(declines) == limit;
    const QVariant spam = progressInfo.value(QStringLiteral("SessionSpamBlock"));
    if (tooManyDeclines || (platform::isNumber(spam) && platform::integerValue(spam) == 1)) {
        view_->setEnabled(recovering, false);
        view_->setText(QStringLiteral("errorMessageLabel"), errorStringWithErrorCode(spamText));
        TS_LOG_INFO_IN(Screen, "TS_DISABLED_RETRY_AFTER_MULTIPLE_INVITE_DECLINES");
    }
    showErrorView();
}

// --- recovery --------------------------------------------------------------------------------------

void SharedSettingsProgressViewController::handleRetryEndSession(const QString& button) {
    TS_LOG_INFO_IN(Screen, "handleRetryEndSession(_:)");
    startProgressView();
    if (shownError_) {
        if (view_->buttonTag(button) == EndSessionTag)
            endSession();
        else
            retrySession();
    }
    hideErrorView();
}

void SharedSettingsProgressViewController::didClickHyperlink() {
    application_->launchPlexaOrWindlass();
}

void SharedSettingsProgressViewController::endSession() {
    TS_LOG_INFO_IN(Screen, "endSession()");
    onMain([](SharedSettingsProgressViewController& self) {
        if (self.view_->hasWindow())
            self.view_->closeWindow();
    });
}

void SharedSettingsProgressViewController::retrySession() {
    TS_LOG_INFO_IN(Screen, "retrySession(_:)");
    const QVariantMap profile = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile")).toMap();
    const QVariant autoLogin = profile.value(QStringLiteral("autoLogin"));
    if (!(platform::isNumber(autoLogin) && platform::integerValue(autoLogin) == 1)) {
        executeReconnectSession();
        return;
    }
    const qint32 state = TSUserSession::currentSession()->autoRegistrationState();
    if (state == 2) {
        executeReconnectSession();
        return;
    }
    if (state > 2)
        TSUserSession::currentSession()->initiateGetNewToken();
    // The spinner would run on with nothing under way: the error area stays.
    const std::optional<platform::Error> error = shownError_;
    onMain([error](SharedSettingsProgressViewController& self) {
        self.stopProgressView();
        if (error)
            self.presentError(*error);
    });
}

void SharedSettingsProgressViewController::executeReconnectSession() {
    const auto session = viewModel_->getActiveSession();
    if (session) {
        session->progressViewDetailsModel()->setValidatedDeviceCount(QStringLiteral("0"));
        view_->setText(QStringLiteral("lblDeviceReceivedInvitationCount"), formattedText(SharedSettingsLocalizations::DeviceReceivedInvitation(), qint64(0)));
    }
    if (!sessionView_)
        return;
    sessionView_->closeSession();
    initializePergolaFlow();
    showPergolaFlow();
    updateErrorMessage();
    if (!session) {
        TS_LOG_INFO_IN(Screen, "executeReconnectSession()Active session not found.");
        return;
    }
    session->progressViewDetailsModel()->setSessionUserInfoValue(QStringLiteral("reconnectScenario"), QStringLiteral("YES"));
    session->setCustomerSessionInfoValue(QStringLiteral("session_status_update"), QVariant());
    const std::weak_ptr<SharedSettingsProgressViewController> weak = weak_from_this();
    viewModel_->executeInitiateSessionAPI([weak](const std::optional<QVariantMap>& reply, const platform::OptionalError& error) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->onMain([reply, error](SharedSettingsProgressViewController& screen) {
            if (error) {
                TS_LOG_ERROR_IN(Screen, "Shared Settings Reconnect Initiation Failed with error=%@", platform::description(*error));
                screen.presentSessionError(*error);
                return;
            }
            const std::optional<SessionInfo> info = SharedSettingsUtility::shared()->decode<SessionInfo>(reply.value_or(QVariantMap()));
            if (!info || !info->sessionDetails) {
                // An answer without a session: the error area, not a spinner without end.
                screen.presentSessionError(platform::Error(QStringLiteral("TSReconnectFailure"), 1, SharedSettingsLocalizations::ReconnectingErrorMessage()));
                return;
            }
            const auto active = screen.viewModel_->getActiveSession();
            if (!active)
                return;
            active->setSessionInitiationDetails(info);
            if (const auto delegate = screen.delegate_.lock())
                delegate->sessionInit();
            screen.createSessionView();
        });
    });
}

// --- the delegate's ------------------------------------------------------------------------------

void SharedSettingsProgressViewController::sessionInit() {
    if (const auto delegate = delegate_.lock())
        delegate->sessionInit();
}

void SharedSettingsProgressViewController::customerDeviceInfo(const QVariantMap& info) {
    if (const auto delegate = delegate_.lock())
        delegate->customerDeviceInfo(info);
}

} // namespace tessera
