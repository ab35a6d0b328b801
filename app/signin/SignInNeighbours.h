#pragma once

// What the advisor's session asks of the layers above the sign-in, each behind
// one small interface: the shell keeps what the session creation returns, and
// live monitoring says whether a supervisor's monitoring session is being
// signed in. The application's composition hands them, with how the
// application runs and its environment, to the sign-in once before the
// advisor's session is first used (SignInNeighbours::composeWith). The base
// classes' own answers keep nothing and know of no live monitoring. Any
// thread calls them.

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class ApplicationEnvironment;
class ApplicationMode;

class SignInShell {
public:
    // What the created session says of the advisor.
    struct AdvisorIdentity {
        QString personID;
        QString ixsId;
        QString ixsEmail;
        QString mxrToken;
    };

    SignInShell();
    virtual ~SignInShell();
    SignInShell(const SignInShell&) = delete;
    SignInShell& operator=(const SignInShell&) = delete;

    // The host application the server named for the advisor.
    virtual void setHostApp(const QString& host);
    // Whether the advisor signs in to the console through SAML.
    virtual void setIsSAMLUser(bool samlUser);
    // The identifiers and token of the created session, and the advisor's
    // stored preferences when the reply carried them.
    virtual void keepAdvisorIdentity(const AdvisorIdentity& identity, const std::optional<QVariant>& preferences);
    // What asks the remote diagnostics bridge to load its configuration for
    // an advisor; none while there is no bridge to ask.
    virtual std::function<void(const QString& tesseraId)> nativeBridgeConfigFetcher();
    // YES while an advisor window holds a request.
    virtual bool isRequestSessionObjectExistsForAdvisorWindowController();
};

class LiveMonitoringSignIn {
public:
    LiveMonitoringSignIn();
    virtual ~LiveMonitoringSignIn();
    LiveMonitoringSignIn(const LiveMonitoringSignIn&) = delete;
    LiveMonitoringSignIn& operator=(const LiveMonitoringSignIn&) = delete;

    // YES while a supervisor's monitoring session is being set up.
    virtual bool isLiveMonitoringInProgress() const;
    // The launch token of that session.
    virtual QString lmToken() const;
};

// Everything the advisor's session asks of the rest of the application. All
// of them are there: making the set with one missing stops the program at
// once.
struct SignInNeighbours {
    SignInNeighbours(std::shared_ptr<ApplicationMode> mode, std::shared_ptr<ApplicationEnvironment> environment,
                     std::shared_ptr<SignInShell> shell, std::shared_ptr<LiveMonitoringSignIn> liveMonitoring);

    // Gives the sign-in the neighbours and returns those it had (tests put
    // them back).
    static std::optional<SignInNeighbours> composeWith(std::optional<SignInNeighbours> neighbours);
    // The composed neighbours; using the sign-in before it is composed stops
    // the program.
    static SignInNeighbours current();

    std::shared_ptr<ApplicationMode> mode;
    std::shared_ptr<ApplicationEnvironment> environment;
    std::shared_ptr<SignInShell> shell;
    std::shared_ptr<LiveMonitoringSignIn> liveMonitoring;
};

} // namespace tessera
