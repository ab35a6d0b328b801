#pragma once

// The application delegate: the environment the application runs in, its
// single-sign-on wrapper, the speed-test addresses of the environment and
// whether the server configuration list has been loaded.

#include "app/foundation/ApplicationEnvironment.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/WeakPtr.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
class Reachability;
class UserNotificationCenterDelegate;
struct NotificationRequest;
struct NotificationSound;
struct UpdateItem;
}

namespace tav {
class TAVLoggerFileUploadDelegate;
}

class QMenu;
class QUrl;
class QWidget;

namespace tessera {

class TSMainViewController;

namespace menu {
enum class Action;
}
class ApplicationActions;
class NBRequest;
class PasswellWrapper;
class TSPreferencesManager;
class TSUserSession;

class TSSAppDelegate : public ApplicationEnvironment {
public:
    // Whether the message's "QUILLET_VERSION" is among the server's
    // "SUPPORTED_QUILLET_VERSIONS": an error of domain
    // "INCOMPATIBLE_QUILLET_VERSION", code 0 on a match and 1 otherwise, once
    // the server configuration holds the list (maybe after the call).
    static void validateQuilletVersion(const QVariantMap& message, std::function<void(const platform::Error& outcome)> completion);

    // The environment's index and name, the speed-test addresses and whether
    // the server configuration is loaded come from ApplicationEnvironment.

    TSSAppDelegate();
    ~TSSAppDelegate();
    TSSAppDelegate(const TSSAppDelegate&) = delete;
    TSSAppDelegate& operator=(const TSSAppDelegate&) = delete;

    // The coordinator the delegate belongs to, handed by the coordinator that
    // takes it and by the application's composition; held weakly, as the
    // coordinator holds the delegate. Any thread.
    void composeWith(const std::shared_ptr<TSMainViewController>& coordinator);
    // The coordinator it was handed while that one lives. A delegate never
    // handed one (made apart from any coordinator) reaches the application's.
    std::shared_ptr<TSMainViewController> coordinator() const;


    // The link template of the diagnostics web companion for the environment
    // (two "%@": the application's version and the advisor's role); empty
    // until the environment has been chosen.
    static QString windlassLaunchURL();
    static void setWindlassLaunchURL(const QString& linkTemplate);



    // Network reachability as the reachability monitor last reported it;
    // reachable until it reports.
    bool isReachable() const;
    void setIsReachable(bool reachable);

    // The storage service is reachable, as the reachability monitor last
    // reported it; reachable until it reports.
    bool isOstromReachable() const;
    void setIsOstromReachable(bool reachable);

    // The devices (products) control of the advisor windows is usable; the
    // windows invert it on entering and on leaving full screen.
    bool enableProductIconOnMainWindow() const;
    void setEnableProductIconOnMainWindow(bool enable);

    // The single-sign-on wrapper; none until it has been created, or when its
    // creation failed.
    std::shared_ptr<PasswellWrapper> passwell() const;
    void setPasswell(std::shared_ptr<PasswellWrapper> passwell);
    // The wrapper, for the layers under the shell.
    std::shared_ptr<SingleSignOn> singleSignOn() const override;
    // Fills the environment table for the application environment (the
    // speed-test addresses and the log service's address follow it), creates
    // the single-sign-on wrapper and makes sure the web-service channel
    // exists.
    void setUpEnvironment();
    // The single-sign-on wrapper for the wrapper's environment of the
    // application environment (production for KLX, PROD and BRISANE), with
    // the user session as its delegate; each set-up replaces the last one.
    // Without settings for the environment there is no wrapper.
    void setUpPasswell();
    // The log service's address of the environment; empty before the set-up.
    QString twsLoggerUrl() const;

    // After sign-in: the logger's level from the server's "LOGGING_LEVEL" (0
    // warnings, 1 information, 2 everything; 4 otherwise), and the file
    // logger's rolling every 30 seconds or 1 MiB.
    void setUpLogging();
    // The logger level of a "LOGGING_LEVEL" answer.
    static unsigned loggerLevelForServerLevel(const QVariant& value, bool failed);
    // After sign-in, on a background queue: the old logs of the suite and of
    // the screen-sharing framework, the services' log folders, and old files
    // of the metadata folder, by the server's retention periods (30 days
    // when a period is missing or not positive).
    void deleteOldLogs();
    // The queue of the deletions (the global queue unless a test sets one).
    static void setCleanUpQueueForTesting(std::shared_ptr<platform::Queue> queue);

    // --- the launch ------------------------------------------------------------------------
    //
    // The delegate's actions as the operations take them.
    static std::shared_ptr<ApplicationActions> makeApplicationActions(const std::shared_ptr<TSSAppDelegate>& delegate);
    // The main interface made the delegate: the dictation and character
    // palette items stay out of the Edit menu.
    void awakeFromNib();
    // The first half of the launch, on the main thread: the machine's checks
    // (a failure is shown and ends the application), the single-copy rule,
    // the launching state, the logger, the channels to the agent, the
    // internet's reachability, notifications and the relay preference.
    void applicationDidFinishLaunching();
    // Quits this copy when another copy of the application runs; YES then.
    bool terminateDeduplicateRunningInstances();
    // The agent pushed its launch configuration (any thread): the second half
    // runs on the main thread; one that comes during a sign-in runs after it.
    void startInitialization();
    // The environment, the sign-in and the screen-sharing framework's log.
    void startApplicationSetup();
    void initialApplicationSetUp();
    // Signs the advisor in. Afterwards, unless the application runs
    // standalone, the authentication reply goes to the host; a failure shows
    // its alert; a success brings the application online (post-sign-in set-up).
    void createApplicationSession();
    // Fills the advisor's missing defaults from the server's configuration.
    void createSystemDefaults();
    // After the logging level, in standalone mode: the first window.
    void openFirstStandaloneWindow();
    // A new window of a share type ("SSR", "SST"), unless the advisor is
    // restricted for it.
    void createWindowController(const QString& shareType);
    // The user default "delimiter" as read at launch.
    bool delimiter() const;
    void setDelimiter(bool delimiter);
    // An unsupported version (1012) waits for the update check's answer.
    bool isAppStoreAlertShouldBeShown() const;
    void setIsAppStoreAlertShouldBeShown(bool shown);
    platform::OptionalError appStoreError() const;
    // Ends the wait for the updater with the version alert and the quit.
    void showAppStoreAlertForError(const platform::Error& error);
    // The feed's item the updater considered; none before.
    std::optional<platform::UpdateItem> appcastItem() const;
    // The screen-sharing framework writes its own log when the machine's or
    // the advisor's switch asks for logs.
    void setupSSFrameworkLogging();
    // Log uploads on (to the log service of the environment, every 30 s)
    // or off; a change of the session's "ctws-st-auth-token" turns them off.
    void setLoggerEnabled(bool enabled);
    static std::shared_ptr<tav::TAVLoggerFileUploadDelegate> logUploadDelegate();
    static void sendLogToServer(const std::function<void(const QVariant&)>& completion);

    // --- user notifications -------------------------------------------------------------
    //
    // The notification centre's delegate (the launch hands it to the centre).
    class NotificationAnswers;
    std::shared_ptr<platform::UserNotificationCenterDelegate> userNotificationDelegate();
    // The general-purpose notification, with the advisor's sound (none when
    // muted), withdrawn five seconds later.
    void showOSNotificationWithTitle(const QString& title, const QString& message);
    // The advisor's notification sound: muted, the chosen one, or none for
    // the platform's default.
    std::optional<platform::NotificationSound> notificationSound() const;
    // The advisor answered a notification: a join or view joins the waiting
    // session (a shared-settings one needs the advisor's access), an open
    // opens the customer's system report; the notification then goes.
    void didReceiveNotificationResponse(const QString& actionIdentifier, const platform::NotificationRequest& request);
    void openSystemInfoReportWithNotification(const platform::NotificationRequest& request);
    static void updateTWSJoinScreenSharingUserEvent(const QString& text);
    // The shared-settings access alert, whose feedback button opens the
    // companion application's page and the ticket page.
    void showAccessAlert(const QString& message, const QString& informativeText);

    // --- termination -----------------------------------------------------------------------
    //
    // How long the quit waits for the preference upload and the shutdown event.
    static constexpr std::chrono::seconds TerminationPatience{3};
    // The quit decision: now when offline without a request or when the
    // single-sign-on client failed; cancel when the advisor keeps a session;
    // otherwise later, once the preferences and the shutdown event went out.
    platform::Application::TerminateReply applicationShouldTerminate();
    // The end of a quit that waited: the recordings are stopped, a movie that
    // the capture service is still finishing is waited for a few seconds,
    // and, for at most UploadPatience, the upload service stores the movies
    // and screenshots that the metadata folder holds before it ends with the
    // application (what is left it stores at the next launch).
    void cleanupAtTerminate();
    static constexpr std::chrono::seconds UploadPatience{30};
    void applicationWillTerminate();
    void removeAllNotificationBeforeClose();
    // The customer's system reports (".spx") of the temporary folder.
    void removeAllSPXFiles();
    // The queue of the delegate's timers (the main queue unless a test sets one).
    static platform::QueuePtr timerQueue();
    static void setTimerQueueForTesting(platform::QueuePtr queue);

    // --- reachability --------------------------------------------------------------------
    //
    // The monitors of the internet (the web service's host) and of the
    // storage service's host, once started.
    std::shared_ptr<platform::Reachability> hostReach() const;
    std::shared_ptr<platform::Reachability> ostReach() const;
    // Applies a monitor's status: reachable sets its flag; not reachable
    // clears it and, once the monitor's next check confirms the loss, takes
    // the application offline for good.
    void updateInterfaceWithReachability(const std::shared_ptr<platform::Reachability>& monitor);
    void updateInterfaceWithUploadHostReachability();
    // Closes the idle-session window and the restricted-access one.
    void closeIdleWindow();
    // The idle-session window's maker (the share flows' idle alert, which the
    // application installs): what owns the window, and the window.
    struct IdleWindow {
        std::shared_ptr<void> owner;
        QWidget* window = nullptr;
    };
    void setIdleWindowMaker(std::function<IdleWindow()> maker);
    QWidget* idleWindow() const;
    // The application started again while it runs (the launcher clicked a
    // second time): with no session window open, the idle-session window
    // comes up in front; standalone, the window in front comes forward, or
    // the request window opens when none shows. Always YES. Main thread.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Standalone, this desktop has no dock or menu bar to bring a window back:
    // once the advisor's first window is open, whenever the last window goes
    // (a training's end, a Cancel, a closed session window) the request
    // window opens again, unless the application is on its way out. Main thread.
    void keepAStandaloneWindow();

    // What sign-in hands over: the advisor's directory id, the identity-service
    // token and e-mail, and the web-service auth token.
    QString personID() const;
    void setPersonID(const QString& personID);
    QString IXSId() const;
    void setIXSId(const QString& ixsId);
    QString IXSemaiid() const;
    void setIXSemaiid(const QString& emailId);
    QString mxrToken() const;
    void setMxrToken(const QString& token);

    std::shared_ptr<TSPreferencesManager> preferencesManager() const;
    // The preferences window, while open, hears of each change of a
    // preference (it sends the list when it closes).
    void setPreferencesModifiedHandler(std::function<void()> handler);
    void markPreferencesModified();

    // Asks the remote diagnostics bridge to load its configuration for the
    // advisor; the bridge installs how (setNativeBridgeConfigFetcher).
    void fetchNativeBridgeConfig(const QString& tesseraId);
    void setNativeBridgeConfigFetcher(std::function<void(const QString& tesseraId)> fetcher);


    // --- errors that end a launch ---------------------------------------------------------
    //
    // The alert that explains an error ending the launch, chosen by its
    // domain and code; none when nothing is shown (a refused standalone
    // access of a host-started application).
    struct LaunchErrorAlert {
        enum class Action { None, OpenSoftwareUpdate, OpenDownloadPage };
        platform::Alert alert;
        std::vector<Action> buttonActions;  // one per button, in order
        bool queued = false;                // shown without waiting for it
        bool bringToFront = false;
    };
    struct LaunchErrorContext {
        bool standalone = false;
        bool retailUnit = false;
        bool brisane = false;
        QString hostApp;
        // The desktop has a software updater for the system (1010's Update).
        bool systemUpdater = false;
    };
    static std::optional<LaunchErrorAlert> launchErrorAlert(const platform::Error& error, const LaunchErrorContext& context);
    // Shows the alert of an error (none for none) and acts on its button.
    // Main thread; a queued alert is shown later.
    void displayError(const platform::OptionalError& error);
    // On the main queue: the alert, the application offline, and the quit.
    void terminateAppWithError(const platform::Error& error);
    // As terminateAppWithError, but an unsupported version (1012) is left
    // to the update flow.
    void displayErrorAndQuitTheApp(const platform::Error& error);

    // --- the debug logging profile -------------------------------------------------------
    //
    // The profile is installed, as far as the application last learnt.
    bool isTesseraDebugProfileInstalled() const;
    void setIsTesseraDebugProfileInstalled(bool installed);
    // The diagnostics tool's arguments for a command: "-env", the
    // environment's name, the command.
    QStringList setUpEnvironmentWithSysdiagnoseCommand(const QString& command) const;
    // Runs the diagnostics tool; each result it prints is taken in on a
    // background thread (handleDebugProfileResult).
    void executeDebugProfileWithCommand(const QStringList& arguments);
    // What one printed result means: the installed flag, the stored
    // installation time ("TSProfileExpireTime") and the telemetry events.
    void handleDebugProfileResult(const QVariant& result);
    // After sign-in: a profile installed longer ago than
    // "TESSERA_DEBUGLOG_EXPIRE_TIME" seconds (8 days when not positive) asks
    // the advisor to extend it or remove it.
    void handleTSProfileExpire();
    // After sign-in: "CHECK_TSLAUNCH_STATUS" "YES" sets the user default
    // "TSLaunch" to 1.
    void initiateReloadAVConference();

    // The share type of the last request dictionary opened: "SSR", "SST" or
    // the request's own.
    QString shareType() const;
    void setShareType(const QString& shareType);


    class UpdaterAnswers;

    // --- the main menu ---------------------------------------------------------------------
    //
    // Whether the entry of an action is enabled; the new window rule also
    // stores the advisor's standalone access. Main thread.
    bool validateUserInterfaceItem(menu::Action action);
    // A menu is about to open: the shared-settings and headset items, the
    // debug profile's check mark and, for an advisor restricted for the
    // current share type, the console and devices items.
    void menuWillOpen(QMenu* opening);
    // The new-session entries' shared condition.
    bool enableDisableViewMenuItems();
    // The commands; each checks the kind of the window in front itself.
    void createNewWindowController();
    void createNewSharedSettingsWindowController();
    // A new customer session of a device kind ("Mac", "iOS", "visionOS") in
    // the classic advisor window in front.
    void createNewSession(const QString& sessionType);
    // Items 801 (a stored "TS" join) and 802 (a stored "RA" join).
    void joinScreenSharingSession(int tag);
    void showTrainingWindow();
    void pauseResumeSession();
    void captureScreenShotMenu();
    void closeTheRequestWindow();
    void closeAllActiveSeesionsAndWindow();
    void toggleMessageWindow();
    void quitTheApp();
    // Copies one of the advisor's identifiers ("ZUID", "Email") to the
    // clipboard; the tokens never go there.
    void copyToClipboard(const QString& kind);
    // Closing the last window never quits the application.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // The auxiliary windows, each made once and brought forward afterwards.
    void showPreferences();
    void about();
    void keyboardShortcutList();
    QWidget* preferencesWindow() const;
    QWidget* aboutWindow() const;
    QWidget* keyboardShortcutWindow() const;

    // --- help, diagnostics links and the diagnostics bridge -----------------------------
    //
    void didClickTesseraHelp();
    void resetOutpostPassword();
    // The diagnostics companion when the advisor has it, else the
    // diagnostics window.
    void launchPlexaOrWindlass();
    void openPlexaWindow();
    bool isUserHavePlexaAccess() const;
    // Opens a link of the help entries: only https links and the companion's
    // scheme; any other is logged and refused. YES when it was opened.
    static bool openHelpLink(const QUrl& link);
    // The diagnostics companion's link for the advisor (the environment's
    // link template with the application's version and the advisor's role).
    static QString companionLaunchLink();
    // The diagnostics window (made by the diagnostics library; none until it
    // installs its maker) and the remote diagnostics bridge's hooks.
    struct DiagnosticsHooks {
        std::function<std::unique_ptr<QWidget>()> makeDiagnosticsWindow;
        std::function<void(const std::shared_ptr<const NBRequest>& request)> launchDiagnosticsUI;
        std::function<void(const QString& tabId, const QString& suiteId)> closeDiagnosticsUI;
    };
    void setDiagnosticsHooks(DiagnosticsHooks hooks);
    QWidget* diagnosticsWindow() const;
    // The diagnostics window has closed: the delegate forgets it, and it goes
    // once its close has ended. Main thread.
    void diagnosticsWindowDidClose(QWidget* window);
    void startDiagnostics(const std::shared_ptr<const NBRequest>& request);
    void closeDiagnosticsRow(const QString& tabId, const QString& suiteId);
    // A reply of the bridge for the agent, sent unchanged over channel 1.
    void didReceivedResponseWithDictionary(const QVariantMap& reply);

private:
    void signInCompleted(const std::shared_ptr<TSUserSession>& session, const platform::OptionalError& error);
    void showSignInFailure(const platform::Error& error);
    void handleUnsupportedVersion(const platform::Error& error);
    void checkForUpdates();
    static void openFeedbackPages();
    // Registers the token's observer, once however often the sign-in runs.
    void observeAuthTokenOnce();
    void postSignInSetUp(const platform::OptionalError& error);
    void startInternetReachability();
    void startStorageReachability();
    void startReachability(const QString& host, bool storage);
    void confirmLossOfReachability(const std::shared_ptr<platform::Reachability>& monitor);
    void openRequestWindowWhenNoneShows();
    // What work queued for the delegate holds to find it, on the main queue,
    // or find it gone.
    platform::WeakPtr<TSSAppDelegate> weakPtr() const;
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
