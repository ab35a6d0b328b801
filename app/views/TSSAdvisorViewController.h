#pragma once

// The view controller of one session tab of an advisor window: the
// customer's screen, and around it the device-invite progress panel, the
// busy indicator of a pending resume, and the error panel with its two
// buttons. It starts and stops the tab's session, follows the customer's
// answer to a resume, and invites again when the advisor retries.
//
// Main thread: notifications, the session's callbacks and its observations
// may arrive on other threads; every change of the views moves to the main
// queue, and work queued for the controller finds it gone once it is.

#include "platform/Error.h"
#include "platform/Observable.h"
#include "platform/WeakPtr.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;

namespace platform::screensharing {
class ScreenSharingView;
}

namespace tessera {

class TSBaseAdvisorWindowController;
class TSClickableTextField;
class TSClickableTextFieldDelegate;
class TSErrorButton;
class TSPergolaProgressButton;
class TSScreenSharingSession;
class TSSessionViewControllerDelegate;

class TSSAdvisorViewController {
public:
    using StartHandler = std::function<void(const platform::OptionalError& error)>;

    // The steps of the progress panel, in display order.
    enum Step { CustomerIDValidation = 0, DevicesFound, DeviceReceivedInvitation, InviteTCAccepted, CustomerSessionStatus };
    // The display states of a step.
    enum StepState { Inactive = 1, Succeeded = 2, Failed = 3 };
    static constexpr int EndSessionTag = 1001;

    TSSAdvisorViewController();
    ~TSSAdvisorViewController();
    TSSAdvisorViewController(const TSSAdvisorViewController&) = delete;
    TSSAdvisorViewController& operator=(const TSSAdvisorViewController&) = delete;

    // The tab's session (held weakly: its request owns it).
    std::shared_ptr<TSScreenSharingSession> session() const;
    void setSession(std::weak_ptr<TSScreenSharingSession> session);
    // The advisor window the tab belongs to, and what the tab asks of it.
    void setWindow(std::weak_ptr<TSBaseAdvisorWindowController> window);
    void setDelegate(std::weak_ptr<TSSessionViewControllerDelegate> delegate);

    // The tab's view, and the customer's screen in it. The controller owns
    // the view until it is put into a window; the view owns the screen view.
    QWidget* view() const;
    platform::screensharing::ScreenSharingView* screenSharingView() const;

    // Observable flags: the customer's device answered the start, and the
    // tab asks its window to close it.
    platform::Observable<bool>& screensharingResponseReceived() { return screensharingResponseReceived_; }
    platform::Observable<bool>& sessionRemoved() { return sessionRemoved_; }
    void setSessionRemoved(bool removed) { sessionRemoved_.set(removed); }

    // --- start, stop, resume ------------------------------------------------

    // Puts the screen view under the session and starts the connection; the
    // handler hears once the customer's screen is shown (no error) or the
    // start failed (the error panel then shows).
    void startSessionWithModelObject(const std::shared_ptr<TSScreenSharingSession>& session, StartHandler handler);
    // Ends the tab's session once: its end time (the first one stays), the
    // window list, and the session stopped and taken out of its request.
    void stopSession();
    // The customer's answer to a resume ("resumeResultKey").
    void handleResumeResult(const QVariant& result);
    // A new invitation: the panel reset and shown, the window invites again.
    void initiateRequest();
    void updateErrorScreenWithError(const platform::OptionalError& error);
    std::optional<QString> sessionEndTime() const { return sessionEndTime_; }

    // --- the progress panel -----------------------------------------------------

    void initializePergolaFlow();
    void initializePergolaFlowForConnectScenario();
    void showPergolaFlow();
    void hidePergolaFlow();
    void updateStateUI(Step step, const QString& title, int state);
    void updateDeviceCountUI();
    void updateDeviceReceivedInvitationUI();
    void updateCustomerSessionStatusUI(const QString& status);
    // Shows a status the customer's side reported ("CustomerSessionStatus");
    // the session counts as connected from then on.
    void upgradeStatusToAdvisorViewController(const QVariantMap& status);
    void generateDeviceInformation();
    void updateErrorMessage();
    bool isSessionConnected() const { return isSessionConnected_; }
    QString customerSessionStatus() const { return customerSessionStatus_; }

    QWidget* pergolaStateFlow() const;
    TSPergolaProgressButton* stepMarker(Step step) const;
    QLabel* stepTitle(Step step) const;
    QLabel* deviceSessionInfoMessage() const;

    // --- the error panel --------------------------------------------------------

    bool presentError(const platform::OptionalError& error);
    void showErrorView();
    void hideErrorView();
    void startProgressView();
    void stopProgressView();
    void errorRecovery(TSErrorButton* button);
    void errorEndSession(TSErrorButton* button);
    // A new invitation after the recording writer has stopped.
    void stopNarwhalWriter();
    platform::Error errorWithDomain(const QString& domain, qint64 code, const QString& message, bool shouldAttemptRecovery);
    // The customer as shown to the advisor.
    QString getMaskCorvanaID() const;

    QWidget* errorOptionsView() const;
    QLabel* errorMessageLabel() const;
    TSErrorButton* errorRetryButton() const;
    TSErrorButton* errorEndSessionButton() const;
    TSClickableTextField* helpLinkLabel() const;
    QProgressBar* progressIndicator() const;

    // --- the recording of the session ---------------------------------------------

    // What the tab asks of its recorder; the application's is the recording
    // framework's, tests give their own.
    class SessionRecorder {
    public:
        using Completion = std::function<void(const platform::OptionalError& error)>;
        virtual ~SessionRecorder() = default;
        virtual void startRecordingWith(qint64 windowId, const QString& authToken, Completion callbackBlock) = 0;
        virtual bool pauseRecording() = 0;
        virtual bool resumeRecording() = 0;
        virtual void stopRecordingWithCompletionHandler(Completion completionHandler) = 0;
    };
    // Makes the recorder of a session (its id, the recording environment, the
    // tab's log and stop callbacks and its metadata).
    struct RecorderCallbacks;
    using RecorderFactory = std::function<std::shared_ptr<SessionRecorder>(
        const QString& sessionId, qint64 environment, std::shared_ptr<RecorderCallbacks> callbacks)>;
    static void setRecorderFactoryForTesting(RecorderFactory factory);
    // The recording framework's environment of an application environment.
    static qint64 narwhalEnvironment(int appEnvironment);

    void getNarwhalToken();
    // Starts once both the token and the established session are there.
    void startScreenRecording();
    void setIsScreenSharingStarted(bool started) { isScreenSharingStarted_ = started; }
    bool isNarwhalRecordingStarted() const { return isNarwhalRecordingStarted_; }
    QVariantMap provideMetadata() const;
    // Hands the recorder the metadata after a change of the session's times.
    void updateRecorderMetadata();
    static void logMessageWithLogLevel(qint64 level, const QString& message);
    // The tab is shown again or hidden: a started recording resumes or pauses.
    void viewDidAppear();
    void viewWillDisappear();

private:
    // The tab is the one its advisor window shows.
    bool isShownInItsWindow() const;
    // A device accepted the invitation: the found, received and accepted
    // steps are passed, with their texts.
    void showAcceptedInvitation(qint64 total, qint64 received);
    void placePanels();
    struct Widgets;
    void buildView();
    void observe();
    void onMain(std::function<void()> work);
    void autoRegistrationStatus();
    void reconnect(const platform::OptionalError& error);
    QVariantMap info() const;
    // Now as "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in UTC: the session's start and end times.
    static QString utcStamp();

    std::weak_ptr<TSScreenSharingSession> session_;
    std::weak_ptr<TSBaseAdvisorWindowController> window_;
    std::weak_ptr<TSSessionViewControllerDelegate> delegate_;
    QPointer<QWidget> view_;
    QPointer<platform::screensharing::ScreenSharingView> screenSharingView_;
    std::unique_ptr<Widgets> widgets_;
    std::shared_ptr<TSClickableTextFieldDelegate> helpLinkDelegate_;
    platform::Observable<bool> screensharingResponseReceived_{false};
    platform::Observable<bool> sessionRemoved_{false};

    QString deviceFound_;
    QString deviceValidation_;
    QString customerSessionStatus_;
    QString finalDeviceStatus_;
    bool isSessionConnected_ = false;
    bool isIXSCountCame_ = false;
    std::optional<QString> sessionStartTime_;
    std::optional<QString> sessionEndTime_;

    void initializeNarwhalRecorder();
    void stopRecording(const char* line);

    std::shared_ptr<SessionRecorder> narwhalRecorder_;
    std::shared_ptr<RecorderCallbacks> recorderCallbacks_;
    std::optional<QString> narwhalToken_;
    bool isScreenSharingStarted_ = false;
    bool isNarwhalRecordingStarted_ = false;
    bool retryQSRRecording_ = true;

    std::vector<quint64> notificationTokens_;
    quint64 resumeObserver_ = 0;
    std::weak_ptr<TSScreenSharingSession> observedSession_;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSSAdvisorViewController> weak_{this};
};

} // namespace tessera
