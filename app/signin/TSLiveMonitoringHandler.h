#pragma once

// Supervisor live monitoring: a supervisor opens a launch URL with a
// live-monitoring token; the handler waits for the supervisor's sign-in (and
// automatic registration), checks the supervisor's rights, has the web
// service validate the token and name the advisor (api 1020), checks the
// cloud accounts, runs the start operation with a fixed START request and
// opens the monitoring session. Every 30 s it asks the web service for the
// advisor's state (api 1023) and stops the session once the advisor is no
// longer at work. Every failure reaches the supervisor as an alert error.
//
// Threads: the entry runs on the main thread; the replies of the web service
// and the identity service continue on their own threads; windows, alerts,
// the poll timer and the window-list observation run on the main thread.
// The in-progress mark is atomic and is cleared on every path that ends a
// start; tokens are left out of every log line.

#include "app/signin/SignInNeighbours.h"
#include "platform/Error.h"
#include "platform/Observable.h"
#include "platform/Queue.h"
#include "platform/Timer.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tessera {

class ApplicationMode;
class SessionWindows;
class TSLiveMonitoringAutoRegistrationWindowController;
class TSLiveMonitoringRequest;
class TSLiveMonitoringSession;
class TSLiveMonitoringSessionStarter;

class TSLiveMonitoringHandler : public LiveMonitoringSignIn, public std::enable_shared_from_this<TSLiveMonitoringHandler> {
public:
    // Takes the first failure as an alert error, or nothing.
    using ErrorBlock = std::function<void(const platform::OptionalError& error)>;

    static inline const QString AlertErrorDomain = QStringLiteral("com.corvana.Tessera.app");
    static inline const QString MessageKey = QStringLiteral("Message");
    static inline const QString TitleKey = QStringLiteral("Title");
    static inline const QString ButtonKey = QStringLiteral("Button");
    static inline const QString AlertTypeKey = QStringLiteral("AlertType");
    static constexpr qint64 CriticalAlertType = 2;
    static constexpr std::chrono::seconds AuxStatePollInterval{30};
    static constexpr std::chrono::seconds EndOfMonitoringDelay{2};

    // Alert error codes.
    static constexpr qint64 InProgressCode = 100001;
    static constexpr qint64 NoPrivilegeCode = 1094;
    static constexpr qint64 AuxStateCode = 1096;
    static constexpr qint64 GenericCode = 1107;
    static constexpr qint64 NotLoggedInCode = 1108;
    static constexpr qint64 NotMappedCode = 1109;
    static constexpr qint64 NoPermissionCode = 1110;

    // What live monitoring asks of the rest of the application: the
    // coordinator, to close the windows and quit, and its windows, to open
    // the monitoring request and count the windows. The application's
    // composition hands them once before the handler is first used
    // (composeWith). Making the set with one missing stops the program.
    struct Neighbours {
        Neighbours(std::shared_ptr<ApplicationMode> mode, std::shared_ptr<SessionWindows> windows);

        std::shared_ptr<ApplicationMode> mode;
        std::shared_ptr<SessionWindows> windows;
    };
    // Gives live monitoring the neighbours and returns those it had.
    static std::optional<Neighbours> composeWith(std::optional<Neighbours> neighbours);
    // The composed neighbours; using live monitoring before it is composed
    // stops the program.
    static Neighbours neighbours();

    static std::shared_ptr<TSLiveMonitoringHandler> getInstance();
    // Tests: a fresh handler (the old one's timer stops).
    static void resetForTesting();
    // The starter of the monitoring session (TSLiveMonitoringOperationStarter
    // unless another is installed).
    static void setSessionStarter(std::shared_ptr<TSLiveMonitoringSessionStarter> starter);
    // Tests: the queue of the poll timer and of the end-of-monitoring delay
    // (none: the main queue).
    static void setTimerQueueForTesting(platform::QueuePtr queue);

    TSLiveMonitoringHandler();
    ~TSLiveMonitoringHandler();
    TSLiveMonitoringHandler(const TSLiveMonitoringHandler&) = delete;
    TSLiveMonitoringHandler& operator=(const TSLiveMonitoringHandler&) = delete;

    // --- state ---
    bool isLiveMonitoringInProgress() const override;
    void setIsLiveMonitoringInProgress(bool inProgress);
    bool stopSessionStatus() const;
    // The token of the accepted launch; null before one.
    QString lmToken() const override;
    std::shared_ptr<TSLiveMonitoringRequest> request() const;
    std::shared_ptr<TSLiveMonitoringSession> session() const;
    std::shared_ptr<TSLiveMonitoringAutoRegistrationWindowController> controller() const;
    bool isAuxStatePollRunning() const;

    // --- start ---
    // Entry from the launch URL (main thread); the completion is never called.
    void initiateScreenSharing(const QString& token, const ErrorBlock& completion);
    // The start with the failure handler that clears the mark and shows the alert.
    void startSession();
    void startSessionWithError(ErrorBlock block);
    QVariantMap generateNimbraApiPayload(const QString& token) const;
    // The alert error for a supervisor without product access, or nothing.
    platform::OptionalError handleTesseraaccess() const;
    // "returnParams" / "tillerProfile" / param of an api 1020 reply, or nothing.
    static QVariant getAdvisorNameFromTillerProfile(const QVariant& reply, const QString& param);
    // The alert presenter: shows the alert error on the main thread and hands
    // the pressed button's code (1000 for the first) to the handler.
    void showAlertError(const platform::Error& error, std::function<void(int response)> handler);

    // An alert error of the live-monitoring road: texts looked up by their
    // LOC_ keys (the message already a text when `messageIsText`).
    static platform::Error alertError(qint64 code, const QString& message, const QString& titleKey,
                                      const QStringList& buttonKeys, bool messageIsText = false);

    // --- session creation ---
    void initiateSessionWithAdvisorID(const QVariantMap& advisor, ErrorBlock block);
    bool checkNimbraIdExistIsValid(const std::optional<QString>& identifiers) const;
    void executeConnectAction(const QVariantMap& advisor, ErrorBlock block);
    void verifyConnectionSheetParametersAndCreateSession(const QVariantMap& advisor, ErrorBlock block);
    QVariantMap createRequestDictionaryForScreenSharingRequest(const QVariantMap& advisor) const;
    void validateHelmswayCustomerWithParams(const QVariantMap& request, ErrorBlock block);
    void initiateTSStartOperation(const QVariantMap& request, ErrorBlock block);
    // The advisor's account as it is checked and sent: without white space
    // and control characters, in lower case.
    static QString normalizedAccount(const QVariant& account);

    // --- sign-in wait, poll and stop ---
    // The user session's isSessionValid changed.
    void sessionValidityDidChange(bool valid);
    // "AutoRegistrationStatus" arrived.
    void autoRegistrationStatus();
    // The main controller's list of advisor windows changed (main thread).
    void advisorWindowListDidChange(std::size_t windowCount);
    void validateAuxState();
    // The api 1023 request; none once the monitored session is gone.
    std::optional<QVariantMap> getAuxStatePayload() const;
    void stopTimer();
    // Stops the monitored session once until the next accepted launch.
    void stopSession();
    // The application's sign-in was refused: a launch that waits for it ends
    // there (the sign-in shows its own failure), and a new launch is accepted.
    void signInFailed(const platform::Error& error);
    void onDelay();

private:
    struct Impl;
    static platform::QueuePtr timerQueue();
    static std::shared_ptr<TSLiveMonitoringSessionStarter> sessionStarter();
    void handleNimbraReply(const QVariant& reply, const ErrorBlock& block);
    void handleStartReply(const QVariantMap& request, const QVariant& reply, const platform::OptionalError& error,
                          const ErrorBlock& block);
    void handleAuxStateReply(const QVariant& reply);
    void observeSessionValidity();
    void observeAutoRegistrationStatus();
    void stopObservingAutoRegistrationStatus();
    void observeWindowList();
    void showRegistrationFailure(const char* logFormat);
    void closeProgressWindow();
    // Telemetry and event log of a failure of the road.
    void recordFailure(const QString& telemetryValue, const QString& eventMessage) const;

    std::unique_ptr<Impl> d_;
};

} // namespace tessera
