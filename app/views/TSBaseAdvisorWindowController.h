#pragma once

// The base of the advisor, request and console window controllers that the
// main view controller lists: the request the window shows, the count-down
// of a training session in the title, and the question with which the
// advisor answers the host application's request to end the session
// (Continue or End; it closes itself after the configured time and returns
// after the configured interval). Main thread; its timers come from a queue
// that tests replace.

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"

#include <QString>
#include <QWidget>

class QAction;
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tessera {

class ScreenSharingSession;

// The kinds of window that the main view controller lists: the advisor
// window of a host of the older protocol, the request window (newer host,
// standalone, training) and the remote-support console window.
enum class AdvisorWindowKind { Classic, Request, Console };

// What the main menu's rules read of a window, taken at once.
struct WindowMenuFacts {
    bool fullScreen = false;
    bool screenShotButtonSelected = false;
    // The window's per-session views.
    int sessionCount = 0;
    // One of them has a connected session.
    bool anySessionConnected = false;
    // The selected tab's session: none without one.
    std::optional<QVariantMap> activeSessionInfo;
    // The selected tab's screen-sharing view.
    bool activeViewExists = false;
    bool activeViewConnected = false;
    bool activeViewSupportsAskToResume = false;
    bool activeViewSupportsPause = false;
};

class TSBaseAdvisorWindowController : public SessionWindow {
public:
    // The queue of the timers of the advisor windows and their tabs: the
    // main queue unless a test set another; none restores the main queue.
    static platform::QueuePtr timerQueue();
    static void setTimerQueueForTesting(platform::QueuePtr queue);

    TSBaseAdvisorWindowController();
    virtual ~TSBaseAdvisorWindowController();
    TSBaseAdvisorWindowController(const TSBaseAdvisorWindowController&) = delete;
    TSBaseAdvisorWindowController& operator=(const TSBaseAdvisorWindowController&) = delete;

    // The training request's count-down in the window's title (300 seconds,
    // or "TRAINING_SESSION_EXPIRY_TIME" minutes); the window closes at its
    // end. Nothing for another request or while one runs.
    virtual void startTrainingScreenSharingTimer();
    bool isTrainingTimerRunning() const;
    // The host asks to end the session: the Continue or End question.
    void terminateSessionFromQuilletWithHandler();
    // A session's device has gone while the host's question is up: with no
    // device of the window still connected there is nothing left to
    // continue, so the window closes as at the question's end and the host
    // hears it at once. Nothing while no question is up.
    void hostsQuestionOutlivedItsSession();
    // The advisor answered the question at least once.
    bool isQuilletDisconnectShown() const { return isQuilletDisconnectShown_; }
    // Ends the sheets shown on the window.
    void dismissSheetsOnWindow();

    // The kind of window; the main view controller's lookups ask only what
    // the kind has.
    virtual AdvisorWindowKind windowKind() const { return AdvisorWindowKind::Classic; }
    // The window is of its kind's own class, not of a specialisation of it.
    virtual bool isExactlyOfKind() const { return true; }
    // What the main menu reads of the window.
    virtual WindowMenuFacts menuFacts() const { return {}; }
    // The main menu's commands that act on the window in front (a classic
    // window answers): pause or resume, screenshot, the end of the customer
    // session, and the Devices item's validation.
    virtual void pauseResumeAction() {}
    virtual void captureScreenShot() {}
    virtual void closeCustomerSession() {}
    virtual bool validateDevicesMenuItem(QAction* /*item*/) { return true; }
    virtual void showHideDevices() {}
    // As if the window's close button were pressed.
    virtual void performClose() { close(); }
    // A classic window: one of its tabs shows the session.
    virtual bool showsSession(const std::shared_ptr<ScreenSharingSession>& /*session*/) const { return false; }
    // A request window: the host's session dictionary ("QuilletSessionInfo").
    virtual QVariantMap quilletSessionInfo() const { return {}; }
    // A classic window: the masked identifier of the selected tab's customer.
    virtual std::optional<QString> getMaskCorvanaID() const { return std::nullopt; }
    // An advisor window's identifier and customer field after the request
    // window listed a new session (nothing for other windows).
    virtual void assignWindowIDForSession(const QString& /*sessionId*/) {}
    virtual void setMaskCorvanaID() {}
    // A classic window: it shows at least one session.
    virtual bool hasSessions() const { return false; }
    // The sessions of the window's tabs, in tab order (a classic advisor window).
    virtual std::vector<std::shared_ptr<ScreenSharingSession>> tabSessions() const { return {}; }
    // Redraws the device-invitation progress of the session's tab.
    virtual void updateDeviceReceivedInvitationUI(const std::shared_ptr<ScreenSharingSession>& /*session*/) {}
    // A request window: a training session was initiated in it.
    virtual bool isTrainingSessionInitiated() const { return false; }
    // A classic window: it was opened for a host's request.
    virtual bool isSessionCreatedFromQuillet() const { return false; }

    // What the main view controller asks when it opens and closes windows.
    // Shown the first time, the window goes beside a window of another
    // application it would cover (a second advisor's on the same desktop).
    virtual void showWindow() {
        if (QWidget* window = windowWidget()) {
            placeOnFirstShow(window);
            window->show();
        }
    }
    virtual void makeKeyAndOrderFront() {
        if (QWidget* window = windowWidget()) {
            placeOnFirstShow(window);
            window->show();
            window->raise();
            window->activateWindow();
        }
    }
    virtual void orderBack() {
        if (QWidget* window = windowWidget())
            window->lower();
    }
    virtual void close() {
        if (QWidget* window = windowWidget())
            window->close();
    }
    // The application quits: the window closes without asking, and its
    // sessions' ends are reported as its close reports them.
    virtual void closeForQuit() { close(); }
    virtual void orderOut() {
        if (QWidget* window = windowWidget())
            window->hide();
    }
    // A classic window: a host's window opened behind the others comes to the
    // front after the server's delay.
    virtual void startTimerToBringWindowFront() {}
    // The host's request that the window shows and starts (a classic window),
    // or the request dictionary (a request window).
    virtual void createSessionForCustomerFromQuillet(const std::shared_ptr<TSScreenSharingRequest>& /*request*/) {}
    virtual void createSessionForCustomerFromQuilletWithInfo(const QVariantMap& /*request*/) {}
    // A classic window: the connection sheet for a new customer.
    virtual void validateCorvanaCustomer(const std::optional<QVariantMap>& /*parameters*/) {}

    // What a session asks of the window that is active comes from
    // SessionWindow; the advisor window answers, other windows do nothing.
    // Rebuilds the window's Displays menu.
    virtual void updateMenuItem() {}
    // Whether a session of the window's request shows its customer.
    virtual bool isScreenSharingSessionConnected() const { return false; }
    // The host asks the window to close; the completion hears the outcome
    // ({"responseCode": 0} reported, 1 declined).
    using CloseCompletion = std::function<void(const QVariantMap& result)>;
    virtual void handleCloseRequestFromQuillet(CloseCompletion /*completion*/) {}
    // The advisor chose to go on with the session the host asked to end: the
    // host's close request hears that it was declined.
    virtual void declineCloseRequestFromQuillet() {}
    // The advisor's answer to the call/chat timer alert.
    virtual void updateCallChatTimerEventsWithEvent(const QString& /*answer*/) {}
    // The host removed the window's request: close the sessions or quit.
    virtual void closeAllTheSessionsBeforeQuittingTheApp() {}
    // The main view controller took the window off its list: what its going
    // away reports, it reports now (a console window tells the host of the
    // session's end).
    virtual void finish() {}

    void placeOnFirstShow(QWidget* window);

    // The repeating call/chat re-ask timer; none while none runs.
    std::optional<platform::Cancellable> callChatFrequencyTimer() const {
        platform::MutexLock lock(requestMutex_);
        return callChatFrequencyTimer_;
    }
    void setCallChatFrequencyTimer(std::optional<platform::Cancellable> timer) {
        platform::MutexLock lock(requestMutex_);
        callChatFrequencyTimer_ = std::move(timer);
    }

    // YES when the window's request was started standalone from the host
    // ("isStandAloneSesionFromQuillet" holds any value); a request window:
    // when it holds no host request.
    virtual bool isStandaloneSessionFromQuillet() const {
        const auto request = requestSession();
        return request && request->userInfo().contains(QStringLiteral("isStandAloneSesionFromQuillet"));
    }

    // The request that the window shows; none before it shows one.
    std::shared_ptr<TSScreenSharingRequest> requestSession() const {
        platform::MutexLock lock(requestMutex_);
        return requestSession_;
    }
    void setRequestSession(std::shared_ptr<TSScreenSharingRequest> request) {
        platform::MutexLock lock(requestMutex_);
        requestSession_ = std::move(request);
    }

private:
    struct Timers;
    void trainingTick();
    void callChatTick();
    // The question's end without an answer: the window closes.
    void autoCloseAfterTheQuestion();
    void closeWindow();

    // Holds the window's weak-pointer factory, here in the base class and not
    // as a derived window's last member: its pointers stay valid while a
    // derived window is destroyed. What holds them runs on the main queue,
    // which is busy with that destruction until the base's destructor has
    // cancelled the timers and the factory is gone, so none of it finds a
    // half-destroyed window.
    const std::unique_ptr<Timers> timers_;
    bool isQuilletDisconnectShown_ = false;
    mutable platform::Mutex requestMutex_;
    std::shared_ptr<TSScreenSharingRequest> requestSession_ TESSERA_GUARDED_BY(requestMutex_);
    std::optional<platform::Cancellable> callChatFrequencyTimer_ TESSERA_GUARDED_BY(requestMutex_);
};

} // namespace tessera
