#include "app/console/TSOutpostScreenSharingRequestViewController.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/console/ConsoleErrors.h"
#include "app/console/KeySharing.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/ApplicationNotifications.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/SSTAccessiblities.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "app/requestflow/ConsoleSAMLSignIn.h"
#include "app/signin/CompanionLaunchLink.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "platform/AlertPresenter.h"
#include "platform/ApplicationLauncher.h"
#include "platform/Value.h"

namespace tessera {

namespace {

const char* const Function = "-[TSOutpostScreenSharingRequestViewController]";
const QString Success = QStringLiteral("Success");
const QString Failure = QStringLiteral("Failure");
const QColor Grey{125, 125, 125};

QString text(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    return platform::isString(value) ? value.toString() : QString();
}

struct StepOutlets {
    int step;
    int tag;
    const char* state;
    const char* message;
    const char* bold;
    const char* colour;
    const char* caption;
};
// Steps 1 to 5.
const StepOutlets stepOutlets[] = {
    {1, TSOutpostScreenSharingRequestViewController::LaunchTag, "launchOutpostState", "launchOutpostMessage",
     "launchOutpostProgressLabelFontBold", "launchOutpostLabelColor", "launchOutpostLabel"},
    {2, TSOutpostScreenSharingRequestViewController::KeyTag, "shareSessionKeyState", "shareSessionKeyMessage",
     "shareSessionKeyProgressLabelFontBold", "shareSessionKeyLabelColor", "shareSessionKeyLabel"},
    {3, TSOutpostScreenSharingRequestViewController::DownloadedTag, "customerDownloadedState", "customerDownloadedMessage",
     "downloadStartedProgressLabelFontBold", "customerDownloadedLabelColor", "downloadStartedLabel"},
    {4, TSOutpostScreenSharingRequestViewController::LaunchingTag, "customerLaunchingState", "customerLaunchingMessage",
     "customerLaunchingProgressLabelFontBold", "customerLaunchingLabelColor", "customerLaunchingLabel"},
    {5, TSOutpostScreenSharingRequestViewController::JoinedTag, "customerJoinedState", "customerJoinedMessage",
     "customerJoinedProgressLabelFontBold", "customerJoinedLabelColor", "customerJoinedLabel"},
};
const StepOutlets* stepOfTag(int tag) {
    for (const StepOutlets& outlets : stepOutlets)
        if (outlets.tag == tag)
            return &outlets;
    return nullptr;
}
const StepOutlets* stepOfKey(const QString& key) {
    for (const StepOutlets& outlets : stepOutlets)
        if (key == QLatin1String(outlets.state))
            return &outlets;
    return nullptr;
}

QString configuredText(const QString& name) {
    const std::optional<QVariant> value = TSConfigurationManager::loadedValueForName(name);
    return value ? platform::stringValue(*value) : QString();
}

} // namespace

std::shared_ptr<TSOutpostScreenSharingRequestViewController> TSOutpostScreenSharingRequestViewController::create(
    std::unique_ptr<console::ConsoleRequestView> view, std::shared_ptr<const ConsoleApplication> application, platform::QueuePtr mainQueue) {
    return std::shared_ptr<TSOutpostScreenSharingRequestViewController>(
        new TSOutpostScreenSharingRequestViewController(std::move(view), std::move(application), std::move(mainQueue)));
}

TSOutpostScreenSharingRequestViewController::TSOutpostScreenSharingRequestViewController(
    std::unique_ptr<console::ConsoleRequestView> view, std::shared_ptr<const ConsoleApplication> application, platform::QueuePtr mainQueue)
    : view_(std::move(view)), application_(std::move(application)), mainQueue_(mainQueue ? mainQueue : operations::mainQueue()), expiry_(mainQueue_),
      windowTimer_(mainQueue_) {}

TSOutpostScreenSharingRequestViewController::~TSOutpostScreenSharingRequestViewController() {
    cleanupObjectsBeforeRemovingOutpostWindowController();
    stepObserver_.reset();
}

QWidget* TSOutpostScreenSharingRequestViewController::view() {
    return view_->widget();
}

void TSOutpostScreenSharingRequestViewController::onMain(std::function<void(TSOutpostScreenSharingRequestViewController&)> work) {
    mainQueue_->async([weak = weak_from_this(), work = std::move(work)] {
        if (const auto self = weak.lock())
            work(*self);
    });
}

// --- the request's facts -------------------------------------------------------

bool TSOutpostScreenSharingRequestViewController::isStandaloneSessionFromQuillet() {
    const auto window = window_.lock();
    return window ? window->isStandaloneSessionFromQuillet() : true;
}

bool TSOutpostScreenSharingRequestViewController::isTrainingSessionInitiated() {
    const auto window = window_.lock();
    return window && window->isTrainingSessionInitiated();
}

bool TSOutpostScreenSharingRequestViewController::advisorEnteredMode() {
    return standaloneRequest();
}

bool TSOutpostScreenSharingRequestViewController::standaloneRequest() {
    return application_->mode()->isStandalone() || (application_->isAdvisorHasStandaloneAccess() && isStandaloneSessionFromQuillet())
        || isTrainingSessionInitiated();
}

bool TSOutpostScreenSharingRequestViewController::joinedInConsole() const {
    return text(quilletSessionInfo_, "ssType") == QLatin1String("RA")
        && platform::boolValue(quilletSessionInfo_.value(QStringLiteral("isJoinOutpostSessionSuccesful")));
}

bool TSOutpostScreenSharingRequestViewController::consoleRunning() const {
    const QString identifier = configuredText(QStringLiteral("OUTPOST_BUNDLE_IDENTIFIER"));
    return !identifier.isEmpty() && !platform::ApplicationLauncher::shared()->runningApplicationsWithBundleIdentifier(identifier).isEmpty();
}

void TSOutpostScreenSharingRequestViewController::setRecordValue(const QString& key, const QVariant& value) {
    if (currentSession_)
        currentSession_->setUserInfoValue(key, value);
}

QString TSOutpostScreenSharingRequestViewController::recordText(const QString& key) const {
    return currentSession_ ? platform::stringValue(currentSession_->userInfo().value(key)) : QString();
}

// --- set-up ---------------------------------------------------------------------

void TSOutpostScreenSharingRequestViewController::viewDidLoad() {
    if (currentSession_)
        for (const StepOutlets& outlets : stepOutlets) {
            setRecordValue(QLatin1String(outlets.bold), QStringLiteral("NO"));
            setRecordValue(QLatin1String(outlets.colour), Grey);
        }
    view_->setShown(QStringLiteral("sessionKeyExpireKeyView"), false);
    if (advisorEnteredMode())
        showVerbalEmailOptionsOnly();
    for (const char* popup : {"countriesPopupButton", "chatLanguagesPopupButton", "emailLanguagesPopupButton"})
        view_->setItems(QLatin1String(popup), {});
    registerObservers();
    externalKey_.clear();
    view_->setShown(QStringLiteral("refreshProgressIndicator"), true);
    view_->setShown(QStringLiteral("chatSessionKeyProgressIndicator"), false);
    view_->setShown(QStringLiteral("emailSessionKeyProgressIndicator"), false);
    initializeOutpostProgressStatusLabels();
    for (const StepOutlets& outlets : stepOutlets) {
        console::StepLook look = view_->step(outlets.step);
        look.titleColour = Grey;
        view_->setStep(outlets.step, look);
    }
    TSConfigurationManager::configurationForName(QStringLiteral("OUTPOST_CLIENT_URL"), [weak = weak_from_this()](
                                                                                           const QVariant& value, const platform::OptionalError&) {
        // A name the configuration lacks leaves the layout's text.
        const auto self = weak.lock();
        if (!self || !value.isValid())
            return;
        const QString address = platform::stringValue(value);
        self->onMain([address](TSOutpostScreenSharingRequestViewController& controller) {
            controller.view_->setText(QStringLiteral("outpostCustomerUrl"), address);
        });
    });
}

void TSOutpostScreenSharingRequestViewController::viewWillAppear() {
    view_->setShown(QStringLiteral("errorMailButton"), false);
    view_->setText(QStringLiteral("emailTextField"), QString());
    for (const char* button : {"outpostRepConsoleLaunchButton", "outpostProgressRelaunchButton"})
        view_->setToolTip(QLatin1String(button), localizedText(QStringLiteral("LOC_OutpostRepConsoleToolTip")));
    for (const char* button : {"refreshSessionKeyButton", "chatSessionKeyRefreshButton", "emailSessionKeyRefreshButton"})
        view_->setToolTip(QLatin1String(button), localizedText(QStringLiteral("LOC_RefreshKeyToolTip")));
}

void TSOutpostScreenSharingRequestViewController::initilizeOutpostRequestControllerWithQuilletSessionInfo() {
    if (const auto window = window_.lock())
        quilletSessionInfo_ = window->quilletSessionInfo();
    TSUtility::outpostRepresentativeConsoleDetails([weak = weak_from_this()](const std::optional<QVariantMap>& details) {
        if (const auto self = weak.lock())
            self->onMain([details](TSOutpostScreenSharingRequestViewController& controller) { controller.consoleCheck(details); });
    });
    updateOutpostLaunchScreen();
    const std::optional<QVariant> terms = TSConfigurationManager::loadedValueForName(QStringLiteral("SHOW_T_AND_C_LABEL"));
    if (terms && platform::stringValue(*terms) == QLatin1String("NO"))
        view_->setText(QStringLiteral("customerJoinedLabel"), localizedText(QStringLiteral("LOC_AdvisorJoinedTitle")));
}

void TSOutpostScreenSharingRequestViewController::consoleCheck(const std::optional<QVariantMap>& details) {
    if (!details || !details->contains(QStringLiteral("outpostAppPath"))) {
        TSEventManager::logEventWithEventId(3021, QStringLiteral("Outpost Representative Console not Installed while launching."));
        outpostError_ = console::consoleError(console::NotInstalled);
    }
    if (outpostError_) {
        enableTheErrorViewWithError(*outpostError_);
        return;
    }
    const QString installed = text(*details, "outpostVersion");
    const QString expected = text(*details, "outpostAppLatestVersion");
    if (!installed.isEmpty() && !expected.isEmpty()) {
        if (console::consoleVersionMatches(installed, expected)) {
            TS_LOG_INFO_IN(Function, "Latest Outpost Version is available in viewDidLoad");
            outpostError_.reset();
        } else {
            TSEventManager::logEventWithEventId(3050, QStringLiteral("Outpost Representative Console version mismatch."));
            outpostError_ = console::consoleError(console::VersionMismatch);
        }
    }
    if (outpostError_) {
        enableTheErrorViewWithError(*outpostError_);
        return;
    }
    checkForJoinSessionError();
    if (outpostError_)
        return;
    // Connect waits for a typed case id; a host's request has its own case
    // id and nothing to type, so its Connect stays as it is.
    if (joinedInConsole())
        initializeViewForConsultTransferScenario();
    else if (delegate_ && advisorEnteredMode())
        delegate_->enableConnectButton(false);
}

void TSOutpostScreenSharingRequestViewController::updateOutpostLaunchScreen() {
    if (!delegate_)
        return;
    const console::LaunchScreenFields fields = console::launchScreenFor(advisorEnteredMode(), text(quilletSessionInfo_, "CASEID"));
    if (fields.enableConnect)
        delegate_->enableConnectButton(*fields.enableConnect);
    delegate_->hideQuilletCaseId(fields.hideHostCaseId);
    delegate_->hideCustomerCaseId(fields.hideCustomerCaseId);
    if (fields.hostCaseIdText)
        delegate_->updateCaseIdField(*fields.hostCaseIdText);
    if (fields.customerCaseIdText)
        delegate_->updateCustomerCaseId(*fields.customerCaseIdText);
    if (fields.hideCaseIdLabel)
        delegate_->hideCaseIdField(true);
}

void TSOutpostScreenSharingRequestViewController::showOutpostScreenSharingRequestView(const QString& caseId) {
    if (outpostError_) {
        view_->setErrorMark(true);
        view_->setShown(QStringLiteral("errorView"), true);
    } else if (joinedInConsole()) {
        TS_LOG_INFO_IN(Function, "Tier2 advisor outpost join session successful, skipping initial load of parameters for initial view.");
    } else {
        const bool advisorEntered = advisorEnteredMode();
        bool enable = true;
        if (advisorEntered && delegate_) {
            delegate_->updateCustomerCaseId(caseId);
            const std::optional<QString> typed = delegate_->getCustomerCaseId();
            enable = typed && typed->size() > 2;
        }
        if (delegate_) {
            delegate_->enableConnectButton(enable);
            delegate_->hideInfoMessage(!advisorEntered);
        }
        view_->setErrorMark(false);
        view_->setShown(QStringLiteral("errorView"), false);
    }
}

void TSOutpostScreenSharingRequestViewController::populateDefaultQuilletValues() {
    if (application_->mode()->isStandalone() || quilletSessionInfo_.isEmpty())
        return;
    const QString email = text(quilletSessionInfo_, "CUSTOMER_EMAIL").trimmed();
    if (!email.isEmpty())
        view_->setText(QStringLiteral("emailTextField"), email);
    const QString locale = text(quilletSessionInfo_, "CUSTOMER_LOCALE").trimmed();
    if (locale.isEmpty())
        return;
    const std::optional<QString> country = console::countryForLocaleCode(countryLanguagesDict_, locale);
    if (!country || country->isEmpty())
        return;
    TS_LOG_INFO_IN(Function, "TWS Country Name:%@", *country);
    if (view_->items(QStringLiteral("countriesPopupButton")).contains(*country)) {
        view_->selectItem(QStringLiteral("countriesPopupButton"), *country);
        countriesPopUpButtonAction();
    }
    const QVariantMap languages = countryLanguagesDict_.value(*country).toMap();
    for (auto it = languages.cbegin(); it != languages.cend(); ++it) {
        if (platform::stringValue(it.value()) != locale)
            continue;
        if (!view_->items(QStringLiteral("emailLanguagesPopupButton")).contains(it.key()))
            return;
        selectedLocaleTitle_ = locale;
        view_->selectItem(QStringLiteral("emailLanguagesPopupButton"), it.key());
        view_->selectItem(QStringLiteral("chatLanguagesPopupButton"), it.key());
        executeForChatTextApiWithLocale(selectedLocaleTitle_);
        return;
    }
}

// --- connect, sign-in and the console ---------------------------------------------------

void TSOutpostScreenSharingRequestViewController::connectOutpostSession() {
    executeForFetchingCountriesLanguagesList();
    view_->setShown(QStringLiteral("doneButton"), true);
    view_->setShown(QStringLiteral("clickDoneStatusMessageLabel"), true);
    outpostSignIn(true);
    const console::InitialMode mode =
        console::initialShareMode(advisorEnteredMode(), text(quilletSessionInfo_, "COMMUNICATION_TYPE"));
    view_->setOn(QStringLiteral("chatButton"), mode.mode == console::ShareMode::Chat);
    view_->setEnabled(QStringLiteral("chatButton"), mode.chatEnabled);
    if (mode.mode == console::ShareMode::Voice) {
        view_->setEnabled(QStringLiteral("verbalButton"), true);
        view_->setOn(QStringLiteral("verbalButton"), true);
    }
    selectCommunicationMode(static_cast<int>(mode.mode));
    if (mode.voiceOnlyLayout)
        showVerbalEmailOptionsOnly();
    TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("SessionType.Outpost_Session"),
                                                     QStringLiteral("TSOutpostScreenSharingRequestViewController"),
                                                     QStringLiteral("Outpost Session"));
    outpostHandleTime_ = QDateTime::currentDateTimeUtc();
}

void TSOutpostScreenSharingRequestViewController::outpostSignIn(bool fetch) {
    const QVariantMap profile = TSUserSession::currentSession()->info().value(QStringLiteral("outpostProfile")).toMap();
    const QVariant saml = profile.value(QStringLiteral("isSAMLEnabled"));
    if (!(platform::isNumber(saml) && platform::integerValue(saml) == 1)) {
        TSEventManager::logEventWithEventId(3085, QStringLiteral("Outpost Rep Console Launched"));
        TSUtility::launchOutpostRepConsole([](const platform::OptionalError& error) {
            TS_LOG_INFO_IN(Function, "Outpost launchError=%@", error ? platform::description(*error) : QStringLiteral("(null)"));
        });
        if (fetch && !outpostError_)
            fetchOutpostSessionKey();
        return;
    }
    TS_LOG_INFO_IN(Function, "SAML LAUNCH BRC");
    if (fetch)
        startOutpostSignInProgressIndicatorFields();
    view_->setEnabled(QStringLiteral("tesseraImageButton"), false);
    view_->setEnabled(QStringLiteral("iOSImageButton"), false);
    enableOutpostLaunchButtons(false);
    const auto signIn = ConsoleSAMLSignIn::shared();
    signIn->authenticateAndLaunch([weak = weak_from_this(), signIn, fetch](const QString& token, const platform::OptionalError& error) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->onMain([signIn, token, error, fetch](TSOutpostScreenSharingRequestViewController& controller) {
            controller.stopOutpostSignInProgressIndicatorFields();
            if (error) {
                controller.enableTheErrorViewWithError(*error);
                controller.view_->setEnabled(QStringLiteral("tesseraImageButton"), true);
                controller.view_->setEnabled(QStringLiteral("iOSImageButton"), true);
                controller.enableOutpostLaunchButtons(true);
                return;
            }
            if (token.isEmpty())
                return;
            const std::weak_ptr<TSOutpostScreenSharingRequestViewController> weakController = controller.weak_from_this();
            // The console starts off the main queue; the launch buttons come
            // back five seconds after it has.
            platform::Queue::global()->async([signIn, token, weakController] {
                signIn->launchWithToken(token, [weakController] {
                    if (const auto started = weakController.lock())
                        started->mainQueue_->after(std::chrono::seconds(5), [weakController] {
                            if (const auto later = weakController.lock())
                                later->enableOutpostLaunchButtons(true);
                        });
                });
            });
            if (fetch && !controller.outpostError_)
                controller.fetchOutpostSessionKey();
        });
    });
}

void TSOutpostScreenSharingRequestViewController::launchRepConsole() {
    bringSessionKeyWindowToFront();
    outpostSignIn(false);
}

void TSOutpostScreenSharingRequestViewController::enableOutpostLaunchButtons(bool enabled) {
    for (const char* button : {"outpostProgressRelaunchButton", "outpostRepConsoleLaunchButton", "outpostProgressRelaunchButton2",
                               "outpostRepConsoleLaunchButton2"})
        view_->setEnabled(QLatin1String(button), enabled);
}

void TSOutpostScreenSharingRequestViewController::registerObservers() {
    if (!observers_.empty())
        return;
    auto& centre = platform::NotificationCenter::defaultCenter();
    const std::weak_ptr<TSOutpostScreenSharingRequestViewController> weak = weak_from_this();
    observers_.push_back(centre.addObserver(TSUserSession::OutpostAppStatusNotification, nullptr, [weak](const platform::Notification& note) {
        if (const auto self = weak.lock())
            self->receivedNewNotificationForOutpostAppStatus(note);
    }));
    observers_.push_back(centre.addObserver(ApplicationNotifications::AppStatus, nullptr, [weak](const platform::Notification&) {
        if (const auto self = weak.lock())
            self->receivedNotificationForAppOfflineState();
    }));
}

void TSOutpostScreenSharingRequestViewController::receivedNewNotificationForOutpostAppStatus(const platform::Notification& notification) {
    if (notification.userInfo.isEmpty())
        return;
    TS_LOG_INFO_IN(Function, "Successfully received the Outpost App Status notification from AppDelegate:%@",
                   loggable(QVariant(notification.userInfo)));
    const QVariant code = notification.userInfo.value(QStringLiteral("STATUS_CODE"));
    if (!code.isValid())
        return;
    // Posted from the console monitor's thread: only the record is written.
    const auto session = currentSession_;
    if (!session)
        return;
    if (platform::integerValue(code) == 0)
        session->setUserInfoValue(QStringLiteral("launchOutpostState"), Success);
    else if (!consoleRunning())
        session->setUserInfoValue(QStringLiteral("launchOutpostState"), Failure);
}

void TSOutpostScreenSharingRequestViewController::receivedNotificationForAppOfflineState() {
    onMain([](TSOutpostScreenSharingRequestViewController& self) {
        self.view_->setEnabled(QStringLiteral("refreshSessionKeyButton"), false);
        self.view_->setEnabled(QStringLiteral("sessionKeyButton"), false);
    });
}

// --- the busy overlay and the key panel -------------------------------------------------

void TSOutpostScreenSharingRequestViewController::centre(const QString& panel) {
    view_->attach(panel);
}

void TSOutpostScreenSharingRequestViewController::startProgressIndicatorFields() {
    view_->setAnimating(QStringLiteral("progressIndicator"), true);
    view_->setShown(QStringLiteral("progressView"), true);
}

void TSOutpostScreenSharingRequestViewController::stopProgressIndicatorFields() {
    view_->setAnimating(QStringLiteral("progressIndicator"), false);
    view_->setShown(QStringLiteral("progressView"), false);
}

void TSOutpostScreenSharingRequestViewController::startOutpostSignInProgressIndicatorFields() {
    view_->setText(QStringLiteral("progressMessage"), localizedText(QStringLiteral("LOC_SigningMessage")));
    centre(QStringLiteral("progressView"));
    startProgressIndicatorFields();
}

void TSOutpostScreenSharingRequestViewController::stopOutpostSignInProgressIndicatorFields() {
    stopProgressIndicatorFields();
    view_->detach(QStringLiteral("progressView"));
}

void TSOutpostScreenSharingRequestViewController::showOutpostContainerView() {
    initializeOutpostProgressStatusLabels();
    displaySessionExpiry();
    view_->setShown(QStringLiteral("sessionKeyCoreView"), true);
    view_->moveInto(QStringLiteral("sessionKeyCoreView"), QStringLiteral("sessionKeyCoreContainerView"));
    centre(QStringLiteral("outpostContainerView"));
    view_->setShown(QStringLiteral("outpostContainerView"), true);
}

void TSOutpostScreenSharingRequestViewController::bringTesseraWindowToFront() {
    TS_LOG_INFO_IN(Function, "Bring Tessera window to front");
    view_->bringWindowToFront();
    windowTimer_.cancel();
}

// --- closing -------------------------------------------------------------------------------

void TSOutpostScreenSharingRequestViewController::closeWindow() {
    view_->closeWindow();
}

void TSOutpostScreenSharingRequestViewController::cleanupObjectsBeforeRemovingOutpostWindowController() {
    auto& centre = platform::NotificationCenter::defaultCenter();
    for (const platform::ObserverToken token : observers_)
        centre.removeObserver(token);
    observers_.clear();
    windowTimer_.cancel();
}

// --- the five steps ---------------------------------------------------------------------

void TSOutpostScreenSharingRequestViewController::updateLaunchOutpostState() {
    setRecordValue(QStringLiteral("launchOutpostState"), consoleRunning() ? Success : Failure);
}

void TSOutpostScreenSharingRequestViewController::initializeOutpostProgressStatusLabels() {
    for (const StepOutlets& outlets : stepOutlets) {
        console::StepLook look = view_->step(outlets.step);
        const QVariant state = currentSession_ ? currentSession_->userInfo().value(QLatin1String(outlets.state)) : QVariant();
        const bool pending = state.isValid() && platform::stringValue(state).isEmpty();
        if (outlets.step <= 2)
            look.progressTitle = pending ? QString::number(outlets.step) : QString();
        else if (pending)
            look.progressTitle = QString::number(outlets.step);
        view_->setStep(outlets.step, look);
    }
}

void TSOutpostScreenSharingRequestViewController::outpostProgressStatusAction(int tag) {
    view_->setShown(QStringLiteral("outpostProgressStatusMessage"), false);
    view_->setShown(QStringLiteral("sessionKeyCoreView"), false);
    const StepOutlets* outlets = stepOfTag(tag);
    if (!outlets)
        return;
    selectedTag_ = tag;
    drawSelectedStep(outlets->step);
    if (tag == KeyTag) {
        view_->setShown(QStringLiteral("sessionKeyCoreView"), true);
        return;
    }
    view_->setShown(QStringLiteral("outpostProgressStatusMessage"), true);
    view_->setText(QStringLiteral("outpostProgressStatusMessage"), recordText(QLatin1String(outlets->message)));
}

void TSOutpostScreenSharingRequestViewController::drawSelectedStep(int step) {
    for (const StepOutlets& outlets : stepOutlets) {
        console::StepLook look = view_->step(outlets.step);
        const bool pending = recordText(QLatin1String(outlets.state)).isEmpty();
        if (outlets.step == step) {
            if (pending) {
                look.progressTitle = QString::number(step);
                look.progressState = QStringLiteral("selected");
                look.titleColour = QColor(Qt::white);
            }
            look.selectedState = QStringLiteral("YES");
            setRecordValue(QLatin1String(outlets.bold), QStringLiteral("YES"));
        } else {
            if (pending)
                look.progressState = QString();
            else
                look.selectedState = QStringLiteral("NO");
            setRecordValue(QLatin1String(outlets.bold), QStringLiteral("NO"));
        }
        view_->setStep(outlets.step, look);
    }
}

void TSOutpostScreenSharingRequestViewController::resetOutpostStatusView() {
    for (int step = 2; step <= 5; ++step) {
        console::StepLook look = view_->step(step);
        look.progressState = QString();
        view_->setStep(step, look);
    }
}

void TSOutpostScreenSharingRequestViewController::moveToOutpostProgressScreen() {
    if (!view_->isAttached(QStringLiteral("outpostProgressStatusView")))
        fetchSessionKeyDoneAction();
}

void TSOutpostScreenSharingRequestViewController::initializeViewForConsultTransferScenario() {
    view_->setEnabled(QStringLiteral("tesseraImageButton"), false);
    view_->setEnabled(QStringLiteral("iOSImageButton"), false);
    view_->setShown(QStringLiteral("doneButton"), false);
    view_->setShown(QStringLiteral("clickDoneStatusMessageLabel"), false);
    view_->setShown(QStringLiteral("errorCancelButton"), true);
    view_->setShown(QStringLiteral("errorTryAgainButton"), true);
    view_->setShown(QStringLiteral("outpostProgressStatusMessage"), true);
    view_->setShown(QStringLiteral("outpostProgressStatusView"), true);
    view_->setShown(QStringLiteral("outpostContainerView"), false);
    updateLaunchOutpostState();
    view_->attach(QStringLiteral("outpostProgressStatusView"));
    outpostProgressStatusAction(KeyTag);
    initializeOutpostProgressStatusLabels();
    for (const char* hidden : {"refreshSessionKeyButton", "refreshProgressIndicator", "sessionKeyDateExpireView",
                               "sessionKeyExpireKeyView", "sessionKeyButton", "sessionKeyCoreView"})
        view_->setShown(QLatin1String(hidden), false);
    view_->setShown(QStringLiteral("sessionKeyField"), true);
    view_->setShown(QStringLiteral("outpostProgressStatusContainerView"), true);
    view_->setWindowHeight(KeyPanelHeight, true);
}

void TSOutpostScreenSharingRequestViewController::showOutpostProgressViewForConsultTransferScenario() {
    if (outpostError_ || !joinedInConsole())
        return;
    if (!requestSession_) {
        const auto request = application_->windows()->screenSharingRequestWithID(text(quilletSessionInfo_, "lsid"));
        if (!request || !request->sessions() || request->sessions()->empty())
            return;
        requestSession_ = request;
        currentSession_ = request->sessions()->front();
        if (!currentSession_)
            return;
        if (application_->mode()->isStandalone() || (application_->isAdvisorHasStandaloneAccess() && isStandaloneSessionFromQuillet())) {
            requestSession_->setUserInfoValue(QStringLiteral("appName"), QStringLiteral("STANDALONE"));
            requestSession_->setUserInfoValue(QStringLiteral("isStandAloneSesionFromQuillet"), true);
        } else {
            requestSession_->setUserInfoValue(QStringLiteral("appName"), QStringLiteral("QUILLET"));
        }
        for (const char* flag : {"session_ended_update", "isClickedOnContinueSessionForTimerAlert", "isClickedOnEndSessionForTimerAlert"})
            requestSession_->setUserInfoValue(QLatin1String(flag), false);
        if (quilletSessionInfo_.contains(QStringLiteral("sessionId")))
            externalKey_ = text(quilletSessionInfo_, "sessionId");
        observeRecord();
        setRecordValue(QStringLiteral("shareSessionKeyState"), Success);
        for (const char* key : {"customerDownloadedState", "customerDownloadedMessage", "customerJoinedState", "customerJoinedMessage",
                                "customerLaunchingState", "customerLaunchingMessage"})
            setRecordValue(QLatin1String(key), QString());
        requestSession_->setUserInfoValue(QStringLiteral("outpostSessionKey"), QString());
        requestSession_->setUserInfoValue(QStringLiteral("sessionId"), text(quilletSessionInfo_, "sessionId"));
    } else if (!currentSession_ || currentSession_->userInfo().isEmpty()) {
        return;
    }
    if (consoleRunning()) {
        for (const char* key : {"launchOutpostState", "customerLaunchingState", "shareSessionKeyState", "customerDownloadedState",
                                "customerJoinedState"})
            setRecordValue(QLatin1String(key), Success);
    } else {
        setRecordValue(QStringLiteral("launchOutpostState"), Failure);
    }
}

void TSOutpostScreenSharingRequestViewController::observeRecord() {
    if (!currentSession_ || stepObserver_)
        return;
    const std::weak_ptr<TSOutpostScreenSharingRequestViewController> weak = weak_from_this();
    stepObserver_ = std::make_unique<console::StepObserver>(currentSession_->info(), mainQueue_,
                                                            [weak](const QString& key, const QVariant& valueAtChange) {
                                                                if (const auto self = weak.lock())
                                                                    self->react(key, valueAtChange);
                                                            });
}

void TSOutpostScreenSharingRequestViewController::react(const QString& key, const QVariant& valueAtChange) {
    if (key == QLatin1String("customerName")) {
        const QString name = recordText(key);
        // Once the customer joined, the heading names them (there is no device to choose).
        if (!name.isEmpty())
            view_->setText(QStringLiteral("customerOperatingSystemLabel"),
                           localizedFormat(QStringLiteral("LOC_OutpostSessionWithCustomer"), name));
        return;
    }
    if (key == QLatin1String("sessionExpiryKey")) {
        const QString value = platform::stringValue(valueAtChange);
        if (value == Success)
            view_->setTextColour(QStringLiteral("sessionExpiryTime"), QColor());
        else if (value == Failure)
            view_->setTextColour(QStringLiteral("sessionExpiryTime"), console::StepFailureColour);
        return;
    }
    const StepOutlets* outlets = stepOfKey(key);
    if (!outlets)
        return;
    console::StepContext context;
    if (const StepOutlets* selected = stepOfTag(selectedTag_))
        context.selectedStep = selected->step;
    context.joinedInConsole = joinedInConsole();
    const std::optional<QVariant> terms = TSConfigurationManager::loadedValueForName(QStringLiteral("SHOW_T_AND_C_LABEL"));
    context.showTermsLabel = !(terms && platform::stringValue(*terms) == QLatin1String("NO"));
    const std::optional<console::StepReaction> reaction = console::stepReaction(key, recordText(key), context);
    if (!reaction)
        return;
    if (reaction->closeWindow) {
        closeWindow();
        return;
    }
    console::StepLook look = view_->step(outlets->step);
    look.progressTitle = reaction->buttonTitle;
    look.progressState = reaction->buttonState;
    view_->setStep(outlets->step, look);
    if (reaction->labelColour) {
        setRecordValue(QLatin1String(outlets->colour), *reaction->labelColour);
        view_->setTextColour(QLatin1String(outlets->caption), *reaction->labelColour);
    }
    if (reaction->message)
        setRecordValue(QLatin1String(outlets->message), *reaction->message);
    if (reaction->statusMessage)
        view_->setText(QStringLiteral("outpostProgressStatusMessage"), *reaction->statusMessage);
    const bool moving = reaction->moveToProgressScreen && !view_->isAttached(QStringLiteral("outpostProgressStatusView"));
    if (reaction->moveToProgressScreen)
        moveToOutpostProgressScreen();
    // The move is queued and selects the key step when it runs: the step
    // that moved the screen is selected after it.
    const int tag = outlets->tag;
    if (reaction->selectButton && moving)
        onMain([tag](TSOutpostScreenSharingRequestViewController& self) { self.outpostProgressStatusAction(tag); });
    else if (reaction->selectButton)
        outpostProgressStatusAction(tag);
    if (reaction->hideExpiryCaption)
        view_->setShown(QStringLiteral("sessionKeyDateExpireView"), false);
    if (reaction->hideKeyButton)
        view_->setShown(QStringLiteral("sessionKeyButton"), false);
    if (reaction->reportHandleTime && outpostHandleTime_.isValid())
        TracewellReporterHelper::reportEventWithUniqueID(
            QStringLiteral("SessionType.Outpost_Session_HandleTime"), QStringLiteral("TSOutpostScreenSharingRequestViewController"),
            QStringLiteral("OutpostSession HandleTime"), outpostHandleTime_.msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0);
}

// --- the end of the console session -------------------------------------------------------

void TSOutpostScreenSharingRequestViewController::cancel(int senderTag) {
    if (senderTag == EndSheetTag)
        showOutpostEndSheet();
    else
        closeWindow();
}

void TSOutpostScreenSharingRequestViewController::showOutpostEndSheet() {
    const QVariantMap info = requestSession_ ? requestSession_->userInfo() : QVariantMap();
    if (platform::boolValue(info.value(QStringLiteral("isClickedOnEndSessionForTimerAlert")))) {
        executeOutpostEndSessionApiWithHandler(nullptr);
        return;
    }
    const auto window = window_.lock();
    if (platform::boolValue(info.value(QStringLiteral("isTrainingSession"))) && !(window && window->isTrainingTimerRunning())) {
        executeOutpostEndSessionApiWithHandler(nullptr);
        return;
    }
    if (platform::boolValue(info.value(QStringLiteral("session_ended_update")))
        && !platform::boolValue(info.value(QStringLiteral("isClickedOnContinueSessionForTimerAlert"))))
        return;
    platform::Alert alert;
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSClose")));
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_Continue")));
    // Return keeps the window and its session: closing is a click, not a slip.
    alert.defaultButton = 1;
    alert.messageText = localizedText(QStringLiteral("LOC_ClosewindowTitle"));
    alert.informativeText = localizedText(QStringLiteral("LOC_TSSCloseAllSessions"));
    alert.alertStyle = platform::AlertStyle::Critical;
    platform::AlertPresenter::shared()->beginSheetModal(alert, view_->window(), [weak = weak_from_this()](int response) {
        if (response != platform::AlertFirstButtonReturn)
            return;
        if (const auto self = weak.lock())
            self->executeOutpostEndSessionApiWithHandler(nullptr);
    });
}

void TSOutpostScreenSharingRequestViewController::executeOutpostEndSessionApiWithHandler(std::function<void()> completion) {
    TS_LOG_INFO_IN(Function, "executeOutpostEndSessionApi");
    if (requestSession_)
        requestSession_->setUserInfoValue(QStringLiteral("isOutpostEndSessionApiCalled"), true);
    if (externalKey_.isEmpty()) {
        closeWindow();
        if (completion)
            completion();
        TS_LOG_INFO_IN(Function, "Outpost LsId is not present.Outpost End Session API is not invoked.");
        return;
    }
    const QVariantMap request{{QStringLiteral("api"), platform::number(qint64(2222))},
                              {QStringLiteral("inputParams"), QVariantMap{{QStringLiteral("externalKey"), externalKey_}}}};
    // The reply closes the window from the main queue and releases the
    // caller on the channel's thread: the request window waits for it.
    const auto finish = [weak = weak_from_this(), queue = mainQueue_, completion](const QVariant& reply,
                                                                                   const platform::OptionalError& error) {
        if (error)
            TS_LOG_INFO_IN(Function, "Error occured from TWS while executing Outpost End Session API:%@", platform::description(*error));
        else if (operations::responseCode(reply) != 0)
            TS_LOG_INFO_IN(Function, "Error occured while executing Outpost End Session API:%@", loggable(reply));
        else
            TS_LOG_INFO_IN(Function, "Outpost End Session API executed successfully");
        queue->async([weak] {
            if (const auto self = weak.lock())
                self->closeWindow();
        });
        if (completion)
            completion();
    };
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        finish(QVariant(), platform::Error(QStringLiteral("TSCommunicationChannel"), -1));
        return;
    }
    channel->sendData(request, finish);
}

// --- errors ----------------------------------------------------------------------------------

void TSOutpostScreenSharingRequestViewController::enableTheErrorViewWithError(const platform::Error& error) {
    onMain([error](TSOutpostScreenSharingRequestViewController& self) { self.showErrorView(error); });
}

void TSOutpostScreenSharingRequestViewController::showErrorView(const platform::Error& error) {
    if (delegate_)
        delegate_->showFolderViewOnLeftSide(true);
    outpostError_ = error;
    view_->setText(QStringLiteral("errorTryAgainButton"), localizedText(QStringLiteral("LOC_TSTryAgain")));
    view_->setShown(QStringLiteral("outpostContainerView"), false);
    view_->setErrorMark(true);
    view_->setShown(QStringLiteral("errorView"), true);
    launchScreenFrame_ = view_->windowFrame();
    view_->setWindowHeight(ErrorViewHeight, true);
    view_->attach(QStringLiteral("errorView"));

    console::ErrorTextContext context;
    context.helpLink = companionLaunchLink();
    context.downloadAddress = configuredText(QStringLiteral("BRC_DOWNLOAD_URL_NEW"));
    context.hostApplication = application_->mode()->hostApp();
    const console::ErrorPresentation presentation = console::presentationFor(error, context);
    view_->setText(QStringLiteral("errorTryAgainButton"), presentation.tryAgainTitle);
    if (presentation.showsBothButtons) {
        view_->setShown(QStringLiteral("errorCancelButton"), true);
        view_->setShown(QStringLiteral("errorTryAgainButton"), true);
    }
    if (!presentation.needsConsoleDetails) {
        view_->setErrorText(presentation.parts);
        return;
    }
    // The versions come with the console's details; the text waits for them.
    TSUtility::outpostRepresentativeConsoleDetails([weak = weak_from_this(), error, context](const std::optional<QVariantMap>& details) {
        const auto self = weak.lock();
        if (!self)
            return;
        console::ErrorTextContext withVersions = context;
        if (details) {
            withVersions.installedVersion = text(*details, "outpostVersion");
            withVersions.expectedVersion = text(*details, "outpostAppLatestVersion");
        }
        self->onMain([error, withVersions](TSOutpostScreenSharingRequestViewController& controller) {
            controller.view_->setErrorText(console::presentationFor(error, withVersions).parts);
        });
    });
}

void TSOutpostScreenSharingRequestViewController::errorTryAgainAction(int senderTag) {
    view_->setErrorMark(false);
    if (!outpostError_)
        return;
    recoverFromError(outpostError_->code(), senderTag);
}

void TSOutpostScreenSharingRequestViewController::recoverFromError(qint64 code, int senderTag) {
    const console::JoinState join = console::joinStateOf(quilletSessionInfo_);
    if (code == console::NotInstalled)
        TS_LOG_ERROR_IN(Function, "Outpost_App_Not_Available_Error");
    else if (code == console::VersionMismatch)
        TS_LOG_ERROR_IN(Function, "Outpost_App_Version_Mismatch_Error");
    const console::Recovery recovery = console::recoveryFor(code, join, senderTag);
    if (recovery.removesErrorView)
        view_->detach(QStringLiteral("errorView"));
    if (recovery.removesContainer)
        view_->detach(QStringLiteral("outpostContainerView"));
    using Action = console::Recovery::Action;
    if (recovery.removesErrorView && senderTag == console::TryAgainTag)
        outpostError_.reset();
    switch (recovery.action) {
    case Action::Nothing:
        break;
    case Action::CloseWindow:
        cancel(0);
        break;
    case Action::NewKey:
        newKey();
        break;
    case Action::Join:
        joinHostSession();
        break;
    case Action::InstallationCheck:
        TS_LOG_INFO_IN(Function, "QuilletSession_Info=%@", QStringList(quilletSessionInfo_.keys()).join(QStringLiteral(", ")));
        installationCheck(quilletSessionInfo_);
        break;
    case Action::VersionCheck:
        versionCheck();
        break;
    case Action::BackToKeyPanel:
        view_->setWindowHeight(KeyPanelHeight, false);
        view_->attach(QStringLiteral("outpostContainerView"));
        view_->setShown(QStringLiteral("outpostContainerView"), true);
        break;
    case Action::SignInAgain:
        outpostSignIn(true);
        view_->setWindowHeight(KeyPanelHeight, false);
        break;
    }
}

void TSOutpostScreenSharingRequestViewController::joinHostSession() {
    application_->joins()->joinScreenSharingWithDictionary(quilletSessionInfo_);
    closeWindow();
}

void TSOutpostScreenSharingRequestViewController::installationCheck(const QVariantMap& hostDetails) {
    TSUtility::outpostRepresentativeConsoleDetails([weak = weak_from_this(), hostDetails](const std::optional<QVariantMap>& details) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->onMain([details, hostDetails](TSOutpostScreenSharingRequestViewController& controller) {
            if (!details || !details->contains(QStringLiteral("outpostAppPath"))) {
                const QString message = QStringLiteral("Outpost Representative Console not Installed while click on Try Again Option.");
                TSEventManager::logEventWithEventId(3021, message);
                TS_LOG_ERROR_IN(Function, "%@", message);
                controller.outpostError_ = console::consoleError(console::NotInstalled);
            }
            if (controller.outpostError_) {
                controller.showErrorView(*controller.outpostError_);
                return;
            }
            switch (console::joinStateOf(hostDetails)) {
            case console::JoinState::NotAsked:
                TS_LOG_DEBUG_IN(Function, "isStandalone=%d", int(controller.application_->mode()->isStandalone()));
                TS_LOG_DEBUG_IN(Function, "hasStandalone_Access=%d",
                                int(controller.application_->isAdvisorHasStandaloneAccess()));
                TS_LOG_DEBUG_IN(Function, "isStandalone=%d", int(controller.isStandaloneSessionFromQuillet()));
                controller.showOutpostLaunchScreen();
                break;
            case console::JoinState::Pending:
                controller.joinHostSession();
                break;
            case console::JoinState::OtherType:
                break;
            }
        });
    });
}

void TSOutpostScreenSharingRequestViewController::versionCheck() {
    TSUtility::outpostRepresentativeConsoleDetails([weak = weak_from_this()](const std::optional<QVariantMap>& details) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->onMain([details](TSOutpostScreenSharingRequestViewController& controller) {
            if (!details || !details->contains(QStringLiteral("outpostAppPath"))) {
                TSEventManager::logEventWithEventId(
                    3021, QStringLiteral("Outpost Representative Console not Installed while clicking on Try Again for mismatch version error code scenario."));
                controller.outpostError_ = console::consoleError(console::NotInstalled);
            }
            if (controller.outpostError_) {
                controller.showErrorView(*controller.outpostError_);
                return;
            }
            const QString installed = text(*details, "outpostVersion");
            const QString expected = text(*details, "outpostAppLatestVersion");
            if (!installed.isEmpty() && !expected.isEmpty()) {
                if (console::consoleVersionMatches(installed, expected)) {
                    TS_LOG_INFO_IN(Function, "Latest Outpost Version is available in errorTryAgainAction");
                    controller.outpostError_.reset();
                    const console::JoinState join = console::joinStateOf(controller.quilletSessionInfo_);
                    if (join == console::JoinState::Pending) {
                        controller.joinHostSession();
                        return;
                    }
                    if (join == console::JoinState::NotAsked)
                        controller.showOutpostLaunchScreen();
                } else {
                    TSEventManager::logEventWithEventId(
                        3050, QStringLiteral("Outpost Representative Console version mismatch while clicking on Try Again for mismatch version error code scenario."));
                    controller.outpostError_ = console::consoleError(console::VersionMismatch);
                }
            }
            if (controller.outpostError_) {
                controller.showErrorView(*controller.outpostError_);
                return;
            }
            switch (console::joinStateOf(controller.quilletSessionInfo_)) {
            case console::JoinState::Pending:
                controller.joinHostSession();
                break;
            case console::JoinState::OtherType:
                break;
            case console::JoinState::NotAsked:
                if (controller.advisorEnteredMode() && controller.delegate_)
                    controller.delegate_->enableConnectButton(false);
                break;
            }
        });
    });
}

void TSOutpostScreenSharingRequestViewController::showOutpostLaunchScreen() {
    onMain([](TSOutpostScreenSharingRequestViewController& self) {
        if (self.delegate_)
            self.delegate_->showFolderViewOnLeftSide(false);
        self.outpostError_.reset();
        self.view_->setShown(QStringLiteral("outpostContainerView"), true);
        self.view_->setErrorMark(false);
        self.view_->setShown(QStringLiteral("errorView"), false);
        self.view_->detach(QStringLiteral("errorView"));
        if (self.launchScreenFrame_.isValid())
            self.view_->setWindowFrame(self.launchScreenFrame_, true);
        if (self.delegate_)
            self.delegate_->enableConnectButton(false);
        self.updateOutpostLaunchScreen();
    });
}

void TSOutpostScreenSharingRequestViewController::checkForJoinSessionError() {
    if (console::joinStateOf(quilletSessionInfo_) != console::JoinState::Pending)
        return;
    const QVariantMap profile = TSUserSession::currentSession()->info().value(QStringLiteral("outpostProfile")).toMap();
    const QVariant stored = profile.value(QStringLiteral("joinSessionErrorKey"));
    if (stored.metaType() != QMetaType::fromType<platform::Error>())
        return;
    const auto error = stored.value<platform::Error>();
    if (error.code() != console::SessionFailed)
        return;
    outpostError_ = error;
    enableTheErrorViewWithError(error);
}

} // namespace tessera
