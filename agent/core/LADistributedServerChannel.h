#pragma once

// Channel 1: the agent's end of the link to the application. It vends the
// agent's root object (LAInterfaceImp) under the agent's link name, calls the
// application's root object through one connection made at the first send,
// forwards the application's host replies to the host socket, and cleans up
// when the application's connection dies.
//
// Calls from the application arrive on the link's own thread. sendData() runs
// on the caller's thread and blocks it until the application has returned.

#include "agent/core/LACommunicationChannel.h"

#include "libs/launchagent/TSLaunchAgentInterface.h"
#include "platform/Mutex.h"

#include <QVariantMap>

#include <chrono>
#include <mutex>

namespace platform::ipc {
class LinkConnection;
class LinkQueue;
class LinkServer;
} // namespace platform::ipc

namespace agent {

class LADistributedServerChannel : public LACommunicationChannel,
                                   public std::enable_shared_from_this<LADistributedServerChannel> {
public:
    static inline const QString DistributedObjectErrorDomain = tessera::launchagent::AgentDistributedObjectErrorDomain;
    // How long a call into the application may wait for its reply.
    static constexpr std::chrono::seconds ReplyTimeout{5};
    // The token validation waits for the application's server, off the main
    // queue, within the validation's own time limit.
    static constexpr std::chrono::seconds LiveMonitoringReplyTimeout{60};

    static std::shared_ptr<LADistributedServerChannel> create();
    ~LADistributedServerChannel() override;

    // Whether the application runs: it holds the link, or a process of its
    // bundle identifier runs.
    static bool isTesseraRunning();

    // Host data, error objects, and the empty text that asks the application
    // to take the agent's configuration: all go to the application's
    // sendData:, whatever keys the data holds.
    void sendData(const QVariant& data, SendHandler handler) override;
    // The agent's own calls into the application.
    void sendAutoRegistrationState(const QVariantMap& state);
    void validateLiveMonitoringToken(const QVariantMap& parameters);
    void startWithBlock(ErrorBlock block) override;
    void stopWithBlock(ErrorBlock block) override;

    void connectionDidDie();
    // The host's end message for one session of the application's request list.
    static QVariantMap payloadForEndOperation(const QVariantMap& session);

    void shutDownForTesting() override;

private:
    LADistributedServerChannel();
    // The connection to the application, made at the first call.
    std::shared_ptr<platform::ipc::LinkConnection> applicationConnection();

    std::shared_ptr<platform::ipc::LinkServer> server_;
    platform::Mutex connectionMutex_;
    // Made by start; the application's connection reports its death there.
    std::shared_ptr<platform::ipc::LinkQueue> linkQueue_ TESSERA_GUARDED_BY(connectionMutex_);
    std::shared_ptr<platform::ipc::LinkConnection> tesseraConnection_ TESSERA_GUARDED_BY(connectionMutex_);
};

// The agent's root object on the link.
class LAInterfaceImp : public tessera::TSLaunchAgentInterface {
public:
    using LiveMonitoringHandler = std::function<void(const QVariantMap& reply)>;
    // Where validateKQTokenResponse: hands the application's reply (the
    // validation service sets it).
    static void setLiveMonitoringHandler(LiveMonitoringHandler handler);

    platform::Expected<void> sendData(const QVariant& data, const platform::OptionalError& error) override;
    platform::Expected<bool> setConfiguration(const QVariant& configuration) override;
    platform::Expected<void> setRequestObject(const QVariantList& requests) override;
    platform::Expected<QVariant> autoRegistrationHandshake(const QVariantMap& request) override;
    platform::Expected<void> validateKQTokenResponse(const QVariantMap& reply) override;
    platform::Expected<void> authenticationResponse(const QVariantMap& authentication) override;
};

} // namespace agent
