#pragma once

// One screen-sharing connection between the advisor and a customer's device
// through the platform's screen-sharing view: the delegate of that view. It
// connects with the hints of the web service's start reply, follows the
// view's callbacks, reports its states to the web service and the host
// application, reconnects with a fresh token, and carries its state in the
// information dictionary (keys in TSSessionInfoKeys.h) that the advisor window
// and the session tab observe.
//
// Threads: the main queue (operations::mainQueue()) owns all of the session's
// state: its view, bridge and recovery attempter, the masking fields, the
// screen quality and system report flag, the times and termination status,
// the identity-messaging retry, the system-information requests, the start-up
// handler and every timer. The view's callbacks and the advisor's calls come
// there and every timer and delay is taken from it; web-service replies come
// on the channel's reply queue and configuration values may come with one,
// and what of them touches the state is posted to the main queue, holding the
// session weakly. Nothing is left under a lock: no caller off the main queue
// reads the state (checked builds stop at a use elsewhere). Only the blocked
// state of the one-way channel may be read from any thread.

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "platform/Observable.h"
#include "platform/Queue.h"
#include "platform/UserNotificationCenter.h"
#include "platform/screensharing/ScreenSharingViewDelegate.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class ApplicationActions;
class ApplicationEnvironment;
class ApplicationMode;
class LiveMonitoringSignIn;
class SessionWindows;
class TrainingCoordinator;
class TSKelvaneInterfaceBridge;
class TSSessionRecoveryAttempter;
class TSSessionView;

class TSScreenSharingSession : public ScreenSharingSession, public platform::screensharing::ScreenSharingViewDelegate {
public:
    using BridgeFactory = std::function<std::shared_ptr<TSKelvaneInterfaceBridge>(std::shared_ptr<TSSessionView>)>;
    using ValidationCompletion = std::function<void(bool validated)>;

    // The close-reason record of an identity-messaging end.
    struct CloseReason {
        QString reasonCode;
        QString reason;
        QString reasonLocalized;
        QVariantMap toMap() const;
    };

    // What a session asks of the rest of the application: how it runs and
    // against which environment, the advisor window in front, the
    // application's actions, the training coordinator and live monitoring.
    // All of them are there: making the set with one missing stops the
    // program at once. The mode and the environment are the shell's
    // coordinator and its delegate, which own the windows that own the
    // sessions: they are held weakly.
    struct Neighbours {
        Neighbours(std::shared_ptr<ApplicationMode> mode, std::shared_ptr<ApplicationEnvironment> environment,
                   std::shared_ptr<SessionWindows> windows, std::shared_ptr<ApplicationActions> application,
                   std::shared_ptr<TrainingCoordinator> training, std::shared_ptr<LiveMonitoringSignIn> liveMonitoring);

        std::weak_ptr<ApplicationMode> mode;
        std::weak_ptr<ApplicationEnvironment> environment;
        std::shared_ptr<SessionWindows> windows;
        std::shared_ptr<ApplicationActions> application;
        std::shared_ptr<TrainingCoordinator> training;
        std::shared_ptr<LiveMonitoringSignIn> liveMonitoring;
    };

    // The session factory of the request: "TS" makes a TSScreenSharingSession
    // with the neighbours, "RA" the remote-support console's session; any
    // other type, or none, no session. The application's composition installs
    // it once at start-up; returns the factory it replaced.
    static Factory installFactory(Neighbours neighbours);

    TSScreenSharingSession(const std::shared_ptr<TSScreenSharingRequest>& request, const QVariantMap& userInfo,
                           Neighbours neighbours);
    ~TSScreenSharingSession() override;

    // The information dictionary of the base (its own info(key) below would
    // hide it).
    using ScreenSharingSession::info;

    // --- Fields -------------------------------------------------------------
    // On the main queue only, as all of the session's state.

    std::shared_ptr<TSSessionView> sessionView() const;
    void setSessionView(std::shared_ptr<TSSessionView> view);
    std::shared_ptr<TSKelvaneInterfaceBridge> kelvaneInterfaceBridge() const;
    std::shared_ptr<TSSessionRecoveryAttempter> recoveryAttempter() const;

    bool isMaskOverride() const;
    void setIsMaskOverride(bool value);
    bool isManualMasked() const;
    void setIsManualMasked(bool value);
    bool isKelvaneOCRDisabled() const;
    void setIsKelvaneOCRDisabled(bool value);
    bool isPiiExist() const;
    void setIsPiiExist(bool value);
    QString piiType() const;
    void setPiiType(const QString& value);
    QString kelvaneMaskMessage() const;
    void setKelvaneMaskMessage(const QString& value);
    qint32 screenQualityModeValue() const;
    void setScreenQualityModeValue(qint32 value);
    // Messages to the customer are blocked (observed by the message panel).
    bool oneWayChannelBlocked() const;
    void setOneWayChannelBlocked(bool value);
    platform::ObserverToken addOneWayChannelBlockedObserver(std::function<void(bool blocked)> observer);
    void removeOneWayChannelBlockedObserver(platform::ObserverToken token);
    bool isSystemReportNotOpen() const;
    void setIsSystemReportNotOpen(bool value);

    std::optional<QDateTime> startTime() const;
    std::optional<QDateTime> endTime() const;
    void setEndTime(std::optional<QDateTime> value);
    qint64 terminationStatusCodeForTWS() const;
    QString terminationStatusMessageForTWS() const;
    void setTerminationStatus(qint64 code, const QString& message);
    bool sessionCreationStatusSent() const;
    bool isUpdateQREventToTWS() const;
    // The session id for which text recognition was last started.
    QVariant tsSessionID() const;
    // Device-state events from the customer's device since the last connection attempt.
    QVariantList messgaeEvents() const;
    void appendMessgaeEvent(const QVariant& event);
    // The last system-report notification posted for this session.
    std::optional<platform::NotificationRequest> notification() const;
    bool hasStartupBlock() const;
    bool isReconnectTimerArmed() const;
    bool isDurationTimerArmed() const;

    // --- Life ----------------------------------------------------------------

    void startWithOptions(const QVariantMap& options, Handler handler) override;
    // A lighter start: stores the handler, becomes the view's delegate and connects.
    void startSessionWithHandler(Handler handler);
    // The handler is called once the session is stopped: with the error when
    // one is given, without one otherwise.
    void stopWithError(const platform::OptionalError& error, Handler handler) override;
    // Fetches the messages of the transferred or consulted session (api 1059).
    void getMessageForTransferConsult();

    // --- Connection ------------------------------------------------------------

    void setupSessionView();
    void establishScreenSharingSession();
    void setDefaultSelectedScreen(quint64 index);

    // --- The view's callbacks --------------------------------------------------

    bool useAVConference() override;
    bool shouldConnectWithAddresses(const QStringList& addresses) override;
    void userDidDismissUnencryptedLegacyVNCWarning(bool dismissed, bool suppressFutureWarnings) override;
    void connectDidFail(std::int32_t reason) override;
    void authenticationDidFail(std::int32_t result) override;
    void sessionDidFinishConnecting() override;
    void sessionIsReady() override;
    void sessionDidReceiveEntireScreen() override;
    void sessionPaused() override;
    void sessionResumed() override;
    void sessionRequestToResumeResult(std::int32_t result) override;
    void sessionDidDisconnect() override;
    void sessionWillClose() override;
    void sessionClosed() override;
    // Records what the customer's device accepts ("MessageSupport").
    void handleSession();

    // --- Reports ------------------------------------------------------------------

    void updateSessionCreationStatusWithTWSWithStatusCode(qint64 statusCode, const QString& reason);
    void updateSessionStatusWithStatusCode(qint64 statusCode, const std::optional<QString>& reason);
    void updateSessionTerminateStatusWithTWSWithStatusCode(qint64 statusCode, const QString& reason);
    QVariantMap sessionTerminateStatusMessageForTWSWithStatusCode(qint64 statusCode, const QString& reason) const;
    void sendEndReasonToTWS();
    CloseReason getSessionCloseReason(const QString& endReasonName) const;
    // The customer's account identifier as the advisor window shows it.
    std::optional<QString> getMaskCorvanaID() const;
    platform::Error errorWithDomain(const QString& domain, qint64 code, const QString& message, bool shouldAttemptRecovery);
    void handleEventwithID(qint64 eventID);
    void updateTWSWithEventForReloadIXSCacheSessionStatus();
    void updateQREventToTWS();
    void updateSessionPergolaEvent();

    // --- The host application ------------------------------------------------------

    std::optional<QVariantMap> payloadForUpdateOperation() const;
    std::optional<QVariantMap> payloadForUpdateCustomerInfoUpdateOperation(qint64 updateKind) const;
    void updateSessionStateToClientApp();
    void validateQuilletSerialNumber(const QString& serialNumber);
    void QuilletCustomerInfoUpdateEvent(qint64 updateKind);

    // --- The identity-messaging session ----------------------------------------------

    void IXSSessionDidEndWithInfo(const QVariantMap& info) override;
    void IXSSessionWasCanceledWithInfo(const QVariantMap& info) override;
    void IXSSessionWasDeclinedWithInfo(const QVariantMap& info) override;
    void IXSSessionWasAcceptedWithInfo(const QVariantMap& info) override;
    void IXSServiceMessageReceived(const QVariantMap& message,
                                   const platform::screensharing::IXSMessageContext& context) override;
    // An end told by its bare code.
    void IXSSessionDidEnd(quint32 code);
    // Queues the end handling on the main queue.
    void handleIXSError(const QVariantMap& info);
    bool retryIXS() const;
    bool ignoreRetryIXS() const;
    // The device of a sender identity "<scheme>:<device>/<more>"; none without one.
    static std::optional<QString> deviceIdFromSender(const QString& fromID);

    // --- Messages to the customer and device state ------------------------------------

    using FlaggedHandler = std::function<void(const std::optional<QVariantMap>& verdict)>;
    // {"msgContent": text, "msgType": 0 message, 1 link, 2 clipboard text}.
    void sendOneWayNotification(const std::optional<QVariantMap>& notice);
    void checkForFlaggedMessage(const QString& text, const QString& type, FlaggedHandler handler);
    void updateMessageToServer(const QString& text, const QString& type);
    void updateMessageToServerWithStatus(const QString& status, const QVariant& messageId);
    void startMsgThrottleTimer();
    void createDeviceState();

    // --- System information ---------------------------------------------------------------

    // {"key": 1 profile report or 2 defaults read, "value": the request's arguments}.
    void remoteSystemInfoWithOptions(const QVariantMap& options, Handler handler);
    void systemInfoRequestCompleted(const QVariantMap& answer) override;
    void handleSystemInfoProfile(const QVariantMap& answer);
    void handleSystemInfoDefaultsRead(const QVariantMap& answer);
    void handleSystemInfoHelmsway(const QVariantMap& answer);
    void remoteSystemInfoRequestTimedOut();
    void remoteSystemDefaultRequestTimedOut();
    void stopSystemInfoTimer();
    void stopSystemDefaultTimer();
    bool isCustomerOSInKestrelOxbowOrLater() const;
    QString humanReadableComputerName() override;
    bool isSystemInfoRequestPending() const;
    bool isSystemDefaultRequestPending() const;

    // --- Link and clipboard outcomes ------------------------------------------------------------

    void sessionRequestToOpenURL(std::int32_t result) override;
    void sessionRequestToAddTextToPasteboard(std::int32_t result) override;
    // The system-report notification; the title given is not used.
    void showNotificationWithTitle(const QString& title, const QString& message, const QString& filePath,
                                   const QString& fileName);

    // --- Reconnection and duration --------------------------------------------------

    void startReconnectingTimer();
    void stopReconnectingTimer();
    void reconnectTimerFired();
    void validateSSTokenForSession(ValidationCompletion completion);
    void createSessionForReconnectScenario();
    // The api 1008 request; none without a signed-in advisor.
    std::optional<QVariantMap> payloadForGetTokenForTWS() const;
    void startTimer();
    void stopTimer();
    void timerFired();
    // "HH:MM:SS" from the date to now (hours keep counting past a day); none for none.
    static std::optional<QString> calculateDurationInHHMMSS(const std::optional<QDateTime>& date, const QDateTime& now);

    // --- Screen geometry, recognition switches and input ------------------------------

    void updateCustomerScreenSizeOnceScreenSharingSessionisEstablished();
    void updateScreenSizeWhenMultipleDisplayIsConnected();
    void startOCRForMac();
    void startOCRForiOS();
    void stopOCR();
    void updateToolBarForDrawingAnnotation();
    // The advisor's input before it reaches the device: a quick double click
    // on the view of all displays selects the display under the pointer
    // (answered YES, so the click stays here); Escape leaves full screen.
    bool handleSSInputEvent(const platform::screensharing::ScreenSharingInputEvent& event) override;
    // Presses closer than this (and at least a millisecond apart) make a double click.
    static constexpr std::chrono::milliseconds DoubleClickInterval{300};

    // Tests: how a working bridge is made for a view; nullptr restores the real one.
    static BridgeFactory setBridgeFactoryForTesting(BridgeFactory factory);

    // How long an accepted resume waits before its event goes out.
    static constexpr std::chrono::milliseconds ResumeEventDelay{500};

private:
    std::shared_ptr<TSScreenSharingSession> self();
    QVariant info(const QString& key) const;
    QString infoText(const QString& key) const;
    void setInfo(const QString& key, const QVariant& value);
    qint64 infoSessionId() const;
    void callStartupBlock(const platform::OptionalError& error);
    void startAnalysis(bool reconnection);
    void connectWithEnvironmentCode(const QString& environmentCode);
    bool isConnectAttemptCurrent(quint64 attempt) const;
    void sessionDidResume();
    void endHandling(const QVariantMap& info);
    void answerPendingSystemInformationRequests();
    void requestTokenValidation(std::function<void(std::optional<bool> verdict)> verdict);
    void detailsRequestTimedOut();
    void cancelDetailsRequest();
    void updateRequestOutcome(std::int32_t result, bool link);

    // How the application runs and its environment; once the coordinator is
    // gone (the application ends) they answer as a fresh one does.
    bool isStandalone() const;
    bool isNewQuillet() const;
    int appEnvironment() const;
    bool connectingToVisionPro() const;

    const Neighbours neighbours_;
    struct Impl;
    const std::unique_ptr<Impl> d_;
};

} // namespace tessera
