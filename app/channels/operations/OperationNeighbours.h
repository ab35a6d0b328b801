#pragma once

// What the operations, and the session, views and live monitoring above them,
// ask of the application's other subsystems, each behind one small interface:
// the windows of the main view controller and what a session asks of its
// window, the application delegate's actions, the join and training
// coordinators of the request flow, and the shared-settings windows. The
// application's composition hands the real ones to the operation factory once
// (OperationNeighbours); the factory hands them to each operation it makes,
// and tests hand in fakes the same way. The base classes' own answers do the
// least: they list no window and act on nothing.

#include "app/NativeBridge/base/NBRequest.h"
#include "platform/Error.h"
#include "platform/Observable.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tessera {

class ApplicationEnvironment;
class ApplicationMode;
class ScreenSharingSession;
class TSScreenSharingRequest;

// What a session asks of the advisor window that shows it; the advisor window
// answers, other windows keep these, which do nothing.
class SessionWindow {
public:
    virtual ~SessionWindow();

    // The session of the selected tab.
    virtual std::shared_ptr<ScreenSharingSession> getActiveSession() const;
    // Removes the active session's view and updates the toolbar and summary.
    virtual void handleCloseActiveSessionView();
    // The selected tab's view marks screen sharing as started and starts
    // recording when it may.
    virtual void startScreenSharingInActiveContentView();
    // Writes the status under "SessionStatus" into the window's entry of the
    // advisor's window list.
    virtual void updateSessionStatusInWindowList(const QString& sessionId, const QString& status);
    // The sheet in which the advisor decides about a serial number that
    // differs from the host's.
    virtual void showUpdateQuilletSheetForCustomerSerialNumberMismatch();
    // The window itself; none for windows without one of their own.
    virtual QWidget* windowWidget() const;
};

// The main view controller's coordination of the advisor and request windows.
class SessionWindows {
public:
    using StopHandler = std::function<void(const QVariant& result)>;

    virtual ~SessionWindows();

    // The requests of the open advisor and request windows, in opening order
    // (advisorWindowControllerArray, each window's requestSession).
    virtual std::vector<std::shared_ptr<TSScreenSharingRequest>> advisorWindowRequests();
    // The request of the first open window whose request has the identifier as
    // its "lsid", "interactionId" or "QUILLETInteractionId"; none for an empty one.
    virtual std::shared_ptr<TSScreenSharingRequest> screenSharingRequestWithID(const QString& identifier);
    // YES when an open window holds a request that is not a training session.
    virtual bool isAnyActiveScreenSharingSessionGoingOn();
    // The listed classic advisor and request windows.
    virtual int getActiveAdvisorWindowControllersCount();
    // The advisor or request window in front; none without one.
    virtual std::shared_ptr<SessionWindow> activeWindow();
    // The window that shows the session; none when no window does.
    virtual std::shared_ptr<SessionWindow> windowOfSession(const std::shared_ptr<ScreenSharingSession>& session);
    // Refreshes what depends on the open windows (the Displays menu of the
    // advisor window in front).
    virtual void updateMenuItemNewWindow();
    // Observers hear the number of listed windows after each change of the
    // list, on the main queue; 0 is no observer.
    virtual platform::ObserverToken addWindowCountObserver(std::function<void(std::size_t count)> observer);
    virtual void removeWindowCountObserver(platform::ObserverToken token);
    // Before supervisor live monitoring starts: closes the request windows
    // and the training windows; NO at the first window that must stay.
    virtual bool closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring();
    // Shows the restricted-access window when the advisor may not share that
    // way ("SSR", "SST"); YES when it did.
    virtual bool showRestrictedWindow(const QString& shareType);

    // Shows the request in the window that holds its LSID or in a new one.
    virtual void addScreenSharingRequest(const std::shared_ptr<TSScreenSharingRequest>& request);
    // Opens a new window for a request dictionary.
    virtual void addScreenSharingRequestDictionary(const QVariantMap& request);
    // Opens the window of a request dictionary at once, with no limit or
    // live-monitoring check (a join's request window). Main thread.
    virtual void createNewAdvisorWindow(const QVariantMap& request);
    // Brings the window of the request's LSID to the front, and tells the
    // advisor that it takes no more sessions.
    virtual void showMaxSessionAlert(const std::shared_ptr<TSScreenSharingRequest>& request);
    // Drops or closes the window that holds the request.
    virtual bool removeScreenSharingRequest(const std::shared_ptr<TSScreenSharingRequest>& request,
                                            std::function<void()> handler);
    // Stops the sessions of the shared-settings and advisor windows for the
    // interaction or request identifier, on the main queue, calling the handler
    // after each of the two (with a result whose "responseCode" 1 means the
    // advisor declined).
    virtual void stopSessionFromQuillet(const QString& identifier, StopHandler handler);
    // Closes every advisor window (asking first only when told to) and quits.
    virtual bool closeAllAdvisorWindowsAndQuitApp(bool askFirst);
};

// The application delegate's actions and values that the operations use; the
// delegate is also where host messages hand diagnostics requests to the bridge.
class ApplicationActions : public NativeBridgeHost {
public:
    ~ApplicationActions() override;

    // Schedules the application's set-up on the main thread and returns.
    virtual void startInitialization();
    // The environment's name once the environment table is set up; none before.
    virtual std::optional<QString> environmentName();
    // Hands a remote diagnostics request to the bridge, or closes one of its rows.
    void startDiagnostics(const NBRequestPtr& request) override;
    void closeDiagnosticsRow(const QString& tabId, const QString& suiteId) override;
    // The user default "delimiter" as read at launch.
    virtual bool delimiter();
    // A preference of the advisor (2: notification sound name, 5: sounds muted).
    virtual QVariant preferenceValue(int key);
    // Opens the agent's download page of the current environment.
    virtual void openAgentDownloadPage();
    // Ends the application.
    virtual void terminate();
    // Applies the reachability of the upload host again (the application's
    // online state and menus follow it).
    virtual void updateInterfaceWithUploadHostReachability();
    // A user notification with the advisor's sound, withdrawn a little later.
    virtual void showOSNotification(const QString& title, const QString& message);
};

// The request flow's bookkeeping of join requests.
class JoinBookkeeping {
public:
    virtual ~JoinBookkeeping();

    // An invitation of the advisor waits for an answer for that interaction.
    virtual bool isPendingScreenSharingAvailableForInteractionId(const QString& interactionId);
    virtual void removePendingScreenSharingDictWithInteractionId(const QString& interactionId);
    virtual void removeJoinScreenSharingWithInteractionId(const QString& interactionId);
    virtual void updatePendingInteractionIdDictForPushNotificationFlow(const QVariantMap& join);
    virtual bool isLsIdPresentInJoinInfoDictionary(const QString& lsid);
    virtual void initiateJoinScreenSharingWithInfo(const QVariantMap& join);
    // A join the advisor may take is stored for that interaction; taking it.
    virtual bool isJoinScreenSharingAvailableForInteractionId(const QString& interactionId);
    virtual void joinScreenSharingWithDictionary(const QVariantMap& join);
    // A stored join of a session type ("TS", "RA"); taking it.
    virtual bool isJoinScreenSharingAvailableForSSType(const QString& ssType);
    virtual void joinScreenSharingWithSSType(const QString& ssType);
};

// The request flow's training coordinator.
class TrainingCoordinator {
public:
    virtual ~TrainingCoordinator();

    // The advisor profile's "trainingModeAccess".
    virtual bool isAdvisorHasTrainingAccess();
    // The request with the training defaults (a new training request when empty).
    virtual QVariantMap populateDefaultValuesForTraining(const QVariantMap& request);
    virtual void showOnGoingTrainingSessionErrorAlert();
    virtual void showTrainingAccessErrorAlert();
    // YES while the stored training request marks a training session.
    virtual bool isTrainingSession();
    // YES while a training session runs.
    virtual bool isTrainingSessionRunning();
    // Starts the training session of the request; stops the one that runs.
    virtual void initiateTrainingScreenSharingWithInfo(const QVariantMap& request);
    virtual void stopTrainingSession();
};

// The shared-settings windows registered for a session identifier.
class SharedSettingsWindows {
public:
    struct Lookup {
        bool hasWindow = false;  // at least one window controller for the identifier
        // The details of the first window's active session; none without one.
        std::optional<QVariantMap> activeSessionDetails;
    };

    virtual ~SharedSettingsWindows();

    virtual Lookup windowsForID(const QString& identifier);
    // The host stops the sessions of an identifier: the matching windows
    // stop; the handler hears each outcome.
    virtual void stopSessionFromQuillet(const QString& identifier, std::function<void(const QVariant& result)> handler);
};

// Everything an operation asks of the rest of the application, handed to the
// operation factory once by the application's composition. All of them are
// there: making the set with one missing stops the program at once, so no
// operation runs against a stand-in that answers nothing.
struct OperationNeighbours {
    OperationNeighbours(std::shared_ptr<ApplicationMode> mode, std::shared_ptr<ApplicationEnvironment> environment,
                        std::shared_ptr<SessionWindows> windows, std::shared_ptr<ApplicationActions> application,
                        std::shared_ptr<JoinBookkeeping> joins, std::shared_ptr<TrainingCoordinator> training,
                        std::shared_ptr<SharedSettingsWindows> sharedSettings);

    std::shared_ptr<ApplicationMode> mode;
    std::shared_ptr<ApplicationEnvironment> environment;
    std::shared_ptr<SessionWindows> windows;
    std::shared_ptr<ApplicationActions> application;
    std::shared_ptr<JoinBookkeeping> joins;
    std::shared_ptr<TrainingCoordinator> training;
    std::shared_ptr<SharedSettingsWindows> sharedSettings;
};

} // namespace tessera
