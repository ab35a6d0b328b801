// The application's launch: the first half when launching has finished, the
// second half when the agent's launch configuration arrives, the advisor's
// sign-in and the set-up that follows it.

#include "app/shell/TSSAppDelegate.h"
#include "app/shell/TSSAppDelegateImpl.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSInboundOperationManager.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NotificationManager.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSDisplayDetails.h"
#include "app/foundation/TSSGlobalData.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TSValidation.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSSOstromHelper.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/foundation/TSEnvironmentTable.h"
#include "app/shell/TSMainViewController.h"
#include "app/signin/TSApplicationInstance.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSRestrictedAccess.h"
#include "libs/logging/TAVLogger.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/Mutex.h"
#include "platform/ProcessTable.h"
#include "platform/Queue.h"
#include "platform/UnifiedLog.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/Workspace.h"
#include "platform/gui/Screens.h"
#include "platform/http/Updater.h"
#include "platform/ui/UrlOpener.h"
#include "platform/ui/WindowActivation.h"

#include "LTScreenRecorderHelper.h"

#include <QCoreApplication>
#include <QUrl>

namespace tessera {

namespace {

constexpr unsigned LaunchLoggerSet = 2;
constexpr unsigned LaunchLoggerLevel = 4;
// The console log: files of at most 10 MB, the five newest kept besides the
// one with the run's start.
constexpr quint64 ConsoleLogFileSize = 10'000'000;
constexpr unsigned ConsoleLogFilesKept = 5;

// The defaults the server's configuration fills when the advisor has none.
struct SystemDefault {
    const char* key;
    const char* configuration;
    const char* logLine;
};
constexpr SystemDefault SystemDefaults[] = {
    {"EnableRemoteScreenShot", "DEFAULT_ENABLE_REMOTE_SCREENSHOT", "Key=DEFAULT_ENABLE_REMOTE_SCREENSHOT value=%@"},
    {"TSAllowMultipleSessionsPerRequest", "DEFAULT_ALLOW_MULTIPLE_SESSIONS_PER_REQUEST",
     "key=DEFAULT_ALLOW_MULTIPLE_SESSIONS_PER_REQUEST value=%@"},
    {"ShowClipBoardControls", "DEFAULT_SHOW_CLIPBOARD_CONTENTS", "key=DEFAULT_SHOW_CLIPBOARD_CONTENTS value=%@"},
};

std::shared_ptr<platform::UserDefaults> defaults() {
    return platform::UserDefaults::standardUserDefaults();
}

// A modal alert of the main bundle's texts with its buttons.
platform::Alert accountAlert(const QStringList& buttonKeys, const QString& message, const QString& informative) {
    platform::Alert alert;
    alert.messageText = message;
    alert.informativeText = informative;
    for (const QString& key : buttonKeys)
        alert.addButtonWithTitle(localizedText(key));
    return alert;
}

// What the operations reach of the application: the delegate.
class DelegateActions : public ApplicationActions {
public:
    explicit DelegateActions(std::weak_ptr<TSSAppDelegate> delegate) : delegate_(std::move(delegate)) {}

    void startInitialization() override {
        if (const auto delegate = delegate_.lock())
            delegate->startInitialization();
    }
    std::optional<QString> environmentName() override {
        const QString name = TSEnvironmentTable::current().environmentName;
        return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    }
    bool delimiter() override {
        const auto delegate = delegate_.lock();
        return delegate ? delegate->delimiter() : ApplicationActions::delimiter();
    }
    QVariant preferenceValue(int key) override {
        const auto delegate = delegate_.lock();
        const std::optional<QString> value = delegate ? delegate->preferencesManager()->getTSPreferenceValueWithKey(key) : std::nullopt;
        return value ? QVariant(*value) : QVariant();
    }
    void openAgentDownloadPage() override {
        const QString page = TSEnvironmentTable::current().downloadURL;
        if (!page.isEmpty())
            platform::ui::UrlOpener::open(QUrl(page));
    }
    void showOSNotification(const QString& title, const QString& message) override {
        if (const auto delegate = delegate_.lock())
            delegate->showOSNotificationWithTitle(title, message);
    }
    void startDiagnostics(const NBRequestPtr& request) override {
        if (const auto delegate = delegate_.lock())
            delegate->startDiagnostics(request);
    }
    void closeDiagnosticsRow(const QString& tabId, const QString& suiteId) override {
        if (const auto delegate = delegate_.lock())
            delegate->closeDiagnosticsRow(tabId, suiteId);
    }
    void updateInterfaceWithUploadHostReachability() override {
        if (const auto delegate = delegate_.lock())
            platform::Queue::main()->async([delegate] { delegate->updateInterfaceWithUploadHostReachability(); });
    }

private:
    std::weak_ptr<TSSAppDelegate> delegate_;
};

} // namespace

std::shared_ptr<ApplicationActions> TSSAppDelegate::makeApplicationActions(const std::shared_ptr<TSSAppDelegate>& delegate) {
    return std::make_shared<DelegateActions>(delegate);
}

// --- the first half -------------------------------------------------------------------------

void TSSAppDelegate::awakeFromNib() {
    const auto store = defaults();
    (void)store->setObject(true, QStringLiteral("NSDisabledDictationMenuItem"));
    (void)store->setObject(true, QStringLiteral("NSDisabledCharacterPaletteMenuItem"));
}

void TSSAppDelegate::applicationDidFinishLaunching() {
    const char* const function = "-[TSSAppDelegate applicationDidFinishLaunching:]";
    TS_LOG_INFO_IN(function, "%s", function);
    platform::OptionalError failed;
    TSValidation::validateTesseraMandatoryRequirementsWithHandler([&failed](const platform::OptionalError& error) { failed = error; });
    if (failed) {
        displayErrorAndQuitTheApp(*failed);
        return;
    }
    setIsAppStoreAlertShouldBeShown(false);
    if (terminateDeduplicateRunningInstances())
        return;
    setDelimiter(platform::boolValue(defaults()->stringForKey(QStringLiteral("delimiter"))));
    setIsClientConfigurationLoaded(false);
    setEnableProductIconOnMainWindow(true);
    const auto controller = coordinator();
    controller->setApplicationState(TSMainViewController::Launching);

    tav::TAVLogger::initializeWithLoggers(LaunchLoggerSet, false);
    tav::TAVLogger::setFileLogPrefix(QStringLiteral("TIMESTAMP="));
    tav::TAVLogger::setLogLevel(LaunchLoggerLevel);
    // A host that sends without pause must not fill the disk with its
    // messages, nor push the start of the run out.
    tav::TAVLogger::setConsoleFileLoggerLimits(ConsoleLogFileSize, ConsoleLogFilesKept);

    TSInboundOperationManager::defaultManager();
    TS_LOG_INFO_IN(function, "applicationDidFinishLaunching:START with version number:%@",
                   platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")));

    startInternetReachability();
    NotificationManager::setupUserNotificationWithDelegate(userNotificationDelegate());

    // The identity-messaging relay's provider, written to its own defaults.
    platform::Queue::global()->async([] {
        const auto written = platform::UserDefaults(QStringLiteral("com.corvana.ixs"))
                                 .setObject(platform::number(qint64(2)), QStringLiteral("QuickRelayServerProvider"));
        TS_LOG_INFO_IN("-[TSSAppDelegate applicationDidFinishLaunching:]_block_invoke",
                       "output command in Application Did Finish- %@",
                       written ? QString() : platform::description(written.error()));
        TS_LOG_INFO_IN("-[TSSAppDelegate applicationDidFinishLaunching:]_block_invoke", "applicationDidFinishLaunching:END");
    });

    TS_LOG_INFO_IN(function, "Initializing NativeBridge");
    TS_LOG_INFO_IN(function, "Saving AppDelegate for re-use, this will prevent calling [[NSApplication sharedApplication] "
                             "delegate] again and again");
    TSSGlobalData::sharedInstance().setAppDelegate(controller->appDelegate());
}

bool TSSAppDelegate::terminateDeduplicateRunningInstances() {
    const QString identifier = platform::Bundle::main().bundleIdentifier();
    if (identifier.isEmpty())
        return false;
    // The copy that holds the launch link is the one later starts reach: it
    // stays whatever else runs (a copy that handed its link over is still
    // ending, and one started beside it quits by this same rule).
    if (TSApplicationInstance::heldByThisProcess())
        return false;
    // The newly started copy quits, the one that ran first stays: of two
    // started together (a host's start right after a crash), one goes on.
    const qint64 self = QCoreApplication::applicationPid();
    const auto ownStatus = platform::readProcessStatus(self);
    const qint64 ownStart = ownStatus ? ownStatus->startTicks : -1;
    int older = 0;
    for (const platform::RunningApplication& application : platform::Workspace::shared()->runningApplications()) {
        const qint64 pid = application.processIdentifier;
        if (application.bundleIdentifier != identifier || pid == self)
            continue;
        // A copy that has ended (one killed and not yet reaped) runs no more;
        // one whose start cannot be read counts as the one that ran first.
        const auto status = platform::readProcessStatus(pid);
        if (status && status->hasEnded())
            continue;
        const qint64 start = status ? status->startTicks : -1;
        if (start < 0 || ownStart < 0 || start < ownStart || (start == ownStart && pid < self))
            ++older;
    }
    if (older == 0)
        return false;
    TS_LOG_INFO_IN("-[TSSAppDelegate terminateDeduplicateRunningInstances]", "Another copy of %@ runs; this one quits.",
                   identifier);
    platform::Application::terminate();
    return true;
}

// --- the second half ------------------------------------------------------------------------

void TSSAppDelegate::startInitialization() {
    TS_LOG_INFO_IN("-[TSSAppDelegate startInitialization]", "-[TSSAppDelegate startInitialization]");
    const auto alive = weakPtr();
    platform::Queue::main()->async([this, alive] {
        if (alive.get())
            startApplicationSetup();
    });
}

void TSSAppDelegate::startApplicationSetup() {
    const char* const function = "-[TSSAppDelegate startApplicationSetup]";
    // A configuration that arrives while the advisor signs in sets up again
    // once that sign-in has ended.
    {
        platform::MutexLock lock(d_->mutex);
        if (d_->signInRunning) {
            d_->setupAfterSignIn = true;
            TS_LOG_INFO_IN(function, "A sign-in runs; the set-up follows it.");
            return;
        }
    }
    TS_LOG_INFO_IN(function, "Initiating application setup...");
    TS_LOG_INFO_IN(function, "START");
    setUpEnvironment();
    initialApplicationSetUp();
    setupSSFrameworkLogging();
    TS_LOG_INFO_IN(function, "END");
}

void TSSAppDelegate::initialApplicationSetUp() {
    TS_LOG_INFO_IN("-[TSSAppDelegate initialApplicationSetUp]", "START");
    createApplicationSession();
    TS_LOG_INFO_IN("-[TSSAppDelegate initialApplicationSetUp]", "END");
}

// --- sign-in ----------------------------------------------------------------------------------

void TSSAppDelegate::createApplicationSession() {
    const char* const function = "-[TSSAppDelegate createApplicationSession]";
    TS_LOG_INFO_IN(function, "START");
    {
        platform::MutexLock lock(d_->mutex);
        d_->signInRunning = true;
    }
    coordinator()->setAppMenuState(1);
    observeAuthTokenOnce();
    const auto alive = weakPtr();
    // The outcome comes on the sign-in's thread; the delegate takes it on the main queue.
    TSUserSession::loginWithHandler([alive](const std::shared_ptr<TSUserSession>& session, const platform::OptionalError& error) {
        platform::postToUnlessCurrent(alive, [session, error](TSSAppDelegate& delegate) { delegate.signInCompleted(session, error); });
    });
}

void TSSAppDelegate::signInCompleted(const std::shared_ptr<TSUserSession>& session, const platform::OptionalError& error) {
    const char* const function = "-[TSSAppDelegate createApplicationSession]_block_invoke";
    const auto store = defaults();
    (void)store->setObject(QString(), QStringLiteral("launchToken"));
    const auto controller = coordinator();
    // Without the agent's argument the host named by its launch configuration stays.
    const QString hostApplication = store->stringForKey(QStringLiteral("HOST_APPLICATION"));
    if (!hostApplication.isEmpty())
        controller->setHostApp(hostApplication);
    TS_LOG_INFO_IN(function, "Host_Application=%@", controller->hostApp());

    const auto alive = weakPtr();
    platform::Queue::main()->async([this, alive, session, error] {
        if (!alive.get())
            return;
        if (session && !coordinator()->isStandalone())
            session->sendAuthenticationResponse();
        if (error && error->domain() == TSUserSession::ServerResponseErrorDomain && error->code() == 1012)
            handleUnsupportedVersion(*error);
        // A launch configuration that came during the sign-in sets up again now.
        bool setUpAgain = false;
        {
            platform::MutexLock lock(d_->mutex);
            d_->signInRunning = false;
            setUpAgain = std::exchange(d_->setupAfterSignIn, false);
        }
        if (setUpAgain)
            startApplicationSetup();
    });
    TS_LOG_DEBUG_IN(function, "Calling Lintel 1.0");

    if (session) {
        TSValidation::validateTesseraMandatoryRequirementsAfterUserSessionCreationWithHandler(
            [this](const platform::OptionalError& versionError) { postSignInSetUp(versionError); });
        return;
    }
    if (!error)
        return;
    TSLiveMonitoringHandler::getInstance()->signInFailed(*error);
    platform::Queue::main()->async([this, alive, error] {
        if (alive.get())
            showSignInFailure(*error);
    });
}

void TSSAppDelegate::showSignInFailure(const platform::Error& error) {
    const auto presenter = platform::AlertPresenter::shared();
    switch (error.code()) {
    case 100: {
        const auto alive = weakPtr();
        presenter->runModal(accountAlert({QStringLiteral("LOC_TSSRetryAppTitle"), QStringLiteral("LOC_TSSQuitAppTitle")},
                                         localizedText(QStringLiteral("LOC_NimbraNotLoggedAlertTitle")), error.localizedDescription()),
                            [this, alive](int response) {
                                if (response != platform::AlertFirstButtonReturn)
                                    platform::Application::terminate();
                                else if (alive.get())
                                    createApplicationSession();
                            });
        return;
    }
    case 101:
        presenter->runModal(accountAlert({QStringLiteral("LOC_TSSQuitAppTitle")},
                                         localizedText(QStringLiteral("LOC_NimbraCorruptAlertTitle")), error.localizedDescription()),
                            [](int) { platform::Application::terminate(); });
        return;
    case 1077:
        presenter->runModal(accountAlert({QStringLiteral("LOC_TSSQuitAppTitle")},
                                         localizedText(QStringLiteral("LOC_ApplicationErrorTitle")),
                                         localizedText(QStringLiteral("LOC_TSCorvanaIDNotConfigNimbra"))),
                            [](int) { platform::Application::terminate(); });
        return;
    default:
        displayErrorAndQuitTheApp(error);
    }
}

void TSSAppDelegate::handleUnsupportedVersion(const platform::Error& error) {
    if (enableBrisaneEnv()) {
        platform::Alert alert;
        alert.alertStyle = platform::AlertStyle::Critical;
        alert.messageText = localizedText(QStringLiteral("LOC_UnsupportedVersionTitle"));
        alert.informativeText = localizedText(QStringLiteral("LOC_ContactAdministratorMessage"));
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSQuitTitle")));
        platform::AlertPresenter::shared()->runModal(alert, [error, weakCoordinator = std::weak_ptr(coordinator())](int) {
            const char* const function = "-[TSSAppDelegate createApplicationSession]_block_invoke_2";
            TS_LOG_INFO_IN(function, "Application state has been changed to offline mode as error occured while launching the "
                                     "application and application will terminate now.");
            TS_LOG_INFO_IN(function, "kTSOffline  terminateAppWithError--->%@", platform::description(error));
            if (const auto coordinator = weakCoordinator.lock())
                coordinator->setApplicationState(TSMainViewController::Offline);
            platform::Application::terminate();
        });
        return;
    }
    {
        platform::MutexLock lock(d_->mutex);
        d_->appStoreError = error;
    }
    setIsAppStoreAlertShouldBeShown(true);
    checkForUpdates();
}

// The updater's answers after a refused version.
class TSSAppDelegate::UpdaterAnswers : public platform::UpdaterDelegate {
public:
    explicit UpdaterAnswers(TSSAppDelegate& delegate, platform::WeakPtr<TSSAppDelegate> alive) : delegate_(delegate), alive_(std::move(alive)) {}

    void updaterDidAbortWithError(const platform::Error&) override { versionAlertIfDue("-[TSSAppDelegate updater:didAbortWithError:]"); }
    void updaterDidNotFindUpdate() override { versionAlertIfDue("-[TSSAppDelegate updaterDidNotFindUpdate:]"); }
    void updaterDidFindValidUpdate(const platform::UpdateItem& item) override {
        if (!alive_.get() || delegate_.enableBrisaneEnv())
            return;
        const char* const function = "-[TSSAppDelegate updater:didFindValidUpdate:]";
        TS_LOG_INFO_IN(function, "START");
        delegate_.setIsAppStoreAlertShouldBeShown(false);
        TS_LOG_INFO_IN(function, "An update to %@ is offered", item.versionString);
        platform::ui::bringApplicationToFront();
        // This updater downloads and installs nothing: its offer is the
        // version alert naming the version found, whose Update opens the
        // download page, and Tessera, still refused, quits after it.
        if (platform::OptionalError error = delegate_.appStoreError()) {
            QVariantMap userInfo = error->userInfo();
            userInfo.insert(QStringLiteral("newTesseraVer"), item.versionString);
            delegate_.showAppStoreAlertForError(platform::Error(error->domain(), error->code(), userInfo));
        }
        TS_LOG_INFO_IN(function, "END");
    }
    bool updaterShouldRelaunchApplication() override {
        if (!alive_.get() || delegate_.enableBrisaneEnv())
            return false;
        const auto controller = delegate_.coordinator();
        if (!controller->isStandalone()) {
            platform::Alert alert;
            alert.messageText = localizedFormat(QStringLiteral("LOC_TSSFennickMessageTitle"), controller->hostApp());
            alert.informativeText = localizedFormat(QStringLiteral("LOC_TSSFennickUpdateMessage"), controller->hostApp());
            alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")));
            platform::AlertPresenter::shared()->runModal(alert, [](int) {});
        }
        return controller->isStandalone() && !controller->isNewQuillet();
    }
    std::optional<platform::UpdateItem> bestValidUpdateInFeed(const QList<platform::UpdateItem>& items) override {
        if (items.isEmpty())
            return std::nullopt;
        platform::MutexLock lock(mutex_);
        appcastItem_ = items.front();
        return appcastItem_;
    }
    bool comparesVersionsItself(const platform::UpdateItem& item) override {
        platform::UnifiedLog().info("versionstring %{public}@", item.versionString);
        return item.versionString.compare(runningVersion(), Qt::CaseInsensitive) != 0;
    }
    // Any version other than the running one is an update, a lower one too:
    // the service has refused the running version, and the feed names the
    // one to run.
    platform::VersionOrder compareVersion(const QString& left, const QString& right) override {
        return left.compare(right, Qt::CaseInsensitive) != 0 ? platform::VersionOrder::Ascending : platform::VersionOrder::Same;
    }
    std::optional<platform::UpdateItem> appcastItem() const {
        platform::MutexLock lock(mutex_);
        return appcastItem_;
    }

private:
    static QString runningVersion() {
        return platform::stringValue(platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")));
    }
    void versionAlertIfDue(const char* function) {
        if (!alive_.get() || delegate_.enableBrisaneEnv())
            return;
        TS_LOG_INFO_IN(function, "START");
        const platform::OptionalError error = delegate_.appStoreError();
        if (delegate_.isAppStoreAlertShouldBeShown() && error)
            delegate_.showAppStoreAlertForError(*error);
        TS_LOG_INFO_IN(function, "END");
    }

    TSSAppDelegate& delegate_;
    const platform::WeakPtr<TSSAppDelegate> alive_;
    mutable platform::Mutex mutex_;
    std::optional<platform::UpdateItem> appcastItem_ TESSERA_GUARDED_BY(mutex_);
};

void TSSAppDelegate::checkForUpdates() {
    std::shared_ptr<UpdaterAnswers> answers;
    {
        platform::MutexLock lock(d_->mutex);
        if (!d_->updaterAnswers)
            d_->updaterAnswers = std::make_shared<UpdaterAnswers>(*this, weakPtr());
        answers = d_->updaterAnswers;
    }
    const auto updater = platform::Updater::shared();
    updater->setDelegate(answers);
    // The feed lies beside the environment's download page.
    const QUrl page(TSEnvironmentTable::current().downloadURL);
    if (page.isValid() && !page.host().isEmpty())
        updater->setFeedURL(page.resolved(QUrl(QStringLiteral("/updates/feed.json"))).toString());
    updater->setAutomaticallyChecksForUpdates(true);
    updater->setAutomaticallyDownloadsUpdates(false);
    updater->checkForUpdates();
}

void TSSAppDelegate::showAppStoreAlertForError(const platform::Error& error) {
    TS_LOG_INFO_IN("-[TSSAppDelegate showAppStoreAlertForError:]", "START");
    const auto alive = weakPtr();
    platform::Queue::main()->async([this, alive, error] {
        if (!alive.get())
            return;
        setIsAppStoreAlertShouldBeShown(false);
        terminateAppWithError(error);
    });
    TS_LOG_INFO_IN("-[TSSAppDelegate showAppStoreAlertForError:]", "END");
}

std::optional<platform::UpdateItem> TSSAppDelegate::appcastItem() const {
    platform::MutexLock lock(d_->mutex);
    return d_->updaterAnswers ? d_->updaterAnswers->appcastItem() : std::nullopt;
}

void TSSAppDelegate::postSignInSetUp(const platform::OptionalError& error) {
    const char* const function = "-[TSSAppDelegate createApplicationSession]_block_invoke_3";
    if (error) {
        const auto alive = weakPtr();
        const platform::Error failure = *error;
        platform::Queue::main()->async([this, alive, failure] {
            if (alive.get())
                displayErrorAndQuitTheApp(failure);
        });
        handleTSProfileExpire();
        return;
    }
    TS_LOG_INFO_IN(function, "Session is created.");
    coordinator()->setApplicationState(TSMainViewController::Online);
    initiateReloadAVConference();
    if (const auto transport = TSCommunicationChannel::channelWithIdentifier(2))
        transport->startWithBlock([](const platform::OptionalError&) {});
    setUpLogging();
    createSystemDefaults();
    LTScreenRecorderHelper::renamePartialRecordings(TSUtility::getMetaDataFolder());
    if (const auto uploads = TSSOstromHelper::sharedInstance())
        uploads->startTesseraUploaderService();
    const auto alive = weakPtr();
    platform::Queue::main()->async([this, alive] {
        if (alive.get())
            startStorageReachability();
    });
    deleteOldLogs();
    const QList<platform::Screen> screens = platform::Screens::shared()->screens();
    const std::optional<QString> details = TSDisplayDetails::displayDetails()->advisorDisplayDetails(
        screens.isEmpty() ? std::nullopt : std::optional<platform::Screen>(screens.front()));
    if (details)
        TS_LOG_INFO_IN(function, "%@", *details);
    else
        TS_LOG_INFO_IN(function, "Unable to retrieve the advisor display profile%@", QString());
    handleTSProfileExpire();
}

void TSSAppDelegate::createSystemDefaults() {
    platform::UnifiedLog().info("createSystemDefaults:START");
    const auto store = defaults();
    for (const SystemDefault& row : SystemDefaults) {
        const QString key = QLatin1String(row.key);
        if (store->objectForKey(key).isValid())
            continue;
        const QString logLine = QLatin1String(row.logLine);
        TSConfigurationManager::configurationForName(QLatin1String(row.configuration), [key, logLine](const QVariant& value,
                                                                                                        const platform::OptionalError&) {
            const auto store = defaults();
            // An answer that comes after another writer keeps the advisor's value.
            if (store->objectForKey(key).isValid())
                return;
            (void)store->setObject(platform::boolValue(value), key);
            platform::UnifiedLog().info("%{public}@", QString(logLine).replace(QStringLiteral("%@"), platform::description(value)));
        });
    }
    platform::UnifiedLog().info("createSystemDefaults:END");
}

void TSSAppDelegate::openFirstStandaloneWindow() {
    const auto controller = coordinator();
    if (!controller->isStandalone() || TSLiveMonitoringHandler::getInstance()->isLiveMonitoringInProgress())
        return;
    platform::UnifiedLog().info("Creating WindowController since app launched in Standalone Mode");
    if (TSRestrictedAccess::sharedRestrictedAccess().showRestrictedWindow(shareType()))
        return;
    const auto session = TSUserSession::currentSession();
    const QVariant tesseraAccess =
        session ? session->info().value(QStringLiteral("tesseraProfile")).toMap().value(QStringLiteral("tesseraAccess")) : QVariant();
    TS_LOG_INFO_IN("-[TSSAppDelegate setUpLogging]_block_invoke", "Tessera_Access=%@", tesseraAccess);
    const auto sharedSettings = SharedSettingsUserSession::shared();
    const bool sharedSettingsAccess = sharedSettings->getSharedSettingsAccess();
    const bool standaloneAccess = sharedSettings->getStandaloneAccessForSharedSettings();
    TS_LOG_INFO_IN("-[TSSAppDelegate setUpLogging]_block_invoke", "SharedSetting_Access=%hhd", int(sharedSettingsAccess));
    TS_LOG_INFO_IN("-[TSSAppDelegate setUpLogging]_block_invoke", "SharedSetting_Standalone_Access=%hhd", int(standaloneAccess));
    const bool sharedSettingsWindow = !(platform::isString(tesseraAccess) && tesseraAccess.toString() == QLatin1String("YES"))
                                      && sharedSettingsAccess && standaloneAccess;
    platform::Queue::main()->sync([this, sharedSettingsWindow] {
        createWindowController(sharedSettingsWindow ? TSRestrictedAccess::SharedSettingsFeature : TSRestrictedAccess::ScreenSharingFeature);
        keepAStandaloneWindow();
    });
}

void TSSAppDelegate::createWindowController(const QString& shareType) {
    setShareType(shareType);
    if (TSRestrictedAccess::sharedRestrictedAccess().showRestrictedWindow(shareType))
        return;
    const auto controller = coordinator();
    controller->setAppMenuState(1);
    controller->createNewAdvisorWindow({{QStringLiteral("SHARE_TYPE"), shareType}});
}

// --- the rest of the launch state -------------------------------------------------------------

bool TSSAppDelegate::delimiter() const {
    return d_->delimiter;
}

void TSSAppDelegate::setDelimiter(bool delimiter) {
    d_->delimiter = delimiter;
}

bool TSSAppDelegate::isAppStoreAlertShouldBeShown() const {
    return d_->appStoreAlertShouldBeShown;
}

void TSSAppDelegate::setIsAppStoreAlertShouldBeShown(bool shown) {
    d_->appStoreAlertShouldBeShown = shown;
}

platform::OptionalError TSSAppDelegate::appStoreError() const {
    platform::MutexLock lock(d_->mutex);
    return d_->appStoreError;
}

} // namespace tessera
