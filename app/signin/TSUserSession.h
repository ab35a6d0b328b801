#pragma once

// The advisor's user session: one object for the whole process that holds
// what the application knows about the signed-in advisor (identifiers,
// single-sign-on ticket, profiles and access rights, tokens) and drives the
// sign-in: single-sign-on ticket, session creation on the web service
// (api 500), profiles, the authentication flag to the agent and the reply to
// the host. It also signs out (api 501), renews its credentials (a re-sign-in
// timer, new web-service tokens, api 503 and 504), follows the agent's
// automatic registration and passes on the reports of the console's process
// monitor.
//
// Every thread reads it: reads hand out copies taken under the session's
// lock, and changes of the information are made under it. Handlers are
// called on the thread named at each operation, never under the lock.
// Tickets and tokens never reach a log line.

#include "app/foundation/SignedInAdvisor.h"
#include "app/signin/PasswellWrapper.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"
#include "platform/Queue.h"

#include "ProcessMonitorDelegate.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LTProcessMonitor;

namespace tessera {

class TSUserSession : public SignedInAdvisor,
                      public ProcessMonitorDelegate,
                      public PasswellNotificationDelegate,
                      public std::enable_shared_from_this<TSUserSession> {
public:
    // (the session or none, an error or none).
    using SessionHandler = std::function<void(const std::shared_ptr<TSUserSession>& session,
                                              const platform::OptionalError& error)>;
    // (a flag, always NO; an error or none; the user name or none; the ticket or none).
    using TicketCompletion = std::function<void(bool flag, const platform::OptionalError& error,
                                                const std::optional<QString>& userName,
                                                const std::optional<QByteArray>& serviceTicket)>;
    // (the reply or none, an error or none).
    using ReplyHandler = std::function<void(const QVariant& reply, const platform::OptionalError& error)>;

    static inline const QString NewAuthTokenNotification = QStringLiteral("NewAuthTokenNotification");
    static inline const QString AutoRegistrationStatusNotification = QStringLiteral("AutoRegistrationStatus");
    static inline const QString OutpostAppStatusNotification = QStringLiteral("OutpostAppStatusNotification");
    static inline const QString AuthTokenKey = QStringLiteral("X-Corvana-MXR-Token");
    static inline const QString HalyardErrorDomain = QStringLiteral("com.corvana.Halyard");
    static inline const QString ServerResponseErrorDomain = QStringLiteral("serverResponseErrorDomain");
    static inline const QString UnknownErrorDomain = QStringLiteral("unknownErrorDomain");
    static inline const QString IOSResponseErrorDomain = QStringLiteral("iOSResponseErrorDomain");
    // The identity profile service's base URLs ("https://host[:port]"): user
    // defaults, with the deployment's hosts when unset.
    static inline const QString IdentityProfileServiceURLKey = QStringLiteral("IXSProfileServiceURL");
    static inline const QString IdentityProfileServiceTestURLKey = QStringLiteral("IXSProfileServiceTestURL");
    static inline const QString IdentityProfileServicePath = QStringLiteral("/Loomworks/VCProfileService.lwa/wa/getIxsToken");
    // The longest reply of the identity profile service that is read; a token
    // reply is a few hundred bytes.
    static constexpr qint64 IdentityProfileReplyMaximum = 1024 * 1024;

    static constexpr double DefaultTokenExpiryDelay = 28200.0;
    // The renewal interval the configuration gives is held within these.
    static constexpr double MinimumTokenExpiryDelay = 60.0;
    static constexpr double MaximumTokenExpiryDelay = 30.0 * 24 * 3600;
    static constexpr std::chrono::seconds LoggedInLookupWatchdog{2};
    static constexpr std::chrono::seconds AccountChangedRetryDelay{5};
    // The longest the identity-service token lookup waits for the server
    // configuration and for the identity profile service.
    static constexpr std::chrono::seconds ConfigurationWait{60};
    static constexpr std::chrono::seconds IdentityProfileWait{60};

    // The one advisor session of the process; it exists before sign-in too.
    static std::shared_ptr<TSUserSession> currentSession();
    // Replaces the process-wide session with a fresh, empty one and clears the
    // sign-in-in-progress flag (tests).
    static void resetCurrentSessionForTesting();

    // Where the session's delayed work runs: the main queue (the lookup
    // watchdog, the quit alert) and a background queue (the re-sign-in timer,
    // the delayed token request, the time-outs of the token lookup). Tests
    // give ManualQueues; none restores the defaults.
    struct Queues {
        platform::QueuePtr main;
        platform::QueuePtr background;
    };
    static void setQueuesForTesting(Queues queues);

    TSUserSession();
    ~TSUserSession() override;
    TSUserSession(const TSUserSession&) = delete;
    TSUserSession& operator=(const TSUserSession&) = delete;

    // --- state ---------------------------------------------------------------

    // The session's information dictionary (privateUserInfo): empty until the
    // first sign-in has reached the session creation.
    QVariantMap info() const override;
    // Whether there is any information yet (the platform's nil test).
    bool hasInfo() const;
    void setInfo(const QVariantMap& info);
    // Stores one entry of the information under the session's lock (an
    // invalid value removes it), so that writers of different keys do not
    // undo each other.
    void setInfoValue(const QString& key, const QVariant& value) override;
    // Replaces one entry with what `change` makes of its current value (an
    // invalid value when absent), read and written in one step under the
    // session's lock; nothing is stored when it answers nothing. `change` must
    // not call back into the session.
    void changeInfoValue(const QString& key, const std::function<std::optional<QVariant>(const QVariant&)>& change);

    // YES while the single-sign-on identity is valid.
    bool isValid() const;
    void setIsValid(bool valid);

    // YES once the web service has created the advisor's session; observers
    // hear (old, new) after every store.
    bool isSessionValid() const override;
    void setIsSessionValid(bool valid);
    platform::ObserverToken addSessionValidObserver(platform::Observable<bool>::Observer observer);
    void removeSessionValidObserver(platform::ObserverToken token);
    // Observers of one key of the information dictionary hear its new value
    // after setInfoValue or changeInfoValue changed it, on the changing thread.
    platform::ObserverToken addInfoObserver(const QString& key, std::function<void(const QVariant& value)> observer);
    void removeInfoObserver(platform::ObserverToken token);

    // The raw reply of the last session-creation request; none before one.
    std::optional<QVariantMap> authenticationResponseinfo() const;
    void setAuthenticationResponseinfo(std::optional<QVariantMap> reply);

    // 0 until the session creation succeeded, then 1 (a number).
    QVariant isUserLoggein() const;

    // The business unit, provider, site, role and retail test read from the
    // information come from SignedInAdvisor.

    // The agent's automatic-registration progress: the retry counters and the
    // state (0 none yet, 1 running, 2 registered, 3 failed, 4 logged out,
    // 6 timed out). Observers of the state hear of each change.
    qint32 autoRegistrationRetryCount() const;
    void setAutoRegistrationRetryCount(qint32 count);
    qint32 autoRegistrationMaxRetryCount() const;
    void setAutoRegistrationMaxRetryCount(qint32 count);
    qint32 autoRegistrationState() const override;
    void setAutoRegistrationState(qint32 state) override;
    platform::ObserverToken addAutoRegistrationStateObserver(platform::Observable<qint32>::Observer observer);
    // Set by the retry controls when the advisor asks for a new attempt.
    bool autoRegistrationTryAgainClick() const;
    void setAutoRegistrationTryAgainClick(bool clicked);

    // The monitor of the outside remote-support console's process; none
    // before the profiles grant the console.
    std::shared_ptr<LTProcessMonitor> processApi() const;

    // --- sign-in -------------------------------------------------------------

    // Starts a sign-in. The handler is called at most once: (session, none)
    // signed in; (none, error) failed; (none, none) a renewal of the ticket.
    // It is never called while another sign-in is in progress, nor when the
    // single sign-on ends the application.
    static void loginWithHandler(SessionHandler handler);

    // The ticket step, through the application delegate's wrapper.
    void authenticateUserUsingPasswell(TicketCompletion completion);
    // The first identity record and the session creation.
    void validateNimbraIdAndCreateUserSessionWithID(const QString& userName, const QByteArray& serviceTicket,
                                                    SessionHandler handler);
    // The session creation on the web service (api 500); the handler runs on
    // the web-service channel's reply thread.
    void createUserSession(SessionHandler handler);
    // Builds the stored profiles and access rights from a session-creation reply.
    void createProfilesWithAuthenticationResponseDict(const QVariantMap& reply);

    // The boolean authentication flag to the agent.
    void setAuthenticationFlagToAgent(bool authenticated);
    // The authentication reply to the host, unless standalone or without a
    // stored reply. Main thread.
    void sendAuthenticationResponse();

    // Sign-out on the web service (api 501); the handler runs once.
    void closeWithHandler(ReplyHandler handler);

    // --- identity service ----------------------------------------------------

    // The cloud accounts signed in on this machine, joined by ","; none with
    // error 100 of "com.corvana.Halyard" when there is none.
    std::optional<QString> loggedInNimbraID(platform::OptionalError* error);
    // The identity-service token for automatic registration: the given one,
    // or the identity profile service's exchange of it when the server
    // configuration says "GET_IXS_TOKEN" "YES"; none when the exchange fails.
    // Blocks the calling thread (never the main thread).
    std::optional<QString> getIXSToken(const std::optional<QString>& token);

    // --- renewal -------------------------------------------------------------

    // Arms the re-sign-in timer (one cycle per "AUTHTOKEN_EXPIRE_INTERVAL").
    void setUpTokenExpiryTimer();
    void receiveNewAuthTokenNotification(const platform::Notification& notification);
    // Requests a new identity-service token (api 503) once the registration
    // has failed, logged out or timed out.
    void initiateGetNewToken();
    void executeExcuteTokenApiWithPayload(const QVariantMap& payload);
    // Signs in again, then tells the web service (api 504).
    void refreshLoginToken();

    // --- automatic registration and process monitor ---------------------------

    // The change of the registration state (its observer).
    void autoRegistrationStateDidChange(qint32 state);
    // Logs the event-log entry of the current state.
    void autoRegistrationStatus();
    void processMonitoringStatusHandler(const QVariantMap& status) override;

    // --- single sign-on notifications -----------------------------------------

    void passwellUserDidSignOutNotification(const platform::Notification& notification) override;

private:
    struct Impl;
    static std::shared_ptr<TSUserSession> makeSession();
    void registerForNewAuthToken();
    static platform::QueuePtr mainQueue();
    static platform::QueuePtr backgroundQueue();
    // Changes the information in place, under the session's lock.
    void updateInfo(const std::function<void(QVariantMap& info)>& change);
    void observeAutoRegistrationStateOnce();
    void handleSessionCreationReply(const QVariant& reply, const platform::OptionalError& error,
                                    const SessionHandler& handler);
    void sessionCreationSucceeded(const QVariantMap& reply, const SessionHandler& handler);
    // The automatic-registration request to the agent with the identity-service token.
    void sendAutoRegistrationRequest(const std::optional<QString>& token);
    void showQuitAlert(const platform::Error& error);
    void armTokenExpiryTimer(double delay);
    std::optional<QString> exchangeIXSToken(const std::optional<QString>& token);

    std::unique_ptr<Impl> d_;
};

} // namespace tessera
