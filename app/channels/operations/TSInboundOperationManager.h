#pragma once

// Opens the application's side of the host link at launch (channel 1, the
// agent, and channel 3, the local diagnostics agent), keeps the agent
// reachable, and sends replies to the host. When the agent's link name cannot
// be reached (code 500) it loads the agent once (its unit of the user's service
// manager, or the installed agent started on its own: platform::UserAgentLoader,
// off the main thread), retries 5 s later, and when that fails too tells the
// advisor and quits.

#include "platform/Error.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

namespace tessera {

class TSInboundOperationManager {
public:
    // The agent's job: its unit of the user's service manager.
    static inline const QString AgentUnit = QStringLiteral("com.corvana.Tessera.app.TesseraAgent.service");
    static constexpr qint64 AgentUnreachableCode = 500;
    static constexpr std::chrono::seconds RetryDelay{5};

    // The shared manager; the first call opens the channels. Called first on
    // the main thread at launch.
    static std::shared_ptr<TSInboundOperationManager> defaultManager();
    // Forgets the shared manager (tests).
    static void resetForTesting();

    // Sends a reply or request to the host on channel 1. A payload that is not
    // a dictionary gets error 10000 of "com.corvana.Tessera" at once and
    // nothing is sent. The handler is called only if the channel reports an
    // outcome, which it does not for host messages.
    static void sendDataToQuillet(const QVariant& payload, std::function<void(const platform::OptionalError& error)> handler);

    // The agent error alert, on the main queue; quits after it.
    static void showErrorAndQuitTessera();

    // The lost-session handler of channel 0 (which keeps no listener, so
    // nothing calls it yet).
    static void handleLostSession(const platform::OptionalError& error);

    TSInboundOperationManager();
    ~TSInboundOperationManager();
    TSInboundOperationManager(const TSInboundOperationManager&) = delete;
    TSInboundOperationManager& operator=(const TSInboundOperationManager&) = delete;

private:
    static void agentLinkStarted(const platform::OptionalError& error);
    static void agentLinkRetried(const platform::OptionalError& error);
};

} // namespace tessera
