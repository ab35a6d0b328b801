#pragma once

// The engine of one shared-settings session: it asks the customer's device
// for its settings over the private screen-sharing session, follows the
// device's messages and the identity-messaging session's end, arms the
// invitation timeout and the reconnect timer, checks the session token,
// reports the customer's settings to the web service and the host, and stops
// and terminates the session. It holds no widget: the session view and the
// progress screen are interfaces.

#include "app/sharedsettings/data/TSProgressBaseViewModel.h"
#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "platform/screensharing/ScreenSharingViewDelegate.h"

#include <QDateTime>
#include <QRect>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class ApplicationMode;

class SessionRecoveryAttempter;

// The screen-sharing framework's session view as the engine uses it.
class SharedSettingsSessionView {
public:
    virtual ~SharedSettingsSessionView() = default;
    virtual void setDelegate(std::weak_ptr<platform::screensharing::ScreenSharingViewDelegate> delegate) = 0;
    virtual void connectToURL(const QString& account, const platform::screensharing::ScreenSharingConnectionOptions& options) = 0;
    virtual void closeSession() = 0;
    virtual void setViewerApp(int viewerApp) = 0;
    virtual void setFillsWindow(bool fills) = 0;
    virtual void setHidden(bool hidden) = 0;
    // The frame of the view's window; none without a window.
    virtual std::optional<QRect> windowFrame() const = 0;
};

// The platform's screen-sharing view as the engine's session view.
class ScreenSharingSessionView : public SharedSettingsSessionView {
public:
    explicit ScreenSharingSessionView(platform::screensharing::ScreenSharingView& view) : view_(view) {}
    void setDelegate(std::weak_ptr<platform::screensharing::ScreenSharingViewDelegate> delegate) override;
    void connectToURL(const QString& account, const platform::screensharing::ScreenSharingConnectionOptions& options) override;
    void closeSession() override;
    void setViewerApp(int viewerApp) override;
    void setFillsWindow(bool fills) override;
    void setHidden(bool hidden) override;
    std::optional<QRect> windowFrame() const override;

private:
    platform::screensharing::ScreenSharingView& view_;
};

// What the engine asks of the progress screen that drives it.
class SharedSettingsProgressController {
public:
    virtual ~SharedSettingsProgressController() = default;
    virtual std::shared_ptr<SharedSettingsSessionView> sessionView() = 0;
    virtual void updateDeviceCountUI() = 0;
    // The screen's error display.
    virtual void showSessionError(const platform::Error& error) = 0;
    virtual void setScreensharingResponseReceived(bool received) = 0;
    // Its delegate: a fresh session after an expired token, and the
    // customer's device information.
    virtual void sessionInit() = 0;
    virtual void customerDeviceInfo(const QVariantMap& systemInfo) = 0;
};

class SharedSettingsProgressViewModel : public TSProgressBaseViewModel {
public:
    using Completion = std::function<void(const platform::OptionalError& error)>;
    using CloseCompletion = std::function<void(const std::optional<QVariantMap>& reply)>;

    // The mode tells whether the host hears of the session's steps, and in
    // which protocol.
    static std::shared_ptr<SharedSettingsProgressViewModel> create(std::shared_ptr<const ApplicationMode> mode);
    ~SharedSettingsProgressViewModel() override;

    // --- start and connection (the progress screen calls these) ------------
    void createSession(const std::shared_ptr<SharedSettingsProgressController>& controller);
    void startSession(const std::shared_ptr<SharedSettingsProgressController>& controller);
    void start(const QVariantMap& options, Completion completion);
    void establishSharedSettingSession();
    void executeGettingSharedSettingAPI();

    // --- stop -----------------------------------------------------------------
    void stopSession();
    void stopAndRemoveFromParentRequest(Completion handler);
    void stopWithError(const platform::OptionalError& error, Completion handler);

    // --- the web service ---------------------------------------------------------
    // The completion is answered once per reply, on the reply thread; it is
    // answered "not valid" at once when the check cannot be asked.
    void validateSSToken(std::function<void(bool valid)> completion);
    void createSessionForReconnectScenario();
    void executeReinitiateSessionAPI(std::function<void(const std::optional<QVariantMap>& reply, const platform::OptionalError& error)> completion);
    // Sends the terminate request (api 5010); never waits for its reply.
    void terminateSession(const QString& reason, const QString& reasonCode);
    std::optional<QVariantMap> getSessionCloseReason(const std::optional<QString>& endReason);
    platform::Error error(const QString& domain, qint64 code, const QString& message, bool shouldAttemptRecovery);
    // A text for a log line, with the active session's customer in it masked.
    QString withCustomerMasked(const QString& text) const;

    // --- the host ------------------------------------------------------------------
    void updateSessionStateToQuillet();
    void handleCloseRequestFromQuillet(CloseCompletion completion);
    void updateQuilletWithPayloadWhileClosingTheSession();

    // --- the framework's callbacks (on the main queue) -----------------------------------
    void ixsServiceMessageReceived(const QVariantMap& message, const platform::screensharing::IXSMessageContext& context);
    void ixsSessionDidEnd(const QVariantMap& info);
    void ixsSessionWasDeclined(const QVariantMap& info);
    void connectDidFail(qint64 code);
    void authenticationDidFail(qint64 result);
    void sessionDidDisconnect();
    void sessionIsReady();
    // A pushed event of the long poll, on the posting thread.
    void sharedSettingNotificationReceivedFromTWS(const QVariantMap& event);

    // The customer's settings arrived (from the device, or with a consult's
    // or transfer's start): the result is marked received and reported.
    void updateCustomerSettings(const QVariantMap& settings);

    // --- timers ------------------------------------------------------------------------
    void startReconnectingTimer();
    void stopReconnectingTimer();
    void stopSessionRequestTimer();
    void ssSessionTimeout();
    bool hasReconnectTimer() const;
    bool hasSessionRequestTimer() const;

    // --- state read by the screens and tests -------------------------------------------
    QVariantMap privateUserInfo() const;
    qint64 terminationStatusCodeForTWS() const;
    QString terminationStatusMessageForTWS() const;
    bool retryIXS() const;
    bool ignoreRetryIXS() const;
    void setIgnoreRetryIXS(bool ignore);
    std::optional<QVariantList> messageEvents() const;
    bool isCloseRequestCameFromQuillet() const;
    bool hasStartupBlock() const;

private:
    explicit SharedSettingsProgressViewModel(std::shared_ptr<const ApplicationMode> mode);
    const std::shared_ptr<const ApplicationMode> mode_;
    class Delegate;
    std::shared_ptr<SharedSettingsProgressViewModel> self();
    std::shared_ptr<SharedSettingsSessionView> sessionView() const;
    void connectWithHints(const QString& account, const QVariantMap& hints, bool iOS);
    void dispatchMessage(const QVariantMap& message, const std::shared_ptr<TSBaseShareSessionModel>& session);
    void retryAfterEnd(const QVariant& setting, const QVariantMap& info);
    void handleIXSError(const QVariantMap& info);
    void markResultReceived(const std::shared_ptr<TSBaseShareSessionModel>& session);
    void callUpdateDevice(int status, const QString& message, const QVariantMap& deviceInfo, const QVariantMap& systemInfo);
    void createDeviceState();
    void updateDeviceCounts(const QVariantMap& event, const std::shared_ptr<TSBaseShareSessionModel>& session);
    void reconnectHandOver();
    Completion takeStartupBlock();
    Completion startupBlockCopy() const;

    // Set once at creation, before the engine is shared.
    std::shared_ptr<Delegate> delegate_;
    platform::ObserverToken pushObserver_ = 0;
    mutable platform::Mutex mutex_;
    std::weak_ptr<SharedSettingsProgressController> controller_ TESSERA_GUARDED_BY(mutex_);
    std::shared_ptr<SharedSettingsSessionView> sessionView_ TESSERA_GUARDED_BY(mutex_);
    Completion startupBlock_ TESSERA_GUARDED_BY(mutex_);
    Completion closeBlock_ TESSERA_GUARDED_BY(mutex_);
    CloseCompletion sCloseSession_ TESSERA_GUARDED_BY(mutex_);
    std::optional<QVariantMap> ssErrorResponseDictionary_ TESSERA_GUARDED_BY(mutex_);
    bool ignoreRetryIXS_ TESSERA_GUARDED_BY(mutex_) = true;
    bool retryIXS_ TESSERA_GUARDED_BY(mutex_) = false;
    platform::Cancellable ssSessionRequestTimer_ TESSERA_GUARDED_BY(mutex_);
    bool sessionRequestTimerArmed_ TESSERA_GUARDED_BY(mutex_) = false;
    platform::Cancellable reconnectingDurationTimer_ TESSERA_GUARDED_BY(mutex_);
    bool reconnectTimerArmed_ TESSERA_GUARDED_BY(mutex_) = false;
    qint64 terminationStatusCodeForTWS_ TESSERA_GUARDED_BY(mutex_) = -1;
    QString terminationStatusMessageForTWS_ TESSERA_GUARDED_BY(mutex_);
    QVariantMap privateUserInfo_ TESSERA_GUARDED_BY(mutex_);
    bool isCloseRequestCameFromQuillet_ TESSERA_GUARDED_BY(mutex_) = false;
    std::shared_ptr<SessionRecoveryAttempter> recoveryAttempter_ TESSERA_GUARDED_BY(mutex_);
    bool isSystemReportNotOpen_ TESSERA_GUARDED_BY(mutex_) = false;
    std::optional<QVariantList> messageEvents_ TESSERA_GUARDED_BY(mutex_);
    // The session whose customer declined: a repeated decline ends nothing
    // more (main queue).
    std::weak_ptr<TSBaseShareSessionModel> declinedSession_;
};

} // namespace tessera
