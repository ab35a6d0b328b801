#pragma once

// The application-wide coordinator: how the application was launched, the
// state it is in, and the advisor and request windows that are open.
//
// It belongs to the main queue: the window list changes there, the window
// makers, the shared-settings opener, the consent handler and the flags of
// the menus and the openers (SAML, the window limit) are read and changed
// there only (checked builds stop at a use from
// elsewhere), and the server's events are handled there. From another
// thread, a change of the SAML flag or the consent handler is posted there.
// The standalone access is changed there only and read by the request
// windows' replies too: a flag that any thread reads. How the application
// runs (ApplicationMode's values), the delegate, the neighbours and a copy of
// the window list may be read from any thread: the host's operations read the
// list, and stop the shared-settings windows' sessions, on the link thread,
// which answers while the main thread may be waiting for a call over that
// link.

#include "app/foundation/ApplicationMode.h"
#include "app/foundation/ApplicationNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"
#include "platform/UserNotificationCenter.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessera {

namespace menu {
struct State;
}
class JoinBookkeeping;
class ScreenSharingSession;
class SessionWindows;
class SharedSettingsWindows;
class SignInShell;
class TrainingCoordinator;
class TSBaseAdvisorWindowController;
class TSScreenSharingRequest;
enum class AdvisorWindowKind;
class TSSAppDelegate;

// The request flow's and the shared-settings windows' parts that the
// coordinator and its delegate use. Main makes them after the coordinator
// (the join coordinator is made with it and its windows) and hands them over
// once; any of them may be missing where nobody made it.
struct ShellNeighbours {
    std::shared_ptr<JoinBookkeeping> joins;
    std::shared_ptr<TrainingCoordinator> training;
    std::shared_ptr<SharedSettingsWindows> sharedSettingsWindows;
};

class TSMainViewController : public ApplicationMode, public std::enable_shared_from_this<TSMainViewController> {
public:
    // The application states (Online, Offline, Launching) come from
    // ApplicationMode, which the coordinator is for the layers under the shell.
    // The names of its notifications (ApplicationNotifications.h).
    static inline const QString& AppStatusNotification = ApplicationNotifications::AppStatus;
    static inline const QString& ConsultTransferOutpostViewUpdate = ApplicationNotifications::ConsultTransferOutpostViewUpdate;

    static std::shared_ptr<TSMainViewController> sharedController();
    // Replaces the coordinator with a fresh one (tests).
    static void resetSharedControllerForTesting();

    TSMainViewController();
    ~TSMainViewController();
    TSMainViewController(const TSMainViewController&) = delete;
    TSMainViewController& operator=(const TSMainViewController&) = delete;

    std::shared_ptr<TSSAppDelegate> appDelegate() const;
    // The delegate is handed this coordinator (TSSAppDelegate::composeWith).
    void setAppDelegate(std::shared_ptr<TSSAppDelegate> appDelegate);

    // The neighbours main composes the coordinator with, once, before the
    // event loop runs; the delegate reaches them through the coordinator.
    void composeWith(ShellNeighbours neighbours);
    // The join bookkeeping; none until composed, and then no join is known
    // or taken.
    std::shared_ptr<JoinBookkeeping> joins() const;
    // The training coordinator; none until composed, and then no training
    // runs, the advisor has no training access, and none starts or stops.
    std::shared_ptr<TrainingCoordinator> training() const;
    // The shared-settings windows; none until composed, and then no window is
    // registered for any identifier and none is stopped.
    std::shared_ptr<SharedSettingsWindows> sharedSettingsWindows() const;

    int applicationState() const override;
    void setApplicationState(int state) override;
    // 1 while a sheet, a new-session flow or a launch is in progress, else 0;
    // observers hear (old, new) after each change, on the changing thread.
    int appMenuState() const;
    void setAppMenuState(int state);
    platform::ObserverToken addAppMenuStateObserver(std::function<void(const int& oldState, const int& newState)> observer);
    void removeAppMenuStateObserver(platform::ObserverToken token);
    // Refreshes what depends on the open windows: while advisor windows are
    // open and no sheet is in progress, the active advisor window rebuilds
    // its Displays menu. The argument is not used.
    void updateMenuItemNewWindow(bool enable);

    // YES when the application runs without a host application.
    bool isStandalone() const override;
    void setIsStandalone(bool standalone) override;
    // YES when the connected host speaks the newer message protocol.
    bool isNewQuillet() const override;
    void setIsNewQuillet(bool newQuillet) override;
    // The host application's name, "Bastion" by default.
    QString hostApp() const override;
    void setHostApp(const QString& hostApp) override;
    // --- how the application was launched ----------------------------------------------
    //
    // The process that started this one: its id, its executable's file name
    // and the identifier of the bundle that holds the executable (empty
    // outside a bundle).
    struct ParentProcess {
        qint64 processIdentifier = 0;
        QString executableName;
        QString bundleIdentifier;
    };
    static std::optional<ParentProcess> parentProcess();
    // A host application of the bundle's "LaunchedBy" list started the
    // application: it is not standalone. Sets the menu state to 1.
    bool appLaunchedByQuillet(const std::optional<ParentProcess>& parent);
    // The agent started the application: the host speaks the newer protocol.
    bool appLaunchedByLA(const std::optional<ParentProcess>& parent);
    // Runs both tests for this process's parent; standalone when neither
    // knows it. The application's launch runs it once.
    void detectLaunchOrigin();
    // The origin of new requests comes from ApplicationMode.

    // Whether the advisor signs in to the outside remote-support console through SAML.
    bool isSAMLUser() const;
    void setIsSAMLUser(bool samlUser);

    // The open advisor and request window controllers, in opening order.
    std::vector<std::shared_ptr<TSBaseAdvisorWindowController>> advisorWindowControllerArray() const;
    void addAdvisorWindowController(std::shared_ptr<TSBaseAdvisorWindowController> controller);
    void removeAdvisorWindowController(const std::shared_ptr<TSBaseAdvisorWindowController>& controller);
    // The listed classic advisor and request windows.
    int getActiveAdvisorWindowControllersCount() const;
    // The listed classic advisor windows.
    int getActiveTesseraAdvisorWindowControllersCount() const;
    // Observers of the list hear (old, new) after every change, on the
    // changing thread.
    using WindowList = std::vector<std::shared_ptr<TSBaseAdvisorWindowController>>;
    platform::ObserverToken addAdvisorWindowControllerArrayObserver(std::function<void(const WindowList& oldList,
                                                                                       const WindowList& newList)> observer);
    void removeAdvisorWindowControllerArrayObserver(platform::ObserverToken token);
    // Lookups over the listed windows, in list order; nothing when none matches.
    //
    // The request of the first window whose request's "lsid", "interactionId"
    // or "QUILLETInteractionId" is the identifier.
    std::shared_ptr<TSScreenSharingRequest> screenSharingRequestWithID(const QString& identifier) const;
    // Every window whose request's "lsid" or "interactionId" is the identifier,
    // or, for a request window, whose host session's "INTERACTION_ID" is.
    WindowList getAdvisorWindowControllersforID(const QString& identifier) const;
    // Every window that shows that very request.
    WindowList getWindowControllersForScreenSharingRequest(const std::shared_ptr<TSScreenSharingRequest>& request) const;
    // The classic advisor window with a tab of that very session.
    std::shared_ptr<TSBaseAdvisorWindowController> getMyWindowController(const std::shared_ptr<ScreenSharingSession>& session) const;
    // YES when a window holds a request that is not a training session.
    bool isAnyActiveScreenSharingSessionGoingOn() const;
    // YES when a classic advisor or console window holds a request.
    bool isRequestSessionObjectExistsForAdvisorWindowController() const;
    // YES when a classic advisor window holds a session of the product's own
    // type ("ssType" "TS" or none) whose view is connected.
    bool isSessionsActiveAdvisorWindowController() const;

    // YES while the open classic and request windows reach "MAX_REQUESTS".
    bool isMaxRequestConstraint() const;
    void setIsMaxRequestConstraint(bool constrained);
    // The advisor's profile allows standalone sessions.
    bool isAdvisorHasStandaloneAccess() const;
    void setIsAdvisorHasStandaloneAccess(bool access);

    // Signs the advisor out and quits. With askFirst a standalone advisor is
    // asked first: the answer is NO for now, and a confirmation closes every
    // window and quits without asking again. Any thread unless askFirst.
    bool closeAllAdvisorWindowsAndQuitApp(bool askFirst) override;
    // A termination signal (the desktop's log-out, the service's stop) quits
    // as a confirmed Quit does: nobody is there to answer a question. Main
    // thread.
    void quitOnSignal();
    // Signs the advisor out on the web service while the single-sign-on
    // identity is valid, then quits on the main queue, also when the
    // sign-out failed.
    void closeUserSession();
    // The last step: a second's pause, then (offline, or a host that went
    // away) every window's sheets ended and the windows ordered out, and the
    // platform's termination.
    static constexpr std::chrono::seconds QuitPause{1};
    void uploadLogFileAndQuitTheApp();
    // Ends this process and starts the application again.
    [[noreturn]] void closeAllAdvisorWindowsAndRestartApp();

    // The listed window in front: the one whose window became the main
    // window last, until it leaves the list; none before.
    std::shared_ptr<TSBaseAdvisorWindowController> getActiveWindowController() const;
    void setActiveWindowController(std::shared_ptr<TSBaseAdvisorWindowController> controller);
    // A window of the application became the main one (the sender of the
    // platform's notification): it is in front now, and the messages window
    // follows it.
    void keyWindow(const void* window);
    // The messages window follows the window in front: the selected session
    // of a classic advisor window, nothing for a request window; it closes
    // when no classic advisor window is left. Main thread.
    void switchMessage();

    // --- the main menu's rules (MenuRules.h) -------------------------------------------
    //
    // The state the rules read, taken now. Main thread.
    menu::State menuState() const;
    // The new screen-sharing window's rule; it stores whether the advisor
    // has standalone access.
    bool enableDisableNewScreenSharingWindowMenuItem();
    bool enableDisableNewSharedSettingsWindowMenuItem() const;
    bool enableDisableMenuItemForWindowFullScreen() const;
    bool enableDisableNewProductMenuItem() const;
    bool enableDisableCaptureScreenShotMenuItem() const;
    bool enableDisableJoinTesseraSessionMenuItem() const;
    bool enableDisableJoinOutpostSessionMenuItem() const;
    bool enableDisableTrainingModeMenuItem() const;
    bool enableDisablePauseResumeMenuItem() const;
    bool enableDisablePauseResumeMenuItemBasedOnTWSResponse() const;
    bool enableDisableEndCurrentSessionMenuItem() const;
    bool enableDisableCloseWindowMenuItem() const;
    // Whether the advisor may use the messages: the profile's
    // "messageAccess", and "TS_ENABLE_MESSAGES" with a connected session in
    // the classic advisor window in front, or the messages window open.
    bool enableDisableMessagesMenuItemBasedOnTWSResponse() const;
    // The main menu's handheld item (1001) and the console account items.
    void hideAddiOSDeviceMenuItemIfNotSupported();
    // The Help menu's feedback item, hidden for retail advisors.
    void hideFeedbackIfNotSupported();
    // Before supervisor live monitoring starts: closes the request windows
    // and the training windows; NO at the first window that must stay.
    bool closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring();

    // --- opening windows -------------------------------------------------------------
    //
    // The makers of the windows the controller opens; each window's library
    // installs its own (none: that kind of window is not opened). A
    // shared-settings window is not listed: its opener takes the request
    // (none when the application runs standalone), whether the window is
    // standalone, and whether the registry closes its standalone windows
    // first.
    using WindowMaker = std::function<std::shared_ptr<TSBaseAdvisorWindowController>()>;
    void setWindowMaker(AdvisorWindowKind kind, WindowMaker maker);
    using SharedSettingsOpener =
        std::function<void(const std::optional<QVariantMap>& request, bool standalone, bool closeStandaloneWindowsFirst)>;
    void setSharedSettingsOpener(SharedSettingsOpener opener);
    // The session windows that read and act on that coordinator's windows.
    // They hold it weakly (it holds the windows): once it is gone they answer
    // as SessionWindows' own answers do and act on nothing, and a stop's
    // handler hears at once that no window is left to ask.
    static std::shared_ptr<SessionWindows> makeSessionWindows(const std::shared_ptr<TSMainViewController>& main);
    // What the advisor's session hands that coordinator and its delegate (the
    // host, the SAML flag, the advisor's identity and preferences), for the
    // composition to compose the sign-in with. Held weakly too: once the
    // coordinator is gone it keeps nothing.
    static std::shared_ptr<SignInShell> makeSignInShell(const std::shared_ptr<TSMainViewController>& main);

    // Every new session comes here. A request object opens or reuses its
    // window on the main thread (the caller waits); none asks the classic
    // window in front for its connection sheet.
    void addScreenSharingRequest(const std::shared_ptr<TSScreenSharingRequest>& request,
                                 const std::optional<QVariantMap>& parameter = std::nullopt);
    // A request dictionary: refused while live monitoring runs or while the
    // listed windows reach "MAX_REQUESTS" (none when missing or 0 or less);
    // otherwise, on the main queue, the window its launch mode and types
    // choose.
    void addScreenSharingRequestDictionary(const QVariantMap& request);
    // Opens or reuses the window of a request. Main thread.
    void mainViewOnMainThread(const std::shared_ptr<TSScreenSharingRequest>& request);
    // Opens the window of a request dictionary; none for a shared-settings
    // window or when no window opens. Main thread.
    std::shared_ptr<TSBaseAdvisorWindowController> createNewAdvisorWindow(const QVariantMap& request);
    // Brings forward the listed window whose request has the request's "lsid",
    // and tells the advisor that it takes no more sessions.
    void showMaxSessionAlert(const std::shared_ptr<TSScreenSharingRequest>& request);
    // The sweeps of createNewAdvisorWindow: each closes and unlists windows.
    void closeWindowsForTrainingSessions();
    void closeAllStandAloneLaunchWindows();
    void closeAllLaunchWindows();

    // --- stops from the host and closing windows ----------------------------------------
    //
    // The host stops the sessions of an interaction or host session id: the
    // shared-settings windows, then on the main queue each listed window of
    // the id; the handler is called once.
    using StopHandler = std::function<void(const QVariant& result)>;
    void stopSessionFromQuillet(const QString& identifier, StopHandler handler);
    // The host withdrew a request: its window comes forward or closes its
    // sessions, and leaves the list. Answers YES.
    bool removeScreenSharingRequest(const std::shared_ptr<TSScreenSharingRequest>& request);
    // A request window closed; the last window of a host's advisor tells the
    // host "WINDOW_CLOSED".
    void removeWindowController(const std::shared_ptr<TSBaseAdvisorWindowController>& window);
    // A console window is done; it stays listed while its end waits for the
    // advisor's answer.
    void removeOutpostWindowController(const std::shared_ptr<TSBaseAdvisorWindowController>& window);
    void updateWindowCloseToHostApp(const std::shared_ptr<TSBaseAdvisorWindowController>& window);
    static QVariantMap payloadForWindowCloseOperation(const std::shared_ptr<TSBaseAdvisorWindowController>& window);
    // Quits when the application is offline and no classic advisor window
    // has a connected session.
    void quitTheAppForOfflineMode();

    // --- the web service's pushed events ----------------------------------------------
    //
    // Routes a "NewLintelDataNotification": consent answers to the consent
    // handler, a live-monitoring shift's end to live monitoring, console
    // events ("ssType" "RA") and the product's and shared-settings events.
    void receivedNewNotificationFromTWS(const platform::Notification& notification);
    // Where consent answers go (the customer lookup installs it).
    void setConsentResponseHandler(std::function<void(const QVariantMap& event)> handler);
    // Event 2000 updates the device counts of the sessions with its
    // "sessionId" (the validated count never goes down); 3002 is a join
    // invitation.
    void updateTesseraEventStatusWithEventSessionDict(const QVariantMap& event);
    // A pending invitation for an interaction that is not here yet becomes a
    // user notification the advisor may answer to join.
    void invokeJoinScreenSharingWithRequestDictionary(const QVariantMap& event);
    // The notification of the last invitation posted.
    std::optional<platform::NotificationRequest> joinNotification() const;
    void setJoinNotification(std::optional<platform::NotificationRequest> request);
    // Console progress (1000, 1001, 1003), success (1005), the customer's
    // name (3001), the host session (3000) and the end (1007, 3003) for the
    // console sessions of the event's "sessionId".
    void updateOutpostEventStatusWithEventSessionDict(const QVariantMap& event);
    void endOutpostSessionForTWSEvent(const std::shared_ptr<TSBaseAdvisorWindowController>& window,
                                      const std::shared_ptr<ScreenSharingSession>& session);
    // A console session's success, for a host of the newer protocol.
    void outpostSessionEvent(const std::shared_ptr<ScreenSharingSession>& session);
    static QVariantMap outpostSessionStatusMessage(const std::shared_ptr<ScreenSharingSession>& session);
    // Once no console window holds a request, the console application of the
    // server's "OUTPOST_BUNDLE_IDENTIFIER" is force-quit.
    void checkForOutpostWindowControllersAndTerminateOutpostApp();

private:
    std::shared_ptr<TSBaseAdvisorWindowController> makeWindow(AdvisorWindowKind kind) const;
    // Lets a copy of the window list go on the main queue.
    void letGoOnTheMainQueue(WindowList windows) const;
    friend class ListedWindows;
    SharedSettingsOpener sharedSettingsOpener() const;
    // The first listed window whose request has that "lsid".
    std::shared_ptr<TSBaseAdvisorWindowController> windowForLsid(const QString& lsid) const;
    std::function<void(const QVariantMap&)> consentResponseHandler() const;
    void confirmQuit();
    // Offline: the transport stops, and on the main queue the application
    // leaves host mode, quits when no session runs, and says it is offline.
    void observeApplicationState(const QString& keyPath);
    // The window count: "MAX_REQUESTS" and the messages window follow it.
    void observeWindowCount();
    bool consumeQuitConfirmation();
    // True the first time only: the way out signs out once.
    bool beginSigningOut();
public:
    // The way out has begun: the advisor is being signed out.
    bool isSigningOut() const;
private:
    // Closes every listed window, each as its close by code does: its
    // sessions' ends go to the web service and the host.
    void closeEveryWindowForQuit();
    void applyOutpostEvent(const QVariantMap& event, const std::shared_ptr<TSBaseAdvisorWindowController>& window,
                           const std::shared_ptr<ScreenSharingSession>& session);
    void closeAndUnlist(const std::function<bool(const std::shared_ptr<TSBaseAdvisorWindowController>&)>& select);
    void changeWindowList(const std::function<void(WindowList&)>& change);
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
